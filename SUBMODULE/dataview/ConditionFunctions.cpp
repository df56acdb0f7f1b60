#include "ConditionFunctions.h"
#include "DeliveryQuery.h"
#include <QMutex>
#include "DeliveryFilter.h"
#include "DeliveryQuery.h"
#include "JetCondition.h"
#include "common/CaseFold.h"
#include "common/Decimal.h"
#include "common/LikePattern.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include <QDataStream>
#include <QIODevice>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Jorv_DataView {

namespace {

const QString kSource = QStringLiteral("viewDelivery");

// Values as the condition's functions see them: a stored date text is a date; any other text is
// read as the forms users type; a number is a date's serial number.
//
// A date is a serial number: the whole days since 1899/12/30 and the time of day as the fraction,
// counted away from zero before that day (-1.25 is 1899/12/29 06:00). Between -1 and 0 the day is
// 1899/12/30 itself, the same as between 0 and 1, and no stored text tells the two apart. A date the
// condition makes there (CDate(-0.25), #1899/12/30# - 0.25) is held as "1899-12-29~" and the time
// left to midnight ("1899-12-29~18:00:00" for -0.25): its serial number stays -0.25, its day and
// time of day (and so its text, "6:00:00") are those of 0.25, and as a text it sorts where its
// serial number does among the stored dates, after every one of 1899/12/29 and before 1899/12/30.
// No column holds such a value; it lives only while a condition runs.
constexpr char16_t kBeforeDayZero[] = u"1899-12-29~";

// Whether t is the text of a date between -1 and 0.
bool isBeforeDayZero(QStringView t)
{
    return t.size() >= 19 && t.startsWith(kBeforeDayZero);
}

// The shape of a stored date, "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" in ASCII digits (one line end
// after it is taken as well), looked at character by character: the date functions meet it on
// every row.
bool hasStoredDateShape(QStringView t)
{
    if (t.endsWith(u'\n'))
        t.chop(1);
    if (t.size() != 10 && t.size() != 19)
        return false;
    static constexpr char16_t shape[] = u"0000-00-00 00:00:00";
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (shape[i] == u'0' ? (c < u'0' || c > u'9') : c != shape[i] && !(i == 10 && isBeforeDayZero(t)))
            return false;
    }
    return true;
}

bool isStoredDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QString && hasStoredDateShape(*static_cast<const QString *>(v.constData()));
}

// Any value as a date, the general way: a stored date through the database layer's reading, other
// texts as the forms users type, numbers as serial numbers.
QDateTime generalDateOf(const QVariant &v)
{
    if (isStoredDate(v)) {
        const QString t = v.toString();
        const QDateTime dt = dao::fromStoredDate(t.size() == 10 ? t + QStringLiteral(" 00:00:00") : t);
        if (dt.isValid())
            return dt;
    }
    if (v.typeId() == QMetaType::QString)
        return vb::CDate(v.toString());
    return vb::DateFromSerial(vb::CDbl(v));
}

int digitsAt(QStringView t, qsizetype at, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n = n * 10 + (t[at + i].unicode() - u'0');
    return n;
}

// A value as a date and time of day. A stored date is read straight from its characters (a
// million rows must not each go through a date in local time); anything else, and a text of that
// shape that is no date ("2003-13-40"), the general way.
vb::LocalMoment momentOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QStringView t(*static_cast<const QString *>(v.constData()));
        if (isBeforeDayZero(t) && hasStoredDateShape(t)) {
            // 1899/12/30 at the time of day the serial number's fraction gives
            const int left = digitsAt(t, 11, 2) * 3600 + digitsAt(t, 14, 2) * 60 + digitsAt(t, 17, 2);
            if (left > 0 && left < 86400)
                return {QDate(1899, 12, 30), QTime(0, 0).addSecs(86400 - left)};
        }
        if ((t.size() == 10 || t.size() == 19) && hasStoredDateShape(t)) {
            const QDate date(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
            if (date.isValid() && t.size() == 10)
                return {date, QTime(0, 0)};
            if (date.isValid()) {
                const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
                if (hour < 24 && minute < 60 && second < 60)
                    return {date, QTime(hour, minute, second)};
            }
        }
    }
    const QDateTime dt = generalDateOf(v);
    return {dt.date(), dt.time()};
}

QVariant numberValue(double d)
{
    if (d == std::trunc(d) && std::fabs(d) < 9e15)
        return QVariant(qint64(d));
    return QVariant(d);
}

bool isStoredDate(const QVariant &v);
vb::LocalMoment momentOf(const QVariant &v);

// A stored date's serial number, one between -1 and 0 with its sign.
double serialOf(const QVariant &v)
{
    const double serial = vb::SerialOf(momentOf(v));
    return isBeforeDayZero(*static_cast<const QString *>(v.constData())) ? -serial : serial;
}

// A fixed-point value computed exactly as one exact run passes it on to the next (JetDecimal): the
// exact decimal's text after this mark, never the double nearest to it. Only the runs and the
// functions that give their argument (Abs, Int, Fix, Round; IIf, Nz, Switch and Choose as the
// database's CASE and ifnull) are handed one.
const QByteArray kDecimalMark = QByteArrayLiteral("\x01JetDecimal\x01");

std::optional<Decimal> carriedDecimal(const QVariant &v)
{
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    if (!bytes.startsWith(kDecimalMark))
        return std::nullopt;
    return Decimal::parse(QString::fromLatin1(bytes.mid(kDecimalMark.size())));
}

QVariant carried(const Decimal &d)
{
    return kDecimalMark + d.toString().toLatin1();
}

// A value in arithmetic: a stored date is its serial number, a text a number when it reads as one;
// anything else is a type mismatch.
double numberOf(const QVariant &v)
{
    if (isStoredDate(v) && momentOf(v).date.isValid())
        return serialOf(v);
    if (const std::optional<Decimal> d = carriedDecimal(v))
        return d->toDouble();
    return vb::CDbl(v);
}

bool anyNull(const QVariantList &args)
{
    return std::any_of(args.cbegin(), args.cend(), [](const QVariant &v) { return v.isNull(); });
}

// A text that reads as no number where arithmetic wants one (JetNumber's fourth argument): the
// value stands in the operation until the operation takes it, so that Jet's rule for Null, that a
// Null on either side makes the step Null, comes before the type mismatch.
const QByteArray kNoNumberMark = QByteArrayLiteral("\x01JetNoNumber\x01");

bool isNoNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray && v.toByteArray() == kNoNumberMark;
}

[[noreturn]] void typeMismatch();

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

QVariant dateResult(const vb::LocalMoment &m)
{
    return dao::toStoredDate(m.date, m.time);
}

// The date of a serial number, held as a stored date; one between -1 and 0 as kBeforeDayZero tells.
QString dateOfSerial(double serial)
{
    const vb::LocalMoment m = vb::MomentFromSerial(serial);
    const int seconds = m.time.msecsSinceStartOfDay() / 1000;   // the time of day as stored
    if (serial < 0 && serial > -1 && seconds > 0)
        return QString::fromUtf16(kBeforeDayZero) + QTime(0, 0).addSecs(86400 - seconds).toString(QStringLiteral("HH:mm:ss"));
    return dao::toStoredDate(m.date, m.time);
}

// A call with a number of arguments the function does not take: error 450, told the clerk as the
// database's own miscount of a function's arguments is.
[[noreturn]] void wrongArgumentCount(const char *function)
{
    throw NlError(450, kSource, QStringLiteral("wrong number of arguments to function %1()").arg(QLatin1String(function)));
}

// A value of a kind the operation cannot take: Jet's type mismatch (3464).
[[noreturn]] void typeMismatch()
{
    throw NlError(dao::err::TypeMismatch, kSource, QStringLiteral("type mismatch"));
}

void expectArguments(const QVariantList &args, qsizetype least, qsizetype most, const char *function)
{
    if (args.size() < least || args.size() > most)
        wrongArgumentCount(function);
}

// Whether argument i, where given, is the 1 that tells a value declared a text.
bool declaredText(const QVariantList &args, qsizetype i)
{
    return args.size() > i && args[i].toLongLong() == 1;
}

QVariant jetNumber(const QVariantList &a);
QString textOf(const QVariant &v);
// A number computed; past the largest number, Jet's Overflow (6).
QVariant finiteNumber(double d);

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

// The arguments of a long run travel in packs (JetPack): a blob that begins with this mark, then
// the values. No column of the list holds a blob, and a condition cannot write one.
const QByteArray kPackMark = QByteArrayLiteral("\x01JetPack\x01");

QVariant jetPack(const QVariantList &a)
{
    QByteArray out = kPackMark;
    QDataStream stream(&out, QIODevice::WriteOnly | QIODevice::Append);
    stream << a;
    return out;
}

void unpackInto(const QVariantList &a, QVariantList &out)
{
    for (const QVariant &v : a) {
        if (v.typeId() == QMetaType::QByteArray && v.toByteArray().startsWith(kPackMark)) {
            const QByteArray bytes = v.toByteArray().mid(kPackMark.size());
            QDataStream stream(bytes);
            QVariantList inner;
            stream >> inner;
            unpackInto(inner, out);
        } else {
            out << v;
        }
    }
}

