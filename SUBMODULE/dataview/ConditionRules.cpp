#include "ConditionRules.h"
#include "ConditionFunctions.h"
#include "DeliveryFilter.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Jorv_DataView::condition {

void ColumnTypes::add(const QString &table, const QString &column, const QString &declType)
{
    const QString upper = declType.toUpper();
    JetType type = JetType::Variant;
    switch (dao::declaredType(declType).form) {
    case dao::DeclaredType::Form::Whole:
    case dao::DeclaredType::Form::Exact:
    case dao::DeclaredType::Form::YesNo:
        type = JetType::Number;
        break;
    case dao::DeclaredType::Form::Date:
        type = JetType::Date;
        break;
    case dao::DeclaredType::Form::Other:
        if (upper.contains(QLatin1String("CHAR")) || upper.contains(QLatin1String("TEXT")) || upper.contains(QLatin1String("CLOB")))
            type = JetType::Text;
        else if (upper.contains(QLatin1String("DOUBLE")) || upper.contains(QLatin1String("SINGLE"))
                 || upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("FLOAT")))
            type = JetType::Number;
        break;
    }
    if (dao::declaredType(declType).form == dao::DeclaredType::Form::Exact)
        type = JetType::Decimal;
    const Kind kind{type};
    const QString name = column.toUpper();
    m_types.insert(table.toUpper() + u'.' + name, kind);
    const auto known = m_types.constFind(name);
    m_types.insert(name, known == m_types.cend() || *known == kind ? kind : Kind{});
}

namespace {

// A name as the kinds are kept by: without its brackets, in capitals.
QString plainName(const QString &name)
{
    static const QRegularExpression bracket(QStringLiteral(R"(\[([^\]]*)\])"));
    return QString(name).replace(bracket, QStringLiteral("\\1")).toUpper();
}

}  // namespace

ColumnTypes ColumnTypes::within(const std::vector<SubqueryParts::Table> &tables) const
{
    ColumnTypes scoped = *this;   // the kinds are shared, not copied
    scoped.m_tables = &tables;
    scoped.m_outer = this;
    return scoped;
}

