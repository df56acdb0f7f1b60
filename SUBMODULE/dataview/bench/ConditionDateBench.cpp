// The free condition's date functions over 1,000,000 delivery rows of one customer: DateDiff,
// DateAdd, Weekday and date arithmetic, an In list of quoted codes and Like patterns against the
// text columns of order numbers and part names, beside Year(F00031) = 2010 on the same rows, each counted through the list's own
// statement (the condition translated with the columns' declared types, its functions, the
// engine's guard). Aim: each within 3 times the Year reference. Works on a copy of the delivered database in a
// temporary folder.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/DeliveryQuery.h"
#include "platform/database/Dao.h"
#include "testing/BenchDatabase.h"
#include "testing/BenchSetup.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Jorv_DataView;
using nalobench::median;

namespace {

constexpr int kRows = 1000000;
constexpr int kRuns = 3;

// Due dates over eleven years, some with a time of day; order numbers of four digits; part names
// in half-width and full-width katakana, some with voiced marks.
void fillRow(dao::Database &db, qint64 customer, int i)
{
    static const QString sql = QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00007, F00022, F00031) VALUES (?, ?, ?, ?)");
    static const QString names[] = {QStringLiteral("ｶﾞｽｹｯﾄ%1"), QStringLiteral("ボルト%1"), QStringLiteral("ﾎﾞﾙﾄ%1")};
    const QDate due = QDate(2005, 1, 1).addDays(i % 4000);
    const QVariant value = i % 10 == 0 ? QVariant(QDateTime(due, QTime(i % 24, 30))) : QVariant(due);
    db.execute(sql, {customer, QStringLiteral("%1").arg(i % 5000, 4, 10, QLatin1Char('0')), names[i % 3].arg(i % 10), value});
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QCoreApplication app(argc, argv);

    const std::optional<nalobench::BenchDatabase> bench = nalobench::benchDatabase(dir, NALO_TEMPLATE_DB, kRows, fillRow);
    if (!bench)
        return 1;
    const dao::DatabasePtr &db = bench->db;
    const qint64 customer = bench->customer;

    const ListTarget target = listTargetOf(customer, QString());
    // Each condition, and the same rows counted by the database's own date arithmetic.
    struct Case {
        const char *name;
        const char *condition;
        const char *plain;
    };
    // Fifty quoted codes against the text column, and the same codes as the database's own In.
    const struct Codes {
        QByteArray condition = "F00007 In (";
        QByteArray plain = "F00007 IN (";
        Codes()
        {
            for (int i = 1; i <= 50; ++i) {
                const QByteArray code = QByteArray::number(i * 97).rightJustified(4, '0');
                condition += (i > 1 ? ", \"" : "\"") + code + "\"";
                plain += (i > 1 ? ", '" : "'") + code + "'";
            }
            condition += ')';
            plain += ')';
        }
    } codes;
    const Case reference = {"Year(F00031) = 2010", "Year(F00031) = 2010", "substr(F00031, 1, 4) = '2010'"};
    const Case cases[] = {
        {"DateDiff(\"d\", F00031, #2010/01/01#) > 30", "DateDiff(\"d\", F00031, #2010/01/01#) > 30",
         "julianday('2010-01-01') - julianday(date(F00031)) > 30"},
        {"DateAdd(\"m\", 1, F00031) > #2010/01/01#", "DateAdd(\"m\", 1, F00031) > #2010/01/01#", "datetime(F00031, '+1 month') > '2010-01-01 00:00:00'"},
        {"Weekday(F00031) = 1", "Weekday(F00031) = 1", "strftime('%w', F00031) = '0'"},
        {"F00031 + 1 > #2010/01/01#", "F00031 + 1 > #2010/01/01#", "datetime(F00031, '+1 day') > '2010-01-01 00:00:00'"},
        {"F00031 - 7 < #2006/01/01#", "F00031 - 7 < #2006/01/01#", "datetime(F00031, '-7 days') < '2006-01-01 00:00:00'"},
        {"F00031 - #2010/01/01# > 30", "F00031 - #2010/01/01# > 30",
         "julianday(F00031) - julianday('2010-01-01') > 30"},
        {"F00031 > #2010/01/01#", "F00031 > #2010/01/01#", "F00031 > '2010-01-01 00:00:00'"},
        {"F00031 > CDate(40000) (as serial numbers)", "F00031 > CDate(40000)", "F00031 > '2009-07-06 00:00:00'"},
        {"F00007 In (\"0001\", ... 50 codes)", codes.condition.constData(), codes.plain.constData()},
        {"F00007 Like \"12*\"", "F00007 Like \"12*\"", "F00007 GLOB '12*'"},
        {"F00007 Like \"*3?\"", "F00007 Like \"*3?\"", "F00007 GLOB '*3?'"},
        {"F00007 Not Like \"#0#1\"", "F00007 Not Like \"#0#1\"", "F00007 NOT GLOB '[0-9]0[0-9]1'"},
        {"F00007 Like \"*1*2*\"", "F00007 Like \"*1*2*\"", "F00007 GLOB '*1*2*'"},
        {"F00022 Like \"ｶﾞｽ*\" (katakana)", "F00022 Like \"ｶﾞｽ*\"", "F00022 GLOB 'ｶﾞｽ*'"},
        {"F00022 Like \"*ﾙﾄ?\" (katakana)", "F00022 Like \"*ﾙﾄ?\"", "F00022 GLOB '*ルト?' OR F00022 GLOB '*ﾙﾄ?'"},
    };

    bool failed = false;
    auto timeOf = [&](const Case &c, qint64 *rows) {
        FilterInput in;
        in.freeCondition = QString::fromUtf8(c.condition);
        const SqlCondition query = buildCountQuery(target, buildFilter(in, db.get()));
        std::vector<double> times;
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            t.start();
            *rows = openListStatement(*db, query)->field(0).toLongLong();
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        SqlCondition plain;
        plain.andWith(QString::fromUtf8(c.plain));
        const qint64 expected = db->openRecordset(buildCountQuery(target, plain).sql, dao::RecordsetType::ForwardOnly,
                                                  buildCountQuery(target, plain).params)->field(0).toLongLong();
        if (*rows != expected) {
            std::fprintf(stderr, "%s counted %lld rows, the plain form %lld\n", c.name, static_cast<long long>(*rows),
                         static_cast<long long>(expected));
            failed = true;
        }
        return median(times);
    };

    qint64 rows = 0;
    try {
        const double ref = timeOf(reference, &rows);
        std::printf("free condition date functions, %d rows of one customer, median of %d runs\n", kRows, kRuns);
        std::printf("  %-44s: %8.1f ms  %5.2f us a row  (reference; %lld rows)\n", reference.name, ref, ref * 1000 / kRows,
                    static_cast<long long>(rows));
        for (const Case &c : cases) {
            const double ms = timeOf(c, &rows);
            std::printf("  %-44s: %8.1f ms  %5.2f us a row  (%.2f x the reference; aim 3; %lld rows)\n", c.name, ms,
                        ms * 1000 / kRows, ms / ref, static_cast<long long>(rows));
        }
    } catch (const NlError &e) {
        std::fprintf(stderr, "the condition failed: %s (%d)\n", qPrintable(e.description()), e.number());
        return 1;
    }
    return failed ? 1 : 0;
}
