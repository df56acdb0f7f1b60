#include "Decimal.h"

#include "NlError.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

using i128 = __int128;
constexpr int MaxScale = Decimal::MaxPlaces;

[[noreturn]] void overflow()
{
    NlError::raiseRunTime(6, QStringLiteral("Decimal"));
}

// Powers of ten up to 10^38, worked out once: parsing and rounding ask for them at every digit.
constexpr auto kPowersOfTen = [] {
    std::array<i128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

i128 pow10(int n)
{
    if (n >= 0 && n < int(kPowersOfTen.size()))
        return kPowersOfTen[size_t(n)];
    i128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

bool fitsInt64(i128 v)
{
    return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max();
}

enum class Round { HalfEven, HalfAway, TowardZero };

// v / 10^n rounded by mode; v fits in 96 bits or so, n at most 38.
i128 divPow10(i128 v, int n, Round mode)
{
    if (n <= 0)
        return v;
    if (n > 38)
        return 0;   // only reached by half-even rounding of values far below one unit
    const i128 d = pow10(n);
    i128 q = v / d;
    const i128 r = v % d;            // same sign as v
    if (r == 0)
        return q;
    const bool neg = v < 0;
    const i128 absR = neg ? -r : r;
    bool away = false;
    switch (mode) {
    case Round::TowardZero: away = false; break;
    case Round::HalfAway: away = absR * 2 >= d; break;
    case Round::HalfEven:
        away = absR * 2 > d || (absR * 2 == d && (q % 2 != 0));
        break;
    }
    if (away)
        q += neg ? -1 : 1;
    return q;
}

// Brings an exact value (mantissa m at scale s) into range: scale at most 18 and a 64-bit mantissa.
// Trailing zeros go first; when the value still does not fit, its fraction is rounded half to even
// to the places that fit. An integer part beyond 64 bits overflows.
Decimal fit(i128 m, int s)
{
    if (s < 0) {
        for (; s < 0; ++s) {
            m *= 10;
            if (!fitsInt64(m))
                overflow();
        }
    }
    // Exact first: drop trailing zeros of the fraction while the value does not fit.
    while (s > 0 && (s > MaxScale || !fitsInt64(m)) && m % 10 == 0) {
        m /= 10;
        --s;
    }
    if (s > MaxScale || !fitsInt64(m)) {
        // Round once (rounding digit by digit would round twice).
        int k = std::max(0, s - MaxScale);
        i128 r = divPow10(m, k, Round::HalfEven);
        while (!fitsInt64(r)) {
            if (k >= s)
                overflow();
            ++k;
            r = divPow10(m, k, Round::HalfEven);
        }
        m = r;
        s -= k;
    }
    return Decimal::fromMantissa(qint64(m), s);
}

Decimal rescaleDown(const Decimal &d, int places, Round mode)
{
    if (places < 0)
        places = 0;
    if (places >= d.scale())
        return d;
    const i128 m = divPow10(d.mantissa(), d.scale() - places, mode);
    return Decimal::fromMantissa(qint64(m), places);
}

QString digitsOf(qint64 m)
{
    // Magnitude as text, safe for the most negative mantissa.
    const quint64 a = m < 0 ? quint64(0) - quint64(m) : quint64(m);
    return QString::number(a);
}

} // namespace

Decimal::Decimal(qint64 whole) : m_mantissa(whole), m_scale(0) {}

Decimal Decimal::fromMantissa(qint64 mantissa, int scale)
{
    if (scale < 0 || scale > MaxScale)
        return fit(mantissa, scale);
    Decimal d;
    d.m_mantissa = mantissa;
    d.m_scale = scale;
    return d;
}

std::optional<Decimal> Decimal::parse(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = int(t.size());
    bool neg = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        neg = t[i] == u'-';
        ++i;
    }
    i128 m = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool dropped = false;       // fraction digits beyond what 18 places hold
    int firstDropped = -1;
    bool stickyDropped = false;
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int dgt = c.unicode() - u'0';
        ++digits;
        if (point && scale >= MaxScale) {
            if (!dropped) {
                dropped = true;
                firstDropped = dgt;
            } else if (dgt != 0) {
                stickyDropped = true;
            }
            continue;
        }
        m = m * 10 + dgt;
        if (m > pow10(36))
            return std::nullopt;    // far beyond any 64-bit mantissa
        if (point)
            ++scale;
    }
    if (digits == 0)
        return std::nullopt;
    if (dropped) {
        // Half to even on the digits that did not fit into 18 places.
        if (firstDropped > 5 || (firstDropped == 5 && (stickyDropped || m % 2 != 0)))
            m += 1;
    }
    if (neg)
        m = -m;
    try {
        return fit(m, scale);
    } catch (const NlError &) {
        return std::nullopt;
    }
}

Decimal Decimal::fromDouble(double v, int places)
{
    if (!std::isfinite(v))
        overflow();
    if (places < 0)
        places = 0;
    if (places > MaxScale)
        places = MaxScale;
    // The double's fifteen significant digits are its decimal value (as VB shows and converts it).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    // buf: [-]d.dddddddddddddde[+-]xx
    const char *p = buf;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    QByteArray digits;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.append(*p);
    const int exp10 = std::atoi(p + 1);   // value = 0.digits * 10^(exp10+1)
    // mantissa (15 digits) * 10^(exp10 - 14)
    i128 m = 0;
    for (char c : digits)
        m = m * 10 + (c - '0');
    int scale = 14 - exp10;    // value = m / 10^scale
    if (scale < 0) {
        if (-scale > 5)        // |v| >= 1e20: no 64-bit mantissa holds it
            overflow();
        m *= pow10(-scale);
        scale = 0;
    }
    if (scale > places) {
        const int drop = scale - places;
        m = drop > 38 ? 0 : divPow10(m, drop, Round::HalfEven);
        scale = places;
    }
    if (neg)
        m = -m;
    return fit(m, scale);
}

