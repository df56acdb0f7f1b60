// The take-in's windows headless: the progress picture, the result log, the file list of the take-in
// window with its run, the options dialog, and the unattended take-in.
#include "TakeInFixture.h"
#include "testing/NaloTest.h"
#include "platform/files/tests/AppendSteps.h"
#include "SUBMODULE/takein/frame/DrawProgressBar.h"
#include "SUBMODULE/takein/frame/ResultWindows.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInFileList.h"
#include "SUBMODULE/takein/frame/frmEstablish.h"
#include "SUBMODULE/takein/frame/frmMain.h"
#include "SUBMODULE/takein/frame/nlGetData.h"
#include "common/ErrorHandling.h"
#include "common/SjisText.h"
#include "testing/PdfCheck.h"
#include "platform/registry/modRegistry.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

using nalotest::u;

// Closes every modal window that opens while it lives, after letting a test look at it.
class ModalCloser {
public:
    explicit ModalCloser(std::function<void(QWidget *)> look = {}) : m_look(std::move(look))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                shown << w->objectName();
                if (m_look)
                    m_look(w);
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->done(0);
                else
                    w->close();
            }
        });
        m_timer.start(10);
    }
    QStringList shown;

private:
    QTimer m_timer;
    std::function<void(QWidget *)> m_look;
};

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(TakeInProgress, barAndFigureOnAnImage)
{
    QImage img(200, 20, QImage::Format_RGB32);
    QFont font;
    font.setPixelSize(12);
    const QRgb navy = qRgb(0, 0, 128), white = qRgb(255, 255, 255);
    const auto count = [&](int x0, int x1, QRgb c) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                n += img.pixel(x, y) == c;
        return n;
    };
    DrawProgressBar(img, 0, font);
    EXPECT_EQ(count(0, 60, navy), 0);            // no bar
    EXPECT_GT(count(80, 120, navy), 0);          // the navy figure in the middle
    DrawProgressBar(img, 0.25, font);
    EXPECT_EQ(count(0, 50, navy), 50 * 20);      // the left quarter navy
    EXPECT_EQ(count(52, 80, white), 28 * 20);    // white up to the figure
    DrawProgressBar(img, 1, font);
    EXPECT_EQ(count(0, 80, navy), 80 * 20);
    EXPECT_GT(count(80, 120, white), 0);         // the figure shows white on navy
}

