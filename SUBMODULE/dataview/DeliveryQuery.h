#pragma once
// The query behind the delivery list: which rows (one customer, all customers in use, the dust
// box), which columns, the filter and the order.
#include "DeliveryColumns.h"
#include <Qt>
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
enum ListField { PrintD = 0, PrintL = 1, IDData = 2, FirstColumn = 3 };

// A header sort: the list's column (counted from 0) and its direction; column -1 is none.
struct HeaderSort {
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
};

// The list's rows with the fixed fields only (PrintD, PrintL, IDData), which is all the list
// keeps of every row. tableColumns are the columns of T_Delivery: a chosen item that the table lacks
// reads as Null and a sort key it lacks is left out, so neither breaks the list; the stored sort keys
// order the rows with the item-added type first. A header sort orders them first, in SQL: Null first, number columns by value,
// date columns by date, others as text without case; rows it cannot tell apart keep the stored order.
SqlCondition buildKeyQuery(const std::vector<ListColumn> &columns, const QStringList &sortKeys,
                           const QStringList &tableColumns, const ListTarget &target, const SqlCondition &filter,
                           const HeaderSort &headerSort);

// The tables the list reads, and all that a condition the user typed may read (subqueries included).
QStringList listTables();

// The number of rows of the list (the same FROM and WHERE as the key query).
SqlCondition buildCountQuery(const ListTarget &target, const SqlCondition &filter);

// The shown values of up to idCount rows by IDData: IDData, then one value per column. Unused
// places of the IN list are given 0, which no row has.
QString buildValuesQuery(const std::vector<ListColumn> &columns, const QStringList &tableColumns, int idCount);

}  // namespace Jorv_DataView
