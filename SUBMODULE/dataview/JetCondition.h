#pragma once
// The condition language users type in the filter panel (Like patterns with "*", "?" and "#",
// "text" literals, #dates#, True and False) turned into SQLite.
#include "SqlCondition.h"
#include "common/LikePattern.h"
#include <QString>

namespace Jorv_DataView {

namespace condition {
class ColumnTypes;
}

using ::likePatternToGlob;

// The error number of a condition that cannot be used (a syntax error of the query language).
inline constexpr qint32 ConditionErrorNumber = 3075;
// The deepest nesting a condition may have, in levels of the database's parser: a parenthesis or a
// Not one, a call three or more, a subquery eight, an operand waiting for its operator's right side
// two. Deeper ones are refused with ConditionErrorNumber before the database reads them; every
// condition within it stays within what the database's parser takes (some 80 parentheses one
// inside another, or 20 calls). A run of one operator (Or, And, &, +, *, comparisons) does not nest,
// however long.
inline constexpr int MaxConditionNesting = 80;

// The most words, literals and signs (blanks aside) a condition may hold. The database compiles a
// long condition in time that grows faster than its length (a run of And over comparisons with the
// square of it), and nothing stops a compile once begun, neither the time limit nor Esc: a longer
// text is refused with ConditionErrorNumber before any of it is translated. At the bound the
// slowest forms compile within a second (ConditionCompileBench).
inline constexpr int MaxConditionTokens = 20000;
// The most characters the filter panel's condition box takes, as the longest statement Jet took:
// pasting or typing more is refused at once, before the box lays the text out.
inline constexpr int MaxConditionCharacters = 64000;

// The longest Like pattern a condition or a pattern box matches, in bytes of its folded GLOB form
// (likePatternToFoldedGlob, UTF-8), as long as the database's own matching took. A longer one,
// typed or made as the statement runs, is refused as too long (ConditionFault::PatternTooLong,
// LikePatternTooLongNumber in DeliveryFilter.h).
inline constexpr qsizetype MaxLikePatternBytes = 50000;
inline bool likePatternTooLong(const QString &glob)
{
    // Three bytes at most per UTF-16 unit: most patterns need no counting.
    return glob.size() * 3 > MaxLikePatternBytes && glob.toUtf8().size() > MaxLikePatternBytes;
}

// What one translation did, for tests that bound its work: the pieces of SQL text it made and the
// characters it wrote out.
struct TranslationWork {
    qint64 pieces = 0;
    qint64 characters = 0;
};

// Turns a free condition typed by the user into one parenthesised SQLite condition with bound
// parameters, read as Jet reads it. Accepted forms: column names (also [bracketed] and
// Table.Column), numbers (also ".5" and "5."), "text" and 'text' literals, #yyyy/mm/dd# dates (also
// #m/d/yyyy#, #m/d/yy#, #d/m/yyyy# where the first number is no month, #Jan 31, 2003#, with an
// optional time), True and False (-1 and 0, as Yes/No columns hold them),
// Like with any pattern (see above; "%" and "_" are plain characters), And, Or, Not, Is Null,
// Between, In, comparison and arithmetic operators with signs repeated as Jet reads them ("--5" is
// 5), "^" (binding more tightly than a sign: "-2 ^ 2" is -4), "\" and Mod (over whole numbers: both
// sides rounded first, halves to the even one), "&" for joining texts (a Null part is an empty
// text; Null only when every part is), and Jet's functions (JetFunctions.h: Date(), Now(), Left,
// Right, Mid, Len, Trim, LTrim, RTrim, UCase, LCase, InStr, Replace, Year, Month, Day, Weekday,
// IsNull, Val, Format with a date pattern, IIf, Nz, DateAdd, DateDiff, DateSerial, DateValue, CDate,
// Round, Log, Hex, Int, Fix, Sgn, Sqr, Abs, and Count, Sum, Avg, Min and Max in a subquery), each
// with Jet's meaning: Date() is today at 00:00:00, as stored dates carry their time; Round halves
// to the even one; Log is natural; Hex is of a whole number of 32 bits; Trim cuts the full-width
// blank too. Any other function name is refused before the database sees it.
// Anything else is refused before the database sees it, a form of SQLite's own (GLOB, REGEXP,
// "->", "||", Case, Cast, row values, ...) as a syntax error near where reading stopped; so are
// ";", comments, parentheses that do not pair, parameter markers, the words that begin statements
// which change data or the schema, common table expressions (which can recurse without end) and
// the functions that make values as large as asked (randomblob, zeroblob, printf).
// A [bracketed] name is a column or table name: it passes the same word check as a plain one, and
// one the tables do not have is reported as an unknown column, never read as a text. A subquery
// (SELECT items FROM tables [WHERE ...] [GROUP BY ...] [HAVING ...]) is read as the rest of the
// condition; any other form of one is refused.
// Every text and date literal becomes a bound parameter.
// Each part is read with the kind of value Jet knows it to hold (condition::JetType: a number, a
// date, a text, Yes/No, Null, or a value whose kind only the row tells), and each operator and
// function is chosen by its operands' kinds:
// every comparison of texts (=, <>, <, >, Between, In, Like, InStr, grouping in a subquery) is
// without regard to letter case, width or kana type (casefold::foldForComparison);
// a number against anything else compares as numbers (a date is its serial number, a text of
// digits that number, a text that is no number stops the condition with Jet's type mismatch, 3464);
// a count, a sum, the difference of two dates are numbers; a value whose kind only the row tells
// against a text of digits ("5") compares as the row's value is (JetCompare), in =, <, Between and
// In alike (Between and In compare each bound and item as "=" would);
// a value that may be a date against a text literal that reads as a date ("2003/01/31") compares as
// dates (=, <, Between, In), a date against a text that reads as neither a date nor a number stops
// the condition before it runs with Jet's type mismatch; an In list of items of more than one kind,
// or of values of the row, compares each item as "=" would, and Between with bounds of two kinds as
// the two comparisons written out; comparisons one after another without parentheses read left to
// right, each one's truth -1 or 0 ("F00015 > 1 = True"); parentheses around a literal change
// nothing; Len, Left, Right, Mid, InStr, InStrRev, Replace and Like's "?", "#" and lists count
// characters as Jet counts them, in UTF-16 units (a half-width voiced mark is one of its own:
// "ﾎﾞﾙﾄ" has four, and Like "????"; a character beyond the basic plane two: "𠮷" has two), while
// a comparison, a run of Like's literal characters and the text InStr seeks match a run of whole
// characters that folds equal ("ｶﾞ" = "ガ", "ｶﾞｽ" Like "ｶ*", InStr("ｶﾞｽ", "ガ") = 1,
// InStr("ﾎﾞﾙﾄ", "ﾞ") = 2), and InStr, InStrRev, Replace and StrComp obey their compare argument (0
// by the texts' units as they are); "+", "-", "*" and "/" over a fixed-point
// column (DECIMAL, CURRENCY: quantities and prices) compute exactly, as Jet computes its decimals,
// and past the largest number stop with Overflow (6); fixed point is a kind of value of its own,
// which a function that gives its argument or one of its values keeps (IIf, Nz, Switch, Choose,
// Abs, Int, Fix, Round, a sign, and Sum, Min and Max in a subquery, which add and order exactly),
// and an exact result goes on exactly to the next step, through parentheses and such functions
// ("(F00016 / 7) * 7" as "F00016 / 7 * 7"; Round of one rounds the exact decimal, "CDbl" makes a
// double of it); every function argument is converted to
// the kind the function wants by one table of Jet's conversions (condition::conversionTable: a date
// read as a text "2003/01/31", as a number its serial number); Xor, Eqv and Imp (looser than Or),
// Yes, No, On and Off, a time alone (#12:00:00#), Format with a number pattern, and VBA's DatePart,
// Hour, Minute, Second, TimeValue, TimeSerial, CStr, CDbl, CLng, CInt, CCur, Str, IsNumeric,
// IsDate, Chr, Asc, Space, String, InStrRev, StrComp, Switch and Choose have VBA's meaning (a Null
// argument of a conversion gives Null: the row is not listed); max and min of texts in a subquery
// order them as the comparisons do, Avg and Sum of dates average and add their serial numbers; a date
// used as text reads as Jet writes it ("2003/01/31"); a date plus or minus a number is the date
// that many days later or earlier, a date plus a date the date of their serial numbers added, a
// date minus a date the number of days between; in "*", "/", "\", Mod, "^", a sign and the number
// functions a date is its serial number; And, Or and Not over numbers work bit by bit, as Jet's
// do (over truths they are the logic ones); Year, Month and Day take a date, a date text or a
// serial number; Val skips blanks inside the digits; "/", "\" and Mod by zero stop the condition
// (11), and so does a subquery standing for one value that gives more rows (3354, counted after
// DISTINCT); an invalid procedure call (Mid(x, 0), Left(x, -1), InStr(0, x, y), Weekday(d, 9),
// DateAdd("zz", ...), Log(0), Sqr(-1)) stops it with Jet's 5; a Like pattern longer than MaxLikePatternBytes is refused
// as too long. A run of one operator is one flat run however long (a run past a few hundred terms
// one call of the condition's own, its terms in packs), so that only the nesting the clerk wrote
// nests in SQL. The translation takes time and memory in proportion to the text.
// Columns have the kinds they are declared with (columns, see condition::ColumnTypes; for the
// database a list runs on, conditionColumnTypes in ConditionFunctions.h): a column declared a number
// compares with a text of digits as numbers, and with a text that reads as no number stops the
// condition before it runs with Jet's type mismatch (3464, freeConditionMessage's text); a column
// declared a text compares with any text as texts; a column declared a date with a date text as
// dates. Without them (the first form) every column is a value whose kind only the row tells.
// An empty text gives an empty condition. Errors: NlError ConditionErrorNumber with a description.
// The functions the translation calls are in ConditionFunctions.h.
SqlCondition translateFreeCondition(const QString &text, TranslationWork *work = nullptr);
SqlCondition translateFreeCondition(const QString &text, const condition::ColumnTypes &columns,
                                    TranslationWork *work = nullptr);

}  // namespace Jorv_DataView
