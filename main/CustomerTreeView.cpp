/*
 * Keeps a tree of keyed nodes in step with the hash m_nodes, which maps each key to its item.
 * addNode fills both, removeNode and clearNodes empty both, so nodes must come and go through
 * these methods or a lookup could return a deleted item. Mouse handling runs over three events:
 * the press notes the item and the earlier choice, the release turns a matching press into
 * nodeClick, and startDrag cancels that click and restores the choice. Drops change nothing here;
 * they are passed on through the dropped signal.
 */
#include "CustomerTreeView.h"
#include "SUBMODULE/dataview/DeliveryModel.h"
#include "common/VbEvent.h"
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The payload under this format is the node key in UTF-8, as startDrag writes it.
const QString CustomerTreeView::NodeMimeType = QStringLiteral("application/x-nalo-customer-node");

namespace {

// Coordinates end in .5 so that a one-pixel pen falls on whole pixels and stays sharp under
// antialiasing. An index without a case gives a fully transparent picture.
QPixmap drawImage(int index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case maintree::ImgSubCode:   // a sheet
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 5.5));
        p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
        p.drawLine(QPointF(5.5, 11.5), QPointF(9.5, 11.5));
        break;
    case maintree::ImgDustBox: {   // a bin
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0xb0, 0xb8, 0xc0));
        QPainterPath bin;
        bin.moveTo(3.5, 4.5);
        bin.lineTo(12.5, 4.5);
        bin.lineTo(11.5, 14.5);
        bin.lineTo(4.5, 14.5);
        bin.closeSubpath();
        p.drawPath(bin);
        p.drawRect(QRectF(2.5, 2.5, 11, 2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        break;
    }
    case maintree::ImgCustomer:      // a closed folder
    case maintree::ImgCustomerOpen: {   // an open one
        p.setPen(QColor(0x9a, 0x74, 0x10));
        p.setBrush(QColor(0xf0, 0xc8, 0x50));
        p.drawRect(QRectF(1.5, 3.5, 6, 3));
        if (index == maintree::ImgCustomer) {
            p.drawRect(QRectF(1.5, 5.5, 13, 9));
        } else {
            p.drawRect(QRectF(1.5, 5.5, 12, 9));
            // The lighter flap is painted after the body because it has to cover the body's lower
            // part.
            p.setBrush(QColor(0xfb, 0xe0, 0x8a));
            QPainterPath flap;
            flap.moveTo(3.5, 8.5);
            flap.lineTo(15.5, 8.5);
            flap.lineTo(13.5, 14.5);
            flap.lineTo(1.5, 14.5);
            flap.closeSubpath();
            p.drawPath(flap);
        }
        break;
    }
    default:
        break;
    }
    return pm;
}

}  // namespace

CustomerTreeView::CustomerTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("tvwCustom"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // No insertion mark is shown, since a drop names a target node and not a position between
    // nodes.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setExpandsOnDoubleClick(true);
    // Tying the icon to these signals covers expansion by mouse, keyboard and code alike.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { updateIcon(item, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { updateIcon(item, false); });
}

// Paints a picture at its first request and then serves it from a cache shared by all views.
// Pixmaps need a running QApplication, so it must not be called before one exists.
QIcon CustomerTreeView::image(int index)
{
    static QHash<int, QIcon> images;
    if (!images.contains(index))
        images.insert(index, QIcon(drawImage(index)));
    return images.value(index);
}

// Builds one icon with separate pictures for the normal and the selected state; an index of 0
// means none was given. With image 3, selected 0 and expanded 4, a collapsed node shows 3 and an
// expanded one 4, selected or not.
void CustomerTreeView::updateIcon(QTreeWidgetItem *item, bool expanded)
{
    const int normal = item->data(0, ImageRole).toInt();
    const int selected = item->data(0, SelectedImageRole).toInt();
    const int opened = item->data(0, ExpandedImageRole).toInt();
    const int shown = expanded && opened > 0 ? opened : normal;
    QIcon icon;
    icon.addPixmap(image(shown).pixmap(16, 16), QIcon::Normal);
    // The selected picture counts only while the node is collapsed; an expanded node keeps its
    // expanded picture when selected.
    icon.addPixmap(image(selected > 0 && !expanded ? selected : shown).pixmap(16, 16), QIcon::Selected);
    item->setIcon(0, icon);
}

