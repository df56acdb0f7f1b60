/*
 * Connects the boxes, list and buttons of the own-codes window to a MultiCodesEditor, which holds
 * the real state. User actions are passed to the editor, and syncView then copies its texts, rows,
 * selection and button states back into the controls, so the widgets are a view and not a source
 * of data. Leaving a box runs the editor's check through the validator. The first call of done
 * hands the list back to the shared collection, whichever way the window was closed.
 */
#include "frmMulti.h"
#include "FirstFocus.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

using namespace Jorv_Environment;

namespace {
constexpr int ClientWidth = 6600, ClientHeight = 3960;
}

// A null codes pointer is allowed: the editor then opens an empty collection and done writes
// nothing back. The editor's hooks and the controls must be in place before the open call at the
// end, because that call refreshes the view, which touches the boxes, the list and the buttons.
frmMulti::frmMulti(MultiCodesPtr codes, dao::DatabasePtr db, bool readOnly, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_editor(readOnly), m_codes(std::move(codes)), m_db(std::move(db))
{
    setObjectName(QStringLiteral("frmMulti"));
    setWindowTitle(QStringLiteral("複数受注者コード"));
    setModal(true);
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setFixedSize(vbform::twips(this, ClientWidth), vbform::twips(this, ClientHeight));

    Label1 = new QLabel(QStringLiteral("ｺｰﾄﾞ (&C)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(vbform::twips(this, 180), vbform::twips(this, 195));
    Label1->adjustSize();
    txtCode = new QLineEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setGeometry(vbform::FormBuilder(this).rect(1200, 150, 1800, 300));
    txtCode->setMaxLength(CompanyChecks::CodeLimit);
    txtCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label1->setBuddy(txtCode);
    Label2 = new QLabel(QStringLiteral("会社名 (&M)"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(vbform::twips(this, 180), vbform::twips(this, 615));
    Label2->adjustSize();
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setGeometry(vbform::FormBuilder(this).rect(1200, 570, 3720, 300));
    txtName->setMaxLength(CompanyChecks::NameLimit);
    txtName->setAttribute(Qt::WA_InputMethodEnabled, true);
    Label2->setBuddy(txtName);
    for (QLineEdit *box : {txtCode, txtName})
        vbform::selectAllOnFocus(box);

    lvwMulti = new QTreeWidget(this);
    lvwMulti->setObjectName(QStringLiteral("lvwMulti"));
    lvwMulti->setGeometry(vbform::FormBuilder(this).rect(120, 1020, 4800, ClientHeight - 1140));
    lvwMulti->setHeaderLabels({QStringLiteral("ｺｰﾄﾞ"), QStringLiteral("会社名")});
    lvwMulti->setRootIsDecorated(false);
    lvwMulti->setUniformRowHeights(true);
    lvwMulti->setAllColumnsShowFocus(true);
    lvwMulti->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwMulti->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwMulti->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwMulti->header()->setSectionsMovable(false);
    lvwMulti->header()->resizeSection(0, vbform::twips(this, 1500));
    // The editor decides what a click or a key does to the selection.
    lvwMulti->viewport()->installEventFilter(this);
    // Mouse events arrive at the viewport but key events at the tree itself, so the filter has to
    // sit on both.
    lvwMulti->installEventFilter(this);

    const QString captions[] = {QStringLiteral("新規(&N)"), QStringLiteral("削除(&D)"), QStringLiteral("保存(&S)")};
    // The array index is not the order on screen: button 2 is topmost at 150, then button 0 at 570
    // and button 1 at 990.
    const int tops[] = {570, 990, 150};
    for (int i = 0; i < 3; ++i) {
        cmdAction[i] = new QPushButton(captions[i], this);
        cmdAction[i]->setObjectName(QStringLiteral("cmdAction_%1").arg(i));
        cmdAction[i]->setGeometry(vbform::FormBuilder(this).rect(5160, tops[i], 1320, 360));
        // In a QDialog, push buttons are auto-default, and Enter typed in a box would press one of
        // them.
        cmdAction[i]->setAutoDefault(false);
    }
    cmdExit = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(vbform::FormBuilder(this).rect(5160, ClientHeight - 480, 1320, 360));
    cmdExit->setAutoDefault(false);
    // Delete and close must stay reachable while a box holds a value that its check refuses;
    // otherwise the user could not get rid of the entry or leave.
    vbform::FieldValidator::setCausesValidation(cmdAction[1], false);
    vbform::FieldValidator::setCausesValidation(cmdExit, false);

    // Tab goes from the list to button 2 first, then to 0 and 1, following their positions from
    // top to bottom.
    QWidget *order[] = {txtCode, txtName, lvwMulti, cmdAction[2], cmdAction[0], cmdAction[1], cmdExit};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_editor.messageParent = this;
    // The view is refreshed first, so the box shows the editor's text before it takes the focus. A
    // disabled box, or one in a window not yet shown, is left alone.
    m_editor.focusField = [this](MultiCodesEditor::Field f) {
        syncView();
        QLineEdit *box = f == MultiCodesEditor::Field::Code ? txtCode : txtName;
        if (box->isEnabled() && box->isVisible())
            box->setFocus(Qt::OtherFocusReason);
    };
    // The answer decides whether the focus may leave the box. The view is refreshed whether the
    // check passes or not, so the controls match the editor before the answer is given.
    m_validator.attach(txtCode, [this](QWidget *) {
        const bool ok = m_editor.checkCode();
        syncView();
        return ok;
    });
    m_validator.attach(txtName, [this](QWidget *) {
        const bool ok = m_editor.checkName();
        syncView();
        return ok;
    });
    // textEdited fires for typing but not for setText, so the texts written by syncView do not
    // come back as edits. The m_syncing test is a second guard against that loop.
    connect(txtCode, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_syncing)
            act([&] { m_editor.setCodeText(t); });
    });
    connect(txtName, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_syncing)
            act([&] { m_editor.setNameText(t); });
    });
    connect(cmdAction[0], &QPushButton::clicked, this, [this] { act([this] { m_editor.cmdNew(); }); });
    connect(cmdAction[1], &QPushButton::clicked, this, [this] { act([this] { m_editor.cmdDelete(); }); });
    connect(cmdAction[2], &QPushButton::clicked, this, [this] { act([this] { m_editor.cmdStore(); }); });
    connect(cmdExit, &QPushButton::clicked, this, &frmMulti::onExit);

    if (readOnly) {
        for (QPushButton *b : cmdAction)
            b->hide();
        txtCode->setEnabled(false);
        txtName->setEnabled(false);
    }
    act([this] {
        if (m_codes)
            m_editor.open(*m_codes, m_db);
        else
            m_editor.open(MultiCodes());
    });
}

frmMulti::~frmMulti() = default;

void frmMulti::syncView()
{
    // Changing the controls below can set off handlers that ask for another refresh; such a nested
    // call returns here and the outer one finishes the work.
    if (m_syncing)
        return;
    m_syncing = true;
    // setText moves the cursor to the end. Without the comparison, each character typed in the
    // middle of a text would throw the cursor there.
    if (txtCode->text() != m_editor.codeText())
        txtCode->setText(m_editor.codeText());
    if (txtName->text() != m_editor.nameText())
        txtName->setText(m_editor.nameText());

    const auto &rows = m_editor.rows();
    // The rows are rebuilt only when the count or a cell differs. Rebuilding on each keystroke
    // would discard the items and the scroll position for nothing.
    bool same = lvwMulti->topLevelItemCount() == int(rows.size());
    for (int i = 0; same && i < int(rows.size()); ++i) {
        const QTreeWidgetItem *item = lvwMulti->topLevelItem(i);
        same = item->text(0) == rows[size_t(i)].code && item->text(1) == rows[size_t(i)].name;
    }
    if (!same) {
        lvwMulti->clear();
        for (const auto &row : rows)
            lvwMulti->addTopLevelItem(new QTreeWidgetItem({row.code, row.name}));
    }
    const int selected = m_editor.selectedRow();
    // The editor counts rows from 1 and uses 0 for no selection, while the tree counts from 0: row
    // 3 of the editor is item 2 here.
    if (selected > 0) {
        QTreeWidgetItem *item = lvwMulti->topLevelItem(selected - 1);
        lvwMulti->setCurrentItem(item);
        lvwMulti->scrollToItem(item);
    } else {
        lvwMulti->clearSelection();
        lvwMulti->setCurrentItem(nullptr);
    }
    cmdAction[1]->setEnabled(m_editor.deleteEnabled());
    cmdAction[2]->setEnabled(m_editor.storeEnabled());
    m_syncing = false;
}

bool frmMulti::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvwMulti->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // The press has already moved the focus; when a box refused to be left, the focus is back in
        // the box and the click does nothing.
        if (QApplication::focusWidget() != lvwMulti)
            return true;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left press acts. Other buttons and the double click are swallowed below, so the
        // tree never changes its selection by itself and syncView alone sets it.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            const QModelIndex index = lvwMulti->indexAt(mouse->position().toPoint());
            if (index.isValid())
                act([&] { m_editor.clickRow(index.row() + 1); });
            else
                act([&] { m_editor.clickBesideRows(); });
        }
        return true;
    }
    if (watched == lvwMulti && event->type() == QEvent::KeyPress) {
        // Moving through the list by the keyboard shows each row as a click would.
        const int count = int(m_editor.rows().size());
        const int at = m_editor.selectedRow();
        // Rows count from 1 here. With 5 rows, Down at row 5 stays at 5 and is no move; with
        // nothing selected (0), Up and Down both go to row 1. In an empty list Up and Home still
        // give 1, which the count test below stops.
        int to = 0;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up: to = at > 1 ? at - 1 : 1; break;
        case Qt::Key_Down: to = at < count ? at + 1 : count; break;
        case Qt::Key_Home: to = 1; break;
        case Qt::Key_End: to = count; break;
        default: return false;
        }
        if (count > 0 && to != at)
            act([&] { m_editor.clickRow(to); });
        // Taken even when the row does not change, so that the tree does not move its own current
        // item.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmMulti::onExit()
{
    // The editor may refuse to close; the window then stays open, showing the state the editor was
    // left in.
    if (!m_editor.requestClose()) {
        syncView();
        return;
    }
    // Closing a visible QDialog calls reject, which calls done, and that is where the list is
    // written back.
    close();
}

void frmMulti::done(int r)
{
    // The close box asks nothing: what is typed in the boxes and not stored is dropped.
    if (!m_closed) {
        // Raised before the write, so a further call of done, even one made while writeBack is
        // still running, does not write the list a second time.
        m_closed = true;
        if (m_codes)
            m_editor.writeBack(*m_codes, m_db);
    }
    QDialog::done(r);
}

void frmMulti::keyPressEvent(QKeyEvent *event)
{
    // The helper sees the key first; only a key it does not take reaches QDialog, whose own
    // handling covers Enter and Escape.
    if (!takeNoDefaultButtonKeys(this, event))
        QDialog::keyPressEvent(event);
}

void frmMulti::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag belongs to the window and outlasts a single show, which lets the first show be told
    // from later ones.
    centreOnFirstShow(this, m_centred);
}
