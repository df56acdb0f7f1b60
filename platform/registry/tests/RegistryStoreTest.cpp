#include "platform/registry/RegistryStore.h"
#include "platform/registry/WriteFailures.h"
#include "platform/files/SafeFile.h"
#include "platform/registry/ProfileFile.h"
#include "platform/registry/FileReplace.h"
#include "testing/NaloTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using registry::Hive;

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Brelt\\EDI\\Nalo5\\Settings");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(RegistryStore, textsSurviveTheFileWhateverTheyHold)
{
    nalotest::TempRegistry reg;
    const struct {
        const char *name;
        QString value;
    } rows[] = {
        {"Plain", QStringLiteral("1000")},
        {"Empty", QString(QLatin1String(""))},
        {"Japanese", QStringLiteral("ＭＳ Ｐゴシック ｶﾞｲﾄﾞ")},
        {"Quotes and slashes", QStringLiteral("C:\\Nalo\\\"x\"\\")},
        {"Line breaks", QStringLiteral("a\r\nb\nc\td")},
        {"Controls", QString::fromUtf16(u"x\u0001y\u007f") + QChar(0) + QStringLiteral("after nul")},
        {"=[looks];like\"syntax", QStringLiteral("[Key]\n\"v\"=sz:\"w\"")},
        {"", QStringLiteral("the key's own value")},
    };
    for (const auto &r : rows)
        ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QString::fromUtf8(r.name), r.value)) << r.name;
    for (const auto &r : rows) {
        const auto got = registry::query(Hive::CurrentUser, Key, QString::fromUtf8(r.name));
        ASSERT_TRUE(got.has_value()) << r.name;
        EXPECT_EQ(*got, r.value) << r.name;
    }
    // The other tree is a different file and stays empty.
    EXPECT_FALSE(registry::query(Hive::LocalMachine, Key, QStringLiteral("Plain")).has_value());
    // Key paths are stored as they read, with single backslashes.
    EXPECT_TRUE(fileBytes(reg.userPath()).contains("[SOFTWARE\\Brelt\\EDI\\Nalo5\\Settings]\n"));
}

// A settings path that is a symbolic link (a tree kept on another disk, a profile file shared by a
// link) is written through it: the file it names gets the value and the lock beside it, the link stays.
TEST(RegistryStore, aLinkedSettingsPathIsWrittenThroughItsLink)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir elsewhere;
    QDir().mkpath(elsewhere.file(QStringLiteral("real")));
    const QString realTree = elsewhere.file(QStringLiteral("real/user.tree"));
    const QString realProfile = elsewhere.file(QStringLiteral("real/office.ini"));
    const QString profileLink = elsewhere.file(QStringLiteral("office.ini"));
    writeBytes(realTree, QByteArray());
    writeBytes(realProfile, "[Office]\r\nName=old\r\n");
    QFile::remove(reg.userPath());
    ASSERT_TRUE(QFile::link(realTree, reg.userPath()));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/office.ini"), profileLink));   // relative to the link's folder

    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("Linked"), QStringLiteral("yes")));
    ASSERT_TRUE(profile::writeString(profileLink, QStringLiteral("Office"), QStringLiteral("Name"), QStringLiteral("new")));
    for (const QString &link : {reg.userPath(), profileLink}) {
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".lock"))) << link.toStdString();
    }
    EXPECT_TRUE(fileBytes(realTree).contains("Linked"));
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Linked")), QStringLiteral("yes"));
    EXPECT_TRUE(fileBytes(realProfile).contains("Name=new"));
    EXPECT_TRUE(QFileInfo::exists(realTree + QStringLiteral(".lock")));
    EXPECT_TRUE(QFileInfo::exists(realProfile + QStringLiteral(".lock")));
}

TEST(RegistryStore, valueTypesReadBackAsTheSettingsStoreExpects)
{
    nalotest::TempRegistry reg;
    // The program writes texts only; other types come from a file an administrator wrote.
    writeBytes(reg.machinePath(), "[" + Key.toUtf8() + "]\n\"Count\"=dword:300\n\"Negative\"=dword:-2147483648\n"
                                  "\"Blob\"=hex:00ff10\n");

    EXPECT_EQ(registry::query(Hive::LocalMachine, Key, QStringLiteral("Count")), QStringLiteral("300"));
    EXPECT_EQ(registry::query(Hive::LocalMachine, Key, QStringLiteral("Negative")), QStringLiteral("-2147483648"));
    const auto blob = registry::query(Hive::LocalMachine, Key, QStringLiteral("Blob"));
    ASSERT_TRUE(blob.has_value());
    EXPECT_TRUE(blob->isEmpty());

    const auto raw = registry::queryRaw(Hive::LocalMachine, Key, QStringLiteral("Blob"));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->type, registry::ValueType::Binary);
    EXPECT_EQ(raw->binary, QByteArray("\x00\xff\x10", 3));
    const auto dw = registry::queryRaw(Hive::LocalMachine, Key, QStringLiteral("count"));
    ASSERT_TRUE(dw.has_value());
    EXPECT_EQ(dw->type, registry::ValueType::Dword);
    EXPECT_EQ(dw->dword, 300);

    // A text written over a DWORD replaces its type.
    ASSERT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("Count"), QStringLiteral("x")));
    EXPECT_EQ(registry::queryRaw(Hive::LocalMachine, Key, QStringLiteral("Count"))->type, registry::ValueType::Text);
}

