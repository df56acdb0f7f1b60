#include "VbConv.h"

#include "NlError.h"
#include "SjisText.h"

#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vb {
namespace {

const QString kSource = QStringLiteral("VbConv");

[[noreturn]] void typeMismatch() { NlError::raiseRunTime(13, kSource); }
[[noreturn]] void overflow() { NlError::raiseRunTime(6, kSource); }
[[noreturn]] void invalidNull() { NlError::raiseRunTime(94, kSource); }

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// ---------------------------------------------------------------- numbers in text

// The number of a numeric text: exact when it has no exponent and fits a Decimal, else a double.
struct Number {
    bool exact = false;
    Decimal dec;
    double dbl = 0;
    double toDouble() const { return exact ? dec.toDouble() : dbl; }
};

double textToDouble(const QString &canonical)
{
    bool ok = false;
    const double d = canonical.toDouble(&ok);
    if (!std::isfinite(d))
        overflow();
    return ok ? d : 0.0;
}

// "&H1F" / "&O17" with the first `start` characters already skipped; `digits` are the hex or octal digits.
// Up to 4 hex (6 octal) digits are a 16-bit Integer and up to 8 (11) a 32-bit Long, as VB reads them,
// so "&HFFFF" is -1.
double radixValue(const QString &digits, int radix)
{
    QString sig = digits;
    while (sig.size() > 1 && sig.startsWith(u'0'))
        sig.remove(0, 1);
    bool ok = false;
    const quint64 u = sig.isEmpty() ? 0 : sig.toULongLong(&ok, radix);
    if (!sig.isEmpty() && !ok)
        return double(sig.toDouble());   // absurdly long: keep the magnitude, never fail
    if (u <= 0xFFFF && ((radix == 16 && sig.size() <= 4) || (radix == 8 && sig.size() <= 6)))
        return double(qint16(quint16(u)));
    if (u <= 0xFFFFFFFFull)
        return double(qint32(quint32(u)));
    return double(u);
}

// Reads "&H.." or "&O.." at the start of t; returns false when t does not start with one.
bool readRadix(const QString &t, qsizetype &i, double &value)
{
    if (i + 1 >= t.size() || t[i] != u'&')
        return false;
    const QChar k = t[i + 1].toUpper();
    const int radix = k == u'H' ? 16 : (k == u'O' ? 8 : 0);
    if (radix == 0)
        return false;
    qsizetype j = i + 2;
    QString digits;
    for (; j < t.size(); ++j) {
        const QChar c = t[j].toUpper();
        const bool ok = radix == 16 ? (isDigit(c) || (c >= u'A' && c <= u'F')) : (c >= u'0' && c <= u'7');
        if (!ok)
            break;
        digits.append(c);
    }
    value = radixValue(digits, radix);
    i = j;
    return true;
}

// The blanks that Val skips wherever they stand.
QString withoutValBlanks(const QString &text)
{
    QString t;
    t.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            t.append(c);
    return t;
}

// Leading decimal number of t (no blanks left in it): sign, digits, one point, digits, then an
// exponent when allowExponent. Returns the canonical text (empty when there is no digit).
QString leadingNumberText(const QString &t, bool allowExponent)
{
    qsizetype i = 0;
    QString out;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            out.append(u'-');
        ++i;
    }
    bool anyDigit = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isDigit(c)) {
            anyDigit = true;
            out.append(c);
        } else if (c == u'.' && !point) {
            point = true;
            out.append(c);
        } else {
            break;
        }
    }
    if (!anyDigit)
        return QString();
    if (allowExponent && i < t.size()) {
        const QChar e = t[i].toUpper();
        if (e == u'E' || e == u'D') {
            qsizetype j = i + 1;
            QString exp = QStringLiteral("e");
            if (j < t.size() && (t[j] == u'+' || t[j] == u'-'))
                exp.append(t[j++]);
            const qsizetype digitsFrom = j;
            while (j < t.size() && isDigit(t[j]))
                exp.append(t[j++]);
            if (j > digitsFrom)
                out.append(exp);
        }
    }
    return out;
}

