// Job control, print history and the marks of the slips.
#include "DrawingPort.h"
#include "HandOverNote.h"
#include "nlPrinting.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include "platform/printers/Printers.h"
#include "platform/ui/MsgBox.h"
#include <QDateTime>
#include <QDir>
#include <algorithm>

namespace Jorv_Printing {

namespace {

qint32 &lastStatus() { return PrintingState::shared().LastPrintStatus; }

// The engine's status for a failure it has no other number for.
constexpr qint32 OtherError = -7;

const QString PrintLogTitle = QStringLiteral("印刷ﾛｸﾞ - 書き込み");
const QString CrLf = QStringLiteral("\r\n");

bool isSlipForm(qint32 form) { return form == 1 || form == 3; }
bool isLabelForm(qint32 form) { return form == 2 || form == 3 || form == 4; }

// The rows named in a message, one delivery key number a line, the first ten of them.
QString keyLines(const QStringList &keys)
{
    constexpr qsizetype Shown = 10;
    QString text;
    for (qsizetype i = 0; i < keys.size() && i < Shown; ++i)
        text += CrLf + QStringLiteral("納品ｷｰ番号 ： ") + keys.at(i);
    if (keys.size() > Shown)
        text += CrLf + QStringLiteral("ほか %1 件").arg(keys.size() - Shown);
    return text;
}

qint16 deliveryOptional(const nlDeliveryData &vData)
{
    if (!vData.Custom)
        NlError::raiseRunTime(91, QStringLiteral("JORVPRT"));
    return vData.Custom->PrintOption()->Original()->DeliveryOptional;
}

struct KindDef {
    QString title;
    qint16 orientation;
    bool labelBin;
};

bool kindDef(qint32 kind, KindDef &def)
{
    switch (kind) {
    case skTest: def = {QStringLiteral("ﾌｫﾝﾄﾃｽﾄ"), 2, false}; return true;
    case skDelivery: def = {QStringLiteral("標準納品書"), 2, false}; return true;
    case skDLabel: def = {QStringLiteral("標準荷札(D)"), 1, true}; return true;
    case skDDUnity: def = {QStringLiteral("納品書&荷札"), 2, false}; return true;
    default: return false;
    }
}

const QString LabelPrinterTitle = QStringLiteral("標準荷札(D) - ﾗﾍﾞﾙﾌﾟﾘﾝﾀ");

bool isLabelKind(qint32 kind) { return kind == skDLabel || kind == skSATOLabel; }

// The job record of a page-printer job; false when the form file's path or the printer's name does
// not fit its field.
bool fillStartRecord(jorvdraw::PrintStartRecord &r, const KindDef &def, const QString &folder, bool preview,
                     qint32 scale)
{
    using R = jorvdraw::PrintStartRecord;
    const auto printing = printingEnvironment().Printing();
    const qint32 bin = def.labelBin ? printing->Label()->PaperBin() : printing->Delivery()->PaperBin();
    const qint32 resolution = printing->Resolution();
    r.OutputKind = preview ? 2 : 1;
    r.ScalePercent = preview ? scale : 100;
    r.DevFields = preview ? 0x40000203 : 0x40000003;
    if (preview || bin != -1) {
        r.DevFields |= 0x200;
        r.DevValues[R::DevDefaultSource] = qint16(bin);
    }
    if (resolution > 0) {
        r.DevFields |= 0x400;
        r.DevValues[R::DevPrintQuality] = qint16(resolution);
    }
    r.DevValues[R::DevOrientation] = def.orientation;
    r.DevValues[R::DevPaperSize] = qint16(printing->PaperSize());
    // The printer of the settings, which the print command checked as the clerk's default: the job
    // opens on that one or fails, never on whatever is the default by the time it opens. Blanks
    // (the default printer) only where the settings name none.
    const QString printer = preview ? QString() : printing->PrinterName();
    if (!r.setPrinterName(printer.isEmpty() ? QString(R::TextSize - 1, u' ') : printer))
        return false;
    return r.setFormFile(QDir(folder).filePath(QStringLiteral("DUMMY.FED")));
}

// While it lives, each commit of the connection is on the disk when it returns (the connection
// otherwise syncs at its checkpoints only).
class SyncedCommits {
public:
    explicit SyncedCommits(dao::Database &db) : m_db(db) { m_db.execute(QStringLiteral("PRAGMA synchronous=FULL")); }
    ~SyncedCommits()
    {
        try {
            m_db.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
        } catch (const NlError &) {
            // The connection keeps syncing every commit: slower, never less safe.
        }
    }
    SyncedCommits(const SyncedCommits &) = delete;
    SyncedCommits &operator=(const SyncedCommits &) = delete;

private:
    dao::Database &m_db;
};

// Ends the note of a job whose record holds the note's mark: the note is retired (so that no run
// takes it for a left one once the mark is gone), then the mark deleted, then the retired note
// removed. Where a step fails (or the run is killed) the note stays as it is, and a later run ends it
// the same way: a note still holds a recorded mark, a retired one a mark to delete.
void closeRecordedNote(HandOverNote &note, dao::Database &db)
{
    if (!note.retire())
        return;
    try {
        // Deleted for good before the retired note goes, which alone names the mark.
        const SyncedCommits synced(db);
        dao::Transaction transaction(db);
        db.execute(QStringLiteral("DELETE FROM T_PrintedJob WHERE Mark = ?"), {note.mark()});
        transaction.commit();
    } catch (const NlError &) {
        return;   // the retired note stays; a later run deletes its mark
    }
    note.remove();
}

}  // namespace

PrintRunUi &nlPrinting::runUi()
{
    if (!m_ui)
        m_ui = makeWindowRunUi();
    return *m_ui;
}

bool nlPrinting::startFailed(const QString &title, const QString &what)
{
    PageNo = 0;
    PagePosition = 0;
    QString text = QStringLiteral("「") + title + QStringLiteral("」\r\n\r\n") + what +
                   QStringLiteral("の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : ") + QString::number(lastStatus()) + u')';
    // A printer that writes a file (the "PDF" printer) tells which file it could not make and why.
    if (const QString why = printers::lastJobFailure(); !why.isEmpty())
        text += QStringLiteral("\r\n\r\n") + why;
    vbmsg::MsgBox(text,
                  vbmsg::vbCritical | vbmsg::vbOKOnly, QStringLiteral("印刷処理 - 初期化..."));
    return false;
}

bool nlPrinting::Print_Start(qint32 hwnd, qint32 Kind)
{
    tellStoppedHandOvers();
    printers::forgetJobFailure();
    // Only labels go to the label printer; slips and the one-sheet form always to the page printer.
    if (SATOEnabled && isLabelKind(Kind)) {
        m_labelJob = createLabelPrinterJob();
        lastStatus() = m_labelJob && m_labelJob->PrintStart() ? 0 : -1;
        if (lastStatus() != 0) {
            m_labelJob.reset();
            return startFailed(LabelPrinterTitle, QStringLiteral("印刷"));
        }
        PageNo = 1;
        dropJobMarks();
        return true;
    }
    KindDef def;
    if (!kindDef(Kind, def))
        return false;
    jorvdraw::PrintStartRecord record;
    record.ParentWindow = hwnd;
    // A form-file path or printer name that does not fit is refused, never cut: cut, it names another.
    if (!fillStartRecord(record, def, CurrentFolder, false, 100))
        lastStatus() = -2;
    else
        lastStatus() = drawingPort().PrintStart(record, def.title + QStringLiteral(" - Nalo"));
    if (lastStatus() != 0)
        return startFailed(def.title, QStringLiteral("印刷"));
    PageNo = 1;
    dropJobMarks();
    return true;
}

bool nlPrinting::Preview_Start(qint32 hwnd, qint32 Kind, qint32 dScale)
{
    printers::forgetJobFailure();
    KindDef def;
    if (SATOEnabled || !kindDef(Kind, def))
        return false;
    jorvdraw::PrintStartRecord record;
    record.ParentWindow = hwnd;
    if (!fillStartRecord(record, def, CurrentFolder, true, dScale))
        lastStatus() = -2;
    else
        lastStatus() = drawingPort().PrintStart(record, def.title + QStringLiteral(" - Nalo"));
    if (lastStatus() != 0)
        return startFailed(def.title, QStringLiteral("ﾌﾟﾚﾋﾞｭｰ "));
    PageNo = 1;
    return true;
}

bool nlPrinting::NewPage()
{
    lastStatus() = drawingPort().NewPage();
    const qint32 status = lastStatus();
    if (status == 0) {
        PagePosition = 1;
        ++PageNo;
        return true;
    }
    QString text;
    switch (status) {
    case -1: text = QStringLiteral("初期化処理未実行"); break;
    case -5: text = QStringLiteral("ｽﾌﾟｰﾙ 用ﾃﾞｨｽｸ 領域不足"); break;
    case -6: text = QStringLiteral("ｽﾌﾟｰﾙ 用 ﾒﾓﾘ 不足"); break;
    case -7: text = QStringLiteral("その他の ｴﾗｰ"); break;
    default: text = QStringLiteral("不明な ｴﾗｰ"); break;
    }
    text += QStringLiteral(" (%1)").arg(status);
    const qint32 stop = Print_Stop();
    if (stop != 0) {
        text += QStringLiteral("\r\n\r\n(印刷中断も ｴﾗｰ 発生...)\r\n");
        text += stop == -5 ? QStringLiteral("  - 印刷 ｴﾗｰ")
                           : stop == -1 ? QStringLiteral("  - 初期化処理未実行") : QStringLiteral("  - 不明な ｴﾗｰ");
        text += QStringLiteral(" (%1)").arg(stop);
    }
    vbmsg::MsgBox(text, vbmsg::vbCritical | vbmsg::vbOKOnly, QStringLiteral("印刷処理 - 改頁..."));
    return false;
}

qint32 nlPrinting::Print_End()
{
    // A job given to a print server is noted in the clerk's state before its document goes over,
    // until it is recorded or told as failed: a run killed meanwhile leaves it for the next run to
    // ask about and tell.
    HandOverNote note;
    std::vector<NotedPrint> prints;
    for (const PrintedMark &mark : m_jobMarks)
        if (std::none_of(prints.begin(), prints.end(), [&](const NotedPrint &p) {
                return p.PrintForm == mark.PrintForm && p.IDData == mark.IDData;
            }))
            prints.push_back({mark.PrintForm, mark.IDData, mark.row.key});
    const QString handedOver = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const printers::ScopedHandOverNote noting(
        [&](const printers::ServerJobMark &job) { return note.write(job, prints, handedOver); });
    if (m_labelJob) {
        lastStatus() = m_labelJob->PrintEnd() ? 0 : -1;
        m_labelJob.reset();
    } else if (PageNo != 0) {
        if (PagePosition > 1)
            NewPage();
        lastStatus() = drawingPort().PrintEnd();
    } else {
        // No job was opened (a run that printed nothing): nothing to end.
        PagePosition = 0;
        return 0;
    }
    PageNo = 0;
    PagePosition = 0;
    // First the hand-over, then the record: a job the printer did not take printed nothing, and the
    // record is never ahead of the paper.
    std::vector<PrintedMark> marks;
    marks.swap(m_jobMarks);
    m_jobSlips.clear();
    if (lastStatus() == 0 && recordPrintLog(marks, note.mark()) && !note.mark().isEmpty())
        closeRecordedNote(note, printingDatabase());
    else
        note.remove();
    return lastStatus();
}

qint32 nlPrinting::Print_Stop()
{
    PageNo = 0;
    PagePosition = 0;
    if (m_labelJob) {
        // Released without its end, the label printer's job is cancelled: no label of a stopped run
        // reaches the printer.
        m_labelJob.reset();
        lastStatus() = 0;
    } else {
        // A cancel that raises has cancelled nothing the caller can count on: the engine's "other
        // error" stands for it, never the status of an earlier call. Stopping goes on either way.
        lastStatus() = OtherError;
        vb::resumeNext([&] { lastStatus() = drawingPort().PrintCancel(); });
    }
    dropJobMarks();
    return lastStatus();
}

bool nlPrinting::finishJob()
{
    const qint32 status = Print_End();
    if (status == 0)
        return true;
    QString text = QStringLiteral("印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : ") + QString::number(status) + u')';
    // A printer that writes a file (the "PDF" printer) tells which file failed and why.
    if (const QString why = printers::lastJobFailure(); !why.isEmpty())
        text += QStringLiteral("\r\n\r\n") + why;
    vbmsg::MsgBox(text, vbmsg::vbCritical | vbmsg::vbOKOnly, QStringLiteral("印刷処理 - 終了..."));
    return false;
}

void nlPrinting::WritePrintLog(qint32 PrintForm, qint32 IDData)
{
    const PrintedMark mark{PrintForm, IDData, m_readRows.value(IDData)};
    if (PageNo == 0 && !m_labelJob) {
        recordPrintLog({mark});
        return;
    }
    m_jobMarks.push_back(mark);
    if (isSlipForm(PrintForm))
        m_jobSlips.insert(IDData);
}

void nlPrinting::keepRowAsRead(qint32 IDData)
{
    if (!m_rowStates)
        m_rowStates = std::make_unique<PrintedRowState>(printingDatabase());
    m_readRows.insert(IDData, m_rowStates->read(IDData));
    if (onRowStateRead)
        onRowStateRead(IDData);
}

namespace {

template <typename Mark>
const QString &keyOf(const Mark &mark)
{
    if constexpr (requires { mark.row.key; })
        return mark.row.key;
    else
        return mark.key;
}

// The rows of the given prints, each once, by the name a clerk knows them by.
template <typename Marks>
QStringList rowNames(const Marks &marks)
{
    QStringList names;
    QSet<qint32> seen;
    for (const auto &mark : marks) {
        if (seen.contains(mark.IDData))
            continue;
        seen.insert(mark.IDData);
        const QString &key = keyOf(mark);
        names << (key.isEmpty() ? QStringLiteral("(ID %1)").arg(mark.IDData) : key);
    }
    return names;
}

// What the job printed, as a clerk counts it: slips one by one, labels by the rows they belong to.
template <typename Marks>
QString printedText(const Marks &marks)
{
    qint64 slips = 0, labelRows = 0;
    for (const auto &mark : marks)
        (isSlipForm(mark.PrintForm) ? slips : labelRows) += 1;
    QStringList parts;
    if (slips > 0)
        parts << QStringLiteral("%1 枚の納品書").arg(slips);
    if (labelRows > 0)
        parts << QStringLiteral("%1 件分の荷札").arg(labelRows);
    return parts.join(QStringLiteral("と"));
}

}  // namespace

bool nlPrinting::recordPrintLog(const std::vector<PrintedMark> &marks, const QString &jobMark)
{
    if (marks.empty())
        return false;
    for (;;) {
        std::vector<PrintedMark> changedMarks;
        try {
            writePrintLog(marks, changedMarks, jobMark);
            const QStringList changedKeys = rowNames(changedMarks);
            if (!changedKeys.isEmpty())
                vbmsg::MsgBox(QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは 読み込んだ後に変更されたため、印刷日を記録していません")
                                      .arg(changedKeys.size()) +
                                  CrLf + QStringLiteral("(印刷されたのは変更前の内容です)") + CrLf + keyLines(changedKeys),
                              vbmsg::vbExclamation | vbmsg::vbOKOnly, PrintLogTitle);
            return true;
        } catch (const NlError &e) {
            // The paper is out: while another program only holds the write lock, the record waits
            // for it as long as the clerk wants.
            if (e.number() == dao::err::Locked &&
                vbmsg::MsgBox(e.description() + CrLf + CrLf + printedText(marks) +
                                  QStringLiteral(" は印刷されましたが、まだ記録されていません") + CrLf + CrLf +
                                  QStringLiteral("再試行 : もう一度記録します") + CrLf +
                                  QStringLiteral("ｷｬﾝｾﾙ : 記録せずに終了します"),
                              vbmsg::vbRetryCancel | vbmsg::vbExclamation, PrintLogTitle) == vbmsg::vbRetry)
                continue;
            const QStringList rows = rowNames(marks);
            vbmsg::MsgBox((e.number() == dao::err::Locked ? QString() : e.description() + CrLf + CrLf) +
                              QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは印刷されましたが、印刷ﾛｸﾞ と印刷日は記録されていません")
                                  .arg(rows.size()) +
                              CrLf + keyLines(rows),
                          vbmsg::vbExclamation, PrintLogTitle);
            return false;
        }
    }
}

void nlPrinting::tellStoppedHandOvers()
{
    dao::Database &db = printingDatabase();
    // Retired notes a run left (killed, or the database refused, after the job's record): their
    // marks are deleted now.
    for (const auto &retired : retiredHandOvers())
        closeRecordedNote(*retired, db);
    for (const auto &note : stoppedHandOvers()) {
        const printers::JobFate fate = printers::jobFate(note->job());
        // A server that does not answer is asked nothing more now (each question would wait for
        // it again): this note and the later ones are asked about at the next run.
        if (fate == printers::JobFate::NoAnswer)
            break;
        // Recorded after all (the run was killed after its record, before it removed the note):
        // exactly when the job's mark is in the database, whoever printed its rows since and
        // whatever the clocks said. A note of an earlier version of the program has no mark: its
        // job counts as recorded where each of its prints has a history row of its moment or later.
        bool recorded = true;
        if (!note->mark().isEmpty())
            recorded = db.firstRow(QStringLiteral("SELECT 1 FROM T_PrintedJob WHERE Mark = ?"), {note->mark()}).has_value();
        else
            for (const NotedPrint &p : note->prints())
                recorded = recorded && db.firstRow(QStringLiteral("SELECT 1 FROM T_PrintedLog WHERE IDData = ? AND "
                                                                  "PrintForm = ? AND PrintDate >= ? LIMIT 1"),
                                                   {p.IDData, p.PrintForm, note->moment()})
                                           .has_value();
        if (recorded && !note->mark().isEmpty()) {
            closeRecordedNote(*note, db);
            continue;
        }
        // Or a job that never prints: nothing to tell.
        if (recorded || fate == printers::JobFate::NotPrinted) {
            note->remove();
            continue;
        }
        QString server, rows;
        switch (fate) {
        case printers::JobFate::Printed:
            server = QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ はこの印刷ｼﾞｮﾌﾞを印刷しました");
            rows = QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは印刷されましたが、印刷ﾛｸﾞ と印刷日は記録されていません");
            break;
        case printers::JobFate::ToPrint:
            server = QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ はこの印刷ｼﾞｮﾌﾞを印刷します");
            rows = QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは印刷されますが、印刷ﾛｸﾞ と印刷日は記録されていません");
            break;
        case printers::JobFate::Held:
            server = QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ｼﾞｮﾌﾞを保留しています");
            rows = QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは保留が解除されると印刷されますが、印刷ﾛｸﾞ と印刷日は記録されていません");
            break;
        default:
            server = QStringLiteral("印刷ｼﾞｮﾌﾞが ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に残っていません");
            rows = QStringLiteral("次の %1 件の納品ﾃﾞｰﾀは印刷されたかどうかわかりません。印刷ﾛｸﾞ と印刷日は記録されていません");
            break;
        }
        const QStringList keys = rowNames(note->prints());
        vbmsg::MsgBox(QStringLiteral("前回の印刷 (") + note->moment() +
                          QStringLiteral(") は ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に印刷ﾃﾞｰﾀを渡している間に終了しました") + CrLf + CrLf +
                          note->job().queue + CrLf + server + CrLf + CrLf + rows.arg(keys.size()) + keyLines(keys) + CrLf +
                          CrLf + QStringLiteral("ﾌﾟﾘﾝﾀを確かめてから印刷し直してください"),
                      vbmsg::vbExclamation | vbmsg::vbOKOnly, PrintLogTitle);
        note->remove();
    }
}

void nlPrinting::writePrintLog(const std::vector<PrintedMark> &marks, std::vector<PrintedMark> &changedMarks,
                               const QString &jobMark)
{
    dao::Database &db = printingDatabase();
    // The record is on the disk when its commit returns: the job's note in hand-over is retired
    // right after it, and a computer switched off then must leave the record or the note, never neither.
    const SyncedCommits synced(db);
    // The history rows and the printed dates of one job stand or fall together; the transaction
    // takes the write lock first, so the rows are compared as they stand while nobody can change them.
    dao::Transaction transaction(db);
    const QString moment = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!m_rowStates)
        m_rowStates = std::make_unique<PrintedRowState>(db);
    // Whether each row changed since it was read, judged before this record writes a date.
    QHash<qint32, bool> changed;
    for (const PrintedMark &mark : marks) {
        if (mark.row.state.isEmpty() || changed.contains(mark.IDData))
            continue;
        const bool c = PrintedRowState::changedSince(mark.row.state, m_rowStates->read(mark.IDData).state);
        changed.insert(mark.IDData, c);
        if (c)
            changedMarks.push_back(mark);
    }
    for (const PrintedMark &mark : marks) {
        // The history keeps what was printed, also from a row changed since.
        db.execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, ?, ?)"),
                   {moment, mark.PrintForm, mark.IDData});
        if (changed.value(mark.IDData, false))
            continue;
        const bool delivery = isSlipForm(mark.PrintForm), label = isLabelForm(mark.PrintForm);
        if (delivery && label)
            db.execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?, DateLabelPrint = ? WHERE IDData = ?"),
                       {moment, moment, mark.IDData});
        else if (delivery)
            db.execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ? WHERE IDData = ?"), {moment, mark.IDData});
        else if (label)
            db.execute(QStringLiteral("UPDATE T_Delivery SET DateLabelPrint = ? WHERE IDData = ?"), {moment, mark.IDData});
    }
    // The job's own mark: its note, left by a run killed after this commit, then names a recorded job.
    if (!jobMark.isEmpty())
        db.execute(QStringLiteral("INSERT INTO T_PrintedJob (Mark) VALUES (?)"), {jobMark});
    transaction.commit();
}

