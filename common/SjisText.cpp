#include "SjisText.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <cerrno>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <iconv.h>
#include <mutex>
#include <vector>

#include <QtGlobal>

namespace sjis {
namespace {

// ---- Encoding: one cached entry per BMP code unit, filled on first use through iconv. ----
// Entry layout: 0 = not looked up yet; Single|byte; Double|two bytes; Unmapped.
constexpr quint32 Single = 0x10000u;
constexpr quint32 Double = 0x20000u;
constexpr quint32 Unmapped = 0x40000u;

std::atomic<quint32> g_encode[0x10000];

// The converter could not be opened (descriptors or memory run out, the system's conversion modules
// missing): said once a process, and never taken for an answer about a character.
void reportConverterMissing(const char *direction)
{
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qCritical("Shift-JIS: the CP932 converter (%s) cannot be opened: %s", direction, std::strerror(errno));
}

quint32 lookupEncode(char16_t u)
{
    // Surrogates never reach here. A fresh conversion descriptor per look-up keeps this free of
    // shared state; each code unit is looked up once per process. 0: not known (not kept).
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        reportConverterMissing("encoding");
        return 0;
    }
    char in[2] = {char(u & 0xFF), char(u >> 8)};
    char out[8];
    char *ip = in;
    char *op = out;
    size_t il = 2, ol = sizeof out;
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    const size_t n = sizeof out - ol;
    if (rc == size_t(-1) || il != 0)
        return Unmapped;
    if (n == 1)
        return Single | quint8(out[0]);
    if (n == 2)
        return Double | (quint32(quint8(out[0])) << 8) | quint8(out[1]);
    return Unmapped;
}

inline quint32 encodeEntry(char16_t u)
{
    if (u < 0x80)
        return Single | u;
    quint32 e = g_encode[u].load(std::memory_order_relaxed);
    if (e == 0) {
        e = lookupEncode(u);
        if (e == 0)
            return Unmapped;   // this time only: the next use asks the converter again
        g_encode[u].store(e, std::memory_order_relaxed);
    }
    return e;
}

// Width in CP932 bytes of the character starting at text[i]; `units` is set to its UTF-16 length.
inline int widthAt(const QString &text, qsizetype i, int &units)
{
    const char16_t u = text[i].unicode();
    units = 1;
    if (u < 0x80)
        return 1;
    if (QChar::isHighSurrogate(u)) {
        if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            units = 2;
        return 1;
    }
    if (QChar::isLowSurrogate(u))
        return 1;
    return (encodeEntry(u) & Double) ? 2 : 1;
}

// ---- Decoding: tables of every single byte and every lead/trail pair, built once. ----
struct DecodeTables {
    char16_t single[256];    // 0 for a lead byte or an undefined byte (except byte 0)
    bool lead[256];
    std::vector<char16_t> pairs;   // index (lead << 8) | trail; 0 = undefined
    bool complete = false;         // false: the converter could not be opened, only ASCII is known

    explicit DecodeTables(bool withConverter = true) : pairs(0x10000, 0)
    {
        iconv_t cd = withConverter ? iconv_open("UTF-16LE", "CP932") : iconv_t(-1);
        if (withConverter && cd == iconv_t(-1))
            reportConverterMissing("decoding");
        auto conv = [&](const char *src, size_t len) -> char16_t {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char out[8];
            char *ip = const_cast<char *>(src);
            char *op = out;
            size_t il = len, ol = sizeof out;
            if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0 || sizeof out - ol != 2)
                return 0;
            return char16_t(quint8(out[0]) | (quint8(out[1]) << 8));
        };
        for (int b = 0; b < 256; ++b) {
            lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            single[b] = 0;
            if (b < 0x80)
                single[b] = char16_t(b);
            else if (!lead[b] && cd != iconv_t(-1)) {
                const char c = char(b);
                single[b] = conv(&c, 1);
            }
        }
        if (cd == iconv_t(-1))
            return;
        for (int l = 0; l < 256; ++l) {
            if (!lead[l])
                continue;
            for (int t = 0x40; t <= 0xFC; ++t) {
                if (t == 0x7F)
                    continue;
                const char pair[2] = {char(l), char(t)};
                pairs[(l << 8) | t] = conv(pair, 2);
            }
        }
        iconv_close(cd);
        complete = true;
    }
};

