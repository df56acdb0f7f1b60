// Lists 100,000 delivery rows of one customer and sets the time of ShowData beside the time of
// running the same query and reading every row. Works on a copy of the delivered database in a
// temporary folder, with temporary settings trees and a made-up printer set.
#include "SUBMODULE/dataview/DeliveryModel.h"
#include "SUBMODULE/dataview/DeliveryQuery.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Jorv_DataView;

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void fill(dao::Database &db, qint64 customer)
{
    dao::Transaction t(db);
    const QString sql = QStringLiteral(
        "INSERT INTO T_Delivery (IDCustomer, DatetakeIn, F00004, F00005, F00007, F00159, F00024, F00023, F00022,"
        " F00015, F00036, F00031, F00039, F00040, F00055, Selected) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const QDateTime takenIn(QDate(2024, 4, 1), QTime(8, 30));
    for (int i = 0; i < kRows; ++i) {
        const QDate due = QDate(2024, 1, 1).addDays(i % 365);
        db.execute(sql, {customer, takenIn, QStringLiteral("C0001%1").arg(i % 7),
                         QStringLiteral("MY0001"), QStringLiteral("PO%1").arg(i % 5000, 8, 10, QLatin1Char('0')),
                         QStringLiteral("K%1").arg(i, 10, 10, QLatin1Char('0')),
                         QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                         QStringLiteral("OWN-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                         QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900),
                         QStringLiteral("%1.500").arg(i % 1000), QStringLiteral("%1.000").arg(i % 250),
                         due, due.addDays(-2), due, QString(86, u' ') + QLatin1Char(i % 10 == 0 ? '1' : '0'),
                         i % 1000 == 0});
    }
    t.commit();
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("NALO5_USER_REGISTRY", dir.filePath(QStringLiteral("user.ini")).toLocal8Bit());
    qputenv("NALO5_MACHINE_REGISTRY", dir.filePath(QStringLiteral("machine.ini")).toLocal8Bit());
    QApplication app(argc, argv);

    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    fake->platformDefault = QStringLiteral("Office");
    printers::ScopedPrinterSystem scope(fake);

    const QString path = dir.filePath(QStringLiteral("Nalo5.MDB"));
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), path)) {
        std::fprintf(stderr, "cannot copy %s\n", NALO_TEMPLATE_DB);
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    dao::DatabasePtr db = dao::Database::open(path);
    db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('C0001', 'Bench')"));
    const qint64 customer = db->lastInsertId();
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(*db, customer);
    std::printf("rows written: %d in %.0f ms\n", kRows, double(fillTimer.elapsed()));

    auto env = std::make_shared<nlEnvironment>();
    env->setDbNalo(db);
    viewDelivery view;
    view.resize(1000, 700);
    view.setEnvironment(env);
    view.show();
    QApplication::processEvents();

    // The same query ShowData runs (delivered columns and sort keys), read row by row, every field.
    const ColumnLayout layout = loadListColumns(*db);
    const SqlCondition query = buildListQuery(layout.columns, layout.sortKeys, db->fieldNames(QStringLiteral("T_Delivery")),
                                              listTargetOf(customer, QString()), SqlCondition{});
    auto bare = [&] {
        QElapsedTimer t;
        t.start();
        auto rs = db->openRecordset(query.sql, dao::RecordsetType::ForwardOnly, query.params);
        const int fields = rs->fieldCount();
        qint64 rows = 0, touched = 0;
        for (; !rs->eof(); rs->moveNext()) {
            for (int f = 0; f < fields; ++f)
                touched += rs->field(f).isNull() ? 0 : 1;
            ++rows;
        }
        if (rows != kRows || touched == 0)
            std::fprintf(stderr, "bare query read %lld rows\n", static_cast<long long>(rows));
        return double(t.nsecsElapsed()) / 1e6;
    };
    auto show = [&] {
        QElapsedTimer t;
        t.start();
        if (!view.ShowData(customer, QString(), false) || view.ListItems()->rowCount() != kRows)
            std::fprintf(stderr, "ShowData did not list every row\n");
        return double(t.nsecsElapsed()) / 1e6;
    };
    auto showAndPaint = [&] {
        QElapsedTimer t;
        t.start();
        view.ShowData(customer, QString(), false);
        view.repaint();
        QApplication::processEvents();
        return double(t.nsecsElapsed()) / 1e6;
    };

    bare();
    show();   // the first call also builds the columns
    std::vector<double> bareTimes, showTimes, paintTimes;
    for (int i = 0; i < kRuns; ++i) {
        bareTimes.push_back(bare());
        showTimes.push_back(show());
        paintTimes.push_back(showAndPaint());
    }
    const double b = median(bareTimes), s = median(showTimes), p = median(paintTimes);
    std::printf("delivery list, %d rows of one customer, %zu columns, median of %d runs\n", kRows,
                layout.columns.size(), kRuns);
    std::printf("  query and read every row : %8.1f ms\n", b);
    std::printf("  ShowData                 : %8.1f ms  (%.2f x the query)\n", s, s / b);
    std::printf("  ShowData and first paint : %8.1f ms  (%.2f x the query)\n", p, p / b);

    // Selecting every row and handing the selection on marks all of them in one transaction.
    view.AllSelect(isAll);
    QElapsedTimer sel;
    sel.start();
    const auto keys = view.SelectedItems();
    std::printf("  SelectedItems, all rows  : %8.1f ms  (%lld keys)\n", double(sel.nsecsElapsed()) / 1e6,
                keys ? static_cast<long long>(keys->size()) : -1LL);
    return 0;
}
