// The main window's print commands over the printing library, end to end on the built-in "PDF"
// printer: the toolbar's slip run and slip-and-label run write their PDFs, the print history and
// the printed dates, and the PDFs' bar codes read back.
#include "MainFixture.h"
#include "main/PrintingAdapter.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "testing/PdfCheck.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Runs the main window against the CUPS printer system and the real PrintingAdapter, with each
// test's PDFs going to a folder of its own. SetUp lets MainFixture build its surroundings first
// and then replaces the printing parts; TearDown takes the factory away before the base cleans up.
class PrintCommands : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        printerScope = std::make_unique<printers::ScopedPrinterSystem>(std::make_shared<printers::CupsPrinterSystem>());
        ASSERT_TRUE(printers::setPdfFolder(out.path()));
        // The default printer in the Windows profile form: device, driver, port.
        ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
        mainlib::libraries().createPrinting = [] { return std::make_unique<PrintingAdapter>(); };
        // The program folder holds the form file of every print job, as an installation does.
        const QString form = QDir(mdlMain::programFolder()).filePath(QStringLiteral("DUMMY.FED"));
        // QFile::copy does not overwrite an existing file, so the form is copied only where none
        // is there yet.
        if (!QFile::exists(form))
            QFile::copy(nalotest::sourcePath(QStringLiteral("platform/codraw/DUMMY.FED")), form);
    }
    void TearDown() override
    {
        // The library table is shared by the process: left in place, the factory would hand the
        // real adapter to tests that run later.
        mainlib::libraries().createPrinting = nullptr;
        MainFixture::TearDown();
    }
    // Sorted by name, not by time of printing, so once several jobs exist a PDF must be found by
    // its title and not by its position.
    QStringList pdfs() const { return QDir(out.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }

    nalotest::TempDir out;
};

TEST_F(PrintCommands, toolbarSlipsThenSlipsAndLabelsIntoPdfs)
{
    seed();
    {
        auto d = check();
        // Adds a third delivery for customer 1, with key K6, beside the seeded K1 and K2. The
        // counts of 3 below and the second sheet of the slip run depend on it.
        d->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (1, 'A00103', 'ORD-6', 'K6')"));
        // There is no WHERE, so the seeded rows and the new one all get the same values.
        d->execute(QStringLiteral("UPDATE T_Delivery SET F00036 = 3, QuantityType = 1"));
        d->close();
    }
    ASSERT_NE(start(), nullptr);
    auto printing = mdlMain::state().environment->Printing();
    printing->setPrinterName(QStringLiteral("PDF"));
    const qint16 values[7] = {3, -1, 0, 0, 0, 0, 28};
    // Slips and labels get the same seven settings, at indexes 0 to 6.
    for (qint16 i = 0; i < 7; ++i) {
        printing->Delivery()->setBarCodes(i, values[i]);
        printing->Label()->setBarCodes(i, values[i]);
    }
    printing->Delivery()->setCopies(1);
    printing->Label()->setCopies(1);
    ASSERT_TRUE(window->toolButton(QStringLiteral("Delivery"))->isEnabled());
    ASSERT_TRUE(window->action(QStringLiteral("mnuFilePrintDelivery"))->isEnabled());

    choose(QStringLiteral("1_Key"));
    window->list()->AllSelect(Jorv_DataView::isAll);
    // The answer is queued before the trigger, because the question is asked while trigger() is
    // still running.
    dialogs->answer(vbmsg::vbYes);
    window->toolButton(QStringLiteral("Delivery"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("3 件 (1 部) の納品書の印刷を開始しますか"));
    // The log counts slips, not sheets or jobs: three rows for one PDF of two pages.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE PrintForm = 1")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM T_Delivery WHERE IDCustomer = 1 AND DateDeliveryPrint IS NOT NULL")).toInt(), 3);
    const QStringList slipJobs = pdfs();
    ASSERT_EQ(slipJobs.size(), 1);
    // Two sheets: the third slip is on the second.
    EXPECT_TRUE(pdfcheck::run(QStringLiteral("pdfinfo"), {out.file(slipJobs[0])}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));
    // Only page 1 is scanned. Keys K1 and K2 read back there as ZK1 and ZK2; K6 is absent because
    // its slip is on page 2.
    QStringList codes = pdfcheck::barcodes(out.file(slipJobs[0]), 1, 2200, 0, 4816, 4961, out.file(QStringLiteral("slips")));
    EXPECT_EQ(codes.filter(QStringLiteral("CODE-39:Z")), (QStringList{QStringLiteral("CODE-39:ZK1"), QStringLiteral("CODE-39:ZK2")}));

    // Clearing makes the box count start again at zero. This command asks twice, first for the
    // slips and then for the labels, so two answers are queued and the label question is box 1.
    dialogs->clear();
    dialogs->answer(vbmsg::vbYes);
    dialogs->answer(vbmsg::vbYes);
    window->toolButton(QStringLiteral("DeliveryLable"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 2u);
    EXPECT_EQ(dialogs->boxes()[1].text, QStringLiteral("3 枚 (1 部) の荷札印刷を開始しますか"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE PrintForm = 2")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM T_Delivery WHERE IDCustomer = 1 AND DateLabelPrint IS NOT NULL")).toInt(), 3);
    const QStringList all = pdfs();
    // The slip PDF of the first run, plus one slip PDF and one label PDF from this run.
    ASSERT_EQ(all.size(), 3);
    // Each job is named after its title.
    const QStringList labelJobs = all.filter(QRegularExpression(QStringLiteral("^標準荷札")));
    ASSERT_EQ(labelJobs.size(), 1);
    const QString labelJob = labelJobs[0];
    codes = pdfcheck::barcodes(out.file(labelJob), 1, 0, 0, 4961, 4600, out.file(QStringLiteral("labels")));
    // All three labels fit on the first page. The comparison is exact, so the order K1, K2, K6 and
    // the blank at the end of each code count too.
    EXPECT_EQ(codes.filter(QStringLiteral("CODE-39:3N3")),
              (QStringList{QStringLiteral("CODE-39:3N3K1 3 "), QStringLiteral("CODE-39:3N3K2 3 "), QStringLiteral("CODE-39:3N3K6 3 ")}));
}
