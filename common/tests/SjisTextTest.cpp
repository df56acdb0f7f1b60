#include "common/SjisText.h"
#include "testing/NaloTest.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
using nalotest::u;

TEST(SjisText, encodeWritesCp932AndOneQuestionMarkPerUnmappableCharacter)
{
    const struct {
        const char *text;
        const char *bytes;
    } cases[] = {
        {"ABC 123", "41424320313233"},
        {"ｱｶﾞﾊﾟ", "b1b6decadf"},
        {"ア漢字", "83418abf8e9a"},
        {"＼～－①髙", "815f8160817c8740fbfc"},
        {"é", "3f"},                    // no CP932 code
        {"A😀B", "413f42"},             // a surrogate pair is one '?'
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sjis::encode(u(c.text)).toHex(), hex(c.bytes).toHex());
    }
    const QString lone = QStringLiteral("x") + QChar(char16_t(0xD800)) + QStringLiteral("y");
    EXPECT_EQ(sjis::encode(lone), QByteArray("x?y"));
}

TEST(SjisText, decodeReplacesEveryBadByteAndKeepsTheByteCount)
{
    const struct {
        const char *bytes;
        const char *text;
    } cases[] = {
        {"41b1", "Aｱ"},
        {"83418abf", "ア漢"},
        {"834183", "ア\xef\xbf\xbd"},                    // pair cut at the end
        {"8320", "\xef\xbf\xbd "},                        // lead byte before a byte that is no trail
        {"8540", "\xef\xbf\xbd\xef\xbf\xbd"},             // a well-formed pair without a character
        {"80a0fdff", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray bytes = hex(c.bytes);
        const QString text = sjis::decode(bytes);
        EXPECT_EQ(text, u(c.text));
        // Re-encoding keeps every byte position, so byte offsets stay valid.
        EXPECT_EQ(sjis::byteLength(text), bytes.size());
    }
}

TEST(SjisText, encodeAndDecodeRoundTripMixedText)
{
    const QString text = u("注文番号 ABC-123 ｶﾞﾝﾀﾞﾑ 株式会社　東京①～＼");
    EXPECT_EQ(sjis::decode(sjis::encode(text)), text);
    // A long text (records of many megabytes go through here) comes back whole.
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += text;
    EXPECT_EQ(sjis::decode(sjis::encode(big)), big);
}

TEST(SjisText, byteLengthCountsDoubleByteCharactersTwice)
{
    const struct {
        const char *text;
        int bytes;
    } cases[] = {
        {"", 0},      {"ABC", 3},  {"ｱｲｳ", 3},  {"アイウ", 6}, {"A漢ｱ", 4},
        {"　", 2},    {"é", 1},    {"😀", 1},   {"ｶﾞ", 2},      {"ガ", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sjis::byteLength(u(c.text)), c.bytes);
        EXPECT_EQ(sjis::byteLength(u(c.text)), sjis::encode(u(c.text)).size());
    }
    EXPECT_EQ(sjis::charByteLength(QChar(u'A')), 1);
    EXPECT_EQ(sjis::charByteLength(QChar(char16_t(0xFF71))), 1);   // ｱ
    EXPECT_EQ(sjis::charByteLength(QChar(char16_t(0x6F22))), 2);   // 漢
    EXPECT_EQ(sjis::charByteLength(QChar(char16_t(0x00E9))), 1);   // é
}

TEST(SjisText, leftBytesNeverSplitsADoubleByteCharacter)
{
    const struct {
        const char *text;
        int max;
        const char *expected;
    } cases[] = {
        {"AB漢字", 2, "AB"},  {"AB漢字", 3, "AB"},   {"AB漢字", 4, "AB漢"}, {"AB漢字", 99, "AB漢字"},
        {"ｱｲ漢", 3, "ｱｲ"},    {"漢ｱ", 1, ""},        {"ABC", 0, ""},         {"ABC", -1, ""},
        {"A😀B", 2, "A😀"},   {"ｶﾞｷﾞ", 3, "ｶﾞｷ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.max));
        EXPECT_EQ(sjis::leftBytes(u(c.text), c.max), u(c.expected));
    }
}

TEST(SjisText, widthOnlyTests)
{
    const struct {
        const char *text;
        bool half, full;
    } cases[] = {
        {"ABC123", true, false}, {"ｱｲｳﾞ", true, false}, {"アイウ", false, true},
        {"ＡＢ　漢字", false, true}, {"A漢", false, false}, {"", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sjis::isHalfWidthOnly(u(c.text)), c.half);
        EXPECT_EQ(sjis::isFullWidthOnly(u(c.text)), c.full);
    }
}

TEST(SjisText, widthConversionMapsAsciiKatakanaAndPunctuation)
{
    const struct {
        const char *half;
        const char *full;
    } pairs[] = {
        {"AB12 xyz", "ＡＢ１２　ｘｙｚ"},
        {"\\~\"'", "＼～＂＇"},
        {"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ", "ガギグゲゴザジズゼゾダヂヅデド"},
        {"ﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ", "バビブベボパピプペポヴ"},
        {"ｱｯｼｮﾝ ﾃｽﾄｰ", "アッション　テストー"},
        {"｡｢｣､･ﾞﾟ", "。「」、・゛゜"},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.half);
        EXPECT_EQ(sjis::toFullWidth(u(p.half)), u(p.full));
        EXPECT_EQ(sjis::toHalfWidth(u(p.full)), u(p.half));
    }
    // A mark after a kana that takes none stays a separate mark; hiragana and kanji have no other width.
    EXPECT_EQ(sjis::toFullWidth(u("ｱﾞﾏﾟ")), u("ア゛マ゜"));
    EXPECT_EQ(sjis::toHalfWidth(u("がぎ漢字ヵヶ")), u("がぎ漢字ヵヶ"));
    EXPECT_EQ(sjis::toFullWidth(u("がぎ漢字")), u("がぎ漢字"));
    // The width comparisons see: letters, digits and signs half-width, katakana full-width.
    const std::pair<const char *, const char *> comparison[] = {
        {"ＡＢ１２　ｘｙｚ", "AB12 xyz"},
        {"ｶﾞｽ ガス", "ガス ガス"},
        {"ﾊﾟｰﾂ－１", "パーツ-1"},
        {"がぎ漢字ヵ", "がぎ漢字ヵ"},
    };
    for (const auto &[in, out] : comparison)
        EXPECT_EQ(sjis::toComparisonWidth(u(in)), u(out)) << in;
}

TEST(SjisText, widthConversionRoundTripsEveryAsciiAndHalfWidthKatakanaCharacter)
{
    for (char16_t c = 0x20; c <= 0x7E; ++c) {
        const QString half(QChar{c});
        const QString full = sjis::toFullWidth(half);
        EXPECT_TRUE(sjis::isFullWidthOnly(full)) << int(c);
        EXPECT_EQ(sjis::toHalfWidth(full), half) << int(c);
    }
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        const QString half(QChar{c});
        const QString full = sjis::toFullWidth(half);
        EXPECT_TRUE(sjis::isFullWidthOnly(full)) << int(c);
        EXPECT_EQ(sjis::toHalfWidth(full), half) << int(c);
    }
}

