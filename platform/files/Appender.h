#pragma once
// Appending to a file under its lock, with a repair record on the file itself. No method throws;
// the destructor of an append not committed cuts the file back to its old length.
//
// The record is the extended attribute "user.nalo5.append" of the file:
//   "<length before> - <sum> <identity> <reach> <own> [b<start> h<head>]... b<block start> m<mount> h<head>
//   <length>:<digest>..." while the run writes (the pairs before: the blocks since the last sync),
//   "<length before> <final length> <sum> <identity> ..." once its bytes are synced, removed after;
//   behind the lengths, " <from>:k<end> <to>:<digest>" for each stopped run's range the run keeps on
//   (StoppedRange; lengths below the length before, so a reader that knows none passes them by).
// <sum> is the SHA-256 (hex) of the 64 KiB (or fewer, at the start) just before the length before,
// read under the lock when the run opens the file. <identity> names the very file the record was
// set on (inode number, the inode's generation, the file's birth time), so a copy that carries the
// record (cp -a, rsync -X, tar --xattrs, a move to another file system) is never cut by it.
// The record, with the bytes before the length before, is synced before the run's first byte is
// written: whatever a kill or a power cut leaves after it, the record that names the old end is on
// the disk. Before each block the run brings it up to the block (not synced: a journalled file
// system keeps it no later than the length the block gives the file): <reach>, the furthest length
// the block takes the file to; <own>, 0 once the run saw another program's bytes after the old end;
// and the lengths a kill or a power cut may stop the run at (the length last synced, the page
// boundaries and block ends since, up to the block's end) with the digest of the run's bytes up to
// each; <block start>, where the block was to begin; <head>, its first 64 bytes (in hex), to find
// it where another program's ">>" put it; <mount>, the boot and the mount the file is
// written through (the same mount at the repair: no power cut came since, only a kill). Before
// that, the block's room is taken on the disk, so that a full disk fails the run before the block's
// first byte; a write that takes less than its block stops the run. Each block is one write of the callers' whole records,
// so another program's ">>" lands between records, never inside one; a block is at most 64 KiB, so
// one write() of a caller longer than that goes in pieces that end at line ends where it has them.
// Before every fourth block the run's bytes so far are synced, and the record names every mark
// since, so that a power cut leaves the file at a length the record names. A run that holds the file's lock obeys a record
// only when it names this file, its run had not finished and the bytes before the length before
// still give its sum, and only as far as the file's bytes give a mark's digest: the run's bytes up to
// the longest such mark, and NUL bytes behind them, are cut away; NUL bytes at the file's end are
// removed; whatever else follows (another program's ">>") is never cut, and repaired() tells what
// the file holds: the run's bytes with another program's behind them, or a range that may hold both
// (no mark proven, or another program's bytes among the run's), or NUL bytes among data, which
// refuse the append (see repair() for each state). Behind what a stopped run left, the run's first
// record begins on a line of its own (a line end first where the file ends inside a line). Any other record (a copy's, a finished append's whose record could not be removed,
// a file since rewritten or changed in place before its start) cuts nothing; the ranges a record of
// this file names (and, where only the bytes before its start changed, the run's bytes its digests
// prove) are kept or told all the same. A record that cannot be
// applied (the cut-back fails, the bytes it covers cannot be read) stops the append with nothing
// written. A file this account may write but not read is not appended to (its record could not be
// read). An append-only or immutable file is not appended to: a failure could not be cut back (its
// flags are read before the first byte). Where no record can be set (a file system without
// extended attributes or whose files have no generation nor birth time, a full disk) the run
// appends without a kill repair: a failure is still cut back by the run itself. A failure the run
// outlives cuts only the run's own last bytes, never another program's behind them. Where even that
// cut-back fails, the record names what the file then holds, so the next run cuts it. Without a
// working lock nothing is appended, since two unlocked runs cutting back their own failures would
// cut each other's records.
// A record planted by an account that may write the file (so could write its bytes too) is obeyed
// like the program's own; one whose permission was withdrawn since is the limit that remains.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include "common/FileName.h"
#include "platform/files/FileSteps.h"

