#include "mdlMain.h"
#include "common/ErrorHandling.h"
#include "StartupRules.h"
#include "frmMain.h"
#include "frmSplash.h"
#include "modInstance.h"
#include "modLibraries.h"
#include "common/NlError.h"
#include "db/DbUpgrade.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/Printers.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WriteFailures.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/SettingsWriteBox.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <functional>

namespace mdlMain {

MainState &state()
{
    static MainState s;
    return s;
}

QString programFolder() { return registry::programFolder(); }

namespace {

// The start-up owns the splash: only it deletes it, never while a box of the start-up is open.
void unloadSplash()
{
    if (MainState &s = state(); s.splash) {
        frmSplash *splash = s.splash;
        s.splash = nullptr;
        delete splash;
    }
}

// Takes the splash out of topmost for a box of the start-up; one whose time is up stays hidden.
void splashOutOfTopMost()
{
    vb::resumeNext([] {
        if (frmSplash *splash = state().splash; splash && !splash->timeUp())
            SetTopMost(splash, false);
    });
}

// The settings files that would not take what the start wrote, one box each, in front of the splash.
void tellStartWriteFailures()
{
    for (const registry::WriteFailure &failure : registry::takeWriteFailures()) {
        vb::resumeNext([] { SetTopMostSplash(false); });
        vbmsg::MsgBox(vbmsg::settingsWriteFailureText(failure.file, failure.systemError, failure.inPlace),
                      vbmsg::vbExclamation, startup::FileDescription);
    }
}

// Every refusal ends the start here: nothing of the start-up is kept.
int endStart(int exitCode)
{
    MainState &s = state();
    unloadSplash();
    s.customs.reset();
    s.environment.reset();
    if (s.database) {
        vb::resumeNext([&] { s.database->close(); });
        s.database.reset();
    }
    return exitCode;
}

// A settings file the store cannot use ends the start before anything reads or writes it through
// the store; its message has been shown. Each tree is looked at alone first, then against the
// database in the program folder (before the machine tree is read: it could be that file), then
// against the database in the folder the machine tree names; last, each must be readable.
bool refuseSettingsFiles()
{
    const QString trees[] = {registry::treePath(registry::Hive::CurrentUser),
                             registry::treePath(registry::Hive::LocalMachine)};
    const std::function<QString()> databases[] = {
        [] { return QString(); },
        [] { return startup::databasePath(programFolder()); },
        [] {
            return startup::databasePath(
                modRegistry::GetMachineSetting(QString(), QStringLiteral("DatabaseFolder"), programFolder()));
        },
    };
    for (const auto &database : databases) {
        const QString databasePath = database();
        for (const QString &tree : trees) {
            if (const QString refusal = startup::settingsFileRefusal(tree, databasePath); !refusal.isEmpty()) {
                vbmsg::MsgBox(refusal, vbmsg::vbCritical, startup::StartupErrorTitle);
                return true;
            }
        }
    }
    // Only then is each tree read whole: one that cannot be read would otherwise pass for a missing one.
    for (const registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        if (!registry::treeReadable(hive)) {
            vbmsg::MsgBox(startup::unreadableSettingsText(registry::treePath(hive)), vbmsg::vbCritical,
                          startup::StartupErrorTitle);
            return true;
        }
    }
    return false;
}

// The start-up error handler.
int startupError(const NlError &e)
{
    unloadSplash();
    vbmsg::MsgBox(startup::startupErrorText(e.number(), e.description()), vbmsg::vbCritical,
                  startup::StartupErrorTitle);
    return endStart(1);
}

}  // namespace

void SetTopMost(QWidget *form, bool on)
{
    if (!form)
        return;
    // Changing the flag makes a new native window: only when it changes.
    if (form->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != on)
        form->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (!form->isVisible())
        form->show();
}

void SetTopMostSplash(bool on)
{
    MainState &s = state();
    if (!s.splash) {
        s.splash = new frmSplash;
        s.splash->show();
        QCoreApplication::processEvents();
    }
    // Its timer may have fired in the events just run or during an earlier box: a splash whose time
    // is up is not brought back.
    if (s.splash && !s.splash->timeUp())
        SetTopMost(s.splash, on);
}

bool OpenMainDatabase(const QString &path)
{
    MainState &s = state();
    dao::DatabasePtr db;
    try {
        // Nothing is written to the file before it has passed the checks below: a refused file is
        // left exactly as it was, its journal mode included.
        db = dao::Database::openUnchanged(path);
    } catch (const std::exception &e) {
        splashOutOfTopMost();
        vbmsg::MsgBox(toNlError(e, startup::FileDescription).description(), vbmsg::vbExclamation, s.mainTitle);
        return false;
    }

    const auto refuse = [&](const QString &text) {
        vb::resumeNext([&] { db->close(); });
        throw NlError(startup::DatabaseErrorNumber, startup::DatabaseErrorSource, text);
    };

    dao::RecordsetPtr rs;
    try {
        rs = db->openRecordset(QStringLiteral("SELECT * FROM MSysVersion ORDER BY CreateDate DESC LIMIT 1"),
                               dao::RecordsetType::Snapshot);
    } catch (...) {
        rs.reset();
    }
    if (!rs)
        refuse(startup::NoVersionTableText);
    if (rs->eof()) {
        rs->close();
        refuse(startup::NoVersionRowText);
    }
    startup::VersionVerdict verdict = startup::VersionVerdict::Invalid;
    try {
        verdict = startup::checkVersion(rs->field(QStringLiteral("Version1")), rs->field(QStringLiteral("Version2")),
                                        rs->field(QStringLiteral("Version3")));
        rs->close();
    } catch (...) {
        rs.reset();
        vb::resumeNext([&] { db->close(); });
        throw;
    }
    if (verdict != startup::VersionVerdict::Valid)
        refuse(startup::BadVersionText);

    // A file written by an older build gets the schema steps it lacks, all or none; then it is
    // shared with the other clerks' programs.
    try {
        dbupgrade::upgrade(*db);
        db->shareFile();
    } catch (const std::exception &e) {
        vb::resumeNext([&] { db->close(); });
        splashOutOfTopMost();
        vbmsg::MsgBox(toNlError(e, startup::FileDescription).description(), vbmsg::vbExclamation, s.mainTitle);
        return false;
    }

    s.database = db;
    return true;
}

void CloseMainDatabase()
{
    MainState &s = state();
    vb::resumeNext([&] {
        if (s.database)
            s.database->close();
    });
    s.database.reset();
}

bool ReopenAfterTakeIn()
{
    MainState &s = state();
    const auto report = [](const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("取込み処理"));
        return false;
    };