TEST(SjisText, fieldsAreCutAndPaddedByBytes)
{
    // Two half-width, one double-byte and three half-width-katakana characters, then blanks.
    const QByteArray record = sjis::encode(u("AB漢ｱｲｳ   "));
    const struct {
        int start, len;
        const char *expected;
    } cuts[] = {
        {0, 2, "AB"}, {2, 2, "漢"}, {4, 3, "ｱｲｳ"}, {2, 5, "漢ｱｲｳ"}, {7, 3, "   "},
        {3, 2, "ｿｱ"},              // starting on the trail byte 0xBF, which alone is ｿ
        {2, 1, "\xef\xbf\xbd"},      // a lone lead byte
        {8, 10, "  "},             // past the end: what there is
        {20, 2, ""},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.len));
        EXPECT_EQ(sjis::decode(record.mid(c.start, c.len)), u(c.expected));
    }

    const struct {
        const char *text;
        int len;
        const char *bytes;
    } pads[] = {
        {"AB", 4, "41422020"},
        {"漢字", 3, "8abf20"},     // cut before the second character, one blank fills up
        {"漢字", 4, "8abf8e9a"},
        {"ｱｲｳｴ", 2, "b1b2"},
        {"😀", 2, "3f20"},
        {"", 3, "202020"},
    };
    for (const auto &p : pads) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(sjis::padField(u(p.text), p.len).toHex(), hex(p.bytes).toHex());
    }
}

