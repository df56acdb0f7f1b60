#include "platform/files/Appender.h"
#include "common/FileName.h"
#include "platform/files/FileSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QPair>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

QByteArray hex(quint64 v)
{
    return QByteArray::number(v, 16);
}

// Beside the file; where its folder takes no new file, in the system's folder for files that
// outlast a restart.
const QByteArray BesideMark(".nalo5-append-");

QByteArray journalBeside(const QByteArray &target, const struct stat &st)
{
    return folderPart(target) + '/' + BesideMark + hex(st.st_ino);
}

QByteArray journalElsewhere(const struct stat &st)
{
    const QByteArray folder = QDir(QStringLiteral("/var/tmp")).exists() ? QByteArrayLiteral("/var/tmp")
                                                                         : filenames::encodeName(QDir::tempPath());
    return folder + "/nalo5-append-" + hex(st.st_dev) + '-' + hex(st.st_ino);
}

struct Journal {
    quint64 device = 0, inode = 0;
    qint64 length = -1;
};

std::optional<Journal> readJournal(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    Journal j;
    unsigned long long dev = 0, ino = 0;
    long long length = -1;
    if (n <= 0 || std::sscanf(text, "nalo5 append %llu %llu %lld", &dev, &ino, &length) != 3)
        return Journal{};   // cut before it was whole: the run wrote nothing yet
    j.device = dev;
    j.inode = ino;
    j.length = length;
    return j;
}

// An exclusive lock on the whole file, bound to this open of it: an open-file-description lock,
// which NFS and SMB clients hand to the server, so runs on other machines wait for it too. Tried
// until waitMs have passed. A file system without locks is appended to unlocked, as before.
Appender::Opened lockWhole(int fd, int waitMs)
{
    if (injectedFault(Step::Lock))
        return Appender::Opened::Failed;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
            return Appender::Opened::Done;
        if (errno == ENOLCK || errno == EINVAL || errno == ENOSYS)
            return Appender::Opened::Done;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return Appender::Opened::Failed;
        if (waited.elapsed() >= waitMs || injectedFault(Step::LockWait))
            return Appender::Opened::Busy;
        const struct timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

Appender::~Appender()
{
    rollBack();
}

Appender::Opened Appender::open(const QString &path, int waitMs)
{
    rollBack();
    m_target = followLinks(filenames::encodeName(path));
    m_repaired.clear();
    // Non-blocking, so that a FIFO named by mistake does not hold the run: it is refused below.
    m_fd = ::open(m_target.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return Opened::Failed;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        keepErrno([&] { release(); });
        if (!S_ISREG(st.st_mode))
            errno = EINVAL;
        return Opened::Failed;
    }
    const Opened locked = lockWhole(m_fd, waitMs);
    if (locked != Opened::Done) {
        keepErrno([&] { release(); });
        return locked;
    }
    repair();
    if (::fstat(m_fd, &st) != 0) {
        keepErrno([&] { release(); });
        return Opened::Failed;
    }
    m_oldLength = st.st_size;
    if (!writeJournal()) {
        keepErrno([&] { release(); });
        return Opened::Failed;
    }
    return Opened::Done;
}

namespace {

// Cuts the file fd (locked by the caller, so no run appends to it) back to the length the journal
// name holds when the journal is that file's; removes the journal once it was cut (or had nothing
// to cut). The length cut to, when bytes were cut.
std::optional<qint64> cutBack(int fd, const QByteArray &name, bool besideFile)
{
    struct stat st {};
    const std::optional<Journal> j = readJournal(name);
    if (!j || ::fstat(fd, &st) != 0)
        return std::nullopt;
    if (j->length >= 0 && j->inode != quint64(st.st_ino))
        return std::nullopt;   // another file's (its name ends in its inode number)
    // Beside the file the device number can differ between the machines sharing the folder.
    if (j->length >= 0 && !besideFile && j->device != quint64(st.st_dev))
        return std::nullopt;
    std::optional<qint64> cut;
    if (j->length >= 0 && st.st_size > j->length) {
        if (injectedFault(Step::Truncate) || ::ftruncate(fd, off_t(j->length)) != 0 || ::fsync(fd) != 0)
            return std::nullopt;   // the journal stays for a later run
        cut = j->length;
    }
    ::unlink(name.constData());
    syncFolderOf(name);
    return cut;
}

}  // namespace

// Under the lock no other run appends to this file: a journal of it is one a killed run left. The
// journals of other files in the folder are seen to as well, each under its own file's lock (a file
// whose lock is held is a live run's, and left to it).
void Appender::repair()
{
    struct stat own {};
    if (::fstat(m_fd, &own) != 0)
        return;
    const QByteArray folder = folderPart(m_target);
    if (const std::optional<qint64> cut = cutBack(m_fd, journalBeside(m_target, own), true))
        m_repaired.append(Repair{m_target, *cut});
    if (const std::optional<qint64> cut = cutBack(m_fd, journalElsewhere(own), false))
        m_repaired.append(Repair{m_target, *cut});
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QHash<quint64, QByteArray> byInode;
    QList<QPair<quint64, QByteArray>> journals;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        bool isNumber = false;
        const quint64 inode = entry.startsWith(BesideMark) ? entry.mid(BesideMark.size()).toULongLong(&isNumber, 16) : 0;
        if (isNumber && inode != quint64(own.st_ino))
            journals.append({inode, folder + '/' + entry});
        else if (entry != "." && entry != "..")
            byInode.insert(quint64(e->d_ino), folder + '/' + entry);
    }
    ::closedir(dir);
    for (const auto &[inode, journal] : journals) {
        const QByteArray file = byInode.value(inode);
        if (file.isEmpty())
            continue;   // gone or renamed away: nothing to be sure of
        const int fd = ::open(file.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_ino) == inode &&
            ::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
            if (const std::optional<qint64> cut = cutBack(fd, journal, true))
                m_repaired.append(Repair{file, *cut});
        }
        ::close(fd);
    }
}

