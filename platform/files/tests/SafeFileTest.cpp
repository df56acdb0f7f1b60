// Replacing and appending a file: what the file keeps, what a failure or a kill at each step leaves,
// and the temporaries and journals of runs that died.
#include "platform/files/SafeFile.h"
#include "platform/files/tests/AppendSteps.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <atomic>
#include <memory>
#include <thread>
#include <stdexcept>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using safefile::Appender;
using safefile::Step;
using appendsteps::appendTo;

namespace {

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(enc(path).constData(), &st);
    return st;
}

// An access ACL as the kernel stores it: owner rw-, user 40002 rw-, owning group (r-- unless
// given), mask rw-, others r--. The file's group bits then show the mask (rw-), not the group's own.
QByteArray aclWithUserEntry(quint16 groupPerm = 4)
{
    QByteArray acl;
    const auto add = [&](quint32 v, int size) { acl.append(reinterpret_cast<const char *>(&v), size); };
    add(2, 4);
    const struct { quint16 tag, perm; quint32 id; } entries[] = {
        {0x01, 6, quint32(-1)}, {0x02, 6, 40002}, {0x04, groupPerm, quint32(-1)}, {0x10, 6, quint32(-1)}, {0x20, 4, quint32(-1)}};
    for (const auto &e : entries) {
        add(e.tag, 2);
        add(e.perm, 2);
        add(e.id, 4);
    }
    return acl;
}

QByteArray attribute(const QString &path, const char *name)
{
    char value[4096];   // as much as the program reads of a record
    const ssize_t n = ::getxattr(enc(path).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray("<none>") : QByteArray(value, n);
}

void giveAclAndAttribute(const QString &path, quint16 groupPerm = 4)
{
    const QByteArray acl = aclWithUserEntry(groupPerm);
    ASSERT_EQ(::setxattr(enc(path).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(::setxattr(enc(path).constData(), "user.origin", "edi", 3, 0), 0) << std::strerror(errno);
}

// Every name in the folder, hidden ones too.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The repair record an append keeps on the file itself, or "<none>".
QByteArray record(const QString &file)
{
    return attribute(file, "user.nalo5.append");
}

// Becomes the given user with the given groups (in a child of root).
bool becomeUser(uid_t uid, const QList<gid_t> &groups)
{
    return ::setgroups(size_t(groups.size()), groups.constData()) == 0 && ::setgid(groups.first()) == 0 &&
           ::setuid(uid) == 0;
}

class SafeFile : public ::testing::Test {
protected:
    void TearDown() override { safefile::setFaultHook({}); }
    nalotest::TempDir dir;
};

}  // namespace

// A replacement keeps what the file has, writes through a symbolic link, gives a new file the
// umask's mode and takes the longest name a file may have.
TEST_F(SafeFile, aReplacementKeepsWhatTheFileHas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the file is given to another owner and group, and an ACL naming another user";
    const QString file = dir.file(QStringLiteral("kept.txt"));
    write(file, "OLD");
    ASSERT_EQ(::chown(enc(file).constData(), 40001, 40003), 0);
    ASSERT_EQ(::chmod(enc(file).constData(), 0640), 0);
    giveAclAndAttribute(file);
    const struct stat before = statOf(file);
    ASSERT_EQ(before.st_mode & 07777, 0664u) << "the mask shows as group bits";

    const QString link = dir.file(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("kept.txt"), link));
    ASSERT_TRUE(safefile::replaceFile(link, "NEW"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(file), "NEW");
    const struct stat after = statOf(file);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 40001u);
    EXPECT_EQ(after.st_gid, 40003u);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclWithUserEntry());
    EXPECT_EQ(attribute(file, "user.origin"), "edi");

    // An ACL or attribute the new file cannot take: the replacement is refused, the file as it was.
    safefile::setFaultHook([](Step s) { return s == Step::Attributes ? EOPNOTSUPP : 0; });
    EXPECT_FALSE(safefile::replaceFile(file, "NO ACL"));
    EXPECT_EQ(errno, EOPNOTSUPP);
    safefile::setFaultHook({});
    EXPECT_EQ(contents(file), "NEW");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclWithUserEntry());

    // The rename done but the folder not synced: said, since a crash could undo it.
    safefile::setFaultHook([](Step s) { return s == Step::FolderSync ? EIO : 0; });
    EXPECT_FALSE(safefile::replaceFile(file, "UNSYNCED"));
    EXPECT_EQ(errno, EIO);
    safefile::setFaultHook({});

    const mode_t old = ::umask(027);
    const QString fresh = dir.file(QStringLiteral("fresh.txt"));
    const bool made = safefile::replaceFile(fresh, "X");
    ::umask(old);
    EXPECT_TRUE(made);
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0640u);

    const QString longest = dir.file(QString(250, u'n'));
    write(longest, "L");
    EXPECT_TRUE(safefile::replaceFile(longest, "LONG")) << std::strerror(errno);
    EXPECT_EQ(contents(longest), "LONG");
    EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("fresh.txt"), QStringLiteral("kept.txt"),
                                                QStringLiteral("link.txt"), QString(250, u'n')}));
}

