#pragma once
// The files of a take-in besides the database: the work file that keeps the lines not taken in, the
// checks of a file named for taking in, and the rewrite of the input that leaves only those lines.
//
// Each run has a work file of its own, "_TakeIn.wrk.", six letters and ".run" in the clerk's own
// folder (TakeInContext::workFolder, mode 0700), made new (never an existing file nor a link), locked
// while its run lives, read back through the descriptor the run holds and removed by the run that
// made it, or, once a rewrite was decided, by the take-in that ends the rewrite: two runs never mix
// their lines, and while it lies in the clerk's own folder no other account reaches it. Where another
// program wrote the input, its lines are nowhere else: kept for the clerk under a name no run removes,
// or, where that fails, marked as such and kept by the next take-in, never removed.
//
// The rewrite of an input (TookDelete) is decided by the database's commit: the run keeps the lines
// in its work file on the disk (".rw", beside ".old" for the old bytes the copy overwrites, both moved
// beside the database with the read rights the input gives, so that every clerk who may read the
// input can judge the rewrite by them and no one reads them who may not; no other account may write
// them, and a clerk who finishes another clerk's rewrite makes files of its own from them), writes,
// in the same transaction as its rows, a pending row of T_TakeInRewrite (the input's identity and
// name, the work file's name, the length of what was read, where the lines lie in it and the digests
// of its stretches as read and as the copy leaves them: no byte of the input), and before that commit
// marks the input (the extended attribute
// user.nalo5.rewrite, on the disk) with the row's number and token and a digest of every field of
// the row the rewrite obeys. Only an account that may write the input can set the mark, so a row
// alone is never obeyed, nor one changed in any of those fields after its commit. After the commit
// any run of any clerk that opens the input finishes the copy before it reads; before it, nothing
// happened (the mark is judged by the input's bytes and removed). Before the copy writes, and before
// the cut, the input is proven to hold the bytes that were read: a file another program wrote into
// (or cut, or wrote anew shorter: a read of it that ends early) is left as it is, the lines kept in the
// clerk's own folder. A run that took no line in leaves its input as it is. The mark goes once the input holds exactly
// the lines kept (and what was appended meanwhile) on the disk, then the row; a row whose input is
// gone, replaced or unmarked has its lines kept for the clerk of the next take-in and goes
// (settleLeftRewrites).
#include "PendingRewrite.h"
#include "ReadCheck.h"
#include <QByteArray>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace dao {
class Database;
}

