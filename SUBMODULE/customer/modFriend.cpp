#include "modFriend.h"
#include "CustomsState.h"
#include "modErrorHandling.h"
#include "nlCustoms.h"
#include "platform/ui/MsgBox.h"
#include <QStringList>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>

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

// Whether the column takes the value: texts within the column's size in characters (as the
// database's length() counts them), whole numbers within the range of its declared type.
bool columnTakes(const dao::Recordset &row, int index, const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const int size = row.fieldSize(index);
        return size <= 0 || characterCount(value.toString()) <= size;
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
    if (code.isEmpty() || characterCount(code) > 12)
        raiseInvalidField();
    const QString name = trimBlanks(customer.CustomName());
    if (name.isEmpty() || characterCount(name) > 30)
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

QString StoredCustomerText(dao::Database &db, const QVariant &id)
{
    // quote() gives each stored value exactly, with its type, so any change of any column shows. The
    // orderer-use row with Index 9 is the customer-information take-in's alone and is left out.
    QStringList columns;
    for (const QString &column : db.fieldNames(QStringLiteral("M_CompanyGroup")))
        columns << QStringLiteral("quote(\"%1\")").arg(column);
    const QString items = QStringLiteral(
        "(SELECT coalesce(group_concat(item, ','), '') FROM (SELECT quote([Index]) || ':' || quote(FieldName) || ':'"
        " || quote(Attribute) || ':' || quote(Start) || ':' || quote(Length) AS item FROM %1"
        " WHERE IDCompanyGroup = :id%2 ORDER BY [Index], FieldName))");
    const QString sql = QStringLiteral("SELECT %1 || '|' || %2 || '|' || %3 FROM M_CompanyGroup WHERE IDCompanyGroup = :id")
                            .arg(columns.join(QStringLiteral(" || ',' || ")),
                                 items.arg(QStringLiteral("M_DeliveryUsed"), QStringLiteral(" AND [Index] <> 9")),
                                 items.arg(QStringLiteral("M_LabelRemarks"), QString()));
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot, QVariantMap{{QStringLiteral("id"), id}});
    return rs->eof() ? QString() : rs->field(0).toString();
}

namespace {

using Sub = CustomerSnapshot::Sub;
using Subs = std::vector<Sub>;

Subs storedSubs(dao::Database &db, const QVariant &id)
{
    Subs subs;
    auto rs = db.openRecordset(QStringLiteral("SELECT GroupSequence, CodeCompany, NameCompany FROM M_Company"
                                              " WHERE IDCompanyGroup = ? ORDER BY GroupSequence"),
                               dao::RecordsetType::Snapshot, {id});
    for (; !rs->eof(); rs->moveNext())
        subs.push_back(Sub{textOf(rs->field(1)), textOf(rs->field(2)), longOf(rs->field(0))});
    return subs;
}

Subs subsOf(const nlCustom &customer)
{
    Subs subs;
    for (const SubGroupPtr &sub : customer.SubGroups()->NewEnum())
        subs.push_back(Sub{sub->SubCode(), sub->SubName(), sub->SubSequence()});
    return subs;
}

// The sub code of that code (exact text, as the customer's sub codes are keyed); nullptr for none.
const Sub *subWithCode(const Subs &subs, const QString &code)
{
    for (const Sub &sub : subs)
        if (sub.code == code)
            return &sub;
    return nullptr;
}

// The same sub code with the same name, or absent from both.
bool sameSub(const Sub *a, const Sub *b)
{
    return a == b || (a && b && a->name == b->name);
}

// The sub codes to store when the clerk edited `loaded` into `edited` while the table came to hold
// `stored`: what the clerk added, removed or renamed, over what the table holds; every other sub code
// stays as the table holds it, also those another program added or renamed meanwhile (the clerk's
// list first, in its order and numbers, then the others' additions after them). Nothing when
// another program changed or removed a sub code the clerk changed as well.
std::optional<Subs> mergedSubs(const Subs &loaded, const Subs &edited, const Subs &stored)
{
    const auto touched = [&](const QString &code) {
        return !sameSub(subWithCode(loaded, code), subWithCode(edited, code));
    };
    for (const Subs *side : {&loaded, &edited})
        for (const Sub &sub : *side)
            if (touched(sub.code) && !sameSub(subWithCode(stored, sub.code), subWithCode(loaded, sub.code)))
                return std::nullopt;

    Subs merged;
    qint32 last = 0;
    for (const Sub &sub : edited) {
        if (touched(sub.code)) {
            merged.push_back(sub);
        } else if (const Sub *now = subWithCode(stored, sub.code)) {
            merged.push_back(Sub{sub.code, now->name, sub.sequence});
        } else {
            continue;   // removed by another program meanwhile
        }
        last = std::max(last, sub.sequence);
    }
    for (const Sub &sub : stored)
        if (!subWithCode(loaded, sub.code) && !subWithCode(edited, sub.code))
            merged.push_back(Sub{sub.code, sub.name, ++last});
    return merged;
}

bool sameSubs(const Subs &a, const Subs &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Sub &x, const Sub &y) {
        return x.code == y.code && x.name == y.name && x.sequence == y.sequence;
    });
}

