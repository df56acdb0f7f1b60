/*
 * Turns rows of the item dictionary and the user's saved column choice into the list's layout and
 * the column editor's readings, and turns cell values into display text. The attribute code of an
 * item decides both its kind and its format; formatValue later combines the two with a value,
 * converting through numberOf or dateOf and falling back to plainText. The loaders read snapshots
 * through the passed database and keep nothing between calls. A layout saved by writeFields is
 * therefore seen only when the loaders run again.
 */
#include "DeliveryColumns.h"
#include "common/Decimal.h"
#include "common/VbConv.h"
#include <optional>

namespace Jorv_DataView {

namespace {

// The inner join drops an S_Fields row whose ItemNo has no dictionary entry. The text ends inside
// the WHERE clause, so each caller appends its own ORDER BY and binds HiddenItem to the one
// placeholder.
const QString kChosenSelect = QStringLiteral(
    "SELECT S_Fields.SequenceFields, S_Fields.SortSeq, M_ItemDefinition.ItemName,"
    " M_ItemDefinition.ItemNo AS FieldName, M_ItemDefinition.ItemAttribute,"
    " M_ItemDefinition.ItemLength, M_ItemDefinition.ItemLengthDecimal"
    " FROM M_ItemDefinition INNER JOIN S_Fields ON M_ItemDefinition.ItemNo = S_Fields.ItemNo"
    " WHERE M_ItemDefinition.ItemNo <> ?");

QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

std::optional<Decimal> numberOf(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>();
    switch (v.userType()) {
    case QMetaType::Bool:
        // True counts as -1, as in Visual Basic, so a format of "#,##0" shows it as -1 and not 1.
        return Decimal(v.toBool() ? -1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Decimal(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble(), 4);
    case QMetaType::QString:
        return Decimal::parse(v.toString());
    default:
        return std::nullopt;
    }
}

QDateTime dateOf(const QVariant &v)
{
    if (v.userType() == QMetaType::QDateTime)
        return v.toDateTime();
    // A date without a time becomes the start of its day, so it can also go through a format that
    // shows hours and minutes.
    if (v.userType() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.userType() == QMetaType::QString)
        return dao::fromStoredDate(v.toString());
    // Any other type gives an invalid QDateTime, which formatValue detects with isValid before it
    // formats.
    return {};
}

QString plainText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.userType()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QDateTime:
        return vb::GeneralDate(v.toDateTime());
    case QMetaType::QDate:
        return vb::ShortDate(v.toDate());
    default:
        return vb::CStr(v);
    }
}

namespace {

// Reads by column name, so a query passed here must return ItemNo under the alias FieldName,
// besides ItemName and ItemAttribute.
EditorItem editorItem(const dao::Recordset &rs)
{
    EditorItem e;
    e.itemNo = text(rs.field(QStringLiteral("FieldName")));
    e.number = itemNumberText(e.itemNo);
    e.name = text(rs.field(QStringLiteral("ItemName")));
    e.attribute = text(rs.field(QStringLiteral("ItemAttribute")));
    return e;
}

}  // namespace

QString displayFormat(const QString &attribute, int decimals)
{
    if (attribute == QStringLiteral("9")) {
        QString f = QStringLiteral("#,##0");
        // Two decimals give "#,##0.00"; zero or a negative count leaves out the point as well, so
        // whole numbers don't end in a bare ".".
        if (decimals > 0)
            f += u'.' + QString(decimals, u'0');
        return f;
    }
    if (attribute == QStringLiteral("D"))
        return QStringLiteral("yyyy-mm-dd");
    // Minutes are written "nn" because "mm" already stands for the month in this format notation.
    if (attribute == QStringLiteral("DT"))
        return QStringLiteral("yyyy-mm-dd hh:nn");
    return {};
}

// Must recognise the same attributes as displayFormat. A kind without a format is shown as plain
// text, and a format with kind Text is ignored, because formatValue needs both.
ColumnKind kindOf(const QString &attribute)
{
    if (attribute == QStringLiteral("9"))
        return ColumnKind::Number;
    if (attribute == QStringLiteral("D"))
        return ColumnKind::Date;
    if (attribute == QStringLiteral("DT"))
        return ColumnKind::DateTime;
    return ColumnKind::Text;
}

QString formatValue(const ListColumn &column, const QVariant &value)
{
    if (value.isNull())
        return {};
    if (column.format.isEmpty())
        return plainText(value);
    switch (column.kind) {
    case ColumnKind::Number:
        // Text that holds no number yields no Decimal and is shown unchanged below, so bad data
        // stays visible instead of turning into 0 or a blank.
        if (const auto d = numberOf(value))
            return vb::FormatNumber(*d, column.format);
        return plainText(value);
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
        const QDateTime dt = dateOf(value);
        if (dt.isValid())
            return vb::FormatDate(dt, column.format);
        return plainText(value);
    }
    case ColumnKind::Text:
        break;
    }
    return plainText(value);
}

