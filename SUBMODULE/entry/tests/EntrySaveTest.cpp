// The checks before saving and the save, with the database read back afterwards.
#include "EntryFixture.h"
#include "SUBMODULE/entry/EntrySave.h"
#include "SUBMODULE/entry/modDataInput.h"

#include <QDateTime>

namespace {
// Wraps a decimal literal so that it can be bound like any other column value. The parse result is
// dereferenced unchecked, so the text must be a well-formed number.
QVariant dec(const char *text) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(text))); }
// The style of a box that only tells something. Boxes that ask a question are compared with their
// own flags.
constexpr int Exclamation = vbmsg::vbOKOnly | vbmsg::vbExclamation;
}

// Each test starts with one customer and one stored row that is already loaded into the form, with
// both print dates set, so that a date cleared by a save can be told from one that was never
// there. The tests edit the form, call SaveDeliveryRecord and read the columns back by SQL, so
// they check what reached the tables and not what the form still holds.
class EntrySave : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        customer = addCustomer(QStringLiteral("A100"), QStringLiteral("Alpha"));
        const QDateTime printed(QDate(2005, 1, 5), QTime(10, 0));
        // Delivered and ordered quantity, due date and ship date are all filled, so the row passes
        // ValidateBeforeSave until a test spoils one field. F00002 holds a value that the save has
        // to leave alone.
        row = addRow(customer, {{QStringLiteral("F00004"), QStringLiteral("A100")}, {QStringLiteral("F00007"), QStringLiteral("ORD-1")},
                                {QStringLiteral("F00159"), QStringLiteral("KEY-1")}, {QStringLiteral("F00024"), QStringLiteral("ITEM")},
                                {QStringLiteral("F00015"), dec("10")}, {QStringLiteral("F00036"), dec("10")},
                                {QStringLiteral("F00031"), QDateTime(QDate(2005, 1, 2), QTime(0, 0))},
                                {QStringLiteral("F00039"), QDateTime(QDate(2005, 1, 3), QTime(0, 0))},
                                {QStringLiteral("F00002"), QStringLiteral("9999")},
                                {QStringLiteral("DateDeliveryPrint"), printed}, {QStringLiteral("DateLabelPrint"), printed}});
        openForm();
        // The drop-down entry is made by hand, with the row id followed by "Key" as its key. Tests
        // that change the delivery key expect the save to renew the text of this entry.
        form->dropDown.push_back({QString::number(row) + QStringLiteral("Key"), QStringLiteral("KEY-1")});
        // Loading comes last: a save compares the row with what was loaded, so a row changed after
        // this point counts as changed by someone else.
        LoadDeliveryRecord(*form, row);
    }
    // Reads one column of one row, the set-up's row unless an id is given. 0 stands for "no id",
    // so it cannot be used to ask for a row.
    QVariant stored(const char *column, qint32 id = 0) const
    {
        // A column name cannot be bound as a parameter, so it is put into the statement text; the
        // id is bound.
        return nalotest::scalar(*db, QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(QString::fromLatin1(column)),
                                {id ? id : row});
    }
    // Returns the package list of a row in Sequence order, empty when it has no list. Quantities
    // are cut to whole numbers, 2.5 giving 2, so lists with fractions have to be compared as
    // decimals instead.
    QList<int> packages(qint32 id) const
    {
        QList<int> q;
        auto rs = db->openRecordset(QStringLiteral("SELECT Quantity FROM T_DeliveryQTY WHERE IDData = ? ORDER BY Sequence"),
                                    dao::RecordsetType::Snapshot, {id});
        for (; !rs->eof(); rs->moveNext())
            q << int(rs->field(0).value<Decimal>().toInt64Truncated());
        return q;
    }
    // Counts the whole table, rows in the dust box included.
    int rowCount() const { return nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(); }
    qint32 customer = 0;
    qint32 row = 0;
};

