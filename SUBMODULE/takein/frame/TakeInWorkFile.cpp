// The work files of a take-in: each run's own file of the lines it does not take in, made new in the
// clerk's own folder (mode 0700), locked while its run lives and marked as a work file; the lines read
// back whole through the run's descriptor, set aside for a rewrite of the input (".rw" and ".old",
// beside the database with the input's read rights where they can be), kept for the clerk under a
// name no run takes for a work file, or removed. Promises: two runs never mix their lines, no run
// removes a file another live run holds, and the files of a rewrite a pending row or a marked input
// still needs are never removed as left ones.
#include "TakeInInput.h"
#include "TakeInInputInternal.h"
#include "common/NlError.h"
#include "TakeInContext.h"
#include "TakeInDriver.h"
#include "platform/database/Dao.h"
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <sys/file.h>
#include <sys/xattr.h>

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

}  // namespace

QByteArray lastPart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

namespace {

void markWorkFile(int fd)
{
    (void)::fsetxattr(fd, WorkFileMark, "1", 1, 0);
}

// "_TakeIn.wrk.", six letters and the suffix.
bool isWorkFileNameWith(const QByteArray &name, const QByteArray &suffix)
{
    if (name.size() != WorkFileBase.size() + 7 + suffix.size() || !name.startsWith(WorkFileBase + '.') || !name.endsWith(suffix))
        return false;
    for (qsizetype i = WorkFileBase.size() + 1; i < WorkFileBase.size() + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool isRunWorkFileName(const QByteArray &name)
{
    return isWorkFileNameWith(name, RunSuffix);
}

}  // namespace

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
    // Readable and writable by its owner whatever the umask: a run's file its owner may not write
    // says that its lines are kept for the clerk (WorkFile::keep).
    if (marked) {
        (void)::fchmod(fd, 0600);
        markWorkFile(fd);
    }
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

// Whether the file open on fd carries an access list beyond its owner, group and other rights.
bool hasAccessList(int fd)
{
    return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 || errno == ERANGE;
}

namespace {

// Of the rights of the group and of the others (0066), those the folders above the input open on in
// let through to it: whoever cannot pass one of them cannot read the input, whatever its own bits
// say. The others pass a folder only where every one may search it (its owner and group may be
// among them), the input's group where its owner and group may and, when the folder is of another
// group, the others too. A folder with an access list, or one that cannot be looked at, lets none
// through.
mode_t rightsThroughFolders(int in, gid_t group)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", in);
    char real[PATH_MAX];
    const ssize_t n = ::readlink(link, real, sizeof real);
    if (n <= 0 || n >= ssize_t(sizeof real) || real[0] != '/')
        return 0;
    QByteArray folder(real, n);
    mode_t through = 0066;
    while (through != 0 && !folder.isEmpty()) {
        folder.truncate(folder.lastIndexOf('/'));
        const QByteArray name = folder.isEmpty() ? QByteArray("/") : folder;
        struct stat st {};
        if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)
            || ::getxattr(name.constData(), "system.posix_acl_access", nullptr, 0) >= 0 || errno == ERANGE)
            return 0;
        if ((st.st_mode & 0111) != 0111)
            through &= ~mode_t(0006);
        if (!(st.st_mode & S_IXUSR) || !(st.st_mode & S_IXGRP) || (st.st_gid != group && !(st.st_mode & S_IXOTH)))
            through &= ~mode_t(0060);
    }
    return through;
}

