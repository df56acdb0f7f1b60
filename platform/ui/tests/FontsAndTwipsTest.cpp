/*
 * Checks three parts of the form layer: stored Windows font names against the IPA fonts that draw
 * them, twips against pixels, and the builder that puts named controls on a form. The tests share
 * no state. The builder test works out its expected rectangles with twipsToPixels and its font
 * with makeFont, so it relies on those two being right, which their own tests check. Font names
 * are checked in both directions, because a name written back must equal the name that was read.
 */
#include "platform/ui/FontNames.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/Twips.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FontNames, windowsNamesDrawWithIpaFontsAndAreStoredUnchanged)
{
    // The names come in pairs that differ by a single Ｐ, so a loose match would pick the wrong
    // font of a pair.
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
        // QFontInfo tells which font was really matched, where QFont::family would only repeat the
        // request. The check therefore needs the IPA fonts installed wherever the test runs.
        EXPECT_EQ(QFontInfo(f).family(), r.family) << "font not installed or not matched";
        EXPECT_EQ(vbform::storedFontName(f), r.stored);
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.0);
        EXPECT_TRUE(f.bold());
        EXPECT_FALSE(f.italic());
    }
    // A name without a mapping passes through both ways.
    const QFont other = vbform::makeFont(QStringLiteral("DejaVu Sans"), 10.5, false, true);
    // family() returns the requested name, so this part does not depend on the font being
    // installed. The size of 10.5 shows that half points are kept.
    EXPECT_EQ(other.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(vbform::storedFontName(other), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(other.pointSizeF(), 10.5);
    EXPECT_TRUE(other.italic());
}

TEST(Twips, convertAt1440AnInchRoundingToTheNearest)
{
    // Pixels are twips * dpi / 1440. At 96 dpi a pixel is 15 twips, so 7 twips (0.47) give 0 and 8
    // twips (0.53) give 1; 5300 twips at 120 dpi are 441.67 and give 442.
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
    // The way back does not restore every length: 6500 twips became 433 pixels above, and 433 * 15
    // is 6495. At 120 dpi one pixel is 12 twips.
    EXPECT_EQ(vbform::pixelsToTwips(433, 96), 6495);
    EXPECT_EQ(vbform::pixelsToTwips(1, 120), 12);

    // The screen's own logical dpi is used.
    QWidget w;
    // As 1440 twips make one inch, the expected value is the dpi itself, which lets the test run
    // on a screen of any resolution.
    EXPECT_EQ(vbform::twipsToPixelsX(1440, &w), qRound(vbform::logicalDpiX(&w)));
    EXPECT_EQ(vbform::pixelsToTwipsY(w.logicalDpiY(), &w), 1440);
}

TEST(FormBuilder, placesNamedControlsAtTwipsOfTheirContainerInTheOrderBuilt)
{
    QWidget form;
    form.setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    const double dpi = vbform::logicalDpiX(&form);
    // The horizontal dpi serves for tops and heights too, so the expected rectangles assume one
    // scale for both axes.
    const auto px = [dpi](int twips) { return vbform::twipsToPixels(twips, dpi); };

    vbform::FormBuilder b(&form);
    QLabel *caption = b.label("Label1", QStringLiteral("ｺｰﾄﾞ(&C)"), 120, 180, 1500, 255);
    // No height is passed; the table below expects 300 twips for a text box built this way.
    QLineEdit *code = b.textBox("txtCode", 1680, 120, 1800);
    QGroupBox *frame = b.frame("fraOption", QStringLiteral("設定"), 120, 600, 4000, 1500);
    // on(frame) makes the frame the container of this one control. The strip placed through b
    // afterwards is still expected on the form.
    QCheckBox *use = b.on(frame).checkBox("chkUse", QStringLiteral("使う"), 120, 240, 1500, 300);
    // A control whose height follows its own font, placed in pixels.
    auto *strip = b.place(new QTabBar(&form), "tabOption", QRect(px(120), px(2200), px(3000), 25));

    // Geometry counts from the container's corner, so chkUse at 120, 240 is measured inside the
    // frame. The strip's height of 25 is already in pixels and must come out unscaled.
    const struct {
        QWidget *control;
        QWidget *container;
        const char *name;
        QRect where;
    } rows[] = {
        {caption, &form, "Label1", {px(120), px(180), px(1500), px(255)}},
        {code, &form, "txtCode", {px(1680), px(120), px(1800), px(300)}},
        {frame, &form, "fraOption", {px(120), px(600), px(4000), px(1500)}},
        {use, frame, "chkUse", {px(120), px(240), px(1500), px(300)}},
        {strip, &form, "tabOption", {px(120), px(2200), px(3000), 25}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.control->parentWidget(), r.container) << r.name;
        EXPECT_EQ(r.control->objectName(), QLatin1String(r.name));
        EXPECT_EQ(r.control->geometry(), r.where) << r.name;
        // No control was given a font of its own: each must end up with the one set on the form
        // before building began.
        EXPECT_EQ(r.control->font(), form.font()) << r.name;
    }
    EXPECT_EQ(caption->text(), QStringLiteral("ｺｰﾄﾞ(&C)"));
    EXPECT_EQ(frame->title(), QStringLiteral("設定"));
    EXPECT_EQ(use->text(), QStringLiteral("使う"));

    // Tab goes through the controls that take the focus in the order they were built (the strip's
    // own scroll buttons aside).
    QList<QWidget *> order;
    // The focus chain is a ring, so the walk ends when it comes back to the form. The label and
    // the frame do not take focus by Tab and drop out, which leaves three controls.
    for (QWidget *w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() != strip)
            order << w;
    EXPECT_EQ(order, (QList<QWidget *>{code, use, strip}));
}

// Under a Japanese locale the installed fonts are listed by their Japanese names: a stored name is
// found in such a list and the listed name is stored back as the same Windows name.
TEST(FontNames, aFontListOfAnyLocaleNamesTheStoredFontAndGivesItsNameBack)
{
    // The Japanese names are not spelled evenly: those with P have a space after IPA, the others
    // none. They cannot be derived from the Latin ones by a simple replacement.
    const QStringList japanese{QStringLiteral("C059"), QStringLiteral("DejaVu Sans"), QStringLiteral("IPA Pゴシック"),
                               QStringLiteral("IPA P明朝"), QStringLiteral("IPAゴシック"), QStringLiteral("IPA明朝")};
    const QStringList latin{QStringLiteral("C059"), QStringLiteral("DejaVu Sans"), QStringLiteral("IPAGothic"),
                            QStringLiteral("IPAMincho"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAPMincho")};
    const struct {
        QString stored, japaneseListed, latinListed;
    } rows[] = {
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPA Pゴシック"), QStringLiteral("IPAPGothic")},
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAゴシック"), QStringLiteral("IPAGothic")},
        {QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPA明朝"), QStringLiteral("IPAMincho")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPA P明朝"), QStringLiteral("IPAPMincho")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stored.toStdString());
        // The family that makeFont chose, the stored name and the name from the other locale's
        // list must all lead to the same entry, whichever of them the caller has at hand.
        const QString family = vbform::makeFont(r.stored, 9).family();
        EXPECT_EQ(vbform::listedFamily(family, japanese), r.japaneseListed);
        EXPECT_EQ(vbform::listedFamily(r.stored, japanese), r.japaneseListed);
        EXPECT_EQ(vbform::listedFamily(r.japaneseListed, latin), r.latinListed);
        EXPECT_EQ(vbform::listedFamily(family, latin), r.latinListed);
        EXPECT_EQ(vbform::storedFontName(r.japaneseListed), r.stored);
        EXPECT_EQ(vbform::storedFontName(r.latinListed), r.stored);
    }
    // Other fonts as the list spells them, or unchanged when it has none of that name.
    EXPECT_EQ(vbform::listedFamily(QStringLiteral("dejavu sans"), japanese), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(vbform::listedFamily(QStringLiteral("Noto Sans"), japanese), QStringLiteral("Noto Sans"));
    // A Windows name that the list cannot serve still comes back as its IPA family, not as the
    // stored name; only names without a mapping return unchanged.
    EXPECT_EQ(vbform::listedFamily(QStringLiteral("ＭＳ Ｐゴシック"), QStringList{QStringLiteral("C059")}),
              QStringLiteral("IPAPGothic"));
    EXPECT_EQ(vbform::storedFontName(QStringLiteral("C059")), QStringLiteral("C059"));
}
