// The free condition's numbers: values in arithmetic, exact runs over fixed-point values (the exact
// decimal passed on from one run to the next), "+" and "-" over dates and texts, "/", "\", Mod, "^",
// "*", the number functions (Round, Log, Sqr, Hex, Int, Fix, Sgn, Abs), VBA's conversions to numbers
// and truths (CDbl ... CBool, IsNumeric, Val), and And, Or, Not, Xor, Eqv and Imp over numbers.
#include "ConditionFunctionsInternal.h"
#include <cmath>
#include <limits>

namespace Jorv_DataView::conditionfunctions {

QVariant numberValue(double d)
{
    if (d == std::trunc(d) && std::fabs(d) < 9e15)
        return QVariant(qint64(d));
    return QVariant(d);
}

namespace {

// A fixed-point value computed exactly as one exact run passes it on to the next (JetDecimal): the
// exact decimal's text after this mark (Jet's decimal, 28 digits), never the double nearest to it.
// Only the runs and the functions that give their argument (Abs, Int, Fix, Round; IIf, Nz, Switch
// and Choose as the database's CASE and ifnull; First and Last; a subquery's one value), the exact
// comparisons and the text of a fixed-point value are handed one.
const QByteArray kDecimalMark = QByteArrayLiteral("\x01JetDecimal\x01");

}  // namespace

std::optional<JetDecimal> carriedDecimal(const QVariant &v)
{
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    if (!bytes.startsWith(kDecimalMark))
        return std::nullopt;
    return JetDecimal::parse(QString::fromLatin1(bytes.mid(kDecimalMark.size())));
}

QVariant carried(const JetDecimal &d)
{
    return kDecimalMark + d.toString().toLatin1();
}

// A value in arithmetic: a stored date is its serial number, a text a number when it reads as one;
// anything else is a type mismatch.
double numberOf(const QVariant &v)
{
    if (isStoredDate(v) && momentOf(v).date.isValid())
        return serialOf(v);
    if (const std::optional<JetDecimal> d = carriedDecimal(v))
        return d->toDouble();
    return vb::CDbl(v);
}

namespace {

// A text that reads as no number where arithmetic wants one (JetNumber's fourth argument): the
// value stands in the operation until the operation takes it, so that Jet's rule for Null, that a
// Null on either side makes the step Null, comes before the type mismatch.
const QByteArray kNoNumberMark = QByteArrayLiteral("\x01JetNoNumber\x01");

bool isNoNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray && v.toByteArray() == kNoNumberMark;
}

// One step of arithmetic over its two sides: whether it is Null (either side is); Jet's type mismatch
// where a side is a text that reads as no number and neither is Null. A run takes its steps one by
// one, left to right, so that what an earlier step stops on (a division by zero, an overflow) comes
// before a Null further on, and a Null before what a later value would stop on.
bool nullStep(const QVariant &left, const QVariant &right)
{
    if (left.isNull() || right.isNull())
        return true;
    if (isNoNumber(left) || isNoNumber(right))
        typeMismatch();
    return false;
}
bool nullStep(const QVariantList &sides)
{
    return nullStep(sides[0], sides[1]);
}

}  // namespace