TEST(TakeInResultLog, eraHeaderAndReplaceOrAppend)
{
    const QDateTime when(QDate(2004, 3, 31), QTime(9, 5));
    EXPECT_EQ(resultLogHeader(when), u("<----- 平成 16年 3月 31日  9時 5分 ----->"));
    nalotest::TempDir dir;
    const QString path = dir.file(u("Takein.log"));
    writeResultLog(path, u("A\r\nｶﾅ"), false, when);
    writeResultLog(path, QString(), true, when);
    const QByteArray entry1 = sjis::encode(u("<----- 平成 16年 3月 31日  9時 5分 ----->\r\nA\r\nｶﾅ\r\n"));
    const QByteArray entry2 = sjis::encode(u("<----- 平成 16年 3月 31日  9時 5分 ----->\r\n\r\n"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), entry1 + entry2);
    f.close();

    // Through the window: Yes replaces, No appends, Cancel writes nothing.
    vbmsg::ScriptedDialogs dialogs;
    frmResult w;
    w.setText(u("結果\r\n"));
    for (int answer : {vbmsg::vbYes, vbmsg::vbNo, vbmsg::vbCancel}) {
        dialogs.fileName(path);
        dialogs.answer(answer);
        w.Save();
    }
    ASSERT_EQ(dialogs.boxes().size(), 3u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("Takein.log を上書きしますか\r\n\r\n(いいえ を選択すると追加書込みを行います)"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("保存確認"));
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QString text = sjis::decode(g.readAll());
    EXPECT_EQ(text.count(u("<----- ")), 2);
    EXPECT_TRUE(text.endsWith(u("----->\r\n結果\r\n\r\n")));
}

// A result log whose last append was killed: appending the result cuts the killed bytes back and
// tells it, as the error log and the export tell it, then the entry goes in whole.
TEST(TakeInResultLog, aKilledAppendToTheLogIsToldWhenTheResultIsAppended)
{
    nalotest::TempDir dir;
    const QString path = writeFile(dir.file(u("Takein.log")), "old\r\n");
    ASSERT_TRUE(appendsteps::killAppend(path));
    vbmsg::ScriptedDialogs dialogs;
    frmResult w;
    w.setText(u("結果"));
    dialogs.fileName(path);
    dialogs.answer(vbmsg::vbNo);   // appends
    w.Save();
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1].text, u("中断された前回の追加書込みを取り消しました。(5 ﾊﾞｲﾄ までに戻しました)\r\n") + path);
    EXPECT_EQ(dialogs.boxes()[1].style, vbmsg::vbInformation);
    EXPECT_EQ(dialogs.boxes()[1].title, u("取り込み結果の保存"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = sjis::decode(f.readAll());
    EXPECT_TRUE(text.startsWith(u("old\r\n<----- "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u("----->\r\n結果\r\n"))) << text.toStdString();
}

// Saving over an existing file asks one question, the program's own, through the dialogs a clerk
// sees: the file dialog takes the name without a question of its own, and いいえ appends.
TEST(TakeInResultLog, savingOverAnExistingFileAsksOnlyTheProgramsQuestion)
{
    nalotest::TempDir dir;
    const QString path = writeFile(dir.file(u("Takein.log")), "old\r\n");
    frmResult w;
    w.setText(u("結果"));
    QStringList asked;
    bool named = false;
    QTimer clerk;
    QObject::connect(&clerk, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            if (named) {
                files->reject();   // shown again: its own question was answered with No
                return;
            }
            named = true;
            files->selectFile(path);
            // Queued, as a click would come: a question the dialog asks is then met by this timer too.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            asked << box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == u("いいえ(&N)"))
                    b->click();
            if (box->isVisible())
                box->reject();
        }
    });
    clerk.start(10);
    w.Save();
    clerk.stop();
    EXPECT_TRUE(named);
    EXPECT_EQ(asked, QStringList{u("Takein.log を上書きしますか\n\n(いいえ を選択すると追加書込みを行います)")});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = sjis::decode(f.readAll());
    EXPECT_TRUE(text.startsWith(u("old\r\n<----- "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u("----->\r\n結果\r\n"))) << text.toStdString();
}

TEST(TakeInResultWindow, everyCounterLinesUpWithTheOthers)
{
    // The program's own font, as the clerks see it.
    const QFont before = QApplication::font();
    QApplication::setFont(vbform::makeFont(u("ＭＳ Ｐゴシック"), 9));
    FileTallies t;
    t.filePath = u("/data/in.dat");
    t.kinds[std::size_t(TallyKind::Order1D)] = 3;
    t.kinds[std::size_t(TallyKind::CustomerInfo)] = 2;
    t.counters = {5, 1, 2, 3, 4, 1, 1, 0, 0, 2, 1};
    frmResult w;
    w.resize(640, 480);
    w.show();
    auto *box = w.findChild<QPlainTextEdit *>(u("txtResult"));
    ASSERT_TRUE(box);
    for (const QString &text : {summaryWindowText(t), summaryLogText(t)}) {
        w.setText(text);
        QApplication::processEvents();
        // The left edge of every count: after "label TAB : TAB", the same for all lines.
        QList<int> counts, colons;
        QStringList labels;
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
            const qsizetype second = b.text().lastIndexOf(u'\t');
            if (b.text().count(u'\t') != 2)
                continue;
            QTextCursor c(b);
            c.setPosition(b.position() + int(b.text().indexOf(u':')));
            colons << box->cursorRect(c).left();
            c.setPosition(b.position() + int(second) + 1);
            counts << box->cursorRect(c).left();
            labels << b.text().left(b.text().indexOf(u'\t'));
        }
        ASSERT_EQ(labels.size(), 9) << text.toStdString();
        for (int i = 1; i < counts.size(); ++i) {
            EXPECT_EQ(colons[i], colons[0]) << labels[i].toStdString() << " / " << labels[0].toStdString();
            EXPECT_EQ(counts[i], counts[0]) << labels[i].toStdString() << " / " << labels[0].toStdString();
        }
        // And within the box's width.
        EXPECT_LT(counts[0] + 40, box->viewport()->width());
    }
    QApplication::setFont(before);
}

