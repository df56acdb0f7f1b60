#include "PrintLogLayout.h"
#include "common/VbConv.h"

namespace Jorv_PrintLog {

namespace {

// Places the pieces of one printed line, breaking to a new line where a text would start left of
// where the previous one ended.
void placeTabbed(std::vector<LogLine> &out, int pointSize, const std::vector<LogPiece> &pieces,
                 const TextMeasure &measure)
{
    out.push_back({pointSize, {}});
    double position = 0;    // in average character widths from the margin
    for (const LogPiece &piece : pieces) {
        const double start = piece.column - 1;
        if (position > start) {
            out.push_back({pointSize, {}});
        }
        out.back().pieces.push_back(piece);
        position = start + measure(piece.text, pointSize);
    }
}

}  // namespace

std::vector<LogLine> layoutPrintLog(const std::vector<QStringList> &rows, bool allRows, const QDateTime &now,
                                    const TextMeasure &measure)
{
    static const int tabs[] = {1, 20, 45, 80, 110};
    const QString rule(120, QLatin1Char('-'));
    std::vector<LogLine> out;
    placeTabbed(out, 8,
                {{90, vb::FormatDate(now, QStringLiteral("yy-mm-dd hh:nn")) +
                          QStringLiteral("    Printed by Nalo (Brelt) ")}},
                measure);
    placeTabbed(out, 14,
                {{1, allRows ? QStringLiteral("[印刷履歴 (すべて)]") : QStringLiteral("[印刷履歴 (一部)]")}},
                measure);
    placeTabbed(out, 9, {{1, rule}}, measure);
    placeTabbed(out, 9,
                {{tabs[0], QStringLiteral("日時")},
                 {tabs[1], QStringLiteral("帳票名")},
                 {tabs[2], QStringLiteral("発注者名")},
                 {tabs[3], QStringLiteral("注文番号")},
                 {tabs[4], QStringLiteral("納品ｷｰ番号")}},
                measure);
    placeTabbed(out, 9, {{1, rule}}, measure);
    for (const QStringList &row : rows) {
        std::vector<LogPiece> pieces;
        for (int i = 0; i < 5; ++i)
            pieces.push_back({tabs[i], row.value(i)});
        placeTabbed(out, 9, pieces, measure);
    }
    return out;
}

}  // namespace Jorv_PrintLog
