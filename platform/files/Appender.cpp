// Appending to a file that other programs and clerks share (an export that appends, the take-in's
// logs). Promises: no byte of another program is ever removed or overwritten; a run that stops for
// any reason leaves nothing of its own in the file, or a repair record on the file itself that the
// next append obeys (cutting what it proves is the stopped run's, or keeping it where another
// program's bytes follow and telling the clerk where); a file the run makes appears under its name
// only whole; a full disk refuses a block before its first byte. Where each part lives:
//  - the record: Record, readRecord, recordText/setRecord/removeRecord; the identity of the very file
//    (identityOf) and the mount a kill is told by (mountOf); the digests of the run's bytes at each
//    length a stop may leave (chained, carryDigest, digestsOfFile);
//  - the door and the lock: open, openExisting, openOnce (a missing file made unnamed, O_TMPFILE),
//    lockWhole (both kinds a receiver may hold), the refusals (appendRefusalText);
//  - the repair of a stopped run, state by state: repair, with scanNulBytes, mayHoldBlock,
//    onlyOthersFollow, cutWhileStill, and what the clerk reads of it (appendRepairText);
//  - the bytes: write (held back into the stage, or put), copyStage and keptOfStopped (a stopped
//    run's whole records kept, not written twice), writeBlock (room, record, one write a block);
//  - the end: commit (sync, final length, record removed), link (a made file takes its name),
//    rollBack (the run's own last bytes cut, never another program's) and appendFailureText.
#include "platform/files/Appender.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileSteps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <vector>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace safefile {
namespace {

const char RecordName[] = "user.nalo5.append";
// How many bytes before the old end the record's checksum covers.
constexpr qint64 SummedBytes = 64 * 1024;

// The run's bytes are written in blocks that end on a page boundary of the file (but the last),
// so that a kill, which stops a write at a page boundary, leaves the file at a length the record
// holds a digest for.
constexpr qint64 PageBytes = 4096;
constexpr qint64 BlockBytes = 64 * 1024;
// The run's bytes are synced before every fourth block: the record names every mark since (at most
// 65, some 2 KB, within the room a file system gives an attribute).
constexpr int BlocksBetweenSyncs = 4;
// How many of a block's first bytes the record keeps, to find the block where another program's
// ">>" put it.
constexpr qint64 HeadBytes = 64;

struct Record {
    qint64 before = -1;
    qint64 finalLength = -1;   // -1 while its run writes
    QByteArray sum;            // of the bytes just before `before`, as checksumBefore gives it
    QByteArray identity;       // of the file the record was set on, as identityOf gives it
    qint64 reach = -1;         // the furthest length the run's bytes may have taken the file to
    bool own = false;          // whether every byte from `before` to `reach` was to be the run's own
    qint64 blockStart = -1;    // where the block the record last announced was to begin (-1: not told)
    QByteArray mount;          // the mount the run wrote through, as mountOf gives it (empty: not told)
    QByteArray head;           // the first bytes of that block (at most HeadBytes; empty: not told)
    QList<QPair<qint64, QByteArray>> heads;   // where each block named since the last sync began, its first bytes
    QList<QPair<qint64, QByteArray>> digests;   // lengths the run may stop at, each with runDigest's value
    QList<StoppedRange> stopped;   // earlier stopped runs' ranges the run kept on
};

// How many earlier stopped runs' ranges a record keeps on (the record's room is a few KB).
constexpr int KeptRanges = 8;

// What tells this file from any other, a copy of it above all: its inode number, the generation
// the file system gave that inode and the file's birth time (each "-" where the file system keeps
// none). A copy, a restored backup or a new file that takes a freed inode has another.
QByteArray identityOf(int fd)
{
    QByteArray id;
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0)
        return QByteArray();
    id = QByteArray::number(quint64(sx.stx_ino)) + ':';
    int generation = 0;
    id += ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0 ? QByteArray::number(uint(generation)) : QByteArray("-");
    id += ':';
    id += (sx.stx_mask & STATX_BTIME) ? QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' +
                                            QByteArray::number(uint(sx.stx_btime.tv_nsec))
                                      : QByteArray("-");
    return id;
}

// Whether an identity tells the file from one that later takes its inode number (a file restored
// in place, a new file): only with a generation or a birth time does it.
bool isStrongIdentity(const QByteArray &identity)
{
    const QList<QByteArray> parts = identity.split(':');
    return parts.size() == 3 && (parts[1] != "-" || parts[2] != "-");
}

// Which mount of which boot the file is written through: the boot's id and the mount's id, which
// the kernel never gives again while it runs (empty where it tells none). A record that names the
// mount its file is read through now was set since that mount was made: the file system has not
// been mounted again since, so no power cut came between, only a kill, which the page cache
// outlives (the file holds every byte the run wrote, and nothing but what programs wrote). Not so
// on a file system another machine serves (its server may lose its power while the mount stays):
// there none is told.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif
QByteArray mountOf(int fd)
{
    static const QByteArray boot = [] {
        QByteArray id;
        const int f = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        char text[64] = {};
        const ssize_t n = f >= 0 ? ::read(f, text, sizeof text - 1) : -1;
        if (f >= 0)
            ::close(f);
        for (ssize_t i = 0; i < n; ++i)
            if (std::isxdigit(static_cast<unsigned char>(text[i])))
                id += text[i];
        return id.size() == 32 ? id : QByteArray();
    }();
    // NFS, SMB (both kinds), CIFS, FUSE, 9P, Ceph, AFS (both kinds), Coda, NCP.
    static const unsigned long served[] = {0x6969,     0xFE534D42, 0xFF534D42, 0x517B,     0x65735546, 0x01021997,
                                           0x00c36400, 0x5346414F, 0x6B414653, 0x73757245, 0x564c};
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0 ||
        std::find(std::begin(served), std::end(served), static_cast<unsigned long>(fs.f_type)) != std::end(served))
        return QByteArray();
    struct statx sx {};
    if (boot.isEmpty() || ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID_UNIQUE, &sx) != 0 ||
        !(sx.stx_mask & STATX_MNT_ID_UNIQUE))
        return QByteArray();
    return boot + '.' + QByteArray::number(quint64(sx.stx_mnt_id));
}

// The digest of the bytes a run appends: each piece (the bytes between two page boundaries of the
// file, the first from the old end) chained into the digest of the pieces before it; the digest at a
// length inside a page is that of its chain at the page's start with the page's bytes up to it.
// 16 hex digits. It does not depend on how the run cut its bytes into writes.
QByteArray chained(const QByteArray &digest, const char *piece, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(digest);
    hash.addData(QByteArrayView(piece, size));
    return hash.result().left(8).toHex();
}

const QByteArray &noDigest()
{
    static const QByteArray none(16, '0');
    return none;
}

qint64 nextPage(qint64 at)
{
    return (at / PageBytes + 1) * PageBytes;
}

// size bytes of the file from at; false (errno set, EIO for a file that ends before) when they
// cannot all be read.
bool readWholeAt(int fd, char *to, qint64 size, qint64 at)
{
    for (qint64 got = 0; got < size;) {
        const ssize_t n = ::pread(fd, to + got, size_t(size - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        got += n;
    }
    return true;
}

// The digests of the file's bytes from `from` at each of lengths (ascending, none before from), read
// back; nothing (errno set) when they cannot be read.
std::optional<QList<QByteArray>> digestsOfFile(int fd, qint64 from, const QList<qint64> &lengths)
{
    QList<QByteArray> digests;
    QByteArray chain = noDigest();
    qint64 pieceStart = from;
    QByteArray bytes;
    for (const qint64 length : lengths) {
        // The whole pieces before length carried into the chain, a block of them at a read.
        while (nextPage(pieceStart) <= length) {
            const qint64 end = qMin(length / PageBytes * PageBytes, pieceStart + BlockBytes) / PageBytes * PageBytes;
            const qint64 readEnd = qMax(end, nextPage(pieceStart));
            bytes.resize(readEnd - pieceStart);
            if (!readWholeAt(fd, bytes.data(), bytes.size(), pieceStart))
                return std::nullopt;
            for (qint64 at = pieceStart; at < readEnd;) {
                const qint64 next = nextPage(at);
                chain = chained(chain, bytes.constData() + (at - pieceStart), next - at);
                at = next;
            }
            pieceStart = readEnd;
        }
        bytes.resize(length - pieceStart);
        if (!readWholeAt(fd, bytes.data(), bytes.size(), pieceStart))
            return std::nullopt;
        digests.append(length == pieceStart ? chain : chained(chain, bytes.constData(), bytes.size()));
    }
    return digests;
}

// The checksum (SHA-256, in hex) of the SummedBytes bytes (or fewer, at the start) that end at end.
// Nothing (errno set) when they cannot be read: fd not open for reading, an I/O error, a file shorter.
std::optional<QByteArray> checksumBefore(int fd, qint64 end)
{
    const qint64 from = qMax<qint64>(0, end - SummedBytes);
    QByteArray bytes(end - from, Qt::Uninitialized);
    if (!readWholeAt(fd, bytes.data(), bytes.size(), from))
        return std::nullopt;
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Where the file's bytes from `from` to `size` end once NUL bytes at their end are left off (end,
// no less than from), and the first NUL byte before that (firstNul, -1 for none).
struct NulScan {
    qint64 end = 0;
    qint64 firstNul = -1;
};

std::optional<NulScan> scanNulBytes(int fd, qint64 from, qint64 size)
{
    NulScan scan{from, -1};
    QByteArray bytes;
    for (qint64 at = from; at < size;) {
        bytes.resize(qMin(BlockBytes, size - at));
        if (!readWholeAt(fd, bytes.data(), bytes.size(), at))
            return std::nullopt;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\0')
                scan.end = at + i + 1;
            else if (scan.firstNul < 0)
                scan.firstNul = at + i;
        }
        at += bytes.size();
    }
    // The first NUL byte, when it lies at the end with all the others, is none among the data.
    if (scan.firstNul >= scan.end)
        scan.firstNul = -1;
    return scan;
}

// What goes before a run's first record for it to begin on a line of its own: nothing when the file
// is empty or ends with a line end, else the line end its last lines have ("\r\n" where none is seen
// in its last 4 KiB). Nothing (errno set) when the bytes cannot be read.
std::optional<QByteArray> lineEndBefore(int fd, qint64 end)
{
    const qint64 from = qMax<qint64>(0, end - PageBytes);
    QByteArray bytes(end - from, Qt::Uninitialized);
    if (!readWholeAt(fd, bytes.data(), bytes.size(), from))
        return std::nullopt;
    if (bytes.isEmpty() || bytes.endsWith('\n'))
        return QByteArray();
    const qsizetype last = bytes.lastIndexOf('\n');
    return last > 0 && bytes[last - 1] != '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

// Cuts the file back to `to` only while it is still `size` bytes long, the length its bytes were
// judged at: another program's ">>" since (reading the bytes back can take a while) is never cut.
// False with errno EAGAIN when the file grew; the length is read again after the fault step, so the
// one window left is between that read and the cut.
bool cutWhileStill(int fd, qint64 size, qint64 to)
{
    if (injectedFault(Step::Truncate))
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_size != size) {
        errno = EAGAIN;
        return false;
    }
    return ::ftruncate(fd, off_t(to)) == 0;
}

// Whether the bytes from `from` to `size` may hold the start of a block whose first bytes are head
// (all of them, or where a kill stopped its write at the file's next page boundary, those before
// it), beginning behind `from`: where another program's ">>" came before the block's write. True
// where that cannot be looked at (head not told, too many bytes to read).
bool mayHoldBlock(int fd, qint64 from, qint64 size, const QByteArray &head)
{
    if (head.isEmpty() || size - from > 64 * 1024 * 1024)
        return true;
    QByteArray bytes(size - from, Qt::Uninitialized);
    if (!readWholeAt(fd, bytes.data(), bytes.size(), from))
        return true;
    for (qint64 q = from + 1; q < size; ++q) {
        const qint64 m = qMin<qint64>(head.size(), nextPage(q) - q);
        if (q + m <= size && std::memcmp(bytes.constData() + (q - from), head.constData(), size_t(m)) == 0)
            return true;
    }
    return false;
}

// Takes room on the disk for size more bytes at the file's end, before they are written, so that a
// full disk (or a quota) refuses them before their first byte: fallocate keeping the file's length,
// taken again behind another program's bytes that came meanwhile. Where the file system takes no
// fallocate, the free room it tells must hold them (a sound look, though another program may take
// that room before the write: a short write then stops the run). False with errno set.
bool reserveRoom(int fd, qint64 size)
{
    if (injectedFault(Step::Reserve))
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return false;
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, off_t(size)) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EOPNOTSUPP && errno != ENOSYS)
                return false;
            struct statvfs fs {};
            if (::fstatvfs(fd, &fs) != 0)
                return true;   // nothing to tell the room by: the write tells
            const quint64 unit = fs.f_frsize > 0 ? fs.f_frsize : fs.f_bsize;
            const quint64 free = (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * unit;
            // The block's units, one more where it starts inside a unit partly used, and one for the
            // file system's own records of them.
            if (free < (quint64(size) / unit + 2) * unit) {
                errno = ENOSPC;
                return false;
            }
            return true;
        }
        struct stat now {};
        if (::fstat(fd, &now) != 0)
            return false;
        if (now.st_size == st.st_size)
            return true;
    }
    return true;   // the file keeps growing: the room taken last lies close behind its end
}

