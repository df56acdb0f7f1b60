#include "platform/registry/FileReplace.h"
#include "common/FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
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

namespace {

// Where the name path stands for, through the symbolic links that name no file yet (a file is made
// where such a link points); nothing (errno set) when the links go round.
std::optional<QString> throughLinksToNothing(QString path, bool *linked)
{
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray name = filenames::encodeName(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(name.constData(), &st) == 0)
            return path;
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::nullopt;
        target.truncate(n);
        path = QDir(QFileInfo(path).absolutePath()).absoluteFilePath(filenames::decodeName(target));
        *linked = true;
    }
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace

bool canReplace(const QString &path)
{
    // Through a link, the file it names is replaced, in that file's folder; a link that names no
    // file yet makes it where it points, in a folder that must be there already.
    bool linkedToNothing = false;
    const std::optional<QString> named = throughLinksToNothing(QFileInfo(path).absoluteFilePath(), &linkedToNothing);
    if (!named)
        return false;
    const QFileInfo namedInfo(*named);
    const QFileInfo file(namedInfo.exists() ? namedInfo.canonicalFilePath() : namedInfo.absoluteFilePath());
    const QByteArray filePath = filenames::encodeName(file.absoluteFilePath());
    struct stat fileInfo {};
    const bool exists = ::stat(filePath.constData(), &fileInfo) == 0;
    // A name the system cannot look up (too long, a folder on the way not searchable) takes no file.
    if (!exists && errno != ENOENT)
        return false;
    // A folder is never replaced by a file.
    if (exists && S_ISDIR(fileInfo.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists && ::access(filePath.constData(), W_OK) != 0)
        return false;
    // The temporary is made in the folder and renamed over the file: the folder takes both (write and
    // search rights). A folder still to be made is made in the nearest one that is there; an ordinary
    // file, or a link that names nothing, where a folder is to be made refuses it.
    QString folder = file.absolutePath();
    for (;;) {
        const QByteArray folderName = filenames::encodeName(folder);
        struct stat st {};
        if (::stat(folderName.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                break;
            errno = ENOTDIR;
            return false;
        }
        if (errno != ENOENT)
            return false;
        if (::lstat(folderName.constData(), &st) == 0 || linkedToNothing) {
            errno = ENOENT;   // a link to nothing, or the folder a link to nothing points into
            return false;
        }
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return false;
        folder = up;
    }
    const QByteArray folderPath = filenames::encodeName(folder);
    // Storing writes its new file there, renames it over the old one and syncs the folder, which
    // it opens for reading.
    if (::access(folderPath.constData(), R_OK | W_OK | X_OK) != 0)
        return false;
    // In a folder with the sticky bit (as /tmp), only the owner of a file, of the folder or root
    // may rename over it.
    struct stat folderInfo {};
    if (exists && ::stat(folderPath.constData(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX)) {
        const uid_t me = ::geteuid();
        if (me == 0 || me == fileInfo.st_uid || me == folderInfo.st_uid)
            return true;
        errno = EPERM;
        return false;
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
