/*
 * Runs the main window: a customer tree on the left, the delivery list on the right, with menus,
 * toolbar and status bar around them. The constructor builds the widgets, loads the settings and
 * then switches off what the environment or the libraries do not offer. The first read of the list
 * is held back by m_listHeld until showLoaded has put the window on screen. From then on
 * ChooseNode turns the current tree node into a choice of rows and has the list read when that
 * choice changes. closeEvent runs shutDown once, which saves settings and releases the objects
 * shared through mdlMain::state().
 */
#include "frmMain.h"
#include "mdlMain.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "platform/registry/modRegistry.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/SettingsWriteBox.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using Jorv_DataView::viewDelivery;
using namespace maintree;

namespace {

// The splitter handle's width and the margin the grey bar keeps (twips).
constexpr int SplitterWidth = 60;

// The toolbar's pictures: a coloured plate with the command's first character.
QIcon toolImage(const QString &image)
{
    struct Plate {
        const char *name;
        QColor colour;
        QString glyph;
    };
    // Matched letter for letter with the image name of a tool button, not with its key: the plate
    // is "Takein" where the key is "TakeIn".
    static const Plate plates[] = {
        {"Takein", QColor(0x2e, 0x7d, 0x32), QStringLiteral("取")},
        {"Delete", QColor(0xc6, 0x28, 0x28), QStringLiteral("削")},
        {"Input", QColor(0x15, 0x65, 0xc0), QStringLiteral("入")},
        {"Delive", QColor(0x6a, 0x1b, 0x9a), QStringLiteral("納")},
        {"Label", QColor(0xef, 0x6c, 0x00), QStringLiteral("札")},
        {"DeliveLabel", QColor(0x45, 0x5a, 0x64), QStringLiteral("両")},
    };
    for (const Plate &p : plates) {
        if (image != QLatin1String(p.name))
            continue;
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(p.colour);
        painter.setPen(p.colour.darker(130));
        // The inset of 1.5 keeps the outline inside the 32 pixel picture, as the plate ends at
        // 30.5.
        painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
        painter.setPen(Qt::white);
        painter.setFont(vbform::makeFont(QStringLiteral("ＭＳ ゴシック"), 15, true));
        painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, p.glyph);
        return QIcon(pm);
    }
    // A name without a plate gives an empty icon, so the button shows its caption alone.
    return QIcon();
}

}  // namespace

// The order of these calls is needed. The settings are applied to the tree, the list and the menu
// check marks, so those come first; initialise comes last because it hides and disables what the
// others created and builds the tree with the saved view options.
frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(vbform::twips(this, 8745), vbform::twipsToPixelsY(6510, this));
    // Stands for "nothing listed yet". ChooseNode compares with it, and a node whose choice
    // differs from it gets its rows read.
    m_lastChoice = {QVariant(QStringLiteral("-")), QString()};
    popupPresenter = [](QMenu *menu, QAction *defaultAction) {
        // The default item stands highlighted, so Enter runs it.
        if (defaultAction)
            QTimer::singleShot(0, menu, [menu, defaultAction] { menu->setActiveAction(defaultAction); });
        // exec blocks until the menu closes. The zero timer above fires inside its event loop,
        // when the menu is already up and can highlight an item.
        menu->exec(QCursor::pos());
    };

    createClient();
    createMenus();
    createToolbar();
    createStatusBar();
    loadSettings();
    initialise();
}

frmMain::~frmMain() = default;

// ---- building the window ----

QAction *frmMain::addAction(QMenu *menu, const QString &name, const QString &caption, void (frmMain::*command)(),
                            const QKeySequence &shortcut)
{
    // Creates a command and registers it under its name, by which action() finds it later, so
    // names have to be unique. A null menu leaves the action outside any menu, and a null command
    // gives an entry that runs nothing.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        // The shortcut works with the menu bar's menu closed and the pop-up menus hidden.
        QMainWindow::addAction(a);
    }
    if (command)
        connect(a, &QAction::triggered, this, [this, command] {
            // Read when the action fires, not when it is connected. listClick holds the flag while
            // its pop-up is open, so choices from the menu bar, the toolbar or a shortcut run at
            // once.
            if (!m_commandsAfterEvent) {
                guarded([&] { (this->*command)(); });
                return;
            }
            // Chosen from the list's pop-up: the command runs once the list has finished the click
            // that opened it, so rows it removes are not the rows that click ends on.
            QMetaObject::invokeMethod(this, [this, command] { guarded([&] { (this->*command)(); }); },
                                      Qt::QueuedConnection);
        });
    if (menu)
        menu->addAction(a);
    m_actions.insert(name, a);
    return a;
}

