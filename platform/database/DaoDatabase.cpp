// The connection: opening and creating, statements, nested transactions as savepoints, table facts.
#include "platform/database/DaoInternal.h"
#include <cstring>
#include <mutex>
#include <unordered_set>
#include "common/ErrorHandling.h"
#include "common/FileName.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace dao {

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
            info->columnByLowerName.insert(c.name.toLower(), int(info->columns.size()));
            info->columns.push_back(c);
        }
        if (rc != SQLITE_DONE)
            failSqlite(db, rc, source);
        std::sort(pk.begin(), pk.end());
        for (const auto &p : pk)
            info->primaryKey << p.second;
    }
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

void Database::Impl::forgetSchema()
{
    tables.clear();
    columnFacts.clear();
    updatePlans.clear();
    writeTexts.clear();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->inUse) {
            ++it;
            continue;
        }
        cacheIndex.remove(it->sql);
        sqlite3_finalize(it->stmt);
        it = cache.erase(it);
    }
}

void Database::Impl::checkSchema(const QString &source)
{
    int version = 0;
    {
        StmtGuard g(this, acquire(QStringLiteral("PRAGMA schema_version"), source));
        const int rc = sqlite3_step(g.get());
        if (rc != SQLITE_ROW)
            failSqlite(db, rc, source);
        version = sqlite3_column_int(g.get(), 0);
    }
    if (version != schemaVersion) {
        forgetSchema();
        // A statement that reads a table makes the connection load the schema again before the
        // next one is compiled (reading the version alone does not).
        exec("SELECT count(*) FROM sqlite_master", source);
        schemaVersion = version;
    }
}

Database::Database() : d(std::make_unique<Impl>()) {}

Database::~Database() = default;

namespace {

// The file shared with other processes: write-ahead log, synced at checkpoints. Switching the
// journal mode writes the file's header.
void switchToWal(Database::Impl *d)
{
    d->exec("PRAGMA journal_mode=WAL", kDatabaseSource);
    d->exec("PRAGMA synchronous=NORMAL", kDatabaseSource);
}

std::atomic<LockWaitStep> lockWaitSteps{nullptr};

// The engine's busy handler: count is 0 at the first call of each wait. Looks at the lock again
// after short steps at first, longer ones later (as the engine's own timeout does), until the
// connection's timeout has passed or the step gives the wait up.
int waitForLock(void *impl, int count)
{
    auto *d = static_cast<Database::Impl *>(impl);
    // A lock the disk refused (not one another program holds) never comes free: the statement
    // fails at once, told as the disk's failure.
    if (peekDiskRefusal().error)
        return 0;
    static constexpr int stepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const qint64 now = QDeadlineTimer::current().deadline();
    if (count == 0)
        d->busySinceMs = now;
    const qint64 left = qint64(d->busyTimeoutMs) - (now - d->busySinceMs);
    if (left <= 0)
        return 0;
    const int step = int(std::min<qint64>(left, stepsMs[std::min<size_t>(size_t(count), std::size(stepsMs) - 1)]));
    if (const LockWaitStep wait = lockWaitSteps.load())
        return wait(step) ? 1 : 0;
    sqlite3_sleep(step);
    return 1;
}

// Each statement starts with no refusal of the disk kept: one that an earlier statement got over
// (a lock taken at the next try) or whose failure was not told must not colour this one's. A
// trigger's part of a statement ("-- TRIGGER ...") is not a new start.
int forgetEarlierRefusals(unsigned, void *, void *, void *text)
{
    const char *sql = static_cast<const char *>(text);
    if (!sql || qstrncmp(sql, "--", 2) != 0)
        takeDiskRefusal();
    return 0;
}

// share false leaves the file as it is (its journal mode included); every other setting is the
// connection's own and writes nothing.
void configure(Database::Impl *d, bool create, bool share = true)
{
    sqlite3_extended_result_codes(d->db, 1);
    // Installed before any statement is kept prepared (installing it expires them all); it holds
    // nothing back until openGuarded arms it.
    sqlite3_set_authorizer(d->db, authorizeStatement, d);
    sqlite3_busy_handler(d->db, waitForLock, d);
    sqlite3_trace_v2(d->db, SQLITE_TRACE_STMT, forgetEarlierRefusals, nullptr);
    // A file that is not a database shows itself at the first read of the schema.
    d->exec("SELECT count(*) FROM sqlite_master", kDatabaseSource);
    if (!d->readOnly && share)
        switchToWal(d);
    d->exec("PRAGMA foreign_keys=ON", kDatabaseSource);
    d->exec("PRAGMA cache_size=-16000", kDatabaseSource);   // 16 MB: long lists read without going to disk
    if (create) {
        // Make sure the new file holds a database header even before any table exists.
        d->exec("PRAGMA user_version=0", kDatabaseSource);
    }
}

}  // namespace

