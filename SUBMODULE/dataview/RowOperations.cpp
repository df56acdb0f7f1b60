#include "RowOperations.h"
#include "platform/database/IdList.h"
#include "common/VbConv.h"
#include <QSet>
#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace Jorv_DataView {

QString itemKey(qint32 idData)
{
    return QString::number(idData) + QStringLiteral("Key");
}

namespace {

// A batch of the long row operations: small enough that its statement holds the write lock a
// fraction of a second, large enough that the statements cost little beside their rows.
constexpr qsizetype RowBatch = 5000;

struct BatchSeam {
    qsizetype rows = 0;
    std::function<void()> afterBatch;
};

BatchSeam &batchSeam()
{
    static BatchSeam seam;
    return seam;
}

qsizetype batchRows()
{
    return batchSeam().rows > 0 ? batchSeam().rows : RowBatch;
}

void batchDone()
{
    if (batchSeam().afterBatch)
        batchSeam().afterBatch();
}

// The ids in order of IDData without repeats, so that each batch reads and writes neighbouring pages.
std::vector<qint32> sortedIds(std::vector<qint32> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// statement (one id-list parameter after the fixed ones) run for each batch of ids, in order; the
// rows of every batch that ended are added to done, and the progress told after each batch.
void runInBatches(dao::Database &db, const QString &statement, const QVariantList &fixed, const std::vector<qint32> &ids,
                  const RowProgress &progress, std::vector<qint32> *done)
{
    const qsizetype total = qsizetype(ids.size());
    const qsizetype step = batchRows();
    for (qsizetype from = 0; from < total; from += step) {
        const std::vector<qint32> batch(ids.begin() + from, ids.begin() + std::min(total, from + step));
        QVariantList params = fixed;
        params << dao::idList(batch);
        db.execute(statement, params);
        if (done)
            done->insert(done->end(), batch.begin(), batch.end());
        if (progress)
            progress(from + qsizetype(batch.size()), total);
        batchDone();
    }
}

// Marks of rows outside keys that another program may have set in great numbers (a take-in's rows, a
// whole list's selection): cleared a batch at a time, each batch its own short transaction, while more
// than one batch of them is left, so that the write lock is never held for all of them at once. What
// is left (at most one batch, and marks set meanwhile) is cleared by the selection's own transaction.
void clearOtherMarksInBatches(dao::Database &db, const QString &keys)
{
    const qsizetype step = batchRows();
    const QString others = QStringLiteral("SELECT IDData FROM T_Delivery WHERE Selected <> 0 AND IDData NOT IN (%1) LIMIT %2")
                               .arg(dao::IdListRows);
    const QString countSql = QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDData IN (%1)").arg(others.arg(step + 1));
    const QString clearSql = QStringLiteral("UPDATE T_Delivery SET Selected = ? WHERE IDData IN (%1)").arg(others.arg(step));
    while (db.firstRow(countSql, {keys}).value_or(QVariantList{0}).value(0).toLongLong() > step) {
        db.execute(clearSql, {false, keys});
        batchDone();
    }
}

}  // namespace

void setBatchSeamForTests(qsizetype rows, std::function<void()> afterBatch)
{
    batchSeam().rows = rows;
    batchSeam().afterBatch = std::move(afterBatch);
}

void markSelection(dao::Database &db, const std::vector<qint32> &ids)
{
    const QString keys = dao::idList(ids);
    if (db.transactionDepth() == 0)
        clearOtherMarksInBatches(db, keys);
    dao::Transaction t(db);
    db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = ? WHERE Selected <> 0 AND IDData NOT IN (%1)")
                   .arg(dao::IdListRows), {false, keys});
    db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = ? WHERE IDData IN (%1) AND Selected = 0")
                   .arg(dao::IdListRows), {true, keys});
    t.commit();
}

void moveToDustBox(dao::Database &db, const std::vector<qint32> &ids, const RowProgress &progress, std::vector<qint32> *moved)
{
    static const QString sql = QStringLiteral("UPDATE T_Delivery SET InDustBox = ? WHERE IDData IN (%1)").arg(dao::IdListRows);
    runInBatches(db, sql, {true}, sortedIds(ids), progress, moved);
}

