#pragma once
// The pending row of a take-in's rewrite of its input (table T_TakeInRewrite): what the rewrite needs,
// written in the transaction of the run's last rows and deleted once the input holds exactly the
// lines kept. A row is obeyed only where the input carries the mark naming it with its digest.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace dao {
class Database;
}

namespace Jorv_GetData {

// The copy moves the lines kept toward the input's head in their order, stretch by stretch; every
// stretch of the input is judged by its digest as read and as the copy leaves it.
inline constexpr qint64 CopyStretch = 64 * 1024;

// The row holds no byte of the input: the lines kept are in the work file of the run that wrote the
// row (workName, "…​.rw" beside the old bytes of the stretches the copy overwrites, "….old", both beside
// the database with the input's rights, or where those cannot be given, in that clerk's own folder),
// and the row holds where each lies in the input (map: runs of
// offset and length), their length, the length and digest of the bytes appended behind what was read
// (the tail, which the copy moves behind the lines), and for every stretch of CopyStretch bytes of the
// input its digest as read (old, over the bytes up to the end of the tail) and as the copy leaves it
// (after, for the stretches the lines and the tail reach, and behind them the digest of their part of
// the last of those stretches).
struct PendingRewrite {
    qint64 id = 0;
    QByteArray token;
    quint64 device = 0, inode = 0;
    qint64 readLength = 0;
    QString name;       // the input's name as the run was given it
    QString workName;   // the work files' name without ".rw" / ".old"
    qint64 linesLength = 0, tailLength = 0;
    QByteArray map;     // the lines' runs in the input
    QByteArray oldDigests, afterDigests;   // 20 bytes a stretch
    QByteArray tailDigest;
    // The input's birth time as read ("seconds.nanoseconds", "-" where its file system keeps none):
    // not in the row, but in its digest and in the identity its work files carry, taken from the
    // very file judged. A file that took the input's inode number after it has another.
    QByteArray birth = "-";
    // The one input the row and its work files are for: device, inode and birth time as read.
    QByteArray identity() const { return QByteArray::number(device) + ':' + QByteArray::number(inode) + ':' + birth; }
    qint64 target() const { return linesLength + tailLength; }   // the input's length after the cut
    qint64 end() const { return readLength + tailLength; }       // the input's length before the cut
    QList<QPair<qint64, qint64>> runs() const;                   // offset, length
    static QByteArray runsOf(const QList<QPair<qint64, qint64>> &runs);
    // The digest of every field the rewrite obeys, each behind its length, which the input's mark
    // carries: a row that differs from it in any field is not the row the run committed.
    QByteArray digest() const;
    // Written into db's open transaction; id set to the row's number. Raises NlError.
    void insert(dao::Database &db);
    // The stretches' digests, the tail's length and digest written again. Raises NlError.
    void updateTail(dao::Database &db) const;
    // The row of that number written by this version, nothing when there is none or its fields cannot
    // belong together. Raises NlError.
    static std::optional<PendingRewrite> load(dao::Database &db, qint64 id);
};

}  // namespace Jorv_GetData
