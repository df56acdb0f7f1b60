// The free condition's date functions give Jet's values, read from the stored date text directly
// as through the general date reading; a wrong number of arguments is error 450, told as the
// database's own miscount.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <cmath>
#include <climits>
#include <limits>
#include <optional>
#include <variant>

using namespace Jorv_DataView;

namespace {

class ConditionFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dao::Database::create(dir.file(QStringLiteral("functions.db")));
        addConditionFunctions(*db);
    }

    // The value of one call, or the error it raised.
    std::variant<QVariant, NlError> call(const QString &function, const QVariantList &args)
    {
        QStringList marks;
        for (qsizetype i = 0; i < args.size(); ++i)
            marks << QStringLiteral("?");
        try {
            return db->firstRow(QStringLiteral("SELECT %1(%2)").arg(function, marks.join(QStringLiteral(", "))), args)->at(0);
        } catch (const NlError &e) {
            return e;
        }
    }

    nalotest::TempDir dir;
    dao::DatabasePtr db;
};

QString text(const std::variant<QVariant, NlError> &v)
{
    if (const NlError *e = std::get_if<NlError>(&v))
        return QStringLiteral("error %1").arg(e->number());
    const QVariant &value = std::get<QVariant>(v);
    return value.isNull() ? QStringLiteral("Null") : value.toString();
}

