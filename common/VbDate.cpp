/*
 * Formats dates by VB patterns, reads typed dates and times, names Japanese eras, and does the
 * interval arithmetic of DateAdd, DateDiff, DatePart and DateSerial. Typed text passes through
 * parseDateTime, which tries a bare time first and then a date with an optional time; IsDate and
 * CDate are two views of that one result. The arithmetic runs on LocalMoment, and the QDateTime
 * overloads unpack their arguments and call it. Hour, minute and second steps count from
 * kDateZero, the day that also stands for "no date" in GeneralDate. Helpers signal unreadable text
 * with an empty optional, while range and argument errors leave as NlError through overflow,
 * invalidCall and typeMismatch.
 */
#include "VbConv.h"

#include "NlError.h"
#include "SjisText.h"
#include "VbConvShared.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <optional>

// The date functions: formats, typed dates, eras and the date arithmetic.

namespace vb {
using namespace detail;
namespace {

// One era: its first day, its full name and its letter. EraOf and eraStart read the same rows, so
// a new era added to the table takes effect in formatting and in parsing together.
struct EraRow {
    QDate start;
    const char16_t *name;
    const char16_t *shortName;
};

// The rows must stay newest first: EraOf takes the first row whose start is not after the date, so
// an older era placed higher would claim later dates.
const EraRow kEras[] = {
    {QDate(2019, 5, 1), u"令和", u"R"},
    {QDate(1989, 1, 8), u"平成", u"H"},
    {QDate(1926, 12, 25), u"昭和", u"S"},
    {QDate(1912, 7, 30), u"大正", u"T"},
    {QDate(1868, 1, 25), u"明治", u"M"},
};

QString pad2(int n) { return QString::number(n).rightJustified(2, u'0'); }

// Monday comes first to match QDate::dayOfWeek(), where Monday is 1; the index is therefore
// dayOfWeek() - 1.
const char16_t *const kWeekdayShort[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};

// Walks the pattern once from left to right: quoted text, escapes and AM/PM markers are taken
// first, then runs of one field letter, and what remains is copied as it stands. The date must be
// valid, which FormatDate checks beforehand.
QString formatDateTime(const QDateTime &v, const QString &pattern)
{
    const QDate d = v.date();
    const QTime t = v.time().isValid() ? v.time() : QTime(0, 0);
    const QString low = pattern.toLower();
    // Settled before the walk because the marker usually follows the hour: in "h:nn am/pm" the
    // hour is written before the loop reaches the marker.
    const bool twelveHour = low.contains(QStringLiteral("am/pm")) || low.contains(QStringLiteral("a/p"))
                            || low.contains(QStringLiteral("ampm"));
    QString out;
    // Separators leave the flag alone, so in "hh:mm" the colon does not break the link. Other
    // fields clear it, so in "hh:nn mm" the last part is the month.
    bool afterHour = false;   // the last field written was an hour: "m" then means minutes
    const qsizetype n = pattern.size();
    // Length of the run of one letter from i, in either case, so "YYYY" and "yyyy" count alike.
    auto run = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < n && pattern[j].toLower() == c)
            ++j;
        return int(j - i);
    };
    for (qsizetype i = 0; i < n;) {
        const QChar raw = pattern[i];
        const QChar c = raw.toLower();
        if (raw == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            // A quote that is not closed takes the rest of the pattern as literal text; i then
            // passes n and the loop ends.
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (raw == u'\\') {
            // A backslash writes the next character literally; one at the very end of the pattern
            // writes nothing.
            if (i + 1 < n)
                out += pattern[i + 1];
            i += 2;
            continue;
        }
        // The markers have to be matched before the field letters, or the "m" in "am/pm" would be
        // read as a month. The text is copied from the pattern, so "AM/PM" and "am/pm" keep their
        // own case.
        if (c == u'a' && low.mid(i, 5) == QStringLiteral("am/pm")) {
            const QString am = pattern.mid(i, 2), pm = pattern.mid(i + 3, 2);
            out += t.hour() < 12 ? am : pm;
            i += 5;
            continue;
        }
        if (c == u'a' && low.mid(i, 3) == QStringLiteral("a/p")) {
            out += t.hour() < 12 ? pattern[i] : pattern[i + 2];
            i += 3;
            continue;
        }
        if (c == u'a' && low.mid(i, 4) == QStringLiteral("ampm")) {
            out += t.hour() < 12 ? QStringLiteral("午前") : QStringLiteral("午後");
            i += 4;
            continue;
        }
        const int len = (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u'n' || c == u's'
                         || c == u'g' || c == u'e' || c == u'c' || c == u'w' || c == u'q')
                            ? run(i, c)
                            : 0;
        if (len == 0) {
            out += raw;
            i += 1;
            continue;
        }
        // The whole run is consumed here, so the cases below must not move i themselves.
        i += len;
        switch (c.unicode()) {
        case u'y':
            // The run length picks the meaning: four or more letters give the full year, two or
            // three the last two digits, and a single "y" the day of the year (2024/2/1 gives 32).
            if (len >= 4)
                out += QString::number(d.year()).rightJustified(4, u'0');
            else if (len >= 2)
                out += pad2(d.year() % 100);
            else
                out += QString::number(d.dayOfYear());
            afterHour = false;
            break;
        case u'm':
            // Minutes need both a preceding hour and a run of one or two letters; "mmm" straight
            // after an hour is still the month.
            if (afterHour && len <= 2) {
                out += len == 2 ? pad2(t.minute()) : QString::number(t.minute());
            } else if (len >= 3) {
                out += QString::number(d.month()) + QStringLiteral("月");
            } else {
                out += len == 2 ? pad2(d.month()) : QString::number(d.month());
            }
            afterHour = false;
            break;
        case u'd':
            if (len >= 5) {
                out += ShortDate(d);
            } else if (len == 4) {
                out += QString::fromUtf16(kWeekdayShort[d.dayOfWeek() - 1]) + QStringLiteral("曜日");
            } else if (len == 3) {
                out += QString::fromUtf16(kWeekdayShort[d.dayOfWeek() - 1]);
            } else {
                out += len == 2 ? pad2(d.day()) : QString::number(d.day());
            }
            afterHour = false;
            break;
        case u'h': {
            int h = t.hour();
            if (twelveHour) {
                // On the twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += len >= 2 ? pad2(h) : QString::number(h);
            afterHour = true;
            break;
        }
        case u'n':
            out += len >= 2 ? pad2(t.minute()) : QString::number(t.minute());
            afterHour = false;
            break;
        case u's':
            out += len >= 2 ? pad2(t.second()) : QString::number(t.second());
            afterHour = false;
            break;
        case u'g': {
            const Era era = EraOf(d);
            if (len >= 3)
                out += era.name;
            else if (len == 2)
                out += era.name.left(1);
            else
                out += era.shortName;
            afterHour = false;
            break;
        }
        case u'e': {
            const Era era = EraOf(d);
            // A date before the first era in the table has year 0, and nothing is written for it.
            if (era.year > 0)
                out += len >= 2 ? pad2(era.year) : QString::number(era.year);
            afterHour = false;
            break;
        }
        case u'c':
            out += GeneralDate(QDateTime(d, t));
            afterHour = false;
            break;
        case u'w':
            out += QString::number(d.dayOfWeek() % 7 + 1);   // Sunday is 1
            afterHour = false;
            break;
        case u'q':
            out += QString::number((d.month() - 1) / 3 + 1);
            afterHour = false;
            break;
        default:
            break;
        }
    }
    return out;
}

// The window turns at 30: 29 becomes 2029 and 30 becomes 1930. Callers pass values of one or two
// digits.
int twoDigitYear(int y) { return y < 30 ? 2000 + y : 1900 + y; }

// Empty text counts as not numeric, so a doubled separator as in "2024//5" is refused, and so are
// signs and blanks inside a part.
bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Time of day "H:mm", "H:mm:ss", with an optional AM/PM or 午前/午後.
std::optional<QTime> parseTime(QString s)
{
    s = s.trimmed();
    int shift = -1;   // -1: 24-hour; 0: AM; 12: PM
    const QString up = s.toUpper();
    if (up.endsWith(QStringLiteral("AM")) || up.endsWith(QStringLiteral("PM"))) {
        shift = up.endsWith(QStringLiteral("PM")) ? 12 : 0;
        s = s.left(s.size() - 2).trimmed();
    } else if (s.startsWith(QStringLiteral("午前")) || s.startsWith(QStringLiteral("午後"))) {
        shift = s.startsWith(QStringLiteral("午後")) ? 12 : 0;
        s = s.mid(2).trimmed();
    }
    const QStringList parts = s.split(u':');
    // At least one colon is required, so a bare "5" is not a time, and a text such as "2024/3/5"
    // falls through to the date reading in parseDateTime.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        if (!allDigits(parts[i]) || parts[i].size() > 2)
            return std::nullopt;
        v[i] = parts[i].toInt();
    }
    if (shift >= 0) {
        // With a marker the hour must be 1 to 12. The remainder then maps 12 to 0 before the
        // shift: 12:30 AM becomes 0:30, 12:30 PM stays 12:30 and 1:00 PM becomes 13:00.
        if (v[0] < 1 || v[0] > 12)
            return std::nullopt;
        v[0] = v[0] % 12 + shift;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return std::nullopt;
    return QTime(v[0], v[1], v[2]);
}

// The year of an era given by its name ("令和") or letter ("R") at the start of s; s loses the prefix.
std::optional<QDate> eraStart(QString &s)
{
    for (const EraRow &e : kEras) {
        const QString name = QString::fromUtf16(e.name);
        const QString letter = QString::fromUtf16(e.shortName);
        if (s.startsWith(name)) {
            s = s.mid(name.size());
            return e.start;
        }
        // The letter counts as an era only with a digit right behind it, as in "R6/3/5"; the size
        // test keeps s[1] inside the text.
        if (s.startsWith(letter, Qt::CaseInsensitive) && s.size() > 1 && isDigit(s[1])) {
            s = s.mid(1);
            return e.start;
        }
    }
    return std::nullopt;
}

// Reduces the accepted spellings to parts between one separator, decides from the digit counts
// which part is the year, and leaves it to QDate to reject impossible days. s is a copy, so
// cutting off the era prefix does not reach the caller.
std::optional<QDate> parseDatePart(QString s)
{
    s = s.trimmed();
    std::optional<QDate> era = eraStart(s);
    // "2024年3月5日" and "3月5日" read as the separated forms.
    if (s.contains(u'年') || s.contains(u'月')) {
        // Once the closing 日 is dropped, 年 and 月 can become slashes: "2024年3月5日" turns into
        // "2024/3/5". Without 日 the text is refused, so "2024年3月" is no date.
        if (!s.endsWith(u'日'))
            return std::nullopt;
        s.chop(1);
        s.replace(u'年', u'/');
        s.replace(u'月', u'/');
    }
    // The first separator found is the one to split on; a different one later stays inside a part
    // and fails the digit test, so "2024/3-5" is refused.
    QChar sep;
    for (const QChar c : s)
        if (c == u'/' || c == u'-' || c == u'.') {
            sep = c;
            break;
        }
    if (sep.isNull())
        return std::nullopt;
    const QStringList parts = s.split(sep);
    // Four digits at most also keeps the toInt calls below from overflowing.
    for (const QString &p : parts)
        if (!allDigits(p) || p.size() > 4)
            return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (parts.size() == 3) {
        y = parts[0].toInt();
        m = parts[1].toInt();
        d = parts[2].toInt();
        if (era) {
            if (y < 1)
                return std::nullopt;
            // Year 1 is the calendar year in which the era began: 令和6 gives 2019 + 6 - 1 = 2024.
            y = era->year() + y - 1;
        } else if (parts[0].size() <= 2 && parts[2].size() >= 3) {
            // "1/31/2003", "1/1/100": the year last, the month first (the day first where the first
            // number is no month and the second is one: "31/1/2003")
            m = parts[0].toInt();
            d = parts[1].toInt();
            y = parts[2].toInt();
            // If neither number can be a month, nothing is swapped and the validity test below
            // rejects the date.
            if (m > 12 && d <= 12)
                std::swap(m, d);
        } else if (parts[0].size() <= 2) {
            // "99/1/1": the year first; where that is no date, the month first, then the day first,
            // the year last ("12/31/99", "31/12/99"), as a date literal reads them
            y = twoDigitYear(y);
            // For "12/31/99" the first reading, 2012 month 31, is invalid, so 1999/12/31 is taken.
            // "1/2/3" is already valid as 2001/2/3 and is not reordered.
            const int a = parts[0].toInt(), b = parts[1].toInt(), c = parts[2].toInt();
            if (!QDate(y, m, d).isValid() && parts[2].size() <= 2) {
                if (QDate(twoDigitYear(c), a, b).isValid())
                    y = twoDigitYear(c), m = a, d = b;
                else if (QDate(twoDigitYear(c), b, a).isValid())
                    y = twoDigitYear(c), m = b, d = a;
            }
        }   // a year of three or four digits as written: 100 to 9999
    } else if (parts.size() == 2 && !era) {
        if (parts[0].size() == 4) {        // "2024/3": the first of the month
            y = parts[0].toInt();
            m = parts[1].toInt();
            d = 1;
        } else {                           // "3/5": this year
            // The result depends on the day it runs: "2/29" is a date only in a leap year.
            y = QDate::currentDate().year();
            m = parts[0].toInt();
            d = parts[1].toInt();
        }
    } else {
        return std::nullopt;
    }
    // Four digits do not guarantee a year in range: "0050/1/1" reads as year 50 and is refused
    // here.
    if (y < 100 || y > 9999)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    // The first calendar year of an era is partial: 令和1/4/30 would be 2019/4/30, a day before that
    // era began, so it is refused.
    if (era && date < *era)
        return std::nullopt;
    return date;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Full-width digits and signs typed through the input method read as half-width.
    QString s = sjis::toHalfWidth(text).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // A time alone is placed on the serial date zero, which GeneralDate recognises and prints
    // without a date.
    if (auto t = parseTime(s))
        return QDateTime(kDateZero, *t);
    // The split is at the first blank only, so "2024/3/5 10:20 PM" hands "10:20 PM" to parseTime
    // in one piece.
    const qsizetype blank = s.indexOf(u' ');
    const QString datePart = blank < 0 ? s : s.left(blank);
    const QString timePart = blank < 0 ? QString() : s.mid(blank + 1);
    const auto d = parseDatePart(datePart);
    if (!d)
        return std::nullopt;
    QTime t(0, 0);
    if (!timePart.trimmed().isEmpty()) {
        const auto pt = parseTime(timePart);
        if (!pt)
            return std::nullopt;
        t = *pt;
    }
    return QDateTime(*d, t);
}

} // namespace

QString FormatDate(const QDateTime &v, const QString &pattern)
{
    // An invalid date gives empty text. The test must come before formatting, because dayOfWeek()
    // of an invalid date is 0 and the weekday table would be indexed with -1.
    if (!v.date().isValid())
        return QString();
    return formatDateTime(v, pattern);
}

QString ShortDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    return QString::number(d.year()).rightJustified(4, u'0') + u'/' + pad2(d.month()) + u'/' + pad2(d.day());
}

