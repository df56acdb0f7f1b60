// The free condition's translation into SQLite: one reader (JetParser) that reads the condition as
// Jet does and refuses every other form, over the private pieces above it (the chain of SQL pieces,
// the word check, the Jet functions' forms), which no other file uses.
#include "JetCondition.h"
#include "ConditionTokens.h"
#include "JetFunctions.h"
#include "JetExpr.h"
#include "SqlChain.h"
#include "DeliveryFilter.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/database/Dao.h"
#include <QSet>
#include <optional>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Jorv_DataView {

namespace {

using condition::JetType;
using condition::refuse;
using condition::Tok;
using condition::Token;
using condition::tokenize;

[[noreturn]] void refuseNesting()
{
    refuse(freeConditionMessage(ConditionFault::Nesting));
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
struct CallPart {
    QString text;
    int arg = -1;
};

[[noreturn]] void refuseArguments(const QString &function)
{
    refuse(QStringLiteral("任意条件の関数の引数が正しくありません : ") + function);
}

// A Format pattern of dates and times ("yyyy/mm/dd", "yymmdd", "hh:nn") as pieces over argument 0:
// zero-padded parts through strftime, the others as numbers; every other character stands for itself.
std::vector<CallPart> datePatternPieces(const QString &pattern)
{
    QString p = pattern;
    if (p.compare(QStringLiteral("Short Date"), Qt::CaseInsensitive) == 0)
        p = QStringLiteral("yyyy/mm/dd");
    std::vector<CallPart> pieces;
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
    if (std::none_of(pieces.cbegin(), pieces.cend(), [](const CallPart &p) { return p.arg == 0; }))
        refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます : ") + pattern);
    return pieces;
}


[[noreturn]] void refuseSubquery()
{
    refuse(QStringLiteral("任意条件の副問合せは SELECT 項目 FROM テーブル [WHERE 条件] の形で記述してください"));
}

using condition::Expr;
using condition::SqlChain;
using condition::Span;
using namespace condition::levels;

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

bool isJetFunction(const QString &upper)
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
Expr jetCall(SqlChain &sql, const QString &name, const std::vector<Expr> &args,
             const std::vector<const Token *> &literals)
{
    const auto expect = [&](size_t count) {
        if (args.size() != count)
            refuseArguments(name);
    };
    std::vector<bool> used(args.size(), false);
    const auto put = [&](const std::vector<CallPart> &parts, int level) {
        Span out;
        for (const CallPart &p : parts) {
            if (p.arg >= 0) {
                const size_t i = size_t(p.arg);
                const Span arg = used[i] ? sql.copy(args[i].sql) : args[i].sql;
                used[i] = true;
                out = sql.join(out, args[i].level < lConcat ? sql.parenthesized(arg) : arg);
            } else if (p.arg == -2) {
                out = sql.join(out, sql.param(p.text));
            } else {
                out = sql.join(out, sql.text(p.text));
            }
        }
        return Expr{out, level};
    };

    const QString upper = name.toUpper();
    if (upper == QStringLiteral("DATE")) {
        // Stored dates carry their time, 00:00:00 for a date alone.
        expect(0);
        return put({{QStringLiteral("date('now', 'localtime') || ' 00:00:00'")}}, lConcat);
    }
    if (upper == QStringLiteral("NOW")) {
        expect(0);
        return put({{QStringLiteral("datetime('now', 'localtime')")}}, lAtom);
    }
    if (upper == QStringLiteral("LEFT") || upper == QStringLiteral("RIGHT")) {
        // Parts of a text compare without case, as the text itself does, and are cut at the
        // characters its comparisons count ("ｶﾞ" is one).
        expect(2);
        return put({{upper == QStringLiteral("LEFT") ? QStringLiteral("JetLeft(") : QStringLiteral("JetRight(")},
                    {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1}, {QStringLiteral(") COLLATE CaseBlind")}},
                   lCollate);
    }
    if (upper == QStringLiteral("INSTR")) {
        // Text compares without case, as everywhere in the system.
        // The search runs as the condition's own function, within the time limit.
        if (args.size() == 2)
            return put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                        {QStringLiteral(")")}}, lAtom);
        expect(3);
        return put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                    {QStringLiteral(", ")}, {QString(), 2}, {QStringLiteral(")")}}, lAtom);
    }
    if (upper == QStringLiteral("YEAR") || upper == QStringLiteral("MONTH") || upper == QStringLiteral("DAY")) {
        // Of a stored date, a date text ("2003/01/31") or a serial number.
        expect(1);
        const QString function = upper == QStringLiteral("YEAR") ? QStringLiteral("JetYear(")
                               : upper == QStringLiteral("MONTH") ? QStringLiteral("JetMonth(") : QStringLiteral("JetDay(");
        return put({{function}, {QString(), 0}, {QStringLiteral(")")}}, lAtom);
    }
    if (upper == QStringLiteral("ISNULL")) {
        // True is -1, as Yes/No columns hold it.
        expect(1);
        return put({{QStringLiteral("-(")}, {QString(), 0}, {QStringLiteral(" IS NULL)")}}, lAtom);
    }
    if (upper == QStringLiteral("VAL")) {
        // The leading number, blanks inside it skipped.
        expect(1);
        return put({{QStringLiteral("JetVal(")}, {QString(), 0}, {QStringLiteral(")")}}, lAtom);
    }
    // FORMAT, with a date pattern only
    expect(2);
    if (!literals[1])
        refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます"));
    return put(datePatternPieces(literals[1]->text), lConcat);
}

// The condition read as Jet reads it: every comparison without regard to case, width or kana type, a date
// plus or minus a number a date that many days away, a date minus a date a number of days, "&"
// taking a Null part as an empty text, Like over any pattern, "\" and Mod over whole numbers, and
// the date functions clerks type; a subquery read the same way. A form outside this grammar
// (SQLite's own syntax among them) is refused as a syntax error near the token where reading
// stopped, inside a subquery with the subquery's message.
// Runs of one operator (Or, And, &, + and -, comparisons in a row) come out as one flat run, so
// that only the nesting the clerk wrote nests in SQL.

class JetParser {
public:
    JetParser(const std::vector<Token> &tokens, SqlChain &sql) : m_tokens(tokens), m_sql(sql)
    {
        for (size_t k = 0; k < tokens.size(); ++k)
            if (tokens[k].kind != Tok::Space)
                m_sig.push_back(k);
    }

