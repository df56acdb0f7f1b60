/*
 * Gives tests throwaway folders, registries and database copies, and runs functions in child
 * processes so that what they change in themselves stays out of the test's process. Two ways lead
 * into a forked child. runInChild sends the function's text back through a pipe, and the helpers
 * that return text add their own preparation and their own reading of the exit status.
 * OtherProcess reports only success or failure, so databaseFilesDigest passes its result through a
 * file. The registry classes work through environment variables, which the whole process shares,
 * so their restoring order matters.
 */
#include "NaloTest.h"
#include "KilledChild.h"
#include "LoopDisk.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <vector>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <cstdio>
#include <stdexcept>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace nalotest {

TempDir::TempDir()
{
    QString root = qEnvironmentVariable("NALO_TEST_ROOT");
    if (root.isEmpty())
        root = QDir::tempPath();
    // QTemporaryDir creates only the last folder of its path, so a root that does not exist yet
    // has to be made first.
    QDir().mkpath(root);
    m_dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/nalo-XXXXXX"));
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

namespace {
// XDG_STATE_HOME as each living TempRegistry found it, the newest last.
std::vector<QByteArray> &oldStates()
{
    static std::vector<QByteArray> states;
    return states;
}
}  // namespace

// The initialisers save the old values before the body replaces them. Only paths are set here; no
// registry file is created.
TempRegistry::TempRegistry(bool machineReadOnly)
    : m_oldUser(qgetenv("NALO5_USER_REGISTRY")),
      m_oldMachine(qgetenv("NALO5_MACHINE_REGISTRY")),
      m_oldRo(qgetenv("NALO5_MACHINE_REGISTRY_READONLY"))
{
    // The clerk's own state folder (the take-in's work files) is the test's too.
    oldStates().push_back(qgetenv("XDG_STATE_HOME"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.file(QStringLiteral("state"))));
    qputenv("NALO5_USER_REGISTRY", userPath().toLocal8Bit());
    qputenv("NALO5_MACHINE_REGISTRY", machinePath().toLocal8Bit());
    setMachineReadOnly(machineReadOnly);
}

TempRegistry::~TempRegistry()
{
    // qgetenv gives a null array for an unset variable and an empty, non-null one for a variable
    // set to nothing. Testing isNull, not isEmpty, keeps the two apart, so an unset variable ends
    // up unset again.
    auto restore = [](const char *name, const QByteArray &old) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    };
    restore("NALO5_USER_REGISTRY", m_oldUser);
    restore("NALO5_MACHINE_REGISTRY", m_oldMachine);
    restore("NALO5_MACHINE_REGISTRY_READONLY", m_oldRo);
    // The saved states form a stack, so registries must end in the reverse order of their
    // creation, as nested scopes do. With A made before B, B's end brings back A's folder and A's
    // end the value from before both.
    if (!oldStates().empty()) {
        restore("XDG_STATE_HOME", oldStates().back());
        oldStates().pop_back();
    }
}

void TempRegistry::setMachineReadOnly(bool ro)
{
    // Writable is expressed by removing the variable, not by giving it another value. The value
    // saved by the constructor is untouched, so this may be called repeatedly during the object's
    // life.
    if (ro)
        qputenv("NALO5_MACHINE_REGISTRY_READONLY", "1");
    else
        qunsetenv("NALO5_MACHINE_REGISTRY_READONLY");
}

QString TempRegistry::userPath() const { return m_dir.file(QStringLiteral("user-registry.ini")); }
QString TempRegistry::machinePath() const { return m_dir.file(QStringLiteral("machine-registry.ini")); }

TempDatabase::TempDatabase()
{
    m_path = m_dir.file(QStringLiteral("Nalo5.MDB"));
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), m_path))
        throw std::runtime_error("cannot copy the template database " NALO_TEMPLATE_DB);
    // QFile::copy hands the template's permissions on to the copy; a read-only template would
    // otherwise leave the test a database it cannot write.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(NALO_SOURCE_DIR "/") + relative;
}

NlError errorOf(const std::function<void()> &f)
{
    // Only NlError is caught. An exception of another type passes through to the caller instead of
    // being reported as number 0.
    try {
        f();
    } catch (const NlError &e) {
        return e;
    }
    return NlError(0, QString(), QString());
}

qint32 errorNumberOf(const std::function<void()> &f)
{
    return errorOf(f).number();
}

