// Start-up as a user sees it: from starting the process until the main window is on screen with the
// first rows of its list painted. Once with 100,000 delivery rows under the node chosen at start,
// once with an empty database; each start is a process of its own (this program run with --child),
// timed by the parent from the moment it starts the process to the child's "ready" line.
// The child runs the program's own start-up (mdlMain::Main) with a made-up printer set.
#include "main/frmMain.h"
#include "main/mdlMain.h"
#include "main/modInstance.h"
#include "SUBMODULE/dataview/DeliveryModel.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "platform/registry/modRegistry.h"
#include "platform/ui/FontNames.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 5;

// Notes the first paint of the list after its first fill.
class PaintWatch : public QObject {
public:
    bool painted = false;
    QWidget *viewport = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (viewport && watched == viewport && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

int child(int argc, char **argv, int expectedRows)
{
    QApplication app(argc, argv);
    QApplication::setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    QApplication::setQuitOnLastWindowClosed(false);
    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    fake->platformDefault = QStringLiteral("Office");
    printers::ScopedPrinterSystem scope(fake);

    PaintWatch watch;
    app.installEventFilter(&watch);
    if (mdlMain::Main({}))
        return 2;
    frmMain *window = mdlMain::state().mainWindow.data();
    if (!window)
        return 2;
    while (window->firstListPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    watch.viewport = window->list()->listView()->viewport();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int rows = window->list()->ListItems()->rowCount();
    std::printf("ready %d\n", rows);
    std::fflush(stdout);
    modInstance::release();
    std::_Exit(rows == expectedRows ? 0 : 3);
}

// A program set-up: a database folder with the delivered database, the machine settings naming it
// and the company code, a user settings file of its own.
struct Setup {
    QString machine, user;
};

Setup prepare(const QString &folder, int rows)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Nalo5.MDB");
    QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Setup s{folder + QStringLiteral("/machine.ini"), folder + QStringLiteral("/user.ini")};
    qputenv("NALO5_MACHINE_REGISTRY", s.machine.toLocal8Bit());
    qputenv("NALO5_USER_REGISTRY", s.user.toLocal8Bit());
    modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("DatabaseFolder"), folder);
    modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QStringLiteral("Code"), QStringLiteral("123456"));
    if (rows > 0) {
        dao::DatabasePtr db = dao::Database::open(path);
        db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, UnUsed)"
                                   " VALUES ('C0001', 'Bench', 0)"));
        const qint64 customer = db->lastInsertId();
        db->execute(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
                        " INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, F00015, F00022, F00031)"
                        " SELECT ?, 'C00011', printf('PO%08d', i % 5000), printf('K%010d', i), printf('%d.500', i % 1000),"
                        " printf('ﾋﾝﾒｲ %d ｹｰﾌﾞﾙ', i % 900), date('2024-01-01', '+' || (i % 365) || ' days') FROM n"),
                    {rows, customer});
        db->close();
    }
    return s;
}

// One start: milliseconds from starting the process to its "ready" line; -1 on failure.
double startOnce(const QString &self, const Setup &s, int rows)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NALO5_MACHINE_REGISTRY"), s.machine);
    env.insert(QStringLiteral("NALO5_USER_REGISTRY"), s.user);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(self, {QStringLiteral("--child"), QString::number(rows)});
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    p.waitForFinished(60000);
    if (!out.startsWith("ready") || p.exitCode() != 0) {
        std::fprintf(stderr, "start failed: %s (exit %d)\n", out.constData(), p.exitCode());
        return -1;
    }
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    // A child takes its display and settings from the parent's environment.
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));

    QTemporaryDir dir;
    nalobench::isolate(dir);
    QCoreApplication app(argc, argv);
    const Setup empty = prepare(dir.filePath(QStringLiteral("empty")), 0);
    const Setup full = prepare(dir.filePath(QStringLiteral("full")), kRows);
    const QString self = QCoreApplication::applicationFilePath();
    startOnce(self, empty, 0);   // the first start of each set-up is its first start ever
    startOnce(self, full, kRows);
    std::vector<double> emptyTimes, fullTimes;
    for (int i = 0; i < kRuns; ++i) {
        emptyTimes.push_back(startOnce(self, empty, 0));
        fullTimes.push_back(startOnce(self, full, kRows));
    }
    const double e = median(emptyTimes), f = median(fullTimes);
    std::printf("start-up until the main window shows its first rows, median of %d starts (%s)\n", kRuns,
                qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb")).toLocal8Bit().constData());
    std::printf("  empty database                 : %8.1f ms\n", e);
    std::printf("  %d rows under the chosen node : %8.1f ms  (%.2f x the empty database; aim 2)\n", kRows, f, f / e);
    // A start that failed has no time: the figures above do not stand.
    const auto failed = [](const std::vector<double> &times) {
        return std::any_of(times.begin(), times.end(), [](double ms) { return ms < 0; });
    };
    return failed(emptyTimes) || failed(fullTimes) ? 1 : 0;
}
