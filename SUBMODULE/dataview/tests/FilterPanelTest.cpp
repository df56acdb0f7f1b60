// The filter panel: printed state, patterns, dates, own codes and the free condition narrow the
// list to the right rows; a bad or hostile free condition leaves the list and the data alone.
#include "DeliveryListFixture.h"
#include "SUBMODULE/dataview/fraFilter.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

namespace {

struct PanelInput {
    int dp = psAll;
    int lp = psAll;
    QString order, payment, code, code2;
    std::array<QString, 4> dates;
    QString myCode = QStringLiteral("*");
    QString any;
};

void fill(fraFilter *p, const PanelInput &in)
{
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
    p->txtAny->setPlainText(in.any);
}

PanelInput anyCondition(const QString &text)
{
    PanelInput in;
    in.any = text;
    return in;
}

QDateTime printed()
{
    return QDateTime(QDate(2003, 4, 3), QTime(9, 0));
}

}  // namespace

class DeliveryListFilter : public DeliveryList {
protected:
    void SetUp() override
    {
        DeliveryList::SetUp();
        a = addCustomer(QStringLiteral("A"));
        const qint64 unused = addCustomer(QStringLiteral("U"), true);
        rA = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("A-1")}, {QStringLiteral("F00159"), QStringLiteral("K1")},
                        {QStringLiteral("F00024"), QStringLiteral("P100")}, {QStringLiteral("F00023"), QStringLiteral("M100")},
                        {QStringLiteral("F00031"), QDate(2003, 4, 1)}, {QStringLiteral("F00039"), QDate(1952, 12, 31)},
                        {QStringLiteral("F00005"), QStringLiteral("MY1-01")}, {QStringLiteral("F00015"), 9},
                        {QStringLiteral("DateDeliveryPrint"), printed()}, {QStringLiteral("Selected"), true}});
        rLower = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("ab")}, {QStringLiteral("F00159"), QStringLiteral("K2")},
                            {QStringLiteral("F00031"), QDate(2003, 4, 30)}, {QStringLiteral("F00005"), QStringLiteral("MY2")},
                            {QStringLiteral("F00015"), 10}, {QStringLiteral("DateLabelPrint"), printed()}});
        rExact = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("A")}, {QStringLiteral("F00031"), QDate(2003, 5, 1)},
                            {QStringLiteral("F00039"), QDate(2051, 12, 31)}, {QStringLiteral("F00015"), 100},
                            {QStringLiteral("DateDeliveryPrint"), printed()}, {QStringLiteral("DateLabelPrint"), printed()}});
        rQuote = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("X\"Y")}, {QStringLiteral("F00031"), QDate(2003, 3, 31)}});
        addRow(unused, {{QStringLiteral("F00007"), QStringLiteral("A-9")}});
        view->setLabel(true);
        ASSERT_TRUE(view->ShowData(a, QString(), false));
        ASSERT_EQ(shownSet(), all());
    }

    std::set<qint32> all() const { return {rA, rLower, rExact, rQuote}; }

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
    auto with = [](auto change) {
        PanelInput in;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"reset panel", {}, all()},
        {"slip printed", with([](PanelInput &i) { i.dp = psPrinted; }), {rA, rExact}},
        {"slip not printed, label printed", with([](PanelInput &i) { i.dp = psNotPrinted; i.lp = psPrinted; }), {rLower}},
        {"order prefix, any case", with([](PanelInput &i) { i.order = QStringLiteral("a*"); }), {rA, rLower, rExact}},
        {"order exact", with([](PanelInput &i) { i.order = QStringLiteral("A  "); }), {rExact}},
        {"order with a quote", with([](PanelInput &i) { i.order = QStringLiteral("X\"Y"); }), {rQuote}},
        {"order one character", with([](PanelInput &i) { i.order = QStringLiteral("A?1"); }), {rA}},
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
    for (const Case &c : cases) {
        fill(view->filterPanel(), c.in);
        EXPECT_TRUE(view->filterPanel()->find()) << c.what;
        EXPECT_EQ(shownSet(), c.rows) << c.what;
        EXPECT_EQ(view->tabStrip()->currentIndex(), 0) << c.what;
    }
    EXPECT_TRUE(dialogs.boxes().empty());

    // The condition stays in force for every later listing until the next "実行"; "ﾘｾｯﾄ" alone
    // changes nothing.
    fill(view->filterPanel(), with([](PanelInput &i) { i.dp = psPrinted; }));
    ASSERT_TRUE(view->filterPanel()->find());
    view->filterPanel()->reset();
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_EQ(shownSet(), (std::set<qint32>{rA, rExact}));
}