// Builds the menu bar and the two pop-up menus. Other methods reach the entries by object name
// alone, so renaming one here means changing the names used in loadSettings, initialise,
// enableLibraryCommands and showNodePopup.
void frmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    // Registers the menu twice: in m_menus for opening it as a pop-up, and its menu action in
    // m_actions, so a whole submenu can be hidden or disabled like a single command, as initialise
    // does with mnuSATO.
    const auto newMenu = [&](QMenu *owner, const QString &name, const QString &caption) {
        auto *m = new QMenu(caption, this);
        m->setObjectName(name);
        if (owner)
            owner->addMenu(m);
        m_menus.insert(name, m);
        m_actions.insert(name, m->menuAction());
        return m;
    };

    QMenu *file = newMenu(nullptr, QStringLiteral("mnuFile"), QStringLiteral("納品ﾃﾞｰﾀ(&F)"));
    bar->addMenu(file);
    addAction(file, QStringLiteral("mnuFileOpen"), QStringLiteral("取り込み(&O)"), &frmMain::cmdTakeIn,
              QKeySequence(Qt::CTRL | Qt::Key_G));
    file->addSeparator();
    addAction(file, QStringLiteral("mnuFileNew"), QStringLiteral("新規作成(&N)"), &frmMain::cmdNewRow,
              QKeySequence(Qt::CTRL | Qt::Key_N));
    addAction(file, QStringLiteral("mnuFileEdit"), QStringLiteral("入力(&E)"), &frmMain::cmdEditRows,
              QKeySequence(Qt::CTRL | Qt::Key_I));
    addAction(file, QStringLiteral("mnuEditSelectAll"), QStringLiteral("すべて選択(&A)"), &frmMain::cmdSelectAll,
              QKeySequence(Qt::CTRL | Qt::Key_A));
    file->addSeparator();
    addAction(file, QStringLiteral("mnuFilePrintSet"), QStringLiteral("印刷の設定(&S)"), &frmMain::cmdPrinterSettings);
    QMenu *print = newMenu(file, QStringLiteral("mnuFilePrint"), QStringLiteral("印刷(&P)"));
    addAction(print, QStringLiteral("mnuFilePrintDelivery"), QStringLiteral("納品書の印刷(&D)"),
              &frmMain::cmdPrintDelivery, QKeySequence(Qt::CTRL | Qt::Key_P));
    addAction(print, QStringLiteral("mnuFilePrintDLabel"), QStringLiteral("荷札の印刷(&L)"), &frmMain::cmdPrintLabel,
              QKeySequence(Qt::CTRL | Qt::Key_L));
    addAction(file, QStringLiteral("mnuFilePrintLog"), QStringLiteral("印刷履歴(&H)"), &frmMain::cmdPrintLog);
    file->addSeparator();
    addAction(file, QStringLiteral("mnuFileDelete"), QStringLiteral("削除(&D)"), &frmMain::cmdDeleteRows,
              QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    addAction(file, QStringLiteral("mnuFileManage"), QStringLiteral("ﾃﾞｰﾀの管理(&M)"), &frmMain::cmdManage);
    file->addSeparator();
    addAction(file, QStringLiteral("mnuFileClose"), QStringLiteral("終了(&X)"), &frmMain::cmdExit);

    QMenu *sato = newMenu(nullptr, QStringLiteral("mnuSATO"), QStringLiteral("ﾗﾍﾞﾙﾌﾟﾘﾝﾀ(&O)"));
    bar->addMenu(sato);
    addAction(sato, QStringLiteral("mnuSATOSet"), QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ の設定(&S)"), &frmMain::cmdSATOSet);
    sato->addSeparator();
    QAction *satoEnabled = addAction(sato, QStringLiteral("mnuSATOEnabled"), QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ を使用する(&U)"),
                                     &frmMain::cmdSATOEnabled);
    satoEnabled->setCheckable(true);
    // setChecked does not emit triggered, so setting the mark does not run the command. initialise
    // replaces this value with the stored one when label-printer printing is available.
    satoEnabled->setChecked(true);

    QMenu *view = newMenu(nullptr, QStringLiteral("mnuView"), QStringLiteral("表示(&V)"));
    bar->addMenu(view);
    // The marks start checked. loadSettings relies on that for the button captions, where one
    // trigger has to mean switching them off.
    const auto checked = [](QAction *a) {
        a->setCheckable(true);
        a->setChecked(true);
        return a;
    };
    checked(addAction(view, QStringLiteral("mnuViewToolbar"), QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), &frmMain::cmdViewToolbar));
    checked(addAction(view, QStringLiteral("mnuViewToolbarCaption"), QStringLiteral("ﾎﾞﾀﾝの文字(&C)"),
                      &frmMain::cmdViewToolbarCaption));
    // Has no command behind it and is hidden; the name can still be looked up.
    addAction(view, QStringLiteral("mnuViewStatusBar"), QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&B)"), nullptr)->setVisible(false);
    view->addSeparator();
    checked(addAction(view, QStringLiteral("mnuViewUnUsed"), QStringLiteral("未使用得意先(&U)"), &frmMain::cmdViewUnUsed));
    checked(addAction(view, QStringLiteral("mnuViewRootAll"), QStringLiteral("「得意先」選択時 全件表示(&A)"),
                      &frmMain::cmdViewRootAll));
    view->addSeparator();
    QMenu *font = newMenu(view, QStringLiteral("mnuViewFont"), QStringLiteral("ﾌｫﾝﾄ(&F)"));
    addAction(font, QStringLiteral("mnuViewFontCustom"), QStringLiteral("得意先(&C)"), &frmMain::cmdViewFontCustom);
    addAction(font, QStringLiteral("mnuViewFontData"), QStringLiteral("納品ﾃﾞｰﾀ 一覧(&P)"), &frmMain::cmdViewFontData);
    view->addSeparator();
    addAction(view, QStringLiteral("mnuViewRefresh"), QStringLiteral("最新の情報に更新(&R)"), &frmMain::cmdViewRefresh,
              QKeySequence(Qt::Key_F5));

    QMenu *data = newMenu(nullptr, QStringLiteral("mnuData"), QStringLiteral("設定(&M)"));
    bar->addMenu(data);
    addAction(data, QStringLiteral("mnuDatafrmMaker"), QStringLiteral("得意先情報(&H)"), &frmMain::cmdCustomers);
    addAction(data, QStringLiteral("mnuDataCompany"), QStringLiteral("会社情報(&C)"), &frmMain::cmdCompany);
    data->addSeparator();
    addAction(data, QStringLiteral("mnuDataArticle"), QStringLiteral("品名ﾏｽﾀ(&A)"), &frmMain::cmdArticles);
    data->addSeparator()->setVisible(false);
    addAction(data, QStringLiteral("mnuViewOptions"), QStringLiteral("ｵﾌﾟｼｮﾝ(&O)..."), &frmMain::cmdOptions)
        ->setVisible(false);

    QMenu *help = newMenu(nullptr, QStringLiteral("mnuHelp"), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    bar->addMenu(help);
    addAction(help, QStringLiteral("mnuHelpContents"), QStringLiteral("目次(&C)"), &frmMain::cmdHelp)->setVisible(false);
    addAction(help, QStringLiteral("mnuHelpSearchForHelpOn"), QStringLiteral("ﾄﾋﾟｯｸの検索(&S)..."), &frmMain::cmdHelp)
        ->setVisible(false);
    help->addSeparator()->setVisible(false);
    addAction(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"), &frmMain::cmdAbout);

    // The pop-up menus: not in the menu bar.
    QMenu *custom = newMenu(nullptr, QStringLiteral("mnuCustom"), QStringLiteral("得意先 ﾎﾟｯﾌﾟｱｯﾌﾟ"));
    addAction(custom, QStringLiteral("mnuCustomEdit"), QStringLiteral("編集(&E)"), &frmMain::cmdCustomEdit);
    // The two separators of this menu get names so that showNodePopup can hide them together with
    // the entries they divide.
    QAction *dummy1 = custom->addSeparator();
    dummy1->setObjectName(QStringLiteral("mnuCustomDummy1"));
    m_actions.insert(dummy1->objectName(), dummy1);
    addAction(custom, QStringLiteral("mnuEditNew"), QStringLiteral("新規(&N)"), &frmMain::cmdEditNew);
    addAction(custom, QStringLiteral("mnuEditDelete"), QStringLiteral("削除(&D)"), &frmMain::cmdEditDelete);
    QAction *dummy2 = custom->addSeparator();
    dummy2->setObjectName(QStringLiteral("mnuCustomDummy2"));
    m_actions.insert(dummy2->objectName(), dummy2);
    addAction(custom, QStringLiteral("mnuCustomUnused"), QStringLiteral("使用する/しない(&U)"), &frmMain::cmdCustomUnused);

    // Opened from two places: the dust box node in the tree, and the rows listed while that node
    // is chosen.
    QMenu *dust = newMenu(nullptr, QStringLiteral("mnuDust"), QStringLiteral("ごみ箱 ﾎﾟｯﾌﾟｱｯﾌﾟ"));
    addAction(dust, QStringLiteral("mnuDustClear"), QStringLiteral("ごみ箱を空にする"), &frmMain::cmdDustClear);
    dust->addSeparator();
    addAction(dust, QStringLiteral("mnuDustUndo"), QStringLiteral("元に戻す"), &frmMain::cmdDustUndo);
}

void frmMain::createToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("tbToolBar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->toggleViewAction()->setVisible(false);
    // Without this a right click on the toolbar would offer Qt's own list of bars, which could
    // hide the toolbar behind the back of the mnuViewToolbar check mark. The line above takes away
    // the toolbar's own entry for the same reason.
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // Creates the buttons in the order of the table in mainwindow, so a new button is added there.
    // It needs a case in toolbarButtonClick as well, since the key is what is passed on.
    for (const mainwindow::ToolButton &b : mainwindow::toolButtons()) {
        switch (b.kind) {
        case mainwindow::ToolButton::Kind::Separator:
            m_toolbar->addSeparator();
            break;
        case mainwindow::ToolButton::Kind::Placeholder:
            m_placeholder = new QWidget(m_toolbar);
            m_placeholder->setFixedWidth(vbform::twips(this, 200));
            m_toolbar->addWidget(m_placeholder);
            break;
        case mainwindow::ToolButton::Kind::Button: {
            auto *a = new QAction(toolImage(b.image), b.caption, this);
            a->setObjectName(QStringLiteral("tb") + b.key);
            // The longer description stands in when a button has no tooltip of its own.
            a->setToolTip(b.toolTip.isEmpty() ? b.description : b.toolTip);
            a->setStatusTip(b.description);
            // Copied for the lambda, which runs long after the loop variable has gone.
            const QString key = b.key;
            connect(a, &QAction::triggered, this, [this, key] { guarded([&] { toolbarButtonClick(key); }); });
            m_toolbar->addAction(a);
            m_buttons.insert(b.key, a);
            break;
        }
        }
    }
}

void frmMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    bar->setSizeGripEnabled(true);
    // The index counts from 0, while the object names count from 1, as statusPanel does: index 0
    // is "Panel1".
    const auto panel = [&](int index, const QString &text, const QString &tip, int stretch, int minTwips) {
        auto *l = new QLabel(text, bar);
        l->setObjectName(QStringLiteral("Panel%1").arg(index + 1));
        l->setToolTip(tip);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(vbform::twips(this, minTwips));
        l->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(l, stretch);
        m_panels[index] = l;
    };
    // This panel alone has a stretch factor, so it takes the spare width and the other three keep
    // to what they need.
    panel(0, QStringLiteral("ｽﾃｰﾀｽ"), QString(), 1, 1500);
    panel(1, QString(), QStringLiteral("表示行数"), 0, 1500);
    panel(2, QString(), QStringLiteral("今日の日付"), 0, 1300);
    panel(3, QString(), QStringLiteral("現在の時刻"), 0, 900);
    m_workProgress = new vbform::ProgressPicture(bar, true);
    m_workProgress->setObjectName(QStringLiteral("picWorkProgress"));
    m_workProgress->setMinimumWidth(vbform::twips(this, 1500));
    m_workProgress->hide();
    // Put in front of the panels with the same stretch as the first one, so the bar appears where
    // that panel was when the two are swapped during a long operation.
    bar->insertPermanentWidget(0, m_workProgress, 1);
    m_panels[2]->setAlignment(Qt::AlignCenter);
    m_panels[3]->setAlignment(Qt::AlignCenter);
    // Date and time panels keep the clock as the status bar's own panels did.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &frmMain::updateClock);
    m_clock->start();
    // Fills date and time at once; otherwise both panels would stay blank until the first tick a
    // second later.
    updateClock();
}

void frmMain::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[2]->setText(now.toString(QStringLiteral("yyyy/MM/dd")));
    // The hour has no leading zero, so five past nine reads "9:05".
    m_panels[3]->setText(now.toString(QStringLiteral("H:mm")));
}

