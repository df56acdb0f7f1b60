#include "TakeInInput.h"
#include "common/NlError.h"

#include "InputRewrite.h"
#include "TakeInDriver.h"
#include "common/FileName.h"
#include "platform/database/Dao.h"
#include "platform/files/SafeFile.h"
#include <QCryptographicHash>
#include <QStringList>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Replacing the input goes the program's one way of replacing a file.
using safefile::readAllAt;
using safefile::syncFolderOf;
using safefile::writeAll;


// A run's work file is "_TakeIn.wrk.", six letters mkostemp chose and ".run" while its run may live;
// its lines kept for the clerk end in ".txt" instead (as do those an earlier version kept under the
// six letters alone: no run removes them).
const QByteArray RunSuffix = ".run";

bool isRunWorkFileName(const QByteArray &name)
{
    if (name.size() != WorkFileBase.size() + 7 + RunSuffix.size() || !name.startsWith(WorkFileBase + '.')
        || !name.endsWith(RunSuffix))
        return false;
    for (qsizetype i = WorkFileBase.size() + 1; i < WorkFileBase.size() + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The program folder locked while a work file is made (shared) or left ones are looked at (alone): a
// work file just made is locked for its run before any other run may take it for a killed run's.
class FolderLock {
public:
    FolderLock(const QByteArray &folder, int how) : m_fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int rc = -1;
        while (m_fd >= 0 && (rc = ::flock(m_fd, how)) != 0 && errno == EINTR) {
        }
        if (m_fd >= 0 && rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Bytes from offset to the end of what fd holds now.
std::optional<QByteArray> readFrom(int fd, qint64 offset, qint64 end)
{
    QByteArray bytes(end - offset, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0) {
            bytes.truncate(done);
            break;
        }
        done += n;
    }
    return bytes;
}

// The digest of fd's bytes from `from` to `to`; empty when they cannot be read whole.
QByteArray digestOf(int fd, qint64 from, qint64 to)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    constexpr qint64 Chunk = 1 << 20;
    for (qint64 at = from; at < to; at += Chunk) {
        const std::optional<QByteArray> part = readFrom(fd, at, std::min(to, at + Chunk));
        if (!part || part->size() != std::min(to, at + Chunk) - at)
            return QByteArray();
        hash.addData(*part);
    }
    return hash.result().toHex();
}

// What a work file records, behind its lines, before its input is rewritten in place: the input (its
// absolute name, device and inode), its length before the copy, the lines' length, and a digest of the
// input's bytes between the two that the copy drops (those still there: the copy had not cut it yet).
struct CopyRecord {
    QByteArray name;
    quint64 device = 0, inode = 0;
    qint64 before = 0, lines = 0;
    QByteArray dropped;
};

const QByteArray RecordStart = "\x1eTAKEIN-COPY\t";
const QByteArray RecordEnd = "\x1eTAKEIN-END\n";
constexpr int RecordSizeDigits = 10;

// Written at `from`, after the run's lines: those appended to the input since its last read (the
// copy's lines are both), then the record.
bool writeCopyRecord(int workFd, qint64 from, const QByteArray &appended, const CopyRecord &c)
{
    const QByteArray record = RecordStart + QByteArray::number(c.device) + '\t' + QByteArray::number(c.inode) + '\t'
                              + QByteArray::number(c.before) + '\t' + QByteArray::number(c.lines) + '\t' + c.dropped
                              + '\t' + c.name.toHex() + '\t';
    const QByteArray all = appended + record + QByteArray::number(record.size()).rightJustified(RecordSizeDigits, '0') + RecordEnd;
    qint64 done = 0;
    while (done < all.size()) {
        const ssize_t n = ::pwrite(workFd, all.constData() + done, size_t(all.size() - done), off_t(from + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::ftruncate(workFd, off_t(from + all.size())) == 0 && ::fsync(workFd) == 0;
}

std::optional<CopyRecord> readCopyRecord(int workFd)
{
    struct stat st {};
    const qint64 tail = RecordSizeDigits + RecordEnd.size();
    if (::fstat(workFd, &st) != 0 || st.st_size < tail)
        return std::nullopt;
    const std::optional<QByteArray> end = readFrom(workFd, st.st_size - tail, st.st_size);
    if (!end || !end->endsWith(RecordEnd))
        return std::nullopt;
    bool ok = false;
    const qint64 size = end->left(RecordSizeDigits).toLongLong(&ok);
    if (!ok || size <= 0 || size > st.st_size - tail)
        return std::nullopt;
    const qint64 at = st.st_size - tail - size;
    const std::optional<QByteArray> record = readFrom(workFd, at, at + size);
    if (!record || !record->startsWith(RecordStart))
        return std::nullopt;
    const QList<QByteArray> f = record->mid(RecordStart.size()).split('\t');
    if (f.size() != 7)
        return std::nullopt;
    CopyRecord c;
    bool good[4] = {};
    c.device = f[0].toULongLong(&good[0]);
    c.inode = f[1].toULongLong(&good[1]);
    c.before = f[2].toLongLong(&good[2]);
    c.lines = f[3].toLongLong(&good[3]);
    c.dropped = f[4];
    c.name = QByteArray::fromHex(f[5]);
    if (!good[0] || !good[1] || !good[2] || !good[3] || c.lines != at || c.name.isEmpty())
        return std::nullopt;
    return c;
}

QByteArray absoluteName(const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? QByteArray(here) + '/' + name : name;
}

// Leaves the lines of an open work file (its record cut off) for the clerk under a name no run takes
// for a killed run's work file: ".txt" in place of ".run", or "-2.txt" and on where that is taken.
// The name they are under.
QByteArray keepLines(int fd, qint64 lines, const QByteArray &name)
{
    if (const std::optional<CopyRecord> c = readCopyRecord(fd))
        lines = c->lines;   // with what was appended to the input before the copy
    (void)::ftruncate(fd, off_t(lines));
    (void)::fsync(fd);
    for (int n = 1; n < 100; ++n) {
        const QByteArray kept = name.chopped(name.endsWith(RunSuffix) ? RunSuffix.size() : 0)
                                + (n == 1 ? QByteArray() : '-' + QByteArray::number(n)) + ".txt";
        if (::link(name.constData(), kept.constData()) == 0) {
            ::unlink(name.constData());
            syncFolderOf(name);
            return kept;
        }
        if (errno != EEXIST)
            break;
    }
    return name;   // left under its own name
}

// A killed run's work file, its lock taken: its copy completed, or its lines kept for the clerk (the
// text that says where), or nothing left to do.
QString repairLeft(int fd, const QByteArray &workName)
{
    const std::optional<CopyRecord> c = readCopyRecord(fd);
    if (!c)
        return QString();   // killed before any copy: its lines are still in its input
    const QString input = filenames::decodeName(c->name);
    const auto keep = [&](const QString &why) {
        return QStringLiteral("ﾌｧｲﾙ [") + input + QStringLiteral("] ") + why + QStringLiteral("取り込まなかった行は [")
               + filenames::decodeName(keepLines(fd, c->lines, workName)) + QStringLiteral("] に残しています");
    };
    struct stat st {};
    if (::stat(c->name.constData(), &st) != 0 || st.st_dev != c->device || st.st_ino != c->inode)
        return keep(QStringLiteral("は前回の取り込みが中断された後に他のﾌｧｲﾙに置き換えられたため、そのまま残します。"));
    const int in = ::open(c->name.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return keep(QStringLiteral("への前回の取り込みの書き換えを確かめられません(") + systemErrorText(errno) + QStringLiteral(")。"));
    // Not cut yet: the bytes the copy drops are still in place behind the lines' length.
    const bool cut = st.st_size < c->before || (!c->dropped.isEmpty() && digestOf(in, c->lines, c->before) != c->dropped);
    std::optional<QByteArray> lines = readFrom(fd, 0, c->lines), appended;
    if (!cut)
        appended = readFrom(in, c->before, st.st_size);
    ::close(in);
    if (cut)
        return QString();   // the copy was done; what follows the lines was appended since
    int error = 0;
    bool changed = false;
    if (!lines || lines->size() != c->lines || !appended
        || !rewriteInPlace(c->name, *lines + *appended, &changed, &error))
        return keep(QStringLiteral("への前回の取り込みの書き換えを完了できません(") + systemErrorText(error ? error : EIO)
                    + QStringLiteral(")。"));
    return QString();
}

}  // namespace

std::function<void()> &TakeInSeams::afterLastRead()
{
    static std::function<void()> seam;
    return seam;
}

std::function<void(const QByteArray &, const QByteArray &, bool)> &TakeInSeams::inPlaceCopy()
{
    static std::function<void(const QByteArray &, const QByteArray &, bool)> seam;
    return seam;
}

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
    // Only a file of data is read: a named pipe would wait for a writer, a device never end.
    struct stat st {};
    if (::stat(filenames::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const QString what = S_ISDIR(st.st_mode)    ? QStringLiteral("ﾌｫﾙﾀﾞ")
                             : S_ISFIFO(st.st_mode) ? QStringLiteral("名前付きﾊﾟｲﾌﾟ")
                             : S_ISSOCK(st.st_mode) ? QStringLiteral("ｿｹｯﾄ")
                                                    : QStringLiteral("ﾃﾞﾊﾞｲｽ");
        return QStringLiteral("[") + path + QStringLiteral("] は ") + what + QStringLiteral(" のため取り込めません");
    }
    return QString();
}

bool inputExists(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(filenames::encodeName(path).constData(), &st) == 0;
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
    if (m_fd >= 0)
        remove();
}

bool WorkFile::create(const QString &folder)
{
    QByteArray dir = filenames::encodeName(folder);
    const FolderLock making(dir, LOCK_SH);
    if (!dir.endsWith('/'))
        dir += '/';
    QByteArray tmpl = dir + WorkFileBase + ".XXXXXX" + RunSuffix;
    const int fd = ::mkostemps(tmpl.data(), int(RunSuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_path = filenames::decodeName(tmpl);
    // Locked while this run lives: no other run takes it for a killed run's.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        remove();
        errno = error;
        return false;
    }
    return true;
}

bool WorkFile::writeLine(const QByteArray &line)
{
    constexpr qsizetype Buffered = 1 << 16;
    m_buffer += line;
    m_buffer += "\r\n";
    m_length += line.size() + 2;
    return m_buffer.size() < Buffered || flush();
}

bool WorkFile::flush()
{
    if (m_error == 0 && !m_buffer.isEmpty() && !writeAll(m_fd, m_buffer.constData(), m_buffer.size()))
        m_error = errno ? errno : EIO;
    m_buffer.clear();
    return m_error == 0;
}

void WorkFile::remove()
{
    if (m_fd < 0)
        return;
    ::unlink(filenames::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

QString WorkFile::keep()
{
    if (m_fd >= 0) {
        m_path = filenames::decodeName(keepLines(m_fd, m_length, filenames::encodeName(m_path)));
        ::close(m_fd);
        m_fd = -1;
    }
    return m_path;
}

QStringList repairLeftWorkFiles(const QString &programFolder)
{
    QStringList told;
    const QByteArray folder = filenames::encodeName(programFolder.isEmpty() ? QStringLiteral(".") : programFolder);
    const FolderLock looking(folder, LOCK_EX);
    if (!looking.held())
        return told;   // nothing is removed where a new work file might not be locked yet
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return told;
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(dir))
        if (isRunWorkFileName(QByteArray(e->d_name)))
            names << folder + '/' + QByteArray(e->d_name);
    ::closedir(dir);
    for (const QByteArray &name : names) {
        const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;   // another user's, or gone meanwhile
        struct stat st {};
        // Its run still lives while it is locked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const QString text = repairLeft(fd, name);
            if (text.isEmpty())
                ::unlink(name.constData());
            else
                told << text;
        }
        ::close(fd);
    }
    return told;
}

std::optional<InputAsRead> InputAsRead::of(int fd, qint64 length)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    InputAsRead r;
    r.fd = fd;
    r.length = length;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.changeSec = st.st_ctim.tv_sec;
    r.changeNsec = st.st_ctim.tv_nsec;
    return r;
}

namespace {

// What the input read holds now: bytes appended since `seen` go behind the lines (seen moves on);
// false, with found set, when it was written shorter or over (its change time, at its read length).
bool takeAppended(const InputAsRead &read, QByteArray *lines, qint64 *seen, Replacement *r)
{
    struct stat now {};
    if (::fstat(read.fd, &now) != 0) {
        r->failure = systemErrorText(errno);
        return false;
    }
    if (now.st_size < read.length
        || (now.st_size == read.length && *seen == read.length
            && (now.st_ctim.tv_sec != read.changeSec || now.st_ctim.tv_nsec != read.changeNsec))) {
        r->found = Replacement::Found::Rewritten;
        return false;
    }
    if (now.st_size > *seen) {
        const std::optional<QByteArray> more = readFrom(read.fd, *seen, now.st_size);
        if (!more) {
            r->failure = systemErrorText(errno);
            return false;
        }
        *lines += *more;
        *seen += more->size();
        r->appended += more->size();
    }
    return true;
}

// After the rename: bytes appended to the file read (no longer at its name) since `seen` go behind
// the new file's lines.
bool appendLate(const QByteArray &name, const InputAsRead &read, qint64 seen, int *error)
{
    struct stat now {};
    if (::fstat(read.fd, &now) != 0 || now.st_size <= seen)
        return true;
    const std::optional<QByteArray> more = readFrom(read.fd, seen, now.st_size);
    const int fd = more ? ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    const bool ok = fd >= 0 && writeAll(fd, more->constData(), more->size()) && ::fsync(fd) == 0;
    *error = errno;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

}  // namespace

Replacement replaceInputFile(const QString &path, int workFd, qint64 length, const InputAsRead *read)
{
    Replacement r;
    const QByteArray name = filenames::encodeName(path);
    const auto fail = [&](int error) {
        r.failure = systemErrorText(error);
        return r;
    };
    // Another file renamed over the one read, or none left there: it is not the run's to change.
    if (read) {
        struct stat now {};
        const bool gone = ::stat(name.constData(), &now) != 0;
        if (gone && errno != ENOENT)
            return fail(errno);
        if (gone || now.st_dev != read->device || now.st_ino != read->inode) {
            r.found = Replacement::Found::Replaced;
            return r;
        }
    }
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
    // The lines not taken in, then what was appended to the input after the run's last read.
    QByteArray lines = *bytes;
    qint64 seen = read ? read->length : 0;
    if (read && !takeAppended(*read, &lines, &seen, &r))
        return r;
    struct stat link {}, input {};
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &input) != 0)
        return fail(errno);
    int error = 0;
    if (!S_ISLNK(link.st_mode) && input.st_nlink == 1) {
        switch (renameOver(name, input, lines, &error)) {
        case Renamed::Done:
            // Appended to the file read while the new one was written: behind it, in the new one.
            if (read && !appendLate(name, *read, seen, &error))
                return fail(error);
            return r;
        case Renamed::Failed:
            return fail(error);
        case Renamed::NotKeeping:
            break;
        }
    }
    r.way = Replacement::Way::InPlace;
    // The work file is what is left of the lines should the copy break off: on the disk first, with
    // what a later run needs to complete it; recorded again while more arrives meanwhile, so that the
    // cut comes as soon as possible after the last look at the input.
    CopyRecord c;
    c.name = absoluteName(name);
    c.device = input.st_dev;
    c.inode = input.st_ino;
    for (int tries = 0;; ++tries) {
        if (read && !takeAppended(*read, &lines, &seen, &r))
            return r;
        c.before = read ? seen : input.st_size;
        c.lines = lines.size();
        c.dropped.clear();
        if (const int in = ::open(name.constData(), O_RDONLY | O_CLOEXEC); in >= 0) {
            c.dropped = digestOf(in, c.lines, c.before);
            ::close(in);
        }
        if (!writeCopyRecord(workFd, length, lines.mid(length), c))
            return fail(errno);
        struct stat more {};
        if (!read || tries == 10 || ::fstat(read->fd, &more) != 0 || more.st_size == seen)
            break;
    }
    if (TakeInSeams::inPlaceCopy())
        TakeInSeams::inPlaceCopy()(name, lines, false);
    if (!rewriteInPlace(name, lines, &r.inputChanged, &error))
        return fail(error);
    if (TakeInSeams::inPlaceCopy())
        TakeInSeams::inPlaceCopy()(name, lines, true);
    return r;
}

}  // namespace Jorv_GetData
