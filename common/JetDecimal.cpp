#include "JetDecimal.h"

#include "Decimal.h"
#include "NlError.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

using u64 = quint64;
using u128 = unsigned __int128;

// A magnitude of up to 384 bits: wide enough for a mantissa of 96 bits times 10^56 (two scales of
// 28 places), which aligning, multiplying and dividing two decimals ask for.
struct Big {
    std::array<u64, 6> limb{};   // least significant first

    static Big of(u128 v)
    {
        Big b;
        b.limb[0] = u64(v);
        b.limb[1] = u64(v >> 64);
        return b;
    }
    bool isZero() const
    {
        for (u64 l : limb)
            if (l)
                return false;
        return true;
    }
    // Below 2^96: what a decimal's mantissa holds.
    bool fitsMantissa() const
    {
        for (size_t i = 2; i < limb.size(); ++i)
            if (limb[i])
                return false;
        return limb[1] < (u64(1) << 32);
    }
    u128 low() const { return u128(limb[0]) | (u128(limb[1]) << 64); }
    int compare(const Big &o) const
    {
        for (size_t i = limb.size(); i-- > 0;)
            if (limb[i] != o.limb[i])
                return limb[i] < o.limb[i] ? -1 : 1;
        return 0;
    }
    // this * m + add; the numbers here never pass 384 bits.
    void mulSmall(u64 m, u64 add = 0)
    {
        u128 carry = add;
        for (u64 &l : limb) {
            const u128 t = u128(l) * m + carry;
            l = u64(t);
            carry = t >> 64;
        }
    }
    // this / d, the remainder returned.
    u64 divSmall(u64 d)
    {
        u128 rem = 0;
        for (size_t i = limb.size(); i-- > 0;) {
            const u128 cur = (rem << 64) | limb[i];
            limb[i] = u64(cur / d);
            rem = cur % d;
        }
        return u64(rem);
    }
    void add(const Big &o)
    {
        u128 carry = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            const u128 t = u128(limb[i]) + o.limb[i] + carry;
            limb[i] = u64(t);
            carry = t >> 64;
        }
    }
    void subtract(const Big &o)   // this >= o
    {
        u64 borrow = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            const u64 a = limb[i], b = o.limb[i];
            const u64 d = a - b - borrow;
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
            limb[i] = d;
        }
    }
    static Big product(const Big &a, const Big &b)   // the product fits
    {
        Big r;
        for (size_t i = 0; i < a.limb.size(); ++i) {
            if (!a.limb[i])
                continue;
            u128 carry = 0;
            for (size_t j = 0; i + j < r.limb.size(); ++j) {
                const u128 t = u128(a.limb[i]) * b.limb[j] + r.limb[i + j] + carry;
                r.limb[i + j] = u64(t);
                carry = t >> 64;
            }
        }
        return r;
    }
    int bitLength() const
    {
        for (size_t i = limb.size(); i-- > 0;)
            if (limb[i])
                return int(i * 64) + 64 - __builtin_clzll(limb[i]);
        return 0;
    }
    bool bit(int i) const { return (limb[size_t(i / 64)] >> (i % 64)) & 1; }
    void shiftLeftOne()
    {
        for (size_t i = limb.size(); i-- > 0;)
            limb[i] = (limb[i] << 1) | (i ? limb[i - 1] >> 63 : 0);
    }
    // this / d (d not zero), the remainder into rem: binary long division.
    Big dividedBy(const Big &d, Big &rem) const
    {
        Big q;
        rem = Big();
        for (int i = bitLength(); i-- > 0;) {
            rem.shiftLeftOne();
            rem.limb[0] |= u64(bit(i));
            if (rem.compare(d) >= 0) {
                rem.subtract(d);
                q.limb[size_t(i / 64)] |= u64(1) << (i % 64);
            }
        }
        return q;
    }
    void timesPowerOfTen(int n)
    {
        for (; n >= 19; n -= 19)
            mulSmall(10000000000000000000ULL);
        u64 p = 1;
        for (int i = 0; i < n; ++i)
            p *= 10;
        if (p != 1)
            mulSmall(p);
    }
};

[[noreturn]] void overflow()
{
    NlError::raiseRunTime(6, QStringLiteral("Decimal"));
}

u128 magnitude(__int128 m)
{
    return m < 0 ? u128(-m) : u128(m);
}

}  // namespace

