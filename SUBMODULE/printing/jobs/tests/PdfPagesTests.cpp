// Slips, labels and the one-sheet form from fixture rows on the built-in "PDF" printer, read back:
// every bar code a scanner finds carries the row's values.
#include "RecordingPort.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "testing/PdfCheck.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

using namespace Jorv_Printing;

class PdfPages : public PrintingFixture {
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        ASSERT_TRUE(printers::setPdfFolder(dir.file("out")));
        ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
        useDeliveredForms();
    }
    qint32 fixtureRow(const QString &key, const QString &article, qint32 formNo = 1)
    {
        const qint32 c = addCustomer(QStringLiteral("P") + key);
        customer(c)->PrintOption()->setUnityFormNo(formNo);
        return addDelivery(c, {{"F00159", key}, {"F00024", article}, {"F00036", 12}, {"QuantityType", 1},
                               {"F00022", QStringLiteral("部品")}});
    }
    // The different bar codes in a part of the first page of the job's only PDF (pixels at 600 dpi);
    // the PDF is moved aside for the next job.
    QStringList codesOfJob(const QString &name, int x, int y, int w, int h)
    {
        const QString pdf = pdfcheck::onlyPdf(dir.file("out"));
        EXPECT_FALSE(pdf.isEmpty());
        if (pdf.isEmpty())
            return {};
        const QString kept = dir.file(name + ".pdf");
        QFile::rename(pdf, kept);
        if (qEnvironmentVariableIsSet("NALO_KEEP_PDF"))
            QFile::copy(kept, qEnvironmentVariable("NALO_KEEP_PDF") + u'-' + name + QStringLiteral(".pdf"));
        QStringList codes = pdfcheck::barcodes(kept, 1, x, y, w, h, dir.file(name));
        codes.removeDuplicates();
        return codes;
    }
    bool load(qint32 id, nlDeliveryData &d, const QString &stamp = QString())
    {
        auto rs = row(id);
        return d.LoadFromRecordset(*rs, stamp);
    }

    nalotest::TempDir dir;
    printers::ScopedPrinterSystem cups{std::make_shared<printers::CupsPrinterSystem>()};
};

TEST_F(PdfPages, slipSheetLabelSheetAndOneSheetFormReadBack)
{
    const qint32 a = fixtureRow(QStringLiteral("KEY1001"), QStringLiteral("ART-A"));
    const qint32 b = fixtureRow(QStringLiteral("KEY2002"), QStringLiteral("ART-B"));
    nlDeliveryData d;

    printing->PagePosition = 1;
    for (qint32 id : {a, b}) {
        ASSERT_TRUE(load(id, d));
        ASSERT_TRUE(printing->Print_Delivery(0, d));
    }
    ASSERT_EQ(printing->Print_End(), 0);
    // The receipt part's three lines: key and quantity, article code (and the package quantity on
    // labels), the two bar-code items (none here); the slip's own code: "Z" and the key.
    EXPECT_EQ(codesOfJob(QStringLiteral("slips"), 2200, 0, 4816, 4961),
              (QStringList{QStringLiteral("CODE-39:3N3KEY1001 12 "), QStringLiteral("CODE-39:3N3KEY2002 12 "),
                           QStringLiteral("CODE-39:3N4ART-A  "), QStringLiteral("CODE-39:3N4ART-B  "),
                           QStringLiteral("CODE-39:3N5 "), QStringLiteral("CODE-39:ZKEY1001"), QStringLiteral("CODE-39:ZKEY2002")}));

    printing->PagePosition = 1;
    ASSERT_TRUE(load(a, d));
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    ASSERT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(codesOfJob(QStringLiteral("label"), 0, 0, 2400, 2200),
              (QStringList{QStringLiteral("CODE-39:3N3KEY1001 12 "), QStringLiteral("CODE-39:3N4ART-A 12 "), QStringLiteral("CODE-39:3N5 ")}));

    ASSERT_TRUE(load(b, d));
    auto rs = row(b);
    ASSERT_TRUE(printing->Print_DDUnity(0, d, *rs));
    ASSERT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(codesOfJob(QStringLiteral("sheet"), 2200, 0, 4816, 4800),
              (QStringList{QStringLiteral("CODE-39:3N3KEY2002 12 "), QStringLiteral("CODE-39:3N4ART-B  "),
                           QStringLiteral("CODE-39:3N4ART-B 12 "), QStringLiteral("CODE-39:3N5 "), QStringLiteral("CODE-39:ZKEY2002")}));
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(), 4);
}

