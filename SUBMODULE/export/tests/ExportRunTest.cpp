// Export runs over a copy of the delivered database: what reaches the file in overwrite and append
// mode, what a failure leaves, and the export window.
#include "SUBMODULE/export/ExportRun.h"
#include "SUBMODULE/export/frmBackup.h"
#include "SUBMODULE/export/nlCooperation.h"
#include "platform/database/Dao.h"
#include "platform/files/SafeFile.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressBar.h"
#include "testing/NaloTest.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_Cooperation;

namespace {

class ExportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dao::Database::open(file.path());
        target = folder.file(QStringLiteral("out.dat"));
    }

    qint64 addRow(const QString &order, bool selected, const QVariantList &packages = {1, QVariant()})
    {
        db->execute(QStringLiteral("INSERT INTO T_Delivery (F00007, F00036, QuantityType, Quantity, Selected) "
                                   "VALUES (?, 10, ?, ?, ?)"),
                    {order, packages.value(0), packages.value(1), selected ? -1 : 0});
        return db->lastInsertId();
    }

    bool run(RecordKind kind, bool append, const QString &path = QString())
    {
        ExportRequest r;
        r.kind = kind;
        r.databasePath = file.path();
        r.fileName = path.isEmpty() ? target : path;
        r.append = append;
        return SaveDelivery(r);
    }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The order numbers (bytes 99-121 of 2G) of the records in a file.
    static QStringList orders(const QByteArray &bytes, int length = 2002)
    {
        QStringList out;
        for (int at = 0; at + length <= bytes.size(); at += length)
            out << QString::fromLatin1(bytes.mid(at + 98, 23)).trimmed();
        return out;
    }
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    nalotest::TempDatabase file;
    nalotest::TempDir folder;
    QString target;
    dao::DatabasePtr db;
    vbmsg::ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(ExportRun, overwriteWritesTheMarkedRowsInOrderAndChangesNothing)
{
    addRow("A", true);
    addRow("B", false);
    addRow("C", true);
    write(target, "OLD CONTENT");
    EXPECT_TRUE(run(RecordKind::Kind2G, false));
    const QByteArray bytes = contents(target);
    EXPECT_EQ(bytes.size(), 2 * 2002);
    EXPECT_EQ(orders(bytes), QStringList({"A", "C"}));
    EXPECT_EQ(db->openRecordset(QStringLiteral("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0"))->field(0).toInt(), 2);
    EXPECT_EQ(filesInFolder(), QStringList({"out.dat"}));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(ExportRun, appendAddsBehindTheLastByteAndRunsAddTheSameRowsAgain)
{
    addRow("A", true);
    write(target, "OLD");
    EXPECT_TRUE(run(RecordKind::Kind1D, true));
    EXPECT_TRUE(run(RecordKind::Kind1D, true));
    const QByteArray bytes = contents(target);
    ASSERT_EQ(bytes.size(), 3 + 2 * 452);
    EXPECT_TRUE(bytes.startsWith("OLD"));
    EXPECT_EQ(bytes.mid(3 + 94, 1), "A");
    EXPECT_EQ(bytes.mid(3 + 452 + 94, 1), "A");
}

TEST_F(ExportRun, nothingMarked)
{
    addRow("A", false);
    write(target, "OLD");
    EXPECT_TRUE(run(RecordKind::Kind2F, true));
    EXPECT_EQ(contents(target), "OLD");
    EXPECT_TRUE(run(RecordKind::Kind2F, false));
    EXPECT_EQ(contents(target), "");
    const QString fresh = folder.file(QStringLiteral("new.dat"));
    EXPECT_TRUE(run(RecordKind::Kind2F, true, fresh));
    EXPECT_EQ(contents(fresh), "");
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(ExportRun, aFailingRowLeavesTheTargetAsItWas)
{
    for (const char *order : {"1", "2", "3", "4"})
        addRow(QString::fromLatin1(order), true);
    addRow(QStringLiteral("5"), true, {2, 0});   // packages of nothing
    for (const bool append : {false, true}) {
        dialogs.clear();
        write(target, "BEFORE");
        EXPECT_FALSE(run(RecordKind::Kind2G, append));
        EXPECT_EQ(contents(target), "BEFORE") << append;
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QStringLiteral("11 : "))) << dialogs.boxes()[0].text.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].title, "納品情報 保存...");
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
        EXPECT_EQ(filesInFolder(), QStringList({"out.dat"}));
    }
}

