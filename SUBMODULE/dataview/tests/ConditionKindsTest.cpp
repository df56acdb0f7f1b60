// The free condition's operands converted by one table of Jet's conversions (kind found x kind
// wanted), and the rules that rest on it, each a table of conditions and the rows they list over a
// small table with a column of every declared kind: a whole number, texts, fixed-point quantities
// and prices, a currency amount, a date and a Yes/No column.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "SUBMODULE/dataview/tests/ConditionListing.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>

using namespace Jorv_DataView;
using condition::Convert;
using condition::JetType;
using condition::Want;

namespace {

class ConditionKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = dao::Database::create(m_dir.file(QStringLiteral("kinds.db")));
        // The columns declared as the delivery table declares them.
        m_db->execute(QStringLiteral(
            "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY, F00001 INTEGER, F00007 VARCHAR(23) COLLATE NOCASE, "
            "F00013 DECIMAL(13,3), F00015 DECIMAL(12,3), F00016 CURRENCY, F00022 VARCHAR(30), F00031 DATETIME, "
            "F00032 DECIMAL(12,3), F00036 DECIMAL(12,3), Selected YESNO NOT NULL DEFAULT 0)"));
        const QVariant null;
        const struct {
            int id;
            QVariant f00001;
            QVariant order;
            QVariant price, quantity, amount;
            QVariant name;
            QVariant due;
            QVariant instructed, delivered;
            int selected;
        } rows[] = {
            {1, 1, QStringLiteral("ORD-1"), 100, 2.3, 230, QStringLiteral("ﾎﾞﾙﾄ"), QStringLiteral("2003-01-31 00:00:00"), 1.2, 1.1, -1},
            {2, 2, QStringLiteral("abc"), 100, 4.35, 435, QStringLiteral("ﾅｯﾄ"), QStringLiteral("2003-01-31 12:30:00"), 2.5, 2.5, 0},
            {3, null, QStringLiteral("0005"), 100, 0.57, 57, QStringLiteral("ガス"), QStringLiteral("2002-06-30 00:00:00"), 0.3, 0.2, -1},
            {4, null, null, 1, 0.5, 1, null, null, null, null, 0},
            {5, 5, QStringLiteral("a1"), 100, 1, 99, QStringLiteral("ｶﾞｽ"), QStringLiteral("2004-02-29 00:00:00"), null, null, 0},
        };
        for (const auto &r : rows)
            m_db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {r.id, r.f00001, r.order, r.price, r.quantity, r.amount, r.name, r.due, r.instructed,
                           r.delivered, r.selected});
    }

    // Row 6: its number, its text and its date stand for one date (37652, "2003/01/31", 2003/01/31).
    void addRowOfOneDate()
    {
        m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00001, F00007, F00015, F00031) "
                                     "VALUES (6, 37652, '2003/01/31', 5, '2003-01-31 00:00:00')"));
    }

    // The rows the condition lists, translated as the list translates it (the columns of their
    // declared kinds) and run through the list's own statement.
    std::set<int> listed(const QString &condition)
    {
        const SqlCondition c = translateFreeCondition(condition, conditionColumnTypes(*m_db));
        return nalotest::rowsListed(*m_db, c);
    }

    using Cases = std::vector<std::pair<const char *, std::set<int>>>;
    void expectRows(const Cases &cases)
    {
        for (const auto &[condition, rows] : cases) {
            try {
                EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
            } catch (const NlError &e) {
                ADD_FAILURE() << condition << ": " << e.number() << " " << e.description().toStdString();
            }
        }
    }
    // The rows listed, or the error the condition stops with.
    std::pair<std::set<int>, qint32> outcome(const char *condition)
    {
        try {
            return {listed(QString::fromUtf8(condition)), 0};
        } catch (const NlError &e) {
            const std::optional<NlError> fault = freeConditionError(e);
            return {{}, fault ? fault->number() : e.number()};
        }
    }
    // The error number the condition stops with, in translation or as it runs, as the list tells it;
    // 0 when it runs.
    qint32 errorOf(const char *condition)
    {
        try {
            listed(QString::fromUtf8(condition));
        } catch (const NlError &e) {
            const std::optional<NlError> fault = freeConditionError(e);   // in the clerk's words, as the list tells it
            return fault ? fault->number() : e.number();
        }
        return 0;
    }

    nalotest::TempDir m_dir;
    dao::DatabasePtr m_db;
};

}  // namespace

// The table itself: what an operand of each kind becomes where each kind is wanted.
TEST(ConditionConversionTable, everyKindFoundMeetsEveryKindWantedAsJetConvertsIt)
{
    const struct {
        JetType found;
        Convert any, number, text, date;
    } table[] = {
        {JetType::Number, Convert::AsIs, Convert::AsIs, Convert::ToText, Convert::ToDate},
        {JetType::Date, Convert::AsIs, Convert::ToNumber, Convert::ToText, Convert::AsIs},
        {JetType::Text, Convert::AsIs, Convert::ToNumber, Convert::AsIs, Convert::ToDate},
        {JetType::YesNo, Convert::AsIs, Convert::AsIs, Convert::ToText, Convert::ToDate},
        {JetType::Null, Convert::AsIs, Convert::AsIs, Convert::AsIs, Convert::AsIs},
        {JetType::Variant, Convert::AsIs, Convert::ToNumber, Convert::ToText, Convert::ToDate},
        {JetType::Decimal, Convert::AsIs, Convert::AsIs, Convert::ToText, Convert::ToDate},   // a number
    };
    for (const auto &row : table) {
        EXPECT_EQ(condition::conversionTable(row.found, Want::Any), row.any) << int(row.found);
        EXPECT_EQ(condition::conversionTable(row.found, Want::Number), row.number) << int(row.found);
        EXPECT_EQ(condition::conversionTable(row.found, Want::Text), row.text) << int(row.found);
        EXPECT_EQ(condition::conversionTable(row.found, Want::Date), row.date) << int(row.found);
    }
}

// The table's rows for comparisons: the kind two sides meet at (=, <>, <, <=, >, >=, In with each
// item, Between with each bound), from which each side's conversion is read in the table above.
TEST(ConditionConversionTable, theTwoSidesOfAComparisonMeetAtOneKind)
{
    constexpr Want N = Want::Number, D = Want::Date, T = Want::Text, R = Want::Any;
    const JetType kinds[] = {JetType::Number, JetType::Date, JetType::Text, JetType::YesNo, JetType::Null, JetType::Variant,
                             JetType::Decimal};
    const Want meet[7][7] = {
        {N, N, N, N, N, N, N},   // a number with anything: a number
        {N, D, D, N, D, D, N},   // a date with a date, a text or a value the row tells: a date
        {N, D, T, N, T, R, N},   // two texts: texts; a text against a value the row tells: the row
        {N, N, N, N, N, N, N},   // a truth is the number -1 or 0
        {N, D, T, N, R, R, N},   // Null meets anything at its kind
        {N, D, R, N, R, R, N},
        {N, N, N, N, N, N, N},   // a fixed-point number is a number
    };
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(condition::comparisonTable(kinds[a], kinds[b]), meet[a][b]) << a << " " << b;
            EXPECT_EQ(condition::comparisonTable(kinds[a], kinds[b]), condition::comparisonTable(kinds[b], kinds[a])) << a << " " << b;
        }
    // Each side's conversion where they meet: a date against a number its serial number, a text
    // against a date the date it reads as, a text against a number the number.
    EXPECT_EQ(condition::conversionTable(JetType::Date, condition::comparisonTable(JetType::Date, JetType::Number)), Convert::ToNumber);
    EXPECT_EQ(condition::conversionTable(JetType::Text, condition::comparisonTable(JetType::Text, JetType::Date)), Convert::ToDate);
    EXPECT_EQ(condition::conversionTable(JetType::Text, condition::comparisonTable(JetType::Number, JetType::Text)), Convert::ToNumber);
    EXPECT_EQ(condition::conversionTable(JetType::Variant, condition::comparisonTable(JetType::Variant, JetType::Date)), Convert::ToDate);
}

// The table applied to the operands of functions, row by row: each cell met by a column of its kind.
TEST_F(ConditionKinds, functionsTakeTheirOperandsThroughTheTable)
{
    expectRows({
        // a text wanted: a number as Jet writes it, a date "2003/01/31" (with its time when it has
        // one), a text as it is, Null stays Null
        {"UCase(F00015) = \"2.3\"", {1}},
        {"UCase(F00031) = \"2003/01/31\"", {1}},
        {"LCase(F00031) = \"2003/01/31 12:30:00\"", {2}},
        {"Replace(F00031, \"/\", \"-\") = \"2002-06-30\"", {3}},
        {"UCase(F00007) = \"ABC\"", {2}},
        {"UCase(F00001) Is Null", {3, 4}},
        {"UCase(#2003/01/31#) = \"2003/01/31\"", {1, 2, 3, 4, 5}},
        // a number wanted: a date its serial number, a text of digits that number
        {"(SELECT Sum(t.F00031) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData) = 37652", {1}},
        {"(SELECT Sum(t.F00007) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData And t.IDData = 3) = 5", {3}},
        {"(SELECT Sum(t.F00015) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData) > 2", {1, 2}},
    });
    // a text literal that is no number where a number is wanted: Jet's type mismatch before it runs
    EXPECT_EQ(errorOf("(SELECT Sum(\"abc\") FROM T_Delivery) > 0"), dao::err::TypeMismatch);
}

// Comparisons one after another without parentheses read left to right, each one's truth -1 or 0.
TEST_F(ConditionKinds, chainedComparisonsCompareTheTruthBeforeThem)
{
    expectRows({
        {"F00015 > 1 = True", {1, 2}},
        {"F00015 > 1 = False", {3, 4, 5}},
        {"Not F00015 > 1 = True", {3, 4, 5}},
        {"F00031 Is Null = True", {4}},
        {"F00007 Like \"a*\" = True", {2, 5}},
        {"F00001 In (1, 2) = True", {1, 2}},
        {"F00015 Between 1 And 3 = True", {1, 5}},
        {"IIf(F00015 > 1 = True, 1, 0) = 1", {1, 2}},
        {"F00015 > 1 = Selected", {1, 4, 5}},
        {"F00015 > 1 = (F00013 > 1)", {1, 2, 4}},
        {"F00015 > 1 = True = True", {1, 2}},
        {"F00015 > 1 < 0", {1, 2}},
        {"F00015 > 1 = -1", {1, 2}},
        {"F00015 > 1 In (-1)", {1, 2}},
        {"F00015 > 1 Between -1 And -1", {1, 2}},
        // with parentheses alike
        {"(F00015 > 1) = True", {1, 2}},
        {"Not (F00015 > 1 = True)", {3, 4, 5}},
    });
}

// Fixed-point quantities and prices computed exactly, as Jet computes its decimals.
TEST_F(ConditionKinds, fixedPointColumnsComputeExactly)
{
    expectRows({
        {"F00015 * F00013 = F00016", {1, 2, 3}},
        {"(F00015 * F00013) = F00016", {1, 2, 3}},
        {"-F00015 * F00013 = -F00016", {1, 2, 3}},
        {"F00016 = F00013 * F00015", {1, 2, 3}},
        {"F00016 / F00013 = F00015", {1, 2, 3}},
        {"F00032 - F00036 = 0.1", {1, 3}},
        {"F00032 - F00036 >= 0.1", {1, 3}},
        {"F00015 * 3 = 6.9", {1}},
        {"F00015 + 0.1 + 0.2 = 2.6", {1}},
        {"F00036 + 0.1 = 1.2", {1}},
        {"F00015 * F00013 <> F00016", {4, 5}},
        // a function that gives one of the values it is given keeps them fixed-point
        {"Nz(F00015, 0) * F00013 = F00016", {1, 2, 3}},
        {"Nz(F00032, 0) - Nz(F00036, 0) = 0.1", {1, 3}},
        {"Switch(True, F00015) * F00013 = F00016", {1, 2, 3}},
        {"Choose(1, F00015) * F00013 = F00016", {1, 2, 3}},
        {"(SELECT Max(t.F00015) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData) * F00013 = F00016", {1, 2, 3}},
        // a small quotient keeps its digits: not rounded to 0
        {"F00015 / 1e13 > 0", {1, 2, 3, 4, 5}},
        {"F00015 / 1e13 * 1e13 = F00015", {1, 2, 3, 4, 5}},
        {"F00015 / F00013 / 1e15 > 0", {1, 2, 3, 4, 5}},
    });
    EXPECT_EQ(errorOf("F00015 / 0 = 1"), DivisionByZeroNumber);
}

