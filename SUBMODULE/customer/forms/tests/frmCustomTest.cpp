// The customer dialog driven headless through nlCustom::ShowDialog and nlCustoms::AddNew: every tab
// edited and read back into the customer and the database, Cancel, copies, the feature switches,
// the remarks item and the bar-code values as filled and read.
#include "CustomerWindowFixture.h"
#include "SUBMODULE/customer/forms/CustomDialogMapping.h"
#include "SUBMODULE/customer/forms/frmBarCode.h"
#include "SUBMODULE/customer/forms/frmCustom.h"
#include "SUBMODULE/customer/forms/frmItemPicker.h"
#include "SUBMODULE/customer/forms/frmUsed1.h"
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

using namespace custtest;

namespace {

// Finds the first entry whose text starts with the prefix. Callers pass the number with its
// trailing space, so that a longer number with the same start cannot match. On a miss the test is
// marked failed and -1 is returned, which leaves a combo box without a current entry.
int entryOf(QComboBox *list, const QString &prefix)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(prefix))
            return i;
    ADD_FAILURE() << "no entry " << prefix.toStdString();
    return -1;
}

// Searches by the data attached to an entry, so the position may change. Data that is absent or
// not a number reads as 0, so a search for 0 could also hit such an entry.
int entryWithData(QComboBox *list, int data)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemData(i).toInt() == data)
            return i;
    ADD_FAILURE() << "no entry with " << data;
    return -1;
}

// Finds a tab by its key, because positions shift when a feature switch takes a tab away. An
// unknown key changes nothing and reports nothing.
void showTab(QTabBar *bar, const char *key)
{
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabData(i).toString() == QLatin1String(key))
            bar->setCurrentIndex(i);
}

QStringList tabKeys(const QTabBar *bar)
{
    QStringList keys;
    for (int i = 0; i < bar->count(); ++i)
        keys << bar->tabData(i).toString();
    return keys;
}

// Adds one fully filled customer and one fixed series of edits to the window fixture. The OK test
// and the Cancel test run the same series, so one proves that the edits arrive and the other that
// they can be thrown away.
class CustomerDialog : public CustomerWindowTest {
protected:
    // A stored customer with values on every tab.
    qint32 addStoredCustomer()
    {
        // Writes database rows only; a test must call load() before customer(id) can give it this
        // record. The sub codes carry 3 and 7, so renumbering shows. The delivery item sits in
        // place 0 and the label remark in place 1, which leaves the other place of each free for
        // the edits.
        const qint32 id = addRow(QStringLiteral("4901"), QStringLiteral("ﾃｽﾄ商事"), {
            {"PODUnitPrice", true}, {"PODAmount", true}, {"PODAmountFraction", 0}, {"PODTaxFraction", 1},
            {"POORemarks", QStringLiteral("F00012")}, {"POORemarksStart", 2}, {"POORemarksLength", 3},
            {"VendorName", QStringLiteral("自社")}, {"POUnityFormNo", 1}, {"POOCustUsedWord", QStringLiteral("固定")}});
        addSub(id, 3, QStringLiteral("01"), QStringLiteral("本社"));
        addSub(id, 7, QStringLiteral("02"), QStringLiteral("工場"));
        addItem(QStringLiteral("M_DeliveryUsed"), id, 0, QStringLiteral("F00004"), QStringLiteral("X"), 1, 12);
        addItem(QStringLiteral("M_LabelRemarks"), id, 1, QStringLiteral("F00022"), QStringLiteral("X"), 1, 30);
        return id;
    }

