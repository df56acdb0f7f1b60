/*
 * Tests the company dialog on two paths. Some tests go through InputCompany(), where a callback
 * registered beforehand works the dialog once it is shown, and then check the environment and the
 * machine settings. The others build the dialog themselves, load it with fill(), show it and read
 * its result. The user type and the own-codes switch must be set in the environment before the
 * dialog is filled, since they decide what can be seen and edited.
 */
#include "FormsFixture.h"
#include "SUBMODULE/environment/forms/EnvironmentDialogs.h"
#include "SUBMODULE/environment/forms/frmMulti.h"
#include "SUBMODULE/environment/forms/frmMyCompany.h"
#include "SUBMODULE/environment/tests/EnvFixture.h"
#include "platform/ui/MsgBox.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Jorv_Environment;

namespace {

// Waits until the window is active, as focus changes and leave checks depend on it. A failed
// ASSERT leaves only this helper; the calling test is marked as failed but goes on.
void showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Selects the box's text and types over it, as a user entering the box would.
void typeInto(QLineEdit *box, const QString &text)
{
    // Backspace clears the selected text before typing. For an empty text it is the step that
    // empties the box, since no typed character would replace the old content.
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

}  // namespace

class CompanyDialog : public EnvFixture {
protected:
    // Sets known values and no user type; a test that needs the administrator's view sets the type
    // itself.
    void SetUp() override
    {
        EnvFixture::SetUp();
        env = std::make_unique<nlEnvironment>();
        env->setMyCompanyCode(QStringLiteral("OLD1"));
        env->setMyCompanyName(QStringLiteral("旧会社"));
        env->setTaxRate(8.0f);
    }
    void TearDown() override { env.reset(); }
    // Compares the values from SetUp, and two switches that were never turned on, with the
    // environment in memory. The machine settings are not read here.
    void expectUnchanged()
    {
        EXPECT_EQ(env->MyCompanyCode(), QStringLiteral("OLD1"));
        EXPECT_EQ(env->MyCompanyName(), QStringLiteral("旧会社"));
        EXPECT_FLOAT_EQ(env->TaxRate(), 8.0f);
        EXPECT_FALSE(env->LabelPrint());
        EXPECT_FALSE(env->SATOLabelPrint());
    }
    vbmsg::ScriptedDialogs dialogs;
    std::unique_ptr<nlEnvironment> env;
};

TEST_F(CompanyDialog, anAdministratorEntersTheCompanyAndOkPutsItIntoTheEnvironment)
{
    env->setUserType(utAdministrators);
    // The checks inside the callback would be skipped silently if the dialog never appeared; this
    // flag makes that a failure.
    bool seen = false;
    // Must be registered before InputCompany(), because the dialog is open during that call and
    // the callback is what presses OK.
    whenShown<frmMyCompany>([&](frmMyCompany *d) {
        seen = true;
        EXPECT_TRUE(d->fraOption->isVisible());
        EXPECT_EQ(d->heightTwips(), frmMyCompany::AdministratorHeight);
        EXPECT_FALSE(d->cmdMulti->isVisible());
        EXPECT_EQ(d->txtTax->text(), QStringLiteral("8"));
        EXPECT_EQ(d->txtCode->selectedText(), QStringLiteral("OLD1")) << "the box the dialog opens in is entered";

        typeInto(d->txtCode, QStringLiteral("ＡＢ１２３"));
        // Moving on with Tab triggers the conversion to half-width, so the text is compared only
        // after the key.
        QTest::keyClick(d->txtCode, Qt::Key_Tab);
        EXPECT_EQ(d->txtCode->text(), QStringLiteral("AB123")) << "half-width once the box is left";
        EXPECT_TRUE(d->txtName->hasFocus());
        // The spaces at both ends are typed on purpose; the name reaches the environment without
        // them.
        typeText(d->txtName, QStringLiteral(" 新会社  "));
        typeInto(d->txtTax, QStringLiteral("8a.125"));
        EXPECT_EQ(d->txtTax->text(), QStringLiteral("8.125")) << "the letter is dropped";
        EXPECT_EQ(dialogs.beeps(), 1);
        // The click takes the focus from the tax box, which then rounds its value to two places.
        // 8.125 lies exactly halfway and goes to the even digit, giving 8.12.
        QTest::mouseClick(d->chkSATO, Qt::LeftButton);
        EXPECT_EQ(d->txtTax->text(), QStringLiteral("8.12"));
        QTest::mouseClick(d->chkQor, Qt::LeftButton);
        QTest::mouseClick(d->Command1[0], Qt::LeftButton);
    });
    env->InputCompany();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(env->MyCompanyCode(), QStringLiteral("AB123"));
    EXPECT_EQ(env->MyCompanyName(), QStringLiteral("新会社"));
    EXPECT_FLOAT_EQ(env->TaxRate(), 8.12f);
    EXPECT_TRUE(env->SATOLabelPrint()) << "kept as checked, even without label printing";
    EXPECT_FALSE(env->LabelPrint());
    EXPECT_TRUE(env->QorOption());
    EXPECT_FALSE(env->MultiCode());

    // In the machine tree at once, not only when the program ends; what nobody changed is not written.
    const QString Company = QStringLiteral("Company");
    EXPECT_EQ(machineValue(Company, QStringLiteral("Code")), QStringLiteral("AB123"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("Name")), QStringLiteral("新会社"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("TaxRate")), QStringLiteral("8.12"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("SATOLabelPrint")), QStringLiteral("True"));
    EXPECT_EQ(machineValue(Company, QStringLiteral("QorOption")), QStringLiteral("True"));
    // Both switches kept their values, so OK wrote no entry for them at all, not even a "False".
    EXPECT_EQ(machineValue(Company, QStringLiteral("LabelPrint")), std::nullopt);
    EXPECT_EQ(machineValue(Company, QStringLiteral("MultiCode")), std::nullopt);
}

TEST_F(CompanyDialog, okWritesOnlyWhatChangedSoAnotherWritersValuesStay)
{
    env->setUserType(utAdministrators);
    // The environment is built anew after the name is stored, so it starts with that name as a
    // loaded value. OK must then recognise it as unchanged.
    env.reset();
    setMachine(QStringLiteral("Company"), QStringLiteral("Name"), QStringLiteral("旧会社"));
    env = std::make_unique<nlEnvironment>();
    env->setUserType(utAdministrators);
    // Another program (or an administrator) changes two values while this one runs.
    setMachine(QStringLiteral("Company"), QStringLiteral("TaxRate"), QStringLiteral("10"));
    setMachine(QStringLiteral("Company"), QStringLiteral("Stamp"), QStringLiteral("True"));
    whenShown<frmMyCompany>([&](frmMyCompany *d) {
        typeInto(d->txtCode, QStringLiteral("NEW1"));
        QTest::mouseClick(d->Command1[0], Qt::LeftButton);
    });
    env->InputCompany();
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("Code")), QStringLiteral("NEW1"));
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("Name")), QStringLiteral("旧会社"));
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("TaxRate")), QStringLiteral("10"));
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("Stamp")), QStringLiteral("True"));
    // Ending the environment is a second chance for old values to be written, so both entries are
    // read again afterwards.
    env.reset();
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("TaxRate")), QStringLiteral("10")) << "nor at the end";
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("Stamp")), QStringLiteral("True"));
}

