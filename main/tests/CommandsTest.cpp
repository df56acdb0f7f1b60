/*
 * Drives the main window through its menu actions, toolbar actions and cmd methods, then checks
 * the recorded message boxes, the database rows, and the tree and list. Fake printing and take-in
 * libraries are put into mainlib::libraries() before start(), because the window enables the
 * commands that need them by what it finds there. Row commands act on the chosen tree node and the
 * list's selection, so both are set first, and scripted answers are queued ahead of the command
 * that asks.
 */
#include "MainFixture.h"
#include "main/modLibraries.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTableView>

using Commands = MainFixture;

namespace {

// One entry in the log of library calls. Setup calls and print calls share a single vector, so a
// test can check their order too; setup calls put their argument into what and leave mode 0 and
// keys empty.
struct PrintCall {
    QString what;
    int mode = 0;
    QStringList keys;
};

// A printing library that records its calls; throws when told to.
struct FakePrinting : mainlib::PrintingObject {
    // calls is held by reference, so the test's vector must outlive the object. fail is copied, so
    // a change to the test's variable reaches only a FakePrinting built afterwards.
    FakePrinting(std::vector<PrintCall> &calls, bool fail) : calls(calls), fail(fail) {}
    std::vector<PrintCall> &calls;
    bool fail;
    QString GetDllVersion() const override { return QStringLiteral("50.0.2"); }
    QString GetFileName() const override { return QStringLiteral("JORVPRT"); }
    QString GetFileDescription() const override { return QStringLiteral("Printing"); }
    void setCurrentFolder(const QString &folder) override { calls.push_back({QStringLiteral("folder ") + folder, 0, {}}); }
    // arg(on) takes the bool as an integer, so the entry reads "sato 0" for off and "sato 1" for
    // on.
    void setSATOEnabled(bool on) override { calls.push_back({QStringLiteral("sato %1").arg(on), 0, {}}); }
    bool Print_AllDelivery(mainlib::PrintMode mode, QWidget *, const QStringList &keys) override
    {
        // Thrown before the push, so a failed print leaves no "delivery" entry in the log.
        if (fail)
            throw NlError(1234, QStringLiteral("nlPrinting"), QStringLiteral("印刷できません"));
        calls.push_back({QStringLiteral("delivery"), mode, keys});
        return true;
    }
    bool Print_AllDLabel(mainlib::PrintMode mode, QWidget *, const QStringList &keys) override
    {
        calls.push_back({QStringLiteral("label"), mode, keys});
        return true;
    }
};

// A take-in whose whole work is the function given by the test, run when ShowStart() is called.
// Each object has its own copy; calling an empty one would throw std::bad_function_call, so the
// test must fill it before the command runs. AutoStart() reports success without running it.
struct ScriptTakeIn : mainlib::TakeInObject {
    explicit ScriptTakeIn(std::function<void()> run) : run(std::move(run)) {}
    std::function<void()> run;
    QString GetDllVersion() const override { return {}; }
    QString GetFileName() const override { return {}; }
    QString GetFileDescription() const override { return {}; }
    void ShowStart() override { run(); }
    bool AutoStart(const QString &, bool) override { return true; }
};

}  // namespace

TEST_F(Commands, commandsOfLibrariesNotInstalledAreDisabled)
{
    ASSERT_NE(start(), nullptr);
    for (const char *name : {"mnuFileOpen", "mnuFileNew", "mnuFileEdit", "mnuFilePrint", "mnuFilePrintDelivery",
                             "mnuFilePrintLog", "mnuFileManage"})
        EXPECT_FALSE(window->action(QString::fromUtf8(name))->isEnabled()) << name;
    for (const char *key : {"TakeIn", "Input", "Delivery", "Label", "DeliveryLable"})
        EXPECT_FALSE(window->toolButton(QString::fromUtf8(key))->isEnabled()) << key;
    for (const char *name : {"mnuFileDelete", "mnuEditSelectAll", "mnuFilePrintSet", "mnuDatafrmMaker",
                             "mnuDataCompany", "mnuDataArticle", "mnuHelpAbout", "mnuViewRefresh"})
        EXPECT_TRUE(window->action(QString::fromUtf8(name))->isEnabled()) << name;
    for (const char *key : {"Delete", "Option", "Help"})
        EXPECT_TRUE(window->toolButton(QString::fromUtf8(key))->isEnabled()) << key;
    // Label printing is off: no label command; the label-printer menu is hidden.
    EXPECT_FALSE(window->toolButton(QStringLiteral("Label"))->isVisible());
    // QAction::isVisible() is the action's own flag, so the check does not depend on the window
    // being on screen.
    EXPECT_FALSE(window->action(QStringLiteral("mnuFilePrintDLabel"))->isVisible());
    EXPECT_FALSE(window->action(QStringLiteral("mnuSATO"))->isVisible());
}