TEST(SjisText, recordFieldsSeeCharacterBoundariesFromTheRecordStart)
{
    // "A漢字B" then a trail byte that is also a valid single byte (ｿ is 0xBF, the trail of 漢).
    const QByteArray record = sjis::encode(u("A漢字B"));   // 41 8abf 8e9a 42
    const struct {
        int start, len;
        const char *bytes;    // hex of the expected field
        const char *text;
    } cuts[] = {
        {0, 3, "418abf", "A漢"},
        {1, 4, "8abf8e9a", "漢字"},
        {2, 3, "208e9a", " 字"},        // starts on 漢's trail: a blank in its place
        {2, 2, "2020", "  "},           // and ends on 字's lead: a blank there too
        {3, 3, "8e9a42", "字B"},
        {4, 1, "20", " "},              // the trail byte of 字 alone
        {5, 10, "42", "B"},            // past the end: what there is
        {6, 2, "", ""},
        {-1, 2, "", ""},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.len));
        EXPECT_EQ(sjis::recordFieldBytes(record, c.start, c.len).toHex(), QByteArray(c.bytes));
        EXPECT_EQ(sjis::recordField(record, c.start, c.len), u(c.text));
    }
    // An undefined double-byte code decodes to replacement characters, never an error.
    const QString bad = sjis::recordField(QByteArray("AB\x85@CD"), 1, 4);
    EXPECT_TRUE(bad.startsWith(u'B') && bad.endsWith(u'C') && bad.contains(QChar(0xFFFD))) << bad.toStdString();

    // A half-width katakana byte (one character) before a field does not shift the boundaries.
    const QByteArray kana = sjis::encode(u("ｱ漢"));    // b1 8abf
    EXPECT_EQ(sjis::recordField(kana, 1, 2), u("漢"));
    EXPECT_EQ(sjis::recordField(kana, 2, 1), u(" "));
}

TEST(SjisText, aWholeLayoutCutInOnePassGivesTheFieldsCutOneByOne)
{
    // Mixed single- and double-byte text, with boundaries falling on lead and trail bytes.
    const QByteArray record = sjis::encode(u("A漢字Bｱ1漢字字C"));
    const std::vector<std::vector<int>> layouts = {
        {1, 2, 2, 1, 1, 1, 2, 2, 2, 1},   // every boundary on a character start
        {2, 2, 2, 2, 2, 2, 2, 2},         // boundaries inside characters, the last fields past the end
        {3, 1, 5, 30},
        {1, 0, 3, -2, 4},                 // empty widths take nothing
        {40},
    };
    const sjis::RecordCutter cutter(record);
    for (const auto &widths : layouts) {
        // Padded to their widths, into strings that held longer and shorter texts before.
        std::vector<QString> padded(widths.size(), QStringLiteral("left over from an earlier record"));
        padded.back().clear();
        sjis::recordFieldsPadded(record, widths.data(), int(widths.size()), padded.data());
        int start = 0;
        for (std::size_t k = 0; k < widths.size(); ++k) {
            SCOPED_TRACE(std::to_string(k) + " of a layout of " + std::to_string(widths.size()));
            const QByteArray one = widths[k] > 0 ? sjis::recordFieldBytes(record, start, widths[k]) : QByteArray();
            EXPECT_EQ(cutter.fieldBytes(start, widths[k]).toHex(), one.toHex());
            EXPECT_EQ(padded[k], sjis::decode(one).leftJustified(std::max(widths[k], 0), u' '));
            start += std::max(widths[k], 0);
        }
    }
    // Spot checks written out: 漢 (8abf) cut after its lead byte leaves a blank on both sides, and 字 (8e9a) cut the same way.
    const int w[] = {2, 2};
    QString two[2];
    sjis::recordFieldsPadded(record, w, 2, two);
    EXPECT_EQ(two[0], u("A "));
    EXPECT_EQ(two[1], u("  "));
    EXPECT_EQ(cutter.fieldBytes(0, 2).toHex(), QByteArray("4120"));
    EXPECT_EQ(cutter.fieldBytes(2, 2).toHex(), QByteArray("2020"));
}

