// The package quantities window's rules: equal division, the click and leave rules, the
// per-package field, the total's state, and the cells' range.
#include "SUBMODULE/entry/PackageGrid.h"
#include "SUBMODULE/entry/modDataInput.h"
#include <gtest/gtest.h>

using namespace Jorv_Input;

namespace {
// Fills rows 1, 2, 3 and so on in the order given. The index is raised before it is used, so entry
// 0 stays zero, and the entries after the last quantity stay zero from the initialisation: {7, 7}
// sets p[1] and p[2] only.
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
// Shows rows 1 to upTo as text, so row r is at index r - 1 of the list. Tests read one row more
// than they expect filled, to catch a leftover package.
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
    // Six filled rows, more than the division needs: 10 by 3 gives three packages of 3 and one of
    // 1, and the old quantities in rows 5 and 6 must be gone afterwards.
    PackageGrid g = gridOf({1, 1, 1, 1, 1, 1});
    // Loading is not a change; the flag turns on only with the division below.
    EXPECT_FALSE(g.changed());
    // The result is the refusal's text, so an empty string means the division was carried out.
    EXPECT_EQ(g.divideEqually(QStringLiteral("3.000"), QStringLiteral("10")), QString());
    EXPECT_EQ(cells(g, 7), QStringList({"3.000", "3.000", "3.000", "1.000", "", "", ""}));
    EXPECT_EQ(g.cellText(PackageGrid::SumRow), QStringLiteral("10.000"));
    EXPECT_TRUE(g.changed());

    struct Case {
        const char *perPackage, *delivered;
        const char *refusal;   // "" when accepted
        int packages;
    };
    // The limit is on the number of packages: 1000 by 9 needs 111 full ones and a remainder, 112
    // in all, while 1000 by 10 needs exactly 100 and is still accepted.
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
        // Starting from two packages of 7 shows both outcomes: a refusal must leave them in place,
        // an accepted division must replace them.
        PackageGrid h = gridOf({7, 7});
        EXPECT_EQ(h.divideEqually(QString::fromUtf8(c.perPackage), QString::fromUtf8(c.delivered)), QString::fromUtf8(c.refusal))
            << c.perPackage << " of " << c.delivered;
        // An empty literal begins with its terminating zero, so this is true only for the refused
        // cases.
        if (*c.refusal) {
            EXPECT_EQ(cells(h, 3), QStringList({"7.000", "7.000", ""})) << c.perPackage;   // unchanged
            EXPECT_FALSE(h.changed());
        } else {
            EXPECT_FALSE(h.isEmpty(c.packages)) << c.perPackage;
            // A division that fills the last row has no package row after it to look at.
            if (c.packages < PackageGrid::Rows) {
                EXPECT_TRUE(h.isEmpty(c.packages + 1)) << c.perPackage;
            }
            // Whatever the split, the packages add up to the delivered quantity. Numbers are
            // compared, not texts, so "9" matches a total shown with three places.
            EXPECT_EQ(h.total(), leadingNumber(QString::fromUtf8(c.delivered))) << c.perPackage;
        }
    }
}

