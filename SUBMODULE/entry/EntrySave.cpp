#include "EntrySave.h"

#include "DeliveryLoad.h"
#include "EntryForm.h"
#include "EntryLibrary.h"
#include "modDataInput.h"

#include "SUBMODULE/customer/nlCustoms.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include "platform/ui/MsgBox.h"

#include <QVariantMap>

namespace Jorv_Input {

namespace {

constexpr int ExclamationOk = vbmsg::vbOKOnly | vbmsg::vbExclamation;

bool isEmptyField(const EntryForm &form, Fld f)
{
    QString t = form.text(f);
    while (t.endsWith(u' '))
        t.chop(1);
    return t.isEmpty();
}

void focus(EntryForm &form, Fld f)
{
    emit form.focusRequested(QString::fromLatin1(fieldDef(f).name));
}

// Unlocks the order-level fields when the field to correct is locked, then sends the focus there.
void sendTo(EntryForm &form, Fld f)
{
    if (form.field(f).locked)
        form.enableEditing(true);
    focus(form, f);
}

int box(EntryForm &form, const QString &text, int style, const QString &title)
{
    return vbmsg::MsgBox(text, style, title, form.owner());
}

Decimal quantityOf(const EntryForm &form, Fld f)
{
    return leadingNumber(form.text(f)).roundedEven(3);
}

bool duplicateKeyExists(EntryForm &form)
{
    const dao::DatabasePtr db = EntryDatabase();
    auto rs = db->openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE IDCustomer = ? AND InDustBox = 0 "
                                               "AND F00007 = ? AND F00159 = ?"),
                                dao::RecordsetType::Snapshot,
                                {form.chosenData(Lst::Customer), form.text(Fld::OrderNo), form.text(Fld::PaymentKeyNo)});
    const QString own = form.text(Fld::IDData);
    for (; !rs->eof(); rs->moveNext())
        if (own.isEmpty() || rs->field(0).toString() != own)
            return true;
    return false;
}

}  // namespace

