#pragma once
// The export library's public class: the database path for the runs, and the export window.
#include <QString>

class nlCooperation {
public:
    // Shows the export window modally and returns when it is closed.
    void ViewBackup();
    // The database file every export run of the process opens (nothing is checked here).
    void setPathNaloDB(const QString &path);

    QString GetDllVersion() const;
    QString GetFileName() const;
    QString GetFileDescription() const;
};
