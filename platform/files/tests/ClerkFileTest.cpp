// The one door for the files a clerk names: what it refuses unopened (the program's own files,
// anything but a regular file), and that it replaces and appends through the shared file module.
#include "platform/files/ClerkFile.h"
#include "common/NlError.h"
#include "platform/files/SafeFile.h"
#include "platform/registry/RegistryStore.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <csignal>
#include <unistd.h>

using clerkfile::ClerkWrite;
using clerkfile::writeClerkFile;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A copy of a library the test program has loaded (the Qt core library), mapped into the program
// as a library is, so that a door that failed would overwrite the copy, never the system's file.
QString mappedLibraryCopy(const QString &folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    QString library;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("libQt6Core"))
            library = QString::fromLocal8Bit(line.mid(line.indexOf(" /") + 1).trimmed());
    const QString copy = folder + QStringLiteral("/libcopy.so");
    if (library.isEmpty() || !QFile::copy(library, copy))
        return QString();
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    void *mapped = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (fd >= 0)
        ::close(fd);
    return mapped == MAP_FAILED ? QString() : copy;   // left mapped for the life of the test program
}

// Runs f with the module's fault seam answering each step as answer says, and clears it after.
template <typename F>
void withFaults(const std::function<int(safefile::Step)> &answer, F f)
{
    safefile::setFaultHook(answer);
    f();
    safefile::setFaultHook({});
}

}  // namespace

// Each of the program's own files, by its name or by a link to it, and each file that is not a
// regular one, is refused before it is opened, with the file named; nothing of it changes. A FIFO
// with no reader never holds the save.
TEST(ClerkFile, theProgramsOwnFilesAndWhatIsNoRegularFileAreRefusedUnopened)
{
    nalotest::TempDir dir;
    const QString machine = registry::treePath(registry::Hive::LocalMachine);
    const QString user = registry::treePath(registry::Hive::CurrentUser);
    for (const QString &tree : {machine, user}) {
        QDir().mkpath(QFileInfo(tree).absolutePath());
        if (!QFileInfo::exists(tree)) {
            QFile f(tree);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Settings]\r\n");
        }
    }
    const QString link = dir.file(QStringLiteral("tree-link.log"));
    ASSERT_TRUE(QFile::link(machine, link));
    const QString library = mappedLibraryCopy(dir.path());
    ASSERT_FALSE(library.isEmpty());
    const QString fifo = dir.file(QStringLiteral("pipe.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const struct {
        const char *what;
        QString path;
        QString says;
    } cases[] = {
        {"the machine settings tree", machine, QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"the user settings tree", user, QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"a link to the machine tree", link, QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"the machine tree's lock file", machine + QStringLiteral(".lock"), QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"a library of the program", library, QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"the program", QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"the label printer's settings", QDir(registry::programFolder()).filePath(QStringLiteral("SatoBPR.ini")),
         QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ")},
        {"a named pipe", fifo, QStringLiteral("名前付きﾊﾟｲﾌﾟ")},
        {"a device", QStringLiteral("/dev/null"), QStringLiteral("ﾃﾞﾊﾞｲｽ")},
        {"the program's own process name", QStringLiteral("/proc/self/comm"), QStringLiteral("ｼｽﾃﾑ の情報")},
    };
    const QByteArray machineBefore = contents(machine), libraryBefore = contents(library).left(4096);
    for (const auto &c : cases) {
        for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
            SCOPED_TRACE(std::string(c.what) + (how == ClerkWrite::Append ? " append" : " replace"));
            const bool existed = QFileInfo::exists(c.path);
            const NlError e = nalotest::errorOf([&] { writeClerkFile(c.path, "result\r\n", how, QStringLiteral("Test")); });
            EXPECT_EQ(e.number(), 70);
            EXPECT_TRUE(e.description().contains(c.says)) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(c.path)) << qPrintable(e.description());
            EXPECT_EQ(QFileInfo::exists(c.path), existed);
        }
    }
    for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append})
        EXPECT_EQ(nalotest::errorNumberOf([&] { writeClerkFile(dir.path(), "x", how, QStringLiteral("Test")); }), 75);
    EXPECT_EQ(contents(machine), machineBefore);
    EXPECT_EQ(contents(library).left(4096), libraryBefore);
}

