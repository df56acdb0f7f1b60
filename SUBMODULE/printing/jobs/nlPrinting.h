#pragma once
// nlPrinting: the print-job class. The main program creates one for each print command, sets
// CurrentFolder and SATOEnabled, calls one run and releases it. Creating it (re)builds the shared
// printing state of the library (PrintingState): a new environment and customer collection handle,
// the open database and the printing options; releasing it drops the environment and customers.
// Creation traps nothing: without a printer the environment's error reaches the creator.
#include "LabelPrinterPort.h"
#include "PrintRunUi.h"
#include "PrintedRowState.h"
#include "PrintingState.h"
#include "nlDeliveryData.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace Jorv_Printing {

enum PrintMode : qint32 { AutoStart = 1, ManualStart = 2, NoDisplay = 3 };

class nlPrinting {
public:
    nlPrinting();
    ~nlPrinting();
    nlPrinting(const nlPrinting &) = delete;
    nlPrinting &operator=(const nlPrinting &) = delete;

    qint32 PageNo = 0;          // page counter of the open job; 0 while none is open
    qint32 PagePosition = 0;    // position on the sheet of the next slip or label (1-based)
    QString CurrentFolder;      // where DUMMY.FED and IMG600.STP are looked up
    bool SATOEnabled = false;   // labels go to the SATO label printer

    // ---- runs (nlPrintingRuns.cpp): the selection's keys ("<IDData>Key"); the run drops the keys it
    // will not print from the list it is given.
    bool Print_AllDelivery(qint32 mode, qint32 hwnd, QStringList &colSelect);
    bool Print_AllDLabel(qint32 mode, qint32 hwnd, QStringList &colSelect);

    // ---- pages of one loaded row (nlPrintingPages.cpp): each opens the job on its first page and
    // leaves it open; a drawing failure is shown and cancels the job.
    bool Print_Delivery(qint32 hwnd, nlDeliveryData &vData);
    bool Print_DLabel(qint32 hwnd, nlDeliveryData &vData);
    bool Print_DDUnity(qint32 hwnd, nlDeliveryData &vData, dao::Recordset &rs);
    bool Print_OriginalOnly(qint32 hwnd, nlDeliveryData &vData, dao::Recordset &rs, bool AlignTop);
    bool Print_Test(qint32 hwnd, const QString &vData);

    // ---- job control (nlPrintingJob.cpp)
    bool Print_Start(qint32 hwnd, qint32 Kind);
    bool Preview_Start(qint32 hwnd, qint32 Kind, qint32 dScale);
    // Print_End hands the job over and, when the printer took it, records the job's prints (history
    // rows and printed dates); Print_Stop, or an end that fails, records nothing.
    qint32 Print_End();
    qint32 Print_Stop();
    // Print_End for a run: a failing end status is shown ("印刷処理 - 終了...") and gives false.
    bool finishJob();
    // The last status of a job call, shared by every print-job object.
    static qint32 LastPrintStatus() { return PrintingState::shared().LastPrintStatus; }

    // ---- the operations under the pages, open to their tests
    bool NewPage();
    // All labels of one row; LabelMode 0 the label, 1 the label and its copy, 2 the copy alone. A row
    // whose listed packages do not add up to its delivered quantity gets no label (true: the run goes
    // on); the label run names it at its end.
    bool PrintLabelPage(qint32 hwnd, nlDeliveryData &vData, qint32 LabelMode);
    // One history row and the row's printed date(s), one moment, in one transaction. While a job is
    // open the print is kept with the job and recorded only once the job has been handed over.
    void WritePrintLog(qint32 PrintForm, qint32 IDData);
    // Keeps the row as it stands now, before it is loaded for drawing: its print gets a printed
    // date at the job's end only when the row is then still the same.
    void keepRowAsRead(qint32 IDData);
    // Called with the row just kept, before its content is read (tests change the row here).
    std::function<void(qint32 IDData)> onRowStateRead;
    bool PrintReissueMark(qint32 x, qint32 y, const nlDeliveryData &vData);
    bool PrintTaxNote(qint32 x, qint32 y, const nlDeliveryData &vData);
    bool PrintInvoiceTitle(qint32 x, qint32 y, const nlDeliveryData &vData);
    bool PrintMidText(qint32 x, qint32 y, const nlDeliveryData &vData);
    bool PrintSampleOverprint(qint32 x, qint32 y, const QString &code);

    // The windows of the runs; by default the library's own, owned by no window.
    void setRunUi(std::unique_ptr<PrintRunUi> ui) { m_ui = std::move(ui); }
    PrintRunUi &runUi();

    // The Priority option, read at creation and kept per object.
    bool Priority() const { return m_priority; }

    // The stamp image of the slips: CurrentFolder joined with IMG600.STP.
    QString stampPath() const;

    QString GetDllVersion() const;        // "50.0.21"
    QString GetFileName() const;          // the library file's name without folder and extension
    QString GetFileDescription() const;   // "Printing"

private:
    // One print of the open job, waiting for the job to be handed over.
    struct PrintedMark {
        qint32 PrintForm = 0;
        qint32 IDData = 0;
        ReadRow row;   // the row as it was read for this print
    };
    // History rows and printed dates of the given prints, one moment, in one transaction. A row
    // changed since it was read gets its history row but no printed date, and the clerk is told.
    // While another program holds the write lock the clerk may try again as often as needed;
    // giving up, or any other failure, records none of them and says which rows went unrecorded.
    // A job noted in hand-over writes its note's mark (jobMark) with them. True when recorded.
    bool recordPrintLog(const std::vector<PrintedMark> &marks, const QString &jobMark = QString());
    void writePrintLog(const std::vector<PrintedMark> &marks, std::vector<PrintedMark> &changedMarks, const QString &jobMark);
    // The open job's prints go unrecorded (its pages never reached the printer).
    void dropJobMarks();
    // Tells the clerk of each job an earlier run of the clerk's left noted in hand-over (killed, or
    // its computer went off, before the job was recorded) whose rows may print or have printed
    // without a print log, as its print server now says of it; a note of a job recorded after
    // all (its mark is in the database), or that never prints, goes untold. A server that does not
    // answer is asked again at the next run. First the marks of retired notes left are deleted.
    void tellStoppedHandOvers();
    bool startFailed(const QString &title, const QString &what);
    bool drawingFailed();
    bool labelsOnLabelPrinterWithPriority() const;
    bool nextSheetForm(qint32 hwnd);
    // A slip of the row stands in the print history.
    static bool slipPrintedBefore(qint32 IDData);
    // The rows whose labels PrintLabelPage refused, in one box at the end of a label run.
    void showRefusedLabels();

    bool m_priority = false;
    std::unique_ptr<LabelPrinterJob> m_labelJob;   // the label printer's job while one is open
    std::unique_ptr<PrintRunUi> m_ui;
    std::vector<PrintedMark> m_jobMarks;           // the open job's prints, recorded at its end
    QSet<qint32> m_jobSlips;                       // rows the open job printed as a slip
    std::unique_ptr<PrintedRowState> m_rowStates;  // made at the first row kept
    QHash<qint32, ReadRow> m_readRows;             // each row as last read for drawing
    // Rows whose packages do not add up, each once whatever its copies: id and the line naming it.
    std::vector<std::pair<qint32, QString>> m_refusedLabels;
};

}  // namespace Jorv_Printing

using Jorv_Printing::nlPrinting;
