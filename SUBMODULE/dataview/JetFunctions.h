#pragma once
// The kinds of value a free condition's parts have as Jet reads them, and the functions of Jet a
// condition may call with the kind each gives: the rules the translation keeps (ConditionRules.h).
#include <QString>

namespace Jorv_DataView::condition {

// What a part of a condition is known to hold before any row is read: a number (also a count or a
// sum), a date, a text, Yes/No (a comparison's truth: -1 or 0), Null, a value whose kind only the
// row tells (a column, a sum of columns, a function that gives what it is given), or a fixed-point
// number (a decimal or a currency amount: a quantity, a price, arithmetic over one), a number that
// Jet computes exactly.
enum class JetType { Number, Date, Text, YesNo, Null, Variant, Decimal };

// A number of any kind: a number, a fixed-point one, or a truth used as one (-1 or 0).
inline bool isNumberKind(JetType t) { return t == JetType::Number || t == JetType::Decimal || t == JetType::YesNo; }

// The kind of a + b (plus) or a - b (!plus) over parts of kinds a and b: numbers give a number (a
// fixed-point one where either is); a
// date and a number a date (a number minus a date is no date); a date minus a date the number of
// days between; a date plus a date the date of their serial numbers added; a text plus a text the
// two joined; Null anything Null;
// anything else is known only by the row.
JetType sumType(JetType a, bool plus, JetType b);

// A function of Jet a condition may call.
struct FunctionRule {
    const char *name;   // as Jet spells it
    int least;          // arguments
    int most;
    const char *sql;    // the function the translation calls ("" where the translation writes a form of its own)
    JetType result;
    // The levels of the database's parser an argument stands in, as translated: a call three, more
    // where the translation puts the argument inside further calls.
    int weight;
    // What each argument wants (condition::Want): "N" a number, "T" a text, "D" a date, "V" any
    // value; the last letter stands for the arguments after it. Empty: any value.
    const char *wants = "";
    // The arguments whose value the result is, or whose kind it keeps (VBA: IIf's branches, Nz's
    // values, Switch's values, Choose's choices; Abs, Int, Fix and Round of a number, Sum, Min, Max,
    // First and Last): from argument first on, every step-th, at most most of them; none where first is -1.
    // Over numbers one of which is fixed-point, the result is fixed-point (ConditionRules.h).
    struct Keeps {
        int first = -1;
        int step = 1;
        int most = 254;
    } keeps = {};
};

// The rule of a function by its name in capitals; nullptr for a name that is no function of Jet's
// (refused, as a function the condition may not call).
const FunctionRule *functionRule(const QString &upper);

// Whether the function (its name in capitals) is one the translation writes in a form of its own
// over its arguments (Date, Now, Left, Right, InStr, Year, Month, Day, IsNull, Val, Format).
bool isJetFunction(const QString &upper);

}  // namespace Jorv_DataView::condition