// A failure at any step of a replacement or an append leaves the file as it was and nothing beside
// it, and no repair record on it.
TEST_F(SafeFile, aFailureAtEachStepLeavesTheFileAsItWas)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    // The step that fails, at its nth coming (an append sets and syncs its record first).
    const struct {
        Step step;
        int nth;
        bool append;
    } cases[] = {
        {Step::Create, 1, false}, {Step::Write, 1, false}, {Step::Sync, 1, false}, {Step::Close, 1, false},
        {Step::Rename, 1, false}, {Step::Lock, 1, true},   {Step::Journal, 1, true}, {Step::Write, 1, true},
        {Step::Sync, 1, true},    {Step::Write, 2, true},  {Step::Sync, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.step) << " " << c.nth << " " << c.append);
        write(file, "BEFORE");
        const ino_t inode = statOf(file).st_ino;
        int seen = 0;
        safefile::setFaultHook([&](Step s) { return s == c.step && ++seen == c.nth ? EIO : 0; });
        if (!c.append) {
            EXPECT_FALSE(safefile::replaceFile(file, QByteArray(100000, 'r')));
            EXPECT_EQ(errno, EIO);
        } else {
            Appender a;
            const bool ok = a.open(file, 1000) == Appender::Opened::Done && a.write(QByteArray(100000, 'a')) &&
                            a.write(QByteArray(100000, 'b')) && a.commit();
            EXPECT_FALSE(ok);
            EXPECT_EQ(errno, EIO);
        }
        safefile::setFaultHook({});
        EXPECT_EQ(contents(file), "BEFORE");
        EXPECT_EQ(statOf(file).st_ino, inode);
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("out.dat")});
        EXPECT_EQ(record(file), "<none>");
    }
}

// An append by an ordinary user to a colleague's group-shared file with a second hard link and an
// ACL, in a folder the user may not write: the same file grows, everything it has stays.
TEST_F(SafeFile, anAppendKeepsTheFileItselfInAFolderTheUserMayNotWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the file is given to another owner, and the append runs as another account";
    const QString folder = dir.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/outbox.dat");
    const QString second = dir.file(QStringLiteral("second.dat"));
    write(file, "OLD;");
    ASSERT_EQ(::link(enc(file).constData(), enc(second).constData()), 0);
    giveAclAndAttribute(file, 6);
    ASSERT_EQ(::chown(enc(file).constData(), 40001, 65534), 0);
    ASSERT_EQ(::chmod(enc(file).constData(), 0664), 0);
    ASSERT_EQ(::chmod(enc(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    const struct stat before = statOf(file);
    const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
        Appender a;
        if (a.open(file, 1000) != Appender::Opened::Done)
            return QStringLiteral("open: ") + QString::fromLocal8Bit(std::strerror(errno));
        return a.write("NEW;") && a.commit() ? QStringLiteral("appended") : QStringLiteral("failed");
    });
    EXPECT_EQ(shown, "appended");
    EXPECT_EQ(contents(file), "OLD;NEW;");
    EXPECT_EQ(contents(second), "OLD;NEW;");
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, 40001u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclWithUserEntry(6));
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("outbox.dat")});
    EXPECT_EQ(record(file), "<none>");
}

