/*
 * Converts QVariant values and texts to numbers, Booleans and texts by VB's rules, and lays
 * numbers out by Format patterns. The numeric conversions go through numberOf, which gives an
 * exact Decimal where it can and a double otherwise; the callers then round, range-check or
 * rescale the result. Val and ValDecimal take the number at the front of a text, while
 * parseNumericText needs the whole text to be one. Formatting turns the value into digit strings,
 * picks a section of the pattern, cuts it into tokens and fills these from the digits. Failures
 * are raised as run-time errors, not returned.
 */
#include "VbConv.h"

#include "NlError.h"
#include "SjisText.h"
#include "VbConvShared.h"

#include <QTime>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// The conversions; the date functions are in VbDate.cpp.

namespace vb {
using namespace detail;
namespace {

// Does not return, so code after a null check can use the value without a second test.
[[noreturn]] void invalidNull() { NlError::raiseRunTime(94, kSource); }

// An unset variant and a null one count alike: numberOf, CBool and CStr raise for both, while
// IsNumeric answers false and Text gives an empty string.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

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
    // Leading zeros are dropped before the width is judged, so "&H0000FFFF" counts as four digits
    // and is -1, like "&HFFFF". The loop leaves the last digit, so "000" stays "0".
    QString sig = digits;
    while (sig.size() > 1 && sig.startsWith(u'0'))
        sig.remove(0, 1);
    bool ok = false;
    // No digits at all ("&H" alone) count as 0; ok stays false then, which is why the next test
    // looks at sig as well.
    const quint64 u = sig.isEmpty() ? 0 : sig.toULongLong(&ok, radix);
    if (!sig.isEmpty() && !ok)
        return double(sig.toDouble());   // absurdly long: keep the magnitude, never fail
    // The value is tested besides the digit count because six octal digits can pass 16 bits:
    // "&O177777" is 65535 and becomes -1, but "&O200000" is 65536 and goes on to the 32-bit case.
    if (u <= 0xFFFF && ((radix == 16 && sig.size() <= 4) || (radix == 8 && sig.size() <= 6)))
        return double(qint16(quint16(u)));
    // The same wrap at 32 bits: "&H80000000" becomes -2147483648, while "&H18000" keeps its plain
    // value 98304.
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
    // Stops at the first character that is no digit of the radix, so "&O18" reads as 1 and leaves
    // the "8" to the caller.
    for (; j < t.size(); ++j) {
        const QChar c = t[j].toUpper();
        const bool ok = radix == 16 ? (isDigit(c) || (c >= u'A' && c <= u'F')) : (c >= u'0' && c <= u'7');
        if (!ok)
            break;
        digits.append(c);
    }
    value = radixValue(digits, radix);
    // i moves on success alone, to just past the last digit. For "&H" without digits it ends at 2
    // with the value 0: Val accepts that, parseNumericText refuses it.
    i = j;
    return true;
}

// The blanks that Val skips wherever they stand.
QString withoutValBlanks(const QString &text)
{
    // Blanks between digits go too, so "12 34" reads as 1234. A full-width space stays and ends
    // the number.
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
            // A second point ends the number: "1.2.3" gives "1.2".
            point = true;
            out.append(c);
        } else {
            break;
        }
    }
    // A lone sign or point is no number, so "-" and "." give the empty text.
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
            // The exponent is taken only when it has a digit: "12E+" gives "12", and "12E+3" gives
            // "12e+3".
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
    // Narrowing comes first, so the tests below need to know only half-width signs, digits and
    // letters.
    const QString t = sjis::toHalfWidth(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    double radix = 0;
    if (readRadix(t, i, radix)) {
        // Refuses characters left after the digits ("&H1G") and a prefix without digits, where i
        // has stopped at 2.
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
        // Blanks may stand between the sign and the number, so "- 5" is -5. Blanks further inside
        // end the scan and make the text no number.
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
            // Commas are not checked for position: "1,2,3" is 123. One before the first digit or
            // after the point ends the loop, and the text is then refused.
            continue;   // thousands separator
        } else if (c == u'.' && !point) {
            point = true;
            canon.append(c);
        } else {
            break;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" both pass.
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
        // Stricter than leadingNumberText: an exponent letter without digits makes the whole text
        // no number, so "1E" is refused where Val reads 1.
        if (j == from)
            return std::nullopt;
        canon.append(exp);
        exponent = true;
        i = j;
    }
    // The whole text has to be used up; "12 3" or "12abc" ends here.
    if (i != t.size())
        return std::nullopt;
    Number n;
    // A text with an exponent goes straight to a double. One without is tried as a Decimal first,
    // and falls through to the double when Decimal::parse gives nothing.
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

double dateSerial(const QDateTime &dt)
{
    // Whole days since kDateZero, plus the time as a part of a day: 06:00 adds 0.25 and noon 0.5.
    // An invalid time counts as midnight.
    const double days = double(kDateZero.daysTo(dt.date()));
    const double frac = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 86400000.0 : 0.0;
    return days + frac;
}

// ---------------------------------------------------------------- one number from any value

Number numberOf(const QVariant &v)
{
    // The one null check for the conversions that end here, so CInt, CLng, CDbl, CSng, CCur and
    // CDec need none of their own.
    if (isNullValue(v))
        invalidNull();
    Number n;
    const int id = v.metaType().id();
    // Tested outside the switch because Decimal is a user type: its id is given at run time and
    // cannot be a case label.
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        n.exact = true;
        n.dec = v.value<Decimal>();
        return n;
    }
    switch (id) {
    case QMetaType::Bool:
        n.exact = true;
        // True is -1 in VB, so CInt(True) is -1 as well.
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
        // A value above the qint64 range cannot pass through the qint64 used to build the Decimal,
        // so it is kept as a double, at the price of its lowest digits.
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
        // Left as a double, not made exact, so that each caller chooses its own rounding.
        n.dbl = v.toDouble();
        return n;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Bytes are taken as CP932 text and then follow the same path as a string.
        const QString s = id == QMetaType::QString ? v.toString() : sjis::decode(v.toByteArray());
        if (auto p = parseNumericText(s))
            return *p;
        // Reached by a text that is not wholly a number, the empty text among them. VB's Val would
        // give 0 there; these conversions raise.
        typeMismatch();
    }
    case QMetaType::QDate:
        // A date without a time is its whole day count, the same as dateSerial gives for midnight.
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
        // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. The limits are tested after
        // rounding, so for CInt 32767.4 still fits, while 32767.5 becomes 32768 and overflows.
        const Decimal r = n.dec.roundedEven(0);
        const qint64 w = r.toInt64Truncated();
        if (w < lo || w > hi)
            overflow();
        return w;
    }
    // NaN compares false with both limits and would slip through the range test below, so it has
    // to be caught here.
    if (!std::isfinite(n.dbl))
        overflow();
    const double r = std::nearbyint(n.dbl);   // default rounding mode: half to even
    if (r < double(lo) || r > double(hi))
        overflow();
    // r lies within lo and hi by now; a cast of a double outside the integer's range would be
    // undefined.
    return qint64(r);
}

