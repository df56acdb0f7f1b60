#pragma once
// Rows written straight into a copy of the delivered database, so a test seeds exactly the store it
// needs without going through the objects under test:
//   const qint32 id = nalotest::addCustomerRow(*db, "KA1", "ABC", {{"UnUsed", true}});
//   nalotest::addCustomerSub(*db, id, 1, "01", "本社工場");
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>

namespace nalotest {

// The first column of the first row of a query, or Null when it returns no row.
QVariant scalar(dao::Database &db, const QString &sql, const QVariantList &params = {});

// Customer rows written directly into the customer tables, so a test seeds exactly the store it needs.
// A customer (M_CompanyGroup) with its code and name; columns not given take the table's defaults.
// Returns its IDCompanyGroup.
qint32 addCustomerRow(dao::Database &db, const QString &code, const QString &name, const QVariantMap &more = {});
// A delivery or label item slot of a customer: table is M_DeliveryUsed or M_LabelRemarks.
void addCustomerItem(dao::Database &db, const QString &table, qint32 id, int index, const QString &field,
                     const QString &attribute, qint32 start, qint32 length);
// A sub code (M_Company) of a customer.
void addCustomerSub(dao::Database &db, qint32 id, qint32 sequence, const QString &code, const QString &name);

}  // namespace nalotest
