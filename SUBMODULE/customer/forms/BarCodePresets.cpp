/*
 * Turns bar-code presets into list rows and a picked row back into numbers. The mode selects both
 * the rows to list and the columns that get room. A row's texts come from P0 to P5 plus a computed
 * digit maximum, and the picked row is parsed from those same texts, so the cell order must match
 * in both directions. No state is kept between calls.
 */
#include "BarCodePresets.h"
#include "CustomTextRules.h"
#include <cmath>
#include <limits>

namespace Jorv_Customer {

QString BarCodePresets::source(int barMode)
{
    switch (barMode) {
    case 1: return QStringLiteral("Select * From M_BarCode Where P0=-1");
    case 2: return QStringLiteral("Select * From M_BarCode Where P0<>-1");
    default: return QStringLiteral("M_BarCode");
    }
}

std::array<int, BarCodePresets::Columns> BarCodePresets::designWidths()
{
    return {1400, 500, 500, 500, 500, 500, 500, 500};
}

// Mode 1 gives P0 no width because its query admits just the rows where P0 is -1; mode 2 gives
// none to P2 to P5.
std::array<std::optional<int>, BarCodePresets::Columns> BarCodePresets::columnWidths(int barMode)
{
    switch (barMode) {
    case 1: return {1400, 0, 700, 700, 700, 700, 700, 915};
    case 2: return {1400, 915, 915, 0, 0, 0, 0, 915};
    default: return {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
}

std::optional<qint32> BarCodePresets::maxDigits(qint32 p0, const std::array<qint32, 5> &p, const QVariant &resolution,
                                               int barTarget)
{
    if (!resolution.isValid() || resolution.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 dpi = resolution.toLongLong(&ok);
    if (!ok || dpi == 0)
        return std::nullopt;
    // Relative presets depend on the resolution alone; P1 to P5 are ignored.
    if (p0 != -1)
        return dpi == 600 ? 27 : 21;
    // Dots of one character: three narrow bars, three narrow spaces, two wide bars, a wide space, a gap.
    const qint64 w = 3LL * p[0] + 3LL * p[1] + 2LL * p[2] + p[3] + p[4];
    if (w == 0)
        return std::nullopt;
    // With widths 3, 3, 6, 6, 3 at 600 dpi, w is 39 and one character takes 1.67; the slip gives
    // floor(50.28) - 5 = 45 and the label floor(52.68) - 5 = 47.
    const double length = barTarget == 1 ? 88.0 : 84.0;
    const double digits = std::floor(length / (double(w) * 25.7 / double(dpi))) - 5.0;
    // Converting a double outside the qint32 range is undefined, so the range is tested before the
    // cast.
    if (!std::isfinite(digits) || digits > std::numeric_limits<qint32>::max()
        || digits < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(digits);
}

std::array<QString, BarCodePresets::Columns> BarCodePresets::rowCells(const QString &name, qint32 p0,
                                                                      const std::array<qint32, 5> &p,
                                                                      const QVariant &resolution, int barTarget)
{
    std::array<QString, Columns> cells;
    cells[0] = name;
    cells[1] = QString::number(p0);
    cells[2] = QString::number(p[0]);
    // P2 to P5 go to cells 3 to 6; one that is 0 or less stays blank and is therefore picked up as
    // 0.
    for (int i = 1; i < 5; ++i)
        if (p[std::size_t(i)] > 0)
            cells[std::size_t(2 + i)] = QString::number(p[std::size_t(i)]);
    if (const auto max = maxDigits(p0, p, resolution, barTarget))
        cells[7] = QString::number(*max);
    return cells;
}

std::array<qint32, 7> BarCodePresets::pickedValues(const std::array<QString, Columns> &cells)
{
    std::array<qint32, 7> v{};
    for (int i = 0; i < 7; ++i)
        v[std::size_t(i)] = WholeNumberOf(cells[std::size_t(i + 1)]);
    return v;
}

}  // namespace Jorv_Customer
