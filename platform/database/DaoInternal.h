#pragma once
// What the files of the database layer share and callers never see: the layer's error sources and
// numbers, the mapping of SQLite failures, binding, the connection's state with its statement cache,
// and the saved-query state. Only platform/database/*.cpp include this.
#include "platform/database/Dao.h"

#include <QHash>
#include <QSet>
#include <sqlite3.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace dao {

inline const QString kDatabaseSource = QStringLiteral("DAO.Database");
inline const QString kRecordsetSource = QStringLiteral("DAO.Recordset");
inline const QString kQueryDefSource = QStringLiteral("DAO.QueryDef");

// Numbers this layer raises beyond those the header names.
inline constexpr qint32 kReadOnly = err::ReadOnly, kCharactersAfterEnd = 3142, kValidationRule = 3317,
                        kNotSupported = 3251, kObjectInvalid = 3420, kAlreadyExists = 3204,
                        kNotAnIndex = 3800, kCannotOpen = 3051, kDiskFull = 3035, kReserved = 3000;

[[noreturn]] void fail(qint32 number, const QString &source, const QString &text);
// Keeps, for each thread, what the disk last refused SQLite and why: a read, a write, an open or a
// lock, with its errno (not a refused access, a missing file or a lock another program holds):
// looked at before each connection is opened (and put over any call a test put in the unix layer's
// place). takeDiskRefusal() hands it over and forgets it; peekDiskRefusal() keeps it.
void watchDiskRefusals();
DiskFault takeDiskRefusal();
DiskFault peekDiskRefusal();
// The name of the file layer every connection opens its files through (over the process's default
// one as it stands now): a lock of the -shm file that the disk refuses fails at once as the disk's
// error instead of being tried again for seconds as another program's lock.
const char *fileLayer();
// The text of 3027 when the disk itself is read-only (made so after an error, or mounted so).
QString readOnlyDiskText();
// The Jet number for an SQLite failure.
qint32 jetNumber(int extended, const QString &message);
// Raises an engine failure: its Jet number, its text and, for a statement's fault, suffix.
[[noreturn]] void failEngine(int extended, const QString &message, const QString &source, const QString &suffix = {});
// The failure SQLite reported for rc on db (or rc alone without a handle), as the NlError callers test for.
[[noreturn]] void failSqlite(sqlite3 *db, int rc, const QString &source, const QString &suffix = {});

QString quoteIdent(const QString &name);
// Bracketed names ("[T_Delivery]") and quoted ones name the same object as the bare name.
QString bareName(const QString &name);
// A parameter name as callers write it ("pName", ":pName", "[pName]", "@pName") reduced to "pname".
QString parameterKey(const QString &name);
QString decimalText(const Decimal &d);
void bindValue(sqlite3_stmt *st, int index, const QVariant &v);
QString tooFewText(int expected);
void bindList(sqlite3_stmt *st, const QVariantList &params, const QString &source);
void bindMap(sqlite3_stmt *st, const QVariantMap &named, const QString &source);
bool looksLikeSql(const QString &source);
// Whether a statement may change the schema (the table facts kept by the layer are then read again).
bool isDdl(const QString &sql);
QString columnText(sqlite3_stmt *st, int i);

