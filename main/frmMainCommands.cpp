// The commands of the main window's menus, pop-up menus and toolbar.
#include "frmAbout.h"
#include "frmDelDialog.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "mdlMain.h"
#include "SUBMODULE/article/nlArticle.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "platform/printers/Printers.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include <QApplication>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

using Jorv_DataView::viewDelivery;
using namespace maintree;

namespace {

// Qt keeps override cursors on a stack, so each construction must be matched by one destruction.
// Holding the cursor in a local object pops it on early returns and exceptions too.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Dereferences the pointer without a test, so the environment must be set before a command that
// uses it runs.
nlEnvironment &environment() { return *mdlMain::state().environment; }

}  // namespace

// ---- 納品ﾃﾞｰﾀ ----

void frmMain::cmdTakeIn()
{
    // Without a factory for the take-in object the command ends here, before the database or the
    // list is touched.
    const auto &create = mainlib::libraries().createTakeIn;
    if (!create)
        return;
    {
        // The inner block destroys the take-in object before the database is reopened below.
        std::unique_ptr<mainlib::TakeInObject> takeIn = create();
        takeIn->ShowStart();
    }
    // A failed reopen has been reported and the previous database and customers stay; the tree and
    // the list then show what they hold.
    mdlMain::ReopenAfterTakeIn();
    // Back to the value the member has before any mouse press; the tree is built next and the list
    // last, since the list follows the chosen node.
    m_lastButton = -1;
    BuildCustomerTree();
    RefreshDataList();
}

void frmMain::cmdNewRow()
{
    const auto &create = mainlib::libraries().createInput;
    // The action's state is tested here because a direct call does not pass through the menu,
    // where Qt itself would block a disabled action.
    if (!create || !action(QStringLiteral("mnuFileNew"))->isEnabled())
        return;
    {
        std::unique_ptr<mainlib::InputObject> input = create();
        input->NewData();
    }
    RefreshDataList();
}

void frmMain::cmdEditRows()
{
    const auto &create = mainlib::libraries().createInput;
    if (!create)
        return;
    // With true a refusal is explained to the user; cmdDeleteRows passes false because a refused
    // selection has its own path there.
    if (!IsProcessableSelection(true))
        return;
    {
        std::unique_ptr<mainlib::InputObject> input = create();
        // A missing selection becomes an empty list, so InputData always gets a list.
        QStringList items = m_list->SelectedItems().value_or(QStringList());
        input->InputData(items);
    }
    RefreshDataList();
}

void frmMain::cmdSelectAll() { m_list->AllSelect(Jorv_DataView::isAll); }

void frmMain::cmdPrinterSettings() { environment().InputPrinter(); }

void frmMain::cmdPrintDelivery()
{
    if (IsProcessableSelection(true))
        PrintDeliveryJob(mainlib::ManualStart, false);
}

void frmMain::cmdPrintLabel()
{
    if (IsProcessableSelection(true))
        PrintLabelJob(mainlib::ManualStart);
}

void frmMain::cmdPrintLog()
{
    const auto &create = mainlib::libraries().createPrintLog;
    if (!create)
        return;
    std::unique_ptr<mainlib::PrintLogObject> log = create();
    log->setDbNalo(environment().dbNalo());
    log->ShowLog();
}

void frmMain::cmdDeleteRows()
{
    // With nothing selected the command ends before the wait cursor and before any question.
    // Otherwise the selection decides the path: processable rows get the delete dialog, with the
    // dust box as one choice, and other rows get a plain yes or no about permanent deletion.
    const int count = selectedRowCount();
    if (count == 0)
        return;
    WaitCursor wait;
    if (IsProcessableSelection(false)) {
        // A result other than 1 or 2 matches neither branch below, so a cancelled dialog (0)
        // leaves the rows alone.
        const int result = deleteDialog ? deleteDialog(count) : frmDelDialog::ask(this, count);
        if (result == 1)
            m_list->DustBox();
        else if (result == 2)
            m_list->Delete();
    } else {
        // The second button, No, is the default, so pressing Enter at once deletes nothing.
        if (vbmsg::MsgBox(QString::number(count) + QStringLiteral(" 件のﾃﾞｰﾀを完全に削除してよろしいですか"),
                          vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2, QStringLiteral("削除"), this)
            == vbmsg::vbYes)
            m_list->Delete();
    }
}

