// The customer list window: its order and check marks, the check flip, the delete with its two
// questions, failed saves, sorting, keys and the pop-up.
#include "CustomerWindowFixture.h"
#include "SUBMODULE/customer/forms/frmCustom.h"
#include "SUBMODULE/customer/forms/frmCustomers.h"
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace custtest;

namespace {

// Stores three customers, the second marked unused, loads them and opens the list window over
// them; a, b and c keep the ids that addRow returned. The tests act through the window and then
// compare the row shown, the customer object and the stored table, which must agree unless a test
// says otherwise.
class CustomerList : public CustomerWindowTest {
protected:
    void SetUp() override
    {
        CustomerWindowTest::SetUp();
        a = addRow(QStringLiteral("100"), QStringLiteral("A社"));
        b = addRow(QStringLiteral("200"), QStringLiteral("B社"), {{"UnUsed", true}});
        c = addRow(QStringLiteral("300"), QStringLiteral("C社"));
        // The rows must be stored before load(), and the window is built after it, because the
        // tests expect its list to be filled without a refresh.
        load();
        window = std::make_unique<frmCustomers>();
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window. A fatal failure here keeps googletest from
        // running the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->ListView1->setFocus();
    }
    void TearDown() override
    {
        // The window goes before the fixture's own tear-down, so it never outlives the customers
        // and database it works on.
        window.reset();
        CustomerWindowTest::TearDown();
    }

    // Each row as "check name code".
    QStringList rows() const
    {
        // A check mark means in use, the reverse of UnUsed: customer b, stored with UnUsed true,
        // reads "- B社 200".
        QStringList out;
        QTreeWidget *list = window->ListView1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *r = list->topLevelItem(i);
            out << QStringLiteral("%1 %2 %3")
                       .arg(r->checkState(0) == Qt::Checked ? QStringLiteral("x") : QStringLiteral("-"), r->text(1),
                            r->text(2));
        }
        return out;
    }
    QTreeWidgetItem *row(int i) const { return window->ListView1->topLevelItem(i); }
    // Replaces the selection but leaves the current item alone, so a test that needs a current row
    // sets it separately.
    void select(std::initializer_list<int> indexes)
    {
        window->ListView1->clearSelection();
        for (int i : indexes)
            row(i)->setSelected(true);
    }
    // Makes each later UPDATE of a row in the customer table fail while reads still work, so a
    // customer can be read back after its failed save.
    void addRefusingTrigger()
    {
        db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON M_CompanyGroup "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }

    qint32 a = 0, b = 0, c = 0;
    std::unique_ptr<frmCustomers> window;
};

}  // namespace

