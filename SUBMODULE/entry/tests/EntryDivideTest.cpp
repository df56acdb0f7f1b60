// Splitting a row: the split dialog's checks, the package rule, and the save of both rows.
#include "EntryFixture.h"
#include "SUBMODULE/entry/EntryDivide.h"
#include "SUBMODULE/entry/EntryRun.h"

// Both checks are called directly with strings, without a fixture, so neither a database nor a
// form stands behind these cases.
TEST(DivideChecks, quantityAndKeyAsTheDialogChecksThem)
{
    struct QuantityCase {
        const char *before, *typed;
        const char *shown;      // nullptr: refused with `message`
        const char *message;
    };
    // The typed quantity is brought to three decimals before it is judged: 0.0004 becomes 0 and
    // gets the zero message, which also answers negatives. The split must stay below the old
    // quantity, so 10 of 10 is refused and 9.999 of 10 passes. The two rows starting from
    // 9999999999 leave room for the upper limit itself to be the rule that decides. Text after a
    // second decimal point is dropped, so 12.5.3 reads as 12.5.
    const QuantityCase quantities[] = {
        {"10", "2.12345", "2.123", ""},
        {"10", "2.1236", "2.124", ""},
        {"10", "0.0004", nullptr, "納入数量に ｾﾞﾛ は入力できません"},
        {"10", "-5", nullptr, "納入数量に ｾﾞﾛ は入力できません"},
        {"10", "0", nullptr, "納入数量に ｾﾞﾛ は入力できません"},
        {"9999999999", "1000000000", nullptr, "納入数量の最大値は 999,999,999.999 です"},
        {"9999999999", "999999999.999", "999999999.999", ""},
        {"10", "10", nullptr, "分割後の数量が、分割前の数量を超えています"},
        {"10", "9.9995", nullptr, "分割後の数量が、分割前の数量を超えています"},   // rounds to 10
        {"10", "9.999", "9.999", ""},
        {"0.002", "0.001", "0.001", ""},
        {"20", "12.5.3", "12.5", ""},
        {"20", "7", "7", ""},
    };
    for (const QuantityCase &c : quantities) {
        const DivideCheck r = checkDivideQuantity(QString::fromUtf8(c.before), QString::fromUtf8(c.typed));
        // The `shown` pointer doubles as the expected verdict; a refused case compares message and
        // title but not the returned text.
        EXPECT_EQ(r.ok, c.shown != nullptr) << c.typed;
        if (c.shown) {
            EXPECT_EQ(r.text, QString::fromUtf8(c.shown)) << c.typed;
        } else {
            EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.typed;
            EXPECT_EQ(r.title, QStringLiteral("[納入数量] - 入力ﾁｪｯｸ")) << c.typed;
        }
    }

    // Typing the row's own key again gets the message that asks for a key, because both rows would
    // otherwise carry K1.
    const DivideCheck same = checkDivideKey(QStringLiteral("K1"), QStringLiteral("K1"));
    EXPECT_FALSE(same.ok);
    EXPECT_EQ(same.message, QStringLiteral("納品ｷｰ番号を入力してください"));
    EXPECT_EQ(same.title, QStringLiteral("入力ﾁｪｯｸ - 納品ｷｰ番号"));
    const DivideCheck kanji = checkDivideKey(QStringLiteral("K1"), QStringLiteral("分割"));
    EXPECT_FALSE(kanji.ok);
    EXPECT_EQ(kanji.message, QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は 23 桁です"));
    EXPECT_EQ(kanji.title, QStringLiteral("入力ﾁｪｯｸ - 半角項目"));
    // Wide letters are narrowed and trailing spaces cut before the half-width test; in the other
    // order this input would be refused as the kanji above are.
    const DivideCheck wide = checkDivideKey(QStringLiteral("K1"), QStringLiteral("ＫＸ１  "));
    EXPECT_TRUE(wide.ok);
    EXPECT_EQ(wide.text, QStringLiteral("KX1"));
    const DivideCheck blank = checkDivideKey(QStringLiteral("K1"), QStringLiteral(" K2"));   // a key item
    EXPECT_TRUE(blank.ok);
    EXPECT_EQ(blank.text, QStringLiteral("K2"));
    EXPECT_TRUE(checkDivideKey(QStringLiteral("K1"), QString()).ok);   // the save decides
}

TEST(DivideChecks, packageRuleForEachRow)
{
    struct Case {
        QVariant kind, perPackage;
        // Quantity the row holds after the split, whether it is the old row or the new one; the
        // rule is applied to each separately.
        int q;
        QVariant kindAfter, quantityAfter;
    };
    // Quantities travel as Decimal inside a QVariant, since the result is read back with
    // value<Decimal>().
    const auto d = [](int v) { return QVariant::fromValue(Decimal(v)); };
    // Equal packages (2) survive only while the row holds more than one package's worth: 8 in
    // fives stays 2 with 5 although 8 is no multiple of 5, while exactly 5 already turns into a
    // single package (1) of 5. A row that is a single package before the split is left alone, so
    // its stored 10 stays beside a row quantity of 4. Null settings stay null.
    const Case cases[] = {
        {2, d(5), 4, 1, d(4)},      // 12 in fives split by 4: the new row fits one package
        {2, d(5), 8, 2, d(5)},      // ... the old row of 8 keeps its packages of 5
        {2, d(5), 9, 2, d(5)},      // split by 9: the new row keeps packages of 5
        {2, d(5), 3, 1, d(3)},      // ... and the old row of 3 becomes one package
        {2, d(5), 5, 1, d(5)},
        {3, d(7), 4, 1, d(4)},      // an individual list becomes one package
        {1, d(10), 4, 1, d(10)},    // one package keeps its stored quantity
        {QVariant(), QVariant(), 4, QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        const PackageAfterSplit p = packageAfterSplit(c.kind, c.perPackage, Decimal(c.q));
        // Null is compared separately because toLongLong() gives 0 for a null QVariant, so a null
        // and a stored 0 would look alike in the next check.
        EXPECT_EQ(p.kind.isNull(), c.kindAfter.isNull()) << c.kind.toInt() << " " << c.q;
        EXPECT_EQ(p.kind.toLongLong(), c.kindAfter.toLongLong()) << c.kind.toInt() << " " << c.q;
        EXPECT_EQ(p.quantity.isNull(), c.quantityAfter.isNull());
        if (!c.quantityAfter.isNull()) {
            EXPECT_EQ(p.quantity.value<Decimal>(), c.quantityAfter.value<Decimal>()) << c.kind.toInt() << " " << c.q;
        }
    }
}

// Starts every case with an editing run over two saved rows, KEY-1 and KEY-2, of quantity 10 each.
// The run works on `keys` itself: a successful split appends the new row's run key there, although
// SaveDividedRecord is not handed the list.
class DivideSave : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        customer = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
        keys = addRunRows(customer, 2);
        // Both rows are marked as printed, so a case can tell the rows whose marks the split
        // clears from the one it must leave alone.
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = '2005-01-05 00:00:00', "
                                   "DateLabelPrint = '2005-01-05 00:00:00'"));
        // The customer and the rows have to exist first: opening the form loads the customers, and
        // the run needs the row keys. A failed ASSERT here keeps the test body from running.
        openForm();
        ASSERT_TRUE(StartEditingRun(*form, keys));
    }
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return nalotest::scalar(*db, sql, params);
    }
    int rowCount() { return value(QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(); }
    qint32 customer = 0;
    QStringList keys;
};

