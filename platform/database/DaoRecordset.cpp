// Recordsets: reading rows into the row store, moving, editing, seek and find, and opening them over
// SQL, tables and saved queries.
#include "platform/database/DaoInternal.h"
#include "platform/database/DaoRowStore.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dao {

namespace {

constexpr qint32 kRecordDeleted = 3167, kInvalidArgument = 3001;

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
        if (isDecimal)
            return qlonglong(v.value<Decimal>().roundedEven(0).mantissa());
        if (v.typeId() == QMetaType::Bool)
            return qlonglong(v.toBool() ? -1 : 0);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double r = std::nearbyint(v.toDouble());   // to nearest, ties to even
            if (!(r > -9.2e18 && r < 9.2e18))
                mismatch(c);
            return qlonglong(r);
        }
        if (isNumberType(v.typeId()))
            return qlonglong(v.toLongLong());
        if (v.typeId() == QMetaType::QString) {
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
    if (aNum || bNum) {
        auto da = toDecimal(a, 8), db = toDecimal(b, 8);
        if (da && db)
            return *da == *db;
        return false;
    }
    const bool aDate = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool bDate = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    if (aDate || bDate) {
        const QDateTime x = aDate ? a.toDateTime() : parseDateText(a.toString());
        const QDateTime y = bDate ? b.toDateTime() : parseDateText(b.toString());
        return x.isValid() && x == y;
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

bool hasSetOperators(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\b(DISTINCT|GROUP\\s+BY|UNION|INTERSECT|EXCEPT)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

const QString kRowidName = QStringLiteral("__nalo_rowid");

// Keeps facts about a statement text; beyond the limit all those kept are forgotten first.
template <typename T>
std::shared_ptr<const T> remember(QHash<QString, std::shared_ptr<const T>> &known, const QString &sql, std::shared_ptr<T> facts)
{
    if (known.size() >= Database::Impl::kStatementFactsSize)
        known.clear();
    known.insert(sql, facts);
    return facts;
}

}  // namespace

struct Database::Impl::ColumnFacts {
    int hidden = 0;   // leading statement columns not shown
    int total = 0;    // columns of the statement, the hidden ones included
    std::vector<Column> cols;
    QHash<QString, int> byLowerName;
    QHash<QString, int> byExactName;   // the same fields under their names as written, found without lowering
};

struct Database::Impl::UpdatePlan {
    bool updatable = false;
    QString sql;       // the statement that reads the rows: the rowid may be read as a hidden first column
    int hidden = 0;
    int rowidCol = -1;
    std::shared_ptr<Database::Impl::TableInfo> table;
    std::vector<int> tableColumn;
    QString rereadSql;   // reads one row of the table again by its rowid
};

namespace {

// The statement that reads the fields of one row of the table again by its rowid.
QString rereadText(const Database::Impl::TableInfo &table, const std::vector<int> &tableColumn)
{
    QStringList names;
    for (const int c : tableColumn)
        names << quoteIdent(table.columns[size_t(c)].name);
    return QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_ = ?1").arg(names.join(QStringLiteral(", ")), quoteIdent(table.name));
}

}  // namespace

struct Recordset::Impl {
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
    QHash<QString, int> byExactName;
    int hidden = 0;              // leading statement columns not shown (the rowid)
    int rowidCol = -1;           // statement column holding the rowid, -1 when rows cannot be told apart

    RowStore store;
    std::vector<qint64> rowids;
    int rows = 0;
    int pos = 0;
    bool onDeleted = false;
    QHash<qint64, int> rowOfId;
    bool rowOfIdValid = false;

    // Editing
    enum class Mode { None, Add, Change } mode = Mode::None;
    std::vector<QVariant> buffer;
    std::vector<char> dirty;
    bool updatable = false;
    std::shared_ptr<Database::Impl::TableInfo> table;
    std::vector<int> tableColumn;   // for each field, its column in `table`
    QString rereadSql;              // rereadText() of table and tableColumn

    // Table recordsets
    QStringList indexColumns;
    bool noMatch = false;

    // ForwardOnly
    sqlite3_stmt *fwd = nullptr;
    bool fwdDone = false;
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

    // The columns of the statement, described once per statement text while the schema stays the same.
    void readColumns(sqlite3_stmt *st)
    {
        auto &known = db->columnFacts;
        std::shared_ptr<const Database::Impl::ColumnFacts> facts = known.value(sql);
        if (!facts || facts->hidden != hidden || facts->total != sqlite3_column_count(st)) {
            auto fresh = std::make_shared<Database::Impl::ColumnFacts>();
            describeColumns(st, *fresh);
            facts = remember(known, sql, std::move(fresh));
        }
        cols = facts->cols;
        byLowerName = facts->byLowerName;
        byExactName = facts->byExactName;
    }

    void describeColumns(sqlite3_stmt *st, Database::Impl::ColumnFacts &facts) const
    {
        const int total = sqlite3_column_count(st);
        facts.hidden = hidden;
        facts.total = total;
        auto &cols = facts.cols;
        auto &byLowerName = facts.byLowerName;
        auto &byExactName = facts.byExactName;
        cols.reserve(size_t(std::max(0, total - hidden)));
        for (int i = hidden; i < total; ++i) {
            Column c;
            c.name = QString::fromUtf8(sqlite3_column_name(st, i));
            if (const char *t = sqlite3_column_table_name(st, i))
                c.table = QString::fromUtf8(t);
            if (const char *o = sqlite3_column_origin_name(st, i))
                c.origin = QString::fromUtf8(o);
            classify(c, sqlite3_column_decltype(st, i));
            const QString key = c.name.toLower();
            if (!byLowerName.contains(key)) {
                byLowerName.insert(key, int(cols.size()));
                byExactName.insert(c.name, int(cols.size()));
            }
            cols.push_back(c);
        }
        // "Table.Field" also finds a field, which tells apart the same name from two tables.
        for (int i = 0; i < int(cols.size()); ++i) {
            if (!cols[size_t(i)].table.isEmpty()) {
                const QString name = cols[size_t(i)].table + QLatin1Char('.') + cols[size_t(i)].origin;
                const QString key = name.toLower();
                if (!byLowerName.contains(key)) {
                    byLowerName.insert(key, i);
                    byExactName.insert(name, i);
                }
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
        rowids.push_back(rowidCol >= 0 ? sqlite3_column_int64(st, rowidCol) : 0);
        ++rows;
    }

    // Reads every row of the statement into memory.
    void load()
    {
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
            store.clear(true);
            rowids.clear();
            rows = 0;
            appendRow(fwd);
            pos = 0;
            ++visited;
            return;
        }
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
        // Callers mostly write a field's name as it is declared: that is found without lowering it.
        const auto exact = byExactName.constFind(name);
        if (exact != byExactName.cend())
            return *exact;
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
    // Decided once per statement text while the schema stays the same.
    void setUpUpdatable()
    {
        updatable = false;
        if (db->readOnly)
            return;
        auto &known = db->updatePlans;
        std::shared_ptr<const Database::Impl::UpdatePlan> plan = known.value(sql);
        if (!plan) {
            auto fresh = std::make_shared<Database::Impl::UpdatePlan>();
            planUpdates(*fresh);
            plan = remember(known, sql, std::move(fresh));
        }
        sql = plan->sql;
        hidden = plan->hidden;
        rowidCol = plan->rowidCol;
        if (plan->updatable) {
            table = plan->table;
            tableColumn = plan->tableColumn;
            rereadSql = plan->rereadSql;
            updatable = true;
        }
    }

    void planUpdates(Database::Impl::UpdatePlan &plan)
    {
        plan.sql = sql;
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
            const int found = info->columnByLowerName.value(c.origin.toLower(), -1);
            if (found < 0)
                return;
            map.push_back(found);
        }
        for (int i = 0; i < int(cols.size()); ++i) {
            if (info->rowidAlias >= 0 && map[size_t(i)] == info->rowidAlias) {
                plan.rowidCol = i;
                break;
            }
        }
        if (plan.rowidCol < 0) {
            // Read the rowid as a hidden first column.
            static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+"), QRegularExpression::CaseInsensitiveOption);
            const auto m = select.match(sql);
            if (!m.hasMatch())
                return;
            const QString rewritten = sql.left(m.capturedEnd()) + QStringLiteral("_rowid_ AS ") + kRowidName
                                      + QStringLiteral(", ") + sql.mid(m.capturedEnd());
            const QByteArray utf8 = rewritten.toUtf8();
            sqlite3_stmt *st = nullptr;
            const int rc = sqlite3_prepare_v2(db->db, utf8.constData(), int(utf8.size()), &st, nullptr);
            const char *t = st ? sqlite3_column_table_name(st, 0) : nullptr;
            const bool ok = rc == SQLITE_OK && st && sqlite3_column_count(st) == int(cols.size()) + 1 && t
                            && QString::fromUtf8(t).compare(base, Qt::CaseInsensitive) == 0;
            sqlite3_finalize(st);
            if (!ok)
                return;
            plan.sql = rewritten;
            plan.hidden = 1;
            plan.rowidCol = 0;
        }
        plan.table = info;
        plan.tableColumn = map;
        plan.rereadSql = rereadText(*info, map);
        plan.updatable = true;
    }

    void setUpTable(const std::shared_ptr<Database::Impl::TableInfo> &info, const QStringList &order)
    {
        table = info;
        QStringList keys;
        for (const auto &k : order)
            keys << quoteIdent(k);
        keys << QStringLiteral("_rowid_");
        sql = QStringLiteral("SELECT _rowid_ AS %1, * FROM %2 ORDER BY %3")
                  .arg(kRowidName, quoteIdent(info->name), keys.join(QStringLiteral(", ")));
        hidden = 1;
        rowidCol = 0;
        indexColumns = order;
        cols.clear();
        load();
        tableColumn.clear();
        for (int i = 0; i < n(); ++i)
            tableColumn.push_back(i);
        rereadSql.clear();
        updatable = !db->readOnly;
    }

    void rebuildRowIndex()
    {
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
        if (rereadSql.isEmpty())
            rereadSql = rereadText(*table, tableColumn);
        StmtGuard g(db, db->acquire(rereadSql, source));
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
        const bool own = db->depth == 0;
        if (own)
            db->exec("BEGIN IMMEDIATE", source);
        try {
            qint64 next = 0;
            {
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
    if (d->type == RecordsetType::ForwardOnly)
        return d->fwdDone && d->visited == 0;
    return d->rows == 0 || d->pos < 0;
}

int Recordset::recordCount() const
{
    return d->type == RecordsetType::ForwardOnly ? d->visited : d->rows;
}

void Recordset::moveFirst()
{
    d->ensureUsable();
    if (d->type == RecordsetType::ForwardOnly) {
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
    d->buffer.assign(size_t(d->n()), QVariant());
    d->dirty.assign(size_t(d->n()), 0);
    for (int i = 0; i < d->n(); ++i) {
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
    d->buffer[size_t(i)] = coerce(value, d->cols[size_t(i)]);
    d->dirty[size_t(i)] = 1;
}

void Recordset::update()
{
    d->ensureUsable();
    if (d->mode == Impl::Mode::None)
        fail(err::UpdateWithoutEdit, kRecordsetSource, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    auto *db = d->db;
    const auto &table = *d->table;
    const bool adding = d->mode == Impl::Mode::Add;
    // The statement is known by the table and the columns set; it is built the first time only.
    QByteArray key = table.name.toUtf8();
    key += adding ? "\x01" : "\x02";
    QVariantList vals;
    for (int i = 0; i < d->n(); ++i) {
        if (!d->dirty[size_t(i)])
            continue;
        const int column = d->tableColumn[size_t(i)];
        key += char(column & 0x7F);
        key += char((column >> 7) | 0x80);
        vals << d->buffer[size_t(i)];
    }
    if (db->writeTexts.size() >= Database::Impl::kStatementFactsSize && !db->writeTexts.contains(key))
        db->writeTexts.clear();
    QString &text = db->writeTexts[key];
    if (text.isEmpty()) {
        QStringList names;
        for (int i = 0; i < d->n(); ++i)
            if (d->dirty[size_t(i)])
                names << quoteIdent(table.columns[size_t(d->tableColumn[size_t(i)])].name);
        if (adding) {
            if (names.isEmpty()) {
                text = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(table.name));
            } else {
                QStringList marks;
                for (int k = 1; k <= names.size(); ++k)
                    marks << QStringLiteral("?%1").arg(k);
                text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoteIdent(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            }
        } else if (!names.isEmpty()) {
            QStringList sets;
            for (int k = 0; k < names.size(); ++k)
                sets << QStringLiteral("%1 = ?%2").arg(names[k]).arg(k + 1);
            text = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?%3")
                       .arg(quoteIdent(table.name), sets.join(QStringLiteral(", ")))
                       .arg(names.size() + 1);
        }
    }
    const QString q = text;
    qint64 rowid = 0;
    if (adding) {
        StmtGuard g(db, db->acquire(q, d->source));
        bindList(g.get(), vals, kRecordsetSource);
        db->changes = db->run(g.get(), kRecordsetSource);
        rowid = sqlite3_last_insert_rowid(db->db);
        d->reread(rowid, -1);
        d->rowids.push_back(rowid);
        ++d->rows;
        d->pos = d->rows - 1;
        d->rowOfIdValid = false;
    } else {
        rowid = d->rowids[size_t(d->pos)];
        if (!vals.isEmpty()) {
            vals << QVariant(qlonglong(rowid));
            StmtGuard g(db, db->acquire(q, d->source));
            bindList(g.get(), vals, kRecordsetSource);
            db->changes = db->run(g.get(), kRecordsetSource);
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
    d->finishForward();
    d->closed = true;
    d->store.clear();
    d->rowids.clear();
    d->rows = 0;
    d->cancelEdit();
}


// ---------------------------------------------------------------------------------------------
// Opening recordsets

namespace {

QString notFoundText(const QString &name)
{
    return QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and that its name is "
                          "spelled correctly.").arg(name);
}

std::unique_ptr<Recordset::Impl> makeRecordset(const DatabasePtr &owner, Database::Impl *d, const QString &source, RecordsetType type,
                           const QVariantList &params, const QVariantMap &named, bool byName,
                           const QString &errorSource)
{
    d->ensureOpen(kDatabaseSource);
    d->checkSchema(errorSource);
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
        if (type == RecordsetType::Dynaset)
            impl->setUpUpdatable();
        impl->cols.clear();
        impl->load();
    }
    return impl;
}

}  // namespace

RecordsetPtr Database::openRecordset(const QString &source, RecordsetType type, const QVariantList &params)
{
    return RecordsetPtr(new Recordset(makeRecordset(shared_from_this(), d.get(), source, type, params, {}, false, kDatabaseSource)));
}

RecordsetPtr Database::openRecordset(const QString &source, RecordsetType type, const QVariantMap &named)
{
    return RecordsetPtr(new Recordset(makeRecordset(shared_from_this(), d.get(), source, type, {}, named, true, kDatabaseSource)));
}

RecordsetPtr QueryDef::openRecordset(RecordsetType type)
{
    auto *db = d->owner->impl();
    return RecordsetPtr(new Recordset(makeRecordset(d->owner, db, d->sql,
                                                    type == RecordsetType::Table ? RecordsetType::Dynaset : type, {},
                                                    d->values, true, kQueryDefSource)));
}

}  // namespace dao
