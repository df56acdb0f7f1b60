#pragma once
// The start module: the program's entry procedure and the process-wide objects that every window
// of the main program uses (the open database, its path, the environment, the customers).
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;
class frmMain;
class frmSplash;

namespace mdlMain {

struct MainState {
    dao::DatabasePtr database;                    // the one open connection of the main program
    QString databasePath;                         // full path of Nalo5.MDB
    std::shared_ptr<nlEnvironment> environment;   // from the start to the shut-down
    std::unique_ptr<nlCustoms> customs;           // replaced after every take-in
    QString mainTitle;                            // the main window's caption; empty until it loaded
    bool firstStart = false;                      // the own company code was empty at this start
    QPointer<frmSplash> splash;
    QPointer<frmMain> mainWindow;
};
MainState &state();

// The start-up. Returns the exit code when the process is to end, or nothing when the main window
// is shown and the program runs on the event loop.
std::optional<int> Main(const QStringList &arguments);

// Opens the database file as the main database and checks its version row. False: the open itself
// failed and the message has been shown. A refused version throws NlError 0x80040000, source
// "OpenDatabase", with one of the three texts of the version check; the file is closed first.
bool OpenMainDatabase(const QString &path);
// Closes the main database and drops it; errors are ignored.
void CloseMainDatabase();

// Makes a window topmost or not and shows it. Given no window, acts on the splash (loading it).
void SetTopMost(QWidget *form, bool on);
void SetTopMostSplash(bool on);

// After a take-in from the menu: the database file opened again (without the version check) and the
// customers loaded from it. Only a complete success replaces the database and the customers; a
// failure is shown (description and number) and the previous ones stay in use. True on success.
bool ReopenAfterTakeIn();

// The program folder (the folder of the program file).
QString programFolder();

// The objects released at shut-down: the customers, then the environment.
void ReleaseObjects();

}  // namespace mdlMain
