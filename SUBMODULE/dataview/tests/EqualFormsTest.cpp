// One value lists the same rows however it is written: the seeded generator of equal forms
// (EqualForms.h) over a few thousand groups, and the exact values of Jet's decimal in the forms that
// once listed other rows than it (exact comparisons, 28 digits, a Null or a subquery among the
// values, every digit of an exact value's text).
#include "SUBMODULE/dataview/tests/EqualForms.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

using namespace nalotest::equalforms;

namespace {

class EqualForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = dao::Database::create(m_dir.file(QStringLiteral("forms.db")));
        createFixture(*m_db);
    }
    Outcome outcome(const char *condition) { return Runner(*m_db).outcomes({QByteArray(condition)}).front(); }
    // Each condition lists its rows or stops with its error (0: none).
    struct Case {
        const char *condition;
        std::set<int> rows;
        qint32 error;
    };
    void expectOutcomes(const std::vector<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(outcome(c.condition), (Outcome{c.rows, c.error})) << c.condition;
    }

    nalotest::TempDir m_dir;
    dao::DatabasePtr m_db;
};

}  // namespace

// Every form of every group the generator writes lists the same rows (or stops alike).
TEST_F(EqualForms, everyFormOfAValueListsTheSameRows)
{
    for (const quint64 seed : {112u}) {
        const QStringList found = differences(*m_db, seed, 1200);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " groups differ; the first:\n"
                                     << found.mid(0, qEnvironmentVariableIntValue("EQUALFORMS_SHOWN") > 0 ? qEnvironmentVariableIntValue("EQUALFORMS_SHOWN") : 8).join(u'\n').toStdString();
    }
}

