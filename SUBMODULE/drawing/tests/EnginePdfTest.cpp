// The engine on the built-in "PDF" printer: texts, figures and bar codes that a scanner reads.
#include "testing/PdfCheck.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "common/SjisText.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "testing/NaloTest.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace jorvdraw;

namespace {

// The built-in "PDF" printer as the default printer, writing into a folder of the test's own.
class DrawEnginePdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(printers::setPdfFolder(dir.file("out")));
        ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
    }
    // A portrait A4 job on the default printer.
    static int startJob(const char *title)
    {
        PrintStartRecord rec;
        rec.setFormFile(nalotest::sourcePath("platform/codraw/DUMMY.FED"));
        rec.setPrinterName(QString(8, ' '));
        rec.DevFields = 0x1 | 0x2;
        rec.DevValues[PrintStartRecord::DevOrientation] = 1;
        rec.DevValues[PrintStartRecord::DevPaperSize] = 9;
        return PrintStart(&rec, title);
    }

    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    printers::ScopedPrinterSystem scope{std::make_shared<printers::CupsPrinterSystem>()};
};

}  // namespace

TEST_F(DrawEnginePdf, textsFiguresAndThreeBarcodesOnAPage)
{
    ASSERT_EQ(startJob("engine"), 0);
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

// Figures and offsets at the ends of the coordinate range: the job ends, in a child whose address
// space and processor time are bounded (no overflow either: this build stops at any), and the page
// shows the part that lies on it.
TEST_F(DrawEnginePdf, figuresAndOffsetsAtTheEndsOfTheRangeCostNoMoreThanThePage)
{
    constexpr int32_t Max = 2'147'483'647, Min = -Max - 1;

    const bool drawn = nalotest::inOtherProcess([&] {
        nalotest::boundThisProcess(quint64(768) << 20, 120);
        if (startJob("far") != 0)
            throw std::runtime_error("no job");
        for (int32_t pattern = 2; pattern <= 7; ++pattern) {
            if (PrintBox(-Max, -Max, Max, Max, 0, pattern) != 0 || PrintCircle(Min, Min, Max, Max, pattern) != 0)
                throw std::runtime_error("figure");
        }
        const int32_t tri[] = {Min, Max, 0, Min, Max, Max};
        if (PrintPolygon(3, tri, 6) != 0 || PrintLine(Min, 5000, Max, 5000) != 0)
            throw std::runtime_error("polygon or line");
        // Offsets far off the paper move the ruled forms and bar codes off it, without overflow.
        for (const int32_t offset : {Max, Min}) {
            SetMargin(offset, offset);
            SetBarcodeMargin(offset, offset);
            for (const int32_t position : {0, 1, 6}) {
                SetPosition(position);
                if (PrintRuledLine(0x1 | 0x2 | 0x4) != 0 || PrintRuledLine(0x4 | 0x800) != 0)
                    throw std::runtime_error("ruled line");
            }
        }
        if (PrintEnd() != 0)
            throw std::runtime_error("job not ended");
    });
    ASSERT_TRUE(drawn);
    const QString pdf = pdfcheck::onlyPdf(dir.file("out"));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdfcheck::run("pdfinfo", {pdf}).contains(QStringLiteral("Pages:")));
}