TEST(RegistryStore, keysAndNamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("MainLeft"), QStringLiteral("1")));
    ASSERT_TRUE(registry::set(Hive::CurrentUser, QStringLiteral("software\\BRELT\\edi\\nalo5\\settings"),
                              QStringLiteral("MAINLEFT"), QStringLiteral("2")));
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("mainleft")), QStringLiteral("2"));
    // Doubled or trailing backslashes name the same key.
    EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("SOFTWARE\\\\Brelt\\EDI\\Nalo5\\Settings\\"),
                              QStringLiteral("MainLeft")),
              QStringLiteral("2"));
    const QByteArray file = fileBytes(reg.userPath());
    EXPECT_EQ(file.count("MainLeft"), 1);
    EXPECT_FALSE(file.contains("MAINLEFT"));
    EXPECT_FALSE(file.contains("software\\BRELT"));

    // Missing key and missing value are both "not found".
    EXPECT_FALSE(registry::query(Hive::CurrentUser, Key + QStringLiteral("\\Nothing"), QStringLiteral("MainLeft")));
    EXPECT_FALSE(registry::query(Hive::CurrentUser, Key, QStringLiteral("MainTop")));

    ASSERT_TRUE(registry::remove(Hive::CurrentUser, Key, QStringLiteral("mainLEFT")));
    EXPECT_FALSE(registry::query(Hive::CurrentUser, Key, QStringLiteral("MainLeft")));
    EXPECT_TRUE(registry::remove(Hive::CurrentUser, Key, QStringLiteral("MainLeft")));
}

TEST(RegistryStore, damagedTreeKeepsEveryGoodKeyThroughReadAndWrite)
{
    const struct {
        const char *what;
        QByteArray bad;   // one line between two good keys
    } rows[] = {
        {"binary garbage", QByteArray("\x00\x01\x02\xff\xfe garbage", 13)},
        {"invalid UTF-8", QByteArray("\"X\"=sz:\"\xff\xfe\"")},
        {"unterminated text", QByteArray("\"X\"=sz:\"1")},
        {"unknown type", QByteArray("\"X\"=float:1.5")},
        {"DWORD out of range", QByteArray("\"X\"=dword:4294967296")},
        {"odd hex", QByteArray("\"X\"=hex:abc")},
        {"text after the value", QByteArray("\"Broken\"=sz:\"\"x")},
    };
    for (const auto &r : rows) {
        nalotest::TempRegistry reg;
        const QByteArray original = "[K]\n\"A\"=sz:\"1\"\n" + r.bad + "\n\"B\"=dword:2\n[L]\n\"C\"=sz:\"3\"\n";
        writeBytes(reg.userPath(), original);
        EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("A")), QStringLiteral("1"))
            << r.what;
        EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("B")), QStringLiteral("2"))
            << r.what;
        EXPECT_FALSE(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("X"))) << r.what;

        // The first read copied the file aside, byte for byte, and reported it once.
        const QList<registry::DamageReport> reports = registry::takeDamageReports();
        ASSERT_EQ(reports.size(), 1) << r.what;
        EXPECT_EQ(reports[0].file, reg.userPath());
        EXPECT_TRUE(reports[0].copy.startsWith(reg.userPath() + QStringLiteral(".bad-"))) << qPrintable(reports[0].copy);
        EXPECT_EQ(fileBytes(reports[0].copy), original) << r.what;

        // A write keeps the good keys and the line it could not understand.
        ASSERT_TRUE(registry::set(Hive::CurrentUser, QStringLiteral("L"), QStringLiteral("D"), QStringLiteral("4")))
            << r.what;
        for (const auto &[key, name, value] : {std::tuple{"K", "A", "1"}, {"K", "B", "2"}, {"L", "C", "3"}, {"L", "D", "4"}})
            EXPECT_EQ(registry::query(Hive::CurrentUser, QString::fromLatin1(key), QString::fromLatin1(name)),
                      QString::fromLatin1(value))
                << r.what << ' ' << name;
        EXPECT_TRUE(fileBytes(reg.userPath()).contains("[K]\n\"A\"=sz:\"1\"\n\"B\"=dword:2\n" + r.bad + '\n')) << r.what;
        // The damage already copied is neither copied nor reported again.
        EXPECT_TRUE(registry::takeDamageReports().isEmpty()) << r.what;
        EXPECT_EQ(QDir(QFileInfo(reg.userPath()).path()).entryList({QStringLiteral("*.bad-*")}).size(), 1) << r.what;
    }
}

