/*
 * Drives the drawing calls and checks three things: the return value, the library calls that
 * codraw::Recorder logs as text, and the function name and message that GetError hands back. A job
 * runs from PrintStart through the drawing calls to PrintEnd or PrintCancel. The engine keeps its
 * state between calls and therefore between tests, so a test must close its job and put back what
 * PrintStart does not reset, namely the bar code offsets. One test swaps the recorder for a fake
 * printer system to make the end of a job fail.
 */
#include "SUBMODULE/drawing/JorvDraw.h"
#include "SUBMODULE/drawing/DrawEngine.h"
#include "common/SjisText.h"
#include "platform/codraw/CoDraw.h"
#include "platform/printers/FakePrinters.h"
#include "testing/NaloTest.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace jorvdraw;

namespace {

// The engine takes its texts as Shift-JIS bytes, so Japanese literals are encoded before a call.
QByteArray sj(const QString &s) { return sjis::encode(s); }

// The printer name is made of blanks, which stands for the default printer; a test that needs a
// certain printer overwrites it.
PrintStartRecord jobRecord(const QString &form = nalotest::sourcePath("platform/codraw/DUMMY.FED"))
{
    PrintStartRecord r;
    r.setFormFile(form);
    r.setPrinterName(QString(10, QLatin1Char(' ')));
    return r;
}

// Returns the library function that set the last status, and its message. GetError delivers
// Shift-JIS bytes, hence the decoding.
std::pair<QString, QString> lastError()
{
    char name[64], message[512];
    GetError(name, sizeof name, message, sizeof message);
    return {QString::fromLatin1(name), sjis::decode(message)};
}

// A job on the recorder; the log starts empty after PrintStart.
struct RecordedJob {
    // As a member, the recorder is in place before the constructor body starts the job and is
    // destroyed only after the destructor body has ended it, so both calls reach it.
    codraw::Recorder rec;
    RecordedJob()
    {
        const PrintStartRecord r = jobRecord();
        // EXPECT is used because the ASSERT macros cannot stand in a constructor; the test body
        // still runs if the start fails.
        EXPECT_EQ(PrintStart(&r, "test"), 0);
        rec.clear();
    }
    // Closing the job here keeps it from staying open in the shared engine state when a test
    // returns early.
    ~RecordedJob() { PrintEnd(); }
};

// A page job whose end fails, as a spooler that refuses the job.
class FailingEndSystem : public printers::FakePrinterSystem {
public:
    // Lets the base class start the real fake job and wraps it. Drawing and page changes pass
    // straight through, so the job behaves normally until it is ended.
    std::unique_ptr<printers::PageJob> startPageJob(const QString &name, const QString &docName,
                                                    const printers::PageSetup &setup) override
    {
        struct Job : printers::PageJob {
            std::unique_ptr<printers::PageJob> inner;
            QPagedPaintDevice *device() override { return inner->device(); }
            bool newPage() override { return inner->newPage(); }
            // The inner job is cancelled first so that it does not stay open behind the reported
            // failure.
            bool end() override { inner->cancel(); return false; }
            void cancel() override { inner->cancel(); }
        };
        auto job = std::make_unique<Job>();
        job->inner = FakePrinterSystem::startPageJob(name, docName, setup);
        // The wrapper calls inner without a check, so a job that could not be started has to be
        // passed on as null.
        if (!job->inner)
            return nullptr;
        return job;
    }
};

}  // namespace

TEST(DrawEngineJobs, aMissingFormFileLeavesNoJobAndTheTextsOfTheOpening)
{
    codraw::Recorder rec;
    nalotest::TempDir dir;
    SetBarcodeMargin(30, 40);
    const PrintStartRecord r = jobRecord(dir.file("none.FED"));
    // PrintStart returns the status of the library call that failed, and GetError names that call.
    EXPECT_EQ(PrintStart(&r, "t"), -3);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoInitName"), QStringLiteral("-3 : ﾌｧｰﾑﾌｧｲﾙ ｵｰﾌﾟﾝ ｴﾗｰ")));
    EXPECT_FALSE(engineState().jobOpen);
    // The library itself refuses to draw without a job, and this newer failure replaces the one
    // from the opening.
    EXPECT_EQ(PrintLine(0, 0, 100, 100), -1);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoPrintLine"), QStringLiteral("-1 : 初期化処理未実行")));
    // PrintStart leaves bar code offsets alone, so they would carry over into the next test.
    SetBarcodeMargin(0, 0);
}