// A whole text as VB reads it as a number (IsNumeric, CInt, CDbl, ...): blanks around, a sign,
// digits with thousands commas, one point, an exponent; or "&H"/"&O". Full-width digits and signs
// count as their half-width forms, as the Japanese conversions take them.
std::optional<Number> parseNumericText(const QString &text)
{
    const QString t = sjis::toHalfWidth(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    double radix = 0;
    if (readRadix(t, i, radix)) {
        if (i != t.size() || i == 2)
            return std::nullopt;
        Number n;
        n.exact = true;
        n.dec = Decimal(qint64(radix));
        return n;
    }
    QString canon;
    if (t[i] == u'+' || t[i] == u'-') {
        if (t[i] == u'-')
            canon.append(u'-');
        ++i;
        while (i < t.size() && t[i] == u' ')
            ++i;
    }
    bool intDigit = false, fracDigit = false, point = false, exponent = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isDigit(c)) {
            (point ? fracDigit : intDigit) = true;
            canon.append(c);
        } else if (c == u',' && intDigit && !point) {
            continue;   // thousands separator
        } else if (c == u'.' && !point) {
            point = true;
            canon.append(c);
        } else {
            break;
        }
    }
    if (!intDigit && !fracDigit)
        return std::nullopt;
    if (i < t.size() && (t[i].toUpper() == u'E' || t[i].toUpper() == u'D')) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-'))
            exp.append(t[j++]);
        const qsizetype from = j;
        while (j < t.size() && isDigit(t[j]))
            exp.append(t[j++]);
        if (j == from)
            return std::nullopt;
        canon.append(exp);
        exponent = true;
        i = j;
    }
    if (i != t.size())
        return std::nullopt;
    Number n;
    if (!exponent) {
        if (auto d = Decimal::parse(canon)) {
            n.exact = true;
            n.dec = *d;
            return n;
        }
    }
    n.dbl = textToDouble(canon);
    return n;
}

// ---------------------------------------------------------------- dates as numbers

const QDate kDateZero(1899, 12, 30);

double dateSerial(const QDateTime &dt)
{
    const double days = double(kDateZero.daysTo(dt.date()));
    const double frac = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 86400000.0 : 0.0;
    return days + frac;
}

// ---------------------------------------------------------------- one number from any value

Number numberOf(const QVariant &v)
{
    if (isNullValue(v))
        invalidNull();
    Number n;
    const int id = v.metaType().id();
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        n.exact = true;
        n.dec = v.value<Decimal>();
        return n;
    }
    switch (id) {
    case QMetaType::Bool:
        n.exact = true;
        n.dec = Decimal(v.toBool() ? -1 : 0);
        return n;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        n.exact = true;
        n.dec = Decimal(v.toLongLong());
        return n;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        n.exact = true;
        n.dec = Decimal(qint64(v.toULongLong()));
        return n;
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max())) {
            n.dbl = double(u);
        } else {
            n.exact = true;
            n.dec = Decimal(qint64(u));
        }
        return n;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        n.dbl = v.toDouble();
        return n;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = id == QMetaType::QString ? v.toString() : sjis::decode(v.toByteArray());
        if (auto p = parseNumericText(s))
            return *p;
        typeMismatch();
    }
    case QMetaType::QDate:
        n.dbl = double(kDateZero.daysTo(v.toDate()));
        return n;
    case QMetaType::QDateTime:
        n.dbl = dateSerial(v.toDateTime());
        return n;
    default:
        typeMismatch();
    }
}

qint64 roundedWhole(const QVariant &v, qint64 lo, qint64 hi)
{
    const Number n = numberOf(v);
    if (n.exact) {
        const Decimal r = n.dec.roundedEven(0);
        const qint64 w = r.toInt64Truncated();
        if (w < lo || w > hi)
            overflow();
        return w;
    }
    if (!std::isfinite(n.dbl))
        overflow();
    const double r = std::nearbyint(n.dbl);   // default rounding mode: half to even
    if (r < double(lo) || r > double(hi))
        overflow();
    return qint64(r);
}

// ---------------------------------------------------------------- number formatting

// An exact decimal as sign and digit strings.
struct Digits {
    bool neg = false;
    QString intPart;    // without leading zeros; empty for zero
    QString fracPart;   // without trailing zeros

    bool isZero() const { return intPart.isEmpty() && fracPart.isEmpty(); }

    void normalise()
    {
        qsizetype a = 0;
        while (a < intPart.size() && intPart[a] == u'0')
            ++a;
        intPart.remove(0, a);
        qsizetype b = fracPart.size();
        while (b > 0 && fracPart[b - 1] == u'0')
            --b;
        fracPart.truncate(b);
    }

    // Moves the decimal point: n > 0 multiplies by 10^n, n < 0 divides.
    void shift(int n)
    {
        if (n > 0) {
            QString f = fracPart;
            if (f.size() < n)
                f += QString(n - f.size(), u'0');
            intPart += f.left(n);
            fracPart = f.mid(n);
        } else if (n < 0) {
            const int k = -n;
            QString i = intPart;
            if (i.size() < k)
                i = QString(k - i.size(), u'0') + i;
            fracPart = i.right(k) + fracPart;
            intPart = i.left(i.size() - k);
        }
        normalise();
    }

    // Rounds to `places` fraction digits, half away from zero (as Format does).
    void roundAway(int places)
    {
        if (fracPart.size() <= places)
            return;
        const bool up = fracPart[places] >= u'5';
        fracPart.truncate(places);
        if (up) {
            QString all = intPart + fracPart;
            qsizetype k = all.size() - 1;
            for (; k >= 0; --k) {
                if (all[k] == u'9') {
                    all[k] = u'0';
                } else {
                    all[k] = QChar(all[k].unicode() + 1);
                    break;
                }
            }
            if (k < 0)
                all.prepend(u'1');
            intPart = all.left(all.size() - places);
            fracPart = all.right(places);
        }
        normalise();
    }
};

