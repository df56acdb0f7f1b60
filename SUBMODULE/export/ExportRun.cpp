#include "ExportRun.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "platform/files/ClerkFile.h"
#include "platform/database/Dao.h"
#include "platform/database/IdList.h"
#include "platform/files/SafeFile.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressBar.h"
#include <cerrno>

namespace Jorv_Cooperation {

namespace {

const QString source = QStringLiteral("JORVCOOP");

// How long an appending run waits for another run's append to the same file to end.
constexpr int AppendLockWaitMs = 30000;

// The file an export writes, through the program's one way of replacing or appending a file.
// Overwriting: the records go to a temporary file beside the target, which replaces it in one rename
// once whole and synced (keeping the target's mode, owner and group where allowed, ACL and
// attributes). Appending: the records go behind the target's last byte, under its lock, with a repair
// record on the file itself, so the file keeps its inode, links, owner and mode, and a second
// appending run waits for this one. Killed at any moment, a run leaves the target as it was or with
// every new record (a killed append is cut back by the next append to that file; see
// platform/files/Appender.h for a file system that takes no record); a failure leaves it as it
// was. Either way through symbolic links.
class TargetFile {
public:
    // repaired: the files whose killed appends this run cut back, told once the lock is let go.
    // The door judges the file as it was opened (databasePath: the database the run reads).
    TargetFile(const QString &target, bool append, const QString &databasePath,
               QList<safefile::Appender::Repair> *repaired)
        : m_append(append), m_name(target), m_repaired(repaired)
    {
        QString refusal;
        const safefile::FileJudge judge = clerkfile::judgeOpened(target, databasePath, &refusal);
        if (!append) {
            safefile::Keeping keeping;
            keeping.folderGroup = true;
            if (!m_replacement.open(target, keeping, judge)) {
                if (!refusal.isEmpty())
                    throw NlError(70, source, refusal);
                fail();
            }
            return;
        }
        // Every record waits until the last row is built: a row that cannot be written leaves
        // nothing in the file, whatever another program appended to it meanwhile.
        m_appender.setHoldBack(true);
        if (const safefile::Appender::Opened how = m_appender.open(target, AppendLockWaitMs, judge);
            how != safefile::Appender::Opened::Done) {
            *repaired = m_appender.repaired();   // what it found, told with the refusal
            if (!refusal.isEmpty())
                throw NlError(70, source, refusal);
            throw clerkfile::appendRefusal(how, errno, source, target);
        }
        *repaired = m_appender.repaired();
    }

    void write(const QByteArray &bytes)
    {
        if (!(m_append ? m_appender.write(bytes) : m_replacement.write(bytes)))
            fail();
    }

    // Makes the records last: synced, and (overwriting) renamed over the target.
    void commit()
    {
        const bool done = m_append ? m_appender.commit() : m_replacement.commit();
        // A file another run made while this one wrote its own unnamed one is appended to at the
        // commit, and what its open found of a stopped append is told too.
        if (m_append)
            *m_repaired = m_appender.repaired();
        if (!done)
            fail();
    }

private:
    // Every failure names the file, and says what it now holds where that is not what it was.
    [[noreturn]] void fail()
    {
        const int error = errno;
        throw m_append ? clerkfile::appendFailure(m_appender, error, source, m_name)
                       : clerkfile::replaceFailure(m_replacement, error, source, m_name);
    }

    bool m_append;
    QString m_name;
    QList<safefile::Appender::Repair> *m_repaired;
    safefile::NewFile m_replacement;
    safefile::Appender m_appender;
};

// Tells the clerk what the run found of stopped appends: cut back, or left behind another program's bytes.
void tellRepaired(const QList<safefile::Appender::Repair> &repaired)
{
    for (const safefile::Appender::Repair &r : repaired)
        vbmsg::MsgBox(safefile::appendRepairText(r), r.cut() ? vbmsg::vbInformation : vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
}

}  // namespace

bool SaveDelivery(const ExportRequest &request, const ProgressSink &progress)
{
    QList<safefile::Appender::Repair> repaired;
    try {
        // The database and its companion files, by any name (links, "..") are never opened here.
        clerkfile::refuseClerkTarget(request.fileName, source, request.databasePath);
        // Reading only: the exported rows stay marked, and nothing of them changes. A row another
        // program moved to the dust box meanwhile is not exported, as it is not printed.
        dao::DatabasePtr db = dao::Database::open(request.databasePath, true);
        const QString marked =
            request.rowIds ? QStringLiteral("FROM T_Delivery WHERE IDData IN (%1) AND InDustBox = 0").arg(dao::IdListRows)
                           : QStringLiteral("FROM T_Delivery WHERE Selected <> 0 AND InDustBox = 0");
        QVariantList params;
        if (request.rowIds)
            params << dao::idList(*request.rowIds);
        int total = 0;
        {
            dao::RecordsetPtr count =
                db->openRecordset(QStringLiteral("SELECT COUNT(*) ") + marked, dao::RecordsetType::Snapshot, params);
            total = count->field(0).toInt();
        }
        dao::RecordsetPtr rows = db->openRecordset(QStringLiteral("SELECT * ") + marked + QStringLiteral(" ORDER BY IDData"),
                                                   dao::RecordsetType::ForwardOnly, params);

        TargetFile out(request.fileName, request.append, request.databasePath, &repaired);
        const RowValue value = [&](const QString &column) { return rows->field(column); };
        int done = 0, lastShown = -1;
        while (!rows->eof()) {
            const double fraction = total > 0 ? double(done) / total : 0;
            if (progress && vbform::progressPercent(fraction, false) != lastShown) {
                lastShown = vbform::progressPercent(fraction, false);
                progress(fraction);
            }
            out.write(BuildRecord(request.kind, value));
            ++done;
            rows->moveNext();
        }
        rows.reset();
        db.reset();
        out.commit();
        tellRepaired(repaired);
        return true;
    } catch (const NlError &e) {
        tellRepaired(repaired);
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(e.number()).arg(e.description()), vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
    } catch (const std::exception &e) {
        tellRepaired(repaired);
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(-1).arg(QString::fromLocal8Bit(e.what())), vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
    }
    return false;
}

}  // namespace Jorv_Cooperation
