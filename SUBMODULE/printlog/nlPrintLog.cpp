/*
 * Loads the history into a window that is still hidden and shows it only when it has rows;
 * otherwise a beep and a message take its place.
 */
#include "nlPrintLog.h"
#include "frmPrintLog.h"
#include "platform/ui/MsgBox.h"

void nlPrintLog::ShowLog()
{
    Jorv_PrintLog::frmPrintLog window;
    window.setDbLog(m_dbNalo);
    // A load that fails before its first row ends up below as well, after its own error box.
    if (window.rowCount() > 0) {
        Jorv_PrintLog::frmPrintLog::presenter()(window);
        return;
    }
    vbmsg::Beep();
    window.hide();
    vbmsg::MsgBox(QStringLiteral("印刷履歴はありません"), vbmsg::vbInformation, QStringLiteral("印刷履歴の表示..."));
}

QString nlPrintLog::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(JORVPLOG_VERSION_MAJOR).arg(JORVPLOG_VERSION_MINOR).arg(JORVPLOG_VERSION_PATCH);
}

QString nlPrintLog::GetFileName() const { return QStringLiteral("JORVPLOG"); }

QString nlPrintLog::GetFileDescription() const { return QStringLiteral("Print Log"); }