// Fixed point is a kind of value: a function that gives its argument, or one of the values it is
// given, keeps it (IIf, Nz, Switch, Choose, Abs, Int, Fix, Round; Sum, Min and Max in a subquery), and
// an exact result goes on exactly to the next step, however many parentheses and such functions stand
// between. Over the rows of every declared kind and two rows of small amounts, each equal rewriting
// of a fixed-point value lists the rows its plain form lists, or stops with the same error.
TEST_F(ConditionKinds, equalRewritingsOfAFixedPointValueListTheRowsOfItsPlainForm)
{
    // a text column that reads as a number (a quantity typed as text), and rows of small amounts
    m_db->execute(QStringLiteral("ALTER TABLE T_Delivery ADD COLUMN F00023 VARCHAR(10)"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00001, F00013, F00015, F00016, F00032, F00036, F00023, Selected) "
                                 "VALUES (8, 3, 0.2, 0.1, 0.3, 0.3, 0.1, '0.2', 0), (9, 7, 3, 0.7, 1.1, 0.7, 0.6, '1', -1)"));
    // the issue's forms first (0.3 / 7 to Jet's 28 places, times 7, is 0.3000000000000000000000000003,
    // in every form alike)
    expectRows({
        {"F00016 / 7 * 7 = 0.3", {}},
        {"F00016 / 7 * 7 - 0.3 = 0.0000000000000000000000000003", {8}},
        {"(F00016 / 7) * 7 = 0.3", {}},
        {"Nz(F00016 / 7, 0) * 7 = 0.3", {}},
        {"IIf(F00015 Is Null, 0, F00015) + 0.2 = 0.3", {8}},
        {"Abs(F00015) + 0.2 = 0.3", {8}},
        {"Nz(F00015, 0) + 0.2 = 0.3", {8}},
        {"Nz(F00023, 0) + F00015 = 0.3", {8}},
        {"(SELECT Sum(t.F00015) FROM T_Delivery t WHERE t.IDData >= 8) + 0.2 = 1", {1, 2, 3, 4, 5, 8, 9}},
        {"Round(F00016 / 7, 2) * 7 = 0.28", {8}},
        {"Round((F00016 / 7), 2) * 7 = 0.28", {8}},
        {"-(F00016 / 7) * 7 = -0.3", {}},
        {"(SELECT Max(t.F00016 / 7) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData) * 7 = 0.3", {}},
        // a fixed-point value rounds as the decimal it is (1.015 to 1.02), its double as the double is
        // (1.01499999999999990230...)
        {"Round(F00015 + 0.915, 2) = 1.02", {8}},
        {"Round(CDbl(F00015 + 0.915), 2) = 1.01", {8}},
    });

    // Fixed-point values, each written with {t} before its columns (a subquery's alias, or nothing).
    struct Value {
        const char *form;
        bool sum;   // a run of "+" and "-": in a product it stands in parentheses
    };
    const Value values[] = {
        {"{t}F00015", false}, {"{t}F00016 / 7", false},
        {"{t}F00015 * {t}F00013", false}, {"{t}F00015 + 0.1", true}, {"{t}F00032 - {t}F00036", true},
        {"-{t}F00015", false}, {"CCur({t}F00015) / 7", false}, {"Nz({t}F00023, 0) + {t}F00015", true},
        {"{t}F00013 / 3 + {t}F00016 / 7", true},
    };
    // Where each stands (X).
    const char *const contexts[] = {"X * 7", "X + 0.2", "X / 2 * 2", "0.3 - X"};
    // Equal rewritings of a value @ (in a subquery $), each with the rows over which it is equal (a
    // condition on @; none: every row).
    struct Rewriting {
        const char *form;
        const char *over;
    };
    const Rewriting rewritings[] = {
        {"(@)", nullptr},
        {"((@))", nullptr},
        {"-(-(@))", nullptr},
        {"IIf(True, @, @)", nullptr},
        {"IIf(@ Is Null, @, @)", nullptr},
        {"Nz(@, 0)", "@ Is Not Null"},
        {"Nz((@), 0)", "@ Is Not Null"},
        {"Abs(@)", "@ >= 0"},
        {"Int(@)", "Int(@) = @"},
        {"Fix(@)", "Fix(@) = @"},
        {"Switch(True, @)", nullptr},
        {"Switch(False, 0, True, @)", nullptr},
        {"Choose(1, @)", nullptr},
        {"Choose(2, 0, @)", nullptr},
        {"IIf(True, Nz(@, 0), 0)", "@ Is Not Null"},
        {"Abs(IIf(True, (@), 0))", "@ >= 0"},
        {"Nz(Choose(1, Abs(@)), 0)", "@ >= 0"},
        {"(SELECT Max($) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData)", nullptr},
        {"(SELECT Min($) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData)", nullptr},
        {"(SELECT Sum($) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData)", nullptr},
    };
    const std::set<int> all{1, 2, 3, 4, 5, 8, 9};
    const auto placed = [](QString form, const QString &x, const QString &s) {
        return form.replace(u'@', x).replace(u'$', s);
    };
    const auto intersected = [](const std::set<int> &a, const std::set<int> &b) {
        std::set<int> both;
        std::set_intersection(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::inserter(both, both.end()));
        return both;
    };
    int listing = 0, compared = 0;
    for (const Value &value : values) {
        const QString x = QString::fromLatin1(value.form).replace(QStringLiteral("{t}"), QString());
        const QString s = QString::fromLatin1(value.form).replace(QStringLiteral("{t}"), QStringLiteral("t."));
        std::vector<std::set<int>> over;   // the rows over which each rewriting is equal
        for (const Rewriting &r : rewritings)
            over.push_back(r.over ? outcome(placed(QString::fromLatin1(r.over), x, s).toUtf8().constData()).first : all);
        for (const char *context : contexts) {
            const bool product = QByteArray(context).contains('*') || QByteArray(context).contains('/');
            // the plain form: the value written straight in, a sum in a product or after "-" in parentheses
            const QString plainX = value.sum && (product || QByteArray(context).contains("- X")) ? u'(' + x + u')' : x;
            const QString plain = QString::fromLatin1(context).replace(QStringLiteral("X"), plainX);
            // where it has a value, and the rows it lists against a target (in the first two places)
            const bool targeted = context == contexts[0] || context == contexts[1];
            const auto [valued, valuedError] = outcome((plain + QStringLiteral(" Is Not Null")).toUtf8().constData());
            const auto [plainRows, plainError] = targeted ? outcome((plain + QStringLiteral(" = 0.3")).toUtf8().constData())
                                                          : std::pair<std::set<int>, qint32>{};
            listing += targeted && plainError == 0 && !plainRows.empty();
            for (size_t i = 0; i < std::size(rewritings); ++i) {
                const QString rewritten = QString::fromLatin1(context).replace(
                    QStringLiteral("X"), placed(QString::fromLatin1(rewritings[i].form), x, s));
                // the same rows against the target, and the same value as the plain form row by row
                if (targeted) {
                    const QByteArray condition = (rewritten + QStringLiteral(" = 0.3")).toUtf8();
                    const auto [rows, error] = outcome(condition.constData());
                    EXPECT_EQ(error, plainError) << condition.constData() << " beside " << plain.toStdString();
                    EXPECT_EQ(intersected(rows, over[i]), intersected(plainRows, over[i]))
                        << condition.constData() << " beside " << plain.toStdString();
                }
                const QByteArray same = (rewritten + QStringLiteral(" = ") + plain).toUtf8();
                const auto [sameRows, sameError] = outcome(same.constData());
                EXPECT_EQ(sameError, valuedError) << same.constData();
                EXPECT_EQ(intersected(sameRows, over[i]), intersected(valued, over[i])) << same.constData();
                ++compared;
            }
        }
    }
    // (the plain forms list rows, so that the rewritings have rows to list alike)
    EXPECT_GE(listing, 2);
    EXPECT_EQ(compared, int(std::size(values) * std::size(contexts) * std::size(rewritings)));
}

// "*", "+", "-" and "/" past the largest number stop with Overflow (6), as "^" and "\\" do.
TEST_F(ConditionKinds, arithmeticPastTheLargestNumberOverflows)
{
    for (const char *condition : {"1e308 * 10 > 0", "F00015 * 1e308 * 10 > 0", "1e308 + 1e308 > 0", "-1e308 - 1e308 < 0",
                                  "1e308 / 0.1 > 0", "F00001 * 1e308 * 10 > 0", "CDbl(\"1e308\") * 10 > 0",
                                  "(1e308 + 1e308) * 0 = 0", "F00015 / 1e-308 / 1e-10 > 0"})
        EXPECT_EQ(errorOf(condition), OverflowNumber) << condition;
    expectRows({
        {"1e307 * 10 > 0", {1, 2, 3, 4, 5}},
        {"F00001 * 1e300 > 1e300", {2, 5}},
        {"F00015 * F00013 * F00016 > 20000", {1, 2}},
    });
}

// A half-width voiced or semi-voiced mark is a character of its own where characters are counted,
// in Like's "?" and lists and in the places InStr gives as in Len and Mid; comparisons, Like's
// literal characters and the text InStr seeks still fold it with its letter, over a run of whole
// characters.
TEST_F(ConditionKinds, halfWidthVoicedMarksCountAsCharactersOfTheirOwn)
{
    expectRows({
        {"Len(F00022) = 4", {1}},
        {"Len(F00022) = 3", {2, 5}},
        {"Len(F00022) = 2", {3}},
        {"Left(F00022, 3) = \"ﾎﾞﾙ\"", {1}},
        {"Left(F00022, 1) = \"ｶ\"", {5}},
        {"Mid(F00022, 2, 1) = \"ﾞ\"", {1, 5}},
        {"Mid(F00022, 3) = \"ﾙﾄ\"", {1}},
        {"Right(F00022, 2) = \"ﾙﾄ\"", {1}},
        {"InStr(F00022, \"ﾙ\") = 3", {1}},
        {"InStr(F00022, \"ｽ\") = 3", {5}},
        {"InStr(F00022, \"ｽ\") = 2", {3}},
        {"InStr(2, F00022, \"ﾄ\") = 4", {1}},
        {"InStr(F00022, \"ｶﾞ\") = 1", {3, 5}},
        {"InStr(F00022, \"ガ\") = 1", {3, 5}},
        {"InStr(F00022, \"ﾎ\") = 1", {1}},
        {"InStr(F00022, \"ｶ\") = 1", {5}},
        {"InStr(F00022, \"ﾞ\") = 2", {1, 5}},
        {"InStrRev(F00022, \"ﾞ\") = 2", {1, 5}},
        {"F00022 Like \"????\"", {1}},
        {"F00022 Like \"???\"", {2, 5}},
        {"F00022 Like \"??\"", {3}},
        {"F00022 Not Like \"???\"", {1, 3}},
        {"F00022 Like String(Len(F00022), \"?\")", {1, 2, 3, 5}},
        {"F00022 Like \"?ﾞ*\"", {1, 5}},
        {"F00022 Like \"[ﾎｶ]*\"", {1, 5}},
        {"F00022 Like \"ｶ*\"", {5}},
        {"F00022 Like \"ガ*\"", {3, 5}},
        {"F00022 Like \"*ﾞ*\"", {1, 5}},
        {"F00022 Like \"ｶﾞｽ\"", {3, 5}},
        // comparisons keep their folding
        {"F00022 = \"ｶﾞｽ\"", {3, 5}},
        {"F00022 = \"ガス\"", {3, 5}},
    });
}

