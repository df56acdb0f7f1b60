/*
 * Lists the customers as rows with a check mark and turns buttons, menu entries, keys, double
 * clicks and check marks into commands on mCustoms. A row carries its customer's key; a command
 * reads it, fetches the customer through Item, changes it and saves with Update. These steps run
 * inside guarded, which turns an NlError into a message box. FillCustomerList rebuilds the rows,
 * so a row pointer taken before it must not be used afterwards. m_filling has to be set while code
 * writes to rows in the list, or checkChanged would take the writing for a user's click and save.
 */
#include "frmCustomers.h"
#include "common/TextOrder.h"
#include "FormLayout.h"
#include "platform/ui/MsgBox.h"
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Jorv_Customer {

namespace {
constexpr int KeyRole = Qt::UserRole;
const QString Caption = QStringLiteral("得意先一覧");

// Qt stacks override cursors, so each set needs its restore; the destructor gives it on every way
// out, an exception included.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

frmCustomers::frmCustomers(QWidget *parent) : QDialog(parent), mCustoms(std::make_unique<nlCustoms>())
{
    setWindowTitle(Caption);
    // Resizable, with neither a minimise nor a maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    applyFormFont(this);
    resize(twips(this, 4230), twips(this, 5400));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setIconSize(QSize(16, 16));
    QStyle *st = style();
    const struct {
        const char *key, *tip;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {"新規作成", "新規作成 (Ctrl+N)", QStyle::SP_FileIcon},
        {"ｺﾋﾟｰ", "ｺﾋﾟｰ", QStyle::SP_FileDialogNewFolder},
        {"削除", "削除 (Delete)", QStyle::SP_TrashIcon},
        {"編集", "編集 (Enter)", QStyle::SP_FileDialogDetailedView},
        {"最新", "最新の情報に更新 (F5)", QStyle::SP_BrowserReload},
    };
    // The key is both the button's text and the word toolbarButton compares, so the two must
    // change together. The lambda holds its own copy because the loop's variables are gone when a
    // button is pressed.
    for (const auto &b : buttons) {
        const QString key = QString::fromUtf8(b.key);
        QAction *a = Toolbar1->addAction(st->standardIcon(b.icon), key);
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setData(key);
        connect(a, &QAction::triggered, this, [this, key] { toolbarButton(key); });
    }

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QString(), QStringLiteral("得意先名"), QStringLiteral("統一企業ｺｰﾄﾞ")});
    ListView1->setColumnWidth(0, twips(this, 300));
    ListView1->setColumnWidth(1, twips(this, 2050));
    ListView1->setColumnWidth(2, twips(this, 1440));
    ListView1->setToolTip(QStringLiteral("ﾁｪｯｸ されていないものは、未使用得意先です"));
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(true);
    // Two filters are needed: key presses arrive at the list itself, mouse events at its viewport.
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(ListView1, 1);

    // Only the list's pop-up; it is not part of any menu bar.
    mnuCustomer = new QMenu(QStringLiteral("得意先 ﾎﾟｯﾌﾟ"), this);
    mnuCustomerUse = mnuCustomer->addAction(QStringLiteral("使用する"));
    mnuCustomerUnUse = mnuCustomer->addAction(QStringLiteral("使用しない"));
    mnuCustomer->addSeparator();
    mnuCustomerNew = mnuCustomer->addAction(QStringLiteral("新規作成"));
    mnuCustomerCopy = mnuCustomer->addAction(QStringLiteral("ｺﾋﾟｰ"));
    mnuCustomerDel = mnuCustomer->addAction(QStringLiteral("削除"));
    mnuCustomer->addSeparator();
    mnuCustomerRefresh = mnuCustomer->addAction(QStringLiteral("最新情報に更新"));
    connect(mnuCustomerUse, &QAction::triggered, this, [this] { markInUse(true); });
    connect(mnuCustomerUnUse, &QAction::triggered, this, [this] { markInUse(false); });
    connect(mnuCustomerNew, &QAction::triggered, this, &frmCustomers::newCustomer);
    connect(mnuCustomerCopy, &QAction::triggered, this, &frmCustomers::copyCustomer);
    connect(mnuCustomerDel, &QAction::triggered, this, &frmCustomers::DeleteSelectedCustomers);
    connect(mnuCustomerRefresh, &QAction::triggered, this, &frmCustomers::FillCustomerList);

    connect(ListView1, &QTreeWidget::itemChanged, this, &frmCustomers::checkChanged);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { editCustomer(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &frmCustomers::headerClicked);

    FillCustomerList();
}

frmCustomers::~frmCustomers() = default;

namespace {

// Names and codes sort as the desktop sorts them in Japanese, as the main window's tree does.
class CustomerRow : public QTreeWidgetItem {
public:
    // Compares two rows by the column being sorted. Column 0 holds the text made from the unused
    // flag and keeps Qt's own comparison. A row outside a tree has no sort column and is treated
    // as column 0.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return QTreeWidgetItem::operator<(other);
        return textorder::compareJapanese(text(column), other.text(column)) < 0;
    }
};

}  // namespace