// The tables are built once the converter can be opened; until then each use gets tables of ASCII
// alone (every other byte decodes as U+FFFD) and the next use tries again, so a converter missing for
// a moment (no descriptor left) does not leave the process without Shift-JIS for good.
const DecodeTables &decodeTables()
{
    static std::atomic<const DecodeTables *> built{nullptr};
    if (const DecodeTables *t = built.load(std::memory_order_acquire))
        return *t;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (const DecodeTables *t = built.load(std::memory_order_acquire))
        return *t;
    auto tables = std::make_unique<DecodeTables>();
    if (!tables->complete) {
        static const DecodeTables asciiOnly(false);
        return asciiOnly;
    }
    built.store(tables.release(), std::memory_order_release);   // kept for the life of the process
    return *built.load(std::memory_order_relaxed);
}

inline bool isTrail(quint8 b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// ---- Width folding ----
// Half-width katakana U+FF61..U+FF9F and their full-width forms.
constexpr char16_t kHalfKanaToFull[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2,                                   // ｡｢｣､･ｦ
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3,           // ｧｨｩｪｫｬｭｮｯ
    0x30FC,                                                                           // ｰ
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA,                                           // ｱｲｳｴｵ
    0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,                                           // ｶｷｸｹｺ
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD,                                           // ｻｼｽｾｿ
    0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,                                           // ﾀﾁﾂﾃﾄ
    0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,                                           // ﾅﾆﾇﾈﾉ
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB,                                           // ﾊﾋﾌﾍﾎ
    0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2,                                           // ﾏﾐﾑﾒﾓ
    0x30E4, 0x30E6, 0x30E8,                                                           // ﾔﾕﾖ
    0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED,                                           // ﾗﾘﾙﾚﾛ
    0x30EF, 0x30F3,                                                                   // ﾜﾝ
    0x309B, 0x309C,                                                                   // ﾞﾟ
};
static_assert(sizeof kHalfKanaToFull / sizeof kHalfKanaToFull[0] == 0xFF9F - 0xFF61 + 1);

constexpr char16_t HalfVoiced = 0xFF9E;
constexpr char16_t HalfSemiVoiced = 0xFF9F;

// The katakana that take the voiced mark (カ..ト, ハ..ホ, ウ) and the semi-voiced mark (ハ..ホ).
bool takesVoiced(char16_t k)
{
    if (k >= 0x30AB && k <= 0x30C2)   // カ キ ク ケ コ サ シ ス セ ソ タ チ: odd code points
        return (k - 0x30AB) % 2 == 0;
    if (k == 0x30C4 || k == 0x30C6 || k == 0x30C8)   // ツ テ ト
        return true;
    if (k >= 0x30CF && k <= 0x30DB)   // ハ ヒ フ ヘ ホ: steps of 3
        return (k - 0x30CF) % 3 == 0;
    return k == 0x30A6;               // ウ -> ヴ
}

bool takesSemiVoiced(char16_t k)
{
    return k >= 0x30CF && k <= 0x30DB && (k - 0x30CF) % 3 == 0;
}

char16_t withVoiced(char16_t k) { return k == 0x30A6 ? char16_t(0x30F4) : char16_t(k + 1); }

// Full-width katakana -> half-width, with the base letter and its mark for voiced ones.
// Returns the number of half-width units written to out (0 when there is no half form).
int kanaToHalf(char16_t u, char16_t out[2])
{
    static const auto reverse = [] {
        std::vector<char16_t> r(0x100, 0);   // index u - 0x3000
        for (int i = 0; i < int(sizeof kHalfKanaToFull / sizeof kHalfKanaToFull[0]); ++i)
            r[kHalfKanaToFull[i] - 0x3000] = char16_t(0xFF61 + i);
        return r;
    }();
    if (u < 0x3000 || u > 0x30FF)
        return 0;
    if (char16_t h = reverse[u - 0x3000]) {
        out[0] = h;
        return 1;
    }
    if (u == 0x30F4) {   // ヴ
        out[0] = reverse[0x30A6 - 0x3000];
        out[1] = HalfVoiced;
        return 2;
    }
    const char16_t base1 = char16_t(u - 1);
    if (takesVoiced(base1) && withVoiced(base1) == u) {
        out[0] = reverse[base1 - 0x3000];
        out[1] = HalfVoiced;
        return 2;
    }
    const char16_t base2 = char16_t(u - 2);
    if (takesSemiVoiced(base2)) {
        out[0] = reverse[base2 - 0x3000];
        out[1] = HalfSemiVoiced;
        return 2;
    }
    return 0;
}

} // namespace

