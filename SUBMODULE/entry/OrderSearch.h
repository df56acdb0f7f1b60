#pragma once
// The order-number search of a new row ("参照"): the first stored row of the chosen orderer whose
// order number matches what was typed (wildcards as the database engine's Like) lends the new row
// its order-level items.
#include "platform/database/Dao.h"

namespace Jorv_Input {

class EntryForm;

// Only while a new row is entered. Found: the items copied, the form changed, the focus on the
// delivery key number. Not found: a beep, "同一の注文番号はありません", the focus on the order number.
void FindOrderNumber(EntryForm &form);
// Writes the order-level items of the current row of rows into the form; a column without a value
// leaves its field as it was. The form counts as unchanged afterwards.
void CopyOrderFields(EntryForm &form, const dao::Recordset &rows);

}  // namespace Jorv_Input
