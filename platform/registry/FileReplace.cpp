#include "platform/registry/FileReplace.h"
#include "common/FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

FileLock::FileLock(const QString &file)
{
    const QByteArray lockPath = filenames::encodeName(file + QStringLiteral(".lock"));
    m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        m_fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing releases the lock
}

bool mayReplace(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return !info.exists() || ::access(filenames::encodeName(path).constData(), W_OK) == 0;
}

bool replaceFile(const QString &path, const QByteArray &data)
{
    const QFileInfo info(path);
    const QByteArray tmpl = filenames::encodeName(info.absoluteFilePath() + QStringLiteral(".tmp-XXXXXX"));
    std::string name(tmpl.constData(), size_t(tmpl.size()));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Keep the old file's permissions (a machine tree stays readable by every user).
    struct stat st {};
    const mode_t mode = ::stat(filenames::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(name.c_str(), filenames::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(name.c_str());
        return false;
    }
    const int dirFd = ::open(filenames::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace safefile
