// The printed delivery record on its own: cut getters, dates, quantities and packages, price texts,
// the amounts through the unit price, and the reset.
#include "PrintingFixture.h"
#include "testing/NaloTest.h"
#include "common/NlError.h"
#include "common/VbConv.h"

using namespace Jorv_Printing;

namespace {
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
using nalotest::u;

// Each call makes a fresh customer with just the option set, so nothing carries over from one case
// to the next when the tests swap d.Custom.
nlCustomPtr customWithOption(qint16 option)
{
    auto c = std::make_shared<nlCustom>();
    c->PrintOption()->Original()->DeliveryOptional = option;
    return c;
}
}  // namespace

TEST(DeliveryData, textGettersCutByCharactersAndKind)
{
    nlDeliveryData d;
    // Thirty characters cut to 25, longer than either limit tested below, so that the cut is
    // visible for every form kind.
    const QString kanji25 = u("一二三四五六七八九十").repeated(3).left(25);
    d.setPlaceDelivery(QStringLiteral("  ") + kanji25 + QStringLiteral(" "));
    // Blanks at both ends are dropped before the cut, so the 20 characters are all text. The label
    // allows half as many.
    EXPECT_EQ(d.PlaceDeliveryS(skDelivery), kanji25.left(20));
    EXPECT_EQ(d.PlaceDeliveryS(skDLabel), kanji25.left(10));
    EXPECT_EQ(d.PlaceDeliveryD(skDelivery), kanji25.left(10));
    const QString kana25 = u("ｱｲｳｴｵ").repeated(5);
    d.setPlaceDelivery(kana25);
    // Half-width text gets 20 characters on the label where full-width text got 10, so the limit
    // follows the printed width and not the character count.
    EXPECT_EQ(d.PlaceDeliveryS(skDLabel), kana25.left(20));

    d.setPurchaseCharge(u("購買担当者山田"));
    EXPECT_EQ(d.PurchaseChargeS(skDDUnity), u("購買担当者山田"));
    EXPECT_EQ(d.PurchaseChargeS(skDLabel), u("購買担当者"));

    d.setArticleName(QString(40, u'A'));
    EXPECT_EQ(d.ArticleNameS(skDLabel).size(), 30);
    d.setMyRemarks(QStringLiteral("  ") + QString(30, u'R'));
    // Unlike the place of delivery, these remarks keep their leading blanks, and the blanks count
    // towards the limit: 2 + 23 = 25 characters.
    EXPECT_EQ(d.MyRemarksS(skDelivery), QStringLiteral("  ") + QString(23, u'R'));
    d.setTranBiko(u(" 荷札備考は十二文字まで切ります "));
    EXPECT_EQ(d.TranBikoS(), u("荷札備考は十二文字まで切"));
    d.setRimboBiko(QStringLiteral(" x "));
    EXPECT_EQ(d.RimboBikoS(), QStringLiteral("x"));
    // The trimming happens in the getter; the stored member keeps the text exactly as it was set.
    EXPECT_EQ(d.mRimboBiko, QStringLiteral(" x "));
}

TEST(DeliveryData, customerRemarksWidthsByOption)
{
    nlDeliveryData d;
    const QString wide = QStringLiteral("  ") + u("備").repeated(60);
    d.setCustomerRemarks(wide + QStringLiteral("   "));
    // The S and D getters pick their width from both the customer's option and the form kind.
    // Option 1024 narrows the slip to 34 and option 0 the label to 18, while 4096 widens the D
    // text to 50 on the label and on the one-sheet form. The two leading blanks count, so a width
    // of 18 shows 16 characters.
    struct Case { qint16 option; qint32 kind; int sWidth, dWidth; } cases[] = {
        {1024, skDelivery, 34, 34}, {1024, skDLabel, 50, 50}, {0, skDLabel, 18, 18}, {0, skDelivery, 50, 50},
        {0, skDDUnity, 50, 18}, {4096, skDDUnity, 50, 50}, {4096, skDLabel, 18, 50},
    };
    for (const Case &c : cases) {
        d.Custom = customWithOption(c.option);
        EXPECT_EQ(d.CustomerRemarksS(c.kind), wide.left(c.sWidth)) << c.option << " " << c.kind;
        EXPECT_EQ(d.CustomerRemarksD(c.kind), wide.left(c.dWidth)) << c.option << " " << c.kind;
    }
    d.setCustomerRemarks(QString(60, u'a'));
    d.Custom = customWithOption(0);
    // The same option and form kind cut full-width text to 18 characters, but half-width text is
    // allowed 50.
    EXPECT_EQ(d.CustomerRemarksS(skDLabel).size(), 50);

    d.Custom.reset();
    // The widths come from the customer's option, so without a customer the getter raises error 91
    // and does not fall back to a default width.
    EXPECT_EQ(nalotest::errorNumberOf([&] { d.CustomerRemarksS(skDelivery); }), 91);
}

