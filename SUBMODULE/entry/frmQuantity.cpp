/*
 * Edits a list of package quantities in a one-column table and compares their sum with the
 * delivered quantity. The window works on its own PackageGrid, loaded from the caller's list; the
 * table model passes reads and edits to that grid and reports changes through dataChanged, which
 * makes showTotal recompute and recolour the sum. Cursor moves go through the grid's rules, and
 * moveTo corrects the position where they ask for another row. The caller's list and flag are
 * written only in CloseQuantityForm, after a confirmed save with a matching total.
 */
#include "frmQuantity.h"

#include "EntryWidgets.h"
#include "modDataInput.h"

#include "platform/ui/FieldValidator.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace Jorv_Input {

// The grid's model: rows 1 to 100 the packages, row 101 the locked sum.
class PackageGridModel : public QAbstractTableModel {
public:
    explicit PackageGridModel(PackageGrid &grid, QObject *parent) : QAbstractTableModel(parent), m_grid(grid) {}
    // A valid parent gets 0 rows because the table is flat and its cells have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : PackageGrid::SumRow; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Qt counts rows from 0 and PackageGrid from 1, so model row 0 is package 1 and model row
        // 100 is the sum. This shift recurs wherever the two meet.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_grid.cellText(index.row() + 1);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // The grid decides whether an entry is acceptable; false tells the view that nothing was
        // stored.
        if (role != Qt::EditRole || !m_grid.setCellText(index.row() + 1, value.toString()))
            return false;
        // One edit also changes the sum in the last row, so the whole column is reported, not just
        // the edited cell.
        refreshAll();
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return index.row() + 1 == PackageGrid::SumRow ? base : base | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return QStringLiteral("入数");
        return section + 1 == PackageGrid::SumRow ? QStringLiteral("合計") : QString::number(section + 1);
    }
    void refreshAll() { emit dataChanged(index(0, 0), index(PackageGrid::SumRow - 1, 0)); }

private:
    // This is the form's grid and not a copy, so changes the form makes directly, such as the
    // equal division, show up after refreshAll().
    PackageGrid &m_grid;
};


// Both references are kept for the life of the window, so the caller's list and flag must outlive
// it. The flag is raised on saving but not cleared here; the caller has to set it to false
// beforehand.
frmQuantity::frmQuantity(PackageGrid::Packages &packages, bool &changedFlag, QWidget *owner)
    : QDialog(owner), m_packages(packages), m_changedFlag(changedFlag)
{
    setObjectName(QStringLiteral("frmQuantity"));
    setWindowTitle(QStringLiteral("個別 入数情報"));
    // A tool window without close box: "戻る" is the only way out.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(vbform::twipsToPixelsX(3135, this), vbform::twipsToPixelsY(6450, this));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("戻る"));
    back->setObjectName(QStringLiteral("戻る"));
    QAction *divide = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("均等割り"));
    divide->setObjectName(QStringLiteral("均等割り"));
    // Without focus on the buttons, a click leaves the cursor where it was and does not set off
    // the focus check of the equality box.
    for (QAction *a : bar->actions())
        bar->widgetForAction(a)->setFocusPolicy(Qt::NoFocus);
    connect(back, &QAction::triggered, this, &frmQuantity::CloseQuantityForm);
    connect(divide, &QAction::triggered, this, &frmQuantity::DivideEquallyIntoPackages);
    layout->addWidget(bar);

    auto *fields = new QWidget(this);
    fields->setFixedHeight(vbform::twipsToPixelsY(1440 - 360, this));
    // The tops are counted from the window's upper edge, with 360 twips for the tool bar, which is
    // taken off again inside the panel. A top of 720 gives a box at 360 and its label at 420.
    const auto row = [fields](const QString &label, const QString &name, int top) {
        auto *l = new QLabel(label, fields);
        placeTwips(l, 60, top - 360 + 60, 870, 180 + 60);
        auto *b = new QLineEdit(fields);
        b->setObjectName(name);
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        placeTwips(b, 1080, top - 360, 2025, 315);
        return b;
    };
    m_delivery = row(QStringLiteral("納入数量 ："), QStringLiteral("txtDelivery"), 360);
    m_equality = row(QStringLiteral("均等割数 ："), QStringLiteral("txtEquality"), 720);
    m_total = row(QStringLiteral("合計入数 ："), QStringLiteral("txtTotal"), 1080);
    makeDisplayBox(m_delivery);
    makeDisplayBox(m_total);
    m_equality->setAttribute(Qt::WA_InputMethodEnabled, false);
    vbform::selectAllOnFocus(m_equality);
    vbform::installKeyFilter(m_equality, numericKeyPasses);
    auto *validator = new vbform::FieldValidator(this);
    // The check needs the delivered quantity as it stands at that moment, so it reads both boxes
    // on each run. An accepted entry is replaced by the text from the check.
    validator->attach(m_equality, [this](QWidget *) {
        const PackageGrid::EqualityCheck c = PackageGrid::checkEquality(m_equality->text(), m_delivery->text());
        if (!c.ok) {
            vbmsg::MsgBox(c.message, vbmsg::vbOKOnly | vbmsg::vbExclamation, PackageGrid::equalityTitle(), this);
            return false;
        }
        m_equality->setText(c.text);
        return true;
    });
    layout->addWidget(fields);

    m_grid.load(m_packages);
    m_model = new PackageGridModel(m_grid, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("spdQuantity"));
    m_view->setModel(m_model);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    m_view->installEventFilter(this);
    layout->addWidget(m_view, 1);
    QWidget::setTabOrder(m_view, m_equality);

    connect(m_model, &QAbstractItemModel::dataChanged, this, &frmQuantity::showTotal);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // Moves made by moveTo are already corrected and must not be judged again. An
                // invalid earlier index means that there is no row to leave, as with the first
                // selection.
                if (m_moving || !before.isValid())
                    return;
                // However the cursor moves (Page Down, Ctrl+End too), it lands no lower than the
                // first empty row, as a click does.
                const int target = m_grid.clickTarget(m_grid.leaveCell(before.row() + 1, now.row() + 1));
                m_model->refreshAll();
                if (target != now.row() + 1)
                    moveTo(target);
            });
    // A click on the row that is already current changes no row, so the handler above stays silent
    // and the target is checked here too.
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &i) {
        const int target = m_grid.clickTarget(i.row() + 1);
        if (target != i.row() + 1)
            moveTo(target);
    });
    // A typed package confirmed with Enter moves on to the next row.
    connect(m_view->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                const int row = m_view->currentIndex().row();
                // The standard delegate sends this hint for Enter, whereas Tab and Escape send
                // others. From model row 98 the cursor goes to 99, the last package, and stays
                // there instead of entering the sum.
                if (hint == QAbstractItemDelegate::SubmitModelCache && row + 1 < PackageGrid::Rows)
                    m_view->setCurrentIndex(m_model->index(row + 1, 0));
            });
    // The delivered quantity is not set in this constructor. When it arrives through
    // txtDelivery(), the colour of the total has to be judged again.
    connect(m_delivery, &QLineEdit::textChanged, this, &frmQuantity::showTotal);
    m_view->setCurrentIndex(m_model->index(0, 0));
    showTotal();
}