TEST_F(CompanyDialog, cancelLeavesTheEnvironmentAsItWas)
{
    env->setUserType(utAdministrators);
    whenShown<frmMyCompany>([&](frmMyCompany *d) {
        typeInto(d->txtCode, QStringLiteral("NEW"));
        typeInto(d->txtName, QStringLiteral("新会社"));
        QTest::mouseClick(d->chkLabel, Qt::LeftButton);
        QTest::mouseClick(d->Command1[1], Qt::LeftButton);
    });
    env->InputCompany();
    expectUnchanged();
    // Even OLD1 from SetUp is absent: setting a value in the environment does not put it into the
    // machine settings by itself.
    EXPECT_EQ(machineValue(QStringLiteral("Company"), QStringLiteral("Code")), std::nullopt) << "nothing written";
}

TEST_F(CompanyDialog, anOrdinaryUserOnlySeesTheCompany)
{
    reg.setMachineReadOnly(true);
    // Turns on the switch that makes the own-codes button visible; the option frame stays hidden
    // from this user all the same.
    env->setMultiCode(true);
    frmMyCompany d;
    d.fill(*env);
    showActive(&d);
    for (QWidget *w : {static_cast<QWidget *>(d.txtCode), static_cast<QWidget *>(d.txtName),
                       static_cast<QWidget *>(d.txtTax), static_cast<QWidget *>(d.Command1[0])})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(d.fraOption->isVisible());
    EXPECT_EQ(d.heightTwips(), frmMyCompany::UserHeight);
    EXPECT_TRUE(d.Command1[1]->isEnabled());
    EXPECT_TRUE(d.cmdMulti->isVisible());
    QTest::mouseClick(d.Command1[1], Qt::LeftButton);
    // 2 is the result of the Cancel button; OK gives 1.
    EXPECT_EQ(d.dialogResult(), 2);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(CompanyDialog, inputErrorsShowTheirMessageAndKeepTheDialogOpen)
{
    env->setUserType(utAdministrators);
    frmMyCompany d;
    d.fill(*env);
    showActive(&d);
    struct Case { QLineEdit *box; QString typed; QString message; QString after; };
    // The name limit counts bytes: 16 characters of two bytes are 32, over the limit of 30, and
    // the box is cut to 15 characters, exactly 30. The other rejected texts stay as typed.
    const std::vector<Case> cases = {
        {d.txtCode, QString(), QStringLiteral("自社の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"), QString()},
        {d.txtCode, QStringLiteral("漢字"), QStringLiteral("統一企業ｺｰﾄﾞは半角のみ入力可能です"), QStringLiteral("漢字")},
        {d.txtName, QString(), QStringLiteral("会社名を入力してください"), QString()},
        {d.txtName, QString(16, QChar(u'社')), QStringLiteral("会社名は 30ﾊﾞｲﾄ 以内で入力してください"),
         QString(15, QChar(u'社'))},
    };
    for (const auto &c : cases) {
        // One dialog serves all the rows, so it is refilled to undo the bad input of the row
        // before.
        d.fill(*env);
        dialogs.clear();
        // Pressed from OK while the box still has the focus: its leave check refuses the move.
        typeInto(c.box, c.typed);
        // The click would move the focus to OK, but the box's check refuses. Exactly one message
        // shows that the button's own check did not run as well.
        QTest::mouseClick(d.Command1[0], Qt::LeftButton);
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.message.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].text, c.message);
        EXPECT_EQ(dialogs.boxes()[0].style, 48);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("会社情報の登録"));
        EXPECT_TRUE(c.box->hasFocus());
        EXPECT_EQ(c.box->text(), c.after);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.dialogResult(), 1);
    }

    // OK pressed by the keyboard from the button itself runs both checks; only the message shows.
    d.fill(*env);
    d.txtCode->clear();
    d.Command1[0]->setFocus();
    // Cleared after the focus has moved, so that only messages raised by the key press are
    // counted.
    dialogs.clear();
    QTest::keyClick(d.Command1[0], Qt::Key_Space);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("自社の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"));
    // The failed OK leaves 7, which is neither the 1 of a successful OK nor the 2 of Cancel.
    EXPECT_EQ(d.dialogResult(), 7);
    EXPECT_TRUE(d.isVisible());

    // The tax box refuses to be left out of range, with or without the filter (a paste).
    for (const QString &tax : {QStringLiteral("100"), QStringLiteral("-5")}) {
        d.fill(*env);
        dialogs.clear();
        d.txtTax->setFocus();
        // setText() goes past the key filter, as a paste would. 100 is just above the upper limit
        // of 99.99 and -5 is below 0, so both ends of the range are tried.
        d.txtTax->setText(tax);
        QTest::mouseClick(d.Command1[0], Qt::LeftButton);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("消費税率は 0 ～ 99.99 の範囲で入力してください"));
        EXPECT_TRUE(d.txtTax->hasFocus());
        EXPECT_TRUE(d.isVisible());
    }
    d.close();
    expectUnchanged();
}

