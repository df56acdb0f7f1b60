/*
 * Checks the advised maximum number of bar-code digits, the question asked when a set exceeds it,
 * the frame that edits a set, and the presets read from the database. The shared state is an array
 * of seven qint16 values: the first selects the form (0 default, positive relative, -1 absolute)
 * and the last is the maximum number of digits. The check and the frame get a bare pointer to that
 * array and write through it, so the tests compare the array itself after a call. A frame needs
 * setTarget before loadSet.
 */
#include "SUBMODULE/environment/forms/BarCodeSettings.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

using namespace Jorv_Environment;

namespace {
using Set = std::array<qint16, 7>;
const Set Offered{-1, 2, 9, 6, 15, 9, 0};   // the absolute values the frame offers
}

TEST(BarCodeAdvice, followsTheFormTheResolutionAndTheSlipKind)
{
    // The advice is optional, so a case without advice is told apart from an advice of 0 digits.
    struct Row { Set set; qint32 dpi; int kind; std::optional<qint16> advice; };
    const std::vector<Row> rows = {
        {Offered, 600, SlipDelivery, 23},
        {Offered, 600, SlipLabel, 24},
        {Offered, 300, SlipDelivery, 9},
        {Offered, 300, SlipLabel, 9},
        {Offered, 1200, SlipDelivery, 51},
        {Offered, 1200, SlipLabel, 54},
        {{3, -1, 0, 0, 0, 0, 0}, 1200, SlipDelivery, 27},
        {{3, -1, 0, 0, 0, 0, 0}, 600, SlipLabel, 27},
        {{3, -1, 0, 0, 0, 0, 0}, 300, SlipDelivery, 21},
        {{3, -1, 0, 0, 0, 0, 0}, 360, SlipDelivery, 21},
        {{0, 0, 0, 0, 0, 0, 0}, 600, SlipDelivery, 27},           // default form counts as relative
        // No advice where none can be computed: no resolution, a print-quality code, widths of 0 or less,
        // or a character wider than the slip.
        {Offered, 0, SlipDelivery, std::nullopt},
        {Offered, -4, SlipDelivery, std::nullopt},
        {{3, -1, 0, 0, 0, 0, 0}, -1, SlipDelivery, std::nullopt},
        {{-1, 0, 0, 0, 0, 0, 0}, 600, SlipDelivery, std::nullopt},
        {{-1, -9, 0, 0, 0, 0, 0}, 600, SlipDelivery, std::nullopt},
        {{-1, 99, 99, 99, 99, 99, 0}, 300, SlipDelivery, std::nullopt},
    };
    for (const auto &r : rows)
        EXPECT_EQ(maxDigitsAdvice(r.set.data(), r.dpi, r.kind), r.advice)
            << r.set[0] << "," << r.set[1] << " at " << r.dpi << " kind " << r.kind;
}

