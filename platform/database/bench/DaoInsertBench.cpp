// Times 100,000 inserts of delivery-sized rows (about 60 text and number columns), once with a
// transaction per row (as an import commits each record) and once all in one transaction.
// Usage: DaoInsertBench [rows]
#include "platform/database/Dao.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The type text is more than a declaration: schema() takes a length limit out of it and
// rowValues() picks the kind of value by it, so a new type needs a look at both.
struct Col {
    QString name;
    QString type;
};

// The order of this list is the order of the bound values, since rowValues() and the INSERT in
// run() both walk it. The key IDDelivery is not in it, because schema() adds it.
std::vector<Col> deliveryColumns()
{
    std::vector<Col> cols = {
        {QStringLiteral("IDCustomer"), QStringLiteral("INTEGER")},
        {QStringLiteral("DeliveryNo"), QStringLiteral("VARCHAR(20)")},
        {QStringLiteral("OrderNo"), QStringLiteral("VARCHAR(20)")},
        {QStringLiteral("OrderLine"), QStringLiteral("INTEGER")},
        {QStringLiteral("ItemCode"), QStringLiteral("VARCHAR(30)")},
        {QStringLiteral("CustomerItemCode"), QStringLiteral("VARCHAR(30)")},
        {QStringLiteral("ItemName"), QStringLiteral("VARCHAR(60)")},
        {QStringLiteral("Qty"), QStringLiteral("DECIMAL(12,3)")},
        {QStringLiteral("UnitPrice"), QStringLiteral("CURRENCY")},
        {QStringLiteral("Amount"), QStringLiteral("CURRENCY")},
        {QStringLiteral("Tax"), QStringLiteral("CURRENCY")},
        {QStringLiteral("DeliveryDate"), QStringLiteral("DATETIME")},
        {QStringLiteral("OrderDate"), QStringLiteral("DATETIME")},
        {QStringLiteral("Printed"), QStringLiteral("YESNO")},
        {QStringLiteral("Exported"), QStringLiteral("YESNO")},
    };
    // Fills the 15 fixed columns up to 60 with text and number pairs. The second size test stops
    // in the middle of a pair: 22 pairs make 59, then Text23 makes 60 and no Number23 follows.
    for (int i = 1; cols.size() < 60; ++i) {
        cols.push_back({QStringLiteral("Text%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("VARCHAR(40)")});
        if (cols.size() < 60)
            cols.push_back({QStringLiteral("Number%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("INTEGER")});
    }
    return cols;
}

QString schema(const std::vector<Col> &cols)
{
    QStringList defs{QStringLiteral("IDDelivery INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const auto &c : cols) {
        QString def = c.name + QLatin1Char(' ') + c.type;
        if (c.type.startsWith(QLatin1String("VARCHAR"))) {
            // Cuts the digits out of the type: "VARCHAR(" is 8 characters and the closing bracket
            // one more, so VARCHAR(20), 11 long, gives mid(8, 2) = "20". The CHECK is needed
            // because SQLite does not enforce a declared length.
            const QString n = c.type.mid(8, c.type.size() - 9);
            def += QStringLiteral(" COLLATE NOCASE CHECK(length(%1) <= %2)").arg(c.name, n);
        }
        defs << def;
    }
    // Both indexes exist before the first row, so the insert times include keeping them up to
    // date.
    return QStringLiteral("CREATE TABLE T_Delivery(%1);\n"
                          "CREATE INDEX ixDeliveryNo ON T_Delivery(DeliveryNo);\n"
                          "CREATE INDEX ixCustomerDate ON T_Delivery(IDCustomer, DeliveryDate);\n")
        .arg(defs.join(QStringLiteral(",\n  ")));
}

// Depends on i alone, so each way of inserting gets the same rows. Names are tested before types:
// IDCustomer would otherwise take the plain INTEGER value, and Qty, whose DECIMAL type has no
// branch, would end up as text. Row 1 gets customer 2, D000000001 and a quantity of 1.250.
QVariantList rowValues(const std::vector<Col> &cols, int i)
{
    QVariantList v;
    v.reserve(qsizetype(cols.size()));
    const QDate day = QDate(2024, 4, 1).addDays(i % 300);
    for (const auto &c : cols) {
        if (c.name == QLatin1String("IDCustomer"))
            v << qlonglong(1 + i % 40);
        else if (c.name == QLatin1String("DeliveryNo"))
            v << QStringLiteral("D%1").arg(i, 9, 10, QLatin1Char('0'));
        else if (c.name == QLatin1String("ItemName"))
            v << QStringLiteral("ｺﾈｸﾀ ﾋﾟﾝﾍｯﾀﾞ %1P 2.54mm").arg(2 + i % 40);
        else if (c.name == QLatin1String("Qty"))
            v << QVariant::fromValue(Decimal::fromMantissa(1000 + (i % 997) * 250, 3));
        else if (c.type == QLatin1String("CURRENCY"))
            v << QVariant::fromValue(Decimal::fromMantissa(12345 + i % 5000, 4));
        else if (c.type == QLatin1String("DATETIME"))
            v << day;
        else if (c.type == QLatin1String("YESNO"))
            v << (i % 3 == 0);
        else if (c.type == QLatin1String("INTEGER"))
            v << qlonglong(i % 1000);
        else
            v << QStringLiteral("%1-%2").arg(c.name).arg(i % 7919);
    }
    return v;
}

enum class Way { OneTransaction, TransactionPerRow, RecordsetPerRow };

// Builds a new database at path, inserts the rows in the given way and returns the seconds that
// took. The table setup, the making of the values and the checks afterwards stay outside the
// returned time.
double run(const QString &path, int rows, Way way)
{
    const auto cols = deliveryColumns();
    // Database::create refuses a file that already exists.
    QFile::remove(path);
    auto db = dao::Database::create(path);
    db->executeScript(schema(cols));
    QStringList names, marks;
    for (const auto &c : cols) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO T_Delivery(%1) VALUES (%2)")
                               .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Values made beforehand, so that only the database work is timed.
    std::vector<QVariantList> values;
    // All rows are held in memory at once, about 6 million values at the default 100,000 rows.
    values.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        values.push_back(rowValues(cols, i));

    QElapsedTimer t;
    t.start();
    if (way == Way::OneTransaction) {
        db->beginTrans();
        for (int i = 0; i < rows; ++i)
            db->execute(insert, values[size_t(i)]);
        db->commitTrans();
    } else if (way == Way::TransactionPerRow) {
        for (int i = 0; i < rows; ++i) {
            dao::Transaction tx(*db);
            db->execute(insert, values[size_t(i)]);
            tx.commit();
        }
    } else {
        // Opened once for all rows, but after the timer started, so its opening counts too.
        auto rs = db->openRecordset(QStringLiteral("T_Delivery"), dao::RecordsetType::Dynaset);
        for (int i = 0; i < rows; ++i) {
            dao::Transaction tx(*db);
            rs->addNew();
            for (size_t c = 0; c < cols.size(); ++c)
                rs->setField(cols[c].name, values[size_t(i)][qsizetype(c)]);
            rs->update();
            tx.commit();
        }
    }
    // Still inside the timed stretch, so writing left over after the last commit is counted for
    // each way.
    db->flush();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    auto check = db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Delivery"), dao::RecordsetType::Snapshot);
    // A wrong count is only reported; the time is returned all the same.
    if (check->field(0).toInt() != rows)
        std::fprintf(stderr, "row count wrong: %d\n", check->field(0).toInt());
    // Done for one way only, as the rows are the same in all. These lines print before main()
    // prints the insert time, which it has only once run() returns.
    if (way == Way::OneTransaction) {
        // Reading them all back, as a list does.
        t.restart();
        auto all = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery"), dao::RecordsetType::Snapshot);
        std::printf("%d rows read back as a snapshot:            %7.3f s\n", all->recordCount(), double(t.nsecsElapsed()) / 1e9);
        t.restart();
        auto fwd = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery"), dao::RecordsetType::ForwardOnly);
        int n = 0;
        // Field 0 is IDDelivery, so field 1 is IDCustomer, which rowValues() always fills: n
        // should come out equal to rows.
        for (; !fwd->eof(); fwd->moveNext())
            n += fwd->field(1).isNull() ? 0 : 1;
        std::printf("%d rows read forward-only:                  %7.3f s\n", n, double(t.nsecsElapsed()) / 1e9);
    }
    return seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    // Removed with the databases in it when main() returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.MDB"));
    const double one = run(path, rows, Way::OneTransaction);
    std::printf("%d rows inserted, all in one transaction:   %7.3f s\n", rows, one);
    // A file of its own, bench.MDB2, so this run does not start on the pages of the first.
    const double each = run(path + QStringLiteral("2"), rows, Way::TransactionPerRow);
    std::printf("%d rows inserted, one transaction per row:  %7.3f s\n", rows, each);
    std::printf("ratio per row / all in one:                    %7.2f\n", each / one);
    const double viaRecordset = run(path + QStringLiteral("3"), rows, Way::RecordsetPerRow);
    std::printf("%d rows added through a recordset, one transaction per row: %7.3f s\n", rows, viaRecordset);
    return 0;
}
