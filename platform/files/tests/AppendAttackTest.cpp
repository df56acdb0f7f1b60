// An append's repair record tried as other programs, other accounts and failing disks would: a
// replacement of the file, a rewrite in place after a kill, records the program never wrote, a file
// this account may write but not read, a name that is no regular file, an append-only file.
#include "platform/files/SafeFile.h"
#include "platform/files/tests/AppendSteps.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <vector>

using safefile::Appender;
using safefile::Step;
using appendsteps::appendTo;
using appendsteps::killAppend;
using appendsteps::records;
using nalotest::runQuietly;

namespace {

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// bytes as an append finds them for its records: ending in a line end (CR LF added where they end
// inside a line).
QByteArray lineEnded(const QByteArray &bytes)
{
    return bytes.isEmpty() || bytes.endsWith('\n') ? bytes : bytes + "\r\n";
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool appendBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

// A copy of the file with its extended attributes, as a backup tool that keeps them makes it.
bool copyWithAttributes(const QString &from, const QString &to)
{
    if (!write(to, contents(from)))
        return false;
    char names[4096];
    const ssize_t n = ::listxattr(enc(from).constData(), names, sizeof names);
    for (ssize_t at = 0; n > 0 && at < n; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = ::getxattr(enc(from).constData(), names + at, value, sizeof value);
        if (size < 0 || ::setxattr(enc(to).constData(), names + at, value, size_t(size), 0) != 0)
            return false;
    }
    return n >= 0;
}

QByteArray record(const QString &file)
{
    char value[4096];   // as much as the program reads of a record
    const ssize_t n = ::getxattr(enc(file).constData(), "user.nalo5.append", value, sizeof value);
    return n < 0 ? QByteArray("<none>") : QByteArray(value, n);
}

// Runs f in a child with a small ext3 file system of its own mounted on folder (one that keeps
// extended attributes and append-only flags, and gives a freed inode to the next new file: with a
// journal, however long after the removal; without one, only within the same second); nothing when
// it cannot be made or mounted (that needs root and mke2fs).
std::optional<QString> onExt3(const QString &folder, const std::function<QString()> &f)
{
    const std::string image = enc(folder + QStringLiteral(".img")).toStdString();
    if (!QDir().mkpath(folder) || !runQuietly({"mke2fs", "-q", "-F", "-t", "ext3", "-b", "1024", image, "4096"}))
        return std::nullopt;
    return nalotest::inChildWithOwnMounts(
        [&] { return runQuietly({"mount", "-t", "ext3", "-o", "loop", image, enc(folder).toStdString()}); }, f);
}

// Sets or clears one of the file's flags; false when the file system has none or the account may
// not set it.
bool setFlag(const QString &file, int flag, bool on)
{
    const int fd = ::open(enc(file).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | flag) : (flags & ~flag);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool setAppendOnly(const QString &file, bool on)
{
    return setFlag(file, FS_APPEND_FL, on);
}

// The record as a power cut leaves it to the next append: the file system mounted again since the
// run set it, so the mount the record names is no longer the file's.
bool asAfterARemount(const QString &file)
{
    QList<QByteArray> parts = record(file).split(' ');
    for (QByteArray &part : parts)
        if (part.startsWith('m'))
            part = part.left(part.indexOf('.') + 1) + "0";
    const QByteArray text = parts.join(' ');
    return ::setxattr(enc(file).constData(), "user.nalo5.append", text.constData(), size_t(text.size()), 0) == 0;
}

class AppendAttack : public ::testing::Test {
protected:
    void TearDown() override { safefile::setFaultHook({}); }
    nalotest::TempDir dir;
};

}  // namespace

// A killed append's record is the old file's alone: an overwriting export keeps the file's own
// attributes but never the record, so the next append cuts nothing of the new, longer file.
TEST_F(AppendAttack, aReplacementNeverCarriesTheRecord)
{
    const QString file = dir.file(QStringLiteral("export.dat"));
    ASSERT_TRUE(write(file, "OLD\r\n"));
    ASSERT_EQ(::setxattr(enc(file).constData(), "user.origin", "edi", 3, 0), 0) << std::strerror(errno);
    ASSERT_TRUE(killAppend(file));
    ASSERT_TRUE(record(file).startsWith("5 - ")) << record(file).constData();
    const QByteArray replaced = QByteArray(20000, 'n') + "\r\n";
    ASSERT_TRUE(safefile::replaceFile(file, replaced));
    EXPECT_EQ(record(file), "<none>");
    char origin[8] = {};
    EXPECT_EQ(::getxattr(enc(file).constData(), "user.origin", origin, sizeof origin), 3);
    QList<Appender::Repair> repaired;
    EXPECT_EQ(appendTo(file, "MORE", &repaired), "appended");
    EXPECT_TRUE(repaired.isEmpty());
    EXPECT_EQ(contents(file), replaced + "MORE");
}

// Backups taken with the file's attributes while an append runs: half way, and once all its bytes
// are synced but before its final length is kept. The copy carries the running append's record,
// but the record names the file it was set on: the copy's next append keeps every byte it was
// copied with, and the run itself ends whole.
TEST_F(AppendAttack, aCopyCarryingTheRecordKeepsEveryByteThroughItsNextAppend)
{
    const QString file = dir.file(QStringLiteral("orders.dat"));
    const QString copy = dir.file(QStringLiteral("backup.dat"));
    QByteArray rows;
    for (int i = 0; i < 100; ++i)
        rows += QByteArray(2000, char('a' + i % 26)) + "\r\n";
    const struct {
        const char *what;
        Step step;
        int nth;
    } moments[] = {
        {"half way", Step::Write, 3},
        {"its bytes synced, before its final length was kept", Step::Journal, 2},
    };
    const struct {
        const char *tool;
        std::function<bool(const QString &, const QString &)> copy;
    } tools[] = {
        {"cp -a", [](const QString &from, const QString &to) {
             return runQuietly({"cp", "-a", enc(from).toStdString(), enc(to).toStdString()});
         }},
        {"bytes and attributes", copyWithAttributes},
    };
    for (const auto &m : moments) {
        for (const auto &t : tools) {
            SCOPED_TRACE(testing::Message() << m.what << ", " << t.tool);
            ASSERT_TRUE(write(file, "OLD\r\n"));
            QFile::remove(copy);
            int seen = 0;
            bool copied = false;
            safefile::setFaultHook([&](Step s) {
                if (s == m.step && ++seen == m.nth)
                    copied = t.copy(file, copy);
                return 0;
            });
            {
                Appender a;
                ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
                bool ok = true;
                for (int i = 0; ok && i < 100; ++i)
                    ok = a.write(rows.mid(i * 2002, 2002));
                EXPECT_TRUE(ok && a.commit());
            }
            safefile::setFaultHook({});
            ASSERT_TRUE(copied);
            const QByteArray held = contents(copy);
            ASSERT_TRUE(record(copy).contains(" - ")) << record(copy).left(80).constData();
            ASSERT_GT(held.size(), 5);
            QList<Appender::Repair> repaired;
            EXPECT_EQ(appendTo(copy, "ROW1\r\nROW2\r\nROW3\r\n", &repaired), "appended");
            EXPECT_TRUE(repaired.isEmpty());
            EXPECT_EQ(contents(copy), held + "ROW1\r\nROW2\r\nROW3\r\n");
            EXPECT_EQ(contents(file), "OLD\r\n" + rows);
        }
    }
}

// A killed append, then another program rewrites the file through the same inode (a shell
// redirect, an editor writing in place) or appends behind the killed run's bytes: a record whose
// checksummed bytes before the old end have changed cuts nothing (the run's bytes its digests still
// prove are told as left); bytes behind the
// run's proven ones, or that no mark of the record proves, are never cut (the run's own stay with
// them, told). Untouched, the half-written records are cut.
TEST_F(AppendAttack, aKilledAppendIsCutOnlyWhileItsBytesAreAllThatFollowTheOldEnd)
{
    const QByteArray big = QByteArray(200 * 1024, 'b');
    using Found = Appender::Found;
    const struct Case {
        const char *name;
        QByteArray before;
        std::function<bool(const QString &)> rewrite;   // what the other program does
        std::optional<Found> found;   // what the next append finds: none for a stale record
    } cases[] = {
        {"redirect with other bytes", "OLD\r\n",
         [](const QString &f) { return write(f, QByteArray(30000, 'r')); }, std::nullopt},
        // A change in place before the old end: nothing cut by the record, but the run's bytes its
        // digests prove are told (and kept for the next export of the same rows).
        {"one byte changed just before the old end", big,
         [&](const QString &f) {
             QFile file(f);
             return file.open(QIODevice::ReadWrite) && file.seek(big.size() - 1) && file.write("X") == 1;
         },
         Found::Left},
        {"first byte of the checksummed window changed", big,
         [&](const QString &f) {
             QFile file(f);
             return file.open(QIODevice::ReadWrite) && file.seek(big.size() - 64 * 1024) && file.write("X") == 1;
         },
         Found::Left},
        {"another program appends a page behind the killed run", big,
         [](const QString &f) { return appendBytes(f, QByteArray(4096, 'p')); }, Found::Left},
        {"another program appends a line behind the killed run", "OLD\r\n",
         [](const QString &f) { return appendBytes(f, "CLERK\r\n"); }, Found::Left},
        // Bytes no mark of the record proves are never taken for the run's by their length: an empty
        // file written anew to the killed run's length is kept. After a kill alone they are no
        // byte of the run's, and nothing is told of it; after a power cut such bytes may be what the
        // disk held before, so the range is told as in doubt.
        {"an empty file written anew to the killed run's length", "",
         [](const QString &f) { return write(f, QByteArray(contents(f).size(), 'z')); }, std::nullopt},
        {"an empty file written anew to the killed run's length, a power cut since", "",
         [](const QString &f) { return write(f, QByteArray(contents(f).size(), 'z')) && asAfterARemount(f); },
         Found::InDoubt},
        {"untouched", big, [](const QString &) { return true; }, Found::Cut},
        {"untouched, from empty", "", [](const QString &) { return true; }, Found::Cut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("doc.txt"));
        ASSERT_TRUE(write(file, c.before));
        ASSERT_TRUE(killAppend(file));
        const qint64 killedAt = contents(file).size();
        ASSERT_GT(killedAt, c.before.size());
        ASSERT_TRUE(c.rewrite(file));
        const QByteArray rewritten = contents(file);
        QList<Appender::Repair> repaired;
        EXPECT_EQ(appendTo(file, "MORE", &repaired), "appended");
        ASSERT_EQ(repaired.size(), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(int(repaired[0].found), int(*c.found));
            EXPECT_EQ(repaired[0].length, c.before.size());
            if (*c.found == Found::Left) {
                EXPECT_EQ(repaired[0].runEnd, killedAt);
            }
        }
        // Behind what the stop left, the new records begin on a line of their own.
        EXPECT_EQ(contents(file), (!c.found ? rewritten : c.found == Found::Cut ? c.before : lineEnded(rewritten)) + "MORE");
        EXPECT_EQ(record(file), "<none>");
        QFile::remove(file);
    }
}

// Records the program never wrote (put there by anyone who may write the file, or by an earlier
// version) are dropped without cutting anything; none stops the append.
TEST_F(AppendAttack, recordsNotOfThisProgramAreDroppedWithoutCutting)
{
    const QByteArray sumOfEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const QByteArray planted[] = {
        "junk",
        "0 -",
        "0 5",
        "-1 - " + sumOfEmpty,
        "0 - " + QByteArray(64, 'x'),
        "0 - " + sumOfEmpty + " more",
        "0 - " + QByteArray(400, 'y'),
    };
    const QString file = dir.file(QStringLiteral("orders.dat"));
    for (const QByteArray &value : planted) {
        SCOPED_TRACE(value.left(80).constData());
        ASSERT_TRUE(write(file, "1000 RECORDS\r\n"));
        ASSERT_EQ(::setxattr(enc(file).constData(), "user.nalo5.append", value.constData(), size_t(value.size()), 0), 0)
            << std::strerror(errno);
        QList<Appender::Repair> repaired;
        EXPECT_EQ(appendTo(file, "MORE\r\n", &repaired), "appended");
        EXPECT_TRUE(repaired.isEmpty());
        EXPECT_EQ(contents(file), "1000 RECORDS\r\nMORE\r\n");
        EXPECT_EQ(record(file), "<none>");
    }
    // The sum of what the file really held before its old end, but neither the file's identity nor
    // the digest of the bytes behind it (as an earlier version's record has it): nothing is cut.
    ASSERT_TRUE(write(file, "1000 RECORDS\r\nHALF"));
    const QByteArray real = "0 - " + sumOfEmpty;
    ASSERT_EQ(::setxattr(enc(file).constData(), "user.nalo5.append", real.constData(), size_t(real.size()), 0), 0);
    EXPECT_EQ(appendTo(file, "MORE\r\n"), "appended");
    EXPECT_EQ(contents(file), "1000 RECORDS\r\nHALFMORE\r\n");
}

// A file this account may write but not read: a killed run's record on it could be neither read
// nor checked, so nothing is appended (EACCES) and nothing cut; root, who reads it, repairs it.
TEST_F(AppendAttack, aFileThisAccountMayOnlyWriteIsNotAppendedTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: an ordinary account tries the file, and root, who reads any file, repairs it";
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0777), 0);
    const QString file = dir.file(QStringLiteral("drop.dat"));
    ASSERT_TRUE(write(file, "OLD\r\n"));
    ASSERT_EQ(::chmod(enc(file).constData(), 0622), 0);
    ASSERT_TRUE(killAppend(file));
    const QByteArray half = contents(file);
    ASSERT_GT(half.size(), 10);
    EXPECT_EQ(nalotest::inProcessOfOrdinaryUser([&] { return appendTo(file, "NEW\r\n"); }),
              QStringLiteral("refused %1: %2").arg(int(Appender::Opened::Failed)).arg(QString::fromLocal8Bit(std::strerror(EACCES))));
    EXPECT_EQ(contents(file), half);
    QList<Appender::Repair> repaired;
    EXPECT_EQ(appendTo(file, "ROOT\r\n", &repaired), "appended");
    EXPECT_EQ(repaired.size(), 1);
    EXPECT_EQ(contents(file), "OLD\r\nROOT\r\n");
}

