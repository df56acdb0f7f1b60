#pragma once
// Reading back what a job wrote on the built-in "PDF" printer: page facts from pdfinfo, bar codes
// from zbarimg over a part of a page rendered at 600 dpi.
#include <QString>
#include <QStringList>

namespace pdfcheck {

QString run(const QString &program, const QStringList &args);
// The bar codes found ("CODE-39:TEXT"), sorted; x, y, w, h in pixels at 600 dpi. The PNG is kept
// as <pngBase>.png.
QStringList barcodes(const QString &pdf, int page, int x, int y, int w, int h, const QString &pngBase);
// The one PDF in folder, or empty.
QString onlyPdf(const QString &folder);

}  // namespace pdfcheck
