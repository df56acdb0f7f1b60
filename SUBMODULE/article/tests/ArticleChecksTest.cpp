// The checks the article window runs when a field is left.
#include "SUBMODULE/article/ArticleChecks.h"
#include "platform/ui/MsgBox.h"
#include <gtest/gtest.h>

namespace {

using ArticleChecks::Result;

struct Case {
    const char *typed;
    bool ok;
    const char *boxText;   // what the box holds afterwards
};

// Runs one check over a table of inputs. The check is a plain function pointer, so a lambda that
// fixes the length limit must capture nothing; CheckQuantity fits as it is.
void expectCases(Result (*check)(const QString &), const std::vector<Case> &cases, const QString &failText,
                 const QString &failTitle, int failStyle)
{
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const Result r = check(typed);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(r.ok, c.ok);
        // Without replace the box keeps what was typed, so the typed text itself is compared. A
        // refused input can still be replaced: "ＡＢ漢字" fails but leaves "AB漢字".
        EXPECT_EQ(r.replace ? r.text : typed, QString::fromUtf8(c.boxText));
        // Message, title and style are compared for refused inputs alone; an accepted input may
        // carry anything there.
        if (!c.ok) {
            EXPECT_EQ(r.message, failText);
            EXPECT_EQ(r.title, failTitle);
            EXPECT_EQ(r.style, failStyle);
        }
    }
}

// The limit applies to the folded text: a voiced letter becomes two characters, so twelve of them
// plus "1" give 12 * 2 + 1 = 25 and just fit. Blanks at the end are dropped, a wide blank inside
// becomes a narrow one.
TEST(ArticleChecks, halfWidthFieldsFoldAndRefuseDoubleByteText)
{
    expectCases([](const QString &t) { return ArticleChecks::CheckHalfWidthText(t, 25); },
                {
                    {"ＡＢＣ１２３", true, "ABC123"},
                    {"abc   ", true, "abc"},
                    {"Ａ　Ｂ", true, "A B"},
                    {"ガギパ", true, "ｶﾞｷﾞﾊﾟ"},
                    {"", true, ""},
                    {"ＡＢ漢字", false, "AB漢字"},
                    // 13 voiced letters fold to 26 characters: refused, and the box keeps what was typed.
                    {"ガガガガガガガガガガガガガ", false, "ガガガガガガガガガガガガガ"},
                    {"ガガガガガガガガガガガガ1", true, "ｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞｶﾞ1"},
                },
                QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 25 桁です"), QStringLiteral("入力ﾁｪｯｸ - 半角項目"),
                vbmsg::vbOKOnly | vbmsg::vbExclamation);
}

// The reverse folding: a kana and its separate voicing mark join into one wide letter, and an
// inner blank becomes a wide blank while the one at the end is dropped.
TEST(ArticleChecks, fullWidthFieldFoldsAndRefusesSingleByteText)
{
    expectCases([](const QString &t) { return ArticleChecks::CheckFullWidthText(t, 30); },
                {
                    {"ｶﾞｷﾞﾊﾟｿｺﾝ", true, "ガギパソコン"},
                    {"abc 1 ", true, "ａｂｃ　１"},
                    {"漢字", true, "漢字"},
                    {"", true, ""},
                    {"ｱ€", false, "ア€"},   // no Shift-JIS code: counts one byte
                },
                QStringLiteral("全角文字のみ入力可能です\r\n最大文字数は 30 桁です"), QStringLiteral("入力ﾁｪｯｸ - 漢字項目"),
                vbmsg::vbOKOnly | vbmsg::vbExclamation);
}

// Rounding comes before the range check. 999999999.9995 lies halfway, goes to the even neighbour
// 1000000000 and is refused, while -0.0001 becomes 0 and passes. An empty box counts as 0, and
// text after the leading number is ignored.
TEST(ArticleChecks, quantityIsRoundedToThreePlacesAndKeptInRange)
{
    expectCases(&ArticleChecks::CheckQuantity,
                {
                    {"1.23456", true, "1.235"},
                    {"1.2345", true, "1.234"},       // halves go to the even neighbour
                    {"1.2355", true, "1.236"},
                    {"", true, "0"},
                    {" 1 2", true, "12"},
                    {"12abc", true, "12"},
                    {"0.0004", true, "0"},
                    {"999999999.999", true, "999999999.999"},
                    {"999999999.9995", false, "1000000000"},
                    {"1234567890", false, "1234567890"},
                    {"-5", false, "-5"},
                    {"-0.0001", true, "0"},
                    {"99999999999999999999999", false, "99999999999999999999999"},
                },
                QStringLiteral("標準入数は 0 ～ 999999999.999 の範囲で入力してください"),
                QStringLiteral("入力ﾁｪｯｸ - 標準入数"), vbmsg::vbOKOnly | vbmsg::vbInformation);
}

// The filter covers printable ASCII alone: backspace, delete and a wide kana pass it, so the check
// on leaving the field still has to cope with other text.
TEST(ArticleChecks, quantityKeysRefusePrintableAsciiOtherThanDigitsAndPoint)
{
    const struct {
        QChar c;
        bool allowed;
    } cases[] = {
        {QLatin1Char('0'), true}, {QLatin1Char('9'), true}, {QLatin1Char('.'), true},
        {QLatin1Char('-'), false}, {QLatin1Char('a'), false}, {QLatin1Char(' '), false}, {QLatin1Char('~'), false},
        {QChar(8), true}, {QChar(0x7F), true}, {QChar(0x30A2), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArticleChecks::QuantityKeyAllowed(c.c), c.allowed) << int(c.c.unicode());
}

}  // namespace