QByteArray encode(const QString &text)
{
    // Written through a raw pointer into a buffer of the largest size: data files run to megabytes.
    const qsizetype n = text.size();
    QByteArray out(n * 2, Qt::Uninitialized);
    char *o = out.data();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            *o++ = char(u);
            continue;
        }
        if (QChar::isHighSurrogate(u)) {
            // Nothing outside the BMP has a CP932 code: the pair is one '?'.
            if (i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                ++i;
            *o++ = '?';
            continue;
        }
        if (QChar::isLowSurrogate(u)) {
            *o++ = '?';
            continue;
        }
        const quint32 e = encodeEntry(u);
        if (e & Single) {
            *o++ = char(e & 0xFF);
        } else if (e & Double) {
            *o++ = char((e >> 8) & 0xFF);
            *o++ = char(e & 0xFF);
        } else {
            *o++ = '?';
        }
    }
    out.truncate(o - out.constData());
    return out;
}

namespace {

// From i, past every byte below 0x80 (to n at most): sixteen bytes at a time where it can.
inline qsizetype pastSingleBytes(const char *p, qsizetype i, qsizetype n)
{
#ifdef __SSE2__
    while (n - i >= 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        if (high != 0)
            return i + __builtin_ctz(unsigned(high));
        i += 16;
    }
#else
    quint64 w;
    while (n - i >= 8 && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ULL) == 0))
        i += 8;
#endif
    while (i < n && quint8(p[i]) < 0x80)
        ++i;
    return i;
}

// The n bytes at p, all below 0x80, as as many units at o; returns the end of what was written.
inline char16_t *widenSingleBytes(const char *p, qsizetype n, char16_t *o)
{
    qsizetype k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; n - k >= 16; k += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + k), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + k + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; k < n; ++k)
        o[k] = char16_t(quint8(p[k]));
    return o + n;
}

// Decodes the n bytes at p into o, which has room for n units (never more are written); returns the
// end of what was written.
char16_t *decodeTo(const char *p, qsizetype n, char16_t *o)
{
    const DecodeTables &t = decodeTables();
    for (qsizetype i = 0; i < n; ++i) {
        // A run of single bytes below 0x80, each its own unit, widened at once.
        const qsizetype run = pastSingleBytes(p, i, n);
        o = widenSingleBytes(p + i, run - i, o);
        i = run;
        if (i >= n)
            break;
        const quint8 b = quint8(p[i]);
        if (b < 0x80) {
            *o++ = b;
            continue;
        }
        if (t.lead[b]) {
            if (i + 1 < n && isTrail(quint8(p[i + 1]))) {
                const char16_t c = t.pairs[(b << 8) | quint8(p[i + 1])];
                if (c) {
                    *o++ = c;
                } else {
                    // A well-formed pair without a character: one replacement per byte.
                    *o++ = QChar::ReplacementCharacter;
                    *o++ = QChar::ReplacementCharacter;
                }
                ++i;
            } else {
                *o++ = QChar::ReplacementCharacter;   // cut or broken pair: the next byte stands alone
            }
            continue;
        }
        const char16_t c = t.single[b];
        *o++ = c ? c : char16_t(QChar::ReplacementCharacter);
    }
    return o;
}

}  // namespace

QString decode(const QByteArray &bytes)
{
    // At most one UTF-16 unit per byte.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    out.truncate(decodeTo(bytes.constData(), bytes.size(), begin) - begin);
    return out;
}

qsizetype decodedSize(const QByteArray &bytes)
{
    // One unit per byte, except a defined lead/trail pair, which decodes to one.
    const DecodeTables &t = decodeTables();
    const qsizetype n = bytes.size();
    const char *p = bytes.constData();
    qsizetype size = n;
    for (qsizetype i = 0; i < n; ++i) {
        i = pastSingleBytes(p, i, n);   // single bytes, one unit each
        if (i >= n)
            break;
        const quint8 b = quint8(p[i]);
        if (b >= 0x80 && t.lead[b] && i + 1 < n && isTrail(quint8(p[i + 1]))) {
            if (t.pairs[(b << 8) | quint8(p[i + 1])])
                --size;
            ++i;
        }
    }
    return size;
}

int byteLength(const QString &text)
{
    int total = 0;
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        total += widthAt(text, i, units);
    return total;
}