namespace {

// Open failures say which file, and where the folder or the file cannot be written, which one: a
// database in WAL mode writes its -wal and -shm files beside itself, so its folder must be writable.
QString openFailureText(qint32 number, const QString &path, bool readOnly, const QString &engineText)
{
    const QString at = QStringLiteral("\r\n\r\n") + QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    if (number == err::FileNotFound)
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ が見つかりません") + at;
    if (number == err::NotADatabase)
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ の形式を認識できません") + at;
    if (number == err::Locked)
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中のため開けません") + at;
    if (number == kReadOnly && engineText == readOnlyDiskText())
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のあるﾃﾞｨｽｸ が読み取り専用になっているため、ﾃﾞｰﾀﾍﾞｰｽ を開けません") + at
             + QStringLiteral("\r\nﾌｫﾙﾀﾞ : ") + folder;
    if (!readOnly && ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0)
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｫﾙﾀﾞ に書き込めないため、ﾃﾞｰﾀﾍﾞｰｽ を開けません") + at
             + QStringLiteral("\r\nﾌｫﾙﾀﾞ : ") + folder;
    if (!readOnly && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ に書き込めないため、ﾃﾞｰﾀﾍﾞｰｽ を開けません") + at;
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を開けません") + at + QStringLiteral("\r\n") + engineText;
}

[[noreturn]] void failOpen(qint32 number, const QString &path, bool readOnly, const QString &engineText = QString())
{
    fail(number, kDatabaseSource, openFailureText(number, path, readOnly, engineText));
}

}  // namespace

namespace {

// Every database file this process has opened, for isDatabaseFile.
std::mutex databaseFilesMutex;
QStringList &databaseFiles()
{
    static QStringList files;
    return files;
}

void rememberDatabaseFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> lock(databaseFilesMutex);
    if (!databaseFiles().contains(absolute))
        databaseFiles().append(absolute);
}

}  // namespace

bool Database::isDatabaseFile(const QString &path)
{
    QStringList files;
    {
        std::lock_guard<std::mutex> lock(databaseFilesMutex);
        files = databaseFiles();
    }
    for (const QString &file : files)
        if (filenames::isDatabaseFile(path, file))
            return true;
    return false;
}

DatabasePtr Database::open(const QString &path, bool readOnly)
{
    return openFile(path, readOnly, true);
}

DatabasePtr Database::openUnchanged(const QString &path)
{
    return openFile(path, false, false);
}

void Database::shareFile()
{
    d->ensureOpen(kDatabaseSource);
    if (!d->readOnly)
        switchToWal(d.get());
}

DatabasePtr Database::openFile(const QString &path, bool readOnly, bool share)
{
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir())
        failOpen(err::FileNotFound, path, readOnly);
    // An empty file would be taken by SQLite for a new database; it is not one.
    if (fi.size() == 0)
        failOpen(err::NotADatabase, path, readOnly);
    // A folder that cannot be written would fail only at the first write of the log beside the file.
    if (!readOnly && ::access(QFile::encodeName(fi.absolutePath()).constData(), W_OK) != 0) {
        if (errno == EROFS)
            failOpen(kReadOnly, path, readOnly, readOnlyDiskText());
        failOpen(kCannotOpen, path, readOnly);
    }

    rememberDatabaseFile(path);
    DatabasePtr db(new Database());
    Impl *d = db->d.get();
    d->path = path;
    d->readOnly = readOnly;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    watchDiskRefusals();
    takeDiskRefusal();
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &d->db, flags, fileLayer());
    if (rc != SQLITE_OK) {
        const int ext = d->db ? sqlite3_extended_errcode(d->db) : rc;
        const QString msg = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QString::fromUtf8(sqlite3_errstr(rc));
        d->closeHandle();
        const EngineFailure f = engineFailure(ext, msg, takeDiskRefusal());
        failOpen(f.number, path, readOnly, f.text);
    }
    // A file the system would not open for writing SQLite opens read-only without a word (a disk
    // the kernel made read-only after an error still lets the folder pass for writable): every
    // write would fail later. It is refused here, with the reason the open met.
    if (!readOnly && sqlite3_db_readonly(d->db, "main") == 1) {
        const DiskFault refusal = takeDiskRefusal();
        d->closeHandle();
        if (refusal.error == EROFS)
            failOpen(kReadOnly, path, readOnly, readOnlyDiskText());
        failOpen(kCannotOpen, path, readOnly, failureText(kCannotOpen));
    }
    try {
        configure(d, false, share);
    } catch (const NlError &e) {
        d->closeHandle();
        failOpen(e.number(), path, readOnly, e.description());
    }
    db->keepOwnFlagsHere();
    return db;
}

