// The entry form's state: its lists, the checks of its fields and the handling that follows them.
#include "EntryFixture.h"
#include "SUBMODULE/entry/modDataInput.h"

namespace {
// Style of the boxes that refuse a field's content; the clash of currency and price is shown with
// the information style instead.
constexpr int Exclamation = vbmsg::vbOKOnly | vbmsg::vbExclamation;
}

// A list of own codes needs both the switch and the company code "*". Here the code is OWN001, so
// the added branch is ignored and the list holds one entry, disabled.
TEST_F(EntryFixture, oneOwnCodeDisablesTheListAndShowsTheCompany)
{
    env->setMultiCode(true);   // switched on, but the company code is not "*"
    env->MultiCodes()->Add(QString(), QStringLiteral("Branch"), QStringLiteral("BR1"));
    openForm();
    const ListState &own = form->list(Lst::MyCodes);
    EXPECT_FALSE(own.enabled);
    ASSERT_EQ(own.entries.size(), 1u);
    EXPECT_EQ(form->text(Fld::MyCode), QStringLiteral("OWN001"));
    EXPECT_EQ(form->text(Fld::MyNameFix), QStringLiteral("Own Works"));
    EXPECT_EQ(form->lngResult, 7);
    EXPECT_EQ(form->caption(), QStringLiteral("[手入力]"));
    EXPECT_TRUE(form->quantityFrameVisible());
}

TEST_F(EntryFixture, severalOwnCodesFollowTheCodeByItsName)
{
    // The switch, the "*" and the codes are all set before openForm, since the list is filled
    // while the form opens.
    env->setMultiCode(true);
    env->setMyCompanyCode(QStringLiteral("*"));
    env->MultiCodes()->Add(QString(), QStringLiteral("ABC"), QStringLiteral("M10"));
    env->MultiCodes()->Add(QString(), QStringLiteral("ABCD"), QStringLiteral("M20"));
    openForm();
    // A reference to the form's live state, so the later index checks see each change without
    // fetching the list again.
    const ListState &own = form->list(Lst::MyCodes);
    EXPECT_TRUE(own.enabled);
    // The company itself takes place 0, followed by ABC at 1 and ABCD at 2 in the order they were
    // added.
    ASSERT_EQ(own.entries.size(), 3u);
    EXPECT_EQ(form->text(Fld::MyCode), QStringLiteral("*"));

    form->choose(Lst::MyCodes, 2);
    EXPECT_EQ(form->text(Fld::MyCode), QStringLiteral("M20"));
    EXPECT_EQ(form->text(Fld::MyNameFix), QStringLiteral("ABCD"));
    EXPECT_EQ(own.index, 2);

    // Written as a loaded row writes it: the entry follows by name.
    form->setText(Fld::MyCode, QStringLiteral("M10X"));
    EXPECT_EQ(form->text(Fld::MyNameFix), QStringLiteral("ABC"));
    EXPECT_EQ(own.index, 1);
    // A code that fits nothing falls back to the company's name and place 0, but the field keeps
    // Z9; the fallback must not overwrite what a loaded row holds with "*".
    form->setText(Fld::MyCode, QStringLiteral("Z9"));
    EXPECT_EQ(form->text(Fld::MyNameFix), QStringLiteral("Own Works"));
    EXPECT_EQ(own.index, 0);
    EXPECT_EQ(form->text(Fld::MyCode), QStringLiteral("Z9"));
}

// The same two names as above in the opposite order, which matters because the entry is found by
// the beginning of its text.
TEST_F(EntryFixture, ownCodeListedAfterALongerNameChoosesTheFirstThatBeginsWithIt)
{
    env->setMultiCode(true);
    env->setMyCompanyCode(QStringLiteral("*"));
    env->MultiCodes()->Add(QString(), QStringLiteral("ABCD"), QStringLiteral("M20"));
    env->MultiCodes()->Add(QString(), QStringLiteral("ABC"), QStringLiteral("M10"));
    openForm();
    // M10 belongs to ABC at place 2, but the search for a text beginning with "ABC" already stops
    // at ABCD at place 1. The code field is checked as well: it must stay M10 and not take M20
    // from the entry chosen.
    form->setText(Fld::MyCode, QStringLiteral("M10"));
    EXPECT_EQ(form->list(Lst::MyCodes).index, 1);   // "ABCD..." begins with "ABC"
    EXPECT_EQ(form->text(Fld::MyCode), QStringLiteral("M10"));
}