// "+"; a third and fourth argument, where given, tell each side declared a text (1) or of another
// kind (0): two texts join, a text beside a date or a number is only the number it reads as.
QVariant jetAdd(const QVariantList &a)
{
    expectArguments(a, 2, 4, "JetAdd");
    if (a.size() == 3)
        wrongArgumentCount("JetAdd");   // the tags come both or neither
    if (nullStep(a) || anyNull(a))
        return {};
    if (a.size() == 4) {
        const bool leftText = declaredText(a, 2), rightText = declaredText(a, 3);
        if (leftText && rightText)
            return textOf(a[0]) + textOf(a[1]);
        if (leftText || rightText) {
            const QVariant &other = leftText ? a[1] : a[0];
            const double number = jetNumber({leftText ? a[0] : a[1], qint64(1)}).toDouble();
            return isStoredDate(other) ? dateOfSerial(serialOf(other) + number) : finiteNumber(numberOf(other) + number);
        }
    }
    // A date plus a date is the date of their serial numbers added.
    if (isStoredDate(a[0]) && isStoredDate(a[1]))
        return dateOfSerial(serialOf(a[0]) + serialOf(a[1]));
    if (isStoredDate(a[0]) && !isStoredDate(a[1]))
        return dateOfSerial(serialOf(a[0]) + numberOf(a[1]));
    if (isStoredDate(a[1]) && !isStoredDate(a[0]))
        return dateOfSerial(serialOf(a[1]) + numberOf(a[0]));
    // Two texts are joined, as "+" joins texts.
    if (a[0].typeId() == QMetaType::QString && a[1].typeId() == QMetaType::QString)
        return a[0].toString() + a[1].toString();
    if (a[0].typeId() == QMetaType::LongLong && a[1].typeId() == QMetaType::LongLong)
        return finiteNumber(double(a[0].toLongLong()) + double(a[1].toLongLong()));
    return finiteNumber(numberOf(a[0]) + numberOf(a[1]));
}

QVariant jetSubtract(const QVariantList &a)
{
    expectArguments(a, 2, 2, "JetSubtract");
    if (nullStep(a))
        return {};
    if (isStoredDate(a[0]) && isStoredDate(a[1]))
        return finiteNumber(serialOf(a[0]) - serialOf(a[1]));
    if (isStoredDate(a[0]))
        return dateOfSerial(serialOf(a[0]) - numberOf(a[1]));
    return finiteNumber(numberOf(a[0]) - numberOf(a[1]));
}

// A run of additions and subtractions over values that may be dates or texts, left to right as
// written: JetSum(a, 1, b, -1, c) is (a + b) - c; one call for the whole run, not one per sign.
// Each step is the two values added or subtracted as JetAdd and JetSubtract take them alone:
// 1 "+", -1 "-"; 2 and -2 the same with the sum so far a text, only the number it reads as; 4 to 7
// "+" told which side is a text (JetAdd's tags: 2 the sum so far, 1 the value added); 8 and 9 "+"
// told whether the value added is a text (9), the sum so far a text where the steps told so far
// joined texts alone; 3 and -3 as 2 and -2 where they did, else as 1 and -1.
QVariant jetSum(const QVariantList &packed)
{
    const QVariantList a = unpacked(packed);
    if (a.size() < 3 || a.size() % 2 == 0)
        wrongArgumentCount("JetSum");
    QVariant sum = a[0];
    bool sumIsText = false;   // the steps so far joined texts alone
    for (qsizetype i = 1; i + 1 < a.size(); i += 2) {
        const qint64 step = a[i].toLongLong();
        if (step >= 4 && step <= 9) {
            const bool left = step >= 8 ? sumIsText : ((step - 4) >> 1) != 0;
            const bool right = ((step - 4) & 1) != 0;
            sum = jetAdd({sum, a[i + 1], qint64(left), qint64(right)});
            sumIsText = left && right;
            continue;
        }
        if (step == 2 || step == -2 || ((step == 3 || step == -3) && sumIsText))
            sum = jetNumber({sum, qint64(1), qint64(0), qint64(1)});
        sum = vb::CDbl(a[i]) < 0 ? jetSubtract({sum, a[i + 1]}) : jetAdd({sum, a[i + 1]});
        sumIsText = false;
    }
    return sum;
}

// A value of fixed-point arithmetic as the exact decimal it stands for: a whole number as it is, a
// decimal another run passed on as it is, a double as the shortest decimal that reads back as it
// (2.3, not 2.2999999999999998). nullopt where no decimal reads back as the double (past the
// largest decimal, or with more places than its 28: 1.2E-300 stays a double, not rounded to 0).
std::optional<JetDecimal> exactOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong)
        return JetDecimal(v.toLongLong());
    if (const std::optional<JetDecimal> d = carriedDecimal(v))
        return d;
    const double x = v.typeId() == QMetaType::Double ? v.toDouble() : numberOf(v);
    const std::optional<JetDecimal> d = JetDecimal::fromDouble(x);
    if (!d || d->toDouble() != x)
        return std::nullopt;
    return d;
}

