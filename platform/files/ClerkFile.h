#pragma once
// The one door for every file a clerk names for writing (a saved take-in result or log, an export's
// target, a list file made for the take-in). Before anything opens the name for writing it refuses:
//  - the database's files (the database, its -wal, -shm or -journal, by any name: a link, ".."):
//    writing there destroys every delivery, and on Linux even closing a descriptor of one of those
//    files drops the locks the database engine holds on it;
//  - every file the program itself holds or runs from: both settings trees and their lock files,
//    the label printer's "SatoBPR.ini" and its lock file, the program and every library it has
//    loaded (found by device and inode where they are there, by their names where not yet);
//  - anything but a regular file or a folder (a FIFO, a device, a socket), looked at without being
//    opened for writing, so a named pipe never holds the run; a folder fails at its open (which
//    cannot wait) with the run time's error 75.
// Each refusal is NlError 70 with a Japanese text naming the file. The file is then replaced (a
// temporary renamed over it: the old content stays on any failure) or appended to (locked, with
// its repair record) through the shared file module (SafeFile.h).
#include <QByteArray>
#include <QString>

namespace clerkfile {

// What the clerk reads when the name is one of the database's files.
QString databaseFileRefusalText();

// Raises NlError 70 with that text and the given source when path names a file of a database this
// process has opened, or of databasePath when one is given (a database not open here).
void refuseDatabaseFile(const QString &path, const QString &source, const QString &databasePath = QString());

// The refusal of path as a clerk's target (database file, program's own file, not a regular file),
// or an empty text when it may be written.
QString refusalOf(const QString &path, const QString &databasePath = QString());

// Raises NlError 70 with refusalOf's text and the given source when path may not be written.
void refuseClerkTarget(const QString &path, const QString &source, const QString &databasePath = QString());

enum class ClerkWrite { Replace, Append };

// Writes bytes to the file a clerk named (a name in any bytes, see common/FileName.h): the file is
// replaced whole (Replace) or the bytes go behind its last byte (Append); a missing file is made.
// Refused by refuseClerkTarget before the file is opened; a failed step raises the run time's error
// of the file operation (NlError::fileErrorNumber) with the given source, an append refused for
// want of a lock or of a repair the text of safefile::appendRefusalText.
void writeClerkFile(const QString &path, const QByteArray &bytes, ClerkWrite how, const QString &source,
                    const QString &databasePath = QString());

}  // namespace clerkfile
