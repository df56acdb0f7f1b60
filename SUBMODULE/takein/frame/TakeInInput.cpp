#include "TakeInInput.h"
#include "common/NlError.h"

#include "TakeInDriver.h"
#include "common/FileName.h"
#include "platform/database/Dao.h"
#include "platform/files/FileSteps.h"
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QStringList>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A work file carries a mark of its own from its making (an extended attribute, which goes with the
// file through its renames and never to another file), so that a file of a look-alike name in the
// program folder is never taken for a killed run's and removed or copied over an input.
const char WorkFileMark[] = "user.nalo5.workfile";

void markWorkFile(int fd)
{
    (void)::fsetxattr(fd, WorkFileMark, "1", 1, 0);
}

// Whether the open file is one a run of this program made: it carries the mark, or its file system
// takes no attributes at all (there the name is all there is to go by).
bool isMarkedWorkFile(int fd)
{
    char value[4];
    if (::fgetxattr(fd, WorkFileMark, value, sizeof value) >= 0)
        return true;
    return errno == ENOTSUP;
}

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

// Bytes from offset to end (fewer when the file ends before).
std::optional<QByteArray> readFrom(int fd, qint64 offset, qint64 end)
{
    QByteArray bytes(std::max<qint64>(0, end - offset), Qt::Uninitialized);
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

bool writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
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

// The stretch of the input one digest of a copy record covers: a copy killed inside a stretch leaves
// it part new, part old, which the record cannot tell from another program's bytes; every other
// stretch is either wholly the lines or wholly as before.
constexpr qint64 CopyStretch = 64 * 1024;
constexpr int DigestChars = 40;

// What a work file records, behind its lines, before its input is rewritten in place: the input (its
// absolute name, device and inode), its length before the copy, the length of the bytes the copy
// writes (the run's lines and what was appended to the input since its last read; they are the work
// file's first bytes) and their digest, the digests of the input's stretches those bytes go over, and
// the digest of the input's bytes behind them, which the cut drops. A repair of a copy writes a new
// record, of the input as the repair finds it, before it changes a byte.
struct CopyRecord {
    QByteArray name;
    quint64 device = 0, inode = 0;
    qint64 before = 0, lines = 0;
    QByteArray linesDigest, tail, stretches;
};

const QByteArray RecordStart = "\x1eTAKEIN-COPY2\t";
const QByteArray RecordEnd = "\x1eTAKEIN-END\n";
constexpr int RecordSizeDigits = 10;

// The record of a copy of `lines` over the input open on in, as the input is now (`before` bytes).
std::optional<CopyRecord> describeCopy(int in, const QByteArray &name, quint64 device, quint64 inode, qint64 before,
                                       const QByteArray &lines)
{
    CopyRecord c;
    c.name = name;
    c.device = device;
    c.inode = inode;
    c.before = before;
    c.lines = lines.size();
    c.linesDigest = digestOfBytes(lines);
    c.tail = digestOf(in, c.lines, before);
    if (c.tail.isEmpty())
        return std::nullopt;
    for (qint64 at = 0; at < c.lines; at += CopyStretch) {
        const QByteArray d = digestOf(in, at, std::min(c.lines, at + CopyStretch));
        if (d.isEmpty())
            return std::nullopt;
        c.stretches += d;
    }
    return c;
}

QByteArray recordBytes(const CopyRecord &c)
{
    const QByteArray record = RecordStart + QByteArray::number(c.device) + '\t' + QByteArray::number(c.inode) + '\t'
                              + QByteArray::number(c.before) + '\t' + QByteArray::number(c.lines) + '\t' + c.linesDigest
                              + '\t' + c.tail + '\t' + c.stretches + '\t' + c.name.toHex() + '\t';
    return record + QByteArray::number(record.size()).rightJustified(RecordSizeDigits, '0') + RecordEnd;
}

// Written into the run's own work file at `from`, after the run's lines: those appended to the input
// since its last read (the copy's lines are both), then the record. Only before the input changed:
// a record cut off by a kill here is no record, and the input is still as it was.
bool writeCopyRecord(int workFd, qint64 from, const QByteArray &appended, const CopyRecord &c)
{
    const QByteArray all = appended + recordBytes(c);
    return writeAt(workFd, all.constData(), all.size(), from) && ::ftruncate(workFd, off_t(from + all.size())) == 0
           && ::fsync(workFd) == 0;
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
    if (f.size() != 9)
        return std::nullopt;
    CopyRecord c;
    bool good[4] = {};
    c.device = f[0].toULongLong(&good[0]);
    c.inode = f[1].toULongLong(&good[1]);
    c.before = f[2].toLongLong(&good[2]);
    c.lines = f[3].toLongLong(&good[3]);
    c.linesDigest = f[4];
    c.tail = f[5];
    c.stretches = f[6];
    c.name = QByteArray::fromHex(f[7]);
    if (!good[0] || !good[1] || !good[2] || !good[3] || c.lines != at || c.name.isEmpty() || c.lines > c.before
        || c.stretches.size() != (c.lines + CopyStretch - 1) / CopyStretch * DigestChars)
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

// A new work file's bytes, replacing the one open on *fd under name whole: written to a new file
// beside it, synced, locked and renamed over it, so that a kill leaves either record complete. The
// program folder is held (shared) meanwhile unless the caller holds it, so that no run looking for
// left work files meets the old one unlocked. *fd is the new one's.
const QByteArray NewSuffix = ".new";

bool replaceWorkFile(int *fd, const QByteArray &name, const QByteArray &bytes, bool folderHeld)
{
    const QByteArray folder = name.left(name.lastIndexOf('/') + 1);
    std::optional<FolderLock> making;
    if (!folderHeld)
        making.emplace(folder.isEmpty() ? QByteArray(".") : folder, LOCK_SH);
    QByteArray tmpl = folder + WorkFileBase + ".XXXXXX" + NewSuffix;
    const int nfd = ::mkostemps(tmpl.data(), int(NewSuffix.size()), O_CLOEXEC);
    if (nfd < 0)
        return false;
    markWorkFile(nfd);
    const bool ok = ::flock(nfd, LOCK_EX | LOCK_NB) == 0 && writeAt(nfd, bytes.constData(), bytes.size(), 0)
                    && ::fsync(nfd) == 0 && ::rename(tmpl.constData(), name.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tmpl.constData());
        ::close(nfd);
        errno = error;
        return false;
    }
    syncFolderOf(name);
    ::close(*fd);
    *fd = nfd;
    return true;
}

bool isNewWorkFileName(const QByteArray &name)
{
    return name.size() == WorkFileBase.size() + 7 + NewSuffix.size() && name.startsWith(WorkFileBase + '.')
           && name.endsWith(NewSuffix);
}

// Where a copy stands, judged by the input's bytes against its record.
enum class CopyState { NotCut, Done, Foreign, Unreadable };

CopyState stateOf(int in, const CopyRecord &c, const QByteArray &lines, qint64 size)
{
    // The bytes the cut drops are still there: the copy (or the one before it) was not cut yet.
    if (size >= c.before) {
        const QByteArray tail = digestOf(in, c.lines, c.before);
        if (tail.isEmpty())
            return CopyState::Unreadable;
        if (tail == c.tail) {
            const std::optional<QByteArray> start = readFrom(in, 0, c.lines);
            if (!start || start->size() != c.lines)
                return CopyState::Unreadable;
            // The copy writes from the start: the lines up to where it was stopped, the input as it
            // was behind that (the stretch it was stopped in cannot be told).
            qint64 same = 0;
            while (same < c.lines && start->at(same) == lines.at(same))
                ++same;
            for (qint64 at = (same / CopyStretch + 1) * CopyStretch; at < c.lines; at += CopyStretch) {
                const QByteArray d = digestOfBytes(start->mid(at, std::min(c.lines, at + CopyStretch) - at));
                if (d != c.stretches.mid(at / CopyStretch * DigestChars, DigestChars))
                    return CopyState::Foreign;
            }
            return CopyState::NotCut;
        }
    }
    if (size >= c.lines) {
        const std::optional<QByteArray> start = readFrom(in, 0, c.lines);
        if (!start || start->size() != c.lines)
            return CopyState::Unreadable;
        if (*start == lines)
            return CopyState::Done;   // what follows the lines was appended since
    }
    return CopyState::Foreign;
}

// Writes `lines` over the input open on in, as the record (in the work file on *workFd, named
// workName) describes it, then cuts it behind them; bytes appended meanwhile are recorded (a new
// record, replacing the last whole) and written behind the lines before the cut, which follows the
// last look at the input's length at once. False with errno set; *changed once the input changed.
bool copyOver(int in, CopyRecord c, QByteArray lines, int *workFd, const QByteArray &workName, bool folderHeld,
              bool *changed, qint64 *appended)
{
    const auto step = [](CopyStep s, qint64 at) { return TakeInSeams::copyStep() ? TakeInSeams::copyStep()(s, at) : 0; };
    step(CopyStep::RecordWritten, c.lines);
    for (int tries = 0;; ++tries) {
        for (qint64 at = 0; at < lines.size(); at += CopyStretch) {
            const qint64 n = std::min<qint64>(CopyStretch, lines.size() - at);
            *changed = true;
            if (!writeAt(in, lines.constData() + at, n, at))
                return false;
            step(CopyStep::Written, at + n);
        }
        struct stat now {};
        if (::fstat(in, &now) != 0)
            return false;
        if (now.st_size == c.before || tries == 10) {
            if (const int error = step(CopyStep::Cutting, lines.size())) {
                errno = error;
                return false;
            }
            if (::ftruncate(in, off_t(lines.size())) != 0)
                return false;
            break;
        }
        // More arrived behind what the record holds: recorded before it is written behind the lines.
        const std::optional<QByteArray> more = readFrom(in, c.before, now.st_size);
        if (!more)
            return false;
        *appended += more->size();
        const std::optional<CopyRecord> next = describeCopy(in, c.name, c.device, c.inode, c.before + more->size(),
                                                            lines + *more);
        if (!next) {
            errno = EIO;
            return false;
        }
        lines += *more;
        c = *next;
        if (!replaceWorkFile(workFd, workName, lines + recordBytes(c), folderHeld))
            return false;
        step(CopyStep::RecordWritten, c.lines);
    }
    if (::fsync(in) != 0)
        return false;
    step(CopyStep::Cut, lines.size());
    // Read back: exactly the lines, whatever was appended behind them since the cut.
    const std::optional<QByteArray> back = readFrom(in, 0, lines.size());
    if (!back || *back != lines) {
        errno = EIO;
        return false;
    }
    return true;
}

// Opens the input a record names, for its repair, and locks it.
int openForRepair(const QByteArray &name, InputFile::Opened *how)
{
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *how = InputFile::Opened::Failed;
        return -1;
    }
    const int wait = TakeInSeams::lockWaitMs() > 0 ? TakeInSeams::lockWaitMs() : InputLockWaitMs;
    *how = lockInput(fd, true, wait);
    if (*how != InputFile::Opened::Done) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A killed run's work file, its lock taken: its copy completed, or its lines kept for the clerk (the
// text that says where), or nothing left to do; pending when the input's lock was held all the wait.
QString repairLeft(int *fd, const QByteArray &workName, bool *pending, QPair<quint64, quint64> *input)
{
    const std::optional<CopyRecord> c = readCopyRecord(*fd);
    if (!c)
        return QString();   // killed before any copy: its lines are still in its input
    const QString inputName = filenames::decodeName(c->name);
    *input = {c->device, c->inode};
    const auto keep = [&](const QString &why) {
        return QStringLiteral("ﾌｧｲﾙ [") + inputName + QStringLiteral("] ") + why + QStringLiteral("取り込まなかった行は [")
               + filenames::decodeName(keepLines(*fd, c->lines, workName)) + QStringLiteral("] に残しています");
    };
    const std::optional<QByteArray> lines = readFrom(*fd, 0, c->lines);
    if (!lines || lines->size() != c->lines || digestOfBytes(*lines) != c->linesDigest)
        return keep(QStringLiteral("への前回の取り込みの書き換えを確かめられません(") + systemErrorText(EIO) + QStringLiteral(")。"));
    struct stat st {};
    if (::stat(c->name.constData(), &st) != 0 || st.st_dev != c->device || st.st_ino != c->inode)
        return keep(QStringLiteral("は前回の取り込みが中断された後に他のﾌｧｲﾙに置き換えられたため、そのまま残します。"));
    InputFile::Opened how = InputFile::Opened::Done;
    const int in = openForRepair(c->name, &how);
    if (in < 0 && how == InputFile::Opened::Busy) {
        *pending = true;
        return QStringLiteral("ﾌｧｲﾙ [") + inputName
               + QStringLiteral("] は他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため、前回中断された取り込みの書き換えをまだ完了できません。次の取り込みで完了します");
    }
    if (in < 0)
        return keep(QStringLiteral("への前回の取り込みの書き換えを確かめられません(") + systemErrorText(errno) + QStringLiteral(")。"));
    struct stat now {};
    QString told;
    if (::fstat(in, &now) != 0 || now.st_dev != c->device || now.st_ino != c->inode) {
        told = keep(QStringLiteral("は前回の取り込みが中断された後に他のﾌｧｲﾙに置き換えられたため、そのまま残します。"));
    } else {
        switch (stateOf(in, *c, *lines, now.st_size)) {
        case CopyState::Done:
            break;   // what follows the lines was appended since
        case CopyState::Foreign:
            told = keep(QStringLiteral("は前回の取り込みが中断された後に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。"));
            break;
        case CopyState::Unreadable:
            told = keep(QStringLiteral("への前回の取り込みの書き換えを確かめられません(") + systemErrorText(errno ? errno : EIO)
                        + QStringLiteral(")。"));
            break;
        case CopyState::NotCut: {
            // Completed as a copy of its own, recorded first: the lines and what was appended behind
            // the bytes the cut drops, over the input as it is now.
            const std::optional<QByteArray> appended = readFrom(in, c->before, now.st_size);
            std::optional<CopyRecord> redo;
            if (appended)
                redo = describeCopy(in, c->name, c->device, c->inode, now.st_size, *lines + *appended);
            bool changed = false;
            qint64 more = 0;
            if (!redo || !replaceWorkFile(fd, workName, *lines + *appended + recordBytes(*redo), true)
                || !copyOver(in, *redo, *lines + *appended, fd, workName, true, &changed, &more)) {
                const int error = errno ? errno : EIO;
                // The record stays whole: the next run takes the repair up again.
                *pending = true;
                told = QStringLiteral("ﾌｧｲﾙ [") + inputName + QStringLiteral("] への前回の取り込みの書き換えを完了できません(")
                       + systemErrorText(error) + QStringLiteral(")。次の取り込みで続けます");
            }
            break;
        }
        }
    }
    ::close(in);
    return told;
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

std::function<int(CopyStep, qint64)> &TakeInSeams::copyStep()
{
    static std::function<int(CopyStep, qint64)> seam;
    return seam;
}

std::function<int()> &TakeInSeams::readFailure()
{
    static std::function<int()> seam;
    return seam;
}

int &TakeInSeams::lockWaitMs()
{
    static int wait = 0;
    return wait;
}

QByteArray digestOfBytes(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QString systemErrorText(int error)
{
    // A file-size limit is no full disk: the clerk is told the limit the program runs under.
    if (error == EFBIG) {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return QStringLiteral("ﾌｧｲﾙ の大きさがこの ﾌﾟﾛｸﾞﾗﾑ に許された上限 (%1 ﾊﾞｲﾄ) を超えます。").arg(quint64(limit.rlim_cur));
        return QStringLiteral("ﾌｧｲﾙ の大きさが ﾌｧｲﾙ ｼｽﾃﾑ の上限を超えます。");
    }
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
    markWorkFile(fd);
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

void WorkFile::leaveForRepair()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LeftWorkFiles repairLeftWorkFiles(const QString &programFolder)
{
    LeftWorkFiles left;
    const QByteArray folder = filenames::encodeName(programFolder.isEmpty() ? QStringLiteral(".") : programFolder);
    const FolderLock looking(folder, LOCK_EX);
    if (!looking.held())
        return left;   // nothing is removed where a new work file might not be locked yet
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return left;
    QList<QByteArray> names, unfinished;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (isRunWorkFileName(entry))
            names << folder + '/' + entry;
        else if (isNewWorkFileName(entry))
            unfinished << folder + '/' + entry;
    }
    ::closedir(dir);
    // A record a killed run was writing anew: the one it was to replace is still whole.
    for (const QByteArray &name : unfinished) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isMarkedWorkFile(fd))
            ::unlink(name.constData());
        if (fd >= 0)
            ::close(fd);
    }
    for (const QByteArray &name : names) {
        int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;   // another user's, or gone meanwhile
        struct stat st {};
        // Its run still lives while it is locked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isMarkedWorkFile(fd)) {
            bool pending = false;
            QPair<quint64, quint64> input;
            const QString text = repairLeft(&fd, name, &pending, &input);
            if (pending)
                left.pending << input;
            if (text.isEmpty())
                ::unlink(name.constData());
            else
                left.told << text;
        }
        ::close(fd);
    }
    return left;
}

std::optional<InputAsRead> InputAsRead::of(int fd, qint64 length, const QByteArray &digest)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    InputAsRead r;
    r.fd = fd;
    r.length = length;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.digest = digest;
    return r;
}

