// The entry library's public class and the entry window's run, headless: the window opens modally
// on the caller's rows or on a new row, its menus, tool bars and shortcuts run the commands, and
// only a user's close asks about unsaved changes.
#include "EntryFixture.h"
#include "SUBMODULE/entry/EntryRun.h"
#include "SUBMODULE/entry/frmData.h"
#include "SUBMODULE/entry/frmDivide.h"
#include "SUBMODULE/entry/frmQuantity.h"
#include "SUBMODULE/entry/nlInput.h"
#include "platform/registry/modRegistry.h"
#include "testing/NaloTest.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// Runs the real entry window through nlInput. InputData and NewData do not return until the window
// closes, so a test first hands whenShown a step, then makes the call; a timer runs the step
// inside the modal event loop. The step works the menus, buttons and shortcuts and must close the
// window, after which the test checks the caller's list, the tables and the recorded message
// boxes. Windows opened from within a step are handled by a further timer set before the command
// that opens them.
class EntryRunWindow : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        customer = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
        keys = addRunRows(customer, 3);
        // The program has loaded its customers; the library's own objects see them.
        customs = std::make_shared<nlCustoms>();
        customs->setDbNalo(db);
    }

    // Runs `step` on the entry window once its modal display has begun; a window that the step
    // leaves open is closed without a question, and the test fails.
    void whenShown(std::function<void(frmData &)> step)
    {
        // Reset for each call, so a later check for 1 speaks of the latest run only. Without that
        // check, a window that never opened would skip the whole step unnoticed.
        opened = 0;
        // A zero timer fires only once an event loop turns, which is inside the modal display. The
        // step is captured by value because this function has returned by then.
        QTimer::singleShot(0, [this, step] {
            auto *w = qobject_cast<frmData *>(QApplication::activeModalWidget());
            if (!w) {
                ADD_FAILURE() << "the entry window is not open";
                return;
            }
            ++opened;
            // Shortcuts reach the active window only.
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            step(*w);
            // An ASSERT in a step leaves only that step, not the test. Without this close the
            // modal call would then wait forever.
            if (w->isVisible()) {
                ADD_FAILURE() << "the entry window stayed open";
                w->unloadForm();
            }
        });
    }
    // Read from the text box rather than the form state, so it also proves that the window was
    // refreshed.
    static QString shownKey(frmData &w) { return w.box(Fld::PaymentKeyNo)->text(); }
    int rowCount() const { return nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(); }
    QVariant column(const QString &name, const QString &key)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement text; the
        // row's id is bound.
        return nalotest::scalar(*db, QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(name),
                                {rowIdOfKey(key)});
    }
    // A user's close of the window (its close command).
    static bool userClose(frmData &w) { return w.close(); }
    // Fills what a new row needs to pass the checks before saving.
    static void fillNewRow(EntryForm &st, const QString &key)
    {
        // No customer is set here: a new row brings one along, and the saves in these tests pass
        // with it.
        st.setText(Fld::OrderNo, QStringLiteral("ORD"));
        st.setText(Fld::PaymentKeyNo, key);
        st.setText(Fld::HCode, QStringLiteral("ITEM"));
        st.setText(Fld::AmountOrder, QStringLiteral("1"));
        st.setText(Fld::AmountDelivery, QStringLiteral("1"));
        st.setText(Fld::Date0, QStringLiteral("20050101"));
        st.setText(Fld::Date1, QStringLiteral("20050101"));
    }

    qint32 customer = 0;
    QStringList keys;
    int opened = 0;
};

