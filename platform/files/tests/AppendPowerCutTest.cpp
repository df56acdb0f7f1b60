// Power cuts during an append, modelled as file-system tests model them: an ext4 image (default
// options) on a loop device, shut down part way through an append with its journal flushed and its
// dirty data not (the shutdown ioctl's log-flush flag), or with neither, then mounted again (see
// testing/PowerCut.h: from what the disk holds) and appended to. Needs root, a loop device and
// mkfs.ext4; skipped with the reason otherwise.
#include "platform/files/SafeFile.h"
#include "platform/files/tests/AppendSteps.h"
#include "testing/PowerCut.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using safefile::Appender;
using safefile::Step;
using appendsteps::records;
using nalotest::runQuietly;

namespace {

// The power cut that flushes the journal but not the data, and the one that flushes neither (only
// what was synced lasts).
using Cut = nalotest::PowerCutDisk::Cut;
constexpr Cut FlushJournalOnly = Cut::JournalFlushed;
constexpr Cut FlushNothing = Cut::NothingFlushed;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class AppendPowerCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_power.emplace(dir.path(), QStringLiteral("ext4"), 512LL << 20);
        if (!m_power->unavailable().isEmpty())
            GTEST_SKIP() << m_power->unavailable().toStdString();
        m_image = enc(m_power->image()).toStdString();
        m_mount = m_power->mountPoint();
    }
    void TearDown() override
    {
        safefile::setFaultHook({});
        m_power.reset();
    }
    // The power cut's end: the file system unmounted and mounted again from what its disk holds.
    ::testing::AssertionResult remount()
    {
        if (m_power->remount())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_power->error().toStdString();
    }
    // In a child: a run of 20,000 records (2 MB, 31 blocks) to file, the power cut (the file system
    // shut down as how says) before its block at; flushAt, when set, first makes the file system
    // write back what the run had written before that block; before each block, another program
    // does what before says (told the block's number). False when the run was not stopped.
    bool cutPowerDuringARun(const QString &file, Cut how, int flushAt, int at,
                            const std::function<void(int block)> &before = {})
    {
        return !nalotest::inOtherProcess([&] {
            const int root = ::open(enc(m_mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int writes = 0;
            safefile::setFaultHook([&](Step s) {
                if (s != Step::Write)
                    return 0;
                if (before)
                    before(writes + 1);
                if (++writes == flushAt)
                    ::syncfs(root);
                if (writes == at) {
                    m_power->cut(how);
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
    }
    // A clerk's run stopped by a power cut at several points, a receiver's ">>" after the restart,
    // then the clerk's next append: the receiver's records are never cut, and what is told is true.
    void receiverAppendsAfterPowerCuts();
    nalotest::TempDir dir;
    std::string m_image;
    QString m_mount;
    std::optional<nalotest::PowerCutDisk> m_power;
};

}  // namespace

void AppendPowerCut::receiverAppendsAfterPowerCuts()
{
    const struct Case {
        const char *name;
        Cut how;
        int flushAt;
        int at;
    } cases[] = {
        {"before the run's first byte, journal flushed", FlushJournalOnly, 0, 1},
        {"before the run's first byte, nothing flushed", FlushNothing, 0, 1},
        {"after its first block, journal flushed", FlushJournalOnly, 0, 2},
        {"part way, journal flushed", FlushJournalOnly, 0, 17},
        {"part way, nothing flushed", FlushNothing, 0, 17},
        {"part way, its first blocks written back", FlushJournalOnly, 9, 17},
    };
    // The smallest unit the file system gives a file: behind a length on its boundary the disk may
    // hold old contents.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(enc(m_mount).constData(), &fs), 0);
    const qint64 block = qint64(fs.f_frsize);
    const QByteArray old = records("OLD", 0, 1000), others = records("OTH", 0, 100), next = records("NEW", 0, 10);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QDir(m_mount).filePath(QStringLiteral("shared%1.dat").arg(++n));
        ASSERT_EQ(appendsteps::appendTo(file, old), "appended");
        const bool stopped = cutPowerDuringARun(file, c.how, c.flushAt, c.at);
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(remount());
        const QByteArray left = contents(file);
        ASSERT_TRUE(left.startsWith(old)) << left.size();
        // The receiver: one ">>" a record.
        {
            const int fd = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ(::write(fd, others.constData() + i * 101, 101), 101);
            ::close(fd);
        }
        QList<Appender::Repair> repaired;
        const QString appended = appendsteps::appendTo(file, next, &repaired);
        if (left.contains('\0')) {
            // The length of the old end's page reached the disk ahead of the run's bytes in it: NUL
            // bytes that cannot be removed without the receiver's records behind them. Nothing is
            // cut, the append is refused, and the clerk is told where they lie.
            EXPECT_EQ(appended, QStringLiteral("refused %1: %2")
                                    .arg(int(Appender::Opened::Unrepaired))
                                    .arg(QString::fromLocal8Bit(std::strerror(EILSEQ))));
            EXPECT_EQ(contents(file), left + others);
            ASSERT_EQ(repaired.size(), 1);
            EXPECT_EQ(int(repaired[0].found), int(Appender::Found::Refused));
            EXPECT_EQ(repaired[0].nulAt, left.indexOf('\0'));
            EXPECT_TRUE(safefile::appendRepairText(repaired[0]).contains(QString::number(repaired[0].nulAt)));
            continue;
        }
        EXPECT_EQ(appended, "appended");
        EXPECT_EQ(contents(file), left + others + next) << "left after the cut: " << left.size() << " bytes";
        if (left.size() == old.size()) {
            // Nothing of the run reached the file. Where the next page's length lies in a block of
            // its own behind the old end (blocks smaller than a page), the record cannot rule out
            // old contents there: the receiver's bytes are then told as a range in doubt, never cut.
            if (block == 4096 || repaired.isEmpty()) {
                EXPECT_TRUE(repaired.isEmpty()) << safefile::appendRepairText(repaired.value(0)).toStdString();
            } else {
                ASSERT_EQ(repaired.size(), 1);
                EXPECT_EQ(int(repaired[0].found), int(Appender::Found::InDoubt));
                EXPECT_EQ(repaired[0].runEnd, -1);
                EXPECT_EQ(repaired[0].end, left.size() + others.size());
            }
            continue;
        }
        ASSERT_EQ(repaired.size(), 1);
        // Behind a length on a block boundary the receiver's records cannot be told from what the disk
        // held before (in writeback mode a length reaches the disk ahead of the data in the next
        // block): the range behind the run's bytes is in doubt. Elsewhere they are the receiver's.
        const bool onBlockBoundary = left.size() % block == 0;
        // On smaller blocks the next page's length may lie in a block of its own behind the run's
        // bytes, whose old contents the record cannot rule out: there too only "in doubt" is true.
        if (block == 4096) {
            EXPECT_EQ(int(repaired[0].found), int(onBlockBoundary ? Appender::Found::InDoubt : Appender::Found::Left));
        } else if (onBlockBoundary) {
            EXPECT_EQ(int(repaired[0].found), int(Appender::Found::InDoubt));
        }
        const bool inDoubt = repaired[0].found == Appender::Found::InDoubt;
        EXPECT_EQ(repaired[0].length, old.size());
        EXPECT_EQ(repaired[0].runEnd, left.size());
        const QString told = safefile::appendRepairText(repaired[0]);
        EXPECT_TRUE(told.contains(QStringLiteral("%1 ﾊﾞｲﾄ より後ろ、%2 ﾊﾞｲﾄ まで").arg(old.size()).arg(left.size())))
            << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("混ざっている可能性")), inDoubt) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ ﾃﾞｰﾀ があるため")), !inDoubt) << told.toStdString();
    }
}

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
        const bool stopped = cutPowerDuringARun(file, FlushJournalOnly, c.flushAt, c.at);
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(remount());
        const QByteArray left = contents(file);
        ASSERT_TRUE(left.startsWith(old)) << "the old records lost before any repair: " << left.size() << " bytes, begins " << left.left(60).toHex().toStdString() << " old " << old.size();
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
            EXPECT_TRUE(repaired[0].cut());
            EXPECT_EQ(repaired[0].length, old.size());
        }
    }
}