frmQuantity::~frmQuantity() = default;

// Looks the action up by its object name, which the constructor sets to the button's caption; an
// unknown key gives a null pointer.
QAction *frmQuantity::toolButton(const QString &key) const
{
    for (QAction *a : findChild<QToolBar *>(QStringLiteral("Toolbar1"))->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

// Takes a row counted from 1. The flag silences the row-change handler during the move; without it
// the handler would apply the leaving rules again to a position they have just chosen.
void frmQuantity::moveTo(int row)
{
    m_moving = true;
    m_view->setCurrentIndex(m_model->index(row - 1, 0));
    m_moving = false;
}

void frmQuantity::showTotal()
{
    // Must come before the comparison below, which reads the total from this box and so works with
    // three decimals.
    m_total->setText(m_grid.total().toFixed(3));
    QPalette p = m_total->palette();
    QFont f = m_total->font();
    // A sum above the delivery turns red and bold, one below takes the highlight colour in bold,
    // and a match returns to the normal look. Each case sets both colour and weight, so nothing
    // remains from the state before.
    switch (PackageGrid::totalState(m_delivery->text(), m_total->text())) {
    case PackageGrid::TotalState::Over:
        p.setColor(QPalette::Text, QColor(255, 0, 0));
        f.setBold(true);
        break;
    case PackageGrid::TotalState::Under:
        p.setColor(QPalette::Text, palette().color(QPalette::Highlight));
        f.setBold(true);
        break;
    case PackageGrid::TotalState::Equal:
        p.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        f.setBold(false);
        break;
    }
    m_total->setPalette(p);
    m_total->setFont(f);
}

void frmQuantity::DivideEquallyIntoPackages()
{
    // An empty text means that the grid has been divided; otherwise it is the reason for the
    // refusal, and the table is not refreshed.
    const QString refusal = m_grid.divideEqually(m_equality->text(), m_delivery->text());
    if (!refusal.isEmpty()) {
        vbmsg::MsgBox(refusal, vbmsg::vbOKOnly | vbmsg::vbExclamation, QStringLiteral("均等割り"), this);
        return;
    }
    m_model->refreshAll();
    moveTo(1);
}

// Cancel and a total that does not match both return early and leave the window open. "No" falls
// through to hide() without touching the caller's list, and an unchanged grid closes without a
// question.
void frmQuantity::CloseQuantityForm()
{
    if (m_grid.changed()) {
        const int answer = vbmsg::MsgBox(QStringLiteral("変更内容を保存しますか"), vbmsg::vbYesNoCancel | vbmsg::vbQuestion,
                                         QStringLiteral("[入数情報] - 保存確認"), this);
        if (answer == vbmsg::vbCancel)
            return;
        if (answer == vbmsg::vbYes) {
            if (PackageGrid::totalState(m_delivery->text(), m_total->text()) != PackageGrid::TotalState::Equal) {
                vbmsg::MsgBox(QStringLiteral("入数の合計が納入数量と一致しません"), vbmsg::vbOKOnly | vbmsg::vbExclamation,
                              QStringLiteral("入力ｴﾗｰ"), this);
                return;
            }
            m_changedFlag = true;
            m_packages = m_grid.packages();
        }
    }
    hide();
}

// hide() sends no close event, so ignoring the event here does not hinder CloseQuantityForm.
void frmQuantity::closeEvent(QCloseEvent *event)
{
    // No close box: the window manager's close does nothing.
    event->ignore();
}

bool frmQuantity::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves down a row, as a clerk types one package after another.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {   // the editor, while open, takes its own keys
            const int row = m_view->currentIndex().row();
            if (row + 1 < PackageGrid::Rows)
                m_view->setCurrentIndex(m_model->index(row + 1, 0));
            // Enter is consumed on the last package and on the sum as well, where the cursor
            // stays, so it does not travel on to the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace Jorv_Input