TEST_F(EntryRunWindow, withoutACustomerInUseNothingOpens)
{
    // The table is changed directly, so customs has to read it again before the entry calls look
    // for a customer in use.
    db->execute(QStringLiteral("UPDATE M_CompanyGroup SET UnUsed = -1"));
    customs->GetAll();
    nlInput input;
    EXPECT_EQ(input.GetDllVersion(), QStringLiteral("50.0.1"));
    EXPECT_EQ(input.GetFileName(), QStringLiteral("JORVINPT"));
    QStringList items = keys;
    input.InputData(items);
    EXPECT_FALSE(input.NewData());
    // One refusal from InputData and one from NewData. No step is waiting here, so a window that
    // did open would block the test.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    for (const auto &box : dialogs.boxes()) {
        EXPECT_EQ(box.text, QStringLiteral("得意先を登録してください"));
        EXPECT_EQ(box.title, QStringLiteral("入力..."));
        EXPECT_EQ(box.style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    }
    // A refused run leaves the caller's list as it was.
    EXPECT_EQ(items, keys);

    // One customer in use among others that are not is enough; an empty list still opens nothing.
    addCustomer(QStringLiteral("B200"), QStringLiteral("Beta"));
    customs->GetAll();
    dialogs.clear();
    // With a customer in use, an empty list returns silently; the warning belongs to the missing
    // customer alone.
    QStringList none;
    input.InputData(none);
    EXPECT_TRUE(dialogs.boxes().empty());
    whenShown([](frmData &w) {
        EXPECT_TRUE(w.state().isNewRow());
        // A QMenu counts as visible only while it is popped up, so its entry in the menu bar is
        // asked instead.
        EXPECT_TRUE(w.newDataMenu()->menuAction()->isVisible());
        EXPECT_FALSE(w.dataMenu()->menuAction()->isVisible());
        EXPECT_TRUE(w.toolbar2()->isVisible());
        EXPECT_FALSE(w.toolbar1()->isVisible());
        // Nothing saved: discarding the new row ends the run.
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_E));
    });
    EXPECT_FALSE(input.NewData());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(EntryRunWindow, anEditingRunWalksTheCallersRowsAndSavesWithCtrlS)
{
    nlInput input;
    // Two of the three stored rows, so one step forward already reaches the end and one step back
    // the start.
    QStringList items = {keys[0], keys[1]};
    whenShown([this](frmData &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("納品ﾃﾞｰﾀの入力"));
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-1"));
        EXPECT_FALSE(w.toolButton(QStringLiteral("戻る"))->isEnabled());
        EXPECT_TRUE(w.toolButton(QStringLiteral("進む"))->isEnabled());
        EXPECT_TRUE(w.toolButton(QStringLiteral("一覧選択"))->isEnabled());
        ASSERT_EQ(w.listMenu()->actions().size(), 2);
        EXPECT_EQ(w.listMenu()->actions()[1]->text(), QStringLiteral("KEY-2"));
        // The face of "一覧選択" does nothing.
        w.toolButton(QStringLiteral("一覧選択"))->trigger();
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-1"));

        w.state().setText(Fld::TantoK, QStringLiteral("山田"));
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_FALSE(w.state().hasChanges());
        // Read back from the table: hasChanges() alone would only show that the form considers
        // itself saved.
        EXPECT_EQ(column(QStringLiteral("F00260"), keys[0]).toString(), QStringLiteral("山田"));

        w.toolButton(QStringLiteral("進む"))->trigger();
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-2"));
        EXPECT_TRUE(w.toolButton(QStringLiteral("戻る"))->isEnabled());
        EXPECT_FALSE(w.toolButton(QStringLiteral("進む"))->isEnabled());
        // List entries count from 0, so entry 0 is row 1 of the run. The menu commands after it
        // must move the same way as the tool buttons did.
        w.listMenu()->actions()[0]->trigger();
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-1"));
        w.action(QStringLiteral("mnuDataNext"))->trigger();
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-2"));
        w.action(QStringLiteral("mnuDataPrevious"))->trigger();
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-1"));

        // 詳細変更 unlocks the order-level fields; again, it locks them.
        EXPECT_TRUE(w.box(Fld::OrderNo)->isReadOnly());
        // The button unlocks and the menu command locks again, which shows that both switch one
        // shared state.
        w.toolButton(QStringLiteral("詳細変更"))->trigger();
        EXPECT_FALSE(w.box(Fld::OrderNo)->isReadOnly());
        w.action(QStringLiteral("mnuDataDetail"))->trigger();
        EXPECT_TRUE(w.box(Fld::OrderNo)->isReadOnly());
        // Everything was saved with Ctrl+S, so this close passes without a question; the empty box
        // list after the run checks that.
        EXPECT_TRUE(userClose(w));
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(EntryRunWindow, aNewRowSavedWithCtrlNJoinsTheCallersList)
{
    nlInput input;
    QStringList items = {keys[0], keys[1], keys[2]};
    whenShown([this](frmData &w) {
        // Moves to KEY-2 first, so that returning there after the save can be told from simply
        // starting again at row 1.
        w.listMenu()->actions()[1]->trigger();
        w.toolButton(QStringLiteral("新規作成"))->trigger();
        ASSERT_TRUE(w.state().isNewRow());
        EXPECT_TRUE(w.toolbar2()->isVisible());
        // Editing mode's save does not reach a new row.
        fillNewRow(w.state(), QStringLiteral("KEY-4"));
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_TRUE(w.state().isNewRow());
        // In new-row mode Ctrl+N saves. The run then shows the row it came from, KEY-2, and its
        // list grows from 3 entries to 4.
        QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_N));
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_FALSE(w.state().isNewRow());
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-2"));
        EXPECT_TRUE(w.toolButton(QStringLiteral("進む"))->isEnabled());
        ASSERT_EQ(w.listMenu()->actions().size(), 4);
        EXPECT_EQ(w.listMenu()->actions()[3]->text(), QStringLiteral("KEY-4"));
        w.action(QStringLiteral("mnuDataExit"))->trigger();
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
    // The window added the saved row to the caller's own list; looking that entry up in the table
    // must give KEY-4.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(column(QStringLiteral("F00159"), items[3]).toString(), QStringLiteral("KEY-4"));
}

TEST_F(EntryRunWindow, onlyAUsersCloseAsksAboutChanges)
{
    nlInput input;
    QStringList items = {keys[0]};
    // The window's close command asks: Cancel keeps it open, No closes it without saving.
    whenShown([this](frmData &w) {
        w.state().setText(Fld::TantoK, QStringLiteral("山田"));
        dialogs.answer(vbmsg::vbCancel);
        // close() returns false when the window refuses to close, which is how Cancel shows up
        // here.
        EXPECT_FALSE(userClose(w));
        EXPECT_TRUE(w.isVisible());
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("内容が変更されています\r\n\r\n変更内容を保存しますか"));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("変更保存..."));
        dialogs.answer(vbmsg::vbNo);
        EXPECT_TRUE(userClose(w));
    });
    input.InputData(items);
    // Boxes add up until cleared: the question answered Cancel and the one answered No.
    EXPECT_EQ(dialogs.boxes().size(), 2u);
    // The row was stored without this value, so null means that neither answer wrote it.
    EXPECT_TRUE(column(QStringLiteral("F00260"), keys[0]).isNull());

    // 変更を破棄して閉じる closes without a question.
    dialogs.clear();
    whenShown([](frmData &w) {
        w.state().setText(Fld::TantoK, QStringLiteral("山田"));
        w.action(QStringLiteral("mnuExitCancel"))->trigger();
    });
    input.InputData(items);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(column(QStringLiteral("F00260"), keys[0]).isNull());

    // In new-row mode, Yes to the close question saves the new row.
    whenShown([](frmData &w) {
        fillNewRow(w.state(), QStringLiteral("KEY-9"));
        // No answer is given in this step; the row counted after the run shows that the question
        // was taken as Yes.
        EXPECT_TRUE(userClose(w));
    });
    EXPECT_FALSE(input.NewData());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("変更保存..."));
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery WHERE F00159 = 'KEY-9'")).toInt(), 1);
}

