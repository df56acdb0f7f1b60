// The same value written another way lists the same rows: each rule below is a table of
// conditions with the rows they list, and a generator of equal rewritings (the value in another
// form of the language) whose every form must list what the plain form lists, or stop with the same
// error, over a small table with a column of every declared kind: a whole number, texts (one
// holding a text in the form dates are stored in), a fixed-point quantity, a currency amount, a
// date and a Yes/No column.
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "SUBMODULE/dataview/tests/ConditionListing.h"
#include "common/CaseFold.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace Jorv_DataView;

namespace {

class ConditionRewritings : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = dao::Database::create(m_dir.file(QStringLiteral("rewritings.db")));
        m_db->execute(QStringLiteral(
            "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY, F00001 INTEGER, F00008 VARCHAR(19), "
            "F00015 DECIMAL(12,3), F00016 CURRENCY, F00022 VARCHAR(30), F00031 DATETIME, "
            "Selected YESNO NOT NULL DEFAULT 0)"));
        const QVariant null;
        const struct {
            int id;
            QVariant number, text, quantity, amount, name, due;
            int selected;
        } rows[] = {
            // the text of a date as the clerk typed it, and the date itself
            {1, 37652, QStringLiteral("2003/01/31"), 2.3, 230, QStringLiteral("ﾎﾞﾙﾄ"), QStringLiteral("2003-01-31 00:00:00"), -1},
            // a text in the form dates are stored in, beside a date with a time of day
            {2, 2, QStringLiteral("2003-01-31"), 4.35, 435, QStringLiteral("ｶﾞｽ"), QStringLiteral("2003-01-31 12:30:00"), 0},
            {3, null, null, null, null, null, QStringLiteral("2002-06-30 00:00:00"), -1},
            {4, 5, QStringLiteral("abc"), 0.5, 1, QStringLiteral("a\\b"), null, 0},
            {5, 37652, QStringLiteral("2003-01-31 00:00:00"), 1, 99, QStringLiteral("5"), QStringLiteral("2003-01-31 00:00:00"), 0},
        };
        for (const auto &r : rows)
            m_db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {r.id, r.number, r.text, r.quantity, r.amount, r.name, r.due, r.selected});
    }

    // The rows the condition lists, translated as the list translates it (the columns of their
    // declared kinds) and run through the list's own statement.
    std::set<int> listed(const QString &condition)
    {
        const SqlCondition c = translateFreeCondition(condition, conditionColumnTypes(*m_db));
        return nalotest::rowsListed(*m_db, c);
    }
    // The rows listed, or the error the condition stops with as the list tells it.
    std::pair<std::set<int>, qint32> outcome(const QByteArray &condition)
    {
        try {
            return {listed(QString::fromUtf8(condition)), 0};
        } catch (const NlError &e) {
            const std::optional<NlError> fault = freeConditionError(e);
            return {{}, fault ? fault->number() : e.number()};
        }
    }
    using Cases = std::vector<std::pair<const char *, std::set<int>>>;
    void expectRows(const Cases &cases)
    {
        for (const auto &[condition, rows] : cases)
            EXPECT_EQ(outcome(condition), std::make_pair(rows, qint32(0))) << condition;
    }

    nalotest::TempDir m_dir;
    dao::DatabasePtr m_db;
};

const std::set<int> all{1, 2, 3, 4, 5};

}  // namespace

