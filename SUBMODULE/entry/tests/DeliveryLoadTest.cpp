// Loading a delivery row into the entry form.
#include "EntryFixture.h"
#include "SUBMODULE/entry/modDataInput.h"

#include <QDateTime>

namespace {
QVariant null() { return QVariant(); }
// The parse result is dereferenced without a test, so the literal must be a valid decimal number.
QVariant dec(const char *text) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(text))); }
}

TEST_F(EntryFixture, loadingShowsEveryFieldAsStoredAndLeavesTheFormUnchanged)
{
    const qint32 c = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    // The sub code gives the customer a second list entry, A100E, which is why the row below is
    // expected at index 1 and not at the main entry 0.
    addSubCode(c, 1, QStringLiteral("E"), QStringLiteral("East"));
    // Columns left out here matter as well: the row has no instructed quantity, no second date and
    // no package kind, and the expectations below show what the form puts in their place.
    const qint32 id = addRow(c, {{QStringLiteral("F00002"), QStringLiteral("9990")},
                                 {QStringLiteral("F00004"), QStringLiteral("A100E")},
                                 {QStringLiteral("F00005"), QStringLiteral("OWN9")},
                                 {QStringLiteral("F00007"), QStringLiteral("ORD-1")},
                                 {QStringLiteral("F00159"), QStringLiteral("KEY-1")},
                                 {QStringLiteral("F00262"), QStringLiteral("品名")},
                                 {QStringLiteral("F00031"), QDateTime(QDate(2005, 1, 2), QTime(0, 0))},
                                 {QStringLiteral("F00015"), dec("12.5")},
                                 {QStringLiteral("F00036"), dec("10")},
                                 {QStringLiteral("F00012"), QStringLiteral("KG")},
                                 {QStringLiteral("F00013"), dec("1234.5")},
                                 {QStringLiteral("F00057"), QStringLiteral("1")},
                                 {QStringLiteral("F00059"), QStringLiteral("9")},
                                 {QStringLiteral("F00164"), QStringLiteral("remark")}});
    openForm();
    LoadDeliveryRecord(*form, id);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(form->text(Fld::IDData), QString::number(id));
    EXPECT_EQ(form->list(Lst::Customer).index, 1);
    EXPECT_EQ(form->text(Fld::CustomCode), QStringLiteral("A100E"));
    EXPECT_EQ(form->text(Fld::MyCode), QStringLiteral("OWN9"));
    EXPECT_EQ(form->text(Fld::OrderNo), QStringLiteral("ORD-1"));
    EXPECT_EQ(form->text(Fld::PaymentKeyNo), QStringLiteral("KEY-1"));
    EXPECT_EQ(form->text(Fld::HinmeiK), QStringLiteral("品名"));
    EXPECT_EQ(form->text(Fld::Date0), QStringLiteral("20050102"));
    // A missing date stays empty, whereas a missing quantity, as in AmountIndicate below, is shown
    // as 0.
    EXPECT_EQ(form->text(Fld::Date1), QString());
    EXPECT_EQ(form->text(Fld::AmountOrder), QStringLiteral("12.5"));
    EXPECT_EQ(form->text(Fld::AmountIndicate), QStringLiteral("0"));
    EXPECT_EQ(form->text(Fld::AmountDelivery), QStringLiteral("10"));
    EXPECT_EQ(form->text(Fld::Unit), QStringLiteral("KG"));
    EXPECT_EQ(form->text(Fld::UnitPrice), QStringLiteral("1234.5"));
    EXPECT_TRUE(form->taxIncluded());
    EXPECT_EQ(chosenText(Lst::Taxation), QStringLiteral("9-消費税対象外"));
    EXPECT_EQ(form->text(Fld::MyRemarksA), QStringLiteral("remark"));
    EXPECT_EQ(form->caption(), QStringLiteral("[納品情報(2E)]"));
    // Without a stored package kind the form falls back to one package, whose quantity is the
    // delivered quantity of 10.
    EXPECT_EQ(form->packageOption(), OnePackage);
    EXPECT_EQ(form->text(Fld::Quantity), QStringLiteral("10"));
    // Loading fills the same fields that the user edits, so both change flags must be down again
    // afterwards; otherwise an untouched row would count as edited.
    EXPECT_FALSE(form->bChanged);
    EXPECT_FALSE(form->bChangedQTY);
}

