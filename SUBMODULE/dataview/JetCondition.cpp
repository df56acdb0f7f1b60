#include "JetCondition.h"
#include "ConditionTokens.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QSet>
#include <algorithm>
#include <vector>

namespace Jorv_DataView {

namespace {

using condition::refuse;
using condition::Tok;
using condition::Token;
using condition::tokenize;

[[noreturn]] void refuseNesting()
{
    refuse(QStringLiteral("任意条件のかっこ、関数または Not の入れ子が深すぎます"));
}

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


// A part of a translated function: fixed SQL text, or one of the call's arguments.
struct Piece {
    QString text;
    int arg = -1;
};

// The text functions that may run long over large values (a search for a text of any length, a
// set of characters to trim) run as the condition's own functions, which keep to the statement's
// time limit and Esc. args: the number of arguments, 0 when not known (every form guarded).
QString guardedName(const QString &upper, size_t args)
{
    if (upper == QStringLiteral("REPLACE"))
        return QStringLiteral("JetReplace");
    if (args == 0 || args == 2) {
        if (upper == QStringLiteral("TRIM"))
            return QStringLiteral("JetTrim");
        if (upper == QStringLiteral("LTRIM"))
            return QStringLiteral("JetLTrim");
        if (upper == QStringLiteral("RTRIM"))
            return QStringLiteral("JetRTrim");
    }
    return upper;
}

[[noreturn]] void refuseArguments(const QString &function)
{
    refuse(QStringLiteral("任意条件の関数の引数が正しくありません : ") + function);
}

// A Format pattern of dates and times ("yyyy/mm/dd", "yymmdd", "hh:nn") as pieces over argument 0:
// zero-padded parts through strftime, the others as numbers; every other character stands for itself.
std::vector<Piece> datePatternPieces(const QString &pattern)
{
    QString p = pattern;
    if (p.compare(QStringLiteral("Short Date"), Qt::CaseInsensitive) == 0)
        p = QStringLiteral("yyyy/mm/dd");
    std::vector<Piece> pieces;
    QString literal;
    const auto join = [&] {
        if (!pieces.empty())
            pieces.push_back({QStringLiteral(" || ")});
    };
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        join();
        pieces.push_back({literal, -2});   // -2: a literal, bound as a parameter
        literal.clear();
    };
    const auto part = [&](const char *code, bool padded) {
        flushLiteral();
        join();
        const QString fmt = QStringLiteral("strftime('%1', ").arg(QLatin1String(code));
        if (padded) {
            pieces.push_back({fmt});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(")")});
        } else {
            pieces.push_back({QStringLiteral("CAST(") + fmt});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(") AS INTEGER)")});
        }
    };
    bool afterHour = false;
    for (int i = 0; i < p.size();) {
        const QChar c = p[i].toLower();
        int run = 1;
        while (i + run < p.size() && p[i + run].toLower() == c)
            ++run;
        if (c == u'y' && (run == 4 || run == 2)) {
            if (run == 4) {
                part("%Y", true);
            } else {
                flushLiteral();
                join();
                pieces.push_back({QStringLiteral("substr(strftime('%Y', ")});
                pieces.push_back({QString(), 0});
                pieces.push_back({QStringLiteral("), 3)")});
            }
            afterHour = false;
        } else if ((c == u'm' || c == u'n') && run <= 2) {
            const bool minute = c == u'n' || afterHour;
            part(minute ? "%M" : "%m", run == 2);
            afterHour = false;
        } else if (c == u'd' && run <= 2) {
            part("%d", run == 2);
            afterHour = false;
        } else if (c == u'h' && run <= 2) {
            part("%H", run == 2);
            afterHour = true;
        } else if (c == u's' && run <= 2) {
            part("%S", run == 2);
            afterHour = false;
        } else if (c.isLetter() && c.unicode() < 128) {
            refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます : ") + pattern);
        } else {
            literal += p.mid(i, run);
        }
        i += run;
    }
    flushLiteral();
    if (std::none_of(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.arg == 0; }))
        refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます : ") + pattern);
    return pieces;
}

class Translator {
public:
    explicit Translator(const std::vector<Token> &tokens) : m_tokens(tokens) {}

