// The door and the lock of a take-in's input: what a file named for taking in must not be (the
// database's own files, the clerk's work files, anything that is no file of data), the input opened
// through the one link walk every named file goes through, and both kinds of lock held on it from the
// run's first read until after its rewrite. Promises: a link another account placed is never followed,
// and while a run holds its input, a program that locks the file to write it waits, as does a run of
// another clerk that would rewrite it. Also the text this system shows for a failure of the file system.
#include "TakeInInput.h"
#include "common/NlError.h"
#include "TakeInContext.h"
#include "common/FileName.h"
#include <QElapsedTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace Jorv_GetData
