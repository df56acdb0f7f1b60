// Loading delivery rows written straight into T_Delivery and T_DeliveryQTY: the member sources by
// customer option, the remark columns, the package list, Null columns and failures.
#include "PrintingFixture.h"
#include "testing/NaloTest.h"
#include "common/VbConv.h"

using namespace Jorv_Printing;

namespace {
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
using nalotest::u;
const QString kTitle = QStringLiteral("ﾌｨｰﾙﾄﾞ ｾｯﾄ - 印刷前処理");
}  // namespace

// Each test writes its own rows and reads them through the real load. Tests often load into the
// same record several times, which also shows that a load starts from reset values.
class DeliveryLoad : public PrintingFixture {
protected:
    // Loads a row as the slip run does; the result of the load.
    bool load(qint32 idData, nlDeliveryData &d)
    {
        // The recordset is held in a local so that it stays alive until the load has finished
        // reading from it.
        auto rs = row(idData);
        return d.LoadFromRecordset(*rs, QStringLiteral("/prog/IMG600.STP"));
    }
    // Changes the shared customer object and not the table. A loaded record points to that same
    // object, so the next load sees the new option without any reloading.
    void setOption(qint32 customerId, qint16 option) { customer(customerId)->PrintOption()->Original()->DeliveryOptional = option; }
};

TEST_F(DeliveryLoad, rowWithOnlyItsCustomerLoadsWithResetValues)
{
    env->setMyCompanyName(QStringLiteral("Own Company"));
    const qint32 c = addCustomer(QStringLiteral("K01"));
    const qint32 id = addDelivery(c);
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(d.ID, id);
    EXPECT_EQ(d.Custom, customer(c));
    EXPECT_EQ(d.TaxClass, 1);
    EXPECT_TRUE(d.AmountDelivery().isZero());
    EXPECT_TRUE(d.DeliveryNo.isEmpty() && d.CustomerUseColumn.isEmpty() && d.VendorUsed.isEmpty());
    EXPECT_EQ(d.StampFilePath, QStringLiteral("/prog/IMG600.STP"));
    // The company name from the environment is the fallback; as soon as the customer has a vendor
    // name, that name wins, with its outer blanks trimmed.
    EXPECT_EQ(d.MyName, QStringLiteral("Own Company"));
    EXPECT_TRUE(d.PrintedDelivery.isEmpty());

    customer(c)->PrintOption()->setVendorName(QStringLiteral(" Vendor  "));
    ASSERT_TRUE(load(id, d));
    EXPECT_EQ(d.MyName, QStringLiteral("Vendor"));
}

