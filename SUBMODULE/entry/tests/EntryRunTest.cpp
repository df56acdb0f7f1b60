// The entry run: rows walked through, the question before changes are left, new rows.
#include "EntryFixture.h"
#include "SUBMODULE/entry/EntryDivide.h"
#include "SUBMODULE/entry/EntryRun.h"
#include "SUBMODULE/entry/EntrySave.h"
#include <functional>


// Drives an EntryForm and the entry run's free functions without a window. SetUp stores one
// customer and five rows, hands the customs object to the library and then loads the form. The
// tests start a run on a key list, move or save through the run functions, and compare the form's
// state, the recorded message boxes and T_Delivery. The run works on the caller's own list, so a
// saved new row shows up in it. An answer has to be given before the call that asks.
class EntryRun : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        customer = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
        keys = addRunRows(customer, 5);
        customs = std::make_shared<nlCustoms>();
        customs->setDbNalo(db);
        setEntryCustoms(customs);
        form = std::make_unique<EntryForm>();
        form->load();
    }
    int rowCount() const { return nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(); }
    QString shownKey() const { return form->text(Fld::PaymentKeyNo); }
    qint32 customer = 0;
    QStringList keys;
};

TEST_F(EntryRun, anEmptySelectionOpensNothingAndOneRowHasNowhereToGo)
{
    QStringList none;
    EXPECT_FALSE(StartEditingRun(*form, none));
    // A refused start leaves no key list attached to the form.
    EXPECT_EQ(form->EntryKeys, nullptr);

    QStringList one = {keys[0]};
    ASSERT_TRUE(StartEditingRun(*form, one));
    EXPECT_EQ(shownKey(), QStringLiteral("KEY-1"));
    EXPECT_FALSE(form->backEnabled);
    EXPECT_FALSE(form->forwardEnabled);
    EXPECT_FALSE(form->listEnabled);
    // Both moves are called directly, past the disabled buttons, so the functions themselves must
    // stop at the ends: position 1 of 1 stays 1.
    ShowNextRecord(*form);
    ShowPreviousRecord(*form);
    EXPECT_EQ(form->EntryPosition, 1);
    ASSERT_EQ(form->dropDown.size(), 1u);
    EXPECT_EQ(form->dropDown[0].text, QStringLiteral("KEY-1"));
}

TEST_F(EntryRun, movingOnWithEditsAsksAndFollowsTheAnswer)
{
    ASSERT_TRUE(StartEditingRun(*form, keys));
    EXPECT_TRUE(form->forwardEnabled);
    EXPECT_FALSE(form->backEnabled);
    // Yes has to come last: it stores ORD-X, after which typing ORD-X would no longer be a change
    // and the stored order could no longer be ORD for Cancel and No.
    const struct { int answer; bool goOn; QString storedOrder; } rows[] = {
        {vbmsg::vbCancel, false, QStringLiteral("ORD")},
        {vbmsg::vbNo, true, QStringLiteral("ORD")},
        {vbmsg::vbYes, true, QStringLiteral("ORD-X")},
    };
    for (const auto &r : rows) {
        // Choosing a row asks nothing itself and loads it afresh, so the edit kept by Cancel in
        // the round before is dropped here.
        ShowChosenRecord(*form, 2);
        form->setText(Fld::OrderNo, QStringLiteral("ORD-X"));
        dialogs.clear();
        dialogs.answer(r.answer);
        EXPECT_EQ(ConfirmSaveChanges(*form), r.goOn) << r.answer;
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("内容が変更されています\r\n\r\n変更内容を保存しますか"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNoCancel | vbmsg::vbQuestion);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("変更保存..."));
        EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT F00007 FROM T_Delivery WHERE IDData = ?"),
                                   {rowIdOfKey(keys[1])}).toString(), r.storedOrder) << r.answer;
        // The confirmation only decides; the caller moves. After Cancel row 2 stays shown, after
        // No or Yes the next one is KEY-3.
        if (r.goOn)
            ShowNextRecord(*form);
        EXPECT_EQ(shownKey(), r.goOn ? QStringLiteral("KEY-3") : QStringLiteral("KEY-2")) << r.answer;
    }
    // Yes with a refused check stays on the row with its edits.
    ShowChosenRecord(*form, 2);
    // Blanks differ from the stored ORD-X, so the question comes, but the check before saving
    // refuses them and the result is false although the answer was Yes.
    form->setText(Fld::OrderNo, QStringLiteral("   "));
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    EXPECT_FALSE(ConfirmSaveChanges(*form));
    EXPECT_TRUE(form->hasChanges());
    // At the ends the buttons say so.
    ShowChosenRecord(*form, 5);
    EXPECT_FALSE(form->forwardEnabled);
    EXPECT_TRUE(form->backEnabled);
    ShowNextRecord(*form);
    EXPECT_EQ(shownKey(), QStringLiteral("KEY-5"));
}