int charByteLength(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || c.isSurrogate())
        return 1;
    return (encodeEntry(u) & Double) ? 2 : 1;
}

QString leftBytes(const QString &text, int maxBytes)
{
    int used = 0;
    int units = 1;
    qsizetype i = 0;
    for (; i < text.size(); i += units) {
        const int w = widthAt(text, i, units);
        if (used + w > maxBytes)
            break;
        used += w;
    }
    return text.left(i);
}

namespace {

bool everyCharacterTakes(const QString &text, int bytes)
{
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        if (widthAt(text, i, units) != bytes)
            return false;
    return true;
}

}  // namespace

bool isHalfWidthOnly(const QString &text) { return everyCharacterTakes(text, 1); }

bool isFullWidthOnly(const QString &text) { return everyCharacterTakes(text, 2); }

QString toHalfWidth(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t u = qc.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E) {
            out.append(QChar(char16_t(u - 0xFF01 + 0x21)));
        } else if (u == 0x3000) {
            out.append(u' ');
        } else {
            char16_t half[2];
            const int n = kanaToHalf(u, half);
            if (n == 0)
                out.append(qc);
            else
                out.append(reinterpret_cast<const QChar *>(half), n);
        }
    }
    return out;
}

char16_t comparisonWidthOf(char16_t u)
{
    if (u == 0x3000)
        return u' ';
    if (u >= 0xFF01 && u <= 0xFF5E)
        return char16_t(u - 0xFF01 + 0x21);
    return u;
}

namespace {

// The full-width katakana of the half-width one at in[i] (0xFF61..0xFF9F), a voiced or semi-voiced
// mark after it taken in (i then stands on the mark).
char16_t fullKanaAt(const char16_t *in, qsizetype n, qsizetype &i)
{
    const char16_t k = kHalfKanaToFull[in[i] - 0xFF61];
    const char16_t next = i + 1 < n ? in[i + 1] : 0;
    if (next == HalfVoiced && takesVoiced(k)) {
        ++i;
        return withVoiced(k);
    }
    if (next == HalfSemiVoiced && takesSemiVoiced(k)) {
        ++i;
        return char16_t(k + 2);
    }
    return k;
}

// Either conversion, written in place (never more units than the text has), then cut to length.
QString convertWidth(QStringView text, bool asciiToFull)
{
    const qsizetype n = text.size();
    QString out(n, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin;
    const char16_t *const in = reinterpret_cast<const char16_t *>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i];
        if (asciiToFull && u == u' ')
            *o++ = char16_t(0x3000);
        else if (asciiToFull && u >= 0x21 && u <= 0x7E)
            *o++ = char16_t(u - 0x21 + 0xFF01);
        else if (!asciiToFull && (u == 0x3000 || (u >= 0xFF01 && u <= 0xFF5E)))
            *o++ = comparisonWidthOf(u);
        else if (u >= 0xFF61 && u <= 0xFF9F)
            *o++ = fullKanaAt(in, n, i);
        else
            *o++ = u;
    }
    out.truncate(o - begin);
    return out;
}

}  // namespace

QString toFullWidth(const QString &text)
{
    return convertWidth(text, true);
}

QString toComparisonWidth(QStringView text)
{
    return convertWidth(text, false);
}

namespace {

// The first character start at or past `stop` (<= the record's size), walking on from the start `i`.
// Only bytes from 0x80 lead a pair, so eight bytes below it are stepped over at once.
int startAtOrPast(const char *p, const DecodeTables &t, int i, int stop)
{
    while (i < stop) {
        i = int(pastSingleBytes(p, i, stop));
        if (i < stop)
            i += t.lead[quint8(p[i])] ? 2 : 1;
    }
    return i;
}

// How a field [start, end) of a record lies on its characters: it begins on a trail byte when
// `first` is false, its last byte is a lead byte whose trail lies outside when `last` is false.
struct FieldEdges {
    bool first;
    bool last;
};

// The edges of [start, end), walking on from the character start `i` (at or before `start`), which
// is left at the first character start at or past `end`.
inline FieldEdges walkEdges(const char *p, const DecodeTables &t, int &i, int start, int end)
{
    i = startAtOrPast(p, t, i, start);
    const bool first = i == start;
    i = startAtOrPast(p, t, i, end);
    return {first, i == end};
}

// The bytes [start, end) of p written to o by `put` (a copy or a decoding), a blank standing for
// each half of a double-byte character that an edge cuts. Returns the end of what was written.
template <typename Unit, typename Put>
inline Unit *putField(const char *p, int start, int end, FieldEdges edges, Unit *o, Put put)
{
    if (!edges.first) {
        *o++ = Unit(' ');
        ++start;
    }
    if (!edges.last)
        --end;
    o = put(p + start, end - start, o);
    if (!edges.last)
        *o++ = Unit(' ');
    return o;
}

inline QByteArray fieldBytesOf(const char *p, int start, int end, FieldEdges edges)
{
    QByteArray field(end - start, Qt::Uninitialized);
    putField(p, start, end, edges, field.data(), [](const char *from, qsizetype n, char *o) {
        std::memcpy(o, from, std::size_t(n));
        return o + n;
    });
    return field;
}

}  // namespace

