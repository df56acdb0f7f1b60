/*
 * Checks the rules behind the main window without opening a window or a database: node keys, name
 * order, list choice, layout, toolbar captions and version texts. Inputs go straight into the
 * functions, and the tests share no state, so their order does not matter. Several tests run a
 * table of cases and print the failing one with its input.
 */
#include "main/AboutText.h"
#include "main/CustomerTree.h"
#include "main/MainWindowRules.h"
#include "main/modOSVersion.h"
#include <gtest/gtest.h>
#include <sys/utsname.h>

using namespace maintree;

TEST(TreeNodeKeys, stripNodeSuffixCutsSubKeyOrKey)
{
    EXPECT_EQ(StripNodeSuffix(QStringLiteral("12_Key")), QStringLiteral("12"));
    EXPECT_EQ(StripNodeSuffix(QStringLiteral("A00101_SubKey")), QStringLiteral("A00101"));
    EXPECT_EQ(StripNodeSuffix(QStringLiteral("_Key")), QString());
    // Text without a known suffix gives an empty string, not the text itself.
    EXPECT_EQ(StripNodeSuffix(QStringLiteral("ab")), QString());
}

TEST(TreeNodeOrder, namesSortAsOnAJapaneseDesktop)
{
    struct Case {
        const char *before, *after;
    };
    // Plain character codes would fail here: half-width ｻ (U+FF7B) lies behind 東 (U+6771), and 北
    // (U+5317) lies before it.
    const Case cases[] = {
        {"ｻﾝﾌﾟﾙ工業", "東和電機株式会社"},         // half-width kana before kanji
        {"サンプル商事", "東和電機株式会社"},       // full-width kana too
        {"ｻﾝﾌﾟﾙ工業", "サンプル商事"},             // the two widths of one word side by side, then the rest
        {"旧取引先工業", "東亜電機株式会社"},       // kanji by reading order: きゅう, とう
        {"東亜電機株式会社", "北辰ｴﾚｸﾄﾛﾆｸｽ"},      // とう, ほく
        {"abc", "ABD"},                          // letters without regard to case
        {"ABD", "さくら"},                         // letters before kana
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf8(c.before), b = QString::fromUtf8(c.after);
        EXPECT_LT(compareNodeText(a, b), 0) << c.before << " / " << c.after;
        // The reverse must hold as well, because a sort relies on both directions agreeing.
        EXPECT_GT(compareNodeText(b, a), 0) << c.after << " / " << c.before;
    }
    EXPECT_EQ(compareNodeText(QStringLiteral("Abc"), QStringLiteral("aBC")), 0);
}