// A folder every account may write and only a file's owner may clean (sticky, as /tmp): another
// account puts a file (or a hard link to a file of its own) there under the name a clerk appends
// to, before the clerk's first append, and reads what goes into it. Neither the appending account's
// nor the folder owner's, such a file is not appended to (EACCES), nothing written, as the kernel
// refuses it to ">>" where it protects regular files; the appending account's own files and the
// folder owner's are appended to as ever, and so are other accounts' files in a folder only its
// group may write (a shared export folder).
TEST_F(AppendAttack, aFileAnotherAccountPutInAFolderEveryoneMayWriteIsNotAppendedTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: files of three accounts are made and appended to";
    constexpr uid_t Planter = 40031, Clerk = 40032;
    constexpr gid_t Group = 40030;
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0711), 0);
    // f run as the given account, a member of the shared folders' group (root: in the test's process).
    const auto as = [](uid_t uid, const std::function<QString()> &f) {
        if (uid == 0)
            return f();
        return nalotest::inChild(
                   [uid] {
                       const gid_t groups[] = {Group};
                       return ::setgroups(1, groups) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
                   },
                   f)
            .value_or(QStringLiteral("<no child>"));
    };
    const QString refused =
        QStringLiteral("refused %1: %2").arg(int(Appender::Opened::Failed)).arg(QString::fromLocal8Bit(std::strerror(EACCES)));
    const struct {
        const char *what;
        mode_t folderMode;
        uid_t owner;   // of the file
        uid_t appender;
        bool link;     // the name is a hard link the owner made to a file of its own elsewhere
        bool appended;
    } cases[] = {
        {"another account's file in /tmp", 01777, Planter, Clerk, false, false},
        {"another account's hard link in /tmp", 01777, Planter, Clerk, true, false},
        {"another account's file, root appends", 01777, Planter, 0, false, false},
        {"the clerk's own file", 01777, Clerk, Clerk, false, true},
        {"the folder owner's file", 01777, 0, Clerk, false, true},
        {"another account's file, the folder not sticky", 0777, Planter, Clerk, false, true},
        {"another account's file in a group's sticky folder", 01770, Planter, Clerk, false, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.file(QStringLiteral("shared%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(enc(folder).constData(), 0, Group), 0);
        ASSERT_EQ(::chmod(enc(folder).constData(), c.folderMode), 0);
        const QString file = folder + QStringLiteral("/export.dat");
        const QString own = folder + QStringLiteral("/planter.dat");
        const QString made = as(c.owner, [&] {
            const QString at = c.link ? own : file;
            const bool written = write(at, "PLANTED\r\n") && QFile::setPermissions(at, QFileDevice::Permissions(0x6666));
            return written && (!c.link || ::link(enc(own).constData(), enc(file).constData()) == 0) ? QStringLiteral("made")
                                                                                                   : QStringLiteral("not made");
        });
        ASSERT_EQ(made, "made");
        const QString shown = as(c.appender, [&] { return appendTo(file, "DELIVERY\r\n"); });
        EXPECT_EQ(shown, c.appended ? QStringLiteral("appended") : refused);
        EXPECT_EQ(contents(file), c.appended ? "PLANTED\r\nDELIVERY\r\n" : "PLANTED\r\n");
        EXPECT_EQ(record(file), "<none>");
    }
}

// The file's write permission withdrawn (chmod 0444) before each step of a three-block append, as its
// owner or an administrator may do while it runs: the open descriptor still writes and cuts, but the
// record can no longer be set, brought up to a block, given its final length or removed. Whatever
// the run says is so: "appended" with every record of the run in the file, or a failure (or, before
// the open, a refusal) with none;
// the permission given back, the next append finds no record to obey wrongly and its own records
// follow whole.
TEST_F(AppendAttack, writePermissionWithdrawnAtAnyStepIsToldAndLeavesTheFileWhole)
{
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0777), 0);
    const QByteArray old = records("OLD", 0, 10);
    const QByteArray run = records("RUN", 0, 1500);   // three blocks
    const int steps = appendsteps::stepsOfARun(dir.file(QStringLiteral("counted.dat")), run).count;
    ASSERT_GT(steps, 8);
    for (int at = 1; at <= steps + 1; ++at) {
        SCOPED_TRACE(at);
        const QString file = dir.file(QStringLiteral("ledger%1.dat").arg(at));
        const QString seen = nalotest::inProcessOfOrdinaryUser([&] {
            if (!write(file, old))
                return QStringLiteral("not made");
            int step = 0;
            safefile::setFaultHook([&](Step) {
                if (++step == at)
                    ::chmod(enc(file).constData(), 0444);
                return 0;
            });
            const QString first = appendTo(file, run);
            safefile::setFaultHook({});
            const QByteArray left = contents(file);
            if (::chmod(enc(file).constData(), 0644) != 0)
                return QStringLiteral("not given back");
            const QString next = appendTo(file, "NEXT\r\n");
            const bool whole = first.startsWith(QStringLiteral("appended")) ? left == old + run && contents(file) == old + run + "NEXT\r\n"
                                                                               : left == old && contents(file) == old + "NEXT\r\n";
            return first + u'|' + next + u'|' + (whole ? QStringLiteral("whole") : QStringLiteral("not whole")) + u'|' +
                   QString::fromLatin1(record(file));
        });
        const QStringList parts = seen.split(u'|');
        ASSERT_EQ(parts.size(), 4) << qPrintable(seen);
        EXPECT_TRUE(parts[0] == QStringLiteral("appended") || parts[0] == QStringLiteral("appended unrecorded") ||
                    parts[0] == QStringLiteral("failed") || parts[0].startsWith(QStringLiteral("refused")))
            << qPrintable(seen);
        EXPECT_EQ(parts[1], QStringLiteral("appended")) << qPrintable(seen);
        EXPECT_EQ(parts[2], QStringLiteral("whole")) << qPrintable(seen);
        EXPECT_EQ(parts[3], QStringLiteral("<none>")) << qPrintable(seen);
    }
}