void writeSubs(dao::Database &db, const QVariant &id, const Subs &subs)
{
    db.execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ?"), {id});
    for (const Sub &sub : subs)
        db.execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) "
                                  "VALUES (?, ?, ?, ?)"),
                   {id, sub.sequence, textValue(sub.code), textValue(sub.name)});
}

// The customer's sub codes as the table now holds them.
void takeSubs(nlCustom &customer, const Subs &subs)
{
    auto groups = std::make_shared<SubGroups>();
    for (const Sub &sub : subs)
        groups->AddSub(customer.CustomCode(), sub.sequence, sub.code, sub.name);
    customer.setSubGroups(std::move(groups));
}

}  // namespace

namespace {

// A customer whose row another program deleted: said in the program's words, nothing written (the
// save's transaction rolls back).
NlError customerGone()
{
    return NlError(dao::err::NoCurrentRecord, QStringLiteral("nlCustoms"), goneCustomerText());
}

}  // namespace

bool SaveCustomer(const QVariant &vIndex)
{
    const nlCustomPtr customer = sharedCustoms().item(vIndex);
    dao::Database &db = sharedDb();
    const QVariant id = customer->CustomID();
    auto &loadedCustomers = customsState().loaded;
    const auto loadedAt = loadedCustomers.find(customer->Key());
    const LoadedCustomer *loaded = loadedAt == loadedCustomers.end() ? nullptr : &loadedAt->second;

    dao::Transaction tx(db);
    Subs subs = subsOf(*customer);
    bool writeSubRows = true;
    if (loaded) {
        // Written over only as loaded: a customer another program changed since is not saved, nor
        // one it deleted (said before its sub codes, all gone, could look like another's change).
        const QString now = StoredCustomerText(db, id);
        if (now.isEmpty())
            throw customerGone();
        if (now != loaded->stored)
            return false;   // the transaction rolls back as it goes out of scope
        const Subs stored = storedSubs(db, id);
        const std::optional<Subs> merged = mergedSubs(loaded->values.subs(), subs, stored);
        if (!merged)
            return false;
        subs = *merged;
        writeSubRows = !sameSubs(subs, stored);
    }
    {
        auto row = db.openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup WHERE IDCompanyGroup = ? "
                                                   "ORDER BY CodeCompanyGroup"),
                                    dao::RecordsetType::Dynaset, {id});
        if (row->eof())
            throw customerGone();
        row->edit();
        WriteCustomerFields(*row, *customer);
        row->update();
    }

    const PrintOption &po = *customer->PrintOption();
    // The row with Index 9 holds the item only the customer-information take-in writes: it stays.
    db.execute(QStringLiteral("DELETE FROM M_DeliveryUsed WHERE IDCompanyGroup = ? AND [Index] <> 9"), {id});
    writeItemRows(db, QStringLiteral("M_DeliveryUsed"), id, 4, [&](int i) { return po.Delivery()->GetUsed(i); });

    db.execute(QStringLiteral("DELETE FROM M_LabelRemarks WHERE IDCompanyGroup = ?"), {id});
    writeItemRows(db, QStringLiteral("M_LabelRemarks"), id, 5, [&](int i) { return po.Label()->GetRemarks(i); });

    // Sub codes the clerk left alone are not rewritten at all.
    if (writeSubRows)
        writeSubs(db, id, subs);

    const QString stored = StoredCustomerText(db, id);
    tx.commit();
    if (loaded)
        takeSubs(*customer, subs);
    loadedCustomers.insert_or_assign(customer->Key(), LoadedCustomer{stored, CustomerSnapshot(*customer)});
    return true;
}

}  // namespace Jorv_Customer
