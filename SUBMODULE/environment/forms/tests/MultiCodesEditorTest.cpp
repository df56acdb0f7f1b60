/*
 * Drives the editor for a list of codes and names without a window, from opening and editing to
 * writing the list back to M_MyCode. The editor works on its own rows, and the shared collection
 * and the table change when writeBack is called. Row numbers start at 1, and a current row of 0
 * means a new entry, whereas rows() is indexed from 0. Typing leaves a change pending until it is
 * stored, dropped or deleted with its row, and moving to another row or closing asks about it
 * first. Message boxes are answered by ScriptedDialogs, so an answer must be queued before the
 * call that asks.
 */
#include "SUBMODULE/environment/forms/MultiCodesEditor.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

using namespace Jorv_Environment;
using Row = MultiCodesEditor::Row;
using Rows = std::vector<Row>;

namespace {

MultiCodes codesOf(const Rows &rows)
{
    MultiCodes codes;
    for (const auto &r : rows)
        codes.Add(r.code, r.name, r.code);
    return codes;
}

const Rows Three = {{"A1", "Alpha"}, {"B2", "Beta"}, {"C3", "Gamma"}};

// Bundles an opened editor with its message box recorder and a log of focus requests. The recorder
// is declared first so that it is in place before the editor exists. The callback captures this,
// so an Opened must not be copied or moved.
struct Opened {
    explicit Opened(const Rows &rows, bool readOnly = false) : editor(readOnly)
    {
        editor.focusField = [this](MultiCodesEditor::Field f) { focus.push_back(f); };
        editor.open(codesOf(rows));
    }
    vbmsg::ScriptedDialogs dialogs;
    MultiCodesEditor editor;
    std::vector<MultiCodesEditor::Field> focus;
};

}  // namespace

// An empty list opens as a new entry with nothing to delete. Otherwise row 1 is shown, and loading
// its texts into the boxes must not count as a change, so storing stays disabled.
TEST(MultiCodesEditor, opensOnTheFirstRowOrInNewEntryMode)
{
    Opened empty(Rows{});
    EXPECT_EQ(empty.editor.currentRow(), 0);
    EXPECT_TRUE(empty.editor.codeText().isEmpty());
    EXPECT_TRUE(empty.editor.nameText().isEmpty());
    EXPECT_FALSE(empty.editor.deleteEnabled());
    EXPECT_FALSE(empty.editor.storeEnabled());

    Opened three(Three);
    EXPECT_EQ(three.editor.currentRow(), 1);
    EXPECT_EQ(three.editor.selectedRow(), 1);
    EXPECT_EQ(three.editor.codeText(), QStringLiteral("A1"));
    EXPECT_EQ(three.editor.nameText(), QStringLiteral("Alpha"));
    EXPECT_TRUE(three.editor.deleteEnabled());
    EXPECT_FALSE(three.editor.storeEnabled());
    EXPECT_TRUE(three.dialogs.boxes().empty());
}