struct Database::Impl {
    sqlite3 *db = nullptr;
    QString path;
    bool readOnly = false;
    int depth = 0;
    int changes = 0;
    int busyTimeoutMs = LockWaitMs;
    qint64 busySinceMs = 0;   // when the present wait for another connection's lock began (monotonic clock)
    int nextListenerId = 1;
    std::map<int, std::function<void(int)>> listeners;
    std::map<int, std::function<void()>> commitListeners;
    std::function<bool()> progress;
    // Bounds of setStatementBounds: the value length and process heap limit that stood before.
    bool bounded = false;
    int savedLengthLimit = 0;
    qint64 savedHeapLimit = 0;
    qint64 savedSoftHeapLimit = 0;
    std::map<QString, std::unique_ptr<std::function<QVariant(const QVariantList &)>>> functions;
    std::map<QString, std::unique_ptr<Database::Aggregate>> aggregates;
    // openGuarded: the rights the statement being compiled is held to (null while anything else is
    // compiled), the first thing they refused it, and how many guarded reads keep writes off.
    struct Guard {
        QSet<QString> tables, functions;   // lower case
    };
    const Guard *armed = nullptr;
    struct Refusal {
        enum Kind { Table, Function, Statement } kind = Statement;
        QString name;
    };
    std::optional<Refusal> refusal;
    bool declaringTable = false;   // the engine's checks of a table-valued function's declaration are under way
    int writesOffHolds = 0;
    // Writes off (PRAGMA query_only) from the first hold to the last release.
    void holdWritesOff();
    void releaseWritesOff();
    // When the guard refused the statement just compiled or stepped: its error (see openGuarded).
    void raiseRefusal(const QString &source);
    // The progress check, run with no guard armed: whatever it runs is not the guarded statement.
    bool askProgress();
    std::set<QString> collations;
    // watchFlag: the table and column watched, and the changes not yet committed, each with the
    // transaction depth it was written at. Inside a transaction a new row's flag is not read from the
    // row being inserted (that unpacks the whole row, row after row): the rows inserted are noted and
    // their flags read in one statement just before the outermost commit (readInsertedFlags).
    enum FlagState : char { FlagCleared, FlagSet, FlagInserted };
    struct FlagWatch {
        QByteArray table;
        QString tableName, columnName;
        int column = -1;
        std::function<void(qint64, bool)> onChange;
        std::vector<std::tuple<int, qint64, FlagState>> pending;
    };
    std::unique_ptr<FlagWatch> flagWatch;
    void flagWritten(qint64 rowid, FlagState state)
    {
        if (depth == 0)
            flagWatch->onChange(rowid, state == FlagSet);
        else
            flagWatch->pending.emplace_back(depth, rowid, state);
    }
    // Reads, inside the transaction about to be committed, the flag of every row noted as inserted:
    // what it holds now is what this connection wrote last.
    void readInsertedFlags();
    // After a commit that left depth levels open (0: the outermost one committed).
    void flagsCommitted()
    {
        if (!flagWatch)
            return;
        if (depth > 0) {
            for (auto &p : flagWatch->pending)
                std::get<0>(p) = std::min(std::get<0>(p), depth);
            return;
        }
        auto done = std::move(flagWatch->pending);
        flagWatch->pending.clear();
        for (const auto &[level, rowid, state] : done)
            flagWatch->onChange(rowid, state == FlagSet);
    }
    // After a rollback of the levels from depth + 1 on.
    void flagsRolledBack()
    {
        if (!flagWatch)
            return;
        auto &p = flagWatch->pending;
        const int kept = depth;
        p.erase(std::remove_if(p.begin(), p.end(), [kept](const auto &e) { return std::get<0>(e) > kept; }), p.end());
    }

    // Prepared statements by SQL text, most recently used first. Entries in use are never evicted.
    struct Cached {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    std::list<Cached> cache;
    QHash<QString, std::list<Cached>::iterator> cacheIndex;
    static constexpr int kCacheSize = 64;

    ~Impl() { closeHandle(); }

    void ensureOpen(const QString &source) const
    {
        if (!db)
            fail(kObjectInvalid, source, QStringLiteral("Object invalid or no longer set."));
    }

    void clearBounds()
    {
        if (!bounded)
            return;
        if (db)
            sqlite3_limit(db, SQLITE_LIMIT_LENGTH, savedLengthLimit);
        sqlite3_hard_heap_limit64(savedHeapLimit);
        // Lowering the hard limit lowered the soft one with it.
        sqlite3_soft_heap_limit64(savedSoftHeapLimit);
        bounded = false;
    }

    void closeHandle()
    {
        clearBounds();
        writesOffHolds = 0;   // a connection opened again starts writable
        flagWatch.reset();   // what was not committed is rolled back with the connection
        for (auto &c : cache)
            sqlite3_finalize(c.stmt);
        cache.clear();
        cacheIndex.clear();
        if (db) {
            // A statement still held by an open forward-only recordset keeps the handle alive until it is finalized.
            sqlite3_close_v2(db);
            db = nullptr;
        }
        depth = 0;
    }

    // A cached statement, reset and with its bindings cleared; release() puts it back.
    sqlite3_stmt *acquire(const QString &sql, const QString &source)
    {
        ensureOpen(source);
        auto found = cacheIndex.find(sql);
        if (found != cacheIndex.end() && !found.value()->inUse) {
            cache.splice(cache.begin(), cache, found.value());
            cache.front().inUse = true;
            return cache.front().stmt;
        }
        sqlite3_stmt *st = prepareOne(sql, source);
        if (found != cacheIndex.end()) {
            // The same text is running already (a nested call); this one is used once.
            return st;
        }
        cache.push_front(Cached{sql, st, true});
        cacheIndex.insert(sql, cache.begin());
        if (int(cache.size()) > kCacheSize) {
            for (auto it = std::prev(cache.end());; --it) {
                if (!it->inUse) {
                    cacheIndex.remove(it->sql);
                    sqlite3_finalize(it->stmt);
                    cache.erase(it);
                    break;
                }
                if (it == cache.begin())
                    break;
            }
        }
        return st;
    }

    void release(sqlite3_stmt *st)
    {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        for (auto &c : cache) {
            if (c.stmt == st) {
                c.inUse = false;
                return;
            }
        }
        sqlite3_finalize(st);
    }