// Texts are counted as Jet counts them, in UTF-16 units, by every text function and Like alike: a
// character beyond the basic plane is two (its surrogates), as a half-width voiced mark is one of
// its own.
TEST_F(ConditionKinds, charactersBeyondTheBasicPlaneCountAsTheirTwoUnits)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022) VALUES (10, ?), (11, ?), (12, ?)"),
                  {QStringLiteral("𠮷野家"), QStringLiteral("𩸽"), QStringLiteral("x𠀋")});
    expectRows({
        {"IDData >= 10 And Len(F00022) = 4", {10}},
        {"IDData >= 10 And Len(F00022) = 2", {11}},
        {"IDData >= 10 And Len(F00022) = 3", {12}},
        {"InStr(F00022, \"野\") = 3", {10}},
        {"InStr(1, F00022, \"野\", 0) = 3", {10}},
        {"InStr(2, F00022, \"𠀋\") = 2", {12}},
        {"InStrRev(F00022, \"家\") = 4", {10}},
        {"InStrRev(F00022, \"𠮷\", 2) = 1", {10}},
        {"InStrRev(F00022, \"𠮷\", 1) = 0", {1, 2, 3, 5, 10, 11, 12}},
        {"Mid(F00022, 3) = \"野家\"", {10}},
        {"Mid(F00022, 3, 1) = \"野\"", {10}},
        {"Left(F00022, 2) = \"𠮷\"", {10}},
        {"Right(F00022, 2) = \"𠀋\"", {12}},
        {"Len(Left(F00022, 1)) = 1 And Len(Mid(F00022, 2)) = Len(F00022) - 1", {1, 2, 3, 5, 10, 11, 12}},
        {"F00022 Like \"??野家\"", {10}},
        {"F00022 Like \"?野家\"", {}},
        {"IDData >= 10 And F00022 Like \"??\"", {11}},
        {"F00022 Like \"x??\"", {12}},
        {"F00022 Like \"*𠀋\"", {12}},
        {"F00022 Like \"𠮷*\"", {10}},
        {"IDData >= 10 And F00022 Like String(Len(F00022), \"?\")", {10, 11, 12}},
        {"Replace(F00022, \"𠮷\", \"吉\") = \"吉野家\"", {10}},
        {"Replace(F00022, \"野\", \"\", 3) = \"家\"", {10}},
        {"StrComp(F00022, \"𩸽\", 0) = 0", {11}},
    });
}

// The compare argument (0 binary: letter case, width and kana type count; 1 text, 2 the database's
// order and -1 its setting: as the condition compares texts) is obeyed by InStr, InStrRev, Replace
// and StrComp alike, and the texts compare as the condition compares them where it is not given; a
// Null compare is an invalid use of Null (94), another value an invalid call (5), in every one.
TEST_F(ConditionKinds, theCompareArgumentIsObeyedByEveryTextFunctionThatTakesOne)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007) VALUES (10, 'ord-3')"));
    expectRows({
        {"InStrRev(F00007, \"ord\", -1, 0) > 0", {10}},
        {"InStrRev(F00007, \"ord\", -1, 1) > 0", {1, 10}},
        {"InStrRev(F00007, \"ord\") > 0", {1, 10}},
        {"InStr(1, F00007, \"ORD\", 0) > 0", {1}},
        {"InStr(1, F00007, \"ORD\", 1) > 0", {1, 10}},
        {"InStr(1, F00007, \"ORD\", 2) > 0", {1, 10}},
        {"InStr(1, F00007, \"ORD\", -1) > 0", {1, 10}},
        {"InStr(1, F00007, \"ＯＲＤ\", 0) > 0", {}},
        {"InStr(1, F00007, \"ＯＲＤ\", 1) > 0", {1, 10}},
        {"StrComp(F00007, \"ord-1\", 0) = 0", {}},
        {"StrComp(F00007, \"ord-1\", 1) = 0", {1}},
        {"StrComp(F00007, \"ord-1\", -1) = 0", {1}},
        {"StrComp(F00007, \"ord-1\") = 0", {1}},
        {"StrComp(Replace(F00007, \"O\", \"x\"), \"xRD-1\", 0) = 0", {1}},
        {"StrComp(Replace(F00007, \"O\", \"x\"), \"xrd-3\", 0) = 0", {10}},
        {"StrComp(Replace(F00007, \"O\", \"x\", 1, -1, 0), \"ord-3\", 0) = 0", {10}},
        {"StrComp(Replace(F00007, \"O\", \"x\", 1, -1, 1), \"xrd-3\", 0) = 0", {10}},
        {"StrComp(Replace(F00007, \"d\", \"D\", 2), \"rD-3\", 0) = 0", {10}},
        {"StrComp(Replace(\"aAaA\", \"a\", \"b\", 1, 3), \"bbbA\", 0) = 0", {1, 2, 3, 4, 5, 10}},
        {"StrComp(Replace(\"aAaA\", \"a\", \"b\", 1, 3, 0), \"bAbA\", 0) = 0", {1, 2, 3, 4, 5, 10}},
        {"StrComp(Replace(\"aAaA\", \"a\", \"b\", 2, 0), \"AaA\", 0) = 0", {1, 2, 3, 4, 5, 10}},
        {"Replace(F00007, \"x\", \"y\", 99) = \"\"", {1, 2, 3, 5, 10}},
        {"Replace(\"ｶﾞｽｶﾞｽ\", \"ガ\", \"x\") = \"xｽxｽ\"", {1, 2, 3, 4, 5, 10}},
        {"Replace(\"ｶﾞｽｶﾞｽ\", \"ガ\", \"x\", 1, -1, 0) = \"ｶﾞｽｶﾞｽ\"", {1, 2, 3, 4, 5, 10}},
    });
    for (const char *condition : {"InStr(1, F00007, \"a\", 3) > 0", "InStr(1, F00007, \"a\", -2) > 0",
                                  "InStrRev(F00007, \"a\", -1, 3) > 0", "Replace(F00007, \"a\", \"b\", 1, -1, 3) = \"\"",
                                  "Replace(F00007, \"a\", \"b\", 0) = \"\"", "Replace(F00007, \"a\", \"b\", 1, -2) = \"\"",
                                  "StrComp(F00007, \"a\", 3) = 0", "StrComp(F00007, \"a\", -2) = 0"})
        EXPECT_EQ(errorOf(condition), InvalidCallNumber) << condition;
    for (const char *condition : {"InStr(1, F00007, \"a\", Null) > 0", "InStrRev(F00007, \"a\", -1, Null) > 0",
                                  "Replace(F00007, \"a\", \"b\", 1, -1, Null) = \"\"", "StrComp(F00007, \"a\", Null) = 0"})
        EXPECT_EQ(errorOf(condition), InvalidUseOfNullNumber) << condition;
}

// Forms Jet runs are run, as Jet reads them: Format patterns of literals alone, the day of the year,
// the weekday, the week and the quarter; Null beside a text that reads as no number in arithmetic
// (Null, as Jet gives it, and Jet's type mismatch only where a value meets it); date literals with the
// day first where the first number is no month, a year of two digits, the month by its name first,
// and the hour 0 before PM.
TEST_F(ConditionKinds, formatPatternsNullBesideTextsAndDateLiteralsReadAsJetReadsThem)
{
    expectRows({
        {"Format(F00031, \"\\d\\d\") = \"dd\"", {1, 2, 3, 5}},
        {"Format(F00031, \"\"\"dd\"\"\") = \"dd\"", {1, 2, 3, 5}},
        {"Format(F00031, \"\\yyyy\") = \"y0331\"", {1, 2}},
        {"Format(F00031, \"yyyy\\y\") = \"2003y\"", {1, 2}},
        {"Format(F00031, \"ww\") = \"5\"", {1, 2}},
        {"Format(F00031, \"w\") = \"6\"", {1, 2}},
        {"Format(F00031, \"q\") = \"1\"", {1, 2, 5}},
        {"Format(F00031, \"y\") = \"60\"", {5}},
        {"IsNull(Format(F00031, \"\\d\\d\"))", {4}},
        {"IsNull(Null - \"abc\")", {1, 2, 3, 4, 5}},
        {"IsNull(Null * \"abc\") And IsNull(\"abc\" / Null) And IsNull(Null \\ \"abc\") And IsNull(\"abc\" Mod Null)",
         {1, 2, 3, 4, 5}},
        {"IsNull(Null ^ \"abc\") And IsNull(\"abc\" - Null) And IsNull(Null + \"abc\" - 1)", {1, 2, 3, 4, 5}},
        {"F00031 = #31/1/2003#", {1}},
        {"F00031 = #1/31/03#", {1}},
        {"F00031 = #2/29/04#", {5}},
        {"F00031 = #6/30/2002#", {3}},
        {"F00031 = #Jan 31, 2003#", {1}},
        {"F00031 = #January 31 2003#", {1}},
        {"F00031 = #Jan 31, 2003 0:30 PM#", {2}},
        {"F00031 = #1/31/2003 0:30 PM#", {2}},
        {"F00031 = #2003/01/31 12:30 PM#", {2}},
        // a half-width voiced letter is two characters wherever one is counted or tested alone
        {"\"ｶﾞｽ\" Like \"??\"", {}},
        {"\"ｶﾞｽ\" Like \"???\"", {1, 2, 3, 4, 5}},
        {"\"ｶﾞｽ\" Like \"[が-ぐ]*\"", {}},
        {"\"ｶﾞｽ\" Like \"[か-ぐ]ﾞ*\"", {1, 2, 3, 4, 5}},
        {"\"ガス\" Like \"[が-ぐ]*\"", {1, 2, 3, 4, 5}},
        {"F00022 Like \"[が-ぐ]*\"", {3}},
        {"F00022 Like \"[が-ぐ]?\"", {3}},
        {"F00022 Like \"?ﾞ?\"", {5}},
        {"Len(\"ｶﾞｽ\") = 3 And Mid(\"ｶﾞｽ\", 2, 1) = \"ﾞ\"", {1, 2, 3, 4, 5}},
    });
    EXPECT_EQ(errorOf("F00001 - \"abc\" > 0"), dao::err::TypeMismatch);
}

// Texts of characters beyond the basic plane (paired and alone), voiced marks in both widths and
// letters of both cases, searched with every compare argument: nothing stops, every form of one
// search lists the same rows (InStr, InStrRev, Replace, and Like where the texts compare as the
// condition compares them), a binary one the rows the texts' units give, and Len counts the units.
TEST_F(ConditionKinds, textFormsOfOneSearchListTheSameRowsOverEveryKindOfCharacter)
{
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ｶ"), QStringLiteral("ﾞ"),
                                QStringLiteral("ガ"), QStringLiteral("が"), QStringLiteral("𠮷"), QString(QChar(0xD842)),
                                QString(QChar(0xDFB7)), QStringLiteral("野"), QStringLiteral("ﾟ"), QStringLiteral("ﾊ"),
                                QStringLiteral("パ"), QStringLiteral("Ａ")};
    QRandomGenerator random(112);
    const auto randomText = [&](int least, int most) {
        QString t;
        for (int n = random.bounded(least, most + 1); n > 0; --n)
            t += pieces[random.bounded(int(pieces.size()))];
        return t;
    };
    for (int id = 100; id < 140; ++id)
        m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022) VALUES (?, ?)"), {id, randomText(0, 5)});
    // The texts as the database holds them (a surrogate alone as the database takes it).
    std::map<int, QString> stored;
    for (auto rs = m_db->openRecordset(QStringLiteral("SELECT IDData, F00022 FROM T_Delivery WHERE IDData >= 100"),
                                       dao::RecordsetType::ForwardOnly);
         !rs->eof(); rs->moveNext())
        stored[int(rs->field(0).toLongLong())] = rs->field(1).toString();
    const auto where = [&](const std::function<bool(const QString &)> &test) {
        std::set<int> ids;
        for (const auto &[id, text] : stored)
            if (test(text))
                ids.insert(id);
        return ids;
    };
    for (qsizetype length = 0; length <= 12; ++length)
        EXPECT_EQ(listed(QStringLiteral("IDData >= 100 And Len(F00022) = %1").arg(length)),
                  where([&](const QString &t) { return t.size() == length; })) << length;
    for (int round = 0; round < 30; ++round) {
        const QString needle = randomText(1, 2);
        const QString held = m_db->firstRow(QStringLiteral("SELECT ?"), {needle})->at(0).toString();
        std::set<int> asText;
        for (const int compare : {0, 1, 2, -1}) {
            const QString c = QString::number(compare);
            const QString n = QLatin1Char('"') + needle + QLatin1Char('"');
            const std::set<int> inStr = listed(QStringLiteral("IDData >= 100 And InStr(1, F00022, %1, %2) > 0").arg(n, c));
            EXPECT_EQ(listed(QStringLiteral("IDData >= 100 And InStrRev(F00022, %1, -1, %2) > 0").arg(n, c)), inStr)
                << round << " " << compare;
            EXPECT_EQ(listed(QStringLiteral("IDData >= 100 And Len(Replace(F00022, %1, \"\", 1, -1, %2)) < Len(F00022)").arg(n, c)),
                      inStr) << round << " " << compare;
            if (compare == 0) {
                EXPECT_EQ(inStr, where([&](const QString &t) { return t.contains(held); })) << round;
                continue;
            }
            if (compare == 1)
                asText = inStr;
            EXPECT_EQ(inStr, asText) << round << " " << compare;
            EXPECT_EQ(listed(QStringLiteral("IDData >= 100 And F00022 Like \"*%1*\"").arg(needle)), inStr) << round;
        }
    }
}