void frmMain::cmdManage()
{
    const auto &create = mainlib::libraries().createCooperation;
    if (!create)
        return;
    if (!IsProcessableSelection(true))
        return;
    // The keys are read once, before the message box opens. The number shown and the rows handed
    // to the export come from this same list, so they agree even if the selection changes
    // meanwhile.
    const QStringList keys = m_list->SelectedItems().value_or(QStringList());
    if (keys.isEmpty())
        return;
    vbmsg::MsgBox(QString::number(keys.size()) + QStringLiteral(" 件が退避対象に指定されています"), vbmsg::vbInformation,
                  QStringLiteral("ﾃﾞｰﾀ の管理"), this);
    std::unique_ptr<mainlib::CooperationObject> export_ = create();
    export_->setPathNaloDB(mdlMain::state().databasePath);
    // The run exports these keys, not whatever carries the Selected mark when "開始" is pressed.
    export_->setSelectedItems(keys);
    export_->ViewBackup();
}

void frmMain::cmdExit() { close(); }

// ---- ﾗﾍﾞﾙﾌﾟﾘﾝﾀ ----

void frmMain::cmdSATOSet()
{
    const auto &create = mainlib::libraries().createSato;
    if (!create)
        return;
    std::unique_ptr<mainlib::SatoObject> sato = create();
    sato->ShowSetting();
}

void frmMain::cmdSATOEnabled()
{
    // The check mark has flipped with the click.
    environment().Printing()->Label()->setSATOEnabled(action(QStringLiteral("mnuSATOEnabled"))->isChecked());
}

// ---- 表示 (each check mark has flipped with the click) ----

void frmMain::cmdViewToolbar()
{
    m_toolbar->setVisible(action(QStringLiteral("mnuViewToolbar"))->isChecked());
    layoutNow();
}

