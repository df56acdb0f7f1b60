/*
 * Folder, write, read and sync steps built straight on system calls. A step that fails returns
 * false or an empty optional with the reason in errno, so closing a descriptor afterwards must not
 * change errno. Writes, syncs and the close in syncAndClose first ask injectedFault, which calls
 * the one hook setFaultHook stored for the whole process. Writes, reads and syncs that a signal
 * interrupts are made again.
 */
#include "platform/files/FileSteps.h"
#include "common/FileName.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace safefile {
namespace {

FaultHook &faultHook()
{
    static FaultHook hook;
    return hook;
}


}  // namespace

QString clerkStateFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.isEmpty() && state.startsWith('/'))
        return QFile::decodeName(state) + QStringLiteral("/Nalo5");
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const passwd *pw = ::getpwuid(::geteuid()))
            home = pw->pw_dir;
    }
    return QFile::decodeName(home) + QStringLiteral("/.local/state/Nalo5");
}

// For "/a/b/c" the loop tries "/a" and "/a/b", starting past the root's slash. Its failures are
// passed over: a folder already there fails too and keeps its mode, and one truly missing makes
// the last mkdir fail.
bool makeOwnFolder(const QByteArray &folder)
{
    // Folders made here are this account's to use whatever the umask took from them.
    for (qsizetype at = folder.indexOf('/', 1); at != -1; at = folder.indexOf('/', at + 1))
        if (::mkdir(folder.left(at).constData(), 0700) == 0)
            (void)::chmod(folder.left(at).constData(), 0700);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow a link in the last part, so a link to a folder ends as ENOTDIR.
    if (::lstat(folder.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = S_ISDIR(st.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    return (st.st_mode & 0777) == 0700 || ::chmod(folder.constData(), 0700) == 0;
}

int injectedFault(Step step)
{
    const FaultHook &hook = faultHook();
    const int error = hook ? hook(step) : 0;
    if (error)
        errno = error;
    return error;
}

QByteArray folderPart(const QByteArray &path)
{
    // "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : (slash == 0 ? QByteArrayLiteral("/") : path.left(slash));
}

QByteArray lastPart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

void setFaultHook(FaultHook hook)
{
    faultHook() = std::move(hook);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        if (injectedFault(Step::Write)) {
            if (errno == EINTR)
                continue;   // interrupted by a signal: made again
            return false;
        }
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool readAllInto(int fd, char *data, qint64 length, qint64 offset)
{
    qint64 done = 0;
    while (done < length) {
        // pread leaves the descriptor's position alone, so a later writeAll goes on where it was.
        // After 40 of 100 bytes it asks for the other 60 at offset + 40.
        const ssize_t n = ::pread(fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        done += n;
    }
    return true;
}

std::optional<QByteArray> readAllAt(int fd, qint64 length, qint64 offset)
{
    QByteArray bytes(length, Qt::Uninitialized);
    if (!readAllInto(fd, bytes.data(), length, offset))
        return std::nullopt;
    return bytes;
}

bool syncFolderOf(const QByteArray &name)
{
    const int fd = ::open(folderPart(name).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncFolder(fd);
    keepErrno([&] { ::close(fd); });
    return ok;
}

bool syncFolder(int folder)
{
    // fsync refuses an O_PATH descriptor, so the folder is opened again for reading, through "."
    // so that it is the same folder even if renamed since.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    do
        rc = injectedFault(Step::FolderSync) ? -1 : ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    const bool ok = rc == 0;
    keepErrno([&] { ::close(fd); });
    return ok;
}

bool syncAndClose(int fd)
{
    int rc;
    do
        rc = injectedFault(Step::Sync) ? -1 : ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    bool ok = rc == 0;
    int why = errno;
    // An injected failure still closes fd, so the caller never has to. When sync and close both
    // fail, errno tells of the close.
    if (injectedFault(Step::Close)) {
        why = errno;
        ::close(fd);
        ok = false;
    } else if (::close(fd) != 0) {
        why = errno;
        ok = false;
    }
    errno = why;
    return ok;
}

}  // namespace safefile
