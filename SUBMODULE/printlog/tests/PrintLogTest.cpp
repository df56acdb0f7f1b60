// The history window over a copy of the delivered database: the cells of each column, the empty
// history, a deleted customer, a load that fails, sorting, the toolbar, and printing the list.
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/printlog/frmDialog.h"
#include "SUBMODULE/printlog/frmPrintLog.h"
#include "SUBMODULE/printlog/nlPrintLog.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include "testing/CupsScheduler.h"
#include "testing/NaloTest.h"
#include "testing/PdfCheck.h"
#include <QApplication>
#include <QCoreApplication>
#include <QStyle>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QFileInfo>
#include <QRegularExpression>
#include <cups/cups.h>
#include <QTreeWidget>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace Jorv_PrintLog;

namespace {

// Gives each test its own database file, registry and job folder, two customers and one fake
// printer. Message boxes and beeps are recorded in dialogs, where the tests read them back.
// Members are destroyed in reverse order, so the open database goes before the temporary file it
// was opened from.
class PrintLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One printer, "Office", is both the whole list and the default, and its jobs are written
        // as files into the jobs folder, where a test can count them.
        auto sys = std::make_shared<printers::FakePrinterSystem>();
        sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        sys->platformDefault = QStringLiteral("Office");
        sys->pageJobFolder = jobs.path();
        printerSystem = sys;
        scopedPrinters = std::make_unique<printers::ScopedPrinterSystem>(sys);
        db = dao::Database::open(file.path());
        customers = std::make_unique<nlCustoms>();
        // The two customers differ in their last argument, so both forms of the orderer name turn
        // up: A's is followed by a space and a sub name, B's stands alone.
        customerA = addCustomer(QStringLiteral("C01"), QStringLiteral("得意先A"), 0);
        // Together with customer code C01 this sub code 01 makes the orderer code C0101, which the
        // tests expect to read "得意先A 本社".
        db->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) "
                                   "VALUES (?, 1, '01', '本社')"),
                    {customerA});
        customerB = addCustomer(QStringLiteral("B2"), QStringLiteral("得意先B"), 2);
    }
    void TearDown() override
    {
        // The presenters are shared by the whole process, and the tests replace them with lambdas
        // that refer to their local variables. Left in place, they would be called after those
        // variables are gone.
        frmPrintLog::presenter() = [](frmPrintLog &w) { w.exec(); };
        frmDialog::presenter() = [](frmDialog &d) { d.exec(); };
        customers.reset();
    }

    // Returns the id of the new customer row, which deliveries then carry in IDCustomer.
    qint64 addCustomer(const QString &code, const QString &name, int combine)
    {
        db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, POCombineName) "
                                   "VALUES (?, ?, ?)"),
                    {code, name, combine});
        return db->lastInsertId();
    }

    // A delivery row and one print of it.
    void addPrint(const QString &printed, const QVariant &form, const QVariant &customer, const QVariant &orderer,
                  const QVariant &order, const QVariant &key, const QVariant &quantity, const QVariant &shipped)
    {
        db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, F00036, F00039) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {customer, orderer, order, key, quantity, shipped});
        // The delivery's id has to be read before the next INSERT, which would put the log row's
        // id in its place. IDData is what links the print to its delivery.
        const qint64 id = db->lastInsertId();
        db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, ?, ?)"),
                    {printed, form, id});
    }

    // Uses a new window each time and does not show it, so the rows come back in the order of the
    // query with no sort applied.
    std::vector<QStringList> shownRows()
    {
        frmPrintLog window;
        window.setDbLog(db);
        return window.shownRows(false);
    }

    nalotest::TempRegistry registry;
    nalotest::TempDatabase file;
    nalotest::TempDir jobs;
    std::shared_ptr<printers::FakePrinterSystem> printerSystem;
    std::unique_ptr<printers::ScopedPrinterSystem> scopedPrinters;
    dao::DatabasePtr db;
    std::unique_ptr<nlCustoms> customers;
    qint64 customerA = 0, customerB = 0;
    vbmsg::ScriptedDialogs dialogs;
};

// An invalid QVariant stands for a database Null when passed as a query value.
const QVariant null;

// "left,top widthxheight", readable in a failure message.
std::string geometryOf(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()).toStdString();
}
std::string geometryOf(const QWidget *w) { return geometryOf(w->geometry()); }

}  // namespace