InputFile::Opened lockInput(int fd, bool writable, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    const auto unsupported = [] { return errno == ENOLCK || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    for (;;) {
        // Both or neither: one held while waiting for the other could hold up a program that takes
        // them in the other order.
        const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool busy = !flocked && (errno == EWOULDBLOCK || errno == EINTR);
        if (!flocked && !busy && !unsupported())
            return InputFile::Opened::Failed;
        if (!busy) {
            struct flock whole {};
            whole.l_type = writable ? F_WRLCK : F_RDLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &whole) == 0 || unsupported())
                return InputFile::Opened::Done;
            if (errno != EAGAIN && errno != EACCES && errno != EINTR)
                return InputFile::Opened::Failed;
            if (flocked)
                ::flock(fd, LOCK_UN);
        }
        if (waited.elapsed() >= waitMs)
            return InputFile::Opened::Busy;
        const struct timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

InputFile::~InputFile()
{
    close();
}

InputFile::Opened InputFile::open(const QString &path, bool forReplacing)
{
    close();
    const QByteArray name = filenames::encodeName(path);
    // Non-blocking, so that a named pipe put there meanwhile does not hold the run: refused below.
    constexpr int Flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool writable = false;
    if (forReplacing) {
        m_fd = ::open(name.constData(), O_RDWR | Flags);
        writable = m_fd >= 0;
    }
    if (m_fd < 0)
        m_fd = ::open(name.constData(), O_RDONLY | Flags);
    if (m_fd < 0)
        return Opened::Failed;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close();
        errno = error;
        return Opened::Failed;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    if (forReplacing) {
        const int wait = TakeInSeams::lockWaitMs() > 0 ? TakeInSeams::lockWaitMs() : InputLockWaitMs;
        const Opened locked = lockInput(m_fd, writable, wait);
        if (locked != Opened::Done) {
            const int error = errno;
            close();
            errno = error;
            return locked;
        }
        // Its length once locked: a program that was writing it has finished.
        if (::fstat(m_fd, &st) != 0) {
            const int error = errno;
            close();
            errno = error;
            return Opened::Failed;
        }
    }
    m_size = st.st_size;
    return Opened::Done;
}

void InputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);   // its locks go with it
    m_fd = -1;
    m_size = 0;
}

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
    // The file read, through the descriptor the run holds (and its locks); without one, by its name.
    const int in = read ? read->fd : ::open(name.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct Closing {
        int fd;
        ~Closing()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closing{read ? -1 : in};
    if ((::fcntl(in, F_GETFL) & O_ACCMODE) != O_RDWR)
        return fail(EACCES);
    struct stat work {}, input {};
    if (::fstat(workFd, &work) != 0 || ::fstat(in, &input) != 0)
        return fail(errno);
    const std::optional<QByteArray> bytes = work.st_size == length ? readAllAt(workFd, length) : std::nullopt;
    if (!bytes) {
        // Lines not taken in that cannot be read back whole would be lost from the input.
        r.failure = QStringLiteral("取り込まなかった行を作業ﾌｧｲﾙから読み切れません");
        return r;
    }
    // Its first bytes still exactly those the run read, whatever its length and times: anything
    // else is another program's file, left as it is.
    const qint64 seen = read ? read->length : input.st_size;
    if (read) {
        if (input.st_size < read->length) {
            r.found = Replacement::Found::Rewritten;
            return r;
        }
        errno = 0;
        const QByteArray now = digestOf(in, 0, read->length);
        if (now.isEmpty())
            return fail(errno ? errno : EIO);
        if (now != read->digest) {
            r.found = Replacement::Found::Rewritten;
            return r;
        }
    }
    // The lines not taken in, then what was appended to the input after the run's last read.
    const std::optional<QByteArray> appended = readFrom(in, seen, input.st_size);
    if (!appended)
        return fail(errno);
    r.appended = appended->size();
    const QByteArray lines = *bytes + *appended;
    // The work file is what is left of the lines should the copy break off: on the disk first, with
    // what a later run needs to complete it.
    const std::optional<CopyRecord> c = describeCopy(in, absoluteName(name), input.st_dev, input.st_ino,
                                                     input.st_size, lines);
    if (!c)
        return fail(errno ? errno : EIO);
    if (!writeCopyRecord(workFd, length, *appended, *c))
        return fail(errno);
    if (TakeInSeams::inPlaceCopy())
        TakeInSeams::inPlaceCopy()(name, lines, false);
    // A record written anew replaces the work file under its name: its name, from the descriptor.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", workFd);
    char workPath[PATH_MAX];
    const ssize_t n = ::readlink(link, workPath, sizeof workPath - 1);
    const QByteArray workName = n > 0 ? QByteArray(workPath, int(n)) : QByteArray();
    int fd = workFd;
    qint64 more = 0;
    const bool copied = !workName.isEmpty() && copyOver(in, *c, lines, &fd, workName, false, &r.inputChanged, &more);
    const int error = workName.isEmpty() ? EIO : errno;
    if (fd != workFd) {
        // The run keeps its descriptor number: the new work file (and its lock) moves under it.
        (void)::dup3(fd, workFd, O_CLOEXEC);
        ::close(fd);
    }
    r.appended += more;
    if (!copied) {
        r.leftForRepair = r.inputChanged;
        return fail(error);
    }
    if (TakeInSeams::inPlaceCopy())
        TakeInSeams::inPlaceCopy()(name, lines, true);
    // Another file renamed over the input during the copy: the lines went into the file no longer
    // at its name.
    struct stat after {};
    if (read && (::stat(name.constData(), &after) != 0 || after.st_dev != read->device || after.st_ino != read->inode))
        r.found = Replacement::Found::Replaced;
    return r;
}

}  // namespace Jorv_GetData