TEST_F(DeliveryLoad, sourcesChosenByCustomerOption)
{
    const qint32 c = addCustomer(QStringLiteral("K01"));
    // The column values differ from one another, so each check shows which column a member was
    // read from. The empty F00160 and the Null F00274 don't stop the place of delivery from coming
    // out as P28.
    const qint32 id = addDelivery(c, {
        {"F00004", "K01"}, {"F00005", "ABC123X01"}, {"F00007", "ORDER7"}, {"F00008", "KEY8"}, {"F00159", "KEY159"},
        {"F00028", "P28"}, {"F00160", ""}, {"F00274", QVariant()}, {"F00018", "PC18"}, {"F00260", "PC260"},
        {"F00022", "NAME22"}, {"F00162", "REM162"}, {"F00275", "REM275"}, {"F00056", "RIMBO"},
        {"F00029", "A9C"}, {"F00039", "2005-03-01 00:00:00"}, {"DateDeliveryPrint", "2026-12-01 10:00:00"},
        {"F00057", "0"}, {"F00059", "9"}, {"F00257", "3"}});
    customer(c)->PrintOption()->setVendorName(u("本社"));
    nlDeliveryData d;

    ASSERT_TRUE(load(id, d));
    EXPECT_EQ(d.PaymentKeyNo, QStringLiteral("KEY159"));
    EXPECT_EQ(d.PaymentKeyNo1, QStringLiteral("KEY159"));
    EXPECT_EQ(d.PlaceDeliveryS(skDelivery), QStringLiteral("P28"));
    EXPECT_EQ(d.PurchaseChargeS(skDelivery), QStringLiteral("PC260"));
    EXPECT_EQ(d.CustomerRemarksS(skDelivery), QStringLiteral("REM275"));
    EXPECT_EQ(d.TestClass, QStringLiteral("A9C"));
    EXPECT_EQ(d.MyName, u("本社"));
    EXPECT_EQ(d.MyCode, QStringLiteral("ABC123X01"));
    EXPECT_EQ(d.DateShipment(), QVariant(QStringLiteral("05-03-01")));
    EXPECT_EQ(d.TaxClass, 0);
    EXPECT_EQ(d.TaxationClass, 9);
    EXPECT_EQ(d.PriceShowClass, 3);
    EXPECT_FALSE(d.PrintedDelivery.isEmpty());
    EXPECT_TRUE(d.mRimboBiko.isEmpty() && d.TranBikoS().isEmpty());

    // Option 64 moves the key to F00008 and the other two key members to F00007; without it F00159
    // feeds the key.
    setOption(c, 64);
    ASSERT_TRUE(load(id, d));
    EXPECT_EQ(d.PaymentKeyNo, QStringLiteral("KEY8"));
    EXPECT_EQ(d.PaymentKeyNo1, QStringLiteral("ORDER7"));
    EXPECT_EQ(d.PaymentKeyNo2, QStringLiteral("ORDER7"));

    setOption(c, 32);
    ASSERT_TRUE(load(id, d));
    // Under option 32 the end of F00005, X01 of ABC123X01, is put before the vendor name with one
    // blank between.
    EXPECT_EQ(d.MyName, u("X01 本社"));

    setOption(c, 16);
    ASSERT_TRUE(load(id, d));
    // Option 16 blanks the middle character of F00029, so A9C prints as A C and the outer letters
    // keep their places.
    EXPECT_EQ(d.TestClass, QStringLiteral("A C"));

    setOption(c, 2048);
    ASSERT_TRUE(load(id, d));
    // Option 2048 takes the customer remarks from F00162 instead of F00275, and F00056 appears in
    // the rimbo remark, which was empty without the option.
    EXPECT_EQ(d.CustomerRemarksS(skDelivery), QStringLiteral("REM162"));
    EXPECT_EQ(d.RimboBikoS(), QStringLiteral("RIMBO"));

    setOption(c, 5);
    ASSERT_TRUE(load(id, d));
    // Under option 5 the same F00056 goes to the label remark, and the shipment date F00039 is
    // also kept for the label's own date texts.
    EXPECT_EQ(d.TranBikoS(), QStringLiteral("RIMBO"));
    EXPECT_EQ(d.TranDateShipmentS(true), QStringLiteral("050301"));
}

TEST_F(DeliveryLoad, ownCodeNameFromTheOwnCodesList)
{
    env->setMultiCode(true);
    env->setMyCompanyCode(QStringLiteral("*"));
    env->setMyCompanyName(QStringLiteral("Own Company"));
    // The code ABC is found as the beginning of the row's F00005, ABC999. XYZ matches no entry, so
    // the name falls back to the own company.
    env->MultiCodes()->Add(QStringLiteral("ABC"), QStringLiteral("Branch ABC"), QStringLiteral("ABC"));
    const qint32 c = addCustomer(QStringLiteral("K01"));
    nlDeliveryData d;
    ASSERT_TRUE(load(addDelivery(c, {{"F00005", "ABC999"}}), d));
    EXPECT_EQ(d.MyName, QStringLiteral("Branch ABC"));
    ASSERT_TRUE(load(addDelivery(c, {{"F00005", "XYZ"}}), d));
    EXPECT_EQ(d.MyName, QStringLiteral("Own Company"));
}

