/*
 * Entry points through which a host program runs the take-in, either from its window or unattended
 * on one given file. Both work on the object's own context and need an open database there,
 * otherwise they show a message and return. The counts and flags of a run outlive the object: the
 * constructor copies them in from one process-wide state and the destructor copies them back.
 * Unattended, a file is read only after the automatic delete has succeeded, and its outcome is
 * gathered in ResultText.
 */
#include "nlGetData.h"

#include "AutoDelete.h"
#include "ResultWindows.h"
#include "TakeInDriver.h"
#include "TakeInInput.h"
#include "frmMain.h"
#include "modErrorLog.h"
#include "common/ErrorHandling.h"
#include "common/FileName.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/SettingsWriteBox.h"
#include <QFileInfo>
#include <QLibrary>

namespace Jorv_GetData {

namespace {
const QString CrLf = QStringLiteral("\r\n");
}

QString noDatabaseText()
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ が ｵｰﾌﾟﾝ されていません");
}

// Handed out by reference because the destructor assigns to it. It is created on the first call
// and lasts until the process ends; with two objects alive at once, the one destroyed last decides
// what the next one starts with.
TakeInRunState &nlGetData::libraryRunState()
{
    static TakeInRunState state;
    return state;
}

nlGetData::nlGetData(const QString &sharedFolder) : m_ctx(std::make_unique<TakeInContext>(sharedFolder))
{
    m_ctx->setRunState(libraryRunState());
}

nlGetData::~nlGetData()
{
    libraryRunState() = m_ctx->runState();
    m_ctx->establish().save();
    // The take-in's options that could not be written are told here, once a file.
    vb::resumeNext([] { vbmsg::tellSettingsWriteFailures(QStringLiteral("取り込み")); });
}

QString nlGetData::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(JORVGETD_VERSION_MAJOR).arg(JORVGETD_VERSION_MINOR).arg(JORVGETD_VERSION_PATCH);
}

QString nlGetData::GetFileName() const
{
    return QStringLiteral("JORVGETD");
}

QString nlGetData::GetFileDescription() const
{
    return QStringLiteral("Get Data");
}

// The window is modal and borrows the context by reference, so this returns only once it has
// closed.
void nlGetData::ShowStart()
{
    if (!m_ctx->db()) {
        vbmsg::MsgBox(noDatabaseText(), vbmsg::vbCritical, QStringLiteral("取込み処理"));
        return;
    }
    frmMain window(*m_ctx);
    window.loadSavedFiles();
    window.exec();
}

// When the automatic delete returns false, no file is read and no result is shown, whatever
// ResultView says; only the progress window closes.
void nlGetData::AutoStart(const QString &FilePath, bool ResultView)
{
    TakeInContext &ctx = *m_ctx;
    if (!ctx.db()) {
        vbmsg::MsgBox(noDatabaseText(), vbmsg::vbCritical, QStringLiteral("取込み処理"));
        return;
    }
    // A clean run, whatever ran before in this process.
    ctx.setRunState(TakeInRunState{});
    frmAutoProgress progress;
    progress.show();
    progress.setProgressText(QStringLiteral("自動削除処理中..."));
    if (AutoDeleteDeliveryData(ctx)) {
        // Emptied after the delete, so any text that step left does not reach the result window.
        ctx.ResultText.clear();
        ctx.leftLinesFiles.clear();
        progress.setProgressText(QStringLiteral("「") + FilePath + QStringLiteral("」") + CrLf + QStringLiteral("取り込み処理中..."));
        ctx.ResultText += CrLf + QStringLiteral("[Web ﾃﾞｰﾀ]");
        ctx.CurrentRecordNo = 0;
        if (inputExists(FilePath)) {   // what is no file of data is refused by the take-in, named
            try {
                TakeInFile(ctx, FilePath, true, QStringLiteral("Web ﾃﾞｰﾀ"));
            } catch (const std::exception &e) {
                // What was taken in stays; the take-in still ends with its result and the program
                // goes on, as after a failed file of the take-in window.
                const QString text = numberedDescription(toNlError(e, QStringLiteral("JORVGETD")), QStringLiteral("("));
                vbmsg::MsgBox(text, vbmsg::vbCritical, QStringLiteral("取り込み処理....."));
                ctx.ResultText += CrLf + QStringLiteral("<< ") + text + QStringLiteral(" >>") + CrLf;
            }
        } else {
            ctx.ResultText += CrLf + QString(80, u'-') + CrLf + FilePath + CrLf + QStringLiteral("<< ﾌｧｲﾙ がありません >>") + CrLf;
        }
        progress.setProgressText(QStringLiteral("処理が終了しました"));
        if (ResultView) {
            // The count alone is not enough: a log that refused writing can leave errors counted
            // but no file to show.
            if (ctx.CustomerErrorCount > 0 && QFile::exists(errorLogPath(ctx))) {
                dlgError notice(errorLogPath(ctx), ctx.establish().TextViewer);
                notice.exec();
            }
            frmResult result;
            result.folder = ctx.sharedFolder();
            result.setText(ctx.ResultText);
            result.exec();
        }
    }
    progress.close();
}

}  // namespace Jorv_GetData
