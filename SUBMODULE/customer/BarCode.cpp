/*
 * Keeps two sets of seven 16-bit values and turns a set into comma-joined text and back. The
 * indexed accessors share one range check, so a bad index raises its error before a value is read
 * or written.
 */
#include "BarCode.h"
#include "modErrorHandling.h"
#include "common/VbConv.h"
#include <QStringList>

namespace Jorv_Customer {

namespace {
std::size_t slot(qint16 vIndex)
{
    if (vIndex < 0 || vIndex > 6)
        raiseRunTimeError(vberr::SubscriptOutOfRange);
    return std::size_t(vIndex);
}

// The leading decimal number of a piece (blanks skipped; 0 when it begins with none), as a 16-bit value.
qint16 leadingNumber(const QString &piece)
{
    return vb::CInt(QVariant(vb::Val(piece)));
}
}  // namespace

qint16 BarCode::Values1(qint16 vIndex) const { return m_values1[slot(vIndex)]; }
void BarCode::setValues1(qint16 vIndex, qint16 vData) { m_values1[slot(vIndex)] = vData; }
qint16 BarCode::Values2(qint16 vIndex) const { return m_values2[slot(vIndex)]; }
void BarCode::setValues2(qint16 vIndex, qint16 vData) { m_values2[slot(vIndex)] = vData; }

QString BarCode::toStoredText(const std::array<qint16, 7> &values)
{
    QStringList parts;
    for (qint16 v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

std::array<qint16, 7> BarCode::fromStoredText(const QString &text)
{
    std::array<qint16, 7> values{};
    QString rest = text;
    // Each pass cuts rest just after the comma it used. From "3,-1,0,0,0,0,27" the loop takes six
    // values and leaves "27" for value 6; an empty piece counts as 0.
    for (int i = 0; i < 6; ++i) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            raiseRunTimeError(vberr::InvalidArgument);
        values[std::size_t(i)] = leadingNumber(rest.left(comma));
        rest = rest.mid(comma + 1);
    }
    values[6] = leadingNumber(rest);
    return values;
}

}  // namespace Jorv_Customer