QByteArray recordFieldBytes(const QByteArray &record, int start, int byteLen)
{
    if (start < 0 || byteLen <= 0 || start >= record.size())
        return QByteArray();
    const int end = int(std::min<qsizetype>(qsizetype(start) + byteLen, record.size()));
    int i = 0;   // character starts are walked from the record's beginning
    const FieldEdges edges = walkEdges(record.constData(), decodeTables(), i, start, end);
    return fieldBytesOf(record.constData(), start, end, edges);
}

namespace {

// Calls visit(k, width, start, end, edges) for each field of a record laid out by its widths, walking
// the character starts once from the record's beginning; a field with no bytes (a width of 0 or less,
// or past the record's end) has end <= start.
template <typename Visit>
void walkFields(const QByteArray &record, const int *widths, int count, Visit visit)
{
    const DecodeTables &t = decodeTables();
    const char *p = record.constData();
    const int size = int(record.size());
    int i = 0;      // the next character start
    int start = 0;  // the field's first byte
    for (int k = 0; k < count; ++k) {
        const int width = std::max(widths[k], 0);
        if (width == 0 || start >= size)
            visit(k, width, start, start, FieldEdges{true, true});
        else {
            const int end = std::min(start + width, size);
            visit(k, width, start, end, walkEdges(p, t, i, start, end));
        }
        start += width;
    }
}

}  // namespace

void recordFieldsPadded(const QByteArray &record, const int *widths, int count, QString *fields)
{
    const char *p = record.constData();
    walkFields(record, widths, count, [&](int k, int width, int start, int end, FieldEdges edges) {
        QString &field = fields[k];
        field.resize(width);   // a field's bytes never decode to more units than there are bytes
        char16_t *const begin = reinterpret_cast<char16_t *>(field.data());
        char16_t *o = begin;
        if (end > start)
            o = putField(p, start, end, edges, begin,
                         [](const char *from, qsizetype n, char16_t *out) { return decodeTo(from, n, out); });
        std::fill(o, begin + width, u' ');
    });
}

RecordCutter::RecordCutter(const QByteArray &record) : m_record(record), m_starts(record.size() + 2, '\0')
{
    const DecodeTables &t = decodeTables();
    const int size = int(record.size());
    const char *p = record.constData();
    int i = 0;
    while (i < size) {
        quint64 word;
        if (size - i >= 8 && (std::memcpy(&word, p + i, sizeof word), (word & 0x8080808080808080ULL) == 0)) {
            std::memset(m_starts.data() + i, 1, 8);   // eight single bytes, eight character starts
            i += 8;
            continue;
        }
        m_starts[i] = 1;
        i += t.lead[quint8(p[i])] ? 2 : 1;
    }
    m_starts[i] = 1;   // the end, or one past it when the last byte is a lead byte
}

QByteArray RecordCutter::fieldBytes(int start, int byteLen) const
{
    const int size = int(m_record.size());
    if (start < 0 || byteLen <= 0 || start >= size)
        return QByteArray();
    const int end = int(std::min<qsizetype>(qsizetype(start) + byteLen, size));
    return fieldBytesOf(m_record.constData(), start, end, {m_starts[start] != 0, m_starts[end] != 0});
}

QString recordField(const QByteArray &record, int start, int byteLen)
{
    return decode(recordFieldBytes(record, start, byteLen));
}

QByteArray padField(const QString &text, int byteLen)
{
    if (byteLen <= 0)
        return QByteArray();
    QByteArray bytes = encode(leftBytes(text, byteLen));
    if (bytes.size() < byteLen)
        bytes.append(QByteArray(byteLen - bytes.size(), ' '));
    return bytes;
}

} // namespace sjis
