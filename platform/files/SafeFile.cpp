#include "platform/files/SafeFile.h"
#include <algorithm>
#include <cctype>
#include "common/FileName.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace safefile {
namespace {

FaultHook &faultHook()
{
    static FaultHook hook;
    return hook;
}

// 0, or the error a test makes the step fail with (errno set to it).
int fault(Step step)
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

void keepErrno(const std::function<void()> &f)
{
    const int saved = errno;
    f();
    errno = saved;
}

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

// Removes the temporaries of base (of any name when empty) in folder whose runs are gone: a live
// run holds the lock on its own, so one whose lock can be taken was left by a run that died.
void removeDeadTemporariesOf(const QByteArray &folder, const QByteArray &base)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> candidates;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (isTemporaryOf(entry, base))
            candidates << folder + '/' + entry;
    }
    ::closedir(dir);
    for (const QByteArray &name : candidates) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, there {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(name.constData(), &there) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino)
            ::unlink(name.constData());
        ::close(fd);
    }
}

// Makes a new temporary of target beside it, locked for the life of its descriptor, with the mode
// the umask gives a new file (and the folder's default ACL). -1 with errno set when it cannot.
int makeTemporary(const QByteArray &target, QByteArray *made)
{
    const QByteArray folder = folderPart(target);
    const QByteArray base = temporaryBase(lastPart(target));
    removeDeadTemporariesOf(folder, base);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = folder + '/' + base;
        for (int i = 0; i < SuffixLength; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        if (fault(Step::Create))
            return -1;
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &there) == 0 && held.st_dev == there.st_dev &&
            held.st_ino == there.st_ino) {
            *made = name;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// ---- what a file keeps ------------------------------------------------------------------------

const char AccessAcl[] = "system.posix_acl_access";

QList<QByteArray> attributeNames(const QByteArray &list)
{
    QList<QByteArray> names;
    for (const QByteArray &n : list.split('\0'))
        if (!n.isEmpty())
            names << n;
    return names;
}

QByteArray listOf(const std::function<ssize_t(char *, size_t)> &list)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size <= 0)
            return QByteArray();
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = list(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.left(got);
        if (errno != ERANGE)
            return QByteArray();
    }
    return QByteArray();
}

