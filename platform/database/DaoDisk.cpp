// What the disk refuses SQLite, and the file layer every connection opens its files through.
#include "platform/database/DaoInternal.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace dao {

// What the file system refused SQLite on this thread. SQLite reports some of the disk's faults
// without their reason, or under another name: a page that cannot be read (EIO) as a malformed
// file, a refused lock of the -shm file as a lock another program holds, a -wal or -shm that
// cannot be made at the start as a file that cannot be opened, a disk that became read-only as a
// failed write. The unix file system layer's calls are watched (its own way of replacing them)
// and the last refusal is kept, what was refused and why, for the text of the failure that
// follows it.
namespace {

thread_local DiskFault lastRefusal;
thread_local quint64 refusalsKept = 0;   // how many refusals this thread met so far

sqlite3_syscall_ptr realOpen = nullptr, realPread = nullptr, realPwrite = nullptr, realFcntl = nullptr,
                    realFtruncate = nullptr;

// A refusal that tells what is wrong with the disk: a refused access, a missing file or a lock
// another program holds is SQLite's to tell (and to work around). A disk that is read-only is the
// disk's: SQLite would open the file read-only without a word, and fail each write later.
void keepRefusal(DiskFault::Call call, int error)
{
    switch (error) {
    case 0:
    case EINTR:
    case EAGAIN:
    case EACCES:
    case EPERM:
    case ENOENT:
    case EEXIST:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
        return;
    default:
        lastRefusal = DiskFault{call, error, {}};
        ++refusalsKept;
    }
}

// Whether path names a symbolic link of an account other than this one and root's (a file beside
// the database another clerk placed where every clerk may write).
bool foreignLink(const char *path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0;
}

int watchedOpen(const char *path, int flags, int mode)
{
    // The database's side files (its log, its shared memory, its journal): a link another account put
    // there is never followed, and told as the link it is (in a folder with the sticky bit the
    // system refuses it as a refused access).
    const qsizetype length = qsizetype(std::strlen(path));
    const auto endsWith = [&](const char *suffix) {
        const qsizetype n = qsizetype(std::strlen(suffix));
        return length > n && std::memcmp(path + length - n, suffix, size_t(n)) == 0;
    };
    if ((endsWith("-wal") || endsWith("-shm") || endsWith("-journal")) && foreignLink(path)) {
        lastRefusal = DiskFault{DiskFault::Call::ForeignLink, ELOOP, QByteArray(path)};
        ++refusalsKept;
        errno = ELOOP;
        return -1;
    }
    const int fd = reinterpret_cast<int (*)(const char *, int, int)>(realOpen)(path, flags, mode);
    if (fd < 0) {
        const int error = errno;
        keepRefusal(DiskFault::Call::Open, error);
        errno = error;
    }
    return fd;
}

ssize_t watchedPread(int fd, void *buffer, size_t bytes, off_t at)
{
    const ssize_t n = reinterpret_cast<ssize_t (*)(int, void *, size_t, off_t)>(realPread)(fd, buffer, bytes, at);
    if (n < 0) {
        const int error = errno;
        keepRefusal(DiskFault::Call::Read, error);
        errno = error;
    }
    return n;
}

ssize_t watchedPwrite(int fd, const void *buffer, size_t bytes, off_t at)
{
    const ssize_t n = reinterpret_cast<ssize_t (*)(int, const void *, size_t, off_t)>(realPwrite)(fd, buffer, bytes, at);
    if (n < 0) {
        const int error = errno;
        keepRefusal(DiskFault::Call::Write, error);
        errno = error;
    }
    return n;
}

int watchedFtruncate(int fd, off_t size)
{
    const int rc = reinterpret_cast<int (*)(int, off_t)>(realFtruncate)(fd, size);
    if (rc != 0) {
        const int error = errno;
        keepRefusal(DiskFault::Call::Write, error);
        errno = error;
    }
    return rc;
}

int watchedFcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void *argument = va_arg(args, void *);
    va_end(args);
    const int rc = reinterpret_cast<int (*)(int, int, void *)>(realFcntl)(fd, command, argument);
    if (rc == -1 && (command == F_SETLK || command == F_SETLKW || command == F_GETLK)) {
        const int error = errno;
        keepRefusal(DiskFault::Call::Lock, error);
        errno = error;
    }
    return rc;
}

// Puts the watch over one call of the unix layer, over whatever stands there now (the system's
// call, or one a test put there since the last look).
void watch(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr watched, sqlite3_syscall_ptr &real)
{
    const sqlite3_syscall_ptr now = vfs->xGetSystemCall(vfs, name);
    if (!now || now == watched)
        return;
    real = now;
    vfs->xSetSystemCall(vfs, name, watched);
}

}  // namespace

