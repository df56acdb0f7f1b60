// The door and the lock of a take-in's input: what a file named for taking in must not be (the
// database's own files, the clerk's work files, anything that is no file of data), the input opened
// through the one link walk every named file goes through, and both kinds of lock held on it from the
// run's first read until after its rewrite. Promises: a link another account placed is never followed,
// and while a run holds its input, a program that locks the file to write it waits, as does a run of
// another clerk that would rewrite it. Also the text this system shows for a failure of the file system.
#include "TakeInInput.h"
#include "TakeInInputInternal.h"
#include "common/NlError.h"
#include "TakeInContext.h"
#include "common/FileName.h"
#include <QElapsedTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Jorv_GetData {

QString systemErrorText(int error)
{
    // A file-size limit is no full disk: the clerk is told the limit the program runs under.
    if (error == EFBIG) {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return QStringLiteral("ﾌｧｲﾙ の大きさがこの ﾌﾟﾛｸﾞﾗﾑ に許された上限 (%1 ﾊﾞｲﾄ) を超えます。").arg(quint64(limit.rlim_cur));
        return QStringLiteral("ﾌｧｲﾙ の大きさが ﾌｧｲﾙ ｼｽﾃﾑ の上限を超えます。");
    }
    return NlError::runTimeErrorText(NlError::fileErrorNumber(error));
}

QString refusalOfInput(const QString &path)
{
    if (dao::Database::isDatabaseFile(path))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません");
    if (isWorkFile(path, TakeInContext::workFolder()))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は取り込みの作業ﾌｧｲﾙのため取り込めません");
    // Only a file of data is read: a named pipe would wait for a writer, a device never end.
    struct stat st {};
    if (::stat(filenames::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const QString what = S_ISDIR(st.st_mode)    ? QStringLiteral("ﾌｫﾙﾀﾞ")
                             : S_ISFIFO(st.st_mode) ? QStringLiteral("名前付きﾊﾟｲﾌﾟ")
                             : S_ISSOCK(st.st_mode) ? QStringLiteral("ｿｹｯﾄ")
                                                    : QStringLiteral("ﾃﾞﾊﾞｲｽ");
        return QStringLiteral("[") + path + QStringLiteral("] は ") + what + QStringLiteral(" のため取り込めません");
    }
    return QString();
}

bool inputExists(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(filenames::encodeName(path).constData(), &st) == 0;
}

std::optional<InputAsRead> InputAsRead::of(int fd, qint64 length, const ReadCheck &check)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    InputAsRead r;
    r.fd = fd;
    r.length = length;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.check = check;
    return r;
}

InputFile::Opened lockInput(int fd, bool writable, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    const auto unsupported = [] { return errno == ENOLCK || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    for (;;) {
        // Both or neither: one held while waiting for the other could hold up a program that takes
        // them in the other order.
        const bool flocked = ::flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
        const bool busy = !flocked && (errno == EWOULDBLOCK || errno == EINTR);
        if (!flocked && !busy && !unsupported())
            return InputFile::Opened::Failed;
        if (!busy) {
            struct flock whole {};
            whole.l_type = writable ? F_WRLCK : F_RDLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &whole) == 0 || unsupported())
                return InputFile::Opened::Done;
            if (errno != EAGAIN && errno != EACCES && errno != EINTR)
                return InputFile::Opened::Failed;
            if (flocked)
                ::flock(fd, LOCK_UN);
        }
        if (waited.elapsed() >= waitMs)
            return InputFile::Opened::Busy;
        const struct timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

InputFile::~InputFile()
{
    close();
}

InputFile::Opened InputFile::open(const QString &path, bool forReplacing)
{
    close();
    // Reached as every file a clerk names: a link another account placed is not followed.
    filenames::LinkWalk walk;
    if (!walk.walk(filenames::encodeName(path)))
        return Opened::Failed;
    if (walk.foreignLink()) {
        errno = ELOOP;
        return Opened::Failed;
    }
    // Non-blocking, so that a named pipe put there meanwhile does not hold the run: refused below.
    constexpr int Flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    m_writable = false;
    if (forReplacing) {
        m_fd = ::openat(walk.folder(), walk.last().constData(), O_RDWR | Flags);
        m_writable = m_fd >= 0;
    }
    if (m_fd < 0)
        m_fd = ::openat(walk.folder(), walk.last().constData(), O_RDONLY | Flags);
    if (m_fd < 0)
        return Opened::Failed;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close();
        errno = error;
        return Opened::Failed;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    // Every run locks what it reads: exclusively where it may rewrite the file, shared otherwise.
    const int wait = TakeInSeams::lockWaitMs() > 0 ? TakeInSeams::lockWaitMs() : InputLockWaitMs;
    const Opened locked = lockInput(m_fd, m_writable, wait);
    m_locked = locked == Opened::Done;
    if (locked != Opened::Done) {
        const int error = errno;
        close();
        errno = error;
        return locked;
    }
    // Its length once locked: a program that was writing it has finished.
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        close();
        errno = error;
        return Opened::Failed;
    }
    m_size = st.st_size;
    return Opened::Done;
}

void InputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);   // its locks go with it
    m_fd = -1;
    m_size = 0;
    m_writable = m_locked = false;
}

bool InputFile::refresh()
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    m_size = st.st_size;
    return true;
}

InputWatch::~InputWatch()
{
    if (m_notify >= 0)
        ::close(m_notify);
}

void InputWatch::start(int fd, const QString &path)
{
    m_fd = fd;
    m_path = path;
    m_change = InputChange::None;
    m_cut = m_nameNoticed = m_readBefore = m_writeSeen = m_unproven = false;
    m_error = 0;
    m_proven = m_judged = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        m_startSize = st.st_size;
        noteTimes(st);
    }
    // The notices of the file itself (by the descriptor's own link, so whatever name or descriptor
    // another program writes it by); without them every judgement reads the bytes again.
    if (m_notify >= 0)
        ::close(m_notify);
    m_notify = TakeInSeams::withoutNotices() ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (m_notify >= 0 && ::inotify_add_watch(m_notify, self.constData(), IN_MODIFY | IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
        ::close(m_notify);
        m_notify = -1;
    }
}

void InputWatch::noteEnd(qint64 readSoFar)
{
    // The file was shorter than at the start when the read met its end: cut, whatever it holds now.
    if (readSoFar < m_startSize)
        m_cut = true;
}

InputChange InputWatch::gone()
{
    if (inputExists(m_path))
        return m_change = InputChange::Replaced;
    struct stat st {};
    return m_change = ::fstat(m_fd, &st) == 0 && st.st_nlink == 0 ? InputChange::Removed : InputChange::Moved;
}

void InputWatch::proveKept(const InputAsRead &read)
{
    // Removed, renamed away or another file renamed over its name: the bytes read through the file
    // open are its bytes still, where a write seen since the last proof did not change them.
    if (!m_unproven || m_change != InputChange::None)
        return;
    const std::optional<bool> same = holdsBytesRead(m_fd, read.length, read.check);
    if (same && *same)
        m_proven = read.length;
}

InputChange InputWatch::found(Replacement::Found found, const InputAsRead *read)
{
    if (m_change != InputChange::None || found == Replacement::Found::AsRead)
        return m_change;
    if (read && found == Replacement::Found::Replaced)
        proveKept(*read);
    if (found == Replacement::Found::Replaced)
        return gone();
    return m_change = InputChange::Rewritten;
}

InputWatch::Notices InputWatch::drainNotices()
{
    Notices seen;
    if (m_notify < 0)
        return seen;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(m_notify, events, sizeof events);
        if (n > 0) {
            for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(events + at);
                // A queue that overflowed lost notices of either kind.
                if (e->mask & (IN_MODIFY | IN_Q_OVERFLOW))
                    seen.written = true;
                if (!(e->mask & IN_MODIFY))
                    seen.named = true;
                at += ssize_t(sizeof(struct inotify_event) + e->len);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 0 && errno != EAGAIN)
            seen.written = seen.named = true;
        break;
    }
    m_nameNoticed = m_nameNoticed || seen.named;
    return seen;
}

