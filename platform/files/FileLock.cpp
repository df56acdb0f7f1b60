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
    m_fd = ::openat(walk.folder(), lockName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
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
