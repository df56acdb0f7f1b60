/*
 * Runs a private CUPS scheduler for the tests: a script starts cupsd in a temporary folder, and
 * this process's CUPS calls are pointed at its socket. Queues write their jobs as files into that
 * folder, where they can be counted and listed. The folder outlives a stopped scheduler, so
 * start() after halt() carries on with the same queues. A timed hang is ended by a thread that
 * works on the same process id and flags; settle() joins it and must come before its result is
 * used.
 */
#include "CupsScheduler.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cups/cups.h>
#include <csignal>
#include <memory>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nalotest {

namespace {

// A CUPS program by its name: on the PATH, or where Debian puts the administration programs
// (/usr/sbin, /sbin: not on an ordinary user's PATH). Empty when it is not installed.
QString systemProgram(const QString &name)
{
    // The folders of PATH come first, so a program found there wins over one of the same name in
    // the two added folders.
    const QStringList places = QString::fromLocal8Bit(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts)
                               + QStringList{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    for (const QString &dir : places)
        if (QFileInfo(dir + u'/' + name).isExecutable())
            return dir + u'/' + name;
    return QString();
}

// The scheduler answers a request on its socket.
bool answers()
{
    // cupsDoRequest() frees the request itself, so only the response is deleted here. Any response
    // counts, even one with an error status.
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/");
    const bool ok = response != nullptr;
    ippDelete(response);
    return ok;
}

}  // namespace

CupsScheduler *CupsScheduler::shared()
{
    static std::unique_ptr<CupsScheduler> scheduler;
    // Remembers the attempt and not its success: without cupsd each later call returns null at
    // once instead of searching again.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (systemProgram(QStringLiteral("cupsd")).isEmpty())
            return nullptr;
        scheduler.reset(new CupsScheduler);
        // The thread that makes this first call becomes the scheduler's parent and has to outlive
        // it, because launch() ties the process to that thread. The object is handed out even when
        // the start fails.
        scheduler->start();
    }
    return scheduler.get();
}

QString CupsScheduler::socketPath() const { return m_dir + QStringLiteral("/cups.sock"); }

bool CupsScheduler::start()
{
    // A folder from an earlier start is used again, which is what brings the queues and jobs back
    // after a halt().
    if (!m_dir.isEmpty())
        return launch();
    // A short folder of its own in the system's temporary folder: a socket's path has room for
    // little more than 100 bytes.
    QByteArray dir = QDir::temp().filePath(QStringLiteral("nalo-cups-XXXXXX")).toLocal8Bit();
    // mkdtemp() replaces the XXXXXX inside `dir` itself, so m_dir is set only after it has
    // succeeded.
    if (!::mkdtemp(dir.data())) {
        m_error = QStringLiteral("cannot make a folder for the scheduler");
        return false;
    }
    m_dir = QString::fromLocal8Bit(dir);
    return launch();
}

bool CupsScheduler::launch()
{
    const QByteArray dir = m_dir.toLocal8Bit();
    const QByteArray script = QStringLiteral(NALO_SOURCE_DIR "/testing/cups/private-cupsd.sh").toLocal8Bit();
    // Built before the fork: in the child of a process with several threads, allocating memory
    // between fork and exec could deadlock.
    const char *argv[] = {"bash", script.constData(), dir.constData(), nullptr};
    const pid_t pid = ::fork();
    // If bash cannot be run, the child leaves with _exit(), which skips the parent's exit
    // handlers, and the loop below reports it as ended.
    if (pid == 0) {
        // The scheduler ends with the test process, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execvp("bash", const_cast<char *const *>(argv));
        ::_exit(127);
    }
    if (pid < 0) {
        m_error = QStringLiteral("cannot start cupsd");
        return false;
    }
    m_pid = pid;

    const QByteArray socket = socketPath().toLocal8Bit();
    // The variable reaches child programs such as lpadmin and threads started later;
    // cupsSetServer() sets the server for the calling thread, where libcups may already have read
    // another one.
    qputenv("CUPS_SERVER", socket);
    cupsSetServer(socket.constData());
    // A thousand rounds with a pause of 10 ms: about 10 s, plus the time the requests take.
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        // This also reaps the ended child. Its id is cleared because the system may give it to
        // another process, which halt() would then signal.
        if (::waitpid(pid_t(m_pid), &status, WNOHANG) == pid_t(m_pid)) {
            m_pid = 0;
            m_error = QStringLiteral("cupsd ended at its start; see %1/log/error_log").arg(m_dir);
            return false;
        }
        // The socket's file may be there before anything listens on it, or be left from an earlier
        // run, so a real request has to succeed too.
        if (QFileInfo::exists(socketPath()) && answers())
            return true;
        QThread::msleep(10);
    }
    m_error = QStringLiteral("cupsd does not answer on %1").arg(socketPath());
    return false;
}

