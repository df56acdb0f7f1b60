// The filter panel: printed state, patterns, dates, own codes and the free condition narrow the
// list to the right rows; a bad or hostile free condition leaves the list and the data alone.
#include "DeliveryListFixture.h"
#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/JetCondition.h"
#include "SUBMODULE/dataview/fraFilter.h"
#include "platform/registry/modRegistry.h"
#include <QKeyEvent>
#include <QPushButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QComboBox>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <optional>
#include <thread>

namespace {

// Drives the delivery list's filter panel from the text in its boxes to the rows the list then
// shows. A test describes the boxes in a PanelInput, fill() resets the panel and writes them in,
// find() or a click on cmdFind runs them, and shownSet() is compared with the expected row ids.
// SetUp() stores a few rows whose values differ enough for a condition to single out a known set.
// The condition of the last successful run stays in force in the view, so steps within a test
// depend on their order: several put a narrow condition in force first and then show that a
// refused one leaves it there.
struct PanelInput {
    // The print states double as combo box indexes: fill() hands them to setCurrentIndex()
    // unchanged, so their values have to follow the order of the entries in cobDP and cobLP.
    int dp = psAll;
    int lp = psAll;
    QString order, payment, code, code2;
    // Dates as yymmdd: 0 and 1 are the first and last day for F00031, 2 and 3 the same for F00039.
    // Two-digit years turn over between 51 and 52. "511231" as a first day means 2051 and lists
    // only rExact; read as 1951 it would list rA (1952) too. "521231" as a last day means 1952 and
    // lists only rA.
    std::array<QString, 4> dates;
    // "*" and an empty text differ. "*" sets no condition, so rows without an own code (rExact,
    // rQuote) stay listed; an empty text asks for rows that have some code and lists only rA and
    // rLower. The default therefore has to be "*" for a case that is not about own codes.
    QString myCode = QStringLiteral("*");
    QString any;
};

void fill(fraFilter *p, const PanelInput &in)
{
    // Resetting first and then writing every box leaves nothing of the previous case behind. The
    // condition in force does not change here; that takes a find() afterwards.
    p->reset();
    p->cobDP->setCurrentIndex(in.dp);
    p->cobLP->setCurrentIndex(in.lp);
    p->txtOrder->setText(in.order);
    p->txtPayment->setText(in.payment);
    p->txtCode->setText(in.code);
    p->txtCode2->setText(in.code2);
    for (size_t i = 0; i < 4; ++i)
        p->txtDate[i]->setText(in.dates[i]);
    p->txtMyCode->setText(in.myCode);
    // setPlainText() replaces the text without going through a paste or a key press, so the length
    // check made on entry has to be tested with paste() and keyClick() instead.
    p->txtAny->setPlainText(in.any);
}

PanelInput anyCondition(const QString &text)
{
    // The other boxes keep their defaults, which set no condition, so the rows listed depend on
    // the free condition alone.
    PanelInput in;
    in.any = text;
    return in;
}

QDateTime printed()
{
    // One fixed time for both print columns. The printed and not printed choices depend on whether
    // a time is stored, so the value itself only has to be present.
    return QDateTime(QDate(2003, 4, 3), QTime(9, 0));
}

}  // namespace

// Fixture with one customer's four rows on show. The expected sets throughout the tests are built
// from these row ids, so a changed value in SetUp() can alter the outcome of conditions in many
// tests at once.
class DeliveryListFilter : public DeliveryList {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the customers, rows and view used below build on what it
        // sets up.
        DeliveryList::SetUp();
        a = addCustomer(QStringLiteral("A"));
        const qint64 unused = addCustomer(QStringLiteral("U"), true);
        // The row with nearly every column filled. Its F00015 of 9 sits just below the 10 of
        // rLower, so "> 9" and "= 9" tell the two apart, and "A-1" has a character in second place
        // for "?", Mid and InStr to find.
        rA = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("A-1")}, {QStringLiteral("F00159"), QStringLiteral("K1")},
                        {QStringLiteral("F00024"), QStringLiteral("P100")}, {QStringLiteral("F00023"), QStringLiteral("M100")},
                        {QStringLiteral("F00031"), QDate(2003, 4, 1)}, {QStringLiteral("F00039"), QDate(1952, 12, 31)},
                        {QStringLiteral("F00005"), QStringLiteral("MY1-01")}, {QStringLiteral("F00015"), 9},
                        {QStringLiteral("DateDeliveryPrint"), printed()}, {QStringLiteral("Selected"), true}});
        // Lower-case letters in the order show whether a comparison ignores case: "A*" has to list
        // this row as well. Only its label time is set, so it is the one row that is not printed
        // as a slip but printed as a label.
        rLower = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("ab")}, {QStringLiteral("F00159"), QStringLiteral("K2")},
                            {QStringLiteral("F00031"), QDate(2003, 4, 30)}, {QStringLiteral("F00005"), QStringLiteral("MY2")},
                            {QStringLiteral("F00015"), 10}, {QStringLiteral("DateLabelPrint"), printed()}});
        // The order is the single letter "A", so an exact "A" lists this row alone while "A*"
        // lists three. It has no own code and no F00159, which makes it a Null row for conditions
        // on those columns.
        rExact = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("A")}, {QStringLiteral("F00031"), QDate(2003, 5, 1)},
                            {QStringLiteral("F00039"), QDate(2051, 12, 31)}, {QStringLiteral("F00015"), 100},
                            {QStringLiteral("DateDeliveryPrint"), printed()}, {QStringLiteral("DateLabelPrint"), printed()}});
        // Nearly everything is Null here, so a comparison on F00015, F00039 or F00159 is Null and
        // drops the row, even under Not. The quote in the order tests doubled quotes, and "X"
        // keeps the row out of "A*".
        rQuote = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("X\"Y")}, {QStringLiteral("F00031"), QDate(2003, 3, 31)}});
        // "A-9" would match "A*" but belongs to the other customer. Its id is not kept and appears
        // in no expected set, so a listing that lost the customer restriction would fail the
        // comparison.
        addRow(unused, {{QStringLiteral("F00007"), QStringLiteral("A-9")}});
        // With label printing off the label choice on the panel is disabled, so it is turned on
        // for the cases that filter by it.
        view->setLabel(true);
        // A fatal failure in SetUp() keeps googletest from running the test body, so no test
        // starts from a list that is already wrong.
        ASSERT_TRUE(view->ShowData(a, QString(), false));
        ASSERT_EQ(shownSet(), all());
    }

    // Just the rows of SetUp(). A test that adds rows of its own has to build its full set itself.
    std::set<qint32> all() const { return {rA, rLower, rExact, rQuote}; }

    // A free condition typed and run lists exactly rows, without a message.
    void expectListed(const char *condition, const std::set<qint32> &rows)
    {
        // Boxes collect over a whole test, so they are cleared here for the check below to speak
        // of this run alone.
        dialogs.clear();
        // Tab 1 holds the panel; selecting it gives each run the same start, whichever tab the
        // previous one left showing.
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(QString::fromUtf8(condition)));
        EXPECT_TRUE(view->filterPanel()->find()) << condition;
        // What follows << is evaluated only when the check fails, so front() is not reached on an
        // empty list of boxes. On a failure it shows the message that came up.
        EXPECT_TRUE(dialogs.boxes().empty()) << condition << ": " << dialogs.boxes().front().text.toStdString();
        EXPECT_EQ(shownSet(), rows) << condition << " as " << view->filter().sql.toStdString();
    }

    // A free condition typed and run is refused with message under the condition's title, and the
    // list stays as it was.
    void expectRefused(const QString &condition, const QString &message)
    {
        // Taken before the panel is touched, because the refusal is judged by comparing the list
        // after the run with this set.
        const std::set<qint32> shown = shownSet();
        // Some conditions run to thousands of characters; the first 80 are enough to recognise the
        // case in a failure message.
        const std::string what = condition.left(80).toStdString();
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(condition));
        EXPECT_FALSE(view->filterPanel()->find()) << what;
        // Exactly one box, and checked with ASSERT because the next lines index into it. From a
        // helper ASSERT returns only to the caller, so the calling test continues with its next
        // case.
        ASSERT_EQ(dialogs.boxes().size(), 1u) << what;
        EXPECT_EQ(dialogs.boxes()[0].text, message) << what;
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [任意条件]")) << what;
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation) << what;
        EXPECT_EQ(shownSet(), shown) << what;
    }

    qint64 a = 0;
    qint32 rA = 0, rLower = 0, rExact = 0, rQuote = 0;
};