TEST_F(ExportRun, aValueThatCannotBeWrittenNamesItsRowAndColumnAndNothingIsExported)
{
    for (const char *order : {"1", "2"})
        addRow(QString::fromLatin1(order), true);
    const qint64 bad = addRow(QStringLiteral("ORD-9"), true);
    addRow(QStringLiteral("3"), true);
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00004 = 'A00101', F00159 = 'K9' WHERE IDData = ?"), {bad});
    const struct {
        const char *what, *set;
        QString text;
    } cases[] = {
        {"a negative price", "F00013 = -1",
         QStringLiteral("6 : オーバーフローしました。\r\n\r\n発注者ｺｰﾄﾞ ： A00101  注文番号 ： ORD-9  納品ｷｰ番号 ： K9\r\n項目 ： F00013")},
        {"a quantity too large", "F00013 = 0, F00036 = 1000000000",
         QStringLiteral("6 : オーバーフローしました。\r\n\r\n発注者ｺｰﾄﾞ ： A00101  注文番号 ： ORD-9  納品ｷｰ番号 ： K9\r\n項目 ： F00036")},
        {"packages of nothing", "F00036 = 10, QuantityType = 2, Quantity = 0",
         QStringLiteral("11 : 0 で除算しました。\r\n\r\n発注者ｺｰﾄﾞ ： A00101  注文番号 ： ORD-9  納品ｷｰ番号 ： K9\r\n項目 ： F00036, Quantity")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(QStringLiteral("UPDATE T_Delivery SET %1 WHERE IDData = ?").arg(QString::fromLatin1(c.set)), {bad});
        dialogs.clear();
        write(target, "BEFORE");
        EXPECT_FALSE(run(RecordKind::Kind2G, false));
        EXPECT_EQ(contents(target), "BEFORE");
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, c.text);
        EXPECT_EQ(filesInFolder(), QStringList({"out.dat"}));
    }
}

// What the clerk may not write: a read-only file (whose folder would let it be replaced) and a new
// file in a read-only folder. The runs go on in a process of an ordinary user (root may write any
// file and folder), which reads the database; the message is the run time's, whatever the locale.
TEST_F(ExportRun, whatTheUserMayNotWriteIsLeftAndShownInTheSystemsWords)
{
    addRow("A", true);
    write(target, "READ ONLY");
    QDir(folder.path()).mkdir(QStringLiteral("closed"));
    const QString inClosed = folder.file(QStringLiteral("closed/new.dat"));
    db.reset();
    const auto mode = [](const QString &path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };
    mode(folder.path(), 0777);
    mode(target, 0444);
    mode(folder.file(QStringLiteral("closed")), 0555);
    mode(QFileInfo(file.path()).absolutePath(), 0777);
    mode(file.path(), 0644);
    const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
        QString out;
        for (const QString &path : {target, inClosed}) {
            for (const bool append : {false, true}) {
                dialogs.clear();
                out += run(RecordKind::Kind2G, append, path) ? QStringLiteral("written") : QStringLiteral("refused");
                for (const auto &box : dialogs.boxes())
                    out += u'|' + box.title + u'|' + box.text;
                out += u'\n';
            }
        }
        return out;
    });
    const auto refused = [](const QString &path) {
        return QStringLiteral("refused|納品情報 保存...|70 : 書き込みできません。\r\n%1\n").arg(path);
    };
    EXPECT_EQ(shown, refused(target) + refused(target) + refused(inClosed) + refused(inClosed));
    EXPECT_EQ(contents(target), "READ ONLY");
    EXPECT_EQ(filesInFolder(), QStringList({"out.dat"}));
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("closed"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A folder as target and a name in a folder that does not exist.
TEST_F(ExportRun, aFolderOrAMissingFolderIsShownInTheSystemsWords)
{
    addRow("A", true);
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    const struct {
        const char *what;
        QString path;
        QString text;
    } cases[] = {
        {"a folder", folder.file(QStringLiteral("folder")),
         QStringLiteral("75 : パス名が無効です。\r\n") + folder.file(QStringLiteral("folder"))},
        {"a missing folder", folder.file(QStringLiteral("none/out.dat")),
         QStringLiteral("76 : パスが見つかりません。\r\n") + folder.file(QStringLiteral("none/out.dat"))},
    };
    for (const auto &c : cases) {
        for (const bool append : {false, true}) {
            dialogs.clear();
            EXPECT_FALSE(run(RecordKind::Kind2G, append, c.path)) << c.what;
            ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
            EXPECT_EQ(dialogs.boxes()[0].text, c.text) << c.what << " " << append;
        }
    }
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("folder"))).isDir());
    EXPECT_EQ(filesInFolder(), QStringList());
}