TEST(TakeInFileNames, renameRule)
{
    EXPECT_FALSE(refuseShowName(QString(128, u'名')));
    EXPECT_EQ(refuseShowName(QString(129, u'名')), u("名称が長すぎます\r\n128 文字以内で入力してください"));
    EXPECT_EQ(refuseShowName(u("  　")), u("空白の名称は指定できません"));
}

class TakeInWindow : public TakeInFixture {};

TEST_F(TakeInWindow, savedListComesBackDataFilesFirst)
{
    const QString a = writeFile(folder.file(u("a.dat")), "x\r\n"), b = writeFile(folder.file(u("b.dat")), "x\r\n"),
                  c = writeFile(folder.file(u("c.dat")), "x\r\n");
    SaveTakeInFiles(*db, {{a, u("A")}, {b, u("B")}, {c, u("C")}});
    auto names = [&] {
        frmMain w(*ctx);
        w.loadSavedFiles();
        QStringList n;
        for (int r = 0; r < w.list()->topLevelItemCount(); ++r)
            n << w.list()->topLevelItem(r)->text(0);
        return n;
    };
    EXPECT_EQ(nalotest::scalar(*db, u("SELECT group_concat(ShowName || Sequence, ',') FROM (SELECT * FROM M_TakeInFile ORDER BY IDTakeInFile)")).toString(),
              u("A3,B2,C1"));
    EXPECT_EQ(names(), (QStringList{u("A"), u("B"), u("C")}));
    writeFile(b, QByteArray());
    EXPECT_EQ(names(), (QStringList{u("A"), u("C"), u("B")}));
}

