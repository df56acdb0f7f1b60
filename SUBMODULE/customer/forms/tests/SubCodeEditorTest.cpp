// The sub-code editor and the code and name checks of the customer dialog, without the window: the
// questions and messages in their order, the list after each step, the pending state.
#include "SUBMODULE/customer/forms/CustomDialogChecks.h"
#include "SUBMODULE/customer/forms/SubCodeEditor.h"
#include "platform/ui/MsgBox.h"
#include <gtest/gtest.h>
#include <QStringList>

using namespace Jorv_Customer;

namespace {

// Style of the refusal messages: an OK button and the exclamation icon, nothing to answer.
const int Exclamation = vbmsg::vbOKOnly | vbmsg::vbExclamation;
// Yes is the default button here, unlike the delete question further down, whose default is the
// second button, No.
const int SaveQuestion = vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton1;
const QString SaveText = QStringLiteral("変更内容を保存しますか");

// Takes only the text of each line. The sequence numbers are dropped, so a test that cares about
// them must read lines() itself.
QStringList linesOf(const SubCodeEditor &e)
{
    QStringList out;
    for (const auto &l : e.lines())
        out << l.text;
    return out;
}

// Builds the expected text with the editor's own makeLine, so these tests do not depend on how
// code and name are joined. The narrow literals are read as UTF-8, which the source file must
// therefore be saved in.
QString line(const char *code, const char *name)
{
    return SubCodeEditor::makeLine(QString::fromUtf8(code), QString::fromUtf8(name));
}

// One expected message. The order of the members matters, as the tests fill it by position: text,
// style, title.
struct Box {
    QString text;
    int style;
    QString title;
};

// Compares the recorded boxes one by one and in order, so a question that comes after its
// follow-up message fails too. Beeps are not compared here; tests check them separately.
void expectBoxes(const vbmsg::ScriptedDialogs &d, const std::vector<Box> &expected)
{
    // Keeps the loop below inside both lists. A failed ASSERT leaves this helper only, and the
    // calling test runs on.
    ASSERT_EQ(d.boxes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(d.boxes()[i].text, expected[i].text) << i;
        EXPECT_EQ(d.boxes()[i].style, expected[i].style) << i;
        EXPECT_EQ(d.boxes()[i].title, expected[i].title) << i;
    }
}

// An editor holding two lines, as the fill leaves it, opened on the first line.
SubCodeEditor twoLines()
{
    SubCodeEditor e;
    // The sequence numbers 3 and 7 are nonzero and have a gap, so a line typed by the user, which
    // gets 0, can be told from these.
    e.addLine(QStringLiteral("01"), QStringLiteral("本社"), 3);
    e.addLine(QStringLiteral("a1"), QStringLiteral("工場"), 7);
    return e;
}

}  // namespace

