#pragma once
// The customer tree of the main window: nodes found by key, images by index into the window's image
// list, children of the branches kept sorted by text, customers dragged between the branches and
// delivery rows dropped from the list.
#include "CustomerTree.h"
#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <functional>
#include <vector>

class CustomerTreeView : public QTreeWidget {
    Q_OBJECT
public:
    // What a drag from the tree carries: the key of the dragged node.
    static const QString NodeMimeType;
    enum Role { KeyRole = Qt::UserRole + 1, ImageRole, SelectedImageRole, ExpandedImageRole, SortedRole };
    enum class DropSource { Tree, List };

    explicit CustomerTreeView(QWidget *parent = nullptr);

    // The image list: index 1 sub code, 2 dust box, 3 customer or branch, 4 the same opened.
    static QIcon image(int index);

    QTreeWidgetItem *addNode(const maintree::TreeNode &node);
    // Removes a node with everything under it.
    void removeNode(const QString &key);
    void clearNodes();
    QTreeWidgetItem *node(const QString &key) const { return m_nodes.value(key, nullptr); }
    static QString keyOf(const QTreeWidgetItem *item);
    static QString parentKeyOf(const QTreeWidgetItem *item);
    // Keys of the children of a node in their order (top-level nodes for an empty key).
    QStringList childKeys(const QString &key) const;

    // Asked when a drag starts: the key of the node to drag, empty to refuse the drag.
    std::function<QString()> dragNodeKey;

signals:
    void mouseDown(int button, QTreeWidgetItem *item);
    void nodeClick(QTreeWidgetItem *item);
    void dropped(QTreeWidgetItem *target, CustomerTreeView::DropSource source);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void updateIcon(QTreeWidgetItem *item, bool expanded);
    bool acceptsDrag(const QMimeData *mime) const;
    QHash<QString, QTreeWidgetItem *> m_nodes;
    QTreeWidgetItem *m_pressed = nullptr;
    QString m_chosenBeforePress;   // a drag leaves the chosen node as it was
};