    // The same edits on every tab, as a user makes them.
    static void editEveryTab(frmCustom &d)
    {
        // The new code is as long as the old one, four characters, so the check that fails once on
        // a changed length does not hold up OK.
        d.txtCode->setText(QStringLiteral("4902"));
        d.txtName->setText(QStringLiteral("ﾃｽﾄ商事 本店"));
        d.chkUnUsed->setChecked(true);

        showTab(d.tabOption, "SubCode");
        // Choosing the row loads its code and name into the boxes. Button 1 saves the entry and
        // button 0 starts a new one; the change must be saved before New, which would otherwise
        // ask about it.
        d.lstSubCode->setCurrentRow(1);
        d.txtSubName->setText(QStringLiteral("第二工場"));
        d.cmdSubAny[1]->click();
        d.cmdSubAny[0]->click();
        d.txtSubCode->setText(QStringLiteral("03"));
        d.txtSubName->setText(QStringLiteral("倉庫"));
        d.cmdSubAny[1]->click();
        d.cobNameCombine->setCurrentIndex(1);

        showTab(d.tabOption, "PrintOption");
        // click() is used because setChecked() does not emit clicked. This one click accounts for
        // two of the expected changes, Tax and Sum.
        d.chkAmount[2]->click();
        d.cobTax->setCurrentIndex(2);
        d.chkDeliveryUsed->click();
        ItemPicker &used = d.usedItems();
        used.cobData[1]->setCurrentIndex(entryOf(used.cobData[1], QStringLiteral("00007 ")));
        used.txtNum[2]->setText(QStringLiteral("2"));
        used.txtNum[3]->setText(QStringLiteral("5"));
        d.cobRemarks->setCurrentIndex(entryOf(d.cobRemarks, QStringLiteral("00022 ")));
        d.txtByte[0]->setText(QStringLiteral("3"));
        d.txtByte[1]->setText(QStringLiteral("10"));

        showTab(d.tabOptionPrint, "DLabel");
        d.chkSequence->click();
        ItemPicker &remarks = d.labelRemarks();
        // No range is typed for this line, so the customer ends up with the picker's own values,
        // start 1 and length 25.
        remarks.cobData[0]->setCurrentIndex(entryOf(remarks.cobData[0], QStringLiteral("00023 ")));

        showTab(d.tabOptionPrint, "Common");
        // Chosen by its data value 4, which is also what the customer must hold afterwards.
        d.cobOptional->setCurrentIndex(entryWithData(d.cobOptional, 4));
        // The spaces around the name are there to be trimmed; the expected value has none.
        d.txtVendor->setText(QStringLiteral(" 新自社 "));

        showTab(d.tabOption, "BarCode");
        d.chkBarCode->click();
        // Boxes 0 to 6 belong to the first frame and 7 to 13 to the second. This click alone turns
        // the first frame into 3,-1,0,0,0,0,27, while the text set below replaces just the last
        // value of the second frame.
        d.optBar[1]->click();
        d.txtBar[13]->setText(QStringLiteral("22"));
    }
};

}  // namespace

// Compares a description of the customer before and after, so a field that changes without being
// edited fails the test as surely as an edit that gets lost. The result is then saved, loaded
// again and compared once more.
TEST_F(CustomerDialog, okCarriesExactlyTheEditsIntoTheCustomerAndTheDatabase)
{
    const qint32 id = addStoredCustomer();
    load();
    const nlCustomPtr c = customer(id);
    const auto before = describe(*c);

    // The handler has to be registered first, because ShowDialog does not return until the dialog
    // closes. The edits and the click on OK run inside it.
    whenModal<frmCustom>([](frmCustom &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("得意先情報"));
        EXPECT_EQ(d.txtSaveCode->text(), QStringLiteral("4901"));
        EXPECT_EQ(d.lstSubCode->count(), 2);
        editEveryTab(d);
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 1);
    });
    ASSERT_TRUE(c->ShowDialog());
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.boxes().front().text.toStdString();
    EXPECT_TRUE(c->CustomChanged());

    // The sub codes are renumbered from 1 in list order: 3 and 7 become 1 and 2, and the added one
    // gets 3. Both bar-code lists start as zeros and are filled once the bar code is in use.
    const QMap<QString, QString> expected{
        {"CustomCode", "4901 => 4902"},
        {"CustomName", "ﾃｽﾄ商事 => ﾃｽﾄ商事 本店"},
        {"UnUsed", "false => true"},
        {"CombineName", "0 => 1"},
        {"SubGroups", "3:01/本社 7:02/工場 => 1:01/本社 2:02/第二工場 3:03/倉庫"},
        {"Tax", "false => true"},
        {"Sum", "false => true"},
        {"TaxFraction", "1 => 2"},
        {"UsedUsed", "false => true"},
        {"Used1", "||0|0 => F00007|X|2|5"},
        {"ReverseSequence", "false => true"},
        {"LabelRemarks0", "||0|0 => F00023|X|1|25"},
        {"Remarks", "F00012|2|3 => F00022|3|10"},
        {"DeliveryOptional", "0 => 4"},
        {"VendorName", "自社 => 新自社"},
        {"BarCodeUsed", "false => true"},
        {"Values1", "0,0,0,0,0,0,0 => 3,-1,0,0,0,0,27"},
        {"Values2", "0,0,0,0,0,0,0 => -1,2,9,6,15,9,22"},
    };
    EXPECT_EQ(changes(before, describe(*c)), expected);

    ASSERT_TRUE(customs->Update(c->Key()));
    const auto edited = describe(*c);
    // Reads the customers from the database again, so the comparison covers what was written and
    // not only what was held in memory.
    customs->GetAll();
    EXPECT_EQ(describe(*customer(id)), edited) << "the database holds exactly what the customer holds";
    // Looks at the column itself: the seven values of the second frame are stored as one
    // comma-separated text.
    EXPECT_EQ(scalar(QStringLiteral("SELECT BarCode2 FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}).toString(),
              QStringLiteral("-1,2,9,6,15,9,22"));
}

// Three ways out without OK: the Cancel button and Esc give DialogResult 2, closing the window
// gives 0. ShowDialog must return false for each, and the customer must match its first
// description even after a full series of edits.
TEST_F(CustomerDialog, cancelLeavesTheCustomerAsItWas)
{
    const qint32 id = addStoredCustomer();
    load();
    const nlCustomPtr c = customer(id);
    const auto before = describe(*c);
    whenModal<frmCustom>([](frmCustom &d) {
        editEveryTab(d);
        d.cmdAny[1]->click();
        EXPECT_EQ(d.DialogResult, 2);
    });
    EXPECT_FALSE(c->ShowDialog());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(describe(*c), before);

    // Esc is Cancel; the title bar's close leaves DialogResult 0.
    whenModal<frmCustom>([](frmCustom &d) {
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.DialogResult, 2);
    });
    EXPECT_FALSE(c->ShowDialog());
    whenModal<frmCustom>([](frmCustom &d) {
        d.close();
        EXPECT_EQ(d.DialogResult, 0);
    });
    EXPECT_FALSE(c->ShowDialog());
    EXPECT_EQ(describe(*c), before);
}

