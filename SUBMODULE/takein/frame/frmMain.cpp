/*
 * Runs the take-in window: a list of files to read, the commands that edit it, and the run that
 * takes the selected ones in. Rows come from the database or from the clerk, and go back there
 * only through saveList(), with m_listChanged telling whether there is something to save. run()
 * first does the automatic deletion, then hands the files to TakeInFile in list order, with this
 * window as the context's view. Events are processed in between, so m_running has to keep the
 * window open and StopRequested carries the wish to stop. Closing passes through reject() and
 * queryClose(), which also store the window's layout.
 */
#include "frmMain.h"

#include "AutoDelete.h"
#include "DrawProgressBar.h"
#include "ResultWindows.h"
#include "TakeInDriver.h"
#include "TakeInFileList.h"
#include "TakeInInput.h"
#include "frmEstablish.h"
#include "modErrorLog.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/files/ClerkFile.h"
#include "platform/process/ProcessStart.h"
#include "platform/registry/modRegistry.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace Jorv_GetData {

namespace {

const QString Section = QStringLiteral("TakeIn");
const QString CrLf = QStringLiteral("\r\n");
// The order matches the header labels and, for the first five, the settings ListWidth1 to
// ListWidth5. FullPath is a hidden column, yet it is the one that identifies a row's file when
// running, saving and looking for duplicates.
enum Column { ShowName, Size, UpDate, Name, Folder, FullPath };
// Marks a row that cannot be taken in. Qt::UserRole itself holds the last accepted display name,
// so this flag needs a role of its own.
constexpr int DimmedRole = Qt::UserRole + 1;

// Settings are kept as text, so the default goes in as text too and comes back through the same
// conversion when nothing is stored.
int userInt(const char *name, int def)
{
    return int(vb::Val(modRegistry::GetUserSetting(Section, QString::fromLatin1(name), QString::number(def))));
}
void saveUser(const char *name, int value)
{
    modRegistry::SaveUserSettingValue(Section, QString::fromLatin1(name), QString::number(value));
}
// Keeps the closing slash: /data/in/a.txt gives /data/in/, and a name without a slash gives an
// empty string.
QString folderOf(const QString &path)
{
    const qsizetype i = path.lastIndexOf(u'/');
    return i < 0 ? QString() : path.left(i + 1);
}

}  // namespace

