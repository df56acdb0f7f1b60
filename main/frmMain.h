#pragma once
// The main window: toolbar, menus, the customer tree on the left, the delivery list on the right, a
// movable splitter between them and a status bar. Choosing a node tells the list what to show;
// every menu item, pop-up item and toolbar button runs one command (frmMainCommands.cpp).
#include "CustomerTree.h"
#include "CustomerTreeView.h"
#include "MainWindowRules.h"
#include "modLibraries.h"
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
namespace Jorv_DataView { class viewDelivery; }
namespace vbform { class ProgressPicture; }

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // Loads the window from the settings and initialises it: the tree is filled and the list shows
    // the chosen node's rows. Uses the process-wide environment and customers of mdlMain.
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Shows the window in the state the settings keep (normal, minimized or maximized). The list
    // shows the chosen node's rows once the window is on screen (firstListShown).
    void showLoaded();
    // True while the first list waits for the window to be shown.
    bool firstListPending() const { return m_listHeld; }

    // ---- tree and list ----
    void BuildCustomerTree();
    QString SelectedCustomerKey() const;
    void ShowUnusedBranch(bool shown);
    void LayoutMainWindow(int &split);
    void RefreshDataList();
    // The node choice: the list shows what the node stands for; a right click shows its pop-up.
    void ChooseNode(QTreeWidgetItem *node);
    bool IsProcessableSelection(bool showMessage);

    // ---- events of tree and list (the widgets raise them; tests call them) ----
    void treeMouseDown(int button, QTreeWidgetItem *node);
    void treeNodeClick(QTreeWidgetItem *node);
    void treeCollapse(QTreeWidgetItem *node);
    void dropOnTree(QTreeWidgetItem *target, CustomerTreeView::DropSource source);
    void listMouseDown(int button);
    void listClick();
    void listDblClick();
    void listRecordCount(qint32 count);

    // ---- commands ----
    void cmdTakeIn();
    void cmdNewRow();
    void cmdEditRows();
    void cmdSelectAll();
    void cmdPrinterSettings();
    void cmdPrintDelivery();
    void cmdPrintLabel();
    void cmdPrintLog();
    void cmdDeleteRows();
    void cmdManage();
    void cmdExit();
    void cmdSATOSet();
    void cmdSATOEnabled();
    void cmdViewToolbar();
    void cmdViewToolbarCaption();
    void cmdViewUnUsed();
    void cmdViewRootAll();
    void cmdViewFontCustom();
    void cmdViewFontData();
    void cmdViewRefresh();
    void cmdCustomers();
    void cmdCompany();
    void cmdArticles();
    void cmdOptions();
    void cmdAbout();
    void cmdHelp();
    void cmdCustomEdit();
    void cmdEditNew();
    void cmdEditDelete();
    void cmdCustomUnused();
    void cmdDustClear();
    void cmdDustUndo();
    void toolbarButtonClick(const QString &key);
    void PrintDeliveryJob(mainlib::PrintMode mode, bool withLabels);
    void PrintLabelJob(mainlib::PrintMode mode);
    void EditSelectedCustomer();
    void ChooseControlFont(QWidget *control);

    // ---- parts, for the commands and for tests ----
    CustomerTreeView *tree() const { return m_tree; }
    Jorv_DataView::viewDelivery *list() const { return m_list; }
    QAction *action(const QString &name) const { return m_actions.value(name, nullptr); }
    QAction *toolButton(const QString &key) const { return m_buttons.value(key, nullptr); }
    QToolBar *toolbar() const { return m_toolbar; }
    QMenu *menu(const QString &name) const { return m_menus.value(name, nullptr); }
    QLabel *statusPanel(int index) const;   // 1 to 4
    int splitPoint() const { return m_split; }
    int lastButton() const { return m_lastButton; }
    const maintree::ListChoice &lastChoice() const { return m_lastChoice; }

    // How a pop-up menu is shown (tests record it instead): the menu with its default item.
    std::function<void(QMenu *menu, QAction *defaultAction)> popupPresenter;
    // The delete dialog: the number of rows in, 0 cancel, 1 dust box, 2 delete directly out.
    std::function<int(int rowCount)> deleteDialog;

signals:
    // The shut-down sequence has run.
    void unloaded();
    // The list has been filled for the first time, after the window was shown.
    void firstListShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createToolbar();
    void createStatusBar();
    void createClient();
    void loadSettings();
    void initialise();
    void showFirstList();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption, void (frmMain::*command)(),
                       const QKeySequence &shortcut = QKeySequence());
    void showPopup(QMenu *menu, QAction *defaultAction);
    void showNodePopup(QTreeWidgetItem *node);
    void setCaptions(bool on);
    void layoutNow();
    void updateClock();
    void shutDown();
    // Runs a customer command; an error is shown with its number and the customers are read again
    // from the database, so that tree, collection and database agree.
    void runCustomerCommand(const QString &title, const std::function<void()> &command);
    void reloadCustomers();
    void guarded(const std::function<void()> &command);
    QTreeWidgetItem *chosenNode() const;
    QString chosenKey() const;
    int selectedRowCount() const;
    void enableLibraryCommands();

    CustomerTreeView *m_tree = nullptr;
    Jorv_DataView::viewDelivery *m_list = nullptr;
    QWidget *m_client = nullptr;
    QFrame *m_imgSplitter = nullptr;
    QFrame *m_picSplitter = nullptr;
    QToolBar *m_toolbar = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_panels[4] = {};
    vbform::ProgressPicture *m_workProgress = nullptr;   // in place of the first panel while rows are restored
    QTimer *m_clock = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QAction *> m_buttons;
    QHash<QString, QMenu *> m_menus;

    mainwindow::WindowSettings m_settings;
    int m_split = 2700;                 // twips
    bool m_splitterMoving = false;
    int m_lastButton = -1;
    bool m_listHeld = false;             // the window is built, not yet on screen: no list is read
    bool m_commandsAfterEvent = false;   // while the list's pop-up is open
    QString m_dragNodeKey;              // the node under the pointer at the last mouse-down, if a customer
    maintree::ListChoice m_lastChoice;
    bool m_unloaded = false;
};
