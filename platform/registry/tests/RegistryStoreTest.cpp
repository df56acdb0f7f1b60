#include "platform/registry/RegistryStore.h"
#include "platform/registry/ProfileFile.h"
#include "testing/NaloTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>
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

// A large tree is read once, not once a lookup; a write of another process is seen at the next
// lookup, which reads the file again once.
TEST(RegistryStore, aLargeTreeIsReadOncePerChangeOfItsFile)
{
    nalotest::TempRegistry reg;
    QByteArray big = "[" + Key.toUtf8() + "]\n";
    constexpr int Values = 25000;   // about 2 MB
    for (int i = 0; i < Values; ++i)
        big += "\"Value" + QByteArray::number(i) + "\"=sz:\"" + QByteArray(60, 'x') + QByteArray::number(i) + "\"\n";
    writeBytes(reg.userPath(), big);
    ASSERT_GT(big.size(), 2'000'000);
    // A file changed within a clock tick of its reading is read again at the next lookup: wait that out.
    const auto settle = [] { ::usleep(100'000); };
    settle();

    const auto lookups = [&](int from) {
        int found = 0;
        for (int i = from; i < Values; i += 97)
            found += registry::query(Hive::CurrentUser, Key, QStringLiteral("Value%1").arg(i))
                         == QString(60, u'x') + QString::number(i);
        return found;
    };
    quint64 before = registry::treeFileReads();
    EXPECT_EQ(lookups(0), (Values + 96) / 97);
    EXPECT_EQ(registry::treeFileReads() - before, 1u);

    ASSERT_TRUE(nalotest::inOtherProcess([] {
        if (!registry::set(Hive::CurrentUser, Key, QStringLiteral("Value5"), QStringLiteral("other")))
            throw std::runtime_error("not written");
    }));
    settle();
    before = registry::treeFileReads();
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Value5")), QStringLiteral("other"));
    EXPECT_EQ(lookups(1), (Values - 1 + 96) / 97);
    EXPECT_EQ(registry::treeFileReads() - before, 1u);

    // This process's own write reads the file under its lock, and the file once more at the first
    // lookup after it (written within the clock tick it was read in), then no more.
    before = registry::treeFileReads();
    ASSERT_TRUE(registry::set(Hive::CurrentUser, Key, QStringLiteral("Value7"), QStringLiteral("mine")));
    settle();
    EXPECT_EQ(registry::query(Hive::CurrentUser, Key, QStringLiteral("Value7")), QStringLiteral("mine"));
    EXPECT_EQ(lookups(1), (Values - 1 + 96) / 97);
    EXPECT_EQ(registry::treeFileReads() - before, 2u);
}
