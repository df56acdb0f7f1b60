#pragma once
// The files of a take-in besides the database: the work file that keeps the lines not taken in, the
// checks of a file named for taking in, and the replacement of the input by the work file's lines.
//
// Each run has a work file of its own, "_TakeIn.wrk.", six letters and ".run" in the clerk's own
// folder (TakeInContext::workFolder, mode 0700), made new (never an existing file nor a link), locked
// while its run lives, read back through the descriptor the run holds and removed by the run that
// made it: two runs never mix their lines, and no other account reaches them.
//
// Before an input is rewritten in place, a record of the rewrite is made new in the folder the clerks
// share (TakeInContext::sharedFolder), under the same kind of name: the lines the copy writes and every
// byte of the input it overwrites or cuts, readable by whoever may write the input. Then the input
// itself is marked (the extended attribute user.nalo5.rewrite: the record's owner, the digest of its
// bytes and its name), and only then does its first byte change; the mark goes once the copy is done.
// Any run, of any clerk, that meets a marked input finishes the copy from the record the mark names
// and confirms, or refuses the input and says what must happen first: a half-written input is never
// taken in. A record is obeyed only when its input's mark confirms it: a planted one, or one whose
// mark could not be set, never is (and a copy whose mark cannot be set does not start).
#include <QByteArray>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <optional>

namespace Jorv_GetData {

// The text this system shows for a failure of the file system (errno), in its own words.
QString systemErrorText(int error);

// True when the name, or the name of the file its links lead to, is a work file's ("_TakeIn.wrk",
// or that name and a suffix of a run), or the file is one of the work files in folder by device and
// inode (another name of it). Opens nothing.
bool isWorkFile(const QString &path, const QString &folder);

// Why a file named for taking in is not taken in, empty when it may be: the database's own files
// (only the database engine may open them; compared by device and inode), work files (of the shared
// folder and of the clerk's own), and what is no file of data (a folder, a named pipe, a device, a
// socket). Opens nothing.
QString refusalOfInput(const QString &path, const QString &sharedFolder);

// True when something of any kind is at path (its links followed). Opens nothing.
bool inputExists(const QString &path);

// A run's own work file. Nothing is made until create().
class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;

    // Makes a new work file in folder (made for this account alone when missing; an existing one must
    // be this account's own folder, not a link), exclusively, and locks it for this run; false (and
    // errno set) when none can be made.
    bool create(const QString &folder);
    QString path() const { return m_path; }
    // One line and its CR LF, buffered; false when a write failed (error() says why).
    bool writeLine(const QByteArray &line);
    // The buffer written out to the file; false when any write failed (error() says why).
    bool flush();
    // The errno of the first failed write, 0 while none failed.
    int error() const { return m_error; }
    // The bytes of lines written so far.
    qint64 length() const { return m_length; }
    // Closes and removes the file (its lines are no longer needed).
    void remove();
    // Leaves its lines for the clerk (they are nowhere else) in folder (the shared one), under a name
    // that no later run takes for a work file, and removes the work file; that name (in the clerk's
    // own folder when folder takes no file).
    QString keep(const QString &folder);
    int handle() const { return m_fd; }

private:
    int m_fd = -1;
    QString m_path;
    QByteArray m_buffer;
    qint64 m_length = 0;
    int m_error = 0;
};

// What runs of this account killed meanwhile left (those whose run still lives are locked and never
// touched): its work files in workFolder are removed (their lines are still in their inputs); its
// records in sharedFolder are each looked at under the lock of their input: a copy that the input's
// mark confirms is completed (the input then holds exactly its run's lines not taken in, and what was
// appended to it since), or, when another program wrote bytes that are neither before nor after the
// copy, left as it is with the lines kept for the clerk; a record whose input was replaced since keeps
// its lines for the clerk; one its input's mark does not confirm is removed. Another account's files
// are never touched. told: one text for each file kept or left; pending: the inputs (device, inode)
// whose rewrite is not finished, which no run may take in meanwhile.
struct LeftWorkFiles {
    QStringList told;
    QList<QPair<quint64, quint64>> pending;
};
LeftWorkFiles repairLeftWorkFiles(const QString &sharedFolder, const QString &workFolder);

// The rewrite an input open on in (read-write, locked) was marked with, finished from the record its
// mark names and confirms (a new record of this account in sharedFolder is written first). Empty when
// the input carries no mark or the rewrite was finished; otherwise the text for the clerk: the input
// found written by another program meanwhile (left as it is, its mark removed, the lines kept and
// named; it is then taken in as it is), or, with *refused, a rewrite that cannot be finished yet (the
// text says what must happen first; the input must not be taken in).
QString finishMarkedRewrite(int in, const QString &path, const QString &sharedFolder, bool *refused);
// True when the open input carries the mark of an unfinished rewrite (or a mark that cannot be read).
bool carriesRewriteMark(int in);