bool ValidateBeforeSave(EntryForm &form)
{
    ChangeScope scope(form);
    // A customer that cannot be found has no options to say it receives no slip: warn.
    bool nonDelivery = false;
    if (const auto customs = EntryCustoms())
        if (const nlCustomPtr c = customs->SearchCode(form.text(Fld::CustomCode)))
            nonDelivery = c->PrintOption()->Delivery()->NonDelivery;
    bool warning = false;

    bool ok = form.validate(Fld::OrderNo);
    if (ok && isEmptyField(form, Fld::OrderNo)) {
        ok = false;
        box(form, QStringLiteral("注文番号は必須入力です"), ExclamationOk, QStringLiteral("[注文番号] - 入力ﾁｪｯｸ"));
    }
    if (!ok) {
        focus(form, Fld::OrderNo);
        return false;
    }

    ok = form.validate(Fld::PaymentKeyNo);
    if (ok && isEmptyField(form, Fld::PaymentKeyNo)) {
        ok = false;
        box(form, QStringLiteral("納品ｷｰ番号は必須入力です"), ExclamationOk, QStringLiteral("[納品ｷｰ番号] - 入力ﾁｪｯｸ"));
    }
    if (!ok) {
        sendTo(form, Fld::PaymentKeyNo);
        return false;
    }

    ok = form.validate(Fld::HCode);
    if (ok && isEmptyField(form, Fld::HCode)) {
        ok = form.validate(Fld::HinmeiA);
        if (ok && isEmptyField(form, Fld::HinmeiA)) {
            ok = form.validate(Fld::HinmeiK);
            if (ok && isEmptyField(form, Fld::HinmeiK)) {
                ok = false;
                box(form, QStringLiteral("発注者品名ｺｰﾄﾞ、または品名は必須入力です"), ExclamationOk,
                    QStringLiteral("[発注者品名ｺｰﾄﾞ] - 入力ﾁｪｯｸ"));
            }
        }
    }
    if (!ok) {
        sendTo(form, Fld::HCode);
        return false;
    }

    ok = form.validate(Fld::AmountOrder);
    const Decimal ordered = quantityOf(form, Fld::AmountOrder);
    if (ordered.isZero()) {
        if (!nonDelivery) {
            warning = true;
            focus(form, Fld::AmountOrder);
            box(form, QStringLiteral("注文数量が ｾﾞﾛ です"), ExclamationOk, QStringLiteral("[注文数量] - 入力ﾁｪｯｸ"));
        }
    } else if (ordered > maxQuantity()) {
        ok = false;
        box(form, QStringLiteral("注文数量の最大値は 999,999,999.999 です"), ExclamationOk,
            QStringLiteral("[注文数量] - 入力ﾁｪｯｸ"));
    }
    if (!ok) {
        sendTo(form, Fld::AmountOrder);
        return false;
    }

    ok = form.validate(Fld::AmountDelivery);
    const Decimal delivered = quantityOf(form, Fld::AmountDelivery);
    if (delivered.isZero()) {
        ok = false;
        box(form, QStringLiteral("納入数量に ｾﾞﾛ は入力できません"), ExclamationOk, QStringLiteral("[納入数量] - 入力ﾁｪｯｸ"));
    } else if (delivered > maxQuantity()) {
        ok = false;
        box(form, QStringLiteral("納入数量の最大値は 999,999,999.999 です"), ExclamationOk,
            QStringLiteral("[納入数量] - 入力ﾁｪｯｸ"));
    }
    if (!ok) {
        sendTo(form, Fld::AmountDelivery);
        return false;
    }

    if (duplicateKeyExists(form)) {
        box(form, QStringLiteral("同一の納品ｷｰ番号が存在します"), ExclamationOk, QStringLiteral("重複ﾁｪｯｸ"));
        focus(form, Fld::PaymentKeyNo);
        return false;
    }

    if (!nonDelivery) {
        const struct { Fld f; const char *text; const char *title; } dates[] = {
            {Fld::Date0, "納期が入力されていません", "[納期] - 入力ﾁｪｯｸ"},
            {Fld::Date1, "出荷日が入力されていません", "[出荷日] - 入力ﾁｪｯｸ"},
        };
        for (const auto &d : dates) {
            if (!form.validate(d.f)) {
                focus(form, d.f);
                return false;
            }
            if (form.text(d.f).isEmpty()) {
                warning = true;
                focus(form, d.f);
                box(form, QString::fromUtf8(d.text), ExclamationOk, QString::fromUtf8(d.title));
            }
        }
    }

    if (warning
        && box(form, QStringLiteral("必要項目が入力されていませんが、保存してよろしいですか"),
               vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2, QStringLiteral("再確認...入力ﾁｪｯｸ"))
               == vbmsg::vbNo)
        return false;
    return true;
}