TEST_F(DeliveryListFilter, eachBoxNarrowsTheListToTheRightRows)
{
    struct Case {
        const char *what;
        PanelInput in;
        std::set<qint32> rows;
    };
    // Builds a PanelInput from the defaults and applies one change, so each table entry names just
    // the boxes that matter to it.
    auto with = [](auto change) {
        PanelInput in;
        change(in);
        return in;
    };
    // Some entries rest on how a box is read. "A  " lists only rExact, so trailing blanks do not
    // count and a text without wildcards has to match in full. " MY1 " lists rA, whose code is
    // "MY1-01", so the own code is trimmed and taken as a prefix. "0304" is no complete date and
    // "031340" has a month 13; both leave the range open instead of listing nothing.
    const Case cases[] = {
        {"reset panel", {}, all()},
        {"slip printed", with([](PanelInput &i) { i.dp = psPrinted; }), {rA, rExact}},
        {"slip not printed, label printed", with([](PanelInput &i) { i.dp = psNotPrinted; i.lp = psPrinted; }), {rLower}},
        {"order prefix, any case", with([](PanelInput &i) { i.order = QStringLiteral("a*"); }), {rA, rLower, rExact}},
        {"order exact", with([](PanelInput &i) { i.order = QStringLiteral("A  "); }), {rExact}},
        {"order with a quote", with([](PanelInput &i) { i.order = QStringLiteral("X\"Y"); }), {rQuote}},
        {"order one character", with([](PanelInput &i) { i.order = QStringLiteral("A?1"); }), {rA}},
        {"order in full width", with([](PanelInput &i) { i.order = QStringLiteral("ａ－１"); }), {rA}},
        {"delivery key in full width", with([](PanelInput &i) { i.payment = QStringLiteral("Ｋ#"); }), {rA, rLower}},
        {"delivery key", with([](PanelInput &i) { i.payment = QStringLiteral("K#"); }), {rA, rLower}},
        {"article codes", with([](PanelInput &i) { i.code = QStringLiteral("P*"); i.code2 = QStringLiteral("*100"); }), {rA}},
        {"due date range, both ends kept",
         with([](PanelInput &i) { i.dates[0] = QStringLiteral("030401"); i.dates[1] = QStringLiteral("030430"); }), {rA, rLower}},
        {"four digits set no bound", with([](PanelInput &i) { i.dates[0] = QStringLiteral("0304"); }), all()},
        {"invalid date skipped", with([](PanelInput &i) { i.dates[1] = QStringLiteral("031340"); }), all()},
        {"shipment from 2051", with([](PanelInput &i) { i.dates[2] = QStringLiteral("511231"); }), {rExact}},
        {"shipment up to 1952", with([](PanelInput &i) { i.dates[3] = QStringLiteral("521231"); }), {rA}},
        {"own code prefix", with([](PanelInput &i) { i.myCode = QStringLiteral(" MY1 "); }), {rA}},
        {"own code empty: any code", with([](PanelInput &i) { i.myCode = QString(); }), {rA, rLower}},
        {"free: text literal", with([](PanelInput &i) { i.any = QStringLiteral("F00007 = \"A-1\""); }), {rA}},
        {"free: doubled quote", with([](PanelInput &i) { i.any = QStringLiteral("F00007 = \"X\"\"Y\""); }), {rQuote}},
        {"free: Like", with([](PanelInput &i) { i.any = QStringLiteral("F00007 Like \"A*\" And Not F00007 Like \"*1\""); }), {rLower, rExact}},
        {"free: True", with([](PanelInput &i) { i.any = QStringLiteral("Selected = True"); }), {rA}},
        {"free: False", with([](PanelInput &i) { i.any = QStringLiteral("Selected = False And UnUsed = False"); }),
         {rLower, rExact, rQuote}},
        {"free: date", with([](PanelInput &i) { i.any = QStringLiteral("F00031 >= #2003/04/30#"); }), {rLower, rExact}},
        {"free: numbers and Or", with([](PanelInput &i) { i.any = QStringLiteral("F00015 > 9 Or F00007 = 'A-1'"); }),
         {rA, rLower, rExact}},
        {"free: functions", with([](PanelInput &i) { i.any = QStringLiteral("Mid(F00007, 2, 1) = \"-\" Or Len(F00007) = 3"); }),
         {rA, rQuote}},
        {"free: Is Null, two lines", with([](PanelInput &i) { i.any = QStringLiteral("F00039 Is Null\r\nAnd F00015 Is Null"); }),
         {rQuote}},
    };
    // The view is reused for all cases, so each one also shows that the condition before it was
    // replaced and not added to.
    for (const Case &c : cases) {
        fill(view->filterPanel(), c.in);
        EXPECT_TRUE(view->filterPanel()->find()) << c.what;
        EXPECT_EQ(shownSet(), c.rows) << c.what;
        EXPECT_EQ(view->tabStrip()->currentIndex(), 0) << c.what;
    }
    // This covers the invalid date too: find() passes over "031340" silently, while
    // validateDateBox() reports the same text with a box.
    EXPECT_TRUE(dialogs.boxes().empty());

    // The condition stays in force for every later listing until the next "実行"; "ﾘｾｯﾄ" alone
    // changes nothing.
    fill(view->filterPanel(), with([](PanelInput &i) { i.dp = psPrinted; }));
    ASSERT_TRUE(view->filterPanel()->find());
    // Only the boxes go back to their defaults. The listing below takes its condition from the
    // last successful find(), so it still shows just the printed slips.
    view->filterPanel()->reset();
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_EQ(shownSet(), (std::set<qint32>{rA, rExact}));
}

// A pattern box and the free condition's Like over the same column list the same rows: case,
// width and kana type make no difference to either.
TEST_F(DeliveryListFilter, patternBoxesMatchAsTheFreeConditionsLikeDoes)
{
    // Each pattern is written with other letters than the data. "Ａ?" needs exactly two characters,
    // so it lists "ab" but neither "A" nor "A-1". The full-width quote in "ｘ＂ｙ" matches the plain
    // one in rQuote, yet does not end the literal when the pattern is placed between quotes for
    // Like. "a" has no wildcard and matches only the whole order "A".
    const std::pair<const char *, std::set<qint32>> cases[] = {
        {"Ａ*", {rA, rLower, rExact}},
        {"ａ－１", {rA}},
        {"Ａ?", {rLower}},
        {"[ａ-ｂ]*", {rA, rLower, rExact}},
        {"*Ｂ", {rLower}},
        {"ｘ＂ｙ", {rQuote}},
        {"a", {rExact}},
    };
    for (const auto &[pattern, rows] : cases) {
        PanelInput box;
        box.order = QString::fromUtf8(pattern);
        fill(view->filterPanel(), box);
        EXPECT_TRUE(view->filterPanel()->find()) << pattern;
        EXPECT_EQ(shownSet(), rows) << pattern << " in the box";
        // The joined string is a temporary that lives until the call returns, so its c_str() stays
        // valid inside. The pattern goes between the quotes as it is; one holding a plain quote
        // would have to double it first.
        expectListed(("F00007 Like \"" + std::string(pattern) + "\"").c_str(), rows);
    }
}

TEST_F(DeliveryListFilter, aBadFreeConditionIsShownAndThePreviousConditionStays)
{
    PanelInput prefix;
    // "A*" leaves out rQuote, so the list under it differs from the unfiltered one. If a refused
    // condition cleared the one in force, rQuote would turn up in the later comparison.
    prefix.order = QStringLiteral("A*");
    fill(view->filterPanel(), prefix);
    ASSERT_TRUE(view->filterPanel()->find());
    ASSERT_EQ(shownSet(), (std::set<qint32>{rA, rLower, rExact}));

    // Three kinds of failure: a column that does not exist, a broken expression, and a second
    // statement after a complete condition.
    const char *const bad[] = {"NoSuchColumn = 1", "F00007 = = 1", "F00007 = \"x\"; DELETE FROM T_Delivery"};
    for (const char *text : bad) {
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(QString::fromUtf8(text)));
        EXPECT_FALSE(view->filterPanel()->find()) << text;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << text;
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation) << text;
        // The messages end with their error number in parentheses, as in "(3061)". Checking the
        // last character confirms that a number is there without fixing the wording for each text.
        EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u')')) << text;
        EXPECT_EQ(view->tabStrip()->currentIndex(), 1) << text;   // the panel stays for a correction
        // The list still works, with the condition that was in force.
        ASSERT_TRUE(view->ShowData(a, QString(), false)) << text;
        EXPECT_EQ(shownSet(), (std::set<qint32>{rA, rLower, rExact})) << text;
    }
    // The boxes are cleared at the start of each pass, so this looks at the box of the last text;
    // the ASSERT in the loop guarantees that there is one.
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [任意条件]"));
}

// A condition longer than a statement may be is refused at once as it is pasted or typed, before
// the box holds it; up to the bound it goes in.
TEST_F(DeliveryListFilter, aConditionTextPastTheBoundIsRefusedAsItIsEntered)
{
    view->selectTab(1);
    QPlainTextEdit *box = view->filterPanel()->txtAny;
    // Blanks up to the bound, so the length alone decides: with the "1" added below the text is
    // one character too long.
    const QString most(MaxConditionCharacters, u' ');
    QGuiApplication::clipboard()->setText(most + u'1');
    box->paste();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [任意条件]"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("任意条件が長すぎます（64000 文字までです）"));
    // An oversized paste is dropped as a whole. It is not cut to the bound, which could leave a
    // shortened condition with another meaning.
    EXPECT_TRUE(box->toPlainText().isEmpty());

    dialogs.clear();
    QGuiApplication::clipboard()->setText(most.left(MaxConditionCharacters - 1));
    box->paste();
    EXPECT_TRUE(dialogs.boxes().empty());
    // One place is left on purpose, so that the first key below fills the box exactly to the bound
    // and the second one exceeds it.
    EXPECT_EQ(box->toPlainText().size(), MaxConditionCharacters - 1);
    // One more typed fits; the next is refused and the text stays.
    QTest::keyClick(box, Qt::Key_1);
    EXPECT_TRUE(dialogs.boxes().empty());
    QTest::keyClick(box, Qt::Key_2);
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(box->toPlainText().size(), MaxConditionCharacters);
    // The text still ends with the first key's "1": the refused key neither replaced it nor pushed
    // it out.
    EXPECT_TRUE(box->toPlainText().endsWith(u'1'));
    // A text pasted over a selection counts without it.
    box->selectAll();
    dialogs.clear();
    // Ten characters replace a full box. Counted without allowing for the selection this would be
    // 64,000 + 10 and refused; counted properly the result is 10.
    QGuiApplication::clipboard()->setText(QStringLiteral("F00015 > 1"));
    box->paste();
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(box->toPlainText(), QStringLiteral("F00015 > 1"));
}

