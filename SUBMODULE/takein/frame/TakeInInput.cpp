#include "TakeInInput.h"
#include "common/NlError.h"

#include "TakeInContext.h"
#include "TakeInDriver.h"
#include "common/FileName.h"
#include "platform/database/Dao.h"
#include "platform/files/FileSteps.h"
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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

// Whole reads and writes go the file module's way.
using safefile::readAllAt;
using safefile::syncFolderOf;
using safefile::writeAll;

// A run's work file is "_TakeIn.wrk.", six letters mkostemp chose and ".run" while its run may live;
// its lines kept for the clerk end in ".txt" instead (as do those an earlier version kept under the
// six letters alone: no run removes them). The record of a rewrite bears the same name, in the
// shared folder.
const QByteArray RunSuffix = ".run";
const QByteArray TextSuffix = ".txt";

// A work file carries a mark of its own from its making (an extended attribute, which goes with the
// file through its renames and never to another file), so that a file of a look-alike name is never
// taken for a killed run's and removed.
const char WorkFileMark[] = "user.nalo5.workfile";

// The mark an input carries while it is rewritten: the account whose record finishes the rewrite, the
// digest of that record's bytes and its name. Only an account that may write the input can set it.
const char RewriteMark[] = "user.nalo5.rewrite";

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

// A folder locked while a work file is made in it (shared) or left ones are looked at (alone): a
// work file just made is locked for its run before any other run may take it for a killed run's.
// Another program that keeps the folder locked is waited for as a statement waits for the database's
// lock (the windows keep painting, Esc gives up), never longer: then the run goes on without the
// folder's lock, as on a folder that takes none.
class FolderLock {
public:
    FolderLock(const QByteArray &folder, int how)
        : m_fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        int waited = 0;
        while (m_fd >= 0) {
            if (::flock(m_fd, how | LOCK_NB) == 0)
                return;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || waited >= dao::LockWaitMs)
                break;
            const int step = std::min(100, 1 + waited / 10);
            const dao::LockWaitStep wait = dao::lockWaitStep();
            if (wait) {
                if (!wait(step))
                    break;
            } else {
                ::usleep(useconds_t(step) * 1000);
            }
            waited += step;
        }
        if (m_fd >= 0) {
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

// The copy writes the lines in stretches of this size (a test stops a run between two).
constexpr qint64 CopyStretch = 64 * 1024;

// The `size` bytes of data written at offset of fd.
bool writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    return ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset) && writeAll(fd, data, size);
}

// A new file of the run in folder, "_TakeIn.wrk.XXXXXX<suffix>", made new (never an existing file nor
// a link), locked for the run and, unless it holds lines kept for the clerk, marked as a work file;
// -1 with errno set. *name: its name.
int makeWorkFile(QByteArray folder, const QByteArray &suffix, QByteArray *name)
{
    const bool marked = suffix != TextSuffix;
    if (!folder.endsWith('/'))
        folder += '/';
    QByteArray tmpl = folder + WorkFileBase + ".XXXXXX" + suffix;
    const int fd = ::mkostemps(tmpl.data(), int(suffix.size()), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    if (marked)
        markWorkFile(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlink(tmpl.constData());
        ::close(fd);
        errno = error;
        return -1;
    }
    *name = tmpl;
    return fd;
}

// Lines left for the clerk in folder, under a name no run takes for a work file
// ("_TakeIn.wrk.XXXXXX.txt"), readable as new files of the clerk are; that name, or nothing.
std::optional<QByteArray> keepLinesIn(const QByteArray &folder, const QByteArray &lines)
{
    QByteArray name;
    const int fd = makeWorkFile(folder, TextSuffix, &name);
    if (fd < 0)
        return std::nullopt;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = writeAll(fd, lines) && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        return std::nullopt;
    }
    syncFolderOf(name);
    return name;
}

// What the record of a rewrite holds, behind the lines the copy writes and the input's bytes as they
// were before it (every byte the copy overwrites or cuts, as a rollback journal keeps pages): the
// input (its absolute name, device and inode), its length before the copy, the length of the lines
// (the run's lines not taken in and what was appended to the input since its last read) and the
// digests of both.
struct CopyRecord {
    QByteArray name;
    quint64 device = 0, inode = 0;
    qint64 before = 0, lines = 0;
    QByteArray linesDigest, oldDigest;
};

