#include "platform/files/FileLock.h"
#include "common/FileName.h"
#include "platform/files/FileSteps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace safefile {

FileLock::FileLock(const QString &file)
{
    // Beside the file a link names, where every writer of that file looks for it.
    const QByteArray lockPath = followLinks(filenames::encodeName(file)) + ".lock";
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

}  // namespace safefile