// The prints go in from oldest to newest and are expected back in reverse. Form codes 1 to 4 each
// have a name, while 0 and 5, just outside that range, must give an empty one.
TEST_F(PrintLog, cellsOfEveryColumnNewestFirst)
{
    // The print date loses its century and seconds and becomes "06-05-12 14:03"; the shipment date
    // keeps the century and loses its time.
    addPrint("2006-05-12 14:03:00", 1, customerA, "C0101", "ORD1", "K1", QStringLiteral("12.5"), "2006-05-12 00:00:00");
    addPrint("2006-05-12 14:04:00", 2, customerB, "B2", "ORD2", "K2", 1000, "2006-05-13 00:00:00");
    // Sub code 99 belongs to no company row, so the name ends after its space. The four Nulls of
    // this row must not end the load, since newer and older rows lie on both sides of it.
    addPrint("2006-05-12 14:05:00", 3, customerA, "C0199", null, null, null, null);
    addPrint("2006-05-12 14:06:00", 4, customerA, "C01", "O4", "K4", 3, "2006-06-01 00:00:00");
    addPrint("2006-05-12 14:07:00", 0, customerB, "B2", "O5", "K5", 1, "2006-06-01 00:00:00");
    addPrint("2006-05-12 14:08:00", 5, customerB, "B2", "O6", "K6", 1, "2006-06-01 00:00:00");
    addPrint("2006-05-12 14:09:00", 1, customerA, null, "O7", "K7", 2, null);
    const std::vector<QStringList> expected = {
        // A Null orderer code is an empty cell like any other, not the customer's name.
        {"06-05-12 14:09", "納品書", "", "O7", "K7", "2", ""},
        {"06-05-12 14:08", "", "得意先B", "O6", "K6", "1", "2006-06-01"},
        {"06-05-12 14:07", "", "得意先B", "O5", "K5", "1", "2006-06-01"},
        {"06-05-12 14:06", "荷札 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ)", "得意先A ", "O4", "K4", "3", "2006-06-01"},
        // An unknown sub code gives the name with an empty sub name; Null cells stay empty.
        {"06-05-12 14:05", "荷札付き納品書", "得意先A ", "", "", "", ""},
        {"06-05-12 14:04", "荷札", "得意先B", "ORD2", "K2", "1000", "2006-05-13"},
        {"06-05-12 14:03", "納品書", "得意先A 本社", "ORD1", "K1", "12.5", "2006-05-12"},
    };
    EXPECT_EQ(shownRows(), expected);
    // Null cells, unknown form codes and unknown sub codes are ordinary content, so no error box
    // may appear.
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(PrintLog, aDeletedCustomerLeavesTheNameEmptyAndTheRowsAfterIt)
{
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "A", "K", 1, null);
    // No customer has the id 999. This print lies between two good ones in time, so the load must
    // get past it to reach the row of 10:00.
    addPrint("2006-05-12 11:00:00", 1, 999, "X1", "GONE", "K", 1, null);
    addPrint("2006-05-12 12:00:00", 1, customerB, "B2", "B", "K", 1, null);
    const auto rows = shownRows();
    ASSERT_EQ(rows.size(), 3u);
    // Only the name is lost: the order number of the same row is still there, and the older row
    // after it is complete.
    EXPECT_EQ(rows[1][2], "");
    EXPECT_EQ(rows[1][3], "GONE");
    EXPECT_EQ(rows[2][2], "得意先A 本社");
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(PrintLog, anEmptyHistoryBeepsAndSaysSoWithoutAWindow)
{
    bool shown = false;
    // The replacement only notes that it was called, so a window shown by mistake is caught
    // without waiting for someone to close it.
    frmPrintLog::presenter() = [&](frmPrintLog &) { shown = true; };
    nlPrintLog log;
    log.setDbNalo(db);
    log.ShowLog();
    EXPECT_FALSE(shown);
    EXPECT_EQ(dialogs.beeps(), 1);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, "印刷履歴はありません");
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbInformation);
    EXPECT_EQ(dialogs.boxes()[0].title, "印刷履歴の表示...");
}