// A run killed at any moment of its append: the next append to that file finds its record, cuts the
// file back to its old length (unless the run's bytes were all synced and its final length kept),
// says which file and from where, and appends its own records whole. An append to another file of
// the folder touches neither file.
TEST_F(SafeFile, anAppendKilledAtAnyMomentIsCutBackByTheNextRun)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    const QString other = dir.file(QStringLiteral("other.dat"));
    const QByteArray old = "OLD CONTENT\r\n";
    QByteArray all;
    for (int i = 0; i < 150; ++i)
        all += QByteArray(2000, char('a' + i % 26)) + "\r\n";
    enum Left { Old, Cut, Whole, Half };
    const struct {
        const char *what;
        Step step;
        int nth;   // killed at the nth time the step comes (the record is set and synced first)
        Left left;   // what the next run finds and leaves
        bool nextOnOther;
    } cases[] = {
        {"while it sets its record", Step::Journal, 1, Old, false},
        {"before its first record", Step::Write, 1, Old, false},
        {"after its first records", Step::Write, 2, Cut, false},
        {"half way", Step::Write, 4, Cut, false},
        {"before the sync", Step::Sync, 2, Cut, false},
        {"its bytes synced, before its final length was kept", Step::Journal, 2, Cut, false},
        {"its final length kept, before the record went", Step::Journal, 3, Whole, false},
        {"half way, the next run on another file", Step::Write, 4, Half, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write(file, old);
        QFile::remove(other);
        EXPECT_FALSE(nalotest::inOtherProcess([&] {
            appendsteps::killAt(c.step, c.nth);
            Appender a;
            bool ok = a.open(file, 1000) == Appender::Opened::Done;
            for (int i = 0; ok && i < 150; ++i)
                ok = a.write(all.mid(i * 2002, 2002));
            if (ok)
                a.commit();
        }));
        EXPECT_TRUE(contents(file).startsWith(old));
        const QString nextFile = c.nextOnOther ? other : file;
        Appender next;
        ASSERT_EQ(next.open(nextFile, 1000), Appender::Opened::Done);
        const QList<Appender::Repair> repaired = next.repaired();
        ASSERT_EQ(repaired.size(), c.left == Cut ? 1 : 0);
        if (c.left == Cut) {
            EXPECT_EQ(repaired[0].file, enc(file));
            EXPECT_EQ(repaired[0].length, old.size());
        }
        ASSERT_TRUE(next.write("NEXT") && next.commit());
        switch (c.left) {
        case Old:
        case Cut:
            EXPECT_EQ(contents(file), old + "NEXT");
            break;
        case Whole:
            EXPECT_EQ(contents(file), old + all + "NEXT");
            break;
        case Half:
            EXPECT_EQ(contents(other), "NEXT");
            EXPECT_GT(contents(file).size(), old.size()) << "another file's append cuts nothing of it";
            EXPECT_NE(record(file), "<none>");
            break;
        }
        EXPECT_EQ(record(nextFile), "<none>");
        const QStringList left = c.nextOnOther ? QStringList{QStringLiteral("other.dat"), QStringLiteral("out.dat")}
                                               : QStringList{QStringLiteral("out.dat")};
        EXPECT_EQ(namesIn(dir.path()), left);
    }
}

