/*
 * Checks the input for splitting a delivery row and carries out the split in the database.
 * checkDivideKey and checkDivideQuantity judge the typed texts. SaveDividedRecord then reads the
 * stored row, tests the key against the existing rows and the remainder against the stored
 * quantity, copies the row and gives each half its quantity, with packageAfterSplit deciding the
 * packaging of both. All of this happens in one transaction, and the form's run list and drop-down
 * grow only after the commit.
 */
#include "EntryDivide.h"

#include "EntryForm.h"
#include "EntryLibrary.h"
#include "modDataInput.h"

#include "common/ErrorHandling.h"
#include "platform/database/Dao.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Input {

namespace {
const QString QuantityTitle = QStringLiteral("[納入数量] - 入力ﾁｪｯｸ");

// Cuts ordinary spaces at the end only; blanks within the text stay.
QString withoutTrailingBlanks(QString s)
{
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

DivideCheck refused(const QString &title, const QString &message)
{
    DivideCheck r;
    r.ok = false;
    r.title = title;
    r.message = message;
    return r;
}
}  // namespace

QString divideRemainderMessage() { return QStringLiteral("分割後の数量が、分割前の数量を超えています"); }

DivideCheck checkDivideKey(const QString &oldKey, const QString &newKey)
{
    // The comparison is exact, so "A1" and "A1 " count as different here; SaveDividedRecord cuts
    // the blank before it searches for a twin.
    if (newKey == oldKey)
        return refused(QStringLiteral("入力ﾁｪｯｸ - 納品ｷｰ番号"), QStringLiteral("納品ｷｰ番号を入力してください"));
    // This is the check, with the same limit of 23, that EntryForm::validate applies to
    // PaymentKeyNo.
    const WidthResult w = checkKeyItem(newKey, 23);
    DivideCheck r;
    r.ok = w.ok;
    r.text = w.text;
    r.title = w.title;
    r.message = w.message;
    return r;
}

DivideCheck checkDivideQuantity(const QString &oldQuantity, const QString &newQuantity)
{
    // A leading number carries no sign: a negative text reads as 0 and is refused with the zero.
    const Decimal q = leadingNumber(newQuantity).roundedEven(3);
    // Rounding comes before the limits: 0.0004 becomes 0 and is refused, 0.0006 becomes 0.001 and
    // passes.
    if (q < Decimal::fromMantissa(1, 3))
        return refused(QuantityTitle, QStringLiteral("納入数量に ｾﾞﾛ は入力できません"));
    if (maxQuantity() < q)
        return refused(QuantityTitle, QStringLiteral("納入数量の最大値は 999,999,999.999 です"));
    // At least 0.001 has to stay on the old row: out of 5, splitting off 4.999 passes and
    // splitting off 5 is refused.
    if (leadingNumber(oldQuantity) - q < Decimal::fromMantissa(1, 3))
        return refused(QuantityTitle, divideRemainderMessage());
    DivideCheck r;
    r.text = formatQuantity(q);
    r.value = q;
    return r;
}

// Works out the packaging of one half on its own. With 30 per package, a half of 80 keeps equal
// packages of 30, while a half of 20 or of exactly 30 becomes one package holding all of it. A
// package list gives way to one package whatever the quantity. Equal packages without a stored
// quantity per package are returned as they are.
PackageAfterSplit packageAfterSplit(const QVariant &kind, const QVariant &perPackage, const Decimal &q)
{
    const qint64 k = kind.isNull() ? 0 : kind.toLongLong();
    const QVariant whole = QVariant::fromValue(q);
    if (k == PackageList)
        return {qint64(OnePackage), whole};
    if (k == EqualPackages && !perPackage.isNull() && !(perPackage.value<Decimal>() < q))
        return {qint64(OnePackage), whole};
    return {kind, perPackage};
}

bool SaveDividedRecord(EntryForm &form, qint32 oldId, const QString &newKey, const Decimal &newQuantity)
{
    const dao::DatabasePtr db = EntryDatabase();
    qint32 newId = 0;
    const QString key = withoutTrailingBlanks(newKey);
    try {
        dao::Transaction transaction(*db);
        auto old = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"),
                                     dao::RecordsetType::Snapshot, {oldId});
        if (old->eof())
            throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Recordset"), dao::failureText(dao::err::NoCurrentRecord));
        const QVariant customer = old->field(QStringLiteral("IDCustomer"));
        const QVariant orderNo = old->field(QStringLiteral("F00007"));
        const QVariant stored = old->field(QStringLiteral("F00036"));
        const QVariant kind = old->field(QStringLiteral("QuantityType"));
        const QVariant perPackage = old->field(QStringLiteral("Quantity"));
        old->close();

        // The search does not leave out the old row, so its own key can be found as a twin as
        // well.
        auto twin = db->openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE IDCustomer = ? AND InDustBox = 0 "
                                                     "AND F00007 = ? AND F00159 = ?"),
                                      dao::RecordsetType::Snapshot,
                                      {customer, withoutTrailingBlanks(orderNo.toString()), key});
        const bool duplicate = !twin->eof();
        twin->close();
        if (duplicate) {
            // Nothing has been written yet; the commit ends the transaction before the message box
            // waits for the user.
            transaction.commit();
            vbmsg::MsgBox(QStringLiteral("同一の納品ｷｰ番号が存在します\r\n保存できません"),
                          vbmsg::vbOKOnly | vbmsg::vbInformation, QStringLiteral("数量分割..."), form.owner());
            return false;
        }
        const Decimal before = stored.isNull() ? Decimal() : stored.value<Decimal>();
        const Decimal rest = before - newQuantity;
        // The dialog's check used the quantity it was given, and the stored one may differ, so the
        // remainder is tested again with F00036. A null F00036 counts as 0, which leaves nothing
        // to split.
        if (rest < Decimal::fromMantissa(1, 3)) {
            transaction.commit();
            vbmsg::MsgBox(divideRemainderMessage(), vbmsg::vbOKOnly | vbmsg::vbExclamation, QuantityTitle, form.owner());
            return false;
        }

        // The new row: every column of the old one but its id.
        QStringList columns = db->fieldNames(QStringLiteral("T_Delivery"));
        // Without the id in the list the copy gets a new one from the database. Reading the names
        // from the table carries along columns that this code does not mention.
        columns.removeAll(QStringLiteral("IDData"));
        for (QString &c : columns)
            c = u'"' + c + u'"';
        const QString list = columns.join(u',');
        // arg replaces both %1 markers with the same list, so each value lands in the column it
        // came from.
        db->execute(QStringLiteral("INSERT INTO T_Delivery (%1) SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(list), {oldId});
        newId = qint32(db->lastInsertId());
        // Writes one half. COALESCE keeps the stored F00159 when the key passed is null, which is
        // how the old row keeps its key while the copy gets the new one. When 10 is split by 3,
        // the copy holds 3 and the old row 7.
        const auto write = [&](qint32 id, const Decimal &q, const QVariant &deliveryKey) {
            const PackageAfterSplit p = packageAfterSplit(kind, perPackage, q);
            const int changed = db->execute(
                QStringLiteral("UPDATE T_Delivery SET F00036 = ?, F00159 = COALESCE(?, F00159), QuantityType = ?, "
                               "Quantity = ?, DateDeliveryPrint = NULL, DateLabelPrint = NULL WHERE IDData = ?"),
                {QVariant::fromValue(q), deliveryKey, p.kind, p.quantity, id});
            // Any count but one means that the half was not written as expected; the throw skips
            // the commit, so neither half is kept.
            if (changed != 1)
                throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Recordset"), dao::failureText(dao::err::NoCurrentRecord));
        };
        write(newId, newQuantity, key);
        write(oldId, rest, QVariant());
        // packageAfterSplit has turned the old row's list into one package, so its stored packages
        // go. The copy has none, because only T_Delivery was copied.
        if (!kind.isNull() && kind.toLongLong() == PackageList)
            db->execute(QStringLiteral("DELETE FROM T_DeliveryQTY WHERE IDData = ?"), {oldId});
        transaction.commit();
    } catch (const std::exception &e) {
        vbmsg::showError(toNlError(e, QStringLiteral("frmData")), vbmsg::vbOKOnly | vbmsg::vbExclamation,
                         QStringLiteral("数量分割...保存"), form.owner(), QStringLiteral("("));
        return false;
    }
    // Committed: only now does the new row join the run.
    ChangeScope scope(form);
    // For id 57 the run key is "57Key"; the drop-down and the run list have to receive the same
    // one.
    const QString newRunKey = QString::number(newId) + QStringLiteral("Key");
    form.dropDown.push_back({newRunKey, key});
    if (form.EntryKeys)
        form.EntryKeys->append(newRunKey);
    const int count = form.EntryKeys ? int(form.EntryKeys->size()) : 0;
    // A user at the third of three keys can now go forward, since 3 < 4. Without EntryKeys the
    // count is 0 and the list is disabled.
    form.forwardEnabled = form.EntryPosition < count;
    form.listEnabled = count > 1;
    return true;
}

}  // namespace Jorv_Input