// Whether the bytes from `proven` (a length the record proves, bytes other than NUL behind it) up
// to `size` can only be another program's. A power cut can leave a length on the disk ahead of the
// data (ext4 in writeback mode, ext2): the file's blocks past the proven bytes may then hold whatever
// the disk held before, which looks like any data. The length a stop leaves is one of the record's
// marks, so the run's bytes (or such old contents in their place) reach past `proven` only up to a
// mark behind it, and another program's ">>" begins there. Its bytes alone follow `proven` when no
// mark lies behind it within the file, or when the next mark lies in the very block of the file
// system that holds the proven bytes' end: that block was written, so it holds no old contents, and
// the run's bytes up to the mark would have proven it.
bool onlyOthersFollow(int fd, const Record &record, qint64 proven, qint64 size)
{
    std::optional<qint64> next;
    for (const auto &[length, digest] : record.digests)
        if (length > proven && (!next || length < *next))
            next = length;
    if (record.reach > proven && (!next || record.reach < *next))
        next = record.reach;
    if (!next || size < *next)
        return true;
    // The smallest unit a file system allocates (where it cannot be read, the smallest of any).
    struct statvfs fs {};
    const qint64 block = ::fstatvfs(fd, &fs) == 0 && fs.f_frsize > 0 ? qint64(fs.f_frsize) : 512;
    return proven % block != 0 && *next <= (proven / block + 1) * block;
}

// Whether a block the record names begins at `at`, its first bytes there (a block written,
// whatever another program changed in place behind them since).
bool blockThere(int fd, const Record &record, qint64 at)
{
    for (const auto &[start, head] : record.heads) {
        QByteArray bytes(head.size(), Qt::Uninitialized);
        if (start == at && !head.isEmpty() && readWholeAt(fd, bytes.data(), bytes.size(), at) && bytes == head)
            return true;
    }
    return false;
}

// Whether a piece of the run's bytes after `proven` is still there where the record put it: a page
// (or the part of one up to a mark) whose digest, chained from the record's own digest at its start,
// gives the record's digest at its end. The run's bytes lie there, whatever another program changed
// in place before them since (within a block's first bytes too). Nullopt on an I/O error.
std::optional<bool> laterPieceThere(int fd, const Record &record, qint64 proven, qint64 size)
{
    QList<QPair<qint64, QByteArray>> marks = record.digests;
    std::sort(marks.begin(), marks.end());
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < marks.size(); ++i) {
        const auto &[from, chain] = marks[i];
        const auto &[to, digest] = marks[i + 1];
        // The chain is the digest at a mark only at a page boundary (elsewhere a part page is in it).
        if (from <= proven || to > size || to <= from || from % PageBytes != 0 || to > nextPage(from))
            continue;
        bytes.resize(to - from);
        if (!readWholeAt(fd, bytes.data(), bytes.size(), from))
            return std::nullopt;
        if (chained(chain, bytes.constData(), bytes.size()) == digest)
            return true;
    }
    return false;
}

enum class RecordState { None, Found, Unreadable, Unsupported };

// The record on fd's file. Unreadable (errno set) when the file may hold one this run cannot read.
RecordState readRecord(int fd, Record *record)
{
    char text[4096] = {};
    const ssize_t n = ::fgetxattr(fd, RecordName, text, sizeof text - 1);
    if (n < 0) {
        if (errno == ENODATA)
            return RecordState::None;
        if (errno == ENOTSUP)
            return RecordState::Unsupported;
        if (errno == ERANGE) {   // longer than any record this program makes: nothing to cut by
            *record = Record{};
            return RecordState::Found;
        }
        return RecordState::Unreadable;
    }
    // "<length before> <final length or -> <checksum> <identity> <reach> <own> [b<block start>]
    // [m<mount>] [h<the block's first bytes, in hex>] [<length>:<digest>]..."
    const QList<QByteArray> parts = QByteArray(text, n).split(' ');
    const bool whole = parts.size() >= 6;
    bool okBefore = false, okFinal = whole && parts[1] == "-", okReach = false;
    record->before = whole ? parts[0].toLongLong(&okBefore) : -1;
    record->finalLength = okFinal ? -1 : (whole ? parts[1].toLongLong(&okFinal) : -1);
    record->sum = whole ? parts[2] : QByteArray();
    record->identity = whole ? parts[3] : QByteArray();
    record->reach = whole ? parts[4].toLongLong(&okReach) : -1;
    record->own = whole && parts[5] == "1";
    bool okDigests = whole && (parts[5] == "1" || parts[5] == "0");
    qsizetype i = 6;
    for (; whole && i < parts.size() && (parts[i].startsWith('b') || parts[i].startsWith('m') || parts[i].startsWith('h'));
         ++i) {
        if (parts[i].startsWith('m')) {
            record->mount = parts[i].mid(1);
            continue;
        }
        if (parts[i].startsWith('h')) {
            record->head = QByteArray::fromHex(parts[i].mid(1));
            record->heads.append({record->blockStart, record->head});
            continue;
        }
        bool okStart = false;
        record->blockStart = parts[i].mid(1).toLongLong(&okStart);
        okDigests = okDigests && okStart;
    }
    // An earlier stopped run's range kept on, as two such pairs that lie before the record's own
    // length before (which a reader that knows no ranges passes by): "<from>:k<end, 15 hex digits>"
    // "<to>:<digest of the bytes from there>" (a digest has no "k").
    const auto pair = [&](qsizetype at, qint64 *length, QByteArray *digest) {
        const qsizetype colon = parts[at].indexOf(':');
        bool okLength = false;
        *length = colon > 0 ? parts[at].left(colon).toLongLong(&okLength) : -1;
        *digest = parts[at].mid(colon + 1);
        return okLength && digest->size() == 16;
    };
    for (; whole && i < parts.size(); ++i) {
        qint64 length = -1;
        QByteArray digest;
        okDigests = pair(i, &length, &digest) && okDigests;
        StoppedRange range;
        range.from = length;
        bool okEnd = false;
        if (digest.startsWith('k') && (range.end = digest.mid(1).toLongLong(&okEnd, 16), okEnd) && i + 1 < parts.size() &&
            pair(i + 1, &range.to, &range.digest) && range.from < range.to && range.to <= range.end) {
            record->stopped.append(range);
            ++i;
            continue;
        }
        record->digests.append({length, digest});
    }
    if (!okBefore || !okFinal || !okReach || !okDigests || record->before < 0 || record->sum.size() != 64)
        *record = Record{};   // not a record this program made: nothing to cut by
    return RecordState::Found;
}

bool removeRecord(int fd)
{
    if (injectedFault(Step::Journal))
        return false;
    return ::fremovexattr(fd, RecordName) == 0 || errno == ENODATA;
}

