#pragma once
// Window pictures for printing: a window captured with its frame as the screen shows it, and a
// picture printed on the clerk's default printer, as large as the page allows with its proportions kept.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

class QWidget;

namespace modCapture {

// The picture of a window: the whole window with its frame and caption when the screen can be read
// there, else the window's own drawing. In pixels.
QImage CopyFormImage(QWidget *form);
// A part of a window in pixels: of its client area only, or of the whole window with its frame.
QImage CopyWindowImage(QWidget *window, bool clientOnly, int left, int top, int width, int height);

// Runs f for a picture of the form taken from one of its menus: later, once no menu is open any
// more and the window has repainted what the menu covered, so the picture shows the form alone
// (whether the menu was chosen by mouse or by keyboard). Nothing runs when the form is gone by then.
void whenMenusClosed(QWidget *form, std::function<void()> f);

// Whether a picture of this size prints in landscape (wider than high).
bool landscapeFor(const QSizeF &picture);
// Where a picture goes on a printable area: from the top-left corner, filling the width or the
// height, whichever it reaches first, with its aspect ratio unchanged.
QRectF fitPictureToPage(const QSizeF &picture, const QSizeF &printable);

// Prints the picture on one page of the clerk's default printer (printers::printoutPrinterName(),
// never another one), portrait or landscape by the picture, on that printer's paper, and ends the
// job. Failure throws NlError (484 without a printer; 482 for a default printer that is gone or
// not set, nothing printed; the printer's own error otherwise).
void PrintPictureScaledToPage(const QImage &picture, const QString &docName);

}  // namespace modCapture