namespace {

QVariant dateValue(const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    const QDate d = readEightDigits(text);
    if (!d.isValid())
        NlError::raiseRunTime(13, QStringLiteral("frmData"));
    return d;
}

QVariant decimalValue(const Decimal &d) { return QVariant::fromValue(d); }

// Every statement of a save names one stored row: one that changes nothing has lost its row.
void expectOneRow(int changed)
{
    if (changed != 1)
        throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Database"), dao::failureText(dao::err::NoCurrentRecord));
}

// The text columns of the item statement, each from the field that shows it.
const char *const TextColumns[] = {"F00004", "F00005", "F00007", "F00159", "F00018", "F00260", "F00028",
                                   "F00160", "F00274", "F00024", "F00023", "F00022", "F00262", "F00012",
                                   "F00029", "F00162", "F00275", "F00276", "F00164", "F00161", "F00163"};

Fld fieldOfColumn(const QString &column)
{
    for (int i = 0; i < FieldCount; ++i)
        if (column == QLatin1String(fieldDef(Fld(i)).column))
            return Fld(i);
    return Fld::Count;
}

void writeItems(EntryForm &form, dao::Database &db, qint32 id)
{
    if (form.list(Lst::Customer).index < 0)
        NlError::raiseRunTime(5, QStringLiteral("frmData"));
    QVariantMap p;
    QStringList sets = {QStringLiteral("IDCustomer = :PIDCustom")};
    p.insert(QStringLiteral("PIDCustom"), form.chosenData(Lst::Customer));
    for (const char *c : TextColumns) {
        const QString column = QString::fromLatin1(c);
        const QString param = u'P' + column.mid(1);
        sets << QStringLiteral("%1 = :%2").arg(column, param);
        const QString text = form.text(fieldOfColumn(column));
        // The orderer code is a key the take-in reads without leading blanks: stored so here too.
        p.insert(param, column == QLatin1String("F00004") ? vb::LTrim(text) : text);
    }
    for (Fld f : {Fld::Date0, Fld::Date1, Fld::Date2, Fld::AmountOrder, Fld::AmountIndicate, Fld::AmountDelivery}) {
        const QString column = QString::fromLatin1(fieldDef(f).column);
        const QString param = u'P' + column.mid(1);
        sets << QStringLiteral("%1 = :%2").arg(column, param);
        p.insert(param, fieldDef(f).kind == FieldKind::Date ? dateValue(form.text(f))
                                                           : decimalValue(leadingNumber(form.text(f))));
    }
    // A yen price lives in F00013, a foreign one in F00282; the other of the two holds 0.
    const QString currency = form.currencyText().trimmed();
    const bool yen = currency == QLatin1String("JPY");
    const QString price = form.text(Fld::UnitPrice);
    const auto exact = Decimal::parse(price);
    p.insert(QStringLiteral("P00013"), decimalValue(yen ? exact.value_or(leadingNumber(price)) : Decimal()));
    p.insert(QStringLiteral("P00281"), yen ? QString() : currency);
    p.insert(QStringLiteral("P00282"), yen ? QStringLiteral("0") : price);
    p.insert(QStringLiteral("P00057"), form.taxIncluded() ? QStringLiteral("1") : QStringLiteral("2"));
    const ListState &tax = form.list(Lst::Taxation);
    p.insert(QStringLiteral("P00059"), tax.index >= 0 ? tax.entries[size_t(tax.index)].text.left(1) : QString());
    for (const char *c : {"F00013", "F00281", "F00282", "F00057", "F00059"})
        sets << QStringLiteral("%1 = :P%2").arg(QString::fromLatin1(c), QString::fromLatin1(c + 1));
    sets << QStringLiteral("DateDeliveryPrint = NULL");
    p.insert(QStringLiteral("PIDData"), id);
    expectOneRow(db.execute(QStringLiteral("UPDATE T_Delivery SET %1 WHERE IDData = :PIDData").arg(sets.join(u", ")), p));
}

void writePackages(EntryForm &form, dao::Database &db, qint32 id)
{
    expectOneRow(db.execute(QStringLiteral("UPDATE T_Delivery SET DateLabelPrint = NULL, QuantityType = ?, Quantity = ? "
                                           "WHERE IDData = ?"),
                            {form.packageOption(), decimalValue(leadingNumber(form.text(Fld::Quantity))), id}));
    db.execute(QStringLiteral("DELETE FROM T_DeliveryQTY WHERE IDData = ?"), {id});
    if (form.packageOption() != PackageList)
        return;
    for (int i = 1; i <= MaxPackages && !form.PackageQuantities[size_t(i)].isZero(); ++i)
        db.execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"),
                   {id, i, decimalValue(form.PackageQuantities[size_t(i)])});
}

Decimal storedDelivered(dao::Database &db, qint32 id)
{
    auto rs = db.openRecordset(QStringLiteral("SELECT F00036 FROM T_Delivery WHERE IDData = ?"), dao::RecordsetType::Snapshot, {id});
    return rs->eof() || rs->field(0).isNull() ? Decimal() : vb::CCur(rs->field(0));
}