void nlPrinting::dropJobMarks()
{
    m_jobMarks.clear();
    m_jobSlips.clear();
}

// Like the other marks it answers false whatever it drew; no page routine reads the answer.
bool nlPrinting::PrintReissueMark(qint32 x, qint32 y, const nlDeliveryData &vData)
{
    // Printed before: recorded in the row, an earlier copy in the job still open, or a slip in the
    // print history (a row changed while it was printed keeps its history row but gets no date).
    if (deliveryOptional(vData) == 32767 &&
        (!vData.PrintedDelivery.isEmpty() || m_jobSlips.contains(vData.ID) || slipPrintedBefore(vData.ID))) {
        drawingPort().PrintText(x + 1200, y + 300, 1000, 1, 3, QStringLiteral("再"), 12, 0);
        drawingPort().PrintText(x + 1200, y + 150, 1000, 1, 3, QStringLiteral("○"), 20, 0);
    }
    return false;
}

bool nlPrinting::slipPrintedBefore(qint32 IDData)
{
    return printingDatabase()
        .firstRow(QStringLiteral("SELECT 1 FROM T_PrintedLog WHERE IDData = ? AND PrintForm IN (1, 3) LIMIT 1"),   // isSlipForm
                  {IDData})
        .has_value();
}

bool nlPrinting::PrintTaxNote(qint32 x, qint32 y, const nlDeliveryData &vData)
{
    if (deliveryOptional(vData) == 8192) {
        DrawingPort &d = drawingPort();
        d.PrintText(x + 3400, y - 50, 3500, 1, 1, vData.QOR006, 8, 0);
        d.PrintText(x + 12000, y - 50, 3500, 1, 1, vData.QOR053, 8, 0);
        d.PrintText(x + 3950, y + 850, 3500, 1, 1, vData.QOR028, 8, 0);
        d.PrintText(x + 3400, y + 8050, 3500, 1, 1, vData.QOR055, 8, 0);
        d.PrintText(x + 5100, y + 8950, 8000, 1, 1, QStringLiteral("上記金額は税抜き価格です。お支払いの際は"), 6, 0);
        d.PrintText(x + 5100, y + 9170, 8000, 1, 1, QStringLiteral("現行の消費税等を付加してお支払ください。"), 6, 0);
    }
    return false;
}

