// Job control, print history and the marks of the slips.
#include "DrawingPort.h"
#include "nlPrinting.h"
#include "common/NlError.h"
#include "platform/ui/MsgBox.h"
#include <QDateTime>
#include <QDir>

namespace Jorv_Printing {

namespace {

qint32 &lastStatus() { return PrintingState::shared().LastPrintStatus; }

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

// The job record of a page-printer job; false when the form file's path does not fit its field.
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
    r.setPrinterName(QString(R::TextSize - 1, u' '));   // the user's default printer
    return r.setFormFile(QDir(folder).filePath(QStringLiteral("DUMMY.FED")));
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
    vbmsg::MsgBox(QStringLiteral("「") + title + QStringLiteral("」\r\n\r\n") + what + QStringLiteral("の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : ") +
                      QString::number(lastStatus()) + u')',
                  vbmsg::vbCritical | vbmsg::vbOKOnly, QStringLiteral("印刷処理 - 初期化..."));
    return false;
}

bool nlPrinting::Print_Start(qint32 hwnd, qint32 Kind)
{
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
    // A form-file path that does not fit is refused, never cut: a cut path names another file.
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
    if (lastStatus() == 0)
        recordPrintLog(marks);
    return lastStatus();
}

qint32 nlPrinting::Print_Stop()
{
    PageNo = 0;
    PagePosition = 0;
    try {
        if (m_labelJob) {
            // Released without its end, the label printer's job is cancelled: no label of a
            // stopped run reaches the printer.
            m_labelJob.reset();
            lastStatus() = 0;
        } else {
            lastStatus() = drawingPort().PrintCancel();
        }
    } catch (...) {
        m_labelJob.reset();
    }
    dropJobMarks();
    return lastStatus();
}

bool nlPrinting::finishJob()
{
    const qint32 status = Print_End();
    if (status == 0)
        return true;
    vbmsg::MsgBox(QStringLiteral("印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : ") + QString::number(status) + u')',
                  vbmsg::vbCritical | vbmsg::vbOKOnly, QStringLiteral("印刷処理 - 終了..."));
    return false;
}

void nlPrinting::WritePrintLog(qint32 PrintForm, qint32 IDData)
{
    if (PageNo == 0 && !m_labelJob) {
        recordPrintLog({{PrintForm, IDData}});
        return;
    }
    m_jobMarks.push_back({PrintForm, IDData});
    if (PrintForm == 1 || PrintForm == 3)
        m_jobSlips.insert(IDData);
}

void nlPrinting::recordPrintLog(const std::vector<PrintedMark> &marks)
{
    if (marks.empty())
        return;
    try {
        dao::Database &db = printingDatabase();
        const QString moment = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The history rows and the printed dates of one job stand or fall together.
        dao::Transaction transaction(db);
        for (const PrintedMark &mark : marks) {
            db.execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, ?, ?)"),
                       {moment, mark.PrintForm, mark.IDData});
            const bool delivery = mark.PrintForm == 1 || mark.PrintForm == 3;
            const bool label = mark.PrintForm == 2 || mark.PrintForm == 3 || mark.PrintForm == 4;
            if (delivery && label)
                db.execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?, DateLabelPrint = ? WHERE IDData = ?"),
                           {moment, moment, mark.IDData});
            else if (delivery)
                db.execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ? WHERE IDData = ?"), {moment, mark.IDData});
            else if (label)
                db.execute(QStringLiteral("UPDATE T_Delivery SET DateLabelPrint = ? WHERE IDData = ?"), {moment, mark.IDData});
        }
        transaction.commit();
    } catch (const NlError &e) {
        vbmsg::MsgBox(e.description(), vbmsg::vbExclamation, QStringLiteral("印刷ﾛｸﾞ - 書き込み"));
    }
}

void nlPrinting::dropJobMarks()
{
    m_jobMarks.clear();
    m_jobSlips.clear();
}

bool nlPrinting::PrintReissueMark(qint32 x, qint32 y, const nlDeliveryData &vData)
{
    // Printed before: recorded in the row, or an earlier copy in the job still open.
    if (deliveryOptional(vData) == 32767 && (!vData.PrintedDelivery.isEmpty() || m_jobSlips.contains(vData.ID))) {
        drawingPort().PrintText(x + 1200, y + 300, 1000, 1, 3, QStringLiteral("再"), 12, 0);
        drawingPort().PrintText(x + 1200, y + 150, 1000, 1, 3, QStringLiteral("○"), 20, 0);
    }
    return false;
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
