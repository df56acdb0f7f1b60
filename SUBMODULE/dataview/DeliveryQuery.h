#pragma once
// The query behind the delivery list: which rows (one customer, all customers in use, the dust
// box), which columns, the filter and the order.
#include "DeliveryColumns.h"
#include "SqlCondition.h"
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Jorv_DataView {

// What the host asks the list to show, as the customer id it passes:
// Null = the dust box; "" = nothing; the three characters "*" in double quotes = every customer
// in use; otherwise a customer id (a whole number, also as text).
enum class ListScope { Nothing, DustBox, AllCustomers, Customer };

inline const QString AllCustomersID = QStringLiteral("\"*\"");

struct ListTarget {
    ListScope scope = ListScope::Nothing;
    qint32 customerId = 0;
    QString fullCode;       // Customer only: when not empty, the rows whose F00004 equals it
};

// A customer id that is not a whole number: NlError 13 (type mismatch).
ListTarget listTargetOf(const QVariant &customID, const QString &fullCode);

// Fixed fields of every list query, read by position; the list's columns follow from FirstColumn.
enum ListField { PrintD = 0, PrintL = 1, IDData = 2, Selected = 3, FirstColumn = 4 };

// The list query. tableColumns are the columns of T_Delivery: a chosen item that the table lacks
// reads as Null and a sort key it lacks is left out, so neither breaks the list. Without sort keys
// there is no ORDER BY; with them the item-added type comes first.
SqlCondition buildListQuery(const std::vector<ListColumn> &columns, const QStringList &sortKeys,
                            const QStringList &tableColumns, const ListTarget &target,
                            const SqlCondition &filter);

}  // namespace Jorv_DataView
