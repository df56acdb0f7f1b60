#pragma once
// The database layer: a small DAO-shaped API over SQLite. No other code calls sqlite3_* directly.
//
// Values are QVariant: a null QVariant is Null; text QString; whole numbers qint64 (Long/Integer/Counter/Byte);
// Yes/No columns bool (stored -1 and 0); CURRENCY and DECIMAL(p,s) columns Decimal rounded to their scale;
// DATETIME columns QDateTime (stored as "YYYY-MM-DD HH:MM:SS"); DOUBLE/SINGLE double; BLOB QByteArray.
// Writing accepts the same types; a QDate or QDateTime is stored in the date text form, a bool as -1/0,
// a Decimal as its exact text.
//
// Every failure throws NlError whose number is the Jet error number the callers test for and whose
// description is the clerk's text of engineFailure()/failureText() below:
//   3022 duplicate key            3163 text too long for its field    3314 required field is Null
//   3021 no current record        3265 item (field) not found         3078 table or query not found
//   3020 Update without AddNew/Edit  3034 commit/rollback without a transaction
//   3024 file not found           3343 not a database (unrecognised format)
//   3260 locked by another user   3061 too few parameters             3075 syntax error in the SQL
//   3201 a related record is required (foreign key)                   3464 data type mismatch
//   3035 resources exceeded (a value longer than the connection allows, memory, a full disk)
//   3112 a guarded statement reads a table it may not   3033 it calls a function or runs a statement it may not
//   3027 the database or the connection cannot be written (a disk that became read-only too)
//   3043 disk or network error (SQLite's I/O errors; a read, write, open or lock the disk refused)
// The source of these errors is "DAO.Database", "DAO.Recordset" or "DAO.QueryDef".
#include "common/Decimal.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <string_view>
#include <memory>
#include <optional>
#include <vector>

