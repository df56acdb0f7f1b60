#pragma once
// The raw spool job of the label printer: opened on a printer by name, written command by command
// as the CP932 bytes of each command text, closed (handed to the spooler) or cancelled.
#include "platform/printers/Printers.h"
#include <QString>
#include <memory>

namespace Jorv_Sato::modDriver {

using RawHandle = std::unique_ptr<printers::RawJob>;

// Opens a job with the document name on the printer and starts its page. 0 when it is open, 1 when
// the spooler refused it (the handle is then empty).
qint32 OpenRawPrinter(const QString &printerName, const QString &docName, RawHandle &handle);
// Writes the command's CP932 bytes: 0 when every byte was taken, 6 otherwise (also without a job).
qint32 WriteRawData(const RawHandle &handle, const QString &command);
// Ends the page and the document and hands the job over; true when the spooler took it. The handle
// is empty afterwards.
bool CloseRawPrinter(RawHandle &handle);
// Drops the job without printing anything of it; the handle is empty afterwards.
void CancelRawPrinter(RawHandle &handle);

// The installed printer whose name equals name without regard to case, the first in listing order;
// empty when none does. A printer of exactly that name comes first: names that differ only in case
// (a print server's queue "pdf" and the built-in "PDF") are different printers.
QString findPrinter(const QString &name);

}  // namespace Jorv_Sato::modDriver
