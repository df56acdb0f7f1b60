/*
 * Pins down what the drawing calls answer and what the log keeps of them, then checks the Code 39
 * helpers on their own. A Recorder gathers one text line for each call, an Area supplies the work
 * area, and CoInitName opens a job on it that lasts until CoTerm or CoAbort. Where a test compares
 * the log as a whole it clears the log after the opening, so the expected list starts at the first
 * drawing call. Files that the calls read are written into a temporary directory first.
 */
#include "CoDrawJob.h"
#include "platform/codraw/Code39.h"

#include <QImage>

using namespace codraw;
using namespace codrawtest;

TEST(CoDrawRecorder, everyCallWithoutAJobOrWithANullHandleGivesMinusOne)
{
    Recorder rec;
    Area area;
    char msg[50];
    const int32_t pts[] = {0, 0, 10, 0, 0, 10};
    const int32_t bar[7] = {3, -1, 0, 0, 0, 0, 28};
    // Three handles without a job: a real work area on which nothing was opened, a null pointer,
    // and the address of a plain char buffer.
    for (WorkArea *wa : {area.wa, static_cast<WorkArea *>(nullptr), reinterpret_cast<WorkArea *>(&msg)}) {
        // Cleared for each handle, so that the count at the end belongs to this round alone.
        rec.clear();
        EXPECT_EQ(CoPrintOut(wa), -1);
        EXPECT_EQ(CoTerm(wa), -1);
        EXPECT_EQ(CoAbort(wa), -1);
        EXPECT_EQ(CoCreateFont(0, 423, 0, 0, 0, 1, 0, 0, "x", wa), -1);
        EXPECT_EQ(CoPrintText(0, 0, 100, 1, 1, "A", wa), -1);
        EXPECT_EQ(CoSetLine(0, 1, wa), -1);
        EXPECT_EQ(CoSetPattern(1, wa), -1);
        EXPECT_EQ(CoSetLong(12, 3, wa), -1);
        EXPECT_EQ(CoPrintLine(0, 0, 1, 1, wa), -1);
        EXPECT_EQ(CoPrintBox(0, 0, 1, 1, 0, wa), -1);
        EXPECT_EQ(CoPrintCircle(0, 0, 1, 1, wa), -1);
        EXPECT_EQ(CoPrintPolygon(3, pts, wa), -1);
        EXPECT_EQ(CoSetBarInfo(bar, wa), -1);
        EXPECT_EQ(CoBarcode39(1, 0, 0, 0, 100, 100, "A", msg, sizeof msg, wa), -1);
        EXPECT_EQ(CoPrintImage(600, 0, 0, "x.png", wa), -1);
        EXPECT_EQ(CoChangeForm("x", wa), -1);
        EXPECT_EQ(CoPrintForm("", wa), -1);
        EXPECT_EQ(CoPrintDataField("Da", "1", wa), -1);
        EXPECT_EQ(CoPrintBarcodeField("Ba", "1", msg, sizeof msg, wa), -1);
        // Nineteen calls were made above, and a refused call is logged like an accepted one.
        EXPECT_EQ(rec.lines().size(), 19);
    }
    // A handle that is not a work area is never written to.
    EXPECT_EQ(CoInitName(PrintJob, dummyForm().constData(), "", reinterpret_cast<WorkArea *>(&msg), "t"), -1);
}

