// Saved queries: read by name from MSysQueries, their named parameters set and bound.
#include "platform/database/DaoInternal.h"

namespace dao {

// The SQL of a saved query, or a null string when there is none by that name.
QString savedQuerySql(Database::Impl *d, const QString &name, const QString &source)
{
    // Looked up first because SQLite refuses to compile a SELECT on a table that does not exist; a
    // database without MSysQueries simply has no saved queries.
    auto info = d->tableInfo(QStringLiteral("MSysQueries"), source);
    if (!info || info->isView)
        return {};
    StmtGuard g(d, d->acquire(QStringLiteral("SELECT SQL, Name FROM MSysQueries WHERE Name = ?1 COLLATE NOCASE"), source));
    bindValue(g.get(), 1, name);
    const int rc = sqlite3_step(g.get());
    if (rc == SQLITE_ROW) {
        QString sql = columnText(g.get(), 0);
        // Callers take a null string to mean "no such query", so a row that exists with a NULL SQL
        // column is returned as an empty, non-null string.
        return sql.isNull() ? QStringLiteral("") : sql;
    }
    if (rc != SQLITE_DONE)
        failSqlite(d->db, rc, source);
    return {};
}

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
    // Shares ownership of the database, which therefore outlives this query definition.
    impl->owner = shared_from_this();
    impl->name = bare;
    impl->sql = sql;
    {
        // Compiled just to list the parameters; it is not stepped, so getting a query definition
        // runs nothing.
        StmtGuard g(d.get(), d->acquire(sql, kQueryDefSource));
        const int count = sqlite3_bind_parameter_count(g.get());
        for (int i = 1; i <= count; ++i) {
            const char *p = sqlite3_bind_parameter_name(g.get(), i);
            // SQLite's name includes its prefix character, so ":Customer" is listed as "Customer".
            // A bare "?" has no name and is listed by its number, such as "?2".
            const QString pname = p ? QString::fromUtf8(p + 1) : QStringLiteral("?%1").arg(i);
            // ":id" and "@ID" are two parameters to SQLite but are listed once here.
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
        if (parameterKey(p) == key) {
            // Stored under the normalised key, so setting the parameter again in another spelling
            // replaces the value. Values stay set from one execute to the next.
            d->values.insert(key, value);
            return;
        }
    }
    fail(err::ItemNotFound, kQueryDefSource, QStringLiteral("Item not found in this collection: '%1'.").arg(name));
}

int QueryDef::execute()
{
    auto *db = d->owner->impl();
    StmtGuard g(db, db->acquire(d->sql, kQueryDefSource));
    bindMap(g.get(), d->values, kQueryDefSource);
    db->changes = db->run(g.get(), kQueryDefSource);
    return db->changes;
}


}  // namespace dao