TEST_F(Commands, helpAndOptionsButtonsShowTheirTexts)
{
    ASSERT_NE(start(), nullptr);
    window->toolButton(QStringLiteral("Help"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text,
              QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。"));
    EXPECT_EQ(dialogs->boxes()[0].style, 64);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("Nalo"));
    EXPECT_TRUE(window->centralWidget()->isEnabled());   // enabled again after the toolbar command
}

TEST_F(Commands, deletingRowsOfACustomerGoesByTheDeleteDialog)
{
    seed();
    ASSERT_NE(start(), nullptr);
    const QString rowsOf1 = QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = 1");
    const QString dustOf1 = QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = 1 AND InDustBox <> 0");
    int askedFor = -1;
    struct Case {
        int result;
        qint64 rows, dust;
    };
    // Result 0 cancels; 1 marks the rows InDustBox, so the row count stays 2 while the dust count
    // goes from 0 to 2. The cancel case comes first because it leaves both rows live for the
    // second.
    const Case cases[] = {{0, 2, 0}, {1, 2, 2}};
    for (const Case &c : cases) {
        choose(QStringLiteral("1_Key"));
        window->list()->AllSelect(Jorv_DataView::isAll);
        // The handler refers to this pass's c, so it must be replaced before any deletion after
        // the loop; the direct-deletion step does that.
        window->deleteDialog = [&](int count) {
            askedFor = count;
            return c.result;
        };
        window->cmdDeleteRows();
        EXPECT_EQ(askedFor, 2);
        EXPECT_EQ(scalar(rowsOf1).toLongLong(), c.rows) << c.result;
        EXPECT_EQ(scalar(dustOf1).toLongLong(), c.dust) << c.result;
    }
    // Direct deletion.
    choose(QStringLiteral("2_Key"));
    window->list()->AllSelect(Jorv_DataView::isAll);
    window->deleteDialog = [](int) { return 2; };
    window->cmdDeleteRows();
    // The count has no InDustBox condition, so rows merely moved to the dust box would still be in
    // it: result 2 removes them from the table.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = 2")).toLongLong(), 1);
    EXPECT_TRUE(dialogs->boxes().empty());

    // Nothing selected: nothing happens.
    askedFor = -1;
    choose(QStringLiteral("_Root"));
    window->list()->listView()->clearSelection();
    window->cmdDeleteRows();
    // askedFor was put back to -1, so a delete dialog opened even with a count of 0 would show
    // here.
    EXPECT_EQ(askedFor, -1);
}

TEST_F(Commands, rowsInTheDustBoxOrUnderUnusedAreDeletedForGoodAfterAQuestion)
{
    seed();
    ASSERT_NE(start(), nullptr);
    bool dialogShown = false;
    // Must stay unused: a yes/no question takes its place for these rows. Should it open after
    // all, its 0 would cancel the deletion and the row count at the end would fail as well.
    window->deleteDialog = [&](int) {
        dialogShown = true;
        return 0;
    };
    for (const char *node : {"_DustBox", "3_Key"}) {
        dialogs->clear();
        choose(QString::fromUtf8(node));
        window->list()->AllSelect(Jorv_DataView::isAll);
        dialogs->answer(vbmsg::vbYes);
        window->cmdDeleteRows();
        ASSERT_EQ(dialogs->boxes().size(), 1u) << node;
        EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("1 件のﾃﾞｰﾀを完全に削除してよろしいですか"));
        EXPECT_EQ(dialogs->boxes()[0].style, 292);
        EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("削除"));
    }
    EXPECT_FALSE(dialogShown);
    // Each pass removes the one row its question names, so the five seeded rows come down to
    // three.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM T_Delivery")).toLongLong(), 3);
}