namespace {

// A code as the key columns compare it (COLLATE NOCASE: A-Z as a-z, nothing else folded).
QString noCase(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 0x20);
    return folded;
}

// One row of the run as it stood when the run read it.
struct RowAsRead {
    bool inDustBox = false;
    bool twinOutside = false;   // a live row (outside the dust box) has its customer and codes
    QString key;   // F00159, for the clerk
    // Its customer and codes as one text (a Null code as ""); none without a customer. A row
    // restored in this run is a twin of later rows only when none of its codes is Null, since a
    // Null never equals.
    std::optional<QString> identity;
    bool everyCodeHeld = false;
    // Where the row stands in the list's index (customer, item-added type, order number, delivery
    // key number), the order the rows are written in.
    qint64 customer = 0;
    QString addedType, order;
    bool taken = false;   // to be restored by this run
};

bool beforeInList(const RowAsRead &a, const RowAsRead &b)
{
    return std::tie(a.customer, a.addedType, a.order, a.key) < std::tie(b.customer, b.addedType, b.order, b.key);
}

// The rows of ids, read in batches of neighbouring IDData so that the table's pages are read in
// order; a row that is gone has no entry. Told after each batch (rows read).
std::unordered_map<qint32, RowAsRead> readRun(dao::Database &db, const std::vector<qint32> &ids,
                                              const std::function<void(qsizetype read)> &batchRead)
{
    // A live row's customer and codes must equal the row's, a Null in the row compared as "" (a Null
    // in the live row never matches).
    static const QString rowsSql =
        QStringLiteral("SELECT d.IDData, d.InDustBox, d.IDCustomer, d.F00004, d.F00007, d.F00159, substr(d.F00055, 87, 1),"
                       " EXISTS (SELECT 1 FROM T_Delivery o WHERE o.InDustBox = 0 AND o.IDCustomer = d.IDCustomer"
                       " AND o.F00004 = coalesce(d.F00004, '') AND o.F00007 = coalesce(d.F00007, '')"
                       " AND o.F00159 = coalesce(d.F00159, ''))"
                       " FROM T_Delivery d WHERE d.IDData IN (%1)")
            .arg(dao::IdListRows);
    const std::vector<qint32> sorted = sortedIds(ids);
    std::unordered_map<qint32, RowAsRead> rows;
    rows.reserve(sorted.size());
    const qsizetype total = qsizetype(sorted.size());
    const qsizetype step = batchRows();
    for (qsizetype from = 0; from < total; from += step) {
        const std::vector<qint32> batch(sorted.begin() + from, sorted.begin() + std::min(total, from + step));
        auto rs = db.openRecordset(rowsSql, dao::RecordsetType::ForwardOnly, {dao::idList(batch)});
        for (; !rs->eof(); rs->moveNext()) {
            RowAsRead r;
            r.inDustBox = rs->field(1).toBool();
            r.twinOutside = rs->field(7).toBool();
            const QVariant customer = rs->field(2), f4 = rs->field(3), f7 = rs->field(4), f159 = rs->field(5);
            r.key = vb::Text(f159);
            r.order = noCase(vb::Text(f7));
            if (!customer.isNull()) {
                r.customer = customer.toLongLong();
                r.identity = customer.toString() + u'\x1f' + noCase(vb::Text(f4)) + u'\x1f' + r.order + u'\x1f'
                           + noCase(r.key);
                r.everyCodeHeld = !f4.isNull() && !f7.isNull() && !f159.isNull();
            }
            r.addedType = vb::Text(rs->field(6));
            rows.emplace(qint32(rs->field(0).toLongLong()), std::move(r));
        }
        rs->close();
        batchRead(from + qsizetype(batch.size()));
        batchDone();
    }
    return rows;
}

}  // namespace