// The input of a run, open from its first read until after its replacement; with TookDelete also
// locked all that time: both kinds of lock a program that writes it may take (flock, and a record
// lock of fcntl held by this open of the file, so that no other descriptor closed in this process
// drops it), exclusive where the file may be written. A program that locks the file to write it waits.
class InputFile {
public:
    enum class Opened { Done, Failed, Busy };   // Busy: another program held a lock all the wait
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    // Opens path (its name as filenames::decodeName holds it) for reading, and with forReplacing also
    // for writing where the clerk may, and locks it. Failed sets errno; a non-regular file is EINVAL.
    Opened open(const QString &path, bool forReplacing);
    int handle() const { return m_fd; }
    qint64 size() const { return m_size; }
    // Open for writing and locked (TookDelete on a file the clerk may write).
    bool writableAndLocked() const { return m_writable && m_locked; }
    // The size read again (after a rewrite was finished).
    bool refresh();
    void close();

private:
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_writable = false, m_locked = false;
};

// Both locks on an open input (exclusive when writable, shared when the run only reads it), tried
// until waitMs have passed; Busy when
// another program held one all that time. A file system without locks counts as locked.
InputFile::Opened lockInput(int fd, bool writable, int waitMs);
inline constexpr int InputLockWaitMs = 10000;

// What the run read of its input: the file open (and locked) since the first read, how much of it,
// and a digest of those bytes, by which the file is judged before it is replaced.
struct InputAsRead {
    int fd = -1;
    qint64 length = 0;       // the bytes read
    quint64 device = 0, inode = 0;
    QByteArray digest;       // of the bytes read (digestOfBytes)
    static std::optional<InputAsRead> of(int fd, qint64 length, const QByteArray &digest);
};
// The digest the run keeps of what it read and compares with the input before replacing it.
QByteArray digestOfBytes(const QByteArray &bytes);

// The outcome of replacing an input by the lines of its work file.
struct Replacement {
    QString failure;             // empty: the input holds exactly the work file's lines
    int number = 0;              // with a failure: its number (NlError::fileErrorNumber)
    bool inputChanged = false;   // with a failure: the copy over the input began; the lines are in the record
    bool leftForRepair = false;  // with a failure: the input keeps its mark; the next run finishes the copy
    QString record;              // then: the record that holds the lines
    // Another program changed the input after the run's last read: renamed another file over it or
    // removed it (Replaced), or wrote other bytes where the run read (Rewritten). It is left as it is.
    enum class Found { AsRead, Replaced, Rewritten };
    Found found = Found::AsRead;
    qint64 appended = 0;   // bytes appended after the last read, kept behind the lines
    bool ok() const { return failure.isEmpty() && found == Found::AsRead; }
};

// The steps of a copy over an input, for tests that stop a run inside one: the input's marking (an
// answer other than 0 makes it fail with that error), the record written ahead and marked (at = the
// lines' length), each stretch of the lines written over the input (at = bytes written), the moment
// before the cut and the cut (at = the input's new length), and the moment before a record reads the
// input it is made of (at = the length the copy last saw).
enum class CopyStep { RecordWritten, Written, Cutting, Cut, Marking, Recording };

// Test seams, empty in the program: after the run's last read of its input, before the input is
// compared and replaced; around the copy over an input rewritten in place (before it: done false);
// after each step of a copy or of its repair (an answer other than 0 at Cutting makes the cut fail
// with that error); a failure (errno) of the next read of an input; the wait for the input's locks
// in milliseconds (0: InputLockWaitMs).
struct TakeInSeams {
    static std::function<void()> &afterLastRead();
    static std::function<void(const QByteArray &name, const QByteArray &lines, bool done)> &inPlaceCopy();
    static std::function<int(CopyStep step, qint64 at)> &copyStep();
    static std::function<int()> &readFailure();
    static int &lockWaitMs();
};

// Replaces the file at path (its name as filenames::decodeName holds it) by the `length` bytes of
// the work file open on workFd, for a name of any bytes alike, rewriting it in place (through its
// links, the same file: its owner, group, mode, other names and whoever holds it open stay):
// - with read: only while the path still names the file read (device, inode), and its first bytes
//   are still exactly those read (their digest); bytes appended after the last read are kept behind
//   the lines; otherwise it is left as it is (found);
// - only where the clerk may write the file itself (a read-only input is kept);
// - only when the work file gives back exactly `length` bytes (a short read replaces nothing);
// - written ahead: a record in recordFolder (empty: the input's folder) holds, before the first byte of
//   the input changes, the lines, what was appended and the input's bytes as they are, and the input
//   is marked with it, so that a run killed at any step is completed by the next run of any clerk who
//   may read the record; bytes appended during the copy are followed (recorded and marked again, then
//   kept behind the lines), and the cut follows the last look at the input's length at once.
Replacement replaceInputFile(const QString &path, int workFd, qint64 length, const InputAsRead *read = nullptr,
                             const QString &recordFolder = QString());

}  // namespace Jorv_GetData