TEST_F(DeliveryListFilter, theDatabasesFaultsOfAFreeConditionAreToldInTheClerksWords)
{
    PanelInput prefix;
    prefix.order = QStringLiteral("A*");
    fill(view->filterPanel(), prefix);
    ASSERT_TRUE(view->filterPanel()->find());
    const std::set<qint32> before = {rA, rLower, rExact};
    // Pairs of a condition and the full message for it. The part about "near" names the word where
    // reading failed: for "> >" that is the second sign, while "F00007 =" simply ends, so no word
    // is named. A column not found is named as it was typed, with its table if one was given. The
    // number at the end tells the kinds apart, such as 3061 for an unknown name.
    const struct {
        const char *condition;
        const char *message;
    } cases[] = {
        {"F00031 > > #2003/04/01#", "任意条件の記述に誤りがあります : \">\" の付近 (3075)"},
        {"F00007 =", "任意条件の記述に誤りがあります (3075)"},
        {"F00007 = 1 F00159", "任意条件の記述に誤りがあります : \"F00159\" の付近 (3075)"},
        {"NoSuchColumn = 1", "任意条件の項目名が見つかりません : NoSuchColumn (3061)"},
        {"T_Delivery.F99999 Is Null", "任意条件の項目名が見つかりません : T_Delivery.F99999 (3061)"},
        {"DateAddX(F00031) > 0", "任意条件に使用できない関数があります : DateAddX (3075)"},
        {"substr(F00007) = \"A\"", "任意条件に使用できない関数があります : substr (3075)"},
        {"Mid(F00007) = \"A\"", "任意条件の関数の引数が正しくありません : Mid (3075)"},
        {"count(*) > 0", "任意条件の集計関数は副問合せの中でだけ使用できます : count (3096)"},
        {"IDData In (SELECT * FROM T_Delivery)", "任意条件の副問合せで選択できる項目は 1 つだけです (3075)"},
        {"(F00007, F00159) = \"A\"", "任意条件の記述に誤りがあります : \",\" の付近 (3075)"},
    };
    for (const auto &c : cases) {
        expectRefused(QString::fromUtf8(c.condition), QString::fromUtf8(c.message));
        // expectRefused() compares with the list just before its own call; this comparison holds
        // the list to the rows of the first find(), so a slow drift over the cases would show.
        EXPECT_EQ(shownSet(), before) << c.condition;
    }
}

TEST_F(DeliveryListFilter, injectionAttemptsInTheFreeConditionWriteNothing)
{
    // The state before the first attempt serves for all of them, so a write by any attempt also
    // fails the comparisons after it.
    const QString before = tableState();
    const char *const attempts[] = {
        "1=1; DELETE FROM T_Delivery",
        "1=1); DELETE FROM T_Delivery; --",
        "F00007 = \"x\"; UPDATE T_Delivery SET InDustBox = -1",
        "1=1) OR (1=1",
        "1=1 -- ",
        "F00007 = \"a\" /* */",
        "IDData IN (DELETE FROM T_Delivery RETURNING IDData)",
        "1=1 UNION SELECT 1",
        "ATTACH DATABASE \"evil.db\" AS evil",
        "load_extension(\"evil\") Is Null",
        "F00007 = :p",
        "F00007 = \"\"\"; DROP TABLE S_Fields; --\"",
    };
    for (const char *text : attempts) {
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(QString::fromUtf8(text)));
        // The result is not looked at, because the test judges by the tables alone. The last text,
        // for instance, is a well-formed comparison: the doubled quote keeps everything up to the
        // closing quote inside one literal, DROP TABLE included.
        view->filterPanel()->find();
        EXPECT_EQ(tableState(), before) << text;
        // The listing has to succeed again after each attempt, whether the text was refused or
        // became the condition in force.
        ASSERT_TRUE(view->ShowData(a, QString(), false)) << text;
        EXPECT_TRUE(db->hasTable(QStringLiteral("S_Fields"))) << text;
    }
}

TEST_F(DeliveryListFilter, theEngineRefusesEveryReachOutsideTheListAndTheFileStaysAsItWas)
{
    PanelInput prefix;
    prefix.order = QStringLiteral("A*");
    fill(view->filterPanel(), prefix);
    ASSERT_TRUE(view->filterPanel()->find());
    const std::set<qint32> before = {rA, rLower, rExact};
    // The file as another connection sees it: its schema, and its bytes and its log's.
    const auto schema = [&] {
        dao::DatabasePtr other = dao::Database::open(db->path(), true);
        QString text;
        // Sorted by name, so that the text is the same for the same schema. Field 0 is the type
        // and is left out; name and sql are enough to notice an object added, dropped or altered.
        for (auto rs = other->openRecordset(QStringLiteral("SELECT type, name, sql FROM sqlite_schema ORDER BY name"),
                                            dao::RecordsetType::ForwardOnly);
             !rs->eof(); rs->moveNext())
            text += rs->field(1).toString() + u' ' + rs->field(2).toString() + u'\n';
        return text;
    };
    const auto bytes = [](const QString &path) {
        QFile f(path);
        // A file that cannot be opened counts as empty, so a log that is absent both before and
        // after compares as equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Flushed before the snapshots are taken, so that writes left over from the set-up are not
    // mistaken later for an effect of a condition.
    db->flush();
    const QString schemaBefore = schema();
    // With write-ahead logging SQLite puts a committed change into the "-wal" file first. The main
    // file can therefore stay the same after a write, and both have to be compared.
    const QByteArray fileBefore = bytes(db->path()), logBefore = bytes(db->path() + QStringLiteral("-wal"));

    struct Case {
        QString condition;
        QString message;   // empty: refused in the condition's words, whichever
    };
    std::vector<Case> cases = {
        {QStringLiteral("(SELECT count(*) FROM pragma_optimize) >= 0"),
         QStringLiteral("任意条件に使用できないテーブルがあります : pragma_optimize (3112)")},
        {QStringLiteral("IDData In pragma_optimize"), {}},
        {QStringLiteral("IDData In (SELECT cid FROM pragma_table_info)"),
         QStringLiteral("任意条件に使用できないテーブルがあります : pragma_table_info (3112)")},
        {QStringLiteral("(SELECT count(*) FROM sqlite_master) > 0"),
         QStringLiteral("任意条件に使用できないテーブルがあります : sqlite_master (3112)")},
        {QStringLiteral("(SELECT count(*) FROM sqlite_schema) > 0"), {}},
        {QStringLiteral("(SELECT count(*) FROM T_PrintedLog) >= 0"),
         QStringLiteral("任意条件に使用できないテーブルがあります : T_PrintedLog (3112)")},
        {QStringLiteral("(SELECT count(*) FROM T_Customer) >= 0"),
         QStringLiteral("任意条件のテーブル名が見つかりません : T_Customer (3078)")},
        {QStringLiteral("(SELECT count(NoSuch) FROM T_Delivery) >= 0"),
         QStringLiteral("任意条件の項目名が見つかりません : NoSuch (3061)")},
        {QStringLiteral("(SELECT count(*) FROM T_Delivery a, T_Delivery b WHERE F00007 = \"A\") > 0"),
         QStringLiteral("任意条件の項目名が複数のテーブルにあります : F00007 (3075)")},
        {QStringLiteral("json(F00007) Is Null"), QStringLiteral("任意条件に使用できない関数があります : json (3075)")},
        {QStringLiteral("sqlite_version() <> \"\""), QStringLiteral("任意条件に使用できない関数があります : sqlite_version (3075)")},
        {QStringLiteral("last_insert_rowid() >= 0"),
         QStringLiteral("任意条件に使用できない関数があります : last_insert_rowid (3075)")},
        {QStringLiteral("load_extension(\"evil\") Is Null"), {}},
        {QStringLiteral("F00007->\"$\" Is Null"), {}},
    };
    // Every pragma the engine has, as a table-valued function.
    for (auto names = db->openRecordset(QStringLiteral("SELECT name FROM pragma_pragma_list"), dao::RecordsetType::Snapshot);
         !names->eof(); names->moveNext())
        cases.push_back({QStringLiteral("(SELECT count(*) FROM pragma_%1) >= 0").arg(names->field(0).toString()), {}});

    for (const Case &c : cases) {
        const std::string what = c.condition.toStdString();
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(c.condition));
        EXPECT_FALSE(view->filterPanel()->find()) << what;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << what;
        const QString text = dialogs.boxes()[0].text;
        EXPECT_EQ(dialogs.boxes()[0].title, FreeConditionTitle) << what;
        if (c.message.isEmpty())
            EXPECT_TRUE(text.startsWith(QStringLiteral("任意条件")) && text.endsWith(u')')) << what << ": " << text.toStdString();
        else
            EXPECT_EQ(text, c.message) << what;
        EXPECT_EQ(shownSet(), before) << what;
    }
    // Nothing reached the file, and the list still lists and writes.
    EXPECT_EQ(schema(), schemaBefore);
    EXPECT_FALSE(db->hasTable(QStringLiteral("sqlite_stat1")));
    EXPECT_EQ(bytes(db->path()), fileBefore);
    EXPECT_EQ(bytes(db->path() + QStringLiteral("-wal")), logBefore);
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_EQ(shownSet(), before);
    // Has to stay behind the byte comparisons, as it changes the file. The result of 1 is the one
    // row updated: the limits put on a condition do not apply to the program's own statements.
    EXPECT_EQ(db->execute(QStringLiteral("UPDATE T_Delivery SET F00159 = 'K9' WHERE IDData = ?"), {rA}), 1);
}

