#pragma once
// The printed print history as lines of text pieces placed at column tabs. A column n starts n - 1
// average character widths from the left margin; a text whose column the line has already passed
// goes to that column on the next line. The painter only draws what this gives.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Jorv_PrintLog {

struct LogPiece {
    int column = 1;      // from 1
    QString text;
};

struct LogLine {
    int pointSize = 9;
    std::vector<LogPiece> pieces;
};

// Width of a text at a point size, in average character widths of that size.
using TextMeasure = std::function<double(const QString &text, int pointSize)>;

// The whole document: date line, title, rules, header and one row per given row (item text and
// sub-items 1 to 4; the quantity and the shipment date are not printed). allRows chooses the title.
std::vector<LogLine> layoutPrintLog(const std::vector<QStringList> &rows, bool allRows, const QDateTime &now,
                                    const TextMeasure &measure);

}  // namespace Jorv_PrintLog
