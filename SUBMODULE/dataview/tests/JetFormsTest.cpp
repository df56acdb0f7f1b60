// The free condition's forms as Jet reads them, row by row over a small table: texts compared in
// Jet's Japanese sort order (case, width and kana type ignored), dates against numbers as serial
// numbers, a date as text as Jet writes it, and the conditions that stop with Jet's own words.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "SUBMODULE/dataview/tests/ConditionListing.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <set>

using namespace Jorv_DataView;

namespace {

class JetForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = dao::Database::create(m_dir.file(QStringLiteral("forms.db")));
        // The columns' declared types as the delivery table has them.
        m_db->execute(QStringLiteral("CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY, F00007 VARCHAR(23) COLLATE NOCASE, "
                                     "F00022 VARCHAR(30), F00015 DECIMAL(12,3), F00031 DATETIME)"));
        const QVariant null;
        const struct {
            int id;
            const char *order;
            const char *name;
            QVariant quantity;
            QVariant due;
        } rows[] = {
            {1, "ORD-0004", "コネクタ", 2, QStringLiteral("2003-01-31 00:00:00")},
            {2, "ＯＲＤ-０００４", "ｺﾈｸﾀ", 1, QStringLiteral("2001-04-18 00:00:00")},
            {3, "ord-0005", "こねくた", 6, QStringLiteral("2001-04-20 00:00:00")},
            {4, "ORD-0006", "部品", 8, null},
            {5, "Α", "ガス", 7, QStringLiteral("2003-12-01 10:00:00")},
            {6, "α", "ｶﾞｽ", 0, QStringLiteral("2002-06-30 00:00:00")},
        };
        for (const auto &r : rows)
            m_db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (?, ?, ?, ?, ?)"),
                          {r.id, QString::fromUtf8(r.order), QString::fromUtf8(r.name), r.quantity, r.due});
    }

    // The rows the condition lists, through the list's own statement (its functions, the guard);
    // declared: its columns of the types they are declared with, as the list translates it.
    std::set<int> listed(const QString &condition, bool declared = false)
    {
        const SqlCondition c = declared ? translateFreeCondition(condition, conditionColumnTypes(*m_db))
                                        : translateFreeCondition(condition);
        return nalotest::rowsListed(*m_db, c);
    }

    nalotest::TempDir m_dir;
    dao::DatabasePtr m_db;
};

}  // namespace