TEST_F(DeliveryListFilter, jetFunctionsAndDatesListTheRowsJetWouldList)
{
    // Dated on the current day for the conditions with Date() and Now(). Its " 12.5kg" is for Val,
    // which skips the blank, reads 12.5 and stops at the letters.
    const qint32 rToday = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("ORD-77")},
                                     {QStringLiteral("F00039"), QDate::currentDate()},
                                     {QStringLiteral("F00024"), QStringLiteral(" 12.5kg")}});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    // InStr counts from the start of the text even with a start position: in "ORD-77" searched
    // from 3 the dash is at 4, while the dash of "A-1" lies before 3 and is not found. Right with
    // 10 over "ab" gives the whole text. Val of "P100" is 0, but a Null stays Null, so only rA is
    // listed for 0. Date literals are read as year/month/day and as month/day/year, so #4/1/2003#
    // is 1 April.
    const struct {
        const char *condition;
        std::set<qint32> rows;
    } cases[] = {
        {"Left(F00007,3)=\"ORD\"", {rToday}},
        {"Left(F00007, 1) = \"a\" And Len(F00007) = 1", {rExact}},
        {"Right(F00007, 2) = \"-1\"", {rA}},
        {"Right(F00007, 10) = \"AB\"", {rLower}},
        {"Mid(F00007, 2, 1) = \"-\"", {rA}},
        {"Len(F00007) = 6", {rToday}},
        {"Trim(\"  \" & F00007 & \" \") = \"ab\"", {rLower}},
        {"UCase(F00007) = \"AB\" Or LCase(F00007) = \"a\"", {rLower, rExact}},
        {"InStr(F00007, \"-\") = 2", {rA}},
        {"InStr(F00007, \"B\") = 2", {rLower}},
        {"InStr(3, F00007, \"-\") = 4", {rToday}},
        {"Year(F00039) = 2051", {rExact}},
        {"Month(F00031) = 4", {rA, rLower}},
        {"Day(F00031) = 31", {rQuote}},
        {"IsNull(F00039) = True", {rLower, rQuote}},
        {"Not IsNull(F00039)", {rA, rExact, rToday}},
        {"Val(F00024) = 12.5", {rToday}},
        {"Val(F00024) = 0", {rA}},
        {"Format(F00031, \"yyyy/mm/dd\") = \"2003/04/30\"", {rLower}},
        {"Format(F00031, \"yymmdd\") = \"030331\"", {rQuote}},
        {"Format(F00031, \"m/d\") = \"4/1\"", {rA}},
        {"Format(F00039, \"Short Date\") = Format(Date(), \"yyyy/mm/dd\")", {rToday}},
        {"F00039 = Date()", {rToday}},
        {"F00039 >= Date()", {rToday, rExact}},
        {"F00039 < Now() And F00039 > #1952/12/30#", {rA, rToday}},
        {"F00031 = #2003/04/30#", {rLower}},
        {"F00031 Between #4/1/2003# And #2003/04/30#", {rA, rLower}},
    };
    for (const auto &c : cases)
        expectListed(c.condition, c.rows);

    // Forms that have no Jet meaning here are refused by the input check.
    for (const char *text : {"Left(F00007) = \"A\"", "Format(F00015, \"#,##0 zz\") = \"1\"", "Format(F00031, F00007) = \"\"",
                             "Date(1) = F00039", "InStr(F00007) > 0"}) {
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(QString::fromUtf8(text)));
        // Only the refusal, the single box and its title are checked for these forms, not the
        // wording of the message.
        EXPECT_FALSE(view->filterPanel()->find()) << text;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << text;
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [任意条件]")) << text;
    }
}

TEST_F(DeliveryListFilter, typedConditionsCompareAndCountDatesAsJetDoes)
{
    // Read once, so that the rows below keep their exact distances from each other and from today.
    const QDate today = QDate::currentDate();
    // The two dates lie 6 days apart, 1 and 7 April 2003, and the 7th is a Monday. The
    // subtraction, DateDiff and Weekday cases rely on this.
    const qint32 rCase = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("ord-0002")},
                                    {QStringLiteral("F00022"), QStringLiteral("Connector A")},
                                    {QStringLiteral("F00031"), QDate(2003, 4, 7)}, {QStringLiteral("F00039"), QDate(2003, 4, 1)}});
    const qint32 rToday = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("ABC-1")},
                                     {QStringLiteral("F00031"), today.addDays(3)}, {QStringLiteral("F00039"), today}});
    // Stored as a date with the time 0:00, while the other rows hold plain dates. It has to equal
    // Date() - 1 all the same.
    const qint32 rYesterday = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("Z-1")},
                                         {QStringLiteral("F00039"), QDateTime(today.addDays(-1), QTime(0, 0))}});
    // A year back by the calendar. On 1 January yesterday also lies in the year before, so the
    // DateDiff case for years asks for more than one day as well, which leaves only this row.
    const qint32 rLastYear = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("Z-2")},
                                        {QStringLiteral("F00039"), today.addYears(-1)}});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    // all() knows only the rows of SetUp(), so the full set including the four added here is
    // spelled out.
    const std::set<qint32> every = {rA, rLower, rExact, rQuote, rCase, rToday, rYesterday, rLastYear};
    ASSERT_EQ(shownSet(), every);
    // DateDiff counts boundaries crossed, not full spans: from 30 April to 1 June is 2 months, and
    // from Saturday 5 April to Monday 7 April is 1 week. Day 0 in DateSerial is the last day of
    // the month before, so (2003, 4, 0) is 31 March, and adding a month to 31 March gives 30
    // April. Weekday is 2 for a Monday, or 1 when the week is told to start on day 2. Comparing
    // F00022 with <> lists nothing, as the other rows hold Null there.
    const struct {
        const char *condition;
        std::set<qint32> rows;
    } cases[] = {
        // Text compares without regard to case, whatever the column or function.
        {"F00022 = \"connector a\"", {rCase}},
        {"F00022 <> \"CONNECTOR A\"", {}},
        {"Mid(F00007,1,3) In (\"ORD\",\"ABC\")", {rCase, rToday}},
        {"UCase(F00007) Not In (\"a\", \"AB\", \"a-1\")", {rQuote, rCase, rToday, rYesterday, rLastYear}},
        {"F00007 > \"aa\" And F00007 < \"AC\"", {rLower, rToday}},
        {"F00007 Between \"a\" And \"AB\"", {rA, rLower, rExact}},
        {"F00007 & \"\" >= \"Z\"", {rYesterday, rLastYear}},
        {"F00007 Like \"ORD*\" Or F00007 Not Like \"*-*\" And F00007 Not Like \"*\"\"*\"", {rCase, rLower, rExact}},
        {"Trim(F00022) = Mid(\"xCONNECTOR A\", 2)", {rCase}},
        // A date and a number make a date; two dates make a number of days.
        {"F00039 >= Date()-1", {rExact, rToday, rYesterday}},
        {"F00039 = Date() - 1", {rYesterday}},
        {"F00039 + 1 = Date() And 1 + F00039 = Date()", {rYesterday}},
        {"Date() - F00039 = 1", {rYesterday}},
        {"F00031 - F00039 = 6", {rCase}},
        {"F00031 - 3 = F00039", {rToday}},
        {"F00015 + 1 = 11 Or F00015 - 1 = 99", {rLower, rExact}},
        {"F00015 / 4 = 2.5", {rLower}},
        // The date functions, with their arguments and results.
        {"DateAdd(\"d\", 1, F00039) = Date()", {rYesterday}},
        {"F00031 = DateAdd(\"m\", 1, #2003/03/31#)", {rLower}},
        {"DateAdd(\"ww\", 2, F00031) = #2003/04/21# Or DateAdd(\"yyyy\", -1, F00031) = #2002/05/01#", {rCase, rExact}},
        {"DateDiff(\"d\", F00039, F00031) = 6", {rCase}},
        {"DateDiff(\"m\", F00031, #2003/06/01#) = 2", {rA, rLower, rCase}},
        {"DateDiff(\"yyyy\", F00039, Date()) = 1 And DateDiff(\"d\", F00039, Date()) > 1", {rLastYear}},
        {"DateDiff(\"ww\", #2003/04/05#, F00031) = 1", {rCase}},
        {"F00031 = DateSerial(2003, 4, 0)", {rQuote}},
        {"F00031 < DateSerial(3, 4, 2)", {rA, rQuote}},
        {"DateValue(\"2003/04/30\") = F00031 Or CDate(\"2003/4/7\") = F00031", {rLower, rCase}},
        {"Weekday(F00031) = 2 And Year(F00031) = 2003", {rQuote, rCase}},
        {"Weekday(F00031, 2) = 1 And Year(F00031) = 2003", {rQuote, rCase}},
        {"Nz(F00039, #2003/04/30#) = F00031", {rLower}},
        {"F00039 & \"\" = \"\" And Year(F00031) = 2003", {rLower, rQuote}},
        {"IIf(F00015 > 9, \"big\", \"small\") = \"BIG\"", {rLower, rExact}},
    };
    for (const auto &c : cases)
        expectListed(c.condition, c.rows);

    // Wrong arguments are refused before the database sees them; a function nobody knows fails
    // when the statement is compiled. Either way the list stays as it was.
    fill(view->filterPanel(), anyCondition(QStringLiteral("F00007 = \"ord-0002\"")));
    // One single row is now in force, a set that none of the refused texts below could list by
    // accident.
    ASSERT_TRUE(view->filterPanel()->find());
    for (const char *text : {"DateAdd(\"d\", 1) = F00039", "DateDiff(\"d\") = 1", "Weekday() = 1", "IIf(1, 2) = 2",
                             "NoSuchFunction(F00007) = 1"}) {
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(QString::fromUtf8(text)));
        EXPECT_FALSE(view->filterPanel()->find()) << text;
        EXPECT_EQ(dialogs.boxes().size(), 1u) << text;
        EXPECT_EQ(shownSet(), std::set<qint32>{rCase}) << text;
    }
}

