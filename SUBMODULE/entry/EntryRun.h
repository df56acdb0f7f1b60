#pragma once
// The entry run: the rows it walks through, the two modes (editing stored rows, entering a new
// one), moving between rows and the question before changes are left.
#include <QString>
#include <QStringList>

namespace Jorv_Input {

class EntryForm;

// The row id of a run key ("1520Key" gives 1520).
qint32 rowIdOfKey(const QString &key);

// Sets an editing run up on the caller's keys (the list itself, which saves extend): the
// drop-down of delivery key numbers read with one prepared look-up, the orderer list, the
// navigation states, and row 1 shown. False, with nothing done, for an empty list.
bool StartEditingRun(EntryForm &form, QStringList &items);
// Sets a new-row run up: no list yet, an empty new row.
void StartNewRun(EntryForm &form);

// Empties the form and puts it into new-row mode.
void gNewStart(EntryForm &form);
// Leaves new-row mode without a question; shows the run's row again. False when the run has no
// row to go back to (it ends).
bool LeaveNewRow(EntryForm &form);

void ShowPreviousRecord(EntryForm &form);
void ShowNextRecord(EntryForm &form);
void ShowChosenRecord(EntryForm &form, int index);

// Asks whether to save a changed form; true when the caller may go on.
bool ConfirmSaveChanges(EntryForm &form);
// The save commands: the focused field's check, the checks before saving, the save; a new row
// saved leaves new-row mode. False when nothing was saved.
bool SaveCommand(EntryForm &form);

}  // namespace Jorv_Input
