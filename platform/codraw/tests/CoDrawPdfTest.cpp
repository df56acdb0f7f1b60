// Jobs on real page devices: the built-in "PDF" printer, read back with poppler and zbar.
#include "CoDrawJob.h"
#include "platform/codraw/CoDrawInternal.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/FakePrinters.h"
#include "platform/printers/Printers.h"
#include "testing/PdfCheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace codraw;
using namespace codrawtest;

namespace {

// lineCount texts of perLine kanji each, no character twice, every one a CP932 character.
QStringList distinctKanjiLines(int lineCount, int perLine)
{
    QStringList lines;
    QString line;
    for (char16_t c = 0x4E00; c < 0x9FA0 && lines.size() < lineCount; ++c) {
        const QString ch(QChar{c});
        const QByteArray bytes = sj(ch);
        if (bytes.size() != 2 || sjis::decode(bytes) != ch)
            continue;
        line += ch;
        if (line.size() == perLine) {
            lines << line;
            line.clear();
        }
    }
    return lines;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Freed memory is overwritten, so a read through a stale reference into a container that has grown
// fails even where it happens inside an uninstrumented library (Qt's), instead of finding the old
// bytes still in place.
extern "C" const char *__asan_default_options() { return "max_free_fill_size=65536"; }
#endif

// Registry trees and a folder of the test's own; usePdfPrinter() makes the built-in "PDF" printer
// the default printer, writing into pdfFolder.
class CoDrawPdf : public ::testing::Test {
protected:
    void usePdfPrinter()
    {
        ASSERT_TRUE(printers::setPdfFolder(pdfFolder));
        printerSystem.emplace(std::make_shared<printers::CupsPrinterSystem>());
        ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
    }

    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString pdfFolder = dir.file(QStringLiteral("out"));
    const QByteArray dummy = dummyForm();
    std::optional<printers::ScopedPrinterSystem> printerSystem;
};

TEST_F(CoDrawPdf, testPageOnThePdfPrinterDecodesEveryBarcode)
{
    ASSERT_NO_FATAL_FAILURE(usePdfPrinter());

    QImage seal(240, 240, QImage::Format_RGB32);   // 240 px at 600 dpi: 10.16 mm
    seal.fill(Qt::white);
    for (int i = 0; i < 240; ++i)
        for (int k = -8; k <= 8; ++k)
            if (i + k >= 0 && i + k < 240)
                seal.setPixel(i, i + k, qRgb(200, 0, 0));
    ASSERT_TRUE(seal.save(dir.file("IMG600.STP"), "PNG"));
    ASSERT_NO_FATAL_FAILURE(writeFile(dir.file("form.FED"),
                                      "NALOFORM 1\nbox 0 0 9000 2600 150 1\ntext 200 100 6000 10 1 フォーム見出し\n"
                                      "field DQTY 200 700 4000 12 2\nbarfield BKEY 200 1300 8800 2300\n"));
    const QByteArray form = dir.file("form.FED").toLocal8Bit(), image = dir.file("IMG600.STP").toLocal8Bit();

    Area area;
    WorkArea *wa = area.wa;
    int16_t dev[12] = {2, 9, 0, 0, 100, 1, 0, 600, 0, 0, 0, 0};   // landscape A4 at 600 dpi
    ASSERT_EQ(CoSetPrinterDriver(dm::Orientation | dm::PaperSize | dm::PrintQuality, dev, wa), 0);
    ASSERT_EQ(CoInitName(PrintJob, dummy.constData(), "", wa, "test page"), 0);

    // Bar codes along the top 60 mm (cropped for zbar), 15 mm apart.
    char msg[52];
    const int32_t fitted[3][7] = {{1, 0, 0, 0, 0, 0, 28}, {2, 0, 0, 0, 0, 0, 28}, {3, 0, 0, 0, 0, 0, 28}};
    const char *fittedText[3] = {"R12 ABC", "R25-DEF", "R3 GHI"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(CoSetBarInfo(fitted[i], wa), 0);
        EXPECT_EQ(CoBarcode39(1, 0, 1000, 1000 + 1500 * i, 11000, 2000 + 1500 * i, fittedText[i], msg, sizeof msg, wa), 0);
    }
    const int32_t absolute[7] = {-1, 3, 2, 9, 6, 15, 23};
    ASSERT_EQ(CoSetBarInfo(absolute, wa), 0);
    EXPECT_EQ(CoBarcode39(1, 0, 1000, 5500, 11000, 6500, "abs 123", msg, sizeof msg, wa), 0);
    ASSERT_EQ(CoCreateFont(0, 1000, 0, 0, 0, 1, 0, 0, "James CODE39 1:2.5", wa), 0);
    EXPECT_EQ(CoPrintText(13000, 1000, 9000, 1, 1, "*JAMES 9*", wa), 0);
    ASSERT_EQ(CoChangeForm(form.constData(), wa), 0);
    CoSetLong(8, 13000, wa);
    CoSetLong(9, 2800, wa);
    EXPECT_EQ(CoPrintForm("", wa), 0);
    EXPECT_EQ(CoPrintDataField("DQTY", "1,234", wa), 0);
    EXPECT_EQ(CoPrintBarcodeField("BKEY", "FLD 42", msg, sizeof msg, wa), 0);
    CoSetLong(8, 0, wa);
    CoSetLong(9, 0, wa);

    // Texts in both directions and every alignment, fixed and proportional.
    const QByteArray slip = sj(QStringLiteral("納品書ABC１２"));
    ASSERT_EQ(CoCreateFont(423, 423, 0, 0, 0, 1, 0, 0, sj(QStringLiteral("ＭＳ ゴシック")).constData(), wa), 0);
    for (int a = 1; a <= 4; ++a) {
        CoPrintBox(1000, 7000 + 600 * a, 7000, 7500 + 600 * a, 0, wa);
        EXPECT_EQ(CoPrintText(1000, 7000 + 600 * a, 6000, 1, a, slip.constData(), wa), 0);
        CoPrintBox(8000 + 700 * a, 7500, 8500 + 700 * a, 12000, 0, wa);
        EXPECT_EQ(CoPrintText(8000 + 700 * a, 7500, 4500, 2, a, slip.constData(), wa), 0);
    }
    ASSERT_EQ(CoCreateFont(0, 564, 0, 1, 0, 1, 2, 0, sj(QStringLiteral("ＭＳ Ｐゴシック")).constData(), wa), 0);
    EXPECT_EQ(CoPrintText(1000, 10200, 6000, 1, 1, sj(QStringLiteral("Proportional 太字")).constData(), wa), 0);

    // Every pattern and line style, a radius box, a circle, a triangle, the seal image.
    const int patterns[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11};
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(CoSetPattern(patterns[i], wa), 0);
        EXPECT_EQ(CoPrintBox(1000 + 1200 * i, 13000, 2000 + 1200 * i, 14000, i == 8 ? 150 : 0, wa), 0);
    }
    CoSetPattern(1, wa);
    for (int s = 0; s <= 4; ++s) {
        ASSERT_EQ(CoSetLine(s, 1 + s, wa), 0);
        EXPECT_EQ(CoPrintLine(1000, 15000 + 400 * s, 12000, 15000 + 400 * s, wa), 0);
    }
    CoSetLine(0, 1, wa);
    EXPECT_EQ(CoPrintCircle(13000, 13000, 15000, 15000, wa), 0);
    const int32_t tri[] = {16000, 15000, 17000, 13000, 18000, 15000};
    CoSetPattern(0, wa);
    EXPECT_EQ(CoPrintPolygon(3, tri, wa), 0);
    CoSetPattern(1, wa);
    EXPECT_EQ(CoPrintImage(600, 19000, 13000, image.constData(), wa), 0);
    CoSetLong(10, 0x0000FF, wa);
    CoSetLong(12, 2, wa);
    CoPrintText(19000, 15000, 4000, 1, 1, "RED", wa);
    CoSetLong(12, 3, wa);

    // A second page, and a trailing page break that must not leave a blank sheet.
    EXPECT_EQ(CoPrintOut(wa), 0);
    EXPECT_EQ(CoPrintText(1000, 1000, 6000, 1, 1, "page 2", wa), 0);
    EXPECT_EQ(CoPrintOut(wa), 0);
    EXPECT_EQ(CoTerm(wa), 0);

    const QString pdf = pdfcheck::onlyPdf(pdfFolder);
    ASSERT_FALSE(pdf.isEmpty());
    if (qEnvironmentVariableIsSet("NALO_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("NALO_KEEP_PDF"));
    const QString info = pdfcheck::run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts \\(A4\\)"))) << info.toStdString();

    const QStringList expected = {"CODE-39:ABS 123", "CODE-39:FLD 42", "CODE-39:JAMES 9", "CODE-39:R12 ABC",
                                  "CODE-39:R25-DEF", "CODE-39:R3 GHI"};
    EXPECT_EQ(pdfcheck::barcodes(pdf, 1, 0, 0, 5500, 1450, dir.file("page")), expected);
}

TEST_F(CoDrawPdf, fakePrinterGetsTheDriverSettingsAndEmptyOrAbortedJobsLeaveNoFile)
{
    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter("Office"));
    fake->pageJobFolder = dir.path();
    printers::ScopedPrinterSystem scope(fake);

    Area area;
    int16_t dev[12] = {2, 13, 0, 0, 100, 0, 4, 300, 0, 0, 0, 0};
    ASSERT_EQ(CoSetPrinterDriver(dm::Orientation | dm::PaperSize | dm::Copies | dm::DefaultSource | dm::PrintQuality,
                                 dev, area.wa), 0);
    EXPECT_EQ(CoInitName(PrintJob, dummy.constData(), "Nowhere", area.wa, "t"), -4);
    ASSERT_EQ(CoInitName(PrintJob, dummy.constData(), "Office", area.wa, "aborted"), 0);
    ASSERT_EQ(fake->pageJobSetups.size(), 1u);
    const printers::PageSetup &s = fake->pageJobSetups[0];
    EXPECT_TRUE(s.landscape);
    EXPECT_EQ(s.paperSize, printers::paper::B5);
    EXPECT_EQ(s.copies, 1) << "copies 0 print once";
    EXPECT_EQ(s.paperBin, printers::bin::Manual);
    EXPECT_EQ(s.resolution, 300);
    CoCreateFont(0, 423, 0, 0, 0, 1, 0, 0, "x", area.wa);
    CoPrintText(100, 100, 1000, 1, 1, "X", area.wa);
    EXPECT_EQ(CoAbort(area.wa), 0);

    // Blank printer name: the default printer; nothing drawn: nothing left.
    ASSERT_EQ(CoInitName(PrintJob, dummy.constData(), "   ", area.wa, "empty"), 0);
    ASSERT_EQ(fake->pageJobSetups.size(), 2u);
    EXPECT_FALSE(fake->pageJobSetups[1].landscape) << "driver settings last one job";
    EXPECT_EQ(CoPrintOut(area.wa), 0);
    EXPECT_EQ(CoTerm(area.wa), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files).isEmpty());

    // No printer at all.
    fake->printerList.clear();
    EXPECT_EQ(CoInitName(PrintJob, dummy.constData(), "", area.wa, "t"), -4);
}

// Every new character enters the glyph cache while a text is being drawn: texts of many characters
// never met before make it grow (and move its entries) within one text and from one text to the
// next. The job runs in a child process so that a crash fails this test, not the whole program.
TEST_F(CoDrawPdf, textsOfManyNewCharactersDrawAndTheJobEnds)
{
    ASSERT_NO_FATAL_FAILURE(usePdfPrinter());
    const QStringList lines = distinctKanjiLines(30, 100);
    ASSERT_EQ(lines.size(), 30);

    const bool ended = nalotest::inOtherProcess([&] {
        auto check = [](bool ok, const char *what) {
            if (!ok)
                throw std::runtime_error(what);
        };
        Area area;
        check(CoInitName(PrintJob, dummy.constData(), "", area.wa, "kanji") == 0, "CoInitName");
        // A face and style no other test draws in: its glyph cache starts empty.
        check(CoCreateFont(150, 300, 0, 0, 1, 1, 0, 0, sj(QStringLiteral("ＭＳ 明朝")).constData(), area.wa) == 0,
              "CoCreateFont");
        for (int i = 0; i < lines.size(); ++i)
            check(CoPrintText(1000, 1000 + 400 * i, 15000, 1, 1, sj(lines[i]).constData(), area.wa) == 0,
                  "CoPrintText");
        check(CoTerm(area.wa) == 0, "CoTerm");
    });
    ASSERT_TRUE(ended) << "the child drawing the texts crashed or failed";
    const QString pdf = pdfcheck::onlyPdf(pdfFolder);
    ASSERT_FALSE(pdf.isEmpty());
    QString text = pdfcheck::run("pdftotext", {pdf, "-"});
    text.remove(QRegularExpression("\\s"));
    for (const QString &line : {lines.first(), lines.last()})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
}

namespace {

// The share of pixels in the middle of a page (rendered at 150 dpi) that are clearly inked.
double inkedShare(const QString &pdf, int page, const QString &pngBase)
{
    pdfcheck::run(QStringLiteral("pdftoppm"), {"-r", "150", "-gray", "-png", "-singlefile", "-f", QString::number(page), "-l",
                                                QString::number(page), pdf, pngBase});
    const QImage image(pngBase + QStringLiteral(".png"));
    if (image.isNull())
        return -1;
    const QRect middle(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
    qint64 inked = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            inked += qGray(image.pixel(x, y)) < 192;
    return double(inked) / (qint64(middle.width()) * middle.height());
}

}  // namespace

// Figures reaching far beyond the paper, to the ends of the coordinate range: drawn at the cost of
// the page (in a child whose address space and processor time are bounded), showing their part
// on the page. Hatches laid every millimetre over the whole figure made billions of lines.
TEST_F(CoDrawPdf, figuresFarBeyondThePageCostNoMoreThanThePage)
{
    ASSERT_NO_FATAL_FAILURE(usePdfPrinter());
    constexpr int32_t Far = 2'000'000'000, Max = 2'147'483'647;
    const struct {
        const char *what;
        std::function<int(WorkArea *)> draw;
        bool covers;   // the middle of the page is hatched; else it stays white
    } pages[] = {
        {"horizontal hatches, +-2,000,000,000", [](WorkArea *wa) { CoSetPattern(2, wa); return CoPrintBox(-Far, -Far, Far, Far, 0, wa); }, true},
        {"cross hatches, the whole range", [](WorkArea *wa) { CoSetPattern(6, wa); return CoPrintBox(-Max, -Max, Max, Max, 0, wa); }, true},
        {"vertical hatches, a rounded box", [](WorkArea *wa) { CoSetPattern(3, wa); return CoPrintBox(-Max, -Max, Max, Max, 200, wa); }, true},
        {"diagonal cross hatches, a circle", [](WorkArea *wa) { CoSetPattern(7, wa); return CoPrintCircle(-Far, -Far, Far, Far, wa); }, true},
        {"falling hatches, a triangle", [](WorkArea *wa) {
             const int32_t tri[] = {-Max, Max, 10000, -Max, Max, Max};
             CoSetPattern(4, wa);
             return CoPrintPolygon(3, tri, wa);
         }, true},
        {"rising hatches, a box wholly off the page", [](WorkArea *wa) { CoSetPattern(5, wa); return CoPrintBox(Far, Far, Max, Max, 0, wa); }, false},
        {"dashed lines across and beside the page", [](WorkArea *wa) {
             CoSetLine(1, 1, wa);
             const int a = CoPrintLine(-Max, 10000, Max, 10000, wa);
             const int b = CoPrintLine(-Max, -Max, Max, Max, wa);
             const int c = CoPrintLine(-Max, -Far, Max, -Far, wa);
             return a | b | c;
         }, false},
    };
    const bool drawn = nalotest::inOtherProcess([&] {
        nalotest::boundThisProcess(quint64(768) << 20, 120);
        Area area;
        int16_t dev[12] = {1, 9, 0, 0, 100, 1, 0, 600, 0, 0, 0, 0};   // A4 portrait at 600 dpi
        if (CoSetPrinterDriver(dm::Orientation | dm::PaperSize | dm::PrintQuality, dev, area.wa) != 0 ||
            CoInitName(PrintJob, dummy.constData(), "", area.wa, "far figures") != 0)
            throw std::runtime_error("no job");
        CoCreateFont(0, 300, 0, 0, 0, 1, 0, 0, sj(QStringLiteral("ＭＳ ゴシック")).constData(), area.wa);
        for (const auto &page : pages) {
            CoPrintText(1000, 1000, 6000, 1, 1, page.what, area.wa);   // every page is emitted
            if (page.draw(area.wa) != 0 || CoPrintOut(area.wa) != 0)
                throw std::runtime_error(page.what);
        }
        if (CoTerm(area.wa) != 0)
            throw std::runtime_error("job not ended");
    });
    ASSERT_TRUE(drawn);

    const QString pdf = pdfcheck::onlyPdf(pdfFolder);
    ASSERT_FALSE(pdf.isEmpty());
    const QString info = pdfcheck::run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(std::size(pages))))) << info.toStdString();
    int n = 0;
    for (const auto &page : pages) {
        SCOPED_TRACE(page.what);
        ++n;
        const double share = inkedShare(pdf, n, dir.file(QStringLiteral("page%1").arg(n)));
        if (page.covers) {
            // Lines 0.1 mm wide a millimetre apart: much of the page is touched, far from all of it.
            EXPECT_GT(share, 0.1);
            EXPECT_LT(share, 0.9);
        } else {
            EXPECT_GE(share, 0.0);
            EXPECT_LT(share, 0.05);
        }
    }
}

