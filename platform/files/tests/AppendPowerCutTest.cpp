// Power cuts during an append, modelled as file-system tests model them: an ext4 image (default
// options) on a loop device, shut down part way through an append with its journal flushed and its
// dirty data not (the shutdown ioctl's log-flush flag), then mounted again and appended to. Needs
// root, a loop device and mkfs.ext4; skipped with the reason otherwise.
#include "platform/files/SafeFile.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using safefile::Appender;
using safefile::Step;

namespace {

// The file system's shutdown request and its flag that flushes the journal but not the data.
constexpr unsigned long ShutdownRequest = _IOR('X', 125, quint32);
constexpr quint32 FlushJournalOnly = 0x1;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Records as an export writes them: fixed length, ending in CR LF.
QByteArray records(const char *tag, int from, int count)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += QByteArray(tag) + QByteArray::number(i).rightJustified(8, '0') + QByteArray(88, ' ') + "\r\n";
    return out;
}

class AppendPowerCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: a loop device, mkfs.ext4 and a mount";
        if (::access("/dev/loop-control", F_OK) != 0)
            GTEST_SKIP() << "no loop device in this machine";
        m_image = enc(dir.file(QStringLiteral("ext4.img"))).toStdString();
        m_mount = dir.file(QStringLiteral("mnt"));
        QFile image(QString::fromStdString(m_image));
        if (!QDir().mkpath(m_mount) || !image.open(QIODevice::WriteOnly) || !image.resize(512LL << 20))
            GTEST_SKIP() << "no room for a 512 MB sparse image";
        image.close();
        if (!run({"mkfs.ext4", "-q", "-F", m_image}))
            GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) missing or failed";
        if (!mount())
            GTEST_SKIP() << "the image cannot be mounted on a loop device here";
    }
    void TearDown() override
    {
        safefile::setFaultHook({});
        if (m_mounted)
            ::umount2(enc(m_mount).constData(), MNT_DETACH);
    }
    bool mount()
    {
        m_mounted = run({"mount", "-t", "ext4", "-o", "loop", m_image, enc(m_mount).toStdString()});
        return m_mounted;
    }
    bool remount()
    {
        m_mounted = !(::umount(enc(m_mount).constData()) == 0);
        return !m_mounted && mount();
    }
    nalotest::TempDir dir;
    std::string m_image;
    QString m_mount;
    bool m_mounted = false;
};

}  // namespace

// A run of 20,000 records (2 MB, 31 blocks) shut down before its block `at`; `flushAt`, when set,
// first makes the file system write back what the run had written before that block (so the disk
// holds its first blocks, the rest NUL bytes or nothing). After the remount the next append leaves
// the old records and its own, nothing of the stopped run, and cuts only where the run had bytes.
TEST_F(AppendPowerCut, theNextAppendRemovesEveryByteOfARunAPowerCutStopped)
{
    const struct Case {
        const char *name;
        int flushAt;   // 0: no write-back before the cut
        int at;
    } cases[] = {
        {"before the run's first byte", 0, 1},
        {"after its first block, nothing written back", 0, 2},
        {"part way, nothing written back", 0, 17},
        {"part way, its first blocks on the disk", 9, 17},
        {"just after a write-back", 17, 17},
        {"at its last block, most of it on the disk", 25, 31},
    };
    const QByteArray old = records("OLD", 0, 1000);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QDir(m_mount).filePath(QStringLiteral("export%1.dat").arg(++n));
        {
            Appender a;
            ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
            ASSERT_TRUE(a.write(old) && a.commit());
        }
        const bool stopped = !nalotest::inOtherProcess([&] {
            const int root = ::open(enc(m_mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int writes = 0;
            safefile::setFaultHook([&](Step s) {
                if (s != Step::Write)
                    return 0;
                ++writes;
                if (writes == c.flushAt)
                    ::syncfs(root);
                if (writes == c.at) {
                    quint32 how = FlushJournalOnly;
                    ::ioctl(root, ShutdownRequest, &how);
                    ::raise(SIGKILL);
                }
                return 0;
            });
            Appender a;
            bool ok = a.open(file, 1000) == Appender::Opened::Done;
            for (int i = 0; ok && i < 20000; ++i)
                ok = a.write(records("RUN", i, 1));
            ok = ok && a.commit();
        });
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(remount());
        const QByteArray left = contents(file);
        ASSERT_TRUE(left.startsWith(old)) << "the old records lost before any repair";
        QList<Appender::Repair> repaired;
        {
            Appender a;
            ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
            repaired = a.repaired();
            ASSERT_TRUE(a.write(records("NEW", 0, 10)) && a.commit());
        }
        EXPECT_EQ(contents(file), old + records("NEW", 0, 10))
            << "left after the cut: " << left.size() << " bytes";
        ASSERT_EQ(repaired.size(), left.size() > old.size() ? 1 : 0);
        if (!repaired.isEmpty()) {
            EXPECT_TRUE(repaired[0].cut);
            EXPECT_EQ(repaired[0].length, old.size());
        }
    }
}
