/*
 * Builds delivery lines, takes them in through a small record writer and reads back what a take-in
 * left, so that tests can stop a run at a chosen point and compare the outcome. A killed run
 * happens in a forked child that takes on a clerk's ids, opens its own database connection and
 * raises SIGKILL from the copy-step hook; the parent only waits and reads the exit status. What
 * the child showed comes back through a text file, since its memory is lost to the parent. The
 * planting helper turns an existing pending row into one that names another file, then marks that
 * file to match.
 */
#include "KillWriter.h"

#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/PendingRewrite.h"
#include "platform/database/Dao.h"
#include "platform/files/Sha1.h"
#include "common/SjisText.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace killtest {

QByteArray deliveryLine(int n, const QByteArray &customer)
{
    QByteArray r(450, ' ');
    const auto put = [&r](int pos, const QByteArray &b) { r.replace(pos - 1, b.size(), b); };
    put(11, customer);
    put(23, QByteArray("O") + QByteArray::number(n / 3));   // three deliveries share an order
    put(33, QByteArray("K") + QByteArray::number(n));
    put(53, "OWN");
    return r + "\r\n";
}

qint32 takeInWithTookDelete(const QString &folder, const QString &input)
{
    Jorv_GetData::TakeInContext again(folder);
    again.establish().TookDelete = true;
    again.writers.setWriter(Jorv_GetData::RecordKind::DeliveryInfo1D, writer());
    return Jorv_GetData::TakeInFile(again, input, true, QStringLiteral("again"));
}

std::vector<Clerk> unusedClerks(int count)
{
    std::vector<Clerk> found;
    // An id counts only if it is free both as a user and as a group, because each clerk gets the
    // same number for both. The search runs down from 61000 and stops after 50001, so the list may
    // come back short and callers check its size.
    for (uid_t id = 61000; id > 50000 && int(found.size()) < count; --id)
        if (!::getpwuid(id) && !::getgrgid(gid_t(id)))
            found.push_back(Clerk{id, gid_t(id), QStringLiteral("clerk") + QChar(u'a' + int(found.size())), {}});
    return found;
}