Digits digitsOf(const Decimal &d)
{
    Digits r;
    r.neg = d.isNegative();
    QString s = d.toString();
    if (s.startsWith(u'-'))
        s.remove(0, 1);
    const qsizetype dot = s.indexOf(u'.');
    r.intPart = dot < 0 ? s : s.left(dot);
    r.fracPart = dot < 0 ? QString() : s.mid(dot + 1);
    r.normalise();
    return r;
}

// The double's decimal value as VB sees it: fifteen significant digits.
Digits digitsOf(double v)
{
    Digits r;
    if (v == 0 || !std::isfinite(v))
        return r;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const char *p = buf;
    if (*p == '-') {
        r.neg = true;
        ++p;
    }
    QString digits;
    for (; *p && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.append(QLatin1Char(*p));
    const int exp10 = *p ? std::atoi(p + 1) : 0;
    r.intPart = digits.left(1);
    r.fracPart = digits.mid(1);
    r.shift(exp10);
    return r;
}

struct Token {
    enum Kind { Literal, Zero, Hash, Point, Comma, Percent } kind;
    QString text;
};

QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && c == u'\\' && i + 1 < pattern.size()) {
            cur.append(c);
            cur.append(pattern[++i]);
            continue;
        }
        if (!quoted && c == u';') {
            out.append(cur);
            cur.clear();
            continue;
        }
        cur.append(c);
    }
    out.append(cur);
    return out;
}

QList<Token> tokenize(const QString &section)
{
    QList<Token> tokens;
    auto literal = [&](const QString &s) {
        if (!tokens.isEmpty() && tokens.last().kind == Token::Literal)
            tokens.last().text += s;
        else
            tokens.append({Token::Literal, s});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            literal(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < section.size())
                literal(QString(section[++i]));
        } else if (c == u'0') {
            tokens.append({Token::Zero, QString()});
        } else if (c == u'#') {
            tokens.append({Token::Hash, QString()});
        } else if (c == u'.') {
            tokens.append({Token::Point, QString()});
        } else if (c == u',') {
            tokens.append({Token::Comma, QString()});
        } else if (c == u'%') {
            tokens.append({Token::Percent, QString()});
        } else {
            literal(QString(c));
        }
    }
    return tokens;
}

bool isPlaceholder(const Token &t) { return t.kind == Token::Zero || t.kind == Token::Hash; }

// One numeric section applied to the magnitude d (the sign is the caller's).
QString formatSection(Digits d, const QString &section, bool &roundsToZero)
{
    const QList<Token> tokens = tokenize(section);
    qsizetype pointAt = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == Token::Point) {
            pointAt = i;
            break;
        }
    const qsizetype intEnd = pointAt < 0 ? tokens.size() : pointAt;

    // Integer placeholders, grouping (a comma between two of them) and scaling (commas right
    // after the last of them divide by a thousand each).
    qsizetype firstPh = -1, lastPh = -1;
    for (qsizetype i = 0; i < intEnd; ++i)
        if (isPlaceholder(tokens[i])) {
            if (firstPh < 0)
                firstPh = i;
            lastPh = i;
        }
    bool grouping = false;
    int scaling = 0;
    for (qsizetype i = 0; i < intEnd; ++i) {
        if (tokens[i].kind != Token::Comma)
            continue;
        if (firstPh >= 0 && i > firstPh && i < lastPh)
            grouping = true;
        else if (lastPh >= 0 && i > lastPh)
            ++scaling;
    }
    bool percent = false;
    for (const Token &t : tokens)
        if (t.kind == Token::Percent)
            percent = true;

    int fracPlaces = 0, fracRequired = 0;
    if (pointAt >= 0)
        for (qsizetype i = pointAt + 1; i < tokens.size(); ++i)
            if (isPlaceholder(tokens[i])) {
                ++fracPlaces;
                if (tokens[i].kind == Token::Zero)
                    fracRequired = fracPlaces;
            }

    if (percent)
        d.shift(2);
    if (scaling)
        d.shift(-3 * scaling);
    d.roundAway(fracPlaces);
    roundsToZero = d.isZero();

    // Integer digits laid right-aligned into the placeholders; extra digits go with the first one.
    // The placeholders from the first "0" on always show a digit.
    int intPh = 0, minInt = 0;
    bool fromZero = false;
    for (qsizetype i = 0; i < intEnd; ++i)
        if (isPlaceholder(tokens[i])) {
            ++intPh;
            fromZero = fromZero || tokens[i].kind == Token::Zero;
            if (fromZero)
                ++minInt;
        }
    QString intDigits = d.intPart;
    if (intDigits.size() < minInt)
        intDigits = QString(minInt - intDigits.size(), u'0') + intDigits;
    const qsizetype nDigits = intDigits.size();
    auto digitsWithGroups = [&](qsizetype from, qsizetype to) {
        QString s;
        for (qsizetype j = from; j < to; ++j) {
            s.append(intDigits[j]);
            const qsizetype fromRight = nDigits - 1 - j;
            if (grouping && fromRight > 0 && fromRight % 3 == 0)
                s.append(u',');
        }
        return s;
    };

    QString out;
    int phIndex = 0;
    const qsizetype extra = nDigits > intPh ? nDigits - intPh : 0;
    for (qsizetype i = 0; i < intEnd; ++i) {
        const Token &t = tokens[i];
        if (t.kind == Token::Literal) {
            out += t.text;
        } else if (t.kind == Token::Percent) {
            out += u'%';
        } else if (isPlaceholder(t)) {
            // Placeholder k of intPh takes digit index nDigits - intPh + k.
            const qsizetype idx = nDigits - intPh + phIndex;
            if (phIndex == 0 && extra > 0)
                out += digitsWithGroups(0, extra);
            if (idx >= 0)
                out += digitsWithGroups(idx, idx + 1);
            ++phIndex;
        }
    }
    if (intPh == 0 && pointAt >= 0)
        out += digitsWithGroups(0, nDigits);   // ".00": the integer digits stand before the point
    if (pointAt >= 0) {
        out += u'.';
        int fi = 0;
        for (qsizetype i = pointAt + 1; i < tokens.size(); ++i) {
            const Token &t = tokens[i];
            if (t.kind == Token::Literal) {
                out += t.text;
            } else if (t.kind == Token::Percent) {
                out += u'%';
            } else if (t.kind == Token::Point) {
                continue;
            } else if (isPlaceholder(t)) {
                if (fi < d.fracPart.size())
                    out += d.fracPart[fi];
                else if (fi < fracRequired)
                    out += u'0';
                ++fi;
            }
        }
    }
    return out;
}