// The arguments of a call with the packs among them opened, in their order.
QVariantList unpacked(const QVariantList &a)
{
    if (std::none_of(a.cbegin(), a.cend(), [](const QVariant &v) { return v.typeId() == QMetaType::QByteArray; }))
        return a;
    QVariantList out;
    unpackInto(a, out);
    return out;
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
// double as the shortest decimal that reads back as it (2.3, not 2.2999999999999998). nullopt
// where no decimal of 18 places holds it.
std::optional<Decimal> exactOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong)
        return Decimal(v.toLongLong());
    if (const std::optional<Decimal> d = carriedDecimal(v))
        return d;
    const double d = v.typeId() == QMetaType::Double ? v.toDouble() : numberOf(v);
    if (!std::isfinite(d) || std::fabs(d) >= 1e17)
        return std::nullopt;
    // A value with more places than a decimal holds (1.2E-300) stays a double, not rounded to 0.
    const QString shortest = QString::number(d, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = shortest.indexOf(u'.');
    if (point >= 0 && shortest.size() - point - 1 > Decimal::MaxPlaces)
        return std::nullopt;
    return Decimal::parse(shortest);
}

// A run of "+", "-", "*" and "/" over fixed-point values (quantities, prices) and numbers, left to
// right, computed exactly as Jet computes its decimals: the first value, then pairs of an
// operator (1 "+", 2 "-", 3 "*", 4 "/") and a value (in packs for a long run). Null where a value
// is; a quotient to as many places as fit; past what a decimal holds, in doubles; past the largest
// double, Overflow (6); a division by zero 11. A value another run passed on exactly (JetDecimal)
// is read as that decimal. carry (JetDecimal): an exact result passed on as the decimal it is, for
// the run around it.
QVariant jetExact(const QVariantList &packed, bool carry)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 1, std::numeric_limits<qsizetype>::max(), "JetExact");
    if (a.size() % 2 == 0)
        wrongArgumentCount("JetExact");
    if (a.size() == 1)
        return nullStep(a[0], a[0]) ? QVariant() : carry && carriedDecimal(a[0]) ? a[0] : numberValue(numberOf(a[0]));
    std::optional<Decimal> exact;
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
        // A quotient to as many places as a decimal holds beside its whole part, 12 at least; one so
        // small that they would keep fewer than 12 of its digits goes on in doubles, as a value with
        // more places than a decimal holds does (not rounded to 0).
        constexpr int leastPlaces = 12;
        const double quotient = op == 4 ? std::fabs(approx / y) : 0;
        const int wholeDigits = quotient >= 1 ? int(std::log10(quotient)) + 1 : 0;
        const bool keepsDigits = quotient == 0 || quotient >= std::pow(10.0, leastPlaces - Decimal::MaxPlaces);
        const std::optional<Decimal> x = exact && (op != 4 || keepsDigits) ? exactOf(a[i + 1]) : std::nullopt;
        if (x) {
            try {
                exact = op == 1 ? *exact + *x : op == 2 ? *exact - *x : op == 3 ? *exact * *x
                      : exact->divide(*x, std::clamp(Decimal::MaxPlaces - wholeDigits, leastPlaces, Decimal::MaxPlaces));
                approx = exact->toDouble();
                continue;
            } catch (const NlError &) {
            }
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

// Sum, Max and Min over rows of fixed-point values (a subquery's Sum of a quantity): each row's value
// taken exactly (as another run passed it on, or a double as the shortest decimal that reads back
// as it), added and ordered as Jet adds and orders its decimals; a sum past what a decimal holds in
// doubles, past the largest double Overflow (6). Null where every value is. The second argument 1:
// the result passed on exactly to the run around it.
dao::Database::Aggregate exactOverRows(int kind, const char *name)
{
    // state: Sum the sum so far, exact (a decimal's text, Null once lost) and as a double; Max and
    // Min the value chosen
    return {[kind, name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 2, 2, name);
                if (a[0].isNull())
                    return;
                if (kind != 0) {
                    if (!state.isEmpty()) {
                        const std::optional<Decimal> x = exactOf(a[0]), chosen = exactOf(state[0]);
                        const int c = x && chosen ? x->compare(*chosen)
                                                  : (numberOf(a[0]) > numberOf(state[0])) - (numberOf(a[0]) < numberOf(state[0]));
                        if (kind > 0 ? c <= 0 : c >= 0)
                            return;
                    }
                    state = {a[0], a[1]};
                    return;
                }
                if (state.isEmpty())
                    state = {QVariant(QStringLiteral("0")), QVariant(0.0), a[1]};
                std::optional<Decimal> sum = state[0].isNull() ? std::nullopt : Decimal::parse(state[0].toString());
                const std::optional<Decimal> x = sum ? exactOf(a[0]) : std::nullopt;
                double approx = state[1].toDouble() + numberOf(a[0]);
                if (!std::isfinite(approx))
                    NlError::raiseRunTime(OverflowNumber, kSource);
                try {
                    sum = x ? std::optional<Decimal>(*sum + *x) : std::nullopt;
                } catch (const NlError &) {
                    sum.reset();
                }
                if (sum)
                    approx = sum->toDouble();
                state = {sum ? QVariant(sum->toString()) : QVariant(), approx, a[1]};
            },
            [kind](const QVariantList &state) -> QVariant {
                if (state.isEmpty())
                    return {};
                if (kind != 0) {
                    const std::optional<Decimal> d = carriedDecimal(state[0]);
                    return d && state[1].toLongLong() != 1 ? numberValue(d->toDouble()) : state[0];
                }
                if (!state[0].isNull() && state[2].toLongLong() == 1)
                    return carried(*Decimal::parse(state[0].toString()));
                return numberValue(state[1].toDouble());
            }};
}

// The text functions below look at the statement's check (time limit, Esc) every so many steps, so
// that one call over large values stops as the statement would; and refuse a result larger than a
// value the list ever needs.
constexpr qsizetype kStepsBetweenChecks = 1 << 16;
constexpr qsizetype kMostResultChars = 10'000'000;

class StepCheck {
public:
    explicit StepCheck(dao::Database &db) : m_db(db) {}
    void step()
    {
        if (++m_steps < kStepsBetweenChecks)
            return;
        m_steps = 0;
        if (m_db.progressCheck())
            throw NlError(dao::err::Canceled, kSource, QStringLiteral("interrupted"));
    }
private:
    dao::Database &m_db;
    qsizetype m_steps = 0;
};

QString textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Every place of needle in hay from index from on, in linear time however the two look (a search
// that tries each place in turn can take hours over megabytes); same(a, b) compares two units.
// found(index) answers whether to go on; with overlapping, the next place may begin inside it.
template <typename View, typename Same, typename Found>
void findAll(View hay, View needle, qsizetype from, StepCheck &check, Same same, Found found, bool overlapping = false)
{
    const qsizetype m = qsizetype(needle.size());
    if (m == 0 || qsizetype(hay.size()) - from < m)
        return;
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        check.step();
        while (k > 0 && !same(needle[i], needle[k]))
            k = border[size_t(k - 1)];
        if (same(needle[i], needle[k]))
            ++k;
        border[size_t(i)] = k;
    }
    for (qsizetype i = from, k = 0; i < qsizetype(hay.size()); ++i) {
        check.step();
        while (k > 0 && !same(hay[i], needle[k]))
            k = border[size_t(k - 1)];
        if (same(hay[i], needle[k]))
            ++k;
        if (k == m) {
            if (!found(i - m + 1))
                return;
            k = overlapping ? border[size_t(m - 1)] : 0;
        }
    }
}

QString jetText(const QVariant &v);

// The end of the character of s that begins at unit i: a surrogate pair is one character, every
// other unit one (a half-width voiced or semi-voiced mark one of its own, as VBA counts it).
qsizetype nextCharacter(QStringView s, qsizetype i)
{
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? i + 2 : i + 1;
}

// The characters of a text, counted.
qint64 charactersOf(QStringView s, StepCheck &check)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < s.size(); i = nextCharacter(s, i)) {
        check.step();
        ++n;
    }
    return n;
}

// The UTF-16 index where character c of s begins (s.size() past the last), walking from unit
// `from`, character `at`.
qsizetype unitOfCharacter(QStringView s, qint64 c, StepCheck &check, qsizetype from = 0, qint64 at = 0)
{
    qsizetype i = from;
    for (; at < c && i < s.size(); ++at) {
        check.step();
        i = nextCharacter(s, i);
    }
    return i;
}

// A text as Like, InStr and InStrRev look at it. Its characters are those Len counts (a half-width
// voiced or semi-voiced mark one of its own, a pair of surrogates one), each with its fold alone
// (what "?", "#" and a list of Like test). Its folded units are a run of whole characters as it
// folds (casefold::foldForComparison), a voiced letter written as two units, the letter and a mark
// no character's fold is (ガ, が and ｶﾞ alike): a run that folds to the units of another text folds
// equal to it, wherever it begins and ends; one that begins at the half-width mark of a letter
// before it takes the mark as the mark alone folds ("ﾞ" is "゛").
class FoldedCharacters {
public:
    static constexpr char32_t VoicedMark = 0x110000, SemiVoicedMark = 0x110001;   // beyond every code point