TEST_F(PrintLog, aFailingLoadIsShownAndTheHistoryCountsAsEmpty)
{
    // The history does hold a print, so the message that there is none can only follow from the
    // failed load.
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "A", "K", 1, null);
    // The saved query is removed in both places, its entry in MSysQueries and the view of the same
    // name, so that the load finds neither.
    db->execute(QStringLiteral("DELETE FROM MSysQueries WHERE Name = 'Q_PrintedLog'"));
    db->execute(QStringLiteral("DROP VIEW Q_PrintedLog"));
    nlPrintLog log;
    log.setDbNalo(db);
    log.ShowLog();
    // The order matters: the load reports its error first, inside setDbLog(), and ShowLog() then
    // finds no rows and says that there is no history.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral(" : "))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].title, "印刷履歴の表示...ｴﾗｰ発生");
    EXPECT_EQ(dialogs.boxes()[1].text, "印刷履歴はありません");
}

TEST_F(PrintLog, theWindowShowsOnlyThePrintButtonAndSortsByDisplayedText)
{
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "A", "K", 20, null);
    addPrint("2006-05-12 11:00:00", 2, customerA, "C0101", "C", "K", 100, null);
    addPrint("2006-05-12 12:00:00", 1, customerA, "C0101", "B", "K", 3, null);
    // The checks sit in the presenter and would be skipped without notice if it did not run; this
    // flag, tested at the end, rules that out.
    bool shown = false;
    frmPrintLog::presenter() = [&](frmPrintLog &w) {
        shown = true;
        EXPECT_EQ(w.windowTitle(), "印刷履歴");
        w.show();
        // The window may refuse a size as small as 100 by 10, so the geometry below is compared
        // with the size it really has. The largest comes last because the later checks need all
        // three rows in view.
        for (const QSize size : {QSize(600, 400), QSize(100, 10), QSize(800, 600)}) {
            w.resize(size);
            // The resize and the new layout have to be carried out before the positions are read.
            QCoreApplication::processEvents();
            EXPECT_FALSE(w.buttonDelete->isVisible());
            EXPECT_FALSE(w.buttonFind->isVisible());
            EXPECT_TRUE(w.buttonPrint->isVisible());
            // The toolbar along the top, the list filling the rest of the window below it.
            const int toolbar = vbform::twipsToPixelsY(360, &w);
            EXPECT_EQ(geometryOf(w.Toolbar1), geometryOf(QRect(0, 0, w.width(), toolbar))) << size.width();
            EXPECT_EQ(geometryOf(w.lvwLog), geometryOf(QRect(0, toolbar, w.width(), w.height() - toolbar))) << size.width();
        }
        // The captions, the quantity and the shipment date on the right, and every row in view.
        QStringList captions;
        for (int c = 0; c < w.lvwLog->columnCount(); ++c)
            captions << w.lvwLog->headerItem()->text(c);
        EXPECT_EQ(captions.join(QLatin1Char('|')).toStdString(), "印刷日時|帳票名|発注者名|注文番号|納品ｷｰ番号|納入数量|出荷日");
        ASSERT_EQ(w.lvwLog->topLevelItemCount(), 3);
        for (int c = 0; c < 7; ++c) {
            // The two columns are written out instead of asking isRightAligned(), which the window
            // itself uses; an error there would otherwise go unnoticed.
            const bool right = c == 5 || c == 6;
            EXPECT_EQ(bool(w.lvwLog->headerItem()->textAlignment(c) & Qt::AlignRight), right) << c;
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(bool(w.lvwLog->topLevelItem(r)->textAlignment(c) & Qt::AlignRight), right) << c;
        }
        for (int r = 0; r < 3; ++r) {
            const QRect row = w.lvwLog->visualItemRect(w.lvwLog->topLevelItem(r));
            EXPECT_TRUE(row.top() >= 0 && row.bottom() < w.lvwLog->viewport()->height() && row.height() > 0) << r;
        }
        // Reads one column through shownRows(), so the comparisons below see the order on display
        // and not the order of loading.
        const auto column = [&](int c) {
            QStringList texts;
            for (const QStringList &row : w.shownRows(false))
                texts << row[c];
            return texts;
        };
        // Unsorted when it opens: newest print first.
        EXPECT_EQ(column(3), QStringList({"B", "C", "A"}));
        // Quantities 20, 100 and 3 are compared as text, character by character: '1' is less than
        // '2' and '2' less than '3', which puts 100 first.
        w.sortByColumn(5);
        EXPECT_EQ(column(5), QStringList({"100", "20", "3"}));
        w.sortByColumn(5);
        EXPECT_EQ(column(5), QStringList({"3", "20", "100"}));
        // The third click shows that the direction goes back and forth and does not stay
        // descending after the second.
        w.sortByColumn(5);
        EXPECT_EQ(column(5), QStringList({"100", "20", "3"}));
        // Column 5 was left ascending, so a state that merely switched direction at each click
        // would give C, B, A here.
        w.sortByColumn(3);
        EXPECT_EQ(column(3), QStringList({"A", "B", "C"}));
    };
    nlPrintLog log;
    log.setDbNalo(db);
    log.ShowLog();
    EXPECT_TRUE(shown);
}

