// The column editor's moves, on its lists alone.
#include "SUBMODULE/dataview/ColumnEditorState.h"
#include <gtest/gtest.h>

using namespace Jorv_DataView;

namespace {

// Drives ColumnEditorState without any widget: a state is loaded with the columns not chosen, the
// chosen ones and their sort numbers, moves are applied, and the resulting lists are compared as
// short texts. The chosen list and the sort list are linked, since a column that joins or leaves
// the first does the same in the second, while reordering one leaves the other alone. The last
// test follows both lists into the rows to be written. Items built here carry a number that
// differs from their name ("F_A" for "A"), so a mix-up of the two shows.
EditorItem item(const char *name)
{
    const QString n = QString::fromLatin1(name);
    return EditorItem{QStringLiteral("00001"), n, QStringLiteral("F_") + n, QStringLiteral("X")};
}

QString names(const std::vector<EditorItem> &items)
{
    QStringList out;
    for (const EditorItem &e : items)
        out << e.name;
    return out.join(u',');
}

// A trailing "+" marks a checked entry, so one text compares both order and check marks:
// "B+,D+,A,C".
QString sortList(const std::vector<ColumnEditorState::SortEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.name + (e.checked ? QStringLiteral("+") : QString());
    return out.join(u',');
}

// Not chosen: U1 U2 U3; chosen: A B C D; sort list from SortSeq: B 1, D 2, the others 0.
ColumnEditorState sample()
{
    ColumnEditorState s;
    s.load({item("U1"), item("U2"), item("U3")}, {item("A"), item("B"), item("C"), item("D")},
           {{QStringLiteral("D"), 2}, {QStringLiteral("B"), 1}, {QStringLiteral("A"), 0}, {QStringLiteral("C"), 0}});
    return s;
}

}  // namespace

TEST(ListColumnEditorState, loadPutsCheckedSortKeysOnTopInPrecedence)
{
    // B (1) and D (2) come first by their numbers; A and C, both 0, follow unchecked in the order
    // of the chosen list.
    const ColumnEditorState s = sample();
    EXPECT_EQ(sortList(s.sortEntries()), QStringLiteral("B+,D+,A,C"));
}

TEST(ListColumnEditorState, moveButtonsKeepOrderAndSortCandidates)
{
    ColumnEditorState s = sample();
    s.moveAll();
    EXPECT_EQ(names(s.unFields()), QString());
    EXPECT_EQ(names(s.fields()), QStringLiteral("A,B,C,D,U1,U2,U3"));
    EXPECT_EQ(sortList(s.sortEntries()), QStringLiteral("B+,D+,A,C,U1,U2,U3"));

    s.currentField = 1;   // B back
    // B leaves the sort list as well, although it was checked there; a column that is not chosen
    // cannot stay a sort key.
    ASSERT_TRUE(s.moveCurrentBack());
    EXPECT_EQ(names(s.unFields()), QStringLiteral("B"));
    EXPECT_EQ(sortList(s.sortEntries()), QStringLiteral("D+,A,C,U1,U2,U3"));

    s.moveAllBack();
    EXPECT_EQ(names(s.fields()), QString());
    EXPECT_TRUE(s.sortEntries().empty());
    EXPECT_FALSE(s.confirmRows().has_value());   // nothing chosen: nothing to write
    // An index of -1 stands for no selection, and the move then reports false.
    s.currentField = -1;
    EXPECT_FALSE(s.moveCurrentBack());

    ColumnEditorState none = sample();
    none.currentUn = -1;
    EXPECT_FALSE(none.moveCurrent());           // nothing selected: the caller beeps
    none.currentUn = 1;
    ASSERT_TRUE(none.moveCurrent());
    EXPECT_EQ(names(none.fields()), QStringLiteral("A,B,C,D,U2"));
    EXPECT_EQ(sortList(none.sortEntries()), QStringLiteral("B+,D+,A,C,U2"));
}