// Yes lowers the stored maximum to the advice and No keeps it; both return true so the caller goes
// on. Cancel keeps the value as well but returns false.
TEST(BarCodeAdvice, asksOnlyAboveTheAdviceAndYesNoCancelDecide)
{
    const QString slipQuestion = QStringLiteral(
        "納品書の ﾊﾞｰｺｰﾄﾞ 設定において\r\n設定された最大桁数 30 は標準仕様範囲を超える可能性があります\r\n\r\n"
        "設定された解像度 600 dpi での最大桁数の推奨値は 23 です\r\n\r\n最大桁数を 23 に設定しますか");
    struct Row { int answer; bool result; qint16 maxAfter; };
    for (const Row &r : {Row{vbmsg::vbYes, true, 23}, Row{vbmsg::vbNo, true, 30}, Row{vbmsg::vbCancel, false, 30}}) {
        // A new recorder and a new copy of the set for each answer: the box count starts at zero,
        // and the 23 written by Yes does not reach the next round.
        vbmsg::ScriptedDialogs dialogs;
        dialogs.answer(r.answer);
        Set set = Offered;
        set[6] = 30;
        EXPECT_EQ(CheckBarCodeMaxDigits(set.data(), 600, SlipDelivery), r.result);
        EXPECT_EQ(set[6], r.maxAfter);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, slipQuestion);
        // The MsgBox style adds up from the exclamation icon (48), Yes/No/Cancel (3) and the third
        // button as default (512), so pressing Enter cancels.
        EXPECT_EQ(dialogs.boxes()[0].style, 48 + 3 + 512);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾊﾞｰｺｰﾄﾞ最大桁数ﾁｪｯｸ..."));
    }

    vbmsg::ScriptedDialogs dialogs;
    dialogs.answer(vbmsg::vbNo);
    Set label = Offered;
    // 25 is one above the 24 advised for labels at 600 dpi, the smallest value that must raise the
    // question.
    label[6] = 25;
    EXPECT_TRUE(CheckBarCodeMaxDigits(label.data(), 600, SlipLabel));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QStringLiteral("荷札の ﾊﾞｰｺｰﾄﾞ 設定において\r\n設定された最大桁数 25 ")));
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral("推奨値は 24 です\r\n\r\n最大桁数を 24 に設定しますか")));

    // At or below the advice, without a resolution, with a quality code or unusable widths: no question.
    dialogs.clear();
    // The first set holds exactly the advised 24, so the comparison must be strictly greater. The
    // other four hold 99 and stay silent because no advice can be computed for them. The binding
    // copies the pair, which gives the check a writable array.
    for (auto [set, dpi] : {std::pair{Set{-1, 2, 9, 6, 15, 9, 24}, 600}, std::pair{Set{-1, 2, 9, 6, 15, 9, 99}, 0},
                            std::pair{Set{3, -1, 0, 0, 0, 0, 99}, -3}, std::pair{Set{-1, 0, 0, 0, 0, 0, 99}, 600},
                            std::pair{Set{-1, -5, 0, 0, 0, 0, 99}, 600}}) {
        // The return value alone would not reveal a changed maximum, so the whole set is compared
        // with its copy.
        const Set before = set;
        EXPECT_TRUE(CheckBarCodeMaxDigits(set.data(), dpi, SlipLabel));
        EXPECT_EQ(set, before);
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST(BarCodeFrame, choosingAFormWritesItsOfferedValuesAndLeavesTheMaximumAlone)
{
    Set set{-1, 2, 9, 6, 15, 9, 23};
    BarCodeFrame frame;
    // The frame keeps this pointer and later writes through it. The set must outlive the frame,
    // which is why it is declared first.
    frame.setTarget(set.data());
    frame.loadSet();
    EXPECT_EQ(frame.option(), AbsoluteForm);

    // The default form zeroes the first six values and blanks and locks their boxes. The maximum
    // belongs to no form, so its 23 and its open box remain.
    frame.chooseForm(DefaultForm);
    EXPECT_EQ(set, (Set{0, 0, 0, 0, 0, 0, 23}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(frame.text(i).isEmpty());
        EXPECT_FALSE(frame.boxEnabled(i));
    }
    EXPECT_EQ(frame.text(6), QStringLiteral("23"));
    EXPECT_TRUE(frame.boxEnabled(6));
    EXPECT_FALSE(frame.referEnabled());

    frame.chooseForm(RelativeForm);
    EXPECT_EQ(set, (Set{3, -1, 0, 0, 0, 0, 23}));
    // The relative form uses two values, 3 and -1 when freshly chosen, so the other four boxes
    // stay locked.
    const bool relativeEnabled[6] = {true, true, false, false, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame.boxEnabled(i), relativeEnabled[i]) << i;
    EXPECT_TRUE(frame.referEnabled());

    frame.chooseForm(AbsoluteForm);
    EXPECT_EQ(set, (Set{-1, 2, 9, 6, 15, 9, 23}));
    // Box 0 holds the -1 that marks the absolute form; typing over it would change the form, so it
    // is locked while the six others are open.
    EXPECT_FALSE(frame.boxEnabled(0));
    for (int i = 1; i < 7; ++i)
        EXPECT_TRUE(frame.boxEnabled(i));
}

TEST(BarCodeFrame, loadingShowsTheSetByItsFormAndKeepsEveryValue)
{
    struct Row { Set set; int option; std::array<const char *, 7> texts; };
    // How a 0 is shown depends on the form and the box. A maximum of 0 reads "0" in the default
    // form but is blank in the other two, and in the absolute form box 1 shows "0" while box 3 is
    // blank.
    const std::vector<Row> rows = {
        {{0, 5, 1, 0, 0, 0, 12}, DefaultForm, {"", "", "", "", "", "", "12"}},
        {{0, 0, 0, 0, 0, 0, 0}, DefaultForm, {"", "", "", "", "", "", "0"}},
        {{5, 0, 0, 0, 0, 0, 0}, RelativeForm, {"5", "0", "", "", "", "", ""}},
        {{3, -1, 0, 0, 0, 0, 27}, RelativeForm, {"3", "-1", "", "", "", "", "27"}},
        {{-1, 0, 9, 0, 15, 9, 0}, AbsoluteForm, {"-1", "0", "9", "", "15", "9", ""}},
    };
    for (const auto &r : rows) {
        Set set = r.set;
        BarCodeFrame frame;
        frame.setTarget(set.data());
        frame.loadSet();
        EXPECT_EQ(frame.option(), r.option) << r.set[0];
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(frame.text(i), QString::fromLatin1(r.texts[size_t(i)])) << r.set[0] << " box " << i;
        // Blank boxes must not be written back while loading: the first row keeps its 5 and 1
        // although the default form hides them.
        EXPECT_EQ(set, r.set) << "the offered values do not replace the stored ones";
    }
}

TEST(BarCodeFrame, typedTextsAndPresetsWriteTheLeadingNumber)
{
    Set set{-1, 2, 9, 6, 15, 9, 23};
    BarCodeFrame frame;
    frame.setTarget(set.data());
    frame.loadSet();
    struct Row { int box; const char *text; qint16 value; };
    // Text that does not begin with a number counts as 0, so a half-typed "-" is harmless, and
    // "7x" gives 7.
    for (const Row &r : {Row{1, "", 0}, Row{2, "-", 0}, Row{3, "12", 12}, Row{4, "-3", -3}, Row{5, "7x", 7}}) {
        frame.setText(r.box, QString::fromLatin1(r.text));
        EXPECT_EQ(set[size_t(r.box)], r.value) << r.text;
    }
    // A preset carries seven texts and overwrites all that was typed before, the maximum included.
    // Its empty fourth text is stored as 0 and leaves the box blank.
    frame.putPreset({QStringLiteral("-1"), QStringLiteral("3"), QStringLiteral("9"), QString(), QStringLiteral("18"),
                     QStringLiteral("9"), QStringLiteral("19")});
    EXPECT_EQ(set, (Set{-1, 3, 9, 0, 18, 9, 19}));
    EXPECT_TRUE(frame.text(3).isEmpty());

    // Digits and the minus sign must be accepted. Backspace lies below 0x20 and is exempt from the
    // demand.
    for (QChar c : QStringLiteral("0123456789-\b"))
        EXPECT_TRUE(BarCodeFrame::keyAllowed(c) || c.unicode() < 0x20);
    for (QChar c : QStringLiteral("a+. ０"))
        EXPECT_FALSE(BarCodeFrame::keyAllowed(c));
}

TEST(BarCodePresets, rowsOfTheFormWithTheirMaximumDigitsByKind)
{
    nalotest::TempDatabase file;
    auto db = dao::Database::open(file.path());
    // Two rows are added to those the temporary database already holds; the two standard presets
    // looked up below are not inserted here.
    db->execute(QStringLiteral("INSERT INTO M_BarCode (Name, P0, P1, P2, P3, P4, P5, Resolution) VALUES "
                               "('rel1200', 3, -1, 0, 0, 0, 0, 1200), ('nowide', -1, 2, 9, 0, 15, 9, 600)"));

    const auto absolute = BarCodePresets::load(*db, AbsoluteForm, SlipDelivery);
    const auto labels = BarCodePresets::load(*db, AbsoluteForm, SlipLabel);
    const auto relative = BarCodePresets::load(*db, RelativeForm, SlipDelivery);
    // The result points into the list passed in, so that list must stay alive and unchanged while
    // the pointer is used.
    auto find = [](const std::vector<BarCodePreset> &list, const QString &name) -> const BarCodePreset * {
        for (const auto &p : list)
            if (p.cells[0] == name)
                return &p;
        return nullptr;
    };
    // P0 in the second cell decides which list a row joins: -1 goes to the absolute form, other
    // values to the relative one.
    for (const auto &p : absolute)
        EXPECT_EQ(p.cells[1], QStringLiteral("-1"));
    for (const auto &p : relative)
        EXPECT_NE(p.cells[1], QStringLiteral("-1"));
    ASSERT_EQ(absolute.size(), labels.size());

    const BarCodePreset *standard = find(absolute, QStringLiteral("600dpi 標準"));
    ASSERT_NE(standard, nullptr);
    // Cell 0 is the name, cells 1 to 6 are P0 to P5, and cell 7 is the computed maximum, here 23
    // for delivery slips and 24 for labels.
    EXPECT_EQ(standard->cells, (std::array<QString, 8>{QStringLiteral("600dpi 標準"), "-1", "2", "9", "6", "15", "9", "23"}));
    EXPECT_EQ(find(labels, QStringLiteral("600dpi 標準"))->cells[7], QStringLiteral("24"));

    const BarCodePreset *noWide = find(absolute, QStringLiteral("nowide"));
    ASSERT_NE(noWide, nullptr);
    EXPECT_TRUE(noWide->cells[4].isEmpty()) << "a width of 0 shows an empty cell";
    // values() leaves out the name, so its index is one lower: cell 4 and value 3 are both P3.
    EXPECT_TRUE(noWide->values()[3].isEmpty());

    const BarCodePreset *rel1200 = find(relative, QStringLiteral("rel1200"));
    ASSERT_NE(rel1200, nullptr);
    // The list does not follow maxDigitsAdvice here, which returns 27 for these same values at
    // 1200 dpi on a delivery slip.
    EXPECT_EQ(rel1200->cells[7], QStringLiteral("21")) << "the pick list gives 27 only at 600 dpi";
    EXPECT_EQ(rel1200->cells[2], QStringLiteral("-1"));
    EXPECT_TRUE(rel1200->cells[3].isEmpty());
    EXPECT_EQ(find(relative, QStringLiteral("600dpi 相対 標準"))->cells[7], QStringLiteral("27"));
}