TEST(DeliveryData, datesAsPrinted)
{
    nlDeliveryData d;
    const QDateTime march1(QDate(2005, 3, 1), QTime(0, 0));
    d.setDateShipment(march1);
    EXPECT_EQ(d.DateShipment(), QVariant(QStringLiteral("05-03-01")));
    d.setDateShipment(QVariant());
    // A Null date reads back as an empty string and not as Null, so a caller can print the result
    // without testing it first.
    EXPECT_EQ(d.DateShipment(), QVariant(QString()));
    d.setDateDeliveryPlan(QVariant(QDate(2019, 12, 31)));
    EXPECT_EQ(d.DateDeliveryPlan(), QVariant(QStringLiteral("19-12-31")));

    EXPECT_EQ(d.TranDateShipmentS(true), QString());
    EXPECT_EQ(d.TranDateShipmentS(false), QString());
    d.setTranDateShipment(march1);
    // The flag selects the compact form without separators; both forms use a two-digit year.
    EXPECT_EQ(d.TranDateShipmentS(true), QStringLiteral("050301"));
    EXPECT_EQ(d.TranDateShipmentS(false), QStringLiteral("05/03/01"));
}

TEST(DeliveryData, quantitySetDerivesPackages)
{
    nlDeliveryData d;
    d.setAmountDelivery(dec("5"));
    // A Null quantity means the whole delivery in one package: the quantity becomes the delivered
    // 5 and the count 1. With nothing delivered, the kind stays qtOne but the count is 0.
    d.setQuantity(QVariant());
    EXPECT_EQ(d.PackageNumber, 1);
    EXPECT_EQ(d.QuantityType, qtOne);
    EXPECT_EQ(vb::CDec(d.Quantity()), dec("5"));

    d.setAmountDelivery(Decimal());
    d.setQuantity(QVariant());
    EXPECT_EQ(d.PackageNumber, 0);
    EXPECT_EQ(d.QuantityType, qtOne);

    d.setAmountDelivery(dec("10"));
    // The count is the delivered 10 divided by the quantity, rounded up: 3 gives packages of 3, 3,
    // 3 and 1, so 4. Zero or text that is no number gives no packages. In a list the entry at
    // index 0 is a placeholder, so four entries are three packages, and their sum is not held
    // against the delivered 10.
    struct Case { QVariant q; qint32 packages; QTYTYPE type; } cases[] = {
        {QVariant::fromValue(dec("3")), 4, qtEqually}, {QVariant::fromValue(dec("2.5")), 4, qtEqually},
        {QVariant::fromValue(dec("5")), 2, qtEqually}, {QVariant::fromValue(dec("0")), 0, qtNon},
        {QVariant(QStringLiteral("abc")), 0, qtNon}, {QVariant(3), 4, qtEqually},
        {QVariant::fromValue(PackageList{Decimal(), dec("10"), dec("20"), dec("5")}), 3, qtPlural},
    };
    for (const Case &c : cases) {
        d.setQuantity(c.q);
        EXPECT_EQ(d.PackageNumber, c.packages) << c.q.toString().toStdString();
        EXPECT_EQ(d.QuantityType, c.type) << c.q.toString().toStdString();
    }
    // With nothing delivered, a given package size yields no packages of kind qtNon, whereas the
    // Null quantity above kept qtOne.
    d.setAmountDelivery(Decimal());
    d.setQuantity(QVariant::fromValue(dec("3")));
    EXPECT_EQ(d.QuantityType, qtNon);

    d.setAmountDelivery(dec("99999999.999"));
    // 99999999.999 / 0.001 is 99,999,999,999 packages, far beyond the 32-bit count, so the setter
    // raises error 6 and does not wrap round. A list without even its placeholder entry raises 9.
    EXPECT_EQ(nalotest::errorNumberOf([&] { d.setQuantity(QVariant::fromValue(dec("0.001"))); }), 6);
    EXPECT_EQ(nalotest::errorNumberOf([&] { d.setQuantity(QVariant::fromValue(PackageList{})); }), 9);
}

