// The free condition's sums over a subquery's rows (exact Sum, Max and Min of fixed-point values,
// Max and Min of values of mixed kinds, First, Last, StDev, Var, In over a subquery), the order Max
// and Min take dates in, and a subquery that stands for one value.
#include "ConditionFunctionsInternal.h"
#include "common/CaseFold.h"
#include <cmath>

namespace Jorv_DataView::conditionfunctions {

namespace {

// Sum, Max and Min over rows of fixed-point values (a subquery's Sum of a quantity): each row's value
// taken exactly (as another run passed it on, or a double as the shortest decimal that reads back
// as it), added and ordered as Jet adds and orders its decimals (past the largest decimal, Overflow
// (6)); a value no decimal holds takes the sum on in doubles, past the largest double Overflow (6).
// Null where every value is. The second argument 1: the result passed on exactly to the run around it.
dao::Database::Aggregate exactOverRows(int kind, const char *name)
{
    // state: Sum the sum so far, exact (passed on as a decimal, Null once lost) and as a double; Max
    // and Min the value chosen; then the second argument
    return {[kind, name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 2, 2, name);
                if (a[0].isNull())
                    return;
                if (kind != 0) {
                    if (!state.isEmpty()) {
                        const std::optional<JetDecimal> x = exactOf(a[0]), chosen = exactOf(state[0]);
                        const int c = x && chosen ? x->compare(*chosen)
                                                  : (numberOf(a[0]) > numberOf(state[0])) - (numberOf(a[0]) < numberOf(state[0]));
                        if (kind > 0 ? c <= 0 : c >= 0)
                            return;
                    }
                    state = {a[0], a[1]};
                    return;
                }
                if (state.isEmpty())
                    state = {carried(JetDecimal()), QVariant(0.0), a[1]};
                std::optional<JetDecimal> sum = carriedDecimal(state[0]);
                const std::optional<JetDecimal> x = sum ? exactOf(a[0]) : std::nullopt;
                double approx = state[1].toDouble() + numberOf(a[0]);
                if (!std::isfinite(approx))
                    NlError::raiseRunTime(OverflowNumber, kSource);
                sum = x ? std::optional<JetDecimal>(exactly([&] { return *sum + *x; })) : std::nullopt;
                if (sum)
                    approx = sum->toDouble();
                state = {sum ? carried(*sum) : QVariant(), approx, a[1]};
            },
            [kind](const QVariantList &state) -> QVariant {
                if (state.isEmpty())
                    return {};
                if (kind != 0) {
                    const std::optional<JetDecimal> d = carriedDecimal(state[0]);
                    return d && state[1].toLongLong() != 1 ? numberValue(d->toDouble()) : state[0];
                }
                if (!state[0].isNull() && state[2].toLongLong() == 1)
                    return state[0];
                return numberValue(state[1].toDouble());
            }};
}

}  // namespace

// The order Max and Min of a subquery take their values in (the JetOrder collation): two dates by
// their serial numbers (before 1899/12/30 a later hour of a day is the smaller date; from that day
// on their texts order as their serial numbers do), anything else as the condition's comparisons
// order texts (casefold::compareFoldedUtf8).
int compareJetOrder(std::string_view a, std::string_view b)
{
    static constexpr std::string_view dayZero("1899-12-30");
    const auto beforeDayZero = [](std::string_view t) { return t.size() >= dayZero.size() && t.substr(0, dayZero.size()) < dayZero; };
    if (beforeDayZero(a) || beforeDayZero(b)) {
        const QVariant x(QString::fromUtf8(a.data(), qsizetype(a.size())));
        const QVariant y(QString::fromUtf8(b.data(), qsizetype(b.size())));
        if (isStoredDate(x) && isStoredDate(y) && momentOf(x).date.isValid() && momentOf(y).date.isValid()) {
            const double d = serialOf(x) - serialOf(y);
            return d < 0 ? -1 : d > 0 ? 1 : 0;
        }
    }
    return casefold::compareFoldedUtf8(a, b);
}

