// The progress bar's percentage and painting, and the stop question of the progress window.
#include "SUBMODULE/printing/progress/frmPrinting.h"
#include "platform/ui/MsgBox.h"
#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

using namespace modProgress;

// The print runs hand ShowProgress a float; the bar shows the percentage of it as a double.
TEST(Progress, percentRoundsHalfUpAndKeepsARunningRunOffTheEnds)
{
    struct Case { float fraction; bool exact; int shown; } cases[] = {
        {0.0f, true, 0}, {0.0f, false, 1}, {1.0f, true, 100}, {1.0f, false, 99}, {0.375f, true, 38},
        {0.374f, true, 37}, {0.006f, true, 1}, {0.5f, false, 50}, {0.995f, false, 99},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vbform::progressPercent(double(c.fraction), c.exact), c.shown) << c.fraction << " " << c.exact;
}

TEST(Progress, barInvertsWhatItCovers)
{
    PictureBox box;
    box.resize(200, 20);
    auto colourAt = [&](int x, int y) { return box.image().pixel(x, y) | 0xFF000000u; };

    ShowProgress(&box, 0.0f, true);
    EXPECT_EQ(colourAt(1, 1), BackColour);
    EXPECT_EQ(colourAt(198, 18), BackColour);

    ShowProgress(&box, 0.5f, true);
    EXPECT_EQ(colourAt(1, 1), ForeColour);       // under the bar
    EXPECT_EQ(colourAt(198, 18), BackColour);    // beyond it

    // The text is navy on white beside the bar and white on navy under it.
    ShowProgress(&box, 1.0f, true);
    bool navyText = false, whiteText = false;
    for (int x = 60; x < 140; ++x)
        for (int y = 0; y < 20; ++y)
            whiteText = whiteText || colourAt(x, y) == BackColour;
    EXPECT_TRUE(whiteText);
    ShowProgress(&box, 0.01f, true);
    for (int x = 60; x < 140; ++x)
        for (int y = 0; y < 20; ++y)
            navyText = navyText || colourAt(x, y) == ForeColour;
    EXPECT_TRUE(navyText);
}

TEST(ProgressWindow, stopAsksAndCloseNeverCloses)
{
    vbmsg::ScriptedDialogs dialogs;
    frmPrinting w;
    w.show();
    EXPECT_FALSE(w.StopPrinting());

    dialogs.answer(vbmsg::vbNo);
    QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
    EXPECT_FALSE(w.StopPrinting());
    EXPECT_TRUE(w.cmdStop()->isEnabled());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("印刷処理を中止しますか"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷中止"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2);

    dialogs.answer(vbmsg::vbYes);
    QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
    EXPECT_TRUE(w.StopPrinting());
    EXPECT_FALSE(w.cmdStop()->isEnabled());

    // The close box asks the same question and the window stays; a No clears the flag again.
    dialogs.answer(vbmsg::vbNo);
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.StopPrinting());
    EXPECT_TRUE(w.cmdStop()->isEnabled());
    EXPECT_EQ(dialogs.boxes().size(), 3u);

    // Esc does nothing: no question, the window stays.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.StopPrinting());
    EXPECT_EQ(dialogs.boxes().size(), 3u);

    w.unload();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(dialogs.boxes().size(), 3u);
}
