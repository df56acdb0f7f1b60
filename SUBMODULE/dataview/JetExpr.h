#pragma once
// A part of a free condition as the translation (JetCondition.cpp) has read it: its SQL in the
// writer's chain (SqlChain.h), how tightly it binds there, and the kind of value Jet knows it to
// hold (JetFunctions.h), with what the translation's rules look at (a literal, a column alone, a
// truth).
#include "ConditionTokens.h"
#include "JetFunctions.h"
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
    Expr(Span sql = {}, int level = lAtom, bool number = false)
        : sql(sql), level(level), number(number), type(number ? JetType::Number : JetType::Variant)
    {
    }

    // A text or number literal alone (literal: the text literal's token), never Null.
    static Expr literalValue(Span v, JetType type, const Token *literal)
    {
        Expr e(v, lAtom, type == JetType::Number);
        e.type = type;
        e.literal = literal;
        e.value = v;
        return e;
    }
    // A column alone, by its name.
    static Expr columnNamed(Span sql, const QString &name)
    {
        Expr e(sql);
        e.column = name;
        e.mayBeDate = true;
        return e;
    }
    bool isLiteral() const { return column.isEmpty() && !value.isEmpty(); }
    bool isColumn() const { return !column.isEmpty() && value.isEmpty(); }

    Span sql;
    int level = lAtom;
    bool number = false;             // known to be a number: + and - stay SQLite's
    JetType type = JetType::Variant; // what it holds as far as known before a row is read
    const Token *literal = nullptr;  // the text literal the expression consists of, if it is one
    QString column;                  // a column alone: its name; a column = value: the column's name
    Span value;                      // a literal value alone, or the value of column = value
    bool truth = false;              // a comparison, Not, And, Or or Exists: 1 or 0 in SQLite, True is -1 in Jet
    bool valueNumber = false;        // column = value: the value is a number
    bool dateOrNumber = false;       // a sum with a number in it: a number, or a date that many days away
    bool mayBeDate = false;          // a column, a sum, a date function's result: may hold a stored date
};

}  // namespace Jorv_DataView::condition
