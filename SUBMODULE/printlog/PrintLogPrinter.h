#pragma once
// Paints the laid-out print history onto a page job of the default printer, portrait, starting a new
// page when the next line would not fit. Only the point size changes; the face stays the printer
// font of the system's Japanese forms.
#include "PrintLogLayout.h"

namespace Jorv_PrintLog {

// Lays out and prints the rows. Throws NlError (the job cancelled, nothing delivered) on failure.
void printLogDocument(const std::vector<QStringList> &rows, bool allRows, const QDateTime &now);

}  // namespace Jorv_PrintLog