CupsScheduler::~CupsScheduler()
{
    // Comes first, because destroying a thread that has not been joined ends the program, and that
    // thread may still be starting the scheduler again.
    settle();
    halt();
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

void CupsScheduler::halt()
{
    // kill() with 0 would signal the test's own process group, and with -1 every process it may
    // reach.
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGTERM);
    int status = 0;
    bool ended = false;
    // Up to about 3 s for an orderly end. A process stopped by freeze() does not act on SIGTERM,
    // so it uses up the whole wait and is then ended by SIGKILL.
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = ::waitpid(pid_t(m_pid), &status, WNOHANG) == pid_t(m_pid);
        if (!ended)
            QThread::msleep(10);
    }
    if (!ended) {
        ::kill(pid_t(m_pid), SIGKILL);
        ::waitpid(pid_t(m_pid), &status, 0);
    }
    m_pid = 0;
}

bool CupsScheduler::resume() { return running() || start(); }

// The process stays alive with its socket open, so clients wait for an answer instead of being
// refused.
bool CupsScheduler::freeze() { return m_pid > 0 && ::kill(pid_t(m_pid), SIGSTOP) == 0; }

bool CupsScheduler::thaw() { return m_pid > 0 && ::kill(pid_t(m_pid), SIGCONT) == 0; }

bool CupsScheduler::hangFor(int hangMs, HangEnd end)
{
    // An earlier hang is waited for first, and a new one begins only if that ended well. The call
    // then returns at once, while the thread ends the hang after hangMs.
    if (!settle() || !freeze())
        return false;
    // Cleared before the thread starts, since from then on the thread writes it.
    m_hangEnded = false;
    m_hangEnd = std::thread([this, hangMs, end] {
        QThread::msleep(hangMs);
        if (end == HangEnd::Thaw) {
            m_hangEnded = thaw();
            return;
        }
        ::kill(pid_t(m_pid), SIGKILL);   // a stopped process ends only so; halt() reaps it
        halt();
        m_hangEnded = resume();
        m_restartedOnHangThread = true;
    });
    return true;
}

bool CupsScheduler::settle()
{
    // With no thread to wait for, the outcome of the last hang is returned again.
    if (!m_hangEnd.joinable())
        return m_hangEnded;
    m_hangEnd.join();
    // A scheduler started on the hang's thread ends with that thread (it is its parent for
    // PR_SET_PDEATHSIG): it is started again here, with its queues and jobs, from this thread.
    if (m_restartedOnHangThread) {
        m_restartedOnHangThread = false;
        // The old process has been signalled as its parent thread ended; halt() waits for it and
        // reaps it before the new start.
        halt();
        m_hangEnded = resume();
    }
    return m_hangEnded;
}

bool CupsScheduler::withUserOptions(const QByteArray &lpoptions, const std::function<void()> &f)
{
    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral(".cups/lpoptions")));
    // `f` is not run unless the whole options file has been written.
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral(".cups")) || !file.open(QIODevice::WriteOnly)
        || file.write(lpoptions) != lpoptions.size() || !file.flush())
        return false;
    file.close();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Runs on a new thread because libcups keeps its settings per thread and reads HOME when a
    // thread first uses it. HOME itself belongs to the whole process, so other threads see the
    // temporary folder until `f` is done.
    std::thread(f).join();
    qputenv("HOME", oldHome);
    return true;
}