RestoreRun restoreFromDustBox(dao::Database &db, const std::vector<qint32> &ids, const RestoreProgress &progress)
{
    RestoreRun run;
    const qsizetype total = qsizetype(ids.size());
    // Reading is told as the first half of the work, writing as the second.
    const qsizetype half = total / 2;
    try {
        // One transaction for the whole run, as the move to the dust box, holding the write lock from
        // its start: the rows are read once, decided in the order given, then written.
        dao::Transaction t(db);
        std::unordered_map<qint32, RowAsRead> read = readRun(db, ids, [&](qsizetype done) {
            if (progress)
                progress(qsizetype(double(done) / double(total) * double(half)), total);
        });

        // In the order given: a row that is gone stops the run (the rows before it are restored); a
        // row already out of the dust box is left; a row with a live twin, or with the customer and
        // codes of a row restored before it in this run, stays in the dust box.
        std::vector<qint32> candidates;
        std::vector<std::optional<RestoreRefusal>> decision;   // by place in the order given
        QSet<QString> restoredHere;
        bool gone = false;
        for (qint32 id : ids) {
            const auto it = read.find(id);
            if (it == read.end()) {
                gone = true;
                break;
            }
            RowAsRead &r = it->second;
            if (!r.inDustBox || r.taken) {
                decision.emplace_back(RestoreRefusal::AlreadyRestored);
                continue;
            }
            if (r.twinOutside || (r.identity && restoredHere.contains(*r.identity))) {
                decision.emplace_back(RestoreRefusal::Twin);
                continue;
            }
            decision.emplace_back();
            candidates.push_back(id);
            r.taken = true;
            if (r.identity && r.everyCodeHeld)
                restoredHere.insert(*r.identity);
        }

        // Written in the order of the list's index: the index entries that move from the dust box to
        // the list are then written page after page instead of all over the index (in the order of
        // IDData the writing takes nearly twice as long).
        std::vector<std::pair<const RowAsRead *, qint32>> places;
        places.reserve(candidates.size());
        for (qint32 id : candidates)
            places.emplace_back(&read.at(id), id);
        std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) { return beforeInList(*a.first, *b.first); });
        std::vector<qint32> writing;
        writing.reserve(places.size());
        for (const auto &place : places)
            writing.push_back(place.second);
        static const QString restoreSql =
            QStringLiteral("UPDATE T_Delivery SET InDustBox = ? WHERE IDData IN (%1)").arg(dao::IdListRows);
        const qsizetype count = qsizetype(writing.size());
        const qsizetype step = batchRows();
        for (qsizetype from = 0; from < count; from += step) {
            const std::vector<qint32> batch(writing.begin() + from, writing.begin() + std::min(count, from + step));
            db.execute(restoreSql, {false, dao::idList(batch)});
            if (progress && from + qsizetype(batch.size()) < count)
                progress(half + qsizetype(double(from + qsizetype(batch.size())) / double(count) * double(total - half)), total);
            batchDone();
        }
        t.commit();
        if (progress && !gone)
            progress(total, total);

        for (std::size_t i = 0; i < decision.size(); ++i) {
            const qint32 id = ids[i];
            if (decision[i])
                run.refusals.emplace_back(*decision[i], read.at(id).key);
            else
                run.restored.push_back(id);
        }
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

void emptyDustBox(dao::Database &db, const RowProgress &progress, std::vector<qint32> *deleted)
{
    std::vector<qint32> ids;
    {
        auto rs = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE InDustBox <> 0 ORDER BY IDData"),
                                   dao::RecordsetType::ForwardOnly);
        for (; !rs->eof(); rs->moveNext())
            ids.push_back(qint32(rs->field(0).toLongLong()));
    }
    static const QString sql = QStringLiteral("DELETE FROM T_Delivery WHERE InDustBox <> 0 AND IDData IN (%1)").arg(dao::IdListRows);
    runInBatches(db, sql, {}, ids, progress, deleted);
}

void deleteRows(dao::Database &db, const std::vector<qint32> &ids)
{
    db.execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData IN (%1)").arg(dao::IdListRows), {dao::idList(ids)});
}

}  // namespace Jorv_DataView