// f() over exact decimals: past the largest decimal, Jet's Overflow (6).
JetDecimal exactly(const std::function<JetDecimal()> &f)
{
    try {
        return f();
    } catch (const NlError &e) {
        if (e.number() == OverflowNumber)
            NlError::raiseRunTime(OverflowNumber, kSource);
        throw;
    }
}

// A run of "+", "-", "*" and "/" over fixed-point values (quantities, prices) and numbers, left to
// right, computed exactly as Jet computes its decimals (28 digits; a result that needs more rounded
// half to even to the places that fit, a quotient to 28 places; past the largest decimal, Overflow
// (6)): the first value, then pairs of an operator (1 "+", 2 "-", 3 "*", 4 "/") and a value (in packs
// for a long run). Null where a value is; a division by zero 11. A value no decimal holds (1e300,
// 1.2E-300) takes the run on in doubles from its step, past the largest double Overflow (6). A value
// another run passed on exactly (JetDecimal) is read as that decimal. carry (JetDecimal): an exact
// result passed on as the decimal it is, for the run around it.
QVariant jetExact(const QVariantList &packed, bool carry)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 1, std::numeric_limits<qsizetype>::max(), "JetExact");
    if (a.size() % 2 == 0)
        wrongArgumentCount("JetExact");
    if (a.size() == 1)
        return nullStep(a[0], a[0]) ? QVariant() : carry && carriedDecimal(a[0]) ? a[0] : numberValue(numberOf(a[0]));
    std::optional<JetDecimal> exact;
    double approx = 0;
    for (qsizetype i = 1; i + 1 < a.size(); i += 2) {
        // step by step: a division by zero or an overflow at its step, before a Null further on
        if (nullStep(i == 1 ? a[0] : QVariant(approx), a[i + 1]))
            return {};
        if (i == 1) {
            exact = exactOf(a[0]);
            approx = numberOf(a[0]);
        }
        const int op = int(a[i].toLongLong());
        const double y = numberOf(a[i + 1]);
        if (op == 4 && y == 0)
            throw NlError(DivisionByZeroNumber, kSource, DivisionByZeroText);
        const std::optional<JetDecimal> x = exact ? exactOf(a[i + 1]) : std::nullopt;
        if (x) {
            exact = exactly([&] { return op == 1 ? *exact + *x : op == 2 ? *exact - *x : op == 3 ? *exact * *x : *exact / *x; });
            approx = exact->toDouble();
            continue;
        }
        exact.reset();
        approx = op == 1 ? approx + y : op == 2 ? approx - y : op == 3 ? approx * y : approx / y;
        if (!std::isfinite(approx))
            NlError::raiseRunTime(OverflowNumber, kSource);
    }
    if (exact && carry)
        return carried(*exact);
    return numberValue(exact ? exact->toDouble() : approx);
}

// A fixed-point value as the exact decimal it is (JetExactOf), for its text with every digit: a
// double the shortest decimal that reads back as it, a decimal passed on as it is; anything else
// (Null, a text, a value past the largest decimal) as it is.
QVariant jetExactOf(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetExactOf");
    if (a[0].typeId() != QMetaType::Double)
        return a[0];
    const std::optional<JetDecimal> d = JetDecimal::fromDouble(a[0].toDouble());
    return d ? carried(*d) : a[0];
}