// Builds a decimal from a sign, a magnitude and a scale (any scale from 0 up): places beyond 28,
// and beyond what 96 bits hold, are rounded off half to even, at once (a digit at a time would round
// twice). A whole part past 96 bits is Overflow (6).
struct JetDecimalAccess {
    static JetDecimal make(bool negative, Big mag, int scale)
    {
        if (scale < 0) {
            mag.timesPowerOfTen(-scale);
            scale = 0;
        }
        bool sticky = false;   // a digit dropped before the last one was not zero
        int last = 0;          // the last digit dropped
        bool dropped = false;
        const auto dropDigit = [&] {
            sticky = sticky || last != 0;
            last = int(mag.divSmall(10));
            dropped = true;
            --scale;
        };
        while (scale > JetDecimal::MaxScale)
            dropDigit();
        for (;;) {
            if (mag.fitsMantissa()) {
                Big r = mag;
                if (dropped && (last > 5 || (last == 5 && (sticky || (r.limb[0] & 1)))))
                    r.add(Big::of(1));
                if (r.fitsMantissa()) {
                    mag = r;
                    break;
                }
            }
            if (scale == 0)
                overflow();
            dropDigit();
        }
        JetDecimal d;
        const __int128 m = __int128(mag.low());
        d.m_mantissa = negative ? -m : m;
        d.m_scale = m == 0 ? 0 : scale;
        return d;
    }
    static Big mag(const JetDecimal &d) { return Big::of(magnitude(d.m_mantissa)); }

    enum class Mode { HalfEven, TowardZero, Down };
    // d to places places (0..28) by mode: the mantissa divided by a power of ten of at most 28.
    static JetDecimal rounded(const JetDecimal &d, int places, Mode mode)
    {
        places = std::clamp(places, 0, JetDecimal::MaxScale);
        if (places >= d.m_scale)
            return d;
        __int128 p = 1;
        for (int i = 0; i < d.m_scale - places; ++i)
            p *= 10;
        __int128 q = d.m_mantissa / p;
        const __int128 r = d.m_mantissa % p;   // of the mantissa's sign
        const __int128 absR = r < 0 ? -r : r;
        bool away = false;
        switch (mode) {
        case Mode::HalfEven: away = absR * 2 > p || (absR * 2 == p && q % 2 != 0); break;
        case Mode::TowardZero: break;
        case Mode::Down: away = r < 0; break;
        }
        if (away)
            q += r < 0 ? -1 : 1;
        JetDecimal out;
        out.m_mantissa = q;
        out.m_scale = q == 0 ? 0 : places;
        return out;
    }
    static __int128 mantissa(const JetDecimal &d) { return d.m_mantissa; }

    // a + b (b negated where subtract): both at the larger scale, then fitted.
    static JetDecimal sum(const JetDecimal &a, const JetDecimal &b, bool subtract)
    {
        const int s = std::max(a.m_scale, b.m_scale);
        Big x = mag(a), y = mag(b);
        x.timesPowerOfTen(s - a.m_scale);
        y.timesPowerOfTen(s - b.m_scale);
        const bool xNeg = a.isNegative(), yNeg = b.isNegative() != subtract;
        if (xNeg == yNeg) {
            x.add(y);
            return make(xNeg, x, s);
        }
        if (x.compare(y) >= 0) {
            x.subtract(y);
            return make(xNeg, x, s);
        }
        y.subtract(x);
        return make(yNeg, y, s);
    }
};

using A = JetDecimalAccess;

JetDecimal::JetDecimal(qint64 whole) : m_mantissa(whole) {}

JetDecimal::JetDecimal(const Decimal &d) : m_mantissa(d.mantissa()), m_scale(d.scale()) {}

std::optional<JetDecimal> JetDecimal::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    Big mag;
    int scale = 0, digits = 0, significant = 0;
    bool point = false;
    int skipped = 0;          // whole digits beyond what the sum holds: each a power of ten
    bool stickyAfter = false; // fraction digits beyond what is kept, not all zero
    int firstAfter = -1;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        ++digits;
        const int dgt = int(c - u'0');
        if (significant == 0 && dgt == 0) {
            if (point)
                ++scale;
            continue;
        }
        if (significant >= 60) {   // far beyond what a decimal holds: only whether it rounds
            if (!point)
                ++skipped;
            else if (firstAfter < 0)
                firstAfter = dgt;
            else
                stickyAfter = stickyAfter || dgt != 0;
            continue;
        }
        mag.mulSmall(10, u64(dgt));
        ++significant;
        if (point)
            ++scale;
    }
    if (digits == 0)
        return std::nullopt;
    int exponent = 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            expNegative = t[i] == u'-';
            ++i;
        }
        if (i >= n)
            return std::nullopt;
        for (; i < n; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            exponent = std::min(exponent * 10 + int(c - u'0'), 10000);
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    if (skipped > 0 || (!mag.isZero() && exponent - scale > 40))
        return std::nullopt;   // far past the largest decimal
    if (firstAfter >= 0) {
        // the digits kept, then one more of those left: rounding sees it as the last dropped
        mag.mulSmall(10, u64(firstAfter));
        ++scale;
        if (stickyAfter) {   // a digit below it that is not zero: the half is passed
            mag.mulSmall(10, 1);
            ++scale;
        }
    }
    scale -= exponent;
    if (scale > 28 + 80)
        return JetDecimal();   // far below the least place
    try {
        return A::make(negative, mag, scale);
    } catch (const NlError &) {
        return std::nullopt;
    }
}

