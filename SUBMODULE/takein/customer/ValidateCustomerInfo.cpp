/*
 * Checks a customer-information record item by item in record order and moves the accepted values
 * into the customer's print options, the two bar code texts and the two item lists. A Validation
 * object carries the run, the record and the trimmed code through the steps; each helper reads one
 * item or group and returns false once a refusal has been reported. The first refusal ends the
 * run, so values set before it stay in the customer and the results may be used only after true.
 * Later steps rely on flags set by earlier ones, so their order must be kept.
 */
#include "CustomerInfoTakeIn.h"
#include "CustomerTakeInErrors.h"
#include "common/Decimal.h"
#include "common/VbConv.h"
#include <functional>

namespace Jorv_GetData {

namespace {

using R = CustomerInfoRecord;

// Wraps a reason between the invalid-value prefix and the notice that the customer is not updated.
QString invalid(const char *text) { return QStringLiteral("不正値エラー  ：") + QString::fromUtf8(text) + notUpdatedText(); }

// Lives for one record. It holds references, so the run, the record and the customer must outlive
// it.
class Validation {
public:
    Validation(const CustomerRun &run, CustomerInfoRecord &record, nlCustom &customer)
        : m_run(run), m_record(record), m_customer(customer) {}

    // Counts and logs once, then returns false so that a check can end with "return refuse(...)".
    bool refuse(int counter, const QString &item, const QString &message)
    {
        m_run.count(counter);
        m_run.logError(m_code, item, message);
        return false;
    }

    // A 0/1 item; blank counts as 0.
    bool flag(int field, const char *item, const std::function<void(bool)> &set)
    {
        // The check turns the field into its normalised text, with "0" for a blank, and reports a
        // refusal itself.
        QString normalised;
        if (!ReportAttributeError(m_run, m_code, QString::fromUtf8(item), m_record.field(field), QStringLiteral("B"),
                                  normalised, QStringLiteral("0")))
            return false;
        set(IsFlagOn(normalised));
        return true;
    }

    // A 0, 1 or 2 item; blank counts as 0.
    bool threeWay(int field, const char *item, const std::function<void(int)> &set)
    {
        QString v = trimBlank(m_record.field(field));
        if (v.isEmpty())
            v = QStringLiteral("0");
        // Parse is dereferenced without a test below, so text that is not a number has to be
        // turned away first.
        if (!isNumericItem(v))
            return refuse(CustomerRun::AttributeErrors, QString::fromUtf8(item), attributeNotNumericText());
        const Decimal d = *Decimal::parse(v);
        // The comparison comes before the truncation: 1.5 would otherwise be cut to 1 and pass.
        if (d != Decimal(0) && d != Decimal(1) && d != Decimal(2))
            return refuse(CustomerRun::InvalidValues, QString::fromUtf8(item), invalid("0か1か2以外の値は不正です。"));
        set(int(d.toInt64Truncated()));
        return true;
    }

    // One free-column group (item number, start, length at fields f, f+1, f+2) into an entry.
    bool columnItem(int field, int maxLength, qint32 index, ColumnItemRecord &entry)
    {
        ItemResult r;
        // The result holds attribute, start, length and item name, in that order; a refusal puts
        // its status in the attribute's place.
        CheckFieldDefinition(m_run, m_code, m_record.field(field), m_record.field(field + 1), m_record.field(field + 2),
                             maxLength, r);
        if (isLookupRefusal(r[0]))
            return false;
        // The index comes from the caller and not from the record, since it need not match the
        // group's position.
        entry.Index = index;
        entry.FieldName = r[3];
        entry.FieldAttr = r[0];
        entry.Start = vb::CLng(r[1]);
        entry.Length = vb::CLng(r[2]);
        return true;
    }

    // The codes are an unknown item, a start or a length that is not numeric, and a failed
    // look-up. They are compared whole because "D" and "DT" are attributes of date items; a test
    // for a leading "D" would refuse those too.
    static bool isLookupRefusal(const QString &status)
    {
        return status == QLatin1String("N") || status == QLatin1String("DES") || status == QLatin1String("DEL")
               || status == QLatin1String("E");
    }

