// The reader of a free condition: the grammar of the language, the words and forms it refuses, and
// the nesting of what it reads.
#include "ConditionReader.h"
#include "ConditionRules.h"
#include "DeliveryFilter.h"
#include "JetCondition.h"
#include "common/NlError.h"
#include <QSet>
#include <cstring>

namespace Jorv_DataView::condition {

void refuseNesting()
{
    refuse(freeConditionMessage(ConditionFault::Nesting));
}

namespace {

// Words that begin or belong to statements which change data or the schema, or reach outside
// the one query: none of them has a place in a condition.
bool isRefusedWord(const QString &upper, bool beforeParen)
{
    static const QSet<QString> words = {
        QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
        QStringLiteral("DROP"),     QStringLiteral("CREATE"),  QStringLiteral("ALTER"),
        QStringLiteral("ATTACH"),   QStringLiteral("DETACH"),  QStringLiteral("PRAGMA"),
        QStringLiteral("VACUUM"),   QStringLiteral("REINDEX"), QStringLiteral("ANALYZE"),
        QStringLiteral("BEGIN"),    QStringLiteral("COMMIT"),  QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("INTO"),
        QStringLiteral("TRANSACTION"), QStringLiteral("LOAD_EXTENSION"),
        // A common table expression can recurse without end.
        QStringLiteral("WITH"),     QStringLiteral("RECURSIVE"),
        // Functions that make values as large as they are asked to.
        QStringLiteral("RANDOMBLOB"), QStringLiteral("ZEROBLOB"), QStringLiteral("PRINTF"),
        QStringLiteral("FORMAT"),
    };
    if (upper == QStringLiteral("REPLACE"))   // the text function is fine, the statement is not
        return !beforeParen;
    return words.contains(upper);
}

[[noreturn]] void refuseArguments(const QString &function)
{
    refuse(QStringLiteral("任意条件の関数の引数が正しくありません : ") + function);
}

[[noreturn]] void refuseSubquery()
{
    refuse(QStringLiteral("任意条件の副問合せは SELECT 項目 FROM テーブル [WHERE 条件] の形で記述してください"));
}

// A [bracketed] name is a column (or table) name or nothing: the same words are refused as when
// written plainly, and a name the table does not have is reported as unknown by the database
// ([name] is never read as a text, as "name" would be). A bracketed name called as a function is
// refused as a function.
QString bracketedName(const QString &name, bool beforeParen)
{
    if (isRefusedWord(name.toUpper(), beforeParen))
        refuse(QStringLiteral("任意条件に使用できない語があります : ") + name);
    if (beforeParen)
        refuse(freeConditionMessage(ConditionFault::UnknownFunction, name));
    return u'[' + name + u']';
}

// The condition read as Jet reads it: Or, And, Not, comparisons (=, <>, <, >, <=, >=, Is Null,
// Like, Between, In, one after another), "&", + and -, Mod, "\", * and /, signs, "^", literals,
// names, calls of Jet's functions, parentheses and subqueries. A form outside this grammar
// (SQLite's own syntax among them) is refused as a syntax error near the token where reading
// stopped, inside a subquery with the subquery's message.
class Reader {
public:
    Reader(const std::vector<Token> &tokens, ConditionTree &tree) : m_tokens(tokens), m_tree(tree)
    {
        for (size_t k = 0; k < tokens.size(); ++k)
            if (tokens[k].kind != Tok::Space)
                m_sig.push_back(k);
    }

    Node *read()
    {
        Node *e = nested(1, [&] { return expression(); });   // the condition's own parentheses
        if (m_pos != m_sig.size())
            syntaxError();
        return e;
    }

private:
    // Reading stopped at the current token: the condition is no form of Jet's (in a subquery, no
    // form of the subquery the condition takes).
    [[noreturn]] void syntaxError() const
    {
        if (m_subqueries > 0)
            refuseSubquery();
        const Token *t = peek();
        if (!t)
            refuse(freeConditionMessage(ConditionFault::Syntax));
        QString near = t->text;
        if (t->kind == Tok::Text)
            near = u'"' + QString(t->text).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else if (t->kind == Tok::Date)
            near = u'#' + t->text + u'#';
        else if (t->kind == Tok::Bracket)
            near = u'[' + t->text + u']';
        refuse(freeConditionMessage(ConditionFault::Syntax, near));
    }