// A full disk: the target lies on a file system of 16 KB, a private mount of the child process
// (root mounts it in a mount namespace of the child's own; an ordinary user in a user namespace of
// its own, where the kernel allows one). Neither an overwrite nor an append of 2G records fits; both
// leave the target as it was and say "disk full".
TEST_F(ExportRun, aFullDiskLeavesTheTargetAndSaysSo)
{
    for (int i = 0; i < 10; ++i)
        addRow(QStringLiteral("F%1").arg(i), true);
    const QString disk = folder.file(QStringLiteral("disk"));
    QDir(folder.path()).mkdir(QStringLiteral("disk"));
    const QByteArray old(4000, 'O');
    db.reset();   // the child opens a connection of its own
    const auto exportTwice = [&] {
        const QString there = disk + QStringLiteral("/out.dat");
        QString out;
        for (const bool append : {false, true}) {
            write(there, old);
            dialogs.clear();
            out += run(RecordKind::Kind2G, append, there) ? QStringLiteral("written") : QStringLiteral("refused");
            for (const auto &box : dialogs.boxes())
                out += u'|' + box.text;
            out += contents(there) == old ? QStringLiteral("|kept") : QStringLiteral("|changed");
            out += QDir(disk).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("out.dat")}
                       ? QStringLiteral("|alone\n") : QStringLiteral("|left files\n");
        }
        return out;
    };
    const std::optional<QString> out = nalotest::inChildWithSmallDisk(disk, "16k", exportTwice);
    if (!out)
        GTEST_SKIP() << "a small file system needs root or a user namespace of this account's own, and the "
                        "kernel allows neither here";
    const QString expected = QStringLiteral("refused|61 : ディスクがいっぱいです。\r\n%1|kept|alone\n").arg(disk + QStringLiteral("/out.dat"));
    EXPECT_EQ(*out, expected + expected);
}

TEST_F(ExportRun, aWrongDatabaseIsReportedAndLeavesTheTarget)
{
    addRow("A", true);
    write(target, "KEEP");
    ExportRequest r;
    r.databasePath = folder.file(QStringLiteral("missing.MDB"));
    r.fileName = target;
    EXPECT_FALSE(SaveDelivery(r));
    EXPECT_EQ(contents(target), "KEEP");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QStringLiteral("3024 : ")));
}

// The database and its companion files by any name are refused before anything is opened: the
// database's bytes stay as they were, and so do the locks the engine holds on them (a second
// connection still sees the first's write-ahead log).
TEST_F(ExportRun, theDatabaseByAnyNameIsRefusedAndNeverOpened)
{
    addRow("A", true);
    const QFileInfo database(file.path());
    const QString dbFolder = database.absolutePath();
    QDir(dbFolder).mkdir(QStringLiteral("sub"));
    const QString symbolic = folder.file(QStringLiteral("link.txt"));
    const QString hard = dbFolder + QStringLiteral("/hard.txt");
    const QString walLink = folder.file(QStringLiteral("wal.txt"));
    const QString intoSub = folder.file(QStringLiteral("lnk"));   // "lnk/.." is the database's folder
    ASSERT_TRUE(QFile::link(file.path(), symbolic));
    ASSERT_EQ(::link(QFile::encodeName(file.path()).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(file.path() + QStringLiteral("-wal"), walLink));
    ASSERT_TRUE(QFile::link(dbFolder + QStringLiteral("/sub"), intoSub));
    const struct {
        const char *what;
        QString path;
    } cases[] = {
        {"the file itself", file.path()},
        {"a symbolic link", symbolic},
        {"a hard link", hard},
        {"a path through ..", dbFolder + QStringLiteral("/sub/../") + database.fileName()},
        {"a link and .. after it", intoSub + QStringLiteral("/../") + database.fileName()},
        {"the write-ahead log", file.path() + QStringLiteral("-wal")},
        {"the shared-memory file", file.path() + QStringLiteral("-shm")},
        {"a link to the write-ahead log", walLink},
        {"the journal not there yet", file.path() + QStringLiteral("-journal")},
    };
    db->flush();
    const QByteArray before = contents(file.path());
    for (const auto &c : cases) {
        for (const bool append : {false, true}) {
            dialogs.clear();
            EXPECT_FALSE(run(RecordKind::Kind2G, append, c.path)) << c.what;
            ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
            EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("70 : ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。")) << c.what;
            EXPECT_EQ(dialogs.boxes()[0].title, "納品情報 保存...");
            EXPECT_EQ(contents(file.path()), before) << c.what << " " << append;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(file.path() + QStringLiteral("-journal")));
    EXPECT_TRUE(QFileInfo(symbolic).isSymLink());
    // The engine's read lock on its shared memory, which any close of another descriptor of the file
    // would have dropped, is still held: another process sees it.
    const QByteArray shm = QFile::encodeName(file.path() + QStringLiteral("-shm"));
    EXPECT_TRUE(nalotest::inOtherProcess([&] {
        const int fd = ::open(shm.constData(), O_RDONLY);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 128;   // the byte every connection holds shared while it uses the file
        probe.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_RDLCK)
            throw std::runtime_error("no read lock on the shared memory");
    }));
    // The connection kept its hold: a second one reads what the first wrote since.
    addRow("B", true);
    dao::DatabasePtr other = dao::Database::open(file.path());
    EXPECT_EQ(other->openRecordset(QStringLiteral("SELECT COUNT(*) FROM T_Delivery"))->field(0).toInt(), 2);
    EXPECT_EQ(other->openRecordset(QStringLiteral("PRAGMA integrity_check"))->field(0).toString(), "ok");
}