TEST_F(EntryRunWindow, theSupplierLockDisablesNewSplitAndDetail)
{
    // Set before the window opens. The second run, with the option off again, shows that each
    // opening takes the option anew.
    env->setQorOption(true);
    nlInput input;
    QStringList items = {keys[0]};
    whenShown([](frmData &w) {
        // Menu commands and tool buttons are separate objects with their own enabled state, so
        // both sets are checked.
        for (const char *name : {"mnuDataNew", "mnuDataDivide", "mnuDataDetail", "mnuDataDummy3"})
            EXPECT_FALSE(w.action(QString::fromLatin1(name))->isEnabled()) << name;
        for (const char *key : {"新規作成", "分割", "詳細変更"})
            EXPECT_FALSE(w.toolButton(QString::fromUtf8(key))->isEnabled()) << key;
        for (const char *name : {"mnuDataSave", "mnuDataPrint", "mnuDataExit"})
            EXPECT_TRUE(w.action(QString::fromLatin1(name))->isEnabled()) << name;
        w.unloadForm();
    });
    input.InputData(items);
    env->setQorOption(false);
    whenShown([](frmData &w) {
        EXPECT_TRUE(w.action(QStringLiteral("mnuDataNew"))->isEnabled());
        EXPECT_TRUE(w.toolButton(QStringLiteral("詳細変更"))->isEnabled());
        w.unloadForm();
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
}

TEST_F(EntryRunWindow, hardCopyPrintsTheWindowOnTheDefaultPrinterOrTellsWhyNot)
{
    // Receives the fake printer's page jobs. It has to outlive the run, because printing takes
    // place inside the modal call.
    nalotest::TempDir out;
    fake->pageJobFolder = out.path();
    nlInput input;
    QStringList items = {keys[0]};
    whenShown([this](frmData &w) {
        // This edit stays unsaved through all the printing and is checked at the end, after the
        // failures.
        w.state().setText(Fld::TantoK, QStringLiteral("山田"));
        auto *menu = w.findChild<QMenu *>(QStringLiteral("mnuData"));
        QAction *hardCopy = w.action(QStringLiteral("mnuDataPrint"));
        // Chosen in the open menu, by keyboard and by mouse: the picture is taken only after the
        // menu has closed, on a later round of the event loop.
        const std::function<void()> choose[] = {
            [&] {
                menu->setActiveAction(hardCopy);
                QTest::keyClick(menu, Qt::Key_Return);
            },
            [&] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(hardCopy).center()); },
        };
        // Jobs expected so far. In the first round the count is still 0 right after the choice and
        // becomes 1 later; in the second it goes from 1 to 2.
        size_t jobs = 0;
        for (const auto &c : choose) {
            menu->popup(w.mapToGlobal(QPoint(0, 0)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 5000));
            c();
            // A job already present here would mean that the picture was taken while the menu
            // could still be covering the window.
            EXPECT_EQ(fake->pageJobSetups.size(), jobs);
            EXPECT_TRUE(QTest::qWaitFor([&] { return fake->pageJobSetups.size() == jobs + 1; }, 5000));
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_FALSE(menu->isVisible());
            ++jobs;
        }
        EXPECT_TRUE(dialogs.boxes().empty());
        ASSERT_EQ(fake->pageJobSetups.size(), 2u);
        EXPECT_TRUE(fake->pageJobSetups[0].landscape);   // the window is wider than high

        // The clerk's default printer is gone: refused with the printer and the reason, and not
        // printed on the scheduler's default, which is still there.
        ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                                 QStringLiteral("Gone,winspool,ipp://gone/")));
        // Triggered without the menu, the command still prints on a later round of the event loop,
        // so the test has to wait for the box.
        hardCopy->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes().empty(); }, 5000));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        // The printer named in the message is the first of the three comma-separated parts of the
        // device entry written above.
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("プリンタ エラーです。\r\nGone\r\nﾌﾟﾘﾝﾀが登録されていません (482)"));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾊｰﾄﾞ ｺﾋﾟｰ - JORVINPT"));
        EXPECT_EQ(fake->pageJobSetups.size(), 2u);
        // No override cursor may remain, or the whole application would keep showing it after the
        // failed print.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Without this the next wait for a box would end at once on the old one.
        dialogs.clear();

        // No printer chosen in the program, and the scheduler's default is no longer the one the
        // program started with: refused as the slips are, printed on neither.
        ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QString()));
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"),
                                                      QStringLiteral("Office")));
        // The new default is added to the printer list first, so it does exist and the refusal can
        // only come from the changed default.
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Other")));
        fake->platformDefault = QStringLiteral("Other");
        hardCopy->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes().empty(); }, 5000));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています (482)"));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾊｰﾄﾞ ｺﾋﾟｰ - JORVINPT"));
        EXPECT_EQ(fake->pageJobSetups.size(), 2u);
        // Back on the printer it started with, the window prints there.
        fake->platformDefault = QStringLiteral("Office");
        dialogs.clear();
        hardCopy->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake->pageJobSetups.size() == 3u; }, 5000));
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_EQ(fake->pageJobPrinters.last(), QStringLiteral("Office"));
        dialogs.clear();

        // No printer at all: the error is shown, the cursor comes back, the form keeps its edits.
        fake->printerList.clear();
        // With the list empty the error number is 484, not the 482 of the two refusals above. Only
        // the start of the title and the end of the text are compared.
        hardCopy->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes().empty(); }, 5000));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_TRUE(dialogs.boxes()[0].title.startsWith(QStringLiteral("ﾊｰﾄﾞ ｺﾋﾟｰ - ")));
        EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral(" (484)"))) << dialogs.boxes()[0].text.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(w.state().hasChanges());
        // The edit is still there, so an ordinary close would ask; this command leaves without a
        // question.
        w.action(QStringLiteral("mnuExitCancel"))->trigger();
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
}

