// The free condition's texts: a value as Jet's text of it, characters counted as Jet counts them
// (UTF-16 units), the compare argument of the text functions that take one, and the text functions
// a translated condition calls (Len, Left, Right, Mid, the Trims, CStr, Str, Chr, Asc, Space,
// String, StrComp, "&").
#include "ConditionFunctionsInternal.h"
#include "common/CaseFold.h"
#include "common/SjisText.h"
#include <QSet>

namespace Jorv_DataView::conditionfunctions {

QString textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

namespace {

// A count of characters given to Left, Right or Mid, as Jet takes it: a whole number of 32 bits
// (6 beyond it), never negative (5).
qint64 characterCountArgument(const QVariant &v)
{
    const qint64 n = vb::CLng(v);
    if (n < 0)
        NlError::raiseRunTime(5, kSource);
    return n;
}

}  // namespace

// Len, Left, Right and Mid count characters as Jet counts the characters of its texts, in UTF-16
// units: a half-width voiced or semi-voiced mark is a character of its own ("ﾎﾞﾙﾄ" has four), and
// a character beyond the basic plane two, its two surrogates ("𠮷" has two; Left("𠮷野家", 1) is its
// first surrogate alone). The text comes converted as the condition converts a value where a text
// is wanted (a date "2003/01/31").
QVariant jetLen(dao::Database &db, const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetLen");
    if (a[0].isNull())
        return {};
    return qint64(textOf(a[0]).size());
}

// part: 0 Left(text, length), 1 Right(text, length), 2 Mid(text, start[, length]).
QVariant jetPart(dao::Database &db, const QVariantList &a, int part, const char *name)
{
    expectArguments(a, 2, part == 2 ? 3 : 2, name);
    if (anyNull(a))
        return {};
    const QString t = textOf(a[0]);
    qint64 first = 0;   // the first character taken, from 0
    qint64 length = 0;
    if (part == 2) {
        first = qint64(vb::CLng(a[1])) - 1;
        if (first < 0)
            NlError::raiseRunTime(5, kSource);
        length = a.size() > 2 ? characterCountArgument(a[2]) : qint64(t.size());
    } else {
        length = characterCountArgument(a[1]);
        if (part == 1)
            first = std::max<qint64>(0, qint64(t.size()) - length);
    }
    // first and length are below 2^31 each: their sum has room.
    const qsizetype from = qsizetype(std::min<qint64>(first, t.size()));
    const qsizetype to = qsizetype(std::min<qint64>(first + length, t.size()));
    return t.mid(from, to - from);
}

// Trim, LTrim and RTrim of a text (a date comes as Jet's text of it, "2003/01/31"): the half-width and the
// full-width blank cut, as the program's own Trim cuts them; with a set of characters, those.
QVariant jetTrim(dao::Database &db, const QVariantList &a, bool left, bool right, const char *name)
{
    expectArguments(a, 1, 2, name);
    if (anyNull(a))
        return {};
    const QList<uint> text = textOf(a[0]).toUcs4();
    const QList<uint> chars = a.size() > 1 ? textOf(a[1]).toUcs4() : QList<uint>{uint(' '), uint(0x3000)};
    const QSet<uint> set(chars.cbegin(), chars.cend());
    StepCheck check(db);
    qsizetype first = 0, last = text.size();
    while (left && first < last && set.contains(text[first])) {
        check.step();
        ++first;
    }
    while (right && last > first && set.contains(text[last - 1])) {
        check.step();
        --last;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData() + first), last - first);
}

// A part of "&" as Jet joins it: Null is the empty text, a number Jet's text of it ("2", not "2.0").
QString jetText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    // an exact decimal with every digit, never an exponent ("0.000001")
    if (const std::optional<JetDecimal> d = carriedDecimal(v))
        return d->toString();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return vb::CStr(v);
    // A stored date reads as Jet writes a date: "2003/01/31", with its time when it has one.
    if (v.typeId() == QMetaType::QString) {
        const QString &t = *static_cast<const QString *>(v.constData());
        if (t.size() == 19 && hasStoredDateShape(t)) {
            const vb::LocalMoment m = momentOf(v);
            if (m.date.isValid())
                return vb::GeneralDate(QDateTime(m.date, m.time));
        }
    }
    return textOf(v);
}

// A value where a text is wanted: Jet's text of it, Null staying Null. A second argument 1 tells a
// value declared a text: the text as it is, whatever it looks like.
QVariant jetTextOrNull(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetTextOf");
    if (a[0].isNull())
        return {};
    return declaredText(a, 1) ? textOf(a[0]) : jetText(a[0]);
}