QString itemNumberText(const QString &itemNo)
{
    // Val stops at the first character that can't belong to a number: "F00170_02" loses its F,
    // reads as 170 and is padded to "00170". Items that differ only in the suffix thus share a
    // number, so ItemNo remains the key. An empty ItemNo gives 0 and so "XXXXX".
    const qint64 n = qint64(vb::Val(itemNo.mid(1)));
    if (n == 0)
        return QStringLiteral("XXXXX");
    return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

// Builds the layout in three steps: the chosen items in saved order, the leading column placed
// among them, then the sort keys, which come from a query of their own because their order is
// independent of the display order.
ColumnLayout loadListColumns(dao::Database &db)
{
    ColumnLayout layout;
    std::vector<ListColumn> items;
    {
        auto rs = db.openRecordset(kChosenSelect + QStringLiteral(" ORDER BY S_Fields.SequenceFields"),
                                   dao::RecordsetType::Snapshot, {HiddenItem});
        for (; !rs->eof(); rs->moveNext()) {
            ListColumn c;
            c.sqlColumn = text(rs->field(QStringLiteral("FieldName")));
            c.caption = text(rs->field(QStringLiteral("ItemName")));
            c.header = c.caption;
            c.attribute = text(rs->field(QStringLiteral("ItemAttribute")));
            const QVariant decimals = rs->field(QStringLiteral("ItemLengthDecimal"));
            c.format = displayFormat(c.attribute, decimals.isNull() ? 0 : decimals.toInt());
            c.kind = kindOf(c.attribute);
            const QVariant seq = rs->field(QStringLiteral("SequenceFields"));
            c.sequence = seq.isNull() ? 0 : seq.toInt();
            // Kept as the raw variant so that Null and 0 stay distinct; the sequence above folds
            // Null into 0.
            c.sortSeq = rs->field(QStringLiteral("SortSeq"));
            items.push_back(std::move(c));
        }
    }

    // Kind and format keep their defaults, Text and empty, so its values are shown as plain text.
    ListColumn lead;
    lead.sqlColumn = VantorColumn;
    lead.header = VantorHeader;
    lead.caption = VantorCaption;
    {
        // A saved layout keeps the leading column's position in a row of its own.
        auto rs = db.openRecordset(QStringLiteral("SELECT SequenceFields FROM S_Fields WHERE ItemNo = ?"),
                                   dao::RecordsetType::Snapshot, {VantorColumn});
        // With no row, or a Null position, the sequence stays 0 and the column goes to the front.
        if (!rs->eof() && !rs->field(0).isNull())
            lead.sequence = rs->field(0).toInt();
    }
    size_t at = 0;
    if (lead.sequence > 0) {
        // Relies on the items being in ascending sequence. With items at 1, 2 and 4 and a lead at
        // 3, the loop stops at index 2 and the lead lands before 4. On an equal sequence the lead
        // goes first; a position beyond the last item appends it.
        while (at < items.size() && items[at].sequence < lead.sequence)
            ++at;
    }
    items.insert(items.begin() + qsizetype(at), lead);
    layout.columns = std::move(items);

    // The condition SortSeq > 0 leaves out both Null and 0, the two ways a row can say that its
    // item is not a sort key.
    auto keys = db.openRecordset(QStringLiteral(
        "SELECT S_Fields.SortSeq, M_ItemDefinition.ItemNo AS FieldName"
        " FROM M_ItemDefinition INNER JOIN S_Fields ON M_ItemDefinition.ItemNo = S_Fields.ItemNo"
        " WHERE S_Fields.SortSeq > 0 ORDER BY S_Fields.SortSeq"), dao::RecordsetType::Snapshot);
    for (; !keys->eof(); keys->moveNext())
        layout.sortKeys << text(keys->field(QStringLiteral("FieldName")));
    return layout;
}

std::vector<EditorItem> loadUnchosenItems(dao::Database &db)
{
    std::vector<EditorItem> out;
    // The left join gives items without an S_Fields row a Null SequenceFields, and the IS NULL
    // test keeps them.
    auto rs = db.openRecordset(QStringLiteral(
        "SELECT M_ItemDefinition.ItemNo AS FieldName, M_ItemDefinition.ItemName,"
        " M_ItemDefinition.ItemAttribute, M_ItemDefinition.ItemLength, M_ItemDefinition.ItemLengthDecimal"
        " FROM M_ItemDefinition LEFT JOIN S_Fields ON M_ItemDefinition.ItemNo = S_Fields.ItemNo"
        " WHERE M_ItemDefinition.ItemNo <> ? AND S_Fields.SequenceFields IS NULL"
        " ORDER BY M_ItemDefinition.ItemNo"), dao::RecordsetType::Snapshot, {HiddenItem});
    for (; !rs->eof(); rs->moveNext())
        out.push_back(editorItem(*rs));
    return out;
}

std::vector<EditorItem> loadChosenItems(dao::Database &db)
{
    std::vector<EditorItem> out;
    auto rs = db.openRecordset(kChosenSelect + QStringLiteral(" ORDER BY S_Fields.SequenceFields"),
                               dao::RecordsetType::Snapshot, {HiddenItem});
    for (; !rs->eof(); rs->moveNext())
        out.push_back(editorItem(*rs));
    return out;
}

std::vector<SortCandidateRow> loadSortCandidates(dao::Database &db)
{
    std::vector<SortCandidateRow> out;
    // Descending order puts the sort keys ahead of rows with 0, but with the last key first:
    // precedences 1, 2, 3 are listed as 3, 2, 1, the reverse of sortKeys in ColumnLayout.
    auto rs = db.openRecordset(kChosenSelect + QStringLiteral(" ORDER BY S_Fields.SortSeq DESC, S_Fields.SequenceFields"),
                               dao::RecordsetType::Snapshot, {HiddenItem});
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant seq = rs->field(QStringLiteral("SortSeq"));
        out.push_back({text(rs->field(QStringLiteral("ItemName"))), seq.isNull() ? 0 : seq.toLongLong()});
    }
    return out;
}

// The rows must be the complete new layout, including one for VantorColumn if its position is to
// be kept, since anything not passed is lost. An empty vector clears the table, after which
// loadListColumns returns the leading column alone and no sort keys.
void writeFields(dao::Database &db, const std::vector<FieldRow> &rows)
{
    // Opened before the delete so that the old rows and their replacements change together; an
    // insert that fails leaves before commit is reached.
    dao::Transaction t(db);
    db.execute(QStringLiteral("DELETE FROM S_Fields"));
    // Sequence numbers are stored as given, not derived from the position in the vector, so the
    // caller must have numbered the rows.
    for (const FieldRow &r : rows)
        db.execute(QStringLiteral("INSERT INTO S_Fields (SequenceFields, ItemNo, SortSeq) VALUES (?, ?, ?)"),
                   {r.sequence, r.itemNo, r.sortSeq});
    t.commit();
}

}  // namespace Jorv_DataView
