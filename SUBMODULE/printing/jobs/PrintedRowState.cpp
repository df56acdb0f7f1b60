#include "PrintedRowState.h"
#include "common/VbConv.h"
#include <QStringList>
#include <QVariantMap>

namespace Jorv_Printing {

namespace {

// The columns a print run writes, or the list marks; they change nothing that was printed.
bool isPrintState(const QString &column)
{
    for (const char *c : {"Selected", "DateDeliveryPrint", "DateLabelPrint"})
        if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The two printed-date flags stand at the end of a state, after its last '|'.
constexpr qsizetype FlagCount = 2;

}  // namespace

PrintedRowState::PrintedRowState(dao::Database &db) : m_db(db)
{
    // quote() gives every stored value exactly, with its type, so any change of any column shows.
    QStringList values;
    for (const QString &column : db.fieldNames(QStringLiteral("T_Delivery")))
        if (!isPrintState(column))
            values << QStringLiteral("quote(\"%1\")").arg(column);
    m_sql = QStringLiteral(
        "SELECT %1 || '|' || (SELECT coalesce(group_concat(Sequence || ':' || quote(Quantity), ','), '')"
        " FROM (SELECT Sequence, Quantity FROM T_DeliveryQTY WHERE IDData = :id ORDER BY Sequence))"
        " || '|' || (DateDeliveryPrint IS NOT NULL) || (DateLabelPrint IS NOT NULL), F00159"
        " FROM T_Delivery WHERE IDData = :id").arg(values.join(QStringLiteral(" || ',' || ")));
}

ReadRow PrintedRowState::read(qint32 idData)
{
    auto rs = m_db.openRecordset(m_sql, dao::RecordsetType::Snapshot, QVariantMap{{QStringLiteral("id"), idData}});
    if (rs->eof())
        return {};
    return {rs->field(0).toString(), vb::Text(rs->field(1)).trimmed()};
}

bool PrintedRowState::changedSince(const QString &read, const QString &now)
{
    if (now.size() < FlagCount || read.size() < FlagCount)
        return true;
    if (QStringView(read).chopped(FlagCount) != QStringView(now).chopped(FlagCount))
        return true;
    for (qsizetype i = 1; i <= FlagCount; ++i)
        if (read.at(read.size() - i) == u'1' && now.at(now.size() - i) == u'0')
            return true;
    return false;
}

}  // namespace Jorv_Printing
