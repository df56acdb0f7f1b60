/*
 * Fills the orderer list and loads one T_Delivery row into an EntryForm. LoadDeliveryRecord
 * removes what the row before left behind, reads the row and hands it to showRow, which chooses
 * the orderer, empties the other fields, writes the columns and ends with the package settings.
 * The form's setters mark the form as changed on the way, so the change flags are reset last. An
 * NlError ends in a message and an emptied form that holds no row id.
 */
#include "DeliveryLoad.h"

#include "EntryForm.h"
#include "EntryLibrary.h"
#include "EntrySave.h"
#include "modDataInput.h"

#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Input {

void FillCustomerCombo(EntryForm &form)
{
    const auto customs = EntryCustoms();
    if (!customs)
        return;
    ChangeScope scope(form);
    for (const nlCustomPtr &c : customs->NewEnum()) {
        if (c->UnUsed())
            continue;
        const qint32 id = vb::CLng(c->CustomID());
        form.addEntry(Lst::Customer, ordererEntryText(c->CustomName(), c->CustomCode()), id);
        for (const auto &sub : c->SubGroups()->NewEnum()) {
            const QString full = c->CustomCode() + sub->SubCode();
            // A sub code entry carries the customer's own id, so chooseOrderer can compare ids
            // whichever of the customer's entries is chosen. Customer 1234 with sub code 01 is
            // listed under 123401.
            form.addEntry(Lst::Customer, ordererEntryText(c->GetShowName(full), full), id);
        }
    }
}

void SelectComboByCode(EntryForm &form, Lst list, const QString &code)
{
    const int i = findOrdererEntry(form.list(list).texts(), code);
    // Without a match the choice already there stays, so a caller has to look at what is chosen
    // afterwards.
    if (i >= 0)
        form.choose(list, i);
}

