#pragma once
// The rules of the filter panel: its date boxes and the condition it builds from its contents.
#include "SqlCondition.h"
#include "common/NlError.h"
#include <QString>
#include <array>
#include <optional>

namespace dao {
class Database;
}

namespace Jorv_DataView {

// Entries of the two printed-state lists.
enum PrintedState { psAll = 0, psPrinted = 1, psNotPrinted = 2 };

// Six characters yymmdd (trailing blanks ignored) as "yyyy-mm-dd": yy up to 51 is 20yy, from 52
// 19yy. Any other text gives "". The result need not be a real date ("031340" -> "2003-13-40").
QString NormalizeDateText(const QString &text);

// The check of a date box as it loses the focus. Boxes 0/1 are the due date range, 2/3 the
// shipment date range.
enum class DateCheck { Accepted, InvalidDate, StartAfterEnd };
DateCheck checkDateBox(const std::array<QString, 4> &boxes, int index);
inline const QString DateCheckTitle = QStringLiteral("入力ﾁｪｯｸ - [日付]");
QString dateCheckMessage(DateCheck result);

// What can be wrong with a free condition, as the clerk is told. One place for these texts: the
// condition's translator and the list's query failures both take them from here.
enum class ConditionFault {
    Syntax, UnknownColumn, UnknownFunction, WrongArguments, WrongType, Nesting,
    UnknownTable, RefusedTable, AmbiguousColumn, RefusedOperation, Writes, Aggregate, SubqueryColumns, TooLong,
    PatternTooLong, TextTooLong,
};
// A Like pattern longer than the database matches (MaxLikePatternBytes in JetCondition.h): a value
// longer than the engine takes, told as too long.
inline constexpr qint32 LikePatternTooLongNumber = 3035;
// An aggregate (Count, Sum, Max, ...) over the condition's own rows, outside a subquery: Jet's number
// for an aggregate in a WHERE clause.
inline constexpr qint32 AggregateInConditionNumber = 3096;
// How a condition stops on a row it cannot compute, in Jet's numbers and words.
inline constexpr qint32 DivisionByZeroNumber = 11;
inline const QString DivisionByZeroText = QStringLiteral("0 で除算しました。");
inline constexpr qint32 MoreThanOneRowNumber = 3354;
inline const QString MoreThanOneRowText = QStringLiteral("このサブクエリでは、最大で 1 つのレコードしか返すことができません。");
inline constexpr qint32 InvalidCallNumber = 5;
inline const QString InvalidCallText = QStringLiteral("プロシージャの呼び出し、または引数が不正です。");
inline constexpr qint32 InvalidUseOfNullNumber = 94;   // a Null where a function wants a value (a compare argument)
inline const QString InvalidUseOfNullText = QStringLiteral("Null の使い方が不正です。");   // as the VB conversions raise it
inline constexpr qint32 OverflowNumber = 6;
inline const QString OverflowText = QStringLiteral("オーバーフローしました。");   // as the VB conversions raise it

inline const QString FreeConditionTitle = QStringLiteral("入力ﾁｪｯｸ - [任意条件]");
// The message of a fault; name: the column or function it concerns, or the text near a syntax error
// (may be empty).
QString freeConditionMessage(ConditionFault fault, const QString &name = QString());
// A failure of the database while it runs a free condition, in the clerk's words: the message names
// the condition and the error keeps its number; what the engine's guard refused (another table, a
// function or a statement outside the condition's, a write) is told the same way. nullopt for a
// failure that is not the condition's (a locked or damaged file, a full disk, a stopped query).
std::optional<NlError> freeConditionError(const NlError &e);

struct FilterInput {
    int deliveryPrinted = psAll;     // cobDP
    int labelPrinted = psAll;        // cobLP
    QString order;                   // txtOrder    -> F00007
    QString payment;                 // txtPayment  -> F00159
    QString code;                    // txtCode     -> F00024
    QString code2;                   // txtCode2    -> F00023
    std::array<QString, 4> dates;    // txtDate(0..3) -> F00031 from/to, F00039 from/to
    QString myCode = QStringLiteral("*");   // txtMyCode -> F00005 (prefix); "*" = every row
    QString freeCondition;           // txtAny
};

// The condition of the panel: empty when nothing narrows the list. Pattern boxes match with Like
// wildcards as typed, folded as the free condition's Like folds (case, width, kana type; the
// statement needs the condition's functions, see openListStatement); a date box that gives no
// valid date is skipped. A free condition that
// cannot be used throws NlError (see translateFreeCondition); its columns have the types they are
// declared with in db (the database the list runs on), without it the kinds only the rows tell.
SqlCondition buildFilter(const FilterInput &in, dao::Database *db = nullptr);

}  // namespace Jorv_DataView