QLabel *frmMain::statusPanel(int index) const
{
    // Counts from 1: 1 gives the status text and 4 the time, while 0 or 5 gives null.
    return index >= 1 && index <= 4 ? m_panels[index - 1] : nullptr;
}

// Creates the tree, the splitter handle, the list and the grey drag bar as children of one client
// widget. None of them gets a Qt layout; LayoutMainWindow places them.
void frmMain::createClient()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);

    m_tree = new CustomerTreeView(m_client);
    // The tree asks for the key each time it needs it, so it sees what the latest mouse press
    // stored.
    m_tree->dragNodeKey = [this] { return m_dragNodeKey; };
    connect(m_tree, &CustomerTreeView::mouseDown, this, &frmMain::treeMouseDown);
    connect(m_tree, &CustomerTreeView::nodeClick, this, &frmMain::treeNodeClick);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &frmMain::treeCollapse);
    connect(m_tree, &CustomerTreeView::dropped, this, &frmMain::dropOnTree);

    m_imgSplitter = new QFrame(m_client);
    m_imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    m_imgSplitter->setCursor(Qt::SplitHCursor);
    m_imgSplitter->installEventFilter(this);

    m_list = new viewDelivery(m_client);
    m_list->setObjectName(QStringLiteral("lvwData"));
    // Stores the button for the Click handler, whose own signal does not tell which button it was.
    connect(m_list, &viewDelivery::MouseDown, this, [this](int button, int, float, float) { listMouseDown(button); });
    connect(m_list, &viewDelivery::Click, this, &frmMain::listClick);
    connect(m_list, &viewDelivery::DblClick, this, &frmMain::listDblClick);
    connect(m_list, &viewDelivery::RecordCount, this, &frmMain::listRecordCount);
    // A long row operation shows its bar in the status bar's first panel while the window paints.
    connect(m_list, &viewDelivery::WorkProgress, this, [this](qint32 done, qint32 total) {
        m_panels[0]->hide();
        m_workProgress->show();
        // A total of 0 draws an empty bar and avoids a division by zero; 50 of 200 gives 0.25.
        m_workProgress->draw(total > 0 ? double(done) / total : 0, true);
    });
    connect(m_list, &viewDelivery::WorkEnded, this, [this] {
        m_workProgress->hide();
        m_panels[0]->show();
    });

    m_picSplitter = new QFrame(m_client);
    m_picSplitter->setObjectName(QStringLiteral("picSplitter"));
    m_picSplitter->setAutoFillBackground(true);
    QPalette grey = m_picSplitter->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    m_picSplitter->setPalette(grey);
    // Visible only while the splitter is dragged; the real handle stays in place until the button
    // is released.
    m_picSplitter->hide();

    // Installed last, because a resize seen by the filter lays out the tree, the handle and the
    // list, and all three have to exist by then.
    m_client->installEventFilter(this);
}

