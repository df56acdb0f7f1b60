// The writer of a free condition: each node of the typed tree as the SQL the rules choose for it,
// and the nesting the written form adds to what was read.
#include "ConditionWriter.h"
#include "ConditionReader.h"
#include "ConditionRules.h"
#include "JetCondition.h"
#include "JetExpr.h"
#include "platform/database/Dao.h"
#include <algorithm>
#include <cmath>

namespace Jorv_DataView::condition {

namespace {

// A part of a translated function: fixed SQL text, one of the call's arguments, or a text bound as
// a parameter.
struct CallPart {
    QString text;
    int arg = -1;   // >= 0: that argument; -2: text as a parameter
};

// A Format pattern's parts (formatPattern) as pieces over argument 0: zero-padded parts through
// strftime, the others as numbers.
std::vector<CallPart> formatPieces(const QString &pattern)
{
    std::vector<CallPart> pieces;
    const std::vector<FormatPart> parts = formatPattern(pattern);
    if (std::all_of(parts.cbegin(), parts.cend(), [](const FormatPart &f) { return f.kind == FormatPart::Literal; })) {
        // literals alone: their text, of a date (an empty piece of it: Null of no date)
        pieces.push_back({QStringLiteral("substr(")});
        pieces.push_back({QString(), 0});
        pieces.push_back({QStringLiteral(", 1, 0)")});
    }
    for (const FormatPart &f : parts) {
        if (!pieces.empty())
            pieces.push_back({QStringLiteral(" || ")});
        if (f.kind == FormatPart::Literal) {
            pieces.push_back({f.literal, -2});
            continue;
        }
        if (f.kind == FormatPart::DayOfYear || f.kind == FormatPart::Weekday || f.kind == FormatPart::Week
            || f.kind == FormatPart::Quarter) {
            // as DatePart counts them, the week beginning on Sunday and the first week the one of
            // 1 January
            const char *interval = f.kind == FormatPart::DayOfYear ? "y" : f.kind == FormatPart::Weekday ? "w"
                                 : f.kind == FormatPart::Week ? "ww" : "q";
            pieces.push_back({QStringLiteral("CAST(JetDatePart('%1', ").arg(QLatin1String(interval))});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(") AS TEXT)")});
            continue;
        }
        if (f.kind == FormatPart::Year2) {
            pieces.push_back({QStringLiteral("substr(strftime('%Y', ")});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral("), 3)")});
            continue;
        }
        const char *code = f.kind == FormatPart::Year4 ? "%Y" : f.kind == FormatPart::Month ? "%m"
                         : f.kind == FormatPart::Minute ? "%M" : f.kind == FormatPart::Day ? "%d"
                         : f.kind == FormatPart::Hour ? "%H" : "%S";
        const QString fmt = QStringLiteral("strftime('%1', ").arg(QLatin1String(code));
        if (f.padded) {
            pieces.push_back({fmt});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(")")});
        } else {
            pieces.push_back({QStringLiteral("CAST(") + fmt});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(") AS INTEGER)")});
        }
    }
    return pieces;
}

class Writer {
public:
    explicit Writer(SqlChain &sql) : m_sql(sql) {}

    // n as SQL. Each node is written after the nodes read before it, so that the nesting the
    // written forms add is measured over what stands around them.
    // carry: n is a term of a run computed exactly (JetExact), which takes a fixed-point value
    // computed exactly as the exact decimal it is (JetDecimal's form), not as the double nearest to
    // it, through parentheses, a sign and the functions that give their argument or one of their
    // values (IIf, Nz, Switch, Choose, Abs, Int, Fix, Round): "(F00016 / 7) * 7" as "F00016 / 7 * 7".
    Expr write(const Node &n, bool carry = false)
    {
        // The levels the node stands in as read (ConditionReader.h).
        m_peak = std::max(m_peak, n.depth);
        Expr e = form(n, carry && isFixedPoint(n));
        // (a parenthesis and a sign tell it themselves)
        if (carry && isFixedPoint(n)
            && (n.kind == NodeKind::Sum || n.kind == NodeKind::Product || n.kind == NodeKind::Call || n.kind == NodeKind::Subquery))
            e.carried = true;
        e.number = n.type == JetType::Number || n.type == JetType::Decimal;
        e.truth = n.type == JetType::YesNo;
        return e;
    }

private:
    Span text(const QString &s) { return m_sql.text(s); }

    Expr form(const Node &n, bool carry)
    {
        switch (n.kind) {
        case NodeKind::Number:
            return {text(n.token->text)};
        case NodeKind::Text:
        case NodeKind::Date:
            return {m_sql.param(n.token->text)};
        case NodeKind::True:
            return {text(QStringLiteral("-1"))};
        case NodeKind::False:
            return {text(QStringLiteral("0"))};
        case NodeKind::Null:
            return {text(QStringLiteral("NULL"))};
        case NodeKind::Column:
            return {text(n.name)};
        case NodeKind::Parenthesized: {
            const Expr inner = write(*n.operands[0], carry);
            Expr e{m_sql.parenthesized(inner.sql)};
            e.textTag = inner.textTag;
            e.carried = inner.carried;
            return e;
        }
        case NodeKind::Not:
            return notOf(n);
        case NodeKind::Exists:
            return {m_sql.join(text(QStringLiteral("EXISTS ")), write(*n.operands[0]).sql)};
        case NodeKind::Imp:
            return bitRun(n, QStringLiteral("JetImp"));
        case NodeKind::Eqv:
            return bitRun(n, QStringLiteral("JetEqv"));
        case NodeKind::Xor:
            return bitRun(n, QStringLiteral("JetXor"));
        case NodeKind::Or:
            return run(n, QStringLiteral(" OR "), lOr);
        case NodeKind::And:
            return run(n, QStringLiteral(" AND "), lAnd);
        case NodeKind::Concatenation:
            return run(n, QStringLiteral(" || "), lConcat);
        case NodeKind::Sum:
            return sum(n, carry);
        case NodeKind::Product:
            return product(n, carry);
        case NodeKind::IntegerDivision:
            return wholeNumberRun(n, QStringLiteral("JetIntDiv"));
        case NodeKind::Modulo:
            return wholeNumberRun(n, QStringLiteral("JetMod"));
        case NodeKind::Power:
            return power(n);
        case NodeKind::Negation: {
            const int peakBefore = m_peak;
            const Expr x = write(*n.operands[0], carry);
            if (x.carried) {   // 0 - the exact decimal, exactly
                const int peak = m_peak;
                Expr e = exactRun({Expr(text(QStringLiteral("0"))), x}, {2}, peakBefore, peak, true);
                e.carried = true;
                return e;
            }
            const Expr e = asValue(numberOperand(x, *n.operands[0]));
            return {m_sql.join({text(QStringLiteral("(- ")), numeric(e).sql, text(QStringLiteral(")"))})};
        }
        case NodeKind::Comparison:
            return comparison(n);
        case NodeKind::Call:
            return call(n, carry);
        case NodeKind::Subquery:
            return subquery(n, false, Conversion::Same, carry);
        }
        return {};
    }