// The stored packages of a row whose delivered quantity a save changed without showing them (the
// package frame hidden), made to follow it as the frame follows a changed quantity: one package
// takes the new quantity; equal packages stay unless a package would hold all of it; a list that
// no longer adds up becomes one package of the new quantity. Its labels printed before show the old
// quantity, so it counts as not printed as labels.
void followDelivered(dao::Database &db, qint32 id, const Decimal &delivered)
{
    auto rs = db.openRecordset(QStringLiteral("SELECT QuantityType, Quantity FROM T_Delivery WHERE IDData = ?"),
                               dao::RecordsetType::Snapshot, {id});
    const qint64 kind = rs->field(0).isNull() ? 0 : rs->field(0).toLongLong();
    const Decimal each = rs->field(1).isNull() ? Decimal() : vb::CCur(rs->field(1));
    rs->close();
    bool onePackage = kind == OnePackage;
    if (kind == EqualPackages) {
        onePackage = each.isZero() || each >= delivered;
    } else if (kind == PackageList) {
        Decimal total;
        auto packages = db.openRecordset(QStringLiteral("SELECT Quantity FROM T_DeliveryQTY WHERE IDData = ?"),
                                         dao::RecordsetType::Snapshot, {id});
        for (; !packages->eof(); packages->moveNext())
            if (!packages->field(0).isNull())
                total = total + vb::CCur(packages->field(0));
        onePackage = total != delivered;
    }
    if (onePackage) {
        expectOneRow(db.execute(QStringLiteral("UPDATE T_Delivery SET DateLabelPrint = NULL, QuantityType = ?, Quantity = ? "
                                               "WHERE IDData = ?"),
                                {int(OnePackage), decimalValue(delivered), id}));
        db.execute(QStringLiteral("DELETE FROM T_DeliveryQTY WHERE IDData = ?"), {id});
    } else {
        expectOneRow(db.execute(QStringLiteral("UPDATE T_Delivery SET DateLabelPrint = NULL WHERE IDData = ?"), {id}));
    }
}

// Why a save must not write: the stored row is no longer the one the form loaded.
enum class StaleRow { No, Changed, InDustBox, Deleted };

StaleRow staleRow(const EntryForm &form, dao::Database &db, qint32 id)
{
    if (form.loadedRowId != id || form.loadedRowState.isEmpty())
        return StaleRow::No;
    const QString now = storedRowState(db, id);
    if (now.isEmpty())
        return StaleRow::Deleted;
    if (now == form.loadedRowState)
        return StaleRow::No;
    const QVariant dust = db.openRecordset(QStringLiteral("SELECT InDustBox FROM T_Delivery WHERE IDData = ?"),
                                           dao::RecordsetType::Snapshot, {id})->field(0);
    return dust.toBool() ? StaleRow::InDustBox : StaleRow::Changed;
}

// Nothing has been written. A changed row may be loaded as it now stands (the edits are dropped);
// a row in the dust box is not edited any further here; a deleted row leaves the form, whose edits
// have nowhere to go (a close that asked to save them then goes on without asking again).
bool refuseStaleSave(EntryForm &form, StaleRow stale, qint32 id)
{
    if (stale == StaleRow::Deleted) {
        box(form, QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除したため保存できません"), ExclamationOk,
            QStringLiteral("ﾃﾞｰﾀの保存"));
        ClearDeletedRow(form);
        return false;
    }
    if (stale == StaleRow::InDustBox) {
        box(form, QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ をごみ箱へ移動したため保存できません"), ExclamationOk,
            QStringLiteral("ﾃﾞｰﾀの保存"));
        return false;
    }
    if (box(form, QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を変更したため保存できません\r\n\r\n変更後の ﾃﾞｰﾀ を読み込みますか"),
            vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2, QStringLiteral("ﾃﾞｰﾀの保存"))
        == vbmsg::vbYes)
        LoadDeliveryRecord(form, id);
    return false;
}

}  // namespace