TEST(SjisText, aRecordCutterGivesEveryFieldAsTheOneByOneCut)
{
    // Every start and length, in any order, over mixed text; the last record ends on a lone lead byte.
    const QByteArray mixed = sjis::encode(u("A漢字Bｱ1漢字字C"));
    for (const QByteArray &record : {mixed, mixed + QByteArray("\x8a"), QByteArray("\x8a\xbf"), QByteArray()}) {
        const sjis::RecordCutter cutter(record);
        for (int start = int(record.size()) + 1; start >= -1; --start) {
            for (int len = -1; len <= int(record.size()) + 2; ++len) {
                SCOPED_TRACE(record.toHex().toStdString() + " " + std::to_string(start) + " " + std::to_string(len));
                EXPECT_EQ(cutter.fieldBytes(start, len).toHex(), sjis::recordFieldBytes(record, start, len).toHex());
                EXPECT_EQ(sjis::decode(cutter.fieldBytes(start, len)), sjis::recordField(record, start, len));
            }
        }
    }
    EXPECT_EQ(sjis::RecordCutter(mixed).fieldBytes(2, 2).toHex(), QByteArray("2020"));
}

TEST(SjisText, decodedSizeIsTheSizeOfTheDecodedText)
{
    // Every pair of bytes, alone and after a run of single bytes long enough to be stepped over,
    // and mixed records: defined pairs, undefined pairs, lone and cut lead bytes.
    QByteArray pair(2, '\0');
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            pair[0] = char(a);
            pair[1] = char(b);
            ASSERT_EQ(sjis::decodedSize(pair), sjis::decode(pair).size()) << pair.toHex().toStdString();
            const QByteArray tail = QByteArray("0123456789") + pair + char(a);
            ASSERT_EQ(sjis::decodedSize(tail), sjis::decode(tail).size()) << tail.toHex().toStdString();
        }
    }
    for (const QByteArray &bytes : {QByteArray(), sjis::encode(u("A漢字Bｱ1漢字字C")), hex("85408a"),
                                    QByteArray(17, ' ') + hex("8abf") + QByteArray(9, 'x') + hex("e0")})
        EXPECT_EQ(sjis::decodedSize(bytes), sjis::decode(bytes).size()) << bytes.toHex().toStdString();
}

TEST(SjisText, longSingleByteRunsKeepEveryCharacterBoundary)
{
    // Runs of 0 to 17 single bytes (letters, blanks, half-width katakana) between double-byte
    // characters, and a record ending on a lone lead byte: every cut is checked against the
    // character starts walked one byte at a time.
    QByteArray record;
    for (int run = 0; run <= 17; ++run) {
        record += QByteArray(run, run % 3 == 2 ? '\xb1' : run % 2 ? ' ' : 'x');
        record += run % 2 ? hex("8abf") : hex("e040");
    }
    record += QByteArray(9, 'y') + hex("8e");
    std::vector<bool> starts(std::size_t(record.size()) + 2, false);
    int i = 0;
    for (; i < record.size(); i += (quint8(record[i]) >= 0x81 && quint8(record[i]) <= 0x9F)
                                        || (quint8(record[i]) >= 0xE0 && quint8(record[i]) <= 0xFC) ? 2 : 1)
        starts[std::size_t(i)] = true;
    starts[std::size_t(i)] = true;
    const auto expected = [&](int start, int len) {
        const int end = std::min(start + len, int(record.size()));
        QByteArray field = record.mid(start, end - start);
        if (!starts[std::size_t(start)])
            field[0] = ' ';
        if (!starts[std::size_t(end)])
            field[field.size() - 1] = ' ';
        return field;
    };
    const sjis::RecordCutter cutter(record);
    for (int start = 0; start < record.size(); ++start) {
        for (const int len : {1, 2, 3, 8, 9, 16, 40}) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(len));
            EXPECT_EQ(sjis::recordFieldBytes(record, start, len).toHex(), expected(start, len).toHex());
            EXPECT_EQ(cutter.fieldBytes(start, len).toHex(), expected(start, len).toHex());
        }
    }
    for (const int width : {1, 2, 3, 7, 8, 9, 11, 16, 17}) {
        const std::vector<int> widths(std::size_t(record.size() / width + 1), width);
        std::vector<QString> texts(widths.size());
        sjis::recordFieldsPadded(record, widths.data(), int(widths.size()), texts.data());
        for (std::size_t k = 0; k * std::size_t(width) < std::size_t(record.size()); ++k) {
            SCOPED_TRACE(std::to_string(width) + " " + std::to_string(k));
            EXPECT_EQ(cutter.fieldBytes(int(k) * width, width).toHex(), expected(int(k) * width, width).toHex());
            EXPECT_EQ(texts[k], sjis::decode(expected(int(k) * width, width)).leftJustified(width, u' '));
        }
    }
}

} // namespace