    void read(QStringView s, StepCheck &check)
    {
        // The room of the text before is kept for the next one, unless it was long.
        if (m_fold.capacity() > 65536)
            *this = FoldedCharacters();
        m_units.clear();
        m_first.clear();
        m_fold.clear();
        m_character.clear();
        for (qsizetype i = 0; i < s.size();) {
            check.step();
            const char16_t u = s[i].unicode();
            if (u < 0x80) {
                const char32_t f = u >= u'A' && u <= u'Z' ? char32_t(u + 0x20) : char32_t(u);
                add(f, f);
                ++i;
                continue;
            }
            const qsizetype end = casefold::characterEnd(s, i);
            if (end == i + 2 && !s[i].isHighSurrogate()) {
                // a half-width letter and its mark: two characters, the mark a unit of its own
                const char32_t letter = casefold::foldCharacter(s.mid(i, 1));
                add(letter, letter);
                const bool semi = s[i + 1].unicode() == 0xFF9F;
                add(tables().markFold[semi], semi ? SemiVoicedMark : VoicedMark);
                i = end;
                continue;
            }
            const char32_t f = casefold::foldCharacter(s.mid(i, end - i));
            const Tables &t = tables();
            if (f >= t.firstVoiced && f - t.firstVoiced < t.voiced.size() && t.voiced[f - t.firstVoiced].letter) {
                const VoicedParts &p = t.voiced[f - t.firstVoiced];
                add(f, p.letter, p.mark);
            } else {
                add(f, f);
            }
            i = end;
        }
        m_first.push_back(qint32(m_units.size()));
    }
    qsizetype size() const { return qsizetype(m_fold.size()); }
    // The fold of character k alone.
    char32_t fold(qsizetype k) const { return m_fold[size_t(k)]; }
    std::u32string_view units() const { return {m_units.data(), m_units.size()}; }

    // The character after a run of whole characters from character k that folds to the units
    // sought (a text's units()), or -1 where none does.
    qsizetype runFrom(qsizetype k, std::u32string_view sought, StepCheck &check) const
    {
        const size_t d = size_t(m_first[size_t(k)]);
        if (sought.empty())
            return k;
        if (sought.size() > m_units.size() - d || opening(m_units[d]) != sought[0])
            return -1;
        for (size_t j = 1; j < sought.size(); ++j) {
            check.step();
            if (m_units[d + j] != sought[j])
                return -1;
        }
        return after(d + sought.size());
    }

    // Each character from character `from` on where a run of whole characters that ends at
    // character `to` or before folds to the units sought (not empty), in order, in linear time;
    // found(character) answers whether to go on.
    template <typename Found>
    void findRuns(std::u32string_view sought, qsizetype from, qsizetype to, StepCheck &check, Found found) const
    {
        const std::u32string_view units = this->units().substr(0, size_t(m_first[size_t(to)]));
        if (sought.size() == 1) {
            for (qsizetype k = from; k < to; ++k) {
                check.step();
                const qsizetype end = runFrom(k, sought, check);
                if (end >= 0 && end <= to && !found(k))
                    return;
            }
            return;
        }
        // The units after the first sought as they are; the first where a run may begin, and the
        // end where it may end.
        const std::u32string_view rest = sought.substr(1);
        findAll(units, rest, qsizetype(m_first[size_t(from)]) + 1, check, [](char32_t x, char32_t y) { return x == y; },
                [&](qsizetype d) {
            const size_t begin = size_t(d - 1);
            const qsizetype k = m_character[begin];
            if (size_t(m_first[size_t(k)]) != begin || opening(m_units[begin]) != sought[0]
                || after(size_t(d) + rest.size()) < 0)
                return true;
            return found(k);
        }, true);
    }

private:
    struct VoicedParts {
        char32_t letter = 0, mark = 0;
    };
    // The voiced and semi-voiced letters the folding makes of a half-width letter and its mark, by
    // their fold, and the folds of the two marks alone.
    struct Tables {
        char32_t firstVoiced = 0;
        std::vector<VoicedParts> voiced;
        char32_t markFold[2] = {0, 0};
    };
    static const Tables &tables()
    {
        static const Tables t = [] {
            Tables made;
            std::vector<std::pair<char32_t, VoicedParts>> found;
            for (char16_t u = 0xFF61; u <= 0xFF9F; ++u)
                for (const char16_t mark : {char16_t(0xFF9E), char16_t(0xFF9F)}) {
                    const char16_t pair[2] = {u, mark};
                    const QStringView both(pair, 2);
                    if (casefold::characterEnd(both, 0) == 2)
                        found.push_back({casefold::foldCharacter(both),
                                         {casefold::foldCharacter(both.left(1)), mark == 0xFF9F ? SemiVoicedMark : VoicedMark}});
                }
            for (const int semi : {0, 1}) {
                const char16_t mark = semi ? 0xFF9F : 0xFF9E;
                made.markFold[semi] = casefold::foldCharacter(QStringView(&mark, 1));
            }
            if (found.empty())
                return made;
            const auto [low, high] = std::minmax_element(found.cbegin(), found.cend(),
                                                         [](const auto &x, const auto &y) { return x.first < y.first; });
            made.firstVoiced = low->first;
            made.voiced.resize(size_t(high->first - low->first + 1));
            for (const auto &[fold, parts] : found)
                made.voiced[fold - made.firstVoiced] = parts;
            return made;
        }();
        return t;
    }
    void add(char32_t fold, char32_t unit, char32_t second = 0)
    {
        const qint32 k = qint32(m_fold.size());
        m_fold.push_back(fold);
        m_first.push_back(qint32(m_units.size()));
        m_units.push_back(unit);
        m_character.push_back(k);
        if (second) {
            m_units.push_back(second);
            m_character.push_back(k);
        }
    }
    // A unit where a run begins: the mark of a letter before the run is the mark alone.
    static char32_t opening(char32_t unit)
    {
        return unit == VoicedMark ? tables().markFold[0] : unit == SemiVoicedMark ? tables().markFold[1] : unit;
    }
    // The character that begins at unit d (size() at the end), or -1 where d is inside one.
    qsizetype after(size_t d) const
    {
        if (d == m_units.size())
            return size();
        const qint32 k = m_character[d];
        return size_t(m_first[size_t(k)]) == d ? k : -1;
    }

    std::u32string m_units;
    std::vector<qint32> m_first;       // each character's first unit; the number of units last
    std::vector<char32_t> m_fold;      // each character's fold alone
    std::vector<qint32> m_character;   // each unit's character
};

// A Like pattern over the characters Len counts: "*" any run of them, "?" one, "#" one digit,
// "[a-c]" and "[!a-c]" one of a list or not of one (folded, a range over the folded characters),
// "[]" nothing; any other character stands for itself ("%" and "_" too, "[" without a "]"), a run
// of such matching a run of whole characters of the text that folds equal to it, as "=" compares
// texts ("ｶﾞｽ" Like "ガス"). Compiled once, matched against any number of texts.
class LikeMatcher {
public:
    LikeMatcher(const QString &p, StepCheck &check)
    {
        m_parts.emplace_back();
        QString run;
        const auto flush = [&] {
            if (run.isEmpty())
                return;
            FoldedCharacters folded;
            folded.read(run, check);
            Item item;
            item.kind = Item::Run;
            item.run = std::u32string(folded.units());
            Part &part = m_parts.back();
            part.most += qsizetype(item.run.size());
            // a voiced letter's mark is a character of its own in ｶﾞ, none in ガ
            part.least += qsizetype(std::count_if(item.run.cbegin(), item.run.cend(), [](char32_t u) {
                return u != FoldedCharacters::VoicedMark && u != FoldedCharacters::SemiVoicedMark;
            }));
            part.items.push_back(std::move(item));
            run.clear();
        };
        const auto one = [&](Item item) {
            flush();
            Part &part = m_parts.back();
            ++part.least;
            ++part.most;
            part.items.push_back(std::move(item));
        };
        bool afterStar = false;
        for (const LikePiece &piece : likePieces(p)) {
            check.step();
            switch (piece.kind) {
            case LikePiece::Star:
                flush();
                if (!afterStar)   // "**" is "*"
                    m_parts.emplace_back();
                break;
            case LikePiece::One:
                one({Item::Any, {}, {}, false});
                break;
            case LikePiece::Digit:
                one({Item::List, {}, {{U'0', U'9'}}, false});
                break;
            case LikePiece::Literal:
                run += piece.text;
                break;
            case LikePiece::List: {
                flush();
                if (piece.text.isEmpty())   // "[]" matches the empty text
                    break;
                Item item{Item::List, {}, {}, piece.negated};
                // The folded members, "a-c" a range between two of them ("-" first or last a
                // member).
                const QString folded = casefold::foldForComparison(piece.text);
                std::vector<char32_t> members;
                for (qsizetype k = 0; k < folded.size(); k = nextCharacter(folded, k))
                    members.push_back(nextCharacter(folded, k) == k + 2 ? QChar::surrogateToUcs4(folded[k], folded[k + 1])
                                                                        : char32_t(folded[k].unicode()));
                char32_t prior = 0;
                for (size_t k = 0; k < members.size(); ++k) {
                    if (members[k] == U'-' && prior && k + 1 < members.size()) {
                        item.list.push_back({prior, members[++k]});
                        prior = 0;
                    } else {
                        item.list.push_back({members[k], members[k]});
                        prior = members[k];
                    }
                }
                one(std::move(item));
                break;
            }
            }
            afterStar = piece.kind == LikePiece::Star;
        }
        flush();
    }

    bool matches(const FoldedCharacters &t, StepCheck &check) const
    {
        const qsizetype n = t.size();
        if (m_parts.size() == 1)
            return matchPart(m_parts.front(), 0, t, check) == n;
        // Each part after a "*" where it ends first: the rest has the most room.
        qsizetype at = matchPart(m_parts.front(), 0, t, check);
        for (size_t i = 1; at >= 0 && i + 1 < m_parts.size(); ++i) {
            const Part &part = m_parts[i];
            qsizetype best = -1;
            for (qsizetype s = at; s + part.least <= n && (best < 0 || s < best); ++s) {
                check.step();
                const qsizetype end = matchPart(part, s, t, check);
                if (end >= 0 && (best < 0 || end < best)) {
                    best = end;
                    if (part.least == part.most)   // a part of one length ends first where it begins first
                        break;
                }
            }
            at = best;
        }
        if (at < 0)
            return false;
        // The last part ends where the text does.
        const Part &last = m_parts.back();
        for (qsizetype s = std::max(at, n - last.most); s <= n - last.least; ++s) {
            check.step();
            if (matchPart(last, s, t, check) == n)
                return true;
        }
        return false;
    }

private:
    struct Item {
        enum Kind { Run, Any, List } kind = Any;
        std::u32string run;                                 // Run: the folded units
        std::vector<std::pair<char32_t, char32_t>> list;    // List: its members and ranges
        bool negated = false;                               // List: "[!...]"
    };
    // What stands between two "*": its items, and the least and most characters it takes.
    struct Part {
        std::vector<Item> items;
        qsizetype least = 0, most = 0;
    };

