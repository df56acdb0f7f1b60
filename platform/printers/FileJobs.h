#pragma once
// Jobs that end in a file: the built-in "PDF" printer, and the fake printers of tests.
#include "Printers.h"
#include <QPageSize>

namespace printers::detail {

// A file name in folder for a new job: "<docName>_<yyyyMMdd-HHmmss-zzz>[-n].<ext>", the document
// name stripped of characters that a file name cannot hold. Creates the folder.
QString newJobFile(const QString &folder, const QString &docName, const QString &ext);
// The page size of a Windows paper number (A4 when the number is unknown).
QPageSize pageSizeOf(qint32 paperNumber);

// The unprintable edge of an ordinary office page printer on each side of the paper, in mm. A
// page job into a PDF file has it too: its device reports it as its margins (pageLayout()) and
// draws from the printable area's corner, as a real printer does, so what a form places a little
// above or left of that corner still lands on the paper.
inline constexpr double OfficePrinterEdgeMm = 4.23;

std::unique_ptr<RawJob> makeFileRawJob(const QString &path);
std::unique_ptr<PageJob> makePdfPageJob(const QString &path, const QString &docName, const PageSetup &setup);

// What the built-in "PDF" printer offers: the papers of the table, one bin, 300 and 600 dpi.
DeviceCaps pdfCapabilities();
DeviceDefaults pdfDefaults();

}  // namespace printers::detail