std::optional<ColumnTypes::Kind> ColumnTypes::scopedKindOf(const QString &plain) const
{
    const qsizetype dot = plain.lastIndexOf(u'.');
    for (const ColumnTypes *scope = this; scope && scope->m_tables; scope = scope->m_outer) {
        std::optional<Kind> found;
        for (const SubqueryParts::Table &table : *scope->m_tables) {
            const QString name = plainName(table.name);
            if (dot >= 0) {
                // Table.Column: by the alias where it has one, else by its name.
                if (plainName(table.alias.isEmpty() ? table.name : table.alias) == plain.left(dot))
                    return m_types.value(name + plain.mid(dot), Kind{});
                continue;
            }
            const auto kind = m_types.constFind(name + u'.' + plain);
            if (kind != m_types.cend())
                found = !found || *found == *kind ? *kind : Kind{};
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

ColumnTypes::Kind ColumnTypes::kindOf(const QString &name) const
{
    // The parts of the name without their brackets.
    const QString plain = plainName(name);
    if (m_tables)
        if (const std::optional<Kind> scoped = scopedKindOf(plain))
            return *scoped;
    const auto qualified = m_types.constFind(plain);
    if (qualified != m_types.cend())
        return *qualified;
    // An alias's name, or a name alone: by the column's name.
    const qsizetype dot = plain.lastIndexOf(u'.');
    return m_types.value(dot < 0 ? plain : plain.mid(dot + 1), Kind{});
}

namespace {

// column = literal alone, the literal compared as it is, or the column as a number against a
// number; a value that needs a form of its own (a text against a number column, a date text, a text
// of digits the row compares) is compared alone.
bool isEquality(const Node &n)
{
    if (n.steps.size() != 1 || n.steps[0].kind != ComparisonStep::Compare || n.steps[0].op != QStringLiteral("="))
        return false;
    const Node &left = *n.operands[0], &value = *n.steps[0].operands[0];
    if (!isColumn(left) || !isLiteral(value))
        return false;
    const Conversion c = conversionOf(left, value);
    return c == Conversion::Same || c == Conversion::LeftAsNumber;
}

void assignSubqueryTypes(Node &n, const ColumnTypes &outer)
{
    SubqueryParts &q = *n.subquery;
    const ColumnTypes columns = outer.within(q.tables);
    for (const SubqueryParts::Item &item : q.items)
        if (item.value)
            assignTypes(*item.value, columns);
    if (q.where)
        assignTypes(*q.where, columns);
    for (Node *g : q.groupBy)
        assignTypes(*g, columns);
    if (q.having)
        assignTypes(*q.having, columns);
    // One value: of the kind of its first item (a count is a number).
    if (q.scalar) {
        n.type = q.items.front().value ? valueType(*q.items.front().value) : JetType::Variant;
        n.mayBeDate = !isNumberKind(n.type);
    }
}

// Null, in parentheses or not.
bool isNullLiteral(const Node &n)
{
    return n.kind == NodeKind::Null || (n.kind == NodeKind::Parenthesized && isNullLiteral(*n.operands[0]));
}

// A number, or a value that gives only numbers though its kind is the row's (Max of a whole number,
// Nz of one, a subquery standing for one; a Null among them is of no kind).
bool givesNumbers(const Node &n)
{
    if (isNumber(n))
        return true;
    if (n.kind == NodeKind::Parenthesized)
        return givesNumbers(*n.operands[0]);
    if (n.kind == NodeKind::Subquery)
        return n.subquery->scalar && !n.subquery->items.empty() && n.subquery->items.front().value
            && givesNumbers(*n.subquery->items.front().value);
    if (n.kind != NodeKind::Call || n.type != JetType::Variant)
        return false;
    std::vector<const Node *> kept = keptOf(n);
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Node *t) { return isNullLiteral(*t); }), kept.end());
    return !kept.empty() && std::all_of(kept.cbegin(), kept.cend(), [](const Node *t) { return givesNumbers(*t); });
}

// The operands of a call that stand for its value (Nz's two, Switch's values, Choose's choices, the
// one of Min and Max); none for any other function.
std::vector<const Node *> valuesGiven(const Node &n)
{
    const auto named = [&](const char *name) { return n.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (named("First") || named("Last"))
        return {n.operands.cbegin(), n.operands.cend()};   // the value of one row (not kept fixed-point)
    if (named("IIf") || !n.rule || n.rule->result != JetType::Variant)
        return {};
    return keptOf(n);
}

}  // namespace

std::vector<const Node *> keptOf(const Node &n)
{
    std::vector<const Node *> kept;
    if (n.kind != NodeKind::Call || n.star || !n.rule || n.rule->keeps.first < 0)
        return kept;
    const FunctionRule::Keeps &k = n.rule->keeps;
    for (size_t i = size_t(k.first); i < n.operands.size() && kept.size() < size_t(k.most); i += size_t(k.step))
        kept.push_back(n.operands[i]);
    return kept;
}

std::vector<const Node *> branchesOf(const Node &n)
{
    if (n.kind != NodeKind::Call || n.star)
        return {};
    if (n.name.compare(QLatin1String("IIf"), Qt::CaseInsensitive) == 0)
        return {n.operands[1], n.operands[2]};
    for (const char *overRows : {"Min", "Max", "First", "Last"})
        if (n.name.compare(QLatin1String(overRows), Qt::CaseInsensitive) == 0)
            return {};   // one value over rows, not a branch
    return valuesGiven(n);
}

bool isMixedValue(const Node &n)
{
    return n.mixedKinds;
}

namespace {

// (Node::mixedKinds, once the branches have theirs)
bool branchesOfMixedKinds(const Node &n)
{
    if (n.kind == NodeKind::Parenthesized)
        return n.operands[0]->mixedKinds;
    if (n.type == JetType::Text)
        return false;
    // Max, Min, First and Last of such a value, and a subquery standing for one: the value chosen
    // keeps its kind
    const auto named = [&](const char *name) { return n.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (n.kind == NodeKind::Call && !n.star && (named("Max") || named("Min") || named("First") || named("Last")))
        return n.operands[0]->mixedKinds;
    // "+" over texts and such values only: a text where every part is one, else of the kind of the
    // branch a part takes
    if (n.kind == NodeKind::Sum)
        return std::all_of(n.plus.cbegin(), n.plus.cend(), [](bool p) { return p; })
            && std::all_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) { return t->mixedKinds || t->type == JetType::Text; })
            && std::any_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) { return t->mixedKinds; });
    if (n.kind == NodeKind::Subquery)
        return n.subquery->scalar && !n.subquery->countAfterDistinct && !n.subquery->items.empty()
            && n.subquery->items.front().value
            && n.subquery->items.front().value->mixedKinds;
    const std::vector<const Node *> branches = branchesOf(n);
    // (a text literal is a text as a value of the row declared one is, whatever it looks like)
    return std::any_of(branches.cbegin(), branches.cend(), [](const Node *b) {
        return b->type == JetType::Text || b->mixedKinds;
    });
}

}  // namespace

