/*
 * Turns the write failures handed over by the settings store into message boxes, one after
 * another, each naming the file and the reason.
 */
#include "platform/ui/SettingsWriteBox.h"
#include "common/NlError.h"
#include "platform/registry/WriteFailures.h"
#include "platform/ui/MsgBox.h"

namespace vbmsg {

QString settingsWriteFailureText(const QString &file, int systemError, bool inPlace)
{
    // The system's code becomes a run-time error number first; that number selects the reason text
    // and is also shown in the brackets.
    const qint32 number = NlError::fileErrorNumber(systemError, file);
    if (inPlace)
        return QStringLiteral("設定を保存しましたが、ﾌｫﾙﾀﾞ を同期できなかったため、停電などのときに元の設定に戻ることがあります\r\n\r\n"
                              "%1\r\n\r\n%2 (%3)")
            .arg(file, NlError::runTimeErrorText(number))
            .arg(number);
    return QStringLiteral("設定を保存できません\r\n\r\n%1\r\n\r\n%2 (%3)\r\n\r\n"
                          "変更した設定は ﾌﾟﾛｸﾞﾗﾑ を終了するまで有効です")
        .arg(file, NlError::runTimeErrorText(number))
        .arg(number);
}

void tellSettingsWriteFailures(const QString &title, QWidget *parent)
{
    // An empty list opens no box, so this can be called after any save.
    for (const registry::WriteFailure &failure : registry::takeWriteFailures())
        MsgBox(settingsWriteFailureText(failure.file, failure.systemError, failure.inPlace), vbExclamation, title, parent);
}

}  // namespace vbmsg