// A date read as text is Jet's text of it, "2003/01/31", with the time when it has one.
TEST_F(ConditionKinds, aDateReadAsTextIsWrittenAsJetWritesIt)
{
    expectRows({
        {"#2003/01/31# & \"x\" = \"2003/01/31x\"", {1, 2, 3, 4, 5}},
        {"\"x\" & #2003/01/31 12:30# = \"x2003/01/31 12:30:00\"", {1, 2, 3, 4, 5}},
        {"F00031 & \"\" = \"2003/01/31\"", {1}},
        {"UCase(F00031) = \"2003/01/31 12:30:00\"", {2}},
        {"LCase(F00031) Like \"2002/*\"", {3}},
        {"Replace(F00031, \"2004\", \"x\") = \"x/02/29\"", {5}},
    });
}

// Parentheses around a literal or a column change nothing.
TEST_F(ConditionKinds, parenthesesAroundALiteralChangeNothing)
{
    expectRows({
        {"F00031 = (\"2003/01/31\")", {1}},
        {"F00031 = \"2003/01/31\"", {1}},
        {"F00031 Between (\"2003/01/01\") And (\"2003/12/31\")", {1, 2}},
        {"F00031 Between \"2003/01/01\" And \"2003/12/31\"", {1, 2}},
        {"(F00031) = (\"37652\")", {1}},
        {"F00031 = \"37652\"", {1}},
        {"F00031 > (\"2003/01/31\")", {2, 5}},
        {"F00031 > \"2003/01/31\"", {2, 5}},
        {"F00015 = ((2.3))", {1}},
        {"F00007 = (\"ABC\")", {2}},
        {"F00015 In ((1), (2.3))", {1, 5}},
        {"F00007 Like (\"a*\")", {2, 5}},
    });
}

// Avg and Sum of a date column in a subquery are of the dates' serial numbers.
TEST_F(ConditionKinds, sumsOfDatesInASubqueryAreOfTheirSerialNumbers)
{
    expectRows({
        {"F00031 = (SELECT Avg(t.F00031) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData)", {1, 2, 3, 5}},
        {"(SELECT Avg(t.F00031) FROM T_Delivery t WHERE t.F00031 < #2003/02/01#) > 37500", {1, 2, 3, 4, 5}},
        {"(SELECT Sum(t.F00031) FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData) Between 37652 And 37653", {1, 2}},
    });
}

// Xor, Eqv and Imp bind more loosely than Or, bit by bit over numbers, over truths the logic ones;
// Yes and On are True, No and Off False.
TEST_F(ConditionKinds, xorEqvAndImpAndTheOtherWordsForTrueAndFalse)
{
    expectRows({
        {"F00015 > 1 Xor Selected", {2, 3}},
        {"F00015 > 1 Eqv Selected", {1, 4, 5}},
        {"F00015 > 1 Imp Selected", {1, 3, 4, 5}},
        {"Selected Imp F00015 > 1", {1, 2, 4, 5}},
        {"F00001 > 1 Imp Selected", {1, 3}},   // Null Imp True is True, Null Imp False Null
        {"F00001 = 1 Or F00001 = 2 Xor Selected", {2}},
        {"(5 Xor 3) = 6 And (5 Eqv 3) = -7 And (5 Imp 3) = -5", {1, 2, 3, 4, 5}},
        {"Selected = Yes", {1, 3}},
        {"Selected = On", {1, 3}},
        {"Selected = No", {2, 4, 5}},
        {"Selected = Off", {2, 4, 5}},
        {"F00031 - Int(F00031) = #12:30:00#", {2}},
        {"F00031 - Int(F00031) < #06:00#", {1, 3, 5}},
    });
}

// VBA's functions that Jet accepts in a condition, each with VBA's meaning.
TEST_F(ConditionKinds, vbaFunctionsHaveVbasMeaning)
{
    expectRows({
        {"DatePart(\"yyyy\", F00031) = 2003", {1, 2}},
        {"DatePart(\"q\", F00031) = 1", {1, 2, 5}},
        {"DatePart(\"y\", F00031) = 60", {5}},
        {"DatePart(\"w\", F00031) = 6", {1, 2}},   // 2003/01/31 was a Friday
        {"DatePart(\"ww\", F00031) = 5", {1, 2}},
        {"DatePart(\"ww\", #2004/01/01#, 1, 2) = 53 And DatePart(\"ww\", #2005/01/01#, 1, 3) = 52", {1, 2, 3, 4, 5}},
        {"DatePart(\"ww\", F00031, 1, 3) = 4", {1, 2}},
        {"Hour(F00031) = 12 And Minute(F00031) = 30 And Second(F00031) = 0", {2}},
        {"Hour(0.75) = 18", {1, 2, 3, 4, 5}},
        {"TimeValue(F00031) = #12:30#", {2}},
        {"TimeValue(\"12:30\") = TimeSerial(12, 30, 0)", {1, 2, 3, 4, 5}},
        {"F00031 - Int(F00031) = TimeSerial(11, 90, 0)", {2}},
        {"CStr(F00015) = \"2.3\"", {1}},
        {"CStr(F00031) = \"2003/01/31 12:30:00\"", {2}},
        {"IIf(IsNumeric(F00007), CDbl(F00007), 0) = 5", {3}},
        {"CStr(F00001) Is Null", {3, 4}},
        {"CLng(F00015) = 2", {1}},   // 2.3
        {"CLng(F00015) = 4", {2}},   // 4.35
        {"CInt(2.5) = 2 And CInt(3.5) = 4", {1, 2, 3, 4, 5}},
        {"CCur(F00015) * 2 = 4.6", {1}},
        {"CCur(F00015) * 100 = 230", {1}},
        {"Str(F00001) = \" 1\"", {1}},
        {"Str(-F00001) = \"-1\"", {1}},
        {"IsNumeric(F00007)", {3}},
        {"IsNumeric(F00007) = False", {1, 2, 4, 5}},
        {"IsDate(F00031)", {1, 2, 3, 5}},
        {"IsDate(\"2003/01/31\") And Not IsDate(37652)", {1, 2, 3, 4, 5}},
        {"Chr(65) & Chr(177) & Chr(-32096) = \"Aｱあ\"", {1, 2, 3, 4, 5}},
        {"Asc(F00007) = 97", {2, 5}},
        {"Asc(\"あ\") = -32096", {1, 2, 3, 4, 5}},
        {"Space(2) & F00007 = \"  abc\"", {2}},
        {"String(3, \"x\") = \"xxx\" And String(2, 65) = \"AA\"", {1, 2, 3, 4, 5}},
        {"InStrRev(F00007, \"1\") = 5", {1}},
        {"InStrRev(\"a-b-c\", \"-\") = 4 And InStrRev(\"a-b-c\", \"-\", 3) = 2", {1, 2, 3, 4, 5}},
        {"StrComp(F00007, \"ABC\") = 0", {2}},
        {"StrComp(F00007, \"ABC\", 0) = 1", {1, 2, 5}},
        {"StrComp(F00007, \"b\") = -1", {2, 3, 5}},
        {"Switch(F00015 > 4, \"big\", F00015 > 1, \"mid\") = \"mid\"", {1}},
        {"Switch(F00015 > 4, \"big\", F00015 > 1, \"mid\") Is Null", {3, 4, 5}},
        {"Choose(F00001, \"a\", \"b\") = \"b\"", {2}},
        {"Choose(F00001, \"a\", \"b\") Is Null", {3, 4, 5}},
        {"Format(F00015, \"0.000\") = \"2.300\"", {1}},
        {"Format(F00016, \"#,##0\") = \"435\"", {2}},
        {"Format(F00015 * 1000, \"#,##0\") = \"4,350\"", {2}},
        {"Format(F00031, \"yyyy/mm/dd\") = \"2004/02/29\"", {5}},
    });
}

// Values of two kinds compare as the comparisons written out do; where Jet refuses, so does the
// condition.
TEST_F(ConditionKinds, mixedKindsCompareAsTheComparisonsWrittenOut)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00001, F00007) VALUES (6, 7, '7')"));
    expectRows({
        {"Nz(F00001, 0) = F00007", {6}},
        {"Nz(F00001, 0) In (F00007)", {6}},
        {"Nz(F00001, 0) In (F00007, 99)", {6}},
        {"Nz(F00007, \"\") = F00007", {1, 2, 3, 5, 6}},
        {"Nz(F00007, \"\") In (F00007, \"x\")", {1, 2, 3, 5, 6}},
        {"F00015 Between \"1\" And 3", {1, 5}},
        {"Left(F00007, 1) = \"a\"", {2, 5}},
        {"Mid(F00007, 1, 1) In (\"A\")", {2, 5}},
    });
    // Between with bounds of two kinds lists what the two comparisons written out list.
    const std::pair<const char *, const char *> writtenOut[] = {
        {"F00007 Between 0 And \"b\"", "F00007 >= 0 And F00007 <= \"b\""},
        {"F00007 Between \"0\" And 9", "F00007 >= \"0\" And F00007 <= 9"},
        {"F00015 Between \"1\" And 3", "F00015 >= \"1\" And F00015 <= 3"},
        {"F00031 Between 37000 And \"2003/01/31\"", "F00031 >= 37000 And F00031 <= \"2003/01/31\""},
    };
    for (const auto &[between, comparisons] : writtenOut)
        EXPECT_EQ(outcome(between), outcome(comparisons)) << between;
    for (const char *condition : {"F00031 < \"abc\"", "F00031 Between \"abc\" And \"abd\"", "\"abc\" > F00031", "F00031 Between \"abc\" And \"2003/01/31\"",
                                  "F00031 In (\"abc\")", "DateAdd(\"d\", 1, F00031) = \"abc\""})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    // A text that reads as a date or a number is no mismatch.
    EXPECT_EQ(listed(QStringLiteral("F00031 < \"2003/01/01\"")), (std::set<int>{3}));
    EXPECT_NE(errorOf("CDbl(F00007) = 5"), 0);   // "ORD-1" is no number
    EXPECT_EQ(listed(QStringLiteral("F00031 < \"37622\"")), (std::set<int>{3}));
}

// A date meets a text or a value the row tells as a date: a text column's value the date it reads
// as, a number the date of that serial number; a text literal the date it stands for.
TEST_F(ConditionKinds, aDateMeetsATextOrAValueTheRowTellsAsADate)
{
    addRowOfOneDate();
    // A text column's value that reads as no date (rows 1, 2 and 5: "ORD-1", "abc", "a1") against a
    // date is Jet's type mismatch, as a text literal of no date is, in every form.
    for (const char *condition : {"F00031 = F00007", "F00007 = F00031", "#2003/01/31# = F00007", "F00031 In (F00007)",
                                  "F00031 Between F00007 And F00007", "Nz(F00031, 40000) = F00007",
                                  "F00007 = IIf(IDData > 0, F00031, Null)", "Nz(F00031, 40000) In (F00007, \"5\")"})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET F00007 = NULL WHERE IDData In (1, 2, 5)"));
    expectRows({
        {"F00031 = F00007", {6}},
        {"F00007 = F00031", {6}},
        {"#2003/01/31# = F00007", {6}},
        {"F00031 In (F00007)", {6}},
        {"F00031 Between F00007 And F00007", {6}},
        {"F00031 = F00001", {6}},
        {"Nz(F00031, 40000) > #2003/01/01#", {1, 2, 4, 5, 6}},
        {"Nz(F00031, 0) < #2003/01/01#", {3, 4}},
        {"Nz(F00031, 40000) In (#2009/07/06#)", {4}},
        // a value the row tells against a text column, as the date column itself
        {"Nz(F00031, 40000) = F00007", {6}},
        {"F00007 = IIf(IDData > 0, F00031, Null)", {6}},
        {"Nz(F00031, 40000) In (F00007, \"5\")", {6}},
        {"Nz(F00031, 40000) Between F00007 And F00007", {6}},
        {"F00031 = \"37652\"", {1, 6}},
        {"F00031 In (\"37652\", \"2002/06/30\")", {1, 3, 6}},
        {"F00031 Between \"37652\" And \"37652.6\"", {1, 2, 6}},
    });
}