TEST_F(TakeInWindow, atItsDefaultSizeTheToolBarShowsEveryButton)
{
    const QFont before = QApplication::font();
    QApplication::setFont(vbform::makeFont(u("ＭＳ Ｐゴシック"), 9));
    frmMain w(*ctx);
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.width(), vbform::twipsToPixelsX(8000, &w));   // MainWidth's default
    auto *bar = w.findChild<QToolBar *>(u("Toolbar1"));
    ASSERT_TRUE(bar);
    // Nothing is folded away behind the tool bar's "»" button.
    auto *more = bar->findChild<QToolButton *>(u("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    EXPECT_FALSE(more->isVisible());
    EXPECT_LE(bar->sizeHint().width(), bar->width());
    auto *overwrite = w.findChild<QCheckBox *>(u("chkOverWrite"));
    ASSERT_TRUE(overwrite);
    EXPECT_TRUE(overwrite->isVisible());
    EXPECT_LE(overwrite->geometry().right(), bar->contentsRect().right());
    EXPECT_GE(overwrite->width(), overwrite->fontMetrics().horizontalAdvance(overwrite->text().remove(u'&')));
    for (const char *key : {"New", "Delete", "Save", "Up", "Down", "Option", "Run", "Stop", "TextView", "Calc", "Log", "Exit"}) {
        QAction *a = bar->findChild<QAction *>(QString::fromLatin1(key));
        ASSERT_TRUE(a) << key;
        EXPECT_TRUE(bar->widgetForAction(a) && bar->widgetForAction(a)->isVisible()) << key;
    }
    QApplication::setFont(before);
}

TEST_F(TakeInWindow, addRenameAndRunOverTheSelectedFiles)
{
    env->setMyCompanyCode(u("OWN"));
    addCustomer(u("KA"));
    int written = 0;
    ctx->writers.setWriter(RecordKind::DeliveryInfo1D, [&](const QByteArray &, const nlCustomPtr &, bool, TakeInContext &c) {
        ++written;
        c.TakeInCounters[0] += 1;
        return 1;
    });
    QByteArray line(450, ' ');
    line.replace(10, 2, "KA");
    line.replace(52, 3, "OWN");
    const QString good = writeFile(folder.file(u("good.dat")), line + "\r\n");
    const QString gone = folder.file(u("gone.dat"));

    frmMain w(*ctx);
    vbmsg::ScriptedDialogs dialogs;
    dialogs.fileName(good);
    w.addFile();
    ASSERT_EQ(w.list()->topLevelItemCount(), 1);
    EXPECT_EQ(w.list()->topLevelItem(0)->text(0), u("(good.dat)"));
    EXPECT_TRUE(w.listChanged());
    dialogs.fileName(good);
    w.addFile();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("既に選択されています"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("ﾌｧｲﾙの追加"));
    EXPECT_FALSE(w.renameRow(0, QString(129, u'x')));
    EXPECT_EQ(dialogs.boxes().back().title, u("名称の変更"));
    EXPECT_TRUE(w.renameRow(0, QString(128, u'x')));
    EXPECT_TRUE(w.renameRow(0, u("良い")));

    // A row whose file has gone is still selected when the run starts.
    w.AddFileRow(QFileInfo(good), u("消えた"), QString());
    writeFile(gone, "x\r\n");
    w.list()->topLevelItem(0)->setText(5, gone);
    QFile::remove(gone);
    QString result;
    {
        ModalCloser closer([&](QWidget *m) {
            if (auto *r = qobject_cast<frmResult *>(m))
                result = r->text();
        });
        w.run();
        EXPECT_EQ(closer.shown, QStringList{u("frmResult")});
    }
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(result.startsWith(u("\r\n消えた\r\n") + QString(80, u'-') + u("\r\n") + gone + u("\r\n<< ﾌｧｲﾙ がありません >>\r\n\r\n良い\r\n")))
        << result.toStdString();
    EXPECT_TRUE(result.contains(u("納品情報 (1D) 件数 : 1")));
    EXPECT_FALSE(w.list()->topLevelItem(1)->isSelected());   // taken in: unselected
    EXPECT_TRUE(w.list()->topLevelItem(0)->isSelected());    // missing: stays selected
    EXPECT_FALSE(w.running());

    // Stop: the run ends before the next file.
    w.list()->topLevelItem(1)->setSelected(true);
    w.stop();
    EXPECT_TRUE(ctx->StopRequested);
}

// After a run with customer-information errors, the notice names the clerk's own log, and its
// button opens that very log in the viewer; nothing is written in the shared folder.
TEST_F(TakeInWindow, theErrorNoticeNamesAndOpensTheClerksOwnLog)
{
    QByteArray sub(100, ' ');   // a sub code of an orderer no customer has
    sub.replace(10, 4, "999B");
    sub.replace(14, 2, "ZZ");
    sub.replace(20, 2, "01");
    const QString input = writeFile(folder.file(u("customers.dat")), sub + "\r\n");
    nalotest::TempDir viewerFolder;
    const QString opened = viewerFolder.file(u("opened"));
    const QString viewer = writeFile(viewerFolder.file(u("viewer")),
                                     "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'\n");
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ctx->establish().TextViewer = viewer;
    frmMain w(*ctx);
    w.AddFileRow(QFileInfo(input), u("得意先"), QString());
    QString shown;
    {
        ModalCloser closer([&](QWidget *m) {
            if (auto *d = qobject_cast<dlgError *>(m)) {
                shown = d->findChild<QPlainTextEdit *>(u("txtLogPath"))->toPlainText();
                d->showLog();
            }
        });
        w.run();
        EXPECT_EQ(closer.shown, (QStringList{u("dlgError"), u("frmResult")}));
    }
    const QString log = workFolder() + u("/taking_err.log");
    EXPECT_EQ(shown, u("エラーログの格納場所：\n\n") + log);
    EXPECT_TRUE(sjis::decode(readFile(log)).contains(u("発注者コード : ZZ    -01    \r\n")));
    EXPECT_EQ(QDir(folder.path()).entryList({u("taking_err.log")}), QStringList());
    // The viewer runs on its own: waited for, within a bound.
    for (int waited = 0; readFile(opened).isEmpty() && waited < 30000; waited += 20)
        ::usleep(20000);
    EXPECT_EQ(readFile(opened), QFile::encodeName(log));
}

// The database's files are the database engine's alone: picked in the file dialog, none is listed,
// and a companion file the engine has not made yet is not made either.
TEST_F(TakeInWindow, theDatabasesFilesAreNeitherListedNorMade)
{
    frmMain w(*ctx);
    vbmsg::ScriptedDialogs dialogs;
    for (const QString &path : {tdb.path(), tdb.path() + u("-wal"), tdb.path() + u("-journal")}) {
        SCOPED_TRACE(path.toStdString());
        dialogs.clear();
        const bool existed = QFileInfo::exists(path);
        dialogs.fileName(path);
        w.addFile();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ [") + path + u("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません"));
        EXPECT_EQ(dialogs.boxes()[0].title, u("ﾌｧｲﾙの追加"));
        EXPECT_EQ(QFileInfo::exists(path), existed);
    }
    EXPECT_EQ(w.list()->topLevelItemCount(), 0);
    EXPECT_FALSE(w.listChanged());
}

// The result save refuses every name of the open database's files before its question, and the
// database stays byte for byte as it was and open.
TEST_F(TakeInWindow, resultSaveRefusesTheDatabasesFilesByEveryName)
{
    const QString link = folder.file(u("result.log"));
    ASSERT_EQ(::symlink(QFile::encodeName(tdb.path()).constData(), QFile::encodeName(link).constData()), 0);
    const QString up = QFileInfo(tdb.path()).absolutePath() + u("/sub/../") + QFileInfo(tdb.path()).fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tdb.path()).absolutePath() + u("/sub")));
    const QByteArray before = nalotest::databaseFilesDigest(tdb.path());
    ASSERT_FALSE(before.isEmpty());
    frmResult w;
    w.setText(u("結果\r\n"));
    for (const QString &path : {tdb.path(), tdb.path() + u("-wal"), tdb.path() + u("-shm"), link, up}) {
        SCOPED_TRACE(path.toStdString());
        dialogs.clear();
        dialogs.fileName(path);
        dialogs.answer(vbmsg::vbNo);   // were it asked, the question would append
        w.Save();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, u("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。(70)"));
        EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み結果の保存"));
    }
    EXPECT_EQ(nalotest::databaseFilesDigest(tdb.path()), before);
    const qint64 customers = count(u("SELECT COUNT(*) FROM M_CompanyGroup"));
    addCustomer(u("AFTER"));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_CompanyGroup")), customers + 1);
}

