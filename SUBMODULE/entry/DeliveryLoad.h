#pragma once
// The entry form's procedures that read the customers and the database: the orderer list, the
// choice of an orderer by its code, and loading a delivery row.
#include <QString>

namespace Jorv_Input {

class EntryForm;
enum class Lst;

// Appends an entry for every customer in use and each of its sub codes.
void FillCustomerCombo(EntryForm &form);
// Chooses the entry of an orderer code (its own, or the customer's whose code begins it); nothing
// when none fits.
void SelectComboByCode(EntryForm &form, Lst list, const QString &code);
// Shows one row of T_Delivery with its package list and leaves the form unchanged. A row that no
// longer exists or cannot be read is reported, and the form is emptied instead.
void LoadDeliveryRecord(EntryForm &form, qint32 id);
// Empties the form of a row that is gone (another program deleted it): nothing of it may pass for
// another row, and its edits, which have nowhere to go, no longer count as changes.
void ClearDeletedRow(EntryForm &form);

}  // namespace Jorv_Input