// Whether the file takes only appends or no change at all (its flags), so that it cannot be cut.
bool hasFlagsAgainstCutting(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

// Whether st, a file found in folder, is one another account may have put there for this one to
// write into: a folder every account may write where only a file's owner may remove it (sticky and
// writable for others, as /tmp), and a file neither this account's nor the folder owner's (nor a
// hard link to such a file). Such a file is refused as the kernel refuses it to an open that may
// make it (">>") where it protects regular files; a folder only a group may write is its clerks'.
bool isPlantedForOthers(int folder, const struct stat &st)
{
    struct stat in {};
    return ::fstat(folder, &in) == 0 && (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH) && st.st_uid != in.st_uid &&
           st.st_uid != ::geteuid();
}

bool hasFlagsAgainstCutting(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool flagged = fd >= 0 && hasFlagsAgainstCutting(fd);
    if (fd >= 0)
        ::close(fd);
    return flagged;
}

}  // namespace

bool isLockMissing(int error)
{
    return error == ENOLCK || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

namespace {

// An exclusive lock on the whole file, bound to this open of it, of both kinds a receiver may hold
// while it reads or empties the file: an open-file-description lock (which NFS and SMB clients hand
// to the server, so runs on other machines wait for it too, and which a process's POSIX lock of the
// file also holds off) and a flock(2) lock. Held only when both are free: one taken while the other
// is held is let go again before the pause, so that no receiver waits on a half-taken pair. Tried
// until waitMs have passed. A file system that gives no lock of either kind is NoLock.
Appender::Opened lockWhole(int fd, int waitMs)
{
    if (injectedFault(Step::Lock))
        return isLockMissing(errno) ? Appender::Opened::NoLock : Appender::Opened::Failed;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        int rc = ::fcntl(fd, F_OFD_SETLK, &whole);
        if (rc == 0) {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
            if (rc == 0)
                return Appender::Opened::Done;
            keepErrno([&] {
                whole.l_type = F_UNLCK;
                ::fcntl(fd, F_OFD_SETLK, &whole);
            });
            if (errno == EWOULDBLOCK)
                errno = EAGAIN;
        }
        if (isLockMissing(errno))
            return Appender::Opened::NoLock;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return Appender::Opened::Failed;
        if (waited.elapsed() >= waitMs || injectedFault(Step::LockWait))
            return Appender::Opened::Busy;
        // Another program appends: waited as a statement waits for its lock (the windows answer,
        // Esc gives up).
        if (const dao::LockWaitStep step = dao::lockWaitStep()) {
            if (!step(20))
                return Appender::Opened::Busy;
        } else {
            const struct timespec pause = {0, 20 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
}

}  // namespace

QString appendRefusalText(Appender::Opened how, const QString &file, int error)
{
    if (how == Appender::Opened::NoLock)
        return QStringLiteral("ﾌｧｲﾙ [%1] はﾛｯｸできないため、追加書込みしませんでした。(%2)")
            .arg(file, isLockMissing(error) ? QStringLiteral("置き場所のﾌｧｲﾙ ｼｽﾃﾑ がﾛｯｸに対応していません。")
                                            : NlError::runTimeErrorText(NlError::fileErrorNumber(error)));
    if (how == Appender::Opened::AppendOnly)
        return QStringLiteral("ﾌｧｲﾙ [%1] は追加のみ (または変更不可) の属性を持ち、書込みに失敗したとき元に戻せないため、"
                              "追加書込みしませんでした。")
            .arg(file);
    if (error == EILSEQ)
        return QStringLiteral("ﾌｧｲﾙ [%1] には停電などで失われた ﾃﾞｰﾀ の跡 (NUL ﾊﾞｲﾄ) が他の ﾃﾞｰﾀ の間に残っているため、"
                              "追加書込みしませんでした。")
            .arg(file);
    const QString why = NlError::runTimeErrorText(NlError::fileErrorNumber(error));
    return QStringLiteral("ﾌｧｲﾙ [%1] には中断された前回の追加書込みが残っていますが、取り消せませんでした。"
                          "追加書込みはしていません。(%2)")
        .arg(file, why);
}

QString appendFailureText(const Appender &appender, const QString &file, int error)
{
    if (appender.namedUnsynced())
        return QStringLiteral("ﾌｧｲﾙ [%1] を作成して書き込みましたが、ﾌｫﾙﾀﾞ を同期できなかったため、停電などのときに"
                              "ﾌｧｲﾙ ごと失われることがあります。(%2)")
            .arg(file, NlError::runTimeErrorText(NlError::fileErrorNumber(error, file)));
    QString text = QStringLiteral("ﾌｧｲﾙ [%1] に追加書込みできませんでした。(%2)")
                       .arg(file, NlError::runTimeErrorText(NlError::fileErrorNumber(error, file)));
    // No room for the repair record: the run stopped rather than write what a kill would leave
    // for good.
    if (appender.noRecordRoom())
        text = QStringLiteral("ﾌｧｲﾙ [%1] に追加書込みできませんでした。中断に備える記録 (拡張属性) を ﾌｧｲﾙ に付ける余地が"
                              "ありません (他の ﾌﾟﾛｸﾞﾗﾑ が付けた拡張属性が場所を取っているか、ﾃﾞｨｽｸ がいっぱいです)。"
                              "記録のない書込みは中断したときに取り除けないため、書き込みをやめました。")
                   .arg(file);
    if (appender.leftBehindOthers() && appender.leftRunEnd() > appender.oldLength())
        text += QStringLiteral("\r\n書きかけの ﾃﾞｰﾀ (先頭から %1 ﾊﾞｲﾄ より後ろ、%2 ﾊﾞｲﾄ まで) の後ろに他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだため、"
                               "書きかけの ﾃﾞｰﾀ を取り除けませんでした。ﾌｧｲﾙ は %3 ﾊﾞｲﾄ です。%4")
                    .arg(appender.oldLength())
                    .arg(appender.leftRunEnd())
                    .arg(appender.leftLength())
                    .arg(appender.leftRecorded() ? QStringLiteral("次に同じ ﾃﾞｰﾀ を追加書込みするときは、残った ﾃﾞｰﾀ の続きから書き込みます。")
                                                 : QString());
    else if (appender.leftBehindOthers())
        text += QStringLiteral("\r\n書きかけの ﾃﾞｰﾀ の後ろに他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだため、書きかけの ﾃﾞｰﾀ の一部"
                               "(先頭から %1 ﾊﾞｲﾄ より後ろ) を取り除けませんでした。ﾌｧｲﾙ は %2 ﾊﾞｲﾄ です。")
                    .arg(appender.oldLength())
                    .arg(appender.leftLength());
    else if (appender.leftUnfinished() && appender.leftLength() <= appender.oldLength())
        text += QStringLiteral("\r\n書きかけの ﾃﾞｰﾀ は取り除きましたが、ﾌｧｲﾙ を同期できなかったため、"
                               "停電などのときに戻ることがあります。%1")
                    .arg(appender.leftRecorded() ? QStringLiteral("そのときは次の追加書込みのときに取り除かれます。")
                                                 : QString());
    else if (appender.leftUnfinished() && appender.leftRecorded())
        text += QStringLiteral("\r\n書きかけの ﾃﾞｰﾀ を取り消せなかったため、ﾌｧｲﾙ は %1 ﾊﾞｲﾄ になっています。"
                               "次の追加書込みのときに取り除かれます。")
                    .arg(appender.leftLength());
    else if (appender.leftUnfinished())
        text += QStringLiteral("\r\n書きかけの ﾃﾞｰﾀ を取り消せなかったため、ﾌｧｲﾙ は %1 ﾊﾞｲﾄ になっています。"
                               "先頭から %2 ﾊﾞｲﾄ より後ろは書きかけの ﾃﾞｰﾀ で、取り除かれずに残ります。")
                    .arg(appender.leftLength())
                    .arg(appender.oldLength());
    return text;
}

QString appendRepairText(const Appender::Repair &repair)
{
    const QString file = filenames::decodeName(repair.file);
    if (repair.cut())
        return QStringLiteral("中断された前回の追加書込みを取り消しました。(%1 ﾊﾞｲﾄ までに戻しました)\r\n%2")
            .arg(repair.length)
            .arg(file);
    // Bytes the record cannot tell apart: the stopped run's, another program's, and, where a power
    // cut may have left the file's length ahead of its data, what the disk held before.
    const auto inDoubt = [&](qint64 from) {
        return (repair.oldContents
                    ? QStringLiteral("先頭から %1 ﾊﾞｲﾄ より後ろ (%2 ﾊﾞｲﾄ まで) には、中断された前回の追加書込みの ﾃﾞｰﾀ、"
                                     "他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ ﾃﾞｰﾀ、停電などで ﾃﾞｨｽｸ に残っていた古い ﾃﾞｰﾀ が"
                                     "混ざっている可能性があります。区別できないため、取り除いていません。")
                    : QStringLiteral("先頭から %1 ﾊﾞｲﾄ より後ろ (%2 ﾊﾞｲﾄ まで) には、中断された前回の追加書込みの ﾃﾞｰﾀ と"
                                     "他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ ﾃﾞｰﾀ が混ざっている可能性があります。"
                                     "区別できないため、取り除いていません。"))
            .arg(from)
            .arg(repair.end);
    };
    QString text;
    const bool runLeft = repair.runEnd > repair.length;
    if (repair.resumed) {
        // Kept as this run's first records: all of the stopped run's bytes, or those up to keptTo
        // (the rest stays the stopped run's); the rest of this run's appended, or none left.
        const qint64 keptTo = repair.keptTo >= 0 ? repair.keptTo : repair.runEnd;
        const QString rest = repair.keptAll ? QStringLiteral("今回の ﾃﾞｰﾀ はすべてその中にあるため、何も追加していません。")
                                            : QStringLiteral("続きだけを追加しました。");
        if (keptTo >= repair.runEnd)
            text = QStringLiteral("中断された前回の追加書込みの ﾃﾞｰﾀ (先頭から %1 ﾊﾞｲﾄ より後ろ、%2 ﾊﾞｲﾄ まで) は今回の ﾃﾞｰﾀ の始めと"
                                  "同じため、そのまま残しました。%3")
                       .arg(repair.length)
                       .arg(repair.runEnd)
                       .arg(rest);
        else
            text = QStringLiteral("中断された前回の追加書込みの ﾃﾞｰﾀ (先頭から %1 ﾊﾞｲﾄ より後ろ、%2 ﾊﾞｲﾄ まで) のうち、%3 ﾊﾞｲﾄ までは"
                                  "今回の ﾃﾞｰﾀ の始めと同じため、そのまま残しました。%4%3 ﾊﾞｲﾄ より後ろ (%2 ﾊﾞｲﾄ まで) は"
                                  "前回の追加書込みの ﾃﾞｰﾀ のまま残っています。")
                       .arg(repair.length)
                       .arg(repair.runEnd)
                       .arg(keptTo)
                       .arg(rest);
        // Kept after an earlier range kept (stops in a row): the same as what follows it in this run.
        if (repair.keptAfter)
            text.replace(QStringLiteral("今回の ﾃﾞｰﾀ の始めと"), QStringLiteral("今回の ﾃﾞｰﾀ のうち、前に残した ﾃﾞｰﾀ の続きと"));
        if (repair.changedBefore && repair.end > repair.runEnd)
            text += QStringLiteral("その後ろ (%1 ﾊﾞｲﾄ まで) の ﾃﾞｰﾀ もそのまま残っています。").arg(repair.end);
        else if (!repair.changedBefore)
            text += QStringLiteral("その後ろ (%1 ﾊﾞｲﾄ まで) は他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ ﾃﾞｰﾀ です。").arg(repair.end);
    } else if (runLeft) {
        text = QStringLiteral("中断された前回の追加書込みの ﾃﾞｰﾀ が残っています (先頭から %1 ﾊﾞｲﾄ より後ろ、%2 ﾊﾞｲﾄ まで)。")
                   .arg(repair.length)
                   .arg(repair.runEnd);
        if (repair.changedBefore)
            text += QStringLiteral("その前の ﾃﾞｰﾀ が他の ﾌﾟﾛｸﾞﾗﾑ に書き換えられているため、取り除いていません。") +
                    (repair.end > repair.runEnd
                         ? QStringLiteral("その後ろ (%1 ﾊﾞｲﾄ まで) の ﾃﾞｰﾀ も取り除いていません。").arg(repair.end)
                         : QString());
        else
            text += repair.found == Appender::Found::Left
                        ? QStringLiteral("後ろに他の ﾌﾟﾛｸﾞﾗﾑ が書き込んだ ﾃﾞｰﾀ があるため、取り除いていません。")
                        : inDoubt(repair.runEnd);
    } else if (repair.found == Appender::Found::Left) {
        text = QStringLiteral("中断された前回の追加書込みの ﾃﾞｰﾀ は残っていません。");
    } else {
        text = inDoubt(repair.length);
    }
    if (repair.earlier)   // found on the record of a run that stopped after it
        text.replace(QStringLiteral("前回の追加書込み"), QStringLiteral("以前の追加書込み"));
    if (repair.nulBytes > 0)
        text += QStringLiteral("ﾌｧｲﾙ の末尾にあった停電などで失われた ﾃﾞｰﾀ の跡 (NUL ﾊﾞｲﾄ %1 個) を取り除きました。")
                    .arg(repair.nulBytes);
    if (repair.found == Appender::Found::Refused)
        text += QStringLiteral("先頭から %1 ﾊﾞｲﾄ より後ろに停電などで失われた ﾃﾞｰﾀ の跡 (NUL ﾊﾞｲﾄ) があり、"
                               "後ろの ﾃﾞｰﾀ を消さずには取り除けないため、追加書込みしませんでした。")
                    .arg(repair.nulAt);
    return text + QStringLiteral("\r\n") + file;
}

Appender::~Appender()
{
    rollBack();
}

Appender::Opened Appender::open(const QString &path, int waitMs, const FileJudge &judge)
{
    rollBack();
    m_repaired.clear();
    m_namedUnsynced = false;
    m_noRecordRoom = false;
    m_judge = judge;
    // The name is walked once; the file is then opened in the folder the walk ended in, never
    // through a link another account placed (ELOOP).
    if (!m_walk.walk(filenames::encodeName(path))) {
        m_target = filenames::encodeName(path);
        return Opened::Failed;
    }
    m_target = m_walk.place();
    if (m_walk.foreignLink()) {
        errno = ELOOP;
        return Opened::Failed;
    }
    m_waitMs = waitMs;
    const Opened opened = openExisting(waitMs);
    if (opened != Opened::Done || !m_holdBack || m_unnamed)
        return opened;
    // The held-back bytes wait in an unnamed file beside the file (on its disk), or in the temporary
    // folder where this account may not make one there.
    m_stage = ::openat(m_walk.folder(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_stage < 0)
        m_stage = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_stage < 0) {
        keepErrno([&] { rollBack(); });
        return Opened::Failed;
    }
    m_staged = 0;
    return Opened::Done;
}

Appender::Opened Appender::openExisting(int waitMs)
{
    // The name may be taken away between the open and the lock (a file removed by hand, or made
    // under its name where no unnamed file can be made and removed again): then the file now under
    // the name is opened again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool again = false;
        const Opened opened = openOnce(waitMs, &again);
        if (!again)
            return opened;
    }
    errno = EAGAIN;
    return Opened::Failed;
}

Appender::Opened Appender::openOnce(int waitMs, bool *again)
{
    m_made = false;
    m_recorded = false;
    m_recordDeferred = false;
    m_stopped.clear();
    m_rangeRoom = KeptRanges;
    m_kept.clear();
    m_resumeAll = false;
    // Anything but a regular file (a device, a FIFO, a folder) is refused before it is opened
    // (EISDIR for a folder, EINVAL for the rest).
    const int folder = m_walk.folder();
    const QByteArray last = m_walk.last();
    const char *name = last.constData();
    struct stat before {};
    if (::fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(before.st_mode)) {
        errno = S_ISDIR(before.st_mode) ? EISDIR : S_ISLNK(before.st_mode) ? ELOOP : EINVAL;
        return Opened::Failed;
    }
    // Non-blocking, so that a FIFO put under the name since is not waited on: it is refused below.
    // Opened for reading too: the record and the bytes its checksum covers are read. A file this
    // account may write but not read is refused (EACCES): a killed run's record on it could be
    // neither read nor checked.
    if (injectedFault(Step::Open))
        return Opened::Failed;
    const int flags = O_APPEND | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    m_unnamed = false;
    m_fd = ::openat(folder, name, flags | O_RDWR);
    if (m_fd < 0 && errno == ENOENT) {
        // A missing file is made without a name: its rights and group are set, and its bytes written
        // and synced, before commit() gives it its name (another clerk's append never finds it half
        // made, and a run that stops leaves no name that another program may have opened).
        m_fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_made = true;
            m_unnamed = true;
        } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            // A file system that makes no unnamed file: made under its name, removed again when the
            // append is refused or fails with nothing in it.
            m_fd = ::openat(folder, name, flags | O_RDWR | O_CREAT | O_EXCL, 0666);
            if (m_fd >= 0)
                m_made = true;
            else
                *again = errno == EEXIST;   // made by another run since the first open
        }
    }
    if (m_fd < 0) {
        // An immutable file refuses the open itself: told as what it is.
        if (errno == EPERM && hasFlagsAgainstCutting(m_target)) {
            errno = EPERM;
            return Opened::AppendOnly;
        }
        return Opened::Failed;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISREG(st.st_mode) ? errno : EINVAL;
        giveUp();
        errno = why;
        return Opened::Failed;
    }
    // Another account's file where any account may put one: nothing goes into it.
    if (!m_made && isPlantedForOthers(folder, st)) {
        giveUp();
        errno = EACCES;
        return Opened::Failed;
    }
    // A file made here in a folder its group shares is that group's to append to as well.
    if (m_made && !takeFolderGroupRights(m_fd, folder)) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    // The file as it was opened is the one judged.
    if (m_judge && (errno = 0, !m_judge(m_fd, st))) {
        const int why = errno ? errno : EPERM;
        giveUp();
        errno = why;
        return Opened::Failed;
    }
    const Opened locked = lockWhole(m_fd, waitMs);
    if (locked != Opened::Done) {
        keepErrno([&] { giveUp(); });
        return locked;
    }
    // A file without a name is this run's alone: nothing to repair or record (a kill takes it away
    // whole). It is locked all the same, so that a file system that gives no lock is refused as
    // for any file, and another run waits for this one once the file has its name.
    if (m_unnamed) {
        m_identity.clear();
        m_oldLength = 0;
        m_sum.clear();
        m_lineEnd.clear();
        m_written = 0;
        m_extentStart = 0;
        m_firstByte = -1;
        m_blockStart = 0;
        m_blockHead.clear();
        m_heads.clear();
        m_mount.clear();
        m_own = true;
        m_chain = noDigest();
        m_partial.clear();
        m_marks.clear();
        m_blocksSinceSync = 0;
        return Opened::Done;
    }
    struct stat there {};
    if (::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino) {
        release();
        *again = true;
        return Opened::Failed;
    }
    // A file this run made lasts a power cut only once its folder is synced (syncing the file
    // itself need not keep its name): before the record and the first byte, so that the append
    // never reports bytes written to a file that a power cut may take away whole.
    if (m_made && !syncFolder(folder)) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    m_identity = identityOf(m_fd);
    const Opened repaired = repair();
    if (repaired != Opened::Done) {
        keepErrno([&] { giveUp(); });
        return repaired;
    }
    // A file that takes only appends (or no change at all) could not be cut back after a failure:
    // its flags are read before the first byte, and such a file is not appended to.
    if (hasFlagsAgainstCutting(m_fd)) {
        giveUp();
        errno = EPERM;
        return Opened::AppendOnly;
    }
    if (::fstat(m_fd, &st) != 0) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    m_oldLength = st.st_size;
    // The record lasts before the first byte does; where none can be set, the run goes on without.
    const std::optional<QByteArray> sum = checksumBefore(m_fd, m_oldLength);
    if (!sum) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    m_sum = *sum;
    // Behind what a stopped run left (its records, another program's, where NUL bytes were), the
    // run's records begin on a line of their own; elsewhere they follow the file's last byte.
    const bool behindStop = std::any_of(m_repaired.cbegin(), m_repaired.cend(), [](const Repair &r) { return !r.cut(); });
    const std::optional<QByteArray> lineEnd = behindStop ? lineEndBefore(m_fd, m_oldLength) : QByteArray();
    if (!lineEnd) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    m_lineEnd = *lineEnd;
    m_written = m_oldLength;
    m_extentStart = m_oldLength;
    m_firstByte = -1;
    m_blockStart = m_oldLength;
    m_blockHead.clear();
    m_heads.clear();
    m_mount = mountOf(m_fd);
    m_own = true;
    m_chain = noDigest();
    m_partial.clear();
    m_marks.clear();
    m_blocksSinceSync = 0;
    // A run that holds its bytes back writes none before commit(): its record is set there, so that
    // the record a stopped run left (its records kept, another program's behind them) stays on the
    // file until this run's first byte, and a run that never gets there (a row it cannot build, a
    // kill) leaves it for the next one to keep those records rather than write them twice.
    m_recordDeferred = m_holdBack;
    if (m_recordDeferred)
        return Opened::Done;
    if (!recordRun()) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    return Opened::Done;
}

