/*
 * Prepares a temporary database, a customer collection and the environment settings for each
 * customer window test, and turns a customer into comparable text. A test writes its rows through
 * db, calls load to hand db to the collection, and takes describe before and after it works in a
 * window; changes then reduces the two maps to what differs. The row helpers and scalar go to db
 * directly, so scalar can check what was stored without asking the collection.
 */
#include "CustomerWindowFixture.h"
#include "testing/CustomerRows.h"

namespace custtest {

QMap<QString, QString> describe(const nlCustom &c)
{
    QMap<QString, QString> m;
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // Gives one printed item as number, attribute, start and length, such as F00004|X|3|7.
    auto item = [](const LabelRemarksPtr &r) {
        return QStringLiteral("%1|%2|%3|%4").arg(r->FieldName, r->FieldAttr).arg(r->Start).arg(r->Length);
    };
    auto set = [](const std::array<qint16, 7> &v) {
        QStringList s;
        for (qint16 x : v)
            s << QString::number(x);
        return s.join(QLatin1Char(','));
    };
    m[QStringLiteral("CustomCode")] = c.CustomCode();
    m[QStringLiteral("CustomName")] = c.CustomName();
    m[QStringLiteral("UnUsed")] = b(c.UnUsed());
    m[QStringLiteral("CombineName")] = QString::number(c.CombineName());
    QStringList subs;
    // The whole list becomes one text, so a changed order or a dropped entry shows as a difference
    // too.
    for (const SubGroupPtr &s : c.SubGroups()->NewEnum())
        subs << QStringLiteral("%1:%2/%3").arg(s->SubSequence()).arg(s->SubCode(), s->SubName());
    m[QStringLiteral("SubGroups")] = subs.join(QLatin1Char(' '));
    const PrintOption &po = *c.PrintOption();
    m[QStringLiteral("VendorName")] = po.VendorName();
    m[QStringLiteral("UnityForm")] = b(po.UnityForm());
    m[QStringLiteral("UnityFormNo")] = QString::number(po.UnityFormNo());
    Delivery &dv = *po.Delivery();
    m[QStringLiteral("Stamp")] = b(dv.Stamp);
    m[QStringLiteral("NonDelivery")] = b(dv.NonDelivery);
    m[QStringLiteral("UsedUsed")] = b(dv.UsedUsed);
    m[QStringLiteral("FollowOrder")] = b(dv.FollowOrder());
    m[QStringLiteral("UnitPrice")] = b(dv.UnitPrice());
    m[QStringLiteral("Amount")] = b(dv.Amount());
    m[QStringLiteral("Tax")] = b(dv.Tax());
    m[QStringLiteral("Sum")] = b(dv.Sum());
    m[QStringLiteral("AmountFraction")] = QString::number(dv.AmountFraction());
    m[QStringLiteral("TaxFraction")] = QString::number(dv.TaxFraction());
    // Five slots are recorded though frmUsed2 edits four rows, so a change of the fifth would show
    // as well.
    for (int i = 0; i < 5; ++i)
        m[QStringLiteral("Used%1").arg(i)] = item(dv.GetUsed(i));
    Label &lb = *po.Label();
    m[QStringLiteral("NonLabel")] = b(lb.NonLabel());
    m[QStringLiteral("UsedRemarks")] = b(lb.UsedRemarks);
    m[QStringLiteral("ReverseSequence")] = b(lb.ReverseSequence);
    for (int i = 0; i < 5; ++i)
        m[QStringLiteral("LabelRemarks%1").arg(i)] = item(lb.GetRemarks(i));
    const Original &og = *po.Original();
    m[QStringLiteral("Remarks")] = QStringLiteral("%1|%2|%3").arg(og.Remarks).arg(og.RemarksStart).arg(og.RemarksLength);
    m[QStringLiteral("DeliveryOptional")] = QString::number(og.DeliveryOptional);
    m[QStringLiteral("CustomWord")] = og.CustomWord();
    m[QStringLiteral("CustomUsed")] = b(og.CustomUsed());
    const BarCode &bc = *po.BarCode();
    m[QStringLiteral("BarCodeUsed")] = b(bc.Used());
    m[QStringLiteral("Values1")] = set(bc.set1());
    m[QStringLiteral("Values2")] = set(bc.set2());
    return m;
}

// Walks the keys of after, so a key found only in before would go unreported. describe writes the
// same keys for every customer, so this does not arise with its maps.
QMap<QString, QString> changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QMap<QString, QString> out;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            out[it.key()] = before.value(it.key()) + QStringLiteral(" => ") + it.value();
    return out;
}

// The collection is not given db here; load does that, which lets a test add its rows first.
void CustomerWindowTest::SetUp()
{
    db = dao::Database::open(file.path());
    customs = std::make_unique<nlCustoms>();
    // The settings belong to what nlCustoms::Environment() returns, not to this collection, so
    // they are put in place again for every test.
    nlEnvironment &env = environment();
    env.setLabelPrint(true);
    env.setStamp(true);
    env.setReditInstalled(true);
    RegisterCustomerWindows();
}

// Lets go in the reverse order of SetUp: the collection, which load may have given db, goes before
// the fixture's own handle.
void CustomerWindowTest::TearDown()
{
    customs.reset();
    db.reset();
}

qint32 CustomerWindowTest::addRow(const QString &code, const QString &name, const QVariantMap &more)
{
    return nalotest::addCustomerRow(*db, code, name, more);
}

void CustomerWindowTest::addItem(const QString &table, qint32 id, int index, const QString &field, const QString &attr,
                                 qint32 start, qint32 length)
{
    nalotest::addCustomerItem(*db, table, id, index, field, attr, start, length);
}

void CustomerWindowTest::addSub(qint32 id, qint32 seq, const QString &code, const QString &name)
{
    nalotest::addCustomerSub(*db, id, seq, code, name);
}

QVariant CustomerWindowTest::scalar(const QString &sql, const QVariantList &params)
{
    return nalotest::scalar(*db, sql, params);
}

}  // namespace custtest