QVariant jetCStr(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetCStr");
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    return textOf(a[0]);
}

// Str: a number with a blank for its sign when it is not negative; a date as its text. A second
// argument 1 tells a value declared a text: the number it reads as, whatever it looks like.
QVariant jetStr(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetStr");
    if (a[0].isNull())
        return {};
    const bool text = declaredText(a, 1);
    if (!text && isStoredDate(a[0]))
        return jetText(a[0]);
    const double d = text ? vb::CDbl(a[0]) : numberOf(a[0]);
    const QString t = jetText(numberValue(d));
    return d < 0 ? t : u' ' + t;
}

// Chr: the character of a code of the Japanese code page (65 "A", 177 "ｱ", &H82A0 "あ").
QVariant jetChr(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetChr");
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    qint64 code = vb::CLng(a[0]);
    if (code < -32768 || code > 65535)
        NlError::raiseRunTime(5, kSource);
    if (code < 0)
        code += 65536;
    if (code < 256)
        return sjis::decode(QByteArray(1, char(code)));
    QByteArray two;
    two.append(char(code >> 8));
    two.append(char(code & 0xFF));
    return sjis::decode(two);
}

// Asc: the code of the first character in the Japanese code page, a two-byte code as a signed
// 16-bit number (Asc("あ") is -32096); of an empty text an invalid call (5).
QVariant jetAsc(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetAsc");
    if (a[0].isNull())
        return {};   // a row without the value lists nothing, as a comparison with Null
    const QString t = textOf(a[0]);
    if (t.isEmpty())
        NlError::raiseRunTime(5, kSource);
    const qsizetype first = t[0].isHighSurrogate() && t.size() > 1 ? 2 : 1;
    const QByteArray bytes = sjis::encode(t.left(first));
    if (bytes.size() == 1)
        return qint64(quint8(bytes[0]));
    return qint64(qint16(quint16((quint8(bytes[0]) << 8) | quint8(bytes[1]))));
}

// Space(n) and String(n, character): n of the character (String's the first of a text, or the
// character of a code); past what a value of the condition may hold, too big. A third argument 1
// to String tells a character declared a text: the first of that text, whatever it looks like.
QVariant jetRepeat(const QVariantList &a, bool space, const char *name)
{
    expectArguments(a, space ? 1 : 2, space ? 1 : 3, name);
    if (a[0].isNull() || (!space && a[1].isNull()))
        return {};
    const qint64 n = vb::CLng(a[0]);
    if (n < 0)
        NlError::raiseRunTime(5, kSource);
    QString c = QStringLiteral(" ");
    if (!space) {
        if (a[1].typeId() == QMetaType::LongLong || a[1].typeId() == QMetaType::Double)
            c = jetChr({qint64(vb::CLng(a[1]) % 256)}).toString();
        else
            c = (declaredText(a, 2) ? textOf(a[1]) : jetText(a[1])).left(1);
        if (c.isEmpty())
            NlError::raiseRunTime(5, kSource);
    }
    if (n > kMostResultChars)
        throw NlError(dao::err::ResourceExceeded, kSource, QStringLiteral("string or blob too big"));
    return c.repeated(n);
}

bool binaryCompare(const QVariantList &a, qsizetype i)
{
    if (a.size() <= i)
        return false;
    const qint64 compare = vb::CLng(a[i]);   // Null: invalid use of Null (94)
    if (compare < -1 || compare > 2)
        NlError::raiseRunTime(InvalidCallNumber, kSource);
    return compare == 0;
}

// StrComp(a, b[, compare]): -1, 0 or 1; as the condition compares texts, or by their UTF-16 units
// (compare 0, binaryCompare).
QVariant jetStrComp(const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetStrComp");
    const bool binary = binaryCompare(a, 2);
    if (a[0].isNull() || a[1].isNull())
        return {};
    const QString x = textOf(a[0]), y = textOf(a[1]);
    const int c = binary ? x.compare(y) : casefold::foldForComparison(x).compare(casefold::foldForComparison(y));
    return qint64(c < 0 ? -1 : c > 0 ? 1 : 0);
}

QVariant jetTextOf(const QVariantList &a)
{
    expectArguments(a, 1, 1, "JetText");
    return jetText(a[0]);
}

// Null only when every part is.
QVariant jetConcat(const QVariantList &a)
{
    if (std::all_of(a.cbegin(), a.cend(), [](const QVariant &v) { return v.isNull(); }))
        return {};
    QString out;
    for (const QVariant &v : a)
        out += textOf(v);
    return out;
}

}  // namespace Jorv_DataView::conditionfunctions
