#pragma once
// The SQL functions a translated free condition (JetCondition.h) calls, and how a statement that
// holds one runs.
#include "ConditionRules.h"
#include "SqlCondition.h"
#include "platform/database/Dao.h"

namespace Jorv_DataView {

// The functions a translated condition calls (InStr, Len, Left, Right, Mid, Replace and the Trims,
// date arithmetic and the date functions, Jet's "&", Like patterns and texts, "/", "\" and Mod, "^",
// Round, Log, Hex, Int, Fix, Sgn, Sqr and Abs, And, Or, Not, Xor, Eqv and Imp over numbers, exact
// runs over fixed-point values (the exact decimal passed on from one to the next) with Sum, Max and
// Min over rows of them, and the overflow check of a run, VBA's conversions and text and time
// functions (CStr ... StrComp, DatePart, TimeSerial), Format with a number pattern, the number side of a
// comparison, a value against a date text or a list of them, two values whose kinds the row tells,
// the packs of a long run, a subquery's one row), with the CaseBlind collation (texts compared by
// casefold::foldForComparison), made known to a connection before it runs one; a second call on
// the same connection does nothing.
void addConditionFunctions(dao::Database &db);

// A value as a date, the way the condition's functions hold one ("2003-01-31 12:30:00"): a stored
// date as it is, a number or a text of digits the date of that serial number, a text that reads as
// a date that date; nullopt for any other value. Past the dates a serial number holds, Overflow (6).
// A value that is a text (asText: a value declared a text, a text literal) is read only as a text
// is, however it looks: a date when it reads as one, never as the form a date takes inside a
// condition.
std::optional<QString> dateValueOf(const QVariant &v, bool asText = false);

// The declared types of the columns of the list's tables (listTables) in db, as a condition's
// translation reads its column names (translateFreeCondition). Kept by the tables' declarations (a
// table made or changed, or another file at the same place, is read again); a table db does not have
// adds nothing.
condition::ColumnTypes conditionColumnTypes(dao::Database &db);

// What a condition the user typed may reach: the list's tables (listTables), the functions above
// and the database's own plain ones.
dao::ReadingRights conditionRights();

// Opens a statement of the list forward only, with the functions above (the panel's pattern boxes
// match through JetLike). One that holds a condition the user typed
// (query.typed) runs with the functions above under the engine's guard (Database::openGuarded with
// conditionRights()): it reads nothing but the list's tables and writes nothing, whatever its text.
// Every statement that carries a typed condition opens here.
dao::RecordsetPtr openListStatement(dao::Database &db, const SqlCondition &query);

}  // namespace Jorv_DataView