TEST_F(PrintLog, theDateTheFormNameAndTheNumbersShowWhole)
{
    // The application font belongs to the whole process, so it is kept here and put back at the
    // end.
    const QFont before = QApplication::font();
    // The font has to be set before the window is built and filled, because the column widths are
    // measured from the contents at loading.
    QApplication::setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    // The long order and key numbers test columns 3 and 4; the print after this one, with form
    // code 4, brings the long form name for column 1.
    addPrint("2026-12-14 22:48:00", 1, customerA, "C0101", "ORD-20261214-0001", "KEY-20261214-0000000001", 20, "2026-12-15 00:00:00");
    addPrint("2026-12-14 23:59:00", 4, customerA, "C0101", "ORD-2", "K2", 3, "2026-12-15 00:00:00");
    bool shown = false;
    frmPrintLog::presenter() = [&](frmPrintLog &w) {
        shown = true;
        w.show();
        QCoreApplication::processEvents();
        // The text of a cell draws between the focus frame's margins.
        const int margins = 2 * (w.lvwLog->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.lvwLog) + 1);
        const QFontMetrics metrics(w.lvwLog->font());
        for (int r = 0; r < w.lvwLog->topLevelItemCount(); ++r)
            for (int c : {0, 1, 3, 4}) {
                const QString text = w.lvwLog->topLevelItem(r)->text(c);
                EXPECT_LE(metrics.horizontalAdvance(text) + margins, w.lvwLog->columnWidth(c)) << text.toStdString();
            }
        // The other columns keep their inch.
        EXPECT_EQ(w.lvwLog->columnWidth(5), vbform::twipsToPixelsX(1440, &w));
    };
    nlPrintLog log;
    log.setDbNalo(db);
    log.ShowLog();
    EXPECT_TRUE(shown);
    // The checks above are EXPECTs, which do not leave the test when they fail, so the old font is
    // restored in that case too.
    QApplication::setFont(before);
}

TEST_F(PrintLog, printingAllOrTheSelectionOrNothing)
{
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "A", "K", 1, null);
    addPrint("2006-05-12 11:00:00", 1, customerA, "C0101", "B", "K", 1, null);
    frmPrintLog window;
    window.setDbLog(db);
    // The newest print is on top, so item 1 is the older one, with order number A.
    window.lvwLog->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(window.shownRows(true).size(), 1u);
    EXPECT_EQ(window.shownRows(true)[0][3], "A");

    // Pairs one way of closing the question with the number of job files it must leave behind.
    struct Case {
        int press;          // button index, or -1 for Esc
        int files;          // jobs written
    };
    // Button 2 and Esc must behave alike and write nothing; "すべて" and "選択" write one job each,
    // however many rows they hold.
    for (const Case c : {Case{2, 0}, Case{-1, 0}, Case{0, 1}, Case{1, 1}}) {
        // The list of job files is emptied for each round, so the count belongs to this answer
        // alone.
        printerSystem->pageJobFiles.clear();
        // The dialog is not run: the key or click is sent straight to it, its handlers set Result,
        // and PrintLogList() goes on as soon as the lambda returns.
        frmDialog::presenter() = [&](frmDialog &d) {
            EXPECT_EQ(d.windowTitle(), "印刷履歴の印刷");
            if (c.press < 0)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.cmdAction[c.press]->click();
        };
        window.PrintLogList();
        ASSERT_EQ(printerSystem->pageJobFiles.size(), size_t(c.files)) << c.press;
        for (const QString &f : printerSystem->pageJobFiles)
            EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString();
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(PrintLog, aPrinterFailureIsShownWithNumberAndSource)
{
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "A", "K", 1, null);
    frmPrintLog window;
    window.setDbLog(db);
    // Takes the place of the "Office" system until the end of the test and has no printer at all,
    // so the printout has to fail.
    printers::ScopedPrinterSystem none(std::make_shared<printers::FakePrinterSystem>());
    frmDialog::presenter() = [](frmDialog &d) { d.cmdAction[0]->click(); };
    window.PrintLogList();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    // The number closes the text in brackets, and the source of the error follows the dash in the
    // title, as PrintLogList() puts them together.
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral(" (484)"))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_TRUE(dialogs.boxes()[0].title.startsWith(QStringLiteral("印刷履歴の印刷 - ")));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
}