TEST(RegistryStore, keptUnreadableLinesAreToldAtEveryStartAndCopiedOnce)
{
    // A company name written in Shift-JIS by another tool: not UTF-8, so its line cannot be read.
    const QByteArray original = "[K]\n\"A\"=sz:\"1\"\n\"Name\"=sz:\"\x83\x69\x83\x8d\"\n";
    QByteArray tree, copied;
    {
        nalotest::TempRegistry reg;
        writeBytes(reg.userPath(), original);
        EXPECT_FALSE(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("Name")));
        const QList<registry::DamageReport> reports = registry::takeDamageReports();
        ASSERT_EQ(reports.size(), 1);
        ASSERT_TRUE(registry::set(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("B"), QStringLiteral("2")));
        tree = fileBytes(reg.userPath());
        copied = fileBytes(reports[0].copy);
    }
    ASSERT_TRUE(tree.contains("\"Name\"=sz:\"\x83\x69\x83\x8d\"\n"));
    EXPECT_EQ(copied, original);

    // The next start meets the same line in the same files (a fresh folder: a process that has told
    // nothing yet): it is told again, with the copy already made, and nothing is copied twice.
    nalotest::TempRegistry next;
    writeBytes(next.userPath(), tree);
    const QString earlier = next.userPath() + QStringLiteral(".bad-20261201-080000");
    writeBytes(earlier, copied);
    EXPECT_FALSE(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("Name")));
    const QList<registry::DamageReport> reports = registry::takeDamageReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].file, next.userPath());
    EXPECT_EQ(reports[0].copy, earlier);
    EXPECT_EQ(QDir(QFileInfo(next.userPath()).path()).entryList({QStringLiteral("*.bad-*")}).size(), 1);
    // Within one run it is told once.
    EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_TRUE(registry::takeDamageReports().isEmpty());
}

TEST(RegistryStore, treeCutShortKeepsTheKeysBeforeTheCut)
{
    const struct {
        const char *what;
        QByteArray content;
    } rows[] = {
        {"inside a text", QByteArray("[K]\n\"A\"=sz:\"1\"\n\"B\"=sz:\"2\"\n\"C\"=sz:\"ha")},
        {"inside a name", QByteArray("[K]\n\"A\"=sz:\"1\"\n\"B\"=sz:\"2\"\n\"C")},
        {"inside a key", QByteArray("[K]\n\"A\"=sz:\"1\"\n\"B\"=sz:\"2\"\n[L")},
        {"inside a UTF-8 character", QByteArray("[K]\n\"A\"=sz:\"1\"\n\"B\"=sz:\"2\"\n\"C\"=sz:\"\xe3\x81")},
        {"a value before any key", QByteArray("\"Z\"=sz:\"0\"\n[K]\n\"A\"=sz:\"1\"\n\"B\"=sz:\"2\"\n")},
    };
    for (const auto &r : rows) {
        nalotest::TempRegistry reg;
        writeBytes(reg.userPath(), r.content);
        ASSERT_TRUE(registry::set(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("4")))
            << r.what;
        EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("A")), QStringLiteral("1"))
            << r.what;
        EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("B")), QStringLiteral("2"))
            << r.what;
        EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("D")), QStringLiteral("4"))
            << r.what;
        EXPECT_EQ(registry::takeDamageReports().size(), 1) << r.what;
    }

    // A well-formed file written by hand (CR LF, comments, blank lines) is read, and is no damage.
    nalotest::TempRegistry reg;
    writeBytes(reg.userPath(), "; by hand\r\n\r\n[K]\r\n\"A\"=sz:\"1\"\r\n\"B\"=dword:-7\r\n");
    EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(registry::query(Hive::CurrentUser, QStringLiteral("K"), QStringLiteral("B")), QStringLiteral("-7"));
    EXPECT_TRUE(registry::takeDamageReports().isEmpty());
}

