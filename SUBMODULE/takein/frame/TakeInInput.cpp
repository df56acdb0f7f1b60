#include "TakeInInput.h"
#include "common/NlError.h"

#include "PendingRewrite.h"
#include "TakeInContext.h"
#include "TakeInDriver.h"
#include "common/FileName.h"
#include "platform/database/Dao.h"
#include "platform/files/FileSteps.h"
#include "platform/files/Sha1.h"
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include "common/ErrorHandling.h"
#include <QStringList>
#include <QSet>
#include <algorithm>
#include <future>
#include <vector>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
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

// The input of the rewrite at hand, from its preparation until its end (and while a later run
// finishes it): a read of it that ends before the length asked for means the file is shorter than
// what was read, written anew by another program (a receiver's `cat new > input`, a truncate),
// whatever step the rewrite is at. The rewrite then leaves it as it is and keeps the lines apart.
class WatchedInput {
public:
    explicit WatchedInput(int in) : m_before(s_fd), m_endedBefore(s_endedEarly)
    {
        s_fd = in;
        s_endedEarly = false;
    }
    ~WatchedInput()
    {
        s_fd = m_before;
        s_endedEarly = m_endedBefore;
    }
    WatchedInput(const WatchedInput &) = delete;
    WatchedInput &operator=(const WatchedInput &) = delete;
    static int fd() { return s_fd; }
    static void noteEarlyEnd() { s_endedEarly = true; }
    // A read of the input ended early since the watch began.
    static bool endedEarly() { return s_endedEarly; }

private:
    int m_before;
    bool m_endedBefore;
    static thread_local int s_fd;
    static thread_local bool s_endedEarly;
};
thread_local int WatchedInput::s_fd = -1;
thread_local bool WatchedInput::s_endedEarly = false;

// Whole reads and writes go the file module's way.
using safefile::Sha1;
using safefile::syncAndClose;
using safefile::syncFolderOf;
using safefile::writeAll;

// A run's work file is "_TakeIn.wrk.", six letters mkostemp chose and ".run" while its run may live;
// its lines kept for the clerk end in ".txt" instead (as do those an earlier version kept under the
// six letters alone: no run removes them).
const QByteArray RunSuffix = ".run";
const QByteArray TextSuffix = ".txt";
// Once the run's commit decides a rewrite of its input, its work file ends in ".rw" (the lines the
// rewrite writes), beside a ".old" (the old bytes of the stretches it overwrites); both stay while the
// pending row names them.
const QByteArray RewriteSuffix = ".rw";
const QByteArray OldSuffix = ".old";

// A work file carries a mark of its own from its making (an extended attribute, which goes with the
// file through its renames and never to another file), by which the door of files a clerk names for
// writing refuses it. A left one is recognised by its name in the clerk's own folder, marked or not.
const char WorkFileMark[] = "user.nalo5.workfile";

void markWorkFile(int fd)
{
    (void)::fsetxattr(fd, WorkFileMark, "1", 1, 0);
}

// A rewrite's lines file carries the token of its input's mark and the input it was made for ("token
// name", an extended attribute set when the run's commit decides the rewrite).
const char RewriteForMark[] = "user.nalo5.rewritefor";

// Whether the lines file open on fd was made for the rewrite of that token.
bool madeForToken(int fd, const QByteArray &token)
{
    char value[4096];
    const ssize_t n = ::fgetxattr(fd, RewriteForMark, value, sizeof value);
    return n > 0 && !token.isEmpty() && QByteArray(value, int(n)).startsWith(token + ' ');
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

// Whether the file open on fd carries an access list beyond its owner, group and other rights.
bool hasAccessList(int fd)
{
    return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 || errno == ERANGE;
}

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
        mode |= input.st_mode & 0004;
        struct stat own {};
        if ((input.st_mode & 0040) != 0 && ::fstat(fd, &own) == 0
            && (own.st_gid == input.st_gid || ::fchown(fd, uid_t(-1), input.st_gid) == 0))
            mode |= input.st_mode & 0040;
    }
    return ::fchmod(fd, mode) == 0;
}

// Whether the rewrite's file open on fd (st: what fstat says of it) may be written by this account:
// its own, and no other account may write it (no write rights for its group or the others, no
// access list). Any other is only read, and each byte read of it is proven by the row's digests.
bool writableByThisAccountAlone(int fd, const struct stat &st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0 && !hasAccessList(fd);
}

// Exactly length bytes of fd from offset; false when it gives fewer (errno set, 0 at an early end).
// A read of the input of the rewrite at hand (WatchedInput) first passes the test seam, and one that
// ends early is noted: the input is shorter than the run knew it, written anew by another program.
bool readAllInto(int fd, char *data, qint64 length, qint64 offset)
{
    const bool watched = fd >= 0 && fd == WatchedInput::fd();
    if (watched && TakeInSeams::inputRead())
        TakeInSeams::inputRead()(offset);
    if (safefile::readAllInto(fd, data, length, offset))
        return true;
    if (watched && errno == 0)
        WatchedInput::noteEarlyEnd();
    return false;
}

// Exactly length bytes of fd from offset; nothing when it gives fewer (errno set, EIO at an early end).
std::optional<QByteArray> readRange(int fd, qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    if (readAllInto(fd, bytes.data(), length, offset))
        return bytes;
    if (errno == 0)
        errno = EIO;
    return std::nullopt;
}

// The first length bytes of fd copied, a stretch at a time, into a new file of lines kept for the
// clerk in the clerk's own folder, readable by this account alone, on the disk; its name, or nothing
// (errno set).
std::optional<QByteArray> copyIntoOwnFolder(int from, qint64 length)
{
    const QByteArray folder = filenames::encodeName(TakeInContext::workFolder());
    if (!makeOwnFolder(folder))
        return std::nullopt;
    QByteArray text;
    const int fd = makeWorkFile(folder, TextSuffix, &text);
    if (fd < 0)
        return std::nullopt;
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qint64 at = 0; ok && at < length; at += CopyStretch) {
        const std::optional<QByteArray> part = readRange(from, at, std::min(CopyStretch, length - at));
        ok = part && writeAll(fd, *part);
    }
    ok = ok ? syncAndClose(fd) : (safefile::keepErrno([&] { ::close(fd); }), false);
    if (!ok || !syncFolderOf(text)) {
        safefile::keepErrno([&] { ::unlink(text.constData()); });
        return std::nullopt;
    }
    return text;
}

// The bytes of fd from `from` to `to`, handed to feed in reads of chunk bytes into one buffer: a long
// input is never held whole for its digest. False with errno set.
template <typename Feed>
bool hashRange(int fd, qint64 from, qint64 to, Feed feed, qint64 chunk = 1 << 20)
{
    QByteArray part;
    for (qint64 at = from; at < to; at += chunk) {
        part.resize(std::min(chunk, to - at));
        if (!readAllInto(fd, part.data(), part.size(), at)) {
            if (errno == 0)
                errno = EIO;
            return false;
        }
        feed(std::as_const(part));
    }
    return true;
}

std::optional<QByteArray> digestOfRange(int fd, qint64 from, qint64 to)
{
    Sha1 h;
    if (!hashRange(fd, from, to, [&](const QByteArray &part) { h.addData(part); }))
        return std::nullopt;
    return h.result().toHex();
}

// `size` bytes of data written at offset of fd.
bool writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    return ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset) && writeAll(fd, data, size);
}

int step(CopyStep s, qint64 at)
{
    return TakeInSeams::copyStep() ? TakeInSeams::copyStep()(s, at) : 0;
}

// The mark an input carries from just before its rows are committed until it holds exactly the lines
// kept: "6", the pending row's number and token, the length and digest of the old bytes the copy
// overwrites (by which a mark whose row was never committed is judged), the digest of every field of
// the row that the rewrite obeys (its identity of the input, what was read, where the lines lie, the
// work files' name and the digests of the stretches and of the tail: a row another account changed in
// any of them is never obeyed), the length of the tail the row holds (bytes appended meanwhile, kept
// first, then named here before the copy writes them), "c" while the copy may write or "x" once the
// input is about to be cut, and the digest of the row about to be written while the copy keeps bytes
// appended meanwhile or takes files of its own ("-" otherwise). Only an account that may write the
// input can set it. A mark of any other form is none this program finishes: the input is refused with
// its reason, its row and files kept.
const char RewriteMark[] = "user.nalo5.rewrite";
const QByteArray MarkForm = "6";

struct Mark {
    qint64 id = 0;
    QByteArray token;
    qint64 oldLength = 0;
    QByteArray oldDigest, rowDigest;
    qint64 tailLength = 0;
    bool cutting = false;
    QByteArray dropDigest;   // the digest of the row about to be written (empty otherwise)
    QByteArray value() const
    {
        const QByteArray extra = dropDigest.isEmpty() ? QByteArray("-") : dropDigest;
        return MarkForm + ' ' + QByteArray::number(id) + ' ' + token + ' ' + QByteArray::number(oldLength) + ' ' + oldDigest + ' ' + rowDigest
               + ' ' + QByteArray::number(tailLength) + (cutting ? QByteArray(" x ") : QByteArray(" c ")) + extra;
    }
};
enum class MarkState { None, Present, Unreadable, Garbled, OtherForm };

MarkState markOf(int in, Mark *mark)
{
    char value[512];
    ssize_t n;
    do
        n = ::fgetxattr(in, RewriteMark, value, sizeof value);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == ENODATA || errno == ENOTSUP ? MarkState::None : MarkState::Unreadable;
    const QList<QByteArray> f = QByteArray(value, int(n)).split(' ');
    errno = 0;   // read, but not a mark of this form
    if (f.isEmpty() || f[0] != MarkForm)
        return MarkState::OtherForm;
    if (f.size() != 9)
        return MarkState::Garbled;
    bool ok[3] = {};
    mark->id = f[1].toLongLong(&ok[0]);
    mark->token = f[2];
    mark->oldLength = f[3].toLongLong(&ok[1]);
    mark->oldDigest = f[4];
    mark->rowDigest = f[5];
    mark->tailLength = f[6].toLongLong(&ok[2]);
    mark->cutting = f[7] == "x";
    mark->dropDigest = f[8] == "-" ? QByteArray() : f[8];
    const bool shape = f[7] == "x" || f[7] == "c";
    return ok[0] && ok[1] && ok[2] && mark->id > 0 && mark->oldLength >= 0 && mark->tailLength >= 0 && shape ? MarkState::Present
                                                                                                          : MarkState::Garbled;
}

// A call of the system, made again while a signal interrupts it; true when it succeeded.
template <typename Call>
bool uninterrupted(Call call)
{
    int r;
    do
        r = call();
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool syncInput(int in)
{
    return uninterrupted([&] { return ::fsync(in); });
}

// The mark set (or changed) and on the disk; false with errno set.
bool setMark(int in, const Mark &mark)
{
    const QByteArray value = mark.value();
    return uninterrupted([&] { return ::fsetxattr(in, RewriteMark, value.constData(), size_t(value.size()), 0); }) && syncInput(in);
}

bool removeMark(int in)
{
    return uninterrupted([&] { return ::fremovexattr(in, RewriteMark) == 0 || errno == ENODATA ? 0 : -1; }) && syncInput(in);
}

// A statement of the rewrite outside the run's transaction, committed on its own; false (errno EIO)
// when the database refused it.
bool runStatement(dao::Database &db, const QString &sql, const QVariantList &params, std::optional<NlError> *why = nullptr)
{
    try {
        db.execute(sql, params);
        return true;
    } catch (const NlError &e) {
        if (why)
            why->emplace(e);
        errno = EIO;
        return false;
    }
}

QString head(const QString &path)
{
    return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] ");
}

