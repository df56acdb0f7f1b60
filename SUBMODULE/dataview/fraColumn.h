#pragma once
// fraColumn: the column editor of the delivery list. Items move between the items not chosen and
// the chosen columns (buttons, double clicks, dragging), chosen columns and sort candidates are
// reordered by dragging, and "更新" writes the choice to S_Fields and shows the list with it.
#include "ColumnEditorState.h"
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>

class QPushButton;
class QGroupBox;

namespace Jorv_DataView {

class viewDelivery;

// One of the editor's lists: drops are handed to the editor, which moves the entries itself.
class EditorList : public QTreeWidget {
    Q_OBJECT
public:
    explicit EditorList(QWidget *parent);
    // Called with the list the drag came from and the entry index the drop landed on (the entry
    // count below the last entry).
    std::function<void(EditorList *source, int target)> onDrop;
    std::function<bool(EditorList *source)> acceptsFrom;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

class fraColumn : public QWidget {
    Q_OBJECT
public:
    explicit fraColumn(viewDelivery *owner);

    // Reloads the three lists from the tables; false (after a message) when they cannot be read.
    bool FillColumnEditor();
    // "更新": writes the choice and shows the list with it; false when nothing was written or the
    // list could not be shown.
    bool confirm();

    const ColumnEditorState &state() const { return m_state; }
    ColumnEditorState &state() { return m_state; }
    // Shows the state in the three lists (after the state was changed directly).
    void render();

    QPushButton *cmdClmnCancel = nullptr;
    QPushButton *cmdClmnOK = nullptr;
    std::array<QPushButton *, 4> cmdMove{};
    EditorList *lvwUnFields = nullptr;
    EditorList *lvwFields = nullptr;
    EditorList *lvwSort = nullptr;
    QGroupBox *Frame1 = nullptr;

private:
    void onMove(int which);
    void syncCurrent();

    viewDelivery *m_owner;
    ColumnEditorState m_state;
    bool m_rendering = false;
};

}  // namespace Jorv_DataView
