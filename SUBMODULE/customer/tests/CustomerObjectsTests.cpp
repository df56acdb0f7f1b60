// The customer objects on their own: defaults, item slots, display names, sub codes, trapped properties.
#include "SUBMODULE/customer/nlCustom.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Jorv_Customer;

namespace {

// Exercises customers, print options, item slots and sub codes in memory, with no database or
// dialog behind them. Getters hand out the owner's own shared object, so several cases compare
// pointers instead of contents. Refused input raises an NlError; errorNumberOf turns a callable
// into the number it raised, and some cases read the old value again after a refusal. The constant
// does not fit a positive qint32, so the cast makes it negative, the form in which number()
// returns it.
constexpr qint32 TrappedNumber = qint32(0x8004270Fu);

using nalotest::errorNumberOf;

}  // namespace

TEST(CustomerObjects, newCustomerStartsEmptyWithDefaultWording)
{
    nlCustom c;
    // A null id, not 0, marks a customer that has no row yet.
    EXPECT_TRUE(c.CustomID().isNull());
    EXPECT_TRUE(c.CustomCode().isEmpty());
    EXPECT_EQ(c.SubGroups()->Count(), 0);
    EXPECT_EQ(c.PrintOption()->Original()->CustomWord(),
              QStringLiteral("上記金額は税抜き価格です\r\nお支払いの際は現行の消費税等を\r\n付加してお支払いください"));
    // Reference semantics: a kept option object is the customer's own.
    auto delivery = c.PrintOption()->Delivery();
    delivery->setTax(true);
    EXPECT_TRUE(c.PrintOption()->Delivery()->Tax());
    // A customer that holds no sub codes gets a new empty collection, kept from then on.
    c.setSubGroups(nullptr);
    auto subs = c.SubGroups();
    ASSERT_NE(subs, nullptr);
    // The same pointer must come back: a getter that built a new collection per call would lose
    // sub codes added through an earlier one.
    EXPECT_EQ(c.SubGroups(), subs);
}

TEST(CustomerObjects, itemSlotsCreateEmptyItemsAndRefuseBadIndexes)
{
    Delivery d;
    Label l;
    auto first = d.GetUsed(3);
    // Slot 3 was never set. Reading it creates the item and keeps it, so a caller may fill the
    // returned item in place.
    EXPECT_TRUE(first->FieldName.isEmpty());
    EXPECT_EQ(d.GetUsed(3), first);

    auto item = std::make_shared<LabelRemarks>();
    item->FieldName = QStringLiteral("F00164");
    EXPECT_FALSE(d.SetUsed(4, item).isValid());
    EXPECT_EQ(d.GetUsed(4), item);
    l.SetRemarks(0, item);
    EXPECT_EQ(l.GetRemarks(0), item);

    BarCode b;
    // Each index lies just outside its range: item slots run from 0 to 4, bar code positions from
    // 0 to 6.
    const std::vector<std::pair<const char *, std::function<void()>>> bad{
        {"GetUsed 5", [&] { d.GetUsed(5); }},
        {"SetUsed -1", [&] { d.SetUsed(-1, item); }},
        {"GetRemarks -1", [&] { l.GetRemarks(-1); }},
        {"SetRemarks 5", [&] { l.SetRemarks(5, item); }},
        {"Values1 7", [&] { b.Values1(7); }},
        {"setValues2 -1", [&] { b.setValues2(-1, 3); }},
    };
    for (const auto &[what, call] : bad)
        EXPECT_EQ(errorNumberOf(call), 9) << what;
    EXPECT_EQ(d.GetUsed(4), item);
}

TEST(CustomerObjects, showNameFollowsCombineNameAndCodeLength)
{
    nlCustom c;
    c.setCustomCode(QStringLiteral("KA1"));
    c.setCustomName(QStringLiteral("ABC"));
    c.SubGroups()->AddSub(QStringLiteral("KA1"), 1, QStringLiteral("7"), QStringLiteral("East"));
    c.SubGroups()->AddSub(QStringLiteral("KA1"), 2, QStringLiteral("8"), QStringLiteral("West"));
    struct Case { qint32 combine; const char *full; const char *expected; };
    // CombineName 0 gives name, blank and sub name, 1 the sub name, 2 the name, 3 nothing. The sub
    // code is whatever follows the first three characters, the length of KA1; those characters are
    // not compared, so ZZ97 yields 7 and East. An unknown or absent sub code leaves the sub name
    // empty but keeps the blank.
    const Case cases[] = {
        {0, "KA17", "ABC East"}, {0, "KA18", "ABC West"}, {0, "KA1", "ABC "}, {0, "ZZ97", "ABC East"},
        {0, "KA1x", "ABC "},     {1, "KA17", "East"},     {1, "KA1", ""},     {2, "KA17", "ABC"},
        {2, "KA1", "ABC"},       {3, "KA17", ""},         {0, "KA", "ABC "},
    };
    for (const Case &k : cases) {
        c.setCombineName(k.combine);
        EXPECT_EQ(c.GetShowName(QString::fromUtf8(k.full)), QString::fromUtf8(k.expected))
            << k.combine << " " << k.full;
    }
}