namespace Jorv_GetData {

// The text this system shows for a failure of the file system (errno), in its own words.
QString systemErrorText(int error);

// True when the name, or the name of the file its links lead to, is a work file's ("_TakeIn.wrk",
// or that name and a suffix of a run), or the file is one of the work files in folder by device and
// inode (another name of it; links there are no work files). Opens nothing.
bool isWorkFile(const QString &path, const QString &folder);

// Why a file named for taking in is not taken in, empty when it may be: the database's own files
// (only the database engine may open them; compared by device and inode), the clerk's work files, and
// what is no file of data (a folder, a named pipe, a device, a socket). Opens nothing.
QString refusalOfInput(const QString &path);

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
    // One line and its CR LF, buffered, and where they lie in the input (offset < 0: unknown, and the
    // lines can then not be found in the input); false when a write failed (error() says why).
    bool writeLine(const QByteArray &line, qint64 offset = -1);
    // Bytes that are no line of the input (lines made anew from a rewrite's files), buffered; false
    // when a write failed (error() says why).
    bool append(const QByteArray &bytes);
    // The buffer written out to the file; false when any write failed (error() says why).
    bool flush();
    // The errno of the first failed write, 0 while none failed.
    int error() const { return m_error; }
    // After a failed write: the unwritten buffer dropped and the failure forgotten, so that the lines
    // are written again from a point whose bytes reached the file (rewindTo).
    void forgetFailure()
    {
        m_buffer.clear();
        m_error = 0;
    }
    // The bytes of lines written so far.
    qint64 length() const { return m_length; }
    // The bytes the file holds: the lines, and once it is a rewrite's lines file, behind them the
    // bytes appended to the input since the run read it, which the copy kept as its tail.
    qint64 heldLength() const;
    // Where the lines written so far lie in the input, in runs of offset and length; empty when one
    // of them was written without its offset.
    QList<QPair<qint64, qint64>> runs() const { return m_mapped ? m_runs : QList<QPair<qint64, qint64>>(); }
    // How far the lines go, and the lines written since taken back (a commit that failed takes their
    // rows back too, and they are written again in their order); false with errno set.
    struct Point {
        qint64 length = 0;
        qsizetype runs = 0;
        qint64 lastRun = 0;
    };
    Point point() const;
    bool rewindTo(const Point &point);
    // Every line written so far, read back whole through the run's descriptor; nothing (errno set)
    // when a write failed or the file gives back fewer bytes.
    std::optional<QByteArray> lines();
    // The lines become the source of a rewrite of the input open on in: on the disk, renamed to end in
    // ".rw", and beside them a new file ending in ".old" for the old bytes the copy overwrites, both
    // this run's (locked); false with errno set. Once done, doing it again only syncs. They go to
    // sharedFolder (the database's, which every clerk may write: moved, or copied from another file
    // system, never over a file there) with the rights the input gives its group and the others, in
    // its group where this account may give it: any clerk who may write the input then finishes a
    // rewrite a kill left, and any clerk who may read it keeps the lines once the input is gone;
    // no one reads them who may not read the input. Where that cannot be, they stay in the clerk's
    // own folder, this account's alone.
    bool keepForRewrite(int in, const QString &sharedFolder);
    // The name both files share without their ending (empty before keepForRewrite).
    QString rewriteName() const { return m_base; }
    int oldHandle() const { return m_oldFd; }
    // Closes the files and leaves them where they are: a rewrite left for the next take-in needs them.
    void leave();
    // Closes and removes the files (their lines are no longer needed).
    void remove();
    // Leaves its lines, and a tail the copy kept behind them, for the clerk (they are nowhere else:
    // input, which another program wrote, or with replaced renamed another file over) in the clerk's
    // own folder, under a name that no later run takes for a work file, readable by this account
    // alone; that name, or nothing when the file could not be kept so on the disk (errno set; the
    // file is closed, and stays under path(), where no take-in removes it and the next one keeps its
    // lines; where the disk refused the mark that says so too, see markedAsKept()).
    std::optional<QString> keep(const QString &input, bool replaced);
    // The first step of keep(), taken on its own as soon as the file's lines are known to be nowhere
    // else (before the last of them are written into it): the file says so, and for which input, so
    // that no take-in after a kill removes it as a killed run's file; the next one keeps its lines
    // and names them. Done once; keep() does it where it was not done.
    void markKept(const QString &input, bool replaced);
    // Whether keep() marked the file as holding lines kept for the clerk: unmarked, a run's file that
    // could not be kept is taken by the next take-in for a killed run's, and removed.
    bool markedAsKept() const { return m_markedAsKept; }
    int handle() const { return m_fd; }

private:
    // The files made as base + ".rw" / ".old"; in >= 0: beside the database, with in's rights.
    bool setAside(int in, const QByteArray &base);
    int m_fd = -1, m_oldFd = -1;
    QString m_path, m_base;
    QByteArray m_buffer;
    qint64 m_length = 0;
    int m_error = 0;
    QList<QPair<qint64, qint64>> m_runs;
    bool m_mapped = true;
    bool m_markedAsKept = false;
    bool m_markTried = false, m_keptReadOnly = false;   // markKept() done; marked by its rights alone
};

// The clerk's own work files that killed runs left in workFolder: each one no run holds (its lock) is
// removed, marked or not (its mark may have failed), for its lines are still in its input; so are the
// files of a rewrite (".rw", ".old") whose name and whose mark's token no pending row holds any more
// (inRows: the names and the tokens the rows hold). Nothing else is looked at; a file marked as
// holding lines kept for the clerk (the attribute, or a run's file in the clerk's own folder its owner
// may not write) and the files spare (runs' own, which they could not keep, named to the clerk) stay.
void removeLeftWorkFiles(const QString &workFolder, const QStringList &inRows = {}, const QStringList &spare = {});
// The lines of this clerk's runs whose inputs another program wrote, which those runs could not keep
// for the clerk (their work files in workFolder, under a work file's name, that no run holds and no
// pending row names): kept now in the clerk's own folder as a run keeps them; the texts for the
// clerk, naming each input and where its lines are (or, where they cannot be kept yet, where they
// wait). The files spare are not looked at.
QStringList keepLeftLines(const QString &workFolder, const QStringList &inRows, const QStringList &spare = {});
// What the clerk is told where lines not taken in cannot be kept in the clerk's own folder (error:
// why): they wait in the file where, and the next take-in keeps them (for a run's own file, the first
// of the next choice of files: TakeInContext::leftLinesFiles).
QString linesWaitText(const QString &where, int error);
// What the clerk is told where they cannot be kept and the file where they lie could not be marked as
// holding them either: the first take-in of the next choice of files removes it, so the clerk must
// move it elsewhere first.
QString linesAtRiskText(const QString &where, int error);
// The files of lines kept for this clerk (in the clerk's own folder) that no box has named yet: those
// a take-in killed between keeping them and its box left. The texts for the clerk, each naming the
// input and where its lines are; none for a file named in told already.
QStringList untoldKeptLines(const QStringList &told);
// The boxes naming the files of lines kept since the last call (and those untoldKeptLines found) have
// been shown: no take-in names them again.
void keptLinesTold();
// The names of the rewrites' files that pending rows hold and the tokens of their marks (nothing when
// the database cannot say).
QStringList rewriteFilesInRows(dao::Database &db);