const QByteArray RecordStart = "\x1eTAKEIN-COPY3\t";
const QByteArray RecordEnd = "\x1eTAKEIN-END\n";
constexpr int RecordSizeDigits = 10;

QByteArray recordTrailer(const CopyRecord &c)
{
    const QByteArray record = RecordStart + QByteArray::number(c.device) + '\t' + QByteArray::number(c.inode) + '\t'
                              + QByteArray::number(c.before) + '\t' + QByteArray::number(c.lines) + '\t' + c.linesDigest
                              + '\t' + c.oldDigest + '\t' + c.name.toHex() + '\t';
    return record + QByteArray::number(record.size()).rightJustified(RecordSizeDigits, '0') + RecordEnd;
}

// A record as a run reads it: its file, its bytes' digest, what it says, the lines and the old bytes.
struct Record {
    int fd = -1;
    QByteArray path;
    QByteArray digest;
    CopyRecord c;
    QByteArray lines, old;
    uid_t owner = 0;
};

// The record in the open file, whole and consistent, or nothing.
std::optional<Record> readRecord(int fd, const QByteArray &path)
{
    struct stat st {};
    const qint64 tail = RecordSizeDigits + RecordEnd.size();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < tail)
        return std::nullopt;
    const std::optional<QByteArray> all = readAllAt(fd, st.st_size);
    if (!all || !all->endsWith(RecordEnd))
        return std::nullopt;
    bool ok = false;
    const qint64 size = all->mid(all->size() - tail, RecordSizeDigits).toLongLong(&ok);
    if (!ok || size <= 0 || size > all->size() - tail)
        return std::nullopt;
    const qint64 at = all->size() - tail - size;
    const QByteArray trailer = all->mid(at, size);
    if (!trailer.startsWith(RecordStart))
        return std::nullopt;
    const QList<QByteArray> f = trailer.mid(RecordStart.size()).split('\t');
    if (f.size() != 8)
        return std::nullopt;
    Record r;
    CopyRecord &c = r.c;
    bool good[4] = {};
    c.device = f[0].toULongLong(&good[0]);
    c.inode = f[1].toULongLong(&good[1]);
    c.before = f[2].toLongLong(&good[2]);
    c.lines = f[3].toLongLong(&good[3]);
    c.linesDigest = f[4];
    c.oldDigest = f[5];
    c.name = QByteArray::fromHex(f[6]);
    if (!good[0] || !good[1] || !good[2] || !good[3] || c.lines < 0 || c.before < 0 || c.lines + c.before != at
        || c.name.isEmpty())
        return std::nullopt;
    r.lines = all->left(c.lines);
    r.old = all->mid(c.lines, c.before);
    if (digestOfBytes(r.lines) != c.linesDigest || digestOfBytes(r.old) != c.oldDigest)
        return std::nullopt;
    r.fd = fd;
    r.path = path;
    r.digest = digestOfBytes(*all);
    r.owner = st.st_uid;
    return r;
}

void closeRecord(Record &r, bool removing)
{
    if (r.fd < 0)
        return;
    if (removing && ::unlink(r.path.constData()) == 0)
        syncFolderOf(r.path);
    ::close(r.fd);
    r.fd = -1;
}

// The mark on an input: whose record finishes its rewrite, that record's digest and name, and whether
// the copy has cut the input behind its lines (then the bytes behind them were appended since).
struct Mark {
    uid_t owner = 0;
    QByteArray digest, record;
    bool cut = false;
};
enum class MarkState { None, Present, Unreadable };

MarkState markOf(int in, Mark *mark)
{
    char value[8192];
    const ssize_t n = ::fgetxattr(in, RewriteMark, value, sizeof value);
    if (n < 0)
        return errno == ENODATA || errno == ENOTSUP ? MarkState::None : MarkState::Unreadable;
    const QList<QByteArray> f = QByteArray(value, int(n)).split(' ');
    bool ok = false;
    if (f.size() != 4 || (f[0] != "1" && f[0] != "2"))
        return MarkState::Unreadable;
    mark->cut = f[0] == "2";
    mark->owner = uid_t(f[1].toULong(&ok));
    mark->digest = f[2];
    mark->record = QByteArray::fromHex(f[3]);
    return ok && !mark->record.isEmpty() ? MarkState::Present : MarkState::Unreadable;
}