// The save is called without ValidateBeforeSave, so the emptied due date raises no question here.
// An emptied date becomes null, while an emptied quantity becomes 0.
TEST_F(EntrySave, changedItemsAreWrittenAndBothPrintDatesCleared)
{
    form->setText(Fld::OrderNo, QStringLiteral("ORD-2"));
    form->setText(Fld::PaymentKeyNo, QStringLiteral("KEY-2"));
    form->setText(Fld::Date2, QStringLiteral("20050110"));
    form->setText(Fld::Date0, QString());
    form->setText(Fld::AmountIndicate, QString());
    // The tax mark is stored as "1" when set and as "2" when not, which the second save at the end
    // shows; the unset state is neither 0 nor null.
    form->setTaxIncluded(true);
    // The list position is not what is stored: position 4 is written to F00059 as "9".
    form->choose(Lst::Taxation, 4);
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(stored("F00007").toString(), QStringLiteral("ORD-2"));
    EXPECT_EQ(stored("F00040").toDateTime(), QDateTime(QDate(2005, 1, 10), QTime(0, 0)));
    EXPECT_TRUE(stored("F00031").isNull());
    EXPECT_EQ(stored("F00032").value<Decimal>(), Decimal(0));   // an empty quantity is 0
    EXPECT_EQ(stored("F00057").toString(), QStringLiteral("1"));
    EXPECT_EQ(stored("F00059").toString(), QStringLiteral("9"));
    EXPECT_EQ(stored("F00002").toString(), QStringLiteral("9999"));   // never written
    EXPECT_TRUE(stored("DateDeliveryPrint").isNull());
    EXPECT_TRUE(stored("DateLabelPrint").isNull());
    // The package choice is written along with the items, although this test never touches it.
    EXPECT_EQ(stored("QuantityType").toInt(), 1);
    EXPECT_EQ(form->dropDown[0].text, QStringLiteral("KEY-2"));
    EXPECT_FALSE(form->hasChanges());
    // The same form saves a second time without being loaded again, so the first save must have
    // left it in step with the stored row.
    form->setTaxIncluded(false);
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    EXPECT_EQ(stored("F00057").toString(), QStringLiteral("2"));
}

TEST_F(EntrySave, keysTypedWithLeadingBlanksAreStoredAsTheTakeInWouldReadThem)
{
    // An orderer code held with a leading blank (a row of an older entry) is stored without it too.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00004 = ' A100' WHERE IDData = ?"), {row});
    // The row was just changed behind the form. The reload brings the leading blank into the form
    // and keeps the save from taking the update for another user's change.
    LoadDeliveryRecord(*form, row);
    form->setText(Fld::OrderNo, QStringLiteral(" ORD-9"));
    form->setText(Fld::PaymentKeyNo, QStringLiteral("  KEY-9 "));
    // The counterexample: only the keys are trimmed, so this blank has to survive the save.
    form->setText(Fld::TantoA, QStringLiteral(" T"));
    // The checks have to accept blanks around a key as well, since they run on the text as typed.
    ASSERT_TRUE(ValidateBeforeSave(*form));
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(stored("F00007").toString(), QStringLiteral("ORD-9"));
    EXPECT_EQ(stored("F00159").toString(), QStringLiteral("KEY-9"));
    // The orderer code was not edited in this test, yet the save writes it back without its blank.
    EXPECT_EQ(stored("F00004").toString(), QStringLiteral("A100"));
    EXPECT_EQ(stored("F00018").toString(), QStringLiteral(" T"));   // not a key: as typed
    // The drop-down shows the key as stored, not as typed.
    EXPECT_EQ(form->dropDown[0].text, QStringLiteral("KEY-9"));
}

