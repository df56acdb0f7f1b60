#pragma once
// The one door for a file a clerk names for writing (a saved take-in result, an export's target, a
// list file made for the take-in): a name that is one of the database's files (the database, its
// -wal, -shm or -journal, by any name: a link, "..") is refused before anything opens it. Writing
// there destroys every delivery, and on Linux even closing a descriptor of one of those files drops
// the locks the database engine holds on it.
#include <QByteArray>
#include <QString>

namespace dao {

// What the clerk reads when the name is refused: "ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。"
QString databaseFileRefusalText();

// Raises NlError 70 with that text and the given source when path names a file of a database this
// process has opened, or of databasePath when one is given (a database not open here).
void refuseDatabaseFile(const QString &path, const QString &source, const QString &databasePath = QString());

enum class ClerkWrite { Replace, Append };

// Writes bytes to the file a clerk named (a name in any bytes, see common/FileName.h): the file is
// emptied first (Replace) or the bytes go behind its last byte (Append); a missing file is made.
// Refused by refuseDatabaseFile before the file is opened; a failed open or write raises the run
// time's error of the file operation (NlError::fileErrorNumber) with the given source.
void writeClerkFile(const QString &path, const QByteArray &bytes, ClerkWrite how, const QString &source,
                    const QString &databasePath = QString());

}  // namespace dao
