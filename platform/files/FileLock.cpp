#include "platform/files/FileLock.h"
#include "common/FileName.h"
#include "platform/files/FileSteps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

FileLock::FileLock(const QString &file)
{
    // Beside the file a link names (a link of this account or of root), where every writer of that
    // file looks for it; the lock file itself is never a link.
    filenames::LinkWalk walk;
    if (!walk.walk(filenames::encodeName(file)))
        return;
    if (walk.foreignLink()) {
        errno = ELOOP;   // the writer's failure names why
        return;
    }
    const QByteArray lockName = walk.last() + ".lock";
    m_fd = ::openat(walk.folder(), lockName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
        // Made here: a file shared by its group's writers (the machine tree of an installation
        // several clerks administer) gets a lock every one of them can open, whatever this
        // account's umask. A step refused leaves the lock file as the umask made it.
        struct stat shared {};
        if (::fstatat(walk.folder(), walk.last().constData(), &shared, 0) == 0 && S_ISREG(shared.st_mode) &&
            (shared.st_mode & S_IWGRP)) {
            (void)::fchown(m_fd, uid_t(-1), shared.st_gid);
            (void)::fchmod(m_fd, (shared.st_mode & 0666) | S_IRUSR | S_IWUSR);
        }
    } else if (errno == EEXIST) {
        m_fd = ::openat(walk.folder(), lockName.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (m_fd < 0)
        m_fd = ::openat(walk.folder(), lockName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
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

}  // namespace safefile