TEST(DeliveryData, quantityAndLabelTexts)
{
    nlDeliveryData d;
    d.setAmountDelivery(dec("1234.5"));
    d.setAmountIndicate(dec("1234.5"));
    d.setAmountOrder(Decimal());
    // The first flag forces three decimals and the second adds thousands separators. The forced
    // decimals also decide how zero looks: 0.000 with them, an empty text without.
    EXPECT_EQ(d.AmountDeliveryS(false, true), QStringLiteral("1,234.5"));
    EXPECT_EQ(d.AmountIndicateS(false, true), QStringLiteral("1,234.5  "));
    EXPECT_EQ(d.AmountDeliveryS(true, false), QStringLiteral("1234.500"));
    EXPECT_EQ(d.AmountOrderS(false, true), QString());
    EXPECT_EQ(d.AmountOrderS(true, true), QStringLiteral("0.000"));

    d.setTranOrderQTY(QStringLiteral("123456"));
    // The label has room for a short number only, so leading digits are lost: 123456 shows as
    // 23,456. For 100000 the digits left are all zero, and nothing is printed.
    EXPECT_EQ(d.TranOrderQTYS(true), QStringLiteral("23,456"));
    EXPECT_EQ(d.TranOrderQTYS(false), QStringLiteral("23456"));
    d.setTranOrderQTY(QStringLiteral("1234.567"));
    EXPECT_EQ(d.TranOrderQTYS(true), QStringLiteral("234.56"));
    d.setTranOrderQTY(QStringLiteral("100000"));
    EXPECT_EQ(d.TranOrderQTYS(true), QString());
}

using DeliveryDataAmounts = PrintingFixture;

TEST_F(DeliveryDataAmounts, unitPriceComputesAmountsAndPriceTexts)
{
    nlDeliveryData d;
    d.Custom = std::make_shared<nlCustom>();
    d.Custom->PrintOption()->Delivery()->setAmountFraction(quint8(1));
    d.Custom->PrintOption()->Delivery()->setTaxFraction(quint8(1));
    d.setAmountDelivery(dec("3"));
    d.TaxClass = 0;
    d.setUnitPrice(QVariant::fromValue(dec("105")));
    // 3 x 105 = 315, and the total is the sum of the cut figures, 315 + 15 = 330. Setting the
    // price triggers the whole computation, so customer, quantity and tax class have to be set
    // before it.
    EXPECT_EQ(d.SubTotal(), dec("315"));
    EXPECT_EQ(d.Tax(), dec("15"));
    EXPECT_EQ(d.Total(), dec("330"));
    EXPECT_EQ(d.UnitPriceS(), QStringLiteral("105"));
    EXPECT_EQ(d.TaxS(), QStringLiteral("15"));
    EXPECT_EQ(d.TotalS(), QStringLiteral("330"));

    // The rate is read at each computation.
    env->setTaxRate(10.0f);
    d.setUnitPrice(QVariant::fromValue(dec("105")));
    // 10 percent of 315 is 31.5, and the tax fraction setting of 1 drops the half yen. The price
    // is set again because changing the rate alone recomputes nothing.
    EXPECT_EQ(d.Tax(), dec("31"));

    // A foreign currency pads its texts to their formatted width.
    d.CurrencyCode = QStringLiteral("(USD)");
    d.TaxationClass = 1;
    d.setAmountDelivery(dec("1"));
    d.setUnitPrice(QVariant::fromValue(dec("15")));
    // With a currency set, the tax keeps its decimals: 10 percent of 15 stays 1.5 and is not cut
    // to 1.
    EXPECT_EQ(d.Tax(), dec("1.5"));
    EXPECT_EQ(d.TaxS(), QStringLiteral("1.5    "));
    EXPECT_EQ(d.UnitPriceS(), QStringLiteral("15      "));
    EXPECT_EQ(d.SubTotalS(), QStringLiteral("15    "));

    // Without a customer nothing is priced, and nothing fails.
    d.Custom.reset();
    d.setUnitPrice(QVariant::fromValue(dec("105")));
    // The amounts go back to zero. Figures left from the priced call before would otherwise print
    // for a row that has no customer.
    EXPECT_TRUE(d.SubTotal().isZero() && d.Tax().isZero() && d.Total().isZero());
    // A Null price prints nothing.
    d.setUnitPrice(QVariant());
    EXPECT_EQ(d.UnitPriceS(), QString());
}

