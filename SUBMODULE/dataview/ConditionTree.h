#pragma once
// A free condition as read (ConditionReader.h): a tree of nodes, each with its kind, its operands,
// the token it stands for and, once the rules have looked at it (ConditionRules.h), the kind of
// value Jet knows it to hold. The writer (ConditionWriter.h) turns the typed tree into SQL.
#include "ConditionTokens.h"
#include "JetFunctions.h"
#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace Jorv_DataView::condition {

enum class NodeKind {
    Number,          // a number literal (token)
    Text,            // a "text" literal (token; its text is the value)
    Date,            // a #date# literal (token; its text is the stored date)
    True,
    False,
    Null,
    Column,          // a column: name, as written out ([bracketed] parts kept, Table.Column)
    Parenthesized,   // ( operands[0] )
    Not,             // Not operands[0]
    Exists,          // Exists operands[0] (a Subquery)
    Imp,             // a run of one operator over the operands
    Eqv,
    Xor,
    Or,
    And,
    Concatenation,   // "&"
    Sum,             // operands[0] + or - operands[1] ...: plus[i - 1] the sign before operands[i]
    Product,         // operands[0] * or / operands[1] ...: plus[i - 1] true for "*", false for "/"
    IntegerDivision, // "\"
    Modulo,          // Mod
    Power,           // "^"
    Negation,        // - operands[0]
    Comparison,      // operands[0] then the steps, one after another ("a = b < c Is Null")
    Call,            // a function of Jet's (rule) over the operands; star: Count(*)
    Subquery,        // (SELECT ...): subquery
};

struct Node;

// One comparison of a run of them, against what stands before it.
struct ComparisonStep {
    enum Kind { Compare, IsNull, Like, Between, InList, InSubquery };
    Kind kind = Compare;
    QString op;                     // Compare: "=", "<>", "<", ">", "<=" or ">="
    bool negated = false;           // Is Not Null, Not Like, Not Between, Not In
    std::vector<Node *> operands;   // the right side; Between: low, high; In: the items or the subquery
};

// SELECT [DISTINCT] items FROM tables [WHERE where] [GROUP BY groupBy] [HAVING having].
struct SubqueryParts {
    struct Item {
        Node *value = nullptr;   // nullptr: "*"
        QString alias;           // AS alias, as written out; empty when none
    };
    struct Table {
        QString name;
        QString alias;
    };
    bool scalar = false;               // stands for one value (not after In or Exists)
    bool distinct = false;
    bool countAfterDistinct = false;   // one value of distinct rows: counted once they are distinct
    std::vector<Item> items;
    std::vector<Table> tables;
    Node *where = nullptr;
    std::vector<Node *> groupBy;
    Node *having = nullptr;
};

struct Node {
    explicit Node(NodeKind kind, int depth) : kind(kind), depth(depth) {}

    NodeKind kind;
    const Token *token = nullptr;        // a literal's token; a column's first; a call's name
    QString name;                        // Column: as written out; Call: as typed
    const FunctionRule *rule = nullptr;  // Call
    std::vector<Node *> operands;
    std::vector<bool> plus;              // Sum, Product: see NodeKind
    std::vector<ComparisonStep> steps;   // Comparison
    std::unique_ptr<SubqueryParts> subquery;
    bool star = false;                   // Count(*)
    // The levels of the database's parser the node stands in once written, as far as its reading
    // tells (parentheses, calls, operands waiting for their operator's right side, subqueries).
    int depth = 0;

    // The rules' view (ConditionRules.h): the kind of value the node holds before a row is read
    // (YesNo: a comparison's truth, 1 or 0 in SQLite where Jet's True is -1), and what the
    // comparisons look at beyond it.
    JetType type = JetType::Variant;
    bool mayBeDate = false;      // a column, a sum, a date function's result: may hold a stored date
    bool dateOrNumber = false;   // a sum with a number in it: a number, or a date that many days away
    bool fixedPoint = false;     // a fixed-point value (a quantity, a price) or arithmetic over one: exact
    bool mixedKinds = false;     // a branching value whose branches differ in kind, one a text (isMixedValue)
    bool equality = false;       // a comparison column = literal, the literal compared as it is (equalityOf)
};

// A value that stands for itself: a literal (a number, a text, a date, True, False, Null) or a
// column. Parentheses around one change nothing, and reading one never stops a condition.
inline bool standsForItself(const Node &n)
{
    switch (n.kind) {
    case NodeKind::Number:
    case NodeKind::Text:
    case NodeKind::Date:
    case NodeKind::True:
    case NodeKind::False:
    case NodeKind::Null:
    case NodeKind::Column:
        return true;
    default:
        return false;
    }
}

// The nodes of one condition; each stays where it is as more are made.
class ConditionTree {
public:
    Node *make(NodeKind kind, int depth) { return &m_nodes.emplace_back(kind, depth); }
    Node *root = nullptr;

private:
    std::deque<Node> m_nodes;
};

}  // namespace Jorv_DataView::condition