// ---- load and initialisation ----

void frmMain::loadSettings()
{
    // Applies what shutDown saved last time. It runs before the tree is built, so the check marks
    // set here already decide which customers appear.
    mdlMain::MainState &s = mdlMain::state();
    // 1. Caption and the list's environment.
    s.mainTitle = modRegistry::GetMachineSetting(QString(), QStringLiteral("Title5"), QStringLiteral("Nalo"));
    m_list->setEnvironment(s.environment);
    setWindowTitle(s.mainTitle);

    // 2. Position, size and state; the button captions.
    m_settings = mainwindow::loadWindowSettings();
    // Position and size are stored in twips and converted back for the present screen. move takes
    // the frame's corner and resize the inner size, the same pair that shutDown writes.
    move(vbform::twips(this, m_settings.left), vbform::twipsToPixelsY(m_settings.top, this));
    resize(vbform::twips(this, m_settings.width), vbform::twipsToPixelsY(m_settings.height, this));
    setMinimumSize(vbform::twips(this, mainwindow::MinWidth), vbform::twipsToPixelsY(mainwindow::MinHeight, this));
    // Triggered and not merely unchecked, so that the command itself runs and takes the captions
    // off the buttons. This works because createMenus left the mark checked, and one trigger turns
    // it off.
    if (!m_settings.buttonName)
        action(QStringLiteral("mnuViewToolbarCaption"))->trigger();

    // 3. The splitter.
    m_split = m_settings.splitPoint;

    // 4. View check marks.
    action(QStringLiteral("mnuViewUnUsed"))->setChecked(m_settings.unusedCustoms);
    // Setting the mark does not run its command. Nothing needs reading again here, since the tree
    // and the list are still empty.
    action(QStringLiteral("mnuViewRootAll"))->setChecked(m_settings.viewRoot);

    // 5. Fonts.
    m_tree->setFont(vbform::makeFont(m_settings.customName, m_settings.customSize, m_settings.customBold,
                                     m_settings.customItalic));
    m_list->setFont(vbform::makeFont(m_settings.dataName, m_settings.dataSize, m_settings.dataBold,
                                     m_settings.dataItalic));
}

void frmMain::initialise()
{
    mdlMain::MainState &s = mdlMain::state();
    // The environment must be in place before the window is constructed; it is used here without a
    // check.
    nlEnvironment &env = *s.environment;

    // 1. Without label printing there is no label command.
    if (!env.LabelPrint()) {
        toolButton(QStringLiteral("Label"))->setVisible(false);
        toolButton(QStringLiteral("DeliveryLable"))->setVisible(false);
        action(QStringLiteral("mnuFilePrintDLabel"))->setVisible(false);
        // Also makes the next step skip its test for the add-in, and step 4 then hides the
        // label-printer menu.
        env.setSATOLabelPrint(false);
    }
    // 2. The label-printer add-in must be installed for its printing.
    if (env.SATOLabelPrint()) {
        // Creating an object is the test. A missing factory, a null result and an exception all
        // count as not installed.
        bool installed = false;
        try {
            if (const auto &create = mainlib::libraries().createSato)
                installed = create() != nullptr;
        } catch (...) {
            installed = false;
        }
        if (!installed)
            env.setSATOLabelPrint(false);
    }
    // 3. The Qor edition enters no new rows.
    if (env.QorOption()) {
        action(QStringLiteral("mnuFileNew"))->setEnabled(false);
        // Replaces the title that loadSettings took from the machine settings.
        setWindowTitle(QStringLiteral("Nalo（Qor版）"));
    }
    // 4. The label-printer menu.
    if (env.SATOLabelPrint())
        action(QStringLiteral("mnuSATOEnabled"))->setChecked(env.Printing()->Label()->SATOEnabled());
    else
        action(QStringLiteral("mnuSATO"))->setVisible(false);

    // Comes after the edition's limits and only disables, so a command switched off above stays
    // off even when its library is there.
    enableLibraryCommands();

    // 5. The tree and the list; the list's rows are read once the window is on screen (showLoaded).
    m_lastChoice = {QVariant(QStringLiteral("-")), QString()};
    m_list->setLabel(env.LabelPrint());
    // Set before the tree is built. BuildCustomerTree ends in ChooseNode, which returns at once
    // while this is set, so the node becomes current without its rows being read.
    m_listHeld = true;
    BuildCustomerTree();
}

