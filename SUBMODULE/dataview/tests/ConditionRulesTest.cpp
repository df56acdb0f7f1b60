// Rules of the filter panel that need no window: Like patterns, the refusals of the free
// condition, the six-digit dates and the date-box checks.
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "common/CaseFold.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Jorv_DataView;

TEST(ListLikePattern, matchesWhatTheClerksPatternMeans)
{
    nalotest::TempDir dir;
    auto db = dao::Database::create(dir.file(QStringLiteral("glob.db")));
    struct Case {
        const char *pattern;
        const char *text;
        bool matches;
    };
    const Case cases[] = {
        {"A*", "abc", true},          // letters match either case
        {"A*", "bA", false},
        {"A?C", "AbC", true},
        {"A?C", "AC", false},
        {"#1", "51", true},
        {"#1", "X1", false},
        {"[A-C]9", "b9", true},
        {"[!A-C]9", "b9", false},
        {"[!A-C]9", "d9", true},
        {"[*]x", "*x", true},
        {"[*]x", "ax", false},
        {"a[?]", "a?", true},
        {"a[?]", "ab", false},
        {"50%", "50%", true},         // "%" and "_" are no wildcards here
        {"50%", "500", false},
        {"a_b", "axb", false},
        {"[", "[", true},
        {"[^]", "^", true},
        {"[^a]", "a", true},          // a caret inside a list is a plain character
        {"[^a]", "b", false},
        {"ｶﾞ*", "ｶﾞｽ", true},
        {"X\"Y", "X\"Y", true},
        {"ａｂｃ*", "ＡＢＣ部品", true},    // full-width letters match either case too
        {"[ａ-ｃ]1", "Ｂ1", true},
        {"[!Ａ-Ｃ]1", "ｂ1", false},
        {"abc*", "ＡＢＣ", false},        // width counts
    };
    for (const Case &c : cases) {
        const QString glob = likePatternToGlob(QString::fromUtf8(c.pattern));
        auto rs = db->openRecordset(QStringLiteral("SELECT (? GLOB ?)"), dao::RecordsetType::Snapshot,
                                    {QString::fromUtf8(c.text), glob});
        EXPECT_EQ(rs->field(0).toLongLong() != 0, c.matches) << c.pattern << " vs " << c.text << " as " << qPrintable(glob);
    }
    // The free condition's Like (JetLike): case, width and kana type make no difference; "?", "#"
    // and a list take one character as Len counts them (a half-width voiced mark one of its own), a
    // run of literal characters a run of whole characters that folds equal to it, as "=" compares.
    addConditionFunctions(*db);
    const Case folded[] = {
        {"a[-］]b", "a-b", true},          // a full-width bracket inside a list is one of its characters
        {"a[-］]b", "Ａ］Ｂ", true},
        {"a[-］]b", "a]]b", false},
        {"a[!］]b", "a]b", false},
        {"a[!］]b", "a-b", true},
        {"[］]", "]", true},
        {"[ｱ-ｳ]??", "イｶﾞ", true},         // ｶﾞ is two characters
        {"[ｱ-ｳ]?", "イｶﾞ", false},
        {"[ｱ-ｳ]?", "イガ", true},
        {"ｶ?", "ｶﾞ", true},
        {"????", "ﾎﾞﾙﾄ", true},
        {"???", "ﾎﾞﾙﾄ", false},
        {"ﾎ#ﾙﾄ", "ﾎﾞﾙﾄ", false},
        {"ガス", "ｶﾞｽ", true},             // a run folds as "=" folds it
        {"ｶﾞｽ", "ガス", true},
        {"がす", "ｶﾞｽ", true},
        {"ｶ*", "ｶﾞｽ", true},               // ... ending before a letter's mark
        {"ｶ*", "ガス", false},
        {"*ﾞｽ", "ｶﾞｽ", true},              // ... or beginning at it
        {"*ﾞｽ", "ガス", false},
        {"*゛ｽ", "ｶﾞｽ", true},
        {"?ﾞ*", "ｶﾞｽ", true},
        {"*ガ", "xｶﾞ", true},
        {"*ｶﾞ*", "xがy", true},
        {"[ｶ]ﾞ", "ｶﾞ", true},
        {"[ｶﾞ]", "ｶﾞ", false},             // a list takes one character
        {"[ｶﾞ]", "ガ", true},
        {"[!ｶ]ﾞ", "ｶﾞ", false},
        {"a[]b", "ab", true},
        {"a[*]*", "a*", true},
        {"[", "[", true},
        {"50%_", "50%_", true},
        {"50%_", "500x", false},
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybzcd", false},
        {"a**c", "abbbc", true},
        {"😀?", "😀x", true},             // a character beyond the basic plane is two, its surrogates
        {"??", "😀", true},
        {"?", "😀", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case &c : folded) {
        auto rs = db->openRecordset(QStringLiteral("SELECT JetLike(?, ?), JetLike(?, ?, 1)"), dao::RecordsetType::Snapshot,
                                    {QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), QString::fromUtf8(c.text),
                                     QString::fromUtf8(c.pattern)});
        EXPECT_EQ(rs->field(0).toLongLong(), c.matches ? 1 : 0) << c.pattern << " vs " << c.text;
        EXPECT_EQ(rs->field(1).toLongLong(), c.matches ? 0 : 1) << "Not " << c.pattern << " vs " << c.text;
    }
}