TEST_F(EntryRunWindow, theSplitCommandSplitsTheStoredRowAndShowsItReduced)
{
    // Prepares KEY-2 for the refusal near the end of the step; KEY-1 keeps its stored 10.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00036 = 0.001 WHERE F00159 = 'KEY-2'"));
    nlInput input;
    QStringList items = {keys[0], keys[1]};
    whenShown([this](frmData &w) {
        // An unsaved edit answered No: the split works on the stored 10, not on the 20 typed.
        w.state().setText(Fld::AmountDelivery, QStringLiteral("20"));
        dialogs.answer(vbmsg::vbNo);
        // Set before the command is triggered, because the trigger does not return until the split
        // window has closed.
        QTimer::singleShot(0, [] {
            auto *d = qobject_cast<frmDivide *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("納品ﾃﾞｰﾀの分割"));
            EXPECT_EQ(d->txtPayment(0)->text(), QStringLiteral("KEY-1"));
            EXPECT_EQ(d->txtAmount(0)->text(), QStringLiteral("10"));
            EXPECT_EQ(d->txtAmount(1)->text(), QStringLiteral("0"));
            d->txtPayment(1)->setText(QStringLiteral("KEY-1B"));
            // 4 of the stored 10 go to KEY-1B, which leaves 6 on KEY-1. Had the typed 20 been
            // used, 16 would remain.
            d->txtAmount(1)->setText(QStringLiteral("4"));
            d->cmdAny(0)->click();
        });
        w.toolButton(QStringLiteral("分割"))->trigger();
        ASSERT_EQ(dialogs.boxes().size(), 1u);   // the save question only
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-1"));
        EXPECT_EQ(w.box(Fld::AmountDelivery)->text(), QStringLiteral("6"));
        EXPECT_FALSE(w.state().hasChanges());
        // The split-off row goes to the end of the list, 2 entries becoming 3, and not next to the
        // row it came from.
        ASSERT_EQ(w.listMenu()->actions().size(), 3);
        EXPECT_EQ(w.listMenu()->actions()[2]->text(), QStringLiteral("KEY-1B"));

        // Cancel writes nothing; a row of 0.001 is refused before any question.
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<frmDivide *>(QApplication::activeModalWidget()))
                QTest::keyClick(d, Qt::Key_Escape);
        });
        w.action(QStringLiteral("mnuDataDivide"))->trigger();
        w.toolButton(QStringLiteral("進む"))->trigger();
        EXPECT_EQ(shownKey(w), QStringLiteral("KEY-2"));
        dialogs.clear();
        // No timer is set this time: the refusal has to come before the split window opens, or the
        // test would hang here.
        w.action(QStringLiteral("mnuDataDivide"))->trigger();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("分割できる納入数量がありません"));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("数量分割..."));
        EXPECT_EQ(dialogs.beeps(), 1);
        w.unloadForm();
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
    // Only the completed split added a key; the cancelled one and the refused one left the list
    // alone.
    ASSERT_EQ(items.size(), 3);
    // The pattern matches KEY-1 and KEY-1B but not KEY-2 or KEY-3, so 6 + 4 must give the original
    // 10: a split moves quantity and loses none.
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT sum(F00036) FROM T_Delivery WHERE F00159 LIKE 'KEY-1%'")).toString(),
              QStringLiteral("10"));
    EXPECT_EQ(rowCount(), 4);
}

