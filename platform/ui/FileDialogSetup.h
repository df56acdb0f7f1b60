#pragma once
// The one set-up of every file dialog of the program. A dialog that lists a folder must not open the
// files it lists: beside the database lie its -wal and -shm files, and on Linux closing any
// descriptor of a file drops every lock this process holds on it (the database engine's shared lock
// on -shm among them). So a file's type and icon are decided by its name alone, the dialog is always
// Qt's own (a platform dialog would read the files in this process by its own rules), and folders get
// the plain folder icon.
#include <QAbstractFileIconProvider>
#include <QMimeDatabase>

class QFileDialog;

namespace vbmsg {

// Type and icon of a listed entry from its name only: never opens, reads or closes the file.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QMimeDatabase m_mimes;
};

// Applies the set-up to a dialog before it is shown.
void setupFileDialog(QFileDialog &dialog);

}  // namespace vbmsg