bool CupsScheduler::admin(const QString &program, const QStringList &args)
{
    const QString path = systemProgram(program);
    if (path.isEmpty()) {
        m_error = program + QStringLiteral(" is not installed (scripts/deps.sh installs cups-client)");
        return false;
    }
    QProcess p;
    p.start(path, args);
    // False also when the program could not be started or needs more than 30 s.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

QString CupsScheduler::outputFolder(const QString &queue) const { return m_dir + QStringLiteral("/out/") + queue; }

QString CupsScheduler::addQueue(const QString &name, const QString &ppd)
{
    const QString out = outputFolder(name);
    QDir().mkpath(out);
    QFile::setPermissions(out, QFileDevice::Permissions(0x7777));
    // "-E" has to follow "-p" and the name: there it enables the queue and lets it accept jobs,
    // while in front it would ask for encryption.
    QStringList args{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("testfile:") + out};
    if (!ppd.isEmpty())
        args << QStringLiteral("-P") << QStringLiteral(NALO_SOURCE_DIR "/testing/cups/") + ppd;
    return admin(QStringLiteral("lpadmin"), args) ? name : QString();
}

bool CupsScheduler::disturb(Disturbance kind, const QString &queue, const QString &elsewhere)
{
    switch (kind) {
    case Disturbance::Killed: halt(); return true;
    // Returns once the hang has begun; the restart follows about 1.5 s later on the hang's thread.
    case Disturbance::HangThenRestart: return hangFor(1500, HangEnd::Restart);
    case Disturbance::Frozen: return freeze();
    case Disturbance::Pause: return hangFor(6000, HangEnd::Thaw);
    case Disturbance::QueuePaused: return stop(queue);
    case Disturbance::Refusing: return reject(queue);
    case Disturbance::Deleted: return remove(queue);
    // Jobs printed from now on land in `elsewhere`, so printedFiles() for this queue does not list
    // them.
    case Disturbance::Repointed:
        return admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("testfile:") + elsewhere});
    case Disturbance::JobLost:
        admin(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});   // fails where there is no job yet
        return true;
    }
    return false;
}

bool CupsScheduler::reject(const QString &queue) { return admin(QStringLiteral("cupsreject"), {queue}); }
bool CupsScheduler::stop(const QString &queue) { return admin(QStringLiteral("cupsdisable"), {queue}); }
bool CupsScheduler::remove(const QString &queue) { return admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue}); }

namespace {
// Counts the jobs of all users, or returns -1 when the request fails. The count given to
// cupsFreeJobs() must not be negative, hence the max().
int countJobs(const QString &queue, int which)
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, which);
    cupsFreeJobs(std::max(n, 0), jobs);
    return n;
}
}  // namespace

int CupsScheduler::jobCount(const QString &queue)
{
    const int n = countJobs(queue, CUPS_WHICHJOBS_ALL);
    // A queue the scheduler does not know (deleted, never made) was given no job it keeps.
    if (n < 0 && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return 0;
    return n;
}

int CupsScheduler::jobsHeldWhole(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    if (n < 0) {
        cupsFreeJobs(0, jobs);
        return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? 0 : -1;
    }
    int whole = 0;
    // Held, cancelled and aborted jobs are left out: of one pending, one completed and one aborted
    // job, two are counted.
    for (int i = 0; i < n; ++i)
        whole += jobs[i].state == IPP_JSTATE_PENDING || jobs[i].state == IPP_JSTATE_PROCESSING
                 || jobs[i].state == IPP_JSTATE_STOPPED || jobs[i].state == IPP_JSTATE_COMPLETED;
    cupsFreeJobs(n, jobs);
    return whole;
}

int CupsScheduler::subscriptionCount(const QString &queue)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_SUBSCRIPTIONS);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // False asks for the subscriptions of every user, not just those of the user named above.
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 0);
    ipp_t *answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    const ipp_status_t status = cupsLastError();
    int n = -1;
    if (answer && status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        n = 0;
        // Each subscription in the answer has one such id, so counting the ids counts the
        // subscriptions. The separators between groups have no name, hence the null check.
        for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer))
            n += ippGetName(a) && qstrcmp(ippGetName(a), "notify-subscription-id") == 0;
    } else if (answer && status == IPP_STATUS_ERROR_NOT_FOUND) {
        n = 0;   // none
    }
    ippDelete(answer);
    return n;
}

bool CupsScheduler::waitUntilPrinted(const QString &queue)
{
    // Waits about 15 s at most. A failed request gives -1 and not 0, so an unreachable scheduler
    // is not taken for a finished queue; a queue without any job is done at once.
    for (int i = 0; i < 1500; ++i) {
        if (countJobs(queue, CUPS_WHICHJOBS_ACTIVE) == 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

// True for a single line that is not blank and has no letter A to Z in either case; digits are
// allowed, so "用紙切れ 2" passes and "cupsd 停止" does not.
bool inClerksWords(const QString &reason)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return !reason.trimmed().isEmpty() && !reason.contains(u'\r') && !reason.contains(u'\n') && !latin.match(reason).hasMatch();
}

QStringList CupsScheduler::printedFiles(const QString &queue) const
{
    QDir out(outputFolder(queue));
    QStringList names = out.entryList({QStringLiteral("job-*")}, QDir::Files);
    // Sorted by the number after "job-", so job-10 comes after job-9; by text it would come before
    // it.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.mid(4).toInt() < b.mid(4).toInt();
    });
    QStringList files;
    for (const QString &n : names)
        files << out.filePath(n);
    return files;
}

}  // namespace nalotest