TEST_F(ConditionFunctions, dateFunctionsGiveJetsValues)
{
    struct Case {
        const char *function;
        QVariantList args;
        const char *result;
    };
    const QVariant null;
    const Case cases[] = {
        {"DateDiff", {"d", "2010-03-01 12:00:00", "2010-01-01 00:00:00"}, "-59"},
        {"DateDiff", {"D", "2010-01-01", "2010-03-01 23:59:59"}, "59"},
        {"DateDiff", {"m", "2010-01-31 00:00:00", "2010-02-01 00:00:00"}, "1"},
        {"DateDiff", {"q", "2010-03-31 00:00:00", "2010-04-01 00:00:00"}, "1"},
        {"DateDiff", {"yyyy", "2009-12-31 23:59:59", "2010-01-01 00:00:00"}, "1"},
        {"DateDiff", {"y", "2009-12-31 23:59:59", "2010-01-01 00:00:00"}, "1"},
        {"DateDiff", {"h", "2010-01-01 10:59:59", "2010-01-01 11:00:00"}, "1"},
        {"DateDiff", {"n", "2010-01-01 10:59:59", "2010-01-01 10:58:00"}, "-1"},
        {"DateDiff", {"s", "2010-01-01", "2010-01-02"}, "86400"},
        {"DateDiff", {"w", "2010-01-01", "2010-01-14"}, "1"},
        {"DateDiff", {"ww", "2010-01-02", "2010-01-03"}, "1"},            // Saturday to Sunday
        {"DateDiff", {"ww", "2010-01-02", "2010-01-03", 2}, "0"},         // weeks from Monday
        {"DateDiff", {"d", "2010/01/01", "2010-01-03"}, "2"},             // a typed date, read the general way
        {"DateDiff", {"d", 40179, "2010-01-03 00:00:00"}, "2"},           // a serial number
        {"DateDiff", {"d", null, "2010-01-03"}, "Null"},
        {"DateDiff", {"x", "2010-01-01", "2010-01-03"}, "error 3075"},    // no such interval
        {"DateDiff", {"d", "2003-13-40", "2010-01-03"}, "error 3464"},    // the stored shape, but no date
        {"DateDiff", {"d", "2003-01-01 24:00:00", "2010-01-03"}, "error 3464"},
        {"DateAdd", {"m", 1, "2010-01-31 08:00:00"}, "2010-02-28 08:00:00"},
        {"DateAdd", {"yyyy", 1, "2008-02-29"}, "2009-02-28 00:00:00"},
        {"DateAdd", {"q", -1, "2010-05-31 00:00:00"}, "2010-02-28 00:00:00"},
        {"DateAdd", {"d", -1, "2010-01-01"}, "2009-12-31 00:00:00"},
        {"DateAdd", {"d", 1.9, "2010-01-01 00:00:00"}, "2010-01-02 00:00:00"},   // the whole part
        {"DateAdd", {"ww", 2, "2010-01-01 06:00:00"}, "2010-01-15 06:00:00"},
        {"DateAdd", {"h", 25, "2010-01-01 00:30:00"}, "2010-01-02 01:30:00"},
        {"DateAdd", {"n", -31, "2010-01-01 00:30:00"}, "2009-12-31 23:59:00"},
        {"DateAdd", {"s", 1, "2010-12-31 23:59:59"}, "2011-01-01 00:00:00"},
        {"DateAdd", {"yyyy", 8000, "2010-01-01"}, "error 3075"},          // past 9999: overflow
        {"Weekday", {"2010-01-03 13:00:00"}, "1"},
        {"Weekday", {"2010-01-03", 2}, "7"},
        {"Weekday", {"2010-01-01"}, "6"},
        {"Weekday", {40179}, "6"},
        {"JetAdd", {"2010-01-01 00:00:00", 1.5}, "2010-01-02 12:00:00"},
        {"JetAdd", {1, "2010-02-28"}, "2010-03-01 00:00:00"},
        {"JetAdd", {"1899-12-30 00:00:00", -1.25}, "1899-12-29 06:00:00"},   // serial -1.25: the day before, 06:00
        {"JetAdd", {"1899-12-29 06:00:00", 0}, "1899-12-29 06:00:00"},       // and read back as -1.25
        {"JetAdd", {"1899-12-29 06:00:00", -0.25}, "1899-12-29 12:00:00"},   // -1.5
        {"JetSubtract", {"1899-12-29 06:00:00", "1899-12-30 00:00:00"}, "-1.25"},
        {"DateSerial", {2003, -20000, 1}, "0336-04-01 00:00:00"},
        {"DateSerial", {2003, qint64(INT_MIN), 1}, "error 3075"},          // overflow, never a wrap
        {"DateSerial", {2003, 1, qint64(INT_MAX)}, "error 3075"},
        {"DateAdd", {"m", 2147483648.0, "2010-01-01"}, "error 3075"},
        {"DateAdd", {"q", 715827883, "2010-01-01"}, "error 3075"},
        {"JetSubtract", {"2010-01-02 12:00:00", "2010-01-01 00:00:00"}, "1.5"},
        {"JetSubtract", {"2010-01-01", 1}, "2009-12-31 00:00:00"},
        {"JetSubtract", {"2010-01-01 06:00:00", 0.5}, "2009-12-31 18:00:00"},
        {"JetSum", {"2010-01-31 00:00:00", 1, 1, -1, "2010-01-01 00:00:00"}, "31"},
        // steps told which side is a text (4 + 2 the sum so far + 1 the value added), and the sum so
        // far a text that counts only as the number it reads as (2, -2)
        {"JetSum", {"2003-01-31 00:00:00", 5, "1", 1, 1}, "2003-02-02 00:00:00"},
        {"JetSum", {"2003-01-31 00:00:00", 7, "x", 7, "y"}, "2003-01-31 00:00:00xy"},
        {"JetSum", {"2003-01-31 00:00:00", 1, "x"}, "error 3464"},
        {"JetSum", {" 4", 7, "1", 2, 1}, "42"},
        {"JetSum", {"2003-01-31", 7, "1", -2, 1}, "error 3464"},
        {"JetSum", {"x", 6, "2003-01-31 00:00:00"}, "error 3464"},
        // the sum so far a text where the steps before joined texts alone (8, 9; then 3, -3)
        {"JetSum", {"x", 7, "y", 9, "2003-01-31 00:00:00"}, "xy2003-01-31 00:00:00"},
        {"JetSum", {"x", 7, "y", 8, "2003-01-31 00:00:00"}, "error 3464"},
        {"JetSum", {" 4", 7, "1", 9, "2", 3, 1}, "413"},
        {"JetSum", {" 4", 7, "1", 9, "2", -3, 1}, "411"},
        {"JetSum", {"2003-01-31 00:00:00", 5, "1", 3, 1}, "2003-02-02 00:00:00"},
        {"JetSum", {"2003-01-31 00:00:00", 5, "1", 9, "x"}, "error 3464"},
        {"JetSum", {" 4", 1, 1, 9, "2"}, "7"},
        {"DateValue", {"2010-05-06 13:14:15"}, "2010-05-06 00:00:00"},
        {"CDate", {"2010/5/6 7:08"}, "2010-05-06 07:08:00"},
        {"CDate", {"2010-05-06"}, "2010-05-06 00:00:00"},
        {"DateSerial", {2010, 14, 0}, "2011-01-31 00:00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(call(QString::fromLatin1(c.function), c.args)).toStdString(), c.result)
            << c.function << " " << c.args.value(c.args.size() - 1).toString().toStdString();
}

// The stored text read straight gives what the general reading of the same text (the database
// layer's date, then the date functions over it) gave, over dates of every century and time.
TEST_F(ConditionFunctions, storedDatesReadStraightGiveWhatTheGeneralReadingGave)
{
    QRandomGenerator random(71);
    const QDate first(1900, 1, 1);
    const auto someDate = [&] {
        const QDate d = first.addDays(random.bounded(73000));
        if (random.bounded(4) == 0)
            return dao::toStoredDate(d).left(10);
        return dao::toStoredDate(QDateTime(d, QTime(random.bounded(24), random.bounded(60), random.bounded(60))));
    };
    const QString intervals[] = {QStringLiteral("yyyy"), QStringLiteral("q"), QStringLiteral("m"), QStringLiteral("y"),
                                 QStringLiteral("d"), QStringLiteral("w"), QStringLiteral("ww"), QStringLiteral("h"),
                                 QStringLiteral("n"), QStringLiteral("s")};
    const auto general = [](const QString &stored) { return dao::fromStoredDate(stored.size() == 10 ? stored + QStringLiteral(" 00:00:00") : stored); };
    for (int i = 0; i < 3000; ++i) {
        const QString a = someDate(), b = someDate();
        const QString interval = intervals[random.bounded(10)];
        const int firstDay = random.bounded(8);
        const qint64 n = random.bounded(-400, 400);
        const double days = random.bounded(-4000, 4000) / 8.0;
        const std::string what = (a + u' ' + b + u' ' + interval).toStdString();
        EXPECT_EQ(text(call(QStringLiteral("DateDiff"), {interval, a, b, firstDay})),
                  QString::number(vb::DateDiff(interval, general(a), general(b), firstDay))) << what;
        EXPECT_EQ(text(call(QStringLiteral("DateAdd"), {interval, n, a})),
                  dao::toStoredDate(vb::DateAdd(interval, double(n), general(a)))) << what << " " << n;
        EXPECT_EQ(text(call(QStringLiteral("Weekday"), {a, firstDay})),
                  QString::number(vb::Weekday(general(a).date(), firstDay))) << what;
        const auto serial = [](const QDateTime &dt) {
            return double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        };
        EXPECT_EQ(text(call(QStringLiteral("JetAdd"), {a, days})),
                  dao::toStoredDate(vb::DateFromSerial(serial(general(a)) + days))) << what << " " << days;
        const double difference = serial(general(a)) - serial(general(b));
        EXPECT_EQ(text(call(QStringLiteral("JetSubtract"), {a, b})),
                  difference == std::trunc(difference) ? QString::number(qint64(difference)) : QVariant(difference).toString())
            << what;
    }
}

// Every function a condition may call, over arguments at the edges of their ranges (the ends of 32
// and 64 bits, 2^31, negatives, halves, Null, dates before the date zero, half-width kana, texts of
// a few hundred kilobytes) in every place: each gives a value or stops as a condition stops (never a crash; the
// sanitizer build stops the run on any undefined arithmetic), and a date it gives is within the
// dates the database keeps.
// Some 150,000 calls, a fifth of them over the long text (whose copies in and out of the database
// are most of the time under the sanitizers): the functions are dealt to EdgeShards tests, each a
// test of its own that a busy machine runs within its limit.
constexpr int EdgeShards = 8;

class ConditionFunctionEdges : public ConditionFunctions, public ::testing::WithParamInterface<int> {
};

TEST_P(ConditionFunctionEdges, everyFunctionTakesArgumentsAtTheEdgesOfTheirRanges)
{
    const QVariant null;
    const QVariantList edges = {
        null, 0, -1, qint64(INT_MIN), qint64(INT_MAX), qint64(1) << 31, -(qint64(1) << 31) - 1,
        std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), 1e308, -0.5, 2.5,
        QString(), QStringLiteral("ｶﾞ"), QStringLiteral("2003/01/31"), QStringLiteral("1899-12-29 06:00:00"),
        QStringLiteral("[!］-]*"), QStringLiteral("m"),
    };
    const QVariantList few = {null, qint64(INT_MIN), QStringLiteral("ｶﾞ"), QStringLiteral("yyyy")};
    const QString huge = QString(100'000, u'ｶ').replace(QStringLiteral("ｶｶ"), QStringLiteral("ｶﾞ"));
    const QStringList functions = conditionRights().functions;
    ASSERT_TRUE(functions.contains(QStringLiteral("DateSerial")) && functions.contains(QStringLiteral("JetMid")));
    const QSet<QString> dates = {QStringLiteral("DateAdd"), QStringLiteral("DateSerial"), QStringLiteral("DateValue"),
                                 QStringLiteral("CDate"), QStringLiteral("JetAdd"), QStringLiteral("JetSubtract"),
                                 QStringLiteral("JetSum")};
    // The functions of this shard: every EdgeShards-th, from the shard's number.
    QStringList mine;
    for (qsizetype i = GetParam(); i < functions.size(); i += EdgeShards)
        mine << functions[i];
    ASSERT_FALSE(mine.isEmpty());
    qint64 values = 0, stops = 0;
    const auto check = [&](const QString &function, const QVariantList &args) {
        const auto result = call(function, args);
        if (const NlError *e = std::get_if<NlError>(&result)) {
            ++stops;
            EXPECT_TRUE(e->number() == dao::err::Syntax || e->number() == dao::err::TypeMismatch
                        || e->number() == dao::err::ResourceExceeded)
                << function.toStdString() << " " << e->number() << " " << e->description().toStdString();
            return;
        }
        ++values;
        const QString v = std::get<QVariant>(result).toString();
        if (dates.contains(function) && v.size() == 19 && v[4] == u'-' && v[13] == u':') {
            EXPECT_TRUE(v >= QStringLiteral("0100-01-01") && v <= QStringLiteral("9999-12-31 23:59:59")) << function.toStdString();
        }
    };
    for (const QString &f : mine) {
        for (const QVariant &a : edges) {
            check(f, {a});
            for (const QVariant &b : edges) {
                check(f, {a, b});
                for (qsizetype k = 0; k < 4; ++k)
                    check(f, {a, b, edges[(k * 5 + edges.indexOf(a) + edges.indexOf(b)) % edges.size()]});
            }
        }
        for (const QVariant &a : few)
            for (const QVariant &b : few)
                for (const QVariant &c : few) {
                    check(f, {a, b, c, qint64(INT_MAX)});
                    check(f, {a, b, c, -1, qint64(INT_MIN)});
                }
        // A long text in each place.
        check(f, {huge});
        for (const QVariant &other : few) {
            check(f, {huge, other});
            check(f, {other, huge});
            check(f, {huge, other, huge});
            check(f, {other, huge, qint64(INT_MAX)});
            check(f, {other, other, huge});
        }
    }
    // Both ends of every shard are reached (the whole table: more than 5,000 of each).
    EXPECT_GT(values, 5000 / EdgeShards);
    EXPECT_GT(stops, 5000 / EdgeShards);
}

INSTANTIATE_TEST_SUITE_P(Shards, ConditionFunctionEdges, ::testing::Range(0, EdgeShards));

TEST_F(ConditionFunctions, aWrongNumberOfArgumentsIsToldAsTheFunctionsMiscount)
{
    const struct {
        const char *function;
        int args;
    } cases[] = {{"JetSum", 2}, {"JetSum", 4}, {"JetAdd", 3}, {"DateAdd", 2}, {"DateDiff", 6}, {"Weekday", 3}, {"JetInStr", 1}};
    for (const auto &c : cases) {
        const QVariantList args(c.args, QStringLiteral("2010-01-01"));
        const auto result = call(QString::fromLatin1(c.function), args);
        const NlError *e = std::get_if<NlError>(&result);
        ASSERT_NE(e, nullptr) << c.function;
        const std::optional<NlError> told = freeConditionError(*e);
        ASSERT_TRUE(told.has_value()) << c.function << ": " << e->description().toStdString();
        EXPECT_EQ(told->description(), freeConditionMessage(ConditionFault::WrongArguments, QString::fromLatin1(c.function)))
            << c.function;
    }
}

}  // namespace