TEST_F(TakeInWindow, escapeTakesTheOneClosingPath)
{
    const QString good = writeFile(folder.file(u("good.dat")), "x\r\n");
    const auto escape = [](QWidget &w) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &esc);
    };
    frmMain w(*ctx);
    w.AddFileRow(QFileInfo(good), u("(good.dat)"), QString());
    ASSERT_TRUE(w.renameRow(0, u("良い")));
    w.show();
    w.move(w.x(), w.y());   // a placement of its own, saved on close

    // Cancel keeps the window and saves nothing.
    dialogs.answer(vbmsg::vbCancel);
    escape(w);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("ﾌｧｲﾙ一覧が変更されています\r\n\r\n変更内容を保存しますか"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("保存"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNoCancel | vbmsg::vbQuestion | vbmsg::vbDefaultButton2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(modRegistry::GetUserSetting(u("TakeIn"), u("ListWidth1")).isEmpty());

    // Yes saves the list, the place and the widths, and closes.
    w.list()->setColumnWidth(0, 123);
    dialogs.answer(vbmsg::vbYes);
    escape(w);
    EXPECT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.listChanged());
    EXPECT_EQ(nalotest::scalar(*db, u("SELECT ShowName FROM M_TakeInFile")).toString(), u("良い"));
    EXPECT_EQ(modRegistry::GetUserSetting(u("TakeIn"), u("WindowState")), u("0"));
    EXPECT_EQ(modRegistry::GetUserSetting(u("TakeIn"), u("ListWidth1")),
              QString::number(vbform::pixelsToTwipsX(123, &w)));
    EXPECT_FALSE(modRegistry::GetUserSetting(u("TakeIn"), u("MainWidth")).isEmpty());

    // Saved minimised, the window opens minimised.
    modRegistry::SaveUserSettingValue(u("TakeIn"), u("WindowState"), u("1"));
    frmMain again(*ctx);
    EXPECT_TRUE(again.windowState() & Qt::WindowMinimized);
}