// Sets this run's record, synced, before its first byte (replacing any a stopped run left). Where
// the file's identity is only its inode number, a file restored in place (which may take the same
// number) could not be told from this one: no record is set, so none is ever obeyed on such a file,
// and a kill or power cut leaves its bytes (a failure the run outlives is still cut back by the
// run). A file that takes no record goes on without one, and without a stopped run's record: that
// one would otherwise outlive this run. False with errno set.
bool Appender::recordRun()
{
    m_recordDeferred = false;
    if (!isStrongIdentity(m_identity)) {
        errno = ENOTSUP;
    } else if (setRecord(-1)) {
        if (injectedFault(Step::Sync) || ::fsync(m_fd) != 0) {
            // A record of nothing written: where it keeps stopped runs' ranges on, it stays for the
            // next run (the one it replaced would otherwise be lost with it).
            if (m_stopped.isEmpty())
                keepErrno([&] { removeRecord(m_fd); });
            return false;
        }
        m_recorded = true;
        return true;
    }
    // No room for even the smallest record (the file's attributes take the room, or the disk is
    // full): nothing is written, since no later run could take back what a kill left; a stopped
    // run's record stays as it is, so its ranges are neither dropped nor told less.
    if (errno == ENOSPC || errno == EDQUOT || errno == E2BIG) {
        m_noRecordRoom = true;
        return false;
    }
    if (errno != ENOTSUP && errno != EPERM && errno != EACCES)
        return false;
    const int error = errno;
    if (!m_stopped.isEmpty() && !removeRecord(m_fd))
        return false;
    errno = error;
    return true;
}

