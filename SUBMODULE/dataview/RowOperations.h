#pragma once
// What the list does to T_Delivery: the persistent selection mark, the dust box and deletion.
// Every function throws NlError on a database error and leaves its own transaction rolled back.
#include "platform/database/Dao.h"
#include <QString>
#include <vector>

namespace Jorv_DataView {

// A list row's key: IDData followed by "Key".
QString itemKey(qint32 idData);
// The IDData of a key: its leading number ("123Key" -> 123).
qint32 idOfKey(const QString &key);

// In one transaction: Selected becomes False on every row of the table and True on exactly the
// rows given. Two statements over the whole key list, whatever its length; a row whose mark is
// already right is not written.
void markSelection(dao::Database &db, const std::vector<qint32> &ids);

// InDustBox True for exactly the rows given: the keys the command took from the list, never the
// Selected marks, which another program may have set meanwhile.
void moveToDustBox(dao::Database &db, const std::vector<qint32> &ids);

// Takes one row out of the dust box unless a row outside it has the same IDCustomer, F00004,
// F00007 and F00159 (Null in the row compares as ""; a Null in the other row never matches).
// A missing row is NlError 3021. Check and restore are one transaction, so two programs restoring
// twins at the same moment leave one of them in the dust box.
struct RestoreOutcome {
    bool restored = false;
    QString deliveryKey;   // the row's F00159, for the refusal message
};
RestoreOutcome restoreFromDustBox(dao::Database &db, qint32 idData);
// The refusal shown for a row whose twin is outside the dust box.
QString restoreRefusedMessage(const QString &deliveryKey);
inline const QString RestoreRefusedTitle = QStringLiteral("ごみ箱から元に戻す...");

// Deletes every row in the dust box (of every customer).
void emptyDustBox(dao::Database &db);
// Deletes exactly the rows given (as moveToDustBox, never by the marks).
void deleteRows(dao::Database &db, const std::vector<qint32> &ids);

}  // namespace Jorv_DataView
