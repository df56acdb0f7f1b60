/*
 * Runs the printer settings editor without a window, against a fake printer system and scripted
 * message boxes. The fixture puts the printers into the fake and seeds the shared work copy before
 * a test calls load(), which reads that copy, fills the lists and may write replacements back into
 * it. Edits then go through the click, leave, step and select methods, and the checks read the
 * editor's public state, the work copy and the stored user settings. Answers to message boxes have
 * to be queued before the action that raises them. Because the work copy is shared, a test that
 * runs several cases resets it or builds a new editor for them.
 */
#include "FormsFixture.h"
#include "SUBMODULE/environment/forms/PrinterSettingsEditor.h"
#include "SUBMODULE/environment/tests/EnvFixture.h"
#include "platform/ui/MsgBox.h"
#include <algorithm>

using namespace Jorv_Environment;
using Editor = PrinterSettingsEditor;

namespace {

// Returns the entry texts in list order, so one comparison checks content, order and count
// together. The selection is not part of the result; the tests read it through selectedText() or
// listIndex.
QStringList texts(const ComboList &l)
{
    QStringList t;
    for (const auto &e : l.items)
        t << e.text;
    return t;
}

}  // namespace

// "Office" (the default: A4 and B5, bins auto and manual, 600 and 300 dpi), "Back" (A3 and A4, one
// tray, 1200 dpi) and the platform's "Rendering Subsystem"; the working copy as the settings held it.
class PrinterEditor : public EnvFixture {
protected:
    // The base SetUp runs first because the printers are added to the inherited fake. Back differs
    // from Office in paper, bin and resolution, so after a switch the checks can tell whose values
    // ended up in the work copy.
    void SetUp() override
    {
        EnvFixture::SetUp();
        auto back = printers::FakePrinterSystem::standardPrinter(QStringLiteral("Back"), QStringLiteral("ipp://back/"));
        back.caps.papers = {printers::paper::A3, printers::paper::A4};
        back.caps.paperNames = {QStringLiteral("A3"), QStringLiteral("A4")};
        // Sizes run parallel to papers and paperNames and are in tenths of a millimetre: 2100 by
        // 2970 is A4, shown as 210 x 297 mm.
        back.caps.paperSizes = {{2970, 4200}, {2100, 2970}};
        back.caps.bins = {printers::bin::Upper};
        back.caps.binNames = {QStringLiteral("トレイ1")};
        back.caps.resolutions = {{1200, 1200}};
        // These defaults (A3, upper bin, 1200 dpi) are what the work copy must hold once Back
        // becomes the default printer.
        back.defaults = printers::DeviceDefaults{printers::paper::A3, printers::bin::Upper, 1200};
        fake->printerList.push_back(back);
        // Added so that the load test can show that the editor leaves this entry out of its
        // printer list.
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(Editor::RenderingSubsystem));
        fake->platformDefault = QStringLiteral("Office");
        resetWorkCopy();
        // Records the focus requests in order. The callback belongs to this one editor, so a test
        // that builds another editor and wants its requests has to set it again.
        ed.focusControl = [this](Editor::Control c) { focused.push_back(c); };
    }
    // Assigns a fresh structure before seeding, so nothing a former case wrote survives. The slip
    // and label values differ on purpose (auto and manual bin, 2 and 3 copies, margins 100/0 and
    // 0/-200): an editor that mixed up the two sets would fail the checks.
    static void resetWorkCopy()
    {
        auto &wc = printerWorkCopy();
        wc = PrinterWorkCopy{};
        wc.PrinterName = QStringLiteral("Office");
        wc.PaperSize = printers::paper::A4;
        wc.Resolution = 600;
        wc.DelPaperBin = printers::bin::Auto;
        wc.LabPaperBin = printers::bin::Manual;
        wc.DelCopies = 2;
        wc.LabCopies = 3;
        wc.DelMargin[0] = 100;
        wc.LabMargin[1] = -200;
    }
    // Declared before the editor, so it is constructed first and destroyed last and covers the
    // editor's whole life.
    vbmsg::ScriptedDialogs dialogs;
    Editor ed;
    std::vector<Editor::Control> focused;
};