// Under the lock no other run appends to this file: a record on it is one a killed run left, or a
// stale one of a run that finished.
//
// What a stopped run leaves, and what is done with it. The record was synced with the bytes before
// the old end before the run's first byte was written, so it is on the disk whatever came after.
// Before every fourth block the run syncs its bytes so far; before each block it sets the record to
// the marks since the last sync: that length (on the disk), the page boundaries and block ends after
// it up to the block's end, each with the digest of the run's bytes up to it. That update is not synced, but a journalled file system keeps it no
// later than the file's length that the block's write makes (the length reaches the journal when the
// block's data is written back, after the update was made). So whatever a kill or a power cut
// stopped, the file holds the run's bytes up to one of the record's marks (a kill: the page cache
// keeps every byte; a power cut: the block's start at least, more where its pages were written back),
// or NUL bytes where the length reached the disk ahead of the data. A mark is obeyed only where the
// file's bytes from the old end give its digest: the record vouches for those bytes, never a length.
//  - A record of another file (a copy's, a file restored in place: its identity differs), or one on
//    a file whose identity is only an inode number (no such record is set: see open): stale,
//    dropped, nothing cut. One of a run that finished (its final length set): only the ranges it
//    did not keep, told and kept on. One whose bytes before the old end have changed since (changed
//    in place, or the file rewritten): nothing cut; its ranges, and the run's bytes its digests
//    prove, kept and told.
//  - Ranges kept on from earlier stops: each kept where its bytes give its digest, else told as a
//    range that may hold both programs' bytes and carried on to tell.
//  - The file no longer than the old end: nothing of the run reached it; dropped.
//  - The run's bytes proven up to a mark, nothing but NUL bytes behind it: all the run's, cut back to
//    the old end (Cut).
//  - NUL bytes at the file's end otherwise: where a power cut may have come (the file system mounted
//    again since the record was set) and the file ends within the record's reach, what it left where
//    data did not reach the disk; removed, told. Elsewhere another program's bytes, kept as any.
//  - The block the record announced last proven only at its start, other bytes behind: another
//    program's ">>" may have come between the record's update and the block's write, putting the
//    block behind those bytes; told as a range in doubt from the block's start (InDoubt).
//  - Proven up to a block's start or a page boundary inside it, with the block's first bytes there,
//    or a later page of the run's still there (laterPieceThere): the rest may be the run's block
//    changed in place since; told as a range in doubt, never as another program's bytes.
//  - After a kill alone (the record's mount is the file's now), the file holds only what programs
//    wrote: bytes behind the proven ones are another program's, never the disk's old contents.
//  - Proven up to a mark past the old end, other bytes behind it (another program's ">>" after the
//    stop): the run's bytes cannot be cut without those; nothing is cut, and the clerk is told where
//    the run's bytes lie and the other program's follow (Left). Where the bytes behind may also be
//    what the disk held before (a length on the disk ahead of the data, see onlyOthersFollow), they
//    are told as a range in doubt behind the run's (InDoubt). Proven only at the old end itself
//    (the run stopped before its first byte reached the file): nothing of the run is there; dropped.
//  - No mark proven, or another program's bytes among the run's (the run saw them: own 0): the
//    bytes after the old end cannot be told apart; nothing is cut, the clerk is told the range and
//    whose bytes may be in it (InDoubt), or, with NUL bytes among them, the append is refused with
//    that reason (Refused), the record kept.
Appender::Opened Appender::repair(int attempt)
{
    // The file grew while its bytes were judged, again and again: nothing cut, the record kept.
    if (attempt >= 16) {
        errno = EAGAIN;
        return Opened::Unrepaired;
    }
    Record record;
    switch (readRecord(m_fd, &record)) {
    case RecordState::None:
    case RecordState::Unsupported:
        return Opened::Done;
    case RecordState::Unreadable:
        return Opened::Failed;
    case RecordState::Found:
        break;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return Opened::Failed;
    const qint64 size = st.st_size;
    // known: the record is this file's, no longer than the file; applies: the bytes before
    // its start are also as the run saw them (else changed in place since: nothing is cut by it,
    // but every range it proves by its own digests is kept and told, see below).
    // A finished run's record (killed between its final length and its removal) names only the
    // ranges that run did not keep: told and kept on, as a stopped run's are.
    bool known = false, applies = false;
    if (record.before >= 0 && size >= record.before && isStrongIdentity(m_identity) && record.identity == m_identity) {
        const std::optional<QByteArray> sum = checksumBefore(m_fd, record.before);
        if (!sum)   // an I/O error: the record cannot be checked
            return Opened::Unrepaired;
        known = true;
        applies = *sum == record.sum;
    }
    // Earlier stopped runs' ranges the record kept on, their bytes still the digest's: told again,
    // and kept on, the record staying until this run's own replaces it (a run that never gets there
    // leaves them for the next one).
    for (qsizetype i = 0; known && attempt == 0 && i < record.stopped.size(); ++i) {
        const StoppedRange &range = record.stopped[i];
        if (range.end > record.before)
            continue;
        const std::optional<QList<QByteArray>> digest =
            range.digest == noDigest() ? QList<QByteArray>{noDigest()} : digestsOfFile(m_fd, range.from, {range.to});
        if (!digest)
            return Opened::Unrepaired;
        if (range.digest == noDigest() || digest->first() != range.digest) {
            // Bytes changed in place since (another program rewrote some), or a range to tell only:
            // no longer proven the stopped run's, never kept as this run's, but told as a range
            // that may hold both, and carried on to tell until a run finishes.
            Repair changed{m_target, range.from, Found::InDoubt, -1, range.end};
            changed.earlier = true;
            m_repaired.append(changed);
            m_stopped.append({range.from, range.end, range.end, noDigest()});
            continue;
        }
        m_stopped.append(range);
        Repair earlier{m_target, range.from, Found::Left, range.to, range.end};
        earlier.earlier = true;
        m_repaired.append(earlier);
    }
    // Nothing of the run after its length before, or a run that finished: only the ranges it kept
    // on, if any, to keep.
    if (!known || size == record.before || record.finalLength >= 0)
        return (known && !m_stopped.isEmpty()) || removeRecord(m_fd) ? Opened::Done : Opened::Failed;
    // The longest of the run's bytes that the record proves (its digest at a mark), -1 for none.
    qint64 proven = -1;
    QByteArray provenDigest;
    if (record.own) {
        QList<qint64> lengths;
        for (const auto &[length, digest] : record.digests)
            if (length > record.before && length <= size)
                lengths.append(length);
        std::sort(lengths.begin(), lengths.end());
        const std::optional<QList<QByteArray>> digests = digestsOfFile(m_fd, record.before, lengths);
        if (!digests)
            return Opened::Unrepaired;
        // The old end itself is proven when the run's block was its first.
        for (const auto &[length, digest] : record.digests)
            if (length == record.before && digest == noDigest())
                proven = length;
        for (qsizetype i = 0; i < lengths.size(); ++i)
            for (const auto &[length, digest] : record.digests)
                if (length == lengths[i] && digest == digests->at(i)) {
                    proven = lengths[i];
                    provenDigest = digest;
                }
    }
    // A kill alone (the file's mount the run's own): the file holds exactly what programs wrote, so
    // NUL bytes are some program's data and no old contents of the disk lie anywhere.
    const bool killedOnly = !record.mount.isEmpty() && record.mount == mountOf(m_fd);
    if (!applies) {
        // The bytes before the run's start changed in place since (or the file was rewritten):
        // nothing is cut by this record. The run's bytes its digests still prove are kept on and
        // told (the next export of the same rows keeps them), whatever follows them; with none
        // proven, the bytes after its start are told as a range that may hold both.
        Repair kept{m_target, record.before, Found::Left, proven, size};
        kept.changedBefore = true;
        if (proven > record.before)
            m_stopped.append({record.before, proven, size, provenDigest});
        else if (proven < record.before)
            kept = {m_target, record.before, Found::InDoubt, -1, size, 0, -1, !killedOnly};
        if (proven != record.before)
            m_repaired.append(kept);
        if (kept.found == Found::InDoubt)
            m_stopped.append({record.before, size, size, noDigest()});
        return !m_stopped.isEmpty() || removeRecord(m_fd) ? Opened::Done : Opened::Failed;
    }
    // The block the record announced last, not proven where it was to begin: where another
    // program's ">>" came between the record's update and the block's write, the block lies behind
    // those bytes, anywhere up to the file's end.
    // It lies there only where its first bytes do (a power cut that lost them lost the block's
    // records too, or left them where its first page did not reach the disk and later ones did).
    const bool displaced = record.own && record.blockStart >= 0 && proven == record.blockStart &&
                           proven < record.reach && size > proven && mayHoldBlock(m_fd, proven, size, record.head);
    const qint64 from = qMax(proven, record.before);
    const std::optional<NulScan> scan = scanNulBytes(m_fd, from, size);
    if (!scan)
        return Opened::Unrepaired;
    // NUL bytes at the end are what a power cut left where data did not reach the disk only where
    // the run's bytes may have been: up to the furthest length the record announced. Elsewhere (a
    // kill, or past that length) they are another program's bytes, kept as any other.
    const bool lostAtEnd = !killedOnly && scan->end < size && size <= record.reach;
    const qint64 dataEnd = lostAtEnd ? scan->end : size;
    Repair repair{m_target, record.before};
    repair.end = size;
    if (dataEnd == from && (proven >= record.before || lostAtEnd)) {
        // The run's bytes (or none the record proves) and NUL bytes a power cut left behind them:
        // all cut.
        if (!cutWhileStill(m_fd, size, record.before))
            return errno == EAGAIN ? this->repair(attempt + 1) : Opened::Unrepaired;
        if (injectedFault(Step::Sync) || ::fsync(m_fd) != 0)
            return Opened::Unrepaired;   // the record stays for a later run
        repair.end = record.before;
        m_repaired.append(repair);
        return !m_stopped.isEmpty() || removeRecord(m_fd) ? Opened::Done : Opened::Failed;
    }
    if (lostAtEnd) {
        if (!cutWhileStill(m_fd, size, scan->end))
            return errno == EAGAIN ? this->repair(attempt + 1) : Opened::Unrepaired;
        if (injectedFault(Step::Sync) || ::fsync(m_fd) != 0)
            return Opened::Unrepaired;
        repair.nulBytes = size - scan->end;
        repair.end = scan->end;
    }
    // NUL bytes among data where the run's bytes may have been, after a power cut: lost data that
    // cannot be removed without the bytes behind it.
    const qint64 runMayEnd = displaced ? size : record.reach;
    if (!killedOnly && scan->firstNul >= 0 && scan->firstNul < runMayEnd) {
        repair.found = Found::Refused;
        repair.nulAt = scan->firstNul;
        repair.runEnd = proven;
        repair.oldContents = true;
        m_repaired.append(repair);
        errno = EILSEQ;
        return Opened::Unrepaired;   // the record stays: it vouches for the same bytes next time
    }
    // The run's bytes further on, still there behind a change in place (a block's first bytes too).
    const std::optional<bool> later = laterPieceThere(m_fd, record, proven, repair.end);
    if (!later)
        return Opened::Unrepaired;
    if (displaced && repair.end > from) {
        // The announced block may lie among the bytes behind the proven ones, after another
        // program's: not told apart.
        repair.found = Found::InDoubt;
        repair.runEnd = proven > record.before ? proven : -1;
        repair.oldContents = !killedOnly;
    } else if (proven >= record.before && repair.end > proven && !killedOnly &&
               !onlyOthersFollow(m_fd, record, proven, size)) {
        // Old disk contents or another program's record behind the proven bytes: not told apart.
        repair.found = Found::InDoubt;
        repair.runEnd = proven > record.before ? proven : -1;
        repair.oldContents = true;
    } else if (proven >= record.before && proven < record.reach && repair.end > proven &&
               ((proven > record.before && proven % PageBytes == 0) || blockThere(m_fd, record, proven) || *later)) {
        // Proven only up to a page boundary inside the run's block, or at the start of the last
        // block with that block's first bytes there: the bytes behind may be the rest of the block,
        // changed in place since by another program, or another program's behind a write a kill
        // stopped at that page: not told apart.
        repair.found = Found::InDoubt;
        repair.runEnd = proven > record.before ? proven : -1;
        repair.oldContents = !killedOnly;
    } else if (proven > record.before) {
        repair.found = Found::Left;
        repair.runEnd = proven;
        // Kept on this run's record, which replaces this one (a run holding its bytes back sets it
        // in commit(): until then this record stays).
        // Kept on up to the file's end as it is now: behind NUL bytes cut off the end, the next
        // run starts there, and a range must end no later than that run's start to be read.
        m_stopped.append({record.before, proven, repair.end, provenDigest});
        m_repaired.append(repair);
        return Opened::Done;
    } else if (proven < 0) {
        repair.found = Found::InDoubt;
        repair.oldContents = !killedOnly;
    } else {
        // Nothing of the run reached the file: only NUL bytes removed from its end, if any, to tell.
        repair.found = Found::Left;
        repair.runEnd = record.before;
    }
    if (repair.found != Found::Left || repair.runEnd > record.before || repair.nulBytes > 0)
        m_repaired.append(repair);
    // A range in doubt is carried on to tell, as a changed one is: a run that stops before the clerk
    // sees it told (killed, or failing on a row) leaves it on its record for the next one.
    if (repair.found == Found::InDoubt)
        m_stopped.append({record.before, repair.end, repair.end, noDigest()});
    return !m_stopped.isEmpty() || removeRecord(m_fd) ? Opened::Done : Opened::Failed;
}

// The stopped runs' ranges the record carries, in the file's order: where there are more than it
// has room for, the last of them are merged into one range to tell only (never dropped untold).
QList<StoppedRange> Appender::carriedRanges(bool finished) const
{
    const int room = qMin(KeptRanges, m_rangeRoom);
    // A finished run's record names only those it did not keep whole as its own records.
    QList<StoppedRange> carried;
    for (const StoppedRange &range : m_stopped)
        if (!finished || std::none_of(m_kept.cbegin(), m_kept.cend(),
                                      [&](const Kept &k) { return k.from == range.from && k.kept == range.to - range.from; }))
            carried.append(range);
    std::sort(carried.begin(), carried.end(), [](const StoppedRange &a, const StoppedRange &b) { return a.from < b.from; });
    while (carried.size() > qMax(1, room)) {
        const StoppedRange last = carried.takeLast();
        const qint64 end = qMax(carried.last().end, last.end);
        carried.last() = {carried.last().from, end, end, noDigest()};
    }
    return carried;
}

QByteArray Appender::recordText(qint64 finalLength, qint64 reach, const QList<QPair<qint64, QByteArray>> &digests) const
{
    QByteArray text = QByteArray::number(m_oldLength) + ' ' +
                      (finalLength < 0 ? QByteArray("-") : QByteArray::number(finalLength)) + ' ' + m_sum + ' ' +
                      (m_identity.isEmpty() ? QByteArray("-") : m_identity) + ' ' + QByteArray::number(reach) + ' ' +
                      (m_own ? '1' : '0');
    // The blocks named since the last sync, each with its first bytes, the last one's last (a reader
    // that knows only the last block takes the last of each).
    for (const auto &[start, head] : m_heads)
        text += " b" + QByteArray::number(start) + " h" + head.toHex();
    text += " b" + QByteArray::number(m_blockStart);
    if (!m_mount.isEmpty())
        text += " m" + m_mount;
    if (!m_blockHead.isEmpty())
        text += " h" + m_blockHead.toHex();
    for (const auto &[length, digest] : digests)
        text += ' ' + QByteArray::number(length) + ':' + digest;
    for (const StoppedRange &r : carriedRanges(finalLength >= 0))
        text += ' ' + QByteArray::number(r.from) + ":k" + QByteArray::number(r.end, 16).rightJustified(15, '0') + ' ' +
                QByteArray::number(r.to) + ':' + r.digest;
    return text;
}

bool Appender::setRecord(qint64 finalLength)
{
    // A run that has not written yet may stop at its old end: the record vouches for that at once.
    QList<QPair<qint64, QByteArray>> digests;
    if (finalLength < 0)
        digests = {{m_oldLength, noDigest()}};
    return storeRecord(finalLength, finalLength < 0 ? m_written : finalLength, &digests, nullptr, Step::Journal);
}

// Sets the record. Where the file system has no room for it (a file system whose files keep their
// attributes in one small block, other programs' attributes on the file), it is made smaller without
// telling less, and set again, each try a step of its own: the marks of the blocks before this one
// (least: this block's own) go once the run's bytes so far are synced (the length synced is a mark
// of this block); then this block's first bytes (a stop at its start with other bytes behind is
// then told as a range in doubt, the block not looked for there); then the last stopped runs'
// ranges, one at a time, are merged into one range to tell only (the first ranges, which the next
// export's records begin with, stay to keep) down to one. False with errno set; where even the
// smallest record has no room, noRecordRoom() says so.
bool Appender::storeRecord(qint64 finalLength, qint64 reach, QList<QPair<qint64, QByteArray>> *digests,
                           const QList<QPair<qint64, QByteArray>> *least, std::optional<Step> step)
{
    for (;;) {
        const QByteArray text = recordText(finalLength, reach, *digests);
        if (!(step && injectedFault(*step)) && ::fsetxattr(m_fd, RecordName, text.constData(), size_t(text.size()), 0) == 0)
            return true;
        if (errno != ENOSPC && errno != E2BIG)
            return false;
        if (least && digests->size() > least->size()) {
            if (injectedFault(Step::Sync) || ::fdatasync(m_fd) != 0)
                return false;
            *digests = *least;
            m_marks = *least;
            m_heads.clear();
            m_blocksSinceSync = 1;
            continue;
        }
        if (finalLength < 0 && (!m_blockHead.isEmpty() || !m_heads.isEmpty())) {
            m_blockHead.clear();
            m_heads.clear();
            continue;
        }
        if (const qsizetype carried = carriedRanges(finalLength >= 0).size(); carried > 1) {
            m_rangeRoom = int(carried - 1);
            continue;
        }
        m_noRecordRoom = true;
        errno = ENOSPC;
        return false;
    }
}

QList<QPair<qint64, QByteArray>> Appender::carryDigest(const char *bytes, qint64 size)
{
    QList<QPair<qint64, QByteArray>> marks{
        {m_written, m_partial.isEmpty() ? m_chain : chained(m_chain, m_partial.constData(), m_partial.size())}};
    for (qint64 at = m_written, end = m_written + size; at < end;) {
        const qint64 next = qMin(end, nextPage(at));
        const char *piece = bytes + (at - m_written);
        if (m_partial.isEmpty() && next % PageBytes == 0 && at % PageBytes == 0) {
            m_chain = chained(m_chain, piece, next - at);   // a whole page: hashed where it lies
        } else {
            m_partial.append(piece, next - at);
            if (next % PageBytes == 0) {
                m_chain = chained(m_chain, m_partial.constData(), m_partial.size());
                m_partial.clear();
            }
        }
        at = next;
        marks.append({at, m_partial.isEmpty() ? m_chain : chained(m_chain, m_partial.constData(), m_partial.size())});
    }
    return marks;
}

// Writes one block in one write: the callers give whole records, so another program's ">>" lands
// before or after the block, never inside a record. The block is announced on the record first: the furthest length it may take the file to,
// whether every byte since the old end is the run's, and the lengths a kill may stop it at (its
// start, the page boundaries in it, its end) with the digest of the run's bytes up to each. The
// update is not synced: see repair() for why a power cut leaves it no older than the file's length.
bool Appender::writeBlock(const QByteArray &block)
{
    if (block.isEmpty())
        return true;
    // Bytes behind the run's own last ones are another program's (no run of this program appends
    // without the lock): from there on, the run's bytes are not the only ones after the old end.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || st.st_size != m_written)
        m_own = false;
    // The block's room on the disk is taken before the record names it and before its first byte:
    // a full disk fails the run here, with no byte of the block written.
    if (!reserveRoom(m_fd, block.size())) {
        keepErrno([&] { rollBack(); });
        return false;
    }
    // Every few blocks the run's bytes so far reach the disk before the record names the next block,
    // and the record names every mark since: a power cut leaves the file at least at the length
    // synced, and any length the file system may keep after it (a page boundary, a block's end) is a
    // mark the record vouches for.
    bool ok = true;
    if (m_recorded && m_own && m_written > m_oldLength && m_blocksSinceSync >= BlocksBetweenSyncs) {
        ok = ::fdatasync(m_fd) == 0;
        m_marks.clear();
        m_heads.clear();
        m_blocksSinceSync = 0;
    }
    if (!m_blockHead.isEmpty() && !m_marks.isEmpty())
        m_heads.append({m_blockStart, m_blockHead});
    m_blockStart = m_written;
    m_blockHead = block.left(HeadBytes);
    const QList<QPair<qint64, QByteArray>> marks = carryDigest(block.constData(), block.size());
    if (!m_recorded || !m_own) {
        m_marks.clear();   // no proof is made of them: the record names the block's alone
        m_heads.clear();
    }
    if (!m_marks.isEmpty() && m_marks.last().first == marks.first().first)
        m_marks.removeLast();   // the last block's end is this one's start
    m_marks += marks;
    ++m_blocksSinceSync;
    if (ok && m_recorded) {
        // Where there is no room for every mark since the last sync (a file system with small
        // blocks), the run's bytes so far are synced and the record names this block's marks
        // alone; then smaller still (see storeRecord).
        QList<QPair<qint64, QByteArray>> named = m_marks;
        ok = storeRecord(-1, m_written + block.size(), &named, &marks, Step::Progress);
    }
    for (qint64 done = 0; ok && done < block.size();) {
        if (injectedFault(Step::Write)) {
            ok = false;
            break;
        }
        const ssize_t n = ::write(m_fd, block.constData() + done, size_t(block.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            ok = false;
            break;
        }
        // Where the bytes went (the file's end at the write): the descriptor's position after it.
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (end < 0 || end - n != m_written) {
            m_own = false;
            m_extentStart = end < 0 ? m_written : end - n;
        }
        if (m_firstByte < 0)
            m_firstByte = end < 0 ? m_written : end - n;
        if (end >= 0)
            m_written = end;
        done += n;
        if (done < block.size()) {
            // A short write (the disk filled past the room taken, a quota): the rest is not written
            // behind it, where another program's record may already follow; the run fails with the
            // part it wrote, which its cut-back removes where nothing follows it.
            errno = ENOSPC;
            ok = false;
        }
    }
    if (!ok)
        keepErrno([&] { rollBack(); });
    return ok;
}

bool Appender::write(const QByteArray &bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_stage < 0)
        return put(bytes);
    // Held back: gathered, and into the stage a few blocks at a time.
    m_buffer += bytes;
    if (m_buffer.size() < 4 * BlockBytes)
        return true;
    for (qint64 done = 0; done < m_buffer.size();) {
        const ssize_t n = ::write(m_stage, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            keepErrno([&] { rollBack(); });
            return false;
        }
        done += n;
    }
    m_staged += m_buffer.size();
    m_buffer.clear();
    return true;
}

// How many of the held-back bytes (the stage's size bytes, then tail), from offset on, are a stopped
// run's bytes (range) over again: the longest run of whole lines both begin with (0 for none). Fewer
// of the same records, or the same records and then others, keep what they share.
qint64 Appender::keptOfStopped(const StoppedRange &range, int stage, qint64 size, const QByteArray &tail, qint64 offset) const
{
    const qint64 length = qMin(range.to - range.from, size + tail.size() - offset);
    qint64 kept = 0;
    QByteArray theirs, ours;
    for (qint64 at = 0; at < length;) {
        const qint64 n = qMin<qint64>(16 * BlockBytes, length - at);
        theirs.resize(n);
        ours.resize(n);
        if (!readWholeAt(m_fd, theirs.data(), n, range.from + at))
            return kept;
        const qint64 fromStage = qBound<qint64>(0, size - offset - at, n);
        if (fromStage > 0 && !readWholeAt(stage, ours.data(), fromStage, offset + at))
            return kept;
        if (fromStage < n)
            std::memcpy(ours.data() + fromStage, tail.constData() + (offset + at + fromStage - size), size_t(n - fromStage));
        qsizetype same = 0;
        while (same < n && theirs[same] == ours[same])
            ++same;
        const qsizetype lineEnd = same > 0 ? theirs.lastIndexOf('\n', same - 1) : -1;
        if (lineEnd >= 0)
            kept = at + lineEnd + 1;
        if (same < n)
            return kept;
        at += n;
    }
    return kept;
}

// The held-back bytes into the file, as one caller's writes would go, fed up to a line's end at a
// time so that no block ends inside a record. False (the file cut back as any failure cuts it) with
// errno set.
bool Appender::copyStage()
{
    const int stage = std::exchange(m_stage, -1);
    const qint64 size = std::exchange(m_staged, 0);
    QByteArray tail = std::exchange(m_buffer, QByteArray());
    QByteArray chunk, carry;
    bool ok = true, read = true;
    // Stopped runs' whole records that another program's bytes follow, as far as these bytes begin
    // with the very same: kept, and only the rest appended. Where a stopped run had kept an earlier
    // one's and added its own behind it (stops in a row), these bytes go on with that run's: each
    // range kept in turn, in the file's order, while the one before was kept whole.
    std::vector<StoppedRange> ranges(m_stopped.cbegin(), m_stopped.cend());
    std::sort(ranges.begin(), ranges.end(), [](const StoppedRange &a, const StoppedRange &b) { return a.from < b.from; });
    qint64 skip = 0, after = -1;
    m_kept.clear();
    for (bool whole = true; whole;) {
        const StoppedRange *best = nullptr;
        qint64 most = 0;
        for (const StoppedRange &range : ranges)
            if (range.from >= after && range.digest != noDigest())
                if (const qint64 kept = keptOfStopped(range, stage, size, tail, skip); kept > most) {
                    most = kept;
                    best = &range;
                }
        if (!best)
            break;
        m_kept.append({best->from, best->to, most, skip});
        skip += most;
        after = best->end;
        whole = most == best->to - best->from;
    }
    m_resumeAll = skip == size + tail.size();
    if (skip > size)
        tail = tail.mid(skip - size);
    for (qint64 at = qMin(skip, size); ok && at < size;) {
        chunk.resize(qMin<qint64>(16 * BlockBytes, size - at));
        if (!readWholeAt(stage, chunk.data(), chunk.size(), at)) {
            ok = read = false;
            break;
        }
        at += chunk.size();
        const qsizetype lineEnd = chunk.lastIndexOf('\n');
        if (lineEnd < 0) {
            carry += chunk;
            continue;
        }
        ok = put(carry + chunk.left(lineEnd + 1));
        carry = chunk.mid(lineEnd + 1);
    }
    keepErrno([&] { ::close(stage); });
    if (ok)
        ok = put(carry + tail);
    if (!read)
        keepErrno([&] { rollBack(); });
    return ok;
}

bool Appender::put(const QByteArray &bytes)
{
    // The run's records begin on a line of their own, whatever the file ended with.
    if (!m_lineEnd.isEmpty() && !bytes.isEmpty())
        return put(std::exchange(m_lineEnd, QByteArray()) + bytes);
    // A block never passes BlockBytes, so that its record (a mark at each page boundary in it) fits
    // the room a file system gives an attribute and the record's reading. Whole records are held
    // back until a block is full; records that would take the block past it start the next one.
    if (m_buffer.size() + bytes.size() > BlockBytes && !writeBlock(std::exchange(m_buffer, QByteArray())))
        return false;
    // A caller's bytes longer than a block go in pieces, each ending at a line's end where one lies
    // within it.
    qsizetype at = 0;
    while (bytes.size() - at > BlockBytes) {
        const qsizetype lineEnd = bytes.lastIndexOf('\n', at + BlockBytes - 1);
        const qsizetype end = lineEnd >= at ? lineEnd + 1 : at + BlockBytes;
        if (!writeBlock(bytes.mid(at, end - at)))
            return false;
        at = end;
    }
    m_buffer += QByteArrayView(bytes).sliced(at);
    return m_buffer.size() < BlockBytes || writeBlock(std::exchange(m_buffer, QByteArray()));
}

bool Appender::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_recordDeferred && !recordRun()) {
        keepErrno([&] { rollBack(); });
        return false;
    }
    if (m_stage >= 0 && !copyStage())
        return false;
    const bool written = writeBlock(std::exchange(m_buffer, QByteArray()));
    struct stat st {};
    if (!written || injectedFault(Step::Sync) || ::fsync(m_fd) != 0 || ::fstat(m_fd, &st) != 0) {
        keepErrno([&] { rollBack(); });
        return false;
    }
    if (m_unnamed) {
        bool elsewhere = false;
        if (!link(&elsewhere))
            return false;
        if (elsewhere)
            return true;
    }
    if (m_recorded) {
        // The final length lasts first: a record that then cannot be removed is a finished
        // append's, never obeyed. Without it, the record must go, or the append is undone.
        const bool finalKept = setRecord(st.st_size) && !injectedFault(Step::Sync) && ::fsync(m_fd) == 0;
        const bool removed = removeRecord(m_fd);
        if (!finalKept && (!removed || injectedFault(Step::Sync) || ::fsync(m_fd) != 0)) {
            keepErrno([&] { rollBack(); });
            return false;
        }
        // No room for the final length's record, but the record is gone: the append holds.
        m_noRecordRoom = false;
    }
    if (m_namedUnsynced) {
        release();
        errno = m_unsyncedError;
        return false;
    }
    for (qsizetype k = 0; k < m_kept.size(); ++k)
        for (Repair &r : m_repaired)
            if (r.found == Found::Left && r.length == m_kept[k].from && r.runEnd == m_kept[k].to) {
                r.resumed = true;
                r.keptTo = m_kept[k].from + m_kept[k].kept;
                r.keptAll = m_resumeAll && k == m_kept.size() - 1;
                r.keptAfter = m_kept[k].offset > 0;
            }
    m_made = false;
    release();
    return true;
}