TEST_F(DeliveryLoad, currencyPricesAndAmounts)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"PODAmountFraction", 1}, {"PODTaxFraction", 1}});
    nlDeliveryData d;
    // A currency column of blanks counts as none: the price comes from F00013 and the order total
    // from F00016, and the 7 in F00282 is ignored. The amounts are then 3 x 105 = 315 plus 15 tax.
    const qint32 yen = addDelivery(c, {{"F00036", "3"}, {"F00013", "105"}, {"F00016", "999"}, {"F00057", "0"},
                                       {"F00059", "0"}, {"F00281", "   "}, {"F00282", "7"}});
    ASSERT_TRUE(load(yen, d));
    EXPECT_TRUE(d.CurrencyCode.isEmpty());
    EXPECT_EQ(d.SubTotal(), dec("315"));
    EXPECT_EQ(d.Tax(), dec("15"));
    EXPECT_EQ(d.Total(), dec("330"));
    EXPECT_EQ(d.OrderTotal(), dec("999"));

    const qint32 usd = addDelivery(c, {{"F00036", "3"}, {"F00013", "105"}, {"F00281", "USD"}, {"F00282", "1.23456"},
                                       {"F00283", "12.5"}, {"F00059", "0"}});
    ASSERT_TRUE(load(usd, d));
    EXPECT_EQ(d.CurrencyCode, QStringLiteral("(USD)"));
    EXPECT_EQ(vb::CDec(d.UnitPrice()), dec("1.23456"));
    // With a currency the price comes from F00282 and the order total from F00283. 3 x 1.23456 =
    // 3.70368 is cut to three decimals; rounding would have given 3.704.
    EXPECT_EQ(d.SubTotal(), dec("3.703"));
    EXPECT_EQ(d.OrderTotal(), dec("12.5"));

    // A Null column skips its own step only: the delivered quantity stays when the ordered one is
    // missing, and a Null tax class keeps the reset's 1.
    const qint32 sparse = addDelivery(c, {{"F00015", QVariant()}, {"F00036", "12.345"}, {"F00057", QVariant()}});
    ASSERT_TRUE(load(sparse, d));
    EXPECT_EQ(d.AmountDelivery(), dec("12.345"));
    EXPECT_EQ(d.TaxClass, 1);
}