// The exact values as Jet's decimal holds them (the rows of the fixture: 1 999999999.999 and
// 0.3, 2 0.001 and 123456789012.3456, 4 0.1 and 0.0001, 5 -999999999.999, 6 0.2 and 2.675,
// 7 0.3 and 1, 8 4.35 and 435, 9 0.3 and 0.3, 10 3 and -0.3; row 3 all Null).
TEST_F(EqualForms, exactValuesAreJetsDecimal)
{
    expectOutcomes({
        // one comparison for exact values, with and without parentheses
        {"F00015 / 3 * 3 = F00015", {1, 5, 7, 8, 9, 10}, 0},
        {"F00015 / 3 * 3 - F00015 = 0", {1, 5, 7, 8, 9, 10}, 0},
        {"(F00015 / 3) * 3 = F00015", {1, 5, 7, 8, 9, 10}, 0},
        {"F00015 / 3 + F00015 / 3 + F00015 / 3 = F00015", {1, 5, 7, 8, 9, 10}, 0},
        {"F00015 / 7 * 7 In (F00015, 5)", {1, 5}, 0},
        {"F00015 In (SELECT b.F00015 / 3 * 3 FROM T_Delivery AS b WHERE b.IDData = T_Delivery.IDData)", {1, 5, 7, 8, 9, 10}, 0},
        {"F00015 / 3 * 3 Between F00015 And F00015", {1, 5, 7, 8, 9, 10}, 0},
        // 28 digits
        {"(F00015 * F00013 + 1) - F00015 * F00013 = 1", {1, 2, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"IIf(Abs(F00015) < 1, F00015 * F00015 * F00015 * F00015 * F00015 * F00015, 0) > 0", {2, 4, 6, 7, 9}, 0},
        {"IIf(Abs(F00015) < 1, F00015 * F00015 * F00015 * F00015 * F00015 * F00015, 0) & \"\" = \"0.000000000000000001\"", {2}, 0},
        {"IIf(Abs(F00015) < 1, F00015 * F00015 * F00015 * F00015 * F00015 * F00015, 0) & \"\" = \"0.000001\"", {4}, 0},
        {"F00015 * F00015 * F00015 * F00015 * F00015 * F00015 > 0", {}, 6},
        {"F00015 * 1E+30 > 0", {1, 2, 4, 6, 7, 8, 9, 10}, 0},
        {"F00013 * F00013 * F00013 > 0", {}, 6},
        {"F00015 / 0 > 0", {}, 11},
        {"F00015 / (F00015 - F00015) Is Null", {}, 11},
        // scale 28, and zero without a sign
        {"F00015 / 3 & \"\" = \"0.0003333333333333333333333333\"", {2}, 0},
        {"F00015 * 0 & \"\" = \"0\"", {1, 2, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"-(F00015 * 0) & \"\" = \"0\" And F00015 * -0 = 0", {1, 2, 4, 5, 6, 7, 8, 9, 10}, 0},
        // Null everywhere
        {"(SELECT Sum(b.F00015) FROM T_Delivery AS b WHERE b.IDData = 3) Is Null", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"F00015 / 3 * 3 In (Null, F00015) Is Null", {2, 3, 4, 6}, 0},
        // a Null or a subquery among the values keeps the kind
        {"F00016 * 3 = 0.9", {1, 9}, 0},
        {"Nz(F00016, Null) * 3 = 0.9", {1, 9}, 0},
        {"Choose(2, Null, F00016) * 3 = 0.9", {1, 9}, 0},
        {"Switch(F00016 Is Null, Null, True, F00016) * 3 = 0.9", {1, 9}, 0},
        {"IIf(F00001 > 100, Null, F00016) * 3 = 0.9", {1, 9}, 0},
        {"IIf(F00001 > 100000, (SELECT Max(b.F00001) FROM T_Delivery AS b), F00016) * 3 = 0.9", {1, 9}, 0},
        {"(SELECT First(b.F00016) FROM T_Delivery AS b WHERE b.IDData = T_Delivery.IDData) * 3 = 0.9", {1, 9}, 0},
        // every digit of an exact value's text
        {"F00016 = 123456789012.3456", {2}, 0},
        {"F00016 & \"\" = \"123456789012.3456\"", {2}, 0},
        {"CStr(F00016) = \"123456789012.3456\"", {2}, 0},
        {"F00016 Like \"*.3456\"", {2}, 0},
        {"Format(F00016, \"0.0000\") = \"123456789012.3456\"", {2}, 0},
        {"Format(F00016 * 1, \"#,##0.0000\") = \"123,456,789,012.3456\"", {2}, 0},
        {"F00016 / 100 & \"\" = \"0.000001\"", {4}, 0},
        {"F00015 * F00016 & \"\" = \"0.00001\"", {4}, 0},
    });
}

// What once read otherwise than Jet: years of three digits and two, CDec and CCur of a text with every
// digit, and a date against a text of no date in every form (Jet's type mismatch). Rows: see above;
// F00031 holds 0100/01/01 in row 5 and 1999/12/31 23:59:59 in row 9, Null in rows 3 and 10.
TEST_F(EqualForms, yearsDecimalTextsAndDatesAgainstTextsReadAsJetReadsThem)
{
    const std::set<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    expectOutcomes({
        {"F00031 = #100/01/01#", {5}, 0},
        {"F00031 = #1/1/100#", {5}, 0},
        {"F00031 = #100-01-01#", {5}, 0},
        {"F00031 = CDate(\"100/01/01\")", {5}, 0},
        {"F00031 = DateValue(\"100/1/1\")", {5}, 0},
        {"F00031 = \"100/01/01\"", {5}, 0},
        {"IsDate(\"100/01/01\") And IsDate(\"1/1/100\")", all, 0},
        {"#99/01/01# = DateSerial(1999, 1, 1) And #1/1/29# = DateSerial(2029, 1, 1)", all, 0},
        {"F00031 = #12/31/99 23:59:59#", {9}, 0},
        {"F00031 = \"99/12/31 23:59:59\"", {9}, 0},
        {"F00031 = #099/01/01#", {}, 3075},
        {"CDec(\"0.1234567890123456789012345678\") & \"\" = \"0.1234567890123456789012345678\"", all, 0},
        {"CDec(\"79228162514264337593543950335\") + 0 & \"\" = \"79228162514264337593543950335\"", all, 0},
        {"CDec(\"79228162514264337593543950335\") + 1 > 0", {}, 6},
        {"CDec(\"79228162514264337593543950336\") > 0", {}, 6},
        {"CCur(\"123456789012.34565\") & \"\" = \"123456789012.3456\"", all, 0},
        {"CCur(\"-123456789012.34575\") & \"\" = \"-123456789012.3458\"", all, 0},
        {"CDec(\"abc\") > 0", {}, 3464},
        {"CDec(F00022) > 0", {}, 3464},
        {"F00031 >= \"d\"", {}, 3464},
        {"Choose(1, F00031) >= \"d\"", {}, 3464},
        {"Nz(F00031, Null) >= \"d\"", {}, 3464},
        {"Switch(True, F00031) >= \"d\"", {}, 3464},
        {"F00031 >= IIf(True, \"d\", Null)", {}, 3464},
        {"F00031 >= Choose(1, \"d\")", {}, 3464},
        {"(SELECT b.F00031 FROM T_Delivery AS b WHERE b.IDData = T_Delivery.IDData) >= \"d\"", {}, 3464},
        {"F00031 >= (SELECT First(b.F00022) FROM T_Delivery AS b)", {}, 3464},
        {"F00031 >= F00022", {}, 3464},
        {"F00031 In (SELECT b.F00022 FROM T_Delivery AS b)", {}, 3464},
        {"Choose(1, F00031) In (\"d\", \"2003/01/31\")", {}, 3464},
        {"Choose(1, F00001) >= \"d\"", {}, 3464},
        // a text that reads as a date, however it comes: as the date
        {"F00031 = Choose(1, \"2003/01/31\")", {1}, 0},
        {"Nz(F00031, Null) = IIf(True, \"2003/01/31\", Null)", {1}, 0},
    });
}

// The same readings at their edges: ambiguous and impossible dates of three-digit and two-digit years
// in every form (a literal, CDate, DateValue, IsDate, a text against the date column), a time after a
// three-digit year, the leap rule of the early years; CDec and CCur of texts with blanks, signs,
// exponents, separators, full-width digits and at the edges of their ranges; a date against a text of
// no date and against "" in every form, and Like of a date.
TEST_F(EqualForms, edgesOfYearsDecimalTextsAndDatesAgainstTexts)
{
    const std::set<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    expectOutcomes({
        {"#1/2/100# = DateSerial(100, 1, 2)", all, 0},
        {"#1/2/3# = DateSerial(2003, 1, 2) And #1/1/5# = DateSerial(2005, 1, 1)", all, 0},
        {"#13/1/100# = DateSerial(100, 1, 13)", all, 0},
        {"CDate(\"1/2/100\") = #1/2/100# And CDate(\"13/1/100\") = #13/1/100#", all, 0},
        {"F00031 = #100/13/01#", {}, 3075},
        {"F00031 = #32/1/100#", {}, 3075},
        {"F00031 = #100/2/29#", {}, 3075},
        {"F00031 = #2/29/100#", {}, 3075},
        {"#400/2/29# = DateSerial(400, 2, 29) And IsDate(\"400/2/29\")", all, 0},
        {"IsDate(\"100/2/29\") Or IsDate(\"2/29/100\") Or IsDate(\"100/13/1\")", {}, 0},
        {"CDate(\"100/2/29\") > 0", {}, 3464},
        {"DateSerial(100, 2, 29) = #100/3/1#", all, 0},
        {"#99/1/1# = #1/1/99# And #1/1/99# = DateSerial(1999, 1, 1)", all, 0},
        {"#31/12/99# = DateSerial(1999, 12, 31)", all, 0},
        {"CDate(\"99/1/1\") = #99/1/1#", all, 0},
        {"CDate(\"12/31/99\") = #12/31/99#", all, 0},
        {"CDate(\"31/12/99\") = #31/12/99#", all, 0},
        {"IsDate(\"12/31/99\") And IsDate(\"31/12/99\")", all, 0},
        {"F00031 = \"12/31/99 23:59:59\"", {9}, 0},
        {"F00031 = DateValue(\"12/31/99\") + TimeValue(\"23:59:59\")", {9}, 0},
        {"#1/1/100 0:30 PM# = #100/01/01 12:30#", all, 0},
        {"CDate(\"100/01/01 12:30\") = #100/01/01 12:30#", all, 0},
        {"DateValue(\"100/01/01 12:30\") = #100/01/01#", all, 0},
        {"F00031 = \"0100/01/01\"", {5}, 0},
        {"F00031 = #1-31-2003# Or F00031 = #1-1-100#", {1, 5}, 0},
        {"#1/1/0# = #2000/01/01# And CDate(\"1/1/0\") = #1/1/0# And #0/1/1# = CDate(\"0/1/1\")", all, 0},
        {"CDate(\"1/2/3\") = #2001/02/03# And #1/2/3# = #2003/01/02#", all, 0},
        {"Choose(1, F00031) = \"100/1/1\"", {5}, 0},
        {"F00031 Between \"100/1/1\" And \"1/2/100\"", {5}, 0},
        {"F00031 In (\"100/1/1\", \"1/31/2003\")", {1, 5}, 0},
        {"Nz(F00031, Null) In (\"100/1/1\", \"1/31/2003\")", {1, 5}, 0},
        {"DateValue(\"1/1/100\") = #1/1/100# And IsDate(\"1/1/100 12:00:01 AM\")", all, 0},
        {"Year(#1/1/100#) = 100 And Month(#13/1/100#) = 1 And Day(#13/1/100#) = 13", all, 0},
        // CDec and CCur of texts
        {"CDec(\" 0.1234567890123456789012345678 \") & \"\" = \"0.1234567890123456789012345678\"", all, 0},
        {"CDec(\"+1E3\") = 1000 And CDec(\"1,000\") = 1000 And CDec(\"-0\") & \"\" = \"0\"", all, 0},
        {"CDec(\"１２３\") = 123", all, 0},
        {"CDec(\"12345678901234567890123456789.5\") & \"\" = \"12345678901234567890123456790\"", all, 0},
        {"CDec(\"-79228162514264337593543950335\") & \"\" = \"-79228162514264337593543950335\"", all, 0},
        {"CDec(\"-79228162514264337593543950336\") < 0", {}, 6},
        {"CDec(\"1E29\") > 0", {}, 6},
        {"CDec(\"\") = 0", {}, 3464},
        {"CDec(\" \") = 0", {}, 3464},
        {"CDec(Null) = 0", {}, 0},
        {"CCur(\"922337203685477.5807\") & \"\" = \"922337203685477.5807\"", all, 0},
        {"CCur(\"922337203685477.5808\") > 0", {}, 6},
        {"CCur(\"-922337203685477.5808\") & \"\" = \"-922337203685477.5808\"", all, 0},
        {"CCur(\"-922337203685477.5809\") < 0", {}, 6},
        {"CCur(\"0.00005\") = 0 And CCur(\"0.00015\") & \"\" = \"0.0002\"", all, 0},
        {"CCur(F00022) > 0", {}, 3464},
        // a date against a text of no date, and against "", in every form
        {"F00031 = \"\"", {}, 3464},
        {"Nz(F00031, Null) = \"\"", {}, 3464},
        {"IIf(True, F00031, Null) = \"\"", {}, 3464},
        {"F00031 In (\"\")", {}, 3464},
        {"Choose(1, F00031) In (\"\", #2003/01/31#)", {}, 3464},
        {"F00031 Between \"\" And #9999/12/31#", {}, 3464},
        {"Choose(1, F00031) Between \"\" And #9999/12/31#", {}, 3464},
        {"F00031 = \"5\"", {}, 0},
        {"Choose(1, F00031) = \"5\"", {}, 0},
        {"F00031 = \"0\"", {2}, 0},
        {"Choose(1, F00031) = \"0\"", {2}, 0},
        {"Nz(F00031, Null) = IIf(True, \"0\", Null)", {2}, 0},
        {"Choose(1, F00001) = \"5\"", {1}, 0},
        {"F00031 Like \"2003*\"", {1, 8}, 0},
        {"Choose(1, F00031) Like \"2003*\"", {1, 8}, 0},
        {"Nz(F00031, Null) Like \"d*\"", {}, 0},
    });
}

// A time after a date before 1899/12/30 stands on the date's far side of zero, as in Jet: every form of
// the same moment lists the same rows, whichever way its serial number orders it.
TEST_F(EqualForms, aTimeAfterAnEarlyDateListsTheSameRowsInEveryForm)
{
    const char *const bounds[] = {"#100/01/01 0:00:01#", "#1/1/100 12:00:01 AM#", "CDate(\"100/01/01 0:00:01\")",
                                  "CVDate(\"0100-01-01 00:00:01\")", "\"100/01/01 0:00:01\"",
                                  "Choose(1, #100/01/01 0:00:01#)"};
    for (const char *op : {"<", ">", "="}) {
        const Outcome first = outcome((QByteArray("F00031 ") + op + ' ' + bounds[0]).constData());
        for (const char *b : bounds)
            for (const QByteArray &c : {QByteArray("F00031 ") + op + ' ' + b, QByteArray("Nz(F00031, Null) ") + op + ' ' + b})
                EXPECT_EQ(outcome(c.constData()), first) << c.constData();
    }
}