QString GeneralDate(const QDateTime &d)
{
    if (!d.date().isValid())
        return QString();
    const QTime t = d.time().isValid() ? d.time() : QTime(0, 0);
    const QString time = QString::number(t.hour()) + u':' + pad2(t.minute()) + u':' + pad2(t.second());
    const bool midnight = t.hour() == 0 && t.minute() == 0 && t.second() == 0;
    // Tested before midnight, so date zero at midnight gives "0:00:00" and not "1899/12/30".
    if (d.date() == kDateZero)
        return time;   // a time of day without a date
    if (midnight)
        return ShortDate(d.date());
    return ShortDate(d.date()) + u' ' + time;
}

bool IsDate(const QString &text)
{
    return parseDateTime(text).has_value();
}

QDateTime CDate(const QString &text)
{
    if (auto dt = parseDateTime(text))
        return *dt;
    typeMismatch();
}

Era EraOf(const QDate &d)
{
    Era e;
    if (!d.isValid())
        return e;
    for (const EraRow &row : kEras) {
        if (d >= row.start) {
            e.name = QString::fromUtf16(row.name);
            e.shortName = QString::fromUtf16(row.shortName);
            // Era years follow calendar years, not anniversaries: 2019/4/30 is 平成31 (2019 - 1989 +
            // 1), and the next day is 令和1.
            e.year = d.year() - row.start.year() + 1;
            return e;
        }
    }
    return e;
}

