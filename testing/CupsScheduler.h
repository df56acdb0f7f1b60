#pragma once
// A private CUPS scheduler for the tests of one process (testing/cups/private-cupsd.sh): its own
// configuration, spool and logs in a temporary folder, reached through a Unix socket there. Once it
// runs, every CUPS call of the process, and every program the process starts, goes to it. It is
// stopped and its folder removed when the process ends (and it ends with the process if that dies).
//
// Its queues are raw queues, or page printers from a PPD of testing/cups, whose device writes each
// job to a file of its own in the queue's output folder.
//
//   NALOTEST_CUPS_SCHEDULER(cups);   // skips only where no cupsd is installed; fails if it cannot start
//   const QString queue = cups->addQueue(QStringLiteral("PAGES"));
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

namespace nalotest {

class CupsScheduler {
public:
    // The scheduler of this process, started on first use; nullptr where cupsd is not installed.
    static CupsScheduler *shared();
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler &) = delete;
    CupsScheduler &operator=(const CupsScheduler &) = delete;

    bool running() const { return m_pid > 0; }
    // Stops the scheduler (as a print server that was shut down: nothing answers on its socket) and
    // starts it again with its queues and jobs; resume() is true once it answers again.
    void halt();
    bool resume();
    // Stops the scheduler's process without ending it (SIGSTOP): a print server that takes new
    // connections (the kernel queues them) and never answers, as a hung one does; thaw() lets it go on.
    bool freeze();
    bool thaw();
    // A hang that ends: the scheduler is stopped in its tracks now (freeze) and, after hang, on a
    // thread of its own, either goes on (thaw) or is killed and started again with its queues and
    // jobs (halt, resume), as a print server that an administrator restarts. settle() waits for
    // that end; true once the scheduler answers again.
    enum class HangEnd { Thaw, Restart };
    bool hangFor(int hangMs, HangEnd end);
    bool settle();
    QString error() const { return m_error; }
    QString socketPath() const;

    // What a test does to the print server or to a queue at one moment of a job.
    enum class Disturbance {
        Killed,            // halt()
        HangThenRestart,   // hangs 1.5 s, then is killed and started again
        Frozen,            // hangs until thaw()
        Pause,             // stops answering for 6 s, then goes on
        QueuePaused,       // stop(queue)
        Refusing,          // reject(queue)
        Deleted,           // remove(queue)
        Repointed,         // the queue pointed at the device elsewhere
        JobLost,           // the queue's jobs cancelled on the server (before the job's creation: none)
    };
    struct DisturbanceAt {
        const char *what;
        Disturbance kind;
        bool fromJobCreation = false;   // only at the hand-over's requests from the job's creation on
    };
    // Does it; false (with error()) when it could not.
    bool disturb(Disturbance kind, const QString &queue, const QString &elsewhere = QString());

    // A new queue (accepting and enabled) on the file device; ppd: a PPD of testing/cups, or none for
    // a raw queue. Returns the name; its jobs go to outputFolder(name).
    QString addQueue(const QString &name, const QString &ppd = QString());
    QString outputFolder(const QString &queue) const;
    // The queue refuses new jobs (cupsreject), is stopped (cupsdisable), or is deleted (lpadmin -x).
    bool reject(const QString &queue);
    bool stop(const QString &queue);
    bool remove(const QString &queue);
    // An administration program (lpadmin, cupsreject, ...) run against the scheduler; true when it
    // succeeded. Its error output is kept in error().
    bool admin(const QString &program, const QStringList &args);

    // Every job the queue was ever given (kept, completed, cancelled), as the scheduler lists them;
    // 0 for a queue it does not know, -1 when the scheduler cannot be asked.
    int jobCount(const QString &queue);
    // The jobs of the queue the scheduler holds whole and prints or printed (pending, processing,
    // stopped while processing, completed); a job held back (its document incomplete), cancelled
    // or aborted is not counted. -1 when the scheduler cannot be asked.
    int jobsHeldWhole(const QString &queue);
    // The subscriptions to the queue's events the scheduler keeps (of any user); -1 when it cannot
    // be asked.
    int subscriptionCount(const QString &queue);
    // Waits until the queue has no job left to print (at most a few seconds); false on time-out.
    bool waitUntilPrinted(const QString &queue);
    // The files the device wrote, one a job, in job order.
    QStringList printedFiles(const QString &queue) const;

    // Runs f as a user whose own lpoptions file holds lpoptions ("Dest Q PageSize=Letter" lines): in
    // a HOME of its own, on a thread of its own (CUPS reads HOME once per thread). False when the
    // file cannot be written.
    static bool withUserOptions(const QByteArray &lpoptions, const std::function<void()> &f);

private:
    CupsScheduler() = default;
    bool start();
    bool launch();
    QString m_dir;
    QString m_error;
    qint64 m_pid = 0;
    std::thread m_hangEnd;
    bool m_hangEnded = true;
    bool m_restartedOnHangThread = false;
};

// A reason told to the clerk for a queue (on the line after the queue's name): one line of the
// clerk's words, no word of the scheduler's own language.
bool inClerksWords(const QString &reason);

}  // namespace nalotest

// Declares var, the process's private scheduler. Skips the test only where cupsd is not installed.
#define NALOTEST_CUPS_SCHEDULER(var)                                                 \
    nalotest::CupsScheduler *var = nalotest::CupsScheduler::shared();               \
    if (!var)                                                                        \
        GTEST_SKIP() << "cupsd is not installed (scripts/deps.sh installs it)";     \
    ASSERT_TRUE(var->running()) << var->error().toStdString()
