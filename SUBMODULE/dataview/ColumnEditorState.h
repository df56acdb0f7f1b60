#pragma once
// The column editor's three lists and their moves, apart from the window: the items not chosen,
// the chosen columns in display order, and the sort candidates (one per chosen column, checked =
// sort key, precedence from the top). Indexes are 0-based; -1 means none.
#include "DeliveryColumns.h"
#include <optional>
#include <vector>

namespace Jorv_DataView {

class ColumnEditorState {
public:
    struct SortEntry {
        QString name;      // ItemName: the link to the chosen column
        bool checked = false;
    };

    // Fills the lists from the three readings; every chosen column starts selected, the checked
    // sort candidates stand on top in ascending SortSeq.
    void load(std::vector<EditorItem> unchosen, std::vector<EditorItem> chosen,
              const std::vector<SortCandidateRow> &sortRows);

    const std::vector<EditorItem> &unFields() const { return m_un; }
    const std::vector<EditorItem> &fields() const { return m_fields; }
    const std::vector<SortEntry> &sortEntries() const { return m_sort; }

    // The current entry of each list.
    int currentUn = -1;
    int currentField = -1;
    int currentSort = -1;

    void moveAll();                 // ">>"
    bool moveCurrent();             // ">": false when there is nothing to move (the caller beeps)
    bool moveCurrentBack();         // "<": the same
    void moveAllBack();             // "<<"
    // An entry of the items not chosen dragged into the chosen list, landing before entry target
    // (-1 or the entry count: at the end). Its sort candidate is appended, unchecked.
    void dropIntoFields(int unIndex, int target);
    // Reordering inside the chosen list or the sort list: the entry at source lands before the
    // entry at target (the entry count: at the end). Dropping it on itself or on the entry right
    // after it moves nothing. A moved sort candidate arrives unchecked. True when it moved.
    bool reorderFields(int source, int target);
    bool reorderSort(int source, int target);
    void setChecked(int sortIndex, bool checked);

    // The rows the confirmation writes to S_Fields: positions 1, 2, ... in display order, SortSeq
    // = the candidate's position in the sort list when checked, else 0. None when nothing is chosen.
    std::optional<std::vector<FieldRow>> confirmRows() const;

private:
    void appendSortCandidate(const QString &name);
    void removeSortCandidate(const QString &name);
    template <typename T> static int moveWithin(std::vector<T> &v, int source, int target);

    std::vector<EditorItem> m_un;
    std::vector<EditorItem> m_fields;
    std::vector<SortEntry> m_sort;
};

}  // namespace Jorv_DataView