// Keeps only a reference to the context, which must outlive the window. The list is empty
// afterwards; loadSavedFiles() brings in the stored rows.
frmMain::frmMain(TakeInContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("取り込み"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    m_fileMenu = menus->addMenu(QStringLiteral("編集(&F)"));
    m_fileMenu->setObjectName(QStringLiteral("mnuFile"));
    QMenu *setting = menus->addMenu(QStringLiteral("設定(&S)"));
    setting->setObjectName(QStringLiteral("mnuSetting"));
    QMenu *runMenu = menus->addMenu(QStringLiteral("実行(&R)"));
    runMenu->setObjectName(QStringLiteral("mnuRun"));
    const auto item = [&](QMenu *m, const char *name, const char *caption, const QKeySequence &key, auto slot) {
        QAction *a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(m_fileMenu, "mnuFileOpen", "ﾌｧｲﾙの追加(&A)", QKeySequence(Qt::CTRL | Qt::Key_O), &frmMain::addFile);
    item(m_fileMenu, "mnuFileDelete", "ﾌｧｲﾙの削除(&D)", QKeySequence(Qt::Key_Delete), &frmMain::deleteRows);
    m_fileMenu->addSeparator();
    item(m_fileMenu, "mnuFileAllSelect", "すべて選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), &frmMain::selectAll);
    // Opens the same in-place editor as the edit key, so the new name passes through the
    // itemChanged handler below and its check.
    item(m_fileMenu, "mnuFileNameChange", "名称の変更(&M)", QKeySequence(), [this] {
        if (QTreeWidgetItem *i = m_list->currentItem())
            m_list->editItem(i, ShowName);
    });
    item(m_fileMenu, "mnuFileTextView", "ﾌｧｲﾙ内容を表示(&V)", QKeySequence(), &frmMain::showContents);
    item(m_fileMenu, "mnuFileLog", "ﾛｸﾞの表示(&L)", QKeySequence(), &frmMain::showLog);
    m_fileMenu->addSeparator();
    item(m_fileMenu, "mnuFileSave", "ﾌｧｲﾙ一覧 保存(&S)", QKeySequence(), &frmMain::saveList);
    m_fileMenu->addSeparator();
    item(m_fileMenu, "mnuFileExit", "閉じる(&X)", QKeySequence(), &QDialog::close);
    item(setting, "mnuSetEnvironment", "ｵﾌﾟｼｮﾝ(&O)", QKeySequence(), &frmMain::showOptions);
    item(runMenu, "mnuRunStart", "開始(&S)", QKeySequence(Qt::CTRL | Qt::Key_S), &frmMain::run);
    m_stopMenu = item(runMenu, "mnuRunStop", "中断(&B)", QKeySequence(), &frmMain::stop);
    m_stopMenu->setVisible(false);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    // Images of 16 x 16, as the tool bar's image list holds them: every button and the check box fit
    // in the window's default width.
    bar->setIconSize(QSize(16, 16));
    const auto button = [&](const char *key, const char *tip, QStyle::StandardPixmap icon, auto slot) {
        QAction *a = bar->addAction(style()->standardIcon(icon), QString::fromUtf8(tip));
        a->setObjectName(QString::fromLatin1(key));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // These actions are disabled while a run is on. The stop button is kept out of the list
    // because EnableControls() switches it the opposite way.
    m_idleActions = {
        button("New", "追加 (Ctrl+O)", QStyle::SP_FileIcon, &frmMain::addFile),
        button("Delete", "削除 (Delete)", QStyle::SP_TrashIcon, &frmMain::deleteRows),
        button("Save", "設定の保存", QStyle::SP_DialogSaveButton, &frmMain::saveList),
        button("Up", "上へ", QStyle::SP_ArrowUp, [this] { MoveSelectedRow(QStringLiteral("Up")); }),
        button("Down", "下へ", QStyle::SP_ArrowDown, [this] { MoveSelectedRow(QStringLiteral("Down")); }),
        button("Option", "ｵﾌﾟｼｮﾝ", QStyle::SP_FileDialogDetailedView, &frmMain::showOptions),
        button("Run", "開始 (Ctrl+S)", QStyle::SP_MediaPlay, &frmMain::run),
    };
    m_stopAction = button("Stop", "中断", QStyle::SP_MediaStop, &frmMain::stop);
    m_stopAction->setEnabled(false);
    m_idleActions.push_back(button("TextView", "ﾃｷｽﾄ ﾋﾞｭｰｱ で開く", QStyle::SP_FileDialogContentsView, &frmMain::showContents));
    m_idleActions.push_back(button("Calc", "電卓", QStyle::SP_ComputerIcon, &frmMain::showCalculator));
    m_idleActions.push_back(button("Log", "保存したﾛｸﾞの表示", QStyle::SP_FileDialogInfoView, &frmMain::showLog));
    m_idleActions.push_back(button("Exit", "閉じる", QStyle::SP_DialogCloseButton, &QDialog::close));
    m_overWrite = new QCheckBox(QStringLiteral("重複するときは上書きする(&O)"), bar);
    m_overWrite->setObjectName(QStringLiteral("chkOverWrite"));
    m_overWrite->setToolTip(QStringLiteral("同一の納品ﾃﾞｰﾀが既存のとき、上書きして取り込む"));
    bar->addWidget(m_overWrite);
    layout->addWidget(bar);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvwFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click does not start editing; only the edit key and the menu's rename command do.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("ｻｲｽﾞ"), QStringLiteral("更新日時"), QStringLiteral("名前"),
                             QStringLiteral("ﾌｫﾙﾀﾞ名"), QStringLiteral("ﾌﾙﾊﾟｽ名")});
    // Widths are stored in twips, 1440 to the inch, so they do not depend on the screen: 1500
    // twips are 100 pixels at 96 dots per inch.
    const int widths[] = {userInt("ListWidth1", 2500), userInt("ListWidth2", 1000), userInt("ListWidth3", 1500),
                          userInt("ListWidth4", 1500), userInt("ListWidth5", 2800)};
    // A column the clerk never sized is wide enough for its header and, the update column, for a
    // date and time in the list's font (the design widths were measured in another font).
    const int margin = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 8;
    for (int c = 0; c < 5; ++c) {
        int width = vbform::twipsToPixelsX(widths[c], this);
        const QString name = QStringLiteral("ListWidth%1").arg(c + 1);
        // An empty setting means no width was ever saved. queryClose() stores all five, so after
        // the first completed close the stored widths apply as they are.
        if (modRegistry::GetUserSetting(Section, name).isEmpty()) {
            width = std::max(width, m_list->header()->sectionSizeHint(c));
            if (c == UpDate)
                width = std::max(width, m_list->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + margin);
        }
        m_list->setColumnWidth(c, width);
    }
    m_list->setColumnHidden(FullPath, true);
    layout->addWidget(m_list, 1);
    // itemChanged also fires for changes made by code, which m_filling keeps out. After an edit
    // the row already shows the new text, so the old name is taken from the user role and put back
    // if renameRow() refuses. The flag is raised around that too, or restoring would count as
    // another rename.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *i, int column) {
        if (m_filling || column != ShowName)
            return;
        const QString old = i->data(ShowName, Qt::UserRole).toString();
        if (!renameRow(m_list->indexOfTopLevelItem(i), i->text(ShowName))) {
            m_filling = true;
            i->setText(ShowName, old);
            m_filling = false;
        }
    });
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *i) {
        if (isDimmed(i))
            vbmsg::Beep();
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu is the edit menu itself with its close entry hidden. exec() returns only
    // when the popup has gone, so the entry is back before the menu bar shows the menu again.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QAction *exitItem = findChild<QAction *>(QStringLiteral("mnuFileExit"));
        exitItem->setVisible(false);
        m_fileMenu->exec(m_list->viewport()->mapToGlobal(pos));
        exitItem->setVisible(true);
    });

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbrStatus"));
    m_status = new QLabel(status);
    m_status->setMinimumWidth(std::min(m_list->columnWidth(0), vbform::twipsToPixelsX(3000, this)));
    status->addWidget(m_status);
    m_bar = new ProgressPicture(status);
    m_bar->setObjectName(QStringLiteral("barPass"));
    m_bar->setMinimumHeight(16);
    status->addWidget(m_bar, 1);
    m_bar->hide();
    layout->addWidget(status);

    // Position and size are set before the window state, so a maximized or minimized window has
    // the stored normal rectangle to return to.
    setGeometry(vbform::twipsToPixelsX(userInt("MainLeft", 1000), this), vbform::twipsToPixelsY(userInt("MainTop", 1000), this),
                vbform::twipsToPixelsX(userInt("MainWidth", 8000), this), vbform::twipsToPixelsY(userInt("MainHeight", 6500), this));
    const int state = userInt("WindowState", 0);
    if (state == 2)
        setWindowState(Qt::WindowMaximized);
    else if (state == 1)
        setWindowState(Qt::WindowMinimized);
    setMinimumSize(vbform::twipsToPixelsX(5300, this), vbform::twipsToPixelsY(5000, this));
}

