#pragma once
// Jet's decimal, the exact number a free condition computes over quantities and prices: a mantissa
// below 2^96 (28 and some digits, up to 79228162514264337593543950335) and a scale of 0 to 28 places,
// as the database engine's Decimal holds one. Results that need more digits than that are rounded
// half to even to the places that fit (a quotient to 28 places, or fewer where its whole part takes
// more of the mantissa); a result whose whole part needs more than the mantissa is Overflow (6);
// a division by zero is error 11. Zero has no sign: -0 is 0 and writes as "0".
#include <QString>
#include <optional>

class Decimal;

class JetDecimal {
public:
    static constexpr int MaxScale = 28;

    JetDecimal() = default;                     // 0
    JetDecimal(qint64 whole);                   // NOLINT: whole numbers convert implicitly
    explicit JetDecimal(const Decimal &d);

    // "123", "-1.5", "+0.25", "1.5E-7", " 12.3400 " (blanks trimmed): the number as Jet's decimal
    // holds it, places beyond 28 (or beyond what the mantissa holds) rounded half to even. nullopt
    // for a text that is no number, and for one past the largest decimal.
    static std::optional<JetDecimal> parse(QStringView text);
    // A double as the decimal of its shortest text that reads back as it (2.3, not
    // 2.29999999999999982236431605997495353221893310546875), as a decimal holds it; nullopt past
    // the largest decimal (and for infinities and NaN).
    static std::optional<JetDecimal> fromDouble(double v);

    int scale() const { return m_scale; }
    bool isZero() const { return m_mantissa == 0; }
    bool isNegative() const { return m_mantissa < 0; }

    // Every digit, no exponent, no trailing zeros after the point ("0.000001", "-12.5", "0").
    QString toString() const;
    // The double nearest to the value.
    double toDouble() const;

    JetDecimal operator+(const JetDecimal &o) const;
    JetDecimal operator-(const JetDecimal &o) const;
    JetDecimal operator*(const JetDecimal &o) const;
    JetDecimal operator/(const JetDecimal &o) const;
    JetDecimal operator-() const;
    JetDecimal abs() const { return isNegative() ? -*this : *this; }

    // To places places (0..28): half to even (Round), toward zero (Fix), down (Int).
    JetDecimal roundedEven(int places) const;
    JetDecimal truncated(int places = 0) const;
    JetDecimal floored() const;

    int compare(const JetDecimal &o) const;
    bool operator==(const JetDecimal &o) const { return compare(o) == 0; }
    bool operator!=(const JetDecimal &o) const { return compare(o) != 0; }
    bool operator<(const JetDecimal &o) const { return compare(o) < 0; }
    bool operator>(const JetDecimal &o) const { return compare(o) > 0; }

private:
    __int128 m_mantissa = 0;   // |m_mantissa| < 2^96
    int m_scale = 0;
    friend struct JetDecimalAccess;
};
