/*
 * Builds the article dialog and ties its controls to an ArticleEditor, which holds the record, and
 * an ArticleListModel, which feeds the list. Toolbar, popup menu and the Ctrl and Shift shortcuts
 * meet in pressButton, whose commands run the editor under a Busy guard and then call syncView to
 * copy fields and selection back. Typing goes the other way, through onTextChanged into setField.
 * An application-wide event filter checks a field before Tab or a mouse press takes the focus
 * away. m_syncing and m_editorBusy keep the program's own changes from being taken for the user's.
 */
#include "frmArticle.h"
#include "ArticleChecks.h"
#include "modArticle.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/Twips.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>

namespace {

// These texts are the command keys that pressButton compares, and also the object names of the
// toolbar actions.
const QString kNew = QStringLiteral("新規作成");
const QString kSave = QStringLiteral("上書き保存");
const QString kDelete = QStringLiteral("削除");

// Measured in twips, which vbform converts to pixels for the window.
constexpr int kClientWidth = 7590, kClientHeight = 5880, kListTop = 2640;

// While the editor works, the list's own signals (a removed or moved item changes the selection)
// are its doing, not the user's.
class Busy {
public:
    // A count rather than a flag, so nested scopes keep the guard up until the outermost one ends.
    // The destructor lowers it during an exception too, which matters because pressButton swallows
    // errors and the window lives on.
    explicit Busy(int &count) : m_count(count) { ++m_count; }
    ~Busy() { --m_count; }
private:
    int &m_count;
};

}  // namespace

