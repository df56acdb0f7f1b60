/*
 * Checks the VB-style conversions, blank trimming and number formatting in namespace vb, mostly by
 * running tables of inputs through one function at a time. Failures are raised as numbered errors,
 * and errorNumberOf turns a call into that number, or 0 when nothing was raised. The numbers that
 * matter here are 6 for overflow, 13 for text of the wrong form and 94 for a null value. Exact
 * inputs are built from text as Decimal, so that binary rounding of a double cannot blur an
 * expected result.
 */
#include "common/VbConv.h"
#include "common/NlError.h"

#include "testing/NaloTest.h"
#include <gtest/gtest.h>

#include <functional>

namespace {

using nalotest::u;

Decimal D(const char *text) { return Decimal::parse(QString::fromUtf8(text)).value(); }

// Wraps the Decimal itself in the variant, so the conversions are tried on that type and not on a
// double or a string.
QVariant dec(const char *text) { return QVariant::fromValue(D(text)); }

using nalotest::errorNumberOf;

TEST(VbConv, valReadsTheLeadingNumber)
{
    // Blanks and tabs are skipped even between digits, and reading stops without an error at the
    // first character that does not fit: "1,234" gives 1 and "abc" gives 0. Hexadecimal takes its
    // sign from the width it fits: &HFFFF is a 16-bit -1, &H10000 is 65536 and &HFFFFFFFF is a
    // 32-bit -1. An exponent mark without digits is dropped, so "1e" is 1.
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"  12abc", 12},     {"&H1F", 31},        {"&h1f", 31},      {"&HFFFF", -1},
        {"&H10000", 65536},  {"&HFFFFFFFF", -1},  {"&O17", 15},      {"1 2 3", 123},
        {" -3.5e2x", -350},  {"1.5D1", 15},       {"1e", 1},         {"abc", 0},
        {"", 0},             {".5", 0.5},         {"12-", 12},       {"-", 0},
        {"1.2.3", 1.2},      {"\t7", 7},          {"- 4", -4},       {"1,234", 1},
        {"+8", 8},           {"--5", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(vb::Val(u(c.text)), c.expected);
    }
}

TEST(VbConv, valDecimalIsExact)
{
    // Unlike Val, this reader knows no exponent: "1e3" stops at the letter and gives 1. Blanks,
    // tabs and line ends between digits are still skipped.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"  12.345abc", "12.345"}, {"1 000.5", "1000.5"}, {"-0.0015", "-0.0015"}, {"1e3", "1"},
        {"", "0"},                 {"x1", "0"},           {"0.1", "0.1"},         {"999999999.999", "999999999.999"},
        // Numeric fields of digits and blanks, up to eighteen digits and past them.
        {"0000012345", "12345"},   {" 12 34\t\n", "1234"}, {"   ", "0"},          {"000000000000000000", "0"},
        {"999999999999999999", "999999999999999999"}, {"1234567890123456789", "1234567890123456789"},
        {"12 3x4", "123"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vb::ValDecimal(u(c.text)).toString(), u(c.expected));
    }
    // A number too large for the exact type raises overflow instead of losing digits.
    EXPECT_EQ(errorNumberOf([] { vb::ValDecimal(u("99999999999999999999")); }), 6);
}