// Format's date and time patterns: "\" shows the character after it and text in double quotes shows
// as it is, as in the number patterns; written either way, the pattern gives the same text.
TEST_F(ConditionRewritings, formatShowsEscapedAndQuotedTextAsItIs)
{
    expectRows({
        {"Format(F00031, \"yyyy\\年\") = \"2003年\"", {1, 2, 5}},
        {"Format(F00031, \"yyyy\"\"年\"\"\") = \"2003年\"", {1, 2, 5}},
        {"Format(F00031, \"yyyy\\/mm\") = \"2003/01\"", {1, 2, 5}},
        {"Format(F00031, \"\"\"m\"\"m\") = \"m1\"", {1, 2, 5}},
        {"Format(F00031, \"yyyy\\mmm\") = \"2003m01\"", {1, 2, 5}},
        {"Format(F00031, \"yyyy\\\") = \"2003\"", {1, 2, 5}},
        {"Format(F00015, \"0.00\\k\") = \"1.00k\"", {5}},
        {"Format(F00015, \"0.0 \"\"pcs\"\"\") = \"2.3 pcs\"", {1}},
    });
    // Each literal written as an escape, as a quoted text and as it stands lists alike.
    const char *const pieces[] = {"/", "-", "年", " ", ":", "m", "d", "yy", "h"};
    for (const char *piece : pieces) {
        const QByteArray p = piece;
        const QByteArray expected = "Format(F00031, \"yyyy\") & \"" + p + "\" & Format(F00031, \"mm\")";
        QByteArray escaped;
        for (const char c : p)
            escaped += QByteArray("\\") + c;
        if (p == "年")
            escaped = "\\" + p;
        for (const QByteArray &pattern : {QByteArray("yyyy" + escaped + "mm"), QByteArray("yyyy\"\"" + p + "\"\"mm")}) {
            const QByteArray condition = "Format(F00031, \"" + pattern + "\") = " + expected;
            EXPECT_EQ(outcome(condition), std::make_pair(std::set<int>{1, 2, 3, 5}, qint32(0))) << condition.constData();
        }
    }
}

// A text literal is a text: a value compares as a date only where the tree knows it to be one,
// never because a text looks like the form dates are stored in. Whatever form gives the text of
// F00008 (a branch of Nz, IIf, Switch, Choose, the largest of one row in a subquery, the text
// joined to nothing), and whatever form gives the literal, each comparison lists what F00008
// compared with the literal lists.
TEST_F(ConditionRewritings, aTextLiteralIsATextHoweverItLooks)
{
    expectRows({
        {"F00008 = \"2003-01-31\"", {2}},
        {"Nz(F00008, F00031) = \"2003-01-31\"", {2}},
        {"Nz(F00008, F00031) = \"2003-01-31 00:00:00\"", {5}},
        {"Nz(F00008, F00031) > \"2003-01-31\"", {1, 4, 5}},
        {"Nz(F00008, F00031) Between \"2003-01-31\" And \"2003-01-31\"", {2}},
        {"Nz(F00008, F00031) In (\"2003-01-31\", \"5\")", {2}},
        {"Switch(IDData = 1, F00008, True, F00031) = \"2003-01-31\"", {5}},
        {"Choose(1, F00008, F00031) = \"2003-01-31\"", {2}},
        {"IIf(F00008 Is Null, F00031, F00008) = \"2003-01-31\"", {2}},
        {"(SELECT Max(Nz(b.F00008, b.F00031)) FROM T_Delivery b WHERE b.IDData = T_Delivery.IDData) = \"2003-01-31\"", {2}},
        // the date branch taken is a date, against a text that reads as one
        {"Nz(F00008, F00031) = \"2002-06-30\"", {3}},
        {"Nz(F00008, F00031) = \"2002/06/30\"", {3}},
        // a text literal taken as a branch is a text too
        {"IIf(IDData = 2, \"2003-01-31\", Null) = F00008", {2}},
        {"IIf(IDData = 1, \"2003-01-31\", F00031) = F00008", {5}},
        {"IIf(IDData = 1, \"2003-01-31\", F00031) = F00031", {1, 2, 3, 5}},
        {"IIf(IDData = 1, \"2003-01-31\", F00031) & \"\" = \"2003-01-31\"", {1}},
        {"Len(Nz(F00031, \"2003-01-31\")) = 10", {1, 3, 4, 5}},
    });
    // where a number is wanted, a text in the stored form reads as no number, as any such text does
    for (const char *condition : {"F00001 = \"2003-01-31\"", "\"2003-01-31\" + 1 > 0", "F00001 In (\"2003-01-31\")",
                                  "F00001 = \"2003/01/31\""})
        EXPECT_EQ(outcome(condition).second, dao::err::TypeMismatch) << condition;

    const char *const values[] = {
        "F00008", "(F00008)", "Nz(F00008, F00031)", "IIf(F00008 Is Null, F00031, F00008)",
        "Switch(F00008 Is Not Null, F00008, True, F00031)", "Choose(1, F00008, F00031)", "Nz(F00008, 0)",
        "(SELECT Max(Nz(b.F00008, b.F00031)) FROM T_Delivery b WHERE b.IDData = T_Delivery.IDData)",
        "(SELECT Min(b.F00008) FROM T_Delivery b WHERE b.IDData = T_Delivery.IDData)", "F00008 & \"\"",
    };
    const char *const literals[] = {
        "\"2003-01-31\"", "\"2003-01-31 00:00:00\"", "\"2003/01/31\"", "\"abc\"", "\"5\"", "(\"2003-01-31\")",
        "\"2003-01-31\" & \"\"", "IIf(True, \"2003-01-31\", F00031)", "Nz(Null, \"2003-01-31 00:00:00\")",
    };
    const char *const forms[] = {
        "X = L", "L = X", "X <> L", "X < L", "L < X", "X >= L", "X Between L And L", "X In (L)", "X In (L, \"zzz\")",
        "Not (X <> L)", "X = L = True", "IIf(X = L, True, False)",
    };
    for (const char *literal : literals)
        for (const char *form : forms) {
            const auto written = [&](const char *value) {
                QByteArray c(form);
                c.replace("L", literal).replace("X", value);
                // (the row without F00008 read by none: its date, in the other forms, against a text of no
                // date stops the condition)
                return "IIf(F00008 Is Null, False, " + c + ")";
            };
            const auto plain = outcome(written("F00008"));
            for (const char *value : values)
                EXPECT_EQ(outcome(written(value)), plain) << written(value).constData();
        }
}