// Over texts without a half-width voiced mark or a character beyond the basic plane (which Like
// counts as Jet counts it, two units, where GLOB counts one), the free condition's Like (JetLike) matches what the
// database's GLOB matched over the folded text with the folded pattern (likePatternToFoldedGlob),
// for every pattern of up to three pieces: what a clerk typed lists the rows it listed.
TEST(ListLikePattern, matchesAsTheFoldedGlobDidWhereNoMarkIsCounted)
{
    nalotest::TempDir dir;
    auto db = dao::Database::create(dir.file(QStringLiteral("glob.db")));
    addConditionFunctions(*db);
    db->execute(QStringLiteral("CREATE TABLE texts (t TEXT, folded TEXT)"));
    const char *const texts[] = {"", "a", "A", "ab", "aB1", "ａｂ", "b", "1", "１", "%", "_", "[", "]", "-", "^", "*",
                                 "?", "ア", "ｱ", "あ", "漢", "a*b", "ab1c", "cab", "a]", "a-", "aa"};
    for (const char *t : texts)
        db->execute(QStringLiteral("INSERT INTO texts VALUES (?, ?)"),
                    {QString::fromUtf8(t), casefold::foldForComparison(QString::fromUtf8(t))});
    const char *const pieces[] = {"a", "B", "ｂ", "*", "?", "#", "[a-c]", "[!a]", "[ａ-Ｃ]", "1", "%", "[", "]", "-",
                                  "^", "ｱ", "あ", "[]", "[*]", "[^a]", "😀"};
    db->execute(QStringLiteral("CREATE TABLE patterns (p TEXT, glob TEXT)"));
    const auto add = [&](const QString &pattern) {
        db->execute(QStringLiteral("INSERT INTO patterns VALUES (?, ?)"), {pattern, likePatternToFoldedGlob(pattern)});
    };
    db->beginTrans();
    add(QString());
    for (const char *x : pieces) {
        add(QString::fromUtf8(x));
        for (const char *y : pieces) {
            add(QString::fromUtf8(x) + QString::fromUtf8(y));
            for (const char *z : pieces)
                add(QString::fromUtf8(x) + QString::fromUtf8(y) + QString::fromUtf8(z));
        }
    }
    db->commitTrans();
    auto rs = db->openRecordset(QStringLiteral("SELECT count(*), sum(JetLike(t, p) <> (folded GLOB glob)), "
                                               "group_concat(CASE WHEN JetLike(t, p) <> (folded GLOB glob) THEN p || ' vs ' || t END, ' | ') "
                                               "FROM patterns CROSS JOIN texts"),
                                dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs->field(1).toLongLong(), 0) << rs->field(2).toString().toStdString();
    const qint64 compared = rs->field(0).toLongLong();
    EXPECT_EQ(compared, (1 + 21 + 21 * 21 + 21 * 21 * 21) * qint64(std::size(texts)));
}