TEST_F(CustomerList, opensInUseFirstAndSavesACheckFlipAtOnce)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("得意先一覧"));
    EXPECT_EQ(rows(), QStringList({"x A社 100", "x C社 300", "- B社 200"}));
    EXPECT_TRUE(customer(b)->UnUsed());
    EXPECT_FALSE(customer(a)->UnUsed());

    // Setting the state emits the list's change signal, as a user's click does; the save has to
    // happen within that call, since the next lines already read the result.
    row(2)->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(customer(b)->UnUsed());
    EXPECT_EQ(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {b}).toBool(), false);
    EXPECT_EQ(rows().last(), QStringLiteral("x B社 200")) << "the row stays until refreshed";

    // Mark unused on two rows: saved, then the list refilled and sorted again.
    select({0, 2});
    // The rows still stand as A, C, B, so indexes 0 and 2 are A社 and B社; only C社 stays in use and
    // moves to the top.
    window->mnuCustomerUnUse->trigger();
    EXPECT_EQ(rows(), QStringList({"x C社 300", "- A社 100", "- B社 200"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup WHERE UnUsed <> 0")).toInt(), 2);
    EXPECT_TRUE(dialogs.boxes().empty());

    // Sorting: the same header reverses, another sorts ascending.
    QHeaderView *header = window->ListView1->header();
    // The list is already sorted by check mark with the used rows first, so this click reverses it
    // and an unused row leads.
    emit header->sectionClicked(0);
    EXPECT_EQ(rows().first(), QStringLiteral("- A社 100"));
    emit header->sectionClicked(2);
    EXPECT_EQ(rows(), QStringList({"- A社 100", "- B社 200", "x C社 300"}));
    emit header->sectionClicked(2);
    EXPECT_EQ(rows().first(), QStringLiteral("x C社 300"));
}

TEST_F(CustomerList, deleteAsksTheWindowsQuestionThenOnePerCustomer)
{
    // The first button, Yes, is the default for the window's question, but the second, No, is the
    // default for each customer, where Enter alone must not delete.
    const int windowStyle = vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton1;
    const int customerStyle = vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2;
    const QString windowText = QStringLiteral("削除すると元に戻せなくなりますが、よろしいですか");

    // None selected: the question all the same, then nothing.
    window->ListView1->clearSelection();
    QTest::keyClick(window->ListView1, Qt::Key_Delete);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, windowText);
    EXPECT_EQ(dialogs.boxes()[0].style, windowStyle);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先の削除"));
    EXPECT_EQ(rows().size(), 3);

    // Two adjacent rows and a third; No for the third keeps it.
    dialogs.clear();
    // Rows 0 and 1 are adjacent on purpose: removing the first shifts the second up, so a loop
    // going by live row positions would skip C社.
    select({0, 1, 2});
    // Answers are used in the order queued: Yes to the window's question, Yes for A社, Yes for C社,
    // No for B社. The questions follow the rows shown, not the codes.
    dialogs.answer(vbmsg::vbYes);
    dialogs.answer(vbmsg::vbYes);
    dialogs.answer(vbmsg::vbYes);
    dialogs.answer(vbmsg::vbNo);
    window->DeleteSelectedCustomers();
    ASSERT_EQ(dialogs.boxes().size(), 4u);
    EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("[A社] を削除してもよろしいですか"));
    EXPECT_EQ(dialogs.boxes()[1].style, customerStyle);
    EXPECT_EQ(dialogs.boxes()[2].text, QStringLiteral("[C社] を削除してもよろしいですか"));
    EXPECT_EQ(dialogs.boxes()[3].text, QStringLiteral("[B社] を削除してもよろしいですか"));
    EXPECT_EQ(rows(), QStringList({"- B社 200"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup")).toInt(), 1);
    // The collection in memory must shrink along with the table.
    EXPECT_EQ(customs->Count(), 1);

    // No to the window's question deletes nothing.
    dialogs.clear();
    select({0});
    dialogs.answer(vbmsg::vbNo);
    window->DeleteSelectedCustomers();
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(CustomerList, aFailedSaveIsShownAndTheCustomerStaysAsStored)
{
    addRefusingTrigger();
    // Number 0 stands for "nothing thrown"; the assertion after the catch proves that the trigger
    // really refused the save. Calling Update directly yields the error the window should report,
    // so the database's wording is not fixed in the test.
    NlError refusal(0, QString(), QString());
    try {
        customs->Update(QString::number(a));
    } catch (const NlError &e) {
        refusal = e;
    }
    ASSERT_NE(refusal.number(), 0);
    const QString message = refusal.description() + QStringLiteral(" (") + QString::number(refusal.number())
                            + QStringLiteral(")");

    // Exactly one box is expected: putting the mark back changes the item again, and if that
    // counted as another flip, its save would be refused too and add a second box.
    row(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, message);
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbCritical);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先一覧"));
    EXPECT_FALSE(customer(a)->UnUsed());
    EXPECT_EQ(row(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {a}).toBool(), false);

    // An edit whose save fails: the customer object goes back to what the database holds.
    dialogs.clear();
    // Taken before the edit, so the comparison after the failed save covers all that describe()
    // reports, not just the two fields changed.
    const auto before = describe(*customer(a));
    window->ListView1->setCurrentItem(row(0));
    select({0});
    // Registered before editCustomer(), which does not return until the dialog is closed. Button 0
    // accepts the dialog; button 1 cancels it.
    whenModal<frmCustom>([](frmCustom &d) {
        d.txtName->setText(QStringLiteral("A社 改"));
        d.chkUnUsed->setChecked(true);
        d.cmdAny[0]->click();
    });
    window->editCustomer();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, message);
    EXPECT_EQ(describe(*customer(a)), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {a}).toString(),
              QStringLiteral("A社"));
}

// Another program changed the customer after the list loaded it: ticking it is refused, nothing is
// written and the mark goes back; Yes loads the customer as it now stands.
TEST_F(CustomerList, aTickOverAnotherProgramsChangeIsRefused)
{
    // A second connection changes the row behind the loaded customer's back. SaveCustomer compares
    // the whole stored row, so a new name is enough to refuse a change of UnUsed.
    dao::DatabasePtr other = dao::Database::open(file.path());
    other->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'A社 新' WHERE IDCompanyGroup = ?"), {a});
    const QString stale = QStringLiteral("他のﾕｰｻﾞが この 得意先 を変更したため保存できません\r\n\r\n変更後の 得意先 を読み込みますか");

    // No keeps the customer as loaded, old name included, so the same tick is refused again
    // further down.
    dialogs.answer(vbmsg::vbNo);
    row(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, stale);
    EXPECT_EQ(row(0)->checkState(0), Qt::Checked);
    EXPECT_FALSE(customer(a)->UnUsed());
    EXPECT_EQ(customer(a)->CustomName(), QStringLiteral("A社"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {a}).toBool(), false);

    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    row(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    // Yes loads the other program's change but does not carry out the tick: the row stays in use
    // until it is ticked again.
    EXPECT_EQ(row(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(customer(a)->CustomName(), QStringLiteral("A社 新"));
    EXPECT_EQ(rows().first(), QStringLiteral("x A社 新 100"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {a}).toBool(), false);

    // Loaded again, the tick saves.
    dialogs.clear();
    row(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(customer(a)->UnUsed());
    EXPECT_EQ(scalar(QStringLiteral("SELECT UnUsed FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {a}).toBool(), true);
    // WriteCustomerFields writes the name along with UnUsed, so this shows that the save did not
    // put the old name back.
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {a}).toString(),
              QStringLiteral("A社 新"));
}

TEST_F(CustomerList, keysToolbarAndPopUp)
{
    // Ctrl+Shift+N opens a new customer's dialog; cancelled, nothing changes.
    bool opened = false;
    whenModal<frmCustom>([&](frmCustom &d) {
        opened = true;
        EXPECT_TRUE(d.txtCode->text().isEmpty());
        d.cmdAny[1]->click();
    });
    QTest::keyClick(window->ListView1, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(opened);
    EXPECT_EQ(rows().size(), 3);

    // Copy and edit need the current row to be selected.
    window->ListView1->setCurrentItem(row(0));
    // Setting the current item can select it as well, so the selection is cleared afterwards; the
    // row stays current but unselected.
    window->ListView1->clearSelection();
    window->copyCustomer();
    window->editCustomer();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Enter edits the current row; the list keeps the old name until F5.
    select({0});
    whenModal<frmCustom>([](frmCustom &d) {
        d.txtName->setText(QStringLiteral("A社 新"));
        d.cmdAny[0]->click();
    });
    QTest::keyClick(window->ListView1, Qt::Key_Return);
    EXPECT_EQ(customer(a)->CustomName(), QStringLiteral("A社 新"));
    EXPECT_EQ(rows().first(), QStringLiteral("x A社 100"));
    QTest::keyClick(window->ListView1, Qt::Key_F5);
    EXPECT_EQ(rows().first(), QStringLiteral("x A社 新 100"));

    // The pop-up: the right button only.
    QWidget *viewport = window->ListView1->viewport();
    // An item view receives its mouse events through the viewport, so the clicks go there and not
    // to the list itself.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(window->mnuCustomer->isVisible());
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(5, 5));
    // Read straight after the click, so the menu has to open without blocking the caller.
    EXPECT_TRUE(window->mnuCustomer->isVisible());
    window->mnuCustomer->close();
}

TEST_F(CustomerList, namesSortInJapaneseOrderAsInTheMainTree)
{
    // Added in an order opposite to the expected one: by code these three would come out as 東和電機,
    // ｻﾝﾌﾟﾙ工業, あおば電子.
    addRow(QStringLiteral("400"), QStringLiteral("東和電機"));
    addRow(QStringLiteral("500"), QStringLiteral("ｻﾝﾌﾟﾙ工業"));
    addRow(QStringLiteral("600"), QStringLiteral("あおば電子"));
    load();
    window->FillCustomerList();
    // Plain code-point order would fail here: half-width ｻ (U+FF7B) lies after 東 (U+6771), which
    // would put ｻﾝﾌﾟﾙ工業 last.
    emit window->ListView1->header()->sectionClicked(1);
    QStringList names;
    for (const QString &r : rows())
        names << r.section(QLatin1Char(' '), 1, 1);
    // Kana (either width) before kanji; letters first.
    EXPECT_EQ(names, QStringList({"A社", "B社", "C社", "あおば電子", "ｻﾝﾌﾟﾙ工業", "東和電機"}));
}