// A replacement goes through a temporary renamed over the file (a new inode, the old content kept
// when it fails); an append keeps the file and leaves no repair record.
TEST(ClerkFile, aReplacementIsRenamedOverTheFileAndAnAppendIsLocked)
{
    nalotest::TempDir dir;
    const QString log = dir.file(QStringLiteral("Takein.log"));
    writeClerkFile(log, "one\r\n", ClerkWrite::Append, QStringLiteral("Test"));
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &first), 0);
    writeClerkFile(log, "two\r\n", ClerkWrite::Append, QStringLiteral("Test"));
    EXPECT_EQ(contents(log), "one\r\ntwo\r\n");
    char value[64];
    EXPECT_LT(::getxattr(QFile::encodeName(log).constData(), "user.nalo5.append", value, sizeof value), 0);
    writeClerkFile(log, "three", ClerkWrite::Replace, QStringLiteral("Test"));
    EXPECT_EQ(contents(log), "three");
    struct stat replaced {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &replaced), 0);
    EXPECT_NE(replaced.st_ino, first.st_ino);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Takein.log")});
}

// The name is checked, then changed before it is opened (through the module's seam, between the
// walk and the open): the door judges the file it opened, so the program's own files stay as they
// were, and so does whatever was put there. The program's files in flight (a replacement's
// temporary, a take-in's work file) are refused as they stand.
TEST(ClerkFile, theFileOpenedIsJudgedNotTheNameChecked)
{
    nalotest::TempDir dir;
    const QString machine = registry::treePath(registry::Hive::LocalMachine);
    QDir().mkpath(QFileInfo(machine).absolutePath());
    if (!QFileInfo::exists(machine)) {
        QFile f(machine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\r\n");
    }
    const QByteArray treeBefore = contents(machine);
    const QString target = dir.file(QStringLiteral("result.log"));
    const QString inFlight = dir.file(QStringLiteral("printed.pdf"));
    safefile::NewFile job;   // a print job's temporary, its run alive
    ASSERT_TRUE(job.open(inFlight));
    QString temporary;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(QStringLiteral("printed.pdf.tmp-")))
            temporary = dir.file(name);
    ASSERT_FALSE(temporary.isEmpty());
    const QString work = dir.file(QStringLiteral("orders.edi"));
    QFile(work).open(QIODevice::WriteOnly);
    ASSERT_EQ(::setxattr(QFile::encodeName(work).constData(), "user.nalo5.workfile", "1", 1, 0), 0);
    // Its run holds its lock, as a take-in does.
    const int workRun = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(workRun, LOCK_EX), 0);
    struct CloseRun {
        int fd;
        ~CloseRun() { ::close(fd); }
    } closeRun{workRun};
    const auto swapTo = [&](const std::function<bool()> &put) {
        return [&, put](safefile::Step s) {
            if (s == safefile::Step::Open && !QFileInfo(target).isSymLink() && QFileInfo::exists(target)) {
                QFile::remove(target);
                if (!put())
                    return EIO;
            }
            return 0;
        };
    };
    const bool hardLinkable = ::link(QFile::encodeName(machine).constData(), QFile::encodeName(target).constData()) == 0;
    QFile::remove(target);
    const struct {
        const char *what;
        QString path;
        std::function<int(safefile::Step)> faults;
        qint32 number;
        QString says;
    } cases[] = {
        {"a link to the machine tree put in its place", target,
         swapTo([&] { return QFile::link(machine, target); }), 75, QStringLiteral("パス名が無効です")},
        {"a named pipe put in its place", target,
         swapTo([&] { return ::mkfifo(QFile::encodeName(target).constData(), 0666) == 0; }), 75,
         QStringLiteral("パス名が無効です")},
        {"a print job's temporary", temporary, {}, 70, QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が作業中")},
        {"a take-in's work file", work, {}, 70, QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が作業中")},
    };
    for (const auto &c : cases) {
        for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
            SCOPED_TRACE(std::string(c.what) + (how == ClerkWrite::Append ? " append" : " replace"));
            QFile::remove(target);
            QFile(target).open(QIODevice::WriteOnly);
            const QByteArray before = contents(c.path);
            NlError e(0, QString(), QString());
            withFaults(c.faults, [&] { e = nalotest::errorOf([&] { writeClerkFile(c.path, "result\r\n", how, QStringLiteral("Test")); }); });
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().contains(c.says)) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(c.path)) << qPrintable(e.description());
            EXPECT_EQ(contents(machine), treeBefore);
            if (c.path != target) {
                EXPECT_EQ(contents(c.path), before);
            }
        }
    }
    if (!hardLinkable)
        GTEST_SKIP() << "the settings tree lies on another file system than the test's folder: no hard link to it";
    for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
        QFile::remove(target);
        QFile(target).open(QIODevice::WriteOnly);
        NlError e(0, QString(), QString());
        withFaults(swapTo([&] { return ::link(QFile::encodeName(machine).constData(), QFile::encodeName(target).constData()) == 0; }),
                   [&] { e = nalotest::errorOf([&] { writeClerkFile(target, "result\r\n", how, QStringLiteral("Test")); }); });
        EXPECT_EQ(e.number(), 70);
        EXPECT_TRUE(e.description().contains(QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ"))) << qPrintable(e.description());
        EXPECT_EQ(contents(machine), treeBefore);
    }
}