// The files of a rewrite lie beside the database, where every clerk may write: each gets the read
// rights the input gives its group and the others (in the input's group, where this account may give
// it), as far as the folders above the input let them reach it, so that the clerks who may read the
// input may judge a rewrite by them and keep their lines, and no one reads them who may not read the
// input. No other account may write them: another clerk who finishes the rewrite makes files of its
// own from them. An input with an access list, or of a group this account may not give, keeps them
// this account's alone. False (errno set) when the rights cannot be set.
bool giveInputsRights(int fd, int in)
{
    struct stat input {};
    if (::fstat(in, &input) != 0)
        return false;
    mode_t mode = 0600;
    if (!hasAccessList(in)) {
        input.st_mode &= ~mode_t(0066) | rightsThroughFolders(in, input.st_gid);
        struct stat own {};
        const bool inputsGroup = (input.st_mode & 0044) != 0 && ::fstat(fd, &own) == 0
                                 && (own.st_gid == input.st_gid || ::fchown(fd, uid_t(-1), input.st_gid) == 0);
        // In the input's group, its bits. In another (the folder's), none for that group, and the
        // others' only where the input's group reads it too: otherwise its members, whom the input
        // refuses, would read the files as others.
        if (inputsGroup)
            mode |= input.st_mode & 0044;
        else if (input.st_mode & 0040)
            mode |= input.st_mode & 0004;
    }
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

bool isWorkFile(const QString &path, const QString &workFolder)
{
    const QByteArray name = filenames::encodeName(path);
    if (isWorkFileName(lastPart(name)))
        return true;
    char real[PATH_MAX];
    if (::realpath(name.constData(), real) && isWorkFileName(lastPart(QByteArray(real))))
        return true;
    struct stat target {};
    if (::stat(name.constData(), &target) != 0 || workFolder.isEmpty())
        return false;
    const QByteArray folder = filenames::encodeName(workFolder);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (!isWorkFileName(entry))
            continue;
        // A link named like a work file is none: only a file itself there is.
        struct stat st {};
        if (::lstat((folder + '/' + entry).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == target.st_dev
            && st.st_ino == target.st_ino) {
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
    m_fd = makeWorkFile(dir, RunSuffix, &name);
    if (m_fd < 0)
        return false;
    m_path = filenames::decodeName(name);
    return true;
}

bool WorkFile::writeLine(const QByteArray &line, qint64 offset)
{
    constexpr qsizetype Buffered = 1 << 16;
    const qint64 size = line.size() + 2;
    if (offset < 0)
        m_mapped = false;
    else if (!m_runs.isEmpty() && m_runs.last().first + m_runs.last().second == offset)
        m_runs.last().second += size;
    else
        m_runs.append({offset, size});
    m_buffer += line;
    m_buffer += "\r\n";
    m_length += size;
    return m_buffer.size() < Buffered || flush();
}

bool WorkFile::append(const QByteArray &bytes)
{
    m_mapped = false;
    m_buffer += bytes;
    m_length += bytes.size();
    return m_buffer.size() < (1 << 16) || flush();
}

WorkFile::Point WorkFile::point() const
{
    return {m_length, m_runs.size(), m_runs.isEmpty() ? 0 : m_runs.last().second};
}

bool WorkFile::rewindTo(const Point &point)
{
    if (!flush()) {
        errno = m_error;
        return false;
    }
    if (!uninterrupted([&] { return ::ftruncate(m_fd, off_t(point.length)); }) || ::lseek(m_fd, off_t(point.length), SEEK_SET) != off_t(point.length)) {
        m_error = errno ? errno : EIO;
        return false;
    }
    m_length = point.length;
    m_runs.resize(point.runs);
    if (!m_runs.isEmpty())
        m_runs.last().second = point.lastRun;
    return true;
}

bool WorkFile::flush()
{
    if (m_error == 0 && !m_buffer.isEmpty() && !writeAll(m_fd, m_buffer.constData(), m_buffer.size()))
        m_error = errno ? errno : EIO;
    m_buffer.clear();
    return m_error == 0;
}

std::optional<QByteArray> WorkFile::lines()
{
    if (m_fd < 0 || !flush()) {
        errno = m_error ? m_error : EBADF;
        return std::nullopt;
    }
    // Lines that cannot be read back whole would be lost from the input: the failure is the work
    // file's, told with its reason.
    struct stat st {};
    std::optional<QByteArray> back;
    if (::fstat(m_fd, &st) != 0)
        m_error = errno ? errno : EIO;
    else if (st.st_size != m_length)
        m_error = EIO;
    else if (!(back = readRange(m_fd, 0, m_length)))
        m_error = errno ? errno : EIO;
    errno = m_error;
    return back;
}

bool WorkFile::keepForRewrite(int in, const QString &sharedFolder)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!flush()) {
        errno = m_error;
        return false;
    }
    if (!m_base.isEmpty())
        return uninterrupted([&] { return ::fdatasync(m_fd); });
    const QByteArray name = filenames::encodeName(m_path);
    const QByteArray own = name.chopped(RunSuffix.size());
    const QByteArray dir = filenames::encodeName(sharedFolder);
    if (!dir.isEmpty() && dir != own.left(own.lastIndexOf('/')) && setAside(in, dir + own.mid(own.lastIndexOf('/'))))
        return true;
    return setAside(-1, own);
}

bool WorkFile::setAside(int in, const QByteArray &base)
{
    const QByteArray name = filenames::encodeName(m_path);
    const QByteArray rw = base + RewriteSuffix, old = base + OldSuffix;
    const bool moved = in >= 0;   // beside the database, with the input's rights
    const int oldFd = ::open(old.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (oldFd < 0)
        return false;
    markWorkFile(oldFd);
    char value[8];
    int rwFd = -1;   // a copy of the lines made there, where the database lies on another file system
    const auto undo = [&] {
        safefile::keepErrno([&] {
            if (rwFd >= 0) {
                ::unlink(rw.constData());
                ::close(rwFd);
            }
            ::unlink(old.constData());
            ::close(oldFd);
        });
        return false;
    };
    if (::flock(oldFd, LOCK_EX | LOCK_NB) != 0 || !uninterrupted([&] { return ::fdatasync(m_fd); }))
        return undo();
    if (moved) {
        // The marks the rewrite's files carry must be kept there.
        if (::fgetxattr(oldFd, WorkFileMark, value, sizeof value) <= 0 || !giveInputsRights(m_fd, in) || !giveInputsRights(oldFd, in))
            return undo();
        // Never over a file of that name another run made there.
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, rw.constData(), RENAME_NOREPLACE) != 0) {
            if (errno != EXDEV)
                return undo();
            rwFd = ::open(rw.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (rwFd < 0)
                return undo();
            markWorkFile(rwFd);
            bool ok = ::flock(rwFd, LOCK_EX | LOCK_NB) == 0 && giveInputsRights(rwFd, in);
            for (qint64 at = 0; ok && at < m_length; at += 16 * CopyStretch) {
                const std::optional<QByteArray> part = readRange(m_fd, at, std::min(16 * CopyStretch, m_length - at));
                ok = part && writeAll(rwFd, *part);
            }
            if (!ok || !uninterrupted([&] { return ::fdatasync(rwFd); }) || !syncFolderOf(rw))
                return undo();
            ::unlink(name.constData());
            ::close(m_fd);
            m_fd = rwFd;
        } else if (!syncFolderOf(rw) || !syncFolderOf(name)) {
            safefile::keepErrno([&] { (void)::rename(rw.constData(), name.constData()); });
            return undo();
        }
    } else {
        bool ok = ::rename(name.constData(), rw.constData()) == 0;
        if (ok && !syncFolderOf(rw)) {
            safefile::keepErrno([&] { (void)::rename(rw.constData(), name.constData()); });
            ok = false;
        }
        if (!ok)
            return undo();
    }
    m_oldFd = oldFd;
    m_path = filenames::decodeName(rw);
    m_base = filenames::decodeName(base);
    return true;
}

void WorkFile::leave()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_oldFd >= 0)
        ::close(m_oldFd);
    m_fd = m_oldFd = -1;
}