InputChange InputWatch::afterRead(qint64 length, const ReadCheck &check)
{
    if (m_change != InputChange::None)
        return m_change;
    // The notices first, then the file: a write that began before the look at the file set its time.
    bool written = m_notify < 0 || drainNotices().written;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = errno;
        return m_change = InputChange::Unproven;
    }
    const bool shorter = st.st_size < length;
    if (shorter || timesChanged(st, true))
        written = true;
    if (!written && !m_writeSeen) {
        m_readBefore = true;
        m_proven = length;
        return InputChange::None;
    }
    // A write may still be under way (its times set, its notice to come when it is done, as the next
    // writes of a memory map into pages it wrote already, which set no time and send no notice): the
    // next judgement before a commit reads the bytes again, whatever it sees, and until then a read
    // that sees no write proves nothing.
    if (written)
        m_writeSeen = true;
    // The bytes read since the last proof are unproven from the first write seen and read again each
    // time what was read has doubled since that proof, so that at least half of what was read is
    // proven, for at most twice the reading whatever another program appends meanwhile; a file
    // shorter than what was read at once (found so: a cut).
    m_unproven = true;
    if (!shorter && length < 2 * m_proven) {
        m_readBefore = true;
        return InputChange::None;
    }
    const std::optional<bool> same = holdsBytesRead(m_fd, length, check);
    if (!same) {
        m_error = errno;
        return m_change = InputChange::Unproven;
    }
    if (!*same)
        return m_change = InputChange::Rewritten;
    // A file written anew before the run's first read: what was read is all of the file as it is
    // now, and a read that ends before its length at the start is no cut.
    if (!m_readBefore)
        m_startSize = st.st_size;
    m_readBefore = true;
    m_unproven = false;
    m_proven = length;
    noteTimes(st);
    return InputChange::None;
}

bool InputWatch::commitDue(qint64 length, qint64 sinceCommit) const
{
    const bool readAgain = m_notify < 0 || m_writeSeen || m_nameNoticed || m_unproven;
    return !readAgain || length >= 2 * m_judged || sinceCommit >= TakeInUnjudgedBytes;
}

bool InputWatch::timesChanged(const struct stat &st, bool changeTime) const
{
    return st.st_mtim.tv_sec != m_mtimeSec || st.st_mtim.tv_nsec != m_mtimeNsec
           || (changeTime && (st.st_ctim.tv_sec != m_ctimeSec || st.st_ctim.tv_nsec != m_ctimeNsec));
}

void InputWatch::noteTimes(const struct stat &st)
{
    m_mtimeSec = st.st_mtim.tv_sec;
    m_mtimeNsec = st.st_mtim.tv_nsec;
    m_ctimeSec = st.st_ctim.tv_sec;
    m_ctimeNsec = st.st_ctim.tv_nsec;
}

InputChange InputWatch::judge(const InputAsRead &read, bool markedByRun)
{
    if (m_change != InputChange::None)
        return m_change;
    if (m_cut)
        return m_change = InputChange::Rewritten;
    // The notices first, then the file: whatever happens after them is noticed by the next judgement.
    const Notices seen = drainNotices();
    bool happened = m_notify < 0 || seen.written || m_nameNoticed || m_writeSeen;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = errno;
        return m_change = InputChange::Unproven;
    }
    if (st.st_nlink == 0 || st.st_size < read.length || timesChanged(st, !markedByRun))
        happened = true;
    struct stat named {};
    if (::stat(filenames::encodeName(m_path).constData(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        happened = true;
    if (!happened) {
        m_proven = m_judged = read.length;
        return InputChange::None;
    }
    const std::optional<Replacement::Found> now = inputNowAgainstRead(m_fd, m_path, read);
    if (!now) {
        m_error = errno;
        return m_change = InputChange::Unproven;
    }
    if (*now == Replacement::Found::Replaced)
        proveKept(read);
    if (*now == Replacement::Found::AsRead) {
        // Grown behind what was read, or only touched: proven as read up to now.
        noteTimes(st);
        m_nameNoticed = m_writeSeen = m_unproven = false;
        m_proven = m_judged = read.length;
        return InputChange::None;
    }
    return found(*now);
}

}  // namespace Jorv_GetData