// Leaving the code box normally runs the code check, and an empty code is refused with a message.
// Cancel must get past that, otherwise a user who has emptied the box could not leave the dialog.
TEST_F(CustomerDialog, cancelClosesWithAnEmptiedCodeAndStoresNothing)
{
    const qint32 id = addStoredCustomer();
    load();
    const nlCustomPtr c = customer(id);
    const auto before = describe(*c);
    const QString stored = scalar(QStringLiteral("SELECT CodeCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"),
                                  {id}).toString();
    // The three ways differ in what happens to the focus: Esc is sent to the code box itself, the
    // mouse click goes straight to the button, and the last one moves the focus to the button
    // before the key is pressed.
    const struct {
        const char *how;
        std::function<void(frmCustom &)> cancel;
    } ways[] = {
        {"Esc", [](frmCustom &d) { QTest::keyClick(d.txtCode, Qt::Key_Escape); }},
        {"a click on ｷｬﾝｾﾙ", [](frmCustom &d) { QTest::mouseClick(d.cmdAny[1], Qt::LeftButton); }},
        {"Tab to ｷｬﾝｾﾙ and Space", [](frmCustom &d) {
             d.cmdAny[1]->setFocus(Qt::TabFocusReason);
             QTest::keyClick(d.cmdAny[1], Qt::Key_Space);
         }},
    };
    // Opened from a window of the program, as the customer list or the main window opens it.
    QWidget owner;
    // The test waits until the owner window is active, since focus changes reach the widgets
    // properly only in an active application.
    owner.resize(400, 300);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    for (const auto &way : ways) {
        // Tries each way with an empty box and with one holding only blanks, six showings in all.
        // Typing the empty string adds nothing after the Delete key.
        for (const char *code : {"", "   "}) {
            bool closed = false;
            whenModal<frmCustom>([&](frmCustom &d) {
                d.activateWindow();
                d.txtCode->setFocus(Qt::OtherFocusReason);
                d.txtCode->selectAll();
                QTest::keyClick(d.txtCode, Qt::Key_Delete);
                QTest::keyClicks(d.txtCode, QString::fromLatin1(code));
                way.cancel(d);
                // Visibility has to be read while the dialog still exists, so it is kept in a
                // variable outside the handler and checked after ShowDialog has returned.
                closed = !d.isVisible();
                EXPECT_EQ(d.DialogResult, 2) << way.how;
            });
            EXPECT_FALSE(c->ShowDialog()) << way.how;
            EXPECT_TRUE(closed) << way.how << ": the dialog stayed open";
            EXPECT_TRUE(dialogs.boxes().empty()) << way.how << ": " << dialogs.boxes().front().text.toStdString();
            // Starts the next round with no recorded boxes, so that a message is blamed on the way
            // that caused it.
            dialogs.clear();
        }
    }
    EXPECT_EQ(describe(*c), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CodeCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}).toString(),
              stored);
}

// In a QDialog the Return key can trigger the default button even when another control has the
// focus. Here that would close the dialog with OK while the user meant to press a sub-code button.
TEST_F(CustomerDialog, enterOnAFocusedButtonPressesThatButtonNotOk)
{
    const qint32 id = addStoredCustomer();
    load();
    frmCustom d;
    FillCustomDialog(*customer(id), d, environment());
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    showTab(d.tabOption, "SubCode");
    d.lstSubCode->setCurrentRow(0);   // a chosen sub code enables the editor's buttons
    int pressed = 0;
    for (QPushButton *b : d.cmdSubAny) {
        // Asked anew for every button, because an earlier press can change what is enabled. A
        // disabled button cannot take the focus and is passed over.
        if (!b->isEnabled())
            continue;
        ++pressed;
        b->setFocus();
        ASSERT_TRUE(b->hasFocus()) << b->text().toStdString();
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_EQ(d.DialogResult, 0) << "Enter on " << b->text().toStdString() << " closed the dialog with OK";
        ASSERT_TRUE(d.isVisible());
    }
    // Without this the test would pass even if every button had been disabled and none tried.
    EXPECT_GT(pressed, 0);
}