bool takeInAs(const Clerk &clerk, const QString &home, const QString &office, const QString &database, const QString &input,
              std::optional<Jorv_GetData::CopyStep> step, int occurrence, const QString &said, vbmsg::ScriptedDialogs &dialogs,
              nlEnvironment &env, nlCustoms &customs)
{
    using namespace Jorv_GetData;
    const QByteArray homeName = QFile::encodeName(home);
    // Only a folder made just now is handed to the clerk; one left by an earlier run of the same
    // clerk keeps its owner and its contents.
    if (::mkdir(homeName.constData(), 0755) == 0) {
        EXPECT_EQ(::chown(homeName.constData(), clerk.uid, clerk.gid), 0);
    }
    // A text left by the previous run must not pass for this one's: a killed child writes none.
    QFile::remove(said);
    const pid_t pid = fork();
    if (pid == 0) {
        // The user id goes last: once root is given up, the process may no longer set its groups
        // or group id.
        if (::setgroups(clerk.groups.size(), clerk.groups.data()) != 0 || ::setgid(clerk.gid) != 0 || ::setuid(clerk.uid) != 0)
            _exit(4);
        qputenv("XDG_STATE_HOME", homeName);
        try {
            dialogs.clear();
            // Opened after the fork and the change of ids, so the connection is the child's own
            // and files are reached with the clerk's rights. The changes to env, customs and
            // dialogs stay in the child's copy of memory.
            auto d = dao::Database::open(database);
            env.setDbNalo(d);
            customs.setDbNalo(d);
            TakeInContext c(office);
            c.establish().TookDelete = true;
            c.writers.setWriter(RecordKind::DeliveryInfo1D, writer());
            int seen = 0;
            TakeInSeams::copyStep() = [&](CopyStep s, qint64) {
                // Only passes through the chosen step are counted, from 1, so Written with
                // occurrence 1 dies at the first Written. SIGKILL cannot be caught, so no
                // destructor or cleanup runs and the files stay as they were at that moment.
                if (step && s == *step && ++seen == occurrence)
                    std::raise(SIGKILL);
                return 0;
            };
            TakeInFile(c, input, true, QStringLiteral("clerk"));
            QStringList shown;
            for (const auto &box : dialogs.boxes())
                shown << box.text;
            QFile f(said);
            if (f.open(QIODevice::WriteOnly))
                f.write(shown.join(u'\n').toUtf8());
        } catch (...) {
            _exit(5);
        }
        // The child leaves by _exit on every path, so it never returns into the test runner it was
        // forked from.
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // With a step given, a child that ended without being killed is not reported here; the caller
    // sees it as a false result.
    if (!step) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

QByteArray rewriteMarkOf(const QString &path)
{
    char value[4096];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.nalo5.rewrite", value, sizeof value);
    // A missing mark and one longer than the buffer both come back as empty.
    return n < 0 ? QByteArray() : QByteArray(value, int(n));
}

QStringList deliveriesOf(dao::Database &d)
{
    // Sorted as text, so O3/K10 comes before O3/K9; a whole delivery reads like O2/K7:3.
    QStringList out;
    auto rs = d.openRecordset(QStringLiteral("SELECT F00007 || '/' || F00159, (SELECT count(*) FROM T_DeliveryQTY q WHERE q.IDData = t.IDData) "
                                             "FROM T_Delivery t ORDER BY 1"),
                              dao::RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext())
        out << rs->field(0).toString() + QStringLiteral(":") + rs->field(1).toString();
    return out;
}

void copyOver(const QString &from, const QString &to)
{
    // A leftover -wal or -shm would belong to the old database, and QFile::copy refuses to
    // overwrite an existing file.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(from, to));
}

Jorv_GetData::RecordWriter writer(std::function<void()> midRecord)
{
    return [midRecord](const QByteArray &rec, const nlCustomPtr &customer, bool, Jorv_GetData::TakeInContext &ctx) -> qint32 {
        dao::Database &db = *ctx.db();
        const QString orderNo = sjis::recordField(rec, 22, 10).trimmed();
        const QString key = sjis::recordField(rec, 32, 10).trimmed();
        // The row and its packages share one transaction, so a child killed in midRecord leaves
        // neither a new row without packages nor an old one stripped of them.
        dao::Transaction t(db);
        auto rs = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE IDCustomer = ? AND F00007 = ? AND F00159 = ? AND InDustBox = 0"),
                                   dao::RecordsetType::Snapshot, {customer->CustomID(), orderNo, key});
        qint64 id;
        if (!rs->eof()) {
            id = rs->field(0).toLongLong();
            // As the writers overwrite a delivery: its packages anew, its print date gone.
            db.execute(QStringLiteral("DELETE FROM T_DeliveryQTY WHERE IDData = ?"), {id});
            db.execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = NULL WHERE IDData = ?"), {id});
            // An overwritten delivery counts here and again in counter 0, which rises for each
            // record once its commit is done.
            ctx.TakeInCounters[1] += 1;
        } else {
            db.execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) VALUES (?, ?, ?, ?)"),
                       {customer->CustomID(), customer->CustomCode(), orderNo, key});
            id = db.lastInsertId();
        }
        if (midRecord)
            midRecord();
        for (int s = 1; s <= 3; ++s)
            db.execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"), {id, s, s * 10});
        t.commit();
        ctx.TakeInCounters[0] += 1;
        return 1;
    };
}

