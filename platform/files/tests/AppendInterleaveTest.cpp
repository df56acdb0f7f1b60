// An append with another program appending with ">>" at every step of it: before each system call
// of the run (the record's update, the room's reservation, the write, the sync, the cut), the run
// then killed there or a step later, or the disk full. The promise checked each time: no line of the
// run left in the file without the clerk being told where, no byte of another program removed,
// every range told true; a full disk never leaves half a record.
#include "platform/files/SafeFile.h"
#include "platform/files/tests/AppendSteps.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QHash>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

using safefile::Appender;
using safefile::Step;
using appendsteps::records;
using nalotest::runQuietly;

namespace {

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Another program's ">>": one write of bytes at the file's end; false when it took fewer.
bool appendBytes(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(enc(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// How often each line of bytes is there.
QHash<QByteArray, int> lineCounts(const QByteArray &bytes)
{
    QHash<QByteArray, int> counts;
    for (const QByteArray &line : bytes.split('\n'))
        if (!line.isEmpty())
            ++counts[line];
    return counts;
}

// What is wrong with the records of run in all (the file after the run that followed a stopped one;
// told: what its open found): a record missing, or twice where the first of them lies in no range
// the clerk was told may hold the stopped run's bytes (in doubt, the stopped run's left beyond what
// was kept, or leftFrom to leftTo, a failure's; -1 for none). Empty when every record holds.
QString recordsOnceOrTold(const QByteArray &all, qint64 oldEnd, const QByteArray &run, const QList<Appender::Repair> &told,
                          qint64 leftFrom, qint64 leftTo)
{
    QStringList wrong;
    QList<QPair<qint64, qint64>> toldRanges;
    if (leftFrom >= 0)
        toldRanges.append({leftFrom, leftTo});
    for (const Appender::Repair &r : told) {
        if (r.resumed && r.keptTo < r.runEnd)
            toldRanges.append({r.keptTo, r.runEnd});
        else if (!r.cut() && !r.resumed)
            toldRanges.append({r.length, r.end});
    }
    const QHash<QByteArray, int> counts = lineCounts(all);
    for (const QByteArray &line : run.split('\n')) {
        if (line.isEmpty())
            continue;
        const int n = counts.value(line);
        const qsizetype at = all.indexOf(line + '\n', oldEnd);
        if (n == 0)
            wrong << QStringLiteral("a record lost: %1").arg(QString::fromLatin1(line.left(11)));
        else if (n > 1 && std::none_of(toldRanges.cbegin(), toldRanges.cend(),
                                       [&](const QPair<qint64, qint64> &r) { return at >= r.first && at < r.second; }))
            wrong << QStringLiteral("a record twice and not told: %1 at %2").arg(QString::fromLatin1(line.left(11))).arg(at);
        if (wrong.size() > 5)
            break;
    }
    return wrong.join(QStringLiteral("; "));
}

class AppendInterleave : public ::testing::Test {
protected:
    void TearDown() override { safefile::setFaultHook({}); }

    // After the run that followed a stopped one (told: what its open found): every record of run in
    // the file all holds, at least once; twice only where the first of them lies in a range the
    // clerk was told may hold the stopped run's bytes (in doubt, the stopped run's left beyond what
    // was kept, or leftFrom to leftTo, a failure's). Counts in *resumed the stopped runs' records
    // kept rather than written again.
    void expectEachRecordOnce(const QByteArray &all, qint64 oldEnd, const QByteArray &run, const QList<Appender::Repair> &told,
                              qint64 leftFrom, qint64 leftTo, int *resumed)
    {
        for (const Appender::Repair &r : told)
            *resumed += r.resumed ? 1 : 0;
        const QString wrong = recordsOnceOrTold(all, oldEnd, run, told, leftFrom, leftTo);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
    }

    // A run holding back run killed at its step `at`, another program's bytes (behind, if any)
    // appended there first; false where the run ended before.
    bool killedBehind(const QString &file, const QByteArray &run, int at, const QByteArray &behind);
    // Where a byte is changed in place: in part (0 the first stopped range, 1 the other program's
    // record behind it, 2 the second run's bytes, 3 the record behind those), offset bytes from its
    // start (negative: from its end).
    struct ChangedAt {
        const char *name;
        int part;
        qint64 offset;
    };
    void changedInPlaceIsTold(const std::vector<ChangedAt> &cases);

    nalotest::TempDir dir;
};

}  // namespace

// Another program's ">>" before each step of a run (its record set, each block's reservation,
// record update and write, the syncs and the commit's record), the run killed at that step or at one
// of the two after it; then the clerk's next append. Among these: the ">>" between the record's
// update for a block and the block's write, which puts the block behind the other program's bytes.
TEST_F(AppendInterleave, aKillAfterAnotherProgramsAppendAtAnyStepIsToldTrue)
{
    const QString file = dir.file(QStringLiteral("shared.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 1800), next = records("NEW", 0, 5);
    ASSERT_TRUE(write(file, old));
    const appendsteps::Steps steps = appendsteps::stepsOfARun(file, run);
    ASSERT_GT(steps.count, 15);
    int displacedSeen = 0;
    for (int other = 1; other <= steps.count; ++other) {
        for (int kill = other; kill <= qMin(steps.count, other + 2); ++kill) {
            SCOPED_TRACE(QStringLiteral("other program at step %1, kill at step %2").arg(other).arg(kill).toStdString());
            ASSERT_TRUE(write(file, old));
            const QByteArray others = records("OTH", other, 1);
            const bool killed = !nalotest::inOtherProcess([&] {
                int n = 0;
                safefile::setFaultHook([&](Step) {
                    if (++n == other && !appendBytes(file, others))
                        ::_exit(3);
                    if (n == kill)
                        ::raise(SIGKILL);
                    return 0;
                });
                Appender a;
                if (a.open(file, 1000) == Appender::Opened::Done)
                    a.write(run) && a.commit();
            });
            ASSERT_TRUE(killed);
            const QByteArray stopped = contents(file).mid(old.size());
            QList<Appender::Repair> told;
            ASSERT_EQ(appendsteps::appendTo(file, next, &told), QStringLiteral("appended"));
            const QByteArray all = contents(file);
            ASSERT_TRUE(all.startsWith(old));
            ASSERT_TRUE(all.endsWith(next));
            // Nothing of another program removed: what a cut did not take stays as it was.
            EXPECT_EQ(stopped.count(others), 1);
            EXPECT_EQ(all.count(others), 1);
            const bool cut = told.size() == 1 && told.first().cut();
            if (cut) {
                EXPECT_EQ(all, old + next);
            } else {
                EXPECT_TRUE(all.startsWith(old + stopped));
            }
            const QString wrong = appendsteps::toldTrue(cut ? QByteArray() : stopped, old.size(), told, kill > steps.finalAt, false);
            EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString() << " | told: "
                                         << (told.isEmpty() ? std::string("nothing")
                                                            : safefile::appendRepairText(told.first()).toStdString());
            const qsizetype firstRun = stopped.indexOf("RUN"), firstOther = stopped.indexOf("OTH");
            if (firstRun >= 0 && firstOther >= 0 && firstOther < firstRun)
                ++displacedSeen;
        }
    }
    // The generator reached the case the record once missed: a block behind another program's bytes.
    EXPECT_GT(displacedSeen, 0);
}

// Another program's NUL bytes at the file's end (a kill stopped the run; no power cut came): some
// program's data, never cut, never told as lost data nor as cut; the run's bytes before them are
// told as the run's, another program's behind them.
TEST_F(AppendInterleave, anotherProgramsNulBytesAfterAKillAreKeptAndNotToldAsLostData)
{
    const QByteArray old = records("OLD", 0, 3), nuls(300, '\0');
    const struct Case {
        const char *name;
        int killAtWrite;   // 1: before the run's first byte
    } cases[] = {{"none of the run's bytes there", 1}, {"two blocks of the run there", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("nul.dat"));
        ASSERT_TRUE(write(file, old));
        ASSERT_TRUE(!nalotest::inOtherProcess([&] {
            appendsteps::killAt(Step::Write, c.killAtWrite);
            Appender a;
            if (a.open(file, 1000) == Appender::Opened::Done)
                a.write(records("RUN", 0, 3000)) && a.commit();
        }));
        ASSERT_TRUE(appendBytes(file, nuls));
        const QByteArray stopped = contents(file);
        QList<Appender::Repair> told;
        ASSERT_EQ(appendsteps::appendTo(file, records("NEW", 0, 1), &told), QStringLiteral("appended"));
        const QByteArray all = contents(file);
        EXPECT_TRUE(all.startsWith(stopped)) << "bytes were removed";
        for (const Appender::Repair &r : told) {
            const QString text = safefile::appendRepairText(r);
            EXPECT_EQ(r.nulBytes, 0);
            EXPECT_FALSE(r.cut());
            EXPECT_FALSE(text.contains(QStringLiteral("停電"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("取り消しました"))) << text.toStdString();
        }
        if (c.killAtWrite == 1) {
            EXPECT_TRUE(told.isEmpty());
        } else {
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.first().found, Appender::Found::Left);
            EXPECT_EQ(told.first().runEnd, stopped.size() - nuls.size());
        }
        QFile::remove(file);
    }
}

// A receiver that reads or empties the file under a flock(2) lock, shared or exclusive, holds the
// append off as one under a POSIX or open-file-description lock does: the append waits, and goes on
// once the lock is let go.
TEST_F(AppendInterleave, theAppendWaitsForFlockLocksToo)
{
    const QString file = dir.file(QStringLiteral("locked.dat"));
    ASSERT_TRUE(write(file, "OLD\r\n"));
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
        const int fd = ::open(enc(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, kind), 0);
        {
            Appender a;
            EXPECT_EQ(a.open(file, 100), Appender::Opened::Busy);
        }
        ::close(fd);
        EXPECT_EQ(appendsteps::appendTo(file, "NEW\r\n"), QStringLiteral("appended"));
    }
    EXPECT_EQ(contents(file), "OLD\r\nNEW\r\nNEW\r\n");
    // And the append's own flock lock holds off a receiver that asks for one.
    Appender a;
    ASSERT_EQ(a.open(file, 100), Appender::Opened::Done);
    const int fd = ::open(enc(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
    a.rollBack();
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    ::close(fd);
}

// Clerk b (umask 022) makes the export file in a folder clerk a's group shares (set-gid, or one the
// group may write and b is a member of): the file takes the folder's group with read and write for
// it, so that clerk a's appending export is not refused. In a folder no group shares, the umask's
// rights stand.
TEST_F(AppendInterleave, aNewFileInAGroupSharedFolderTakesTheFoldersGroupRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks are other accounts";
    const gid_t groupA = 1001;
    const struct Case {
        const char *name;
        mode_t folderMode;
        bool bInGroup;
        bool aMayAppend;
    } cases[] = {
        {"set-gid folder of a's group", 02775, false, true},
        {"group-writable folder of a group b is in", 0775, true, true},
        {"folder no group may write", 0755, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.file(QStringLiteral("shared%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(enc(folder).constData(), 1002, groupA), 0);
        ASSERT_EQ(::chmod(enc(folder).constData(), c.folderMode), 0);
        const QString file = folder + QStringLiteral("/export.dat");
        const auto as = [&](uid_t uid, gid_t gid, const std::vector<gid_t> &groups, const QByteArray &bytes, bool append) {
            return nalotest::inOtherProcess([&] {
                if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    throw std::runtime_error("no account");
                ::umask(022);
                if (append) {
                    if (appendsteps::appendTo(file, bytes) != QStringLiteral("appended"))
                        throw std::runtime_error("refused");
                    return;
                }
                safefile::Keeping keeping;
                keeping.folderGroup = true;
                safefile::NewFile f;
                if (!f.open(file, keeping) || !f.write(bytes) || !f.commit())
                    throw std::runtime_error("refused");
            });
        };
        for (const bool append : {true, false}) {
            SCOPED_TRACE(append ? "appending export" : "overwriting export");
            QFile::remove(file);
            const std::vector<gid_t> bGroups = c.bInGroup ? std::vector<gid_t>{groupA} : std::vector<gid_t>{};
            ASSERT_TRUE(as(1002, 1002, bGroups, "B\r\n", append));
            struct stat st {};
            ASSERT_EQ(::stat(enc(file).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.aMayAppend ? 0664u : 0644u);
            EXPECT_EQ(st.st_gid, c.aMayAppend ? groupA : gid_t(1002));
            EXPECT_EQ(as(1001, 1001, {}, "A\r\n", true), c.aMayAppend);
            EXPECT_EQ(contents(file), c.aMayAppend ? QByteArray("B\r\nA\r\n") : QByteArray("B\r\n"));
        }
    }
}

namespace {

// Runs f in a child with a small file system of the kind given mounted on folder: "tmpfs" (takes
// fallocate), "ext4" (takes it), "ext3" (takes none: the free room is looked at instead). Nothing
// when it cannot be made or mounted (root, mke2fs and a loop device are needed).
std::optional<QString> onSmallDisk(const QString &kind, const QString &folder, const std::function<QString()> &f,
                                   int blockBytes = 1024, int mebibytes = 4)
{
    if (!QDir().mkpath(folder))
        return std::nullopt;
    if (kind == QStringLiteral("tmpfs"))
        return ::geteuid() == 0 ? nalotest::inChildWithSmallDisk(folder, "4m", f) : std::nullopt;
    // The image in memory where there is a tmpfs for it (a sync then costs no disk flush); removed
    // once the child is done.
    const QString inMemory = QStringLiteral("/dev/shm/nalo-test-%1-%2.img").arg(::getpid()).arg(qHash(folder));
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    const std::string image = enc(shm ? inMemory : folder + QStringLiteral(".img")).toStdString();
    const auto removeImage = qScopeGuard([&] {
        if (shm)
            QFile::remove(inMemory);
    });
    if (!runQuietly({"mke2fs", "-q", "-F", "-t", kind.toStdString(), "-b", std::to_string(blockBytes), image,
                     std::to_string(qint64(mebibytes) * 1024 * 1024 / blockBytes)}))
        return std::nullopt;
    return nalotest::inChildWithOwnMounts(
        [&] { return runQuietly({"mount", "-t", kind.toStdString(), "-o", "loop", image, enc(folder).toStdString()}); }, f);
}

// Fills the disk that holds folder but for about room bytes.
bool fillBut(const QString &folder, qint64 room)
{
    const QString name = folder + QStringLiteral("/filler");
    QFile::remove(name);
    const int fd = ::open(enc(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const QByteArray block(65536, 'z');
    qint64 size = 0;
    for (ssize_t n; fd >= 0 && (n = ::write(fd, block.constData(), size_t(block.size()))) > 0;)
        size += n;
    const bool ok = fd >= 0 && ::ftruncate(fd, off_t(qMax<qint64>(0, size - room))) == 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

}  // namespace

// A full disk part way through an append, with another program's ">>" before each step of the run:
// the run fails before a block's first byte, so no half record of the run is left and none of
// another program's is glued to one; its cut-back removes only its own bytes, and whatever of its
// records it could not remove is told with the file's length. On a file system that takes
// fallocate and on one that does not.
TEST_F(AppendInterleave, aFullDiskWithAnotherProgramAppendingNeverLeavesHalfARecord)
{
    for (const QString &kind : {QStringLiteral("tmpfs"), QStringLiteral("ext4"), QStringLiteral("ext3")}) {
        SCOPED_TRACE(kind.toStdString());
        const QString folder = dir.file(kind);
        const std::optional<QString> failures = onSmallDisk(kind, folder, [&] {
            QStringList wrong;
            const QString file = folder + QStringLiteral("/export.dat");
            const QByteArray old = records("OLD", 0, 3);
            for (int other = 1;; ++other) {
                QFile::remove(file);
                if (!write(file, old) || !fillBut(folder, 150 * 1024))
                    return QStringLiteral("no disk to fill");
                const QByteArray others = records("OTH", other, 1);
                int n = 0;
                bool otherTried = false, otherOk = false;
                safefile::setFaultHook([&](Step) {
                    if (++n == other) {
                        otherTried = true;
                        otherOk = appendBytes(file, others);
                    }
                    return 0;
                });
                Appender a;
                bool ok = a.open(file, 1000) == Appender::Opened::Done;
                for (int i = 0; ok && i < 10 * 648; ++i)
                    ok = a.write(records("RUN", i, 1));
                ok = ok && a.commit();
                const int error = errno;
                safefile::setFaultHook({});
                if (!otherTried)
                    break;
                const QString at = QStringLiteral("other program at step %1: ").arg(other);
                const QByteArray all = contents(file);
                if (ok || error != ENOSPC)
                    wrong << at + QStringLiteral("not refused as a full disk (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
                if (!all.startsWith(old))
                    wrong << at + QStringLiteral("old records touched");
                if (otherOk && all.count(others) != 1)
                    wrong << at + QStringLiteral("another program's record removed or cut");
                for (const QByteArray &line : all.split('\n'))
                    if (!line.isEmpty() && (line.size() != 100 || !line.endsWith('\r')) && !(line.startsWith("OTH") && !otherOk))
                        wrong << at + QStringLiteral("half a record: %1").arg(QString::fromLatin1(line.left(20)));
                const qsizetype runs = all.count("RUN");
                const QString text = safefile::appendFailureText(a, QStringLiteral("export.dat"), error);
                if (runs > 0 && (!a.leftBehindOthers() || !text.contains(QString::number(a.leftLength())) ||
                                 a.leftLength() != all.size()))
                    wrong << at + QStringLiteral("%1 records of the run left untold: %2").arg(runs).arg(text);
                if (runs > 0 && all.lastIndexOf("RUN") > all.indexOf("OTH"))
                    wrong << at + QStringLiteral("the run's records left where nothing follows them");
                if (other > 60)
                    break;
            }
            return wrong.join(QLatin1Char('\n'));
        });
        if (!failures) {
            if (kind == QStringLiteral("tmpfs") && ::geteuid() != 0)
                continue;
            GTEST_SKIP() << "no " << kind.toStdString() << " file system could be made and mounted here (needs root, mke2fs and a loop device)";
        }
        EXPECT_TRUE(failures->isEmpty()) << failures->toStdString();
    }
}

namespace {

// A run that holds its bytes back until its commit (as an export does): "appended", "failed", or
// what open() said.
QString heldAppend(const QString &file, const QByteArray &bytes, QList<Appender::Repair> *told = nullptr,
                   Appender *appender = nullptr)
{
    Appender own;
    Appender &a = appender ? *appender : own;
    a.setHoldBack(true);
    const Appender::Opened opened = a.open(file, 1000);
    if (told)
        *told = a.repaired();
    if (opened != Appender::Opened::Done)
        return QStringLiteral("refused %1").arg(int(opened));
    bool ok = true;
    for (qsizetype at = 0; ok && at < bytes.size(); at += 101)
        ok = a.write(bytes.mid(at, 101));   // a record at a time
    ok = ok && a.commit();
    if (told)
        *told = a.repaired();
    return ok ? QStringLiteral("appended") : QStringLiteral("failed");
}

}  // namespace

bool AppendInterleave::killedBehind(const QString &file, const QByteArray &run, int at, const QByteArray &behind)
{
    return !nalotest::inOtherProcess([&] {
        int n = 0;
        safefile::setFaultHook([&](Step) {
            if (++n == at) {
                if (!behind.isEmpty() && !appendBytes(file, behind))
                    ::_exit(3);
                ::raise(SIGKILL);
            }
            return 0;
        });
        heldAppend(file, run);
    });
}

// A run that holds its bytes back, with another program's ">>" before each step of it, stopped
// there: killed at that step or at the next, or that step failing (a full disk, an I/O error). Then
// the next run holding back the same records, as an export of the same rows again does. Promise:
// every byte of the other program kept; every record of the run in the file exactly once where the
// stopped run's bytes were proven (cut back, or kept where another program's follow them and only
// the rest appended); a record twice only inside a range told as one that may hold the stopped run's
// bytes; and every text true. For runs of several lengths, since where the last block ends matters
// (each its own share): a block exactly full (648 records of 101 bytes), one record past it, all
// held back in the stage (2,596 are the first it takes, 4 blocks' bytes), the stage and more than a
// block behind it; the last two past the sync before the fifth block.
namespace {
class AppendInterleaveHeldBack : public AppendInterleave, public ::testing::WithParamInterface<int> {};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Records, AppendInterleaveHeldBack, ::testing::Values(648, 649, 2596, 3300));

TEST_P(AppendInterleaveHeldBack, aHeldBackRunStoppedAnywhereLeavesEveryRecordOnceAfterTheNextRun)
{
    const int count = GetParam();
    SCOPED_TRACE(QStringLiteral("a run of %1 records").arg(count).toStdString());
    const QString file = dir.file(QStringLiteral("held.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, count);
    ASSERT_TRUE(write(file, old));
    int steps = 0;
    safefile::setFaultHook([&](Step) {
        ++steps;
        return 0;
    });
    ASSERT_EQ(heldAppend(file, run), QStringLiteral("appended"));
    safefile::setFaultHook({});
    // The run's bytes went in their blocks (room, record, write each) between its record and its end.
    ASSERT_GE(steps, 8 + 3 * ((count + 647) / 648));
    enum Stop { KillHere, KillNext, FailHere };
    int resumed = 0;
    for (int other = 1; other <= steps; ++other) {
        for (const Stop stop : {KillHere, KillNext, FailHere}) {
            SCOPED_TRACE(QStringLiteral("other program at step %1, %2")
                             .arg(other)
                             .arg(stop == KillHere ? "killed there" : stop == KillNext ? "killed a step later" : "the step fails")
                             .toStdString());
            ASSERT_TRUE(write(file, old));
            const QByteArray others = records("OTH", other, 1);
            QString failureText;
            qint64 leftFrom = -1, leftTo = -1;
            bool outlived = false;   // a failing step the run outlives (its record's removal): finished
            const auto stopped = [&](int n) {
                if (n == other && !appendBytes(file, others))
                    ::_exit(3);
            };
            if (stop == FailHere) {
                int n = 0;
                safefile::setFaultHook([&](Step) {
                    stopped(++n);
                    return n == other ? EIO : 0;
                });
                Appender a;
                const QString result = heldAppend(file, run, nullptr, &a);
                safefile::setFaultHook({});
                outlived = result == QStringLiteral("appended");
                if (result == QStringLiteral("failed")) {
                    failureText = safefile::appendFailureText(a, QStringLiteral("held.dat"), EIO);
                    if (a.leftBehindOthers()) {
                        leftFrom = a.oldLength();
                        leftTo = a.leftLength();
                        // The range told as the run's holds its records alone, another program's behind.
                        if (a.leftRunEnd() > a.oldLength()) {
                            const QByteArray left = contents(file).mid(a.oldLength(), a.leftRunEnd() - a.oldLength());
                            EXPECT_FALSE(left.contains("OTH")) << failureText.toStdString();
                            EXPECT_TRUE(contents(file).mid(a.leftRunEnd()).startsWith("OTH")) << failureText.toStdString();
                            EXPECT_TRUE(failureText.contains(QString::number(a.leftRunEnd()))) << failureText.toStdString();
                        }
                    }
                }
            } else {
                const int killAt = stop == KillHere ? other : other + 1;
                ASSERT_TRUE(!nalotest::inOtherProcess([&] {
                    int n = 0;
                    safefile::setFaultHook([&](Step) {
                        stopped(++n);
                        if (n == killAt)
                            ::raise(SIGKILL);
                        return 0;
                    });
                    heldAppend(file, run);
                }) || killAt > steps);
            }
            const QByteArray before = contents(file);
            QList<Appender::Repair> told;
            ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
            const QByteArray all = contents(file);
            ASSERT_TRUE(all.startsWith(old));
            EXPECT_EQ(all.count(others), before.count(others));
            EXPECT_LE(all.count(others), 1);
            // A run killed once its final length lasted had finished: the next one adds the records
            // again, as a second export of the same rows does.
            const bool finished = outlived || (stop != FailHere && told.isEmpty() && before.count("RUN") == count);
            if (stop != FailHere) {
                const bool wasCut = told.size() == 1 && told.first().cut();
                const QString wrong = appendsteps::toldTrue(wasCut ? QByteArray() : before.mid(old.size()), old.size(), told, finished, false);
                EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
            }
            if (finished)
                continue;
            // Records twice only where a range was told in doubt, or left by a failure as told.
            expectEachRecordOnce(all, old.size(), run, told, leftFrom, leftTo, &resumed);
        }
    }
    // The generator reached the case the mend is for: a stopped run's records kept, with only the
    // rest appended behind another program's record.
    EXPECT_GT(resumed, 0);
}

// A file an append makes takes its name only whole: another program that opens the name (">>",
// making it where it is missing) at any step of the run, and writes only after the run ended (whole,
// failed at that step, its first block refused by a full disk, or killed there), finds its record in
// the file under the name: never in a file the run made and removed. The run's records are there
// all or not at all, and nothing else is left in the folder.
TEST_F(AppendInterleave, aFileAnAppendMakesTakesItsNameOnlyWholeSoAnotherProgramsRecordIsNeverLost)
{
    const QString file = dir.file(QStringLiteral("new.dat"));
    const QByteArray run = records("RUN", 0, 1500), others = records("OTH", 0, 1);
    int steps = 0;
    safefile::setFaultHook([&](Step) {
        ++steps;
        return 0;
    });
    ASSERT_EQ(appendsteps::appendTo(file, run), QStringLiteral("appended"));
    safefile::setFaultHook({});
    enum Stop { Whole, FailHere, FirstBlockRefused, KillHere };
    for (int other = 1; other <= steps; ++other) {
        for (const Stop stop : {Whole, FailHere, FirstBlockRefused, KillHere}) {
            SCOPED_TRACE(QStringLiteral("other program opens at step %1, stop %2").arg(other).arg(int(stop)).toStdString());
            QFile::remove(file);
            int held = -1;
            const auto hook = [&](int n, Step s) {
                if (n == other && held < 0)
                    held = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                if (stop == FailHere && n == other)
                    return EIO;
                if (stop == FirstBlockRefused && n >= other && s == Step::Reserve)
                    return ENOSPC;
                return 0;
            };
            bool whole = false;
            if (stop == KillHere) {
                // Killed at the step; the other program opens the name after the kill.
                int n = 0;
                nalotest::OtherProcess child([&] {
                    safefile::setFaultHook([&](Step) {
                        if (++n == other)
                            ::raise(SIGKILL);
                        return 0;
                    });
                    appendsteps::appendTo(file, run);
                });
                whole = child.wait();
                held = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            } else {
                int n = 0;
                safefile::setFaultHook([&](Step s) { return hook(++n, s); });
                Appender ap;
                whole = ap.open(file, 1000) == Appender::Opened::Done && ap.write(run) && ap.commit();
                // Named whole, its folder not synced: told as there (it may not last a power cut).
                whole = whole || ap.namedUnsynced();
                safefile::setFaultHook({});
            }
            ASSERT_GE(held, 0);
            ASSERT_EQ(::write(held, others.constData(), size_t(others.size())), others.size());
            ::close(held);
            const QByteArray all = contents(file);
            EXPECT_EQ(all.count(others), 1) << "the other program's record lost";
            // All of the run or nothing of it (a kill after the name was given leaves it whole).
            const bool runThere = all.contains(run);
            if (stop != KillHere) {
                EXPECT_EQ(runThere, whole);
            }
            EXPECT_EQ(all.size(), others.size() + (runThere ? run.size() : 0));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("new.dat")});
        }
    }
}

// Clerk b appends to a new export file at every step of clerk a's run that makes it, in a set-gid
// folder of their group (a's umask 022): b is never refused, the file has the folder's group with
// read and write for it when its name appears, and both clerks' records are in it once.
TEST_F(AppendInterleave, anotherClerksAppendWhileANewGroupFileIsMadeIsNeverRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks are other accounts";
    const gid_t group = 1001;
    const QString folder = dir.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(enc(folder).constData(), 0, group), 0);
    ASSERT_EQ(::chmod(enc(folder).constData(), 02775), 0);
    const QString file = folder + QStringLiteral("/export.dat");
    const QByteArray a = records("AAA", 0, 700), b = records("BBB", 0, 2);
    const auto become = [](uid_t uid) {
        const gid_t groups[] = {1001};
        if (::setgroups(1, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            throw std::runtime_error("no account");
        ::umask(022);
    };
    for (int step = 1;; ++step) {
        SCOPED_TRACE(QStringLiteral("clerk b at step %1 of a's run").arg(step).toStdString());
        QFile::remove(file);
        int toParent[2], toChild[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        nalotest::OtherProcess clerkA([&] {
            become(1001);
            int n = 0;
            // Up to the step that gives the file its name; once it has it, another clerk waits for
            // the run's lock as for any append (a run held at a step here would hold b off).
            bool named = false;
            safefile::setFaultHook([&](Step s) {
                char byte = 's';
                named = named || s == Step::FolderSync;
                if (++n == step && !named && (::write(toParent[1], &byte, 1) != 1 || ::read(toChild[0], &byte, 1) != 1))
                    return EIO;
                return 0;
            });
            const bool ok = appendsteps::appendTo(file, a) == QStringLiteral("appended");
            const char end = ok ? 'k' : 'f';
            if (::write(toParent[1], &end, 1) != 1 || !ok)
                throw std::runtime_error("clerk a's append failed");
        });
        char said = 0;
        ASSERT_EQ(::read(toParent[0], &said, 1), 1);
        const bool reached = said == 's';
        if (reached) {
            EXPECT_TRUE(nalotest::inOtherProcess([&] {
                become(1002);
                if (appendsteps::appendTo(file, b) != QStringLiteral("appended"))
                    throw std::runtime_error("clerk b refused");
            })) << "clerk b refused";
            ASSERT_EQ(::write(toChild[1], "c", 1), 1);
            ASSERT_EQ(::read(toParent[0], &said, 1), 1);
        }
        EXPECT_EQ(said, 'k');
        EXPECT_TRUE(clerkA.wait());
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            ::close(fd);
        struct stat st {};
        ASSERT_EQ(::stat(enc(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0664u);
        EXPECT_EQ(st.st_gid, group);
        const QByteArray all = contents(file);
        EXPECT_EQ(all.count(a), 1);
        if (!reached) {
            EXPECT_EQ(all, a);
            break;
        }
        EXPECT_EQ(all.count(b), 1);
        EXPECT_EQ(all.size(), a.size() + b.size());
    }
}

// A run stopped with another program's record behind its own (killed there), then a run holding
// back the same records that never reaches its commit: one of its rows cannot be built (the
// appender dropped before commit), or it is killed while it builds them; or a run of other rows
// killed the instant its final length was recorded (finished, its clerk never told). The clerk then
// exports the same rows again. Promise: the stopped run's records are kept for that export as they
// were for the one that did not finish: every record of the run in the file exactly once, the other
// program's once, outside any range told as in doubt.
TEST_F(AppendInterleave, aStoppedRunsRecordsAreKeptThroughARunThatNeverCommits)
{
    const QString file = dir.file(QStringLiteral("again.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 1500), others = records("OTH", 0, 1);
    ASSERT_TRUE(write(file, old));
    int steps = 0;
    safefile::setFaultHook([&](Step) {
        ++steps;
        return 0;
    });
    ASSERT_EQ(heldAppend(file, run), QStringLiteral("appended"));
    safefile::setFaultHook({});
    enum Between { RowFails, KilledBuilding, KilledFinished };
    int resumed = 0;
    for (int other = 1; other <= steps; ++other) {
        for (const Between between : {RowFails, KilledBuilding, KilledFinished}) {
            SCOPED_TRACE(QStringLiteral("first run killed at step %1 behind another program's record, %2")
                             .arg(other)
                             .arg(between == RowFails         ? "the next run's row fails"
                                  : between == KilledBuilding ? "the next run killed building"
                                                              : "a run of other rows killed once its final length lasted")
                             .toStdString());
            ASSERT_TRUE(write(file, old));
            ASSERT_TRUE(killedBehind(file, run, other, others));
            const bool whole = contents(file).count("RUN") == 1500;
            const auto building = [&] {
                Appender a;
                a.setHoldBack(true);
                if (a.open(file, 1000) != Appender::Opened::Done)
                    return false;
                if (!a.write(run.left(run.size() / 2)))
                    return false;
                if (between == KilledBuilding)
                    ::raise(SIGKILL);
                return true;   // the row after these fails: the appender goes without commit()
            };
            if (between == RowFails) {
                ASSERT_TRUE(building());
            } else if (between == KilledBuilding) {
                nalotest::inOtherProcess([&] { building(); });
            } else {
                ASSERT_FALSE(nalotest::inOtherProcess([&] {
                    safefile::setFaultHook([&](Step s) {
                        char text[4096] = {};
                        if (s == Step::Journal && ::getxattr(enc(file).constData(), "user.nalo5.append", text, sizeof text - 1) > 0 &&
                            QByteArray(text).split(' ').value(1) != "-")
                            ::raise(SIGKILL);
                        return 0;
                    });
                    heldAppend(file, records("NEW", 0, 700));
                })) << "the run of other rows was not killed once its final length lasted";
            }
            QList<Appender::Repair> told;
            ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
            const QByteArray all = contents(file);
            ASSERT_TRUE(all.startsWith(old));
            EXPECT_EQ(all.count(others), 1);
            // Killed once its final length lasted, the first run had finished: the next export of the
            // same rows adds them again.
            if (whole && told.isEmpty())
                continue;
            expectEachRecordOnce(all, old.size(), run, told, -1, -1, &resumed);
        }
    }
    EXPECT_GT(resumed, 0);
}

// A run stopped with another program's record behind its own (killed there), then the clerk exports
// fewer of the same rows (the first of them, unchanged), or the first of them and then other rows:
// those first records are in the file already, proven the stopped run's. Promise: each of the
// export's records in the file once (the first ones kept where they are, only the others appended),
// every record of the stopped run still there, and the clerk told where the stopped run's records
// beyond the kept ones lie.
TEST_F(AppendInterleave, fewerOfTheSameRowsAfterAStoppedRunAreNotWrittenTwice)
{
    const QString file = dir.file(QStringLiteral("fewer.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 4000), others = records("OTH", 0, 1);
    const QByteArray first = run.left(run.indexOf("RUN00000100"));
    const struct Case {
        const char *name;
        QByteArray next;
        bool keptAll;
    } cases[] = {
        {"the first 100 rows", first, true},
        {"the first 100 rows, then other rows", first + records("NEW", 0, 700), false},
    };
    int checked = 0;
    for (int other = 4; other <= 30; ++other) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("first run killed at step %1, then %2").arg(other).arg(c.name).toStdString());
            ASSERT_TRUE(write(file, old));
            killedBehind(file, run, other, others);
            // Only where the stopped run's kept records hold all of the first rows.
            const QByteArray before = contents(file);
            if (before.indexOf(first) != old.size() || before.count("RUN") == 4000)
                continue;
            ++checked;
            QList<Appender::Repair> told;
            ASSERT_EQ(heldAppend(file, c.next, &told), QStringLiteral("appended"));
            const QByteArray all = contents(file);
            const QHash<QByteArray, int> counts = lineCounts(all);
            for (const QByteArray &line : c.next.split('\n')) {
                if (!line.isEmpty()) {
                    EXPECT_EQ(counts.value(line), 1) << line.left(11).toStdString();
                }
            }
            EXPECT_TRUE(all.startsWith(before)) << "bytes of the stopped run or the other program removed";
            EXPECT_EQ(all.count(others), 1);
            ASSERT_EQ(told.size(), 1);
            const Appender::Repair &r = told.first();
            EXPECT_TRUE(r.resumed);
            EXPECT_EQ(r.keptAll, c.keptAll);
            EXPECT_EQ(r.keptTo, old.size() + first.size());
            // The stopped run's records beyond the kept ones are told where they lie.
            EXPECT_EQ(before.mid(r.keptTo, r.runEnd - r.keptTo), before.mid(old.size() + first.size(), before.indexOf("OTH") - old.size() - first.size()));
            const QString text = safefile::appendRepairText(r);
            for (const qint64 at : {r.length, r.keptTo, r.runEnd, r.end})
                EXPECT_TRUE(text.contains(QString::number(at))) << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("何も追加していません")), c.keptAll) << text.toStdString();
        }
    }
    EXPECT_GT(checked, 0);
}

// A run stopped with another program's record behind its own (killed there), then a run holding
// back the same records stopped too, at every step of it: killed there, or another program's record
// coming there and the run killed. Then the clerk exports the same rows once more. Promise: the first
// run's records are never written twice untold: the second run's record keeps them on, so the third
// run keeps them (or tells where they lie); every other program's record once.
TEST_F(AppendInterleave, aSecondStopKeepsTheFirstStoppedRunsRecordsForTheNextRun)
{
    const QString file = dir.file(QStringLiteral("twice.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 1500);
    const QByteArray others = records("OTH", 0, 1), later = records("OTH", 1, 1);
    const auto stopAt = [&](int at, const QByteArray &behind) { return killedBehind(file, run, at, behind); };
    // The first stops that leave some of the run's records, not all, with the other program's behind.
    QList<int> firsts;
    for (int at = 1; stopAt(at, others) || at == 1; ++at) {
        const QByteArray left = contents(file);
        if (left.indexOf("RUN") == old.size() && left.indexOf("OTH") > old.size() && left.count("RUN") < 1500)
            firsts.append(at);
        ASSERT_TRUE(write(file, old));
    }
    ASSERT_FALSE(firsts.isEmpty());
    int earlierTold = 0, resumed = 0;
    for (const int first : {firsts.first(), firsts.last()}) {
        for (const bool otherAgain : {false, true}) {
            for (int second = 1;; ++second) {
                SCOPED_TRACE(QStringLiteral("first run killed at step %1, the second at step %2%3")
                                 .arg(first)
                                 .arg(second)
                                 .arg(otherAgain ? ", another program's record before it" : "")
                                 .toStdString());
                ASSERT_TRUE(write(file, old));
                ASSERT_TRUE(stopAt(first, others));
                // Past the second run's last step: it finished, and the next is a further export.
                if (!stopAt(second, otherAgain ? later : QByteArray()))
                    break;
                QList<Appender::Repair> told;
                ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
                const QByteArray all = contents(file);
                ASSERT_TRUE(all.startsWith(old));
                EXPECT_EQ(all.count(others), 1);
                EXPECT_EQ(all.count(later), otherAgain ? 1 : 0);
                for (const Appender::Repair &r : told)
                    earlierTold += r.earlier ? 1 : 0;
                // The second run killed once its final length lasted had finished: the third adds
                // the records again, as a further export of the same rows does.
                if (!told.isEmpty())
                    expectEachRecordOnce(all, old.size(), run, told, -1, -1, &resumed);
            }
        }
    }
    // The generator reached the case the record's kept ranges are for, and kept records through it.
    EXPECT_GT(earlierTold, 0);
    EXPECT_GT(resumed, 0);
}

namespace {
// A run holding back run, killed before its second block's write with behind appended first (one
// block of it in, another program's record behind it). False where the run was not killed.
bool killedAfterOneBlock(const QString &file, const QByteArray &run, const QByteArray &behind)
{
    return !nalotest::inOtherProcess([&] {
        int writes = 0;
        safefile::setFaultHook([&](Step step) {
            if (step == Step::Write && ++writes == 2) {
                if (!appendBytes(file, behind))
                    ::_exit(3);
                ::raise(SIGKILL);
            }
            return 0;
        });
        heldAppend(file, run);
    });
}
}  // namespace

// Runs holding back the same records stopped one after another, each killed while its bytes go in
// (one block of them written, another program's record then appended behind it): each keeps the
// ranges of those before it and adds one of its own. Then the clerk exports the same rows once more.
// Promise: every record of the run in the file exactly once (the stopped runs' ranges kept, one
// after another, only the rest appended), and every other program's record once; as many stops in
// a row as the record keeps ranges for. Past that (ten stops), the ranges it has no room for are
// merged into one told as one that may hold both programs' records: every stopped run's start is
// told, and a record twice lies only in a range told.
TEST_F(AppendInterleave, stopsInARowKeepEachStoppedRunsRecordsOnce)
{
    const QString file = dir.file(QStringLiteral("chain.dat"));
    // Each stop writes one block (648 records of 101 bytes): records for every stop and some more.
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 11 + 100);
    for (const int stops : {2, 3, 4, 8, 10}) {
        SCOPED_TRACE(QStringLiteral("%1 stops in a row").arg(stops).toStdString());
        ASSERT_TRUE(write(file, old));
        for (int s = 0; s < stops; ++s)
            ASSERT_TRUE(killedAfterOneBlock(file, run, records("OTH", s, 1)));
        const QByteArray before = contents(file);
        ASSERT_EQ(before.count("OTH"), stops);
        QList<Appender::Repair> told;
        ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
        const QByteArray all = contents(file);
        ASSERT_TRUE(all.startsWith(before)) << "bytes of a stopped run or the other program removed";
        if (stops > 8) {
            // Each stopped run's start: the old end, and the end of each other program's record but the last.
            QList<qsizetype> starts{old.size()};
            for (qsizetype o = before.indexOf("OTH"); o >= 0; o = before.indexOf("OTH", o + 1))
                if (o + 101 < before.size())
                    starts.append(o + 101);
            ASSERT_EQ(starts.size(), stops);
            for (const qsizetype at : starts)
                EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(),
                                        [&](const Appender::Repair &r) { return r.length <= at && at < r.end; }))
                    << "the stopped run's records from " << at << " untold";
            int resumed = 0;
            expectEachRecordOnce(all, old.size(), run, told, -1, -1, &resumed);
            EXPECT_GE(resumed, 7);
            continue;
        }
        const QHash<QByteArray, int> counts = lineCounts(all);
        int twice = 0;
        for (const QByteArray &line : run.split('\n'))
            if (!line.isEmpty() && counts.value(line) != 1)
                ++twice;
        EXPECT_EQ(twice, 0) << "records not once";
        // Every stopped run's range told, each kept.
        ASSERT_EQ(told.size(), stops);
        for (const Appender::Repair &r : told) {
            EXPECT_TRUE(r.resumed) << r.length;
            const QString text = safefile::appendRepairText(r);
            for (const qint64 at : {r.length, r.runEnd})
                EXPECT_TRUE(text.contains(QString::number(at))) << text.toStdString();
        }
    }
}

// Two stops in a row (the second run's record keeps the first's range on), then another program
// rewrites a byte in place (the same length) at every kind of place: inside the first stopped
// run's range (before the bytes the second run's record sums, and among them), in the other
// program's record between the ranges, inside the second run's own bytes and in the record behind
// them. Then the clerk exports the same rows again. Promise: a changed range is never kept as the
// run's, nor passed over untold: the clerk is told it may hold the stopped run's records and other
// bytes; a range whose own bytes are unchanged is kept (its records not written again), however
// stale the change made the record; a record twice lies only in a range told.
void AppendInterleave::changedInPlaceIsTold(const std::vector<ChangedAt> &cases)
{
    const QString file = dir.file(QStringLiteral("changed.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 3);
    for (const ChangedAt &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(file, old));
        ASSERT_TRUE(killedAfterOneBlock(file, run, records("OTH", 0, 1)));
        ASSERT_TRUE(killedAfterOneBlock(file, run, records("OTH", 1, 1)));
        QByteArray before = contents(file);
        const qint64 firstEnd = before.indexOf("OTH00000000"), secondEnd = before.indexOf("OTH00000001");
        const qint64 starts[] = {old.size(), firstEnd, firstEnd + 101, secondEnd};
        const qint64 ends[] = {firstEnd, firstEnd + 101, secondEnd, before.size()};
        const qint64 at = c.offset < 0 ? ends[c.part] + c.offset : starts[c.part] + c.offset;
        ASSERT_LT(at, ends[c.part]);
        before[at] = before[at] == 'X' ? 'Y' : 'X';
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));   // in place: the same inode, no truncation
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write(before.mid(at, 1)), 1);
        }
        QList<Appender::Repair> told;
        ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
        const QByteArray all = contents(file);
        ASSERT_TRUE(all.startsWith(before));
        // Every stopped run's start told, its range kept or told in doubt.
        for (const qint64 start : {starts[0], starts[2]})
            EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(), [&](const Appender::Repair &r) { return r.length == start; }))
                << "the range from " << start << " passed over untold";
        int resumed = 0;
        expectEachRecordOnce(all, old.size(), run, told, -1, -1, &resumed);
        if (c.part == 0) {
            const auto changed = std::find_if(told.cbegin(), told.cend(), [&](const Appender::Repair &r) {
                return r.length == old.size() && !r.resumed && r.end > firstEnd;
            });
            ASSERT_NE(changed, told.cend()) << "the changed range was passed over untold";
            EXPECT_EQ(changed->found, Appender::Found::InDoubt);
            const QString text = safefile::appendRepairText(*changed);
            EXPECT_TRUE(text.contains(QString::number(changed->length)) && text.contains(QString::number(changed->end)))
                << text.toStdString();
            EXPECT_EQ(resumed, 0) << "a changed range kept as the run's";
        } else if (c.part != 2) {
            // Both ranges unchanged: both kept, none of their records written again.
            EXPECT_EQ(resumed, 2);
            const QHash<QByteArray, int> counts = lineCounts(all);
            for (const QByteArray &line : run.split('\n')) {
                if (!line.isEmpty()) {
                    EXPECT_EQ(counts.value(line), 1) << line.left(11).toStdString();
                }
            }
        }
        for (const Appender::Repair &r : told) {
            const QString text = safefile::appendRepairText(r);
            EXPECT_TRUE(text.contains(QString::number(r.length))) << text.toStdString();
        }
    }
}

TEST_F(AppendInterleave, aKeptRangeAnotherProgramChangedInPlaceIsToldNotDropped)
{
    changedInPlaceIsTold({{"the first range's first byte, before the bytes the second run's record sums", 0, 0}});
}

// Within the 64 KiB before the second run's start (the bytes its record's sum covers) a change makes
// that record stale for cutting, never for keeping or telling: each range whose own digest holds is
// kept, a changed one told. And a change after the second run's start.
TEST_F(AppendInterleave, aKeptRangeChangedInPlaceWithinTheLaterRunsSummedBytesIsToldNotDropped)
{
    changedInPlaceIsTold({{"a record inside the first range", 0, 101 * 40 + 5},
                          {"the first range's last line end", 0, -1},
                          {"the other program's record between the ranges", 1, 5},
                          {"the second run's first page, behind its first bytes", 2, 101},
                          {"a record inside the second run's bytes", 2, 101 * 300 + 5},
                          {"the other program's record behind the second run's", 3, 5}});
}

// A run stopped with another program's record behind its block, then the clerk's next export of the
// same rows failing at each of its steps (an error of the disk, a full disk: its own bytes taken
// back) or killed there. Then the clerk exports once more. Promise: the failed or killed run never
// drops the stopped run's range it kept on: the export after it keeps those records (each record
// once), or the second run finished after all.
TEST_F(AppendInterleave, aRunThatFailsAfterAStopLeavesTheStoppedRangeForTheNextRun)
{
    const QString file = dir.file(QStringLiteral("failing.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 3);
    int failed = 0;
    for (const int error : {EIO, ENOSPC, 0}) {   // 0: killed at the step
        for (int step = 1;; ++step) {
            SCOPED_TRACE(QStringLiteral("the second run's step %1 fails (%2)").arg(step).arg(error ? error : SIGKILL).toStdString());
            ASSERT_TRUE(write(file, old));
            ASSERT_TRUE(killedAfterOneBlock(file, run, records("OTH", 0, 1)));
            if (error == 0) {
                if (!killedBehind(file, run, step, QByteArray()))
                    break;   // past its last step
            } else {
                int n = 0;
                safefile::setFaultHook([&](Step) { return ++n == step ? error : 0; });
                const QString second = heldAppend(file, run);
                safefile::setFaultHook({});
                if (step > n)
                    break;   // past its last step
                if (second != QStringLiteral("failed"))
                    continue;   // it outlived the failure: finished
            }
            const QByteArray before = contents(file);
            QList<Appender::Repair> told;
            ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
            const QByteArray all = contents(file);
            ASSERT_TRUE(all.startsWith(before));
            EXPECT_EQ(all.count("OTH"), 1);
            // Killed once its final length lasted, the second run had finished: the third adds the
            // records again, as a further export of the same rows does.
            if (error == 0 && told.isEmpty() && before.count("RUN") == 648 * 3)
                continue;
            ++failed;
            int resumed = 0;
            expectEachRecordOnce(all, old.size(), run, told, -1, -1, &resumed);
            EXPECT_EQ(resumed, 1) << "the stopped run's records not kept";
        }
    }
    EXPECT_GT(failed, 0);
}

// Two clerks on one group export file (a set-gid folder of their group, umask 022): clerk a's export
// stopped with another program's record behind its first block (killed there), or a's second
// export of the same rows killed after keeping it, or three stopped and a's next export failing
// (the disk's error) after its block's record merged the ranges for room; then clerk b exports the
// same rows. Promise: b reads and obeys a's repair record as a's next export would: every record
// once, the stopped ranges told and kept, the other program's records once.
TEST_F(AppendInterleave, anotherClerkKeepsAStoppedRangeOnAGroupFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the clerks are other accounts";
    const QString folder = dir.file(QStringLiteral("group"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(enc(folder).constData(), 0, 1001), 0);
    ASSERT_EQ(::chmod(enc(folder).constData(), 02775), 0);
    const QString file = folder + QStringLiteral("/export.dat");
    const QByteArray run = records("RUN", 0, 648 * 4);
    const auto as = [](uid_t uid, const std::function<void()> &f) {
        return nalotest::inOtherProcess([&] {
            const gid_t groups[] = {1001};
            if (::setgroups(1, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                throw std::runtime_error("no account");
            ::umask(022);
            f();
        });
    };
    // failedAfter: clerk a's next export failed on the disk's error at its first write, its block's
    // record too big until its ranges merged: its record of nothing written names them one by one.
    for (const auto &[stops, failedAfter] : {std::pair{1, false}, std::pair{2, false}, std::pair{3, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 of clerk a's exports stopped%2")
                         .arg(stops)
                         .arg(failedAfter ? QStringLiteral(", then one failed") : QString())
                         .toStdString());
        QFile::remove(file);
        ASSERT_TRUE(as(1001, [&] {
            if (appendsteps::appendTo(file, records("OLD", 0, 3)) != QStringLiteral("appended"))
                throw std::runtime_error("refused");
        }));
        for (int s = 0; s < stops; ++s)
            ASSERT_TRUE(as(1001, [&] {
                if (!killedAfterOneBlock(file, run, records("OTH", s, 1)))
                    throw std::runtime_error("not stopped");
            }));
        if (failedAfter) {
            ASSERT_TRUE(as(1001, [&] {
                int tries = 0;
                safefile::setFaultHook([&](Step step) {
                    if (step == Step::Progress && ++tries <= 4)
                        return E2BIG;
                    return step == Step::Write ? EIO : 0;
                });
                const QString how = heldAppend(file, run);
                safefile::setFaultHook({});
                if (how != QStringLiteral("failed") || tries < 4)
                    throw std::runtime_error("clerk a's export did not fail after merging");
            }));
        }
        const QByteArray before = contents(file);
        ASSERT_EQ(before.count("OTH"), stops);
        QList<Appender::Repair> told;
        ASSERT_TRUE(as(1002, [&] {
            if (heldAppend(file, run, &told) != QStringLiteral("appended") || told.size() != stops ||
                std::any_of(told.cbegin(), told.cend(), [](const Appender::Repair &r) { return !r.resumed; }))
                throw std::runtime_error("clerk b did not keep clerk a's stopped records");
        })) << "clerk b refused, or did not keep every stopped range";
        const QByteArray all = contents(file);
        ASSERT_TRUE(all.startsWith(before));
        const QHash<QByteArray, int> counts = lineCounts(all);
        for (const QByteArray &line : run.split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_EQ(counts.value(line), 1) << line.left(11).toStdString();
            }
        }
    }
}

// A run stopped so that the next append can only tell a range in doubt (another program's ">>" at
// each step of it, the run killed there: among these a block that went behind the other program's
// record), then the clerk's next export of the same rows stopped too before the clerk saw its box:
// killed at every step of it, or stopped on a row before its records go in. Then the clerk exports
// once more. Promise: the range in doubt is never dropped untold: the third export tells it again,
// and a record twice lies only in a range told.
TEST_F(AppendInterleave, aRangeInDoubtIsToldAgainAfterTheRunThatToldItStopped)
{
    const QString file = dir.file(QStringLiteral("doubt.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 3);
    // Another program's record before step `at` of a run, the run killed at the step after it.
    const auto stopAt = [&](int at) {
        return !nalotest::inOtherProcess([&] {
            int n = 0;
            safefile::setFaultHook([&](Step) {
                if (++n == at && !appendBytes(file, records("OTH", at, 1)))
                    ::_exit(3);
                if (n == at + 1)
                    ::raise(SIGKILL);
                return 0;
            });
            heldAppend(file, run);
        });
    };
    // A new file each time: a record a look left on the old one would change the steps of the next run.
    const auto fresh = [&] { return QFile::remove(file) && write(file, old); };
    ASSERT_TRUE(write(file, old));
    // The first stops whose next append tells a range in doubt.
    QList<int> doubts;
    for (int at = 1; stopAt(at) || at == 1; ++at) {
        Appender look;   // opened and let go: a run stopped before its records go in
        look.setHoldBack(true);
        ASSERT_EQ(look.open(file, 1000), Appender::Opened::Done);
        if (std::any_of(look.repaired().cbegin(), look.repaired().cend(),
                        [](const Appender::Repair &r) { return r.found == Appender::Found::InDoubt; }))
            doubts.append(at);
        ASSERT_TRUE(fresh());
    }
    ASSERT_FALSE(doubts.isEmpty());
    int toldAgain = 0;
    for (const int first : {doubts.first(), doubts.last()}) {
        for (int second = 0;; ++second) {   // 0: stopped on a row, its records never going in
            SCOPED_TRACE(QStringLiteral("first run stopped at step %1, the second at step %2").arg(first).arg(second).toStdString());
            ASSERT_TRUE(fresh());
            ASSERT_TRUE(stopAt(first));
            if (second == 0) {
                Appender a;
                a.setHoldBack(true);
                ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
                ASSERT_TRUE(a.write(run.left(101 * 700)));
            } else if (!killedBehind(file, run, second, QByteArray())) {
                break;   // past its last step: it finished and told the clerk
            }
            const QByteArray before = contents(file);
            QList<Appender::Repair> told;
            ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
            const auto doubt = std::find_if(told.cbegin(), told.cend(), [&](const Appender::Repair &r) {
                return r.found == Appender::Found::InDoubt && r.length == old.size();
            });
            ASSERT_NE(doubt, told.cend()) << "the range in doubt dropped untold";
            ++toldAgain;
            // Killed once its final length lasted, the second run had finished: the third adds the
            // records again, as a further export of the same rows does.
            if (before.contains(run))
                continue;
            int resumed = 0;
            expectEachRecordOnce(contents(file), old.size(), run, told, -1, -1, &resumed);
        }
    }
    EXPECT_GT(toldAgain, 2);
}


// A run killed once its second block was written (no other program's bytes), then another program
// changes a byte of that block in place (within its first 64 bytes, the record's head of it, and
// behind them); then the clerk exports the same rows again. Promise: the changed block is never
// told as another program's bytes (its other pages are still the run's, by their own digests): the
// clerk is told a range that may hold both, and a record twice lies only in a range told.
TEST_F(AppendInterleave, aChangeInPlaceAtAStoppedBlocksStartIsNeverToldAsAnotherProgramsBytes)
{
    const QString file = dir.file(QStringLiteral("head.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 3);
    for (const qint64 offset : {0, 5, 63, 64, 200}) {
        SCOPED_TRACE(QStringLiteral("a byte changed %1 bytes into the stopped run's second block").arg(offset).toStdString());
        ASSERT_TRUE(QFile::remove(file) || !QFile::exists(file));
        ASSERT_TRUE(write(file, old));
        ASSERT_TRUE(!nalotest::inOtherProcess([&] {
            appendsteps::killAt(Step::Write, 3);
            heldAppend(file, run);
        }));
        const qint64 at = old.size() + 648 * 101 + offset;
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));   // in place: the same inode, the same length
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write("X", 1), 1);
        }
        QList<Appender::Repair> told;
        ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
        ASSERT_FALSE(told.isEmpty());
        for (const Appender::Repair &r : told)
            EXPECT_FALSE(r.found == Appender::Found::Left && r.runEnd <= at && at < r.end)
                << "told as another program's bytes: " << safefile::appendRepairText(r).toStdString();
        int resumed = 0;
        expectEachRecordOnce(contents(file), old.size(), run, told, -1, -1, &resumed);
    }
}


namespace {

// Another program's extended attribute on file ("user.other", size bytes; none for 0): it takes the
// room the file system gives the file's attributes. False when it could not be set.
bool plantAttribute(const QString &file, qsizetype size)
{
    if (size == 0)
        return ::removexattr(enc(file).constData(), "user.other") == 0 || errno == ENODATA;
    const QByteArray value(size, 'x');
    return ::setxattr(enc(file).constData(), "user.other", value.constData(), size_t(size), 0) == 0;
}

// Plants the largest such attribute that still fits beside what the file's attributes hold now, less
// spare bytes; its size (-1 when none fits).
qsizetype plantToTheBrim(const QString &file, qsizetype spare)
{
    plantAttribute(file, 0);
    qsizetype fits = 0, fails = 64 * 1024;
    while (fails - fits > 1) {
        const qsizetype size = (fits + fails) / 2;
        (plantAttribute(file, size) ? fits : fails) = size;
    }
    return fits > spare && plantAttribute(file, fits - spare) ? fits - spare : -1;
}

// The file's bytes and its repair record, to put back in place (the same inode: the record still
// names the file) before each kill of a generator.
struct Saved {
    QByteArray bytes;
    QByteArray record;
};

Saved save(const QString &file)
{
    char value[8192];
    const ssize_t n = ::getxattr(enc(file).constData(), "user.nalo5.append", value, sizeof value);
    return {contents(file), n > 0 ? QByteArray(value, n) : QByteArray()};
}

bool restore(const QString &file, const Saved &saved)
{
    const int fd = ::open(enc(file).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && ::write(fd, saved.bytes.constData(), size_t(saved.bytes.size())) == saved.bytes.size();
    ok = ok && (saved.record.isEmpty() ? ::fremovexattr(fd, "user.nalo5.append") == 0 || errno == ENODATA
                                       : ::fsetxattr(fd, "user.nalo5.append", saved.record.constData(),
                                                     size_t(saved.record.size()), 0) == 0);
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Where the stopped runs begin in bytes: at the old end, and behind each other program's record (of
// 101 bytes, "OTH…") that more follows.
QList<qsizetype> stoppedStarts(const QByteArray &bytes, qsizetype oldEnd)
{
    QList<qsizetype> starts{oldEnd};
    for (qsizetype o = bytes.indexOf("OTH"); o >= 0; o = bytes.indexOf("OTH", o + 1))
        if (o + 101 < bytes.size())
            starts.append(o + 101);
    return starts;
}

// What is wrong after an export of run that followed stopped runs beginning at starts (told: what it
// found): a stopped run's start not told, a record of run missing, or twice outside every range told.
QString toldEveryStop(const QByteArray &all, qint64 oldEnd, const QByteArray &run, const QList<Appender::Repair> &told,
                      const QList<qsizetype> &starts)
{
    QStringList wrong;
    for (const qsizetype at : starts)
        if (std::none_of(told.cbegin(), told.cend(), [&](const Appender::Repair &r) { return r.length <= at && at < r.end; }))
            wrong << QStringLiteral("the stopped run's records from %1 untold").arg(at);
    if (const QString records = recordsOnceOrTold(all, oldEnd, run, told, -1, -1); !records.isEmpty())
        wrong << records;
    return wrong.join(QStringLiteral("; "));
}

}  // namespace

// Stops in a row on file systems whose files keep their extended attributes in one block (ext4 with
// blocks of 1 KiB and of 4 KiB), the room of the file's attributes free or taken by another
// program's attribute but for some 750 bytes: 1 to 12 exports of the same rows, each killed after
// one block with another program's record behind it; then (after 1, 4, 5, 9 and 12 of them: on
// both sides of where ranges merge) the clerk exports the same rows again. The record
// that has no room shrinks (the marks since the last sync, the block's first bytes, then the last
// stopped ranges merged into one to tell only). For 5 stops (1 KiB blocks, the room taken) the next export is also
// killed at each of its first 24 steps (every try of a shrinking record among them), then the clerk
// exports once more. Promise: the export goes in; every stopped run's start is told (kept, or in a range that may
// hold both programs' records); a record twice lies only in a range told; every other program's
// record once; where the record had room for every range (4 KiB, up to eight stops), every record
// once.
// Each share its own file system: blocks of 1 KiB or 4 KiB, the attributes' room free or taken; the
// kills of the export after 5 stops (1 KiB, the room taken) in two shares of their own (steps 1 to
// 12, 13 to 24), each after the 5 stops alone.
namespace {
struct SmallBlocksShare {
    int blockBytes;
    bool brim;
    int kills;   // 0: the stops and the exports after them; 1, 2: the kill steps' first or second half
};
void PrintTo(const SmallBlocksShare &share, std::ostream *os)
{
    *os << share.blockBytes << (share.brim ? " room taken" : " room free") << " kills " << share.kills;
}
class AppendInterleaveSmallBlocks : public AppendInterleave, public ::testing::WithParamInterface<SmallBlocksShare> {};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Shares, AppendInterleaveSmallBlocks,
                         ::testing::Values(SmallBlocksShare{1024, false, 0}, SmallBlocksShare{1024, true, 0}, SmallBlocksShare{1024, true, 1},
                                           SmallBlocksShare{1024, true, 2}, SmallBlocksShare{4096, false, 0},
                                           SmallBlocksShare{4096, true, 0}),
                         [](const ::testing::TestParamInfo<SmallBlocksShare> &info) {
                             return "blocks" + std::to_string(info.param.blockBytes) + (info.param.brim ? "_roomTaken" : "_roomFree") +
                                    (info.param.kills > 0 ? "_kills" + std::to_string(info.param.kills) + "of2" : std::string());
                         });

TEST_P(AppendInterleaveSmallBlocks, stopsInARowOnASmallBlockFileSystemNeverRefuseTheNextExport)
{
    const int blockBytes = GetParam().blockBytes;
    const bool brim = GetParam().brim;   // other attributes take the room
    const int kills = GetParam().kills;
    {
        const QString folder = dir.file(QStringLiteral("small%1").arg(blockBytes));
        const std::optional<QString> result = onSmallDisk(QStringLiteral("ext4"), folder, [&] {
            QStringList wrong;
            const QString file = folder + QStringLiteral("/chain.dat");
            const QByteArray old = records("OLD", 0, 3);
            int merged = 0, killed = 0;
            // Each stop writes one block (648 records of 101 bytes): records for every stop and some more.
            const QByteArray run = records("RUN", 0, 648 * 13 + 100);
            {
                QFile::remove(file);
                if (!write(file, old))
                    return QStringLiteral("no file");
                // Another program's attribute takes the room but for some 750 bytes: a record of
                // one block and one range.
                if (brim && plantToTheBrim(file, 750) < 0)
                    return QStringLiteral("no attribute of another program could be set");
                // One stop more each time, on the file as the stops before left it.
                for (int stops = 1; stops <= (kills > 0 ? 5 : 12); ++stops) {
                    const QString at = QStringLiteral("%1 stops%2").arg(stops).arg(brim ? QStringLiteral(", room taken") : QString());
                    if (!killedAfterOneBlock(file, run, records("OTH", stops - 1, 1))) {
                        wrong << at + QStringLiteral(": not stopped: %1").arg(heldAppend(file, run));
                        break;
                    }
                    // The next export after some of them (each export a few seconds on such a disk).
                    if (kills > 0 ? stops != 5 : stops != 1 && stops != 4 && stops != 5 && stops != 9 && stops != 12)
                        continue;
                    const QList<qsizetype> starts = stoppedStarts(contents(file), old.size());
                    const Saved saved = save(file);
                    // Killed at each of its first 24 steps (its record set, and the first blocks, each
                    // with every try of its shrinking record; the blocks after try the same).
                    for (int step = kills > 0 ? 12 * kills - 11 : 0;; ++step) {
                        const QString where = step > 0 ? at + QStringLiteral(", the next export killed at step %1").arg(step) : at;
                        if (!restore(file, saved))
                            return where + QStringLiteral(": not restored");
                        // Past its last step, it finished: then once more without a kill.
                        if (step > 0 && (step > 12 * kills || !killedBehind(file, run, step, QByteArray())) && restore(file, saved))
                            step = 0;
                        killed += step > 0 ? 1 : 0;
                        const bool finished = save(file).record.split(' ').value(1) != "-" && step > 0;
                        const QByteArray mid = contents(file);
                        QList<Appender::Repair> told;
                        Appender a;
                        const QString how = heldAppend(file, run, &told, &a);
                        if (how != QStringLiteral("appended")) {
                            wrong << where + QStringLiteral(": %1: %2").arg(how, safefile::appendFailureText(a, file, errno));
                            break;
                        }
                        const QByteArray all = contents(file);
                        if (!all.startsWith(mid))
                            wrong << where + QStringLiteral(": bytes of a stopped run or another program removed");
                        if (all.count("OTH") != stops)
                            wrong << where + QStringLiteral(": another program's records not once");
                        for (const Appender::Repair &r : told)
                            merged += r.earlier && r.found == Appender::Found::InDoubt && stops <= 8 ? 1 : 0;
                        // Killed once its final length lasted, the export had finished: the next
                        // one adds the records again, as a further export of the same rows does.
                        if (!finished)
                            if (const QString w = toldEveryStop(all, old.size(), run, told, starts); !w.isEmpty())
                                wrong << where + QStringLiteral(": ") + w;
                        if (step == 0 && blockBytes == 4096 && !brim && stops <= 8 && all.count("RUN") != run.count("RUN"))
                            wrong << where + QStringLiteral(": records written twice where the record had room for every range");
                        if (step <= 0 || wrong.size() > 10)
                            break;
                    }
                    if (wrong.size() > 10)
                        return wrong.join(QLatin1Char('\n'));
                    if (!restore(file, saved))
                        return at + QStringLiteral(": not restored");
                }
            }
            // The case this is for was reached: the record had no room for every range.
            if (blockBytes == 1024 && brim && kills == 0 && merged == 0)
                wrong << QStringLiteral("no range merged for want of room");
            if (kills > 0 && killed == 0)
                wrong << QStringLiteral("no export killed");
            return wrong.join(QLatin1Char('\n'));
        }, blockBytes, 16);
        if (!result)
            GTEST_SKIP() << "needs root, mke2fs and a loop device for a small file system";
        EXPECT_TRUE(result->isEmpty()) << result->toStdString();
    }
}

// Where another program's attribute leaves no room for even the smallest repair record (ext4 with
// blocks of 1 KiB and of 4 KiB): no room for a record of nothing written, or room for that but not
// for a block's; an export (its bytes held back) and a plain append (a log's); on a file a stopped
// export left its records in, with another program's behind them (its record kept on by an export
// that failed after it). Promise: no byte of the run goes
// in (none a kill could leave for good), the clerk is told the file and why, a stopped run's record
// stays as it was, every byte of the file kept; once the room is there again, the next export keeps
// the stopped run's records (each record once).
TEST_F(AppendInterleave, noRoomForEvenTheSmallestRecordWritesNothingAndLosesNothing)
{
    for (const int blockBytes : {1024, 4096}) {
        SCOPED_TRACE(blockBytes);
        const QString folder = dir.file(QStringLiteral("full%1").arg(blockBytes));
        const std::optional<QString> result = onSmallDisk(QStringLiteral("ext4"), folder, [&] {
            QStringList wrong;
            const QString file = folder + QStringLiteral("/export.dat");
            const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 2 + 50);
            for (const bool stoppedBefore : {false, true}) {
                for (const qsizetype spare : {40, 300}) {
                    for (const bool heldBack : {true, false}) {
                        const QString at = QStringLiteral("%1 bytes spare%2%3")
                                               .arg(spare)
                                               .arg(stoppedBefore ? QStringLiteral(", a stopped export's records in the file") : QString())
                                               .arg(heldBack ? QString() : QStringLiteral(", a plain append"));
                        QFile::remove(file);
                        if (!write(file, old) || (stoppedBefore && !killedAfterOneBlock(file, run, records("OTH", 0, 1))))
                            return at + QStringLiteral(": no file");
                        if (stoppedBefore) {
                            // The export after it failed on the disk's error at its first write: its
                            // record of nothing written keeps the stopped range on (and takes little room).
                            safefile::setFaultHook([](Step step) { return step == Step::Write ? EIO : 0; });
                            const QString failed = heldAppend(file, run);
                            safefile::setFaultHook({});
                            if (failed != QStringLiteral("failed") || save(file).record.isEmpty())
                                return at + QStringLiteral(": the failing export %1, no record left").arg(failed);
                        }
                        // Another program's attribute takes the room but spare bytes.
                        if (plantToTheBrim(file, spare) < 0)
                            return at + QStringLiteral(": no room to take");
                        const Saved before = save(file);
                        Appender a;
                        QString how;
                        if (heldBack)
                            how = heldAppend(file, run, nullptr, &a);
                        else if (a.open(file, 1000) != Appender::Opened::Done)
                            how = QStringLiteral("refused");
                        else
                            how = a.write(run) && a.commit() ? QStringLiteral("appended") : QStringLiteral("failed");
                        const int error = errno;
                        const Saved after = save(file);
                        if (how == QStringLiteral("appended")) {
                            // Room enough after all (a record of nothing written took less than
                            // spare, a block's too): nothing to check here but that it told the stop.
                            if (spare == 40)
                                wrong << at + QStringLiteral(": appended with no room for a record");
                            continue;
                        }
                        if (!a.noRecordRoom() || error != ENOSPC)
                            wrong << at + QStringLiteral(": %1, not told as no room for the record (%2)")
                                              .arg(how, QString::fromLocal8Bit(std::strerror(error)));
                        if (after.bytes != before.bytes)
                            wrong << at + QStringLiteral(": the file changed");
                        if (after.record.isEmpty() != before.record.isEmpty())
                            wrong << at + QStringLiteral(": a record left, or the stopped run's gone");
                        const QString text = safefile::appendFailureText(a, file, error);
                        if (!text.contains(file) || !text.contains(QStringLiteral("拡張属性")))
                            wrong << at + QStringLiteral(": told: ") + text;
                        // The room there again: the stopped export's records kept, each record once.
                        plantAttribute(file, 0);
                        QList<Appender::Repair> told;
                        if (heldAppend(file, run, &told) != QStringLiteral("appended"))
                            wrong << at + QStringLiteral(": the export after refused");
                        const QByteArray all = contents(file);
                        const QHash<QByteArray, int> counts = lineCounts(all);
                        const QList<QByteArray> lines = run.split('\n');
                        if (std::any_of(lines.cbegin(), lines.cend(),
                                        [&](const QByteArray &l) { return !l.isEmpty() && counts.value(l) != 1; }))
                            wrong << at + QStringLiteral(": records not once after the room came back");
                        if (stoppedBefore && (told.size() != 1 || !told.first().resumed))
                            wrong << at + QStringLiteral(": the stopped export's records not kept");
                    }
                }
            }
            return wrong.join(QLatin1Char('\n'));
        }, blockBytes);
        if (!result)
            GTEST_SKIP() << "needs root, mke2fs and a loop device for a small file system";
        EXPECT_TRUE(result->isEmpty()) << result->toStdString();
    }
}

// An export after three stops in a row (each killed after one block, another program's record
// behind it), its record shrinking at commit and at each block: the first `tries` tries to set the
// record (a block's only, or every one) answer "too big" (E2BIG) or "no room" (ENOSPC), so that the
// record drops its marks, its block's first bytes and merges the stopped ranges down to one; then,
// at each of its steps in turn (the syncs and writes among the tries included), the disk fails
// (EIO, ENOSPC), another program appends with ">>" (the run then killed, or going on), or another
// program's attribute takes the room of every try after. Then the clerk exports the same rows again, the room
// there. Promise: every stopped run's start told by the export that finished (kept, or in a range
// told as one that may hold both programs' records); a record twice only in a range told; no byte of
// the file before removed, every other program's record once; "no room for the record" told only
// by a run that failed; where the attacked export failed having written nothing, and a record of
// nothing written had room, that record names the stopped ranges one by one again (not merged as
// the block's record was), so the next export keeps each and writes every record once. Each attack
// a share of its own.
namespace {
enum ShrinkAttackKind { Eio, Enospc, Kill, Planted, Behind };
struct ShrinkAttack {
    const char *name;
    int tooBig;        // the error of the first tries
    bool blocksOnly;   // only the tries of a block's record (a record of nothing written fits)
    ShrinkAttackKind attack;
};

const std::vector<ShrinkAttack> &shrinkAttacks()
{
    static const std::vector<ShrinkAttack> attacks{{"E2BIG at the blocks' records, then EIO", E2BIG, true, Eio},
                                                   {"ENOSPC at the blocks' records, then EIO", ENOSPC, true, Eio},
                                                   {"E2BIG at every record, then EIO", E2BIG, false, Eio},
                                                   {"E2BIG at the blocks' records, then ENOSPC", E2BIG, true, Enospc},
                                                   {"E2BIG at every record, then ENOSPC", E2BIG, false, Enospc},
                                                   {"E2BIG at the blocks' records, then killed behind >>", E2BIG, true, Kill},
                                                   {"E2BIG at every record, then killed behind >>", E2BIG, false, Kill},
                                                   {"E2BIG at the blocks' records, then the room taken", E2BIG, true, Planted},
                                                   {"E2BIG at every record, another program's >> at the step", E2BIG, false, Behind}};
    return attacks;
}
class AppendInterleaveShrinking : public AppendInterleave, public ::testing::WithParamInterface<int> {};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Attacks, AppendInterleaveShrinking, ::testing::Range(0, 9));

TEST_P(AppendInterleaveShrinking, aShrinkingRecordStoppedAtEachTryLosesNothingAndKeepsWhatItCan)
{
    const QString file = dir.file(QStringLiteral("shrink.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 5 + 100);
    QFile::remove(file);
    ASSERT_TRUE(write(file, old));
    if (!plantAttribute(file, 16) || !plantAttribute(file, 0))
        GTEST_SKIP() << "the file system here takes no attributes of users";
    for (int s = 0; s < 3; ++s)
        ASSERT_TRUE(killedAfterOneBlock(file, run, records("OTH", s, 1)));
    const QByteArray stopped = contents(file);
    const QList<qsizetype> starts = stoppedStarts(stopped, old.size());
    const Saved saved = save(file);
    ASSERT_FALSE(saved.record.isEmpty());
    const ShrinkAttack &c = shrinkAttacks()[size_t(GetParam())];
    QStringList wrong;
    int untouched = 0, merged = 0;
    {
        // Each shrinking step's try refused in turn (fewer for the kills, each in a process of its own).
        const std::vector<int> triesList = c.attack == Kill ? std::vector<int>{1, 3, 6} : std::vector<int>{1, 2, 3, 4, 6};
        for (const int tries : triesList) {
            for (int step = 1;; ++step) {
                const QString where = QStringLiteral("%1: %2 tries, step %3").arg(QLatin1String(c.name)).arg(tries).arg(step);
                if (!restore(file, saved) || !plantAttribute(file, 0)) {
                    wrong << where + QStringLiteral(": not restored");
                    break;
                }
                // The attacked export: from its commit on, each step counted.
                bool ended = false, failed = false, noRoom = false, bareRefused = false;
                int kind = -1;
                QList<Appender::Repair> told;
                const auto attacked = [&] {
                    Appender a;
                    a.setHoldBack(true);
                    if (a.open(file, 1000) != Appender::Opened::Done)
                        return QStringLiteral("refused");
                    for (qsizetype o = 0; o < run.size(); o += 101)
                        if (!a.write(run.mid(o, 101)))
                            return QStringLiteral("a write failed");
                    int n = 0, triesSeen = 0;
                    bool taken = false;
                    safefile::setFaultHook([&](Step s) {
                        const bool recordTry = s == Step::Progress || (s == Step::Journal && !c.blocksOnly);
                        if (++n == step) {
                            ended = true;
                            kind = int(s);
                            if (c.attack == Kill) {
                                if (!appendBytes(file, records("BHD", 0, 1)))
                                    ::_exit(3);
                                ::raise(SIGKILL);
                            }
                            if (c.attack == Planted)
                                taken = plantToTheBrim(file, 40) >= 0;
                            else if (c.attack == Behind)
                                appendBytes(file, records("BHD", 0, 1));
                            else if (c.attack == Eio)
                                return EIO;
                            else {
                                bareRefused = bareRefused || s == Step::Journal;
                                return ENOSPC;
                            }
                        }
                        if (recordTry && !taken && triesSeen++ < tries) {
                            bareRefused = bareRefused || s == Step::Journal;
                            return c.tooBig;
                        }
                        return 0;
                    });
                    const bool ok = a.commit();
                    safefile::setFaultHook({});
                    told = a.repaired();
                    failed = !ok;
                    noRoom = a.noRecordRoom();
                    return ok ? QStringLiteral("appended") : QStringLiteral("failed");
                };
                QString how;
                if (c.attack == Kill) {
                    // In a process of its own; ended: it was killed (the step reached).
                    ended = nalotest::inOtherProcess([&] { attacked(); });
                    ended = !ended;
                    // Killed once its final length lasted (or its record gone), the export had finished:
                    // the next one adds the records again, as a further export of the same rows does.
                    const QByteArray record = save(file).record;
                    failed = ended && !record.isEmpty() && record.split(' ').value(1) == "-";
                } else {
                    how = attacked();
                }
                plantAttribute(file, 0);
                const QByteArray mid = contents(file);
                const QString at = QStringLiteral("%1 (step kind %2)").arg(where).arg(kind);
                if (!mid.startsWith(stopped))
                    wrong << at + QStringLiteral(": bytes before the export removed");
                if (how == QStringLiteral("appended")) {
                    if (const QString w = toldEveryStop(mid, old.size(), run, told, starts); !w.isEmpty())
                        wrong << at + QStringLiteral(": ") + w;
                    if (noRoom)
                        wrong << at + QStringLiteral(": appended, told no room");
                }
                // The next export, the room there.
                QList<Appender::Repair> next;
                Appender b;
                if (const QString h = heldAppend(file, run, &next, &b); h != QStringLiteral("appended")) {
                    wrong << at + QStringLiteral(": the next export %1: %2").arg(h, safefile::appendFailureText(b, file, errno));
                } else {
                    const QByteArray all = contents(file);
                    if (!all.startsWith(stopped.left(old.size())) || all.count("OTH") != 3 || all.count("BHD") != mid.count("BHD"))
                        wrong << at + QStringLiteral(": another program's records not once");
                    if (failed)
                        if (const QString w = toldEveryStop(all, old.size(), run, next, starts); !w.isEmpty())
                            wrong << at + QStringLiteral(": after the failure: ") + w;
                    for (const Appender::Repair &r : next)
                        merged += r.found == Appender::Found::InDoubt ? 1 : 0;
                    // A failure that left the file as it was: each stopped range kept, each record once.
                    if (failed && c.attack != Kill && mid == stopped && !bareRefused) {
                        ++untouched;
                        const QHash<QByteArray, int> counts = lineCounts(all);
                        const QList<QByteArray> lines = run.split('\n');
                        if (std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &l) { return !l.isEmpty() && counts.value(l) != 1; }))
                            wrong << at + QStringLiteral(": records not once after a failure that wrote nothing");
                    }
                }
                if (!ended || wrong.size() > 10)
                    break;
            }
            if (wrong.size() > 10)
                break;
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    // The cases this is for were reached: failures that wrote nothing after the ranges merged.
    if (c.blocksOnly && (c.attack == Eio || c.attack == Enospc)) {
        EXPECT_GT(untouched, 0);
    }
}

// Out of reach for now: a file whose stopped exports' record can be read but no record set (the file
// system answers "not supported" or "not permitted" for this run alone: a security module's rule, a
// network server's changed policy). The run removes the record (else the next export of the same
// rows would take this run's finished records for the stopped ones and leave them out) and appends
// without one; killed then, the stopped ranges are told by no one. Keeping them would need a record
// this run cannot set. Promise it would prove: the export after the kill tells every stopped run.
TEST_F(AppendInterleave, DISABLED_aRunThatCannotSetItsRecordAndIsKilledLeavesTheStoppedRangesTold)
{
    const QString file = dir.file(QStringLiteral("unsupported.dat"));
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 648 * 4);
    ASSERT_TRUE(write(file, old));
    if (!plantAttribute(file, 16) || !plantAttribute(file, 0))
        GTEST_SKIP() << "the file system here takes no attributes of users";
    for (int s = 0; s < 2; ++s)
        ASSERT_TRUE(killedAfterOneBlock(file, run, records("OTH", s, 1)));
    const QList<qsizetype> starts = stoppedStarts(contents(file), old.size());
    ASSERT_TRUE(!nalotest::inOtherProcess([&] {
        int journal = 0, writes = 0;
        safefile::setFaultHook([&](Step step) {
            if (step == Step::Journal && ++journal == 1)
                return ENOTSUP;
            if (step == Step::Write && ++writes == 1)
                ::raise(SIGKILL);
            return 0;
        });
        heldAppend(file, run);
    })) << "the run was not killed";
    QList<Appender::Repair> told;
    ASSERT_EQ(heldAppend(file, run, &told), QStringLiteral("appended"));
    const QString wrong = toldEveryStop(contents(file), old.size(), run, told, starts);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
}