TEST_F(EntryFixture, ordererListHoldsCustomersInUseFollowedByTheirSubCodes)
{
    const qint32 a = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    addSubCode(a, 1, QStringLiteral("E"), QStringLiteral("East"));
    // A customer marked unused drops out together with its sub code, which leaves three entries:
    // Alpha, Alpha East and Beta.
    const qint32 u = addCustomer(QStringLiteral("U500"), QStringLiteral("Unused"), {{QStringLiteral("UnUsed"), true}});
    addSubCode(u, 1, QStringLiteral("X"), QStringLiteral("Gone"));
    const qint32 b = addCustomer(QStringLiteral("B200"), QStringLiteral("Beta"));
    openForm();
    const ListState &c = form->list(Lst::Customer);
    ASSERT_EQ(c.entries.size(), 3u);
    EXPECT_EQ(c.entries[0].text, ordererEntryText(QStringLiteral("Alpha"), QStringLiteral("A100")));
    // Names are joined with a space but codes without one: A100 and E give A100E.
    EXPECT_EQ(c.entries[1].text, ordererEntryText(QStringLiteral("Alpha East"), QStringLiteral("A100E")));
    // A sub code's entry carries the id of its customer, so both Alpha entries lead to the same
    // customer.
    EXPECT_EQ(c.entries[1].data, a);
    EXPECT_EQ(c.entries[2].data, b);

    // The rows build on each other: C300 expects place 2 only because B200 was chosen just before.
    // A100W has no entry of its own and falls back to its customer A100, and the code field then
    // shows A100 without the W.
    const struct { QString code; int index; QString shown; } rows[] = {
        {QStringLiteral("A100E"), 1, QStringLiteral("A100E")},
        {QStringLiteral("A100W"), 0, QStringLiteral("A100")},
        {QStringLiteral("B200"), 2, QStringLiteral("B200")},
        {QStringLiteral("C300"), 2, QStringLiteral("B200")},   // no entry fits: the choice stays
    };
    for (const auto &r : rows) {
        SelectComboByCode(*form, Lst::Customer, r.code);
        EXPECT_EQ(c.index, r.index) << r.code.toStdString();
        EXPECT_EQ(form->text(Fld::CustomCode), r.shown) << r.code.toStdString();
    }
}

TEST_F(EntryFixture, currencyTypeAheadCompletesAndNamesTheCode)
{
    openForm();
    // One typed letter is completed to USD and the added part, two characters from position 1, is
    // left selected so that further typing overwrites it.
    form->typeCurrency(QStringLiteral("U"), 1);
    EXPECT_EQ(form->currencyText(), QStringLiteral("USD"));
    EXPECT_EQ(form->currencySelectionStart(), 1);
    EXPECT_EQ(form->currencySelectionLength(), 2);
    EXPECT_EQ(chosenText(Lst::CurrencyName), QStringLiteral("米 ﾄﾞﾙ"));
    // Typing on replaces the selected completion.
    form->typeCurrency(QStringLiteral("UX"), 2);
    EXPECT_EQ(form->currencyText(), QStringLiteral("UX"));
    EXPECT_EQ(form->list(Lst::Currency).index, -1);
    EXPECT_EQ(chosenText(Lst::CurrencyName), QStringLiteral("その他"));
    EXPECT_TRUE(form->bChanged);
    // Choosing from the list names the code of the same place.
    form->choose(Lst::Currency, 9);
    EXPECT_EQ(form->currencyText(), QStringLiteral("SGD"));
    EXPECT_EQ(chosenText(Lst::CurrencyName), QStringLiteral("ｼﾝｶﾞﾎﾟｰﾙ ﾄﾞﾙ"));
}