frmArticle::frmArticle(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_editor(m_list)
{
    setObjectName(QStringLiteral("frmArticle"));
    setWindowTitle(QStringLiteral("品名ﾏｽﾀ"));
    setModal(true);
    // The Japanese form font before any control is made, so that the labels size to it.
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    buildControls();
    m_editor.setMessageParent(this);
    // Ctrl+S and the toolbar can save while the focus is still in a field whose check has not run.
    // With the focus elsewhere there is nothing to check and the save goes on.
    m_editor.beforeSave = [this] {
        QLineEdit *box = fieldOf(focusWidget());
        return box ? runFieldCheck(box) : true;
    };
    // The window sees every key and every press before the control does (shortcuts, field checks).
    qApp->installEventFilter(this);

    {
        // Filling the list and showing the first record must not come back through the selection
        // handlers; syncView makes the selection afterwards.
        Busy busy(m_editorBusy);
        m_editor.load();
    }
    syncView();
    txtCode->setFocus();
}

frmArticle::~frmArticle()
{
    qApp->removeEventFilter(this);
    // Save and delete pass this window to modArticle as the owner of its message boxes; clearing
    // it keeps a pointer to the destroyed window from staying behind.
    modArticle::SetMessageParent(nullptr);
}

QLabel *frmArticle::addLabel(const QString &caption, int left, int top)
{
    QLabel *label = vbform::FormBuilder(this).label(nullptr, caption, left, top);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QLineEdit *frmArticle::addField(const char *name, int left, int top, int width, int maxLength, bool inputMethod)
{
    QLineEdit *box = vbform::FormBuilder(this).textBox(name, left, top, width, 315);
    // runFieldCheck reads this limit back from the box, so the one number governs both typing and
    // the check of the folded text.
    box->setMaxLength(maxLength);
    box->setAttribute(Qt::WA_InputMethodEnabled, inputMethod);
    vbform::selectAllOnFocus(box);
    // textChanged fires for typing and for setText alike; onTextChanged tells them apart by
    // m_syncing.
    connect(box, &QLineEdit::textChanged, this, [this, box](const QString &text) { onTextChanged(box, text); });
    return box;
}

void frmArticle::buildControls()
{
    setFixedSize(vbform::twips(this, kClientWidth), vbform::twips(this, kClientHeight));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setMovable(false);
    Toolbar1->setGeometry(0, 0, width(), vbform::twips(this, 360));
    struct Button {
        QString key, tip;
        QStyle::StandardPixmap icon;
    };
    for (const Button &b : {Button{kNew, QStringLiteral("新規作成 (Ctrl+N)"), QStyle::SP_FileIcon},
                            Button{kSave, QStringLiteral("上書き保存 (Ctrl+S)"), QStyle::SP_DialogSaveButton},
                            Button{kDelete, QStringLiteral("削除 (Shift+Delete)"), QStyle::SP_TrashIcon}}) {
        QAction *a = Toolbar1->addAction(style()->standardIcon(b.icon), QString());
        a->setObjectName(b.key);
        a->setToolTip(b.tip);
        // The lambda outlives the loop's temporary buttons, so it captures its own copy of the
        // key.
        const QString key = b.key;
        connect(a, &QAction::triggered, this, [this, key] { pressButton(key); });
    }

    addLabel(QStringLiteral("発注者品名ｺｰﾄﾞ"), 300, 600);
    txtCode = addField("txtCode", 1740, 540, 2895, 25, false);
    addLabel(QStringLiteral("受注者品名ｺｰﾄﾞ"), 300, 1020);
    txtMyCode = addField("txtMyCode", 1740, 960, 2895, 25, false);
    addLabel(QStringLiteral("品名"), 300, 1440);
    txtName = addField("txtName", 1740, 1380, 4275, 30, false);
    txtNameKanji = addField("txtNameKanji", 1740, 1740, 5115, 30, true);
    txtNameKanji->setToolTip(QStringLiteral("品名の漢字項目、30文字以内で入力する"));
    addLabel(QStringLiteral("標準入数"), 300, 2220);
    // Thirteen characters hold the largest quantity, 999999999.999: nine digits, the point and
    // three decimals.
    txtQuantity = addField("txtQuantity", 1740, 2160, 1635, 13, false);
    txtQuantity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vbform::installKeyFilter(txtQuantity, ArticleChecks::QuantityKeyAllowed);
    // Made without addField, so changes to this hidden box are not reported to the editor;
    // syncView just mirrors the id into it.
    txtID = vbform::FormBuilder(this).textBox("txtID", 1140, 2580, 1575, 315);
    txtID->setFocusPolicy(Qt::NoFocus);
    txtID->hide();

    lvwArticle = new QTreeView(this);
    lvwArticle->setObjectName(QStringLiteral("lvwArticle"));
    lvwArticle->setRootIsDecorated(false);
    lvwArticle->setItemsExpandable(false);
    lvwArticle->setUniformRowHeights(true);
    lvwArticle->setAllColumnsShowFocus(true);
    lvwArticle->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwArticle->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwArticle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model has to be set before the header and selection are wired up below: setModel
    // installs a new selection model, and a connection made to an earlier one would not report
    // this list's selection.
    lvwArticle->setModel(&m_list);
    QHeaderView *header = lvwArticle->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(m_list.SortColumn(), m_list.SortOrder());
    // The loop runs to ColumnCount, so a column added to the model needs a width here as well.
    const int widths[] = {2000, 2000, 2000, 2000, 1500};
    for (int i = 0; i < ArticleListModel::ColumnCount; ++i)
        header->resizeSection(i, vbform::twips(this, widths[i]));
    lvwArticle->setGeometry(vbform::FormBuilder(this).rect(0, kListTop, 7575, 3255));
    connect(header, &QHeaderView::sectionClicked, this, &frmArticle::onHeaderClicked);
    connect(lvwArticle->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmArticle::onSelectionChanged);
    // Needed beside selectionChanged, which stays silent when the click falls on the row already
    // selected.
    connect(lvwArticle, &QAbstractItemView::clicked, this, &frmArticle::onItemClicked);

    setTabOrder(txtCode, txtMyCode);
    setTabOrder(txtMyCode, txtName);
    setTabOrder(txtName, txtNameKanji);
    setTabOrder(txtNameKanji, txtQuantity);
    setTabOrder(txtQuantity, lvwArticle);

    // Never shown in a menu bar; it pops up on a right click on the window's background.
    mnuPop = new QMenu(QStringLiteral("品名ﾎﾟｯﾌﾟｱｯﾌﾟ"), this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    QAction *popNew = mnuPop->addAction(QStringLiteral("新規作成"));
    popNew->setObjectName(QStringLiteral("mnuPopNew"));
    QAction *popSave = mnuPop->addAction(QStringLiteral("保存"));
    popSave->setObjectName(QStringLiteral("mnuPopSave"));
    mnuPop->addSeparator()->setObjectName(QStringLiteral("mnuDummy1"));
    QAction *popDelete = mnuPop->addAction(QStringLiteral("削除"));
    popDelete->setObjectName(QStringLiteral("mnuPopDelete"));
    connect(popNew, &QAction::triggered, this, [this] { pressButton(kNew); });
    connect(popSave, &QAction::triggered, this, [this] { pressButton(kSave); });
    connect(popDelete, &QAction::triggered, this, [this] { pressButton(kDelete); });
}

void frmArticle::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A resize can arrive while the controls are still being built, hence the tests of the
    // pointers.
    if (Toolbar1)
        Toolbar1->setGeometry(0, 0, width(), vbform::twips(this, 360));
    if (lvwArticle) {
        // The list keeps its top edge and takes the rest of the height.
        const int top = lvwArticle->y();
        lvwArticle->setGeometry(0, top, width(), height() - top);
    }
}

void frmArticle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the first show alone, so a window that is hidden and shown again stays where the
    // user moved it.
    if (!m_centred && screen()) {
        m_centred = true;
        // Subtracting the window's own centre turns the screen's centre into a top-left corner: a
        // screen centre of (960, 520) and a window centre of (250, 200) give (710, 320).
        move(screen()->availableGeometry().center() - rect().center());
    }
}

QLineEdit *frmArticle::fieldOf(QObject *o) const
{
    // The cast rests on this comparison with the five known boxes. A null object, as focusWidget()
    // may return, gives null.
    if (o == txtCode || o == txtMyCode || o == txtName || o == txtNameKanji || o == txtQuantity)
        return static_cast<QLineEdit *>(o);
    return nullptr;
}

ArticleEditor::Field frmArticle::fieldKind(QLineEdit *box) const
{
    if (box == txtCode)
        return ArticleEditor::Field::Code;
    if (box == txtMyCode)
        return ArticleEditor::Field::MyCode;
    if (box == txtName)
        return ArticleEditor::Field::Name;
    if (box == txtNameKanji)
        return ArticleEditor::Field::NameKanji;
    // Callers pass one of the five field boxes, so what is left here is the quantity.
    return ArticleEditor::Field::Quantity;
}

bool frmArticle::runFieldCheck(QLineEdit *box)
{
    ArticleChecks::Result r;
    if (box == txtNameKanji)
        r = ArticleChecks::CheckFullWidthText(box->text(), box->maxLength());
    else if (box == txtQuantity)
        r = ArticleChecks::CheckQuantity(box->text());
    else
        r = ArticleChecks::CheckHalfWidthText(box->text(), box->maxLength());
    // setText reaches the editor through onTextChanged, so a save that follows uses the folded or
    // rounded text. This happens even when the check fails, if the result asks for a replacement.
    if (r.replace && r.text != box->text())
        box->setText(r.text);
    if (!r.ok) {
        // The box is modal and takes the focus; once it closes, the focus goes back to the failed
        // field.
        vbmsg::MsgBox(r.message, r.style, r.title, this);
        box->setFocus();
    }
    return r.ok;
}

void frmArticle::onTextChanged(QLineEdit *box, const QString &text)
{
    if (!m_syncing)
        m_editor.setField(fieldKind(box), text);
}

// True means the key is used up and the control does not see it.
bool frmArticle::handleKey(QObject *watched, QKeyEvent *key)
{
    // Masking drops the keypad modifier, so Shift with the keypad's Delete matches as well.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_N) {
        pressButton(kNew);
        return true;
    }
    if (mods == Qt::ControlModifier && key->key() == Qt::Key_S) {
        pressButton(kSave);
        return true;
    }
    if (mods == Qt::ShiftModifier && key->key() == Qt::Key_Delete) {
        pressButton(kDelete);
        return true;
    }
    // Delete without Shift removes the article only when the list receives the key; in a text box
    // it goes on deleting text.
    if (key->key() == Qt::Key_Delete && (watched == lvwArticle || watched == lvwArticle->viewport())) {
        cmdDelete();
        return true;
    }
    QLineEdit *box = fieldOf(watched);
    if (box && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        // Leaving by the keyboard: the check decides whether the focus may go.
        return !runFieldCheck(box);
    }
    return false;
}

