/*
 * Keeps the description of a rewrite of the input as a row of T_TakeInRewrite, so that it can be
 * taken up again by its id. insert stores the row and sets id, which updateTail then needs to find
 * it; load reads a row back and hands it out only if its lengths, runs and digests agree with one
 * another. The copy map travels as packed bytes, which runsOf writes and runs reads.
 */
#include "PendingRewrite.h"

#include "platform/database/Dao.h"
#include "platform/files/Sha1.h"
#include <QtEndian>

namespace Jorv_GetData {

namespace {

// Each field is hashed behind its length, so neighbouring fields cannot run together: "ab", "c"
// gives 2:ab1:c, while "a", "bc" gives 1:a2:bc.
struct FieldDigest {
    safefile::Sha1 h;
    void add(const QByteArray &field)
    {
        h.addData(QByteArray::number(field.size()) + ':');
        h.addData(field);
    }
    void add(qint64 n) { add(QByteArray::number(n)); }
};

// A SHA-1 digest is 20 bytes long; an empty list passes as well.
bool wholeDigests(const QByteArray &d) { return d.size() % 20 == 0; }

}  // namespace

// Each run takes 16 bytes, offset then length. An incomplete entry at the end is skipped, so 40
// bytes give two runs; load refuses such a map by its size.
QList<QPair<qint64, qint64>> PendingRewrite::runs() const
{
    QList<QPair<qint64, qint64>> out;
    out.reserve(map.size() / 16);
    for (qsizetype i = 0; i + 16 <= map.size(); i += 16)
        out.append({qFromLittleEndian<qint64>(map.constData() + i), qFromLittleEndian<qint64>(map.constData() + i + 8)});
    return out;
}

// The byte order is fixed as little-endian, so the stored map does not depend on the machine's own
// order.
QByteArray PendingRewrite::runsOf(const QList<QPair<qint64, qint64>> &runs)
{
    QByteArray out(runs.size() * 16, Qt::Uninitialized);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        qToLittleEndian<qint64>(runs[i].first, out.data() + 16 * i);
        qToLittleEndian<qint64>(runs[i].second, out.data() + 16 * i + 8);
    }
    return out;
}

// The order of the fields is part of the result, so moving, adding or dropping one changes the
// digest of the same record. id is not included, so the digest is the same before and after
// insert.
QByteArray PendingRewrite::digest() const
{
    FieldDigest d;
    d.add(QByteArrayLiteral("7"));
    d.add(token);
    d.add(qint64(device));
    d.add(qint64(inode));
    d.add(birth);
    d.add(name.toUtf8());
    d.add(workName.toUtf8());
    d.add(readLength);
    d.add(linesLength);
    d.add(tailLength);
    d.add(map);
    d.add(oldDigests);
    d.add(afterDigests);
    d.add(tailDigest);
    return d.h.result().toHex();
}

void PendingRewrite::insert(dao::Database &db)
{
    db.execute(QStringLiteral("INSERT INTO T_TakeInRewrite (Token, Device, Inode, InputName, ReadLength, LinesLength, TailLength, CopyMap, "
                              "OldDigests, AfterDigests, TailDigest, WorkName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {QString::fromLatin1(token), qint64(device), qint64(inode), name, readLength, linesLength, tailLength, map, oldDigests,
                afterDigests, QString::fromLatin1(tailDigest), workName});
    id = db.lastInsertId();
}

// digest() covers the four values written here, so one computed before they changed no longer
// matches.
void PendingRewrite::updateTail(dao::Database &db) const
{
    db.execute(QStringLiteral("UPDATE T_TakeInRewrite SET TailLength = ?, TailDigest = ?, OldDigests = ?, AfterDigests = ? WHERE IDRewrite = ?"),
               {tailLength, QString::fromLatin1(tailDigest), oldDigests, afterDigests, id});
}

// A row that is absent, filtered out by the conditions or inconsistent gives nullopt alike, so the
// caller cannot tell these cases apart.
std::optional<PendingRewrite> PendingRewrite::load(dao::Database &db, qint64 id)
{
    const std::optional<QVariantList> row = db.firstRow(
        QStringLiteral("SELECT Token, Device, Inode, ReadLength, InputName, WorkName, LinesLength, TailLength, CopyMap, OldDigests, "
                       "AfterDigests, TailDigest FROM T_TakeInRewrite WHERE IDRewrite = ? AND Lines IS NULL AND LinesLength IS NOT NULL"),
        {id});
    if (!row)
        return std::nullopt;
    PendingRewrite p;
    p.id = id;
    p.token = row->value(0).toString().toLatin1();
    // insert stored the unsigned number as signed; the cast back restores large values that were
    // stored as negative.
    p.device = quint64(row->value(1).toLongLong());
    p.inode = quint64(row->value(2).toLongLong());
    p.readLength = row->value(3).toLongLong();
    p.name = row->value(4).toString();
    p.workName = row->value(5).toString();
    p.linesLength = row->value(6).toLongLong();
    p.tailLength = row->value(7).toLongLong();
    p.map = row->value(8).toByteArray();
    p.oldDigests = row->value(9).toByteArray();
    p.afterDigests = row->value(10).toByteArray();
    p.tailDigest = row->value(11).toString().toLatin1();
    // The runs lie in what was read, in order, and make up the lines; a digest for every stretch.
    qint64 sum = 0, at = 0;
    bool ok = p.map.size() % 16 == 0 && p.linesLength >= 0 && p.tailLength >= 0 && p.linesLength <= p.readLength;
    for (const auto &[offset, length] : p.runs()) {
        // at is the end of the previous run, so runs may touch but not overlap or go back. With
        // readLength 200, runs (0, 100) and (150, 50) pass and sum to 150, which must equal
        // linesLength; a second run starting at 90 fails.
        ok = ok && offset >= at && length > 0 && offset + length <= p.readLength;
        at = offset + length;
        sum += length;
    }
    // Rounds up, so a partly filled last stretch counts: 0 bytes need none, CopyStretch + 1 bytes
    // need two.
    const auto stretches = [](qint64 n) { return (n + CopyStretch - 1) / CopyStretch; };
    ok = ok && sum == p.linesLength && wholeDigests(p.oldDigests) && wholeDigests(p.afterDigests)
         && p.oldDigests.size() / 20 == stretches(p.end()) && p.afterDigests.size() / 20 == stretches(p.target()) + 1;
    // Checked only after the whole loop; ok never turns true again once a run has failed.
    if (!ok)
        return std::nullopt;
    return p;
}

}  // namespace Jorv_GetData
