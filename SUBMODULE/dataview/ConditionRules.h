#pragma once
// The rules of a free condition's tree (ConditionTree.h): the kind of value each node holds, known
// before any row is read, and the meaning each operator and function takes from its operands'
// kinds. The writer (ConditionWriter.h) asks them at every choice it makes.
#include "ConditionTree.h"
#include "common/VbConv.h"
#include <QHash>
#include <optional>

namespace Jorv_DataView::condition {

// A run of an operator longer than this is written as one call of the condition's own rather than
// as the database's operator (which reads a run as a tree as deep as it is long); a sum of numbers
// up to it stays the database's "+" and "-".
inline constexpr size_t FlatRun = 256;

// The kinds of the columns a condition may name, from the types they are declared with: a column of
// numbers (INTEGER, SMALLINT, DECIMAL, CURRENCY, DOUBLE, ...) a number, DATETIME a date, VARCHAR
// and TEXT a text, and a Yes/No column (YESNO) a number too, the -1 or 0 it holds. A column whose
// type says none of these, or that the tables do not have, is a value whose kind only the row tells.
class ColumnTypes {
public:
    // A column of table declared with declType ("DECIMAL(12,3)", "VARCHAR(23)", "YESNO").
    void add(const QString &table, const QString &column, const QString &declType);
    // The kind of a column named as a condition names it ("F00015", "[F00015]", "T_Delivery.F00015",
    // an alias's "t.F00015"); a name two tables have with different kinds the row tells. A column of
    // fixed-point numbers (DECIMAL, CURRENCY: quantities and prices, their places significant) is
    // JetType::Decimal, which Jet computes exactly.
    JetType typeOf(const QString &name) const { return kindOf(name).type; }
    bool isEmpty() const { return m_types.isEmpty(); }
    // The kinds as a subquery over tables reads its names: an alias names its table's columns
    // (whatever table outside has that name), and a name alone is first one of its tables' columns.
    // The result refers to tables and to this, and is used while they are.
    ColumnTypes within(const std::vector<SubqueryParts::Table> &tables) const;

private:
    struct Kind {
        JetType type = JetType::Variant;
        bool operator==(const Kind &o) const { return type == o.type; }
    };
    Kind kindOf(const QString &name) const;
    std::optional<Kind> scopedKindOf(const QString &plain) const;

