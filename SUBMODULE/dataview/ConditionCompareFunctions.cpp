// The free condition's comparisons whose kinds are told only as the statement runs: a value against
// a number, against a date text or a list of them, two values of any kinds, and In over a list.
#include "ConditionFunctionsInternal.h"
#include "common/CaseFold.h"
#include <limits>

namespace Jorv_DataView::conditionfunctions {

// The side of a comparison whose other side is a number, as Jet converts it: a date is its serial
// number, a text that reads as a number that number; anything else stays as it is. A second
// argument 1 tells a value declared a text: only the number it reads as, whatever it looks like.
QVariant jetAsNumber(const QVariantList &a)
{
    expectArguments(a, 1, 2, "JetAsNumber");
    const QVariant &v = a[0];
    if (v.typeId() != QMetaType::QString)
        return v;
    if (!declaredText(a, 1) && isStoredDate(v))
        return numberValue(serialOf(v));
    if (vb::IsNumeric(v))
        return numberValue(vb::CDbl(v));
    // A text that is no number (the empty one too) has no place among numbers: Jet's type mismatch.
    typeMismatch();
}

// A value against a text that reads as a date (text, and stored: the same date as the database
// stores one), as Jet compares them: a stored date as a date, by their serial numbers (before
// 1899/12/30 a later hour of a day is the smaller date), anything else as text is compared
// (casefold::foldForComparison). Negative, 0 or positive; Null against Null.
QVariant jetDateCompare(const QVariantList &a)
{
    expectArguments(a, 3, 3, "JetDateCompare");
    if (a[0].isNull())
        return {};
    if (isStoredDate(a[0]) && momentOf(a[0]).date.isValid()) {
        const double d = serialOf(a[0]) - serialOf(a[2]);
        return qint64(d < 0 ? -1 : d > 0 ? 1 : 0);
    }
    const QByteArray x = jetText(a[0]).toUtf8(), y = a[1].toString().toUtf8();
    return qint64(casefold::compareFoldedUtf8(std::string_view(x.constData(), size_t(x.size())),
                                              std::string_view(y.constData(), size_t(y.size()))));
}

// Two values whose kinds are known only as the statement runs, compared as Jet compares them:
// with a number on either side, or a date against a text of digits, as numbers (a date is its
// serial number, a text of digits that number, any other text a type mismatch); a date against a date or a text that reads as one as
// dates, against any other text Jet's type mismatch; texts as the condition's comparisons compare
// texts. Negative, 0 or positive; Null when either side is Null. The third argument, where given, tells the sides declared texts (1 the
// first, 2 the second): such a side is a text whatever it looks like, never a stored date.
QVariant jetCompare(const QVariantList &a)
{
    expectArguments(a, 2, 3, "JetCompare");
    if (a[0].isNull() || a[1].isNull())
        return {};
    const qint64 texts = a.size() > 2 ? a[2].toLongLong() : 0;
    const auto isDate = [&](int i) { return (texts & (1 << i)) == 0 && isStoredDate(a[i]); };
    const auto isNumber = [](const QVariant &v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
    };
    const auto sign = [](double d) { return qint64(d < 0 ? -1 : d > 0 ? 1 : 0); };
    const bool date0 = isDate(0), date1 = isDate(1);
    if (isNumber(a[0]) || isNumber(a[1]) || (date0 && vb::IsNumeric(a[1])) || (date1 && vb::IsNumeric(a[0]))) {
        const auto side = [&](int i) {
            const QVariant &v = a[i];
            if (v.typeId() == QMetaType::QString && !isDate(i) && !vb::IsNumeric(v))
                typeMismatch();
            return isDate(i) ? numberOf(v) : vb::CDbl(v);
        };
        return sign(side(0) - side(1));
    }
    if (date0 || date1) {
        const QVariant &other = date0 ? a[1] : a[0];
        if ((date0 && date1) || (!vb::IsNumeric(other) && vb::IsDate(other.toString()))) {
            const auto serial = [&](int i) {
                if (isDate(i))
                    return serialOf(a[i]);
                const QDateTime dt = vb::CDate(a[i].toString());
                return vb::SerialOf(vb::LocalMoment{dt.date(), dt.time()});
            };
            return sign(serial(0) - serial(1));
        }
        // a date against a text that reads as no date (nor a number, above): Jet's type mismatch,
        // as for a text literal, whatever form the text comes in
        if (!(date0 && date1))
            typeMismatch();
    }
    const auto textSide = [&](int i) { return ((texts & (1 << i)) != 0 ? textOf(a[i]) : jetText(a[i])).toUtf8(); };
    const QByteArray x = textSide(0), y = textSide(1);
    return qint64(casefold::compareFoldedUtf8(std::string_view(x.constData(), size_t(x.size())),
                                              std::string_view(y.constData(), size_t(y.size()))));
}

// value In (items...) where each item compares with the value as JetCompare compares them (the
// items in packs for a long list): 1 when one is equal, 0 when none is, Null when the value is Null
// or no item is equal and one is Null.
// valueIsText: the value is declared a text (JetInOfText), a text whatever it looks like.
QVariant jetIn(const QVariantList &packed, bool valueIsText, const char *name)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 2, std::numeric_limits<qsizetype>::max(), name);
    if (a[0].isNull())
        return {};
    // every item compared, as Jet evaluates every item: one that stops the condition stops it
    // wherever it stands
    bool unknown = false, equal = false;
    for (qsizetype i = 1; i < a.size(); ++i) {
        const QVariant c = jetCompare({a[0], a[i], qint64(valueIsText ? 1 : 0)});
        if (c.isNull())
            unknown = true;
        else if (c.toLongLong() == 0)
            equal = true;
    }
    return equal ? QVariant(qint64(1)) : unknown ? QVariant() : QVariant(qint64(0));
}

