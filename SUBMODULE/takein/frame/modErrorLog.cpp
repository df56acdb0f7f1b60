#include "modErrorLog.h"

#include "TakeInContext.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/files/SafeFile.h"
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace Jorv_GetData {
namespace {

const QString CrLf = QStringLiteral("\r\n");

// Appended under the file's lock with its repair record, as every append of the program is.
void appendBlock(const TakeInContext &ctx, const QString &block)
{
    constexpr int LockWaitMs = 30000;
    safefile::Appender log;
    if (log.open(errorLogPath(ctx), LockWaitMs) != safefile::Appender::Opened::Done || !log.write(sjis::encode(block))
        || !log.commit())
        throw NlError(75, QStringLiteral("JORVGETD"), NlError::runTimeErrorText(75));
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
    const QString folder = ctx.LogFolder.isEmpty() ? ctx.programFolder() : ctx.LogFolder;
    return QDir(folder).filePath(QString::fromLatin1(ErrorLogName));
}

void PrepareErrorLog(TakeInContext &ctx)
{
    ctx.LogFolder = ctx.programFolder();
    QDir().mkpath(ctx.LogFolder);
    const QString path = errorLogPath(ctx);
    if (ctx.CustomerRecordsInRun == 0 && QFile::exists(path))
        QFile::remove(path);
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
