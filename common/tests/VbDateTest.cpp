/*
 * Checks the date functions of vb against tables of inputs and expected results: formatting,
 * reading typed text, date arithmetic, serial numbers, parts of a date and Japanese eras. The
 * tests share no state and can run in any order. Most loop over a table, so a new rule is usually
 * a new row; inputs that must fail are compared by VB error number: 5 for a bad argument, 6 for
 * overflow, 13 for text that is no date. Expected values are fixed, except that a typed date
 * without a year is expected in the current one.
 */
#include "common/VbConv.h"

#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <climits>

namespace {

using nalotest::u;

using nalotest::errorNumberOf;

TEST(VbDate, formatDatePatterns)
{
    // Month, day, minute and second are single digits and all differ, so a swapped field or a lost
    // leading zero changes the text. The hour is past noon, which makes 14 and 2 PM
    // distinguishable.
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    // A letter's count sets the form: one gives 3, two give 03, and for e the era year 6 stands
    // without padding. Letters that are no date code, such as aaa, come out unchanged, and quoted
    // text is copied without its quotes, so "d"d gives d5.
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"yyyy/mm/dd", "2024/03/05"},
        {"yyyy/mm/dd hh:nn:ss", "2024/03/05 14:07:09"},
        {"yyyy-mm-dd hh:nn", "2024-03-05 14:07"},
        {"yymmdd", "240305"},
        {"yyyymmdd", "20240305"},
        {"yy-mm-dd", "24-03-05"},
        {"yy/mm/dd hh:nn:ss", "24/03/05 14:07:09"},
        {"mm/dd", "03/05"},
        {"hh:nn", "14:07"},
        {"hh:mm:ss", "14:07:09"},         // m after an hour is the minute
        {"h:mm m/d", "14:07 3/5"},        // and the month again once something else came between
        {"h:nn", "14:07"},
        {"h時n分", "14時7分"},
        {"yyyy/m/d", "2024/3/5"},
        {"yyyy年m月d日", "2024年3月5日"},
        {"ggge年m月d日", "令和6年3月5日"},
        {"g e/m/d", "R 6/3/5"},
        {"ggg e年 m月 d日  h時 n分", "令和 6年 3月 5日  14時 7分"},
        {"gge", "令6"},
        {"h:nn AM/PM", "2:07 PM"},
        {"aaa", "aaa"},
        {"\"d\"d", "d5"},
    };
    for (const auto &c : cases) {
        // One EXPECT line serves the whole table, so the trace is what tells which pattern failed.
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(vb::FormatDate(t, u(c.pattern)), u(c.expected));
    }
    // The era turns within a calendar year: 30 April 2019 is still year 31 of the old era and the
    // next day is year 1 of the new one. The first year is written as the digit 1.
    EXPECT_EQ(vb::FormatDate(QDateTime(QDate(2019, 4, 30), QTime(0, 0)), u("ggge年")), u("平成31年"));
    EXPECT_EQ(vb::FormatDate(QDateTime(QDate(2019, 5, 1), QTime(0, 0)), u("ggge年")), u("令和1年"));
    // With AM/PM the hour after midnight is 12, not 00.
    EXPECT_EQ(vb::FormatDate(QDateTime(QDate(2024, 1, 1), QTime(0, 30)), u("hh:nn AM/PM")), u("12:30 AM"));
}

TEST(VbDate, shortAndGeneralDates)
{
    EXPECT_EQ(vb::ShortDate(QDate(2024, 3, 5)), u("2024/03/05"));
    // A time of exactly midnight is left out, so a plain date prints without 0:00:00.
    EXPECT_EQ(vb::GeneralDate(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), u("2024/03/05"));
    // The hour has no leading zero here, while minutes and seconds keep theirs.
    EXPECT_EQ(vb::GeneralDate(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 3))), u("2024/03/05 9:05:03"));
    EXPECT_EQ(vb::GeneralDate(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), u("2024/12/31 23:59:59"));
    // 30 December 1899 is VB's date zero; a value on that day counts as a time alone and prints
    // without a date.
    EXPECT_EQ(vb::GeneralDate(QDateTime(QDate(1899, 12, 30), QTime(10, 30))), u("10:30:00"));
    // An invalid QDate gives an empty text instead of an error.
    EXPECT_EQ(vb::ShortDate(QDate()), QString());
}

