#include "modErrorLog.h"

#include "TakeInContext.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/files/SafeFile.h"
#include "platform/ui/MsgBox.h"
#include "TakeInInput.h"
#include <cerrno>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace Jorv_GetData {
namespace {

const QString CrLf = QStringLiteral("\r\n");

// Appended under the file's lock with its repair record, as every append of the program is. A log
// that cannot be written stops no take-in: the clerk is told once in the run, with the reason, and
// the blocks that follow are dropped with it.
void appendBlock(TakeInContext &ctx, const QString &block)
{
    constexpr int LockWaitMs = 30000;
    if (ctx.ErrorLogRefused)
        return;
    safefile::Appender log;
    const QString path = errorLogPath(ctx);
    const safefile::Appender::Opened opened = log.open(path, LockWaitMs);
    QString why;
    if (opened == safefile::Appender::Opened::NoLock || opened == safefile::Appender::Opened::Unrepaired)
        why = safefile::appendRefusalText(opened, path, errno);
    else if (opened == safefile::Appender::Opened::Busy)
        why = QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は他の ﾌﾟﾛｸﾞﾗﾑ が使用中です");
    else if (opened != safefile::Appender::Opened::Done || !log.write(sjis::encode(block)) || !log.commit()) {
        const int error = errno ? errno : EIO;
        why = QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] ") + systemErrorText(error) + QStringLiteral("(")
              + QString::number(NlError::fileErrorNumber(error)) + QStringLiteral(")");
    }
    // What the log's open found of a stopped append (cut back, or left behind another program's
    // bytes) is told as the export tells it, once the log's lock is let go, and like every box of a
    // run held back while the run holds a transaction.
    const QList<safefile::Appender::Repair> repaired = log.repaired();
    log.rollBack();
    for (const safefile::Appender::Repair &r : repaired)
        tellClerk(safefile::appendRepairText(r), r.cut() ? vbmsg::vbInformation : vbmsg::vbExclamation,
                  QStringLiteral("取り込み処理....."));
    if (why.isEmpty())
        return;
    ctx.ErrorLogRefused = true;
    const QString text = QStringLiteral("取り込みの ｴﾗｰ ﾛｸﾞ に書き込めません。取り込みは続けます。") + CrLf + why;
    tellClerk(text, vbmsg::vbExclamation, QStringLiteral("取り込み処理....."));
    ctx.ResultText += CrLf + QStringLiteral("<< ") + text + QStringLiteral(" >>") + CrLf;
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

}  // namespace

QString customerTakeInProcessName()
{
    return QStringLiteral("得意先（発注者）情報取込");
}

QString errorLogPath(const TakeInContext &ctx)
{
    const QString folder = ctx.LogFolder.isEmpty() ? TakeInContext::workFolder() : ctx.LogFolder;
    return QDir(folder).filePath(QString::fromLatin1(ErrorLogName));
}

void PrepareErrorLog(TakeInContext &ctx)
{
    ctx.LogFolder = TakeInContext::workFolder();
    // A folder that cannot be made is told by the first block that cannot be written.
    (void)makeOwnFolder(filenames::encodeName(ctx.LogFolder));
    const QString path = errorLogPath(ctx);
    if (ctx.CustomerRecordsInRun == 0) {
        ctx.ErrorLogRefused = false;
        if (QFile::exists(path))
            QFile::remove(path);
    }
}

void WriteErrorEntry(TakeInContext &ctx, const QString &ProcessName, const QString &OrdererCode,
                     const QString &ErrorItem, const QString &ErrorText)
{
    appendBlock(ctx, QString(150, u'-') + CrLf
                         + QStringLiteral("発生時刻     : ") + now() + CrLf
                         + QStringLiteral("処理名       : ") + ProcessName + CrLf
                         + QStringLiteral("行番号       : ") + QString::number(ctx.CurrentRecordNo) + CrLf
                         + QStringLiteral("発注者コード : ") + OrdererCode + CrLf
                         + QStringLiteral("エラー項目   : ") + ErrorItem + CrLf
                         + QStringLiteral("エラー内容   : ") + ErrorText + CrLf);
}

void WriteResultEntry(TakeInContext &ctx, const QString &ProcessName, const QString &ResultText)
{
    appendBlock(ctx, QString(150, u'-') + CrLf
                         + QStringLiteral("処理時刻     : ") + now() + CrLf
                         + QStringLiteral("処理名       : ") + ProcessName + CrLf
                         + QStringLiteral("処理結果     : 処理結果は以下の通り") + CrLf
                         + ResultText + CrLf);
}

}  // namespace Jorv_GetData
