#include "platform/registry/FileReplace.h"
#include "common/FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

bool mayReplace(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return canReplace(path);
}

bool canReplace(const QString &path)
{
    // Through a link, the file it names is replaced, in that file's folder.
    const QFileInfo named(path);
    const QFileInfo file(named.exists() ? named.canonicalFilePath() : named.absoluteFilePath());
    const QByteArray filePath = filenames::encodeName(file.absoluteFilePath());
    struct stat fileInfo {};
    const bool exists = ::stat(filePath.constData(), &fileInfo) == 0;
    if (exists && ::access(filePath.constData(), W_OK) != 0)
        return false;
    // The temporary is made in the folder and renamed over the file: the folder takes both (write and
    // search rights). A folder still to be made is made in the nearest one that is there.
    QString folder = file.absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return false;
        folder = up;
    }
    const QByteArray folderPath = filenames::encodeName(folder);
    if (::access(folderPath.constData(), W_OK | X_OK) != 0)
        return false;
    // In a folder with the sticky bit (as /tmp), only the owner of a file, of the folder or root
    // may rename over it.
    struct stat folderInfo {};
    if (exists && ::stat(folderPath.constData(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX)) {
        const uid_t me = ::geteuid();
        return me == 0 || me == fileInfo.st_uid || me == folderInfo.st_uid;
    }
    return true;
}

WholeFile readWhole(const QString &path)
{
    WholeFile result;
    // Walked as every settings file is written: a link another account placed is neither followed
    // nor read (ELOOP), nor is the file opened through any link put there since.
    filenames::LinkWalk walk;
    if (!walk.walk(filenames::encodeName(path))) {
        if (errno == ENOENT || errno == ENOTDIR)
            result.status = ReadStatus::Missing;
        return result;
    }
    if (walk.foreignLink()) {
        errno = ELOOP;
        return result;
    }
    const QByteArray last = walk.last();
    struct stat st {};
    if (::fstatat(walk.folder(), last.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            result.status = ReadStatus::Missing;
        return result;
    }
    if (!S_ISREG(st.st_mode))
        return result;
    const int fd = ::openat(walk.folder(), last.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            result.status = ReadStatus::Missing;   // removed since the look above
        return result;
    }
    // The file opened may have been replaced since the look above: what counts is the one opened.
    if (::fstat(fd, &result.info) != 0 || !S_ISREG(result.info.st_mode)) {
        ::close(fd);
        return result;
    }
    QByteArray bytes(qsizetype(result.info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    bool ok = true;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096);   // grown since fstat, or its end is still to be seen
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    // A file that ends before the size it had when opened was not read whole.
    if (!ok || filled < result.info.st_size)
        return result;
    bytes.truncate(filled);
    result.bytes = std::move(bytes);
    result.status = ReadStatus::Read;
    return result;
}

}  // namespace safefile
