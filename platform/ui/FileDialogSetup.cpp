#include "FileDialogSetup.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>
#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>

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
    // Qt's Japanese catalogue has no words of its own for these: the ones the Japanese system shows.
    if (info.isRoot())
        return QStringLiteral("ローカル ディスク");
    if (info.isDir())
        return QStringLiteral("ファイル フォルダー");
    if (!info.isFile())
        return QAbstractFileIconProvider::type(info);   // anything else: no content is read
    const QMimeType mime = m_mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

namespace {

// The listed files' sizes and dates in the program's own form (its locale's sizes, short date and
// time), whatever the machine's locale: the file model formats them in the machine's.
class ProgramForms : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 1 && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
            if (index.column() == 3)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Opens the dialog wide enough for every detail column of its list, within the screen: when it is
// shown, its list is laid out and its columns are known.
class OpenWideEnough : public QObject {
public:
    OpenWideEnough(QFileDialog &dialog, QTreeView &view) : QObject(&dialog), m_dialog(dialog), m_view(view)
    {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_dialog && event->type() == QEvent::Show && !m_done) {
            m_done = true;
            const int needed = m_view.header()->length() + m_view.verticalScrollBar()->sizeHint().width();
            const int lacking = needed - m_view.contentsRect().width();
            // The dialog places itself over its owner after this, at the size it has then.
            if (lacking > 0) {
                int width = m_dialog.width() + lacking;
                if (const QScreen *screen = m_dialog.screen())
                    width = std::min(width, screen->availableGeometry().width());
                m_dialog.resize(width, m_dialog.height());
            }
        }
        return QObject::eventFilter(watched, event);
    }
private:
    QFileDialog &m_dialog;
    QTreeView &m_view;
    bool m_done = false;
};

}  // namespace

void setupFileDialog(QFileDialog &dialog)
{
    static NameOnlyIconProvider provider;   // the dialog does not own it; one for the process
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&provider);
    dialog.setProxyModel(new ProgramForms(&dialog));
    // The detail columns as Qt sizes them fit English samples in another font: each is made wide
    // enough for what it shows here (a size in KiB, a date and time of the program's locale, a
    // folder's or a file's type), its header included.
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = view->header();
        const QFontMetrics metrics(view->font());
        const int margin = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 12;
        const QDateTime late(QDate(2000, 12, 28), QTime(23, 58, 58));
        const auto fit = [&](int section, const QStringList &samples) {
            if (section >= header->count())
                return;
            int width = std::max(header->sectionSize(section), header->sectionSizeHint(section));
            for (const QString &sample : samples)
                width = std::max(width, metrics.horizontalAdvance(sample) + margin);
            header->resizeSection(section, width);
        };
        fit(1, {QLocale().formattedDataSize(1023 * 1024 + 1000)});
        fit(2, {provider.type(QFileInfo(QDir::tempPath())),
                QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment()});   // the files taken in
        fit(3, {QLocale().toString(late, QLocale::ShortFormat)});
        new OpenWideEnough(dialog, *view);
    }
}

}  // namespace vbmsg