TEST(ListColumnEditorState, dropsAndReordersLandBeforeTheEntryUnderThePointer)
{
    struct Case {
        const char *what;
        // Returns true when the move answered as expected; the cases that expect a refusal negate
        // the result for that reason.
        std::function<bool(ColumnEditorState &)> act;
        const char *fields;
        const char *sort;
    };
    // Target positions count the list as it was before the move. "1 onto 4" puts A before D, which
    // gives B,C,A,D, and position 4, one past the last entry, means the end. Moving B before C (1
    // to 2) would change nothing, so it is refused like a move onto itself.
    const Case cases[] = {
        {"drop on entry 2", [](ColumnEditorState &s) { s.dropIntoFields(0, 1); return true; }, "A,U1,B,C,D", "B+,D+,A,C,U1"},
        {"drop below the last", [](ColumnEditorState &s) { s.dropIntoFields(2, 4); return true; }, "A,B,C,D,U3", "B+,D+,A,C,U3"},
        {"1 onto 4", [](ColumnEditorState &s) { return s.reorderFields(0, 3); }, "B,C,A,D", "B+,D+,A,C"},
        {"4 onto 1", [](ColumnEditorState &s) { return s.reorderFields(3, 0); }, "D,A,B,C", "B+,D+,A,C"},
        {"onto the next entry", [](ColumnEditorState &s) { return !s.reorderFields(1, 2); }, "A,B,C,D", "B+,D+,A,C"},
        {"onto itself", [](ColumnEditorState &s) { return !s.reorderFields(1, 1); }, "A,B,C,D", "B+,D+,A,C"},
        {"to the end", [](ColumnEditorState &s) { return s.reorderFields(0, 4); }, "B,C,D,A", "B+,D+,A,C"},
        // A moved sort candidate arrives unchecked; the chosen columns do not move.
        {"sort key moved", [](ColumnEditorState &s) { return s.reorderSort(0, 3); }, "A,B,C,D", "D+,A,B,C"},
    };
    for (const Case &c : cases) {
        ColumnEditorState s = sample();
        EXPECT_TRUE(c.act(s)) << c.what;
        EXPECT_EQ(names(s.fields()), QString::fromLatin1(c.fields)) << c.what;
        EXPECT_EQ(sortList(s.sortEntries()), QString::fromLatin1(c.sort)) << c.what;
    }
    ColumnEditorState empty;
    empty.load({item("U1")}, {}, {});
    // With nothing chosen there is no entry under the pointer; -1 still has to take the column in.
    empty.dropIntoFields(0, -1);
    EXPECT_EQ(names(empty.fields()), QStringLiteral("U1"));
}

TEST(ListColumnEditorState, confirmationWritesPositionsAndSortPrecedence)
{
    // Sort list [A checked, B, C checked] with chosen [C, B, A]: (1, C, 3), (2, B, 0), (3, A, 1).
    ColumnEditorState s;
    // Loading gives A+,C+,B, because the checked keys go on top; B therefore has to be moved
    // before the list has an unchecked entry between two checked ones.
    s.load({}, {item("C"), item("B"), item("A")},
           {{QStringLiteral("C"), 2}, {QStringLiteral("A"), 1}, {QStringLiteral("B"), 0}});
    ASSERT_TRUE(s.reorderSort(2, 1));   // B between A and C
    s.setChecked(0, true);
    s.setChecked(2, true);
    ASSERT_EQ(sortList(s.sortEntries()), QStringLiteral("A+,B,C+"));
    const auto rows = s.confirmRows();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    const std::tuple<int, const char *, int> expected[] = {{1, "F_C", 3}, {2, "F_B", 0}, {3, "F_A", 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*rows)[i].sequence, std::get<0>(expected[i]));
        EXPECT_EQ((*rows)[i].itemNo, QString::fromLatin1(std::get<1>(expected[i])));
        // The sort number is the entry's place in the whole sort list, not its rank among the
        // checked ones: C stands third and gets 3, although it is the second key. The unchecked B
        // gets 0.
        EXPECT_EQ((*rows)[i].sortSeq.toInt(), std::get<2>(expected[i]));
    }
}