TEST_F(PrinterEditor, loadShowsTheDefaultPrinterWithItsListsAndEndsOnTheSlipTab)
{
    ed.load(true);
    EXPECT_TRUE(dialogs.boxes().empty());
    // The fake also holds the Rendering Subsystem; it must not be offered here.
    EXPECT_EQ(texts(ed.cboPrinter), (QStringList{"Office", "Back"}));
    EXPECT_EQ(ed.cboPrinter.selectedText(), QStringLiteral("Office"));
    EXPECT_EQ(ed.tabKeys, (QStringList{"Delivery", "Label", "Option"}));
    EXPECT_EQ(ed.selectedTab, QStringLiteral("Delivery"));
    EXPECT_EQ(ed.page, Editor::Page::Set);
    EXPECT_EQ(ed.port, QStringLiteral("ipp://fake/"));
    EXPECT_EQ(ed.cboReso.selectedText(), QStringLiteral("600 dpi"));
    EXPECT_EQ(ed.cboPaper.selectedText(), QStringLiteral("A4"));
    EXPECT_EQ(ed.cobPaperSize.selectedText(), QStringLiteral("210 x 297  mm"));
    EXPECT_EQ(ed.cboBin.selectedText(), QStringLiteral("自動選択"));
    EXPECT_EQ(ed.copiesText, QStringLiteral("2"));
    // Index 0 comes from the seeded 100; index 1 was not seeded and shows the 0 of a fresh work
    // copy. The slider positions carry the same numbers as the texts.
    EXPECT_EQ(ed.marginTexts, (std::array<QString, 2>{"100", "0"}));
    EXPECT_EQ(ed.sliderPositions, (std::array<int, 2>{100, 0}));
    EXPECT_TRUE(ed.cancelEnabled);

    // Changing the tab refills bin, copies and margins from the label fields. Paper and resolution
    // have a single field in the work copy, so both kinds share them.
    ed.selectTab(Editor::LabelKey);
    EXPECT_EQ(ed.cboBin.selectedText(), QStringLiteral("手差し"));
    EXPECT_EQ(ed.copiesText, QStringLiteral("3"));
    EXPECT_EQ(ed.marginTexts, (std::array<QString, 2>{"0", "-200"}));

    // The argument of load() decides whether the label tab exists; the slip and option tabs are
    // there either way.
    Editor noLabels;
    noLabels.load(false);
    EXPECT_EQ(noLabels.tabKeys, (QStringList{"Delivery", "Option"}));
}

TEST_F(PrinterEditor, storedValuesThePrinterDoesNotOfferAreReplaced)
{
    struct Case {
        const char *what;
        std::function<void(PrinterWorkCopy &)> stored;
        std::function<void(const PrinterWorkCopy &, const Editor &)> expect;
        // The expected state of Cancel after load(). A replaced paper or resolution leaves it
        // enabled, a replaced bin disables it.
        bool cancel;
    };
    // Office offers A4 and B5, 600 and 300 dpi, and the bins auto and manual. Legal, 1200 dpi and
    // the tractor bin are therefore unknown to it, and each falls back to the entry at index 0:
    // A4, 600 dpi and auto. The replacement must reach the work copy as well as the list, since
    // the work copy is what the settings are taken from.
    const std::vector<Case> cases = {
        {"paper", [](auto &wc) { wc.PaperSize = printers::paper::Legal; },
         [](const auto &wc, const Editor &e) {
             EXPECT_EQ(wc.PaperSize, printers::paper::A4);
             EXPECT_EQ(e.cboPaper.listIndex, 0);
         },
         true},
        {"resolution", [](auto &wc) { wc.Resolution = 1200; },
         [](const auto &wc, const Editor &e) {
             EXPECT_EQ(wc.Resolution, 600);
             EXPECT_EQ(e.cboReso.listIndex, 0);
         },
         true},
        {"bin", [](auto &wc) { wc.DelPaperBin = printers::bin::Tractor; },
         [](const auto &wc, const Editor &e) {
             EXPECT_EQ(wc.DelPaperBin, printers::bin::Auto);
             EXPECT_EQ(e.cboBin.listIndex, 0);
         },
         false},
    };
    for (const auto &c : cases) {
        // load() writes its replacements into the shared work copy, so without this reset the next
        // case would start from the result of the one before.
        resetWorkCopy();
        c.stored(printerWorkCopy());
        Editor e;
        e.load(true);
        c.expect(printerWorkCopy(), e);
        EXPECT_EQ(e.cancelEnabled, c.cancel) << c.what;
    }
}

