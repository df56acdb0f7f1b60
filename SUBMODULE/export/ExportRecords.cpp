/*
 * Turns one delivery row into the bytes of a fixed-length export record. BuildRecord walks the
 * field table that recordLayout picks for the kind and appends what fieldBytes makes of each
 * entry, so table order is byte order. A number that does not fit its field raises a run-time
 * error instead of being cut, and failNamingRow rethrows it with the row and column added.
 */
#include "ExportRecords.h"
#include "common/Decimal.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include <QDateTime>

namespace Jorv_Cooperation {

namespace {

using C = Conversion;

const QString source = QStringLiteral("JORVCOOP");

// Bytes 1-799 of the 2G record, which the 2F record shares but for its kind code.
#define NALO_DELIVERY_INFO_HEAD(kindCode)                                                                            \
    {1, 10, "F00001", C::Whole}, {11, 4, kindCode, C::Constant}, {15, 12, "F00004", C::Text},                      \
        {27, 30, "", C::Blanks}, {57, 12, "F00005", C::Text}, {69, 30, "", C::Blanks},                             \
        {99, 23, "F00007", C::Text}, {122, 3, "F00012", C::Text}, {125, 12, "F00015", C::Thousandths},             \
        {137, 7, "F00018", C::Text}, {144, 30, "F00022", C::Text}, {174, 25, "F00023", C::Text},                   \
        {199, 25, "F00024", C::Text}, {224, 3, "F00029", C::Text}, {227, 6, "F00031", C::Date},                    \
        {233, 12, "F00032", C::Thousandths}, {245, 12, "F00036", C::Thousandths}, {257, 3, "", C::PackageCount},   \
        {260, 12, "", C::PerPackage}, {272, 6, "F00039", C::Date}, {278, 6, "F00040", C::Date},                    \
        {284, 23, "F00159", C::Text}, {307, 20, "F00160", C::Text}, {327, 23, "F00161", C::Text},                  \
        {350, 50, "F00162", C::Text}, {400, 23, "F00163", C::Text}, {423, 25, "F00164", C::Text},                  \
        {448, 13, "F00013", C::Thousandths}, {461, 10, "F00016", C::Whole}, {471, 1, "F00257", C::Text},           \
        {472, 14, "F00260", C::Text}, {486, 60, "F00262", C::Text}, {546, 40, "F00274", C::Text},                  \
        {586, 100, "F00275", C::Text}, {686, 50, "F00276", C::Text}, {736, 3, "F00281", C::Text},                  \
        {739, 16, "F00282", C::Foreign}, {755, 15, "F00283", C::Thousandths}, {770, 15, "F00287", C::Thousandths}, \
    {                                                                                                               \
        785, 15, "F00288", C::Thousandths                                                                           \
    }

// Starts count from 1, and each must be the previous start plus its width: the shared head ends at
// 785 + 15 - 1 = 799, so this part begins at 800. The third value is a column name, except that
// for Constant it is the bytes themselves, and for blanks and the two package fields it is empty.
// Changing a width moves every later start.
const std::vector<FieldDef> layout2G = {
    NALO_DELIVERY_INFO_HEAD("999G"),
    {800, 8, "F00006", C::Text},
    {808, 19, "F00008", C::Text},
    {827, 6, "F00011", C::Date},
    {833, 1, "F00017", C::Text},
    {834, 20, "F00019", C::Text},
    {854, 1, "F00020", C::Text},
    {855, 100, "F00055", C::Text},
    {955, 30, "F00056", C::Text},
    {985, 120, "F00183", C::Text},
    {1105, 20, "F00184", C::Text},
    {1125, 40, "F00261", C::Text},
    {1165, 60, "F00263", C::Text},
    {1225, 240, "F00278", C::Text},
    {1465, 40, "F00279", C::Text},
    {1505, 30, "F00173", C::Text},
    {1535, 8, "F00028", C::Text},
    {1543, 1, "F00057", C::Text},
    {1544, 1, "F00059", C::Text},
    {1545, 456, "", C::Blanks},
    {2001, 2, "\r\n", C::Constant},
};

// Bytes 800 to 1000 are blank where 2G goes on with data, which makes 1002 bytes against 2002.
const std::vector<FieldDef> layout2F = {
    NALO_DELIVERY_INFO_HEAD("9990"),
    {800, 201, "", C::Blanks},
    {1001, 2, "\r\n", C::Constant},
};

#undef NALO_DELIVERY_INFO_HEAD

// Mostly the same columns, but no kind code and other starts: F00004 begins at 11 here and at 15
// in the other two, so positions cannot be carried over.
const std::vector<FieldDef> layout1D = {
    {1, 10, "F00001", C::Whole},          {11, 12, "F00004", C::Text},       {23, 30, "", C::Blanks},
    {53, 12, "F00005", C::Text},          {65, 30, "", C::Blanks},           {95, 23, "F00007", C::Text},
    {118, 3, "F00012", C::Text},          {121, 12, "F00015", C::Thousandths}, {133, 7, "F00018", C::Text},
    {140, 30, "F00022", C::Text},         {170, 25, "F00024", C::Text},      {195, 3, "F00029", C::Text},
    {198, 6, "F00031", C::Date},          {204, 12, "F00032", C::Thousandths}, {216, 12, "F00036", C::Thousandths},
    {228, 3, "", C::PackageCount},        {231, 12, "", C::PerPackage},      {243, 6, "F00039", C::Date},
    {249, 6, "F00040", C::Date},          {255, 23, "F00159", C::Text},      {278, 20, "F00160", C::Text},
    {298, 23, "F00161", C::Text},         {321, 50, "F00162", C::Text},      {371, 23, "F00163", C::Text},
    {394, 25, "F00164", C::Text},         {419, 13, "F00013", C::Thousandths}, {432, 19, "", C::Blanks},
    {451, 2, "\r\n", C::Constant},
};

// A number column as an exact decimal; Null is zero. Text that is no number fails with 13.
Decimal numberOf(const QVariant &v)
{
    if (v.isNull())
        return Decimal();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return vb::CCur(v);
}

// A whole number with leading zeros to exactly `width` digits. A negative number or one with more
// digits does not fit: the overflow error, never a cut number.
QByteArray digits(const Decimal &value, int width)
{
    // Rounding comes first, so sign and length are judged on the number that is written. A
    // quantity of 12.5 arrives as 12500 and at width 12 becomes 000000012500.
    const Decimal whole = value.roundedAway(0);
    if (whole.isNegative())
        NlError::raiseRunTime(6, source);
    const QString text = whole.toString();
    if (text.size() > width)
        NlError::raiseRunTime(6, source);
    return QByteArray(width - text.size(), '0') + text.toLatin1();
}

const Decimal thousand = Decimal::fromMantissa(1000, 0);
const Decimal hundredThousand = Decimal::fromMantissa(100000, 0);

// The foreign-currency unit price, five implied decimals. A negative price is written as the take-in
// reads it back: a minus sign, then its digits with leading zeros ("-000000001234500" is -12.345).
QByteArray foreignPrice(const QVariant &v, int width)
{
    const Decimal value = vb::ValDecimal(NullToString(v)) * hundredThousand;
    // The sign is taken from the rounded value, the one whose digits are written. It uses up one
    // byte, so at width 16 a negative price has room for 15 digits.
    if (value.roundedAway(0).isNegative())
        return '-' + digits(-value, width - 1);
    return digits(value, width);
}

QByteArray dateField(const QVariant &v)
{
    if (v.isNull())
        return QByteArrayLiteral("000000");
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid())
        NlError::raiseRunTime(13, source);
    // The year has two digits: 5 March 2024 becomes 240305. A date that formats to nothing is
    // written like Null, as six zeros.
    const QString text = vb::FormatDate(dt, QStringLiteral("yymmdd")).trimmed();
    return text.isEmpty() ? QByteArrayLiteral("000000") : text.toLatin1();
}

// The number of packages of F00036 in packages of `quantity`: as many as needed to hold it,
// counted exactly and at most 999.
QByteArray packageCount(const Decimal &delivered, const Decimal &quantity)
{
    if (quantity.isZero())
        NlError::raiseRunTime(11, source);
    if (quantity.isNegative())
        NlError::raiseRunTime(6, source);
    // Both as whole numbers at a common scale, in 128 bits so nothing can overflow.
    __int128 a = delivered.mantissa(), b = quantity.mantissa();
    // For 10.5 in packages of 4 the mantissas are 105 at scale 1 and 4 at scale 0; the second loop
    // raises 4 to 40. At most one of the two loops runs.
    for (int s = delivered.scale(); s < quantity.scale(); ++s)
        a *= 10;
    for (int s = quantity.scale(); s < delivered.scale(); ++s)
        b *= 10;
    // Rounds up by way of the floor: 105 / 40 gives 2, and the remainder of 25 makes it 3. C++
    // division truncates toward zero, so a negative amount with a remainder needs one subtracted
    // to reach the floor.
    __int128 n = a / b;
    if (a % b != 0 && a < 0)
        --n;                    // floor
    if (a - n * b > 0)
        ++n;
    if (n > 999)
        n = 999;
    if (n < 0)
        NlError::raiseRunTime(6, source);
    return QByteArray::number(qint64(n)).rightJustified(3, '0');
}

struct Packages {
    QByteArray count;
    QByteArray perPackage;
};

// QuantityType decides: 1 puts the whole delivery in one package, 2 divides it into packages of
// Quantity, and other values, Null among them, leave both fields zero. With F00036 at 10.5 and
// Quantity at 4, type 1 gives 001 and 000000010500, type 2 gives 003 and 000000004000.
Packages packagesOf(const RowValue &row)
{
    const QVariant type = row(QStringLiteral("QuantityType"));
    const int kind = type.isNull() ? 0 : type.toInt();
    if (kind == 1)
        return {QByteArrayLiteral("001"), digits(numberOf(row(QStringLiteral("F00036"))) * thousand, 12)};
    if (kind == 2) {
        const QVariant quantity = row(QStringLiteral("Quantity"));
        if (quantity.isNull())
            NlError::raiseRunTime(11, source);
        const Decimal perPackage = numberOf(quantity);
        return {packageCount(numberOf(row(QStringLiteral("F00036"))), perPackage), digits(perPackage * thousand, 12)};
    }
    return {QByteArrayLiteral("000"), QByteArrayLiteral("000000000000")};
}

}  // namespace