// CDbl, CLng, CInt and CCur (op 0 to 3) of a number, a date's serial number or a text that reads as a
// number; beyond the range of the kind, Overflow (6).
namespace {

// The second argument of CDec and CCur: 1 their value is a text, read with every digit it has; 2 the
// result is passed on exactly (JetDecimal's form), not as the double nearest to it.
constexpr qint64 kTextValue = 1, kPassedOn = 2;

qint64 conversionFlags(const QVariantList &a)
{
    return a.size() > 1 ? a[1].toLongLong() : 0;
}

// Currency's range: -922337203685477.5808 to 922337203685477.5807; past it Overflow (6).
JetDecimal currencyOf(const JetDecimal &c)
{
    static const JetDecimal largest = *JetDecimal::parse(u"922337203685477.5807");
    static const JetDecimal least = *JetDecimal::parse(u"-922337203685477.5808");
    if (largest < c || c < least)
        NlError::raiseRunTime(OverflowNumber, kSource);
    return c;
}

// A text's number with every digit it has, as Jet's decimal holds it (CDec("0.1234567890123456789012345678"));
// a text that is no number Jet's type mismatch, one past the largest decimal Overflow (6).
JetDecimal decimalOfText(const QVariant &v)
{
    if (!vb::IsNumeric(v))
        typeMismatch();
    if (const std::optional<JetDecimal> d = JetDecimal::parse(textOf(v)))
        return *d;
    // a form the decimal reads no digits of (full-width digits, "&H10"): its number
    if (const std::optional<JetDecimal> d = JetDecimal::fromDouble(vb::CDbl(v)))
        return *d;
    NlError::raiseRunTime(OverflowNumber, kSource);
}

}  // namespace

QVariant jetConvertNumber(const QVariantList &a, int op, const char *name)
{
    expectArguments(a, 1, op == 3 ? 2 : 1, name);
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    if (conversionFlags(a) & kTextValue) {
        const JetDecimal c = currencyOf(decimalOfText(a[0]).roundedEven(4));
        return conversionFlags(a) & kPassedOn ? carried(c) : numberValue(c.toDouble());
    }
    const QVariant n(numberOf(a[0]));
    switch (op) {
    case 0: return numberValue(n.toDouble());
    case 1: return qint64(vb::CLng(n));
    case 2: return qint64(vb::CInt(n));
    default:
        // every digit of a price or a quantity (922337203685.4775, not its double's fifteen), to four
        // places half to even
        if (const std::optional<JetDecimal> d = exactOf(a[0])) {
            const JetDecimal c = currencyOf(d->roundedEven(4));
            return carriedDecimal(a[0]) ? carried(c) : numberValue(c.toDouble());
        }
        return numberValue(vb::CCur(n).toDouble());
    }
}

// CSng: the number as VBA's single precision holds it (CSng(2.3) is not the double 2.3); beyond its
// range, Overflow (6).
QVariant jetCSng(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetCSng");
    if (a[0].isNull())
        return {};
    return numberValue(double(vb::CSng(QVariant(numberOf(a[0])))));
}

// CDec: the number as the exact decimal it stands for; of a text (the second argument's 1) every
// digit the text has.
QVariant jetCDec(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetCDec");
    if (a[0].isNull())
        return {};
    if (conversionFlags(a) & kTextValue) {
        const JetDecimal d = decimalOfText(a[0]);
        return conversionFlags(a) & kPassedOn ? carried(d) : numberValue(d.toDouble());
    }
    // every digit of the exact decimal (123456789012.3456, not its double's fifteen)
    if (const std::optional<JetDecimal> d = exactOf(a[0]))
        return carriedDecimal(a[0]) ? a[0] : numberValue(d->toDouble());
    return numberValue(vb::CDec(QVariant(numberOf(a[0]))).toDouble());
}

// CBool: True (-1) for a number other than 0 (a date its serial number), False (0) for 0; a text
// "True" or "False" in any case, or one that reads as a number, as that; any other text Jet's type
// mismatch. A second argument 1 tells a value declared a text: a text whatever it looks like.
QVariant jetCBool(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetCBool");
    const QVariant &v = a[0];
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString && (declaredText(a, 1) || !isStoredDate(v))) {
        const QString t = textOf(v).trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return vbaTruth(true);
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return vbaTruth(false);
        if (!vb::IsNumeric(v))
            typeMismatch();
        return vbaTruth(vb::CDbl(v) != 0);
    }
    return vbaTruth(numberOf(v) != 0);
}

