// The settling of rewrites a take-in left: the pending rows whose input is gone, was replaced by
// another file or no longer carries the mark naming the row. Their lines, which no input holds now,
// are kept in the clerk's own folder and the row goes, with a text for the clerk naming the input,
// why, and where its lines are. Promises: a row whose input holds exactly its lines (under its name,
// or renamed in its folder), proven by the row's digests, goes without a word and keeps no second
// copy; a row whose input still carries its mark (under its name or another in its folder), or that
// this account cannot look at, stays.
#include "TakeInInput.h"
#include "TakeInInputInternal.h"
#include "common/NlError.h"
#include "TakeInContext.h"
#include "platform/database/Dao.h"
#include <QStringList>
#include <dirent.h>

namespace Jorv_GetData {

namespace {

// The file in the folder of the open walk, under any name, that is the input of the pending row (its
// inode): the input renamed there. Open for reading, or -1 where there is none.
int underAnotherName(const filenames::LinkWalk &walk, quint64 inode)
{
    if (walk.folder() < 0)
        return -1;
    DIR *dir = ::opendir(walk.folderPath().constData());
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent *e = ::readdir(dir)) {
        if (quint64(e->d_ino) != inode)
            continue;
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_ino) == inode) {
            found = fd;
            break;
        }
        ::close(fd);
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
        bool renamed = false;   // gone or replaced, the input found under another name in its folder (fd)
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
        }
        // The input renamed in its folder (another file may be under its name now): still carrying the
        // mark (its rewrite is finished by a take-in of it), or judged below as the input under its
        // name would be.
        if (found == Found::Gone || found == Found::Replaced) {
            const int moved = underAnotherName(walk, inode);
            Mark mark;
            const MarkState state = moved >= 0 ? markOf(moved, &mark) : MarkState::None;
            if (state == MarkState::Present && mark.id == id && mark.token == token)
                found = Found::Marked;
            if (moved >= 0 && state == MarkState::None) {
                if (fd >= 0)
                    ::close(fd);
                fd = moved;
                renamed = true;
            } else if (moved >= 0) {
                ::close(moved);
            }
        }
        // A token belongs to one row: a row sharing its token or its files with another (one copied
        // by an account that may write the database) is no row of a run, and none of them is acted
        // on here; their files stay.
        const std::optional<qint64> sharing = rowsSharing(db, id, token);
        const bool shared = !sharing || *sharing != 0;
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
        // Made for the row's input: its birth time is not known here (the input is gone or another file).
        files.open(p->workName, p->token, QByteArray::number(p->device) + ':' + QByteArray::number(p->inode) + ':');
        // Files whose input still carries the mark of their token are that input's, whatever a row
        // no mark vouches for says: its rewrite needs them, and they stay.
        if (files.rw >= 0 && inputStillMarked(files.base + RewriteSuffix)) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // The input (under its name or renamed in its folder) holds exactly the lines kept, its mark
        // gone: the rewrite was finished and its run ended before it deleted the row, and the lines
        // are kept nowhere else. A row of no lines keeps nothing.
        bool finished = p->target() == 0;
        if ((found == Found::Unmarked || renamed) && !finished) {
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
        // A run that found its input another program's file and could not keep the lines then marked
        // its lines file for them first: told as that, not as an interrupted take-in.
        const std::optional<std::pair<QString, bool>> keptBy = files.rw >= 0 ? keptFor(files.rw) : std::nullopt;
        const QString why = keptBy ? (keptBy->second ? QStringLiteral("は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、そのまま残しました。")
                                                     : QStringLiteral("は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残しました。"))
                            : found == Found::Gone     ? QStringLiteral("は前回の取り込みが中断された後に削除されたため、書き換えられません。")
                            : found == Found::Replaced ? QStringLiteral("は前回の取り込みが中断された後に他の ﾌｧｲﾙ に置き換えられたため、書き換えられません。")
                                                       : QStringLiteral("は前回の取り込みが中断された後に書き換え中の印が消されたため、書き換えられません。");
        struct stat rs {};
        const bool linesFileGone = files.rw < 0 && !files.denied && ::lstat((files.base + RewriteSuffix).constData(), &rs) != 0 && errno == ENOENT;
        if (linesFileGone) {
            // A take-in of this clerk's kept the lines in the clerk's own folder and was killed
            // before the row went: they are there, under the name of the work file's six letters.
            // Under the next of its names where other lines held that one; each proven by the
            // row's token and digests (other lines of the clerk's may begin with the same ones).
            const QByteArray text =
                findKeptLines(keptNameFor(files.base), [&](int keptFd) { return markedForToken(keptFd, p->token) && holdsTarget(keptFd, *p); });
            if (!text.isEmpty()) {
                told << head(name) + why + QStringLiteral("取り込まなかった行は [") + filenames::decodeName(text) + QStringLiteral("] に残しています");
                runStatement(db, QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {id});
                files.remove();
                continue;
            }
        }
        if (files.rw < 0) {
            // Another clerk's lines, in that clerk's own folder: the row waits for that clerk. Where
            // the lines file is gone too, the clerk who takes in a file of the row's name learns
            // that its lines are lost; the row stays for an administrator.
            if (linesFileGone && !takingIn.isEmpty() && name == takingIn && (found == Found::Gone || found == Found::Replaced))
                told << head(name) + QStringLiteral("は前回の取り込みが中断された後に他の ﾌｧｲﾙ に置き換えられるか削除されました。その書き換えの記録 (番号 ")
                            + QString::number(id) + QStringLiteral(") の取り込まなかった行を持つ作業ﾌｧｲﾙ [") + filenames::decodeName(files.base)
                            + QStringLiteral(".rw] もないため、それらの行は失われています。記録はそのまま残します。管理者に連絡してください");
            continue;
        }
        bool kept = false;
        told << keptText(name, why, files, *p, &kept);
        // The row goes only once its lines are kept; otherwise a later take-in tries again.
        if (kept)
            runStatement(db, QStringLiteral("DELETE FROM T_TakeInRewrite WHERE IDRewrite = ?"), {id});
    }
    return told;
}

}  // namespace Jorv_GetData