// Gives the file this run made without a name its name, whole and synced. A repair record naming
// every byte as a stopped run's is set and synced first, so that a kill or a power cut between the
// name and the end of commit() leaves a file the next append cuts back (the clerk was never told it
// written); commit() then keeps the final length as for any append. The folder is synced so that the
// name lasts a power cut; where that fails the name stays (another program may have opened it since
// it appeared) and the failure says so (namedUnsynced). Where another run made the name meanwhile,
// this run's bytes go behind that file's end as any append's (the unnamed file is then their stage;
// *elsewhere set, the answer that append's). False with errno set.
bool Appender::link(bool *elsewhere)
{
    m_identity = identityOf(m_fd);
    m_mount = mountOf(m_fd);
    if (isStrongIdentity(m_identity)) {
        m_sum = checksumBefore(m_fd, 0).value_or(QByteArray());
        m_blockStart = m_written;
        m_blockHead.clear();
        m_heads.clear();
        const QByteArray digest = m_partial.isEmpty() ? m_chain : chained(m_chain, m_partial.constData(), m_partial.size());
        const QByteArray text = recordText(-1, m_written, {{m_written, digest}});
        if (!injectedFault(Step::Journal) && ::fsetxattr(m_fd, RecordName, text.constData(), size_t(text.size()), 0) == 0) {
            if (injectedFault(Step::Sync) || ::fsync(m_fd) != 0) {
                keepErrno([&] { rollBack(); });
                return false;
            }
            m_recorded = true;
        } else if (errno != ENOTSUP && errno != ENOSPC && errno != EDQUOT && errno != E2BIG && errno != EPERM &&
                   errno != EACCES) {
            keepErrno([&] { rollBack(); });
            return false;
        }
    }
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(m_fd);
    const QByteArray last = m_walk.last();
    const int folder = m_walk.folder();
    if (!injectedFault(Step::Rename) && ::linkat(AT_FDCWD, held.constData(), folder, last.constData(), AT_SYMLINK_FOLLOW) == 0) {
        m_unnamed = false;
        if (!syncFolder(folder)) {
            m_namedUnsynced = true;
            m_unsyncedError = errno;
        }
        return true;
    }
    if (errno != EEXIST) {
        keepErrno([&] { rollBack(); });
        return false;
    }
    *elsewhere = true;
    m_stage = std::exchange(m_fd, -1);
    m_staged = m_written;
    m_unnamed = false;
    m_made = false;
    m_recorded = false;
    if (const Opened opened = openExisting(m_waitMs); opened != Opened::Done) {
        keepErrno([&] { rollBack(); });
        if (opened == Opened::Busy)
            errno = EAGAIN;
        return false;
    }
    return commit();
}

