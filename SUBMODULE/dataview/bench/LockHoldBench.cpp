// How long the program holds the database's write lock, over 100,000 rows that another clerk's
// program marked Selected, beside the wait of every other connection (dao::LockWaitMs): the take-in
// clearing every mark inside its run, handing a selection of ten rows on (SelectedItems, as a print
// start does) in one transaction and as the list does it (other marks a batch per transaction), and
// the longest single hold of moving the rows to the dust box, restoring them and emptying the dust
// box. A hold is timed from the start of its transaction to its commit; for the batched work, from
// the end of one batch to the end of the next (which also counts reads that hold nothing).
// Median of three runs. Works on a copy of the delivered database in a temporary folder.
#include "SUBMODULE/dataview/RowOperations.h"
#include "SUBMODULE/takein/order/RecordWriting.h"
#include "platform/database/Dao.h"
#include "testing/BenchDatabase.h"
#include "testing/BenchSetup.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Jorv_DataView;
using nalobench::median;

namespace {

constexpr int kRows = 100000;

// A taken-in row of ordinary width, marked as another clerk's take-in leaves it.
void fillRow(dao::Database &db, qint64 customer, int i)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO T_Delivery (IDCustomer, DatetakeIn, F00004, F00005, F00007, F00159, F00024, F00023, F00022,"
        " F00015, F00036, F00031, F00039, F00040, F00055, Selected) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    static const QDateTime takenIn(QDate(2024, 4, 1), QTime(8, 30));
    const QDate due = QDate(2024, 1, 1).addDays(i % 365);
    db.execute(sql, {customer, takenIn, QStringLiteral("C0001%1").arg(i % 7), QStringLiteral("MY0001"),
                     QStringLiteral("PO%1").arg(i % 5000, 8, 10, QLatin1Char('0')),
                     QStringLiteral("K%1").arg(i, 10, 10, QLatin1Char('0')),
                     QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                     QStringLiteral("OWN-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                     QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900), QStringLiteral("%1.500").arg(i % 1000),
                     QStringLiteral("%1.000").arg(i % 250), due, due.addDays(-2), due, QString(87, u' '), true});
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The longest stretch between the ends of two batches of the work (the first from its start, the
// last to its end), with batches of the given rows (0: the work's own size).
double longestBatch(const std::function<void()> &work, qsizetype rows = 0)
{
    QElapsedTimer t;
    double longest = 0;
    setBatchSeamForTests(rows, [&] {
        longest = std::max(longest, ms(t));
        t.restart();
    });
    t.start();
    work();
    longest = std::max(longest, ms(t));
    setBatchSeamForTests(0, {});
    return longest;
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
    dao::Database &db = *bench->db;
    std::vector<qint32> all;
    {
        auto rs = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::ForwardOnly);
        for (; !rs->eof(); rs->moveNext())
            all.push_back(qint32(rs->field(0).toLongLong()));
    }
    const std::vector<qint32> ten(all.begin(), all.begin() + 10);
    const auto markAll = [&] { db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = -1")); };
    const auto count = [&](const QString &where) {
        return db.firstRow(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE ") + where)->value(0).toLongLong();
    };
    bool failed = false;

    std::vector<double> takeIn, oneTx, batched, moveWhole, move, restore, emptyWhole, empty;
    for (int run = 0; run < 3; ++run) {
        markAll();
        {
            QElapsedTimer t;
            t.start();
            dao::Transaction outer(db);   // the take-in's run
            bool cleared = false;
            Jorv_GetData::RecordTransaction record(db, cleared);
            record.clearSelectionOnce();
            record.commit();
            outer.commit();
            takeIn.push_back(ms(t));
        }
        failed |= count(QStringLiteral("Selected <> 0")) != 0;

        markAll();
        {
            QElapsedTimer t;
            t.start();
            dao::Transaction outer(db);   // inside a transaction: the marks as one transaction wrote them
            markSelection(db, ten);
            outer.commit();
            oneTx.push_back(ms(t));
        }
        failed |= count(QStringLiteral("Selected <> 0")) != 10;

        markAll();
        batched.push_back(longestBatch([&] { markSelection(db, ten); }));
        failed |= count(QStringLiteral("Selected <> 0")) != 10;

        // Every row in one statement, as the move was made before it went in batches.
        moveWhole.push_back(longestBatch([&] { moveToDustBox(db, all); }, kRows));
        failed |= count(QStringLiteral("InDustBox <> 0")) != kRows;
        restoreFromDustBox(db, all);
        move.push_back(longestBatch([&] { moveToDustBox(db, all); }));
        failed |= count(QStringLiteral("InDustBox <> 0")) != kRows;
        {
            QElapsedTimer t;
            t.start();
            const RestoreRun r = restoreFromDustBox(db, all);
            restore.push_back(ms(t));
            failed |= r.failure.has_value() || r.restored.size() != all.size();
        }
        failed |= count(QStringLiteral("InDustBox <> 0")) != 0;
    }
    // Emptying deletes the rows: each run over 100,000 rows written again into the dust box.
    const auto fillDustBox = [&] {
        dao::Transaction t(db);
        for (int i = 0; i < kRows; ++i)
            fillRow(db, bench->customer, i);
        db.execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = -1"));
        t.commit();
    };
    for (int run = 0; run < 3; ++run) {
        db.execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = -1"));
        emptyWhole.push_back(longestBatch([&] { emptyDustBox(db); }, kRows));
        failed |= count(QStringLiteral("1=1")) != 0;
        fillDustBox();
        empty.push_back(longestBatch([&] { emptyDustBox(db); }));
        failed |= count(QStringLiteral("1=1")) != 0;
        if (run < 2)
            fillDustBox();
    }

    std::printf("write-lock holds over %d rows marked by another program (median of 3; wait of the others %d ms)\n",
                kRows, dao::LockWaitMs);
    std::printf("  take-in clearing every mark in its run  : %8.1f ms\n", median(takeIn));
    std::printf("  SelectedItems of 10 rows, one tx         : %8.1f ms\n", median(oneTx));
    std::printf("  SelectedItems of 10 rows, longest batch  : %8.1f ms\n", median(batched));
    std::printf("  DustBox of every row, one statement      : %8.1f ms\n", median(moveWhole));
    std::printf("  DustBox of every row, longest batch      : %8.1f ms\n", median(move));
    std::printf("  UnDustBox of every row, one tx           : %8.1f ms\n", median(restore));
    std::printf("  DustClear of every row, one statement    : %8.1f ms\n", median(emptyWhole));
    std::printf("  DustClear of every row, longest batch    : %8.1f ms\n", median(empty));
    if (failed) {
        std::fprintf(stderr, "the work did not leave the rows as it should\n");
        return 1;
    }
    return 0;
}