// Another program moved some of the selected rows to the dust box after the clerk chose them: they
// are left out without a word, whether the run was given the rows or reads the marks.
TEST_F(ExportRun, rowsMovedToTheDustBoxMeanwhileAreLeftOut)
{
    std::vector<qint32> chosen;
    for (int i = 0; i < 6; ++i)
        chosen.push_back(qint32(addRow(QStringLiteral("D%1").arg(i), true)));
    dao::DatabasePtr other = dao::Database::open(file.path());
    other->execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = -1 WHERE IDData IN (?, ?, ?)"),
                   {chosen[0], chosen[3], chosen[4]});
    for (const bool givenRows : {true, false}) {
        ExportRequest r;
        r.databasePath = file.path();
        r.fileName = target;
        if (givenRows)
            r.rowIds = chosen;
        EXPECT_TRUE(SaveDelivery(r)) << givenRows;
        EXPECT_EQ(orders(contents(target)), (QStringList{"D1", "D2", "D5"})) << givenRows;
        EXPECT_TRUE(dialogs.boxes().empty());
    }
}

TEST_F(ExportRun, progressShowsOnlyWholePerCentChangesBetweenOneAnd99)
{
    for (int i = 0; i < 3; ++i)
        addRow(QString::number(i), true);
    ExportRequest r;
    r.databasePath = file.path();
    r.fileName = target;
    std::vector<int> shown;
    EXPECT_TRUE(SaveDelivery(r, [&](double f) { shown.push_back(vbform::progressPercent(f, false)); }));
    EXPECT_EQ(shown, std::vector<int>({1, 33, 67}));
}

TEST_F(ExportRun, theWindow)
{
    addRow("A", true);
    libraryDatabasePath() = file.path();
    frmBackup::presenter() = [&](frmBackup &w) {
        EXPECT_EQ(w.windowTitle(), "納品 ﾃﾞｰﾀ の退避");
        EXPECT_TRUE(w.optType[3]->isChecked());
        EXPECT_TRUE(w.txtFile->text().isEmpty());
        EXPECT_FALSE(w.chkAppend->isChecked());

        // Blanks only: a beep, no question.
        w.txtFile->setText(QStringLiteral("   "));
        w.cmdAction[0]->click();
        EXPECT_EQ(dialogs.beeps(), 1);
        EXPECT_TRUE(dialogs.boxes().empty());

        // No: nothing written.
        w.txtFile->setText(target);
        dialogs.answer(vbmsg::vbNo);
        w.cmdAction[0]->click();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, "ﾃﾞｰﾀ の退避を開始しますか");
        EXPECT_EQ(dialogs.boxes()[0].title, "確認");
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNo | vbmsg::vbQuestion);
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(w.picPercent->isVisible());

        // Yes, 1D, appended twice: the window keeps its choices between runs.
        w.optType[2]->setChecked(true);
        w.chkAppend->setChecked(true);
        dialogs.answer(vbmsg::vbYes);
        w.cmdAction[0]->click();
        dialogs.answer(vbmsg::vbYes);
        w.cmdAction[0]->click();
        EXPECT_EQ(contents(target).size(), 2 * 452);
        EXPECT_TRUE(w.optType[2]->isChecked());
        EXPECT_TRUE(w.chkAppend->isChecked());
        EXPECT_EQ(w.txtFile->text(), target);
        EXPECT_TRUE(w.cmdAction[0]->isEnabled());

        // The save dialog: a cancel keeps the name, a choice replaces it.
        dialogs.fileName(QString());
        w.cmdFind->click();
        EXPECT_EQ(w.txtFile->text(), target);
        dialogs.fileName(QStringLiteral("/tmp/chosen.dat"));
        w.cmdFind->click();
        EXPECT_EQ(w.txtFile->text(), "/tmp/chosen.dat");
    };
    nlCooperation cooperation;
    cooperation.ViewBackup();
    frmBackup::presenter() = [](frmBackup &w) { w.exec(); };
}