// Cuts the run's bytes away where nothing follows them, never another program's: only from the
// start of the run's last bytes (all of them when nothing came between) when the file ends with
// them; with another program's bytes behind the run's, nothing is cut. The state it leaves:
//  - cut and synced: the record goes, the file is as before the run;
//  - cut but not synced: the record (as the run last set it) stays; a power cut that brings the
//    bytes back leaves them for the next run's repair;
//  - not cut (the cut failed): the record is set to what the file now holds, so the next run cuts it;
//  - not cut because another program's bytes follow, or cut only to the run's last bytes: the
//    record goes (no later run could cut them either) and the run's whole records stay, told.
void Appender::rollBack()
{
    if (m_stage >= 0)
        ::close(std::exchange(m_stage, -1));
    m_staged = 0;
    if (m_fd < 0)
        return;
    m_buffer.clear();
    m_leftUnfinished = false;
    m_leftRecorded = false;
    m_leftBehindOthers = false;
    // A file without a name goes with its descriptor: nothing of it was ever seen.
    if (m_unnamed) {
        release();
        return;
    }
    struct stat st {};
    bool back = ::fstat(m_fd, &st) == 0;
    bool synced = back;
    // Bytes after the old end when the run wrote none are all another program's: nothing to cut.
    const bool wroteAny = m_firstByte >= 0;
    // Every byte from the old end to m_written the run's, another program's after them: for a run
    // that held its bytes back, the record (which proves them) stays, so that the next append tells
    // them and, holding back the same records again, keeps them rather than writing them twice.
    bool keepRecord = false;
    m_leftRunEnd = -1;
    if (back && wroteAny && st.st_size > m_oldLength && st.st_size != m_written) {
        back = false;
        m_leftBehindOthers = true;
        keepRecord = m_own && m_recorded && m_holdBack;
        m_leftRunEnd = m_own ? m_written : -1;
    } else if (back && wroteAny && st.st_size > m_oldLength) {
        const qint64 to = m_own ? m_oldLength : m_extentStart;
        back = cutWhileStill(m_fd, st.st_size, to);
        synced = back && !injectedFault(Step::Sync) && ::fsync(m_fd) == 0;
        // Left behind others only where some of the run's bytes lie before the cut: the run's last
        // bytes may be its only ones, another program's alone before them. Another program's bytes
        // that came since the file's length was read: nothing cut, all the run's bytes left.
        m_leftBehindOthers = back ? to > m_firstByte : errno == EAGAIN;
    }
    struct stat now {};
    const bool known = ::fstat(m_fd, &now) == 0;
    m_leftLength = known ? now.st_size : st.st_size;
    if (m_leftBehindOthers) {
        m_leftUnfinished = true;
        m_leftRecorded = keepRecord;
        if (m_recorded && !keepRecord)
            removeRecord(m_fd);
        release();
        return;
    }
    if (back && synced) {
        // The stopped runs' ranges this run kept on stay on a record of nothing written (a failure
        // is a stop too): the next run still keeps those records, or tells where they lie.
        // Where even that has no room, the record as the run last set it stays: it names them too,
        // and the file is back at its start.
        // A record of nothing written is small: the ranges the run merged for the room of a block's
        // record are named one by one again where it has room for them (and merged again where not).
        QList<QPair<qint64, QByteArray>> bare{{m_oldLength, noDigest()}};
        m_rangeRoom = KeptRanges;
        const bool noRoom = m_noRecordRoom;
        if (m_recorded && m_stopped.isEmpty())
            removeRecord(m_fd);
        else if (m_recorded)
            storeRecord(-1, m_oldLength, &bare, nullptr, std::nullopt);
        m_noRecordRoom = noRoom;   // the run's failure is the one told, not this record's room
        giveUp();
        return;
    }
    m_leftUnfinished = true;
    if (back) {
        // Cut, but the cut may not last a power cut: the record stays as it is and covers it.
        m_leftRecorded = m_recorded;
        release();
        return;
    }
    // What stays of this run's bytes is named on the record as they are, so the next run that can
    // cut the file cuts them.
    const std::optional<QList<QByteArray>> digest =
        known ? digestsOfFile(m_fd, m_oldLength, {qint64(now.st_size)}) : std::nullopt;
    if (m_recorded && digest) {
        QList<QPair<qint64, QByteArray>> left{{qint64(now.st_size), digest->first()}};
        m_rangeRoom = KeptRanges;
        const bool noRoom = m_noRecordRoom;
        m_leftRecorded = storeRecord(-1, now.st_size, &left, nullptr, std::nullopt);
        m_noRecordRoom = noRoom;
    }
    release();
}

// Lets the file go; a file this run made and nothing went into is removed again (while the lock
// is held, so a run waiting for it opens the name again and finds none).
void Appender::giveUp()
{
    if (m_made && !m_unnamed && m_fd >= 0) {
        struct stat held {}, there {};
        const QByteArray last = m_walk.last();
        if (::fstat(m_fd, &held) == 0 && held.st_size == 0 &&
            ::fstatat(m_walk.folder(), last.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == held.st_dev && there.st_ino == held.st_ino)
            ::unlinkat(m_walk.folder(), last.constData(), 0);
    }
    release();
}

void Appender::release()
{
    if (m_fd >= 0)
        ::close(m_fd);   // the lock goes with the last descriptor of this open
    m_fd = -1;
    m_buffer.clear();
    m_lineEnd.clear();
    m_made = false;
    m_unnamed = false;
    m_recorded = false;
    m_recordDeferred = false;
}

}  // namespace safefile