TEST_F(EntryRunWindow, individualPackagesOpenOverTheRightOfTheEntryWindow)
{
    nlInput input;
    QStringList items = {keys[0]};
    whenShown([this](frmData &w) {
        w.option(3)->click();
        // Choosing individual packages starts with the whole delivered 10 in one package. Packages
        // count from 1 here, while the grid below shows the same one in row 0.
        EXPECT_EQ(w.state().PackageQuantities[1], Decimal(10));
        EXPECT_TRUE(w.state().bChangedQTY);
        auto *button = w.findChild<QPushButton *>(QStringLiteral("cmdQuantity"));
        ASSERT_TRUE(button && button->isEnabled());
        QTimer::singleShot(0, [&w] {
            auto *q = qobject_cast<frmQuantity *>(QApplication::activeModalWidget());
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->windowTitle(), QStringLiteral("個別 入数情報"));
            EXPECT_EQ(q->grid()->model()->index(0, 0).data().toString(), QStringLiteral("10.000"));
            EXPECT_EQ(q->txtDelivery()->text(), QStringLiteral("10"));
            // Right edge and height match the entry window, so the package window covers its right
            // side from top to bottom.
            EXPECT_EQ(q->geometry().right(), w.geometry().right());
            EXPECT_EQ(q->height(), w.height());
            q->txtEquality()->setText(QStringLiteral("2.500"));
            q->toolButton(QStringLiteral("戻る"))->trigger();
        });
        button->click();
        // The equal quantity entered in the package window comes back into the entry window's own
        // field when that window closes.
        EXPECT_EQ(w.box(Fld::Quantity)->text(), QStringLiteral("2.500"));
        EXPECT_TRUE(dialogs.boxes().empty());

        // Nothing left to pack one by one.
        w.state().setText(Fld::AmountDelivery, QStringLiteral("0.001"));
        // Called directly and without a timer: with only 0.001 delivered it must refuse before
        // opening a window.
        w.cmdQuantity();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("個別設定できる納入数量がありません"));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("個別入数入力..."));
        EXPECT_EQ(dialogs.beeps(), 1);
        w.action(QStringLiteral("mnuExitCancel"))->trigger();
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
}