namespace {

[[noreturn]] void invalidCall() { NlError::raiseRunTime(5, kSource); }

QDateTime checkedDate(const QDateTime &dt)
{
    if (!dt.isValid() || dt.date().year() < 100 || dt.date().year() > 9999)
        overflow();
    return dt;
}

// The LocalMoment counterpart of checkedDate: results of the arithmetic pass through here, so a
// day outside the years 100 to 9999 raises overflow instead of being returned.
LocalMoment checkedMoment(const QDate &day, const QTime &time)
{
    if (!day.isValid() || day.year() < 100 || day.year() > 9999)
        overflow();
    return {day, time};
}

int firstDay(int firstDayOfWeek)
{
    if (firstDayOfWeek == 0)
        return 1;   // the system's first day: Sunday on a Japanese system
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7)
        invalidCall();
    return firstDayOfWeek;
}

// Seconds from the serial date zero, for counting hour, minute and second boundaries.
qint64 serialSeconds(const LocalMoment &m)
{
    // Milliseconds are dropped. The time is added forward even before date zero: 1899/12/29 06:00
    // is -86400 + 21600 = -64800, unlike the serial number SerialOf gives.
    return kDateZero.daysTo(m.date) * 86400 + m.time.msecsSinceStartOfDay() / 1000;
}