    bool barCodeSet(int field, const QString &column, QString &out)
    {
        std::array<QString, 7> values;
        // The seven values lie in consecutive fields, the bar type first.
        for (int i = 0; i < 7; ++i)
            values[std::size_t(i)] = trimBlank(m_record.field(field + i));
        BarcodeResult r;
        CheckBarcodeBlock(m_run, m_code, values, column, r);
        // Prefixes are enough here, as the rest of the status names the detail: "DE3" is a
        // non-numeric value at position 3, "VEN" a zero for a new customer. The block check has
        // reported the refusal.
        if (r[0].startsWith(QLatin1String("DE")) || r[0].startsWith(QLatin1String("VE")) || r[0] == QLatin1String("E"))
            return false;
        out = r[1];
        return true;
    }

    bool run(QString &barCode1, QString &barCode2, ColumnItemList &ordererUse, ColumnItemList &labelRemarks);

private:
    const CustomerRun &m_run;
    CustomerInfoRecord &m_record;
    nlCustom &m_customer;
    QString m_code;   // the trimmed customer code, under which entries are logged
};

// Returns true when every step has passed. The steps write straight into the customer's option
// objects, and several read back what an earlier one stored there.
bool Validation::run(QString &barCode1, QString &barCode2, ColumnItemList &ordererUse, ColumnItemList &labelRemarks)
{
    const auto po = m_customer.PrintOption();
    const auto dv = po->Delivery();
    const auto lb = po->Label();
    const auto og = po->Original();
    const auto bc = po->BarCode();

    // 1-2: code and name.
    QString &codeField = m_record.field(R::OrdererCode);
    // The trimmed code is not set yet, so a missing code is logged under the raw field.
    if (!ReportMissingItem(m_run, codeField, QStringLiteral("発注者コード"), codeField))
        return false;
    m_code = trimBlank(codeField);
    // codeField is a reference, so this rewrites the record: "A12" becomes "A12   " at a width of
    // six.
    codeField = m_code.leftJustified(R::width(R::OrdererCode), QLatin1Char(' '));
    m_customer.setCustomCode(m_code);
    QString unused;
    if (!ReportAttributeError(m_run, m_code, QStringLiteral("発注者コード"), m_code, QStringLiteral("X"), unused, QString("")))
        return false;
    if (!ReportMissingItem(m_run, m_code, QStringLiteral("得意先名称"), m_record.field(R::CustomerName)))
        return false;
    m_customer.setCustomName(trimBlank(m_record.field(R::CustomerName)));

    // 3-12: name rule, one-piece form, prices and amounts.
    if (!threeWay(R::CombineName, "得意先名称出力方法", [&](int v) { m_customer.setCombineName(v); }))
        return false;
    if (!flag(R::UnityForm, "一体型納品書区分", [&](bool v) { po->setUnityForm(v); }))
        return false;
    po->setUnityFormNo(1);
    if (!flag(R::FollowOrder, "納品書価格表示区分", [&](bool v) { dv->setFollowOrder(v); })
        || !flag(R::UnitPrice, "単価出力区分", [&](bool v) { dv->setUnitPrice(v); })
        || !flag(R::Amount, "金額出力区分", [&](bool v) { dv->setAmount(v); }))
        return false;
    // The price items build on each other: an amount needs the unit price, tax needs both, and the
    // total needs all three. Each test stands after the flags it reads have been set.
    if (dv->Amount() && !dv->UnitPrice())
        return refuse(CustomerRun::InvalidValues, QStringLiteral("金額出力区分"),
                      invalid("単価出力区分の値が0の場合は1を設定できません。"));
    if (!threeWay(R::AmountFraction, "金額丸め区分", [&](int v) { dv->setAmountFraction(quint8(v)); }))
        return false;
    if (!flag(R::Tax, "税額出力区分", [&](bool v) { dv->setTax(v); }))
        return false;
    if (dv->Tax() && (!dv->UnitPrice() || !dv->Amount()))
        return refuse(CustomerRun::InvalidValues, QStringLiteral("税額出力区分"),
                      invalid("単価出力区分および金額出力区分の値が0の場合は1を設定できません。"));
    if (!threeWay(R::TaxFraction, "税額丸め区分", [&](int v) { dv->setTaxFraction(quint8(v)); }))
        return false;
    if (!flag(R::Sum, "合計額出力区分", [&](bool v) { dv->setSum(v); }))
        return false;
    if (dv->Sum() && (!dv->UnitPrice() || !dv->Amount() || !dv->Tax()))
        return refuse(CustomerRun::InvalidValues, QStringLiteral("合計額出力区分"),
                      invalid("単価出力区分、金額出力区分、税額出力区分の値が0の場合は1を設定できません。"));
    // Together with the test above, tax and total must be both on or both off; prices on with tax
    // 1 and total 0 end here.
    if (!dv->Sum() && dv->Tax())
        return refuse(CustomerRun::InvalidValues, QStringLiteral("合計額出力区分"),
                      invalid("税額出力区分の値が1の場合は0を設定できません。"));
    if (!flag(R::Stamp, "印影出力区分", [&](bool v) { dv->Stamp = v; }))
        return false;

    // 13-15: labels, fixed wording of the orderer-use column.
    if (po->UnityForm())
        lb->setNonLabel(false);
    else if (!flag(R::NonLabel, "荷札部出力区分", [&](bool v) { lb->setNonLabel(v); }))
        return false;
    if (!flag(R::CustomUsed, "発注者使用欄固定文言使用有無", [&](bool v) { og->setCustomUsed(v); }))
        return false;
    // The orderer-use flag is validated much later, so it is read from the record here; the
    // customer does not hold it yet.
    if (og->CustomUsed() && IsFlagOn(m_record.field(R::UsedUsed)))
        return refuse(CustomerRun::InvalidValues, QStringLiteral("発注者使用欄固定文言使用有無"),
                      invalid("発注者使用欄出力項目使用有無の値が1の場合は1を設定できません。"));
    if (og->CustomUsed()) {
        // Leading blanks are part of the wording and stay; the limit of 80 applies after the
        // trailing ones are cut.
        const QString wording = trimTrailingBlank(m_record.field(R::CustomWord));
        if (wording.size() > 80)
            return refuse(CustomerRun::InvalidValues, QStringLiteral("固定文言出力内容"),
                          invalid("設定値が全半角80文字を超えています。"));
        og->setCustomWord(wording);
    } else {
        og->setCustomWord(QString(""));
    }

    // 16: the remarks item.
    ItemResult remarks;
    // The last number is the greatest length this column takes, so a longer request is cut to 25
    // and not refused.
    CheckFieldDefinition(m_run, m_code, m_record.field(R::RemarksItem), m_record.field(R::RemarksStart),
                         m_record.field(R::RemarksLength), 25, remarks);
    if (isLookupRefusal(remarks[0]))
        return false;
    // Numeric and date items pass the look-up, but the remarks column does not take them. The
    // free-column groups further down have no such test.
    if (remarks[0] == QLatin1String("9") || remarks[0] == QLatin1String("DT") || remarks[0] == QLatin1String("D"))
        return refuse(CustomerRun::InvalidValues, QStringLiteral("フィールド名称"),
                      invalid("数値、日付属性のフィールドは設定できません。"));
    // A blank item passes the look-up with a blank name and gets the default: item F00164 from
    // position 1 over 25 characters.
    if (trimBlank(remarks[3]).isEmpty()) {
        og->Remarks = QStringLiteral("F00164");
        og->RemarksStart = 1;
        og->RemarksLength = 25;
    } else {
        og->Remarks = remarks[3];
        og->RemarksStart = vb::CInt(remarks[1]);
        og->RemarksLength = vb::CInt(remarks[2]);
    }

    // 17-19: in use, own bar codes.
    if (!flag(R::UnUsed, "当該得意先情報使用有無", [&](bool v) { m_customer.setUnUsed(v); })
        || !flag(R::BarCodeUsed, "得意先ごとバーコード設定有無", [&](bool v) { bc->setUsed(v); }))
        return false;
    if (bc->Used()) {
        if (!barCodeSet(R::BarCodeSet1, QStringLiteral("BarCode1"), barCode1)
            || !barCodeSet(R::BarCodeSet2, QStringLiteral("BarCode2"), barCode2))
            return false;
    } else {
        // Without its own bar codes the customer still gets a full text of seven values, which the
        // writer stores for a new row.
        barCode1 = barCode2 = QStringLiteral("-1,0,0,0,0,0,0");
    }

    // 20: the original-print option.
    qint16 id = 0;
    // This check only hands back a status, and its caller does the counting. A number beyond 16
    // bits, such as 40000, raises an overflow that ValidateCustomerInfo catches.
    const QString status = CheckOriginalPrintID(m_run, m_record.field(R::OriginalOption), id);
    if (status == QLatin1String("DE")) {
        og->DeliveryOptional = 0;
        return refuse(CustomerRun::AttributeErrors, QStringLiteral("オリジナルオプション設定値"), attributeNotNumericText());
    }
    if (status == QLatin1String("VE")) {
        og->DeliveryOptional = 0;
        return refuse(CustomerRun::InvalidValues, QStringLiteral("オリジナルオプション設定値"),
                      invalid("設定値がオリジナルオプションマスタに未登録です。"));
    }
    // The failed look-up has been shown and logged already, so refuse would log it twice.
    if (status == QLatin1String("E")) {
        m_run.count(CustomerRun::OtherErrors);
        return false;
    }
    og->DeliveryOptional = id;

    // 21-24: supplier name, slips, label options.
    const QString vendor = trimBlank(m_record.field(R::VendorName));
    if (vendor.size() > 50)
        return refuse(CustomerRun::InvalidValues, QStringLiteral("受注者名称(印刷時のみ）"),
                      invalid("設定値が全半角50文字を超えています。"));
    po->setVendorName(vendor);
    // The one-piece form settles the flag, so the record's field is not read and even a bad value
    // there does not refuse the record.
    if (po->UnityForm())
        dv->NonDelivery = false;
    else if (!flag(R::NonDelivery, "納品書部出力区分", [&](bool v) { dv->NonDelivery = v; }))
        return false;
    if (!flag(R::ReverseSequence, "均等割り梱包時端数入数荷札先頭印刷有無", [&](bool v) { lb->ReverseSequence = v; })
        || !flag(R::UsedRemarks, "荷札部受注者用備考欄出力有無", [&](bool v) { lb->UsedRemarks = v; }))
        return false;

    // 25: label remarks items, Index 0 to 4.
    if (lb->UsedRemarks) {
        // Groups lie four fields apart, of which columnItem reads the first three. The list is
        // filled only when the flag is on.
        for (int g = 0; g < 5; ++g)
            if (!columnItem(R::LabelRemarksItem1 + 4 * g, 98, g, labelRemarks[std::size_t(g)]))
                return false;
    }

    // 26-27: orderer-use items: the first group is Index 9 in the last slot, the others Index 0 to 3.
    if (!flag(R::UsedUsed, "発注者使用欄出力項目使用有無", [&](bool v) { dv->UsedUsed = v; }))
        return false;
    if (dv->UsedUsed) {
        // The first group has a shorter limit, 50 against 98, and its own index 9.
        if (!columnItem(R::OrdererUseItem1, 50, 9, ordererUse[4]))
            return false;
        // The group number is one ahead of the slot: g = 0 reads the second group into slot 0, g =
        // 3 the fifth into slot 3.
        for (int g = 0; g < 4; ++g)
            if (!columnItem(R::OrdererUseItem1 + 4 * (g + 1), 98, g, ordererUse[std::size_t(g)]))
                return false;
    }
    return true;
}

}  // namespace

// Returns true when the record may be stored. Refusals are counted and logged by the steps; an
// exception from one of them becomes a box, a log entry and one count of OtherErrors, so callers
// get false and no exception.
bool ValidateCustomerInfo(const CustomerRun &run, CustomerInfoRecord &record, nlCustom &customer, QString &barCode1,
                          QString &barCode2, ColumnItemList &ordererUse, ColumnItemList &labelRemarks)
{
    try {
        return Validation(run, record, customer).run(barCode1, barCode2, ordererUse, labelRemarks);
    } catch (...) {
        const QString title = QStringLiteral("取り込み - ﾃﾞｰﾀﾁｪｯｸ(999A)");
        const ErrorInfo e = errorInfo(std::current_exception());
        showErrorBox(e, title);
        run.logError(record.field(CustomerInfoRecord::OrdererCode), title, e.description + notUpdatedText());
        run.count(CustomerRun::OtherErrors);
        return false;
    }
}

}  // namespace Jorv_GetData