// An append-only or immutable file (its flags read before the first byte) is not appended to: a
// failure could not be cut back. Nothing is written, and the clerk is told which file and why.
TEST_F(AppendAttack, anAppendOnlyOrImmutableFileIsRefusedBeforeItsFirstByte)
{
    const struct {
        const char *what;
        int flag;
    } cases[] = {{"append-only", FS_APPEND_FL}, {"immutable", FS_IMMUTABLE_FL}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QStringLiteral("ledger.dat"));
        ASSERT_TRUE(write(file, "OLD\r\n"));
        if (!setFlag(file, c.flag, true))
            GTEST_SKIP() << "the flag cannot be set here (needs root and a file system that keeps it): " << c.what;
        const QString shown = appendTo(file, "NEW\r\n");
        setFlag(file, c.flag, false);
        EXPECT_EQ(shown, QStringLiteral("refused %1: %2").arg(int(Appender::Opened::AppendOnly)).arg(QString::fromLocal8Bit(std::strerror(EPERM))));
        EXPECT_EQ(contents(file), "OLD\r\n");
        EXPECT_EQ(record(file), "<none>");
        const QString text = safefile::appendRefusalText(Appender::Opened::AppendOnly, file, EPERM);
        EXPECT_TRUE(text.contains(file) && text.contains(QStringLiteral("追加のみ"))) << qPrintable(text);
        EXPECT_EQ(appendTo(file, "NEW\r\n"), "appended");
        QFile::remove(file);
    }
}