    // Translates tokens [from, to) into SQL with its parameters in text order.
    SqlCondition range(size_t from, size_t to)
    {
        SqlCondition out;
        int depth = 0;
        bool likePending = false;    // the last word was Like: a text literal after it is a pattern
        for (size_t k = from; k < to; ++k) {
            const Token &t = m_tokens[k];
            switch (t.kind) {
            case Tok::Space:
                out.sql += u' ';
                continue;
            case Tok::Text:
                out.sql += u'?';
                out.params << (likePending ? QVariant(likePatternToGlob(t.text)) : QVariant(t.text));
                break;
            case Tok::Date:
                out.sql += u'?';
                out.params << t.text;
                break;
            case Tok::Bracket: {
                QString name = t.text;
                name.replace(u'"', QStringLiteral("\"\""));
                out.sql += u'"' + name + u'"';
                break;
            }
            case Tok::Number:
                out.sql += t.text;
                break;
            case Tok::Op:
                if (t.text == QStringLiteral("(")) {
                    ++depth;
                } else if (t.text == QStringLiteral(")")) {
                    if (--depth < 0)
                        refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
                }
                out.sql += t.text == QStringLiteral("&") ? QStringLiteral("||") : t.text;
                break;
            case Tok::Word: {
                const QString upper = t.text.toUpper();
                const size_t nextIndex = nextSignificant(k + 1, to);
                const Token *next = nextIndex < to ? &m_tokens[nextIndex] : nullptr;
                const bool beforeParen = next && next->kind == Tok::Op && next->text == QStringLiteral("(");
                if (beforeParen && isJetFunction(upper)) {
                    k = jetFunction(t.text, nextIndex, to, out);
                    break;
                }
                if (isRefusedWord(upper, beforeParen))
                    refuse(QStringLiteral("任意条件に使用できない語があります : ") + t.text);
                if (upper == QStringLiteral("TRUE")) {
                    out.sql += QStringLiteral("-1");
                } else if (upper == QStringLiteral("FALSE")) {
                    out.sql += QStringLiteral("0");
                } else if (upper == QStringLiteral("LIKE")) {
                    if (next && next->kind == Tok::Text) {
                        out.sql += QStringLiteral("GLOB");
                        likePending = true;
                        continue;
                    }
                    out.sql += t.text;
                } else if (upper == QStringLiteral("MOD")) {
                    out.sql += u'%';
                } else if (beforeParen && guardedName(upper, 0) != upper) {
                    out.sql += guardedName(upper, 0);
                } else if (beforeParen && upper == QStringLiteral("MID")) {
                    out.sql += QStringLiteral("substr");
                } else if (beforeParen && upper == QStringLiteral("LEN")) {
                    out.sql += QStringLiteral("length");
                } else if (beforeParen && upper == QStringLiteral("UCASE")) {
                    out.sql += QStringLiteral("upper");
                } else if (beforeParen && upper == QStringLiteral("LCASE")) {
                    out.sql += QStringLiteral("lower");
                } else {
                    out.sql += t.text;
                }
                break;
            }
            }
            likePending = false;
        }
        if (depth != 0)
            refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
        return out;
    }

private:
    size_t nextSignificant(size_t from, size_t to) const
    {
        for (size_t k = from; k < to; ++k)
            if (m_tokens[k].kind != Tok::Space)
                return k;
        return to;
    }

    bool isOp(size_t k, const char *op) const
    {
        return m_tokens[k].kind == Tok::Op && m_tokens[k].text == QLatin1String(op);
    }