    // The character after the part where it matches from character k, or -1.
    static qsizetype matchPart(const Part &part, qsizetype k, const FoldedCharacters &t, StepCheck &check)
    {
        for (const Item &item : part.items) {
            if (item.kind == Item::Run) {
                k = t.runFrom(k, item.run, check);
                if (k < 0)
                    return -1;
                continue;
            }
            if (k >= t.size())
                return -1;
            if (item.kind == Item::List) {
                const char32_t c = t.fold(k);
                const bool member = std::any_of(item.list.cbegin(), item.list.cend(),
                                                [c](const auto &r) { return c >= r.first && c <= r.second; });
                if (member == item.negated)
                    return -1;
            }
            ++k;
        }
        return k;
    }

    std::vector<Part> m_parts;   // the first at the text's start, the last at its end
};

// What Like, InStr and InStrRev keep between calls on one connection: the texts read (their room
// kept) and the patterns last compiled, so that a pattern the condition holds is compiled once
// for all the rows of a statement.
class TextSearch {
public:
    FoldedCharacters text, sought;

    // The pattern compiled. One longer than the database takes (likePatternTooLong) is refused,
    // told by its words (freeConditionError gives it its number): the database keeps a function's
    // words, not its number.
    const LikeMatcher &matcher(const QString &pattern, StepCheck &check)
    {
        for (const auto &[p, m] : m_patterns)
            if (p == pattern)
                return m;
        if (likePatternTooLong(likePatternToFoldedGlob(pattern)))
            throw NlError(dao::err::Syntax, kSource, freeConditionMessage(ConditionFault::PatternTooLong));
        if (m_patterns.size() >= 4)
            m_patterns.erase(m_patterns.begin());
        m_patterns.emplace_back(pattern, LikeMatcher(pattern, check));
        return m_patterns.back().second;
    }

private:
    std::vector<std::pair<QString, LikeMatcher>> m_patterns;
};

// Like (see LikeMatcher): 1 where the text matches the pattern, 0 where not, Null where either is
// Null; a third argument 1 asks for Not Like. Both come as texts (a value of another kind converted
// where the condition wants a text).
QVariant jetLike(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetLike");
    if (a[0].isNull() || a[1].isNull())
        return {};
    StepCheck check(db);
    const LikeMatcher &matcher = search.matcher(textOf(a[1]), check);
    search.text.read(textOf(a[0]), check);
    const bool negated = a.size() > 2 && a[2].toLongLong() == 1;
    return qint64(matcher.matches(search.text, check) != negated ? 1 : 0);
}

// InStr([start,] text, sought): the place of sought in text from character start on, compared as
// the condition compares texts (a run of whole characters that folds equal to it), 1 for the first
// character, counted as Mid counts; 0 when it is not there. A start before the first character is
// an invalid call (5).
QVariant jetInStr(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetInStr");
    if (anyNull(a))
        return {};
    const bool withStart = a.size() == 3;
    const QString hay = textOf(a[withStart ? 1 : 0]);
    const QString needle = textOf(a[withStart ? 2 : 1]);
    const qint64 start = withStart ? vb::CLng(a[0]) : 1;
    if (start < 1)
        NlError::raiseRunTime(5, kSource);
    StepCheck check(db);
    search.text.read(hay, check);
    if (needle.isEmpty())
        return start;
    if (start > search.text.size())
        return qint64(0);
    search.sought.read(needle, check);
    qsizetype at = -1;
    search.text.findRuns(search.sought.units(), qsizetype(start - 1), search.text.size(), check, [&](qsizetype k) {
        at = k;
        return false;
    });
    return qint64(at + 1);
}

// InStrRev(text, sought[, start]): the last place of sought in text that ends at character start
// or before (-1, the default, the end), compared and counted as InStr compares and counts; 0 when it
// is not there. A start of 0 or below -1 is an invalid call (5).
QVariant jetInStrRev(dao::Database &db, TextSearch &search, const QVariantList &a)
{
    expectArguments(a, 2, 4, "JetInStrRev");
    if (a[0].isNull() || a[1].isNull() || (a.size() > 2 && a[2].isNull()))
        return {};
    const QString hay = textOf(a[0]);
    const QString needle = textOf(a[1]);
    const qint64 start = a.size() > 2 ? vb::CLng(a[2]) : -1;
    if (start == 0 || start < -1)
        NlError::raiseRunTime(5, kSource);
    StepCheck check(db);
    search.text.read(hay, check);
    const qint64 characters = search.text.size();
    const qint64 end = start == -1 ? characters : start;   // the last character the found text may reach
    if (needle.isEmpty())
        return end > characters ? qint64(0) : end;
    if (end > characters)
        return qint64(0);
    search.sought.read(needle, check);
    qsizetype at = -1;
    search.text.findRuns(search.sought.units(), 0, qsizetype(end), check, [&](qsizetype k) {
        at = k;
        return true;
    });
    return qint64(at + 1);
}

// A count of characters given to Left, Right or Mid, as Jet takes it: a whole number of 32 bits
// (6 beyond it), never negative (5).
qint64 characterCountArgument(const QVariant &v)
{
    const qint64 n = vb::CLng(v);
    if (n < 0)
        NlError::raiseRunTime(5, kSource);
    return n;
}

// Len, Left, Right and Mid count characters as VBA counts them: a half-width voiced or
// semi-voiced mark is a character of its own ("ﾎﾞﾙﾄ" has four). The text comes converted as the
// condition converts a value where a text is wanted (a date "2003/01/31").
QVariant jetLen(dao::Database &db, const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetLen");
    if (a[0].isNull())
        return {};
    StepCheck check(db);
    return charactersOf(textOf(a[0]), check);
}

// part: 0 Left(text, length), 1 Right(text, length), 2 Mid(text, start[, length]).
QVariant jetPart(dao::Database &db, const QVariantList &a, int part, const char *name)
{
    expectArguments(a, 2, part == 2 ? 3 : 2, name);
    if (anyNull(a))
        return {};
    const QString t = textOf(a[0]);
    StepCheck check(db);
    qint64 first = 0;   // the first character taken, from 0
    qint64 length = 0;
    if (part == 2) {
        first = qint64(vb::CLng(a[1])) - 1;
        if (first < 0)
            NlError::raiseRunTime(5, kSource);
        length = a.size() > 2 ? characterCountArgument(a[2]) : qint64(t.size());
    } else {
        length = characterCountArgument(a[1]);
        if (part == 1)
            first = std::max<qint64>(0, charactersOf(t, check) - length);
    }
    // first and length are below 2^31 each: their sum has room.
    const qsizetype from = unitOfCharacter(t, first, check);
    const qsizetype to = unitOfCharacter(t, first + length, check, from, first);
    return t.mid(from, to - from);
}

// replace(text, sought, by) as the database's own, letter case counting.
QVariant jetReplace(dao::Database &db, const QVariantList &a)
{
    expectArguments(a, 3, 3, "JetReplace");
    if (anyNull(a))
        return {};
    const QString text = textOf(a[0]);
    const QString sought = textOf(a[1]);
    if (sought.isEmpty())
        return text;
    const QString by = textOf(a[2]);
    StepCheck check(db);
    QString out;
    qsizetype done = 0;
    const auto grow = [&](QStringView piece) {
        if (out.size() + piece.size() > kMostResultChars)
            throw NlError(dao::err::ResourceExceeded, kSource, QStringLiteral("string or blob too big"));
        out += piece;
    };
    findAll(text, sought, 0, check, [](QChar x, QChar y) { return x == y; }, [&](qsizetype i) {
        grow(QStringView(text).mid(done, i - done));
        grow(by);
        done = i + sought.size();
        return true;
    });
    grow(QStringView(text).mid(done));
    return out;
}

// Trim, LTrim and RTrim of a text (a date comes as Jet's text of it, "2003/01/31"): the half-width and the
// full-width blank cut, as the program's own Trim cuts them; with a set of characters, those.
QVariant jetTrim(dao::Database &db, const QVariantList &a, bool left, bool right, const char *name)
{
    expectArguments(a, 1, 2, name);
    if (anyNull(a))
        return {};
    const QList<uint> text = textOf(a[0]).toUcs4();
    const QList<uint> chars = a.size() > 1 ? textOf(a[1]).toUcs4() : QList<uint>{uint(' '), uint(0x3000)};
    const QSet<uint> set(chars.cbegin(), chars.cend());
    StepCheck check(db);
    qsizetype first = 0, last = text.size();
    while (left && first < last && set.contains(text[first])) {
        check.step();
        ++first;
    }
    while (right && last > first && set.contains(text[last - 1])) {
        check.step();
        --last;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData() + first), last - first);
}

// The condition's own functions by name, each made for one connection.
using ConditionFunction = std::function<QVariant(const QVariantList &)>;
// Jet's "&", Like and whole-number operators, which the database's own do not match.
// A part of "&" as Jet joins it: Null is the empty text, a number Jet's text of it ("2", not "2.0").
QString jetText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return vb::CStr(v);
    // A stored date reads as Jet writes a date: "2003/01/31", with its time when it has one.
    if (v.typeId() == QMetaType::QString) {
        const QString &t = *static_cast<const QString *>(v.constData());
        if (t.size() == 19 && hasStoredDateShape(t)) {
            const vb::LocalMoment m = momentOf(v);
            if (m.date.isValid())
                return vb::GeneralDate(QDateTime(m.date, m.time));
        }
    }
    return textOf(v);
}

