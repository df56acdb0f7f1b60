#include "platform/ui/FontNames.h"
#include "platform/ui/Twips.h"

#include <QFontInfo>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FontNames, windowsNamesDrawWithIpaFontsAndAreStoredUnchanged)
{
    const struct {
        QString stored;
        QString family;
    } rows[] = {
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")},
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")},
        {QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(vbform::installedFontFamily(r.stored), r.family);
        const QFont f = vbform::makeFont(r.stored, 9, true, false);
        EXPECT_EQ(QFontInfo(f).family(), r.family) << "font not installed or not matched";
        EXPECT_EQ(vbform::storedFontName(f), r.stored);
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.0);
        EXPECT_TRUE(f.bold());
        EXPECT_FALSE(f.italic());
    }
    // A name without a mapping passes through both ways.
    const QFont other = vbform::makeFont(QStringLiteral("DejaVu Sans"), 10.5, false, true);
    EXPECT_EQ(other.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(vbform::storedFontName(other), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(other.pointSizeF(), 10.5);
    EXPECT_TRUE(other.italic());
}

TEST(Twips, convertAt1440AnInchRoundingToTheNearest)
{
    const struct {
        int twips;
        double dpi;
        int pixels;
    } rows[] = {
        {1440, 96, 96}, {6500, 96, 433}, {15, 96, 1}, {7, 96, 0}, {8, 96, 1}, {-15, 96, -1},
        {1440, 120, 120}, {5300, 120, 442}, {0, 96, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(vbform::twipsToPixels(r.twips, r.dpi), r.pixels) << r.twips << " at " << r.dpi;
    EXPECT_EQ(vbform::pixelsToTwips(433, 96), 6495);
    EXPECT_EQ(vbform::pixelsToTwips(1, 120), 12);

    // The screen's own logical dpi is used.
    QWidget w;
    EXPECT_EQ(vbform::twipsToPixelsX(1440, &w), qRound(vbform::logicalDpiX(&w)));
    EXPECT_EQ(vbform::pixelsToTwipsY(w.logicalDpiY(), &w), 1440);
}