// In over a subquery compares each value of the subquery as "=" compares it, Not In as its
// negation, SQL's rules for Null kept: over one row of the subquery, x In (SELECT v ...) lists what
// x = (SELECT v ...) lists, x Not In (...) what Not (x = (...)) lists, and over many rows what
// Exists with x = v lists (or each stops with the same error).
TEST_F(ConditionRewritings, inOverASubqueryComparesEachValueAsEqualDoes)
{
    const QByteArray sameRow = " FROM T_Delivery b WHERE b.IDData = T_Delivery.IDData)";
    expectRows({
        {"37652 In (SELECT b.F00031" + sameRow, {1, 5}},
        {"37652 = (SELECT b.F00031" + sameRow, {1, 5}},
        {"37652 Not In (SELECT b.F00031" + sameRow, {2, 3}},
        {"\"2003/01/31\" In (SELECT b.F00031" + sameRow, {1, 5}},
        // (row 4's "abc", no date, against a date: Jet's type mismatch, below)
        {"IIf(IDData = 4, False, #2003/01/31# In (SELECT b.F00008" + sameRow + ")", {1, 2, 5}},
        {"F00031 In (SELECT 37652" + sameRow, {1, 5}},
        {"F00031 In (SELECT b.F00001 FROM T_Delivery b)", {1, 5}},
        {"F00031 Not In (SELECT b.F00001 FROM T_Delivery b)", {}},
        {"F00031 Not In (SELECT b.F00001 FROM T_Delivery b WHERE b.F00001 Is Not Null)", {2, 3}},
        {"\"2003-01-31\" In (SELECT b.F00008 FROM T_Delivery b)", all},
        {"F00015 In (SELECT b.F00016 / 100" + sameRow, {1, 2}},
        {"F00016 / 100 In (SELECT b.F00015" + sameRow, {1, 2}},
        {"37652 In (SELECT b.F00031 FROM T_Delivery b WHERE b.IDData = 99)", {}},
        {"37652 Not In (SELECT b.F00031 FROM T_Delivery b WHERE b.IDData = 99)", all},
    });
    EXPECT_EQ(outcome("#2003/01/31# In (SELECT b.F00008" + sameRow).second, dao::err::TypeMismatch);
    const char *const lefts[] = {
        "37652", "\"2003/01/31\"", "\"2003-01-31\"", "#2003/01/31#", "F00031", "F00001", "F00008", "F00015",
        "F00016 / 100", "Selected", "Nz(F00008, F00031)", "Null", "\"5\"", "F00022",
    };
    const char *const values[] = {
        "b.F00031", "b.F00001", "b.F00008", "b.F00015", "b.F00016", "b.Selected", "37652", "\"2003/01/31\"",
        "#2003/01/31#", "Nz(b.F00008, b.F00031)", "b.F00022", "b.F00031 + 0", "True",
    };
    for (const char *left : lefts)
        for (const char *value : values) {
            const QByteArray l = left, v = value;
            const QByteArray sub = "(SELECT " + v + sameRow;
            EXPECT_EQ(outcome(l + " In " + sub), outcome(l + " = " + sub)) << l.constData() << " In " << sub.constData();
            EXPECT_EQ(outcome(l + " Not In " + sub), outcome("Not (" + l + " = " + sub + ")"))
                << l.constData() << " Not In " << sub.constData();
            const QByteArray many = "(SELECT " + v + " FROM T_Delivery b WHERE b.IDData In (1, 2, 4))";
            // (the row's own columns named by their table inside the subquery; where a value stops
            // the condition, Exists may have stopped looking before it)
            const QByteArray outer = QByteArray(l).replace("F000", "T_Delivery.F000").replace("Selected", "T_Delivery.Selected");
            const QByteArray exists = "Exists (SELECT * FROM T_Delivery b WHERE b.IDData In (1, 2, 4) And " + outer + " = " + v + ")";
            const auto in = outcome(l + " In " + many), any = outcome(exists);
            if (in.second == 0 && any.second == 0) {
                EXPECT_EQ(in, any) << l.constData() << " In " << many.constData();
            }
        }
}