TEST(VbConv, cintAndClngRoundHalfToEvenAndCheckTheRange)
{
    // Rounding comes before the range check: 32767.4 becomes 32767 and passes, 32767.5 becomes
    // 32768 and overflows, while -32768.5 goes to the even -32768 and passes. Text may have outer
    // blanks, grouping commas, full-width digits or &H, but unlike Val it must be a number as a
    // whole, so "12abc" and "" raise 13. True converts to -1.
    const struct {
        QVariant v;
        int expected;   // value
        int error;      // or the error number
    } cintCases[] = {
        {2.5, 2, 0},          {3.5, 4, 0},          {-2.5, -2, 0},          {-3.5, -4, 0},
        {u("2.5"), 2, 0},     {u(" 12 "), 12, 0},   {u("1,234"), 1234, 0},  {u("&H10"), 16, 0},
        {u("１２"), 12, 0},   {32767, 32767, 0},    {32767.4, 32767, 0},    {-32768.5, -32768, 0},
        {32767.5, 0, 6},      {32768, 0, 6},        {-32769, 0, 6},         {u("40000"), 0, 6},
        {true, -1, 0},        {false, 0, 0},        {dec("0.5"), 0, 0},     {dec("1.5"), 2, 0},
        {u("abc"), 0, 13},    {u(""), 0, 13},       {u("12abc"), 0, 13},    {QVariant(), 0, 94},
    };
    for (const auto &c : cintCases) {
        SCOPED_TRACE(c.v.toString().toStdString());
        int got = 0;
        EXPECT_EQ(errorNumberOf([&] { got = vb::CInt(c.v); }), c.error);
        // After an error got still holds its starting 0, so the value is compared only where the
        // call should succeed.
        if (c.error == 0) {
            EXPECT_EQ(got, c.expected);
        }
    }

    // The half goes to the even neighbour here and stays in range; the same half on 2147483647
    // below rounds up to 2147483648 and overflows.
    EXPECT_EQ(vb::CLng(2147483646.5), 2147483646);
    EXPECT_EQ(vb::CLng(u("-2147483648")), std::numeric_limits<qint32>::min());
    EXPECT_EQ(vb::CLng(u("1e3")), 1000);
    EXPECT_EQ(errorNumberOf([] { vb::CLng(2147483647.5); }), 6);
    // The low 32 bits of this value are all zero, so cutting it down without a range check would
    // return 0 unnoticed.
    EXPECT_EQ(errorNumberOf([] { vb::CLng(qint64(1) << 40); }), 6);
    EXPECT_EQ(errorNumberOf([] { vb::CLng(u("1.5.")); }), 13);
}