TEST_F(DeliveryLoad, dorvekLayoutCutsQuantitiesAndFillsTheOrdererColumn)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"POUnityFormNo", 4}});
    const qint32 id = addDelivery(c, {{"F00036", "12.345"}, {"F00271", QString(30, u'a')}, {"F00055", QVariant()},
                                      {"F00034", "ABCDEFGH"}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    // Form 4 is the Dorvek layout, which cuts quantities to one decimal, and cuts rather than
    // rounds: 12.345 gives 12.3.
    EXPECT_EQ(d.AmountDelivery(), dec("12.3"));
    // The column has five lines, each ending in a blank and a line break. The 30 letters of F00271
    // wrap after 19, leaving 11 for the second line; the Null F00055 leaves blank lines, and
    // F00034 is the fifth.
    EXPECT_EQ(d.CustomerUseColumn, QString(19, u'a') + QStringLiteral(" \r\n") + QString(11, u'a')
                                       + QStringLiteral(" \r\n \r\n \r\nABCDEFGH \r\n"));
    // Another layout keeps every decimal.
    customer(c)->PrintOption()->setUnityFormNo(5);
    ASSERT_TRUE(load(id, d));
    EXPECT_EQ(d.AmountDelivery(), dec("12.345"));
    EXPECT_TRUE(d.CustomerUseColumn.isEmpty());
}

TEST_F(DeliveryLoad, ordererUseColumnByOption)
{
    const qint32 c = addCustomer(QStringLiteral("K01"));
    const QString second = u("二").repeated(25);
    const qint32 id = addDelivery(c, {{"F00278", QString(10, u'x') + QStringLiteral("\r\n") + second},
                                      {"F00183", "ABC"}, {"F00275", QString(20, u'r')}});
    nlDeliveryData d;
    setOption(c, 64);
    ASSERT_TRUE(load(id, d));
    // Option 64 wraps each line of F00278 at 18 characters: the 25 of the second line become 18
    // and 7. These lines get no blank before the break, unlike those of option 2048.
    EXPECT_EQ(d.CustomerUseColumn, QString(10, u'x') + QStringLiteral("\r\n") + second.left(18) + QStringLiteral("\r\n")
                                       + second.right(7) + QStringLiteral("\r\n"));

    const qint32 blank = addDelivery(c, {{"F00278", "    "}, {"F00183", "ABC"}});
    setOption(c, 4);
    ASSERT_TRUE(load(blank, d));
    // Option 4 prints F00183 on the fourth line, after three blank ones, and converts it to
    // full-width letters.
    EXPECT_EQ(d.CustomerUseColumn, QStringLiteral(" \r\n \r\n \r\n") + u("ＡＢＣ") + QStringLiteral("\r\n"));

    setOption(c, 2048);
    ASSERT_TRUE(load(id, d));
    // Option 2048 takes F00275 and wraps it at 16, so 20 letters give 16 and 4; a blank third line
    // follows.
    EXPECT_EQ(d.CustomerUseColumn, QString(16, u'r') + QStringLiteral(" \r\n") + QString(4, u'r') + QStringLiteral(" \r\n \r\n"));

    // The fixed wording comes after options 64 and 4, before 2048.
    customer(c)->PrintOption()->Original()->setCustomUsed(true);
    customer(c)->PrintOption()->Original()->setCustomWord(QStringLiteral("W1\r\nW2"));
    ASSERT_TRUE(load(id, d));
    // Option 2048 is still set here, yet the fixed wording replaces its text, placed after two
    // blank lines. Once option 64 is set, the lines of F00278 win again.
    EXPECT_EQ(d.CustomerUseColumn, QStringLiteral(" \r\n \r\nW1\r\nW2\r\n"));
    setOption(c, 64);
    ASSERT_TRUE(load(id, d));
    EXPECT_TRUE(d.CustomerUseColumn.startsWith(QString(10, u'x')));
}

TEST_F(DeliveryLoad, chosenItemsInTheOrdererAndVendorColumns)
{
    // The two flags switch the chosen items on for the orderer and the vendor column; the items
    // themselves are added as separate table rows below.
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"PODUsedUsed", true}, {"POLUsedRemarks", true}});
    auto item = [&](const char *table, int index, const char *field, const char *attr, int start, int length) {
        nalotest::addCustomerItem(*db, QString::fromLatin1(table), c, index, QString::fromLatin1(field),
                                  QString::fromLatin1(attr), start, length);
    };
    // The last two arguments are a one-based start and a length: 3 and 4 cut CDEF out of ABCDEFGH.
    // The attribute sets the format, so 9 adds thousands separators and D prints a date.
    item("M_DeliveryUsed", 0, "F00013", "9", 1, 10);
    item("M_DeliveryUsed", 1, "F00039", "D", 1, 10);
    item("M_DeliveryUsed", 2, "F00024", "X", 3, 4);
    item("M_DeliveryUsed", 9, "F00038", "9", 1, 10);
    item("M_LabelRemarks", 1, "F00024", "K", 1, 2);
    // Follows the inserts, because the loads below rely on the customer carrying the items just
    // written.
    customs->setDbNalo(db);
    const qint32 id = addDelivery(c, {{"F00013", "1234.5"}, {"F00036", "2"}, {"F00039", "2005-03-01 00:00:00"},
                                      {"F00024", "ABCDEFGH"}, {"F00038", QVariant()}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    // An item's index is its line: 0 to 2 fill the first three of five lines, and the item at
    // index 9 adds none. In the vendor column the single item at index 1 stands on the second
    // line.
    EXPECT_EQ(d.CustomerUseColumn, QStringLiteral("1,234.5 \r\n2005-03-01 \r\nCDEF \r\n \r\n \r\n"));
    EXPECT_EQ(d.VendorUsed, QStringLiteral(" \r\nAB \r\n \r\n \r\n \r\n"));

    const qint32 nullPrice = addDelivery(c, {{"F00013", QVariant()}});
    ASSERT_TRUE(load(nullPrice, d));
    // A Null column leaves its line blank and the load goes on, so the items after it keep their
    // places.
    EXPECT_TRUE(d.CustomerUseColumn.startsWith(QStringLiteral(" \r\n \r\n \r\n")));
}

TEST_F(DeliveryLoad, vendorColumnOfTheMiddleRemarks)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"Optional", 2048}});
    const qint32 id = addDelivery(c, {{"F00276", u("一二三")}, {"F00164", "HALF"}, {"F00275", QVariant()}});
    nlDeliveryData d;
    ASSERT_TRUE(load(id, d));
    const QString full = u("　");
    // F00276 wins over F00164 and is padded with full-width blanks to 16 characters: 3 + 13. The
    // line below it is 16 full-width blanks.
    EXPECT_EQ(d.VendorUsed, u("一二三") + full.repeated(13) + QStringLiteral(" \r\n") + full.repeated(16)
                                + QStringLiteral(" \r\n \r\n \r\n \r\n"));
    const qint32 half = addDelivery(c, {{"F00164", "HALF"}, {"F00275", "R"}});
    ASSERT_TRUE(load(half, d));
    // Without F00276 the text comes from F00164 and is padded with ordinary blanks, 4 + 12 = 16.
    // The remark R from F00275 is still padded with full-width ones, 1 + 15.
    EXPECT_EQ(d.VendorUsed, QStringLiteral("HALF") + QString(12, u' ') + QStringLiteral(" \r\n") + QString(16, u' ')
                                + QStringLiteral(" \r\nR") + full.repeated(15) + QStringLiteral(" \r\n") + full.repeated(16)
                                + QStringLiteral(" \r\n") + full.repeated(16) + QStringLiteral(" \r\n"));
}