// Where a copy stands: not cut (the copy goes on), done (the input begins with exactly the lines and
// the tail, and was cut), another program's file, or not known (errno set).
enum class CopyState { NotCut, Done, Foreign, Unreadable };
// How the input was judged against what was read (with the copy's stretches over it).
enum class Judged { AsRead, Changed, Unreadable };
// How a copy ended: the input holds exactly the lines (and what was appended), a step failed (errno
// set; the mark and the row stay for the next run), or the input was found another program's file.
enum class CopyEnd { Done, Failed, Changed };

// The end of a rewrite: the mark first (the input holds exactly the lines on the disk, or they are
// kept elsewhere), then the row. A kill between the two, or a failed delete, leaves a row no mark
// names, which the next take-in deletes once it finds its input holding exactly its lines, or once
// it kept them for its clerk (settleLeftRewrites).
bool endRewrite(dao::Database &db, int in, qint64 id)
{
    if (!removeMark(in))
        return false;
    step(CopyStep::Unmarked, 0);
    runStatement(db, QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {id});
    return true;
}

// Why a step of the rewrite failed: the database's words and number where it was the database, else
// the file system's.
QString reasonOf(int error, const std::optional<NlError> &db)
{
    if (db)
        return db->description() + QStringLiteral("(") + QString::number(db->number()) + QStringLiteral(")");
    return systemErrorText(error ? error : EIO) + QStringLiteral("(") + QString::number(NlError::fileErrorNumber(error ? error : EIO))
           + QStringLiteral(")");
}

QString notYet(const QString &path, const QString &reason)
{
    return head(path) + QStringLiteral("への前回の取り込みの書き換えを完了できません: ") + reason + QStringLiteral("。次の取り込みで続けます");
}

// Whether the database holds a row of the mark's number and token, whatever its other fields.
bool hasRowOf(dao::Database &db, const Mark &mark)
{
    return bool(db.firstRow(QStringLiteral("SELECT 1 FROM T_TakeInRewrite WHERE IDRewrite = ? AND Token = ?"),
                            {mark.id, QString::fromLatin1(mark.token)}));
}