// Pressing OK with an unsaved sub-code entry asks to save it first. Yes runs the usual checks and
// a refusal keeps the window open; No gives the entry up and lets OK finish.
TEST_F(CustomerDialog, okWithAPendingSubCodeEntryAsksFirst)
{
    const qint32 id = addStoredCustomer();
    load();
    const nlCustomPtr c = customer(id);
    const QString question = QStringLiteral("変更内容を保存しますか");
    const int style = vbmsg::vbYesNo | vbmsg::vbQuestion;

    // Yes, and the entry repeats a code: its message, and the window stays open.
    dialogs.answer(vbmsg::vbYes);
    whenModal<frmCustom>([&](frmCustom &d) {
        // New is pressed and 02 typed, a code the second stored line already has, so the save
        // after Yes must be refused.
        showTab(d.tabOption, "SubCode");
        d.cmdSubAny[0]->click();
        d.txtSubCode->setText(QStringLiteral("02"));
        d.txtSubName->setText(QStringLiteral("重複"));
        d.cmdAny[0]->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.DialogResult, 0);
        // A failed ASSERT leaves only this handler, but it stops before the boxes are indexed.
        ASSERT_EQ(dialogs.boxes().size(), 2u);
        EXPECT_EQ(dialogs.boxes()[0].text, question);
        EXPECT_EQ(dialogs.boxes()[0].style, style);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ｻﾌﾞ情報 - 閉じる"));
        EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("ｻﾌﾞｺｰﾄﾞが重複しています"));
        EXPECT_TRUE(d.cmdSubAny[1]->isEnabled());
        // Asks the dialog for its own focus widget, which works even when the window is not the
        // active one.
        EXPECT_EQ(d.focusWidget(), d.txtSubCode);
        // No drops the entry and closes.
        dialogs.clear();
        dialogs.answer(vbmsg::vbNo);
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 1);
        EXPECT_EQ(dialogs.boxes().size(), 1u);
    });
    EXPECT_TRUE(c->ShowDialog());
    // The dropped entry is absent, yet the kept lines have been renumbered from 3 and 7 to 1 and
    // 2, as OK does with every list it takes over.
    EXPECT_EQ(describe(*c)[QStringLiteral("SubGroups")], QStringLiteral("1:01/本社 2:02/工場"));
    EXPECT_FALSE(c->CustomChanged()) << "sub codes alone are no change of code or name";
}

// The copy starts with the name and sub codes of its source but without a saved code, and it
// cannot be accepted until its code differs. The bar-code settings are a separate question, put
// before the window opens.
TEST_F(CustomerDialog, aCopyMustGetACodeOfItsOwn)
{
    const qint32 id = addStoredCustomer();
    // Gives the source bar-code settings of its own, so it can be seen whether the copy took them
    // over. It must run before load(), which reads the rows.
    db->execute(QStringLiteral("UPDATE M_CompanyGroup SET BarCodeUnique = -1, BarCode1 = '3,-1,0,0,0,0,27', "
                               "BarCode2 = '3,-1,0,0,0,0,26' WHERE IDCompanyGroup = ?"),
                {id});
    load();
    const nlCustomPtr source = customer(id);

    whenModal<frmCustom>([&](frmCustom &d) {
        // The copy question came before the window opened; No offers the printer settings' values.
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾊﾞｰｺｰﾄﾞ設定をｺﾋﾟｰしますか"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先のｺﾋﾟｰ..."));
        EXPECT_TRUE(d.txtSaveCode->text().isEmpty());
        EXPECT_FALSE(d.chkBarCode->isChecked());
        // The source holds 27 in this place; 23 shows that its values were not taken.
        EXPECT_EQ(d.txtBar[6]->text(), QStringLiteral("23"));
        EXPECT_EQ(d.txtName->text(), QStringLiteral("ｺﾋﾟｰ ～ ﾃｽﾄ商事"));

        // The source's own code is refused.
        dialogs.clear();
        // The code box still holds the source's code, so this press must end in the duplicate
        // message with the focus on that box.
        d.cmdAny[0]->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("統一企業ｺｰﾄﾞ - 重複ﾁｪｯｸ"));
        EXPECT_EQ(d.focusWidget(), d.txtCode);

        d.txtCode->setText(QStringLiteral("5901"));
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 1);
    });
    const nlCustomPtr copy = customs->AddNew(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->CustomCode(), QStringLiteral("5901"));
    EXPECT_FALSE(copy->ActionCopy());
    EXPECT_FALSE(copy->PrintOption()->BarCode()->Used());
    // The sub codes come along but are numbered from 1, not with the 3 and 7 of the source.
    EXPECT_EQ(describe(*copy)[QStringLiteral("SubGroups")], QStringLiteral("1:01/本社 2:02/工場"));
    // AddNew has already stored the copy; no Update is called here, unlike after editing an
    // existing customer.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup WHERE CodeCompanyGroup = '5901'")).toInt(), 1);
    EXPECT_TRUE(source->PrintOption()->BarCode()->Used()) << "the source keeps its settings";
}