QWidget *frmArticle::clickFocusTarget(const QPoint &windowPos) const
{
    // The widget a press at windowPos gives the focus to, found the way the toolkit finds it.
    QWidget *w = childAt(windowPos);
    while (w && w != this) {
        // The first enabled widget on the way up that accepts focus by click is the target.
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
            return w;
        QWidget *f = w->focusProxy() ? w->focusProxy() : w;
        // The focus already lies here, so the press would not move it and no field is being left.
        if (f->hasFocus())
            return nullptr;
        w = w->parentWidget();
    }
    return nullptr;
}

bool frmArticle::eventFilter(QObject *watched, QEvent *event)
{
    // The native window gets the press before the widget under the pointer does, which leaves time
    // to check the field and swallow the press.
    if (watched == static_cast<QObject *>(windowHandle())
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A press that moves the focus away from a field runs the field's check before the toolkit
        // moves the focus; a failed check keeps the focus and the press does nothing.
        QLineEdit *box = fieldOf(focusWidget());
        if (!box)
            return false;
        QWidget *target = clickFocusTarget(static_cast<QMouseEvent *>(event)->position().toPoint());
        // No check runs when the focus stays put; a save started that way checks the field through
        // beforeSave.
        if (!target || target == box)
            return false;
        return !runFieldCheck(box);
    }
    // The filter is installed on the application and sees the events of other windows too, message
    // boxes included; those pass untouched.
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Our shortcuts win over a text box's own use of the keys (Shift+Delete would cut).
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Accepting the override makes the toolkit deliver the key as an ordinary KeyPress, on
        // which handleKey then acts. The combinations here have to match the ones there.
        if ((mods == Qt::ControlModifier && (key->key() == Qt::Key_N || key->key() == Qt::Key_S))
            || (mods == Qt::ShiftModifier && key->key() == Qt::Key_Delete)) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress)
        return handleKey(watched, static_cast<QKeyEvent *>(event));
    return false;
}