// Disables each command whose library has no factory, in the menus and on the toolbar alike.
// Nothing is enabled here, so the order relative to other limits does not matter as long as none
// of them enables anything.
void frmMain::enableLibraryCommands()
{
    const mainlib::Libraries &lib = mainlib::libraries();
    // A name without an action is passed over, and on being true leaves the action as it is.
    const auto enable = [this](const QStringList &names, bool on) {
        for (const QString &n : names)
            if (QAction *a = action(n); a && !on)
                a->setEnabled(false);
    };
    const auto enableButtons = [this](const QStringList &keys, bool on) {
        for (const QString &k : keys)
            if (QAction *a = toolButton(k); a && !on)
                a->setEnabled(false);
    };
    enable({QStringLiteral("mnuFileOpen")}, bool(lib.createTakeIn));
    enableButtons({QStringLiteral("TakeIn")}, bool(lib.createTakeIn));
    enable({QStringLiteral("mnuFileNew"), QStringLiteral("mnuFileEdit")}, bool(lib.createInput));
    enableButtons({QStringLiteral("Input")}, bool(lib.createInput));
    enable({QStringLiteral("mnuFilePrint"), QStringLiteral("mnuFilePrintDelivery"), QStringLiteral("mnuFilePrintDLabel")},
           bool(lib.createPrinting));
    enableButtons({QStringLiteral("Delivery"), QStringLiteral("Label"), QStringLiteral("DeliveryLable")},
                  bool(lib.createPrinting));
    enable({QStringLiteral("mnuFilePrintLog")}, bool(lib.createPrintLog));
    enable({QStringLiteral("mnuFileManage")}, bool(lib.createCooperation));
    enable({QStringLiteral("mnuSATOSet")}, bool(lib.createSato));
}

// Shows the window in its saved state: 1 minimized, 2 maximized, anything else normal, the numbers
// that shutDown writes. It then arranges the first read of the list.
void frmMain::showLoaded()
{
    switch (m_settings.windowState) {
    case 1: showMinimized(); break;
    case 2: showMaximized(); break;
    default: show(); break;
    }
    // Called once more after showing, when the client area has the size the window really got.
    layoutNow();
    if (!m_listHeld)
        return;
    // The window first, then its rows: the list is filled after the window has been exposed and
    // painted (at once when it stays minimized and is never exposed).
    QWindow *handle = windowHandle();
    // A window that is not exposed yet waits for its Expose event in eventFilter; in the other
    // cases a zero timer is enough.
    if (!handle || handle->isExposed() || isMinimized())
        QTimer::singleShot(0, this, &frmMain::showFirstList);
    else
        handle->installEventFilter(this);
}

void frmMain::showFirstList()
{
    // Several Expose events may each have queued a call before the first one ran. The first clears
    // the flag, and later ones end here.
    if (!m_listHeld)
        return;
    // Has to be cleared before ChooseNode, which refuses to read while it is set.
    m_listHeld = false;
    if (QWindow *handle = windowHandle())
        handle->removeEventFilter(this);
    ChooseNode(chosenNode());
    // Sent after the list has been told to show its rows.
    emit firstListShown();
}

// ---- layout and splitter ----

void frmMain::LayoutMainWindow(int &split)
{
    // The client area lies between toolbar and status bar already; errors of a layout change nothing.
    const int width = vbform::pixelsToTwipsX(m_client->width(), this);
    const int height = vbform::pixelsToTwipsY(m_client->height(), this);
    // The sums are done in twips. The split that comes back may differ from the one asked for, and
    // it is written into the caller's variable, which for layoutNow is m_split.
    const mainwindow::Layout l = mainwindow::layoutMainWindow(split, width, height, 0, 0, SplitterWidth);
    split = l.split;
    const auto place = [this](QWidget *w, const mainwindow::Rect &r) {
        // At least one pixel each way, so a very small window does not give a widget an empty or
        // negative size.
        w->setGeometry(vbform::twips(this, r.left), vbform::twipsToPixelsY(r.top, this), qMax(1, vbform::twips(this, r.width)), qMax(1, vbform::twipsToPixelsY(r.height, this)));
    };
    place(m_tree, l.tree);
    place(m_imgSplitter, l.splitter);
    // At 15 twips a pixel the 60 twips make 4 pixels, which is also the lower limit, so the handle
    // can still be grabbed where the conversion gives less. It follows place, which would
    // otherwise set the width again.
    m_imgSplitter->setFixedWidth(qMax(4, vbform::twips(this, SplitterWidth)));
    place(m_list, l.list);
}

void frmMain::layoutNow() { LayoutMainWindow(m_split); }

