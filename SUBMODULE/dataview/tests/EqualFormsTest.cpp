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
    const struct {
        const char *condition;
        std::set<int> rows;
        qint32 error;
    } cases[] = {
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
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome(c.condition), (Outcome{c.rows, c.error})) << c.condition;
}
