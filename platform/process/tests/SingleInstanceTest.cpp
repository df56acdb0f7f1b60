#include "platform/process/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>
#include "testing/NaloTest.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <functional>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using nlprocess::SingleInstance;

namespace {

QString uniqueKey() { return QUuid::createUuid().toString(); }

// Claims in a thread of its own (a second start), while this thread serves the first instance.
bool claimFromAnotherStart(const QString &key)
{
    std::atomic<bool> done{false};
    bool result = true;
    std::thread t([&] {
        SingleInstance second(key);
        result = second.claim();
        done = true;
    });
    QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    t.join();
    return result;
}

// Points the runtime folder (and the temporary folder, where Qt makes one when the first is unfit)
// at folders of the test for the life of the object.
class TempRuntime {
public:
    TempRuntime() : m_oldRuntime(qgetenv("XDG_RUNTIME_DIR")), m_oldTmp(qgetenv("TMPDIR"))
    {
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }
    ~TempRuntime()
    {
        restore("XDG_RUNTIME_DIR", m_oldRuntime);
        restore("TMPDIR", m_oldTmp);
    }
    QString runtime() const { return m_runtime.path(); }
    QString tmp() const { return m_tmp.path(); }
private:
    static void restore(const char *name, const QByteArray &old)
    {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
    nalotest::TempDir m_runtime, m_tmp;
    QByteArray m_oldRuntime, m_oldTmp;
};

// Leaves a socket file that nobody listens on, as a crashed instance would.
void leaveDeadSocket(const QString &serverName)
{
    const QByteArray path = QFile::encodeName(serverName);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));
}

}  // namespace

TEST(SingleInstance, aSecondStartIsToldAndTheFirstIsAskedToActivate)
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    QSignalSpy activate(&first, &SingleInstance::activateRequested);
    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.isFirst());

    EXPECT_FALSE(claimFromAnotherStart(key));
    EXPECT_FALSE(claimFromAnotherStart(key));
    EXPECT_EQ(activate.count(), 2);

    // Another installation (another key) is not affected.
    SingleInstance other(uniqueKey());
    EXPECT_TRUE(other.claim());
    EXPECT_EQ(activate.count(), 2);
}

TEST(SingleInstance, afterTheFirstEndsTheNextStartIsFirstAgain)
{
    const QString key = uniqueKey();
    {
        SingleInstance first(key);
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(key);
    EXPECT_TRUE(next.claim());
    EXPECT_FALSE(claimFromAnotherStart(key));
}

TEST(SingleInstance, aSocketLeftByACrashedInstanceIsReplaced)
{
    const QString key = uniqueKey();
    SingleInstance probe(key);
    leaveDeadSocket(probe.serverName());

    SingleInstance first(key);
    QSignalSpy activate(&first, &SingleInstance::activateRequested);
    ASSERT_TRUE(first.claim());
    EXPECT_FALSE(claimFromAnotherStart(key));
    EXPECT_EQ(activate.count(), 1);
}

TEST(SingleInstance, namesDifferByInstallationAndCarryTheUser)
{
    SingleInstance a(QStringLiteral("/opt/nalo5")), b(QStringLiteral("/home/u/nalo5")), c(QStringLiteral("/opt/nalo5"));
    EXPECT_NE(a.serverName(), b.serverName());
    EXPECT_EQ(a.serverName(), c.serverName());
    EXPECT_TRUE(a.serverName().contains(QStringLiteral("-%1-").arg(::getuid())));
}

TEST(SingleInstance, theSocketAndItsLockLiveInTheUsersRuntimeFolder)
{
    TempRuntime folders;
    const QString key = uniqueKey();
    SingleInstance first(key);
    ASSERT_TRUE(first.claim());
    EXPECT_FALSE(first.failed());
    EXPECT_EQ(QFileInfo(first.serverName()).absolutePath(), folders.runtime());
    EXPECT_TRUE(QFileInfo::exists(first.serverName()));
    EXPECT_TRUE(QFileInfo::exists(first.serverName() + QStringLiteral(".lock")));
    EXPECT_TRUE(QDir(folders.tmp()).isEmpty());

    // A second copy is kept out, and is no failure.
    SingleInstance second(key);
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.failed());
}

// Where the rule cannot be kept, the claim fails and names the file or folder, instead of letting
// a second copy run unseen.
TEST(SingleInstance, aLockOrSocketThatCannotBeMadeIsTold)
{
    struct Case {
        const char *what;
        std::function<QString(const TempRuntime &, const SingleInstance &)> prepare;   // the name told
    };
    const std::vector<Case> cases = {
        {"the lock's name is a link to a folder that is not there", [](const TempRuntime &f, const SingleInstance &s) {
             const QString lock = s.serverName() + QStringLiteral(".lock");
             EXPECT_TRUE(QFile::link(f.runtime() + QStringLiteral("/missing/lock"), lock));
             return lock;
         }},
        {"the socket's name is a folder", [](const TempRuntime &, const SingleInstance &s) {
             EXPECT_TRUE(QDir().mkpath(s.serverName()));
             return s.serverName();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempRuntime folders;
        SingleInstance probe(uniqueKey());
        const QString told = c.prepare(folders, probe);
        EXPECT_FALSE(probe.claim());
        EXPECT_TRUE(probe.failed());
        EXPECT_EQ(probe.failure(), told);
        EXPECT_FALSE(probe.isFirst());
    }
}

// No runtime folder of the user's own: $XDG_RUNTIME_DIR belongs to someone else, and so does the
// folder Qt would make in the temporary folder instead.
TEST(SingleInstance, aRuntimeFolderOfAnotherUserIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folders to another user";
    TempRuntime folders;
    ASSERT_EQ(::chown(QFile::encodeName(folders.runtime()).constData(), 65534, 65534), 0);
    // Qt falls back to a folder of its own in the temporary folder, which is private.
    SingleInstance fallback(uniqueKey());
    ASSERT_TRUE(fallback.claim()) << fallback.failure().toStdString();
    EXPECT_NE(QFileInfo(fallback.serverName()).absolutePath(), folders.runtime());
    const QString own = QFileInfo(fallback.serverName()).absolutePath();
    EXPECT_TRUE(own.startsWith(folders.tmp() + u'/')) << own.toStdString();
    EXPECT_EQ(SingleInstance::runtimeFolder(), own);
    // When that one is someone else's too, nothing is used and the claim says so.
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    SingleInstance none(uniqueKey());
    EXPECT_TRUE(none.serverName().isEmpty());
    EXPECT_FALSE(none.claim());
    EXPECT_TRUE(none.failed());
    EXPECT_TRUE(SingleInstance::runtimeFolder().isEmpty());
}