// Two programs on one database: the clerk's command took its keys from the list; meanwhile a take-in
// in the other program clears the marks and marks its own rows. "開始" exports the clerk's rows.
TEST_F(ExportRun, theCommandsKeysAreExportedWhateverAnotherProgramMarksMeanwhile)
{
    std::vector<qint64> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(addRow(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), false));
    // The clerk's list marks three rows and hands their keys to the command.
    db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE IDData IN (?, ?, ?)"), {rows[7], rows[2], rows[9]});
    const QStringList keys = {QStringLiteral("%1Key").arg(rows[7]), QStringLiteral("%1Key").arg(rows[2]),
                              QStringLiteral("%1Key").arg(rows[9])};
    dao::DatabasePtr other = dao::Database::open(file.path());
    const auto remark = [&] {
        other->execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
        other->execute(QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE IDData NOT IN (?, ?, ?)"),
                       {rows[7], rows[2], rows[9]});
    };
    const QStringList expected = {QStringLiteral("P02"), QStringLiteral("P07"), QStringLiteral("P09")};

    struct Case {
        const char *what;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"the run given the rows", [&] {
             remark();
             ExportRequest r;
             r.databasePath = file.path();
             r.fileName = target;
             r.rowIds = std::vector<qint32>{qint32(rows[7]), qint32(rows[2]), qint32(rows[9])};
             return SaveDelivery(r);
         }},
        {"the window of the command", [&] {
             libraryDatabasePath() = file.path();
             bool ok = false;
             frmBackup::presenter() = [&](frmBackup &w) {
                 remark();   // while the window is open, before "開始"
                 w.txtFile->setText(target);
                 dialogs.answer(vbmsg::vbYes);
                 w.cmdAction[0]->click();
                 ok = dialogs.boxes().size() == 1;   // only the question
             };
             nlCooperation cooperation;
             cooperation.setSelectedItems(keys);
             cooperation.ViewBackup();
             frmBackup::presenter() = [](frmBackup &w) { w.exec(); };
             return ok;
         }},
    };
    for (const Case &c : cases) {
        QFile::remove(target);
        dialogs.clear();
        EXPECT_TRUE(c.run()) << c.what;
        EXPECT_EQ(orders(contents(target)), expected) << c.what;
    }
    // A row the other program deleted meanwhile is simply not there.
    other->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {rows[2]});
    ExportRequest r;
    r.databasePath = file.path();
    r.fileName = target;
    r.rowIds = std::vector<qint32>{qint32(rows[7]), qint32(rows[2]), qint32(rows[9])};
    EXPECT_TRUE(SaveDelivery(r));
    EXPECT_EQ(orders(contents(target)), (QStringList{QStringLiteral("P07"), QStringLiteral("P09")}));
}

// The save dialog takes only a name whose folder exists: a name in a missing folder is answered with
// the message and the dialog again; a cancel then keeps what the box held.
TEST_F(ExportRun, theSaveDialogRefusesANameInAMissingFolder)
{
    libraryDatabasePath() = file.path();
    const QString missing = folder.file(QStringLiteral("none/out.dat"));
    frmBackup::presenter() = [&](frmBackup &w) {
        w.txtFile->setText(QStringLiteral("typed.dat"));
        for (const QString &then : {QString(), target}) {
            dialogs.clear();
            dialogs.fileName(missing);
            dialogs.fileName(then);
            w.cmdFind->click();
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].text, missing + QStringLiteral("\r\nパスが見つかりません。"));
            EXPECT_EQ(dialogs.boxes()[0].title, "保存先のﾌｧｲﾙ...");
            EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
            EXPECT_EQ(w.txtFile->text(), then.isEmpty() ? QStringLiteral("typed.dat") : target);
        }
    };
    nlCooperation cooperation;
    cooperation.ViewBackup();
    frmBackup::presenter() = [](frmBackup &w) { w.exec(); };
}