    dao::DatabasePtr fresh;
    try {
        fresh = dao::Database::open(s.databasePath);
    } catch (const std::exception &e) {
        return report(toNlError(e, startup::FileDescription));
    }
    const dao::DatabasePtr previous = s.database;
    std::unique_ptr<nlCustoms> customs;
    try {
        customs = std::make_unique<nlCustoms>();
        s.environment->setDbNalo(fresh);
        customs->setDbNalo(fresh);
    } catch (const std::exception &e) {
        // Both holders go back to the connection that worked, so the environment, the customers and
        // the list read one database.
        vb::resumeNext([&] { s.environment->setDbNalo(previous); });
        vb::resumeNext([&] {
            if (s.customs)
                s.customs->setDbNalo(previous);
        });
        customs.reset();
        vb::resumeNext([&] { fresh->close(); });
        return report(toNlError(e, startup::FileDescription));
    }
    s.database = fresh;
    s.customs = std::move(customs);
    return true;
}

void ReleaseObjects()
{
    MainState &s = state();
    s.customs.reset();
    s.environment.reset();
}

std::optional<int> Main(const QStringList &arguments)
{
    MainState &s = state();

    // 1. One instance a user: a second start hands over to the first and ends.
    if (const std::optional<int> ended = modInstance::refuseSecondInstance())
        return *ended;

    // Settings files that are no files, or that are the database's, are never opened as settings.
    if (refuseSettingsFiles())
        return 1;

    // 2. The command line.
    const startup::CommandLine commandLine = startup::parseArguments(arguments);
    if (commandLine.kind == startup::CommandLine::Kind::BadParameter
        || commandLine.kind == startup::CommandLine::Kind::NotFound) {
        vbmsg::MsgBox(commandLine.message, vbmsg::vbExclamation, startup::CommandLineTitle);
        return 1;
    }
    const bool withPath = commandLine.kind == startup::CommandLine::Kind::TakeIn;

    // 3. The splash, for an interactive start only.
    if (!withPath) {
        s.splash = new frmSplash;
        s.splash->show();
        s.splash->repaint();
        QCoreApplication::processEvents();
    }

    try {
        // 5. The default printer as it was when the program started.
        // Where nothing is chosen and the print server does not answer, its default is unknown: the
        // one kept from an earlier start stays, and no other printer is written in its place.
        try {
            QString defaultPrinter = printers::defaultPrinterName();
            modRegistry::SaveUserSetting(QStringLiteral("Printing"), QStringLiteral("DefPrinter"), defaultPrinter);
        } catch (const NlError &e) {
            if (e.number() != printers::PrinterFault)
                throw;
        }

        // 6. The environment; whoever may write the machine tree is an administrator.
        s.environment = std::make_shared<nlEnvironment>();
        QString folder = programFolder();
        const bool administrator = modRegistry::SaveMachineSetting(QString(), QStringLiteral("AppFolder"), folder);
        s.environment->setUserType(administrator ? utAdministrators : utUsers);
        // Both trees have been read: a damaged one is told before anything else is asked.
        for (const registry::DamageReport &damage : registry::takeDamageReports()) {
            vb::resumeNext([] { SetTopMostSplash(false); });
            vbmsg::MsgBox(startup::damagedSettingsText(damage.file, damage.copy), vbmsg::vbExclamation,
                          startup::FileDescription);
        }
        // So is a tree that would not take what the start wrote (the default printer).
        tellStartWriteFailures();

        // 7. The own company code is required.
        const auto companyCode = [&]() -> QString {
            try {
                return s.environment->MyCompanyCode();
            } catch (...) {
                return QString();
            }
        };
        s.firstStart = companyCode().isEmpty();
        if (s.firstStart) {
            vb::resumeNext([&] { SetTopMostSplash(false); });
            vb::resumeNext([&] { s.environment->InputCompany(); });
            if (companyCode().isEmpty()) {
                unloadSplash();
                vbmsg::MsgBox(QStringLiteral("会社情報が未入力のままでは、使用することはできません"), vbmsg::vbCritical,
                              startup::FileDescription);
                return endStart(1);
            }
        }

        // 8. The database path.
        const QString databaseFolder =
            modRegistry::GetMachineSetting(QString(), QStringLiteral("DatabaseFolder"), programFolder());
        s.databasePath = startup::databasePath(databaseFolder);

        // 9. A path whose folder is nowhere is refused here; a missing file in an existing folder is
        //    reported by the open.
        if (!QFileInfo(s.databasePath).absoluteDir().exists() && !QFileInfo::exists(s.databasePath)) {
            splashOutOfTopMost();
            vbmsg::MsgBox(QStringLiteral("指定された ﾃﾞｰﾀﾍﾞｰｽ ﾊﾟｽ が見つかりません\r\n\r\n") + s.databasePath,
                          vbmsg::vbCritical, QStringLiteral("警告！！"));
            return endStart(1);
        }

        // 10. Open and check.
        if (!OpenMainDatabase(s.databasePath))
            return endStart(1);

        // 11. The customers; both objects get the database.
        s.customs = std::make_unique<nlCustoms>();
        s.environment->setDbNalo(s.database);
        s.customs->setDbNalo(s.database);

        // 12. The file of the command line is taken in before the window opens.
        if (withPath) {
            if (s.firstStart) {
                vbmsg::MsgBox(startup::firstStartNotice(), vbmsg::vbInformation, startup::FirstStartTitle);
                s.customs->ShowEdit();
            }
            std::unique_ptr<mainlib::TakeInObject> takeIn;
            if (const auto &create = mainlib::libraries().createTakeIn) {
                takeIn = create();
                takeIn->AutoStart(commandLine.path, true);
            }
            if (!OpenMainDatabase(s.databasePath))
                return endStart(1);
            auto customs = std::make_unique<nlCustoms>();
            s.environment->setDbNalo(s.database);
            customs->setDbNalo(s.database);
            s.customs = std::move(customs);
            takeIn.reset();
        }

        // 13. The main window; the program then runs on the event loop.
        auto *window = new frmMain;
        s.mainWindow = window;
        window->showLoaded();
        // The splash stays in front until its time is up, then goes by itself.
        if (s.splash) {
            if (!s.splash->timeUp())
                s.splash->raise();
            s.splash->release();
        }
        modInstance::listenForActivation(window);
        // What the later steps of the start could not write to the settings is told now, not first
        // at the close.
        tellStartWriteFailures();
    } catch (const std::exception &e) {
        return startupError(toNlError(e, startup::FileDescription));
    }
    return std::nullopt;
}

}  // namespace mdlMain