TEST(VbConv, cboolTakesTrueFalseTextAndNumbers)
{
    // The words True and False match in any case and with outer blanks. Other text has to be a
    // number, and any value but zero is true, so "-1" and "2.5" are true and "0.0" is false.
    const struct {
        QVariant v;
        bool expected;
        int error;
    } cases[] = {
        {u("True"), true, 0},  {u("false"), false, 0}, {u("TRUE"), true, 0}, {u(" False "), false, 0},
        {u("0"), false, 0},    {u("-1"), true, 0},     {u("0.0"), false, 0}, {u("2.5"), true, 0},
        {0.0, false, 0},       {7, true, 0},           {true, true, 0},      {dec("0.00"), false, 0},
        {u("yes"), false, 13}, {u(""), false, 13},     {QVariant(), false, 94},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v.toString().toStdString());
        bool got = false;
        EXPECT_EQ(errorNumberOf([&] { got = vb::CBool(c.v); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(VbConv, cdblCsngAndCcur)
{
    EXPECT_DOUBLE_EQ(vb::CDbl(u(" 1.5 ")), 1.5);
    EXPECT_DOUBLE_EQ(vb::CDbl(u("1e3")), 1000);
    EXPECT_DOUBLE_EQ(vb::CDbl(dec("0.1")), 0.1);
    EXPECT_DOUBLE_EQ(vb::CDbl(true), -1);
    EXPECT_FLOAT_EQ(vb::CSng(u("2.25")), 2.25f);
    EXPECT_EQ(errorNumberOf([] { vb::CDbl(u("1.5x")); }), 13);
    EXPECT_EQ(errorNumberOf([] { vb::CDbl(u("1e400")); }), 6);
    // 1e39 is an ordinary double but lies above the largest float, about 3.4e38.
    EXPECT_EQ(errorNumberOf([] { vb::CSng(1e39); }), 6);
    EXPECT_EQ(errorNumberOf([] { vb::CDbl(QVariant()); }), 94);

    // Currency keeps four decimals and rounds halves to even: 0.00005 goes down to 0, 0.00015 up
    // to 0.0002. The largest value is the highest signed 64-bit integer divided by 10000, and one
    // more unit in the last place overflows.
    const struct {
        QVariant v;
        const char *expected;
        int error;
    } cur[] = {
        {u("1.23456"), "1.2346", 0},
        {u("0.00005"), "0", 0},       // half to even
        {u("0.00015"), "0.0002", 0},
        {2.5, "2.5", 0},
        {0.1, "0.1", 0},
        {u("922337203685477.5807"), "922337203685477.5807", 0},
        {u("922337203685477.5808"), "", 6},
        {1e16, "", 6},
        {u("abc"), "", 13},
    };
    for (const auto &c : cur) {
        SCOPED_TRACE(c.v.toString().toStdString());
        Decimal got;
        EXPECT_EQ(errorNumberOf([&] { got = vb::CCur(c.v); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(got.toString(), u(c.expected));
            // The scale is 4 even where the text is shorter: 2.5 prints without the trailing zeros
            // it holds.
            EXPECT_EQ(got.scale(), 4);
        }
    }
}

TEST(VbConv, cstrWritesNumbersAsVbDoes)
{
    // Doubles are written with at most fifteen significant digits, which hides the binary error of
    // 0.1 + 0.2. Plain notation ends at 1e15 and below 0.0001, where an exponent of at least two
    // digits takes over. Minus zero loses its sign. In dates the month and day are padded to two
    // digits, but the hour is not.
    const struct {
        QVariant v;
        const char *expected;
    } cases[] = {
        {5, "5"},
        {8.5, "8.5"},
        {-3.0, "-3"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {-0.0, "0"},
        {QVariant(2.5f), "2.5"},
        {true, "True"},
        {false, "False"},
        {dec("12.50"), "12.5"},
        {u("text"), "text"},
        {QDate(2024, 3, 5), "2024/03/05"},
        {QDateTime(QDate(2024, 3, 5), QTime(9, 5, 3)), "2024/03/05 9:05:03"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(vb::CStr(c.v), u(c.expected));
    }
    EXPECT_EQ(errorNumberOf([] { vb::CStr(QVariant()); }), 94);
    // Text differs from CStr on a null value: it gives an empty string where CStr raises 94.
    EXPECT_EQ(vb::Text(QVariant()), QString());
    EXPECT_EQ(vb::Text(QVariant(42)), u("42"));
    EXPECT_EQ(vb::Text(u("abc")), u("abc"));
}

TEST(VbConv, isNumeric)
{
    // Judges the form, not the size: "1e999" counts as numeric although a text such as "1e400"
    // overflows in CDbl. Incomplete numbers like "1e" and "&H" are refused, even though Val reads
    // 1 from the first. Null and dates answer false without an error.
    const struct {
        QVariant v;
        bool expected;
    } cases[] = {
        {u("12"), true},    {u(" -1.5 "), true}, {u("1e5"), true},   {u("1,234"), true}, {u("&H1F"), true},
        {u(".5"), true},    {u("１２"), true},    {u("1e999"), true}, {5, true},          {2.5, true},
        {true, true},       {dec("1.5"), true},  {u(""), false},     {u("  "), false},   {u("abc"), false},
        {u("12abc"), false}, {u("."), false},    {u("-"), false},    {u("1.2.3"), false}, {u("1e"), false},
        {u(",5"), false},   {u("&H"), false},    {QVariant(), false}, {QDate(2024, 1, 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v.toString().toStdString());
        EXPECT_EQ(vb::IsNumeric(c.v), c.expected);
    }
}

TEST(VbConv, trimRemovesHalfAndFullWidthBlanksOnly)
{
    const QString text = u("\u3000 a b\u3000 ");
    EXPECT_EQ(vb::Trim(text), u("a b"));
    EXPECT_EQ(vb::LTrim(text), u("a b\u3000 "));
    EXPECT_EQ(vb::RTrim(text), u("\u3000 a b"));
    // Tabs are not blanks here, although Val skips them.
    EXPECT_EQ(vb::Trim(u("\ta\t")), u("\ta\t"));
    EXPECT_EQ(vb::Trim(u(" \u3000 ")), QString());
    // Padded fields: long runs of blanks, a full-width blank at any place among them.
    for (int run = 0; run <= 13; ++run) {
        // The -1 pass leaves the run all half-width; each later pass puts one full-width blank at
        // another position. With run 0 only the -1 pass happens, on an empty tail.
        for (int at = -1; at < run; ++at) {
            QString tail(run, u' ');
            if (at >= 0)
                tail[at] = QChar(0x3000);
            SCOPED_TRACE(std::to_string(run) + " " + std::to_string(at));
            EXPECT_EQ(vb::RTrim(u("x ") + tail), u("x"));
            EXPECT_EQ(vb::Trim(tail + u("y") + tail), u("y"));
            EXPECT_EQ(vb::RTrim(tail), QString());
        }
    }
}

// Halves round away from zero here, unlike in CInt: 2.5 with "0" gives 3, where CInt gives 2. A
// carry may add a digit, as when 99.995 becomes 100.00.
TEST(VbConv, formatNumberPatterns)
{
    // A 0 always writes a digit, a # only where there is one, so zero under "#" is empty, and 12
    // under "#0.###" keeps its bare point. Digits beyond the pattern are not cut. Literals sit
    // between digits filled from the right: 1234567 gives 123-4567. Semicolons separate the
    // patterns for positive, negative and zero values, and the negative one writes no sign of its
    // own. An @ pads with blanks on the left.
    const struct {
        const char *value;
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"1234.5", "#,##0.000", "1,234.500"},
        {"1234567.8915", "#,##0.000", "1,234,567.892"},
        {"-1234.5", "#,##0.000", "-1,234.500"},
        {"0", "#,##0.000", "0.000"},
        {"0.0005", "#,##0.000", "0.001"},        // half away from zero
        {"-0.0005", "#,##0.000", "-0.001"},
        {"-0.0004", "#,##0.000", "0.000"},       // rounds to zero: no sign
        {"1234567", "#,##0", "1,234,567"},
        {"999", "#,##0", "999"},
        {"0.5", "#,##0", "1"},
        {"2.5", "0", "3"},
        {"-2.5", "0", "-3"},
        {"5", "00", "05"},
        {"123", "000000", "000123"},
        {"1234567", "000", "1234567"},
        {"0", "#", ""},
        {"0", "#0", "0"},
        {"12", "#0.###", "12."},
        {"12.5", "#0.###", "12.5"},
        {"12.34567", "#0.#####", "12.34567"},
        {"1234", "#,##0.###", "1,234."},
        {"1234.567", "##,##0.##", "1,234.57"},
        {"0", "##,###", ""},
        {"23456", "##,###", "23,456"},
        {"12.5", "0000000000.000", "0000000012.500"},
        {"1.5", "00000000000.00000", "00000000001.50000"},
        {"0.05", "0.0", "0.1"},
        {"1.005", "0.00", "1.01"},
        {"99.995", "#,##0.00", "100.00"},
        {"12.5", ".00", "12.50"},
        {"5", "@@@", "  5"},
        {"12345", "@@@", "12345"},
        {"1234567", "000-0000", "123-4567"},
        {"0.25", "0%", "25%"},
        {"-1234", "#,##0;(#,##0)", "(1,234)"},
        {"0", "#,##0;(#,##0);\"ゼロ\"", "ゼロ"},
        {"1234567", "#,##0,", "1,235"},          // a trailing comma scales by a thousand
        {"7", "\"No.\"000", "No.007"},
        {"3", "", "3"},
        {"5", "\"なし\"", "なし"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.pattern);
        EXPECT_EQ(vb::FormatNumber(D(c.value), u(c.pattern)), u(c.expected));
    }
}

TEST(VbConv, formatNumberOfDoublesUsesTheirDecimalValue)
{
    // The double is first taken as its decimal value of fifteen digits and then rounded, so 2.675,
    // stored slightly too low, still gives 2.68. Large values are written out in full, without an
    // exponent.
    const struct {
        double value;
        const char *pattern;
        const char *expected;
    } cases[] = {
        {1.005, "0.00", "1.01"},   // the double lies below 1.005; its fifteen digits do not
        {2.675, "#,##0.00", "2.68"},
        {0.1 + 0.2, "0.000000000000000", "0.300000000000000"},
        {1234.5, "#,##0.000", "1,234.500"},
        {-0.5, "0", "-1"},
        {1e20, "#,##0", "100,000,000,000,000,000,000"},
        {0.0, "0.0", "0.0"},
        {8.5, "@@@@", " 8.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.value));
        EXPECT_EQ(vb::FormatNumber(c.value, u(c.pattern)), u(c.expected));
    }
}

} // namespace
