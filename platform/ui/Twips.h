#pragma once
// Window geometry kept in twips (1440 an inch) turned into pixels at the screen's logical dpi.
class QWidget;

namespace vbform {

inline constexpr int TwipsPerInch = 1440;

// At a given dpi, rounded to the nearest whole pixel (twip).
int twipsToPixels(int twips, double dpi);
int pixelsToTwips(int pixels, double dpi);

// At the logical dpi of the widget's screen (the primary screen without a widget).
int twipsToPixelsX(int twips, const QWidget *widget = nullptr);
int twipsToPixelsY(int twips, const QWidget *widget = nullptr);
int pixelsToTwipsX(int pixels, const QWidget *widget = nullptr);
int pixelsToTwipsY(int pixels, const QWidget *widget = nullptr);

double logicalDpiX(const QWidget *widget = nullptr);

// The one conversion forms use for the positions and sizes they were drawn with: twips along x at the
// widget's screen, so a square stays square. Whole forms are built with FormBuilder (FormBuilder.h).
inline int twips(const QWidget *widget, int value) { return twipsToPixelsX(value, widget); }
double logicalDpiY(const QWidget *widget = nullptr);

}  // namespace vbform