TEST_F(EntryRun, aRowAnotherProgramDeletedIsToldInTheSystemsWordsOnEveryPathAndOnce)
{
    // The load message has a space before (3021) and the split message has none; texts are
    // compared exactly, so the two are kept apart.
    const QString deleted = QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除しました (3021)");
    const QString notSaved = QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除したため保存できません");
    const QString question = QStringLiteral("内容が変更されています\r\n\r\n変更内容を保存しますか");
    const struct {
        const char *path;
        std::function<bool()> run;   // the action, after the row was deleted
        // Closing goes on even though its save failed: the row is gone, so there is nothing to
        // stay for. A plain save reports false.
        bool goesOn;
        QStringList texts, titles;
    } cases[] = {
        {"save", [&] { return SaveDeliveryRecord(*form); }, false, {notSaved}, {QStringLiteral("ﾃﾞｰﾀの保存")}},
        {"close, saving with Yes", [&] { dialogs.answer(vbmsg::vbYes); return ConfirmSaveChanges(*form); }, true,
         {question, notSaved}, {QStringLiteral("変更保存..."), QStringLiteral("ﾃﾞｰﾀの保存")}},
        {"split", [&] { return SaveDividedRecord(*form, rowIdOfKey(keys[1]), QStringLiteral("NEW"), Decimal(1)); }, false,
         {QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除しました(3021)")}, {QStringLiteral("数量分割...保存")}},
        {"load", [&] { ShowChosenRecord(*form, 2); return true; }, true, {deleted}, {QStringLiteral("納品ﾃﾞｰﾀの入力")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts from three fresh rows, so after the one deletion below exactly two must
        // remain.
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        keys = addRunRows(customer, 3);
        QStringList run = keys;
        ASSERT_TRUE(StartEditingRun(*form, run));
        ShowChosenRecord(*form, 2);
        form->setText(Fld::OrderNo, QStringLiteral("ORD-X"));
        // Deleted behind the form's back, after it has loaded and edited row 2; only the next
        // database access can notice.
        db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {rowIdOfKey(keys[1])});
        dialogs.clear();
        EXPECT_EQ(c.run(), c.goesOn);
        QStringList texts, titles;
        for (const auto &b : dialogs.boxes())
            texts << b.text, titles << b.title;
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(titles, c.titles);
        // Nothing was written for the gone row, and closing afterwards asks nothing again.
        EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(), 2);
        if (c.goesOn) {
            dialogs.clear();
            EXPECT_TRUE(ConfirmSaveChanges(*form));
            EXPECT_TRUE(dialogs.boxes().empty());
        }
    }
}

TEST_F(EntryRun, aNewRowFromTheThirdOfFiveBecomesTheSixthAndTheThirdShowsAgain)
{
    ASSERT_TRUE(StartEditingRun(*form, keys));
    ShowChosenRecord(*form, 3);
    // Nothing was edited, so this passes without a question; the empty box list after the save
    // confirms it.
    ASSERT_TRUE(ConfirmSaveChanges(*form));
    gNewStart(*form);
    EXPECT_TRUE(form->isNewRow());
    EXPECT_TRUE(form->findEnabled());
    EXPECT_FALSE(form->field(Fld::OrderNo).locked);
    EXPECT_FALSE(form->hasChanges());
    // The customer is already filled in on a new row, and that does not count as a change.
    EXPECT_EQ(form->text(Fld::CustomCode), QStringLiteral("A100"));
    form->setText(Fld::OrderNo, QStringLiteral("ORD"));
    form->setText(Fld::PaymentKeyNo, QStringLiteral("KEY-6"));
    form->setText(Fld::HCode, QStringLiteral("ITEM"));
    form->setText(Fld::AmountOrder, QStringLiteral("1"));
    form->setText(Fld::AmountDelivery, QStringLiteral("1"));
    form->setText(Fld::Date0, QStringLiteral("20050101"));
    form->setText(Fld::Date1, QStringLiteral("20050101"));
    ASSERT_TRUE(SaveCommand(*form));
    EXPECT_TRUE(dialogs.boxes().empty());
    // The run appended the new key to this very list: 5 rows become 6, while the position goes
    // back to 3.
    ASSERT_EQ(keys.size(), 6);
    EXPECT_EQ(form->dropDown.size(), 6u);
    EXPECT_EQ(form->dropDown[5].text, QStringLiteral("KEY-6"));
    EXPECT_FALSE(form->isNewRow());
    EXPECT_EQ(form->EntryPosition, 3);
    EXPECT_EQ(shownKey(), QStringLiteral("KEY-3"));
    EXPECT_TRUE(form->forwardEnabled);
    EXPECT_TRUE(form->field(Fld::OrderNo).locked);
}

TEST_F(EntryRun, aNewRowRunEndsWhenItsOnlyNewRowIsDiscarded)
{
    StartNewRun(*form);
    EXPECT_TRUE(form->isNewRow());
    EXPECT_FALSE(form->forwardEnabled);
    EXPECT_FALSE(form->listEnabled);
    form->setText(Fld::OrderNo, QStringLiteral("ORD"));
    // False tells the caller to end the run: it began without rows, so there is no earlier one to
    // show again.
    EXPECT_FALSE(LeaveNewRow(*form));
    EXPECT_FALSE(form->isNewRow());
    EXPECT_FALSE(form->hasChanges());
    EXPECT_EQ(rowCount(), 5);
}