// The input marked as rewritten by the record, on the disk before the first byte of it changes; false
// with errno set (the copy then does not start).
bool setMark(int in, const Record &r)
{
    if (const int error = TakeInSeams::copyStep() ? TakeInSeams::copyStep()(CopyStep::Marking, r.c.lines) : 0) {
        errno = error;
        return false;
    }
    const QByteArray value = "1 " + QByteArray::number(quint64(::geteuid())) + ' ' + r.digest + ' ' + r.path.toHex();
    return ::fsetxattr(in, RewriteMark, value.constData(), size_t(value.size()), 0) == 0 && ::fsync(in) == 0;
}

// The mark of the record changed to say that the input is cut behind its lines, once the cut is on
// the disk: a later run tells bytes appended since from old bytes another program changed.
bool markCut(int in, const Record &r)
{
    const QByteArray value = "2 " + QByteArray::number(quint64(::geteuid())) + ' ' + r.digest + ' ' + r.path.toHex();
    return ::fsetxattr(in, RewriteMark, value.constData(), size_t(value.size()), XATTR_REPLACE) == 0 && ::fsync(in) == 0;
}

bool removeMark(int in)
{
    return (::fremovexattr(in, RewriteMark) == 0 || errno == ENODATA) && ::fsync(in) == 0;
}

QByteArray absoluteName(const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? QByteArray(here) + '/' + name : name;
}

// The record of a copy over the input open on in (its bytes kept as they are now) of `base` and the
// input's bytes from offset `from` on (what was appended behind the bytes base stands for), both
// taken from one reading of the input: a byte the record keeps among the old ones is among its lines
// too, whenever it arrived. Made new in folder and on the disk, readable by whoever may write the
// input (so that another clerk finishes a copy a killed run left), writable by this account alone;
// nothing with errno set.
std::optional<Record> writeRecord(const QByteArray &folder, int in, const QByteArray &name, const QByteArray &base,
                                  qint64 from, bool folderHeld)
{
    if (TakeInSeams::copyStep())
        TakeInSeams::copyStep()(CopyStep::Recording, from);
    struct stat input {};
    if (::fstat(in, &input) != 0)
        return std::nullopt;
    const std::optional<QByteArray> old = readAllAt(in, input.st_size);
    if (!old)
        return std::nullopt;
    const QByteArray lines = base + old->mid(from);
    Record r;
    r.c.name = name;
    r.c.device = input.st_dev;
    r.c.inode = input.st_ino;
    r.c.before = input.st_size;
    r.c.lines = lines.size();
    r.c.linesDigest = digestOfBytes(lines);
    r.c.oldDigest = digestOfBytes(*old);
    const QByteArray bytes = lines + *old + recordTrailer(r.c);
    {
        // The folder held (shared) unless the caller holds it, so that no run looking for left records
        // meets this one before it is locked.
        std::optional<FolderLock> making;
        if (!folderHeld)
            making.emplace(folder, LOCK_SH);
        r.fd = makeWorkFile(folder, RunSuffix, &r.path);
    }
    if (r.fd < 0)
        return std::nullopt;
    r.path = absoluteName(r.path);
    mode_t mode = 0600;
    if (input.st_mode & S_IWGRP) {
        if (::fchown(r.fd, uid_t(-1), input.st_gid) == 0)
            mode |= S_IRGRP;
    }
    if (input.st_mode & S_IWOTH)
        mode |= S_IROTH;
    if (!writeAll(r.fd, bytes) || ::fchmod(r.fd, mode) != 0 || ::fsync(r.fd) != 0 || !syncFolderOf(r.path)) {
        const int error = errno;
        closeRecord(r, true);
        errno = error;
        return std::nullopt;
    }
    r.digest = digestOfBytes(bytes);
    r.lines = lines;
    r.old = *old;
    r.owner = ::geteuid();
    return r;
}

// Where a copy stands, judged by every byte of the input against its record and its mark (cut): the
// lines up to some point and the old bytes behind it (not cut yet), exactly the lines and then what
// was appended since the cut (done; before the mark says cut, only exactly the lines: the cut came
// and the mark's change did not), or anything else (another program's bytes).
enum class CopyState { NotCut, Done, Foreign, Unreadable };