TEST(RegistryStore, writingTheValueAlreadyStoredLeavesTheFileUntouched)
{
    nalotest::TempRegistry reg;
    writeBytes(reg.machinePath(), "[" + Key.toUtf8() + "]\n\"AppFolder\"=sz:\"/opt/a\"\n\"N\"=dword:7\n");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(reg.machinePath()).constData(), &before), 0);

    EXPECT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("appfolder"), QStringLiteral("/opt/a")));
    EXPECT_TRUE(registry::remove(Hive::LocalMachine, Key, QStringLiteral("Missing")));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(reg.machinePath()).constData(), &after), 0);
    // The file is replaced by a rename on every write, so the same inode means it was not written.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A value of another type is a change.
    EXPECT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("N"), QStringLiteral("7")));
    ASSERT_EQ(::stat(QFile::encodeName(reg.machinePath()).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);

    // Unchanged or not, a tree that may not be written still answers as a refused write does.
    reg.setMachineReadOnly(true);
    EXPECT_FALSE(registry::set(Hive::LocalMachine, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/a")));
}

TEST(RegistryStore, machineTreeRefusesWritesWhereItMayNotBeWritten)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/a")));
    const QByteArray before = fileBytes(reg.machinePath());

    reg.setMachineReadOnly(true);
    EXPECT_FALSE(registry::set(Hive::LocalMachine, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/b")));
    EXPECT_FALSE(registry::remove(Hive::LocalMachine, Key, QStringLiteral("AppFolder")));
    EXPECT_EQ(fileBytes(reg.machinePath()), before);
    EXPECT_EQ(registry::query(Hive::LocalMachine, Key, QStringLiteral("AppFolder")), QStringLiteral("/opt/a"));
    // The marker is about the machine tree only.
    EXPECT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/b")));
    reg.setMachineReadOnly(false);

    // A tree whose folder cannot exist (its parent is a file) refuses, even for root.
    nalotest::TempDir dir;
    writeBytes(dir.file(QStringLiteral("afile")), "x");
    qputenv("NALO5_MACHINE_REGISTRY", dir.file(QStringLiteral("afile/machine-registry.ini")).toLocal8Bit());
    EXPECT_FALSE(registry::set(Hive::LocalMachine, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/c")));

    // A folder the user may not write to refuses (root writes anyway, which is why the marker exists).
    if (::geteuid() != 0) {
        const QString ro = dir.file(QStringLiteral("ro"));
        ASSERT_TRUE(QDir().mkpath(ro));
        ASSERT_EQ(::chmod(QFile::encodeName(ro).constData(), 0555), 0);
        qputenv("NALO5_MACHINE_REGISTRY", (ro + QStringLiteral("/machine-registry.ini")).toLocal8Bit());
        EXPECT_FALSE(registry::set(Hive::LocalMachine, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/d")));
        ::chmod(QFile::encodeName(ro).constData(), 0755);
    }
}

TEST(RegistryStore, missingFoldersOfTheTreeAreCreatedOnWrite)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString path = dir.file(QStringLiteral("a/b/registry.ini"));
    qputenv("NALO5_USER_REGISTRY", path.toLocal8Bit());
    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("V"), QStringLiteral("1")));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(registry::treePath(Hive::CurrentUser), path);
}

TEST(RegistryStore, defaultPathsFollowTheConfigFolderAndTheProgramFolder)
{
    nalotest::TempRegistry reg;   // restores the variables afterwards
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("NALO5_USER_REGISTRY");
    qunsetenv("NALO5_MACHINE_REGISTRY");
    qputenv("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(registry::treePath(Hive::CurrentUser), QStringLiteral("/x/config/Nalo5/registry.ini"));
    EXPECT_EQ(registry::treePath(Hive::LocalMachine),
              QCoreApplication::applicationDirPath() + QStringLiteral("/machine-registry.ini"));
    EXPECT_EQ(registry::programFolder(), QCoreApplication::applicationDirPath());
    if (oldXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldXdg);
}

// Two processes writing to one tree at the same time: every value of both arrives.
TEST(RegistryStore, twoProcessesWritingAtOnceLoseNoWrite)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("Before"), QStringLiteral("kept")));
    constexpr int Writes = 40;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < Writes; ++i)
                ok = registry::set(Hive::CurrentUser, Key, QStringLiteral("P%1_%2").arg(c).arg(i),
                                   QString::number(i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < Writes; ++i)
            if (registry::query(Hive::CurrentUser, Key, QStringLiteral("P%1_%2").arg(c).arg(i)) != QString::number(i))
                ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Before")), QStringLiteral("kept"));
    // No temporary file is left behind.
    const QStringList left = QDir(QFileInfo(reg.userPath()).absolutePath())
                                 .entryList({QStringLiteral("*.tmp-*")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

namespace {

// A file its owner may write but not read, in a folder anyone may write, owned by the ordinary user
// that nalotest::inProcessOfOrdinaryUser runs as (root reads every file, so the write goes on there).
void makeWriteOnlyForOrdinaryUser(const QString &folder, const QString &file)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0200), 0);
}

}  // namespace

// A settings file that is there but cannot be read is never replaced by a file holding only the new
// value: the write is refused and the file stays byte for byte. The same for the label printer's
// private profile file.
TEST(RegistryStore, aTreeThatCannotBeReadIsNeitherReplacedNorTakenForEmpty)
{
    nalotest::TempRegistry reg;
    const QByteArray tree = "[SOFTWARE\\Brelt\\EDI\\Nalo5\\Settings]\n\"Keep\"=sz:\"kept\"\n";
    const QByteArray ini = "[Label]\r\nSpeed=3\r\n";
    nalotest::TempDir dir;
    const QString sato = dir.file(QStringLiteral("SatoBPR.ini"));
    writeBytes(reg.userPath(), tree);
    writeBytes(sato, ini);
    makeWriteOnlyForOrdinaryUser(QFileInfo(reg.userPath()).absolutePath(), reg.userPath());
    makeWriteOnlyForOrdinaryUser(dir.path(), sato);

    const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
        return QStringList{
            registry::set(Hive::CurrentUser, Key, QStringLiteral("New"), QStringLiteral("new")) ? "set" : "refused",
            registry::remove(Hive::CurrentUser, Key, QStringLiteral("Keep")) ? "removed" : "refused",
            registry::query(Hive::CurrentUser, Key, QStringLiteral("Keep")).value_or(QStringLiteral("none")),
            profile::writeString(sato, QStringLiteral("Label"), QStringLiteral("Noudo"), QStringLiteral("2")) ? "written"
                                                                                                                : "refused",
            profile::readString(sato, QStringLiteral("Label"), QStringLiteral("Speed"), QStringLiteral("default"), 128),
        }.join(u'|');
    });
    EXPECT_EQ(shown, QStringLiteral("refused|refused|none|refused|default"));
    ::chmod(QFile::encodeName(reg.userPath()).constData(), 0644);
    ::chmod(QFile::encodeName(sato).constData(), 0644);
    EXPECT_EQ(fileBytes(reg.userPath()), tree);
    EXPECT_EQ(fileBytes(sato), ini);
    // Nothing was left beside them.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}).isEmpty());
}

