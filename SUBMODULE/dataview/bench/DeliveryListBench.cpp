// Lists 1,000,000 delivery rows of one customer: ShowData and its first screen beside the count query
// plus one chunk of the list (in list order, and by IDData), the time until every key has arrived
// in the background, a header sort beside the bare ORDER BY reading only the keys, select all
// and SelectedItems beside a bare UPDATE marking the same rows, the resident memory beside the same program with an empty list,
// and 100,000 rows moved to the dust box and restored (UnDustBox beside DustBox). Works on a
// copy of the delivered database in a temporary folder, with temporary settings trees and a made-up
// printer set.
#include "SUBMODULE/dataview/DeliveryModel.h"
#include "SUBMODULE/dataview/DeliveryQuery.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "testing/BenchDatabase.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <malloc.h>
#include <unistd.h>

using namespace Jorv_DataView;
using nalobench::median;

namespace {

constexpr int kRows = 1000000;
constexpr int kRuns = 5;

// Resident memory of this process in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

// One row of the list: seven orderer codes, 5,000 orders, due dates over a year, every tenth row of
// the second item-added type, every thousandth selected.
void fillRow(dao::Database &db, qint64 customer, int i)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO T_Delivery (IDCustomer, DatetakeIn, F00004, F00005, F00007, F00159, F00024, F00023, F00022,"
        " F00015, F00036, F00031, F00039, F00040, F00055, Selected) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    static const QDateTime takenIn(QDate(2024, 4, 1), QTime(8, 30));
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

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QApplication app(argc, argv);

    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    fake->platformDefault = QStringLiteral("Office");
    printers::ScopedPrinterSystem scope(fake);

    const std::optional<nalobench::BenchDatabase> bench = nalobench::benchDatabase(dir, NALO_TEMPLATE_DB, kRows, fillRow);
    if (!bench)
        return 1;
    const dao::DatabasePtr &db = bench->db;
    const qint64 customer = bench->customer;

    auto env = std::make_shared<nlEnvironment>();
    env->setDbNalo(db);
    viewDelivery view;
    view.resize(1000, 700);
    view.setEnvironment(env);
    view.show();
    view.ShowData(QString(), QString(), false);   // the empty list
    view.repaint();
    QApplication::processEvents();
    const double emptyMb = residentMb();
    malloc_trim(0);
    const double emptyHeldMb = residentMb();

    const ColumnLayout layout = loadListColumns(*db);
    const QStringList tableColumns = db->fieldNames(QStringLiteral("T_Delivery"));
    const ListTarget target = listTargetOf(customer, QString());
    auto ms = [](const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; };

    // The values of one chunk of rows, each read once.
    auto readChunk = [&](qint64 rows, const QVariantList &ids) {
        auto chunk = db->openRecordset(buildValuesQuery(layout.columns, tableColumns, int(ids.size())),
                                       dao::RecordsetType::ForwardOnly, ids);
        qint64 touched = 0;
        for (; !chunk->eof(); chunk->moveNext())
            for (int f = 0; f < chunk->fieldCount(); ++f)
                touched += chunk->field(f).isNull() ? 0 : 1;
        if (rows != kRows || touched == 0)
            std::fprintf(stderr, "count query gave %lld rows\n", static_cast<long long>(rows));
    };
    // The reference of the first screen: the row count and one chunk of values.
    auto countAndChunk = [&] {
        QElapsedTimer t;
        t.start();
        auto count = db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE InDustBox = 0 AND IDCustomer = ?"),
                                       dao::RecordsetType::ForwardOnly, {customer});
        const qint64 rows = count->field(0).toLongLong();
        QVariantList ids;
        auto first = db->openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE IDCustomer = ? LIMIT ?"),
                                       dao::RecordsetType::ForwardOnly, {customer, DeliveryModel::ChunkRows});
        for (; !first->eof(); first->moveNext())
            ids << first->field(0);
        readChunk(rows, ids);
        return ms(t);
    };
    // The honest reference of "one chunk of the list": the count and the first chunk's keys in the
    // list's own order (which must look at every row to find its first ones), then their values.
    auto countAndListChunk = [&] {
        QElapsedTimer t;
        t.start();
        const SqlCondition countQuery = buildCountQuery(target, SqlCondition{});
        const qint64 rows = db->openRecordset(countQuery.sql, dao::RecordsetType::ForwardOnly, countQuery.params)
                                ->field(0).toLongLong();
        SqlCondition first = buildKeyQuery(layout.columns, layout.sortKeys, tableColumns, target, SqlCondition{}, HeaderSort{});
        first.sql += QStringLiteral(" LIMIT %1").arg(DeliveryModel::ChunkRows);
        QVariantList ids;
        auto keys = db->openRecordset(first.sql, dao::RecordsetType::ForwardOnly, first.params);
        for (; !keys->eof(); keys->moveNext())
            ids << keys->field(ListField::IDData);
        readChunk(rows, ids);
        return ms(t);
    };
    std::vector<double> restTimes;
    auto showAndPaint = [&] {
        QElapsedTimer t;
        t.start();
        if (!view.ShowData(customer, QString(), false) || view.ListItems()->rowCount() != kRows)
            std::fprintf(stderr, "ShowData did not list every row\n");
        view.repaint();
        QApplication::processEvents();
        const double first = ms(t);
        // Then every key, arriving from the worker while the window goes on.
        while (!view.ListItems()->keysComplete())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        restTimes.push_back(ms(t));
        if (view.ListItems()->knownRows() != kRows)
            std::fprintf(stderr, "the background read gave %d rows\n", view.ListItems()->knownRows());
        return first;
    };
    // The reference of a sort: the same rows' keys ordered by the quantity, read bare.
    const int quantityColumn = [&] {
        for (int c = 0; c < int(layout.columns.size()); ++c)
            if (layout.columns[size_t(c)].kind == ColumnKind::Number)
                return c;
        return -1;
    }();
    auto bareOrder = [&] {
        QElapsedTimer t;
        t.start();
        auto rs = db->openRecordset(QStringLiteral("SELECT (DateDeliveryPrint IS NOT NULL), (DateLabelPrint IS NOT NULL),"
                                                   " IDData, Selected FROM T_Delivery WHERE InDustBox = 0 AND IDCustomer = ?"
                                                   " ORDER BY CAST(%1 AS REAL)").arg(layout.columns[size_t(quantityColumn)].sqlColumn),
                                    dao::RecordsetType::ForwardOnly, {customer});
        qint64 rows = 0;
        for (; !rs->eof(); rs->moveNext()) {
            for (int f = 0; f < 4; ++f)
                rs->field(f);
            ++rows;
        }
        if (rows != kRows)
            std::fprintf(stderr, "bare order read %lld rows\n", static_cast<long long>(rows));
        return ms(t);
    };
    QHeaderView *header = view.listView()->horizontalHeader();
    auto sortAndPaint = [&] {
        QElapsedTimer t;
        t.start();
        header->sectionClicked(quantityColumn);
        view.repaint();
        QApplication::processEvents();
        return ms(t);
    };

    showAndPaint();   // the first call also builds the columns
    std::vector<double> refTimes, listRefTimes, showTimes, orderTimes, sortTimes;
    restTimes.clear();
    for (int i = 0; i < kRuns; ++i) {
        refTimes.push_back(countAndChunk());
        listRefTimes.push_back(countAndListChunk());
        showTimes.push_back(showAndPaint());
    }
    for (int i = 0; i < kRuns; ++i) {
        orderTimes.push_back(bareOrder());
        sortTimes.push_back(sortAndPaint());
    }
    const double r = median(refTimes), lr = median(listRefTimes), s = median(showTimes), rest = median(restTimes),
                 o = median(orderTimes), so = median(sortTimes);
    std::printf("delivery list, %d rows of one customer, %zu columns, median of %d runs\n", kRows,
                layout.columns.size(), kRuns);
    std::printf("  count + one chunk in list order: %8.1f ms\n", lr);
    std::printf("  count + one chunk by IDData    : %8.1f ms\n", r);
    std::printf("  ShowData and first screen      : %8.1f ms  (%.2f x the list-order reference, %.2f x the IDData one; aim 2)\n",
                s, s / lr, s / r);
    std::printf("  every key read (background)    : %8.1f ms  (from ShowData)\n", rest);
    std::printf("  bare ORDER BY reading the keys : %8.1f ms\n", o);
    std::printf("  header sort, number column     : %8.1f ms  (%.2f x the bare ORDER BY; aim 2)\n", so, so / o);

    // Scrolling through the whole list keeps a bounded number of rows' values.
    QTableView *list = view.listView();
    for (int row = 0; row < kRows; row += kRows / 200) {
        list->scrollTo(view.ListItems()->index(row, 0));
        list->viewport()->repaint();
    }
    list->scrollToBottom();
    view.repaint();
    QApplication::processEvents();
    const double fullMb = residentMb();
    std::printf("  resident memory, empty list    : %8.1f MB\n", emptyMb);
    std::printf("  resident memory, list scrolled : %8.1f MB  (+%.1f MB; aim 50)\n", fullMb, fullMb - emptyMb);
    // The same with the heap's free memory given back, which shows what is held, not what the
    // allocator keeps for later (the first figure varies by several MB from run to run).
    malloc_trim(0);
    const double heldMb = residentMb();
    std::printf("  the same, free heap given back : %8.1f MB  (+%.1f MB over the empty list's %.1f MB)\n", heldMb,
                heldMb - emptyHeldMb, emptyHeldMb);

    // Selecting every row and handing the selection on, beside one bare UPDATE that marks the same
    // rows; each starts from a table without marks.
    const QString clearMarks = QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0");
    std::vector<double> bareMarkTimes, selectTimes;
    long long keyCount = -1;
    for (int i = 0; i < 3; ++i) {
        db->execute(clearMarks);
        QElapsedTimer bare;
        bare.start();
        db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE InDustBox = 0 AND IDCustomer = ?"), {customer});
        bareMarkTimes.push_back(ms(bare));
        db->execute(clearMarks);
        view.listView()->clearSelection();
        QElapsedTimer sel;
        sel.start();
        view.AllSelect(isAll);
        const auto keys = view.SelectedItems();
        selectTimes.push_back(ms(sel));
        keyCount = keys ? static_cast<long long>(keys->size()) : -1LL;
    }
    const double bm = median(bareMarkTimes), sm = median(selectTimes);
    std::printf("  bare UPDATE ... SET Selected   : %8.1f ms  (the same rows, median of 3)\n", bm);
    std::printf("  select all and SelectedItems   : %8.1f ms  (%.2f x the bare UPDATE; aim 2; %lld keys)\n", sm, sm / bm,
                keyCount);

    // The first 100,000 rows of the list to the dust box and back, each as the clerk does it
    // (the rows selected, then DustBox or UnDustBox): restoring may take no longer than moving.
    constexpr int kDustRows = 100000;
    const auto inDustBox = [&] {
        return db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE InDustBox <> 0"),
                                 dao::RecordsetType::Snapshot)->field(0).toInt();
    };
    std::vector<double> moveTimes, restoreTimes;
    bool dustFailed = false;
    for (int i = 0; i < 3; ++i) {
        view.ShowData(customer, QString(), false);
        while (!view.ListItems()->keysComplete())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QItemSelectionModel *selection = view.listView()->selectionModel();
        selection->select(QItemSelection(view.ListItems()->index(0, 0), view.ListItems()->index(kDustRows - 1, 0)),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QElapsedTimer move;
        move.start();
        dustFailed |= !view.DustBox();
        moveTimes.push_back(ms(move));
        dustFailed |= inDustBox() != kDustRows;

        view.ShowData(QVariant(), QString(), false);   // the dust box
        while (!view.ListItems()->keysComplete())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        view.AllSelect(isAll);
        QElapsedTimer restore;
        restore.start();
        dustFailed |= !view.UnDustBox();
        restoreTimes.push_back(ms(restore));
        dustFailed |= inDustBox() != 0;
    }
    const double mm = median(moveTimes), rm = median(restoreTimes);
    std::printf("  DustBox, %d rows selected  : %8.1f ms  (median of 3)\n", kDustRows, mm);
    std::printf("  UnDustBox, the same rows       : %8.1f ms  (%.2f x DustBox; aim 1)\n", rm, rm / mm);
    if (dustFailed) {
        std::fprintf(stderr, "the rows were not all moved to the dust box and back\n");
        return 1;
    }
    return 0;
}
