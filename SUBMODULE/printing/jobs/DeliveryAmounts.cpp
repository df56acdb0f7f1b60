#include "DeliveryAmounts.h"
#include "common/NlError.h"

namespace Jorv_Printing {

namespace {

using Wide = __int128;

Wide pow10w(int n)
{
    Wide r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// The exact value num / den (den > 0), as a fraction that keeps every place.
struct Ratio {
    Wide num;
    Wide den;
};

Ratio ratioOf(const Decimal &d) { return {d.mantissa(), pow10w(d.scale())}; }

Decimal toCurrency(Wide mantissa4)
{
    if (mantissa4 > Wide(std::numeric_limits<qint64>::max()) || mantissa4 < Wide(std::numeric_limits<qint64>::min()))
        NlError::raiseRunTime(6, QStringLiteral("nlDeliveryData"));
    return Decimal::fromMantissa(qint64(mantissa4), 4);
}

// The ratio rounded by class, then scaled down by 10^shift places (the third-decimal rounding of a
// foreign currency rounds value × 1000 and divides by 1000). Currency results.
Decimal roundRatio(Ratio v, int roundingClass, int shift)
{
    v.num *= pow10w(shift);
    if (roundingClass < 0 || roundingClass > 2) {
        // Unchanged: the value itself at currency places, half to even.
        Wide n = v.num * 10000, d = v.den * pow10w(shift);
        Wide q = n / d, r = n % d;
        const Wide twice = 2 * (r < 0 ? -r : r);
        if (twice > d || (twice == d && (q % 2 != 0)))
            q += n < 0 ? -1 : 1;
        return toCurrency(q);
    }
    Wide whole = v.num / v.den;
    const Wide rem = v.num % v.den;   // takes the sign of the value: never positive for a negative one
    if (roundingClass == 0 && rem > 0)
        whole += 1;
    else if (roundingClass == 2 && 2 * rem >= v.den)
        whole += 1;
    // whole / 10^shift at four places
    return toCurrency(whole * pow10w(4 - shift));
}

Ratio product(const Decimal &a, const Decimal &b) { return {Wide(a.mantissa()) * b.mantissa(), pow10w(a.scale() + b.scale())}; }

bool atLeast(const Ratio &v, qint64 cap) { return v.num >= Wide(cap) * v.den; }

}  // namespace

Decimal RoundByClass(const Decimal &value, int roundingClass)
{
    if (roundingClass < 0 || roundingClass > 2)
        return value;
    return roundRatio(ratioOf(value), roundingClass, 0);
}

Amounts CalculateAmounts(const AmountInputs &in)
{
    Amounts a;
    const Ratio p = product(in.unitPrice, in.quantity);
    const int shift = in.yen ? 0 : 3;
    if (atLeast(p, in.yen ? 10'000'000'000LL : 1'000'000'000'000LL))
        return a;
    const bool taxed = in.yen ? !(in.taxationClass == 2 || in.taxationClass == 3 || in.taxationClass == 4
                                  || in.taxationClass == 9)
                              : in.taxationClass == 1;
    if (!taxed) {
        a.subTotal = roundRatio(p, in.amountFraction, shift);
        a.total = a.subTotal;
        return a;
    }
    const Ratio rate = ratioOf(in.taxRate);
    if (in.taxClass != 1) {
        a.subTotal = roundRatio(p, in.amountFraction, shift);
        // SubTotal × R / 100
        const Ratio s = ratioOf(a.subTotal);
        a.tax = roundRatio({s.num * rate.num, s.den * rate.den * 100}, in.taxFraction, shift);
        a.total = a.subTotal + a.tax;
    } else {
        a.total = roundRatio(p, in.amountFraction, shift);
        // Total × R / (R + 100)
        const Ratio t = ratioOf(a.total);
        const Wide rPlus100 = rate.num + 100 * rate.den;   // over rate.den
        Ratio v{t.num * rate.num, t.den * rPlus100};
        if (v.den < 0) {
            v.num = -v.num;
            v.den = -v.den;
        }
        a.tax = roundRatio(v, in.taxFraction, shift);
        a.subTotal = a.total - a.tax;
    }
    return a;
}

}  // namespace Jorv_Printing
