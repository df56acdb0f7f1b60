#pragma once
// The state that the take-in's class, driver, record writers, windows and error log share: the
// working objects (environment, database, customers, articles), the options, the run state and the
// counters of the file being taken in. One context is created for each take-in object; the run
// state is carried from one object to the next by the library (it lives as long as the library).
#include "Establish.h"
#include "RecordWriters.h"
#include "SUBMODULE/article/nlArticle.h"
#include "SUBMODULE/article/typeArticleMaster.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Jorv_GetData {

// The run state; every Boolean starts False and every number 0.
struct TakeInRunState {
    bool StopRequested = false;         // the user asked to stop; read once per line
    qint32 CurrentRecordNo = 0;         // the line being handled, 1 for the first line of a file
    qint32 CustomerErrorCount = 0;      // error records of the customer-information take-in
    qint32 CustomerRecordsInRun = 0;    // customer-information and sub-code lines read since the run began
    bool SelectionCleared = false;      // a writer has cleared the Selected marks in this run
    quint8 OverwriteChoice = 0;         // last button of the overwrite question; 1 = overwrite all
};

// TakeInCounters(0..10), set to 0 at the start of each file:
//  0 rows written  1 rows overwritten  2 duplicates skipped  3 own code refused  4 customer unknown or
//  not in use  5 unexpected writer errors  6 sub codes without their customer record  7 customer items
//  of the wrong attribute  8 customer items with an invalid value  9 customer records committed
//  10 sub codes of an unregistered orderer
using TakeInCountersArray = std::array<qint32, 11>;

// What the driver shows while it runs, where a window exists; every member may do nothing.
class TakeInView {
public:
    virtual ~TakeInView();
    virtual void setStatusText(const QString &text);   // first panel of the take-in window's status bar
    virtual void setProgress(double fraction);         // progress picture, 0 to 1
    virtual void processEvents();                      // let pending window events run (Stop)
};

class TakeInContext : public TakeInRunState {
public:
    // The working objects as a take-in object creates them: an nlEnvironment of its own (the
    // database is its dbNalo(), none when the program opened none), an nlCustoms of its own (the
    // process's customer collection), the articles over that database; the options loaded from the
    // settings; the writers registered in the process. sharedFolder: see sharedFolder() (empty: the
    // database's folder).
    explicit TakeInContext(const QString &sharedFolder = QString());
    ~TakeInContext();
    TakeInContext(const TakeInContext &) = delete;
    TakeInContext &operator=(const TakeInContext &) = delete;

    const dao::DatabasePtr &db() const { return m_db; }
    nlEnvironment &environment() const { return *m_environment; }
    nlCustoms &customers() const { return *m_customers; }
    nlArticle &articles() const { return *m_articles; }
    Establish &establish() { return m_establish; }
    const Establish &establish() const { return m_establish; }

    // The folder the clerks share, where the take-in's result log is offered. (An input's unfinished
    // rewrite is in the database; the error log and lines kept for the clerk are in workFolder().)
    // The one given, else the database's folder (the DatabaseFolder setting), else (no
    // database open) the program folder. Nothing is written in the program folder itself otherwise:
    // an installed program's folder belongs to root.
    QString sharedFolder() const;
    void setSharedFolder(const QString &folder) { m_sharedFolder = folder; }
    // The clerk's own folder of the take-in's work files and error log, which no other account may
    // enter: $XDG_STATE_HOME/Nalo5, else ~/.local/state/Nalo5 (made mode 0700 by makeOwnFolder).
    static QString workFolder();

    TakeInCountersArray TakeInCounters{};
    // The one article record that every writer's article lookup empties and fills.
    typeArticleMaster CurrentArticle;
    // The writers the driver calls (a copy of the registered ones; a test may replace them).
    RecordWriters writers;
    // Folder of taking_err.log, set by PrepareErrorLog (the clerk's own folder).
    QString LogFolder;
    // taking_err.log could not be written in this run (the clerk was told once).
    bool ErrorLogRefused = false;
    // The result window's text; the driver appends each file's summary.
    QString ResultText;
    // The run's own files of lines the runs since ResultText was last emptied could not keep for the
    // clerk, named to the clerk there: no take-in keeps or removes them until the caller empties both
    // (the clerk reads the result only once every file of the choice was taken in).
    QStringList leftLinesFiles;
    // Status bar and progress of the take-in window, when there is one.
    TakeInView *view = nullptr;
    // Runs what a writer must do with no transaction of the take-in open (the overwrite question):
    // set by the driver while it takes a file in, which ends its transaction first and begins the
    // next one afterwards. Empty: nothing to end.
    std::function<void(const std::function<void()> &)> outsideTransactions;

    const TakeInRunState &runState() const { return *this; }
    void setRunState(const TakeInRunState &s) { static_cast<TakeInRunState &>(*this) = s; }

private:
    std::unique_ptr<nlEnvironment> m_environment;
    dao::DatabasePtr m_db;
    std::unique_ptr<nlCustoms> m_customers;
    std::unique_ptr<nlArticle> m_articles;
    Establish m_establish;
    QString m_sharedFolder;
};

// A folder of this account's alone: made (with the folders above it that are missing) mode 0700; an
// existing one must be a folder of this account, not a link, and is closed to every other account.
// False with errno set.
bool makeOwnFolder(const QByteArray &folder);

// A box of the take-in that asks nothing (a record's failure, the clerk's stop, the error log's
// trouble). While a run holds the take-in's boxes back (HeldBoxes), it is kept, and shown when the
// run has no transaction open: a box waits for the clerk, and the database's write lock held
// meanwhile would make every other clerk's save wait for that click. Otherwise it is shown at once.
void tellClerk(const QString &text, int style, const QString &title);

// Holds the take-in's boxes back while it lives; boxes keep their order. A file's run holds one
// (the process takes one file in at a time; an inner one holds its own until it ends).
class HeldBoxes {
public:
    HeldBoxes();
    ~HeldBoxes();   // shows what is still held
    HeldBoxes(const HeldBoxes &) = delete;
    HeldBoxes &operator=(const HeldBoxes &) = delete;
    // Shows the boxes held so far; called where the run holds no transaction.
    void showHeld();

private:
    friend void tellClerk(const QString &, int, const QString &);
    struct Box {
        QString text;
        int style;
        QString title;
    };
    std::vector<Box> m_boxes;
    HeldBoxes *m_previous;
};

}  // namespace Jorv_GetData