// Jet evaluates every side of And and Or, every item of In and both bounds of Between: a side that
// stops the condition (here a text that reads as no number against a number) stops it wherever it
// stands, and a condition whose sides all run lists the same rows in any order. A value that would
// stop the condition on other rows is kept from them by IIf, which gives only the branch it takes.
TEST_F(ConditionRewritings, aSideThatStopsTheConditionStopsItWhereverItStands)
{
    const char *const stops = "F00008 = F00015";   // rows 1, 2, 4, 5: a text that is no number
    const char *const others[] = {"F00008 = F00008", "IDData = 99", "F00015 > 1", "F00031 Is Null", "Null"};
    for (const char *other : others) {
        const QByteArray s = stops, o = other;
        for (const QByteArray &condition : {o + " Or " + s, s + " Or " + o, o + " And " + s, s + " And " + o,
                                            "(" + o + ") Or (" + s + ") Or IDData > 0", "Not (" + o + " And " + s + ")"})
            EXPECT_EQ(outcome(condition).second, dao::err::TypeMismatch) << condition.constData();
    }
    for (const char *condition : {"F00015 In (F00008, 2.3)", "F00015 In (2.3, F00008)", "F00015 Not In (2.3, F00008)",
                                  "F00015 Between 100 And F00008", "F00015 Between F00008 And 0", "F00015 Not Between 0 And F00008",
                                  "F00001 In (37652, F00008, 2)", "F00031 In (#2003/01/31#, F00008 + 1)"})
        EXPECT_EQ(outcome(condition).second, dao::err::TypeMismatch) << condition;
    // sides that all run: the same rows in either order
    expectRows({
        {"F00008 = F00008 Or F00022 = \"5\"", {1, 2, 4, 5}},
        {"F00022 = \"5\" Or F00008 = F00008", {1, 2, 4, 5}},
        {"IDData = 5 And IIf(IDData = 5, F00022, Null) + 1 = 6", {5}},
        {"IIf(IDData = 5, F00022, Null) + 1 = 6 And IDData = 5", {5}},
        {"IDData = 5 And F00015 Between 0 And IIf(IDData = 5, F00022, 0)", {5}},
        {"IDData = 5 And IIf(IDData = 5, F00022, \"5\") In (\"x\", 5)", {5}},
    });
}