DatabasePtr Database::create(const QString &path)
{
    if (QFileInfo::exists(path))
        fail(kAlreadyExists, kDatabaseSource, QStringLiteral("Database already exists: '%1'.").arg(path));
    rememberDatabaseFile(path);
    DatabasePtr db(new Database());
    Impl *d = db->d.get();
    d->path = path;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    watchDiskRefusals();
    takeDiskRefusal();
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &d->db, flags, fileLayer());
    if (rc != SQLITE_OK) {
        const QString msg = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int ext = d->db ? sqlite3_extended_errcode(d->db) : rc;
        d->closeHandle();
        failEngine(ext, msg, kDatabaseSource);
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
}

void setLockWaitStep(LockWaitStep step)
{
    lockWaitSteps.store(step);
}

LockWaitStep lockWaitStep()
{
    return lockWaitSteps.load();
}

void Database::setProgressHandler(std::function<bool()> stop)
{
    d->ensureOpen(kDatabaseSource);
    d->progress = std::move(stop);
    if (!d->progress) {
        sqlite3_progress_handler(d->db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(d->db, 1000, [](void *impl) -> int {
        return static_cast<Database::Impl *>(impl)->askProgress() ? 1 : 0;
    }, d.get());
}

void Database::setStatementBounds(qint64 valueBytes, qint64 extraHeapBytes)
{
    d->ensureOpen(kDatabaseSource);
    if (!d->bounded) {
        d->savedLengthLimit = sqlite3_limit(d->db, SQLITE_LIMIT_LENGTH, -1);
        d->savedHeapLimit = sqlite3_hard_heap_limit64(-1);
        d->savedSoftHeapLimit = sqlite3_soft_heap_limit64(-1);
        d->bounded = true;
    }
    sqlite3_limit(d->db, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(valueBytes, 1, d->savedLengthLimit)));
    // The heap limit is the process's: other connections keep what they hold and may grow by as much.
    qint64 limit = sqlite3_memory_used() + std::max<qint64>(extraHeapBytes, 0);
    if (d->savedHeapLimit > 0)
        limit = std::min(limit, d->savedHeapLimit);
    sqlite3_hard_heap_limit64(limit);
}

void Database::clearStatementBounds()
{
    d->clearBounds();
}

namespace {

// A function's arguments as this layer's values (Null, qint64, double, QString, QByteArray).
QVariantList argumentsOf(int argc, sqlite3_value **argv)
{
    QVariantList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        sqlite3_value *v = argv[i];
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: args << QVariant(qint64(sqlite3_value_int64(v))); break;
        case SQLITE_FLOAT: args << QVariant(sqlite3_value_double(v)); break;
        case SQLITE_TEXT:
            args << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                               sqlite3_value_bytes(v)));
            break;
        case SQLITE_BLOB:
            args << QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
            break;
        default: args << QVariant(); break;
        }
    }
    return args;
}