void watchDiskRefusals()
{
    static std::mutex looking;
    const std::lock_guard<std::mutex> lock(looking);
    sqlite3_vfs *layer = sqlite3_vfs_find("unix");
    if (!layer || layer->iVersion < 3 || !layer->xSetSystemCall || !layer->xGetSystemCall)
        return;
    watch(layer, "open", reinterpret_cast<sqlite3_syscall_ptr>(&watchedOpen), realOpen);
    watch(layer, "pread64", reinterpret_cast<sqlite3_syscall_ptr>(&watchedPread), realPread);
    watch(layer, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&watchedPwrite), realPwrite);
    watch(layer, "ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(&watchedFtruncate), realFtruncate);
    watch(layer, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&watchedFcntl), realFcntl);
}

DiskFault takeDiskRefusal()
{
    const DiskFault refusal = lastRefusal;
    lastRefusal = DiskFault{};
    return refusal;
}

DiskFault peekDiskRefusal() { return lastRefusal; }

// The file layer. SQLite takes a lock of the -shm file that comes back refused for a lock another
// program holds, and tries again and again inside its own loop (about a hundred times, sleeping
// ever longer: some ten seconds) before it gives up under a name of its own. Between SQLite and
// the system's layer (the process's default one, as it stands at each open), a lock or a map of
// the shared memory that comes back busy because the disk refused it is tried again at once a few
// times (a refusal the disk gets over passes unnoticed) and then fails as the disk's error, with
// its reason kept.
namespace {

constexpr int ShmTries = 3;

struct LayerFile {
    sqlite3_file base;
    sqlite3_file *real;   // the lower layer's file, right behind this one
};

sqlite3_file *realOf(sqlite3_file *f) { return reinterpret_cast<LayerFile *>(f)->real; }
const sqlite3_io_methods *realMethods(sqlite3_file *f) { return realOf(f)->pMethods; }
sqlite3_vfs *lower(sqlite3_vfs *vfs) { return static_cast<sqlite3_vfs *>(vfs->pAppData); }

template <typename Call>
int shmStep(Call call, int failed)
{
    for (int attempt = 1;; ++attempt) {
        const quint64 before = refusalsKept;
        const int rc = call();
        const bool refused = rc == SQLITE_BUSY && refusalsKept != before;
        if (!refused) {
            // A refusal got over at the next try tells nothing about a later failure.
            if (attempt > 1 && rc == SQLITE_OK)
                takeDiskRefusal();
            return rc;
        }
        if (attempt == ShmTries)
            return failed;
    }
}

int layerShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    const auto lock = [&] { return realMethods(f)->xShmLock(realOf(f), offset, n, flags); };
    if (!(flags & SQLITE_SHM_LOCK))
        return lock();
    return shmStep(lock, SQLITE_IOERR_SHMLOCK);
}

int layerShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **at)
{
    return shmStep([&] { return realMethods(f)->xShmMap(realOf(f), region, size, extend, at); }, SQLITE_IOERR_SHMMAP);
}

// The lower layer's methods, each one it has passed on (the shared-memory ones through the steps above).
sqlite3_io_methods methodsOver(const sqlite3_io_methods &real)
{
    sqlite3_io_methods m = real;
    m.xClose = [](sqlite3_file *f) { return realMethods(f)->xClose(realOf(f)); };
    m.xRead = [](sqlite3_file *f, void *p, int n, sqlite3_int64 at) { return realMethods(f)->xRead(realOf(f), p, n, at); };
    m.xWrite = [](sqlite3_file *f, const void *p, int n, sqlite3_int64 at) {
        return realMethods(f)->xWrite(realOf(f), p, n, at);
    };
    m.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return realMethods(f)->xTruncate(realOf(f), n); };
    m.xSync = [](sqlite3_file *f, int flags) { return realMethods(f)->xSync(realOf(f), flags); };
    m.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return realMethods(f)->xFileSize(realOf(f), n); };
    m.xLock = [](sqlite3_file *f, int l) { return realMethods(f)->xLock(realOf(f), l); };
    m.xUnlock = [](sqlite3_file *f, int l) { return realMethods(f)->xUnlock(realOf(f), l); };
    m.xCheckReservedLock = [](sqlite3_file *f, int *r) { return realMethods(f)->xCheckReservedLock(realOf(f), r); };
    m.xFileControl = [](sqlite3_file *f, int op, void *a) { return realMethods(f)->xFileControl(realOf(f), op, a); };
    m.xSectorSize = [](sqlite3_file *f) { return realMethods(f)->xSectorSize(realOf(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file *f) { return realMethods(f)->xDeviceCharacteristics(realOf(f)); };
    if (real.iVersion >= 2) {
        m.xShmMap = real.xShmMap ? layerShmMap : nullptr;
        m.xShmLock = real.xShmLock ? layerShmLock : nullptr;
        if (real.xShmBarrier)
            m.xShmBarrier = [](sqlite3_file *f) { realMethods(f)->xShmBarrier(realOf(f)); };
        if (real.xShmUnmap)
            m.xShmUnmap = [](sqlite3_file *f, int del) { return realMethods(f)->xShmUnmap(realOf(f), del); };
    }
    if (real.iVersion >= 3) {
        if (real.xFetch)
            m.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **p) {
                return realMethods(f)->xFetch(realOf(f), at, n, p);
            };
        if (real.xUnfetch)
            m.xUnfetch = [](sqlite3_file *f, sqlite3_int64 at, void *p) { return realMethods(f)->xUnfetch(realOf(f), at, p); };
    }
    return m;
}

