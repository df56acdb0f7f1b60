#include "RowOperations.h"
#include "platform/database/IdList.h"
#include "common/VbConv.h"
#include <algorithm>
#include <unordered_set>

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

// Codes as the key columns compare them (COLLATE NOCASE: A-Z as a-z, nothing else folded), folded
// as they are compared: a run reads many thousands of rows, and no folded copy is made of any.
constexpr char16_t noCaseUnit(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
}

bool equalNoCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (noCaseUnit(a[i].unicode()) != noCaseUnit(b[i].unicode()))
            return false;
    return true;
}

int compareNoCase(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = noCaseUnit(a[i].unicode()), y = noCaseUnit(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::size_t hashNoCase(QStringView text, std::size_t seed)
{
    std::size_t h = seed ^ std::size_t(text.size());
    for (QChar c : text)
        h = h * 1099511628211ULL + noCaseUnit(c.unicode());
    return h;
}

// One row of the run as it stood when the run read it.
struct RowAsRead {
    qint32 id = 0;
    bool inDustBox = false;
    bool twinOutside = false;   // a live row (outside the dust box) has its customer and codes
    bool hasCustomer = false;   // a row without a customer is nobody's twin
    // Every code held (none Null): only then is a row restored in this run a twin of later rows,
    // since a Null never equals.
    bool everyCodeHeld = false;
    bool taken = false;   // to be restored by this run
    qint64 customer = 0;
    // Its codes (a Null code as ""), compared without regard to A-Z's case; F00159 is also the
    // clerk's key. With the customer and the item-added type they give where the row stands in
    // the list's index (customer, item-added type, order number, delivery key number), the order
    // the rows are written in.
    QString orderer, order, key, addedType;
};

// Rows with the same customer and codes, as the twin rule compares them.
struct SameIdentity {
    bool operator()(const RowAsRead *a, const RowAsRead *b) const
    {
        return a->customer == b->customer && equalNoCase(a->order, b->order) && equalNoCase(a->key, b->key) &&
               equalNoCase(a->orderer, b->orderer);
    }
};
struct IdentityHash {
    std::size_t operator()(const RowAsRead *r) const
    {
        return hashNoCase(r->orderer, hashNoCase(r->key, hashNoCase(r->order, std::size_t(r->customer))));
    }
};

bool beforeInList(const RowAsRead &a, const RowAsRead &b)
{
    if (a.customer != b.customer)
        return a.customer < b.customer;
    if (const int c = QStringView(a.addedType).compare(QStringView(b.addedType)))
        return c < 0;
    if (const int c = compareNoCase(a.order, b.order))
        return c < 0;
    return compareNoCase(a.key, b.key) < 0;
}

// The rows of ids in order of IDData, read in batches of neighbouring IDData so that the table's
// pages are read in order; a row that is gone has no entry. Told after each batch (rows read).
std::vector<RowAsRead> readRun(dao::Database &db, const std::vector<qint32> &sorted,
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
    std::vector<RowAsRead> rows;
    rows.reserve(sorted.size());
    const qsizetype total = qsizetype(sorted.size());
    const qsizetype step = batchRows();
    for (qsizetype from = 0; from < total; from += step) {
        const std::vector<qint32> batch(sorted.begin() + from, sorted.begin() + std::min(total, from + step));
        auto rs = db.openRecordset(rowsSql, dao::RecordsetType::ForwardOnly, {dao::idList(batch)});
        for (; !rs->eof(); rs->moveNext()) {
            RowAsRead &r = rows.emplace_back();
            r.id = qint32(rs->field(0).toLongLong());
            r.inDustBox = rs->field(1).toBool();
            r.twinOutside = rs->field(7).toBool();
            const QVariant customer = rs->field(2), f4 = rs->field(3), f7 = rs->field(4), f159 = rs->field(5);
            r.orderer = vb::Text(f4);
            r.order = vb::Text(f7);
            r.key = vb::Text(f159);
            r.hasCustomer = !customer.isNull();
            if (r.hasCustomer) {
                r.customer = customer.toLongLong();
                r.everyCodeHeld = !f4.isNull() && !f7.isNull() && !f159.isNull();
            }
            r.addedType = vb::Text(rs->field(6));
        }
        rs->close();
        batchRead(from + qsizetype(batch.size()));
        batchDone();
    }
    // In order of IDData whatever order the engine gave them in, so that a row is found by its key.
    if (!std::is_sorted(rows.begin(), rows.end(), [](const RowAsRead &a, const RowAsRead &b) { return a.id < b.id; }))
        std::sort(rows.begin(), rows.end(), [](const RowAsRead &a, const RowAsRead &b) { return a.id < b.id; });
    return rows;
}

// For each place of ids, its row in rows (in order of IDData), or none where the row is gone: the
// places sorted by their key and walked beside the rows once.
std::vector<RowAsRead *> rowsInOrderGiven(const std::vector<qint32> &ids, std::vector<RowAsRead> &rows)
{
    std::vector<qsizetype> places(ids.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] = qsizetype(i);
    std::sort(places.begin(), places.end(), [&](qsizetype a, qsizetype b) { return ids[size_t(a)] < ids[size_t(b)]; });
    std::vector<RowAsRead *> found(ids.size(), nullptr);
    auto row = rows.begin();
    for (qsizetype place : places) {
        const qint32 id = ids[size_t(place)];
        while (row != rows.end() && row->id < id)
            ++row;
        if (row != rows.end() && row->id == id)
            found[size_t(place)] = &*row;
    }
    return found;
}

// The run is one transaction, and the rows it restores lie all over the table: its pages stay in
// the connection's cache until it commits (up to 2 KB a row, at least the usual cache, at most
// 256 MB), or the pages written would go out to the log and be read back each time the list's
// order comes back to them. The cache the connection had is set again when the run ends.
class RunCache {
public:
    RunCache(dao::Database &db, qsizetype rows) : m_db(db)
    {
        const std::optional<QVariantList> before = db.firstRow(QStringLiteral("PRAGMA cache_size"));
        m_before = before && !before->isEmpty() ? before->at(0).toLongLong() : 0;
        const qint64 kb = std::clamp<qint64>(qint64(rows) * 2, 16000, 256 * 1024);
        // The usual cache is given in KB (negative); a run's is only ever larger.
        if (m_before < 0 && -m_before < kb) {
            db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-kb));
            m_set = true;
        }
    }
    ~RunCache()
    {
        if (!m_set)
            return;
        try {
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_before));
        } catch (const NlError &) {
            // The connection keeps the larger cache; nothing of the data depends on it.
        }
    }
    RunCache(const RunCache &) = delete;
    RunCache &operator=(const RunCache &) = delete;