TEST(ListFreeCondition, refusesAnythingThatCouldEndOrLeaveTheCondition)
{
    const char *const refused[] = {
        ";",
        "1=1; DELETE FROM T_Delivery",
        "F00007 = \"x\"; DROP TABLE T_Delivery",
        "1=1 /* comment */",
        "1=1) OR (1=1",
        "(1=1",
        "F00007 = :p",
        "F00007 = ?",
        "F00007 = @p",
        "F00007 = $p",
        "DELETE FROM T_Delivery",
        "1=1 OR pragma(1)",
        "x IN (INSERT INTO S_Fields VALUES (1, 'a', 0))",
        "ATTACH DATABASE \"x\" AS y",
        "load_extension(\"x\") = 1",
        "REPLACE INTO S_Fields VALUES (1)",
        "F00007 = \"open",
        "F00007 = 'open",
        "F00031 = #2003/13/01#",
        "F00031 = #2003/01/01",
        "a ! b",
        "a | b",
    };
    for (const char *text : refused) {
        try {
            translateFreeCondition(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const NlError &e) {
            EXPECT_EQ(e.number(), ConditionErrorNumber) << text;
            EXPECT_FALSE(e.description().isEmpty()) << text;
        }
    }
}

TEST(ListFreeCondition, keepsLiteralsOutOfTheSqlText)
{
    const SqlCondition c = translateFreeCondition(
        QStringLiteral("F00007 = \"a'; DROP TABLE x; --\" Or F00159 Like \"K*\" Or F00031 >= #2003/04/01# "
                       "Or Selected = True Or Replace(F00007, 'a', 'b') = 'c'"));
    EXPECT_FALSE(c.sql.contains(QStringLiteral("DROP")));
    EXPECT_FALSE(c.sql.contains(u'"'));
    EXPECT_EQ(c.params, (QVariantList{QStringLiteral("a'; DROP TABLE x; --"), QStringLiteral("K*"),
                                      QStringLiteral("2003-04-01 00:00:00"), QStringLiteral("a"), QStringLiteral("b"),
                                      QStringLiteral("c")}));
    EXPECT_TRUE(translateFreeCondition(QStringLiteral("  \r\n ")).isEmpty());
}

// A pasted list of terms is translated with a few pieces and characters per term, not a copy of all
// before it at every operator: twice the terms take at most twice the work (counted, not timed), at
// sizes up to the longest condition taken; the SQL stays flat (a run nests no deeper than its groups)
// and the database takes it.
TEST(ListFreeCondition, longRunsTranslateInWorkLinearInTheirLengthAndStayFlat)
{
    nalotest::TempDir dir;
    auto db = dao::Database::create(dir.file(QStringLiteral("runs.db")));
    addConditionFunctions(*db);
    db->execute(QStringLiteral("CREATE TABLE T_Delivery (IDData INTEGER, F00007 TEXT, F00015 INTEGER)"));
    db->execute(QStringLiteral("INSERT INTO T_Delivery VALUES (1, 'A00007', 7), (2, 'B', 8)"));
    const auto joined = [](int n, const QString &first, const QString &op, const std::function<QString(int)> &term) {
        QString out = first;
        for (int i = 0; i < n; ++i)
            out += op + term(i);
        return out;
    };
    // n terms of each form; 4 words and signs a term, so the longer run is near the bound.
    const int small = MaxConditionTokens / 8 - 1, large = 2 * small;
    static_assert(MaxConditionTokens >= 4000);
    const struct {
        const char *what;
        std::function<QString(int n)> condition;
        std::function<qint64(int n)> params;
        qint64 rows;   // -1: the database is not asked (it plans a long run of mixed terms in the square of its length)
        // Parentheses one inside another: the condition's own, one around a run, its groups, and
        // the calls that read a column as Jet does (as a number beside a number, as text in "&").
        int deepest;
    } cases[] = {
        {"Or", [&](int n) { return joined(n, QStringLiteral("F00007 = \"x\""), QStringLiteral(" Or "),
                                           [](int i) { return QStringLiteral("F00007 = \"a%1\"").arg(i, 5, 10, QLatin1Char('0')); }); },
         [](int n) { return qint64(n) + 1; }, 1, 3},
        {"Or over two columns", [&](int n) { return joined(n, QStringLiteral("F00007 = \"x\""), QStringLiteral(" Or "),
                                                            [](int i) { return QStringLiteral("F%1 = \"a%2\"").arg(i % 2 ? "00007" : "00015").arg(i); }); },
         [](int n) { return qint64(n) + 1; }, -1, 3},
        {"And", [&](int n) { return joined(n, QStringLiteral("F00015 > 0"), QStringLiteral(" And "),
                                            [](int i) { return QStringLiteral("F00015 <> %1").arg(i + 8); }); },
         [](int) { return qint64(0); }, -1, 4},
        {"&", [&](int n) { return joined(n, QStringLiteral("F00007"), QStringLiteral(" & "), [](int) { return QStringLiteral("\"\""); })
                                  + QStringLiteral(" = \"b\""); },
         [](int n) { return qint64(n) + 1; }, 1, 5},
    };
    for (const auto &c : cases) {
        TranslationWork work[2];
        for (int k = 0; k < 2; ++k) {
            const int n = k == 0 ? small : large;
            const QString text = c.condition(n);
            const SqlCondition sql = translateFreeCondition(text, &work[k]);
            EXPECT_EQ(sql.params.size(), c.params(n)) << c.what << " " << n;
            EXPECT_LE(work[k].pieces, 8 * qint64(n)) << c.what << " " << n;
            EXPECT_LE(work[k].characters, 4 * text.size()) << c.what << " " << n;
            int depth = 0, deepest = 0;
            for (const QChar ch : sql.sql) {
                if (ch == u'(')
                    deepest = std::max(deepest, ++depth);
                else if (ch == u')')
                    --depth;
            }
            EXPECT_LE(deepest, c.deepest) << c.what << " " << n;
            if (c.rows < 0)
                continue;
            auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE ") + sql.sql,
                                        dao::RecordsetType::Snapshot, sql.params);
            EXPECT_EQ(rs->field(0).toLongLong(), c.rows) << c.what << " " << n;
        }
        // Linear: twice the terms, about twice the work (longer numbers in the later terms), never
        // the fourfold a square would give.
        EXPECT_LE(work[1].pieces * 10, work[0].pieces * 21) << c.what;
        EXPECT_LE(work[1].characters * 10, work[0].characters * 21) << c.what;
    }
}

