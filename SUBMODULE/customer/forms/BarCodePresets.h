#pragma once
// The bar-code preset picker without its window: which presets it lists for a form, the column
// widths, the cells of one preset row with its maximum number of digits, and the values handed back.
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace Jorv_Customer {

class BarCodePresets {
public:
    static constexpr int Columns = 8;   // Name, P0 to P5, Max

    // BarMode 1 absolute presets, 2 relative presets, any other value all rows.
    static QString source(int barMode);
    // Widths in twips by BarMode; nullopt where the column keeps its design width.
    static std::array<std::optional<int>, Columns> columnWidths(int barMode);
    static std::array<int, Columns> designWidths();

    // The maximum number of digits of a preset for the slip (barTarget 0 or any other value, 84) or
    // the label (1, 88). nullopt when the preset gives none: a resolution that is missing or 0, or
    // absolute widths adding up to 0.
    static std::optional<qint32> maxDigits(qint32 p0, const std::array<qint32, 5> &p1to5,
                                           const QVariant &resolution, int barTarget);

    // The texts of one list row: the name, P0 and P1 always, P2 to P5 only above 0, the maximum.
    static std::array<QString, Columns> rowCells(const QString &name, qint32 p0, const std::array<qint32, 5> &p1to5,
                                                 const QVariant &resolution, int barTarget);

    // The seven values of a row's cells 1 to 7 (an empty cell gives 0).
    static std::array<qint32, 7> pickedValues(const std::array<QString, Columns> &cells);
};

}  // namespace Jorv_Customer
