#include "modOSVersion.h"
#include <sys/utsname.h>

namespace modOSVersion {

bool GetWindowsVersion(WindowsVersion &out)
{
    out = WindowsVersion{};
    utsname u{};
    if (uname(&u) != 0)
        return false;
    // The NT family's id: the one whose service-pack text counts; uname has no such text.
    out.platformId = 2;
    out.platformName = TrimNull(QString::fromLocal8Bit(u.sysname, sizeof u.sysname));
    out.versionText = TrimNull(QString::fromLocal8Bit(u.release, sizeof u.release));
    return true;
}

QString TrimNull(const QString &text)
{
    const qsizetype at = text.indexOf(QChar(u'\0'));
    return at < 0 ? text : text.left(at);
}

}  // namespace modOSVersion
