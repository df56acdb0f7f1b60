#pragma once
// The plain steps every way of writing a file is made of: whole writes and reads, syncs, following
// a name's links, and the test seam that makes any step fail as the system would.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include <cerrno>
#include <sys/stat.h>

namespace safefile {

// Writes all of data at the descriptor's position; false with errno set (a write that takes
// nothing counts as a full disk).
bool writeAll(int fd, const char *data, qint64 size);
inline bool writeAll(int fd, const QByteArray &data) { return writeAll(fd, data.constData(), data.size()); }
// Exactly length bytes of fd from offset (its start by default); nothing when it gives fewer (errno
// set, 0 at an early end).
std::optional<QByteArray> readAllAt(int fd, qint64 length, qint64 offset = 0);
// The same into data (length bytes the caller holds): false with errno set (0 at an early end).
bool readAllInto(int fd, char *data, qint64 length, qint64 offset);
// Syncs the folder that holds the named file, so that a rename or unlink in it lasts.
bool syncFolderOf(const QByteArray &name);
// Syncs the folder a descriptor holds (one opened with O_PATH will do).
bool syncFolder(int folder);
// Syncs and closes fd; false with errno set when either fails (fd is closed all the same).
bool syncAndClose(int fd);
// Asked about a file a caller is about to write, as it was opened (fd: a descriptor that reads and
// writes nothing of it; st: what fstat says of it): false refuses the file (errno set).
using FileJudge = std::function<bool(int fd, const struct stat &st)>;
// The clerk's own folder of the program's work and state files (the take-in's work files and error
// log, the print jobs in hand-over), which no other account may enter: $XDG_STATE_HOME/Nalo5, else
// ~/.local/state/Nalo5 (made mode 0700 by makeOwnFolder).
QString clerkStateFolder();
// A folder of this account's alone: made (with the folders above it that are missing) mode 0700; an
// existing one must be a folder of this account, not a link, and is closed to every other account.
// False with errno set.
bool makeOwnFolder(const QByteArray &folder);
// The folder part of a path ("." for a bare name) and its last part.
QByteArray folderPart(const QByteArray &path);
QByteArray lastPart(const QByteArray &path);

// A test seam: called before each step; an answer other than 0 makes the step fail with that
// error, as the system would (Journal: setting or removing an append's repair record; Progress:
// bringing the record up to the next block of the append; Open: opening the file a walked name
// leads to; Reserve: taking the room of an append's next block on the disk). Tests also stop or kill a run inside it.
enum class Step { Create, Attributes, Write, Sync, Close, Rename, Journal, Lock, LockWait, Truncate, FolderSync, Progress, Open, Reserve };
using FaultHook = std::function<int(Step)>;
void setFaultHook(FaultHook hook);
// 0, or the error the test seam makes step fail with (errno then set to it). Every step of the
// module, and of callers built from its steps, asks before it acts.
int injectedFault(Step step);

// Runs f and gives errno back the value it had before.
inline void keepErrno(const std::function<void()> &f)
{
    const int saved = errno;
    f();
    errno = saved;
}

}  // namespace safefile