// A folder on the way put aside and replaced by a link to another folder (as another clerk can in
// a shared folder) after the name was walked, at any later step: the file is written in the folder
// walked, and nothing at all (no file, no temporary) reaches the folder the link names.
TEST(ClerkFile, aFolderChangedAfterTheWalkNeverLeadsAStepElsewhere)
{
    nalotest::TempDir dir;
    const QString shared = dir.file(QStringLiteral("out"));
    const QString setAside = dir.file(QStringLiteral("out.set-aside"));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    const QString target = shared + QStringLiteral("/result.log");
    using safefile::Step;
    const struct {
        ClerkWrite how;
        Step step;   // the step before which the folder is changed
    } cases[] = {
        {ClerkWrite::Replace, Step::Open},   {ClerkWrite::Replace, Step::Create},
        {ClerkWrite::Replace, Step::Write},  {ClerkWrite::Replace, Step::Rename},
        {ClerkWrite::Replace, Step::FolderSync}, {ClerkWrite::Append, Step::Open},
        {ClerkWrite::Append, Step::Lock},    {ClerkWrite::Append, Step::Write},
    };
    for (const auto &[how, step] : cases) {
        {
            SCOPED_TRACE(std::to_string(int(step)) + (how == ClerkWrite::Append ? " append" : " replace"));
            QDir(shared).removeRecursively();
            QFile::remove(shared);
            QDir(setAside).removeRecursively();
            QDir(elsewhere).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
            bool swapped = false;
            withFaults(
                [&](safefile::Step s) {
                    if (s == step && !swapped)
                        swapped = QDir().rename(shared, setAside) && QFile::link(elsewhere, shared);
                    return 0;
                },
                [&] { writeClerkFile(target, "result\r\n", how, QStringLiteral("Test")); });
            EXPECT_TRUE(swapped);
            EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            EXPECT_EQ(contents(setAside + QStringLiteral("/result.log")), "result\r\n");
            EXPECT_EQ(QDir(setAside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("result.log")});
        }
    }
}

