/*
 * Checks the printed forms: PrintRuledLine draws the frame of a form and PrintData fills it from a
 * DatafieldRecord. The flags choose the form, SetPosition its place on the sheet, and SetMargin
 * shifts it. Most tests compare the recorded library calls, often with margins that cancel the
 * origin of the form so that the expected coordinates are those of the form itself. The last test
 * prints to PDF and reads the bar codes back from the page. Position, margins and bar code
 * settings stay in force within a job, so the order of the steps matters.
 */
#include "testing/PdfCheck.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "common/SjisText.h"
#include "platform/codraw/CoDraw.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "testing/NaloTest.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace jorvdraw;
using F = Datafield;

namespace {

// Reads a stored log with one library call per line.
QStringList expectedLog(const QString &name)
{
    QFile f(nalotest::sourcePath("SUBMODULE/drawing/tests/logs/" + name));
    // A placeholder line instead of an empty list: it makes the comparison fail and names the
    // file, even if nothing was drawn.
    if (!f.open(QIODevice::ReadOnly))
        return {"<missing " + name + ">"};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A recorded job; the log starts empty.
struct RecordedJob {
    codraw::Recorder rec;
    RecordedJob()
    {
        PrintStartRecord r;
        r.setFormFile(nalotest::sourcePath("platform/codraw/DUMMY.FED"));
        EXPECT_EQ(PrintStart(&r, "forms"), 0);
        rec.clear();
    }
    ~RecordedJob() { PrintEnd(); }
    // Hands over the calls made since the last take() and empties the log, so each check sees only
    // its own step.
    QStringList take()
    {
        const QStringList l = rec.lines();
        rec.clear();
        return l;
    }
};

void compareLines(const QStringList &actual, const QStringList &expected, const std::string &what)
{
    // Runs to the end of the longer list; value() gives an empty string past the end, so a missing
    // or extra call fails too. ASSERT leaves only this helper, and the calling test goes on.
    for (int i = 0; i < std::max(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual.value(i).toStdString(), expected.value(i).toStdString()) << what << ", line " << i + 1;
}

// The first box drawn serves as a marker for where a form was placed.
QString boxAt(const QStringList &log)
{
    for (const QString &l : log)
        if (l.startsWith("CoPrintBox("))
            return l;
    return {};
}

// Counts lines that contain the part, so two hits in one line count once.
int count(const QStringList &log, const QString &part)
{
    int n = 0;
    for (const QString &l : log)
        n += l.contains(part);
    return n;
}

}  // namespace

TEST(DrawForms, framesMatchTheirDrawings)
{
    RecordedJob job;
    // mx and my are the negated origin of the form at position 0. The receipt takes the margins of
    // the slip because it is placed relative to the slip.
    struct Case { int32_t flags; int32_t mx, my; const char *log; };
    const Case cases[] = {
        {4, -19100, -10200, "frame-label.log"},       // position 0: label origin (19100, 10200)
        {0x804, -19500, -10400, "frame-goodstag.log"},
        {2, -1200, 100, "frame-receipt.log"},
        {1, -1200, 100, "frame-slip.log"},       // position 0: slip origin (1200, -100)
    };
    for (const Case &c : cases) {
        SetMargin(c.mx, c.my);
        EXPECT_EQ(PrintRuledLine(c.flags), 0);
        compareLines(job.take(), expectedLog(c.log), c.log);
    }
}

TEST(DrawForms, originsByFlagsAndSheetPosition)
{
    RecordedJob job;
    // Labels stand in two columns and three rows: the odd positions are on the left, columns are
    // 10000 apart and rows 9700, so position 4 starts at 150 + 10000 and -200 + 9700. Goods tags
    // have columns 10500 apart. Position 0 has an origin of its own. The slip moves down 10500
    // from position 1 to 2, and with 0x100 it lands on the lower place at position 1 and 0 as
    // well.
    struct Case { int32_t flags; int32_t position; QString firstBox; };
    const Case cases[] = {
        {4, 1, "CoPrintBox(150, -200, 9750, 4500, 0) = 0"},
        {4, 2, "CoPrintBox(10150, -200, 19750, 4500, 0) = 0"},
        {4, 3, "CoPrintBox(150, 9500, 9750, 14200, 0) = 0"},
        {4, 4, "CoPrintBox(10150, 9500, 19750, 14200, 0) = 0"},
        {4, 5, "CoPrintBox(150, 19200, 9750, 23900, 0) = 0"},
        {4, 6, "CoPrintBox(10150, 19200, 19750, 23900, 0) = 0"},
        {4, 0, "CoPrintBox(19100, 10200, 28700, 14900, 0) = 0"},
        {0x804, 1, "CoPrintBox(50, 0, 9350, 9000, 0) = 0"},
        {0x804, 2, "CoPrintBox(10550, 0, 19850, 9000, 0) = 0"},
        {0x804, 0, "CoPrintBox(19500, 10400, 28800, 19400, 0) = 0"},
        // slip title band (0, 900)-(1000, 8900) from (1200, Y - 100 ...)
        {1, 1, "CoPrintBox(1200, 800, 2200, 8800, 150) = 0"},
        {1, 2, "CoPrintBox(1200, 11300, 2200, 19300, 150) = 0"},
        {0x101, 1, "CoPrintBox(1200, 11300, 2200, 19300, 150) = 0"},
        {0x101, 0, "CoPrintBox(1200, 11300, 2200, 19300, 150) = 0"},
        {2, 2, "CoPrintBox(21200, 10400, 26900, 11300, 150) = 0"},
    };
    for (const Case &c : cases) {
        // Margins outlive the previous round, so they are cleared to leave only form and position
        // in the result.
        SetMargin(0, 0);
        ASSERT_EQ(SetPosition(c.position), 0);
        EXPECT_EQ(PrintRuledLine(c.flags), 0);
        EXPECT_EQ(boxAt(job.take()), c.firstBox) << std::hex << c.flags << " at " << c.position;
    }
    // Position 1 starts at (150, -200), which the offsets turn into (450, 200).
    SetMargin(300, 400);
    SetPosition(1);
    PrintRuledLine(4);
    EXPECT_EQ(boxAt(job.take()), "CoPrintBox(450, 200, 10050, 4900, 0) = 0") << "offsets move the label";
}

TEST(DrawForms, slipVariants)
{
    RecordedJob job;
    SetMargin(-1200, 100);   // slip origin (0, 0) at position 0
    // lines is the number of CoPrintLine calls, written as a sum of groups. The receipt adds 9.
    // The 0x301 form has no unit price column and two lines fewer, 52 instead of 54.
    struct Case { int32_t flags; QString title; bool receipt; int lines; };
    // 0x300 does not act alone: with the slip only, 0x301, it gives a form with another title, but
    // together with the receipt part, 0x303, it gives the usual slip marked as a copy.
    const Case cases[] = {
        {1, "納品書兼検査票", false, 13 + 13 + 24 + 4},
        {0x401, "納品書兼検査票", false, 13 + 13 + 24 + 4},
        {0x301, "出荷案内書兼入庫票", false, 12 + 12 + 24 + 4},
        {0x303, "納品書兼検査票 控", true, 13 + 13 + 24 + 4 + 9},
        {3, "納品書兼検査票", true, 13 + 13 + 24 + 4 + 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PrintRuledLine(c.flags), 0);
        const QStringList log = job.take();
        // The quotes belong to the search text; without them the title would also match the longer
        // one of the copy.
        EXPECT_EQ(count(log, "\"" + c.title + "\""), 1) << std::hex << c.flags;
        EXPECT_EQ(count(log, "\"納品受付票\""), c.receipt ? 1 : 0) << std::hex << c.flags;
        EXPECT_EQ(count(log, "CoPrintLine("), c.lines) << std::hex << c.flags;
        // The forms 0x401 and 0x301 carry a different department heading, checked on the next
        // line, and are also the two that draw a circle.
        EXPECT_EQ(count(log, "\"購買担当\""), c.flags != 0x401 && c.flags != 0x301 ? 1 : 0) << std::hex << c.flags;
        EXPECT_EQ(count(log, "\"調達担当\""), c.flags == 0x401 || c.flags == 0x301 ? 1 : 0) << std::hex << c.flags;
        EXPECT_EQ(count(log, "\"単価\""), c.flags == 0x301 ? 0 : 1) << std::hex << c.flags;
        EXPECT_EQ(count(log, "CoPrintCircle("), c.flags == 0x401 || c.flags == 0x301 ? 1 : 0) << std::hex << c.flags;
    }
    // The title is vertical, spread, size 18, style 1; the digit triangle sits at x 12500.
    PrintRuledLine(1);
    const QStringList log = job.take();
    EXPECT_TRUE(log.contains("CoPrintText(200, 1400, 7000, 2, 4, \"納品書兼検査票\") = 0"));
    EXPECT_TRUE(log.contains("CoPrintPolygon(3, 12500, 5300, 12450, 5400, 12550, 5400) = 0"));
    EXPECT_TRUE(log.contains("CoPrintLine(13500, 8000, 13500, 8100) = 0"));
    // The column with the triangle gets no short line at this height, unlike the one at 13500.
    EXPECT_FALSE(log.contains("CoPrintLine(12500, 8000, 12500, 8100) = 0"));
    EXPECT_EQ(log.first(), "CoSetLine(0, 1) = 0");
}

namespace {

// A record with enough fields for the slip, the receipt and the label. Fields not set here stay
// zero from InitDatafield and read as empty.
DatafieldRecord sampleRecord()
{
    DatafieldRecord r;
    InitDatafield(&r);
    // The result of setFieldText is dropped, so a sample text wider than its field would be cut
    // without notice.
    auto set = [&](F f, const QString &t) { r.setFieldText(f, t); };
    set(F::CustomerName, "ナロ電子工業株式会社");
    set(F::PaymentKeyNo, "A1234567");
    set(F::PlaceDeliveryS, "第二倉庫");
    set(F::PlaceDeliveryD, "第二倉庫");
    set(F::PurchaseChargeS, "山田");
    set(F::DeliveryNo, "PO-778899");
    set(F::ArticleCode, "RES-100K-0603");
    set(F::ArticleNameS, "チップ抵抗 100kΩ");
    set(F::DateShipment, "26-12-14");
    set(F::AmountDeliveryS, "1,000");
    set(F::Unit, "PC");
    set(F::MyName, "日本部品製作所");
    set(F::PaymentKeyNo1, "A1234567");
    set(F::PaymentKeyNo2, "A1234567");
    set(F::BarcodeQuantity, "1000");
    set(F::ArticleCode2, "RES-100K-0603");
    set(F::BarcodeQuantity2, "500");
    set(F::CustomBar, "C1");
    set(F::MyBar, "M2");
    set(F::PackageQuantity, "500");
    set(F::PackageSerial, "1");
    set(F::PackageNumber, "2");
    set(F::PrintDate, "26-12-14");
    return r;
}

// Gives -1 for a missing line, which is why the checks below ask for at least 0.
int indexOf(const QStringList &log, const QString &line) { return int(log.indexOf(line)); }

}  // namespace

TEST(DrawForms, printDataCases)
{
    nalotest::TempDir dir;
    {
        // A recorder without a job, in its own block so that it is gone before RecordedJob
        // installs another. PrintData must stop before its first library call.
        codraw::Recorder rec;
        DatafieldRecord r = sampleRecord();
        EXPECT_EQ(PrintData(&r, 1), -1) << "no job";
        EXPECT_TRUE(rec.lines().isEmpty());
    }
    RecordedJob job;
    DatafieldRecord r = sampleRecord();
    EXPECT_EQ(PrintData(&r, 2), 0);
    EXPECT_EQ(job.take(), QStringList{"CoSetLine(0, 1) = 0"}) << "the receipt part alone prints nothing";

    // The position is still 0 from the start of the job, so these margins cancel the slip origin
    // (1200, -100).
    SetMargin(-1200, 100);   // slip data origin (0, 0)
    r.setFieldText(F::InspectQTY, "12");
    r.setFieldText(F::BadQTY, "123456789012");
    // The empty line in the middle is dropped: A and B print at 6650 and 7000, one line step
    // apart.
    r.setFieldText(F::CustomerUseColumn, "A\r\n\r\nB");
    EXPECT_EQ(PrintData(&r, 1), 0);
    QStringList log = job.take();
    // The two digits of InspectQTY are widened to fill 1000: 2 * 1000 / 2 bytes gives the width,
    // and size 14 gives the height 493.
    EXPECT_GE(indexOf(log, "CoCreateFont(1000, 493, 0, 0, 0, 1, 0, 0, \"ＭＳ ゴシック\") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoPrintText(13000, 5600, 1000, 1, 2, \"12\") = 0"), 0);
    // A long quantity gets a wider area that grows to the left: 11000 + 3000 ends at 14000, just
    // as 13000 + 1000 does for the short one.
    EXPECT_GE(indexOf(log, "CoPrintText(11000, 6500, 3000, 1, 2, \"123456789012\") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoPrintText(1300, 6650, 6600, 1, 1, \"A\") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoPrintText(1300, 7000, 6600, 1, 1, \"B\") = 0"), 0);
    EXPECT_EQ(count(log, "CoPrintText(1300, "), 2 + 3) << "two column lines, the delivery place and two dates";
    // Dbl: the delivery place holds double-byte characters and drops to size 10 (height 352).
    const int place = indexOf(log, "CoPrintText(1300, 1300, 5600, 1, 1, \"第二倉庫\") = 0");
    // Must be above 0, not just found, because the line before it is read next.
    ASSERT_GT(place, 0);
    // The font call comes directly before its text. Size 10 gives 10 * 2540 / 72 = 352.
    EXPECT_EQ(log[place - 1], "CoCreateFont(352, 352, 0, 0, 0, 1, 0, 0, \"ＭＳ ゴシック\") = 0");
    EXPECT_EQ(count(log, "CoPrintImage("), 0) << "no stamp file named";
    // The bar code puts a Z in front of the payment key.
    EXPECT_GE(indexOf(log, "CoBarcode39(1, 0, 8500, 8660, 16500, 9460, \"ZA1234567\") = 0"), 0);
    EXPECT_EQ(count(log, "CoPrintLine("), 6) << "cut marks below position 2";

    r.setFieldText(F::CustomerUseColumn, "1\r\n2\r\n3\r\n4\r\n5\r\n6");
    // Names a file that does not exist. It must add no image call, so the single one counted below
    // belongs to the second stamp.
    r.setFieldText(F::StampFilePath, dir.file("none.STP"));
    QImage seal(20, 20, QImage::Format_RGB32);
    seal.fill(Qt::red);
    // The format is given explicitly because the extension .STP does not tell Qt to write a PNG.
    ASSERT_TRUE(seal.save(dir.file("IMG600.STP"), "PNG"));
    r.setFieldText(F::StampFilePath2, dir.file("IMG600.STP"));
    SetPosition(2);
    // The slip origin at position 2 is (1200, 10400), so the margin has to change along with the
    // position.
    SetMargin(-1200, -10400);   // position 2: slip data origin (0, 0)
    EXPECT_EQ(PrintData(&r, 1), 0);
    log = job.take();
    EXPECT_EQ(count(log, "CoPrintLine("), 0) << "no cut marks at position 2";
    // Four lines stay in the usual column at x 1300; the fifth moves to x 3300 and the sixth is
    // dropped.
    EXPECT_EQ(count(log, "CoPrintText(1300, "), 4 + 3);
    EXPECT_GE(indexOf(log, "CoPrintText(3300, 6330, 4600, 1, 1, \"5\") = 0"), 0);
    EXPECT_EQ(count(log, "\"6\""), 0) << "six lines print five";
    EXPECT_EQ(count(log, "CoPrintImage("), 1);
    EXPECT_GE(indexOf(log, QString("CoPrintImage(600, 14000, 4900, \"%1\") = 0").arg(dir.file("IMG600.STP"))), 0);

    // Label: long remarks in two spread lines of 25 bytes.
    SetPosition(0);
    SetMargin(-19100, -10200);   // label origin (0, 0)
    // 26 + 10 + 4 = 40 bytes. The first line takes 25, and the other 15 are padded with 10 blanks
    // to 25, so both lines have the same byte count and get the same character width.
    const QByteArray remarks = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    r.setFieldText(F::CustomerRemarksD, QString::fromLatin1(remarks));
    r.setFieldNumber(F::LabelLayoutOption, 10);
    // 0x100 turns the label into a copy: the copy text stands in place of each of the three bar
    // codes, while the readable lines stay.
    EXPECT_EQ(PrintData(&r, 0x104), 0);
    log = job.take();
    EXPECT_GE(indexOf(log, "CoPrintText(200, 4150, 6500, 1, 1, \"ABCDEFGHIJKLMNOPQRSTUVWXY\") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoPrintText(200, 4400, 6500, 1, 1, \"Z0123456789abcd          \") = 0"), 0);
    EXPECT_EQ(count(log, "\"＊控え＊控え＊控え＊控え＊控え＊\""), 3);
    EXPECT_EQ(count(log, "CoBarcode39("), 0) << "a copy carries no bar codes";
    // The readable line shows the prefix in brackets; the bar code itself carries it without them,
    // as the original below shows.
    EXPECT_GE(indexOf(log, "CoPrintText(400, 4850, 8800, 1, 1, \"(3N)3A1234567 1000 \") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoPrintText(400, 6250, 8800, 1, 1, \"(3N)4RES-100K-0603 500 \") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoPrintText(400, 7650, 8800, 1, 1, \"(3N)5C1 M2\") = 0"), 0);

    EXPECT_EQ(PrintData(&r, 4), 0);
    log = job.take();
    // Same record and margins without 0x100: now the bars are drawn, and they hold the text with
    // its trailing blank.
    EXPECT_GE(indexOf(log, "CoBarcode39(1, 0, 400, 5250, 9200, 6100, \"3N3A1234567 1000 \") = 0"), 0);
    EXPECT_GE(indexOf(log, "CoBarcode39(1, 0, 400, 8050, 9200, 8900, \"3N5C1 M2\") = 0"), 0);

    // Bar codes that cannot be made (no digit fits a line): the original has none, and its copy
    // still says on every line that it is a copy.
    BarcodeInfoRecord noRoom;
    // With 0 as the limit for a line, no part that holds text fits.
    noRoom.Value[BarcodeInfoRecord::Digit] = 0;
    SetBarcodeInfo(&noRoom);
    EXPECT_EQ(PrintData(&r, 4), 0);
    log = job.take();
    EXPECT_EQ(count(log, "CoBarcode39("), 0);
    EXPECT_EQ(count(log, "\"＊控え＊控え＊控え＊控え＊控え＊\""), 0);
    EXPECT_EQ(PrintData(&r, 0x104), 0);
    log = job.take();
    EXPECT_EQ(count(log, "\"＊控え＊控え＊控え＊控え＊控え＊\""), 3);
    EXPECT_GE(indexOf(log, "CoPrintText(400, 4850, 8800, 1, 1, \"(3N)3A1234567 1000 \") = 0"), 0);
    // A fresh record holds the start values of a job, which undoes the limit of 0.
    const BarcodeInfoRecord start;
    SetBarcodeInfo(&start);
}

namespace {

// A job on the built-in "PDF" printer, A4 in the given orientation.
bool startPdfJob(bool landscape, const char *title)
{
    PrintStartRecord rec;
    rec.setFormFile(nalotest::sourcePath("platform/codraw/DUMMY.FED"));
    rec.setPrinterName(QString(8, ' '));
    // Marks orientation and paper size as the values that are set. As in the Windows DEVMODE
    // structure, 1 is portrait, 2 landscape, and paper size 9 is A4.
    rec.DevFields = 0x1 | 0x2;
    rec.DevValues[PrintStartRecord::DevOrientation] = landscape ? 2 : 1;
    rec.DevValues[PrintStartRecord::DevPaperSize] = 9;
    return PrintStart(&rec, title) == 0;
}

}  // namespace

TEST(DrawFormsPdf, slipAndLabelSheetsCarryReadableBarcodes)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    // The real printer system with its built-in PDF printer takes the place of a recorder, inside
    // a temporary registry, so the default printer set next does not outlast the test.
    printers::ScopedPrinterSystem scope(std::make_shared<printers::CupsPrinterSystem>());
    ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
    // Used as a file name prefix: when it is set, copies of both PDFs are kept for viewing.
    const QString keep = qEnvironmentVariable("NALO_KEEP_PDF");

    // Landscape A4: slip with its receipt part at position 1, slip alone at position 2.
    ASSERT_TRUE(printers::setPdfFolder(dir.file("slips")));
    DatafieldRecord r = sampleRecord();
    r.setFieldText(F::CustomerUseColumn, "ﾛｯﾄ 2612A\r\n検査成績書添付");
    r.setFieldText(F::UnitPriceS, "12.5");
    r.setFieldText(F::SubTotalS, "12,500");
    ASSERT_TRUE(startPdfJob(true, "slips"));
    // Set after the job has started, because PrintStart puts the position back to 0.
    SetPosition(1);
    EXPECT_EQ(PrintRuledLine(3), 0);
    EXPECT_EQ(PrintData(&r, 3), 0);
    SetPosition(2);
    // A different key for the second slip, so that its Z bar code can be told apart from the
    // first.
    r.setFieldText(F::PaymentKeyNo1, "B7654321");
    EXPECT_EQ(PrintRuledLine(1), 0);
    EXPECT_EQ(PrintData(&r, 1), 0);
    EXPECT_EQ(PrintEnd(), 0);
    const QString slips = pdfcheck::onlyPdf(dir.file("slips"));
    ASSERT_FALSE(slips.isEmpty());
    if (!keep.isEmpty())
        QFile::copy(slips, keep + "-slips.pdf");
    // A4 across is about 842 x 595 points; the pattern also accepts 841 and decimals.
    EXPECT_TRUE(pdfcheck::run("pdfinfo", {slips}).contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595")));
    // The "Z" bar codes (97 to 177 mm across, at 85 and 190 mm down).
    EXPECT_EQ(pdfcheck::barcodes(slips, 1, 2000, 1980, 2300, 2760, dir.file("z")),
              (QStringList{"CODE-39:ZA1234567", "CODE-39:ZB7654321"}));
    // The receipt part's three lines (199 to 283 mm across, 21 to 75 mm down).
    EXPECT_EQ(pdfcheck::barcodes(slips, 1, 4500, 380, 2440, 1840, dir.file("receipt")),
              (QStringList{"CODE-39:3N3A1234567 1000 ", "CODE-39:3N4RES-100K-0603  ", "CODE-39:3N5C1 M2"}));

    // Portrait A4: six labels, then a goods-tag sheet.
    ASSERT_TRUE(printers::setPdfFolder(dir.file("labels")));
    ASSERT_TRUE(startPdfJob(false, "labels"));
    for (int p = 1; p <= 6; ++p) {
        SetPosition(p);
        // zbar reports equal symbols once: every label's lines differ.
        r.setFieldText(F::BarcodeQuantity, QStringLiteral("100%1").arg(p));
        // Within one label the first two lines differ by their quantities and the third by
        // CustomBar, so position 3 yields 1003, 503 and C3.
        r.setFieldText(F::BarcodeQuantity2, QStringLiteral("50%1").arg(p));
        r.setFieldText(F::CustomBar, QStringLiteral("C%1").arg(p));
        EXPECT_EQ(PrintRuledLine(4), 0);
        EXPECT_EQ(PrintData(&r, 4), 0);
    }
    // A new page keeps the position at 6; the loop below sets it again before drawing.
    EXPECT_EQ(NewPage(), 0);
    r.setFieldText(F::TranOrderQTYS, "500");
    r.setFieldText(F::TranOrderQTYBar, "500");
    r.setFieldText(F::TranDateShipmentS, "26/12/14");
    // The date is held twice: with slashes for reading, and as six digits for the bar code, which
    // just fit the field of 7 bytes with its NUL.
    r.setFieldText(F::TranDateShipmentBar, "261214");
    for (int p = 1; p <= 2; ++p) {
        SetPosition(p);
        // The key and the remark change with each tag, as each goes into one of its two bar codes.
        r.setFieldText(F::PaymentKeyNo, QStringLiteral("A123456%1").arg(p));
        r.setFieldText(F::TranBikoS, QStringLiteral("LOT%1").arg(p));
        EXPECT_EQ(PrintRuledLine(0x804), 0);
        EXPECT_EQ(PrintData(&r, 0x804), 0);
    }
    EXPECT_EQ(PrintEnd(), 0);
    const QString labels = pdfcheck::onlyPdf(dir.file("labels"));
    ASSERT_FALSE(labels.isEmpty());
    if (!keep.isEmpty())
        QFile::copy(labels, keep + "-labels.pdf");
    // The newline in the pattern keeps 20 or more pages from passing as 2.
    EXPECT_TRUE(pdfcheck::run("pdfinfo", {labels}).contains(QRegularExpression("Pages:\\s+2\\n")));
    // Positions 1 and 2, the top row: their bar codes lie 50 to 87 mm down.
    QStringList top = pdfcheck::barcodes(labels, 1, 0, 1000, 4960, 1200, dir.file("labels"));
    // Two labels with three lines each. The list is ordered by text, not by place on the page, so
    // equal line types of both labels stand next to each other.
    EXPECT_EQ(top, (QStringList{"CODE-39:3N3A1234567 1001 ", "CODE-39:3N3A1234567 1002 ",
                                "CODE-39:3N4RES-100K-0603 501 ", "CODE-39:3N4RES-100K-0603 502 ", "CODE-39:3N5C1 M2",
                                "CODE-39:3N5C2 M2"}));
    // The numbers are page, left, top, width and height in pixels. At 600 dots per inch 4960 is
    // the full 210 mm of A4, and 1300 is the top 55 mm, where the bar codes of both tags lie.
    EXPECT_EQ(pdfcheck::barcodes(labels, 2, 0, 0, 4960, 1300, dir.file("tags")),
              (QStringList{"CODE-39:A1234561 500", "CODE-39:A1234562 500", "CODE-39:LOT1 500 261214",
                           "CODE-39:LOT2 500 261214"}));
}