namespace {

// The order Max and Min take the values of a value whose kind the branch its row takes tells in
// (each with its tag, 1 where the branch is a value declared a text): each value as its own kind,
// as Jet orders a column of values of mixed kinds. Numbers and dates by their values (a date its
// serial number) before every text, as VBA orders a number or a date before a text; texts, those
// of a text branch whatever they look like and any other that is no date, as the condition's
// comparisons order texts (casefold::compareFoldedUtf8). Negative, 0 or positive.
int compareOwnKinds(const QVariant &a, bool aText, const QVariant &b, bool bText)
{
    const auto numberOrNothing = [](const QVariant &v, bool declared) -> std::optional<double> {
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            return v.toDouble();
        if (!declared && isStoredDate(v) && momentOf(v).date.isValid())
            return serialOf(v);
        return std::nullopt;
    };
    const std::optional<double> x = numberOrNothing(a, aText), y = numberOrNothing(b, bText);
    if (x && y)
        return *x < *y ? -1 : *x > *y ? 1 : 0;
    if (x || y)
        return x ? -1 : 1;
    const QByteArray s = textOf(a).toUtf8(), t = textOf(b).toUtf8();
    return casefold::compareFoldedUtf8(std::string_view(s.constData(), size_t(s.size())),
                                       std::string_view(t.constData(), size_t(t.size())));
}

// Max (largest) or Min of a value whose kind the branch its row takes tells, over a group's rows:
// each row's value and its tag (JetMax(value, tag)); the group's state the value kept and its tag,
// the first of equal ones kept; Nulls passed over. The group's value is the value kept (kind
// false) or its tag (kind true: JetMaxKind, JetMinKind), so that the value keeps its kind beyond
// the subquery; Null where every value is.
dao::Database::Aggregate ownKindsExtreme(bool largest, bool kind, const char *name)
{
    return {[largest, name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 2, 2, name);
                if (a[0].isNull())
                    return;
                const bool text = declaredText(a, 1);
                if (!state.isEmpty()) {
                    const int c = compareOwnKinds(a[0], text, state[0], state[1].toBool());
                    if (largest ? c <= 0 : c >= 0)
                        return;
                }
                state = {a[0], text};
            },
            [kind](const QVariantList &state) -> QVariant {
                if (state.isEmpty())
                    return {};
                return kind ? QVariant(qint64(state[1].toBool() ? 1 : 0)) : state[0];
            }};
}

// First (first true) or Last of a group's rows: the value of its first or last row as the rows
// come, a Null too.
dao::Database::Aggregate rowValue(bool first, const char *name)
{
    return {[first, name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 1, 1, name);
                if (!first || state.isEmpty())
                    state = {a[0]};
            },
            [](const QVariantList &state) -> QVariant { return state.isEmpty() ? QVariant() : state[0]; }};
}

// StDev (deviation true) or Var of a group's numbers, as of a sample (over the count less one):
// Nulls passed over; Null where fewer than two numbers are.
dao::Database::Aggregate spread(bool deviation, const char *name)
{
    return {[name](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 1, 1, name);
                if (a[0].isNull())
                    return;
                // Welford's running mean and sum of squares, steady over large and close values
                const double x = numberOf(a[0]);
                if (state.isEmpty())
                    state = {0.0, 0.0, 0.0};
                const double count = state[0].toDouble() + 1, mean = state[1].toDouble();
                const double next = mean + (x - mean) / count;
                state = {count, next, state[2].toDouble() + (x - mean) * (x - next)};
            },
            [deviation](const QVariantList &state) -> QVariant {
                if (state.isEmpty() || state[0].toDouble() < 2)
                    return {};
                const double variance = state[2].toDouble() / (state[0].toDouble() - 1);
                return numberValue(deviation ? std::sqrt(variance) : variance);
            }};
}

// Whether any of a group's truths is true (x In (subquery), each value compared with x): 1 where
// one is, Null where none is and one is Null, 0 where none is (no row at all too). A second
// argument, the value compared, is not looked at.
dao::Database::Aggregate anyTrue()
{
    return {[](QVariantList &state, const QVariantList &a) {
                expectArguments(a, 2, 2, "JetInAny");
                if (state.isEmpty())
                    state = {false, false};
                if (a[0].isNull())
                    state[1] = true;
                else if (numberOf(a[0]) != 0)
                    state[0] = true;
            },
            [](const QVariantList &state) -> QVariant {
                if (state.isEmpty() || (!state[0].toBool() && !state[1].toBool()))
                    return qint64(0);
                return state[0].toBool() ? QVariant(qint64(1)) : QVariant();
            }};
}

}  // namespace

const std::vector<std::pair<QString, dao::Database::Aggregate>> &ownAggregates()
{
    static const std::vector<std::pair<QString, dao::Database::Aggregate>> aggregates = {
        {QStringLiteral("JetInAny"), anyTrue()},
        {QStringLiteral("JetFirst"), rowValue(true, "JetFirst")},
        {QStringLiteral("JetLast"), rowValue(false, "JetLast")},
        {QStringLiteral("JetStDev"), spread(true, "JetStDev")},
        {QStringLiteral("JetVar"), spread(false, "JetVar")},
        {QStringLiteral("JetMax"), ownKindsExtreme(true, false, "JetMax")},
        {QStringLiteral("JetMaxKind"), ownKindsExtreme(true, true, "JetMaxKind")},
        {QStringLiteral("JetMin"), ownKindsExtreme(false, false, "JetMin")},
        {QStringLiteral("JetMinKind"), ownKindsExtreme(false, true, "JetMinKind")},
        {QStringLiteral("JetExactSum"), exactOverRows(0, "JetExactSum")},
        {QStringLiteral("JetExactMax"), exactOverRows(1, "JetExactMax")},
        {QStringLiteral("JetExactMin"), exactOverRows(-1, "JetExactMin")},
    };
    return aggregates;
}

// A subquery standing for one value: its value when it gave at most one row; more rows stop the
// condition (rows: how many it gave, at most 2 counted).
QVariant jetOneRow(const QVariantList &a)
{
    expectArguments(a, 2, 2, "JetOneRow");
    if (!a[0].isNull() && a[0].toLongLong() > 1)
        throw NlError(MoreThanOneRowNumber, kSource, MoreThanOneRowText);
    return a[1];
}

}  // namespace Jorv_DataView::conditionfunctions
