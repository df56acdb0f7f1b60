#pragma once
// What every record writer does around its rows: one transaction per record, the clearing of the
// old selection at the first row written in a run, the seek of a row to write over, and the one
// failure path (message, failed-record counter, rollback).
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QSet>
#include <QString>
#include <QVariant>

namespace Jorv_GetData {

class RecordTransaction {
public:
    // Begins the record's transaction; selectionCleared is the run's flag (false: no row written yet).
    RecordTransaction(dao::Database &db, bool &selectionCleared);
    // Rolls back when neither commit() nor rollback() was called.
    ~RecordTransaction();
    RecordTransaction(const RecordTransaction &) = delete;
    RecordTransaction &operator=(const RecordTransaction &) = delete;

    // Before each row written: the first row of the run clears every row's selection mark.
    void clearSelectionOnce();
    void commit();
    // Undoes the record. When this record cleared the old selection, the flag goes back to false,
    // so the next record written clears again and old rows never stay selected beside new ones.
    void rollback();

private:
    dao::Database &m_db;
    bool &m_selectionCleared;
    bool m_clearedHere = false;
    bool m_open = false;
    QSet<qint64> m_ownMarksBefore;   // this program's own marks before this record cleared them
};

// The T_Delivery row a writer is about to write, open for writing: a new row when idData is Null,
// else the row idData opened for editing. A row that is no longer there fails the record with
// 3021; no other row is ever edited. Only that one row is read, however large the table.
dao::RecordsetPtr openDeliveryRow(dao::Database &db, const QVariant &idData);

// The writer's failure message: "<number> : <description>", a blank line and the notice that the
// record is not taken in, under "取り込み - <kind>の書き込み".
void showRecordFailure(const NlError &error, const QString &title);
QString recordFailureText(const NlError &error);

}  // namespace Jorv_GetData