bool nlPrinting::PrintInvoiceTitle(qint32 x, qint32 y, const nlDeliveryData &vData)
{
    if (deliveryOptional(vData) == 512)
        drawingPort().PrintText(x + 17400, y + 400, 3500, 2, 3, QStringLiteral("請求書"), 28, 1);
    return false;
}

bool nlPrinting::PrintMidText(qint32 x, qint32 y, const nlDeliveryData &vData)
{
    if (deliveryOptional(vData) == 2048)
        drawingPort().PrintText(x + 4000, y + 1750, 5000, 1, 1, vData.RimboBikoS().left(25), 12, 0);
    return false;
}

bool nlPrinting::PrintSampleOverprint(qint32 x, qint32 y, const QString &code)
{
    const QString text = QStringLiteral("サ ン プ ル");
    auto draw = [&](qint32 px, qint32 py) { drawingPort().PrintText(px, py, 15000, 1, 3, text, 80, 0); };
    if (code == u"1")
        draw(x + 3000, y + 4000);
    else if (code == u"3")
        draw(x + 3000, y + 14000);
    else if (code == u"5")
        draw(x + 3000, y + 24000);
    else if (code == u"Nouhin")
        draw(x + 10000, y + 5000);
    else if (code == u"Ittai") {
        draw(x + 10000, y + 5000);
        draw(x + 10000, y + 15000);
    }
    return false;
}

bool nlPrinting::Print_Test(qint32 hwnd, const QString &vData)
{
    if (PageNo == 0 && !Print_Start(hwnd, skTest))
        return false;
    static const int sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36};
    int i = 0;
    for (int size : sizes)
        drawingPort().PrintText(100, i++ * 1000 + 700, 2000, 1, 1, QString::number(size) + u' ' + vData, size, 0);
    return NewPage();
}

}  // namespace Jorv_Printing