// An appending export killed at any moment (after its record, after some records, before the
// sync, once done): the next appending run leaves the old bytes followed by every record of its own,
// whole, says that it cut back a killed run's records, and nothing is left beside the target.
TEST_F(ExportRun, anAppendKilledAtAnyMomentIsCutBackByTheNextRun)
{
    constexpr int rows = 300;
    {
        dao::Transaction t(*db);
        for (int i = 0; i < rows; ++i)
            addRow(QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')), true);
        t.commit();
    }
    db.reset();   // the children open connections of their own
    QByteArray old;
    for (int i = 0; i < 3; ++i)
        old += QByteArray(1998, char('a' + i)) + "\r\n";
    const QByteArray name = QFile::encodeName(target);
    // Where to kill: at the nth coming of a step (the repair record's own sync comes first).
    const struct {
        const char *what;
        safefile::Step step;
        int nth;
        bool cutBack;   // records of the killed run were on the disk
    } cases[] = {
        {"before the first record", safefile::Step::Write, 1, false},
        {"after the first records", safefile::Step::Write, 2, true},
        {"half way", safefile::Step::Write, 5, true},
        {"before the sync", safefile::Step::Sync, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write(target, old);
        ASSERT_EQ(::chmod(name.constData(), 0640), 0);
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        EXPECT_FALSE(nalotest::inOtherProcess([&] {
            int seen = 0;
            safefile::setFaultHook([&](safefile::Step s) {
                if (s == c.step && ++seen == c.nth)
                    ::raise(SIGKILL);
                return 0;
            });
            run(RecordKind::Kind2G, true);
        }));
        dialogs.clear();
        EXPECT_TRUE(run(RecordKind::Kind2G, true));
        const QByteArray after = contents(target);
        ASSERT_EQ(after.size(), old.size() + qint64(rows) * 2002);
        EXPECT_TRUE(after.startsWith(old));
        const QStringList written = orders(after.mid(old.size()));
        EXPECT_EQ(written.first(), "K00000");
        EXPECT_EQ(written.last(), QStringLiteral("K%1").arg(rows - 1, 5, 10, QLatin1Char('0')));
        if (c.cutBack) {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].text,
                      QStringLiteral("中断された前回の追加書込みを取り消しました。(%1 ﾊﾞｲﾄ までに戻しました)\r\n%2")
                          .arg(old.size()).arg(target));
            EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbInformation);
        } else {
            EXPECT_TRUE(dialogs.boxes().empty());
        }
        struct stat now {};
        ASSERT_EQ(::stat(name.constData(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_mode & 07777, 0640u);
        EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("out.dat")});
    }
}

// Two programs append to one file at the same moment (they meet just before either takes the
// file's lock): the second waits for the first, then appends behind it. The file holds the old
// bytes, then one run's records whole, then the other's.
TEST_F(ExportRun, twoAppendingRunsAtOnceKeepEveryRecordOfBoth)
{
    std::vector<qint32> mine, theirs;
    {
        dao::Transaction t(*db);
        for (int i = 0; i < 400; ++i)
            (i % 2 ? theirs : mine).push_back(qint32(addRow(QStringLiteral("%1%2").arg(i % 2 ? "T" : "M").arg(i, 4, 10, QLatin1Char('0')), true)));
        t.commit();
    }
    db.reset();
    write(target, "OLD\r\n");
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const auto meet = [](int tell, int hear) {
        return [=](safefile::Step s) {
            char byte = 'x';
            if (s == safefile::Step::Lock && (::write(tell, &byte, 1) != 1 || ::read(hear, &byte, 1) != 1))
                return EIO;
            return 0;
        };
    };
    const auto exportRows = [&](const std::vector<qint32> &ids) {
        ExportRequest r;
        r.kind = RecordKind::Kind2G;
        r.databasePath = file.path();
        r.fileName = target;
        r.append = true;
        r.rowIds = ids;
        return SaveDelivery(r);
    };
    nalotest::OtherProcess other([&] {
        safefile::setFaultHook(meet(toParent[1], toChild[0]));
        if (!exportRows(theirs))
            throw std::runtime_error("the other run failed");
    });
    safefile::setFaultHook(meet(toChild[1], toParent[0]));
    const bool ours = exportRows(mine);
    safefile::setFaultHook({});
    EXPECT_TRUE(other.wait());
    EXPECT_TRUE(ours);
    EXPECT_TRUE(dialogs.boxes().empty());
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
    const QByteArray after = contents(target);
    ASSERT_EQ(after.size(), 5 + 400 * 2002);
    EXPECT_TRUE(after.startsWith("OLD\r\n"));
    QStringList expectMine, expectTheirs;
    for (int i = 0; i < 400; ++i)
        (i % 2 ? expectTheirs : expectMine) << QStringLiteral("%1%2").arg(i % 2 ? "T" : "M").arg(i, 4, 10, QLatin1Char('0'));
    const QStringList written = orders(after.mid(5));
    EXPECT_TRUE(written == expectMine + expectTheirs || written == expectTheirs + expectMine);
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("out.dat")});
}

