#include "platform/files/Appender.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "platform/files/FileSteps.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace safefile {
namespace {

const char RecordName[] = "user.nalo5.append";
// How many bytes before the old end the record's checksum covers.
constexpr qint64 SummedBytes = 64 * 1024;

struct Record {
    qint64 before = -1;
    qint64 finalLength = -1;   // -1 while its run writes
    QByteArray sum;            // of the bytes just before `before`, as checksumBefore gives it
};

// The checksum (SHA-256, in hex) of the SummedBytes bytes (or fewer, at the start) that end at end.
// Nothing (errno set) when they cannot be read: fd not open for reading, an I/O error, a file shorter.
std::optional<QByteArray> checksumBefore(int fd, qint64 end)
{
    const qint64 from = qMax<qint64>(0, end - SummedBytes);
    QByteArray bytes(end - from, Qt::Uninitialized);
    for (qint64 got = 0; got < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return std::nullopt;
        }
        got += n;
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

enum class RecordState { None, Found, Unreadable, Unsupported };

// The record on fd's file. Unreadable (errno set) when the file may hold one this run cannot read.
RecordState readRecord(int fd, Record *record)
{
    char text[160] = {};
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
    // "<length before> <final length or -> <checksum>"
    const QList<QByteArray> parts = QByteArray(text, n).split(' ');
    const bool three = parts.size() == 3;
    bool okBefore = false, okFinal = three && parts[1] == "-";
    record->before = three ? parts[0].toLongLong(&okBefore) : -1;
    record->finalLength = okFinal ? -1 : (three ? parts[1].toLongLong(&okFinal) : -1);
    record->sum = three ? parts[2] : QByteArray();
    if (!okBefore || !okFinal || record->before < 0 || record->sum.size() != 64)
        *record = Record{};   // not a record this program made: nothing to cut by
    return RecordState::Found;
}

bool removeRecord(int fd)
{
    if (injectedFault(Step::Journal))
        return false;
    return ::fremovexattr(fd, RecordName) == 0 || errno == ENODATA;
}

bool isLockMissing(int error)
{
    return error == ENOLCK || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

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
        const struct timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

QString appendRefusalText(Appender::Opened how, const QString &file, int error)
{
    const QString why = NlError::runTimeErrorText(NlError::fileErrorNumber(error));
    if (how == Appender::Opened::NoLock)
        return QStringLiteral("ﾌｧｲﾙ [%1] はﾛｯｸできないため、追加書込みしませんでした。(%2)").arg(file, why);
    return QStringLiteral("ﾌｧｲﾙ [%1] には中断された前回の追加書込みが残っていますが、取り消せませんでした。"
                          "追加書込みはしていません。(%2)")
        .arg(file, why);
}

Appender::~Appender()
{
    rollBack();
}

Appender::Opened Appender::open(const QString &path, int waitMs)
{
    rollBack();
    m_target = followLinks(filenames::encodeName(path));
    m_repaired.clear();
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
    struct stat before {};
    if (::stat(m_target.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        errno = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
        return Opened::Failed;
    }
    // Non-blocking, so that a FIFO put under the name since is not waited on: it is refused below.
    // Opened for reading too: the record and the bytes its checksum covers are read. A file this
    // account may write but not read is refused (EACCES): a killed run's record on it could be
    // neither read nor checked.
    const int flags = O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    m_fd = ::open(m_target.constData(), flags | O_RDWR | O_CREAT | O_EXCL, 0666);
    if (m_fd >= 0) {
        m_made = true;
    } else if (errno == EEXIST) {
        m_fd = ::open(m_target.constData(), flags | O_RDWR);
        *again = m_fd < 0 && errno == ENOENT;   // removed since the first open
    }
    if (m_fd < 0)
        return Opened::Failed;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISREG(st.st_mode) ? errno : EINVAL;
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
    if (::stat(m_target.constData(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
        release();
        *again = true;
        return Opened::Failed;
    }
    const Opened repaired = repair();
    if (repaired != Opened::Done) {
        keepErrno([&] { giveUp(); });
        return repaired;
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
    bool unfinished = record.before >= 0 && st.st_size > record.before &&
                      (record.finalLength < 0 || st.st_size < record.finalLength);
    if (unfinished) {
        // Bytes before the old end that changed since (the file rewritten in place by another
        // program) make the record stale: what follows them is not the killed run's.
        const std::optional<QByteArray> sum = checksumBefore(m_fd, record.before);
        if (!sum)   // an I/O error: the record cannot be checked
            return Opened::Unrepaired;
        unfinished = *sum == record.sum;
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

bool Appender::setRecord(qint64 finalLength)
{
    const QByteArray text = QByteArray::number(m_oldLength) + ' ' +
                            (finalLength < 0 ? QByteArray("-") : QByteArray::number(finalLength)) + ' ' + m_sum;
    return !injectedFault(Step::Journal) && ::fsetxattr(m_fd, RecordName, text.constData(), size_t(text.size()), 0) == 0;
}

bool Appender::write(const QByteArray &bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    m_buffer += bytes;
    if (m_buffer.size() < (1 << 16))
        return true;
    const bool ok = writeAll(m_fd, m_buffer);
    m_buffer.clear();
    if (!ok)
        keepErrno([&] { rollBack(); });
    return ok;
}

bool Appender::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const bool written = writeAll(m_fd, m_buffer);
    m_buffer.clear();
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
    if (back && st.st_size > m_oldLength)
        back = !injectedFault(Step::Truncate) && ::ftruncate(m_fd, off_t(m_oldLength)) == 0 &&
               !injectedFault(Step::Sync) && ::fsync(m_fd) == 0;
    // A file not cut back keeps its record: the next run cuts it.
    if (back && m_recorded)
        removeRecord(m_fd);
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
        if (::fstat(m_fd, &held) == 0 && held.st_size == 0 && ::stat(m_target.constData(), &there) == 0 &&
            there.st_dev == held.st_dev && there.st_ino == held.st_ino)
            ::unlink(m_target.constData());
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