TEST_F(TakeInWindow, duringARunOnlyStopActs)
{
    env->setMyCompanyCode(u("OWN"));
    addCustomer(u("KA"));
    QByteArray line(450, ' ');
    line.replace(10, 2, "KA");
    line.replace(52, 3, "OWN");
    const QString good = writeFile(folder.file(u("good.dat")), line + "\r\n" + line + "\r\n");
    frmMain w(*ctx);
    w.AddFileRow(QFileInfo(good), u("(good.dat)"), QString());
    ASSERT_TRUE(w.renameRow(0, u("良い")));   // a changed list: closing would ask
    w.show();
    bool visibleAfterEscape = false, visibleAfterClose = false;
    int records = 0;
    ctx->writers.setWriter(RecordKind::DeliveryInfo1D, [&](const QByteArray &, const nlCustomPtr &, bool, TakeInContext &) {
        if (++records == 1) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&w, &esc);
            visibleAfterEscape = w.isVisible();
            w.close();
            visibleAfterClose = w.isVisible();
        }
        return 1;
    });
    {
        ModalCloser closer;
        w.run();
    }
    EXPECT_EQ(records, 2);   // the run went on to its end
    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(dialogs.boxes().empty());   // no closing question during the run
    EXPECT_EQ(dialogs.beeps(), 1);          // the close box is refused with a beep
    EXPECT_TRUE(modRegistry::GetUserSetting(u("TakeIn"), u("ListWidth1")).isEmpty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.listChanged());
}

TEST_F(TakeInWindow, resultPrintsOnThePrintersOwnPaperWithOneEmptyLineUnderItsHeading)
{
    fake->printerList.front().defaults.paperSize = printers::paper::B5;
    fake->pageJobFolder = folder.file(u("pdf"));
    ASSERT_TRUE(QDir().mkpath(fake->pageJobFolder));
    frmResult r;
    r.setText(u("first line\r\nsecond line"));
    r.Print();
    ASSERT_EQ(fake->pageJobSetups.size(), 1u);
    EXPECT_EQ(fake->pageJobSetups[0].paperSize, printers::paper::B5);
    EXPECT_FALSE(fake->pageJobSetups[0].landscape);
    EXPECT_TRUE(r.isEnabled());

    // Where the words stand: the heading (12 points), then one empty line, then the text (10 points),
    // so the heading's top lies two heading lines, 2.4 text lines, above the text's first line.
    const QString bbox = pdfcheck::run(u("pdftotext"), {u("-bbox"), pdfcheck::onlyPdf(fake->pageJobFolder), u("-")});
    const auto top = [&](const QString &word) {
        const QRegularExpression re(u("yMin=\"([0-9.]+)\"[^>]*>") + QRegularExpression::escape(word));
        const QRegularExpressionMatch m = re.match(bbox);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    const double heading = top(u("「取り込み結果")), first = top(u("first")), second = top(u("second"));
    ASSERT_GE(heading, 0.0) << bbox.toStdString();
    ASSERT_GT(first, heading);
    ASSERT_GT(second, first);
    const double lines = (first - heading) / (second - first);
    EXPECT_GT(lines, 2.0) << bbox.toStdString();
    EXPECT_LT(lines, 2.9) << bbox.toStdString();
}

// Each way a printout can fail is told in one box, as the print history's printout tells it, and
// nothing reaches the printer; the window is usable again afterwards.
TEST_F(TakeInWindow, resultPrintoutReportsEachPrinterFailure)
{
    struct Case {
        const char *name;
        bool printers, jobs, newPageFails, endFails;
        const char *device;   // the clerk's default printer; empty: the scheduler's default
        QString text;
    };
    const QString fault = u("プリンタ エラーです。 (482)");
    const Case cases[] = {
        {"no printer", false, true, false, false, "", printers::printerErrorText() + u(" (484)")},
        {"job refused", true, false, false, false, "", fault},
        {"page refused", true, true, true, false, "", fault},
        {"hand-over refused", true, true, false, true, "", fault},
        {"the clerk's default printer gone", true, true, false, false, "Gone,winspool,ipp://gone/",
         u("プリンタ エラーです。\r\nGone\r\nﾌﾟﾘﾝﾀが登録されていません (482)")},
    };
    QString longText;   // more lines than a page holds
    for (int i = 0; i < 200; ++i)
        longText += u("line %1\r\n").arg(i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sys = std::make_shared<printers::FakePrinterSystem>();
        if (c.printers)
            sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(u("Office")));
        sys->platformDefault = u("Office");
        nalotest::TempDir out;
        if (c.jobs)
            sys->pageJobFolder = out.path();
        sys->pageJobNewPageFails = c.newPageFails;
        sys->pageJobEndFails = c.endFails;
        printers::ScopedPrinterSystem printers(sys);
        ASSERT_TRUE(printers::WriteProfileString(u("windows"), u("device"), QString::fromLatin1(c.device)));
        dialogs.clear();
        frmResult r;
        r.setText(longText);
        r.Print();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, c.text);
        EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み結果の印刷 - JORVGETD"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty()) << "nothing handed over";
        EXPECT_TRUE(r.isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// No printer chosen in the program: the result goes to the default printer the program started
// with, and once the scheduler's default has changed it is refused as the slips are, printed nowhere.
TEST_F(TakeInWindow, resultPrintoutIsRefusedOnceTheSchedulersDefaultChanged)
{
    auto sys = std::make_shared<printers::FakePrinterSystem>();
    sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(u("Office")));
    sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(u("Other")));
    sys->platformDefault = u("Office");
    nalotest::TempDir out;
    sys->pageJobFolder = out.path();
    printers::ScopedPrinterSystem printers(sys);
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(u("Printing"), u("DefPrinter"), u("Office")));
    frmResult r;
    r.setText(u("1 件取り込みました\r\n"));
    r.Print();
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(sys->pageJobPrinters, QStringList{u("Office")});

    sys->platformDefault = u("Other");
    r.Print();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("通常使うﾌﾟﾘﾝﾀが変更されています (482)"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("取り込み結果の印刷 - JORVGETD"));
    EXPECT_EQ(sys->pageJobPrinters, QStringList{u("Office")}) << "nothing on the new default";
}

