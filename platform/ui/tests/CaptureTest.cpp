#include "platform/ui/modCapture.h"
#include <gtest/gtest.h>

TEST(PictureOnPage, fillsWidthOrHeightFromTheCornerKeepingTheRatio)
{
    struct Case {
        QSizeF picture, page;
        QRectF expected;
        bool landscape;
    };
    const Case cases[] = {
        {{400, 200}, {1000, 800}, {0, 0, 1000, 500}, true},     // wider than the page: full width
        {{200, 400}, {1000, 800}, {0, 0, 400, 800}, false},     // higher: full height
        {{300, 300}, {800, 1000}, {0, 0, 800, 800}, false},     // square in portrait
        {{500, 400}, {1000, 800}, {0, 0, 1000, 800}, true},     // same ratio: both
    };
    for (const Case &c : cases) {
        EXPECT_EQ(modCapture::fitPictureToPage(c.picture, c.page), c.expected);
        EXPECT_EQ(modCapture::landscapeFor(c.picture), c.landscape);
    }
    EXPECT_TRUE(modCapture::fitPictureToPage({0, 10}, {100, 100}).isNull());
}