void assignTypes(Node &n, const ColumnTypes &columns)
{
    for (Node *o : n.operands)
        assignTypes(*o, columns);
    for (ComparisonStep &s : n.steps)
        for (Node *o : s.operands)
            assignTypes(*o, columns);
    const std::vector<Node *> &ops = n.operands;
    switch (n.kind) {
    case NodeKind::Number:
    case NodeKind::True:
    case NodeKind::False:
    case NodeKind::IntegerDivision:
    case NodeKind::Modulo:
    case NodeKind::Power:
        n.type = JetType::Number;
        break;
    case NodeKind::Negation:
        // a sign keeps a fixed-point value's kind
        n.type = isFixedPoint(*ops[0]) ? JetType::Decimal : JetType::Number;
        break;
    case NodeKind::Product:
        n.type = isFixedPointRun(n) ? JetType::Decimal : JetType::Number;
        break;
    case NodeKind::Text:
        n.type = JetType::Text;
        break;
    case NodeKind::Date:
        n.type = JetType::Date;
        break;
    case NodeKind::Null:
        n.type = JetType::Variant;
        break;
    case NodeKind::Concatenation:
        n.type = JetType::Text;   // a text, or Null where every part is
        break;
    case NodeKind::Column:
        n.type = columns.typeOf(n.name);
        n.mayBeDate = n.type == JetType::Variant || n.type == JetType::Date;
        break;
    case NodeKind::Parenthesized:
        // Parentheses change no kind: "(F00031)" is the date the column holds.
        n.type = ops[0]->type;
        n.mayBeDate = ops[0]->mayBeDate;
        n.dateOrNumber = ops[0]->dateOrNumber;
        break;
    case NodeKind::Not:
    case NodeKind::Or:
    case NodeKind::And:
        n.type = isBitwise(n) ? JetType::Number : JetType::YesNo;
        break;
    case NodeKind::Imp:
    case NodeKind::Eqv:
    case NodeKind::Xor:
        // bit by bit over whole numbers: over truths -1 or 0
        n.type = JetType::Number;
        break;
    case NodeKind::Exists:
        n.type = JetType::YesNo;
        break;
    case NodeKind::Comparison:
        n.type = JetType::YesNo;
        n.equality = isEquality(n);
        break;
    case NodeKind::Sum: {
        if (isPlainSum(n) || isFixedPointRun(n)) {
            n.type = isFixedPointRun(n) ? JetType::Decimal : JetType::Number;
            break;
        }
        JetType type = valueType(*ops[0]);
        for (size_t i = 1; i < ops.size(); ++i)
            type = sumType(type, n.plus[i - 1], valueType(*ops[i]));
        n.type = type;
        n.dateOrNumber = std::any_of(ops.cbegin(), ops.cend(), [](const Node *t) { return isNumber(*t); });
        n.mayBeDate = type == JetType::Date || type == JetType::Variant;
        break;
    }
    case NodeKind::Call: {
        if (n.star) {
            n.type = JetType::Number;
            break;
        }
        // A function that gives one of the values it is given, or keeps its value's kind (FunctionRule::
        // keeps): of numbers, one of them fixed-point, a fixed-point value ("Nz(F00015, 0) * F00013",
        // "IIf(c, F00015, 0) + 0.2", "Abs(F00015) + 0.2" exact), whatever the function.
        // A Null among them is of no kind: "Nz(F00016, Null)" and "Choose(2, Null, F00016)" are as exact
        // as F00016.
        std::vector<const Node *> kept = keptOf(n);
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Node *t) { return isNullLiteral(*t); }), kept.end());
        const bool fixedPoint = !kept.empty()
            && std::all_of(kept.cbegin(), kept.cend(), [](const Node *t) { return givesNumbers(*t); })
            && std::any_of(kept.cbegin(), kept.cend(), [](const Node *t) { return isFixedPoint(*t); });
        if (n.name.compare(QLatin1String("IIf"), Qt::CaseInsensitive) == 0) {
            const Node &a = *ops[1], &b = *ops[2];
            // (a Null branch is of no kind: the value is of the other's)
            n.type = fixedPoint                         ? JetType::Decimal
                   : isNumber(a) && isNumber(b)         ? JetType::Number
                   : a.kind == NodeKind::Null           ? valueType(b)
                   : b.kind == NodeKind::Null           ? valueType(a)
                   : valueType(a) == valueType(b)       ? valueType(a) : JetType::Variant;
            n.mayBeDate = a.mayBeDate || b.mayBeDate;
            break;
        }
        n.type = fixedPoint ? JetType::Decimal : n.rule->result;
        if (fixedPoint) {
            n.mayBeDate = false;
            break;
        }
        // Nz, Switch, Choose, Min and Max give what they are given: a date where one of them may be one.
        n.mayBeDate = n.rule->result == JetType::Date || n.rule->result == JetType::Variant;
        if (const std::vector<const Node *> values = valuesGiven(n); !values.empty())
            n.mayBeDate = std::any_of(values.cbegin(), values.cend(), [](const Node *t) {
                return t->mayBeDate || t->type == JetType::Date || t->type == JetType::Variant;
            });
        // Of texts only (Nz's Null without a replacement the empty text; a Null given is of no kind),
        // a text, whatever it looks like: the row's value is never read as the date it looks like.
        if (const std::vector<const Node *> values = valuesGiven(n); !values.empty()
            && std::all_of(values.cbegin(), values.cend(), [](const Node *t) { return t->type == JetType::Text || t->kind == NodeKind::Null; })
            && std::any_of(values.cbegin(), values.cend(), [](const Node *t) { return t->type == JetType::Text; })) {
            n.type = JetType::Text;
            n.mayBeDate = false;
        }
        break;
    }
    case NodeKind::Subquery:
        assignSubqueryTypes(n, columns);
        break;
    }
    n.mixedKinds = branchesOfMixedKinds(n);
}