// Values Jet takes that were once refused: sums over rows (First, Last, StDev, Var), VBA's CSng,
// CBool, CVDate and CDec, a time with AM or PM, a month by its name, a count of minutes down to the
// least whole number of 32 bits, and Format's power of ten.
TEST_F(ConditionRewritings, formsJetTakesAreBuilt)
{
    const QByteArray of12 = " FROM T_Delivery b WHERE b.IDData In (1, 2))";
    expectRows({
        {"(SELECT First(b.F00015)" + of12 + " = 2.3", all},
        {"(SELECT Last(b.F00015)" + of12 + " = 4.35", all},
        {"Round((SELECT StDev(b.F00016)" + of12 + ", 4) = 144.9569", all},
        {"(SELECT Var(b.F00016)" + of12 + " = 21012.5", all},
        {"(SELECT StDev(b.F00016) FROM T_Delivery b WHERE b.IDData = 1) Is Null", all},
        {"(SELECT Var(b.F00016) FROM T_Delivery b WHERE b.F00016 Is Null) Is Null", all},
        // the value of one row keeps its kind: a text, whatever it looks like
        {"(SELECT First(b.F00008) FROM T_Delivery b WHERE b.IDData = 2) = \"2003-01-31\"", all},
        {"(SELECT Last(b.F00008) FROM T_Delivery b WHERE b.IDData In (1, 2)) = \"2003/01/31\"", {}},
        {"(SELECT First(Nz(b.F00008, b.F00031)) FROM T_Delivery b WHERE b.IDData = 3) = \"2002/06/30\"", all},
        {"CSng(F00015) = 2.3", {}},
        {"CSng(F00015) = CSng(2.3)", {1}},
        {"CSng(F00015) = 4.35 Or CSng(F00016) = 435", {2}},
        {"CDec(F00015) + 0.2 = 2.5", {1}},
        {"CBool(F00001)", {1, 2, 4, 5}},
        {"CBool(F00001 - 2) = False", {2}},
        {"CBool(\"true\") And CBool(\"1\") And Not CBool(\"False\")", all},
        {"CBool(F00031)", {1, 2, 3, 5}},
        {"CVDate(37652) = #2003/01/31#", all},
        {"CVDate(IIf(IDData = 4, Null, F00008)) = #2003/01/31#", {1, 2, 5}},
        {"#12:30 PM# = #12:30# And #12:30 AM# = #0:30# And #1:05 pm# = #13:05#", all},
        {"#31-Jan-2003# = #2003/01/31# And #31 January 2003 12:30 PM# = #2003/01/31 12:30#", all},
        {"F00031 = #31-Jan-2003 12:30 PM#", {2}},
        {"DateAdd(\"n\", -2147483648, #9999/12/31#) < #5917/01/01#", all},
        {"DateAdd(\"s\", 2147483647, #1900/01/01#) > #1968/01/01#", all},
        {"Format(F00016, \"0.0E+00\") = \"2.3E+02\"", {1}},
        {"Format(F00016, \"0.0E-00\") = \"4.4E02\"", {2}},
        {"Format(F00015 / 1000, \"0.00E+00\") = \"5.00E-04\"", {4}},
        {"Format(9.96, \"0.0E+0\") = \"1.0E+1\" And Format(0, \"0.0E+00\") = \"0.0E+00\"", all},
        {"Format(F00015, \"0.0\"\"E+2\"\"\") = \"2.3E+2\"", {1}},
    });
    for (const char *condition : {"DateAdd(\"n\", -2147483649, #9999/12/31#) Is Null", "CSng(1E+300) > 0"})
        EXPECT_EQ(outcome(condition).second, OverflowNumber) << condition;
    for (const char *condition : {"CBool(F00008)", "CBool(\"x\")"})
        EXPECT_EQ(outcome(condition).second, dao::err::TypeMismatch) << condition;
    for (const char *condition : {"F00031 = #13:00 PM#", "F00031 = #31-Jax-2003#"})
        EXPECT_EQ(outcome(condition).second, ConditionErrorNumber) << condition;
}