// A FIFO, a link to a device and a folder are refused at once, before they are opened, nothing written.
TEST_F(AppendAttack, aNameThatIsNoRegularFileIsRefused)
{
    const QString fifo = dir.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(enc(fifo).constData(), 0666), 0);
    const QString device = dir.file(QStringLiteral("null.dat"));
    ASSERT_EQ(::symlink("/dev/null", enc(device).constData()), 0);
    const QString folder = dir.file(QStringLiteral("folder.dat"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString name;
        int error;
    } cases[] = {{fifo, EINVAL}, {device, EINVAL}, {folder, EISDIR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        Appender a;
        EXPECT_EQ(a.open(c.name, 1000), Appender::Opened::Failed);
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(a.write("X"));
    }
    EXPECT_EQ(QFileInfo(device).symLinkTarget(), QStringLiteral("/dev/null"));
}

// On a real disk file system: an append-only file (chattr +a) whose killed append cannot be cut back
// refuses the append, naming the file; cleared, the next run cuts it. Any other append-only file is
// not appended to either (a failure could not be cut back), and the clerk is told which file. A new
// file that takes a killed file's inode is never cut.
TEST_F(AppendAttack, onADiskFileSystem)
{
    const QString folder = dir.file(QStringLiteral("disk"));
    const std::optional<QString> seen = onExt3(folder, [&] {
        QStringList out;
        const QString file = folder + QStringLiteral("/log.dat");
        if (!write(file, "OLD\r\n") || !killAppend(file))
            return QStringLiteral("no kill");
        const QByteArray half = contents(file);
        if (!setAppendOnly(file, true))
            return QStringLiteral("no append-only flag");
        out << appendTo(file, "NEW");
        out << QString::number(contents(file) == half);
        setAppendOnly(file, false);
        QList<Appender::Repair> repaired;
        const QString after = appendTo(file, "NEW", &repaired);
        out << after + QStringLiteral(" %1").arg(repaired.size());
        out << QString::fromLatin1(contents(file));

        const QString plain = folder + QStringLiteral("/plain.dat");
        if (!write(plain, "P") || !setAppendOnly(plain, true))
            return QStringLiteral("no append-only flag");
        out << appendTo(plain, "Q") << QString::fromLatin1(contents(plain));
        out << QString::number(safefile::appendRefusalText(Appender::Opened::AppendOnly, plain, EPERM).contains(plain));
        setAppendOnly(plain, false);

        const QString killed = folder + QStringLiteral("/killed.dat");
        const QString fresh = folder + QStringLiteral("/fresh.dat");
        if (!write(killed, "K") || !killAppend(killed))
            return QStringLiteral("no kill");
        struct stat st {};
        ::stat(enc(killed).constData(), &st);
        QFile::remove(killed);
        write(fresh, QByteArray(3000, 'f'));
        struct stat now {};
        ::stat(enc(fresh).constData(), &now);
        out << QString::number(now.st_ino == st.st_ino);
        out << appendTo(folder + QStringLiteral("/third.dat"), "T") << appendTo(fresh, "M");
        out << QString::number(contents(fresh) == QByteArray(3000, 'f') + "M");
        return out.join(QLatin1Char('|'));
    });
    if (!seen)
        GTEST_SKIP() << "no ext3 file system could be made and mounted here (needs root, mke2fs and a loop device)";
    EXPECT_EQ(seen->toStdString(),
              QStringLiteral("refused %1: %2|1|appended 1|OLD\r\nNEW|refused %3: %2|P|1|1|appended|appended|1")
                  .arg(int(Appender::Opened::Unrepaired))
                  .arg(QString::fromLocal8Bit(std::strerror(EPERM)))
                  .arg(int(Appender::Opened::AppendOnly))
                  .toStdString());
}

// The run that repairs a killed append is itself killed at each of its steps (before the cut, before
// its sync, before the record goes, while it sets its own, before its first byte): whatever it
// left, the run after it keeps the old records and appends its own whole.
TEST_F(AppendAttack, aRepairKilledAtAnyStepLeavesTheOldRecordsWhole)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    const struct {
        const char *what;
        Step step;
        int nth;
    } cases[] = {
        {"before the cut", Step::Truncate, 1},
        {"before the cut is synced", Step::Sync, 1},
        {"before the killed run's record goes", Step::Journal, 1},
        {"while it sets its own record", Step::Journal, 2},
        {"before its first byte", Step::Write, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write(file, "OLD\r\n"));
        ASSERT_TRUE(killAppend(file));
        EXPECT_FALSE(nalotest::inOtherProcess([&] {
            appendsteps::killAt(c.step, c.nth);
            Appender a;
            if (a.open(file, 1000) == Appender::Opened::Done)
                a.write(QByteArray(70000, 'r')) && a.commit();
        }));
        EXPECT_EQ(appendTo(file, "NEXT\r\n"), "appended");
        EXPECT_EQ(contents(file), "OLD\r\nNEXT\r\n");
        EXPECT_EQ(record(file), "<none>");
    }
}

