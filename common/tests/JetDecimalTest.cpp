/*
 * Checks a wider decimal with a 96-bit mantissa and up to 28 places: reading text, the four
 * operations, rounding, ordering, and conversion from and to double and from Decimal. Fixed tables
 * cover the limits and the exact halves, with J reading the operands and S giving the text to
 * compare. A last test draws random values and checks that the operations agree with one another,
 * with no expected results written down. Zero must carry no sign, which is checked on the value
 * itself because its text would not show it.
 */
#include "common/JetDecimal.h"
#include "common/Decimal.h"

#include "testing/NaloTest.h"
#include <gtest/gtest.h>

#include <random>

namespace {

// A bad literal is reported without stopping the test and counts as zero from there on, so the
// optional is not read while empty.
JetDecimal J(const char *text)
{
    const auto d = JetDecimal::parse(QString::fromUtf8(text));
    if (!d)
        ADD_FAILURE() << "not a decimal: " << text;
    return d.value_or(JetDecimal());
}

QString S(const JetDecimal &d) { return d.toString(); }

// This is 2^96 - 1, the largest mantissa, here at scale 0.
const char kMax[] = "79228162514264337593543950335";

}  // namespace

// Texts read to every digit the decimal holds (28 places, a mantissa below 2^96), the rest rounded
// half to even; what is no number or lies past the largest decimal is none.
TEST(JetDecimal, readsTextsToEveryDigitItHolds)
{
    // A digit that cannot be kept may cost more than one place. 7922816251426433759354395033.55 at
    // one place is a tie that would round to the mantissa ...950336, one past the largest, so the
    // value falls back to no places and becomes ...5034. Likewise the largest value with .4 added
    // still reads, while with .5 it rounds to the even ...336 and gives none.
    const struct {
        const char *text;
        const char *value;   // nullptr: none
    } cases[] = {
        {"123", "123"},
        {" -1.50 ", "-1.5"},
        {"+.25", "0.25"},
        {"1.5E-7", "0.00000015"},
        {"2.5e+3", "2500"},
        {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
        {"0.00000000000000000000000000005", "0"},
        {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
        {"0.12345678901234567890123456785", "0.1234567890123456789012345678"},
        {"0.12345678901234567890123456795", "0.123456789012345678901234568"},
        {"0.123456789012345678901234567850001", "0.1234567890123456789012345679"},
        {kMax, kMax},
        {"-79228162514264337593543950335", "-79228162514264337593543950335"},
        {"79228162514264337593543950335.4", kMax},
        {"7922816251426433759354395033.55", "7922816251426433759354395034"},
        {"3.3333333333333333333333333333", "3.3333333333333333333333333333"},
        {"-0", "0"},
        {"-0.000", "0"},
        {"79228162514264337593543950336", nullptr},
        {"79228162514264337593543950335.5", nullptr},
        {"1e40", nullptr},
        {"", nullptr},
        {"abc", nullptr},
        {"1.2.3", nullptr},
        {"1e", nullptr},
        {"1,5", nullptr},
        {"-", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = JetDecimal::parse(QString::fromUtf8(c.text));
        // A null value in the row means the text must be refused; the ASSERT ends the test on a
        // mismatch.
        ASSERT_EQ(d.has_value(), c.value != nullptr);
        if (d) {
            EXPECT_EQ(S(*d), QString::fromUtf8(c.value));
            // "-0.000" could print as "0" and still hold a sign, so the flag is read directly.
            EXPECT_FALSE(d->isNegative() && d->isZero());
        }
    }
}

// Arithmetic as Jet's decimal computes it: exact while the result fits, else rounded half to even to
// the places that fit beside its whole part; a whole part past the mantissa Overflow (6), a division
// by zero 11. Zero has no sign.
TEST(JetDecimal, computesAsJetsDecimal)
{
    // Halves at the 28th place go to even: 5E-14 times 1E-15 is 5E-29 and gives 0, 1.5E-13 times
    // 1E-15 is 1.5E-28 and gives 2E-28. At the top, adding 0.5 to ...950334 stays on that even
    // number, but adding it to ...950335 rounds to 2^96 and overflows.
    // 39614081257132168796771975168 is 2^95, so doubling it is the smallest whole-number overflow.
    const struct {
        const char *a;
        char op;
        const char *b;
        const char *result;   // nullptr: the error below
        qint32 error;
    } cases[] = {
        {"1", '/', "3", "0.3333333333333333333333333333", 0},
        {"2", '/', "3", "0.6666666666666666666666666667", 0},
        {"10", '/', "3", "3.3333333333333333333333333333", 0},
        {"100", '/', "3", "33.333333333333333333333333333", 0},
        {"1", '/', "4", "0.25", 0},
        {"-7", '/', "2", "-3.5", 0},
        {"1", '/', "0.0000000000000000000000000001", "10000000000000000000000000000", 0},
        {"0.0000000000000000000000000001", '/', "2", "0", 0},
        {"0.0000000000000000000000000003", '/', "2", "0.0000000000000000000000000002", 0},
        {"0.0000000000000000000000000005", '/', "2", "0.0000000000000000000000000002", 0},
        {"0.3333333333333333333333333333", '*', "3", "0.9999999999999999999999999999", 0},
        {"9999999999999.999", '*', "999999999999.999", "9999999999999989000000000", 0},
        {"999999999.999", '*', "9999999999.999", "9999999999989000000.000001", 0},
        {"0.001", '*', "0.001", "0.000001", 0},
        {"0.00000000000001", '*', "0.00000000000001", "0.0000000000000000000000000001", 0},
        {"0.00000000000001", '*', "0.000000000000001", "0", 0},
        {"0.00000000000005", '*', "0.000000000000001", "0", 0},
        {"0.00000000000015", '*', "0.000000000000001", "0.0000000000000000000000000002", 0},
        {kMax, '+', "0.4", kMax, 0},
        {"79228162514264337593543950334", '+', "0.5", "79228162514264337593543950334", 0},
        {kMax, '-', kMax, "0", 0},
        {"-79228162514264337593543950335", '+', kMax, "0", 0},
        {"1.5", '-', "1.50", "0", 0},
        {"-1", '*', "0", "0", 0},
        {"0", '/', "-5", "0", 0},
        {"39614081257132168796771975168", '*', "2", nullptr, 6},
        {kMax, '+', "1", nullptr, 6},
        {kMax, '+', "0.5", nullptr, 6},
        {"-79228162514264337593543950335", '-', "1", nullptr, 6},
        {kMax, '/', "0.1", nullptr, 6},
        {"1", '/', "0", nullptr, 11},
        {"0", '/', "0.000", nullptr, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + ' ' + c.op + ' ' + c.b);
        // The operands are read outside the lambda, so that errorNumberOf sees errors of the
        // operation alone.
        const JetDecimal a = J(c.a), b = J(c.b);
        JetDecimal r;
        const qint32 error = nalotest::errorNumberOf([&] {
            r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '*' ? a * b : a / b;
        });
        EXPECT_EQ(error, c.error);
        // A row without a result expects an error, and then r still holds its initial value, which
        // says nothing about the operation.
        if (c.result) {
            EXPECT_EQ(S(r), QString::fromUtf8(c.result));
            EXPECT_FALSE(r.isNegative() && r.isZero());
        }
    }
}

// Rounding (Round half to even, Fix toward zero, Int down), comparison over every scale, and the
// double of a value and the value of a double.
TEST(JetDecimal, roundsComparesAndConverts)
{
    // 2.675 at 2 places is a tie between 267 and 268 and goes to the even 268, while 2.665 stays
    // at 266. The last row has its half at the 28th place, the finest the type can hold.
    const struct {
        const char *value;
        int places;
        const char *even, *fix;
    } rounds[] = {
        {"2.675", 2, "2.68", "2.67"}, {"2.665", 2, "2.66", "2.66"}, {"-2.5", 0, "-2", "-2"},
        {"-3.5", 0, "-4", "-3"},      {"0.5", 0, "0", "0"},         {"-0.4", 0, "0", "0"},
        {"12.3", 5, "12.3", "12.3"},  {"0.0000000000000000000000000005", 27, "0", "0"},
    };
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(S(J(r.value).roundedEven(r.places)), QString::fromUtf8(r.even));
        EXPECT_EQ(S(J(r.value).truncated(r.places)), QString::fromUtf8(r.fix));
    }
    EXPECT_EQ(S(J("-2.5").floored()), QStringLiteral("-3"));
    // The smallest negative fraction there is still takes the result down to -1; truncation would
    // give 0.
    EXPECT_EQ(S(J("-0.0000000000000000000000000001").floored()), QStringLiteral("-1"));
    EXPECT_EQ(S(J("2.9").floored()), QStringLiteral("2"));
    EXPECT_EQ(S(J("-2").floored()), QStringLiteral("-2"));

    // The list must stay in ascending order without equal values, since the loops take the
    // expected result from the positions alone. The last two entries share one mantissa at scales
    // 1 and 0, so only a comparison that heeds the scale separates them.
    const char *const ordered[] = {
        "-79228162514264337593543950335", "-1", "-0.0000000000000000000000000001", "0",
        "0.0000000000000000000000000001", "0.9999999999999999999999999999", "1", "1.0000000000000000000000000001",
        "7922816251426433759354395033.5", kMax,
    };
    for (size_t i = 0; i < std::size(ordered); ++i)
        for (size_t j = 0; j < std::size(ordered); ++j) {
            SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
            EXPECT_EQ(J(ordered[i]).compare(J(ordered[j])), i < j ? -1 : i > j ? 1 : 0);
        }
    EXPECT_EQ(J("1.50"), J("1.5"));
    EXPECT_EQ(J("-0"), J("0"));

    // The digits come from the short decimal form of the double, not from its binary value, which
    // is slightly above 0.1. The results are read without a check because these values fit.
    EXPECT_EQ(S(*JetDecimal::fromDouble(0.1)), QStringLiteral("0.1"));
    EXPECT_EQ(S(*JetDecimal::fromDouble(1e-7)), QStringLiteral("0.0000001"));
    EXPECT_EQ(S(*JetDecimal::fromDouble(123456789012.3456)), QStringLiteral("123456789012.3456"));
    EXPECT_EQ(S(*JetDecimal::fromDouble(-0.0)), QStringLiteral("0"));
    // A value too small for 28 places becomes zero, whereas one too large, or infinity, gives
    // none.
    EXPECT_EQ(S(*JetDecimal::fromDouble(1e-300)), QStringLiteral("0"));
    EXPECT_FALSE(JetDecimal::fromDouble(1e30).has_value());
    EXPECT_FALSE(JetDecimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(J("0.1").toDouble(), 0.1);
    // No double holds 2^96 - 1 exactly; the literal and the conversion must both round to the same
    // nearest one.
    EXPECT_EQ(J(kMax).toDouble(), 79228162514264337593543950335.0);
    EXPECT_EQ(S(JetDecimal(*Decimal::parse(QStringLiteral("-12.3400")))), QStringLiteral("-12.34"));
}

// Over random values of every scale: a + b - b is a, (a * b) / b is a where the product is exact,
// and the order of two values is the order of their difference's sign.
TEST(JetDecimal, arithmeticAgreesWithItselfOverRandomValues)
{
    // The fixed seed makes every run draw the same values, so a failure can be repeated.
    std::mt19937_64 random(112);
    const auto value = [&] {
        // From 1 to 28 digits keep the mantissa below 10^28 and so below 2^96, which is why the
        // parse at the end can be read without a check.
        const int digits = int(random() % 28) + 1;
        QString t;
        for (int i = 0; i < digits; ++i)
            t += QChar(u'0' + int(random() % 10));
        // The scale runs from 0 to the number of digits. At 0 no point is written; at the full
        // number the text starts with the point, as in ".25", which parse accepts.
        const int scale = int(random() % (digits + 1));
        if (scale > 0)
            t.insert(t.size() - scale, u'.');
        if (random() % 2)
            t.prepend(u'-');
        return *JetDecimal::parse(t);
    };
    for (int i = 0; i < 3000; ++i) {
        const JetDecimal a = value(), b = value();
        SCOPED_TRACE(S(a).toStdString() + " , " + S(b).toStdString());
        const JetDecimal d = a - b;
        // Rounding cannot spoil the sign: a difference small enough to vanish has room for all 28
        // places and is exact, and two values below 10^28 cannot overflow when subtracted.
        EXPECT_EQ(a.compare(b), d.isZero() ? 0 : d.isNegative() ? -1 : 1);
        // Keeps the product to 28 places and 29 significant digits, the text lengths counting sign
        // and point as well. Outside these bounds results may be rounded, and adding and then
        // subtracting b need not return a.
        if (a.scale() + b.scale() <= 28 && S(a).size() + S(b).size() < 30) {
            EXPECT_EQ(a + b - b, a);
            // Dividing by zero would raise error 11 and end the test.
            if (!b.isZero()) {
                EXPECT_EQ(a * b / b, a);
            }
        }
    }
}
