#include "platform/ui/modCapture.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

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

// A picture asked for from a menu is taken once the menu is gone, not while it still covers the
// window; a window closed meanwhile is not taken at all.
TEST(PictureFromAMenu, isTakenOnceNoMenuIsOpen)
{
    QWidget form;
    form.resize(300, 200);
    form.show();
    QMenu menu(&form);
    menu.addAction(QStringLiteral("ﾊｰﾄﾞ ｺﾋﾟｰ"));
    menu.popup(form.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }, 5000));

    int taken = 0;
    bool menuOpenWhenTaken = true;
    modCapture::whenMenusClosed(&form, [&] {
        ++taken;
        menuOpenWhenTaken = QApplication::activePopupWidget() != nullptr || menu.isVisible();
    });
    QTest::qWait(100);
    EXPECT_EQ(taken, 0);
    menu.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return taken > 0; }, 5000));
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(menuOpenWhenTaken);

    // Queued, never inside the command; nothing for a window gone by then.
    auto *gone = new QWidget;
    gone->show();
    bool ran = false;
    modCapture::whenMenusClosed(gone, [&] { ran = true; });
    EXPECT_FALSE(ran);
    delete gone;
    QTest::qWait(50);
    EXPECT_FALSE(ran);
}
