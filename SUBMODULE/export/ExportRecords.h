#pragma once
// The delivery-information records the export writes, one per delivery row, byte for byte at the
// positions the delivery-information take-in reads: 2G (2000 bytes), 2F (1000 bytes) and 1D (450
// bytes), each followed by CR LF. Every field is filled by one conversion from one column of the
// row; a value that cannot be written in its field fails the row, so no record ever carries a
// number the take-in would read back as another one.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace Jorv_Cooperation {

enum class RecordKind { Kind2G, Kind2F, Kind1D };

// The value of a column of the current row by name (Null for an empty column). May throw NlError,
// for instance for a column the table does not have.
using RowValue = std::function<QVariant(const QString &column)>;

// How a field is filled.
enum class Conversion {
    Text,           // the column's text, blank-padded, cut by CP932 bytes (never half a character)
    Thousandths,    // value x 1000 as whole digits (three implied decimals)
    Whole,          // value as whole digits
    Foreign,        // the number a text begins with, x 100000 (five implied decimals); a minus sign first
    Date,           // "yymmdd"; no date "000000"
    PackageCount,   // from QuantityType, F00036 and Quantity
    PerPackage,     // likewise
    Blanks,
    Constant,       // the source text itself
};

struct FieldDef {
    int start;              // first byte, from 1
    int width;              // bytes
    const char *source;     // column name, or the constant
    Conversion conversion;
};

// The field tables, in record order, the line end included.
const std::vector<FieldDef> &recordLayout(RecordKind kind);
// Bytes of one record in the file, CR LF included (2002, 1002, 452).
int recordLength(RecordKind kind);

// One whole record of the row, CR LF included. Throws NlError when a value cannot be written.
QByteArray BuildRecord(RecordKind kind, const RowValue &row);
inline QByteArray BuildRecord2G(const RowValue &row) { return BuildRecord(RecordKind::Kind2G, row); }
inline QByteArray BuildRecord2F(const RowValue &row) { return BuildRecord(RecordKind::Kind2F, row); }
inline QByteArray BuildRecord1D(const RowValue &row) { return BuildRecord(RecordKind::Kind1D, row); }

// Null as the empty text, any other value its text form.
QString NullToString(const QVariant &v);

}  // namespace Jorv_Cooperation
