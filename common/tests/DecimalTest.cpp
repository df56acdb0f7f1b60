/*
 * Checks exact decimal arithmetic on a signed 64-bit mantissa with up to 18 decimal places:
 * reading text, the four operations, rounding, text and double conversion, and comparison. Most
 * tests walk a table of inputs and expected texts, building values with D and comparing through
 * toString. Because toString drops trailing zeros and equality ignores scale, the tests read
 * mantissa() or scale() where the stored form matters. Errors are caught by errorNumberOf, which
 * gives 6 for overflow, 11 for division by zero and 0 when nothing is raised.
 */
#include "common/Decimal.h"
#include "common/NlError.h"

#include <QVariant>
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// ADD_FAILURE does not stop the test, so a mistyped literal is reported by its text and the test
// goes on with a zero Decimal instead of reading an empty optional.
Decimal D(const char *text)
{
    const auto d = Decimal::parse(QString::fromUtf8(text));
    if (!d)
        ADD_FAILURE() << "not a decimal: " << text;
    return d.value_or(Decimal());
}

using nalotest::errorNumberOf;

TEST(Decimal, parseKeepsTheWrittenPlacesAndRefusesAnythingElse)
{
    // The mantissa holds the written digits without the point, so " 12.3400 " is 123400 at scale
    // 4. In the two 19-place rows the dropped digit is an exact half: ...678|5 stays at the even
    // 678, ...679|5 goes up to 680.
    const struct {
        const char *text;
        bool ok;
        qint64 mantissa;
        int scale;
    } cases[] = {
        {"123", true, 123, 0},
        {"-1.5", true, -15, 1},
        {"+0.25", true, 25, 2},
        {" 12.3400 ", true, 123400, 4},
        {".5", true, 5, 1},
        {"7.", true, 7, 0},
        {"9223372036854775807", true, std::numeric_limits<qint64>::max(), 0},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min(), 0},
        // 19 places: the last is rounded half to even into 18.
        {"0.1234567890123456785", true, 123456789012345678, 18},
        {"0.1234567890123456795", true, 123456789012345680, 18},
        {"9223372036854775808", false, 0, 0},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"abc", false, 0, 0},
        {"1.2.3", false, 0, 0},
        {"1e5", false, 0, 0},
        {"1,000", false, 0, 0},
        {"-", false, 0, 0},
        {"1 2", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = Decimal::parse(QString::fromUtf8(c.text));
        // This has to be an ASSERT: it leaves the test on a mismatch, before d is read while
        // empty.
        ASSERT_EQ(d.has_value(), c.ok);
        if (c.ok) {
            // Mantissa and scale are compared one by one, because 12.34 and 12.3400 are equal as
            // Decimals.
            EXPECT_EQ(d->mantissa(), c.mantissa);
            EXPECT_EQ(d->scale(), c.scale);
        }
    }
}

TEST(Decimal, arithmeticIsExact)
{
    EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
    EXPECT_EQ((D("0.1") + D("0.2")).toString(), QStringLiteral("0.3"));
    // The product is 12100 at scale 4 and prints as 1.21, so the text cannot show the places kept;
    // the next line reads the scale itself.
    EXPECT_EQ((D("1.10") * D("1.10")).toString(), QStringLiteral("1.21"));
    EXPECT_EQ((D("1.10") * D("1.10")).scale(), 4);   // places add up in a product
    EXPECT_EQ((D("-2.5") * Decimal(4)).toString(), QStringLiteral("-10"));
    EXPECT_EQ((D("100") - D("0.001")).toString(), QStringLiteral("99.999"));
    EXPECT_EQ((-D("3.25")).toString(), QStringLiteral("-3.25"));
    // Ten times 0.1 is exactly 1, which a double does not give.
    Decimal sum;
    for (int i = 0; i < 10; ++i)
        sum = sum + D("0.1");
    EXPECT_EQ(sum, Decimal(1));
}