TEST_F(EntryFixture, currencyLeaveChecks)
{
    openForm();
    // An empty code becomes JPY. With JPY the unit price is checked too: 12.34567 is rounded to
    // 12.346, and 1000000000 is refused with two boxes. A leading space makes " JPY" a different
    // code, so the same price passes unchecked. A typed "?" is valid in itself, so the check must
    // tell it from a character that merely converts to "?". Unlike the half-width fields, this one
    // accepts あ.
    const struct { QString code; QString price; bool ok; QString after; QString priceAfter; int boxes; } rows[] = {
        {QString(), QStringLiteral("5"), true, QStringLiteral("JPY"), QStringLiteral("5"), 0},
        {QStringLiteral("ABCD"), QStringLiteral("5"), false, QStringLiteral("ABCD"), QStringLiteral("5"), 1},
        {QStringLiteral("あ"), QStringLiteral("5"), true, QStringLiteral("あ"), QStringLiteral("5"), 0},
        // No Shift-JIS code: it would be stored and exported as "?".
        {QStringLiteral("é"), QStringLiteral("5"), false, QStringLiteral("é"), QStringLiteral("5"), 1},
        {QStringLiteral("U–D"), QStringLiteral("5"), false, QStringLiteral("U–D"), QStringLiteral("5"), 1},
        {QStringLiteral("😀"), QStringLiteral("5"), false, QStringLiteral("😀"), QStringLiteral("5"), 1},
        {QStringLiteral("U?D"), QStringLiteral("5"), true, QStringLiteral("U?D"), QStringLiteral("5"), 0},
        {QStringLiteral("ﾄﾞ"), QStringLiteral("5"), true, QStringLiteral("ﾄﾞ"), QStringLiteral("5"), 0},
        {QStringLiteral("JPY"), QStringLiteral("12.34567"), true, QStringLiteral("JPY"), QStringLiteral("12.346"), 0},
        {QStringLiteral("JPY"), QStringLiteral("1000000000"), false, QStringLiteral("JPY"), QStringLiteral("1000000000"), 2},
        {QStringLiteral(" JPY"), QStringLiteral("1000000000"), true, QStringLiteral(" JPY"), QStringLiteral("1000000000"), 0},
    };
    // Leaves the currency code holding exactly the given text.
    const auto leaveWith = [this](const QString &code) {
        // NotSeek holds back the completion so that the field contains exactly the given text; it
        // is released before the check. Boxes are cleared last, so only those of validateCurrency
        // are counted.
        form->NotSeek = true;
        form->typeCurrency(code, int(code.size()));
        form->NotSeek = false;
        dialogs.clear();
        return form->validateCurrency();
    };
    for (const auto &r : rows) {
        // The price has to be set before the code is left, because validateCurrency may read and
        // rewrite it.
        form->setText(Fld::UnitPrice, r.price);
        EXPECT_EQ(leaveWith(r.code), r.ok) << r.code.toStdString();
        EXPECT_EQ(form->currencyText(), r.after) << r.code.toStdString();
        EXPECT_EQ(form->text(Fld::UnitPrice), r.priceAfter) << r.code.toStdString();
        ASSERT_EQ(int(dialogs.boxes().size()), r.boxes) << r.code.toStdString();
    }
    // The boxes of the last refusal: the price's own, then the currency's.
    EXPECT_FALSE(leaveWith(QStringLiteral("JPY")));
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("[単価] - 入力ﾁｪｯｸ"));
    EXPECT_EQ(dialogs.boxes()[1].text,
              QStringLiteral("通貨を「日本円」に変更する場合は、\r\n単価を変更してから、通貨ｺｰﾄﾞを指定してください"));
    EXPECT_EQ(dialogs.boxes()[1].style, vbmsg::vbOKOnly | vbmsg::vbInformation);
    EXPECT_EQ(dialogs.boxes()[1].title, QStringLiteral("通貨ｺｰﾄﾞ & 単価 ﾁｪｯｸ..."));
    // Too long, and a character without a code (the half-width fields' message, quoting 3 places).
    const struct { QString code, text, title; } refusals[] = {
        {QStringLiteral("ABCD"), QStringLiteral("通貨 ｺｰﾄﾞ には、半角 3 文字まで入力可能です"), QStringLiteral("通貨ｺｰﾄﾞ ﾁｪｯｸ...")},
        {QStringLiteral("é"), QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 3 桁です"), QStringLiteral("入力ﾁｪｯｸ - 半角項目")},
    };
    for (const auto &r : refusals) {
        EXPECT_FALSE(leaveWith(r.code)) << r.code.toStdString();
        ASSERT_EQ(dialogs.boxes().size(), 1u) << r.code.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].text, r.text);
        EXPECT_EQ(dialogs.boxes()[0].style, Exclamation);
        EXPECT_EQ(dialogs.boxes()[0].title, r.title);
    }
}

