#include "PackageGrid.h"

#include "modDataInput.h"

namespace Jorv_Input {

namespace {
const Decimal &cellMaximum()
{
    static const Decimal d(999999999);
    return d;
}

// The per-package quantity as its field holds it once checked: read to four places, shown with
// three. The division takes the same value whether or not the field was left first.
Decimal heldPerPackage(const Decimal &typed)
{
    return typed.roundedEven(4).roundedAway(3);
}
}  // namespace

std::optional<Decimal> packageNumber(const QString &text) { return Decimal::parse(text.trimmed()); }

void PackageGrid::load(const Packages &packages)
{
    for (int r = 1; r <= Rows; ++r)
        m_cells[size_t(r)] = packages[size_t(r)].isZero() ? std::nullopt : std::optional<Decimal>(packages[size_t(r)]);
    m_changed = false;
}

PackageGrid::Packages PackageGrid::packages() const
{
    // The filled cells in order, without the gaps a jump of the cursor can leave between them: the
    // list ends at its first 0, and every package counted in the total must reach the labels.
    Packages p{};
    int n = 0;
    for (int r = 1; r <= Rows; ++r)
        if (const Decimal v = value(r).roundedEven(4); !v.isZero())
            p[size_t(++n)] = v;
    return p;
}

Decimal PackageGrid::value(int row) const
{
    if (row == SumRow)
        return total();
    return m_cells[size_t(row)].value_or(Decimal());
}

QString PackageGrid::cellText(int row) const
{
    if (row != SumRow && isEmpty(row))
        return QString();
    return value(row).toFixed(3);
}

bool PackageGrid::setCellText(int row, const QString &text)
{
    if (row < 1 || row > Rows)
        return false;
    if (text.trimmed().isEmpty()) {
        m_cells[size_t(row)].reset();
    } else {
        const auto v = packageNumber(text);
        if (!v || v->isNegative() || cellMaximum() < v->roundedEven(3))
            return false;
        m_cells[size_t(row)] = v->roundedEven(3);
    }
    m_changed = true;
    return true;
}

Decimal PackageGrid::total() const
{
    Decimal sum;
    for (int r = 1; r <= Rows; ++r)
        sum = sum + value(r);
    return sum;
}

int PackageGrid::clickTarget(int row) const
{
    int r = qBound(1, row, Rows);
    while (r > 1 && !(Decimal() < value(r - 1)))
        --r;
    return r;
}

int PackageGrid::leaveCell(int row, int newRow)
{
    if (row < 1 || row > Rows || Decimal() < value(row))
        return newRow;
    for (int r = row; r <= Rows; ++r) {
        if (!isEmpty(r))
            m_changed = true;
        m_cells[size_t(r)].reset();
    }
    return newRow > row ? row : newRow;
}

QString PackageGrid::divideEqually(const QString &perPackage, const QString &delivered)
{
    const Decimal q = heldPerPackage(leadingNumber(perPackage));
    const Decimal d = leadingNumber(delivered);
    // Nothing to divide by: the range message, the cells as they were.
    if (!(Decimal() < q))
        return QStringLiteral("均等割数は [ 0 ～ ") + delivered + QStringLiteral(" ] の範囲で入力してください");
    // The count of full packages, exactly: compared with 100 before anything is written. The
    // quotient rounded to four places can reach the next whole number (100.001 / 50.001 gives
    // 2.0000), so the cut is corrected until q x whole fits in d and one package more does not.
    Decimal whole = d.divide(q, 4).truncated(0);
    while (d < q * whole)
        whole = whole - Decimal(1);
    while (q * (whole + Decimal(1)) <= d)
        whole = whole + Decimal(1);
    const Decimal rest = d - q * whole;
    const Decimal count = rest.isZero() ? whole : whole + Decimal(1);
    if (Decimal(Rows) < count)
        return QStringLiteral("梱包個数が 100 を超えてしまいます");
    const int n = int(count.toInt64Truncated());
    for (int r = 1; r <= n; ++r)
        m_cells[size_t(r)] = (Decimal() < rest && r == n) ? rest : q;
    for (int r = n + 1; r <= Rows && Decimal() < value(r); ++r)
        m_cells[size_t(r)].reset();
    m_changed = true;
    return QString();
}

PackageGrid::EqualityCheck PackageGrid::checkEquality(const QString &text, const QString &delivered)
{
    EqualityCheck c;
    if (text.trimmed().isEmpty()) {
        c.text = QStringLiteral("0.000");
        return c;
    }
    const auto v = packageNumber(text);
    if (!v || v->isNegative()) {
        c.ok = false;
        c.message = QStringLiteral("均等割数は [ 0 ～ ") + delivered + QStringLiteral(" ] の範囲で入力してください");
        return c;
    }
    const Decimal q = v->roundedEven(4);
    if (leadingNumber(delivered) < q) {
        c.ok = false;
        c.message = QStringLiteral("納入数量を超えています");
        return c;
    }
    c.text = heldPerPackage(q).toFixed(3);
    return c;
}

PackageGrid::TotalState PackageGrid::totalState(const QString &delivered, const QString &total)
{
    const Decimal d = leadingNumber(delivered);
    const Decimal t = leadingNumber(total);
    if (d < t)
        return TotalState::Over;
    if (t < d)
        return TotalState::Under;
    return TotalState::Equal;
}

}  // namespace Jorv_Input