TEST(MultiCodesEditor, storingChecksBothBoxesAndWritesTheRowOrAppendsInNewEntryMode)
{
    Opened o(Three);
    o.editor.clickRow(2);
    o.editor.setCodeText(QStringLiteral(" ＢＢ２ "));
    o.editor.setNameText(QStringLiteral(" Beta 2  "));
    EXPECT_TRUE(o.editor.storeEnabled());
    o.editor.cmdStore();
    // Row 2 is rows()[1]. The code is trimmed and made half-width, and the name loses its leading
    // blank as well, which CompanyChecks::checkName alone would keep.
    EXPECT_EQ(o.editor.rows()[1], (Row{"BB2", "Beta 2"}));
    EXPECT_FALSE(o.editor.storeEnabled());
    EXPECT_EQ(o.editor.codeText(), QStringLiteral("BB2")) << "the checked text stands in the box";

    // New entries: storing twice appends two rows and stays a new entry.
    o.editor.cmdNew();
    // After storing a new entry the current row stays 0 while the selection marks the row just
    // appended. The two numbers differ on purpose here, so code that needs the edited row must not
    // use the selection.
    for (const char *code : {"D4", "E5"}) {
        o.editor.setCodeText(QString::fromLatin1(code));
        o.editor.setNameText(QStringLiteral("N"));
        o.editor.cmdStore();
        EXPECT_EQ(o.editor.currentRow(), 0);
        EXPECT_FALSE(o.editor.deleteEnabled());
        EXPECT_EQ(o.editor.selectedRow(), int(o.editor.rows().size()));
    }
    ASSERT_EQ(o.editor.rows().size(), 5u);
    EXPECT_EQ(o.editor.rows()[3].code, QStringLiteral("D4"));
    EXPECT_EQ(o.editor.rows()[4].code, QStringLiteral("E5"));
    // A click beside the rows clears the stored row's selection.
    o.editor.clickBesideRows();
    EXPECT_EQ(o.editor.selectedRow(), 0);

    // Failing checks: the message with the window's caption, the focus in the box, nothing stored.
    struct Bad { QString code, name, message; MultiCodesEditor::Field field; };
    // The code is checked before the name, and a failing box gets the focus. All four cases run in
    // new-entry mode, so a wrongly accepted one would show up as a sixth row.
    const std::vector<Bad> bad = {
        {QString(), QStringLiteral("x"), QStringLiteral("受注者の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"),
         MultiCodesEditor::Field::Code},
        {QStringLiteral("12漢"), QStringLiteral("x"), QStringLiteral("統一企業ｺｰﾄﾞは半角のみ入力可能です"),
         MultiCodesEditor::Field::Code},
        {QStringLiteral("F6"), QStringLiteral("  "), QStringLiteral("会社名を入力してください"), MultiCodesEditor::Field::Name},
        {QStringLiteral("F6"), QString(16, QChar(u'名')), QStringLiteral("会社名は 30ﾊﾞｲﾄ 以内で入力してください"),
         MultiCodesEditor::Field::Name},
    };
    for (const auto &b : bad) {
        o.dialogs.clear();
        o.focus.clear();
        o.editor.setCodeText(b.code);
        o.editor.setNameText(b.name);
        o.editor.cmdStore();
        ASSERT_EQ(o.dialogs.boxes().size(), 1u) << b.message.toStdString();
        EXPECT_EQ(o.dialogs.boxes()[0].text, b.message);
        // Style 48 is the exclamation icon with just an OK button, so no answer has to be queued.
        EXPECT_EQ(o.dialogs.boxes()[0].style, 48);
        EXPECT_EQ(o.dialogs.boxes()[0].title, QStringLiteral("複数受注者コード"));
        ASSERT_FALSE(o.focus.empty());
        // The first focus request is the one compared; later ones are left open.
        EXPECT_EQ(o.focus.front(), b.field);
        EXPECT_EQ(o.editor.rows().size(), 5u);
    }
    // Sixteen double-byte characters make 32 bytes. The box keeps the fifteen that fit although
    // the store was refused, so storing again would work on the shortened name.
    EXPECT_EQ(o.editor.nameText(), QString(15, QChar(u'名'))) << "an over-long name is cut to 30 bytes";
}

// Clicking row 3 with "AX" typed into row 1 raises the question. Yes stores and moves on, No drops
// the typing and moves on, and Cancel stays put.
TEST(MultiCodesEditor, pendingChangesAskBeforeAnotherRowIsShown)
{
    struct Case { int answer; int shownAfter; QString code1After; };
    const std::vector<Case> cases = {
        {vbmsg::vbYes, 3, QStringLiteral("AX")},       // stored, then row 3 shown
        {vbmsg::vbNo, 3, QStringLiteral("A1")},        // dropped
        {vbmsg::vbCancel, 1, QStringLiteral("A1")},    // stays on row 1 with the typing
    };
    for (const auto &c : cases) {
        Opened o(Three);
        o.editor.setCodeText(QStringLiteral("AX"));
        o.dialogs.answer(c.answer);
        o.editor.clickRow(3);
        ASSERT_EQ(o.dialogs.boxes().size(), 1u);
        EXPECT_EQ(o.dialogs.boxes()[0].text, QStringLiteral("変更内容を保存しますか"));
        // 35 is the question icon (32) plus Yes/No/Cancel (3).
        EXPECT_EQ(o.dialogs.boxes()[0].style, 35);
        EXPECT_EQ(o.dialogs.boxes()[0].title, QStringLiteral("保存..."));
        EXPECT_EQ(o.editor.currentRow(), c.shownAfter) << c.answer;
        // On Cancel the selection must return to row 1 too; otherwise the list would mark row 3
        // while the boxes still show row 1.
        EXPECT_EQ(o.editor.selectedRow(), c.shownAfter) << c.answer;
        EXPECT_EQ(o.editor.rows()[0].code, c.code1After) << c.answer;
        // Storing remains possible after Cancel alone, because that is the one answer that leaves
        // the change pending.
        EXPECT_EQ(o.editor.storeEnabled(), c.answer == vbmsg::vbCancel);
    }

    // Yes with a box that fails its check acts as Cancel.
    Opened o(Three);
    // An empty code cannot be stored. Two boxes follow, the save question and then the failed
    // check, and the move is given up so that the typing is not lost.
    o.editor.setCodeText(QString());
    o.dialogs.answer(vbmsg::vbYes);
    o.editor.clickRow(2);
    EXPECT_EQ(o.editor.currentRow(), 1);
    EXPECT_EQ(o.editor.rows(), Three);
    ASSERT_EQ(o.dialogs.boxes().size(), 2u);
    EXPECT_EQ(o.dialogs.boxes()[1].text, QStringLiteral("受注者の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"));
}

