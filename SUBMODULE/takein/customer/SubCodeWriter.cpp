/*
 * Finds customers and their sub codes and stores one sub-code record in M_Company. TakeInSubCode
 * checks the fields, asks FindSubCodeRow whether the customer already has the sub code, and then
 * adds a row under the next sequence number or edits the one found. The customer passed in must
 * already carry its id, which GetCompanyGroupIDAndUnUsed fills in.
 */
#include "CustomerInfoTakeIn.h"
#include "CustomerTakeInErrors.h"
#include "SUBMODULE/takein/order/RecordWriting.h"
#include "common/VbConv.h"

namespace Jorv_GetData {

namespace {

// Call it from inside a catch block: it reads the exception being handled, and outside one there
// is none to rethrow. It does not count the error; TakeInSubCode does that when it sees the failed
// id.
void reportLookup(const CustomerRun &run, const QString &title, const QString &ordererCode)
{
    const ErrorInfo e = errorInfo(std::current_exception());
    showErrorBox(e, title);
    run.logError(ordererCode, title, e.description + notUpdatedText());
}

}  // namespace

// False covers both an unknown code and a failed look-up; the failure differs in having been shown
// and logged. When no row is found the customer is left unchanged.
bool GetCompanyGroupIDAndUnUsed(const CustomerRun &run, const QString &code, nlCustom &customer)
{
    try {
        // Codes are stored trimmed, so a code shorter than its six characters is sought trimmed too;
        // they compare exactly, letter case included, as the customer master compares them.
        Closing q{run.db.openRecordset(
            QStringLiteral("SELECT IDCompanyGroup, UnUsed FROM M_CompanyGroup WHERE CodeCompanyGroup = ? COLLATE BINARY"),
            dao::RecordsetType::Snapshot, {trimBlank(code)})};
        if (q.rs->eof())
            return false;
        customer.setCustomID(q.rs->field(QStringLiteral("IDCompanyGroup")));
        customer.setUnUsed(vb::CBool(q.rs->field(QStringLiteral("UnUsed"))));
        return true;
    } catch (...) {
        reportLookup(run, QStringLiteral("取り込み - 得意先ID取得"), code);
        return false;
    }
}

// Returns true when the customer has no such sub code, leaving id null and sequence 0. False means
// either a found row, with both halves of its key filled in, or a failure marked by kLookupFailed.
bool FindSubCodeRow(const CustomerRun &run, bool /*overWrite*/, qint32 customerId, const QString &ordererCode,
                    const QString &subCode, QVariant &id, qint32 &sequence)
{
    id = QVariant();
    sequence = 0;
    try {
        // "a1" and "A1" are two sub codes of the customer.
        Closing q{run.db.openRecordset(QStringLiteral("SELECT IDCompanyGroup, GroupSequence FROM M_Company "
                                                      "WHERE IDCompanyGroup = ? AND CodeCompany = ? COLLATE BINARY"),
                                       dao::RecordsetType::Snapshot, {customerId, subCode})};
        if (q.rs->eof())
            return true;
        id = q.rs->field(QStringLiteral("IDCompanyGroup"));
        sequence = vb::CLng(q.rs->field(QStringLiteral("GroupSequence")));
        return false;
    } catch (...) {
        reportLookup(run, QStringLiteral("取り込み - 重複ﾁｪｯｸ(999B)"), ordererCode);
        id = kLookupFailed;
        return false;
    }
}

qint32 TakeInSubCode(const CustomerRun &run, const SubCodeRecord &record, const nlCustom &customer, bool overWrite,
                     QString & /*groupCode*/, bool & /*groupFailed*/)
{
    const SubCodeRecord copy = record;
    const QString &codeField = copy.field(SubCodeRecord::OrdererCode);
    const QString &subField = copy.field(SubCodeRecord::SubCode);
    const QString &nameField = copy.field(SubCodeRecord::SubName);
    // Log entries name customer and sub code together, such as "A12345-01", from the fields before
    // trimming.
    const QString logCode = codeField + QLatin1Char('-') + subField;
    const QString codeItem = QStringLiteral("発注者コード（サブコード）");
    const QString subItem = QStringLiteral("サブコード");
    QString normalised;
    // The first failing check ends the chain, so a record is refused for one reason at a time.
    // Presence is tested before the character check, and the name is tested for presence alone.
    if (!ReportMissingItem(run, logCode, codeItem, codeField)
        || !ReportAttributeError(run, logCode, codeItem, codeField, QStringLiteral("X"), normalised, QString(""))
        || !ReportMissingItem(run, logCode, subItem, subField)
        || !ReportAttributeError(run, logCode, subItem, subField, QStringLiteral("X"), normalised, QString(""))
        || !ReportMissingItem(run, logCode, QStringLiteral("サブ名称"), nameField))
        return 0;

    const QString code = trimBlank(codeField);
    const QString subCode = trimBlank(subField);
    // Kept outside the try block so that the handler can reach a row still in edit.
    Closing table;
    try {
        QVariant foundId;
        qint32 sequence = 0;
        const bool isNew = FindSubCodeRow(run, overWrite, vb::CLng(customer.CustomID()), code, subCode, foundId, sequence);
        table.rs = run.db.openRecordset(QStringLiteral("M_Company"), dao::RecordsetType::Table);
        table.rs->setIndex(QStringLiteral("PrimaryKey"));
        // FindSubCodeRow has reported the error already; what remains is to count it.
        if (lookupFailed(foundId)) {
            run.count(CustomerRun::OtherErrors);
            return 0;
        }
        dao::Recordset &row = *table.rs;
        if (isNew) {
            Closing last{run.db.openRecordset(QStringLiteral("SELECT GroupSequence FROM M_Company WHERE IDCompanyGroup = ? "
                                                             "ORDER BY GroupSequence DESC"),
                                              dao::RecordsetType::Snapshot, {customer.CustomID()})};
            // The descending order puts the highest number first: sequences 1, 2 and 5 give 6, so
            // gaps are not refilled, and a customer without rows starts at 1.
            sequence = last.rs->eof() ? 1 : vb::CLng(last.rs->field(QStringLiteral("GroupSequence"))) + 1;
            row.addNew();
        } else {
            // The key has two parts, customer id and then sequence, and the values must be given
            // in that order.
            row.seek(QStringLiteral("="), {foundId, sequence});
            row.edit();
        }
        row.setField(QStringLiteral("IDCompanyGroup"), customer.CustomID());
        row.setField(QStringLiteral("GroupSequence"), sequence);
        row.setField(QStringLiteral("CodeCompany"), subCode);
        row.setField(QStringLiteral("NameCompany"), trimBlank(nameField));
        row.update();
        return 1;
    } catch (...) {
        const QString title = QStringLiteral("取り込み - サブコードRECの書き込み");
        const ErrorInfo e = errorInfo(std::current_exception());
        if (table.rs && table.rs->isEditing())
            table.rs->cancelUpdate();
        showRecordFailure(NlError(e.number, QString(), e.description), title);
        run.logError(logCode, title, e.description + notUpdatedText());
        run.count(CustomerRun::OtherErrors);
        return 0;
    }
}

}  // namespace Jorv_GetData