namespace dao {

enum class RecordsetType { Table = 1, Dynaset = 2, Snapshot = 4, ForwardOnly = 8 };

// How long a statement waits for another connection's write lock before failing with 3260, unless
// setBusyTimeout says otherwise. Well above the program's longest write-lock holds (LockHoldBench, at
// a load of 20 on 8 cores: a restore of 100,000 rows from the dust box in its one transaction about
// 9 s, a take-in clearing 100,000 marks inside its run about 4 s; everything else under a second), so
// that a restore, a print record or an entry save that meets a hold of another instance waits and
// goes on.
inline constexpr int LockWaitMs = 30000;

// How a statement spends its wait for another connection's lock, a step at a time: step(ms) is
// called between two looks at the lock and returns after about ms milliseconds, false when the wait
// is to be given up at once (the statement then fails with 3260, as when the wait runs out). The
// window library sets one that keeps the program's windows painting and gives up on Esc; without
// one the thread sleeps. Called on the thread of the statement.
using LockWaitStep = bool (*)(int ms);
void setLockWaitStep(LockWaitStep step);
LockWaitStep lockWaitStep();

namespace err {
constexpr qint32 NoCurrentRecord = 3021, DuplicateKey = 3022, FileNotFound = 3024, TooLong = 3163,
                 UpdateWithoutEdit = 3020, NoTransaction = 3034, TableNotFound = 3078, Syntax = 3075,
                 TooFewParameters = 3061, RelatedRecordRequired = 3201, Locked = 3260, ItemNotFound = 3265,
                 NullNotAllowed = 3314, NotADatabase = 3343, TypeMismatch = 3464, Canceled = 3059,
                 ResourceExceeded = 3035, NoReadPermission = 3112, NoPermission = 3033, ReadOnly = 3027,
                 DiskError = 3043;
}

// What a statement made of text from outside (a condition a clerk typed) may reach: the tables and
// views it may read and the functions it may call, by name in any case. Nothing else: no other
// table (the schema's own and the pragmas' tables included), no pragma, no write, no schema change,
// no ATTACH, no transaction, no recursive query.
struct ReadingRights {
    QStringList tables;
    QStringList functions;
};

// The clerk's words for a failure of the engine or of this layer, in one table: every engine code
// (primary or extended SQLite result code) that reaches the clerk passes here. Its Jet number, and
// for the faults of the data, the file and the engine the layer's own Japanese text (naming the
// column of a key, length or Null fault; a trigger's own words kept); for the faults of a statement
// (a syntax error, an unknown name) the engine's message, which names what is wrong in it.
struct EngineFailure {
    qint32 number;
    QString text;
};
// A call of the disk the engine made that the system refused: what it was and its reason (errno).
struct DiskFault {
    // ForeignLink: a file beside the database (its -wal, -shm or -journal) is a symbolic link another
    // account placed (named in path), which is never followed.
    enum class Call : char { None, Open, Read, Write, Lock, ForeignLink };
    Call call = Call::None;
    int error = 0;
    QByteArray path;
};
// refusal: the engine's last read, write, open or lock that the disk refused, when one was; the
// failure is then the disk's, told by what was refused and why (a full disk, a disk that became
// read-only, a disk or network error on a read, a write, an open or a lock), whatever code the
// engine gave it.
EngineFailure engineFailure(int sqliteCode, const QString &message = {}, DiskFault refusal = {});
// The text for a Jet number this layer raises (3021: a row another user deleted, 3260: locked, ...);
// message is the engine's own, for the column it names. A number the table does not know gives message.
QString failureText(qint32 number, const QString &message = {});
// The text of a failure of a statement the program wrote itself (an upgrade step of the database
// file), from the number and text the layer raised: there a fault of the statement means the file is
// not what the program expects, which the clerk is told in these words (naming the table, index,
// field or sort order concerned) in place of the engine's; any other text is kept.
QString ownStatementFailureText(qint32 number, const QString &message);

class Database;
class Recordset;
class QueryDef;
using DatabasePtr = std::shared_ptr<Database>;
using RecordsetPtr = std::unique_ptr<Recordset>;

class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens a database file shared and read-write (WAL mode, a busy timeout so that several
    // processes can share it, foreign keys on). A missing file is 3024, a file that is not a
    // database 3343, a locked one 3260. Nothing is ever created by open.
    static DatabasePtr open(const QString &path, bool readOnly = false);
    // Opens read-write as open does, but writes nothing to the file by itself: the journal mode stays
    // the one the file holds until shareFile(). For a file the caller may still refuse after a look at
    // its tables, which must then be left byte for byte as it was.
    static DatabasePtr openUnchanged(const QString &path);
    // Makes the file shared as open does (WAL mode); nothing for a read-only connection.
    void shareFile();
    // Creates a new, empty database file (only the db/ tool and tests use this); an existing file is refused.
    static DatabasePtr create(const QString &path);
    // True when path is one of the files of a database this process has opened or created (the file
    // itself, -wal, -shm or -journal), compared by device and inode after every link is resolved. A
    // file a clerk names for the program to read or write is checked here first and never opened when
    // it is one: only SQLite may open those files.
    static bool isDatabaseFile(const QString &path);
    ~Database();

    QString path() const;
    void close();
    bool isOpen() const;
    // How long a statement waits for another connection's lock before failing with 3260 (default LockWaitMs).
    void setBusyTimeout(int ms);
    // A check that SQLite calls every thousand or so steps of any statement on this connection;
    // when it answers true the statement stops with err::Canceled. An empty function removes it.
    void setProgressHandler(std::function<bool()> stop);
    // Bounds for the statements that run next on this connection, for text that came from the user:
    // the most bytes one text or blob value may hold, and how much more memory SQLite may take in
    // the whole process than it holds now. A statement that needs more stops with
    // err::ResourceExceeded. clearStatementBounds() gives back the bounds that stood before.
    void setStatementBounds(qint64 valueBytes, qint64 extraHeapBytes);
    void clearStatementBounds();
    // A scalar function that statements on this connection call by name. Arguments arrive as this
    // layer's values (Null, qint64, double, QString, QByteArray); the result goes back the same way.
    // An NlError thrown by fn ends the statement with its number (13 and 3464 as err::TypeMismatch)
    // and description. A name already given keeps its first function.
    void createFunction(const QString &name, std::function<QVariant(const QVariantList &)> fn);
    // An aggregate function that statements on this connection call by name, as createFunction's:
    // step gets the state of the group (empty at its first row) and each row's arguments; finish
    // gets the state once the group's rows are read (empty where it had none) and answers its
    // value. Errors as createFunction's. A name already given keeps its first function.
    struct Aggregate {
        std::function<void(QVariantList &state, const QVariantList &args)> step;
        std::function<QVariant(const QVariantList &state)> finish;
    };
    void createAggregate(const QString &name, Aggregate aggregate);
    // A collation that statements on this connection name in COLLATE: compare gets the two texts as
    // UTF-8 and answers negative, 0 or positive. A name already given keeps its first collation.
    void createCollation(const QString &name, int (*compare)(std::string_view, std::string_view));
    // Tells onChange of every row of table whose Yes/No column is written on this connection: a row
    // inserted or changed with the column True is (rowid, true); with it False, or deleted, (rowid,
    // false). Told once the change is committed: at once outside a transaction, at the commit of the
    // outermost one inside; never what is rolled back. What other connections write is never told.
    // One watch per connection; a new one replaces it, an empty function removes it.
    void watchFlag(const QString &table, const QString &column, std::function<void(qint64 rowid, bool set)> onChange);
    // The same watch on every connection of this process that opens a file read-write from now on
    // (and on this one, when called on an instance), keeping the rows each file's flag is set on by
    // this process: ownFlags answers them. Rows another process sets are never among them; a row
    // this process set and another process cleared stays among them until this process clears it.
    static void keepOwnFlags(const QString &table, const QString &column);
    void keepOwnFlagsHere();
    // The rowids of table in this connection's file whose flag this process set last (see keepOwnFlags).
    QSet<qint64> ownFlags() const;
    // This process's flag in this connection's file now stands on exactly rows (after it wrote them).
    void setOwnFlags(const QSet<qint64> &rows);
    // Asks the check of setProgressHandler now, for a function that may run long inside one step of
    // its statement; true: the statement is to stop (the function then throws err::Canceled, which
    // ends the statement as the check itself would). False when no check is set.
    bool progressCheck();

    // Runs one statement (or, for executeScript, several) with named (":name") or positional ("?") parameters.
    // Returns the number of rows changed (also available afterwards as recordsAffected()).
    int execute(const QString &sql, const QVariantList &params = {});
    int execute(const QString &sql, const QVariantMap &named);
    void executeScript(const QString &sql);
    int recordsAffected() const;
    // The first row a query returns, its values as stored (whole numbers, reals, texts, Null; no
    // conversion by declared type as a recordset makes); nullopt when it returns none. The statement
    // is kept prepared, as execute keeps it: for a lookup made once per record of a long run.
    std::optional<QVariantList> firstRow(const QString &sql, const QVariantList &params = {});
    // Compiles one statement without running it and tells whether it only reads the database
    // (a check before running text that came from the user). A statement that does not compile,
    // or more than one, fails as openRecordset would.
    bool isReadOnly(const QString &sql);

    // source: a table name (Table type: stored order, Index/Seek), a saved query's name, or SQL.
    // Snapshot: read-only copy; Dynaset: updatable when it reads one base table (rows keep their rowid);
    // ForwardOnly: read-only, rows read as they are visited (for long lists).
    RecordsetPtr openRecordset(const QString &source, RecordsetType type = RecordsetType::Dynaset,
                               const QVariantList &params = {});
    RecordsetPtr openRecordset(const QString &source, RecordsetType type, const QVariantMap &named);
    // Text from outside (one SELECT; any other statement is refused as 3075), read forward only under the engine's own guard: the statement
    // is compiled (and compiled again, should the schema change meanwhile) under rights, and from
    // its opening until it has read its last row or is closed the connection writes nothing, for
    // any statement on it. What rights refuse fails, before any row is read, with
    // err::NoReadPermission ("... no read permission on 'T_Customer'.") for a table and
    // err::NoPermission ("... to use the 'load_extension' function." or "... the 'PRAGMA optimize'
    // statement.") for anything else. Other statements, the layer's own and those run from the
    // progress check while the guarded one runs, are not held to rights.
    RecordsetPtr openGuarded(const QString &sql, const QVariantList &params, const ReadingRights &rights);

    // A saved query by name (kept in the database file); 3265 when there is none.
    std::unique_ptr<QueryDef> queryDef(const QString &name);
    bool hasTable(const QString &name);            // table or view
    QStringList fieldNames(const QString &table);  // in column order

    // Nested transactions on this connection (the outer one a transaction, inner ones savepoints).
    void beginTrans();
    void commitTrans();
    void rollback();
    int transactionDepth() const;
    // Called after every rollback with the depth it rolled back from (caches drop what they added).
    // Returns an id for removeRollbackListener.
    int addRollbackListener(std::function<void(int depth)> onRollback);
    void removeRollbackListener(int id);
    // Called after every commit of the outermost transaction (nothing can be rolled back any more).
    int addCommitListener(std::function<void()> onCommit);
    void removeCommitListener(int id);

    // Makes everything committed so far durable on disk (a WAL checkpoint), before a step that
    // removes source data.
    void flush();

    qint64 lastInsertId() const;

    struct Impl;
    Impl *impl() const { return d.get(); }

private:
    Database();
    static DatabasePtr openFile(const QString &path, bool readOnly, bool share);
    std::unique_ptr<Impl> d;
    friend class Recordset;
    friend class QueryDef;
};

// One transaction for a scope: rolled back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database &db) : m_db(db) { m_db.beginTrans(); }
    // Unwinding after an error: that error is the one reported; a rollback that fails as well
    // leaves nothing more to do.
    ~Transaction()
    {
        if (!m_done)
            vb::resumeNext([&] { m_db.rollback(); });
    }
    void commit() { m_db.commitTrans(); m_done = true; }
    void rollback() { m_db.rollback(); m_done = true; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
private:
    Database &m_db;
    bool m_done = false;
};

// One read for a scope: every statement in it sees the database as it stood at the first of them,
// whatever other connections commit meanwhile, and no other connection is kept from writing. Only
// reads belong in it. Inside a transaction of this connection it adds nothing (that is one read already).
class ReadTransaction {
public:
    explicit ReadTransaction(Database &db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;
private:
    Database &m_db;
    bool m_open = false;
};

class Recordset {
public:
    ~Recordset();