TEST_F(Commands, dustBoxMenuEmptiesAfterAYesAndRestoresOnlyASelection)
{
    seed();
    ASSERT_NE(start(), nullptr);
    choose(QStringLiteral("_DustBox"));
    const QString dust = QStringLiteral("SELECT count(*) FROM T_Delivery WHERE InDustBox <> 0");

    dialogs->answer(vbmsg::vbNo);
    window->cmdDustClear();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text,
              QStringLiteral("ごみ箱を空にしてよろしいですか\r\n\r\n(ごみ箱から削除すると元に戻せなくなります)"));
    EXPECT_EQ(dialogs->boxes()[0].style, 292);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("完全削除"));
    EXPECT_EQ(window->list()->SelectedCount(), 1);   // selected even after No
    EXPECT_EQ(scalar(dust).toLongLong(), 1);

    dialogs->clear();
    // cmdDustClear() selects the dust box's rows before it asks, so its row is still selected
    // after the No. Without this line cmdDustUndo() would find a selection and not show the
    // message asking for one.
    window->list()->listView()->clearSelection();
    window->cmdDustUndo();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("一覧から元に戻す ﾃﾞｰﾀ を選択してから実行してください"));
    EXPECT_EQ(dialogs->boxes()[0].style, 64);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("ごみ箱 - 元に戻す"));

    dialogs->clear();
    dialogs->answer(vbmsg::vbYes);
    window->cmdDustClear();
    EXPECT_EQ(scalar(dust).toLongLong(), 0);
}

