/*
 * Carries one record's rows into T_Delivery inside a transaction that undoes itself unless
 * committed. A writer opens a RecordTransaction, obtains the table's columns from
 * DeliveryColumns::of, fills a DeliveryRow and writes it, calling clearSelectionOnce before each
 * row. Values are converted to their column's form when set, and write turns the set columns into
 * an INSERT or an UPDATE. The SQL text is kept in DeliveryColumns, so rows that set the same
 * columns share it. Failures travel as NlError, which showRecordFailure puts before the clerk.
 */
#include "RecordWriting.h"
#include "common/ErrorHandling.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "platform/ui/MsgBox.h"
#include <algorithm>

namespace Jorv_GetData {

// The flag is held by reference and changed later, so the caller's variable must outlive this
// object.
RecordTransaction::RecordTransaction(dao::Database &db, bool &selectionCleared)
    : m_db(db), m_selectionCleared(selectionCleared)
{
    m_db.beginTrans();
    m_open = true;
}

RecordTransaction::~RecordTransaction()
{
    // Left open by a failure: undone here, and the failure being reported is the one that matters.
    if (m_open)
        vb::resumeNext([&] { rollback(); });
}

void RecordTransaction::clearSelectionOnce()
{
    // Later rows and records of the run stop here; clearing again would unmark the rows the run
    // has already written.
    if (m_selectionCleared)
        return;
    m_selectionCleared = true;
    m_clearedHere = true;
    // Written "<> 0" so that the partial index of the marked rows serves it.
    m_db.execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
    // A row this program marked and another program cleared since is not among those: the list
    // would still show it beside the new rows. This program's own marks are cleared whole.
    m_ownMarksBefore = m_db.ownFlags();
    // Emptied only after the copy is taken, because rollback() puts that copy back.
    m_db.setOwnFlags({});
}

void RecordTransaction::commit()
{
    m_db.commitTrans();
    // Reached only when the commit succeeded; if it throws, m_open stays true and the destructor
    // rolls back.
    m_open = false;
}

void RecordTransaction::rollback()
{
    // Closed first, so a rollback that throws is not tried a second time by the destructor.
    m_open = false;
    // The run's flag is a plain variable that no database rollback restores. It and the marks are
    // put back before the database call, so they are right even if that call throws.
    if (m_clearedHere) {
        m_selectionCleared = false;
        m_db.setOwnFlags(m_ownMarksBefore);
    }
    m_db.rollback();
}

namespace {

const QString kRecordsetSource = QStringLiteral("DAO.Recordset");

bool isWholeType(int type)
{
    // Bool is left out on purpose: stored() handles it separately, since True becomes -1 in a
    // number column, not 1.
    switch (type) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A column name as SQL text: in double quotes, a quote in it doubled.
QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

std::shared_ptr<const DeliveryColumns> DeliveryColumns::of(dao::Database &db)
{
    // Kept with the connection it was read from: a connection opened later (at the same address
    // or not) reads its own.
    thread_local std::weak_ptr<dao::Database> lastDb;
    thread_local std::shared_ptr<const DeliveryColumns> last;
    // An expired weak_ptr locks to null, which never equals &db, so a new connection at a reused
    // address still gets its own columns.
    if (!last || lastDb.lock().get() != &db) {
        last = std::make_shared<const DeliveryColumns>(db);
        lastDb = db.weak_from_this();
    }
    return last;
}

DeliveryColumns::DeliveryColumns(dao::Database &db)
{
    // The condition is false for every row, so only the column descriptions come back.
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE 0"), dao::RecordsetType::Snapshot);
    const int n = rs->fieldCount();
    m_forms.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        m_names << rs->fieldName(i);
        m_index.insert(m_names.last().toLower(), i);
        m_forms[size_t(i)] = dao::declaredType(rs->fieldType(i));
    }
}

int DeliveryColumns::indexOf(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

QVariant DeliveryColumns::stored(int at, const QVariant &value) const
{
    // A null of any type becomes the same untyped Null, before the type tests below could convert
    // it to 0 or False.
    if (value.isNull())
        return QVariant();
    using Kind = dao::DeclaredType::Form;
    // There is no range check here: at must be a place that indexOf found. DeliveryRow::set keeps
    // -1 away.
    const dao::DeclaredType &form = m_forms[size_t(at)];
    const bool isDecimal = value.userType() == qMetaTypeId<Decimal>();
    const int type = value.typeId();
    switch (form.form) {
    case Kind::Exact:
        // With two declared places, 1.239 is stored as 1.24.
        if (isDecimal)
            return QVariant::fromValue(value.value<Decimal>().roundedEven(form.scale));
        if (type == QMetaType::Bool)
            return QVariant::fromValue(Decimal(value.toBool() ? -1 : 0));
        if (isWholeType(type))
            return QVariant::fromValue(Decimal(value.toLongLong()));
        break;
    case Kind::Whole:
        // At scale 0 the mantissa is the whole number itself: 12.7 is rounded to 13 and stored as
        // 13.
        if (isDecimal)
            return qlonglong(value.value<Decimal>().roundedEven(0).mantissa());
        if (type == QMetaType::Bool)
            return qlonglong(value.toBool() ? -1 : 0);
        if (isWholeType(type))
            return qlonglong(value.toLongLong());
        break;
    case Kind::YesNo:
        if (isDecimal)
            return !value.value<Decimal>().isZero();
        if (isWholeType(type))
            return value.toLongLong() != 0;
        break;
    case Kind::Date:
        // The date's stored text, bound as the layer binds a date: made once for a value that several
        // columns or rows take.
        if (type == QMetaType::QDate && value.toDate().isValid())
            return dao::toStoredDate(value.toDate());
        if (type == QMetaType::QDateTime && value.toDateTime().isValid())
            return dao::toStoredDate(value.toDateTime());
        break;
    case Kind::Other:
        if (type == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    }
    // Already in the column's form (what the writers give, and what a row read from the table holds).
    return value;
}

// Keeps a reference only, so the caller must hold the pointer from DeliveryColumns::of for as long
// as the row is used.
DeliveryRow::DeliveryRow(const DeliveryColumns &columns)
    : m_columns(columns), m_values(size_t(columns.size())), m_set(size_t(columns.size()), 0)
{
}

void DeliveryRow::clear()
{
    // The old values stay in m_values; value() and write() look at m_set first, so they are not
    // seen again.
    std::fill(m_set.begin(), m_set.end(), 0);
}

void DeliveryRow::set(int at, const QVariant &value)
{
    // A place of -1 skips the conversion, which would index outside m_forms, and goes on to
    // setStored to raise the error.
    setStored(at, at < 0 ? value : m_columns.stored(at, value));
}

void DeliveryRow::setStored(int at, const QVariant &value)
{
    if (at < 0)
        throw NlError(dao::err::ItemNotFound, kRecordsetSource, QStringLiteral("Item not found in this collection."));
    m_values[size_t(at)] = value;
    m_set[size_t(at)] = 1;
}

void DeliveryRow::write(dao::Database &db, const QVariant &idData)
{
    QVariantList values;
    values.reserve(qsizetype(m_set.size()) + 1);
    // Values are gathered in column order, and the names below by the same test in the same order,
    // so each placeholder meets its own value.
    for (size_t i = 0; i < m_set.size(); ++i)
        if (m_set[i])
            values << m_values[i];
    const bool adding = idData.isNull();
    // Inserts and updates are remembered separately, so a record that alternates between them does
    // not rebuild the text each time.
    std::vector<char> &lastSet = adding ? m_columns.m_insertSet : m_columns.m_updateSet;
    QString &statement = adding ? m_columns.m_insert : m_columns.m_update;
    // The text depends on which columns are set, not on their values: a second row setting the
    // same columns skips the building.
    if (statement.isEmpty() || lastSet != m_set) {
        QStringList names;
        for (size_t i = 0; i < m_set.size(); ++i)
            if (m_set[i])
                names << quoted(m_columns.name(int(i)));
        // With no column set, an empty list would not be valid SQL, so the insert takes the
        // defaults and the update assigns IDData to itself, which still counts the row if it
        // exists. Otherwise the update joins names with " = ?, ": columns a and b give "a" = ?,
        // "b" = ?.
        if (adding && names.isEmpty())
            statement = QStringLiteral("INSERT INTO T_Delivery DEFAULT VALUES");
        else if (adding)
            statement = QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")),
                                 QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        else if (names.isEmpty())
            statement = QStringLiteral("UPDATE T_Delivery SET IDData = IDData WHERE IDData = ?");
        else
            statement = QStringLiteral("UPDATE T_Delivery SET %1 = ? WHERE IDData = ?").arg(names.join(QStringLiteral(" = ?, ")));
        lastSet = m_set;
    }
    // Added last because the placeholder of the WHERE clause follows those of the SET list.
    if (!adding)
        values << idData;
    // An update that touched no row means the row is gone; raising it here lets the whole record
    // be undone.
    if (db.execute(statement, values) == 0 && !adding)
        throw NlError(dao::err::NoCurrentRecord, kRecordsetSource, dao::failureText(dao::err::NoCurrentRecord));
}

QVariant storedDeliveryValue(dao::Database &db, const QVariant &idData, const QString &column)
{
    auto rs = db.openRecordset(QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(quoted(column)),
                               dao::RecordsetType::Snapshot, {idData});
    if (rs->eof())
        throw NlError(dao::err::NoCurrentRecord, kRecordsetSource, dao::failureText(dao::err::NoCurrentRecord));
    return rs->field(0);
}

QString recordFailureText(const NlError &error)
{
    return QString::number(error.number()) + QStringLiteral(" : ") + error.description()
        + QStringLiteral("\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。");
}

// Only shows the text; undoing the rows is the work of RecordTransaction.
void showRecordFailure(const NlError &error, const QString &title)
{
    tellClerk(recordFailureText(error), vbmsg::vbExclamation | vbmsg::vbOKOnly, title);
}

}  // namespace Jorv_GetData