// A value where a text is wanted: Jet's text of it, Null staying Null. A second argument 1 tells a
// value declared a text: the text as it is, whatever it looks like.
QVariant jetTextOrNull(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetTextOf");
    if (a[0].isNull())
        return {};
    return declaredText(a, 1) ? textOf(a[0]) : jetText(a[0]);
}

// The side of a comparison whose other side is a number, as Jet converts it: a date is its serial
// number, a text that reads as a number that number; anything else stays as it is. A second
// argument 1 tells a value declared a text: only the number it reads as, whatever it looks like.
QVariant jetAsNumber(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetAsNumber");
    const QVariant &v = a[0];
    if (v.typeId() != QMetaType::QString)
        return v;
    if (!declaredText(a, 1) && isStoredDate(v))
        return numberValue(serialOf(v));
    if (vb::IsNumeric(v))
        return numberValue(vb::CDbl(v));
    // A text that is no number (the empty one too) has no place among numbers: Jet's type mismatch.
    typeMismatch();
}

// A value against a text that reads as a date (text, and stored: the same date as the database
// stores one), as Jet compares them: a stored date as a date, by their serial numbers (before
// 1899/12/30 a later hour of a day is the smaller date), anything else as text is compared
// (casefold::foldForComparison). Negative, 0 or positive; Null against Null.
QVariant jetDateCompare(const QVariantList &a)
{
    expectArguments(a, 3, 3, "JetDateCompare");
    if (a[0].isNull())
        return {};
    if (isStoredDate(a[0]) && momentOf(a[0]).date.isValid()) {
        const double d = serialOf(a[0]) - serialOf(a[2]);
        return qint64(d < 0 ? -1 : d > 0 ? 1 : 0);
    }
    const QByteArray x = jetText(a[0]).toUtf8(), y = a[1].toString().toUtf8();
    return qint64(casefold::compareFoldedUtf8(std::string_view(x.constData(), size_t(x.size())),
                                              std::string_view(y.constData(), size_t(y.size()))));
}

// The order Max and Min of a subquery take their values in (the JetOrder collation): two dates by
// their serial numbers (before 1899/12/30 a later hour of a day is the smaller date; from that day
// on their texts order as their serial numbers do), anything else as the condition's comparisons
// order texts (casefold::compareFoldedUtf8).
int compareJetOrder(std::string_view a, std::string_view b)
{
    static constexpr std::string_view dayZero("1899-12-30");
    const auto beforeDayZero = [](std::string_view t) { return t.size() >= dayZero.size() && t.substr(0, dayZero.size()) < dayZero; };
    if (beforeDayZero(a) || beforeDayZero(b)) {
        const QVariant x(QString::fromUtf8(a.data(), qsizetype(a.size())));
        const QVariant y(QString::fromUtf8(b.data(), qsizetype(b.size())));
        if (isStoredDate(x) && isStoredDate(y) && momentOf(x).date.isValid() && momentOf(y).date.isValid()) {
            const double d = serialOf(x) - serialOf(y);
            return d < 0 ? -1 : d > 0 ? 1 : 0;
        }
    }
    return casefold::compareFoldedUtf8(a, b);
}

// The order Max and Min take the values of a value whose kind the branch its row takes tells in
// (each with its tag, 1 where the branch is a value declared a text): each value as its own kind,
// as Jet orders a column of values of mixed kinds. Numbers and dates by their values (a date its
// serial number) before every text, as VBA orders a number or a date before a text; texts, those
// of a text branch whatever they look like and any other that is no date, as the condition's
// comparisons order texts (casefold::compareFoldedUtf8). Negative, 0 or positive.
int compareOwnKinds(const QVariant &a, bool aText, const QVariant &b, bool bText)
{
    const auto numberOrNothing = [](const QVariant &v, bool declared) -> std::optional<double> {
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            return v.toDouble();
        if (!declared && isStoredDate(v) && momentOf(v).date.isValid())
            return serialOf(v);
        return std::nullopt;
    };
    const std::optional<double> x = numberOrNothing(a, aText), y = numberOrNothing(b, bText);
    if (x && y)
        return *x < *y ? -1 : *x > *y ? 1 : 0;
    if (x || y)
        return x ? -1 : 1;
    const QByteArray s = textOf(a).toUtf8(), t = textOf(b).toUtf8();
    return casefold::compareFoldedUtf8(std::string_view(s.constData(), size_t(s.size())),
                                       std::string_view(t.constData(), size_t(t.size())));
}

// Max (largest) or Min of a value whose kind the branch its row takes tells, over a group's rows:
// each row's value and its tag (JetMax(value, tag)); the group's state the value kept and its tag,
// the first of equal ones kept; Nulls passed over. The group's value is the value kept (kind
// false) or its tag (kind true: JetMaxKind, JetMinKind), so that the value keeps its kind beyond
// the subquery; Null where every value is.
dao::Database::Aggregate ownKindsExtreme(bool largest, bool kind, const char *name)
{
    return {[largest, name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 2, 2, name);
                if (a[0].isNull())
                    return;
                const bool text = declaredText(a, 1);
                if (!state.isEmpty()) {
                    const int c = compareOwnKinds(a[0], text, state[0], state[1].toBool());
                    if (largest ? c <= 0 : c >= 0)
                        return;
                }
                state = {a[0], text};
            },
            [kind](const QVariantList &state) -> QVariant {
                if (state.isEmpty())
                    return {};
                return kind ? QVariant(qint64(state[1].toBool() ? 1 : 0)) : state[0];
            }};
}

// First (first true) or Last of a group's rows: the value of its first or last row as the rows
// come, a Null too.
dao::Database::Aggregate rowValue(bool first, const char *name)
{
    return {[first, name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 1, 1, name);
                if (!first || state.isEmpty())
                    state = {a[0]};
            },
            [](const QVariantList &state) -> QVariant { return state.isEmpty() ? QVariant() : state[0]; }};
}

// StDev (deviation true) or Var of a group's numbers, as of a sample (over the count less one):
// Nulls passed over; Null where fewer than two numbers are.
dao::Database::Aggregate spread(bool deviation, const char *name)
{
    return {[name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 1, 1, name);
                if (a[0].isNull())
                    return;
                // Welford's running mean and sum of squares, steady over large and close values
                const double x = numberOf(a[0]);
                if (state.isEmpty())
                    state = {0.0, 0.0, 0.0};
                const double count = state[0].toDouble() + 1, mean = state[1].toDouble();
                const double next = mean + (x - mean) / count;
                state = {count, next, state[2].toDouble() + (x - mean) * (x - next)};
            },
            [deviation](const QVariantList &state) -> QVariant {
                if (state.isEmpty() || state[0].toDouble() < 2)
                    return {};
                const double variance = state[2].toDouble() / (state[0].toDouble() - 1);
                return numberValue(deviation ? std::sqrt(variance) : variance);
            }};
}

// Whether any of a group's truths is true (x In (subquery), each value compared with x): 1 where
// one is, Null where none is and one is Null, 0 where none is (no row at all too). A second
// argument, the value compared, is not looked at.
dao::Database::Aggregate anyTrue()
{
    return {[](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 2, 2, "JetInAny");
                if (state.isEmpty())
                    state = {false, false};
                if (a[0].isNull())
                    state[1] = true;
                else if (numberOf(a[0]) != 0)
                    state[0] = true;
            },
            [](const QVariantList &state) -> QVariant {
                if (state.isEmpty() || (!state[0].toBool() && !state[1].toBool()))
                    return qint64(0);
                return state[0].toBool() ? QVariant(qint64(1)) : QVariant();
            }};
}

const std::vector<std::pair<QString, dao::Database::Aggregate>> &ownAggregates()
{
    static const std::vector<std::pair<QString, dao::Database::Aggregate>> aggregates = {
        {QStringLiteral("JetInAny"), anyTrue()},
        {QStringLiteral("JetFirst"), rowValue(true, "JetFirst")},
        {QStringLiteral("JetLast"), rowValue(false, "JetLast")},
        {QStringLiteral("JetStDev"), spread(true, "JetStDev")},
        {QStringLiteral("JetVar"), spread(false, "JetVar")},
        {QStringLiteral("JetMax"), ownKindsExtreme(true, false, "JetMax")},
        {QStringLiteral("JetMaxKind"), ownKindsExtreme(true, true, "JetMaxKind")},
        {QStringLiteral("JetMin"), ownKindsExtreme(false, false, "JetMin")},
        {QStringLiteral("JetMinKind"), ownKindsExtreme(false, true, "JetMinKind")},
        {QStringLiteral("JetExactSum"), exactOverRows(0, "JetExactSum")},
        {QStringLiteral("JetExactMax"), exactOverRows(1, "JetExactMax")},
        {QStringLiteral("JetExactMin"), exactOverRows(-1, "JetExactMin")},
    };
    return aggregates;
}

// Year, Month and Day of a stored date, a date text or a serial number.
QVariant jetDatePart(const QVariantList &a, int part, const char *name)
{
    expectArguments(a, 1, 1, name);
    if (a[0].isNull())
        return {};
    const vb::LocalMoment m = momentOf(a[0]);
    static const char *const intervals[] = {"yyyy", "m", "d", "h", "n", "s"};
    return qint64(vb::DatePart(QLatin1String(intervals[part]), m));
}

