// Takes in a file of 100,000 delivery-information records of 2000 bytes (2G) for a few customers
// through TakeInFile into a fresh copy of the delivered database, and inserts the same rows into a
// second fresh copy through the database layer in one transaction; prints both times and their
// ratio (aim: the take-in within 2 times the bulk insert). Temporary settings trees, a made-up
// printer set and a temporary program folder.
// Usage: TakeInBench [records]
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "common/SjisText.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace Jorv_GetData;

namespace {

constexpr int kCustomers = 5;

QByteArray field(const QString &text, int width) { return sjis::padField(text, width); }

// One 2000-byte record, laid out field by field (bytes 1-799 as 2F, then the 2G tail).
QByteArray record(int i)
{
    const int customer = i % kCustomers;
    QByteArray r;
    r.reserve(2002);
    r += field(QString::number(i).rightJustified(10, u'0'), 10);
    r += "999G";
    r += field(QStringLiteral("C%1%2").arg(customer + 1, 4, 10, QLatin1Char('0')).arg(i % 7), 12);
    r += field(QStringLiteral("ﾄｸｲｻｷ %1").arg(customer), 30);
    r += field(QStringLiteral("MY0001"), 12);
    r += field(QStringLiteral("ｼﾞｭﾁｭｳｼｬ"), 30);
    r += field(QStringLiteral("PO%1").arg(i / 3, 10, 10, QLatin1Char('0')), 23);
    r += field(QStringLiteral("PCS"), 3);
    r += field(QStringLiteral("%1500").arg(i % 1000, 9, 10, QLatin1Char('0')), 12);
    r += field(QStringLiteral("B01"), 7);
    r += field(QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900), 30);
    r += field(QStringLiteral("OWN-%1").arg(i % 900, 5, 10, QLatin1Char('0')), 25);
    r += field(QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')), 25);
    r += field(QStringLiteral("A1"), 3);
    r += field(QStringLiteral("24%1%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')), 6);
    r += field(QStringLiteral("%1000").arg(i % 250, 9, 10, QLatin1Char('0')), 12);
    r += field(QStringLiteral("%1000").arg(i % 250, 9, 10, QLatin1Char('0')), 12);
    r += field(QStringLiteral("001"), 3);
    r += field(QStringLiteral("000000010000"), 12);
    r += field(QStringLiteral("000000"), 6);
    r += field(QStringLiteral("000000"), 6);
    r += field(QStringLiteral("K%1").arg(i, 10, 10, QLatin1Char('0')), 23);
    r += field(QStringLiteral("ｳｹﾜﾀｼ"), 20);
    r += field(QString(), 23);
    r += field(QStringLiteral("ﾋﾞｺｳ %1").arg(i % 10), 50);
    r += field(QString(), 23);
    r += field(QStringLiteral("ﾋﾞｺｳ"), 25);
    r += field(QStringLiteral("0000000123450"), 13);
    r += field(QStringLiteral("0000012345"), 10);
    r += field(QStringLiteral("1"), 1);
    r += field(QStringLiteral("東京"), 14);
    r += field(QStringLiteral("株式会社 見本"), 60);
    r += field(QStringLiteral("品名見本"), 40);
    r += field(QStringLiteral("備考欄"), 100);
    r += field(QStringLiteral("受注者"), 50);
    r += field(QString(), 3);
    r += field(QStringLiteral("0000000012345678"), 16);
    r += field(QStringLiteral("000000000012500"), 15);
    r += field(QStringLiteral("000000000001000"), 15);
    r += field(QStringLiteral("000000000100000"), 15);
    r += field(QStringLiteral("F6"), 8);
    r += field(QStringLiteral("F8"), 19);
    r += field(QStringLiteral("240101"), 6);
    r += field(QStringLiteral("1"), 1);
    r += field(QStringLiteral("F19"), 20);
    r += field(QStringLiteral("2"), 1);
    r += field(QStringLiteral("ﾁｭｳｷ"), 100);
    r += field(QStringLiteral("F56"), 30);
    r += field(QStringLiteral("F183"), 120);
    r += field(QStringLiteral("F184"), 20);
    r += field(QStringLiteral("漢字項目"), 40);
    r += field(QStringLiteral("漢字項目"), 60);
    r += field(QStringLiteral("漢字の長い項目"), 240);
    r += field(QStringLiteral("漢字"), 40);
    r += field(QStringLiteral("F173"), 30);
    r += field(QStringLiteral("F28"), 8);
    r += field(QStringLiteral("1"), 1);
    r += field(QStringLiteral("2"), 1);
    r += field(QString(), 456);
    r += "\r\n";
    return r;
}

dao::DatabasePtr freshCopy(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), path)) {
        std::fprintf(stderr, "cannot copy %s\n", NALO_TEMPLATE_DB);
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return dao::Database::open(path);
}

void addCustomers(dao::Database &db)
{
    for (int c = 1; c <= kCustomers; ++c)
        db.execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES (?, ?)"),
                   {QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')), QStringLiteral("Bench %1").arg(c)});
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;

    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    fake->platformDefault = QStringLiteral("Office");
    printers::ScopedPrinterSystem scope(fake);

    const QString dataFile = dir.filePath(QStringLiteral("delivery2g.txt"));
    {
        QFile f(dataFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < records; ++i) {
            const QByteArray r = record(i);
            if (r.size() != 2002) {
                std::fprintf(stderr, "record of %d bytes\n", int(r.size()));
                return 1;
            }
            f.write(r);
        }
    }

    // The take-in, as the program runs it: the main program's environment and customers over the
    // database, a take-in context over them.
    dao::DatabasePtr takenIn = freshCopy(dir, QStringLiteral("Nalo5.MDB"));
    addCustomers(*takenIn);
    auto env = std::make_unique<nlEnvironment>();
    env->setDbNalo(takenIn);
    auto customs = std::make_unique<nlCustoms>();
    customs->setDbNalo(takenIn);
    qint32 result = 0;
    double takeInMs = 0;
    {
        TakeInContext ctx(dir.path());
        ctx.establish().NoCheckCode = true;
        QElapsedTimer t;
        t.start();
        result = TakeInFile(ctx, dataFile, true, QStringLiteral("bench"));
        takeInMs = double(t.nsecsElapsed()) / 1e6;
    }
    if (result != records)
        std::fprintf(stderr, "take-in wrote %d of %d records\n", result, records);

    // The same rows inserted into a second copy in one transaction.
    QStringList columns = takenIn->fieldNames(QStringLiteral("T_Delivery"));
    columns.removeAll(QStringLiteral("IDData"));
    std::vector<QVariantList> rows;
    {
        auto rs = takenIn->openRecordset(QStringLiteral("SELECT %1 FROM T_Delivery ORDER BY IDData").arg(columns.join(u',')),
                                         dao::RecordsetType::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList row;
            for (int c = 0; c < columns.size(); ++c)
                row << rs->field(c);
            rows.push_back(std::move(row));
        }
    }
    dao::DatabasePtr bulk = freshCopy(dir, QStringLiteral("Bulk.MDB"));
    addCustomers(*bulk);
    QStringList marks;
    for (int c = 0; c < columns.size(); ++c)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u','));
    QElapsedTimer t;
    t.start();
    {
        dao::Transaction tx(*bulk);
        for (const QVariantList &row : rows)
            bulk->execute(insert, row);
        tx.commit();
    }
    const double bulkMs = double(t.nsecsElapsed()) / 1e6;

    std::printf("take-in of %d 2G records (TakeInFile)   %10.0f ms  (%d rows)\n", records, takeInMs, int(rows.size()));
    std::printf("bulk insert of the same rows, one tx    %10.0f ms\n", bulkMs);
    std::printf("ratio take-in / bulk insert             %10.2f  (aim <= 2)\n", takeInMs / bulkMs);
    return 0;
}