TEST_F(EntryFixture, fieldChecksNormaliseOrRefuseWithTheirMessages)
{
    openForm();
    // Narrowing is written back even when the field is refused, as AB山 shows, while " Café" and
    // "1–2" keep their text. HinmeiK works the other way and widens abc. A six-digit date gets the
    // century 20, so 500101 becomes 20500101; seven digits are refused, and an empty date is
    // allowed.
    const struct { Fld f; QString in; bool ok; QString out; QString title; } rows[] = {
        {Fld::OrderNo, QStringLiteral("ＡＢＣ "), true, QStringLiteral("ABC"), QString()},
        {Fld::OrderNo, QStringLiteral("ＡＢ山"), false, QStringLiteral("AB山"), QStringLiteral("入力ﾁｪｯｸ - 半角項目")},
        {Fld::OrderNo, QStringLiteral(" ORD-1"), true, QStringLiteral("ORD-1"), QString()},
        {Fld::PaymentKeyNo, QStringLiteral("　KEY-1"), true, QStringLiteral("KEY-1"), QString()},
        {Fld::HinmeiA, QStringLiteral(" Café"), false, QStringLiteral(" Café"), QStringLiteral("入力ﾁｪｯｸ - 半角項目")},
        {Fld::CustomRemarksA, QStringLiteral("1–2"), false, QStringLiteral("1–2"), QStringLiteral("入力ﾁｪｯｸ - 半角項目")},
        {Fld::HinmeiK, QStringLiteral("abc"), true, QStringLiteral("ａｂｃ"), QString()},
        {Fld::Unit, QStringLiteral("ＫＧ"), true, QStringLiteral("KG"), QString()},
        {Fld::UnitPrice, QStringLiteral("1234.5678"), true, QStringLiteral("1234.568"), QString()},
        {Fld::UnitPrice, QStringLiteral("1000000000"), false, QStringLiteral("1000000000"), QStringLiteral("[単価] - 入力ﾁｪｯｸ")},
        {Fld::Date0, QStringLiteral("500101"), true, QStringLiteral("20500101"), QString()},
        {Fld::Date0, QStringLiteral("2005011"), false, QStringLiteral("2005011"), QStringLiteral("日付入力ﾁｪｯｸ")},
        {Fld::Date0, QString(), true, QString(), QString()},
    };
    for (const auto &r : rows) {
        form->setText(r.f, r.in);
        // Cleared after the text is set, so the boxes counted below come from validate alone.
        dialogs.clear();
        EXPECT_EQ(form->validate(r.f), r.ok) << r.in.toStdString();
        EXPECT_EQ(form->text(r.f), r.out) << r.in.toStdString();
        if (r.ok) {
            EXPECT_TRUE(dialogs.boxes().empty()) << r.in.toStdString();
        } else {
            // A refusal must show exactly one box; a second one would mean that two checks
            // answered for the same field.
            ASSERT_EQ(dialogs.boxes().size(), 1u) << r.in.toStdString();
            EXPECT_EQ(dialogs.boxes()[0].style, Exclamation);
            EXPECT_EQ(dialogs.boxes()[0].title, r.title);
        }
    }
    EXPECT_EQ(dialogs.beeps(), 0);
}