    QHash<QString, Kind> m_types;   // by "COLUMN" and "TABLE.COLUMN", in capitals
    const std::vector<SubqueryParts::Table> *m_tables = nullptr;   // a subquery's, innermost first
    const ColumnTypes *m_outer = nullptr;                          // the query around it
};

// Sets the kind of every node of the tree under n (Node::type, mayBeDate, dateOrNumber), operands
// before the nodes over them:
// literals are what they are (True and False the numbers -1 and 0, as Yes/No columns hold them;
// Null a value whose kind only the row tells); a column has the kind it is declared with (columns),
// else only the row tells it; one not declared a number or a text may hold a date; a comparison, Exists, and Not, And and Or over truths are truths (YesNo), Not, And and Or
// over anything else, arithmetic ("*", "/", "\", Mod, "^", a sign) numbers (a run computed exactly,
// isFixedPointRun, and a sign before a fixed-point value fixed-point ones); a sum has the kind
// sumType gives (of numbers only, short enough to stay the database's own, a number); "&" a text (Null
// where every part is); a parenthesis keeps a number or a truth, anything else in it the row
// tells; a call has its function's kind (IIf that of its two values where they agree), and a function
// that keeps its arguments' kind (keptOf) over numbers one of which is fixed-point a fixed-point
// one; a subquery standing for one value that of its first item.
void assignTypes(Node &n, const ColumnTypes &columns);

// Known to be a number: a number, a fixed-point one, or a truth used as one (-1 or 0).
inline bool isNumber(const Node &n) { return isNumberKind(n.type); }
// A fixed-point number (a quantity, a price, arithmetic over one, a function that keeps one): exact.
inline bool isFixedPoint(const Node &n) { return n.type == JetType::Decimal; }
// The kind of n used as a value: a truth is the number -1 or 0.
inline JetType valueType(const Node &n) { return n.type == JetType::YesNo ? JetType::Number : n.type; }
inline bool isTruth(const Node &n) { return n.type == JetType::YesNo; }
// A literal alone: a number, a text or a date.
inline bool isLiteral(const Node &n)
{
    return n.kind == NodeKind::Number || n.kind == NodeKind::Text || n.kind == NodeKind::Date;
}
inline bool isTextLiteral(const Node &n) { return n.kind == NodeKind::Text; }
inline bool isColumn(const Node &n) { return n.kind == NodeKind::Column; }
// A value of the row (not a literal) declared a text: a text whatever it looks like, where a number
// is wanted only the number it reads as.
inline bool isDeclaredText(const Node &n) { return n.type == JetType::Text && !isLiteral(n); }
// A value of the row that is a text or may be one: declared a text, or of a kind the row tells.
bool mayBeText(const Node &n);

// A text literal that reads as a date ("2003/01/31", not "1.5"): the date as the database stores
// one. A value that may hold a date compares with it as Jet compares a date with a date text.
std::optional<vb::LocalMoment> dateTextOf(const Node &n);

// A text literal that reads as a number ("5", " 1.5").
bool isDigitsText(const Node &n);

// What an operator or a function wants of an operand (FunctionRule::wants): any value, a number,
// a text or a date.
enum class Want { Any, Number, Text, Date };
// What the tree does to an operand of the kind found where a kind is wanted: leave it, convert it
// as Jet does (a date to its serial number, a text to the number it reads as; a number or a date
// to Jet's text of it, "2003/01/31"; a number or a text to the date it stands for), or stop the
// condition before it runs with Jet's type mismatch (3464), as for a text literal that reads as no
// number where a number is wanted.
enum class Convert { AsIs, ToNumber, ToText, ToDate, Mismatch };
// Jet's conversions, one table (kind found x kind wanted); a Null stays Null, a truth is the
// number -1 or 0.
Convert conversionTable(JetType found, Want wanted);
// The conversion of operand n where wanted is wanted: the table's, and Mismatch for a text literal
// that cannot be what is wanted.
Convert conversionTo(const Node &n, Want wanted);
// What argument i of a call of rule with count arguments wants (its wants, the last letter standing
// for the rest; InStr's start, where it is given, is a number before the two texts).
Want wantOf(const FunctionRule &rule, size_t i, size_t count);

// The kind the two sides of a comparison meet at (=, <>, <, <=, >, >=, In with each item, Between
// with each bound), as Jet compares them, one table (kind x kind): a number with anything a number
// (a truth is one, a date its serial number, a text the number it reads as); a date with a date or
// a text a date; two texts texts; where a side's kind only the row tells, the row (Any). Null meets
// anything at that thing's kind. A sum with a number in it whose kind only the row tells is a date
// or a number, and meets a text or a date as a date.
Want comparisonTable(JetType a, JetType b);
// The kind sides a and b of a comparison meet at (comparisonTable over their kinds).
Want comparedAs(const Node &a, const Node &b);

// How a comparison is written once each side's conversion is read from the tables (comparedAs,
// then conversionTo for each side): as they are (texts as texts, without regard to case, width or
// kana type; numbers as numbers; two dates as stored where one is known to lie on or after
// 1899/12/30, isDateFromDayZero); one side through JetAsNumber; a text literal that becomes such a
// date against a column declared a date as the date is stored (StoredDate, the stored dates compare
// as texts), against any other date, and two dates before that day or not known before the
// condition runs, both as serial numbers (Sums); a value of the row that becomes a
// date, or where the row tells the kind, a text of digits, and two values of the row one of which
// only the row tells and may be a date, the other a date or a text, as the row's values are (RunTime,
// JetCompare); a value the row tells that may be a date against a text that reads as a date as
// dates (RightDate, LeftDate: JetDateCompare), against a text literal that reads as neither a date
// nor a number as the row's value is (RunTime: a date or a number there is Jet's type mismatch, as a
// date against any text of no date is); or Jet's type mismatch (3464) before the condition runs.
enum class Conversion {
    Same, LeftAsNumber, RightAsNumber, Sums, RunTime, RightDate, LeftDate, RightStoredDate, LeftStoredDate, Mismatch
};
Conversion conversionOf(const Node &left, const Node &right);

// Whether left compares with right as it is or with one side as a number (a list or a range of
// such bounds is one In or one Between), or in a form of its own (each one compared alone).
inline bool comparesPlainly(Conversion c)
{
    return c == Conversion::Same || c == Conversion::LeftAsNumber || c == Conversion::RightAsNumber;
}

// Stops the condition before it runs with Jet's type mismatch (3464).
[[noreturn]] void refuseWrongType();

// A text literal that a comparison turns into a date (a date text, a number text its serial number):
// the date as the condition's functions hold it (dateValueOf). nullopt for any other node.
std::optional<QString> literalAsStoredDate(const Node &n);

// A date known before the condition runs to lie on or after 1899/12/30 (a #date# literal, a text
// literal that becomes one): against it stored dates order as their texts do, as their serial
// numbers do. Before that day a serial number runs against the clock (-2.75 is 1899/12/28 18:00,
// -2.5 that day at 12:00), and two dates there compare as their serial numbers.
bool isDateFromDayZero(const Node &n);

// The values a branching call may give (IIf's two, Nz's, Switch's values, Choose's choices); none for
// any other node.
std::vector<const Node *> branchesOf(const Node &n);
// The arguments of a call whose value it gives or whose kind it keeps (FunctionRule::keeps: the
// branches above, and the argument of Abs, Int, Fix, Round, Sum, Min, Max, First and Last); none for any other node.
std::vector<const Node *> keptOf(const Node &n);
// A branching value whose branches are of different kinds, one of them at least a text (a value of
// the row declared one, a text literal: a text whatever it looks like) or such a value in its turn, or such a value in parentheses, Max or Min of one,
// a subquery standing for one, or "+" over texts and such values: which kind it is
// the row tells, by the branch it takes. The writer carries along with it which one that is (a text or not), and each operator
// converts the branch taken as the branch's own kind is converted.
bool isMixedValue(const Node &n);

// Not, And and Or work bit by bit (Jet's over numbers) unless every operand is a truth, where they
// are the logic ones.
bool isBitwise(const Node &n);

// Whether n may stop the condition as it runs (Jet's type mismatch, an overflow, a division by zero,
// an invalid call, a subquery of more rows than one value): anything but literals, columns, and Not,
// And, Or and comparisons over them that the database compares as they are (or a side of which
// becomes a number or a date that cannot fail to be one). Jet evaluates every side of And and Or,
// every item of In and both bounds of Between, so that such a side stops the condition wherever it
// stands.
bool mayStop(const Node &n);

// A comparison that is column = literal alone, the literal compared as it is (the column as a number
// against a number): an Or over such comparisons on one column (valueNumber alike) is one column In
// (values). nullopt otherwise.
struct Equality {
    const Node *column;
    const Node *value;
    bool valueNumber;   // the value is a number: the column compares as a number
};
std::optional<Equality> equalityOf(const Node &n);

// "&" with no literal among its parts may be Null (when every part is); with one it is a text.
bool concatenationMayBeNull(const Node &n);

// How many of the first terms of a run of "+" and "-" or of "*" and "/" are computed exactly
// (JetExact), as Jet computes its decimals: numbers and fixed-point values (a quantity, a price, or
// Nz and the like over one), one of them at least fixed-point, and values declared a text, each the
// number it reads as beside them (not two texts that "+" joins first); 0 where fewer than two are.
size_t fixedPointHead(const Node &n);
// A run whose every term is computed exactly (fixedPointHead).
bool isFixedPointRun(const Node &n);

// A run of the database's own "+", "-" or "*" that may pass the largest number, where Jet stops with
// Overflow (6): one with a number literal of 15 digits or more, or an operand whose size the
// declarations do not bound (a value the row tells, a function's result, a subquery, a run in
// parentheses over such).
bool mayOverflow(const Node &n);

// A sum of numbers only, short enough for the database's own "+" and "-".
bool isPlainSum(const Node &n);

// A Format pattern of dates and times ("yyyy/mm/dd", "yymmdd", "hh:nn", "Short Date", "ww", "q",
// "y" the day of the year, "w" the weekday), or of literals alone ("\d\d", "\"dd\""): its parts, each
// a date part or a literal; refuses any other pattern.
struct FormatPart {
    enum Kind { Year4, Year2, Month, Minute, Day, Hour, Second, DayOfYear, Weekday, Week, Quarter, Literal };
    Kind kind;
    bool padded = false;   // two digits
    QString literal;
};
std::vector<FormatPart> formatPattern(const QString &pattern);
// A Format pattern of numbers ("#,##0", "0.000", "0%", and "Fixed", "Standard", "Percent") as the
// program's number formatting takes it; empty for a pattern that is none.
QString numberPattern(const QString &pattern);

}  // namespace Jorv_DataView::condition
