/*
 * Holds the values and rules of the printer dialog apart from its widgets. Printer, paper, bin,
 * copies, margin and bar-code edits go straight into the shared printerWorkCopy(): fillWorkCopy
 * must fill it before load shows it, and writeBack copies it out once the dialog is confirmed.
 * Delivery slips and labels share one page, and shownKind tells the kind accessors which half of
 * the work copy to use. Selecting a list entry runs its onClick, so filling a list can itself
 * change the work copy. The options bypass the work copy: loadOptions and saveOptions exchange
 * them with the user settings.
 */
#include "PrinterSettingsEditor.h"
#include "SystemPrinterSettings.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/Printers.h"
#include "platform/ui/MsgBox.h"
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Jorv_Environment {

const QString PrinterSettingsEditor::DeliveryKey = QStringLiteral("Delivery");
const QString PrinterSettingsEditor::LabelKey = QStringLiteral("Label");
const QString PrinterSettingsEditor::OptionKey = QStringLiteral("Option");
// load leaves an entry of this name out of the printer list, and InputPrinterDialog does not open
// the dialog when it is the only one installed.
const QString PrinterSettingsEditor::RenderingSubsystem = QStringLiteral("Rendering Subsystem");

namespace {

const QString Section = QStringLiteral("Printing");
// The position ties each name to options[i] in both loadOptions and saveOptions, so reordering the
// names would attach the stored settings to other options.
const std::array<QString, 4> OptionNames = {QStringLiteral("Line"), QStringLiteral("Perforate"),
                                            QStringLiteral("Compel0703"), QStringLiteral("RemarkWide")};
const QString PrintOrderName = QStringLiteral("PrintOrder");
const QString ZBarName = QStringLiteral("barMarginX");

// loadOptions compares with exactly "True", so these spellings must stay; any other stored text
// reads as off.
QString boolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// A whole number from a text's leading number, halves to the even neighbour; nullopt when it does
// not fit 16 bits.
std::optional<int> leadingShort(const QString &text)
{
    // The range is tested on the rounded double, before the cast to int, so a huge number gives
    // nullopt. 32767.4 rounds to 32767 and is taken; 32767.5 rounds to 32768 and is refused.
    const double v = std::nearbyint(vb::Val(text));
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return int(v);
}

int leadingClamped(const QString &text, int lo, int hi)
{
    // Clamping happens on the double, before the cast, so a number too large for int ends at hi.
    // Text without a number counts as 0 and is then brought into the range.
    const double v = std::nearbyint(vb::Val(text));
    return int(std::clamp(v, double(lo), double(hi)));
}

qint16 toShort(qint32 v) { return vb::CInt(QVariant(v)); }

}  // namespace

// Connects the lists to the work copy. The handlers that capture this belong to this one object:
// in a copied editor they would still act on the original.
PrinterSettingsEditor::PrinterSettingsEditor()
{
    // Selecting an entry counts as a click on the list, so the fill procedures store what they select.
    cboPrinter.onClick = [this](ComboList &l) {
        // load selects entries while m_filling is set; without this test, opening the dialog could
        // ask to change the default printer.
        if (m_filling || l.listIndex < 0)
            return;
        const QString name = l.selectedText();
        auto &wc = printerWorkCopy();
        if (name == wc.PrinterName)
            return;
        const QString question = QStringLiteral("｢はい｣を選択すると Widows の 通常使うﾌﾟﾘﾝﾀ が変更されます。")
                                 + QStringLiteral("\r\n\r\n") + QStringLiteral("通常使うﾌﾟﾘﾝﾀを変更していよろしいですか？");
        const int answer = vbmsg::MsgBox(question, vbmsg::vbQuestion + vbmsg::vbYesNo + vbmsg::vbDefaultButton2,
                                         QStringLiteral("通常使うﾌﾟﾘﾝﾀ"), messageParent);
        // A printer that went while the list was shown is told and not made the default.
        const QString why = answer == vbmsg::vbYes ? printers::unavailableReason(name) : QString();
        if (!why.isEmpty())
            vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀを使用できません") + QStringLiteral("\r\n\r\n") + name +
                              QStringLiteral("\r\n") + why,
                          vbmsg::vbExclamation, caption, messageParent);
        if (answer != vbmsg::vbYes || !why.isEmpty()) {
            // select runs this handler again, and m_filling makes that inner call return at once.
            // When the former printer is no longer in the list, -1 is selected.
            m_filling = true;
            const auto it = std::find_if(l.items.begin(), l.items.end(),
                                         [&](const ListEntry &e) { return e.text == wc.PrinterName; });
            l.select(it == l.items.end() ? -1 : int(it - l.items.begin()));
            m_filling = false;
            return;
        }
        if (busy)
            busy(true);
        cancelEnabled = false;
        SetDefaultPrinter(name);
        // Replaces paper size, both bins and resolution with the new printer's own defaults, so
        // earlier choices of these are dropped. Copies, margins and bar codes stay.
        takeDefaultPrinter();
        // Must be cleared before refreshPrinterLists, which turns Cancel on again while it is set.
        m_outOfReach = false;
        okEnabled = true;
        refreshPrinterLists();
        if (busy)
            busy(false);
    };
    // An entry without data leaves the resolution as it was, unlike the paper list, where it
    // stores -1.
    cboReso.onClick = [](ComboList &l) {
        if (const auto v = l.selectedData())
            printerWorkCopy().Resolution = *v;
    };
    cboPaper.onClick = [this](ComboList &l) {
        const auto v = l.selectedData();
        printerWorkCopy().PaperSize = v ? qint16(*v) : qint16(-1);
        // cobPaperSize runs parallel to cboPaper and follows by position, with -1 where it has no
        // entry at that position.
        cobPaperSize.listIndex = l.listIndex < cobPaperSize.count() ? l.listIndex : -1;
    };
    // kindBin() is evaluated at the click, so the value goes to the kind shown at that moment.
    cboBin.onClick = [this](ComboList &l) {
        if (const auto v = l.selectedData())
            kindBin() = qint16(*v);
    };
}