// The forms Jet reads its own way list Jet's rows, each also beside a comparison without regard to
// case in one condition: "&" over Null parts, Like over a pattern joined as the statement runs with
// "#", "%" and "_", numbers written ".5" and "5.", signs side by side, "\" and Mod over halves, a
// truth used as a value.
TEST_F(DeliveryListFilter, jetsOwnFormsListTheRowsJetWouldList)
{
    // Takes the values as QVariant so that a row can hold Null, an empty text or a number in the
    // same column.
    const auto row = [&](const char *order, const QVariant &name, const QVariant &code, const QVariant &quantity) {
        return addRow(a, {{QStringLiteral("F00007"), QString::fromUtf8(order)}, {QStringLiteral("F00022"), name},
                          {QStringLiteral("F00023"), code}, {QStringLiteral("F00015"), quantity}});
    };
    // An invalid QVariant stores Null. That is not the empty text of r2, and the "&" cases depend
    // on the difference: for r2 an empty text joined with Null is empty, for r3 Null joined with
    // Null stays Null.
    const QVariant null;
    const qint32 r1 = row("ORD-0001", QStringLiteral("Connector A"), QStringLiteral("M1"), 0.75);
    // The quantities 2.5 here and 3.5 in r4 are halves on either side of 3. They round to 2 and to
    // 4, which shows that halves go to the even number and not simply upwards.
    const qint32 r2 = row("ord-0002", QString(""), null, 2.5);
    const qint32 r3 = row("ORD%1", null, null, -3);
    const qint32 r4 = row("ord%", QStringLiteral("ｃａｂｌｅ"), null, 3.5);
    const qint32 r5 = row("ORD_2", QStringLiteral("Spare cable"), null, 5);
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    const struct {
        const char *condition;
        std::set<qint32> rows;
    } cases[] = {
        // "&": a Null part is the empty text; Null only when every part is.
        {"Len(F00022 & \"\") = 0", {rA, rLower, rExact, rQuote, r2, r3}},
        {"F00022 & \"\" = \"\" And F00007 Like \"ORD*\"", {r2, r3}},
        {"F00022 & Null = \"connector A\"", {r1}},
        {"F00023 & F00022 = \"m1CONNECTOR a\"", {r1}},
        {"F00022 & F00023 Is Null And F00007 Like \"ord*\"", {r3}},
        {"(F00015 * 2) & \"\" = \"5\" Or F00015 & \"\" = \".75\" Or F00015 & \"\" = \"0.75\"", {r1, r2}},
        // Like over a joined pattern, converted as a typed one: "#" a digit, "%" and "_" themselves.
        {"F00007 Like \"ord-000\" & \"#\"", {r1, r2}},
        {"F00022 = \"CONNECTOR A\" And F00007 Like \"ORD\" & \"*\"", {r1}},
        {"F00022 Like \"*\" & \"CABLE\"", {r4, r5}},   // width makes no difference
        {"F00022 Like \"ＣＡＢ\" & \"*\" And F00007 Like \"ORD%\"", {r4}},
        {"F00007 Like (\"ORD\" & \"%\")", {r4}},
        {"F00007 Like \"ORD%*\" And F00022 Is Null", {r3}},
        {"F00007 Like \"ord_*\"", {r5}},
        {"F00007 Like \"*-000#\" And F00022 <> \"connector a\"", {r2}},
        {"F00007 Like F00007 & \"\" And F00022 = \"SPARE CABLE\"", {r5}},
        // Numbers written ".5" and "5.", signs side by side.
        {"F00022 = \"CONNECTOR A\" And F00015 > .5", {r1}},
        {"F00015 > .5 And F00015 < 1. And F00007 Like \"ORD*\"", {r1}},
        {"F00015 = --9 And F00007 = \"a-1\"", {rA}},
        {"F00015 - -1 = 10 Or F00015 = -+-3.5", {rA, r4}},
        // "\" and Mod over whole numbers, halves to the even one; "*" before "\" before Mod.
        {"F00015 \\ 4 = 2 And F00007 Like \"A*\"", {rA, rLower}},
        {"F00015 \\ 1 = 2 Or F00015 \\ 1 = 4", {r2, r4}},
        {"F00015 Mod 2 = 0 And F00007 Like \"ORD*\"", {r2, r4}},
        {"-7 \\ 2 = -3 And -7 Mod 2 = -1 And F00007 = \"AB\"", {rLower}},
        {"7 Mod 4 \\ 2 * 1.5 = 0 And F00007 = \"ab\"", {rLower}},
        // A truth used as a value is Jet's: True is -1.
        {"(F00015 > 9) = True And F00007 Like \"A*\"", {rLower, rExact}},
        {"(F00007 = \"AB\") + 1 = 0 Or (F00015 = 9) & \"\" = \"-1\"", {rLower, rA}},
        {"(F00015 > 9) + F00015 + 1 = 10", {rA, rLower}},
    };
    for (const auto &c : cases)
        expectListed(c.condition, c.rows);
}

// SQLite's own forms have no place in the condition: each is refused in the condition's words,
// and "--" is no comment.
TEST_F(DeliveryListFilter, formsOfTheDatabasesOwnAreRefused)
{
    // Builds the syntax message around the word that could not be read, so a table entry shows at
    // a glance where reading stops.
    const auto near = [](const char *token) {
        return QStringLiteral("任意条件の記述に誤りがあります : \"%1\" の付近 (3075)").arg(QString::fromUtf8(token));
    };
    // The word named shows how the text was read. "->" fails at ">" because the "-" before it
    // passes as a minus sign. In "1 = 1 -- comment" both dashes are signs too, which leaves
    // "comment" as a column name that is not found. Were it taken as a comment, the rest would be
    // a valid condition and list rows.
    const std::pair<const char *, QString> cases[] = {
        {"F00007 -> \"$\" Is Null", near(">")},
        {"F00007 ->> \"$\" = \"a\"", near(">")},
        {"F00007 GLOB \"A*\"", near("GLOB")},
        {"F00007 REGEXP \"A\"", near("REGEXP")},
        {"F00007 Like \"A\" ESCAPE \"x\"", near("ESCAPE")},
        {"F00007 = \"A\" COLLATE BINARY", near("COLLATE")},
        {"F00007 Is \"A\"", near("\"A\"")},
        {"F00007 NOTNULL", near("NOTNULL")},
        {"CASE WHEN 1 = 1 THEN 1 END = 1", near("CASE")},
        {"CAST(F00015 AS INTEGER) = 9", near("CAST")},
        {"F00031 < CURRENT_DATE", near("CURRENT_DATE")},
        {"IDData In pragma_optimize", near("pragma_optimize")},
        {"F00007 || \"x\" = \"A\"", QStringLiteral("任意条件に使用できない文字があります : | (3075)")},
        {"F00015 % 2 = 1", QStringLiteral("任意条件に使用できない文字があります : % (3075)")},
        {"1 = 1 -- comment", QStringLiteral("任意条件の項目名が見つかりません : comment (3061)")},
        {"(F00007 = \"A\"", QStringLiteral("任意条件のかっこの対応が正しくありません (3075)")},
    };
    for (const auto &[condition, message] : cases)
        expectRefused(QString::fromUtf8(condition), message);
}

TEST_F(DeliveryListFilter, aConditionThatBuildsHugeValuesStopsWithinBoundedMemory)
{
    // Resident memory now, and its peak from here on (writing 5 to clear_refs resets the peak).
    const auto statusKb = [](const char *field) {
        QFile f(QStringLiteral("/proc/self/status"));
        // -1 stands for a value that could not be read, here as well as when the field is missing.
        // Both come from /proc, so the test depends on Linux.
        if (!f.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
        return qint64(-1);
    };
    const auto resetPeak = [] {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    };
    // Only the memory bound may stop these: on a loaded machine the default time limit could come first.
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("ConditionTimeLimit"), QStringLiteral("600")));
    PanelInput prefix;
    prefix.order = QStringLiteral("A*");
    fill(view->filterPanel(), prefix);
    ASSERT_TRUE(view->filterPanel()->find());
    const std::set<qint32> before = {rA, rLower, rExact};

    // Each level turns every "x" into ten, so the 10 characters become 10 to the power of 9 after
    // eight levels, far more than the growth allowed below.
    QString nested = QStringLiteral("\"xxxxxxxxxx\"");
    for (int i = 0; i < 8; ++i)
        nested = QStringLiteral("Replace(%1, \"x\", \"xxxxxxxxxx\")").arg(nested);
    // Five levels give 1,000,000 characters, a size that is modest by itself. Eleven of them
    // joined make 11 million for each row of the join, so this condition reaches the bound by
    // piling up values and not by one huge text.
    QString megabyte = QStringLiteral("\"xxxxxxxxxx\"");
    for (int i = 0; i < 5; ++i)
        megabyte = QStringLiteral("Replace(%1, \"x\", \"xxxxxxxxxx\")").arg(megabyte);
    const QString conditions[] = {
        QStringLiteral("Len(%1) > 0").arg(nested),
        // each row of the join joins megabytes of its own
        QStringLiteral("(SELECT Max(%1 & a.IDData & b.IDData) FROM T_Delivery a, T_Delivery b, T_Delivery c) <> \"\"")
            .arg(QStringList(11, megabyte).join(QStringLiteral(" & "))),
    };
    for (const QString &condition : conditions) {
        dialogs.clear();
        // Has to come directly before the reading of the current memory. Otherwise a peak from the
        // previous condition would be counted as growth of this one.
        ASSERT_TRUE(resetPeak());
        const qint64 rssBefore = statusKb("VmRSS:");
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(condition));
        view->filterPanel()->cmdFind->click();
        // VmHWM is the peak since the reset, so memory already released when the click returns is
        // counted too. Both values are in kB, and dividing by 1024 gives MB.
        const qint64 growthMb = (statusKb("VmHWM:") - rssBefore) / 1024;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << condition.left(60).toStdString();
        EXPECT_EQ(dialogs.boxes()[0].title, FreeConditionTitle);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("任意条件の処理に必要なﾒﾓﾘが多すぎるため中止しました (3035)"));
        EXPECT_LT(growthMb, 400) << condition.left(60).toStdString();
        EXPECT_EQ(shownSet(), before);
        // The bounds are gone once the statement has ended: the program's own work is not limited.
        auto rs = db->openRecordset(QStringLiteral("SELECT length(zeroblob(20000000))"), dao::RecordsetType::Snapshot);
        // A value of 20 million bytes made by the program itself has to succeed right after the
        // stop, and again after the second condition.
        EXPECT_EQ(rs->field(0).toLongLong(), 20000000);
        ASSERT_TRUE(view->ShowData(a, QString(), false));
        EXPECT_EQ(shownSet(), before);
    }
}