// A power cut stops an export-sized append (its journal flushed, or only what was synced kept);
// after the restart another program appends 100 records with ">>", then the next append runs. It
// never cuts the other program's records: what the disk kept of the stopped run is proven by its
// record's digests and stays with the other program's records behind it, told with where it ends
// (or, where nothing of the run reached the disk, nothing is told); the next records follow whole.
// NUL bytes the cut left before the receiver's records refuse the append, nothing cut.
TEST_F(AppendPowerCut, theNextAppendNeverCutsWhatAnotherProgramAppendedAfterThePowerCut)
{
    receiverAppendsAfterPowerCuts();
}

// The same on a file system of 1 KiB blocks, where a run's record keeps only its current block's
// marks and every page boundary is a block boundary.
TEST_F(AppendPowerCut, theNextAppendNeverCutsWhatAnotherProgramAppendedOnAFileSystemOfSmallBlocks)
{
    ASSERT_TRUE(m_power->disk().unmount() && m_power->disk().detachAll()) << m_power->error().toStdString();
    if (!runQuietly({"mkfs.ext4", "-q", "-F", "-b", "1024", m_image}) || !m_power->disk().attachAndMount())
        GTEST_SKIP() << "no ext4 image with 1 KiB blocks here";
    receiverAppendsAfterPowerCuts();
}

