#include "clsSATO.h"
#include "LabelContent.h"
#include "SatoCommands.h"
#include "SatoSettings.h"
#include "frmComm.h"
#include "frmSetting.h"
#include "common/ErrorHandling.h"
#include "platform/printers/Printers.h"
#include "platform/ui/MsgBox.h"
#include <QComboBox>

namespace Jorv_Sato {

namespace {
const QString Source = QStringLiteral("clsSATO");
const QString CrLf = QStringLiteral("\r\n");
const QString DocumentName = QStringLiteral("標準荷札 (Dﾗﾍﾞﾙ)");

// A write the job refused: the device error, which ends the job start. Where the job knows why
// (its file in a full folder), the file and the reason follow on lines of their own.
QString writeRefusedText()
{
    const QString why = printers::lastJobFailure();
    return NlError::runTimeErrorText(57) + (why.isEmpty() ? QString() : CrLf + why);
}
struct WriteRefused : NlError {
    WriteRefused() : NlError(57, Source, writeRefusedText()) {}
};
}  // namespace

clsSATO::clsSATO(Creation creation, const QString &settingsPath)
{
    jobFlag() = false;
    const QString path = settingsPath.isEmpty() ? defaultSettingsPath() : settingsPath;
    // What a clerk confirmed and the file would not take stays in force, as the clerk was told.
    if (!keptInMemory(path))
        settings() = loadSettings(path);
    if (creation == Creation::AskWhenNoPrinter && settings().PrDriver.isEmpty())
        ShowSetting();
}

clsSATO::~clsSATO()
{
    closeProgressWindow();
    modDriver::CancelRawPrinter(m_job);
}

bool clsSATO::OnLine() const { return jobFlag(); }

bool clsSATO::OnPower() const { return jobFlag(); }

void clsSATO::ShowSetting()
{
    frmSetting window;
    if (window.cobPrinters->count() == 0 && !printers::system().lastListAnswered()) {
        // A print server that does not answer lists none of its printers: its silence is told, not
        // a missing driver, and the stored printer stays as it is.
        const QString stored = settings().PrDriver;
        vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀを使用できません") + CrLf + CrLf + stored + CrLf + printers::unavailableReason(stored),
                      vbmsg::vbExclamation, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定..."));
        return;
    }
    if (window.cobPrinters->count() == 0) {
        vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞ が見つかりません") + CrLf + QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞ の ｲﾝｽﾄｰﾙ を行ってください"),
                      vbmsg::vbExclamation, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定..."));
        return;
    }
    frmSetting::presenter()(window);
    if (!window.Result)
        return;
    const SatoSettings &s = settings();
    const bool stored = storeSettings(s, s.FilePath);
    setKeptInMemory(s.FilePath, !stored);
    if (!stored)
        vbmsg::MsgBox(QStringLiteral("設定ﾌｧｲﾙ に書き込めません") + CrLf + s.FilePath + CrLf + CrLf +
                          QStringLiteral("設定は、このﾌﾟﾛｸﾞﾗﾑ の終了まで有効です"),
                      vbmsg::vbExclamation, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定..."));
}

bool clsSATO::PrintStart()
{
    const SatoSettings &s = settings();
    try {
        showProgressWindow();
        const QString printer = modDriver::findPrinter(s.PrDriver);
        if (printer.isEmpty() && !printers::system().lastListAnswered()) {
            // A print server that does not answer lists none of its printers: its silence is told,
            // not a missing driver, and no other printer is taken.
            vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀを使用できません") + CrLf + CrLf + s.PrDriver + CrLf +
                              printers::unavailableReason(s.PrDriver),
                          vbmsg::vbCritical, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ"));
            return false;
        }
        if (printer.isEmpty()) {
            vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞが見つかりません") + CrLf + CrLf +
                              QStringLiteral("ﾄﾞﾗｲﾊﾞ を ｲﾝｽﾄｰﾙ 後、設定を行ってください"),
                          vbmsg::vbCritical, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ"));
            return false;
        }
        if (modDriver::OpenRawPrinter(printer, DocumentName, m_job) != 0)
            return false;
        sendAll(SatoCommands::startCommands(s));
        if (s.Keisen) {
            sendAll(SatoCommands::frameBlockHead(s.PrDriver));
            SendRuledLineForm();
            sendAll(SatoCommands::frameBlockTail(s.PrDriver));
        }
        m_jobOpen = true;
        jobFlag() = true;
        return true;
    } catch (...) {
        const NlError e = currentNlError(Source);
        modDriver::CancelRawPrinter(m_job);
        vbmsg::MsgBox(e.description() + CrLf + CrLf + QStringLiteral("ﾌﾟﾘﾝﾀ と 設定 を確認してください"),
                      vbmsg::vbExclamation, QStringLiteral("ﾗﾍﾞﾙ 開始...(%1)").arg(e.number()));
        return false;
    }
}

bool clsSATO::PrintEnd()
{
    m_jobOpen = false;
    jobFlag() = false;
    const bool handedOver = modDriver::CloseRawPrinter(m_job);
    // The window goes whatever happened to the job.
    vb::resumeNext([] { discardProgressWindow(); });
    return handedOver;
}

bool clsSATO::PrintLabel(const QString &pData)
{
    const Jorv_Printing::LabelRecord record(pData);
    progressCounter().PageCount();
    if (!m_jobOpen)
        return false;
    try {
        sendAll(LabelContent::labelCommands(record, settings()));
        return true;
    } catch (...) {
        const NlError e = currentNlError(Source);
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(e.number()).arg(e.description()), vbmsg::vbExclamation,
                      QStringLiteral("ﾗﾍﾞﾙ 印刷中... ｴﾗｰ発生"));
        return false;
    }
}

bool clsSATO::SendToPrinter(const QString &command) { return modDriver::WriteRawData(m_job, command) == 0; }

void clsSATO::send(const QString &command)
{
    if (!SendToPrinter(command))
        throw WriteRefused();
}

void clsSATO::sendAll(const QStringList &commands)
{
    for (const QString &c : commands)
        send(c);
}

bool clsSATO::SendRuledLineForm()
{
    try {
        sendAll(SatoCommands::ruledLineForm(settings().PrDriver));
        return true;
    } catch (const WriteRefused &) {
        throw;   // a refused write ends the job start (PrintStart reports it)
    } catch (...) {
        const NlError e = currentNlError(Source);
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(e.number()).arg(e.description()), vbmsg::vbExclamation,
                      QStringLiteral("ﾗﾍﾞﾙ (罫線) 印刷中...ｴﾗｰ発生"));
        return false;
    }
}

QString clsSATO::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(JORVSATO_VERSION_MAJOR).arg(JORVSATO_VERSION_MINOR).arg(JORVSATO_VERSION_PATCH);
}

QString clsSATO::GetFileName() const { return QStringLiteral("JORVSATO"); }

QString clsSATO::GetFileDescription() const { return QStringLiteral("SATO Label Printer"); }

}  // namespace Jorv_Sato
