#pragma once
// The rules of the package quantities window: 100 package cells and their sum, the click and
// leave rules that keep the packages contiguous from the first, the equal division, the per-package
// field's check and the colour of the total. The window's table only shows this and hands it the
// user's actions.
#include "common/Decimal.h"
#include <QString>
#include <array>
#include <optional>

namespace Jorv_Input {

class PackageGrid {
public:
    static constexpr int Rows = 100;     // package rows 1 to 100; row 101 is the sum
    static constexpr int SumRow = Rows + 1;
    using Packages = std::array<Decimal, Rows + 1>;   // [1] to [100], 0: no package

    // Fills the cells from the list (0 gives an empty cell); the grid counts as unchanged.
    void load(const Packages &packages);
    // The list the cells hold: the filled cells in order from [1], then zeros.
    Packages packages() const;

    // A cell's text: empty, or the value with three decimals; row 101 the sum.
    QString cellText(int row) const;
    Decimal value(int row) const;
    bool isEmpty(int row) const { return !m_cells[size_t(row)].has_value(); }
    // A typed cell: a number from 0 to 999,999,999 (three decimals kept, half to even) or empty.
    // False, with nothing changed, for anything else.
    bool setCellText(int row, const QString &text);
    Decimal total() const;
    bool changed() const { return m_changed; }

    // Where a click on a row lands: not below the first empty (or zero) row.
    int clickTarget(int row) const;
    // Leaving a row for another: an empty or zero row empties every row from it to the last, and
    // a move downwards stays on it. Returns the row the cursor goes to.
    int leaveCell(int row, int newRow);

    // "均等割り": packages of the per-package quantity as its field holds it once checked (three
    // places, whether or not the field was left), the last one taking the remainder. An empty
    // text (no message) when done; else the message, and the cells stay as they were.
    QString divideEqually(const QString &perPackage, const QString &delivered);

    // The per-package field as the focus leaves it: empty gives "0.000"; not a number, a negative
    // value or more than the delivered quantity is refused (message); else shown as "#0.000".
    struct EqualityCheck { bool ok = true; QString text; QString message; };
    static EqualityCheck checkEquality(const QString &text, const QString &delivered);
    static QString equalityTitle() { return QStringLiteral("[均等割数] - 入力ﾁｪｯｸ"); }

    enum class TotalState { Equal, Under, Over };
    static TotalState totalState(const QString &delivered, const QString &total);

private:
    std::array<std::optional<Decimal>, Rows + 1> m_cells{};
    bool m_changed = false;
};

// A text read as a number as the package window reads it: the whole text a number (blanks around
// it allowed), else nothing.
std::optional<Decimal> packageNumber(const QString &text);

}  // namespace Jorv_Input
