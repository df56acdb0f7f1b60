#pragma once
// The row store of recordsets: rows kept as typed values in large blocks, read from a statement by
// each column's declared type. Only platform/database/*.cpp include this.
#include "platform/database/DaoInternal.h"

#include <QDateTime>

#include <cstring>
#include <optional>
#include <utility>

namespace dao {

enum class Kind { Any, Text, Integer, YesNo, Date, Number, Double, Blob };

struct Column {
    QString name;
    QString table;        // base table the value comes from ("" for an expression)
    QString origin;       // its column name in that table
    QString declType;     // as declared, upper case without blanks
    Kind kind = Kind::Any;
    int scale = 0;        // places of an exact number
    int size = 0;         // declared size of a sized text
};

// "DECIMAL(9,3)" -> {9, 3}; missing parts are -1.
std::pair<int, int> typeArgs(const QString &decl);
// The kind, scale and size of a column from its declared type.
void classify(Column &c, const char *decl);
// A number in text ("12.34", "-1.5e-05", "1e+20") as a mantissa at `scale` places, rounded half to even.
std::optional<qint64> mantissaFromText(const char *p, int len, int scale);
std::optional<Decimal> decimalFromText(const char *p, int len, int scale);
// Date and time packed as the number yyyymmddhhmmss, so that rows keep them in eight bytes.
qint64 packDate(const QDate &d, const QTime &t);
QDateTime unpackDate(qint64 v);
// The stored text "YYYY-MM-DD HH:MM:SS" read without building a QString; -1 when it is not that form.
qint64 packStoredDate(const char *p, int len);

// Rows of a recordset, kept as typed values one after another in large blocks: reading 100,000 rows
// costs no allocation per row or per value, and a value becomes a QVariant only when it is asked for.
class RowStore {
public:
    enum Tag : char { Null, Int, Real, Text, Blob, True, False, Dec, Date };

    int size() const { return int(m_refs.size()); }

    // keepMemory: the newest block stays for the next rows (a forward-only read reuses it every step).
    void clear(bool keepMemory = false)
    {
        m_refs.clear();
        if (keepMemory && !m_chunks.empty()) {
            std::swap(m_chunks.front(), m_chunks.back());
            m_chunks.resize(1);
        } else {
            m_chunks.clear();
            m_chunkSize = 0;
        }
        m_used = 0;
    }

    void beginRow() { m_row.clear(); }
    void putNull() { m_row.push_back(Null); }
    void putInt(qint64 v) { putFixed(Int, v); }
    void putReal(double v) { putFixed(Real, v); }
    void putBool(bool v) { m_row.push_back(v ? True : False); }
    void putDate(qint64 packed) { putFixed(Date, packed); }
    void putDecimal(qint64 mantissa, int scale)
    {
        putFixed(Dec, mantissa);
        m_row.push_back(char(scale));
    }
    void putBytes(Tag tag, const char *p, int len)
    {
        m_row.push_back(tag);
        const quint32 n = quint32(len);
        appendRaw(&n, sizeof n);
        appendRaw(p, size_t(len));
    }
    void putVariant(const QVariant &v)
    {
        if (v.isNull()) {
            putNull();
        } else if (v.userType() == qMetaTypeId<Decimal>()) {
            const Decimal d = v.value<Decimal>();
            putDecimal(d.mantissa(), d.scale());
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                putBool(v.toBool());
                break;
            case QMetaType::LongLong:
            case QMetaType::Int:
                putInt(v.toLongLong());
                break;
            case QMetaType::Double:
                putReal(v.toDouble());
                break;
            case QMetaType::QDateTime: {
                const QDateTime dt = v.toDateTime();
                if (!dt.isValid()) {
                    putNull();
                } else if (dt.date().year() < 1 || dt.date().year() > 9999) {
                    const QByteArray t = toStoredDate(dt).toUtf8();
                    putBytes(Text, t.constData(), int(t.size()));
                } else {
                    putDate(packDate(dt.date(), dt.time()));
                }
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                putBytes(Blob, b.constData(), int(b.size()));
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                putBytes(Text, t.constData(), int(t.size()));
                break;
            }
            }
        }
    }

    // Ends the row being built: appended (at < 0) or replacing row `at`.
    void endRow(int at = -1)
    {
        const size_t need = m_row.size();
        if (m_chunks.empty() || m_used + need > m_chunkSize) {
            const size_t cap = std::max(kChunk, need);
            m_chunks.emplace_back(new char[cap]);
            m_chunkSize = cap;
            m_used = 0;
        }
        char *dst = m_chunks.back().get() + m_used;
        if (need)
            std::memcpy(dst, m_row.data(), need);
        const Ref ref{quint32(m_chunks.size() - 1), quint32(m_used)};
        m_used += need;
        if (at < 0)
            m_refs.push_back(ref);
        else
            m_refs[size_t(at)] = ref;   // the old bytes stay until the recordset closes
    }

    void erase(int row) { m_refs.erase(m_refs.begin() + row); }

    QVariant value(int row, int col) const
    {
        const char *p = m_chunks[m_refs[size_t(row)].chunk].get() + m_refs[size_t(row)].offset;
        for (int k = 0; k < col; ++k)
            p = skip(p);
        return decode(p);
    }

private:
    struct Ref {
        quint32 chunk;
        quint32 offset;
    };
    static constexpr size_t kChunk = size_t(1) << 20;

    template <typename T>
    void putFixed(Tag tag, T v)
    {
        m_row.push_back(tag);
        appendRaw(&v, sizeof v);
    }
    void appendRaw(const void *p, size_t n)
    {
        const auto *c = static_cast<const char *>(p);
        m_row.insert(m_row.end(), c, c + n);
    }

    static const char *skip(const char *p)
    {
        switch (Tag(*p)) {
        case Int:
        case Real:
        case Date:
            return p + 1 + 8;
        case Dec:
            return p + 1 + 8 + 1;
        case Text:
        case Blob: {
            quint32 n;
            std::memcpy(&n, p + 1, sizeof n);
            return p + 1 + sizeof n + n;
        }
        default:
            return p + 1;
        }
    }

    static QVariant decode(const char *p)
    {
        switch (Tag(*p)) {
        case Null:
            return {};
        case Int: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(qlonglong(v));
        }
        case Real: {
            double v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(v);
        }
        case Date: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            return QVariant(unpackDate(v));
        }
        case Dec: {
            qint64 v;
            std::memcpy(&v, p + 1, 8);
            return QVariant::fromValue(Decimal::fromMantissa(v, p[9]));
        }
        case True:
            return QVariant(true);
        case False:
            return QVariant(false);
        case Text:
        case Blob: {
            quint32 n;
            std::memcpy(&n, p + 1, sizeof n);
            const char *data = p + 1 + sizeof n;
            if (Tag(*p) == Text)
                return QVariant(QString::fromUtf8(data, qsizetype(n)));
            return QVariant(QByteArray(data, qsizetype(n)));
        }
        }
        return {};
    }

    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_used = 0;
    size_t m_chunkSize = 0;
    std::vector<Ref> m_refs;
    std::vector<char> m_row;
};

// Reads column i of the current row of st into the row being built, typed by its declared type.
void putColumn(RowStore &out, sqlite3_stmt *st, int i, const Column &c);

}  // namespace dao