TEST_F(DeliveryLoad, bracketedTextsOfOption8192)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"Optional", 8192}});
    nlDeliveryData d;
    ASSERT_TRUE(load(addDelivery(c, {{"F00006", "A12"}, {"F00001", 123}, {"F00055", "12345678ABCDEF"}}), d));
    // The text is padded to eight characters inside the brackets, A12 plus five blanks. A missing
    // F00028 still prints its brackets around eight blanks.
    EXPECT_EQ(d.QOR006, QStringLiteral("(A12     )"));
    EXPECT_EQ(d.QOR028, QStringLiteral("(        )"));
    // The slip number is filled with zeros to ten digits, so 123 becomes 0000000123.
    EXPECT_EQ(d.QOR053, u("(伝票No.:0000000123)"));
    // Characters 9 to 11 of F00055 are taken: 12345678ABCDEF gives ABC. When the column has no
    // value, the brackets close on nothing.
    EXPECT_EQ(d.QOR055, QStringLiteral("(ABC)"));
    // A slip number longer than its box is printed whole.
    ASSERT_TRUE(load(addDelivery(c, {{"F00006", "A"}, {"F00001", 12345678901LL}, {"F00028", "P"}}), d));
    EXPECT_EQ(d.QOR053, u("(伝票No.:12345678901)"));
    EXPECT_EQ(d.QOR028, QStringLiteral("(P       )"));
    EXPECT_EQ(d.QOR055, QStringLiteral("()"));
}

