#pragma once
// The writer of a free condition (JetCondition.h): the typed tree (ConditionTree.h, its kinds set by
// ConditionRules.h) written as SQLite through the chain of pieces (SqlChain.h).
#include "ConditionTree.h"
#include "SqlChain.h"

namespace Jorv_DataView::condition {

// The SQL of the condition under root, each operator and function chosen by the rules from its
// operands' kinds. A run of one operator is written flat; a run longer than FlatRun as one call of
// the condition's own, its operands in packs (JetPack), so that only the nesting written nests in
// SQL. Where the form written stands deeper in the database's parser than the nesting read (the
// calls and packs it adds), a condition deeper than MaxConditionNesting is refused (refuseNesting),
// as is one that would make more pieces than the chain's budget.
SqlChain::Span writeCondition(const Node &root, SqlChain &sql);

}  // namespace Jorv_DataView::condition