// A function's value given back to the statement, the same way.
void setResult(sqlite3_context *ctx, const QVariant &r)
{
    if (r.isNull()) {
        sqlite3_result_null(ctx);
    } else if (r.typeId() == QMetaType::Double || r.typeId() == QMetaType::Float) {
        sqlite3_result_double(ctx, r.toDouble());
    } else if (r.typeId() == QMetaType::LongLong || r.typeId() == QMetaType::Int || r.typeId() == QMetaType::Bool) {
        sqlite3_result_int64(ctx, r.typeId() == QMetaType::Bool ? (r.toBool() ? -1 : 0) : r.toLongLong());
    } else if (r.typeId() == QMetaType::QByteArray) {
        const QByteArray b = r.toByteArray();
        sqlite3_result_blob64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray t = r.toString().toUtf8();
        sqlite3_result_text64(ctx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
}

// Runs f, ending the statement with the error it throws: an NlError with its number (13 and 3464
// as a type mismatch) and description.
template <typename F>
void reportingErrors(sqlite3_context *ctx, F &&f)
{
    try {
        f();
    } catch (const NlError &e) {
        const QByteArray text = e.description().toUtf8();
        sqlite3_result_error(ctx, text.constData(), int(text.size()));
        if (e.number() == 13 || e.number() == err::TypeMismatch)
            sqlite3_result_error_code(ctx, SQLITE_MISMATCH);
        else if (e.number() == err::Canceled)
            sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
        else if (e.number() == err::ResourceExceeded)
            sqlite3_result_error_toobig(ctx);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// An aggregate's state for the group being read: on the heap from the group's first row, the
// engine's own memory for the group (zeroed when made) holding only the pointer, which the final
// call takes back (the engine makes that call once per group, also when the statement stops early).
// make: made where there is none yet; null where the engine has no memory left.
QVariantList **groupState(sqlite3_context *ctx, bool make)
{
    return static_cast<QVariantList **>(sqlite3_aggregate_context(ctx, make ? int(sizeof(QVariantList *)) : 0));
}

}  // namespace

void Database::createFunction(const QString &name, std::function<QVariant(const QVariantList &)> fn)
{
    d->ensureOpen(kDatabaseSource);
    const QString key = name.toLower();
    if (d->functions.count(key) || d->aggregates.count(key))
        return;
    auto holder = std::make_unique<std::function<QVariant(const QVariantList &)>>(std::move(fn));
    const auto call = [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        const auto &f = *static_cast<std::function<QVariant(const QVariantList &)> *>(sqlite3_user_data(ctx));
        reportingErrors(ctx, [&] { setResult(ctx, f(argumentsOf(argc, argv))); });
    };
    const QByteArray utf8 = name.toUtf8();
    const int rc = sqlite3_create_function_v2(d->db, utf8.constData(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              holder.get(), call, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(d->db, rc, kDatabaseSource);
    d->functions.emplace(key, std::move(holder));
}

void Database::createAggregate(const QString &name, Aggregate aggregate)
{
    d->ensureOpen(kDatabaseSource);
    const QString key = name.toLower();
    if (d->functions.count(key) || d->aggregates.count(key))
        return;
    auto holder = std::make_unique<Aggregate>(std::move(aggregate));
    const auto step = [](sqlite3_context *ctx, int argc, sqlite3_value **argv) {
        const auto &a = *static_cast<Aggregate *>(sqlite3_user_data(ctx));
        QVariantList **held = groupState(ctx, true);
        if (!held) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        reportingErrors(ctx, [&] {
            if (!*held)
                *held = new QVariantList;
            a.step(**held, argumentsOf(argc, argv));
        });
    };
    const auto finish = [](sqlite3_context *ctx) {
        const auto &a = *static_cast<Aggregate *>(sqlite3_user_data(ctx));
        QVariantList **held = groupState(ctx, false);
        const std::unique_ptr<QVariantList> group(held ? *held : nullptr);
        reportingErrors(ctx, [&] { setResult(ctx, a.finish(group ? *group : QVariantList())); });
    };
    const QByteArray utf8 = name.toUtf8();
    const int rc = sqlite3_create_function_v2(d->db, utf8.constData(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              holder.get(), nullptr, step, finish, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(d->db, rc, kDatabaseSource);
    d->aggregates.emplace(key, std::move(holder));
}

void Database::createCollation(const QString &name, int (*compare)(std::string_view, std::string_view))
{
    d->ensureOpen(kDatabaseSource);
    const QString key = name.toLower();
    if (d->collations.count(key))
        return;
    const auto call = [](void *user, int la, const void *a, int lb, const void *b) {
        const auto f = reinterpret_cast<int (*)(std::string_view, std::string_view)>(user);
        return f(std::string_view(static_cast<const char *>(a), size_t(la)),
                 std::string_view(static_cast<const char *>(b), size_t(lb)));
    };
    const QByteArray utf8 = name.toUtf8();
    const int rc = sqlite3_create_collation_v2(d->db, utf8.constData(), SQLITE_UTF8,
                                               reinterpret_cast<void *>(compare), call, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(d->db, rc, kDatabaseSource);
    d->collations.insert(key);
}

void Database::watchFlag(const QString &table, const QString &column, std::function<void(qint64, bool)> onChange)
{
    d->ensureOpen(kDatabaseSource);
    if (!onChange) {
        sqlite3_preupdate_hook(d->db, nullptr, nullptr);
        d->flagWatch.reset();
        return;
    }
    auto watch = std::make_unique<Impl::FlagWatch>();
    watch->table = bareName(table).toUtf8();
    watch->tableName = bareName(table);
    watch->columnName = bareName(column);
    const QStringList names = fieldNames(table);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(bareName(column), Qt::CaseInsensitive) == 0)
            watch->column = i;
    if (watch->column < 0)
        fail(err::ItemNotFound, kDatabaseSource, QStringLiteral("Item not found in this collection."));
    watch->onChange = std::move(onChange);
    d->flagWatch = std::move(watch);
    sqlite3_preupdate_hook(d->db, [](void *impl, sqlite3 *db, int op, const char *schema, const char *table,
                                     sqlite3_int64 oldKey, sqlite3_int64 newKey) {
        auto *d = static_cast<Database::Impl *>(impl);
        if (!d->flagWatch || std::strcmp(schema, "main") != 0 || sqlite3_stricmp(table, d->flagWatch->table.constData()) != 0)
            return;
        if (op == SQLITE_DELETE) {
            d->flagWritten(oldKey, Impl::FlagCleared);
            return;
        }
        if (op == SQLITE_INSERT && d->depth > 0) {
            d->flagWritten(newKey, Impl::FlagInserted);
            return;
        }
        if (op == SQLITE_UPDATE && oldKey != newKey)
            d->flagWritten(oldKey, Impl::FlagCleared);
        sqlite3_value *v = nullptr;
        const bool set = sqlite3_preupdate_new(db, d->flagWatch->column, &v) == SQLITE_OK && v
            && sqlite3_value_type(v) != SQLITE_NULL && sqlite3_value_int64(v) != 0;
        // A new row without the flag changes nothing that was told (auto numbers are not reused).
        if (op == SQLITE_INSERT && !set)
            return;
        d->flagWritten(newKey, set ? Impl::FlagSet : Impl::FlagCleared);
    }, d.get());
}

void Database::Impl::readInsertedFlags()
{
    if (!flagWatch)
        return;
    qint64 low = 0, high = 0;
    bool any = false;
    for (const auto &[level, rowid, state] : flagWatch->pending) {
        if (state != FlagInserted)
            continue;
        low = any ? std::min(low, rowid) : rowid;
        high = any ? std::max(high, rowid) : rowid;
        any = true;
    }
    if (!any)
        return;
    // The flag as the hook reads it: a whole number other than 0 (Null is not set).
    sqlite3_stmt *st = acquire(QStringLiteral("SELECT _rowid_ FROM %1 WHERE _rowid_ BETWEEN ?1 AND ?2 "
                                              "AND CAST(%2 AS INTEGER) <> 0")
                                   .arg(quoteIdent(flagWatch->tableName), quoteIdent(flagWatch->columnName)),
                               kDatabaseSource);
    StmtGuard g(this, st);
    sqlite3_bind_int64(st, 1, low);
    sqlite3_bind_int64(st, 2, high);
    std::unordered_set<qint64> set;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        set.insert(sqlite3_column_int64(st, 0));
    if (rc != SQLITE_DONE)
        failSqlite(db, rc, kDatabaseSource);
    // A row inserted and gone again by now (deleted, or its savepoint rolled back) reads as cleared.
    for (auto &[level, rowid, state] : flagWatch->pending)
        if (state == FlagInserted)
            state = set.count(rowid) ? FlagSet : FlagCleared;
}

namespace {

// keepOwnFlags: the table and column kept, and per file the rows this process set the flag on.
struct OwnFlags {
    std::mutex lock;
    QString table, column;
    QHash<QString, QSet<qint64>> rows;   // by the file's canonical path
};

OwnFlags &ownFlagStore()
{
    static OwnFlags store;
    return store;
}

QString fileKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

}  // namespace

void Database::keepOwnFlags(const QString &table, const QString &column)
{
    OwnFlags &store = ownFlagStore();
    const std::lock_guard<std::mutex> hold(store.lock);
    store.table = table;
    store.column = column;
}

void Database::keepOwnFlagsHere()
{
    OwnFlags &store = ownFlagStore();
    QString table, column;
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        table = store.table;
        column = store.column;
    }
    if (table.isEmpty() || d->readOnly || !d->db || d->flagWatch || !hasTable(table))
        return;
    const QString key = fileKey(d->path);
    watchFlag(table, column, [key](qint64 rowid, bool set) {
        OwnFlags &s = ownFlagStore();
        const std::lock_guard<std::mutex> hold(s.lock);
        QSet<qint64> &rows = s.rows[key];
        if (set)
            rows.insert(rowid);
        else
            rows.remove(rowid);
    });
}

QSet<qint64> Database::ownFlags() const
{
    OwnFlags &store = ownFlagStore();
    const std::lock_guard<std::mutex> hold(store.lock);
    return store.rows.value(fileKey(d->path));
}

void Database::setOwnFlags(const QSet<qint64> &rows)
{
    OwnFlags &store = ownFlagStore();
    const std::lock_guard<std::mutex> hold(store.lock);
    store.rows.insert(fileKey(d->path), rows);
}

bool Database::progressCheck()
{
    return d->askProgress();
}

bool Database::Impl::askProgress()
{
    if (!progress)
        return false;
    ArmedGuard none(this, nullptr);
    try {
        return progress();
    } catch (...) {
        return true;   // nothing may leave the handler; a check that fails stops the statement
    }
}

int authorizeStatement(void *impl, int action, const char *a1, const char *a2, const char *schema, const char *through)
{
    auto *d = static_cast<Database::Impl *>(impl);
    const Database::Impl::Guard *guard = d->armed;
    if (!guard)
        return SQLITE_OK;
    const auto lower = [](const char *s) { return s ? QString::fromUtf8(s).toLower() : QString(); };
    using Refusal = Database::Impl::Refusal;
    Refusal refused;
    // The engine checks an update of the schema table (its columns, then the row it finds by rowid)
    // while it declares a table-valued function a statement names (pragma_table_info). A guarded
    // statement is a SELECT, which writes nothing itself: those checks pass, and the function's
    // table is judged when it is read.
    const bool schemaTable = a1 && (std::strcmp(a1, "sqlite_master") == 0 || std::strcmp(a1, "sqlite_temp_master") == 0);
    const bool declaring = d->declaringTable;
    d->declaringTable = false;
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_UPDATE:
        if (schemaTable) {
            d->declaringTable = true;
            return SQLITE_OK;
        }
        refused = {Refusal::Statement, QStringLiteral("UPDATE ") + QString::fromUtf8(a1 ? a1 : "")};
        break;
    case SQLITE_READ:
        if (declaring && schemaTable && a2 && std::strcmp(a2, "ROWID") == 0)
            return SQLITE_OK;
        // A table of the file itself, or one read through a view that may be read.
        if ((!schema || std::strcmp(schema, "main") == 0)
            && (guard->tables.contains(lower(a1)) || (through && guard->tables.contains(lower(through)))))
            return SQLITE_OK;
        refused = {Refusal::Table, QString::fromUtf8(a1 ? a1 : "")};
        break;
    case SQLITE_FUNCTION:
        if (guard->functions.contains(lower(a2)))
            return SQLITE_OK;
        refused = {Refusal::Function, QString::fromUtf8(a2 ? a2 : "")};
        break;
    case SQLITE_PRAGMA:
        refused = {Refusal::Statement, QStringLiteral("PRAGMA ") + QString::fromUtf8(a1 ? a1 : "")};
        break;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
        refused = {Refusal::Statement, (action == SQLITE_INSERT ? QStringLiteral("INSERT ") : QStringLiteral("DELETE "))
                                           + QString::fromUtf8(a1 ? a1 : "")};
        break;
    case SQLITE_ATTACH:
        refused = {Refusal::Statement, QStringLiteral("ATTACH")};
        break;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        refused = {Refusal::Statement, QString::fromUtf8(a1 ? a1 : "BEGIN")};
        break;
    case SQLITE_RECURSIVE:
        refused = {Refusal::Statement, QStringLiteral("WITH RECURSIVE")};
        break;
    default:
        // Schema changes, ANALYZE, REINDEX, DETACH and whatever a later engine adds.
        refused = {Refusal::Statement, QStringLiteral("SQL")};
        break;
    }
    if (!d->refusal)
        d->refusal = refused;
    return SQLITE_DENY;
}

void Database::Impl::holdWritesOff()
{
    if (writesOffHolds++ == 0) {
        try {
            exec("PRAGMA query_only=1", kDatabaseSource);
        } catch (...) {
            writesOffHolds = 0;
            throw;
        }
    }
}

void Database::Impl::releaseWritesOff()
{
    if (writesOffHolds <= 0 || --writesOffHolds > 0 || !db)
        return;
    exec("PRAGMA query_only=0", kDatabaseSource);
}

void Database::Impl::raiseRefusal(const QString &source)
{
    if (!refusal)
        return;
    const Refusal r = *refusal;
    refusal.reset();
    if (r.kind == Refusal::Table)
        fail(err::NoReadPermission, source, QStringLiteral("Record(s) cannot be read; no read permission on '%1'.").arg(r.name));
    fail(err::NoPermission, source, QStringLiteral("You do not have the necessary permissions to use the '%1' %2.")
                                        .arg(r.name, r.kind == Refusal::Function ? QStringLiteral("function")
                                                                                 : QStringLiteral("statement")));
}

int Database::execute(const QString &sql, const QVariantList &params)
{
    StmtGuard g(d.get(), d->acquire(sql, kDatabaseSource));
    bindList(g.get(), params, kDatabaseSource);
    d->changes = d->run(g.get(), kDatabaseSource);
    if (isDdl(sql))
        d->forgetSchema();
    return d->changes;
}

std::optional<QVariantList> Database::firstRow(const QString &sql, const QVariantList &params)
{
    StmtGuard g(d.get(), d->acquire(sql, kDatabaseSource));
    sqlite3_stmt *st = g.get();
    bindList(st, params, kDatabaseSource);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        failSqlite(d->db, rc, kDatabaseSource);
    QVariantList row;
    const int n = sqlite3_column_count(st);
    row.reserve(n);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(st, i))); break;
        case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(st, i)); break;
        case SQLITE_NULL: row << QVariant(); break;
        case SQLITE_BLOB:
            row << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
            break;
        default: row << QVariant(columnText(st, i)); break;
        }
    }
    return row;
}