TEST_F(Commands, restoreFromThePopupKeepsTheRefusedRowSelectedForTheNextCommand)
{
    seed();
    // A dust-box twin of the live row ORD-3 (refused) beside the restorable ORD-4.
    {
        // Inserted before start(), so the dust box holds both rows when its node is chosen.
        auto d = check();
        d->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, InDustBox) "
                                  "VALUES (2, 'B002', 'ORD-3', 'K3', -1)"));
        d->close();
    }
    const qint32 twin = scalar(QStringLiteral("SELECT max(IDData) FROM T_Delivery")).toInt();
    ASSERT_NE(start(), nullptr);
    window->show();
    choose(QStringLiteral("_DustBox"));
    QTableView *list = window->list()->listView();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // Both rows must still be selected when the menu opens: the refusal needs the twin, and the
    // drop from two rows to one needs ORD-4. A right-click that narrowed the selection to one row
    // would fail the checks.
    list->selectAll();

    // The pop-up's "元に戻す" is chosen as the menu closes.
    window->popupPresenter = [&](QMenu *menu, QAction *) {
        // Takes the place of a menu that would wait for a user. A failed ASSERT leaves only the
        // lambda; the restore is then not triggered and the box count below fails too.
        ASSERT_EQ(menu->objectName(), QStringLiteral("mnuDust"));
        window->action(QStringLiteral("mnuDustUndo"))->trigger();
    };
    const QPoint onRow = list->visualRect(list->model()->index(0, 1)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, onRow);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, onRow);
    QCoreApplication::processEvents();

    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("ごみ箱から元に戻す..."));
    ASSERT_EQ(list->model()->rowCount(), 1);
    // A row's key is its IDData followed by "Key", so id 6 would read "6Key". The comparison shows
    // that the row left is the twin.
    EXPECT_EQ(list->model()->data(list->model()->index(0, 0), Qt::UserRole + 2).toString(),
              QString::number(twin) + QStringLiteral("Key"));
    EXPECT_EQ(window->list()->SelectedCount(), 1);

    // "削除" then removes the row still selected.
    dialogs->clear();
    dialogs->answer(vbmsg::vbYes);
    // No row is selected again before this: the delete finds its row only because the restore left
    // the refused one selected in the refilled list.
    window->action(QStringLiteral("mnuFileDelete"))->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDData = ?"), {twin}).toInt(), 0);
    EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST_F(Commands, printingNeedsAProcessableNodeAndTheChosenPrinterAsDefault)
{
    seed();
    std::vector<PrintCall> calls;
    bool fail = false;
    // Has to be set before start() for the print command to be enabled. It reads fail at each
    // creation, which is how the failure step at the end reaches the library.
    mainlib::libraries().createPrinting = [&] { return std::make_unique<FakePrinting>(calls, fail); };
    int printerDialogs = 0;
    // Counts the requests for printer settings instead of opening them; the count must reach 1 and
    // stay there.
    nlEnvironment::setInputPrinterHandler([&](nlEnvironment &) { ++printerDialogs; });
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(window->action(QStringLiteral("mnuFilePrintDelivery"))->isEnabled());

    // The dust box: the check's message and nothing printed.
    choose(QStringLiteral("_DustBox"));
    window->action(QStringLiteral("mnuFilePrintDelivery"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("ごみ箱 または 未使用得意先 の中にある ﾃﾞｰﾀ は処理できません"));
    EXPECT_EQ(dialogs->boxes()[0].style, 64);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("処理対象ﾁｪｯｸ..."));
    EXPECT_TRUE(calls.empty());

    // The chosen printer is not the default one: the printer settings open instead.
    choose(QStringLiteral("1_Key"));
    window->list()->AllSelect(Jorv_DataView::isAll);
    // The settings belong to the shared environment, so this choice stays in force until "Fake" is
    // set again below.
    mdlMain::state().environment->Printing()->setPrinterName(QStringLiteral("Other"));
    window->toolButton(QStringLiteral("Delivery"))->trigger();
    EXPECT_EQ(printerDialogs, 1);
    EXPECT_TRUE(calls.empty());

    // The chosen printer's print server does not answer (it lists none of its printers), or the
    // printer chosen is gone while it stays the default: told with the printer and the reason, no
    // printer settings opened in its place, nothing printed.
    mdlMain::state().environment->Printing()->setPrinterName(QStringLiteral("Fake"));
    const auto listed = fake->printerList;
    fake->printerList = {printers::FakePrinterSystem::standardPrinter(QStringLiteral("PDF"))};
    // "Fake" is missing from the list in both passes, so answers alone decides the reason shown:
    // false gives a print server that does not reply, true a printer that is not registered.
    for (const bool answers : {false, true}) {
        fake->answers = answers;
        dialogs->clear();
        window->toolButton(QStringLiteral("Delivery"))->trigger();
        ASSERT_EQ(dialogs->boxes().size(), 1u);
        EXPECT_EQ(dialogs->boxes()[0].text,
                  QStringLiteral("プリンタ エラーです。\r\nFake\r\n")
                      + (answers ? QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません") : QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません"))
                      + QStringLiteral(" (482)"));
        EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("納品書印刷ｴﾗｰ - Printer"));
        EXPECT_EQ(printerDialogs, 1);
        EXPECT_TRUE(calls.empty());
    }
    fake->printerList = listed;
    dialogs->clear();
    window->list()->AllSelect(Jorv_DataView::isAll);   // the list was listed again after each refusal

    // Slips and labels of the same rows, each started from the toolbar.
    mdlMain::state().environment->Printing()->setPrinterName(QStringLiteral("Fake"));
    // With true, one job prints slips and then labels from the same selection, logged as folder,
    // delivery, sato, label.
    window->PrintDeliveryJob(mainlib::AutoStart, true);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, QStringLiteral("folder ") + mdlMain::programFolder());
    EXPECT_EQ(calls[1].what, QStringLiteral("delivery"));
    EXPECT_EQ(calls[1].mode, mainlib::AutoStart);
    // Customer 1 has two rows, IDData 1 and 2, and each key is the id with "Key" appended.
    EXPECT_EQ(calls[1].keys, (QStringList{"1Key", "2Key"}));
    EXPECT_EQ(calls[2].what, QStringLiteral("sato 0"));
    EXPECT_EQ(calls[3].what, QStringLiteral("label"));
    EXPECT_EQ(calls[3].keys, calls[1].keys);

    // From the menu the start position is asked (manual mode).
    calls.clear();
    window->action(QStringLiteral("mnuFilePrintDelivery"))->trigger();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].mode, mainlib::ManualStart);

    // A failure of the library is shown with its source, and the list is listed again.
    dialogs->clear();
    fail = true;
    window->action(QStringLiteral("mnuFilePrintDelivery"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    // The text joins the error's message and number; the title ends in the error's source, where
    // the printer refusal above ended in "Printer".
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("印刷できません (1234)"));
    EXPECT_EQ(dialogs->boxes()[0].style, 48);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("納品書印刷ｴﾗｰ - nlPrinting"));
}