namespace {

// The exit status of a child whose function raised.
constexpr int ChildRaised = 5;

struct ChildRun {
    QByteArray out;   // what the child's function returned
    // The raw wait status: WIFEXITED and WIFSIGNALED must be asked before an exit code or a signal
    // number is taken from it.
    int status = 0;   // as waitpid gives it
};

// Runs f in a forked child after prepare(), which returns 0 or the exit status to end the child with,
// and hands back what f returned and how the child ended (ChildRaised when f raised, 1 when its text
// could not be written). Nothing, with the calling test failed, when no child could be run.
std::optional<ChildRun> runInChild(const char *who, const std::function<int()> &prepare, const std::function<QString()> &f)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << who << ": no pipe to the child";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Preparation runs in the child, so what it does to user, limits or mounts holds for f and
        // ends with the child. A non-zero result ends the child before f starts.
        if (const int failed = prepare())
            ::_exit(failed);
        QByteArray out;
        // No exception may leave this block: the child would unwind into its copy of the test
        // runner and carry on there. It leaves by _exit, which skips the exit handlers and stdio
        // buffers inherited from the parent.
        try {
            out = f().toUtf8();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", who, e.what());
            ::_exit(ChildRaised);
        } catch (...) {
            ::_exit(ChildRaised);
        }
        // write may take fewer bytes than offered, so the loop goes on from what was accepted. An
        // empty text writes nothing and the child still ends with 0.
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                ::_exit(1);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        ADD_FAILURE() << who << ": cannot start the child process";
        return std::nullopt;
    }
    ChildRun run;
    char buf[4096];
    ssize_t n;
    // Reading comes before waitpid, since a child with more text than the pipe holds would block
    // in write while the parent waited for it. The end of file arrives only because the parent has
    // closed its own writing end.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        run.out.append(buf, n);
    ::close(fds[0]);
    if (::waitpid(child, &run.status, 0) != child) {
        ADD_FAILURE() << who << ": cannot wait for the child process";
        return std::nullopt;
    }
    return run;
}

}  // namespace

QString inProcessOfOrdinaryUser(const std::function<QString()> &f)
{
    // What the child's exit status says went wrong (0: f returned and its text was written).
    enum ChildFailure { GroupsKept = 2, GroupKept, UserKept };
    const std::optional<ChildRun> run = runInChild("inProcessOfOrdinaryUser", [] {
        // Root's supplementary groups go first (they would still open files of those groups), then
        // the group and the user; each step must hold.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0)
                return int(GroupsKept);
            // The user changes last: once the process is no longer root it may change neither its
            // groups nor its group.
            if (::setgid(65534) != 0)
                return int(GroupKept);
            if (::setuid(65534) != 0)
                return int(UserKept);
        }
        return 0;
    }, f);
    if (!run)
        return QString();
    // A signal is checked first, because WEXITSTATUS means something only for a child that exited
    // by itself.
    if (WIFSIGNALED(run->status)) {
        ADD_FAILURE() << "inProcessOfOrdinaryUser: the child was killed by signal " << WTERMSIG(run->status);
    } else if (WEXITSTATUS(run->status) != 0) {
        const int code = WEXITSTATUS(run->status);
        const char *what = code == GroupsKept  ? "could not drop root's supplementary groups"
                         : code == GroupKept   ? "could not become group nobody (65534)"
                         : code == UserKept    ? "could not become user nobody (65534)"
                         : code == ChildRaised ? "the function raised an exception"
                                               : "the child failed (writing its result or a sanitizer report)";
        ADD_FAILURE() << "inProcessOfOrdinaryUser: " << what << " (exit status " << code << ")";
    }
    return QString::fromUtf8(run->out);
}

std::optional<QString> inChild(const std::function<bool()> &prepare, const std::function<QString()> &f)
{
    // This status is how a failed prepare() becomes nothing instead of a test failure, so f must
    // not end the child with 77 itself.
    constexpr int CannotPrepare = 77;
    const std::optional<ChildRun> run = runInChild("inChild", [&] { return prepare() ? 0 : CannotPrepare; }, f);
    if (!run || (WIFEXITED(run->status) && WEXITSTATUS(run->status) == CannotPrepare))
        return std::nullopt;
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << "inChild: the child failed, status " << run->status;
    return QString::fromUtf8(run->out);
}

