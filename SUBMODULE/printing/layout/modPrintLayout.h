#pragma once
// Customer layouts of the one-piece form: one delivery row drawn item by item, as the database
// holds its layout (T_Report, T_ReportItem through the saved query Q_ReportItems), inside the job
// the print run has open. Some layout names take a road of their own: the blank layout, the two
// copies of the standard slip, the order forms 8 and 7 and the option layout.
#include "SUBMODULE/printing/jobs/nlDeliveryData.h"
#include "platform/database/Dao.h"
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

namespace Jorv_Printing::modPrint {

// Draws the layout of the record's customer (PrintOption.UnityFormNo) for the row rs stands on,
// every coordinate moved by Xoffset and Yoffset (0.01 mm). Relative image and form-file paths of
// the layout are taken from ProgramFolder ("\" and "/" both separate); an empty folder leaves
// them as written. The current directory is never changed.
// True when the layout was drawn to its end (also a layout without items or the blank layout).
// A failure ends the layout at once: it is shown under "Print - Original Rayout" as
// "<description>(<number>)" and the result is False; what was drawn before it stays.
bool PrintOriginalLayout(nlDeliveryData &vData, dao::Recordset &rs, qint32 Xoffset, qint32 Yoffset,
                         const QString &ProgramFolder = QString());

// A drawing call that failed inside a layout without stopping it (a bar code, an image, a data
// field or an overlay form that did not print). The layouts of a run add to one list; the run
// shows it once at its end (LayoutFailureText) and clears it before it starts.
struct LayoutFailure {
    qint32 Sequence = 0;   // the item's Sequence
    QString Call;          // the drawing call, e.g. "CoBarcode39"
    qint32 Status = 0;     // what it returned
};
const std::vector<LayoutFailure> &LayoutFailures();
void ClearLayoutFailures();
// The list as the text of one message box (a line per failure), or empty when nothing failed.
QString LayoutFailureText();
// Title of the layout's message boxes.
inline const QString LayoutTitle = QStringLiteral("Print - Original Rayout");

// The clock that the date and time items of layouts read; an empty function puts back the system
// clock.
void SetLayoutClock(std::function<QDateTime()> clock);

}  // namespace Jorv_Printing::modPrint