// Another run holds the lock: a run waits for it and, when it is not let go in time, writes
// nothing and says it was busy. A temporary left by a run that died is removed by the next
// replacement of that name; one whose run lives (its lock held) is left alone.
TEST_F(SafeFile, aBusyFileIsRefusedAndOnlyDeadRunsTemporariesRemoved)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    write(file, "OLD");
    const int holder = ::open(enc(file).constData(), O_WRONLY);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);
    int waits = 0;
    safefile::setFaultHook([&](Step s) { return s == Step::LockWait && ++waits == 3 ? ETIMEDOUT : 0; });
    Appender a;
    EXPECT_EQ(a.open(file, 60000), Appender::Opened::Busy);
    EXPECT_EQ(waits, 3);
    safefile::setFaultHook({});
    ::close(holder);
    EXPECT_EQ(contents(file), "OLD");
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("out.dat")});

    // A temporary whose run was killed (it carries the mark), one whose run lives, and a clerk's
    // files whose names only look like temporaries.
    EXPECT_FALSE(nalotest::inOtherProcess([&] {
        safefile::NewFile killed;
        if (killed.open(file) && killed.write("partial"))
            ::raise(SIGKILL);
    }));
    QStringList dead = namesIn(dir.path()).filter(QStringLiteral("out.dat.tmp-"));
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(attribute(dir.file(dead[0]), "user.nalo5.temporary"), "1");
    const QString live = dir.file(QStringLiteral("out.dat.tmp-XyZ789"));
    const QStringList clerks = {QStringLiteral("out.dat.tmp-241216"), QStringLiteral("out.dat.tmp-old001"),
                                QStringLiteral("other.dat.tmp-AbC123")};
    for (const QString &t : clerks)
        write(dir.file(t), "the clerk's");
    write(live, "partial");
    ASSERT_EQ(::setxattr(enc(live).constData(), "user.nalo5.temporary", "1", 1, 0), 0);
    const int liveFd = ::open(enc(live).constData(), O_RDONLY);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    EXPECT_TRUE(safefile::replaceFile(file, "NEW"));
    ::close(liveFd);
    EXPECT_EQ(contents(file), "NEW");
    EXPECT_EQ(attribute(file, "user.nalo5.temporary"), "<none>") << "the replaced file carries no mark";
    QStringList expected = clerks;
    expected << QStringLiteral("out.dat") << QStringLiteral("out.dat.tmp-XyZ789");
    expected.sort();
    QStringList left = namesIn(dir.path());
    left.sort();
    EXPECT_EQ(left, expected);
    for (const QString &t : clerks)
        EXPECT_EQ(contents(dir.file(t)), "the clerk's");

    // The "PDF" printer's folder: only marked temporaries of dead runs go, whatever their target.
    const QString pdfs = dir.file(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(pdfs));
    const QString clerksPdf = pdfs + QStringLiteral("/見積書.pdf.tmp-final1");
    write(clerksPdf, "%PDF");
    EXPECT_FALSE(nalotest::inOtherProcess([&] {
        safefile::NewFile killed;
        if (killed.open(pdfs + QStringLiteral("/job.pdf")) && killed.write("partial"))
            ::raise(SIGKILL);
    }));
    ASSERT_EQ(namesIn(pdfs).size(), 2);
    safefile::removeDeadTemporaries(pdfs);
    EXPECT_EQ(namesIn(pdfs), QStringList{QStringLiteral("見積書.pdf.tmp-final1")});
}

// The record lives and dies with its file: a killed append's file taken away, a new file that takes
// its inode keeps every byte through appends to a third file of the folder and to itself.
TEST_F(SafeFile, aNewFileOnAKilledAppendsInodeIsNeverCut)
{
    const QString killed = dir.file(QStringLiteral("killed.dat"));
    const QString fresh = dir.file(QStringLiteral("fresh.dat"));
    const QString third = dir.file(QStringLiteral("third.dat"));
    const QByteArray finished = QByteArray(5000, 'f') + "\r\n";
    bool reused = false;
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        QFile::remove(fresh);
        write(killed, "OLD\r\n");
        ASSERT_TRUE(appendsteps::killAppend(killed));
        ASSERT_NE(record(killed), "<none>");
        const ino_t inode = statOf(killed).st_ino;
        ASSERT_TRUE(QFile::remove(killed));
        write(fresh, finished);
        reused = statOf(fresh).st_ino == inode;
    }
    if (!reused)
        GTEST_SKIP() << "the file system here gave the new file another inode twenty times";
    EXPECT_EQ(record(fresh), "<none>");
    EXPECT_EQ(appendTo(third, "THIRD"), "appended");
    QList<Appender::Repair> repaired;
    EXPECT_EQ(appendTo(fresh, "MORE", &repaired), "appended");
    EXPECT_TRUE(repaired.isEmpty());
    EXPECT_EQ(contents(fresh), finished + "MORE");
}