// Runs the same stored values once with all switches off and once with label printing and stamp
// on. It checks which controls show and, just as important, what a hidden control does to the
// customer on OK.
TEST_F(CustomerDialog, featureSwitchesHideControlsAndDecideWhatIsRead)
{
    struct Case {
        bool labelPrint, redit, stamp;
    };
    for (const Case sw : {Case{false, false, false}, Case{true, false, true}}) {
        // The switch becomes part of the code, 770 and then 771, so the two rows do not clash.
        const qint32 id = addRow(QStringLiteral("77%1").arg(int(sw.labelPrint)), QStringLiteral("X"), {
            {"POUnityForm", true}, {"POUnityFormNo", 3}, {"POLUsedRemarks", true}, {"POLReverse", true},
            {"PODStamp", true}});
        addItem(QStringLiteral("M_LabelRemarks"), id, 0, QStringLiteral("F00004"), QStringLiteral("X"), 1, 12);
        load();
        // The switches must be set before the dialog is filled, as filling takes the environment
        // and decides what is hidden.
        environment().setLabelPrint(sw.labelPrint);
        environment().setReditInstalled(sw.redit);
        environment().setStamp(sw.stamp);
        const nlCustomPtr c = customer(id);

        frmCustom d;
        FillCustomDialog(*c, d, environment());
        d.show();
        // isHidden() is asked, not isVisible(): a control on a tab that is not in front is
        // invisible as well, though nobody hid it.
        EXPECT_EQ(tabKeys(d.tabOptionPrint).contains(QStringLiteral("DLabel")), sw.labelPrint);
        EXPECT_EQ(d.chkNonLabel->isHidden(), !sw.labelPrint);
        EXPECT_EQ(d.chkUnity->isHidden(), !sw.labelPrint);
        EXPECT_EQ(d.fraBarValue[1]->isHidden(), !sw.labelPrint);
        // Hidden in both cases, and both have the redit switch off.
        EXPECT_TRUE(d.cobUnity->isHidden());
        EXPECT_EQ(d.chkStamp->isHidden(), !sw.stamp);
        d.cmdAny[0]->click();
        ASSERT_EQ(d.DialogResult, 1);
        // The dialog was opened with show() and not through ShowDialog, so reading it back into
        // the customer is a step of its own here.
        ReadCustomDialog(*c, d);

        const auto after = describe(*c);
        // The stamp keeps its stored value even when its check box is hidden. The label settings
        // below do not: with labels off, NonLabel becomes true, the unity form false with number
        // 1, and the reversed order false.
        EXPECT_EQ(after[QStringLiteral("Stamp")], QStringLiteral("true"));
        EXPECT_EQ(after[QStringLiteral("NonLabel")], sw.labelPrint ? QStringLiteral("false") : QStringLiteral("true"));
        EXPECT_EQ(after[QStringLiteral("UnityForm")], sw.labelPrint ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_EQ(after[QStringLiteral("UnityFormNo")], sw.labelPrint ? QStringLiteral("3") : QStringLiteral("1"));
        EXPECT_EQ(after[QStringLiteral("ReverseSequence")], sw.labelPrint ? QStringLiteral("true") : QStringLiteral("false"));
        // With labels off the label lines come back empty, as the picker was never filled.
        EXPECT_EQ(after[QStringLiteral("LabelRemarks0")],
                  sw.labelPrint ? QStringLiteral("F00004|X|1|12") : QStringLiteral("||0|0"));
    }
}

// Follows stored values into the dialog and back. F00164 and the unknown F99999 both show the
// fixed entry with the range 1 and 25, whatever range was stored, and are saved as F00164|1|25.
// F00012 keeps its own 2 and 3. Some bar-code zeros appear as empty boxes and are read back as 0.
TEST_F(CustomerDialog, remarksItemAndBarCodesAsFilledAndRead)
{
    // The first members are what the row holds, the middle ones what the dialog must show, the
    // last ones what the customer must hold after OK. A null bar1 leaves the column unset.
    struct Case {
        const char *remarks;
        int start, length;
        bool used;
        const char *bar1;
        const char *comboPrefix, *startText, *lengthText, *stored;
        std::array<const char *, 7> slipBoxes;
        const char *storedBar1;
    };
    const Case cases[] = {
        {"F00164", 5, 9, false, nullptr, "(受注者用備考)", "1", "25", "F00164|1|25",
         {"-1", "2", "9", "6", "15", "9", "23"}, "-1,2,9,6,15,9,23"},
        {"F99999", 4, 4, true, "3,-1,0,0,0,0,27", "(受注者用備考)", "1", "25", "F00164|1|25",
         {"3", "-1", "", "", "", "", "27"}, "3,-1,0,0,0,0,27"},
        {"F00012", 2, 3, true, "-1,2,9,0,15,9,20", "00012 ", "2", "3", "F00012|2|3",
         {"-1", "2", "9", "", "15", "9", "20"}, "-1,2,9,0,15,9,20"},
    };
    // Label value n appears in box 7 + n, so these two are looked for in boxes 7 and 13 when the
    // customer has no bar codes of its own.
    environment().Printing()->Label()->setBarCodes(0, -1);
    environment().Printing()->Label()->setBarCodes(6, 31);
    int n = 0;
    for (const Case &k : cases) {
        QVariantMap cols{{"POORemarks", QString::fromUtf8(k.remarks)}, {"POORemarksStart", k.start},
                         {"POORemarksLength", k.length}, {"BarCodeUnique", k.used}};
        if (k.bar1)
            cols.insert(QStringLiteral("BarCode1"), QString::fromUtf8(k.bar1));
        const qint32 id = addRow(QStringLiteral("8%1").arg(n++), QStringLiteral("R"), cols);
        load();
        const nlCustomPtr c = customer(id);
        frmCustom d;
        FillCustomDialog(*c, d, environment());
        EXPECT_TRUE(d.cobRemarks->currentText().startsWith(QString::fromUtf8(k.comboPrefix))) << k.remarks;
        EXPECT_EQ(d.txtByte[0]->text(), QString::fromUtf8(k.startText));
        EXPECT_EQ(d.txtByte[1]->text(), QString::fromUtf8(k.lengthText));
        // The range can be edited exactly when the list stands on something other than its first
        // entry.
        EXPECT_EQ(d.txtByte[0]->isEnabled(), d.cobRemarks->currentIndex() != 0);
        EXPECT_EQ(d.chkBarCode->isChecked(), k.used);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(d.txtBar[std::size_t(i)]->text(), QString::fromUtf8(k.slipBoxes[std::size_t(i)])) << k.remarks << i;
        // Customers with their own bar codes are left out, since the printer settings are offered
        // only to those without.
        if (!k.used) {
            EXPECT_EQ(d.txtBar[7]->text(), QStringLiteral("-1"));
            EXPECT_EQ(d.txtBar[13]->text(), QStringLiteral("31"));
        }
        d.show();
        d.cmdAny[0]->click();
        ASSERT_EQ(d.DialogResult, 1);
        ReadCustomDialog(*c, d);
        const auto after = describe(*c);
        EXPECT_EQ(after[QStringLiteral("Remarks")], QString::fromUtf8(k.stored));
        // The offered printer values are stored even when the bar code is not in use; BarCodeUsed
        // alone tells the difference.
        EXPECT_EQ(after[QStringLiteral("Values1")], QString::fromUtf8(k.storedBar1));
        EXPECT_EQ(after[QStringLiteral("BarCodeUsed")], k.used ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

// One long session in a single window, so each part builds on the state the last one left: the
// beep count runs on until it is cleared, and the code accepted first is still the previous code
// later.
TEST_F(CustomerDialog, codeCheckAndBarCodePageInTheWindow)
{
    load();
    // A customer with no code yet, so the previous code is empty and the first code typed is a
    // change of length.
    nlCustom fresh;
    frmCustom d;
    FillCustomDialog(fresh, d, environment());
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.previousCode(), QString());

    // A new customer's code fails once when left (its length changed), then passes.
    d.txtCode->setFocus();
    d.txtCode->insert(QStringLiteral("１２３４"));   // as typed through the input method
    // Leaving the box runs the check. It turns the full-width digits into 1234, fails because the
    // length went from 0 to 4, and brings the focus back. The second attempt passes.
    d.txtName->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), d.txtCode);
    EXPECT_EQ(d.txtCode->text(), QStringLiteral("1234"));
    d.txtName->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), d.txtName);
    // Twelve minus the four characters of the code.
    EXPECT_EQ(d.txtSubCode->maxLength(), 8);
    EXPECT_TRUE(dialogs.boxes().empty());

    // The supplier-remarks range: letters refused with a beep, the length cut to 25 when left.
    d.txtName->setText(QStringLiteral("名前"));
    d.cobRemarks->setCurrentIndex(entryOf(d.cobRemarks, QStringLiteral("00022 ")));
    ASSERT_TRUE(d.txtByte[1]->isEnabled());
    // Its entries carry their item number far to the right: the list drops down no wider than the box.
    d.cobRemarks->showPopup();
    EXPECT_LE(d.cobRemarks->view()->window()->width(), d.cobRemarks->width());
    d.cobRemarks->hidePopup();
    d.txtByte[1]->setFocus();
    d.txtByte[1]->selectAll();
    // The letter is refused with a beep and the digits make 30. Leaving the box cuts that to 25
    // with a second beep, which is why the count goes from 1 to 2.
    QTest::keyClicks(d.txtByte[1], QStringLiteral("3a0"));
    EXPECT_EQ(dialogs.beeps(), 1);
    d.txtByte[0]->setFocus();
    EXPECT_EQ(d.txtByte[1]->text(), QStringLiteral("25"));
    EXPECT_EQ(dialogs.beeps(), 2);
    d.txtByte[0]->selectAll();
    // An emptied start is filled with 1 when the box is left.
    d.txtByte[0]->del();
    d.txtByte[1]->setFocus();
    EXPECT_EQ(d.txtByte[0]->text(), QStringLiteral("1"));

    // A picker keeps its choices between showings; coming back activates the dialog again.
    d.chkDeliveryUsed->click();
    ASSERT_TRUE(d.cmdDeliveryUsed[0]->isEnabled());
    // Each handler serves one showing and must be registered before the click, because the click
    // does not return until the picker closes. The second showing finds the item chosen in the
    // first.
    whenModal<ItemPicker>([](ItemPicker &p) {
        p.cobData[0]->setCurrentIndex(entryOf(p.cobData[0], QStringLiteral("00007 ")));
        p.cmdAction->click();
    });
    d.cmdDeliveryUsed[0]->click();
    whenModal<ItemPicker>([](ItemPicker &p) {
        EXPECT_EQ(p.fieldName(0), QStringLiteral("F00007"));
        p.cmdAction->click();
    });
    d.cmdDeliveryUsed[0]->click();
    EXPECT_EQ(d.previousCode(), QStringLiteral("1234"));
    // Resets the beeps, so the bar-code part counts from zero.
    dialogs.clear();

    // The bar-code page: keys refused with a beep, forms offered, the preset picker's values taken.
    showTab(d.tabOption, "BarCode");
    // The value frames keep their own border, with the caption above their options.
    EXPECT_GE(d.optBar[0]->y(), d.fraBarValue[0]->fontMetrics().height());
    EXPECT_FALSE(d.chkBarCode->isChecked());
    EXPECT_FALSE(d.fraBarValue[0]->isEnabled());
    d.chkBarCode->click();
    EXPECT_TRUE(d.fraBarValue[0]->isEnabled());
    d.txtBar[3]->setFocus();
    // The box keeps the 6 it was filled with, because the key is refused before it changes the
    // text.
    QTest::keyClicks(d.txtBar[3], QStringLiteral("x"));
    EXPECT_EQ(d.txtBar[3]->text(), QStringLiteral("6"));
    EXPECT_EQ(dialogs.beeps(), 1);
    // Option 3 belongs to the second frame: boxes 7 and up change and some are disabled, while box
    // 0 keeps its value.
    d.optBar[3]->click();
    EXPECT_EQ(d.txtBar[7]->text(), QStringLiteral("3"));
    EXPECT_FALSE(d.txtBar[9]->isEnabled());
    EXPECT_EQ(d.txtBar[0]->text(), QStringLiteral("-1")) << "the slip frame is left alone";
    whenModal<frmBarCode>([](frmBarCode &p) {
        EXPECT_EQ(p.BarTarget, 1);
        EXPECT_EQ(p.BarMode, 2);
        // value(0) gives a null pointer when no row matches, and the assertion stops the handler
        // before it is used.
        QTreeWidgetItem *row = p.lvwBarCode->findItems(QStringLiteral("300dpi 相対 太め"), Qt::MatchExactly).value(0);
        ASSERT_TRUE(row);
        p.lvwBarCode->setCurrentItem(row);
        p.cmdAny[0]->click();
    });
    d.cmdRefer[1]->click();
    // The preset's zeros show as 0 here, whereas filling the dialog from a customer can leave such
    // boxes empty.
    const char *picked[] = {"3", "-1", "0", "0", "0", "0", "21"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(d.txtBar[std::size_t(7 + i)]->text(), QString::fromUtf8(picked[i])) << i;
    EXPECT_TRUE(d.optBar[3]->isChecked()) << "the form stays as chosen";

    // Unchecking greys every box and disables both frames.
    d.chkBarCode->click();
    EXPECT_FALSE(d.fraBarValue[0]->isEnabled());
    EXPECT_FALSE(d.fraBarValue[1]->isEnabled());
    // The greyed look comes from giving the box the dialog's button colour as its background.
    EXPECT_EQ(d.txtBar[1]->palette().color(QPalette::Base), d.palette().color(QPalette::Button));
}

