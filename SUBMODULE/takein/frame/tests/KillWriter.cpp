#include "KillWriter.h"

#include "common/SjisText.h"

namespace killtest {

Jorv_GetData::RecordWriter writer(std::function<void()> midRecord)
{
    return [midRecord](const QByteArray &rec, const nlCustomPtr &customer, bool, Jorv_GetData::TakeInContext &ctx) -> qint32 {
        dao::Database &db = *ctx.db();
        const QString orderNo = sjis::recordField(rec, 22, 10).trimmed();
        const QString key = sjis::recordField(rec, 32, 10).trimmed();
        dao::Transaction t(db);
        auto rs = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE IDCustomer = ? AND F00007 = ? AND F00159 = ? AND InDustBox = 0"),
                                   dao::RecordsetType::Snapshot, {customer->CustomID(), orderNo, key});
        qint64 id;
        if (!rs->eof()) {
            id = rs->field(0).toLongLong();
            // As the writers overwrite a delivery: its packages anew, its print date gone.
            db.execute(QStringLiteral("DELETE FROM T_DeliveryQTY WHERE IDData = ?"), {id});
            db.execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = NULL WHERE IDData = ?"), {id});
            ctx.TakeInCounters[1] += 1;
        } else {
            db.execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (?, ?, ?, ?)"),
                       {customer->CustomID(), customer->CustomCode(), orderNo, key});
            id = db.lastInsertId();
        }
        if (midRecord)
            midRecord();
        for (int s = 1; s <= 3; ++s)
            db.execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"), {id, s, s * 10});
        t.commit();
        ctx.TakeInCounters[0] += 1;
        return 1;
    };
}

}  // namespace killtest