TEST(Decimal, productWhosePlacesDoNotFitKeepsThePlacesThatFit)
{
    // 12193263123451.18122114 exactly: 14 integer digits leave room for 5 places.
    const Decimal p = D("123456789.1234") * D("98765.4321");
    // With 5 places the mantissa is 1219326312345118122, below the 64-bit limit of about 9.22E18;
    // a sixth place would make it about 1.2E19.
    EXPECT_EQ(p.toString(), QStringLiteral("12193263123451.18122"));
    // 99999999989900.00000001: the places that fit are zeros.
    EXPECT_EQ((D("99999.99999") * D("999999999.999")).toString(), QStringLiteral("99999999989900"));
    // Beyond 18 places: 1E-20 rounds to 0 at 18 places.
    EXPECT_EQ((D("0.0000000001") * D("0.0000000001")).toString(), QStringLiteral("0"));
    // 1E-9 squared is 1E-18, the smallest positive value 18 places can hold, so nothing is rounded
    // away here.
    EXPECT_EQ((D("0.000000001") * D("0.000000001")).toString(), QStringLiteral("0.000000000000000001"));
}

TEST(Decimal, overflowAndDivisionByZeroRaiseTheVbErrors)
{
    const Decimal max = Decimal(std::numeric_limits<qint64>::max());
    const Decimal min = Decimal(std::numeric_limits<qint64>::min());
    EXPECT_EQ(errorNumberOf([&] { (void)(max + Decimal(1)); }), 6);
    EXPECT_EQ(errorNumberOf([&] { (void)(min - Decimal(1)); }), 6);
    EXPECT_EQ(errorNumberOf([&] { (void)(max * Decimal(2)); }), 6);
    // The lowest value is -2^63 but the highest is 2^63 - 1, so its negation has no 64-bit
    // mantissa.
    EXPECT_EQ(errorNumberOf([&] { (void)(-min); }), 6);
    // The quotient 1E18 would fit as a whole number; the two places asked for need a mantissa of
    // 1E20, and that overflows.
    EXPECT_EQ(errorNumberOf([&] { (void)Decimal(1).divide(D("0.000000000000000001"), 2); }), 6);
    // Widening to 4 places multiplies the mantissa by 10000, here to 1E19, past the limit.
    EXPECT_EQ(errorNumberOf([&] { (void)D("1000000000000000").withScale(4); }), 6);
    EXPECT_EQ(errorNumberOf([&] { (void)Decimal::fromDouble(1e20); }), 6);
    EXPECT_EQ(errorNumberOf([&] { (void)Decimal(5).divide(D("0.00"), 2); }), 11);
    // Reaching the largest value exactly is no overflow, so the expected number is 0.
    EXPECT_EQ(errorNumberOf([&] { (void)(max - Decimal(1) + Decimal(1)); }), 0);

    // The message needs the exception object, so it is caught here directly; FAIL marks the path
    // on which nothing was thrown.
    try {
        (void)(max + max);
        FAIL() << "no overflow";
    } catch (const NlError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("オーバーフローしました。"));
    }
    try {
        (void)Decimal(1).divide(Decimal(0));
        FAIL() << "no division error";
    } catch (const NlError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("0 で除算しました。"));
    }
}

