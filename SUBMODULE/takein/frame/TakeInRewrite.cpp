// The rewrite of a take-in's input, which leaves in it only the lines not taken in: its preparation
// inside the run's last transaction (the pending row and the input's mark), the copy over the input
// after the commit and the cut behind the lines, and the finishing by any later run of a rewrite a
// kill left, from the mark the input carries and the row it names. Promises: a row alone is never
// obeyed, every byte written over the input is proven by the row's digests first, a kill at any step
// leaves a mark and a row that the next run finishes, and an input another program wrote into is left
// as it is, its lines kept for the clerk.
#include "TakeInInput.h"
#include "TakeInInputInternal.h"
#include "common/NlError.h"
#include "common/ErrorHandling.h"
#include "TakeInContext.h"
#include "TakeInDriver.h"
#include "platform/database/Dao.h"
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <future>
#include <pwd.h>
#include <sys/xattr.h>

namespace Jorv_GetData {

namespace {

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

}  // namespace

// Whether the lines file open on fd was made for the rewrite of that token.
bool madeForToken(int fd, const QByteArray &token)
{
    char value[4096];
    const ssize_t n = ::fgetxattr(fd, RewriteForMark, value, sizeof value);
    return n > 0 && !token.isEmpty() && QByteArray(value, int(n)).startsWith(token + ' ');
}

bool madeForInput(int fd, const QByteArray &token, const QByteArray &identity)
{
    char value[4096];
    const ssize_t n = ::fgetxattr(fd, RewriteForMark, value, sizeof value);
    if (n <= 0 || token.isEmpty() || identity.isEmpty())
        return false;
    const QByteArray v(value, int(n));
    return v.startsWith(token + ' ' + identity + (identity.endsWith(':') ? QByteArray() : QByteArray(" ")));
}

QByteArray birthOf(int fd)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return QByteArrayLiteral("-");
    return QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(uint(sx.stx_btime.tv_nsec));
}

std::optional<qint64> rowsSharing(dao::Database &db, qint64 id, const QByteArray &token)
{
    try {
        const std::optional<QVariantList> n =
            db.firstRow(QStringLiteral("SELECT count(*) FROM T_TakeInRewrite WHERE IDRewrite <> ? AND (Token = ? OR (WorkName IS NOT NULL AND "
                                       "WorkName = (SELECT WorkName FROM T_TakeInRewrite WHERE IDRewrite = ?)))"),
                        {id, QString::fromLatin1(token), id});
        if (n)
            return n->value(0).toLongLong();
    } catch (const NlError &) {
    }
    return std::nullopt;
}

// Whether the rewrite's file open on fd (st: what fstat says of it) may be written by this account:
// its own, and no other account may write it (no write rights for its group or the others, no
// access list). Any other is only read, and each byte read of it is proven by the row's digests.
bool writableByThisAccountAlone(int fd, const struct stat &st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0 && !hasAccessList(fd);
}

namespace {

// Exactly length bytes of fd from offset; false when it gives fewer (errno set, 0 at an early end).
// A read of the input of the rewrite at hand (WatchedInput) first passes the test seam, and one that
// ends early is noted: the input is shorter than the run knew it, written anew by another program.
bool readAllInto(int fd, char *data, qint64 length, qint64 offset)
{
    const bool watched = fd >= 0 && fd == WatchedInput::fd();
    if (watched && TakeInSeams::inputRead())
        TakeInSeams::inputRead()(offset);
    if (watched && TakeInSeams::inputBytesRead())
        TakeInSeams::inputBytesRead()(length);
    const int injected = watched && TakeInSeams::inputReadFailure() ? TakeInSeams::inputReadFailure()(offset) : 0;
    if (injected != 0)
        errno = injected > 0 ? injected : 0;
    else if (safefile::readAllInto(fd, data, length, offset))
        return true;
    if (watched && errno == 0)
        WatchedInput::noteEarlyEnd();
    return false;
}

}  // namespace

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

// Whether the file open on fd holds exactly the first length bytes of from.
bool holdsSameBytes(int fd, int from, qint64 length)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != length)
        return false;
    for (qint64 at = 0; at < length; at += CopyStretch) {
        const qint64 n = std::min(CopyStretch, length - at);
        const std::optional<QByteArray> mine = readRange(fd, at, n), theirs = readRange(from, at, n);
        if (!mine || !theirs || *mine != *theirs)
            return false;
    }
    return true;
}

