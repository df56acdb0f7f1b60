#pragma once
// Inside the take-in's input only: the names, marks and helpers that its work files, its rewrite and
// the settling of left rewrites share (each function defined in the file of its concern), the mark a
// rewrite sets on its input, and the rewrite's files and stretches as the copy and the settling both
// judge them. Nothing outside this folder includes it.
#include "TakeInInput.h"
#include "common/FileName.h"
#include "platform/files/FileSteps.h"
#include "platform/files/Sha1.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariantList>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dao {
class Database;
}
class NlError;

namespace Jorv_GetData {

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

// A run's lines file whose input another program wrote or renamed over (its lines are nowhere else)
// carries the input's name ("w name", or "r name" where another file was renamed over it), set before
// the run tries to keep the lines for the clerk: where that fails, no take-in removes the file as a
// left work file, and the next take-in keeps its lines and tells the clerk.
const char KeptForMark[] = "user.nalo5.keptfor";

// A rewrite's lines file carries the token of its input's mark, the identity of the one input it was
// made for (PendingRewrite::identity: device, inode and birth time as read) and that input's name
// ("token identity name", an extended attribute set when the run's commit decides the rewrite). Only
// a take-in of that very input opens it for its rewrite: a row another account wrote with its token
// and name, and a file of his marked for that row, never lead to it.
const char RewriteForMark[] = "user.nalo5.rewritefor";

// A file of lines kept for the clerk in the clerk's own folder carries, from before it gets its kept
// name until a box has named it to the clerk, the name of the input its lines are of (where the disk
// takes no attribute, it stays readable only, mode 0400, meanwhile): a take-in killed in between
// leaves it for the next take-in of that clerk to name.
const char UntoldMark[] = "user.nalo5.untold";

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

// A step of the file module's kinds (asking the test seam first), made again while a signal
// interrupts it; true when it succeeded.
template <typename Call>
bool stepDone(safefile::Step s, Call call)
{
    return uninterrupted([&] { return safefile::injectedFault(s) ? -1 : call(); });
}

// How the input was judged against what was read (with the copy's stretches over it).
enum class Judged { AsRead, Changed, Unreadable };

// Shared by the files of the take-in's input (each defined in the file of its concern).
QByteArray lastPart(const QByteArray &path);
int makeWorkFile(QByteArray folder, const QByteArray &suffix, QByteArray *name);
bool hasAccessList(int fd);
bool madeForToken(int fd, const QByteArray &token);
// Whether the lines file open on fd was made for the rewrite of that token and for the input of that
// identity (PendingRewrite::identity; where the birth time is not known, "device:inode:" matches any).
bool madeForInput(int fd, const QByteArray &token, const QByteArray &identity);
// The birth time of the file open on fd as PendingRewrite::birth holds it.
QByteArray birthOf(int fd);
// The rows of T_TakeInRewrite other than id that hold its token or its work files' name (one a
// clerk who may write the database copied): none of them is obeyed. Nothing where it cannot be read.
std::optional<qint64> rowsSharing(dao::Database &db, qint64 id, const QByteArray &token);
bool writableByThisAccountAlone(int fd, const struct stat &st);
std::optional<QByteArray> readRange(int fd, qint64 offset, qint64 length);
QByteArray keptNameFor(const QByteArray &workFile);
std::optional<QByteArray> copyIntoOwnFolder(int from, qint64 length, const QByteArray &kept, const QByteArray &input);
// The file of lines open on fd, about to get its kept name, marked as not yet named to the clerk (the
// input's name in UntoldMark, or, where the disk takes no attribute, no write right for its owner);
// false with errno set. Once it has its kept name, noteUntold(name) hands it to keptLinesTold.
bool markUntold(int fd, const QByteArray &input);
// What the kept-for mark of the lines file open on fd says: the input's name and whether another file
// was renamed over it; nothing where it carries none.
std::optional<std::pair<QString, bool>> keptFor(int fd);
void noteUntold(const QByteArray &kept);
int openKeptLines(const QByteArray &kept);
// The names lines kept under kept may take, in their order (where one is taken by other lines, the
// next): kept itself, then "_TakeIn.wrk.", six letters drawn from kept and n, ".txt" beside it.
inline constexpr int KeptNames = 64;
QByteArray keptNameAt(const QByteArray &kept, int n);
// Whether the file open on fd carries the mark of the rewrite of that token (any file where token is
// empty, or where the folder holds no marks).
bool markedForToken(int fd, const QByteArray &token);
// The first of the names of kept, up to the first free one, whose file (this account's) proves, given
// open; empty where none does.
QByteArray findKeptLines(const QByteArray &kept, const std::function<bool(int)> &proves);
// The file named from renamed in its folder to the first of the names of *to (keptNameAt) it can take,
// never over another file: a name held by this very file (a second name) or by a file takenAsIs
// proves is taken, from then removed. The name in *to; false with errno set.
bool nameKeptLines(const QByteArray &from, QByteArray *to, const std::function<bool(int)> &takenAsIs = {});
int step(CopyStep s, qint64 at);
MarkState markOf(int in, Mark *mark);
bool runStatement(dao::Database &db, const QString &sql, const QVariantList &params, std::optional<NlError> *why = nullptr);
QString head(const QString &path);
qint64 stretchesOf(qint64 bytes);
QByteArray rawDigest(QByteArrayView bytes);
QByteArrayView digestAt(const QByteArray &digests, qint64 j);
bool holdsTarget(int in, const PendingRewrite &p, bool *unreadable = nullptr);
bool inputStillMarked(const QByteArray &linesFile);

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
    void open(const QString &name, const QByteArray &token, const QByteArray &identity)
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
        if (rw >= 0 && !madeForInput(rw, token, identity)) {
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

QString keptText(const QString &path, const QString &why, RewriteFiles &files, const PendingRewrite &p, bool *kept);

// The input open on in, named path, judged against what a run read of it: still the file read and
// holding the bytes read (by the run's check; a file that only grew behind them counts as read), or
// another program's now: its name leads elsewhere or nowhere (Replaced), or its bytes differ or fall
// short (Rewritten); nothing when that cannot be told (errno set).
std::optional<Replacement::Found> inputNowAgainstRead(int in, const QString &path, const InputAsRead &read);
// Whether the input open on in still holds the length bytes a run read of it at its start (by the
// run's check of them; a file that grew behind them does): nothing when that cannot be told (errno set).
std::optional<bool> holdsBytesRead(int in, qint64 length, const ReadCheck &check);

}  // namespace Jorv_GetData