private:
    dao::Database &m_db;
    qint64 m_before = 0;
    bool m_set = false;
};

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
        const RunCache cache(db, total);
        dao::Transaction t(db);
        std::vector<RowAsRead> read = readRun(db, sortedIds(ids), [&](qsizetype done) {
            if (progress)
                progress(qsizetype(double(done) / double(total) * double(half)), total);
        });

        // In the order given: a row that is gone stops the run (the rows before it are restored); a
        // row already out of the dust box is left; a row with a live twin, or with the customer and
        // codes of a row restored before it in this run, stays in the dust box.
        std::vector<const RowAsRead *> candidates;
        std::vector<std::optional<RestoreRefusal>> decision;   // by place in the order given
        std::vector<const RowAsRead *> decided;                // by place in the order given
        std::unordered_set<const RowAsRead *, IdentityHash, SameIdentity> restoredHere;
        bool gone = false;
        for (RowAsRead *r : rowsInOrderGiven(ids, read)) {
            if (!r) {
                gone = true;
                break;
            }
            decided.push_back(r);
            if (!r->inDustBox || r->taken) {
                decision.emplace_back(RestoreRefusal::AlreadyRestored);
                continue;
            }
            if (r->twinOutside || (r->hasCustomer && restoredHere.count(r) > 0)) {
                decision.emplace_back(RestoreRefusal::Twin);
                continue;
            }
            decision.emplace_back();
            candidates.push_back(r);
            r->taken = true;
            if (r->hasCustomer && r->everyCodeHeld)
                restoredHere.insert(r);
        }

        // Written in the order of the list's index: the index entries that move from the dust box to
        // the list are then written page after page instead of all over the index (in the order of
        // IDData the writing takes nearly twice as long).
        // The rows come in the list's order as a rule (a clerk's selection, the stored order of one
        // customer's list): then they are not sorted again.
        std::vector<const RowAsRead *> places = candidates;
        const auto inList = [](const RowAsRead *a, const RowAsRead *b) { return beforeInList(*a, *b); };
        if (!std::is_sorted(places.begin(), places.end(), inList))
            std::sort(places.begin(), places.end(), inList);
        std::vector<qint32> writing;
        writing.reserve(places.size());
        for (const RowAsRead *place : places)
            writing.push_back(place->id);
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
                run.refusals.emplace_back(*decision[i], decided[i]->key);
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