// Another program's append holds the file longer than a run waits: the run writes nothing and says
// why. A name of 250 bytes (the longest a folder takes, less a little) is appended to and replaced.
TEST_F(ExportRun, anAppendThatCannotLockIsRefusedAndALongNameIsWritten)
{
    addRow("A", true);
    write(target, "OLD");
    const int holder = ::open(QFile::encodeName(target).constData(), O_WRONLY);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);
    safefile::setFaultHook([](safefile::Step s) { return s == safefile::Step::LockWait ? ETIMEDOUT : 0; });
    EXPECT_FALSE(run(RecordKind::Kind1D, true));
    safefile::setFaultHook({});
    ::close(holder);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("70 : 他の ﾌﾟﾛｸﾞﾗﾑ が追加書込み中のため、ﾌｧｲﾙ に書き込めません。\r\n") + target);
    EXPECT_EQ(dialogs.boxes()[0].title, "納品情報 保存...");
    EXPECT_EQ(contents(target), "OLD");
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("out.dat")});

    const QString longName = folder.file(QString(246, u'x') + QStringLiteral(".txt"));
    dialogs.clear();
    EXPECT_TRUE(run(RecordKind::Kind1D, true, longName));
    EXPECT_TRUE(run(RecordKind::Kind1D, true, longName));
    EXPECT_EQ(contents(longName).size(), 2 * 452);
    EXPECT_TRUE(run(RecordKind::Kind1D, false, longName));
    EXPECT_EQ(contents(longName).size(), 452);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(filesInFolder().size(), 2);
}

namespace {

// Another program's record as a ">>" adds it: one write at the file's end.
QByteArray othersRecord(int n)
{
    return (QByteArrayLiteral("OTHER PROGRAM ") + QByteArray::number(n)).leftJustified(2000, ' ') + "\r\n";
}

bool appendBytes(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The byte range a text told (from "先頭から N ﾊﾞｲﾄ" to the largest other "N ﾊﾞｲﾄ" in it), or
// nothing.
std::optional<std::pair<qint64, qint64>> toldRange(const QString &text)
{
    static const QRegularExpression from(QStringLiteral("先頭から (\\d+) ﾊﾞｲﾄ")), any(QStringLiteral("(\\d+) ﾊﾞｲﾄ"));
    const QRegularExpressionMatch m = from.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    qint64 to = -1;
    for (auto it = any.globalMatch(text); it.hasNext();)
        to = qMax(to, it.next().captured(1).toLongLong());
    return std::make_pair(m.captured(1).toLongLong(), to);
}

}  // namespace

// An appending export that stops, with another program's ">>" at every step of its append: on a row
// it cannot write (at each position, both kinds of failure), killed at a step, or a step failing (a
// disk that fails). The clerk then mends the row and exports again. Promise: a row's failure leaves
// nothing of the run in the file and the box tells only the row; every record is then in the file
// exactly once, unless a box told the range that holds a record twice; every byte of the other
// program is kept.
TEST_F(ExportRun, anExportThatStopsAnywhereLeavesEveryRecordOnceAfterTheClerkExportsAgain)
{
    constexpr int rows = 100;
    std::vector<qint64> ids;
    {
        dao::Transaction t(*db);
        for (int i = 0; i < rows; ++i)
            ids.push_back(addRow(QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), true));
        t.commit();
    }
    QByteArray old;
    for (int i = 0; i < 3; ++i)
        old += QByteArray(2000, char('a' + i)) + "\r\n";
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'));
    // After the clerk's second export: the old bytes first, the other program's record once, and
    // each row's record once, or twice only where a box told the range holding the first of them.
    const auto checkAfter = [&](const QByteArray &others, const QStringList &told, bool firstFinished) {
        const QByteArray bytes = contents(target);
        ASSERT_TRUE(bytes.startsWith(old));
        if (!others.isEmpty()) {
            EXPECT_EQ(bytes.count(others), 1) << "the other program's record";
        }
        const QStringList written = orders(bytes.mid(old.size()));
        for (const QString &order : all) {
            const int n = int(written.count(order));
            EXPECT_GE(n, 1) << "lost: " << order.toStdString();
            if (n <= 1 || firstFinished)
                continue;
            const qint64 at = old.size() + 2002 * written.indexOf(order);
            bool inTold = false;
            for (const QString &text : told)
                if (const auto range = toldRange(text); range && at >= range->first && at < range->second)
                    inTold = true;
            EXPECT_TRUE(inTold) << order.toStdString() << " twice, at " << at << ", untold: " << told.join(u'|').toStdString();
        }
    };
    const auto texts = [&] {
        QStringList out;
        for (const auto &box : dialogs.boxes())
            out << box.text;
        return out;
    };

