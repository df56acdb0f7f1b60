#pragma once
// The rule that keeps customer codes apart and the writer of one customer.
#include "nlCustom.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>

namespace Jorv_Customer {

// The save's refusal: 1301 + 0x80040000, source "nlCustom".
constexpr qint32 ErrInvalidFieldValue = 1301;
QString invalidFieldValueText();   // "ﾌｨｰﾙﾄﾞの値が不正です"

// True when code may be used: it equals the code as loaded, or no customer of the shared collection
// (other than one whose code is the code as loaded) has a code that is a prefix of it or of which it is
// a prefix (exact comparison, lengths in characters). On a conflict shows the duplicate message naming
// the first conflicting customer and returns False. Never raises.
bool IsCustomCodeUnique(const QString &code, const QString &loadedCode);

// Saves the customer vIndex of the shared collection: its M_CompanyGroup row, its orderer-use items
// (Index 0 to 3; the Index 9 row stays as it is), its label remarks and its sub codes, in one
// transaction. Any failure is rolled back and raised unchanged.
// A customer this process loaded is saved only over its rows as loaded (or last saved here): when
// another program changed its row or item rows since, or a sub code that the clerk changed too,
// nothing is written and the result is false. Of the sub codes, only those the clerk added, removed or
// renamed are written; the others stay as the table holds them (another program's new sub code too),
// and the customer takes the sub codes as stored. True when saved.
bool SaveCustomer(const QVariant &vIndex);

// The customer's M_CompanyGroup row and its item rows (M_LabelRemarks, M_DeliveryUsed but the
// take-in's Index 9) as one exact text that changes whenever any stored value does; empty when the
// row is gone.
QString StoredCustomerText(dao::Database &db, const QVariant &id);

// Checks code (1 to 12 characters) and name (1 to 30), both without the blanks at their ends, and
// sets every column of the row (in edit or add mode) from the customer; the stored code and name
// keep their blanks. Every refusal and every failure raises 1301; True otherwise. Does not store.
bool WriteCustomerFields(dao::Recordset &row, const nlCustom &customer);

}  // namespace Jorv_Customer