TEST_F(PrinterEditor, aStoredPrinterThatIsNotTheDefaultIsReplacedByTheDefaultWithAWarning)
{
    auto &wc = printerWorkCopy();
    wc.PrinterName = QStringLiteral("Gone");
    // Office does offer B5, 300 dpi and the manual bin. That they are still replaced shows that a
    // changed printer resets these values to the new printer's defaults, without testing whether
    // the old ones would fit.
    wc.PaperSize = printers::paper::B5;
    wc.Resolution = 300;
    wc.DelPaperBin = wc.LabPaperBin = printers::bin::Manual;
    ed.load(true);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています"));
    // Style 48 is the message box's exclamation icon with a single OK button.
    EXPECT_EQ(dialogs.boxes()[0].style, 48);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷の設定"));
    EXPECT_EQ(wc.PrinterName, QStringLiteral("Office"));
    EXPECT_EQ(wc.PaperSize, printers::paper::A4);
    EXPECT_EQ(wc.Resolution, 600);
    EXPECT_EQ(wc.DelPaperBin, printers::bin::Auto);
    EXPECT_EQ(wc.LabPaperBin, printers::bin::Auto);
    // After the printer has been replaced the window can no longer be cancelled, unlike after a
    // plain load.
    EXPECT_FALSE(ed.cancelEnabled);
}

