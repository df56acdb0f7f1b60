// The runs' percentage bar: the figure's rounding, the bar inverting what it covers, and the picture
// box keeping its drawing through a resize.
#include "platform/ui/ProgressBar.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace vbform;

namespace {

// Counts the pixels of one colour in the columns from x0 up to but not including x1, over the full
// height. Alpha is forced to opaque before comparing, so `colour` must be opaque too.
int count(const QImage &img, int x0, int x1, QRgb colour)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < img.height(); ++y)
            n += (img.pixel(x, y) | 0xFF000000u) == colour;
    return n;
}

QFont smallFont()
{
    QFont font;
    // A size in pixels keeps the figure the same height whatever the screen's resolution, within
    // the 20 pixel high pictures below.
    font.setPixelSize(12);
    return font;
}

}  // namespace

TEST(ProgressBar, percentRoundsHalfUpAndKeepsARunUnderWayOffTheEnds)
{
    // 0.375 is 37.5 and rounds up to 38. Without showEnds the result is held between 1 and 99, so
    // 0.004 gives 1 and 0.995 gives 99; with it nothing is clamped, and -0.2 gives -20.
    const struct {
        double fraction;
        bool showEnds;
        int shown;
    } cases[] = {
        {0, true, 0}, {0, false, 1}, {1, true, 100}, {1, false, 99}, {0.375, true, 38}, {0.374, true, 37},
        {0.005, true, 1}, {0.004, false, 1}, {0.995, false, 99}, {0.5, false, 50}, {-0.2, true, -20}, {1.2, false, 99},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progressPercent(c.fraction, c.showEnds), c.shown) << c.fraction << " " << c.showEnds;
}

TEST(ProgressBar, theBarCoversItsShareAndInvertsTheFigure)
{
    QImage img(200, 20, QImage::Format_RGB32);
    drawProgress(img, 0, true, smallFont());
    EXPECT_EQ(count(img, 0, 60, ProgressForeColour), 0);     // no bar
    EXPECT_GT(count(img, 80, 120, ProgressForeColour), 0);   // the navy figure in the middle
    drawProgress(img, 0.25, false, smallFont());
    // A quarter of 200 columns is 50, each 20 pixels high.
    EXPECT_EQ(count(img, 0, 50, ProgressForeColour), 50 * 20);
    EXPECT_EQ(count(img, 50, 80, ProgressBackColour), 30 * 20);
    drawProgress(img, 1, true, smallFont());
    EXPECT_EQ(count(img, 0, 80, ProgressForeColour), 80 * 20);
    EXPECT_GT(count(img, 80, 120, ProgressBackColour), 0);   // the figure white on navy
    drawProgress(img, 3, true, smallFont());                  // never beyond the picture
    EXPECT_EQ(count(img, 0, 80, ProgressForeColour), 80 * 20);
}

TEST(ProgressBar, thePictureBoxDrawsAgainAtItsNewSize)
{
    ProgressPicture box;
    box.resize(200, 20);
    box.show();
    box.draw(0.25, false);
    EXPECT_EQ(box.picture().size(), QSize(200, 20));
    EXPECT_EQ(count(box.picture(), 0, 50, ProgressForeColour), 50 * 20);
    box.resize(400, 20);
    // Works off pending events, so the resize has been handled before the picture is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(box.picture().size(), QSize(400, 20));
    EXPECT_EQ(count(box.picture(), 0, 100, ProgressForeColour), 100 * 20);
    // The bar ends at column 100 of 400, so the last hundred columns hold none of its colour.
    EXPECT_EQ(count(box.picture(), 300, 400, ProgressForeColour), 0);
}