    bool eof() const;
    bool bof() const;
    // Number of rows (all of them, as after MoveLast; for ForwardOnly: the rows visited so far).
    int recordCount() const;
    void moveFirst();
    void moveNext();
    // Absolute position (0-based) for lists that show rows by index; not for ForwardOnly.
    void moveTo(int row);
    int absolutePosition() const;

    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const;     // -1 when there is no such field (case-insensitive)
    QVariant field(const QString &name) const;     // 3265 for an unknown name, 3021 without a current row
    QVariant field(int index) const;
    QVariant operator[](const QString &name) const { return field(name); }
    // Declared type text of a field ("TEXT", "CURRENCY", "DECIMAL(9,3)", "DATETIME", "YESNO", ...).
    QString fieldType(int index) const;
    // Declared size of a text field (from its length CHECK), 0 when not a sized text.
    int fieldSize(int index) const;

    // Editing (Dynaset and Table only). The new row's auto number is readable right after addNew().
    void addNew();
    void edit();
    void setField(const QString &name, const QVariant &value);
    void update();          // writes the row; stays on it (an added row becomes current)
    void cancelUpdate();
    void del();             // deletes the current row; the position then stands on no row until a move
    bool isEditing() const;

    // Table recordsets: the index to use for ordering and seek (the name of an index, or "PrimaryKey").
    void setIndex(const QString &indexName);
    // Seek with "=", "<", "<=", ">", ">=" over the current index's key columns; noMatch() tells the result.
    void seek(const QString &op, const QVariantList &keys);
    bool noMatch() const;
    // FindFirst / FindNext over the rows already read, by a field value.
    bool findFirst(const QString &fieldName, const QVariant &value);