QString storedRowState(dao::Database &db, qint32 id)
{
    // quote() gives each stored value exactly, with its type, so any change of any column shows.
    QStringList values;
    for (const QString &column : db.fieldNames(QStringLiteral("T_Delivery")))
        if (column.compare(QLatin1String("Selected"), Qt::CaseInsensitive) != 0)
            values << QStringLiteral("quote(\"%1\")").arg(column);
    const QString sql = QStringLiteral(
        "SELECT %1 || '|' || (SELECT coalesce(group_concat(Sequence || ':' || quote(Quantity), ','), '')"
        " FROM (SELECT Sequence, Quantity FROM T_DeliveryQTY WHERE IDData = :id ORDER BY Sequence))"
        " FROM T_Delivery WHERE IDData = :id").arg(values.join(QStringLiteral(" || ',' || ")));
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot, QVariantMap{{QStringLiteral("id"), id}});
    return rs->eof() ? QString() : rs->field(0).toString();
}

bool SaveDeliveryRecord(EntryForm &form)
{
    ChangeScope scope(form);
    const dao::DatabasePtr db = EntryDatabase();
    const bool created = form.text(Fld::IDData).isEmpty();
    qint32 id = created ? 0 : form.text(Fld::IDData).toInt();
    QString rowState;
    try {
        if (!db)
            NlError::raiseRunTime(91, QStringLiteral("frmData"));
        dao::Transaction transaction(*db);
        if (!created) {
            const StaleRow stale = staleRow(form, *db, id);
            if (stale != StaleRow::No) {
                transaction.rollback();
                return refuseStaleSave(form, stale, id);
            }
        }
        const bool packagesHidden = !created && !form.quantityFrameVisible();
        const Decimal deliveredBefore = packagesHidden ? storedDelivered(*db, id) : Decimal();
        if (form.bChanged) {
            if (created) {
                auto rs = db->openRecordset(QStringLiteral("T_Delivery"), dao::RecordsetType::Table);
                rs->addNew();
                id = qint32(rs->field(QStringLiteral("IDData")).toLongLong());
                rs->update();
                rs->close();
            }
            writeItems(form, *db, id);
        }
        // A hidden package frame (no label printing here, or slip and label on one sheet) showed
        // none of the row's packages: what the row holds stays, following only a changed delivered
        // quantity. A row stored for the first time takes the form's.
        if (!packagesHidden)
            writePackages(form, *db, id);
        else if (const Decimal delivered = storedDelivered(*db, id); delivered != deliveredBefore)
            followDelivered(*db, id, delivered);
        rowState = storedRowState(*db, id);
        transaction.commit();
    } catch (const NlError &e) {
        box(form, QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number()), ExclamationOk,
            QStringLiteral("ﾃﾞｰﾀの保存"));
        return false;
    }
    // Committed: only now does the form take the new row's id and the run its key.
    const QString key = QString::number(id) + QStringLiteral("Key");
    if (created)
        form.setText(Fld::IDData, QString::number(id));
    if (form.isNewRow()) {
        form.dropDown.push_back({key, form.text(Fld::PaymentKeyNo)});
        if (!form.EntryKeys) {
            form.newRunKeys.clear();
            form.EntryKeys = &form.newRunKeys;
            form.EntryPosition = 1;
        }
        form.EntryKeys->append(key);
        form.forwardEnabled = form.listEnabled = form.EntryKeys->size() > 1;
    } else {
        for (auto &entry : form.dropDown)
            if (entry.key == key)
                entry.text = form.text(Fld::PaymentKeyNo);
    }
    form.loadedRowId = id;
    form.loadedRowState = rowState;
    form.bChanged = false;
    form.bChangedQTY = false;
    return true;
}

}  // namespace Jorv_Input
