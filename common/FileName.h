#pragma once
// File names as the system gives them: bytes. A name that is not UTF-8 (a Shift-JIS name copied from
// a Windows share) has no QString that Qt's file classes turn back into its bytes, so such a name is
// held with each byte that is not part of valid UTF-8 as one lone low surrogate (U+DC80 + the byte),
// which no real name contains; encodeName gives the very bytes back. The helpers below reach the file
// through those bytes; for a UTF-8 name they do what Qt's own classes do.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace filenames {

// The name of the bytes given, losing none of them.
QString decodeName(const QByteArray &bytes);
// The bytes of a name made by decodeName (any other name: its UTF-8, as QFile::encodeName).
QByteArray encodeName(const QString &name);
// True when the name holds bytes that Qt's file classes cannot reach.
bool hasRawBytes(const QString &name);

// The size of the regular file at path; nothing when there is none (missing, a folder, ...).
std::optional<qint64> regularFileSize(const QString &path);
// Opens file on path (its name is set to path). False when it cannot be opened.
bool openFile(QFile &file, const QString &path, QIODevice::OpenMode mode);

// True when path names the database file databasePath or one of its companion files (-wal, -shm,
// -journal): the same file by device and inode once every link is followed, or, for a name with no
// file behind it yet, the same place once links and ".." are resolved. Opens neither file: on Linux,
// closing any descriptor of the database's files drops the locks the database engine holds on them.
bool isDatabaseFile(const QString &path, const QString &databasePath);

}  // namespace filenames
