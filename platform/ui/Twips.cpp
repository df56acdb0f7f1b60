/*
 * Converts between twips and pixels by scaling with a dpi and rounding. The variants that take a
 * widget look up the dpi of its screen for one axis and pass it to the plain conversions.
 */
#include "platform/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vbform {
namespace {

constexpr double FallbackDpi = 96.0;   // no screen at all (no application yet)

QScreen *screenOf(const QWidget *widget)
{
    if (widget && widget->screen())
        return widget->screen();
    // Without a GUI application the result is null, and the callers then use FallbackDpi.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

}  // namespace

int twipsToPixels(int twips, double dpi)
{
    // At 96 dpi, 100 twips are 6.67 pixels and become 7.
    return int(std::lround(double(twips) * dpi / TwipsPerInch));
}

int pixelsToTwips(int pixels, double dpi)
{
    // A dpi of zero or less gives 0 instead of a division. Rounding makes round trips inexact:
    // those 7 pixels come back as 105 twips.
    return dpi > 0 ? int(std::lround(double(pixels) * TwipsPerInch / dpi)) : 0;
}

double logicalDpiX(const QWidget *widget)
{
    const QScreen *s = screenOf(widget);
    return s ? s->logicalDotsPerInchX() : FallbackDpi;
}

double logicalDpiY(const QWidget *widget)
{
    const QScreen *s = screenOf(widget);
    return s ? s->logicalDotsPerInchY() : FallbackDpi;
}

int twipsToPixelsX(int twips, const QWidget *widget) { return twipsToPixels(twips, logicalDpiX(widget)); }
int twipsToPixelsY(int twips, const QWidget *widget) { return twipsToPixels(twips, logicalDpiY(widget)); }
int pixelsToTwipsX(int pixels, const QWidget *widget) { return pixelsToTwips(pixels, logicalDpiX(widget)); }
int pixelsToTwipsY(int pixels, const QWidget *widget) { return pixelsToTwips(pixels, logicalDpiY(widget)); }

}  // namespace vbform