CopyState stateOf(int in, const Record &r, qint64 size, bool cut)
{
    const CopyRecord &c = r.c;
    if (!cut && size >= c.before) {
        const std::optional<QByteArray> now = readAllAt(in, c.before);
        if (!now)
            return CopyState::Unreadable;
        qint64 same = 0;
        while (same < c.lines && now->at(same) == r.lines.at(same))
            ++same;
        if (QByteArrayView(*now).sliced(same) == QByteArrayView(r.old).sliced(same))
            return CopyState::NotCut;
    }
    if (size >= c.lines) {
        const std::optional<QByteArray> start = readAllAt(in, c.lines);
        if (!start)
            return CopyState::Unreadable;
        if (*start == r.lines && (cut || size == c.lines))
            return CopyState::Done;   // what follows the lines was appended since the cut
    }
    return CopyState::Foreign;
}

// Writes the record's lines over the input open on in, then cuts it behind them. Bytes appended
// meanwhile are followed, however often they come: each time a new record (of the input as it is
// then) is written and marked before they are written behind the lines, so that no byte the run saw is
// cut; the cut follows the last look at the input's length at once. False with errno set; *changed
// once the input changed. *r: the record the input's mark names.
bool copyOver(int in, Record *r, const QByteArray &folder, bool folderHeld, bool *changed, qint64 *appended)
{
    const auto step = [](CopyStep s, qint64 at) { return TakeInSeams::copyStep() ? TakeInSeams::copyStep()(s, at) : 0; };
    step(CopyStep::RecordWritten, r->c.lines);
    for (;;) {
        const QByteArray &lines = r->lines;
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
        if (now.st_size == r->c.before) {
            if (const int error = step(CopyStep::Cutting, lines.size())) {
                errno = error;
                return false;
            }
            if (::ftruncate(in, off_t(lines.size())) != 0)
                return false;
            break;
        }
        // More arrived behind what the record holds: recorded and marked before it is written behind
        // the lines.
        std::optional<Record> next = writeRecord(folder, in, r->c.name, lines, r->c.before, folderHeld);
        if (!next)
            return false;
        if (!setMark(in, *next)) {
            const int error = errno;
            closeRecord(*next, true);
            errno = error;
            return false;
        }
        *appended += next->lines.size() - lines.size();
        closeRecord(*r, true);
        *r = *next;
        step(CopyStep::RecordWritten, r->c.lines);
    }
    if (::fsync(in) != 0 || !markCut(in, *r))
        return false;
    step(CopyStep::Cut, r->lines.size());
    // Read back: exactly the lines, whatever was appended behind them since the cut.
    const std::optional<QByteArray> back = readAllAt(in, r->lines.size());
    if (!back || *back != r->lines) {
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
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *how = InputFile::Opened::Failed;
        errno = EINVAL;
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

QString keptText(const QString &inputName, const QString &why, const QByteArray &folder, const QByteArray &lines)
{
    const std::optional<QByteArray> kept = keepLinesIn(folder, lines);
    return QStringLiteral("ﾌｧｲﾙ [") + inputName + QStringLiteral("] ") + why
           + (kept ? QStringLiteral("取り込まなかった行は [") + filenames::decodeName(*kept) + QStringLiteral("] に残しています")
                   : QStringLiteral("取り込まなかった行を残せません(") + systemErrorText(errno ? errno : EIO) + QStringLiteral(")"));
}

// The rewrite that the record describes, over the input open (read-write, locked) on in, whose mark
// names the record (cut: the mark says the input was cut behind the lines): completed, or the input
// found rewritten by another program left as it is (the lines kept, the mark removed). Empty when
// done; otherwise the text for the clerk, with *pending when the input keeps its mark (no run may
// take it in meanwhile).
QString finishRewrite(int in, Record &r, bool cut, const QByteArray &folder, bool folderHeld, const QString &inputName,
                      bool *pending)
{
    struct stat now {};
    if (::fstat(in, &now) != 0 || now.st_dev != r.c.device || now.st_ino != r.c.inode) {
        *pending = true;
        return QStringLiteral("ﾌｧｲﾙ [") + inputName + QStringLiteral("] の書き換えの記録 [") + filenames::decodeName(r.path)
               + QStringLiteral("] はこの ﾌｧｲﾙ のものではありません");
    }
    errno = 0;
    switch (stateOf(in, r, now.st_size, cut)) {
    case CopyState::Done:
        if (!removeMark(in))
            break;
        closeRecord(r, true);
        return QString();
    case CopyState::Foreign: {
        const QString text = keptText(inputName,
                                      QStringLiteral("は前回の取り込みが中断された後に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。"),
                                      folder, r.lines);
        if (!removeMark(in))
            break;
        closeRecord(r, true);
        return text;
    }
    case CopyState::Unreadable:
        break;
    case CopyState::NotCut: {
        // Completed as a copy of its own, recorded and marked first: the lines and what was appended
        // behind the bytes the cut drops, over the input as it is now.
        std::optional<Record> redo = writeRecord(folder, in, r.c.name, r.lines, r.c.before, folderHeld);
        bool changed = false;
        qint64 more = 0;
        if (!redo)
            break;
        if (!setMark(in, *redo)) {
            const int error = errno;
            closeRecord(*redo, true);
            errno = error;
            break;
        }
        closeRecord(r, true);   // another clerk's stays where this account may not remove it
        r = *redo;
        if (!copyOver(in, &r, folder, folderHeld, &changed, &more) || !removeMark(in))
            break;
        closeRecord(r, true);
        return QString();
    }
    }
    const int error = errno ? errno : EIO;
    *pending = true;
    return QStringLiteral("ﾌｧｲﾙ [") + inputName + QStringLiteral("] への前回の取り込みの書き換えを完了できません(")
           + systemErrorText(error) + QStringLiteral(")。次の取り込みで続けます");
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

QString refusalOfInput(const QString &path, const QString &sharedFolder)
{
    if (dao::Database::isDatabaseFile(path))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません");
    if (isWorkFile(path, sharedFolder) || isWorkFile(path, TakeInContext::workFolder()))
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
    const QByteArray dir = filenames::encodeName(folder);
    if (!makeOwnFolder(dir))
        return false;
    QByteArray name;
    {
        const FolderLock making(dir, LOCK_SH);
        m_fd = makeWorkFile(dir, RunSuffix, &name);
    }
    if (m_fd < 0)
        return false;
    m_path = filenames::decodeName(name);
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

QString WorkFile::keep(const QString &folder)
{
    if (m_fd < 0)
        return m_path;
    const std::optional<QByteArray> lines = flush() ? readAllAt(m_fd, m_length) : std::nullopt;
    const std::optional<QByteArray> kept = lines ? keepLinesIn(filenames::encodeName(folder), *lines) : std::nullopt;
    if (!kept) {
        // Left in the clerk's own folder, under a name no run removes.
        const QByteArray name = filenames::encodeName(m_path);
        const QByteArray text = name.chopped(RunSuffix.size()) + TextSuffix;
        if (::rename(name.constData(), text.constData()) == 0)
            m_path = filenames::decodeName(text);
        ::close(m_fd);
        m_fd = -1;
        return m_path;
    }
    remove();
    m_path = filenames::decodeName(*kept);
    return m_path;
}

LeftWorkFiles repairLeftWorkFiles(const QString &sharedFolder, const QString &workFolder)
{
    LeftWorkFiles left;
    const auto runFiles = [](const QByteArray &folder) {
        QList<QByteArray> names;
        if (DIR *dir = ::opendir(folder.constData())) {
            while (const dirent *e = ::readdir(dir))
                if (isRunWorkFileName(QByteArray(e->d_name)))
                    names << folder + '/' + QByteArray(e->d_name);
            ::closedir(dir);
        }
        return names;
    };
    // The clerk's own work files of killed runs: their lines are still in their inputs (a copy begins
    // only with its record in the shared folder).
    const QByteArray own = filenames::encodeName(workFolder);
    struct stat ownSt {};
    if (!own.isEmpty() && ::lstat(own.constData(), &ownSt) == 0 && S_ISDIR(ownSt.st_mode) && ownSt.st_uid == ::geteuid()) {
        const FolderLock looking(own, LOCK_EX);
        if (looking.held()) {
            for (const QByteArray &name : runFiles(own)) {
                const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    continue;
                struct stat st {};
                if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                    && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isMarkedWorkFile(fd))
                    ::unlink(name.constData());
                ::close(fd);
            }
        }
    }
    // This account's records of rewrites in the shared folder. Another account's are never obeyed
    // nor removed here: a rewrite is found through its input's mark.
    const QByteArray folder = filenames::encodeName(sharedFolder.isEmpty() ? QStringLiteral(".") : sharedFolder);
    const FolderLock looking(folder, LOCK_EX);
    if (!looking.held())
        return left;   // nothing is removed where a new record might not be locked yet
    for (const QByteArray &name : runFiles(folder)) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Its run still lives while it is locked.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0
            || !isMarkedWorkFile(fd)) {
            ::close(fd);
            continue;
        }
        std::optional<Record> r = readRecord(fd, absoluteName(name));
        if (!r) {
            // Cut off while it was written: no input was ever marked with it.
            ::unlink(name.constData());
            ::close(fd);
            continue;
        }
        const QString inputName = filenames::decodeName(r->c.name);
        struct stat at {};
        if (::stat(r->c.name.constData(), &at) != 0 || at.st_dev != r->c.device || at.st_ino != r->c.inode) {
            // The input was replaced or removed since: the rewritten file is gone, its lines are kept.
            left.told << keptText(inputName, QStringLiteral("は前回の取り込みが中断された後に他のﾌｧｲﾙに置き換えられたため、そのまま残します。"),
                                  folder, r->lines);
            closeRecord(*r, true);
            continue;
        }
        InputFile::Opened how = InputFile::Opened::Done;
        const int in = openForRepair(r->c.name, &how);
        if (in < 0) {
            left.pending << qMakePair(quint64(r->c.device), quint64(r->c.inode));
            left.told << (how == InputFile::Opened::Busy
                              ? QStringLiteral("ﾌｧｲﾙ [") + inputName
                                    + QStringLiteral("] は他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため、前回中断された取り込みの書き換えをまだ完了できません。次の取り込みで完了します")
                              : QStringLiteral("ﾌｧｲﾙ [") + inputName + QStringLiteral("] への前回の取り込みの書き換えを確かめられません(")
                                    + systemErrorText(errno) + QStringLiteral(")。次の取り込みで続けます"));
            ::close(fd);
            continue;
        }
        Mark mark;
        if (markOf(in, &mark) == MarkState::Present && mark.record == r->path && mark.digest == r->digest
            && mark.owner == ::geteuid()) {
            bool pending = false;
            const QString text = finishRewrite(in, *r, mark.cut, folder, true, inputName, &pending);
            if (pending)
                left.pending << qMakePair(quint64(r->c.device), quint64(r->c.inode));
            if (!text.isEmpty())
                left.told << text;
            closeRecord(*r, false);
        } else {
            // Its input was never marked with it (the copy had not begun: the file holds the old bytes),
            // or another run finished it (the file begins with the lines). Another file that took the
            // input's device and inode since (made anew after the input was removed) holds neither: the
            // lines, which are nowhere else, are kept for the clerk.
            struct stat file {};
            if (::fstat(in, &file) == 0 && stateOf(in, *r, file.st_size, false) == CopyState::Foreign
                && stateOf(in, *r, file.st_size, true) == CopyState::Foreign)
                left.told << keptText(inputName, QStringLiteral("は前回の取り込みが中断された後に他のﾌｧｲﾙに置き換えられたため、そのまま残します。"),
                                      folder, r->lines);
            closeRecord(*r, true);
        }
        ::close(in);
    }
    return left;
}

bool carriesRewriteMark(int in)
{
    Mark mark;
    return markOf(in, &mark) != MarkState::None;
}

QString finishMarkedRewrite(int in, const QString &path, const QString &sharedFolder, bool *refused)
{
    *refused = false;
    Mark mark;
    const MarkState state = markOf(in, &mark);
    if (state == MarkState::None)
        return QString();
    *refused = true;
    const QString head = QStringLiteral("ﾌｧｲﾙ [") + path
                         + QStringLiteral("] は前回中断された取り込みの書き換えが完了していないため取り込めません。");
    if (state == MarkState::Unreadable)
        return head + QStringLiteral("書き換え中の印を読めません(") + systemErrorText(errno ? errno : EIO) + QStringLiteral(")");
    const QString recordName = filenames::decodeName(mark.record);
    const int fd = ::open(mark.record.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            const passwd *pw = ::getpwuid(mark.owner);
            const QString who = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(mark.owner);
            return head + QStringLiteral("書き換えの記録 [") + recordName + QStringLiteral("] をこの利用者は読めません。利用者 ") + who
                   + QStringLiteral(" がもう一度取り込み処理を行うと書き換えを完了します");
        }
        return head + QStringLiteral("書き換えの記録 [") + recordName + QStringLiteral("] を開けません(") + systemErrorText(error)
               + QStringLiteral(")");
    }
    struct stat st {};
    std::optional<Record> r;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == mark.owner && (st.st_mode & 022) == 0)
        r = readRecord(fd, mark.record);
    if (!r || r->digest != mark.digest) {
        ::close(fd);
        return head + QStringLiteral("書き換えの記録 [") + recordName + QStringLiteral("] はこの ﾌｧｲﾙ の印と合いません");
    }
    bool pending = false;
    const QString text = finishRewrite(in, *r, mark.cut, filenames::encodeName(sharedFolder), false, path, &pending);
    closeRecord(*r, false);
    *refused = pending;
    return pending ? head + text : text;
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
        const bool flocked = ::flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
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
    m_writable = false;
    if (forReplacing) {
        m_fd = ::open(name.constData(), O_RDWR | Flags);
        m_writable = m_fd >= 0;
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
        const Opened locked = lockInput(m_fd, m_writable, wait);
        m_locked = locked == Opened::Done;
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
    m_writable = m_locked = false;
}

