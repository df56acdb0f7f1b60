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
//    opened for writing, so a named pipe never holds the run, and the system's views of processes
//    and devices (/proc, /sys); a folder fails at its open (which cannot wait) with the run time's
//    error 75;
//  - the file as the writer opened it (judgeOpened), which is the one written: a name changed
//    after the checks above never leads the write elsewhere. A file carrying such a mark is refused
//    only while its lock is held, as this program's work or as another program's. Names are walked
//    as every file the program writes is (filenames::LinkWalk): another account's link is never
//    followed.
// Each refusal is NlError 70 with a Japanese text naming the file. The file is then replaced (a
// temporary renamed over it: the old content stays on any failure) or appended to (locked, with
// its repair record) through the shared file module (SafeFile.h).
#include "common/NlError.h"
#include "platform/files/Appender.h"
#include "platform/files/NewFile.h"
#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace clerkfile {

// What the clerk reads when the name is one of the database's files.
QString databaseFileRefusalText();

// The refusal of path as a clerk's target (database file, program's own file, not a regular file),
// or an empty text when it may be written.
QString refusalOf(const QString &path, const QString &databasePath = QString());

// Raises NlError 70 with refusalOf's text and the given source when path may not be written.
void refuseClerkTarget(const QString &path, const QString &source, const QString &databasePath = QString());

// The word for a file that is no regular one (a folder, a named pipe, a socket, a device), as
// every refusal of such a file names it.
QString kindOfSpecialFile(const struct stat &st);

// What the clerk reads when the name is one of the program's own files.
QString programsOwnFileText(const QString &path);

// The door's judgement of the file path led to, as the writer opened it (NewFile::open,
// Appender::open): a file of the database, one of the program's own files (by device and inode),
// or one that carries a mark of the program's files in flight (a take-in's work file, a
// replacement's or print job's temporary) is refused, its text left in *refusal.
safefile::FileJudge judgeOpened(const QString &path, const QString &databasePath, QString *refusal);

enum class ClerkWrite { Replace, Append };

// The failure of a step of writing the file a clerk named, in the run time's words and naming the
// file: NlError with the run time's number of the error (NlError::fileErrorNumber) and its text
// followed by the file.
NlError writeFailure(int error, const QString &source, const QString &path);
// The same for a replacement that failed (file: the NewFile): a replacement already renamed over
// the file whose folder could not be synced says the new file is in place but may not last a
// power cut.
NlError replaceFailure(const safefile::NewFile &file, int error, const QString &source, const QString &path);
// The same for an append that failed (file: the Appender): it says what the file holds when the
// append could not be cut back. An append open() refused (NoLock, Unrepaired, AppendOnly, Busy)
// gives its own text.
NlError appendFailure(const safefile::Appender &file, int error, const QString &source, const QString &path);
NlError appendRefusal(safefile::Appender::Opened how, int error, const QString &source, const QString &path);

// Writes bytes to the file a clerk named (a name in any bytes, see common/FileName.h): the file is
// replaced whole (Replace) or the bytes go behind its last byte (Append); a missing file is made.
// Refused by refuseClerkTarget before the file is opened; a failed step raises replaceFailure's or
// appendFailure's error with the given source, an append refused appendRefusal's (followed by what
// the append found of a stopped one). Answers what an append found of a stopped append before it
// (Appender::repaired), for the caller to tell as appendRepairText gives it.
QList<safefile::Appender::Repair> writeClerkFile(const QString &path, const QByteArray &bytes, ClerkWrite how,
                                                 const QString &source, const QString &databasePath = QString());

}  // namespace clerkfile
