#pragma once
// Replacing a settings file whole, as the registry trees and the private profile files do: the new
// contents go to a temporary file beside the old one, which is synced and renamed over it, so a
// crash leaves the old file or the new one, never half of either (platform/files/SafeFile.h). Writers
// hold an exclusive lock on the side file "<file>.lock" while they read, change and replace, so two
// processes lose no write. A settings path that is a symbolic link is written through it: the file
// it names is replaced and locked, the link stays.
#include "platform/files/FileLock.h"
#include "platform/files/SafeFile.h"
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace safefile {

// Makes the file's folder when missing; false when it cannot be made or the file system marks the
// file read-only (such a file is not replaced behind its back).
bool mayReplace(const QString &path);
// Whether this account may replace the file as replaceFile does, without making anything: the
// file, when there, may be written, and its folder (the nearest one there when it is still to be
// made) takes the temporary and the rename. False with errno saying why (ENOTDIR: an ordinary file
// where a folder is to be made; ENOENT: a link to nothing where a folder is to be made, or a link
// to nothing as the file whose folder is not there; EACCES, EPERM: no right to).
bool canReplace(const QString &path);

// What reading a settings file whole found. Only a file that is not there counts as empty: one that
// is there but cannot be opened or read to its end (no permission, an I/O error, a FIFO, a folder)
// is Failed, and a writer must not replace it, or every value it could not read would be lost.
enum class ReadStatus { Read, Missing, Failed };
struct WholeFile {
    ReadStatus status = ReadStatus::Failed;
    QByteArray bytes;        // Read: the file's contents
    struct stat info {};     // Read: the file as it was opened (device, inode, size, times)
};
// Reads the regular file at path whole. Never waits on the file: anything but a regular file is
// refused before it is opened, and the open does not block.
WholeFile readWhole(const QString &path);

}  // namespace safefile