TEST_F(EntrySave, keysEndingInBlanksOfEitherWidthAreStoredWithoutThem)
{
    // The take-in trims both widths: a key stored with a blank left over would be a second key.
    const struct { const char *orderNo, *paymentKeyNo, *storedOrderNo, *storedKey; } rows[] = {
        {"AB　", "AB 　", "AB", "AB"},
        {"　ＯＲＤ 　", "ＫＥＹ－９　　", "ORD", "KEY-9"},
        {"O 　R", "K　 ", "O  R", "K"},
    };
    // Narrow and wide blanks are trimmed in whatever order they are mixed. Wide letters, digits
    // and the wide hyphen are stored narrow, so the second row gives "KEY-9". Blanks inside a key
    // stay, but a wide one becomes narrow: a narrow and a wide blank between O and R are stored as
    // two narrow ones.
    for (const auto &r : rows) {
        // The literals hold wide characters, so they are read as UTF-8; Latin-1 would break each
        // of them into several characters.
        form->setText(Fld::OrderNo, QString::fromUtf8(r.orderNo));
        form->setText(Fld::PaymentKeyNo, QString::fromUtf8(r.paymentKeyNo));
        ASSERT_TRUE(ValidateBeforeSave(*form)) << r.orderNo;
        ASSERT_TRUE(SaveDeliveryRecord(*form)) << r.orderNo;
        EXPECT_EQ(stored("F00007").toString(), QString::fromUtf8(r.storedOrderNo)) << r.orderNo;
        EXPECT_EQ(stored("F00159").toString(), QString::fromUtf8(r.storedKey)) << r.paymentKeyNo;
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Item edits and package edits are tracked apart. A package edit makes the printed labels outdated
// but not the slip, so only the label date is cleared.
TEST_F(EntrySave, packageChangesAloneKeepTheSlipPrintDate)
{
    form->choosePackageOption(EqualPackages);
    form->setText(Fld::Quantity, QStringLiteral("4"));
    // Guards the premise: if choosing packages also marked the items as changed, the kept slip
    // date below would prove nothing.
    ASSERT_FALSE(form->bChanged);
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    EXPECT_FALSE(stored("DateDeliveryPrint").isNull());
    EXPECT_TRUE(stored("DateLabelPrint").isNull());
    EXPECT_EQ(stored("QuantityType").toInt(), 2);
    // Quantity holds the size of one package, here 4, not the delivered total of 10.
    EXPECT_EQ(stored("Quantity").value<Decimal>(), Decimal(4));
}

// The frame shows only when label printing is on and the customer has neither of the two options
// in the table. While it is hidden, a save that leaves the delivered quantity alone must not touch
// the package kind, size, list or label date.
TEST_F(EntrySave, aHiddenPackageFrameLeavesTheRowsPackagesAndLabelDateAsTheyAre)
{
    const QDateTime printed(QDate(2005, 1, 6), QTime(9, 30));
    const struct { const char *code; bool labelPrint; const char *option; bool hidden; } cases[] = {
        {"B200", false, nullptr, true},              // no label printing on this machine
        {"C300", true, "POUnityForm", true},         // slip and label on one sheet
        {"D400", true, "POLNonLabel", true},         // no labels for this customer
        {"E500", true, nullptr, false},              // the frame shows: the packages are saved again
    };
    for (const auto &c : cases) {
        // Label printing is set and the customer is added before the form is opened, so the form
        // starts from the state of this case.
        env->setLabelPrint(c.labelPrint);
        QVariantMap options;
        if (c.option)
            options.insert(QString::fromLatin1(c.option), true);
        const QString code = QString::fromLatin1(c.code);
        // Each case gets its own customer, so the option of one case cannot hide the frame in
        // another.
        const qint32 owner = addCustomer(code, code, options);
        // The packages 5, 5 and 2.5 add up to the delivered 12.5, so nothing in the quantities
        // themselves calls for repacking.
        const qint32 id = addRow(owner, {{QStringLiteral("F00004"), code}, {QStringLiteral("F00007"), QStringLiteral("ORD-1")},
                                         {QStringLiteral("F00159"), QStringLiteral("KEY-") + code},
                                         {QStringLiteral("F00024"), QStringLiteral("ITEM")}, {QStringLiteral("F00036"), dec("12.5")},
                                         {QStringLiteral("QuantityType"), 3}, {QStringLiteral("Quantity"), dec("5")},
                                         {QStringLiteral("DateLabelPrint"), printed}});
        // Only the first element names std::pair; the type of the list is deduced from it and the
        // shorter braces convert to it.
        for (const auto &[seq, q] : {std::pair{1, "5"}, {2, "5"}, {3, "2.5"}})
            db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"),
                        {id, seq, dec(q)});
        openForm();
        LoadDeliveryRecord(*form, id);
        // Stops the case when the frame is not in the expected state, since the checks below would
        // then test something else.
        ASSERT_EQ(form->quantityFrameVisible(), !c.hidden) << c.code;
        // A remark has nothing to do with quantities, so whatever happens to the packages comes
        // from the save itself.
        form->setText(Fld::MyRemarksA, QStringLiteral("NOTE"));
        ASSERT_TRUE(SaveDeliveryRecord(*form)) << c.code;
        EXPECT_EQ(stored("F00164", id).toString(), QStringLiteral("NOTE")) << c.code;
        EXPECT_EQ(stored("QuantityType", id).toInt(), 3) << c.code;
        EXPECT_EQ(stored("Quantity", id).value<Decimal>(), Decimal(5)) << c.code;
        QStringList kept;
        // The list is read as decimal text here because packages() would cut 2.5 to 2 and miss a
        // lost fraction.
        auto rs = db->openRecordset(QStringLiteral("SELECT Quantity FROM T_DeliveryQTY WHERE IDData = ? ORDER BY Sequence"),
                                    dao::RecordsetType::Snapshot, {id});
        for (; !rs->eof(); rs->moveNext())
            kept << rs->field(0).value<Decimal>().toString();
        EXPECT_EQ(kept, QStringList({"5", "5", "2.5"})) << c.code;
        // In the visible case the packages are written again with equal values, and that alone
        // clears the label date. In the hidden cases the date has to stay, to the minute.
        EXPECT_EQ(stored("DateLabelPrint", id).isNull(), !c.hidden) << c.code;
        if (c.hidden) {
            EXPECT_EQ(stored("DateLabelPrint", id).toDateTime(), printed) << c.code;
        }
    }
    EXPECT_TRUE(dialogs.boxes().empty());

    // A row stored for the first time still takes the form's package data (one package).
    env->setLabelPrint(false);
    // A new row has no stored packages that could be kept, so the hidden frame must not stop the
    // save from writing the package kind.
    openForm();
    form->setNewRow(true);
    ClearEntryForm(*form);
    form->choose(Lst::Customer, 0);
    form->setText(Fld::OrderNo, QStringLiteral("ORD-N"));
    form->setText(Fld::PaymentKeyNo, QStringLiteral("KEY-N"));
    ASSERT_FALSE(form->quantityFrameVisible());
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    // The save puts the new id into the form's IDData field, and that is the row read back here.
    EXPECT_EQ(stored("QuantityType", form->text(Fld::IDData).toInt()).toInt(), OnePackage);
}

// With the frame hidden the packages are not shown, yet a changed delivered quantity takes them along
// as the frame would: what the label run then prints adds up to the delivery.
TEST_F(EntrySave, aHiddenFrameSaveOfANewDeliveredQuantityLeavesPackagesThatAddUp)
{
    // With label printing off the frame is hidden in every case below, whatever the customer's
    // options are.
    env->setLabelPrint(false);
    const QDateTime printed(QDate(2005, 1, 6), QTime(9, 30));
    // The first fields describe the stored row, delivered is the quantity typed, and the After
    // fields are what the save must leave. A list of 5, 5 and 2 makes 12, so 10 delivered turns it
    // into one package of 10 without list rows, while 5 and 5 already make 10 and stay. Equal
    // packages of 5 still fit into 10, but not into 4, which becomes one package of 4.
    const struct {
        const char *what;
        int kind;
        const char *each;
        QList<const char *> list;
        const char *delivered;
        int kindAfter;
        const char *eachAfter;
        QList<int> listAfter;
    } cases[] = {
        {"a list that no longer adds up: one package", 3, "5", {"5", "5", "2"}, "10", 1, "10", {}},
        {"a list that adds up to the new quantity stays", 3, "5", {"5", "5"}, "10", 3, "5", {5, 5}},
        {"equal packages stay, their count follows", 2, "5", {}, "10", 2, "5", {}},
        {"equal packages larger than the delivery: one package", 2, "5", {}, "4", 1, "4", {}},
        {"one package takes the new quantity", 1, "12", {}, "10", 1, "10", {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases belong to the same customer and their rows stay in the table, so each one gets
        // its own delivery key.
        const QString key = QStringLiteral("KEY-H%1").arg(++n);
        // Every row starts with 12 delivered, so both 10 and 4 are real changes of the quantity.
        const qint32 id = addRow(customer, {{QStringLiteral("F00004"), QStringLiteral("A100")}, {QStringLiteral("F00007"), QStringLiteral("ORD-1")},
                                            {QStringLiteral("F00159"), key}, {QStringLiteral("F00024"), QStringLiteral("ITEM")},
                                            {QStringLiteral("F00036"), dec("12")}, {QStringLiteral("QuantityType"), c.kind},
                                            {QStringLiteral("Quantity"), dec(c.each)}, {QStringLiteral("DateLabelPrint"), printed}});
        int seq = 0;
        // Sequence counts from 1. Kinds 1 and 2 have an empty list here, so no package rows are
        // added for them.
        for (const char *q : c.list)
            db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"), {id, ++seq, dec(q)});
        openForm();
        LoadDeliveryRecord(*form, id);
        ASSERT_FALSE(form->quantityFrameVisible());
        // The only edit is the delivered quantity; the package fields of the form are left as
        // loaded.
        form->setText(Fld::AmountDelivery, QString::fromLatin1(c.delivered));
        ASSERT_TRUE(SaveDeliveryRecord(*form));
        EXPECT_EQ(stored("F00036", id).value<Decimal>(), *Decimal::parse(QString::fromLatin1(c.delivered)));
        EXPECT_EQ(stored("QuantityType", id).toInt(), c.kindAfter);
        EXPECT_EQ(stored("Quantity", id).value<Decimal>(), *Decimal::parse(QString::fromLatin1(c.eachAfter)));
        EXPECT_EQ(packages(id), c.listAfter);
        // Labels printed before show the old quantity.
        EXPECT_TRUE(stored("DateLabelPrint", id).isNull());

        // Saved again without a new quantity, the packages and the label date stay as they are.
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateLabelPrint = ? WHERE IDData = ?"), {printed, id});
        // The label date was just put back by SQL, so the form is loaded again to start from the
        // row as it now stands.
        LoadDeliveryRecord(*form, id);
        form->setText(Fld::MyRemarksA, QStringLiteral("NOTE"));
        // This save changes only a remark. It shows that the repacking depends on a changed
        // delivered quantity and is not repeated at each save with a hidden frame.
        ASSERT_TRUE(SaveDeliveryRecord(*form));
        EXPECT_EQ(stored("QuantityType", id).toInt(), c.kindAfter);
        EXPECT_EQ(packages(id), c.listAfter);
        EXPECT_FALSE(stored("DateLabelPrint", id).isNull());
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// The first zero ends the list, whatever follows it: 5, 3, 0, 7 is stored as 5 and 3, and 0, 4
// leaves no package rows at all. A list of a hundred entries without a zero is stored whole.
TEST_F(EntrySave, packageListsEndAtTheFirstZero)
{
    const struct { QList<int> list; QList<int> stored; } rows[] = {
        {{5, 3, 0, 7}, {5, 3}},
        {{0, 4}, {}},
        {QList<int>(100, 1), QList<int>(100, 1)},
    };
    for (const auto &r : rows) {
        form->choosePackageOption(PackageList);
        // Entries of the round before would otherwise remain behind a shorter list.
        form->clearPackages();
        // The array is used from index 1, so entry i of the test list goes to i + 1.
        for (int i = 0; i < r.list.size(); ++i)
            form->PackageQuantities[size_t(i + 1)] = Decimal(r.list[i]);
        ASSERT_TRUE(SaveDeliveryRecord(*form));
        EXPECT_EQ(packages(row), r.stored);
        // The kind stays "list" even when the list turns out empty.
        EXPECT_EQ(stored("QuantityType").toInt(), 3);
    }
    // Back to one package: the list goes.
    form->choosePackageOption(OnePackage);
    // Saving another kind has to delete the old list rows, or the hundred ones of the last round
    // would stay in T_DeliveryQTY.
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    EXPECT_TRUE(packages(row).isEmpty());
}

// A yen price goes to F00013 and leaves F00281 empty and F00282 at "0". A foreign price goes to
// F00282 as text, with its code in F00281 and F00013 at 0. Blanks around the code do not matter,
// as " JPY " is still yen.
TEST_F(EntrySave, yenPricesLiveInOneColumnForeignPricesInTheOther)
{
    const struct { QString code; QString price; QString f281; Decimal f13; QString f282; } rows[] = {
        {QStringLiteral(" JPY "), QStringLiteral("1234.568"), QString(), *Decimal::parse(QStringLiteral("1234.568")), QStringLiteral("0")},
        {QStringLiteral("USD"), QStringLiteral("1.12346"), QStringLiteral("USD"), Decimal(0), QStringLiteral("1.12346")},
    };
    // Both rounds save the same row, so the second also shows that switching to a foreign currency
    // resets the yen price left by the first.
    for (const auto &r : rows) {
        form->NotSeek = true;
        form->typeCurrency(r.code, int(r.code.size()));
        form->NotSeek = false;
        form->setText(Fld::UnitPrice, r.price);
        ASSERT_TRUE(SaveDeliveryRecord(*form));
        // toString gives an empty string for null too, so this check does not tell a null code
        // from an empty one.
        EXPECT_EQ(stored("F00281").toString(), r.f281) << r.code.toStdString();
        EXPECT_EQ(stored("F00013").value<Decimal>(), r.f13) << r.code.toStdString();
        EXPECT_EQ(stored("F00282").toString(), r.f282) << r.code.toStdString();
    }
}

// The first save fails in the database and the second succeeds. Id, run and drop-down may change
// only after the second, because a form that kept an id from the failed try would point to a row
// that does not exist.
TEST_F(EntrySave, aNewRowGetsItsIdAndJoinsTheRunOnlyOnceCommitted)
{
    QStringList keys = {QString::number(row) + QStringLiteral("Key")};
    // The form holds a pointer to this list and the save appends to it, so the list has to live as
    // long as the form uses it.
    form->EntryKeys = &keys;
    // The form stands on the only key of the run. The saved row becomes the second key, which is
    // why moving forward is possible at the end.
    form->EntryPosition = 1;
    form->setNewRow(true);
    ClearEntryForm(*form);
    form->choose(Lst::Customer, 0);
    form->setText(Fld::OrderNo, QStringLiteral("ORD-3"));
    form->setText(Fld::PaymentKeyNo, QStringLiteral("KEY-3"));
    // A value the database refuses: nothing stays, the form keeps no id.
    form->setText(Fld::CustomCode, QStringLiteral("A100-TOO-LONG"));
    // Counted before the failing save, so that both the unchanged count and the single insert can
    // be measured against it.
    const int before = rowCount();
    EXPECT_FALSE(SaveDeliveryRecord(*form));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾃﾞｰﾀの保存"));
    EXPECT_EQ(dialogs.boxes()[0].style, Exclamation);
    // Only the closing bracket is checked, not the wording that comes before it.
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral(")")));
    EXPECT_EQ(rowCount(), before);
    EXPECT_TRUE(form->text(Fld::IDData).isEmpty());
    EXPECT_EQ(keys.size(), 1);
    // The typed values have to survive the failure, since the user corrects one field and saves
    // again.
    EXPECT_TRUE(form->hasChanges());

    // Corrected, the next save inserts the row once.
    form->setText(Fld::CustomCode, QStringLiteral("A100"));
    ASSERT_TRUE(SaveDeliveryRecord(*form));
    // One more row than before the failed try: the refused insert left nothing behind and the
    // retry inserted only once.
    EXPECT_EQ(rowCount(), before + 1);
    const qint32 id = form->text(Fld::IDData).toInt();
    EXPECT_EQ(stored("F00159", id).toString(), QStringLiteral("KEY-3"));
    EXPECT_EQ(stored("IDCustomer", id).toInt(), customer);
    ASSERT_EQ(keys.size(), 2);
    // The run holds keys in the same form as the set-up's drop-down entry, the id followed by
    // "Key".
    EXPECT_EQ(keys[1], QString::number(id) + QStringLiteral("Key"));
    EXPECT_EQ(form->dropDown.back().text, QStringLiteral("KEY-3"));
    EXPECT_TRUE(form->forwardEnabled);
}

// An update that hits no row must not pass for a success, nor may the save insert the deleted row
// again.
TEST_F(EntrySave, aRowDeletedMeanwhileIsReportedNotSavedAsSuccess)
{
    form->setText(Fld::OrderNo, QStringLiteral("ORD-2"));
    db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {row});
    EXPECT_FALSE(SaveDeliveryRecord(*form));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除したため保存できません"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾃﾞｰﾀの保存"));
    // The deleted row was the only one, so 0 shows that the save did not bring it back.
    EXPECT_EQ(rowCount(), 0);
    // The form no longer shows the row, and its edits have nowhere to go.
    EXPECT_EQ(form->text(Fld::OrderNo), QString());
    EXPECT_FALSE(form->hasChanges());
}

