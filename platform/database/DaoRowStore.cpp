/*
 * Turns declared column types and stored SQLite values into the typed cells of a row. classify()
 * reads a declaration once and sets the kind, size and scale of a Column; putColumn() then relies
 * on these for the values it reads from a statement. Exact numbers and dates are parsed straight
 * from SQLite's text buffer into 64-bit integers, which keeps the reading of rows cheap. A value
 * that does not fit its declared type is not refused: it is kept under the storage class SQLite
 * reports for it.
 */
#include "platform/database/DaoRowStore.h"

#include <algorithm>
#include <cmath>

namespace dao {

// "DECIMAL(9,3)" -> {9, 3}; missing parts are -1.
std::pair<int, int> typeArgs(const QString &decl)
{
    const int open = decl.indexOf(QLatin1Char('('));
    const int close = decl.indexOf(QLatin1Char(')'), open + 1);
    // "TEXT" has no parentheses and gives {-1, -1}. "VARCHAR(50)" gives {50, -1}, and a part that
    // is not a number, as in "VARCHAR(MAX)", also becomes -1.
    if (open < 0 || close < 0)
        return {-1, -1};
    const QStringList parts = decl.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    bool ok1 = false, ok2 = false;
    const int a = parts.value(0).trimmed().toInt(&ok1);
    const int b = parts.size() > 1 ? parts[1].trimmed().toInt(&ok2) : -1;
    return {ok1 ? a : -1, ok2 ? b : -1};
}

// Sets the kind from the declared name before any parenthesis, by exact match. Size and scale are
// written only in the branches that use them, so the caller passes a fresh Column. A null
// declaration, which SQLite gives for expressions, ends as Any.
void classify(Column &c, const char *decl)
{
    // Spaces are removed so that "double precision" matches DOUBLEPRECISION and "DECIMAL(9, 3)"
    // reads like "DECIMAL(9,3)".
    c.declType = decl ? QString::fromUtf8(decl).toUpper().remove(QLatin1Char(' ')) : QString();
    const QString &t = c.declType;
    const QString base = t.left(t.indexOf(QLatin1Char('(')) < 0 ? t.size() : t.indexOf(QLatin1Char('(')));
    static const QStringList texts{QStringLiteral("VARCHAR"), QStringLiteral("CHAR"), QStringLiteral("TEXT"),
                                   QStringLiteral("MEMO"), QStringLiteral("NVARCHAR"), QStringLiteral("NCHAR"),
                                   QStringLiteral("CLOB"), QStringLiteral("STRING"), QStringLiteral("LONGTEXT")};
    static const QStringList ints{QStringLiteral("INTEGER"), QStringLiteral("INT"), QStringLiteral("LONG"),
                                  QStringLiteral("SMALLINT"), QStringLiteral("BYTE"), QStringLiteral("TINYINT"),
                                  QStringLiteral("BIGINT"), QStringLiteral("COUNTER"), QStringLiteral("SHORT")};
    static const QStringList bools{QStringLiteral("YESNO"), QStringLiteral("BOOLEAN"), QStringLiteral("BIT"),
                                   QStringLiteral("BOOL"), QStringLiteral("LOGICAL")};
    static const QStringList dates{QStringLiteral("DATETIME"), QStringLiteral("DATE"), QStringLiteral("TIMESTAMP"),
                                   QStringLiteral("TIME")};
    static const QStringList doubles{QStringLiteral("DOUBLE"), QStringLiteral("REAL"), QStringLiteral("FLOAT"),
                                     QStringLiteral("SINGLE"), QStringLiteral("DOUBLEPRECISION")};
    static const QStringList blobs{QStringLiteral("BLOB"), QStringLiteral("BINARY"), QStringLiteral("LONGBINARY"),
                                   QStringLiteral("VARBINARY"), QStringLiteral("IMAGE")};
    if (texts.contains(base)) {
        c.kind = Kind::Text;
        // typeArgs() gives -1 when no length is declared; it is stored as 0.
        c.size = std::max(0, typeArgs(t).first);
    } else if (ints.contains(base)) {
        c.kind = Kind::Integer;
    } else if (bools.contains(base)) {
        c.kind = Kind::YesNo;
    } else if (dates.contains(base)) {
        c.kind = Kind::Date;
    } else if (base == QLatin1String("CURRENCY") || base == QLatin1String("MONEY")) {
        c.kind = Kind::Number;
        c.scale = 4;
    } else if (base == QLatin1String("DECIMAL") || (base == QLatin1String("NUMERIC") && t.contains(QLatin1Char('(')))) {
        // NUMERIC without parentheses falls through to Any, while a bare DECIMAL is exact with
        // scale 0, its missing scale of -1 being clamped. The upper bound of 18 matches the most
        // digits mantissaFromText() returns.
        c.kind = Kind::Number;
        c.scale = std::clamp(typeArgs(t).second, 0, 18);
    } else if (doubles.contains(base)) {
        c.kind = Kind::Double;
    } else if (blobs.contains(base)) {
        c.kind = Kind::Blob;
    } else {
        c.kind = Kind::Any;
    }
}

// Runs the same classification as the row reader, so both agree on a declaration. Text, Double,
// Blob and Any all come back as Other.
DeclaredType declaredType(const QString &declType)
{
    Column c;
    classify(c, declType.toUtf8().constData());
    switch (c.kind) {
    case Kind::Integer: return {DeclaredType::Form::Whole, 0};
    case Kind::YesNo: return {DeclaredType::Form::YesNo, 0};
    case Kind::Date: return {DeclaredType::Form::Date, 0};
    case Kind::Number: return {DeclaredType::Form::Exact, c.scale};
    default: return {DeclaredType::Form::Other, 0};
    }
}

// A number in text ("12.34", "-1.5e-05", "1e+20") as a mantissa at `scale` places, rounded half to even.
// Used for stored exact numbers, whose REAL form SQLite gives as 15 significant digits. No allocation:
// it runs for every exact number of every row read.
std::optional<qint64> mantissaFromText(const char *p, int len, int scale)
{
    constexpr int kMaxDigits = 64;
    char digits[kMaxDigits];
    int nd = 0;
    bool overflowDigits = false;
    int i = 0;
    while (i < len && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < len && (p[i] == '-' || p[i] == '+'))
        neg = p[i++] == '-';
    int fraction = 0;
    bool point = false, any = false, droppedNonZero = false;
    for (; i < len; ++i) {
        const char ch = p[i];
        if (ch >= '0' && ch <= '9') {
            any = true;
            // Leading zeros are not stored, but those after the point still count as places:
            // "0.05" gives the digit 5 with fraction 2.
            if (nd == 0 && ch == '0') {
                if (point)
                    ++fraction;
                continue;
            }
            if (nd < kMaxDigits) {
                digits[nd++] = ch;
                if (point)
                    ++fraction;
            } else {
                // Beyond 64 significant digits: integer digits cannot fit anyway, fraction digits only break ties.
                if (!point)
                    overflowDigits = true;
                else if (ch != '0')
                    droppedNonZero = true;
            }
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any || overflowDigits)
        return std::nullopt;
    int exponent = 0;
    if (i < len && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < len && (p[i] == '-' || p[i] == '+'))
            eneg = p[i++] == '-';
        int e = 0;
        bool edigits = false;
        for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
            edigits = true;
            // The cap keeps a long exponent from overflowing the int; 10000 is already far beyond
            // what the later digit limit accepts.
            e = std::min(e * 10 + (p[i] - '0'), 10000);
        }
        if (!edigits)
            return std::nullopt;
        exponent = eneg ? -e : e;
    }
    while (i < len && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    // Anything left over, as in "12abc", means the text is not a number, and no partial value is
    // returned.
    if (i != len)
        return std::nullopt;
    // Zero is settled here whatever its exponent, so "0e99" is 0 rather than too large.
    if (nd == 0)
        return qint64(0);
    // value = digits * 10^(exponent - fraction); wanted: the mantissa at `scale` places.
    const int shift = exponent - fraction + scale;
    int keep = nd;
    bool up = false;
    // Example at scale 2: "12.345" has digits 12345 and fraction 3, so shift is -1 and four digits
    // are kept. The dropped 5 is an exact tie and the 4 before it is even, giving 1234. "12.355"
    // ends in an odd 5 before the tie and gives 1236.
    if (shift < 0) {
        const int drop = -shift;
        keep = nd - drop;
        if (keep < 0) {
            keep = 0;   // everything is below the last place kept: under one half of it
        } else {
            const char first = digits[keep];
            bool rest = droppedNonZero;
            for (int k = keep + 1; k < nd && !rest; ++k)
                rest = digits[k] != '0';
            // With no digit kept, a tie goes to zero: at scale 2 "0.005" gives 0, but "0.006"
            // gives 1.
            if (first > '5' || (first == '5' && (rest || (keep > 0 && (digits[keep - 1] - '0') % 2 == 1))))
                up = true;
        }
    }
    const int zeros = shift > 0 ? shift : 0;
    // Eighteen digits fit in a qint64 even after rounding up to 10^18. Testing before the loops
    // also stops a huge exponent from running them.
    if (keep + zeros > 18)
        return std::nullopt;
    qint64 m = 0;
    for (int k = 0; k < keep; ++k)
        m = m * 10 + (digits[k] - '0');
    for (int k = 0; k < zeros; ++k)
        m *= 10;
    // Rounding works on the magnitude before the sign is applied, so negative numbers mirror
    // positive ones.
    if (up)
        ++m;
    return neg ? -m : m;
}

std::optional<Decimal> decimalFromText(const char *p, int len, int scale)
{
    if (auto m = mantissaFromText(p, len, scale))
        return Decimal::fromMantissa(*m, scale);
    return std::nullopt;
}

// Date and time packed as the number yyyymmddhhmmss, so that rows keep them in eight bytes.
qint64 packDate(const QDate &d, const QTime &t)
{
    // 2024-03-05 14:07:09 becomes 20240305140709. Fractions of a second are dropped.
    return ((((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 100 + t.hour()) * 100 + t.minute()) * 100
           + t.second();
}

QDateTime unpackDate(qint64 v)
{
    // Undoes packDate() two decimal digits at a time from the right; the year is whatever stands
    // above the last ten digits.
    const int s = int(v % 100), mi = int(v / 100 % 100), h = int(v / 10000 % 100);
    const int day = int(v / 1000000 % 100), mo = int(v / 100000000 % 100), y = int(v / 10000000000LL);
    return QDateTime(QDate(y, mo, day), QTime(h, mi, s));
}

// The stored text "YYYY-MM-DD HH:MM:SS" read without building a QString; -1 when it is not that form.
qint64 packStoredDate(const char *p, int len)
{
    auto num = [p](int at, int n) {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            const char c = p[at + k];
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    // The length is tested first because the fixed positions below are read without further bounds
    // checks. A date alone, or one with fractional seconds, is not 19 characters and returns -1.
    if (len != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return -1;
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // Digits in the right places are not enough: "2023-02-30 00:00:00" fails here.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s))
        return -1;
    return ((((qint64(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

// Reads column i of the current row of st into the row being built, typed by its declared type.
void putColumn(RowStore &out, sqlite3_stmt *st, int i, const Column &c)
{
    // The storage class is read before any text is fetched, since SQLite may convert the value in
    // place and leave its reported type undefined.
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL) {
        out.putNull();
        return;
    }
    const auto putText = [&] {
        // The text is fetched before its length, because that call may convert the value to UTF-8
        // and the byte count must describe the converted form.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        out.putBytes(RowStore::Text, p, sqlite3_column_bytes(st, i));
    };
    switch (c.kind) {
    case Kind::Text:
        // Numbers in a text column are read as their text; only a blob keeps its own form.
        if (type != SQLITE_BLOB) {
            putText();
            return;
        }
        break;
    case Kind::Integer:
        if (type == SQLITE_INTEGER) {
            out.putInt(sqlite3_column_int64(st, i));
            return;
        }
        break;
    case Kind::YesNo:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            // Any nonzero number is true, so both -1 and 1 count. Comparing as double keeps 0.5
            // from being cut to 0.
            out.putBool(sqlite3_column_double(st, i) != 0.0);
            return;
        }
        break;
    case Kind::Date:
        if (type == SQLITE_TEXT) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            const int len = sqlite3_column_bytes(st, i);
            qint64 packed = packStoredDate(p, len);
            // Only text outside the fixed form pays for a QString and the general date parser. If
            // that fails too, the cell holds the original text.
            if (packed < 0) {
                const QDateTime dt = fromStoredDate(QString::fromUtf8(p, len));
                if (dt.isValid())
                    packed = packDate(dt.date(), dt.time());
            }
            if (packed >= 0)
                out.putDate(packed);
            else
                out.putBytes(RowStore::Text, p, len);
            return;
        }
        break;
    case Kind::Number:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_TEXT) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            // Text that is no number, or a value needing more than 18 digits at this scale, leaves
            // the switch and is stored as it is: 1e20 at scale 4 stays a real.
            if (auto m = mantissaFromText(p, sqlite3_column_bytes(st, i), c.scale)) {
                out.putDecimal(*m, c.scale);
                return;
            }
        }
        break;
    case Kind::Double:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            out.putReal(sqlite3_column_double(st, i));
            return;
        }
        break;
    case Kind::Blob:
    case Kind::Any:
        break;
    }
    // Reached by Blob and Any columns and by values their declared kind did not take, such as text
    // in an INTEGER column.
    switch (type) {
    case SQLITE_INTEGER:
        out.putInt(sqlite3_column_int64(st, i));
        break;
    case SQLITE_FLOAT:
        out.putReal(sqlite3_column_double(st, i));
        break;
    case SQLITE_BLOB:
        // For a zero-length blob SQLite gives a null pointer, so putBytes() then receives null
        // with length 0.
        out.putBytes(RowStore::Blob, static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        break;
    default:
        putText();
        break;
    }
}

}  // namespace dao
