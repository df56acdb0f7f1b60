// Replacing and appending a file: what the file keeps, what a failure or a kill at each step leaves,
// and the temporaries and journals of runs that died.
#include "platform/files/SafeFile.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using safefile::Appender;
using safefile::Step;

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
    char value[256];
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

// The journal an append to the file keeps in the system's folder for files that outlast a restart
// (where the file's own folder takes no new file): there or not.
bool journalElsewhere(const QString &file)
{
    const struct stat st = statOf(file);
    return QFileInfo::exists(QStringLiteral("/var/tmp/nalo5-append-%1-%2").arg(quint64(st.st_dev), 0, 16).arg(quint64(st.st_ino), 0, 16));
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

    // A file system that takes no ACL: a plain replacement goes on, the group bits being the
    // group's own (r--), not the ACL's mask.
    safefile::setFaultHook([](Step s) { return s == Step::Attributes ? EOPNOTSUPP : 0; });
    EXPECT_TRUE(safefile::replaceFile(file, "NO ACL"));
    safefile::setFaultHook({});
    EXPECT_EQ(contents(file), "NO ACL");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), "<none>");
    EXPECT_EQ(statOf(file).st_mode & 07777, 0644u);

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
// it (nor a journal elsewhere).
TEST_F(SafeFile, aFailureAtEachStepLeavesTheFileAsItWas)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    // The step that fails, at its nth coming (an append writes and syncs its journal first).
    const struct {
        Step step;
        int nth;
        bool append;
    } cases[] = {
        {Step::Create, 1, false}, {Step::Write, 1, false}, {Step::Sync, 1, false}, {Step::Close, 1, false},
        {Step::Rename, 1, false}, {Step::Lock, 1, true},   {Step::Journal, 1, true}, {Step::Write, 1, true},
        {Step::Sync, 1, true},    {Step::Write, 2, true},  {Step::Write, 3, true},   {Step::Sync, 2, true},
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
        EXPECT_FALSE(journalElsewhere(file));
    }
}

// An append by an ordinary user to a colleague's group-shared file with a second hard link and an
// ACL, in a folder the user may not write: the same file grows, everything it has stays.
TEST_F(SafeFile, anAppendKeepsTheFileItselfInAFolderTheUserMayNotWrite)
{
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
    EXPECT_FALSE(journalElsewhere(file));
}

// A run killed at any moment of its append: the next run finds its journal, cuts the file back to
// its old length, says which file and from where, and appends its own records whole. A next run on
// another file of the folder does the same for the killed run's file.
TEST_F(SafeFile, anAppendKilledAtAnyMomentIsCutBackByTheNextRun)
{
    const QString file = dir.file(QStringLiteral("out.dat"));
    const QString other = dir.file(QStringLiteral("other.dat"));
    const QByteArray old = "OLD CONTENT\r\n";
    const struct {
        const char *what;
        Step step;
        int nth;   // killed at the nth time the step comes (the journal's own write and sync come first)
        bool cutBack;
        bool nextOnOther;
    } cases[] = {
        {"while it writes its journal", Step::Journal, 1, false, false},
        {"before its first record", Step::Write, 2, false, false},
        {"after its first records", Step::Write, 3, true, false},
        {"half way", Step::Write, 5, true, false},
        {"before the sync", Step::Sync, 2, true, false},
        {"half way, the next run on another file", Step::Write, 5, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write(file, old);
        QFile::remove(other);
        EXPECT_FALSE(nalotest::inOtherProcess([&] {
            int seen = 0;
            safefile::setFaultHook([&](Step s) {
                if (s == c.step && ++seen == c.nth)
                    ::raise(SIGKILL);
                return 0;
            });
            Appender a;
            bool ok = a.open(file, 1000) == Appender::Opened::Done;
            for (int i = 0; ok && i < 150; ++i)
                ok = a.write(QByteArray(2000, char('a' + i % 26)) + "\r\n");
            if (ok)
                a.commit();
        }));
        EXPECT_TRUE(contents(file).startsWith(old));
        const QString nextFile = c.nextOnOther ? other : file;
        Appender next;
        ASSERT_EQ(next.open(nextFile, 1000), Appender::Opened::Done);
        const QList<Appender::Repair> repaired = next.repaired();
        ASSERT_EQ(repaired.size(), c.cutBack ? 1 : 0);
        if (c.cutBack) {
            EXPECT_EQ(repaired[0].file, enc(file));
            EXPECT_EQ(repaired[0].length, old.size());
        }
        ASSERT_TRUE(next.write("NEXT") && next.commit());
        EXPECT_EQ(contents(file), c.nextOnOther ? old : old + "NEXT");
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

    const QString dead = dir.file(QStringLiteral("out.dat.tmp-AbC123"));
    const QString live = dir.file(QStringLiteral("out.dat.tmp-XyZ789"));
    const QString other = dir.file(QStringLiteral("other.dat.tmp-AbC123"));
    for (const QString &t : {dead, live, other})
        write(t, "partial");
    const int liveFd = ::open(enc(live).constData(), O_RDONLY);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    EXPECT_TRUE(safefile::replaceFile(file, "NEW"));
    ::close(liveFd);
    EXPECT_EQ(contents(file), "NEW");
    EXPECT_EQ(namesIn(dir.path()),
              (QStringList{QStringLiteral("other.dat.tmp-AbC123"), QStringLiteral("out.dat"), QStringLiteral("out.dat.tmp-XyZ789")}));
}
