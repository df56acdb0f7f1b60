// The customer-information road of the take-in driver: its two writers and its customer look-up.
#include "CustomerInfoTakeIn.h"
#include "SUBMODULE/takein/frame/RecordWriters.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"

namespace Jorv_GetData {

namespace {

// The driver owns the group's code and failed flag; the writers take them and never use them.
qint32 customerInfo(const QByteArray &bytes, const nlCustomPtr &, bool overWrite, TakeInContext &ctx)
{
    CustomerInfoRecord record;
    SplitCustomerInfoRecord(bytes, record);
    QString groupCode;
    bool groupFailed = false;
    return TakeInCustomerInfo(CustomerRun::of(ctx), record, overWrite, groupCode, groupFailed);
}

qint32 subCode(const QByteArray &bytes, const nlCustomPtr &customer, bool overWrite, TakeInContext &ctx)
{
    SubCodeRecord record;
    SplitSubCodeRecord(bytes, record);
    QString groupCode;
    bool groupFailed = false;
    return TakeInSubCode(CustomerRun::of(ctx), record, *customer, overWrite, groupCode, groupFailed);
}

const WriterRegistration customerInfoWriter(RecordKind::CustomerInfo, &customerInfo);
const WriterRegistration subCodeWriter(RecordKind::SubCode, &subCode);
const WriterRegistration companyGroupLookup([](const QString &code, nlCustom &customer, TakeInContext &ctx) {
    return GetCompanyGroupIDAndUnUsed(CustomerRun::of(ctx), code, customer);
});

}  // namespace

}  // namespace Jorv_GetData