// "=", In and Between convert through the same table: over sides of every kind, against each other,
// x In (y) lists what x = y lists, x Not In (y) what x <> y lists, and x Between y And y what
// x >= y And x <= y lists, or each stops with the same error.
TEST_F(ConditionKinds, equalityInAndBetweenConvertAlikeOverEveryPairOfKinds)
{
    addRowOfOneDate();
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022, F00031) VALUES (7, '2003-01-31 00:00:00', '2003-01-31 00:00:00')"));
    const char *const sides[] = {
        "F00001", "F00007", "F00015", "F00031", "Selected", "Nz(F00001, 0)", "Nz(F00031, 40000)", "F00007 & \"\"",
        "\"5\"", "\"2003/01/31\"", "\"abc\"", "\"37652\"", "5", "37652", "#2003/01/31#", "DateAdd(\"d\", 0, F00031)",
        "F00031 + 0", "Null",
        // a text column holding a stored date's look-alike, and values of a text branch and a date branch
        "F00022", "Nz(F00022, F00031)", "IIf(IDData = 6, F00022, F00031)",
    };
    const size_t count = std::size(sides);
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < count; ++k) {
            // (Bounds of two kinds: mixedKindsCompareAsTheComparisonsWrittenOut; here one bound twice, so
            // that both forms read the same values and a value that stops the run stops both.)
            const QByteArray x = sides[i], y = sides[k];
            const auto of = [&](const QByteArray &c) { return outcome(c.constData()); };
            EXPECT_EQ(of(x + " In (" + y + ")"), of(x + " = " + y)) << x.constData() << " In (" << y.constData() << ")";
            EXPECT_EQ(of(x + " Not In (" + y + ")"), of(x + " <> " + y)) << x.constData() << " Not In (" << y.constData() << ")";
            EXPECT_EQ(of(x + " Between " + y + " And " + y), of(x + " >= " + y + " And " + x + " <= " + y))
                << x.constData() << " Between " << y.constData();
        }
}

// A date made from a serial number between -1 and 0 keeps it: its day and time of day, and its text,
// are those of the serial number without its sign (1899/12/30 06:00 for -0.25, shown "6:00:00"),
// while it compares, converts and counts as -0.25.
TEST_F(ConditionKinds, aDateBetweenMinusOneAndZeroKeepsItsSerialNumber)
{
    const std::set<int> all{1, 2, 3, 4, 5};
    expectRows({
        {"CDate(-0.25) < 0", all},
        {"CDbl(CDate(-0.25)) = -0.25", all},
        {"CDate(-0.25) = CDate(0.25)", {}},
        {"CDate(-0.25) <> CDate(0.25)", all},
        {"CDate(-0.25) In (CDate(-0.25))", all},
        {"CDate(-0.25) Between -0.5 And 0", all},
        // among other dates where its serial number stands
        {"CDate(-0.25) < #1899/12/30#", all},
        {"CDate(-0.25) > #1899/12/29#", all},
        {"CDate(-0.25) > CDate(-1.25) And CDate(-0.75) < CDate(-0.25)", all},
        {"CDate(-0.25) Between #1899/12/29# And #1899/12/30#", all},
        {"F00031 > CDate(-0.25)", {1, 2, 3, 5}},
        // made by arithmetic, and arithmetic over it
        {"#1899/12/30# - 0.25 = CDate(-0.25)", all},
        {"CDbl(#1899/12/30# - 0.25) = -0.25", all},
        {"CDate(-0.25) + 0.5 = CDate(0.25)", all},
        {"F00031 - CDate(-0.25) = F00031 + 0.25", {1, 2, 3, 5}},
        // shown, and taken apart, as Jet shows it
        {"CStr(CDate(-0.25)) = \"6:00:00\"", all},
        {"CDate(-0.25) & \"\" = CStr(CDate(0.25))", all},
        {"Format(CDate(-0.25), \"hh:nn\") = \"06:00\"", all},
        {"Hour(CDate(-0.25)) = 6 And Year(CDate(-0.25)) = 1899 And Day(CDate(-0.25)) = 30", all},
        // the serial numbers either side of it are as they were
        {"CDbl(CDate(-1.25)) = -1.25 And CDbl(CDate(0.25)) = 0.25 And CDbl(CDate(-1)) = -1", all},
    });
}

// One collation after the parts of a text, however they are compared.
TEST(ListFreeCondition, aPartOfATextNamesItsCollationOnce)
{
    for (const char *condition : {"Left(F00007, 1) = \"a\"", "Right(F00007, 1) = \"a\"", "Mid(F00007, 2) = \"a\"",
                                  "Left(F00007, 1) In (\"a\", \"b\")", "Mid(F00007, 2, 1) Between \"a\" And \"b\""}) {
        const QString sql = translateFreeCondition(QString::fromUtf8(condition)).sql;
        EXPECT_EQ(sql.count(QStringLiteral("COLLATE CaseBlind")), 1) << condition << " " << sql.toStdString();
    }
}

// Dates before 1899/12/29 with a time of day: Jet compares dates as their serial numbers, and
// before day zero the serial number runs against the clock (-2.75 is 1899/12/28 18:00, -2.5 the
// same day at 12:00), so a later hour of such a day is the smaller date.
TEST_F(ConditionKinds, datesBeforeDayZeroWithATimeCompareAsTheirSerialNumbers)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00031) VALUES (7, '1899-12-29 12:00:00')"));
    const std::set<int> all{1, 2, 3, 4, 5, 7};
    expectRows({
        {"CDate(-2.75) < CDate(-2.5)", all},
        {"F00031 Between CDate(-1.75) And CDate(-0.25)", {7}},
        {"F00031 < CDate(-1.25)", {7}},
        // against dates written in the condition before that day, and through every form of comparison
        {"F00031 < #1899/12/29 06:00:00#", {7}},
        {"F00031 > #1899/12/29#", {1, 2, 3, 5}},
        {"F00031 >= \"1899/12/29\"", {1, 2, 3, 5}},
        {"F00031 Between #1899/12/28# And #1899/12/29#", {7}},
        {"F00031 Between #1899/12/28# And #2003/01/31#", {1, 3, 7}},
        {"F00031 Not Between \"1899/12/28\" And \"1899/12/29\"", {1, 2, 3, 5}},
        {"F00031 = #1899/12/29 12:00:00# And F00031 In (CDate(-1.5), #2003/01/31#)", {7}},
        {"IIf(IDData > 0, F00031, Null) < \"1899/12/29 06:00:00\"", {7}},
        {"F00031 > F00031 - 0.25", {1, 2, 3, 5, 7}},
        {"CDate(-1.25) > F00031 And F00031 < CDate(-1)", {7}},
        {"#1899/12/28 18:00:00# < #1899/12/28 12:00:00#", all},
        {"DateAdd(\"h\", 1, F00031) < F00031", {7}},
        // from day zero on the clock's order is the serial numbers' order
        {"F00031 > #1899/12/30 06:00:00#", {1, 2, 3, 5}},
        {"F00031 < #2003/01/31 12:30:00#", {1, 3, 7}},
    });
}

// A declared text column is a text where a date is wanted too: the date functions, CDate and Format
// read it as VBA reads a text as a date (a date when it reads as one, "2003-01-31 00:00:00" among
// them), never as the form a date between -1 and 0 takes inside a condition
// ("1899-12-29~18:00:00"); Str reads it as the number it reads as, String takes its first character.
// A text literal in that form is a text: against a date, Jet's type mismatch.
TEST_F(ConditionKinds, aTextColumnIsReadAsATextWhereADateIsWanted)
{
    m_db->execute(QStringLiteral("DELETE FROM T_Delivery"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007, F00022, F00031) "
                                 "VALUES (7, '1899-12-29~18:00:00', '2003-01-31 00:00:00', '2003-01-31 00:00:00')"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007, F00022) VALUES (8, '12', '2003/01/31 12:30:00')"));
    expectRows({
        {"Year(F00022) = 2003 And Month(F00022) = 1 And Day(F00022) = 31", {7, 8}},
        {"Hour(F00022) = 12 And Minute(F00022) = 30 And Second(F00022) = 0", {8}},
        {"DateValue(F00022) = #2003/01/31#", {7, 8}},
        {"TimeValue(F00022) = #12:30:00#", {8}},
        {"CDate(F00022) = F00031", {7}},
        {"DateDiff(\"d\", F00022, #2003/02/01#) = 1", {7, 8}},
        {"DatePart(\"q\", F00022) = 1 And Weekday(F00022) = 6", {7, 8}},
        {"DateAdd(\"d\", 1, F00022) = #2003/02/01#", {7}},
        {"Format(F00022, \"yyyymmdd\") = \"20030131\"", {7, 8}},
        {"Format(F00007, \"hh:nn\") = \"06:00\"", {}},
        {"String(2, F00007) = \"11\"", {7, 8}},
        {"String(2, F00022) = \"22\"", {7, 8}},
        {"Str(IIf(IDData = 8, F00007, Null)) = \" 12\"", {8}},
        {"Year(IIf(IDData = 8, F00007, Null)) = 1900", {8}},
    });
    // The form a date between -1 and 0 takes inside a condition is no date when a column holds it,
    // nor when the condition writes it.
    for (const char *condition : {
             "IDData = 7 And Hour(F00007) = 6", "IDData = 7 And CDate(F00007) = CDate(-0.25)",
             "IDData = 7 And Year(F00007) = 1899", "IDData = 7 And DateDiff(\"n\", F00007, #12:00:00#) = 360",
             "IDData = 7 And DateValue(F00007) = #1899/12/30#", "IDData = 7 And TimeValue(F00007) = #6:00:00#",
             "IDData = 7 And Weekday(F00007) = 7", "IDData = 7 And Str(F00022) = \"2003/01/31\"",
             "F00031 > \"1899-12-29~18:00:00\"", "F00031 = \"1899-12-29~18:00:00\"",
             "F00031 In (\"1899-12-29~18:00:00\")", "#2003/01/31# > \"1899-12-29~18:00:00\"",
             "Year(\"1899-12-29~18:00:00\") = 1899", "Hour(\"1899-12-29~18:00:00\") = 6",
             "CDate(\"1899-12-29~18:00:00\") < #1899/12/30#", "F00031 Between \"1899-12-29~18:00:00\" And #2004/01/01#",
             "F00015 > \"1899-12-29~18:00:00\""})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    // The date a condition makes between -1 and 0 keeps its serial number through CDate.
    expectRows({
        {"CDate(CDate(-0.25)) < #1899/12/30#", {7, 8}},
        {"CDbl(CDate(CDate(-0.25))) = -0.25", {7, 8}},
        {"Hour(CDate(-0.25)) = 6 And Year(-0.25) = 1899", {7, 8}},
    });
}