TEST_F(DeliveryLoad, ownRemarksFromANamedColumn)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"POORemarks", "F00024"}, {"POORemarksStart", 3}, {"POORemarksLength", 4}});
    nlDeliveryData d;
    const qint32 id = addDelivery(c, {{"F00024", "ABCDEFGH"}, {"F00276", "OWN"}});
    ASSERT_TRUE(load(id, d));
    EXPECT_EQ(d.MyRemarksS(skDelivery), QStringLiteral("CDEF"));
    auto orig = customer(c)->PrintOption()->Original();
    // Bounds outside the column end the load with its message; a length of 0 prints nothing.
    struct Case { qint16 start, length; bool loads; QString remarks; } cases[] = {
        {0, 4, false, {}}, {-3, 4, false, {}}, {1, -1, false, {}}, {0, -1, false, {}},
        {1, 0, true, QString()}, {7, 5, true, QStringLiteral("GH")}, {9, 2, true, QString()},
    };
    for (const Case &k : cases) {
        dialogs.clear();
        orig->RemarksStart = k.start;
        orig->RemarksLength = k.length;
        EXPECT_EQ(load(id, d), k.loads) << k.start << ' ' << k.length;
        if (k.loads) {
            EXPECT_EQ(d.MyRemarksS(skDelivery), k.remarks) << k.start << ' ' << k.length;
            EXPECT_TRUE(dialogs.boxes().empty());
        } else {
            // Checked with ASSERT because the lines after it index the first box. The boxes are
            // cleared at the start of each case, so the count belongs to this load alone.
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].title, kTitle);
            EXPECT_EQ(dialogs.boxes()[0].style, 48);
            EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral(" (5)")));
        }
    }
    orig->Remarks.clear();
    ASSERT_TRUE(load(id, d));
    // With no column named, the remarks come from F00276, which was ignored as long as F00024 was
    // named.
    EXPECT_EQ(d.MyRemarksS(skDelivery), QStringLiteral("OWN"));
}

TEST_F(DeliveryLoad, packagesByQuantityKind)
{
    const qint32 c = addCustomer(QStringLiteral("K01"));
    const qint32 listed = addDelivery(c, {{"QuantityType", 3}, {"F00036", "35"}});
    // Written out of order on purpose: the list has to come back by package number, 10, 20, 5,
    // behind the placeholder at index 0.
    addPackage(listed, 2, "20");
    addPackage(listed, 1, "10");
    addPackage(listed, 3, "5");
    nlDeliveryData d;
    ASSERT_TRUE(load(listed, d));
    EXPECT_EQ(d.QuantityType, qtPlural);
    EXPECT_EQ(d.PackageNumber, 3);
    EXPECT_EQ(d.Quantity().value<PackageList>(), (PackageList{Decimal(), dec("10"), dec("20"), dec("5")}));

    ASSERT_TRUE(load(addDelivery(c, {{"QuantityType", 2}, {"Quantity", "3"}, {"F00036", "10"}}), d));
    EXPECT_EQ(d.QuantityType, qtEqually);
    // Ten delivered in packages of 3 make four packages, the last holding 1.
    EXPECT_EQ(d.PackageNumber, 4);

    customer(c)->PrintOption()->setUnityForm(true);
    ASSERT_TRUE(load(listed, d));
    // The one-sheet form overrides the row's own kind: three listed packages become one. A
    // customer without labels gets none at all.
    EXPECT_EQ(d.QuantityType, qtOne);
    EXPECT_EQ(d.PackageNumber, 1);
    customer(c)->PrintOption()->setUnityForm(false);
    customer(c)->PrintOption()->Label()->setNonLabel(true);
    ASSERT_TRUE(load(listed, d));
    EXPECT_EQ(d.QuantityType, qtNon);
    EXPECT_EQ(d.PackageNumber, 0);
    customer(c)->PrintOption()->Label()->setNonLabel(false);

    const qint32 empty = addDelivery(c, {{"QuantityType", 3}, {"F00036", "35"}});
    // A row of the listed kind with no package rows gives the setter an empty list, which raises
    // error 9 and ends the load with a message.
    EXPECT_FALSE(load(empty, d));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, kTitle);
    EXPECT_EQ(dialogs.boxes()[0].style, 48);
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral(" (9)")));
}