std::mutex layersLock;
// Kept for the life of the process: SQLite holds on to what is registered and opened through them.
std::map<const sqlite3_io_methods *, std::unique_ptr<sqlite3_io_methods>> &methodTables()
{
    static std::map<const sqlite3_io_methods *, std::unique_ptr<sqlite3_io_methods>> tables;
    return tables;
}
struct Layer {
    sqlite3_vfs vfs;
    QByteArray name;
};
std::map<sqlite3_vfs *, std::unique_ptr<Layer>> &layers()
{
    static std::map<sqlite3_vfs *, std::unique_ptr<Layer>> all;
    return all;
}

const sqlite3_io_methods *tableOver(const sqlite3_io_methods *real)
{
    const std::lock_guard<std::mutex> hold(layersLock);
    std::unique_ptr<sqlite3_io_methods> &table = methodTables()[real];
    if (!table)
        table = std::make_unique<sqlite3_io_methods>(methodsOver(*real));
    return table.get();
}

int layerOpen(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *own = reinterpret_cast<LayerFile *>(file);
    own->real = reinterpret_cast<sqlite3_file *>(own + 1);
    own->real->pMethods = nullptr;
    const int rc = lower(vfs)->xOpen(lower(vfs), name, own->real, flags, outFlags);
    // The lower file is closed through this one whenever it has methods, opened or not.
    file->pMethods = own->real->pMethods ? tableOver(own->real->pMethods) : nullptr;
    return rc;
}

using DlSym = void (*)();
DlSym layerDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol)
{
    return lower(vfs)->xDlSym(lower(vfs), handle, symbol);
}

sqlite3_vfs layerOver(sqlite3_vfs *real, const char *name)
{
    sqlite3_vfs v = *real;
    v.pNext = nullptr;
    v.zName = name;
    v.pAppData = real;
    v.szOsFile = int(sizeof(LayerFile)) + real->szOsFile;
    v.xOpen = layerOpen;
    v.xDelete = [](sqlite3_vfs *s, const char *n, int sync) { return lower(s)->xDelete(lower(s), n, sync); };
    v.xAccess = [](sqlite3_vfs *s, const char *n, int f, int *out) { return lower(s)->xAccess(lower(s), n, f, out); };
    v.xFullPathname = [](sqlite3_vfs *s, const char *n, int size, char *out) {
        return lower(s)->xFullPathname(lower(s), n, size, out);
    };
    v.xDlOpen = [](sqlite3_vfs *s, const char *n) { return lower(s)->xDlOpen(lower(s), n); };
    v.xDlError = [](sqlite3_vfs *s, int size, char *out) { lower(s)->xDlError(lower(s), size, out); };
    v.xDlSym = layerDlSym;
    v.xDlClose = [](sqlite3_vfs *s, void *h) { lower(s)->xDlClose(lower(s), h); };
    v.xRandomness = [](sqlite3_vfs *s, int n, char *out) { return lower(s)->xRandomness(lower(s), n, out); };
    v.xSleep = [](sqlite3_vfs *s, int us) { return lower(s)->xSleep(lower(s), us); };
    v.xCurrentTime = [](sqlite3_vfs *s, double *t) { return lower(s)->xCurrentTime(lower(s), t); };
    v.xGetLastError = [](sqlite3_vfs *s, int size, char *out) { return lower(s)->xGetLastError(lower(s), size, out); };
    if (real->iVersion >= 2 && real->xCurrentTimeInt64)
        v.xCurrentTimeInt64 = [](sqlite3_vfs *s, sqlite3_int64 *t) { return lower(s)->xCurrentTimeInt64(lower(s), t); };
    if (real->iVersion >= 3) {
        if (real->xSetSystemCall)
            v.xSetSystemCall = [](sqlite3_vfs *s, const char *n, sqlite3_syscall_ptr p) {
                return lower(s)->xSetSystemCall(lower(s), n, p);
            };
        if (real->xGetSystemCall)
            v.xGetSystemCall = [](sqlite3_vfs *s, const char *n) { return lower(s)->xGetSystemCall(lower(s), n); };
        if (real->xNextSystemCall)
            v.xNextSystemCall = [](sqlite3_vfs *s, const char *n) { return lower(s)->xNextSystemCall(lower(s), n); };
    }
    return v;
}

}  // namespace

const char *fileLayer()
{
    sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
    if (!real)
        return nullptr;
    const std::lock_guard<std::mutex> hold(layersLock);
    for (const auto &[below, layer] : layers())
        if (&layer->vfs == real)
            return layer->name.constData();   // made the default since
    std::unique_ptr<Layer> &layer = layers()[real];
    if (!layer) {
        layer = std::make_unique<Layer>();
        layer->name = QByteArray("nalo-") + real->zName;
        layer->vfs = layerOver(real, layer->name.constData());
        sqlite3_vfs_register(&layer->vfs, 0);
    }
    return layer->name.constData();
}

}  // namespace dao
