/*
 * Loads a customer into the dialog's controls, runs the dialog and, after OK, stores the controls
 * back. Filling can already alter the customer, because the copy mark and the bar-code switch are
 * settled there. Some check boxes show the opposite of the stored flag, so both directions must
 * apply the same inversion. Reading back performs no validation and replaces the sub codes as a
 * whole.
 */
#include "CustomDialogMapping.h"
#include "BarCodePage.h"
#include "CustomTextRules.h"
#include "ItemPickerRules.h"
#include "frmCustom.h"
#include "frmItemPicker.h"
#include "frmUsed1.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "platform/ui/MsgBox.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>

namespace Jorv_Customer {

namespace {

// A list position from a stored number; a value the list cannot show leaves the selection as it is.
void selectPosition(QComboBox *list, int position)
{
    if (position >= 0 && position < list->count())
        list->setCurrentIndex(position);
}

// Limits a number to 16 bits instead of letting it wrap: 40000 becomes 32767.
qint16 toInteger(qint32 n) { return qint16(std::clamp<qint32>(n, -32768, 32767)); }

// Builds a new item on each call, so no two rows share one; start and length are parsed from the
// row's texts, with non-numeric text giving 0.
LabelRemarksPtr itemOfRow(const ItemPicker &picker, int row)
{
    auto item = std::make_shared<LabelRemarks>();
    item->FieldName = picker.fieldName(row);
    item->FieldAttr = picker.fieldAttr(row);
    item->Start = WholeNumberOf(picker.startText(row));
    item->Length = WholeNumberOf(picker.lengthText(row));
    return item;
}

void fillRemarks(const Original &og, frmCustom &dlg)
{
    // The defaults are set first and stay when the stored item is empty, is F00164 or matches no
    // entry. ReadCustomDialog stores entry 0 as F00164 with 1 and 25, so an unmatched item turns
    // into that default after OK.
    dlg.cobRemarks->setCurrentIndex(0);
    dlg.txtByte[0]->setText(QStringLiteral("1"));
    dlg.txtByte[1]->setText(QStringLiteral("25"));
    const QString remarks = og.Remarks;
    if (remarks.isEmpty() || remarks == QLatin1String("F00164"))
        return;
    for (int entry = 0; entry < dlg.cobRemarks->count(); ++entry) {
        if (ItemPickerRules::remarksEntryMatches(dlg.cobRemarks->itemText(entry), remarks)) {
            dlg.cobRemarks->setCurrentIndex(entry);
            dlg.txtByte[0]->setText(QString::number(og.RemarksStart));
            dlg.txtByte[1]->setText(QString::number(og.RemarksLength));
            return;
        }
    }
}

// Settles the copy question before the texts are computed, since a No switches the customer's own
// sets off and fillTexts then offers the printer's sets.
void fillBarCodes(nlCustom &c, frmCustom &dlg, const nlEnvironment &env)
{
    BarCode &bc = *c.PrintOption()->BarCode();
    if (c.ActionCopy()) {
        if (bc.Used()) {
            const int answer = vbmsg::MsgBox(QStringLiteral("ﾊﾞｰｺｰﾄﾞ設定をｺﾋﾟｰしますか"),
                                             vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                             QStringLiteral("得意先のｺﾋﾟｰ..."));
            if (answer == vbmsg::vbNo)
                bc.setUsed(false);
        }
        // Cleared even when no question was asked, so anything in the fill that depends on the
        // copy mark has to run before this function.
        c.setActionCopy(false);
    }
    // The present texts are passed in because fillTexts returns them unchanged for the boxes it
    // does not write.
    std::array<QString, BarCodePage::Boxes> current;
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        current[std::size_t(i)] = dlg.txtBar[std::size_t(i)]->text();
    const Jorv_Environment::PrintingPtr printing = env.Printing();
    const auto texts = BarCodePage::fillTexts(current, bc.Used(), bc.set1(), bc.set2(),
                                              printing->Delivery()->barCodeSet(), printing->Label()->barCodeSet());
    dlg.chkBarCode->setChecked(bc.Used());
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        dlg.txtBar[std::size_t(i)]->setText(texts[std::size_t(i)]);
    // Comes after the texts are in place, because the options are derived from boxes 0 and 7.
    dlg.SetBarcodeView();
}

}  // namespace

void FillCustomDialog(nlCustom &c, frmCustom &dlg, const nlEnvironment &env)
{
    // Code and name; only later edits count as changes.
    dlg.txtSaveCode->setText(c.ActionCopy() ? QString() : c.CustomCode());
    dlg.txtCode->setText(c.CustomCode());
    dlg.txtName->setText(c.CustomName());
    dlg.chkUnUsed->setChecked(c.UnUsed());
    selectPosition(dlg.cobNameCombine, c.CombineName());
    dlg.clearChangedMarks();

    for (const SubGroupPtr &sub : c.SubGroups()->NewEnum())
        dlg.subCodes().addLine(sub->SubCode(), sub->SubName(), sub->SubSequence());
    dlg.refreshSubCodes();

    const PrintOption &po = *c.PrintOption();
    dlg.chkUnity->setChecked(po.UnityForm());
    // Entry 0 is the fallback when no entry carries the stored form number; an empty list keeps no
    // selection.
    if (dlg.cobUnity->count() > 0)
        dlg.cobUnity->setCurrentIndex(0);
    for (int entry = 0; entry < dlg.cobUnity->count(); ++entry) {
        if (dlg.cobUnity->itemData(entry).toInt() == po.UnityFormNo()) {
            dlg.cobUnity->setCurrentIndex(entry);
            break;
        }
    }
    dlg.cobUnity->setVisible(env.ReditInstalled());

    Delivery &dv = *po.Delivery();
    dlg.chkFollowOrder->setChecked(dv.FollowOrder());
    dlg.chkAmount[0]->setChecked(dv.UnitPrice());
    dlg.chkAmount[1]->setChecked(dv.Amount());
    dlg.chkAmount[2]->setChecked(dv.Tax());
    dlg.chkAmount[3]->setChecked(dv.Sum());
    selectPosition(dlg.cobAmount, dv.AmountFraction());
    // Both lists show the same fraction setting, but ReadCustomDialog takes it from cobAmount.
    selectPosition(dlg.cobAmount2, dv.AmountFraction());
    selectPosition(dlg.cobTax, dv.TaxFraction());
    dlg.chkStamp->setChecked(dv.Stamp);
    dlg.chkStamp->setVisible(env.Stamp());
    // The box shows the opposite of the flag: NonDelivery true leaves it unchecked.
    dlg.chkNonDelivery->setChecked(!dv.NonDelivery);
    dlg.chkDeliveryUsed->setChecked(dv.UsedUsed);
    for (int i = 0; i < 4; ++i) {
        const LabelRemarksPtr used = dv.GetUsed(i);
        dlg.usedItems().SearchField(i, used->FieldName, used->Start, used->Length);
    }

    Label &lb = *po.Label();
    if (env.LabelPrint()) {
        dlg.chkNonLabel->setChecked(!lb.NonLabel());
        dlg.chkLabelRemarks->setChecked(lb.UsedRemarks);
        dlg.chkSequence->setChecked(lb.ReverseSequence);
        for (int i = 0; i < 5; ++i) {
            const LabelRemarksPtr remarks = lb.GetRemarks(i);
            dlg.labelRemarks().SearchField(i, remarks->FieldName, remarks->Start, remarks->Length);
        }
    } else {
        // Without label printing the box is cleared as well as hidden, so OK stores NonLabel as
        // true; the unity switch is likewise stored as off.
        dlg.chkNonLabel->setChecked(false);
        dlg.chkNonLabel->hide();
        dlg.fraDLabel->hide();
        dlg.chkUnity->setChecked(false);
        dlg.chkUnity->hide();
        if (dlg.cobUnity->count() > 0)
            dlg.cobUnity->setCurrentIndex(0);
        // Hides the list whatever ReditInstalled decided above, so this branch must follow that
        // call.
        dlg.cobUnity->hide();
        dlg.fraBarValue[1]->hide();
        dlg.removePrintTab(QStringLiteral("DLabel"));
    }

    const Original &og = *po.Original();
    dlg.chkOrgWord->setChecked(og.CustomUsed());
    dlg.usedWording().setWordText(og.CustomWord());
    dlg.cobOptional->setCurrentIndex(0);
    // There is no break, so with equal item data the last matching entry wins; entry 0 remains
    // when none matches.
    for (int entry = 0; entry < dlg.cobOptional->count(); ++entry)
        if (dlg.cobOptional->itemData(entry).toInt() == og.DeliveryOptional)
            dlg.cobOptional->setCurrentIndex(entry);
    fillRemarks(og, dlg);

    // Needs to follow the saved-code box above, which is left empty for a copy and could not tell
    // one once the mark is cleared.
    fillBarCodes(c, dlg, env);

    dlg.txtVendor->setText(po.VendorName());
}

void ReadCustomDialog(nlCustom &c, frmCustom &dlg)
{
    // Stored first because the sub codes added below take their customer code from c.CustomCode(),
    // which must already be the new one.
    c.setCustomCode(trimBlanks(dlg.txtCode->text()));
    c.setCustomName(trimBlanks(dlg.txtName->text()));
    c.setUnUsed(dlg.chkUnUsed->isChecked());
    c.setCombineName(dlg.cobNameCombine->currentIndex());
    c.setCustomChanged(dlg.codeChanged() || dlg.nameChanged());

    // Sub codes renumbered 1, 2, 3 ... in list order.
    const SubGroupsPtr subs = c.SubGroups();
    // Positions in this collection start at 1, so removing the first until none is left empties it
    // without an index that shifts.
    while (subs->Count() > 0)
        subs->Remove(1);
    for (int p = 0; p < dlg.lstSubCode->count(); ++p) {
        const QString line = dlg.lstSubCode->item(p)->text();
        subs->AddSub(c.CustomCode(), p + 1, SubCodeEditor::codePart(line), SubCodeEditor::namePart(line));
    }

    PrintOption &po = *c.PrintOption();
    po.setUnityForm(dlg.chkUnity->isChecked());
    const int unity = dlg.cobUnity->currentIndex();
    // An empty list has index -1 and stores form number -1, not the item data of a missing entry.
    po.setUnityFormNo(unity < 0 ? -1 : dlg.cobUnity->itemData(unity).toInt());

    Delivery &dv = *po.Delivery();
    dv.setFollowOrder(dlg.chkFollowOrder->isChecked());
    dv.setUnitPrice(dlg.chkAmount[0]->isChecked());
    dv.setAmount(dlg.chkAmount[1]->isChecked());
    dv.setTax(dlg.chkAmount[2]->isChecked());
    dv.setSum(dlg.chkAmount[3]->isChecked());
    // A list without a selection gives -1, which would become 255 in a quint8; it is stored as 0
    // instead.
    dv.setAmountFraction(quint8(std::max(dlg.cobAmount->currentIndex(), 0)));
    dv.setTaxFraction(quint8(std::max(dlg.cobTax->currentIndex(), 0)));
    dv.Stamp = dlg.chkStamp->isChecked();
    dv.NonDelivery = !dlg.chkNonDelivery->isChecked();
    dv.UsedUsed = dlg.chkDeliveryUsed->isChecked();
    for (int i = 0; i < 4; ++i)
        dv.SetUsed(i, itemOfRow(dlg.usedItems(), i));

    Label &lb = *po.Label();
    lb.setNonLabel(!dlg.chkNonLabel->isChecked());
    lb.UsedRemarks = dlg.chkLabelRemarks->isChecked();
    lb.ReverseSequence = dlg.chkSequence->isChecked();
    for (int i = 0; i < 5; ++i)
        lb.SetRemarks(i, itemOfRow(dlg.labelRemarks(), i));

    Original &og = *po.Original();
    og.setCustomUsed(dlg.chkOrgWord->isChecked());
    og.setCustomWord(dlg.usedWording().wordText());
    // Covers entry 0 and no selection (-1) alike; the texts in the two byte boxes are then
    // ignored.
    if (dlg.cobRemarks->currentIndex() <= 0) {
        og.Remarks = QStringLiteral("F00164");
        og.RemarksStart = 1;
        og.RemarksLength = 25;
    } else {
        og.Remarks = ItemPickerRules::remarksItemOf(dlg.cobRemarks->currentText());
        og.RemarksStart = toInteger(WholeNumberOf(dlg.txtByte[0]->text()));
        og.RemarksLength = toInteger(WholeNumberOf(dlg.txtByte[1]->text()));
    }
    const int optional = dlg.cobOptional->currentIndex();
    og.DeliveryOptional = optional < 0 ? 0 : toInteger(dlg.cobOptional->itemData(optional).toInt());

    BarCode &bc = *po.BarCode();
    bc.setUsed(dlg.chkBarCode->isChecked());
    std::array<QString, BarCodePage::Boxes> texts;
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        texts[std::size_t(i)] = dlg.txtBar[std::size_t(i)]->text();
    // Box 0 starts the slip set and box 7 the label set, so label value 2 is read from box 9. Both
    // sets are stored even when the switch is off.
    const BarValues slip = BarCodePage::valuesOf(texts, 0);
    const BarValues label = BarCodePage::valuesOf(texts, 7);
    for (qint16 i = 0; i < 7; ++i) {
        bc.setValues1(i, slip[std::size_t(i)]);
        bc.setValues2(i, label[std::size_t(i)]);
    }

    po.setVendorName(trimBlanks(dlg.txtVendor->text()));
}

bool ShowCustomDialog(nlCustom &customer)
{
    // Falls back to a default-constructed environment, so the fill can rely on having one.
    std::shared_ptr<nlEnvironment> environment = nlCustoms::Environment();
    if (!environment)
        environment = std::make_shared<nlEnvironment>();
    frmCustom dialog(QApplication::activeWindow());
    FillCustomDialog(customer, dialog, *environment);
    dialog.exec();
    // The decision rests on DialogResult, not on what exec returns; any value but 1 skips the
    // read-back, though changes made while filling remain.
    if (dialog.DialogResult != 1)
        return false;
    ReadCustomDialog(customer, dialog);
    return true;
}

}  // namespace Jorv_Customer