    // A row it cannot write, at each position, with the other program's ">>" before each step.
    const struct {
        const char *set, *error;
    } faults[] = {{"QuantityType = 2, Quantity = 0", "11 : 0 で除算しました。"}, {"F00013 = -1", "6 : オーバーフローしました。"}};
    int position = 0;
    for (const int bad : {0, 1, 31, 32, 50, rows - 1}) {
        const auto &fault = faults[position++ % 2];
        db->execute(QStringLiteral("UPDATE T_Delivery SET %1 WHERE IDData = ?").arg(QString::fromLatin1(fault.set)), {ids[bad]});
        int steps = 0;
        write(target, old);
        safefile::setFaultHook([&](safefile::Step) {
            ++steps;
            return 0;
        });
        EXPECT_FALSE(run(RecordKind::Kind2G, true));
        safefile::setFaultHook({});
        for (int other = 0; other <= steps; ++other) {
            SCOPED_TRACE(QStringLiteral("row %1 fails, other program at step %2").arg(bad).arg(other).toStdString());
            write(target, old);
            const QByteArray others = other > 0 ? othersRecord(other) : QByteArray();
            int n = 0;
            safefile::setFaultHook([&](safefile::Step) {
                if (++n == other)
                    appendBytes(target, others);
                return 0;
            });
            dialogs.clear();
            EXPECT_FALSE(run(RecordKind::Kind2G, true));
            safefile::setFaultHook({});
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QString::fromUtf8(fault.error))) << dialogs.boxes()[0].text.toStdString();
            EXPECT_EQ(contents(target), old + others) << "the run left records of its own";
            // Mended, exported again.
            db->execute(QStringLiteral("UPDATE T_Delivery SET QuantityType = 1, Quantity = NULL, F00013 = 0 WHERE IDData = ?"), {ids[bad]});
            dialogs.clear();
            EXPECT_TRUE(run(RecordKind::Kind2G, true));
            EXPECT_TRUE(dialogs.boxes().empty());
            checkAfter(others, {}, false);
            EXPECT_EQ(contents(target).size(), old.size() + others.size() + rows * 2002);
            db->execute(QStringLiteral("UPDATE T_Delivery SET %1 WHERE IDData = ?").arg(QString::fromLatin1(fault.set)), {ids[bad]});
        }
        db->execute(QStringLiteral("UPDATE T_Delivery SET QuantityType = 1, Quantity = NULL, F00013 = 0 WHERE IDData = ?"), {ids[bad]});
    }

    // Killed at a step, or that step failing, with the other program's ">>" before it.
    int steps = 0;
    write(target, old);
    safefile::setFaultHook([&](safefile::Step) {
        ++steps;
        return 0;
    });
    ASSERT_TRUE(run(RecordKind::Kind2G, true));
    safefile::setFaultHook({});
    ASSERT_GT(steps, 12);
    db.reset();   // the children open connections of their own
    for (int other = 1; other <= steps; ++other) {
        for (const bool kill : {true, false}) {
            SCOPED_TRACE(QStringLiteral("other program at step %1, %2").arg(other).arg(kill ? "killed there" : "the step fails").toStdString());
            write(target, old);
            const QByteArray others = othersRecord(other);
            dialogs.clear();
            const auto hook = [&, n = std::make_shared<int>(0)](safefile::Step) {
                if (++*n != other)
                    return 0;
                appendBytes(target, others);
                if (kill)
                    ::raise(SIGKILL);
                return EIO;
            };
            bool ok = false;
            if (kill) {
                EXPECT_FALSE(nalotest::inOtherProcess([&] {
                    safefile::setFaultHook(hook);
                    run(RecordKind::Kind2G, true);
                }));
            } else {
                safefile::setFaultHook(hook);
                ok = run(RecordKind::Kind2G, true);
                safefile::setFaultHook({});
                // A step whose failure the append outlives (the record's removal once its final
                // length lasted) is a finished export, told as none; every other is told.
                EXPECT_EQ(ok, dialogs.boxes().empty());
            }
            const QStringList first = texts();
            const QByteArray stopped = contents(target);
            dialogs.clear();
            EXPECT_TRUE(run(RecordKind::Kind2G, true));
            // A run killed once its final length lasted had finished: the clerk's second export adds
            // its records again, as after any finished run (nothing stopped is there to tell).
            int there = 0;
            const QStringList stoppedOrders = orders(stopped.mid(old.size()));
            for (const QString &order : all)
                there += stoppedOrders.contains(order) ? 1 : 0;
            const bool finished = ok || (kill && there == rows && dialogs.boxes().empty());
            checkAfter(stopped.contains(others) ? others : QByteArray(), first + texts(), finished);
        }
    }
}
