#pragma once
// What the two files of the recordset share: its state (Recordset::Impl) with the reading of its
// rows, and the facts kept per statement text. Reading, moving, seek and find, and opening:
// DaoRecordset.cpp; values assigned to fields and rows written back: DaoRecordsetEdit.cpp.
#include "platform/database/DaoInternal.h"
#include "platform/database/DaoRowStore.h"

#include <QRegularExpression>

#include <algorithm>

namespace dao {

constexpr qint32 kRecordDeleted = 3167, kInvalidArgument = 3001;

// Written in DaoRecordsetEdit.cpp.
QVariant coerce(const QVariant &v, const Column &c);
bool sameValue(const QVariant &a, const QVariant &b);

inline bool hasSetOperators(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\b(DISTINCT|GROUP\\s+BY|UNION|INTERSECT|EXCEPT)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

inline const QString kRowidName = QStringLiteral("__nalo_rowid");

// Keeps facts about a statement text; beyond the limit all those kept are forgotten first.
template <typename T>
std::shared_ptr<const T> remember(QHash<QString, std::shared_ptr<const T>> &known, const QString &sql, std::shared_ptr<T> facts)
{
    if (known.size() >= Database::Impl::kStatementFactsSize)
        known.clear();
    known.insert(sql, facts);
    return facts;
}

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

// The statement that reads the fields of one row of the table again by its rowid.
inline QString rereadText(const Database::Impl::TableInfo &table, const std::vector<int> &tableColumn)
{
    QStringList names;
    for (const int c : tableColumn)
        names << quoteIdent(table.columns[size_t(c)].name);
    return QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_ = ?1").arg(names.join(QStringLiteral(", ")), quoteIdent(table.name));
}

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
    // openGuarded: the rights the statement is compiled under, and whether it keeps the
    // connection's writes off (until its read ends).
    std::shared_ptr<const Database::Impl::Guard> guard;
    bool holdsWritesOff = false;

    ~Impl() { finishForward(); }

    int n() const { return int(cols.size()); }

    void finishForward()
    {
        if (fwd) {
            sqlite3_finalize(fwd);
            fwd = nullptr;
        }
        if (holdsWritesOff) {
            holdsWritesOff = false;
            // The read is over. Called from the destructor too, where a failure cannot be told: a
            // connection left read-only then fails its next write with 3027, which is.
            vb::resumeNext([&] { db->releaseWritesOff(); });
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
        if (guard) {
            db->holdWritesOff();
            holdsWritesOff = true;
        }
        try {
            ArmedGuard armed(db, guard.get());
            fwd = db->prepareOne(sql, source, false);
        } catch (const NlError &) {
            db->raiseRefusal(source);
            throw;
        }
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
        int rc;
        {
            // Stepping compiles the statement again after a change of the schema.
            ArmedGuard armed(db, guard.get());
            rc = sqlite3_step(fwd);
        }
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
        if (rc != SQLITE_DONE && guard)
            db->raiseRefusal(source);
        if (rc != SQLITE_DONE) {
            // The read ends once the failure's text is taken: giving writes back runs a statement of its own.
            struct Finish {
                Impl *read;
                ~Finish() { read->finishForward(); }
            } finish{this};
            failSqlite(db->db, rc, source);
        }
        finishForward();   // ends the read so writers and checkpoints are not held up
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
            fail(err::NoCurrentRecord, kRecordsetSource, failureText(err::NoCurrentRecord));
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

    // Written in DaoRecordsetEdit.cpp.
    void reread(qint64 rowid, int at);
    qint64 reserveAutoNumber();

    void cancelEdit()
    {
        mode = Mode::None;
        buffer.clear();
        dirty.clear();
    }
};

}  // namespace dao