// Every failure in its own words, naming the file, and saying what the file now holds where it is
// not what it was: the new file in place but its folder not synced, an append that could not be
// cut back (removed by the next append), a disk full, no lock at all, another program's append.
TEST(ClerkFile, everyFailureIsToldInItsOwnWordsNamingTheFile)
{
    nalotest::TempDir dir;
    const QString file = dir.file(QStringLiteral("result.log"));
    const auto at = [](QList<QPair<safefile::Step, int>> faults) {
        return [faults](safefile::Step s) {
            for (const auto &[step, error] : faults)
                if (s == step)
                    return error;
            return 0;
        };
    };
    int syncs = 0;
    const struct {
        const char *what;
        ClerkWrite how;
        std::function<int(safefile::Step)> faults;
        qint32 number;
        QString says;
        QByteArray holds;
        QByteArray next;   // what the file holds after the next append
    } cases[] = {
        {"the folder not synced after the rename", ClerkWrite::Replace, at({{safefile::Step::FolderSync, EIO}}), 57,
         QStringLiteral("新しい内容になりました"), "NEW\r\n", "NEW\r\nNEXT\r\n"},
        {"a full disk on replacing", ClerkWrite::Replace, at({{safefile::Step::Write, ENOSPC}}), 61,
         QStringLiteral("ディスクがいっぱいです。"), "OLD\r\n", "OLD\r\nNEXT\r\n"},
        {"a full disk on appending", ClerkWrite::Append, at({{safefile::Step::Write, ENOSPC}}), 61,
         QStringLiteral("ディスクがいっぱいです。"), "OLD\r\n", "OLD\r\nNEXT\r\n"},
        {"an append that could not be cut back", ClerkWrite::Append,
         [&](safefile::Step s) { return (s == safefile::Step::Sync && ++syncs == 2) || s == safefile::Step::Truncate ? EIO : 0; },
         57, QStringLiteral("次の追加書込みのときに取り除かれます"), "OLD\r\nNEW\r\n", "OLD\r\nNEXT\r\n"},
        {"an append neither recorded nor cut back", ClerkWrite::Append,
         at({{safefile::Step::Journal, ENOTSUP}, {safefile::Step::Sync, EIO}, {safefile::Step::Truncate, EIO}}), 57,
         QStringLiteral("ﾌｧｲﾙ は 10 ﾊﾞｲﾄ になっています。先頭から 5 ﾊﾞｲﾄ より後ろは書きかけの ﾃﾞｰﾀ で、取り除かれずに残ります。"),
         "OLD\r\nNEW\r\n", "OLD\r\nNEW\r\nNEXT\r\n"},
        {"no lock at all", ClerkWrite::Append, at({{safefile::Step::Lock, ENOLCK}}), 70,
         QStringLiteral("ﾛｯｸに対応していません"), "OLD\r\n", "OLD\r\nNEXT\r\n"},
        {"another program's append", ClerkWrite::Append, at({{safefile::Step::LockWait, ETIMEDOUT}}), 70,
         QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が追加書込み中"), "OLD\r\n", "OLD\r\nNEXT\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("OLD\r\n");
        }
        int holder = -1;
        if (QByteArray(c.what).startsWith("another")) {
            holder = ::open(QFile::encodeName(file).constData(), O_RDWR);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);
        }
        syncs = 0;
        NlError e(0, QString(), QString());
        withFaults(c.faults, [&] { e = nalotest::errorOf([&] { writeClerkFile(file, "NEW\r\n", c.how, QStringLiteral("Test")); }); });
        if (holder >= 0)
            ::close(holder);
        EXPECT_EQ(e.number(), c.number);
        EXPECT_TRUE(e.description().contains(c.says)) << qPrintable(e.description());
        EXPECT_TRUE(e.description().contains(file)) << qPrintable(e.description());
        EXPECT_EQ(contents(file), c.holds);
        // The next append finds the file whole, or cuts what the failed one left: the box says it
        // will only where it does.
        writeClerkFile(file, "NEXT\r\n", ClerkWrite::Append, QStringLiteral("Test"));
        EXPECT_EQ(contents(file), c.next);
        EXPECT_EQ(e.description().contains(QStringLiteral("次の追加書込みのときに取り除かれます")), c.next != c.holds + "NEXT\r\n");
    }
}