TEST(PackageGridRules, equalDivisionCountsFullPackagesExactlyWhenTheQuotientIsAHairFromAWholeNumber)
{
    struct Case {
        const char *delivered, *perPackage;
        int full;             // packages of the per-package quantity
        const char *last;     // the remainder's package, "" for none
    };
    // The full packages come from the whole part of the quotient and the last one takes the rest:
    // 5000.099 less 99 times 50.001, which is 4950.099, leaves 50.000. Rounding the quotient to
    // 100 would make one full package too many.
    const Case cases[] = {
        {"100.001", "50.001", 1, "50.000"},     // 1.99998: one full package, not two
        {"100.001", "33.334", 2, "33.333"},     // 2.99997
        {"100.002", "50.001", 2, ""},           // exactly 2
        {"100.003", "50.001", 2, "0.001"},      // 2.00002
        {"99.999", "33.333", 3, ""},
        {"5000.099", "50.001", 99, "50.000"},   // 99.99998: the hundredth package is the remainder
        {"10", "3", 3, "1.000"},
        {"0.002", "0.001", 2, ""},
    };
    for (const Case &c : cases) {
        PackageGrid g;
        g.load({});
        const QString delivered = QString::fromUtf8(c.delivered);
        ASSERT_EQ(g.divideEqually(QString::fromUtf8(c.perPackage), delivered), QString()) << c.delivered << " / " << c.perPackage;
        // The remainder adds one package only when there is one, so 99 full packages and a rest
        // end exactly on row 100.
        const int count = c.full + (*c.last ? 1 : 0);
        for (int r = 1; r <= c.full; ++r)
            EXPECT_EQ(g.value(r), leadingNumber(QString::fromUtf8(c.perPackage))) << c.delivered << " row " << r;
        if (*c.last) {
            EXPECT_EQ(g.cellText(count), QString::fromUtf8(c.last)) << c.delivered << " / " << c.perPackage;
        }
        if (count < PackageGrid::Rows) {
            EXPECT_TRUE(g.isEmpty(count + 1)) << c.delivered << " / " << c.perPackage;
        }
        EXPECT_EQ(g.total(), leadingNumber(delivered)) << c.delivered << " / " << c.perPackage;
    }
    // 100.00002 packages: the remainder would be the 101st.
    PackageGrid g;
    // 100 packages of 50.001 make 5000.100, and the 0.001 left over needs a row that does not
    // exist. The refusal must come before anything is written, so row 1 is still empty.
    g.load({});
    EXPECT_EQ(g.divideEqually(QStringLiteral("50.001"), QStringLiteral("5000.101")),
              QStringLiteral("梱包個数が 100 を超えてしまいます"));
    EXPECT_TRUE(g.isEmpty(1));
}

TEST(PackageGridRules, equalDivisionUsesThePerPackageQuantityAsItsFieldHoldsIt)
{
    // Divided straight from what was typed, and after the field's check wrote it back: the same
    // packages, each with three places as the grid shows them.
    struct Case { const char *typed, *delivered; QStringList packages; };
    // The per-package quantity is rounded first and the remainder follows from the rounded value:
    // 33.3335 becomes 33.334, twice that is 66.668, and 33.332 is left of 100. In the third case
    // 2.00049 becomes 2.0005 and then 2.001, where rounding to three places at once would give
    // 2.000 and two equal packages.
    const Case cases[] = {
        {"33.3335", "100", {"33.334", "33.334", "33.332"}},
        {"33.3334", "100", {"33.333", "33.333", "33.333", "0.001"}},
        {"2.00049", "4", {"2.001", "1.999"}},   // read to four places first, as the field does
        {"0.0995", "1", QStringList(10, QStringLiteral("0.100"))},
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf8(c.typed), delivered = QString::fromUtf8(c.delivered);
        const auto checked = PackageGrid::checkEquality(typed, delivered);
        ASSERT_TRUE(checked.ok) << c.typed;
        // The checked text is already rounded, so dividing by it must not round a second time to
        // something else.
        for (const QString &perPackage : {typed, checked.text}) {
            PackageGrid g;
            g.load({});
            ASSERT_EQ(g.divideEqually(perPackage, delivered), QString()) << c.typed;
            const PackageGrid::Packages p = g.packages();
            // All rows are compared, not only the filled ones, so a stray package further down
            // fails too.
            for (int r = 1; r <= PackageGrid::Rows; ++r) {
                const QString expected = r <= c.packages.size() ? c.packages[r - 1] : QString();
                EXPECT_EQ(g.cellText(r), expected) << perPackage.toStdString() << " row " << r;
                // What the window hands back is what the grid shows, to the last place.
                EXPECT_EQ(p[size_t(r)], expected.isEmpty() ? Decimal() : *Decimal::parse(expected))
                    << perPackage.toStdString() << " row " << r;
            }
        }
    }
}