std::optional<vb::LocalMoment> dateTextOf(const Node &n)
{
    if (!isTextLiteral(n) || vb::IsNumeric(n.token->text) || !vb::IsDate(n.token->text))
        return std::nullopt;
    const QDateTime dt = vb::CDate(n.token->text);
    return vb::LocalMoment{dt.date(), dt.time()};
}

bool isDigitsText(const Node &n)
{
    return isTextLiteral(n) && vb::IsNumeric(n.token->text);
}

Convert conversionTable(JetType found, Want wanted)
{
    using C = Convert;
    // Rows: the kind found, in JetType's order; columns: Any, Number, Text, Date.
    static constexpr C table[7][4] = {
        /* Number  */ {C::AsIs, C::AsIs, C::ToText, C::ToDate},
        /* Date    */ {C::AsIs, C::ToNumber, C::ToText, C::AsIs},
        /* Text    */ {C::AsIs, C::ToNumber, C::AsIs, C::ToDate},
        /* YesNo   */ {C::AsIs, C::AsIs, C::ToText, C::ToDate},
        /* Null    */ {C::AsIs, C::AsIs, C::AsIs, C::AsIs},
        /* Variant */ {C::AsIs, C::ToNumber, C::ToText, C::ToDate},
        /* Decimal */ {C::AsIs, C::AsIs, C::ToText, C::ToDate},
    };
    return table[int(found)][int(wanted)];
}