TEST(VbDate, isDateAndCdateOverTypedForms)
{
    const int thisYear = QDate::currentDate().year();
    // Two-digit years split at 30: 29 means 2029 and 30 means 1930. Year-first reading wins where
    // it gives a date, so 1/1/10 is 10 January 2001; 12/31/99 has no month 31 and falls back to
    // month, day, year. Zero padding does not lift a year below 100 into range: 0100 is read, 0099
    // is refused. Leap days follow the Gregorian rule, so year 400 has one and year 100 has none.
    const struct {
        const char *text;
        QDateTime expected;   // invalid: not a date
    } cases[] = {
        {"2024/3/5", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {" 2024/03/05 ", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"24/3/5", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"29/1/1", QDateTime(QDate(2029, 1, 1), QTime(0, 0))},
        {"30/1/1", QDateTime(QDate(1930, 1, 1), QTime(0, 0))},
        {"2024-03-05 14:07:09", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))},
        {"2024/3/5 9:05", QDateTime(QDate(2024, 3, 5), QTime(9, 5))},
        {"2024/3/5 2:05 PM", QDateTime(QDate(2024, 3, 5), QTime(14, 5))},
        {"3/5", QDateTime(QDate(thisYear, 3, 5), QTime(0, 0))},
        {"2024年3月5日", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"R6/3/5", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"平成31年4月30日", QDateTime(QDate(2019, 4, 30), QTime(0, 0))},
        {"２０２４／３／５", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"10:30", QDateTime(QDate(1899, 12, 30), QTime(10, 30))},
        {"2024/2/29", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"2023/2/29", QDateTime()},
        {"2024/13/1", QDateTime()},
        {"20240305", QDateTime()},
        {"2024/3/5 25:00", QDateTime()},
        {"2024/3/5 x", QDateTime()},
        {"abc", QDateTime()},
        {"", QDateTime()},
        {"R0/3/5", QDateTime()},
        // the years 100 to 9999: three digits first, or three or four last after the month and the day
        {"100/01/01", QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        {"999/12/31 23:59:59", QDateTime(QDate(999, 12, 31), QTime(23, 59, 59))},
        {"0100/1/1", QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        {"345-6-7", QDateTime(QDate(345, 6, 7), QTime(0, 0))},
        {"1/1/100", QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        {"1/31/2003", QDateTime(QDate(2003, 1, 31), QTime(0, 0))},
        {"31/1/2003", QDateTime(QDate(2003, 1, 31), QTime(0, 0))},
        {"99/01/01", QDateTime(QDate(1999, 1, 1), QTime(0, 0))},
        {"099/01/01", QDateTime()},
        {"1/1/099", QDateTime()},
        {"0099/01/01", QDateTime()},
        // two-digit years: the year first, then as a date literal reads them where that is no date
        {"12/31/99", QDateTime(QDate(1999, 12, 31), QTime(0, 0))},
        {"31/12/99 23:59:59", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
        {"1/1/10", QDateTime(QDate(2001, 1, 10), QTime(0, 0))},
        {"10/1/1", QDateTime(QDate(2010, 1, 1), QTime(0, 0))},
        {"13/13/13", QDateTime()},
        {"100/2/29", QDateTime()},
        {"400/2/29", QDateTime(QDate(400, 2, 29), QTime(0, 0))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // IsDate and CDate must agree on each text: what IsDate accepts CDate converts, and what
        // it refuses makes CDate raise 13.
        EXPECT_EQ(vb::IsDate(u(c.text)), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(vb::CDate(u(c.text)), c.expected);
        } else {
            EXPECT_EQ(errorNumberOf([&] { vb::CDate(u(c.text)); }), 13);
        }
    }
}

TEST(VbDate, dateAddDateDiffDateSerialAndWeekdayAsVb)
{
    // Leaving out the time means midnight, which keeps the rows about whole days short.
    const auto at = [](int y, int m, int d, int h = 0, int n = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, n, s));
    };
    // Month-based steps keep the day and the time, then cut the day to the length of the target
    // month: one quarter back from 31 May would be 31 February, so it becomes 28 February. Here w
    // adds days, just as d and y do; only ww adds weeks.
    const struct {
        const char *interval;
        double number;
        QDateTime from, expected;
    } adds[] = {
        {"d", 1, at(2003, 12, 31), at(2004, 1, 1)},
        {"D", -1.9, at(2003, 3, 1), at(2003, 2, 28)},          // the whole part only
        {"m", 1, at(2003, 1, 31), at(2003, 2, 28)},            // to the month's last day
        {"m", 1, at(2004, 1, 31, 10, 30), at(2004, 2, 29, 10, 30)},
        {"yyyy", 1, at(2004, 2, 29), at(2005, 2, 28)},
        {"q", -1, at(2003, 5, 31), at(2003, 2, 28)},
        {"ww", 2, at(2003, 4, 7), at(2003, 4, 21)},
        {"w", 3, at(2003, 4, 7), at(2003, 4, 10)},
        {"y", 1, at(2003, 4, 7), at(2003, 4, 8)},
        {"h", 25, at(2003, 4, 7, 23), at(2003, 4, 9)},
        {"n", -1, at(2003, 1, 1), at(2002, 12, 31, 23, 59)},
        {"s", 61, at(2003, 1, 1), at(2003, 1, 1, 0, 1, 1)},
    };
    for (const auto &c : adds)
        EXPECT_EQ(vb::DateAdd(u(c.interval), c.number, c.from), c.expected) << c.interval << " " << c.number;
    // An unknown interval is a bad argument (5), whereas a known one that leads past the year 9999
    // is an overflow (6).
    EXPECT_EQ(errorNumberOf([&] { vb::DateAdd(u("x"), 1, at(2003, 1, 1)); }), 5);
    EXPECT_EQ(errorNumberOf([&] { vb::DateAdd(u("yyyy"), 8000, at(2003, 1, 1)); }), 6);
    // Counts far past the date range overflow before any step is computed with them.
    const std::pair<const char *, double> beyond[] = {
        {"yyyy", 1e9}, {"q", -1e9}, {"m", 2147483648.0}, {"m", -2147483649.0}, {"q", 715827883},
        {"ww", 1e9}, {"h", 1e9}, {"d", -1e9}, {"s", 1e10},
    };
    // The range must be checked before the count is narrowed or multiplied: 715827883 quarters are
    // 2147483649 months, two more than an int holds, and 2147483648 months are one too many
    // already.
    for (const auto &[interval, number] : beyond)
        EXPECT_EQ(errorNumberOf([&] { vb::DateAdd(u(interval), number, at(2003, 1, 1)); }), 6) << interval << " " << number;

    // Most intervals count the boundaries passed, so one minute from 9:59 to 10:00 is a full
    // hour's difference. The exception is w, which counts whole weeks: 7 to 20 April is 13 days,
    // hence 1. The result is negative when the second date is the earlier one.
    const struct {
        const char *interval;
        QDateTime from, to;
        qint64 expected;
        // 1 is Sunday and 2 is Monday; among these rows it only matters for ww.
        int firstDay;
    } diffs[] = {
        {"yyyy", at(2003, 12, 31), at(2004, 1, 1), 1, 1},      // boundaries crossed, not whole years
        {"q", at(2003, 3, 31), at(2003, 4, 1), 1, 1},
        {"m", at(2003, 1, 31), at(2003, 2, 1), 1, 1},
        {"m", at(2003, 6, 1), at(2003, 4, 30), -2, 1},
        {"d", at(2003, 4, 1, 23, 59), at(2003, 4, 7), 6, 1},   // midnights crossed
        {"y", at(2003, 4, 7), at(2003, 4, 1), -6, 1},
        {"w", at(2003, 4, 7), at(2003, 4, 20), 1, 1},          // whole weeks
        {"ww", at(2003, 4, 5), at(2003, 4, 6), 1, 1},          // Saturday to Sunday
        {"ww", at(2003, 4, 6), at(2003, 4, 12), 0, 1},         // the Sunday it starts on does not count
        {"ww", at(2003, 4, 6), at(2003, 4, 7), 1, 2},          // weeks beginning on Monday
        {"h", at(2003, 4, 7, 9, 59), at(2003, 4, 7, 10, 0), 1, 1},
        {"n", at(2003, 4, 7, 9, 59, 59), at(2003, 4, 7, 10, 0), 1, 1},
        {"s", at(2003, 4, 7), at(2003, 4, 6, 23, 59, 58), -2, 1},
    };
    for (const auto &c : diffs)
        EXPECT_EQ(vb::DateDiff(u(c.interval), c.from, c.to, c.firstDay), c.expected)
            << c.interval << " " << c.from.toString().toStdString();

    // Months and days outside their usual range carry over into the neighbouring year or month:
    // month 13 is the next January, day 0 the last day of the month before.
    EXPECT_EQ(vb::DateSerial(2003, 13, 1), QDate(2004, 1, 1));
    EXPECT_EQ(vb::DateSerial(2003, 3, 0), QDate(2003, 2, 28));
    EXPECT_EQ(vb::DateSerial(2003, 0, 31), QDate(2002, 12, 31));
    // Short years are completed as in typed dates: 3 becomes 2003 and 52 becomes 1952.
    EXPECT_EQ(vb::DateSerial(3, 4, 7), QDate(2003, 4, 7));
    EXPECT_EQ(vb::DateSerial(52, 1, 1), QDate(1952, 1, 1));
    EXPECT_EQ(vb::DateSerial(2004, 2, 30), QDate(2004, 3, 1));
    // Month 1 is offset 0, so this is 2003 * 12 - 20001 = 4035 months, which is 336 years and 3
    // months: April 336.
    EXPECT_EQ(vb::DateSerial(2003, -20000, 1), QDate(336, 4, 1));
    // Day 1 is the first of the month, so day -3000000 lies 3000001 days before it.
    EXPECT_EQ(vb::DateSerial(9999, 12, -3000000), QDate(9999, 12, 1).addDays(-3000001));
    // The earliest date that can be made; one day less, as {100, 1, 0} below, overflows.
    EXPECT_EQ(vb::DateSerial(100, 1, 1), QDate(100, 1, 1));
    // Arguments at the ends of their range overflow (6), never wrap around.
    const int edges[][3] = {
        {2003, INT_MIN, 1}, {2003, INT_MAX, 1}, {2003, 1, INT_MIN}, {2003, 1, INT_MAX}, {INT_MIN, 1, 1},
        {INT_MAX, 1, 1}, {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN}, {100, 1, 0}, {9999, 13, 1},
        {-5, 1, 1}, {2003, -23000, 1},
    };
    // The limits apply to the resulting date, not just to each argument: -23000 months from 2003
    // ends in the year 86, which is below 100.
    for (const auto &e : edges)
        EXPECT_EQ(errorNumberOf([&] { vb::DateSerial(e[0], e[1], e[2]); }), 6) << e[0] << " " << e[1] << " " << e[2];

    EXPECT_EQ(vb::Weekday(QDate(2003, 4, 6)), 1);      // Sunday
    EXPECT_EQ(vb::Weekday(QDate(2003, 4, 12)), 7);     // Saturday
    // The second argument is the day that counts as 1, so the same date changes number with it.
    // Passing 0 gives the Sunday count here.
    EXPECT_EQ(vb::Weekday(QDate(2003, 4, 7), 2), 1);   // Monday, weeks from Monday
    EXPECT_EQ(vb::Weekday(QDate(2003, 4, 6), 2), 7);
    EXPECT_EQ(vb::Weekday(QDate(2003, 4, 6), 0), 1);

    EXPECT_EQ(vb::DateFromSerial(37718.75), at(2003, 4, 7, 18));
    // The whole part picks the day and the fraction's size the time, even below zero: -1 is 29
    // December 1899 and .25 is 6:00 on that day, not 18:00 on the day before.
    EXPECT_EQ(vb::DateFromSerial(-1.25), at(1899, 12, 29, 6));
    // A moment reads back as the serial it came from, before the date zero too (its time counts
    // away from the zero there).
    for (const double serial : {-1.25, -1.0, -657434.75, -2.999988425925926, 0.25, 37718.75, 2958465.5}) {
        const vb::LocalMoment m = vb::MomentFromSerial(serial);
        // 1e-8 of a day is 0.864 ms, enough for rounding to a millisecond but far less than a
        // second.
        EXPECT_NEAR(vb::SerialOf(m), serial, 1e-8) << serial;
    }
}

// DatePart: each interval's part of one moment; the week counted from the week of January 1, from
// the first day of the week given.
TEST(VbDate, datePartOfEveryInterval)
{
    // In a leap year this is day 31 + 29 = 60. January 1 is a Thursday, so with Sunday weeks week
    // 2 starts on January 4 and this Sunday, 56 days later, opens week 10; with Monday weeks it
    // still closes week 9.
    const vb::LocalMoment m{QDate(2004, 2, 29), QTime(13, 45, 7)};   // a Sunday
    const struct {
        const char *interval;
        int firstDay;
        int expected;
    } cases[] = {
        {"yyyy", 1, 2004}, {"q", 1, 1}, {"m", 1, 2}, {"y", 1, 60}, {"d", 1, 29}, {"w", 1, 1}, {"w", 2, 7},
        {"ww", 1, 10}, {"ww", 2, 9}, {"h", 1, 13}, {"n", 1, 45}, {"s", 1, 7}, {"WW", 1, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vb::DatePart(u(c.interval), m, c.firstDay), c.expected) << c.interval << " " << c.firstDay;
    EXPECT_EQ(vb::DatePart(u("ww"), {QDate(2003, 1, 1), QTime(0, 0)}), 1);
    // Week 1 began on Sunday 29 December 2002, 367 days earlier; that is 52 full weeks and 3 days,
    // hence week 53.
    EXPECT_EQ(vb::DatePart(u("ww"), {QDate(2003, 12, 31), QTime(0, 0)}), 53);
    EXPECT_EQ(errorNumberOf([&] { vb::DatePart(u("zz"), m); }), 5);
    // The first day of the week is checked as well: 9 names no weekday.
    EXPECT_EQ(errorNumberOf([&] { vb::DatePart(u("w"), m, 9); }), 5);
    // the first week of the year: that of January 1, the first with four days of it, the first
    // whole one; 2005/01/01 is a Saturday, 2004/01/01 a Thursday
    const struct {
        QDate date;
        // firstWeek 1, 2 and 3 select the three rules above in that order, and 0 gives the same as
        // 1 here. Days before the first week belong to the last week of the previous year:
        // 2005/01/01 has only one day of its Sunday week in 2005, so rule 2 puts it in week 52.
        int firstDay, firstWeek, expected;
    } weeks[] = {
        {QDate(2005, 1, 1), 1, 0, 1},  {QDate(2005, 1, 1), 1, 1, 1},  {QDate(2005, 1, 1), 1, 2, 52},
        {QDate(2005, 1, 1), 1, 3, 52}, {QDate(2005, 1, 2), 1, 3, 1},  {QDate(2004, 1, 1), 1, 2, 53},
        {QDate(2004, 1, 1), 1, 3, 52}, {QDate(2004, 1, 4), 1, 3, 1},  {QDate(2004, 1, 1), 2, 2, 1},
        {QDate(2005, 1, 2), 2, 2, 53}, {QDate(2005, 1, 3), 2, 2, 1},  {QDate(2004, 12, 31), 1, 2, 52},
    };
    for (const auto &w : weeks)
        EXPECT_EQ(vb::DatePart(u("ww"), {w.date, QTime(0, 0)}, w.firstDay, w.firstWeek), w.expected)
            << w.date.toString(Qt::ISODate).toStdString() << " " << w.firstDay << " " << w.firstWeek;
    EXPECT_EQ(errorNumberOf([&] { vb::DatePart(u("ww"), m, 1, 4); }), 5);
}

// Each change of era is tested on its last and first day, since an off-by-one start date shows
// only there. The era year is the calendar year minus the starting year plus 1: 1989 - 1926 + 1 =
// 64. Dates before the first known era give empty names and year 0.
TEST(VbDate, eraOfDates)
{
    const struct {
        QDate date;
        const char *name;
        const char *shortName;
        int year;
    } cases[] = {
        {QDate(1868, 1, 24), "", "", 0},
        {QDate(1868, 1, 25), "明治", "M", 1},
        {QDate(1912, 7, 29), "明治", "M", 45},
        {QDate(1912, 7, 30), "大正", "T", 1},
        {QDate(1926, 12, 24), "大正", "T", 15},
        {QDate(1926, 12, 25), "昭和", "S", 1},
        {QDate(1989, 1, 7), "昭和", "S", 64},
        {QDate(1989, 1, 8), "平成", "H", 1},
        {QDate(2019, 4, 30), "平成", "H", 31},
        {QDate(2019, 5, 1), "令和", "R", 1},
        {QDate(2024, 3, 5), "令和", "R", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const vb::Era e = vb::EraOf(c.date);
        EXPECT_EQ(e.name, u(c.name));
        EXPECT_EQ(e.shortName, u(c.shortName));
        EXPECT_EQ(e.year, c.year);
    }
}

} // namespace
