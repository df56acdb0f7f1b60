/*
 * Passes a list's selection and the database path on to the export window. The keys must be set
 * before ViewBackup, which hands over m_rowIds as it stands at that moment.
 */
#include "nlCooperation.h"
#include "frmBackup.h"
#include "common/VbConv.h"

void nlCooperation::ViewBackup()
{
    Jorv_Cooperation::frmBackup window;
    window.setRowIds(m_rowIds);
    Jorv_Cooperation::frmBackup::presenter()(window);
}

void nlCooperation::setPathNaloDB(const QString &path) { Jorv_Cooperation::libraryDatabasePath() = path; }

void nlCooperation::setSelectedItems(const QStringList &keys)
{
    std::vector<qint32> ids;
    ids.reserve(size_t(keys.size()));
    for (const QString &key : keys)
        ids.push_back(qint32(vb::Val(key)));   // "123Key" -> 123
    // An empty key list still fills the optional, so it differs from never having called this.
    m_rowIds = std::move(ids);
}

QString nlCooperation::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(JORVCOOP_VERSION_MAJOR).arg(JORVCOOP_VERSION_MINOR).arg(JORVCOOP_VERSION_PATCH);
}

QString nlCooperation::GetFileName() const { return QStringLiteral("JORVCOOP"); }

QString nlCooperation::GetFileDescription() const { return QStringLiteral("Cooperation"); }