// Nothing found by a name is obeyed: journals of the kind an earlier version kept, planted by
// another account beside the file (a shared sticky folder) and in /var/tmp, a FIFO and an empty
// writable file under those names, change nothing and are left as they are. Another account cannot
// set a record on a file it may not write.
TEST_F(SafeFile, recordsPlantedByAnotherAccountChangeNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the records are planted by another account";
    const QString folder = dir.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(enc(folder).constData(), 01777), 0);
    const QString file = folder + QStringLiteral("/orders.dat");
    write(file, "1000 RECORDS\r\n");
    ASSERT_EQ(::chmod(enc(file).constData(), 0644), 0);
    const struct stat st = statOf(file);
    const QString inode = QString::number(quint64(st.st_ino), 16);
    const QString device = QString::number(quint64(st.st_dev), 16);
    const QStringList planted = {folder + QStringLiteral("/.nalo5-append-") + inode,
                                 QStringLiteral("/var/tmp/nalo5-append-%1-%2").arg(device, inode)};
    const QString fifo = folder + QStringLiteral("/.nalo5-append-fifo");
    const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
        const QByteArray text = "nalo5 append " + QByteArray::number(quint64(st.st_dev)) + ' ' +
                                QByteArray::number(quint64(st.st_ino)) + " 0\n";
        for (const QString &p : planted) {
            QFile f(p);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                return QStringLiteral("cannot plant ") + p;
        }
        if (::mkfifo(enc(fifo).constData(), 0666) != 0)
            return QStringLiteral("no fifo");
        const int fd = ::open(enc(file).constData(), O_RDONLY);
        const bool set = fd >= 0 && ::fsetxattr(fd, "user.nalo5.append", "0 -", 3, 0) == 0;
        ::close(fd);
        return set ? QStringLiteral("record set") : QStringLiteral("planted");
    });
    ASSERT_EQ(shown, "planted");
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(appendTo(file, "MORE\r\n"), "appended");
    EXPECT_EQ(contents(file), "1000 RECORDS\r\nMORE\r\nMORE\r\n");
    for (const QString &p : planted) {
        EXPECT_TRUE(QFileInfo::exists(p)) << qPrintable(p);
        QFile::remove(p);
    }
    EXPECT_TRUE(QFileInfo::exists(fifo));
}

// A group-shared file (0664 in a 2775 folder): clerk A's append is killed; clerk B, of the same
// group, reads A's record, cuts A's half-written records and appends; A's next append keeps B's.
TEST_F(SafeFile, aGroupSharedFileIsRepairedByTheOtherClerk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the two clerks are two other accounts of one group";
    const QString folder = dir.file(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(enc(folder).constData(), 40001, 40010), 0);
    ASSERT_EQ(::chmod(enc(folder).constData(), 02775), 0);
    const QString file = folder + QStringLiteral("/shared.dat");
    write(file, "START\r\n");
    ASSERT_EQ(::chown(enc(file).constData(), 40001, 40010), 0);
    ASSERT_EQ(::chmod(enc(file).constData(), 0664), 0);
    const auto asClerk = [&](uid_t uid, const std::function<void()> &f) {
        return nalotest::inOtherProcess([&] {
            if (!becomeUser(uid, {40010}))
                throw std::runtime_error("cannot become the clerk");
            f();
        });
    };
    EXPECT_FALSE(asClerk(40001, [&] {
        appendsteps::killAt(Step::Write, 2);
        Appender a;
        bool ok = a.open(file, 1000) == Appender::Opened::Done;
        for (int i = 0; ok && i < 100; ++i)
            ok = a.write(QByteArray(2000, 'A') + "\r\n");
    }));
    ASSERT_GT(contents(file).size(), 7);
    const auto appendAs = [&](uid_t uid, const QByteArray &bytes) {
        return asClerk(uid, [&] {
            if (appendTo(file, bytes) != QStringLiteral("appended"))
                throw std::runtime_error("append refused");
        });
    };
    EXPECT_TRUE(appendAs(40002, "B1\r\n"));
    EXPECT_EQ(contents(file), "START\r\nB1\r\n");
    EXPECT_TRUE(appendAs(40001, "A2\r\n"));
    EXPECT_EQ(contents(file), "START\r\nB1\r\nA2\r\n");
    EXPECT_EQ(record(file), "<none>");
}