// An unfinished rewrite of the input open on in (read-write and locked exclusively), found by the mark
// the input carries and the pending row of the database the mark names, finished before anything is
// read (and the file read from its start after it). Empty when the input carries no mark or the
// rewrite was finished; otherwise the text for the clerk: the input found changed by another program
// (left as it is, its mark removed, the lines kept in the clerk's own folder and named: it is then
// taken in as it is), or, with *refused, a rewrite that cannot be finished yet (the text says what
// must happen first; the input must not be taken in).
QString finishMarkedRewrite(dao::Database *db, int in, const QString &path, bool *refused);
// The pending rows of rewrites whose input is gone, replaced by another file, or no longer carries
// the mark naming the row (a take-in killed after its commit, then its input removed or another file
// renamed over it): their lines, which no input holds now, are kept in the clerk's own folder and the
// row goes; the texts for the clerk, naming each input, why and where its lines are. A row whose input
// holds exactly its lines without a mark (its run killed between the mark's removal and the row's
// delete), under its name or renamed in its folder, proven by the row's digests, goes without a
// word; a row whose input carries its mark, under its name or another in its folder, or that this
// account cannot look at, stays. takingIn: the name of the file the clerk takes
// in, who is told where a row of that name has lost its lines file as well as its input.
QStringList settleLeftRewrites(dao::Database &db, const QString &takingIn = QString());
// True when the open input carries the mark of a rewrite (or a mark that cannot be read).
bool carriesRewriteMark(int in);