    [[noreturn]] static void deeper() { refuseNesting(); }
    // The written form stands levels deeper than the most nested part of it: refused past the bound.
    void addLevels(int peakBefore, int levels)
    {
        if (m_peak + levels > MaxConditionNesting)
            deeper();
        m_peak = std::max(peakBefore, m_peak + levels);
    }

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
        if (e.level == lCollate)
            return e;   // a part of a text (Left, Right, Mid) names the collation already
        return {m_sql.join(operand(e, lCollate), text(QStringLiteral(" COLLATE CaseBlind"))), lCollate, e.number};
    }

    static bool isNumber(const Expr &e) { return e.number || e.truth; }

    // e where a number stands against it: a date as its serial number, a text of digits as that
    // number; declared: e is a value declared a text, only the number it reads as, whatever it looks like.
    Expr asNumber(const Expr &e, bool declared = false)
    {
        return {m_sql.join({text(QStringLiteral("JetAsNumber(")), asValue(e).sql,
                            text(declared ? QStringLiteral(", 1)") : QStringLiteral(")"))}),
                lAtom, true};
    }

    // e (of node) as an operator or a function that wants the kind wanted takes it, converted by
    // Jet's table (conversionTo).
    // pending: e is an operand of arithmetic written as a function of the condition's own, which
    // takes a text that reads as no number once its Null rule is applied (Expr::pending).
    Expr converted(const Expr &e, const Node &node, Want wanted, bool pending = false)
    {
        const auto wrapped = [&](const char *function, bool number, const QString &more = QString()) {
            Expr w{m_sql.join({text(QLatin1String(function) + u'('), asValue(e).sql, text(more + u')')}), lAtom, number};
            return w;
        };
        // A value whose kind the branch the row takes tells: the branch converted as its own kind
        // is, told by its tag (a text's conversion, where the branch is a value declared a text).
        const auto tagged = [&](const char *function, bool number, const QString &before = QString(),
                                const QString &after = QString()) {
            return Expr{m_sql.join({text(QLatin1String(function) + u'('), asValue(e).sql, text(QStringLiteral(", ") + before),
                                    e.textTag, text(after + QStringLiteral(")"))}),
                        lAtom, number};
        };
        const bool isTagged = !e.textTag.isEmpty();
        switch (conversionTo(node, wanted)) {
        case Convert::AsIs:
            return e;
        case Convert::ToNumber: {
            // a value declared a text (1) reads only as the number it reads as, whatever it looks like
            Expr number = isTagged ? tagged("JetNumber", true, QString(), pending ? QStringLiteral(", 0, 1") : QString())
                        : wrapped("JetNumber", true,
                                  !isDeclaredText(node) ? QString() : pending ? QStringLiteral(", 1, 0, 1") : QStringLiteral(", 1"));
            number.pending = pending && (isTagged || isDeclaredText(node));
            return number;
        }
        case Convert::ToText:
            if (isTagged)
                return tagged("JetTextOf", false);
            if (isFixedPoint(node))   // every digit of the exact decimal
                return {m_sql.join({text(QStringLiteral("JetTextOf(JetExactOf(")), asValue(e).sql, text(QStringLiteral("))"))}),
                        lAtom, false};
            return wrapped("JetTextOf", false);
        case Convert::ToDate:
            // a function's date argument (JetDateOf's 2), a text (1) read as a text is, whatever it looks like
            if (isTagged)
                return tagged("JetDateOf", false, QStringLiteral("2 + "));
            return wrapped("JetDateOf", false, node.type == JetType::Text ? QStringLiteral(", 3") : QStringLiteral(", 2"));
        case Convert::Mismatch:
            if (pending && wanted == Want::Number) {
                // a text that reads as no number beside arithmetic: Null where the other side of
                // its step is ("Null - \"abc\""), else Jet's type mismatch as the step runs
                Expr number = wrapped("JetNumber", true, QStringLiteral(", 1, 0, 1"));
                number.pending = true;
                return number;
            }
            break;
        }
        refuseWrongType();
    }

    // Whether e is told apart as a text by the branch the row takes (Expr::textTag): its tag where
    // it has one, else 1 for a text (a value declared one, a text literal) and 0 for any other.
    Span declaredTextFlag(const Expr &e, const Node &node)
    {
        if (!e.textTag.isEmpty())
            return e.textTag;
        return text(node.type == JetType::Text ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // e where arithmetic needs a number: as it is when it is one; else through JetNumber (a date
    // its serial number, a text the number it reads as, any other text a type mismatch).
    Expr numeric(const Expr &e)
    {
        if (isNumber(e))
            return e;
        return {m_sql.join({text(QStringLiteral("JetNumber(")), asValue(e).sql, text(QStringLiteral(")"))}), lAtom, true};
    }

    // An operand of arithmetic (of node): a text (a value declared one, a text literal) as the table makes a number of it
    // (the number it reads as, whatever it looks like), in a call of its own, three levels deeper;
    // any other as it is, for the operator to read.
    // pending: for an operator's own function (converted).
    Expr numberOperand(const Expr &e, const Node &node, bool pending = false)
    {
        if (node.type != JetType::Text && e.textTag.isEmpty())
            return e;
        addLevels(m_peak, 3);
        return converted(asValue(e), node, Want::Number, pending);
    }
    Expr writeNumber(const Node &node) { return numberOperand(write(node), node); }
    // An operand of "*", "/", "\", Mod and "^": a Null on the other side makes the step Null before
    // a text that reads as no number stops the condition.
    Expr writeFactor(const Node &node, bool carry = false) { return numberOperand(write(node, carry), node, true); }

    // An operand of "+" and "-" (of node): as numberOperand (for the addition's own function), but
    // the date of a value whose kind the branch the row takes tells stays a date, for the addition
    // to count days onto.
    Expr sumOperand(const Expr &e, const Node &node)
    {
        if (e.textTag.isEmpty())
            return numberOperand(e, node, true);
        addLevels(m_peak, 3);
        Expr number{m_sql.join({text(QStringLiteral("JetNumber(")), asValue(e).sql, text(QStringLiteral(", ")), e.textTag,
                                text(QStringLiteral(", 1, 1)"))})};
        number.pending = true;
        return number;
    }

    // e a second time, its SQL copied (the chain uses a part once).
    Expr again(const Expr &e)
    {
        Expr c = e;
        c.sql = m_sql.copy(e.sql);
        c.textTag = m_sql.copy(e.textTag);
        return c;
    }

    // e (of node) where a number stands against it; what the table cannot make a number of (a text
    // literal that reads as none) stops the condition here.
    Expr asNumber(const Expr &e, const Node &node)
    {
        if (conversionTo(node, Want::Number) == Convert::Mismatch)
            refuseWrongType();
        if (!e.textTag.isEmpty())
            return {m_sql.join({text(QStringLiteral("JetAsNumber(")), asValue(e).sql, text(QStringLiteral(", ")), e.textTag,
                                text(QStringLiteral(")"))}),
                    lAtom, true};
        return asNumber(e, isDeclaredText(node));
    }

    // A sum (a date or a number) against a text literal, or the literal: as a number, a text that
    // reads as a date its serial number.
    Span sumSide(const Expr &e, const Node &node)
    {
        const std::optional<vb::LocalMoment> d = dateTextOf(node);
        return d ? m_sql.param(vb::SerialOf(*d)) : asNumber(e, node).sql;
    }

    // A text literal that a comparison makes a date of (a date text, a text of digits its serial
    // number), as the database stores the date.
    Span storedDate(const Node &literal)
    {
        return m_sql.param(*literalAsStoredDate(literal));
    }

    // value against the date text literal (dateTextOf): negative, 0 or positive (JetDateCompare:
    // a stored date as a date, anything else as text).
    Span dateCompare(const Expr &value, const Expr &literal, const Node &literalNode)
    {
        return m_sql.join({text(QStringLiteral("JetDateCompare(")), asValue(value).sql, text(QStringLiteral(", ")), literal.sql,
                           text(QStringLiteral(", ")), storedDate(literalNode), text(QStringLiteral(")"))});
    }

    // left op r (op with its blanks, of the given level) for two sides that neither is the result
    // of a comparison before them, converted as the rules say (conversionOf(leftNode, rNode)).
    Span comparisonOf(const Expr &left, const Node &leftNode, const QString &op, int level, const Expr &r,
                      const Node &rNode, Conversion conversion)
    {
        // A side whose kind the branch the row takes tells, against a date text: as the row's
        // values compare, that side a text where its branch is declared one.
        const bool tagged = !left.textTag.isEmpty() || !r.textTag.isEmpty();
        if (tagged && (conversion == Conversion::RightDate || conversion == Conversion::LeftDate))
            conversion = Conversion::RunTime;
        switch (conversion) {
        case Conversion::Mismatch:
            refuseWrongType();
        case Conversion::Sums:
            return m_sql.join({sumSide(left, leftNode), text(op), sumSide(r, rNode)});
        case Conversion::RightStoredDate:
            return m_sql.join({operand(left, level), text(op), storedDate(rNode)});
        case Conversion::LeftStoredDate:
            return m_sql.join({storedDate(leftNode), text(op), operand(r, level + 1)});
        case Conversion::RunTime: {
            if (tagged)
                return m_sql.join({text(QStringLiteral("JetCompare(")), asValue(left).sql, text(QStringLiteral(", ")),
                                   asValue(r).sql, text(QStringLiteral(", ")), declaredTextFlag(left, leftNode),
                                   text(QStringLiteral(" + 2 * (")), declaredTextFlag(r, rNode), text(QStringLiteral("))")),
                                   text(op), text(QStringLiteral("0"))});
            // A text (a value declared one, a text literal) is a text whatever it looks like
            // (JetCompare's third argument).
            const int texts = (leftNode.type == JetType::Text ? 1 : 0) | (rNode.type == JetType::Text ? 2 : 0);
            const QString kinds = texts == 0 ? QString() : QStringLiteral(", ") + QString::number(texts);
            return m_sql.join({text(QStringLiteral("JetCompare(")), asValue(left).sql, text(QStringLiteral(", ")),
                               asValue(r).sql, text(kinds + u')'), text(op), text(QStringLiteral("0"))});
        }
        case Conversion::RightDate:
            return m_sql.join({dateCompare(left, r, rNode), text(op), text(QStringLiteral("0"))});
        case Conversion::LeftDate:
            return m_sql.join({text(QStringLiteral("0")), text(op), dateCompare(r, left, leftNode)});
        case Conversion::RightAsNumber:
            return m_sql.join({operand(left, level), text(op), asNumber(r, rNode).sql});
        case Conversion::LeftAsNumber:
            return m_sql.join({asNumber(left, leftNode).sql, text(op), operand(r, level + 1)});
        case Conversion::Same:
            break;
        }
        return m_sql.join({caseBlind(left).sql, text(op), operand(r, level + 1)});
    }

    // How the truth of the comparison before (-1 or 0) meets a side of the next one: as it is against
    // a number; against a text of the row as the row's values compare (Null where that truth is,
    // before the text is read as a number); against anything else with that side as a number.
    static Conversion afterComparison(const Node &side)
    {
        return mayBeText(side) ? Conversion::RunTime : condition::isNumber(side) ? Conversion::Same : Conversion::RightAsNumber;
    }

    // Not of a number is Jet's, bit by bit (Not 5 is -6, so true); of a truth the database's.
    Expr notOf(const Node &n)
    {
        const Expr e = isBitwise(n) ? writeNumber(*n.operands[0]) : write(*n.operands[0]);
        if (isBitwise(n))
            return {m_sql.join({text(QStringLiteral("JetNot(")), asValue(e).sql, text(QStringLiteral(")"))}), lAtom, true};
        return {m_sql.join(text(QStringLiteral("NOT ")), operand(e, lNot)), lNot};
    }

    // A run of Xor, Eqv or Imp, left to right: Jet's, bit by bit over whole numbers (a truth -1 or
    // 0), one call of the condition's own over the run.
    Expr bitRun(const Node &n, const QString &function)
    {
        std::vector<Span> args{asValue(writeNumber(*n.operands[0])).sql};
        const int peakBefore = m_peak;
        m_peak = n.depth;
        for (size_t i = 1; i < n.operands.size(); ++i)
            args.push_back(asValue(writeNumber(*n.operands[i])).sql);
        int levels = 0;
        const Span s = manyArguments(function, std::move(args), &levels);
        addLevels(peakBefore, levels);
        return {s, lAtom, true};
    }

    // A run of one operator whose grouping does not change its result (Or, And, &): flat as written,
    // and above a few hundred terms in parenthesized runs of about the square root of their number,
    // as the database builds a tree as deep as a run is long and takes one no deeper than 1,000.
    Expr run(const Node &n, const QString &op, int level)
    {
        // (the parts of "&" that are fixed-point passed on exactly, for their text)
        const Expr first = write(*n.operands[0], level == lConcat);
        const int peakBefore = m_peak;
        m_peak = n.depth;
        std::vector<Expr> terms{first};
        for (size_t i = 1; i < n.operands.size(); ++i)
            terms.push_back(write(*n.operands[i], level == lConcat));
        if ((level == lOr || level == lAnd) && isBitwise(n)) {
            // And and Or with a number among their parts are Jet's, bit by bit over whole numbers
            // (over truths, -1 and 0, the same as the logic ones).
            std::vector<Span> args;
            for (size_t i = 0; i < terms.size(); ++i)
                args.push_back(asValue(numberOperand(terms[i], *n.operands[i])).sql);
            int levels = 0;
            const Span s = manyArguments(level == lOr ? QStringLiteral("JetOr") : QStringLiteral("JetAnd"), std::move(args), &levels);
            addLevels(peakBefore, levels);
            return {s};
        }
        if ((level == lOr || level == lAnd)
            && std::any_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) { return mayStop(*t); })) {
            // A side that may stop the condition stops it wherever it stands: every side evaluated.
            std::vector<Span> truths;
            for (const Expr &t : terms)
                truths.push_back(t.sql);
            m_peak = std::max(peakBefore, m_peak);
            return {everyTruth(level == lOr ? QStringLiteral("JetAny") : QStringLiteral("JetAll"), truths), lAtom};
        }
        if (level == lOr)
            terms = asLists(n, std::move(terms));
        if (level == lConcat) {
            if (concatenationMayBeNull(n)) {
                // Each part as a text is wanted: a part of another kind Jet's text of it.
                int converting = 0;
                for (size_t i = 0; i < terms.size(); ++i)
                    if (conversionTo(*n.operands[i], Want::Text) != Convert::AsIs) {
                        terms[i] = converted(asValue(terms[i]), *n.operands[i], Want::Text);
                        converting = 3;
                    }
                return concatenationCall(std::move(terms), peakBefore, converting);
            }
            terms = asTexts(n, std::move(terms));
        }
        const size_t count = terms.size();
        size_t group = count;
        int levels = 0;
        if (count > FlatRun) {
            group = size_t(std::ceil(std::sqrt(double(count))));
            levels = 3;   // "(", and the groups before it with their operator
        }
        addLevels(peakBefore, levels);
        Span out;
        for (size_t from = 0; from < count; from += group) {
            const size_t to = std::min(count, from + group);
            Span part = operand(terms[from], level);
            for (size_t i = from + 1; i < to; ++i)
                part = m_sql.join({part, text(op), operand(terms[i], level + 1)});
            if (group < count)
                part = m_sql.parenthesized(part);
            out = from == 0 ? part : m_sql.join({out, text(op), part});
        }
        return {out, level};
    }

    // Truths joined by Or or And (function JetAny, JetAll) with every one evaluated, as Jet evaluates
    // every side, so that one that stops the condition stops it wherever it stands: one run of the
    // condition's own over them.
    Span everyTruth(const QString &function, std::vector<Span> truths)
    {
        int levels = 0;
        const Span s = manyArguments(function, std::move(truths), &levels);
        addLevels(m_peak, levels);
        return s;
    }

    // Or over terms: each stretch of column = value on one column in a row (equalityOf) becomes
    // one column In (values), which means the same (also where a value is Null) and which the
    // database reads in a time proportional to its length, where it takes the square of it for the Ors.
    std::vector<Expr> asLists(const Node &n, std::vector<Expr> terms)
    {
        std::vector<std::optional<Equality>> equalities;
        for (const Node *t : n.operands)
            equalities.push_back(equalityOf(*t));
        std::vector<Expr> out;
        for (size_t i = 0; i < terms.size();) {
            size_t end = i + 1;
            if (equalities[i]) {
                while (end < terms.size() && equalities[end]
                       && equalities[end]->column->name.compare(equalities[i]->column->name, Qt::CaseInsensitive) == 0
                       && equalities[end]->valueNumber == equalities[i]->valueNumber)
                    ++end;
            }
            if (end - i < 2) {
                out.push_back(std::move(terms[i]));
                ++i;
                continue;
            }
            // The values' pieces leave the comparisons they stood in, which go unused.
            // Numbers compare with the column as "=" compares them (a date as its serial number).
            const QString &column = equalities[i]->column->name;
            const bool declared = isDeclaredText(*equalities[i]->column);
            const Span head = equalities[i]->valueNumber
                ? m_sql.join({text(QStringLiteral("JetAsNumber(")), text(column),
                              text(declared ? QStringLiteral(", 1) IN (") : QStringLiteral(") IN ("))})
                : m_sql.join(text(column), text(QStringLiteral(" COLLATE CaseBlind IN (")));
            Span list = m_sql.join(head, terms[i].value);
            for (size_t k = i + 1; k < end; ++k)
                list = m_sql.join({list, text(QStringLiteral(", ")), terms[k].value});
            out.push_back({m_sql.join(list, text(QStringLiteral(")"))), lEquality});
            i = end;
        }
        return out;
    }

    // The parts of "&" as the texts Jet joins, where one part at least is a literal (so the result
    // is never Null): a Null part is the empty text; a part of another kind Jet's text of it
    // (JetText: a number "2", not "2.0", a date "2003/01/31"), a text as it is.
    std::vector<Expr> asTexts(const Node &n, std::vector<Expr> terms)
    {
        for (size_t i = 0; i < terms.size(); ++i) {
            const Node &t = *n.operands[i];
            if (isTextLiteral(t))
                continue;
            if (!terms[i].textTag.isEmpty()) {
                terms[i] = Expr(m_sql.join({text(QStringLiteral("ifnull(")), converted(asValue(terms[i]), t, Want::Text).sql,
                                            text(QStringLiteral(", '')"))}));
                continue;
            }
            const bool isText = conversionTo(t, Want::Text) == Convert::AsIs;
            // (a fixed-point value with every digit of the exact decimal)
            const Span head = text(isText ? QStringLiteral("ifnull(") : isFixedPoint(t) ? QStringLiteral("JetText(JetExactOf(")
                                                                                   : QStringLiteral("JetText("));
            const Span tail = text(isText ? QStringLiteral(", '')") : isFixedPoint(t) ? QStringLiteral("))") : QStringLiteral(")"));
            terms[i] = Expr(m_sql.join({head, asValue(terms[i]).sql, tail}));
        }
        return terms;
    }

    // "&" over parts that may all be Null: JetConcat, Null only when every part is. A call takes a
    // limited number of arguments: more parts are joined in calls of calls, three levels each;
    // partLevels: the levels the parts stand in below the calls.
    Expr concatenationCall(std::vector<Expr> terms, int peakBefore, int partLevels)
    {
        constexpr size_t argumentsPerCall = 100;
        int levels = partLevels;
        for (size_t n = terms.size(); n > 1; n = (n + argumentsPerCall - 1) / argumentsPerCall)
            levels += 3;
        addLevels(peakBefore, levels);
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

    // Whether a comparison alone (=, <>, <, >, <=, >=, Between, In over a list or a subquery of one
    // value) compares exact decimals (JetExactCompare, JetExactBetween, JetExactIn): every side a
    // number, one at least fixed-point and one at least computed (a fixed-point column against a
    // literal or another column compares alike as the doubles they are stored as, and keeps the
    // database's own comparison).
    static bool exactStep(const Node &left, const ComparisonStep &step)
    {
        std::vector<const Node *> sides{&left};
        if (step.kind == ComparisonStep::InSubquery) {
            const SubqueryParts &q = *step.operands.front()->subquery;
            if (q.items.size() != 1 || !q.items.front().value)
                return false;
            sides.push_back(q.items.front().value);
        } else if (step.kind == ComparisonStep::Compare || step.kind == ComparisonStep::Between
                   || step.kind == ComparisonStep::InList) {
            sides.insert(sides.end(), step.operands.cbegin(), step.operands.cend());
        } else {
            return false;
        }
        const auto plain = [](const Node *t) {
            while (t->kind == NodeKind::Parenthesized)
                t = t->operands[0];
            return standsForItself(*t);
        };
        // (a Null among them is of no kind, and compares as Null)
        sides.erase(std::remove_if(sides.begin(), sides.end(), [](const Node *t) {
                        while (t->kind == NodeKind::Parenthesized)
                            t = t->operands[0];
                        return t->kind == NodeKind::Null;
                    }),
                    sides.end());
        return std::all_of(sides.cbegin(), sides.cend(), [](const Node *t) { return condition::isNumber(*t) && !isMixedValue(*t); })
            && std::any_of(sides.cbegin(), sides.cend(), [](const Node *t) { return isFixedPoint(*t); })
            && !std::all_of(sides.cbegin(), sides.cend(), plain);
    }

    // function(sides...) followed by after, a call of its own (three levels deeper).
    Span exactCall(const QString &function, const std::vector<Expr> &sides, const QString &after = QString())
    {
        addLevels(m_peak, 3);
        Span s = text(function + u'(');
        for (size_t i = 0; i < sides.size(); ++i)
            s = m_sql.join({s, text(i ? QStringLiteral(", ") : QString()), asValue(sides[i]).sql});
        return m_sql.join(s, text(QStringLiteral(")") + after));
    }

    // A comparison and the ones after it: once left is a comparison, the next one compares its
    // result: left stays flat where SQLite reads the run as Jet does, and goes in parentheses (a
    // level deeper) where not.
    Expr comparison(const Node &n)
    {
        const Node &leftNode = *n.operands[0];
        // Numbers one of which at least is fixed-point compare as exact decimals (see exactStep).
        // (the first comparison of a run; the next compare its truth)
        const bool exactFirst = exactStep(leftNode, n.steps.front());
        // (a fixed-point value before Like passed on exactly, for its text)
        Expr left = write(leftNode, exactFirst || n.steps.front().kind == ComparisonStep::Like);
        bool compared = false;
        const int peakBefore = m_peak;
        m_peak = n.depth;
        int wraps = 0;
        const auto leftOf = [&](int level, bool blind) -> Span {
            if (!compared)
                return blind ? caseBlind(left).sql : operand(left, level);
            if (left.level < level && m_peak + ++wraps > MaxConditionNesting)
                deeper();
            return operand(left, level);
        };
        // Either side as a number where one is (see "="); l: the left side written so.
        const auto numberSide = [&](bool numbers) -> Span {
            return !numbers ? leftOf(lEquality, true)
                 : compared || condition::isNumber(leftNode) ? leftOf(lEquality, false) : asNumber(left, leftNode).sql;
        };
        Span value;   // the only comparison is column = literal: the literal
        for (const ComparisonStep &step : n.steps) {
            const QString no = step.negated ? QStringLiteral(" NOT") : QString();
            const bool exact = exactFirst && !compared;
            switch (step.kind) {
            case ComparisonStep::Compare: {
                const int level = step.op == QStringLiteral("=") || step.op == QStringLiteral("<>") ? lEquality : lRelational;
                const Node &rNode = *step.operands[0];
                const Expr r = write(rNode, exact);
                const QString op = u' ' + step.op + u' ';
                Span both;
                if (exact)
                    both = exactCall(QStringLiteral("JetExactCompare"), {left, r}, op + u'0');
                else if (!compared)
                    both = comparisonOf(left, leftNode, op, level, r, rNode, conversionOf(leftNode, rNode));
                else if (condition::isNumber(rNode))
                    // The result of the comparison before, -1 or 0, against a number.
                    both = m_sql.join({leftOf(level, true), text(op), operand(r, level + 1)});
                else if (mayBeText(rNode))
                    // ... against a text of the row: Null where that result is, before the text is read
                    // as a number.
                    both = comparisonOf(left, n, op, level, r, rNode, Conversion::RunTime);
                else
                    both = m_sql.join({leftOf(level, false), text(op), asNumber(r, rNode).sql});
                value = r.sql;
                left = {both, level};
                break;
            }
            case ComparisonStep::IsNull: {
                const Span l = leftOf(lEquality, false);
                left = {m_sql.join(l, text(step.negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"))),
                        lEquality};
                break;
            }
            case ComparisonStep::Like: {
                // JetLike(text, pattern[, 1 for Not Like]) over the value as a text is wanted (a
                // date "2003/01/31") and the pattern as a text, both folded there as every text
                // comparison of the condition is (case, width, kana type); "%" and "_" are plain
                // characters. The value stands as the call's first argument and the pattern as its
                // second, as they stood in the calls that folded them before a match of the
                // condition's own; the result of a comparison before, in no call before, three
                // levels deeper.
                const Span l = compared ? leftOf(lEquality, false) : converted(asValue(left), leftNode, Want::Text).sql;
                const Node &rNode = *step.operands[0];
                const Expr r = write(rNode);
                // A side converted goes in a call of its own: three levels deeper.
                if ((!compared && conversionTo(leftNode, Want::Text) != Convert::AsIs)
                    || (!isTextLiteral(rNode) && conversionTo(rNode, Want::Text) != Convert::AsIs))
                    wraps += 3;
                if (compared)
                    wraps += 3;
                if (m_peak + wraps > MaxConditionNesting)
                    deeper();
                const Span pattern = converted(asValue(r), rNode, Want::Text).sql;
                left = {m_sql.join({text(QStringLiteral("JetLike(")), l, text(QStringLiteral(", ")), pattern,
                                    text(step.negated ? QStringLiteral(", 1)") : QStringLiteral(")"))}),
                        lAtom};
                break;
            }
            case ComparisonStep::Between: {
                const Node &lowNode = *step.operands[0], &highNode = *step.operands[1];
                const Expr low = write(lowNode, exact);
                const Expr high = write(highNode, exact);
                if (exact) {
                    const Span between = exactCall(QStringLiteral("JetExactBetween"), {left, low, high});
                    left = {step.negated ? m_sql.join(text(QStringLiteral("NOT ")), between) : between, step.negated ? lNot : lAtom};
                    break;
                }
                // Each side against a bound as "=" compares them, where either needs a form of its
                // own (a date text, a text of digits against a value the row tells, a sum); else one
                // Between, with a number on any side every side as a number.
                // The result of the comparison before against a text of the row: Null where that
                // result is, before the text is read as a number (the bounds compared each alone).
                const bool againstText = compared && (mayBeText(lowNode) || mayBeText(highNode));
                const auto toBound = [&](const Node &b) {
                    return !compared ? conversionOf(leftNode, b) : againstText ? afterComparison(b) : Conversion::Same;
                };
                const Conversion toLow = toBound(lowNode);
                const Conversion toHigh = toBound(highNode);
                const Node &valueNode = compared ? n : leftNode;
                // Bounds of two kinds compare each as the comparison written out would.
                if (!comparesPlainly(toLow) || !comparesPlainly(toHigh) || toLow != toHigh
                    || condition::isNumber(lowNode) != condition::isNumber(highNode)) {
                    // (both bounds evaluated, as Jet evaluates them)
                    const Expr second = again(left);
                    const Span lowSide = comparisonOf(left, valueNode, QStringLiteral(" >= "), lRelational, low, lowNode, toLow);
                    const Span highSide = comparisonOf(second, valueNode, QStringLiteral(" <= "), lRelational, high, highNode, toHigh);
                    const Span both = everyTruth(QStringLiteral("JetAll"), {lowSide, highSide});
                    left = {step.negated ? m_sql.join(text(QStringLiteral("NOT ")), both) : both, step.negated ? lNot : lAtom};
                    break;
                }
                const bool numbers = compared || condition::isNumber(leftNode) || condition::isNumber(lowNode)
                    || condition::isNumber(highNode);
                const Span l = numberSide(numbers);
                const auto bound = [&](const Expr &b, const Node &node) {
                    return numbers && !isNumber(b) ? asNumber(b, node).sql : operand(b, lRelational + 1);
                };
                const Span lowSide = bound(low, lowNode);
                const Span highSide = bound(high, highNode);
                left = {m_sql.join({l, text(no + QStringLiteral(" BETWEEN ")), lowSide, text(QStringLiteral(" AND ")), highSide}),
                        lEquality};
                break;
            }
            case ComparisonStep::InSubquery: {
                const Node &itemsNode = *step.operands[0];
                const Node *item = itemsNode.subquery->items.size() == 1 ? itemsNode.subquery->items.front().value : nullptr;
                // Each value compared as "=" compares it: the database's own In where that is as the
                // values are, or with either side as a number (each value made one in the subquery);
                // else each value compared alone.
                const bool mixed = item && (isMixedValue(leftNode) || isMixedValue(*item));
                if (exact) {
                    left = inSubqueryAsEqual(left, leftNode, itemsNode, *item, step.negated, true);
                    break;
                }
                const Conversion c = item && !mixed ? conversionOf(leftNode, *item) : Conversion::Same;
                const bool asNumbers = c == Conversion::LeftAsNumber || c == Conversion::RightAsNumber || c == Conversion::Sums;
                if (!compared && item && (mixed || (c != Conversion::Same && !asNumbers))) {
                    left = inSubqueryAsEqual(left, leftNode, itemsNode, *item, step.negated);
                    break;
                }
                if (!compared && item && asNumbers) {
                    const Span l = c == Conversion::Sums       ? sumSide(left, leftNode)
                                 : c == Conversion::LeftAsNumber ? asNumber(left, leftNode).sql
                                                                 : leftOf(lEquality, false);
                    const Span list = subquery(itemsNode, false, c).sql;
                    addLevels(m_peak, inSubqueryLevels);
                    left = {m_sql.join({l, text(no + QStringLiteral(" IN ")), list}), lEquality};
                    break;
                }
                const Span l = leftOf(lEquality, true);
                const Span list = write(*step.operands[0]).sql;
                // (measured as the form above: a condition nests alike whatever its columns are)
                if (!compared && item)
                    addLevels(m_peak, inSubqueryLevels);
                left = {m_sql.join({l, text(no + QStringLiteral(" IN ")), list}), lEquality};
                break;
            }
            case ComparisonStep::InList:
                if (exact) {
                    std::vector<Span> args{asValue(left).sql};
                    for (const Node *item : step.operands)
                        args.push_back(asValue(write(*item, true)).sql);
                    const Span in = everyTruth(QStringLiteral("JetExactIn"), std::move(args));
                    left = {step.negated ? m_sql.join(text(QStringLiteral("NOT ")), in) : in, step.negated ? lNot : lAtom};
                    break;
                }
                left = inList(n, step, left, leftNode, compared, numberSide);
                break;
            }
            // The next comparison compares this one's truth, -1 or 0, as a value.
            left.truth = true;
            compared = true;
        }
        m_peak = std::max(peakBefore, m_peak + wraps);
        Expr out = left;
        if (equalityOf(n))
            out.value = value;
        return out;
    }

    // The levels left In (subquery) adds: the comparison in a query around the subquery (JetInAny
    // takes the value too, so that it sums over the subquery's rows where the comparison names none of
    // them, as against a literal the subquery gives).
    static constexpr int inSubqueryLevels = 2;

    // left In (subquery): each value the subquery gives compared with left as "=" compares them
    // (where left or the value is of the kind of the branch its row takes, the value's tag beside
    // it); true where one is equal, Null where none is and one compares as Null (a Null among
    // them), false where none does (no value at all).
    // exact: the two compared as exact decimals (exactStep), each value the subquery gives passed on
    // exactly.
    Expr inSubqueryAsEqual(const Expr &left, const Node &leftNode, const Node &subqueryNode, const Node &item, bool negated,
                           bool exact = false)
    {
        const Span values = subquery(subqueryNode, true, Conversion::Same, exact).sql;
        Expr value{text(QStringLiteral("JetInValue"))};
        value.number = condition::isNumber(item);
        if (isMixedValue(leftNode) || isMixedValue(item))
            value.textTag = text(QStringLiteral("JetInKind"));
        const Span equal = exact ? exactCall(QStringLiteral("JetExactCompare"), {left, value}, QStringLiteral(" = 0"))
                                 : comparisonOf(left, leftNode, QStringLiteral(" = "), lEquality, value, item, conversionOf(leftNode, item));
        addLevels(m_peak, inSubqueryLevels);
        return {m_sql.join({text(negated ? QStringLiteral("NOT (SELECT JetInAny(") : QStringLiteral("(SELECT JetInAny(")),
                            equal, text(QStringLiteral(", JetInValue) FROM ")), values, text(QStringLiteral(" AS JetInValues)"))}),
                negated ? lNot : lAtom};
    }

    // left In (items) (of the comparison n).
    template <typename NumberSide>
    Expr inList(const Node &n, const ComparisonStep &step, const Expr &left, const Node &leftNode, bool compared,
                NumberSide &&numberSide)
    {
        std::vector<Expr> items;
        for (const Node *item : step.operands)
            items.push_back(asValue(write(*item)));
        // A list of items of more than one kind against a value that is no number: the texts in
        // one In, the numbers in another (the value as a number), and each item that needs a form
        // of its own (a date text, a text of digits against a value the row tells, a sum) compared
        // alone as "=" compares it.
        // Against a number with an item declared a text that a Null value leaves unread, each item
        // compared alone as "=" compares it.
        const bool eachAlone = !compared && condition::isNumber(leftNode)
            && std::any_of(step.operands.cbegin(), step.operands.cend(),
                           [&](const Node *item) { return conversionOf(leftNode, *item) == Conversion::RunTime; });
        if (!compared && (!condition::isNumber(leftNode) || eachAlone)) {
            std::vector<size_t> texts, numbers, rowNumbers, storedDates, sums, dateTexts, runTime, alone;
            std::vector<Conversion> conversions(items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                const Conversion c = conversionOf(leftNode, *step.operands[i]);
                conversions[i] = c;
                if (eachAlone || isMixedValue(leftNode) || isMixedValue(*step.operands[i]))
                    alone.push_back(i);   // of the kind of the branch the row takes: as "=" compares it
                else if (comparesPlainly(c) && !isLiteral(*step.operands[i]) && !condition::isNumber(*step.operands[i]))
                    alone.push_back(i);   // a value of the row: compared as "=" compares it
                else if (comparesPlainly(c))
                    (condition::isNumber(*step.operands[i]) ? numbers : texts).push_back(i);
                else if (c == Conversion::RightStoredDate)
                    storedDates.push_back(i);
                else if (c == Conversion::Sums)
                    sums.push_back(i);
                else if (c == Conversion::RightDate)
                    dateTexts.push_back(i);
                else if (c == Conversion::RunTime && condition::isNumber(*step.operands[i]))
                    rowNumbers.push_back(i);   // a number of the row against a value that may be a text
                else if (c == Conversion::RunTime && !isDeclaredText(*step.operands[i]))
                    runTime.push_back(i);   // (an item declared a text is compared alone, as "=" compares it)
                else
                    alone.push_back(i);
            }
            if (!storedDates.empty() || !sums.empty() || !dateTexts.empty() || !runTime.empty() || !alone.empty()
                || !rowNumbers.empty() || (!texts.empty() && !numbers.empty())) {
                std::vector<Span> parts;
                bool firstUse = true;
                const auto value = [&] {
                    Expr v = firstUse ? left : again(left);
                    firstUse = false;
                    return v;
                };
                const auto itemList = [&](const std::vector<size_t> &of, const auto &itemSql) {
                    Span out = text(QStringLiteral(" IN ("));
                    for (size_t i = 0; i < of.size(); ++i) {
                        const Span item = itemSql(of[i]);
                        out = m_sql.join({out, text(i == 0 ? QString() : QStringLiteral(", ")), item});
                    }
                    return m_sql.join(out, text(QStringLiteral(")")));
                };
                const auto asWritten = [&](size_t i) { return items[i].sql; };
                const auto oneCall = [&](const QString &function, std::vector<Span> args) {
                    args.insert(args.begin(), asValue(value()).sql);
                    int levels = 0;
                    parts.push_back(manyArguments(function, std::move(args), &levels));
                    if (m_peak + levels > MaxConditionNesting)
                        deeper();
                    m_peak = std::max(m_peak, n.depth + levels);
                };
                if (!texts.empty()) {
                    const Span v = caseBlind(value()).sql;
                    parts.push_back(m_sql.join(v, itemList(texts, asWritten)));
                }
                if (!numbers.empty()) {
                    const Span v = asNumber(value(), leftNode).sql;
                    parts.push_back(m_sql.join(v, itemList(numbers, asWritten)));
                }
                // Numbers of the row where the numbers stand (before the items compared alone), each
                // against the value as "=" compares them: a Null on either side Null before a text is
                // read as a number. A value declared a text is a text whatever it looks like.
                const auto asTheRowCompares = [&](const std::vector<size_t> &of) {
                    if (of.empty())
                        return;
                    std::vector<Span> args;
                    for (const size_t i : of)
                        args.push_back(asValue(items[i]).sql);
                    oneCall(isDeclaredText(leftNode) ? QStringLiteral("JetInOfText") : QStringLiteral("JetIn"), std::move(args));
                };
                asTheRowCompares(rowNumbers);
                // Date texts against a column declared a date: the dates as stored, in one In.
                if (!storedDates.empty()) {
                    const Span v = operand(value(), lEquality);
                    parts.push_back(m_sql.join(v, itemList(storedDates, [&](size_t i) { return storedDate(*step.operands[i]); })));
                }
                // Texts against a sum: both as numbers, in one In.
                if (!sums.empty()) {
                    const Span v = sumSide(value(), leftNode);
                    parts.push_back(m_sql.join(v, itemList(sums, [&](size_t i) { return sumSide(items[i], *step.operands[i]); })));
                }
                // Date texts against a value that may be a date, and texts of digits against a value
                // the row tells, each kind in one call however many (JetDateIn, JetIn).
                if (!dateTexts.empty()) {
                    std::vector<Span> args;
                    for (const size_t i : dateTexts) {
                        args.push_back(items[i].sql);
                        args.push_back(storedDate(*step.operands[i]));
                    }
                    oneCall(QStringLiteral("JetDateIn"), std::move(args));
                }
                for (const size_t i : alone)
                    parts.push_back(comparisonOf(value(), leftNode, QStringLiteral(" = "), lEquality, items[i],
                                                 *step.operands[i], conversions[i]));
                asTheRowCompares(runTime);
                // (every item evaluated, as Jet evaluates them)
                const Span any = parts.size() == 1 ? m_sql.parenthesized(parts[0]) : everyTruth(QStringLiteral("JetAny"), parts);
                return {step.negated ? m_sql.join(text(QStringLiteral("NOT ")), any) : any, step.negated ? lNot : lAtom};
            }
        }
        // The result of the comparison before against items of which one is a text of the row: each
        // item compared alone, so that a Null result is Null before such a text is read as a number.
        if (compared
            && std::any_of(step.operands.cbegin(), step.operands.cend(), [](const Node *e) { return mayBeText(*e); })) {
            std::vector<Span> each;
            for (size_t i = 0; i < items.size(); ++i) {
                const Node &item = *step.operands[i];
                const Expr value = i == 0 ? left : again(left);
                each.push_back(comparisonOf(value, n, QStringLiteral(" = "), lEquality, items[i], item, afterComparison(item)));
            }
            // (every item evaluated, as Jet evaluates them)
            const Span any = each.size() == 1 ? m_sql.parenthesized(each[0]) : everyTruth(QStringLiteral("JetAny"), each);
            return {step.negated ? m_sql.join(text(QStringLiteral("NOT ")), any) : any, step.negated ? lNot : lAtom};
        }
        // With a number on either side, every side compares as a number (see "=").
        const bool numbers = compared || condition::isNumber(leftNode)
            || std::any_of(step.operands.cbegin(), step.operands.cend(), [](const Node *e) { return condition::isNumber(*e); });
        const Span l = numberSide(numbers);
        Span list = text(QStringLiteral("("));
        for (size_t i = 0; i < items.size(); ++i) {
            const Span item = numbers && !isNumber(items[i]) ? asNumber(items[i], *step.operands[i]).sql : items[i].sql;
            list = m_sql.join({list, text(i == 0 ? QString() : QStringLiteral(", ")), item});
        }
        list = m_sql.join(list, text(QStringLiteral(")")));
        const QString no = step.negated ? QStringLiteral(" NOT") : QString();
        return {m_sql.join({l, text(no + QStringLiteral(" IN ")), list}), lEquality};
    }

    // Numbers add as numbers; anything that may be a date, or a text, goes through the database's
    // own addition (JetAdd, JetSubtract, JetSum for a longer run), which knows dates.
    Expr sum(const Node &n, bool carry)
    {
        // the terms computed exactly: each fixed-point one passed on exactly
        const size_t exactCount = isFixedPointRun(n) ? n.operands.size() : fixedPointHead(n);
        std::vector<Expr> terms{asValue(write(*n.operands[0], exactCount > 0))};
        const int peakBefore = m_peak;
        m_peak = n.depth;
        for (size_t i = 1; i < n.operands.size(); ++i)
            terms.push_back(asValue(write(*n.operands[i], i < exactCount)));
        std::vector<const Node *> ops(n.operands.cbegin(), n.operands.cend());
        std::vector<bool> plus = n.plus;
        // A run that begins with fixed-point values and goes on with values of other kinds: that
        // beginning computed exactly, as the same values in parentheses are, the rest added to it.
        Node exactHead(NodeKind::Sum, n.depth);
        if (const size_t head = fixedPointHead(n); head >= 2 && head < ops.size()) {
            std::vector<int> exactOps;
            for (size_t i = 0; i + 1 < head; ++i)
                exactOps.push_back(plus[i] ? 1 : 2);
            std::vector<Expr> exactTerms;
            for (size_t i = 0; i < head; ++i)
                exactTerms.push_back(sumOperand(terms[i], *ops[i]));
            const int peak = m_peak;
            terms.erase(terms.begin() + 1, terms.begin() + qsizetype(head));
            terms[0] = exactRun(std::move(exactTerms), exactOps, peak, peak);
            exactHead.type = JetType::Decimal;
            ops.erase(ops.begin() + 1, ops.begin() + qsizetype(head));
            ops[0] = &exactHead;
            plus.erase(plus.begin(), plus.begin() + qsizetype(head - 1));
        }
        const bool joins = std::all_of(plus.cbegin(), plus.cend(), [](bool p) { return p; });
        // A value of the kind of the branch the row takes plus a text: its tag tells JetAdd where
        // the row's value is a text, joined with the other, and where it is another kind. The sum
        // is a text where both are, else of the other kind (isMixedValue).
        if (isMixedValue(n) && terms.size() == 2) {
            const Span tag = textsTag(terms, ops);
            for (size_t i = 0; i < 2; ++i)
                terms.push_back(isMixedValue(*ops[i]) ? Expr{terms[i].textTag} : Expr{text(QStringLiteral("1"))});
            m_peak = std::max(peakBefore, m_peak);
            Expr e = call(QStringLiteral("JetAdd"), terms);
            e.textTag = tag;
            return e;
        }
        const bool textsAlone = std::all_of(ops.cbegin(), ops.cend(), [](const Node *t) { return t->type == JetType::Text; });
        if (terms.size() > 2 && !isFixedPointRun(n) && !isPlainSum(n) && !(joins && textsAlone && terms.size() <= FlatRun))
            return stepwiseRun(n, ops, plus, std::move(terms), peakBefore);
        // "+" over texts alone joins them (Null where one is), whatever they look like.
        if (joins && terms.size() <= FlatRun && textsAlone) {
            Span s = operand(terms[0], lConcat);
            for (size_t i = 1; i < terms.size(); ++i)
                s = m_sql.join({s, text(QStringLiteral(" || ")), operand(terms[i], lConcat + 1)});
            m_peak = std::max(peakBefore, m_peak);
            return {s, lConcat};
        }
        // Beside a number or a date, and with "-", a value declared a text is the number it reads
        // as, whatever it looks like.
        if (!joins || std::any_of(ops.cbegin(), ops.cend(), [](const Node *t) {
                return condition::isNumber(*t) || t->type == JetType::Date;
            }))
            for (size_t i = 0; i < terms.size(); ++i)
                terms[i] = sumOperand(terms[i], *ops[i]);
        const int peak = m_peak;
        m_peak = std::max(peakBefore, peak);
        if (isFixedPointRun(n)) {
            std::vector<int> exactOps;
            for (const bool p : plus)
                exactOps.push_back(p ? 1 : 2);
            return exactRun(std::move(terms), exactOps, peakBefore, peak, carry);
        }
        // A run that may pass the largest number takes its steps one by one (JetSum): an overflow
        // at its step, before a Null further on.
        if (isPlainSum(n) && mayOverflow(n) && terms.size() > 2) {
            std::vector<int> steps;
            for (const bool p : plus)
                steps.push_back(p ? 1 : -1);
            return runCall(QStringLiteral("JetSum"), std::move(terms), steps, peakBefore, peak);
        }
        if (isPlainSum(n)) {
            Span s = operand(terms[0], lAdditive);
            for (size_t i = 1; i < terms.size(); ++i)
                s = m_sql.join({s, text(plus[i - 1] ? QStringLiteral(" + ") : QStringLiteral(" - ")),
                                operand(terms[i], lAdditive + 1)});
            if (mayOverflow(n)) {
                addLevels(peakBefore, 3);
                return finite(s);
            }
            return {s, lAdditive};
        }
        return call(plus[0] ? QStringLiteral("JetAdd") : QStringLiteral("JetSubtract"), terms);
    }

    // A value that stands for one of the kinds a branch tells: Null where the value is, else kind.
    Span nullOr(const Expr &e, const QString &kind)
    {
        return m_sql.join({text(QStringLiteral("CASE WHEN (")), m_sql.copy(e.sql),
                           text(QStringLiteral(") IS NULL THEN NULL ELSE ") + kind + QStringLiteral(" END"))});
    }

    // The tag of "+" over texts and values of the kind of the branch the row takes (ops): 1 where
    // every part is a text, 0 where one is of another kind, Null where one is Null (as the sum is).
    Span textsTag(const std::vector<Expr> &terms, const std::vector<const Node *> &ops)
    {
        Span tag = text(QStringLiteral("("));
        for (size_t i = 0; i < terms.size(); ++i) {
            const Span part = isMixedValue(*ops[i]) ? m_sql.copy(terms[i].textTag)
                            : isLiteral(*ops[i])    ? text(QStringLiteral("1"))
                                                    : nullOr(terms[i], QStringLiteral("1"));
            tag = m_sql.join({tag, text(i == 0 ? QString() : QStringLiteral(" * ")), part});
        }
        return m_sql.join(tag, text(QStringLiteral(")")));
    }

    // A run of three or more terms that may be dates or texts: one JetSum over the run (as long
    // as the database would read as a tree of that depth too), each step told as the two sides
    // would be written alone (sum() above), so that the run gives what the same additions one by
    // one in parentheses give: texts joined before a number is added are the number the joined
    // text reads as, and a term is converted only where its own step wants it. While texts and
    // values of the kind of the branch the row takes alone are joined, JetSum keeps whether the
    // sum so far is a text (steps 8 and 9, and 3 where a number or a date follows); after that the
    // sum is of the kind sumType gives.
    Expr stepwiseRun(const Node &n, const std::vector<const Node *> &ops, const std::vector<bool> &plus,
                       std::vector<Expr> terms, int peakBefore)
    {
        const auto textLike = [](const Node &t) { return isMixedValue(t) || t.type == JetType::Text; };
        const auto numberOrDate = [](JetType t) { return isNumberKind(t) || t == JetType::Date; };
        const Node &first = *ops[0];
        // The run's own tag, where it is of two kinds in its turn (before the steps take the tags).
        const Span runTag = isMixedValue(n) ? textsTag(terms, ops) : Span();
        bool tagsRead = false;
        // A side's tag as JetAdd takes it: a value of the branch the row takes its own, a text 1.
        const auto tagOf = [&](const Expr &e, const Node &node) -> Span {
            if (!isMixedValue(node))
                return text(QStringLiteral("1"));
            tagsRead = true;
            return m_sql.join({text(QStringLiteral("ifnull(")), e.textTag, text(QStringLiteral(", 0)"))});
        };
        JetType sofar = valueType(first);
        bool joining = textLike(first);   // texts and such values alone joined so far
        std::vector<Span> steps;
        for (size_t i = 1; i < terms.size(); ++i) {
            const Node &t = *ops[i];
            const bool p = plus[i - 1];
            if (p && joining && textLike(t)) {
                // a text beside a text or a value of the branch the row takes: JetAdd told which is a text
                steps.push_back(i == 1 ? m_sql.join({text(QStringLiteral("(4 + 2 * ")), tagOf(terms[0], first), text(QStringLiteral(" + ")),
                                                     tagOf(terms[i], t), text(QStringLiteral(")"))})
                                       : m_sql.join({text(QStringLiteral("(8 + ")), tagOf(terms[i], t), text(QStringLiteral(")"))}));
            } else if (!p || numberOrDate(i == 1 ? first.type : sofar) || numberOrDate(t.type)) {
                // beside a number or a date, and with "-", a text is the number it reads as
                if (i == 1)
                    terms[0] = sumOperand(terms[0], first);
                terms[i] = sumOperand(terms[i], t);
                const int step = i > 1 && joining ? 3 : 1;
                steps.push_back(text(QString::number(p ? step : -step)));
                joining = false;
            } else {
                steps.push_back(text(QStringLiteral("1")));
                joining = false;
            }
            sofar = sumType(sofar, p, valueType(t));
        }
        if (tagsRead)
            addLevels(m_peak, 2);   // a tag in ifnull, in parentheses
        const int peak = m_peak;
        m_peak = std::max(peakBefore, peak);
        Expr e = runCall(QStringLiteral("JetSum"), std::move(terms), std::move(steps), peakBefore, peak);
        e.textTag = runTag;
        return e;
    }

    // A run of "+" and "-" or of "*" and "/" over fixed-point values, computed exactly (JetExact):
    // the terms with the operator before each (1 "+", 2 "-", 3 "*", 4 "/"). carry: for a run around
    // it, the exact decimal it gives (JetDecimal).
    Expr exactRun(std::vector<Expr> terms, const std::vector<int> &ops, int peakBefore, int peak, bool carry = false)
    {
        return runCall(carry ? QStringLiteral("JetDecimal") : QStringLiteral("JetExact"), std::move(terms), ops, peakBefore, peak);
    }

    // function(first, op, term, op, term, ...): a run as one call of the condition's own, in packs
    // when long (manyArguments).
    Expr runCall(const QString &function, std::vector<Expr> terms, const std::vector<int> &ops, int peakBefore, int peak)
    {
        std::vector<Span> steps;
        for (const int op : ops)
            steps.push_back(text(QString::number(op)));
        return runCall(function, std::move(terms), std::move(steps), peakBefore, peak);
    }
    Expr runCall(const QString &function, std::vector<Expr> terms, std::vector<Span> ops, int peakBefore, int peak)
    {
        std::vector<Span> args{terms[0].sql};
        for (size_t i = 1; i < terms.size(); ++i) {
            args.push_back(ops[i - 1]);
            args.push_back(terms[i].sql);
        }
        int levels = 0;
        const Span s = manyArguments(function, std::move(args), &levels);
        if (peak + levels > MaxConditionNesting)
            deeper();
        m_peak = std::max(peakBefore, peak + levels);
        return {s, lAtom, true};
    }

    // A run of "\" or of Mod, left to right: Jet rounds both sides to whole numbers first (halves to
    // the even one), which the database's own operators do not; each operator is a call around
    // what stands before it.
    Expr wholeNumberRun(const Node &n, const QString &function)
    {
        Expr e = writeFactor(*n.operands[0]);
        const int peakBefore = m_peak;
        m_peak = n.depth;
        for (size_t i = 1; i < n.operands.size(); ++i) {
            const Expr r = writeFactor(*n.operands[i]);
            e = call(function, {e, r});
            e.number = true;
        }
        // The first operand stands in every call, the last in a second argument (five levels).
        addLevels(peakBefore, 3 * int(n.operands.size() - 1) + 3);
        return e;
    }

    // "*" over numbers (a date its serial number, a text the number it reads as) stays the
    // database's, a long run one call (JetProduct); "/" divides without cutting off the fraction
    // and stops the condition on a division by zero (JetDivide), a call around what stands before it.
    Expr product(const Node &n, bool carry)
    {
        const bool exact = isFixedPointRun(n);
        Expr e = writeFactor(*n.operands[0], exact);
        const int peakBefore = m_peak;
        m_peak = n.depth;
        if (exact) {
            std::vector<Expr> terms{asValue(e)};
            std::vector<int> ops;
            for (size_t i = 1; i < n.operands.size(); ++i) {
                terms.push_back(asValue(writeFactor(*n.operands[i], true)));
                ops.push_back(n.plus[i - 1] ? 3 : 4);
            }
            const int peak = m_peak;
            m_peak = std::max(peakBefore, peak);
            return exactRun(std::move(terms), ops, peakBefore, peak, carry);
        }
        int calls = 0;
        int packs = 0;
        std::vector<Expr> factors{e};
        const auto productOf = [&]() -> Expr {
            if (factors.size() == 1)
                return factors[0];
            // A factor that may be a text, or a product that may pass the largest number, goes to
            // the product's own function, which takes its steps one by one: a Null on either side of
            // a step before a text that reads as no number, an overflow before a Null further on.
            const bool texts = std::any_of(factors.cbegin(), factors.cend(), [](const Expr &f) { return f.pending || !isNumber(f); });
            if (factors.size() <= FlatRun && !texts && !mayOverflow(n)) {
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
        for (size_t i = 1; i < n.operands.size(); ++i) {
            if (n.plus[i - 1]) {
                factors.push_back(writeFactor(*n.operands[i]));
            } else {
                const Expr left = productOf();
                const Expr r = writeFactor(*n.operands[i]);
                factors = {call(QStringLiteral("JetDivide"), {left, r})};
                ++calls;
            }
        }
        e = productOf();
        // JetProduct stops with Overflow itself, JetDivide too: each call a level of its own
        addLevels(peakBefore, (calls > 0 ? 3 * calls + 3 : 0) + packs);
        return e;
    }

    // A run of the database's own arithmetic that stops with Overflow (6) past the largest number.
    Expr finite(Span s)
    {
        return {m_sql.join({text(QStringLiteral("JetFinite(")), s, text(QStringLiteral(")"))}), lAtom, true};
    }

    // A run of "^", left to right.
    Expr power(const Node &n)
    {
        Expr e = writeFactor(*n.operands[0]);
        const int peakBefore = m_peak;
        m_peak = n.depth;
        for (size_t i = 1; i < n.operands.size(); ++i) {
            const Expr r = writeFactor(*n.operands[i]);
            e = call(QStringLiteral("JetPower"), {e, r});
        }
        addLevels(peakBefore, 3 * int(n.operands.size() - 1) + 3);
        return e;
    }

    // A call of one of the functions written in a form of their own (isJetFunction) over its
    // written arguments.
    Expr jetCall(const QString &upper, const Node &n, const std::vector<Expr> &args)
    {
        std::vector<bool> used(args.size(), false);
        const auto put = [&](const std::vector<CallPart> &parts, int level) {
            Span out;
            for (const CallPart &p : parts) {
                if (p.arg >= 0) {
                    const size_t i = size_t(p.arg);
                    const Span arg = used[i] ? m_sql.copy(args[i].sql) : args[i].sql;
                    used[i] = true;
                    out = m_sql.join(out, args[i].level < lConcat ? m_sql.parenthesized(arg) : arg);
                } else if (p.arg == -2) {
                    out = m_sql.join(out, m_sql.param(p.text));
                } else {
                    out = m_sql.join(out, text(p.text));
                }
            }
            return Expr{out, level};
        };
        if (upper == QStringLiteral("DATE"))   // stored dates carry their time, 00:00:00 for a date alone
            return put({{QStringLiteral("date('now', 'localtime') || ' 00:00:00'")}}, lConcat);
        if (upper == QStringLiteral("NOW"))
            return put({{QStringLiteral("datetime('now', 'localtime')")}}, lAtom);
        if (upper == QStringLiteral("LEFT") || upper == QStringLiteral("RIGHT")) {
            // Parts of a text compare without case, as the text itself does, and are cut at the
            // characters its comparisons count ("ｶﾞ" is one).
            return put({{upper == QStringLiteral("LEFT") ? QStringLiteral("JetLeft(") : QStringLiteral("JetRight(")},
                        {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1}, {QStringLiteral(") COLLATE CaseBlind")}},
                       lCollate);
        }
        if (upper == QStringLiteral("INSTR")) {
            // Text compares without case, as everywhere in the system; the search runs as the
            // condition's own function, within the time limit.
            if (args.size() == 2)
                return put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                            {QStringLiteral(")")}}, lAtom);
            if (args.size() == 3)
                return put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                            {QStringLiteral(", ")}, {QString(), 2}, {QStringLiteral(")")}}, lAtom);
            return put({{QStringLiteral("JetInStr(")}, {QString(), 0}, {QStringLiteral(", ")}, {QString(), 1},
                        {QStringLiteral(", ")}, {QString(), 2}, {QStringLiteral(", ")}, {QString(), 3},
                        {QStringLiteral(")")}}, lAtom);
        }
        if (upper == QStringLiteral("YEAR") || upper == QStringLiteral("MONTH") || upper == QStringLiteral("DAY")) {
            // Of a stored date, a date text ("2003/01/31") or a serial number.
            const QString function = upper == QStringLiteral("YEAR") ? QStringLiteral("JetYear(")
                                   : upper == QStringLiteral("MONTH") ? QStringLiteral("JetMonth(") : QStringLiteral("JetDay(");
            return put({{function}, {QString(), 0}, {QStringLiteral(")")}}, lAtom);
        }
        if (upper == QStringLiteral("ISNULL"))   // True is -1, as Yes/No columns hold it
            return put({{QStringLiteral("-(")}, {QString(), 0}, {QStringLiteral(" IS NULL)")}}, lAtom);
        if (upper == QStringLiteral("VAL"))   // the leading number, blanks inside it skipped
            return put({{QStringLiteral("JetVal(")}, {QString(), 0}, {QStringLiteral(")")}}, lAtom);
        // Format, with a date pattern (the reader has taken no other)
        return put(formatPieces(n.operands[1]->token->text), lConcat);
    }

    // A call of a function of Jet's (FunctionRule) over its written arguments.
    // carry: of a fixed-point value, for an exact run (write): the values it gives passed on exactly,
    // Abs, Int, Fix and Round of the exact decimal giving one; Sum, Min and Max over rows of one
    // (JetExactSum, JetExactMax, JetExactMin) take each row's value exactly in any case, and give
    // the decimal where carried.
    Expr call(const Node &n, bool carry = false)
    {
        if (n.star)
            return {text(QStringLiteral("count(*)"))};
        const QString upper = n.name.toUpper();
        std::vector<Expr> args;
        const int peakBefore = m_peak;
        m_peak = n.depth;
        const std::vector<const Node *> kept = keptOf(n);
        const bool overRows = upper == QStringLiteral("SUM") || upper == QStringLiteral("MIN") || upper == QStringLiteral("MAX");
        const bool exactOverRows = overRows && isFixedPoint(n);
        const bool passesOn = (carry && !overRows) || exactOverRows;
        const bool numberFormat = upper == QStringLiteral("FORMAT") && !numberPattern(n.operands[1]->token->text).isEmpty();
        for (size_t i = 0; i < n.operands.size(); ++i) {
            const Node *a = n.operands[i];
            // (an argument wanted as a text, or formatted as a number, passed on exactly, for every
            // digit of its text)
            args.push_back(write(*a, (passesOn && std::find(kept.cbegin(), kept.cend(), a) != kept.cend())
                                         || wantOf(*n.rule, i, n.operands.size()) == Want::Text || (numberFormat && i == 0)));
        }
        // CDec and CCur of a text (a literal, a value declared one) read every digit it has: the
        // text as it is, told so by their second argument.
        const bool ofText = (upper == QStringLiteral("CDEC") || upper == QStringLiteral("CCUR"))
            && n.operands[0]->type == JetType::Text && args[0].textTag.isEmpty();
        // An argument converted goes in a call of its own: three levels deeper.
        int converting = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            const Want wanted = wantOf(*n.rule, i, args.size());
            if (conversionTo(*n.operands[i], wanted) != Convert::AsIs)
                converting = 3;
            if (ofText && conversionTo(*n.operands[i], wanted) != Convert::Mismatch)
                continue;
            args[i] = converted(asValue(args[i]), *n.operands[i], wanted);
        }
        if (ofText)
            args.push_back({text(carry ? QStringLiteral("3") : QStringLiteral("1"))});
        // The tag of a value of branches of mixed kinds stands a level or two deeper than the value.
        addLevels(peakBefore, isMixedValue(n) ? std::max(converting, 3) : converting);
        const QString sqlName = QString::fromLatin1(n.rule->sql);
        const Span tag = isMixedValue(n) && !branchesOf(n).empty() ? branchingTag(n, upper, args) : Span();
        if (numberFormat) {
            // A number pattern: the value as a number (a date its serial number), a fixed-point one
            // as the exact decimal it is.
            const Expr value = isFixedPoint(*n.operands[0]) ? call(QStringLiteral("JetExactOf"), {args[0]})
                                                            : converted(args[0], *n.operands[0], Want::Number);
            return call(QStringLiteral("JetFormatNumber"), {value, Expr(m_sql.param(numberPattern(n.operands[1]->token->text)))});
        }
        if (upper == QStringLiteral("SWITCH") || upper == QStringLiteral("CHOOSE")) {
            // Switch: the value of the first condition that is true; Choose: the value the whole part
            // of the index counts to. Null where none is.
            const bool choose = upper == QStringLiteral("CHOOSE");
            Span s = text(choose ? QStringLiteral("CASE JetFix(") : QStringLiteral("CASE"));
            if (choose)
                s = m_sql.join({s, args[0].sql, text(QStringLiteral(")"))});
            for (size_t i = choose ? 1 : 0; i + (choose ? 0 : 1) < args.size(); i += choose ? 1 : 2) {
                const Span when = choose ? text(QString::number(i)) : args[i].sql;
                const Span then = choose ? args[i].sql : args[i + 1].sql;
                s = m_sql.join({s, text(QStringLiteral(" WHEN ")), when, text(QStringLiteral(" THEN ")), then});
            }
            Expr e{m_sql.join(s, text(QStringLiteral(" END")))};
            e.textTag = tag;
            return e;
        }
        if (upper == QStringLiteral("FORMAT")) {
            // The value formatted is a date: a number its serial number, a text read as a date.
            std::vector<Expr> date{args[0]};
            if (n.operands[0]->type == JetType::Text)
                date.push_back({text(QStringLiteral("1"))});   // a text read as a text is, as dates are wanted
            else if (!args[0].textTag.isEmpty())
                date.push_back({args[0].textTag});
            args[0] = call(QStringLiteral("JetDateOf"), date);
            return jetCall(upper, n, args);
        }
        if (upper == QStringLiteral("ISDATE") && n.operands[0]->type == JetType::Text)
            return call(QStringLiteral("JetIsDateText"), args);   // a text is a date when it reads as one
        if (upper == QStringLiteral("ISDATE") && !args[0].textTag.isEmpty())
            return call(QStringLiteral("JetIsDate"), {args[0], {args[0].textTag}});   // as the branch the row takes
        if (isJetFunction(upper))
            return jetCall(upper, n, args);
        if (exactOverRows) {
            // added and ordered exactly, as Jet adds and orders its decimals
            const QString function = upper == QStringLiteral("SUM") ? QStringLiteral("JetExactSum")
                                   : upper == QStringLiteral("MAX") ? QStringLiteral("JetExactMax") : QStringLiteral("JetExactMin");
            return call(function, {args[0], Expr{text(carry ? QStringLiteral("1") : QStringLiteral("0"))}});
        }
        if (upper == QStringLiteral("MID")) {
            // Len, Left, Right and Mid read Jet's text of a value (a date "2003/01/31") and count the
            // characters the comparisons count.
            return caseBlind(call(sqlName, args));
        }
        if ((upper == QStringLiteral("MAX") || upper == QStringLiteral("MIN")) && !condition::isNumber(*n.operands[0])) {
            // The largest and the smallest text as the condition's comparisons order texts; of what
            // may be a date, dates in the order of their serial numbers (JetOrder).
            if (!args[0].textTag.isEmpty()) {
                // Of a value of the kind of the branch the row takes: each value ordered as its own
                // kind (JetMax, JetMin), the one chosen keeping its kind (its tag, JetMaxKind, JetMinKind).
                const QString function = upper == QStringLiteral("MAX") ? QStringLiteral("JetMax") : QStringLiteral("JetMin");
                const Expr second = again(args[0]);
                Expr e = call(function, {args[0], Expr{args[0].textTag}});
                e.textTag = call(function + QStringLiteral("Kind"), {second, Expr{second.textTag}}).sql;
                return e;
            }
            if (n.operands[0]->type == JetType::Text) {
                args[0] = caseBlind(args[0]);
            } else {
                args[0] = {m_sql.join(operand(asValue(args[0]), lCollate), text(QStringLiteral(" COLLATE JetOrder"))), lCollate};
            }
            return call(sqlName, args);
        }
        if (upper == QStringLiteral("IIF")) {
            Expr e{m_sql.join({text(QStringLiteral("CASE WHEN ")), args[0].sql, text(QStringLiteral(" THEN ")),
                               args[1].sql, text(QStringLiteral(" ELSE ")), args[2].sql, text(QStringLiteral(" END"))})};
            e.textTag = tag;
            return e;
        }
        // Str's number, CBool's value and String's character: a text is a text, whatever it looks like.
        const bool textOfItsOwn = upper == QStringLiteral("STR") || upper == QStringLiteral("CBOOL");
        if ((textOfItsOwn && n.operands[0]->type == JetType::Text)
            || (upper == QStringLiteral("STRING") && n.operands[1]->type == JetType::Text))
            args.push_back({text(QStringLiteral("1"))});
        else if (textOfItsOwn && !args[0].textTag.isEmpty())
            args.push_back({args[0].textTag});
        else if (upper == QStringLiteral("STRING") && !args[1].textTag.isEmpty())
            args.push_back({args[1].textTag});
        if (upper == QStringLiteral("NZ") && args.size() == 1)
            args.push_back({text(QStringLiteral("''"))});   // in a query a Null without a replacement is the empty text
        if (upper == QStringLiteral("ROUND") && isFixedPoint(n)) {
            // a fixed-point value rounds as the exact decimal it is (2.675 to 2.68), not as its double
            if (args.size() == 1)
                args.push_back({text(QStringLiteral("0"))});
            args.push_back({text(QStringLiteral("1"))});
        }
        if ((upper == QStringLiteral("FIRST") || upper == QStringLiteral("LAST")) && !args[0].textTag.isEmpty()) {
            // the value of the first or last row keeps its kind: the tag of the same row
            Expr e = call(sqlName, {args[0]});
            e.textTag = call(sqlName, {Expr{args[0].textTag}}).sql;
            return e;
        }
        Expr e = call(sqlName, args);
        e.textTag = tag;
        return e;
    }

    // The tag (Expr::textTag) of a value of branches of mixed kinds (IIf, Nz, Switch, Choose, named
    // upper) over its written arguments: the branch's own tag chosen as the value is chosen. Each
    // condition and each branch is copied once, so the tag grows as the value does, nested or not.
    Span branchingTag(const Node &n, const QString &upper, const std::vector<Expr> &args)
    {
        // A branch's tag: its own where it has one; else 1 for a text (a value declared one, a text
        // literal), 0 for any other, Null where the branch is (what Nz looks at).
        const auto branch = [&](size_t i) -> Span {
            const Node &b = *n.operands[i];
            if (!args[i].textTag.isEmpty())
                return args[i].textTag;
            if (b.kind == NodeKind::Null)
                return text(QStringLiteral("NULL"));
            const QString kind = b.type == JetType::Text ? QStringLiteral("1") : QStringLiteral("0");
            if (isLiteral(b) || b.kind == NodeKind::True || b.kind == NodeKind::False)
                return text(kind);
            return nullOr(args[i], kind);
        };
        if (upper == QStringLiteral("IIF"))
            return m_sql.join({text(QStringLiteral("CASE WHEN ")), m_sql.copy(args[0].sql), text(QStringLiteral(" THEN ")),
                               branch(1), text(QStringLiteral(" ELSE ")), branch(2), text(QStringLiteral(" END"))});
        if (upper == QStringLiteral("NZ")) {
            // the first where it is not Null; a Null without a replacement the empty text (a literal)
            const Span second = args.size() > 1 ? branch(1) : text(QStringLiteral("0"));
            return m_sql.join({text(QStringLiteral("ifnull(")), branch(0), text(QStringLiteral(", ")), second,
                               text(QStringLiteral(")"))});
        }
        const bool choose = upper == QStringLiteral("CHOOSE");
        Span s = choose ? m_sql.join({text(QStringLiteral("CASE JetFix(")), m_sql.copy(args[0].sql), text(QStringLiteral(")"))})
                        : text(QStringLiteral("CASE"));
        for (size_t i = choose ? 1 : 0; i + (choose ? 0 : 1) < args.size(); i += choose ? 1 : 2) {
            const Span when = choose ? text(QString::number(i)) : m_sql.copy(args[i].sql);
            s = m_sql.join({s, text(QStringLiteral(" WHEN ")), when, text(QStringLiteral(" THEN ")), branch(choose ? i : i + 1)});
        }
        return m_sql.join(s, text(QStringLiteral(" END")));
    }

    // A subquery, translated as the condition is: names, functions, comparisons and grouping without
    // regard to case, width or kana type. Standing for one value, more than one row stops the
    // condition (JetOneRow over the number of its rows; of DISTINCT rows counted once they are
    // distinct, in a query around the subquery, their texts compared as the condition compares them).
    // withTag: a subquery after In whose first value stands with its tag (as JetInValue and
    // JetInKind; declaredTextFlag where it has none).
    // valueAs: a subquery after In whose values compare with the value before it as numbers: the
    // first value as a number (RightAsNumber, Sums: as "=" makes one of it).
    // carry: standing for one fixed-point value, for an exact run (write), or after In compared
    // exactly (withTag): that value passed on exactly.
    Expr subquery(const Node &n, bool withTag = false, Conversion valueAs = Conversion::Same, bool carry = false)
    {
        const SubqueryParts &q = *n.subquery;
        Span s = text(QStringLiteral("(SELECT "));
        if (q.distinct)
            s = m_sql.join(s, text(QStringLiteral("DISTINCT ")));
        Span oneValue;   // countAfterDistinct: the name of the value counted
        Span valueTag;   // the tag of a value of the kind of the branch its row takes (Max over one)
        for (size_t i = 0; i < q.items.size(); ++i) {
            const bool first = i == 0;
            if (!first)
                s = m_sql.join(s, text(QStringLiteral(", ")));
            const SubqueryParts::Item &item = q.items[i];
            if (!item.value) {
                s = m_sql.join(s, text(QStringLiteral("*")));
                continue;
            }
            const Expr e = write(*item.value, carry && first && ((q.scalar && !q.countAfterDistinct) || withTag));
            if (withTag && first) {
                s = m_sql.join({s, asValue(e).sql, text(QStringLiteral(" AS JetInValue, ")), declaredTextFlag(e, *item.value),
                                text(QStringLiteral(" AS JetInKind"))});
                continue;
            }
            if (first && (valueAs == Conversion::RightAsNumber || valueAs == Conversion::Sums)) {
                s = m_sql.join(s, valueAs == Conversion::Sums ? sumSide(e, *item.value) : asNumber(e, *item.value).sql);
                continue;
            }
            if (q.scalar && first && !q.countAfterDistinct)
                valueTag = e.textTag;
            if (q.countAfterDistinct && first) {
                const Expr v = asValue(e);
                s = m_sql.join(s, isNumber(v) ? v.sql : caseBlind(v).sql);
                oneValue = text(item.alias.isEmpty() ? QStringLiteral("JetOneValue") : item.alias);
                s = m_sql.join({s, text(QStringLiteral(" AS ")), m_sql.copy(oneValue)});
                continue;
            }
            if (q.scalar && first)
                s = m_sql.join({s, text(QStringLiteral("JetOneRow(count(*) OVER (), ")), asValue(e).sql, text(QStringLiteral(")"))});
            else
                s = m_sql.join(s, e.sql);
            if (!item.alias.isEmpty())
                s = m_sql.join({s, text(QStringLiteral(" AS ")), text(item.alias)});
        }
        Span rest = text(QStringLiteral(" FROM "));   // what follows the values
        for (size_t i = 0; i < q.tables.size(); ++i) {
            if (i)
                rest = m_sql.join(rest, text(QStringLiteral(", ")));
            rest = m_sql.join(rest, text(q.tables[i].name));
            if (!q.tables[i].alias.isEmpty())
                rest = m_sql.join({rest, text(QStringLiteral(" ")), text(q.tables[i].alias)});
        }
        if (q.where) {
            const Expr w = write(*q.where);
            rest = m_sql.join({rest, text(QStringLiteral(" WHERE ")), w.sql});
        }
        if (!q.groupBy.empty()) {
            rest = m_sql.join(rest, text(QStringLiteral(" GROUP BY ")));
            for (size_t i = 0; i < q.groupBy.size(); ++i) {
                if (i)
                    rest = m_sql.join(rest, text(QStringLiteral(", ")));
                const Expr e = write(*q.groupBy[i]);
                rest = m_sql.join(rest, caseBlind(e).sql);   // rows group as their texts compare
            }
        }
        if (q.having) {
            const Expr h = write(*q.having);
            rest = m_sql.join({rest, text(QStringLiteral(" HAVING ")), h.sql});
        }
        rest = m_sql.join(rest, text(QStringLiteral(")")));
        Expr out;
        if (!valueTag.isEmpty()) {
            // The value keeps its kind: its tag the same subquery's over the same rows.
            out.textTag = m_sql.join({text(q.distinct ? QStringLiteral("(SELECT DISTINCT ") : QStringLiteral("(SELECT ")), valueTag,
                                      m_sql.copy(rest)});
        }
        s = m_sql.join(s, rest);
        if (q.countAfterDistinct)
            s = m_sql.join({text(QStringLiteral("(SELECT JetOneRow(count(*) OVER (), ")), oneValue, text(QStringLiteral(") FROM ")),
                            s, text(QStringLiteral(")"))});
        out.sql = s;
        return out;
    }

    SqlChain &m_sql;
    int m_peak = 0;   // the most levels reached since the run being written began
};

}  // namespace

SqlChain::Span writeCondition(const Node &root, SqlChain &sql)
{
    return Writer(sql).write(root).sql;
}

}  // namespace Jorv_DataView::condition