QVariant jetIsNumeric(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetIsNumeric");
    const QVariant &v = a[0];
    if (v.isNull() || isStoredDate(v))
        return vbaTruth(false);
    return vbaTruth(v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double || vb::IsNumeric(v));
}

// Val: the leading number of the text, blanks inside it skipped.
QVariant jetVal(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetVal");
    if (a[0].isNull())
        return {};
    return numberValue(vb::Val(textOf(a[0])));
}

// "/": a division by zero stops the condition, as it stops Jet's.
QVariant jetDivide(const QVariantList &a)
{
    expectArguments(a, 2, 2, "JetDivide");
    if (nullStep(a))
        return {};
    const double divisor = numberOf(a[1]);
    if (divisor == 0)
        throw NlError(DivisionByZeroNumber, kSource, DivisionByZeroText);
    return finiteNumber(numberOf(a[0]) / divisor);
}

namespace {

// "\" and Mod round both sides to whole numbers first, halves to the even one; by zero they stop
// the condition, as "/" does (11).
QVariant wholeNumbers(const QVariantList &a, const char *function, qint64 (*op)(qint64, qint64))
{
    expectArguments(a, 2, 2, function);
    if (nullStep(a))
        return {};
    // A date is its serial number.
    const qint64 divisor = vb::CLng(QVariant(numberOf(a[1])));
    const qint64 dividend = vb::CLng(QVariant(numberOf(a[0])));
    if (divisor == 0)
        throw NlError(DivisionByZeroNumber, kSource, DivisionByZeroText);
    return op(dividend, divisor);
}

}  // namespace

QVariant jetIntDiv(const QVariantList &a)
{
    return wholeNumbers(a, "JetIntDiv", [](qint64 x, qint64 y) { return x / y; });
}

QVariant jetMod(const QVariantList &a)
{
    return wholeNumbers(a, "JetMod", [](qint64 x, qint64 y) { return x % y; });
}

namespace {

[[noreturn]] void invalidCall()
{
    NlError::raiseRunTime(InvalidCallNumber, kSource);
}

// A number a function of one number takes: Null stays Null (nullopt), a date is its serial number.
std::optional<double> numberArgument(const QVariantList &a, const char *function)
{
    expectArguments(a, 1, 1, function);
    if (a[0].isNull())
        return std::nullopt;
    return numberOf(a[0]);
}

}  // namespace

QVariant finiteNumber(double d)
{
    if (!std::isfinite(d))
        NlError::raiseRunTime(OverflowNumber, kSource);
    return numberValue(d);
}

// Round(number[, places]): halves to the even one; negative places are an invalid call. Of a
// fixed-point value (a third argument 1, or a value an exact run passed on) as the exact decimal it
// is: 2.675 to 2.68, where the double nearest to 2.675 gives 2.67; passed on as it came.
QVariant jetRound(const QVariantList &a)
{
    expectArguments(a, 1, 3, "JetRound");
    if (anyNull(a))
        return {};
    const double x = numberOf(a[0]);
    const qint64 places = a.size() > 1 ? vb::CLng(a[1]) : 0;
    if (places < 0)
        invalidCall();
    const std::optional<JetDecimal> passedOn = carriedDecimal(a[0]);
    if (passedOn || (a.size() > 2 && vb::CLng(a[2]) == 1)) {
        if (const std::optional<JetDecimal> d = passedOn ? passedOn : exactOf(a[0])) {
            const JetDecimal rounded = d->roundedEven(int(std::min<qint64>(places, JetDecimal::MaxScale)));
            return passedOn ? carried(rounded) : numberValue(rounded.toDouble());
        }
    }
    if (places > 15 || !std::isfinite(x))
        return numberValue(x);
    const double scale = std::pow(10.0, double(places));
    const double scaled = x * scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9e15)
        return numberValue(x);
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    return numberValue(whole / scale);
}

