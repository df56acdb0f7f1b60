#pragma once
// Jobs that end in a file: the built-in "PDF" printer, and the fake printers of tests.
#include "Printers.h"
#include <QFileDevice>
#include <QMarginsF>
#include <QPageSize>
#include <cerrno>

class QPdfWriter;

namespace printers::detail {

// A file name in folder for a new job: "<docName>_<yyyyMMdd-HHmmss-zzz>[-n].<ext>", the document
// name stripped of characters that a file name cannot hold. Creates the folder, and removes from
// it what jobs whose processes died left.
QString newJobFile(const QString &folder, const QString &docName, const QString &ext);
// The page size of a Windows paper number (A4 when the number is unknown).
QPageSize pageSizeOf(qint32 paperNumber);

// The unprintable edge of an ordinary office page printer on each side of the paper, in mm. A
// page job into a PDF file has it too: its device reports it as its margins (pageLayout()) and
// draws from the printable area's corner, as a real printer does, so what a form places a little
// above or left of that corner still lands on the paper.
inline constexpr double OfficePrinterEdgeMm = 4.23;

// What a job's file keeps of its refused writes. A refused write is final for the job: the file
// device's own error is cleared by the next write, and the PDF writer goes on past a refusal.
class WriteRefusals {
public:
    virtual ~WriteRefusals() = default;
    // The system's reason for the first refused write; 0 when none was refused.
    int writeError() const { return m_writeError; }
protected:
    int m_writeError = 0;
};

// A file of a job that keeps why the system first refused a write (errno): later writes, and the
// buffer's flush at the end, may leave another errno behind.
template <class File>
class ReasonKeepingFile : public File, public WriteRefusals {
public:
    using File::File;
    // Why the file could not take what was written: the first refused write's reason, else
    // lastError (errno as the failure left it), else the device's.
    int failureReason(int lastError) const { return m_writeError ? m_writeError : lastError ? lastError : EIO; }
protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        errno = 0;
        const qint64 written = File::writeData(data, len);
        if (written < len && !m_writeError)
            m_writeError = errno ? errno : EIO;
        return written;
    }
};

// A page job that draws its pages into a PDF on a file of its own (opened for writing), from the
// corner of the printable area that the margins (mm, on the page as set up) leave. Every write
// to the file is checked: a job whose PDF did not reach its file whole cannot end well. What
// becomes of the file at the end is the subclass's.
class PdfFileJob : public PageJob {
public:
    PdfFileJob(std::unique_ptr<QFileDevice> file, const QString &docName, const PageSetup &setup,
               const QPageSize &pageSize, const QMarginsF &marginsMm);
    ~PdfFileJob() override;
    bool isOpen() const { return m_file->isOpen(); }
    QPagedPaintDevice *device() override;
    // A page the file did not take keeps its reason (pageRefused()), for the box that reports the job.
    bool newPage() override;
protected:
    // The file refused what was written for a page: the subclass keeps why (setJobFailure).
    virtual void pageRefused() {}
    // Closes the PDF (the painter has ended); true when all of it was written to the file. A
    // job closes its PDF once: after this, done() is true.
    bool closePdf();
    bool done() const { return m_done; }
    void setDone() { m_done = true; }
    QFileDevice &file() { return *m_file; }
private:
    // A write the file refused, even where a later write cleared the device's error.
    bool writeRefused() const;
    std::unique_ptr<QFileDevice> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    bool m_done = false;
};

// The margins of a page whose portrait margins are given, turned with the page when it is
// landscape (the landscape page's top on the portrait paper's left edge).
QMarginsF orientedMargins(const QMarginsF &portrait, bool landscape);

// Keeps why a job's file could not be handed over (lastJobFailure()): the file and the run time's
// number of the failed file operation.
void setJobFailure(const QString &path, qint32 runTimeError);
// Keeps why a queue did not take a job: the queue and its scheduler's reason.
void setJobRefusal(const QString &queue, const QString &reason);
// The note of this thread's hand-over (ScopedHandOverNote) for a job the server made: empty when
// there is none or it noted the job, else why it could not.
QString noteHandOver(const ServerJobMark &job);

std::unique_ptr<RawJob> makeFileRawJob(const QString &path);
// A page job of the "PDF" printer: written beside path and renamed to it only when it ended
// well, so no half file ever carries the job's name. Nullptr when the file cannot be made.
std::unique_ptr<PageJob> makePdfPageJob(const QString &path, const QString &docName, const PageSetup &setup);

// What the built-in "PDF" printer offers: the papers of the table, one bin, 300 and 600 dpi.
DeviceCaps pdfCapabilities();
DeviceDefaults pdfDefaults();

}  // namespace printers::detail