// The "PDF" printer, the default the program started with on a machine whose scheduler names none
// (here: none at all), writes into a folder that fills up half-way through the history: the box
// names the file and the run time's "disk full", and the folder keeps no part of the job.
TEST_F(PrintLog, aFullPdfFolderIsToldWithTheFileAndTheReason)
{
    // Six hundred rows make the job large enough to outgrow the 16k disk set up below.
    for (int i = 0; i < 600; ++i)
        addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", QStringLiteral("注文%1").arg(i), "K", i, null);
    const QString disk = jobs.file(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    // The saved default printer is "PDF", so the history goes to a file in the folder and not to a
    // queue.
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"), QStringLiteral("PDF")));
    // Runs in a child process, whose recorded boxes do not reach this one. Everything to be
    // checked is therefore returned as one string: title and text of each box, each followed by a
    // bar, then the names of the files left in the folder.
    const auto printAll = [&] {
        nalotest::TempDir nowhere;
        // Points CUPS at a socket that does not exist in an empty folder, so the printers of the
        // machine running the test play no part.
        cupsSetServer(QFile::encodeName(nowhere.file(QStringLiteral("no-scheduler.sock"))).constData());
        printers::ScopedPrinterSystem real(std::make_shared<printers::CupsPrinterSystem>());
        printers::setPdfFolder(disk);
        // A connection of the child's own: one carried across the fork is the parent's.
        const dao::DatabasePtr own = dao::Database::open(file.path());
        frmPrintLog window;
        window.setDbLog(own);
        frmDialog::presenter() = [](frmDialog &d) { d.cmdAction[0]->click(); };
        window.PrintLogList();
        QString out;
        for (const auto &box : dialogs.boxes())
            out += box.title + u'|' + box.text + u'|';
        // Hidden files are listed too, so a temporary file left by the broken-off job would show
        // up at the end of the string.
        return out + QDir(disk).entryList(QDir::Files | QDir::Hidden).join(u',');
    };
    // An empty result means that the small disk could not be set up, not that the printout went
    // wrong; the test is then skipped.
    const std::optional<QString> out = nalotest::inChildWithSmallDisk(disk, "16k", printAll);
    if (!out)
        GTEST_SKIP() << "a small file system needs root or a user namespace of this account's own, and the "
                        "kernel allows neither here";
    // The folder's path is escaped because it may hold characters with a meaning in a pattern. The
    // pattern ends right after the last bar, so a second box or a left-over file breaks the match.
    // 61 is the reason inside the text, 482 the number of the printer error around it.
    const QRegularExpression told(QStringLiteral("^印刷履歴の印刷 - JORVPLOG\\|プリンタ エラーです。\r\n")
                                  + QRegularExpression::escape(disk)
                                  + QStringLiteral("/[^\r\n/]+\\.pdf\r\nディスクがいっぱいです。 \\(61\\) \\(482\\)\\|$"));
    EXPECT_TRUE(told.match(*out).hasMatch()) << out->toStdString();
}

// The clerk's default printer is gone: the history is refused with the printer and the reason, and
// comes out on no other printer (the scheduler's default is still there).
TEST_F(PrintLog, aGoneDefaultPrinterRefusesThePrintout)
{
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "A", "K", 1, null);
    frmPrintLog window;
    window.setDbLog(db);
    // The default names a printer "Gone" that the fake system does not have, while its own
    // "Office" is still there to be chosen wrongly.
    ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                             QStringLiteral("Gone,winspool,ipp://gone/")));
    frmDialog::presenter() = [](frmDialog &d) { d.cmdAction[0]->click(); };
    window.PrintLogList();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("プリンタ エラーです。\r\nGone\r\nﾌﾟﾘﾝﾀが登録されていません (482)"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷履歴の印刷 - JORVPLOG"));
    // A printout sent to "Office" instead would have left a job file here.
    EXPECT_TRUE(printerSystem->pageJobFiles.isEmpty());
}

