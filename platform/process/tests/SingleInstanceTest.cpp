#include "platform/process/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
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

// Leaves a socket file that nobody listens on, as a crashed instance would.
void leaveDeadSocket(const QString &serverName)
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + serverName);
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