// Hard links in two folders: the record of an append killed through one name is seen through the
// other, so the records appended there are never cut by a later append through the first.
TEST_F(SafeFile, aKilledAppendIsRepairedThroughAnyOfTheFilesLinks)
{
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("one"))));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("two"))));
    const QString first = dir.file(QStringLiteral("one/out.dat"));
    const QString second = dir.file(QStringLiteral("two/out.dat"));
    write(first, "OLD\r\n");
    ASSERT_EQ(::link(enc(first).constData(), enc(second).constData()), 0);
    ASSERT_TRUE(appendsteps::killAppend(first));
    QList<Appender::Repair> repaired;
    EXPECT_EQ(appendTo(second, "SECOND\r\n", &repaired), "appended");
    ASSERT_EQ(repaired.size(), 1);
    EXPECT_EQ(repaired[0].length, 5);
    EXPECT_EQ(appendTo(first, "FIRST\r\n", &repaired), "appended");
    EXPECT_TRUE(repaired.isEmpty());
    EXPECT_EQ(contents(second), "OLD\r\nSECOND\r\nFIRST\r\n");
}

// A record that cannot be removed or applied, and a file system that gives no lock or takes no
// record: a finished append is never cut afterwards, a half-written one never appended behind, and
// without a lock, or a folder that cannot keep a new name, nothing is written (a new name not even
// made).
TEST_F(SafeFile, failedRecordStepsNeverCutAFinishedAppendNorAppendBehindAHalfOne)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    const auto failAt = [](Step step, int nth, int error) {
        auto seen = std::make_shared<int>(0);
        safefile::setFaultHook([=](Step s) { return s == step && ++*seen == nth ? error : 0; });
    };

    // The record cannot be removed after a good append: it is stale, and dropped by the next run.
    write(file, "OLD\r\n");
    failAt(Step::Journal, 3, EIO);
    EXPECT_EQ(appendTo(file, QByteArray(6000, 'x')), "appended");
    safefile::setFaultHook({});
    EXPECT_TRUE(record(file).startsWith("5 6005 ")) << record(file).constData();
    QList<Appender::Repair> repaired;
    EXPECT_EQ(appendTo(file, "NEXT", &repaired), "appended");
    EXPECT_TRUE(repaired.isEmpty());
    EXPECT_EQ(contents(file), "OLD\r\n" + QByteArray(6000, 'x') + "NEXT");
    EXPECT_EQ(record(file), "<none>");

    // Neither the final length nor the removal takes: the append is undone and says so.
    write(file, "OLD\r\n");
    {
        int journals = 0;
        safefile::setFaultHook([&](Step s) { return s == Step::Journal && ++journals >= 2 ? EIO : 0; });
        Appender a;
        ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
        EXPECT_TRUE(a.write("LOST"));
        EXPECT_FALSE(a.commit());
        safefile::setFaultHook({});
    }
    EXPECT_EQ(contents(file), "OLD\r\n");

    // A killed append whose cut-back fails (an append-only file, an I/O error): nothing is written,
    // the record stays, the clerk is told which file; the next run that can cut it does.
    write(file, "OLD\r\n");
    ASSERT_TRUE(appendsteps::killAppend(file));
    const QByteArray half = contents(file);
    failAt(Step::Truncate, 1, EIO);
    {
        Appender a;
        EXPECT_EQ(a.open(file, 1000), Appender::Opened::Unrepaired);
        const QString text = safefile::appendRefusalText(Appender::Opened::Unrepaired, file, errno);
        EXPECT_TRUE(text.contains(file)) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("取り消せませんでした"))) << qPrintable(text);
    }
    safefile::setFaultHook({});
    EXPECT_EQ(contents(file), half);
    EXPECT_EQ(appendTo(file, "AFTER", &repaired), "appended");
    EXPECT_EQ(repaired.size(), 1);
    EXPECT_EQ(contents(file), "OLD\r\nAFTER");

    // No working lock: refused, nothing written, a new name left unmade.
    const QString fresh = dir.file(QStringLiteral("fresh.dat"));
    for (const int error : {ENOLCK, EINVAL}) {
        SCOPED_TRACE(error);
        failAt(Step::Lock, 1, error);
        Appender a;
        EXPECT_EQ(a.open(file, 1000), Appender::Opened::NoLock);
        EXPECT_TRUE(safefile::appendRefusalText(Appender::Opened::NoLock, file, errno).contains(file));
        failAt(Step::Lock, 1, error);
        EXPECT_EQ(a.open(fresh, 1000), Appender::Opened::NoLock);
        safefile::setFaultHook({});
        EXPECT_EQ(contents(file), "OLD\r\nAFTER");
        EXPECT_FALSE(QFileInfo::exists(fresh));
    }

    // The folder of a file the append made cannot be synced (an I/O error) once the file took its
    // name, whole: a power cut could take the file away, and the failure says so; the name stays
    // (another program may have opened it since it appeared).
    failAt(Step::FolderSync, 1, EIO);
    {
        Appender a;
        EXPECT_EQ(a.open(fresh, 1000), Appender::Opened::Done);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_TRUE(a.write("MADE"));
        EXPECT_FALSE(a.commit());
        EXPECT_EQ(errno, EIO);
        EXPECT_TRUE(a.namedUnsynced());
        const QString text = safefile::appendFailureText(a, fresh, EIO);
        EXPECT_TRUE(text.contains(QStringLiteral("ﾌｫﾙﾀﾞ を同期できなかった"))) << qPrintable(text);
    }
    safefile::setFaultHook({});
    EXPECT_EQ(contents(fresh), "MADE");
    EXPECT_EQ(appendTo(fresh, "MORE"), "appended");
    EXPECT_EQ(contents(fresh), "MADEMORE");

    // No record can be set (a file system without extended attributes): the append goes on
    // without a kill repair, and a failure is still cut back by the run itself.
    failAt(Step::Journal, 1, ENOTSUP);
    {
        Appender a;
        ASSERT_EQ(a.open(file, 1000), Appender::Opened::Done);
        EXPECT_FALSE(a.recorded());
        EXPECT_EQ(record(file), "<none>");
        safefile::setFaultHook([](Step s) { return s == Step::Sync ? EIO : 0; });
        EXPECT_TRUE(a.write("GONE"));
        EXPECT_FALSE(a.commit());
    }
    safefile::setFaultHook({});
    EXPECT_EQ(contents(file), "OLD\r\nAFTER");
    failAt(Step::Journal, 1, ENOTSUP);
    EXPECT_EQ(appendTo(file, "!"), "appended unrecorded");
    EXPECT_EQ(contents(file), "OLD\r\nAFTER!");
}