// Returns nullptr when nothing was added: the key is taken, or the parent key is unknown. Parents
// therefore have to be added before their children. The tree owns the returned item.
QTreeWidgetItem *CustomerTreeView::addNode(const maintree::TreeNode &n)
{
    // A key is unique in the tree: a second node with the same key is not added.
    if (m_nodes.contains(n.key))
        return nullptr;
    QTreeWidgetItem *parent = n.parentKey.isEmpty() ? nullptr : node(n.parentKey);
    if (!n.parentKey.isEmpty() && !parent)
        return nullptr;

    auto *item = new QTreeWidgetItem;
    item->setText(0, n.text);
    item->setData(0, KeyRole, n.key);
    // The image roles must be set before updateIcon runs below, because it reads them back from
    // the item.
    item->setData(0, ImageRole, n.image);
    item->setData(0, SelectedImageRole, n.selectedImage);
    item->setData(0, ExpandedImageRole, n.expandedImage);
    item->setData(0, SortedRole, n.sortedChildren);
    if (!parent) {
        addTopLevelItem(item);
    } else if (parent->data(0, SortedRole).toBool()) {
        // Skips children whose text compares lower or equal, so equal texts keep their order of
        // arrival. Adding B to A, B, C stops at 2 and lands between B and C. This relies on the
        // existing children being sorted already.
        int at = 0;
        while (at < parent->childCount()
               && maintree::compareNodeText(parent->child(at)->text(0), n.text) <= 0)
            ++at;
        parent->insertChild(at, item);
    } else {
        parent->addChild(item);
    }
    m_nodes.insert(n.key, item);
    updateIcon(item, item->isExpanded());
    return item;
}

void CustomerTreeView::removeNode(const QString &key)
{
    QTreeWidgetItem *item = node(key);
    if (!item)
        return;
    // Deleting an item deletes its whole subtree, so the keys of all descendants are taken out of
    // m_nodes first, while the items can still be read. The vector serves as a stack in place of
    // recursion.
    std::vector<QTreeWidgetItem *> pending{item};
    while (!pending.empty()) {
        QTreeWidgetItem *at = pending.back();
        pending.pop_back();
        m_nodes.remove(keyOf(at));
        for (int i = 0; i < at->childCount(); ++i)
            pending.push_back(at->child(i));
    }
    delete item;
}

void CustomerTreeView::clearNodes()
{
    // The lookup is emptied before the items die, so node() cannot hand out a deleted one in
    // between.
    m_nodes.clear();
    clear();
}

QString CustomerTreeView::keyOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, KeyRole).toString() : QString();
}

QString CustomerTreeView::parentKeyOf(const QTreeWidgetItem *item)
{
    return item && item->parent() ? keyOf(item->parent()) : QString();
}

// An unknown key gives an empty list, the same as a node without children.
QStringList CustomerTreeView::childKeys(const QString &key) const
{
    QStringList keys;
    if (key.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            keys << keyOf(topLevelItem(i));
    } else if (const QTreeWidgetItem *item = node(key)) {
        for (int i = 0; i < item->childCount(); ++i)
            keys << keyOf(item->child(i));
    }
    return keys;
}

void CustomerTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    m_pressed = item;
    // Read before the base class handles the press, which may move the current item. A key is kept
    // instead of a pointer, so a node removed meanwhile is simply not found by startDrag.
    m_chosenBeforePress = keyOf(currentItem());
    emit mouseDown(vb::mouseButton(event->button()), item);
    QTreeWidget::mousePressEvent(event);
}

void CustomerTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    // A click on a node chooses it, whichever button pressed it.
    if (item && item == m_pressed) {
        // Chosen before the signal goes out, so receivers find the clicked node as the current
        // item. Pressing on one node and releasing on another gives no click.
        setCurrentItem(item);
        emit nodeClick(item);
    }
    m_pressed = nullptr;
}

// Moving through the tree by keyboard counts as a click, but a key that leaves the current item
// where it was emits nothing.
void CustomerTreeView::keyPressEvent(QKeyEvent *event)
{
    QTreeWidgetItem *before = currentItem();
    QTreeWidget::keyPressEvent(event);
    if (currentItem() && currentItem() != before)
        emit nodeClick(currentItem());
}

void CustomerTreeView::startDrag(Qt::DropActions)
{
    // Pressing the node to drag does not choose it: the chosen node stays until a click.
    if (QTreeWidgetItem *chosen = node(m_chosenBeforePress); chosen && chosen != currentItem())
        setCurrentItem(chosen);
    // Forgetting the press keeps a later release from being taken for a click.
    m_pressed = nullptr;
    // Asked after the choice is restored, so the callback sees the current item from before the
    // press.
    const QString key = dragNodeKey ? dragNodeKey() : QString();
    if (key.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(NodeMimeType, key.toUtf8());
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself once it has
    // finished.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    if (const QTreeWidgetItem *item = node(key))
        drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::MoveAction);
}

bool CustomerTreeView::acceptsDrag(const QMimeData *mime) const
{
    return mime && (mime->hasFormat(NodeMimeType) || mime->hasFormat(Jorv_DataView::DeliveryKeysMimeType));
}

// Accepts by format alone, even over blank space; dragMoveEvent then checks for a node under the
// pointer as the drag moves.
void CustomerTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CustomerTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrag(event->mimeData()) && itemAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is deliberately not called, since it would move items itself and bypass m_nodes.
void CustomerTreeView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!acceptsDrag(mime)) {
        event->ignore();
        return;
    }
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // Nothing moves by itself: the window decides what a drop means.
    event->setDropAction(Qt::IgnoreAction);
    // Accepted with IgnoreAction, the drop counts as handled, yet the drag's source is not told
    // that a move took place.
    event->accept();
    // Data holding both formats counts as coming from the tree.
    emit dropped(target, mime->hasFormat(NodeMimeType) ? DropSource::Tree : DropSource::List);
}