// The clerk's printer (the default chosen, and the one of the settings) is gone, or its print server
// does not answer (it then lists none of its printers): the window says so with the printer's name,
// keeps that printer (no other is taken, nothing of it can be stored) and may be cancelled, until
// the clerk picks a printer that answers; one that went while the list was shown is not taken.
TEST_F(PrinterEditor, aDefaultPrinterGoneOrOutOfReachIsToldAndKeptAndTheWindowMayBeCancelled)
{
    const struct {
        const char *what;
        bool serverAnswers;
        QString reason;
    } cases[] = {
        {"server silent", false, QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません")},
        {"queue removed", true, QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません")},
    };
    // Both cases rebuild the fake's list from this copy, because the loop empties and refills the
    // original.
    const auto all = fake->printerList;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        resetWorkCopy();
        fake->answers = c.serverAnswers;
        // With the silent server only the Rendering Subsystem remains; with the removed queue Back
        // remains too. Office is missing in both.
        fake->printerList.clear();
        for (const auto &p : all)   // a silent server lists none of its printers; a removed queue is not listed
            if (p.info.name != QLatin1String("Office") && (c.serverAnswers || p.info.name == Editor::RenderingSubsystem))
                fake->printerList.push_back(p);
        // The default printer entry has the form name, driver, port. It goes on naming Office
        // although the list no longer has it, which is the mismatch load() must report.
        ASSERT_TRUE(printers::WriteProfileString("windows", "device", QStringLiteral("Office,winspool,ipp://fake/")));
        Editor editor;
        editor.load(true);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text,
                  QStringLiteral("通常使うﾌﾟﾘﾝﾀを使用できません\r\n\r\nOffice\r\n") + c.reason);
        EXPECT_EQ(dialogs.boxes()[0].style, 48);
        EXPECT_EQ(editor.cboPrinter.selectedText(), QStringLiteral("Office"));
        EXPECT_EQ(printerWorkCopy().PrinterName, QStringLiteral("Office"));
        EXPECT_TRUE(editor.cancelEnabled);
        // OK is barred in two ways: the button is disabled, and a direct call to ok() returns
        // false and leaves outcome at 0.
        EXPECT_FALSE(editor.okEnabled);
        EXPECT_FALSE(editor.ok());
        EXPECT_EQ(editor.outcome, 0);
        EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Office"));

        // With the silent server there is no answering printer left to pick, so the steps below
        // make sense only for the removed queue.
        if (!c.serverAnswers)
            continue;
        // A printer that goes while the list is shown: told, not made the default.
        const int back = int(texts(editor.cboPrinter).indexOf(QStringLiteral("Back")));
        ASSERT_GE(back, 0);
        // Saved after Office was taken out, so restoring it later brings back Back but not Office.
        const auto kept = fake->printerList;
        fake->printerList.erase(std::remove_if(fake->printerList.begin(), fake->printerList.end(),
                                               [](const auto &p) { return p.info.name == QLatin1String("Back"); }),
                                fake->printerList.end());
        // The boxes were not cleared after load(), so three are expected: the warning from load(),
        // the question answered with Yes here, and the refusal. The question therefore comes
        // before the editor finds out that the printer is gone.
        dialogs.answer(vbmsg::vbYes);
        editor.clickPrinter(back);
        ASSERT_EQ(dialogs.boxes().size(), 3u);
        EXPECT_EQ(dialogs.boxes()[2].text, QStringLiteral("ﾌﾟﾘﾝﾀを使用できません\r\n\r\nBack\r\nﾌﾟﾘﾝﾀが登録されていません"));
        EXPECT_EQ(editor.cboPrinter.selectedText(), QStringLiteral("Office"));
        EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Office"));
        EXPECT_TRUE(editor.cancelEnabled);
        EXPECT_FALSE(editor.okEnabled);
        // A printer that answers, picked by the clerk, is taken as the spooler's default is.
        fake->printerList = kept;
        // A new answer is needed because the former Yes was used up by the refused try. The same
        // row number still serves for the second click.
        dialogs.answer(vbmsg::vbYes);
        editor.clickPrinter(back);
        EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Back"));
        EXPECT_EQ(printerWorkCopy().PrinterName, QStringLiteral("Back"));
        // Taking a working printer turns the two buttons round: OK becomes available and Cancel
        // does not.
        EXPECT_TRUE(editor.okEnabled);
        EXPECT_FALSE(editor.cancelEnabled);
        EXPECT_TRUE(editor.ok());
    }
}

