#pragma once
// One export run: the delivery rows the command was given (or, without them, every row marked
// Selected), in IDData order, as one record each, into the file the user named. The run reads through a connection of its own and changes nothing in the
// database; rows in the dust box are left out. The file is all or nothing, even through a kill:
// overwriting, the records go to a temporary file beside the target, which replaces it in one rename
// only when every row was written; appending, they are held back until the last row is built (a row
// that cannot be written leaves nothing in the file), then go behind the target's last byte under its
// lock, and a failure (or, after a kill, the next appending run) cuts the file back to its old length;
// where another program's ">>" came behind them meanwhile they stay and the clerk is told where, and
// the next export of the same rows keeps them rather than writing them twice. A missing target takes
// its name only with every record in it. A run that cannot have the lock in time writes nothing. A
// failure is shown once, in the run time's words.
#include "ExportRecords.h"
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Jorv_Cooperation {

struct ExportRequest {
    RecordKind kind = RecordKind::Kind2G;
    QString databasePath;
    QString fileName;           // as typed
    bool append = false;
    // The rows the clerk selected when the command started. Another program's take-in re-marks
    // Selected at will, so a run given its rows reads those and never the marks.
    std::optional<std::vector<qint32>> rowIds;
};

// Told the fraction done (0 to 1) whenever the whole per cent shown (between 1 and 99) changes.
using ProgressSink = std::function<void(double fraction)>;

// True when every row to export was written; false after the error box ("n : desc", "納品情報 保存...").
bool SaveDelivery(const ExportRequest &request, const ProgressSink &progress = {});

}  // namespace Jorv_Cooperation