std::optional<QByteArray> valueOf(const std::function<ssize_t(void *, size_t)> &get)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = get(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.left(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// The group bits an ACL gives its owning group (its group entry; the mode's group bits are the
// ACL's mask), or -1 when the ACL has none.
int groupBitsOfAcl(const QByteArray &acl)
{
    constexpr quint16 GroupObject = 0x04;
    for (qsizetype at = 4; at + 8 <= acl.size(); at += 8) {
        quint16 tag, perm;
        std::memcpy(&tag, acl.constData() + at, 2);
        std::memcpy(&perm, acl.constData() + at + 2, 2);
        if (tag == GroupObject)
            return perm & 7;
    }
    return -1;
}

// Copies the extended attributes (the ACL among them) of the file name to fd; false when any of
// them could not be set. The new file loses an ACL of its folder's default that the old had not.
// acl: the old file's ACL, when it has one and it could not be given to the new file.
bool copyAttributes(const QByteArray &name, int fd, std::optional<QByteArray> *acl)
{
    bool all = true, hasAcl = false;
    const QList<QByteArray> from = attributeNames(
        listOf([&](char *b, size_t n) { return ::listxattr(name.constData(), b, n); }));
    for (const QByteArray &attr : from) {
        const std::optional<QByteArray> value =
            valueOf([&](void *b, size_t n) { return ::getxattr(name.constData(), attr.constData(), b, n); });
        if (!value) {
            all = false;
            continue;
        }
        if (attr == AccessAcl)
            hasAcl = true;
        const std::optional<QByteArray> now =
            valueOf([&](void *b, size_t n) { return ::fgetxattr(fd, attr.constData(), b, n); });
        if (now == value)
            continue;
        if (fault(Step::Attributes) || ::fsetxattr(fd, attr.constData(), value->constData(), size_t(value->size()), 0) != 0) {
            all = false;
            if (attr == AccessAcl)
                *acl = value;
        }
    }
    if (!hasAcl && ::fremovexattr(fd, AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        all = false;
    return all;
}

struct Kept {
    bool all = true;   // owner, group, mode, ACL and attributes are what the old file had
};

// Gives the new file fd what the old file (name, st) has, as keeping says; tells whether all of it held.
Kept keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping)
{
    Kept kept;
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return Kept{false};
    if (keeping.ownerAndGroup && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // As far as the process may: the group alone is often allowed.
        if (::fchown(fd, uid_t(-1), st.st_gid) != 0)
            kept.all = false;
        else if (made.st_uid != st.st_uid)
            kept.all = false;
    }
    mode_t mode = st.st_mode & 07777;
    if (keeping.aclAndAttributes) {
        std::optional<QByteArray> lostAcl;
        if (!copyAttributes(name, fd, &lostAcl))
            kept.all = false;
        // Without its ACL the new file's group bits are the old group's own, not the ACL's mask.
        const int group = lostAcl ? groupBitsOfAcl(*lostAcl) : -1;
        if (group >= 0)
            mode = (mode & ~mode_t(070)) | mode_t(group << 3);
    }
    if (::fchmod(fd, mode) != 0)
        kept.all = false;
    if (::fstat(fd, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid ||
        (made.st_mode & 07777) != (st.st_mode & 07777))
        kept.all = false;
    return kept;
}

bool syncAndClose(int fd)
{
    bool ok = !fault(Step::Sync) && ::fsync(fd) == 0;
    int why = errno;
    if (fault(Step::Close)) {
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

// ---- append journal ---------------------------------------------------------------------------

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

}  // namespace

// ---- plain steps ----------------------------------------------------------------------------------

void removeDeadTemporaries(const QString &folder)
{
    removeDeadTemporariesOf(filenames::encodeName(folder), QByteArray());
}

void removeDeadTemporariesBeside(const QString &file)
{
    const QByteArray target = followLinks(filenames::encodeName(file));
    removeDeadTemporariesOf(folderPart(target), temporaryBase(lastPart(target)));
}

void setFaultHook(FaultHook hook)
{
    faultHook() = std::move(hook);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        if (fault(Step::Write))
            return false;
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

bool writeAllAt(int fd, const QByteArray &data, bool *anyWritten)
{
    qint64 done = 0;
    while (done < data.size()) {
        if (fault(Step::Write))
            return false;
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        if (anyWritten)
            *anyWritten = true;
        done += n;
    }
    return true;
}

std::optional<QByteArray> readAllAt(int fd, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0) {
            errno = 0;
            return std::nullopt;
        }
        done += n;
    }
    return bytes;
}

bool syncFolderOf(const QByteArray &name)
{
    const int fd = ::open(folderPart(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QByteArray followLinks(const QByteArray &name)
{
    QByteArray at = name;
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.constData(), target, sizeof target);
        if (n <= 0 || n >= ssize_t(sizeof target))
            return at;
        const QByteArray next(target, n);
        at = next.startsWith('/') ? next : folderPart(at) + '/' + next;
    }
    return at;   // a loop: the open that follows says so
}

QString followLinks(const QString &name)
{
    return filenames::decodeName(followLinks(filenames::encodeName(name)));
}

// ---- replacement --------------------------------------------------------------------------------

NewFile::~NewFile()
{
    drop();
}

bool NewFile::open(const QString &target, const Keeping &keeping)
{
    if (!make(followLinks(filenames::encodeName(target))))
        return false;
    struct stat st {};
    int why = 0;
    if (::stat(m_target.constData(), &st) != 0)
        why = errno == ENOENT ? 0 : errno;   // a new file: the mode the umask gives
    else if (S_ISDIR(st.st_mode))
        why = EISDIR;
    else if (!S_ISREG(st.st_mode))
        why = EINVAL;
    else if (::access(m_target.constData(), W_OK) != 0)
        why = errno;   // the folder may let the file be replaced where the file itself may not be written
    else
        keepFrom(m_target, st, m_fd, keeping);
    if (why) {
        drop();
        errno = why;
        return false;
    }
    return true;
}

bool NewFile::make(const QByteArray &target)
{
    drop();
    m_target = target;
    m_fd = makeTemporary(target, &m_temporary);
    return m_fd >= 0;
}

bool NewFile::write(const QByteArray &bytes)
{
    return m_fd >= 0 && writeAll(m_fd, bytes);
}

bool NewFile::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    bool ok = syncAndClose(fd);
    if (ok && (fault(Step::Rename) || ::rename(m_temporary.constData(), m_target.constData()) != 0))
        ok = false;
    if (!ok) {
        keepErrno([&] { drop(); });
        return false;
    }
    m_temporary.clear();
    syncFolderOf(m_target);
    return true;
}

void NewFile::drop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

bool replaceFile(const QString &path, const QByteArray &data)
{
    bool done = false;
    int error = 0;
    {
        NewFile file;
        done = file.open(path) && file.write(data) && file.commit();
        error = errno;
    }
    // The temporary dropped on failure must not hide why the step failed.
    if (!done)
        errno = error;
    return done;
}

Renamed renameOver(const QByteArray &name, const struct stat &input, const QByteArray &bytes, int *error)
{
    NewFile file;
    if (!file.make(name))
        return Renamed::NotKeeping;   // a read-only or full folder
    if (!keepFrom(name, input, file.handle(), Keeping{}).all)
        return Renamed::NotKeeping;
    if (!file.write(bytes)) {
        *error = errno;
        return Renamed::Failed;   // a full disk: the input stays as it was
    }
    const int fd = file.m_fd;
    file.m_fd = -1;
    if (!syncAndClose(fd)) {
        *error = errno;
        return Renamed::Failed;
    }
    if (fault(Step::Rename) || ::rename(file.m_temporary.constData(), name.constData()) != 0) {
        *error = errno;
        return Renamed::NotKeeping;   // a sticky or otherwise protected folder
    }
    file.m_temporary.clear();
    syncFolderOf(name);
    return Renamed::Done;
}

bool rewriteInPlace(const QByteArray &name, const QByteArray &bytes, bool *changed, int *error)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    bool ok = writeAllAt(fd, bytes, changed);
    if (ok) {
        *changed = true;
        ok = !fault(Step::Truncate) && ::ftruncate(fd, off_t(bytes.size())) == 0 && !fault(Step::Sync) &&
             ::fsync(fd) == 0;
    }
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        ok = false;
    } else if (ok && st.st_size != bytes.size()) {
        ok = false;
        errno = EIO;
    }
    if (!ok)
        *error = errno;
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (!ok)
        return false;
    // Read back where the clerk may read it (a write-only file is trusted to its synced length).
    const int check = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (check >= 0) {
        const std::optional<QByteArray> back = readAllAt(check, bytes.size());
        char more = 0;
        const bool same = back && *back == bytes && ::pread(check, &more, 1, off_t(bytes.size())) == 0;
        ::close(check);
        if (!same) {
            *error = EIO;
            return false;
        }
    }
    return true;
}

// ---- append -------------------------------------------------------------------------------------

namespace {

// An exclusive lock on the whole file, bound to this open of it: an open-file-description lock,
// which NFS and SMB clients hand to the server, so runs on other machines wait for it too. Tried
// until waitMs have passed. A file system without locks is appended to unlocked, as before.
Appender::Opened lockWhole(int fd, int waitMs)
{
    if (fault(Step::Lock))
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
        if (waited.elapsed() >= waitMs || fault(Step::LockWait))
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
        if (fault(Step::Truncate) || ::ftruncate(fd, off_t(j->length)) != 0 || ::fsync(fd) != 0)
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
        if (fault(Step::Journal)) {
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
    if (!flushBuffer() || fault(Step::Sync) || ::fsync(m_fd) != 0) {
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
        back = !fault(Step::Truncate) && ::ftruncate(m_fd, off_t(m_oldLength)) == 0 && ::fsync(m_fd) == 0;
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