TEST_F(DeliveryListFilter, conditionsThatCouldRunWithoutEndAreRefusedOrStopped)
{
    PanelInput prefix;
    prefix.order = QStringLiteral("A*");
    fill(view->filterPanel(), prefix);
    ASSERT_TRUE(view->filterPanel()->find());
    const std::set<qint32> before = {rA, rLower, rExact};
    ASSERT_EQ(shownSet(), before);
    // Enough steps for the statement to meet its check a few times, on four rows.
    const QString slow = QStringLiteral(
        "(SELECT count(*) FROM T_Delivery a, T_Delivery b, T_Delivery c, T_Delivery d, T_Delivery e, T_Delivery f, "
        "T_Delivery g, T_Delivery h) > 0");

    // Two kinds share the table: conditions refused because of a word they contain, and the slow
    // join, which is accepted and then stopped. The join pairs eight copies of the table, so four
    // rows already make 4 to the power of 8, or 65,536, combinations.
    struct Case {
        const char *what;
        QString condition;
        // Only the time limit case sets a tiny value. The others use one large enough for their
        // own message to come up first.
        QString limit;        // View\ConditionTimeLimit
        bool pressEscape;
        QString title, text;
    };
    const QString refusedTitle = QStringLiteral("入力ﾁｪｯｸ - [任意条件]");
    const Case cases[] = {
        {"recursive query",
         QStringLiteral("IDData IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)"),
         QStringLiteral("10"), false, refusedTitle, QStringLiteral("任意条件に使用できない語があります : WITH (3075)")},
        {"huge blob", QStringLiteral("Len(randomblob(1e9)) > 0"), QStringLiteral("10"), false, refusedTitle,
         QStringLiteral("任意条件に使用できない語があります : randomblob (3075)")},
        {"zeroblob", QStringLiteral("Len(ZEROBLOB(1e9)) > 0"), QStringLiteral("10"), false, refusedTitle,
         QStringLiteral("任意条件に使用できない語があります : ZEROBLOB (3075)")},
        {"printf width", QStringLiteral("Len(printf('%.*c', 1000000000, 'x')) > 0"), QStringLiteral("10"), false,
         refusedTitle, QStringLiteral("任意条件に使用できない語があります : printf (3075)")},
        {"time limit", slow, QStringLiteral("0.001"), false, refusedTitle,
         QStringLiteral("任意条件の処理に時間がかかりすぎたため中止しました (3059)")},
        {"Esc", slow, QStringLiteral("10"), true, refusedTitle, QStringLiteral("任意条件の処理を中止しました (3059)")},
    };
    for (const Case &c : cases) {
        dialogs.clear();
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("ConditionTimeLimit"), c.limit));
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(c.condition));
        // Posted before the click, because the click returns only after the condition has ended.
        // The key waits in the event queue until the running statement lets events be looked at.
        if (c.pressEscape)
            QCoreApplication::postEvent(view->listView(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        view->filterPanel()->cmdFind->click();
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].title, c.title) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].text, c.text) << c.what;
        EXPECT_EQ(view->tabStrip()->currentIndex(), 1) << c.what;
        EXPECT_EQ(shownSet(), before) << c.what;
        // The window answers, and the previous condition is still in force.
        QCoreApplication::processEvents();
        ASSERT_TRUE(view->ShowData(a, QString(), false)) << c.what;
        EXPECT_EQ(shownSet(), before) << c.what;
    }

    // Within its limit the same condition lists its rows.
    dialogs.clear();
    // Saved while the view is open: the limit takes effect at the next run, so the same condition
    // that was stopped above can now finish.
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("ConditionTimeLimit"), QStringLiteral("60")));
    fill(view->filterPanel(), anyCondition(slow));
    view->filterPanel()->cmdFind->click();
    EXPECT_TRUE(dialogs.boxes().empty());
    // The count is above zero for every row, so all rows are listed. That also shows that the new
    // condition has replaced "A*".
    EXPECT_EQ(shownSet(), all());
}

// Conditions nested far deeper than anyone writes are refused with the list's message, before
// anything reads them; the list and its condition stay as they were.
TEST_F(DeliveryListFilter, deeplyNestedConditionsAreRefusedWithTheListsMessage)
{
    const auto repeat = [](const QString &piece, int n) {
        QString out;
        out.reserve(piece.size() * n);
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    const QString refused = QStringLiteral("任意条件のかっこ、関数または Not の入れ子が深すぎます (3075)");
    // The word counts stay ten below MaxConditionTokens, which leaves room for the rest of the
    // text. Otherwise the limit on length could refuse the condition first and hide whether the
    // nesting was noticed.
    const std::pair<const char *, QString> cases[] = {
        {"parentheses", repeat(QStringLiteral("("), 3000) + QStringLiteral("1=1") + repeat(QStringLiteral(")"), 3000)},
        {"Trim", QStringLiteral("F00007 = ") + repeat(QStringLiteral("Trim("), 3000) + QStringLiteral("\"A\"")
                     + repeat(QStringLiteral(")"), 3000)},
        // (within the most words and signs a condition may hold)
        {"Not", repeat(QStringLiteral("Not "), MaxConditionTokens - 10) + QStringLiteral("1=1")},
        {"signs", QStringLiteral("F00015 = ") + repeat(QStringLiteral("- "), MaxConditionTokens - 10) + QStringLiteral("1")},
    };
    const std::set<qint32> before = shownSet();
    for (const auto &[what, condition] : cases) {
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(condition));
        EXPECT_FALSE(view->filterPanel()->find()) << what;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << what;
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [任意条件]")) << what;
        EXPECT_EQ(dialogs.boxes()[0].text, refused) << what;
        EXPECT_EQ(shownSet(), before) << what;
        // The same on a thread of its own, whose stack is no larger than the window's.
        std::optional<qint32> number;
        // errorNumberOf() is called inside the thread, since an exception leaving a thread
        // function ends the process. The immediate join() keeps the variables captured by
        // reference alive and makes number readable afterwards.
        std::thread([&] { number = nalotest::errorNumberOf([&] { translateFreeCondition(condition); }); }).join();
        EXPECT_EQ(number, ConditionErrorNumber) << what;
    }
    // A nesting that people do write still lists its rows.
    expectListed("((((F00007 = Trim(Trim(\"A\"))))))", {rExact});
    expectListed("Not Not (F00007 = \"A\")", {rExact});
}