TEST_F(DeliveryLoad, failuresEndTheLoadWithTheirMessage)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"PODUsedUsed", true}});
    nlDeliveryData d;
    // No customer has this number, and the load reports that with a message box and false instead
    // of letting the error out.
    EXPECT_FALSE(load(addDelivery(c + 100), d));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, kTitle);

    // An item naming no column of the row.
    customer(c)->PrintOption()->Delivery()->GetUsed(0)->FieldName = QStringLiteral("F99999");
    EXPECT_FALSE(load(addDelivery(c), d));
    // The box of the first failure is still there, so this one is the second.
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_TRUE(dialogs.boxes()[1].text.endsWith(QStringLiteral(" (3265)")));
    // Taken back so that the unknown column does not also fail the loads below, which are about
    // the form number.
    customer(c)->PrintOption()->Delivery()->GetUsed(0)->FieldName.clear();

    // A form number that names no layout, or a layout without items: no current record.
    db->execute(QStringLiteral("INSERT INTO T_Report (IDReport, ReportName) VALUES (40, 'empty')"));
    // 99 has no row in T_Report, and 40 has the row just inserted but no items. Both have to fail
    // the same way.
    for (qint32 formNo : {99, 40}) {
        dialogs.clear();
        customer(c)->PrintOption()->setUnityFormNo(formNo);
        EXPECT_FALSE(load(addDelivery(c), d)) << formNo;
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].title, kTitle);
        EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral(" (3021)"))) << dialogs.boxes()[0].text.toStdString();
    }
    // Every delivered layout is found.
    for (qint32 formNo = 1; formNo <= 7; ++formNo) {
        dialogs.clear();
        customer(c)->PrintOption()->setUnityFormNo(formNo);
        EXPECT_TRUE(load(addDelivery(c), d)) << formNo;
        EXPECT_TRUE(dialogs.boxes().empty()) << formNo;
    }
}

TEST_F(DeliveryLoad, aSecondRowCarriesNothingOfTheFirst)
{
    const qint32 c = addCustomer(QStringLiteral("K01"), {{"Optional", 8192}});
    nlDeliveryData d;
    ASSERT_TRUE(load(addDelivery(c, {{"F00006", "A12"}, {"F00059", "2"}, {"F00016", "500"}, {"F00036", "3"}}), d));
    ASSERT_EQ(d.TaxationClass, 2);
    ASSERT_FALSE(d.QOR006.isEmpty());
    // Loads into the same record with Null in columns the first row had filled. A step skipped for
    // Null must leave the reset value there, not the first row's 2 and 500.
    ASSERT_TRUE(load(addDelivery(c, {{"F00059", QVariant()}, {"F00016", QVariant()}}), d));
    EXPECT_EQ(d.TaxationClass, 0);
    EXPECT_TRUE(d.OrderTotal().isZero());
    EXPECT_TRUE(d.AmountDelivery().isZero());
    // The bracketed texts of a row whose F00006 is Null are skipped, and empty.
    EXPECT_TRUE(d.QOR006.isEmpty() && d.QOR028.isEmpty());
}