// ---------------------------------------------------------------- number formatting

// An exact decimal as sign and digit strings.
struct Digits {
    // Held apart from the digits: normalise, shift and roundAway work on the magnitude and leave
    // the sign as it was.
    bool neg = false;
    QString intPart;    // without leading zeros; empty for zero
    QString fracPart;   // without trailing zeros

    bool isZero() const { return intPart.isEmpty() && fracPart.isEmpty(); }

    // Restores the form the two strings promise: "007" and "50" become "7" and "5". isZero only
    // looks for empty strings, so a change of the digits has to end here.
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
        // To the right, the fraction is filled with zeros up to n digits first: 1.5 shifted by 2
        // takes "50" across and gives 150.
        if (n > 0) {
            QString f = fracPart;
            if (f.size() < n)
                f += QString(n - f.size(), u'0');
            intPart += f.left(n);
            fracPart = f.mid(n);
        } else if (n < 0) {
            // To the left, the integer part is filled in front: 12.5 shifted by -3 becomes "012"
            // and "5", which gives 0.0125.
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
        // A short fraction is left alone, not filled with zeros; formatSection adds those that the
        // pattern asks for.
        if (fracPart.size() <= places)
            return;
        // The first dropped digit decides alone, since half goes away from zero whatever follows
        // it.
        const bool up = fracPart[places] >= u'5';
        fracPart.truncate(places);
        if (up) {
            // Both parts are joined so that a carry can cross the point. 9.96 to one place: "99"
            // turns to "00", gets a "1" in front, and "100" is cut into 10 and 0.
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
            // k falls below 0 when each digit was a 9, or when there was none: 0.6 to no places
            // has an empty text here and becomes 1.
            if (k < 0)
                all.prepend(u'1');
            intPart = all.left(all.size() - places);
            fracPart = all.right(places);
        }
        normalise();
    }
};

