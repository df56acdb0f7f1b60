// The printed history's lines and column tabs, measured with a fixed-pitch rule: a half-width
// character one column, a double-byte character two.
#include "SUBMODULE/printlog/PrintLogLayout.h"
#include "common/SjisText.h"
#include <gtest/gtest.h>

using namespace Jorv_PrintLog;

namespace {

// The width is the text's length in Shift-JIS bytes: "K1" and "ｷｰ" both measure 2, "日時" 4. The
// point size is ignored, so the 14-point title is measured like the 9-point rows.
double fixedPitch(const QString &text, int) { return sjis::byteLength(text); }

// Writes a line as its point size followed by column:text for each piece, so "9|80:O|110:K" is a
// 9-point line with O at column 80 and K at column 110.
QString describe(const LogLine &line)
{
    QStringList parts;
    for (const LogPiece &p : line.pieces)
        parts << QStringLiteral("%1:%2").arg(p.column).arg(p.text);
    return QStringLiteral("%1|").arg(line.pointSize) + parts.join(QLatin1Char('|'));
}

std::vector<QString> describeAll(const std::vector<LogLine> &lines)
{
    std::vector<QString> out;
    for (const LogLine &l : lines)
        out.push_back(describe(l));
    return out;
}

// The 59 seconds are there to show that the heading drops them without rounding up: it must read
// 14:03.
const QDateTime printedAt(QDate(2006, 5, 12), QTime(14, 3, 59));

}  // namespace

TEST(PrintLogLayout, headerPartAndOneRowPerListedRow)
{
    const std::vector<QStringList> rows = {
        {"06-05-12 14:03", "納品書", "得意先A 本社", "ORD1", "K1", "12.5", "2006-05-12"},
    };
    const QString rule(120, QLatin1Char('-'));
    // Five heading lines come first, then the row. Its last two cells, 12.5 and 2006-05-12, are
    // missing on purpose: the printout has five of the list's seven columns.
    const std::vector<QString> expected = {
        "8|90:06-05-12 14:03    Printed by Nalo (Brelt) ",
        "14|1:[印刷履歴 (すべて)]",
        "9|1:" + rule,
        "9|1:日時|20:帳票名|45:発注者名|80:注文番号|110:納品ｷｰ番号",
        "9|1:" + rule,
        "9|1:06-05-12 14:03|20:納品書|45:得意先A 本社|80:ORD1|110:K1",
    };
    EXPECT_EQ(describeAll(layoutPrintLog(rows, true, printedAt, fixedPitch)), expected);
}

TEST(PrintLogLayout, selectionWithNothingSelectedPrintsTheHeaderPartOnly)
{
    const auto lines = describeAll(layoutPrintLog({}, false, printedAt, fixedPitch));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "14|1:[印刷履歴 (一部)]");
    EXPECT_EQ(lines[3], "9|1:日時|20:帳票名|45:発注者名|80:注文番号|110:納品ｷｰ番号");
}

TEST(PrintLogLayout, aTextPastItsColumnGoesToThatColumnOnTheNextLine)
{
    // The first name has 26 letters and 9 digits, so it ends at 44 + 35 = 79, just where column 80
    // starts. One more digit ends at 80 and pushes the order number down.
    struct Case {
        const char *name;            // orderer name printed from column 45
        std::vector<QString> rowLines;
    };
    // Column 80 starts 79 widths from the margin; the name starts at 44, so 35 widths fit exactly.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", {"9|1:t|20:f|45:ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678|80:O|110:K"}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", {"9|1:t|20:f|45:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "9|80:O|110:K"}},
        // Eighteen double-byte characters are 36 widths: past column 80 too.
        {"あいうえおかきくけこさしすせそたちつ", {"9|1:t|20:f|45:あいうえおかきくけこさしすせそたちつ", "9|80:O|110:K"}},
    };
    for (const Case &c : cases) {
        const auto lines =
            describeAll(layoutPrintLog({{"t", "f", QString::fromUtf8(c.name), "O", "K", "1", "d"}}, true, printedAt,
                                       fixedPitch));
        // Skips the five heading lines. After an overlong name both remaining cells share the next
        // line, each still at its own column.
        const std::vector<QString> rowLines(lines.begin() + 5, lines.end());
        EXPECT_EQ(rowLines, c.rowLines) << c.name;
    }
}