// The name in the clerk's own folder that the lines of a work file are kept under: its six letters.
QByteArray keptNameFor(const QByteArray &workFile)
{
    QByteArray base = lastPart(workFile);
    for (const QByteArray &suffix : {RunSuffix, RewriteSuffix, OldSuffix, TextSuffix}) {
        if (base.endsWith(suffix)) {
            base.chop(suffix.size());
            break;
        }
    }
    return filenames::encodeName(TakeInContext::workFolder()) + '/' + base + TextSuffix;
}

QByteArray keptNameAt(const QByteArray &kept, int n)
{
    if (n == 0)
        return kept;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray digest = rawDigest(QByteArray(kept + '#' + QByteArray::number(n)));
    QByteArray six;
    for (int i = 0; i < 6; ++i)
        six += letters[static_cast<unsigned char>(digest[i]) % 62];
    return kept.left(kept.lastIndexOf('/') + 1) + WorkFileName + '.' + six + TextSuffix;
}

bool markedForToken(int fd, const QByteArray &token)
{
    // In a folder that holds no marks, the bytes alone prove it.
    return token.isEmpty() || madeForToken(fd, token) || (::fgetxattr(fd, RewriteForMark, nullptr, 0) < 0 && errno == ENOTSUP);
}

// The file of lines kept under that name, open for reading where it is this account's file (the
// clerk's own folder is this account's alone: no other account put it there); -1 otherwise.
int openKeptLines(const QByteArray &kept)
{
    const int fd = ::open(kept.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        return fd;
    ::close(fd);
    return -1;
}

QByteArray findKeptLines(const QByteArray &kept, const std::function<bool(int)> &proves)
{
    for (int n = 0; n < KeptNames; ++n) {
        const QByteArray name = keptNameAt(kept, n);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return QByteArray();   // the names are taken in their order: none behind a free one
        const int fd = openKeptLines(name);
        const bool found = fd >= 0 && proves(fd);
        if (fd >= 0)
            ::close(fd);
        if (found)
            return name;
    }
    return QByteArray();
}

bool nameKeptLines(const QByteArray &from, QByteArray *to, const std::function<bool(int)> &takenAsIs)
{
    struct stat own {};
    if (::lstat(from.constData(), &own) != 0)
        return false;
    for (int n = 0; n < KeptNames; ++n) {
        const QByteArray name = keptNameAt(*to, n);
        bool named = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0;
        if (!named && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot rename so: a second name, then the first one gone (a run
            // killed between the two leaves both, which the next one finds below).
            named = ::link(from.constData(), name.constData()) == 0;
            if (named)
                ::unlink(from.constData());
        }
        if (named) {
            *to = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
        // Taken: by this very file (its second name, left by a run killed before the first went), by
        // lines the caller takes as they are (the same lines kept meanwhile by another take-in of
        // this clerk), or by other lines kept earlier: then the next name.
        struct stat st {};
        bool same = ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
        if (!same && takenAsIs) {
            const int fd = openKeptLines(name);
            same = fd >= 0 && takenAsIs(fd);
            if (fd >= 0)
                ::close(fd);
        }
        if (same) {
            ::unlink(from.constData());
            *to = name;
            return true;
        }
    }
    errno = EEXIST;
    return false;
}

// The first length bytes of fd copied, a stretch at a time, into a file of lines kept for the clerk in
// the clerk's own folder named kept (keptNameFor the work file they come from), readable by this
// account alone, on the disk; its name, or nothing (errno set). A run killed after the copy and
// before the work file went left them there already: that file is taken as it is, so the lines are
// kept once, under the one name the clerk is told. The copy is made under a run's name (a run killed
// meanwhile leaves a file the next take-in removes), carries the mark of the rewrite its lines file
// names, and gets its name only when whole on the disk; where other lines hold that name, the next
// of its names (keptNameAt), by which the next take-in finds it.
std::optional<QByteArray> copyIntoOwnFolder(int from, qint64 length, const QByteArray &kept, const QByteArray &input)
{
    const QByteArray folder = filenames::encodeName(TakeInContext::workFolder());
    if (!makeOwnFolder(folder))
        return std::nullopt;
    char value[4096];
    const ssize_t marked = ::fgetxattr(from, RewriteForMark, value, sizeof value);
    const QByteArray mark = marked > 0 ? QByteArray(value, int(marked)) : QByteArray();
    const QByteArray token = mark.left(mark.indexOf(' '));
    const auto sameLines = [&](int fd) { return markedForToken(fd, token) && holdsSameBytes(fd, from, length); };
    if (const QByteArray there = findKeptLines(kept, sameLines); !there.isEmpty()) {
        const int fd = openKeptLines(there);
        const bool synced = fd >= 0 && stepDone(safefile::Step::Sync, [&] { return ::fsync(fd); });
        if (fd >= 0)
            safefile::keepErrno([&] { ::close(fd); });
        if (!synced || !syncFolderOf(there))
            return std::nullopt;
        noteUntold(there);
        return there;
    }
    // Held (locked) until named, so that no other take-in removes it as a left run's file.
    QByteArray made;
    const int fd = makeWorkFile(folder, RunSuffix, &made);
    if (fd < 0)
        return std::nullopt;
    bool ok = ::fremovexattr(fd, WorkFileMark) == 0 || errno == ENODATA || errno == ENOTSUP;
    for (qint64 at = 0; ok && at < length; at += CopyStretch) {
        const std::optional<QByteArray> part = readRange(from, at, std::min(CopyStretch, length - at));
        ok = part && writeAll(fd, *part);
    }
    ok = ok
         && (mark.isEmpty()
             || stepDone(safefile::Step::Attributes, [&] { return ::fsetxattr(fd, RewriteForMark, mark.constData(), size_t(mark.size()), 0); })
             || errno == ENOTSUP);
    ok = ok && markUntold(fd, input) && stepDone(safefile::Step::Sync, [&] { return ::fsync(fd); });
    QByteArray text = kept;
    ok = ok && stepDone(safefile::Step::Rename, [&] { return nameKeptLines(made, &text, sameLines) ? 0 : -1; });
    if (!ok)
        safefile::keepErrno([&] { ::unlink(made.constData()); });
    safefile::keepErrno([&] { ::close(fd); });
    if (!ok)
        return std::nullopt;
    if (!syncFolderOf(text))
        return std::nullopt;   // the lines stay where they were, the copy is taken again next time
    noteUntold(text);
    return text;
}

namespace {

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

}  // namespace

int step(CopyStep s, qint64 at)
{
    return TakeInSeams::copyStep() ? TakeInSeams::copyStep()(s, at) : 0;
}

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

namespace {

// A file of the rewrite (the input, its lines or its old bytes) on the disk; false with errno set.
bool syncInput(int in)
{
    return stepDone(safefile::Step::Sync, [&] { return ::fsync(in); });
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

}  // namespace

// A statement of the rewrite outside the run's transaction, committed on its own; false (errno EIO)
// when the database refused it.
bool runStatement(dao::Database &db, const QString &sql, const QVariantList &params, std::optional<NlError> *why)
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

namespace {

// Where a copy stands: not cut (the copy goes on), done (the input begins with exactly the lines and
// the tail, and was cut), another program's file, or not known (errno set).
enum class CopyState { NotCut, Done, Foreign, Unreadable };

// How a copy ended: the input holds exactly the lines (and what was appended), a step failed (errno
// set; the mark and the row stay for the next run), the input was cut behind the lines but the cut is
// not known to be on the disk (errno set; the mark and the row stay), or the input was found another
// program's file.
enum class CopyEnd { Done, Failed, CutNotSynced, Changed };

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

}  // namespace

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

namespace {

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

}  // namespace

// The lines' part of the last stretch they reach, by its digest: the input holds exactly the lines
// and the tail at its head (what follows is the bytes the cut dropped, or appended since).
// *unreadable, when given, tells a file that could not be read from one that differs.
bool holdsTarget(int in, const PendingRewrite &p, bool *unreadable)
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

namespace {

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

// The input's length against the end a rewrite knows (Unknown sets errno).
enum class Length { AsKnown, Longer, Shorter, Unknown };
Length lengthOf(int in, qint64 end)
{
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return Length::Unknown;
    return st.st_size > end ? Length::Longer : st.st_size < end ? Length::Shorter : Length::AsKnown;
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
        if (const Length now = lengthOf(in, p.end()); now != Length::AsKnown) {
            if (now != Length::Longer)
                return now == Length::Shorter ? CopyEnd::Changed : CopyEnd::Failed;
            notByRun();
            continue;
        }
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
            if (const std::optional<CopyEnd> end = judged(p.end()))
                return *end;
        }
        for (qint64 j = 0; j < stretches; ++j)
            if (copy.state()[std::size_t(j)] != Stretch::After)
                return CopyEnd::Changed;
        // And once more after that judgement, which reads the whole file: bytes a receiver appended
        // while it read are kept as the tail first, never cut off.
        if (const Length now = lengthOf(in, p.end()); now != Length::AsKnown) {
            if (now != Length::Longer)
                return now == Length::Shorter ? CopyEnd::Changed : CopyEnd::Failed;
            notByRun();
            continue;
        }
        if (!uninterrupted([&] { return ::ftruncate(in, off_t(p.target())); }))
            return CopyEnd::Failed;
        if (changed)
            *changed = true;   // the bytes behind the lines are gone
        // Cut as the file stands: it holds exactly the lines, whatever the disk kept of the cut.
        if (!syncInput(in))
            return CopyEnd::CutNotSynced;
        step(CopyStep::Cut, p.target());
        // Read back: bytes that differ, a file shorter than the lines or a read of it that ends early
        // were written by another program since the judgement right before the cut: its file, left
        // as it is. A read that fails (a failing disk) cannot undo that judgement, and the cut and its
        // sync succeeded: the input holds exactly the lines.
        bool unreadable = false;
        const bool asCut = writtenTarget && checkOfRange(in, 0, p.target(), proof->key) == writtenTarget->value();
        if (!asCut && !holdsTarget(in, p, &unreadable) && (!unreadable || WatchedInput::endedEarly()))
            return CopyEnd::Changed;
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
    const QByteArray forValue = p.token + ' ' + p.identity() + ' ' + inputName;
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
        if (::fchmod(files.rw, 0600) != 0 || !markUntold(files.rw, filenames::encodeName(p.name)) || !syncInput(files.rw))
            return std::nullopt;
        if (!nameKeptLines(files.base + ".rw", &text) || !syncFolderOf(text))
            return std::nullopt;
        noteUntold(text);
    } else {
        const std::optional<QByteArray> copied = copyIntoOwnFolder(files.rw, st.st_size, keptNameFor(files.base), filenames::encodeName(p.name));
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

}  // namespace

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

namespace {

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
    // The birth time of the very file judged: the row's digest covers it as the run read it.
    if (p)
        p->birth = birthOf(in);
    const bool sameFile = p && p->inode == quint64(st.st_ino) && (p->device == quint64(st.st_dev) || p->name == path);
    // Every field the rewrite obeys as the mark vouches for it: the row as committed, or as it was
    // about to be written with bytes appended meanwhile.
    const QByteArray rowDigest = p ? p->digest() : QByteArray();
    const bool named = sameFile && p->token == mark.token && (rowDigest == mark.rowDigest || (!mark.dropDigest.isEmpty() && rowDigest == mark.dropDigest));
    if (!named)
        return withoutItsRow(in, st, mark, rowOfTheMark, unfinished, refused);
    // A token or work files another row holds too (one a clerk who may write the database copied):
    // none of those rows is obeyed, their files are neither opened nor removed, and an administrator
    // must say which is the run's.
    const std::optional<qint64> sharing = rowsSharing(*db, p->id, p->token);
    if (!sharing)
        return unfinished + notYet(path, reasonOf(EIO, std::nullopt));
    if (*sharing > 0)
        return unfinished + QStringLiteral("その書き換えの記録 (番号 ") + QString::number(p->id)
               + QStringLiteral(") と同じ印または作業ﾌｧｲﾙを持つ記録がほかにもあるため、どの記録にも従いません。記録と作業ﾌｧｲﾙはそのまま残します。管理者に連絡してください");
    mark.tailLength = p->tailLength;
    mark.rowDigest = rowDigest;
    mark.dropDigest.clear();
    RewriteFiles files;
    files.open(p->workName, p->token, p->identity());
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
        // A read of the input that ended before the length the row knows: another program wrote
        // it anew (shorter) while it was judged.
        if (WatchedInput::endedEarly())
            return foreign();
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

std::function<void(qint64)> &TakeInSeams::inputBytesRead()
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

std::function<int(qint64)> &TakeInSeams::inputReadFailure()
{
    static std::function<int(qint64)> seam;
    return seam;
}

int &TakeInSeams::lockWaitMs()
{
    static int wait = 0;
    return wait;
}

bool &TakeInSeams::withoutNotices()
{
    static bool without = false;
    return without;
}

QByteArray digestOfBytes(const QByteArray &bytes)
{
    return Sha1::hash(bytes).toHex();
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

// Whether the input open on in holds the first length bytes as the run read them (check).
std::optional<bool> bytesAsRead(int in, qint64 length, const ReadCheck &check)
{
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return std::nullopt;
    if (st.st_size < length)
        return false;
    const std::optional<QPair<quint64, quint64>> now = checkOfRange(in, 0, length, check.key());
    if (now)
        return *now == check.value();
    if (!WatchedInput::endedEarly())
        return std::nullopt;
    // A read that met the end before what was read: a file cut since (another program's change), or,
    // where it is still as long, a disk that did not give its bytes, which tells nothing of them.
    const int error = errno;
    if (::fstat(in, &st) != 0)
        return std::nullopt;
    if (st.st_size < length)
        return false;
    errno = error ? error : EIO;
    return std::nullopt;
}

// The input open on in, named path, judged against what the run read: still the file read, holding
// the bytes read (the run's check of them), or another program's now (renamed over, or written into);
// nothing when that cannot be told (errno set).
std::optional<Replacement::Found> foundNow(int in, const QString &path, const InputAsRead &read)
{
    switch (nameLeadsTo(path, read.device, read.inode)) {
    case NameLeads::ToTheFile:
        break;
    case NameLeads::Elsewhere:
        return Replacement::Found::Replaced;
    case NameLeads::Unknown:
        return std::nullopt;
    }
    const std::optional<bool> same = bytesAsRead(in, read.length, read.check);
    if (!same)
        return std::nullopt;
    return *same ? Replacement::Found::AsRead : Replacement::Found::Rewritten;
}

}  // namespace

std::optional<bool> holdsBytesRead(int in, qint64 length, const ReadCheck &check)
{
    const WatchedInput watch(in);
    return bytesAsRead(in, length, check);
}

std::optional<Replacement::Found> inputNowAgainstRead(int in, const QString &path, const InputAsRead &read)
{
    const WatchedInput watch(in);
    return foundNow(in, path, read);
}

void InputRewrite::prepare(dao::Database &db, int in, const QString &path, const InputAsRead &read, WorkFile &work)
{
    m_in = in;
    m_path = path;
    m_work = &work;
    m_result = Replacement();
    m_pending.reset();
    m_proof.reset();
    const WatchedInput watch(in);
    bool proven = false;   // the input found holding what was read, by the run's check
    const auto fail = [&](int error) {
        // A read of the input that ended before what was read: another program wrote it anew.
        if (WatchedInput::endedEarly()) {
            m_result.found = Replacement::Found::Rewritten;
            return;
        }
        // A failure before the input was proven as read: where another program changed it, the lines
        // not taken in are in the work file alone, and are kept for the clerk (never removed with it).
        if (!proven) {
            const std::optional<Replacement::Found> found = foundNow(m_in, path, read);
            if (found && *found != Replacement::Found::AsRead) {
                m_result.found = *found;
                return;
            }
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
    p->device = quint64(st.st_dev);
    p->inode = quint64(st.st_ino);
    p->birth = birthOf(in);
    // The lines file names its input and the mark's token: while the input carries that mark, no
    // take-in of this clerk removes it.
    {
        char real[PATH_MAX];
        const QByteArray inputName = ::realpath(filenames::encodeName(path).constData(), real) ? QByteArray(real) : filenames::encodeName(path);
        const QByteArray forValue = p->token + ' ' + p->identity() + ' ' + inputName;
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
    proven = true;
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
    r.cut = end == CopyEnd::CutNotSynced;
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

}  // namespace Jorv_GetData
