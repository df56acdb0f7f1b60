// The free condition's dates: how a value stands for a date (a stored date, a date text, a serial
// number, one between -1 and 0 as the condition holds it), and the date functions a translated
// condition calls (DatePart, Year ... Second, TimeValue, TimeSerial, IsDate, a value where a date is
// wanted).
#include "ConditionFunctionsInternal.h"
#include <QDateTime>
#include <cmath>

namespace Jorv_DataView::conditionfunctions {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

// A stored date's serial number, one between -1 and 0 with its sign.
double serialOf(const QVariant &v)
{
    const double serial = vb::SerialOf(momentOf(v));
    return isBeforeDayZero(*static_cast<const QString *>(v.constData())) ? -serial : serial;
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

}  // namespace Jorv_DataView::conditionfunctions

namespace Jorv_DataView {

using namespace conditionfunctions;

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

}  // namespace Jorv_DataView