// "@" and "&" character placeholders over a text; filled from the right unless "!" is given.
QString formatTextSection(const QString &text, const QString &section)
{
    QList<QChar> kinds;      // '@', '&' or 0 for literal
    QStringList literals;
    bool leftToRight = false, upper = false, lower = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'!') {
            leftToRight = true;
        } else if (c == u'>') {
            upper = true;
        } else if (c == u'<') {
            lower = true;
        } else if (c == u'@' || c == u'&') {
            kinds.append(c);
            literals.append(QString());
        } else if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            kinds.append(QChar());
            literals.append(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\' && i + 1 < section.size()) {
            kinds.append(QChar());
            literals.append(QString(section[++i]));
        } else {
            kinds.append(QChar());
            literals.append(QString(c));
        }
    }
    QString s = upper ? text.toUpper() : (lower ? text.toLower() : text);
    qsizetype placeholders = 0;
    for (QChar k : kinds)
        if (!k.isNull())
            ++placeholders;
    QString out;
    if (!leftToRight) {
        qsizetype next = s.size() - 1;
        QStringList parts;
        for (qsizetype i = kinds.size() - 1; i >= 0; --i) {
            if (kinds[i].isNull()) {
                parts.prepend(literals[i]);
                continue;
            }
            --placeholders;
            QString piece;
            if (next >= 0)
                piece = s[next--];
            else if (kinds[i] == u'@')
                piece = QStringLiteral(" ");
            if (placeholders == 0 && next >= 0) {
                piece = s.left(next + 1) + piece;
                next = -1;
            }
            parts.prepend(piece);
        }
        out = parts.join(QString());
        if (next >= 0)
            out = s.left(next + 1) + out;   // no placeholder at all
    } else {
        qsizetype next = 0;
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            if (kinds[i].isNull()) {
                out += literals[i];
                continue;
            }
            if (next < s.size())
                out += s[next++];
            else if (kinds[i] == u'@')
                out += u' ';
        }
        out += s.mid(next);
    }
    return out;
}

bool hasTextPlaceholders(const QString &section)
{
    bool quoted = false;
    bool text = false, digit = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'@' || c == u'&')
            text = true;
        if (c == u'0' || c == u'#')
            digit = true;
    }
    return text && !digit;
}

QString formatDigits(const Digits &d, const QString &plain, const QString &pattern)
{
    if (pattern.isEmpty())
        return plain;
    const QStringList sections = splitSections(pattern);
    QString section = sections[0];
    bool minus = d.neg;
    if (d.isZero() && sections.size() >= 3 && !sections[2].isEmpty()) {
        section = sections[2];
        minus = false;
    } else if (d.neg && sections.size() >= 2 && !sections[1].isEmpty()) {
        section = sections[1];
        minus = false;
    }
    if (hasTextPlaceholders(section))
        return formatTextSection(plain, section);
    Digits mag = d;
    mag.neg = false;
    bool roundsToZero = false;
    QString out = formatSection(mag, section, roundsToZero);
    // A value that rounds to zero is shown without its sign.
    if (minus && !roundsToZero)
        out.prepend(u'-');
    return out;
}

