/*
 * Keeps the state behind a column chooser: a list of unchosen items, a list of chosen fields and a
 * list of sort candidates, each with a current index that is -1 when nothing is current. load()
 * fills the lists, and the move, drop and reorder methods then edit them. Choosing an item also
 * appends an unchecked sort candidate, and taking it back removes the candidate of that name, so
 * name is the link between fields and sorting. confirmRows() turns the result into numbered rows
 * without changing the state.
 */
#include "ColumnEditorState.h"
#include <algorithm>

namespace Jorv_DataView {

namespace {

bool valid(int index, size_t size)
{
    return index >= 0 && size_t(index) < size;
}

// After an entry left a list, the one now at its place becomes current (so ">" can be pressed
// again and again).
int afterRemoval(int index, size_t size)
{
    // An index of -1 stays -1 here. Removing the last of three entries (index 2, new size 2) gives
    // 1.
    if (size == 0)
        return -1;
    return std::min(index, int(size) - 1);
}

}  // namespace

void ColumnEditorState::load(std::vector<EditorItem> unchosen, std::vector<EditorItem> chosen,
                             const std::vector<SortCandidateRow> &sortRows)
{
    m_un = std::move(unchosen);
    m_fields = std::move(chosen);
    m_sort.clear();
    for (const SortCandidateRow &r : sortRows) {
        // Inserting at the front reverses the checked rows: arriving with sortSeq 2 then 1, they
        // end up as 1, 2. Unchecked rows keep their arrival order behind them.
        if (r.sortSeq > 0)
            m_sort.insert(m_sort.begin(), SortEntry{r.name, true});
        else
            m_sort.push_back(SortEntry{r.name, false});
    }
    currentUn = m_un.empty() ? -1 : 0;
    currentField = m_fields.empty() ? -1 : int(m_fields.size()) - 1;
    currentSort = m_sort.empty() ? -1 : 0;
}

void ColumnEditorState::appendSortCandidate(const QString &name)
{
    m_sort.push_back(SortEntry{name, false});
}

void ColumnEditorState::removeSortCandidate(const QString &name)
{
    const auto it = std::find_if(m_sort.begin(), m_sort.end(), [&](const SortEntry &e) { return e.name == name; });
    if (it != m_sort.end()) {
        m_sort.erase(it);
        currentSort = afterRemoval(currentSort, m_sort.size());
    }
}

void ColumnEditorState::moveAll()
{
    while (!m_un.empty()) {
        m_fields.push_back(m_un.front());
        m_un.erase(m_un.begin());
        appendSortCandidate(m_fields.back().name);
    }
    currentUn = -1;
    if (!m_fields.empty())
        currentField = int(m_fields.size()) - 1;
}

bool ColumnEditorState::moveCurrent()
{
    if (!valid(currentUn, m_un.size()))
        return false;
    m_fields.push_back(m_un[size_t(currentUn)]);
    m_un.erase(m_un.begin() + currentUn);
    currentUn = afterRemoval(currentUn, m_un.size());
    currentField = int(m_fields.size()) - 1;
    appendSortCandidate(m_fields.back().name);
    return true;
}

bool ColumnEditorState::moveCurrentBack()
{
    if (!valid(currentField, m_fields.size()))
        return false;
    // Must run before the erase below, since the name is read from the entry about to go.
    removeSortCandidate(m_fields[size_t(currentField)].name);
    m_un.push_back(m_fields[size_t(currentField)]);
    m_fields.erase(m_fields.begin() + currentField);
    currentField = afterRemoval(currentField, m_fields.size());
    currentUn = int(m_un.size()) - 1;
    return true;
}

void ColumnEditorState::moveAllBack()
{
    while (!m_fields.empty()) {
        removeSortCandidate(m_fields.front().name);
        m_un.push_back(m_fields.front());
        m_fields.erase(m_fields.begin());
    }
    currentField = -1;
    currentSort = -1;
    if (!m_un.empty())
        currentUn = int(m_un.size()) - 1;
}

void ColumnEditorState::dropIntoFields(int unIndex, int target)
{
    if (!valid(unIndex, m_un.size()))
        return;
    // Any target outside the list means append; a target equal to the size is already the end.
    if (target < 0 || size_t(target) > m_fields.size())
        target = int(m_fields.size());
    m_fields.insert(m_fields.begin() + target, m_un[size_t(unIndex)]);
    m_un.erase(m_un.begin() + unIndex);
    // Selection follows the dropped row, not whichever row was current before.
    currentUn = afterRemoval(unIndex, m_un.size());
    currentField = target;
    appendSortCandidate(m_fields[size_t(target)].name);
}

// Target is a gap counted before the entry is taken out, from 0 to size. Returns the entry's final
// index, or -1 if nothing moved.
template <typename T>
int ColumnEditorState::moveWithin(std::vector<T> &v, int source, int target)
{
    if (!valid(source, v.size()))
        return -1;
    if (target < 0 || size_t(target) > v.size())
        target = int(v.size());
    // The gaps just before and just after the entry both leave it where it is.
    if (target == source || target == source + 1)
        return -1;
    T entry = v[size_t(source)];
    v.insert(v.begin() + target, entry);
    // Inserting ahead of the source shifts the old copy up by one, hence source + 1.
    if (target < source) {
        v.erase(v.begin() + source + 1);
        return target;
    }
    // Moving down, the erase shifts the new copy back by one: in A B C D, source 0 with target 3
    // gives B C A D and returns 2.
    v.erase(v.begin() + source);
    return target - 1;
}

bool ColumnEditorState::reorderFields(int source, int target)
{
    const int landed = moveWithin(m_fields, source, target);
    if (landed < 0)
        return false;
    currentField = landed;
    return true;
}

bool ColumnEditorState::reorderSort(int source, int target)
{
    const int landed = moveWithin(m_sort, source, target);
    if (landed < 0)
        return false;
    // A candidate that really moved loses its check; a refused move leaves it alone.
    m_sort[size_t(landed)].checked = false;
    currentSort = landed;
    return true;
}

void ColumnEditorState::setChecked(int sortIndex, bool checked)
{
    if (valid(sortIndex, m_sort.size()))
        m_sort[size_t(sortIndex)].checked = checked;
}

std::optional<std::vector<FieldRow>> ColumnEditorState::confirmRows() const
{
    if (m_fields.empty())
        return std::nullopt;
    std::vector<FieldRow> rows;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        qint64 sortSeq = 0;
        for (size_t k = 0; k < m_sort.size(); ++k) {
            if (m_sort[k].name == m_fields[i].name) {
                // The number is the position in the whole sort list, unchecked entries included,
                // so checks at positions 0 and 2 give 1 and 3. Zero means not sorted.
                if (m_sort[k].checked)
                    sortSeq = qint64(k) + 1;
                break;
            }
        }
        rows.push_back(FieldRow{int(i) + 1, m_fields[i].itemNo, sortSeq});
    }
    return rows;
}

}  // namespace Jorv_DataView
