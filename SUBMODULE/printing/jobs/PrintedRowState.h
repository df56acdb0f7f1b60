#pragma once
// What a print run keeps of a row as it read it for drawing, so that the job's end can tell whether
// the row still stands as it was printed. Another clerk's save, a take-in overwrite or a split
// changes the row; a print (its dates) or a list selection does not.
#include "platform/database/Dao.h"
#include <QString>

namespace Jorv_Printing {

struct ReadRow {
    QString state;   // rowState() as read; empty: not known, the print is recorded as it is
    QString key;     // the delivery key number (F00159), to name the row in messages
};

class PrintedRowState {
public:
    explicit PrintedRowState(dao::Database &db);
    // The row as it stands: every column but Selected and the two printed dates, its package rows,
    // and whether each printed date is set. An empty state when the row is gone.
    ReadRow read(qint32 idData);
    // Whether the row changed between the two states: any column or package differs, the row is
    // gone, or a printed date set when it was read has been cleared since (a save clears it).
    static bool changedSince(const QString &read, const QString &now);

private:
    dao::Database &m_db;
    QString m_sql;
};

}  // namespace Jorv_Printing