TEST_F(TakeInWindow, optionsRoundTripWithTheMachineControlsLockedForAnOrdinaryUser)
{
    Establish e;
    e.AutoDelete = true;
    e.adType = 1;
    e.adDays = 30;
    e.TextViewer = u("less");
    frmEstablish d(false, nullptr);
    EXPECT_EQ(d.cobData->count(), 2);
    d.fill(e, true);
    for (QWidget *locked : std::initializer_list<QWidget *>{d.chkDelete, d.cobData, d.txtDay, d.chkNotInDust})
        EXPECT_FALSE(locked->isEnabled());
    EXPECT_TRUE(d.chkWriteMsg->isEnabled());
    d.chkWriteMsg->setChecked(true);
    d.txtDay->setText(u("12-"));
    Establish out;
    d.readInto(out);
    EXPECT_EQ(out.adDays, 12);
    EXPECT_TRUE(out.OverWriteMsg && out.AutoDelete);
    EXPECT_EQ(out.adType, 1);
    EXPECT_EQ(out.TextViewer, u("less"));

    frmEstablish admin(true, nullptr);
    EXPECT_EQ(admin.cobData->count(), 4);
    admin.fill(Establish{}, false);
    EXPECT_FALSE(admin.fraDelete->isEnabled());
    admin.chkDelete->setChecked(true);
    EXPECT_TRUE(admin.fraDelete->isEnabled() && admin.txtDay->isEnabled());
}

TEST_F(TakeInWindow, unattendedTakeInOfAMissingFileAndWithoutADatabase)
{
    const QString missing = folder.file(u("none.dat"));
    QString result;
    {
        ModalCloser closer([&](QWidget *m) {
            if (auto *r = qobject_cast<frmResult *>(m))
                result = r->text();
        });
        nlGetData g(folder.path());
        g.context().StopRequested = true;   // left over from an earlier run: the unattended run starts clean
        g.AutoStart(missing, true);
        EXPECT_EQ(closer.shown, QStringList{u("frmResult")});
    }
    EXPECT_EQ(result, u("\r\n[Web ﾃﾞｰﾀ]\r\n") + QString(80, u'-') + u("\r\n") + missing + u("\r\n<< ﾌｧｲﾙ がありません >>\r\n"));
}