ChildEnd inChildThatMayBeKilled(const std::function<QString()> &f)
{
    const std::optional<ChildRun> run = runInChild("inChildThatMayBeKilled", [] { return 0; }, f);
    if (!run)
        return {};
    // SIGKILL alone is an accepted end, reported with an empty text. Another signal or a non-zero
    // exit status fails the test below.
    if (WIFSIGNALED(run->status) && WTERMSIG(run->status) == SIGKILL)
        return {true, QString()};
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0)
        << "inChildThatMayBeKilled: the child failed, status " << run->status;
    return {false, QString::fromUtf8(run->out)};
}

std::optional<QString> inChildWithOwnMounts(const std::function<bool()> &mount, const std::function<QString()> &f)
{
    return inChild(
        [&] {
            // The new namespace starts as a copy whose mounts may still be shared with the
            // outside. They are made private, recursively from the root, before anything is
            // mounted or dropped, or those changes could spread to the rest of the system.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return false;
            // Its copies of other programs' disks would keep them running after they unmount them.
            dropLoopMounts();
            return mount();
        },
        f);
}

std::optional<QString> inChildWithSmallDisk(const QString &folder, const QByteArray &size, const std::function<QString()> &f)
{
    const QByteArray where = QFile::encodeName(folder), options = "size=" + size;
    const auto smallDisk = [&] { return ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0; };
    if (std::optional<QString> out = inChildWithOwnMounts(smallDisk, f))
        return out;
    // The ids are read before unshare: in a new user namespace without a mapping, geteuid and
    // getegid no longer give the account's own numbers.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return inChild(
        [&] {
            const auto write = [](const char *file, const QByteArray &text) {
                QFile to(QString::fromLatin1(file));
                return to.open(QIODevice::WriteOnly) && to.write(text) == text.size() && to.flush();
            };
            // The order counts. The kernel accepts an unprivileged gid_map only after setgroups is
            // denied, and the mounts come after the mappings. Each map line reads inside id,
            // outside id, count: user 1000 writes "1000 1000 1".
            return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && write("/proc/self/setgroups", "deny")
                   && write("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
                   && write("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")
                   && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && smallDisk();
        },
        f);
}

bool inOtherProcess(const std::function<void()> &f)
{
    return OtherProcess(f).wait();
}

void boundThisProcess(quint64 extraBytes, quint64 seconds)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("no process status");
    quint64 held = 0;
    // The kernel gives the size in kB: "VmSize: 20480 kB" yields 20480, times 1024 is 20971520
    // bytes. If the line is not found, held stays 0 and the function throws below.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            held = line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    const rlimit as{rlim_t(held + extraBytes), rlim_t(held + extraBytes)}, cpu{rlim_t(seconds), rlim_t(seconds)};
    if (held == 0 || setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0)
        throw std::runtime_error("no process limits");
}

QByteArray databaseFilesDigest(const QString &databasePath)
{
    const TempDir dir;
    const QString out = dir.file(QStringLiteral("digest"));
    // The child leaves by _exit, so its copy of dir is not destroyed there and the folder stays
    // for the parent to read the digest from.
    const bool read = inOtherProcess([&] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile f(databasePath + QLatin1String(suffix));
            hash.addData(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("missing"));
            // The separator marks where one file ends, so bytes moving from the end of one file to
            // the start of the next change the digest.
            hash.addData(QByteArrayLiteral("|"));
        }
        QFile digest(out);
        if (!digest.open(QIODevice::WriteOnly) || digest.write(hash.result()) <= 0 || !digest.flush())
            throw std::runtime_error("the digest was not written");
    });
    QFile digest(out);
    return read && digest.open(QIODevice::ReadOnly) ? digest.readAll() : QByteArray();
}

OtherProcess::OtherProcess(const std::function<void()> &f)
{
    m_pid = ::fork();
    if (m_pid == 0) {
        try {
            f();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
}

OtherProcess::~OtherProcess() { wait(); }

bool OtherProcess::wait()
{
    // m_ok is -1 until the child has been awaited, then 0 or 1. A child can be reaped only once,
    // so later calls, the destructor's included, use the kept answer. A failed fork counts as
    // false.
    if (m_ok < 0) {
        int status = 0;
        m_ok = m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return m_ok == 1;
}

bool runQuietly(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer. The other entries point
    // into args, which outlives the call.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // posix_spawnp returns an error number, not -1, so only 0 means there is a child to wait for.
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace nalotest