// Works from the Decimal's own text, so no digit passes through a double. The sign is moved to neg
// and the zeros of the scale go in normalise: -1.50 is neg, "1" and "5".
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
    // Zero, infinity and NaN give empty digit strings and no sign, which the rest of the code
    // takes as zero.
    if (v == 0 || !std::isfinite(v))
        return r;
    char buf[64];
    // One digit before the point and fourteen after it make the fifteen. Rounding here hides the
    // binary remainder: 0.1 + 0.2 comes out as 3 with the exponent -1.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const char *p = buf;
    if (*p == '-') {
        r.neg = true;
        ++p;
    }
    QString digits;
    // Only digits are kept, so the decimal point of the C locale does not matter.
    for (; *p && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.append(QLatin1Char(*p));
    const int exp10 = *p ? std::atoi(p + 1) : 0;
    r.intPart = digits.left(1);
    r.fracPart = digits.mid(1);
    // The digits stand as d.ddd until the exponent moves the point: 1234.5 is "1" and "2345" with
    // exponent 3, then "1234" and "5". shift also drops the trailing zeros.
    r.shift(exp10);
    return r;
}

// One piece of a numeric section. text is filled for Literal alone; the other kinds say everything
// by themselves.
struct Token {
    enum Kind { Literal, Zero, Hash, Point, Comma, Percent } kind;
    QString text;
};

// Cuts a pattern at its semicolons, except those in quotes or after a backslash. Quotes and
// backslashes stay in the sections, since tokenize and the other readers interpret them again.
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
            // The escaped character is copied along with its backslash and skipped, so an escaped
            // quote does not open a quoted run.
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
    // The last section is added even when empty, so the list has at least one entry and
    // formatDigits may take sections[0] unchecked.
    out.append(cur);
    return out;
}

// Turns a section into placeholders, signs and literals. Characters without a meaning here, such
// as "-" or a blank, become literal text.
QList<Token> tokenize(const QString &section)
{
    QList<Token> tokens;
    // Neighbouring literals are joined into one token, which changes nothing in the output.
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
            // A quote that is not closed runs to the end of the section.
            const qsizetype stop = end < 0 ? section.size() : end;
            literal(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\') {
            // A backslash at the very end has nothing to escape and is dropped.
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
            // The first point divides the section; later ones print nothing.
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
    // The place of a comma decides its work: in "#,##0" it groups, in "0,," the two divide by a
    // million, so 1234567 shows as 1. A comma before the first placeholder has no effect.
    for (qsizetype i = 0; i < intEnd; ++i) {
        if (tokens[i].kind != Token::Comma)
            continue;
        if (firstPh >= 0 && i > firstPh && i < lastPh)
            grouping = true;
        else if (lastPh >= 0 && i > lastPh)
            ++scaling;
    }
    // However many "%" signs there are, the value is multiplied by 100 once, and each sign is
    // printed where it stands.
    bool percent = false;
    for (const Token &t : tokens)
        if (t.kind == Token::Percent)
            percent = true;

    // fracRequired is the place of the last "0", not the number of zeros: "0.0#0#" has four
    // places, of which three are required.
    int fracPlaces = 0, fracRequired = 0;
    if (pointAt >= 0)
        for (qsizetype i = pointAt + 1; i < tokens.size(); ++i)
            if (isPlaceholder(tokens[i])) {
                ++fracPlaces;
                if (tokens[i].kind == Token::Zero)
                    fracRequired = fracPlaces;
            }

    // Percent and thousands move the point before rounding, so the digits shown are the ones
    // rounded: 0.125 as "0%" becomes 12.5, then "13%".
    if (percent)
        d.shift(2);
    if (scaling)
        d.shift(-3 * scaling);
    d.roundAway(fracPlaces);
    // Taken after rounding, so that formatDigits can leave out the minus: -0.001 as "0.00" is
    // "0.00".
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
    // Filling up to minInt gives each placeholder from the first "0" on a digit: 7 as "000"
    // becomes "007", while "###" leaves it "7".
    if (intDigits.size() < minInt)
        intDigits = QString(minInt - intDigits.size(), u'0') + intDigits;
    const qsizetype nDigits = intDigits.size();
    auto digitsWithGroups = [&](qsizetype from, qsizetype to) {
        QString s;
        for (qsizetype j = from; j < to; ++j) {
            s.append(intDigits[j]);
            const qsizetype fromRight = nDigits - 1 - j;
            // A comma follows a digit that has a multiple of three digits to its right. Counting
            // over the whole number keeps the groups right although the digits are written in
            // pieces.
            if (grouping && fromRight > 0 && fromRight % 3 == 0)
                s.append(u',');
        }
        return s;
    };

    QString out;
    int phIndex = 0;
    // Digits beyond the placeholders go out ahead of the first one, so literals keep their
    // distance from the right: 12345 as "00-00" is "123-45".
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
            // A negative idx means a "#" with no digit for it, which prints nothing.
            if (idx >= 0)
                out += digitsWithGroups(idx, idx + 1);
            ++phIndex;
        }
    }
    if (intPh == 0 && pointAt >= 0)
        out += digitsWithGroups(0, nDigits);   // ".00": the integer digits stand before the point
    // The point is written even when no digit follows: 5 as "0.##" gives "5.".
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
                // The fraction has no trailing zeros left, so they are put back as far as the last
                // "0" of the pattern: 1.5 as "0.00#" is "1.50".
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

