/*
 * Drives the printer dialog and its bar code pick list with simulated clicks and keys against a
 * fake printer system, and checks what ends up in the settings object, the user tree and the
 * recorded message boxes. A handler queued with whenShown plays the user while InputPrinter runs,
 * so it has to be queued before that call, and the results are read once the call has returned.
 * One test shows the form directly and switches between two windows. The fixture supplies the
 * common starting settings, and its snapshot tells whether a run left them alone.
 */
#include "FormsFixture.h"
#include "SUBMODULE/environment/forms/EnvironmentDialogs.h"
#include "SUBMODULE/environment/forms/frmBarCode.h"
#include "SUBMODULE/environment/forms/frmPrinter.h"
#include "SUBMODULE/environment/tests/EnvFixture.h"
#include "platform/ui/MsgBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

using namespace Jorv_Environment;

namespace {

// Looks the tab up by its data key, not by position, because the positions shift when the Label
// tab is absent. An unknown key records a failure but does not stop the test, so later checks then
// run against the wrong tab.
void clickTab(QTabBar *bar, const QString &key)
{
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabData(i).toString() == key) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return;
        }
    ADD_FAILURE() << "no tab " << key.toStdString();
}

// Replaces the box's text as a user would. Taking the focus also makes the box edited before lose
// it, and that is when a box corrects its value, so a call for one box can change the text of
// another.
void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus(Qt::TabFocusReason);
    // Without the selection Backspace would remove a single character and the new text would be
    // mixed with the old.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

// Keeps the order of the tabs, so a comparison catches a wrong order as well as a missing tab.
QStringList tabKeys(QTabBar *bar)
{
    QStringList keys;
    for (int i = 0; i < bar->count(); ++i)
        keys << bar->tabData(i).toString();
    return keys;
}

}  // namespace