void WorkFile::remove()
{
    if (m_oldFd >= 0) {
        ::unlink((filenames::encodeName(m_base) + OldSuffix).constData());
        ::close(m_oldFd);
        m_oldFd = -1;
    }
    if (m_fd < 0)
        return;
    ::unlink(filenames::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

namespace {

// The lines file open on fd, named name, its first length bytes lines kept for the clerk (where the
// file stays under name, in the clerk's folder, with mode): in the
// clerk's own folder renamed to text (or, where other lines are kept under it, to a name of their
// own), elsewhere (beside the database) copied into the clerk's folder and removed; on the disk, readable by this account alone. fd is closed. Their new name, or nothing
// (errno set): the file then stays under name.
std::optional<QByteArray> keepLines(int fd, const QByteArray &name, QByteArray text, qint64 length, mode_t mode, const QByteArray &input)
{
    std::optional<QByteArray> kept;
    if (name.left(name.lastIndexOf('/')) != filenames::encodeName(TakeInContext::workFolder())) {
        kept = copyIntoOwnFolder(fd, length, keptNameFor(name), input);
        if (kept)
            ::unlink(name.constData());
    } else {
        // Not yet named to the clerk from before it has its kept name until a box has shown it
        // (keptLinesTold makes it the clerk's to read and write then).
        bool ok = uninterrupted([&] { return ::fchmod(fd, mode); }) && (::fgetxattr(fd, UntoldMark, nullptr, 0) > 0 || markUntold(fd, input))
                  && stepDone(safefile::Step::Sync, [&] { return ::fsync(fd); })
                  && stepDone(safefile::Step::Rename, [&] { return nameKeptLines(name, &text) ? 0 : -1; });
        if (ok && !syncFolderOf(text)) {
            // Renamed, but not known to be on the disk: back under the work name, not taken for kept.
            safefile::keepErrno([&] { (void)::rename(text.constData(), name.constData()); });
            ok = false;
        }
        if (ok) {
            kept = text;
            noteUntold(text);
        }
    }
    safefile::keepErrno([&] { ::close(fd); });
    return kept;
}

}  // namespace

// What the kept-for mark of the lines file open on fd says: the input's name and whether another file
// was renamed over it; nothing where it carries none.
std::optional<std::pair<QString, bool>> keptFor(int fd)
{
    char value[PATH_MAX + 8];
    const ssize_t n = ::fgetxattr(fd, KeptForMark, value, sizeof value);
    if (n < 3 || value[1] != ' ' || (value[0] != 'w' && value[0] != 'r'))
        return std::nullopt;
    return std::pair(filenames::decodeName(QByteArray(value + 2, int(n) - 2)), value[0] == 'r');
}

qint64 WorkFile::heldLength() const
{
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? std::max<qint64>(m_length, st.st_size) : m_length;
}

void WorkFile::markKept(const QString &input, bool replaced)
{
    if (m_fd < 0 || m_markTried)
        return;
    m_markTried = true;
    // Its lines are nowhere else now: the file says so, and for which input, before anything else is
    // tried, so that where keeping them fails no take-in removes it as a left work file.
    const QByteArray forValue = QByteArray(replaced ? "r " : "w ") + filenames::encodeName(input);
    // In the clerk's own folder, not yet named to the clerk from here until a box has (lines kept
    // beside the database are marked so in the copy made in the clerk's folder).
    const QByteArray own = filenames::encodeName(TakeInContext::workFolder());
    if (filenames::encodeName(m_path).startsWith(own + '/'))
        (void)markUntold(m_fd, filenames::encodeName(input));
    m_markedAsKept =
        stepDone(safefile::Step::Attributes, [&] { return ::fsetxattr(m_fd, KeptForMark, forValue.constData(), size_t(forValue.size()), 0); });
    // Where the disk refuses the attribute, a run's own file says it by its rights: no write right for
    // its owner either (every work file is made 0600), which a disk that takes no attribute may still
    // take. Its input is then not known.
    if (!m_markedAsKept && m_base.isEmpty()) {
        struct stat st {};
        m_markedAsKept = m_keptReadOnly = stepDone(safefile::Step::Attributes, [&] { return ::fchmod(m_fd, 0400); })
                                          || (::fstat(m_fd, &st) == 0 && !(st.st_mode & S_IWUSR));   // so already (not yet told)
    }
}

std::optional<QString> WorkFile::keep(const QString &input, bool replaced)
{
    if (m_fd < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    markKept(input, replaced);
    const bool readOnly = m_keptReadOnly;
    // In the clerk's own folder already, this account's alone: renamed to a name no run removes, on
    // the disk. Any step that fails leaves the file under its work name: a rewrite's ".rw", which its
    // pending row names, until the take-in that settles the row keeps its lines; a run's own, which
    // the next take-in keeps.
    const QByteArray name = filenames::encodeName(m_path);
    const QByteArray text = (m_base.isEmpty() ? name.chopped(RunSuffix.size()) : filenames::encodeName(m_base)) + TextSuffix;
    if (m_oldFd >= 0) {
        ::unlink((filenames::encodeName(m_base) + OldSuffix).constData());
        ::close(m_oldFd);
        m_oldFd = -1;
    }
    const bool flushed = flush();
    const int fd = m_fd;
    // The lines and any tail the copy kept behind them.
    const qint64 held = heldLength();
    m_fd = -1;
    if (!flushed) {
        errno = m_error;
        safefile::keepErrno([&] { ::close(fd); });
        return std::nullopt;
    }
    const std::optional<QByteArray> kept = keepLines(fd, name, text, held, readOnly ? 0400 : 0600, filenames::encodeName(input));
    if (!kept)
        return std::nullopt;
    m_path = filenames::decodeName(*kept);
    return m_path;
}

QString linesWaitText(const QString &where, int error)
{
    return QStringLiteral("取り込まなかった行を ﾌｫﾙﾀﾞ [") + TakeInContext::workFolder() + QStringLiteral("] に残せません: ")
           + systemErrorText(error ? error : EIO) + QStringLiteral("それらの行は [") + where
           + QStringLiteral("] に残し、次の取り込み処理の初めに ﾌｫﾙﾀﾞ に残します");
}

QString linesAtRiskText(const QString &where, int error)
{
    return QStringLiteral("取り込まなかった行を ﾌｫﾙﾀﾞ [") + TakeInContext::workFolder() + QStringLiteral("] に残せません: ")
           + systemErrorText(error ? error : EIO) + QStringLiteral("それらの行は [") + where
           + QStringLiteral("] にありますが、次の取り込み処理がその ﾌｧｲﾙ を削除します。その前に別の ﾌｫﾙﾀﾞ に移してください");
}

namespace {

// The token a rewrite's lines file names; empty when it names none.
QByteArray tokenOf(const QByteArray &linesFile)
{
    char value[4096];
    const ssize_t n = ::getxattr(linesFile.constData(), RewriteForMark, value, sizeof value);
    const QByteArray v = n > 0 ? QByteArray(value, int(n)) : QByteArray();
    const qsizetype space = v.indexOf(' ');
    return space > 0 ? v.left(space) : QByteArray();
}

}  // namespace

// Whether the input a rewrite's lines file was made for still carries the mark of the token the
// lines file names, so that the lines may still be needed whatever the pending rows say (another
// account may change them).
bool inputStillMarked(const QByteArray &linesFile)
{
    char value[4096];
    const ssize_t n = ::getxattr(linesFile.constData(), RewriteForMark, value, sizeof value);
    if (n <= 0)
        return false;
    const QByteArray v(value, int(n));
    const qsizetype space = v.indexOf(' ');
    if (space <= 0)
        return false;
    // "token identity name" ("token name" where an earlier version made it).
    QByteArray name = v.mid(space + 1);
    if (!name.startsWith('/'))
        name = name.mid(name.indexOf(' ') + 1);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR && errno != ELOOP;   // not known: kept
    Mark mark;
    const MarkState state = markOf(fd, &mark);
    ::close(fd);
    return state == MarkState::Unreadable || (state == MarkState::Present && mark.token == v.left(space));
}

namespace {

// Whether name is the ".old" of a lines file that carries the kept-for mark (its lines wait to be kept).
bool linesOfOldKeptFor(const QByteArray &name)
{
    if (!name.endsWith(OldSuffix))
        return false;
    const int fd = ::open((name.chopped(OldSuffix.size()) + RewriteSuffix).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool marked = keptFor(fd).has_value();
    ::close(fd);
    return marked;
}

// The names and tokens that pending rows hold, as bytes.
QSet<QByteArray> namedInRows(const QStringList &inRows)
{
    QSet<QByteArray> named;
    for (const QString &n : inRows)
        named.insert(filenames::encodeName(n));
    return named;
}

// The entries of folder that wanted takes, each with the folder's path before it.
QList<QByteArray> entriesOf(const QByteArray &folder, const std::function<bool(const QByteArray &entry)> &wanted)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray entry(e->d_name);
            if (wanted(entry))
                names << folder + '/' + entry;
        }
        ::closedir(dir);
    }
    return names;
}

}  // namespace

void removeLeftWorkFiles(const QString &workFolder, const QStringList &inRows, const QStringList &spare)
{
    const QByteArray own = filenames::encodeName(workFolder);
    struct stat ownSt {};
    if (own.isEmpty() || ::stat(own.constData(), &ownSt) != 0 || !S_ISDIR(ownSt.st_mode))
        return;
    // In a folder the clerks share (the database's), another account may name anything so: only a
    // file of this account's, of that one name, marked as a work file, is one of its own.
    const bool shared = ownSt.st_uid != ::geteuid() || (ownSt.st_mode & 022) != 0;
    if (!shared) {
        struct stat link {};
        if (::lstat(own.constData(), &link) != 0 || !S_ISDIR(link.st_mode))
            return;
    }
    const QSet<QByteArray> named = namedInRows(inRows);
    const QList<QByteArray> names = entriesOf(own, [&](const QByteArray &entry) {
        if (isRunWorkFileName(entry))
            return true;
        // The files of a rewrite whose row is gone (finished by another clerk's take-in, or whose
        // run was killed before its commit) and whose input no longer carries its mark.
        for (const QByteArray &suffix : {RewriteSuffix, OldSuffix}) {
            if (inRows.contains(QString()) || !isWorkFileNameWith(entry, suffix))
                continue;
            // A row whose work file's name was changed (by another account) still holds its token.
            const QByteArray base = own + '/' + entry.chopped(suffix.size());
            const QByteArray token = tokenOf(base + RewriteSuffix);
            if (!named.contains(base) && (token.isEmpty() || !named.contains(token)) && !inputStillMarked(base + RewriteSuffix))
                return true;
        }
        return false;
    });
    const QSet<QByteArray> spared = namedInRows(spare);
    for (const QByteArray &name : names) {
        if (spared.contains(name))
            continue;
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A run that still lives holds its lock. In the clerk's own folder a file of that name is a
        // work file of its own, marked or not. Lines whose input another program wrote are nowhere
        // else: kept for the clerk (keepLeftLines), never removed; so are those of a run's file there
        // its owner may not write (where the disk refused the attribute).
        struct stat st {};
        char value[8];
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && (!shared || (st.st_nlink == 1 && ::fgetxattr(fd, WorkFileMark, value, sizeof value) > 0))
            && !keptFor(fd) && (shared || (st.st_mode & S_IWUSR)) && !linesOfOldKeptFor(name) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(name.constData());
        ::close(fd);
    }
}

namespace {

// Whether the file st tells of is under one of the names its lines are kept under (keptNameAt text)
// too: a second name a run made and was killed before it removed the first.
bool keptNameOf(const QByteArray &text, const struct stat &st)
{
    for (int n = 0; n < KeptNames; ++n) {
        struct stat other {};
        if (::lstat(keptNameAt(text, n).constData(), &other) != 0)
            return false;
        if (S_ISREG(other.st_mode) && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace

QStringList keepLeftLines(const QString &workFolder, const QStringList &inRows, const QStringList &spare)
{
    QStringList told;
    const QByteArray own = filenames::encodeName(workFolder);
    if (own.isEmpty() || inRows.contains(QString()))
        return told;   // the rows not known: a row may name any of them
    const QSet<QByteArray> named = namedInRows(inRows), spared = namedInRows(spare);
    // Only there does a run mark its own file by its rights; beside the database a file of that
    // name its owner may not write is none of this mechanism's.
    const bool ownFolder = own == filenames::encodeName(TakeInContext::workFolder());
    const QList<QByteArray> names =
        entriesOf(own, [](const QByteArray &entry) { return isRunWorkFileName(entry) || isWorkFileNameWith(entry, RewriteSuffix); });
    for (const QByteArray &name : names) {
        if (spared.contains(name))
            continue;
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // This account's own file alone (beside the database any account may name a file so), that
        // no run holds and no pending row names (its rewrite's settling keeps its lines).
        const bool rewrite = name.endsWith(RewriteSuffix);
        const QByteArray base = name.chopped(rewrite ? RewriteSuffix.size() : RunSuffix.size());
        struct stat st {};
        std::optional<std::pair<QString, bool>> input = keptFor(fd);
        const bool statted = ::fstat(fd, &st) == 0;
        // A run's file its owner may not write: its lines, of an input not known, are kept likewise.
        const bool readOnly = !input && ownFolder && statted && !rewrite && !(st.st_mode & S_IWUSR);
        if (readOnly)
            input = std::pair(QString(), false);
        // One name, or a second that is one of its kept names (a run killed between the two).
        const bool ownNames = statted && (st.st_nlink == 1 || (st.st_nlink == 2 && keptNameOf(base + TextSuffix, st)));
        if (!input || !statted || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !ownNames || named.contains(base)
            || (rewrite && named.contains(tokenOf(name))) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const QString why = readOnly         ? QStringLiteral("取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた ﾌｧｲﾙ の取り込まなかった行を前回残せませんでした。")
                            : input->second ? head(input->first) + QStringLiteral("は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、そのまま残しました。")
                                            : head(input->first) + QStringLiteral("は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残しました。");
        const std::optional<QByteArray> kept =
            keepLines(fd, name, base + TextSuffix, st.st_size, st.st_mode & S_IWUSR ? 0600 : 0400, filenames::encodeName(input->first));
        if (!kept) {
            told << why + linesWaitText(filenames::decodeName(name), errno);
            continue;
        }
        if (rewrite)
            ::unlink((base + OldSuffix).constData());
        told << why + QStringLiteral("取り込まなかった行は [") + filenames::decodeName(*kept) + QStringLiteral("] に残しています");
    }
    return told;
}

bool markUntold(int fd, const QByteArray &input)
{
    const QByteArray value = input.isEmpty() ? QByteArray("-") : input;
    if (stepDone(safefile::Step::Attributes, [&] { return ::fsetxattr(fd, UntoldMark, value.constData(), size_t(value.size()), 0); }))
        return true;
    // A disk that takes no attribute (or no new one): readable only until told.
    return uninterrupted([&] { return ::fchmod(fd, 0400); });
}

namespace {

// The kept files whose boxes are about to be shown.
QList<QByteArray> &untoldFiles()
{
    static QList<QByteArray> files;
    return files;
}

}  // namespace

void noteUntold(const QByteArray &kept)
{
    if (!untoldFiles().contains(kept))
        untoldFiles() << kept;
}

void keptLinesTold()
{
    for (const QByteArray &name : std::as_const(untoldFiles())) {
        const int fd = openKeptLines(name);
        if (fd < 0)
            continue;
        // Told: the clerk's to read and write (first: the owner of a file it may not write cannot
        // remove its attributes).
        (void)::fchmod(fd, 0600);
        (void)::fremovexattr(fd, UntoldMark);
        ::close(fd);
    }
    untoldFiles().clear();
}

QStringList untoldKeptLines(const QStringList &told)
{
    QStringList texts;
    const QByteArray own = filenames::encodeName(TakeInContext::workFolder());
    if (own.isEmpty())
        return texts;
    const QList<QByteArray> names = entriesOf(own, [](const QByteArray &entry) { return isWorkFileNameWith(entry, TextSuffix); });
    for (const QByteArray &name : names) {
        const int fd = openKeptLines(name);
        if (fd < 0)
            continue;
        char value[PATH_MAX + 8];
        const ssize_t n = ::fgetxattr(fd, UntoldMark, value, sizeof value);
        struct stat st {};
        const bool untold = n > 0 || (::fstat(fd, &st) == 0 && !(st.st_mode & S_IWUSR));
        ::close(fd);
        const QString kept = filenames::decodeName(name);
        if (!untold || std::any_of(told.begin(), told.end(), [&](const QString &t) { return t.contains(u'[' + kept + u']'); }))
            continue;
        const QByteArray input = n > 0 ? QByteArray(value, int(n)) : QByteArray("-");
        texts << (input == "-" ? QString() : head(filenames::decodeName(input)) + QStringLiteral("の")) + QStringLiteral("取り込まなかった行は [")
                     + kept + QStringLiteral("] に残しています(前回の取り込み処理はそれを知らせる前に終了しました)");
        noteUntold(name);
    }
    return texts;
}

QStringList rewriteFilesInRows(dao::Database &db)
{
    QStringList names;
    try {
        auto rs = db.openRecordset(QStringLiteral("SELECT WorkName, Token FROM T_TakeInRewrite WHERE WorkName IS NOT NULL"),
                                   dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            names << rs->field(0).toString() << rs->field(1).toString();
    } catch (const NlError &) {
        names << QString();   // not known: nothing of a rewrite is removed
    }
    return names;
}

}  // namespace Jorv_GetData