// Where a section's exponent ("E+", "E-", "e+", "e-") begins, outside quotes and escapes; -1 when
// it has none.
qsizetype exponentAt(const QString &section)
{
    // Stops one short of the end, since the letter counts only with a sign after it.
    for (qsizetype i = 0; i + 1 < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            // The rest of the section is quoted text then, so no exponent can follow.
            if (end < 0)
                return -1;
            i = end;
        } else if (c == u'\\') {
            ++i;
        } else if ((c == u'E' || c == u'e') && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            return i;
        }
    }
    return -1;
}

// A section with an exponent ("0.0E+00"): the digits moved so that as many stand before the point as
// the section has integer placeholders (one at least), laid out by the part before the exponent;
// the power of ten after it, with at least as many digits as its "0"s, its sign always after "E+",
// only when negative after "E-".
QString formatScientific(const Digits &d, const QString &section, qsizetype at, bool &roundsToZero)
{
    const QString mantissa = section.left(at);
    int intPh = 0;
    for (const Token &t : tokenize(mantissa)) {
        if (t.kind == Token::Point)
            break;
        if (isPlaceholder(t))
            ++intPh;
    }
    // With no integer placeholder the power is still worked out for one digit before the point.
    intPh = std::max(intPh, 1);
    int power = 0;
    Digits scaled = d;
    // Zero has no first digit to look for; its power stays 0, so "0.0E+00" shows "0.0E+00".
    if (!d.isZero()) {
        // the place of the first digit that is not 0
        int first = int(d.intPart.size()) - 1;
        if (d.intPart.isEmpty()) {
            qsizetype k = 0;
            while (k < d.fracPart.size() && d.fracPart[k] == u'0')
                ++k;
            // Two zeros after the point, as in 0.0012, put the first digit at place -3.
            first = -int(k) - 1;
        }
        // 12345 has its first digit at place 4: with "0.00E+00" the power is 4 and the digits
        // 1.2345, shown as "1.23E+04". Two integer placeholders would give power 3 and 12.345.
        power = first - (intPh - 1);
        scaled.shift(-power);
        // rounding may carry a digit more before the point (9.96 as "0.0" is 10.0): one power more
        Digits rounded = scaled;
        int fracPlaces = 0;
        bool afterPoint = false;
        for (const Token &t : tokenize(mantissa)) {
            afterPoint = afterPoint || t.kind == Token::Point;
            if (afterPoint && isPlaceholder(t))
                ++fracPlaces;
        }
        // A trial on a copy, to learn the digit count after rounding; formatSection does the
        // rounding that is shown.
        rounded.roundAway(fracPlaces);
        if (rounded.intPart.size() > intPh) {
            ++power;
            // Shifted anew from the unrounded digits: 9.96 becomes 0.996 with power 1, and
            // formatSection rounds that to "1.0".
            scaled = d;
            scaled.shift(-power);
        }
    }
    QString out = formatSection(scaled, mantissa, roundsToZero);
    const QString rest = section.mid(at + 2);
    int minDigits = 0;
    qsizetype end = 0;
    while (end < rest.size() && (rest[end] == u'0' || rest[end] == u'#')) {
        if (rest[end] == u'0')
            ++minDigits;
        ++end;
    }
    // Written without its sign, which has its own rule below and must not count towards minDigits.
    QString digits = QString::number(std::abs(power));
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), u'0'));
    // Copied from the pattern, so "e" stays small.
    out += section[at];
    if (power < 0)
        out += u'-';
    else if (section[at + 1] == u'+')
        out += u'+';
    out += digits;
    // After the exponent's digits, literals alone are printed; points, commas and further
    // placeholders are dropped.
    for (const Token &t : tokenize(rest.mid(end)))
        if (t.kind == Token::Literal)
            out += t.text;
    return out;
}