class PrinterDialog : public EnvFixture {
protected:
    // The base set-up comes first because the lines after it already use the fake printer system.
    void SetUp() override
    {
        EnvFixture::SetUp();
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Back")));
        fake->platformDefault = QStringLiteral("Office");
        env = std::make_unique<nlEnvironment>();
        // With label printing on, the dialog has a Label tab; the pick list test turns it off and
        // expects the tab to be gone.
        env->setLabelPrint(true);
        p = env->Printing();
        p->setPrinterName(QStringLiteral("Office"));
        p->setPaperSize(qint32(printers::paper::A4));
        p->setResolution(qint32(600));
        // Delivery and label differ in bin, copies and vertical margin, so a mix-up of the two
        // kinds shows in the checks.
        p->Delivery()->setPaperBin(qint32(printers::bin::Auto));
        p->Delivery()->setCopies(qint32(1));
        p->Label()->setPaperBin(qint32(printers::bin::Manual));
        p->Label()->setCopies(qint32(2));
        p->Label()->setYmargin(-30);
        p->setDbNalo(db);
    }
    void TearDown() override
    {
        // The printing object was obtained from env, so it is let go before env is destroyed.
        p.reset();
        env.reset();
    }
    // Holds copies of the values, compared member by member. The options of the Option tab are not
    // part of it; tests read those with userValue.
    struct Snapshot {
        QString printer;
        qint32 paper, resolution, delBin, delCopies, delX, delY, labBin, labCopies, labX, labY;
        BarCodeSet delBars, labBars;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot() const
    {
        const auto d = p->Delivery();
        const auto l = p->Label();
        // The values are matched to the members by position. Most neighbours have the same type,
        // so a changed order would still compile and compare the wrong things.
        return {p->PrinterName(), p->PaperSize(), p->Resolution(), d->PaperBin(), d->Copies(), d->Xmargin(),
                d->Ymargin(), l->PaperBin(), l->Copies(), l->Xmargin(), l->Ymargin(), d->barCodeSet(),
                l->barCodeSet()};
    }
    // Has to stay above db: members are initialised in the order of declaration and db opens this
    // file's path. Destruction runs in reverse, so db is released before the file object.
    nalotest::TempDatabase file;
    dao::DatabasePtr db = dao::Database::open(file.path());
    std::unique_ptr<nlEnvironment> env;
    PrintingPtr p;
    vbmsg::ScriptedDialogs dialogs;
};

// Edits all three tabs in one session, leaves with OK and checks the results, then edits again and
// leaves with Cancel.
TEST_F(PrinterDialog, okWritesBothKindsAndTheOptionsWhileCancelLeavesEverything)
{
    // Shows that the handler ran; without it a dialog that never opened would skip the checks
    // inside unnoticed.
    bool seen = false;
    whenShown<frmPrinter>([&](frmPrinter *d) {
        seen = true;
        EXPECT_EQ(tabKeys(d->tabSlip), (QStringList{"Delivery", "Label", "Option"}));
        EXPECT_EQ(d->cboPrinter->currentText(), QStringLiteral("Office"));
        EXPECT_EQ(d->cobPaperSize->text(), QStringLiteral("210 x 297  mm"));
        EXPECT_TRUE(d->Command2[1]->isEnabled());
        EXPECT_TRUE(d->fraSet->isVisible());
        EXPECT_TRUE(d->optBar[0]->isChecked());

        typeInto(d->txtCopies, QStringLiteral("0"));
        // Typing here moves the focus out of the copies box, which turns its 0 into 1.
        typeInto(d->txtMargin[0], QStringLiteral("12"));
        EXPECT_EQ(d->txtCopies->text(), QStringLiteral("1")) << "0 copies become 1 when the box is left";
        QTest::mouseClick(d->optBar[1], Qt::LeftButton);
        // Choosing the second form fills the boxes itself. Only the last one is typed over below,
        // so the set saved for delivery is -1, 2, 9, 6, 15, 9 from the form and 8 from the user.
        EXPECT_EQ(d->txtBar[1]->text(), QStringLiteral("2"));
        EXPECT_FALSE(d->txtBar[0]->isEnabled());
        typeInto(d->txtBar[6], QStringLiteral("8"));
        d->cboReso->setFocus();
        QTest::keyClick(d->cboReso, Qt::Key_Down);   // 300 dpi

        // The same boxes now show the label's values. The delivery edits must survive this switch,
        // as they are checked after OK.
        clickTab(d->tabSlip, QStringLiteral("Label"));
        EXPECT_EQ(d->txtCopies->text(), QStringLiteral("2"));
        EXPECT_EQ(d->txtMargin[1]->text(), QStringLiteral("-30"));
        // Text and slider follow each other: here the slider has taken the value of the text, and
        // below a moved slider rewrites the text.
        EXPECT_EQ(d->sldMargin[1]->value(), -30);
        EXPECT_EQ(d->cboBin->currentText(), QStringLiteral("手差し"));
        EXPECT_EQ(d->txtBar[1]->text(), QString()) << "the label set is in the default form";
        typeInto(d->txtMargin[1], QStringLiteral("-1500"));
        d->sldMargin[0]->setValue(250);
        EXPECT_EQ(d->txtMargin[0]->text(), QStringLiteral("250"));

        clickTab(d->tabSlip, QStringLiteral("Option"));
        EXPECT_TRUE(d->fraOption->isVisible());
        EXPECT_FALSE(d->fraSet->isVisible());
        QTest::mouseClick(d->chkOpt[0], Qt::LeftButton);
        // This box starts out checked, so the click clears it; the picture changes at once and OK
        // stores False.
        QTest::mouseClick(d->chkPrintOrder, Qt::LeftButton);
        EXPECT_FALSE(d->img123_1->isVisible());
        EXPECT_TRUE(d->img11->isVisible());
        typeInto(d->txtZBar, QStringLiteral("99"));
        // Enter presses OK with the focus still in the box: the box is checked first.
        QTest::keyClick(d->txtZBar, Qt::Key_Return);
    });
    env->InputPrinter();
    // Ends the test here if the dialog never appeared, as the checks below would then only report
    // follow-on failures.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(dialogs.boxes().empty()) << "8 digits are within the advice of 9 at 300 dpi";

    const auto d = p->Delivery();
    const auto l = p->Label();
    EXPECT_EQ(p->Resolution(), 300);
    EXPECT_EQ(d->Copies(), 1);
    EXPECT_EQ(d->Xmargin(), 12);
    EXPECT_EQ(d->barCodeSet(), (BarCodeSet{-1, 2, 9, 6, 15, 9, 8}));
    EXPECT_EQ(l->Copies(), 2);
    EXPECT_EQ(l->Xmargin(), 250);
    EXPECT_EQ(l->Ymargin(), -1500);
    EXPECT_EQ(l->PaperBin(), printers::bin::Manual);
    EXPECT_EQ(userValue(QStringLiteral("Printing"), QStringLiteral("Line")), QStringLiteral("True"));
    EXPECT_EQ(userValue(QStringLiteral("Printing"), QStringLiteral("PrintOrder")), QStringLiteral("False"));
    // The typed 99 is not what gets stored: the check at Enter has replaced it with 3000 before
    // the options are saved.
    EXPECT_EQ(userValue(QStringLiteral("Printing"), QStringLiteral("barMarginX")), QStringLiteral("3000"));
    // The changed settings are in the user tree at once, not only when the program ends.
    for (const auto &[name, text] : {std::pair{"Resolution", "300"}, std::pair{"DelMarginX", "12"},
                                     std::pair{"DelBarCode0", "-1"}, std::pair{"DelBarCode6", "8"},
                                     std::pair{"LabMarginX", "250"}, std::pair{"LabMarginY", "-1500"}})
        EXPECT_EQ(userValue(QStringLiteral("Printing"), QString::fromLatin1(name)), QString::fromLatin1(text)) << name;

    // Cancel after editing leaves the settings and the options as they were.
    const Snapshot before = snapshot();
    whenShown<frmPrinter>([&](frmPrinter *d) {
        typeInto(d->txtCopies, QStringLiteral("9"));
        clickTab(d->tabSlip, QStringLiteral("Option"));
        // A second click on the same option would turn Line back to False if Cancel saved it.
        QTest::mouseClick(d->chkOpt[0], Qt::LeftButton);
        QTest::mouseClick(d->Command2[1], Qt::LeftButton);
    });
    env->InputPrinter();
    EXPECT_EQ(snapshot(), before);
    // Read separately because the snapshot does not cover the options.
    EXPECT_EQ(userValue(QStringLiteral("Printing"), QStringLiteral("Line")), QStringLiteral("True"));
}

// OK asks a question when the digits exceed the advice. Cancel goes back to the dialog, while Yes
// closes it and stores 23 in place of the typed 30.
TEST_F(PrinterDialog, theAdviceQuestionAtOkCanKeepTheDialogOpen)
{
    whenShown<frmPrinter>([&](frmPrinter *d) {
        QTest::mouseClick(d->optBar[1], Qt::LeftButton);
        typeInto(d->txtBar[6], QStringLiteral("30"));
        // The answer has to be queued before the click, because the question is asked and answered
        // while the click is being handled.
        dialogs.answer(vbmsg::vbCancel);
        QTest::mouseClick(d->Command2[0], Qt::LeftButton);
        EXPECT_TRUE(d->isVisible()) << "Cancel in the question leaves the dialog open";
        dialogs.answer(vbmsg::vbYes);
        QTest::mouseClick(d->Command2[0], Qt::LeftButton);
    });
    env->InputPrinter();
    // One question for each press of OK. The assertion also protects the index 1 below.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1].title, QStringLiteral("ﾊﾞｰｺｰﾄﾞ最大桁数ﾁｪｯｸ..."));
    EXPECT_EQ(p->Delivery()->BarCodes(6), 23);
}

TEST_F(PrinterDialog, thePickListOffersThePresetsOfTheFormAndFillsTheBoxes)
{
    env->setLabelPrint(false);
    whenShown<frmPrinter>([&](frmPrinter *d) {
        EXPECT_EQ(tabKeys(d->tabSlip), (QStringList{"Delivery", "Option"}));
        // The button becomes usable only after the second form is chosen, which the next line
        // does.
        EXPECT_FALSE(d->cmdRefer->isEnabled()) << "no presets for the default form";
        QTest::mouseClick(d->optBar[1], Qt::LeftButton);
        bool picked = false;
        // Queued inside the outer handler and before the click on the button, since the pick list
        // opens during that click.
        whenShown<frmBarCode>([&](frmBarCode *pick) {
            picked = true;
            EXPECT_EQ(pick->windowTitle(), QStringLiteral("バーコードマスタ"));
            EXPECT_TRUE(pick->lvwBarCode->isColumnHidden(1)) << "P0 is hidden for absolute presets";
            EXPECT_FALSE(pick->lvwBarCode->isColumnHidden(5));
            EXPECT_EQ(pick->lvwBarCode->headerItem()->text(7), QStringLiteral("最大桁数"));
            // The second row is used below, so a list with fewer than two rows must stop here. The
            // assertion leaves this handler only, not the whole test.
            ASSERT_GT(pick->lvwBarCode->topLevelItemCount(), 1);
            EXPECT_EQ(pick->lvwBarCode->currentItem(), pick->lvwBarCode->topLevelItem(0));
            QTreeWidgetItem *second = pick->lvwBarCode->topLevelItem(1);
            EXPECT_EQ(second->text(0), QStringLiteral("600dpi 細め"));
            // The rectangle is in viewport coordinates, which is why the clicks go to the viewport
            // and not to the tree widget.
            const QRect r = pick->lvwBarCode->visualItemRect(second);
            // A click on the row, then the second click of a double click.
            QTest::mouseClick(pick->lvwBarCode->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(pick->lvwBarCode->viewport(), Qt::LeftButton, {}, r.center());
        });
        QTest::mouseClick(d->cmdRefer, Qt::LeftButton);
        EXPECT_TRUE(picked);
        // The seven values of the second preset in box order; after OK the same seven are expected
        // in the delivery settings.
        const QStringList expected = {"-1", "2", "6", "6", "12", "6", "31"};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(d->txtBar[i]->text(), expected[i]) << i;

        // Escape in the pick list changes nothing.
        whenShown<frmBarCode>([](frmBarCode *pick) { QTest::keyClick(pick, Qt::Key_Escape); });
        QTest::mouseClick(d->cmdRefer, Qt::LeftButton);
        EXPECT_EQ(d->txtBar[6]->text(), QStringLiteral("31"));
        QTest::mouseClick(d->Command2[0], Qt::LeftButton);
    });
    env->InputPrinter();
    EXPECT_EQ(p->Delivery()->barCodeSet(), (BarCodeSet{-1, 2, 6, 6, 12, 6, 31}));
}

// Runs through the ways of having no printer to offer: none installed, with and without a
// reachable administration, and only the rendering subsystem installed. The settings must stay as
// they were in each case.
TEST_F(PrinterDialog, withoutAUsablePrinterTheSystemsPrinterAdministrationOpensInstead)
{
    // The loop empties the fake's list, so a copy is kept for the last part of the test.
    const std::vector<printers::FakePrinterSystem::Printer> installed = fake->printerList;
    struct Case { int printers; bool scheduler; std::vector<QString> messages; size_t starts; };
    const QString none = QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません");
    const QString unusable = QStringLiteral("印刷可能なﾌﾟﾘﾝﾀが登録されていません");
    const QString noAdmin = QStringLiteral("ﾌﾟﾘﾝﾀの設定を行うﾌﾟﾛｸﾞﾗﾑが見つかりません");
    // No printer gives one message and one start. If the administration cannot be started either,
    // a second message follows and the count of starts is 0. The rendering subsystem alone counts
    // as a printer that cannot be used.
    const std::vector<Case> cases = {
        {0, true, {none}, 1},
        {0, false, {none, noAdmin}, 0},
        {1, true, {unusable}, 1},
    };
    for (const auto &c : cases) {
        fake->printerList.clear();
        if (c.printers == 1) {
            fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(PrinterSettingsEditor::RenderingSubsystem));
            fake->platformDefault = PrinterSettingsEditor::RenderingSubsystem;
        }
        // Created anew in each pass, so the recorded starts belong to the current case.
        RecordedSystemSettings system(c.scheduler);
        dialogs.clear();
        const Snapshot before = snapshot();
        env->InputPrinter();
        ASSERT_EQ(dialogs.boxes().size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(dialogs.boxes()[i].text, c.messages[i]);
            EXPECT_EQ(dialogs.boxes()[i].style, 16);
            EXPECT_EQ(dialogs.boxes()[i].title, QStringLiteral("ﾌﾟﾘﾝﾀの設定"));
        }
        ASSERT_EQ(system.starts.size(), c.starts);
        // The second case has no start, and reading the first element would then run past the end.
        if (c.starts) {
            EXPECT_EQ(system.starts[0].arguments, QStringList{"http://localhost:631/admin"});
        }
        EXPECT_EQ(snapshot(), before);
    }

    // Beside a real printer the rendering subsystem is simply not offered.
    fake->printerList = installed;
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(PrinterSettingsEditor::RenderingSubsystem));
    fake->platformDefault = QStringLiteral("Office");
    dialogs.clear();
    QStringList offered;
    whenShown<frmPrinter>([&](frmPrinter *d) {
        for (int i = 0; i < d->cboPrinter->count(); ++i)
            offered << d->cboPrinter->itemText(i);
        // Cancel is enough here, as only the offered names are of interest.
        QTest::mouseClick(d->Command2[1], Qt::LeftButton);
    });
    env->InputPrinter();
    EXPECT_EQ(offered, (QStringList{"Office", "Back"}));
}

