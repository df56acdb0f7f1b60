#include "platform/ui/modCapture.h"
#include "common/NlError.h"
#include "platform/printers/FakePrinters.h"
#include "platform/registry/modRegistry.h"
#include "testing/NaloTest.h"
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

// A window picture goes to the clerk's default printer, on that printer's paper, or before any
// choice to the scheduler's default (where the scheduler has none, to the printer the program's
// settings name), and never to another printer: a chosen printer that is gone and a machine
// without any default are refused with the printer error, and nothing is printed.
TEST(PictureOnPage, goesToTheClerksDefaultPrinterOrIsRefusedPrintingNothing)
{
    const struct {
        const char *what;
        const char *platformDefault;
        const char *device;   // "windows"/"device"; empty: never chosen
        QString printer;      // where the picture goes, or empty when refused
        qint32 error;
        QString text;
        const char *startedWith = "";   // "Printing"/"DefPrinter": the default when the program started
    } cases[] = {
        {"the clerk's choice", "Laser", "Office,winspool,ipp://office/", QStringLiteral("Office"), 0, {}},
        {"no choice: the scheduler's default", "Laser", "", QStringLiteral("Laser"), 0, {}},
        {"the chosen printer is gone", "Laser", "Gone,winspool,x", {}, printers::PrinterFault,
         QStringLiteral("プリンタ エラーです。\r\nGone\r\nﾌﾟﾘﾝﾀが登録されていません")},
        {"no choice and no default", "", "", {}, printers::PrinterFault, QStringLiteral("プリンタ エラーです。")},
        {"no default but the one the program started with", "", "", QStringLiteral("Laser"), 0, {}, "Laser"},
    };
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nalotest::TempRegistry reg;
        nalotest::TempDir out;
        auto fake = std::make_shared<printers::FakePrinterSystem>();
        auto office = printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office"));
        office.defaults.paperSize = printers::paper::B5;
        fake->printerList.push_back(office);
        auto laser = printers::FakePrinterSystem::standardPrinter(QStringLiteral("Laser"));
        laser.defaults.paperSize = printers::paper::B4;
        fake->printerList.push_back(laser);
        fake->platformDefault = QString::fromLatin1(c.platformDefault);
        fake->pageJobFolder = out.path();
        printers::ScopedPrinterSystem scope(fake);
        if (*c.device) {
            ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                                     QString::fromLatin1(c.device)));
        }
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"),
                                                      QString::fromLatin1(c.startedWith)));
        try {
            modCapture::PrintPictureScaledToPage(picture, QStringLiteral("ﾊｰﾄﾞ ｺﾋﾟｰ"));
            EXPECT_EQ(c.error, 0);
        } catch (const NlError &e) {
            EXPECT_EQ(e.number(), c.error);
            EXPECT_EQ(e.description(), c.text);
        }
        if (c.printer.isEmpty()) {
            EXPECT_TRUE(fake->pageJobPrinters.isEmpty());
            continue;
        }
        ASSERT_EQ(fake->pageJobPrinters, QStringList{c.printer});
        EXPECT_EQ(fake->pageJobSetups[0].paperSize,
                  c.printer == QStringLiteral("Laser") ? printers::paper::B4 : printers::paper::B5);
        EXPECT_TRUE(fake->pageJobSetups[0].landscape);
    }
}