// Checks the state at the very moment a message is on the screen, which the end result cannot
// show: a user reading about a removed duplicate must already see the adjusted list behind it.
TEST_F(CustomerDialog, codeBoxSelectedOnFirstShowAndSubCodesCutBeforeTheDuplicateMessage)
{
    const qint32 id = addRow(QStringLiteral("4901"), QStringLiteral("ﾃｽﾄ商事"), {});
    addSub(id, 1, QStringLiteral("1234"), QStringLiteral("甲"));
    addSub(id, 2, QStringLiteral("9234"), QStringLiteral("乙"));
    load();
    const nlCustomPtr c = customer(id);
    frmCustom d;
    FillCustomDialog(*c, d, environment());
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The dialog opens in the code box, its text selected.
    ASSERT_EQ(QApplication::focusWidget(), d.txtCode);
    EXPECT_EQ(d.txtCode->selectedText(), QStringLiteral("4901"));

    // A longer code: when the duplicate message shows, the list already holds the cut codes and the
    // sub-code boxes are empty.
    showTab(d.tabOption, "SubCode");
    // Fills the sub-code boxes, so finding them empty later means that the adjustment cleared
    // them.
    d.lstSubCode->setCurrentRow(0);
    d.txtCode->setFocus();
    QStringList listAtMessage;
    // A text the boxes cannot produce here. If the message never came, the comparison with an
    // empty string would fail.
    QString boxAtMessage = QStringLiteral("<no message>");
    // Called as each box is shown. The message about the changed length is passed over by its
    // title; only the start of the title is compared, because the removed line follows it.
    dialogs.onBox = [&](const vbmsg::ShownBox &b) {
        if (!b.title.startsWith(QStringLiteral("ｻﾌﾞｺｰﾄﾞ - 自動調整")))
            return;
        listAtMessage.clear();
        for (int i = 0; i < d.lstSubCode->count(); ++i)
            listAtMessage << d.lstSubCode->item(i)->text();
        boxAtMessage = d.txtSubCode->text() + d.txtSubName->text();
    };
    // Nine characters leave three for the sub codes. 1234 and 9234 both become 234, and the later
    // line is gone by the time the message appears.
    d.txtCode->setText(QStringLiteral("490100001"));
    d.txtName->setFocus();
    EXPECT_EQ(listAtMessage, QStringList{QStringLiteral("234\t甲")});
    EXPECT_EQ(boxAtMessage, QString());
    // The handler refers to the dialog and to local variables, so it must be removed before they
    // go out of scope.
    dialogs.onBox = nullptr;
}

