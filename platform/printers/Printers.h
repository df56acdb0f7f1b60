#pragma once
// The installed printers, the default printer, what each printer offers, and print jobs.
//
// Printers are the CUPS destinations plus one built-in printer "PDF" that writes each job as a PDF
// file into a folder kept as a user setting (default: "Nalo5 PDF" in the user's documents folder).
// The default printer is kept per user in the user tree, as the [windows] section of WIN.INI kept it
// (value "device" = "<name>,<driver>,<port>"); when it is not set, CUPS's default counts, then (where
// the print server answered and names none) the first printer listed. A chosen printer that is gone
// or whose print server does not answer stays the default: no other printer ever stands in for it.
//
// Every number that reaches the settings keeps the Windows numbering (paper DMPAPER_*, bin DMBIN_*,
// print quality DMRES_* or dots per inch), so a stored setting means the same thing on every machine.
// The one table that maps CUPS media, sources and qualities to these numbers is in Printers.cpp.
//
// Tests install a fake printer set (FakePrinters.h); with no printer at all, every question about
// the default printer fails with error 484, as the forms run time's Printer object did.
#include "common/NlError.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPagedPaintDevice>

class QPainter;

namespace printers {

// Windows paper numbers (DMPAPER_*).
namespace paper {
constexpr qint16 Letter = 1, LetterSmall = 2, Tabloid = 3, Ledger = 4, Legal = 5, Statement = 6, Executive = 7,
                 A3 = 8, A4 = 9, A4Small = 10, A5 = 11, B4 = 12, B5 = 13, Folio = 14, Quarto = 15,
                 Env10 = 20, EnvDL = 27, EnvC5 = 28, EnvC4 = 30, EnvC6 = 31, EnvB5 = 34, EnvMonarch = 37,
                 JapanesePostcard = 43, A6 = 70, JEnvKaku2 = 71, JEnvKaku3 = 72, JEnvChou3 = 73,
                 JEnvChou4 = 74, B6Jis = 88, User = 256;
}
// Windows paper bin numbers (DMBIN_*); 256 and above are a driver's own bins.
namespace bin {
constexpr qint16 Upper = 1, OnlyOne = 1, Lower = 2, Middle = 3, Manual = 4, Envelope = 5, EnvManual = 6, Auto = 7,
                 Tractor = 8, SmallFormat = 9, LargeFormat = 10, LargeCapacity = 11, Cassette = 14,
                 FormSource = 15, User = 256;
}
// Windows print-quality codes (DMRES_*); a positive print quality is dots per inch.
namespace quality {
constexpr qint32 Draft = -1, Low = -2, Medium = -3, High = -4;
}

// Error of the forms run time when no printer is installed (or none can be asked).
constexpr qint32 PrinterError = 484;
QString printerErrorText();   // "プリンタ情報を取得できません。プリンタが正しく設定されているか確認してください。"

// The built-in printer.
inline constexpr const char *PdfPrinterName = "PDF";

struct PrinterInfo {
    QString name;     // device name
    QString port;     // where its jobs go: the device URI of a CUPS printer, the folder of "PDF"
    QString driver;   // "winspool" for every printer, as WIN.INI's [devices] section wrote it
};

// What a printer reports, in the order it reports it; each list is the answer of one query of the
// Windows capability call (papers, paper names, paper sizes, bins, bin names, resolutions).
// A printer that cannot be asked gives empty lists.
struct DeviceCaps {
    std::vector<qint16> papers;                     // DMPAPER numbers
    std::vector<QString> paperNames;                // at most 64 bytes of CP932 each
    std::vector<std::pair<qint32, qint32>> paperSizes;   // width, height in tenths of a millimetre
    std::vector<qint16> bins;                       // DMBIN numbers
    std::vector<QString> binNames;                  // at most 24 bytes of CP932 each
    std::vector<std::pair<qint32, qint32>> resolutions;  // horizontal, vertical dpi (or a quality code twice)
    bool resolutionQueryFailed = false;             // the resolution query answered -1
};

// A printer's current settings: what the forms run time's Printer object reported for it.
struct DeviceDefaults {
    qint32 paperSize = paper::A4;
    qint32 paperBin = bin::Auto;
    qint32 printQuality = 600;
};

// A raw job: bytes go to the printer as they are (the spooler's StartDocPrinter ... EndDocPrinter).
class RawJob {
public:
    virtual ~RawJob();
    virtual bool startPage() { return true; }
    virtual bool write(const QByteArray &bytes) = 0;
    virtual bool endPage() { return true; }
    // Hands the job over; false when it could not be delivered. A job neither ended nor
    // cancelled is cancelled when destroyed.
    virtual bool end() = 0;
    virtual void cancel() = 0;
};

// Settings of a page job, in the Windows numbering.
struct PageSetup {
    qint32 paperSize = paper::A4;
    qint32 paperBin = 0;        // 0 or less: the printer's own bin
    qint32 resolution = 0;      // dpi; 0 or less (or a quality code): the printer's own
    int copies = 1;
    bool collate = true;
    bool landscape = false;
};

// A page job: a paint device to draw the pages on, a PDF in a file of the job's own, drawn from the
// corner of the printable area. Nothing reaches the printer before end(): a CUPS job hands the
// finished PDF to its queue as one job, "PDF" gives the file its name.
class PageJob {
public:
    virtual ~PageJob();
    virtual QPagedPaintDevice *device() = 0;
    virtual bool newPage() = 0;
    // Ends the job (the painter on device() must have been ended first) and hands it over; false
    // when it was not handed over whole (a write failed, the queue refused it, is stopped or gone).
    virtual bool end() = 0;
    // Drops the job: nothing is handed over. A job neither ended nor cancelled is dropped when
    // destroyed.
    virtual void cancel() = 0;
    // The file written, for jobs that write one ("PDF"); empty otherwise.
    virtual QString outputFile() const { return QString(); }
};

// A job a print server took: its queue, its number, and the mark (job-uuid) it was created with.
struct ServerJobMark {
    QString queue;
    int id = 0;
    QByteArray uuid;
};

// What a print server says now of a job it took earlier (jobFate).
enum class JobFate {
    NoAnswer,     // the server could not be asked now (gone, hung, refused the question)
    Printed,      // it printed the job (completed)
    ToPrint,      // it holds the job whole and prints it: waiting, printing or stopped while printing
    Held,         // it holds the job whole but keeps it back until someone releases it
    NotPrinted,   // cancelled, aborted, or its document incomplete: it never prints
    Forgotten,    // it no longer knows the job (nor its mark under that number): it may have printed
};

// Where the printers come from. One is installed per process (the CUPS one unless a test installs
// another).
class PrinterSystem {
public:
    virtual ~PrinterSystem();
    virtual std::vector<PrinterInfo> printers() = 0;          // in listing order
    virtual QString systemDefault() = 0;                      // the platform's own default; empty when none
    virtual DeviceCaps capabilities(const QString &name) = 0; // empty lists for an unknown printer
    virtual std::optional<DeviceDefaults> defaults(const QString &name) = 0;   // nullopt: unknown printer
    virtual std::unique_ptr<RawJob> startRawJob(const QString &name, const QString &docName) = 0;
    virtual std::unique_ptr<PageJob> startPageJob(const QString &name, const QString &docName,
                                                  const PageSetup &setup) = 0;
    // Whether the print server takes a question now; a system without a server always does.
    virtual bool serverAnswers() { return true; }
    // Whether the last list of printers (printers()) asked on this thread was the print server's
    // answer: false when the server did not answer it (the list then lacks its queues), so the
    // reason a printer is missing is that list's, not a later question's.
    virtual bool lastListAnswered() { return serverAnswers(); }
    // What the server says now of a job it took; a system without a server has none to ask.
    virtual JobFate jobFate(const ServerJobMark &) { return JobFate::NoAnswer; }
};

// The installed printer system; the CUPS one by default.
PrinterSystem &system();
// Installs another (nullptr restores the CUPS one) and returns the one it replaced.
std::shared_ptr<PrinterSystem> setSystem(std::shared_ptr<PrinterSystem> sys);

// For the life of the object, the process uses the given printer system.
class ScopedPrinterSystem {
public:
    explicit ScopedPrinterSystem(std::shared_ptr<PrinterSystem> sys) : m_old(setSystem(std::move(sys))) {}
    ~ScopedPrinterSystem() { setSystem(m_old); }
    ScopedPrinterSystem(const ScopedPrinterSystem &) = delete;
    ScopedPrinterSystem &operator=(const ScopedPrinterSystem &) = delete;
private:
    std::shared_ptr<PrinterSystem> m_old;
};

// ---- Questions over the installed system -------------------------------------------------------

std::vector<PrinterInfo> installedPrinters();
QStringList printerNames();
std::optional<PrinterInfo> findPrinter(const QString &name);   // exact name

// Why a printer cannot be printed on now, in the clerk's words: its print server does not answer,
// or it is not (or no longer) installed; empty when it is listed.
QString unavailableReason(const QString &name);
// Raises the printer error (482, source "Printer") for a printer that cannot be printed on: the
// text, the printer's name and the reason on lines of their own; the same name and reason become
// the last job's failure (lastJobFailure), so the box of a run that could not start tells them.
[[noreturn]] void raisePrinterUnavailable(const QString &name, const QString &reason);
// Raises that error when the printer is not listed now; returns when it is.
void checkPrinter(const QString &name);

// The current default printer (see above). No printer installed: NlError 484. Its name is the
// clerk's choice even when that printer is gone or out of reach; where nothing is chosen and the
// print server does not answer (so its default is unknown), the printer error of a server that
// does not answer. defaultPrinter() and defaultPrinterSettings() ask the printer itself: one that
// is not listed raises the printer error with its name and the reason (raisePrinterUnavailable).
PrinterInfo defaultPrinter();
QString defaultPrinterName();                  // NlError 484 without printers
// The default printer's current paper size, bin and print quality. NlError 484 without printers.
DeviceDefaults defaultPrinterSettings();

// The printer a clerk's printout goes to: the default printer the clerk chose ("windows"/"device"),
// or, before any choice, the scheduler's own default, and only when it is the printer the slips
// would go to: the one chosen in the program's printer settings (user value "Printer" of section
// "Printing"), else the default printer the program started with ("DefPrinter"). Where neither the
// clerk nor the scheduler names a default, that printer of the settings is taken. Nothing else
// stands in for it: a chosen printer that is gone (or that the scheduler cannot be asked about), or
// a default that is not that printer, raises the printer error 482 with "通常使うﾌﾟﾘﾝﾀが変更されて
// います", as the slips refuse it; no choice, no default of the scheduler and none in the settings,
// the printer error 482 itself. No printer installed at all: NlError 484.
QString printoutPrinterName();
// A failed printout's error as the window that printed tells it: the run time's printer errors
// (source "Printer") carry the name of the program or library that printed (project), as the forms
// run time gave its errors; any other error keeps its own source.
NlError printoutError(const std::exception &e, const QString &project);
// A printer's current settings; NlError 484 for a printer that is not there.
DeviceDefaults printerSettings(const QString &name);

DeviceCaps deviceCapabilities(const QString &name);

// ---- WIN.INI ------------------------------------------------------------------------------------
// Section "windows" is kept in the user tree; section "devices" lists the installed printers, each
// as "winspool,<port>". Other sections are kept in the user tree too.
QString GetProfileString(const QString &section, const QString &key, const QString &defaultValue);
bool WriteProfileString(const QString &section, const QString &key, const QString &value);

// Makes an installed printer the default one directly (the spooler's "default" attribute);
// false, and nothing changed, when there is no such printer.
bool setDefaultPrinterAttribute(const QString &name);

// ---- The built-in "PDF" printer ------------------------------------------------------------------
QString pdfFolder();                           // user setting; default <documents>/Nalo5 PDF
bool setPdfFolder(const QString &folder);

// ---- Jobs on the installed system ----------------------------------------------------------------
std::unique_ptr<RawJob> startRawJob(const QString &printerName, const QString &docName);
std::unique_ptr<PageJob> startPageJob(const QString &printerName, const QString &docName, const PageSetup &setup);

// Why the last job of this process that could not be handed over failed, where the printer knows
// it: the job's file (that of "PDF", or a queue's job file in the temporary folder), a line break
// and the run time's text of the failed file operation with its number ("<file>\r\nディスクがいっ
// ぱいです。 (61)"); or the queue that did not take it, a line break and its scheduler's reason.
// Empty when the last job started since has not failed so.
QString lastJobFailure();
// For the life of the object, every hand-over to a print server on this thread calls note once the
// server made the job and before its document goes over (from then on a program killed before the
// job is recorded may leave a job that prints unrecorded): an empty answer lets the hand-over go
// on; any other text is why the job could not be noted, and the job is cancelled and fails with
// that reason after the queue's name.
class ScopedHandOverNote {
public:
    using Note = std::function<QString(const ServerJobMark &)>;
    explicit ScopedHandOverNote(Note note);
    ~ScopedHandOverNote();
    ScopedHandOverNote(const ScopedHandOverNote &) = delete;
    ScopedHandOverNote &operator=(const ScopedHandOverNote &) = delete;
private:
    Note m_old;
};
// What the installed system's print server says now of a job it took.
JobFate jobFate(const ServerJobMark &job);

// Forgets the last job's failure: a run that starts calls it, so a run that fails before any job
// started never reports the reason of an earlier one.
void forgetJobFailure();

// The forms run time's printer error (482, "プリンタ エラーです。", source "Printer"): a job that
// could not start, or a page or hand-over the printer refused.
constexpr qint32 PrinterFault = 482;
[[noreturn]] void raisePrinterFault();
// The same for a job that could not start or be handed over: where the printer tells why (the
// "PDF" printer's file), the file and the reason follow the text on lines of their own.
[[noreturn]] void raiseJobFault();

// Prints one document as a page job: paint draws it with a painter on the job's device and calls
// newPage before each further page; the job is handed over at the end. A job that cannot start, a
// page or the hand-over refused raise the printer error; on any failure (also one paint throws) the
// job is cancelled, nothing is handed over, and the error goes to the caller.
using DocumentPainter = std::function<void(QPainter &painter, const std::function<void()> &newPage)>;
void printDocument(const QString &printerName, const QString &docName, const PageSetup &setup,
                   const DocumentPainter &paint);

// ---- The Windows numbering table ---------------------------------------------------------------

struct PaperEntry {
    qint16 number;          // DMPAPER
    const char *name;       // name shown in lists
    qint32 width, height;   // tenths of a millimetre, portrait
    const char *ppdName;    // PPD / CUPS media name
    const char *pwgName;    // PWG self-describing media name
};
struct BinEntry {
    qint16 number;          // DMBIN
    const char *name;       // name shown in lists (UTF-8)
    const char *ippKeyword; // IPP media-source keyword
    const char *ppdName;    // PPD InputSlot choice
};
const std::vector<PaperEntry> &paperTable();
const std::vector<BinEntry> &binTable();
// Look-ups over the table; nullptr (or 0) when not in it.
const PaperEntry *paperByNumber(qint32 number);
const PaperEntry *paperByMediaName(const QString &ppdOrPwgName);
// A size (hundredths of a millimetre, portrait or landscape) matched within 1 mm.
const PaperEntry *paperBySize(qint32 widthHmm, qint32 heightHmm);
const BinEntry *binByNumber(qint32 number);
// An IPP or PPD source name; "tray-N" that the table lacks becomes User + N.
qint16 binNumberOf(const QString &sourceName);
// IPP print-quality (3 draft, 4 normal, 5 high) to the Windows code (-1, -3, -4); 0 for others.
qint32 qualityOfIpp(int ippQuality);

}  // namespace printers