TEST(PackageGridRules, theListHandedBackHoldsEveryFilledCellWithoutGaps)
{
    // 4, 3, empty rows, then 5 far below (a jump of the cursor): the total the window accepts is 12,
    // and the list ends at its first 0, so the 5 must follow the 3 directly.
    PackageGrid g;
    // An empty list gives a grid without packages.
    g.load({});
    ASSERT_TRUE(g.setCellText(1, QStringLiteral("4")));
    ASSERT_TRUE(g.setCellText(2, QStringLiteral("3")));
    // Setting a cell does not itself refuse or close a gap; that is left to packages().
    ASSERT_TRUE(g.setCellText(50, QStringLiteral("5")));
    // A zero is accepted as input but is no package: it adds nothing to the total and takes no
    // place in the list.
    ASSERT_TRUE(g.setCellText(60, QStringLiteral("0")));
    EXPECT_EQ(g.total(), Decimal(12));
    const PackageGrid::Packages p = g.packages();
    EXPECT_EQ(p[1], Decimal(4));
    EXPECT_EQ(p[2], Decimal(3));
    EXPECT_EQ(p[3], Decimal(5));
    Decimal sum;
    // Reads the list up to its first zero. Had the gap been kept, the sum would stop at 7 while
    // the total says 12.
    for (int i = 1; i <= PackageGrid::Rows && !p[size_t(i)].isZero(); ++i)
        sum = sum + p[size_t(i)];
    EXPECT_EQ(sum, g.total());
    for (int i = 4; i <= PackageGrid::Rows; ++i)
        EXPECT_TRUE(p[size_t(i)].isZero()) << i;
}

TEST(PackageGridRules, clicksAndLeavesKeepThePackagesContiguous)
{
    PackageGrid g = gridOf({4, 4});
    // Rows 1 and 2 are filled, so a click anywhere below goes to row 3, the first empty one. A
    // click on a filled row stays where it is.
    EXPECT_EQ(g.clickTarget(50), 3);
    EXPECT_EQ(g.clickTarget(2), 2);
    EXPECT_EQ(g.clickTarget(1), 1);

    PackageGrid five = gridOf({1, 2, 3, 4, 5});
    // Emptying the cell alone leaves rows 4 and 5 filled; the gap is dealt with only when the cell
    // is left.
    ASSERT_TRUE(five.setCellText(3, QString()));
    // Leaving an emptied row clears the rows below it as well, so 4 and 5 are dropped rather than
    // moved up, and the total falls from 15 to 3.
    EXPECT_EQ(five.leaveCell(3, 4), 3);   // moving down stays on the emptied row
    EXPECT_EQ(cells(five, 6), QStringList({"1.000", "2.000", "", "", "", ""}));
    EXPECT_EQ(five.total(), Decimal(3));
    EXPECT_EQ(five.leaveCell(3, 2), 2);   // moving up goes on
    EXPECT_EQ(five.leaveCell(1, 2), 2);   // a filled row changes nothing
    // The zero is cleared on leaving, so the row then shows an empty text and not 0.000.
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
        // Each case needs an empty grid: a refused text leaves the cell as it was, and the
        // expected "" would otherwise meet the number of the case before.
        g.load({});
        EXPECT_EQ(g.setCellText(1, QString::fromUtf8(c.typed)), c.taken) << c.typed;
        EXPECT_EQ(g.cellText(1), QString::fromUtf8(c.shown)) << c.typed;
    }
    // A list with a gap can be loaded too; the 8 from entry 3 comes back as entry 2, and entry 3
    // is then zero.
    PackageGrid::Packages p{};
    p[1] = Decimal(4);
    p[3] = Decimal(8);
    g.load(p);
    EXPECT_EQ(g.packages()[1], Decimal(4));
    EXPECT_EQ(g.packages()[2], Decimal(8));   // handed back without the gap
    EXPECT_TRUE(g.packages()[3].isZero());
}

TEST(PackageGridRules, perPackageFieldAndTotalState)
{
    struct Case { const char *typed; const char *text; const char *message; };
    // The delivered quantity, 10 here, is the upper limit and is itself allowed. A blank text
    // counts as 0. Going over the limit has its own message, different from the one for a negative
    // number or a text that is no number.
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
        // A null text marks a case that must be refused, and its message is compared instead.
        EXPECT_EQ(r.ok, c.text != nullptr) << c.typed;
        if (c.text)
            EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.typed;
        else
            EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.typed;
    }
    using S = PackageGrid::TotalState;
    // The delivered quantity comes first and the total second. They are compared as numbers, so
    // "10" and "10.000" are equal, and a difference of 0.001 already counts.
    EXPECT_EQ(PackageGrid::totalState(QStringLiteral("10"), QStringLiteral("10.000")), S::Equal);
    EXPECT_EQ(PackageGrid::totalState(QStringLiteral("10"), QStringLiteral("9.999")), S::Under);
    EXPECT_EQ(PackageGrid::totalState(QStringLiteral("10"), QStringLiteral("10.001")), S::Over);
}