TEST(CustomerObjects, subCodesAreKeyedByFullCodeAndKeptOnce)
{
    SubGroups subs;
    auto seven = subs.AddSub(QStringLiteral("KA1"), 1, QStringLiteral("7"), QStringLiteral("East"));
    ASSERT_NE(seven, nullptr);
    // The key KA1 + 7 is taken, so nullptr comes back without an error, and the first entry keeps
    // its name East.
    EXPECT_EQ(subs.AddSub(QStringLiteral("KA1"), 2, QStringLiteral("7"), QStringLiteral("Other")), nullptr);
    subs.AddSub(QStringLiteral("KA1"), 3, QStringLiteral("9"), QStringLiteral("North"));
    EXPECT_EQ(subs.Count(), 2);
    EXPECT_EQ(subs.Item(QStringLiteral("KA17")), seven);
    EXPECT_EQ(subs.Item(1), seven);
    EXPECT_EQ(subs.Item(QStringLiteral("KA17"))->SubName(), QStringLiteral("East"));
    // A missing text key raises 5, a position outside 1 to Count raises 9.
    EXPECT_EQ(errorNumberOf([&] { subs.Item(QStringLiteral("KA18")); }), 5);
    EXPECT_EQ(errorNumberOf([&] { subs.Item(3); }), 9);
    EXPECT_EQ(errorNumberOf([&] { subs.Item(0); }), 9);
    subs.Remove(QStringLiteral("KA17"));
    EXPECT_EQ(subs.Count(), 1);
    // Positions close up after a removal: 9 moves from position 2 to 1.
    EXPECT_EQ(subs.Item(1)->SubCode(), QStringLiteral("9"));
    // A removed key can be added again.
    EXPECT_NE(subs.AddSub(QStringLiteral("KA1"), 4, QStringLiteral("7"), QStringLiteral("East")), nullptr);
}

TEST(CustomerObjects, trappedPropertiesRaiseTheirOwnError)
{
    Delivery d;
    Label l;
    SubGroup s;
    // Good values first, so that the checks after the loop can tell a refused value from one that
    // was stored.
    d.setAmountFraction(quint8(2));
    s.setSubSequence(5);
    struct Case { const char *source; std::function<void()> call; };
    const Case cases[] = {
        {"Delivery:AmountFraction Property Let", [&] { d.setAmountFraction(QVariant(256)); }},
        {"Delivery:TaxFraction Property Let", [&] { d.setTaxFraction(QVariant(-1)); }},
        {"Delivery:FollowOrder Property Let", [&] { d.setFollowOrder(QVariant(QStringLiteral("abc"))); }},
        {"Delivery:Sum Property Let", [&] { d.setSum(QVariant()); }},
        {"Delivery:Amount Property Let", [&] { d.setAmount(QVariant(QStringLiteral("x"))); }},
        {"Label:NotLabel Property Let", [&] { l.setNonLabel(QVariant(QStringLiteral("yes"))); }},
        {"SubGroup:SubSequence Property Let", [&] { s.setSubSequence(QVariant(QStringLiteral("abc"))); }},
        {"SubGroup:SubName Property Let", [&] { s.setSubName(QVariant()); }},
    };
    for (const Case &k : cases) {
        try {
            k.call();
            // Without this a setter that quietly took the bad value would pass.
            ADD_FAILURE() << k.source << " raised nothing";
        } catch (const NlError &e) {
            EXPECT_EQ(e.number(), TrappedNumber) << k.source;
            EXPECT_EQ(e.source(), QString::fromUtf8(k.source));
            EXPECT_EQ(e.description(), QStringLiteral("未定義のｴﾗｰが発生しました !"));
        }
    }
    // A refused value leaves the property as it was; a good one goes through the same overload.
    EXPECT_EQ(d.AmountFraction(), 2);
    EXPECT_EQ(s.SubSequence(), 5);
    // Any nonzero number counts as true here, as -1 does, and the text True converts where yes was
    // refused.
    d.setFollowOrder(QVariant(-1));
    l.setNonLabel(QVariant(QStringLiteral("True")));
    EXPECT_TRUE(d.FollowOrder());
    EXPECT_TRUE(l.NonLabel());
}

TEST(CustomerObjects, barCodeStoredFormRoundTrips)
{
    EXPECT_EQ(BarCode::toStoredText({3, -1, 0, 0, 0, 0, 27}), QStringLiteral("3,-1,0,0,0,0,27"));
    const std::array<qint16, 7> read = BarCode::fromStoredText(QStringLiteral("-1,2,9,6,15, 9,23"));
    EXPECT_EQ(read, (std::array<qint16, 7>{-1, 2, 9, 6, 15, 9, 23}));
    // An entry with no leading number reads as 0 and trailing characters are dropped, so 7x gives
    // 7. Too few entries or a number beyond qint16 are errors instead.
    EXPECT_EQ(BarCode::fromStoredText(QStringLiteral("x,,3,4,5,6,7x")), (std::array<qint16, 7>{0, 0, 3, 4, 5, 6, 7}));
    EXPECT_EQ(errorNumberOf([] { BarCode::fromStoredText(QStringLiteral("1,2,3,4,5,6")); }), 5);
    EXPECT_EQ(errorNumberOf([] { BarCode::fromStoredText(QStringLiteral("1,2,3,4,5,6,40000")); }), 6);
}