    void close();

    struct Impl;
private:
    explicit Recordset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
    friend class Database;
    friend class QueryDef;
};

// A saved query: named parameters set by name ("pIDCustomer" or "[pIDCustomer]"), then opened or executed.
class QueryDef {
public:
    ~QueryDef();
    QString name() const;
    QString sql() const;
    QStringList parameterNames() const;
    void setParameter(const QString &name, const QVariant &value);
    RecordsetPtr openRecordset(RecordsetType type = RecordsetType::Dynaset);
    int execute();

    struct Impl;
private:
    explicit QueryDef(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
    friend class Database;
};

// Date text as stored: "YYYY-MM-DD HH:MM:SS".
// How the layer keeps the values of a column of a declared type ("DECIMAL(9,3)", "YESNO", "LONG"):
// an exact number at its places, a whole number, Yes/No, a date, or anything else (texts, reals,
// blobs, untyped) — the same reading a recordset makes of its columns.
struct DeclaredType {
    enum class Form : char { Other, Whole, YesNo, Date, Exact };
    Form form = Form::Other;
    int scale = 0;   // Exact: places
};
DeclaredType declaredType(const QString &declType);

QString toStoredDate(const QDateTime &dt);
QString toStoredDate(const QDate &d);
QString toStoredDate(const QDate &d, const QTime &t);
QDateTime fromStoredDate(const QString &text);

}  // namespace dao
