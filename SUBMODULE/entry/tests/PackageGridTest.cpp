// The package quantities window's rules: equal division, the click and leave rules, the
// per-package field, the total's state, and the cells' range.
#include "SUBMODULE/entry/PackageGrid.h"
#include "SUBMODULE/entry/modDataInput.h"
#include <gtest/gtest.h>

using namespace Jorv_Input;

namespace {
PackageGrid gridOf(std::initializer_list<int> quantities)
{
    PackageGrid::Packages p{};
    int i = 0;
    for (int q : quantities)
        p[size_t(++i)] = Decimal(q);
    PackageGrid g;
    g.load(p);
    return g;
}
QStringList cells(const PackageGrid &g, int upTo)
{
    QStringList out;
    for (int r = 1; r <= upTo; ++r)
        out << g.cellText(r);
    return out;
}
}  // namespace

TEST(PackageGridRules, equalDivisionFillsFromTheFirstRowAndRefusesMoreThan100)
{
    PackageGrid g = gridOf({1, 1, 1, 1, 1, 1});
    EXPECT_FALSE(g.changed());
    EXPECT_EQ(g.divideEqually(QStringLiteral("3.000"), QStringLiteral("10")), QString());
    EXPECT_EQ(cells(g, 7), QStringList({"3.000", "3.000", "3.000", "1.000", "", "", ""}));
    EXPECT_EQ(g.cellText(PackageGrid::SumRow), QStringLiteral("10.000"));
    EXPECT_TRUE(g.changed());

    struct Case {
        const char *perPackage, *delivered;
        const char *refusal;   // "" when accepted
        int packages;
    };
    const Case cases[] = {
        {"9", "1000", "梱包個数が 100 を超えてしまいます", 0},
        {"10", "1000", "", 100},
        {"3", "9", "", 3},
        {"12", "10", "", 1},          // more than delivered: one package of all
        {"0.001", "999999999.999", "梱包個数が 100 を超えてしまいます", 0},   // counted exactly, no overflow
        {"0", "10", "均等割数は [ 0 ～ 10 ] の範囲で入力してください", 0},
        {"-1", "10", "均等割数は [ 0 ～ 10 ] の範囲で入力してください", 0},
    };
    for (const Case &c : cases) {
        PackageGrid h = gridOf({7, 7});
        EXPECT_EQ(h.divideEqually(QString::fromUtf8(c.perPackage), QString::fromUtf8(c.delivered)), QString::fromUtf8(c.refusal))
            << c.perPackage << " of " << c.delivered;
        if (*c.refusal) {
            EXPECT_EQ(cells(h, 3), QStringList({"7.000", "7.000", ""})) << c.perPackage;   // unchanged
            EXPECT_FALSE(h.changed());
        } else {
            EXPECT_FALSE(h.isEmpty(c.packages)) << c.perPackage;
            if (c.packages < PackageGrid::Rows)
                EXPECT_TRUE(h.isEmpty(c.packages + 1)) << c.perPackage;
            EXPECT_EQ(h.total(), leadingNumber(QString::fromUtf8(c.delivered))) << c.perPackage;
        }
    }
}

TEST(PackageGridRules, clicksAndLeavesKeepThePackagesContiguous)
{
    PackageGrid g = gridOf({4, 4});
    EXPECT_EQ(g.clickTarget(50), 3);
    EXPECT_EQ(g.clickTarget(2), 2);
    EXPECT_EQ(g.clickTarget(1), 1);

    PackageGrid five = gridOf({1, 2, 3, 4, 5});
    ASSERT_TRUE(five.setCellText(3, QString()));
    EXPECT_EQ(five.leaveCell(3, 4), 3);   // moving down stays on the emptied row
    EXPECT_EQ(cells(five, 6), QStringList({"1.000", "2.000", "", "", "", ""}));
    EXPECT_EQ(five.total(), Decimal(3));
    EXPECT_EQ(five.leaveCell(3, 2), 2);   // moving up goes on
    EXPECT_EQ(five.leaveCell(1, 2), 2);   // a filled row changes nothing
    ASSERT_TRUE(five.setCellText(2, QStringLiteral("0")));
    EXPECT_EQ(five.leaveCell(2, 3), 2);   // a zero counts as empty
    EXPECT_EQ(cells(five, 2), QStringList({"1.000", ""}));
}

TEST(PackageGridRules, cellsTakeNumbersFrom0To999999999WithThreeDecimals)
{
    PackageGrid g;
    g.load({});
    struct Case { const char *typed; bool taken; const char *shown; };
    const Case cases[] = {
        {"1.23456", true, "1.235"}, {"999999999", true, "999999999.000"}, {"1000000000", false, ""},
        {"-1", false, ""}, {"abc", false, ""}, {" 2 ", true, "2.000"}, {"", true, ""},
    };
    for (const Case &c : cases) {
        g.load({});
        EXPECT_EQ(g.setCellText(1, QString::fromUtf8(c.typed)), c.taken) << c.typed;
        EXPECT_EQ(g.cellText(1), QString::fromUtf8(c.shown)) << c.typed;
    }
    PackageGrid::Packages p{};
    p[1] = Decimal(4);
    p[3] = Decimal(8);
    g.load(p);
    EXPECT_EQ(g.packages()[1], Decimal(4));
    EXPECT_TRUE(g.packages()[2].isZero());
    EXPECT_EQ(g.packages()[3], Decimal(8));
}

TEST(PackageGridRules, perPackageFieldAndTotalState)
{
    struct Case { const char *typed; const char *text; const char *message; };
    const Case cases[] = {
        {"", "0.000", nullptr},
        {"  ", "0.000", nullptr},
        {"2.5", "2.500", nullptr},
        {"10", "10.000", nullptr},
        {"10.001", nullptr, "納入数量を超えています"},
        {"abc", nullptr, "均等割数は [ 0 ～ 10 ] の範囲で入力してください"},
        {"-1", nullptr, "均等割数は [ 0 ～ 10 ] の範囲で入力してください"},
    };
    for (const Case &c : cases) {
        const auto r = PackageGrid::checkEquality(QString::fromUtf8(c.typed), QStringLiteral("10"));
        EXPECT_EQ(r.ok, c.text != nullptr) << c.typed;
        if (c.text)
            EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.typed;
        else
            EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.typed;
    }
    using S = PackageGrid::TotalState;
    EXPECT_EQ(PackageGrid::totalState(QStringLiteral("10"), QStringLiteral("10.000")), S::Equal);
    EXPECT_EQ(PackageGrid::totalState(QStringLiteral("10"), QStringLiteral("9.999")), S::Under);
    EXPECT_EQ(PackageGrid::totalState(QStringLiteral("10"), QStringLiteral("10.001")), S::Over);
}