// A text longer than the database compiles within the time limit is refused before any of it is
// translated (no piece made), whatever its form, 100,000 terms as well as one word over the bound.
TEST(ListFreeCondition, aConditionLongerThanTheBoundIsRefusedBeforeItIsTranslated)
{
    const auto terms = [](int n, const QString &op, const QString &term) {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << (term.contains(QLatin1String("%1")) ? term.arg(i) : term);
        return parts.join(op);
    };
    const QString tooLong = QStringLiteral("任意条件が長すぎます（語と記号は %1 個までです）").arg(MaxConditionTokens);
    const struct {
        const char *what;
        QString condition;
        bool refused;
    } cases[] = {
        {"100,000 And terms", terms(100000, QStringLiteral(" And "), QStringLiteral("F00015 <> %1")), true},
        {"100,000 + terms", terms(100000, QStringLiteral(" + "), QStringLiteral("F00015")) + QStringLiteral(" > 0"), true},
        {"one sign over", QStringLiteral("F00015 In (") + terms(MaxConditionTokens / 2 - 1, QStringLiteral(","), QStringLiteral("%1"))
                              + QStringLiteral(")"), true},
        {"at the bound", QStringLiteral("F00015 In (") + terms(MaxConditionTokens / 2 - 2, QStringLiteral(","), QStringLiteral("%1"))
                             + QStringLiteral(")"), false},
    };
    for (const auto &c : cases) {
        TranslationWork work;
        const NlError e = nalotest::errorOf([&] { translateFreeCondition(c.condition, &work); });
        if (!c.refused) {
            EXPECT_EQ(e.number(), 0) << c.what << ": " << qPrintable(e.description());
            EXPECT_GT(work.pieces, 0) << c.what;
            continue;
        }
        EXPECT_EQ(e.number(), ConditionErrorNumber) << c.what;
        EXPECT_EQ(e.description(), tooLong) << c.what;
        EXPECT_EQ(work.pieces, 0) << c.what;
    }
}

