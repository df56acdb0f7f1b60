// The entry window over its state, headless: what the user types reaches the state through the
// key filters, a refused check keeps the focus, and the state shows on the widgets.
#include "EntryFixture.h"
#include "SUBMODULE/entry/frmData.h"
#include "platform/ui/FieldValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QApplication>
#include <QTest>

class EntryWindow : public EntryFixture {
protected:
    // Opens the window over the fixture's database. Rows a test wants to see in the customer list
    // must be added before this call, since the list is filled here.
    void openWindow()
    {
        customs = std::make_shared<nlCustoms>();
        customs->setDbNalo(db);
        setEntryCustoms(customs);
        window = std::make_unique<frmData>();
        FillCustomerCombo(window->state());
        window->show();
        window->activateWindow();
        // Qt gives keyboard focus only within the active window, so typing and focus checks have
        // to wait for the activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window goes first, while what the base fixture set up still exists.
        window.reset();
        EntryFixture::TearDown();
    }
    // Sends real key events one by one, so the text passes the field's key handling, which setText
    // on the state would skip.
    void typeInto(QWidget *w, const QString &keys)
    {
        w->setFocus();
        QTest::keyClicks(w, keys);
    }
    std::unique_ptr<frmData> window;
};

TEST_F(EntryWindow, typedKeysPassTheFieldsFiltersAndReachTheState)
{
    openWindow();
    EntryForm &st = window->state();
    // The order-level fields are locked until editing is enabled.
    st.enableEditing(true);
    typeInto(window->box(Fld::Unit), QStringLiteral("abc"));
    EXPECT_EQ(window->box(Fld::Unit)->text(), QStringLiteral("ABC"));
    EXPECT_EQ(st.text(Fld::Unit), QStringLiteral("ABC"));
    EXPECT_TRUE(st.bChanged);

    // The minus sign and the comma are dropped with a beep each, and the remaining keys give 12.5.
    typeInto(window->box(Fld::UnitPrice), QStringLiteral("-1,2.5"));
    EXPECT_EQ(st.text(Fld::UnitPrice), QStringLiteral("12.5"));
    typeInto(window->box(Fld::Date0), QStringLiteral("2005.0101"));
    EXPECT_EQ(st.text(Fld::Date0), QStringLiteral("20050101"));
    // Counted over all three fields: two beeps from the price, one from the point in the date,
    // none from the letters that were only turned into capitals.
    EXPECT_EQ(dialogs.beeps(), 3);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(EntryWindow, currencyTypeAheadShowsTheCompletionSelected)
{
    openWindow();
    QLineEdit *code = window->combo(Lst::Currency)->lineEdit();
    code->setFocus();
    // With everything selected, the first key replaces the code shown so far.
    code->selectAll();
    // The "u" becomes a capital and is completed to USD. The added "SD" stays selected, so the
    // next key overwrites it.
    QTest::keyClicks(code, QStringLiteral("u"));
    EXPECT_EQ(code->text(), QStringLiteral("USD"));
    EXPECT_EQ(code->selectedText(), QStringLiteral("SD"));
    EXPECT_EQ(window->combo(Lst::CurrencyName)->currentText(), QStringLiteral("米 ﾄﾞﾙ"));
    // The "x" replaces the selected "SD" and gives UX, not USDX. No currency begins that way, so
    // the text stays as typed and the name changes to the entry for others.
    QTest::keyClicks(code, QStringLiteral("x"));
    EXPECT_EQ(code->text(), QStringLiteral("UX"));
    EXPECT_EQ(window->combo(Lst::CurrencyName)->currentText(), QStringLiteral("その他"));
}

TEST_F(EntryWindow, aRefusedLeaveKeepsTheFocusInTheField)
{
    openWindow();
    window->state().enableEditing(true);
    QLineEdit *order = window->box(Fld::OrderNo);
    order->setFocus();
    // Set through the state because the test needs full-width characters in the field without key
    // events.
    window->state().setText(Fld::OrderNo, QStringLiteral("ＡＢ山"));
    window->box(Fld::PaymentKeyNo)->setFocus();
    // Lets work queued by the focus change run before the message and the focus are looked at.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 23 桁です"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("入力ﾁｪｯｸ - 半角項目"));
    EXPECT_TRUE(order->hasFocus());
    // The text is converted even though it is refused: the full-width letters become AB, while 山
    // has no half-width form and causes the refusal.
    EXPECT_EQ(order->text(), QStringLiteral("AB山"));

    // Corrected, the focus goes on.
    window->state().setText(Fld::OrderNo, QStringLiteral("ＡＢ"));
    window->box(Fld::PaymentKeyNo)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->box(Fld::PaymentKeyNo)->hasFocus());
    EXPECT_EQ(order->text(), QStringLiteral("AB"));
    // Still the one message from the first attempt; the corrected text raised none.
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

TEST_F(EntryWindow, tabOrderFollowsTheFieldTableAndSkipsLockedFields)
{
    openWindow();
    window->state().enableEditing(true);
    // The starting point, so the list below begins with the field after it.
    window->combo(Lst::Customer)->setFocus();
    const QStringList expected = {
        QStringLiteral("txtOrderNo"), QStringLiteral("txtPaymentKeyNo"), QStringLiteral("txtTantoA"),
        QStringLiteral("txtTantoK"), QStringLiteral("txtKensa"), QStringLiteral("txtPlaceC"),
        QStringLiteral("txtPlaceA"), QStringLiteral("txtPlaceK"), QStringLiteral("txtHCode"),
        QStringLiteral("txtMyHCode"), QStringLiteral("txtHinmeiA"), QStringLiteral("txtHinmeiK"),
        QStringLiteral("txtDate0"), QStringLiteral("txtDate1"), QStringLiteral("txtDate2"),
        QStringLiteral("txtAmountOrder"), QStringLiteral("txtAmountIndicate"), QStringLiteral("txtAmountDelivery"),
        QStringLiteral("txtUnit"), QStringLiteral("txtUnitPrice"), QStringLiteral("chkTaxType"),
        QStringLiteral("cobCurrency"), QStringLiteral("cobTaxation")};
    // cobMyCodes is disabled with one own code.
    for (const QString &name : expected) {
        // The key goes to whichever widget has the focus now, so each step continues from the
        // last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        // Climbs to the nearest parent named with a leading c or t, the prefixes used in the list
        // above, and stops at the top if there is none.
        while (w && !w->objectName().startsWith(u'c') && !w->objectName().startsWith(u't') && w->parentWidget())
            w = w->parentWidget();   // the currency box's line edit stands for its combo box
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), name);
    }
    // Locked again, the order-level fields are left out.
    window->state().enableEditing(false);
    // Two steps are enough: with the fields unlocked, txtHinmeiA, txtHinmeiK and txtDate0 came
    // between txtMyHCode and txtDate1, and now all three are passed over.
    window->box(Fld::HCode)->setFocus();
    QTest::keyClick(window->box(Fld::HCode), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("txtMyHCode"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("txtDate1"));
}

