#pragma once
// One export run: the delivery rows the command was given (or, without them, every row marked
// Selected), in IDData order, as one record each, into the file the user named. The run reads through a connection of its own and changes nothing in the
// database. The file is all or nothing: records go to a temporary file first; overwriting renames
// it over the target only when every row was written, appending adds its bytes only then (and cuts
// the target back if that fails). A failure is shown once and leaves the target as it was.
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

// Told the fraction done (0 to 1) whenever the whole per cent shown changes.
using ProgressSink = std::function<void(double fraction)>;

// True when every row to export was written; false after the error box ("n : desc", "納品情報 保存...").
bool SaveDelivery(const ExportRequest &request, const ProgressSink &progress = {});

// The whole per cent the progress figure shows for a fraction: fraction x 100 + 0.5 cut to a whole
// number; unless showEnds, 0 shows as 1 and 100 as 99.
int shownPercent(double fraction, bool showEnds);

}  // namespace Jorv_Cooperation
