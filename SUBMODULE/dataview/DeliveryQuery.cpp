#include "DeliveryQuery.h"
#include "common/VbConv.h"
#include <QRegularExpression>
#include <QSet>

namespace Jorv_DataView {

namespace {

const QString kVantorExpression = QStringLiteral(
    "CASE WHEN substr(T_Delivery.F00055, 87, 1) = '1' THEN '項目付加' ELSE '基本' END");

// Column names come from the item dictionary; only plain names of existing columns reach the text.
bool usableColumn(const QString &name, const QSet<QString> &table)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch() && table.contains(name.toUpper());
}

}  // namespace

ListTarget listTargetOf(const QVariant &customID, const QString &fullCode)
{
    ListTarget t;
    if (!customID.isValid() || customID.isNull()) {
        t.scope = ListScope::DustBox;
        return t;
    }
    if (customID.userType() == QMetaType::QString) {
        const QString s = customID.toString();
        if (s.isEmpty())
            return t;
        if (s == AllCustomersID) {
            t.scope = ListScope::AllCustomers;
            return t;
        }
    }
    t.scope = ListScope::Customer;
    t.customerId = vb::CLng(customID);
    t.fullCode = fullCode;
    return t;
}

SqlCondition buildListQuery(const std::vector<ListColumn> &columns, const QStringList &sortKeys,
                            const QStringList &tableColumns, const ListTarget &target,
                            const SqlCondition &filter)
{
    QSet<QString> table;
    for (const QString &c : tableColumns)
        table.insert(c.toUpper());

    SqlCondition q;
    q.sql = QStringLiteral(
        "SELECT (T_Delivery.DateDeliveryPrint IS NOT NULL) AS PrintD,"
        " (T_Delivery.DateLabelPrint IS NOT NULL) AS PrintL,"
        " T_Delivery.IDData, T_Delivery.Selected");
    for (const ListColumn &c : columns) {
        q.sql += QStringLiteral(", ");
        if (c.sqlColumn == VantorColumn)
            q.sql += kVantorExpression + QStringLiteral(" AS Vantor");
        else if (usableColumn(c.sqlColumn, table))
            q.sql += QStringLiteral("T_Delivery.") + c.sqlColumn;
        else
            q.sql += QStringLiteral("NULL");
    }
    q.sql += QStringLiteral(
        " FROM M_CompanyGroup INNER JOIN T_Delivery ON M_CompanyGroup.IDCompanyGroup = T_Delivery.IDCustomer"
        " WHERE ");
    switch (target.scope) {
    case ListScope::DustBox:
        q.sql += QStringLiteral("T_Delivery.InDustBox <> 0");
        break;
    case ListScope::Nothing:
        q.sql += QStringLiteral("0 <> 0");
        break;
    case ListScope::AllCustomers:
        q.sql += QStringLiteral("T_Delivery.InDustBox = 0 AND M_CompanyGroup.UnUsed = 0");
        break;
    case ListScope::Customer:
        q.sql += QStringLiteral("T_Delivery.InDustBox = 0 AND T_Delivery.IDCustomer = ?");
        q.params << target.customerId;
        if (!target.fullCode.isEmpty()) {
            q.sql += QStringLiteral(" AND T_Delivery.F00004 = ?");
            q.params << target.fullCode;
        }
        break;
    }
    q.andWith(filter);

    QStringList order;
    for (const QString &k : sortKeys)
        if (usableColumn(k, table))
            order << QStringLiteral("T_Delivery.") + k;
    if (!order.isEmpty())
        q.sql += QStringLiteral(" ORDER BY substr(T_Delivery.F00055, 87, 1), ") + order.join(QStringLiteral(", "));
    return q;
}

}  // namespace Jorv_DataView