int Database::execute(const QString &sql, const QVariantMap &named)
{
    StmtGuard g(d.get(), d->acquire(sql, kDatabaseSource));
    bindMap(g.get(), named, kDatabaseSource);
    d->changes = d->run(g.get(), kDatabaseSource);
    if (isDdl(sql))
        d->forgetSchema();
    return d->changes;
}

void Database::executeScript(const QString &sql)
{
    d->ensureOpen(kDatabaseSource);
    const QByteArray utf8 = sql.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    int total = 0;
    d->forgetSchema();
    while (p < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v2(d->db, p, int(end - p), &st, &tail);
        // Which statement failed matters to whoever reads the error of a long script.
        const auto where = [&] {
            QString text = QString::fromUtf8(p, int((tail && tail > p ? tail : end) - p)).simplified();
            if (text.size() > 160)
                text = text.left(160) + QStringLiteral("...");
            return QStringLiteral(" (in: %1)").arg(text);
        };
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            failSqlite(d->db, rc, kDatabaseSource, where());
        }
        if (!st)
            break;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString suffix = where();
            const int ext = sqlite3_extended_errcode(d->db);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(d->db));
            sqlite3_finalize(st);
            failEngine(ext, msg, kDatabaseSource, suffix);
        }
        if (!sqlite3_stmt_readonly(st))
            total += int(sqlite3_changes64(d->db));
        sqlite3_finalize(st);
        p = tail;
    }
    d->changes = total;
    d->forgetSchema();
}

