#pragma once
// The system's name and version for the about box: the platform name and release that uname
// reports (for example "Linux" and "6.1.0-18-amd64").
#include <QString>

namespace modOSVersion {

struct WindowsVersion {
    qint32 platformId = -1;
    QString platformName = QStringLiteral("Unknown");
    QString versionText;
    QString servicePack;
};

// Fills the record; false with the start values when the system cannot be asked.
bool GetWindowsVersion(WindowsVersion &out);

// The text up to its first NUL character (all of it when it holds none).
QString TrimNull(const QString &text);

}  // namespace modOSVersion
