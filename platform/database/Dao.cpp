/*
 * Gives callers a DAO-style database, recordset and query object on top of SQLite and raises
 * failures as NlError under Jet numbers. Statements come from a cache of prepared ones, values are
 * bound from QVariant, and rows are typed by their declared columns and kept in memory; a
 * forward-only read holds one row at a time. Edits are buffered, written by rowid and read back.
 * Recordsets and queries hold a DatabasePtr and share the connection's table facts, change count
 * and transaction depth. An edit needs addNew() or edit() first, then setField(), then update().
 */
#include "platform/database/Dao.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>

namespace dao {

namespace {

const QString kDatabaseSource = QStringLiteral("DAO.Database");
const QString kRecordsetSource = QStringLiteral("DAO.Recordset");
const QString kQueryDefSource = QStringLiteral("DAO.QueryDef");

// Numbers this layer raises beyond those the header names.
constexpr qint32 kReadOnly = 3027, kCharactersAfterEnd = 3142, kValidationRule = 3317,
                 kNotSupported = 3251, kObjectInvalid = 3420, kAlreadyExists = 3204,
                 kNotAnIndex = 3800, kCannotOpen = 3051, kDiskFull = 3035, kReserved = 3000;

[[noreturn]] void fail(qint32 number, const QString &source, const QString &text)
{
    throw NlError(number, source, text);
}

// The Jet number for an SQLite failure. The extended code decides; the message separates the
// cases SQLite reports with one code (a length CHECK from any other CHECK, a missing table from a syntax error).
qint32 jetNumber(int extended, const QString &message)
{
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return err::DuplicateKey;
    case SQLITE_CONSTRAINT_CHECK:
        return message.contains(QLatin1String("length("), Qt::CaseInsensitive) ? err::TooLong : kValidationRule;
    case SQLITE_CONSTRAINT_NOTNULL:
        return err::NullNotAllowed;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return err::RelatedRecordRequired;
    default:
        break;
    }
    // Extended SQLite codes carry the primary code in their low eight bits, so the mask lets one
    // case serve a whole family: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    // The constraint codes are told apart above because masked they would all look like
    // SQLITE_CONSTRAINT.
    switch (extended & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return err::Locked;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return err::NotADatabase;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return kCannotOpen;
    case SQLITE_READONLY:
        return kReadOnly;
    case SQLITE_FULL:
        return kDiskFull;
    case SQLITE_MISMATCH:
        return err::TypeMismatch;
    case SQLITE_CONSTRAINT:
        return kValidationRule;
    case SQLITE_RANGE:
        return err::TooFewParameters;
    case SQLITE_ERROR:
        if (message.startsWith(QLatin1String("no such table")) || message.startsWith(QLatin1String("no such view")))
            return err::TableNotFound;
        // An unknown name in a query is taken for a parameter nobody supplied, as the old engine did.
        if (message.startsWith(QLatin1String("no such column")))
            return err::TooFewParameters;
        return err::Syntax;
    default:
        return kReserved;
    }
}

// Raises the handle's present error as an NlError, so it has to run before another call on the
// handle replaces that error. exec() and executeScript() save code and text before they let go of
// the statement and use fail() instead. Without a handle there is just the general text for rc.
// The suffix is added after the number is chosen, so its words cannot sway jetNumber().
[[noreturn]] void failSqlite(sqlite3 *db, int rc, const QString &source, const QString &suffix = {})
{
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // errmsg may belong to an earlier call when rc came from a step that was reset since; keep rc's meaning.
    const int code = (extended & 0xff) == (rc & 0xff) ? extended : rc;
    if ((code & 0xff) != (extended & 0xff))
        message = QString::fromUtf8(sqlite3_errstr(rc));
    fail(jetNumber(code, message), source, message + suffix);
}

// Makes a name fit for SQL built here. A quote inside the name is doubled, so a"b becomes "a""b"
// and remains one identifier; blanks and reserved words work for the same reason.
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Bracketed names ("[T_Delivery]") and quoted ones name the same object as the bare name.
QString bareName(const QString &name)
{
    QString n = name.trimmed();
    // A matching pair is taken off, and just one. The size test keeps a single quote character
    // from counting as both ends.
    if (n.size() >= 2 && ((n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
                          || (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
                          || (n.startsWith(QLatin1Char('`')) && n.endsWith(QLatin1Char('`')))))
        n = n.mid(1, n.size() - 2);
    return n;
}

// A parameter name as callers write it ("pName", ":pName", "[pName]", "@pName") reduced to "pname".
QString parameterKey(const QString &name)
{
    // Brackets can stand around the prefix character or behind it, so they are taken off before
    // and after it: ":[pName]" loses the colon first and the brackets in the return. "?1" becomes
    // "1".
    QString n = bareName(name);
    if (!n.isEmpty() && (n[0] == QLatin1Char(':') || n[0] == QLatin1Char('@') || n[0] == QLatin1Char('$')
                         || n[0] == QLatin1Char('?')))
        n = n.mid(1);
    return bareName(n).toLower();
}

QString decimalText(const Decimal &d)
{
    // Built from the mantissa so that binding needs nothing but the value's own digits.
    const qint64 m = d.mantissa();
    const int scale = d.scale();
    const bool neg = m < 0;
    // Negated as an unsigned number because the magnitude of the smallest qint64 does not fit in a
    // qint64.
    const quint64 mag = neg ? quint64(0) - quint64(m) : quint64(m);
    QString digits = QString::number(mag);
    if (scale > 0) {
        // Zeros go in front until one digit stands before the point: mantissa -5 at scale 2 starts
        // as "5", gains two zeros to "005", becomes "0.05" and is returned as "-0.05".
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - scale, QLatin1Char('.'));
    }
    return neg ? QLatin1Char('-') + digits : digits;
}

// Binds one value at an index counted from 1, in the form the rest of the layer reads back: Yes/No
// as -1 or 0, dates as the stored text, exact numbers as their decimal digits and not as a double.
// SQLITE_TRANSIENT makes SQLite take a copy, which is needed because the byte arrays here end with
// their block while the statement runs later.
void bindValue(sqlite3_stmt *st, int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else if (v.userType() == qMetaTypeId<Decimal>()) {
        const QByteArray t = decimalText(v.value<Decimal>()).toUtf8();
        rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, index, v.toBool() ? -1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime: {
            QString text;
            if (v.typeId() == QMetaType::QDate)
                text = toStoredDate(v.toDate());
            else if (v.typeId() == QMetaType::QDateTime)
                text = toStoredDate(v.toDateTime());
            else if (v.toTime().isValid())
                // A time of day alone is the time on day zero, as the old engine kept it.
                text = toStoredDate(QDateTime(QDate(1899, 12, 30), v.toTime()));
            // An invalid date or time has left the text empty; it is stored as Null, not as empty
            // text that would later fail to read as a date.
            if (text.isEmpty()) {
                rc = sqlite3_bind_null(st, index);
            } else {
                const QByteArray t = text.toUtf8();
                rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        case QMetaType::QString: {
            const QString t = v.toString();
            // Never a null pointer: that would bind Null, and empty text is not Null.
            const void *data = t.isEmpty() ? static_cast<const void *>(u"") : static_cast<const void *>(t.utf16());
            // The length is given in bytes, two for each UTF-16 unit.
            rc = sqlite3_bind_text16(st, index, data, int(t.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        failSqlite(sqlite3_db_handle(st), rc, kDatabaseSource);
}

QString tooFewText(int expected)
{
    return QStringLiteral("Too few parameters. Expected %1.").arg(expected);
}

void bindList(sqlite3_stmt *st, const QVariantList &params, const QString &source)
{
    // SQLite reports the highest parameter number, so ?1 used twice counts once. Too few and too
    // many values are both refused before anything is bound.
    const int count = sqlite3_bind_parameter_count(st);
    if (params.size() < count)
        fail(err::TooFewParameters, source, tooFewText(count - int(params.size())));
    if (params.size() > count)
        fail(err::TooFewParameters, source,
             QStringLiteral("Wrong number of parameters: %1 given, %2 expected.").arg(params.size()).arg(count));
    for (int i = 0; i < count; ++i)
        bindValue(st, i + 1, params[i]);
}

// Binds by name instead of position. Names on both sides go through parameterKey(), so ":pName" in
// the SQL meets "PNAME" from the caller. Given names that the statement does not use are ignored.
// Parameters without a value, and those without a name, are counted to the end, so that the error
// can say how many are lacking.
void bindMap(sqlite3_stmt *st, const QVariantMap &named, const QString &source)
{
    QHash<QString, QVariant> byKey;
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        byKey.insert(parameterKey(it.key()), it.value());
    const int count = sqlite3_bind_parameter_count(st);
    int missing = 0;
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(st, i);
        const QString key = name ? parameterKey(QString::fromUtf8(name)) : QString();
        auto it = byKey.constFind(key);
        if (key.isEmpty() || it == byKey.cend())
            ++missing;
        else
            bindValue(st, i, it.value());
    }
    if (missing > 0)
        fail(err::TooFewParameters, source, tooFewText(missing));
}

// Tells statement text from the name of a table or query by its first word. The word boundary at
// the end asks for the whole word, so tables called Selection or Update_Log are still names; the
// underscore counts as part of a word.
bool looksLikeSql(const QString &source)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(SELECT|WITH|VALUES|PRAGMA|INSERT|UPDATE|DELETE|REPLACE|CREATE|DROP|ALTER|EXPLAIN)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(source).hasMatch();
}

// Whether a statement may change the schema (the table facts kept by the layer are then read again).
bool isDdl(const QString &sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    // Six characters cover the longest of the three words. A shorter text gives a shorter view,
    // which simply fails the comparisons.
    const QStringView head = QStringView(sql).mid(i, 6);
    return head.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)
           || head.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive)
           || head.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dates

QString toStoredDate(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    // Milliseconds are dropped. Fixed width with the year in front makes the texts of four-digit
    // years sort in time order when SQLite compares them.
    return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

QString toStoredDate(const QDate &d)
{
    if (!d.isValid())
        return {};
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// Reads the stored form and is a little wider than it: a date alone means midnight, a T may
// replace the blank, seconds may be missing and a fraction of a second is cut off.
// "2024-03-01T09:05" gives 09:05:00 on that day. Text that fits none of this gives an invalid
// QDateTime and no error, so callers have to test isValid().
QDateTime fromStoredDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 10)
        return {};
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    if (t.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T'))
        return {};
    QString timeText = t.mid(11);
    const int dot = timeText.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        timeText.truncate(dot);
    QTime time = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(timeText, QStringLiteral("HH:mm"));
    if (!time.isValid())
        return {};
    return QDateTime(date, time);
}

// ---------------------------------------------------------------------------------------------
// Database

struct Database::Impl {
    sqlite3 *db = nullptr;
    QString path;
    bool readOnly = false;
    // Open transaction levels: 0 for none, 1 for the real transaction, and one more for each
    // savepoint inside it. beginTrans(), commitTrans() and rollback() keep it in step with SQLite.
    int depth = 0;
    // Rows touched by the latest execute(), script, recordset write or query run;
    // recordsAffected() returns it.
    int changes = 0;
    int busyTimeoutMs = 5000;
    // One counter numbers both kinds of listener, so the two maps do not share an id.
    int nextListenerId = 1;
    std::map<int, std::function<void(int)>> listeners;
    std::map<int, std::function<void()>> commitListeners;

    // Prepared statements by SQL text, most recently used first. Entries in use are never evicted.
    struct Cached {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    std::list<Cached> cache;
    // List iterators stay valid while other entries are moved, added or erased, which is what lets
    // the index hold them. A text has at most one entry; a second statement for it, needed while
    // the first is busy, stays outside the cache.
    QHash<QString, std::list<Cached>::iterator> cacheIndex;
    static constexpr int kCacheSize = 64;

    ~Impl() { closeHandle(); }

    void ensureOpen(const QString &source) const
    {
        if (!db)
            fail(kObjectInvalid, source, QStringLiteral("Object invalid or no longer set."));
    }

    void closeHandle()
    {
        // The cached statements go before the handle does, and the index goes with the list
        // because its iterators point into it.
        for (auto &c : cache)
            sqlite3_finalize(c.stmt);
        cache.clear();
        cacheIndex.clear();
        if (db) {
            // A statement still held by an open forward-only recordset keeps the handle alive until it is finalized.
            sqlite3_close_v2(db);
            db = nullptr;
        }
        // The level belonged to the handle that is now gone. Rollback listeners are not called
        // from here.
        depth = 0;
    }

    // A cached statement, reset and with its bindings cleared; release() puts it back.
    sqlite3_stmt *acquire(const QString &sql, const QString &source)
    {
        ensureOpen(source);
        // A hit moves to the front, so the back of the list holds what has waited longest. The
        // inUse test matters for nested calls: giving out the same statement twice would let the
        // inner call rebind and step it under the outer loop.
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
        // The search for an entry to drop runs from the oldest towards the newest and skips those
        // in use. The one just added is in use and survives. When the others are in use too,
        // nothing is dropped and the cache stays above its size for the time being.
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
        // The reset ends the statement's read, so that it holds no lock while it waits in the
        // cache, and clearing the bindings keeps old values out of the next use. A statement that
        // is not in the list is the one-time copy made by acquire() and is finalized.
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
        // The flag tells SQLite that the statement will be kept for long, which fits the cached
        // ones; isReadOnly() and forward-only reads pass false.
        int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                    &st, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            failSqlite(db, rc, source);
        }
        // For text that holds just blanks or comments SQLite reports success without a statement,
        // so this case needs an error of its own.
        if (!st)
            fail(err::Syntax, source, QStringLiteral("Invalid SQL statement: the text holds no statement."));
        // What follows the first statement is compiled too, purely as a test: blanks and comments
        // yield SQLITE_OK and no statement, and pass. "DELETE FROM a; DROP TABLE b" leaves a
        // second statement in the tail, so the first one is finalized without having run. A tail
        // that does not compile is refused in the same way.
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
        // A SELECT leaves sqlite3_changes64 at the count of an earlier write, so a read-only
        // statement is reported as 0.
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
            // Code and text are taken before release(), which works on the same handle, so the
            // error carries what the failed step reported.
            const int ext = sqlite3_extended_errcode(db);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            release(st);
            fail(jetNumber(ext, msg), source, msg);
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
        // Position within the primary key counted from 1, or 0 for a column outside it.
        int pk = 0;
    };
    struct TableInfo {
        QString name;                      // as stored
        std::vector<ColumnInfo> columns;
        QStringList primaryKey;            // in key order
        int rowidAlias = -1;               // column that is the INTEGER PRIMARY KEY
        bool autoIncrement = false;
        bool isView = false;
    };
    // Keyed by the lower-case bare name. The entries are shared pointers, so a recordset that
    // holds one can go on using it after a schema change has emptied this table.
    QHash<QString, std::shared_ptr<TableInfo>> tables;

    std::shared_ptr<TableInfo> tableInfo(const QString &name, const QString &source);
};

namespace {

// Releases a cached statement when the scope ends, whatever happens.
class StmtGuard {
public:
    // Expects a statement fresh from acquire(). Copying is ruled out because a second guard would
    // release the same statement again, perhaps while someone else is using it.
    StmtGuard(Database::Impl *d, sqlite3_stmt *st) : m_d(d), m_st(st) {}
    ~StmtGuard() { m_d->release(m_st); }
    sqlite3_stmt *get() const { return m_st; }
    StmtGuard(const StmtGuard &) = delete;
    StmtGuard &operator=(const StmtGuard &) = delete;
private:
    Database::Impl *m_d;
    sqlite3_stmt *m_st;
};

QString columnText(sqlite3_stmt *st, int i)
{
    // The text is fetched before its length, because sqlite3_column_bytes then counts the bytes of
    // the UTF-8 form just produced. Null gives a null QString, and savedQuerySql() depends on
    // telling that from empty text.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

}  // namespace

// Looks a table or view up in sqlite_master, reads its columns and keeps the result for later
// calls. Null means there is no such object; that answer is not kept, so a table made later is
// found. Each query runs in a block of its own, which puts its statement back before the next
// step.
std::shared_ptr<Database::Impl::TableInfo> Database::Impl::tableInfo(const QString &rawName, const QString &source)
{
    const QString name = bareName(rawName);
    const QString key = name.toLower();
    if (auto it = tables.constFind(key); it != tables.cend())
        return it.value();

    auto info = std::make_shared<TableInfo>();
    QString createSql;
    {
        StmtGuard g(this, acquire(QStringLiteral("SELECT name, type, sql FROM sqlite_master "
                                                 "WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE"),
                                  source));
        bindValue(g.get(), 1, name);
        const int rc = sqlite3_step(g.get());
        if (rc == SQLITE_DONE)
            return nullptr;
        if (rc != SQLITE_ROW)
            failSqlite(db, rc, source);
        info->name = columnText(g.get(), 0);
        info->isView = columnText(g.get(), 1) == QLatin1String("view");
        createSql = columnText(g.get(), 2);
    }
    {
        StmtGuard g(this, acquire(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)"), source));
        bindValue(g.get(), 1, info->name);
        int rc;
        std::vector<std::pair<int, QString>> pk;
        while ((rc = sqlite3_step(g.get())) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = columnText(g.get(), 0);
            c.declType = columnText(g.get(), 1);
            c.notNull = sqlite3_column_int(g.get(), 2) != 0;
            c.pk = sqlite3_column_int(g.get(), 3);
            if (c.pk > 0)
                pk.emplace_back(c.pk, c.name);
            info->columns.push_back(c);
        }
        if (rc != SQLITE_DONE)
            failSqlite(db, rc, source);
        std::sort(pk.begin(), pk.end());
        for (const auto &p : pk)
            info->primaryKey << p.second;
    }
    // SQLite makes a column an alias of the rowid when it is the sole primary key column and
    // declared as INTEGER; INT or BIGINT stay ordinary columns. addNew() gives this column its
    // number, and setUpUpdatable() uses it to find rows again.
    if (!info->isView && info->primaryKey.size() == 1) {
        for (int i = 0; i < int(info->columns.size()); ++i) {
            const auto &c = info->columns[size_t(i)];
            if (c.pk == 1 && c.declType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                info->rowidAlias = i;
        }
    }
    info->autoIncrement = info->rowidAlias >= 0 && createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    tables.insert(key, info);
    return info;
}

Database::Database() : d(std::make_unique<Impl>()) {}

Database::~Database() = default;

namespace {

void configure(Database::Impl *d, bool create)
{
    // Switched on first because jetNumber() tells the kinds of broken constraint apart by the
    // extended codes.
    sqlite3_extended_result_codes(d->db, 1);
    sqlite3_busy_timeout(d->db, d->busyTimeoutMs);
    // A file that is not a database shows itself at the first read of the schema.
    d->exec("SELECT count(*) FROM sqlite_master", kDatabaseSource);
    // Both settings belong to a connection that may write. WAL lets readers go on while one
    // connection writes. With synchronous NORMAL a commit is not forced to disk each time but at
    // checkpoints, which is what flush() asks for.
    if (!d->readOnly) {
        d->exec("PRAGMA journal_mode=WAL", kDatabaseSource);
        d->exec("PRAGMA synchronous=NORMAL", kDatabaseSource);
    }
    // SQLite keeps this setting per connection and normally starts with it off, so each open asks
    // for it; jetNumber() has a number for the errors it brings.
    d->exec("PRAGMA foreign_keys=ON", kDatabaseSource);
    d->exec("PRAGMA cache_size=-16000", kDatabaseSource);   // 16 MB: long lists read without going to disk
    if (create) {
        // Make sure the new file holds a database header even before any table exists.
        d->exec("PRAGMA user_version=0", kDatabaseSource);
    }
}

}  // namespace

DatabasePtr Database::open(const QString &path, bool readOnly)
{
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir())
        fail(err::FileNotFound, kDatabaseSource, QStringLiteral("Could not find file '%1'.").arg(path));
    // An empty file would be taken by SQLite for a new database; it is not one.
    if (fi.size() == 0)
        fail(err::NotADatabase, kDatabaseSource, QStringLiteral("Unrecognized database format '%1'.").arg(path));

    DatabasePtr db(new Database());
    Impl *d = db->d.get();
    d->path = path;
    d->readOnly = readOnly;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &d->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails. That handle holds the error
        // text and has to be closed, so code and text are copied before closeHandle().
        const int ext = d->db ? sqlite3_extended_errcode(d->db) : rc;
        const QString msg = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QString::fromUtf8(sqlite3_errstr(rc));
        d->closeHandle();
        fail(jetNumber(ext, msg), kDatabaseSource, msg);
    }
    try {
        configure(d, false);
    } catch (const NlError &e) {
        // Closed at once, so no half-configured database stays behind. For a file that is no
        // database the error is raised anew with the path, which SQLite's own text lacks; other
        // errors pass on unchanged.
        d->closeHandle();
        if (e.number() == err::NotADatabase)
            fail(err::NotADatabase, kDatabaseSource,
                 QStringLiteral("Unrecognized database format '%1'.").arg(path));
        throw;
    }
    return db;
}

DatabasePtr Database::create(const QString &path)
{
    if (QFileInfo::exists(path))
        fail(kAlreadyExists, kDatabaseSource, QStringLiteral("Database already exists: '%1'.").arg(path));
    DatabasePtr db(new Database());
    Impl *d = db->d.get();
    d->path = path;
    // SQLITE_OPEN_CREATE stands here and not in open(), so opening a database cannot bring a new
    // file into being.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &d->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int ext = d->db ? sqlite3_extended_errcode(d->db) : rc;
        d->closeHandle();
        fail(jetNumber(ext, msg), kDatabaseSource, msg);
    }
    try {
        configure(d, true);
    } catch (...) {
        d->closeHandle();
        throw;
    }
    return db;
}

QString Database::path() const { return d->path; }

void Database::close() { d->closeHandle(); }

bool Database::isOpen() const { return d->db != nullptr; }

void Database::setBusyTimeout(int ms)
{
    d->busyTimeoutMs = ms;
    if (d->db)
        sqlite3_busy_timeout(d->db, ms);
}

// The guard holds the statement before anything is bound, so a wrong number of values or a failed
// run still puts it back into the cache. A SELECT runs to its end, its rows are dropped and the
// count is 0. After a schema statement the kept table facts are forgotten and read again when they
// are next needed.
int Database::execute(const QString &sql, const QVariantList &params)
{
    StmtGuard g(d.get(), d->acquire(sql, kDatabaseSource));
    bindList(g.get(), params, kDatabaseSource);
    d->changes = d->run(g.get(), kDatabaseSource);
    if (isDdl(sql))
        d->tables.clear();
    return d->changes;
}

int Database::execute(const QString &sql, const QVariantMap &named)
{
    StmtGuard g(d.get(), d->acquire(sql, kDatabaseSource));
    bindMap(g.get(), named, kDatabaseSource);
    d->changes = d->run(g.get(), kDatabaseSource);
    if (isDdl(sql))
        d->tables.clear();
    return d->changes;
}

// Compiles each statement just before it runs, because a later one may name a table that an
// earlier one creates. The script opens no transaction of its own: when a statement fails, the
// earlier ones stay done unless the caller began a transaction. The table facts are cleared before
// as well as after, so a script that stops half-way leaves no outdated ones.
void Database::executeScript(const QString &sql)
{
    d->ensureOpen(kDatabaseSource);
    const QByteArray utf8 = sql.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    int total = 0;
    d->tables.clear();
    while (p < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v2(d->db, p, int(end - p), &st, &tail);
        // Which statement failed matters to whoever reads the error of a long script.
        const auto where = [&] {
            // The excerpt runs from the current statement to where compiling stopped, or to the
            // end of the script when there is no such place. Line breaks become blanks, and the
            // text is cut after 160 characters.
            QString text = QString::fromUtf8(p, int((tail && tail > p ? tail : end) - p)).simplified();
            if (text.size() > 160)
                text = text.left(160) + QStringLiteral("...");
            return QStringLiteral(" (in: %1)").arg(text);
        };
        if (rc != SQLITE_OK) {
            // After a failed prepare st is null, so this call changes nothing and failSqlite()
            // still finds the error of the prepare.
            sqlite3_finalize(st);
            failSqlite(d->db, rc, kDatabaseSource, where());
        }
        if (!st)
            break;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // Excerpt, code and text are gathered while the failed statement still exists, and
            // raised after it has been finalized.
            const QString suffix = where();
            const int ext = sqlite3_extended_errcode(d->db);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(d->db));
            sqlite3_finalize(st);
            fail(jetNumber(ext, msg), kDatabaseSource, msg + suffix);
        }
        if (!sqlite3_stmt_readonly(st))
            total += int(sqlite3_changes64(d->db));
        sqlite3_finalize(st);
        p = tail;
    }
    d->changes = total;
    d->tables.clear();
}

int Database::recordsAffected() const { return d->changes; }

// Compiles the text without running it and without giving it a place in the cache. The question is
// about one statement: prepareOne() refuses text that holds a second.
bool Database::isReadOnly(const QString &sql)
{
    sqlite3_stmt *st = d->prepareOne(sql, kDatabaseSource, false);
    const bool readOnly = sqlite3_stmt_readonly(st) != 0;
    sqlite3_finalize(st);
    return readOnly;
}

bool Database::hasTable(const QString &name)
{
    return d->tableInfo(name, kDatabaseSource) != nullptr;
}

QStringList Database::fieldNames(const QString &table)
{
    auto info = d->tableInfo(table, kDatabaseSource);
    if (!info)
        fail(err::TableNotFound, kDatabaseSource,
             QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and that its name is "
                            "spelled correctly.").arg(bareName(table)));
    QStringList names;
    for (const auto &c : info->columns)
        names << c.name;
    return names;
}

// A savepoint is named after the depth before it: the first call issues BEGIN, the second
// SAVEPOINT s1, the third SAVEPOINT s2. commitTrans() and rollback() arrive at the same name with
// depth - 1. The depth grows after the statement has succeeded, so a failed begin leaves it as it
// was.
void Database::beginTrans()
{
    d->ensureOpen(kDatabaseSource);
    if (d->depth == 0) {
        // IMMEDIATE takes the write lock at the start, so a busy database waits (busy timeout) here
        // instead of failing half-way when a read has to turn into a write.
        d->exec(d->readOnly ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE", kDatabaseSource);
    } else {
        d->exec(QStringLiteral("SAVEPOINT s%1").arg(d->depth).toUtf8().constData(), kDatabaseSource);
    }
    ++d->depth;
}

void Database::commitTrans()
{
    d->ensureOpen(kDatabaseSource);
    if (d->depth == 0)
        fail(err::NoTransaction, kDatabaseSource,
             QStringLiteral("You tried to commit or rollback a transaction without first beginning a transaction."));
    if (d->depth == 1) {
        if (sqlite3_get_autocommit(d->db)) {
            // SQLite ended the transaction itself after an error (disk full, I/O): nothing is left to commit.
            d->depth = 0;
            fail(kReserved, kDatabaseSource, QStringLiteral("The transaction was rolled back by the database after an error."));
        }
        d->exec("COMMIT", kDatabaseSource);   // on failure the transaction stays open for a rollback
        // The depth is 0 before the listeners run, so one of them may begin a transaction. They
        // hear of the outer commit alone, since a released savepoint can still be undone from
        // outside. The data is committed by now, so an exception from a listener is dropped and
        // the next listener still gets its call.
        d->depth = 0;
        const auto copy = d->commitListeners;
        for (const auto &[id, fn] : copy) {
            try {
                fn();
            } catch (...) {
            }
        }
        return;
    } else {
        d->exec(QStringLiteral("RELEASE s%1").arg(d->depth - 1).toUtf8().constData(), kDatabaseSource);
    }
    --d->depth;
}

// Undoes the innermost level. SQLite may already have ended the whole transaction after an error,
// which shows in autocommit being on again; then there is nothing to roll back, no statement is
// sent, and the depth falls to 0 from whatever level it had.
void Database::rollback()
{
    d->ensureOpen(kDatabaseSource);
    if (d->depth == 0)
        fail(err::NoTransaction, kDatabaseSource,
             QStringLiteral("You tried to commit or rollback a transaction without first beginning a transaction."));
    const int from = d->depth;
    if (d->depth == 1) {
        if (!sqlite3_get_autocommit(d->db))
            d->exec("ROLLBACK", kDatabaseSource);
        d->depth = 0;
    } else {
        if (sqlite3_get_autocommit(d->db)) {
            d->depth = 0;   // the whole transaction is gone already
        } else {
            const QByteArray name = QStringLiteral("s%1").arg(d->depth - 1).toUtf8();
            // ROLLBACK TO undoes the work but leaves the savepoint itself in place, so RELEASE has
            // to follow. At depth 3 the name is s2, and depth 2 remains.
            d->exec(("ROLLBACK TO " + name).constData(), kDatabaseSource);
            d->exec(("RELEASE " + name).constData(), kDatabaseSource);
            --d->depth;
        }
    }
    // Comes last, so listeners find the new depth in place. They are given the depth before the
    // rollback, also when several levels fell at once.
    d->notifyRollback(from);
}

int Database::transactionDepth() const { return d->depth; }

int Database::addRollbackListener(std::function<void(int depth)> onRollback)
{
    const int id = d->nextListenerId++;
    d->listeners.emplace(id, std::move(onRollback));
    return id;
}

void Database::removeRollbackListener(int id) { d->listeners.erase(id); }

int Database::addCommitListener(std::function<void()> onCommit)
{
    const int id = d->nextListenerId++;
    d->commitListeners.emplace(id, std::move(onCommit));
    return id;
}

void Database::removeCommitListener(int id) { d->commitListeners.erase(id); }

// Copies the write-ahead log into the database file. A FULL checkpoint waits for other connections
// up to the busy timeout. A read-only connection has nothing of its own to write and returns at
// once.
void Database::flush()
{
    d->ensureOpen(kDatabaseSource);
    if (d->readOnly)
        return;
    if (d->depth > 0)
        fail(kNotSupported, kDatabaseSource,
             QStringLiteral("The database cannot be written to disk inside a transaction: commit it first."));
    StmtGuard g(d.get(), d->acquire(QStringLiteral("PRAGMA wal_checkpoint(FULL)"), kDatabaseSource));
    const int rc = sqlite3_step(g.get());
    if (rc != SQLITE_ROW)
        failSqlite(d->db, rc, kDatabaseSource);
    // Column 0 is 1 when the checkpoint could not finish (a reader or writer held it up past the timeout).
    if (sqlite3_column_int(g.get(), 0) != 0)
        fail(err::Locked, kDatabaseSource,
             QStringLiteral("The database could not be written to disk: it is locked by another user."));
}

qint64 Database::lastInsertId() const
{
    return d->db ? sqlite3_last_insert_rowid(d->db) : 0;
}

}  // namespace dao

// ---------------------------------------------------------------------------------------------
// Recordsets

namespace dao {

namespace {

constexpr qint32 kRecordDeleted = 3167, kInvalidArgument = 3001;

enum class Kind { Any, Text, Integer, YesNo, Date, Number, Double, Blob };

// One field of a recordset. The name is what callers use and the origin is the column behind it:
// SELECT Qty AS N gives the name N and the origin Qty, and edits have to go to Qty. The kind
// decides how putColumn() reads a stored value and how coerce() converts an assigned one.
struct Column {
    QString name;
    QString table;        // base table the value comes from ("" for an expression)
    QString origin;       // its column name in that table
    QString declType;     // as declared, upper case without blanks
    Kind kind = Kind::Any;
    int scale = 0;        // places of an exact number
    int size = 0;         // declared size of a sized text
};

// "DECIMAL(9,3)" -> {9, 3}; missing parts are -1.
std::pair<int, int> typeArgs(const QString &decl)
{
    // "VARCHAR(20)" gives {20, -1} and a type without parentheses {-1, -1}; classify() turns the
    // -1 into 0.
    const int open = decl.indexOf(QLatin1Char('('));
    const int close = decl.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0)
        return {-1, -1};
    const QStringList parts = decl.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    bool ok1 = false, ok2 = false;
    const int a = parts.value(0).trimmed().toInt(&ok1);
    const int b = parts.size() > 1 ? parts[1].trimmed().toInt(&ok2) : -1;
    return {ok1 ? a : -1, ok2 ? b : -1};
}

// Derives kind, scale and size from the declared type, in capitals and without blanks, so that
// "Double Precision" matches DOUBLEPRECISION. The part before the parenthesis is looked up in the
// lists. An expression has no declared type and becomes Any, like a type in none of the lists;
// such values are read by the storage class each one has.
void classify(Column &c, const char *decl)
{
    c.declType = decl ? QString::fromUtf8(decl).toUpper().remove(QLatin1Char(' ')) : QString();
    const QString &t = c.declType;
    const QString base = t.left(t.indexOf(QLatin1Char('(')) < 0 ? t.size() : t.indexOf(QLatin1Char('(')));
    static const QStringList texts{QStringLiteral("VARCHAR"), QStringLiteral("CHAR"), QStringLiteral("TEXT"),
                                   QStringLiteral("MEMO"), QStringLiteral("NVARCHAR"), QStringLiteral("NCHAR"),
                                   QStringLiteral("CLOB"), QStringLiteral("STRING"), QStringLiteral("LONGTEXT")};
    static const QStringList ints{QStringLiteral("INTEGER"), QStringLiteral("INT"), QStringLiteral("LONG"),
                                  QStringLiteral("SMALLINT"), QStringLiteral("BYTE"), QStringLiteral("TINYINT"),
                                  QStringLiteral("BIGINT"), QStringLiteral("COUNTER"), QStringLiteral("SHORT")};
    static const QStringList bools{QStringLiteral("YESNO"), QStringLiteral("BOOLEAN"), QStringLiteral("BIT"),
                                   QStringLiteral("BOOL"), QStringLiteral("LOGICAL")};
    static const QStringList dates{QStringLiteral("DATETIME"), QStringLiteral("DATE"), QStringLiteral("TIMESTAMP"),
                                   QStringLiteral("TIME")};
    static const QStringList doubles{QStringLiteral("DOUBLE"), QStringLiteral("REAL"), QStringLiteral("FLOAT"),
                                     QStringLiteral("SINGLE"), QStringLiteral("DOUBLEPRECISION")};
    static const QStringList blobs{QStringLiteral("BLOB"), QStringLiteral("BINARY"), QStringLiteral("LONGBINARY"),
                                   QStringLiteral("VARBINARY"), QStringLiteral("IMAGE")};
    if (texts.contains(base)) {
        c.kind = Kind::Text;
        c.size = std::max(0, typeArgs(t).first);
    } else if (ints.contains(base)) {
        c.kind = Kind::Integer;
    } else if (bools.contains(base)) {
        c.kind = Kind::YesNo;
    } else if (dates.contains(base)) {
        c.kind = Kind::Date;
    } else if (base == QLatin1String("CURRENCY") || base == QLatin1String("MONEY")) {
        c.kind = Kind::Number;
        // These two types have four places by nature, so the declaration is not asked.
        c.scale = 4;
    } else if (base == QLatin1String("DECIMAL") || (base == QLatin1String("NUMERIC") && t.contains(QLatin1Char('(')))) {
        c.kind = Kind::Number;
        // The upper limit matches the 18 digits that mantissaFromText() accepts. DECIMAL without
        // arguments arrives as -1 and gets no places.
        c.scale = std::clamp(typeArgs(t).second, 0, 18);
    } else if (doubles.contains(base)) {
        c.kind = Kind::Double;
    } else if (blobs.contains(base)) {
        c.kind = Kind::Blob;
    } else {
        c.kind = Kind::Any;
    }
}

// A number in text ("12.34", "-1.5e-05", "1e+20") as a mantissa at `scale` places, rounded half to even.
// Used for stored exact numbers, whose REAL form SQLite gives as 15 significant digits. No allocation:
// it runs for every exact number of every row read.
std::optional<qint64> mantissaFromText(const char *p, int len, int scale)
{
    constexpr int kMaxDigits = 64;
    char digits[kMaxDigits];
    int nd = 0;
    bool overflowDigits = false;
    int i = 0;
    while (i < len && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < len && (p[i] == '-' || p[i] == '+'))
        neg = p[i++] == '-';
    int fraction = 0;
    bool point = false, any = false, droppedNonZero = false;
    for (; i < len; ++i) {
        const char ch = p[i];
        if (ch >= '0' && ch <= '9') {
            any = true;
            // Leading zeros are not kept as digits, but those behind the point still count as
            // places: 0.005 ends with the single digit 5 and a fraction of 3.
            if (nd == 0 && ch == '0') {
                if (point)
                    ++fraction;
                continue;
            }
            if (nd < kMaxDigits) {
                digits[nd++] = ch;
                if (point)
                    ++fraction;
            } else {
                // Beyond 64 significant digits: integer digits cannot fit anyway, fraction digits only break ties.
                if (!point)
                    overflowDigits = true;
                else if (ch != '0')
                    droppedNonZero = true;
            }
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any || overflowDigits)
        return std::nullopt;
    int exponent = 0;
    if (i < len && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < len && (p[i] == '-' || p[i] == '+'))
            eneg = p[i++] == '-';
        int e = 0;
        bool edigits = false;
        for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
            edigits = true;
            // Capped so that a long run of exponent digits cannot overflow the int. A value of
            // 10000 is already far beyond what 18 digits can hold.
            e = std::min(e * 10 + (p[i] - '0'), 10000);
        }
        if (!edigits)
            return std::nullopt;
        exponent = eneg ? -e : e;
    }
    while (i < len && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    if (i != len)
        return std::nullopt;
    // Zero in any spelling, such as 0, 0.00 or 0e9, has no significant digit, and its exponent
    // does not matter.
    if (nd == 0)
        return qint64(0);
    // value = digits * 10^(exponent - fraction); wanted: the mantissa at `scale` places.
    const int shift = exponent - fraction + scale;
    int keep = nd;
    bool up = false;
    // At scale 2, 12.345 has the digits 12345 and a fraction of 3, so shift is -1 and one digit is
    // dropped, which leaves 1234. The dropped 5 is an exact tie and the 4 before it is even, so
    // the result is 12.34. 12.355 leaves 1235, which ends in an odd digit, and goes up to 12.36.
    if (shift < 0) {
        const int drop = -shift;
        keep = nd - drop;
        if (keep < 0) {
            keep = 0;   // everything is below the last place kept: under one half of it
        } else {
            const char first = digits[keep];
            bool rest = droppedNonZero;
            for (int k = keep + 1; k < nd && !rest; ++k)
                rest = digits[k] != '0';
            // When no digit is kept, a lone 5 is a tie against zero, which is even, so 0.005 at
            // scale 2 becomes 0. A digit other than 0 behind the 5 breaks the tie upwards.
            if (first > '5' || (first == '5' && (rest || (keep > 0 && (digits[keep - 1] - '0') % 2 == 1))))
                up = true;
        }
    }
    const int zeros = shift > 0 ? shift : 0;
    // Eighteen digits fit in a qint64 and leave room for rounding up, since 10 to the 18th is
    // still below its limit of about 9.22 times that. Longer values have no result: 1e+20 at scale
    // 4 would need one digit and 24 zeros.
    if (keep + zeros > 18)
        return std::nullopt;
    qint64 m = 0;
    for (int k = 0; k < keep; ++k)
        m = m * 10 + (digits[k] - '0');
    for (int k = 0; k < zeros; ++k)
        m *= 10;
    if (up)
        ++m;
    return neg ? -m : m;
}

std::optional<Decimal> decimalFromText(const char *p, int len, int scale)
{
    if (auto m = mantissaFromText(p, len, scale))
        return Decimal::fromMantissa(*m, scale);
    return std::nullopt;
}

// Date and time packed as the number yyyymmddhhmmss, so that rows keep them in eight bytes.
qint64 packDate(const QDate &d, const QTime &t)
{
    // Each step moves the number two decimal places to the left and adds the next part: 2024-03-01
    // 09:05:00 becomes 20240301090500. unpackDate() takes the parts off again from the right.
    return ((((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 100 + t.hour()) * 100 + t.minute()) * 100
           + t.second();
}

QDateTime unpackDate(qint64 v)
{
    const int s = int(v % 100), mi = int(v / 100 % 100), h = int(v / 10000 % 100);
    const int day = int(v / 1000000 % 100), mo = int(v / 100000000 % 100), y = int(v / 10000000000LL);
    return QDateTime(QDate(y, mo, day), QTime(h, mi, s));
}

// The stored text "YYYY-MM-DD HH:MM:SS" read without building a QString; -1 when it is not that form.
qint64 packStoredDate(const char *p, int len)
{
    auto num = [p](int at, int n) {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            const char c = p[at + k];
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    // The length is tested first, so that the tests of single characters stay inside the text. The
    // calendar tests further down also turn away a well-formed 2024-02-30.
    if (len != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return -1;
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s))
        return -1;
    return ((((qint64(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

// Rows of a recordset, kept as typed values one after another in large blocks: reading 100,000 rows
// costs no allocation per row or per value, and a value becomes a QVariant only when it is asked for.
class RowStore {
public:
    // A value is one tag byte and its data: eight bytes for Int, Real and Date, eight and a scale
    // byte for Dec, a four-byte length and the bytes themselves for Text and Blob, nothing for
    // Null, True and False. skip() and decode() depend on exactly this layout, so a new tag with
    // data has to be added to both.
    enum Tag : char { Null, Int, Real, Text, Blob, True, False, Dec, Date };

    int size() const { return int(m_refs.size()); }

    // keepMemory: the newest block stays for the next rows (a forward-only read reuses it every step).
    void clear(bool keepMemory = false)
    {
        m_refs.clear();
        if (keepMemory && !m_chunks.empty()) {
            // The newest block is the one to keep because m_chunkSize describes it; an older block
            // may have another size.
            std::swap(m_chunks.front(), m_chunks.back());
            m_chunks.resize(1);
        } else {
            m_chunks.clear();
            m_chunkSize = 0;
        }
        m_used = 0;
    }

    // A row is collected in m_row, one put call for each column in column order, and endRow()
    // moves it into a block as a whole.
    void beginRow() { m_row.clear(); }
    void putNull() { m_row.push_back(Null); }
    void putInt(qint64 v) { putFixed(Int, v); }
    void putReal(double v) { putFixed(Real, v); }
    void putBool(bool v) { m_row.push_back(v ? True : False); }
    void putDate(qint64 packed) { putFixed(Date, packed); }
    void putDecimal(qint64 mantissa, int scale)
    {
        putFixed(Dec, mantissa);
        m_row.push_back(char(scale));
    }
    void putBytes(Tag tag, const char *p, int len)
    {
        m_row.push_back(tag);
        const quint32 n = quint32(len);
        appendRaw(&n, sizeof n);
        appendRaw(p, size_t(len));
    }
    void putVariant(const QVariant &v)
    {
        if (v.isNull()) {
            putNull();
        } else if (v.userType() == qMetaTypeId<Decimal>()) {
            const Decimal d = v.value<Decimal>();
            putDecimal(d.mantissa(), d.scale());
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                putBool(v.toBool());
                break;
            case QMetaType::LongLong:
            case QMetaType::Int:
                putInt(v.toLongLong());
                break;
            case QMetaType::Double:
                putReal(v.toDouble());
                break;
            case QMetaType::QDateTime: {
                const QDateTime dt = v.toDateTime();
                if (!dt.isValid()) {
                    putNull();
                } else if (dt.date().year() < 1 || dt.date().year() > 9999) {
                    const QByteArray t = toStoredDate(dt).toUtf8();
                    putBytes(Text, t.constData(), int(t.size()));
                } else {
                    putDate(packDate(dt.date(), dt.time()));
                }
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                putBytes(Blob, b.constData(), int(b.size()));
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                putBytes(Text, t.constData(), int(t.size()));
                break;
            }
            }
        }
    }

    // Ends the row being built: appended (at < 0) or replacing row `at`.
    void endRow(int at = -1)
    {
        // A row lies in one block without a break, which value() relies on. When it does not fit
        // behind m_used a new block is begun, as large as the row if that exceeds the usual size,
        // and the rest of the old block stays unused.
        const size_t need = m_row.size();
        if (m_chunks.empty() || m_used + need > m_chunkSize) {
            const size_t cap = std::max(kChunk, need);
            m_chunks.emplace_back(new char[cap]);
            m_chunkSize = cap;
            m_used = 0;
        }
        char *dst = m_chunks.back().get() + m_used;
        if (need)
            std::memcpy(dst, m_row.data(), need);
        const Ref ref{quint32(m_chunks.size() - 1), quint32(m_used)};
        m_used += need;
        if (at < 0)
            m_refs.push_back(ref);
        else
            m_refs[size_t(at)] = ref;   // the old bytes stay until the recordset closes
    }

    // Takes out the reference alone. Later rows move up by one number while their bytes stay where
    // they are.
    void erase(int row) { m_refs.erase(m_refs.begin() + row); }

    // Columns have no index of their own: the values before the wanted one are stepped over, so
    // the cost grows with the column number. Row and column are not tested here and must be in
    // range.
    QVariant value(int row, int col) const
    {
        const char *p = m_chunks[m_refs[size_t(row)].chunk].get() + m_refs[size_t(row)].offset;
        for (int k = 0; k < col; ++k)
            p = skip(p);
        return decode(p);
    }

private:
    struct Ref {
        quint32 chunk;
        quint32 offset;
    };
    static constexpr size_t kChunk = size_t(1) << 20;

    template <typename T>
    void putFixed(Tag tag, T v)
    {
        m_row.push_back(tag);
        appendRaw(&v, sizeof v);
    }
    void appendRaw(const void *p, size_t n)
    {
        const auto *c = static_cast<const char *>(p);
        m_row.insert(m_row.end(), c, c + n);
    }

    static const char *skip(const char *p)
    {
        switch (Tag(*p)) {
        case Int:
        case Real:
        case Date:
            return p + 1 + 8;
        case Dec:
            return p + 1 + 8 + 1;
        case Text:
        case Blob: {
            quint32 n;
            // Copied byte by byte because values follow each other without padding, and the number
            // may lie at an address unfit for a direct read.
            std::memcpy(&n, p + 1, sizeof n);
            return p + 1 + sizeof n + n;
        }
        default:
            return p + 1;
        }
    }

    static QVariant decode(const char *p)
    {
        switch (Tag(*p)) {
        case Null:
            return {};
        case Int: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(qlonglong(v));
        }
        case Real: {
            double v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(v);
        }
        case Date: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(unpackDate(v));
        }
        case Dec: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            // The scale stands behind the tag and the eight bytes of the mantissa, hence offset 9.
            return QVariant::fromValue(Decimal::fromMantissa(v, p[9]));
        }
        case True:
            return QVariant(true);
        case False:
            return QVariant(false);
        case Text:
        case Blob: {
            quint32 n;
            std::memcpy(&n, p + 1, sizeof n);
            const char *data = p + 1 + sizeof n;
            if (Tag(*p) == Text)
                return QVariant(QString::fromUtf8(data, qsizetype(n)));
            return QVariant(QByteArray(data, qsizetype(n)));
        }
        }
        return {};
    }

    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_used = 0;
    size_t m_chunkSize = 0;
    std::vector<Ref> m_refs;
    std::vector<char> m_row;
};

// Reads column i of the current row of st into the row being built, typed by its declared type.
void putColumn(RowStore &out, sqlite3_stmt *st, int i, const Column &c)
{
    // The storage class is asked for before the value is read, because sqlite3_column_text may
    // convert the value and leave its type undefined. In the first switch a value that suits its
    // declared type is stored and the function returns. A break leads to the second switch, which
    // keeps the value the way SQLite holds it, so an ill-fitting value does not stop the row from
    // being read.
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL) {
        out.putNull();
        return;
    }
    const auto putText = [&] {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        out.putBytes(RowStore::Text, p, sqlite3_column_bytes(st, i));
    };
    switch (c.kind) {
    case Kind::Text:
        if (type != SQLITE_BLOB) {
            putText();
            return;
        }
        break;
    case Kind::Integer:
        if (type == SQLITE_INTEGER) {
            out.putInt(sqlite3_column_int64(st, i));
            return;
        }
        break;
    case Kind::YesNo:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            // Any number other than 0 is True, so the -1 that bindValue() writes and a 1 written
            // elsewhere read alike.
            out.putBool(sqlite3_column_double(st, i) != 0.0);
            return;
        }
        break;
    case Kind::Date:
        if (type == SQLITE_TEXT) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            const int len = sqlite3_column_bytes(st, i);
            // The quick reader knows the exact stored form; other spellings take the longer way
            // through fromStoredDate(). Text that is no date at all is passed on as text, so its
            // content is not lost.
            qint64 packed = packStoredDate(p, len);
            if (packed < 0) {
                const QDateTime dt = fromStoredDate(QString::fromUtf8(p, len));
                if (dt.isValid())
                    packed = packDate(dt.date(), dt.time());
            }
            if (packed >= 0)
                out.putDate(packed);
            else
                out.putBytes(RowStore::Text, p, len);
            return;
        }
        break;
    case Kind::Number:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_TEXT) {
            // Integers and reals are read through their text form too, so that rounding happens in
            // decimal: a stored 0.1 arrives as "0.1" and not as the nearest binary fraction.
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            if (auto m = mantissaFromText(p, sqlite3_column_bytes(st, i), c.scale)) {
                out.putDecimal(*m, c.scale);
                return;
            }
        }
        break;
    case Kind::Double:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            out.putReal(sqlite3_column_double(st, i));
            return;
        }
        break;
    case Kind::Blob:
    case Kind::Any:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER:
        out.putInt(sqlite3_column_int64(st, i));
        break;
    case SQLITE_FLOAT:
        out.putReal(sqlite3_column_double(st, i));
        break;
    case SQLITE_BLOB:
        out.putBytes(RowStore::Blob, static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        break;
    default:
        putText();
        break;
    }
}

bool isNumberType(int t)
{
    switch (t) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Dates as people type them here ("2024/03/01", "2024/03/01 9:05:00") besides the stored form.
QDateTime parseDateText(const QString &text)
{
    QDateTime dt = fromStoredDate(text);
    if (dt.isValid())
        return dt;
    const QString t = text.trimmed();
    // The pattern has to match the whole text, so the forms with and without seconds are listed
    // separately. H accepts 9 as well as 09.
    for (const char *f : {"yyyy/MM/dd H:mm:ss", "yyyy/MM/dd H:mm", "yyyy/M/d H:mm:ss"}) {
        dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    for (const char *f : {"yyyy/MM/dd", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return {};
}

// Brings a value to an exact number with the given places, or to nothing when it cannot be one.
// True counts as -1, the way bindValue() stores it. Text has to be a number from end to end apart
// from blanks around it, so "12 pcs" gives nothing.
std::optional<Decimal> toDecimal(const QVariant &v, int scale)
{
    if (v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().roundedEven(scale);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Decimal(v.toBool() ? -1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble(), scale);
    case QMetaType::QString: {
        const QByteArray t = v.toString().toUtf8();
        return decimalFromText(t.constData(), int(t.size()), scale);
    }
    default:
        if (isNumberType(v.typeId()))
            return Decimal(v.toLongLong()).roundedEven(scale);
        return std::nullopt;
    }
}

[[noreturn]] void mismatch(const Column &c)
{
    fail(err::TypeMismatch, kRecordsetSource,
         QStringLiteral("Data type conversion error: the value does not fit field '%1'.").arg(c.name));
}

// A value assigned to a field, converted to what reading the field gives back, as the old
// engine converted on assignment; what cannot be converted is a type mismatch.
QVariant coerce(const QVariant &v, const Column &c)
{
    if (v.isNull())
        return {};
    const bool isDecimal = v.userType() == qMetaTypeId<Decimal>();
    // mismatch() does not return, so a case that ends with it cannot run on into the next. Blob
    // and Any have no conversion and give the value back as it came.
    switch (c.kind) {
    case Kind::Text:
        if (isDecimal)
            return decimalText(v.value<Decimal>());
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return toStoredDate(v.toDateTime());
        return v.toString();
    case Kind::Integer: {
        // Rounded half to even like the doubles below: 2.5 gives 2 and 3.5 gives 4.
        if (isDecimal)
            return qlonglong(v.value<Decimal>().roundedEven(0).mantissa());
        if (v.typeId() == QMetaType::Bool)
            return qlonglong(v.toBool() ? -1 : 0);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double r = std::nearbyint(v.toDouble());   // to nearest, ties to even
            // Written as a negated range so that NaN is turned away too, since comparisons with
            // NaN are false. The bounds lie just inside the 64-bit range, beyond which the
            // conversion to an integer is undefined.
            if (!(r > -9.2e18 && r < 9.2e18))
                mismatch(c);
            return qlonglong(r);
        }
        if (isNumberType(v.typeId()))
            return qlonglong(v.toLongLong());
        if (v.typeId() == QMetaType::QString) {
            // Text goes through the decimal reader at scale 0, so "3.5" is rounded to 4 and not
            // refused.
            const QByteArray t = v.toString().toUtf8();
            if (auto d = decimalFromText(t.constData(), int(t.size()), 0))
                return qlonglong(d->mantissa());
        }
        mismatch(c);
    }
    case Kind::YesNo:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (isDecimal)
            return !v.value<Decimal>().isZero();
        if (isNumberType(v.typeId()))
            return v.toDouble() != 0.0;
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
                return false;
            // Other text counts when it reads as a number: "-1" is True, "0" is False, and "maybe"
            // ends as a mismatch.
            bool ok = false;
            const double n = t.toDouble(&ok);
            if (ok)
                return n != 0.0;
        }
        mismatch(c);
    case Kind::Date: {
        if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
            return v.toDateTime();
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid())
            return QDateTime(v.toDate(), QTime(0, 0));
        if (v.typeId() == QMetaType::QString) {
            const QDateTime dt = parseDateText(v.toString());
            if (dt.isValid())
                return dt;
        }
        mismatch(c);
    }
    case Kind::Number:
        if (auto d = toDecimal(v, c.scale))
            return QVariant::fromValue(*d);
        mismatch(c);
    case Kind::Double: {
        if (isDecimal)
            return v.value<Decimal>().toDouble();
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? -1.0 : 0.0;
        bool ok = false;
        const double n = v.toDouble(&ok);
        if (ok)
            return n;
        mismatch(c);
    }
    case Kind::Blob:
    case Kind::Any:
        break;
    }
    return v;
}

// Equality as a find by value compares: numbers by value, texts without regard to case, Null never.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return false;
    const int decId = qMetaTypeId<Decimal>();
    const bool aNum = a.userType() == decId || isNumberType(a.typeId()) || a.typeId() == QMetaType::Bool;
    const bool bNum = b.userType() == decId || isNumberType(b.typeId()) || b.typeId() == QMetaType::Bool;
    // As soon as one side is a number the other has to become one, so the text "5" equals 5 and
    // the text "abc" equals no number. Both sides are brought to eight places, which removes the
    // binary noise of a double. A Yes/No value counts as -1 here, so True equals -1 and not 1.
    if (aNum || bNum) {
        auto da = toDecimal(a, 8), db = toDecimal(b, 8);
        if (da && db)
            return *da == *db;
        return false;
    }
    const bool aDate = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool bDate = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    // One date is enough for the other side to be read as a date too, so "2024/03/01" finds
    // midnight of that day. Text that is no date gives an invalid value and matches nothing.
    if (aDate || bDate) {
        const QDateTime x = aDate ? a.toDateTime() : parseDateText(a.toString());
        const QDateTime y = bDate ? b.toDateTime() : parseDateText(b.toString());
        return x.isValid() && x == y;
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// A row from such a statement need not stand for one table row, so it cannot be written back. The
// words are looked for in the plain text; one inside a quoted string counts as well, which merely
// makes the recordset read-only.
bool hasSetOperators(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\b(DISTINCT|GROUP\\s+BY|UNION|INTERSECT|EXCEPT)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// Name of the rowid column that is put in front of the caller's columns; hidden keeps it out of
// the fields.
const QString kRowidName = QStringLiteral("__nalo_rowid");

}  // namespace

struct Recordset::Impl {
    // Keeps the Database object alive as long as the recordset exists, because db points into it.
    DatabasePtr owner;
    Database::Impl *db = nullptr;
    RecordsetType type = RecordsetType::Dynaset;
    bool closed = false;

    QString sql;                 // the statement that reads the rows
    QVariantList params;
    QVariantMap named;
    bool byName = false;
    QString source = kRecordsetSource;

    std::vector<Column> cols;
    QHash<QString, int> byLowerName;
    int hidden = 0;              // leading statement columns not shown (the rowid)
    // Counted in statement columns, the hidden one included. With the primary key among the fields
    // nothing is hidden and this is that field's number. Otherwise it is 0, and field i is
    // statement column i + 1.
    int rowidCol = -1;           // statement column holding the rowid, -1 when rows cannot be told apart

    RowStore store;
    std::vector<qint64> rowids;
    int rows = 0;
    int pos = 0;
    // Set by del(). The position then already names the row that followed the deleted one, yet
    // there is no current record until a move.
    bool onDeleted = false;
    QHash<qint64, int> rowOfId;
    bool rowOfIdValid = false;

    // Editing
    enum class Mode { None, Add, Change } mode = Mode::None;
    // While mode is not None the buffer holds a value for each field, and dirty marks those that
    // update() has to write.
    std::vector<QVariant> buffer;
    std::vector<char> dirty;
    bool updatable = false;
    std::shared_ptr<Database::Impl::TableInfo> table;
    std::vector<int> tableColumn;   // for each field, its column in `table`

    // Table recordsets
    QStringList indexColumns;
    bool noMatch = false;

    // ForwardOnly
    sqlite3_stmt *fwd = nullptr;
    bool fwdDone = false;
    // Rows delivered so far by a forward-only read, the current one included.
    int visited = 0;

    ~Impl() { finishForward(); }

    int n() const { return int(cols.size()); }

    void finishForward()
    {
        if (fwd) {
            sqlite3_finalize(fwd);
            fwd = nullptr;
        }
    }

    void ensureUsable() const
    {
        if (closed || !db || !db->db)
            fail(kObjectInvalid, kRecordsetSource, QStringLiteral("Object invalid or no longer set."));
    }

    void readColumns(sqlite3_stmt *st)
    {
        const int total = sqlite3_column_count(st);
        cols.clear();
        byLowerName.clear();
        cols.reserve(size_t(std::max(0, total - hidden)));
        for (int i = hidden; i < total; ++i) {
            Column c;
            c.name = QString::fromUtf8(sqlite3_column_name(st, i));
            // For an expression these names are null and the strings stay empty, which is how
            // setUpUpdatable() recognises a field it cannot write. SQLite has these functions when
            // it is built with column metadata.
            if (const char *t = sqlite3_column_table_name(st, i))
                c.table = QString::fromUtf8(t);
            if (const char *o = sqlite3_column_origin_name(st, i))
                c.origin = QString::fromUtf8(o);
            classify(c, sqlite3_column_decltype(st, i));
            const QString key = c.name.toLower();
            // When two columns share a name the first one keeps it. The other is reached by
            // number, or as Table.Field through the keys added below.
            if (!byLowerName.contains(key))
                byLowerName.insert(key, int(cols.size()));
            cols.push_back(c);
        }
        // "Table.Field" also finds a field, which tells apart the same name from two tables.
        for (int i = 0; i < int(cols.size()); ++i) {
            if (!cols[size_t(i)].table.isEmpty()) {
                const QString key = (cols[size_t(i)].table + QLatin1Char('.') + cols[size_t(i)].origin).toLower();
                if (!byLowerName.contains(key))
                    byLowerName.insert(key, i);
            }
        }
    }

    void bind(sqlite3_stmt *st)
    {
        if (byName)
            bindMap(st, named, source);
        else
            bindList(st, params, source);
    }

    void appendRow(sqlite3_stmt *st)
    {
        const int count = n();
        store.beginRow();
        for (int i = 0; i < count; ++i)
            putColumn(store, st, i + hidden, cols[size_t(i)]);
        store.endRow();
        // One entry for each row, in step with the store; update(), del() and seek() reach the
        // table's rows through it. A 0 fills the place when no rowid was read.
        rowids.push_back(rowidCol >= 0 ? sqlite3_column_int64(st, rowidCol) : 0);
        ++rows;
    }

    // Reads every row of the statement into memory.
    void load()
    {
        // The state of an earlier load goes first, because setIndex() loads the same object again.
        // The columns are read when there are none yet, so whoever changes the statement has to
        // clear them, as setUpTable() and makeRecordset() do.
        store.clear();
        rowids.clear();
        rows = 0;
        pos = 0;
        onDeleted = false;
        rowOfIdValid = false;
        mode = Mode::None;
        StmtGuard g(db, db->acquire(sql, source));
        bind(g.get());
        if (cols.empty())
            readColumns(g.get());
        int rc;
        while ((rc = sqlite3_step(g.get())) == SQLITE_ROW)
            appendRow(g.get());
        if (rc != SQLITE_DONE)
            failSqlite(db->db, rc, source);
    }

    void startForward()
    {
        // Not taken from the cache: this statement stays open from one call to the next until the
        // rows end, well beyond the life of a StmtGuard, and finishForward() finalizes it. The
        // first row is read at once, so eof() is right directly after the opening.
        fwd = db->prepareOne(sql, source, false);
        try {
            bind(fwd);
        } catch (...) {
            finishForward();
            throw;
        }
        readColumns(fwd);
        stepForward();
    }

    void stepForward()
    {
        const int rc = sqlite3_step(fwd);
        if (rc == SQLITE_ROW) {
            // The store holds this row alone and reuses its block, so a long read does not grow in
            // memory.
            store.clear(true);
            rowids.clear();
            rows = 0;
            appendRow(fwd);
            pos = 0;
            ++visited;
            return;
        }
        // An error ends the read like the last row does: the recordset already stands at its end
        // and the statement is gone when the exception leaves.
        store.clear();
        rowids.clear();
        rows = 0;
        pos = 0;
        fwdDone = true;
        finishForward();   // ends the read so writers and checkpoints are not held up
        if (rc != SQLITE_DONE)
            failSqlite(db->db, rc, source);
    }

    bool hasCurrent() const
    {
        if (type == RecordsetType::ForwardOnly)
            return !fwdDone && rows == 1;
        return !onDeleted && pos >= 0 && pos < rows;
    }

    void needCurrent() const
    {
        ensureUsable();
        if (!hasCurrent())
            fail(err::NoCurrentRecord, kRecordsetSource, QStringLiteral("No current record."));
    }

    void needUpdatable() const
    {
        ensureUsable();
        if (!updatable)
            fail(kReadOnly, kRecordsetSource, QStringLiteral("Cannot update. Database or object is read-only."));
    }

    void needScrollable() const
    {
        ensureUsable();
        if (type == RecordsetType::ForwardOnly)
            fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
    }

    int indexOf(const QString &name) const
    {
        return byLowerName.value(name.toLower(), -1);
    }

    int needField(const QString &name) const
    {
        const int i = indexOf(name);
        if (i < 0)
            fail(err::ItemNotFound, kRecordsetSource, QStringLiteral("Item not found in this collection: '%1'.").arg(name));
        return i;
    }

    // Decides whether edits can be written back: every field a plain column of one base table,
    // and a way to find each row again (its INTEGER PRIMARY KEY among the fields, or the rowid read beside them).
    void setUpUpdatable()
    {
        updatable = false;
        if (db->readOnly)
            return;
        // Compiled just to look at its result columns. Nothing is bound or stepped, so missing
        // parameter values do not matter yet.
        sqlite3_stmt *probe = db->acquire(sql, source);
        QString base;
        bool oneTable = true;
        {
            StmtGuard g(db, probe);
            hidden = 0;
            readColumns(g.get());
            for (const auto &c : cols) {
                if (c.table.isEmpty() || (!base.isEmpty() && c.table.compare(base, Qt::CaseInsensitive) != 0)) {
                    oneTable = false;
                    break;
                }
                base = c.table;
            }
        }
        if (!oneTable || base.isEmpty() || hasSetOperators(sql))
            return;
        auto info = db->tableInfo(base, source);
        if (!info || info->isView)
            return;
        std::vector<int> map;
        for (const auto &c : cols) {
            int found = -1;
            // Matched by origin and not by the shown name, so a field with an alias still finds
            // its column.
            for (int k = 0; k < int(info->columns.size()); ++k)
                if (info->columns[size_t(k)].name.compare(c.origin, Qt::CaseInsensitive) == 0)
                    found = k;
            if (found < 0)
                return;
            map.push_back(found);
        }
        for (int i = 0; i < int(cols.size()); ++i) {
            if (info->rowidAlias >= 0 && map[size_t(i)] == info->rowidAlias) {
                rowidCol = i;
                break;
            }
        }
        if (rowidCol < 0) {
            // Read the rowid as a hidden first column.
            static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+"), QRegularExpression::CaseInsensitiveOption);
            const auto m = select.match(sql);
            if (!m.hasMatch())
                return;
            // SELECT Qty FROM T turns into SELECT _rowid_ AS __nalo_rowid, Qty FROM T.
            const QString rewritten = sql.left(m.capturedEnd()) + QStringLiteral("_rowid_ AS ") + kRowidName
                                      + QStringLiteral(", ") + sql.mid(m.capturedEnd());
            const QByteArray utf8 = rewritten.toUtf8();
            sqlite3_stmt *st = nullptr;
            const int rc = sqlite3_prepare_v2(db->db, utf8.constData(), int(utf8.size()), &st, nullptr);
            const char *t = st ? sqlite3_column_table_name(st, 0) : nullptr;
            // The new text is taken when it compiles, has exactly one column more than before, and
            // that first column comes from the base table. Otherwise the recordset keeps its own
            // statement and stays read-only.
            const bool ok = rc == SQLITE_OK && st && sqlite3_column_count(st) == int(cols.size()) + 1 && t
                            && QString::fromUtf8(t).compare(base, Qt::CaseInsensitive) == 0;
            sqlite3_finalize(st);
            if (!ok)
                return;
            sql = rewritten;
            hidden = 1;
            rowidCol = 0;
            cols.clear();   // read again with the hidden column skipped
        }
        table = info;
        tableColumn = map;
        updatable = true;
    }

    void setUpTable(const std::shared_ptr<Database::Impl::TableInfo> &info, const QStringList &order)
    {
        table = info;
        QStringList keys;
        for (const auto &k : order)
            keys << quoteIdent(k);
        // The rowid as the last key gives rows with equal keys a fixed order, and it is the whole
        // order when the table has no key columns.
        keys << QStringLiteral("_rowid_");
        sql = QStringLiteral("SELECT _rowid_ AS %1, * FROM %2 ORDER BY %3")
                  .arg(kRowidName, quoteIdent(info->name), keys.join(QStringLiteral(", ")));
        hidden = 1;
        rowidCol = 0;
        indexColumns = order;
        cols.clear();
        load();
        // The star delivers the table's columns in their own order, so field i is column i.
        tableColumn.clear();
        for (int i = 0; i < n(); ++i)
            tableColumn.push_back(i);
        updatable = !db->readOnly;
    }

    void rebuildRowIndex()
    {
        // Built when seek() first needs it. Loading, adding and deleting rows clear the flag,
        // because row numbers change with them.
        if (rowOfIdValid)
            return;
        rowOfId.clear();
        rowOfId.reserve(rows);
        for (int i = 0; i < rows; ++i)
            rowOfId.insert(rowids[size_t(i)], i);
        rowOfIdValid = true;
    }

    // Reads one row of the base table again (after a write) into row `at` (appended when -1).
    void reread(qint64 rowid, int at)
    {
        // The columns are named in field order without a hidden rowid, so here statement column i
        // is field i. Reading from the table brings in what the write itself did not contain, such
        // as column defaults.
        QStringList names;
        for (int i = 0; i < n(); ++i)
            names << quoteIdent(table->columns[size_t(tableColumn[size_t(i)])].name);
        const QString q = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_ = ?1")
                              .arg(names.join(QStringLiteral(", ")), quoteIdent(table->name));
        StmtGuard g(db, db->acquire(q, source));
        sqlite3_bind_int64(g.get(), 1, rowid);
        const int rc = sqlite3_step(g.get());
        if (rc == SQLITE_DONE)
            fail(kRecordDeleted, kRecordsetSource, QStringLiteral("Record is deleted."));
        if (rc != SQLITE_ROW)
            failSqlite(db->db, rc, source);
        store.beginRow();
        for (int i = 0; i < n(); ++i)
            putColumn(store, g.get(), i, cols[size_t(i)]);
        store.endRow(at);
    }

    // The next auto number of the table, reserved at once so that no other connection takes it and
    // a cancelled addition never gives its number away (numbers are never reused).
    qint64 reserveAutoNumber()
    {
        // Within the caller's transaction the reservation becomes part of it. Otherwise it gets a
        // short one of its own, whose write lock is taken before the number is read, so that two
        // connections cannot read the same one.
        const bool own = db->depth == 0;
        if (own)
            db->exec("BEGIN IMMEDIATE", source);
        try {
            qint64 next = 0;
            {
                // One more than the greater of the remembered sequence and the highest rowid: a
                // sequence at 7 and a highest rowid of 9 give 10. Without a sequence row and
                // without records the result is 1.
                StmtGuard g(db, db->acquire(
                    QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                                   "coalesce((SELECT max(_rowid_) FROM %1), 0)) + 1").arg(quoteIdent(table->name)),
                    source));
                bindValue(g.get(), 1, table->name);
                const int rc = sqlite3_step(g.get());
                if (rc != SQLITE_ROW)
                    failSqlite(db->db, rc, source);
                next = sqlite3_column_int64(g.get(), 0);
            }
            if (table->autoIncrement) {
                int changed = 0;
                {
                    StmtGuard g(db, db->acquire(QStringLiteral("UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1"), source));
                    bindValue(g.get(), 1, table->name);
                    sqlite3_bind_int64(g.get(), 2, next);
                    changed = db->run(g.get(), source);
                }
                // SQLite enters a table in sqlite_sequence when it receives its first record.
                // Before that the update touches no row, and the entry is made here.
                if (changed == 0) {
                    StmtGuard g(db, db->acquire(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES (?1, ?2)"), source));
                    bindValue(g.get(), 1, table->name);
                    sqlite3_bind_int64(g.get(), 2, next);
                    db->run(g.get(), source);
                }
            }
            if (own)
                db->exec("COMMIT", source);
            return next;
        } catch (...) {
            // Sent directly, because exec() could throw and its error would take the place of the
            // one being passed on. Autocommit tells whether SQLite has ended the transaction
            // already.
            if (own && !sqlite3_get_autocommit(db->db))
                sqlite3_exec(db->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void cancelEdit()
    {
        mode = Mode::None;
        buffer.clear();
        dirty.clear();
    }
};

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Recordset::~Recordset() = default;

bool Recordset::eof() const
{
    // A closed recordset reports both eof() and bof(), so a loop that runs until eof() stops.
    if (d->closed)
        return true;
    if (d->type == RecordsetType::ForwardOnly)
        return d->fwdDone;
    return d->rows == 0 || d->pos >= d->rows;
}

bool Recordset::bof() const
{
    if (d->closed)
        return true;
    // True just for a read that delivered no row at all.
    if (d->type == RecordsetType::ForwardOnly)
        return d->fwdDone && d->visited == 0;
    return d->rows == 0 || d->pos < 0;
}

int Recordset::recordCount() const
{
    // A forward-only read knows only the rows it has reached, so its number grows with each step,
    // while the others know the full count from the start.
    return d->type == RecordsetType::ForwardOnly ? d->visited : d->rows;
}

void Recordset::moveFirst()
{
    d->ensureUsable();
    if (d->type == RecordsetType::ForwardOnly) {
        // A forward-only read cannot go back. While the first row is still current the call does
        // nothing, so a moveFirst() ahead of a loop is accepted; on an empty result it passes
        // without an error as well.
        if (d->visited > 1 || (d->fwdDone && d->visited > 0))
            fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
        return;
    }
    d->cancelEdit();
    if (d->rows == 0)
        fail(err::NoCurrentRecord, kRecordsetSource, QStringLiteral("No current record."));
    d->pos = 0;
    d->onDeleted = false;
}

void Recordset::moveNext()
{
    d->ensureUsable();
    d->cancelEdit();
    if (eof())
        fail(err::NoCurrentRecord, kRecordsetSource, QStringLiteral("No current record."));
    if (d->type == RecordsetType::ForwardOnly) {
        d->stepForward();
        return;
    }
    if (d->onDeleted)
        d->onDeleted = false;   // the row after the deleted one already stands at this position
    else
        ++d->pos;
}

void Recordset::movePrevious()
{
    d->needScrollable();
    d->cancelEdit();
    if (bof())
        fail(err::NoCurrentRecord, kRecordsetSource, QStringLiteral("No current record."));
    d->onDeleted = false;
    --d->pos;
}

void Recordset::moveLast()
{
    d->needScrollable();
    d->cancelEdit();
    if (d->rows == 0)
        fail(err::NoCurrentRecord, kRecordsetSource, QStringLiteral("No current record."));
    d->pos = d->rows - 1;
    d->onDeleted = false;
}

void Recordset::moveTo(int row)
{
    d->needScrollable();
    d->cancelEdit();
    if (row < 0 || row >= d->rows)
        fail(err::NoCurrentRecord, kRecordsetSource, QStringLiteral("No current record."));
    d->pos = row;
    d->onDeleted = false;
}

int Recordset::absolutePosition() const
{
    if (!d->hasCurrent())
        return -1;
    // Counted from 0 in both cases: visited is 1 while the first row is current.
    return d->type == RecordsetType::ForwardOnly ? d->visited - 1 : d->pos;
}

int Recordset::fieldCount() const { return d->n(); }

QString Recordset::fieldName(int index) const
{
    if (index < 0 || index >= d->n())
        fail(err::ItemNotFound, kRecordsetSource, QStringLiteral("Item not found in this collection."));
    return d->cols[size_t(index)].name;
}

int Recordset::fieldIndex(const QString &name) const { return d->indexOf(name); }

QVariant Recordset::field(const QString &name) const { return field(d->needField(name)); }

QVariant Recordset::field(int index) const
{
    d->ensureUsable();
    if (index < 0 || index >= d->n())
        fail(err::ItemNotFound, kRecordsetSource, QStringLiteral("Item not found in this collection."));
    // During an edit the buffer is read, so callers see their own values before update(), and a
    // new record can be read without a current row.
    if (d->mode != Impl::Mode::None)
        return d->buffer[size_t(index)];
    d->needCurrent();
    return d->store.value(d->pos, index);
}

QString Recordset::fieldType(int index) const
{
    if (index < 0 || index >= d->n())
        fail(err::ItemNotFound, kRecordsetSource, QStringLiteral("Item not found in this collection."));
    return d->cols[size_t(index)].declType;
}

int Recordset::fieldSize(int index) const
{
    if (index < 0 || index >= d->n())
        fail(err::ItemNotFound, kRecordsetSource, QStringLiteral("Item not found in this collection."));
    return d->cols[size_t(index)].size;
}

void Recordset::addNew()
{
    d->needUpdatable();
    d->cancelEdit();
    // Fields begin as Null and unmarked. update() leaves unmarked fields out of the INSERT, so the
    // column's default applies to them and not the Null.
    d->buffer.assign(size_t(d->n()), QVariant());
    d->dirty.assign(size_t(d->n()), 0);
    for (int i = 0; i < d->n(); ++i) {
        // The number is taken now, so the caller can read it before update(), and the mark carries
        // it into the INSERT. For a table without such a column rowidAlias is -1, which matches no
        // field.
        if (d->tableColumn[size_t(i)] == d->table->rowidAlias) {
            d->buffer[size_t(i)] = qlonglong(d->reserveAutoNumber());
            d->dirty[size_t(i)] = 1;
        }
    }
    d->mode = Impl::Mode::Add;
}

void Recordset::edit()
{
    d->needUpdatable();
    d->needCurrent();
    d->cancelEdit();
    // The row is copied with nothing marked. Just the fields set afterwards are written, so a
    // change someone else made to the other columns in the meantime survives.
    d->buffer.clear();
    for (int i = 0; i < d->n(); ++i)
        d->buffer.push_back(d->store.value(d->pos, i));
    d->dirty.assign(size_t(d->n()), 0);
    d->mode = Impl::Mode::Change;
}

void Recordset::setField(const QString &name, const QVariant &value)
{
    d->needUpdatable();
    const int i = d->needField(name);
    if (d->mode == Impl::Mode::None)
        fail(err::UpdateWithoutEdit, kRecordsetSource, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // coerce() may throw. The buffer and the mark are then as they were, and the edit is still
    // pending.
    d->buffer[size_t(i)] = coerce(value, d->cols[size_t(i)]);
    d->dirty[size_t(i)] = 1;
}

// Writes the marked fields and reads the row back, so that the recordset shows what the table
// holds. When the statement fails, the exception leaves before cancelEdit(): mode and buffer
// remain, and the caller can correct a field and call update() again or give up with
// cancelUpdate().
void Recordset::update()
{
    d->ensureUsable();
    if (d->mode == Impl::Mode::None)
        fail(err::UpdateWithoutEdit, kRecordsetSource, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    auto *db = d->db;
    const auto &table = *d->table;
    QStringList names, marks;
    QVariantList vals;
    for (int i = 0; i < d->n(); ++i) {
        if (!d->dirty[size_t(i)])
            continue;
        names << quoteIdent(table.columns[size_t(d->tableColumn[size_t(i)])].name);
        vals << d->buffer[size_t(i)];
    }
    qint64 rowid = 0;
    if (d->mode == Impl::Mode::Add) {
        QString q;
        // No field was set and no number reserved. An INSERT with an empty column list is not
        // valid SQL, hence the special form.
        if (names.isEmpty()) {
            q = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(table.name));
        } else {
            for (int k = 1; k <= names.size(); ++k)
                marks << QStringLiteral("?%1").arg(k);
            q = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoteIdent(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        StmtGuard g(db, db->acquire(q, d->source));
        bindList(g.get(), vals, kRecordsetSource);
        db->changes = db->run(g.get(), kRecordsetSource);
        rowid = sqlite3_last_insert_rowid(db->db);
        // The row is read back before rowids and rows grow, so the three stay in step. The new
        // record stands last, whatever the sort order, and becomes the current one.
        d->reread(rowid, -1);
        d->rowids.push_back(rowid);
        ++d->rows;
        d->pos = d->rows - 1;
        d->rowOfIdValid = false;
    } else {
        rowid = d->rowids[size_t(d->pos)];
        if (!names.isEmpty()) {
            // Two marked fields A and B give SET "A" = ?1, "B" = ?2 WHERE _rowid_ = ?3, and the
            // rowid goes behind the values as the third one.
            QStringList sets;
            for (int k = 0; k < names.size(); ++k)
                sets << QStringLiteral("%1 = ?%2").arg(names[k]).arg(k + 1);
            const QString q = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?%3")
                                  .arg(quoteIdent(table.name), sets.join(QStringLiteral(", ")))
                                  .arg(names.size() + 1);
            vals << QVariant(qlonglong(rowid));
            StmtGuard g(db, db->acquire(q, d->source));
            bindList(g.get(), vals, kRecordsetSource);
            db->changes = db->run(g.get(), kRecordsetSource);
            // No row was touched, so the record read earlier is no longer in the table.
            if (db->changes == 0)
                fail(kRecordDeleted, kRecordsetSource, QStringLiteral("Record is deleted."));
        }
        d->reread(rowid, d->pos);
    }
    d->onDeleted = false;
    d->cancelEdit();
}

void Recordset::cancelUpdate()
{
    // Lenient on purpose: clean-up paths call it whether or not an edit is pending.
    d->cancelEdit();
}

void Recordset::del()
{
    d->needUpdatable();
    d->needCurrent();
    d->cancelEdit();
    const qint64 rowid = d->rowids[size_t(d->pos)];
    {
        StmtGuard g(d->db, d->db->acquire(QStringLiteral("DELETE FROM %1 WHERE _rowid_ = ?1").arg(quoteIdent(d->table->name)),
                                          d->source));
        sqlite3_bind_int64(g.get(), 1, rowid);
        d->db->changes = d->db->run(g.get(), kRecordsetSource);
    }
    // Memory follows after the DELETE has succeeded. When row 2 of the rows 0 to 4 goes, the
    // former row 3 becomes row 2 and pos stays at 2; onDeleted keeps it from counting as current
    // until moveNext() clears the flag without taking a step.
    d->store.erase(d->pos);
    d->rowids.erase(d->rowids.begin() + d->pos);
    --d->rows;
    d->rowOfIdValid = false;
    d->onDeleted = true;
}

bool Recordset::isEditing() const { return d->mode != Impl::Mode::None; }

void Recordset::setIndex(const QString &indexName)
{
    d->ensureUsable();
    if (d->type != RecordsetType::Table)
        fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
    // PrimaryKey is answered from the table facts and not from the index list, because SQLite
    // gives the index of a key another name, and an INTEGER PRIMARY KEY has no index at all.
    const QString name = bareName(indexName);
    QStringList columns;
    if (name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0) {
        columns = d->table->primaryKey;
    } else {
        QString found;
        {
            StmtGuard g(d->db, d->db->acquire(QStringLiteral("SELECT name FROM pragma_index_list(?1) "
                                                             "WHERE name = ?2 COLLATE NOCASE"), d->source));
            bindValue(g.get(), 1, d->table->name);
            bindValue(g.get(), 2, name);
            if (sqlite3_step(g.get()) == SQLITE_ROW)
                found = columnText(g.get(), 0);
        }
        if (found.isEmpty())
            fail(kNotAnIndex, kRecordsetSource, QStringLiteral("'%1' is not an index in this table.").arg(name));
        StmtGuard g(d->db, d->db->acquire(QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"), d->source));
        bindValue(g.get(), 1, found);
        while (sqlite3_step(g.get()) == SQLITE_ROW)
            columns << columnText(g.get(), 0);
        if (columns.isEmpty())   // an index on expressions has no key columns to seek on
            fail(kNotAnIndex, kRecordsetSource, QStringLiteral("'%1' is not an index in this table.").arg(name));
    }
    // The rows are loaded again in index order, so the first row becomes current and a pending
    // edit is lost.
    d->setUpTable(d->table, columns);
    d->noMatch = false;
}

void Recordset::seek(const QString &op, const QVariantList &keys)
{
    d->ensureUsable();
    if (d->type != RecordsetType::Table)
        fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
    static const QStringList ops{QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                                 QStringLiteral(">=")};
    const QString o = op.trimmed();
    QStringList columns = d->indexColumns;
    // Without key columns the rows are in rowid order, so that is what the seek compares.
    if (columns.isEmpty())
        columns << QStringLiteral("_rowid_");
    if (!ops.contains(o) || keys.isEmpty() || keys.size() > columns.size())
        fail(kInvalidArgument, kRecordsetSource, QStringLiteral("Invalid argument."));
    d->cancelEdit();
    QStringList lhs, rhs, order;
    const bool backward = o.startsWith(QLatin1Char('<'));
    for (int k = 0; k < columns.size(); ++k) {
        const QString c = columns[k] == QLatin1String("_rowid_") ? columns[k] : quoteIdent(columns[k]);
        if (k < keys.size()) {
            lhs << c;
            rhs << QStringLiteral("?%1").arg(k + 1);
        }
        order << c + (backward ? QStringLiteral(" DESC") : QString());
    }
    order << (backward ? QStringLiteral("_rowid_ DESC") : QStringLiteral("_rowid_"));
    // Fewer keys than columns compare the leading columns alone. On an index over A and B, ">="
    // with two keys asks for ("A", "B") >= (?1, ?2) ORDER BY "A", "B", _rowid_ and takes the first
    // row; SQLite compares such pairs from left to right. For "<" and "<=" the order is turned
    // round, so the first row is the nearest one below.
    const QString q = QStringLiteral("SELECT _rowid_ FROM %1 WHERE (%2) %3 (%4) ORDER BY %5 LIMIT 1")
                          .arg(quoteIdent(d->table->name), lhs.join(QStringLiteral(", ")), o,
                               rhs.join(QStringLiteral(", ")), order.join(QStringLiteral(", ")));
    qint64 rowid = 0;
    bool found = false;
    {
        StmtGuard g(d->db, d->db->acquire(q, d->source));
        bindList(g.get(), keys, kRecordsetSource);
        const int rc = sqlite3_step(g.get());
        if (rc == SQLITE_ROW) {
            rowid = sqlite3_column_int64(g.get(), 0);
            found = true;
        } else if (rc != SQLITE_DONE) {
            failSqlite(d->db->db, rc, d->source);
        }
    }
    // The search ran in the table, but a position is a number among the loaded rows. A row that
    // another connection added after loading has no number here and counts as no match.
    d->rebuildRowIndex();
    const auto it = found ? d->rowOfId.constFind(rowid) : d->rowOfId.cend();
    d->onDeleted = false;
    if (it == d->rowOfId.cend()) {
        d->noMatch = true;
        d->pos = d->rows;   // no current record after a failed seek
        return;
    }
    d->noMatch = false;
    d->pos = it.value();
}

bool Recordset::noMatch() const { return d->noMatch; }

bool Recordset::findFirst(const QString &fieldName, const QVariant &value)
{
    d->needScrollable();
    const int f = d->needField(fieldName);
    d->cancelEdit();
    // Goes through the loaded rows from the top, whatever the current position. When nothing fits,
    // the position stays as it was, and the caller learns of it from the return value or
    // noMatch().
    for (int r = 0; r < d->rows; ++r) {
        if (sameValue(d->store.value(r, f), value)) {
            d->pos = r;
            d->onDeleted = false;
            d->noMatch = false;
            return true;
        }
    }
    d->noMatch = true;
    return false;
}

void Recordset::close()
{
    // The forward-only statement goes first, so that it no longer holds up the database. The rows
    // are freed, while the columns stay until the object is destroyed, so field names can still be
    // asked for.
    d->finishForward();
    d->closed = true;
    d->store.clear();
    d->rowids.clear();
    d->rows = 0;
    d->cancelEdit();
}

// ---------------------------------------------------------------------------------------------
// Opening recordsets and saved queries

namespace {

QString notFoundText(const QString &name)
{
    return QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and that its name is "
                          "spelled correctly.").arg(name);
}

// The SQL of a saved query, or a null string when there is none by that name.
QString savedQuerySql(Database::Impl *d, const QString &name, const QString &source)
{
    // A database without this table has no saved queries, and a view of that name is not taken for
    // it.
    auto info = d->tableInfo(QStringLiteral("MSysQueries"), source);
    if (!info || info->isView)
        return {};
    StmtGuard g(d, d->acquire(QStringLiteral("SELECT SQL, Name FROM MSysQueries WHERE Name = ?1 COLLATE NOCASE"), source));
    bindValue(g.get(), 1, name);
    const int rc = sqlite3_step(g.get());
    if (rc == SQLITE_ROW) {
        QString sql = columnText(g.get(), 0);
        // A saved query whose SQL is Null must not look like a missing one, so it comes back as
        // empty text and not as a null string.
        return sql.isNull() ? QStringLiteral("") : sql;
    }
    if (rc != SQLITE_DONE)
        failSqlite(d->db, rc, source);
    return {};
}

// Turns a statement or a name into an opened recordset. Text that begins like SQL is used as it
// is. A name is tried as a table, then as a saved query, then as a view, so a saved query hides a
// view of the same name. A table recordset on a real table goes through setUpTable(); the others
// end in load() or, when forward-only, in startForward(). The text errorSource goes into the
// errors raised while the rows are read.
std::unique_ptr<Recordset::Impl> makeRecordset(const DatabasePtr &owner, Database::Impl *d, const QString &source, RecordsetType type,
                           const QVariantList &params, const QVariantMap &named, bool byName,
                           const QString &errorSource)
{
    d->ensureOpen(kDatabaseSource);
    auto impl = std::make_unique<Recordset::Impl>();
    impl->owner = owner;
    impl->db = d;
    impl->type = type;
    impl->params = params;
    impl->named = named;
    impl->byName = byName;
    impl->source = errorSource;

    QString sql;
    if (looksLikeSql(source)) {
        sql = source;
    } else {
        const QString name = bareName(source);
        auto info = d->tableInfo(name, errorSource);
        if (info && !info->isView) {
            if (type == RecordsetType::Table) {
                impl->setUpTable(info, info->primaryKey);
                return impl;
            }
            sql = QStringLiteral("SELECT * FROM %1").arg(quoteIdent(info->name));
        } else {
            sql = savedQuerySql(d, name, errorSource);
            if (sql.isNull()) {
                if (!info)
                    fail(err::TableNotFound, errorSource, notFoundText(name));
                sql = QStringLiteral("SELECT * FROM %1").arg(quoteIdent(info->name));
            }
        }
    }
    if (type == RecordsetType::Table)
        impl->type = type = RecordsetType::Dynaset;   // a query read as a table is read as a dynaset
    impl->sql = sql;
    if (type == RecordsetType::ForwardOnly) {
        impl->startForward();
    } else {
        // Only a dynaset is examined for editing. The examination may replace impl->sql with the
        // form that reads the hidden rowid.
        if (type == RecordsetType::Dynaset)
            impl->setUpUpdatable();
        // The columns found by the examination are dropped, so that load() reads them again from
        // the final statement, past the hidden one.
        impl->cols.clear();
        impl->load();
    }
    return impl;
}

}  // namespace

RecordsetPtr Database::openRecordset(const QString &source, RecordsetType type, const QVariantList &params)
{
    // The recordset receives its own share in the database here, so the Database must be held by a
    // DatabasePtr, which is what open() and create() return.
    return RecordsetPtr(new Recordset(makeRecordset(shared_from_this(), d.get(), source, type, params, {}, false, kDatabaseSource)));
}

RecordsetPtr Database::openRecordset(const QString &source, RecordsetType type, const QVariantMap &named)
{
    return RecordsetPtr(new Recordset(makeRecordset(shared_from_this(), d.get(), source, type, {}, named, true, kDatabaseSource)));
}

struct QueryDef::Impl {
    DatabasePtr owner;
    QString name;
    QString sql;
    QStringList parameters;          // as written, without the leading ':'
    QVariantMap values;              // by parameterKey
};

QueryDef::QueryDef(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

QueryDef::~QueryDef() = default;

std::unique_ptr<QueryDef> Database::queryDef(const QString &name)
{
    d->ensureOpen(kDatabaseSource);
    const QString bare = bareName(name);
    const QString sql = savedQuerySql(d.get(), bare, kQueryDefSource);
    if (sql.isNull())
        fail(err::ItemNotFound, kQueryDefSource, QStringLiteral("Item not found in this collection: '%1'.").arg(bare));
    auto impl = std::make_unique<QueryDef::Impl>();
    impl->owner = shared_from_this();
    impl->name = bare;
    impl->sql = sql;
    {
        // Compiled here for the sake of its parameters, so a saved query with a syntax error is
        // refused when it is fetched and not first when it is run.
        StmtGuard g(d.get(), d->acquire(sql, kQueryDefSource));
        const int count = sqlite3_bind_parameter_count(g.get());
        for (int i = 1; i <= count; ++i) {
            const char *p = sqlite3_bind_parameter_name(g.get(), i);
            // The first character is the prefix and is left out: ":pDay" is listed as pDay.
            const QString pname = p ? QString::fromUtf8(p + 1) : QStringLiteral("?%1").arg(i);
            // SQLite treats :pDay and :PDAY as two parameters. The list names them once, and
            // bindMap() fills both from the one value.
            if (!impl->parameters.contains(pname, Qt::CaseInsensitive))
                impl->parameters << pname;
        }
    }
    return std::unique_ptr<QueryDef>(new QueryDef(std::move(impl)));
}

QString QueryDef::name() const { return d->name; }

QString QueryDef::sql() const { return d->sql; }

QStringList QueryDef::parameterNames() const { return d->parameters; }

void QueryDef::setParameter(const QString &name, const QVariant &value)
{
    const QString key = parameterKey(name);
    for (const auto &p : d->parameters) {
        // Both names are reduced by parameterKey(), and the value is kept under that key, so
        // setting it again replaces the earlier one. A name the query does not have is an error
        // here, whereas bindMap() would pass over it.
        if (parameterKey(p) == key) {
            d->values.insert(key, value);
            return;
        }
    }
    fail(err::ItemNotFound, kQueryDefSource, QStringLiteral("Item not found in this collection: '%1'.").arg(name));
}

RecordsetPtr QueryDef::openRecordset(RecordsetType type)
{
    auto *db = d->owner->impl();
    // A query has no key order to seek in, so a request for a table recordset becomes a dynaset.
    // The recordset takes a copy of the values; setting a parameter later does not reach one that
    // is already open.
    return RecordsetPtr(new Recordset(makeRecordset(d->owner, db, d->sql,
                                                    type == RecordsetType::Table ? RecordsetType::Dynaset : type, {},
                                                    d->values, true, kQueryDefSource)));
}

int QueryDef::execute()
{
    auto *db = d->owner->impl();
    // The values stay set after the run, so the query can run again with just one of them changed.
    // A parameter that was not set makes bindMap() raise TooFewParameters before anything runs.
    StmtGuard g(db, db->acquire(d->sql, kQueryDefSource));
    bindMap(g.get(), d->values, kQueryDefSource);
    db->changes = db->run(g.get(), kQueryDefSource);
    return db->changes;
}

}  // namespace dao