// Division rounding down, where C++ rounds toward zero. Without it, counts before date zero would
// land a day or an hour late: -64800 seconds over 86400 must give day -1, not 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

LocalMoment DateAdd(const QString &interval, double number, const LocalMoment &date)
{
    const QString i = interval.toLower();
    // A count is a whole number of 32 bits, as Jet takes it (2,000,000,000 seconds land in range,
    // and so does -2,147,483,648); beyond it, or where the date leaves the range, it overflows.
    // Every product below stays well inside 64 bits.
    if (!std::isfinite(number) || std::trunc(number) < -2147483648.0 || std::trunc(number) > 2147483647.0)
        overflow();
    const qint64 n = qint64(std::trunc(number));
    const QDate d = date.date;
    const QTime t = date.time;
    const auto at = [&](const QDate &day) { return checkedMoment(day, t); };
    // Splits the total into a day and a rest of 0 to 86399 seconds, so addSecs cannot wrap past
    // midnight. Going through whole seconds loses the milliseconds, which the day and month steps
    // keep.
    const auto plusSeconds = [&](qint64 seconds) {
        const qint64 total = serialSeconds(date) + seconds;
        return checkedMoment(kDateZero.addDays(floorDiv(total, 86400)),
                             QTime(0, 0).addSecs(int(total - floorDiv(total, 86400) * 86400)));
    };
    // Years, quarters and months beyond the whole date range overflow before they are counted in
    // an int.
    const auto months = [&](qint64 count, qint64 monthsEach) {
        // The limit is 10,000 years in the unit at hand: 10,000 years, 40,000 quarters or 120,000
        // months.
        if (std::llabs(count) > 12 * 10000 / monthsEach)
            overflow();
        return at(d.addMonths(int(count * monthsEach)));
    };
    if (i == QLatin1String("yyyy"))
        return months(n, 12);
    if (i == QLatin1String("q"))
        return months(n, 3);
    if (i == QLatin1String("m"))
        return months(n, 1);
    if (i == QLatin1String("y") || i == QLatin1String("d") || i == QLatin1String("w"))
        return at(d.addDays(n));
    if (i == QLatin1String("ww"))
        return at(d.addDays(n * 7));
    if (i == QLatin1String("h"))
        return plusSeconds(n * 3600);
    if (i == QLatin1String("n"))
        return plusSeconds(n * 60);
    if (i == QLatin1String("s"))
        return plusSeconds(n);
    invalidCall();
}