// A FIFO or a folder where a settings file should be is refused at once, never waited on.
// A settings path that is a link another account placed (a shared folder, a colleague's prank) is
// neither followed nor read nor written: the file it names, a clerk's own, stays as it was, and so
// does the link. A link of this account's (or root's) is followed as ever.
TEST(RegistryStore, aSettingsPathThatIsAnotherAccountsLinkIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the link is given to another account";
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString victim = dir.file(QStringLiteral("profile"));
    const QByteArray held = "export PATH=/usr/bin\n";
    writeBytes(victim, held);
    for (const QString &path : {reg.userPath(), reg.machinePath(), dir.file(QStringLiteral("SatoBPR.ini"))}) {
        SCOPED_TRACE(path.toStdString());
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(victim, path));
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 40001, 40001), 0);
        const Hive hive = path == reg.userPath() ? Hive::CurrentUser : Hive::LocalMachine;
        if (path.endsWith(QStringLiteral("SatoBPR.ini"))) {
            EXPECT_FALSE(profile::writeString(path, QStringLiteral("Label"), QStringLiteral("Speed"), QStringLiteral("1")));
        } else {
            EXPECT_FALSE(registry::set(hive, Key, QStringLiteral("A"), QStringLiteral("1")));
            EXPECT_FALSE(registry::treeReadable(hive));
        }
        EXPECT_EQ(fileBytes(victim), held);
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(victim + QStringLiteral(".lock")));
        registry::takeWriteFailures();
    }
}