TEST_F(CompanyDialog, theOwnCodesButtonFollowsTheSwitchAsOpenedAndTellsAdministratorsToRestart)
{
    env->setUserType(utAdministrators);
    {
        frmMyCompany d;
        d.fill(*env);
        showActive(&d);
        QTest::mouseClick(d.chkMultiCode, Qt::LeftButton);
        EXPECT_TRUE(d.chkMultiCode->isChecked());
        EXPECT_FALSE(d.cmdMulti->isVisible()) << "checking the switch in the open dialog does not show it";
    }
    env->setMultiCode(true);
    for (const bool administrator : {true, false}) {
        env->setUserType(administrator ? utAdministrators : utUsers);
        dialogs.clear();
        frmMyCompany d;
        d.fill(*env);
        showActive(&d);
        ASSERT_TRUE(d.cmdMulti->isVisible());
        bool editable = false, seen = false;
        // Registered before the click, because the codes window is worked and closed while that
        // click is still being handled.
        whenShown<frmMulti>([&](frmMulti *m) {
            seen = true;
            // Editing counts as possible only if the buttons show, the box accepts input and the
            // editor itself is not read-only; an ordinary user must get false.
            editable = m->cmdAction[0]->isVisible() && m->txtCode->isEnabled() && !m->editor().readOnly();
            QTest::mouseClick(m->cmdExit, Qt::LeftButton);
        });
        QTest::mouseClick(d.cmdMulti, Qt::LeftButton);
        ASSERT_TRUE(seen);
        EXPECT_EQ(editable, administrator);
        // The notice comes after any visit by an administrator, even one like this that changed
        // nothing.
        if (administrator) {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("複数受注者情報を変更したときは情報を正しく反映させるために\r\n"
                                                              "ｱﾌﾟﾘｹｰｼｮﾝ を再起動してください"));
            EXPECT_EQ(dialogs.boxes()[0].style, 64);
            EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("複数受注者情報..."));
        } else {
            EXPECT_TRUE(dialogs.boxes().empty());
        }
    }
}

TEST_F(CompanyDialog, enterPressesOnlyTheButtonThatHasTheFocus)
{
    env->setUserType(utAdministrators);
    struct Case { const char *focus; int result; bool open; };
    // The result is 2 before any button is pressed, so for the text box and for Cancel the number
    // is the same; whether the dialog is still open tells them apart.
    const std::vector<Case> cases = {{"txtName", 2, true}, {"Command1_1", 2, false}, {"Command1_0", 1, false}};
    for (const auto &c : cases) {
        frmMyCompany d;
        d.fill(*env);
        showActive(&d);
        // The buttons are found by object name: Command1_0 is OK and Command1_1 is Cancel.
        auto *w = d.findChild<QWidget *>(QString::fromLatin1(c.focus));
        ASSERT_TRUE(w);
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(d.dialogResult(), c.result) << c.focus;
        EXPECT_EQ(d.isVisible(), c.open) << c.focus;
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}