    const Token *peek(size_t ahead = 0) const
    {
        return m_pos + ahead < m_sig.size() ? &m_tokens[m_sig[m_pos + ahead]] : nullptr;
    }
    static bool isWord(const Token *t, const char *word)
    {
        return t && t->kind == Tok::Word && t->text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    static bool isOp(const Token *t, const char *op)
    {
        return t && t->kind == Tok::Op && t->text == QLatin1String(op);
    }
    bool takeWord(const char *word)
    {
        if (!isWord(peek(), word))
            return false;
        ++m_pos;
        return true;
    }
    bool takeOp(const char *op)
    {
        if (!isOp(peek(), op))
            return false;
        ++m_pos;
        return true;
    }
    void needOp(const char *op)
    {
        if (!takeOp(op))
            syntaxError();
    }

    Node *make(NodeKind kind) { return m_tree.make(kind, m_depth); }

    // Levels of the database's parser that a part of the condition stands in once written: a
    // parenthesis or a Not one, an operand waiting for the right side of its operator two, a call
    // three (five from its second argument), a subquery eight; the functions whose translation
    // puts an argument inside further calls more (FunctionRule::weight).
    class Nesting {
    public:
        explicit Nesting(Reader &r, int levels) : m_r(r), m_levels(levels)
        {
            m_r.m_depth += levels;
            if (m_r.m_depth > MaxConditionNesting)
                refuseNesting();
        }
        ~Nesting() { m_r.m_depth -= m_levels; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    private:
        Reader &m_r;
        int m_levels;
    };

    template <typename F>
    Node *nested(int levels, F &&read)
    {
        const Nesting level(*this, levels);
        return read();
    }

    // The right side of a binary operator: its left operand and the operator wait on the parser's stack.
    template <typename F>
    Node *rightOperand(F &&read)
    {
        return nested(2, read);
    }

    // A run of one operator: one node over all its operands, however many.
    template <typename Take, typename Next>
    Node *run(NodeKind kind, Take &&takeOperator, Next &&next)
    {
        Node *first = next();
        if (!takeOperator())
            return first;
        Node *n = make(kind);
        n->operands.push_back(first);
        do {
            n->operands.push_back(rightOperand(next));
        } while (takeOperator());
        return n;
    }

    // Imp, Eqv and Xor bind more loosely than Or, in that order.
    Node *expression()
    {
        return run(NodeKind::Imp, [&] { return takeWord("IMP"); }, [&] { return eqvExpr(); });
    }

    Node *eqvExpr()
    {
        return run(NodeKind::Eqv, [&] { return takeWord("EQV"); }, [&] { return xorExpr(); });
    }

    Node *xorExpr()
    {
        return run(NodeKind::Xor, [&] { return takeWord("XOR"); }, [&] { return orExpr(); });
    }

    Node *orExpr()
    {
        return run(NodeKind::Or, [&] { return takeWord("OR"); }, [&] { return andExpr(); });
    }

    Node *andExpr()
    {
        return run(NodeKind::And, [&] { return takeWord("AND"); }, [&] { return notExpr(); });
    }

    Node *notExpr()
    {
        if (takeWord("NOT")) {
            Node *n = make(NodeKind::Not);
            n->operands.push_back(nested(1, [&] { return notExpr(); }));
            return n;
        }
        if (isWord(peek(), "EXISTS") && isOp(peek(1), "(")) {
            ++m_pos;
            if (!startsSubquery(1))
                syntaxError();
            Node *n = make(NodeKind::Exists);
            n->operands.push_back(nested(1, [&] { return subquery(false); }));
            return n;
        }
        return comparison();
    }

    Node *comparison()
    {
        Node *left = concatenation();
        Node *n = nullptr;
        const auto step = [&](ComparisonStep::Kind kind) -> ComparisonStep & {
            if (!n) {
                n = make(NodeKind::Comparison);
                n->operands.push_back(left);
            }
            n->steps.push_back({});
            n->steps.back().kind = kind;
            return n->steps.back();
        };
        for (;;) {
            const Token *t = peek();
            if (t && t->kind == Tok::Op
                && (t->text == QStringLiteral("=") || t->text == QStringLiteral("<>") || t->text == QStringLiteral("<")
                    || t->text == QStringLiteral(">")
                    || t->text == QStringLiteral("<=") || t->text == QStringLiteral(">="))) {
                ++m_pos;
                Node *r = rightOperand([&] { return concatenation(); });
                ComparisonStep &s = step(ComparisonStep::Compare);
                s.op = t->text;
                s.operands.push_back(r);
                continue;
            }
            if (takeWord("IS")) {
                const bool negated = takeWord("NOT");
                if (!takeWord("NULL"))
                    syntaxError();
                step(ComparisonStep::IsNull).negated = negated;
                continue;
            }
            const bool negated = isWord(peek(), "NOT")
                && (isWord(peek(1), "LIKE") || isWord(peek(1), "BETWEEN") || isWord(peek(1), "IN"));
            if (negated)
                ++m_pos;
            if (takeWord("LIKE")) {
                Node *r = rightOperand([&] { return concatenation(); });
                if (r->kind == NodeKind::Text && likePatternTooLong(likePatternToFoldedGlob(r->token->text)))
                    throw NlError(LikePatternTooLongNumber, QStringLiteral("viewDelivery"),
                                  freeConditionMessage(ConditionFault::PatternTooLong));
                ComparisonStep &s = step(ComparisonStep::Like);
                s.negated = negated;
                s.operands.push_back(r);
                continue;
            }
            if (takeWord("BETWEEN")) {
                Node *low = rightOperand([&] { return concatenation(); });
                if (!takeWord("AND"))
                    syntaxError();
                Node *high = nested(4, [&] { return concatenation(); });
                ComparisonStep &s = step(ComparisonStep::Between);
                s.negated = negated;
                s.operands = {low, high};
                continue;
            }
            if (takeWord("IN")) {
                if (!isOp(peek(), "("))
                    syntaxError();
                if (startsSubquery(1)) {
                    Node *q = rightOperand([&] { return subquery(false); });
                    ComparisonStep &s = step(ComparisonStep::InSubquery);
                    s.negated = negated;
                    s.operands.push_back(q);
                    continue;
                }
                ++m_pos;
                std::vector<Node *> items;
                do {
                    items.push_back(nested(items.empty() ? 3 : 5, [&] { return expression(); }));
                } while (takeOp(","));
                needOp(")");
                ComparisonStep &s = step(ComparisonStep::InList);
                s.negated = negated;
                s.operands = std::move(items);
                continue;
            }
            if (negated)
                syntaxError();
            return n ? n : left;
        }
    }

    Node *concatenation()
    {
        return run(NodeKind::Concatenation, [&] { return takeOp("&"); }, [&] { return additive(); });
    }

    // A run of + and - (plus: "+"), or of * and / (plus: "*"): one node, the operator before each
    // operand after the first in plus.
    template <typename Next>
    Node *twoOperatorRun(NodeKind kind, const char *first, const char *second, Next &&next)
    {
        Node *operand = next();
        if (!isOp(peek(), first) && !isOp(peek(), second))
            return operand;
        Node *n = make(kind);
        n->operands.push_back(operand);
        for (;;) {
            const bool isFirst = takeOp(first);
            if (!isFirst && !takeOp(second))
                break;
            n->plus.push_back(isFirst);
            n->operands.push_back(rightOperand(next));
        }
        return n;
    }

    Node *additive()
    {
        return twoOperatorRun(NodeKind::Sum, "+", "-", [&] { return modulo(); });
    }

    // Mod binds less tightly than "\", which binds less tightly than * and /.
    Node *modulo()
    {
        return run(NodeKind::Modulo, [&] { return takeWord("MOD"); }, [&] { return integerDivision(); });
    }

    Node *integerDivision()
    {
        return run(NodeKind::IntegerDivision, [&] { return takeOp("\\"); }, [&] { return multiplicative(); });
    }

    Node *multiplicative()
    {
        return twoOperatorRun(NodeKind::Product, "*", "/", [&] { return unary(); });
    }

    Node *unary()
    {
        return signedTerm([&] { return power(); });
    }

    // Signs before what next reads ("--5" is 5).
    template <typename Next>
    Node *signedTerm(Next &&next)
    {
        if (takeOp("-")) {
            Node *n = make(NodeKind::Negation);
            n->operands.push_back(nested(2, [&] { return signedTerm(next); }));
            return n;
        }
        if (takeOp("+"))
            return nested(1, [&] { return signedTerm(next); });
        return next();
    }

    // A run of "^", binding more tightly than a sign before it ("-2 ^ 2" is -4); the power may
    // carry signs of its own ("2 ^ -1").
    Node *power()
    {
        Node *first = primary();
        if (!isOp(peek(), "^"))
            return first;
        Node *n = make(NodeKind::Power);
        n->operands.push_back(first);
        while (takeOp("^"))
            n->operands.push_back(rightOperand([&] { return signedTerm([&] { return primary(); }); }));
        return n;
    }

    // "(" at ahead begins a statement of its own (a subquery, or a word no condition may hold).
    bool startsSubquery(size_t ahead) const
    {
        const Token *t = peek(ahead);
        if (!t || t->kind != Tok::Word)
            return false;
        const QString upper = t->text.toUpper();
        const bool call = isOp(peek(ahead + 1), "(");
        return upper == QStringLiteral("SELECT") || upper == QStringLiteral("VALUES")
            || (isRefusedWord(upper, call) && !(call && isJetFunction(upper)));
    }

    // Words that end a name or an expression inside a subquery.
    static bool isClauseWord(const Token *t)
    {
        static const QSet<QString> words = {
            QStringLiteral("SELECT"), QStringLiteral("FROM"),  QStringLiteral("WHERE"), QStringLiteral("GROUP"),
            QStringLiteral("HAVING"), QStringLiteral("ORDER"), QStringLiteral("BY"),    QStringLiteral("AS"),
            QStringLiteral("DISTINCT"), QStringLiteral("ALL"), QStringLiteral("UNION"), QStringLiteral("JOIN"),
            QStringLiteral("INNER"),  QStringLiteral("LEFT"),  QStringLiteral("RIGHT"), QStringLiteral("ON"),
            QStringLiteral("LIMIT"),  QStringLiteral("TOP"),   QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"),
        };
        return t && t->kind == Tok::Word && words.contains(t->text.toUpper());
    }

    // A table or alias name of a subquery: a plain word or a [bracketed] name, under the word check.
    QString tableName()
    {
        const Token *t = peek();
        if (!t || isClauseWord(t) || (t->kind != Tok::Word && t->kind != Tok::Bracket))
            syntaxError();
        ++m_pos;
        if (t->kind == Tok::Bracket)
            return bracketedName(t->text, isOp(peek(), "("));
        if (isRefusedWord(t->text.toUpper(), isOp(peek(), "(")))
            refuse(QStringLiteral("任意条件に使用できない語があります : ") + t->text);
        return t->text;
    }

    // "(SELECT items FROM tables [WHERE condition] [GROUP BY items] [HAVING condition])" at the
    // current "("; any other form is refused with the subquery's message. scalar: the subquery
    // stands for one value.
    Node *subquery(bool scalar)
    {
        const Token *word = peek(1);
        if (word && isRefusedWord(word->text.toUpper(), isOp(peek(2), "(")))
            refuse(QStringLiteral("任意条件に使用できない語があります : ") + word->text);
        needOp("(");
        if (!takeWord("SELECT"))
            refuseSubquery();
        const Nesting level(*this, 8);
        ++m_subqueries;
        auto q = std::make_unique<SubqueryParts>();
        q->scalar = scalar;
        q->distinct = takeWord("DISTINCT");
        // One value of DISTINCT rows: the rows are counted in a query around the subquery, a level more.
        q->countAfterDistinct = scalar && q->distinct && !isOp(peek(), "*");
        const Nesting around(*this, q->countAfterDistinct ? 8 : 0);
        Node *n = make(NodeKind::Subquery);
        bool first = true;
        do {
            if (takeOp("*")) {
                q->items.push_back({});
                first = false;
                continue;
            }
            SubqueryParts::Item item;
            item.value = withSums(true, [&] { return nested(first ? 0 : 2, [&] { return expression(); }); });
            if (takeWord("AS"))
                item.alias = tableName();
            q->items.push_back(item);
            first = false;
        } while (takeOp(","));
        if (!takeWord("FROM"))
            syntaxError();
        do {
            SubqueryParts::Table table;
            table.name = tableName();
            const Token *t = peek();
            if (takeWord("AS") || (t && (t->kind == Tok::Word || t->kind == Tok::Bracket) && !isClauseWord(t)))
                table.alias = tableName();
            q->tables.push_back(table);
        } while (takeOp(","));
        if (takeWord("WHERE"))
            q->where = withSums(false, [&] { return expression(); });
        if (takeWord("GROUP")) {
            if (!takeWord("BY"))
                syntaxError();
            bool firstItem = true;
            do {
                q->groupBy.push_back(withSums(false, [&] { return nested(firstItem ? 0 : 2, [&] { return expression(); }); }));
                firstItem = false;
            } while (takeOp(","));
        }
        if (takeWord("HAVING"))
            q->having = withSums(true, [&] { return expression(); });
        needOp(")");
        --m_subqueries;
        n->subquery = std::move(q);
        return n;
    }

    Node *primary()
    {
        const Token *t = peek();
        if (!t)
            syntaxError();
        switch (t->kind) {
        case Tok::Number:
        case Tok::Text:
        case Tok::Date: {
            ++m_pos;
            Node *n = make(t->kind == Tok::Number ? NodeKind::Number : t->kind == Tok::Text ? NodeKind::Text : NodeKind::Date);
            n->token = t;
            return n;
        }
        case Tok::Bracket:
        case Tok::Word:
            return nameOrCall();
        case Tok::Op:
            if (t->text == QStringLiteral("(")) {
                if (startsSubquery(1))
                    return subquery(true);
                ++m_pos;
                Node *inner = nested(1, [&] { return expression(); });
                needOp(")");
                // Parentheses around a literal or a column change nothing: ("2003/01/31") is the
                // text, read as the text alone is.
                if (standsForItself(*inner))
                    return inner;
                Node *n = make(NodeKind::Parenthesized);
                n->operands.push_back(inner);
                return n;
            }
            break;
        case Tok::Space:
            break;
        }
        syntaxError();
    }

    QString nameOf(const Token &t)
    {
        return t.kind == Tok::Word ? t.text : bracketedName(t.text, false);
    }

    Node *nameOrCall()
    {
        const Token &t = *peek();
        ++m_pos;
        const bool beforeParen = isOp(peek(), "(");
        if (t.kind == Tok::Bracket)
            bracketedName(t.text, beforeParen);
        if (t.kind == Tok::Word) {
            const QString upper = t.text.toUpper();
            // Format is the date Format here, not the database's own format().
            if (isRefusedWord(upper, beforeParen) && !(beforeParen && isJetFunction(upper)))
                refuse(QStringLiteral("任意条件に使用できない語があります : ") + t.text);
            // Words of the language, and words the database would read as its own values where Jet
            // reads a name, stand in no place of a value or a function.
            static const QSet<QString> keywords = {
                QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("LIKE"),
                QStringLiteral("XOR"), QStringLiteral("EQV"), QStringLiteral("IMP"),
                QStringLiteral("BETWEEN"), QStringLiteral("IN"), QStringLiteral("IS"), QStringLiteral("MOD"),
                QStringLiteral("CASE"), QStringLiteral("CAST"), QStringLiteral("EXISTS"),
                QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_TIMESTAMP"),
            };
            // Yes and On are True, No and Off False, as Jet reads them.
            if (!beforeParen && (upper == QStringLiteral("YES") || upper == QStringLiteral("ON")))
                return make(NodeKind::True);
            if (!beforeParen && (upper == QStringLiteral("NO") || upper == QStringLiteral("OFF")))
                return make(NodeKind::False);
            if (keywords.contains(upper) || (!beforeParen && isClauseWord(&t))) {
                --m_pos;
                syntaxError();
            }
            // RAISE is the database's own word for triggers, no function of a condition.
            if (beforeParen && upper == QStringLiteral("RAISE"))
                refuse(freeConditionMessage(ConditionFault::UnknownFunction, t.text));
            if (beforeParen)
                return function(t);
            if (upper == QStringLiteral("TRUE"))
                return make(NodeKind::True);
            if (upper == QStringLiteral("FALSE"))
                return make(NodeKind::False);
            if (upper == QStringLiteral("NULL"))
                return make(NodeKind::Null);
        }
        QString name = nameOf(t);
        while (isOp(peek(), ".") && peek(1) && (peek(1)->kind == Tok::Word || peek(1)->kind == Tok::Bracket)) {
            name += u'.' + nameOf(*peek(1));
            m_pos += 2;
        }
        Node *n = make(NodeKind::Column);
        n->token = &t;
        n->name = name;
        return n;
    }

    // A call of a function of Jet's (functionRule); any other name is refused before the database
    // sees it.
    Node *function(const Token &t)
    {
        const QString &name = t.text;
        const QString upper = name.toUpper();
        const FunctionRule *rule = functionRule(upper);
        if (!rule)
            refuse(freeConditionMessage(ConditionFault::UnknownFunction, name));
        // (told by the name the clerk typed)
        if (isSum(*rule) && !m_sumsAllowed)
            throw NlError(AggregateInConditionNumber, QStringLiteral("viewDelivery"),
                          freeConditionMessage(ConditionFault::Aggregate, name));
        needOp("(");
        Node *n = make(NodeKind::Call);
        n->token = &t;
        n->name = name;
        n->rule = rule;
        if (upper == QStringLiteral("COUNT") && isOp(peek(), "*") && isOp(peek(1), ")")) {
            m_pos += 2;   // Count(*)
            n->star = true;
            return n;
        }
        std::vector<Node *> &args = n->operands;
        const bool sumsAround = m_sumsAllowed;
        m_sumsAllowed = m_sumsAllowed && !isSum(*rule);   // no sum over a sum
        if (!takeOp(")")) {
            do {
                if (isOp(peek(), ",") || isOp(peek(), ")"))
                    refuseArguments(name);
                args.push_back(nested(args.empty() ? rule->weight : rule->weight + 2, [&] { return expression(); }));
            } while (takeOp(","));
            needOp(")");
        }
        m_sumsAllowed = sumsAround;
        if (int(args.size()) < rule->least || int(args.size()) > rule->most)
            refuseArguments(name);
        if (upper == QStringLiteral("FORMAT")) {
            // With a date pattern only, written as a literal.
            if (args[1]->kind != NodeKind::Text)
                refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます"));
            if (numberPattern(args[1]->token->text).isEmpty())
                formatPattern(args[1]->token->text);
        }
        // Switch takes pairs of a condition and its value.
        if (upper == QStringLiteral("SWITCH") && args.size() % 2 != 0)
            refuseArguments(name);
        return n;
    }

    // A sum over rows (Count, Sum, Avg, Min, Max, First, Last, StDev, Var): its place is a subquery's
    // values and its Having.
    static bool isSum(const FunctionRule &rule)
    {
        return std::strcmp(rule.sql, "count") == 0 || std::strcmp(rule.sql, "sum") == 0 || std::strcmp(rule.sql, "avg") == 0
            || std::strcmp(rule.sql, "min") == 0 || std::strcmp(rule.sql, "max") == 0 || std::strcmp(rule.sql, "JetFirst") == 0
            || std::strcmp(rule.sql, "JetLast") == 0 || std::strcmp(rule.sql, "JetStDev") == 0 || std::strcmp(rule.sql, "JetVar") == 0;
    }
    // read with sums over rows allowed or not
    template <typename F>
    Node *withSums(bool allowed, F &&read)
    {
        const bool around = m_sumsAllowed;
        m_sumsAllowed = allowed;
        Node *n = read();
        m_sumsAllowed = around;
        return n;
    }

    const std::vector<Token> &m_tokens;
    ConditionTree &m_tree;
    bool m_sumsAllowed = false;   // a sum over rows may stand where the reading is
    std::vector<size_t> m_sig;   // indices of the tokens that are not blanks
    size_t m_pos = 0;
    int m_subqueries = 0;   // subqueries being read
    int m_depth = 0;   // levels of the database's parser the part being read stands in
};

}  // namespace

void readCondition(const std::vector<Token> &tokens, ConditionTree &tree)
{
    tree.root = Reader(tokens, tree).read();
}

}  // namespace Jorv_DataView::condition