namespace safefile {

// A stopped run's whole bytes left in the file with another program's behind them (from `from` to
// `to`, the other program's up to `end`), and the digest that proves them the run's. Kept on the
// repair record of every run after it until one finishes (and so tells the clerk of them), so that
// a second stop never loses them. A range whose bytes no longer give its digest (changed in place
// since), or several ranges merged where the record has no room for each, is carried on as one to
// tell only (`to` its end, the digest all zeros, which no bytes give): never kept as a run's, told
// by every run after it as one that may hold both programs' bytes until one finishes.
struct StoppedRange {
    qint64 from = -1;
    qint64 to = -1;
    qint64 end = -1;
    QByteArray digest;
};

class Appender {
public:
    // Busy: another run held the lock all the wait. NoLock: the file system gives no lock (errno
    // says why). Unrepaired: the file holds a killed run's append that could not be cut back
    // (errno says why; EILSEQ: NUL bytes among data, repaired() says where). Failed: errno says why. Nothing is written to the file but for Done.
    // AppendOnly: the file takes only appends or no change (its flags), so a failure could not be
    // cut back (errno EPERM).
    enum class Opened { Done, Failed, Busy, NoLock, Unrepaired, AppendOnly };
    Appender() = default;
    ~Appender();
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    // Opens the file path names (through its links of this account and of root, never another
    // account's: ELOOP; made with the umask's mode when missing, its folder synced so that the name
    // lasts a power cut (Failed when that sync fails), and removed again when the append is
    // refused), asks judge about the file opened (Failed, errno as the judge leaves it, when it
    // refuses), waits at most waitMs for its lock, repairs what a killed run left and sets this
    // run's record.
    // A missing file is made unnamed (O_TMPFILE, with the folder's group rights) and takes its name
    // only in commit(), whole and synced: no other program or clerk ever opens it half made, and a
    // run that fails or is killed leaves no name behind. Where the name was made by another run
    // meanwhile, commit() appends the bytes to that file as to any existing one.
    Opened open(const QString &path, int waitMs, const FileJudge &judge = {});
    // Holds every byte back until commit() (set before open()): the bytes wait in an unnamed file of
    // their own, so that a caller that fails before commit() (a record it cannot build) leaves
    // nothing in the file, whatever another program appended meanwhile. Only commit()'s copy of them
    // meets another program's ">>", a kill or a full disk, as any append does.
    void setHoldBack(bool holdBack) { m_holdBack = holdBack; }
    bool write(const QByteArray &bytes);   // errno set on failure
    // Syncs the new bytes and retires the record; false (the file cut back) when that fails.
    bool commit();
    // Cuts the file back to its old length and removes the record.
    void rollBack();
    // What open() found of a stopped run, as its record vouches for it (the digests of the run's
    // bytes at the lengths it could stop at, never a length alone):
    //  - Cut: every byte after `length` was the run's or what the file system left in their place
    //    (NUL bytes): the file is back at `length`;
    //  - Left: the run's bytes from `length` to `runEnd` are proven, and another program's bytes
    //    follow up to `end`: nothing of them cut;
    //  - InDoubt: the bytes from `length` to `end` (from `runEnd` where the run's bytes up to it are
    //    proven) may hold the run's (a block that landed behind another program's ">>" included),
    //    another program's and, where a power cut may have left the length on the disk ahead of the
    //    data (oldContents), whatever the disk held before; the record cannot tell them apart:
    //    nothing of them cut. Only bytes that can be no one's but another program's are told as its
    //    (Left);
    //  - Refused: as InDoubt, with NUL bytes among them (from `nulAt`) that a power cut left where
    //    data did not reach the disk; they cannot be removed without the bytes behind them, so the
    //    append was refused (open() answers Unrepaired, errno EILSEQ).
    // nulBytes: NUL bytes removed from the file's end (what a power cut left for lost data, where the
    // run's bytes may have been; never after a kill alone, where they are some program's data).
    enum class Found { Cut, Left, InDoubt, Refused };
    struct Repair {
        QByteArray file;
        qint64 length;
        Found found = Found::Cut;
        qint64 runEnd = -1;
        qint64 end = -1;
        qint64 nulBytes = 0;
        qint64 nulAt = -1;
        // InDoubt, Refused: whether the range may also hold what the disk held before (a power cut
        // may have come; false where the file system was not mounted again since the stop, so only
        // a kill stopped the run).
        bool oldContents = false;
        // Left: the run that followed held back bytes that begin with whole records of the stopped
        // run's (the same records again, as an export of the same rows gives them, or the first of
        // them): it kept those, up to keptTo, and appended only the rest (keptAll: it had no more),
        // so no record is in the file twice. From keptTo to runEnd the stopped run's bytes stay its.
        bool resumed = false;
        qint64 keptTo = -1;
        bool keptAll = false;
        // Kept after another range this run kept, as the records that follow those (stops in a row).
        bool keptAfter = false;
        // Left: the range was found on the record of a later run that stopped too (it kept it on).
        bool earlier = false;
        // Left: the bytes before the stopped run's start were changed in place since (by another
        // program): its bytes, proven by their own digests, are kept and told, never cut.
        bool changedBefore = false;
        bool cut() const { return found == Found::Cut; }
    };
    QList<Repair> repaired() const { return m_repaired; }
    QByteArray target() const { return m_target; }
    // Whether this run set a record, or writes a file that has no name yet (false: a kill during
    // the append is not repaired). A run holding its bytes back sets its record in commit(), before
    // its first byte: until then a stopped run's record stays on the file.
    bool recorded() const { return m_recorded || m_unnamed; }
    // After a failed write() or commit(): whether the file could not be cut back, so it holds part
    // of this run's bytes (up to leftLength()) until the next append cuts them.
    bool leftUnfinished() const { return m_leftUnfinished; }
    qint64 leftLength() const { return m_leftLength; }
    // Whether the record names what was left, so that the next append cuts it (false: a file
    // system without extended attributes, a disk too full for the record); the file's length
    // before this run's bytes.
    bool leftRecorded() const { return m_leftRecorded; }
    // Whether the run's bytes were left (all or the first of them) because another program's bytes
    // follow them: they cannot be cut without those.
    bool leftBehindOthers() const { return m_leftBehindOthers; }
    qint64 oldLength() const { return m_oldLength; }
    // Where leftBehindOthers(): the end of the run's bytes when they are all the run's from the old
    // end on, another program's behind them (-1 where another program's bytes lie among them too).
    qint64 leftRunEnd() const { return m_leftRunEnd; }
    // After a failed commit() of a file this run made: it took its name with every byte, but its
    // folder could not be synced, so a power cut may take it away (the name is kept all the same).
    bool namedUnsynced() const { return m_namedUnsynced; }
    // After a failed open(), write() or commit() (errno ENOSPC): the file had no room for even the
    // smallest repair record (its attributes' room taken, or the disk full), so nothing of the run
    // was written unrecorded; a stopped run's record on the file stays as it was.
    bool noRecordRoom() const { return m_noRecordRoom; }

private:
    Opened openOnce(int waitMs, bool *again);
    Opened openExisting(int waitMs);
    bool put(const QByteArray &bytes);
    bool copyStage();
    qint64 keptOfStopped(const StoppedRange &range, int stage, qint64 size, const QByteArray &tail, qint64 offset) const;
    bool link(bool *elsewhere);
    bool recordRun();
    Opened repair(int attempt = 0);
    bool setRecord(qint64 finalLength);
    bool storeRecord(qint64 finalLength, qint64 reach, QList<QPair<qint64, QByteArray>> *digests,
                     const QList<QPair<qint64, QByteArray>> *least, std::optional<Step> step);
    QList<StoppedRange> carriedRanges(bool finished) const;
    QByteArray recordText(qint64 finalLength, qint64 reach, const QList<QPair<qint64, QByteArray>> &digests) const;
    QList<QPair<qint64, QByteArray>> carryDigest(const char *bytes, qint64 size);
    bool writeBlock(const QByteArray &block);
    void giveUp();
    void release();
    QByteArray m_target;
    QByteArray m_buffer;
    int m_fd = -1;
    qint64 m_oldLength = 0;
    bool m_recorded = false;
    bool m_made = false;   // this run made the file
    bool m_unnamed = false; // ... and it has no name yet (O_TMPFILE): commit() gives it the name
    bool m_holdBack = false;
    bool m_recordDeferred = false;   // held back: the run's record is set by commit(), before its first byte
    int m_stage = -1;      // the held-back bytes (an unnamed file), copied into the file by commit()
    qint64 m_staged = 0;
    int m_waitMs = 0;
    // The stopped runs' ranges open() found proven (Left), kept on this run's record until it ends.
    QList<StoppedRange> m_stopped;
    // How many of them the record names one by one (the rest merged into one to tell only): fewer
    // where the file system had no room for the record.
    int m_rangeRoom = 8;
    // The stopped runs' ranges the held-back bytes begin with (from `from`, kept bytes of them, at
    // offset of this run's bytes), one after another; kept and not written again.
    struct Kept {
        qint64 from;
        qint64 to;
        qint64 kept;
        qint64 offset;
    };
    QList<Kept> m_kept;
    bool m_resumeAll = false;  // every one of this run's bytes was kept
    QByteArray m_sum;      // the record's checksum of the bytes before m_oldLength
    QByteArray m_identity; // the file's, as the record names it
    QByteArray m_chain;    // the digest of this run's bytes up to the last page boundary they reach
    QByteArray m_partial;  // this run's bytes after it
    QList<QPair<qint64, QByteArray>> m_marks;   // the marks since the run's bytes were last synced
    int m_blocksSinceSync = 0;
    qint64 m_written = 0;  // the file's length after the run's last byte
    qint64 m_extentStart = 0; // where the run's last bytes with no other program's between start
    qint64 m_firstByte = -1;  // where the run's first byte went (-1: none written yet)
    qint64 m_blockStart = 0;  // where the block the record last announced was to begin
    QByteArray m_mount;       // the mount the file is written through (see mountOf)
    QByteArray m_blockHead;   // the first bytes of the block the record last announced
    QList<QPair<qint64, QByteArray>> m_heads;   // the blocks before it since the last sync: start, first bytes
    QByteArray m_lineEnd;     // written before the run's first record behind a stop's remains ending inside a line
    bool m_own = true;     // no other program's bytes after the old end
    bool m_leftBehindOthers = false;
    bool m_leftUnfinished = false;
    bool m_leftRecorded = false;
    qint64 m_leftLength = 0;
    qint64 m_leftRunEnd = -1;
    bool m_namedUnsynced = false;
    bool m_noRecordRoom = false;
    int m_unsyncedError = 0;
    QList<Repair> m_repaired;
    filenames::LinkWalk m_walk;
    FileJudge m_judge;
};

// The clerk's text for an append open() refused with NoLock, Unrepaired or AppendOnly (error:
// errno then).
QString appendRefusalText(Appender::Opened how, const QString &file, int error);
// The clerk's text for an append whose write() or commit() failed (error: errno then): why, and
// when the file could not be cut back, what it now holds and whether the next append removes it.
QString appendFailureText(const Appender &appender, const QString &file, int error);
// The clerk's text for what open() found of a stopped run (repaired()).
QString appendRepairText(const Appender::Repair &repair);
// The errors that say a file system gives no lock at all (rather than a lock held by another).
bool isLockMissing(int error);

}  // namespace safefile