    // The Jet functions whose SQLite form differs in more than the name. open is the index of "(";
    // returns the index of the matching ")".
    size_t jetFunction(const QString &name, size_t open, size_t to, SqlCondition &out)
    {
        size_t close = to;
        std::vector<std::pair<size_t, size_t>> argRanges;
        int depth = 0;
        size_t argStart = open + 1;
        for (size_t k = open + 1; k < to; ++k) {
            if (isOp(k, "(")) {
                ++depth;
            } else if (isOp(k, ")")) {
                if (depth-- == 0) {
                    close = k;
                    break;
                }
            } else if (depth == 0 && isOp(k, ",")) {
                argRanges.emplace_back(argStart, k);
                argStart = k + 1;
            }
        }
        if (close == to)
            refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
        if (nextSignificant(argStart, close) < close || !argRanges.empty())
            argRanges.emplace_back(argStart, close);

        std::vector<SqlCondition> args;
        std::vector<const Token *> literals;
        for (const auto &[from, end] : argRanges) {
            SqlCondition arg = range(from, end);
            arg.sql = arg.sql.trimmed();
            if (arg.sql.isEmpty())
                refuseArguments(name);
            args.push_back(arg);
            const size_t p = nextSignificant(from, end);
            literals.push_back(p < end && m_tokens[p].kind == Tok::Text && nextSignificant(p + 1, end) == end
                                   ? &m_tokens[p] : nullptr);
        }
        const SqlCondition call = jetCall(name, args, literals);
        out.sql += call.sql;
        out.params += call.params;
        return close;
    }

public:
    static bool isJetFunction(const QString &upper)
    {
        static const QSet<QString> names = {
            QStringLiteral("DATE"),  QStringLiteral("NOW"),   QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),
            QStringLiteral("INSTR"), QStringLiteral("YEAR"),  QStringLiteral("MONTH"), QStringLiteral("DAY"),
            QStringLiteral("ISNULL"), QStringLiteral("VAL"),  QStringLiteral("FORMAT"),
        };
        return names.contains(upper);
    }

    // A call of one of the functions above over its translated arguments; literals[i] is the text
    // literal that argument i consists of, if it is one.
    static SqlCondition jetCall(const QString &name, std::vector<SqlCondition> args,
                                const std::vector<const Token *> &literals)
    {
        for (SqlCondition &arg : args)
            arg.sql = u'(' + arg.sql + u')';
        SqlCondition out;
        const auto expect = [&](size_t count) {
            if (args.size() != count)
                refuseArguments(name);
        };
        const auto put = [&](const std::vector<Piece> &pieces) {
            out.sql += u'(';
            for (const Piece &p : pieces) {
                if (p.arg >= 0) {
                    out.sql += args[size_t(p.arg)].sql;
                    out.params += args[size_t(p.arg)].params;
                } else if (p.arg == -2) {
                    out.sql += u'?';
                    out.params << p.text;
                } else {
                    out.sql += p.text;
                }
            }
            out.sql += u')';
        };

        const QString upper = name.toUpper();
        if (upper == QStringLiteral("DATE")) {
            // Stored dates carry their time, 00:00:00 for a date alone.
            expect(0);
            put({{QStringLiteral("date('now', 'localtime') || ' 00:00:00'")}});
        } else if (upper == QStringLiteral("NOW")) {
            expect(0);
            put({{QStringLiteral("datetime('now', 'localtime')")}});
        } else if (upper == QStringLiteral("LEFT")) {
            // Parts of a text compare without case, as the text itself does.
            expect(2);
            put({{QStringLiteral("substr(")}, {QString(), 0}, {QStringLiteral(", 1, ")}, {QString(), 1},
                 {QStringLiteral(") COLLATE CaseBlind")}});
        } else if (upper == QStringLiteral("RIGHT")) {
            expect(2);
            put({{QStringLiteral("substr(")}, {QString(), 0}, {QStringLiteral(", max(length(")}, {QString(), 0},
                 {QStringLiteral(") - ")}, {QString(), 1}, {QStringLiteral(" + 1, 1)) COLLATE CaseBlind")}});
        } else if (upper == QStringLiteral("INSTR")) {
            // Text compares without case, as everywhere in the system.
            // The search runs as the condition's own function, within the time limit.
            if (args.size() == 2) {
                put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                     {QStringLiteral(")")}});
            } else {
                expect(3);
                put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                     {QStringLiteral(", ")}, {QString(), 2}, {QStringLiteral(")")}});
            }
        } else if (upper == QStringLiteral("YEAR") || upper == QStringLiteral("MONTH") || upper == QStringLiteral("DAY")) {
            expect(1);
            const QString code = upper == QStringLiteral("YEAR") ? QStringLiteral("%Y")
                               : upper == QStringLiteral("MONTH") ? QStringLiteral("%m") : QStringLiteral("%d");
            put({{QStringLiteral("CAST(strftime('") + code + QStringLiteral("', ")}, {QString(), 0},
                 {QStringLiteral(") AS INTEGER)")}});
        } else if (upper == QStringLiteral("ISNULL")) {
            // True is -1, as Yes/No columns hold it.
            expect(1);
            put({{QStringLiteral("-(")}, {QString(), 0}, {QStringLiteral(" IS NULL)")}});
        } else if (upper == QStringLiteral("VAL")) {
            expect(1);
            put({{QStringLiteral("CAST(")}, {QString(), 0}, {QStringLiteral(" AS NUMERIC)")}});
        } else {   // FORMAT, with a date pattern only
            expect(2);
            if (!literals[1])
                refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます"));
            const std::vector<Piece> pieces = datePatternPieces(literals[1]->text);
            args.resize(1);
            put(pieces);
        }
        return out;
    }

