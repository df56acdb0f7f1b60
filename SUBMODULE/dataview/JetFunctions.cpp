/*
 * Settles, before a row is read, what kind of value part of a condition gives and which functions
 * it may call. sumType derives the kind of a sum or difference from its two sides, with Variant as
 * the fallback. functionRule looks a name up in one fixed table of argument counts, result kinds
 * and functions to call, while isJetFunction answers from a separate set of names. Both lookups
 * expect the name in capitals.
 */
#include "JetFunctions.h"
#include <QHash>
#include <QSet>

namespace Jorv_DataView::condition {

// The order of the tests matters: Null first, then two numbers, then texts and dates. Decimal +
// YesNo gives Decimal, YesNo + YesNo gives Number, and Text - Text or Text + Number ends as
// Variant.
JetType sumType(JetType a, bool plus, JetType b)
{
    // Null has to be met before the fallback at the end, or Null + Variant would come out as
    // Variant.
    if (a == JetType::Null || b == JetType::Null)
        return JetType::Null;
    if (isNumberKind(a) && isNumberKind(b))
        return a == JetType::Decimal || b == JetType::Decimal ? JetType::Decimal : JetType::Number;
    // From here at most one side is a number. Folding Decimal and YesNo into Number lets the date
    // rules below test a single kind: Decimal + Date becomes Number + Date, hence Date.
    if (isNumberKind(a))
        a = JetType::Number;
    if (isNumberKind(b))
        b = JetType::Number;
    if (a == JetType::Text && b == JetType::Text && plus)
        return JetType::Text;   // "+" joins two texts
    if (a == JetType::Date && b == JetType::Date)
        return plus ? JetType::Date : JetType::Number;
    // Subtraction is one-sided: Date - Number is a Date, while Number - Date fails both halves and
    // falls through to Variant.
    if ((a == JetType::Date && b == JetType::Number) || (plus && a == JetType::Number && b == JetType::Date))
        return JetType::Date;
    return JetType::Variant;
}

// The pointer returned leads into a static table, so the caller must not delete it. Arguments are
// matched by position: InStr's "TTN" with four arguments reads T, T, N, N. In keeps they count
// from 0: IIf's {1, 1, 2} takes arguments 1 and 2 and passes over the test, Switch's {1, 2} takes
// 1, 3, 5 and so on.
const FunctionRule *functionRule(const QString &upper)
{
    using T = JetType;
    // The names Jet knows, each with Jet's meaning: the condition's own functions where the
    // database's of the same name differ (Round to the even one, Log natural, Hex of a number, Trim
    // with the full-width blank, Abs of a date its serial number).
    static const FunctionRule rules[] = {
        {"Date", 0, 0, "", T::Date, 4},
        {"Now", 0, 0, "", T::Date, 4},
        {"Left", 2, 2, "", T::Text, 4, "TN"},
        {"Right", 2, 2, "", T::Text, 4, "TN"},
        {"Mid", 2, 3, "JetMid", T::Text, 4, "TN"},
        {"Len", 1, 1, "JetLen", T::Number, 4, "T"},
        {"InStr", 2, 4, "", T::Number, 4, "TTN"},
        {"Trim", 1, 1, "JetTrim", T::Text, 3, "T"},
        {"LTrim", 1, 1, "JetLTrim", T::Text, 3, "T"},
        {"RTrim", 1, 1, "JetRTrim", T::Text, 3, "T"},
        {"UCase", 1, 1, "upper", T::Text, 3, "T"},
        {"LCase", 1, 1, "lower", T::Text, 3, "T"},
        {"Replace", 3, 6, "JetReplace", T::Text, 3, "TTTN"},
        {"Year", 1, 1, "", T::Number, 9, "D"},
        {"Month", 1, 1, "", T::Number, 9, "D"},
        {"Day", 1, 1, "", T::Number, 9, "D"},
        {"Weekday", 1, 2, "Weekday", T::Number, 3, "DN"},
        {"IsNull", 1, 1, "", T::Number, 4},
        {"Val", 1, 1, "", T::Number, 4, "T"},
        {"Format", 2, 2, "", T::Text, 14},
        {"IIf", 3, 3, "", T::Variant, 6, "", {1, 1, 2}},
        {"Nz", 1, 2, "ifnull", T::Variant, 3, "", {0, 1, 2}},
        {"DateAdd", 3, 3, "DateAdd", T::Date, 3, "VND"},
        {"DateDiff", 3, 5, "DateDiff", T::Number, 3, "VDDV"},
        {"DateSerial", 3, 3, "DateSerial", T::Date, 3},
        {"DateValue", 1, 1, "DateValue", T::Date, 3, "D"},
        {"CDate", 1, 1, "CDate", T::Date, 3, "D"},
        {"Round", 1, 2, "JetRound", T::Number, 3, "N", {0, 1, 1}},
        {"Log", 1, 1, "JetLog", T::Number, 3, "N"},
        {"Hex", 1, 1, "JetHex", T::Text, 3, "N"},
        {"Int", 1, 1, "JetInt", T::Number, 3, "N", {0, 1, 1}},
        {"Fix", 1, 1, "JetFix", T::Number, 3, "N", {0, 1, 1}},
        {"Sgn", 1, 1, "JetSgn", T::Number, 3, "N"},
        {"Sqr", 1, 1, "JetSqr", T::Number, 3, "N"},
        {"Abs", 1, 1, "JetAbs", T::Number, 3, "N", {0, 1, 1}},
        // VBA's own, with VBA's meaning
        {"DatePart", 2, 4, "JetDatePart", T::Number, 3, "TDN"},
        {"Hour", 1, 1, "JetHour", T::Number, 3, "D"},
        {"Minute", 1, 1, "JetMinute", T::Number, 3, "D"},
        {"Second", 1, 1, "JetSecond", T::Number, 3, "D"},
        {"TimeValue", 1, 1, "JetTimeValue", T::Date, 3, "D"},
        {"TimeSerial", 3, 3, "JetTimeSerial", T::Date, 3, "N"},
        {"CStr", 1, 1, "JetCStr", T::Text, 3, "T"},
        {"CDbl", 1, 1, "JetCDbl", T::Number, 3, "N"},
        {"CLng", 1, 1, "JetCLng", T::Number, 3, "N"},
        {"CInt", 1, 1, "JetCInt", T::Number, 3, "N"},
        {"CCur", 1, 1, "JetCCur", T::Decimal, 3, "N"},
        {"CSng", 1, 1, "JetCSng", T::Number, 3, "N"},
        {"CDec", 1, 1, "JetCDec", T::Decimal, 3, "N"},
        {"CBool", 1, 1, "JetCBool", T::Number, 3},
        {"CVDate", 1, 1, "CDate", T::Date, 3, "D"},
        {"Str", 1, 1, "JetStr", T::Text, 3},
        {"IsNumeric", 1, 1, "JetIsNumeric", T::Number, 3},
        {"IsDate", 1, 1, "JetIsDate", T::Number, 3},
        {"Chr", 1, 1, "JetChr", T::Text, 3, "N"},
        {"Asc", 1, 1, "JetAsc", T::Number, 3, "T"},
        {"Space", 1, 1, "JetSpace", T::Text, 3, "N"},
        {"String", 2, 2, "JetString", T::Text, 3, "NV"},
        {"InStrRev", 2, 4, "JetInStrRev", T::Number, 4, "TTN"},
        {"StrComp", 2, 3, "JetStrComp", T::Number, 3, "TTN"},
        {"Switch", 2, 254, "", T::Variant, 6, "", {1, 2}},
        {"Choose", 2, 254, "", T::Variant, 6, "NV", {1, 1}},
        // sums of a subquery
        {"Count", 1, 1, "count", T::Number, 3},
        {"Sum", 1, 1, "sum", T::Number, 3, "N", {0, 1, 1}},
        {"Avg", 1, 1, "avg", T::Number, 3, "N"},
        {"Min", 1, 1, "min", T::Variant, 3, "", {0, 1, 1}},
        {"Max", 1, 1, "max", T::Variant, 3, "", {0, 1, 1}},
        {"First", 1, 1, "JetFirst", T::Variant, 3, "", {0, 1, 1}},
        {"Last", 1, 1, "JetLast", T::Variant, 3, "", {0, 1, 1}},
        {"StDev", 1, 1, "JetStDev", T::Number, 3, "N"},
        {"Var", 1, 1, "JetVar", T::Number, 3, "N"},
    };
    // Built on the first call, holding addresses of table rows, not copies. Two rows of one name
    // would leave just the later one reachable, since insert replaces.
    static const QHash<QString, const FunctionRule *> byName = [] {
        QHash<QString, const FunctionRule *> h;
        for (const FunctionRule &r : rules)
            h.insert(QString::fromLatin1(r.name).toUpper(), &r);
        return h;
    }();
    return byName.value(upper, nullptr);
}

// An empty sql in the table is not the same test: IIf, Switch and Choose have one too, yet give
// false here.
bool isJetFunction(const QString &upper)
{
    static const QSet<QString> names = {
        QStringLiteral("DATE"),  QStringLiteral("NOW"),   QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),
        QStringLiteral("INSTR"), QStringLiteral("YEAR"),  QStringLiteral("MONTH"), QStringLiteral("DAY"),
        QStringLiteral("ISNULL"), QStringLiteral("VAL"),  QStringLiteral("FORMAT"),
    };
    return names.contains(upper);
}

}  // namespace Jorv_DataView::condition
