#pragma once
// Exact decimal numbers for money, prices, quantities and tax (VB Currency and Jet Decimal):
// a 64-bit mantissa and a scale of 0 to 18 places. Never binary floating point.
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

class Decimal {
public:
    // The places a decimal holds.
    static constexpr int MaxPlaces = 18;

    Decimal() = default;                                   // 0
    Decimal(qint64 whole);                                 // NOLINT: integers convert implicitly
    static Decimal fromMantissa(qint64 mantissa, int scale);

    // "123", "-1.5", "+0.25", " 12.3400 " (blanks trimmed); no exponent, no grouping. Empty or bad: nullopt.
    static std::optional<Decimal> parse(const QString &text);
    // A double converted the way VB's CCur does: rounded half to even at 4 places.
    static Decimal fromDouble(double v, int places = 4);

    qint64 mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }

    // Round to `places` places: half to even (VB CCur, CLng) or half away from zero (Jet, Format).
    Decimal roundedEven(int places) const;
    Decimal roundedAway(int places) const;
    Decimal truncated(int places) const;                  // toward zero
    // Exactly `places` places (0..18): fewer rounded half to even, more padded; too large -> NlError 6.
    Decimal withScale(int places) const;

    // Plain text without trailing zeros after the point ("12.5", "-3", "0.0001").
    QString toString() const;
    // Text with exactly `places` places ("12.50").
    QString toFixed(int places) const;
    double toDouble() const;
    qint64 toInt64Truncated() const;

    bool isZero() const { return m_mantissa == 0; }
    bool isNegative() const { return m_mantissa < 0; }

    // Exact arithmetic; overflow of the 64-bit mantissa throws NlError 6 ("オーバーフローしました。").
    // A result whose integer part fits but whose places do not (a product of two long fractions)
    // keeps the places that fit, rounded half to even.
    Decimal operator+(const Decimal &o) const;
    Decimal operator-(const Decimal &o) const;
    Decimal operator*(const Decimal &o) const;
    Decimal operator-() const;
    // Division to `places` places, rounded half to even. Division by zero throws NlError 11.
    Decimal divide(const Decimal &o, int places = 4) const;

    int compare(const Decimal &o) const;
    bool operator==(const Decimal &o) const { return compare(o) == 0; }
    bool operator!=(const Decimal &o) const { return compare(o) != 0; }
    bool operator<(const Decimal &o) const { return compare(o) < 0; }
    bool operator<=(const Decimal &o) const { return compare(o) <= 0; }
    bool operator>(const Decimal &o) const { return compare(o) > 0; }
    bool operator>=(const Decimal &o) const { return compare(o) >= 0; }

private:
    qint64 m_mantissa = 0;
    int m_scale = 0;
};
Q_DECLARE_METATYPE(Decimal)