TEST_F(DivideSave, tenSplitByFourGivesANewRowOfFourAndLeavesSix)
{
    const qint32 old = rowIdOfKey(keys[0]);
    // The new key is passed with trailing spaces to show that the save trims it; the drop-down and
    // the stored row both hold NEW.
    ASSERT_TRUE(SaveDividedRecord(*form, old, QStringLiteral("NEW  "), Decimal(4)));
    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_EQ(keys.size(), 3);
    const qint32 added = rowIdOfKey(keys[2]);
    EXPECT_GT(added, old);
    // The drop-down grows together with `keys`, and the new row takes the same place, index 2, in
    // both.
    ASSERT_EQ(form->dropDown.size(), 3u);
    EXPECT_EQ(form->dropDown[2].text, QStringLiteral("NEW"));
    EXPECT_EQ(form->dropDown[2].key, keys[2]);
    EXPECT_TRUE(form->forwardEnabled);
    // Joins the columns into one string for a single comparison. In SQL a null operand makes the
    // whole || result null, hence the IFNULL around the two dates, which are expected to be null.
    const auto row = [this](qint32 id) {
        return value(QStringLiteral("SELECT F00036 || '|' || F00159 || '|' || F00007 || '|' || F00024 || '|' || "
                                    "IFNULL(DateDeliveryPrint, 'null') || '|' || IFNULL(DateLabelPrint, 'null') "
                                    "FROM T_Delivery WHERE IDData = ?"), {id}).toString();
    };
    // Order and item are copied from the old row, the quantity 10 is shared out as 4 and 6, and
    // both rows lose their print dates because what was printed no longer matches them.
    EXPECT_EQ(row(added), QStringLiteral("4|NEW|ORD|ITEM|null|null"));
    EXPECT_EQ(row(old), QStringLiteral("6|KEY-1|ORD|ITEM|null|null"));
    EXPECT_EQ(value(QStringLiteral("SELECT DateDeliveryPrint FROM T_Delivery WHERE IDData = ?"), {rowIdOfKey(keys[1])})
                  .isNull(), false);   // the other row is untouched
}