TEST(RegistryStore, aTreeThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString fifo = dir.file(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.file(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &path : {fifo, folder}) {
        SCOPED_TRACE(path.toStdString());
        qputenv("NALO5_USER_REGISTRY", QFile::encodeName(path));
        EXPECT_FALSE(registry::query(Hive::CurrentUser, Key, QStringLiteral("A")));
        EXPECT_FALSE(registry::set(Hive::CurrentUser, Key, QStringLiteral("A"), QStringLiteral("1")));
        EXPECT_FALSE(profile::writeString(path, QStringLiteral("Label"), QStringLiteral("Speed"), QStringLiteral("1")));
        EXPECT_EQ(profile::readString(path, QStringLiteral("Label"), QStringLiteral("Speed"), QStringLiteral("d"), 128),
                  QStringLiteral("d"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A large tree is parsed once, not once a lookup; a write of another process is seen at the next
// lookup, which parses the file again once. What this process wrote itself is known without parsing.
TEST(RegistryStore, aLargeTreeIsReadOncePerChangeOfItsFile)
{
    nalotest::TempRegistry reg;
    QByteArray big = "[" + Key.toUtf8() + "]\n";
    // The reads are counted, so a tree of a few hundred kilobytes shows it: every lookup would parse it
    // again otherwise. (A 2 MB tree took more than a minute under the sanitizers on a busy machine.)
    constexpr int Values = 2500;   // about 200 KB
    for (int i = 0; i < Values; ++i)
        big += "\"Value" + QByteArray::number(i) + "\"=sz:\"" + QByteArray(60, 'x') + QByteArray::number(i) + "\"\n";
    writeBytes(reg.userPath(), big);
    ASSERT_GT(big.size(), 200'000);

    const auto lookups = [&](int from) {
        int found = 0;
        for (int i = from; i < Values; i += 13)
            found += registry::query(Hive::CurrentUser, Key, QStringLiteral("Value%1").arg(i))
                         == QString(60, u'x') + QString::number(i);
        return found;
    };
    quint64 before = registry::treeFileReads();
    EXPECT_EQ(lookups(0), (Values + 12) / 13);
    EXPECT_EQ(registry::treeFileReads() - before, 1u);

    ASSERT_TRUE(nalotest::inOtherProcess([] {
        if (!registry::set(Hive::CurrentUser, Key, QStringLiteral("Value5"), QStringLiteral("other")))
            throw std::runtime_error("not written");
    }));
    before = registry::treeFileReads();
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Value5")), QStringLiteral("other"));
    EXPECT_EQ(lookups(1), (Values - 1 + 12) / 13);
    EXPECT_EQ(registry::treeFileReads() - before, 1u);

    // This process's own write reads the file under its lock, finds the bytes it knows, and keeps
    // what it wrote: nothing is parsed again.
    before = registry::treeFileReads();
    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("Value7"), QStringLiteral("mine")));
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Value7")), QStringLiteral("mine"));
    EXPECT_EQ(lookups(1), (Values - 1 + 12) / 13);
    EXPECT_EQ(registry::treeFileReads() - before, 0u);
}

namespace {

// Runs f in a child process with a mount namespace of its own, where a small ext2 file system with
// 128-byte inodes (file times in whole seconds) is mounted on folder, and hands back what f returned;
// nothing when the file system cannot be made or mounted (that needs root and mke2fs).
std::optional<QString> onWholeSecondFileSystem(const QString &folder, const std::function<QString()> &f)
{
    const std::string image = QFile::encodeName(folder + QStringLiteral(".img")).toStdString();
    const std::string mountPoint = QFile::encodeName(folder).toStdString();
    if (!QDir().mkpath(folder)
        || !nalotest::runQuietly({"mke2fs", "-q", "-F", "-t", "ext2", "-I", "128", "-b", "1024", image, "2048"}))
        return std::nullopt;
    return nalotest::inChildWithOwnMounts([&] { return nalotest::runQuietly({"mount", "-t", "ext2", "-o", "loop", image, mountPoint}); },
                                          f);
}

}  // namespace

// On a file system that keeps file times in whole seconds, another program writes two values of the
// same size within one second, and its renames give the tree back the inode it had: the file then
// looks exactly as it did when this process read it. Every lookup still gives the last value written.
TEST(RegistryStore, valuesAnotherProgramWritesWithinOneSecondAreSeenOnWholeSecondTimes)
{
    nalotest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("ext2"));
    constexpr int Rounds = 12;
    const std::optional<QString> seen = onWholeSecondFileSystem(folder, [&] {
        qputenv("NALO5_USER_REGISTRY", QFile::encodeName(folder + QStringLiteral("/registry.ini")));
        const auto write = [](const QStringList &values) {
            return nalotest::inOtherProcess([&] {
                for (const QString &v : values)
                    if (!registry::set(Hive::CurrentUser, Key, QStringLiteral("Value"), v))
                        throw std::runtime_error("not written");
            });
        };
        QStringList read;
        for (int round = 0; round < Rounds; ++round) {
            const QString n = QStringLiteral("%1").arg(round, 2, 10, QLatin1Char('0'));
            if (!write({QStringLiteral("first-") + n}))
                return QStringLiteral("a write failed");
            const QString first = registry::query(Hive::CurrentUser, Key, QStringLiteral("Value")).value_or(QString());
            if (!write({QStringLiteral("secnd-") + n, QStringLiteral("third-") + n}))
                return QStringLiteral("a write failed");
            read << first + u'/' + registry::query(Hive::CurrentUser, Key, QStringLiteral("Value")).value_or(QString());
        }
        // The times there are whole seconds, or the test shows nothing.
        struct stat st {};
        if (::stat(QFile::encodeName(folder + QStringLiteral("/registry.ini")).constData(), &st) != 0
            || st.st_ctim.tv_nsec != 0)
            return QStringLiteral("times with parts of a second");
        return read.join(u' ');
    });
    if (!seen)
        GTEST_SKIP() << "no ext2 file system can be made and mounted here (needs root and mke2fs)";
    QStringList expected;
    for (int round = 0; round < Rounds; ++round)
        expected << QStringLiteral("first-%1/third-%1").arg(round, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(seen->toStdString(), expected.join(u' ').toStdString());
}

namespace {

// Whether a process waits for the lock on file, as the kernel lists the locks: a waiter's line starts
// with "->" and ends with the file's device and inode.
bool someoneWaitsForLockOn(const QString &file)
{
    struct stat st {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(st.st_ino)) + ' ';
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains(" -> FLOCK ") && line.contains(inode))
            return true;
    return false;
}

}  // namespace

// A run that died while writing a tree leaves its temporary file beside it; the next write removes it
// under the tree's lock, and so never the temporary of a run that lives (which holds that lock until
// its temporary is renamed). Names that are not the tree's temporaries stay.
TEST(RegistryStore, temporariesOfDeadRunsGoAtTheNextWriteAndALiveRunsStays)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("Before"), QStringLiteral("kept")));
    const QString tree = reg.userPath();
    const QDir folder = QFileInfo(tree).absoluteDir();
    const QString name = QFileInfo(tree).fileName();
    const QStringList dead = {name + QStringLiteral(".tmp-a1B2c3"), name + QStringLiteral(".tmp-XXXXXX")};
    const QStringList others = {name + QStringLiteral(".tmp-a1B2c"), name + QStringLiteral(".tmp-a1B2c3d"),
                                name + QStringLiteral(".tmp-a1.2c3"), QStringLiteral("other.ini.tmp-a1B2c3"),
                                name + QStringLiteral(".bad-20240101-000000"), name + QStringLiteral(".tmp-old001")};
    for (const QString &f : dead + others)
        writeBytes(folder.filePath(f), "left\n");
    // Killed runs' temporaries carry the mark the file module gives every temporary; the look-alikes do not.
    for (const QString &f : dead)
        ASSERT_EQ(::setxattr(QFile::encodeName(folder.filePath(f)).constData(), "user.nalo5.temporary", "1", 1, 0), 0);
    ASSERT_TRUE(folder.mkdir(name + QStringLiteral(".tmp-folder")));

    // A live run holds the lock and has written its temporary; it renames it when told to.
    const QString live = folder.filePath(name + QStringLiteral(".tmp-live01"));
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    nalotest::OtherProcess liveRun([&] {
        safefile::FileLock lock(tree);
        if (!lock.held())
            throw std::runtime_error("no lock");
        QFile temp(live);
        if (!temp.open(QIODevice::WriteOnly)
            || temp.write("[" + Key.toUtf8() + "]\n\"Before\"=sz:\"kept\"\n\"Live\"=sz:\"yes\"\n") <= 0)
            throw std::runtime_error("no temporary");
        temp.close();
        char c = 1;
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1)
            throw std::runtime_error("no word from the test");
        if (::rename(QFile::encodeName(live).constData(), QFile::encodeName(tree).constData()) != 0)
            throw std::runtime_error("its temporary was taken away");
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    // Another writer waits for the lock; meanwhile nothing is removed.
    nalotest::OtherProcess writer([] {
        if (!registry::set(Hive::CurrentUser, Key, QStringLiteral("Writer"), QStringLiteral("yes")))
            throw std::runtime_error("not written");
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waiting = false;
    while (!(waiting = someoneWaitsForLockOn(tree + QStringLiteral(".lock")))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(waiting) << "the writer never came to the lock";
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Before")), QStringLiteral("kept"));
    EXPECT_TRUE(QFileInfo::exists(live));
    for (const QString &f : dead)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(f))) << f.toStdString();

    ASSERT_EQ(::write(go[1], &c, 1), 1);
    EXPECT_TRUE(liveRun.wait());
    EXPECT_TRUE(writer.wait());
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    for (const QString &f : dead)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(f))) << f.toStdString();
    for (const QString &f : others)
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(f))) << f.toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath(name + QStringLiteral(".tmp-folder"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(live));
    for (const auto &[value, expected] : {std::pair{"Before", "kept"}, {"Live", "yes"}, {"Writer", "yes"}})
        EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QString::fromLatin1(value)), QString::fromLatin1(expected))
            << value;
}

