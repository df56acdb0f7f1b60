#pragma once
// The one way the program replaces or appends a file: every write checked, the data synced before
// it counts, the folder synced after a rename, and what the file keeps (mode, owner, group, ACL and
// extended attributes, its links) chosen by the caller.
//  - A replacement goes to a temporary file "<name>.tmp-XXXXXX" beside the file, which is synced
//    and renamed over it. Its run holds a lock on it, so a later replacement of the same name
//    removes the temporaries of runs that died and never one whose run lives. A symbolic link is
//    followed: the file it names is replaced, the link stays.
//  - An append writes behind the last byte of the file itself (through its links, same inode, so
//    its owner, group, mode, ACL and hard links stay), under an exclusive lock held for the whole
//    append, with a journal (device, inode, old length) synced before the first byte and removed
//    after the last was synced. A failure cuts the file back; a run that finds the journal of one
//    that was killed cuts the file back to its old length before anything else.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace safefile {

// Writes all of data at the descriptor's position; false with errno set (a write that takes
// nothing counts as a full disk).
bool writeAll(int fd, const char *data, qint64 size);
inline bool writeAll(int fd, const QByteArray &data) { return writeAll(fd, data.constData(), data.size()); }
// The same from the start of the file, whatever its position; anyWritten tells whether any byte went.
bool writeAllAt(int fd, const QByteArray &data, bool *anyWritten = nullptr);
// Exactly length bytes from the start of fd; nothing when it gives fewer (errno set, 0 at an early end).
std::optional<QByteArray> readAllAt(int fd, qint64 length);
// Syncs the folder that holds the named file, so that a rename or unlink in it lasts.
bool syncFolderOf(const QByteArray &name);
// The name a chain of symbolic links ends at (the name itself when it is no link, or when the
// chain ends at a name not there yet). Folders on the way are not resolved.
QByteArray followLinks(const QByteArray &name);
QString followLinks(const QString &name);

// A test seam: called before each step; an answer other than 0 makes the step fail with that
// error, as the system would. Tests also stop or kill a run inside it.
enum class Step { Create, Attributes, Write, Sync, Close, Rename, Journal, Lock, LockWait, Truncate };
using FaultHook = std::function<int(Step)>;
void setFaultHook(FaultHook hook);

enum class Renamed { Done, Failed, NotKeeping };

// What a replacement keeps of the file it replaces. A new file gets the mode the umask gives.
struct Keeping {
    bool ownerAndGroup = true;   // as far as the process may set them
    bool aclAndAttributes = true;
};

// A temporary file beside a target, renamed over it by commit(). Dropped (unlinked) by the
// destructor unless committed; no method throws.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Makes the temporary file beside the file target names through its links, with what the
    // existing file has (as keeping says) or the umask's mode. False with errno set.
    bool open(const QString &target, const Keeping &keeping = {});
    int handle() const { return m_fd; }
    bool write(const QByteArray &bytes);
    // Syncs, closes and renames the file over the target, then syncs the folder; false with errno
    // set (the temporary gone, the target untouched) when any step fails.
    bool commit();
    // Drops the temporary file.
    void drop();
    QByteArray target() const { return m_target; }

private:
    friend Renamed renameOver(const QByteArray &, const struct stat &, const QByteArray &, int *);
    bool make(const QByteArray &target);
    QByteArray m_target;
    QByteArray m_temporary;   // empty once renamed or dropped
    int m_fd = -1;
};

// Removes every temporary in folder whose run is gone, whatever file it was to replace: for a
// folder of the program's own whose files each get a new name (the "PDF" printer's).
void removeDeadTemporaries(const QString &folder);
// Removes the temporaries left beside file (the file its links name) by replacements whose runs are
// gone; a live run's is kept.
void removeDeadTemporariesBeside(const QString &file);

// Writes data to a temporary file beside path (through its links), syncs it and renames it over
// the file, keeping its mode, owner and group where allowed, ACL and extended attributes. False,
// and the old file untouched, when any step fails.
bool replaceFile(const QString &path, const QByteArray &data);

// Replacing a file that must keep everything it is: owner, group, mode, ACL and extended
// attributes exactly. NotKeeping (the file untouched) when the new file cannot be all of that, or
// cannot be made or renamed beside it: the caller then rewrites the file in place.
Renamed renameOver(const QByteArray &name, const struct stat &input, const QByteArray &bytes, int *error);
// The file rewritten through itself (following its links): bytes over its start, then cut to their
// length, synced and read back. Needs no room beyond what the file holds when bytes are no longer.
bool rewriteInPlace(const QByteArray &name, const QByteArray &bytes, bool *changed, int *error);

// Appending to a file under its lock, with a journal. No method throws; the destructor of an
// append not committed cuts the file back to its old length.
class Appender {
public:
    enum class Opened { Done, Failed, Busy };   // Busy: another run held the lock all the wait
    Appender() = default;
    ~Appender();
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    // Opens the file path names (through its links; made with the umask's mode when missing),
    // waits at most waitMs for its lock, repairs what a killed run left and writes the journal.
    Opened open(const QString &path, int waitMs);
    bool write(const QByteArray &bytes);   // errno set on failure
    // Syncs the new bytes and removes the journal; false (the file cut back) when that fails.
    bool commit();
    // Cuts the file back to its old length and removes the journal.
    void rollBack();
    // The files open() cut back to the length a killed run's journal held: this one, and others
    // of its folder whose runs died.
    struct Repair {
        QByteArray file;
        qint64 length;
    };
    QList<Repair> repaired() const { return m_repaired; }
    QByteArray target() const { return m_target; }

private:
    bool flushBuffer();
    bool writeJournal();
    void repair();
    void release();
    QByteArray m_target;
    QByteArray m_journal;
    QByteArray m_buffer;
    int m_fd = -1;
    qint64 m_oldLength = 0;
    QList<Repair> m_repaired;
};

}  // namespace safefile
