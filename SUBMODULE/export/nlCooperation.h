#pragma once
// The export library's public class: the database path for the runs, and the export window.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class nlCooperation {
public:
    // Shows the export window modally and returns when it is closed.
    void ViewBackup();
    // The database file every export run of the process opens (nothing is checked here).
    void setPathNaloDB(const QString &path);
    // The list's selection keys (IDData followed by "Key") as the command took them: the window's
    // runs export exactly these rows. Without it a run exports the rows marked Selected.
    void setSelectedItems(const QStringList &keys);

    QString GetDllVersion() const;
    QString GetFileName() const;
    QString GetFileDescription() const;

private:
    std::optional<std::vector<qint32>> m_rowIds;
};
