#include "PrintLogPrinter.h"
#include "platform/printers/Printers.h"
#include <QFontMetricsF>
#include <QPainter>
#include <map>

namespace Jorv_PrintLog {

namespace {

// Only the size is set: the face stays the one the printer's painter starts with.
QFont printFont(const QFont &face, int pointSize)
{
    QFont font = face;
    font.setPointSize(pointSize);
    return font;
}

}  // namespace

void printLogDocument(const std::vector<QStringList> &rows, bool allRows, const QDateTime &now)
{
    // The clerk's default printer or none: the history never comes out on another printer.
    const QString printer = printers::printoutPrinterName();
    printers::PageSetup setup;
    setup.landscape = false;
    if (const auto settings = printers::printerSettings(printer); settings.paperSize > 0)
        setup.paperSize = settings.paperSize;
    printers::printDocument(printer, QStringLiteral("印刷履歴"), setup,
                            [&](QPainter &painter, const std::function<void()> &newPage) {
        QPaintDevice *device = painter.device();
        const QFont face = painter.font();
        std::map<int, QFontMetricsF> metrics;
        const auto metricsOf = [&](int size) -> const QFontMetricsF & {
            auto it = metrics.find(size);
            if (it == metrics.end())
                it = metrics.emplace(size, QFontMetricsF(printFont(face, size), device)).first;
            return it->second;
        };
        const auto measure = [&](const QString &text, int size) {
            const QFontMetricsF &fm = metricsOf(size);
            return fm.horizontalAdvance(text) / fm.averageCharWidth();
        };
        const std::vector<LogLine> lines = layoutPrintLog(rows, allRows, now, measure);
        const double pageHeight = device->height();
        double y = 0;
        for (const LogLine &line : lines) {
            const QFontMetricsF &fm = metricsOf(line.pointSize);
            if (y > 0 && y + fm.height() > pageHeight) {
                newPage();
                y = 0;
            }
            painter.setFont(printFont(face, line.pointSize));
            for (const LogPiece &piece : line.pieces)
                painter.drawText(QPointF((piece.column - 1) * fm.averageCharWidth(), y + fm.ascent()), piece.text);
            y += fm.height();
        }
    });
}

}  // namespace Jorv_PrintLog