TEST_F(EntrySave, checksBeforeSavingShowTheirMessagesInOrder)
{
    // A second row of the same customer with another key, and one in the dust box with KEY-9.
    addRow(customer, {{QStringLiteral("F00007"), QStringLiteral("ORD-1")}, {QStringLiteral("F00159"), QStringLiteral("KEY-8")}});
    // KEY-9 exists only in the dust box, so using it for the loaded row is no duplicate.
    addRow(customer, {{QStringLiteral("F00007"), QStringLiteral("ORD-1")}, {QStringLiteral("F00159"), QStringLiteral("KEY-9")},
                      {QStringLiteral("InDustBox"), true}});
    // Each entry spoils one field of a good row. The stored row has an item code but no item name,
    // so emptying HCode leaves neither. A delivered quantity of 0.0004 is refused as zero although
    // it is not exactly 0, and "key-8" collides with the stored KEY-8, so the duplicate check
    // ignores case.
    const struct { Fld f; QString value; bool ok; QString title; QString text; } rows[] = {
        {Fld::OrderNo, QStringLiteral("   "), false, QStringLiteral("[注文番号] - 入力ﾁｪｯｸ"), QStringLiteral("注文番号は必須入力です")},
        {Fld::PaymentKeyNo, QString(), false, QStringLiteral("[納品ｷｰ番号] - 入力ﾁｪｯｸ"), QStringLiteral("納品ｷｰ番号は必須入力です")},
        {Fld::HCode, QString(), false, QStringLiteral("[発注者品名ｺｰﾄﾞ] - 入力ﾁｪｯｸ"), QStringLiteral("発注者品名ｺｰﾄﾞ、または品名は必須入力です")},
        {Fld::AmountDelivery, QStringLiteral("0.0004"), false, QStringLiteral("[納入数量] - 入力ﾁｪｯｸ"), QStringLiteral("納入数量に ｾﾞﾛ は入力できません")},
        {Fld::PaymentKeyNo, QStringLiteral("key-8"), false, QStringLiteral("重複ﾁｪｯｸ"), QStringLiteral("同一の納品ｷｰ番号が存在します")},
        {Fld::PaymentKeyNo, QStringLiteral("KEY-9"), true, QString(), QString()},       // the dust box does not count
        {Fld::AmountOrder, QStringLiteral("0"), false, QStringLiteral("[注文数量] - 入力ﾁｪｯｸ"), QStringLiteral("注文数量が ｾﾞﾛ です")},
        {Fld::Date0, QString(), false, QStringLiteral("[納期] - 入力ﾁｪｯｸ"), QStringLiteral("納期が入力されていません")},
        {Fld::Date1, QString(), false, QStringLiteral("[出荷日] - 入力ﾁｪｯｸ"), QStringLiteral("出荷日が入力されていません")},
    };
    for (const auto &r : rows) {
        // Loading again undoes the edit of the round before, so the first box can only come from
        // the field of this round.
        LoadDeliveryRecord(*form, row);
        form->setText(r.f, r.value);
        dialogs.clear();
        // No answer is queued in this loop. For the three warnings the expected false also shows
        // that an unanswered question does not count as Yes.
        EXPECT_EQ(ValidateBeforeSave(*form), r.ok) << r.value.toStdString();
        if (r.ok) {
            EXPECT_TRUE(dialogs.boxes().empty());
            continue;
        }
        // A fatal check, because the lines below read the first box.
        ASSERT_FALSE(dialogs.boxes().empty()) << r.text.toStdString();
        EXPECT_EQ(dialogs.boxes()[0].title, r.title);
        EXPECT_EQ(dialogs.boxes()[0].text, r.text);
        EXPECT_EQ(dialogs.boxes()[0].style, Exclamation);
        if (r.title.contains(QStringLiteral("入力ﾁｪｯｸ")) && (r.f == Fld::AmountOrder || r.f == Fld::Date0 || r.f == Fld::Date1)) {
            // A warning asks to go on, No being the default.
            ASSERT_EQ(dialogs.boxes().size(), 2u);
            EXPECT_EQ(dialogs.boxes()[1].title, QStringLiteral("再確認...入力ﾁｪｯｸ"));
            EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("必要項目が入力されていませんが、保存してよろしいですか"));
            EXPECT_EQ(dialogs.boxes()[1].style, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2);
        }
    }
    // Yes to the question saves in spite of the warnings; a customer without slips is not warned.
    LoadDeliveryRecord(*form, row);
    form->setText(Fld::Date0, QString());
    dialogs.clear();
    // Answers are used in the order of the boxes: OK for the warning, then Yes for the question.
    dialogs.answer(vbmsg::vbOK);
    dialogs.answer(vbmsg::vbYes);
    EXPECT_TRUE(ValidateBeforeSave(*form));
    // Without a WHERE the flag is set for every group, so the group of the test customer is
    // covered.
    db->execute(QStringLiteral("UPDATE M_CompanyGroup SET PODNonDelivery = -1"));
    // The flag was changed directly in the table, so the database is set on customs again before
    // the row is reloaded.
    customs->setDbNalo(db);
    LoadDeliveryRecord(*form, row);
    form->setText(Fld::Date0, QString());
    // Both an empty due date and a zero order quantity would give a warning above; for this
    // customer neither does.
    form->setText(Fld::AmountOrder, QStringLiteral("0"));
    dialogs.clear();
    EXPECT_TRUE(ValidateBeforeSave(*form));
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Two programs on one row: the form loaded it, then the other program wrote it. The form's save must
// not undo the other's work: it is refused and writes nothing; a change of the Selected mark alone
// (every list and take-in rewrites the marks) is no change of the row.
TEST_F(EntrySave, aSaveOverAnotherUsersChangeIsRefusedAndWritesNothing)
{
    // A second connection to the same database file plays the other program, so its writes do not
    // pass through the form or the form's connection.
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    const QString changedText = QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を変更したため保存できません\r\n\r\n変更後の ﾃﾞｰﾀ を読み込みますか");
    const QString dustText = QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ をごみ箱へ移動したため保存できません");
    struct Case {
        const char *what;
        QString otherWrites;   // the other program's statement on the row (?: its id)
        bool quantitiesOnly;   // the form changed its package data only
        QString box;           // the refusal; empty: the save goes through
        int style;
    };
    // The second case changes only T_DeliveryQTY, so the comparison has to cover the package rows
    // and not just the row in T_Delivery. A row in the dust box gets a plain refusal without the
    // offer to load it.
    const Case cases[] = {
        {"items saved by another form", QStringLiteral("UPDATE T_Delivery SET F00007 = 'ORD-X', DateDeliveryPrint = NULL WHERE IDData = ?"),
         false, changedText, vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2},
        {"package rows written by another form", QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, 1, 4)"),
         true, changedText, vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2},
        {"moved to the dust box", QStringLiteral("UPDATE T_Delivery SET InDustBox = -1 WHERE IDData = ?"), false, dustText, Exclamation},
        {"only the mark rewritten", QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE IDData = ?"), false, QString(), 0},
    };
    for (const Case &c : cases) {
        // Takes back what the other program did in the case before, so each case starts with an
        // unmarked row outside the dust box.
        db->execute(QStringLiteral("UPDATE T_Delivery SET F00007 = 'ORD-1', InDustBox = 0, Selected = 0 WHERE IDData = ?"), {row});
        db->execute(QStringLiteral("DELETE FROM T_DeliveryQTY"));
        // The order matters: reset, load, edit, and only then the other program's write. Loading
        // after that write would give the form the new state and there would be no conflict.
        LoadDeliveryRecord(*form, row);
        if (c.quantitiesOnly) {
            form->choosePackageOption(EqualPackages);
            form->setText(Fld::Quantity, QStringLiteral("5"));
        } else {
            form->setText(Fld::HinmeiA, QStringLiteral("MINE"));
        }
        other->execute(c.otherWrites, {row});
        // Taken after the other program's write, so an equal state later means that the refused
        // save added nothing to it.
        const QString before = storedRowState(*db, row);
        dialogs.clear();
        // No keeps the stale form and its edits; the branch with Yes is tested after the loop.
        if (!c.box.isEmpty())
            dialogs.answer(vbmsg::vbNo);
        const bool saved = SaveDeliveryRecord(*form);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(saved) << c.what;
            EXPECT_TRUE(dialogs.boxes().empty()) << c.what;
            EXPECT_EQ(stored("F00022").toString(), QStringLiteral("MINE")) << c.what;
            continue;
        }
        EXPECT_FALSE(saved) << c.what;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].text, c.box) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾃﾞｰﾀの保存")) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].style, c.style) << c.what;
        EXPECT_EQ(storedRowState(*db, row), before) << c.what;   // nothing written
        EXPECT_TRUE(form->hasChanges()) << c.what;                // the edits stay on the form
        // A refused save has to close its transaction, or later work on this connection would run
        // inside it.
        EXPECT_EQ(db->transactionDepth(), 0) << c.what;
        // Asked again, the stale form is still refused.
        dialogs.clear();
        // The first refusal must not make the form accept the changed row as its own base, or
        // simply pressing save twice would overwrite the other's work.
        EXPECT_FALSE(SaveDeliveryRecord(*form)) << c.what;
        EXPECT_EQ(storedRowState(*db, row), before) << c.what;
    }

    // Loading the row as it now stands (Yes) drops the edits; the fresh form then saves.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00007 = 'ORD-1', InDustBox = 0 WHERE IDData = ?"), {row});
    LoadDeliveryRecord(*form, row);
    form->setText(Fld::HinmeiA, QStringLiteral("MINE"));
    other->execute(QStringLiteral("UPDATE T_Delivery SET F00007 = 'ORD-X' WHERE IDData = ?"), {row});
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    // Yes loads the row but saves nothing, so the result is still false and the edit has to be
    // typed again.
    EXPECT_FALSE(SaveDeliveryRecord(*form));
    EXPECT_EQ(form->text(Fld::OrderNo), QStringLiteral("ORD-X"));
    EXPECT_FALSE(form->hasChanges());
    form->setText(Fld::HinmeiA, QStringLiteral("MINE AGAIN"));
    EXPECT_TRUE(SaveDeliveryRecord(*form));
    // ORD-X came into the form with the reload, so the other program's change outlives this save.
    EXPECT_EQ(stored("F00007").toString(), QStringLiteral("ORD-X"));
    EXPECT_EQ(stored("F00022").toString(), QStringLiteral("MINE AGAIN"));
    // The form's own save is no change of someone else: it saves again.
    form->setText(Fld::HinmeiA, QStringLiteral("MINE THRICE"));
    // After a save the form has to compare with the row as it wrote it itself; with the state from
    // before that save this would be refused.
    EXPECT_TRUE(SaveDeliveryRecord(*form));
    EXPECT_EQ(stored("F00022").toString(), QStringLiteral("MINE THRICE"));
}