TEST(CoDrawRecorder, jobOpeningRefusesBadFormsAndArguments)
{
    nalotest::TempDir dir;
    writeFile(dir.file("foreign.FED"), QByteArray("\x01\x02FORM V3\n", 10));
    // The first line is that of the valid forms below; the line figure has three numbers where the
    // one in far.FED has four.
    writeFile(dir.file("bad.FED"), "NALOFORM 1\nline 1 2 3\n");
    const QByteArray foreign = dir.file("foreign.FED").toLocal8Bit(), bad = dir.file("bad.FED").toLocal8Bit();
    const QByteArray missing = dir.file("none.FED").toLocal8Bit();
    // No file has this name either, so the -2 instead of the -3 for a missing file shows that the
    // length is judged first.
    const QByteArray tooLong(128, 'a');
    // Differs from PrintJob, whose values the log line at the end of this test spells out, just in
    // the third value: 3 instead of 1.
    const int32_t preview3[10] = {0, 0, 3, 100, 0, 0, 0, 0, 0, 0};
    const QByteArray dummy = dummyForm();

    struct Case { const int32_t *values; const char *form; int status; };
    const Case cases[] = {
        {PrintJob, missing.constData(), -3},
        {PrintJob, foreign.constData(), -10},
        {PrintJob, bad.constData(), -5},
        {PrintJob, tooLong.constData(), -2},
        {preview3, dummy.constData(), -1},
        {nullptr, dummy.constData(), -8},
    };
    Recorder rec;
    Area area;
    // The cases share one work area, so each refusal must leave it without a job; the CoPrintLine
    // after it proves that.
    for (const Case &c : cases) {
        EXPECT_EQ(CoInitName(c.values, c.form, "", area.wa, "t"), c.status) << c.form;
        EXPECT_EQ(CoPrintLine(0, 0, 1, 1, area.wa), -1) << "no job after " << c.status;
    }
    EXPECT_EQ(CoInitName(PrintJob, dummyForm().constData(), "", area.wa, "t"), 0);
    // The refused second opening must not disturb the first job: the CoTerm below still returns 0,
    // and the one after it finds no job left.
    EXPECT_EQ(CoInitName(PrintJob, dummyForm().constData(), "", area.wa, "t"), -11) << "one job at a time";
    EXPECT_EQ(CoSetPrinterDriver(0, nullptr, area.wa), -1) << "driver settings only before the job";
    EXPECT_EQ(CoTerm(area.wa), 0);
    EXPECT_EQ(CoTerm(area.wa), -1);
    // The first case gives the first line: the ten values, the form and the two other texts, but
    // not the work area.
    EXPECT_EQ(rec.lines().first(),
              QStringLiteral("CoInitName(0, 0, 1, 100, 0, 0, 0, 0, 0, 0, \"%1\", \"\", \"t\") = -3").arg(QString::fromLocal8Bit(missing)));
}

TEST(CoDrawRecorder, drawingCallsAreLoggedWithTheirStatus)
{
    Recorder rec;
    Area area;
    ASSERT_EQ(CoInitName(PrintJob, dummyForm().constData(), "", area.wa, "t"), 0);
    // Drops the line of CoInitName, which the expected list does not hold.
    rec.clear();
    char msg[52];
    // A known filler in the message buffer makes visible which bytes the barcode calls write.
    std::memset(msg, 'x', sizeof msg);
    const int32_t tri[] = {100, 200, 0, 150, 0, 250};
    // The first value -1 is accepted with 3 behind it and refused with 0 behind it, as badAbsolute
    // shows; a first value of 0 is refused as well.
    const int32_t absolute[7] = {-1, 3, 2, 9, 6, 15, 23};
    const int32_t zeroType[7] = {0, -1, 0, 0, 0, 0, 28};
    const int32_t badAbsolute[7] = {-1, 0, 2, 9, 6, 15, 23};
    CoSetLine(0, 1, area.wa);
    CoSetLine(5, 1, area.wa);
    CoSetPattern(10, area.wa);
    CoSetPattern(8, area.wa);
    CoPrintBox(0, 900, 1000, 8900, 150, area.wa);
    CoPrintPolygon(3, tri, area.wa);
    CoPrintCircle(10, 20, 30, 40, area.wa);
    CoSetLong(12, 2, area.wa);
    CoSetLong(12, 4, area.wa);
    CoSetLong(77, 0, area.wa);
    CoCreateFont(200, 423, 0, 1, 0, 1, 0, 0, sj(QStringLiteral("ＭＳ ゴシック")).constData(), area.wa);
    CoCreateFont(0, 0, 0, 0, 0, 1, 0, 0, "x", area.wa);
    CoPrintText(1900, 400, 6800, 1, 1, sj(QStringLiteral("納品書 A")).constData(), area.wa);
    CoPrintText(1900, 400, 6800, 3, 1, "A", area.wa);
    CoSetBarInfo(absolute, area.wa);
    CoSetBarInfo(zeroType, area.wa);
    CoSetBarInfo(badAbsolute, area.wa);
    CoBarcode39(1, 0, 100, 200, 8000, 1000, "3n3abc", msg, sizeof msg, area.wa);
    CoBarcode39(1, 0, 100, 200, 8000, 1000, "A?B", msg, sizeof msg, area.wa);
    CoBarcode39(1, 0, 100, 200, 8000, 1000, "", msg, sizeof msg, area.wa);
    CoBarcode39(1, 0, 100, 200, 8000, 1000, sj(QStringLiteral("Ａ")).constData(), msg, sizeof msg, area.wa);
    // Checked after four barcode calls, two of them refused, so neither outcome may leave more
    // than an empty text in the buffer.
    EXPECT_EQ(msg[0], '\0');
    EXPECT_EQ(msg[1], 'x') << "only the empty message is written";
    // CoPrintOut leaves the job open, which is why CoAbort can still end it with 0.
    EXPECT_EQ(CoPrintOut(area.wa), 0);
    EXPECT_EQ(CoAbort(area.wa), 0);

    // Comparing the complete list also fixes the order and shows that refused calls are logged
    // with the arguments they were given.
    const QStringList expected = {
        "CoSetLine(0, 1) = 0",
        "CoSetLine(5, 1) = -3",
        "CoSetPattern(10) = 0",
        "CoSetPattern(8) = -3",
        "CoPrintBox(0, 900, 1000, 8900, 150) = 0",
        "CoPrintPolygon(3, 100, 200, 0, 150, 0, 250) = 0",
        "CoPrintCircle(10, 20, 30, 40) = 0",
        "CoSetLong(12, 2) = 0",
        "CoSetLong(12, 4) = -3",
        "CoSetLong(77, 0) = -3",
        "CoCreateFont(200, 423, 0, 1, 0, 1, 0, 0, \"ＭＳ ゴシック\") = 0",
        "CoCreateFont(0, 0, 0, 0, 0, 1, 0, 0, \"x\") = -2",
        "CoPrintText(1900, 400, 6800, 1, 1, \"納品書 A\") = 0",
        "CoPrintText(1900, 400, 6800, 3, 1, \"A\") = -2",
        "CoSetBarInfo(-1, 3, 2, 9, 6, 15, 23) = 0",
        "CoSetBarInfo(0, -1, 0, 0, 0, 0, 28) = -3",
        "CoSetBarInfo(-1, 0, 2, 9, 6, 15, 23) = -3",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"3n3abc\") = 0",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"A?B\") = -3",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"\") = 0",
        "CoBarcode39(1, 0, 100, 200, 8000, 1000, \"Ａ\") = -3",
        "CoPrintOut() = 0",
        "CoAbort() = 0",
    };
    EXPECT_EQ(rec.lines(), expected);
}

