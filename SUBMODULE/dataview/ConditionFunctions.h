#pragma once
// The SQL functions a translated free condition (JetCondition.h) calls.

namespace dao {
class Database;
}

namespace Jorv_DataView {

// The functions a translated condition calls (InStr, Replace and the Trims,
// date arithmetic and the date functions, Jet's "&", Like patterns, "\" and Mod), with the
// CaseBlind collation, made known to a
// connection before it runs one; a second call on the same connection does nothing.
void addConditionFunctions(dao::Database &db);

}  // namespace Jorv_DataView