// A write the file system fails (a full disk, an I/O error) is reported once for its file, and the
// value stays for the process: its lookups give it, and the next write that succeeds writes it too.
// A refusal of the machine tree for want of permission is the administrator test's answer: it is
// neither reported nor kept.
TEST(RegistryStore, aFailedWriteIsReportedOnceAndItsValueKeptForTheProcess)
{
    struct Case {
        const char *name;
        Hive hive;
        int error;        // what the write's step fails with
        bool reported;    // a failure to tell, and the value kept
    };
    const Case cases[] = {
        {"user tree, disk full", Hive::CurrentUser, ENOSPC, true},
        {"user tree, I/O error", Hive::CurrentUser, EIO, true},
        {"user tree, no permission", Hive::CurrentUser, EACCES, true},
        {"machine tree, disk full", Hive::LocalMachine, ENOSPC, true},
        {"machine tree, no permission", Hive::LocalMachine, EACCES, false},
        {"machine tree, read-only file system", Hive::LocalMachine, EROFS, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nalotest::TempRegistry reg;
        registry::takeWriteFailures();
        const QString path = c.hive == Hive::CurrentUser ? reg.userPath() : reg.machinePath();
        ASSERT_TRUE(registry::set(c.hive, Key, QStringLiteral("Old"), QStringLiteral("kept")));
        ASSERT_TRUE(registry::set(c.hive, Key, QStringLiteral("Gone"), QStringLiteral("there")));
        const QByteArray before = fileBytes(path);

        safefile::setFaultHook([&](safefile::Step s) { return s == safefile::Step::Write ? c.error : 0; });
        EXPECT_FALSE(registry::set(c.hive, Key, QStringLiteral("A"), QStringLiteral("1")));
        EXPECT_FALSE(registry::set(c.hive, Key, QStringLiteral("B"), QStringLiteral("2")));
        EXPECT_FALSE(registry::remove(c.hive, Key, QStringLiteral("Gone")));
        EXPECT_FALSE(registry::set(c.hive, Key, QStringLiteral("A"), QStringLiteral("3")));
        safefile::setFaultHook({});
        EXPECT_EQ(fileBytes(path), before);

        const QList<registry::WriteFailure> failures = registry::takeWriteFailures();
        if (c.reported) {
            ASSERT_EQ(failures.size(), 1);   // four failed writes, one file
            EXPECT_EQ(failures[0].file, path);
            EXPECT_EQ(failures[0].hive, c.hive);
            EXPECT_EQ(failures[0].systemError, c.error);
        } else {
            EXPECT_TRUE(failures.isEmpty());
        }
        const auto value = [&](const char *name) {
            return registry::query(c.hive, Key, QString::fromLatin1(name)).value_or(QStringLiteral("none"));
        };
        const QStringList seen{value("A"), value("B"), value("Gone"), value("Old")};
        EXPECT_EQ(seen, c.reported ? (QStringList{"3", "2", "none", "kept"}) : (QStringList{"none", "none", "there", "kept"}));

        // The disk has room again: the next write takes the kept values with it, and a later failure
        // of the same file is not reported again.
        ASSERT_TRUE(registry::set(c.hive, Key, QStringLiteral("C"), QStringLiteral("4")));
        const QByteArray after = fileBytes(path);
        EXPECT_EQ(after.contains("\"A\"=sz:\"3\""), c.reported) << after.toStdString();
        EXPECT_EQ(after.contains("\"B\"=sz:\"2\""), c.reported);
        EXPECT_EQ(after.contains("\"Gone\""), !c.reported);
        EXPECT_TRUE(after.contains("\"C\"=sz:\"4\""));
        safefile::setFaultHook([&](safefile::Step s) { return s == safefile::Step::Write ? c.error : 0; });
        EXPECT_FALSE(registry::set(c.hive, Key, QStringLiteral("D"), QStringLiteral("5")));
        safefile::setFaultHook({});
        EXPECT_TRUE(registry::takeWriteFailures().isEmpty());
    }
}

// A write renamed in place whose folder then cannot be synced holds its values: it succeeds, and is
// reported once as saved but not synced (a power cut may bring the old file back), not as lost.
TEST(RegistryStore, aWriteInPlaceWhoseFolderIsNotSyncedIsReportedAsSavedNotLost)
{
    nalotest::TempRegistry reg;
    registry::takeWriteFailures();
    safefile::setFaultHook([](safefile::Step s) { return s == safefile::Step::FolderSync ? EIO : 0; });
    EXPECT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("A"), QStringLiteral("1")));
    safefile::setFaultHook({});
    EXPECT_TRUE(fileBytes(reg.userPath()).contains("\"A\"=sz:\"1\""));
    const QList<registry::WriteFailure> failures = registry::takeWriteFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].inPlace);
    EXPECT_EQ(failures[0].systemError, EIO);
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("A")).value_or(QString()), QStringLiteral("1"));
}

