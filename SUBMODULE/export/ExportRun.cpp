#include "ExportRun.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "platform/database/IdList.h"
#include "platform/ui/MsgBox.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Jorv_Cooperation {

namespace {

const QString source = QStringLiteral("JORVCOOP");

// A file error with the run time's number and the system's words for what went wrong.
[[noreturn]] void fileError(qint32 number, const QString &description) { throw NlError(number, source, description); }

bool isDatabaseFile(const QString &target, const QString &databasePath)
{
    if (databasePath.isEmpty())
        return false;
    const QFileInfo t(target), d(databasePath);
    const QString base = d.absoluteFilePath();
    const QString canonicalBase = d.canonicalFilePath();
    const QString folderOfTarget = QFileInfo(t.absolutePath()).canonicalFilePath();
    const QString canonicalTarget =
        folderOfTarget.isEmpty() ? t.absoluteFilePath() : QDir(folderOfTarget).filePath(t.fileName());
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (t.absoluteFilePath() == base + suffix || canonicalTarget == base + suffix)
            return true;
        if (!canonicalBase.isEmpty() && canonicalTarget == canonicalBase + suffix)
            return true;
    }
    return false;
}

bool syncFile(QFile &file) { return file.flush() && ::fsync(file.handle()) == 0; }

// Adds the built records behind the target's last byte; on failure the target is cut back to its
// old length (or removed again when the run created it).
void appendTo(const QString &target, QFile &records)
{
    const bool existed = QFileInfo::exists(target);
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Append))
        fileError(75, out.errorString());
    const qint64 oldSize = out.size();
    bool ok = records.seek(0);
    while (ok && !records.atEnd()) {
        const QByteArray chunk = records.read(1 << 16);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && syncFile(out);
    if (!ok) {
        const QString why = out.errorString();
        out.resize(oldSize);
        out.close();
        if (!existed)
            QFile::remove(target);
        fileError(61, why);
    }
    out.close();
}

// Overwriting renames over the target, which its folder allows even where the file itself may not
// be written: such a file is refused as appending refuses it, and stays as it was.
void checkWritable(const QString &target)
{
    if (!QFileInfo::exists(target))
        return;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        fileError(75, out.errorString());
}

// Puts the built records in place of the target in one rename.
void replaceWith(const QString &target, QTemporaryFile &records)
{
    QFileDevice::Permissions permissions = QFileInfo::exists(target)
                                               ? QFile::permissions(target)
                                               : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!syncFile(records))
        fileError(61, records.errorString());
    records.setPermissions(permissions);
    if (std::rename(QFile::encodeName(records.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        fileError(70, QString::fromLocal8Bit(std::strerror(errno)));
    records.setAutoRemove(false);
}

}  // namespace

int shownPercent(double fraction, bool showEnds)
{
    int percent = int(std::floor(fraction * 100 + 0.5));
    if (!showEnds) {
        if (percent <= 0)
            percent = 1;
        else if (percent >= 100)
            percent = 99;
    }
    return percent;
}

bool SaveDelivery(const ExportRequest &request, const ProgressSink &progress)
{
    try {
        if (isDatabaseFile(request.fileName, request.databasePath))
            fileError(70, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。"));
        // Reading only: the exported rows stay marked, and nothing of them changes.
        dao::DatabasePtr db = dao::Database::open(request.databasePath, true);
        const QString marked = request.rowIds
                                   ? QStringLiteral("FROM T_Delivery WHERE IDData IN (%1)").arg(dao::IdListRows)
                                   : QStringLiteral("FROM T_Delivery WHERE Selected <> 0");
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

        if (!request.append)
            checkWritable(request.fileName);
        const QFileInfo target(request.fileName);
        QTemporaryFile records(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
        if (!records.open())
            fileError(75, records.errorString());
        const RowValue value = [&](const QString &column) { return rows->field(column); };
        int done = 0, lastShown = -1;
        while (!rows->eof()) {
            const double fraction = total > 0 ? double(done) / total : 0;
            if (progress && shownPercent(fraction, false) != lastShown) {
                lastShown = shownPercent(fraction, false);
                progress(fraction);
            }
            const QByteArray record = BuildRecord(request.kind, value);
            if (records.write(record) != record.size())
                fileError(61, records.errorString());
            ++done;
            rows->moveNext();
        }
        rows.reset();
        db.reset();
        if (request.append)
            appendTo(request.fileName, records);
        else
            replaceWith(request.fileName, records);
        return true;
    } catch (const NlError &e) {
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(e.number()).arg(e.description()), vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
    } catch (const std::exception &e) {
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(-1).arg(QString::fromLocal8Bit(e.what())), vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
    }
    return false;
}

}  // namespace Jorv_Cooperation