// A file the program writes under a name of its own (an error log, a settings tree, a lock file)
// that is a link another account placed, to a file of a clerk's: the link is neither followed nor
// replaced, the clerk's file keeps every byte. A link of this account's own is followed as ever.
TEST_F(SafeFile, aLinkAnotherAccountPlacedIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the link is given to another account";
    const QString victim = dir.file(QStringLiteral("profile"));
    const QByteArray held = "export PATH=/usr/bin\n";
    write(victim, held);
    const QString link = dir.file(QStringLiteral("taking_err.log"));
    ASSERT_EQ(::symlink(enc(victim).constData(), enc(link).constData()), 0);
    ASSERT_EQ(::lchown(enc(link).constData(), 40001, 40001), 0);
    const struct {
        const char *what;
        std::function<bool()> write;
    } cases[] = {
        {"an append", [&] { return appendTo(link, "ERROR BLOCK\r\n").startsWith(QStringLiteral("appended")); }},
        {"a replacement", [&] { return safefile::replaceFile(link, "[Settings]\r\n"); }},
        {"a lock beside it", [&] { return safefile::FileLock(link).held(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_FALSE(c.write());
        EXPECT_EQ(errno, ELOOP) << std::strerror(errno);   // the failure names why
        EXPECT_EQ(contents(victim), held);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("profile"), QStringLiteral("taking_err.log")}));
    }
    // The same link as this account's own: followed.
    ASSERT_EQ(::lchown(enc(link).constData(), 0, 0), 0);
    EXPECT_EQ(appendTo(link, "MINE\r\n"), "appended");
    EXPECT_EQ(contents(victim), held + "MINE\r\n");
}

