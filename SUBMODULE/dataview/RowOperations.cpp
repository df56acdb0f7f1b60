#include "RowOperations.h"
#include "platform/database/IdList.h"
#include "common/VbConv.h"

namespace Jorv_DataView {

QString itemKey(qint32 idData)
{
    return QString::number(idData) + QStringLiteral("Key");
}

qint32 idOfKey(const QString &key)
{
    return qint32(vb::Val(key));
}

void markSelection(dao::Database &db, const std::vector<qint32> &ids)
{
    const QString keys = dao::idList(ids);
    dao::Transaction t(db);
    db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = ? WHERE Selected <> 0 AND IDData NOT IN (%1)")
                   .arg(dao::IdListRows), {false, keys});
    db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = ? WHERE IDData IN (%1) AND Selected = 0")
                   .arg(dao::IdListRows), {true, keys});
    t.commit();
}

void moveToDustBox(dao::Database &db, const std::vector<qint32> &ids)
{
    db.execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = ? WHERE IDData IN (%1)").arg(dao::IdListRows),
               {true, dao::idList(ids)});
}

RestoreOutcome restoreFromDustBox(dao::Database &db, qint32 idData)
{
    // The twin check and the restore in one transaction that holds the write lock from its start:
    // two programs restoring twins at the same moment cannot both find the other still in the box.
    dao::Transaction t(db);
    auto row = db.openRecordset(QStringLiteral(
        "SELECT IDCustomer, F00004, F00007, F00159 FROM T_Delivery WHERE IDData = ?"),
        dao::RecordsetType::Snapshot, {idData});
    const QVariant customer = row->field(QStringLiteral("IDCustomer"));   // 3021 when the row is gone
    RestoreOutcome out;
    out.deliveryKey = vb::Text(row->field(QStringLiteral("F00159")));

    auto twin = db.openRecordset(QStringLiteral(
        "SELECT IDData FROM T_Delivery WHERE InDustBox = 0 AND IDCustomer = ?"
        " AND F00004 = ? AND F00007 = ? AND F00159 = ?"),
        dao::RecordsetType::Snapshot,
        {customer, vb::Text(row->field(QStringLiteral("F00004"))), vb::Text(row->field(QStringLiteral("F00007"))),
         out.deliveryKey});
    if (!twin->eof())
        return out;

    db.execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = ? WHERE IDData = ?"), {false, idData});
    t.commit();
    out.restored = true;
    return out;
}

QString restoreRefusedMessage(const QString &deliveryKey)
{
    return QStringLiteral("同一の ﾃﾞｰﾀ が存在するため元には戻せません\r\n\r\n納品ｷｰ番号 ： ") + deliveryKey;
}

void emptyDustBox(dao::Database &db)
{
    db.execute(QStringLiteral("DELETE FROM T_Delivery WHERE InDustBox <> 0"));
}

void deleteRows(dao::Database &db, const std::vector<qint32> &ids)
{
    db.execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData IN (%1)").arg(dao::IdListRows), {dao::idList(ids)});
}

}  // namespace Jorv_DataView