qint64 plantRowFor(dao::Database &d, qint64 rowId, const QString &file, const PlantedRow &how)
{
    using Jorv_GetData::CopyStretch;
    using Jorv_GetData::PendingRewrite;
    std::optional<PendingRewrite> p = PendingRewrite::load(d, rowId);
    QFile f(file);
    if (!p || !f.open(QIODevice::ReadOnly))
        return 0;
    QByteArray bytes = f.readAll();
    f.close();
    struct stat st {};
    struct statx sx {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0
        || ::statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, STATX_BTIME, &sx) != 0)
        return 0;
    // The identity read here still holds after the file is rewritten below, because truncating
    // keeps the same inode.
    p->device = quint64(st.st_dev);
    p->inode = quint64(st.st_ino);
    p->birth = (sx.stx_mask & STATX_BTIME) ? QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(uint(sx.stx_btime.tv_nsec))
                                           : QByteArray("-");
    p->name = file;
    if (!how.token)
        p->token = "b0b0b0b0b0b0b0b0";
    // Puts "/." before the last slash: /office/_TakeIn.wrk.x becomes /office/./_TakeIn.wrk.x, a
    // different text for the same file.
    if (how.work == PlantedRow::Work::Alias)
        p->workName = p->workName.left(p->workName.lastIndexOf(u'/')) + QStringLiteral("/.") + p->workName.mid(p->workName.lastIndexOf(u'/'));
    else if (how.work == PlantedRow::Work::Own)
        p->workName = QFileInfo(file).absolutePath() + QStringLiteral("/_TakeIn.wrk.bbbbbb");
    if (!how.lines) {
        // His file's first line kept, as if it alone had been refused.
        const qint64 first = bytes.indexOf('\n') + 1;
        p->linesLength = first;
        p->map = PendingRewrite::runsOf({{0, first}});
    }
    // His file, as long as what the row says was read (its own bytes), is what was read.
    p->readLength = std::max(p->readLength, p->linesLength);
    // A row that ends at byte 108480 gives a file of 27120 bytes another 81360 bytes of padding,
    // so each stretch it describes can be read and hashed.
    if (bytes.size() < p->end())
        bytes += QByteArray(p->end() - bytes.size(), 'B');
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return 0;
    f.close();
    // Rounds up, so a last partial stretch gets a digest of its own.
    const auto stretches = [](qint64 n) { return (n + CopyStretch - 1) / CopyStretch; };
    p->oldDigests.clear();
    for (qint64 j = 0; j < stretches(p->end()); ++j)
        p->oldDigests += safefile::Sha1::hash(bytes.mid(j * CopyStretch, std::min(CopyStretch, p->end() - j * CopyStretch)));
    if (!how.lines) {
        // The stretches as the copy would leave them: his line, then the bytes as read.
        QByteArray after = bytes.left(p->linesLength) + bytes.mid(p->readLength, p->tailLength);
        after += bytes.mid(after.size(), p->end() - after.size());
        p->afterDigests.clear();
        for (qint64 j = 0; j < stretches(p->target()); ++j)
            p->afterDigests += safefile::Sha1::hash(after.mid(j * CopyStretch, std::min(CopyStretch, p->end() - j * CopyStretch)));
        // The last stretch is hashed twice: in the loop with the old bytes that still follow the
        // target, and here cut off at the target, as it stands once the file is shortened.
        const qint64 last = (stretches(p->target()) - 1) * CopyStretch;
        p->afterDigests += safefile::Sha1::hash(after.mid(last, p->target() - last));
    }
    p->insert(d);
    // Built after the insert, since the mark carries the row's number, and after the fields are
    // settled, since it also carries the row's digest.
    const QByteArray mark = "6 " + QByteArray::number(p->id) + ' ' + p->token + ' ' + QByteArray::number(p->linesLength) + ' '
                            + safefile::Sha1::hash(bytes.left(p->linesLength)).toHex() + ' ' + p->digest() + ' '
                            + QByteArray::number(p->tailLength) + " c -";
    if (::setxattr(QFile::encodeName(file).constData(), "user.nalo5.rewrite", mark.constData(), std::size_t(mark.size()), 0) != 0)
        return 0;
    return p->id;
}

}  // namespace killtest