Convert conversionTo(const Node &n, Want wanted)
{
    const Convert c = conversionTable(n.type, wanted);
    if (isTextLiteral(n)) {
        const QString &t = n.token->text;
        // a text that reads as no number, whatever it looks like (a stored date's form too)
        if (wanted == Want::Number && !vb::IsNumeric(t))
            return Convert::Mismatch;
        if (wanted == Want::Date && !vb::IsNumeric(t) && !vb::IsDate(t))
            return Convert::Mismatch;   // a text is a date only when it reads as one

    }
    return c;
}

Want wantOf(const FunctionRule &rule, size_t i, size_t count)
{
    if (count >= 3 && std::strcmp(rule.name, "InStr") == 0) {   // InStr(start, text, sought[, compare])
        if (i == 0)
            return Want::Number;
        --i;
    }
    const size_t n = std::strlen(rule.wants);
    if (n == 0)
        return Want::Any;
    switch (rule.wants[std::min(i, n - 1)]) {
    case 'N': return Want::Number;
    case 'T': return Want::Text;
    case 'D': return Want::Date;
    default: return Want::Any;
    }
}

Want comparisonTable(JetType a, JetType b)
{
    constexpr Want N = Want::Number, D = Want::Date, T = Want::Text, R = Want::Any;
    // Rows and columns: the kinds in JetType's order (Number, Date, Text, YesNo, Null, Variant,
    // Decimal).
    static constexpr Want table[7][7] = {
        /* Number  */ {N, N, N, N, N, N, N},
        /* Date    */ {N, D, D, N, D, D, N},
        /* Text    */ {N, D, T, N, T, R, N},
        /* YesNo   */ {N, N, N, N, N, N, N},
        /* Null    */ {N, D, T, N, R, R, N},
        /* Variant */ {N, D, R, N, R, R, N},
        /* Decimal */ {N, N, N, N, N, N, N},
    };
    return table[int(a)][int(b)];
}

bool mayBeText(const Node &n)
{
    return isDeclaredText(n) || (n.type == JetType::Variant && !n.dateOrNumber && !isLiteral(n));
}

namespace {

// The kind a side brings to a comparison: a sum with a number in it whose kind only the row tells
// is a date or a number, which meets a text or a date as a date.
JetType comparedKind(const Node &n)
{
    return n.type == JetType::Variant && n.dateOrNumber ? JetType::Date : n.type;
}

}  // namespace

Want comparedAs(const Node &a, const Node &b)
{
    return comparisonTable(comparedKind(a), comparedKind(b));
}