TEST_F(PrinterEditor, choosingAnotherPrinterAsksAndSwitchesTheDefaultPrinterOnlyOnYes)
{
    const QString question = QStringLiteral(
        "｢はい｣を選択すると Widows の 通常使うﾌﾟﾘﾝﾀ が変更されます。\r\n\r\n通常使うﾌﾟﾘﾝﾀを変更していよろしいですか？");
    std::vector<bool> busy;
    // Set before load(), so the final check also proves that loading does not report itself as
    // busy.
    ed.busy = [&](bool on) { busy.push_back(on); };
    ed.load(true);

    // With No the editor puts the selection back to Office. That change of the list must not be
    // taken for a new choice, or a second question would follow.
    dialogs.answer(vbmsg::vbNo);
    ed.clickPrinter(1);
    ASSERT_EQ(dialogs.boxes().size(), 1u) << "restoring the entry asks nothing";
    EXPECT_EQ(dialogs.boxes()[0].text, question);
    // The sum stands for the question icon (32), Yes and No buttons (4) and the second button as
    // default (256), so pressing Enter at once means No.
    EXPECT_EQ(dialogs.boxes()[0].style, 32 + 4 + 256);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("通常使うﾌﾟﾘﾝﾀ"));
    EXPECT_EQ(ed.cboPrinter.selectedText(), QStringLiteral("Office"));
    EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Office"));
    EXPECT_TRUE(ed.cancelEnabled);

    ed.clickPrinter(0);   // the printer already chosen: no question
    EXPECT_EQ(dialogs.boxes().size(), 1u);

    dialogs.answer(vbmsg::vbYes);
    ed.clickPrinter(1);
    EXPECT_EQ(printers::defaultPrinterName(), QStringLiteral("Back"));
    // A reference to the shared copy, so it shows what the click wrote. The values are the
    // defaults of Back, and both the slip and the label bin take its upper bin.
    const auto &wc = printerWorkCopy();
    EXPECT_EQ(wc.PrinterName, QStringLiteral("Back"));
    EXPECT_EQ(wc.PaperSize, printers::paper::A3);
    EXPECT_EQ(wc.Resolution, 1200);
    EXPECT_EQ(wc.DelPaperBin, printers::bin::Upper);
    EXPECT_EQ(wc.LabPaperBin, printers::bin::Upper);
    EXPECT_EQ(texts(ed.cboPaper), (QStringList{"A3", "A4"}));
    EXPECT_EQ(texts(ed.cboReso), QStringList{"1200 dpi"});
    EXPECT_EQ(ed.port, QStringLiteral("ipp://back/"));
    EXPECT_EQ(ed.selectedTab, QStringLiteral("Delivery"));
    EXPECT_FALSE(ed.cancelEnabled);
    // One on and one off across all three clicks: neither the refused change nor the click on the
    // current printer switched the busy state.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST_F(PrinterEditor, copiesAndMarginsAreKeptInRangeForTheKindShown)
{
    ed.load(true);
    struct Copies { const char *typed; qint16 stored; };
    // Zero and an empty box both become 1. The rows run on the same editor, so the 7 of the last
    // row stays stored and is checked again after the visit to the label tab.
    for (const Copies &c : {Copies{"0", 1}, Copies{"", 1}, Copies{"99", 99}, Copies{"7", 7}}) {
        EXPECT_TRUE(ed.leaveCopies(QString::fromLatin1(c.typed)));
        EXPECT_EQ(printerWorkCopy().DelCopies, c.stored) << c.typed;
        EXPECT_EQ(ed.copiesText, QString::number(c.stored));
    }
    struct Margin { int index; const char *typed; qint16 stored; };
    // Margins are held between -1500 and 1500, so 2000 becomes 1500 and -20000 becomes -1500.
    // Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14. A lone minus sign counts
    // as 0. Out-of-range input is corrected and the leave still succeeds; it does not hold the
    // focus.
    for (const Margin &m : {Margin{0, "-1500", -1500}, Margin{1, "1500", 1500}, Margin{0, "12", 12},
                            Margin{0, "2000", 1500}, Margin{1, "-20000", -1500}, Margin{1, "12.5", 12},
                            Margin{1, "13.5", 14}, Margin{0, "-", 0}}) {
        EXPECT_TRUE(ed.leaveMargin(m.index, QString::fromLatin1(m.typed)));
        EXPECT_EQ(printerWorkCopy().DelMargin[m.index], m.stored) << m.typed;
        EXPECT_EQ(ed.sliderPositions[size_t(m.index)], m.stored);
        EXPECT_EQ(ed.marginTexts[size_t(m.index)], QString::number(m.stored));
    }
    // The slider goes the other way: its position is written to the work copy and to the text box.
    ed.moveSlider(1, 350);
    EXPECT_EQ(printerWorkCopy().DelMargin[1], 350);
    EXPECT_EQ(ed.marginTexts[1], QStringLiteral("350"));

    // The label tab edits the label values; the slip edits stay.
    ed.selectTab(Editor::LabelKey);
    ed.leaveCopies(QStringLiteral("5"));
    ed.leaveMargin(0, QStringLiteral("-40"));
    // Row 0 is auto, so the label bin changes from the seeded manual.
    ed.clickBin(0);
    ed.selectTab(Editor::DeliveryKey);
    // The slip values are the last ones entered: 7 copies, margin 0 from the lone minus sign, and
    // 350 from the slider, which replaced the 14 typed before.
    EXPECT_EQ(ed.copiesText, QStringLiteral("7"));
    EXPECT_EQ(ed.marginTexts, (std::array<QString, 2>{"0", "350"}));
    const auto &wc = printerWorkCopy();
    EXPECT_EQ(wc.LabCopies, 5);
    EXPECT_EQ(wc.LabMargin[0], -40);
    EXPECT_EQ(wc.LabPaperBin, printers::bin::Auto);
    EXPECT_EQ(wc.DelCopies, 7);
}

