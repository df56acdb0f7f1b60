// Exports 100,000 selected delivery rows as 2G records and sets that time beside the time of reading
// the same rows with the bare query and writing the same number of bytes; then appends 1,000,000 rows
// as 1D records to a growing file, beside the bare query appending as many bytes. Works on a copy of
// the delivered database in a temporary folder.
#include "SUBMODULE/export/ExportRecords.h"
#include "SUBMODULE/export/ExportRun.h"
#include "platform/database/Dao.h"
#include "platform/ui/MsgBox.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Jorv_Cooperation;

namespace {

constexpr int kRows = 100000;
constexpr int kAppendRows = 1000000;
constexpr int kRuns = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void fill(dao::Database &db, int from, int to)
{
    dao::Transaction t(db);
    const QString sql = QStringLiteral(
        "INSERT INTO T_Delivery (IDCustomer, F00001, F00004, F00005, F00007, F00159, F00024, F00023, F00022,"
        " F00015, F00036, F00013, F00031, F00039, F00040, F00262, F00282, QuantityType, Quantity, Selected)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,-1)");
    for (int i = from; i < to; ++i) {
        const QDate due = QDate(2024, 1, 1).addDays(i % 365);
        db.execute(sql, {1, i, QStringLiteral("C0001%1").arg(i % 7), QStringLiteral("MY0001"),
                         QStringLiteral("PO%1").arg(i % 5000, 8, 10, QLatin1Char('0')),
                         QStringLiteral("K%1").arg(i, 10, 10, QLatin1Char('0')),
                         QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                         QStringLiteral("OWN-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                         QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900), QStringLiteral("%1.500").arg(i % 1000),
                         QStringLiteral("%1.000").arg(i % 250 + 1), QStringLiteral("%1.25").arg(i % 77), due,
                         due.addDays(-2), due, QStringLiteral("納入場所 %1").arg(i % 50),
                         QStringLiteral("00000000012.50000"), 1 + i % 3, QStringLiteral("7.000")});
    }
    t.commit();
}

// Reads every field of the selected rows with the bare query and writes a record of the given length
// for each (appending to the file, or writing it anew).
void bareRun(const QString &dbPath, const QString &out, int recordLength, bool append)
{
    dao::DatabasePtr db = dao::Database::open(dbPath, true);
    dao::RecordsetPtr rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE Selected <> 0 ORDER BY IDData"),
                                             dao::RecordsetType::ForwardOnly);
    QFile f(out);
    f.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray record(recordLength, ' ');
    const int columns = rs->fieldCount();
    qint64 touched = 0;
    while (!rs->eof()) {
        for (int c = 0; c < columns; ++c)
            touched += rs->field(c).isNull() ? 0 : 1;
        f.write(record);
        rs->moveNext();
    }
    f.flush();
    if (touched == 0)
        std::fprintf(stderr, "ExportBench: no values read\n");
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QApplication app(argc, argv);
    const QString dbPath = dir.filePath(QStringLiteral("Nalo5.MDB"));
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), dbPath)) {
        std::fprintf(stderr, "ExportBench: cannot copy the template database\n");
        return 1;
    }
    {
        dao::DatabasePtr db = dao::Database::open(dbPath);
        fill(*db, 0, kRows);
        db->flush();
    }
    vbmsg::ScriptedDialogs noBoxes;
    // Three runs of the export beside three of the bare query writing (or appending) as many bytes:
    // false when an export failed or showed a box.
    const auto compare = [&](const char *what, int rows, RecordKind kind, bool append, const QString &out,
                             const QString &bareOut) {
        std::vector<double> exportMs, bareMs;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            ExportRequest request;
            request.kind = kind;
            request.databasePath = dbPath;
            request.fileName = out;
            request.append = append;
            if (!SaveDelivery(request) || !noBoxes.boxes().empty()) {
                std::fprintf(stderr, "ExportBench: the export failed\n");
                return false;
            }
            exportMs.push_back(t.elapsed());
            t.restart();
            bareRun(dbPath, bareOut, recordLength(kind), append);
            bareMs.push_back(t.elapsed());
        }
        const double e = median(exportMs), b = median(bareMs);
        std::printf("%s of %d rows: %.0f ms; bare query reading every field and writing the bytes: %.0f ms; "
                    "ratio %.2f (aim: within 2)\n",
                    what, rows, e, b, e / b);
        return true;
    };
    if (!compare("Export as 2G", kRows, RecordKind::Kind2G, false, dir.filePath(QStringLiteral("out.dat")),
                 dir.filePath(QStringLiteral("bare.dat"))))
        return 1;

    // The append: 1,000,000 rows, each run behind the last one's records.
    {
        dao::DatabasePtr db = dao::Database::open(dbPath);
        fill(*db, kRows, kAppendRows);
        db->flush();
    }
    const QString appended = dir.filePath(QStringLiteral("appended.dat"));
    const QString bareAppended = dir.filePath(QStringLiteral("bare-appended.dat"));
    if (!compare("Append as 1D", kAppendRows, RecordKind::Kind1D, true, appended, bareAppended))
        return 1;
    QFile::remove(appended);
    QFile::remove(bareAppended);
    return 0;
}