// Such a character takes two UTF-16 units, so thirty of them have a QString size of 60. Boxes,
// checks and save must agree on counting each as one, or a name accepted by one would be cut or
// refused by the next.
TEST_F(CustomerDialog, aCharacterOutsideTheBmpCountsOneInTheBoxesAndTheChecks)
{
    const auto emoji = [](int n) { return QStringLiteral(u"😀").repeated(n); };
    // Sixteen characters are 32 units. A box that limited units to 30 would cut this stored name
    // when filled.
    const qint32 id = addRow(QStringLiteral("4901"), emoji(16));
    load();
    const nlCustomPtr c = customer(id);

    // The stored name reaches the box whole; both boxes take their limit in such characters and
    // refuse the next one; OK passes the dialog's checks and the save stores both.
    whenModal<frmCustom>([&](frmCustom &d) {
        EXPECT_EQ(d.txtName->text(), emoji(16));
        // Moves the cursor behind the text without selecting it, so the insert appends: 16 and 14
        // make exactly 30.
        d.txtName->end(false);
        d.txtName->insert(emoji(14));
        EXPECT_EQ(d.txtName->text(), emoji(30));
        d.txtName->insert(QStringLiteral("x"));
        EXPECT_EQ(d.txtName->text(), emoji(30));
        d.txtCode->selectAll();
        d.txtCode->insert(emoji(12));
        EXPECT_EQ(d.txtCode->text(), emoji(12));
        d.txtCode->insert(emoji(1));
        EXPECT_EQ(d.txtCode->text(), emoji(12));
        // The code went from four characters to twelve, so the first OK fails. There is no message
        // because the customer has no sub codes to adjust.
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 0) << "a code of another length fails once";
        EXPECT_TRUE(dialogs.boxes().empty());
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 1);
    });
    ASSERT_TRUE(c->ShowDialog());
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.boxes().front().text.toStdString();
    ASSERT_TRUE(customs->Update(c->Key()));
    // Read from the columns, to show that neither text was shortened on its way into the database.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CodeCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}), emoji(12));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}), emoji(30));

    // One character more is refused by the dialog's own checks, never by the save.
    whenModal<frmCustom>([&](frmCustom &d) {
        // setText puts 31 characters into the box where insert stopped at 30, so the refusal comes
        // from the check behind OK. The message quotes the first thirty as the example.
        d.txtName->setText(emoji(31));
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 0);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text,
                  QStringLiteral("得意先名称は 30 ﾊﾞｲﾄ 以内で入力してください\r\n\r\n例）") + emoji(30));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ"));
        dialogs.clear();
        d.txtName->setText(QStringLiteral("名前"));
        // The name is valid again, so the code alone decides. Thirteen of these characters are
        // refused with the half-width message, although twelve were accepted.
        d.txtCode->setText(emoji(13));
        d.cmdAny[0]->click();
        EXPECT_EQ(d.DialogResult, 0);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("統一企業ｺｰﾄﾞは半角のみ入力可能です"));
        d.cmdAny[1]->click();
    });
    EXPECT_FALSE(c->ShowDialog());
    // Cancel after the refusals leaves the name saved earlier in the test.
    EXPECT_EQ(c->CustomName(), emoji(30));
}