void frmArticle::keyPressEvent(QKeyEvent *event)
{
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmArticle::mousePressEvent(QMouseEvent *event)
{
    mMouseButton = int(event->button());
    QDialog::mousePressEvent(event);
}

void frmArticle::mouseReleaseEvent(QMouseEvent *event)
{
    // The menu opens only if the right button was also pressed on the window and is released
    // inside it.
    if (mMouseButton == int(Qt::RightButton) && event->button() == Qt::RightButton && rect().contains(event->pos()))
        mnuPop->popup(event->globalPosition().toPoint());
    QDialog::mouseReleaseEvent(event);
}

void frmArticle::closeEvent(QCloseEvent *event)
{
    bool mayClose;
    {
        // The guard covers the question and a save it may lead to, and is lowered again before
        // syncView.
        Busy busy(m_editorBusy);
        mayClose = m_editor.requestClose();
    }
    if (!mayClose) {
        // A failed save may have loaded another state of the article, so the view is refreshed
        // even though the window stays open.
        syncView();
        event->ignore();
        return;
    }
    event->accept();
}

void frmArticle::reject()
{
    // QDialog's own reject would hide the window without a close event; going through close()
    // keeps the question about unsaved edits.
    close();
}

void frmArticle::syncView()
{
    // While this is set, onTextChanged and onSelectionChanged ignore the changes made below, so a
    // refresh neither marks the record as edited nor counts as a pick.
    m_syncing = true;
    const ArticleFields &f = m_editor.fields();
    auto put = [](QLineEdit *box, const QString &text) {
        // Skipping equal texts leaves the cursor where it is, since setText would move it to the
        // end.
        if (box->text() != text)
            box->setText(text);
    };
    put(txtID, f.id);
    put(txtCode, f.code);
    put(txtMyCode, f.myCode);
    put(txtName, f.name);
    put(txtNameKanji, f.nameKanji);
    put(txtQuantity, f.quantity);
    QHeaderView *header = lvwArticle->header();
    header->setSortIndicator(m_list.SortColumn(), m_list.SortOrder());
    const int row = m_editor.currentRow();
    QItemSelectionModel *sel = lvwArticle->selectionModel();
    if (row >= 0) {
        const QModelIndex index = m_list.index(row, 0);
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lvwArticle->scrollTo(index);
    } else {
        sel->clearSelection();
        // The current item is separate from the selection; clearing it as well leaves no row as
        // the starting point for the arrow keys.
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_syncing = false;
}

void frmArticle::onSelectionChanged()
{
    if (m_syncing || m_editorBusy)
        return;
    const QModelIndexList rows = lvwArticle->selectionModel()->selectedRows();
    // Selecting the shown record's own row is not a pick, so it raises no question here.
    if (!rows.isEmpty() && rows.first().row() != m_editor.currentRow()) {
        Busy busy(m_editorBusy);
        m_editor.clickItem(rows.first().row());
    }
    // When the editor refuses the change, this puts the selection back on the record still shown.
    syncView();
}

void frmArticle::onItemClicked(const QModelIndex &index)
{
    // A click on the shown record's own item with unsaved edits asks as any other item click.
    if (m_syncing || m_editorBusy || !index.isValid() || index.row() != m_editor.currentRow() || !m_editor.changed())
        return;
    {
        Busy busy(m_editorBusy);
        // Yes saves the edits; No shows the record again as the list holds it, dropping them.
        // After a click on another row this line is not reached: either that record is now shown
        // unedited, or the pick was refused and the rows differ.
        m_editor.clickItem(index.row());
    }
    syncView();
}

void frmArticle::onHeaderClicked(int column)
{
    {
        Busy busy(m_editorBusy);
        m_editor.columnClick(column);
    }
    // Sorting resets the model and with it the selection, so the shown record is selected again at
    // its new row.
    syncView();
}

void frmArticle::pressButton(const QString &key)
{
    // A command that fails on an error ends silently.
    try {
        if (key == kNew)
            cmdNew();
        else if (key == kSave)
            cmdSave();
        else if (key == kDelete)
            cmdDelete();
    } catch (...) {
        // The editor may have changed part of its state before the error, so the view is brought
        // back into line with it.
        syncView();
    }
}

void frmArticle::cmdNew()
{
    bool started;
    {
        Busy busy(m_editorBusy);
        // False when the question was cancelled or the save failed; the focus then stays where it
        // was.
        started = m_editor.newArticle();
    }
    syncView();
    if (started)
        txtCode->setFocus();
}

void frmArticle::cmdSave()
{
    {
        Busy busy(m_editorBusy);
        // The result is not needed, because syncView shows whatever state the editor ended in.
        m_editor.save();
    }
    syncView();
}

void frmArticle::cmdDelete()
{
    {
        Busy busy(m_editorBusy);
        m_editor.deleteCurrent();
    }
    syncView();
    // The focus moves to the code only when the last article was deleted; otherwise a neighbouring
    // article is shown or nothing was deleted.
    if (m_editor.newRecordStarted())
        txtCode->setFocus();
}
