#pragma once
// The reader of a free condition (JetCondition.h): its tokens read into a tree (ConditionTree.h) as
// Jet reads them, every other form refused.
#include "ConditionTree.h"

namespace Jorv_DataView::condition {

// The tree of the condition in tokens (at least one of them no blank), into tree.root. Refuses
// (ConditionErrorNumber) a form outside the language as a syntax error near the token where reading
// stopped (inside a subquery with the subquery's message), a word no condition may hold, a function
// that is no function of Jet's or its arguments where there are too few or too many, a Format
// pattern that is no date pattern, a Like pattern longer than the database matches
// (LikePatternTooLongNumber), and a nesting deeper than MaxConditionNesting as read (each node's
// depth: a parenthesis or a Not one level, an operand waiting for the right side of its operator
// two, a call its rule's weight, two more from its second argument, a subquery eight). Only the
// nesting written calls the reader down; a run of one operator is read in a loop.
void readCondition(const std::vector<Token> &tokens, ConditionTree &tree);

// Refuses the condition as nested too deeply.
[[noreturn]] void refuseNesting();

}  // namespace Jorv_DataView::condition