TEST_F(Commands, afterATakeInTheProgramMovesToTheReopenedDatabaseOnlyWhenAllOfItLoads)
{
    seed();
    std::function<void()> takeIn;
    // takeIn is copied when a ScriptTakeIn is created, so reassigning it between commands changes
    // what the next take-in does. It is still empty during start(), which must therefore not run
    // one.
    mainlib::libraries().createTakeIn = [&] { return std::make_unique<ScriptTakeIn>(takeIn); };
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(window->action(QStringLiteral("mnuFileOpen"))->isEnabled());

    // A take-in that adds a customer: the tree shows it from the reopened database.
    takeIn = [&] {
        auto d = check();
        d->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('D004', '新規得意先')"));
        d->close();
    };
    const dao::DatabasePtr first = mdlMain::state().database;
    window->action(QStringLiteral("mnuFileOpen"))->trigger();
    EXPECT_TRUE(dialogs->boxes().empty());
    // The program state, the environment and the customer collection each refer to a database.
    // After a success the three must name the same new one, or parts of the program would go on
    // with the old connection.
    EXPECT_NE(mdlMain::state().database, first);
    EXPECT_EQ(mdlMain::state().environment->dbNalo(), mdlMain::state().database);
    EXPECT_EQ(nlCustoms::sharedDatabase(), mdlMain::state().database);
    ASSERT_NE(window->tree()->node(QStringLiteral("4_Key")), nullptr);

    // A take-in after which the file cannot be opened: reported, and everything stays as it was.
    const QString moved = db.path() + QStringLiteral(".away");
    // A failed ASSERT_TRUE leaves just the lambda; the test itself goes on.
    takeIn = [&] { ASSERT_TRUE(QFile::rename(db.path(), moved)); };
    // The connection from the first take-in. A failed reopening must leave it in all three places,
    // so it cannot be given up before the new one is ready.
    const dao::DatabasePtr second = mdlMain::state().database;
    window->toolButton(QStringLiteral("TakeIn"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_TRUE(dialogs->boxes()[0].text.endsWith(QStringLiteral(" (3024)"))) << dialogs->boxes()[0].text.toStdString();
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("取込み処理"));
    EXPECT_EQ(mdlMain::state().database, second);
    EXPECT_EQ(mdlMain::state().environment->dbNalo(), second);
    EXPECT_EQ(nlCustoms::sharedDatabase(), second);
    // Three seeded customers and the one added: the failed attempt did not empty the collection.
    EXPECT_EQ(mdlMain::state().customs->Count(), 4);
    // The file must be back for the next case, which has to open it and fail later, on reading the
    // customers.
    ASSERT_TRUE(QFile::rename(moved, db.path()));

    // A take-in after which the customers cannot be read: reported, and the previous connection stays.
    dialogs->clear();
    takeIn = [&] {
        auto d = check();
        // The file still opens, but its customers cannot be loaded. This catches a switch made as
        // soon as the database is open, before the load has finished.
        d->execute(QStringLiteral("ALTER TABLE M_CompanyGroup RENAME TO M_CompanyGroup_Old"));
        d->close();
    };
    window->toolButton(QStringLiteral("TakeIn"))->trigger();
    ASSERT_GE(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("取込み処理"));
    EXPECT_EQ(mdlMain::state().database, second);
    EXPECT_EQ(mdlMain::state().environment->dbNalo(), second);
    EXPECT_EQ(nlCustoms::sharedDatabase(), second);
}

TEST_F(Commands, customerPopupCommandsSaveAndRebuild)
{
    seed();
    ASSERT_NE(start(), nullptr);
    // In use / not in use on a sub code: its customer.
    choose(QStringLiteral("A00102_SubKey"));
    // The command acts on the customer even from a sub node: A00102 belongs to customer 1, whose
    // UnUsed flag is set, and the rebuilt tree puts 1_Key under _UnUsed.
    window->action(QStringLiteral("mnuCustomUnused"))->trigger();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = 1")).toBool());
    EXPECT_EQ(CustomerTreeView::parentKeyOf(window->tree()->node(QStringLiteral("1_Key"))), QStringLiteral("_UnUsed"));
    EXPECT_EQ(CustomerTreeView::keyOf(window->tree()->currentItem()), QStringLiteral("_Root"));   // the node is gone

    // Delete of an unused customer: this question first, No the default; then the collection's own.
    choose(QStringLiteral("3_Key"));
    dialogs->answer(vbmsg::vbNo);
    window->action(QStringLiteral("mnuEditDelete"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text,
              QStringLiteral("｢旧取引先工業｣ を削除してよろしいですか\r\n\r\nはい を選択すると、元には戻せなくなります"));
    EXPECT_EQ(dialogs->boxes()[0].style, 292);
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("得意先の削除"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup")).toLongLong(), 3);

    // While it has delivery rows the customer is kept, with their count.
    dialogs->clear();
    // One Yes is queued, for the question; the second box is the refusal, naming the customer and
    // its 1 row.
    dialogs->answer(vbmsg::vbYes);
    window->action(QStringLiteral("mnuEditDelete"))->trigger();
    ASSERT_EQ(dialogs->boxes().size(), 2u);
    EXPECT_TRUE(dialogs->boxes()[1].text.startsWith(QStringLiteral("[旧取引先工業] には 納品ﾃﾞｰﾀ が 1 件 ")))
        << qPrintable(dialogs->boxes()[1].text);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup WHERE IDCompanyGroup = 3")).toLongLong(), 1);
    EXPECT_NE(window->tree()->node(QStringLiteral("3_Key")), nullptr);

    check()->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDCustomer = 3"));
    choose(QStringLiteral("3_Key"));
    dialogs->clear();
    // Two answers for two questions, taken in order: the menu command's own, then the
    // collection's.
    dialogs->answer(vbmsg::vbYes);
    dialogs->answer(vbmsg::vbYes);
    window->action(QStringLiteral("mnuEditDelete"))->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup WHERE IDCompanyGroup = 3")).toLongLong(), 0);
    EXPECT_EQ(window->tree()->node(QStringLiteral("3_Key")), nullptr);
}

TEST_F(Commands, buttonCaptionsGoAndComeBack)
{
    ASSERT_NE(start(), nullptr);
    // A single action toggles the captions, so the same trigger() must first empty them and then
    // bring them back.
    QAction *captions = window->action(QStringLiteral("mnuViewToolbarCaption"));
    captions->trigger();
    for (const char *key : {"TakeIn", "Delete", "Input", "Delivery", "Option", "Help"})
        EXPECT_TRUE(window->toolButton(QString::fromUtf8(key))->text().isEmpty()) << key;
    captions->trigger();
    EXPECT_EQ(window->toolButton(QStringLiteral("TakeIn"))->text(), QStringLiteral(" 取込み "));
    EXPECT_EQ(window->toolButton(QStringLiteral("Delete"))->text(), QStringLiteral("削除"));
    EXPECT_EQ(window->toolButton(QStringLiteral("Help"))->text(), QStringLiteral("ﾍﾙﾌﾟ"));
}
