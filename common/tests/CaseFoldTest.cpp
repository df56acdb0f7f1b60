// The folding of the free condition's text comparisons: case in every script, width and kana type
// make no difference; everything else does.
#include "common/CaseFold.h"
#include <gtest/gtest.h>

namespace {

int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

int compared(const char *a, const char *b)
{
    return sign(casefold::compareFoldedUtf8(std::string_view(a), std::string_view(b)));
}

}  // namespace

TEST(CaseFold, foldsCaseWidthAndKanaTypeAndNothingElse)
{
    const struct {
        const char *text;
        const char *folded;
    } cases[] = {
        {"ORD-0004", "ord-0004"},
        {"ＯＲＤ-０００４", "ord-0004"},          // full-width letters and digits
        {"ｏｒｄ－０００４", "ord-0004"},           // full-width small letters and sign
        {"コネクタ", "コネクタ"},
        {"ｺﾈｸﾀ", "コネクタ"},                   // half-width katakana
        {"こねくた", "コネクタ"},                // hiragana
        {"ガギグゲゴ", "ガギグゲゴ"},
        {"ｶﾞｷﾞｸﾞｹﾞｺﾞ", "ガギグゲゴ"},           // voiced marks
        {"がぎぐげご", "ガギグゲゴ"},
        {"ﾊﾟﾋﾟﾌﾟ", "パピプ"},                  // semi-voiced marks
        {"ぱぴぷ", "パピプ"},
        {"ゝゞ", "ヽヾ"},
        {"ｳﾞ", "ヴ"},
        {"ｱﾞｶﾟ", "ア゛カ゜"},                    // marks a katakana does not take stand alone
        {"ΑΒΓ", "αβγ"},                         // Greek
        {"ДОМ", "дом"},                         // Cyrillic
        {"ａ　ｂ", "a b"},                       // the ideographic space
        {"部品", "部品"},                        // kanji stand for themselves
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(casefold::foldForComparison(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
    // A text's characters are those of its folding: ｶﾞ is one, ｱﾞ two.
    for (const auto &c : cases) {
        const QString t = QString::fromUtf8(c.text);
        qsizetype characters = 0;
        for (qsizetype i = 0; i < t.size(); i = casefold::characterEnd(t, i))
            ++characters;
        EXPECT_EQ(characters, casefold::foldForComparison(t).size()) << c.text;
    }
}

TEST(CaseFold, comparesTextsAsTheirFoldsCompare)
{
    const struct {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"ORD-0004", "ＯＲＤ-０００４", 0},
        {"コネクタ", "ｺﾈｸﾀ", 0},
        {"ｺﾈｸﾀ", "こねくた", 0},
        {"ガス", "ｶﾞｽ", 0},
        {"Α", "α", 0},
        {"abc", "ABD", -1},
        {"Z", "y", 1},
        {"カ", "ガ", -1},                        // voicing counts
        {"ア", "亜", -1},                        // kana before kanji, half-width too
        {"ｱ", "亜", -1},
        {"a", "ａｂ", -1},
        {"x", "", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compared(c.a, c.b), c.order) << c.a << " : " << c.b;
        EXPECT_EQ(compared(c.b, c.a), -c.order) << c.b << " : " << c.a;
    }
}
