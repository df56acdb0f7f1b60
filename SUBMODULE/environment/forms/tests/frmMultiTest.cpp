/*
 * Drives the real frmMulti window with simulated clicks and keys against a temporary database
 * holding three codes. Clicking a row loads it into the boxes, the store button puts the boxes
 * into the editor's list, and the exit button writes the collected changes to M_MyCode and
 * refreshes the codes held by the environment. The tests compare the table with the snapshot taken
 * in SetUp to show when something was written and when not. The environment must have the database
 * before a window is opened, because open() takes both from it.
 */
#include "FormsFixture.h"
#include "SUBMODULE/environment/forms/frmMulti.h"
#include "SUBMODULE/environment/tests/EnvFixture.h"
#include "platform/ui/MsgBox.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Jorv_Environment;

class OwnCodesWindow : public EnvFixture {
protected:
    using Stored = std::tuple<qint64, QString, QString>;
    void SetUp() override
    {
        EnvFixture::SetUp();
        // The rows go in before the environment gets the database, so A1, B2 and C3 belong to the
        // starting state that the snapshot records.
        for (const auto &[code, name] : {std::pair{"A1", "Alpha"}, std::pair{"B2", "Beta"}, std::pair{"C3", "Gamma"}})
            db->execute(QStringLiteral("INSERT INTO M_MyCode (MyCode, MyName) VALUES (?, ?)"),
                        {QString::fromLatin1(code), QString::fromLatin1(name)});
        env = std::make_unique<nlEnvironment>();
        env->setDbNalo(db);
        before = table();
    }
    void TearDown() override
    {
        // The database handle outlives the instances: leave none behind for the next test.
        try {
            // Detaching the database may throw; the error is swallowed so that the reset below
            // still runs.
            env->setDbNalo(nullptr);
        } catch (const NlError &) {
        }
        env.reset();
    }
    // Reads the table directly, past the editor and the environment. Ordering by id makes the
    // result comparable row by row and puts later inserts at the end.
    std::vector<Stored> table()
    {
        std::vector<Stored> rows;
        auto rs = db->openRecordset(QStringLiteral("SELECT IDMyCode, MyCode, MyName FROM M_MyCode ORDER BY IDMyCode"),
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            rows.emplace_back(rs->field(0).toLongLong(), rs->field(1).toString(), rs->field(2).toString());
        return rows;
    }
    std::unique_ptr<frmMulti> open(bool readOnly)
    {
        auto w = std::make_unique<frmMulti>(env->MultiCodes(), env->dbNalo(), readOnly);
        w->show();
        w->activateWindow();
        // Focus and key handling depend on the window being active, so the tests must not go on
        // before it is. EXPECT is used because a function that returns a value cannot contain a
        // fatal ASSERT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the tree widget itself. The row counts from 0, whereas the editor's currentRow() counts from
    // 1 and uses 0 for a new entry.
    static void clickRow(frmMulti &w, int row)
    {
        const QRect r = w.lvwMulti->visualItemRect(w.lvwMulti->topLevelItem(row));
        QTest::mouseClick(w.lvwMulti->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The order matters at destruction, which runs backwards: the environment goes before the
    // database handle, and the handle before its file.
    nalotest::TempDatabase file;
    dao::DatabasePtr db = dao::Database::open(file.path());
    std::unique_ptr<nlEnvironment> env;
    std::vector<Stored> before;
    vbmsg::ScriptedDialogs dialogs;
};

TEST_F(OwnCodesWindow, aClickOnTheListIsDroppedWhileTheBoxBeingLeftRefuses)
{
    auto w = open(false);
    ASSERT_EQ(w->lvwMulti->topLevelItemCount(), 3);
    EXPECT_EQ(w->txtCode->selectedText(), QStringLiteral("A1")) << "the box the window opens in is entered";
    w->txtCode->setFocus();
    // The box opens with its text selected. End drops the selection and puts the cursor last, so
    // the two backspaces remove "1" and "A" and leave the box empty.
    QTest::keyClick(w->txtCode, Qt::Key_End);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(w->txtCode, Qt::Key_Backspace);
    EXPECT_TRUE(w->cmdAction[2]->isEnabled()) << "typing is a pending change";

    clickRow(*w, 1);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << "the check's message only, no question about saving";
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("受注者の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("複数受注者コード"));
    EXPECT_TRUE(w->txtCode->hasFocus());
    // Editor row 1 and list item 0 are the same row, A1: the refused click moved neither of them.
    EXPECT_EQ(w->editor().currentRow(), 1);
    EXPECT_EQ(w->lvwMulti->currentItem(), w->lvwMulti->topLevelItem(0));

    // With a valid box the click shows the row after the question.
    typeText(w->txtCode, QStringLiteral("Z"));
    dialogs.clear();
    dialogs.answer(vbmsg::vbNo);
    clickRow(*w, 1);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("変更内容を保存しますか"));
    EXPECT_EQ(w->editor().currentRow(), 2);
    EXPECT_EQ(w->txtCode->text(), QStringLiteral("B2"));
    EXPECT_EQ(w->txtName->text(), QStringLiteral("Beta"));
    EXPECT_FALSE(w->cmdAction[2]->isEnabled());
}

TEST_F(OwnCodesWindow, storedChangesReachTheTableWhenTheWindowCloses)
{
    auto w = open(false);
    QTest::mouseClick(w->cmdAction[0], Qt::LeftButton);
    EXPECT_TRUE(w->txtCode->hasFocus());
    // A new entry is not in the list yet, so there is nothing to delete.
    EXPECT_FALSE(w->cmdAction[1]->isEnabled());
    typeText(w->txtCode, QStringLiteral("ｄ４"));
    // Leaving the box turns the full-width letters into half-width ones and keeps the lower case.
    QTest::keyClick(w->txtCode, Qt::Key_Tab);
    EXPECT_EQ(w->txtCode->text(), QStringLiteral("d4"));
    typeText(w->txtName, QStringLiteral("デルタ"));
    QTest::mouseClick(w->cmdAction[2], Qt::LeftButton);
    EXPECT_EQ(w->lvwMulti->topLevelItemCount(), 4);
    EXPECT_EQ(table(), before) << "nothing is written before the window closes";

    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    const auto after = table();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(std::get<1>(after[3]), QStringLiteral("d4"));
    EXPECT_EQ(std::get<2>(after[3]), QStringLiteral("デルタ"));
    EXPECT_EQ(env->MultiCodes()->Count(), 4);
    // The text searched for is longer than the stored code: "d4X" finds d4 by its leading
    // characters.
    EXPECT_EQ(env->MultiCodes()->Search(QStringLiteral("d4X")), QStringLiteral("デルタ"));
}

TEST_F(OwnCodesWindow, codesAnotherProgramWroteSurviveTheEditorsSave)
{
    // Another program on the same database, after this one loaded its codes and while its editor is open.
    auto other = dao::Database::open(file.path());
    other->execute(QStringLiteral("INSERT INTO M_MyCode (MyCode, MyName) VALUES ('E5', 'Epsilon')"));
    auto w = open(false);
    ASSERT_EQ(w->lvwMulti->topLevelItemCount(), 4) << "the editor reads the table as it is now";
    EXPECT_EQ(w->lvwMulti->topLevelItem(3)->text(0), QStringLiteral("E5"));
    // Unlike E5, this row arrives after the editor has read the table, so the list does not show
    // it. The save must not treat it as deleted.
    other->execute(QStringLiteral("INSERT INTO M_MyCode (MyCode, MyName) VALUES ('F6', 'Zeta')"));

    // Here: B2 deleted, C3 renamed, d4 added.
    dialogs.answer(vbmsg::vbYes);
    clickRow(*w, 1);
    QTest::mouseClick(w->cmdAction[1], Qt::LeftButton);
    clickRow(*w, 1);
    ASSERT_EQ(w->txtCode->text(), QStringLiteral("C3"));
    w->txtName->setFocus();
    w->txtName->selectAll();
    typeText(w->txtName, QStringLiteral("Gamma 2"));
    QTest::mouseClick(w->cmdAction[2], Qt::LeftButton);
    QTest::mouseClick(w->cmdAction[0], Qt::LeftButton);
    typeText(w->txtCode, QStringLiteral("d4"));
    w->txtName->setFocus();
    typeText(w->txtName, QStringLiteral("Delta"));
    QTest::mouseClick(w->cmdAction[2], Qt::LeftButton);
    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    ASSERT_FALSE(w->isVisible());

    const auto after = table();
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &[id, code, name] : after)
        rows.emplace_back(code, name);
    // The order is that of the ids. F6 was inserted while the window was open and d4 only when it
    // closed, so d4 comes last although its edit was made in this editor.
    EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{
                        {"A1", "Alpha"}, {"C3", "Gamma 2"}, {"E5", "Epsilon"}, {"F6", "Zeta"}, {"d4", "Delta"}}));
    EXPECT_EQ(std::get<0>(after[0]), std::get<0>(before[0])) << "rows left alone are not rewritten";
    EXPECT_EQ(std::get<0>(after[1]), std::get<0>(before[2])) << "a changed row keeps its place";
    // The process sees every code of the table, the other program's among them.
    EXPECT_EQ(env->MultiCodes()->Count(), 5);
    // The environment finds a code it never had in its own editor, again by the leading part of a
    // longer text.
    EXPECT_EQ(env->MultiCodes()->Search(QStringLiteral("F6001")), QStringLiteral("Zeta"));
}

TEST_F(OwnCodesWindow, theCloseBoxDropsWhatWasTypedAndLeavesTheTableUntouched)
{
    auto w = open(false);
    w->txtName->setFocus();
    typeText(w->txtName, QStringLiteral("変更"));
    w->close();
    EXPECT_TRUE(dialogs.boxes().empty()) << "the close box asks nothing";
    EXPECT_EQ(table(), before);
    // Item() counts from 1. The typed name reached neither the table nor the codes in memory.
    EXPECT_EQ(env->MultiCodes()->Item(1)->mName, QStringLiteral("Alpha"));
}

TEST_F(OwnCodesWindow, anOrdinaryUserOnlyViewsTheListAndNeverWritesIt)
{
    reg.setMachineReadOnly(true);
    auto w = open(true);
    // cmdAction holds the editing buttons; cmdExit is separate and stays usable for closing the
    // view.
    for (QPushButton *b : w->cmdAction)
        EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(w->txtCode->isEnabled());
    EXPECT_FALSE(w->txtName->isEnabled());
    w->lvwMulti->setFocus();
    clickRow(*w, 2);
    EXPECT_EQ(w->txtCode->text(), QStringLiteral("C3"));
    // Moving with the keyboard loads the boxes just as a click does: up from C3 is B2, whose name
    // is Beta.
    QTest::keyClick(w->lvwMulti, Qt::Key_Up);
    EXPECT_EQ(w->txtName->text(), QStringLiteral("Beta"));
    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(table(), before);
}

TEST_F(OwnCodesWindow, enterPressesOnlyTheButtonThatHasTheFocus)
{
    auto w = open(false);
    // In a box Enter does nothing: the window has no default button.
    w->txtName->setFocus();
    QTest::keyClick(w->txtName, Qt::Key_Return);
    // Row 1 is still current, so Enter did not set off New, which would have made it 0.
    EXPECT_EQ(w->editor().currentRow(), 1);
    EXPECT_TRUE(w->isVisible());

    w->cmdAction[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->cmdAction[0], Qt::Key_Return);
    EXPECT_EQ(w->editor().currentRow(), 0) << "New starts an entry";
    EXPECT_TRUE(w->txtCode->text().isEmpty());

    w->cmdExit->setFocus(Qt::TabFocusReason);
    // The keypad's Enter has a key code of its own, apart from Return, so it is tried separately.
    QTest::keyClick(w->cmdExit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(dialogs.boxes().empty());
}
