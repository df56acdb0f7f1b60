/*
 * Guards and performs the writing of a file whose name a clerk chose: the refusal comes before the
 * open, and each later step turns its failure into an NlError.
 */
#include "ClerkFile.h"

#include "Dao.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include <QFile>
#include <cerrno>

namespace dao {

QString databaseFileRefusalText()
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。");
}

void refuseDatabaseFile(const QString &path, const QString &source, const QString &databasePath)
{
    if (filenames::isDatabaseFile(path, databasePath) || Database::isDatabaseFile(path))
        throw NlError(70, source, databaseFileRefusalText());
}

void writeClerkFile(const QString &path, const QByteArray &bytes, ClerkWrite how, const QString &source,
                    const QString &databasePath)
{
    refuseDatabaseFile(path, source, databasePath);
    // The system's own error of a failed step; a step that failed without one is an input/output error.
    const auto fail = [&] { NlError::raiseFileError(errno != 0 ? errno : EIO, source, path); };
    QFile file;
    // Cleared so that fail() does not report an error left by some earlier call.
    errno = 0;
    if (!filenames::openFile(file, path, how == ClerkWrite::Append ? QIODevice::WriteOnly | QIODevice::Append
                                                                     : QIODevice::WriteOnly | QIODevice::Truncate))
        fail();
    errno = 0;
    // The flush hands QFile's buffer to the system, so a full disk shows here while errno still
    // tells the cause.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail();
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail();
}

}  // namespace dao