TEST_F(EntryRunWindow, aPackageListWithAGapSavesEveryFilledCell)
{
    nlInput input;
    QStringList items = {keys[0]};
    whenShown([this](frmData &w) {
        w.option(3)->click();
        QTimer::singleShot(0, [] {
            auto *q = qobject_cast<frmQuantity *>(QApplication::activeModalWidget());
            ASSERT_NE(q, nullptr);
            QAbstractItemModel *grid = q->grid()->model();
            grid->setData(grid->index(0, 0), QStringLiteral("4"));
            grid->setData(grid->index(1, 0), QStringLiteral("3"));
            // Index 49 is the fiftieth row. A reader that stopped at the first empty cell would
            // find 4 + 3 = 7 instead of the delivered 10.
            grid->setData(grid->index(49, 0), QStringLiteral("3"));   // rows 3 to 49 empty
            EXPECT_EQ(q->txtTotal()->text(), QStringLiteral("10.000"));
            q->toolButton(QStringLiteral("戻る"))->trigger();
        });
        // Meant for the question the package window asks on its way back; the save of the delivery
        // row afterwards asks nothing.
        dialogs.answer(vbmsg::vbYes);
        w.findChild<QPushButton *>(QStringLiteral("cmdQuantity"))->click();
        w.action(QStringLiteral("mnuDataSave"))->trigger();
        EXPECT_FALSE(w.state().hasChanges());
        w.action(QStringLiteral("mnuDataExit"))->trigger();
    });
    input.InputData(items);
    EXPECT_EQ(opened, 1);
    QList<int> stored;
    auto rs = db->openRecordset(QStringLiteral("SELECT Sequence, Quantity FROM T_DeliveryQTY WHERE IDData = ? ORDER BY Sequence"),
                                dao::RecordsetType::Snapshot, {rowIdOfKey(keys[0])});
    // Stored sequence numbers must run 1, 2, 3 without a break: the third package sits in the
    // fiftieth cell but is stored as number 3.
    for (int sequence = 1; !rs->eof(); rs->moveNext(), ++sequence) {
        EXPECT_EQ(rs->field(0).toInt(), sequence);
        stored << int(rs->field(1).value<Decimal>().toInt64Truncated());
    }
    EXPECT_EQ(stored, QList<int>({4, 3, 3}));   // the delivered 10, whole
    EXPECT_EQ(column(QStringLiteral("QuantityType"), keys[0]).toInt(), 3);
    EXPECT_EQ(dialogs.boxes().size(), 1u) << "only the package window's save question";
}