// Serves three objects: the window handle while the first list is held back, the client widget for
// its resizes, and the splitter handle for dragging. Press, move and release on the handle are
// consumed; other events go on to the base class.
bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (m_listHeld && watched == windowHandle() && event->type() == QEvent::Expose) {
        // Painting follows this event at once; the list is read after it.
        if (windowHandle()->isExposed())
            QTimer::singleShot(0, this, &frmMain::showFirstList);
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched == m_client && event->type() == QEvent::Resize) {
        // A minimized window keeps its split; laying it out then could squeeze the split to fit a
        // client area nobody sees.
        if (!isMinimized())
            layoutNow();
    } else if (watched == m_imgSplitter) {
        const int width = vbform::pixelsToTwipsX(m_client->width(), this);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The drag bar starts on top of the handle, half as wide but at least 2 pixels.
            m_picSplitter->setGeometry(m_imgSplitter->x(), m_imgSplitter->y(), qMax(2, m_imgSplitter->width() / 2),
                                       qMax(1, m_imgSplitter->height() - vbform::twipsToPixelsY(20, this)));
            m_picSplitter->show();
            // The bar travels over the tree and the list, so it has to lie above both.
            m_picSplitter->raise();
            m_splitterMoving = true;
            return true;
        case QEvent::MouseMove:
            if (m_splitterMoving) {
                const auto *me = static_cast<QMouseEvent *>(event);
                // The mouse position is relative to the handle, which does not move during the
                // drag, so adding the handle's x gives the place within the client area.
                // clampSplit then keeps it in the permitted range.
                const int x = mainwindow::clampSplit(
                    vbform::pixelsToTwipsX(m_imgSplitter->x() + int(me->position().x()), this), width);
                m_picSplitter->move(vbform::twips(this, x), m_picSplitter->y());
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (m_splitterMoving) {
                // Taken from the drag bar, whose place has already been clamped. A press without a
                // movement leaves it where the handle was.
                m_split = vbform::pixelsToTwipsX(m_picSplitter->x(), this);
                layoutNow();
                m_picSplitter->hide();
                m_splitterMoving = false;
            }
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- the tree ----

QTreeWidgetItem *frmMain::chosenNode() const { return m_tree->currentItem(); }
QString frmMain::chosenKey() const { return CustomerTreeView::keyOf(chosenNode()); }
int frmMain::selectedRowCount() const { return m_list->SelectedCount(); }

// Builds the whole tree again and keeps the chosen node where possible. The choice is remembered
// by key, because clearing the tree destroys the items themselves.
void frmMain::BuildCustomerTree()
{
    mdlMain::MainState &s = mdlMain::state();
    const QString remembered = m_tree->topLevelItemCount() == 0 || !chosenNode() ? RootKey : chosenKey();
    m_tree->clearNodes();
    const bool showUnused = action(QStringLiteral("mnuViewUnUsed"))->isChecked();
    // Without a customer collection the tree is still built, from an empty set of customers.
    const std::vector<nlCustomPtr> customers = s.customs ? s.customs->NewEnum() : std::vector<nlCustomPtr>{};
    for (const TreeNode &n : buildNodes(customers, showUnused))
        m_tree->addNode(n);

    QTreeWidgetItem *root = m_tree->node(RootKey);
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
    // The remembered node may be missing, for instance when its customer was deleted or unused
    // customers are now hidden. The first top-level node is then chosen.
    QTreeWidgetItem *again = m_tree->node(remembered);
    if (!again)
        again = m_tree->topLevelItem(0);
    m_tree->setCurrentItem(again);
    // Passes the choice on to the list. If it equals the last one the rows are not read again, so
    // a caller that needs fresh rows uses RefreshDataList.
    ChooseNode(again);
}

QString frmMain::SelectedCustomerKey() const
{
    QTreeWidgetItem *node = chosenNode();
    const QString key = CustomerTreeView::keyOf(node);
    // The fixed nodes, such as the root or the dust box, stand for no customer and give an empty
    // key.
    if (!node || isFixedNode(key))
        return QString();
    // A sub-code node belongs to the customer above it, so the parent's key is the one wanted.
    if (key.contains(SubCodeSuffix))
        return StripNodeSuffix(CustomerTreeView::parentKeyOf(node));
    return StripNodeSuffix(key);
}

// Adds or removes the branch without rebuilding the tree, so the other nodes keep their state.
void frmMain::ShowUnusedBranch(bool shown)
{
    if (!shown) {
        m_tree->removeNode(UnUsedKey);
        return;
    }
    // With the branch already there, going on would add its customers a second time.
    if (m_tree->node(UnUsedKey))
        return;
    // The branch goes in before its customers, as they are attached to it by its key.
    m_tree->addNode(unusedBranchNode());
    mdlMain::MainState &s = mdlMain::state();
    if (!s.customs)
        return;
    for (const nlCustomPtr &c : s.customs->NewEnum())
        if (c->UnUsed())
            m_tree->addNode(customerNode(*c, UnUsedKey));
}

// Reads the last choice again even though it has not changed, which is what ChooseNode leaves out.
void frmMain::RefreshDataList()
{
    if (m_listHeld)
        return;   // the first list is read once the window is shown
    m_list->ShowData(m_lastChoice.customID, m_lastChoice.fullCode, false);
    m_list->Refresh();
}

// The single way from a tree node to the rows on screen: key and parent key become a customer ID,
// then a ListChoice, and the list is read when that differs from m_lastChoice. A click with button
// 2 afterwards opens the node's pop-up.
void frmMain::ChooseNode(QTreeWidgetItem *node)
{
    if (!node || m_listHeld)
        return;   // before the window is shown, the node stays current and is listed then
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString key = CustomerTreeView::keyOf(node);
    const QString parentKey = CustomerTreeView::parentKeyOf(node);
    // An empty text stands for "no customer"; the fixed nodes keep it, and choiceForNode decides
    // by their key.
    QVariant customerID = QString();
    if (!isFixedNode(key)) {
        // For a sub-code node the customer is its parent; for a customer node it is the node
        // itself.
        const QString customerKey = key.contains(SubCodeSuffix) ? StripNodeSuffix(parentKey) : StripNodeSuffix(key);
        try {
            if (mdlMain::state().customs)
                customerID = mdlMain::state().customs->Item(customerKey)->CustomID();
        } catch (...) {
            // A node whose customer has gone shows nothing until the next rebuild.
            customerID = QString();
        }
    }
    const ListChoice choice =
        choiceForNode(key, parentKey, action(QStringLiteral("mnuViewRootAll"))->isChecked(), customerID);
    // Choosing the same node twice, or rebuilding the tree around it, does not read the rows
    // again.
    if (!sameChoice(choice, m_lastChoice)) {
        m_lastChoice = choice;
        m_list->ShowData(choice.customID, choice.fullCode, false);
        m_list->Refresh();
    }
    QApplication::restoreOverrideCursor();

    if (m_lastButton == 2) {
        // Reset before the menu opens, so a later call that comes from a rebuild and not from a
        // click does not open it again.
        m_lastButton = -1;
        showNodePopup(node);
    }
}

// Opens a menu through popupPresenter, which can be replaced; with an empty one no menu appears. A
// null default action is allowed and leaves no entry bold.
void frmMain::showPopup(QMenu *menu, QAction *defaultAction)
{
    menu->setDefaultAction(defaultAction);
    if (popupPresenter)
        popupPresenter(menu, defaultAction);
    // The default item is bold for this pop-up only; "納品ﾃﾞｰﾀ" in the menu bar is the same menu.
    menu->setDefaultAction(nullptr);
}

// One menu serves the root, customers in use and unused customers. popupFor names the case from
// the node's key and those of its parent and grandparent, unsuitable entries are hidden, and the
// menu is shown.
void frmMain::showNodePopup(QTreeWidgetItem *node)
{
    const QString key = CustomerTreeView::keyOf(node);
    const QString parentKey = CustomerTreeView::parentKeyOf(node);
    // Empty for a node without a parent.
    const QString grandParentKey = node->parent() ? CustomerTreeView::parentKeyOf(node->parent()) : QString();
    QMenu *custom = menu(QStringLiteral("mnuCustom"));
    const QStringList items = {QStringLiteral("mnuCustomEdit"), QStringLiteral("mnuCustomDummy1"),
                               QStringLiteral("mnuEditNew"),    QStringLiteral("mnuEditDelete"),
                               QStringLiteral("mnuCustomDummy2"), QStringLiteral("mnuCustomUnused")};
    // Sets all six entries each time: those named are hidden, the others are made visible, so
    // nothing is left over from an earlier case.
    const auto showOnly = [&](const QStringList &hidden) {
        for (const QString &n : items)
            action(n)->setVisible(!hidden.contains(n));
    };
    switch (popupFor(key, parentKey, grandParentKey)) {
    case Popup::None:
        return;
    case Popup::RootNewOnly:
        showOnly({QStringLiteral("mnuCustomEdit"), QStringLiteral("mnuCustomDummy1"), QStringLiteral("mnuEditDelete"),
                  QStringLiteral("mnuCustomDummy2"), QStringLiteral("mnuCustomUnused")});
        showPopup(custom, nullptr);
        break;
    case Popup::DustBox:
        showPopup(menu(QStringLiteral("mnuDust")), action(QStringLiteral("mnuDustClear")));
        // Returns without the reset at the end, because the customer menu was not touched.
        return;
    case Popup::CustomerInUse:
        showOnly({QStringLiteral("mnuEditDelete")});
        showPopup(custom, action(QStringLiteral("mnuCustomEdit")));
        break;
    case Popup::CustomerUnused:
        showOnly({QStringLiteral("mnuEditNew")});
        showPopup(custom, action(QStringLiteral("mnuCustomEdit")));
        break;
    }
    // The menu has closed by now, and all its entries are made visible again for the next use.
    showOnly({});
}

// No chosen node counts as processable. Callers that merely want to pick a menu pass false and get
// the answer without a message.
bool frmMain::IsProcessableSelection(bool showMessage)
{
    QTreeWidgetItem *node = chosenNode();
    const bool ok = !node || isProcessableNode(CustomerTreeView::keyOf(node), CustomerTreeView::parentKeyOf(node));
    if (!ok && showMessage)
        vbmsg::MsgBox(QStringLiteral("ごみ箱 または 未使用得意先 の中にある ﾃﾞｰﾀ は処理できません"), vbmsg::vbInformation,
                      QStringLiteral("処理対象ﾁｪｯｸ..."), this);
    return ok;
}

void frmMain::treeMouseDown(int button, QTreeWidgetItem *node)
{
    // Kept for ChooseNode, which opens a pop-up after button 2.
    m_lastButton = button;
    const QString key = CustomerTreeView::keyOf(node);
    // Fixed nodes leave the key empty, as they are not to be dragged.
    m_dragNodeKey = node && !isFixedNode(key) ? key : QString();
}

void frmMain::treeNodeClick(QTreeWidgetItem *node)
{
    // Made current first, because the pop-up's commands ask chosenNode which node they are for.
    if (node && m_tree->currentItem() != node)
        m_tree->setCurrentItem(node);
    ChooseNode(node);
}

void frmMain::treeCollapse(QTreeWidgetItem *node)
{
    // A chosen node that goes out of sight hands the choice to the collapsed node, so the list never
    // shows the rows of a node the user cannot see.
    for (QTreeWidgetItem *n = chosenNode() ? chosenNode()->parent() : nullptr; node && n; n = n->parent())
        if (n == node) {
            m_tree->setCurrentItem(node);
            break;
        }
    // Also true when the loop has just moved the choice here: with a sub-code chosen, collapsing
    // its customer shows the customer's rows. If the collapsed node was chosen all along,
    // ChooseNode finds the same choice and reads nothing.
    if (node && node == chosenNode())
        ChooseNode(node);
}

// Handles two kinds of drop. A node dragged within the tree moves a customer between used and
// unused; anything else is taken as rows from the list, which may go to the dust box alone.
void frmMain::dropOnTree(QTreeWidgetItem *target, CustomerTreeView::DropSource source)
{
    if (!target)
        return;
    const QString targetKey = CustomerTreeView::keyOf(target);
    if (source == CustomerTreeView::DropSource::Tree) {
        // The dragged node is looked up again by key, since the tree may have been rebuilt since
        // the mouse press.
        QTreeWidgetItem *dragged = m_tree->node(m_dragNodeKey);
        if (!dragged)
            return;
        const CustomerMove move =
            customerMoveFor(m_dragNodeKey, CustomerTreeView::parentKeyOf(dragged), targetKey);
        if (move == CustomerMove::None)
            return;
        // The command clears m_dragNodeKey on its way, so it works from a copy.
        const QString nodeKey = m_dragNodeKey;
        runCustomerCommand(QStringLiteral("移動"), [&] {
            nlCustoms &customs = *mdlMain::state().customs;
            const QString customerKey = StripNodeSuffix(nodeKey);
            const nlCustomPtr customer = customs.Item(customerKey);
            // Changes the customer object held in the collection before anything is stored. If
            // Update throws, runCustomerCommand reads the customers again and rebuilds the tree.
            customer->setUnUsed(move == CustomerMove::ToUnused);
            if (!customs.Update(customerKey)) {
                // Refused over another user's change: the tree shows the customers as they now are.
                m_dragNodeKey.clear();
                BuildCustomerTree();
                return;
            }
            // Asked before the node is removed, since taking out the current item changes which
            // one is current.
            const bool wasChosen = chosenKey() == nodeKey;
            m_tree->removeNode(nodeKey);
            m_dragNodeKey.clear();
            QTreeWidgetItem *moved =
                m_tree->addNode(customerNode(*customer, move == CustomerMove::ToUnused ? UnUsedKey : RootKey));
            // The chosen customer stays chosen in its new place; the list already shows its rows.
            if (wasChosen && moved)
                m_tree->setCurrentItem(moved);
        });
        return;
    }

    switch (rowDropFor(targetKey, chosenKey())) {
    case RowDrop::NotDustBox:
        vbmsg::MsgBox(QStringLiteral("納品ﾃﾞｰﾀは「ごみ箱」以外には移動できません"), vbmsg::vbExclamation,
                      QStringLiteral("移動"), this);
        return;
    case RowDrop::SameNode:
        vbmsg::MsgBox(QStringLiteral("移動元と移動先が同一のため移動できません"), vbmsg::vbExclamation,
                      QStringLiteral("移動"), this);
        return;
    case RowDrop::Ask:
        // The question names the number of selected rows and the target's caption. Any answer but
        // yes leaves the rows where they are.
        if (vbmsg::MsgBox(rowDropQuestion(selectedRowCount(), target->text(0)), vbmsg::vbYesNo | vbmsg::vbQuestion,
                          QStringLiteral("移動"), this)
            == vbmsg::vbYes)
            m_list->DustBox();
        return;
    }
}

// ---- the list ----

void frmMain::listMouseDown(int button) { m_lastButton = button; }

// Opens the pop-up for the listed rows after button 2. Rows that can be processed get the same
// menu as the menu bar's first one; in the dust box, at least one row has to be selected.
void frmMain::listClick()
{
    if (m_lastButton != 2)
        return;
    // Stays set while the menu is open. A command chosen there is thereby queued, and runs after
    // this handler has returned to the list.
    m_commandsAfterEvent = true;
    if (IsProcessableSelection(false))
        showPopup(menu(QStringLiteral("mnuFile")), action(QStringLiteral("mnuFileEdit")));
    else if (chosenKey() == DustBoxKey && selectedRowCount() >= 1)
        showPopup(menu(QStringLiteral("mnuDust")), nullptr);
    // Safe to clear although a chosen command may still be waiting, because the flag was read when
    // the action fired.
    m_commandsAfterEvent = false;
    m_lastButton = -1;
}

void frmMain::listDblClick() { cmdEditRows(); }

void frmMain::listRecordCount(qint32 count)
{
    m_panels[1]->setText(QStringLiteral("全 ") + QString::number(count) + QStringLiteral(" 件"));
}

// ---- commands ----

void frmMain::guarded(const std::function<void()> &command)
{
    // An error that a called library did not report itself is shown here; it never ends the program.
    try {
        // Commands run inside Qt slots, and exceptions must not pass through Qt's event loop, so
        // both catch blocks end the matter with a message. NlError comes first because showError
        // can use its details; other exceptions are reduced to a description.
        command();
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, windowTitle(), this);
    } catch (...) {
        vbmsg::MsgBox(currentNlError(QString()).description(), vbmsg::vbExclamation, windowTitle(), this);
    }
}

// ---- customer commands ----

void frmMain::reloadCustomers()
{
    // A failing reload is reported here and not passed on, so runCustomerCommand still gets to
    // rebuild the tree.
    try {
        if (mdlMain::state().customs)
            mdlMain::state().customs->GetAll();
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("得意先情報 - GetAll"), this);
    } catch (...) {
        vbmsg::MsgBox(currentNlError(QString()).description(), vbmsg::vbExclamation,
                      QStringLiteral("得意先情報 - GetAll"), this);
    }
}