// Format( and every function stand wherever an expression may: after "(", "Not (" and "And (".
TEST_F(JetForms, functionsStandAfterAnOpeningParenthesis)
{
    const std::pair<const char *, std::set<int>> cases[] = {
        {"(F00015 = 1) Or (Format(F00031, \"yyyy\") = \"2003\")", {1, 2, 5}},
        {"Not (Format(F00031, \"yyyy\") = \"2003\")", {2, 3, 6}},
        {"F00015 > 0 And (Format(F00031, \"yyyy\") = \"2003\")", {1, 5}},
        {"(Len(F00007) = 1)", {5, 6}},
        {"((Year(F00031) = 2001))", {2, 3}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
}

// Texts compare as Jet's Japanese sort order makes them, in every comparison and grouping: the three
// spellings of one word list the same rows.
TEST_F(JetForms, textsCompareWithoutCaseWidthOrKanaType)
{
    const std::pair<const char *, std::set<int>> cases[] = {
        {"F00007 = \"ORD-0004\"", {1, 2}},
        {"F00007 = \"ＯＲＤ-０００４\"", {1, 2}},
        {"F00007 <> \"ord-０００４\"", {3, 4, 5, 6}},
        {"F00022 = \"コネクタ\"", {1, 2, 3}},
        {"F00022 = \"ｺﾈｸﾀ\"", {1, 2, 3}},
        {"F00022 = \"こねくた\"", {1, 2, 3}},
        {"F00022 In (\"ｶﾞｽ\", \"ぶひん\")", {5, 6}},
        {"F00022 Like \"ｶﾞ*\"", {5, 6}},
        {"F00022 Like \"こね*\"", {1, 2, 3}},
        {"F00022 Like \"*ｸﾀ\"", {1, 2, 3}},
        {"F00007 Like \"ＯＲＤ-000#\"", {1, 2, 3, 4}},
        {"F00007 Between \"ＯＲＤ-０００４\" And \"ord-0005\"", {1, 2, 3}},
        {"F00007 < \"ＯＲＤ-０００５\"", {1, 2}},
        {"F00007 > \"ord-0005\"", {4, 5, 6}},
        {"F00007 = \"α\"", {5, 6}},
        {"\"Α\" = \"α\"", {1, 2, 3, 4, 5, 6}},
        {"F00022 In (SELECT F00022 FROM T_Delivery GROUP BY F00022 HAVING count(*) = 3)", {1, 2, 3}},
        {"F00022 In (SELECT F00022 FROM T_Delivery GROUP BY F00022 HAVING count(*) = 2)", {5, 6}},
        // a half-width katakana with its voiced mark folds as one character wherever texts are
        // compared, or a run of them matched; counted, cut or taken by Like's "?", the mark is one
        // of its own, as VBA counts it
        {"Left(F00022, 1) = \"ｶﾞ\"", {5}},
        {"Left(F00022, 1) = \"ｶ\"", {6}},
        {"F00022 Like \"ｶ*\"", {6}},
        {"F00022 Like \"?ｽ\"", {5}},
        {"F00022 Like \"??ｽ\"", {6}},
        {"Len(F00022) = 2", {4, 5}},
        {"Len(F00022) = 3", {6}},
        {"F00022 Like \"??\"", {4, 5}},
        {"F00022 Like \"???\"", {6}},
        {"Mid(F00022, 2) = \"ｽ\"", {5}},
        {"Mid(F00022, 3) = \"ｽ\"", {6}},
        {"Mid(F00022, 2, 1) = \"ス\" And Right(F00022, 2) = \"ｶﾞｽ\"", {5}},
        {"InStr(F00022, \"ｽ\") = 2", {5}},
        {"InStr(F00022, \"ｽ\") = 3", {6}},
        {"InStr(F00022, \"ｶﾞ\") = 1", {5, 6}},
        {"InStr(2, F00022, \"ｸﾀ\") = 3", {1, 2, 3}},
        // max and min order texts as the comparisons do (binary order would give ｺﾈｸﾀ and こねくた)
        {"F00022 = (SELECT max(F00022) FROM T_Delivery)", {4}},
        {"F00022 = (SELECT min(F00022) FROM T_Delivery)", {5, 6}},
        // a full-width "］" in a list is one of its characters
        {"F00007 Like \"ORD[-］]0004\"", {1, 2}},
        {"F00007 Like \"ORD[!］]0004\"", {1, 2}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
}

// The forms where Jet's meaning differed, row by row.
TEST_F(JetForms, datesNumbersAndTextsReadAsJetReadsThem)
{
    const std::pair<const char *, std::set<int>> cases[] = {
        // a date against a number is its serial number (37000 is 2001-04-19)
        {"F00031 > 37000", {1, 3, 5, 6}},
        {"F00031 < 37000", {2}},
        {"F00031 Between 37000 And 37700", {1, 3, 6}},
        {"F00031 = 37652 Or F00031 = 37000", {1}},
        {"F00031 In (37652, 37437)", {1, 6}},
        {"F00015 In (\"2\", 6)", {1, 3}},
        // a date as text reads as Jet writes it
        {"Len(F00031) = 10", {1, 2, 3, 6}},
        {"F00031 Like \"2003/*\"", {1, 5}},
        {"F00031 Like \"2003/12/01 10:00:00\"", {5}},
        {"Right(F00031, 2) = \"31\"", {1}},
        {"F00031 & \"\" = \"2001/04/18\"", {2}},
        // Year and the date functions over a date text or a serial number
        {"Year(\"2003/01/31\") = 2003", {1, 2, 3, 4, 5, 6}},
        {"Year(37652) = 2003", {1, 2, 3, 4, 5, 6}},
        {"Month(37652) = 1 And Day(\"2003/01/31\") = 31", {1, 2, 3, 4, 5, 6}},
        // Val skips blanks inside the digits
        {"Val(\" 1 2\") = 12", {1, 2, 3, 4, 5, 6}},
        // a date plus a date is a date (far past 2050 here)
        {"F00031 + F00031 < #2050/01/01#", {}},
        {"F00031 + F00031 > #2100/01/01#", {1, 2, 3, 5, 6}},
        // a number against a text of digits compares as numbers
        {"Len(F00007) = \"8\"", {1, 2, 3, 4}},
        {"F00015 + 0 = \"2\"", {1}},
        {"IIf(F00015 > 1, 1, 0) = \"1\"", {1, 3, 4, 5}},
        {"Format(F00031, \"yyyy\") = 2003", {1, 5}},
        {"F00015 / 4 = 2", {4}},
        // a subquery of one row for one value
        {"F00015 = (SELECT F00015 FROM T_Delivery WHERE F00015 > 7)", {4}},
        {"F00015 = (SELECT max(F00015) FROM T_Delivery)", {4}},
        // DISTINCT rows are counted once distinct (ガス and ｶﾞｽ are one)
        {"F00022 = (SELECT DISTINCT F00022 FROM T_Delivery WHERE IDData > 4)", {5, 6}},
        {"IDData = (SELECT DISTINCT 4 FROM T_Delivery)", {4}},
        // a date against a text that reads as a date compares as dates
        {"F00031 = \"2003/01/31\"", {1}},
        {"\"2003/1/31\" = F00031", {1}},
        {"F00031 Between \"2003/01/01\" And \"2003/12/31\"", {1, 5}},
        {"F00031 Not Between \"2001/04/18\" And \"2002/12/31\"", {1, 5}},
        {"F00031 > \"2003/06/01\"", {5}},
        {"F00031 <= \"2001/04/20 12:00\"", {2, 3}},
        {"F00031 + 1 = \"2003/02/01\"", {1}},
        {"F00031 In (\"2003/01/31\", 37437)", {1, 6}},
        {"F00031 Not In (\"2003/01/31\", #2002/06/30#, \"x\")", {2, 3, 5}},
        // a moment before the date zero with a time keeps its serial number
        {"CDate(-1.25) + 0 = CDate(-1.25)", {1, 2, 3, 4, 5, 6}},
        {"CDate(-1.25) - 0.25 = CDate(-1.5)", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
}

// A condition that cannot be computed stops with Jet's error and words, or the clerk's words for
// a fault of its writing; nothing is listed.
TEST_F(JetForms, conditionsThatCannotBeComputedStopWithTheirOwnWords)
{
    const struct {
        const char *condition;
        qint32 number;
        const char *message;   // as the clerk is told it
    } cases[] = {
        {"F00015 / 0 Is Null", DivisionByZeroNumber, "0 で除算しました。"},
        {"F00015 = (SELECT F00015 FROM T_Delivery WHERE F00015 > 5)", MoreThanOneRowNumber,
         "このサブクエリでは、最大で 1 つのレコードしか返すことができません。"},
        // an aggregate over the condition's own rows: Jet's number for one in a WHERE clause
        {"count(*) > 0", AggregateInConditionNumber, "任意条件の集計関数は副問合せの中でだけ使用できます : count"},
        {"Max(F00015) > 0", AggregateInConditionNumber, "任意条件の集計関数は副問合せの中でだけ使用できます : Max"},
        {"IDData In (SELECT * FROM T_Delivery)", 0, "任意条件の副問合せで選択できる項目は 1 つだけです"},
        {"F00015 Mod 99999999999 = 0", 6, "オーバーフローしました。"},
        {"F00015 \\ 0 = 1", DivisionByZeroNumber, "0 で除算しました。"},
        {"F00015 Mod (F00015 - F00015) Is Null", DivisionByZeroNumber, "0 で除算しました。"},
        // a text that is no number against a number: Jet's type mismatch
        {"F00022 > 5", dao::err::TypeMismatch, "任意条件の値の型が一致しません"},
        {"F00007 In (\"ORD-0004\", 5)", dao::err::TypeMismatch, "任意条件の値の型が一致しません"},
        {"Len(F00022) = \"\"", dao::err::TypeMismatch, "任意条件の値の型が一致しません"},
        {"F00015 + 0 < \"x\"", dao::err::TypeMismatch, "任意条件の値の型が一致しません"},
        // lengths and dates past 32 bits overflow
        {"Left(F00022, 2147483648) = \"\"", 6, "オーバーフローしました。"},
        {"Mid(F00022, 1, 2147483648) = \"\"", 6, "オーバーフローしました。"},
        {"DateSerial(2003, -2147483648, 1) Is Null", 6, "オーバーフローしました。"},
        {"DateAdd(\"m\", 2147483648, F00031) Is Null", 6, "オーバーフローしました。"},
    };
    for (const auto &c : cases) {
        const NlError e = nalotest::errorOf([&] { listed(QString::fromUtf8(c.condition)); });
        ASSERT_NE(e.number(), 0) << c.condition;
        const std::optional<NlError> fault = freeConditionError(e);
        ASSERT_TRUE(fault) << c.condition << ": " << qPrintable(e.description());
        EXPECT_EQ(fault->description(), QString::fromUtf8(c.message)) << c.condition;
        if (c.number != 0) {
            EXPECT_EQ(fault->number(), c.number) << c.condition;
        }
    }
    // A Like pattern longer than the database matches is too long, typed or made as the
    // statement runs.
    const QString longPattern(MaxLikePatternBytes + 1, u'x');
    const NlError typed = nalotest::errorOf([&] { translateFreeCondition(QStringLiteral("F00007 Like \"%1\"").arg(longPattern)); });
    EXPECT_EQ(typed.number(), LikePatternTooLongNumber);
    EXPECT_EQ(typed.description(), QStringLiteral("任意条件の Like のパターンが長すぎます"));
    const NlError made = nalotest::errorOf([&] {
        listed(QStringLiteral("F00007 Like F00007 & \"%1\"").arg(QString(MaxLikePatternBytes - 4, u'x')));
    });
    const std::optional<NlError> madeFault = freeConditionError(made);
    ASSERT_TRUE(madeFault) << qPrintable(made.description());
    EXPECT_EQ(madeFault->number(), LikePatternTooLongNumber);
    EXPECT_EQ(madeFault->description(), QStringLiteral("任意条件の Like のパターンが長すぎます"));
    EXPECT_EQ(listed(QStringLiteral("F00007 Like \"%1\" Or IDData = 1").arg(QString(MaxLikePatternBytes - 1, u'x'))),
              std::set<int>{1});

    // Refused before the database sees it, in the system's words.
    const NlError raise = nalotest::errorOf([&] { translateFreeCondition(QStringLiteral("raise(ABORT, \"x\")")); });
    EXPECT_EQ(raise.number(), ConditionErrorNumber);
    EXPECT_EQ(raise.description(), QStringLiteral("任意条件に使用できない関数があります : raise"));
}

// The number functions are Jet's: Round to the even one, Log natural, Hex of a whole number of 32
// bits, Int, Fix, Sgn, Sqr, "^" (binding more tightly than a sign), And, Or and Not bit by bit over
// numbers.
TEST_F(JetForms, numberFunctionsAndOperatorsHaveJetsMeaning)
{
    const std::set<int> all = {1, 2, 3, 4, 5, 6};
    const std::pair<const char *, std::set<int>> cases[] = {
        {"Round(F00015 / 4) = 0", {1, 2, 6}},   // 0.5 and 0.25 to 0
        {"Round(F00015 / 4) = 2", {3, 4, 5}},   // 1.5 and 1.75 to 2
        {"Round(2.5) = 2 And Round(3.5) = 4 And Round(-2.5) = -2", all},
        {"Round(F00015 / 4, 1) = 0.2", {2}},
        {"Log(100) = 2", {}},
        {"Log(F00015 + 1) > 2.07 And Log(F00015 + 1) < 2.08", {5}},   // ln 8
        {"Hex(255) = \"FF\" And Hex(-1) = \"FFFFFFFF\" And Hex(10.5) = \"A\"", all},
        {"Hex(F00015 * 32) = \"100\"", {4}},
        {"Int(-F00015 / 4) = -1", {1, 2}},
        {"Fix(-F00015 / 4) = -1", {3, 5}},
        {"Sgn(F00015 - 2) = -1", {2, 6}},
        {"Sqr(F00015 * 8) = 4", {1}},
        {"F00015 ^ 2 = 64", {4}},
        {"2 ^ F00015 = 4", {1}},
        {"-2 ^ 2 = -4 And 2 ^ -1 = 0.5 And 2 ^ 3 ^ 2 = 64", all},
        {"(F00015 And 1) = 1", {2, 5}},
        {"F00015 And 1", {2, 5}},
        {"(F00015 > 5) And 1", {3, 4, 5}},
        {"(F00015 Or 8) = 15", {5}},
        {"Not F00015", all},   // Not 0 is -1, Not 7 is -8
        {"Not (F00015 - 7)", {1, 2, 4, 5, 6}},
        {"Not F00015 > 5", {1, 2, 6}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
    // Only Jet's functions: a name of the database's own is unknown, and so are the names of the
    // functions the translation itself calls.
    for (const char *condition : {"ln(F00015) = 1", "coalesce(F00015, 1) = 1", "typeof(F00015) = \"integer\"",
                                  "Trim(F00007, \"O\") = \"RD\"", "JetPack(F00015, 1) Is Not Null",
                                  "jetcompare(F00015, \"5\") = 0", "(SELECT JetAnd(F00015, 1) FROM T_Delivery) = 1"}) {
        const NlError e = nalotest::errorOf([&] { translateFreeCondition(QString::fromUtf8(condition)); });
        EXPECT_EQ(e.number(), ConditionErrorNumber) << condition;
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("任意条件に使用できない関数があります : "))
                    || e.description().startsWith(QStringLiteral("任意条件の関数の引数が正しくありません : ")))
            << condition << " " << qPrintable(e.description());
    }
    // Behind the translation the engine's guard refuses them still.
    const NlError guarded = nalotest::errorOf([&] {
        openListStatement(*m_db, SqlCondition{QStringLiteral("SELECT IDData FROM T_Delivery WHERE typeof(F00015) = 'integer'"), {}, true});
    });
    EXPECT_EQ(guarded.number(), dao::err::NoPermission) << qPrintable(guarded.description());
}

// A date in arithmetic is its serial number (2003/01/31 is 37652), in every operator and function
// that takes a number; Format reads a number or a date text as a date.
TEST_F(JetForms, datesInArithmeticAreTheirSerialNumbers)
{
    const std::set<int> all = {1, 2, 3, 4, 5, 6};
    const std::pair<const char *, std::set<int>> cases[] = {
        {"F00031 * 1 = 37652", {1}},
        {"F00031 * 1 = 2003", {}},
        {"-F00031 = -37652", {1}},
        {"Abs(F00031) = 37652", {1}},
        {"F00031 / 2 = 18826", {1}},
        {"F00031 \\ 1 = 37956", {5}},   // 2003/12/01 10:00 rounded
        {"F00031 Mod 7 = 6", {1, 3}},
        {"Int(F00031) = 37956", {5}},
        {"Format(37652, \"yyyy\") = \"2003\"", all},
        {"Format(\"2003/01/31\", \"yyyy/mm/dd\") = \"2003/01/31\"", all},
        {"Format(F00031 + 0, \"yyyy\") = \"2003\"", {1, 5}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
}

// A comparison with a number on one side converts the other as Jet converts it: a date to its
// serial number, a text of digits to that number; a count or a sum is a number, and the difference
// of two dates too.
TEST_F(JetForms, comparisonsOfDatesAndSumsAgainstNumbersConvertAsJetConverts)
{
    const std::set<int> all = {1, 2, 3, 4, 5, 6};
    const std::pair<const char *, std::set<int>> cases[] = {
        {"F00031 >= (#2004/02/29# - #1930/01/01#)", {1, 2, 3, 5, 6}},   // 27087
        {"F00031 >= 37000", {1, 3, 5, 6}},
        {"F00031 >= \"37000\"", {1, 3, 5, 6}},
        {"DateAdd(\"d\", 1, F00031) = \"37653\"", {1}},
        {"F00031 < (#2001/04/19# - #1899/12/30#)", {2}},
        {"#2001/04/19# - #1899/12/30# = 37000", all},
        {"F00015 + F00015 > 5", {3, 4, 5}},
        {"F00015 + F00015 > \"5\"", {3, 4, 5}},
        {"F00015 * 2 > \"5\"", {3, 4, 5}},
        {"F00015 > \"5\"", {3, 4, 5}},
        {"F00015 = \"7\"", {5}},
        {"(SELECT count(*) FROM T_Delivery) >= \"1\"", all},
        {"(SELECT count(*) FROM T_Delivery WHERE F00015 > 6) = \"2\"", all},
        {"(SELECT max(F00015) FROM T_Delivery) = F00015 * 1", {4}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
}

// Between and In compare each side with each bound or item as "=", "<" and ">" compare them: a text
// of digits against a value the row tells as the row's value is (a number as a number, a date as
// its serial number), a sum against a text literal as numbers, a date against a date text as dates.
TEST_F(JetForms, betweenAndInCompareAsTheComparisonsDo)
{
    const std::set<int> all = {1, 2, 3, 4, 5, 6};
    const std::pair<const char *, std::set<int>> cases[] = {
        {"F00015 Between \"1\" And \"10\"", {1, 2, 3, 4, 5}},   // as texts only "1" would be
        {"Nz(F00015) Between \"1\" And \"10\"", {1, 2, 3, 4, 5}},
        {"F00015 Between \"5\" And \"7\"", {3, 5}},
        {"F00015 Not Between \"1\" And \"6\"", {4, 5, 6}},
        {"F00015 Between 1 And \"2\"", {1, 2}},
        {"\"7\" Between F00015 And 7", {1, 2, 3, 5, 6}},
        {"F00031 Between \"37000\" And \"37700\"", {1, 3, 6}},
        {"F00031 Between 37000 And \"37700\"", {1, 3, 6}},
        {"F00031 Not Between \"37000\" And \"37700\"", {2, 5}},
        {"F00031 Between \"2003/01/01\" And 38000", {1, 5}},
        {"F00015 + F00015 Between \"3\" And \"12\"", {1, 3}},
        {"DateAdd(\"d\", 1, F00031) Between \"37653\" And 37653", {1}},
        {"F00015 In (\"1\", \"7\")", {2, 5}},
        {"F00015 In (\"10\", 2)", {1}},
        {"Nz(F00015) In (\"1\", \"7\")", {2, 5}},
        {"Nz(F00015) In (\"10\", 2)", {1}},
        {"F00015 Not In (\"1\", \"7\")", {1, 3, 4, 6}},
        {"\"7\" In (F00015, IDData)", {5}},
        {"F00031 In (\"37652\", 37437)", {1, 6}},
        {"F00031 In (\"37652\", \"2001/04/18\")", {1, 2}},
        {"F00031 Not In (\"37652\", \"x\")", {2, 3, 5, 6}},
        {"F00015 + F00015 In (\"4\", \"14\")", {1, 5}},
        {"(F00015 > 5) In (\"-1\")", {3, 4, 5}},
        {"IDData In (\"1\", \"2\") Or F00015 = \"8\"", {1, 2, 4}},
        {"F00007 In (\"ord-0004\", \"Ａ\")", {1, 2}},
        {"5 Between \"1\" And \"10\"", all},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
    // A long list of texts of digits is one call, no deeper than a short one.
    QString codes = QStringLiteral("F00015 In (\"-1\"");
    for (int i = 100; i < 1300; ++i)
        codes += QStringLiteral(", \"%1\"").arg(i);
    EXPECT_EQ(listed(codes + QStringLiteral(", \"7\", \"8\")")), (std::set<int>{4, 5}));
    EXPECT_EQ(listed(QStringLiteral("Not ") + codes + QStringLiteral(", \"7\", 8)")), (std::set<int>{1, 2, 3, 6}));
}

// Trim, LTrim and RTrim cut the full-width blank as the half-width one, over Jet's text of a value.
TEST_F(JetForms, theTrimFamilyCutsFullWidthBlanks)
{
    const std::set<int> all = {1, 2, 3, 4, 5, 6};
    const std::pair<const char *, std::set<int>> cases[] = {
        {"Trim(\"　ab　\") = \"ab\"", all},
        {"LTrim(\"　 ab\") = \"ab\"", all},
        {"RTrim(\"ab 　\") & \"|\" = \"ab|\"", all},
        {"LTrim(\"ab　\") & \"|\" = \"ab　|\"", all},
        {"Len(Trim(\"　ｶﾞ　\")) = 2", all},
        {"Trim(\"　\" & F00022 & \"　\") = F00022", all},
        {"Trim(F00031) = \"2003/01/31\"", {1}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition)), rows) << condition;
}

// Jet's run-time errors keep Jet's number and words: an invalid procedure call is 5, a DateAdd count
// beyond a billion is no error where the date lands in range.
TEST_F(JetForms, runTimeErrorsKeepJetsNumbers)
{
    const char *invalidCalls[] = {
        "Mid(F00022, 0, 2) = \"\"", "Left(F00022, -1) = \"\"", "Weekday(F00031, 9) = 1",
        "DateAdd(\"zz\", 1, F00031) Is Null", "Log(F00015 - F00015) = 0", "Sqr(-F00015 - 1) = 0",
        "Round(F00015, -1) = 0", "(-F00015 - 1) ^ 0.5 = 0", "InStr(0, F00022, \"ｸﾀ\") = 0",
        "InStr(-F00015 - 1, F00022, \"ｸﾀ\") = 0",
    };
    for (const char *condition : invalidCalls) {
        const NlError e = nalotest::errorOf([&] { listed(QString::fromUtf8(condition)); });
        const std::optional<NlError> fault = freeConditionError(e);
        ASSERT_TRUE(fault) << condition << ": " << qPrintable(e.description());
        EXPECT_EQ(fault->number(), InvalidCallNumber) << condition;
        EXPECT_EQ(fault->description(), QStringLiteral("プロシージャの呼び出し、または引数が不正です。")) << condition;
    }
    EXPECT_EQ(listed(QStringLiteral("DateAdd(\"s\", 2000000000, #1950/01/01#) = #2013/05/18 03:33:20#")),
              (std::set<int>{1, 2, 3, 4, 5, 6}));
    const NlError far = nalotest::errorOf([&] { listed(QStringLiteral("DateAdd(\"d\", 2000000000, F00031) Is Null")); });
    EXPECT_EQ(freeConditionError(far)->number(), OverflowNumber);
    // One fault, one number: a type mismatch is 3464 whichever part of the system found it.
    const NlError mismatch = nalotest::errorOf([&] { listed(QStringLiteral("F00015 * \"x\" = 1")); });
    EXPECT_EQ(freeConditionError(mismatch)->number(), dao::err::TypeMismatch);
    EXPECT_EQ(freeConditionError(NlError(dao::err::Syntax, QStringLiteral("x"), QStringLiteral("integer overflow")))->number(),
              dao::err::TypeMismatch);
}

// A run of one operator, however long, is as deep as one term: a thousand "+", "-" or "*" list the
// rows, left to right as written.
TEST_F(JetForms, longRunsOfOneOperatorAreNoDeeperThanOneTerm)
{
    const auto run = [](const QString &first, const QString &op, const QString &term, int count) {
        QString out = first;
        for (int i = 0; i < count; ++i)
            out += op + term;
        return out;
    };
    const std::pair<QString, std::set<int>> cases[] = {
        {run(QStringLiteral("F00015"), QStringLiteral(" + "), QStringLiteral("F00015"), 1000) + QStringLiteral(" > 5000"), {3, 4, 5}},
        {run(QStringLiteral("1"), QStringLiteral(" + "), QStringLiteral("1"), 1000) + QStringLiteral(" = 1001"), {1, 2, 3, 4, 5, 6}},
        {run(QStringLiteral("F00015"), QStringLiteral(" - "), QStringLiteral("1"), 1000) + QStringLiteral(" = -993"), {5}},
        {run(QStringLiteral("F00015"), QStringLiteral(" * "), QStringLiteral("1"), 1000) + QStringLiteral(" = 7"), {5}},
        {run(QStringLiteral("F00031"), QStringLiteral(" + "), QStringLiteral("1"), 1000) + QStringLiteral(" = #2005/10/27#"), {1}},
        {run(QStringLiteral("F00015"), QStringLiteral(" And "), QStringLiteral("F00015"), 300), {1, 2, 3, 4, 5}},
        {run(QStringLiteral("F00015 = 1"), QStringLiteral(" Or "), QStringLiteral("F00015 = 2"), 1000), {1, 2}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(condition), rows) << condition.left(40).toStdString();
}

// Columns have the types they are declared with: a number column against a text compares as
// numbers and stops at a text that is no number (3464) before anything runs, a text column
// against a text of digits as texts, a date column against a date text as dates, a Yes/No column
// as the -1 or 0 it holds. The kinds are read again once the table changes.
TEST_F(JetForms, columnsCompareAsTheyAreDeclared)
{
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (7, '0001', NULL, 12, NULL)"));
    m_db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (8, '1', NULL, NULL, NULL)"));
    // A name both tables have, of another kind in each.
    m_db->execute(QStringLiteral("CREATE TABLE M_CompanyGroup (IDCompanyGroup INTEGER, F00022 DECIMAL(5,0))"));
    const std::pair<const char *, std::set<int>> cases[] = {
        {"F00015 = \"2\"", {1}},
        {"F00015 > \" 5\"", {3, 4, 5, 7}},
        {"F00015 In (\"1\", \"2\", \"12\")", {1, 2, 7}},
        {"F00015 Between \"1\" And \"6\"", {1, 2, 3}},
        {"F00015 + 1 = \"3\"", {1}},
        {"F00015 = \"1\" Or F00015 = \" 2\" Or F00015 = \"12\"", {1, 2, 7}},
        {"F00015 = 1 Or F00015 = 2 Or F00015 = 12", {1, 2, 7}},
        {"F00007 = \"0001\" Or F00007 = \"1\"", {7, 8}},
        {"F00031 = \"2003/01/31\" Or F00031 = \"2001/04/18\"", {1, 2}},
        {"F00007 = \"0001\"", {7}},
        {"F00007 = \"1\"", {8}},
        {"F00007 In (\"0001\", \"0002\")", {7}},
        {"F00007 > \"0\" And F00007 < \"2\"", {7, 8}},
        {"F00031 = \"2003/01/31\"", {1}},
        {"F00031 >= \"2003/01/01\"", {1, 5}},
        {"F00031 In (\"2003/01/31\", \"2001/4/18\")", {1, 2}},
        {"F00031 Between \"2001/04/18\" And \"2001/04/20\"", {2, 3}},
        {"\"2002/06/30\" = F00031", {6}},
        // In parentheses a column keeps its kind.
        {"(F00031) = \"2003/01/31\"", {1}},
        {"((F00031)) In (\"2003/01/31\", \"2001/4/18\")", {1, 2}},
        {"(F00015) = \"2\"", {1}},
        {"(F00007) = \"1\"", {8}},
        // In a subquery an alias names its own table's columns, whatever table outside has its name.
        {"Exists (SELECT * FROM T_Delivery AS M_CompanyGroup WHERE M_CompanyGroup.F00022 = \"ｺﾈｸﾀ\" "
         "And M_CompanyGroup.IDData = T_Delivery.IDData)", {1, 2, 3}},
    };
    for (const auto &[condition, rows] : cases)
        EXPECT_EQ(listed(QString::fromUtf8(condition), true), rows) << condition;
    for (const char *condition : {"F00015 = \"b\"", "F00015 In (\"1\", \"b\")", "F00015 Between \"\" And \"5\"",
                                  "\"b\" < F00015", "F00015 > 1 = \"b\"",
                                  "(F00015) = \"b\"",
                                  // the subquery's own table's column, by its alias or its name alone
                                  "Exists (SELECT * FROM M_CompanyGroup g WHERE g.F00022 = \"b\")",
                                  "F00007 In (SELECT F00022 FROM M_CompanyGroup WHERE F00022 = \"b\")"}) {
        const NlError e = nalotest::errorOf([&] { translateFreeCondition(QString::fromUtf8(condition), conditionColumnTypes(*m_db)); });
        EXPECT_EQ(e.number(), dao::err::TypeMismatch) << condition;
        EXPECT_EQ(e.description(), freeConditionMessage(ConditionFault::WrongType)) << condition;
    }
    // Without the declared types the column's kind is the row's: a number against "b" as texts.
    EXPECT_EQ(listed(QStringLiteral("F00015 = \"b\"")), std::set<int>{});

    m_db->execute(QStringLiteral("ALTER TABLE T_Delivery ADD COLUMN Selected YESNO NOT NULL DEFAULT 0"));
    m_db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE IDData IN (1, 3)"));
    const std::pair<const char *, std::set<int>> yesNo[] = {
        {"Selected = True", {1, 3}},
        {"Selected", {1, 3}},
        {"Not Selected", {2, 4, 5, 6, 7, 8}},
        {"Selected And F00015 > 5", {3}},
        {"Selected = \"-1\"", {1, 3}},
    };
    for (const auto &[condition, rows] : yesNo)
        EXPECT_EQ(listed(QString::fromUtf8(condition), true), rows) << condition;
    EXPECT_EQ(nalotest::errorOf([&] { listed(QStringLiteral("Selected = \"b\""), true); }).number(), dao::err::TypeMismatch);
}

// An In list of many date texts is one list, however long, against a date column and against a
// value whose kind the row tells alike.
TEST_F(JetForms, longInListsOfDateTextsAreOneList)
{
    QStringList dates;
    for (int i = 0; i < 3000; ++i)
        dates << QStringLiteral("\"%1\"").arg(QDate(2001, 1, 1).addDays(i).toString(QStringLiteral("yyyy/MM/dd")));
    for (const bool declared : {false, true}) {
        EXPECT_EQ(listed(QStringLiteral("F00031 In (%1)").arg(dates.join(QStringLiteral(", "))), declared),
                  (std::set<int>{1, 2, 3, 6})) << declared;
        EXPECT_EQ(listed(QStringLiteral("F00031 Not In (%1)").arg(dates.join(QStringLiteral(", "))), declared),
                  (std::set<int>{5})) << declared;
        EXPECT_EQ(listed(QStringLiteral("F00031 + 0 In (%1)").arg(dates.join(QStringLiteral(", "))), declared),
                  (std::set<int>{1, 2, 3, 6})) << declared;
    }
}