TEST_F(EntryFixture, quantityCheckRunsOnlyOnAChangedFormAndBeepsWhenClamped)
{
    openForm();
    form->setText(Fld::AmountOrder, QStringLiteral("12.50"));
    // Cleared after setText, so the flag is certainly false when validate runs; the text then
    // stays 12.50 without being normalised.
    form->bChanged = false;
    EXPECT_TRUE(form->validate(Fld::AmountOrder));
    EXPECT_EQ(form->text(Fld::AmountOrder), QStringLiteral("12.50"));
    form->bChanged = true;
    EXPECT_TRUE(form->validate(Fld::AmountOrder));
    EXPECT_EQ(form->text(Fld::AmountOrder), QStringLiteral("12.5"));
    // A quantity above the maximum is cut to 999999999.999 with a beep, and validate still returns
    // true. The unit price treats the same input differently and refuses it with a box.
    form->setText(Fld::AmountOrder, QStringLiteral("1000000000"));
    EXPECT_TRUE(form->validate(Fld::AmountOrder));
    EXPECT_EQ(form->text(Fld::AmountOrder), QStringLiteral("999999999.999"));
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(EntryFixture, deliveredQuantityCarriesThePackageSettingsAlong)
{
    openForm();
    // Each row lowers the delivered quantity from 20 to 10. A single package follows it to 10.
    // Equal packages stay while one package holds no more than the delivery, so 4 remains although
    // 10 is no multiple of 4, but 12 and 0 turn into one package of 10. An individual list is
    // given up in favour of one package, since its sizes no longer add up.
    const struct { int option; QString perPackage; QString delivered; int optionAfter; QString perPackageAfter; } rows[] = {
        {OnePackage, QStringLiteral("5"), QStringLiteral("10"), OnePackage, QStringLiteral("10")},
        {EqualPackages, QStringLiteral("12"), QStringLiteral("10"), OnePackage, QStringLiteral("10")},
        {EqualPackages, QStringLiteral("0"), QStringLiteral("10"), OnePackage, QStringLiteral("10")},
        {EqualPackages, QStringLiteral("4"), QStringLiteral("10"), EqualPackages, QStringLiteral("4")},
        {PackageList, QStringLiteral("4"), QStringLiteral("10"), OnePackage, QStringLiteral("10")},
    };
    for (const auto &r : rows) {
        // The starting 20 is above every package size in the table, and being above zero it keeps
        // the package frame enabled while the option is chosen.
        form->setText(Fld::AmountDelivery, QStringLiteral("20"));
        form->choosePackageOption(r.option);
        form->setText(Fld::Quantity, r.perPackage);
        // Reset after the preparing writes, so that only the next write counts as the user's
        // change; after validate the flag is false again.
        form->bChangedAmount = false;               // the field receives the focus
        form->setText(Fld::AmountDelivery, r.delivered);
        EXPECT_TRUE(form->validate(Fld::AmountDelivery));
        EXPECT_EQ(form->packageOption(), r.optionAfter) << r.option;
        EXPECT_EQ(form->text(Fld::Quantity), r.perPackageAfter) << r.option;
        EXPECT_FALSE(form->bChangedAmount);
    }
    // Option 3 starts its list with the whole delivered quantity; option 1 empties it.
    form->setText(Fld::AmountDelivery, QStringLiteral("12"));
    form->choosePackageOption(PackageList);
    // The list counts from 1, so index 1 is the first package.
    EXPECT_EQ(form->PackageQuantities[1], Decimal(12));
    EXPECT_TRUE(form->packageButtonEnabled());
    // In list mode the sizes come from the list, so the single size field is locked and the button
    // to the list is enabled.
    EXPECT_FALSE(form->field(Fld::Quantity).enabled);
    form->choosePackageOption(OnePackage);
    EXPECT_TRUE(form->PackageQuantities[1].isZero());
    // A delivered quantity of 0 disables the frame.
    form->setText(Fld::AmountDelivery, QStringLiteral("0"));
    EXPECT_FALSE(form->quantityFrameEnabled());
    // Any amount above zero enables the frame again, not just a whole unit.
    form->setText(Fld::AmountDelivery, QStringLiteral("0.5"));
    EXPECT_TRUE(form->quantityFrameEnabled());
}

TEST_F(EntryFixture, packageQuantityCheckFallsBackToTheDeliveredQuantity)
{
    openForm();
    form->setText(Fld::AmountDelivery, QStringLiteral("12"));
    form->choosePackageOption(EqualPackages);
    // The size is rounded first, so 4.0004 becomes 4 and equal packages remain. Zero, or more than
    // the 12 delivered, cannot describe equal packages; both are replaced by one package of 12.
    const struct { QString in; QString out; int option; } rows[] = {
        {QStringLiteral("4.0004"), QStringLiteral("4"), EqualPackages},
        {QStringLiteral("0"), QStringLiteral("12"), OnePackage},
        {QStringLiteral("15"), QStringLiteral("12"), OnePackage},
    };
    for (const auto &r : rows) {
        // Chosen again on each pass, because a fallback in the row before leaves the option at
        // OnePackage.
        form->choosePackageOption(EqualPackages);
        form->setText(Fld::Quantity, r.in);
        // The check corrects the input and lets the user leave the field, so it returns true even
        // for 0 and 15.
        EXPECT_TRUE(form->validate(Fld::Quantity));
        EXPECT_EQ(form->text(Fld::Quantity), r.out);
        EXPECT_EQ(form->packageOption(), r.option);
    }
}

TEST_F(EntryFixture, shipmentAndDeliveryDatesCorrectEachOther)
{
    openForm();
    const QString conflict = QStringLiteral("出荷日と納入日の日付が矛盾しているため自動修正します");
    // The date being left wins and the other one moves to it. Shipping on 20050110 pushes a
    // delivery on 20050105 to the 10th; a delivery typed as 050101 becomes 20050101 and pulls the
    // shipment back to that day. An empty counterpart is not filled in. In the last row Date1
    // still holds 20050110 from the row before, later than Date2, but leaving Date0 does not set
    // off the comparison.
    const struct { Fld f; QString typed; Fld other; QString otherBefore; QString otherAfter; bool box; } rows[] = {
        {Fld::Date1, QStringLiteral("20050110"), Fld::Date2, QStringLiteral("20050105"), QStringLiteral("20050110"), true},
        {Fld::Date2, QStringLiteral("050101"), Fld::Date1, QStringLiteral("20050110"), QStringLiteral("20050101"), true},
        {Fld::Date1, QStringLiteral("20050101"), Fld::Date2, QStringLiteral("20050105"), QStringLiteral("20050105"), false},
        {Fld::Date1, QStringLiteral("20050110"), Fld::Date2, QString(), QString(), false},
        {Fld::Date0, QStringLiteral("20050110"), Fld::Date2, QStringLiteral("20050105"), QStringLiteral("20050105"), false},
    };
    for (const auto &r : rows) {
        form->setText(r.other, r.otherBefore);
        form->setText(r.f, r.typed);
        dialogs.clear();
        // A conflict is repaired and not refused, so validate returns true with or without the
        // box.
        EXPECT_TRUE(form->validate(r.f));
        EXPECT_EQ(form->text(r.other), r.otherAfter) << r.typed.toStdString();
        ASSERT_EQ(dialogs.boxes().size(), r.box ? 1u : 0u) << r.typed.toStdString();
        if (r.box) {
            EXPECT_EQ(dialogs.boxes()[0].text, conflict);
            EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("日付入力ﾁｪｯｸ"));
        }
    }
}
