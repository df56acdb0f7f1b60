#pragma once
// What every record writer does around its rows: one transaction per record, the clearing of the
// old selection at the first row written in a run, the writing of one T_Delivery row, and the one
// failure path (message, failed-record counter, rollback).
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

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

// The columns of T_Delivery as the writers set them: each column's place, and the form a value
// is stored in, converted as the database layer converts a value given to a recordset's field for
// the values writers give (texts, whole and exact numbers, dates, True and False): an exact number
// at its declared places, a date as its stored text, a whole number for a whole-number column,
// True or False for a Yes/No column. Any other value is written as it is.
// Read once per connection; shared by every row written on it.
class DeliveryColumns {
public:
    // The columns of db's T_Delivery, read when db is not the connection of the last call.
    static std::shared_ptr<const DeliveryColumns> of(dao::Database &db);
    explicit DeliveryColumns(dao::Database &db);

    int size() const { return int(m_names.size()); }
    const QString &name(int at) const { return m_names[qsizetype(at)]; }
    // The place of a column, its name compared without regard to case; -1 when the table has none.
    int indexOf(const QString &name) const;
    // value as column `at` stores it; a value already in that form is returned as it is.
    QVariant stored(int at, const QVariant &value) const;

private:
    friend class DeliveryRow;
    QStringList m_names;
    std::vector<dao::DeclaredType> m_forms;
    QHash<QString, int> m_index;   // names folded to lower case
    // Record after record sets the same columns: the last statement of each kind is used again.
    mutable std::vector<char> m_insertSet, m_updateSet;
    mutable QString m_insert, m_update;
};

// One T_Delivery row a writer is about to write: the columns set, a later value of a column
// replacing the earlier. Only those are written, so a new row keeps the defaults of the others
// and a row written over keeps what it held in them.
class DeliveryRow {
public:
    explicit DeliveryRow(const DeliveryColumns &columns);
    // Forgets every value set, for the next row.
    void clear();
    // A column by its place; a place of -1 (a name the table lacks) fails as an unknown field
    // does (3265). A value the table refuses (too long, Null where one is required) fails write()
    // with the database's error, as a recordset's update failed.
    void set(int at, const QVariant &value);
    void set(const QString &column, const QVariant &value) { set(m_columns.indexOf(column), value); }
    // As set(), for a value already in the column's stored form (DeliveryColumns::stored).
    void setStored(int at, const QVariant &value);
    bool isSet(int at) const { return m_set[size_t(at)] != 0; }
    // The value set in the column (as stored); Null when none was set.
    QVariant value(int at) const { return isSet(at) ? m_values[size_t(at)] : QVariant(); }
    // Inserts the row when idData is Null, else writes the set columns over the row idData, which
    // must still be there (3021 otherwise). No other row is ever written.
    void write(dao::Database &db, const QVariant &idData);

private:
    const DeliveryColumns &m_columns;
    std::vector<QVariant> m_values;
    std::vector<char> m_set;
};

// The value of one column of the T_Delivery row idData, read before the row is written over;
// a row that is no longer there fails the record with 3021.
QVariant storedDeliveryValue(dao::Database &db, const QVariant &idData, const QString &column);

// The writer's failure message: "<number> : <description>", a blank line and the notice that the
// record is not taken in, under "取り込み - <kind>の書き込み". Within a file's run it is shown once
// the run's transaction has ended (tellClerk).
void showRecordFailure(const NlError &error, const QString &title);
QString recordFailureText(const NlError &error);

}  // namespace Jorv_GetData