// The "PDF" printer places a page as an office page printer does: the forms draw from its printable
// area's corner, so the first label row's captions and the slip's top frame line, which the forms
// place a little above that corner, are whole on the paper.
TEST_F(PdfPages, theFirstLabelRowAndTheSlipTopLandOnThePaper)
{
    // A full sheet: six packages of 2.
    const qint32 a = fixtureRow(QStringLiteral("KEY1001"), QStringLiteral("ART-A"));
    db->execute(QStringLiteral("UPDATE T_Delivery SET QuantityType = 2, Quantity = 2 WHERE IDData = ?"), {a});
    nlDeliveryData d;
    printing->PagePosition = 1;
    ASSERT_TRUE(load(a, d));
    ASSERT_EQ(d.PackageNumber, 6);
    ASSERT_TRUE(printing->Print_DLabel(0, d));
    ASSERT_EQ(printing->Print_End(), 0);
    const QString pdf = pdfcheck::onlyPdf(dir.file("out"));
    ASSERT_FALSE(pdf.isEmpty());
    if (qEnvironmentVariableIsSet("NALO_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("NALO_KEEP_PDF") + QStringLiteral("-labels.pdf"));
    // Every word of the first page with its box, in points from the paper's corner (A4 portrait).
    const QString words = pdfcheck::run(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", "-bbox", pdf, "-"});
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">発注者</word>"));
    QList<double> tops;
    for (auto it = word.globalMatch(words); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_GE(m.captured(1).toDouble(), 0.0);
        EXPECT_GE(m.captured(2).toDouble(), 0.0);
        EXPECT_LE(m.captured(3).toDouble(), 595.3);
        EXPECT_LE(m.captured(4).toDouble(), 841.9);
        tops << m.captured(2).toDouble();
    }
    // The caption of each of the six labels, the first row's near the paper's top edge.
    ASSERT_EQ(tops.size(), 6) << words.left(2000).toStdString();
    EXPECT_LT(*std::min_element(tops.begin(), tops.end()), 20.0);
}

// A job whose output cannot be made (the PDF folder is a file) fails at its start with the job
// message, which names the job's file and the reason; nothing counts as printed.
TEST_F(PdfPages, aRunWhoseOutputCannotBeMadeFailsAtItsStart)
{
    const qint32 a = fixtureRow(QStringLiteral("KEY1001"), QStringLiteral("ART-A"));
    {
        QFile blocker(dir.file("blocked"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(printers::setPdfFolder(dir.file("blocked")));
    auto state = std::make_shared<ScriptedRunUi::State>();
    printing->setRunUi(std::make_unique<ScriptedRunUi>(state));
    QStringList selection{QString::number(a) + QStringLiteral("Key")};
    EXPECT_FALSE(printing->Print_AllDelivery(NoDisplay, 0, selection));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 初期化..."));
    EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QStringLiteral("「標準納品書」\r\n\r\n印刷の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : ")))
        << dialogs.boxes()[0].text.toStdString();
    static const QRegularExpression named(QStringLiteral("\\)\r\n\r\n(.+\\.pdf)\r\nパスが見つかりません。 \\(76\\)$"));
    const auto m = named.match(dialogs.boxes()[0].text);
    ASSERT_TRUE(m.hasMatch()) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(QFileInfo(m.captured(1)).absolutePath(), QFileInfo(dir.file("blocked")).absoluteFilePath());
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(), 0);
    EXPECT_TRUE(nalotest::scalar(*db, QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {a}).isNull());
    EXPECT_EQ(printing->PageNo, 0);
}