private:
    const std::vector<Token> &m_tokens;
};

// The condition read as Jet reads it: every comparison without regard to letter case, a date
// plus or minus a number a date that many days away, a date minus a date a number of days, and the
// date functions clerks type. A form outside this grammar (SQLite's own syntax) is thrown as
// NotJet and passed on token by token instead, under the same refusals.
struct NotJet {};

struct Expr {
    QString sql;
    QVariantList params;
    bool number = false;             // known to be a number: + and - stay SQLite's
    const Token *literal = nullptr;  // the text literal the expression consists of, if it is one
};

class JetParser {
public:
    JetParser(const std::vector<Token> &tokens, Translator &tokenwise) : m_tokens(tokens), m_tokenwise(tokenwise)
    {
        for (size_t k = 0; k < tokens.size(); ++k)
            if (tokens[k].kind != Tok::Space)
                m_sig.push_back(k);
    }

    SqlCondition parse()
    {
        const Expr e = orExpr();
        if (m_pos != m_sig.size())
            throw NotJet();
        return {e.sql, e.params};
    }

private:
    const Token *peek(size_t ahead = 0) const
    {
        return m_pos + ahead < m_sig.size() ? &m_tokens[m_sig[m_pos + ahead]] : nullptr;
    }
    bool isWord(const Token *t, const char *word) const
    {
        return t && t->kind == Tok::Word && t->text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const Token *t, const char *op) const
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
            throw NotJet();
    }

    static Expr join(const Expr &a, const QString &op, const Expr &b)
    {
        return {u'(' + a.sql + op + b.sql + u')', a.params + b.params};
    }
    static Expr call(const QString &name, const std::vector<Expr> &args)
    {
        Expr e{name + u'('};
        for (size_t i = 0; i < args.size(); ++i) {
            e.sql += (i ? QStringLiteral(", ") : QString()) + args[i].sql;
            e.params += args[i].params;
        }
        e.sql += u')';
        return e;
    }

    // One level of the parser's descent (a parenthesis, a call's arguments, a Not, a sign).
    class Nesting {
    public:
        explicit Nesting(JetParser &p) : m_p(p)
        {
            if (++m_p.m_depth > MaxConditionNesting)
                refuseNesting();
        }
        ~Nesting() { --m_p.m_depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    private:
        JetParser &m_p;
    };

    Expr orExpr()
    {
        const Nesting level(*this);
        Expr e = andExpr();
        while (takeWord("OR"))
            e = join(e, QStringLiteral(" OR "), andExpr());
        return e;
    }

    Expr andExpr()
    {
        Expr e = notExpr();
        while (takeWord("AND"))
            e = join(e, QStringLiteral(" AND "), notExpr());
        return e;
    }

    Expr notExpr()
    {
        if (takeWord("NOT")) {
            const Nesting level(*this);
            Expr e = notExpr();
            return {QStringLiteral("(NOT ") + e.sql + u')', e.params};
        }
        if (isWord(peek(), "EXISTS") && isOp(peek(1), "(")) {
            ++m_pos;
            Expr e = primary();
            return {QStringLiteral("(EXISTS ") + e.sql + u')', e.params};
        }
        return comparison();
    }

    // Text compares as the database compared it, without regard to case: the left operand names
    // the collation, which also holds for Between and In.
    Expr comparison()
    {
        Expr left = concatenation();
        for (;;) {
            const Token *t = peek();
            if (t && t->kind == Tok::Op
                && (t->text == QStringLiteral("=") || t->text == QStringLiteral("<>") || t->text == QStringLiteral("<")
                    || t->text == QStringLiteral(">")
                    || t->text == QStringLiteral("<=") || t->text == QStringLiteral(">="))) {
                ++m_pos;
                left = join(caseBlind(left), u' ' + t->text + u' ', concatenation());
                continue;
            }
            if (takeWord("IS")) {
                const bool negated = takeWord("NOT");
                if (!takeWord("NULL"))
                    throw NotJet();
                left = {u'(' + left.sql + (negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)")),
                        left.params};
                continue;
            }
            const bool negated = isWord(peek(), "NOT")
                && (isWord(peek(1), "LIKE") || isWord(peek(1), "BETWEEN") || isWord(peek(1), "IN"));
            if (negated)
                ++m_pos;
            const QString no = negated ? QStringLiteral(" NOT") : QString();
            if (takeWord("LIKE")) {
                const Token *p = peek();
                if (p && p->kind == Tok::Text) {
                    ++m_pos;
                    // The pattern's letters match either case.
                    left = {u'(' + left.sql + no + QStringLiteral(" GLOB ?)"),
                            left.params + QVariantList{likePatternToGlob(p->text)}};
                } else {
                    left = join(left, no + QStringLiteral(" LIKE "), concatenation());
                }
                continue;
            }
            if (takeWord("BETWEEN")) {
                const Expr low = concatenation();
                if (!takeWord("AND"))
                    throw NotJet();
                const Expr high = concatenation();
                const Expr l = caseBlind(left);
                left = {u'(' + l.sql + no + QStringLiteral(" BETWEEN ") + low.sql + QStringLiteral(" AND ") + high.sql + u')',
                        l.params + low.params + high.params};
                continue;
            }
            if (takeWord("IN")) {
                const Expr l = caseBlind(left);
                if (!isOp(peek(), "("))
                    throw NotJet();
                Expr list;
                if (startsSubquery(1)) {
                    list = primary();
                } else {
                    ++m_pos;
                    list.sql = u'(';
                    do {
                        const Expr item = orExpr();
                        list.sql += (list.sql.size() > 1 ? QStringLiteral(", ") : QString()) + item.sql;
                        list.params += item.params;
                    } while (takeOp(","));
                    needOp(")");
                    list.sql += u')';
                }
                left = {u'(' + l.sql + no + QStringLiteral(" IN ") + list.sql + u')', l.params + list.params};
                continue;
            }
            if (negated)
                throw NotJet();
            return left;
        }
    }

    static Expr caseBlind(const Expr &e)
    {
        return {e.sql + QStringLiteral(" COLLATE CaseBlind"), e.params, e.number};
    }

    Expr concatenation()
    {
        Expr e = additive();
        while (takeOp("&"))
            e = join(e, QStringLiteral(" || "), additive());
        return e;
    }

    // Numbers add as numbers; anything that may be a date, or a text, goes through the database's
    // own addition (JetAdd, JetSubtract), which knows dates.
    Expr additive()
    {
        Expr e = multiplicative();
        for (;;) {
            const bool plus = takeOp("+");
            if (!plus && !takeOp("-"))
                return e;
            const Expr r = multiplicative();
            if (e.number && r.number) {
                e = join(e, plus ? QStringLiteral(" + ") : QStringLiteral(" - "), r);
                e.number = true;
            } else {
                e = call(plus ? QStringLiteral("JetAdd") : QStringLiteral("JetSubtract"), {e, r});
            }
        }
    }

    Expr multiplicative()
    {
        Expr e = unary();
        for (;;) {
            QString op;
            if (takeOp("*"))
                op = QStringLiteral(" * ");
            else if (takeOp("/"))
                op = QStringLiteral(" * 1.0 / ");   // "/" divides without cutting off the fraction
            else if (takeWord("MOD"))
                op = QStringLiteral(" % ");
            else
                return e;
            e = join(e, op, unary());
            e.number = true;
        }
    }

    Expr unary()
    {
        if (takeOp("-")) {
            const Nesting level(*this);
            Expr e = unary();
            return {QStringLiteral("(- ") + e.sql + u')', e.params, true};
        }
        if (takeOp("+")) {
            const Nesting level(*this);
            return unary();
        }
        return primary();
    }

    // "(" at ahead begins a statement of its own (a subquery, or a word no condition may hold).
    bool startsSubquery(size_t ahead) const
    {
        const Token *t = peek(ahead);
        if (!t || t->kind != Tok::Word)
            return false;
        const QString upper = t->text.toUpper();
        return upper == QStringLiteral("SELECT") || upper == QStringLiteral("VALUES")
            || isRefusedWord(upper, isOp(peek(ahead + 1), "("));
    }

    Expr primary()
    {
        const Token *t = peek();
        if (!t)
            throw NotJet();
        switch (t->kind) {
        case Tok::Number:
            ++m_pos;
            return {t->text, {}, true};
        case Tok::Text:
            ++m_pos;
            return {QStringLiteral("?"), {t->text}, false, t};
        case Tok::Date:
            ++m_pos;
            return {QStringLiteral("?"), {t->text}};
        case Tok::Bracket:
        case Tok::Word:
            return nameOrCall();
        case Tok::Op:
            if (t->text == QStringLiteral("(")) {
                if (startsSubquery(1)) {
                    // Passed on as it stands, under the same refusals.
                    const size_t open = m_sig[m_pos];
                    int depth = 0;
                    size_t k = m_pos;
                    for (; k < m_sig.size(); ++k) {
                        if (isOp(&m_tokens[m_sig[k]], "("))
                            ++depth;
                        else if (isOp(&m_tokens[m_sig[k]], ")") && --depth == 0)
                            break;
                    }
                    if (k == m_sig.size())
                        throw NotJet();
                    const SqlCondition inner = m_tokenwise.range(open + 1, m_sig[k]);
                    m_pos = k + 1;
                    return {u'(' + inner.sql.trimmed() + u')', inner.params};
                }
                ++m_pos;
                Expr e = orExpr();
                needOp(")");
                return {u'(' + e.sql + u')', e.params, e.number};
            }
            break;
        case Tok::Space:
            break;
        }
        throw NotJet();
    }

    static QString quotedName(const Token &t)
    {
        if (t.kind == Tok::Word)
            return t.text;
        QString name = t.text;
        name.replace(u'"', QStringLiteral("\"\""));
        return u'"' + name + u'"';
    }

    Expr nameOrCall()
    {
        const Token &t = *peek();
        ++m_pos;
        const bool beforeParen = isOp(peek(), "(");
        if (t.kind == Tok::Word) {
            const QString upper = t.text.toUpper();
            // Format is the date Format here, not the database's own format().
            if (isRefusedWord(upper, beforeParen) && !(beforeParen && Translator::isJetFunction(upper)))
                refuse(QStringLiteral("任意条件に使用できない語があります : ") + t.text);
            if (beforeParen)
                return function(t.text);
            if (upper == QStringLiteral("TRUE"))
                return {QStringLiteral("-1"), {}, true};
            if (upper == QStringLiteral("FALSE"))
                return {QStringLiteral("0"), {}, true};
            if (upper == QStringLiteral("NULL"))
                return {QStringLiteral("NULL")};
            static const QSet<QString> keywords = {
                QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("LIKE"),
                QStringLiteral("BETWEEN"), QStringLiteral("IN"), QStringLiteral("IS"), QStringLiteral("MOD"),
                QStringLiteral("SELECT"), QStringLiteral("CASE"), QStringLiteral("CAST"), QStringLiteral("EXISTS"),
            };
            if (keywords.contains(upper))
                throw NotJet();
        }
        QString name = quotedName(t);
        while (isOp(peek(), ".") && peek(1) && (peek(1)->kind == Tok::Word || peek(1)->kind == Tok::Bracket)) {
            name += u'.' + quotedName(*peek(1));
            m_pos += 2;
        }
        return {name};
    }

    Expr function(const QString &name)
    {
        needOp("(");
        std::vector<Expr> args;
        if (!takeOp(")")) {
            do {
                if (isOp(peek(), ",") || isOp(peek(), ")"))
                    refuseArguments(name);
                args.push_back(orExpr());
            } while (takeOp(","));
            needOp(")");
        }
        const QString upper = name.toUpper();
        const auto count = [&](size_t least, size_t most) {
            if (args.size() < least || args.size() > most)
                refuseArguments(name);
        };
        static const QSet<QString> numbers = {
            QStringLiteral("LEN"), QStringLiteral("INSTR"), QStringLiteral("YEAR"), QStringLiteral("MONTH"),
            QStringLiteral("DAY"), QStringLiteral("ISNULL"), QStringLiteral("VAL"), QStringLiteral("WEEKDAY"),
            QStringLiteral("DATEDIFF"),
        };
        Expr e;
        if (Translator::isJetFunction(upper)) {
            std::vector<SqlCondition> sqlArgs;
            std::vector<const Token *> literals;
            for (const Expr &a : args) {
                sqlArgs.push_back({a.sql, a.params});
                literals.push_back(a.literal);
            }
            const SqlCondition c = Translator::jetCall(name, sqlArgs, literals);
            e = {c.sql, c.params};
        } else if (upper == QStringLiteral("MID")) {
            count(2, 3);
            e = call(QStringLiteral("substr"), args);
        } else if (upper == QStringLiteral("LEN")) {
            count(1, 1);
            e = call(QStringLiteral("length"), args);
        } else if (upper == QStringLiteral("UCASE") || upper == QStringLiteral("LCASE")) {
            count(1, 1);
            e = call(upper == QStringLiteral("UCASE") ? QStringLiteral("upper") : QStringLiteral("lower"), args);
        } else if (upper == QStringLiteral("IIF")) {
            count(3, 3);
            e = {QStringLiteral("(CASE WHEN ") + args[0].sql + QStringLiteral(" THEN ") + args[1].sql
                     + QStringLiteral(" ELSE ") + args[2].sql + QStringLiteral(" END)"),
                 args[0].params + args[1].params + args[2].params, args[1].number && args[2].number};
            return e;
        } else if (guardedName(upper, args.size()) != upper) {
            e = call(guardedName(upper, args.size()), args);
        } else if (upper == QStringLiteral("NZ")) {
            // In a query a Null without a replacement becomes the empty text.
            count(1, 2);
            if (args.size() == 1)
                args.push_back({QStringLiteral("''")});
            e = call(QStringLiteral("ifnull"), args);
        } else if (upper == QStringLiteral("DATEADD") || upper == QStringLiteral("DATESERIAL")) {
            count(3, 3);
            e = call(name, args);
        } else if (upper == QStringLiteral("DATEDIFF")) {
            count(3, 5);
            e = call(name, args);
        } else if (upper == QStringLiteral("DATEVALUE") || upper == QStringLiteral("CDATE")) {
            count(1, 1);
            e = call(name, args);
        } else if (upper == QStringLiteral("WEEKDAY")) {
            count(1, 2);
            e = call(name, args);
        } else {
            // Any other function is the database's to know, or to report unknown.
            e = call(name, args);
        }
        e.number = numbers.contains(upper);
        return e;
    }

    const std::vector<Token> &m_tokens;
    Translator &m_tokenwise;
    std::vector<size_t> m_sig;   // indices of the tokens that are not blanks
    size_t m_pos = 0;
    int m_depth = 0;
};

}  // namespace

SqlCondition translateFreeCondition(const QString &text)
{
    const std::vector<Token> tokens = tokenize(text);
    // Parentheses and function calls are translated by calling down one level for each: a deeper
    // nesting than any clerk writes is refused before it is read.
    int open = 0;
    for (const Token &t : tokens) {
        if (t.kind != Tok::Op)
            continue;
        if (t.text == QStringLiteral("(") && ++open > MaxConditionNesting)
            refuseNesting();
        else if (t.text == QStringLiteral(")"))
            --open;
    }
    const bool any = std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) { return t.kind != Tok::Space; });
    if (!any)
        return {};
    Translator tokenwise(tokens);
    SqlCondition out;
    try {
        out = JetParser(tokens, tokenwise).parse();
    } catch (const NotJet &) {
        out = tokenwise.range(0, tokens.size());
    }
    out.sql = u'(' + out.sql.trimmed() + u')';
    out.typed = true;
    return out;
}

}  // namespace Jorv_DataView