int Database::recordsAffected() const { return d->changes; }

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

namespace {

// SQLite ended the whole transaction itself after an error (a full disk, a read or write the disk
// refused): what was changed in it is gone.
[[noreturn]] void failEndedByEngine()
{
    fail(kReserved, kDatabaseSource,
         QStringLiteral("ｴﾗｰのため ﾃﾞｰﾀﾍﾞｰｽ への変更は取り消されました (ﾃﾞｨｽｸ の空き または読み書きのｴﾗｰ)"));
}

}  // namespace

void Database::beginTrans()
{
    d->ensureOpen(kDatabaseSource);
    if (d->depth == 0) {
        // IMMEDIATE takes the write lock at the start, so a busy database waits (busy timeout) here
        // instead of failing half-way when a read has to turn into a write.
        d->exec(d->readOnly ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE", kDatabaseSource);
    } else {
        // Within a transaction SQLite ended after an error, a savepoint would begin a new one, whose
        // changes would then be kept apart from those lost.
        if (sqlite3_get_autocommit(d->db))
            failEndedByEngine();
        d->exec(QStringLiteral("SAVEPOINT s%1").arg(d->depth).toUtf8().constData(), kDatabaseSource);
    }
    ++d->depth;
}

void Database::commitTrans()
{
    d->ensureOpen(kDatabaseSource);
    if (d->depth == 0)
        fail(err::NoTransaction, kDatabaseSource, failureText(err::NoTransaction));
    if (sqlite3_get_autocommit(d->db)) {
        // Nothing is left to commit, at this level or any around it: each level is still ended by
        // its own commit or rollback, which tell the same.
        --d->depth;
        d->flagsRolledBack();
        failEndedByEngine();
    }
    if (d->depth == 1) {
        d->readInsertedFlags();
        d->exec("COMMIT", kDatabaseSource);   // on failure the transaction stays open for a rollback
        d->depth = 0;
        d->flagsCommitted();
        const auto copy = d->commitListeners;
        for (const auto &[id, fn] : copy) {
            vb::resumeNext([&] { fn(); });
        }
        return;
    } else {
        d->exec(QStringLiteral("RELEASE s%1").arg(d->depth - 1).toUtf8().constData(), kDatabaseSource);
    }
    --d->depth;
    d->flagsCommitted();
}

void Database::rollback()
{
    d->ensureOpen(kDatabaseSource);
    if (d->depth == 0)
        fail(err::NoTransaction, kDatabaseSource, failureText(err::NoTransaction));
    const int from = d->depth;
    if (sqlite3_get_autocommit(d->db)) {
        // SQLite rolled the whole transaction back already; the levels around this one are still
        // ended by their own rollbacks.
        --d->depth;
    } else if (d->depth == 1) {
        d->exec("ROLLBACK", kDatabaseSource);
        d->depth = 0;
    } else {
        const QByteArray name = QStringLiteral("s%1").arg(d->depth - 1).toUtf8();
        d->exec(("ROLLBACK TO " + name).constData(), kDatabaseSource);
        d->exec(("RELEASE " + name).constData(), kDatabaseSource);
        --d->depth;
    }
    d->flagsRolledBack();
    d->notifyRollback(from);
}

ReadTransaction::ReadTransaction(Database &db) : m_db(db)
{
    Database::Impl *d = db.impl();
    d->ensureOpen(kDatabaseSource);
    // A deferred transaction takes no lock until its first read, and then only a reading one: its
    // reads share one snapshot of the file.
    if (d->depth == 0 && sqlite3_get_autocommit(d->db)) {
        d->exec("BEGIN DEFERRED", kDatabaseSource);
        m_open = true;
    }
}

ReadTransaction::~ReadTransaction()
{
    Database::Impl *d = m_db.impl();
    // Nothing was written: ending it can lose nothing, and a failure leaves nothing to do.
    if (m_open && d->db && !sqlite3_get_autocommit(d->db))
        vb::resumeNext([&] { d->exec("COMMIT", kDatabaseSource); });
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
