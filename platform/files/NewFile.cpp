#include "platform/files/NewFile.h"
#include "common/FileName.h"
#include "platform/files/FileSteps.h"

#include <QList>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace safefile {
namespace {

// ---- temporaries ------------------------------------------------------------------------------

constexpr int SuffixLength = 6;
const QByteArray TemporaryMark(".tmp-");

// The temporaries of a name: "<name>.tmp-XXXXXX", the name cut so that the whole fits a file name.
QByteArray temporaryBase(const QByteArray &name)
{
    const qsizetype room = NAME_MAX - TemporaryMark.size() - SuffixLength;
    return name.left(room) + TemporaryMark;
}

// A temporary of base, or of any name when base is empty.
bool isTemporaryOf(const QByteArray &entry, const QByteArray &base)
{
    // The six letters or digits a temporary's name ends in; any other name is somebody's file.
    const auto suffixIsMade = [&] {
        return std::all_of(entry.cend() - SuffixLength, entry.cend(), [](char c) { return std::isalnum(uchar(c)) != 0; });
    };
    if (base.isEmpty())
        return entry.size() > TemporaryMark.size() + SuffixLength &&
               entry.mid(entry.size() - SuffixLength - TemporaryMark.size(), TemporaryMark.size()) == TemporaryMark &&
               suffixIsMade();
    return entry.size() == base.size() + SuffixLength && entry.startsWith(base) && suffixIsMade();
}

// The mark a temporary gets at its making: an extended attribute of the file itself, which a file
// of the same name made by anyone else has not. A name alone is never enough to remove a file.
const char TemporaryMarkAttribute[] = "user.nalo5.temporary";

bool carriesMark(int fd)
{
    char value[8];
    return ::fgetxattr(fd, TemporaryMarkAttribute, value, sizeof value) >= 0;
}

// Removes the temporaries of base (of any name when empty) in the folder folderFd holds whose runs
// are gone: only a file that carries the mark of a temporary is one; a live run holds the lock on
// its own, so one whose lock can be taken was left by a run that died. Where no mark can be set (a
// file system without extended attributes) a killed run's temporary stays. Every name is looked up
// in that folder itself, never by its path again.
void removeDeadTemporariesOf(int folderFd, const QByteArray &base)
{
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    QList<QByteArray> candidates;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (isTemporaryOf(entry, base))
            candidates << entry;
    }
    ::closedir(dir);
    for (const QByteArray &name : candidates) {
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, there {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && carriesMark(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == held.st_dev &&
            there.st_ino == held.st_ino)
            ::unlinkat(folderFd, name.constData(), 0);
        ::close(fd);
    }
}

void removeDeadTemporariesOf(const QByteArray &folder, const QByteArray &base)
{
    const int folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    removeDeadTemporariesOf(folderFd, base);
    ::close(folderFd);
}

// Makes a new temporary of the file named last in the folder folderFd holds, beside it, locked for
// the life of its descriptor, with the mode the umask gives a new file (and the folder's default
// ACL). -1 with errno set when it cannot; *made is the temporary's name in that folder.
int makeTemporary(int folderFd, const QByteArray &last, QByteArray *made)
{
    const QByteArray base = temporaryBase(last);
    removeDeadTemporariesOf(folderFd, base);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = base;
        for (int i = 0; i < SuffixLength; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        if (injectedFault(Step::Create))
            return -1;
        const int fd = ::openat(folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another run's sweep may have taken it between the open and the lock: then it is gone.
        struct stat held {}, there {};
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (::fstat(fd, &held) == 0 && ::fstatat(folderFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
            // Marked as a temporary of this program (a file system without attributes takes none).
            (void)::fsetxattr(fd, TemporaryMarkAttribute, "1", 1, 0);
            *made = name;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

void removeDeadTemporaries(const QString &folder)
{
    removeDeadTemporariesOf(filenames::encodeName(folder), QByteArray());
}

void removeDeadTemporariesBeside(const QString &file)
{
    filenames::LinkWalk walk;
    if (!walk.walk(filenames::encodeName(file)))
        return;
    removeDeadTemporariesOf(walk.folder(), temporaryBase(walk.last()));
}

NewFile::~NewFile()
{
    drop();
}

bool NewFile::open(const QString &target, const Keeping &keeping, const Judge &judge)
{
    drop();
    // The name is walked once; the file found there is the one judged, and what it keeps is read
    // from it, never from a name looked up again. A link another account placed is not followed,
    // nor replaced (ELOOP).
    filenames::LinkWalk walk;
    if (!walk.walk(filenames::encodeName(target)))
        return false;
    if (walk.foreignLink()) {
        errno = ELOOP;
        return false;
    }
    if (injectedFault(Step::Open))
        return false;
    const int found = ::openat(walk.folder(), walk.last().constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (found < 0 && errno != ENOENT)
        return false;
    const auto closeFound = qScopeGuard([&] {
        if (found >= 0)
            ::close(found);
    });
    struct stat st {};
    int why = 0;
    if (found >= 0 && ::fstat(found, &st) != 0)
        why = errno;
    else if (found >= 0 && S_ISDIR(st.st_mode))
        why = EISDIR;
    else if (found >= 0 && !S_ISREG(st.st_mode))
        why = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;   // a link put there since the walk
    else if (found >= 0 && judge && !judge(found, st))
        why = errno ? errno : EPERM;
    if (why) {
        errno = why;
        return false;
    }
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(found);
    if (!makeIn(walk.folder(), walk.place(), walk.last()))
        return false;
    if (found < 0) {
        // A new file: the mode the umask gives, or the group's rights of a folder its group shares.
        if (keeping.folderGroup && !takeFolderGroupRights(m_fd, walk.folder())) {
            keepErrno([&] { drop(); });
            return false;
        }
        return true;
    }
    if (::access(held.constData(), W_OK) != 0)
        why = errno;   // the folder may let the file be replaced where the file itself may not be written
    else if (bool attributesKept = true; !keepFrom(held, st, m_fd, keeping, &attributesKept) && !attributesKept)
        why = errno ? errno : EIO;   // the new file would lose an ACL entry or attribute the file has
    if (why) {
        drop();
        errno = why;
        return false;
    }
    return true;
}

// The temporary is made, renamed and removed in the folder folder holds (kept open for the
// temporary's life), never by a path looked up again: a folder on the way changed since (another
// account's link put in its place) never leads a step elsewhere.
bool NewFile::makeIn(int folder, const QByteArray &target, const QByteArray &last)
{
    drop();
    m_inPlace = false;
    m_target = target;
    m_last = last;
    m_folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (m_folder < 0)
        return false;
    m_fd = makeTemporary(m_folder, last, &m_temporary);
    return m_fd >= 0;
}

bool NewFile::write(const QByteArray &bytes)
{
    return m_fd >= 0 && writeAll(m_fd, bytes);
}

bool NewFile::commit()
{
    if (!finish() || !putInPlace()) {
        keepErrno([&] { drop(); });
        return false;
    }
    // Renamed: the new contents are there, but only a synced folder keeps the rename over a crash.
    m_inPlace = true;
    return syncFolder(m_folder);
}

bool NewFile::finish()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The temporary keeps its mark (and its lock) until it is renamed, so a run killed at any step
    // before leaves only a marked temporary, which the next run removes.
    if (injectedFault(Step::Sync) || ::fsync(fd) != 0) {
        keepErrno([&] { ::close(fd); });
        return false;
    }
    if (injectedFault(Step::Close)) {
        keepErrno([&] { ::close(fd); });
        return false;
    }
    m_finished = fd;
    return true;
}

bool NewFile::putInPlace()
{
    if (m_temporary.isEmpty() || m_fd >= 0 || m_finished < 0) {
        errno = EBADF;
        return false;
    }
    if (injectedFault(Step::Rename) || ::renameat(m_folder, m_temporary.constData(), m_folder, m_last.constData()) != 0)
        return false;
    m_temporary.clear();
    // Renamed: the file is no temporary any more; its mark goes, then its lock.
    const int fd = m_finished;
    m_finished = -1;
    if (::fremovexattr(fd, TemporaryMarkAttribute) == 0)
        (void)::fsync(fd);
    ::close(fd);
    return true;
}

void NewFile::drop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_finished >= 0)
        ::close(m_finished);
    m_finished = -1;
    if (!m_temporary.isEmpty())
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    m_temporary.clear();
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

bool replaceFile(const QString &path, const QByteArray &data, bool *inPlace)
{
    bool done = false;
    int error = 0;
    {
        NewFile file;
        done = file.open(path) && file.write(data) && file.commit();
        error = errno;
        if (inPlace)
            *inPlace = done || file.inPlace();
    }
    // The temporary dropped on failure must not hide why the step failed.
    if (!done)
        errno = error;
    return done;
}

}  // namespace safefile