TEST_F(DivideSave, anIndividualListLosesItsPackageRows)
{
    const qint32 old = rowIdOfKey(keys[0]);
    // Makes the row an individual list whose five packages of 2 add up to its quantity of 10.
    db->execute(QStringLiteral("UPDATE T_Delivery SET QuantityType = 3, Quantity = 2 WHERE IDData = ?"), {old});
    addPackages(old, {2, 2, 2, 2, 2});
    ASSERT_TRUE(SaveDividedRecord(*form, old, QStringLiteral("NEW"), Decimal(4)));
    // The count covers the whole table, so neither the old row nor the copy may keep package rows.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM T_DeliveryQTY")).toInt(), 0);
    // Ordered by IDData, the old row comes first: 10 less 4 leaves one package of 6, then the new
    // row is one package of 4.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(QuantityType || ':' || Quantity, ' ') FROM "
                                   "(SELECT * FROM T_Delivery WHERE F00159 IN ('KEY-1', 'NEW') ORDER BY IDData)")).toString(),
              QStringLiteral("1:6 1:4"));
}

// All attempts use the same old row. Each refusal must leave it at 10 with two run keys, or the
// next attempt would start from a different state.
TEST_F(DivideSave, aUsedKeyOrAnErrorWritesNothing)
{
    const qint32 old = rowIdOfKey(keys[0]);
    // KEY-2 belongs to the other row of the order; a key in the dust box does not count.
    ASSERT_FALSE(SaveDividedRecord(*form, old, QStringLiteral("KEY-2"), Decimal(4)));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("同一の納品ｷｰ番号が存在します\r\n保存できません"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("数量分割..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbOKOnly | vbmsg::vbInformation);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(keys.size(), 2);

    // A stored quantity that no longer allows the split.
    dialogs.clear();
    // The save compares with the stored quantity itself: 10 out of 10 would leave nothing for the
    // old row, so it is refused with the same text as in the dialog's check.
    ASSERT_FALSE(SaveDividedRecord(*form, old, QStringLiteral("NEW"), Decimal(10)));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("分割後の数量が、分割前の数量を超えています"));
    EXPECT_EQ(rowCount(), 2);

    // The database refuses the old row's update after the copy was added: nothing stays.
    dialogs.clear();
    // The trigger lets the insert of the copy through and fails only the update of KEY-1's
    // quantity. RAISE(ABORT) undoes just the failing statement, so the row count stays at 2 only
    // if the save takes back its own insert.
    db->execute(QStringLiteral("CREATE TRIGGER refuse_split BEFORE UPDATE OF F00036 ON T_Delivery "
                               "WHEN OLD.F00159 = 'KEY-1' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ASSERT_FALSE(SaveDividedRecord(*form, old, QStringLiteral("NEW"), Decimal(4)));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("数量分割...保存"));
    // Only the closing bracket is compared, which keeps the test independent of the database's
    // error wording.
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u')')) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT F00036 FROM T_Delivery WHERE IDData = ?"), {old}).toString(), QStringLiteral("10"));
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(form->dropDown.size(), 2u);
    // Has to go before the last attempt, which updates the quantity of the same KEY-1 row.
    db->execute(QStringLiteral("DROP TRIGGER refuse_split"));

    // Moves KEY-2's row to the dust box, after which the key refused at the start is accepted. The
    // final count of 3 still includes that row.
    db->execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = -1 WHERE IDData = ?"), {rowIdOfKey(keys[1])});
    dialogs.clear();
    EXPECT_TRUE(SaveDividedRecord(*form, old, QStringLiteral("KEY-2"), Decimal(4)));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(rowCount(), 3);
}