TEST(DrawEngineJobs, printStartResetsOffsetsPositionAndBarcodeValuesButNotBarcodeOffsets)
{
    codraw::Recorder rec;
    SetMargin(500, 300);
    EXPECT_EQ(SetPosition(4), 0);
    BarcodeInfoRecord info;
    // Seven distinct values, 10 to 16, none of which equals a start value at the same index, so a
    // value that was not reset shows up.
    for (int i = 0; i < 7; ++i)
        info.Value[i] = 10 + i;
    SetBarcodeInfo(&info);
    SetBarcodeMargin(70, -20);
    const PrintStartRecord r = jobRecord();
    ASSERT_EQ(PrintStart(&r, "t"), 0);
    EngineState s = engineState();
    EXPECT_TRUE(s.jobOpen);
    EXPECT_EQ(s.formOffsetX, 0);
    EXPECT_EQ(s.formOffsetY, 0);
    EXPECT_EQ(s.sheetPosition, 0);
    const int32_t start[7] = {3, -1, 0, 0, 0, 0, 28};
    EXPECT_TRUE(std::equal(start, start + 7, s.barcodeInfo));
    // The form offsets 500 and 300 are gone, but these survive the start of the job.
    EXPECT_EQ(s.barcodeOffsetX, 70);
    EXPECT_EQ(s.barcodeOffsetY, -20);

    EXPECT_EQ(SetPosition(1), 0);
    // Positions run from 0 to 6. A refused value leaves the earlier one, here 1, in place.
    EXPECT_EQ(SetPosition(7), -1);
    EXPECT_EQ(SetPosition(-1), -1);
    EXPECT_EQ(engineState().sheetPosition, 1);
    EXPECT_EQ(NewPage(), 0);
    EXPECT_EQ(engineState().sheetPosition, 1) << "a page leaves the position";
    EXPECT_EQ(PrintEnd(), 0);
    EXPECT_FALSE(engineState().jobOpen);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoTerm"), QStringLiteral("0 : 正常終了")));
    // Ending again: the library has no job.
    EXPECT_EQ(PrintCancel(), -1);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoAbort"), QStringLiteral("-1 : 初期化処理未実行")));
    SetBarcodeMargin(0, 0);
    // Compares just the name and its bracket, 19 characters, since the arguments do not matter
    // here. The recorder existed before SetMargin, SetPosition and SetBarcodeInfo, so this also
    // shows that they make no library call of their own.
    EXPECT_EQ(rec.lines().first().left(19), QStringLiteral("CoSetPrinterDriver("));
}

TEST(DrawEngineJobs, aFailingEndStillClosesTheJob)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    // No recorder in this test: the calls run through to a page job of the fake printer system,
    // whose end() returns false.
    auto fake = std::make_shared<FailingEndSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter("Office"));
    fake->pageJobFolder = dir.path();
    printers::ScopedPrinterSystem scope(fake);
    PrintStartRecord r = jobRecord();
    // The name must match the listed printer, or the job would not go to it.
    r.setPrinterName("Office");
    ASSERT_EQ(PrintStart(&r, "t"), 0);
    PrintText(100, 100, 2000, 1, 1, "X", 12, 0);
    // The false from end() comes back as status -5 of CoTerm, and the engine must still drop the
    // job.
    EXPECT_EQ(PrintEnd(), -5);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoTerm"), QStringLiteral("-5 : 印刷ｴﾗｰ")));
    EXPECT_FALSE(engineState().jobOpen);
    EXPECT_EQ(PrintStart(&r, "again"), 0) << "a new job can start";
    // The wrapper's cancel() does not fail, so the second job can be closed this way.
    EXPECT_EQ(PrintCancel(), 0);
}