// ---- the kind shown ----

qint16 &PrinterSettingsEditor::kindBin()
{
    // Any shownKind other than LabelKey means delivery slips, here and in the three accessors
    // below. The reference points into the shared work copy, so an assignment through it takes
    // effect there directly.
    auto &wc = printerWorkCopy();
    return shownKind == LabelKey ? wc.LabPaperBin : wc.DelPaperBin;
}

qint16 &PrinterSettingsEditor::kindCopies()
{
    auto &wc = printerWorkCopy();
    return shownKind == LabelKey ? wc.LabCopies : wc.DelCopies;
}

// Index 0 is the X margin and index 1 the Y margin, the order in which fillWorkCopy and writeBack
// use them.
qint16 *PrinterSettingsEditor::kindMargins()
{
    auto &wc = printerWorkCopy();
    return shownKind == LabelKey ? wc.LabMargin : wc.DelMargin;
}

qint16 *PrinterSettingsEditor::kindBarCodes()
{
    auto &wc = printerWorkCopy();
    return shownKind == LabelKey ? wc.LabBarCodes : wc.DelBarCodes;
}

void PrinterSettingsEditor::focus(Control c)
{
    if (focusControl)
        focusControl(c);
}

// ---- loading ----

void PrinterSettingsEditor::takeDefaultPrinter()
{
    auto &wc = printerWorkCopy();
    wc.PrinterName = printers::defaultPrinterName();
    const printers::DeviceDefaults d = printers::defaultPrinterSettings();
    wc.PaperSize = toShort(d.paperSize);
    // The device reports one bin, which becomes the starting value of both kinds.
    wc.DelPaperBin = toShort(d.paperBin);
    wc.LabPaperBin = toShort(d.paperBin);
    wc.Resolution = d.printQuality;
}

void PrinterSettingsEditor::tellOutOfReach(const QString &name, const QString &why)
{
    // The flag outlasts the message: refreshPrinterLists reads it to turn Cancel on again after
    // the empty lists have turned it off.
    m_outOfReach = true;
    okEnabled = false;
    cancelEnabled = true;
    vbmsg::MsgBox(QStringLiteral("通常使うﾌﾟﾘﾝﾀを使用できません") + QStringLiteral("\r\n\r\n") +
                      (name.isEmpty() ? QString() : name + QStringLiteral("\r\n")) + why,
                  vbmsg::vbExclamation, caption, messageParent);
}

