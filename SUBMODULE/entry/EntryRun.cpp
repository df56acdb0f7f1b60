/*
 * Moves the entry form between rows, either along a list of row keys or on an empty new row. A run
 * starts with StartEditingRun or StartNewRun; the navigation functions then change EntryPosition,
 * refresh the button states and load the row that the key names. Saving goes through the focused
 * field's check, then validation, then the write. Each ChangeScope delays the form's change
 * notice, so nested steps are announced once, at the end.
 */
#include "EntryRun.h"

#include "DeliveryLoad.h"
#include "EntryForm.h"
#include "EntryLibrary.h"
#include "EntrySave.h"

#include "platform/database/Dao.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Input {

// Reads the leading digits and stops at the first other character: "152Key" builds 1, 15, 152. A
// key without a leading digit gives 0.
qint32 rowIdOfKey(const QString &key)
{
    qint32 id = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9')
            break;
        id = id * 10 + (c.unicode() - '0');
    }
    return id;
}

namespace {
// Without a key list the count is 0, which turns forward and list off. At position 1 of 3, back is
// off while forward and list are on.
void updateNavigation(EntryForm &form)
{
    const int count = form.EntryKeys ? int(form.EntryKeys->size()) : 0;
    form.backEnabled = form.EntryPosition > 1;
    form.forwardEnabled = form.EntryPosition < count;
    form.listEnabled = count >= 2;
}
}  // namespace

bool StartEditingRun(EntryForm &form, QStringList &items)
{
    if (items.isEmpty())
        return false;
    ChangeScope scope(form);
    // Only the address is kept, so the caller's list must outlive the run.
    form.EntryKeys = &items;
    const dao::DatabasePtr db = EntryDatabase();
    // One statement, prepared once by the database layer and run again for every key.
    const QString lookup = QStringLiteral("SELECT F00159 FROM T_Delivery WHERE IDData = ?");
    form.dropDown.clear();
    for (const QString &key : items) {
        auto rs = db->openRecordset(lookup, dao::RecordsetType::Snapshot, {rowIdOfKey(key)});
        // A key whose row is not found still gets an entry, with empty text, so that dropDown
        // keeps the same positions as the key list.
        form.dropDown.push_back({key, rs->eof() ? QString() : rs->field(0).toString()});
    }
    FillCustomerCombo(form);
    form.EntryPosition = 1;
    updateNavigation(form);
    LoadDeliveryRecord(form, rowIdOfKey(items.first()));
    return true;
}

void StartNewRun(EntryForm &form)
{
    ChangeScope scope(form);
    FillCustomerCombo(form);
    form.EntryKeys = nullptr;
    form.EntryPosition = 0;
    form.dropDown.clear();
    form.forwardEnabled = form.listEnabled = false;
    gNewStart(form);
}

void gNewStart(EntryForm &form)
{
    ChangeScope scope(form);
    ClearEntryForm(form);
    form.setNewRow(true);
    form.enableEditing(true);
    form.setFindEnabled(true);
    form.choose(Lst::Customer, 0);
    form.ownCodeChosen();
    // Cleared last, because the choices above run the form's change handling; the new row then
    // starts as unchanged.
    form.bChanged = false;
    form.bChangedQTY = false;
}

bool LeaveNewRow(EntryForm &form)
{
    ChangeScope scope(form);
    form.setNewRow(false);
    ClearEntryForm(form);
    form.enableEditing(false);
    form.setFindEnabled(false);
    form.bChanged = false;
    form.bChangedQTY = false;
    // Position 0 means there is no row to go back to: the form stays empty and locked.
    if (form.EntryPosition == 0)
        return false;
    updateNavigation(form);
    // The position counts from 1 and dropDown from 0, so position 1 reads entry 0.
    LoadDeliveryRecord(form, rowIdOfKey(form.dropDown[size_t(form.EntryPosition - 1)].key));
    return true;
}

void ShowPreviousRecord(EntryForm &form)
{
    if (form.EntryPosition <= 1)
        return;
    ChangeScope scope(form);
    --form.EntryPosition;
    updateNavigation(form);
    LoadDeliveryRecord(form, rowIdOfKey(form.EntryKeys->at(form.EntryPosition - 1)));
}

void ShowNextRecord(EntryForm &form)
{
    if (!form.EntryKeys || form.EntryPosition >= form.EntryKeys->size())
        return;
    ChangeScope scope(form);
    ++form.EntryPosition;
    updateNavigation(form);
    LoadDeliveryRecord(form, rowIdOfKey(form.EntryKeys->at(form.EntryPosition - 1)));
}

void ShowChosenRecord(EntryForm &form, int index)
{
    if (!form.EntryKeys || index < 1 || index > form.EntryKeys->size())
        return;
    ChangeScope scope(form);
    form.EntryPosition = index;
    updateNavigation(form);
    LoadDeliveryRecord(form, rowIdOfKey(form.EntryKeys->at(index - 1)));
}

// True lets the caller's action go on, false stops it.
bool ConfirmSaveChanges(EntryForm &form)
{
    if (!form.hasChanges())
        return true;
    const int answer = vbmsg::MsgBox(QStringLiteral("内容が変更されています\r\n\r\n変更内容を保存しますか"),
                                     vbmsg::vbYesNoCancel | vbmsg::vbQuestion, QStringLiteral("変更保存..."),
                                     form.owner());
    if (answer == vbmsg::vbCancel)
        return false;
    // Answering no leaves the change flags set; only the action goes on.
    if (answer == vbmsg::vbNo)
        return true;
    ChangeScope scope(form);
    // The focus may still be in an edited field, whose check has not run yet.
    if (form.checkFocusedField && !form.checkFocusedField())
        return false;
    if (ValidateBeforeSave(form) && SaveDeliveryRecord(form))
        return true;
    // A row another program deleted has left the form with its edits: nothing is left to save, and
    // the action goes on rather than asking (and refusing) again.
    return !form.hasChanges() && form.loadedRowId == 0;
}

bool SaveCommand(EntryForm &form)
{
    if (!form.hasChanges())
        return false;
    ChangeScope scope(form);
    if (form.checkFocusedField && !form.checkFocusedField())
        return false;
    if (!ValidateBeforeSave(form) || !SaveDeliveryRecord(form))
        return false;
    if (form.isNewRow()) {
        // The first save of a new-row run makes the saved row the run's row.
        if (form.EntryPosition == 0)
            form.EntryPosition = 1;
        // Reloads the row at EntryPosition, so the position must be set before this call.
        LeaveNewRow(form);
    }
    return true;
}

}  // namespace Jorv_Input