    // Compiles exactly one statement; text after it (other than blanks and comments) is refused.
    sqlite3_stmt *prepareOne(const QString &sql, const QString &source, bool persistent = true)
    {
        ensureOpen(source);
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                    &st, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            failSqlite(db, rc, source);
        }
        if (!st)
            fail(err::Syntax, source, QStringLiteral("Invalid SQL statement: the text holds no statement."));
        if (tail && *tail) {
            sqlite3_stmt *rest = nullptr;
            rc = sqlite3_prepare_v2(db, tail, -1, &rest, nullptr);
            sqlite3_finalize(rest);
            if (rc != SQLITE_OK || rest) {
                sqlite3_finalize(st);
                fail(kCharactersAfterEnd, source, QStringLiteral("Characters found after end of SQL statement."));
            }
        }
        return st;
    }

    // Runs a bound statement to its end; the rows a SELECT returns are dropped.
    int run(sqlite3_stmt *st, const QString &source)
    {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            failSqlite(db, rc, source);
        return sqlite3_stmt_readonly(st) ? 0 : int(sqlite3_changes64(db));
    }

    // One statement without parameters, for the layer's own control statements (kept prepared:
    // BEGIN and COMMIT run once per record in imports).
    void exec(const char *sql, const QString &source)
    {
        sqlite3_stmt *st = acquire(QString::fromLatin1(sql), source);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const int ext = sqlite3_extended_errcode(db);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            release(st);
            failEngine(ext, msg, source);
        }
        release(st);
    }

    void notifyRollback(int fromDepth)
    {
        // A copy: a listener may remove itself.
        const auto copy = listeners;
        for (const auto &[id, f] : copy)
            f(fromDepth);
    }

    // Table and column facts, read once per table (the schema does not change while the program runs).
    struct ColumnInfo {
        QString name;
        QString declType;
        bool notNull = false;
        int pk = 0;
    };
    struct TableInfo {
        QString name;                      // as stored
        std::vector<ColumnInfo> columns;
        QHash<QString, int> columnByLowerName;   // column index by its name in lower case
        QStringList primaryKey;            // in key order
        int rowidAlias = -1;               // column that is the INTEGER PRIMARY KEY
        bool autoIncrement = false;
        bool isView = false;
    };
    QHash<QString, std::shared_ptr<TableInfo>> tables;

    std::shared_ptr<TableInfo> tableInfo(const QString &name, const QString &source);

    // What a statement text reads (its columns, and for a dynaset how edits are written back), kept
    // while the schema stays the same: a wide table is not described again on every open.
    struct ColumnFacts;
    struct UpdatePlan;
    QHash<QString, std::shared_ptr<const ColumnFacts>> columnFacts;   // by statement text
    QHash<QString, std::shared_ptr<const UpdatePlan>> updatePlans;    // by statement text as given
    // The INSERT and UPDATE texts a recordset's Update writes, by table and the columns it sets:
    // a writer that adds row after row with the same columns builds its statement once.
    QHash<QByteArray, QString> writeTexts;
    static constexpr int kStatementFactsSize = 256;   // texts kept of each; all forgotten beyond
    int schemaVersion = -1;   // as last seen by checkSchema(), -1 before the first look (unknown)

    // Forgets the table and statement facts and the prepared statements not in use: they describe
    // the schema as it was.
    void forgetSchema();
    // Forgets them when the schema changed since the last look, through this connection or another.
    void checkSchema(const QString &source);
};

// Holds the statements compiled in its scope to guard (null: to nothing), the one before it back at its end.
class ArmedGuard {
public:
    ArmedGuard(Database::Impl *d, const Database::Impl::Guard *guard) : m_d(d), m_saved(d->armed)
    {
        d->armed = guard;
        d->declaringTable = false;
        if (guard)
            d->refusal.reset();
    }
    ~ArmedGuard() { m_d->armed = m_saved; }
    ArmedGuard(const ArmedGuard &) = delete;
    ArmedGuard &operator=(const ArmedGuard &) = delete;
private:
    Database::Impl *m_d;
    const Database::Impl::Guard *m_saved;
};
// The connection's authorizer (installed once at open): allows everything while no guard is armed.
int authorizeStatement(void *impl, int action, const char *a1, const char *a2, const char *schema, const char *through);

// Releases a cached statement when the scope ends, whatever happens.
class StmtGuard {
public:
    StmtGuard(Database::Impl *d, sqlite3_stmt *st) : m_d(d), m_st(st) {}
    ~StmtGuard() { m_d->release(m_st); }
    sqlite3_stmt *get() const { return m_st; }
    StmtGuard(const StmtGuard &) = delete;
    StmtGuard &operator=(const StmtGuard &) = delete;
private:
    Database::Impl *m_d;
    sqlite3_stmt *m_st;
};

// The SQL of a saved query, or a null string when there is none by that name.
QString savedQuerySql(Database::Impl *d, const QString &name, const QString &source);

struct QueryDef::Impl {
    DatabasePtr owner;
    QString name;
    QString sql;
    QStringList parameters;          // as written, without the leading ':'
    QVariantMap values;              // by parameterKey
};

}  // namespace dao
