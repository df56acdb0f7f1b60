#pragma once
// What the list does to T_Delivery: the persistent selection mark, the dust box and deletion.
// Every function throws NlError on a database error and leaves its own transaction rolled back.
#include "platform/database/Dao.h"
#include "common/NlError.h"
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Jorv_DataView {

// A list row's key: IDData followed by "Key".
QString itemKey(qint32 idData);

// In one transaction: Selected becomes False on every row of the table and True on exactly the
// rows given. Two statements over the whole key list, whatever its length; a row whose mark is
// already right is not written. Outside a transaction of the caller, other rows' marks beyond one
// batch (another program's take-in or selection) are cleared first, a batch per transaction, so the
// write lock is held for one batch at a time; should the selection's own transaction then fail, those
// marks stay cleared (only marks the selection would clear anyway, no row's data).
void markSelection(dao::Database &db, const std::vector<qint32> &ids);

// How far a long row operation is: rows done of rows in all, told after each batch.
using RowProgress = std::function<void(qsizetype done, qsizetype total)>;

// InDustBox True for exactly the rows given: the keys the command took from the list, never the
// Selected marks, which another program may have set meanwhile. The rows are moved in batches of
// neighbouring IDData, each batch one statement (its own transaction when the caller has none), so
// the write lock is held for one batch at a time and the progress is told after each. A failure
// throws NlError; the batches before it stay moved, and moved (when given) holds their rows.
void moveToDustBox(dao::Database &db, const std::vector<qint32> &ids, const RowProgress &progress = {},
                   std::vector<qint32> *moved = nullptr);

// Takes rows out of the dust box, in the order given, unless a row outside it has the same
// IDCustomer, F00004, F00007 and F00159 (Null in the row compares as ""; a Null in the other row
// never matches), counting the rows taken out before it in the same run. A row another program
// already took out is left as it is and told apart. A row that is gone stops the run with NlError
// 3021 (failure); the rows before it stay restored. Any other error restores nothing. The run is one
// transaction holding the write lock from its start, so two programs restoring twins at the same
// moment leave one of them in the dust box; its rows are read, then written, in batches and progress is
// told after each batch as rows done of rows in all (reading counts as the first half of the run,
// writing as the second).
enum class RestoreRefusal { Twin, AlreadyRestored };
struct RestoreRun {
    std::vector<qint32> restored;                                // in the order given
    std::vector<std::pair<RestoreRefusal, QString>> refusals;   // in the order given, with the row's F00159
    std::optional<NlError> failure;                              // what stopped the run
};
using RestoreProgress = RowProgress;
RestoreRun restoreFromDustBox(dao::Database &db, const std::vector<qint32> &ids, const RestoreProgress &progress = {});
// The message for a row that stays in the dust box.
QString restoreRefusedMessage(RestoreRefusal why, const QString &deliveryKey);
inline const QString RestoreRefusedTitle = QStringLiteral("ごみ箱から元に戻す...");

// Deletes every row in the dust box (of every customer) as it stands when the call begins, in batches
// as moveToDustBox moves them: a row another program restored meanwhile stays, one it moved in
// meanwhile counts as moved after the emptying. A failure throws NlError; the rows deleted before it
// are gone, and deleted (when given) holds them.
void emptyDustBox(dao::Database &db, const RowProgress &progress = {}, std::vector<qint32> *deleted = nullptr);
// Deletes exactly the rows given (as moveToDustBox, never by the marks).
void deleteRows(dao::Database &db, const std::vector<qint32> &ids);

// For tests: the rows of one batch of the operations above (0: their own size) and a step run after
// each batch on the thread doing the work, so that a test can run them at a small size and act
// while they are under way. Cleared by setBatchSeamForTests(0, {}).
void setBatchSeamForTests(qsizetype rows, std::function<void()> afterBatch);

}  // namespace Jorv_DataView