TEST(CoDrawRecorder, imagesAndFormFields)
{
    nalotest::TempDir dir;
    QImage seal(60, 60, QImage::Format_RGB32);
    seal.fill(Qt::red);
    // The format is named because QImage would otherwise choose it from the file suffix, and STP
    // stands for none.
    ASSERT_TRUE(seal.save(dir.file("IMG600.STP"), "PNG"));
    // This file exists but holds no picture, which must give -8 and not the -2 of a missing file.
    writeFile(dir.file("broken.png"), "not an image");
    writeFile(dir.file("form.FED"),
              "NALOFORM 1\n# a form\nbox 0 0 1000 500 150 10\ntext 10 10 900 12 1 見出し A\n"
              "field DQTY 100 100 800 10 2\nbarfield BKEY 0 600 5000 1400\n");
    Recorder rec;
    Area area;
    ASSERT_EQ(CoInitName(PrintJob, dummyForm().constData(), "", area.wa, "t"), 0);
    // The calls are kept as functions so that they run in the loop below, in order, and not while
    // the table is built.
    struct Case { int status; std::function<int()> call; };
    const QByteArray seal600 = dir.file("IMG600.STP").toLocal8Bit(), broken = dir.file("broken.png").toLocal8Bit();
    const QByteArray missing = dir.file("none.png").toLocal8Bit(), form = dir.file("form.FED").toLocal8Bit();
    // The order matters: DQTY is refused under the first form and accepted once CoChangeForm has
    // loaded the one that declares it. As a barcode it stays refused, since that form declares it
    // with field and not with barfield.
    const Case cases[] = {
        {0, [&] { return CoPrintImage(600, 6300, 7800, seal600.constData(), area.wa); }},
        {-2, [&] { return CoPrintImage(600, 0, 0, missing.constData(), area.wa); }},
        {-8, [&] { return CoPrintImage(600, 0, 0, broken.constData(), area.wa); }},
        {-3, [&] { return CoPrintDataField("DQTY", "12", area.wa); }},   // DUMMY.FED has no fields
        {0, [&] { return CoChangeForm(form.constData(), area.wa); }},
        {0, [&] { return CoSetLong(8, 1000, area.wa); }},
        {0, [&] { return CoPrintForm("", area.wa); }},
        {0, [&] { return CoPrintDataField("DQTY", "12", area.wa); }},
        {-3, [&] { return CoPrintDataField("DNONE", "12", area.wa); }},
        {0, [&] { return CoPrintBarcodeField("BKEY", "AB-12", nullptr, 0, area.wa); }},
        {-3, [&] { return CoPrintBarcodeField("DQTY", "AB-12", nullptr, 0, area.wa); }},
        {-3, [&] { return CoChangeForm(missing.constData(), area.wa); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].call(), cases[i].status) << "case " << i;
    EXPECT_EQ(CoTerm(area.wa), 0);
}

// Form offsets at the ends of their range, with form texts, fields and figures at the ends of
// theirs: every place is built without overflow (the sanitizer build stops at one) and every call
// succeeds.
TEST(CoDrawRecorder, formOffsetsAtTheEndsOfTheRange)
{
    constexpr int32_t Min = INT32_MIN, Max = INT32_MAX;
    nalotest::TempDir dir;
    // Each far figure sits at a limit of int32, next to near ones at 100, so that both kinds are
    // added to each offset.
    writeFile(dir.file("far.FED"), QByteArray("NALOFORM 1\ntext 100 100 900 12 1 A\ntext -2147483648 2147483647 900 2147483647 1 B\n"
                                              "field DNEAR 100 100 800 10 2\nfield DFAR 2147483647 -2147483648 800 10 2\n"
                                              "line -2147483648 0 2147483647 0\nbox 100 100 2147483647 2147483647 0 2\n"
                                              "barfield BFAR 2147483647 2147483647 -2147483648 -2147483648\n"));
    const QByteArray form = dir.file("far.FED").toLocal8Bit();
    Recorder rec;
    Area area;
    ASSERT_EQ(CoInitName(PrintJob, dummyForm().constData(), "", area.wa, "t"), 0);
    ASSERT_EQ(CoChangeForm(form.constData(), area.wa), 0);
    // With the offset at Max, even the near text at 100 would lie at 2147483747, beyond the int32
    // limit of 2147483647.
    const std::pair<int32_t, int32_t> offsets[] = {{Max, Max}, {Min, Min}, {Max, Min}, {Min, Max}, {0, Max}};
    for (const auto &[x, y] : offsets) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        // Values 8 and 9 carry the x and y offset; each round replaces those of the round before
        // in the same job.
        EXPECT_EQ(CoSetLong(8, x, area.wa), 0);
        EXPECT_EQ(CoSetLong(9, y, area.wa), 0);
        EXPECT_EQ(CoPrintForm("", area.wa), 0);
        EXPECT_EQ(CoPrintDataField("DNEAR", "12", area.wa), 0);
        EXPECT_EQ(CoPrintDataField("DFAR", "12", area.wa), 0);
        EXPECT_EQ(CoPrintBarcodeField("BFAR", "AB-12", nullptr, 0, area.wa), 0);
    }
    EXPECT_EQ(CoTerm(area.wa), 0);
}