    Span parse()
    {
        const Expr e = nested(1, [&] { return orExpr(); });   // the condition's own parentheses
        if (m_pos != m_sig.size())
            syntaxError();
        return e.sql;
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

    Span text(const QString &s) { return m_sql.text(s); }

    // e as an operand beside an operator of the given level: in parentheses when it binds less tightly.
    // A truth used as a value ("(F00015 > 5) = True", "(a = b) + 1") is Jet's: True is -1. Where
    // only its truth counts (And, Or, Not, the condition itself) it stays as it is.
    Expr asValue(const Expr &e)
    {
        if (!e.truth)
            return e;
        return {m_sql.join({text(QStringLiteral("(- (")), e.sql, text(QStringLiteral("))"))}), lAtom, true};
    }

    Span operand(const Expr &e, int level)
    {
        if (e.truth && level > lNot)
            return asValue(e).sql;
        return e.level < level ? m_sql.parenthesized(e.sql) : e.sql;
    }

    // left op right for a left-associative operator of the given level: a run of it stays flat.
    Expr chain(const Expr &left, const QString &op, const Expr &right, int level)
    {
        return {m_sql.join({operand(left, level), text(op), operand(right, level + 1)}), level};
    }

    Expr call(const QString &name, const std::vector<Expr> &args)
    {
        Span s = text(name + u'(');
        for (size_t i = 0; i < args.size(); ++i) {
            if (i)
                s = m_sql.join(s, text(QStringLiteral(", ")));
            s = m_sql.join(s, asValue(args[i]).sql);
        }
        return {m_sql.join(s, text(QStringLiteral(")")))};
    }

    // Text compares as the database compared it, without regard to case, width or kana type
    // (casefold::foldForComparison, the CaseBlind collation): the left operand names
    // the collation, which also holds for Between and In.
    Expr caseBlind(const Expr &e)
    {
        return {m_sql.join(operand(e, lCollate), text(QStringLiteral(" COLLATE CaseBlind"))), lCollate, e.number};
    }

    // Known to be a number (a truth used as a value is -1 or 0).
    static bool isNumber(const Expr &e) { return e.number || e.truth; }
    static JetType typeOf(const Expr &e)
    {
        return e.truth ? JetType::YesNo : e.number ? JetType::Number : e.type;
    }

    // A text literal that reads as a date ("2003/01/31", not "1.5"): the date as the database stores
    // one. A value that may hold a date compares with it as Jet compares a date with a date text.
    static std::optional<vb::LocalMoment> dateTextOf(const Expr &e)
    {
        if (!e.literal || !e.isLiteral() || e.number || vb::IsNumeric(e.literal->text) || !vb::IsDate(e.literal->text))
            return std::nullopt;
        const QDateTime dt = vb::CDate(e.literal->text);
        return vb::LocalMoment{dt.date(), dt.time()};
    }

    // A text literal that reads as a number ("5", " 1.5").
    static bool isDigitsText(const Expr &e)
    {
        return e.literal && e.isLiteral() && !e.number && vb::IsNumeric(e.literal->text);
    }

    // value against the date text literal (see dateTextOf): negative, 0 or positive (JetDateCompare:
    // a stored date as a date, anything else as text).
    Span dateCompare(const Expr &value, const Expr &literal, const vb::LocalMoment &date)
    {
        return m_sql.join({text(QStringLiteral("JetDateCompare(")), asValue(value).sql, text(QStringLiteral(", ")), literal.sql,
                           text(QStringLiteral(", ")), m_sql.param(dao::toStoredDate(date.date, date.time)),
                           text(QStringLiteral(")"))});
    }

    // e where a number stands against it: a date as its serial number, a text of digits as that number.
    Expr asNumber(const Expr &e)
    {
        return {m_sql.join({text(QStringLiteral("JetAsNumber(")), asValue(e).sql, text(QStringLiteral(")"))}), lAtom, true};
    }

    // How two sides compare, neither the result of a comparison before them, as Jet converts them:
    // as they are (texts as texts, without regard to case, width or kana type; numbers as
    // numbers); one side as a number where the other is one (a date its serial number, a text of
    // digits that number); a sum (a date or a number) against a text literal both as numbers; a
    // value whose kind only the row tells against a text of digits ("5") as the row's value is
    // (JetCompare: numbers when the value is one, else texts or dates); a value that may be a date
    // against a text that reads as one as dates (right or left).
    enum class Conversion { Same, LeftAsNumber, RightAsNumber, Sums, RunTime, RightDate, LeftDate };
    static Conversion conversionOf(const Expr &left, const Expr &r)
    {
        const bool leftNumber = isNumber(left), rightNumber = isNumber(r);
        if ((left.dateOrNumber && r.literal) || (r.dateOrNumber && left.literal))
            return Conversion::Sums;
        if (!leftNumber && !rightNumber) {
            if ((isDigitsText(r) && !left.isLiteral()) || (isDigitsText(left) && !r.isLiteral()))
                return Conversion::RunTime;
            if (left.mayBeDate && dateTextOf(r))
                return Conversion::RightDate;
            if (r.mayBeDate && dateTextOf(left))
                return Conversion::LeftDate;
        }
        if (leftNumber == rightNumber)
            return Conversion::Same;
        return leftNumber ? Conversion::RightAsNumber : Conversion::LeftAsNumber;
    }

    // left op r (op with its blanks, of the given level) for two sides that neither is the result
    // of a comparison before them, converted as conversionOf(left, r) says.
    Span comparisonOf(const Expr &left, const QString &op, int level, const Expr &r, Conversion conversion)
    {
        // A sum (a date or a number) against a text that reads as a date: its serial number.
        const auto sumSide = [&](const Expr &e) {
            const std::optional<vb::LocalMoment> d = dateTextOf(e);
            return d ? m_sql.param(vb::SerialOf(*d)) : asNumber(e).sql;
        };
        switch (conversion) {
        case Conversion::Sums:
            return m_sql.join({sumSide(left), text(op), sumSide(r)});
        case Conversion::RunTime:
            return m_sql.join({text(QStringLiteral("JetCompare(")), asValue(left).sql, text(QStringLiteral(", ")),
                               asValue(r).sql, text(QStringLiteral(")")), text(op), text(QStringLiteral("0"))});
        case Conversion::RightDate:
            return m_sql.join({dateCompare(left, r, *dateTextOf(r)), text(op), text(QStringLiteral("0"))});
        case Conversion::LeftDate:
            return m_sql.join({text(QStringLiteral("0")), text(op), dateCompare(r, left, *dateTextOf(left))});
        case Conversion::RightAsNumber:
            return m_sql.join({operand(left, level), text(op), asNumber(r).sql});
        case Conversion::LeftAsNumber:
            return m_sql.join({asNumber(left).sql, text(op), operand(r, level + 1)});
        case Conversion::Same:
            break;
        }
        return m_sql.join({caseBlind(left).sql, text(op), operand(r, level + 1)});
    }

    // Whether left compares with r as it is or with one side as a number (a list or a range of
    // such bounds is one In or one Between), or in a form of its own (each one compared alone).
    static bool comparesPlainly(Conversion c)
    {
        return c == Conversion::Same || c == Conversion::LeftAsNumber || c == Conversion::RightAsNumber;
    }

    // e a second time, its SQL copied (the chain uses a part once).
    Expr again(const Expr &e)
    {
        Expr c = e;
        c.sql = m_sql.copy(e.sql);
        return c;
    }

    // Levels of the database's parser that a part of the condition stands in: a parenthesis or a
    // Not one, an operand waiting for the right side of its operator two, a call three (five from
    // its second argument), a subquery eight; the functions whose translation puts an argument
    // inside further calls more (see weightOf).
    class Nesting {
    public:
        explicit Nesting(JetParser &p, int levels) : m_p(p), m_levels(levels)
        {
            m_p.m_depth += levels;
            if (m_p.m_depth > MaxConditionNesting)
                refuseNesting();
            m_p.m_peak = std::max(m_p.m_peak, m_p.m_depth);
        }
        ~Nesting() { m_p.m_depth -= m_levels; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    private:
        JetParser &m_p;
        int m_levels;
    };

    template <typename F>
    Expr nested(int levels, F &&parse)
    {
        const Nesting level(*this, levels);
        return parse();
    }

    // The right side of a binary operator: its left operand and the operator wait on the parser's stack.
    template <typename F>
    Expr rightOperand(F &&parse)
    {
        return nested(2, parse);
    }

    // A run of one operator whose grouping does not change its result (Or, And, &): flat as written,
    // and above a few hundred terms in parenthesized runs of about the square root of their number,
    // as the database builds a tree as deep as a run is long and takes one no deeper than 1,000.
    template <typename Word, typename Next>
    Expr run(Word &&takeOperator, Next &&next, const QString &op, int level)
    {
        Expr first = next();
        if (!takeOperator())
            return first;
        const int peakBefore = m_peak;
        m_peak = m_depth;
        std::vector<Expr> terms{first};
        do {
            terms.push_back(rightOperand(next));
        } while (takeOperator());
        if ((level == lOr || level == lAnd)
            && std::any_of(terms.cbegin(), terms.cend(), [](const Expr &t) { return !t.truth; })) {
            // And and Or with a number among their parts are Jet's, bit by bit over whole numbers
            // (over truths, -1 and 0, the same as the logic ones).
            std::vector<Span> args;
            for (const Expr &t : terms)
                args.push_back(asValue(t).sql);
            int levels = 0;
            const Span s = manyArguments(level == lOr ? QStringLiteral("JetOr") : QStringLiteral("JetAnd"), std::move(args), &levels);
            if (m_peak + levels > MaxConditionNesting)
                refuseNesting();
            m_peak = std::max(peakBefore, m_peak + levels);
            return {s, lAtom, true};
        }
        if (level == lOr)
            terms = asLists(std::move(terms));
        if (level == lConcat) {
            if (std::none_of(terms.cbegin(), terms.cend(), [](const Expr &t) { return t.isLiteral(); }))
                return concatenationCall(std::move(terms), peakBefore);
            terms = asTexts(std::move(terms));
        }
        const size_t n = terms.size();
        constexpr size_t flatRun = 256;
        size_t group = n;
        int levels = 0;
        if (n > flatRun) {
            group = size_t(std::ceil(std::sqrt(double(n))));
            levels = 3;   // "(", and the groups before it with their operator
        }
        if (m_peak + levels > MaxConditionNesting)
            refuseNesting();
        m_peak = std::max(peakBefore, m_peak + levels);
        Span out;
        for (size_t from = 0; from < n; from += group) {
            const size_t to = std::min(n, from + group);
            Span part = operand(terms[from], level);
            for (size_t i = from + 1; i < to; ++i)
                part = m_sql.join({part, text(op), operand(terms[i], level + 1)});
            if (group < n)
                part = m_sql.parenthesized(part);
            out = from == 0 ? part : m_sql.join({out, text(op), part});
        }
        Expr result(out, level);
        result.truth = level == lOr || level == lAnd;
        return result;
    }

    // Or over terms: each stretch of column = value on one column in a row becomes one
    // column In (values), which means the same (also where a value is Null) and which the database
    // reads in a time proportional to its length, where it takes the square of it for the Ors.
    std::vector<Expr> asLists(std::vector<Expr> terms)
    {
        std::vector<Expr> out;
        for (size_t i = 0; i < terms.size();) {
            const auto isEquality = [&](size_t k) { return !terms[k].column.isEmpty() && !terms[k].value.isEmpty(); };
            size_t end = i + 1;
            if (isEquality(i)) {
                while (end < terms.size() && isEquality(end)
                       && terms[end].column.compare(terms[i].column, Qt::CaseInsensitive) == 0
                       && terms[end].valueNumber == terms[i].valueNumber)
                    ++end;
            }
            if (end - i < 2) {
                out.push_back(std::move(terms[i]));
                ++i;
                continue;
            }
            // The values' pieces leave the comparisons they stood in, which go unused.
            // Numbers compare with the column as "=" compares them (a date as its serial number).
            const Span column = terms[i].valueNumber
                ? m_sql.join({text(QStringLiteral("JetAsNumber(")), text(terms[i].column), text(QStringLiteral(") IN ("))})
                : m_sql.join(text(terms[i].column), text(QStringLiteral(" COLLATE CaseBlind IN (")));
            Span list = m_sql.join(column, terms[i].value);
            for (size_t k = i + 1; k < end; ++k)
                list = m_sql.join({list, text(QStringLiteral(", ")), terms[k].value});
            out.push_back({m_sql.join(list, text(QStringLiteral(")"))), lEquality});
            i = end;
        }
        return out;
    }

    // The parts of "&" as the texts Jet joins, where one part at least is a literal (so the result
    // is never Null): a Null part is the empty text, a number Jet's text of it (JetText). A column
    // goes through ifnull: its numbers read as Jet writes them (whole ones without a point).
    std::vector<Expr> asTexts(std::vector<Expr> terms)
    {
        for (Expr &t : terms) {
            if (t.isLiteral() && !t.number)
                continue;
            const QString function = t.isColumn() ? QStringLiteral("ifnull(JetTextOf(") : QStringLiteral("JetText(");
            const Span tail = t.isColumn() ? text(QStringLiteral("), '')")) : text(QStringLiteral(")"));
            t = Expr(m_sql.join({text(function), asValue(t).sql, tail}));
        }
        return terms;
    }

    // "&" over parts that may all be Null: JetConcat, Null only when every part is. A call takes a
    // limited number of arguments: more parts are joined in calls of calls, three levels each.
    Expr concatenationCall(std::vector<Expr> terms, int peakBefore)
    {
        constexpr size_t argumentsPerCall = 100;
        int levels = 0;
        for (size_t n = terms.size(); n > 1; n = (n + argumentsPerCall - 1) / argumentsPerCall)
            levels += 3;
        if (m_peak + levels > MaxConditionNesting)
            refuseNesting();
        m_peak = std::max(peakBefore, m_peak + levels);
        while (terms.size() > 1) {
            std::vector<Expr> calls;
            for (size_t from = 0; from < terms.size(); from += argumentsPerCall) {
                const size_t to = std::min(terms.size(), from + argumentsPerCall);
                calls.push_back(call(QStringLiteral("JetConcat"), std::vector<Expr>(terms.begin() + qsizetype(from),
                                                                                     terms.begin() + qsizetype(to))));
            }
            terms = std::move(calls);
        }
        return terms.front();
    }

    Expr orExpr()
    {
        return run([&] { return takeWord("OR"); }, [&] { return andExpr(); }, QStringLiteral(" OR "), lOr);
    }

    Expr andExpr()
    {
        return run([&] { return takeWord("AND"); }, [&] { return notExpr(); }, QStringLiteral(" AND "), lAnd);
    }

    Expr notExpr()
    {
        if (takeWord("NOT")) {
            const Expr e = nested(1, [&] { return notExpr(); });
            // Not of a number is Jet's, bit by bit (Not 5 is -6, so true); of a truth the database's.
            if (!e.truth)
                return {m_sql.join({text(QStringLiteral("JetNot(")), asValue(e).sql, text(QStringLiteral(")"))}), lAtom, true};
            Expr no(m_sql.join(text(QStringLiteral("NOT ")), operand(e, lNot)), lNot);
            no.truth = true;
            return no;
        }
        if (isWord(peek(), "EXISTS") && isOp(peek(1), "(")) {
            ++m_pos;
            if (!startsSubquery(1))
                syntaxError();
            const Expr e = nested(1, [&] { return subquery(); });
            Expr exists(m_sql.join(text(QStringLiteral("EXISTS ")), e.sql));
            exists.truth = true;
            return exists;
        }
        return comparison();
    }

    Expr comparison()
    {
        Expr left = concatenation();
        // Once left is a comparison, the next one compares its result: left stays flat where
        // SQLite reads the run as Jet does, and goes in parentheses (a level deeper) where not.
        bool compared = false;
        int comparisons = 0;
        QString column;   // the first comparison was column = value
        Span value;
        bool valueNumber = false;
        const int peakBefore = m_peak;
        m_peak = m_depth;
        int wraps = 0;
        const auto leftOf = [&](int level, bool blind) -> Span {
            if (!compared)
                return blind ? caseBlind(left).sql : operand(left, level);
            if (left.level < level && m_peak + ++wraps > MaxConditionNesting)
                refuseNesting();
            return operand(left, level);
        };
        for (;;) {
            const Token *t = peek();
            if (t && t->kind == Tok::Op
                && (t->text == QStringLiteral("=") || t->text == QStringLiteral("<>") || t->text == QStringLiteral("<")
                    || t->text == QStringLiteral(">")
                    || t->text == QStringLiteral("<=") || t->text == QStringLiteral(">="))) {
                ++m_pos;
                const int level = t->text == QStringLiteral("=") || t->text == QStringLiteral("<>") ? lEquality : lRelational;
                const QString leftColumn = compared ? QString() : left.column;
                const Expr r = rightOperand([&] { return concatenation(); });
                const QString op = u' ' + t->text + u' ';
                Span both;
                Conversion conversion = Conversion::Same;
                if (!compared) {
                    conversion = conversionOf(left, r);
                    both = comparisonOf(left, op, level, r, conversion);
                } else if (isNumber(r)) {
                    // The result of the comparison before, -1 or 0, against a number.
                    both = m_sql.join({leftOf(level, true), text(op), operand(r, level + 1)});
                } else {
                    both = m_sql.join({leftOf(level, false), text(op), asNumber(r).sql});
                }
                const bool rightNumber = isNumber(r);
                if (t->text == QStringLiteral("=") && !leftColumn.isEmpty() && !r.value.isEmpty()
                    && conversion != Conversion::RightDate && conversion != Conversion::RunTime) {
                    column = leftColumn;
                    value = r.value;
                    valueNumber = rightNumber;
                }
                left = {both, level};
                compared = true;
                ++comparisons;
                continue;
            }
            if (takeWord("IS")) {
                const bool negated = takeWord("NOT");
                if (!takeWord("NULL"))
                    syntaxError();
                const Span l = leftOf(lEquality, false);
                left = {m_sql.join(l, text(negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"))),
                        lEquality};
                compared = true;
                comparisons += 2;
                continue;
            }
            const bool negated = isWord(peek(), "NOT")
                && (isWord(peek(1), "LIKE") || isWord(peek(1), "BETWEEN") || isWord(peek(1), "IN"));
            if (negated)
                ++m_pos;
            const QString no = negated ? QStringLiteral(" NOT") : QString();
            if (takeWord("LIKE")) {
                // The text matched is Jet's text of the value (a date "2003/01/31"), folded as
                // every text comparison of the condition is (case, width, kana type).
                const Span l = compared ? leftOf(lEquality, false)
                                        : m_sql.join({text(QStringLiteral("JetLikeText(")), asValue(left).sql, text(QStringLiteral(")"))});
                const Expr r = rightOperand([&] { return concatenation(); });
                // The pattern is folded the same way; "%" and "_" are plain characters. A
                // pattern other than a literal is converted as the statement runs, the same way.
                // (The literal's own piece goes unused.)
                Span pattern;
                if (r.literal && r.isLiteral()) {
                    const QString glob = likePatternToFoldedGlob(r.literal->text);
                    if (likePatternTooLong(glob))
                        throw NlError(LikePatternTooLongNumber, QStringLiteral("viewDelivery"),
                                      freeConditionMessage(ConditionFault::PatternTooLong));
                    pattern = m_sql.param(glob);
                } else {
                    pattern = m_sql.join({text(QStringLiteral("JetLikePattern(")), asValue(r).sql, text(QStringLiteral(")"))});
                }
                left = {m_sql.join({l, text(no + QStringLiteral(" GLOB ")), pattern}), lEquality};
                compared = true;
                comparisons += 2;
                continue;
            }
            if (takeWord("BETWEEN")) {
                const Expr low = rightOperand([&] { return concatenation(); });
                if (!takeWord("AND"))
                    syntaxError();
                const Expr high = nested(4, [&] { return concatenation(); });
                // Each side against a bound as "=" compares them, where either needs a form of its
                // own (a date text, a text of digits against a value the row tells, a sum); else one
                // Between, with a number on any side every side as a number.
                const Conversion toLow = compared ? Conversion::Same : conversionOf(left, low);
                const Conversion toHigh = compared ? Conversion::Same : conversionOf(left, high);
                if (!comparesPlainly(toLow) || !comparesPlainly(toHigh)) {
                    const Expr second = again(left);
                    const Span both = m_sql.join({comparisonOf(left, QStringLiteral(" >= "), lRelational, low, toLow),
                                                  text(QStringLiteral(" AND ")),
                                                  comparisonOf(second, QStringLiteral(" <= "), lRelational, high, toHigh)});
                    left = {m_sql.join({text(negated ? QStringLiteral("NOT (") : QStringLiteral("(")), both,
                                        text(QStringLiteral(")"))}),
                            negated ? lNot : lAtom};
                    compared = true;
                    comparisons += 2;
                    continue;
                }
                const bool numbers = compared || isNumber(left) || isNumber(low) || isNumber(high);
                const Span l = !numbers ? leftOf(lEquality, true)
                             : compared || isNumber(left) ? leftOf(lEquality, false) : asNumber(left).sql;
                const auto bound = [&](const Expr &b) {
                    return numbers && !isNumber(b) ? asNumber(b).sql : operand(b, lRelational + 1);
                };
                left = {m_sql.join({l, text(no + QStringLiteral(" BETWEEN ")), bound(low),
                                    text(QStringLiteral(" AND ")), bound(high)}),
                        lEquality};
                compared = true;
                comparisons += 2;
                continue;
            }
            if (takeWord("IN")) {
                if (!isOp(peek(), "("))
                    syntaxError();
                Span l;
                Span list;
                if (startsSubquery(1)) {
                    l = leftOf(lEquality, true);
                    list = rightOperand([&] { return subquery(); }).sql;
                } else {
                    ++m_pos;
                    std::vector<Expr> items;
                    do {
                        items.push_back(asValue(nested(items.empty() ? 3 : 5, [&] { return orExpr(); })));
                    } while (takeOp(","));
                    needOp(")");
                    // A list of items of more than one kind against a value that is no number: the
                    // texts in one In, the numbers in another (the value as a number), and each item
                    // that needs a form of its own (a date text, a text of digits against a value the
                    // row tells, a sum) compared alone as "=" compares it.
                    if (!compared && !isNumber(left)) {
                        std::vector<const Expr *> texts, numbers, alone;
                        std::vector<Conversion> conversions;
                        for (const Expr &item : items) {
                            const Conversion c = conversionOf(left, item);
                            if (!comparesPlainly(c)) {
                                alone.push_back(&item);
                                conversions.push_back(c);
                            } else {
                                (isNumber(item) ? numbers : texts).push_back(&item);
                            }
                        }
                        if (!alone.empty() || (!texts.empty() && !numbers.empty())) {
                            std::vector<Span> parts;
                            bool firstUse = true;
                            const auto value = [&] {
                                Expr v = firstUse ? left : again(left);
                                firstUse = false;
                                return v;
                            };
                            const auto itemList = [&](const std::vector<const Expr *> &of) {
                                Span out = text(QStringLiteral(" IN ("));
                                for (size_t i = 0; i < of.size(); ++i)
                                    out = m_sql.join({out, text(i == 0 ? QString() : QStringLiteral(", ")), of[i]->sql});
                                return m_sql.join(out, text(QStringLiteral(")")));
                            };
                            if (!texts.empty())
                                parts.push_back(m_sql.join(caseBlind(value()).sql, itemList(texts)));
                            if (!numbers.empty())
                                parts.push_back(m_sql.join(asNumber(value()).sql, itemList(numbers)));
                            // The texts of digits against the value the row tells in one call, however many.
                            std::vector<Span> runTime;
                            for (size_t i = 0; i < alone.size(); ++i) {
                                if (conversions[i] == Conversion::RunTime)
                                    runTime.push_back(asValue(*alone[i]).sql);
                                else
                                    parts.push_back(comparisonOf(value(), QStringLiteral(" = "), lEquality, *alone[i], conversions[i]));
                            }
                            if (!runTime.empty()) {
                                runTime.insert(runTime.begin(), asValue(value()).sql);
                                int levels = 0;
                                parts.push_back(manyArguments(QStringLiteral("JetIn"), std::move(runTime), &levels));
                                if (m_peak + levels > MaxConditionNesting)
                                    refuseNesting();
                                m_peak = std::max(m_peak, m_depth + levels);
                            }
                            Span any = text(negated ? QStringLiteral("NOT (") : QStringLiteral("("));
                            for (size_t i = 0; i < parts.size(); ++i)
                                any = m_sql.join({any, text(i == 0 ? QString() : QStringLiteral(" OR ")), parts[i]});
                            left = {m_sql.join(any, text(QStringLiteral(")"))), negated ? lNot : lAtom};
                            compared = true;
                            comparisons += 2;
                            continue;
                        }
                    }
                    // With a number on either side, every side compares as a number (see "=").
                    const bool numbers = compared || isNumber(left)
                        || std::any_of(items.cbegin(), items.cend(), [](const Expr &e) { return isNumber(e); });
                    l = !numbers ? leftOf(lEquality, true)
                      : compared || isNumber(left) ? leftOf(lEquality, false) : asNumber(left).sql;
                    list = text(QStringLiteral("("));
                    for (size_t i = 0; i < items.size(); ++i)
                        list = m_sql.join({list, text(i == 0 ? QString() : QStringLiteral(", ")),
                                           numbers && !isNumber(items[i]) ? asNumber(items[i]).sql : items[i].sql});
                    list = m_sql.join(list, text(QStringLiteral(")")));
                }
                left = {m_sql.join({l, text(no + QStringLiteral(" IN ")), list}), lEquality};
                compared = true;
                comparisons += 2;
                continue;
            }
            if (negated)
                syntaxError();
            m_peak = std::max(peakBefore, m_peak + wraps);
            if (compared && comparisons == 1 && !column.isEmpty()) {
                left.column = column;
                left.value = value;
                left.valueNumber = valueNumber;
            } else if (compared) {
                left.column.clear();
                left.value = {};
            }
            if (compared)
                left.truth = true;
            return left;
        }
    }

    Expr concatenation()
    {
        return run([&] { return takeOp("&"); }, [&] { return additive(); }, QStringLiteral(" || "), lConcat);
    }

    // Numbers add as numbers; anything that may be a date, or a text, goes through the database's
    // own addition (JetAdd, JetSubtract, JetSum for a longer run), which knows dates.
    Expr additive()
    {
        Expr first = modulo();
        if (!isOp(peek(), "+") && !isOp(peek(), "-"))
            return first;
        first = asValue(first);
        std::vector<Expr> terms{first};
        std::vector<bool> plus;
        bool numbers = first.number;
        const int peakBefore = m_peak;
        m_peak = m_depth;
        for (;;) {
            const bool p = takeOp("+");
            if (!p && !takeOp("-"))
                break;
            plus.push_back(p);
            terms.push_back(asValue(rightOperand([&] { return modulo(); })));
            numbers = numbers && terms.back().number;
        }
        const int peak = m_peak;
        m_peak = std::max(peakBefore, peak);
        JetType type = typeOf(terms[0]);
        for (size_t i = 1; i < terms.size(); ++i)
            type = condition::sumType(type, plus[i - 1], typeOf(terms[i]));
        if (numbers && terms.size() <= flatRun) {
            Span s = operand(terms[0], lAdditive);
            for (size_t i = 1; i < terms.size(); ++i)
                s = m_sql.join({s, text(plus[i - 1] ? QStringLiteral(" + ") : QStringLiteral(" - ")),
                                operand(terms[i], lAdditive + 1)});
            return {s, lAdditive, true};
        }
        const bool anyNumber = std::any_of(terms.cbegin(), terms.cend(), [](const Expr &t) { return t.number; });
        Expr sum;
        if (terms.size() == 2) {
            sum = call(plus[0] ? QStringLiteral("JetAdd") : QStringLiteral("JetSubtract"), terms);
        } else {
            // One call over the whole run, left to right as written (a run of numbers as long as
            // the database would read as a tree of that depth too).
            std::vector<Span> args{terms[0].sql};
            for (size_t i = 1; i < terms.size(); ++i) {
                args.push_back(text(plus[i - 1] ? QStringLiteral("1") : QStringLiteral("-1")));
                args.push_back(terms[i].sql);
            }
            int levels = 0;
            sum = Expr(manyArguments(QStringLiteral("JetSum"), std::move(args), &levels));
            if (peak + levels > MaxConditionNesting)
                refuseNesting();
            m_peak = std::max(peakBefore, peak + levels);
        }
        sum.type = type;
        sum.number = type == JetType::Number;
        sum.dateOrNumber = anyNumber;
        sum.mayBeDate = type == JetType::Date || type == JetType::Variant;
        return sum;
    }

    // A run longer than this is one call of the condition's own (JetSum, JetProduct, JetAnd, JetOr)
    // rather than a run of the database's operator, which it reads as a tree as deep as the run.
    static constexpr size_t flatRun = 256;

    // function(args...) over any number of arguments, in their order: beyond what one call takes
    // they go in packs (JetPack, which the function opens again), packs of packs when need be, so
    // that a run of any length stands only a few calls deep. levels: the parser levels that the
    // arguments stand in.
    Span manyArguments(const QString &function, std::vector<Span> args, int *levels)
    {
        constexpr size_t argumentsPerCall = 120;
        const auto callOf = [&](const QString &name, size_t from, size_t to) {
            Span out = text(name + u'(');
            for (size_t i = from; i < to; ++i)
                out = m_sql.join({out, text(i == from ? QString() : QStringLiteral(", ")), args[i]});
            return m_sql.join(out, text(QStringLiteral(")")));
        };
        *levels = 3;
        while (args.size() > argumentsPerCall) {
            std::vector<Span> packs;
            for (size_t from = 0; from < args.size(); from += argumentsPerCall)
                packs.push_back(callOf(QStringLiteral("JetPack"), from, std::min(args.size(), from + argumentsPerCall)));
            args = std::move(packs);
            *levels += 3;
        }
        return callOf(function, 0, args.size());
    }

    // Mod binds less tightly than "\", which binds less tightly than * and /.
    Expr modulo()
    {
        return wholeNumberRun([&] { return takeWord("MOD"); }, [&] { return integerDivision(); }, QStringLiteral("JetMod"));
    }

    Expr integerDivision()
    {
        return wholeNumberRun([&] { return takeOp("\\"); }, [&] { return multiplicative(); }, QStringLiteral("JetIntDiv"));
    }

    // A run of "\" or of Mod, left to right: Jet rounds both sides to whole numbers first (halves to
    // the even one), which the database's own operators do not; each operator is a call around
    // what stands before it.
    template <typename Word, typename Next>
    Expr wholeNumberRun(Word &&takeOperator, Next &&next, const QString &function)
    {
        Expr e = next();
        if (!takeOperator())
            return e;
        const int peakBefore = m_peak;
        m_peak = m_depth;
        int calls = 0;
        do {
            const Expr r = rightOperand(next);
            e = call(function, {e, r});
            e.number = true;
            ++calls;
        } while (takeOperator());
        // The first operand stands in every call, the last in a second argument (five levels).
        const int levels = 3 * calls + 3;
        if (m_peak + levels > MaxConditionNesting)
            refuseNesting();
        m_peak = std::max(peakBefore, m_peak + levels);
        return e;
    }

    // "*" over numbers (a date its serial number, a text the number it reads as) stays the
    // database's, a long run one call (JetProduct); "/" divides without cutting off the fraction
    // and stops the condition on a division by zero (JetDivide), a call around what stands before it.
    Expr multiplicative()
    {
        Expr e = unary();
        if (!isOp(peek(), "*") && !isOp(peek(), "/"))
            return e;
        const int peakBefore = m_peak;
        m_peak = m_depth;
        int calls = 0;
        int packs = 0;
        std::vector<Expr> factors{e};
        const auto product = [&]() -> Expr {
            if (factors.size() == 1)
                return factors[0];
            if (factors.size() <= flatRun) {
                Span s = operand(numeric(factors[0]), lMultiplicative);
                for (size_t i = 1; i < factors.size(); ++i)
                    s = m_sql.join({s, text(QStringLiteral(" * ")), operand(numeric(factors[i]), lMultiplicative + 1)});
                return {s, lMultiplicative, true};
            }
            std::vector<Span> args;
            for (const Expr &f : factors)
                args.push_back(asValue(f).sql);
            int levels = 0;
            const Span s = manyArguments(QStringLiteral("JetProduct"), std::move(args), &levels);
            packs = std::max(packs, levels);
            return {s, lAtom, true};
        };
        for (;;) {
            if (takeOp("*")) {
                factors.push_back(rightOperand([&] { return unary(); }));
            } else if (takeOp("/")) {
                const Expr left = product();
                const Expr r = rightOperand([&] { return unary(); });
                factors = {call(QStringLiteral("JetDivide"), {left, r})};
                ++calls;
            } else {
                break;
            }
        }
        e = product();
        e.number = true;
        e.type = JetType::Number;
        const int levels = std::max(calls > 0 ? 3 * calls + 3 : 0, packs);
        if (m_peak + levels > MaxConditionNesting)
            refuseNesting();
        m_peak = std::max(peakBefore, m_peak + levels);
        return e;
    }

    // "-" of a number; of a date its serial number, of a text the number it reads as.
    Expr unary()
    {
        return signedTerm([&] { return power(); });
    }

    // Signs before what next reads.
    template <typename Next>
    Expr signedTerm(Next &&next)
    {
        if (takeOp("-")) {
            const Expr e = asValue(nested(2, [&] { return signedTerm(next); }));
            return {m_sql.join({text(QStringLiteral("(- ")), numeric(e).sql, text(QStringLiteral(")"))}), lAtom, true};
        }
        if (takeOp("+"))
            return nested(1, [&] { return signedTerm(next); });
        return next();
    }

    // A run of "^", left to right, binding more tightly than a sign before it ("-2 ^ 2" is -4); the
    // power may carry signs of its own ("2 ^ -1").
    Expr power()
    {
        Expr e = primary();
        if (!isOp(peek(), "^"))
            return e;
        const int peakBefore = m_peak;
        m_peak = m_depth;
        int calls = 0;
        while (takeOp("^")) {
            const Expr r = rightOperand([&] { return exponent(); });
            e = call(QStringLiteral("JetPower"), {e, r});
            e.number = true;
            e.type = JetType::Number;
            ++calls;
        }
        const int levels = 3 * calls + 3;
        if (m_peak + levels > MaxConditionNesting)
            refuseNesting();
        m_peak = std::max(peakBefore, m_peak + levels);
        return e;
    }

    Expr exponent()
    {
        return signedTerm([&] { return primary(); });
    }

    // e where arithmetic needs a number: as it is when it is one; else through JetNumber (a date
    // its serial number, a text the number it reads as, any other text a type mismatch).
    Expr numeric(const Expr &e)
    {
        if (isNumber(e))
            return e;
        return {m_sql.join({text(QStringLiteral("JetNumber(")), asValue(e).sql, text(QStringLiteral(")"))}), lAtom, true};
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
    Span tableName()
    {
        const Token *t = peek();
        if (!t || isClauseWord(t) || (t->kind != Tok::Word && t->kind != Tok::Bracket))
            syntaxError();
        ++m_pos;
        if (t->kind == Tok::Bracket)
            return text(bracketedName(t->text, isOp(peek(), "(")));
        if (isRefusedWord(t->text.toUpper(), isOp(peek(), "(")))
            refuse(QStringLiteral("任意条件に使用できない語があります : ") + t->text);
        return text(t->text);
    }

    // "(SELECT items FROM tables [WHERE condition] [GROUP BY items] [HAVING condition])" at the
    // current "(", translated as the condition is: names, functions, comparisons and grouping without
    // regard to case, width or kana type. Any other form is refused with the subquery's message.
    // scalar: the subquery stands for one value; more than one row stops the condition (JetOneRow
    // over the number of its rows).
    Expr subquery(bool scalar = false)
    {
        const Token *word = peek(1);
        if (word && isRefusedWord(word->text.toUpper(), isOp(peek(2), "(")))
            refuse(QStringLiteral("任意条件に使用できない語があります : ") + word->text);
        needOp("(");
        if (!takeWord("SELECT"))
            refuseSubquery();
        const Nesting level(*this, 8);
        ++m_subqueries;
        Span s = text(QStringLiteral("(SELECT "));
        const bool distinct = takeWord("DISTINCT");
        if (distinct)
            s = m_sql.join(s, text(QStringLiteral("DISTINCT ")));
        // One value of DISTINCT rows: the rows are counted once they are distinct, in a query around
        // the subquery (its rows distinct as their texts compare), a level more.
        const bool countAfterDistinct = scalar && distinct && !isOp(peek(), "*");
        const Nesting around(*this, countAfterDistinct ? 8 : 0);
        Span oneValue;   // countAfterDistinct: the name of the value counted
        JetType oneValueType = JetType::Variant;   // the kind of the first item
        const auto items = [&] {
            bool first = true;
            do {
                if (!first)
                    s = m_sql.join(s, text(QStringLiteral(", ")));
                const Expr e = nested(first ? 0 : 2, [&] { return orExpr(); });
                first = false;
                s = m_sql.join(s, caseBlind(e).sql);   // rows group as their texts compare
            } while (takeOp(","));
        };
        bool first = true;
        do {
            if (!first)
                s = m_sql.join(s, text(QStringLiteral(", ")));
            if (takeOp("*")) {
                s = m_sql.join(s, text(QStringLiteral("*")));
                first = false;
                continue;
            }
            const Expr e = nested(first ? 0 : 2, [&] { return orExpr(); });
            if (countAfterDistinct && first) {
                const Expr v = asValue(e);
                oneValueType = typeOf(v);
                s = m_sql.join(s, isNumber(v) ? v.sql : caseBlind(v).sql);
                oneValue = takeWord("AS") ? tableName() : text(QStringLiteral("JetOneValue"));
                s = m_sql.join({s, text(QStringLiteral(" AS ")), m_sql.copy(oneValue)});
                first = false;
                continue;
            }
            if (first)
                oneValueType = typeOf(asValue(e));
            if (scalar && first)
                s = m_sql.join({s, text(QStringLiteral("JetOneRow(count(*) OVER (), ")), asValue(e).sql, text(QStringLiteral(")"))});
            else
                s = m_sql.join(s, e.sql);
            first = false;
            if (takeWord("AS"))
                s = m_sql.join({s, text(QStringLiteral(" AS ")), tableName()});
        } while (takeOp(","));
        if (!takeWord("FROM"))
            syntaxError();
        s = m_sql.join(s, text(QStringLiteral(" FROM ")));
        first = true;
        do {
            if (!first)
                s = m_sql.join(s, text(QStringLiteral(", ")));
            first = false;
            s = m_sql.join(s, tableName());
            const Token *t = peek();
            if (takeWord("AS") || (t && (t->kind == Tok::Word || t->kind == Tok::Bracket) && !isClauseWord(t)))
                s = m_sql.join({s, text(QStringLiteral(" ")), tableName()});
        } while (takeOp(","));
        if (takeWord("WHERE")) {
            const Expr w = orExpr();
            s = m_sql.join({s, text(QStringLiteral(" WHERE ")), w.sql});
        }
        if (takeWord("GROUP")) {
            if (!takeWord("BY"))
                syntaxError();
            s = m_sql.join(s, text(QStringLiteral(" GROUP BY ")));
            items();
        }
        if (takeWord("HAVING")) {
            const Expr h = orExpr();
            s = m_sql.join({s, text(QStringLiteral(" HAVING ")), h.sql});
        }
        needOp(")");
        --m_subqueries;
        s = m_sql.join(s, text(QStringLiteral(")")));
        if (countAfterDistinct)
            s = m_sql.join({text(QStringLiteral("(SELECT JetOneRow(count(*) OVER (), ")), oneValue, text(QStringLiteral(") FROM ")),
                            s, text(QStringLiteral(")"))});
        // One value: of the kind of its item (a count is a number).
        Expr out(s, lAtom, scalar && oneValueType == JetType::Number);
        if (scalar && oneValueType != JetType::YesNo)
            out.type = oneValueType;
        out.mayBeDate = scalar && !out.number;
        return out;
    }

    Expr primary()
    {
        const Token *t = peek();
        if (!t)
            syntaxError();
        switch (t->kind) {
        case Tok::Number: {
            ++m_pos;
            const Span v = text(t->text);
            return Expr::literalValue(v, JetType::Number, nullptr);
        }
        case Tok::Text: {
            ++m_pos;
            const Span v = m_sql.param(t->text);
            return Expr::literalValue(v, JetType::Text, t);
        }
        case Tok::Date: {
            ++m_pos;
            const Span v = m_sql.param(t->text);
            return Expr::literalValue(v, JetType::Date, nullptr);
        }
        case Tok::Bracket:
        case Tok::Word:
            return nameOrCall();
        case Tok::Op:
            if (t->text == QStringLiteral("(")) {
                if (startsSubquery(1))
                    return subquery(true);
                ++m_pos;
                const Expr e = nested(1, [&] { return orExpr(); });
                needOp(")");
                Expr p(m_sql.parenthesized(e.sql), lAtom, e.number);
                p.truth = e.truth;
                return p;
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

    Expr nameOrCall()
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
                QStringLiteral("BETWEEN"), QStringLiteral("IN"), QStringLiteral("IS"), QStringLiteral("MOD"),
                QStringLiteral("CASE"), QStringLiteral("CAST"), QStringLiteral("EXISTS"),
                QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_TIMESTAMP"),
            };
            if (keywords.contains(upper) || (!beforeParen && isClauseWord(&t))) {
                --m_pos;
                syntaxError();
            }
            // RAISE is the database's own word for triggers, no function of a condition.
            if (beforeParen && upper == QStringLiteral("RAISE"))
                refuse(freeConditionMessage(ConditionFault::UnknownFunction, t.text));
            if (beforeParen)
                return function(t.text);
            if (upper == QStringLiteral("TRUE"))
                return {text(QStringLiteral("-1")), lAtom, true};
            if (upper == QStringLiteral("FALSE"))
                return {text(QStringLiteral("0")), lAtom, true};
            if (upper == QStringLiteral("NULL"))
                return {text(QStringLiteral("NULL"))};
        }
        QString name = nameOf(t);
        while (isOp(peek(), ".") && peek(1) && (peek(1)->kind == Tok::Word || peek(1)->kind == Tok::Bracket)) {
            name += u'.' + nameOf(*peek(1));
            m_pos += 2;
        }
        return Expr::columnNamed(text(name), name);
    }

    // A call of a function of Jet's (condition::functionRule) over its translated arguments; any
    // other name is refused before the database sees it.
    Expr function(const QString &name)
    {
        const QString upper = name.toUpper();
        const condition::FunctionRule *rule = condition::functionRule(upper);
        if (!rule)
            refuse(freeConditionMessage(ConditionFault::UnknownFunction, name));
        needOp("(");
        std::vector<Expr> args;
        if (upper == QStringLiteral("COUNT") && isOp(peek(), "*") && isOp(peek(1), ")")) {
            m_pos += 2;   // Count(*)
            return {text(QStringLiteral("count(*)")), lAtom, true};
        }
        if (!takeOp(")")) {
            do {
                if (isOp(peek(), ",") || isOp(peek(), ")"))
                    refuseArguments(name);
                args.push_back(nested(args.empty() ? rule->weight : rule->weight + 2, [&] { return orExpr(); }));
            } while (takeOp(","));
            needOp(")");
        }
        if (int(args.size()) < rule->least || int(args.size()) > rule->most)
            refuseArguments(name);
        for (Expr &a : args)
            a = asValue(a);
        const QString sqlName = QString::fromLatin1(rule->sql);
        Expr e;
        if (upper == QStringLiteral("FORMAT")) {
            // The value formatted is a date: a number its serial number, a text read as a date.
            args[0] = call(QStringLiteral("JetDateOf"), {args[0]});
            e = jetCall(m_sql, name, args, {nullptr, args[1].literal});
        } else if (isJetFunction(upper)) {
            std::vector<const Token *> literals;
            for (const Expr &a : args)
                literals.push_back(a.literal);
            e = jetCall(m_sql, name, args, literals);
        } else if (upper == QStringLiteral("MID")) {
            // Len, Left, Right and Mid read Jet's text of a value (a date "2003/01/31") and count the
            // characters the comparisons count.
            e = caseBlind(call(sqlName, args));
        } else if ((upper == QStringLiteral("MAX") || upper == QStringLiteral("MIN")) && !isNumber(args[0])) {
            // The largest and the smallest text as the condition's comparisons order texts.
            args[0] = caseBlind(args[0]);
            e = call(sqlName, args);
        } else if (upper == QStringLiteral("IIF")) {
            Expr iif(m_sql.join({text(QStringLiteral("CASE WHEN ")), args[0].sql, text(QStringLiteral(" THEN ")),
                                 args[1].sql, text(QStringLiteral(" ELSE ")), args[2].sql, text(QStringLiteral(" END"))}),
                     lAtom, args[1].number && args[2].number);
            iif.mayBeDate = args[1].mayBeDate || args[2].mayBeDate;
            if (args[1].type == args[2].type)
                iif.type = args[1].type;
            return iif;
        } else if (upper == QStringLiteral("NZ")) {
            // In a query a Null without a replacement becomes the empty text.
            if (args.size() == 1)
                args.push_back({text(QStringLiteral("''"))});
            e = call(sqlName, args);
        } else {
            e = call(sqlName, args);
        }
        e.type = rule->result;
        e.number = rule->result == JetType::Number;
        e.mayBeDate = rule->result == JetType::Date || upper == QStringLiteral("NZ");
        return e;
    }

    const std::vector<Token> &m_tokens;
    SqlChain &m_sql;
    std::vector<size_t> m_sig;   // indices of the tokens that are not blanks
    size_t m_pos = 0;
    int m_subqueries = 0;   // subqueries being read
    int m_depth = 0;   // levels of the database's parser the part being read stands in
    int m_peak = 0;    // the most levels reached since the run being read began
};

}  // namespace

SqlCondition translateFreeCondition(const QString &text, TranslationWork *work)
{
    // A text longer than the bound is refused as soon as the reading passes it.
    const std::vector<Token> tokens = tokenize(text, MaxConditionTokens);
    // Parentheses and function calls are translated by calling down one level for each: a deeper
    // nesting than the limit is refused before it is read.
    int open = 0;
    for (const Token &t : tokens) {
        if (t.kind != Tok::Op)
            continue;
        if (t.text == QStringLiteral("(") && ++open > MaxConditionNesting)
            refuseNesting();
        else if (t.text == QStringLiteral(")") && --open < 0)
            break;
    }
    if (open != 0)
        refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
    const bool any = std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) { return t.kind != Tok::Space; });
    if (!any)
        return {};
    SqlChain sql(qint64(tokens.size()) * 64 + 4096, [] { refuseNesting(); });
    SqlCondition out = sql.write(sql.parenthesized(JetParser(tokens, sql).parse()));
    out.typed = true;
    if (work) {
        work->pieces = sql.piecesMade();
        work->characters = sql.charactersWritten();
    }
    return out;
}

}  // namespace Jorv_DataView