// A power cut during an append while another program appends its records with ">>" (one before the
// run's third block), the other program's last record lost on the way (the length on the disk ahead
// of its data: NUL bytes), alone at the end or with a record of it behind. The next append removes
// NUL bytes at the end and begins its records on a line of their own, telling that the range may
// hold both programs' records (never that the stopped run's remain behind another program's); NUL
// bytes among data refuse the append with the reason, nothing cut.
TEST_F(AppendPowerCut, nulBytesAPowerCutLeftAreRemovedOrRefuseTheAppendAndNeverHaveARecordGluedToThem)
{
    const QByteArray old = records("OLD", 0, 1000), other = records("OTH", 0, 1), next = records("NEW", 0, 10);
    const struct Case {
        const char *name;
        bool recordBehind;   // another program's record behind the NUL bytes
    } cases[] = {{"a line of NUL bytes at the end", false}, {"NUL bytes among records", true}};
    int n = 0;
    for (const Case &c : cases) {
        for (const Cut how : {FlushJournalOnly, FlushNothing}) {
            SCOPED_TRACE(std::string(c.name) + (how == FlushNothing ? ", nothing flushed" : ", journal flushed"));
            const QString file = QDir(m_mount).filePath(QStringLiteral("both%1.dat").arg(++n));
            ASSERT_EQ(appendsteps::appendTo(file, old), "appended");
            int otherFd = -1;
            const bool stopped = cutPowerDuringARun(file, how, 0, 5, [&](int block) {
                if (otherFd < 0)
                    otherFd = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (block == 3)
                    (void)!::write(otherFd, other.constData(), size_t(other.size()));
                if (block == 5) {
                    // The other program's next record: its length reaches the disk, its data not.
                    struct stat st {};
                    ::fstat(otherFd, &st);
                    (void)!::ftruncate(otherFd, st.st_size + 8);
                    if (c.recordBehind)
                        (void)!::write(otherFd, other.constData(), size_t(other.size()));
                    ::fsync(otherFd);
                }
            });
            ASSERT_TRUE(stopped);
            ASSERT_TRUE(remount());
            const QByteArray left = contents(file);
            ASSERT_TRUE(left.startsWith(old)) << left.size();
            ASSERT_TRUE(left.contains(QByteArray(8, '\0'))) << "no NUL bytes left by the cut: " << left.size();
            QList<Appender::Repair> repaired;
            const QString appended = appendsteps::appendTo(file, next, &repaired);
            ASSERT_EQ(repaired.size(), 1);
            const QString told = safefile::appendRepairText(repaired[0]);
            EXPECT_TRUE(told.contains(QStringLiteral("混ざっている可能性"))) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("ﾃﾞｰﾀ が残っています"))) << told.toStdString();
            if (c.recordBehind) {
                EXPECT_EQ(appended, QStringLiteral("refused %1: %2")
                                        .arg(int(Appender::Opened::Unrepaired))
                                        .arg(QString::fromLocal8Bit(std::strerror(EILSEQ))));
                EXPECT_EQ(int(repaired[0].found), int(Appender::Found::Refused));
                EXPECT_EQ(repaired[0].nulAt, left.indexOf('\0'));
                EXPECT_TRUE(told.contains(QStringLiteral("追加書込みしませんでした"))) << told.toStdString();
                EXPECT_EQ(contents(file), left);
                continue;
            }
            EXPECT_EQ(appended, "appended");
            EXPECT_EQ(int(repaired[0].found), int(Appender::Found::InDoubt));
            EXPECT_EQ(repaired[0].nulBytes, 8);
            EXPECT_TRUE(told.contains(QStringLiteral("NUL ﾊﾞｲﾄ 8 個"))) << told.toStdString();
            const QByteArray kept = left.chopped(8);
            ASSERT_TRUE(kept.endsWith("\r\n"));
            EXPECT_EQ(contents(file), kept + next);
            EXPECT_EQ(repaired[0].end, kept.size());
        }
    }
}