// A link of this account's in a shared folder swapped, again and again, with one another account
// placed (as that account may where the folder lacks the sticky bit): a walk either follows this
// account's link or stops at the other's, never reads the other's target as this account's.
TEST_F(SafeFile, aLinkSwappedWhileItIsWalkedIsNeverFollowedAsAnotherAccounts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the link is given to another account";
    const QString real = dir.file(QStringLiteral("real")), victim = dir.file(QStringLiteral("victim"));
    const QString mine = dir.file(QStringLiteral("mine")), theirs = dir.file(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(victim));
    ASSERT_EQ(::symlink(enc(real).constData(), enc(mine).constData()), 0);
    ASSERT_EQ(::symlink(enc(victim).constData(), enc(theirs).constData()), 0);
    ASSERT_EQ(::lchown(enc(theirs).constData(), 40001, 40001), 0);
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, enc(mine).constData(), AT_FDCWD, enc(theirs).constData(), RENAME_EXCHANGE);
    });
    int followed = 0, refused = 0, elsewhere = 0;
    for (int i = 0; i < 5000; ++i) {
        filenames::LinkWalk walk;
        if (!walk.walk(enc(mine + QStringLiteral("/result.log"))))
            ++refused;
        else if (walk.folderPath() == enc(real))
            ++followed;
        else
            ++elsewhere;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(followed, 0);
    EXPECT_GT(refused, 0);
}

// A replacement killed at each of its last steps: whatever it leaves beside the file carries the
// temporary's mark (kept until the rename), so the next replacement removes it and nothing is left.
TEST_F(SafeFile, aReplacementKilledAtItsLastStepsLeavesOnlyMarkedTemporaries)
{
    const QString file = dir.file(QStringLiteral("export.dat"));
    const QByteArray big(600000, 'e');
    for (const Step step : {Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        SCOPED_TRACE(int(step));
        write(file, "OLD");
        EXPECT_FALSE(nalotest::inOtherProcess([&] {
            appendsteps::killAt(step);
            safefile::replaceFile(file, big);
        }));
        const QStringList left = namesIn(dir.path());
        ASSERT_EQ(left.size(), 2) << qPrintable(left.join(u' '));
        for (const QString &name : left) {
            if (name != QStringLiteral("export.dat")) {
                EXPECT_EQ(attribute(dir.file(name), "user.nalo5.temporary"), "1") << qPrintable(name);
            }
        }
        EXPECT_EQ(contents(file), "OLD");
        ASSERT_TRUE(safefile::replaceFile(file, "NEW"));
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("export.dat")});
        EXPECT_EQ(attribute(file, "user.nalo5.temporary"), "<none>");
    }
}