namespace {

// One page of a PDF rendered at 150 dpi in grey: the whole paper.
QImage renderedPage(const QString &pdf, int page, const QString &pngBase)
{
    pdfcheck::run(QStringLiteral("pdftoppm"), {"-r", "150", "-gray", "-png", "-singlefile", "-f", QString::number(page), "-l",
                                                QString::number(page), pdf, pngBase});
    return QImage(pngBase + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Figures that cross each edge of the paper, with every pattern and line style, some reaching a few
// centimetres beyond the paper (drawn whole), most a few metres (cut). Coordinates from the corner
// of the printable area, in 0.01 mm. Page 1: boxes, polygons and lines; page 2: a hatched box
// larger than the whole sheet; page 3: a rounded box and circles.
constexpr int CurvesPage = 3;
void drawFiguresAcrossTheEdges(WorkArea *wa)
{
    const auto figure = [wa](int32_t style, int32_t width, int32_t pattern) {
        CoSetLine(style, width, wa);
        CoSetPattern(pattern, wa);
    };
    figure(1, 5, 2);
    CoPrintBox(-250000, 2000, 3050, 6000, 0, wa);               // left, horizontal hatches, dashes
    figure(3, 3, 7);
    CoPrintBox(4000, -250000, 9000, 3000, 0, wa);               // top, diagonal cross, dash-dot
    figure(0, 10, 10);
    CoPrintBox(17000, 4000, 260000, 9000, 0, wa);               // right, grey, wide pen
    figure(2, 2, 6);
    CoPrintBox(2000, 26000, 8000, 340000, 0, wa);               // bottom, cross hatches, dots
    figure(4, 4, 5);
    const int32_t triangle[] = {-260000, 12000, 5000, 10000, 3000, 18000};
    CoPrintPolygon(3, triangle, wa);                            // left, rising hatches, dash-dot-dot
    figure(0, 1, 4);
    const int32_t corner[] = {15000, 24000, 26000, 23000, 25000, 35000, 16000, 33000, 19000, 28000};
    CoPrintPolygon(5, corner, wa);                              // the lower right corner, a little beyond
    figure(1, 2, 0);
    CoPrintBox(9000, 12000, 300000, 13000, 0, wa);              // right, solid fill, dashes
    figure(0, 2, 11);
    CoPrintBox(-20000, 20000, 5000, 22000, 0, wa);              // left, white, a little beyond
    figure(1, 3, 1);
    CoPrintLine(-300000, 15000, 300000, 16000, wa);             // across, dashed
    figure(3, 2, 1);
    CoPrintLine(-30000, -30000, 250000, 330000, wa);            // corner to corner, dash-dot
    figure(0, 4, 1);
    CoPrintLine(5000, 1000, 5000, -300000, wa);                 // up through the top
    CoPrintOut(wa);

    figure(2, 5, 6);
    CoPrintBox(-150000, -150000, 170000, 180000, 0, wa);
    CoPrintOut(wa);

    figure(0, 10, 10);
    CoPrintBox(17000, 4000, 260000, 9000, 500, wa);             // right, grey, rounded, wide pen
    figure(0, 3, 3);
    CoPrintCircle(-140000, 25000, 160000, 325000, wa);          // bottom, a circle of three metres
    figure(1, 2, 1);
    CoPrintCircle(10000, 27000, 14000, 31000, wa);              // bottom, a little beyond
    figure(0, 2, 2);
    CoPrintBox(-5000, 12000, 4000, 18000, 800, wa);             // left, rounded, a little beyond
    CoPrintOut(wa);
}

}  // namespace

// What lies on the paper is drawn as the whole figures draw it: the same pages drawn with the
// figures cut and whole, on an upright and on a landscape sheet, rendered and compared pixel by pixel
// over the whole paper. Straight lines and edges are the same to the pixel (but for a dash end's
// rounding); a curve of a figure cut
// far off the paper becomes a fine polygon, which the renderer smooths a little otherwise than the
// curve (less than half the grey range, along the curve only). A cut inside the paper showed as a
// false edge line, a band without hatching, or dashes out of step.
TEST_F(CoDrawPdf, figuresCutToThePaperLookOnItAsWhole)
{
    ASSERT_NO_FATAL_FAILURE(usePdfPrinter());
    struct CutAgain {
        ~CutAgain() { detail::g_cutFigures = true; }
    } cutAgain;
    for (const int16_t orientation : {int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(orientation == 1 ? "portrait" : "landscape");
        const QString drawn[2] = {dir.file(QStringLiteral("cut%1").arg(orientation)),
                                  dir.file(QStringLiteral("whole%1").arg(orientation))};
        for (int whole = 0; whole < 2; ++whole) {
            QDir(pdfFolder).removeRecursively();
            ASSERT_TRUE(printers::setPdfFolder(pdfFolder));
            detail::g_cutFigures = whole == 0;
            {
                Area area;
                int16_t dev[12] = {orientation, 9, 0, 0, 100, 1, 0, 600, 0, 0, 0, 0};   // A4 at 600 dpi
                ASSERT_EQ(CoSetPrinterDriver(dm::Orientation | dm::PaperSize | dm::PrintQuality, dev, area.wa), 0);
                ASSERT_EQ(CoInitName(PrintJob, dummy.constData(), "", area.wa, "edges"), 0);
                drawFiguresAcrossTheEdges(area.wa);
                ASSERT_EQ(CoTerm(area.wa), 0);
            }
            const QString pdf = pdfcheck::onlyPdf(pdfFolder);
            ASSERT_FALSE(pdf.isEmpty());
            ASSERT_TRUE(QFile::rename(pdf, drawn[whole] + QStringLiteral(".pdf")));
        }
        for (int page = 1; page <= CurvesPage; ++page) {
            SCOPED_TRACE(page);
            const QImage cut = renderedPage(drawn[0] + QStringLiteral(".pdf"), page, drawn[0] + QString::number(page));
            const QImage whole = renderedPage(drawn[1] + QStringLiteral(".pdf"), page, drawn[1] + QString::number(page));
            ASSERT_FALSE(cut.isNull());
            ASSERT_EQ(cut.size(), whole.size());
            qint64 differing = 0, inked = 0;
            int most = 0;
            QPoint first(-1, -1);
            for (int y = 0; y < cut.height(); ++y) {
                const uchar *a = cut.constScanLine(y), *b = whole.constScanLine(y);
                for (int x = 0; x < cut.width(); ++x) {
                    inked += a[x] < 192;
                    if (a[x] == b[x])
                        continue;
                    if (differing++ == 0)
                        first = QPoint(x, y);
                    most = std::max(most, std::abs(a[x] - b[x]));
                }
            }
            // A false edge or a missing hatch is black on white; a dash end placed a rounding
            // apart shades a pixel a few levels otherwise.
            EXPECT_LE(most, page == CurvesPage ? 127 : 8) << "first at " << first.x() << ", " << first.y() << " px (150 dpi)";
            EXPECT_LT(differing, qint64(cut.width()) * cut.height() / 1000);
            EXPECT_GT(inked, qint64(cut.width()) * cut.height() / 100) << "the figures are on the page";
        }
    }
}
