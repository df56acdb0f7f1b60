#pragma once
// The print history as the history window lists it: one row of seven cell texts per print, read
// from the saved query Q_PrintedLog, and the header-click sort order of the list.
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace Jorv_PrintLog {

// Column captions, left to right.
QStringList logColumnCaptions();
// Columns shown right-aligned (the quantity and the shipment date).
bool isRightAligned(int column);

// What was printed, by the history's form code; an unknown code (or none) gives "".
QString printFormName(const QVariant &code);

struct LogLoad {
    std::vector<QStringList> rows;      // seven cells each
    std::optional<NlError> failure;     // the error that ended the load early, if any
};

// Reads every history row in the query's order. A Null cell stays empty (a Null orderer code too:
// no name); a row whose customer no
// longer exists gets an empty orderer name and the load goes on; any other failure ends the load,
// keeping the rows (and the cells of the failing row) read so far.
LogLoad loadPrintLog(const dao::DatabasePtr &db);

// The sort a header click leaves: the first click on a column sorts it ascending, a second click on
// the same column reverses the order, a click on another column sorts that one ascending.
class LogSortState {
public:
    void click(int column);
    bool sorted() const { return m_sorted; }
    int column() const { return m_column; }
    bool ascending() const { return m_ascending; }
private:
    bool m_sorted = false;
    int m_column = 0;
    bool m_ascending = true;
};

}  // namespace Jorv_PrintLog
