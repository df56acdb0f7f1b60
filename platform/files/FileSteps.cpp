#include "platform/files/FileSteps.h"
#include "common/FileName.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace safefile {
namespace {

FaultHook &faultHook()
{
    static FaultHook hook;
    return hook;
}


}  // namespace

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