// Calls the form without InputPrinter, so the test itself can move the activation between two
// windows.
TEST_F(PrinterDialog, onlyTheBoxTheUserIsInShowsItsTextSelected)
{
    // The form edits the shared working copy, so this has to be filled before load is called.
    PrinterSettingsEditor::fillWorkCopy(*p);
    frmPrinter d;
    d.load(true, db);
    d.show();
    d.activateWindow();
    // A window becomes active some time after the request, and the selection depends on it, so the
    // test waits before looking.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const std::vector<QLineEdit *> boxes = {d.txtCopies, d.txtMargin[0], d.txtMargin[1], d.txtBar[0], d.txtBar[6]};
    for (QLineEdit *b : boxes)
        EXPECT_FALSE(b->hasSelectedText()) << b->objectName().toStdString() << " is not the box being edited";

    // Back from another window, the box being edited has its whole text selected, and no other box.
    d.txtCopies->setFocus(Qt::MouseFocusReason);
    // Clears any selection left by setting the focus, so that the one found later must come from
    // the return to the window.
    d.txtCopies->deselect();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The whole text is 1, the delivery copies from the set-up.
    EXPECT_EQ(d.txtCopies->selectedText(), QStringLiteral("1"));
    for (QLineEdit *b : boxes)
        if (b != d.txtCopies) {
            EXPECT_FALSE(b->hasSelectedText()) << b->objectName().toStdString();
        }
}