// Like, InStr and InStrRev count characters as Len and Mid count them (a half-width voiced mark one
// of its own), and find what they seek as "=" compares texts, in a run of whole characters that
// folds equal to it. Over texts with and without half-width voiced marks: "?" takes what Len
// counts; a literal pattern lists the rows whose text, or a run of it from its first character, to
// its last or anywhere, folds equal to it, as Mid's pieces tell; InStr and InStrRev give the first
// and the last place where such a piece begins; and each literal written in its full-width or its
// half-width form lists the same rows.
TEST_F(ConditionRewritings, likeAndInStrCountCharactersAsLenAndMidCountThem)
{
    const char *const texts[] = {
        "ﾎﾞﾙﾄ", "ボルト", "ﾎﾙﾄ", "ガス", "がす", "ｶｽ", "ﾊﾟｯｷﾝ", "パッキン", "ｶﾞｶﾞ", "ガｶﾞ", "xﾞ", "ﾞ",
        "ﾞﾞｶﾞ", "ｳﾞｪ", "ヴェ", "ABC部品", "ａｂｃ部品", "a😀b", "ｺﾈｸﾀ", "こねくた", "ab゛",
    };
    int id = 100;
    for (const char *t : texts)
        m_db->execute(QStringLiteral("INSERT INTO T_Delivery (IDData, F00022) VALUES (?, ?)"), {id++, QString::fromUtf8(t)});
    // Each row's text, its length and its pieces as Mid gives them (place, length).
    struct Row {
        int id;
        QString text;
        std::map<std::pair<qint64, qint64>, QString> pieces;
        qint64 length = 0;
    };
    std::vector<Row> rows;
    addConditionFunctions(*m_db);
    const auto value = [&](const char *sql, const QVariantList &params) {
        return m_db->openRecordset(QString::fromUtf8(sql), dao::RecordsetType::Snapshot, params)->field(0);
    };
    for (auto rs = m_db->openRecordset(QStringLiteral("SELECT IDData, F00022 FROM T_Delivery WHERE F00022 Is Not Null"),
                                       dao::RecordsetType::Snapshot);
         !rs->eof(); rs->moveNext()) {
        Row r{int(rs->field(0).toLongLong()), rs->field(1).toString(), {}};
        r.length = value("SELECT JetLen(?)", {r.text}).toLongLong();
        for (qint64 p = 1; p <= r.length; ++p)
            for (qint64 l = 1; p + l - 1 <= r.length; ++l)
                r.pieces[{p, l}] = value("SELECT JetMid(?, ?, ?)", {r.text, p, l}).toString();
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), std::size(texts) + 4);

    // "?" takes one character as Len counts them, in a typed pattern and in one made as the
    // statement runs.
    for (int n = 0; n <= 7; ++n) {
        std::set<int> exactly, atLeast;
        for (const Row &r : rows) {
            if (r.length == n)
                exactly.insert(r.id);
            if (r.length >= n)
                atLeast.insert(r.id);
        }
        const QByteArray marks(n, '?');
        for (const auto &[condition, ids] : {std::pair{"F00022 Like \"" + marks + "\"", exactly},
                                             {"F00022 Like String(" + QByteArray::number(n) + ", \"?\")", exactly},
                                             {"F00022 Like \"" + marks + "*\"", atLeast},
                                             {"Len(F00022) = " + QByteArray::number(n), exactly}})
            EXPECT_EQ(outcome(condition), std::make_pair(ids, qint32(0))) << condition.constData();
    }

    // Every piece of one or two characters and every whole text sought, as typed and in either width.
    // (A piece cut inside a character beyond the basic plane, a surrogate alone, comes back from
    // the database as "?": no text a clerk types.)
    std::set<QString> sought;
    for (const Row &r : rows)
        for (const auto &[at, piece] : r.pieces)
            if ((at.second <= 2 || (at.first == 1 && at.second == r.length)) && !piece.contains(u'?'))
                sought.insert(piece);
    int checked = 0;
    for (const QString &s : sought) {
        const QString folded = casefold::foldForComparison(s);
        std::set<int> whole, prefix, suffix, anywhere;
        std::map<qint64, std::set<int>> first, last;
        for (const Row &r : rows) {
            qint64 f = 0, l = 0;
            for (const auto &[at, piece] : r.pieces) {
                if (casefold::foldForComparison(piece) != folded)
                    continue;
                f = f ? std::min(f, at.first) : at.first;
                l = std::max(l, at.first);
                if (at.first == 1)
                    prefix.insert(r.id);
                if (at.first + at.second - 1 == r.length)
                    suffix.insert(r.id);
            }
            if (casefold::foldForComparison(r.text) == folded)
                whole.insert(r.id);
            if (f)
                anywhere.insert(r.id);
            first[f].insert(r.id);
            last[l].insert(r.id);
        }
        const QString forms[] = {s, sjis::toFullWidth(s), sjis::toHalfWidth(s)};
        for (const QString *form = forms; form != std::end(forms); ++form) {
            if (std::find(forms, form, *form) != form)
                continue;   // (a form written already)
            const QByteArray w = form->toUtf8();
            std::vector<std::pair<QByteArray, std::set<int>>> cases = {
                {"F00022 Like \"" + w + "\"", whole},
                {"F00022 Like \"" + w + "*\"", prefix},
                {"F00022 Like \"*" + w + "\"", suffix},
                {"F00022 Like \"*" + w + "*\"", anywhere},
            };
            for (const auto &[place, ids] : first)
                cases.push_back({"InStr(F00022, \"" + w + "\") = " + QByteArray::number(place), ids});
            for (const auto &[place, ids] : last)
                cases.push_back({"InStrRev(F00022, \"" + w + "\") = " + QByteArray::number(place), ids});
            for (const auto &[condition, ids] : cases)
                EXPECT_EQ(outcome(condition), std::make_pair(ids, qint32(0))) << condition.constData();
            checked += int(cases.size());
        }
    }
    EXPECT_GT(checked, 1000);
}