TEST_F(PrinterEditor, theOptionTabNeedsAPaperAndABin)
{
    ed.load(true);
    ed.selectTab(Editor::OptionKey);
    EXPECT_EQ(ed.page, Editor::Page::Option);
    EXPECT_EQ(dialogs.beeps(), 0);

    // A printer that reports bins without names leaves the bin list empty.
    fake->printerList[0].caps.binNames.clear();
    Editor e;
    e.focusControl = [this](Editor::Control c) { focused.push_back(c); };
    e.load(true);
    // The stored bin cannot be matched in an empty list, and Cancel is off as it is for a replaced
    // bin.
    EXPECT_FALSE(e.cancelEnabled);
    e.selectTab(Editor::OptionKey);
    EXPECT_EQ(e.page, Editor::Page::Set) << "the previous page stays on view";
    EXPECT_EQ(dialogs.beeps(), 1);
    // The recorder is shared by both editors, so a single entry also shows that the first,
    // successful change to the option tab asked for no focus.
    EXPECT_EQ(focused, std::vector<Editor::Control>{Editor::Control::Bin});
}

TEST_F(PrinterEditor, printOptionsLoadFromTheUserSettingsAndAreSavedOnlyByOk)
{
    // The four options stand in the order Line, Perforate, Compel0703, RemarkWide, as the saved
    // values further down show.
    struct Case { std::vector<std::pair<const char *, const char *>> stored; std::array<bool, 4> options; bool order; int zBar; };
    // barMarginX is stored in hundredths of a millimetre and read as whole millimetres with halves
    // to even: 150 is 1.5 and gives 2, 250 is 2.5 and also gives 2. Then the range applies: 5000
    // is 50 and becomes 30, -1100 is -11 and becomes -10. PrintOrder is true when nothing is
    // stored, but a stored "true" in lower case reads as false.
    const std::vector<Case> cases = {
        {{}, {false, false, false, false}, true, 0},
        {{{"Line", "True"}, {"RemarkWide", "True"}, {"PrintOrder", "true"}, {"barMarginX", "150"}},
         {true, false, false, true}, false, 2},
        {{{"Perforate", "True"}, {"Compel0703", "True"}, {"PrintOrder", "False"}, {"barMarginX", "250"}},
         {false, true, true, false}, false, 2},
        {{{"barMarginX", "5000"}}, {false, false, false, false}, true, 30},
        {{{"barMarginX", "-1100"}}, {false, false, false, false}, true, -10},
    };
    for (const auto &c : cases) {
        // A registry of its own for each row keeps the values of one row from being read in the
        // next; a missing value must give the default.
        nalotest::TempRegistry fresh;
        for (const auto &[name, value] : c.stored)
            setUser(QStringLiteral("Printing"), QString::fromLatin1(name), QString::fromLatin1(value));
        Editor e;
        e.load(true);
        EXPECT_EQ(e.options, c.options);
        EXPECT_EQ(e.printOrder, c.order);
        EXPECT_EQ(e.zBar, c.zBar);
        EXPECT_EQ(e.zBarText, QString::number(c.zBar));
    }

    ed.load(true);
    ed.options = {true, false, true, false};
    ed.clickPrintOrder(false);
    ed.leaveZBar(QStringLiteral("3"));
    ed.cancel();
    // Cancel writes nothing, and the edits stay in the editor, which is why the ok() that follows
    // can still save them.
    EXPECT_FALSE(userValue(QStringLiteral("Printing"), QStringLiteral("Line")).has_value());
    ASSERT_TRUE(ed.ok());
    EXPECT_EQ(ed.outcome, 1);
    // OK writes the false values too, and the 3 mm go out as 300.
    const std::vector<std::pair<const char *, const char *>> saved = {
        {"Line", "True"}, {"Perforate", "False"}, {"Compel0703", "True"}, {"RemarkWide", "False"},
        {"PrintOrder", "False"}, {"barMarginX", "300"}};
    for (const auto &[name, value] : saved)
        EXPECT_EQ(userValue(QStringLiteral("Printing"), QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
}

TEST_F(PrinterEditor, theZBarOffsetIsTakenAsWholeMillimetresWithinItsRange)
{
    ed.load(true);
    struct Row { const char *typed; int mm; };
    // Values outside -10 to 30 are pulled to the nearer limit, text that is no number counts as 0,
    // and 2.5 rounds to the even 2.
    for (const Row &r : {Row{"99", 30}, Row{"-50", -10}, Row{"abc", 0}, Row{"2.5", 2}, Row{"-3", -3}}) {
        EXPECT_TRUE(ed.leaveZBar(QString::fromLatin1(r.typed)));
        EXPECT_EQ(ed.zBar, r.mm) << r.typed;
        EXPECT_EQ(ed.zBarText, QString::number(r.mm));
    }
    // 99 is corrected to 30, but 99999 is beyond the 16-bit maximum of 32767 and is refused
    // outright, so the leave returns false.
    EXPECT_FALSE(ed.leaveZBar(QStringLiteral("99999"))) << "not a 16-bit number: the focus stays";
    ed.leaveZBar(QStringLiteral("29"));
    // The first step reaches 30, and the second must stay there.
    ed.stepZBar(1);
    ed.stepZBar(1);
    EXPECT_EQ(ed.zBar, 30);
}

TEST_F(PrinterEditor, okRunsTheAdviceOnBothSetsAndStopsOnCancel)
{
    auto &wc = printerWorkCopy();
    const qint16 absolute30[7] = {-1, 2, 9, 6, 15, 9, 30};
    // Both sets get the same codes before load(). Any difference in the advice below thus comes
    // from the kind, slip or label, and not from the values.
    std::copy(absolute30, absolute30 + 7, wc.DelBarCodes);
    std::copy(absolute30, absolute30 + 7, wc.LabBarCodes);
    Editor e;
    e.load(false);   // the label set is checked even without the label tab

    // Cancel in the first box ends ok() before anything is stored; the missing PrintOrder proves
    // it, since a successful OK writes that value.
    dialogs.answer(vbmsg::vbCancel);
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(e.outcome, 0);
    EXPECT_FALSE(userValue(QStringLiteral("Printing"), QStringLiteral("PrintOrder")).has_value());

    // Also drops the recorded box of the cancelled try, so the count below covers the second try
    // alone.
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    dialogs.answer(vbmsg::vbNo);
    EXPECT_TRUE(e.ok());
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral("推奨値は 23 です")));
    EXPECT_TRUE(dialogs.boxes()[1].text.contains(QStringLiteral("推奨値は 24 です")));
    // Yes puts the recommended 23 in place of 30 in the slip set. No keeps the label's 30, and OK
    // still completes: of the answers used here, only Cancel stops it.
    EXPECT_EQ(wc.DelBarCodes[6], 23);
    EXPECT_EQ(wc.LabBarCodes[6], 30);
    EXPECT_EQ(e.outcome, 1);
}

