#include "modFriend.h"
#include "CustomsState.h"
#include "modErrorHandling.h"
#include "platform/ui/MsgBox.h"
#include <array>
#include <functional>
#include <limits>

namespace Jorv_Customer {

QString invalidFieldValueText() { return QStringLiteral("ﾌｨｰﾙﾄﾞの値が不正です"); }

namespace {

[[noreturn]] void raiseInvalidField()
{
    throw NlError(qint32(quint32(ErrInvalidFieldValue) + quint32(NlError::ObjectErrorBase)),
                  QStringLiteral("nlCustom"), invalidFieldValueText());
}

// A text never goes to the database as Null: an empty text is stored as an empty text.
QVariant textValue(const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }

// Whether the column takes the value: texts within the column's size, whole numbers within the
// range of its declared type.
bool columnTakes(const dao::Recordset &row, int index, const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const int size = row.fieldSize(index);
        return size <= 0 || value.toString().size() <= size;
    }
    if (value.typeId() == QMetaType::Bool)
        return true;
    const QString type = row.fieldType(index).toUpper();
    const qint64 n = value.toLongLong();
    if (type.startsWith(QLatin1String("BYTE")) || type.startsWith(QLatin1String("TINYINT")))
        return n >= 0 && n <= 255;
    if (type.startsWith(QLatin1String("SMALLINT")) || type.startsWith(QLatin1String("SHORT")))
        return n >= -32768 && n <= 32767;
    return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

void writeItemRows(dao::Database &db, const QString &table, const QVariant &id, int slotCount,
                   const std::function<LabelRemarksPtr(int)> &slotItem)
{
    const QString insert = QStringLiteral("INSERT INTO %1 (IDCompanyGroup, [Index], FieldName, Attribute, Start, Length) "
                                          "VALUES (?, ?, ?, ?, ?, ?)").arg(table);
    for (int i = 0; i < slotCount; ++i) {
        const LabelRemarksPtr item = slotItem(i);
        if (item->FieldName.isEmpty())
            continue;
        db.execute(insert, {id, i, textValue(item->FieldName), textValue(item->FieldAttr), item->Start, item->Length});
    }
}

}  // namespace

bool IsCustomCodeUnique(const QString &code, const QString &loadedCode)
{
    if (code == loadedCode)
        return true;
    const auto &state = customsState();
    if (!state.customs)
        return true;
    for (const nlCustomPtr &customer : state.customs->items()) {
        const QString other = customer->CustomCode();
        const bool clash = other.size() >= code.size() ? other.left(code.size()) == code
                                                       : code.left(other.size()) == other;
        if (clash && other != loadedCode) {
            vbmsg::MsgBox(QStringLiteral("既に重複する統一企業ｺｰﾄﾞが登録されています\r\n\r\n") + other
                              + QStringLiteral(" : ") + customer->CustomName(),
                          vbmsg::vbOKOnly | vbmsg::vbExclamation, QStringLiteral("統一企業ｺｰﾄﾞ - 重複ﾁｪｯｸ"));
            return false;
        }
    }
    return true;
}

bool WriteCustomerFields(dao::Recordset &row, const nlCustom &customer)
{
    const QString code = trimBlanks(customer.CustomCode());
    if (code.isEmpty() || code.size() > 12)
        raiseInvalidField();
    const QString name = trimBlanks(customer.CustomName());
    if (name.isEmpty() || name.size() > 30)
        raiseInvalidField();

    try {
        const PrintOption &po = *customer.PrintOption();
        const Delivery &dv = *po.Delivery();
        const Label &lb = *po.Label();
        const Original &og = *po.Original();
        const BarCode &bc = *po.BarCode();
        const std::array<std::pair<const char *, QVariant>, 29> columns{{
            {"CodeCompanyGroup", textValue(customer.CustomCode())},
            {"NameCompanyGroup", textValue(customer.CustomName())},
            {"UnUsed", customer.UnUsed()},
            {"POCombineName", customer.CombineName()},
            {"POUnityForm", po.UnityForm()},
            {"POUnityFormNo", po.UnityFormNo()},
            {"VendorName", textValue(po.VendorName())},
            {"PODFollowOrder", dv.FollowOrder()},
            {"PODUnitPrice", dv.UnitPrice()},
            {"PODAmount", dv.Amount()},
            {"PODAmountFraction", int(dv.AmountFraction())},
            {"PODTax", dv.Tax()},
            {"PODTaxFraction", int(dv.TaxFraction())},
            {"PODSum", dv.Sum()},
            {"PODStamp", dv.Stamp},
            {"PODNonDelivery", dv.NonDelivery},
            {"PODUsedUsed", dv.UsedUsed},
            {"POLNonLabel", lb.NonLabel()},
            {"POLUsedRemarks", lb.UsedRemarks},
            {"POLReverse", lb.ReverseSequence},
            {"POOCustomUsed", og.CustomUsed()},
            {"POOCustUsedWord", textValue(og.CustomWord())},
            {"POORemarks", textValue(og.Remarks)},
            {"POORemarksStart", int(og.RemarksStart)},
            {"POORemarksLength", int(og.RemarksLength)},
            {"Optional", int(og.DeliveryOptional)},
            {"BarCodeUnique", bc.Used()},
            {"BarCode1", BarCode::toStoredText(bc.set1())},
            {"BarCode2", BarCode::toStoredText(bc.set2())},
        }};
        for (const auto &[column, value] : columns) {
            const QString name = QString::fromLatin1(column);
            const int index = row.fieldIndex(name);
            if (index < 0 || !columnTakes(row, index, value))
                raiseInvalidField();
            row.setField(name, value);
        }
    } catch (...) {
        raiseInvalidField();
    }
    return true;
}

void SaveCustomer(const QVariant &vIndex)
{
    const nlCustomPtr customer = sharedCustoms().item(vIndex);
    dao::Database &db = sharedDb();
    const QVariant id = customer->CustomID();

    dao::Transaction tx(db);
    {
        auto row = db.openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup WHERE IDCompanyGroup = ? "
                                                   "ORDER BY CodeCompanyGroup"),
                                    dao::RecordsetType::Dynaset, {id});
        row->edit();   // no row: "no current record"
        WriteCustomerFields(*row, *customer);
        row->update();
    }

    const PrintOption &po = *customer->PrintOption();
    // The row with Index 9 holds the item only the customer-information take-in writes: it stays.
    db.execute(QStringLiteral("DELETE FROM M_DeliveryUsed WHERE IDCompanyGroup = ? AND [Index] <> 9"), {id});
    writeItemRows(db, QStringLiteral("M_DeliveryUsed"), id, 4, [&](int i) { return po.Delivery()->GetUsed(i); });

    db.execute(QStringLiteral("DELETE FROM M_LabelRemarks WHERE IDCompanyGroup = ?"), {id});
    writeItemRows(db, QStringLiteral("M_LabelRemarks"), id, 5, [&](int i) { return po.Label()->GetRemarks(i); });

    db.execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ?"), {id});
    for (const SubGroupPtr &sub : customer->SubGroups()->NewEnum())
        db.execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) "
                                  "VALUES (?, ?, ?, ?)"),
                   {id, sub->SubSequence(), textValue(sub->SubCode()), textValue(sub->SubName())});

    tx.commit();
}

}  // namespace Jorv_Customer