TEST_F(DeliveryDataAmounts, dorvekReportCutsThePriceToTwoPlaces)
{
    nlDeliveryData d;
    d.setUnitPrice(QVariant::fromValue(dec("12.3456")));
    EXPECT_EQ(vb::CDec(d.UnitPrice()), dec("12.3456"));
    // The layout name is looked up when the price is set, so renaming the report between two calls
    // is enough to change the result. The price is cut, not rounded: 12.3456 gives 12.34, not
    // 12.35.
    db->execute(QStringLiteral("UPDATE T_Report SET ReportName = 'Dorvek' WHERE IDReport = 1"));
    d.setUnitPrice(QVariant::fromValue(dec("12.3456")));
    EXPECT_EQ(vb::CDec(d.UnitPrice()), dec("12.34"));
}

TEST_F(DeliveryDataAmounts, clearAllFieldsLeavesNothingOfThePreviousRow)
{
    nlDeliveryData d;
    d.Custom = std::make_shared<nlCustom>();
    d.ID = 7;
    d.CustomerName = QStringLiteral("x");
    d.setPlaceDelivery(QStringLiteral("x"));
    d.setCustomerRemarks(QStringLiteral("x"));
    d.setDateShipment(QDateTime(QDate(2005, 3, 1), QTime(0, 0)));
    d.setAmountDelivery(dec("10"));
    // The reset value of the tax class is 1, so it is set to 0 here; a reset that forgot the
    // member would then be noticed.
    d.TaxClass = 0;
    d.TaxationClass = 2;
    d.CurrencyCode = QStringLiteral("(USD)");
    d.setUnitPrice(QVariant::fromValue(dec("3")));
    d.setQuantity(QVariant::fromValue(dec("3")));
    d.setOrderTotal(dec("100"));
    d.setRimboBiko(QStringLiteral("r"));
    d.QOR006 = QStringLiteral("(A)");
    d.VendorUsed = QStringLiteral("v");
    d.setTranOrderQTY(QStringLiteral("5"));
    d.setTranDateShipment(QDateTime(QDate(2005, 3, 1), QTime(0, 0)));
    // Makes sure the price really produced amounts; otherwise the zero checks after the reset
    // would prove nothing.
    ASSERT_FALSE(d.SubTotal().isZero());

    EXPECT_TRUE(d.ClearAllFields());
    EXPECT_EQ(d.ID, 0);
    EXPECT_FALSE(d.Custom);
    EXPECT_TRUE(d.CustomerName.isEmpty() && d.PlaceDeliveryS(skDelivery).isEmpty() && d.VendorUsed.isEmpty());
    EXPECT_EQ(d.DateShipment(), QVariant(QString()));
    EXPECT_EQ(d.PackageNumber, 0);
    EXPECT_EQ(d.QuantityType, qtNon);
    EXPECT_EQ(d.TaxClass, 1);
    EXPECT_EQ(d.TaxationClass, 0);
    EXPECT_TRUE(d.CurrencyCode.isEmpty());
    EXPECT_TRUE(d.SubTotal().isZero() && d.Tax().isZero() && d.Total().isZero() && d.OrderTotal().isZero());
    EXPECT_TRUE(d.mRimboBiko.isEmpty() && d.QOR006.isEmpty());
    EXPECT_TRUE(d.TranOrderQTY().isEmpty());
    EXPECT_EQ(d.TranDateShipmentS(true), QString());
}

using PrintJobClass = PrintingFixture;

TEST_F(PrintJobClass, creationBuildsTheSharedStateAndReleaseDropsIt)
{
    EXPECT_EQ(printing->PageNo, 0);
    EXPECT_EQ(printing->PagePosition, 0);
    EXPECT_FALSE(printing->SATOEnabled);
    EXPECT_EQ(printing->GetDllVersion(), QStringLiteral("50.0.21"));
    EXPECT_EQ(printing->GetFileName(), QStringLiteral("JORVPRT"));
    EXPECT_FALSE(printing->GetFileDescription().isEmpty());
    printing->CurrentFolder = QStringLiteral("/opt/nalo5");
    EXPECT_EQ(printing->stampPath(), QStringLiteral("/opt/nalo5/IMG600.STP"));

    // A reference to the shared state, not a copy, so the checks after the release see what the
    // release did to it.
    const PrintingState &state = PrintingState::shared();
    EXPECT_EQ(state.database, db);
    ASSERT_TRUE(state.environment && state.customs);
    EXPECT_TRUE(state.options.PrintOrder);
    printing.reset();
    // Releasing the print object drops the environment and the customers, but the database pointer
    // stays in the shared state.
    EXPECT_FALSE(state.environment || state.customs);
    EXPECT_EQ(state.database, db);
}