// A declared text column holds what the clerk typed, even when it has the shape of a stored date
// ("2003-01-31 00:00:00") or of the date a condition makes between -1 and 0
// ("1899-12-29~18:00:00"): its length, its parts and its comparisons are those of the text.
TEST_F(ConditionKinds, aTextColumnThatLooksLikeAStoredDateIsText)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007, F00022) "
                                 "VALUES (7, '1899-12-29~18:00:00', '2003-01-31 00:00:00')"));
    expectRows({
        {"Len(F00007) = 19", {7}},
        {"Len(F00022) = 19", {7}},
        {"Left(F00022, 5) = \"2003-\"", {7}},
        {"Right(F00022, 9) = \" 00:00:00\"", {7}},
        {"Mid(F00022, 5, 1) = \"-\"", {7}},
        {"InStr(F00022, \"-\") = 5", {7}},
        {"InStr(6, F00022, \"-\") = 8", {7}},
        {"InStrRev(F00022, \"-\") = 8", {7}},
        {"InStr(F00007, \"~\") = 11", {7}},
        {"Trim(F00022) = \"2003-01-31 00:00:00\"", {7}},
        {"UCase(F00007) = \"1899-12-29~18:00:00\"", {7}},
        {"Replace(F00022, \"-\", \"\") = \"20030131 00:00:00\"", {7}},
        {"StrComp(F00022, \"2003-01-31 00:00:00\", 0) = 0", {7}},
        {"CStr(F00007) = \"1899-12-29~18:00:00\"", {7}},
        {"F00022 Like \"2003-01-31 *\"", {7}},
        {"F00007 Like \"*~*\"", {7}},
        {"F00022 & \"x\" = \"2003-01-31 00:00:00x\"", {7}},
        {"Left(F00022 & F00007, 11) = \"2003-01-31 \"", {7}},
        {"\"a\" Like F00007 & \"\"", {}},
        {"IsDate(F00007)", {}},
    });
    // against a date, a text that reads as no date: Jet's type mismatch
    for (const char *condition : {"F00007 = CDate(-0.25)", "CDate(-0.25) = F00007", "F00007 In (CDate(-0.25), CDate(-1.5))",
                                  "CDate(-0.25) In (F00007, F00022)", "F00007 In (CDate(-0.25), F00031, \"x\")"})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    // A date keeps Jet's text of it in every one of them.
    expectRows({
        {"Left(#2003/01/31 12:30:00#, 10) = \"2003/01/31\"", {1, 2, 3, 4, 5, 7}},
        {"Mid(CDate(37652.5), 12) = \"12:00:00\"", {1, 2, 3, 4, 5, 7}},
        {"Len(#2003/01/31#) = 10", {1, 2, 3, 4, 5, 7}},
        {"#2003/01/31# Like \"2003/01/*\"", {1, 2, 3, 4, 5, 7}},
        {"IsDate(CDate(-0.25))", {1, 2, 3, 4, 5, 7}},
        {"IsDate(F00015)", {}},
        {"IsDate(Nz(F00015, 0))", {}},
        {"IsDate(F00022)", {7}},
        {"IsDate(5)", {}},
    });
    // A long list of dates against a text column is one call, however long (the names of rows 1 to 5,
    // no dates, put aside).
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET F00022 = NULL WHERE IDData <> 7"));
    QString dates = QStringLiteral("F00022 In (CDate(-0.25)");
    for (int i = 30000; i < 31200; ++i)
        dates += QStringLiteral(", CDate(%1)").arg(i);
    EXPECT_EQ(listed(dates + QStringLiteral(")")), std::set<int>{});
    EXPECT_EQ(listed(dates + QStringLiteral(", #2003/01/31#)")), std::set<int>{7});
    EXPECT_EQ(errorOf("IsDate(\"1899-12-29~18:00:00\")"), 0);
    EXPECT_EQ(listed(QStringLiteral("IsDate(\"1899-12-29~18:00:00\")")), std::set<int>{});
}

// Every form of one comparison agrees: x = y with y = x, with each side in parentheses, inside IIf,
// under Not of the opposite, chained to True, and x < y with y > x, over sides of every kind (the
// date a condition makes between -1 and 0 among them), or each stops with the same error.
TEST_F(ConditionKinds, aComparisonListsAlikeInEveryFormItTakes)
{
    addRowOfOneDate();
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022, F00031) VALUES (7, '2003-01-31 00:00:00', '1899-12-28 18:00:00')"));
    const char *const sides[] = {
        "F00001", "F00007", "F00015", "F00016", "F00031", "Selected", "Nz(F00031, 40000)", "F00007 & \"\"",
        "\"5\"", "\"2003/01/31\"", "\"abc\"", "5", "-0.25", "37652", "#2003/01/31#", "CDate(-0.25)",
        "CDate(-1.5)", "F00031 - 0.75", "IIf(F00001 > 1, F00031, CDate(-0.5))", "Null",
        // a text column holding a stored date's look-alike, texts made of it, and a date before day
        // zero with a time of day, stored and written
        "F00022", "Nz(F00022, \"\")", "F00022 + \"\"", "CDate(-2.75)", "#1899/12/28 12:00#",
        // a date or a number the row tells
        "Nz(F00031, 0) - 0.25",
        // values of a text branch and a date branch, the row taking either
        "Nz(F00022, F00031)", "IIf(IDData = 7, F00031, F00022)",
    };
    for (const char *a : sides)
        for (const char *b : sides) {
            const QByteArray x = a, y = b;
            const auto of = [&](const QByteArray &c) { return outcome(c.constData()); };
            const auto equal = of(x + " = " + y);
            const QByteArray forms[] = {
                y + " = " + x, "(" + x + ") = (" + y + ")", "IIf(" + x + " = " + y + ", True, False)",
                "Not (" + x + " <> " + y + ")", x + " = " + y + " = True",
            };
            for (const QByteArray &form : forms)
                EXPECT_EQ(of(form), equal) << form.constData() << " against " << x.constData() << " = " << y.constData();
            EXPECT_EQ(of(x + " < " + y), of(y + " > " + x)) << x.constData() << " < " << y.constData();
        }
}

// A declared text column holds a text wherever a number is wanted, also when it has the shape of a
// stored date: it is only the number it reads as ("5"), and any other text stops the condition with
// Jet's type mismatch, as it does beside every operator and function that wants a number. "+" over
// texts alone joins them.
TEST_F(ConditionKinds, aTextColumnIsOnlyTheNumberItReadsAsWhereANumberIsWanted)
{
    m_db->execute(QStringLiteral("DELETE FROM T_Delivery"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007, F00022, F00031) "
                                 "VALUES (7, 'x', '2003-01-31 00:00:00', '2003-01-31 00:00:00')"));
    for (const char *condition : {
             "F00022 + 1 > 0", "1 + F00022 > 0", "F00022 - 1 > 0", "F00022 + F00031 > 0", "F00031 - F00022 > 0",
             "-F00022 < 0", "F00022 * 1 > 0", "F00022 / 1 > 0", "F00022 \\ 1 > 0", "F00022 Mod 7 >= 0",
             "F00022 ^ 1 > 0", "(F00022 Or 0) <> 0", "(F00022 Xor 0) <> 0", "F00022 - \"1\" > 0",
             "F00022 = 37652", "37652 < F00022", "F00022 In (37652, 1)", "F00022 Between 37652 And 37653",
             "F00022 = 37652 Or F00022 = 37653", "CDbl(F00022) > 0", "CLng(F00022) > 0", "Int(F00022) > 0",
             "Abs(F00022) > 0", "Round(F00022, 1) > 0", "Format(F00022, \"0.00\") = \"37652.00\"",
             "(SELECT Sum(t.F00022) FROM T_Delivery t) > 0", "(SELECT Avg(t.F00022) FROM T_Delivery t) > 0"})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    expectRows({
        {"F00022 + \"x\" = \"2003-01-31 00:00:00x\"", {7}},
        {"F00022 + F00007 Like \"2003-01-31*x\"", {7}},
        {"F00022 + \"\" = \"2003/01/31\"", {}},
        // a date column is its serial number, as before
        {"F00031 + 1 = #2003/02/01# And CLng(F00031) = 37652 And -F00031 = -37652", {7}},
    });
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET F00022 = ' 5'"));
    expectRows({
        {"F00022 + 1 = 6 And 1 + F00022 = 6 And F00022 - 1 = 4 And -F00022 = -5", {7}},
        {"F00022 * 2 = 10 And F00022 / 2 = 2.5 And F00022 \\ 2 = 2 And F00022 Mod 2 = 1 And F00022 ^ 2 = 25", {7}},
        {"F00022 = 5 And F00022 In (4, 5) And F00022 Between 4 And 6 And (F00022 = 5 Or F00022 = 6)", {7}},
        {"CDbl(F00022) = 5 And Int(F00022) = 5 And Abs(F00022) = 5 And (F00022 Or 2) = 7", {7}},
        {"F00031 + F00022 = #2003/02/05#", {7}},
        {"F00022 + \"1\" = \" 51\"", {7}},
    });
    // A run of additions adds left to right as the same additions in parentheses do: texts joined
    // before a number are the number the joined text reads as; a Null before a text makes the sum
    // Null before the text is read
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET F00007 = '2', F00001 = NULL"));
    const std::pair<std::set<int>, qint32> row7{{7}, 0};
    for (const auto &[run, pairs] : std::vector<std::pair<const char *, const char *>>{
             {"F00022 + F00007 + 1 = 53", "(F00022 + F00007) + 1 = 53"},
             {"F00022 + F00007 - 1 = 51", "(F00022 + F00007) - 1 = 51"},
             {"F00022 + F00007 + F00031 = #2003/03/24#", "(F00022 + F00007) + F00031 = #2003/03/24#"},
             {"\"1\" + F00007 + F00007 + 1 = 123", "((\"1\" + F00007) + F00007) + 1 = 123"},
             {"F00022 + F00007 + F00007 + 1 = 523", "((F00022 + F00007) + F00007) + 1 = 523"},
         }) {
        EXPECT_EQ(outcome(run), outcome(pairs)) << run;
        EXPECT_EQ(outcome(run), row7) << run;
    }
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET F00022 = 'ﾅｯﾄ'"));
    EXPECT_EQ(outcome("IsNull(F00001 + Null + \"x\" + F00022 + \"y\")"), row7);
    EXPECT_EQ(outcome("IsNull(F00001 + Null + \"x\" + F00022 + \"y\")"), outcome("IsNull((((F00001 + Null) + \"x\") + F00022) + \"y\")"));
    EXPECT_EQ(outcome("IsNull(1 + F00001 + F00022 + \"y\")"), outcome("IsNull(((1 + F00001) + F00022) + \"y\")"));
    EXPECT_EQ(outcome("IsNull(F00001 - 1 + F00022)"), outcome("IsNull((F00001 - 1) + F00022)"));
    EXPECT_EQ(errorOf("1 + F00007 + F00022 + \"y\" = \"\""), dao::err::TypeMismatch);
}

// Arithmetic and comparisons take Null before they read their operands: a Null on either side of a
// step makes it Null, and a text that reads as no number stops the condition only at a step with no
// Null in it (Jet's operators, left to right as written, each step its own).
TEST_F(ConditionKinds, aNullOnEitherSideOfAStepMakesItNullBeforeATextThatReadsAsNoNumberStopsIt)
{
    m_db->execute(QStringLiteral("DELETE FROM T_Delivery"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00001, F00007, F00022, F00031, F00032) "
                                 "VALUES (7, NULL, '2', 'ﾅｯﾄ', '2003-01-31 00:00:00', 1.2)"));
    for (const char *condition : {
             "IsNull(F00001 + F00022)", "IsNull(F00022 + F00001)", "IsNull(F00001 - F00022)", "IsNull(F00022 - F00001)",
             "IsNull(F00001 * F00022)", "IsNull(F00022 / F00001)", "IsNull(F00001 \\ F00022)", "IsNull(F00022 Mod F00001)",
             "IsNull(F00001 ^ F00022)", "IsNull(Null * F00022)",
             // runs: the Null's step and every step after it
             "IsNull(F00001 + F00022 + 1)", "IsNull(1 - F00001 - F00022)", "IsNull(F00001 * F00022 * 2)",
             "IsNull(F00001 * F00022 / 2)", "IsNull(F00022 + F00007 - F00001)",
             // exactly computed runs over a fixed-point value
             "IsNull(F00032 + F00001 - F00022)", "IsNull(F00032 * F00001 * F00022)",
             // a value of the kind of the branch the row takes
             "IsNull(F00001 + Nz(F00022, F00031))", "IsNull(F00001 * Nz(F00022, F00031))",
             // comparisons with a number of the row, and In with one item
             "IsNull(F00022 > F00001)", "IsNull(F00001 = F00022)", "IsNull(F00022 = Null)", "IsNull(F00001 In (F00022))",
             "IsNull(F00022 In (F00001))",
             // values of the kind of the branch the row takes, and a joined text
             "IsNull(Nz(F00022, F00031) = F00001)", "IsNull(F00001 > IIf(Selected, F00015, F00022))",
             "IsNull(F00001 In (Nz(F00022, F00031)))", "IsNull(F00022 & \"\" < F00001)",
             // the truth of a comparison before, Null here, against a text of the row
             "IsNull(F00001 > 1 = F00022)", "IsNull(F00001 > 1 In (F00022, 1))", "IsNull(F00001 > 1 Not Between F00022 And F00022)",
             "IsNull((F00001 > 1) Between -1 And F00007 & \"x\")"})
        EXPECT_EQ(outcome(condition), (std::pair<std::set<int>, qint32>{{7}, 0})) << condition;
    for (const char *condition : {
             "IsNull(F00022 + 1 + F00001)", "IsNull(F00022 * 2 * F00001)", "IsNull(F00022 + F00007 - 1 - F00001)",
             "IsNull(F00022 * F00032 * F00001)", "IsNull(F00032 - F00022 + F00001)", "IsNull(-F00022)",
             "IsNull(F00022 * 2)", "IsNull(2 \\ F00022)", "IsNull(F00022 ^ 2)",
             "IsNull(F00022 > F00032)", "IsNull(F00032 In (F00022))", "IsNull(F00022 In (F00001, 1))",
             // the step before the comparison has no Null in it
             "IsNull(F00001 <> F00022 + 1)", "IsNull(Nz(F00022, F00031) = F00032)", "IsNull(F00032 > 1 = F00022)",
             "IsNull(F00032 > 1 In (F00022))",
             // the items in the order written: the number before the text that is equal
             "F00022 In (F00032, F00022)", "F00022 Not In (F00032, F00022)",
             // a text of no declared kind ("&" joins one) at the first step of a run, before the Null
             "IsNull((F00022 & \"\") * 2 * F00001 * F00007)"})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    // a text of no declared kind beside a Null: the step is Null
    for (const char *condition : {"IsNull(F00001 * (F00022 & \"\"))", "IsNull((F00022 & \"\") * F00001 * 2)"})
        EXPECT_EQ(outcome(condition), (std::pair<std::set<int>, qint32>{{7}, 0})) << condition;
    // A run takes its steps one by one: what a step stops on (a division by zero, a number past the
    // largest) stops the condition before a Null further on makes the run Null.
    const struct {
        const char *condition;
        qint32 error;
    } earlierSteps[] = {
        {"IsNull(F00032 / 0 * F00001)", DivisionByZeroNumber},
        {"IsNull(F00032 * 1e300 * 1e300 * F00001)", OverflowNumber},
        {"IsNull(F00032 / 0 * F00022)", DivisionByZeroNumber},
        {"IsNull(IDData * 1e300 * 1e300 * F00001)", OverflowNumber},
        {"IsNull(IDData + 1e308 + 1e308 - F00001)", OverflowNumber},
        {"IsNull(IDData - 1e308 - 1e308 + F00001)", OverflowNumber},
        // past the largest number with a text's number: Overflow, not a number listed
        {"F00007 + 1e308 + 1e308 > 0", OverflowNumber},
        {"F00007 - 1e308 - 1e308 < 0", OverflowNumber},
        // a run in parentheses beside more steps, as without them
        {"(IDData * 1e300) * 1e10 > 0", OverflowNumber},
        {"(1e308 + IDData) + (1e308 + IDData) > 0", OverflowNumber},
    };
    for (const auto &c : earlierSteps)
        EXPECT_EQ(errorOf(c.condition), c.error) << c.condition;
}

