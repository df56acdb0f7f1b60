#include "FileDialogSetup.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

namespace vbmsg {

QIcon NameOnlyIconProvider::icon(IconType type) const
{
    // The style's own pictures: the icon theme would be asked by content type.
    const QStyle *style = QApplication::style();
    if (!style)
        return QIcon();
    switch (type) {
    case Folder:
        return style->standardIcon(QStyle::SP_DirIcon);
    case Drive:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case Computer:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case Desktop:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case Trashcan:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case File:
        break;
    }
    return style->standardIcon(QStyle::SP_FileIcon);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (!info.isFile())
        return QAbstractFileIconProvider::type(info);   // folders, drives, links: no content is read
    const QMimeType mime = m_mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

void setupFileDialog(QFileDialog &dialog)
{
    static NameOnlyIconProvider provider;   // the dialog does not own it; one for the process
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&provider);
}

}  // namespace vbmsg