TEST(SubCodeEditor, saveRefusesWithItsMessageAndKeepsTheList)
{
    // A selected value of -1 means no line is chosen, so a successful save would append; 0 or more
    // would replace that line.
    struct Case {
        const char *code, *name;
        int selected;
        QString text, title;
        SubCodeEditor::Focus focus;
    };
    const QString dup = QStringLiteral("ｻﾌﾞｺｰﾄﾞが重複しています");
    const Case cases[] = {
        {"  ", "name", -1, QStringLiteral("ｻﾌﾞ ｺｰﾄﾞを入力してください"), QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞｺｰﾄﾞ"), SubCodeEditor::Focus::SubCode},
        {"02", " ", -1, QStringLiteral("ｻﾌﾞ 名称を入力してください"), QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞ名称"), SubCodeEditor::Focus::SubName},
        {"02", "あいうえおかきくけこさしすせそた", -1, QStringLiteral("ｻﾌﾞ 名称は 30 ﾊﾞｲﾄ 以内で入力してください"),
         QStringLiteral("入力ﾁｪｯｸ"), SubCodeEditor::Focus::SubName},
        {" 01 ", "x", -1, dup, QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞｺｰﾄﾞ"), SubCodeEditor::Focus::SubCode},
        {"a1", "x", 0, dup, QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞｺｰﾄﾞ"), SubCodeEditor::Focus::SubCode},
    };
    for (const Case &c : cases) {
        SubCodeEditor e = twoLines();
        e.select(c.selected);
        // The result is thrown away on purpose of the later check: a focus request left by the
        // selection must not be taken for the one the save makes.
        e.takeFocusRequest();
        e.setSubCode(QString::fromUtf8(c.code));
        e.setSubName(QString::fromUtf8(c.name));
        // Created after the entry is set up, so the boxes and beeps counted below belong to the
        // save alone.
        vbmsg::ScriptedDialogs d;
        EXPECT_FALSE(e.saveEntry()) << c.code;
        expectBoxes(d, {{c.text, Exclamation, c.title}});
        EXPECT_EQ(d.beeps(), 1);
        EXPECT_EQ(e.takeFocusRequest(), c.focus);
        EXPECT_EQ(linesOf(e), QStringList({line("01", "本社"), line("a1", "工場")}));
        EXPECT_TRUE(e.saveEnabled()) << "the entry stays pending";
    }
}

// With no selection the entry is appended and becomes the selected line, index 2 after the two
// existing ones. With a selection the text is replaced in place. Both end with nothing pending and
// a line selected, hence Save disabled and Delete enabled.
TEST(SubCodeEditor, saveAppendsOrReplacesTrimmedLines)
{
    struct Case {
        int selected;
        const char *code, *name;
        QStringList lines;
        int selectedAfter;
    };
    const Case cases[] = {
        // Case counts: "A1" is not "a1". Thirty bytes of name are allowed.
        {-1, " A1 ", "あいうえおかきくけこさしすせそ", {line("01", "本社"), line("a1", "工場"), line("A1", "あいうえおかきくけこさしすせそ")}, 2},
        // The selected line itself is skipped by the duplicate test; its text is replaced, its place kept.
        {0, "01", " 新本社 ", {line("01", "新本社"), line("a1", "工場")}, 0},
    };
    for (const Case &c : cases) {
        SubCodeEditor e = twoLines();
        e.select(c.selected);
        e.setSubCode(QString::fromUtf8(c.code));
        e.setSubName(QString::fromUtf8(c.name));
        vbmsg::ScriptedDialogs d;
        EXPECT_TRUE(e.saveEntry());
        EXPECT_TRUE(d.boxes().empty());
        EXPECT_EQ(linesOf(e), c.lines);
        EXPECT_EQ(e.selectedIndex(), c.selectedAfter);
        EXPECT_FALSE(e.saveEnabled());
        EXPECT_TRUE(e.deleteEnabled());
    }
}

// Selecting another line while an edit is pending first asks whether to save. The outcome depends
// on the answer and, after Yes, on whether saveEntry accepts the entry; a refusal also cancels the
// move to the clicked line.
TEST(SubCodeEditor, listClickWithPendingEditAsksAndObeysTheAnswer)
{
    // Yes, and the entry fails its checks: the old line stays selected, the entry pending.
    {
        SubCodeEditor e = twoLines();
        e.select(0);
        // Emptying the name does two jobs: it marks the entry as pending, so the click asks, and
        // it makes the save that follows Yes fail.
        e.setSubName(QString());
        vbmsg::ScriptedDialogs d;
        // The answer has to be queued before the selection, because select() asks and acts on the
        // reply within the same call.
        d.answer(vbmsg::vbYes);
        e.select(1);
        expectBoxes(d, {{SaveText, SaveQuestion, QStringLiteral("ｻﾌﾞ情報 - ﾘｽﾄ選択")},
                        {QStringLiteral("ｻﾌﾞ 名称を入力してください"), Exclamation, QStringLiteral("入力ﾁｪｯｸ - ｻﾌﾞ名称")}});
        EXPECT_EQ(e.selectedIndex(), 0);
        EXPECT_TRUE(e.saveEnabled());
        EXPECT_EQ(e.subCode(), QStringLiteral("01"));
    }
    // No: the clicked line is loaded and the edit is lost.
    {
        SubCodeEditor e = twoLines();
        e.select(0);
        e.setSubName(QStringLiteral("changed"));
        vbmsg::ScriptedDialogs d;
        d.answer(vbmsg::vbNo);
        e.select(1);
        expectBoxes(d, {{SaveText, SaveQuestion, QStringLiteral("ｻﾌﾞ情報 - ﾘｽﾄ選択")}});
        EXPECT_EQ(e.selectedIndex(), 1);
        EXPECT_EQ(e.subCode(), QStringLiteral("a1"));
        EXPECT_EQ(e.subName(), QStringLiteral("工場"));
        EXPECT_FALSE(e.saveEnabled());
        // The stored line must still read as before, since the edit lived only in the boxes.
        EXPECT_EQ(linesOf(e)[0], line("01", "本社"));
    }
    // A fresh editor: New, an entry typed, a line clicked, Yes: the entry becomes a new line and
    // the clicked line is loaded.
    {
        SubCodeEditor e = twoLines();
        e.newEntry();
        EXPECT_TRUE(e.boxesEnabled());
        e.setSubCode(QStringLiteral("09"));
        e.setSubName(QStringLiteral("倉庫"));
        vbmsg::ScriptedDialogs d;
        d.answer(vbmsg::vbYes);
        e.select(0);
        expectBoxes(d, {{SaveText, SaveQuestion, QStringLiteral("ｻﾌﾞ情報 - ﾘｽﾄ選択")}});
        EXPECT_EQ(linesOf(e), QStringList({line("01", "本社"), line("a1", "工場"), line("09", "倉庫")}));
        EXPECT_EQ(e.selectedIndex(), 0);
        EXPECT_EQ(e.subCode(), QStringLiteral("01"));
        // A line typed by the user has sequence 0, while lines added by the fill keep the number
        // they came with.
        EXPECT_EQ(e.lines()[2].sequence, 0);
    }
}

TEST(SubCodeEditor, newAndDeleteFollowTheirQuestions)
{
    // New with a line selected empties the boxes; without one it keeps their texts.
    {
        SubCodeEditor e = twoLines();
        e.select(1);
        e.newEntry();
        EXPECT_EQ(e.selectedIndex(), -1);
        EXPECT_TRUE(e.subCode().isEmpty());
        EXPECT_FALSE(e.deleteEnabled());
        // Typing a code makes the entry pending, so the second New has something to ask about.
        e.setSubCode(QStringLiteral("77"));
        vbmsg::ScriptedDialogs d;
        d.answer(vbmsg::vbNo);
        e.newEntry();
        expectBoxes(d, {{SaveText, SaveQuestion, QStringLiteral("ｻﾌﾞ情報 - 新規入力")}});
        // After No the text 77 stays because no line was selected, but it no longer counts as
        // pending, which is why Save is disabled.
        EXPECT_EQ(e.subCode(), QStringLiteral("77"));
        EXPECT_FALSE(e.saveEnabled());
    }
    const Box question{QStringLiteral("選択されているｻﾌﾞｺｰﾄﾞを削除してよろしいですか"),
                       vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                       QStringLiteral("得意先情報 - ｻﾌﾞｺｰﾄﾞ削除")};
    // Both answers start from a new editor, as the Yes run removes a line. No must change nothing;
    // Yes removes the line, clears the selection and empties the boxes, and with nothing selected
    // Delete is disabled.
    for (const int answer : {vbmsg::vbNo, vbmsg::vbYes}) {
        SubCodeEditor e = twoLines();
        e.select(0);
        vbmsg::ScriptedDialogs d;
        d.answer(answer);
        e.deleteSelected();
        expectBoxes(d, {question});
        if (answer == vbmsg::vbNo) {
            EXPECT_EQ(e.lines().size(), 2u);
            EXPECT_EQ(e.selectedIndex(), 0);
        } else {
            EXPECT_EQ(linesOf(e), QStringList({line("a1", "工場")}));
            EXPECT_EQ(e.selectedIndex(), -1);
            EXPECT_TRUE(e.subCode().isEmpty());
            EXPECT_FALSE(e.deleteEnabled());
        }
    }
}

TEST(SubCodeEditor, subCodeLeavesTheBoxInHalfWidthOrNotAtAll)
{
    SubCodeEditor e;
    // The limit is set to 6 so that the same number can be looked for in the refusal message.
    e.setSubCodeMaxLength(6);
    // Full-width digits have half-width forms, so they are converted and the trailing space is
    // trimmed. The kanji below has no such form and is refused.
    e.setSubCode(QStringLiteral("１２ "));
    vbmsg::ScriptedDialogs d;
    EXPECT_TRUE(e.checkSubCodeOnLeave());
    EXPECT_EQ(e.subCode(), QStringLiteral("12"));
    e.setSubCode(QStringLiteral("1漢"));
    EXPECT_FALSE(e.checkSubCodeOnLeave());
    // The recorder has been running since before the first check, so this single box also shows
    // that the accepted code gave no message. There is no beep, unlike a refused save.
    expectBoxes(d, {{QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 6 桁です"), Exclamation,
                     QStringLiteral("入力ﾁｪｯｸ - 半角項目")}});
    EXPECT_EQ(d.beeps(), 0);
}

// Code and sub code share twelve characters, so the room for a sub code is 12 minus the code
// length: 7 leaves 5, 9 leaves 3, 3 leaves 9 and 12 leaves none. Each change of length makes the
// check fail once, even when nothing had to be cut.
TEST(CustomCodeCheck, lengthChangesAdjustTheSubCodes)
{
    SubCodeEditor e;
    e.addLine(QStringLiteral("1234"), QStringLiteral("甲"), 1);
    e.addLine(QStringLiteral("9234"), QStringLiteral("乙"), 2);
    e.addLine(QStringLiteral("0001"), QStringLiteral("丙"), 3);
    CustomDialogChecks checks(e);
    // Five characters long, so the seven typed below count as a change of length.
    checks.PreviousCode = QStringLiteral("ABCDE");
    vbmsg::ScriptedDialogs d;
    const Box adjust{QStringLiteral("統一企業ｺｰﾄﾞの長さが変更されています\r\nｻﾌﾞｺｰﾄﾞの長さを自動調整します"), Exclamation,
                     QStringLiteral("得意先情報")};

    // Seven characters: sub codes of four fit in five; the check fails once, then passes.
    QString code = QStringLiteral("ABCDEFG");
    EXPECT_FALSE(checks.checkCode(code, QString()));
    expectBoxes(d, {adjust});
    EXPECT_EQ(e.lines().size(), 3u);
    EXPECT_EQ(e.subCodeMaxLength(), 5);
    EXPECT_TRUE(checks.checkCode(code, QString()));

    // Nine characters: cut to three, the later equal code goes with one message naming it.
    d.clear();
    code = QStringLiteral("ABCDEFGHI");
    // Three characters remain and the cut takes them from the front: 1234 and 9234 both become
    // 234, and 0001 becomes 001. The first 234 stays and the later one is removed.
    EXPECT_FALSE(checks.checkCode(code, QString()));
    expectBoxes(d, {adjust,
                    {QStringLiteral("自動調整後 ｻﾌﾞｺｰﾄﾞ が重複しますので、重複ｺｰﾄﾞを削除します"), Exclamation,
                     QStringLiteral("ｻﾌﾞｺｰﾄﾞ - 自動調整 [") + line("234", "乙") + QStringLiteral("]")}});
    EXPECT_EQ(d.beeps(), 1);
    EXPECT_EQ(linesOf(e), QStringList({line("234", "甲"), line("001", "丙")}));

    // Shorter again: nothing is lengthened or asked.
    d.clear();
    code = QStringLiteral("ABC");
    // The check still fails once because the length changed, only without a message.
    EXPECT_FALSE(checks.checkCode(code, QString()));
    EXPECT_TRUE(d.boxes().empty());
    EXPECT_EQ(e.subCodeMaxLength(), 9);
    EXPECT_TRUE(e.newEnabled());

    // Twelve characters: every sub code goes, and New stays disabled.
    code = QStringLiteral("ABCDEFGHIJKL");
    EXPECT_FALSE(checks.checkCode(code, QString()));
    // No clear is needed before this step, since the one before it showed no box.
    expectBoxes(d, {{QStringLiteral("統一企業ｺｰﾄﾞが全桁入力されました\r\nｻﾌﾞｺｰﾄﾞをすべて削除します"), Exclamation,
                     QStringLiteral("得意先情報")}});
    EXPECT_TRUE(e.lines().empty());
    EXPECT_FALSE(e.newEnabled());
    EXPECT_FALSE(e.boxesEnabled());
}

// The check writes the cleaned text back through its argument, so each case compares both the
// result and the text. Outer spaces go and inner ones stay, " A 1 " becoming "A 1".
TEST(CustomCodeCheck, codeIsTrimmedMadeHalfWidthAndRefusedWhenEmptyOrWide)
{
    struct Case {
        const char *typed;
        bool ok;
        const char *after;
        const char *message;
    };
    const Case cases[] = {
        {" ＡＢ１２ ", true, "AB12", nullptr},
        {" A 1 ", true, "A 1", nullptr},
        {"   ", false, "", "得意先の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"},
        {"AB漢", false, "AB漢", "統一企業ｺｰﾄﾞは半角のみ入力可能です"},
    };
    for (const Case &c : cases) {
        SubCodeEditor e;
        CustomDialogChecks checks(e);
        checks.PreviousCode = QString::fromUtf8(c.after);   // same length: no first-time refusal
        QString code = QString::fromUtf8(c.typed);
        vbmsg::ScriptedDialogs d;
        EXPECT_EQ(checks.checkCode(code, QString()), c.ok) << c.typed;
        EXPECT_EQ(code, QString::fromUtf8(c.after));
        if (c.message)
            expectBoxes(d, {{QString::fromUtf8(c.message), Exclamation, QStringLiteral("得意先情報")}});
        else
            EXPECT_TRUE(d.boxes().empty());
        // These refusals are silent, whereas a refused sub-code save beeps.
        EXPECT_EQ(d.beeps(), 0);
    }
}

// Only trailing spaces are cut from a name; leading ones stay. A name over 30 bytes is left as
// typed, and the message quotes its first 30 bytes, fifteen kana here, as the example.
TEST(CustomNameCheck, emptyAndLongNamesAreRefused)
{
    struct Case {
        const char *typed;
        bool ok;
        const char *after;
        const char *message;
    };
    const Case cases[] = {
        {"  名前  ", true, "  名前", nullptr},
        {"   ", false, "", "得意先名称を入力してください"},
        {"あいうえおかきくけこさしすせそた", false, "あいうえおかきくけこさしすせそた",
         "得意先名称は 30 ﾊﾞｲﾄ 以内で入力してください\r\n\r\n例）あいうえおかきくけこさしすせそ"},
    };
    for (const Case &c : cases) {
        QString name = QString::fromUtf8(c.typed);
        vbmsg::ScriptedDialogs d;
        EXPECT_EQ(CustomDialogChecks::checkName(name), c.ok);
        EXPECT_EQ(name, QString::fromUtf8(c.after));
        if (c.message)
            expectBoxes(d, {{QString::fromUtf8(c.message), Exclamation, QStringLiteral("入力ﾁｪｯｸ")}});
        else
            EXPECT_TRUE(d.boxes().empty());
    }
}