// "@" and "&" character placeholders over a text; filled from the right unless "!" is given.
QString formatTextSection(const QString &text, const QString &section)
{
    QList<QChar> kinds;      // '@', '&' or 0 for literal
    QStringList literals;
    // "!", ">" and "<" print nothing and act on the whole section wherever they stand. With both
    // case marks given, ">" wins.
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
        // Walks from the right so the last characters meet the last placeholders: "ab" in "@@@" is
        // " ab", and in "&&&" just "ab".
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
            // The leftmost placeholder takes all that remains, so no character is lost: "abcd" in
            // "@@" is "abcd".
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
        // Filled from the left, the surplus goes to the end instead, after any literals.
        out += s.mid(next);
    }
    return out;
}

// Decides between the text and the numeric layout. One "0" or "#" outside quotes makes the section
// numeric, and "@" and "&" are then plain literals.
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

// Sections stand in the order positive, negative, zero. plain is the value's ordinary text, used
// when there is no pattern or when the section holds text placeholders.
QString formatDigits(const Digits &d, const QString &plain, const QString &pattern)
{
    if (pattern.isEmpty())
        return plain;
    const QStringList sections = splitSections(pattern);
    QString section = sections[0];
    bool minus = d.neg;
    // Looks at the value before rounding: 0.001 with "0;-0;none" uses the first section and shows
    // "0", not "none".
    if (d.isZero() && sections.size() >= 3 && !sections[2].isEmpty()) {
        section = sections[2];
        minus = false;
    } else if (d.neg && sections.size() >= 2 && !sections[1].isEmpty()) {
        // A negative section brings its own sign, so -5 as "0;(0)" is "(5)". When that section is
        // empty, the first one is used with a minus in front.
        section = sections[1];
        minus = false;
    }
    // plain already carries its sign as a character, so this path returns before a minus could be
    // added.
    if (hasTextPlaceholders(section))
        return formatTextSection(plain, section);
    Digits mag = d;
    mag.neg = false;
    bool roundsToZero = false;
    const qsizetype exponent = exponentAt(section);
    QString out = exponent >= 0 ? formatScientific(mag, section, exponent, roundsToZero) : formatSection(mag, section, roundsToZero);
    // A value that rounds to zero is shown without its sign.
    if (minus && !roundsToZero)
        out.prepend(u'-');
    return out;
}

// VB's text of a double: fifteen significant digits, exponent form outside 1E-4 .. 1E15.
QString doubleText(double v, int precision)
{
    // Also catches negative zero, which would print as "-0".
    if (v == 0)
        return QStringLiteral("0");
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    char buf[64];
    // %G drops trailing zeros and changes to the exponent form by itself: with precision 15,
    // 0.0001 stays as it is, 0.00001 is "1E-05" and 1E15 is "1E+15".
    std::snprintf(buf, sizeof buf, "%.*G", precision, v);
    QString s = QString::fromLatin1(buf);
    s.replace(u',', u'.');   // whatever the C locale's point
    return s;
}

} // namespace

// Reads as far as the text makes a number and gives 0 when it does not begin with one: "12abc" is
// 12. A decimal number beyond the range of a double still raises.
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

