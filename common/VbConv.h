#pragma once
// The VB conversions the system's rules are written in, done once here.
// Errors are NlError with the VB numbers: 13 type mismatch ("型が一致しません。"), 6 overflow ("オーバーフローしました。").
#include "Decimal.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vb {

// Val: the leading number of a text (blanks skipped, "&H" hex, "&O" octal, an exponent); "" or "abc" -> 0.
double Val(const QString &text);
// Val of the text as an exact decimal (no exponent); stops at the first character that is not part of it.
Decimal ValDecimal(const QString &text);

// CInt / CLng: numeric text or a number, rounded half to even; out of range -> NlError 6; not numeric -> 13.
qint16 CInt(const QVariant &v);
qint32 CLng(const QVariant &v);
// CDbl / CSng / CCur of numeric text or a number; not numeric -> 13.
double CDbl(const QVariant &v);
float CSng(const QVariant &v);
Decimal CCur(const QVariant &v);
// CDec: the exact decimal value (a double as its fifteen significant digits), no rounding to
// four places; Null -> NlError 94, not numeric -> 13.
Decimal CDec(const QVariant &v);
// CBool: "True"/"False" in any case, or a number (0 false, anything else true); anything else -> 13.
bool CBool(const QVariant &v);
// CStr of a number as VB writes it ("5", "8.5", "-3", "True", "False"); Null -> NlError 94.
QString CStr(const QVariant &v);
// IsNumeric as VB: blanks, a sign, digits, one point, an exponent; "" is not numeric.
bool IsNumeric(const QVariant &v);
// Nz-style text of a value: Null gives "" (the & "" idiom).
QString Text(const QVariant &v);
// Trim / LTrim / RTrim as on a Japanese system: the half-width and the full-width blank (U+3000)
// are removed, nothing else (tabs and line breaks stay).
QString Trim(const QString &text);
QString LTrim(const QString &text);
QString RTrim(const QString &text);

// Format(number, pattern) for the patterns the system uses: "0", "00", "000", "#,##0", "#,##0.0",
// "#,##0.00", "#,##0.000", "0.0", "0.00", "0.000", "#0", "#", and "@@@" style left-fills.
QString FormatNumber(const Decimal &v, const QString &pattern);
QString FormatNumber(double v, const QString &pattern);

// ---- the date functions (VbDate.cpp)

// Format(date, pattern): "yyyy/mm/dd", "yyyy/mm/dd hh:nn:ss", "yymmdd", "yyyymmdd", "mm/dd", "hh:nn", "ggge年m月d日"
// (VB letters: m month or minute after h, n minute, s second, ggg era name, e era year).
QString FormatDate(const QDateTime &v, const QString &pattern);

// Fixed Japanese-Windows forms: short date "yyyy/MM/dd", general date "yyyy/MM/dd H:mm:ss" (no time part when midnight).
QString ShortDate(const QDate &d);
QString GeneralDate(const QDateTime &d);
// IsDate / CDate over the forms users type: "yyyy/m/d" (the years 100 to 9999, "100/1/1" too), "yy/m/d"
// (1930 to 2029), "m/d/yyyy" and "m/d/yyy" (the day first where the first number is no month), "m/d"
// (this year), "yyyy-mm-dd", with an optional time.
bool IsDate(const QString &text);
QDateTime CDate(const QString &text);   // invalid -> NlError 13

// Japanese eras: name ("令和") and year of a date; 明治 from 1868-01-25, 大正 1912-07-30, 昭和 1926-12-25,
// 平成 1989-01-08, 令和 2019-05-01. Before 明治: empty name, year 0.
struct Era { QString name; QString shortName; int year = 0; };
Era EraOf(const QDate &d);

// The date functions of VB and of the database's query language. Interval letters (any case):
// "yyyy" year, "q" quarter, "m" month, "y" day of the year, "d" day, "w" weekday, "ww" week,
// "h" hour, "n" minute, "s" second; any other text -> NlError 5. A result outside the years
// 100 to 9999 -> NlError 6. firstDayOfWeek: 1 Sunday (the default, and 0 "as the system") to 7 Saturday.
// DateAdd adds the whole part of number; a month or year step to a day the month lacks ends on
// its last day (1/31 + 1 month = 2/28).
QDateTime DateAdd(const QString &interval, double number, const QDateTime &date);
// A date and a time of day as written, without a time zone: the date functions below over many
// values (a condition's rows) take and give these, as a QDateTime in local time costs a zone look-up.
struct LocalMoment {
    QDate date;
    QTime time;
};
LocalMoment DateAdd(const QString &interval, double number, const LocalMoment &date);
// The number of interval boundaries from date1 to date2 (negative when date2 is earlier): "d" counts
// midnights, "w" whole weeks, "ww" first days of the week, "h" hours begun, and so on.
qint64 DateDiff(const QString &interval, const QDateTime &date1, const QDateTime &date2, int firstDayOfWeek = 1);
qint64 DateDiff(const QString &interval, const LocalMoment &date1, const LocalMoment &date2, int firstDayOfWeek = 1);
// The part of a date the interval names (the year, the quarter 1-4, the day of the year, the
// weekday 1-7 from firstDayOfWeek, the week of the year counted from its first week, the hour,
// ...). The first week is that of January 1 (firstWeekOfYear 1, and 0 the system's), the first with
// four days of the year (2) or the first whole week (3); a date before it is in the year before's last.
int DatePart(const QString &interval, const LocalMoment &m, int firstDayOfWeek = 1, int firstWeekOfYear = 1);
// The date of year, month and day, months and days beyond their range carried over (month 13 is
// January of the next year, day 0 the last day of the month before); years 0-29 are 2000-2029, 30-99 1930-1999.
QDate DateSerial(int year, int month, int day);
// The day of the week, 1 for firstDayOfWeek up to 7.
int Weekday(const QDate &date, int firstDayOfWeek = 1);
// A date from its serial number (days since 1899/12/30, the fraction the time of day).
QDateTime DateFromSerial(double serial);
LocalMoment MomentFromSerial(double serial);
// The serial number of a date and time (the inverse of the above).
double SerialOf(const LocalMoment &m);

}  // namespace vb