TEST_F(PrinterEditor, thePropertiesButtonOpensThePrintersPageOrSaysItCannot)
{
    ed.load(true);
    // Records the program starts in place of launching a browser, so the checks can read the
    // command line.
    RecordedSystemSettings system;
    ed.showProperties();
    ASSERT_EQ(system.starts.size(), 1u);
    EXPECT_EQ(system.starts[0].program, QStringLiteral("/usr/bin/xdg-open"));
    EXPECT_EQ(system.starts[0].arguments, QStringList{"http://localhost:631/printers/Office"});
    EXPECT_TRUE(dialogs.boxes().empty());
    // The space becomes %20 and the slash %2F. An unescaped slash would split the printer name
    // into two parts of the path.
    EXPECT_EQ(SystemPrinterSettings::printerPageUrl(QStringLiteral("Laser 2/F")),
              QStringLiteral("http://localhost:631/printers/Laser%202%2FF"));

    system.running = false;
    ed.showProperties();
    // The count stays at the one start made before: with running off, no program is launched and
    // the message comes up instead.
    EXPECT_EQ(system.starts.size(), 1u);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾌﾟﾛﾊﾟﾃｨの表示ができませんでした。"));
    EXPECT_EQ(dialogs.boxes()[0].style, 16);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("通常使うﾌﾟﾘﾝﾀのﾌﾟﾛﾊﾟﾃｨ"));
}