namespace {

QString repeated(const QString &piece, int n)
{
    QString out;
    out.reserve(piece.size() * n);
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Terms made by term(i) for i in [0, n), joined by op.
QString joined(int n, const QString &op, const std::function<QString(int)> &term)
{
    QString out;
    // The operator goes in front of each term but the first, so n terms have n - 1 operators and a
    // single term stands alone.
    for (int i = 0; i < n; ++i)
        out += (i ? op : QString()) + term(i);
    return out;
}

}  // namespace

// Long runs of one operator, as clerks paste them, list the rows Jet lists, however many terms;
// where operators mix, Jet's precedence holds.
TEST_F(DeliveryListFilter, longRunsOfOneOperatorListTheRowsJetWouldList)
{
    // The two matching terms sit in the middle and at the very end. A translation that lost the
    // tail of a long run would miss rQuote, and the other terms match no row.
    const auto orders = [](int n) {
        return joined(n, QStringLiteral(" Or "), [n](int i) {
            if (i == n / 2)
                return QStringLiteral("F00007 = \"a\"");   // without regard to case
            if (i == n - 1)
                return QStringLiteral("F00007 = \"x\"\"y\"");
            return QStringLiteral("F00007 = \"N%1\"").arg(i, 5, 10, QLatin1Char('0'));
        });
    };
    // Alternating columns: no stretch of one column to read as a list.
    const auto mixedOrders = [](int n) {
        // Even terms test F00007 and odd ones F00024. The match at n - 1 is an odd place for the
        // even counts used below, so the alternation holds to the end.
        return joined(n, QStringLiteral(" Or "), [n](int i) {
            if (i == n / 2)
                return QStringLiteral("F00007 = \"a\"");
            if (i == n - 1)
                return QStringLiteral("F00024 = \"p100\"");
            return i % 2 ? QStringLiteral("F00024 = \"Q%1\"").arg(i) : QStringLiteral("F00007 = \"N%1\"").arg(i);
        });
    };
    const auto notNumbers = [](int n) {
        // The numbers run upwards from 11, so 300 terms cover 11 to 310 and exclude the 100 of
        // rExact. 9 and 10 lie below the run and stay; the Null of rQuote satisfies no comparison.
        return joined(n, QStringLiteral(" And "), [](int i) { return QStringLiteral("F00015 <> %1").arg(11 + i); });
    };
    // The short entries fix the precedence with numbers. "F00015 Mod 3 * 3" is 100 Mod 9 = 1 for
    // rExact, where working from the left would give 3. "10 - F00015 - 1" is -91; grouped from the
    // right it would be -89. "F00007 & 1 + 1" adds first and gives "A2". Subtracting 1 three
    // hundred times from 400 leaves the 100 of rExact.
    const struct {
        const char *what;
        QString condition;
        std::set<qint32> rows;
    } cases[] = {
        {"300 Or", orders(300), {rExact, rQuote}},
        {"3,000 Or", orders(3000), {rExact, rQuote}},
        {"300 Or over two columns", mixedOrders(300), {rExact, rA}},
        {"2,000 Or over two columns", mixedOrders(2000), {rExact, rA}},
        {"Or over a Null", QStringLiteral("F00159 = \"K1\" Or F00159 = Null Or F00159 = \"k2\""), {rA, rLower}},
        {"Not over Or", QStringLiteral("Not (F00159 = \"K1\" Or F00159 = \"Kx\")"), {rLower}},
        {"300 And", notNumbers(300), {rA, rLower}},
        {"2,000 And", notNumbers(2000), {rA, rLower}},
        {"300 &", QStringLiteral("F00007") + repeated(QStringLiteral(" & \"\""), 299) + QStringLiteral(" = \"a\""), {rExact}},
        {"300 & counted", QStringLiteral("Len(F00007") + repeated(QStringLiteral(" & \"x\""), 299) + QStringLiteral(") = 300"),
         {rExact}},
        {"300 + of numbers", QStringLiteral("F00015 = 400") + repeated(QStringLiteral(" - 1"), 300), {rExact}},
        {"300 + over a column", QStringLiteral("F00015") + repeated(QStringLiteral(" + 1"), 299) + QStringLiteral(" = 399"),
         {rExact}},
        {"300 + over a date", QStringLiteral("F00031") + repeated(QStringLiteral(" + 1 - 1"), 150) + QStringLiteral(" = #2003/05/01#"),
         {rExact}},
        {"& after +", QStringLiteral("F00007 & 1 + 1 = \"A2\""), {rExact}},
        {"Mod after *", QStringLiteral("F00015 Mod 3 * 3 = 1"), {rExact, rLower}},
        {"- from the left", QStringLiteral("10 - F00015 - 1 = -91"), {rExact}},
        {"/ from the left", QStringLiteral("F00015 * 2 / 4 / 5 = 10"), {rExact}},
        {"And before Or", QStringLiteral("F00007 = \"A\" Or F00007 = \"ab\" And F00015 = 9"), {rExact}},
        {"Not before And", QStringLiteral("Not F00015 = 9 And F00015 < 50"), {rLower}},
    };
    for (const auto &c : cases)
        expectListed(c.condition.toUtf8().constData(), c.rows);
}

// Every condition within the translator's nesting limit runs, whatever nests in it; one level more
// is refused with the nesting message before the database reads it, never as a malformed condition.
TEST_F(DeliveryListFilter, everyNestingWithinTheLimitRunsAndOneMoreIsRefusedAsNesting)
{
    const QString refused = QStringLiteral("任意条件のかっこ、関数または Not の入れ子が深すぎます (3075)");
    struct Case {
        const char *what;
        // Makes the condition for a nesting of n. The deepest n that is accepted is searched for
        // in the loop, so the text cannot be written out in the table.
        std::function<QString(int)> condition;
        std::set<qint32> rows;
        int least;   // the nesting a clerk may at least write
    };
    // prefix, then n times before, inner, n times after.
    const auto around = [](const char *prefix, const char *before, const char *inner, const char *after) {
        // Captured by value: the returned function outlives this call, and the pointers it copies
        // refer to string literals, which last as long as the program.
        return [=](int n) {
            return QString::fromUtf8(prefix) + repeated(QString::fromUtf8(before), n) + QString::fromUtf8(inner)
                 + repeated(QString::fromUtf8(after), n);
        };
    };
    // n times before, inner, n times after, then tail.
    const auto within = [](const char *before, const char *inner, const char *after, const char *tail) {
        return [=](int n) {
            return repeated(QString::fromUtf8(before), n) + QString::fromUtf8(inner) + repeated(QString::fromUtf8(after), n)
                 + QString::fromUtf8(tail);
        };
    };
    const Case cases[] = {
        {"parentheses", around("", "(", "F00007 = \"A\"", ")"), {rExact}, 70},
        {"parentheses after Or", around("", "F00007 = \"B\" Or (", "F00007 = \"A\"", ")"), {rExact}, 20},
        {"Not", around("", "Not Not ", "F00007 = \"A\"", ""), {rExact}, 30},
        {"signs", around("F00015 = ", "-(-(", "100", "))"), {rExact}, 10},
        {"Trim", around("F00007 = ", "Trim(", "\"A\"", ")"), {rExact}, 20},
        {"Nz", around("F00007 = ", "Nz(Null, ", "\"A\"", ")"), {rExact}, 12},
        {"Left", around("F00007 = ", "Left(", "\"A\"", ", 5)"), {rExact}, 15},
        {"Right", around("F00007 = ", "Right(", "\"A\"", ", 5)"), {rExact}, 5},
        {"IIf", around("F00007 = ", "IIf(True, ", "\"A\"", ", \"B\")"), {rExact}, 8},
        {"subquery", around("", "IDData In (SELECT IDData FROM T_Delivery WHERE ", "F00007 = \"a\"", ")"), {rExact}, 6},
        {"\\", around("F00015 = 100", "", "", " \\ 1"), {rExact}, 10},
        {"Like in parentheses", around("", "(", "F00007 Like \"A\"", ")"), {rExact}, 70},
        {"Like over Trim", within("Trim(", "F00007", ")", " Like \"A\""), {rExact}, 20},
        {"Not Like over Trim", within("Trim(", "F00007", ")", " Not Like \"A\""), {rA, rLower, rQuote}, 20},
        {"Like of a pattern made", around("F00007 Like ", "Trim(", "\"A\"", ")"), {rExact}, 20},
        {"Like after a comparison", around("", "(", "F00007 = \"A\" Like \"-1\"", ")"), {rExact}, 70},
        {"Like after a comparison over Trim", within("Trim(", "F00007", ")", " = \"A\" Like \"-1\""), {rExact}, 20},
        {"Mod", around("F00015 = 100 + ", "", "0", " Mod 7"), {rExact}, 10},
    };
    const std::set<qint32> before = shownSet();
    for (const Case &c : cases) {
        int n = 1;
        // Raises n as long as the translator accepts n + 1, calling it directly and without the
        // database. The cap of 500 only ends the search; a limit beyond it would fail the refusal
        // check below.
        while (n < 500 && nalotest::errorNumberOf([&] { translateFreeCondition(c.condition(n + 1), conditionColumnTypes(*db)); }) == 0)
            ++n;
        // Keeps the limit usable: a change that uses up more levels per function shows here, even
        // if every accepted condition still ran.
        EXPECT_GE(n, c.least) << c.what;
        // The deepest accepted condition goes through the whole panel and the database, which
        // shows that the engine's own limits are not met before the translator's.
        expectListed(c.condition(n).toUtf8().constData(), c.rows);
        expectRefused(c.condition(n + 1), refused);
        EXPECT_EQ(shownSet(), c.rows) << c.what;   // the last condition stays in force
        // An empty free condition lists everything again, so the next case starts from the full
        // list.
        fill(view->filterPanel(), anyCondition(QString()));
        ASSERT_TRUE(view->filterPanel()->find());
        ASSERT_EQ(shownSet(), before);
    }
}

// A [bracketed] name is a column or nothing, and a subquery is read as the rest of the condition:
// its names, words, functions and comparisons without regard to case.
TEST_F(DeliveryListFilter, bracketedNamesAreColumnsAndSubqueriesAreReadAsTheCondition)
{
    // A bracketed name followed by "(" is refused even for Trim, which is allowed without
    // brackets. Among the listed cases, Max(F00015) - 5 over "a" and "AB" is 100 - 5 = 95 and
    // leaves only rExact; Nz puts "k9" in place of the Null key of rExact, so "K*" matches it; and
    // the Exists case refers to the outer row by the table's full name.
    const struct {
        const char *condition;
        const char *message;   // nullptr: lists rows
        std::set<qint32> rows;
    } cases[] = {
        {"[randomblob](1e9) Is Null", "任意条件に使用できない語があります : randomblob (3075)", {}},
        {"Len([zeroblob](5)) > 0", "任意条件に使用できない語があります : zeroblob (3075)", {}},
        {"[printf](\"%d\", 1) = \"1\"", "任意条件に使用できない語があります : printf (3075)", {}},
        {"[format](\"%d\", 1) = \"1\"", "任意条件に使用できない語があります : format (3075)", {}},
        {"[load_extension](\"x\") Is Null", "任意条件に使用できない語があります : load_extension (3075)", {}},
        {"[Trim](F00007) = \"A\"", "任意条件に使用できない関数があります : Trim (3075)", {}},
        {"[F0007] = \"ORD-0002\"", "任意条件の項目名が見つかりません : F0007 (3061)", {}},
        {"[T_Delivery].[F0007] Is Null", "任意条件の項目名が見つかりません : T_Delivery.F0007 (3061)", {}},
        {"[F00007] = \"a\"", nullptr, {rExact}},
        {"[T_Delivery].[F00007] Like \"a*\"", nullptr, {rA, rLower, rExact}},
        {"IDData In (SELECT IDData FROM T_Delivery WHERE [F0007] = 1)", "任意条件の項目名が見つかりません : F0007 (3061)", {}},
        {"IDData In (SELECT IDData FROM T_Delivery WHERE randomblob(5) Is Null)",
         "任意条件に使用できない語があります : randomblob (3075)", {}},
        {"IDData In (SELECT IDData FROM T_Delivery ORDER BY 1)",
         "任意条件の副問合せは SELECT 項目 FROM テーブル [WHERE 条件] の形で記述してください (3075)", {}},
        {"IDData In (SELECT IDData FROM T_Delivery UNION SELECT 1)",
         "任意条件の副問合せは SELECT 項目 FROM テーブル [WHERE 条件] の形で記述してください (3075)", {}},
        {"IDData In (SELECT IDData FROM T_Delivery WHERE F00007 = \"a\")", nullptr, {rExact}},
        {"IDData In (SELECT IDData FROM [T_Delivery] AS d WHERE Nz(d.F00159, \"k9\") Like \"K*\" And d.F00007 <> \"x\"\"y\")",
         nullptr, {rA, rLower, rExact}},
        {"Exists (SELECT * FROM T_Delivery t WHERE t.IDData = T_Delivery.IDData And t.F00007 = \"AB\")", nullptr, {rLower}},
        {"F00015 > (SELECT Max(F00015) - 5 FROM T_Delivery WHERE F00007 In (\"a\", \"AB\"))", nullptr, {rExact}},
    };
    for (const auto &c : cases) {
        // The message decides which way a case is checked; for a refused one the row set stays
        // empty and is not used.
        if (c.message)
            expectRefused(QString::fromUtf8(c.condition), QString::fromUtf8(c.message));
        else
            expectListed(c.condition, c.rows);
    }
}

// A function over megabytes keeps to the time limit and Esc: the search inside InStr looks at them
// as the statement does between its steps.
TEST_F(DeliveryListFilter, aSearchOverMegabytesStopsWithinTheLimitOrOnEsc)
{
    // 5,000,000 characters sought for 1,000,000 characters and a "y" that is not there.
    QString five = QStringLiteral("\"xxxxx\""), one = QStringLiteral("\"x\"");
    // Five characters times ten, six times over, make 5,000,000; the loop below turns one
    // character into 1,000,000 in the same way.
    for (int i = 0; i < 6; ++i)
        five = QStringLiteral("Replace(%1, \"x\", \"xxxxxxxxxx\")").arg(five);
    for (int i = 0; i < 6; ++i)
        one = QStringLiteral("Replace(%1, \"x\", \"xxxxxxxxxx\")").arg(one);
    // At each place where the sought text still fits, the first million characters match and only
    // the "y" does not. The search can thus give up a place only at the very end, which makes this
    // single call long enough to be interrupted.
    const QString condition = QStringLiteral("InStr(%1, %2 & \"y\") > 0").arg(five, one);
    const std::set<qint32> before = shownSet();
    struct Case {
        const char *what;
        QString limit;
        bool pressEscape;
        QString text;
    };
    const Case cases[] = {
        {"time limit", QStringLiteral("0.001"), false, QStringLiteral("任意条件の処理に時間がかかりすぎたため中止しました (3059)")},
        {"Esc", QStringLiteral("60"), true, QStringLiteral("任意条件の処理を中止しました (3059)")},
    };
    for (const Case &c : cases) {
        dialogs.clear();
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("ConditionTimeLimit"), c.limit));
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(condition));
        // Queued ahead of the click for the search itself to find. The limit of 60 in this case is
        // high enough for the key to come first.
        if (c.pressEscape)
            QCoreApplication::postEvent(view->listView(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        view->filterPanel()->cmdFind->click();
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].title, FreeConditionTitle) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].text, c.text) << c.what;
        EXPECT_EQ(shownSet(), before) << c.what;
    }
}

