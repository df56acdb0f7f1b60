// The order-number search of a new row: Like patterns, the lowest delivery key wins, dust-box rows
// count, a missing due date gives today, no hit is told.
#include "EntryFixture.h"
#include "SUBMODULE/entry/EntryRun.h"
#include "SUBMODULE/entry/OrderSearch.h"

// Sets up rows whose order numbers, delivery keys and insertion order disagree, then puts the form
// on a new row. The tests type a pattern as order number, call FindOrderNumber and check which row
// was copied.
class OrderSearch : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        customer = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
        // The extra columns are taken by value, so the shared ones can be appended to a private
        // copy. The orderer is the same for each row added this way.
        const auto row = [this](const char *order, const char *key, const char *item, Columns more = {}) {
            more.push_back({QStringLiteral("F00004"), QStringLiteral("A100")});
            more.push_back({QStringLiteral("F00007"), QString::fromUtf8(order)});
            more.push_back({QStringLiteral("F00159"), QString::fromUtf8(key)});
            more.push_back({QStringLiteral("F00024"), QString::fromUtf8(item)});
            addRow(customer, more);
        };
        const QVariant due = QDateTime(QDate(2005, 3, 4), QTime(0, 0));
        // A123 comes first by order number and by insertion, but A124 has the lower key K1, so
        // only a choice by delivery key copies A124.
        row("A123", "K2", "ITEM-A123", {{QStringLiteral("F00031"), due}});
        row("A124", "K1", "ITEM-A124", {{QStringLiteral("F00031"), due}, {QStringLiteral("F00015"), QVariant::fromValue(Decimal(25))},
                                        {QStringLiteral("F00057"), QStringLiteral("1")}});
        row("", "K3", "ITEM-EMPTY", {{QStringLiteral("F00031"), due}});
        row("D1", "K4", "ITEM-DUST", {{QStringLiteral("F00031"), due}, {QStringLiteral("InDustBox"), -1}});
        row("N1", "K5", "ITEM-NODATE");
        // K0 is the lowest key of all and A125 fits A12*, so a search that ignored the customer
        // would copy this row.
        addRow(addCustomer(QStringLiteral("B200"), QStringLiteral("Beta")),
               {{QStringLiteral("F00007"), QStringLiteral("A125")}, {QStringLiteral("F00159"), QStringLiteral("K0")}});
        openForm();
        gNewStart(*form);
    }
    qint32 customer = 0;
};

TEST_F(OrderSearch, aPatternCopiesTheMatchingRowWithTheLowestDeliveryKey)
{
    struct Case {
        const char *pattern;
        const char *item;       // the copied row's item code
        const char *orderNo;
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // The marks are those of Like: * is any run of characters, ? one character, # one digit and
    // [3] one character of the set. So D# finds D1, and A12[3] passes over A124.
    const Case cases[] = {
        {"A12*", "ITEM-A124", "A124"},   // K1 before K2; the other customer's A125 is not looked at
        {"a12?  ", "ITEM-A124", "A124"}, // letters in either case, trailing blanks dropped
        {"A12[3]", "ITEM-A123", "A123"},
        {"", "ITEM-EMPTY", ""},          // an empty pattern matches only an empty order number
        {"D#", "ITEM-DUST", "D1"},       // a dust-box row is a template too
        {"N1", "ITEM-NODATE", "N1"},
    };
    for (const Case &c : cases) {
        // Starts each round from a fresh new row, so that nothing copied in the round before can
        // pass for a hit.
        gNewStart(*form);
        form->setText(Fld::OrderNo, QString::fromUtf8(c.pattern));
        FindOrderNumber(*form);
        EXPECT_EQ(form->text(Fld::HCode), QString::fromUtf8(c.item)) << c.pattern;
        EXPECT_EQ(form->text(Fld::OrderNo), QString::fromUtf8(c.orderNo)) << c.pattern;
        // The delivery key is filled with the order number found and not with the key of the
        // copied row: A124 gives "A124", not "K1".
        EXPECT_EQ(form->text(Fld::PaymentKeyNo), QString::fromUtf8(c.orderNo)) << c.pattern;
        EXPECT_EQ(form->text(Fld::Date0), QString::fromUtf8(c.item) == QLatin1String("ITEM-NODATE") ? today
                                                                                                  : QStringLiteral("20050304"))
            << c.pattern;
        // The copied items count as unsaved changes, the packages do not, and the form stays on a
        // new row without an id.
        EXPECT_TRUE(form->bChanged) << c.pattern;
        EXPECT_FALSE(form->bChangedQTY) << c.pattern;
        EXPECT_TRUE(form->isNewRow());
        EXPECT_TRUE(form->text(Fld::IDData).isEmpty());
    }
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(dialogs.beeps(), 0);

    gNewStart(*form);
    form->setText(Fld::OrderNo, QStringLiteral("A124"));
    FindOrderNumber(*form);
    // Order quantity and tax mark come along with the copy, F00057 "1" being shown as tax
    // included.
    EXPECT_EQ(form->text(Fld::AmountOrder), QStringLiteral("25"));
    EXPECT_TRUE(form->taxIncluded());
    EXPECT_EQ(form->text(Fld::CustomCode), QStringLiteral("A100"));
}

TEST_F(OrderSearch, noHitIsToldAndOutsideANewRowNothingHappens)
{
    form->setText(Fld::OrderNo, QStringLiteral("Z*"));
    // Typed before the search, to show that a search without a hit leaves the other fields as they
    // are.
    form->setText(Fld::HCode, QStringLiteral("TYPED"));
    FindOrderNumber(*form);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("同一の注文番号はありません"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("注文番号 検索..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbInformation);
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(form->text(Fld::HCode), QStringLiteral("TYPED"));

    // A stored row is shown: the search does nothing.
    QStringList keys = {QString::number(1) + QStringLiteral("Key")};
    // The form leaves the new row first, since the run below shows a stored one.
    LeaveNewRow(*form);
    ASSERT_TRUE(StartEditingRun(*form, keys));
    form->setText(Fld::OrderNo, QStringLiteral("A12*"));
    // Reset by hand after the typing, so that a true value below could only come from the search.
    form->bChanged = false;
    FindOrderNumber(*form);
    // The pattern would have copied ITEM-A124, as in the test above, so the unchanged item code
    // shows that no search took place.
    EXPECT_EQ(form->text(Fld::HCode), QStringLiteral("ITEM-A123"));
    EXPECT_FALSE(form->bChanged);
    // Still the one box of the first half; the second call added none.
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}
