// Figures, texts and form overlays of customer layouts, checked call by call against the drawing
// library's log.
#include "LayoutJob.h"
#include "SUBMODULE/printing/layout/modForm.h"
#include "SUBMODULE/printing/layout/modPrintShapes.h"

using namespace Jorv_Printing;

// Compares whole logs in order, so a setting that is missing, doubled or sent after the figure
// fails the case. A figure gives six calls: four settings, the figure and the fill pattern once
// more.
TEST(LayoutShapes, settingsFigureAndFillPutBack)
{
    struct Case {
        qint32 type, shape, x1, y1, x2, y2, border, width, fill, back;
        QStringList expected;
    } cases[] = {
        {1, 0, 100, 200, 900, 200, 0, 0, 0, 0,
         lines({"CoSetLong(4, 0)", "CoSetLong(3, 1)", "CoSetLine(0, 0)", "CoSetPattern(0)", "CoPrintLine(100, 200, 900, 200)",
                "CoSetPattern(0)"})},
        // Border 3 is line style 2; an opaque background turns fill 1 into 11 and puts 1 back.
        {2, 0, 100, 200, 900, 800, 3, 2, 1, 1,
         lines({"CoSetLong(4, 1)", "CoSetLong(3, 0)", "CoSetLine(2, 4)", "CoSetPattern(11)",
                "CoPrintBox(100, 200, 900, 800, 0)", "CoSetPattern(1)"})},
        // Border 6 is a solid line; width -3 squares to 9; a transparent background keeps fill 1.
        {3, 7, 100, 200, 900, 800, 6, -3, 1, 0,
         lines({"CoSetLong(4, 1)", "CoSetLong(3, 1)", "CoSetLine(0, 9)", "CoSetPattern(1)",
                "CoPrintCircle(100, 200, 900, 800)", "CoSetPattern(1)"})},
        {2, 2, 100, 200, 900, 800, 5, 1, 4, 1,
         lines({"CoSetLong(4, 1)", "CoSetLong(3, 0)", "CoSetLine(4, 1)", "CoSetPattern(4)",
                "CoPrintCircle(100, 200, 900, 800)", "CoSetPattern(4)"})},
    };
    for (const Case &c : cases) {
        // A new job for each case starts with an empty log, so nothing from the case before
        // counts.
        RecordedLayoutJob job;
        modPrint::DrawShapeItem(c.type, c.shape, c.x1, c.y1, c.x2, c.y2, c.border, c.width, c.fill, c.back);
        EXPECT_EQ(job.calls(), c.expected) << c.type << "/" << c.shape;
    }
}

TEST(LayoutShapes, unknownShapesSendSettingsOnly)
{
    // Shapes 1, 3 and 5 match no figure of type 2, so the two equal pattern calls stand side by
    // side: the setting and its put-back. Border 2 goes out as line style 1.
    for (qint32 shape : {1, 3, 5}) {
        RecordedLayoutJob job;
        modPrint::DrawShapeItem(2, shape, 0, 0, 1000, 1000, 2, 1, 0, 0);
        EXPECT_EQ(job.calls(), lines({"CoSetLong(4, 1)", "CoSetLong(3, 1)", "CoSetLine(1, 1)", "CoSetPattern(0)",
                                      "CoSetPattern(0)"}))
            << shape;
    }
}

// The sizes step around the limits. 990 / 20 is 49.5 and rounds to the even 50, which is no longer
// below 50 and therefore goes up to 100, while 980 / 20 is 49 and becomes 50. A box drawn
// backwards has a negative side, -400, and takes the smallest corner, 50.
TEST(LayoutShapes, roundedCornersFromTheSmallerSide)
{
    struct Case {
        qint32 w, h, radius;
    } cases[] = {{3000, 2000, 100}, {1500, 800, 50}, {1200, 1500, 100}, {5000, 6000, 200},
                 {2500, 2500, 125}, {990, 5000, 100}, {980, 5000, 50}, {-400, 5000, 50}};
    for (const Case &c : cases) {
        RecordedLayoutJob job;
        modPrint::DrawShapeItem(2, 4, 1000, 1000, 1000 + c.w, 1000 + c.h, 1, 1, 0, 0);
        const QString box = QStringLiteral("CoPrintBox(1000, 1000, %1, %2, %3)").arg(1000 + c.w).arg(1000 + c.h).arg(c.radius);
        // Index 4 is the figure, after the four settings.
        EXPECT_EQ(job.calls().value(4), box) << c.w << " x " << c.h;
    }
}

