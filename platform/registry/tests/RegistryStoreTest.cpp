#include "platform/registry/RegistryStore.h"
#include "testing/NaloTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <tuple>

#include <sys/stat.h>
#include <sys/wait.h>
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

TEST(RegistryStore, valueTypesReadBackAsTheSettingsStoreExpects)
{
    nalotest::TempRegistry reg;
    ASSERT_TRUE(registry::setDword(Hive::LocalMachine, Key, QStringLiteral("Count"), 300));
    ASSERT_TRUE(registry::setDword(Hive::LocalMachine, Key, QStringLiteral("Negative"), -2147483647 - 1));
    ASSERT_TRUE(registry::setBinary(Hive::LocalMachine, Key, QStringLiteral("Blob"), QByteArray("\x00\xff\x10", 3)));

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
    ASSERT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("AppFolder"), QStringLiteral("/opt/a")));
    ASSERT_TRUE(registry::setDword(Hive::LocalMachine, Key, QStringLiteral("N"), 7));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(reg.machinePath()).constData(), &before), 0);

    EXPECT_TRUE(registry::set(Hive::LocalMachine, Key, QStringLiteral("appfolder"), QStringLiteral("/opt/a")));
    EXPECT_TRUE(registry::setDword(Hive::LocalMachine, Key, QStringLiteral("N"), 7));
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
    EXPECT_FALSE(registry::setDword(Hive::LocalMachine, Key, QStringLiteral("N"), 1));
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
