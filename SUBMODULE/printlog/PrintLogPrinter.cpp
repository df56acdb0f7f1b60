#include "PrintLogPrinter.h"
#include "common/NlError.h"
#include "platform/printers/Printers.h"
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <map>

namespace Jorv_PrintLog {

namespace {

const QString printerSource = QStringLiteral("Printer");

// Only the size is set: the face stays the one the printer's painter starts with.
QFont printFont(const QFont &face, int pointSize)
{
    QFont font = face;
    font.setPointSize(pointSize);
    return font;
}

[[noreturn]] void printerFault()
{
    // The run time's printer error.
    throw NlError(482, printerSource, QStringLiteral("プリンタ エラーです。"));
}

}  // namespace

void printLogDocument(const std::vector<QStringList> &rows, bool allRows, const QDateTime &now)
{
    printers::PageSetup setup;
    setup.landscape = false;
    if (const auto settings = printers::defaultPrinterSettings(); settings.paperSize > 0)
        setup.paperSize = settings.paperSize;
    std::unique_ptr<printers::PageJob> job =
        printers::startPageJob(printers::defaultPrinterName(), QStringLiteral("印刷履歴"), setup);
    if (!job || !job->device())
        printerFault();
    QPagedPaintDevice *device = job->device();
    QPainter painter;
    if (!painter.begin(device)) {
        job->cancel();
        printerFault();
    }
    const QFont face = painter.font();
    try {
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
                if (!job->newPage())
                    printerFault();
                y = 0;
            }
            painter.setFont(printFont(face, line.pointSize));
            for (const LogPiece &piece : line.pieces)
                painter.drawText(QPointF((piece.column - 1) * fm.averageCharWidth(), y + fm.ascent()), piece.text);
            y += fm.height();
        }
        painter.end();
    } catch (...) {
        if (painter.isActive())
            painter.end();
        job->cancel();
        throw;
    }
    if (!job->end())
        printerFault();
}

}  // namespace Jorv_PrintLog
