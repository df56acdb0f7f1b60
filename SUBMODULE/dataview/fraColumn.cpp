/*
 * Drives a panel of three lists in which the user picks, orders and ticks columns. Every user
 * action runs the same loop: the selected rows are copied into the editor state, the state
 * performs the change, and all three lists are rebuilt from the state. The list widgets therefore
 * never move entries themselves; a drop is only reported through a callback. Loading fills the
 * state from the database, and confirming writes its rows back and asks the owner to show the list
 * again before leaving the panel.
 */
#include "fraColumn.h"
#include "viewDelivery.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Jorv_DataView {

EditorList::EditorList(QWidget *parent) : QTreeWidget(parent)
{
    // Single selection matters beyond looks: the state keeps one current index per list, so each
    // move or drop concerns one entry.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// A drag from outside the program, or from a widget that is not an EditorList, gives a null source
// here and is refused, as is any drag while acceptsFrom is unset.
void EditorList::dragEnterEvent(QDragEnterEvent *event)
{
    auto *source = qobject_cast<EditorList *>(event->source());
    if (source && acceptsFrom && acceptsFrom(source))
        QTreeWidget::dragEnterEvent(event);
    else
        event->ignore();
}

void EditorList::dragMoveEvent(QDragMoveEvent *event)
{
    auto *source = qobject_cast<EditorList *>(event->source());
    if (source && acceptsFrom && acceptsFrom(source)) {
        // The base class goes first because it handles autoscroll and the drop indicator, but it
        // also sets the event's action and verdict; the lines after it override both.
        QTreeWidget::dragMoveEvent(event);
        // Copy, so that the list the drag came from never removes the entry itself.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The base handler is deliberately not called, since it would insert copies of the dragged items
// into the widget behind the state's back. The test of the source is repeated so that the drop
// follows the same rule as the drag before it.
void EditorList::dropEvent(QDropEvent *event)
{
    auto *source = qobject_cast<EditorList *>(event->source());
    if (!source || !acceptsFrom || !acceptsFrom(source)) {
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    // The target is the row under the pointer, or the entry count when the pointer is on no entry.
    // With five entries, a drop on the third gives 2 and a drop in the empty space below gives 5.
    const int target = at.isValid() ? at.row() : topLevelItemCount();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onDrop)
        onDrop(source, target);
}

namespace {

const QString ConfirmTitle = QStringLiteral("表示項目 - 確定...");

EditorList *itemList(QWidget *parent, const char *name, const QStringList &headers)
{
    auto *list = new EditorList(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setHeaderLabels(headers);
    return list;
}

// The item has no parent yet; it belongs to the caller until a tree takes it over. The column
// order must match itemHeaders in the constructor.
QTreeWidgetItem *entryOf(const EditorItem &e)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, e.number);
    item->setText(1, e.name);
    item->setText(2, e.itemNo);
    item->setText(3, e.attribute);
    return item;
}

}  // namespace

fraColumn::fraColumn(viewDelivery *owner) : QWidget(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("fraColumn"));
    cmdClmnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdClmnCancel->setObjectName(QStringLiteral("cmdClmnCancel"));
    cmdClmnOK = new QPushButton(QStringLiteral("更新"), this);
    cmdClmnOK->setObjectName(QStringLiteral("cmdClmnOK"));
    Frame1 = new QGroupBox(QStringLiteral("項目選択"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));

    const QStringList itemHeaders = {QStringLiteral("No"), QStringLiteral("項目名称"), QStringLiteral("ﾌｨｰﾙﾄﾞ名"),
                                     QStringLiteral("ﾀｲﾌﾟ")};
    lvwUnFields = itemList(Frame1, "lvwUnFields", itemHeaders);
    lvwFields = itemList(Frame1, "lvwFields", itemHeaders);
    lvwSort = itemList(Frame1, "lvwSort", {QStringLiteral("項目名称")});

    static const char *const moveCaptions[4] = {">>", ">", "<", "<<"};
    auto *moves = new QVBoxLayout;
    moves->addStretch(1);
    // The position in moveCaptions is the number passed to onMove, so the captions and the cases
    // of its switch have to stay in the same order.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(moveCaptions[i]), Frame1);
        b->setObjectName(QStringLiteral("cmdMove%1").arg(i));
        b->setFixedWidth(32);
        connect(b, &QPushButton::clicked, this, [this, i] { onMove(i); });
        cmdMove[size_t(i)] = b;
        moves->addWidget(b);
    }
    moves->addStretch(1);

    auto *frame = new QGridLayout(Frame1);
    frame->addWidget(new QLabel(QStringLiteral("非表示項目 ："), Frame1), 0, 0);
    frame->addWidget(new QLabel(QStringLiteral("表示項目 ："), Frame1), 0, 2);
    frame->addWidget(new QLabel(QStringLiteral("並び替え項目 ："), Frame1), 0, 3);
    frame->addWidget(lvwUnFields, 1, 0);
    frame->addLayout(moves, 1, 1);
    frame->addWidget(lvwFields, 1, 2);
    frame->addWidget(lvwSort, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdClmnCancel);
    buttons->addWidget(cmdClmnOK);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Frame1, 1);

    // Items not chosen go only into the chosen list; the chosen list and the sort list reorder
    // within themselves.
    lvwUnFields->acceptsFrom = [](EditorList *) { return false; };
    lvwFields->acceptsFrom = [this](EditorList *s) { return s == lvwUnFields || s == lvwFields; };
    lvwSort->acceptsFrom = [this](EditorList *s) { return s == lvwSort; };
    // Runs inside the drop event of lvwFields. The dragged entry is not passed along: it is taken
    // to be the selected row of the source list, which is why syncCurrent has to run before the
    // state changes. A drop from lvwUnFields adds a column, one from lvwFields itself only changes
    // the order.
    lvwFields->onDrop = [this](EditorList *source, int target) {
        syncCurrent();
        if (source == lvwUnFields)
            m_state.dropIntoFields(m_state.currentUn, target);
        else
            m_state.reorderFields(m_state.currentField, target);
        render();
    };
    lvwSort->onDrop = [this](EditorList *, int target) {
        syncCurrent();
        m_state.reorderSort(m_state.currentSort, target);
        render();
    };

    // A double click goes through the same path as the ">" and "<" buttons, including the beep
    // when nothing could be moved.
    connect(lvwUnFields, &QTreeWidget::itemDoubleClicked, this, [this] { onMove(1); });
    connect(lvwFields, &QTreeWidget::itemDoubleClicked, this, [this] { onMove(2); });
    // Carries a tick made by the user into the state. The row of the item serves as the index of
    // the sort entry, which holds because render adds the entries in the state's order. Changes
    // raised while render is filling the list are skipped, as they come from the state itself.
    connect(lvwSort, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        if (!m_rendering)
            m_state.setChecked(lvwSort->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    connect(cmdClmnOK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdClmnCancel, &QPushButton::clicked, this, [this] { m_owner->selectTab(0); });
}

// Copies the selected row of each list into the state, with -1 for none. An item can be current
// without being selected, for example after the selection was cleared, and then counts as none.
// Call it before any change that relies on the current indexes.
void fraColumn::syncCurrent()
{
    auto current = [](QTreeWidget *list) {
        QTreeWidgetItem *item = list->currentItem();
        return item && item->isSelected() ? list->indexOfTopLevelItem(item) : -1;
    };
    m_state.currentUn = current(lvwUnFields);
    m_state.currentField = current(lvwFields);
    m_state.currentSort = current(lvwSort);
}

// Rebuilds all three lists from the state, so anything held only by the widgets, such as a
// selection not yet taken over by syncCurrent, is lost. m_rendering is set for the whole rebuild
// to keep the itemChanged handler from writing back into the state.
void fraColumn::render()
{
    m_rendering = true;
    auto fill = [](QTreeWidget *list, const std::vector<EditorItem> &items, int current) {
        list->clear();
        for (const EditorItem &e : items)
            list->addTopLevelItem(entryOf(e));
        // An index of -1 or one past the end, as can remain after a list became shorter, leaves
        // the list without a current entry.
        if (current >= 0 && current < list->topLevelItemCount())
            list->setCurrentItem(list->topLevelItem(current));
    };
    fill(lvwUnFields, m_state.unFields(), m_state.currentUn);
    fill(lvwFields, m_state.fields(), m_state.currentField);
    lvwSort->clear();
    for (const ColumnEditorState::SortEntry &e : m_state.sortEntries()) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, e.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, e.checked ? Qt::Checked : Qt::Unchecked);
        lvwSort->addTopLevelItem(item);
    }
    if (m_state.currentSort >= 0 && m_state.currentSort < lvwSort->topLevelItemCount())
        lvwSort->setCurrentItem(lvwSort->topLevelItem(m_state.currentSort));
    m_rendering = false;
}