TEST_F(EntryFixture, loadingShowsTheStoredCurrencyAndItsPrice)
{
    const qint32 c = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    // The stored code decides which price column is shown. With a Null or blank code the row is
    // yen and takes F00013, 100; with any other code in these rows, even an explicit JPY, it takes
    // F00282, whose padded 0000012.50000 appears as 12.5. Unlisted codes, including the lower-case
    // usd, stay as stored under the collective name. Tax class 5 is not in the list, so the
    // foreign currency makes it class 2.
    const struct { QVariant code; QVariant tax; QString shown; QString name; QString price; QString taxClass; } rows[] = {
        {null(), null(), QStringLiteral("JPY"), QStringLiteral("日本 円"), QStringLiteral("100"), QStringLiteral("1-課税")},
        {QStringLiteral("  "), null(), QStringLiteral("JPY"), QStringLiteral("日本 円"), QStringLiteral("100"), QStringLiteral("1-課税")},
        {QStringLiteral("USD"), null(), QStringLiteral("USD"), QStringLiteral("米 ﾄﾞﾙ"), QStringLiteral("12.5"), QStringLiteral("2-非課税")},
        {QStringLiteral("US"), QStringLiteral("5"), QStringLiteral("US"), QStringLiteral("その他"), QStringLiteral("12.5"), QStringLiteral("2-非課税")},
        {QStringLiteral("usd"), null(), QStringLiteral("usd"), QStringLiteral("その他"), QStringLiteral("12.5"), QStringLiteral("2-非課税")},
        {QStringLiteral("JPY"), QStringLiteral("3"), QStringLiteral("JPY"), QStringLiteral("日本 円"), QStringLiteral("12.5"), QStringLiteral("3-免税")},
        {QStringLiteral("ZZZ"), null(), QStringLiteral("ZZZ"), QStringLiteral("その他"), QStringLiteral("12.5"), QStringLiteral("2-非課税")},
    };
    // The ids keep the order of the rows, so one index serves both in the loop below.
    std::vector<qint32> ids;
    for (const auto &r : rows)
        ids.push_back(addRow(c, {{QStringLiteral("F00004"), QStringLiteral("A100")},
                                 {QStringLiteral("F00281"), r.code}, {QStringLiteral("F00059"), r.tax},
                                 {QStringLiteral("F00013"), dec("100")},
                                 {QStringLiteral("F00282"), QStringLiteral("0000012.50000")}}));
    openForm();
    for (size_t i = 0; i < ids.size(); ++i) {
        // One form loads all the rows in turn, so a currency, price or tax class left over from
        // the row before would show up as a mismatch.
        LoadDeliveryRecord(*form, ids[i]);
        const auto &r = rows[i];
        EXPECT_EQ(form->currencyText(), r.shown) << i;
        EXPECT_EQ(chosenText(Lst::CurrencyName), r.name) << i;
        EXPECT_EQ(form->text(Fld::UnitPrice), r.price) << i;
        EXPECT_EQ(chosenText(Lst::Taxation), r.taxClass) << i;
        EXPECT_FALSE(form->NotSeek);
        EXPECT_FALSE(form->hasChanges()) << i;
    }
}

TEST_F(EntryFixture, qorOptionLocksTheSupplierFieldsUntilARowIsLoadedWithoutIt)
{
    const qint32 c = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    const qint32 id = addRow(c, {{QStringLiteral("F00004"), QStringLiteral("A100")}});
    openForm();
    // The option is set only after the form is open, so the lock has to come from loading a row
    // and not from opening the form.
    env->setQorOption(true);
    LoadDeliveryRecord(*form, id);
    EXPECT_TRUE(form->supplierLocked());
    // Locking has three effects that must go together: the field refuses input, leaves the tab
    // order and takes the button colour.
    for (Fld f : {Fld::MyHCode, Fld::Date1, Fld::Date2, Fld::AmountDelivery, Fld::UnitPrice}) {
        EXPECT_TRUE(form->field(f).locked) << fieldDef(f).name;
        EXPECT_FALSE(form->field(f).tabStop) << fieldDef(f).name;
        EXPECT_EQ(form->field(f).background, Background::ButtonFace) << fieldDef(f).name;
    }
    EXPECT_TRUE(form->list(Lst::Currency).locked);
    EXPECT_TRUE(form->list(Lst::Taxation).locked);
    EXPECT_FALSE(form->taxTypeEnabled());
    // The remarks are outside the locked group and stay editable.
    EXPECT_FALSE(form->field(Fld::MyRemarksA).locked);

    // The same row is loaded again, so the option alone accounts for the difference; each effect
    // of the lock must be undone, not just the flag.
    env->setQorOption(false);
    LoadDeliveryRecord(*form, id);
    EXPECT_FALSE(form->supplierLocked());
    for (Fld f : {Fld::MyHCode, Fld::Date1, Fld::Date2, Fld::AmountDelivery, Fld::UnitPrice}) {
        EXPECT_FALSE(form->field(f).locked) << fieldDef(f).name;
        EXPECT_TRUE(form->field(f).tabStop) << fieldDef(f).name;
        EXPECT_EQ(form->field(f).background, Background::Window) << fieldDef(f).name;
    }
    EXPECT_FALSE(form->list(Lst::Currency).locked);
    EXPECT_TRUE(form->taxTypeEnabled());
}