// Rebuilds the rows from mCustoms and sorts them by the kept m_sort, so a refresh keeps the chosen
// column and direction. The selection is lost with the old rows.
void frmCustomers::FillCustomerList()
{
    m_filling = true;
    ListView1->clear();
    for (const nlCustomPtr &customer : mCustoms->NewEnum()) {
        auto *row = new CustomerRow;
        row->setData(0, KeyRole, CustomerListRules::rowKey(customer->Key()));
        row->setText(0, CustomerListRules::sortText(customer->UnUsed()));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, customer->UnUsed() ? Qt::Unchecked : Qt::Checked);
        row->setText(1, customer->CustomName());
        row->setText(2, customer->CustomCode());
        ListView1->addTopLevelItem(row);
    }
    applySort();
    m_filling = false;
}

void frmCustomers::applySort()
{
    ListView1->sortItems(m_sort.column, m_sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    ListView1->header()->setSortIndicator(m_sort.column, m_sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void frmCustomers::headerClicked(int column)
{
    m_sort.headerClicked(column);
    applySort();
}

// True means only that the step ended without an NlError. A step in which Update returned false
// still gives true, so callers that must know keep their own saved, deleted or added variable.
// Other exception types pass through.
bool frmCustomers::guarded(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const NlError &e) {
        vbmsg::MsgBox(CustomerListRules::errorText(e), vbmsg::vbOKOnly | vbmsg::vbCritical, Caption, this);
    }
    return false;
}

namespace {
QString keyOfRow(const QTreeWidgetItem *row) { return CustomerListRules::customerKey(row->data(0, KeyRole).toString()); }
}  // namespace

// Each selected row has its own guarded call: if the second of three fails, its message is shown
// and the third is still tried. The list is rebuilt once, after the loop, because a rebuild inside
// it would drop the selection being read.
void frmCustomers::markInUse(bool inUse)
{
    WaitCursor wait;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        if (!row->isSelected())
            continue;
        const QString key = keyOfRow(row);
        guarded([&] {
            const nlCustomPtr customer = mCustoms->Item(key);
            const bool before = customer->UnUsed();
            customer->setUnUsed(!inUse);
            try {
                mCustoms->Update(key);
            } catch (...) {
                customer->setUnUsed(before);   // the object stays as the database holds it
                throw;
            }
        });
    }
    FillCustomerList();
}

void frmCustomers::newCustomer()
{
    nlCustomPtr added;
    if (guarded([&] { added = mCustoms->AddNew(nullptr); }) && added)
        FillCustomerList();
}

// With extended selection the current row can be unselected, for example after a Ctrl+click on it,
// and an empty list has none. Copy and edit then do nothing; with several rows selected they take
// the current one alone.
QTreeWidgetItem *frmCustomers::currentSelectedRow() const
{
    QTreeWidgetItem *row = ListView1->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

void frmCustomers::copyCustomer()
{
    QTreeWidgetItem *row = currentSelectedRow();
    if (!row)
        return;
    nlCustomPtr added;
    if (guarded([&] { added = mCustoms->AddNew(mCustoms->Item(keyOfRow(row))); }) && added)
        FillCustomerList();
}

void frmCustomers::editCustomer()
{
    QTreeWidgetItem *row = currentSelectedRow();
    if (!row)
        return;
    const QString key = keyOfRow(row);
    guarded([&] {
        const nlCustomPtr customer = mCustoms->Item(key);
        // Taken before ShowDialog can change the customer, so that the object can be put back when
        // Update throws. The exception then goes on to guarded, which shows it.
        const CustomerSnapshot before(*customer);
        if (!customer->ShowDialog())
            return;
        bool saved = false;
        try {
            saved = mCustoms->Update(key);
        } catch (...) {
            before.restoreInto(*customer);
            throw;
        }
        // Refused over another user's change: the customer is as loaded, or as it now stands.
        if (!saved)
            FillCustomerList();
    });
}

void frmCustomers::DeleteSelectedCustomers()
{
    if (ListView1->topLevelItemCount() == 0)
        return;
    const int answer = vbmsg::MsgBox(QStringLiteral("削除すると元に戻せなくなりますが、よろしいですか"),
                                     vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton1,
                                     QStringLiteral("得意先の削除"), this);
    if (answer == vbmsg::vbNo)
        return;
    // The deletion reaches the list through three callbacks: the row count, whether a row is
    // selected, and the removal of one row. The last returns true only when the customer was
    // deleted and its row taken out; after an error or a refusal the row stays. The count is read
    // at each call because rows disappear meanwhile.
    CustomerListRules::deleteSelectedRows(
        [this] { return ListView1->topLevelItemCount(); },
        [this](int row) { return ListView1->topLevelItem(row)->isSelected(); },
        [this](int row) {
            bool deleted = false;
            if (!guarded([&] { deleted = mCustoms->Delete(keyOfRow(ListView1->topLevelItem(row))); }))
                return false;
            if (deleted)
                delete ListView1->takeTopLevelItem(row);
            return deleted;
        });
}

// Runs on changes made by code as well as by the user; the first test drops those made under
// m_filling and those outside the check mark's column.
void frmCustomers::checkChanged(QTreeWidgetItem *row, int column)
{
    if (m_filling || column != 0)
        return;
    const QString key = keyOfRow(row);
    bool saved = false;
    // Example: a customer in use has a checked box. Clearing it turns UnUsed from false to true
    // and saves. If Update throws, the flag returns to false, saved stays false, and the block
    // below checks the box again.
    guarded([&] {
        const nlCustomPtr customer = mCustoms->Item(key);
        // Flipped from the stored flag, not copied from the check mark.
        const bool before = customer->UnUsed();
        customer->setUnUsed(!before);
        try {
            saved = mCustoms->Update(key);
        } catch (...) {
            customer->setUnUsed(before);
            throw;
        }
    });
    if (!saved) {
        // The mark goes back to what the customer holds (a refused save may have loaded it anew).
        m_filling = true;
        // The lookup can fail too; the inner lambda then gives null and the row is not touched.
        // Without m_filling, setCheckState would run checkChanged again and save another flip.
        if (nlCustomPtr customer = [&]() -> nlCustomPtr {
                try {
                    return mCustoms->Item(key);
                } catch (...) {
                    return nullptr;
                }
            }()) {
            row->setCheckState(0, customer->UnUsed() ? Qt::Unchecked : Qt::Checked);
            row->setText(1, customer->CustomName());
            row->setText(2, customer->CustomCode());
        }
        m_filling = false;
    }
}

void frmCustomers::toolbarButton(const QString &key)
{
    if (key == QStringLiteral("新規作成"))
        newCustomer();
    else if (key == QStringLiteral("ｺﾋﾟｰ"))
        copyCustomer();
    else if (key == QStringLiteral("削除"))
        DeleteSelectedCustomers();
    else if (key == QStringLiteral("編集"))
        editCustomer();
    else if (key == QStringLiteral("最新"))
        FillCustomerList();
}

bool frmCustomers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true ends the key here, so the list does not react to it as well; with None it
        // goes on to the list.
        switch (CustomerListRules::commandForKey(key->key(), key->modifiers())) {
        case CustomerListRules::Command::New: toolbarButton(QStringLiteral("新規作成")); return true;
        case CustomerListRules::Command::Delete: toolbarButton(QStringLiteral("削除")); return true;
        case CustomerListRules::Command::Edit: toolbarButton(QStringLiteral("編集")); return true;
        case CustomerListRules::Command::Refresh: toolbarButton(QStringLiteral("最新")); return true;
        case CustomerListRules::Command::None: break;
        }
    }
    if (watched == ListView1->viewport()) {
        // The buttons held are noted at the press, since at the release the released one is no
        // longer among them. The menu opens only if the right button was down alone; left and
        // right together give another value. The press still reaches the list, which settles its
        // selection before the menu appears.
        if (event->type() == QEvent::MouseButtonPress) {
            mButton = int(static_cast<QMouseEvent *>(event)->buttons());
        } else if (event->type() == QEvent::MouseButtonRelease && mButton == int(Qt::RightButton)) {
            mButton = 0;
            mnuCustomer->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowCustomerList(nlCustoms &)
{
    frmCustomers window(nullptr);
    window.exec();
}

}  // namespace Jorv_Customer