bool InputFile::refresh()
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    m_size = st.st_size;
    return true;
}

Replacement replaceInputFile(const QString &path, int workFd, qint64 length, const InputAsRead *read,
                             const QString &recordFolder)
{
    Replacement r;
    const QByteArray name = filenames::encodeName(path);
    const auto fail = [&](int error) {
        r.failure = systemErrorText(error);
        r.number = NlError::fileErrorNumber(error);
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
        r.number = NlError::fileErrorNumber(EIO);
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
        const std::optional<QByteArray> now = readAllAt(in, read->length);
        if (!now)
            return fail(errno ? errno : EIO);
        if (digestOfBytes(*now) != read->digest) {
            r.found = Replacement::Found::Rewritten;
            return r;
        }
    }
    // The lines not taken in, then what was appended to the input after the run's last read, are in
    // the record, with the input's bytes as they are, on the disk first; then the input is marked with
    // it, so that any run that finds the input half-written finishes the copy (a copy whose mark
    // cannot be set does not start).
    const QByteArray folder = recordFolder.isEmpty() ? safefile::folderPart(absoluteName(name)) : filenames::encodeName(recordFolder);
    std::optional<Record> rec = writeRecord(folder, in, absoluteName(name), *bytes, seen, false);
    if (!rec) {
        const int error = errno ? errno : EIO;
        fail(error);
        r.failure = QStringLiteral("の書き換えの記録をﾌｫﾙﾀﾞ [") + filenames::decodeName(folder) + QStringLiteral("] に書き込めないため、元のまま残します。")
                    + r.failure;
        return r;
    }
    if (!setMark(in, *rec)) {
        // The mark could not be set: the copy does not start, and nothing is left to finish.
        const int error = errno ? errno : EIO;
        closeRecord(*rec, true);
        fail(error);
        r.failure = QStringLiteral("に書き換え中の印を付けられないため、元のまま残します。") + r.failure;
        return r;
    }
    const QByteArray lines = rec->lines;
    r.appended = lines.size() - bytes->size();
    if (TakeInSeams::inPlaceCopy())
        TakeInSeams::inPlaceCopy()(name, lines, false);
    qint64 more = 0;
    const bool copied = copyOver(in, &*rec, folder, false, &r.inputChanged, &more) && removeMark(in);
    const int error = errno ? errno : EIO;
    r.appended += more;
    if (copied)
        closeRecord(*rec, true);   // a mark that could not be removed keeps it: the next run finds the copy done
    if (!copied) {
        r.inputChanged = true;
        r.leftForRepair = true;
        r.record = filenames::decodeName(rec->path);
        closeRecord(*rec, false);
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
