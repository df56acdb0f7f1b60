#pragma once
// The pending row of a take-in's rewrite of its input (table T_TakeInRewrite): what the rewrite needs,
// written in the transaction of the run's last rows and deleted once the input holds exactly the
// lines kept. A row is obeyed only where the input carries the mark naming it with its digest.
#include <QByteArray>
#include <QString>
#include <optional>

namespace dao {
class Database;
}

namespace Jorv_GetData {

// The old bytes are those of the region the copy overwrites (the input's first Lines bytes, and once
// bytes were appended those under the Tail behind the lines too), the rest of what was read only by
// its digest; Tail holds bytes appended behind what was read, kept in the row (and on the disk) with
// the old bytes they will overwrite before the copy moves them behind the lines.
struct PendingRewrite {
    qint64 id = 0;
    QByteArray token;
    quint64 device = 0, inode = 0;
    qint64 readLength = 0;
    QString name;   // the input's name as the run was given it
    QByteArray lines, old, restDigest, tail;
    QByteArray target() const { return lines + tail; }
    qint64 end() const { return readLength + tail.size(); }   // the input's length before the cut
    // The digest of every field the rewrite obeys, each behind its length, which the input's mark
    // carries: a row that differs from it in any field is not the row the run committed.
    QByteArray digest() const;
    // Written into db's open transaction; id set to the row's number. Raises NlError.
    void insert(dao::Database &db);
    // The row of that number, nothing when there is none or its lengths cannot belong together.
    // Raises NlError.
    static std::optional<PendingRewrite> load(dao::Database &db, qint64 id);
};

}  // namespace Jorv_GetData