// Once deletion is confirmed the row's pending typing goes with it, and no save question may
// follow. The row that takes over the deleted position is shown, or the one before it if the last
// row went.
TEST(MultiCodesEditor, deletingShowsTheNeighbourAndDropsTheDeletedEntrysTyping)
{
    Opened o(Three);
    o.editor.clickRow(3);
    o.editor.setNameText(QStringLiteral("typed into the row that goes"));
    o.dialogs.answer(vbmsg::vbYes);
    o.editor.cmdDelete();
    ASSERT_EQ(o.dialogs.boxes().size(), 1u) << "no question about the deleted entry's changes";
    EXPECT_EQ(o.dialogs.boxes()[0].text, QStringLiteral("選択された受注者 ｺｰﾄﾞ を削除しますか"));
    // 36 is the question icon (32) plus Yes/No (4); there is no Cancel because No already leaves
    // everything as it was.
    EXPECT_EQ(o.dialogs.boxes()[0].style, 36);
    EXPECT_EQ(o.dialogs.boxes()[0].title, QStringLiteral("削除..."));
    EXPECT_EQ(o.editor.rows(), (Rows{Three[0], Three[1]}));
    EXPECT_EQ(o.editor.currentRow(), 2) << "the last row deleted: the one before it is shown";
    EXPECT_EQ(o.editor.nameText(), QStringLiteral("Beta"));

    o.editor.clickRow(1);
    o.dialogs.answer(vbmsg::vbNo);
    o.editor.cmdDelete();
    EXPECT_EQ(o.editor.rows().size(), 2u);

    o.dialogs.answer(vbmsg::vbYes);
    o.editor.cmdDelete();
    EXPECT_EQ(o.editor.rows(), (Rows{Three[1]}));
    // Deleting row 1 moves B2 up, so the current row number stays 1 while the entry behind it
    // changes.
    EXPECT_EQ(o.editor.currentRow(), 1);
    EXPECT_EQ(o.editor.codeText(), QStringLiteral("B2"));

    o.dialogs.answer(vbmsg::vbYes);
    o.editor.cmdDelete();
    EXPECT_TRUE(o.editor.rows().empty());
    // Deleting the last remaining row leads to the same state as opening an empty list.
    EXPECT_EQ(o.editor.currentRow(), 0);
    EXPECT_TRUE(o.editor.codeText().isEmpty());
    EXPECT_FALSE(o.editor.deleteEnabled());
    EXPECT_FALSE(o.editor.storeEnabled());
}

// Closing offers the same three answers as changing rows, but under its own title. requestClose
// returns false for Cancel, and the window must then stay open; without pending changes it returns
// true and asks nothing.
TEST(MultiCodesEditor, closeAsksAboutPendingChanges)
{
    struct Case { int answer; bool closes; bool stored; };
    for (const Case &c : {Case{vbmsg::vbYes, true, true}, Case{vbmsg::vbNo, true, false},
                          Case{vbmsg::vbCancel, false, false}}) {
        Opened o(Three);
        o.editor.setNameText(QStringLiteral("Renamed"));
        o.dialogs.answer(c.answer);
        EXPECT_EQ(o.editor.requestClose(), c.closes);
        ASSERT_EQ(o.dialogs.boxes().size(), 1u);
        EXPECT_EQ(o.dialogs.boxes()[0].title, QStringLiteral("複数受注者"));
        EXPECT_EQ(o.dialogs.boxes()[0].style, 35);
        EXPECT_EQ(o.editor.rows()[0].name == QStringLiteral("Renamed"), c.stored);
    }
    Opened clean(Three);
    EXPECT_TRUE(clean.editor.requestClose());
    EXPECT_TRUE(clean.dialogs.boxes().empty());
}