QDateTime DateAdd(const QString &interval, double number, const QDateTime &date)
{
    // The sum is made on the date and time as written, and a local QDateTime is built only from
    // the result, so "h" adds clock hours regardless of daylight saving changes in between.
    const LocalMoment m = DateAdd(interval, number, LocalMoment{date.date(), date.time()});
    return checkedDate(QDateTime(m.date, m.time));
}

qint64 DateDiff(const QString &interval, const LocalMoment &date1, const LocalMoment &date2, int firstDayOfWeek)
{
    const QString i = interval.toLower();
    const QDate a = date1.date, b = date2.date;
    if (i == QLatin1String("yyyy"))
        return b.year() - a.year();
    // Quarters are numbered through the years, so the difference counts the boundaries crossed:
    // 2023/12/31 to 2024/1/1 is 8096 - 8095 = 1.
    if (i == QLatin1String("q"))
        return (b.year() * 4 + (b.month() - 1) / 3) - (a.year() * 4 + (a.month() - 1) / 3);
    if (i == QLatin1String("m"))
        return (b.year() * 12 + b.month()) - (a.year() * 12 + a.month());
    if (i == QLatin1String("y") || i == QLatin1String("d"))
        return a.daysTo(b);
    if (i == QLatin1String("w"))
        return a.daysTo(b) / 7;
    if (i == QLatin1String("ww")) {
        // Weeks counted from a day that is the first day of a week (1899/12/31 was a Sunday).
        const qint64 offset = firstDay(firstDayOfWeek) - 1;
        // The origin moves to the chosen first day: with 2 (Monday) it is 1900/1/1, so from Sunday
        // 2024/3/3 to Monday 2024/3/4 counts 1, and with Sunday first it counts 0.
        const QDate origin = QDate(1899, 12, 31).addDays(offset);
        return floorDiv(origin.daysTo(b), 7) - floorDiv(origin.daysTo(a), 7);
    }
    if (i == QLatin1String("h"))
        return floorDiv(serialSeconds(date2), 3600) - floorDiv(serialSeconds(date1), 3600);
    if (i == QLatin1String("n"))
        return floorDiv(serialSeconds(date2), 60) - floorDiv(serialSeconds(date1), 60);
    if (i == QLatin1String("s"))
        return serialSeconds(date2) - serialSeconds(date1);
    invalidCall();
}