QString NullToString(const QVariant &v) { return v.isNull() ? QString() : vb::CStr(v); }

const std::vector<FieldDef> &recordLayout(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Kind2G: return layout2G;
    case RecordKind::Kind2F: return layout2F;
    case RecordKind::Kind1D: break;
    }
    return layout1D;
}

// Follows from the last field, so the closing line break is counted: 2001 + 2 - 1 = 2002 for 2G,
// and 452 for 1D.
int recordLength(RecordKind kind)
{
    const FieldDef &last = recordLayout(kind).back();
    return last.start + last.width - 1;
}

namespace {

// The row and the column a value that cannot be written came from, for the clerk to find and mend:
// the orderer code, order number and delivery key name the row, as the list shows them.
[[noreturn]] void failNamingRow(const NlError &e, const RowValue &row, const QString &column)
{
    // A naming column that cannot be read is left blank, so that a second error raised here does
    // not hide the one being reported.
    const auto text = [&](const char *name) {
        try {
            return NullToString(row(QString::fromLatin1(name))).trimmed();
        } catch (const NlError &) {
            return QString();
        }
    };
    // Number and source stay those of the first error, so a caller can still tell errors apart by
    // them. The four values go into one arg call, which replaces all places at once; a %1 inside
    // an order number is therefore not taken for a place.
    throw NlError(e.number(), e.source(),
                  e.description() + QStringLiteral("\r\n\r\n発注者ｺｰﾄﾞ ： %1  注文番号 ： %2  納品ｷｰ番号 ： %3\r\n項目 ： %4")
                                        .arg(text("F00004"), text("F00007"), text("F00159"), column));
}

}  // namespace