frmMain::~frmMain() = default;

// A saved path that is no longer a regular file still gets a row, without file information, so the
// clerk sees that it is gone. If reading fails, the message is shown and the window remains usable
// with an empty or partial list.
void frmMain::loadSavedFiles()
{
    try {
        for (const SavedTakeInFile &r : LoadTakeInFiles(*m_ctx.db())) {
            const QFileInfo f(r.filePath);
            if (f.isFile())
                AddFileRow(f, r.showName, QString());
            else
                AddFileRow(std::nullopt, r.showName, r.filePath);
        }
    } catch (const NlError &e) {
        vbmsg::MsgBox(e.description() + QStringLiteral("(") + QString::number(e.number()) + QStringLiteral(")"),
                      vbmsg::vbExclamation, windowTitle(), this);
    }
    // Loading is no edit by the clerk. From here on adding, deleting, renaming or moving a row
    // marks the list as changed, and closing then asks whether to save.
    m_listChanged = false;
}

// Without file information the row is built from fullPath; with it, fullPath is ignored and the
// absolute path is stored. The caller sets m_listChanged, since loading uses this method as well.
void frmMain::AddFileRow(const std::optional<QFileInfo> &file, const QString &showName, const QString &fullPath)
{
    m_filling = true;
    auto *i = new QTreeWidgetItem;
    i->setText(ShowName, showName);
    // The second copy of the name is what a refused rename goes back to.
    i->setData(ShowName, Qt::UserRole, showName);
    // An empty file is dimmed like a missing one, as there is nothing in it to take in. The state
    // is fixed here and is not looked up again when the file changes later.
    const bool dimmed = !file || file->size() == 0;
    i->setData(ShowName, DimmedRole, dimmed);
    i->setFlags(i->flags() | Qt::ItemIsEditable);
    i->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
    if (!file) {
        i->setIcon(ShowName, style()->standardIcon(QStyle::SP_DialogDiscardButton));
        i->setText(UpDate, QStringLiteral("< 削除 >"));
        i->setText(Name, fullPath.mid(fullPath.lastIndexOf(u'/') + 1));
        i->setText(Folder, folderOf(fullPath));
        i->setText(FullPath, fullPath);
    } else {
        i->setIcon(ShowName, style()->standardIcon(dimmed ? QStyle::SP_FileLinkIcon : QStyle::SP_FileIcon));
        // Digits are grouped in threes, so 1234567 bytes show as 1,234,567.
        i->setText(Size, vb::FormatNumber(double(file->size()), QStringLiteral("#,##0")));
        const QDateTime m = file->lastModified();
        i->setText(UpDate, vb::ShortDate(m.date()) + u' ' + m.time().toString(QStringLiteral("H:mm:ss")));
        i->setText(Name, file->fileName());
        i->setText(Folder, folderOf(file->absoluteFilePath()));
        i->setText(FullPath, file->absoluteFilePath());
    }
    // Dimmed rows go to the end, unselected. A row with data goes to the top and is selected at
    // once, ready for the next run; selecting must follow the insertion, as an item outside a tree
    // has no selection.
    if (dimmed) {
        for (int c = 0; c < 6; ++c)
            i->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        m_list->addTopLevelItem(i);
    } else {
        m_list->insertTopLevelItem(0, i);
        i->setSelected(true);
    }
    m_filling = false;
}

