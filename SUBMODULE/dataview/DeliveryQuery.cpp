/*
 * Writes the SQL text of the delivery list and collects its bound values, without running
 * anything. A customer id is first turned into a target, which the key query and the count query
 * both hand to one shared builder of FROM and WHERE, so the two agree on the rows. The values
 * query goes by IDData alone and needs neither target nor filter. Column names cannot be bound as
 * parameters, so each passes a check against the table's columns before it is joined into the
 * text.
 */
#include "DeliveryQuery.h"
#include "common/VbConv.h"
#include <QRegularExpression>
#include <QSet>

namespace Jorv_DataView {

namespace {

// A Null or shorter F00055 fails the comparison and falls to the ELSE text, so the column is never
// Null.
const QString kVantorExpression = QStringLiteral(
    "CASE WHEN substr(T_Delivery.F00055, 87, 1) = '1' THEN '項目付加' ELSE '基本' END");

// Column names come from the item dictionary; only plain names of existing columns reach the text.
bool usableColumn(const QString &name, const QSet<QString> &table)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    // The set comes from upperSet, so the name must be upper-cased here too: "f00004" finds
    // F00004.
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
    // Only text can mean nothing or every customer; an id of another type goes straight to the
    // conversion.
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

namespace {

QSet<QString> upperSet(const QStringList &names)
{
    QSet<QString> table;
    for (const QString &c : names)
        table.insert(c.toUpper());
    return table;
}

// What a column reads: the Vantor expression, the table's column, or Null for an item the table lacks.
QString valueExpression(const ListColumn &c, const QSet<QString> &table)
{
    if (c.sqlColumn == VantorColumn)
        return kVantorExpression;
    if (usableColumn(c.sqlColumn, table))
        return QStringLiteral("T_Delivery.") + c.sqlColumn;
    // The placeholder keeps one value per column, so the columns after it stay at their positions.
    return QStringLiteral("NULL");
}

// The order must match ListField, since the fields are read by position.
const QString kFixedFields = QStringLiteral(
    "SELECT (T_Delivery.DateDeliveryPrint IS NOT NULL) AS PrintD,"
    " (T_Delivery.DateLabelPrint IS NOT NULL) AS PrintL,"
    " T_Delivery.IDData");

}  // namespace

QStringList listTables()
{
    return {QStringLiteral("T_Delivery"), QStringLiteral("M_CompanyGroup")};
}

namespace {

// FROM and WHERE of the list: the target's rows narrowed by the filter.
void appendRowsOf(SqlCondition &q, const ListTarget &target, const SqlCondition &filter)
{
    // The inner join leaves out deliveries whose IDCustomer has no row in M_CompanyGroup, in the
    // dust box too.
    q.sql += QStringLiteral(
        " FROM M_CompanyGroup INNER JOIN T_Delivery ON M_CompanyGroup.IDCompanyGroup = T_Delivery.IDCustomer"
        " WHERE ");
    switch (target.scope) {
    case ListScope::DustBox:
        q.sql += QStringLiteral("T_Delivery.InDustBox <> 0");
        break;
    case ListScope::Nothing:
        // False for every row: the statement stays valid and gives an empty list.
        q.sql += QStringLiteral("0 <> 0");
        break;
    case ListScope::AllCustomers:
        q.sql += QStringLiteral("T_Delivery.InDustBox = 0 AND M_CompanyGroup.UnUsed = 0");
        break;
    case ListScope::Customer:
        q.sql += QStringLiteral("T_Delivery.InDustBox = 0 AND T_Delivery.IDCustomer = ?");
        // Values are added in the order their question marks stand in the text.
        q.params << target.customerId;
        if (!target.fullCode.isEmpty()) {
            q.sql += QStringLiteral(" AND T_Delivery.F00004 = ?");
            q.params << target.fullCode;
        }
        break;
    }
    q.andWith(filter);
}

// The stored order: the item-added type first, then the sort keys; empty without sort keys.
QStringList storedOrder(const QStringList &sortKeys, const QSet<QString> &table)
{
    QStringList order;
    for (const QString &k : sortKeys)
        if (usableColumn(k, table))
            order << QStringLiteral("T_Delivery.") + k;
    // Added only when a sort key was usable; otherwise the empty result tells buildKeyQuery that
    // there is no stored order.
    if (!order.isEmpty())
        order.prepend(QStringLiteral("substr(T_Delivery.F00055, 87, 1)"));
    return order;
}

// The terms that order a column as the list compares it: the class of the value (Null, a number
// or date, other text), then the value within its class.
QStringList headerSortTerms(const ListColumn &c, const QString &e, const QString &direction)
{
    QString cls, value;
    if (c.kind == ColumnKind::Number) {
        // A text counts as a number when, trimmed, it has a digit and nothing but digits, signs
        // and points: "12" does, "-" and "1,200" do not.
        const QString isNumber = QStringLiteral(
            "(typeof(%1) IN ('integer','real') OR (trim(%1) <> '' AND trim(%1) GLOB '*[0-9]*'"
            " AND trim(%1) NOT GLOB '*[^0-9.+-]*'))").arg(e);
        cls = QStringLiteral("CASE WHEN %1 IS NULL THEN 0 WHEN %2 THEN 1 ELSE 2 END").arg(e, isNumber);
        // Without an ELSE, texts that are no number give Null here, so they tie and the text term
        // below orders them.
        value = QStringLiteral("CASE WHEN %2 THEN CAST(%1 AS REAL) END").arg(e, isNumber);
    } else if (c.kind == ColumnKind::Date || c.kind == ColumnKind::DateTime) {
        // No value term is needed: dates written year first already sort by time as text.
        cls = QStringLiteral("CASE WHEN %1 IS NULL THEN 0 WHEN %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"
                             " THEN 1 ELSE 2 END").arg(e);
    } else {
        cls = QStringLiteral("(%1 IS NOT NULL)").arg(e);
    }
    // The direction goes on every term, so descending reverses the classes as well: 2, 1, 0, with
    // Null last.
    QStringList terms{cls + direction};
    if (!value.isEmpty())
        terms << value + direction;
    // Separates equal values written differently, such as "1" and "01"; NOCASE folds ASCII letters
    // only.
    terms << QStringLiteral("CAST(%1 AS TEXT) COLLATE NOCASE").arg(e) + direction;
    return terms;
}

}  // namespace

SqlCondition buildKeyQuery(const std::vector<ListColumn> &columns, const QStringList &sortKeys,
                           const QStringList &tableColumns, const ListTarget &target, const SqlCondition &filter,
                           const HeaderSort &headerSort)
{
    const QSet<QString> table = upperSet(tableColumns);
    SqlCondition q;
    q.sql = kFixedFields;
    appendRowsOf(q, target, filter);
    QStringList order;
    // A column outside the list is ignored, leaving the stored order alone.
    if (headerSort.column >= 0 && headerSort.column < int(columns.size())) {
        const ListColumn &c = columns[size_t(headerSort.column)];
        order = headerSortTerms(c, valueExpression(c, table),
                                headerSort.order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
    }
    const QStringList stored = storedOrder(sortKeys, table);
    // IDData comes last to settle ties, so that reading the query again from its start gives the
    // same order. The stored terms stay ascending even under a descending header sort.
    if (!order.isEmpty() || !stored.isEmpty())
        order << stored << QStringLiteral("T_Delivery.IDData");
    if (!order.isEmpty())
        q.sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return q;
}

SqlCondition buildCountQuery(const ListTarget &target, const SqlCondition &filter)
{
    SqlCondition q;
    q.sql = QStringLiteral("SELECT count(*)");
    appendRowsOf(q, target, filter);
    return q;
}

QString buildValuesQuery(const std::vector<ListColumn> &columns, const QStringList &tableColumns, int idCount)
{
    const QSet<QString> table = upperSet(tableColumns);
    QString sql = QStringLiteral("SELECT T_Delivery.IDData");
    for (const ListColumn &c : columns)
        sql += QStringLiteral(", ") + valueExpression(c, table);
    QStringList marks;
    for (int i = 0; i < idCount; ++i)
        marks << QStringLiteral("?");
    // The rows come in no set order, so a caller has to match them by the leading IDData.
    return sql + QStringLiteral(" FROM T_Delivery WHERE T_Delivery.IDData IN (") + marks.join(u',') + u')';
}

}  // namespace Jorv_DataView