TEST(LayoutShapes, widthWhoseSquareOverflowsRaisesOverflow)
{
    RecordedLayoutJob job;
    // 50000 squared is 2500000000, above the 32-bit limit of 2147483647.
    EXPECT_EQ(nalotest::errorNumberOf([] { modPrint::DrawShapeItem(1, 0, 0, 0, 1, 1, 1, 50000, 0, 0); }), 6);
}

// Sizes 9 and 27 fall on exact halves: 317.5 goes up to 318 and 952.5 down to 952, both even. The
// width is height times Shift-JIS bytes, so two full-width letters at 423 give 1692. Null, empty
// and blank texts come out as one blank, but " A " keeps its blanks and the width of three bytes.
TEST(LayoutTexts, heightFromPointsAndBoxFromBytes)
{
    struct Case {
        qint32 size;
        QVariant text;
        QString font, print;
    } cases[] = {
        {10, u("ABC"), u("CoCreateFont(0, 353, 0, 0, 0, 1, 2, 0, \"ＭＳ 明朝\")"), u("CoPrintText(1000, 2000, 1059, 1, 1, \"ABC\")")},
        {12, u("ＡＢ"), u("CoCreateFont(0, 423, 0, 0, 0, 1, 2, 0, \"ＭＳ 明朝\")"), u("CoPrintText(1000, 2000, 1692, 1, 1, \"ＡＢ\")")},
        {9, QVariant(), u("CoCreateFont(0, 318, 0, 0, 0, 1, 2, 0, \"ＭＳ 明朝\")"), u("CoPrintText(1000, 2000, 318, 1, 1, \" \")")},
        {27, u(""), u("CoCreateFont(0, 952, 0, 0, 0, 1, 2, 0, \"ＭＳ 明朝\")"), u("CoPrintText(1000, 2000, 952, 1, 1, \" \")")},
        {10, u("   "), u("CoCreateFont(0, 353, 0, 0, 0, 1, 2, 0, \"ＭＳ 明朝\")"), u("CoPrintText(1000, 2000, 353, 1, 1, \" \")")},
        {10, u(" A "), u("CoCreateFont(0, 353, 0, 0, 0, 1, 2, 0, \"ＭＳ 明朝\")"), u("CoPrintText(1000, 2000, 1059, 1, 1, \" A \")")},
    };
    for (const Case &c : cases) {
        RecordedLayoutJob job;
        EXPECT_EQ(modPrint::DrawTextItem(u("ＭＳ 明朝"), c.size, false, false, false, 1000, 2000, c.text, 1), 0);
        EXPECT_EQ(job.calls(), (QStringList{c.font, c.print})) << c.size;
    }
}

TEST(LayoutTexts, alignmentSpacingAndFontSwitches)
{
    RecordedLayoutJob job;
    // Alignment 2 moves the box left by its width, 15000 - 1059 = 13941. In the second call
    // textMode2 is on, so x goes out unchanged, with 2 in place of 1 after the width.
    modPrint::DrawTextItem(u("F"), 10, true, false, false, 15000, 2000, u("ABC"), 2);
    modPrint::DrawTextItem(u("F"), 10, false, true, true, 15000, 2000, u("ABC"), 2);
    EXPECT_EQ(job.calls(), lines({"CoCreateFont(0, 353, 0, 1, 0, 1, 2, 0, \"F\")", "CoPrintText(13941, 2000, 1059, 1, 2, \"ABC\")",
                                  "CoCreateFont(0, 353, 0, 0, 1, 1, 2, 0, \"F\")", "CoPrintText(15000, 2000, 1059, 2, 2, \"ABC\")"}));
}