namespace {

// Gives null for a null id, for a missing customer list and for an id whose lookup throws NlError,
// so callers handle all three with one test.
nlCustomPtr customerOf(const QVariant &idCustomer)
{
    const auto customs = EntryCustoms();
    if (!customs || idCustomer.isNull())
        return nullptr;
    try {
        return customs->Item(QString::number(idCustomer.toLongLong()));
    } catch (const NlError &) {
        return nullptr;
    }
}

void dropAddedOrderer(EntryForm &form)
{
    // The entry added for one row has to go before the next row adds its own, because only one
    // position is remembered. Setting it to -1 keeps a second call from removing somebody else's
    // entry.
    if (form.addedOrdererEntry >= 0) {
        form.removeEntry(Lst::Customer, form.addedOrdererEntry);
        form.addedOrdererEntry = -1;
    }
}

// The orderer of the row: the entry of its code, as long as that entry is the row's own customer.
// A customer not in use gets an entry for this row; a customer that no longer exists leaves the
// orderer unchosen, so the row can never be saved under somebody else.
void chooseOrderer(EntryForm &form, const QVariant &f00004, const QVariant &idCustomer)
{
    const QString code = storedText(f00004);
    if (!f00004.isNull())
        SelectComboByCode(form, Lst::Customer, code);
    if (idCustomer.isNull())
        return;
    const qint32 id = qint32(idCustomer.toLongLong());
    // The code alone does not settle the orderer: the entry found may carry another customer's id.
    // The choice is kept only if its id is the row's IDCustomer.
    if (form.list(Lst::Customer).index >= 0 && form.chosenData(Lst::Customer) == id)
        return;
    if (const nlCustomPtr c = customerOf(idCustomer)) {
        form.addEntry(Lst::Customer, ordererEntryText(c->CustomName(), code.isEmpty() ? c->CustomCode() : code), id);
        // addEntry appends, so the new entry is the last one; its position is kept for
        // dropAddedOrderer.
        form.addedOrdererEntry = int(form.list(Lst::Customer).entries.size()) - 1;
        form.choose(Lst::Customer, form.addedOrdererEntry);
    } else {
        form.choose(Lst::Customer, -1);
    }
}

void writeIfSet(EntryForm &form, Fld f, const QVariant &v)
{
    // A null column leaves the text as it is, so a field that ClearEntryForm has reset goes on
    // showing empty or 0.
    if (!v.isNull())
        form.setText(f, storedText(v));
}

void showPackages(EntryForm &form, const dao::Recordset &row, dao::Database &db)
{
    const auto env = EntryEnvironment();
    if (!env || !env->LabelPrint()) {
        // Leaving here keeps the one-package option and the quantity 0 that ClearEntryForm has
        // set.
        form.setQuantityFrameVisible(false);
        return;
    }
    const nlCustomPtr c = customerOf(row.field(QStringLiteral("IDCustomer")));
    if (!c || c->PrintOption()->UnityForm() || c->PrintOption()->Label()->NonLabel()) {
        form.setQuantityFrameVisible(false);
        return;
    }
    form.setQuantityFrameVisible(true);
    const QVariant kind = row.field(QStringLiteral("QuantityType"));
    const qint64 k = kind.isNull() ? 0 : kind.toLongLong();
    if (k == EqualPackages || k == PackageList) {
        form.choosePackageOption(int(k));
        writeIfSet(form, Fld::Quantity, row.field(QStringLiteral("Quantity")));
    } else {
        form.choosePackageOption(OnePackage);
        // One package holds the whole delivery, so its quantity is the delivered amount. showRow
        // has to fill that box before it calls this function.
        form.setText(Fld::Quantity, form.text(Fld::AmountDelivery));
    }
    if (k != PackageList)
        return;
    auto q = db.queryDef(QStringLiteral("Q_DeliveryQTY"));
    q->setParameter(QStringLiteral("pIDData"), row.field(QStringLiteral("IDData")));
    auto rs = q->openRecordset(dao::RecordsetType::Snapshot);
    // choosePackageOption has put the whole delivered amount into slot 1, which would remain if
    // the row had no stored packages.
    form.clearPackages();
    // Slots count from 1, and stored packages beyond MaxPackages are not read.
    for (int i = 1; i <= MaxPackages && !rs->eof(); ++i, rs->moveNext()) {
        const QVariant v = rs->field(QStringLiteral("Quantity"));
        form.PackageQuantities[size_t(i)] = v.isNull() ? Decimal() : v.value<Decimal>().roundedEven(4);
    }
}

void showRow(EntryForm &form, const dao::Recordset &row, dao::Database &db)
{
    auto col = [&row](const char *name) { return row.field(QString::fromLatin1(name)); };
    // The orderer comes first because choosing it writes CustomCode from the entry's text; the
    // stored F00004 then replaces that text below. ClearEntryForm in between touches neither of
    // them.
    chooseOrderer(form, col("F00004"), col("IDCustomer"));
    ClearEntryForm(form);
    form.setText(Fld::IDData, storedText(col("IDData")));
    writeIfSet(form, Fld::CustomCode, col("F00004"));
    writeIfSet(form, Fld::MyCode, col("F00005"));
    for (Fld f : {Fld::OrderNo, Fld::PaymentKeyNo, Fld::TantoA, Fld::TantoK, Fld::PlaceC, Fld::PlaceA, Fld::PlaceK,
                  Fld::HCode, Fld::MyHCode, Fld::HinmeiA, Fld::HinmeiK})
        writeIfSet(form, f, col(fieldDef(f).column));
    for (Fld f : {Fld::Date0, Fld::Date1, Fld::Date2})
        form.setText(f, storedDate(col(fieldDef(f).column)));
    for (Fld f : {Fld::AmountOrder, Fld::AmountIndicate, Fld::AmountDelivery, Fld::Unit})
        writeIfSet(form, f, col(fieldDef(f).column));
    form.setTaxIncluded(storedText(col("F00057")).trimmed() == QLatin1String("1"));
    writeIfSet(form, Fld::Kensa, col("F00029"));

    const QVariant currency = col("F00281");
    // A null or blank F00281 means yen. The price then comes from F00013, otherwise from F00282.
    const bool yen = currency.isNull() || currency.toString().trimmed().isEmpty();
    form.choose(Lst::Taxation, taxClassIndex(col("F00059"), yen));
    if (yen) {
        form.typeCurrency(QStringLiteral("JPY"), 3);
        writeIfSet(form, Fld::UnitPrice, col("F00013"));
    } else {
        const QString code = currency.toString();
        // This call seeks in the list: a stored "US" would be completed to the first listed code
        // that begins with it, and the text would no longer be the row's.
        form.typeCurrency(code, int(code.size()));
        if (form.currencyText() != code) {
            // The type-ahead completed or recased the code: show the stored code itself.
            form.NotSeek = true;
            form.typeCurrency(code, int(code.size()));
            // With NotSeek set, typeCurrency returns before it chooses a name, so the last name,
            // the one for unlisted codes, is chosen here.
            form.choose(Lst::CurrencyName, int(form.list(Lst::CurrencyName).entries.size()) - 1);
            form.NotSeek = false;
        }
        const QVariant price = col("F00282");
        if (!price.isNull())
            if (const auto p = Decimal::parse(price.toString()))
                form.setText(Fld::UnitPrice, p->toString());
    }
    for (Fld f : {Fld::CustomRemarksA, Fld::CustomRemarksK, Fld::MyRemarksA, Fld::MyRemarksK, Fld::CustomBar,
                  Fld::MyBar})
        writeIfSet(form, f, col(fieldDef(f).column));
    form.setCaption(dataKindCaption(col("F00002"), col("F00030")));
    const auto env = EntryEnvironment();
    form.applySupplierLock(env && env->QorOption());
    showPackages(form, row, db);
}

// The row could not be shown: nothing of the row before may pass for this one.
void showNoRow(EntryForm &form, const NlError &e)
{
    vbmsg::MsgBox(QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number()),
                  vbmsg::vbOKOnly | vbmsg::vbExclamation, QStringLiteral("納品ﾃﾞｰﾀの入力"), form.owner());
    ClearDeletedRow(form);
}

}  // namespace