// VBA's functions a condition may call, with VBA's meaning over Jet's values (a stored date is a
// date, its text "2003/01/31"); Null in, Null out where VBA's take a Null.
QVariant vbaTruth(bool b)
{
    return qint64(b ? -1 : 0);
}

// Jet's text of a value where a text is wanted, the text itself where it is one.
QString jetText(const QVariant &v);

QVariant jetDatePartOf(const QVariantList &a)
{
    expectArguments(a, 2, 4, "JetDatePart");
    if (a[0].isNull() || a[1].isNull())
        return {};
    const int firstDay = a.size() > 2 && !a[2].isNull() ? vb::CLng(a[2]) : 1;
    const int firstWeek = a.size() > 3 && !a[3].isNull() ? vb::CLng(a[3]) : 1;
    return qint64(vb::DatePart(textOf(a[0]), momentOf(a[1]), firstDay, firstWeek));
}

QVariant jetTimeValue(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetTimeValue");
    if (a[0].isNull())
        return {};
    return dateResult({QDate(1899, 12, 30), momentOf(a[0]).time});
}

QVariant jetTimeSerial(const QVariantList &a)
{
    expectArguments(a, 3, 3, "JetTimeSerial");
    if (anyNull(a))
        return {};
    const double seconds = double(vb::CLng(a[0])) * 3600 + double(vb::CLng(a[1])) * 60 + double(vb::CLng(a[2]));
    // Before midnight of day zero the time counts back from it, as a serial number does.
    const double serial = seconds / 86400.0;
    return dateOfSerial(serial < 0 ? std::floor(serial) - (serial - std::floor(serial)) : serial);
}

QVariant jetCStr(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetCStr");
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    return textOf(a[0]);
}

// Str: a number with a blank for its sign when it is not negative; a date as its text. A second
// argument 1 tells a value declared a text: the number it reads as, whatever it looks like.
QVariant jetStr(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetStr");
    if (a[0].isNull())
        return {};
    const bool text = declaredText(a, 1);
    if (!text && isStoredDate(a[0]))
        return jetText(a[0]);
    const double d = text ? vb::CDbl(a[0]) : numberOf(a[0]);
    const QString t = jetText(numberValue(d));
    return d < 0 ? t : u' ' + t;
}