// Letters compare without regard to case or width, as Jet's Japanese sort order compares them: the
// full-width and the half-width spelling list the same rows in every comparison; kana type too.
TEST_F(DeliveryListFilter, lettersCompareWithoutCaseOrWidth)
{
    const qint32 wide = addRow(a, {{QStringLiteral("F00022"), QStringLiteral("ＡＢＣ部品")}});
    const qint32 narrow = addRow(a, {{QStringLiteral("F00022"), QStringLiteral("abc部品")}});
    const qint32 kana = addRow(a, {{QStringLiteral("F00022"), QStringLiteral("ｺﾈｸﾀ")}});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    // The stored texts are wide, narrow and half-width kana, and the conditions use other
    // spellings again, up to hiragana for the kana row. The range from "ａｂｂ" to "ａｂｄ" shows that
    // ordering follows the same rule as equality. InStr still returns the position in the stored
    // text: the second character is 2 in either width.
    const std::pair<const char *, std::set<qint32>> cases[] = {
        {"F00022 = \"ａｂｃ部品\"", {wide, narrow}},
        {"F00022 Like \"ａｂｃ*\"", {wide, narrow}},
        {"F00022 Like \"[ａ-ｃ]Ｂｃ*\"", {wide, narrow}},
        {"F00022 In (\"ａＢｃ部品\")", {wide, narrow}},
        {"Left(F00022, 3) = \"ａｂｃ\"", {wide, narrow}},
        {"InStr(F00022, \"ｂＣ部\") = 2", {wide, narrow}},
        {"F00022 = \"ABC部品\"", {wide, narrow}},
        {"F00022 Like \"ABC*\"", {wide, narrow}},
        {"F00022 > \"ａｂｂ\" And F00022 < \"ａｂｄ\"", {wide, narrow}},
        {"F00022 = \"こねくた\"", {kana}},
        {"F00022 Like \"コネ*\"", {kana}},
        {"InStr(F00022, \"ねく\") = 2", {kana}},
    };
    for (const auto &[condition, rows] : cases)
        expectListed(condition, rows);
}

// A condition that stops on a row after others passed lists none of them: the list stays as it
// was, the box carries the condition's title and Jet's words, from the panel and from a listing
// of the host (the tree) alike.
TEST_F(DeliveryListFilter, aConditionFailingAfterItsFirstRowsListsNoRows)
{
    // rA (9) passes before rLower (10) divides by zero.
    const std::set<qint32> before = shownSet();
    // For rA the result is 9 / (9 - 10) = -9, which passes, so one row has already been found when
    // rLower divides 10 by 0.
    expectRefused(QStringLiteral("F00015 / (F00015 - 10) < 0"), QStringLiteral("0 で除算しました。 (11)"));
    EXPECT_EQ(shownSet(), before);
    // A condition in force that fails once the data change: the tree's listing keeps the list.
    expectListed("1 / (F00015 - 11) < 1", {rA, rLower, rExact});
    const std::set<qint32> listed = shownSet();
    // Before this change the divisors are -2, -1 and 89, so all three rows pass. With 11 in rExact
    // its divisor becomes 0, and a condition that was accepted earlier now fails on the data.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00015 = 11 WHERE IDData = ?"), {rExact});
    dialogs.clear();
    // The listing reports the failure by its result and a box, and the rows shown before remain on
    // view.
    EXPECT_FALSE(view->ShowData(a, QString(), false));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, FreeConditionTitle);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("0 で除算しました。 (11)"));
    EXPECT_EQ(shownSet(), listed);
    // A scalar subquery of more rows stops the same way.
    expectRefused(QStringLiteral("F00015 = (SELECT F00015 FROM T_Delivery WHERE F00015 > 5)"),
                  QStringLiteral("このサブクエリでは、最大で 1 つのレコードしか返すことができません。 (3354)"));
}

TEST_F(DeliveryListFilter, dateBoxesTakeDigitsAndCheckTheirRange)
{
    fraFilter *p = view->filterPanel();
    view->selectTab(1);
    p->reset();
    QTest::keyClicks(p->txtDate[0], QStringLiteral("03a04/01"));
    EXPECT_EQ(p->txtDate[0]->text(), QStringLiteral("030401"));
    // One beep for each character that is not a digit, the "a" and the "/"; the six digits around
    // them are kept.
    EXPECT_EQ(dialogs.beeps(), 2);

    p->txtDate[1]->setText(QStringLiteral("030331"));
    // The last day, 31 March, comes before the first day, 1 April, so checking box 1 also reads
    // box 0.
    EXPECT_FALSE(p->validateDateBox(1));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("開始日と終了日の関係が不正です"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [日付]"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    p->txtDate[1]->setText(QStringLiteral("031340"));
    EXPECT_FALSE(p->validateDateBox(1));
    // back() is needed because the boxes were not cleared and the first one still holds the range
    // message.
    EXPECT_EQ(dialogs.boxes().back().text, QStringLiteral("入力した値は、日付として無効です"));
    p->txtDate[1]->setText(QStringLiteral("030401"));
    // The same day in both boxes is a valid range of one day.
    EXPECT_TRUE(p->validateDateBox(1));
}

TEST_F(DeliveryListFilter, labelChoiceFollowsLabelPrintingAndOwnCodesFillTheList)
{
    fraFilter *p = view->filterPanel();
    view->setLabel(false);
    // isEnabledTo() asks only about the widgets up to the panel, so the answer does not depend on
    // whether the panel or the window around it is enabled at the moment.
    EXPECT_FALSE(p->cobLP->isEnabledTo(p));
    EXPECT_FALSE(p->lblLabel->isEnabledTo(p));
    view->setLabel(true);
    EXPECT_TRUE(p->cobLP->isEnabledTo(p));
    EXPECT_TRUE(p->lblLabel->isEnabledTo(p));

    env->setMultiCode(true);
    env->setMyCompanyCode(QStringLiteral("*"));
    env->MultiCodes()->Add(QStringLiteral("MY1"), QStringLiteral("本社"), QStringLiteral("MY1"));
    env->MultiCodes()->Add(QStringLiteral("MY2"), QStringLiteral("支社"), QStringLiteral("MY2"));
    // Handing over the environment again makes the panel take up the codes just added: three
    // entries, one for all codes and the two new ones.
    view->setEnvironment(env);
    ASSERT_EQ(p->cobMyCode->count(), 3);
    // An entry carries its code behind the name, 100 blanks and a tab. The text after the tab is
    // what reaches txtMyCode on a choice, so the separator has to stay as it is.
    EXPECT_EQ(p->cobMyCode->itemText(0), QStringLiteral("すべて") + QString(100, u' ') + QStringLiteral("\t*"));
    EXPECT_EQ(p->cobMyCode->itemText(2), QStringLiteral("支社") + QString(100, u' ') + QStringLiteral("\tMY2"));
    // Shown is only the name: the blanks and the code take no room in the list.
    const int blanks = p->cobMyCode->fontMetrics().horizontalAdvance(QString(100, u' '));
    // Half the width of the blanks alone is enough for the short name; an entry measured with its
    // full text would be wider than all 100 blanks.
    EXPECT_LT(p->cobMyCode->itemDelegate()->sizeHint(QStyleOptionViewItem(), p->cobMyCode->model()->index(2, 0)).width(),
              blanks / 2);
    EXPECT_EQ(p->txtMyCode->text(), QStringLiteral("*"));
    p->cobMyCode->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
    // user, so the signal is raised by hand to run the panel's reaction.
    emit p->cobMyCode->activated(2);
    EXPECT_EQ(p->txtMyCode->text(), QStringLiteral("MY2"));
    ASSERT_TRUE(p->find());
    // The chosen code went through the text box into the condition: "MY2" is stored only in
    // rLower.
    EXPECT_EQ(shownSet(), (std::set<qint32>{rLower}));
}