TEST_F(DeliveryLoad, labelRunPackageCount)
{
    const qint32 c = addCustomer(QStringLiteral("K01"));
    const qint32 listed = addDelivery(c, {{"QuantityType", 3}, {"F00036", "35"}, {"F00159", " KEY1 "}});
    for (int i = 1; i <= 3; ++i)
        addPackage(listed, i, i * 5);
    nlDeliveryData d;
    // Counts through QTYFieldsSetEx, which the label run uses in place of a full load, and always
    // on the same d, so a value left from the row before would show up in the count.
    auto count = [&](qint32 id, bool priority) {
        auto rs = row(id);
        EXPECT_TRUE(d.QTYFieldsSetEx(*rs, priority));
        return d.PackageNumber;
    };
    EXPECT_EQ(count(listed, false), 3);
    EXPECT_EQ(d.QuantityType, qtPlural);
    EXPECT_EQ(d.AmountDelivery(), dec("35"));
    EXPECT_EQ(count(addDelivery(c, {{"QuantityType", 1}, {"F00036", "4"}}), false), 1);
    // A row without a package kind has no packages, whatever the row before it had.
    for (const QVariant &kind : {QVariant(), QVariant(0), QVariant(7)}) {
        // The listed row is counted first each time to leave a 3 behind; a kind of Null, 0 or 7
        // then has to bring the count down to 0.
        EXPECT_EQ(count(listed, false), 3);
        EXPECT_EQ(count(addDelivery(c, {{"QuantityType", kind}, {"F00036", "4"}}), false), 0) << kind.toString().toStdString();
    }

    // Rows taken in from order information have no delivered quantity: the Null is skipped without a
    // box, and the count starts from none, never from the quantity of the row counted before.
    struct NullDelivered {
        const char *what;
        QVariantMap cols;
        // One package is counted even with no quantity. Packages of 5 come to 0, because a Null
        // delivery leaves nothing to divide.
        qint32 packages;
    } nullRows[] = {
        {"one package, no quantity", {{"QuantityType", 1}, {"Quantity", QVariant()}}, 1},
        {"packages of 5 each", {{"QuantityType", 2}, {"Quantity", 5}}, 0},
        {"packages of no quantity", {{"QuantityType", 2}, {"Quantity", QVariant()}}, 0},
    };
    for (const auto &r : nullRows) {
        EXPECT_EQ(count(listed, false), 3) << r.what;
        QVariantMap cols = r.cols;
        cols.insert(QStringLiteral("F00036"), QVariant());
        EXPECT_EQ(count(addDelivery(c, cols), false), r.packages) << r.what;
        EXPECT_TRUE(d.AmountDelivery().isZero()) << r.what;
    }
    EXPECT_TRUE(dialogs.boxes().empty());

    customer(c)->PrintOption()->setUnityForm(true);
    // In the label run the one-sheet form normally has no packages of its own. It counts as one
    // only when SATO printing is enabled and the priority flag is passed; either alone gives 0.
    EXPECT_EQ(count(listed, true), 0);
    env->Printing()->Label()->setSATOEnabled(true);
    EXPECT_EQ(count(listed, true), 1);
    EXPECT_EQ(count(listed, false), 0);
    customer(c)->PrintOption()->setUnityForm(false);
    customer(c)->PrintOption()->Label()->setNonLabel(true);
    EXPECT_EQ(count(listed, false), 0);
    customer(c)->PrintOption()->Label()->setNonLabel(false);

    // 99999999.999 / 0.001 exceeds the 32-bit count, so the error 6 is caught and reported. The
    // message names the row by its F00159 key and states the largest count allowed.
    const qint32 huge = addDelivery(c, {{"QuantityType", 2}, {"Quantity", "0.001"}, {"F00036", "99999999.999"}, {"F00159", "K9"}});
    auto rs = row(huge);
    EXPECT_FALSE(d.QTYFieldsSetEx(*rs, false));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const QString text = dialogs.boxes()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral(" (6)\r\n\r\n納品ｷｰ番号 ： K9\r\n\r\n納入数量、入数、梱包数の値を確認してください\r\n"
                                             "梱包数の最大値は 2,147,483,647 です\r\n印刷を続行すると、再度同じ ｴﾗｰ が発生します")))
        << text.toStdString();
}