Conversion conversionOf(const Node &left, const Node &r)
{
    const Want want = comparedAs(left, r);
    const Convert toLeft = conversionTo(left, want), toRight = conversionTo(r, want);
    if (toLeft == Convert::Mismatch || toRight == Convert::Mismatch)
        return Conversion::Mismatch;
    switch (want) {
    case Want::Number:
        // A value declared a text, or one whose kind the row tells (a text where its branch is one),
        // against a value of the row or Null: the number it reads as only where that value is not
        // Null, as the row's values compare (JetCompare takes a Null side first, as Jet does, before
        // a text that reads as no number stops the condition).
        if ((toLeft == Convert::ToNumber && mayBeText(left) && !isLiteral(r))
            || (toRight == Convert::ToNumber && mayBeText(r) && !isLiteral(left)))
            return Conversion::RunTime;
        return toLeft == Convert::ToNumber ? Conversion::LeftAsNumber
             : toRight == Convert::ToNumber ? Conversion::RightAsNumber : Conversion::Same;
    case Want::Date: {
        // The side that becomes a date: a literal the date it stands for, compared as stored dates
        // against a column declared a date and as serial numbers against any other date; a value
        // of the row as the row's values compare.
        const auto becomesDate = [](const Node &side, const Node &other, Conversion stored) {
            if (!isTextLiteral(side))
                return Conversion::RunTime;
            return isColumn(other) && other.type == JetType::Date && isDateFromDayZero(side) ? stored : Conversion::Sums;
        };
        // (a text literal first, whichever side it stands on: against a value of the row that
        // becomes a date too, as the literal's date)
        if (toRight == Convert::ToDate && (isTextLiteral(r) || toLeft != Convert::ToDate))
            return becomesDate(r, left, Conversion::RightStoredDate);
        if (toLeft == Convert::ToDate)
            return becomesDate(left, r, Conversion::LeftStoredDate);
        // Two dates: as they are stored where one is known to lie on or after 1899/12/30 (or is
        // Null); else as serial numbers, which before that day run against the clock.
        const auto plain = [](const Node &side) { return side.kind == NodeKind::Null || isDateFromDayZero(side); };
        return plain(left) || plain(r) ? Conversion::Same : Conversion::Sums;
    }
    case Want::Text:
        return Conversion::Same;
    case Want::Any:
        break;
    }
    // The row tells a side's kind: against a text of digits as the row's value is (a number, a date
    // or a text); a value that may be a date against a text that reads as one as dates.
    if ((isDigitsText(r) && !isLiteral(left)) || (isDigitsText(left) && !isLiteral(r)))
        return Conversion::RunTime;
    if (left.mayBeDate && dateTextOf(r))
        return Conversion::RightDate;
    if (r.mayBeDate && dateTextOf(left))
        return Conversion::LeftDate;
    // A value of the row that may be a date or a number against a text literal that reads as
    // neither: as the row's value is (a text against the text, a date or a number Jet's type
    // mismatch, as against the literal plainly).
    // (a column the tables do not declare compares as the database holds it)
    const auto dateOrNumberOfTheRow = [](const Node &n) {
        const Node *t = &n;
        while (t->kind == NodeKind::Parenthesized)
            t = t->operands[0];
        return !isLiteral(*t) && t->kind != NodeKind::Null && !isColumn(*t) && t->type == JetType::Variant;
    };
    if ((dateOrNumberOfTheRow(left) && isTextLiteral(r)) || (dateOrNumberOfTheRow(r) && isTextLiteral(left)))
        return Conversion::RunTime;
    // Two values of the row, one whose kind only the row tells that may be a date, the other one
    // that may be a date or a text: as the row's values are (dates as their serial numbers, a date
    // against a text that reads as one as dates).
    const auto rowDate = [](const Node &n) {
        return !isLiteral(n) && n.kind != NodeKind::Null && n.type == JetType::Variant && n.mayBeDate;
    };
    const auto rowValue = [](const Node &n) {
        return !isLiteral(n) && n.kind != NodeKind::Null && (n.mayBeDate || n.type == JetType::Text);
    };
    if ((rowDate(left) && rowValue(r)) || (rowDate(r) && rowValue(left)))
        return Conversion::RunTime;
    return Conversion::Same;
}

void refuseWrongType()
{
    throw NlError(dao::err::TypeMismatch, QStringLiteral("viewDelivery"), freeConditionMessage(ConditionFault::WrongType));
}

std::optional<QString> literalAsStoredDate(const Node &n)
{
    if (!isTextLiteral(n))
        return std::nullopt;
    return dateValueOf(n.token->text, true);
}

bool isDateFromDayZero(const Node &n)
{
    const Node *t = &n;
    while (t->kind == NodeKind::Parenthesized)
        t = t->operands[0];
    // (the stored form orders as the dates from 1899/12/30 do)
    static const QString dayZero = QStringLiteral("1899-12-30");
    if (t->kind == NodeKind::Date)
        return t->token->text >= dayZero;
    const std::optional<QString> date = literalAsStoredDate(*t);
    return date && *date >= dayZero;
}

bool isBitwise(const Node &n)
{
    return std::any_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) { return !isTruth(*t); });
}

namespace {

// left compared with r cannot stop the condition: compared as they are, or a side that becomes a
// number or a date that cannot fail to become one.
bool comparesWithoutStop(const Node &left, const Node &r)
{
    if (isMixedValue(left) || isMixedValue(r))
        return false;
    switch (conversionOf(left, r)) {
    case Conversion::Same:
    case Conversion::RightStoredDate:
    case Conversion::LeftStoredDate:
    case Conversion::RightDate:
    case Conversion::LeftDate:
        return true;
    case Conversion::LeftAsNumber:
        return isLiteral(left) || !mayBeText(left);
    case Conversion::RightAsNumber:
        return isLiteral(r) || !mayBeText(r);
    default:
        return false;
    }
}

}  // namespace