void ClearDeletedRow(EntryForm &form)
{
    ChangeScope scope(form);
    form.choose(Lst::Customer, -1);
    // Choosing -1 does not touch CustomCode, so it is emptied on its own.
    form.setText(Fld::CustomCode, QString());
    ClearEntryForm(form);
    const auto env = EntryEnvironment();
    form.applySupplierLock(env && env->QorOption());
    form.setQuantityFrameVisible(false);
    form.loadedRowId = 0;
    form.loadedRowState.clear();
    // The calls above set these flags themselves, so clearing them any earlier would not last.
    form.bChanged = false;
    form.bChangedQTY = false;
}

void LoadDeliveryRecord(EntryForm &form, qint32 id)
{
    ChangeScope scope(form);
    form.NotSeek = false;
    dropAddedOrderer(form);
    // No id is held until showRow and storedRowState have both succeeded. An error halfway leaves
    // 0, so half-filled fields cannot count as a loaded row.
    form.loadedRowId = 0;
    form.loadedRowState.clear();
    try {
        const dao::DatabasePtr db = EntryDatabase();
        // A missing database is raised as error 91, so it takes the same path as a failed read.
        if (!db)
            throw NlError(91, QStringLiteral("JORVINPT"), NlError::runTimeErrorText(91));
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"),
                                    dao::RecordsetType::Snapshot, {id});
        if (rs->eof())
            throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Recordset"), dao::failureText(dao::err::NoCurrentRecord));
        showRow(form, *rs, *db);
        form.loadedRowState = storedRowState(*db, id);
        form.loadedRowId = id;
    } catch (const NlError &e) {
        showNoRow(form, e);
    }
    form.bChanged = false;
    form.bChangedQTY = false;
}

}  // namespace Jorv_Input
