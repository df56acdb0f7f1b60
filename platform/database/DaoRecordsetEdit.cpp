// Recordsets: values assigned to fields, converted as the old engine converted them, and new and
// changed rows written back to their table; deletions.
#include "platform/database/DaoRecordsetImpl.h"

#include <cmath>
#include <cstring>

namespace dao {

namespace {

// Bool and Decimal are left out on purpose: callers handle them separately, since True counts as
// -1 and a Decimal must keep its decimals.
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
    // The time patterns come before the date-only ones, and each pattern must match the whole
    // text.
    for (const char *f : {"yyyy/MM/dd H:mm:ss", "yyyy/MM/dd H:mm", "yyyy/M/d H:mm:ss"}) {
        dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    for (const char *f : {"yyyy/MM/dd", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        // A date without a time means midnight, so "2024/3/1" becomes 1 March 2024, 00:00.
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    // An invalid date tells the caller that the text could not be read.
    return {};
}

std::optional<Decimal> toDecimal(const QVariant &v, int scale)
{
    // Decimal is a type registered at run time, so its id is not a constant and cannot be a case
    // label in the switch below.
    if (v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().roundedEven(scale);
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True is -1, as in the Integer and Double conversions of coerce; a find for True
        // therefore matches -1 and not 1.
        return Decimal(v.toBool() ? -1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble(), scale);
    case QMetaType::QString: {
        const QByteArray t = v.toString().toUtf8();
        return decimalFromText(t.constData(), int(t.size()), scale);
    }
    default:
        // Whole numbers only: Double and Float were taken by their own cases above and do not lose
        // their fraction here.
        if (isNumberType(v.typeId()))
            return Decimal(v.toLongLong()).roundedEven(scale);
        return std::nullopt;
    }
}

// Being noreturn, it can end a case in coerce without a return or break after it, and control
// cannot run on into the next case.
[[noreturn]] void mismatch(const Column &c)
{
    fail(err::TypeMismatch, kRecordsetSource,
         QStringLiteral("Data type conversion error: the value does not fit field '%1'.").arg(c.name));
}

}  // namespace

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
        // Once rounded to no decimals, the mantissa is the whole number itself.
        if (isDecimal)
            return qlonglong(v.value<Decimal>().roundedEven(0).mantissa());
        if (v.typeId() == QMetaType::Bool)
            return qlonglong(v.toBool() ? -1 : 0);
        // Has to stand before the isNumberType test, which accepts Double and Float too and would
        // bypass both the rounding and the range check. With ties going to even, 2.5 becomes 2 and
        // 3.5 becomes 4.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double r = std::nearbyint(v.toDouble());   // to nearest, ties to even
            // Written as a negated range so that NaN, for which every comparison is false, is
            // rejected too. The limits lie just inside the 64-bit range of about 9.22e18, beyond
            // which the cast would be undefined.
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
        // Text may be True, Yes, False or No in any case, or a number, where anything but zero is
        // true: "0" gives false and "-1" gives true. Other text is a mismatch.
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
        // Dates are taken from date values or readable text; a number is not read as a day count
        // and ends in the mismatch below.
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
        // Rounded to the column's own scale at assignment, so the value read back before saving
        // already has the column's number of decimals.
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
        // Text that is not a number leaves ok false and ends as a mismatch, instead of being
        // stored as 0.
        if (ok)
            return n;
        mismatch(c);
    }
    // These kinds take the value just as it was given.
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
    // One numeric side is enough: the other is converted, so the number 5 matches the text "5".
    // Both sides are brought to 8 decimals, which lets a Double 0.1 equal a Decimal 0.1.
    if (aNum || bNum) {
        auto da = toDecimal(a, 8), db = toDecimal(b, 8);
        if (da && db)
            return *da == *db;
        // No fallback to comparing as text: a number against "abc", or against a date, is simply
        // not equal.
        return false;
    }
    const bool aDate = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool bDate = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    // Applies when at least one side is a real date; text on the other side is parsed. Two texts
    // that both look like dates are compared as plain text below.
    if (aDate || bDate) {
        const QDateTime x = aDate ? a.toDateTime() : parseDateText(a.toString());
        const QDateTime y = bDate ? b.toDateTime() : parseDateText(b.toString());
        // Unreadable text gives an invalid date, which must not count as a match.
        return x.isValid() && x == y;
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// Reads one row of the base table again (after a write) into row `at` (appended when -1).
void Recordset::Impl::reread(qint64 rowid, int at)
{
    // Built on the first use and kept for later writes through this recordset.
    if (rereadSql.isEmpty())
        rereadSql = rereadText(*table, tableColumn);
    StmtGuard g(db, db->acquire(rereadSql, source));
    sqlite3_bind_int64(g.get(), 1, rowid);
    const int rc = sqlite3_step(g.get());
    // The row is known to exist before the store is touched, so a failure here leaves the loaded
    // rows as they were.
    if (rc == SQLITE_DONE)
        fail(kRecordDeleted, kRecordsetSource, QStringLiteral("Record is deleted."));
    if (rc != SQLITE_ROW)
        failSqlite(db->db, rc, source);
    // The values come from the table and not from the edit buffer, so column defaults and changes
    // made by triggers show up in the recordset.
    store.beginRow();
    for (int i = 0; i < n(); ++i)
        putColumn(store, g.get(), i, cols[size_t(i)]);
    store.endRow(at);
}

// The next auto number of the table, reserved at once so that no other connection takes it and
// a cancelled addition never gives its number away (numbers are never reused).
qint64 Recordset::Impl::reserveAutoNumber()
{
    // Inside a transaction that is already open, the reservation joins it and is kept or undone
    // along with it; SQLite does not nest BEGIN.
    const bool own = db->depth == 0;
    // IMMEDIATE takes the write lock before the highest number is read. With a plain BEGIN two
    // connections could read the same maximum and arrive at the same number.
    if (own)
        db->exec("BEGIN IMMEDIATE", source);
    try {
        qint64 next = 0;
        {
            // Takes the higher of the recorded sequence and the largest row id in use. With a
            // sequence of 41 and a largest row id of 57 the next number is 58; an empty table with
            // no sequence entry gives 0 + 1 = 1.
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
            // SQLite adds a table's sqlite_sequence entry at its first insert, so a table that has
            // had none offers nothing to update and the entry is created here.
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
        // SQLite may already have rolled back by itself after a serious error, in which case there
        // is no transaction left to end. The plain call ignores its own result, so the first error
        // is the one passed on.
        if (own && !sqlite3_get_autocommit(db->db))
            sqlite3_exec(db->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Recordset::addNew()
{
    d->needUpdatable();
    d->cancelEdit();
    d->buffer.assign(size_t(d->n()), QVariant());
    // Fields left unmarked stay out of the INSERT, so the table's defaults apply to them instead
    // of NULL.
    d->dirty.assign(size_t(d->n()), 0);
    for (int i = 0; i < d->n(); ++i) {
        // The auto number is fetched now and not at update, so a caller can read it and use it in
        // related rows before this one is saved. It is marked dirty so that the INSERT writes this
        // very number.
        if (d->tableColumn[size_t(i)] == d->table->rowidAlias) {
            d->buffer[size_t(i)] = qlonglong(d->reserveAutoNumber());
            d->dirty[size_t(i)] = 1;
        }
    }
    // Set last: if reserving the number fails, the recordset is not left in a half-started
    // addition. The current position does not move until update succeeds.
    d->mode = Impl::Mode::Add;
}

void Recordset::edit()
{
    d->needUpdatable();
    d->needCurrent();
    d->cancelEdit();
    d->buffer.clear();
    // The whole row is copied so that field can read any column from the buffer during the edit,
    // while nothing is marked as changed yet.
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
    // Converted before anything is stored or marked, so a mismatch leaves the field's earlier
    // value and dirty flag intact.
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
    // The marker keeps an INSERT and an UPDATE of the same columns from sharing one cached text.
    key += adding ? "\x01" : "\x02";
    QVariantList vals;
    for (int i = 0; i < d->n(); ++i) {
        if (!d->dirty[size_t(i)])
            continue;
        const int column = d->tableColumn[size_t(i)];
        // Each column number takes two bytes, the low 7 bits first and then the rest with the top
        // bit set. Column 5 gives 05 80 and column 200 gives 48 81 in hexadecimal.
        key += char(column & 0x7F);
        key += char((column >> 7) | 0x80);
        // Collected in field order, the same order in which the names are gathered below, so the
        // values fit the numbered parameters even when the text comes from the cache.
        vals << d->buffer[size_t(i)];
    }
    // A full cache is emptied outright, but not when the wanted text is already in it. This must
    // happen before the reference below is taken, as clearing would leave that reference dangling.
    if (db->writeTexts.size() >= Database::Impl::kStatementFactsSize && !db->writeTexts.contains(key))
        db->writeTexts.clear();
    QString &text = db->writeTexts[key];
    if (text.isEmpty()) {
        QStringList names;
        for (int i = 0; i < d->n(); ++i)
            if (d->dirty[size_t(i)])
                names << quoteIdent(table.columns[size_t(d->tableColumn[size_t(i)])].name);
        if (adding) {
            // An empty column list is not valid in an SQLite INSERT, so a row with no field set
            // needs this form.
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
            // With fields A and B changed the text reads SET A = ?1, B = ?2 WHERE _rowid_ = ?3;
            // the row id goes in as the last value.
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
        // Read straight after the INSERT, since a later insert on the same connection would
        // replace it.
        rowid = sqlite3_last_insert_rowid(db->db);
        // Reads the saved row into the store first; if that fails, rowids and the row count have
        // not grown and still agree with the store.
        d->reread(rowid, -1);
        d->rowids.push_back(rowid);
        ++d->rows;
        d->pos = d->rows - 1;
        // The new row is not in the row id lookup that seek uses. It stands at the end of the
        // loaded rows whatever the index order is.
        d->rowOfIdValid = false;
    } else {
        rowid = d->rowids[size_t(d->pos)];
        // With no field set there is nothing to write, yet the row is still read again below and
        // shows its present values.
        if (!vals.isEmpty()) {
            vals << QVariant(qlonglong(rowid));
            StmtGuard g(db, db->acquire(q, d->source));
            bindList(g.get(), vals, kRecordsetSource);
            db->changes = db->run(g.get(), kRecordsetSource);
            // The UPDATE ran but matched nothing, so the row has gone from the table since it was
            // loaded.
            if (db->changes == 0)
                fail(kRecordDeleted, kRecordsetSource, QStringLiteral("Record is deleted."));
        }
        d->reread(rowid, d->pos);
    }
    d->onDeleted = false;
    // Reached only when the write and the reread have succeeded. After an error the mode and
    // buffer stay as they were, so the caller can correct a value and call update again, or
    // cancel.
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
        // A failed DELETE throws here, before the loaded rows are touched. A row that is already
        // gone gives 0 changes and no error, and is dropped from the loaded rows all the same.
        d->db->changes = d->db->run(g.get(), kRecordsetSource);
    }
    // The store, rowids and rows must shrink together, because each position is used to index both
    // the store and rowids.
    d->store.erase(d->pos);
    d->rowids.erase(d->rowids.begin() + d->pos);
    --d->rows;
    d->rowOfIdValid = false;
    // The position stays put while the following rows move up. After deleting position 2 of 5
    // rows, the former row 3 stands at 2, and moveNext lands on it by clearing this flag. After
    // deleting the last row, the position equals the new count and eof is true.
    d->onDeleted = true;
}

bool Recordset::isEditing() const { return d->mode != Impl::Mode::None; }

}  // namespace dao