TEST(LayoutTexts, refusedFontOrTextRaisesItsStatus)
{
    {
        // No job: the font call is refused before anything is drawn.
        codraw::Recorder rec;
        const NlError e = nalotest::errorOf([] { modPrint::DrawTextItem(u("F"), 10, false, false, false, 0, 0, u("A"), 1); });
        EXPECT_EQ(e.number(), -1);
        EXPECT_EQ(e.source(), u("PrintText"));
        EXPECT_EQ(e.description(), u("初期化処理未実行"));
        // One line only: the refused font call, with no text call after it.
        EXPECT_EQ(rec.lines().size(), 1);
    }
    {
        RecordedLayoutJob job;
        // Size 0 gives height 0, which the library refuses as a parameter.
        const NlError font = nalotest::errorOf([] { modPrint::DrawTextItem(u("F"), 0, false, false, false, 0, 0, u("A"), 1); });
        EXPECT_EQ(font.number(), -2);
        EXPECT_EQ(font.description(), u("ﾊﾟﾗﾒｰﾀ ｴﾗｰ"));
        // take() also empties the log, so the count further down covers just the font that worked
        // and the text that was refused.
        EXPECT_EQ(job.take(), lines({"CoCreateFont(0, 0, 0, 0, 0, 1, 2, 0, \"F\")"}));
        // An alignment the library does not know fails the text call.
        const NlError text = nalotest::errorOf([] { modPrint::DrawTextItem(u("F"), 10, false, false, false, 0, 0, u("A"), 7); });
        EXPECT_EQ(text.number(), -2);
        EXPECT_EQ(text.description(), u("ﾊﾟﾗﾒｰﾀ ｴﾗｰ"));
        EXPECT_EQ(job.take().size(), 2);
    }
    // -3 reads differently after the font call and after the text call.
    struct Case {
        qint32 status;
        bool afterFont;
        const char *text;
    } cases[] = {{-1, true, "初期化処理未実行"}, {-2, true, "ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}, {-3, true, "設定 ｴﾗｰ"}, {-9, true, "不明な ｴﾗｰ"},
                 {-1, false, "初期化処理未実行"}, {-2, false, "ﾊﾟﾗﾒｰﾀ ｴﾗｰ"}, {-3, false, "不明な ｴﾗｰ"}, {5, false, "不明な ｴﾗｰ"}};
    for (const Case &c : cases)
        EXPECT_EQ(modPrint::PrintTextErrorText(c.status, c.afterFont), u(c.text)) << c.status << c.afterFont;
}

TEST(LayoutTexts, sizeOrWidthBeyond32BitsRaisesOverflow)
{
    RecordedLayoutJob job;
    EXPECT_EQ(nalotest::errorNumberOf([] { modPrint::DrawTextItem(u("F"), 1000000, false, false, false, 0, 0, u("A"), 1); }), 6);
    // The width is 3 * 353 = 1059, and -2147483000 - 1059 lies below the smallest 32-bit number.
    // The line above fails earlier, on 1000000 * 2540.
    EXPECT_EQ(nalotest::errorNumberOf([] { modPrint::DrawTextItem(u("F"), 10, false, false, false, -2147483000, 0, u("ABC"), 2); }), 6);
    EXPECT_EQ(modPrint::AnsiByteLength(QString()), 0);
    // The two kanji take two bytes each, the half-width kana and the letter one each: 4 + 2 + 1.
    EXPECT_EQ(modPrint::AnsiByteLength(u("納品ｶﾅA")), 7);
}

TEST(LayoutOverlay, formLoadedWithItsBlanksOrOffsetsOnly)
{
    RecordedLayoutJob job;
    modForm::PrintOverlayForm(u("  F.FED"), 500, 12000);
    // The name goes to the library with its leading blanks; a wholly blank name, as below, leaves
    // out the load and the print and sends just the offsets.
    EXPECT_EQ(job.take(), lines({"CoChangeForm(\"  F.FED\")", "CoSetLong(8, 500)", "CoSetLong(9, 12000)", "CoPrintForm(\"\")"}));
    modForm::PrintOverlayForm(u("   "), 10, 20);
    EXPECT_EQ(job.take(), lines({"CoSetLong(8, 10)", "CoSetLong(9, 20)"}));
    // Offsets go back on the engine's work area even before any overlay.
    modForm::ResetFormOffset(0, 0);
    modForm::ResetFormOffset(0, 0);
    // Read from rec.lines() and not calls(), so the returned status 0 is checked too.
    EXPECT_EQ(job.rec.lines(), lines({"CoSetLong(8, 0) = 0", "CoSetLong(9, 0) = 0", "CoSetLong(8, 0) = 0", "CoSetLong(9, 0) = 0"}));
}

TEST(LayoutOverlay, failedLoadIsToldNotRaised)
{
    RecordedLayoutJob job;
    QStringList failed;
    EXPECT_EQ(modForm::PrintOverlayForm(u("/no/such/form.FED"), 0, 0,
                                        [&](const char *call, qint32 status) {
                                            // The status is kept as 1 when it is negative; the
                                            // function itself still returns 0.
                                            failed << QString::fromLatin1(call) + u':' + QString::number(status < 0);
                                        }),
              0);
    EXPECT_TRUE(failed.contains(u("CoChangeForm:1"))) << failed.join(u(",")).toStdString();
}