// A mark whose row does not vouch for it. The row this mark's run committed, changed since by another
// account in any field the rewrite obeys (or fields that cannot belong together, or named by a copy of
// the marked file): nothing of it is obeyed, and the file is not taken in as if its run had died
// before the commit. No committed row names this file: its run died before the commit, so nothing
// of the file changed; its bytes say so, and the mark goes. A file whose bytes say otherwise (a copy
// of a half-written input, or one marked by a run over another database) is not taken in.
QString withoutItsRow(int in, const struct stat &st, const Mark &mark, bool rowOfTheMark, const QString &unfinished, bool *refused)
{
    if (!rowOfTheMark) {
        const std::optional<QByteArray> d = st.st_size >= mark.oldLength ? digestOfRange(in, 0, mark.oldLength) : std::nullopt;
        if (d && *d == mark.oldDigest && !mark.cutting) {
            if (!removeMark(in))
                return unfinished + reasonOf(errno, std::nullopt);
            *refused = false;
            return QString();
        }
    }
    if (rowOfTheMark)
        // The row is there, but not as the mark vouches for it: changed since its commit (any clerk
        // may write the database), or the file is a copy of a marked input.
        return unfinished + QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ の書き換えの記録 (番号 ") + QString::number(mark.id)
               + QStringLiteral(") が、この ﾌｧｲﾙ の書き換え中の印と一致しません。記録が書き換えられたか、この ﾌｧｲﾙ は書き換え中の ﾌｧｲﾙ の写しです。"
                                "ﾌｧｲﾙ と記録はそのまま残します。写しであれば元の ﾌｧｲﾙ を取り込んでください。そうでなければ管理者に連絡して、記録を書き換え前の内容に戻してください");
    return unfinished + QStringLiteral("その書き換えの記録がこの ﾃﾞｰﾀﾍﾞｰｽ にありません");
}

// ---- The copy. No byte of the input is in the row.
//
// The copy moves the lines toward the input's head in their order, so a byte's source lies at or
// behind the place it is written to: a source is never overwritten before it is copied, except in the
// stretches being written while a power cut tears them. Those are written in batches, each synced
// before the next begins, and before a batch is written the old bytes of its stretches go to the
// clerk's own ".old" file, synced: the next run judges each stretch by its digests (as read, or as
// the copy leaves it), and a stretch that is neither only where every byte is the old one (kept there)
// or the copy's; anything else is another program's. The lines come from the clerk's own ".rw" file
// where this account may read it, else from the input itself where the row's runs say they lie; either
// way each stretch is proven by its digest before it is written.

constexpr qint64 BatchStretches = 128;   // 8 MB synced at a time

qint64 stretchesOf(qint64 bytes)
{
    return (bytes + CopyStretch - 1) / CopyStretch;
}

QByteArray rawDigest(QByteArrayView bytes)
{
    return Sha1::hash(bytes);
}

QByteArrayView digestAt(const QByteArray &digests, qint64 j)
{
    return QByteArrayView(digests).sliced(j * 20, 20);
}

// The work files of a rewrite, opened by the name the row holds. They lie beside the database with
// the input's read rights (or, where they could not be moved there, in the folder of the clerk whose
// run wrote them).
struct RewriteFiles {
    int rw = -1, old = -1;
    bool own = false;   // opened here (closed here)
    bool denied = false;   // one of them is there but not for this account (another clerk's, not shared)
    bool writable = false;   // both this account's alone, or made by this run: the copy may write them
    QByteArray base;
    RewriteFiles() = default;
    RewriteFiles(const RewriteFiles &) = delete;
    RewriteFiles &operator=(const RewriteFiles &) = delete;
    ~RewriteFiles() { close(); }
    // The files the row names, where the lines file was made for the row's token: a name another
    // account wrote into the row never leads to another file of the clerk. Each is opened for reading
    // only; where both are this account's alone, for writing too (writable). Every byte taken from
    // either is proven by the row's digests; a file of another account, or one another account may
    // write, is never written: the copy works on files of its own run made from them (adoptFiles).
    void open(const QString &name, const QByteArray &token)
    {
        base = filenames::encodeName(name);
        if (base.isEmpty())
            return;
        bool alone = true;
        const auto openFor = [&](const QByteArray &n) {
            int fd = ::open(n.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            denied = denied || (fd < 0 && errno == EACCES);
            struct stat st {};
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                return -1;
            }
            if (fd >= 0 && writableByThisAccountAlone(fd, st)) {
                // The same file again, for writing: no name is followed a second time.
                char proc[40];
                std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
                const int w = ::open(proc, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                struct stat again {};
                if (w >= 0 && ::fstat(w, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino) {
                    ::close(fd);
                    return w;
                }
                if (w >= 0)
                    ::close(w);
            }
            if (fd >= 0)
                alone = false;
            return fd;
        };
        rw = openFor(base + ".rw");
        if (rw >= 0 && !madeForToken(rw, token)) {
            ::close(rw);
            rw = -1;
        }
        old = rw >= 0 ? openFor(base + ".old") : -1;
        writable = rw >= 0 && old >= 0 && alone;
        own = true;
    }
    void close()
    {
        if (own) {
            if (rw >= 0)
                ::close(rw);
            if (old >= 0)
                ::close(old);
        }
        rw = old = -1;
    }
    // Both files gone (the rewrite is finished, or its lines kept under another name), and those
    // given up for them where this account may remove them.
    void remove()
    {
        if (rw >= 0)
            ::unlink((base + ".rw").constData());
        if (old >= 0 || rw >= 0)
            ::unlink((base + ".old").constData());
        if (!givenUp.isEmpty()) {
            ::unlink((givenUp + ".rw").constData());
            ::unlink((givenUp + ".old").constData());
        }
        close();
    }
    QByteArray givenUp;   // the name of the files adoptFiles gave up
};

// Where a stretch of the input stands: as read, as the copy leaves it, or neither.
enum class Stretch : char { Old, After, Neither };

class InputStretches {
public:
    InputStretches(int in, PendingRewrite &p, int rw, int old) : m_in(in), m_p(p), m_rw(rw), m_old(old) {}

    // Every stretch of the input up to the end of the tail looked at; Unreadable sets errno.
    Judged look(qint64 size)
    {
        const qint64 end = m_p.end(), target = m_p.target();
        m_state.assign(std::size_t(stretchesOf(end)), Stretch::Neither);
        if (size < end)
            return Judged::Changed;
        for (qint64 j = 0; j < stretchesOf(end); ++j) {
            const qint64 from = j * CopyStretch, to = std::min(end, from + CopyStretch);
            const std::optional<QByteArray> bytes = readRange(m_in, from, to - from);
            if (!bytes)
                return Judged::Unreadable;
            // A stretch the copy leaves as it was counts as copied.
            const QByteArray d = rawDigest(*bytes);
            if (j < stretchesOf(target) && d == digestAt(m_p.afterDigests, j))
                m_state[std::size_t(j)] = Stretch::After;
            else if (d == digestAt(m_p.oldDigests, j))
                m_state[std::size_t(j)] = Stretch::Old;
        }
        return Judged::AsRead;
    }

    // The input is the file that was read, with stretches of the copy written over it: each stretch
    // the lines reach as read or as the copy leaves it, and where neither (torn by a power cut) each
    // byte the old one or the copy's (a stretch torn by a power cut, or one the copy wrote before bytes
    // were appended behind it); behind them as read.
    Judged judge(qint64 size)
    {
        const Judged looked = look(size);
        if (looked != Judged::AsRead)
            return looked;
        const qint64 targetStretches = stretchesOf(m_p.target());
        for (qint64 j = 0; j < qint64(m_state.size()); ++j) {
            if (m_state[std::size_t(j)] != Stretch::Neither)
                continue;
            if (j >= targetStretches)
                return Judged::Changed;
            const Judged mixed = copiedInPart(j);
            if (mixed != Judged::AsRead)
                return mixed;
        }
        return Judged::AsRead;
    }

    // The bytes as read of [from, to): from the input where its stretch is still as read, else from
    // the ".old" file, each stretch proven by its digest. Nothing (errno set) when neither has them.
    std::optional<QByteArray> oldBytes(qint64 from, qint64 to)
    {
        QByteArray out;
        out.reserve(to - from);
        while (from < to) {
            const qint64 j = from / CopyStretch;
            const qint64 start = j * CopyStretch, stop = std::min(m_p.end(), start + CopyStretch);
            const std::optional<QByteArray> s = oldStretch(j);
            if (!s)
                return std::nullopt;
            const qint64 upTo = std::min(to, stop);
            out += QByteArrayView(*s).sliced(from - start, upTo - from);
            from = upTo;
        }
        return out;
    }

    // Stretch j as the copy leaves it (the lines and the tail, and behind them the bytes as read), proven
    // by its digest; nothing (errno set) when its bytes cannot be had, or Changed when they do not prove.
    std::optional<QByteArray> afterStretch(qint64 j, bool *changed)
    {
        const qint64 start = j * CopyStretch, stop = std::min(m_p.end(), start + CopyStretch);
        const qint64 upTo = std::min(stop, m_p.target());
        std::optional<QByteArray> bytes = targetBytes(start, upTo);
        if (!bytes)
            return std::nullopt;
        if (upTo < stop) {
            const std::optional<QByteArray> behind = oldBytes(upTo, stop);
            if (!behind)
                return std::nullopt;
            *bytes += *behind;
        }
        if (rawDigest(*bytes) != digestAt(m_p.afterDigests, j)) {
            *changed = true;
            return std::nullopt;
        }
        return bytes;
    }

    // Stretch j, whose bytes as read are was (not proven here), as the copy leaves it: the lines and
    // the tail, and behind them the bytes as read taken from was. Nothing (errno set) when the lines
    // cannot be had.
    std::optional<QByteArray> afterOverOld(qint64 j, const QByteArray &was)
    {
        const qint64 start = j * CopyStretch, stop = start + was.size();
        const qint64 upTo = std::min(stop, m_p.target());
        std::optional<QByteArray> bytes = targetBytes(start, upTo);
        if (bytes && upTo < stop)
            *bytes += QByteArrayView(was).sliced(upTo - start);
        return bytes;
    }

    // after, made by afterOverOld from was, proven by the digests: the bytes as read behind the lines
    // (false with errno set), then the stretch as the copy leaves it (false and *changed).
    bool provesAfter(qint64 j, const QByteArray &was, const QByteArray &after, bool *changed)
    {
        if (j * CopyStretch + was.size() > m_p.target() && !provesOld(j, was))
            return false;
        if (rawDigest(after) != digestAt(m_p.afterDigests, j)) {
            *changed = true;
            return false;
        }
        return true;
    }

    // The bytes was are stretch j as read, by its digest; false with errno set where they are not.
    bool provesOld(qint64 j, const QByteArray &was)
    {
        if (rawDigest(was) == digestAt(m_p.oldDigests, j))
            return true;
        errno = EIO;
        m_unproven = true;
        return false;
    }

    // The lines and the tail [from, to): from the ".rw" file where this account has it, else from the
    // input where the runs lie (the bytes as read).
    std::optional<QByteArray> targetBytes(qint64 from, qint64 to)
    {
        if (from >= to)
            return QByteArray();
        if (m_rw >= 0)
            return readRange(m_rw, from, to - from);
        QByteArray out;
        out.reserve(to - from);
        qint64 dest = 0;
        for (const auto &[offset, length] : runs()) {
            if (dest + length > from && dest < to) {
                const qint64 a = std::max(from, dest), b = std::min(to, dest + length);
                const std::optional<QByteArray> part = oldBytes(offset + (a - dest), offset + (b - dest));
                if (!part)
                    return std::nullopt;
                out += *part;
            }
            dest += length;
            if (dest >= to)
                break;
        }
        if (to > m_p.linesLength) {
            const qint64 a = std::max(from, m_p.linesLength);
            const std::optional<QByteArray> part = oldBytes(m_p.readLength + (a - m_p.linesLength), m_p.readLength + (to - m_p.linesLength));
            if (!part)
                return std::nullopt;
            out += *part;
        }
        return out;
    }

    // Every stretch as read: the run's own check found the whole input as the run read it (each is
    // proven by its digest once more where its old bytes are read).
    void setAsRead() { m_state.assign(std::size_t(stretchesOf(m_p.end())), Stretch::Old); }

    const std::vector<Stretch> &state() const { return m_state; }
    void setWritten(qint64 j) { m_state[std::size_t(j)] = Stretch::After; }
    void forgetRuns() { m_runs.reset(); }

private:
    const QList<QPair<qint64, qint64>> &runs()
    {
        if (!m_runs)
            m_runs = m_p.runs();
        return *m_runs;
    }

    std::optional<QByteArray> oldStretch(qint64 j)
    {
        const qint64 start = j * CopyStretch, stop = std::min(m_p.end(), start + CopyStretch);
        std::optional<QByteArray> s;
        const bool asRead = j < qint64(m_state.size())
                            && (m_state[std::size_t(j)] == Stretch::Old
                                || (m_state[std::size_t(j)] == Stretch::After && j < stretchesOf(m_p.target())
                                    && digestAt(m_p.afterDigests, j) == digestAt(m_p.oldDigests, j)));
        if (asRead)
            s = readRange(m_in, start, stop - start);
        else if (m_old >= 0) {
            s = readRange(m_old, start, stop - start);
            struct stat st {};
            if (!s && ::fstat(m_old, &st) == 0 && st.st_size < stop)
                m_unproven = true;   // never set aside
        }
        else
            errno = EACCES;   // in the work file of the clerk whose run wrote it
        if (s && rawDigest(*s) != digestAt(m_p.oldDigests, j)) {
            errno = EIO;
            s.reset();
            m_unproven = true;
        }
        return s;
    }

    // A stretch that is neither as read nor as the copy leaves it: each byte one of them.
    Judged copiedInPart(qint64 j)
    {
        const qint64 start = j * CopyStretch, stop = std::min(m_p.end(), start + CopyStretch);
        const std::optional<QByteArray> now = readRange(m_in, start, stop - start);
        if (!now)
            return Judged::Unreadable;
        m_unproven = false;
        const std::optional<QByteArray> old = m_old >= 0 ? oldStretch(j) : std::nullopt;
        bool changed = false;
        const std::optional<QByteArray> after = old ? afterStretch(j, &changed) : std::nullopt;
        // The files set aside failing to give their bytes (their disk failing) say nothing of the
        // input: judged again by a later run.
        if (m_old >= 0 && (!old || !after) && !changed && !m_unproven)
            return Judged::Unreadable;
        if (!old || !after)
            return Judged::Changed;   // not known to be the copy's
        for (qint64 i = 0; i < now->size(); ++i)
            if (now->at(i) != old->at(i) && now->at(i) != after->at(i))
                return Judged::Changed;
        return Judged::AsRead;
    }

    int m_in;
    PendingRewrite &m_p;
    int m_rw, m_old;
    bool m_unproven = false;   // bytes set aside were read and did not prove
    std::vector<Stretch> m_state;
    std::optional<QList<QPair<qint64, qint64>>> m_runs;
};

// The digests of the stretches of a rewrite: as read over [fromStretch, the end), and as the copy
// leaves them from fromStretch on, with behind them the digest of the lines' part of the last
// stretch they reach; `oldOf` and `targetOf` give the bytes. False with errno set.
template <typename Old, typename Target>
bool digestStretches(PendingRewrite &p, qint64 fromOld, qint64 fromStretch, Old oldOf, Target targetOf)
{
    const qint64 end = p.end(), target = p.target();
    p.oldDigests.truncate(fromOld * 20);
    for (qint64 j = fromOld; j < stretchesOf(end); ++j) {
        const qint64 start = j * CopyStretch, stop = std::min(end, start + CopyStretch);
        const std::optional<QByteArray> bytes = oldOf(start, stop);
        if (!bytes)
            return false;
        p.oldDigests += rawDigest(*bytes);
    }
    p.afterDigests.truncate(std::min(p.afterDigests.size(), fromStretch * 20));
    for (qint64 j = fromStretch; j < stretchesOf(target); ++j) {
        const qint64 start = j * CopyStretch, stop = std::min(end, start + CopyStretch), upTo = std::min(stop, target);
        std::optional<QByteArray> bytes = targetOf(start, upTo);
        const std::optional<QByteArray> behind = upTo < stop ? oldOf(upTo, stop) : std::optional<QByteArray>(QByteArray());
        if (!bytes || !behind)
            return false;
        p.afterDigests += rawDigest(*bytes + *behind);
    }
    return true;
}

// The lines' part of the last stretch they reach, by its digest: the input holds exactly the lines
// and the tail at its head (what follows is the bytes the cut dropped, or appended since).
// *unreadable, when given, tells a file that could not be read from one that differs.
bool holdsTarget(int in, const PendingRewrite &p, bool *unreadable = nullptr)
{
    const auto cannotRead = [&] {
        if (unreadable)
            *unreadable = true;
        return false;
    };
    struct stat st {};
    const qint64 target = p.target(), whole = target / CopyStretch;
    if (::fstat(in, &st) != 0)
        return cannotRead();
    if (st.st_size < target || p.afterDigests.size() != (stretchesOf(target) + 1) * 20)
        return false;
    for (qint64 j = 0; j < whole; ++j) {
        const std::optional<QByteArray> s = readRange(in, j * CopyStretch, CopyStretch);
        if (!s)
            return cannotRead();
        if (rawDigest(*s) != digestAt(p.afterDigests, j))
            return false;
    }
    const std::optional<QByteArray> last = readRange(in, whole * CopyStretch, target - whole * CopyStretch);
    if (!last)
        return cannotRead();
    return rawDigest(*last) == digestAt(p.afterDigests, stretchesOf(target));
}

// The digest of the lines' part of the last stretch they reach, behind the others.
bool digestLastPart(PendingRewrite &p, const std::function<std::optional<QByteArray>(qint64, qint64)> &targetOf)
{
    const qint64 target = p.target(), whole = target / CopyStretch;
    const std::optional<QByteArray> last = targetOf(whole * CopyStretch, target);
    if (!last)
        return false;
    p.afterDigests += rawDigest(*last);
    return true;
}

// Bytes appended behind the end the row knows, kept as its tail: in the ".rw" file behind the lines,
// on the disk; then the mark names the row as it will be, the row is written with the tail's length
// and the stretches' digests (on the disk), then the mark names it alone.
CopyEnd keepTail(dao::Database &db, int in, PendingRewrite &p, Mark &mark, InputStretches &copy, int rw, int old, qint64 size,
                 std::optional<NlError> *dbError)
{
    if (rw < 0 || old < 0) {
        errno = EACCES;   // only the clerk whose run wrote the row has its lines
        return CopyEnd::Failed;
    }
    const std::optional<QByteArray> more = readRange(in, p.end(), size - p.end());
    if (!more)
        return CopyEnd::Failed;
    step(CopyStep::Tail, more->size());
    // Behind the lines as the tail, and behind the old bytes as what was there before the copy.
    if (!writeAt(rw, more->constData(), more->size(), p.target()) || !syncInput(rw)
        || !writeAt(old, more->constData(), more->size(), p.end()) || !syncInput(old))
        return CopyEnd::Failed;
    PendingRewrite next = p;
    const qint64 oldEnd = p.end(), oldTarget = p.target();
    next.tailLength += more->size();
    const auto oldOf = [&](qint64 from, qint64 to) -> std::optional<QByteArray> {
        // The bytes as read up to the old end, then those appended.
        QByteArray out;
        if (from < oldEnd) {
            const std::optional<QByteArray> before = copy.oldBytes(from, std::min(to, oldEnd));
            if (!before)
                return std::nullopt;
            out = *before;
        }
        if (to > oldEnd)
            out += QByteArrayView(*more).sliced(std::max(from, oldEnd) - oldEnd, to - std::max(from, oldEnd));
        return out;
    };
    const auto targetOf = [&](qint64 from, qint64 to) { return readRange(rw, from, to - from); };
    next.afterDigests.chop(20);   // the lines' last part, made again behind the stretches
    if (!digestStretches(next, oldEnd / CopyStretch, oldTarget / CopyStretch, oldOf, targetOf) || !digestLastPart(next, targetOf))
        return CopyEnd::Failed;
    const std::optional<QByteArray> tail = readRange(rw, next.linesLength, next.tailLength);
    if (!tail)
        return CopyEnd::Failed;
    next.tailDigest = digestOfBytes(*tail);
    mark.dropDigest = next.digest();
    mark.cutting = false;
    if (!setMark(in, mark))
        return CopyEnd::Failed;
    try {
        next.updateTail(db);
        db.flush();
    } catch (const NlError &e) {
        dbError->emplace(e);
        errno = EIO;
        return CopyEnd::Failed;
    }
    p = next;
    copy.forgetRuns();
    step(CopyStep::TailKept, p.tailLength);
    mark.tailLength = p.tailLength;
    mark.rowDigest = mark.dropDigest;
    mark.dropDigest.clear();
    if (!setMark(in, mark))
        return CopyEnd::Failed;
    return CopyEnd::Done;
}

// The run's check of [from, to) of fd; nothing (errno set) when it cannot be read.
std::optional<QPair<quint64, quint64>> checkOfRange(int fd, qint64 from, qint64 to, const ReadCheck::Key &key)
{
    ReadCheck check(key);
    if (!hashRange(fd, from, to, [&](const QByteArray &part) { check.add(part); }))
        return std::nullopt;
    return check.value();
}

// The copy of the lines (and the tail) over the input open on in (marked with mark, its row committed
// and on the disk), then the cut behind them, on the disk. Before the copy writes, before each batch
// it writes and before the cut, the input is judged to be still the file that was read (with the
// copy's stretches over it); where it is not, nothing more is written and it is left as it is. Bytes
// appended behind what the row knows are first kept as its tail, then written behind the lines.
// proof: what the run that committed the row proved of the input by its own check; while the input
// is exactly what that run read and then what the copy wrote, each whole judgement is that check, in
// one pass, and the stretches' digests judge only where it does not hold (the same judgement then).
// *changed (where given) once the copy changed a byte of the input.
CopyEnd copyOver(dao::Database &db, int in, PendingRewrite &p, Mark &mark, int rw, int old, bool *changed,
              std::optional<NlError> *dbError, const RunProof *proof)
{
    InputStretches copy(in, p, rw, old);
    // The check of what the copy wrote: all its stretches, and the lines and tail alone (what the cut
    // leaves). Kept only in the one pass of a run that proved the input itself.
    std::optional<ReadCheck> writtenTarget;
    QByteArray writtenBehind;   // the bytes as read the copy writes again behind the lines
    // The check of the old bytes the copy has read, batch by batch from the start, while every
    // stretch of each batch was still as read.
    std::optional<ReadCheck> oldsRead;
    if (proof)
        writtenTarget.emplace(proof->key);
    const auto notByRun = [&] {
        proof = nullptr;
        writtenTarget.reset();
        oldsRead.reset();
    };
    const auto checkAt = [&](const QList<QPair<qint64, QPair<quint64, quint64>>> &checks, qint64 at) {
        for (const auto &[to, check] : checks)
            if (to == at)
                return std::optional<QPair<quint64, quint64>>(check);
        return std::optional<QPair<quint64, quint64>>();
    };
    const auto judged = [&](qint64 size) -> std::optional<CopyEnd> {
        switch (copy.judge(size)) {
        case Judged::AsRead:
            return std::nullopt;
        case Judged::Changed:
            return CopyEnd::Changed;
        case Judged::Unreadable:
            break;
        }
        return CopyEnd::Failed;
    };
    for (;;) {
        struct stat st {};
        if (::fstat(in, &st) != 0)
            return CopyEnd::Failed;
        if (st.st_size < p.end())
            return CopyEnd::Changed;   // cut by another program meanwhile
        // A run that has just read and proven the input: its check over the whole again, and each
        // stretch is proven by its digest once more as its old bytes are read right before the
        // batch that writes over it.
        if (proof && st.st_size == p.end() && checkOfRange(in, 0, p.end(), proof->key) == proof->whole)
        {
            copy.setAsRead();
            oldsRead.emplace(proof->key);
        }
        else {
            notByRun();
            if (const std::optional<CopyEnd> end = judged(st.st_size))
                return *end;
        }
        if (st.st_size > p.end()) {
            const CopyEnd kept = keepTail(db, in, p, mark, copy, rw, old, st.st_size, dbError);
            if (kept != CopyEnd::Done)
                return kept;
            continue;
        }
        const qint64 stretches = stretchesOf(p.target());
        writtenBehind.clear();
        // Buffers of a batch, used again by the next: the old bytes of each stretch still as read, and
        // the stretch as it stands right before it is written.
        std::vector<QByteArray> olds;
        QByteArray there;
        for (qint64 first = 0; first < stretches; first += BatchStretches) {
            const qint64 last = std::min(stretches, first + BatchStretches);
            // The stretches of the batch as the copy leaves them, each proven, and the old bytes of
            // those still as read kept aside on the disk before any of them is written. A stretch
            // still as read is read once, into its buffer: its old bytes, proven by their digest,
            // and the bytes as read behind the lines in the last stretch they reach.
            // A stretch already as the copy leaves it is written again with its own bytes, as the
            // whole copy is done again from its start.
            std::vector<std::pair<qint64, QByteArray>> writes;
            olds.resize(std::size_t(last - first));
            std::vector<bool> proven(std::size_t(last - first));
            // In the pass of the run that proved the input, a batch whose stretches are all still as
            // read is proven at once: its old bytes, with all before them, and the lines and tail it
            // writes, with all before them, by the checks that run kept as it read; where they do
            // not hold, stretch by stretch by their digests, as any other batch.
            bool atOnce = oldsRead.has_value();
            for (qint64 j = first; atOnce && j < last; ++j)
                atOnce = copy.state()[std::size_t(j)] == Stretch::Old;
            if (!atOnce)
                oldsRead.reset();
            for (qint64 j = first; j < last; ++j) {
                const qint64 start = j * CopyStretch, stop = std::min(p.end(), start + CopyStretch);
                const Stretch state = copy.state()[std::size_t(j)];
                bool mismatch = false;
                std::optional<QByteArray> after;
                if (state == Stretch::After)
                    after = readRange(in, start, stop - start);
                else if (state == Stretch::Old) {
                    QByteArray &was = olds[std::size_t(j - first)];
                    was.resize(stop - start);
                    if (!readAllInto(in, was.data(), was.size(), start)) {
                        if (errno == 0)
                            errno = EIO;
                        return CopyEnd::Failed;
                    }
                    after = copy.afterOverOld(j, was);
                    if (atOnce)
                        oldsRead->add(was);
                    else if (after && !copy.provesAfter(j, was, *after, &mismatch))
                        after.reset();
                    proven[std::size_t(j - first)] = !atOnce && after && stop > p.target();   // proven there
                }
                else
                    after = copy.afterStretch(j, &mismatch);
                if (!after)
                    return mismatch ? CopyEnd::Changed : CopyEnd::Failed;
                if (writtenTarget) {
                    const qint64 inTarget = std::min<qint64>(after->size(), p.target() - start);
                    writtenTarget->add(after->constData(), inTarget);
                    if (inTarget < after->size())
                        writtenBehind = after->mid(inTarget);
                }
                writes.emplace_back(j, std::move(*after));
            }
            if (atOnce) {
                const qint64 oldTo = std::min(p.end(), last * CopyStretch), linesTo = std::min(p.target(), last * CopyStretch);
                const bool asRead = checkAt(proof->readTo, oldTo) == oldsRead->value()
                                    && checkAt(proof->linesTo, linesTo) == writtenTarget->value();
                for (std::size_t w = 0; w < writes.size(); ++w) {
                    bool mismatch = false;
                    if (!asRead && !copy.provesAfter(writes[w].first, olds[w], writes[w].second, &mismatch))
                        return mismatch ? CopyEnd::Changed : CopyEnd::Failed;
                    proven[w] = asRead || writes[w].first * CopyStretch + olds[w].size() > p.target();
                }
            }
            // The old bytes of the stretches still as read, proven once, kept aside on the disk.
            for (std::size_t w = 0; w < writes.size(); ++w) {
                const qint64 j = writes[w].first;
                if (copy.state()[std::size_t(j)] != Stretch::Old)
                    continue;
                const QByteArray &was = olds[w];
                if (!proven[w] && !copy.provesOld(j, was))
                    return CopyEnd::Failed;
                if (old >= 0 && !writeAt(old, was.constData(), was.size(), j * CopyStretch))
                    return CopyEnd::Failed;
            }
            if (old >= 0 && !syncInput(old))
                return CopyEnd::Failed;
            for (std::size_t w = 0; w < writes.size(); ++w) {
                const auto &[j, bytes] = writes[w];
                const qint64 at = j * CopyStretch;
                // The stretch still holds the old bytes (or those the copy wrote there): a file
                // written anew meanwhile is not written over.
                there.resize(bytes.size());
                if (!readAllInto(in, there.data(), there.size(), at)) {
                    if (errno == 0)
                        errno = EIO;
                    return CopyEnd::Failed;
                }
                const bool wasOld = copy.state()[std::size_t(j)] == Stretch::Old;
                if (wasOld && there != olds[w])
                    return CopyEnd::Changed;
                // Nor is a file cut short meanwhile (its head may still be the bytes read).
                if (::fstat(in, &st) != 0)
                    return CopyEnd::Failed;
                if (st.st_size < p.end())
                    return CopyEnd::Changed;
                if (!writeAt(in, bytes.constData(), bytes.size(), at)) {
                    // A write that failed at its start left the input as it was.
                    safefile::keepErrno([&] {
                        const std::optional<QByteArray> now = readRange(in, at, bytes.size());
                        if (changed && (!now || *now != there))
                            *changed = true;
                    });
                    return CopyEnd::Failed;
                }
                if (changed && there != bytes)
                    *changed = true;
                copy.setWritten(j);
                step(CopyStep::Written, std::min(at + bytes.size(), p.target()));
            }
            if (!syncInput(in))
                return CopyEnd::Failed;
        }
        if (::fstat(in, &st) != 0)
            return CopyEnd::Failed;
        if (st.st_size != p.end()) {
            notByRun();
            continue;   // more arrived: kept as the tail first
        }
        // The mark says the cut comes; every stretch as the copy leaves it, behind them the bytes as
        // read, is judged once more right before it.
        mark.cutting = true;
        mark.dropDigest.clear();
        if (!setMark(in, mark))
            return CopyEnd::Failed;
        if (const int error = step(CopyStep::Cutting, p.target())) {
            errno = error;
            return CopyEnd::Failed;
        }
        // The length looked at again right before the cut: bytes a receiver appended while the mark
        // was synced are kept like any others, and a file another program cut meanwhile is never
        // lengthened; one written anew to the same length meanwhile is told by its bytes, judged once
        // more, and never cut.
        if (::fstat(in, &st) != 0)
            return CopyEnd::Failed;
        if (st.st_size > p.end()) {
            notByRun();
            continue;
        }
        if (st.st_size < p.end())
            return CopyEnd::Changed;
        // The stretches the copy wrote exactly as it wrote them, behind them exactly what the run
        // read; where the run's check cannot say so, every stretch by its digests.
        const qint64 behindFrom = std::min(p.end(), stretches * CopyStretch);
        const auto written = [&] {
            ReadCheck all = *writtenTarget;
            all.add(writtenBehind);
            return all.value();
        };
        const bool asWritten = proof && checkOfRange(in, 0, behindFrom, proof->key) == written()
                               && checkOfRange(in, behindFrom, p.end(), proof->key) == proof->behind;
        if (!asWritten) {
            notByRun();
            if (const std::optional<CopyEnd> end = judged(st.st_size))
                return *end;
        }
        for (qint64 j = 0; j < stretches; ++j)
            if (copy.state()[std::size_t(j)] != Stretch::After)
                return CopyEnd::Changed;
        if (!uninterrupted([&] { return ::ftruncate(in, off_t(p.target())); }) || !syncInput(in))
            return CopyEnd::Failed;
        step(CopyStep::Cut, p.target());
        // Read back: bytes that differ were written by another program since the judgement right
        // before the cut; a read that fails (a failing disk) cannot undo that judgement, and the cut
        // and its sync succeeded: the input holds exactly the lines.
        bool unreadable = false;
        const bool asCut = writtenTarget && checkOfRange(in, 0, p.target(), proof->key) == writtenTarget->value();
        if (!asCut && !holdsTarget(in, p, &unreadable) && !unreadable) {
            errno = EIO;
            return CopyEnd::Failed;
        }
        return CopyEnd::Done;
    }
}

// Where a copy stands, judged by the input's stretches against the row and the mark: not cut (the
// copy goes on, judging every stretch), done (the input begins with exactly the lines and the tail,
// and was cut: what follows was appended since), or another program's file.
CopyState copyState(int in, PendingRewrite &p, const Mark &mark, int rw, int old)
{
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return CopyState::Unreadable;
    const qint64 size = st.st_size;
    if (mark.cutting && size >= p.end()) {
        // Killed between the mark saying the cut comes and its removal: not cut while every stretch
        // is as the copy leaves it (the bytes the cut drops behind the lines); cut when the file is
        // shorter, or longer by what was appended since.
        InputStretches copy(in, p, rw, old);
        if (copy.look(size) == Judged::Unreadable)
            return CopyState::Unreadable;
        const qint64 stretches = stretchesOf(p.target());
        bool copied = true;
        for (qint64 j = 0; j < qint64(copy.state().size()); ++j)
            copied = copied && copy.state()[std::size_t(j)] == (j < stretches ? Stretch::After : Stretch::Old);
        if (copied)
            return CopyState::NotCut;
        if (size == p.end())
            return CopyState::Foreign;
    }
    if (size < p.end() || mark.cutting)
        return holdsTarget(in, p) ? CopyState::Done : CopyState::Foreign;
    return CopyState::NotCut;
}

// The lines file of a rewrite that does not hold its lines (put back from an older copy of the
// clerk's folder, or cut short by a disk), written again from the input where its bytes as read (or
// those kept aside) prove them; the copy never takes a line from a file that does not prove.
// False (errno set) when the lines cannot be had.
bool restoreLines(int in, PendingRewrite &p, RewriteFiles &files)
{
    if (files.rw < 0 || holdsTarget(files.rw, p))
        return files.rw >= 0;
    if (!files.writable) {
        errno = EACCES;   // never written: adoptFiles makes the lines anew in a file of this run's
        return false;
    }
    InputStretches copy(in, p, -1, files.old);
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return false;
    if (copy.look(st.st_size) != Judged::AsRead) {
        errno = EIO;
        return false;
    }
    for (qint64 at = 0; at < p.target(); at += CopyStretch) {
        const std::optional<QByteArray> part = copy.targetBytes(at, std::min(p.target(), at + CopyStretch));
        if (!part || !writeAt(files.rw, part->constData(), part->size(), at))
            return false;
    }
    if (!uninterrupted([&] { return ::ftruncate(files.rw, off_t(p.target())); }) || !syncInput(files.rw))
        return false;
    if (!holdsTarget(files.rw, p)) {
        errno = EIO;
        return false;
    }
    return true;
}

// The files of a rewrite that this account may not write (another clerk's, or files others may
// write, such as ones another account put there under their names) exchanged, before the copy goes on,
// for files this run makes as a run sets its own aside: the lines, from the files where they prove
// by their digests or else from the input as read, and every old byte the files prove. The mark first
// names the row as it will be, then the row names the new files (on the disk), then the mark names
// the row alone: a kill at any point leaves a row and a mark that vouch for each other. The files
// given up stay as they are. False (errno set) when it cannot be done; nothing was written then but
// files of this run's.
bool adoptFiles(dao::Database &db, int in, const QString &path, PendingRewrite &p, Mark &mark, RewriteFiles &files)
{
    WorkFile made;
    if (!made.create(TakeInContext::workFolder()))
        return false;
    {
        InputStretches copy(in, p, files.rw >= 0 && holdsTarget(files.rw, p) ? files.rw : -1, files.old);
        struct stat st {};
        if (::fstat(in, &st) != 0)
            return false;
        if (copy.look(st.st_size) != Judged::AsRead) {
            errno = errno ? errno : EIO;
            return false;
        }
        // A stretch the copy already wrote holds its lines itself (its digest proved it); any
        // other gives them from where they were read.
        for (qint64 at = 0; at < p.target(); at += CopyStretch) {
            const qint64 j = at / CopyStretch, upTo = std::min(p.target(), at + CopyStretch);
            const bool written = j < qint64(copy.state().size()) && copy.state()[std::size_t(j)] == Stretch::After;
            const std::optional<QByteArray> part = written ? readRange(in, at, upTo - at) : copy.targetBytes(at, upTo);
            if (!part || !made.append(*part))
                return false;
        }
    }
    if (!made.keepForRewrite(in, QFileInfo(db.path()).absolutePath()))
        return false;
    if (!holdsTarget(made.handle(), p)) {
        errno = EIO;
        return false;
    }
    // Every old byte the files given up prove, behind the same offsets.
    for (qint64 j = 0; files.old >= 0 && j < stretchesOf(p.end()); ++j) {
        const qint64 start = j * CopyStretch, stop = std::min(p.end(), start + CopyStretch);
        const std::optional<QByteArray> s = readRange(files.old, start, stop - start);
        if (s && rawDigest(*s) == digestAt(p.oldDigests, j) && !writeAt(made.oldHandle(), s->constData(), s->size(), start))
            return false;
    }
    if (!syncInput(made.oldHandle()))
        return false;
    char real[PATH_MAX];
    const QByteArray inputName = ::realpath(filenames::encodeName(path).constData(), real) ? QByteArray(real) : filenames::encodeName(path);
    const QByteArray forValue = p.token + ' ' + inputName;
    if (!uninterrupted([&] { return ::fsetxattr(made.handle(), RewriteForMark, forValue.constData(), size_t(forValue.size()), 0); }))
        return false;
    PendingRewrite next = p;
    next.workName = made.rewriteName();
    mark.dropDigest = next.digest();
    if (!setMark(in, mark))
        return false;
    if (!runStatement(db, QStringLiteral("UPDATE T_TakeInRewrite SET WorkName = ? WHERE IDRewrite = ?"), {next.workName, p.id}))
        return false;
    // From here the row names the run's own files: they stay, whatever fails.
    files.close();
    files.givenUp = files.base;
    files.base = filenames::encodeName(made.rewriteName());
    files.rw = ::dup(made.handle());
    files.old = ::dup(made.oldHandle());
    files.own = true;
    files.writable = files.rw >= 0 && files.old >= 0;
    made.leave();
    p = next;
    try {
        db.flush();
    } catch (const NlError &) {
        errno = EIO;
        return false;
    }
    mark.rowDigest = mark.dropDigest;
    mark.dropDigest.clear();
    (void)setMark(in, mark);   // where it fails, the mark still vouches for the row as it will be
    if (!files.writable)
        errno = EBADF;
    return files.writable;
}

// The end of a rewrite: the mark first (the input holds exactly the lines on the disk, or they are
// kept elsewhere), then the row, then the work files of the clerk whose run wrote them.
bool endRewriteAndFiles(dao::Database &db, int in, qint64 id, RewriteFiles &files)
{
    if (!endRewrite(db, in, id))
        return false;
    files.remove();
    return true;
}

// The lines of a rewrite kept for the clerk: its ".rw" file renamed to a name no run takes for a
// work file, on the disk (its ".old" removed); that name, or nothing (errno set).
std::optional<QByteArray> keepRewriteLines(RewriteFiles &files, const PendingRewrite &p)
{
    if (files.rw < 0) {
        errno = EACCES;
        return std::nullopt;
    }
    // Only a file that holds the lines is named to the clerk as holding them (one put back from an
    // older copy, or cut short, is not). Bytes behind them were appended to the input while its copy
    // ran and are kept with them: they are in no other place once the input is gone.
    struct stat st {};
    if (::fstat(files.rw, &st) != 0)
        return std::nullopt;
    if (!holdsTarget(files.rw, p)) {
        errno = EIO;
        return std::nullopt;
    }
    // In this clerk's own folder as it is now (the work file may lie in the folder the clerk had when
    // the rewrite began): renamed there, or, in another folder, copied a stretch at a time.
    const QByteArray folder = filenames::encodeName(TakeInContext::workFolder());
    QByteArray text = files.base + ".txt";
    if (files.base.left(files.base.lastIndexOf('/')) == folder) {
        if (::fchmod(files.rw, 0600) != 0 || !syncInput(files.rw))
            return std::nullopt;
        if (::rename((files.base + ".rw").constData(), text.constData()) != 0 || !syncFolderOf(text))
            return std::nullopt;
    } else {
        const std::optional<QByteArray> copied = copyIntoOwnFolder(files.rw, st.st_size);
        if (!copied)
            return std::nullopt;
        text = *copied;
        ::unlink((files.base + ".rw").constData());
    }
    ::unlink((files.base + ".old").constData());
    files.close();
    return text;
}

// The clerk whose run made the rewrite's files (the owner of its lines file), for a text: " (利用者
// name)" by the account's name or number; empty where it cannot be known.
QString madeBy(const QByteArray &base)
{
    struct stat st {};
    if (base.isEmpty() || ::lstat((base + ".rw").constData(), &st) != 0)
        return QString();
    const passwd *pw = ::getpwuid(st.st_uid);
    return QStringLiteral(" (利用者 ") + (pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid)) + QStringLiteral(")");
}

// The text for a rewrite only the clerk who began it can finish.
QString forTheClerkWhoBegan(const QByteArray &base)
{
    return QStringLiteral("書き換えを完了するには、前回取り込んだ利用者が取り込み処理を行ってください") + madeBy(base)
           + QStringLiteral("。その利用者が取り込めない場合は、管理者に連絡してください");
}

QString keptText(const QString &path, const QString &why, RewriteFiles &files, const PendingRewrite &p, bool *kept)
{
    const std::optional<QByteArray> name = keepRewriteLines(files, p);
    *kept = bool(name);
    if (name)
        return head(path) + why + QStringLiteral("取り込まなかった行は [") + filenames::decodeName(*name) + QStringLiteral("] に残しています");
    if (files.rw < 0)
        return head(path) + why + QStringLiteral("取り込まなかった行は前回取り込んだ利用者の作業ﾌｧｲﾙ [") + filenames::decodeName(files.base)
               + QStringLiteral(".rw] にあります。その利用者が取り込み処理を行ってください") + madeBy(files.base)
               + QStringLiteral("。その利用者が取り込めない場合は、管理者に連絡してください");
    const QString cannot = head(path) + why + QStringLiteral("取り込まなかった行を残せません(") + systemErrorText(errno ? errno : EIO) + QStringLiteral(")");
    // Beside the database they stay where they are, and the clerk learns where.
    if (files.base.left(files.base.lastIndexOf('/')) != filenames::encodeName(TakeInContext::workFolder()))
        return cannot + QStringLiteral("。それらの行は [") + filenames::decodeName(files.base) + QStringLiteral(".rw] にあります");
    return cannot;
}


// The rewrite of this version that the input open on in is marked with, finished from the pending
// row the mark names. Empty when done; otherwise the text for the clerk, with *refused when the input
// must not be taken in yet.
QString finishMarked(dao::Database *db, int in, const QString &path, const Mark &given, bool *refused)
{
    const WatchedInput watch(in);
    Mark mark = given;
    *refused = true;
    const QString unfinished = head(path) + QStringLiteral("は前回中断された取り込みの書き換えが完了していないため取り込めません。");
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return unfinished + reasonOf(errno, std::nullopt);
    std::optional<PendingRewrite> p;
    bool rowOfTheMark = false;   // a row of the mark's number and token, whatever its other fields
    if (db) {
        try {
            p = PendingRewrite::load(*db, mark.id);
            rowOfTheMark = hasRowOf(*db, mark);
        } catch (const NlError &e) {
            return unfinished + reasonOf(EIO, e);
        }
    }
    const bool sameFile = p && p->inode == quint64(st.st_ino) && (p->device == quint64(st.st_dev) || p->name == path);
    // Every field the rewrite obeys as the mark vouches for it: the row as committed, or as it was
    // about to be written with bytes appended meanwhile.
    const QByteArray rowDigest = p ? p->digest() : QByteArray();
    const bool named = sameFile && p->token == mark.token && (rowDigest == mark.rowDigest || (!mark.dropDigest.isEmpty() && rowDigest == mark.dropDigest));
    if (!named)
        return withoutItsRow(in, st, mark, rowOfTheMark, unfinished, refused);
    mark.tailLength = p->tailLength;
    mark.rowDigest = rowDigest;
    mark.dropDigest.clear();
    RewriteFiles files;
    files.open(p->workName, p->token);
    restoreLines(in, *p, files);   // where it fails, no line is taken from the file, nor is it named as holding them
    // Another program's file now: left as it is, the lines kept in the clerk's own folder, then the
    // mark and the row go.
    const auto foreign = [&]() {
        // Judged without the files another clerk set aside and this one may not use: that clerk's
        // next take-in judges it with them; nothing is touched here.
        // So are files another account may write, or of another account, that do not hold the lines.
        if (files.denied || (!files.writable && files.rw >= 0 && !holdsTarget(files.rw, *p)))
            return unfinished + forTheClerkWhoBegan(files.base);
        bool kept = false;
        const QString text = keptText(path, QStringLiteral("は前回の取り込みが中断された後に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します。"),
                                       files, *p, &kept);
        if (!kept)
            return unfinished + text;   // the row and the mark stay: the lines are in the work file
        if (!endRewriteAndFiles(*db, in, p->id, files))
            return text + QStringLiteral("。") + unfinished + reasonOf(errno, std::nullopt);
        *refused = false;
        return text;
    };
    switch (copyState(in, *p, mark, files.rw, files.old)) {
    case CopyState::Done:
        if (!endRewriteAndFiles(*db, in, p->id, files))
            return unfinished + notYet(path, reasonOf(errno, std::nullopt));
        *refused = false;
        return QString();
    case CopyState::NotCut: {
        std::optional<NlError> dbError;
        try {
            db->flush();
        } catch (const NlError &e) {
            return unfinished + notYet(path, reasonOf(EIO, e));
        }
        // Files this account may not write are never written: the copy goes on with its own.
        if (!files.writable && files.rw >= 0 && !adoptFiles(*db, in, path, *p, mark, files))
            return unfinished + notYet(path, reasonOf(errno, std::nullopt));
        const CopyEnd end = copyOver(*db, in, *p, mark, files.rw, files.old, nullptr, &dbError, nullptr);
        if (end == CopyEnd::Changed || (end == CopyEnd::Failed && WatchedInput::endedEarly() && !dbError))
            return foreign();
        if (end == CopyEnd::Failed && errno == EACCES && !dbError)
            return unfinished + forTheClerkWhoBegan(files.base);
        if (end != CopyEnd::Done || !endRewriteAndFiles(*db, in, p->id, files))
            return unfinished + notYet(path, reasonOf(errno, dbError));
        *refused = false;
        return QString();
    }
    case CopyState::Foreign:
        return foreign();
    case CopyState::Unreadable:
        break;
    }
    return unfinished + notYet(path, reasonOf(errno, std::nullopt));
}

}  // namespace

std::function<void()> &TakeInSeams::afterLastRead()
{
    static std::function<void()> seam;
    return seam;
}

std::function<void(qint64)> &TakeInSeams::inputRead()
{
    static std::function<void(qint64)> seam;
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
    return Sha1::hash(bytes).toHex();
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

QString refusalOfInput(const QString &path)
{
    if (dao::Database::isDatabaseFile(path))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません");
    if (isWorkFile(path, TakeInContext::workFolder()))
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

std::optional<QString> WorkFile::keep()
{
    if (m_fd < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    // In the clerk's own folder already, this account's alone: renamed to a name no run removes, on
    // the disk. Any step that fails leaves the file under its work name: a rewrite's ".rw", which its
    // pending row names, until the take-in that settles the row keeps its lines.
    const QByteArray name = filenames::encodeName(m_path);
    const QByteArray text = (m_base.isEmpty() ? name.chopped(RunSuffix.size()) : filenames::encodeName(m_base)) + TextSuffix;
    if (m_oldFd >= 0) {
        ::unlink((filenames::encodeName(m_base) + OldSuffix).constData());
        ::close(m_oldFd);
        m_oldFd = -1;
    }
    bool ok = flush();
    if (!ok)
        errno = m_error;
    // Beside the database (a run that might have rewritten its input): copied into the clerk's own
    // folder, and the work file goes.
    if (name.left(name.lastIndexOf('/')) != filenames::encodeName(TakeInContext::workFolder())) {
        const std::optional<QByteArray> copied = ok ? copyIntoOwnFolder(m_fd, m_length) : std::nullopt;
        if (copied)
            ::unlink(name.constData());
        safefile::keepErrno([&] { ::close(m_fd); });
        m_fd = -1;
        if (!copied)
            return std::nullopt;
        m_path = filenames::decodeName(*copied);
        return m_path;
    }
    ok = ok && ::fchmod(m_fd, 0600) == 0 && ::fsync(m_fd) == 0 && ::rename(name.constData(), text.constData()) == 0;
    if (ok && !syncFolderOf(text)) {
        // Renamed, but not known to be on the disk: back under the work name, not taken for kept.
        safefile::keepErrno([&] { (void)::rename(text.constData(), name.constData()); });
        ok = false;
    }
    safefile::keepErrno([&] { ::close(m_fd); });
    m_fd = -1;
    if (!ok)
        return std::nullopt;
    m_path = filenames::decodeName(text);
    return m_path;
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
    const int fd = ::open(v.mid(space + 1).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR && errno != ELOOP;   // not known: kept
    Mark mark;
    const MarkState state = markOf(fd, &mark);
    ::close(fd);
    return state == MarkState::Unreadable || (state == MarkState::Present && mark.token == v.left(space));
}

}  // namespace

void removeLeftWorkFiles(const QString &workFolder, const QStringList &inRows)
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
    QSet<QByteArray> named;
    for (const QString &n : inRows)
        named.insert(filenames::encodeName(n));
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(own.constData())) {
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray entry(e->d_name);
            if (isRunWorkFileName(entry))
                names << own + '/' + entry;
            // The files of a rewrite whose row is gone (finished by another clerk's take-in, or whose
            // run was killed before its commit) and whose input no longer carries its mark.
            for (const QByteArray &suffix : {RewriteSuffix, OldSuffix}) {
                if (inRows.contains(QString()) || !isWorkFileNameWith(entry, suffix))
                    continue;
                // A row whose work file's name was changed (by another account) still holds its token.
                const QByteArray base = own + '/' + entry.chopped(suffix.size());
                const QByteArray token = tokenOf(base + RewriteSuffix);
                if (!named.contains(base) && (token.isEmpty() || !named.contains(token)) && !inputStillMarked(base + RewriteSuffix))
                    names << own + '/' + entry;
            }
        }
        ::closedir(dir);
    }
    for (const QByteArray &name : names) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A run that still lives holds its lock. In the clerk's own folder a file of that name is a
        // work file of its own, marked or not.
        struct stat st {};
        char value[8];
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && (!shared || (st.st_nlink == 1 && ::fgetxattr(fd, WorkFileMark, value, sizeof value) > 0))
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(name.constData());
        ::close(fd);
    }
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

namespace {

// Whether a file in the folder of the open walk, under any name, is the input of the pending row (its
// inode) and carries the mark naming it: the input renamed there, its rewrite still to be finished by
// a take-in of it.
bool markedUnderAnotherName(const filenames::LinkWalk &walk, quint64 inode, qint64 id, const QByteArray &token)
{
    if (walk.folder() < 0)
        return false;
    DIR *dir = ::opendir(walk.folderPath().constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        if (quint64(e->d_ino) != inode)
            continue;
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        Mark mark;
        found = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_ino) == inode && markOf(fd, &mark) == MarkState::Present
                && mark.id == id && mark.token == token;
        ::close(fd);
        if (found)
            break;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

QStringList settleLeftRewrites(dao::Database &db, const QString &takingIn)
{
    QStringList told;
    qint64 after = 0;
    for (;;) {
        std::optional<QVariantList> row;
        try {
            row = db.firstRow(QStringLiteral("SELECT IDRewrite, Token, Inode, InputName FROM T_TakeInRewrite WHERE IDRewrite > ? "
                                             "ORDER BY IDRewrite LIMIT 1"),
                              {after});
        } catch (const NlError &) {
            break;   // the rows wait for a later take-in
        }
        if (!row)
            break;
        const qint64 id = row->value(0).toLongLong();
        after = id;
        const QByteArray token = row->value(1).toString().toLatin1();
        const quint64 inode = quint64(row->value(2).toLongLong());
        const QString name = row->value(3).toString();
        // Where the row's input stands: still marked with it (its rewrite is finished by a take-in of
        // it), gone, replaced by another file, or no longer carrying the mark.
        enum class Found { Marked, Gone, Replaced, Unmarked, Unknown } found = Found::Unknown;
        filenames::LinkWalk walk;
        int fd = -1;
        if (!walk.walk(filenames::encodeName(name)) || walk.foreignLink()) {
            if (errno == ENOENT || errno == ENOTDIR || walk.foreignLink())
                found = Found::Gone;
        } else {
            fd = ::openat(walk.folder(), walk.last().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat st {};
            Mark mark;
            if (fd < 0)
                found = errno == ENOENT || errno == ELOOP ? Found::Gone : Found::Unknown;
            else if (::fstat(fd, &st) != 0)
                found = Found::Unknown;
            else if (!S_ISREG(st.st_mode))
                found = Found::Replaced;
            else {
                // The mark naming the row is the file's, whatever the row says of its inode.
                const MarkState state = markOf(fd, &mark);
                found = state == MarkState::Present && mark.id == id && mark.token == token ? Found::Marked
                        : state != MarkState::Present && state != MarkState::None            ? Found::Unknown
                        : quint64(st.st_ino) != inode                                        ? Found::Replaced
                                                                                             : Found::Unmarked;
            }
            if ((found == Found::Gone || found == Found::Replaced) && markedUnderAnotherName(walk, inode, id, token))
                found = Found::Marked;
        }
        // A token belongs to one row: a row sharing its token or its files with another (one copied
        // by an account that may write the database) is no row of a run, and none of them is acted
        // on here; their files stay.
        bool shared = true;
        try {
            const std::optional<QVariantList> n =
                db.firstRow(QStringLiteral("SELECT count(*) FROM T_TakeInRewrite WHERE Token = ? OR (WorkName IS NOT NULL AND WorkName = "
                                           "(SELECT WorkName FROM T_TakeInRewrite WHERE IDRewrite = ?))"),
                            {QString::fromLatin1(token), id});
            shared = !n || n->value(0).toLongLong() != 1;
        } catch (const NlError &) {
        }
        if (found == Found::Marked || found == Found::Unknown || shared) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // A row gone meanwhile (deleted by the run it belongs to), or of no form this program
        // finishes (fields that cannot belong together, lines held in the row): left as it is.
        std::optional<PendingRewrite> p;
        try {
            p = PendingRewrite::load(db, id);
        } catch (const NlError &) {
        }
        if (!p) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // The lines are in the work file the row names: only a clerk who may read it keeps them
        // (the row waits for one).
        RewriteFiles files;
        files.open(p->workName, p->token);
        // Files whose input still carries the mark of their token are that input's, whatever a row
        // no mark vouches for says: its rewrite needs them, and they stay.
        if (files.rw >= 0 && inputStillMarked(files.base + RewriteSuffix)) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // The input holds exactly the lines kept, its mark gone: the rewrite was finished and its run
        // ended before it deleted the row. A row of no lines keeps nothing.
        bool finished = p->target() == 0;
        if (found == Found::Unmarked && !finished) {
            // The lines, and behind them not the stretches as the copy leaves them (it was cut).
            InputStretches copy(fd, *p, files.rw, files.old);
            struct stat st {};
            bool copiedNotCut = ::fstat(fd, &st) == 0 && copy.look(st.st_size) == Judged::AsRead;
            for (qint64 j = 0; copiedNotCut && j < qint64(copy.state().size()); ++j)
                copiedNotCut = copy.state()[std::size_t(j)] == (j < stretchesOf(p->target()) ? Stretch::After : Stretch::Old);
            finished = holdsTarget(fd, *p) && !copiedNotCut;
        }
        if (fd >= 0)
            ::close(fd);
        // No mark vouches for the row here: its lines file goes only where it holds exactly the lines
        // the row names (a row another account emptied keeps the lines the file holds).
        if (finished && files.rw >= 0) {
            struct stat rs {};
            finished = ::fstat(files.rw, &rs) == 0 && rs.st_size == p->target() && holdsTarget(files.rw, *p);
        }
        if (finished) {
            runStatement(db, QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {id});
            files.remove();
            continue;
        }
        if (files.rw < 0) {
            // Another clerk's lines, in that clerk's own folder: the row waits for that clerk. Where
            // the lines file is gone too, the clerk who takes in a file of the row's name learns
            // that its lines are lost; the row stays for an administrator.
            struct stat rs {};
            if (!files.denied && !takingIn.isEmpty() && name == takingIn && (found == Found::Gone || found == Found::Replaced)
                && ::lstat((files.base + RewriteSuffix).constData(), &rs) != 0 && errno == ENOENT)
                told << head(name) + QStringLiteral("は前回の取り込みが中断された後に他の ﾌｧｲﾙ に置き換えられるか削除されました。その書き換えの記録 (番号 ")
                            + QString::number(id) + QStringLiteral(") の取り込まなかった行を持つ作業ﾌｧｲﾙ [") + filenames::decodeName(files.base)
                            + QStringLiteral(".rw] もないため、それらの行は失われています。記録はそのまま残します。管理者に連絡してください");
            continue;
        }
        const QString why = found == Found::Gone       ? QStringLiteral("は前回の取り込みが中断された後に削除されたため、書き換えられません。")
                            : found == Found::Replaced ? QStringLiteral("は前回の取り込みが中断された後に他の ﾌｧｲﾙ に置き換えられたため、書き換えられません。")
                                                       : QStringLiteral("は前回の取り込みが中断された後に書き換え中の印が消されたため、書き換えられません。");
        bool kept = false;
        told << keptText(name, why, files, *p, &kept);
        // The row goes only once its lines are kept; otherwise a later take-in tries again.
        if (kept)
            runStatement(db, QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {id});
    }
    return told;
}

bool carriesRewriteMark(int in)
{
    Mark mark;
    return markOf(in, &mark) != MarkState::None;
}

QString finishMarkedRewrite(dao::Database *db, int in, const QString &path, bool *refused)
{
    *refused = false;
    Mark mark;
    const MarkState state = markOf(in, &mark);
    if (state == MarkState::None)
        return QString();
    if (state != MarkState::Present) {
        *refused = true;
        const int error = errno;
        if (state == MarkState::Unreadable)
            // Not known to carry a mark at all: only that it cannot be looked at now.
            return head(path) + QStringLiteral("に書き換え中の印があるかを確かめられないため取り込めません(") + systemErrorText(error)
                   + QStringLiteral(")");
        const QString unfinished = head(path) + QStringLiteral("は前回中断された取り込みの書き換えが完了していないため取り込めません。");
        // A mark of another form (one an earlier version set) is none this program finishes: the
        // file, its row and its files stay as they are.
        if (state == MarkState::OtherForm)
            return unfinished + QStringLiteral("この書き換えの印は、この版の ﾌﾟﾛｸﾞﾗﾑ が扱わない形式です。ﾌｧｲﾙ と書き換えの記録はそのまま残します。管理者に連絡してください");
        return unfinished + QStringLiteral("書き換え中の印を読めません");
    }
    const QString told = finishMarked(db, in, path, mark, refused);
    // Read from its start after the rewrite.
    (void)::lseek(in, 0, SEEK_SET);
    return told;
}

namespace {

// Whether path still leads to the file of that device and inode. Elsewhere: another file renamed over
// it, none left there, a folder on the way removed, swapped for a file or for another account's link.
// Unknown sets errno.
enum class NameLeads { ToTheFile, Elsewhere, Unknown };
NameLeads nameLeadsTo(const QString &path, quint64 device, quint64 inode)
{
    filenames::LinkWalk walk;
    struct stat now {};
    if (!walk.walk(filenames::encodeName(path)) || walk.foreignLink()
        || ::fstatat(walk.folder(), walk.last().constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || walk.foreignLink() ? NameLeads::Elsewhere : NameLeads::Unknown;
    return quint64(now.st_dev) == device && quint64(now.st_ino) == inode ? NameLeads::ToTheFile : NameLeads::Elsewhere;
}

}  // namespace

void InputRewrite::prepare(dao::Database &db, int in, const QString &path, const InputAsRead &read, WorkFile &work)
{
    m_in = in;
    m_path = path;
    m_work = &work;
    m_result = Replacement();
    m_pending.reset();
    m_proof.reset();
    const WatchedInput watch(in);
    const auto fail = [&](int error) {
        // A read of the input that ended before what was read: another program wrote it anew.
        if (WatchedInput::endedEarly()) {
            m_result.found = Replacement::Found::Rewritten;
            return;
        }
        m_result.failure = systemErrorText(error);
        m_result.number = NlError::fileErrorNumber(error);
    };
    // Another file renamed over the one read, or none left there: it is not the run's to change.
    switch (nameLeadsTo(path, read.device, read.inode)) {
    case NameLeads::ToTheFile:
        break;
    case NameLeads::Elsewhere:
        m_result.found = Replacement::Found::Replaced;
        return;
    case NameLeads::Unknown:
        fail(errno);
        return;
    }
    m_device = read.device;
    m_inode = read.inode;
    // The clerk's right to change the file itself: the run opened it for writing.
    if ((::fcntl(in, F_GETFL) & O_ACCMODE) != O_RDWR) {
        fail(EACCES);
        return;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        fail(errno);
        return;
    }
    if (st.st_size < read.length) {
        m_result.found = Replacement::Found::Rewritten;
        return;
    }
    // The lines, each where it lies in what was read, on the disk in the clerk's own work file.
    const QList<QPair<qint64, qint64>> runs = work.runs();
    const qint64 length = work.length();
    if (!work.flush()) {
        fail(work.error());
        return;
    }
    if (length > read.length || (length > 0 && runs.isEmpty())) {
        fail(EIO);
        return;
    }
    if (!work.keepForRewrite(in, QFileInfo(db.path()).absolutePath())) {
        fail(errno ? errno : EIO);
        return;
    }
    auto p = std::make_shared<PendingRewrite>();
    p->token = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    // The lines file names its input and the mark's token: while the input carries that mark, no
    // take-in of this clerk removes it.
    {
        char real[PATH_MAX];
        const QByteArray inputName = ::realpath(filenames::encodeName(path).constData(), real) ? QByteArray(real) : filenames::encodeName(path);
        const QByteArray forValue = p->token + ' ' + inputName;
        if (!uninterrupted([&] { return ::fsetxattr(work.handle(), RewriteForMark, forValue.constData(), size_t(forValue.size()), 0); })) {
            fail(errno ? errno : EIO);
            return;
        }
    }
    p->device = quint64(st.st_dev);
    p->inode = quint64(st.st_ino);
    p->readLength = read.length;
    p->name = path;
    p->workName = work.rewriteName();
    p->linesLength = length;
    p->map = PendingRewrite::runsOf(runs);
    p->tailDigest = digestOfBytes(QByteArray());
    // Its first bytes still exactly those the run read, whatever its length and times (anything else
    // is another program's file, left as it is), judged by the run's check in the one pass over what
    // was read, a few stretches at a time into one buffer, that also digests each stretch as read,
    // the old bytes the lines overwrite (for the mark) and each stretch as the copy leaves it. The
    // lines are taken from these same bytes where the runs lie (each lies at or behind where the copy
    // writes it, so it has been read by then) and must be byte for byte what the work file holds.
    // The same pass keeps the run's check of the bytes the cut will drop (behind the last stretch the
    // lines reach), by which the copy judges the input before the cut.
    ReadCheck all(read.check.key()), behind(read.check.key()), linesCheck(read.check.key());
    const qint64 end = p->end(), target = p->target();
    const qint64 behindFrom = std::min(read.length, stretchesOf(length) * CopyStretch);
    constexpr qint64 BatchBytes = BatchStretches * CopyStretch;
    RunProof proof{read.check.key(), {}, {}, {}, {}};
    Sha1 oldHead;
    bool sameAsRead = true;
    int workError = 0;
    {
        constexpr qint64 Chunk = 16 * CopyStretch;
        std::vector<char> bytes(std::size_t(std::min(Chunk, std::max(end, qint64(1)))));
        std::vector<char> lines, inWork;   // the lines taken since the last comparison, and the work file's
        lines.reserve(std::size_t(Chunk));
        qint64 produced = 0, compared = 0;
        Sha1 after;
        QByteArray behindLines;   // the bytes as read behind the lines in the last stretch they reach
        p->oldDigests.reserve(stretchesOf(end) * 20);
        p->afterDigests.reserve((stretchesOf(target) + 1) * 20);
        const auto compare = [&] {
            if (!lines.empty() && !workError && sameAsRead) {
                inWork.resize(lines.size());
                if (!readAllInto(work.handle(), inWork.data(), qint64(inWork.size()), compared))
                    workError = errno ? errno : EIO;
                else
                    sameAsRead = std::memcmp(inWork.data(), lines.data(), lines.size()) == 0;
            }
            compared += qint64(lines.size());
            lines.clear();
        };
        const auto take = [&](const char *data, qint64 n) {
            while (n > 0) {
                const qint64 stretchEnd = std::min(target, (produced / CopyStretch + 1) * CopyStretch);
                const qint64 k = std::min(n, stretchEnd - produced);
                after.addData(data, k);
                linesCheck.add(data, k);
                lines.insert(lines.end(), data, data + k);
                produced += k;
                if (produced % BatchBytes == 0 || produced == target)
                    proof.linesTo.append({produced, linesCheck.value()});
                data += k;
                n -= k;
                if (produced % CopyStretch == 0) {
                    p->afterDigests += after.result();
                    after.reset();
                }
                if (qint64(lines.size()) >= Chunk)
                    compare();
            }
        };
        qsizetype run = 0;
        qint64 dest = 0, runsEnd = 0;   // where the run begins in the lines; where the last one ended in the input
        for (qint64 from = 0; from < end; from += Chunk) {
            const qint64 to = std::min(end, from + Chunk);
            if (!readAllInto(in, bytes.data(), to - from, from)) {
                fail(errno ? errno : EIO);
                return;
            }
            const char *const chunk = bytes.data();
            // The digests of the stretches as read and of the old bytes the lines overwrite, made
            // on a thread of their own beside the rest of the pass (the chunk is only read until
            // both are done; where no thread can be started, here before the chunk's end).
            std::future<void> digests = std::async(std::launch::async | std::launch::deferred, [&, from, to, chunk] {
                for (qint64 s = from; s < to; s += CopyStretch)
                    p->oldDigests += Sha1::hash(QByteArrayView(chunk + (s - from), std::min(to, s + CopyStretch) - s));
                if (from < length)
                    oldHead.addData(chunk, std::min(to, length) - from);
            });
            // The check of all from the start, kept where each batch of the copy ends (the bytes
            // behind the lines begin there, or at a multiple of the batch).
            if (from < behindFrom && behindFrom < to) {
                all.add(chunk, behindFrom - from);
                proof.readTo.append({behindFrom, all.value()});
                all.add(chunk + (behindFrom - from), to - behindFrom);
            }
            else
                all.add(chunk, to - from);
            if (to % BatchBytes == 0 || to == behindFrom)
                proof.readTo.append({to, all.value()});
            if (to > behindFrom)
                behind.add(chunk + (std::max(from, behindFrom) - from), to - std::max(from, behindFrom));
            if (target % CopyStretch != 0 && from <= target && target < to)
                behindLines = QByteArray(chunk + (target - from), std::min(to, (target / CopyStretch + 1) * CopyStretch) - target);
            // The lines whose bytes lie in this chunk, run by run, in order.
            while (sameAsRead && run < runs.size() && produced < target) {
                const auto &[offset, size] = runs[run];
                if (produced == dest && (offset < runsEnd || size < 0 || offset + size > read.length)) {
                    sameAsRead = false;   // runs out of order, or outside what was read
                    break;
                }
                const qint64 at = offset + (produced - dest);
                if (at >= to && size > 0)
                    break;   // in a later chunk
                const qint64 upTo = std::min({offset + size, to, offset + (target - dest)});
                take(chunk + (at - from), upTo - at);
                if (upTo < offset + size)
                    break;
                dest += size;
                runsEnd = offset + size;
                ++run;
            }
            digests.get();
        }
        if (produced < target)
            sameAsRead = false;
        compare();
        if (sameAsRead) {
            // The lines' part of the last stretch they reach, then that stretch as the copy leaves
            // it (the bytes as read behind the lines).
            const QByteArray lastPart = after.result();
            if (target % CopyStretch != 0) {
                after.addData(behindLines);
                p->afterDigests += after.result();
            }
            p->afterDigests += lastPart;
        }
    }
    if (all.value() != read.check.value()) {
        m_result.found = Replacement::Found::Rewritten;
        return;
    }
    if (workError) {
        fail(workError);
        return;
    }
    if (!sameAsRead) {
        fail(EIO);
        return;
    }
    Mark mark;
    mark.token = p->token;
    mark.oldLength = length;
    mark.oldDigest = oldHead.result().toHex();
    db.beginTrans();
    try {
        p->insert(db);
        mark.id = p->id;
        mark.rowDigest = p->digest();
    } catch (const NlError &e) {
        vb::resumeNext([&] { db.rollback(); });
        m_result.failure = QStringLiteral("の書き換えを ﾃﾞｰﾀﾍﾞｰｽ に書き込めないため、元のまま残します。") + e.description();
        m_result.number = e.number();
        return;
    }
    // The mark on the disk before the commit: without it the row is never obeyed, and the rows are
    // committed with the input left whole.
    int error = step(CopyStep::Marking, length);
    if (error == 0 && !setMark(in, mark))
        error = errno ? errno : EIO;
    if (error != 0) {
        vb::resumeNext([&] { db.rollback(); });
        (void)removeMark(in);
        fail(error);
        if (m_result.found == Replacement::Found::AsRead)
            m_result.failure = QStringLiteral("に書き換え中の印を付けられないため、元のまま残します。") + m_result.failure;
        return;
    }
    db.commitTrans();   // into the run's transaction
    m_id = mark.id;
    m_pending = std::move(p);
    m_mark = mark.value();
    proof.whole = all.value();
    proof.behind = behind.value();
    m_proof = std::move(proof);
    step(CopyStep::Marked, length);
}

void InputRewrite::dropMark()
{
    if (m_id > 0)
        (void)removeMark(m_in);
    m_id = 0;
    m_pending.reset();
}

Replacement InputRewrite::complete(dao::Database &db)
{
    if (m_id <= 0)
        return m_result;
    const WatchedInput watch(m_in);
    Replacement &r = m_result;
    r.leftForRepair = true;   // until the input holds exactly the lines
    // The rows and the row of the rewrite on the disk before the input changes.
    try {
        db.flush();
    } catch (const NlError &e) {
        r.failure = (e.number() == dao::err::Locked ? QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため、") : QString())
                    + QStringLiteral("取り込んだ ﾃﾞｰﾀ を ﾃﾞｨｽｸ に書き終えられません。");
        r.number = e.number();
        return r;
    }
    step(CopyStep::Committed, 0);
    // The input still carries the mark this run set, and the database the row it names: the copy
    // obeys the row as the run committed it.
    Mark mark;
    std::optional<PendingRewrite> p;
    std::optional<NlError> dbError;
    errno = 0;
    try {
        if (markOf(m_in, &mark) == MarkState::Present && mark.value() == m_mark
            && db.firstRow(QStringLiteral("SELECT 1 FROM T_TakeInRewrite WHERE IDRewrite = ? AND Token = ?"),
                           {m_id, QString::fromLatin1(mark.token)}))
            p = *m_pending;
    } catch (const NlError &e) {
        dbError.emplace(e);
    }
    // A file renamed over the input since the run's last look (a receiver needs no lock for that): the
    // input the run read is no longer the one named, and its lines are kept apart rather than written
    // into a file no name leads to. Looked at before the copy and once more after the cut, before the
    // row goes: the work file holds the lines until they are kept.
    const auto renamedOver = [&] { return nameLeadsTo(m_path, m_device, m_inode) == NameLeads::Elsewhere; };
    bool replaced = p && renamedOver();
    CopyEnd end = replaced ? CopyEnd::Changed
                  : p      ? copyOver(db, m_in, *p, mark, m_work->handle(), m_work->oldHandle(), &r.inputChanged, &dbError,
                                   m_proof ? &*m_proof : nullptr)
                           : CopyEnd::Failed;
    if (end == CopyEnd::Done && renamedOver()) {
        replaced = true;
        end = CopyEnd::Changed;
    }
    // A read of the input that ended before the length the copy knew (at any step: the proofs, a
    // batch, the cut, the read-back): another program wrote the file anew, and it is left as it is.
    if (end == CopyEnd::Failed && WatchedInput::endedEarly() && !dbError)
        end = CopyEnd::Changed;
    if (end == CopyEnd::Changed) {
        // Another program's file now: left as it is, its mark gone; the row goes once the run's lines
        // are kept for the clerk (forgetRow).
        (void)removeMark(m_in);
        r.found = replaced ? Replacement::Found::Replaced : Replacement::Found::Rewritten;
        r.leftForRepair = false;
        m_pending.reset();
        return r;
    }
    if (end == CopyEnd::Done && endRewrite(db, m_in, m_id)) {
        r.leftForRepair = false;
        m_id = 0;
        m_pending.reset();
        return r;
    }
    r.copied = end == CopyEnd::Done;
    const int error = errno ? errno : EIO;
    r.failure = dbError ? dbError->description() : systemErrorText(error);
    r.number = dbError ? dbError->number() : NlError::fileErrorNumber(error);
    return r;
}

void InputRewrite::forgetRow(dao::Database &db)
{
    if (m_id > 0 && m_result.found != Replacement::Found::AsRead)
        runStatement(db, QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {m_id});
    m_id = 0;
}

std::optional<InputAsRead> InputAsRead::of(int fd, qint64 length, const ReadCheck &check)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    InputAsRead r;
    r.fd = fd;
    r.length = length;
    r.device = st.st_dev;
    r.inode = st.st_ino;
    r.check = check;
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
    // Reached as every file a clerk names: a link another account placed is not followed.
    filenames::LinkWalk walk;
    if (!walk.walk(filenames::encodeName(path)))
        return Opened::Failed;
    if (walk.foreignLink()) {
        errno = ELOOP;
        return Opened::Failed;
    }
    // Non-blocking, so that a named pipe put there meanwhile does not hold the run: refused below.
    constexpr int Flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    m_writable = false;
    if (forReplacing) {
        m_fd = ::openat(walk.folder(), walk.last().constData(), O_RDWR | Flags);
        m_writable = m_fd >= 0;
    }
    if (m_fd < 0)
        m_fd = ::openat(walk.folder(), walk.last().constData(), O_RDONLY | Flags);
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
    // Every run locks what it reads: exclusively where it may rewrite the file, shared otherwise.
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

}  // namespace Jorv_GetData