bool fraColumn::FillColumnEditor()
{
    try {
        const dao::DatabasePtr db = m_owner->database();
        if (!db)
            throw NlError(91, QStringLiteral("viewDelivery"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません"));
        // All three reads finish before load is entered, so when one of them throws, the state and
        // the lists keep what they had.
        m_state.load(loadUnchosenItems(*db), loadChosenItems(*db), loadSortCandidates(*db));
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("表示項目編集..."), this, QStringLiteral("("));
        return false;
    }
    render();
    return true;
}

// The selection is read first because moving a single entry acts on the current indexes. Moves of
// one entry beep when the state reports that nothing moved; the lists are redrawn either way. An
// unknown number returns without redrawing.
void fraColumn::onMove(int which)
{
    syncCurrent();
    switch (which) {
    case 0:
        m_state.moveAll();
        break;
    case 1:
        if (!m_state.moveCurrent())
            vbmsg::Beep();
        break;
    case 2:
        if (!m_state.moveCurrentBack())
            vbmsg::Beep();
        break;
    case 3:
        m_state.moveAllBack();
        break;
    default:
        return;
    }
    render();
}

// Works in a fixed order: check that there is a column to show, write the rows, show the list with
// them, then leave the panel. Each failure stops the sequence and keeps the panel open with the
// user's choice intact.
bool fraColumn::confirm()
{
    const auto rows = m_state.confirmRows();
    if (!rows) {
        vbmsg::MsgBox(QStringLiteral("表示項目がひとつもありません"), vbmsg::vbCritical, QStringLiteral("表示項目編集..."), this);
        return false;
    }
    try {
        const dao::DatabasePtr db = m_owner->database();
        // Thrown into the handler just below, so a database that is not open is reported in the
        // same way as a failed write.
        if (!db)
            throw NlError(91, QStringLiteral("viewDelivery"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません"));
        writeFields(*db, *rows);
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, ConfirmTitle, this, QStringLiteral("("));
        return false;
    }
    // The new rows stay committed when the list cannot be shown with them; the panel stays.
    if (!m_owner->showAgain(true, {ConfirmTitle, QStringLiteral("("), QString()}))
        return false;
    m_owner->selectTab(0);
    return true;
}

}  // namespace Jorv_DataView