TEST(ListDateText, sixDigitsBecomeIsoDatesWithTheCenturyWindow)
{
    const std::pair<const char *, const char *> cases[] = {
        {"030105", "2003-01-05"}, {"510101", "2051-01-01"}, {"520101", "1952-01-01"},
        {"031340", "2003-13-40"}, {"030105  ", "2003-01-05"}, {"0304", ""}, {"0301055", ""}, {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(NormalizeDateText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(ListDateText, boxChecksRefuseInvalidDatesAndReversedRanges)
{
    struct Case {
        std::array<const char *, 4> boxes;
        int index;
        DateCheck expected;
    };
    const Case cases[] = {
        {{"030401", "030331", "", ""}, 1, DateCheck::StartAfterEnd},
        {{"030401", "030331", "", ""}, 0, DateCheck::StartAfterEnd},
        {{"030401", "030401", "", ""}, 1, DateCheck::Accepted},
        {{"031340", "", "", ""}, 0, DateCheck::InvalidDate},
        {{"030230", "", "", ""}, 0, DateCheck::InvalidDate},
        {{"000229", "", "", ""}, 0, DateCheck::Accepted},
        {{"0304", "", "", ""}, 0, DateCheck::Accepted},
        {{"", "", "030501", "030401"}, 3, DateCheck::StartAfterEnd},
        {{"030501", "", "", "030401"}, 3, DateCheck::Accepted},   // different pairs
        {{"030401", "031340", "", ""}, 0, DateCheck::Accepted},   // the other box is checked when it is left
    };
    for (const Case &c : cases) {
        std::array<QString, 4> boxes;
        for (size_t i = 0; i < 4; ++i)
            boxes[i] = QString::fromLatin1(c.boxes[i]);
        EXPECT_EQ(checkDateBox(boxes, c.index), c.expected) << c.boxes[0] << "," << c.boxes[1] << ","
                                                              << c.boxes[2] << "," << c.boxes[3] << " @" << c.index;
    }
    EXPECT_EQ(dateCheckMessage(DateCheck::InvalidDate), QStringLiteral("入力した値は、日付として無効です"));
    EXPECT_EQ(dateCheckMessage(DateCheck::StartAfterEnd), QStringLiteral("開始日と終了日の関係が不正です"));
}

TEST(ListFreeCondition, databaseTellsReadingStatementsFromWritingOnes)
{
    nalotest::TempDir dir;
    auto db = dao::Database::create(dir.file(QStringLiteral("ro.db")));
    db->execute(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    db->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(db->isReadOnly(QStringLiteral("SELECT a FROM t WHERE a IN (SELECT a FROM t)")));
    EXPECT_FALSE(db->isReadOnly(QStringLiteral("DELETE FROM t")));
    EXPECT_FALSE(db->isReadOnly(QStringLiteral("UPDATE t SET a = 2")));
    EXPECT_THROW(db->isReadOnly(QStringLiteral("SELECT 1; DELETE FROM t")), NlError);
    auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM t WHERE a = 1"), dao::RecordsetType::Snapshot);
    EXPECT_EQ(rs->field(0).toLongLong(), 1);   // checking ran nothing
}

TEST(ListFreeCondition, onlyTheConditionsOwnFaultsGetTheConditionsMessage)
{
    const struct {
        qint32 number;
        const char *description;
        const char *message;   // nullptr: not the condition's fault, shown as it is
    } cases[] = {
        {3075, "near \"Or\": syntax error (in: SELECT IDData FROM T_Delivery WHERE (F00007 = Or))",
         "任意条件の記述に誤りがあります : \"Or\" の付近"},
        {3075, "unrecognized token: \"@\"", "任意条件の記述に誤りがあります : \"@\" の付近"},
        {3075, "incomplete input", "任意条件の記述に誤りがあります"},
        {3061, "no such column: Fxxx", "任意条件の項目名が見つかりません : Fxxx"},
        {3075, "no such function: Nz", "任意条件に使用できない関数があります : Nz"},
        {3075, "wrong number of arguments to function instr()", "任意条件の関数の引数が正しくありません : instr"},
        {3464, "datatype mismatch", "任意条件の値の型が一致しません"},
        {3075, "sub-select returns 2 columns - expected 1", "任意条件の副問合せで選択できる項目は 1 つだけです"},
        {11, "0 で除算しました。 (in: SELECT IDData FROM T_Delivery WHERE (JetDivide(F00015, 0)))", "0 で除算しました。"},
        {3354, "このサブクエリでは、最大で 1 つのレコードしか返すことができません。",
         "このサブクエリでは、最大で 1 つのレコードしか返すことができません。"},
        {3260, "database is locked", nullptr},
        {3059, "interrupted", nullptr},
        {3343, "database disk image is malformed", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<NlError> fault = freeConditionError(NlError(c.number, QStringLiteral("DAO.Recordset"),
                                                                        QString::fromUtf8(c.description)));
        if (!c.message) {
            EXPECT_FALSE(fault) << c.description;
            continue;
        }
        ASSERT_TRUE(fault) << c.description;
        EXPECT_EQ(fault->description(), QString::fromUtf8(c.message)) << c.description;
        EXPECT_EQ(fault->number(), c.number) << c.description;   // the number stays the database's
    }
    // but for an aggregate over the condition's own rows, which is Jet's error of its own
    const std::optional<NlError> aggregate =
        freeConditionError(NlError(3075, QStringLiteral("DAO.Recordset"), QStringLiteral("misuse of aggregate function count()")));
    ASSERT_TRUE(aggregate);
    EXPECT_EQ(aggregate->description(), QStringLiteral("任意条件の集計関数は副問合せの中でだけ使用できます : count"));
    EXPECT_EQ(aggregate->number(), AggregateInConditionNumber);
}

// The condition's text functions: the database's results (InStr without regard to case, full
// width too), and a stop asked for by the statement's check ends even one call over megabytes.
TEST(ListFreeCondition, textFunctionsGiveTheirResultsAndStopWhenTheStatementIsStopped)
{
    nalotest::TempDir dir;
    auto db = dao::Database::create(dir.file(QStringLiteral("functions.db")));
    addConditionFunctions(*db);
    const auto value = [&](const char *sql, const QVariantList &params = {}) {
        return db->openRecordset(QString::fromUtf8(sql), dao::RecordsetType::Snapshot, params)->field(0);
    };
    const std::pair<const char *, QVariant> cases[] = {
        {"SELECT JetInStr('ＡＢＣ部品', 'ｂｃ')", 2},
        {"SELECT JetInStr('aXbyc', 'XC')", 0},
        {"SELECT JetInStr('abcabc', 'BC')", 2},
        {"SELECT JetInStr(3, 'abcabc', 'BC')", 5},
        {"SELECT JetInStr(9, 'abc', 'b')", 0},
        {"SELECT JetInStr(2, 'abc', '')", 2},
        {"SELECT JetInStr('a😀bc', 'B')", 4},
        {"SELECT JetInStr('aaab', 'aab')", 2},
        {"SELECT JetInStr(NULL, 'a')", QVariant()},
        {"SELECT JetReplace('aXaxa', 'a', 'bb')", QStringLiteral("bbXbbxbb")},
        {"SELECT JetReplace('aaaa', 'aa', 'a')", QStringLiteral("aa")},
        {"SELECT JetReplace('abc', '', 'x')", QStringLiteral("abc")},
        {"SELECT JetTrim('xxaxx', 'x')", QStringLiteral("a")},
        {"SELECT JetLTrim('  a  ')", QStringLiteral("a  ")},
        {"SELECT JetRTrim('abcba', 'ab')", QStringLiteral("abc")},
        {"SELECT 'ＡＢＣ部品' = 'ａｂｃ部品' COLLATE CaseBlind", 1},
        {"SELECT 'ABC' = 'ａｂｃ' COLLATE CaseBlind", 1},       // width makes no difference
        {"SELECT 'ｺﾈｸﾀ' = 'こねくた' COLLATE CaseBlind", 1},     // nor kana type
        {"SELECT 'カ' = 'ガ' COLLATE CaseBlind", 0},
        {"SELECT JetInStr('ｺﾈｸﾀ', 'ねく')", 2},
        {"SELECT 'Ｚ' > 'ｙ' COLLATE CaseBlind", 1},
        {"SELECT 'abc' < 'ABD' COLLATE CaseBlind", 1},
        // characters as Jet counts them, in UTF-16 units: a half-width voiced mark is one of its own
        // ("ｶﾞ" two), a character beyond the basic plane two; the search finds a run of whole characters that folds equal to
        // what it seeks, at any character, and gives its place so counted
        {"SELECT JetLen('ｶﾞｽ')", 3},
        {"SELECT JetLen('ﾎﾞﾙﾄ')", 4},
        {"SELECT JetLen('aﾞ😀')", 4},
        {"SELECT JetLeft('ｶﾞｽ', 1)", QStringLiteral("ｶ")},
        {"SELECT JetLeft('ﾎﾞﾙﾄ', 3)", QStringLiteral("ﾎﾞﾙ")},
        {"SELECT JetLeft('a😀b', 3)", QStringLiteral("a😀")},
        {"SELECT JetRight('aｶﾞ', 1)", QStringLiteral("ﾞ")},
        {"SELECT JetRight('abc', 9)", QStringLiteral("abc")},
        {"SELECT JetMid('ｶﾞｽｶﾞ', 2, 2)", QStringLiteral("ﾞｽ")},
        {"SELECT JetMid('abc', 5)", QString()},
        {"SELECT JetMid(20030131, 5, 2)", QStringLiteral("01")},
        {"SELECT JetInStr('ｶﾞｽ', 'ス')", 3},
        {"SELECT JetInStr('ﾎﾞﾙﾄ', 'ﾙ')", 3},
        {"SELECT JetInStr('ｶﾞ😀ﾙ', 'ﾙ')", 5},
        {"SELECT JetInStr(2, 'ｶﾞｶﾞ', 'ガ')", 3},
        {"SELECT JetInStrRev('ｶﾞｽｶﾞｽ', 'ス')", 6},
        {"SELECT JetInStrRev('ｶﾞｽｶﾞｽ', 'ス', 5)", 3},
        {"SELECT JetInStr('ﾎﾞﾙﾄ', 'ﾎ')", 1},
        {"SELECT JetInStr('ﾎﾞﾙﾄ', 'ﾞ')", 2},
        {"SELECT JetInStr('ﾎﾞﾙﾄ', 'ﾞﾙ')", 2},
        {"SELECT JetInStr('ｶﾞｽ', 'ガ')", 1},
        {"SELECT JetInStr('ｶﾞｽ', 'ｶ')", 1},
        {"SELECT JetInStr('ガス', 'ｶ')", 0},        // no run of whole characters of ガ folds to カ
        {"SELECT JetInStr('ガス', 'ﾞ')", 0},
        {"SELECT JetInStr('xｶﾞ', 'ﾞ')", 3},
        {"SELECT JetInStr('xｶﾞ', '゛')", 3},
        {"SELECT JetInStr('ガガ', 'ｶﾞ')", 1},
        {"SELECT JetInStr(2, 'ガガ', 'ｶﾞ')", 2},
        {"SELECT JetInStr(2, 'ｶﾞガ', 'ガ')", 3},
        {"SELECT JetInStr('ｶﾞｶﾞｽ', 'ｶﾞｽ')", 3},
        {"SELECT JetInStr('aaab', 'aab')", 2},
        {"SELECT JetInStrRev('ﾎﾞﾎﾞ', 'ﾎ')", 3},
        {"SELECT JetInStrRev('ﾎﾞﾎﾞ', 'ﾞ', 3)", 2},
        {"SELECT JetInStrRev('ﾎﾞﾎﾞ', 'ボ', 3)", 1},
        {"SELECT JetInStrRev('ﾎﾞﾎ', 'ボ')", 1},
    };
    for (const auto &[sql, expected] : cases) {
        const QVariant got = value(sql);
        EXPECT_EQ(got.isNull(), expected.isNull()) << sql;
        if (!expected.isNull()) {
            EXPECT_EQ(got.toString(), expected.toString()) << sql;
        }
    }

    // One call, fewer steps of the statement than its check waits for: only the function's own
    // look at the check can stop it.
    const QString big(3'000'000, u'x');
    const QString sought = QString(500'000, u'x') + u'y';
    int asked = 0;
    db->setProgressHandler([&] { return ++asked > 1; });
    const std::pair<const char *, QVariantList> stopped[] = {
        {"SELECT JetInStr(?, ?)", {big, sought}},
        {"SELECT JetInStr(2, ?, ?)", {big, sought}},
        {"SELECT JetInStrRev(?, ?)", {big, sought}},
        {"SELECT JetLike(?, ?)", {big, QStringLiteral("*") + QString(20'000, u'x') + QStringLiteral("y*")}},
        {"SELECT JetLike(?, '*y')", {big}},
        {"SELECT JetReplace(?, 'x', 'yy')", {big}},
        {"SELECT JetTrim(?, ?)", {big, sought}},
    };
    for (const auto &[sql, params] : stopped) {
        asked = 0;
        EXPECT_EQ(nalotest::errorNumberOf([&] { value(sql, params); }), dao::err::Canceled) << sql;
        EXPECT_GE(asked, 2) << sql;
    }
    db->setProgressHandler({});
    EXPECT_EQ(value("SELECT JetInStr(?, ?)", {big + sought, sought}).toLongLong(), big.size() + 1);
    // A result larger than any value a list needs is refused, not built.
    EXPECT_EQ(nalotest::errorNumberOf([&] { value("SELECT JetReplace(?, 'x', ?)", {big, QString(100, u'z')}); }),
              dao::err::ResourceExceeded);
}