// A command-line take-in while another program reads the database through it: the rows are taken
// in, the input is left whole, the result window says why, and the call returns to the program.
TEST_F(TakeInWindow, unattendedTakeInWhileAReaderHoldsTheDatabaseEndsWithItsResult)
{
    env->setMyCompanyCode(u("OWN"));
    addCustomer(u("KA"));
    QByteArray line(450, ' ');
    line.replace(10, 2, "KA");
    line.replace(52, 3, "OWN");
    const QByteArray input = line + "\r\n" + line + "\r\n";
    const QString path = writeFile(folder.file(u("web.dat")), input);
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    const dao::RecordsetPtr reading = other->openRecordset(u("SELECT * FROM M_CompanyGroup"), dao::RecordsetType::ForwardOnly);
    QString result;
    {
        ModalCloser closer([&](QWidget *m) {
            if (auto *r = qobject_cast<frmResult *>(m))
                result = r->text();
        });
        nlGetData g(folder.path());
        g.context().establish().TookDelete = true;
        g.context().db()->setBusyTimeout(50);
        int written = 0;
        g.context().writers.setWriter(RecordKind::DeliveryInfo1D, [&](const QByteArray &, const nlCustomPtr &customer, bool, TakeInContext &c) {
            c.db()->execute(u("INSERT INTO T_Delivery (IDCustomer) VALUES (?)"), {customer->CustomID()});
            ++written;
            c.TakeInCounters[0] += 1;
            return 1;
        });
        EXPECT_NO_THROW(g.AutoStart(path, true));
        EXPECT_EQ(written, 2);
        EXPECT_EQ(closer.shown, QStringList{u("frmResult")});
    }
    reading->close();
    other->close();
    EXPECT_EQ(readFile(path), input);
    const QString why = u("ﾃﾞｰﾀﾍﾞｰｽ を他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため、取り込んだ ﾃﾞｰﾀ を ﾃﾞｨｽｸ に書き終えられません。ﾌｧｲﾙ [")
                        + path + u("] は元のまま残します(3260)\r\n次の取り込み処理の初めに書き換えます");
    EXPECT_TRUE(result.startsWith(u("\r\n[Web ﾃﾞｰﾀ]\r\n")));
    EXPECT_TRUE(result.contains(u("書込みﾚｺｰﾄﾞ数\t:\t2")));
    EXPECT_TRUE(result.endsWith(u("\r\n<< ") + why + u(" >>\r\n"))) << result.toStdString();
}

TEST(TakeInLibrary, withoutADatabaseNothingRuns)
{
    nalotest::TempRegistry reg;
    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(u("Office")));
    fake->platformDefault = u("Office");
    printers::ScopedPrinterSystem scope{fake};
    vbmsg::ScriptedDialogs dialogs;
    nalotest::TempDir folder;
    // The environment keeps the database an earlier test of this process handed it: it forgets it
    // here (the reload of the own codes that follows fails without a database, which is expected),
    // and gets it back at the end.
    const dao::DatabasePtr earlier = nlEnvironment().dbNalo();
    vb::resumeNext([] { nlEnvironment().setDbNalo(nullptr); });
    const auto giveBack = qScopeGuard([&] {
        if (earlier)
            vb::resumeNext([&] { nlEnvironment().setDbNalo(earlier); });
    });
    nlGetData none(folder.path());
    ASSERT_FALSE(none.context().db());
    none.AutoStart(folder.file(u("none.dat")), true);
    none.ShowStart();
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[0].text, u("ﾃﾞｰﾀﾍﾞｰｽ が ｵｰﾌﾟﾝ されていません"));
    EXPECT_EQ(dialogs.boxes()[0].title, u("取込み処理"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbCritical);
}

// ﾛｸﾞ表示 with a viewer that starts and then fails (xdg-open that finds no program for the file)
// tells the clerk the log and the viewer's reason; a viewer that cannot start at all is told at once.
TEST_F(TakeInWindow, aLogViewerThatFailsIsTold)
{
    nalotest::TempDir dir;
    const QString failing = dir.file(QStringLiteral("viewer"));
    QFile script(failing);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString log = dir.file(QStringLiteral("Takein.log"));
    const QString missing = dir.file(QStringLiteral("no-such-viewer"));
    const struct {
        const char *what;
        QString viewer, text;
    } rows[] = {
        {"fails after its start", failing,
         u("ﾌﾟﾛｸﾞﾗﾑ [") + failing + u("] を起動できません(53)\r\n\r\n") + log
             + u("\r\nxdg-open: no method available for opening '") + log + u("'")},
        {"cannot start", missing, u("ﾌﾟﾛｸﾞﾗﾑ [") + missing + u("] を起動できません(53)")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        dialogs.clear();
        dlgError notice(log, r.viewer);
        notice.showLog();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes().empty(); }, 20000));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, r.text);
        EXPECT_EQ(dialogs.boxes()[0].title, u("得意先（発注者）情報取込エラー"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    }
}