// Log: the natural logarithm; of zero or less an invalid call.
QVariant jetLog(const QVariantList &a)
{
    const std::optional<double> x = numberArgument(a, "JetLog");
    if (!x)
        return {};
    if (*x <= 0)
        invalidCall();
    return numberValue(std::log(*x));
}

// Sqr: the square root; of a negative number an invalid call.
QVariant jetSqr(const QVariantList &a)
{
    const std::optional<double> x = numberArgument(a, "JetSqr");
    if (!x)
        return {};
    if (*x < 0)
        invalidCall();
    return numberValue(std::sqrt(*x));
}

// Hex of a number rounded to a whole one of 32 bits (a negative one in two's complement).
QVariant jetHex(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetHex");
    if (a[0].isNull())
        return {};
    const qint32 n = vb::CLng(QVariant(numberOf(a[0])));
    return QString::number(quint32(n), 16).toUpper();
}

// part: 0 Int (the whole number at or below), 1 Fix (the whole part), 2 Sgn, 3 Abs. Of a value an
// exact run passed on, Int, Fix and Abs of the exact decimal, passed on as it came.
QVariant jetNumberPart(const QVariantList &a, int part, const char *function)
{
    const std::optional<double> x = numberArgument(a, function);
    if (!x)
        return {};
    if (const std::optional<JetDecimal> d = carriedDecimal(a[0]); d && part != 2)
        return carried(part == 3 ? d->abs() : part == 1 ? d->truncated() : d->floored());
    switch (part) {
    case 0: return numberValue(std::floor(*x));
    case 1: return numberValue(std::trunc(*x));
    case 2: return qint64(*x > 0 ? 1 : *x < 0 ? -1 : 0);
    default: return numberValue(std::fabs(*x));
    }
}

// "^": a negative number to a power that is no whole number, and zero to a negative power, are
// invalid calls.
QVariant jetPower(const QVariantList &a)
{
    expectArguments(a, 2, 2, "JetPower");
    if (nullStep(a))
        return {};
    const double x = numberOf(a[0]), y = numberOf(a[1]);
    if ((x < 0 && y != std::trunc(y)) || (x == 0 && y < 0))
        invalidCall();
    return finiteNumber(std::pow(x, y));
}

// "*" over a run of values, left to right: each a number (a date its serial number).
QVariant jetProduct(const QVariantList &packed)
{
    const QVariantList a = unpacked(packed);
    if (a.isEmpty())
        wrongArgumentCount("JetProduct");
    if (std::all_of(a.cbegin(), a.cend(), [](const QVariant &v) { return v.typeId() == QMetaType::LongLong; })) {
        qint64 product = 1;
        bool fits = true;
        for (const QVariant &v : a)
            fits = fits && !__builtin_mul_overflow(product, v.toLongLong(), &product);
        if (fits)
            return product;
    }
    if (a.size() == 1)
        return nullStep(a[0], a[0]) ? QVariant() : numberValue(numberOf(a[0]));
    // step by step: past the largest number Overflow at its step, before a Null further on
    double product = 0;
    for (qsizetype i = 1; i < a.size(); ++i) {
        if (nullStep(i == 1 ? a[0] : QVariant(product), a[i]))
            return {};
        product = (i == 1 ? numberOf(a[0]) : product) * numberOf(a[i]);
        finiteNumber(product);
    }
    return numberValue(product);
}