TEST_F(DeliveryListFilter, aBadFreeConditionIsShownAndThePreviousConditionStays)
{
    PanelInput prefix;
    prefix.order = QStringLiteral("A*");
    fill(view->filterPanel(), prefix);
    ASSERT_TRUE(view->filterPanel()->find());
    ASSERT_EQ(shownSet(), (std::set<qint32>{rA, rLower, rExact}));

    const char *const bad[] = {"NoSuchColumn = 1", "F00007 = = 1", "F00007 = \"x\"; DELETE FROM T_Delivery"};
    for (const char *text : bad) {
        dialogs.clear();
        view->selectTab(1);
        fill(view->filterPanel(), anyCondition(QString::fromUtf8(text)));
        EXPECT_FALSE(view->filterPanel()->find()) << text;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << text;
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation) << text;
        EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u')')) << text;
        EXPECT_EQ(view->tabStrip()->currentIndex(), 1) << text;   // the panel stays for a correction
        // The list still works, with the condition that was in force.
        ASSERT_TRUE(view->ShowData(a, QString(), false)) << text;
        EXPECT_EQ(shownSet(), (std::set<qint32>{rA, rLower, rExact})) << text;
    }
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [任意条件]"));
}

TEST_F(DeliveryListFilter, injectionAttemptsInTheFreeConditionWriteNothing)
{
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
        view->filterPanel()->find();
        EXPECT_EQ(tableState(), before) << text;
        ASSERT_TRUE(view->ShowData(a, QString(), false)) << text;
        EXPECT_TRUE(db->hasTable(QStringLiteral("S_Fields"))) << text;
    }
}

TEST_F(DeliveryListFilter, dateBoxesTakeDigitsAndCheckTheirRange)
{
    fraFilter *p = view->filterPanel();
    view->selectTab(1);
    p->reset();
    QTest::keyClicks(p->txtDate[0], QStringLiteral("03a04/01"));
    EXPECT_EQ(p->txtDate[0]->text(), QStringLiteral("030401"));
    EXPECT_EQ(dialogs.beeps(), 2);

    p->txtDate[1]->setText(QStringLiteral("030331"));
    EXPECT_FALSE(p->validateDateBox(1));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("開始日と終了日の関係が不正です"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - [日付]"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    p->txtDate[1]->setText(QStringLiteral("031340"));
    EXPECT_FALSE(p->validateDateBox(1));
    EXPECT_EQ(dialogs.boxes().back().text, QStringLiteral("入力した値は、日付として無効です"));
    p->txtDate[1]->setText(QStringLiteral("030401"));
    EXPECT_TRUE(p->validateDateBox(1));
}

TEST_F(DeliveryListFilter, labelChoiceFollowsLabelPrintingAndOwnCodesFillTheList)
{
    fraFilter *p = view->filterPanel();
    view->setLabel(false);
    EXPECT_FALSE(p->cobLP->isEnabledTo(p));
    EXPECT_FALSE(p->lblLabel->isEnabledTo(p));
    view->setLabel(true);
    EXPECT_TRUE(p->cobLP->isEnabledTo(p));
    EXPECT_TRUE(p->lblLabel->isEnabledTo(p));

    env->setMultiCode(true);
    env->setMyCompanyCode(QStringLiteral("*"));
    env->MultiCodes()->Add(QStringLiteral("MY1"), QStringLiteral("本社"), QStringLiteral("MY1"));
    env->MultiCodes()->Add(QStringLiteral("MY2"), QStringLiteral("支社"), QStringLiteral("MY2"));
    view->setEnvironment(env);
    ASSERT_EQ(p->cobMyCode->count(), 3);
    EXPECT_EQ(p->cobMyCode->itemText(0), QStringLiteral("すべて") + QString(100, u' ') + QStringLiteral("\t*"));
    EXPECT_EQ(p->cobMyCode->itemText(2), QStringLiteral("支社") + QString(100, u' ') + QStringLiteral("\tMY2"));
    EXPECT_EQ(p->txtMyCode->text(), QStringLiteral("*"));
    p->cobMyCode->setCurrentIndex(2);
    emit p->cobMyCode->activated(2);
    EXPECT_EQ(p->txtMyCode->text(), QStringLiteral("MY2"));
    ASSERT_TRUE(p->find());
    EXPECT_EQ(shownSet(), (std::set<qint32>{rLower}));
}