// A value declared a text beside fixed-point values is the number it reads as, and the run is
// computed exactly, as Jet computes a text's number with a decimal.
TEST_F(ConditionKinds, aTextBesideFixedPointValuesIsComputedExactly)
{
    m_db->execute(QStringLiteral("DELETE FROM T_Delivery"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007, F00022, F00032, F00036) "
                                 "VALUES (7, '3', '0.1', 1.2, 1.1)"));
    expectRows({
        {"F00007 + F00036 - F00032 = 2.9", {7}},
        {"F00032 * F00007 - F00036 = 2.5", {7}},
        {"F00007 * F00036 = 3.3", {7}},
        {"F00022 + F00032 - F00036 = 0.2", {7}},
        {"F00032 - F00022 - F00036 = 0", {7}},
        {"F00032 + F00022 + 1 - F00036 = 1.2", {7}},
        // two texts "+" joins first are the text they make, then its number
        {"F00007 + F00022 + F00032 = 31.3", {7}},
        // a value far below what the places of a decimal hold stays the number it is, not 0
        {"(F00032 / 1e300) * F00036 > 0", {7}},
        {"(F00022 / 1e300) * F00032 = 0", {}},
        {"F00032 / 1e300 * F00036 > 0", {7}},
    });
}

// Max and Min of what may be a date in a subquery take the dates in the order of their serial
// numbers: before 1899/12/30 a later hour of a day is the smaller date. Avg and Sum add the serial
// numbers.
TEST_F(ConditionKinds, maxAndMinOfDatesFollowTheirSerialNumbers)
{
    // 7 is -1.5, 8 is -1.25, 9 is -2.75
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00031) VALUES (7, '1899-12-29 12:00:00'), "
                                 "(8, '1899-12-29 06:00:00'), (9, '1899-12-28 18:00:00')"));
    const std::set<int> all{1, 2, 3, 4, 5, 7, 8, 9};
    expectRows({
        {"F00031 = (SELECT Max(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8))", {8}},
        {"F00031 = (SELECT Min(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8))", {7}},
        {"F00031 = (SELECT Max(t.F00031) FROM T_Delivery t WHERE t.F00031 < #1899/12/30#)", {8}},
        {"F00031 = (SELECT Min(t.F00031) FROM T_Delivery t)", {9}},
        {"F00031 = (SELECT Max(t.F00031) FROM T_Delivery t)", {5}},
        {"(SELECT Max(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8)) = #1899/12/29 06:00:00#", all},
        {"(SELECT Min(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8)) < (SELECT Max(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8))", all},
        {"F00031 In (SELECT Max(t.F00031) FROM T_Delivery t WHERE t.IDData >= 7 GROUP BY Year(t.F00031))", {8}},
        {"F00031 = (SELECT Max(Nz(t.F00031, CDate(-5))) FROM T_Delivery t WHERE t.IDData In (4, 7, 8))", {8}},
        {"(SELECT Max(IIf(t.IDData = 7, CDate(-0.25), CDate(-0.75))) FROM T_Delivery t WHERE t.IDData In (7, 8)) = CDate(-0.25)", all},
        {"(SELECT Max(IIf(t.IDData = 7, CDate(-2.25), CDate(-2.75))) FROM T_Delivery t WHERE t.IDData In (7, 8)) = CDate(-2.25)", all},
        {"(SELECT Avg(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8)) = -1.375", all},
        {"(SELECT Sum(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8)) = F00031 - 0", {9}},
        {"(SELECT Sum(t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 8)) = -2.75", all},
        // texts keep the order of texts
        {"(SELECT Max(t.F00007) FROM T_Delivery t) = \"ORD-1\"", all},
    });
    // Of a value of a text column or a date column, the branch each row takes: a date by its serial
    // number, a text (row 10's, in a stored date's shape) after every date
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022) VALUES (10, '1899-12-28 18:00:00')"));
    expectRows({
        {"F00031 = (SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 8))", {8}},
        {"F00031 = (SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 10))", {7}},
        // the text chosen stays a text, which against a date reads as the date it stands for
        {"F00031 = (SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 10))", {9}},
        {"F00031 = (SELECT Max(IIf(t.IDData = 10, t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData >= 7 GROUP BY Year(t.F00031) HAVING t.F00031 Is Null)", {9}},
    });
}

// A value that gives one of the texts it is given (Nz, Switch, Choose, Max of texts, "+" of texts)
// is a text, whatever it looks like: against a text it compares as texts do, never as the date a
// text column's value looks like.
TEST_F(ConditionKinds, aValueMadeOfTextsIsAText)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00007, F00022) VALUES (7, '2003/01/31', '2003-01-31 00:00:00')"));
    expectRows({
        {"Nz(F00022, \"\") = \"2003/01/31\"", {}},
        {"Nz(F00022) = \"2003/01/31\"", {}},
        {"Nz(F00022, F00007) = \"2003/01/31\"", {}},
        {"Nz(F00022, \"\") > \"2003/01/01\"", {1, 2, 3, 5}},
        {"Switch(IDData = 7, F00022) = \"2003/01/31\"", {}},
        {"Choose(1, F00022, \"x\") In (\"2003/01/31\", \"x\")", {}},
        {"IIf(IDData = 7, F00022, \"\") = \"2003/01/31\"", {}},
        {"(SELECT Max(t.F00022) FROM T_Delivery t WHERE t.IDData = 7) = \"2003/01/31\"", {}},
        {"Nz(F00022, \"\") = \"2003-01-31 00:00:00\"", {7}},
        {"Len(Nz(F00022, \"\")) = 19", {7}},
    });
    // against a date, a text that reads as a date is that date; one that reads as none (the names of
    // rows 1 to 5) Jet's type mismatch
    EXPECT_EQ(errorOf("Nz(F00022, \"\") = #2003/01/31#"), dao::err::TypeMismatch);
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET F00007 = '2002/06/30', F00022 = '2002/06/30' WHERE IDData <> 7"));
    expectRows({
        {"Nz(F00022, \"\") = #2003/01/31#", {7}},
        {"Nz(F00007, \"\") = #2003/01/31#", {7}},
    });
}

