#include "nlCooperation.h"
#include "frmBackup.h"

void nlCooperation::ViewBackup()
{
    Jorv_Cooperation::frmBackup window;
    Jorv_Cooperation::frmBackup::presenter()(window);
}

void nlCooperation::setPathNaloDB(const QString &path) { Jorv_Cooperation::libraryDatabasePath() = path; }

QString nlCooperation::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(JORVCOOP_VERSION_MAJOR).arg(JORVCOOP_VERSION_MINOR).arg(JORVCOOP_VERSION_PATCH);
}

QString nlCooperation::GetFileName() const { return QStringLiteral("JORVCOOP"); }

QString nlCooperation::GetFileDescription() const { return QStringLiteral("Cooperation"); }
