#pragma once
// The checks before a row is saved and the save itself.
namespace Jorv_Input {

class EntryForm;

// Runs the key fields' own checks again, demands order number, delivery key number and an item
// code or name, bounds the quantities, refuses a second row with the same delivery key outside
// the dust box, warns about what a delivery slip would miss and asks to go on. Shows its own
// messages; a database error reaches the caller.
bool ValidateBeforeSave(EntryForm &form);

// Writes the row (a new one first gets its id), its package data and package rows in one
// transaction; the form's id, the run's keys and the drop-down change only after the commit.
// On any error everything is rolled back and reported ("ﾃﾞｰﾀの保存"); the form keeps its edits.
bool SaveDeliveryRecord(EntryForm &form);

}  // namespace Jorv_Input