// A value whose branches are of two kinds (a text column and a date column) is of the kind of the
// branch the row takes: a text column's value is a text there too, whatever it looks like.
TEST_F(ConditionKinds, aValueOfTwoKindsIsOfTheKindOfTheBranchTheRowTakes)
{
    // Row 7: a text column holding a text in the shape of a stored date, and a date column. Rows 1 to
    // 5 hold names in F00022 and dates (row 4 none) in F00031.
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022, F00031) VALUES (7, '2003-01-31 00:00:00', '2003-01-31 00:00:00')"));
    expectRows({
        // the text branch taken: compared, matched and measured as a text
        {"Nz(F00022, F00031) = \"2003/01/31\"", {}},
        {"(Nz(F00022, F00031)) = \"2003/01/31\"", {}},
        {"\"2003/01/31\" = Nz(F00022, F00031)", {}},
        {"IIf(IDData = 7, F00022, F00031) > \"2003/01/01\"", {1, 2, 5}},
        {"Nz(F00022, F00031) Like \"2003/*\"", {}},
        {"Len(Nz(F00022, F00031)) = 19", {7}},
        {"Nz(F00022, F00031) & \"\" = \"2003-01-31 00:00:00\"", {7}},
        {"Nz(F00022, F00031) In (\"2003/01/31\")", {}},
        {"Nz(F00022, F00031) Between \"2003/01/31\" And \"2003/01/31\"", {}},
        {"Choose(1, F00022, F00031) = \"2003/01/31\"", {}},
        // the date branch taken: a date
        {"IIf(IDData = 7, F00031, F00022) = \"2003/01/31\"", {7}},
        {"IIf(IDData = 7, F00031, F00022) In (\"2003/01/31\")", {7}},
        {"IIf(IDData = 7, F00031, F00022) Like \"2003/*\"", {7}},
        {"Len(IIf(IDData = 7, F00031, F00022)) = 10", {7}},
        {"IIf(IDData = 7, F00031, F00022) & \"\" = \"2003/01/31\"", {7}},
        // nested, and Switch: the branch of the branch the row takes
        {"Nz(IIf(IDData = 7, F00022, Null), F00031) = \"2003/01/31\"", {1}},
        {"Switch(IDData = 7, F00022, True, F00031) = \"2003/01/31\"", {1}},
        {"IIf(IDData = 1, F00031, Nz(F00022, F00031)) = \"2003/01/31\"", {1}},
        // a branch no row takes never stops the condition
        {"IIf(IDData = 99, F00022, F00031) - F00031 = 0", {1, 2, 3, 5, 7}},
    });
    // against a date the text branch reads as the date it stands for (row 7), and a name (rows 1, 2, 3
    // and 5) as none: Jet's type mismatch
    for (const char *condition : {"Nz(F00022, F00031) = #2003/01/31#", "Nz(F00022, F00031) In (#2003/01/31#)"}) {
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
        EXPECT_EQ(outcome((QByteArray("IIf(IDData = 7, ") + condition + ", False)").constData()), std::make_pair(std::set<int>{7}, 0))
            << condition;
    }
    // a text branch taken where a number is wanted: Jet's type mismatch as the condition runs
    EXPECT_EQ(errorOf("IDData = 7 And Nz(F00022, F00031) + 1 > 0"), dao::err::TypeMismatch);
    EXPECT_EQ(errorOf("IIf(IDData = 3, F00022, 5) + 1 > 0"), dao::err::TypeMismatch);
    EXPECT_EQ(errorOf("IIf(IDData = 7, F00022, 5) * 2 > 0"), dao::err::TypeMismatch);

    // "+" with a text and IsDate: row 8 holds a text in the shape of a date before day zero, row 9
    // a date alone
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022, F00031) VALUES (8, '1899-12-29~18:00:00', NULL)"));
    // the text branch: texts join
    expectRows({{"Nz(F00022, F00031) + \"x\" = \"2003-01-31 00:00:00x\"", {7}}});
    // a run of three or more gives what the same additions one by one in parentheses give
    const auto runsAsPairs = [&](const std::vector<std::tuple<const char *, const char *, std::set<int>>> &runs) {
        for (const auto &[run, pairs, rows] : runs) {
            EXPECT_EQ(outcome(run), outcome(pairs)) << run;
            EXPECT_EQ(outcome(run), std::make_pair(rows, qint32(0))) << run;
        }
    };
    runsAsPairs({
        {"Nz(F00022, F00031) + \"x\" + \"y\" = \"2003-01-31 00:00:00xy\"",
         "(Nz(F00022, F00031) + \"x\") + \"y\" = \"2003-01-31 00:00:00xy\"", {7}},
        {"\"x\" + Nz(F00022, F00031) + \"y\" = \"x2003-01-31 00:00:00y\"",
         "(\"x\" + Nz(F00022, F00031)) + \"y\" = \"x2003-01-31 00:00:00y\"", {7}},
        {"\"x\" + \"y\" + Nz(F00022, F00031) = \"xy1899-12-29~18:00:00\"",
         "(\"x\" + \"y\") + Nz(F00022, F00031) = \"xy1899-12-29~18:00:00\"", {8}},
        {"F00022 + Nz(F00022, F00031) + \"y\" = \"ﾅｯﾄﾅｯﾄy\"", "(F00022 + Nz(F00022, F00031)) + \"y\" = \"ﾅｯﾄﾅｯﾄy\"", {2}},
    });
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022, F00031) VALUES (9, NULL, '2003-01-31 00:00:00')"));
    expectRows({
        // the date branch: the date plus the number the text reads as
        {"Nz(F00022, F00031) + \"1\" & \"\" = \"2003/02/01\"", {9}},
        {"\"1\" + Nz(F00022, F00031) & \"\" = \"2003/02/01\"", {9}},
        {"IIf(IDData = 3, 5, F00022) + \"1\" & \"\" = \"6\"", {3}},
        // IsDate of a text: whether it reads as a date, whatever it looks like
        {"IsDate(Nz(F00022, F00031))", {7, 9}},
        {"IsDate(Switch(IDData = 8, F00022, True, F00031))", {1, 2, 3, 5, 7, 9}},
    });
    EXPECT_EQ(errorOf("Nz(F00022, F00031) + \"x\" = \"\""), dao::err::TypeMismatch);
    runsAsPairs({
        // the date branch: a date plus the numbers the texts read as, a date still
        {"IIf(IDData = 9, \"1\" + Nz(F00022, F00031) + 1, Null) & \"\" = \"2003/02/02\"",
         "IIf(IDData = 9, (\"1\" + Nz(F00022, F00031)) + 1, Null) & \"\" = \"2003/02/02\"", {9}},
        {"IIf(IDData = 9, Nz(F00022, F00031) + \"1\" + 1, Null) & \"\" = \"2003/02/02\"",
         "IIf(IDData = 9, (Nz(F00022, F00031) + \"1\") + 1, Null) & \"\" = \"2003/02/02\"", {9}},
        {"IIf(IDData = 9, Nz(F00022, F00031) + \"1\" + \"2\", Null) & \"\" = \"2003/02/03\"",
         "IIf(IDData = 9, (Nz(F00022, F00031) + \"1\") + \"2\", Null) & \"\" = \"2003/02/03\"", {9}},
        {"IIf(IDData = 9, Nz(F00022, F00031) - 1 + \"1\", Null) = #2003/01/31#",
         "IIf(IDData = 9, (Nz(F00022, F00031) - 1) + \"1\", Null) = #2003/01/31#", {9}},
        {"IIf(IDData = 9, Nz(F00022, F00031) - 1 + \"1\", Null) & \"\" = \"2003/01/31\"",
         "IIf(IDData = 9, (Nz(F00022, F00031) - 1) + \"1\", Null) & \"\" = \"2003/01/31\"", {9}},
        {"IIf(IDData = 9, 1 + Nz(F00022, F00031) - 2, Null) & \"\" = \"2003/01/30\"",
         "IIf(IDData = 9, (1 + Nz(F00022, F00031)) - 2, Null) & \"\" = \"2003/01/30\"", {9}},
    });
    // the date branch beside a number stays a date, as the date column does
    expectRows({
        {"IIf(IDData = 9, Nz(F00022, F00031) - 1, Null) & \"\" = \"2003/01/30\"", {9}},
        {"IIf(IDData = 9, Nz(F00022, F00031) + 1, Null) & \"\" = \"2003/02/01\"", {9}},
        {"IIf(IDData = 9, Nz(F00022, F00031) - F00031, Null) = 0", {9}},
    });
    for (const char *condition : {"Nz(F00022, F00031) + \"x\" + \"y\" = \"\"", "IDData = 7 And \"1\" + Nz(F00022, F00031) + 1 > 0",
                                  "IDData = 7 And Nz(F00022, F00031) + 1 + \"1\" > 0"})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;

    // Max and Min over such values in a subquery: each value ordered as its own kind (a date by its
    // serial number, before every text), the one chosen keeping its kind around the subquery
    expectRows({
        {"(SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9)) = \"2003/01/31\"", {}},
        {"Len((SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9))) = 19", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"(SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9)) = \"2003/01/31\"", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"(SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (8, 9)) & \"\" = \"1899-12-29~18:00:00\"", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"(SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (8, 9)) & \"\" = \"2003/01/31\"", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"F00031 = (SELECT Max(IIf(t.IDData = 9, t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (3, 5, 9))", {5}},
        {"F00022 = (SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (1, 2, 7, 9))", {1}},
        {"(SELECT Nz(t.F00022, t.F00031) FROM T_Delivery t WHERE t.IDData = 7) = \"2003/01/31\"", {}},
        {"(SELECT Nz(t.F00022, t.F00031) FROM T_Delivery t WHERE t.IDData = 9) = \"2003/01/31\"", {1, 2, 3, 4, 5, 7, 8, 9}},
    });
    // In over such a subquery compares each value as "=" does: the date chosen against a date
    // text is that date, the text chosen a text
    expectRows({
        {"\"2003/01/31\" In (SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9))", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"\"2003/01/31\" In (SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9))", {}},
        {"\"2003/01/31\" In (SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9) GROUP BY t.IDData)", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"\"2003/01/31\" Not In (SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData In (7, 9) GROUP BY t.IDData)", {}},
        {"\"2003/01/31\" Not In (SELECT Max(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData = 7 GROUP BY t.IDData)", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"\"2003/01/31\" In (SELECT Nz(t.F00022, t.F00031) FROM T_Delivery t WHERE t.IDData In (7, 9))", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"\"2003/01/31\" In (SELECT Nz(t.F00022, t.F00031) FROM T_Delivery t WHERE t.IDData = 7)", {}},
        {"IIf(IDData In (7, 9), Nz(F00022, F00031) In (SELECT t.F00031 FROM T_Delivery t WHERE t.IDData = 9), False)", {7, 9}},
        // an empty subquery: In lists nothing, Not In everything; Max of no rows is Null
        {"\"2003/01/31\" In (SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData = 99 GROUP BY t.IDData)", {}},
        {"\"2003/01/31\" Not In (SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData = 99 GROUP BY t.IDData)", {1, 2, 3, 4, 5, 7, 8, 9}},
        {"\"2003/01/31\" Not In (SELECT Min(Nz(t.F00022, t.F00031)) FROM T_Delivery t WHERE t.IDData = 99)", {}},
    });
    // a subquery of more than one value after In is refused, as with values of one kind
    EXPECT_EQ(errorOf("\"2003/01/31\" In (SELECT Nz(t.F00022, t.F00031), t.IDData FROM T_Delivery t)"), ConditionErrorNumber);

    // A sum of such a value and texts is of two kinds in its turn: a text where every part is
    // one, else a date; a third term, and a comparison, take it as that kind
    runsAsPairs({
        {"Nz(F00022, F00031) + F00022 + Nz(F00022, F00031) = \"2003-01-31 00:00:002003-01-31 00:00:002003-01-31 00:00:00\"",
         "(Nz(F00022, F00031) + F00022) + Nz(F00022, F00031) = \"2003-01-31 00:00:002003-01-31 00:00:002003-01-31 00:00:00\"", {7}},
        {"Nz(F00022, F00031) + F00022 + Nz(F00022, F00031) = \"ﾅｯﾄﾅｯﾄﾅｯﾄ\"", "(Nz(F00022, F00031) + F00022) + Nz(F00022, F00031) = \"ﾅｯﾄﾅｯﾄﾅｯﾄ\"", {2}},
        {"IIf(IDData <> 9, Nz(F00022, F00031) + \"x\" + Nz(F00022, F00031), Null) = \"2003-01-31 00:00:00x2003-01-31 00:00:00\"",
         "IIf(IDData <> 9, (Nz(F00022, F00031) + \"x\") + Nz(F00022, F00031), Null) = \"2003-01-31 00:00:00x2003-01-31 00:00:00\"", {7}},
        {"IIf(IDData <> 9, \"x\" + Nz(F00022, F00031) + Nz(F00022, F00031) + \"y\", Null) = \"x1899-12-29~18:00:001899-12-29~18:00:00y\"",
         "IIf(IDData <> 9, ((\"x\" + Nz(F00022, F00031)) + Nz(F00022, F00031)) + \"y\", Null) = \"x1899-12-29~18:00:001899-12-29~18:00:00y\"", {8}},
        // on the date branch a text beside the date is the number it reads as, else Jet's type mismatch
        {"IIf(IDData = 9, Nz(F00022, F00031) + \"1\" + Nz(F00022, F00031), Null) = CDate(37653 + 37652)",
         "IIf(IDData = 9, (Nz(F00022, F00031) + \"1\") + Nz(F00022, F00031), Null) = CDate(37653 + 37652)", {9}},
        {"IIf(IDData = 7, Nz(F00022, F00031) + \"\" + \"\", Null) = \"2003/01/31\"",
         "IIf(IDData = 7, (Nz(F00022, F00031) + \"\") + \"\", Null) = \"2003/01/31\"", {}},
    });
    for (const char *condition : {"Nz(F00022, F00031) + \"x\" + Nz(F00022, F00031) = \"\"", "(Nz(F00022, F00031) + \"x\") + F00031 = \"\""})
        EXPECT_EQ(errorOf(condition), dao::err::TypeMismatch) << condition;
    expectRows({
        {"IIf(IDData = 7, Nz(F00022, F00031) + \"\", Null) = \"2003/01/31\"", {}},
        {"IIf(IDData = 7, Nz(F00022, F00031) + \"\", Null) = #2003/01/31#", {7}},
        {"IIf(IDData = 7, Nz(F00022, F00031) + \"\", Null) Like \"2003/*\"", {}},
        {"Nz(IIf(IDData = 9, Null, Nz(F00022, F00031) + \"\"), F00031) = \"2003/01/31\"", {9}},
        {"IsDate(IIf(IDData In (7, 8), Nz(F00022, F00031) + \"\", Null))", {7}},
        {"(SELECT Max(Nz(t.F00022, t.F00031) + \"\") FROM T_Delivery t WHERE t.IDData = 7) = \"2003/01/31\"", {}},
    });

    // Fixed-point values at the head of a run holding such a value are computed exactly, as the
    // same values in parentheses are
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022, F00013, F00015, F00032, F00036) VALUES (11, '0', 100, 0.57, 1.2, 1.1)"));
    runsAsPairs({
        {"IIf(IDData = 11, F00032 - F00036 + Nz(F00022, F00031), Null) = 0.1",
         "IIf(IDData = 11, (F00032 - F00036) + Nz(F00022, F00031), Null) = 0.1", {11}},
        {"IIf(IDData = 11, F00032 - F00036 + Nz(F00022, F00031) + \"0\", Null) = 0.1",
         "IIf(IDData = 11, ((F00032 - F00036) + Nz(F00022, F00031)) + \"0\", Null) = 0.1", {11}},
        {"IIf(IDData = 11, F00015 + F00013 + Nz(F00022, F00031), Null) = 100.57",
         "IIf(IDData = 11, (F00015 + F00013) + Nz(F00022, F00031), Null) = 100.57", {11}},
        {"IIf(IDData = 11, F00032 - F00036 + F00022, Null) = 0.1", "IIf(IDData = 11, (F00032 - F00036) + F00022, Null) = 0.1", {11}},
        {"IIf(IDData = 1, F00032 - F00036 + F00031, Null) = #2003/01/31 02:24#",
         "IIf(IDData = 1, (F00032 - F00036) + F00031, Null) = #2003/01/31 02:24#", {1}},
    });
}