// The lock file of a tree its group shares (group-writable) is made with the tree's group and rights,
// whatever the umask of the clerk who first takes it, so every clerk of the group can take the lock.
TEST(RegistryStore, theLockOfAGroupSharedTreeIsMadeWithTheTreesGroupRights)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("A"), QStringLiteral("1")));
    const QByteArray tree = QFile::encodeName(reg.machinePath());
    const QByteArray lock = tree + ".lock";
    const gid_t group = ::getegid() == 0 ? 54321 : ::getegid();
    ASSERT_EQ(::chown(tree.constData(), uid_t(-1), group), 0);
    ASSERT_EQ(::chmod(tree.constData(), 0664), 0);
    ::unlink(lock.constData());
    const mode_t umask = ::umask(077);
    const bool written = registry::set(Hive::LocalMachine, Key, QStringLiteral("B"), QStringLiteral("2"));
    ::umask(umask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(lock.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(st.st_gid, group);
    // A tree only its owner writes keeps the lock as the umask makes it.
    ASSERT_EQ(::chmod(tree.constData(), 0644), 0);
    ::unlink(lock.constData());
    const mode_t before = ::umask(077);
    EXPECT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("C"), QStringLiteral("3")));
    ::umask(before);
    ASSERT_EQ(::stat(lock.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