// A full disk: the record (which needs a block of its own on a file system without room in the
// inode) cannot be set, so the run is refused before its first byte (none written without a record
// a kill would leave for good), told as no room for the record: the file keeps exactly its old
// bytes, with no record left on it.
TEST_F(AppendAttack, aFullDiskLeavesTheFileAsItWas)
{
    const QString folder = dir.file(QStringLiteral("full"));
    const std::optional<QString> seen = onExt3(folder, [&] {
        const QString file = folder + QStringLiteral("/log.dat");
        if (!write(file, "OLD\r\n"))
            return QStringLiteral("no file");
        QFile filler(folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return QStringLiteral("no filler");
        const QByteArray block(1024, 'z');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        Appender a;
        const Appender::Opened opened = a.open(file, 1000);
        QStringList out{QString::number(int(opened))};
        if (opened == Appender::Opened::Done) {
            const bool ok = a.write(QByteArray(200000, 'n')) && a.commit();
            out << QString::number(ok) << QString::fromLocal8Bit(std::strerror(errno));
        } else {
            out << QString::fromLocal8Bit(std::strerror(errno)) << QString::number(a.noRecordRoom());
        }
        out << QString::fromLatin1(contents(file)) << QString::fromLatin1(record(file));
        return out.join(QLatin1Char('|'));
    });
    if (!seen)
        GTEST_SKIP() << "no ext3 file system could be made and mounted here (needs root, mke2fs and a loop device)";
    EXPECT_EQ(seen->toStdString(), QStringLiteral("1|%1|1|OLD\r\n|<none>").arg(QString::fromLocal8Bit(std::strerror(ENOSPC))).toStdString());
}

// A busy machine: a run is killed while it holds the lock and another run may already be waiting
// for it. Whenever the waiting run gets the lock, it cuts the killed run's bytes and appends whole.
TEST_F(AppendAttack, aRunWaitingForTheLockOfARunKilledHoldingItRepairsIt)
{
    const QString file = dir.file(QStringLiteral("busy.dat"));
    ASSERT_TRUE(write(file, "OLD\r\n"));
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        Appender a;
        char c = 'r';
        if (a.open(file, 1000) == Appender::Opened::Done && a.write(QByteArray(70000, 'h')) &&
            ::write(ready[1], &c, 1) == 1)
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    const bool holding = ::read(ready[0], &c, 1) == 1;
    QString waited;
    QList<Appender::Repair> repaired;
    std::thread waiter([&] { waited = appendTo(file, "NEXT\r\n", &repaired); });
    // Appender::open(file, 1000) in appendTo waits up to a second; the holder dies as soon as it
    // reads this, and the waiter then gets the lock however late it came (it may also come after).
    ::close(go[1]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    waiter.join();
    ::close(ready[0]);
    ASSERT_TRUE(holding);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (waited.startsWith(QStringLiteral("refused %1").arg(int(Appender::Opened::Busy)))) {
        // The waiter gave up before the holder died (a very busy machine): it wrote nothing, and
        // the next run repairs.
        EXPECT_EQ(contents(file).size(), 5 + 70000);
        waited = appendTo(file, "NEXT\r\n", &repaired);
    }
    EXPECT_EQ(waited, "appended");
    EXPECT_EQ(repaired.size(), 1);
    EXPECT_EQ(contents(file), "OLD\r\nNEXT\r\n");
    EXPECT_EQ(record(file), "<none>");
}

namespace {

// Whether every line of bytes is one whole record of the run's or of the other program's.
bool onlyWholeRecords(const QByteArray &bytes)
{
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.size() != 100 || !line.endsWith('\r') || !(line.startsWith("RUN") || line.startsWith("OTH")))
            return false;
    }
    return bytes.endsWith('\n');
}

}  // namespace

