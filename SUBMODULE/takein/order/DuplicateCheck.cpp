#include "DuplicateCheck.h"
#include "dlgOverWrite.h"
#include "common/VbConv.h"
#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace Jorv_GetData {

namespace {

// The oldest live row of the customer with the three texts: its IDData and BeDelete.
std::optional<QVariantList> existingDelivery(dao::Database &db, qint32 customerId, const QString &ordererCode,
                                             const QString &orderNumber, const QString &deliveryKey)
{
    // Asked once per record or slot of a take-in: one prepared statement, only its first row read.
    return db.firstRow(QStringLiteral("SELECT IDData, BeDelete FROM T_Delivery WHERE IDCustomer = ? AND InDustBox = 0 "
                                      "AND F00004 = ? AND F00007 = ? AND F00159 = ? ORDER BY IDData"),
                       {customerId, ordererCode, orderNumber, deliveryKey});
}

}  // namespace

bool FindExistingDelivery(dao::Database &db, bool overWrite, bool overWriteMsg, quint8 &overwriteChoice,
                          qint32 customerId, const QString &ordererCode, const QString &orderNumber,
                          const QString &deliveryKey, QVariant &foundId, const AskedOverwrites *answers)
{
    foundId = QVariant();
    const std::optional<QVariantList> first = existingDelivery(db, customerId, ordererCode, orderNumber, deliveryKey);
    if (!first)
        return true;
    const QVariant id = first->at(0);
    const QVariant beDelete = first->at(1);
    if (overWrite) {
        const auto answered = answers ? answers->constFind(id.toLongLong()) : AskedOverwrites::const_iterator();
        const bool yes = !overWriteMsg
                      || (answers && answered != answers->cend() ? *answered
                                                                  : ConfirmOverwrite(db, overwriteChoice, qint32(id.toLongLong())));
        if (!yes) {
            // "Do not overwrite" leaves the stored delivery as it was: an order row that the
            // instruction marked for replacement is not deleted with the rows no slot took up.
            if (!beDelete.isNull() && beDelete.toBool())
                db.execute(QStringLiteral("UPDATE T_Delivery SET BeDelete = 0 WHERE BeDelete <> 0 AND IDCustomer = ? "
                                          "AND InDustBox = 0 AND F00004 = ? AND F00007 = ? AND F00159 = ?"),
                           {customerId, ordererCode, orderNumber, deliveryKey});
            return false;
        }
        foundId = id;
        return true;
    }
    if (!beDelete.isNull() && beDelete.toBool()) {
        foundId = id;
        return true;
    }
    return false;
}

AskedOverwrites askOverwriteFirst(dao::Database &db, bool overWrite, bool overWriteMsg, quint8 &overwriteChoice,
                                   qint32 customerId, const QString &ordererCode, const QString &orderNumber,
                                   const QStringList &deliveryKeys,
                                   const std::function<void(const std::function<void()> &)> &outsideTransactions)
{
    AskedOverwrites answers;
    if (!overWrite || !overWriteMsg || overwriteChoice == dlgOverWrite::All)
        return answers;
    // The rows of the keys not asked about yet.
    const auto notAsked = [&] {
        std::vector<qint64> ids;
        for (const QString &key : deliveryKeys)
            if (const std::optional<QVariantList> row = existingDelivery(db, customerId, ordererCode, orderNumber, key)) {
                const qint64 id = row->at(0).toLongLong();
                if (!answers.contains(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            }
        return ids;
    };
    std::vector<qint64> asking = notAsked();
    const auto ask = [&] {
        for (qint64 id : asking)
            answers.insert(id, ConfirmOverwrite(db, overwriteChoice, qint32(id)));
    };
    if (!outsideTransactions) {
        ask();
        return answers;
    }
    // Another program may write a row of these keys while the clerk answers: it is asked about the
    // same way before the record goes on, which the take-in's next transaction then keeps from
    // changing (it holds the write lock from its start).
    while (!asking.empty()) {
        outsideTransactions(ask);
        asking = notAsked();
    }
    return answers;
}

namespace {

// Each label is filled by itself: a value that cannot be formed leaves its label empty.
void fill(QLabel *label, const std::function<QString()> &value)
{
    try {
        label->setText(value());
    } catch (...) {
        label->clear();
    }
}

QString quantityText(const QVariant &v)
{
    return v.isNull() ? QString() : vb::FormatNumber(v.value<Decimal>(), QStringLiteral("#,##0.###"));
}

}  // namespace

bool ConfirmOverwrite(dao::Database &db, quint8 &overwriteChoice, qint32 idData, QWidget *parent)
{
    if (overwriteChoice == dlgOverWrite::All)
        return true;
    dlgOverWrite dlg(parent ? parent : QApplication::activeWindow());
    auto rs = db.openRecordset(QStringLiteral("SELECT T_Delivery.*, M_CompanyGroup.NameCompanyGroup FROM T_Delivery "
                                              "INNER JOIN M_CompanyGroup ON M_CompanyGroup.IDCompanyGroup = "
                                              "T_Delivery.IDCustomer WHERE T_Delivery.IDData = ?"),
                               dao::RecordsetType::Snapshot, {idData});
    if (!rs->eof()) {
        auto text = [&rs](const char *name) { return vb::Text(rs->field(QString::fromLatin1(name))); };
        auto field = [&rs](const char *name) { return rs->field(QString::fromLatin1(name)); };
        fill(dlg.lblData(0), [&] { return text("NameCompanyGroup") + QStringLiteral(" (") + text("F00004") + u')'; });
        fill(dlg.lblData(1), [&] { return text("F00007"); });
        fill(dlg.lblData(2), [&] { return text("F00159"); });
        fill(dlg.lblData(3), [&] {
            const QVariant d = field("F00011");
            return d.isNull() ? QString() : vb::ShortDate(d.toDateTime().date());
        });
        fill(dlg.lblData(5), [&] { return text("F00022") + QStringLiteral(" (") + text("F00024") + u')'; });
        fill(dlg.lblData(6), [&] {
            return quantityText(field("F00032")) + QStringLiteral(" / ") + quantityText(field("F00015"))
                + QStringLiteral(" [") + text("F00012") + u']';
        });
        fill(dlg.lblData(4), [&] {
            const QVariant d = field("DateTakeIn");
            return d.isNull() ? QString() : vb::GeneralDate(d.toDateTime());
        });
        for (int i = 0; i < 7; ++i)
            dlg.lblData(i)->adjustSize();
    }
    rs->close();
    dlg.exec();
    if (dlg.choice() < 0)
        return false;   // closed by its close box: no choice made, and this row is not written over
    overwriteChoice = quint8(dlg.choice());
    return overwriteChoice == dlgOverWrite::Yes || overwriteChoice == dlgOverWrite::All;
}

}  // namespace Jorv_GetData