// VB's text of a double: fifteen significant digits, exponent form outside 1E-4 .. 1E15.
QString doubleText(double v, int precision)
{
    if (v == 0)
        return QStringLiteral("0");
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", precision, v);
    QString s = QString::fromLatin1(buf);
    s.replace(u',', u'.');   // whatever the C locale's point
    return s;
}

// ---------------------------------------------------------------- dates

struct EraRow {
    QDate start;
    const char16_t *name;
    const char16_t *shortName;
};

const EraRow kEras[] = {
    {QDate(2019, 5, 1), u"令和", u"R"},
    {QDate(1989, 1, 8), u"平成", u"H"},
    {QDate(1926, 12, 25), u"昭和", u"S"},
    {QDate(1912, 7, 30), u"大正", u"T"},
    {QDate(1868, 1, 25), u"明治", u"M"},
};

QString pad2(int n) { return QString::number(n).rightJustified(2, u'0'); }

const char16_t *const kWeekdayShort[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};

QString formatDateTime(const QDateTime &v, const QString &pattern)
{
    const QDate d = v.date();
    const QTime t = v.time().isValid() ? v.time() : QTime(0, 0);
    const QString low = pattern.toLower();
    const bool twelveHour = low.contains(QStringLiteral("am/pm")) || low.contains(QStringLiteral("a/p"))
                            || low.contains(QStringLiteral("ampm"));
    QString out;
    bool afterHour = false;   // the last field written was an hour: "m" then means minutes
    const qsizetype n = pattern.size();
    auto run = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < n && pattern[j].toLower() == c)
            ++j;
        return int(j - i);
    };
    for (qsizetype i = 0; i < n;) {
        const QChar raw = pattern[i];
        const QChar c = raw.toLower();
        if (raw == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (raw == u'\\') {
            if (i + 1 < n)
                out += pattern[i + 1];
            i += 2;
            continue;
        }
        if (c == u'a' && low.mid(i, 5) == QStringLiteral("am/pm")) {
            const QString am = pattern.mid(i, 2), pm = pattern.mid(i + 3, 2);
            out += t.hour() < 12 ? am : pm;
            i += 5;
            continue;
        }
        if (c == u'a' && low.mid(i, 3) == QStringLiteral("a/p")) {
            out += t.hour() < 12 ? pattern[i] : pattern[i + 2];
            i += 3;
            continue;
        }
        if (c == u'a' && low.mid(i, 4) == QStringLiteral("ampm")) {
            out += t.hour() < 12 ? QStringLiteral("午前") : QStringLiteral("午後");
            i += 4;
            continue;
        }
        const int len = (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u'n' || c == u's'
                         || c == u'g' || c == u'e' || c == u'c' || c == u'w' || c == u'q')
                            ? run(i, c)
                            : 0;
        if (len == 0) {
            out += raw;
            i += 1;
            continue;
        }
        i += len;
        switch (c.unicode()) {
        case u'y':
            if (len >= 4)
                out += QString::number(d.year()).rightJustified(4, u'0');
            else if (len >= 2)
                out += pad2(d.year() % 100);
            else
                out += QString::number(d.dayOfYear());
            afterHour = false;
            break;
        case u'm':
            if (afterHour && len <= 2) {
                out += len == 2 ? pad2(t.minute()) : QString::number(t.minute());
            } else if (len >= 3) {
                out += QString::number(d.month()) + QStringLiteral("月");
            } else {
                out += len == 2 ? pad2(d.month()) : QString::number(d.month());
            }
            afterHour = false;
            break;
        case u'd':
            if (len >= 5) {
                out += ShortDate(d);
            } else if (len == 4) {
                out += QString::fromUtf16(kWeekdayShort[d.dayOfWeek() - 1]) + QStringLiteral("曜日");
            } else if (len == 3) {
                out += QString::fromUtf16(kWeekdayShort[d.dayOfWeek() - 1]);
            } else {
                out += len == 2 ? pad2(d.day()) : QString::number(d.day());
            }
            afterHour = false;
            break;
        case u'h': {
            int h = t.hour();
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += len >= 2 ? pad2(h) : QString::number(h);
            afterHour = true;
            break;
        }
        case u'n':
            out += len >= 2 ? pad2(t.minute()) : QString::number(t.minute());
            afterHour = false;
            break;
        case u's':
            out += len >= 2 ? pad2(t.second()) : QString::number(t.second());
            afterHour = false;
            break;
        case u'g': {
            const Era era = EraOf(d);
            if (len >= 3)
                out += era.name;
            else if (len == 2)
                out += era.name.left(1);
            else
                out += era.shortName;
            afterHour = false;
            break;
        }
        case u'e': {
            const Era era = EraOf(d);
            if (era.year > 0)
                out += len >= 2 ? pad2(era.year) : QString::number(era.year);
            afterHour = false;
            break;
        }
        case u'c':
            out += GeneralDate(QDateTime(d, t));
            afterHour = false;
            break;
        case u'w':
            out += QString::number(d.dayOfWeek() % 7 + 1);   // Sunday is 1
            afterHour = false;
            break;
        case u'q':
            out += QString::number((d.month() - 1) / 3 + 1);
            afterHour = false;
            break;
        default:
            break;
        }
    }
    return out;
}

