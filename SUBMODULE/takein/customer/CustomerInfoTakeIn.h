#pragma once
// Customer-information and sub-code records into the customer master: the validation that turns a
// record into a customer object, its two bar-code strings and its free-column items, and the writers.
// The writers open no transaction: they run inside the run's customer group transaction and report
// 1 (written) or 0 (not written); the group is rolled back as a whole when one of them gave 0.
#include "CustomerInfoChecks.h"
#include "CustomerInfoRecord.h"
#include "SUBMODULE/customer/nlCustom.h"
#include <QString>
#include <QVariant>
#include <array>

namespace Jorv_GetData {

// One item of a free column of the customer's slip or label.
struct ColumnItemRecord {
    qint32 Index = 0;
    QString FieldName;
    QString FieldAttr;
    qint32 Start = 0;
    qint32 Length = 0;
};
using ColumnItemList = std::array<ColumnItemRecord, 5>;

// Checks every item in order and fills the customer, the two bar-code strings and, when their flags
// are on, the orderer-use list (M_DeliveryUsed) and the label-remarks list (M_LabelRemarks). The first
// refused item ends it with false (logged and counted). The record's orderer code is rewritten trimmed.
bool ValidateCustomerInfo(const CustomerRun &run, CustomerInfoRecord &record, nlCustom &customer, QString &barCode1,
                          QString &barCode2, ColumnItemList &ordererUse, ColumnItemList &labelRemarks);

// Writes one customer-information record: the customer's M_CompanyGroup row (new, or the row of its
// code updated), its item rows when the record switches them on, and deletes its sub codes, which the
// sub-code records of the group write anew. overWrite, groupCode and groupFailed are not used.
qint32 TakeInCustomerInfo(const CustomerRun &run, const CustomerInfoRecord &record, bool overWrite,
                          QString &groupCode, bool &groupFailed);
// True when no customer row holds the customer's code; otherwise id and CustomID become its id.
// A failed look-up (reported) leaves id -9.
bool GetCompanyGroupID(const CustomerRun &run, bool overWrite, nlCustom &customer, QVariant &id);

// The customer row of a code (compared trimmed and exactly): CustomID and UnUsed filled, true; false
// when none.
bool GetCompanyGroupIDAndUnUsed(const CustomerRun &run, const QString &code, nlCustom &customer);
// Writes one sub code into M_Company for the customer that GetCompanyGroupIDAndUnUsed filled.
qint32 TakeInSubCode(const CustomerRun &run, const SubCodeRecord &record, const nlCustom &customer, bool overWrite,
                     QString &groupCode, bool &groupFailed);
// True when the customer has no M_Company row of the sub code; otherwise id and sequence are that row's.
// A failed look-up (reported) leaves id -9.
bool FindSubCodeRow(const CustomerRun &run, bool overWrite, qint32 customerId, const QString &ordererCode,
                    const QString &subCode, QVariant &id, qint32 &sequence);

}  // namespace Jorv_GetData