bool Appender::writeJournal()
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return false;
    const QByteArray text = "nalo5 append " + QByteArray::number(quint64(st.st_dev)) + ' ' +
                            QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(m_oldLength) + '\n';
    int why = 0;
    for (const QByteArray &name : {journalBeside(m_target, st), journalElsewhere(st)}) {
        if (injectedFault(Step::Journal)) {
            why = errno;
            break;
        }
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = errno;
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                continue;   // a folder the clerk may not write: the other place
            break;
        }
        if (writeAll(fd, text) && syncAndClose(fd) && syncFolderOf(name)) {
            m_journal = name;
            return true;
        }
        keepErrno([&] { ::unlink(name.constData()); });
        why = errno;
        break;
    }
    errno = why ? why : EIO;
    return false;
}

bool Appender::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    const bool ok = writeAll(m_fd, m_buffer);
    m_buffer.clear();
    return ok;
}

bool Appender::write(const QByteArray &bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    m_buffer += bytes;
    if (m_buffer.size() < (1 << 16) || flushBuffer())
        return true;
    keepErrno([&] { rollBack(); });
    return false;
}

bool Appender::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!flushBuffer() || injectedFault(Step::Sync) || ::fsync(m_fd) != 0) {
        keepErrno([&] { rollBack(); });
        return false;
    }
    if (!m_journal.isEmpty()) {
        ::unlink(m_journal.constData());
        syncFolderOf(m_journal);
        m_journal.clear();
    }
    release();
    return true;
}

void Appender::rollBack()
{
    if (m_fd < 0)
        return;
    m_buffer.clear();
    struct stat st {};
    bool back = ::fstat(m_fd, &st) == 0;
    if (back && st.st_size > m_oldLength)
        back = !injectedFault(Step::Truncate) && ::ftruncate(m_fd, off_t(m_oldLength)) == 0 && ::fsync(m_fd) == 0;
    // A file not cut back keeps its journal: the next run cuts it.
    if (back && !m_journal.isEmpty()) {
        ::unlink(m_journal.constData());
        syncFolderOf(m_journal);
    }
    m_journal.clear();
    release();
}

void Appender::release()
{
    if (m_fd >= 0)
        ::close(m_fd);   // the lock goes with the last descriptor of this open
    m_fd = -1;
    m_buffer.clear();
}

}  // namespace safefile