bool mayStop(const Node &n)
{
    const auto anyStops = [](const std::vector<Node *> &nodes) {
        return std::any_of(nodes.cbegin(), nodes.cend(), [](const Node *t) { return mayStop(*t); });
    };
    if (standsForItself(n))
        return false;
    switch (n.kind) {
    case NodeKind::Parenthesized:
        return mayStop(*n.operands[0]);
    case NodeKind::Not:
    case NodeKind::And:
    case NodeKind::Or:
        return isBitwise(n) || anyStops(n.operands);
    case NodeKind::Comparison: {
        // (a comparison after another compares that one's truth: counted as one that may stop)
        if (n.steps.size() > 1 || anyStops(n.operands))
            return true;
        const ComparisonStep &step = n.steps.front();
        if (anyStops(step.operands))
            return true;
        switch (step.kind) {
        case ComparisonStep::IsNull:
            return false;
        case ComparisonStep::Like:
            return !isTextLiteral(*step.operands[0]);   // a pattern made as it runs may be too long
        case ComparisonStep::Compare:
        case ComparisonStep::Between:
        case ComparisonStep::InList:
            return !std::all_of(step.operands.cbegin(), step.operands.cend(),
                                [&](const Node *o) { return comparesWithoutStop(*n.operands[0], *o); });
        case ComparisonStep::InSubquery:
            return true;
        }
        return true;
    }
    default:
        return true;
    }
}

std::optional<Equality> equalityOf(const Node &n)
{
    if (!n.equality)
        return std::nullopt;
    const Node &value = *n.steps[0].operands[0];
    return Equality{n.operands[0], &value, isNumber(value)};
}

bool concatenationMayBeNull(const Node &n)
{
    return std::none_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) { return isLiteral(*t); });
}

namespace {

// A value of the row that arithmetic beside a number reads as the number it holds or reads as: a
// value declared a text, or one of the values of a branching call (IIf, Nz, Switch, Choose) each of
// which is a number or such a value ("Nz(F00007, 0)" beside a quantity).
bool readsAsNumber(const Node &t)
{
    if (isDeclaredText(t))
        return true;
    if (t.kind == NodeKind::Parenthesized)
        return readsAsNumber(*t.operands[0]);
    const std::vector<const Node *> branches = branchesOf(t);
    return !branches.empty() && std::all_of(branches.cbegin(), branches.cend(), [](const Node *b) {
        return b->kind == NodeKind::Null || isNumber(*b) || readsAsNumber(*b);
    });
}

}  // namespace

size_t fixedPointHead(const Node &n)
{
    // Two texts that "+" joins first are a text, not a number.
    const std::vector<Node *> &ops = n.operands;
    const auto mayJoin = [](const Node &t) { return isDeclaredText(t) || t.mixedKinds; };
    if (n.kind == NodeKind::Sum && ops.size() >= 2 && mayJoin(*ops[0]) && mayJoin(*ops[1]) && n.plus[0])
        return 0;
    size_t head = 0;
    bool fixed = false;
    for (; head < ops.size(); ++head) {
        const Node &t = *ops[head];
        if (!isNumber(t) && !readsAsNumber(t))
            break;
        fixed = fixed || isFixedPoint(t);
    }
    return fixed && head >= 2 ? head : 0;
}

bool isFixedPointRun(const Node &n)
{
    return fixedPointHead(n) == n.operands.size();
}

bool mayOverflow(const Node &n)
{
    return std::any_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) {
        while (t->kind == NodeKind::Negation || t->kind == NodeKind::Parenthesized)
            t = t->operands[0];
        switch (t->kind) {
        case NodeKind::Number:
            return std::fabs(t->token->text.toDouble()) >= 1e15;
        case NodeKind::Column:
            return !isNumber(*t);
        case NodeKind::True:
        case NodeKind::False:
        case NodeKind::Comparison:
            return false;   // a truth
        case NodeKind::Sum:
        case NodeKind::Product:
            // a run as large as its terms make it: one step more may pass the largest number
            return mayOverflow(*t);
        default:
            return true;
        }
    });
}