// Enter in a text box presses OK, as the first test shows, but with the focus on Cancel it has to
// press Cancel. The typed 9 must therefore not reach the settings.
TEST_F(PrinterDialog, enterOnTheFocusedCancelButtonCancels)
{
    const Snapshot before = snapshot();
    whenShown<frmPrinter>([&](frmPrinter *d) {
        typeInto(d->txtCopies, QStringLiteral("9"));
        d->Command2[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(d->Command2[1], Qt::Key_Return);
    });
    env->InputPrinter();
    EXPECT_EQ(snapshot(), before);
    // OK would have stored this option, so its absence shows that the options were not written
    // either.
    EXPECT_FALSE(userValue(QStringLiteral("Printing"), QStringLiteral("PrintOrder"))) << "no option saved";
}

// The print server of the clerk's printer does not answer (it lists none of its printers): the
// window says so, shows the clerk's printer, its OK is disabled, and Esc and the close box leave it
// with the clerk's settings as they were.
TEST_F(PrinterDialog, aPrinterOutOfReachIsToldKeptAndTheWindowClosesByEscOrTheCloseBox)
{
    // Makes Office the default printer through the profile entry of name, driver and port, which
    // stays in force when the list no longer contains Office.
    ASSERT_TRUE(printers::WriteProfileString("windows", "device", QStringLiteral("Office,winspool,ipp://fake/")));
    fake->answers = false;
    fake->printerList.erase(fake->printerList.begin(), fake->printerList.begin() + 2);   // Office and Back
    // Another printer is still listed, so the test also shows that the dialog does not switch to
    // it in place of the clerk's own.
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("PDF")));
    // Taken once before both passes, so the second pass would also reveal a change left by the
    // first.
    const Snapshot before = snapshot();
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Esc" : "close box");
        dialogs.clear();
        bool closed = false;
        whenShown<frmPrinter>([&](frmPrinter *d) {
            EXPECT_EQ(d->cboPrinter->currentText(), QStringLiteral("Office"));
            EXPECT_FALSE(d->Command2[0]->isEnabled());
            EXPECT_TRUE(d->Command2[1]->isEnabled());
            if (byEscape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
            // Noted inside the handler, which proves that the key or the close call itself hid the
            // window.
            closed = !d->isVisible();
        });
        env->InputPrinter();
        EXPECT_TRUE(closed);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text,
                  QStringLiteral("通常使うﾌﾟﾘﾝﾀを使用できません\r\n\r\nOffice\r\nﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません"));
        EXPECT_EQ(snapshot(), before);
        // The default printer must not have moved to PDF either.
        EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Office"));
    }
}
