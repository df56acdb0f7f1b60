#pragma once
// The checks before a row is saved and the save itself.
#include "platform/database/Dao.h"
#include <QString>

namespace Jorv_Input {

class EntryForm;

// Runs the key fields' own checks again, demands order number, delivery key number and an item
// code or name, bounds the quantities, refuses a second row with the same delivery key outside
// the dust box, warns about what a delivery slip would miss and asks to go on. Shows its own
// messages; a database error reaches the caller.
bool ValidateBeforeSave(EntryForm &form);

// Writes the row (a new one first gets its id), its package data and package rows in one
// transaction (the package data only while the package frame shows, or for a row stored first);
// the form's id, the run's keys and the drop-down change only after the commit.
// On any error everything is rolled back and reported ("ﾃﾞｰﾀの保存"); the form keeps its edits.
// A row that another user changed or moved to the dust box since the form loaded it is not
// written: the save says so, offers to load the row as it now stands, and returns false.
bool SaveDeliveryRecord(EntryForm &form);

// Every stored value of a delivery row but its Selected mark (which every list rewrites), with its
// package rows, as one text that changes whenever any of them does; empty when the row is gone.
QString storedRowState(dao::Database &db, qint32 id);

}  // namespace Jorv_Input