void frmMain::runCustomerCommand(const QString &title, const std::function<void()> &command)
{
    // Success leaves at the return. After an error and its message, control falls through to the
    // reload, which drops changes that were made in memory but not stored.
    try {
        command();
        return;
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, title, this);
    } catch (const std::exception &e) {
        vbmsg::MsgBox(QString::fromLocal8Bit(e.what()), vbmsg::vbExclamation, title, this);
    }
    reloadCustomers();
    // Follows the reload, because the tree is built from the collection that was just read.
    BuildCustomerTree();
}

// ---- shut-down ----

void frmMain::closeEvent(QCloseEvent *event)
{
    // The close cannot be cancelled.
    if (!m_unloaded) {
        // Set before shutDown, which closes other windows and may let further events in; a second
        // close event must not release and save everything again.
        m_unloaded = true;
        shutDown();
    }
    event->accept();
    emit unloaded();
}

// The order counts: the list's settings are saved while its environment is still there, the other
// windows close before the objects they may use are released, and failed writes are reported last,
// when every setting has been written.
void frmMain::shutDown()
{
    // 1. The list's layout and font.
    vb::resumeNext([&] { m_list->PositionSave(); });
    // A step of its own, so trouble with saving the layout does not keep the font from being
    // saved.
    vb::resumeNext([&] {
        const QFont f = m_list->Font();
        mainwindow::saveListFont(vbform::storedFontName(f), f.pointSizeF(), f.bold(), f.italic());
    });

    // 2. Every other window of the program, the most recent first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Skips this window, whose own close is already under way, and windows that are not visible.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it != this && (*it)->isVisible())
            (*it)->close();

    // 3, 4. The customers, the environment, the database.
    mdlMain::ReleaseObjects();
    // Closed after ReleaseObjects, so the shared objects are let go while their database is still
    // open.
    mdlMain::CloseMainDatabase();

    // 5. Window settings; the position and size only of a normal window.
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    // The size comes from the inner geometry, while x() and y() below give the frame's corner.
    // loadSettings restores them with resize and move, which expect just that pair; mixing them
    // would shift the window by its frame at each start.
    const QRect g = geometry();
    mainwindow::saveWindowState(state, m_split, vbform::pixelsToTwipsX(x(), this), vbform::pixelsToTwipsY(y(), this),
                                vbform::pixelsToTwipsX(g.width(), this), vbform::pixelsToTwipsY(g.height(), this));
    // The check marks themselves hold the current view options, so they are read here and no
    // separate fields are kept.
    mainwindow::saveViewOptions(action(QStringLiteral("mnuViewToolbarCaption"))->isChecked(),
                                action(QStringLiteral("mnuViewUnUsed"))->isChecked(),
                                action(QStringLiteral("mnuViewRootAll"))->isChecked());
    const QFont tf = m_tree->font();
    mainwindow::saveTreeFont(vbform::storedFontName(tf), tf.pointSizeF(), tf.bold(), tf.italic());

    // 6. Where the program is (refused silently to ordinary users).
    modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("AppFolder"), mdlMain::programFolder());

    // A settings file that could not be written is told before the program ends (once a file).
    vbmsg::tellSettingsWriteFailures(mdlMain::state().mainTitle);
}