TEST_F(EntryRunWindow, anErrorEndingACommandIsShownUnderThatCommandsTitle)
{
    // The delivery table gone while the window is open makes the check before saving fail inside
    // every command that may save (after Yes to the question) and inside the order search.
    const auto breakTable = [this] { db->execute(QStringLiteral("ALTER TABLE T_Delivery RENAME TO T_DeliveryGone")); };
    const auto mendTable = [this] { db->execute(QStringLiteral("ALTER TABLE T_DeliveryGone RENAME TO T_Delivery")); };
    struct Case {
        const char *title;
        bool newRow;   // run from new-row mode
        bool asks;     // asks whether to save first (answered Yes)
        std::function<void(frmData &)> start;
    };
    // Makes a start action from a menu command's name. The name is a string literal, so the
    // pointer kept in the action stays valid.
    const auto menu = [](const char *name) { return [name](frmData &w) { w.action(QString::fromLatin1(name))->trigger(); }; };
    const Case cases[] = {
        {"新規作成...", false, true, menu("mnuDataNew")},
        {"ﾃﾞｰﾀの保存", false, false, menu("mnuDataSave")},
        {"前へ...", false, true, menu("mnuDataPrevious")},
        {"次へ...", false, true, menu("mnuDataNext")},
        {"一覧選択...", false, true, [](frmData &w) { w.listMenu()->actions().at(1)->trigger(); }},
        {"数量分割...", false, true, menu("mnuDataDivide")},
        {"閉じる...", false, true, menu("mnuDataExit")},
        {"閉じる...", false, true, [](frmData &w) { EXPECT_FALSE(w.close()); }},   // the close box
        {"ﾃﾞｰﾀの保存", true, false, menu("mnuNewDataSave")},
        {"注文番号 検索...", true, false, [](frmData &w) { w.findChild<QPushButton *>(QStringLiteral("cmdFind"))->click(); }},
    };
    nlInput input;
    for (const Case &c : cases) {
        dialogs.clear();
        // A fresh copy for each case, since a run may add keys to the list it is given.
        QStringList items = keys;
        whenShown([&](frmData &w) {
            if (c.newRow) {
                w.action(QStringLiteral("mnuDataNew"))->trigger();
                // Filled in completely, so that the save fails on the table and not on an empty
                // field.
                fillNewRow(w.state(), QStringLiteral("KEY-NEW"));
            } else {
                // Without a change the commands that ask would put no question, and no save would
                // be tried.
                w.state().setText(Fld::TantoA, QStringLiteral("T"));   // a change to save
            }
            breakTable();
            if (c.asks)
                dialogs.answer(vbmsg::vbYes);
            c.start(w);
            // Put back before the first ASSERT, which could leave the step early and let the
            // following cases start without the table.
            mendTable();
            ASSERT_FALSE(dialogs.boxes().empty()) << c.title;
            // The last box is the error; where the command asks first, the question stands before
            // it.
            const auto &box = dialogs.boxes().back();
            EXPECT_EQ(box.title, QString::fromUtf8(c.title));
            EXPECT_TRUE(box.text.contains(QStringLiteral("T_Delivery"))) << box.text.toStdString();
            EXPECT_EQ(box.style, vbmsg::vbExclamation);
            // After the failed save the command must not carry on, so even the closing cases leave
            // the window open.
            EXPECT_TRUE(w.isVisible()) << c.title;   // the window stays, with its edits
            EXPECT_TRUE(w.state().hasChanges()) << c.title;
            w.action(QStringLiteral("mnuExitCancel"))->trigger();
        });
        input.InputData(items);
        EXPECT_EQ(opened, 1) << c.title;
    }
    // Neither the failed saves nor the renaming changed the rows: the three from SetUp remain and
    // KEY-NEW was not stored.
    EXPECT_EQ(rowCount(), 3);
}