namespace {

// The packages are worked out at the first field that needs them and kept in the caller's variable
// for the second, so both fields come from one calculation.
QByteArray fieldBytes(const FieldDef &f, const QString &column, const RowValue &row, std::optional<Packages> &packages)
{
    switch (f.conversion) {
    case C::Text: return sjis::padField(NullToString(row(column)), f.width);
    case C::Thousandths: return digits(numberOf(row(column)) * thousand, f.width);
    case C::Whole: return digits(numberOf(row(column)), f.width);
    case C::Foreign: return foreignPrice(row(column), f.width);
    case C::Date: return dateField(row(column));
    case C::PackageCount:
    case C::PerPackage:
        if (!packages)
            packages = packagesOf(row);
        return f.conversion == C::PackageCount ? packages->count : packages->perPackage;
    case C::Blanks: return QByteArray(f.width, ' ');
    case C::Constant: break;
    }
    // The literal is written as it stands, so its length must equal the width in the table, as
    // with 999G and 4.
    return QByteArray(f.source);
}

}  // namespace

QByteArray BuildRecord(RecordKind kind, const RowValue &row)
{
    QByteArray record;
    record.reserve(recordLength(kind));
    std::optional<Packages> packages;
    for (const FieldDef &f : recordLayout(kind)) {
        const QString column = QString::fromLatin1(f.source);
        QByteArray bytes;
        try {
            bytes = fieldBytes(f, column, row, packages);
        } catch (const NlError &e) {
            // The packages come from the delivered quantity and the quantity per package.
            failNamingRow(e, row, column.isEmpty() ? QStringLiteral("F00036, Quantity") : column);
        }
        // These two guard the layout tables: the field must fill its width, and the bytes so far
        // must end just before its start. Where Q_ASSERT is compiled out, a wrong width would
        // shift the rest of the record without notice.
        Q_ASSERT(bytes.size() == f.width);
        Q_ASSERT(record.size() == f.start - 1);
        record += bytes;
    }
    return record;
}

}  // namespace Jorv_Cooperation