// Compares the stored path text exactly, so callers pass an absolute path. Two spellings of one
// file, such as through a link, count as two files.
bool frmMain::IsFileListed(const QString &path) const
{
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->text(FullPath) == path)
            return true;
    return false;
}

bool frmMain::isDimmed(QTreeWidgetItem *item) const
{
    return item->data(ShowName, DimmedRole).toBool();
}

// The refusal is asked before the existence check, because a path that does not exist yet is
// created further down. A file made here is empty, so its row comes out dimmed.
void frmMain::addFile()
{
    const QString path = vbmsg::GetOpenFileName(this, QStringLiteral("取り込み ﾌｧｲﾙ の選択"), QString(),
                                                QStringLiteral("受信 (ﾃｷｽﾄ) ﾌｧｲﾙ|*.000;*.DAT;*.TAT;*.TXT|EDI ﾃﾞｰﾀ|*.EDI|すべてのﾌｧｲﾙ|*.*"));
    if (path.isEmpty())
        return;
    // The database's files and the work files are neither listed nor made (made: a companion file
    // the database engine has not created yet).
    if (const QString refusal = refusalOfInput(path); !refusal.isEmpty()) {
        vbmsg::MsgBox(refusal, vbmsg::vbExclamation, QStringLiteral("ﾌｧｲﾙの追加"), this);
        return;
    }
    QFileInfo f(path);
    if (!f.exists()) {
        // Made empty through the one door for the files a clerk names; one that came meanwhile keeps
        // what it holds.
        try {
            clerkfile::writeClerkFile(path, QByteArray(), clerkfile::ClerkWrite::Append, QStringLiteral("JORVGETD"));
        } catch (const NlError &e) {
            vbmsg::MsgBox(e.description() + QStringLiteral("(%1)").arg(e.number()), vbmsg::vbExclamation,
                          QStringLiteral("ﾌｧｲﾙの追加 - (%1)").arg(e.number()), this);
            return;
        }
        // QFileInfo caches what it has read; without the refresh the new file would still count as
        // missing.
        f.refresh();
    }
    if (IsFileListed(f.absoluteFilePath())) {
        vbmsg::MsgBox(QStringLiteral("既に選択されています"), vbmsg::vbExclamation, QStringLiteral("ﾌｧｲﾙの追加"), this);
        return;
    }
    // The name proposed for a new row is the file name in parentheses, as (a.txt); the clerk can
    // rename it afterwards.
    AddFileRow(f, QStringLiteral("(") + f.fileName() + QStringLiteral(")"), path);
    m_listChanged = true;
}