TEST(TreeNodeChoice, theListIsAskedAgainOnlyForADifferentChoice)
{
    const QVariant null;
    struct Case {
        ListChoice a, b;
        bool same;
    };
    // The type counts as well as the value: null differs from an empty string, and the text "0"
    // differs from the number 0. The two integer widths of 5 are still equal. Comparing by
    // toString() would get the null and "0" cases wrong.
    const std::vector<Case> cases = {
        {{null, QString()}, {null, QString()}, true},                       // dust box twice
        {{null, QString()}, {QString(), QString()}, false},                 // dust box, then root without rows
        {{QString(), QString()}, {null, QString()}, false},
        {{QVariant(5), QString()}, {QVariant(qint64(5)), QString()}, true},
        {{QVariant(5), QString()}, {QVariant(6), QString()}, false},
        {{QVariant(5), QString()}, {QVariant(5), QStringLiteral("A01")}, false},   // customer, then its sub code
        {{QVariant(QStringLiteral("-")), QString()}, {QVariant(5), QString()}, false},   // after initialisation
        {{QVariant(QStringLiteral("0")), QStringLiteral("_UnUsed")}, {QVariant(0), QStringLiteral("_UnUsed")}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sameChoice(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
}

TEST(MainLayout, splitterKeepsItsDistanceFromBothEdges)
{
    struct Case {
        int split, width, expected;
    };
    // The split stays 1500 away from either edge: 500 rises to 1500, 8000 falls to 9000 - 1500 =
    // 7500, and in a width of 3500 the wanted 2700 falls to 2000.
    const Case cases[] = {{2700, 9000, 2700}, {500, 9000, 1500}, {8000, 9000, 7500}, {2700, 3500, 2000}};
    for (const Case &c : cases) {
        const mainwindow::Layout l = mainwindow::layoutMainWindow(c.split, c.width, 6000, 0, 0, 60);
        EXPECT_EQ(l.split, c.expected) << c.split << " in " << c.width;
        EXPECT_EQ(l.tree.width, c.expected);
        EXPECT_EQ(l.splitter.left, c.expected);
        EXPECT_EQ(l.list.left, c.expected + 40);
        // For a split of 2700 in 9000 the list starts at 2740 and is 6160 wide, so it ends at
        // 8900, 100 before the right edge.
        EXPECT_EQ(l.list.width, c.width - (c.expected + 140));
    }
    const mainwindow::Layout bars = mainwindow::layoutMainWindow(2700, 9000, 6000, 400, 300, 60);
    EXPECT_EQ(bars.tree.top, 400);
    // The two bars take 400 + 300 from the height of 6000, which leaves 5300 for tree, splitter
    // and list alike.
    EXPECT_EQ(bars.tree.height, 6000 - 700);
    EXPECT_EQ(bars.list.height, bars.tree.height);
    EXPECT_EQ(bars.splitter.height, bars.tree.height);
}

TEST(ToolbarCaptions, theSwitchGivesEveryButtonItsTextAndNothingToSeparators)
{
    QStringList keys, switched;
    int separators = 0, placeholders = 0;
    // Keys and captions are gathered in toolbar order, so a moved button fails the comparison just
    // as a renamed one does.
    for (const auto &b : mainwindow::toolButtons()) {
        if (b.kind == mainwindow::ToolButton::Kind::Button) {
            keys << b.key;
            switched << b.switchCaption;
        } else {
            EXPECT_TRUE(b.caption.isEmpty() && b.switchCaption.isEmpty());
            (b.kind == mainwindow::ToolButton::Kind::Separator ? separators : placeholders)++;
        }
    }
    EXPECT_EQ(keys, (QStringList{"TakeIn", "Delete", "Input", "Delivery", "Label", "DeliveryLable", "Option", "Help"}));
    EXPECT_EQ(switched, (QStringList{" 取込み ", "削除", "入力", "納品書", "荷札", "両方", "ｵﾌﾟｼｮﾝ", "ﾍﾙﾌﾟ"}));
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(placeholders, 1);
}

TEST(AboutVersionText, levelAndPatchNoteByRevision)
{
    const std::optional<QDate> none;
    const QDate built(2024, 3, 7);
    struct Case {
        int revision;
        std::optional<QDate> date;
        const char *text;
    };
    // Revision 0 shows no level. A last digit of 0 prints the number whole and ignores the date:
    // 210 gives L210. Another last digit is cut off, so 211 and 215 both give L21, and the date
    // becomes the patch note. Without a date, 211 has a fixed note, while 215 ends in a space that
    // belongs to the text.
    const Case cases[] = {
        {0, none, "Version : 5.1"},
        {150, none, "Version : 5.1  (L150)"},
        {210, built, "Version : 5.1  (L210)"},
        {211, none, "Version : 5.1  (L21)   Patch : 2006/05/12"},
        {211, built, "Version : 5.1  (L21)   Patch : 2024/03/07"},
        {215, none, "Version : 5.1  (L21) "},
        {215, built, "Version : 5.1  (L21)   Patch : 2024/03/07"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(about::versionText(5, c.revision, c.date), QString::fromUtf8(c.text)) << c.revision;
}

TEST(AboutDisclaimer, servicePackLineOnlyWhenThereIsOneAndTheKindOfUserLast)
{
    EXPECT_EQ(about::disclaimerLines(QStringLiteral("Linux"), QStringLiteral("6.1.0"), QString(),
                                     QStringLiteral("Rev.A"), false),
              (QStringList{"Linux : Version 6.1.0", "", "Rev.A", "ﾕｰｻﾞ ： 一般"}));
    // An empty fourth argument still takes its line, hence two empty entries in a row here.
    EXPECT_EQ(about::disclaimerLines(QStringLiteral("Windows NT base"), QStringLiteral("5.1.2600"),
                                     QStringLiteral("Service Pack 2"), QString(), true),
              (QStringList{"Windows NT base : Version 5.1.2600", "(Service Pack 2)", "", "", "ﾕｰｻﾞ ： 管理者"}));
    // A service pack of blanks counts as none: four lines instead of five.
    EXPECT_EQ(about::disclaimerLines(QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("  "), QString(), false)
                  .size(),
              4);
}

TEST(SystemVersion, isThePlatformNameAndReleaseOfUname)
{
    // The test asks uname itself, so the expected values fit whatever machine it runs on.
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    modOSVersion::WindowsVersion v;
    ASSERT_TRUE(modOSVersion::GetWindowsVersion(v));
    EXPECT_EQ(v.platformName, QString::fromLocal8Bit(u.sysname));
    EXPECT_EQ(v.versionText, QString::fromLocal8Bit(u.release));
    EXPECT_TRUE(v.servicePack.isEmpty());
    // The text is cut at the first NUL character, and "def" behind it is dropped.
    EXPECT_EQ(modOSVersion::TrimNull(QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def")), QStringLiteral("abc"));
}