// value In (date texts...) where each compares with the value as JetDateCompare compares them: the
// arguments after the value in pairs, the text as typed and the date as stored (in packs for a long
// list). 1 when one is equal, 0 when none is, Null when the value is Null.
QVariant jetDateIn(const QVariantList &packed)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 3, std::numeric_limits<qsizetype>::max(), "JetDateIn");
    if (a.size() % 2 == 0)
        wrongArgumentCount("JetDateIn");
    if (a[0].isNull())
        return {};
    for (qsizetype i = 1; i + 1 < a.size(); i += 2)
        if (jetDateCompare({a[0], a[i], a[i + 1]}).toLongLong() == 0)
            return qint64(1);
    return qint64(0);
}

namespace {

// Two values where numbers one of which is fixed-point meet: -1, 0 or 1 as their exact decimals
// order (JetExactCompare; a Null Null). Past the largest decimal, as the doubles they are.
std::optional<int> exactCompare(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    const std::optional<JetDecimal> x = exactOf(a), y = exactOf(b);
    if (x && y)
        return x->compare(*y);
    const double p = numberOf(a), q = numberOf(b);
    return (p > q) - (p < q);
}

}  // namespace

QVariant jetExactCompare(const QVariantList &a)
{
    expectArguments(a, 2, 2, "JetExactCompare");
    const std::optional<int> c = exactCompare(a[0], a[1]);
    return c ? QVariant(qint64(*c)) : QVariant();
}

// x Between low And high over exact decimals (JetExactBetween): as x >= low And x <= high, a Null
// Null unless the other comparison is false.
QVariant jetExactBetween(const QVariantList &a)
{
    expectArguments(a, 3, 3, "JetExactBetween");
    const std::optional<int> low = exactCompare(a[0], a[1]), high = exactCompare(a[0], a[2]);
    if ((low && *low < 0) || (high && *high > 0))
        return qint64(0);
    if (!low || !high)
        return {};
    return qint64(1);
}

// x In (items...) over exact decimals (JetExactIn, in packs for a long list): true where one is
// equal, Null where none is and one compares as Null, false otherwise.
QVariant jetExactIn(const QVariantList &packed)
{
    const QVariantList a = unpacked(packed);
    expectArguments(a, 2, std::numeric_limits<qsizetype>::max(), "JetExactIn");
    bool unknown = false;
    for (qsizetype i = 1; i < a.size(); ++i) {
        const std::optional<int> c = exactCompare(a[0], a[i]);
        if (c && *c == 0)
            return qint64(1);
        unknown = unknown || !c;
    }
    return unknown ? QVariant() : QVariant(qint64(0));
}

}  // namespace Jorv_DataView::conditionfunctions
