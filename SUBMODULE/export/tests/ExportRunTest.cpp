// Export runs over a copy of the delivered database: what reaches the file in overwrite and append
// mode, what a failure leaves, and the export window.
#include "SUBMODULE/export/DrawProgress.h"
#include "SUBMODULE/export/ExportRun.h"
#include "SUBMODULE/export/frmBackup.h"
#include "SUBMODULE/export/nlCooperation.h"
#include "platform/database/Dao.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(ExportRun, overwritingAFileTheUserMayNotWriteLeavesItAndShowsTheError)
{
    addRow("A", true);
    write(target, "READ ONLY");
    // The folder lets anyone replace its files; the file itself is read-only. The run goes on in a
    // process of an ordinary user (root may write any file), which reads the database.
    db.reset();
    const auto mode = [](const QString &path, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0); };
    mode(folder.path(), 0777);
    mode(target, 0444);
    mode(QFileInfo(file.path()).absolutePath(), 0777);
    mode(file.path(), 0644);
    const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
        const bool written = run(RecordKind::Kind2G, false);
        QString out = written ? QStringLiteral("written") : QStringLiteral("refused");
        for (const auto &box : dialogs.boxes())
            out += u'|' + box.title + u'|' + box.text;
        return out;
    });
    EXPECT_EQ(shown, QStringLiteral("refused|納品情報 保存...|75 : Permission denied"));
    EXPECT_EQ(contents(target), "READ ONLY");
    EXPECT_EQ(filesInFolder(), QStringList({"out.dat"}));
}

TEST_F(ExportRun, aWrongDatabaseOrTheDatabaseItselfAsTargetIsRefused)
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

    const QByteArray database = contents(file.path());
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        dialogs.clear();
        EXPECT_FALSE(run(RecordKind::Kind2G, false, file.path() + suffix));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].title, "納品情報 保存...");
    }
    EXPECT_EQ(contents(file.path()), database);
}

TEST_F(ExportRun, progressShowsOnlyWholePerCentChangesBetweenOneAnd99)
{
    for (int i = 0; i < 3; ++i)
        addRow(QString::number(i), true);
    ExportRequest r;
    r.databasePath = file.path();
    r.fileName = target;
    std::vector<int> shown;
    EXPECT_TRUE(SaveDelivery(r, [&](double f) { shown.push_back(shownPercent(f, false)); }));
    EXPECT_EQ(shown, std::vector<int>({1, 33, 67}));
    EXPECT_EQ(shownPercent(0, true), 0);
    EXPECT_EQ(shownPercent(1, true), 100);
    EXPECT_EQ(shownPercent(1, false), 99);
}

TEST(ExportProgress, theBarInvertsTheFigureItCovers)
{
    QImage picture(200, 40, QImage::Format_RGB32);
    DrawProgress(picture, 0, true);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::white));
    DrawProgress(picture, 0.5, false);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(0, 0, 0x80));      // bar over the back colour
    EXPECT_EQ(picture.pixelColor(150, 5), QColor(Qt::white));
    // Somewhere under the bar the figure shows in the back colour.
    bool whiteUnderBar = false;
    for (int x = 0; x < 100 && !whiteUnderBar; ++x)
        for (int y = 0; y < 40 && !whiteUnderBar; ++y)
            whiteUnderBar = picture.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(whiteUnderBar);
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