// Gives each test a database and a shared collection that start with the same three entries. The
// member order matters: the database is opened from the path of the file declared before it, and
// is released before that file object goes.
class MultiCodesWriteBack : public ::testing::Test {
protected:
    struct Stored { qint64 id; QString code, name; bool operator==(const Stored &) const = default; };
    std::vector<Stored> table()
    {
        std::vector<Stored> rows;
        // Sorting by the auto number returns the rows in the order they were inserted, which lets
        // a test check the list order.
        auto rs = db->openRecordset(QStringLiteral("SELECT IDMyCode, MyCode, MyName FROM M_MyCode ORDER BY IDMyCode"),
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            rows.push_back({rs->field(0).toLongLong(), rs->field(1).toString(), rs->field(2).toString()});
        return rows;
    }
    void SetUp() override
    {
        for (const auto &r : Three)
            db->execute(QStringLiteral("INSERT INTO M_MyCode (MyCode, MyName) VALUES (?, ?)"), {r.code, r.name});
        shared = codesOf(Three);
    }
    nalotest::TempDatabase file;
    dao::DatabasePtr db = dao::Database::open(file.path());
    MultiCodes shared;
    vbmsg::ScriptedDialogs dialogs;
};

// writeBack returns false when there is nothing to write. That holds for a read-only editor and
// for one whose rows equal those it was opened with, even after a store.
TEST_F(MultiCodesWriteBack, anUnchangedListOrTheReadOnlyEditorLeavesTheTableUntouched)
{
    const auto before = table();
    {
        MultiCodesEditor viewer(true);
        viewer.open(shared);
        viewer.clickRow(2);
        viewer.clickRow(3);
        EXPECT_FALSE(viewer.writeBack(shared, db));
    }
    {
        MultiCodesEditor editor;
        editor.open(shared);
        editor.setNameText(QStringLiteral("Alpha"));   // typed back to what it was
        editor.cmdStore();
        EXPECT_FALSE(editor.listChanged());
        EXPECT_FALSE(editor.writeBack(shared, db));
    }
    EXPECT_EQ(table(), before) << "not even rewritten: the auto numbers are the same";
    EXPECT_TRUE(dialogs.boxes().empty());
}

// writeBack returns true when the list was changed, and replaces both the table and the shared
// collection. The true result does not say that the database took the rows.
TEST_F(MultiCodesWriteBack, aChangedListReplacesTheTableInListOrderOrIsRolledBack)
{
    MultiCodesEditor editor;
    editor.open(shared);
    dialogs.answer(vbmsg::vbYes);
    // The editor opens on row 1, so this removes A1. With Z9 appended, the list to write is B2,
    // C3, Z9.
    editor.cmdDelete();
    editor.cmdNew();
    editor.setCodeText(QStringLiteral("Z9"));
    editor.setNameText(QStringLiteral("Zeta"));
    editor.cmdStore();
    ASSERT_TRUE(editor.writeBack(shared, db));
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &s : table())
        rows.emplace_back(s.code, s.name);
    EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{{"B2", "Beta"}, {"C3", "Gamma"}, {"Z9", "Zeta"}}));
    ASSERT_EQ(shared.Count(), 3);
    EXPECT_EQ(shared.Item(3)->Key, QStringLiteral("Z9"));
    EXPECT_EQ(shared.Item(3)->mName, QStringLiteral("Zeta"));

    // A row the database refuses: the message, the table as it was, the collection as edited.
    db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON M_MyCode WHEN NEW.MyCode = 'BAD' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger refuses just the code BAD, which stands last in the list. The three rows before
    // it are inserted without trouble, so the table can match this snapshot only if the whole
    // replacement is undone.
    const auto before = table();
    MultiCodesEditor second;
    second.open(shared);
    second.cmdNew();
    second.setCodeText(QStringLiteral("BAD"));
    second.setNameText(QStringLiteral("Bad"));
    second.cmdStore();
    // Clears the delete question recorded earlier, so the count below covers the failure message
    // alone.
    dialogs.clear();
    ASSERT_TRUE(second.writeBack(shared, db));
    EXPECT_EQ(table(), before);
    // A depth of 0 shows that the failed write left no transaction open, which would otherwise
    // enclose later statements on this connection.
    EXPECT_EQ(db->transactionDepth(), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("受注者情報 - PutAll"));
    EXPECT_EQ(dialogs.boxes()[0].style, 48);
    // The collection keeps the refused entry, so after a failure it holds four entries while the
    // table still has three.
    EXPECT_EQ(shared.Count(), 4);
}