int twoDigitYear(int y) { return y < 30 ? 2000 + y : 1900 + y; }

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Time of day "H:mm", "H:mm:ss", with an optional AM/PM or 午前/午後.
std::optional<QTime> parseTime(QString s)
{
    s = s.trimmed();
    int shift = -1;   // -1: 24-hour; 0: AM; 12: PM
    const QString up = s.toUpper();
    if (up.endsWith(QStringLiteral("AM")) || up.endsWith(QStringLiteral("PM"))) {
        shift = up.endsWith(QStringLiteral("PM")) ? 12 : 0;
        s = s.left(s.size() - 2).trimmed();
    } else if (s.startsWith(QStringLiteral("午前")) || s.startsWith(QStringLiteral("午後"))) {
        shift = s.startsWith(QStringLiteral("午後")) ? 12 : 0;
        s = s.mid(2).trimmed();
    }
    const QStringList parts = s.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        if (!allDigits(parts[i]) || parts[i].size() > 2)
            return std::nullopt;
        v[i] = parts[i].toInt();
    }
    if (shift >= 0) {
        if (v[0] < 1 || v[0] > 12)
            return std::nullopt;
        v[0] = v[0] % 12 + shift;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return std::nullopt;
    return QTime(v[0], v[1], v[2]);
}

// The year of an era given by its name ("令和") or letter ("R") at the start of s; s loses the prefix.
std::optional<QDate> eraStart(QString &s)
{
    for (const EraRow &e : kEras) {
        const QString name = QString::fromUtf16(e.name);
        const QString letter = QString::fromUtf16(e.shortName);
        if (s.startsWith(name)) {
            s = s.mid(name.size());
            return e.start;
        }
        if (s.startsWith(letter, Qt::CaseInsensitive) && s.size() > 1 && isDigit(s[1])) {
            s = s.mid(1);
            return e.start;
        }
    }
    return std::nullopt;
}

std::optional<QDate> parseDatePart(QString s)
{
    s = s.trimmed();
    std::optional<QDate> era = eraStart(s);
    // "2024年3月5日" and "3月5日" read as the separated forms.
    if (s.contains(u'年') || s.contains(u'月')) {
        if (!s.endsWith(u'日'))
            return std::nullopt;
        s.chop(1);
        s.replace(u'年', u'/');
        s.replace(u'月', u'/');
    }
    QChar sep;
    for (const QChar c : s)
        if (c == u'/' || c == u'-' || c == u'.') {
            sep = c;
            break;
        }
    if (sep.isNull())
        return std::nullopt;
    const QStringList parts = s.split(sep);
    for (const QString &p : parts)
        if (!allDigits(p) || p.size() > 4)
            return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (parts.size() == 3) {
        y = parts[0].toInt();
        m = parts[1].toInt();
        d = parts[2].toInt();
        if (era) {
            if (y < 1)
                return std::nullopt;
            y = era->year() + y - 1;
        } else if (parts[0].size() <= 2) {
            y = twoDigitYear(y);
        } else if (parts[0].size() == 3) {
            return std::nullopt;
        }
    } else if (parts.size() == 2 && !era) {
        if (parts[0].size() == 4) {        // "2024/3": the first of the month
            y = parts[0].toInt();
            m = parts[1].toInt();
            d = 1;
        } else {                           // "3/5": this year
            y = QDate::currentDate().year();
            m = parts[0].toInt();
            d = parts[1].toInt();
        }
    } else {
        return std::nullopt;
    }
    if (y < 100 || y > 9999)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    if (era && date < *era)
        return std::nullopt;
    return date;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Full-width digits and signs typed through the input method read as half-width.
    QString s = sjis::toHalfWidth(text).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (auto t = parseTime(s))
        return QDateTime(kDateZero, *t);
    const qsizetype blank = s.indexOf(u' ');
    const QString datePart = blank < 0 ? s : s.left(blank);
    const QString timePart = blank < 0 ? QString() : s.mid(blank + 1);
    const auto d = parseDatePart(datePart);
    if (!d)
        return std::nullopt;
    QTime t(0, 0);
    if (!timePart.trimmed().isEmpty()) {
        const auto pt = parseTime(timePart);
        if (!pt)
            return std::nullopt;
        t = *pt;
    }
    return QDateTime(*d, t);
}

} // namespace

double Val(const QString &text)
{
    const QString t = withoutValBlanks(text);
    qsizetype i = 0;
    double radix = 0;
    if (readRadix(t, i, radix))
        return radix;
    const QString num = leadingNumberText(t, true);
    if (num.isEmpty())
        return 0.0;
    return textToDouble(num);
}

Decimal ValDecimal(const QString &text)
{
    const QString t = withoutValBlanks(text);
    const QString num = leadingNumberText(t, false);
    if (num.isEmpty())
        return Decimal();
    if (auto d = Decimal::parse(num))
        return *d;
    overflow();
}