// A sum over rows outside a subquery's values and its Having is refused, named as the clerk typed it.
TEST_F(ConditionRewritings, aSumOutsideASubqueryIsNamedAsTyped)
{
    const auto told = [&](const char *condition) -> QString {
        try {
            listed(QString::fromUtf8(condition));
        } catch (const NlError &e) {
            const std::optional<NlError> fault = freeConditionError(e);
            return QString::number(fault ? fault->number() : e.number()) + u' ' + (fault ? fault->description() : e.description());
        }
        return QString();
    };
    const QString aggregate = QStringLiteral("3096 任意条件の集計関数は副問合せの中でだけ使用できます : ");
    EXPECT_EQ(told("Max(F00015) > 0"), aggregate + QStringLiteral("Max"));
    EXPECT_EQ(told("avg(F00015) > 0"), aggregate + QStringLiteral("avg"));
    EXPECT_EQ(told("F00008 = \"x\" Or SUM(F00015) > 0"), aggregate + QStringLiteral("SUM"));
    EXPECT_EQ(told("(SELECT Max(b.F00015) FROM T_Delivery b WHERE Sum(b.F00015) > 0) > 0"), aggregate + QStringLiteral("Sum"));
    EXPECT_EQ(told("(SELECT Max(Nz(Max(b.F00008), b.F00031)) FROM T_Delivery b) > 0"), aggregate + QStringLiteral("Max"));
    EXPECT_EQ(told("(SELECT Max(b.F00015) FROM T_Delivery b GROUP BY First(b.F00008)) > 0"), aggregate + QStringLiteral("First"));
    EXPECT_EQ(told("IDData In (SELECT b.IDData FROM T_Delivery b GROUP BY b.IDData HAVING Count(*) = 1 And StDev(b.F00015) Is Null)"),
              QString());
}