TEST(Code39, symbolsAndCheckCharacter)
{
    bool ok = false;
    // Small letters are folded to capitals, since Code 39 has no small ones.
    EXPECT_EQ(code39::normalized("ab-12 $/+%.", &ok), QByteArray("AB-12 $/+%."));
    EXPECT_TRUE(ok);
    // The asterisk is the start and stop character of Code 39 and so cannot be part of the data.
    EXPECT_TRUE(code39::normalized("A*B", &ok).isEmpty());
    EXPECT_FALSE(ok);
    // Refused text and empty text both give an empty result; ok alone tells them apart.
    EXPECT_TRUE(code39::normalized("", &ok).isEmpty());
    EXPECT_TRUE(ok);
    // "CODE39": 12 + 24 + 13 + 14 + 3 + 9 = 75, 75 mod 43 = 32 -> 'W'
    EXPECT_EQ(code39::checkChar("CODE39"), 'W');
    // Every character has three wide elements of nine; the gap sits between characters.
    const auto e = code39::elements("*A*", code39::Widths{1, 1, 3, 3, 1});
    // Three characters of nine elements and two gaps between them: 27 + 2 = 29.
    ASSERT_EQ(e.size(), 29u);
    double total = 0;
    for (double w : e)
        total += w;
    // Six narrow elements of 1 and three wide ones of 3 make 15 for a character; three characters
    // and two gaps of 1 make 47.
    EXPECT_EQ(total, 3 * (6 + 3 * 3) + 2);
    // Here the total width is given, and the elements have to add up to it; the tolerance allows
    // for rounding in the sum.
    const auto fitted = code39::fittedElements("*A*", 2.5, 1000);
    double sum = 0;
    for (double w : fitted)
        sum += w;
    EXPECT_NEAR(sum, 1000, 1e-6);
}