void frmMain::setCaptions(bool on)
{
    // Entries of another kind have no caption to switch, and a button without an action is
    // skipped.
    for (const mainwindow::ToolButton &b : mainwindow::toolButtons())
        if (b.kind == mainwindow::ToolButton::Kind::Button)
            if (QAction *a = toolButton(b.key))
                a->setText(on ? b.switchCaption : QString());
    // The toolbar passes its style on to its buttons, so the exceptions for single buttons below
    // must follow this call or they would be overwritten.
    m_toolbar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // Buttons without a picture keep their place as text buttons.
    for (const QString &key : {QStringLiteral("Option"), QStringLiteral("Help")})
        if (QWidget *w = m_toolbar->widgetForAction(toolButton(key)))
            if (auto *tb = qobject_cast<QToolButton *>(w))
                tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void frmMain::cmdViewToolbarCaption()
{
    setCaptions(action(QStringLiteral("mnuViewToolbarCaption"))->isChecked());
    // Handles the pending layout events first, so that layoutNow runs after the toolbar has taken
    // its new size.
    QCoreApplication::processEvents();
    layoutNow();
}

void frmMain::cmdViewUnUsed() { ShowUnusedBranch(action(QStringLiteral("mnuViewUnUsed"))->isChecked()); }

void frmMain::cmdViewRootAll()
{
    // Only when the root is the chosen node is it chosen again, which works out the list anew.
    // With another node chosen the list stays as it is.
    QCoreApplication::processEvents();
    if (chosenKey() == RootKey)
        ChooseNode(chosenNode());
}

void frmMain::cmdViewFontCustom() { ChooseControlFont(m_tree); }

void frmMain::cmdViewFontData() { ChooseControlFont(m_list); }

void frmMain::ChooseControlFont(QWidget *control)
{
    // QWidget's font functions are not virtual, so a call through the plain pointer would reach
    // only QWidget's own. The list is therefore read and set through its own type, here and below.
    const QFont current = control == m_list ? m_list->Font() : control->font();
    const std::optional<QFont> chosen = vbmsg::ChooseFont(this, current);
    if (!chosen)
        return;
    // Only name, size, bold and italic are carried over; an underline or strikeout picked in the
    // dialog is dropped.
    QFont f = vbform::makeFont(vbform::storedFontName(*chosen), chosen->pointSizeF(), chosen->bold(), chosen->italic());
    if (control == m_list)
        m_list->setFont(f);
    else
        control->setFont(f);
}

void frmMain::cmdViewRefresh()
{
    // The order below matters: the customers are read first, the tree is built from them, and the
    // list then follows the tree's chosen node.
    m_lastButton = -1;
    // Customers another program registered or changed since they were read are read again.
    reloadCustomers();
    BuildCustomerTree();
    RefreshDataList();
}

// ---- 設定 ----

void frmMain::cmdCustomers()
{
    runCustomerCommand(QStringLiteral("得意先情報"), [] { mdlMain::state().customs->ShowEdit(); });
    // Runs after a failed command too, because the customers have then been read again and the old
    // nodes may no longer match them.
    BuildCustomerTree();
}

void frmMain::cmdCompany() { environment().InputCompany(); }

void frmMain::cmdArticles()
{
    nlArticle article;
    article.setDbNalo(environment().dbNalo());
    article.ShowArticle(this);
}

void frmMain::cmdOptions()
{
    frmOptions options(this);
    options.exec();
}

// ---- ﾍﾙﾌﾟ ----

void frmMain::cmdAbout() { frmAbout::showAbout(this); }

void frmMain::cmdHelp()
{
    vbmsg::MsgBox(QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。"),
                  vbmsg::vbInformation, windowTitle(), this);
}

// ---- 得意先 ﾎﾟｯﾌﾟｱｯﾌﾟ ----

void frmMain::EditSelectedCustomer()
{
    // An empty key means that no customer is chosen, and there is nothing to edit. Rebuilding the
    // tree is left to the caller.
    const QString key = SelectedCustomerKey();
    if (key.isEmpty())
        return;
    runCustomerCommand(QStringLiteral("得意先の編集"), [&] { mdlMain::state().customs->Edit(key); });
}

void frmMain::cmdCustomEdit()
{
    EditSelectedCustomer();
    BuildCustomerTree();
}

void frmMain::cmdEditNew()
{
    runCustomerCommand(QStringLiteral("得意先の新規作成"), [] { mdlMain::state().customs->AddNew(nullptr); });
    BuildCustomerTree();
}

void frmMain::cmdEditDelete()
{
    const QString key = SelectedCustomerKey();
    if (key.isEmpty())
        return;
    // The lookup of the customer runs inside the command as well, so an error it raises is
    // reported and followed by a reload just like one from Delete.
    runCustomerCommand(QStringLiteral("得意先の削除"), [&] {
        nlCustoms &customs = *mdlMain::state().customs;
        const nlCustomPtr customer = customs.Item(key);
        const QString question = QStringLiteral("｢") + customer->CustomName()
                                 + QStringLiteral("｣ を削除してよろしいですか\r\n\r\nはい を選択すると、元には戻せなくなります");
        if (vbmsg::MsgBox(question, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                          QStringLiteral("得意先の削除"), this)
            == vbmsg::vbYes)
            customs.Delete(key);
    });
    BuildCustomerTree();
}

void frmMain::cmdCustomUnused()
{
    const QString key = SelectedCustomerKey();
    if (key.isEmpty())
        return;
    runCustomerCommand(QStringLiteral("使用する/しない"), [&] {
        nlCustoms &customs = *mdlMain::state().customs;
        const nlCustomPtr customer = customs.Item(key);
        // The flag is flipped on the object in memory before Update is called. If Update throws,
        // the reload after the error brings back the value the database holds.
        customer->setUnUsed(!customer->UnUsed());
        customs.Update(key);
    });
    BuildCustomerTree();
}

// ---- ごみ箱 ﾎﾟｯﾌﾟｱｯﾌﾟ ----

void frmMain::cmdDustClear()
{
    // The rows are selected before the question, so the user sees what would go. Answering No does
    // not undo this selection.
    m_list->AllSelect(Jorv_DataView::isAll);
    if (vbmsg::MsgBox(QStringLiteral("ごみ箱を空にしてよろしいですか\r\n\r\n(ごみ箱から削除すると元に戻せなくなります)"),
                      vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2, QStringLiteral("完全削除"), this)
        == vbmsg::vbYes)
        m_list->DustClear();
}

void frmMain::cmdDustUndo()
{
    if (selectedRowCount() >= 1)
        m_list->UnDustBox();
    else
        vbmsg::MsgBox(QStringLiteral("一覧から元に戻す ﾃﾞｰﾀ を選択してから実行してください"), vbmsg::vbInformation,
                      QStringLiteral("ごみ箱 - 元に戻す"), this);
}

// ---- toolbar ----

void frmMain::toolbarButtonClick(const QString &key)
{
    // The window takes no input while the command runs; its own dialogs do.
    m_client->setEnabled(false);
    // The three parts are disabled one by one and not the window itself, which stays the parent of
    // the dialogs the commands open.
    m_toolbar->setEnabled(false);
    menuBar()->setEnabled(false);
    try {
        // A key that matches no branch runs nothing, yet the parts are still enabled again below.
        // The print buttons make the same selection check as the menu commands but pass AutoStart
        // where those pass ManualStart.
        if (key == QLatin1String("TakeIn"))
            cmdTakeIn();
        else if (key == QLatin1String("Delete"))
            cmdDeleteRows();
        else if (key == QLatin1String("Input"))
            cmdEditRows();
        else if (key == QLatin1String("Delivery")) {
            if (IsProcessableSelection(true))
                PrintDeliveryJob(mainlib::AutoStart, false);
        } else if (key == QLatin1String("Label")) {
            if (IsProcessableSelection(true))
                PrintLabelJob(mainlib::AutoStart);
        } else if (key == QLatin1String("DeliveryLable")) {
            if (IsProcessableSelection(true))
                PrintDeliveryJob(mainlib::AutoStart, true);
        } else if (key == QLatin1String("Option"))
            cmdOptions();
        else if (key == QLatin1String("Help"))
            cmdHelp();
    } catch (...) {
        // Nothing else here enables the parts again, so without this an exception would leave the
        // window dead to input. The exception then goes on to the caller.
        m_client->setEnabled(true);
        m_toolbar->setEnabled(true);
        menuBar()->setEnabled(true);
        throw;
    }
    m_client->setEnabled(true);
    m_toolbar->setEnabled(true);
    menuBar()->setEnabled(true);
    // Disabling a part takes the keyboard focus away from the widget inside it, and enabling does
    // not give it back, so the window takes it here.
    activateWindow();
    setFocus();
}

// ---- printing ----

namespace {

// Carries the steps shared by both print jobs: check the printer, create the printing object, run
// the job, report an error, refresh the list. The job must not keep the reference it receives, as
// the object is destroyed before this function returns.
void runPrintJob(frmMain &window, const QString &titlePrefix, const std::function<void(mainlib::PrintingObject &)> &job)
{
    const auto &create = mainlib::libraries().createPrinting;
    if (!create)
        return;
    nlEnvironment &env = environment();
    std::unique_ptr<mainlib::PrintingObject> printing;
    try {
        // Only on the printer chosen in the settings, and that one must be the default printer. A
        // print server that does not answer is told at once with the clerk's printer (its default
        // is then unknown: no printer settings stand in for it), and so is a chosen printer that is
        // gone; the run refuses them again at each of its steps.
        const QString chosen = env.Printing()->PrinterName();
        if (!printers::system().serverAnswers())
            printers::checkPrinter(chosen);
        // The settings window opens in place of the job. The job does not resume afterwards, and
        // this return also skips the refresh at the end.
        if (!env.Printing()->DefaultPrinter()) {
            env.InputPrinter();
            return;
        }
        printers::checkPrinter(chosen);
        // Created inside the try block, so a failing factory is reported in the same way as a
        // failing job.
        printing = create();
        printing->setCurrentFolder(mdlMain::programFolder());
        job(*printing);
    } catch (const std::exception &e) {
        const NlError error = toNlError(e, QStringLiteral("Nalo"));
        vbmsg::showError(error, vbmsg::vbExclamation, titlePrefix + error.source(), &window);
    }
    // The printing object is gone before the list is read again. Both steps also follow a reported
    // error, since the job may have handled some rows before it stopped.
    printing.reset();
    window.RefreshDataList();
}

}  // namespace

void frmMain::PrintDeliveryJob(mainlib::PrintMode mode, bool withLabels)
{
    runPrintJob(*this, QStringLiteral("納品書印刷ｴﾗｰ - "), [&](mainlib::PrintingObject &printing) {
        // Deliveries go first; if this call throws, no labels are printed.
        printing.Print_AllDelivery(mode, this, m_list->SelectedItems().value_or(QStringList()));
        if (withLabels) {
            // The label switch is read from the settings at each run and must be set before the
            // labels are printed.
            printing.setSATOEnabled(environment().Printing()->Label()->SATOEnabled());
            printing.Print_AllDLabel(mode, this, m_list->SelectedItems().value_or(QStringList()));
        }
    });
}

void frmMain::PrintLabelJob(mainlib::PrintMode mode)
{
    runPrintJob(*this, QStringLiteral("荷札印刷ｴﾗｰ - "), [&](mainlib::PrintingObject &printing) {
        printing.setSATOEnabled(environment().Printing()->Label()->SATOEnabled());
        printing.Print_AllDLabel(mode, this, m_list->SelectedItems().value_or(QStringList()));
    });
}
