/*
 * Runs a raw spool job in the order open, write, then close or cancel, with an empty handle
 * meaning that no job is open, and looks up installed printers by name.
 */
#include "modDriver.h"
#include "common/SjisText.h"

namespace Jorv_Sato::modDriver {

qint32 OpenRawPrinter(const QString &printerName, const QString &docName, RawHandle &handle)
{
    handle = printers::startRawJob(printerName, docName);
    if (!handle)
        return 1;
    handle->startPage();
    return 0;
}

qint32 WriteRawData(const RawHandle &handle, const QString &command)
{
    if (!handle)
        return 6;
    return handle->write(sjis::encode(command)) ? 0 : 6;
}

bool CloseRawPrinter(RawHandle &handle)
{
    if (!handle)
        return false;
    const bool pageEnded = handle->endPage();
    // The document is ended only when its page ended; otherwise the job is cancelled, so an
    // incomplete page is not handed over.
    const bool ended = pageEnded ? handle->end() : false;
    if (!pageEnded)
        handle->cancel();
    handle.reset();
    return ended;
}

void CancelRawPrinter(RawHandle &handle)
{
    if (handle)
        handle->cancel();
    handle.reset();
}

QString findPrinter(const QString &name)
{
    const QString wanted = name.toUpper();
    QString found;
    for (const printers::PrinterInfo &p : printers::installedPrinters()) {
        if (p.name == name)
            return p.name;
        // The first match without regard to case is only remembered, as an exact name may still
        // follow.
        if (found.isEmpty() && p.name.toUpper() == wanted)
            found = p.name;
    }
    return found;
}

}  // namespace Jorv_Sato::modDriver