// CDbl, CLng, CInt and CCur (op 0 to 3) of a number, a date's serial number or a text that reads as a
// number; beyond the range of the kind, Overflow (6).
QVariant jetConvertNumber(const QVariantList &a, int op, const char *name)
{
    expectArguments(a, 1, 1, name);
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    const QVariant n(numberOf(a[0]));
    switch (op) {
    case 0: return numberValue(n.toDouble());
    case 1: return qint64(vb::CLng(n));
    case 2: return qint64(vb::CInt(n));
    default: return numberValue(vb::CCur(n).toDouble());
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

// CDec: the number as the exact decimal it stands for.
QVariant jetCDec(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetCDec");
    if (a[0].isNull())
        return {};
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

// IsDate; a second argument 1 tells a value declared a text, a date only where the text reads as one.
QVariant jetIsDate(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetIsDate");
    const QVariant &v = a[0];
    if (v.isNull() || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return vbaTruth(false);
    return vbaTruth((!declaredText(a, 1) && isStoredDate(v)) || vb::IsDate(textOf(v)));
}

// IsDate of a value declared a text: a date when the text reads as one, whatever it looks like.
QVariant jetIsDateText(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetIsDateText");
    return vbaTruth(!a[0].isNull() && vb::IsDate(textOf(a[0])));
}

// Chr: the character of a code of the Japanese code page (65 "A", 177 "ｱ", &H82A0 "あ").
QVariant jetChr(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetChr");
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    qint64 code = vb::CLng(a[0]);
    if (code < -32768 || code > 65535)
        NlError::raiseRunTime(5, kSource);
    if (code < 0)
        code += 65536;
    if (code < 256)
        return sjis::decode(QByteArray(1, char(code)));
    QByteArray two;
    two.append(char(code >> 8));
    two.append(char(code & 0xFF));
    return sjis::decode(two);
}

// Asc: the code of the first character in the Japanese code page, a two-byte code as a signed
// 16-bit number (Asc("あ") is -32096); of an empty text an invalid call (5).
QVariant jetAsc(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetAsc");
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    const QString t = textOf(a[0]);
    if (t.isEmpty())
        NlError::raiseRunTime(5, kSource);
    const qsizetype first = t[0].isHighSurrogate() && t.size() > 1 ? 2 : 1;
    const QByteArray bytes = sjis::encode(t.left(first));
    if (bytes.size() == 1)
        return qint64(quint8(bytes[0]));
    return qint64(qint16(quint16((quint8(bytes[0]) << 8) | quint8(bytes[1]))));
}

// Space(n) and String(n, character): n of the character (String's the first of a text, or the
// character of a code); past what a value of the condition may hold, too big. A third argument 1
// to String tells a character declared a text: the first of that text, whatever it looks like.
QVariant jetRepeat(const QVariantList &a, bool space, const char *name)
{
    expectArguments(a, space ? 1 : 2, space ? 1 : 3, name);
    if (a[0].isNull() || (!space && a[1].isNull()))
        return {};
    const qint64 n = vb::CLng(a[0]);
    if (n < 0)
        NlError::raiseRunTime(5, kSource);
    QString c = QStringLiteral(" ");
    if (!space) {
        if (a[1].typeId() == QMetaType::LongLong || a[1].typeId() == QMetaType::Double)
            c = jetChr({qint64(vb::CLng(a[1]) % 256)}).toString();
        else
            c = (declaredText(a, 2) ? textOf(a[1]) : jetText(a[1])).left(1);
        if (c.isEmpty())
            NlError::raiseRunTime(5, kSource);
    }
    if (n > kMostResultChars)
        throw NlError(dao::err::ResourceExceeded, kSource, QStringLiteral("string or blob too big"));
    return c.repeated(n);
}

// StrComp(a, b[, compare]): -1, 0 or 1; as the condition compares texts (compare 1, the default),
// or by their characters' codes (compare 0).
QVariant jetStrComp(const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetStrComp");
    if (a[0].isNull() || a[1].isNull())
        return {};
    const qint64 compare = a.size() > 2 && !a[2].isNull() ? vb::CLng(a[2]) : 1;
    if (compare < 0 || compare > 2)
        NlError::raiseRunTime(5, kSource);
    const QString x = textOf(a[0]), y = textOf(a[1]);
    const int c = compare == 0 ? x.compare(y)
                               : casefold::foldForComparison(x).compare(casefold::foldForComparison(y));
    return qint64(c < 0 ? -1 : c > 0 ? 1 : 0);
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

// A subquery standing for one value: its value when it gave at most one row; more rows stop the
// condition (rows: how many it gave, at most 2 counted).
QVariant jetOneRow(const QVariantList &a)
{
    expectArguments(a, 2, 2, "JetOneRow");
    if (!a[0].isNull() && a[0].toLongLong() > 1)
        throw NlError(MoreThanOneRowNumber, kSource, MoreThanOneRowText);
    return a[1];
}

QVariant jetTextOf(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetText");
    return jetText(a[0]);
}

// Null only when every part is.
QVariant jetConcat(const QVariantList &a)
{
    if (std::all_of(a.cbegin(), a.cend(), [](const QVariant &v) { return v.isNull(); }))
        return {};
    QString out;
    for (const QVariant &v : a)
        out += textOf(v);
    return out;
}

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

QVariant jetIntDiv(const QVariantList &a)
{
    return wholeNumbers(a, "JetIntDiv", [](qint64 x, qint64 y) { return x / y; });
}

QVariant jetMod(const QVariantList &a)
{
    return wholeNumbers(a, "JetMod", [](qint64 x, qint64 y) { return x % y; });
}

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
    const std::optional<Decimal> passedOn = carriedDecimal(a[0]);
    if (passedOn || (a.size() > 2 && vb::CLng(a[2]) == 1)) {
        if (const std::optional<Decimal> d = passedOn ? passedOn : exactOf(a[0])) {
            const Decimal rounded = places >= d->scale() ? *d : d->roundedEven(int(places));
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
    if (const std::optional<Decimal> d = carriedDecimal(a[0]); d && part != 2) {
        const Decimal whole = d->truncated(0);
        return carried(part == 3 ? (d->isNegative() ? -*d : *d)
                       : part == 1 || !(d->isNegative() && whole != *d) ? whole : whole - Decimal(1));
    }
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

// A value where a date is wanted: the date it stands for (dateValueOf). The second argument, where
// given, adds 1 for a value declared a text (read as a text is, whatever it looks like) and 2 for a
// function's date argument.
// Format's value (no 2): as its day and time of day show it (a date between -1 and 0 as the time of
// day it shows, without its sign); Null for a value that stands for none.
// A function's date argument (2): a date between -1 and 0 kept as the condition holds it; a value
// that stands for no date stops the condition with Jet's type mismatch, as the function would.
QVariant jetDateOf(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetDateOf");
    if (a[0].isNull())
        return {};
    const qint64 kind = a.size() == 2 ? a[1].toLongLong() : 0;
    const std::optional<QString> date = dateValueOf(a[0], (kind & 1) != 0);
    if ((kind & 2) != 0) {
        if (!date)
            typeMismatch();
        return *date;
    }
    if (!date)
        return {};
    if (!isBeforeDayZero(*date))
        return *date;
    const vb::LocalMoment m = momentOf(*date);
    return dao::toStoredDate(m.date, m.time);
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

// Two values whose kinds are known only as the statement runs, compared as Jet compares them:
// with a number on either side, or a date against a text of digits, as numbers (a date is its
// serial number, a text of digits that number, any other text a type mismatch); a date against a date or a text that reads as one as
// dates; texts as the condition's comparisons compare texts. Negative, 0 or positive; Null when
// either side is Null. The third argument, where given, tells the sides declared texts (1 the
// first, 2 the second): such a side is a text whatever it looks like, never a stored date.
QVariant jetCompare(const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetCompare");
    if (a[0].isNull() || a[1].isNull())
        return {};
    const qint64 texts = a.size() > 2 ? a[2].toLongLong() : 0;
    const auto isDate = [&](int i) { return (texts & (1 << i)) == 0 && isStoredDate(a[i]); };
    const auto isNumber = [](const QVariant &v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
    };
    const auto sign = [](double d) { return qint64(d < 0 ? -1 : d > 0 ? 1 : 0); };
    const bool date0 = isDate(0), date1 = isDate(1);
    if (isNumber(a[0]) || isNumber(a[1]) || (date0 && vb::IsNumeric(a[1])) || (date1 && vb::IsNumeric(a[0]))) {
        const auto side = [&](int i) {
            const QVariant &v = a[i];
            if (v.typeId() == QMetaType::QString && !isDate(i) && !vb::IsNumeric(v))
                typeMismatch();
            return isDate(i) ? numberOf(v) : vb::CDbl(v);
        };
        return sign(side(0) - side(1));
    }
    if (date0 || date1) {
        const QVariant &other = date0 ? a[1] : a[0];
        if ((date0 && date1) || (!vb::IsNumeric(other) && vb::IsDate(other.toString()))) {
            const auto serial = [&](int i) {
                if (isDate(i))
                    return serialOf(a[i]);
                const QDateTime dt = vb::CDate(a[i].toString());
                return vb::SerialOf(vb::LocalMoment{dt.date(), dt.time()});
            };
            return sign(serial(0) - serial(1));
        }
    }
    const auto textSide = [&](int i) { return ((texts & (1 << i)) != 0 ? textOf(a[i]) : jetText(a[i])).toUtf8(); };
    const QByteArray x = textSide(0), y = textSide(1);
    return qint64(casefold::compareFoldedUtf8(std::string_view(x.constData(), size_t(x.size())),
                                              std::string_view(y.constData(), size_t(y.size()))));
}

// value In (items...) where each item compares with the value as JetCompare compares them (the
// items in packs for a long list): 1 when one is equal, 0 when none is, Null when the value is Null
// or no item is equal and one is Null.
// valueIsText: the value is declared a text (JetInOfText), a text whatever it looks like.
QVariant jetIn(const QVariantList &packed, bool valueIsText, const char *name)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 2, std::numeric_limits<qsizetype>::max(), name);
    if (a[0].isNull())
        return {};
    // every item compared, as Jet evaluates every item: one that stops the condition stops it
    // wherever it stands
    bool unknown = false, equal = false;
    for (qsizetype i = 1; i < a.size(); ++i) {
        const QVariant c = jetCompare({a[0], a[i], qint64(valueIsText ? 1 : 0)});
        if (c.isNull())
            unknown = true;
        else if (c.toLongLong() == 0)
            equal = true;
    }
    return equal ? QVariant(qint64(1)) : unknown ? QVariant() : QVariant(qint64(0));
}

// value In (date texts...) where each compares with the value as JetDateCompare compares them: the
// arguments after the value in pairs, the text as typed and the date as stored (in packs for a long
// list). 1 when one is equal, 0 when none is, Null when the value is Null.
QVariant jetDateIn(const QVariantList &packed)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 3, std::numeric_limits<qsizetype>::max(), "JetDateIn");
    if (a.size() % 2 == 0)
        wrongArgumentCount("JetDateIn");
    if (a[0].isNull())
        return {};
    for (qsizetype i = 1; i + 1 < a.size(); i += 2)
        if (jetDateCompare({a[0], a[i], a[i + 1]}).toLongLong() == 0)
            return qint64(1);
    return qint64(0);
}

const std::vector<std::pair<QString, std::function<ConditionFunction(dao::Database &)>>> &ownFunctions()
{
    const auto plain = [](QVariant (*f)(const QVariantList &)) {
        return [f](dao::Database &) { return ConditionFunction(f); };
    };
    // (each function keeps what it reads and compiles for the connection's next calls)
    const auto searching = [](QVariant (*f)(dao::Database &, TextSearch &, const QVariantList &)) {
        return [f](dao::Database &db) {
            return ConditionFunction([f, &db, search = std::make_shared<TextSearch>()](const QVariantList &a) {
                return f(db, *search, a);
            });
        };
    };
    static const std::vector<std::pair<QString, std::function<ConditionFunction(dao::Database &)>>> functions = {
        {QStringLiteral("JetInStr"), searching(jetInStr)},
        {QStringLiteral("JetInStrRev"), searching(jetInStrRev)},
        {QStringLiteral("JetLike"), searching(jetLike)},
        {QStringLiteral("JetLen"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetLen(db, a); }); }},
        {QStringLiteral("JetLeft"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetPart(db, a, 0, "JetLeft"); }); }},
        {QStringLiteral("JetRight"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetPart(db, a, 1, "JetRight"); }); }},
        {QStringLiteral("JetMid"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetPart(db, a, 2, "JetMid"); }); }},
        {QStringLiteral("JetReplace"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetReplace(db, a); }); }},
        {QStringLiteral("JetTrim"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetTrim(db, a, true, true, "JetTrim"); }); }},
        {QStringLiteral("JetLTrim"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetTrim(db, a, true, false, "JetLTrim"); }); }},
        {QStringLiteral("JetRTrim"), [](dao::Database &db) { return ConditionFunction([&db](const QVariantList &a) { return jetTrim(db, a, false, true, "JetRTrim"); }); }},
        {QStringLiteral("JetAdd"), plain(jetAdd)},
        {QStringLiteral("JetSubtract"), plain(jetSubtract)},
        {QStringLiteral("JetSum"), plain(jetSum)},
        {QStringLiteral("JetExact"), plain([](const QVariantList &a) { return jetExact(a, false); })},
        {QStringLiteral("JetDecimal"), plain([](const QVariantList &a) { return jetExact(a, true); })},
        {QStringLiteral("DateAdd"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 3, 3, "DateAdd");
             if (anyNull(a))
                 return {};
             return dateResult(vb::DateAdd(a[0].toString(), numberOf(a[1]), momentOf(a[2])));
         })},
        {QStringLiteral("DateDiff"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 3, 5, "DateDiff");
             if (a[0].isNull() || a[1].isNull() || a[2].isNull())
                 return {};
             const int firstDay = a.size() > 3 && !a[3].isNull() ? vb::CLng(a[3]) : 1;
             return vb::DateDiff(a[0].toString(), momentOf(a[1]), momentOf(a[2]), firstDay);
         })},
        {QStringLiteral("DateSerial"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 3, 3, "DateSerial");
             if (anyNull(a))
                 return {};
             return dateResult({vb::DateSerial(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[2])), QTime(0, 0)});
         })},
        {QStringLiteral("DateValue"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 1, "DateValue");
             if (anyNull(a))
                 return {};
             return dateResult({momentOf(a[0]).date, QTime(0, 0)});
         })},
        {QStringLiteral("CDate"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 1, "CDate");
             if (anyNull(a))
                 return {};
             if (a[0].typeId() == QMetaType::LongLong || a[0].typeId() == QMetaType::Double)
                 return dateOfSerial(vb::CDbl(a[0]));   // a number keeps its serial number
             if (const std::optional<QString> date = dateValueOf(a[0]))
                 return *date;   // a date between -1 and 0 keeps its serial number too
             return dateResult(momentOf(a[0]));   // no date: the type mismatch of the general reading
         })},
        {QStringLiteral("Weekday"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 2, "Weekday");
             if (a[0].isNull())
                 return {};
             return qint64(vb::Weekday(momentOf(a[0]).date, a.size() > 1 && !a[1].isNull() ? vb::CLng(a[1]) : 1));
         })},
        {QStringLiteral("JetDatePart"), plain(jetDatePartOf)},
        {QStringLiteral("JetHour"), plain([](const QVariantList &a) { return jetDatePart(a, 3, "JetHour"); })},
        {QStringLiteral("JetMinute"), plain([](const QVariantList &a) { return jetDatePart(a, 4, "JetMinute"); })},
        {QStringLiteral("JetSecond"), plain([](const QVariantList &a) { return jetDatePart(a, 5, "JetSecond"); })},
        {QStringLiteral("JetTimeValue"), plain(jetTimeValue)},
        {QStringLiteral("JetTimeSerial"), plain(jetTimeSerial)},
        {QStringLiteral("JetCStr"), plain(jetCStr)},
        {QStringLiteral("JetStr"), plain(jetStr)},
        {QStringLiteral("JetCDbl"), plain([](const QVariantList &a) { return jetConvertNumber(a, 0, "JetCDbl"); })},
        {QStringLiteral("JetCLng"), plain([](const QVariantList &a) { return jetConvertNumber(a, 1, "JetCLng"); })},
        {QStringLiteral("JetCInt"), plain([](const QVariantList &a) { return jetConvertNumber(a, 2, "JetCInt"); })},
        {QStringLiteral("JetCCur"), plain([](const QVariantList &a) { return jetConvertNumber(a, 3, "JetCCur"); })},
        {QStringLiteral("JetCSng"), plain(jetCSng)},
        {QStringLiteral("JetCDec"), plain(jetCDec)},
        {QStringLiteral("JetCBool"), plain(jetCBool)},
        {QStringLiteral("JetIsNumeric"), plain(jetIsNumeric)},
        {QStringLiteral("JetIsDate"), plain(jetIsDate)},
        {QStringLiteral("JetIsDateText"), plain(jetIsDateText)},
        {QStringLiteral("JetChr"), plain(jetChr)},
        {QStringLiteral("JetAsc"), plain(jetAsc)},
        {QStringLiteral("JetSpace"), plain([](const QVariantList &a) { return jetRepeat(a, true, "JetSpace"); })},
        {QStringLiteral("JetString"), plain([](const QVariantList &a) { return jetRepeat(a, false, "JetString"); })},
        {QStringLiteral("JetStrComp"), plain(jetStrComp)},
        {QStringLiteral("JetFormatNumber"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 2, 2, "JetFormatNumber");
             if (a[0].isNull())
                 return {};
             return vb::FormatNumber(numberOf(a[0]), textOf(a[1]));
         })},
        {QStringLiteral("JetFinite"), plain([](const QVariantList &a) -> QVariant {
             expectArguments(a, 1, 1, "JetFinite");
             if (a[0].typeId() == QMetaType::Double)
                 return finiteNumber(a[0].toDouble());
             return a[0];
         })},
        {QStringLiteral("JetText"), plain(jetTextOf)},
        {QStringLiteral("JetTextOf"), plain(jetTextOrNull)},
        {QStringLiteral("JetAsNumber"), plain(jetAsNumber)},
        {QStringLiteral("JetDateCompare"), plain(jetDateCompare)},
        {QStringLiteral("JetYear"), plain([](const QVariantList &a) { return jetDatePart(a, 0, "JetYear"); })},
        {QStringLiteral("JetMonth"), plain([](const QVariantList &a) { return jetDatePart(a, 1, "JetMonth"); })},
        {QStringLiteral("JetDay"), plain([](const QVariantList &a) { return jetDatePart(a, 2, "JetDay"); })},
        {QStringLiteral("JetVal"), plain(jetVal)},
        {QStringLiteral("JetDivide"), plain(jetDivide)},
        {QStringLiteral("JetOneRow"), plain(jetOneRow)},
        {QStringLiteral("JetConcat"), plain(jetConcat)},
        {QStringLiteral("JetIntDiv"), plain(jetIntDiv)},
        {QStringLiteral("JetMod"), plain(jetMod)},
        {QStringLiteral("JetRound"), plain(jetRound)},
        {QStringLiteral("JetLog"), plain(jetLog)},
        {QStringLiteral("JetSqr"), plain(jetSqr)},
        {QStringLiteral("JetHex"), plain(jetHex)},
        {QStringLiteral("JetInt"), plain([](const QVariantList &a) { return jetNumberPart(a, 0, "JetInt"); })},
        {QStringLiteral("JetFix"), plain([](const QVariantList &a) { return jetNumberPart(a, 1, "JetFix"); })},
        {QStringLiteral("JetSgn"), plain([](const QVariantList &a) { return jetNumberPart(a, 2, "JetSgn"); })},
        {QStringLiteral("JetAbs"), plain([](const QVariantList &a) { return jetNumberPart(a, 3, "JetAbs"); })},
        {QStringLiteral("JetPower"), plain(jetPower)},
        {QStringLiteral("JetProduct"), plain(jetProduct)},
        {QStringLiteral("JetAnd"), plain([](const QVariantList &a) { return jetBits(a, 0, "JetAnd"); })},
        {QStringLiteral("JetOr"), plain([](const QVariantList &a) { return jetBits(a, 1, "JetOr"); })},
        {QStringLiteral("JetNot"), plain([](const QVariantList &a) { return jetBits(a, 2, "JetNot"); })},
        {QStringLiteral("JetAny"), plain([](const QVariantList &a) { return jetEvery(a, true, "JetAny"); })},
        {QStringLiteral("JetAll"), plain([](const QVariantList &a) { return jetEvery(a, false, "JetAll"); })},
        {QStringLiteral("JetXor"), plain([](const QVariantList &a) { return jetBitRun(a, 0, "JetXor"); })},
        {QStringLiteral("JetEqv"), plain([](const QVariantList &a) { return jetBitRun(a, 1, "JetEqv"); })},
        {QStringLiteral("JetImp"), plain([](const QVariantList &a) { return jetBitRun(a, 2, "JetImp"); })},
        {QStringLiteral("JetNumber"), plain(jetNumber)},
        {QStringLiteral("JetCompare"), plain(jetCompare)},
        {QStringLiteral("JetIn"), plain([](const QVariantList &a) { return jetIn(a, false, "JetIn"); })},
        {QStringLiteral("JetInOfText"), plain([](const QVariantList &a) { return jetIn(a, true, "JetInOfText"); })},
        {QStringLiteral("JetDateIn"), plain(jetDateIn)},
        {QStringLiteral("JetPack"), plain(jetPack)},
        {QStringLiteral("JetDateOf"), plain(jetDateOf)},
    };
    return functions;
}