// What a stopped run leaves, made as the stop would leave it (a kill or a power cut: the run killed
// in its fifth block's write after the file was changed as the table says, another program's record
// appended before its third block where the table says so). The next append cuts every byte of the
// stopped run that its record proves, with the NUL bytes behind them; it never cuts another
// program's bytes or bytes no mark proves, and tells what the file holds; NUL bytes at the end are
// removed, NUL bytes among data refuse the append. Its own records begin on a line of their own.
TEST_F(AppendAttack, whatAStopLeavesIsCutUnlessAnotherProgramsBytesFollow)
{
    // Blocks of whole records: 648 records of 101 bytes fill a block (the 649th would pass 64 KiB).
    constexpr qint64 Block = 648 * 101;
    const QByteArray old = records("OLD", 0, 10);
    const QByteArray other = records("OTH", 0, 1);
    const auto at = [&](int block) { return old.size() + block * Block; };
    const auto append = [](int fd, const QByteArray &bytes) {
        return ::lseek(fd, 0, SEEK_END) > 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    };
    // The killed run's bytes up to the page boundary inside its fifth block's first record (that
    // page's data there), then `behind`.
    const qint64 runPage = (at(4) / 4096 + 1) * 4096;
    const auto runPageThen = [&](int fd, const QByteArray &behind) {
        const QByteArray next = records("RUN", 4 * 648, 648);
        return ::lseek(fd, 0, SEEK_END) == at(4) && ::write(fd, next.constData(), size_t(runPage - at(4))) == runPage - at(4) &&
               ::write(fd, behind.constData(), size_t(behind.size())) == behind.size();
    };
    const QByteArray stale = records("DSK", 0, 41).left(4096);   // what the disk held before
    using Found = Appender::Found;
    const struct Case {
        const char *name;
        std::function<bool(int fd)> leave;   // done to the file just before the fifth block's write
        Found found;
        qint64 runEnd;   // Left, InDoubt: where the run's proven bytes end (-1: none proven)
        qint64 nulBytes; // NUL bytes removed from the end
        bool during = false;   // another program's record before the third block
        bool powerCut = true;  // the file system mounted again since (what a kill leaves: false)
    } cases[] = {
        {"killed between blocks", [](int) { return true; }, Found::Cut, -1, 0, false, false},
        {"power cut: the length ahead of the data (NUL bytes)",
         [&](int fd) { return ::ftruncate(fd, at(4) + 3192) == 0; }, Found::Cut, -1, 0},
        {"power cut: the length on a page inside a record, the data there",
         [&](int fd) { return runPageThen(fd, {}); }, Found::Cut, -1, 0},
        // Shorter than the block's start, which the run had synced: no mark proves those bytes.
        {"the length behind the record, earlier blocks there",
         [&](int fd) { return ::ftruncate(fd, at(2) + 4096) == 0; }, Found::InDoubt, -1, 0},
        {"earlier blocks lost (NUL bytes in the middle)",
         [&](int fd) {
             const QByteArray zeros(Block, '\0');
             return ::pwrite(fd, zeros.constData(), size_t(zeros.size()), at(1)) == zeros.size();
         },
         Found::Refused, -1, 0},
        {"another program's line behind the killed run", [&](int fd) { return append(fd, "CLERK\r\n"); }, Found::Left,
         at(4), 0, false, false},
        {"another program's record behind the run's, its data lost at the end (NUL bytes)",
         [&](int fd) { return append(fd, other + QByteArray(8, '\0')); }, Found::Left, at(4), 8},
        // A kill that stopped the write at a page inside the block cannot be told from the rest of
        // the block changed in place since by another program: in doubt behind the proven page.
        {"the run's page inside a record, another program's record glued to it",
         [&](int fd) { return runPageThen(fd, other); }, Found::InDoubt, runPage, 0, false, false},
        // ext4 in writeback mode: the length reached the disk ahead of the run's next page, which
        // holds what the disk held before (records of some old file). Not told from another
        // program's records: the range behind the proven page is in doubt, alone or with another
        // program's record behind it.
        {"old disk contents behind the run's proven page",
         [&](int fd) { return runPageThen(fd, stale); }, Found::InDoubt, runPage, 0},
        {"old disk contents behind the run's proven page, another program's record behind them",
         [&](int fd) { return runPageThen(fd, stale + other); }, Found::InDoubt, runPage, 0},
        {"another program's records during the run, a line of NUL bytes at the end",
         [&](int fd) { return append(fd, QByteArray(8, '\0')); }, Found::InDoubt, -1, 8, true},
        {"another program's records during the run, NUL bytes among them",
         [&](int fd) { return append(fd, QByteArray(8, '\0') + other); }, Found::Refused, -1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("stop.dat"));
        ASSERT_TRUE(write(file, old));
        const bool killed = !nalotest::inOtherProcess([&] {
            int writes = 0;
            safefile::setFaultHook([&](Step s) {
                if (s != Step::Write)
                    return 0;
                ++writes;
                const int fd = ::open(enc(file).constData(), O_WRONLY | O_CLOEXEC);
                if (writes == 3 && c.during && !(fd >= 0 && append(fd, other)))
                    return EIO;
                if (writes == 5 && fd >= 0 && c.leave(fd))
                    ::raise(SIGKILL);
                if (fd >= 0)
                    ::close(fd);
                return writes == 5 ? EIO : 0;
            });
            Appender a;
            bool ok = a.open(file, 1000) == Appender::Opened::Done;
            for (int i = 0; ok && i < 5000; ++i)
                ok = a.write(records("RUN", i, 1));
        });
        ASSERT_TRUE(killed);
        if (c.powerCut) {
            ASSERT_TRUE(asAfterARemount(file));
        }
        const QByteArray left = contents(file);
        QByteArray kept = left;
        kept.chop(c.nulBytes);
        QList<Appender::Repair> repaired;
        const QString appended = appendTo(file, "MORE\r\n", &repaired);
        ASSERT_EQ(repaired.size(), 1);
        EXPECT_EQ(int(repaired[0].found), int(c.found));
        EXPECT_EQ(repaired[0].length, old.size());
        EXPECT_EQ(repaired[0].nulBytes, c.nulBytes);
        const QString told = safefile::appendRepairText(repaired[0]);
        if (c.found == Found::Refused) {
            // Nothing appended, nothing cut; the record stays and vouches for the same next time.
            EXPECT_EQ(appended, QStringLiteral("refused %1: %2").arg(int(Appender::Opened::Unrepaired)).arg(QString::fromLocal8Bit(std::strerror(EILSEQ))));
            EXPECT_EQ(contents(file), left);
            EXPECT_TRUE(told.contains(QStringLiteral("追加書込みしませんでした")) && told.contains(QString::number(repaired[0].nulAt)))
                << told.toStdString();
            EXPECT_EQ(left.indexOf('\0'), repaired[0].nulAt);
            EXPECT_TRUE(record(file).startsWith(QByteArray::number(old.size()) + " - ")) << record(file).left(60).constData();
            QFile::remove(file);
            continue;
        }
        EXPECT_EQ(appended, "appended");
        EXPECT_EQ(contents(file), (c.found == Found::Cut ? old : lineEnded(kept)) + "MORE\r\n");
        EXPECT_FALSE(contents(file).contains('\0'));
        EXPECT_EQ(record(file), "<none>");
        if (c.found == Found::Left) {
            EXPECT_EQ(repaired[0].runEnd, c.runEnd);
            EXPECT_TRUE(told.contains(QStringLiteral("%1 ﾊﾞｲﾄ まで").arg(c.runEnd)) && told.contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ")))
                << told.toStdString();
        }
        if (c.found == Found::InDoubt) {
            EXPECT_EQ(repaired[0].end, kept.size());
            EXPECT_EQ(repaired[0].runEnd, c.runEnd);
            EXPECT_TRUE(told.contains(QStringLiteral("混ざっている可能性")) && told.contains(QString::number(kept.size())))
                << told.toStdString();
            EXPECT_EQ(told.contains(QStringLiteral("ﾃﾞｨｽｸ に残っていた古い ﾃﾞｰﾀ")), c.powerCut) << told.toStdString();
            // Never that what follows the run's bytes is another program's.
            EXPECT_FALSE(told.contains(QStringLiteral("後ろに他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ ﾃﾞｰﾀ があるため"))) << told.toStdString();
            if (c.runEnd < 0) {
                EXPECT_FALSE(told.contains(QStringLiteral("ﾃﾞｰﾀ が残っています"))) << told.toStdString();
            } else {
                EXPECT_TRUE(told.contains(QStringLiteral("%1 ﾊﾞｲﾄ まで)。").arg(c.runEnd)) &&
                            told.contains(QStringLiteral("%1 ﾊﾞｲﾄ より後ろ (%2 ﾊﾞｲﾄ まで)").arg(c.runEnd).arg(kept.size())))
                    << told.toStdString();
            }
        }
        EXPECT_EQ(told.contains(QStringLiteral("NUL ﾊﾞｲﾄ %1 個").arg(c.nulBytes)), c.nulBytes > 0) << told.toStdString();
        EXPECT_TRUE(told.contains(c.found == Found::Cut ? QStringLiteral("取り消しました") : QStringLiteral("取り除いていません")))
            << told.toStdString();
        QFile::remove(file);
    }
}

// A run stopped before its first byte reached the file, then another program's line: nothing of
// the run is there, so nothing is cut and nothing is told of the run's data.
TEST_F(AppendAttack, aRunThatLeftNoByteIsNotToldAsLeft)
{
    const QString file = dir.file(QStringLiteral("none.dat"));
    ASSERT_TRUE(write(file, "OLD\r\n"));
    ASSERT_TRUE(!nalotest::inOtherProcess([&] {
        appendsteps::killAt(Step::Write, 1);
        Appender a;
        if (a.open(file, 1000) == Appender::Opened::Done)
            a.write(records("RUN", 0, 10)) && a.commit();
    }));
    ASSERT_TRUE(appendBytes(file, "CLERK\r\n"));
    QList<Appender::Repair> repaired;
    EXPECT_EQ(appendTo(file, "MORE\r\n", &repaired), "appended");
    EXPECT_TRUE(repaired.isEmpty()) << safefile::appendRepairText(repaired.value(0)).toStdString();
    EXPECT_EQ(contents(file), "OLD\r\nCLERK\r\nMORE\r\n");
    EXPECT_EQ(record(file), "<none>");
}

// Another program appends with ">>" (one write a record) all through an export-sized append, then
// through one that fails part way (a full disk at its sixth block): every record of both reaches the
// file whole; the failed run cuts only its own last bytes, never the other program's behind them,
// and says what of its own it had to leave.
TEST_F(AppendAttack, anotherProgramsAppendsDuringAnAppendStayWholeAndAreNeverCut)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "whole");
        const QString file = dir.file(QStringLiteral("shared.dat"));
        ASSERT_TRUE(write(file, QByteArray()));
        std::atomic<bool> stop{false};
        std::atomic<int> others{0};
        std::thread other([&] {
            const int fd = ::open(enc(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            for (int i = 0; fd >= 0 && (!stop || others < 200); ++i) {
                const QByteArray line = records("OTH", i, 1);
                if (::write(fd, line.constData(), size_t(line.size())) == line.size())
                    ++others;
                std::this_thread::yield();
            }
            if (fd >= 0)
                ::close(fd);
        });
        int writes = 0;
        if (fails)
            safefile::setFaultHook([&](Step s) { return s == Step::Write && ++writes == 6 ? ENOSPC : 0; });
        Appender a;
        bool ok = a.open(file, 1000) == Appender::Opened::Done;
        for (int i = 0; ok && i < 20000; ++i)
            ok = a.write(records("RUN", i, 1));
        ok = ok && a.commit();
        const int error = errno;
        stop = true;
        other.join();
        safefile::setFaultHook({});
        const QByteArray all = contents(file);
        EXPECT_EQ(ok, !fails);
        EXPECT_TRUE(onlyWholeRecords(all));
        EXPECT_EQ(all.count("OTH"), others.load());
        if (!fails) {
            EXPECT_EQ(all.count("RUN"), 20000);
            continue;
        }
        // What of the run stays lies before another program's records; the text says so.
        const QString text = safefile::appendFailureText(a, QStringLiteral("shared.dat"), error);
        if (a.leftBehindOthers()) {
            EXPECT_GT(all.count("RUN"), 0);
            EXPECT_TRUE(text.contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ"))) << text.toStdString();
            EXPECT_LE(a.leftLength(), all.size());
            EXPECT_TRUE(text.contains(QString::number(a.leftLength()))) << text.toStdString();
        } else {
            EXPECT_EQ(all.count("RUN"), 0);
            EXPECT_FALSE(text.contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ"))) << text.toStdString();
        }
    }
}

// A run that fails at its sixth block (a full disk) after another program appended a record before
// its block `otherAt`: it cuts its own last bytes, never the other program's, and says it left its
// records behind another program's only where some of them are still in the file.
TEST_F(AppendAttack, aFailedAppendSaysItLeftRecordsOnlyWhereItDid)
{
    const struct Case {
        const char *name;
        int otherAt;
        int runRecordsLeft;
    } cases[] = {
        {"before its first block: its bytes all behind the other's, all cut", 1, 0},
        {"before its third block: its first two blocks stay", 3, 2 * 648},
        {"behind its fifth block: all five stay", 6, 5 * 648},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("full.dat"));
        ASSERT_TRUE(write(file, records("OLD", 0, 3)));
        int writes = 0;
        safefile::setFaultHook([&](Step s) {
            if (s != Step::Write)
                return 0;
            if (++writes == c.otherAt && !appendBytes(file, records("OTH", 0, 1)))
                return EIO;
            return writes == 6 ? ENOSPC : 0;
        });
        Appender a;
        bool ok = a.open(file, 1000) == Appender::Opened::Done;
        for (int i = 0; ok && i < 7 * 648; ++i)
            ok = a.write(records("RUN", i, 1));
        const int error = errno;
        safefile::setFaultHook({});
        EXPECT_FALSE(ok);
        const QByteArray all = contents(file);
        EXPECT_EQ(all.count("OTH"), 1);
        EXPECT_EQ(all.count("RUN"), c.runRecordsLeft);
        EXPECT_EQ(all.size(), 3 * 101 + 101 + c.runRecordsLeft * 101);
        EXPECT_EQ(a.leftBehindOthers(), c.runRecordsLeft > 0);
        const QString text = safefile::appendFailureText(a, QStringLiteral("full.dat"), error);
        EXPECT_EQ(text.contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ")), c.runRecordsLeft > 0) << text.toStdString();
        EXPECT_EQ(record(file), "<none>");
        QFile::remove(file);
    }
}

// A failure whose cut-back worked but whose sync did not: the file is back at its old length, and
// the text says so from the file's real length, not from what the run had written.
TEST_F(AppendAttack, theCutBackTextTellsTheFilesRealLength)
{
    const QString file = dir.file(QStringLiteral("short.dat"));
    ASSERT_TRUE(write(file, QByteArray(290, 'o')));
    bool cutting = false;
    safefile::setFaultHook([&](Step s) {
        if (s == Step::Truncate)
            cutting = true;
        if (s == Step::Write && !cutting && QFileInfo(file).size() > 290)
            return ENOSPC;
        return s == Step::Sync && cutting ? EIO : 0;
    });
    Appender a;
    ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
    EXPECT_FALSE(a.write(QByteArray(65536, 'n')) && a.write(QByteArray(65536, 'm')) && a.commit());
    const int error = errno;
    safefile::setFaultHook({});
    EXPECT_TRUE(a.leftUnfinished());
    EXPECT_EQ(a.leftLength(), 290);
    const QString text = safefile::appendFailureText(a, QStringLiteral("short.dat"), error);
    EXPECT_TRUE(text.contains(QStringLiteral("取り除きましたが"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("65536"))) << text.toStdString();
    EXPECT_EQ(contents(file), QByteArray(290, 'o'));
}

// One write() of a caller far longer than a block (a take-in's result with many files, one long
// line): the append takes it whole, and a run killed part way through it is cut back by the next.
TEST_F(AppendAttack, aCallersWriteLongerThanABlockIsAppendedAndRepairedAsAnyOther)
{
    const struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"300,000 bytes of lines", records("BIG", 0, 3000)},
        {"one line of 1,000,000 bytes", QByteArray(1000000, 'b') + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("big.dat"));
        ASSERT_TRUE(write(file, "OLD\r\n"));
        EXPECT_EQ(appendTo(file, c.bytes), QStringLiteral("appended"));
        EXPECT_EQ(contents(file), "OLD\r\n" + c.bytes);

        ASSERT_TRUE(write(file, "OLD\r\n"));
        const bool killed = !nalotest::inOtherProcess([&] {
            appendsteps::killAt(Step::Write, 2);
            Appender a;
            bool ok = a.open(file, 1000) == Appender::Opened::Done;
            ok = ok && a.write(records("RUN", 0, 700));
            ok = ok && a.write(c.bytes);
        });
        ASSERT_TRUE(killed);
        ASSERT_GT(QFileInfo(file).size(), 5);
        QList<Appender::Repair> repaired;
        EXPECT_EQ(appendTo(file, "NEW\r\n", &repaired), QStringLiteral("appended"));
        EXPECT_EQ(repaired.size(), 1);
        EXPECT_EQ(contents(file), "OLD\r\nNEW\r\n");
    }
}

// Another program's ">>" that lands after a repair or a failed run judged what follows the old end
// but before it cuts (reading megabytes back can take a while): the cut is not made, the other
// program's record stays whole, and what the run left is told.
TEST_F(AppendAttack, anotherProgramsRecordMadeJustBeforeACutIsNeverCut)
{
    const QByteArray other = records("OTH", 0, 1);
    for (const bool repairing : {true, false}) {
        SCOPED_TRACE(repairing ? "the repair of a killed run" : "a run that fails at its sixth block");
        const QString file = dir.file(QStringLiteral("late.dat"));
        ASSERT_TRUE(write(file, records("OLD", 0, 3)));
        if (repairing) {
            ASSERT_TRUE(!nalotest::inOtherProcess([&] {
                appendsteps::killAt(Step::Write, 3);
                Appender a;
                if (a.open(file, 1000) == Appender::Opened::Done)
                    a.write(records("RUN", 0, 3000)) && a.commit();
            }));
            ASSERT_GT(QFileInfo(file).size(), 3 * 101);
        }
        int writes = 0;
        bool appended = false;
        safefile::setFaultHook([&](Step s) {
            if (s == Step::Write && ++writes == 6 && !repairing)
                return ENOSPC;
            if (s == Step::Truncate && !appended)
                appended = appendBytes(file, other);
            return 0;
        });
        Appender a;
        const Appender::Opened opened = a.open(file, 1000);
        bool ok = opened == Appender::Opened::Done;
        for (int i = 0; ok && i < 7 * 648; ++i)
            ok = a.write(records("NEW", i, 1));
        ok = ok && a.commit();
        const int error = errno;
        safefile::setFaultHook({});
        EXPECT_TRUE(appended);
        const QByteArray all = contents(file);
        EXPECT_EQ(all.count("OTH"), 1);
        for (const QByteArray &line : all.split('\n'))
            EXPECT_TRUE(line.isEmpty() || (line.size() == 100 && line.endsWith('\r'))) << line.left(16).toStdString();
        EXPECT_TRUE(all.startsWith(records("OLD", 0, 3)));
        if (repairing) {
            EXPECT_TRUE(ok);
            ASSERT_EQ(a.repaired().size(), 1);
            const QString told = safefile::appendRepairText(a.repaired().first());
            EXPECT_FALSE(a.repaired().first().cut()) << told.toStdString();
            EXPECT_EQ(all.count("NEW"), 7 * 648);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(a.leftBehindOthers());
            EXPECT_EQ(all.count("NEW"), 5 * 648);
            const QString text = safefile::appendFailureText(a, QStringLiteral("late.dat"), error);
            EXPECT_TRUE(text.contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ"))) << text.toStdString();
        }
        QFile::remove(file);
    }
}
