#include "platform/files/Appender.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "platform/files/FileSteps.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

struct Record {
    qint64 before = -1;
    qint64 finalLength = -1;   // -1 while its run writes
    QByteArray sum;            // of the bytes just before `before`, as checksumBefore gives it
    QByteArray identity;       // of the file the record was set on, as identityOf gives it
    QList<QPair<qint64, QByteArray>> digests;   // lengths the run may stop at, each with runDigest's value
};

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

// The digest of the bytes a run appends, page by page: each piece (the bytes between two page
// boundaries of the file, the first from the old end, the last to the length) chained into the
// digest of the pieces before it. 16 hex digits.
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

// The digest of bytes (which start at file offset from) carried on from digest, and the digests
// at each page boundary inside them and at their end, as (length, digest).
QByteArray carryDigest(QByteArray digest, qint64 from, const char *bytes, qint64 size,
                       QList<QPair<qint64, QByteArray>> *marks = nullptr)
{
    qint64 at = from;
    const qint64 end = from + size;
    while (at < end) {
        const qint64 next = qMin(end, (at / PageBytes + 1) * PageBytes);
        digest = chained(digest, bytes + (at - from), next - at);
        at = next;
        if (marks)
            marks->append({at, digest});
    }
    return digest;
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

// The digest of the file's bytes from `from` to `to`, read back; nothing (errno set) when they
// cannot be read.
std::optional<QByteArray> digestOfFile(int fd, qint64 from, qint64 to)
{
    QByteArray digest = noDigest();
    QByteArray bytes;
    for (qint64 at = from; at < to;) {
        // Read in blocks that end on page boundaries, so each piece is read whole.
        const qint64 size = qMin(to - at, (at + BlockBytes) / PageBytes * PageBytes - at);
        bytes.resize(size);
        if (!readWholeAt(fd, bytes.data(), size, at))
            return std::nullopt;
        digest = carryDigest(digest, at, bytes.constData(), size);
        at += size;
    }
    return digest;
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

enum class RecordState { None, Found, Unreadable, Unsupported };

// The record on fd's file. Unreadable (errno set) when the file may hold one this run cannot read.
RecordState readRecord(int fd, Record *record)
{
    char text[1024] = {};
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
    // "<length before> <final length or -> <checksum> <identity> [<length>:<digest>]..."
    const QList<QByteArray> parts = QByteArray(text, n).split(' ');
    const bool whole = parts.size() >= 4;
    bool okBefore = false, okFinal = whole && parts[1] == "-";
    record->before = whole ? parts[0].toLongLong(&okBefore) : -1;
    record->finalLength = okFinal ? -1 : (whole ? parts[1].toLongLong(&okFinal) : -1);
    record->sum = whole ? parts[2] : QByteArray();
    record->identity = whole ? parts[3] : QByteArray();
    bool okDigests = true;
    for (qsizetype i = 4; whole && i < parts.size(); ++i) {
        const qsizetype colon = parts[i].indexOf(':');
        bool okLength = false;
        const qint64 length = colon > 0 ? parts[i].left(colon).toLongLong(&okLength) : -1;
        okDigests = okDigests && okLength && parts[i].size() - colon - 1 == 16;
        record->digests.append({length, parts[i].mid(colon + 1)});
    }
    if (!okBefore || !okFinal || !okDigests || record->before < 0 || record->sum.size() != 64)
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

// An exclusive lock on the whole file, bound to this open of it: an open-file-description lock,
// which NFS and SMB clients hand to the server, so runs on other machines wait for it too. Tried
// until waitMs have passed. A file system that gives no lock is NoLock.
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
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
            return Appender::Opened::Done;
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
    const QString why = NlError::runTimeErrorText(NlError::fileErrorNumber(error));
    return QStringLiteral("ﾌｧｲﾙ [%1] には中断された前回の追加書込みが残っていますが、取り消せませんでした。"
                          "追加書込みはしていません。(%2)")
        .arg(file, why);
}

QString appendFailureText(const Appender &appender, const QString &file, int error)
{
    QString text = QStringLiteral("ﾌｧｲﾙ [%1] に追加書込みできませんでした。(%2)")
                       .arg(file, NlError::runTimeErrorText(NlError::fileErrorNumber(error, file)));
    if (appender.leftUnfinished() && appender.leftRecorded())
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

Appender::~Appender()
{
    rollBack();
}

Appender::Opened Appender::open(const QString &path, int waitMs, const FileJudge &judge)
{
    rollBack();
    m_repaired.clear();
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
    // The name may be taken away between the open and the lock (a run that made the file and was
    // refused removes it): then the file now under the name is opened again.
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
    m_fd = ::openat(folder, name, flags | O_RDWR | O_CREAT | O_EXCL, 0666);
    if (m_fd >= 0) {
        m_made = true;
    } else if (errno == EEXIST) {
        m_fd = ::openat(folder, name, flags | O_RDWR);
        *again = m_fd < 0 && errno == ENOENT;   // removed since the first open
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
    struct stat there {};
    if (::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino) {
        release();
        *again = true;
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
    m_written = m_oldLength;
    m_digest = noDigest();
    if (setRecord(-1)) {
        if (injectedFault(Step::Sync) || ::fsync(m_fd) != 0) {
            keepErrno([&] {
                removeRecord(m_fd);
                giveUp();
            });
            return Opened::Failed;
        }
        m_recorded = true;
    } else if (errno != ENOTSUP && errno != ENOSPC && errno != EDQUOT && errno != E2BIG && errno != EPERM &&
               errno != EACCES) {
        keepErrno([&] { giveUp(); });
        return Opened::Failed;
    }
    return Opened::Done;
}

// Under the lock no other run appends to this file: a record on it is one a killed run left, or a
// stale one of a run that finished.
Appender::Opened Appender::repair()
{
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
    // Only a record set on this very file (not on a file it was copied from), of a run that had not
    // finished, whose run stopped at a length it left a digest for, is looked at further.
    const qint64 size = st.st_size;
    const auto digestAt = std::find_if(record.digests.cbegin(), record.digests.cend(),
                                       [&](const QPair<qint64, QByteArray> &d) { return d.first == size; });
    bool unfinished = record.before >= 0 && size > record.before && record.finalLength < 0 &&
                      !m_identity.isEmpty() && record.identity == m_identity && digestAt != record.digests.cend();
    if (unfinished) {
        // Bytes before the old end that changed since (the file rewritten in place by another
        // program) make the record stale; so do bytes after it that are not the run's own (another
        // program appending behind the killed run, or writing the file anew): only what the run
        // wrote itself is ever cut.
        const std::optional<QByteArray> sum = checksumBefore(m_fd, record.before);
        const std::optional<QByteArray> digest = sum ? digestOfFile(m_fd, record.before, size) : std::nullopt;
        if (!digest)   // an I/O error: the record cannot be checked
            return Opened::Unrepaired;
        unfinished = *sum == record.sum && *digest == digestAt->second;
    }
    if (unfinished) {
        if (injectedFault(Step::Truncate) || ::ftruncate(m_fd, off_t(record.before)) != 0 ||
            injectedFault(Step::Sync) || ::fsync(m_fd) != 0)
            return Opened::Unrepaired;   // the record stays for a later run
        m_repaired.append(Repair{m_target, record.before});
    }
    // A record left on the file after this would be obeyed against this run's own append.
    if (!removeRecord(m_fd))
        return Opened::Failed;
    return Opened::Done;
}

QByteArray Appender::recordText(qint64 finalLength, const QList<QPair<qint64, QByteArray>> &digests) const
{
    QByteArray text = QByteArray::number(m_oldLength) + ' ' +
                      (finalLength < 0 ? QByteArray("-") : QByteArray::number(finalLength)) + ' ' + m_sum + ' ' +
                      (m_identity.isEmpty() ? QByteArray("-") : m_identity);
    for (const auto &[length, digest] : digests)
        text += ' ' + QByteArray::number(length) + ':' + digest;
    return text;
}

bool Appender::setRecord(qint64 finalLength)
{
    const QByteArray text = recordText(finalLength, {});
    return !injectedFault(Step::Journal) && ::fsetxattr(m_fd, RecordName, text.constData(), size_t(text.size()), 0) == 0;
}

// Writes the buffered bytes in blocks (all of them, or whole blocks only), each announced on the
// record first: the lengths a kill may leave the block at, with the digest of the run's bytes up
// to each. The record needs no sync of its own: the file system keeps it no later than the bytes
// that follow it.
bool Appender::writeBlocks(bool all)
{
    qint64 taken = 0;
    bool ok = true;
    while (ok && m_buffer.size() - taken >= (all ? 1 : BlockBytes)) {
        const qint64 left = m_buffer.size() - taken;
        const qint64 pageEnd = (m_written + BlockBytes) / PageBytes * PageBytes;
        const qint64 size = qMin(left, pageEnd - m_written);
        const char *block = m_buffer.constData() + taken;
        QList<QPair<qint64, QByteArray>> marks{{m_written, m_digest}};
        const QByteArray digest = carryDigest(m_digest, m_written, block, size, &marks);
        if (m_recorded) {
            const QByteArray text = recordText(-1, marks);
            ok = !injectedFault(Step::Progress) &&
                 ::fsetxattr(m_fd, RecordName, text.constData(), size_t(text.size()), 0) == 0;
        }
        ok = ok && writeAll(m_fd, block, size);
        m_digest = digest;
        m_written += size;
        taken += size;
    }
    m_buffer.remove(0, taken);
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
    m_buffer += bytes;
    return writeBlocks(false);
}

bool Appender::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const bool written = writeBlocks(true);
    struct stat st {};
    if (!written || injectedFault(Step::Sync) || ::fsync(m_fd) != 0 || ::fstat(m_fd, &st) != 0) {
        keepErrno([&] { rollBack(); });
        return false;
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
    }
    m_made = false;
    release();
    return true;
}

void Appender::rollBack()
{
    if (m_fd < 0)
        return;
    m_buffer.clear();
    struct stat st {};
    bool back = ::fstat(m_fd, &st) == 0;
    m_leftUnfinished = false;
    m_leftRecorded = false;
    if (back && st.st_size > m_oldLength)
        back = !injectedFault(Step::Truncate) && ::ftruncate(m_fd, off_t(m_oldLength)) == 0 &&
               !injectedFault(Step::Sync) && ::fsync(m_fd) == 0;
    // A file not cut back keeps its record: the next run cuts it.
    if (back && m_recorded)
        removeRecord(m_fd);
    if (!back) {
        // What stays of this run's bytes is named on the record as they are, so the next run that
        // can cut the file cuts them.
        m_leftUnfinished = true;
        m_leftLength = st.st_size;
        const std::optional<QByteArray> digest = digestOfFile(m_fd, m_oldLength, st.st_size);
        if (m_recorded && digest) {
            const QByteArray text = recordText(-1, {{qint64(st.st_size), *digest}});
            m_leftRecorded = ::fsetxattr(m_fd, RecordName, text.constData(), size_t(text.size()), 0) == 0;
        }
    }
    if (back)
        giveUp();
    else
        release();
}

// Lets the file go; a file this run made and nothing went into is removed again (while the lock
// is held, so a run waiting for it opens the name again and finds none).
void Appender::giveUp()
{
    if (m_made && m_fd >= 0) {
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
    m_made = false;
    m_recorded = false;
}

}  // namespace safefile
