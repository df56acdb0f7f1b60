#include "TakeInInput.h"
#include "common/NlError.h"

#include "TakeInDriver.h"
#include "common/FileName.h"
#include "platform/database/Dao.h"
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Jorv_GetData {

namespace {

const QByteArray WorkFileBase(WorkFileName);

// "_TakeIn.wrk" or "_TakeIn.wrk.<suffix>", letters in any case (a name copied from Windows).
bool isWorkFileName(const QByteArray &name)
{
    if (name.size() < WorkFileBase.size() || qstrnicmp(name.constData(), WorkFileBase.constData(), WorkFileBase.size()) != 0)
        return false;
    return name.size() == WorkFileBase.size() || name[WorkFileBase.size()] == '.';
}

QByteArray lastPart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray folderPart(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : (slash == 0 ? QByteArrayLiteral("/") : path.left(slash));
}

bool writeAllAt(int fd, const QByteArray &data, bool *anyWritten = nullptr)
{
    qint64 done = 0;
    while (done < data.size()) {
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

// Reads exactly length bytes from the start of fd; nothing when it gives fewer (errno set).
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

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameKeeping(const struct stat &a, const struct stat &b)
{
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid && (a.st_mode & 07777) == (b.st_mode & 07777);
}

enum class Renamed { Done, Failed, NotKeeping };

// A new file beside the input, made to be what the input is, written, synced and renamed over it.
// NotKeeping: the new file cannot be made or cannot be what the input is (the input untouched).
Renamed renameOver(const QByteArray &name, const struct stat &input, const QByteArray &bytes, int *error)
{
    QByteArray tmpl = name + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return Renamed::NotKeeping;   // a read-only or full folder, a name too long for one beside it
    const auto drop = [&](Renamed how) {
        *error = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        return how;
    };
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return drop(Renamed::Failed);
    if (made.st_uid != input.st_uid || made.st_gid != input.st_gid)
        (void)::fchown(fd, input.st_uid, input.st_gid);   // refused unless it is the clerk's own: checked below
    (void)::fchmod(fd, input.st_mode & 07777);
    if (::fstat(fd, &made) != 0 || !sameKeeping(made, input))
        return drop(Renamed::NotKeeping);
    if (!writeAllAt(fd, bytes) || ::fsync(fd) != 0)
        return drop(Renamed::Failed);   // a full disk: the input stays as it was
    if (::close(fd) != 0) {
        *error = errno;
        ::unlink(tmpl.constData());
        return Renamed::Failed;
    }
    if (::rename(tmpl.constData(), name.constData()) != 0) {
        *error = errno;
        ::unlink(tmpl.constData());
        return Renamed::NotKeeping;   // a sticky or otherwise protected folder
    }
    syncFolder(folderPart(name));
    return Renamed::Done;
}

// The input rewritten through itself (following its link): the new lines over its start, then cut
// to their length, synced and read back. The lines are never longer than what the input held, so
// the file needs no more room than it has.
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
        ok = ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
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

}  // namespace

QString systemErrorText(int error)
{
    return NlError::runTimeErrorText(NlError::fileErrorNumber(error));
}

QString refusalOfInput(const QString &path, const QString &programFolder)
{
    if (dao::Database::isDatabaseFile(path))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません");
    if (isWorkFile(path, programFolder))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は取り込みの作業ﾌｧｲﾙのため取り込めません");
    return QString();
}

bool isWorkFile(const QString &path, const QString &programFolder)
{
    const QByteArray name = filenames::encodeName(path);
    if (isWorkFileName(lastPart(name)))
        return true;
    char real[PATH_MAX];
    if (::realpath(name.constData(), real) && isWorkFileName(lastPart(QByteArray(real))))
        return true;
    struct stat target {};
    if (::stat(name.constData(), &target) != 0 || programFolder.isEmpty())
        return false;
    const QByteArray folder = filenames::encodeName(programFolder);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (!isWorkFileName(entry))
            continue;
        struct stat st {};
        if (::stat((folder + '/' + entry).constData(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

WorkFile::~WorkFile()
{
    if (m_made)
        remove();
}

bool WorkFile::create(const QString &folder)
{
    QByteArray tmpl = filenames::encodeName(folder);
    if (!tmpl.endsWith('/'))
        tmpl += '/';
    tmpl += WorkFileBase + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    m_path = filenames::decodeName(tmpl);
    m_made = true;
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        remove();
        errno = EIO;
        return false;
    }
    return true;
}

bool WorkFile::flush()
{
    return m_file.flush() && m_file.error() == QFileDevice::NoError;
}

void WorkFile::remove()
{
    m_file.close();
    if (m_made)
        ::unlink(filenames::encodeName(m_path).constData());
    m_made = false;
}

void WorkFile::keep()
{
    m_file.close();
    m_made = false;
}

Replacement replaceInputFile(const QString &path, int workFd, qint64 length)
{
    Replacement r;
    const QByteArray name = filenames::encodeName(path);
    const auto fail = [&](int error) {
        r.failure = systemErrorText(error);
        return r;
    };
    // The clerk's right to change the file itself, whatever the folder allows.
    if (::access(name.constData(), W_OK) != 0)
        return fail(errno);
    struct stat work {};
    if (::fstat(workFd, &work) != 0)
        return fail(errno);
    const std::optional<QByteArray> bytes = work.st_size == length ? readAllAt(workFd, length) : std::nullopt;
    if (!bytes) {
        // Lines not taken in that cannot be read back whole would be lost from the input.
        r.failure = QStringLiteral("取り込まなかった行を作業ﾌｧｲﾙから読み切れません");
        return r;
    }
    struct stat link {}, input {};
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &input) != 0)
        return fail(errno);
    int error = 0;
    if (!S_ISLNK(link.st_mode) && input.st_nlink == 1) {
        switch (renameOver(name, input, *bytes, &error)) {
        case Renamed::Done:
            return r;
        case Renamed::Failed:
            return fail(error);
        case Renamed::NotKeeping:
            break;
        }
    }
    r.way = Replacement::Way::InPlace;
    // The work file is what is left of the lines should the copy break off: on the disk first.
    if (::fsync(workFd) != 0)
        return fail(errno);
    if (!rewriteInPlace(name, *bytes, &r.inputChanged, &error))
        return fail(error);
    return r;
}

}  // namespace Jorv_GetData
