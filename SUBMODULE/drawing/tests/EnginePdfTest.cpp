// The engine on the built-in "PDF" printer: texts, figures and bar codes that a scanner reads.
#include "testing/PdfCheck.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "common/SjisText.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "testing/NaloTest.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace jorvdraw;

TEST(DrawEnginePdf, textsFiguresAndThreeBarcodesOnAPage)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    ASSERT_TRUE(printers::setPdfFolder(dir.file("out")));
    printers::ScopedPrinterSystem scope(std::make_shared<printers::CupsPrinterSystem>());
    ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));

    PrintStartRecord rec;
    rec.setFormFile(nalotest::sourcePath("platform/codraw/DUMMY.FED"));
    rec.setPrinterName(QString(8, ' '));
    rec.DevFields = 0x1 | 0x2;
    rec.DevValues[PrintStartRecord::DevOrientation] = 1;
    rec.DevValues[PrintStartRecord::DevPaperSize] = 9;
    ASSERT_EQ(PrintStart(&rec, "engine"), 0);
    EXPECT_EQ(PrintText(1000, 1000, 8000, 1, 1, sjis::encode(QStringLiteral("納品書兼検査票")).constData(), 18, 1), 0);
    EXPECT_EQ(PrintText(1000, 2000, 3000, 1, 2, "1,234.500", 0x10E, 0), 0);
    EXPECT_EQ(PrintBox(1000, 3000, 5000, 4000, 150, 10), 0);
    const int32_t tri[] = {6000, 3000, 5500, 4000, 6500, 4000};
    EXPECT_EQ(PrintPolygon(3, tri, 0), 0);
    EXPECT_EQ(PrintCircle(7000, 3000, 8000, 4000, 1), 0);
    EXPECT_EQ(PrintLine(1000, 4500, 9000, 4500), 0);
    EXPECT_EQ(Barcode39(1, 0, 1000, 6000, 9000, 6800, "Z1234-AB"), 0);
    BarcodeInfoRecord ratio2;
    ratio2.Value[0] = 1;
    SetBarcodeInfo(&ratio2);
    EXPECT_EQ(Barcode39(1, 0, 1000, 8000, 9000, 8800, "3N3A12 345"), 0);
    BarcodeInfoRecord absolute;
    const int32_t abs[7] = {-1, 3, 2, 9, 6, 15, 23};
    std::copy(abs, abs + 7, absolute.Value);
    SetBarcodeInfo(&absolute);
    EXPECT_EQ(Barcode39(1, 0, 1000, 10000, 9000, 10800, "3n5xyz"), 0);
    EXPECT_EQ(PrintEnd(), 0);

    const QString pdf = pdfcheck::onlyPdf(dir.file("out"));
    ASSERT_FALSE(pdf.isEmpty());
    if (qEnvironmentVariableIsSet("NALO_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("NALO_KEEP_PDF"));
    const QStringList expected = {"CODE-39:3N3A12 345", "CODE-39:3N5XYZ", "CODE-39:Z1234-AB"};
    // 50 to 120 mm down, 5 to 95 mm across.
    EXPECT_EQ(pdfcheck::barcodes(pdf, 1, 118, 1181, 2126, 1654, dir.file("codes")), expected);
}
