#include "RowOperations.h"
#include "platform/database/IdList.h"
#include "common/VbConv.h"
#include <QSet>
#include <algorithm>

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

namespace {

constexpr qsizetype RestoreBatch = 5000;

// A code as the key columns compare it (COLLATE NOCASE: A-Z as a-z, nothing else folded).
QString noCase(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 0x20);
    return folded;
}

// A row's identity for the twin check of later rows of the same run: only a row whose customer and
// codes all hold a value can be a twin (a Null never equals).
std::optional<QString> restoredIdentity(const QVariantList &r)
{
    for (int i = 3; i <= 6; ++i)
        if (r[i].isNull())
            return std::nullopt;
    return r[3].toString() + u'\x1f' + noCase(r[4].toString()) + u'\x1f' + noCase(r[5].toString()) + u'\x1f'
         + noCase(r[6].toString());
}

// The identity a row looks for: its own codes, a Null as "".
std::optional<QString> soughtIdentity(const QVariantList &r)
{
    if (r[3].isNull())
        return std::nullopt;
    return r[3].toString() + u'\x1f' + noCase(vb::Text(r[4])) + u'\x1f' + noCase(vb::Text(r[5])) + u'\x1f'
         + noCase(vb::Text(r[6]));
}

}  // namespace

RestoreRun restoreFromDustBox(dao::Database &db, const std::vector<qint32> &ids, const RestoreProgress &progress)
{
    // Each row of the batch in the order given, as it stands: gone (no IDData), already out of the
    // dust box, or in it with or without a twin outside.
    static const QString rowsSql = QStringLiteral(
        "SELECT s.key, d.IDData, d.InDustBox, d.IDCustomer, d.F00004, d.F00007, d.F00159,"
        " EXISTS (SELECT 1 FROM T_Delivery o WHERE o.InDustBox = 0 AND o.IDCustomer = d.IDCustomer"
        " AND o.F00004 = coalesce(d.F00004, '') AND o.F00007 = coalesce(d.F00007, '') AND o.F00159 = coalesce(d.F00159, ''))"
        " FROM json_each(?) s LEFT JOIN T_Delivery d ON d.IDData = s.value ORDER BY s.key");
    RestoreRun run;
    QSet<QString> restoredHere;
    const qsizetype total = qsizetype(ids.size());
    try {
        // One transaction for the whole run, as the move to the dust box: the rows of a batch lie on
        // every page of the key index, so a commit per batch would write those pages again each time.
        // It holds the write lock from its start; progress is told after each batch's statements.
        std::vector<qint32> restoring;
        bool gone = false;
        dao::Transaction t(db);
        for (qsizetype from = 0; from < total && !gone; from += RestoreBatch) {
            const std::vector<qint32> batch(ids.begin() + from, ids.begin() + std::min(total, from + RestoreBatch));
            const std::size_t batchStart = restoring.size();
            auto rows = db.openRecordset(rowsSql, dao::RecordsetType::ForwardOnly, {dao::idList(batch)});
            for (; !rows->eof(); rows->moveNext()) {
                QVariantList r;
                for (int i = 0; i < 8; ++i)
                    r << rows->field(i);
                if (r[1].isNull()) {
                    gone = true;
                    break;
                }
                const QString key = vb::Text(r[6]);
                if (!r[2].toBool()) {
                    run.refusals.emplace_back(RestoreRefusal::AlreadyRestored, key);
                    continue;
                }
                const std::optional<QString> sought = soughtIdentity(r);
                if (r[7].toBool() || (sought && restoredHere.contains(*sought))) {
                    run.refusals.emplace_back(RestoreRefusal::Twin, key);
                    continue;
                }
                restoring.push_back(qint32(r[1].toLongLong()));
                if (const std::optional<QString> identity = restoredIdentity(r))
                    restoredHere.insert(*identity);
            }
            rows->close();
            if (restoring.size() > batchStart) {
                const std::vector<qint32> written(restoring.begin() + qsizetype(batchStart), restoring.end());
                db.execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = ? WHERE IDData IN (%1)").arg(dao::IdListRows),
                           {false, dao::idList(written)});
            }
            if (progress && !gone)
                progress(from + qsizetype(batch.size()), total);
        }
        // A row that is gone stops the run; the rows before it are kept restored.
        t.commit();
        run.restored = std::move(restoring);
        if (gone)
            throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Recordset"),
                          dao::failureText(dao::err::NoCurrentRecord));
    } catch (const NlError &e) {
        run.failure = e;
    }
    return run;
}

QString restoreRefusedMessage(RestoreRefusal why, const QString &deliveryKey)
{
    const QString text = why == RestoreRefusal::Twin ? QStringLiteral("同一の ﾃﾞｰﾀ が存在するため元には戻せません")
                                                     : QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を既に元に戻しています");
    return text + QStringLiteral("\r\n\r\n納品ｷｰ番号 ： ") + deliveryKey;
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