// The input of a run, open from its first read until after its rewrite, reached as every file a
// clerk names (the one link walk: a link another account placed is refused, ELOOP) and locked all
// that time: both kinds of lock a program that writes it may take (flock, and a record lock of fcntl
// held by this open of the file, so that no other descriptor closed in this process drops it),
// exclusive where the run may rewrite it, shared otherwise: a program that locks the file to write it
// waits, and so does a run of another clerk that would rewrite it.
class InputFile {
public:
    enum class Opened { Done, Failed, Busy };   // Busy: another program held a lock all the wait
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
        // Opens path (its name as filenames::decodeName holds it) for reading, and with forReplacing also
    // for writing where the clerk may, and locks it. Failed sets errno; a non-regular file is EINVAL,
    // a link of another account ELOOP.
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
// The most a run reads between two commits while another program writes its input and its commits
// wait until what was read doubled (InputWatch::commitDue); the lines read since the last commit
// wait in memory meanwhile.
inline constexpr qint64 TakeInUnjudgedBytes = qint64(64) << 20;

// What the run read of its input: the file open (and locked) since the first read, how much of it,
// and a check of those bytes, by which the file is judged before it is replaced.
struct InputAsRead {
    int fd = -1;
    qint64 length = 0;       // the bytes read
    quint64 device = 0, inode = 0;
    ReadCheck check{ReadCheck::Key()};   // of the bytes read
    static std::optional<InputAsRead> of(int fd, qint64 length, const ReadCheck &check);
};
// The digest of bytes that another run judges (the mark, the pending row): SHA-1, in hexadecimal.
QByteArray digestOfBytes(const QByteArray &bytes);

// The steps of a rewrite, for tests that stop a run inside one. Each says what a kill there leaves:
// - Marking: the mark is about to be set (an answer other than 0 makes it fail with that error: the
//   row is rolled back, the rows are committed and the input is left whole);
// - Marked: row written, input marked, nothing committed: the next run finds a mark whose row was
//   never committed, finds the input's bytes untouched, removes the mark and takes the input in;
// - Committed: rows and pending row committed and on the disk, nothing of the input changed yet;
// - Tail: bytes appended since the read are about to be kept in the row (at = their length);
// - TailKept: they are kept in the row, on the disk, and the mark does not name them yet (at = the
//   tail's length);
// - Written: a stretch of the copy written over the input (at = bytes written);
// - Cutting: the input's mark says it is about to be cut (an answer other than 0 makes the cut fail
//   with that error);
// - Cut: the input is cut behind the lines, on the disk;
// - Unmarked: the input's mark is gone, its row not yet (the next take-in of any file finds the input
//   holding exactly the row's lines and deletes the row).
// From Committed to Unmarked, the next run of any clerk that opens the input finishes the copy.
enum class CopyStep { Marking, Marked, Committed, Tail, TailKept, Written, Cutting, Cut, Unmarked };

// Test seams, empty in the program: after the run's last read of its input, before the input is
// judged and its rewrite written; after each step of a rewrite or of its repair; before each read of
// the input by its rewrite (its preparation, copy, proofs and finishing; at: where it reads); a
// failure (errno) of the next read of an input; a failure of such a read of the input again (its
// proofs, its rewrite; at: where it reads): an errno, or -1 for an end met early; the wait for the input's locks in milliseconds (0:
// InputLockWaitMs); a kernel that gives no notices of writes to the input; the bytes of each read of
// the input, the run's own and those that read it again (its proofs, its rewrite), by which the
// reading a take-in costs is counted.
struct TakeInSeams {
    static std::function<void()> &afterLastRead();
    static std::function<void(qint64 at)> &inputRead();
    static std::function<int(CopyStep step, qint64 at)> &copyStep();
    static std::function<int()> &readFailure();
    static std::function<int(qint64 at)> &inputReadFailure();
    static int &lockWaitMs();
    static bool &withoutNotices();
    static std::function<void(qint64 bytes)> &inputBytesRead();
};

// The outcome of a rewrite of an input.
struct Replacement {
    QString failure;             // empty: the input holds exactly the lines kept (and what was appended)
    int number = 0;              // with a failure: its number (NlError::fileErrorNumber, or the database's)
    bool leftForRepair = false;  // with a failure: the input keeps its mark and the database its row; the
                                 // next run of any clerk that opens it finishes the rewrite
    bool inputChanged = false;   // then: the copy changed bytes of the input
    bool copied = false;         // then: the input holds exactly the lines kept, only its mark is left
    bool cut = false;            // then: the input was cut behind the lines kept (it holds exactly them
                                 // as it stands), the cut not known to be on the disk
    // Another program changed the input after the run's last read: renamed another file over it or
    // removed it (Replaced), or wrote other bytes where the run read (Rewritten). It is left as it is.
    enum class Found { AsRead, Replaced, Rewritten };
    Found found = Found::AsRead;
    bool ok() const { return failure.isEmpty() && found == Found::AsRead; }
};


// What another program did to a run's input while the run read it, until its commit: nothing to the
// bytes read (appending behind them is no change of them), wrote into it or cut it (Rewritten),
// renamed another file over its name (Replaced), removed it (Removed) or renamed it away (Moved);
// Unproven: the bytes could not be read again to tell (errno kept in InputWatch::error()).
enum class InputChange { None, Rewritten, Replaced, Removed, Moved, Unproven };

// The run's watch over its input, set before its first read. Every commit of the run's rows is made
// only once judge() proved that every byte read so far is still the file's and its name still leads
// to it: the kernel's notice of each write to the file (inotify: a write, a cut, a rename), its
// length, modification time and links, and the read that ended short of the length the file had at
// the start (a cut seen by the read). Where any of these says something happened, or the kernel
// gives no notices, the bytes read are read again against the run's check of them; a change found
// stays found.
class InputWatch {
public:
    InputWatch() = default;
    ~InputWatch();
    InputWatch(const InputWatch &) = delete;
    InputWatch &operator=(const InputWatch &) = delete;
    void start(int fd, const QString &path);
    // A read of the input gave its end after readSoFar bytes.
    void noteEnd(qint64 readSoFar);
    // markedByRun: the run's own mark was set on the file since its last read (which changed its
    // change time) and the rewrite's pass over it proved the bytes read since.
    InputChange judge(const InputAsRead &read, bool markedByRun = false);
    // After each read of the run (length: all it read so far, check: the run's check of those bytes):
    // whether they are still the file's bytes. Where the notices and the file's length and times say
    // no write came since the last judge() that proved the file, they are proven as they stand (a
    // write sets the times before its bytes reach the file; the change time no program can set
    // back); where one did, the bytes since the last proof stay unproven until they are read again
    // against the check, which is done each time what was read has doubled since that proof (at
    // once where the file is shorter than what was read), and by judge(): another program appending
    // all the while costs at most about twice the reading.
    // Bytes found otherwise are a change (Rewritten), and the bytes read since the last proof may be
    // the other program's. Without notices nothing is proven here but by the bytes read again. Its
    // name is judged by judge() alone: the bytes read through the file open are its bytes still.
    InputChange afterRead(qint64 length, const ReadCheck &check);
    // Whether a commit after length bytes read, sinceCommit of them since the last commit, is due:
    // where judge() would read the bytes again (a write seen since it last proved them, or no
    // notices), only once what was read has doubled since that proof or sinceCommit reached
    // TakeInUnjudgedBytes, so that the commits' proofs read the file a few times in all, not once
    // each.
    bool commitDue(qint64 length, qint64 sinceCommit) const;
    // How many of the first bytes read the last judgement that found the file as read proved to be
    // its bytes: once a change is found, these are all that was read of the file as it was.
    qint64 proven() const { return m_proven; }
    // The change another proof found (the rewrite's preparation): kept as found (read: what was read,
    // for the bytes read of a file removed or renamed).
    InputChange found(Replacement::Found found, const InputAsRead *read = nullptr);
    int error() const { return m_error; }

private:
    InputChange gone();
    // Of a file removed or renamed: the bytes read since the last proof proven through the file open.
    void proveKept(const InputAsRead &read);
    // The notices queued since the last look: a write or cut (written), a rename or removal (named).
    struct Notices {
        bool written = false, named = false;
    };
    Notices drainNotices();
    int m_fd = -1, m_notify = -1, m_error = 0;
    QString m_path;
    qint64 m_startSize = 0, m_proven = 0;
    qint64 m_judged = 0;   // what judge() last proved
    // The file's times at the last look: its modification time, and its change time, which no
    // program can set back (a write through a memory map whose time was set back as it was changes it).
    qint64 m_mtimeSec = 0, m_mtimeNsec = 0, m_ctimeSec = 0, m_ctimeNsec = 0;
    bool timesChanged(const struct stat &st, bool changeTime) const;
    void noteTimes(const struct stat &st);
    bool m_cut = false;
    bool m_nameNoticed = false;   // a notice of a rename or removal drained by afterRead, for judge()
    bool m_readBefore = false;    // afterRead has judged a read before
    bool m_writeSeen = false;     // afterRead saw a write since the last judgement that proved the file
    bool m_unproven = false;      // a write seen since the last proof: the bytes read since are unproven
    InputChange m_change = InputChange::None;
};


// The rewrite of one input by a run, in two halves around the run's last commit.
// What a run proved of its input by its own check as it prepared the rewrite (kept in the process,
// never stored): the check of all it read, and of the bytes behind the last stretch the lines reach
// (those the cut drops); and of the input as read from its start, and of the lines and tail from
// theirs, up to where each batch of the copy ends, by which a batch is proven at once.
struct RunProof {
    ReadCheck::Key key;
    QPair<quint64, quint64> whole, behind;
    QList<QPair<qint64, QPair<quint64, quint64>>> readTo, linesTo;
};

class InputRewrite {
public:
    InputRewrite() = default;
    // Inside the run's last transaction on db (open, outermost): the input open on in (read-write and
    // locked) still the file at path and its first read.length bytes still those read, the work file
    // (the lines to keep, each with where it lies in the input) kept on the disk for the rewrite, the
    // pending row of its rewrite written into the transaction and the input marked with it, on the
    // disk. Otherwise nothing is written nor marked, and result() says why: found, or a failure (the
    // input is then left whole).
    void prepare(dao::Database &db, int in, const QString &path, const InputAsRead &read, WorkFile &work);
    bool prepared() const { return m_id > 0; }
    // The transaction was rolled back (its commit failed): the input never changed; its mark goes.
    void dropMark();
    // After the commit: the database on the disk, then the copy over the input, the cut behind the
    // lines, the mark removed and the row deleted.
    // The input found another program's file (result().found): its mark is gone, and the row goes
    // here, once the caller kept the run's lines for the clerk.
    Replacement complete(dao::Database &db);
    void forgetRow(dao::Database &db);
    const Replacement &result() const { return m_result; }

private:
    int m_in = -1;
    qint64 m_id = 0;
    QString m_path;
    quint64 m_device = 0, m_inode = 0;   // of the file read
    Replacement m_result;
    WorkFile *m_work = nullptr;
    // The pending row as this run committed it (the copy obeys this, never a row read back, which
    // any account that may write the database could have changed) and the mark it set.
    std::shared_ptr<PendingRewrite> m_pending;
    QByteArray m_mark;
    std::optional<RunProof> m_proof;
};

}  // namespace Jorv_GetData