TEST_F(EntryFixture, packageFrameAndListFollowTheRowAndItsCustomer)
{
    const qint32 plain = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    // Either of these two customer settings, POUnityForm or POLNonLabel, is enough to hide the
    // package frame for the customer's rows.
    const qint32 unity = addCustomer(QStringLiteral("B200"), QStringLiteral("Beta"), {{QStringLiteral("POUnityForm"), true}});
    const qint32 noLabel = addCustomer(QStringLiteral("C300"), QStringLiteral("Gamma"), {{QStringLiteral("POLNonLabel"), true}});
    // Each row delivers 60 in total; only the package kind and the stored package quantity vary.
    auto row = [this](qint32 c, const char *code, int kind, const char *qty) {
        return addRow(c, {{QStringLiteral("F00004"), QString::fromLatin1(code)}, {QStringLiteral("F00036"), dec("60")},
                          {QStringLiteral("QuantityType"), kind}, {QStringLiteral("Quantity"), dec(qty)}});
    };
    const qint32 three = row(plain, "A100", 3, "7");
    // The packages add up to the delivered 60. The stored quantity of 7 is deliberately unrelated,
    // to show that it is displayed as it is and not worked out from the list.
    addPackages(three, {10, 20, 30});
    const qint32 many = row(plain, "A100", 3, "7");
    QList<int> hundredTwenty;
    // Each package holds its own number as quantity, so a shifted or overwritten slot shows at
    // once.
    for (int i = 1; i <= 120; ++i)
        hundredTwenty << i;
    // The schema allows 100 packages; an older file may hold more.
    db->execute(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    addPackages(many, hundredTwenty);
    // The checks are switched on again at once, so the rows added after this are held to the
    // schema.
    db->execute(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
    const qint32 two = row(plain, "A100", 2, "15");
    const qint32 unityRow = row(unity, "B200", 2, "15");
    const qint32 noLabelRow = row(noLabel, "C300", 2, "15");
    // This row has no delivered quantity, so there is nothing to divide into packages: its frame
    // is expected to be visible but disabled.
    const qint32 zero = addRow(plain, {{QStringLiteral("F00004"), QStringLiteral("A100")}, {QStringLiteral("QuantityType"), 1}});
    openForm();

    LoadDeliveryRecord(*form, three);
    EXPECT_TRUE(form->quantityFrameVisible());
    EXPECT_TRUE(form->quantityFrameEnabled());
    EXPECT_EQ(form->packageOption(), PackageList);
    EXPECT_TRUE(form->packageButtonEnabled());
    EXPECT_FALSE(form->field(Fld::Quantity).enabled);
    EXPECT_EQ(form->text(Fld::Quantity), QStringLiteral("7"));
    // The list counts from 1: three packages fill slots 1 to 3, and slot 4 must be zero.
    EXPECT_EQ(form->PackageQuantities[1], Decimal(10));
    EXPECT_EQ(form->PackageQuantities[3], Decimal(30));
    EXPECT_TRUE(form->PackageQuantities[4].isZero());
    EXPECT_FALSE(form->hasChanges());

    LoadDeliveryRecord(*form, many);
    // Of the 120 packages the first 100 are kept in their places; the surplus must neither push
    // them along nor overwrite slot 1.
    EXPECT_EQ(form->PackageQuantities[100], Decimal(100));
    EXPECT_EQ(form->PackageQuantities[1], Decimal(1));

    LoadDeliveryRecord(*form, two);
    EXPECT_EQ(form->packageOption(), EqualPackages);
    EXPECT_TRUE(form->field(Fld::Quantity).enabled);
    EXPECT_EQ(form->text(Fld::Quantity), QStringLiteral("15"));
    // The previous row filled this slot with 1, so zero proves that loading a row of another kind
    // empties the list.
    EXPECT_TRUE(form->PackageQuantities[1].isZero());

    LoadDeliveryRecord(*form, unityRow);
    EXPECT_FALSE(form->quantityFrameVisible());
    LoadDeliveryRecord(*form, noLabelRow);
    EXPECT_FALSE(form->quantityFrameVisible());
    LoadDeliveryRecord(*form, zero);
    EXPECT_TRUE(form->quantityFrameVisible());
    EXPECT_FALSE(form->quantityFrameEnabled());

    // Without label printing the frame stays hidden and the list empty, even for kind 3.
    env->setLabelPrint(false);
    LoadDeliveryRecord(*form, three);
    EXPECT_FALSE(form->quantityFrameVisible());
    EXPECT_EQ(form->packageOption(), OnePackage);
    // With labels off the stored 7 is not shown either; the row is treated as if it had no package
    // data, and that replacement must not count as a change.
    EXPECT_EQ(form->text(Fld::Quantity), QStringLiteral("0"));
    EXPECT_TRUE(form->PackageQuantities[1].isZero());
    EXPECT_FALSE(form->hasChanges());
}

TEST_F(EntryFixture, aRowKeepsItsOwnCustomerOrNoneAtAll)
{
    const qint32 used = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    const qint32 unused = addCustomer(QStringLiteral("U500"), QStringLiteral("Old"), {{QStringLiteral("UnUsed"), true}});
    const qint32 usedRow = addRow(used, {{QStringLiteral("F00004"), QStringLiteral("A100")}});
    const qint32 unusedRow = addRow(unused, {{QStringLiteral("F00004"), QStringLiteral("U500X")}});
    // A customer code that a listed customer's code begins, but stored under a customer that is gone.
    const qint32 goneRow = addRow(9999, {{QStringLiteral("F00004"), QStringLiteral("A100")}});
    openForm();
    // Only the customer in use is offered at first; the unused one is left out until one of its
    // rows is loaded.
    ASSERT_EQ(form->list(Lst::Customer).entries.size(), 1u);

    LoadDeliveryRecord(*form, unusedRow);
    EXPECT_EQ(form->chosenData(Lst::Customer), unused);
    // The code stays exactly as stored, X included, although the customer itself is only U500.
    EXPECT_EQ(form->text(Fld::CustomCode), QStringLiteral("U500X"));
    EXPECT_TRUE(chosenText(Lst::Customer).startsWith(QStringLiteral("Old")));

    // The next row drops that entry again.
    LoadDeliveryRecord(*form, usedRow);
    EXPECT_EQ(form->list(Lst::Customer).entries.size(), 1u);
    EXPECT_EQ(form->chosenData(Lst::Customer), used);

    LoadDeliveryRecord(*form, goneRow);
    // The customer is found by its number, not by its code. Choosing Alpha because A100 matches
    // would quietly move the row to another customer, so nothing is chosen and the stored code
    // alone remains visible.
    EXPECT_EQ(form->list(Lst::Customer).index, -1);
    EXPECT_EQ(form->text(Fld::CustomCode), QStringLiteral("A100"));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(EntryFixture, aRowThatNoLongerExistsIsReportedAndNothingOfThePreviousRowStays)
{
    const qint32 c = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    // Customer, order number and data kind are filled so that each would leave a visible trace if
    // the form were not cleared.
    const qint32 id = addRow(c, {{QStringLiteral("F00004"), QStringLiteral("A100")},
                                 {QStringLiteral("F00007"), QStringLiteral("ORD-1")}, {QStringLiteral("F00002"), QStringLiteral("0703")}});
    openForm();
    LoadDeliveryRecord(*form, id);
    // Deleting the row behind the open form imitates another user; the second load then asks for a
    // key that has just been shown.
    db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {id});
    LoadDeliveryRecord(*form, id);
    // An assertion that stops the test, because the next lines read the first box and would go out
    // of range without one.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除しました (3021)"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("納品ﾃﾞｰﾀの入力"));
    // The row number must go too, or the emptied form would still point at the deleted row.
    EXPECT_EQ(form->text(Fld::IDData), QString());
    EXPECT_EQ(form->text(Fld::OrderNo), QString());
    EXPECT_EQ(form->list(Lst::Customer).index, -1);
    // The caption returns to the one used for a Null data kind, in place of the delivery
    // instruction caption of kind 0703.
    EXPECT_EQ(form->caption(), QStringLiteral("[手入力]"));
    EXPECT_FALSE(form->hasChanges());
}
