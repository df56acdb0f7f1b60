#pragma once
// A part of a free condition as the writer (ConditionWriter.cpp) has written it: its SQL in the
// writer's chain (SqlChain.h), how tightly it binds there, and what the written SQL gives.
#include "SqlChain.h"

namespace Jorv_DataView::condition {

// How tightly an expression's outermost operator binds in SQLite, loosest first: an operand whose
// operator binds less tightly than the one it stands beside goes in parentheses, a run of one
// operator stays flat.
namespace levels {
enum Level { lOr = 1, lAnd, lNot, lEquality, lRelational, lAdditive, lMultiplicative, lConcat, lCollate, lAtom };
}  // namespace levels
using namespace levels;

using Span = SqlChain::Span;

struct Expr {
    Expr(Span sql = {}, int level = lAtom, bool number = false) : sql(sql), level(level), number(number) {}

    Span sql;
    int level = lAtom;
    bool number = false;   // gives a number in SQLite
    bool truth = false;    // a comparison, Not, And, Or or Exists: 1 or 0 in SQLite, True is -1 in Jet
    Span value;            // column = literal (equalityOf): the literal as written
    // A value whose kind the branch the row takes tells (isMixedValue): 1 where that branch is a
    // value declared a text, 0 where it is another, Null where the value is Null. Empty for any other.
    Span textTag;
    // An operand of arithmetic that may stand for a text that reads as no number (JetNumber's
    // kNoNumberMark), for an operator's own function to take: never the database's own operators.
    bool pending = false;
    // May give the exact decimal an exact run passes on (JetDecimal's form), for the run around it:
    // never the database's own operators.
    bool carried = false;
};

}  // namespace Jorv_DataView::condition