// And, Or and Not over numbers as Jet computes them: bit by bit over whole numbers of 32 bits
// (True is -1, so over Yes/No values they are the logic ones). A Null side gives Null, but for
// 0 And Null (0) and -1 Or Null (-1).
QVariant jetBits(const QVariantList &packed, int op, const char *function)
{
    const QVariantList a = unpacked(packed);
    if (a.isEmpty() || (op == 2 && a.size() != 1))
        wrongArgumentCount(function);
    if (op == 2)
        return a[0].isNull() ? QVariant() : QVariant(qint64(~vb::CLng(QVariant(numberOf(a[0])))));
    bool null = false;
    qint32 bits = op == 0 ? -1 : 0;
    for (const QVariant &v : a) {
        if (v.isNull()) {
            null = true;
            continue;
        }
        const qint32 n = vb::CLng(QVariant(numberOf(v)));
        bits = op == 0 ? (bits & n) : (bits | n);
    }
    if (null && !(op == 0 && bits == 0) && !(op == 1 && bits == -1))
        return {};
    return qint64(bits);
}

// Or (any true) or And over truths (1, 0 or Null), every one evaluated: Or true where one is, And
// false where one is; else Null where one is Null.
QVariant jetEvery(const QVariantList &packed, bool any, const char *function)
{
    const QVariantList a = unpacked(packed);
    if (a.isEmpty())
        wrongArgumentCount(function);
    bool null = false;
    for (const QVariant &v : a) {
        if (v.isNull())
            null = true;
        else if ((numberOf(v) != 0) == any)
            return qint64(any ? 1 : 0);
    }
    return null ? QVariant() : QVariant(qint64(any ? 0 : 1));
}

// Xor (op 0), Eqv (1) and Imp (2) as Jet computes them, left to right over the run: bit by bit over
// whole numbers of 32 bits (over truths the logic ones). A Null side gives Null, but for Imp:
// False Imp Null and Null Imp True are True (-1).
QVariant jetBitRun(const QVariantList &packed, int op, const char *function)
{
    const QVariantList a = unpacked(packed);
    if (a.size() < 2)
        wrongArgumentCount(function);
    const auto bits = [](const QVariant &v) -> std::optional<qint32> {
        if (v.isNull())
            return std::nullopt;
        return vb::CLng(QVariant(numberOf(v)));
    };
    // The value so far and whether it is known (not Null), kept apart: an optional here is read as
    // possibly uninitialised by the optimiser.
    const std::optional<qint32> first = bits(a[0]);
    bool known = first.has_value();
    qint32 acc = first.value_or(0);
    for (qsizetype i = 1; i < a.size(); ++i) {
        const std::optional<qint32> b = bits(a[i]);
        if (op == 2) {
            // x Imp y is (Not x) Or y, Null where what is known does not settle it
            if (known && b)
                acc = ~acc | *b;
            else if (known && acc == 0)
                acc = -1;
            else if (b && *b == -1)
                acc = -1, known = true;
            else
                known = false;
            continue;
        }
        if (!known || !b) {
            known = false;
            continue;
        }
        acc = op == 0 ? (acc ^ *b) : ~(acc ^ *b);
    }
    return known ? QVariant(qint64(acc)) : QVariant();
}

// A value where a number stands, for "-" and Abs of what may be a date or a text: Null stays. A
// second argument 1 tells a value declared a text: only the number it reads as, whatever it looks
// like (any other text Jet's type mismatch). A third argument 1 keeps a date a date (an operand of
// "+" and "-", which count days onto it). A fourth argument 1 leaves the mismatch to the operator
// that takes the value (an operand of arithmetic, whose Null rule comes first): such a text gives
// kNoNumberMark, which every arithmetic function stops on where no Null makes its step Null.
QVariant jetNumber(const QVariantList &a)
{
    expectArguments(a, 1, 4, "JetNumber");
    if (a[0].isNull() || a[0].typeId() == QMetaType::LongLong || a[0].typeId() == QMetaType::Double)
        return a[0];
    if (declaredText(a, 1)) {
        if (!vb::IsNumeric(a[0])) {
            if (declaredText(a, 3))
                return kNoNumberMark;
            typeMismatch();
        }
        return numberValue(vb::CDbl(a[0]));
    }
    if (declaredText(a, 2) && isStoredDate(a[0]) && momentOf(a[0]).date.isValid())
        return a[0];
    return numberValue(numberOf(a[0]));
}

}  // namespace Jorv_DataView::conditionfunctions