// The database's own functions a translated condition calls: those the translation writes and the
// sums of a subquery (a clerk calls only Jet's functions: the translation refuses any other name).
// None that reaches outside the list (the connection's counts, extensions, the engine's own facts),
// none that makes values as large as asked, none of SQLite's own syntax (JSON, full text).
const QStringList &databaseFunctions()
{
    static const QStringList names = {
        // what the translation writes
        QStringLiteral("substr"), QStringLiteral("length"), QStringLiteral("max"), QStringLiteral("strftime"),
        QStringLiteral("date"), QStringLiteral("datetime"), QStringLiteral("upper"), QStringLiteral("lower"),
        QStringLiteral("ifnull"), QStringLiteral("glob"), QStringLiteral("like"), QStringLiteral("trim"),
        QStringLiteral("ltrim"), QStringLiteral("rtrim"),
        // sums of a subquery
        QStringLiteral("count"), QStringLiteral("sum"), QStringLiteral("total"), QStringLiteral("avg"),
        QStringLiteral("min"), QStringLiteral("group_concat"),
    };
    return names;
}

}  // namespace

condition::ColumnTypes conditionColumnTypes(dao::Database &db)
{
    // The types come from the tables' declarations alone, so the declarations are the key: a table
    // altered by another program, or another file opened at the same place, is read anew.
    const QStringList tables = listTables();
    QStringList marks;
    QVariantList names;
    for (const QString &table : tables) {
        marks << QStringLiteral("?");
        names << table;
    }
    const std::optional<QVariantList> declared = db.firstRow(
        QStringLiteral("SELECT group_concat(x, char(10)) FROM (SELECT name || char(10) || sql AS x FROM sqlite_master "
                       "WHERE type = 'table' AND name IN (%1) ORDER BY name)").arg(marks.join(QStringLiteral(", "))),
        names);
    const QString key = declared && !declared->isEmpty() ? declared->front().toString() : QString();
    struct Read {
        QString key;
        condition::ColumnTypes types;
    };
    static QMutex mutex;
    static std::vector<Read> read;   // the last few tables' declarations read
    {
        const QMutexLocker lock(&mutex);
        for (const Read &r : read)
            if (r.key == key)
                return r.types;
    }
    condition::ColumnTypes types;
    for (const QString &table : tables) {
        if (!db.hasTable(table))
            continue;
        const dao::RecordsetPtr rs = db.openRecordset(QStringLiteral("SELECT * FROM %1 WHERE 0").arg(table),
                                                      dao::RecordsetType::ForwardOnly);
        for (int i = 0; i < rs->fieldCount(); ++i)
            types.add(table, rs->fieldName(i), rs->fieldType(i));
    }
    const QMutexLocker lock(&mutex);
    if (std::none_of(read.cbegin(), read.cend(), [&](const Read &r) { return r.key == key; })) {
        if (read.size() >= 8)
            read.erase(read.begin());
        read.push_back({key, types});
    }
    return types;
}

std::optional<QString> dateValueOf(const QVariant &v, bool asText)
{
    if (!asText && isStoredDate(v)) {
        const QString &t = *static_cast<const QString *>(v.constData());
        return t.size() == 10 ? t + QStringLiteral(" 00:00:00") : t;
    }
    if (v.isNull() || v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    if (v.typeId() != QMetaType::QString || vb::IsNumeric(v))
        return dateOfSerial(vb::CDbl(v));
    const QString t = textOf(v);
    if (!vb::IsDate(t))
        return std::nullopt;
    const QDateTime dt = vb::CDate(t);
    return dateResult({dt.date(), dt.time()}).toString();
}

void addConditionFunctions(dao::Database &db)
{
    db.createCollation(QStringLiteral("CaseBlind"), casefold::compareFoldedUtf8);
    db.createCollation(QStringLiteral("JetOrder"), compareJetOrder);
    for (const auto &[name, make] : ownFunctions())
        db.createFunction(name, make(db));
    for (const auto &[name, aggregate] : ownAggregates())
        db.createAggregate(name, aggregate);
}

dao::ReadingRights conditionRights()
{
    dao::ReadingRights rights;
    rights.tables = listTables();
    rights.functions = databaseFunctions();
    for (const auto &[name, make] : ownFunctions())
        rights.functions << name;
    for (const auto &[name, aggregate] : ownAggregates())
        rights.functions << name;
    return rights;
}

dao::RecordsetPtr openListStatement(dao::Database &db, const SqlCondition &query)
{
    // The panel's pattern boxes fold their texts through the condition's functions too.
    addConditionFunctions(db);
    if (!query.typed)
        return db.openRecordset(query.sql, dao::RecordsetType::ForwardOnly, query.params);
    return db.openGuarded(query.sql, query.params, conditionRights());
}

}  // namespace Jorv_DataView