// The program's marks of a file in flight (a temporary's, a take-in's work file's) are obeyed only
// while the file's lock is held: left on a finished file (a run killed before it could remove it, or
// set by another account that may write the file, on a shared export), a mark never keeps a save out
// (a temporary's is removed, a work file's stays, as the take-in finds its left work files by name).
// While this program holds the lock the save is refused as this program's work; while another
// program (one that locks the files it works on) holds it, as that program's.
TEST(ClerkFile, aMarkLocksTheFileOutOnlyWhileItsLockIsHeld)
{
    nalotest::TempDir dir;
    const QString file = dir.file(QStringLiteral("export.dat"));
    const auto marked = [&](const char *mark) {
        char value[8];
        return ::getxattr(QFile::encodeName(file).constData(), mark, value, sizeof value) >= 0;
    };
    const struct {
        const char *mark;
        bool removedWhenStale;
    } marks[] = {{"user.nalo5.temporary", true}, {"user.nalo5.workfile", false}};
    for (const auto &m : marks) {
        SCOPED_TRACE(m.mark);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("OLD\r\n");
        }
        ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), m.mark, "1", 1, 0), 0) << "no extended attributes here";
        writeClerkFile(file, "MORE\r\n", ClerkWrite::Append, QStringLiteral("Test"));
        EXPECT_EQ(contents(file), "OLD\r\nMORE\r\n");
        EXPECT_EQ(marked(m.mark), !m.removedWhenStale);
        ::setxattr(QFile::encodeName(file).constData(), m.mark, "1", 1, 0);
        writeClerkFile(file, "NEW\r\n", ClerkWrite::Replace, QStringLiteral("Test"));
        EXPECT_EQ(contents(file), "NEW\r\n");

        // Held by this program, then by another program (a child that took the lock and became
        // "sleep"): every save is refused, told as whose work it is.
        ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), m.mark, "1", 1, 0), 0);
        const int holder = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
            const NlError e = nalotest::errorOf([&] { writeClerkFile(file, "X\r\n", how, QStringLiteral("Test")); });
            EXPECT_TRUE(e.description().contains(QStringLiteral("このﾌﾟﾛｸﾞﾗﾑ が作業中"))) << qPrintable(e.description());
        }
        ::close(holder);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            ::close(ready[0]);
            ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
            ::write(ready[1], "r", 1);   // the lock is taken; the pipe closes at the exec
            ::execl("/bin/sleep", "sleep", "600", static_cast<char *>(nullptr));
            ::_exit(1);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        while (::read(ready[0], &c, 1) > 0) {   // until the exec closed it: the holder runs "sleep"
        }
        ::close(ready[0]);
        for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
            const NlError e = nalotest::errorOf([&] { writeClerkFile(file, "X\r\n", how, QStringLiteral("Test")); });
            EXPECT_TRUE(e.description().contains(QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が作業中"))) << qPrintable(e.description());
            EXPECT_TRUE(e.description().contains(file)) << qPrintable(e.description());
        }
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        EXPECT_EQ(contents(file), "NEW\r\n");
        ::removexattr(QFile::encodeName(file).constData(), m.mark);
    }
}

// A link another account placed is told as what the walk makes of it ("パス名が無効です"), whatever
// it points at: a named pipe behind it is never looked at through it.
TEST(ClerkFile, anotherAccountsLinkToAPipeIsToldAsALinkNotAsThePipe)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another account";
    nalotest::TempDir dir;
    const QString pipe = dir.file(QStringLiteral("pipe"));
    const QString link = dir.file(QStringLiteral("export.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(pipe, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 54321, 54321), 0);
    EXPECT_EQ(clerkfile::refusalOf(link, QString()), QString());
    for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
        const NlError e = nalotest::errorOf([&] { writeClerkFile(link, "X\r\n", how, QStringLiteral("Test")); });
        EXPECT_TRUE(e.description().contains(QStringLiteral("パス名が無効です"))) << qPrintable(e.description());
        EXPECT_FALSE(e.description().contains(QStringLiteral("ﾊﾟｲﾌﾟ"))) << qPrintable(e.description());
    }
}