void PrinterSettingsEditor::load(bool labelPrint)
{
    tabKeys = labelPrint ? QStringList{DeliveryKey, LabelKey, OptionKey} : QStringList{DeliveryKey, OptionKey};
    m_outOfReach = false;
    okEnabled = true;

    m_filling = true;
    cboPrinter.clear();
    auto &wc = printerWorkCopy();
    // The default printer; where the print server does not answer and nothing is chosen, its
    // default is unknown and the clerk's printer of the settings stands for it.
    QString defaultName;
    try {
        defaultName = printers::defaultPrinterName();
    } catch (const NlError &e) {
        // Only the fault of a print server that does not answer is bridged with the kept name; any
        // other error goes on to the caller.
        if (e.number() != printers::PrinterFault)
            throw;
        defaultName = wc.PrinterName;
    }
    for (const auto &p : printers::installedPrinters()) {
        if (p.name == RenderingSubsystem)
            continue;
        const int at = cboPrinter.add(p.name);
        if (p.name == defaultName)
            cboPrinter.select(at);
    }
    // Tested before the comparison of names, because the branch below reads the default printer's
    // settings, which one that does not answer cannot supply.
    if (const QString why = printers::unavailableReason(defaultName); !why.isEmpty()) {
        // A default printer that is gone or out of reach is told as such and shown as it is kept:
        // no other printer is taken in its place, nothing of it can be stored (OK waits until the
        // clerk picks a printer that answers), and the clerk may cancel.
        if (!defaultName.isEmpty())
            cboPrinter.select(cboPrinter.add(defaultName));
        tellOutOfReach(defaultName, why);
    } else if (wc.PrinterName != defaultName) {
        vbmsg::MsgBox(QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています"), vbmsg::vbExclamation, caption, messageParent);
        // The work copy still holds paper, bins and resolution chosen for another printer, so they
        // are replaced before the lists are filled from it.
        takeDefaultPrinter();
        cancelEnabled = false;
    }
    m_filling = false;
    refreshPrinterLists();
    loadOptions();
}

void PrinterSettingsEditor::refreshPrinterLists()
{
    auto &wc = printerWorkCopy();
    port.clear();
    // When no printer of that name is found, the port stays empty, and the work copy takes the
    // empty text too.
    if (const auto shown = printers::findPrinter(cboPrinter.selectedText()))
        port = shown->port;
    wc.Port = port;

    FillResolutions(cboReso, wc.Resolution);
    // No selection means that the kept resolution matched no entry, so Cancel is switched off; the
    // paper list below is treated the same way.
    if (cboReso.listIndex < 0)
        cancelEnabled = false;
    // With a resolution of 0, maxDigitsAdvice has no advice to give, so ok() asks no bar-code
    // question for such a printer.
    if (!cboReso.enabled)
        wc.Resolution = 0;

    FillPaperSizes(cboPaper, cobPaperSize, wc.PaperSize);
    if (cboPaper.listIndex < 0)
        cancelEnabled = false;

    // Both kinds' bins are checked against the printer; the page ends on delivery slips.
    if (tabKeys.contains(LabelKey))
        selectTab(LabelKey);
    // Must run last, also when there is no label tab: it leaves shownKind, and with it the kind
    // accessors, on delivery slips.
    selectTab(DeliveryKey);
    // The lists of a printer out of reach are empty stand-ins, never a reason to keep the clerk in.
    if (m_outOfReach)
        cancelEnabled = true;
}

void PrinterSettingsEditor::selectTab(const QString &key)
{
    // Records the key asked for even when the option page is refused below; page tells what is
    // really shown.
    selectedTab = key;
    if (key == OptionKey) {
        // The option page opens only when both paper and bin are selected. Otherwise page stays as
        // it was and the focus goes to the first list without a selection.
        if (cboPaper.listIndex < 0) {
            focus(Control::Paper);
            vbmsg::Beep();
        } else if (cboBin.listIndex < 0) {
            focus(Control::Bin);
            vbmsg::Beep();
        } else {
            page = Page::Option;
        }
        return;
    }
    if (key != DeliveryKey && key != LabelKey)
        return;
    // Set before anything is filled, because kindBin, kindCopies, kindMargins and kindBarCodes all
    // depend on it.
    shownKind = key;
    FillPaperBins(cboBin, kindBin());
    // The kept bin has no entry in this printer's list. Selecting the first entry runs the list's
    // handler, which writes that bin into the work copy, so merely showing the tab can change the
    // bin.
    if (cboBin.listIndex < 0) {
        cancelEnabled = false;
        cboBin.select(0);
    }
    copiesText = QString::number(kindCopies());
    // The target must change before loadSet: boxes write their changed text into the current
    // target, so loading first would write into the set of the kind shown before.
    bar.setTarget(kindBarCodes());
    bar.loadSet();
    // moveSlider clamps and stores, so a kept margin outside the range is corrected as soon as its
    // tab is shown.
    for (int i = 0; i < 2; ++i)
        moveSlider(i, kindMargins()[i]);
    page = Page::Set;
}

void PrinterSettingsEditor::loadOptions()
{
    for (size_t i = 0; i < OptionNames.size(); ++i)
        options[i] = modRegistry::GetUserSetting(Section, OptionNames[i], QStringLiteral("False")) == QLatin1String("True");
    // Without a stored value the print order is on, while the options above are off.
    printOrder = modRegistry::GetUserSetting(Section, PrintOrderName, QStringLiteral("True")) == QLatin1String("True");
    // Hundredths of a millimetre kept, whole millimetres shown (halves to even), within the up-down's range.
    const double mm = vb::Val(modRegistry::GetUserSetting(Section, ZBarName, QStringLiteral("0"))) / 100.0;
    zBar = int(std::clamp(std::nearbyint(mm), double(ZBarMin), double(ZBarMax)));
    zBarText = QString::number(zBar);
}

void PrinterSettingsEditor::saveOptions()
{
    for (size_t i = 0; i < OptionNames.size(); ++i)
        modRegistry::SaveUserSettingValue(Section, OptionNames[i], boolText(options[i]));
    // Only whole millimetres are written. A stored 250 loads as 2.5, becomes 2 where the range
    // allows it, and is saved as 200 on OK even if nobody touched the box.
    modRegistry::SaveUserSettingValue(Section, ZBarName, QString::number(zBar * 100));
    modRegistry::SaveUserSettingValue(Section, PrintOrderName, boolText(printOrder));
}

// ---- editing ----

void PrinterSettingsEditor::clickPrinter(int index) { cboPrinter.select(index); }
void PrinterSettingsEditor::clickPaper(int index) { cboPaper.select(index); }
void PrinterSettingsEditor::clickResolution(int index) { cboReso.select(index); }
void PrinterSettingsEditor::clickBin(int index) { cboBin.select(index); }

bool PrinterSettingsEditor::leaveCopies(const QString &text)
{
    // Leaving the box always succeeds: text without a number counts as 0, and the result is then
    // pulled into CopiesMin to CopiesMax, so box and work copy end with the same valid count.
    const int copies = leadingClamped(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    const qint16 v = qint16(std::clamp(copies, CopiesMin, CopiesMax));
    copiesText = QString::number(v);
    kindCopies() = v;
    return true;
}

bool PrinterSettingsEditor::leaveMargin(int index, const QString &text)
{
    if (index < 0 || index > 1)
        return true;
    // The slider takes only positions in its range; the box then shows the slider's position.
    moveSlider(index, leadingClamped(text, MarginMin, MarginMax));
    return true;
}

void PrinterSettingsEditor::moveSlider(int index, int position)
{
    if (index < 0 || index > 1)
        return;
    // Slider, box text and work copy are set together from the one clamped value. Both leaveMargin
    // and selectTab come through here, which keeps the three equal.
    const int p = std::clamp(position, MarginMin, MarginMax);
    sliderPositions[size_t(index)] = p;
    marginTexts[size_t(index)] = QString::number(p);
    kindMargins()[index] = qint16(p);
}

bool PrinterSettingsEditor::leaveZBar(const QString &text)
{
    // Two limits apply: a number that does not fit 16 bits is refused and leaves value and text
    // unchanged, while one that fits but lies outside ZBarMin to ZBarMax is accepted and clamped.
    const auto v = leadingShort(text);
    if (!v)
        return false;
    zBar = std::clamp(*v, ZBarMin, ZBarMax);
    zBarText = QString::number(zBar);
    return true;
}

void PrinterSettingsEditor::stepZBar(int delta)
{
    zBar = std::clamp(zBar + delta, ZBarMin, ZBarMax);
    zBarText = QString::number(zBar);
}

void PrinterSettingsEditor::referToMaster(const PresetPicker &pick)
{
    if (!db) {
        vbmsg::MsgBox(QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀの参照が設定されていません"), vbmsg::vbCritical, caption, messageParent);
        return;
    }
    // The default form has no preset list, so nothing is looked up for it.
    const int form = bar.option();
    if (form == DefaultForm)
        return;
    try {
        const auto presets = BarCodePresets::load(*db, form, shownKind == LabelKey ? SlipLabel : SlipDelivery);
        if (presets.empty())
            return;
        // No picker, a picker that returns nothing, and an index outside the list all leave the
        // boxes unchanged. A valid choice goes through the boxes, which write it into the set of
        // the kind shown.
        const std::optional<int> chosen = pick ? pick(presets, form) : std::nullopt;
        if (chosen && *chosen >= 0 && *chosen < int(presets.size()))
            bar.putPreset(presets[size_t(*chosen)].values());
    } catch (const NlError &) {
        vbmsg::MsgBox(QStringLiteral("ﾊﾞｰｺｰﾄﾞﾏｽﾀを参照できません"), vbmsg::vbCritical, caption, messageParent);
    }
}

void PrinterSettingsEditor::showProperties()
{
    if (!systemPrinterSettings().openPrinterProperties(cboPrinter.selectedText()))
        vbmsg::MsgBox(QStringLiteral("ﾌﾟﾛﾊﾟﾃｨの表示ができませんでした。"), vbmsg::vbCritical,
                      QStringLiteral("通常使うﾌﾟﾘﾝﾀのﾌﾟﾛﾊﾟﾃｨ"), messageParent);
}

bool PrinterSettingsEditor::ok()
{
    if (!okEnabled)
        return false;
    if (cboPaper.listIndex < 0) {
        focus(Control::Paper);
        vbmsg::Beep();
        return false;
    }
    auto &wc = printerWorkCopy();
    // Both sets are checked whichever tab is shown, and the label set even when there is no label
    // tab. A Yes writes the advice into the work copy at once, so it stays there if the second
    // question is then cancelled.
    if (!CheckBarCodeMaxDigits(wc.DelBarCodes, wc.Resolution, SlipDelivery, messageParent))
        return false;
    if (!CheckBarCodeMaxDigits(wc.LabBarCodes, wc.Resolution, SlipLabel, messageParent))
        return false;
    // Reached only after every check has passed, so a refused OK saves no options. The work copy
    // is not written here: InputPrinterDialog calls writeBack after the dialog has closed.
    outcome = 1;
    saveOptions();
    return true;
}

// ---- the working copy ----

void PrinterSettingsEditor::fillWorkCopy(const Printing &printing)
{
    // Overwrites the work copy's settings with those of the given object, so it has to run before
    // load, which compares the printer name and fills the lists from them.
    auto &wc = printerWorkCopy();
    const auto delivery = printing.Delivery();
    const auto label = printing.Label();
    wc.PrinterName = printing.PrinterName();
    wc.PaperSize = toShort(printing.PaperSize());
    wc.Resolution = printing.Resolution();
    wc.DelPaperBin = toShort(delivery->PaperBin());
    wc.LabPaperBin = toShort(label->PaperBin());
    wc.DelCopies = toShort(delivery->Copies());
    wc.LabCopies = toShort(label->Copies());
    for (qint16 i = 0; i < BarCodeValues; ++i) {
        wc.DelBarCodes[i] = delivery->BarCodes(i);
        wc.LabBarCodes[i] = label->BarCodes(i);
    }
    wc.DelMargin[0] = toShort(delivery->Xmargin());
    wc.DelMargin[1] = toShort(delivery->Ymargin());
    wc.LabMargin[0] = toShort(label->Xmargin());
    wc.LabMargin[1] = toShort(label->Ymargin());
}

void PrinterSettingsEditor::writeBack(Printing &printing)
{
    // The counterpart of fillWorkCopy: a setting added to one must be added to the other, or its
    // edits are lost or a stale value is written. The values were already brought into range while
    // editing, so they are copied without checks.
    const auto &wc = printerWorkCopy();
    printing.setPrinterName(wc.PrinterName);
    printing.setPaperSize(qint32(wc.PaperSize));
    printing.setResolution(wc.Resolution);
    const auto delivery = printing.Delivery();
    delivery->setPaperBin(qint32(wc.DelPaperBin));
    delivery->setCopies(qint32(wc.DelCopies));
    for (qint16 i = 0; i < BarCodeValues; ++i)
        delivery->setBarCodes(i, wc.DelBarCodes[i]);
    delivery->setXmargin(wc.DelMargin[0]);
    delivery->setYmargin(wc.DelMargin[1]);
    const auto label = printing.Label();
    label->setPaperBin(qint32(wc.LabPaperBin));
    label->setCopies(qint32(wc.LabCopies));
    for (qint16 i = 0; i < BarCodeValues; ++i)
        label->setBarCodes(i, wc.LabBarCodes[i]);
    label->setXmargin(wc.LabMargin[0]);
    label->setYmargin(wc.LabMargin[1]);
}

}  // namespace Jorv_Environment