TEST(Decimal, divideRoundsHalfToEvenAtTheGivenPlaces)
{
    // Ties go to the even neighbour whatever the sign: 5 / 2 is 2.5 and gives 2, 7 / 2 is 3.5 and
    // gives 4. The last row is a quotient far below 18 places, which becomes 0 and raises nothing.
    const struct {
        const char *a, *b;
        int places;
        const char *expected;
    } cases[] = {
        {"10", "3", 4, "3.3333"},
        {"2", "3", 0, "1"},
        {"1", "8", 2, "0.12"},     // 0.125: even neighbour
        {"3", "8", 2, "0.38"},     // 0.375: even neighbour
        {"-1", "8", 2, "-0.12"},
        {"-3", "-8", 2, "0.38"},
        {"1", "3", 18, "0.333333333333333333"},
        {"123.456", "0.001", 0, "123456"},
        {"5", "2", 0, "2"},
        {"7", "2", 0, "4"},
        {"9223372036854775807", "1", 0, "9223372036854775807"},
        {"0.000000000000000001", "9223372036854775807", 18, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(D(c.a).divide(D(c.b), c.places).toString(), QString::fromUtf8(c.expected));
    }
}

TEST(Decimal, roundingModes)
{
    // The modes part at an exact half: 1.2345 at 3 places gives 1.234 to even and 1.235 away from
    // zero. 1.23451 lies past the half, so both round up. A negative value rounded to zero prints
    // without a sign, and asking for more places than a value has leaves its text unchanged.
    const struct {
        const char *value;
        int places;
        const char *even, *away, *trunc;
    } cases[] = {
        {"2.5", 0, "2", "3", "2"},
        {"3.5", 0, "4", "4", "3"},
        {"-2.5", 0, "-2", "-3", "-2"},
        {"-3.5", 0, "-4", "-4", "-3"},
        {"1.2345", 3, "1.234", "1.235", "1.234"},
        {"1.23451", 3, "1.235", "1.235", "1.234"},
        {"-0.0001", 0, "0", "0", "0"},
        {"12.5", 4, "12.5", "12.5", "12.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.places));
        const Decimal v = D(c.value);
        EXPECT_EQ(v.roundedEven(c.places).toString(), QString::fromUtf8(c.even));
        EXPECT_EQ(v.roundedAway(c.places).toString(), QString::fromUtf8(c.away));
        EXPECT_EQ(v.truncated(c.places).toString(), QString::fromUtf8(c.trunc));
    }
}

TEST(Decimal, textForms)
{
    // In the last row the text has 19 places, so parse has already rounded ...77580|8 to ...77581
    // before either text form is made.
    const struct {
        const char *value;
        int places;
        const char *plain, *fixed;
    } cases[] = {
        {"12.50", 2, "12.5", "12.50"},
        {"-3", 1, "-3", "-3.0"},
        {"0.0001", 4, "0.0001", "0.0001"},
        {"0.0001", 2, "0.0001", "0.00"},
        {"-0.005", 2, "-0.005", "-0.01"},   // shown places round half away from zero
        {"0", 0, "0", "0"},
        {"-9223372036854775808", 0, "-9223372036854775808", "-9223372036854775808"},
        {"-0.9223372036854775808", 3, "-0.922337203685477581", "-0.922"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(D(c.value).toString(), QString::fromUtf8(c.plain));
        EXPECT_EQ(D(c.value).toFixed(c.places), QString::fromUtf8(c.fixed));
    }
    // The fraction is cut toward zero; rounding down would give -13.
    EXPECT_EQ(D("-12.75").toInt64Truncated(), -12);
    EXPECT_DOUBLE_EQ(D("0.1").toDouble(), 0.1);
    EXPECT_EQ(D("1.5").withScale(4).mantissa(), 15000);
    EXPECT_EQ(D("1.00005").withScale(4).toString(), QStringLiteral("1"));   // half to even

    // A Decimal inside a QVariant converts as its value.
    const QVariant v = QVariant::fromValue(D("-12.50"));
    EXPECT_EQ(v.toString(), QStringLiteral("-12.5"));
    EXPECT_DOUBLE_EQ(v.toDouble(), -12.5);
    // The two variants hold different scales, 2 and 1, and still have to compare equal.
    EXPECT_EQ(v, QVariant::fromValue(D("-12.5")));
}

TEST(Decimal, fromDoubleRoundsHalfToEvenOnTheDecimalValue)
{
    // 0.00005 at 4 places is half a unit and goes to the even 0; 0.00015 is one and a half units
    // and goes to 2, giving 0.0002. Both count as ties only when the double is taken by its short
    // decimal value, as in the 2.675 row.
    const struct {
        double v;
        int places;
        const char *expected;
    } cases[] = {
        {0.1, 4, "0.1"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {0.00005, 4, "0"},
        {0.00015, 4, "0.0002"},
        {2.675, 2, "2.68"},    // the double is 2.67499999...; its decimal value is 2.675
        {1234567.891, 4, "1234567.891"},
        {0.0, 4, "0"},
        {1e-30, 4, "0"},
        {-123456789012345.0, 4, "-123456789012345"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(Decimal::fromDouble(c.v, c.places).toString(), QString::fromUtf8(c.expected));
    }
}

TEST(Decimal, compareIgnoresScale)
{
    EXPECT_EQ(D("1.50"), D("1.5"));
    // The mantissas are -1 and -5, so comparing them without their scales would reverse the order.
    EXPECT_LT(D("-1"), D("-0.5"));
    EXPECT_LT(D("-0.5"), Decimal());
    EXPECT_GT(D("0.000000000000000001"), Decimal());
    // Both sides have the mantissa 9223372036854775807, at scales 0 and 4. Bringing the left one
    // to scale 4 would not fit 64 bits, yet the comparison must neither overflow nor call them
    // equal.
    EXPECT_GT(Decimal(std::numeric_limits<qint64>::max()), D("922337203685477.5807"));
    EXPECT_NE(D("2"), D("2.000000000000000001"));
}

} // namespace