// Asks for each selected row separately. Cancel ends the loop but does not bring back rows already
// removed: with Yes, No, Cancel on three rows, the first is gone and two stay. Only the list
// changes, neither the files nor, until it is saved, the database.
void frmMain::deleteRows()
{
    for (int r = 0; r < m_list->topLevelItemCount();) {
        QTreeWidgetItem *i = m_list->topLevelItem(r);
        if (!i->isSelected()) {
            ++r;
            continue;
        }
        const int answer = vbmsg::MsgBox(QStringLiteral("「") + i->text(ShowName) + QStringLiteral("」 を ﾘｽﾄ から削除してよろしいですか"),
                                         vbmsg::vbYesNoCancel | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                         QStringLiteral("削除の確認"), this);
        if (answer == vbmsg::vbCancel)
            return;
        if (answer == vbmsg::vbYes) {
            // Taking the item out hands it to the caller, so it is deleted here. The index stays,
            // as the next row has moved up into this place.
            delete m_list->takeTopLevelItem(r);
            m_listChanged = true;
        } else {
            ++r;
        }
    }
}

// Also takes the selection away from dimmed rows that had it, as a run would skip them anyway.
void frmMain::selectAll()
{
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        m_list->topLevelItem(r)->setSelected(!isDimmed(m_list->topLevelItem(r)));
}

// Called after an in-place edit, when the cell already shows the new text. On success the cell and
// the stored copy agree again; on refusal neither is touched and the caller restores the cell. A
// row number outside the list gives false without a message.
bool frmMain::renameRow(int row, const QString &name)
{
    QTreeWidgetItem *i = m_list->topLevelItem(row);
    if (!i)
        return false;
    if (const auto refusal = refuseShowName(name)) {
        vbmsg::MsgBox(*refusal, vbmsg::vbExclamation, QStringLiteral("名称の変更"), this);
        return false;
    }
    m_filling = true;
    i->setText(ShowName, name);
    i->setData(ShowName, Qt::UserRole, name);
    m_filling = false;
    m_listChanged = true;
    return true;
}

// Moves the current row by one place, and only if it is selected as well. A key other than Up
// means down.
void frmMain::MoveSelectedRow(const QString &key)
{
    QTreeWidgetItem *current = m_list->currentItem();
    if (!current || !current->isSelected())
        return;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->text(ShowName) != current->text(ShowName))
            m_list->topLevelItem(r)->setSelected(false);
    const int i = m_list->indexOfTopLevelItem(current);
    const int to = key == QLatin1String("Up") ? i - 1 : i + 1;
    // The first row cannot go up nor the last one down; the list then does not count as changed.
    if (to < 0 || to >= m_list->topLevelItemCount())
        return;
    m_filling = true;
    // The target index holds for the list without the moved row. Moving row 2 down gives 3: once
    // it is out, the former row 3 stands at 2, and inserting at 3 puts the moved row behind it.
    // Removal drops the selection, so it is set again.
    QTreeWidgetItem *moved = m_list->takeTopLevelItem(i);
    m_list->insertTopLevelItem(to, moved);
    moved->setSelected(true);
    m_list->setCurrentItem(moved);
    m_filling = false;
    m_listChanged = true;
}

void frmMain::startViewer(const QString &path)
{
    startTextViewer(m_ctx.establish().TextViewer, path, this, windowTitle());
}

// Starts the viewer once for each selected row, dimmed ones included.
void frmMain::showContents()
{
    for (QTreeWidgetItem *i : m_list->selectedItems())
        startViewer(i->text(FullPath));
}

void frmMain::showLog()
{
    const QString path = vbmsg::GetOpenFileName(this, QStringLiteral("ﾛｸﾞ ﾌｧｲﾙ の選択"), m_ctx.sharedFolder() + QStringLiteral("/Takein.log"),
                                                QStringLiteral("ﾛｸﾞ ﾌｧｲﾙ|*.log|すべてのﾌｧｲﾙ|*.*"));
    if (!path.isEmpty())
        startViewer(path);
}

void frmMain::showCalculator()
{
    if (!nlprocess::startProgram(QStringLiteral("Calc")))
        vbmsg::MsgBox(QStringLiteral("ﾌﾟﾛｸﾞﾗﾑ [Calc] を起動できません(53)"), vbmsg::vbExclamation, windowTitle(), this);
}