// Unlike Val, this knows neither exponent nor "&H": "1E3" gives 1. The result is exact, as no
// double is involved.
Decimal ValDecimal(const QString &text)
{
    // Digits among blanks alone (a numeric field of a record), read without building texts.
    {
        qint64 value = 0;
        int digits = 0;
        bool plain = true;
        for (const QChar c : text) {
            if (c == u' ' || c == u'\t' || c == u'\n')
                continue;
            // Eighteen digits are sure to fit a qint64, nineteen may not. A sign, a point or a
            // longer number leaves this loop for the general path below.
            if (!isDigit(c) || ++digits > 18) {
                plain = false;
                break;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        if (plain && digits > 0)
            return Decimal(value);
    }
    const QString t = withoutValBlanks(text);
    const QString num = leadingNumberText(t, false);
    if (num.isEmpty())
        return Decimal();
    if (auto d = Decimal::parse(num))
        return *d;
    // The text does begin with a number, but Decimal::parse could not take it.
    overflow();
}

// roundedWhole has checked the limits of the type, so the narrowing cast loses nothing; CLng works
// alike with its own limits.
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
    // Tests finite values alone: an infinity or NaN already in v passes on as it is.
    if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
        overflow();
    return float(d);
}

// Both paths end with four decimal places, the scale of VB's Currency.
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
    // Must come before the logarithm, whose result for an infinity or NaN could not be cast to
    // int.
    if (!std::isfinite(n.dbl))
        overflow();
    // Fifteen significant digits: as many places as the magnitude leaves of them.
    const int magnitude = n.dbl == 0 ? 0 : int(std::floor(std::log10(std::fabs(n.dbl))));
    // 1234.5 has magnitude 3 and gets 11 places, fifteen digits in all. The clamp gives 0 places
    // from 1E14 up and at most 18 for very small values.
    return Decimal::fromDouble(n.dbl, std::clamp(14 - magnitude, 0, 18));
}

bool CBool(const QVariant &v)
{
    if (isNullValue(v))
        invalidNull();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (v.metaType().id() == QMetaType::QString) {
        // The two words are tried before the numeric reading, in any case and with blanks around
        // them. Other texts must be numbers, so "abc" raises a type mismatch.
        const QString t = v.toString().trimmed();
        if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    const Number n = numberOf(v);
    // Anything but zero is True, 0.5 included, since nothing is rounded first.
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
        // Seven digits, because a widened float shows its binary remainder at fifteen: 0.1 would
        // read 0.100000001490116.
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

// Narrower than what numberOf accepts: dates and byte arrays fall to the default and give false,
// though CDbl converts a date.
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

// CStr for places where a null should show as nothing instead of raising.
QString Text(const QVariant &v)
{
    if (isNullValue(v))
        return QString();
    return CStr(v);
}

namespace {
// Tabs and line ends are not blanks here, so the trims leave them in place.
bool isTrimBlank(QChar c) { return c == QChar(u' ') || c == QChar(0x3000); }

// The end of text without its trailing blanks; a long run of spaces (a padded field) is passed four
// units at a time.
qsizetype endWithoutBlanks(const QString &text)
{
    const char16_t *const u = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype e = text.size();
    constexpr quint64 fourSpaces = 0x0020002000200020ULL;
    for (;;) {
        quint64 w;
        // memcpy reads the four units without needing an aligned address, and runs only when four
        // are left. Both byte orders give the same pattern for four spaces.
        while (e >= 4 && (std::memcpy(&w, u + e - 4, sizeof w), w == fourSpaces))
            e -= 4;
        // Takes a single blank, full-width ones included, then goes back to try four again; the
        // first character that is no blank ends the search.
        if (e > 0 && isTrimBlank(QChar(u[e - 1])))
            --e;
        else
            return e;
    }
}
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
    return text.left(endWithoutBlanks(text));
}

QString Trim(const QString &text)
{
    // Both ends found first, so the result is cut out once.
    const qsizetype e = endWithoutBlanks(text);
    qsizetype b = 0;
    // Bounded by e, not by the size, so a text of blanks alone stops at once with b and e both 0
    // and gives an empty result.
    while (b < e && isTrimBlank(text.at(b)))
        ++b;
    return text.mid(b, e - b);
}

// The Decimal's digits reach the pattern exactly; the overload for a double works from fifteen
// significant digits.
QString FormatNumber(const Decimal &v, const QString &pattern)
{
    return formatDigits(digitsOf(v), v.toString(), pattern);
}

QString FormatNumber(double v, const QString &pattern)
{
    return formatDigits(digitsOf(v), doubleText(v, 15), pattern);
}

} // namespace vb