bool isPlainSum(const Node &n)
{
    return n.operands.size() <= FlatRun
        && std::all_of(n.operands.cbegin(), n.operands.cend(), [](const Node *t) { return isNumber(*t); });
}

QString numberPattern(const QString &pattern)
{
    if (pattern.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0.00");
    if (pattern.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("#,##0.00");
    if (pattern.compare(QLatin1String("Percent"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0.00%");
    bool digit = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            ++i;   // the character after it shows as it is
        } else if (c == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);   // text in double quotes shows as it is
            i = end < 0 ? pattern.size() : end;
        } else if (c == u'0' || c == u'#') {
            digit = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < pattern.size() && (pattern[i + 1] == u'+' || pattern[i + 1] == u'-')) {
            ++i;   // the power of ten ("0.0E+00")
        } else if (c.isLetter() && c.unicode() < 128) {
            return QString();   // a date part, or a letter no number pattern has
        }
    }
    return digit ? pattern : QString();
}

std::vector<FormatPart> formatPattern(const QString &pattern)
{
    QString p = pattern;
    if (p.compare(QStringLiteral("Short Date"), Qt::CaseInsensitive) == 0)
        p = QStringLiteral("yyyy/mm/dd");
    std::vector<FormatPart> parts;
    QString literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        parts.push_back({FormatPart::Literal, false, literal});
        literal.clear();
    };
    const auto part = [&](FormatPart::Kind kind, bool padded) {
        flushLiteral();
        parts.push_back({kind, padded, QString()});
    };
    bool afterHour = false;
    for (int i = 0; i < p.size();) {
        // "\" shows the character after it, text in double quotes shows as it is
        if (p[i] == u'\\') {
            literal += p.mid(i + 1, 1);
            i += 2;
            continue;
        }
        if (p[i] == u'"') {
            const qsizetype end = p.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? p.size() : end;
            literal += p.mid(i + 1, stop - i - 1);
            i = int(stop) + 1;
            continue;
        }
        const QChar c = p[i].toLower();
        int run = 1;
        while (i + run < p.size() && p[i + run].toLower() == c)
            ++run;
        if (c == u'y' || c == u'w' || c == u'q') {
            // "yyyy", "yy" and "y" (the day of the year) from the left of a run, "yyy" "yy" and "y";
            // "ww" (the week of the year) and "w" (the weekday) the same; "q" the quarter
            for (int left = run; left > 0;) {
                const int take = c == u'y' ? (left >= 4 ? 4 : left >= 2 ? 2 : 1) : c == u'w' ? std::min(left, 2) : 1;
                part(c == u'q' ? FormatPart::Quarter
                     : c == u'w' ? (take == 2 ? FormatPart::Week : FormatPart::Weekday)
                     : take == 4 ? FormatPart::Year4 : take == 2 ? FormatPart::Year2 : FormatPart::DayOfYear,
                     c == u'y' && take > 1);
                left -= take;
            }
            afterHour = false;
        } else if ((c == u'm' || c == u'n') && run <= 2) {
            // "m" after an hour is the minute.
            const bool minute = c == u'n' || afterHour;
            part(minute ? FormatPart::Minute : FormatPart::Month, run == 2);
            afterHour = false;
        } else if (c == u'd' && run <= 2) {
            part(FormatPart::Day, run == 2);
            afterHour = false;
        } else if (c == u'h' && run <= 2) {
            part(FormatPart::Hour, run == 2);
            afterHour = true;
        } else if (c == u's' && run <= 2) {
            part(FormatPart::Second, run == 2);
            afterHour = false;
        } else if (c.isLetter() && c.unicode() < 128) {
            refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます : ") + pattern);
        } else {
            literal += p.mid(i, run);
        }
        i += run;
    }
    flushLiteral();
    return parts;   // literals alone too: the text they show, of any date
}

}  // namespace Jorv_DataView::condition