// Returns true when nothing is pending as well, so queryClose() can read false as a failed save.
// After a failure m_listChanged stays set, and the clerk can try again.
bool frmMain::saveList()
{
    if (!m_listChanged)
        return true;
    std::vector<SavedTakeInFile> rows;
    // Rows are handed over in the order shown, with the hidden full path first and the display
    // name second.
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        rows.push_back({m_list->topLevelItem(r)->text(FullPath), m_list->topLevelItem(r)->text(ShowName)});
    try {
        SaveTakeInFiles(*m_ctx.db(), rows);
    } catch (const NlError &e) {
        vbmsg::MsgBox(e.description(), vbmsg::vbOKOnly, QString::number(e.number()), this);
        vbmsg::MsgBox(QStringLiteral("保存できません") + CrLf + QStringLiteral("処理は取り消されました"), vbmsg::vbCritical,
                      QStringLiteral("ﾌｧｲﾙ一覧の保存 - ") + QString::number(e.number()), this);
        return false;
    }
    m_listChanged = false;
    return true;
}

void frmMain::showOptions()
{
    ShowOptions(m_ctx, this);
}

// Does nothing when no row with data is selected. The stop flag and the overwrite answer are
// cleared first, or those of the previous run would carry over into this one.
void frmMain::run()
{
    m_ctx.OverwriteChoice = 0;
    m_ctx.StopRequested = false;
    int selected = 0;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        QTreeWidgetItem *i = m_list->topLevelItem(r);
        if (i->isSelected() && isDimmed(i))
            i->setSelected(false);
        selected += i->isSelected();
    }
    if (selected == 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // From here m_running is true, so the events processed below can deliver a click on the stop
    // button but cannot close the window.
    EnableControls(false);
    setStatusText(QStringLiteral("自動削除処理中....."));
    // The view is borrowed for the run and given back at the end.
    TakeInView *previous = m_ctx.view;
    m_ctx.view = this;
    if (AutoDeleteDeliveryData(m_ctx)) {
        QApplication::processEvents();
        // A stop during the automatic deletion ends the run without a result window. A stop during
        // the files below only leaves the loop, and the result so far is still shown.
        if (!m_ctx.StopRequested) {
            m_ctx.SelectionCleared = false;
            const bool overWrite = m_overWrite->isChecked();
            m_ctx.ResultText.clear();
            m_ctx.leftLinesFiles.clear();
            m_ctx.CustomerErrorCount = 0;
            m_ctx.CustomerRecordsInRun = 0;
            for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
                // Lets a click on the stop button arrive before the next file begins.
                QApplication::processEvents();
                if (m_ctx.StopRequested)
                    break;
                QTreeWidgetItem *i = m_list->topLevelItem(r);
                if (!i->isSelected())
                    continue;
                m_ctx.ResultText += CrLf + i->text(ShowName);
                // Record numbers count within one file, while the result text and the customer
                // counters above run on over all files.
                m_ctx.CurrentRecordNo = 0;
                const QString path = i->text(FullPath);
                if (inputExists(path)) {   // what is no file of data is refused by the take-in, named
                    try {
                        // A result other than 0 takes the row out of the selection; with 0 or
                        // after an exception it stays selected. The exception is caught for this
                        // file alone, so the following files still get their turn.
                        if (TakeInFile(m_ctx, path, overWrite, i->text(ShowName)) != 0)
                            i->setSelected(false);
                    } catch (const std::exception &e) {
                        reportFailure(QStringLiteral("取り込み処理....."), e);
                    }
                } else {
                    // A file that has vanished since it was listed is noted in the result text and
                    // does not stop the run.
                    m_ctx.ResultText += CrLf + QString(80, u'-') + CrLf + path + CrLf + QStringLiteral("<< ﾌｧｲﾙ がありません >>") + CrLf;
                }
            }
            // The wait cursor is lifted while the clerk reads the windows below, and set again
            // after them so that the restore at the end of the method has its counterpart on both
            // paths.
            QApplication::restoreOverrideCursor();
            // The error notice needs both customer errors in this run and a log on disk; a log
            // left from earlier runs does not bring it up.
            if (m_ctx.CustomerErrorCount > 0 && QFile::exists(errorLogPath(m_ctx))) {
                dlgError notice(errorLogPath(m_ctx), m_ctx.establish().TextViewer, this);
                notice.exec();
            }
            frmResult result(this);
            result.folder = m_ctx.sharedFolder();
            result.setText(m_ctx.ResultText);
            result.exec();
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    m_ctx.view = previous;
    m_ctx.SelectionCleared = false;
    setStatusText(QString());
    EnableControls(true);
    QApplication::restoreOverrideCursor();
}

// Only raises the flag; the work ends where it next looks at it. The button is disabled at once to
// show that the click was taken.
void frmMain::stop()
{
    m_ctx.StopRequested = true;
    m_stopAction->setEnabled(false);
    m_stopMenu->setEnabled(false);
}

// Called with false when a run starts and true when it ends. Besides the controls it sets
// m_running, on which closeEvent() and reject() rely.
void frmMain::EnableControls(bool enabled)
{
    m_running = !enabled;
    m_stopAction->setEnabled(!enabled);
    m_stopMenu->setVisible(!enabled);
    m_stopMenu->setEnabled(!enabled);
    for (QAction *a : m_idleActions)
        a->setEnabled(enabled);
    m_overWrite->setEnabled(enabled);
    m_list->setEnabled(enabled);
    for (const char *name : {"mnuFile", "mnuSetting", "mnuRun"})
        if (auto *m = findChild<QMenu *>(QString::fromLatin1(name)))
            m->setEnabled(enabled);
    m_bar->setVisible(!enabled);
}

// An NlError is shown as its description with the number in parentheses; other exceptions have
// only their what() text, read in the local encoding.
void frmMain::reportFailure(const QString &title, const std::exception &e)
{
    const auto *err = dynamic_cast<const NlError *>(&e);
    vbmsg::MsgBox(err ? err->description() + QStringLiteral("(") + QString::number(err->number()) + QStringLiteral(")")
                      : QString::fromLocal8Bit(e.what()),
                  vbmsg::vbCritical, title, this);
}

void frmMain::setStatusText(const QString &text)
{
    m_status->setText(text);
}

void frmMain::setProgress(double fraction)
{
    m_bar->draw(fraction);
}

// Reached through the context's view during a run; handling events here lets the window repaint
// and the stop button work inside a long file.
void frmMain::processEvents()
{
    QApplication::processEvents();
}

void frmMain::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
}

