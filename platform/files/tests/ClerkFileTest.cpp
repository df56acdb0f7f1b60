// The one door for the files a clerk names: what it refuses unopened (the program's own files,
// anything but a regular file), and that it replaces and appends through the shared file module.
#include "platform/files/ClerkFile.h"
#include "common/NlError.h"
#include "platform/registry/RegistryStore.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using clerkfile::ClerkWrite;
using clerkfile::writeClerkFile;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A library the test program has loaded (the Qt core library).
QString loadedLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("libQt6Core"))
            return QString::fromLocal8Bit(line.mid(line.indexOf(" /") + 1).trimmed());
    return QString();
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
    const QString library = loadedLibrary();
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