TEST_F(PrinterEditor, theReferenceButtonCopiesTheAcceptedPresetIntoTheBoxes)
{
    ed.load(true);
    ed.bar.chooseForm(AbsoluteForm);
    // The editor has no database yet, so the message appears although the chooser would have
    // accepted entry 0.
    ed.referToMaster([](const auto &, int) { return std::optional<int>(0); });
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀの参照が設定されていません"));
    EXPECT_EQ(dialogs.boxes()[0].style, 16);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷の設定"));

    nalotest::TempDatabase file;
    ed.db = dao::Database::open(file.path());
    // The tab decides which set receives the preset; here it is the label's. The form is chosen
    // again after the tab change, before the reference is opened.
    ed.selectTab(Editor::LabelKey);
    ed.bar.chooseForm(AbsoluteForm);
    int offered = 0;
    ed.referToMaster([&](const std::vector<BarCodePreset> &presets, int form) -> std::optional<int> {
        offered = int(presets.size());
        EXPECT_EQ(form, AbsoluteForm);
        // Finds the preset by its first cell, so the test does not depend on the order of the
        // table. The chooser returns an index into presets, or nothing to decline.
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].cells[0] == QStringLiteral("600dpi 太め"))
                return int(i);
        return std::nullopt;
    });
    EXPECT_GT(offered, 0);
    const auto &wc = printerWorkCopy();
    EXPECT_EQ(std::vector<qint16>(wc.LabBarCodes, wc.LabBarCodes + 7), (std::vector<qint16>{-1, 3, 9, 9, 18, 9, 20}))
        << "the label's maximum digits";
    EXPECT_EQ(ed.bar.text(6), QStringLiteral("20"));

    // No relative preset: nothing is shown. An unreadable table: the message.
    ed.db->execute(QStringLiteral("DELETE FROM M_BarCode WHERE P0 <> -1"));
    ed.bar.chooseForm(RelativeForm);
    bool shown = false;
    ed.referToMaster([&](const auto &, int) {
        shown = true;
        return std::optional<int>();
    });
    EXPECT_FALSE(shown);
    // Without the table the lookup itself fails, which is reported, whereas an empty result passes
    // silently. The earlier message is cleared first so that it is not counted.
    ed.db->execute(QStringLiteral("DROP TABLE M_BarCode"));
    dialogs.clear();
    ed.referToMaster([](const auto &, int) { return std::optional<int>(); });
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀを参照できません"));
    EXPECT_EQ(dialogs.boxes()[0].style, 16);
}