namespace {

// The first day of the first week of year (DatePart's firstWeekOfYear).
QDate firstWeekStart(int year, int firstDayOfWeek, int firstWeekOfYear)
{
    const QDate jan1(year, 1, 1);
    const QDate start = jan1.addDays(1 - Weekday(jan1, firstDayOfWeek));   // the week of January 1
    // How many days of January 1's week fall in the year. With Sunday first, 2021/1/1 is a Friday:
    // the week starts on 2020/12/27 and has 2 days in 2021, so rules 2 and 3 move on to 2021/1/3.
    const qint64 daysInYear = 7 - start.daysTo(jan1);
    if ((firstWeekOfYear == 2 && daysInYear < 4) || (firstWeekOfYear == 3 && daysInYear < 7))
        return start.addDays(7);
    return start;
}

}  // namespace

int DatePart(const QString &interval, const LocalMoment &m, int firstDayOfWeek, int firstWeekOfYear)
{
    // Checked for whatever interval is asked, while a wrong firstDayOfWeek is noticed only by "w"
    // and "ww", which use it.
    if (firstWeekOfYear < 0 || firstWeekOfYear > 3)
        invalidCall();
    const QString i = interval.toLower();
    const QDate d = m.date;
    if (i == QLatin1String("yyyy"))
        return d.year();
    if (i == QLatin1String("q"))
        return (d.month() - 1) / 3 + 1;
    if (i == QLatin1String("m"))
        return d.month();
    if (i == QLatin1String("y"))
        return d.dayOfYear();
    if (i == QLatin1String("d"))
        return d.day();
    if (i == QLatin1String("w"))
        return Weekday(d, firstDayOfWeek);
    if (i == QLatin1String("ww")) {
        QDate first = firstWeekStart(d.year(), firstDayOfWeek, firstWeekOfYear);
        // Under rule 2 with Sunday first, 2021/1/1 lies before 2021/1/3, so it is counted from
        // 2019/12/29, the first week of 2020: 369 / 7 + 1 = week 53.
        if (d < first)
            first = firstWeekStart(d.year() - 1, firstDayOfWeek, firstWeekOfYear);
        return int(first.daysTo(d) / 7) + 1;
    }
    if (i == QLatin1String("h"))
        return m.time.hour();
    if (i == QLatin1String("n"))
        return m.time.minute();
    if (i == QLatin1String("s"))
        return m.time.second();
    invalidCall();
}

