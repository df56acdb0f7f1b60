// Recordsets: reading rows into the row store, moving, seek and find, and opening them over
// SQL, tables and saved queries. Editing: DaoRecordsetEdit.cpp.
#include "platform/database/DaoRecordsetImpl.h"

#include <cmath>
#include <cstring>

namespace dao {

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Recordset::~Recordset() = default;

bool Recordset::eof() const
{
    // A closed recordset reports both ends at once, so a loop that tests either one stops instead
    // of touching released rows.
    if (d->closed)
        return true;
    if (d->type == RecordsetType::ForwardOnly)
        return d->fwdDone;
    // For loaded rows the position runs from 0 to rows - 1; a position equal to rows means past
    // the last one, which is also where a failed seek leaves it.
    return d->rows == 0 || d->pos >= d->rows;
}

bool Recordset::bof() const
{
    if (d->closed)
        return true;
    // A forward read has no position before its first row, so this is true just when the read
    // ended without yielding any row.
    if (d->type == RecordsetType::ForwardOnly)
        return d->fwdDone && d->visited == 0;
    return d->rows == 0 || d->pos < 0;
}

int Recordset::recordCount() const
{
    // A forward read knows only the rows it has passed so far, so its count grows while reading;
    // the other kinds know the full count from the start.
    return d->type == RecordsetType::ForwardOnly ? d->visited : d->rows;
}

void Recordset::moveFirst()
{
    d->ensureUsable();
    if (d->type == RecordsetType::ForwardOnly) {
        // A forward read cannot go back. The call is accepted while the first row is still
        // current, and also on an empty result, where the loaded kinds raise NoCurrentRecord
        // instead.
        if (d->visited > 1 || (d->fwdDone && d->visited > 0))
            fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
        return;
    }
    d->cancelEdit();
    if (d->rows == 0)
        fail(err::NoCurrentRecord, kRecordsetSource, failureText(err::NoCurrentRecord));
    d->pos = 0;
    d->onDeleted = false;
}

void Recordset::moveNext()
{
    d->ensureUsable();
    d->cancelEdit();
    // Stepping from the last row to the end is allowed; a further step from the end is an error.
    if (eof())
        fail(err::NoCurrentRecord, kRecordsetSource, failureText(err::NoCurrentRecord));
    if (d->type == RecordsetType::ForwardOnly) {
        d->stepForward();
        return;
    }
    if (d->onDeleted)
        d->onDeleted = false;   // the row after the deleted one already stands at this position
    else
        ++d->pos;
}

void Recordset::moveTo(int row)
{
    d->needScrollable();
    d->cancelEdit();
    // Rows count from 0, so with 5 rows the valid targets are 0 to 4. The end position itself
    // cannot be reached this way.
    if (row < 0 || row >= d->rows)
        fail(err::NoCurrentRecord, kRecordsetSource, failureText(err::NoCurrentRecord));
    d->pos = row;
    d->onDeleted = false;
}

int Recordset::absolutePosition() const
{
    if (!d->hasCurrent())
        return -1;
    // The visited count already includes the current row, so the first row of a forward read gives
    // 1 - 1 = 0, matching the zero-based position of loaded rows.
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
    // A pending edit is read from its buffer, so values set but not yet saved are visible. This
    // has to come before the current-row check, because an addition can be under way in a table
    // with no rows at all.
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

void Recordset::setIndex(const QString &indexName)
{
    d->ensureUsable();
    if (d->type != RecordsetType::Table)
        fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
    const QString name = bareName(indexName);
    QStringList columns;
    // "PrimaryKey" is accepted as a name for the table's key whether or not SQLite has an index
    // called that, so its columns come from the table description.
    if (name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0) {
        columns = d->table->primaryKey;
    } else {
        QString found;
        {
            // Searching the index list of this one table rejects an index that belongs to another
            // table. The spelling SQLite holds is kept in found and used for the next lookup.
            StmtGuard g(d->db, d->db->acquire(QStringLiteral("SELECT name FROM pragma_index_list(?1) "
                                                             "WHERE name = ?2 COLLATE NOCASE"), d->source));
            bindValue(g.get(), 1, d->table->name);
            bindValue(g.get(), 2, name);
            if (sqlite3_step(g.get()) == SQLITE_ROW)
                found = columnText(g.get(), 0);
        }
        if (found.isEmpty())
            fail(kNotAnIndex, kRecordsetSource, QStringLiteral("'%1' is not an index in this table.").arg(name));
        // Column order matters: seek pairs its keys with these columns by position, and the rows
        // are sorted by them.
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

// Finds the nearest row by asking SQLite for a row id and then locating that id among the loaded
// rows. With an index on Country, City and the single key "NO", the operator ">=" compares Country
// with ?1, orders by Country, City, _rowid_ and takes the first row.
void Recordset::seek(const QString &op, const QVariantList &keys)
{
    d->ensureUsable();
    if (d->type != RecordsetType::Table)
        fail(kNotSupported, kRecordsetSource, QStringLiteral("Operation is not supported for this type of object."));
    static const QStringList ops{QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                                 QStringLiteral(">=")};
    const QString o = op.trimmed();
    QStringList columns = d->indexColumns;
    // A table opened without key columns is sought by its row id.
    if (columns.isEmpty())
        columns << QStringLiteral("_rowid_");
    // Fewer keys than columns are allowed and compare the leading columns; more keys than columns
    // have nothing to pair with.
    if (!ops.contains(o) || keys.isEmpty() || keys.size() > columns.size())
        fail(kInvalidArgument, kRecordsetSource, QStringLiteral("Invalid argument."));
    d->cancelEdit();
    QStringList lhs, rhs, order;
    // For "<" and "<=" the wanted row is the closest one below the key, so the order is reversed.
    // Among 10, 20 and 30, seeking "<" 30 must give 20; ascending order would give 10.
    const bool backward = o.startsWith(QLatin1Char('<'));
    for (int k = 0; k < columns.size(); ++k) {
        const QString c = columns[k] == QLatin1String("_rowid_") ? columns[k] : quoteIdent(columns[k]);
        if (k < keys.size()) {
            lhs << c;
            rhs << QStringLiteral("?%1").arg(k + 1);
        }
        // All index columns go into the order, including those without a key, so that a partial
        // key lands on the first row in index order, or on the last one for a backward seek.
        order << c + (backward ? QStringLiteral(" DESC") : QString());
    }
    // The row id breaks ties, so rows with equal keys give the same answer each time.
    order << (backward ? QStringLiteral("_rowid_ DESC") : QStringLiteral("_rowid_"));
    const QString q = QStringLiteral("SELECT _rowid_ FROM %1 WHERE (%2) %3 (%4) ORDER BY %5 LIMIT 1")
                          .arg(quoteIdent(d->table->name), lhs.join(QStringLiteral(", ")), o,
                               rhs.join(QStringLiteral(", ")), order.join(QStringLiteral(", ")));
    qint64 rowid = 0;
    // Kept apart from rowid because 0 is a valid row id in SQLite and cannot stand for "nothing
    // found".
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
    // The query reads the table as it is now, while the recordset holds the rows loaded earlier. A
    // row found in the table but absent from the loaded rows, for instance one another connection
    // has just added, counts as no match.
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

// Scans the loaded rows from the top, wherever the current row is, and runs no SQL. On failure the
// position stays where it was, unlike seek, which moves to the end; a pending edit is dropped in
// both cases.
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
    // From here on eof and bof answer true from this flag, whatever position is left over.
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

// Turns a source into an opened recordset. SQL text is used as it is; a name is tried as a table
// first, then as a saved query, then as a view. A table therefore hides a saved query of the same
// name, while a saved query hides a view.
std::unique_ptr<Recordset::Impl> makeRecordset(const DatabasePtr &owner, Database::Impl *d, const QString &source, RecordsetType type,
                           const QVariantList &params, const QVariantMap &named, bool byName,
                           const QString &errorSource, std::shared_ptr<const Database::Impl::Guard> guard = nullptr)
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
    // Set before any statement is started below, so that a guarded read has its guard from the
    // beginning.
    impl->guard = std::move(guard);

    QString sql;
    if (looksLikeSql(source)) {
        sql = source;
    } else {
        const QString name = bareName(source);
        auto info = d->tableInfo(name, errorSource);
        if (info && !info->isView) {
            // Only a real table can be opened as type Table. It starts in primary key order, which
            // setIndex can later change through the same setUpTable call.
            if (type == RecordsetType::Table) {
                impl->setUpTable(info, info->primaryKey);
                return impl;
            }
            sql = QStringLiteral("SELECT * FROM %1").arg(quoteIdent(info->name));
        } else {
            sql = savedQuerySql(d, name, errorSource);
            // Null means no saved query has this name. If info is set it must be a view here,
            // since tables were dealt with above, and it is read like a table; otherwise the name
            // is unknown.
            if (sql.isNull()) {
                if (!info)
                    fail(err::TableNotFound, errorSource, notFoundText(name));
                sql = QStringLiteral("SELECT * FROM %1").arg(quoteIdent(info->name));
            }
        }
    }
    // Reached with type Table when the source was SQL text, a saved query or a view. The local
    // variable changes along with the field because the branches below test it.
    if (type == RecordsetType::Table)
        impl->type = type = RecordsetType::Dynaset;   // a query read as a table is read as a dynaset
    impl->sql = sql;
    // A forward read is started and then stepped row by row by moveNext; the other kinds load
    // their rows before the recordset is returned.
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

// Differs from the list overload in setting byName, so the values are matched to the statement's
// parameters by name instead of position.
RecordsetPtr Database::openRecordset(const QString &source, RecordsetType type, const QVariantMap &named)
{
    return RecordsetPtr(new Recordset(makeRecordset(shared_from_this(), d.get(), source, type, {}, named, true, kDatabaseSource)));
}

RecordsetPtr Database::openGuarded(const QString &sql, const QVariantList &params, const ReadingRights &rights)
{
    // A SELECT, which writes nothing by itself (a name would open a table or a saved query
    // unguarded; the engine's own checks while it compiles one are told apart by that).
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\b"), QRegularExpression::CaseInsensitiveOption);
    // The word boundary keeps a name such as "Selected" from passing as a SELECT. A statement that
    // begins with WITH or with a comment is refused as well.
    if (!select.match(sql).hasMatch())
        fail(err::Syntax, kDatabaseSource, QStringLiteral("Invalid SQL statement: a guarded read takes a SELECT."));
    auto guard = std::make_shared<Impl::Guard>();
    // Names enter the sets in lower case, and table names also pass through bareName; whatever is
    // looked up in them has to be brought to the same form.
    for (const QString &t : rights.tables)
        guard->tables.insert(bareName(t).toLower());
    for (const QString &f : rights.functions)
        guard->functions.insert(f.toLower());
    return RecordsetPtr(new Recordset(makeRecordset(shared_from_this(), d.get(), sql, RecordsetType::ForwardOnly, params,
                                                    {}, false, kDatabaseSource, std::move(guard))));
}

// Opens the stored SQL with the parameter values set so far; they are copied in, so a later
// setParameter affects the next opening and not this recordset. Type Table becomes Dynaset because
// a query has no index to seek on, and opening errors are reported as coming from the query
// definition.
RecordsetPtr QueryDef::openRecordset(RecordsetType type)
{
    auto *db = d->owner->impl();
    return RecordsetPtr(new Recordset(makeRecordset(d->owner, db, d->sql,
                                                    type == RecordsetType::Table ? RecordsetType::Dynaset : type, {},
                                                    d->values, true, kQueryDefSource)));
}

}  // namespace dao