// A power cut at each step of an append that makes its file, the journal flushed or not (only what
// was synced then lasts): a file an earlier append made and reported written keeps every record;
// the new file is there with nothing of the run, or gone, unless the run had reported its bytes
// written: then it holds them all. The next append leaves exactly its own records after those.
TEST_F(AppendPowerCut, aFileAnAppendMadeLastsAPowerCutOnceTheAppendReportedIt)
{
    const struct Case {
        const char *name;
        Step step;
        int nth;   // 0: after the run reported its bytes written
    } cases[] = {
        {"before its folder is synced", Step::FolderSync, 1},
        {"before its record is set", Step::Journal, 1},
        {"before its record is synced", Step::Sync, 1},
        {"before its first byte", Step::Write, 1},
        {"before its bytes are synced", Step::Sync, 2},
        {"before its final length is kept", Step::Journal, 2},
        {"after it reported its bytes written", Step::Write, 0},
    };
    const QByteArray kept = records("KEPT", 0, 10), run = records("RUN", 0, 700), next = records("NEW", 0, 10);
    int n = 0;
    for (const Cut how : {FlushJournalOnly, FlushNothing}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (how == FlushNothing ? ", journal not flushed" : ", journal flushed"));
            ++n;
            const QString earlier = QDir(m_mount).filePath(QStringLiteral("kept%1.dat").arg(n));
            const QString made = QDir(m_mount).filePath(QStringLiteral("made%1.dat").arg(n));
            ASSERT_EQ(appendsteps::appendTo(earlier, kept), "appended");
            // The child tells, beside the image, where it was cut.
            const QString where = dir.file(QStringLiteral("cut%1").arg(n));
            const bool stopped = !nalotest::inOtherProcess([&] {
                const auto cut = [&](const char *at) {
                    QFile told(where);
                    if (told.open(QIODevice::WriteOnly))
                        told.write(at);
                    told.close();
                    m_power->cut(how);
                    ::raise(SIGKILL);
                };
                int seen = 0;
                safefile::setFaultHook([&](Step s) {
                    if (s == c.step && ++seen == c.nth)
                        cut("at the step");
                    return 0;
                });
                Appender a;
                if (a.open(made, 1000) == Appender::Opened::Done && a.write(run) && a.commit())
                    cut("reported");
            });
            ASSERT_TRUE(stopped);
            const bool reported = c.nth == 0;
            ASSERT_EQ(contents(where), reported ? "reported" : "at the step");
            ASSERT_TRUE(remount());
            EXPECT_EQ(contents(earlier), kept);
            const QByteArray left = contents(made);
            if (reported) {
                EXPECT_EQ(left, run);
            }
            EXPECT_EQ(appendsteps::appendTo(made, next), "appended") << "left: " << left.size() << " bytes";
            EXPECT_EQ(contents(made), reported ? run + next : next) << "left: " << left.size() << " bytes";
        }
    }
}