Decimal Decimal::roundedEven(int places) const { return rescaleDown(*this, places, Round::HalfEven); }
Decimal Decimal::roundedAway(int places) const { return rescaleDown(*this, places, Round::HalfAway); }
Decimal Decimal::truncated(int places) const { return rescaleDown(*this, places, Round::TowardZero); }

Decimal Decimal::withScale(int places) const
{
    if (places < 0)
        places = 0;
    if (places > MaxScale)
        places = MaxScale;
    if (places <= m_scale)
        return rescaleDown(*this, places, Round::HalfEven);
    const i128 m = i128(m_mantissa) * pow10(places - m_scale);
    if (!fitsInt64(m))
        overflow();
    return fromMantissa(qint64(m), places);
}

QString Decimal::toString() const
{
    qint64 m = m_mantissa;
    int s = m_scale;
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    QString digits = digitsOf(m);
    if (s > 0) {
        if (digits.size() <= s)
            digits = QString(s - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - s, u'.');
    }
    if (m < 0)
        digits.prepend(u'-');
    return digits;
}

QString Decimal::toFixed(int places) const
{
    if (places < 0)
        places = 0;
    if (places > MaxScale)
        places = MaxScale;
    // Shown places round half away from zero, as Format does.
    const Decimal r = rescaleDown(*this, places, Round::HalfAway);
    i128 m = i128(r.m_mantissa) * pow10(places - r.m_scale);
    const bool neg = m < 0;
    if (neg)
        m = -m;
    QString digits;
    if (m == 0)
        digits = QStringLiteral("0");
    while (m > 0) {
        digits.prepend(QChar(u'0' + int(m % 10)));
        m /= 10;
    }
    if (places > 0) {
        if (digits.size() <= places)
            digits = QString(places - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - places, u'.');
    }
    if (neg)
        digits.prepend(u'-');
    return digits;
}

double Decimal::toDouble() const
{
    if (m_scale == 0)
        return double(m_mantissa);
    // Through the text, so the double is the nearest one to the exact value.
    return toString().toDouble();
}

qint64 Decimal::toInt64Truncated() const
{
    return qint64(divPow10(m_mantissa, m_scale, Round::TowardZero));
}

Decimal Decimal::operator+(const Decimal &o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const i128 a = i128(m_mantissa) * pow10(s - m_scale);
    const i128 b = i128(o.m_mantissa) * pow10(s - o.m_scale);
    return fit(a + b, s);
}

Decimal Decimal::operator-(const Decimal &o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const i128 a = i128(m_mantissa) * pow10(s - m_scale);
    const i128 b = i128(o.m_mantissa) * pow10(s - o.m_scale);
    return fit(a - b, s);
}

Decimal Decimal::operator*(const Decimal &o) const
{
    return fit(i128(m_mantissa) * i128(o.m_mantissa), m_scale + o.m_scale);
}

Decimal Decimal::operator-() const
{
    return fit(-i128(m_mantissa), m_scale);
}

Decimal Decimal::divide(const Decimal &o, int places) const
{
    if (o.m_mantissa == 0)
        NlError::raiseRunTime(11, QStringLiteral("Decimal"));
    if (places < 0)
        places = 0;
    if (places > MaxScale)
        places = MaxScale;
    // a/10^as / (b/10^bs) = (a * 10^bs) / (b * 10^as); long division digit by digit keeps
    // every intermediate inside 128 bits.
    const bool neg = (m_mantissa < 0) != (o.m_mantissa < 0);
    i128 num = i128(m_mantissa) * pow10(o.m_scale);
    i128 den = i128(o.m_mantissa) * pow10(m_scale);
    if (num < 0)
        num = -num;
    if (den < 0)
        den = -den;
    const i128 limit = i128(std::numeric_limits<qint64>::max()) + 1;
    i128 q = num / den;
    i128 r = num % den;
    if (q > limit)
        overflow();
    for (int i = 0; i < places; ++i) {
        r *= 10;
        q = q * 10 + r / den;
        r %= den;
        if (q > limit)
            overflow();
    }
    if (r * 2 > den || (r * 2 == den && q % 2 != 0))
        q += 1;
    if (neg)
        q = -q;
    return fit(q, places);
}

int Decimal::compare(const Decimal &o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const i128 a = i128(m_mantissa) * pow10(s - m_scale);
    const i128 b = i128(o.m_mantissa) * pow10(s - o.m_scale);
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {

// QVariant::toString() / toDouble() on a Decimal (as the database layer hands them out) give its
// value instead of an empty or zero result.
const bool g_convertersRegistered = [] {
    QMetaType::registerConverter<Decimal, QString>([](const Decimal &d) { return d.toString(); });
    QMetaType::registerConverter<Decimal, double>([](const Decimal &d) { return d.toDouble(); });
    return true;
}();

} // namespace