std::optional<JetDecimal> JetDecimal::fromDouble(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    if (v == std::trunc(v) && std::fabs(v) < 9e15)
        return JetDecimal(qint64(v));
    return parse(QString::number(v, 'g', QLocale::FloatingPointShortest));
}

QString JetDecimal::toString() const
{
    u128 m = magnitude(m_mantissa);
    int s = m_scale;
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(m % 10)));
        m /= 10;
    } while (m > 0);
    if (s > 0) {
        if (digits.size() <= s)
            digits.prepend(QString(s - digits.size() + 1, u'0'));
        digits.insert(digits.size() - s, u'.');
    }
    if (isNegative())
        digits.prepend(u'-');
    return digits;
}

double JetDecimal::toDouble() const
{
    if (m_scale == 0 && magnitude(m_mantissa) < (u128(1) << 53))
        return double(m_mantissa);
    // Through the text: the nearest double to the exact value.
    return toString().toDouble();
}

JetDecimal JetDecimal::operator+(const JetDecimal &o) const { return A::sum(*this, o, false); }
JetDecimal JetDecimal::operator-(const JetDecimal &o) const { return A::sum(*this, o, true); }

JetDecimal JetDecimal::operator*(const JetDecimal &o) const
{
    return A::make(isNegative() != o.isNegative(), Big::product(A::mag(*this), A::mag(o)), m_scale + o.m_scale);
}

JetDecimal JetDecimal::operator/(const JetDecimal &o) const
{
    if (o.isZero())
        NlError::raiseRunTime(11, QStringLiteral("Decimal"));
    // The quotient to 28 places, and one more digit for the rounding (a remainder left over counts
    // as a digit below it); make() then keeps as many places as fit beside the whole part.
    // a / 10^as / (b / 10^bs) at scale 29 = a * 10^(29 + bs - as) / b.
    Big num = A::mag(*this), den = A::mag(o);
    const int k = MaxScale + 1 + o.m_scale - m_scale;
    if (k >= 0)
        num.timesPowerOfTen(k);
    else
        den.timesPowerOfTen(-k);
    Big rem;
    Big q = num.dividedBy(den, rem);
    int scale = MaxScale + 1;
    if (!rem.isZero()) {   // a digit below the last that is not zero: no tie
        q.mulSmall(10, 1);
        ++scale;
    }
    JetDecimal d = A::make(isNegative() != o.isNegative(), q, scale);
    // the smallest scale that holds the quotient exactly (1 / 4 is 0.25)
    while (d.m_scale > 0 && d.m_mantissa % 10 == 0) {
        d.m_mantissa /= 10;
        --d.m_scale;
    }
    return d;
}

JetDecimal JetDecimal::operator-() const
{
    JetDecimal d = *this;
    d.m_mantissa = -d.m_mantissa;
    return d;
}

JetDecimal JetDecimal::roundedEven(int places) const { return A::rounded(*this, places, A::Mode::HalfEven); }
JetDecimal JetDecimal::truncated(int places) const { return A::rounded(*this, places, A::Mode::TowardZero); }
JetDecimal JetDecimal::floored() const { return A::rounded(*this, 0, A::Mode::Down); }

int JetDecimal::compare(const JetDecimal &o) const
{
    if (isNegative() != o.isNegative())
        return isNegative() ? -1 : 1;
    const int s = std::max(m_scale, o.m_scale);
    Big x = A::mag(*this), y = A::mag(o);
    x.timesPowerOfTen(s - m_scale);
    y.timesPowerOfTen(s - o.m_scale);
    const int c = x.compare(y);
    return isNegative() ? -c : c;
}