qint64 DateDiff(const QString &interval, const QDateTime &date1, const QDateTime &date2, int firstDayOfWeek)
{
    return DateDiff(interval, LocalMoment{date1.date(), date1.time()}, LocalMoment{date2.date(), date2.time()},
                    firstDayOfWeek);
}

QDate DateSerial(int year, int month, int day)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Months and days far out of the date range overflow before anything is computed from them;
    // within it the steps run in 64 bits.
    const qint64 months = qint64(year) * 12 + (qint64(month) - 1);
    if (std::llabs(months) > 10'000'000 || std::llabs(qint64(day)) > 10'000'000)
        overflow();
    // A month before year 1 is counted from the same month some 400-year cycles (146,097 days each)
    // later, so that no year 0 is skipped on the way back.
    qint64 y = floorDiv(months, 12);
    const int m = int(months - y * 12) + 1;
    // QDate has no year 0, yet a large day count can still bring such a start back into range. For
    // year 0 one cycle is added, giving year 400, and its days are taken off again below.
    qint64 cycles = 0;
    if (y < 1) {
        cycles = (1 - y) / 400 + 1;
        y += cycles * 400;
    }
    const QDate first(int(y), m, 1);
    // The day is an offset from the first of the month, so there is no clamping: 2024, 3, 0 gives
    // 2024/2/29, and day 32 of January gives February 1.
    const QDate d = QDate::fromJulianDay(first.toJulianDay() - cycles * 146097 + (qint64(day) - 1));
    return checkedDate(QDateTime(d, QTime(0, 0))).date();
}

int Weekday(const QDate &date, int firstDayOfWeek)
{
    const int sundayBased = date.dayOfWeek() % 7 + 1;   // Sunday 1 ... Saturday 7
    // Adding 7 keeps the remainder from going negative: with Monday first, Sunday gives (1 - 2 +
    // 7) % 7 + 1 = 7.
    return (sundayBased - firstDay(firstDayOfWeek) + 7) % 7 + 1;
}

LocalMoment MomentFromSerial(double serial)
{
    // A coarse bound that keeps the conversion to integer defined; the exact year range is tested
    // by checkedMoment.
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        overflow();
    const double whole = std::trunc(serial);
    // The fraction is the time of day also before the date zero (-1.25 is 1899/12/29 06:00).
    const qint64 ms = qint64(std::llround(std::fabs(serial - whole) * 86400000.0));
    // Rounding can reach 86,400,000 ms, which is no valid time of day, so a fraction just under 1
    // is held at 23:59:59.999 and does not carry into the next day.
    return checkedMoment(kDateZero.addDays(qint64(whole)),
                         QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, 86399999))));
}

QDateTime DateFromSerial(double serial)
{
    const LocalMoment m = MomentFromSerial(serial);
    return checkedDate(QDateTime(m.date, m.time));
}

double SerialOf(const LocalMoment &m)
{
    // Before the date zero the time of day counts away from it, as MomentFromSerial reads it back
    // (1899/12/29 06:00 is -1.25).
    const qint64 days = kDateZero.daysTo(m.date);
    const double fraction = m.time.msecsSinceStartOfDay() / 86400000.0;
    // On date zero itself the fraction is added, so 06:00 gives 0.25; MomentFromSerial reads -0.25
    // as that same moment, but it comes back from here as 0.25.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

} // namespace vb