qint16 CInt(const QVariant &v)
{
    return qint16(roundedWhole(v, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

qint32 CLng(const QVariant &v)
{
    return qint32(roundedWhole(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

double CDbl(const QVariant &v)
{
    return numberOf(v).toDouble();
}

float CSng(const QVariant &v)
{
    const double d = CDbl(v);
    if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
        overflow();
    return float(d);
}

Decimal CCur(const QVariant &v)
{
    const Number n = numberOf(v);
    if (n.exact)
        return n.dec.withScale(4);
    return Decimal::fromDouble(n.dbl, 4).withScale(4);
}

Decimal CDec(const QVariant &v)
{
    const Number n = numberOf(v);
    if (n.exact)
        return n.dec;
    if (!std::isfinite(n.dbl))
        overflow();
    // Fifteen significant digits: as many places as the magnitude leaves of them.
    const int magnitude = n.dbl == 0 ? 0 : int(std::floor(std::log10(std::fabs(n.dbl))));
    return Decimal::fromDouble(n.dbl, std::clamp(14 - magnitude, 0, 18));
}

bool CBool(const QVariant &v)
{
    if (isNullValue(v))
        invalidNull();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    const Number n = numberOf(v);
    return n.exact ? !n.dec.isZero() : n.dbl != 0.0;
}

QString CStr(const QVariant &v)
{
    if (isNullValue(v))
        invalidNull();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return doubleText(v.toDouble(), 15);
    case QMetaType::Float:
        return doubleText(double(v.toFloat()), 7);
    case QMetaType::QDate:
        return ShortDate(v.toDate());
    case QMetaType::QDateTime:
        return GeneralDate(v.toDateTime());
    case QMetaType::QByteArray:
        return sjis::decode(v.toByteArray());
    default:
        if (v.canConvert<QString>())
            return v.toString();
        typeMismatch();
    }
}

bool IsNumeric(const QVariant &v)
{
    if (isNullValue(v))
        return false;
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    case QMetaType::QString:
        try {
            return parseNumericText(v.toString()).has_value();
        } catch (const NlError &) {
            return true;   // a number too large for a double is still written as a number
        }
    default:
        return false;
    }
}

QString Text(const QVariant &v)
{
    if (isNullValue(v))
        return QString();
    return CStr(v);
}

namespace {
bool isTrimBlank(QChar c) { return c == QChar(u' ') || c == QChar(0x3000); }
}

QString LTrim(const QString &text)
{
    qsizetype b = 0;
    while (b < text.size() && isTrimBlank(text.at(b)))
        ++b;
    return text.mid(b);
}

QString RTrim(const QString &text)
{
    qsizetype e = text.size();
    while (e > 0 && isTrimBlank(text.at(e - 1)))
        --e;
    return text.left(e);
}

QString Trim(const QString &text)
{
    // Both ends found first, so the result is cut out once.
    qsizetype e = text.size();
    while (e > 0 && isTrimBlank(text.at(e - 1)))
        --e;
    qsizetype b = 0;
    while (b < e && isTrimBlank(text.at(b)))
        ++b;
    return text.mid(b, e - b);
}

QString FormatNumber(const Decimal &v, const QString &pattern)
{
    return formatDigits(digitsOf(v), v.toString(), pattern);
}

QString FormatNumber(double v, const QString &pattern)
{
    return formatDigits(digitsOf(v), doubleText(v, 15), pattern);
}

QString FormatText(const QString &text, const QString &pattern)
{
    if (pattern.isEmpty())
        return text;
    return formatTextSection(text, splitSections(pattern).first());
}

QString FormatDate(const QDateTime &v, const QString &pattern)
{
    if (!v.date().isValid())
        return QString();
    return formatDateTime(v, pattern);
}

QString ShortDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    return QString::number(d.year()).rightJustified(4, u'0') + u'/' + pad2(d.month()) + u'/' + pad2(d.day());
}

QString GeneralDate(const QDateTime &d)
{
    if (!d.date().isValid())
        return QString();
    const QTime t = d.time().isValid() ? d.time() : QTime(0, 0);
    const QString time = QString::number(t.hour()) + u':' + pad2(t.minute()) + u':' + pad2(t.second());
    const bool midnight = t.hour() == 0 && t.minute() == 0 && t.second() == 0;
    if (d.date() == kDateZero)
        return time;   // a time of day without a date
    if (midnight)
        return ShortDate(d.date());
    return ShortDate(d.date()) + u' ' + time;
}

bool IsDate(const QString &text)
{
    return parseDateTime(text).has_value();
}

QDateTime CDate(const QString &text)
{
    if (auto dt = parseDateTime(text))
        return *dt;
    typeMismatch();
}

Era EraOf(const QDate &d)
{
    Era e;
    if (!d.isValid())
        return e;
    for (const EraRow &row : kEras) {
        if (d >= row.start) {
            e.name = QString::fromUtf16(row.name);
            e.shortName = QString::fromUtf16(row.shortName);
            e.year = d.year() - row.start.year() + 1;
            return e;
        }
    }
    return e;
}

namespace {

[[noreturn]] void invalidCall() { NlError::raiseRunTime(5, kSource); }

QDateTime checkedDate(const QDateTime &dt)
{
    if (!dt.isValid() || dt.date().year() < 100 || dt.date().year() > 9999)
        overflow();
    return dt;
}

int firstDay(int firstDayOfWeek)
{
    if (firstDayOfWeek == 0)
        return 1;   // the system's first day: Sunday on a Japanese system
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7)
        invalidCall();
    return firstDayOfWeek;
}

// Seconds from the serial date zero, for counting hour, minute and second boundaries.
qint64 serialSeconds(const QDateTime &dt)
{
    return kDateZero.daysTo(dt.date()) * 86400 + dt.time().msecsSinceStartOfDay() / 1000;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

QDateTime DateAdd(const QString &interval, double number, const QDateTime &date)
{
    const QString i = interval.toLower();
    if (!std::isfinite(number) || std::fabs(number) > 1e9)
        overflow();
    const qint64 n = qint64(std::trunc(number));
    const QDate d = date.date();
    const QTime t = date.time();
    const auto at = [&](const QDate &day) { return checkedDate(QDateTime(day, t)); };
    const auto plusSeconds = [&](qint64 seconds) {
        const qint64 total = serialSeconds(date) + seconds;
        return checkedDate(QDateTime(kDateZero.addDays(floorDiv(total, 86400)),
                                     QTime(0, 0).addSecs(int(total - floorDiv(total, 86400) * 86400))));
    };
    if (i == QLatin1String("yyyy"))
        return at(d.addYears(int(n)));
    if (i == QLatin1String("q"))
        return at(d.addMonths(int(n * 3)));
    if (i == QLatin1String("m"))
        return at(d.addMonths(int(n)));
    if (i == QLatin1String("y") || i == QLatin1String("d") || i == QLatin1String("w"))
        return at(d.addDays(n));
    if (i == QLatin1String("ww"))
        return at(d.addDays(n * 7));
    if (i == QLatin1String("h"))
        return plusSeconds(n * 3600);
    if (i == QLatin1String("n"))
        return plusSeconds(n * 60);
    if (i == QLatin1String("s"))
        return plusSeconds(n);
    invalidCall();
}

qint64 DateDiff(const QString &interval, const QDateTime &date1, const QDateTime &date2, int firstDayOfWeek)
{
    const QString i = interval.toLower();
    const QDate a = date1.date(), b = date2.date();
    if (i == QLatin1String("yyyy"))
        return b.year() - a.year();
    if (i == QLatin1String("q"))
        return (b.year() * 4 + (b.month() - 1) / 3) - (a.year() * 4 + (a.month() - 1) / 3);
    if (i == QLatin1String("m"))
        return (b.year() * 12 + b.month()) - (a.year() * 12 + a.month());
    if (i == QLatin1String("y") || i == QLatin1String("d"))
        return a.daysTo(b);
    if (i == QLatin1String("w"))
        return a.daysTo(b) / 7;
    if (i == QLatin1String("ww")) {
        // Weeks counted from a day that is the first day of a week (1899/12/31 was a Sunday).
        const qint64 offset = firstDay(firstDayOfWeek) - 1;
        const QDate origin = QDate(1899, 12, 31).addDays(offset);
        return floorDiv(origin.daysTo(b), 7) - floorDiv(origin.daysTo(a), 7);
    }
    if (i == QLatin1String("h"))
        return floorDiv(serialSeconds(date2), 3600) - floorDiv(serialSeconds(date1), 3600);
    if (i == QLatin1String("n"))
        return floorDiv(serialSeconds(date2), 60) - floorDiv(serialSeconds(date1), 60);
    if (i == QLatin1String("s"))
        return serialSeconds(date2) - serialSeconds(date1);
    invalidCall();
}

QDate DateSerial(int year, int month, int day)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    const QDate first(year, 1, 1);
    const QDate d = first.isValid() ? first.addMonths(month - 1).addDays(qint64(day) - 1) : QDate();
    return checkedDate(QDateTime(d, QTime(0, 0))).date();
}

int Weekday(const QDate &date, int firstDayOfWeek)
{
    const int sundayBased = date.dayOfWeek() % 7 + 1;   // Sunday 1 ... Saturday 7
    return (sundayBased - firstDay(firstDayOfWeek) + 7) % 7 + 1;
}

QDateTime DateFromSerial(double serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        overflow();
    const double whole = std::trunc(serial);
    // The fraction is the time of day also before the date zero (-1.25 is 1899/12/29 06:00).
    const qint64 ms = qint64(std::llround(std::fabs(serial - whole) * 86400000.0));
    return checkedDate(QDateTime(kDateZero.addDays(qint64(whole)),
                                 QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, 86399999)))));
}

} // namespace vb