TEST_F(EntryWindow, aLoadedRowShowsOnTheWidgets)
{
    // Added before the window opens, because openWindow fills the customer list that the loaded
    // row has to be found in.
    const qint32 c = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
    const qint32 id = addRow(c, {{QStringLiteral("F00004"), QStringLiteral("A100")}, {QStringLiteral("F00002"), QStringLiteral("0703")},
                                 {QStringLiteral("F00007"), QStringLiteral("ORD-9")}, {QStringLiteral("F00281"), QStringLiteral("US")},
                                 {QStringLiteral("F00057"), QStringLiteral("1")}, {QStringLiteral("QuantityType"), 2},
                                 {QStringLiteral("F00036"), QVariant::fromValue(Decimal(12))},
                                 {QStringLiteral("Quantity"), QVariant::fromValue(Decimal(4))}});
    openWindow();
    env->setQorOption(true);
    LoadDeliveryRecord(window->state(), id);
    EXPECT_EQ(window->infoLabel()->text(), QStringLiteral("[納入指示情報]"));
    EXPECT_EQ(window->box(Fld::OrderNo)->text(), QStringLiteral("ORD-9"));
    EXPECT_TRUE(window->box(Fld::OrderNo)->isReadOnly());
    EXPECT_TRUE(window->combo(Lst::Customer)->currentText().startsWith(QStringLiteral("Alpha")));
    // A loaded code is shown as stored. It is not completed to USD as a typed one would be, so the
    // name is again the entry for others.
    EXPECT_EQ(window->combo(Lst::Currency)->lineEdit()->text(), QStringLiteral("US"));
    EXPECT_EQ(window->combo(Lst::CurrencyName)->currentText(), QStringLiteral("その他"));
    EXPECT_TRUE(window->taxType()->isChecked());
    EXPECT_FALSE(window->taxType()->isEnabled());
    EXPECT_TRUE(window->box(Fld::UnitPrice)->isReadOnly());
    // The row's QuantityType of 2 selects the option with the same number.
    EXPECT_TRUE(window->option(2)->isChecked());
    EXPECT_TRUE(window->quantityFrame()->isVisible());
    EXPECT_EQ(window->box(Fld::Quantity)->text(), QStringLiteral("4"));
    // The package quantity stays open for input although the order number and the unit price of
    // the same row are locked.
    EXPECT_TRUE(window->box(Fld::Quantity)->isEnabled());
    // Stops the test here if the count differs, before entries 3 and 0 are read.
    ASSERT_EQ(window->supplierLabels().size(), 7u);
    EXPECT_EQ(window->supplierLabels()[3]->text(), QStringLiteral("納入数量"));
    EXPECT_EQ(window->supplierLabels()[0]->palette().color(QPalette::WindowText),
              window->palette().color(QPalette::WindowText));
    // A click on the locked tax class changes nothing.
    QTest::mouseClick(window->combo(Lst::Taxation), Qt::LeftButton);
    // Covers the load as well: filling the widgets from the row must not count as an edit by the
    // user.
    EXPECT_FALSE(window->state().hasChanges());
}