// On a real queue of the private scheduler: the history comes out on the clerk's default printer as
// one job; once that queue is deleted it is refused, and the scheduler's other queue gets nothing.
TEST_F(PrintLog, onAPrivateSchedulerTheHistoryGoesToTheClerksQueueOrNowhere)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString clerks = cups->addQueue(QStringLiteral("HistoryClerk"), QStringLiteral("page-printer.ppd"));
    const QString other = cups->addQueue(QStringLiteral("HistoryOther"), QStringLiteral("page-printer.ppd"));
    ASSERT_FALSE(clerks.isEmpty()) << cups->error().toStdString();
    ASSERT_FALSE(other.isEmpty()) << cups->error().toStdString();
    // The other queue is made the scheduler's default on purpose: a printout that fell back to the
    // default would land there and be counted at the end.
    ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), other}));
    printers::ScopedPrinterSystem real(std::make_shared<printers::CupsPrinterSystem>());
    // The clerk's own choice differs from the scheduler's default, so the first printout also
    // shows that the choice comes first.
    ASSERT_TRUE(printers::setDefaultPrinterAttribute(clerks));
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "ORDER77", "K", 1, null);
    frmPrintLog window;
    window.setDbLog(db);
    frmDialog::presenter() = [](frmDialog &d) { d.cmdAction[0]->click(); };

    window.PrintLogList();
    EXPECT_TRUE(dialogs.boxes().empty());
    // The scheduler prints in its own time after the job is handed over, so the output can be read
    // only after this wait.
    ASSERT_TRUE(cups->waitUntilPrinted(clerks));
    const QStringList printed = cups->printedFiles(clerks);
    ASSERT_EQ(printed.size(), 1);
    // pdftotext writes to standard output when given "-"; finding the order number shows that the
    // row itself was printed, not just some page.
    EXPECT_TRUE(pdfcheck::run(QStringLiteral("pdftotext"), {printed[0], QStringLiteral("-")}).contains(QStringLiteral("ORDER77")));

    // The window and the chosen printer stay as they were and only the queue is gone, so the
    // different outcome of the next call comes from that alone.
    ASSERT_TRUE(cups->remove(clerks));
    window.PrintLogList();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
              QStringLiteral("プリンタ エラーです。\r\n") + clerks + QStringLiteral("\r\nﾌﾟﾘﾝﾀが登録されていません (482)"));
    // Zero jobs over the whole test: neither the first printout nor the refused one touched the
    // scheduler's default.
    EXPECT_EQ(cups->jobCount(other), 0);
}

// No printer chosen in the program: the history comes out on the scheduler's default the program
// started with; once another administrator makes another queue the default, it is refused as the
// slips are and no queue gets it.
TEST_F(PrintLog, onAPrivateSchedulerAChangedDefaultRefusesTheHistory)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString started = cups->addQueue(QStringLiteral("HistoryStarted"), QStringLiteral("page-printer.ppd"));
    const QString changed = cups->addQueue(QStringLiteral("HistoryChanged"), QStringLiteral("page-printer.ppd"));
    ASSERT_FALSE(started.isEmpty()) << cups->error().toStdString();
    ASSERT_FALSE(changed.isEmpty()) << cups->error().toStdString();
    ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), started}));
    printers::ScopedPrinterSystem real(std::make_shared<printers::CupsPrinterSystem>());
    // Saves the default as it stands now. This has to come after the CUPS system is in place,
    // which supplies the name, and before the default is changed below.
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"),
                                                  printers::defaultPrinterName()));
    addPrint("2006-05-12 10:00:00", 1, customerA, "C0101", "ORDER78", "K", 1, null);
    frmPrintLog window;
    window.setDbLog(db);
    frmDialog::presenter() = [](frmDialog &d) { d.cmdAction[0]->click(); };

    window.PrintLogList();
    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_TRUE(cups->waitUntilPrinted(started));
    EXPECT_EQ(cups->printedFiles(started).size(), 1);

    // The saved name still says the first queue while the scheduler now says the second; this
    // difference is what gets the next printout refused.
    ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), changed}));
    window.PrintLogList();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています (482)"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷履歴の印刷 - JORVPLOG"));
    // The new default received nothing, and the first queue still has only the job from before the
    // change, so the refused printout reached neither.
    EXPECT_EQ(cups->jobCount(changed), 0);
    EXPECT_EQ(cups->jobCount(started), 1);
}
