/*
 * Takes one customer-information record into the customer master. The record is validated into an
 * nlCustom and its side values, its code is looked up to choose between a new row and an edit, and
 * the row is stored; then the item rows are replaced and the customer's M_Company rows deleted.
 * This order matters, as the dependent tables need the customer's id, which is read back for a new
 * customer once its row is stored.
 */
#include "CustomerInfoTakeIn.h"
#include "CustomerTakeInErrors.h"
#include "SUBMODULE/takein/order/RecordWriting.h"
#include "common/VbConv.h"
#include <utility>

namespace Jorv_GetData {

namespace {

// Deletes the customer's rows before inserting, so taking the same record in twice does not double
// them. The table name goes into the text because a placeholder can stand for a value but not for
// a table.
void replaceItemRows(dao::Database &db, const QString &table, const QVariant &id, const ColumnItemList &items)
{
    db.execute(QStringLiteral("DELETE FROM %1 WHERE IDCompanyGroup = ?").arg(table), {id});
    const QString insert = QStringLiteral("INSERT INTO %1 (IDCompanyGroup, [Index], FieldName, Attribute, Start, Length) "
                                          "VALUES (?, ?, ?, ?, ?, ?)").arg(table);
    for (const ColumnItemRecord &item : items) {
        // A slot with a blank name gets no row, and Index is not closed up: with slots 0 and 2
        // filled, the rows carry 0 and 2.
        if (trimBlank(item.FieldName).isEmpty())
            continue;
        const QString attribute = trimBlank(item.FieldAttr).isEmpty() ? QStringLiteral(" ") : item.FieldAttr;
        db.execute(insert, {id, item.Index, item.FieldName, attribute, item.Start, item.Length});
    }
}

}  // namespace

// Returns true when the code has no row yet. False has two meanings: the row exists and id holds
// its key, or the look-up failed and id holds kLookupFailed, so a caller must test lookupFailed
// before it edits.
bool GetCompanyGroupID(const CustomerRun &run, bool overWrite, nlCustom &customer, QVariant &id)
{
    id = QVariant();
    try {
        // Codes compare exactly, letter case included, as the customer master compares them.
        Closing q{run.db.openRecordset(QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE CodeCompanyGroup = ? COLLATE BINARY"),
                                       dao::RecordsetType::Snapshot, {customer.CustomCode()})};
        if (q.rs->eof())
            return true;
        id = q.rs->field(QStringLiteral("IDCompanyGroup"));
        customer.setCustomID(id);
        return false;
    } catch (...) {
        const QString title = QStringLiteral("取り込み - 重複ﾁｪｯｸ(999A)");
        const ErrorInfo e = errorInfo(std::current_exception());
        showErrorBox(e, title);
        run.logError(customer.CustomCode(), title, e.description + notUpdatedText());
        id = kLookupFailed;
        return false;
    }
}

// Returns 1 when the record was stored and 0 when it was refused or failed.
qint32 TakeInCustomerInfo(const CustomerRun &run, const CustomerInfoRecord &record, bool overWrite,
                          QString & /*groupCode*/, bool & /*groupFailed*/)
{
    // Validation pads the code field in place, so it works on a copy; the handler below still logs
    // the code as it was received.
    CustomerInfoRecord copy = record;
    nlCustom customer;
    QString barCode1, barCode2;
    ColumnItemList ordererUse, labelRemarks;
    if (!ValidateCustomerInfo(run, copy, customer, barCode1, barCode2, ordererUse, labelRemarks))
        return 0;

    QVariant id;
    const bool isNew = GetCompanyGroupID(run, overWrite, customer, id);
    // Declared outside the try block so that the handler can still cancel a row in edit.
    Closing table;
    try {
        table.rs = run.db.openRecordset(QStringLiteral("M_CompanyGroup"), dao::RecordsetType::Table);
        table.rs->setIndex(QStringLiteral("PrimaryKey"));
        // The look-up has already shown and logged its error, so this only adds the count, before
        // a row is opened for writing.
        if (lookupFailed(id)) {
            run.count(CustomerRun::OtherErrors);
            return 0;
        }
        dao::Recordset &row = *table.rs;
        if (isNew) {
            row.addNew();
        } else {
            // Seek works on the index set above, so the key must be the customer id that
            // GetCompanyGroupID put into the customer.
            row.seek(QStringLiteral("="), {customer.CustomID()});
            row.edit();
        }
        const auto po = customer.PrintOption();
        const auto dv = po->Delivery();
        const auto lb = po->Label();
        const auto og = po->Original();
        const auto bc = po->BarCode();
        // A new row gets a value in every column listed. An existing row keeps its form number,
        // keeps its wording while CustomUsed is off, and keeps both bar codes while its own bar
        // codes are off.
        const std::pair<const char *, QVariant> columns[] = {
            {"CodeCompanyGroup", customer.CustomCode()},
            {"NameCompanyGroup", customer.CustomName()},
            {"POCombineName", customer.CombineName()},
            {"POUnityForm", po->UnityForm()},
            {"POUnityFormNo", isNew ? QVariant(1) : QVariant()},
            {"PODFollowOrder", dv->FollowOrder()},
            {"PODUnitPrice", dv->UnitPrice()},
            {"PODAmount", dv->Amount()},
            {"PODAmountFraction", int(dv->AmountFraction())},
            {"PODTax", dv->Tax()},
            {"PODTaxFraction", int(dv->TaxFraction())},
            {"PODSum", dv->Sum()},
            {"PODStamp", dv->Stamp},
            {"POLNonLabel", lb->NonLabel()},
            {"POOCustomUsed", og->CustomUsed()},
            {"POOCustUsedWord", isNew || og->CustomUsed() ? QVariant(og->CustomWord()) : QVariant()},
            {"POORemarks", og->Remarks},
            {"POORemarksStart", int(og->RemarksStart)},
            {"POORemarksLength", int(og->RemarksLength)},
            {"UnUsed", customer.UnUsed()},
            {"BarCodeUnique", bc->Used()},
            {"BarCode1", isNew || bc->Used() ? QVariant(barCode1) : QVariant()},
            {"BarCode2", isNew || bc->Used() ? QVariant(barCode2) : QVariant()},
            {"Optional", int(og->DeliveryOptional)},
            {"VendorName", po->VendorName()},
            {"PODNonDelivery", dv->NonDelivery},
            {"POLUsedRemarks", lb->UsedRemarks},
            {"POLReverse", lb->ReverseSequence},
            {"PODUsedUsed", dv->UsedUsed},
        };
        // An invalid value marks a column the record leaves as it is.
        for (const auto &[column, value] : columns)
            if (value.isValid())
                row.setField(QString::fromLatin1(column), value);
        row.update();
        table.rs->close();
        // With the pointer cleared, an error further down finds no open row to cancel here.
        table.rs.reset();

        if (isNew) {
            Closing q{run.db.openRecordset(
                QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE CodeCompanyGroup = ? COLLATE BINARY"),
                dao::RecordsetType::Snapshot, {customer.CustomCode()})};
            customer.setCustomID(q.rs->field(QStringLiteral("IDCompanyGroup")));
        }
        const QVariant customerId = customer.CustomID();
        // With the flag off the stored item rows stay as they are.
        if (dv->UsedUsed)
            replaceItemRows(run.db, QStringLiteral("M_DeliveryUsed"), customerId, ordererUse);
        if (lb->UsedRemarks)
            replaceItemRows(run.db, QStringLiteral("M_LabelRemarks"), customerId, labelRemarks);
        // These are the rows TakeInSubCode writes, so the customer's sub codes start again at
        // sequence 1.
        run.db.execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ?"), {customerId});
        return 1;
    } catch (...) {
        const QString title = QStringLiteral("取り込み - 得意先マスタRECの書き込み");
        const ErrorInfo e = errorInfo(std::current_exception());
        if (table.rs && table.rs->isEditing())
            table.rs->cancelUpdate();
        showRecordFailure(NlError(e.number, QString(), e.description), title);
        run.logError(record.field(CustomerInfoRecord::OrdererCode), title, e.description + notUpdatedText());
        run.count(CustomerRun::OtherErrors);
        return 0;
    }
}

}  // namespace Jorv_GetData