// Only the refusal during a run is handled here. Asking about unsaved changes is left to reject(),
// or the clerk would be asked twice.
void frmMain::closeEvent(QCloseEvent *e)
{
    if (m_running) {
        vbmsg::Beep();
        e->ignore();
        return;
    }
    // Ends in reject(), the one closing path; the event is ignored when the window stays.
    QDialog::closeEvent(e);
}

// The menu, the tool bar, the title bar and Escape all arrive here, so the check for a run and the
// question about saving hold for each of them.
void frmMain::reject()
{
    if (m_running || !queryClose())
        return;
    QDialog::reject();
}

// Returns false when the window must stay: after Cancel, or after Yes when saving failed. No drops
// the changes to the list and lets the window close.
bool frmMain::queryClose()
{
    if (m_listChanged) {
        const int answer = vbmsg::MsgBox(QStringLiteral("ﾌｧｲﾙ一覧が変更されています") + CrLf + CrLf + QStringLiteral("変更内容を保存しますか"),
                                         vbmsg::vbYesNoCancel | vbmsg::vbQuestion | vbmsg::vbDefaultButton2, QStringLiteral("保存"), this);
        if (answer == vbmsg::vbCancel || (answer == vbmsg::vbYes && !saveList()))
            return false;
    }
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    saveUser("WindowState", state);
    // Only a normal window stores its rectangle. That of a maximized or minimized one would
    // replace the size the window should return to.
    if (state == 0) {
        const QRect g = geometry();
        saveUser("MainLeft", vbform::pixelsToTwipsX(g.x(), this));
        saveUser("MainTop", vbform::pixelsToTwipsY(g.y(), this));
        saveUser("MainWidth", vbform::pixelsToTwipsX(g.width(), this));
        saveUser("MainHeight", vbform::pixelsToTwipsY(g.height(), this));
    }
    // Columns count from 0 and settings from 1, so column 0 goes to ListWidth1. Pixels are turned
    // back into twips, matching what the constructor reads.
    for (int c = 0; c < 5; ++c)
        saveUser(("ListWidth" + std::to_string(c + 1)).c_str(), vbform::pixelsToTwipsX(m_list->columnWidth(c), this));
    return true;
}

}  // namespace Jorv_GetData