// Where the file system gives a file neither an inode generation nor a birth time (an overlay on
// ext4 with 128-byte inodes), its identity would be its inode number alone, which a file restored in
// place may take again: no record is set there, and a record a restore brings back naming that
// inode number is never obeyed, so the restored file keeps every byte.
TEST_F(AppendPowerCut, aFileKnownOnlyByItsInodeNumberIsNeverCut)
{
    ASSERT_TRUE(m_power->disk().unmount() && m_power->disk().detachAll()) << m_power->error().toStdString();
    if (!runQuietly({"mkfs.ext4", "-q", "-F", "-I", "128", m_image}) || !m_power->disk().attachAndMount())
        GTEST_SKIP() << "no ext4 image with 128-byte inodes here";
    const QString merged = QDir(m_mount).filePath(QStringLiteral("merged"));
    for (const char *d : {"lower", "upper", "work", "merged"})
        ASSERT_TRUE(QDir(m_mount).mkpath(QString::fromLatin1(d)));
    const std::string options = "lowerdir=" + enc(m_mount).toStdString() + "/lower,upperdir=" + enc(m_mount).toStdString() +
                                "/upper,workdir=" + enc(m_mount).toStdString() + "/work";
    if (!runQuietly({"mount", "-t", "overlay", "overlay", "-o", options, enc(merged).toStdString()}))
        GTEST_SKIP() << "no overlay mount here";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{enc(merged)};
    const QString file = QDir(merged).filePath(QStringLiteral("export.dat"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OLD\r\n");
    }
    const int fd = ::open(enc(file).constData(), O_RDONLY | O_CLOEXEC);
    int generation = 0;
    struct statx sx {};
    const bool weak = fd >= 0 && ::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0 &&
                      ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && !(sx.stx_mask & STATX_BTIME);
    if (fd >= 0)
        ::close(fd);
    if (!weak)
        GTEST_SKIP() << "this kernel's overlay gives a generation or a birth time";

    // A killed run leaves no record: its bytes stay, and the next append goes on behind them.
    const bool killed = !nalotest::inOtherProcess([&] {
        appendsteps::killAt(Step::Write, 2);
        Appender a;
        bool ok = a.open(file, 1000) == Appender::Opened::Done && !a.recorded();
        for (int i = 0; ok && i < 2000; ++i)
            ok = a.write(records("RUN", i, 1));
    });
    ASSERT_TRUE(killed);
    char value[1024];
    EXPECT_LT(::getxattr(enc(file).constData(), "user.nalo5.append", value, sizeof value), 0);
    // A restore in place brings back a record of the file's inode number with bytes behind it.
    const QByteArray restored = contents(file);
    struct stat st {};
    ASSERT_EQ(::stat(enc(file).constData(), &st), 0);
    const QByteArray sum = QCryptographicHash::hash("OLD\r\n", QCryptographicHash::Sha256).toHex();
    const QByteArray planted = "5 - " + sum + ' ' + QByteArray::number(quint64(st.st_ino)) + ":-:- " +
                               QByteArray::number(restored.size()) + " 1";
    if (::setxattr(enc(file).constData(), "user.nalo5.append", planted.constData(), size_t(planted.size()), 0) != 0)
        GTEST_SKIP() << "the overlay takes no extended attributes for users";
    Appender a;
    ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
    EXPECT_TRUE(a.repaired().isEmpty());
    EXPECT_FALSE(a.recorded());
    ASSERT_TRUE(a.write("MORE\r\n") && a.commit());
    EXPECT_EQ(contents(file), restored + "MORE\r\n");
}

// Another program's ">>" before each step of a run (its record set, each block's reservation,
// record update and write, the syncs, the commit's record), the power cut at the next step, with
// what the run wrote written back first or not; then the clerk's next append. Every record of
// another program that the disk kept stays, and every byte of the run that the disk kept is told
// where it lies (as the run's, or in a range in doubt), never as another program's.
TEST_F(AppendPowerCut, anotherProgramsAppendBeforeAnyStepThenAPowerCutIsToldTrue)
{
    const QByteArray old = records("OLD", 0, 3), run = records("RUN", 0, 1800), next = records("NEW", 0, 5);
    const QString counted = QDir(m_mount).filePath(QStringLiteral("counted.dat"));
    ASSERT_EQ(appendsteps::appendTo(counted, old), "appended");
    const int steps = appendsteps::stepsOfARun(counted, run).count;
    ASSERT_GT(steps, 15);
    int n = 0;
    for (const bool writtenBack : {true, false}) {
        // The steps before the commit's final record (after it the run counts as finished).
        for (int other = 1; other <= steps - 4; ++other) {
            SCOPED_TRACE(QStringLiteral("other program at step %1, the power cut at step %2, %3")
                             .arg(other)
                             .arg(other + 1)
                             .arg(writtenBack ? QStringLiteral("the run's bytes written back") : QStringLiteral("journal flushed"))
                             .toStdString());
            const QString file = QDir(m_mount).filePath(QStringLiteral("cut%1.dat").arg(++n));
            ASSERT_EQ(appendsteps::appendTo(file, old), "appended");
            const QByteArray others = records("OTH", other, 1);
            const bool stopped = !nalotest::inOtherProcess([&] {
                const int root = ::open(enc(m_mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                int at = 0;
                safefile::setFaultHook([&](Step) {
                    if (++at == other) {
                        const int fd = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                        if (fd < 0 || ::write(fd, others.constData(), size_t(others.size())) != others.size())
                            ::_exit(3);
                        ::close(fd);
                    }
                    if (at == other + 1) {
                        if (writtenBack)
                            ::syncfs(root);
                        m_power->cut(FlushJournalOnly);
                        ::raise(SIGKILL);
                    }
                    return 0;
                });
                Appender a;
                if (a.open(file, 1000) == Appender::Opened::Done)
                    a.write(run) && a.commit();
            });
            ASSERT_TRUE(stopped);
            ASSERT_TRUE(remount());
            const QByteArray left = contents(file);
            ASSERT_TRUE(left.startsWith(old));
            QList<Appender::Repair> told;
            const QString appended = appendsteps::appendTo(file, next, &told);
            const QByteArray all = contents(file);
            // Another program's record, where the disk kept it, stays.
            EXPECT_EQ(all.count(others), left.count(others));
            if (appended != QStringLiteral("appended")) {
                // Refused: NUL bytes among data, nothing cut.
                ASSERT_EQ(told.size(), 1);
                EXPECT_EQ(int(told.first().found), int(Appender::Found::Refused));
                EXPECT_EQ(all, left);
                continue;
            }
            const bool cut = told.size() == 1 && told.first().cut();
            QByteArray stoppedLeft = left.mid(old.size());
            stoppedLeft.chop(told.isEmpty() ? 0 : told.first().nulBytes);
            if (cut)
                stoppedLeft.clear();
            EXPECT_TRUE(all.startsWith(old + stoppedLeft));
            const QString wrong = appendsteps::toldTrue(stoppedLeft, old.size(), told, false, true);
            EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString() << " | told: "
                                         << (told.isEmpty() ? std::string("nothing")
                                                            : safefile::appendRepairText(told.first()).toStdString());
        }
    }
}

// A power cut leaves a run's first blocks, another program's record behind them and NUL bytes at the
// end (that program's next record, its length on the disk ahead of its data). The next export of
// the same rows removes the NUL bytes, keeps the stopped run's records and is killed with another
// program's record behind its first block; the export after it finds the first range on that run's
// record. Promise: the range kept on ends where the file ended once the NUL bytes were cut, so
// every later run reads it: every record of the run in the file once, the first range told.
TEST_F(AppendPowerCut, aRangeKeptAfterNulBytesWereCutIsReadByEveryLaterRun)
{
    const QString file = QDir(m_mount).filePath(QStringLiteral("kept.dat"));
    const QByteArray old = records("OLD", 0, 1000), run = records("RUN", 0, 20000);
    const QByteArray other = records("OTH", 0, 1), later = records("OTH", 1, 1);
    ASSERT_EQ(appendsteps::appendTo(file, old), "appended");
    int otherFd = -1;
    ASSERT_TRUE(cutPowerDuringARun(file, FlushJournalOnly, 0, 5, [&](int block) {
        if (block != 5)
            return;
        otherFd = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        struct stat st {};
        if (otherFd < 0 || ::write(otherFd, other.constData(), size_t(other.size())) != other.size() ||
            ::fstat(otherFd, &st) != 0 || ::ftruncate(otherFd, st.st_size + 8) != 0 || ::fsync(otherFd) != 0)
            ::_exit(3);
    }));
    ASSERT_TRUE(remount());
    const QByteArray left = contents(file);
    ASSERT_TRUE(left.endsWith(other + QByteArray(8, '\0'))) << left.size();
    const auto held = [&](QList<Appender::Repair> *told) {
        Appender a;
        a.setHoldBack(true);
        const bool ok = a.open(file, 1000) == Appender::Opened::Done && a.write(run) && a.commit();
        if (told)
            *told = a.repaired();
        return ok;
    };
    // The next export, killed before its second block's write with another program's record behind.
    ASSERT_TRUE(!nalotest::inOtherProcess([&] {
        int writes = 0;
        safefile::setFaultHook([&](Step s) {
            if (s == Step::Write && ++writes == 2) {
                const int fd = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd < 0 || ::write(fd, later.constData(), size_t(later.size())) != later.size())
                    ::_exit(3);
                ::raise(SIGKILL);
            }
            return 0;
        });
        held(nullptr);
    }));
    const QByteArray before = contents(file);
    ASSERT_TRUE(before.startsWith(left.chopped(8))) << "the stopped run's records or the other program's removed";
    ASSERT_EQ(before.count(later), 1);
    QList<Appender::Repair> told;
    ASSERT_TRUE(held(&told));
    const QByteArray all = contents(file);
    EXPECT_TRUE(all.startsWith(before));
    EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(), [&](const Appender::Repair &r) { return r.length == old.size(); }))
        << "the first stopped run's range passed over untold";
    QHash<QByteArray, int> counts;
    for (const QByteArray &line : all.split('\n'))
        ++counts[line];
    int twice = 0;
    for (const QByteArray &line : run.split('\n'))
        if (!line.isEmpty() && counts.value(line) != 1)
            ++twice;
    EXPECT_EQ(twice, 0) << "records not once";
}
