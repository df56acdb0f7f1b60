/*
 * Brings a whole program up and down inside one test process. SetUp() prepares printers, message
 * boxes and registry, seed() optionally fills the database, and start() runs the start-up and
 * waits for the first list. The program keeps its state in globals that outlive a test, so
 * TearDown() closes the window first and then empties them one by one. Rows meant for the first
 * list have to be seeded before start().
 */
#include "MainFixture.h"
#include "main/frmSplash.h"
#include <QLabel>
#include "main/modInstance.h"
#include "main/modLibraries.h"
#include "SUBMODULE/customer/nlCustom.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/registry/modRegistry.h"
#include "platform/registry/WriteFailures.h"
#include "platform/files/SafeFile.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

void MainFixture::SetUp()
{
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Fake")));
    fake->platformDefault = QStringLiteral("Fake");
    fake->pageJobFolder = QFileInfo(db.path()).absolutePath();
    printerScope = std::make_unique<printers::ScopedPrinterSystem>(fake);
    dialogs = std::make_unique<vbmsg::ScriptedDialogs>();
    registry::takeWriteFailures();   // what earlier tests of this process left is not this test's
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("DatabaseFolder"),
                                                     QFileInfo(db.path()).absolutePath()));
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QStringLiteral("Code"),
                                                     QStringLiteral("123456")));
}

void MainFixture::TearDown()
{
    // A fault hook left by a test would otherwise still act on files written while the window
    // closes.
    safefile::setFaultHook({});
    closeMain();
    mdlMain::MainState &s = mdlMain::state();
    if (s.splash)
        delete s.splash.data();
    frmSplash::setInterval(frmSplash::Interval);
    s.customs.reset();
    s.environment.reset();
    s.database.reset();
    s.mainTitle.clear();
    modInstance::release();
    // A fresh value drops the factories a test put in, such as createSato with its captured path.
    mainlib::libraries() = mainlib::Libraries{};
    nlEnvironment::setInputCompanyHandler(nullptr);
    nlEnvironment::setInputPrinterHandler(nullptr);
    nlCustoms::setShowEditHandler(nullptr);
    nlCustom::setShowDialogHandler(nullptr);
    // Scripted boxes and fake printers go last, so that closing the window above still meets them
    // and not real ones.
    dialogs.reset();
    printerScope.reset();
}

void MainFixture::seed()
{
    auto d = dao::Database::open(db.path());
    // The delivery rows refer to customers 1, 2 and 3, so the group table must number its rows
    // from 1 in this order. The flags use -1 for true.
    d->executeScript(QStringLiteral(
        "INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, UnUsed) VALUES ('A001', '東亜電機株式会社', 0);"
        "INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, UnUsed) VALUES ('B002', '北辰ｴﾚｸﾄﾛﾆｸｽ', 0);"
        "INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, UnUsed) VALUES ('C003', '旧取引先工業', -1);"
        "INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (1, 1, '01', '本社工場');"
        "INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (1, 2, '02', '第二工場');"
        "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (1, 'A00101', 'ORD-1', 'K1');"
        "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (1, 'A00102', 'ORD-2', 'K2');"
        "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (2, 'B002', 'ORD-3', 'K3');"
        "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, InDustBox) VALUES (2, 'B002', 'ORD-4', 'K4', -1);"
        "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (3, 'C003', 'ORD-5', 'K5');"));
    d->close();
}

frmMain *MainFixture::start(const QStringList &arguments)
{
    m_exit = mdlMain::Main(arguments);
    // An exit value means that the start-up ended the program, so there is no window to hand out.
    // The pointer is overwritten here; an open window needs closeMain() first.
    window = m_exit ? nullptr : mdlMain::state().mainWindow.data();
    if (mdlMain::state().splash)
        delete mdlMain::state().splash.data();
    // The list is filled once the window is on screen.
    QDeadlineTimer deadline(20000);
    // Gives up after 20 seconds and still returns the window, so a stuck first load shows up as a
    // wrong count in the test.
    while (window && window->firstListPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window;
}

void MainFixture::closeMain()
{
    if (!window)
        return;
    // Closing runs the shut-down while the window still exists. The null pointer set afterwards
    // makes the second call, from TearDown(), do nothing.
    window->close();
    delete window;
    window = nullptr;
    // The process would end here: a later start in this test is a first start again.
    modInstance::release();
}

dao::DatabasePtr MainFixture::check() { return dao::Database::open(db.path()); }

QVariant MainFixture::scalar(const QString &sql, const QVariantList &params)
{
    auto d = check();
    auto rs = d->openRecordset(sql, dao::RecordsetType::Snapshot, params);
    // No row gives an invalid QVariant, which converts to 0, false or an empty string in the
    // caller's comparison.
    const QVariant v = rs->eof() ? QVariant() : rs->field(0);
    rs->close();
    d->close();
    return v;
}

void MainFixture::choose(const QString &key)
{
    QTreeWidgetItem *node = window->tree()->node(key);
    // The assertion leaves only this helper; the calling test goes on with the former choice.
    ASSERT_NE(node, nullptr) << key.toStdString();
    window->treeMouseDown(1, node);
    window->treeNodeClick(node);
}

QString MainFixture::countPanel() const { return window->statusPanel(2)->text(); }