TEST(DrawEngineJobs, statusTextsOfTheTable)
{
    // The text depends on both the function and the status: -5 is a lack of spool space for
    // CoPrintOut but a print error for CoTerm. A status without a text of its own gives the
    // unknown-error text, as -9 does for CoPrintImage, where -8 still has one.
    struct Row { const char *function; int status; const char *text; };
    const Row rows[] = {
        {"CoPrintOut", -12, "-12 : 不明なｴﾗｰ"},
        {"CoPrintOut", -5, "-5 : ｽﾌﾟｰﾙ用 ﾃﾞｨｽｸ領域 不足"},
        {"CoTerm", -5, "-5 : 印刷ｴﾗｰ"},
        {"CoTerm", 0, "0 : 正常終了"},
        {"CoInitName", -3, "-3 : ﾌｧｰﾑﾌｧｲﾙ ｵｰﾌﾟﾝ ｴﾗｰ"},
        {"CoInitName", -11, "-11 : 印刷ｼﾞｮﾌﾞ 開始 ｴﾗｰ"},
        {"CoSetPrinterDriver", -1, "-1 : 初期化関数 実行済"},
        {"CoPrintImage", -6, "-6 : 描画 ｴﾗｰ"},
        {"CoPrintImage", -8, "-8 : 不正なﾌｧｲﾙ形式"},
        {"CoPrintImage", -9, "-9 : 不明なｴﾗｰ"},
        {"CoBarcode39", -3, "-3 : ﾊﾞｰｺｰﾄﾞ ｴﾗｰ"},
        {"CoPrintPolygon", -2, "-2 : ﾒﾓﾘ 確保 ｴﾗｰ"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(statusText(r.function, r.status), QString::fromUtf8(r.text)) << r.function << " " << r.status;
}

TEST(DrawEngineJobs, getErrorNeverWritesPastItsAreas)
{
    // libraryCall stores a function name and status as the last error without drawing anything, so
    // message lengths can be chosen freely.
    libraryCall("CoInitName", -4);   // "-4 : ﾌﾟﾘﾝﾀﾃﾞﾊﾞｲｽ ｺﾝﾃｷｽﾄ 取得ｴﾗｰ"
    char name[6];
    char message[13];
    std::memset(name, 'x', sizeof name);
    std::memset(message, 'x', sizeof message);
    // The sizes passed are one less than the arrays, which leaves a final x in each as a sentinel.
    // Size 5 gives the name 4 characters and the NUL.
    EXPECT_EQ(GetError(name, 5, message, 12), 0);
    EXPECT_STREQ(name, "CoIn");
    EXPECT_EQ(name[5], 'x');
    // "-4 : " then half-width katakana (one byte each): 11 bytes and the NUL.
    EXPECT_EQ(sjis::decode(message), QStringLiteral("-4 : ﾌﾟﾘﾝﾀﾃ"));
    EXPECT_EQ(message[12], 'x');
    libraryCall("CoPrintText", -3);
    char dbl[8];
    std::memset(dbl, 'x', sizeof dbl);
    libraryCall("CoTerm", 0);   // "0 : 正常終了": the cut never leaves half of 正
    // A null area with size 0 skips the name. Size 6 leaves 5 bytes for text: the prefix takes 4,
    // and the next character needs 2, so it is dropped whole.
    GetError(nullptr, 0, dbl, 6);
    EXPECT_STREQ(dbl, "0 : ");
    // The work buffer is one fixed area, the same on repeated calls.
    EXPECT_EQ(GetWorkbuffer(), GetWorkbuffer());
    EXPECT_NE(GetWorkbuffer(), nullptr);
}

TEST(DrawEngineJobs, shuttingDownCancelsAnOpenJob)
{
    codraw::Recorder rec;
    const PrintStartRecord r = jobRecord();
    ASSERT_EQ(PrintStart(&r, "t"), 0);
    // Emptied so that the log holds only what the shutdown does.
    rec.clear();
    detail::shutdown();
    EXPECT_FALSE(engineState().jobOpen);
    EXPECT_EQ(rec.lines(), QStringList{"CoAbort() = 0"});
    detail::shutdown();
    EXPECT_EQ(rec.lines().size(), 1) << "no job, nothing to cancel";
}

// The low byte of flags is the size in points, turned into hundredths of a millimetre and cut to a
// whole number: 12 * 2540 / 72 = 423, 14 gives 493 and 16 gives 564. The font width is that of a
// double-byte cell, so a text of n bytes needs n / 2 cells.
TEST(DrawEngineText, cellsFromSizeLengthAndFlags)
{
    RecordedJob job;
    const QString face = QStringLiteral("\"ＭＳ ゴシック\"");
    // Width is the smaller of the cell height and 2 * length / bytes: 20 bytes in 2000 give 200.
    // With 0x100 a short text is widened instead, so 3 bytes in 1500 give 1000, and with 0x200 the
    // width stays as it is. In the 0x810 row the size is 0x10 = 16, so the width is 564 while the
    // height is the caller's 1000.
    struct Row { int32_t length; QByteArray text; int32_t flags; int32_t height; int w, h; };
    const Row rows[] = {
        {5000, "A", 12, 0, 423, 423},
        {5000, "A", 14, 0, 493, 493},
        {5000, "A", 16, 0, 564, 564},
        {2000, QByteArray(20, '1'), 12, 0, 200, 423},        // narrowed to fit
        {1500, "123", 0x100 | 14, 0, 1000, 493},            // widened
        {1500, QByteArray(30, '1'), 0x100 | 14, 0, 493, 493}, // widen never narrows
        {100, QByteArray(30, '1'), 0x200 | 14, 0, 493, 493},  // kept
        {8400, "*3N3ABC*", 0x810, 1000, 564, 1000},          // caller's height
        {100, "", 12, 0, 423, 423},                          // empty text: nothing to fit
    };
    for (const Row &r : rows) {
        job.rec.clear();
        EXPECT_EQ(DrawTextPrimitive(100, 200, r.length, r.height, 1, 1, r.text.constData(), gothicFace(), r.flags, 0), 0);
        // An ASSERT, because the two lines are indexed below.
        ASSERT_EQ(job.rec.lines().size(), 2);
        EXPECT_EQ(job.rec.lines()[0], QStringLiteral("CoCreateFont(%1, %2, 0, 0, 0, 1, 0, 0, %3) = 0").arg(r.w).arg(r.h).arg(face))
            << r.text.constData();
        EXPECT_EQ(job.rec.lines()[1],
                  QStringLiteral("CoPrintText(100, 200, %1, 1, 1, \"%2\") = 0").arg(r.length).arg(QString::fromLatin1(r.text)));
    }
    // A double-byte character counts two bytes; the title style goes to the font.
    job.rec.clear();
    // Three characters are six bytes, so the width is 2 * 1000 / 6 = 333.
    EXPECT_EQ(PrintText(0, 0, 1000, 2, 3, sj(QStringLiteral("納品書")).constData(), 12, 1), 0);
    EXPECT_EQ(job.rec.lines(), (QStringList{QStringLiteral("CoCreateFont(333, 423, 0, 1, 0, 1, 0, 0, %1) = 0").arg(face),
                                            "CoPrintText(0, 0, 1000, 2, 3, \"納品書\") = 0"}));
    // A failing font ends the call before the text.
    job.rec.clear();
    // Size 0 together with height 0 leaves no font height, and the library refuses the font.
    EXPECT_EQ(DrawTextPrimitive(0, 0, 1000, 0, 1, 1, "A", gothicFace(), 0, 0), -2);
    EXPECT_EQ(job.rec.lines().size(), 1);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoCreateFont"), QStringLiteral("-2 : ﾊﾟﾗﾒｰﾀ ｴﾗｰ")));
}

// A filled figure makes three library calls: set the pattern, draw, set pattern 1 again. Later
// figures thus do not inherit a pattern. A plain line sets none.
TEST(DrawEngineFigures, patternDrawPatternBack)
{
    RecordedJob job;
    const int32_t tri[] = {100, 200, 0, 150, 0, 250};
    EXPECT_EQ(PrintBox(0, 900, 1000, 8900, 150, 10), 0);
    EXPECT_EQ(PrintPolygon(3, tri, 0), 0);
    EXPECT_EQ(PrintCircle(10, 20, 30, 40, 1), 0);
    EXPECT_EQ(PrintLine(1, 2, 3, 4), 0);
    // A refused pattern skips the drawing but not the return to pattern 1. The status of that last
    // call is not stored, or its 0 would hide the -3.
    EXPECT_EQ(PrintBox(0, 0, 10, 10, 0, 9), -3);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoSetPattern"), QStringLiteral("-3 : 設定 ｴﾗｰ")));
    EXPECT_EQ(SetPrintColor(0x0000FF), 0);
    // -1 goes out as 16777215, which is 0xFFFFFF, and with 3 instead of 2 in the call before it.
    EXPECT_EQ(SetPrintColor(-1), 0);
    const QStringList expected = {
        "CoSetPattern(10) = 0", "CoPrintBox(0, 900, 1000, 8900, 150) = 0", "CoSetPattern(1) = 0",
        "CoSetPattern(0) = 0", "CoPrintPolygon(3, 100, 200, 0, 150, 0, 250) = 0", "CoSetPattern(1) = 0",
        "CoSetPattern(1) = 0", "CoPrintCircle(10, 20, 30, 40) = 0", "CoSetPattern(1) = 0",
        "CoPrintLine(1, 2, 3, 4) = 0",
        "CoSetPattern(9) = -3", "CoSetPattern(1) = 0",
        "CoSetLong(12, 2) = 0", "CoSetLong(10, 255) = 0",
        "CoSetLong(12, 3) = 0", "CoSetLong(10, 16777215) = 0",
    };
    EXPECT_EQ(job.rec.lines(), expected);
    EXPECT_EQ(lastError().first, QStringLiteral("CoSetPattern")) << "the colour calls store nothing";
}

TEST(DrawEngineCode39, textTest)
{
    // Lower case is accepted and folded to upper case. The asterisk is refused because Code 39
    // uses it as its start and stop character. A refused text converts to an empty one, just like
    // an empty text, so only IsCode39Text tells the two apart.
    struct Row { QByteArray text; bool valid; QByteArray code39; };
    const Row rows[] = {
        {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-+.$/% ", true, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-+.$/% "},
        {"   ", true, "   "},
        {"ab-1", true, "AB-1"},
        {"", true, ""},
        {sj(QStringLiteral("Aア")), false, ""},
        {"A*B", false, ""},
        {"A?", false, ""},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(IsCode39Text(r.text.constData()), r.valid) << r.text.constData();
        EXPECT_EQ(ToCode39Text(r.text.constData()), r.code39) << r.text.constData();
    }
}

TEST(DrawEngineCode39, barcodeSettingsGoToTheLibraryOnlyWithABarType)
{
    RecordedJob job;
    // Without any SetBarcodeInfo the start values of the job are sent ahead of the bar code.
    EXPECT_EQ(Barcode39(1, 0, 100, 200, 8000, 1000, "Z123"), 0);
    BarcodeInfoRecord zero;
    // A first value of 0 suppresses the settings call, while -1 further down does not.
    zero.Value[0] = 0;
    SetBarcodeInfo(&zero);
    EXPECT_EQ(Barcode39(1, 0, 100, 200, 8000, 1000, "Z12"), 0);
    const int32_t absolute[7] = {-1, 3, 2, 9, 6, 15, 23};
    BarcodeInfoRecord abs;
    std::copy(absolute, absolute + 7, abs.Value);
    SetBarcodeInfo(&abs);
    // Barcode39 does not check the text itself: it reaches the library, whose refusal is returned.
    EXPECT_EQ(Barcode39(1, 0, 100, 200, 8000, 1000, "A?"), -3);
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoBarcode39"), QStringLiteral("-3 : ﾊﾞｰｺｰﾄﾞ ｴﾗｰ")));
    const QStringList expected = {
        "CoSetBarInfo(3, -1, 0, 0, 0, 0, 28) = 0",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"Z123\") = 0",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"Z12\") = 0",
        "CoSetBarInfo(-1, 3, 2, 9, 6, 15, 23) = 0",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"A?\") = -3",
    };
    EXPECT_EQ(job.rec.lines(), expected);
}

TEST(DrawEngineCode39, barTypeZeroSendsNoSettingsAndReportsSuccess)
{
    RecordedJob job;
    BarcodeInfoRecord zero;
    zero.Value[0] = 0;
    SetBarcodeInfo(&zero);
    // Plants an older failure, so the success text can only come from the bar code call.
    libraryCall("CoPrintLine", -3);
    EXPECT_EQ(Barcode39(1, 0, 0, 0, 1000, 1000, "A"), 0);
    EXPECT_EQ(job.rec.lines(), QStringList{"CoBarcode39(1, 0, 0, 0, 1000, 1000, \"A\") = 0"});
    EXPECT_EQ(lastError(), std::make_pair(QStringLiteral("CoBarcode39"), QStringLiteral("0 : 正常終了")));
}

TEST(DrawEngineCode39, makeBarcodeLines)
{
    struct Row {
        const char *what;
        QByteArray a, b, c, d, e, f;
        int g, t;
        int status;
        QByteArray h1, h2, h3, b1, b2, b3;
    };
    // Nine single bytes and one double-byte character make 11 bytes, one more than the line of 10
    // in the last row. The whole character moves on, leaving 9. In the bar lines this part is not
    // Code 39 text and becomes empty, so those lines are laid out on their own and need no move.
    const QByteArray dblTail = sj(QStringLiteral("ABCDEFGHIテ"));
    // On status -1 the content of the bar lines varies: empty when a single part is too long,
    // filled when only the total is. Callers have to go by the status.
    const Row rows[] = {
        {"first example: line 1's excess goes to line 3", "1234567890123456789012", "ABCDEFGHIJ", "12345", "KLM", "678",
         "NOP", 28, 0, 0, "1234567890123456789012 ABCDE", "12345 KLM ", "FGHIJ 678 NOP", "1234567890123456789012 ABCDE",
         "12345 KLM ", "FGHIJ 678 NOP"},
        {"second example: rotation, human lines marked", "ABC", "DEFG", "0123456789ABCDEF", "GHIJKLMNOPQRSTUVW",
         "2222222222222", "33333333333333", 28, 0, 0, "ABC DEFG RSTUVW *", "0123456789ABCDEF GHIJKLMNOPQ*",
         "2222222222222 33333333333333*", "ABC DEFG RSTUVW ", "0123456789ABCDEF GHIJKLMNOPQ",
         "2222222222222 33333333333333"},
        {"lines 1 and 2 over", "ABCDEFGHIJ", "K", "0123456789", "X", "", "", 10, 0, 0, "ABCDEFGHIJ", "0123456789",
         " K  X  ", "ABCDEFGHIJ", "0123456789", " K  X  "},
        {"lines 1 and 3 over", "ABCDEFGH", "IJ", "1", "2", "345", "6789ABC", 10, 0, 0, "ABCDEFGH I", "1 2 345 ",
         "J 6789ABC", "ABCDEFGH I", "1 2 345 ", "J 6789ABC"},
        {"line 3 over", "A", "B", "C", "D", "12", "34567890", 10, 0, 0, "A B ", "C D 12 ", "34567890", "A B ",
         "C D 12 ", "34567890"},
        {"line 2 over", "A", "B", "0123456789", "X", "1", "2", 10, 0, 0, "A B ", "0123456789", " X 1 2", "A B ",
         "0123456789", " X 1 2"},
        {"upper case in bar lines only, ? empties its part", "abc", "A?B", "c", "d", "e", "f", 28, 0, 0, "abc A?B ",
         "c d ", "e f", "ABC  ", "C D ", "E F"},
        {"t = 1 adds a blank", "1", "2", "3", "4", "5", "6", 28, 1, 0, "1 2 ", "3 4 ", "5 6 ", "1 2 ", "3 4 ", "5 6 "},
        {"t = 1 counts against f", "", "", "", "", "", "123", 3, 1, -1, "  ", "  ", " 123 ", "", "", ""},
        {"without t f fits", "", "", "", "", "", "123", 3, 0, 0, "  ", "   ", "123", "  ", "   ", "123"},
        {"part 1 too long", "12345678901", "", "", "", "", "", 10, 0, -1, "12345678901  ", "  ", " ", "", "", ""},
        {"three lines too long together", "12345", "678901234", "", "", "", "", 5, 0, -1, "12345 678901234 ", "  ",
         " ", "12345 678901234 ", "  ", " "},
        {"a double-byte character is never cut", dblTail, "123456789", "1", "2", "3", "4", 10, 0, 0, "ABCDEFGHI",
         "1 2 ", sj(QStringLiteral("テ 123456789 3 4")), " 123456789", "1 2 ", " 3 4"},
    };
    for (const Row &r : rows) {
        char human[400], bar[400];
        // The fill shows a missing NUL, since nothing in the buffers is zero beforehand.
        std::memset(human, 'x', sizeof human);
        std::memset(bar, 'x', sizeof bar);
        EXPECT_EQ(makeBarcode(r.a, r.b, r.c, r.d, r.e, r.f, human, bar, r.g, r.t), r.status) << r.what;
        EXPECT_EQ(QByteArray(human), r.h1) << r.what;
        EXPECT_EQ(QByteArray(human + 100), r.h2) << r.what;
        EXPECT_EQ(QByteArray(human + 200), r.h3) << r.what;
        EXPECT_EQ(QByteArray(bar), r.b1) << r.what;
        EXPECT_EQ(QByteArray(bar + 100), r.b2) << r.what;
        EXPECT_EQ(QByteArray(bar + 200), r.b3) << r.what;
        // The slot after the third line is ended as well.
        EXPECT_EQ(human[300], '\0');
        EXPECT_EQ(bar[300], '\0');
    }
}
