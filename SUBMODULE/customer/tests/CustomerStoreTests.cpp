// The customer collection over a copy of the delivered database: loading, lookup, the code rule,
// creating, copying, editing, saving and deleting.
#include "SUBMODULE/customer/modFriend.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/CustomerRows.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <QStringList>
#include <functional>

using namespace Jorv_Customer;

namespace {

// Drives the customer collection end to end: rows are written straight into a temporary database,
// load() builds the collection from them, and the tables are read back after each action. Message
// boxes are answered from a script queued beforehand, and a handler plays the customer dialog. A
// row written after load() is not in the collection until the next load, and the tests about
// concurrent work depend on that gap, with a second connection as the other program. The constant
// is 1301 + 0x80040000, the error of a refused code, name or column value.
constexpr qint32 InvalidField = qint32(0x80040515u);

// Builds a printer system that holds one printer, Office, which is the platform default too, so
// that no test depends on the printers of the machine it runs on.
std::shared_ptr<printers::FakePrinterSystem> onePrinter()
{
    auto sys = std::make_shared<printers::FakePrinterSystem>();
    sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    sys->platformDefault = QStringLiteral("Office");
    return sys;
}

using nalotest::errorOf;

class CustomerStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opened but not yet assigned to the collection: each test first writes its rows and then
        // calls load(), so the collection is empty until then.
        db = dao::Database::open(file.path());
        customs = std::make_unique<nlCustoms>();
    }
    void TearDown() override
    {
        // The dialog handler is static, and some tests install a lambda that captures their locals
        // by reference. Left in place it would reach the next test with dangling references.
        nlCustom::setShowDialogHandler(nullptr);
        // Released here, while the members it may use still exist. As the last instance it also
        // drops the shared collection, so the next test does not start with these customers.
        customs.reset();
    }

    // A customer row written directly; columns not given take the table's defaults.
    qint32 addRow(const QString &code, const QString &name, const QVariantMap &more = {})
    {
        // Gives back the id of the new row. The same number as decimal text is the customer's key
        // in the collection.
        return nalotest::addCustomerRow(*db, code, name, more);
    }
    void addItem(const QString &table, qint32 id, int index, const QString &field, qint32 start = 1, qint32 length = 10)
    {
        // The index goes into the [Index] column as given. That is not always the slot number:
        // delivery slot 4 is stored under Index 9.
        nalotest::addCustomerItem(*db, table, id, index, field, QStringLiteral("X"), start, length);
    }
    void addSub(qint32 id, qint32 seq, const QString &code, const QString &name)
    {
        nalotest::addCustomerSub(*db, id, seq, code, name);
    }
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return nalotest::scalar(*db, sql, params);
    }
    // Every row of the customer tables as text, to compare the whole store before and after.
    QStringList dump()
    {
        QStringList out;
        // Each query has a fixed order, so two dumps are equal when the rows are equal. T_Delivery
        // is not part of the dump; tests that need it count its rows themselves.
        for (const char *sql : {"SELECT * FROM M_CompanyGroup ORDER BY IDCompanyGroup",
                                "SELECT * FROM M_DeliveryUsed ORDER BY IDCompanyGroup, [Index]",
                                "SELECT * FROM M_LabelRemarks ORDER BY IDCompanyGroup, [Index]",
                                "SELECT * FROM M_Company ORDER BY IDCompanyGroup, GroupSequence"}) {
            auto rs = db->openRecordset(QString::fromLatin1(sql), dao::RecordsetType::Snapshot);
            for (; !rs->eof(); rs->moveNext()) {
                QStringList row;
                // Null gets a text of its own, otherwise a column changed from Null to an empty
                // text would go unnoticed.
                for (int i = 0; i < rs->fieldCount(); ++i)
                    row << (rs->field(i).isNull() ? QStringLiteral("<null>") : rs->field(i).toString());
                out << row.join(QLatin1Char('|'));
            }
        }
        return out;
    }
    // Assigning the handle reloads everything, even when it is the handle already in use. A
    // successful load replaces the customer objects, so pointers taken before it no longer belong
    // to the collection.
    void load() { customs->setDbNalo(db); }

    // Members are built in this order and destroyed in reverse: the registry, printers and dialogs
    // are in place before the database is opened, and they outlast both db and customs.
    nalotest::TempRegistry registry;
    printers::ScopedPrinterSystem printerSet{onePrinter()};
    vbmsg::ScriptedDialogs dialogs;
    nalotest::TempDatabase file;
    dao::DatabasePtr db;
    std::unique_ptr<nlCustoms> customs;
};

TEST_F(CustomerStore, loadAppliesEveryConversion)
{
    // Inserted first but last in code order, so the position checks below tell code order from id
    // order. This row takes the Null columns; AB after it takes most of the filled ones.
    const qint32 ka = addRow(QStringLiteral("KA1"), QStringLiteral("ABC"), {
        {"POUnityFormNo", 0}, {"VendorName", QVariant()}, {"POOCustUsedWord", QVariant()}, {"Optional", QVariant()},
        {"BarCode1", QVariant()}, {"BarCode2", QStringLiteral("-1,2,9,6,15,9,23")}, {"BarCodeUnique", true},
        {"PODUsedUsed", false}, {"POLNonLabel", true}, {"POLUsedRemarks", true}, {"POLReverse", true},
        {"POCombineName", 1}, {"UnUsed", true}});
    const qint32 ab = addRow(QStringLiteral("AB"), QStringLiteral("Alpha"), {
        {"POUnityForm", true}, {"POUnityFormNo", 2}, {"VendorName", QStringLiteral("Own Co.")},
        {"PODFollowOrder", true}, {"PODUnitPrice", true}, {"PODAmount", true}, {"PODAmountFraction", 2},
        {"PODTax", true}, {"PODTaxFraction", 1}, {"PODSum", true}, {"PODStamp", true}, {"PODNonDelivery", true},
        {"PODUsedUsed", true}, {"POLUsedRemarks", true}, {"POLReverse", true}, {"POOCustomUsed", true},
        {"POOCustUsedWord", QStringLiteral("line1\r\nline2")}, {"POORemarks", QStringLiteral("F00164")},
        {"POORemarksStart", 3}, {"POORemarksLength", 25}, {"Optional", 2048},
        {"BarCode1", QStringLiteral("3,-1,0,0,0,0,27")}});
    addItem(QStringLiteral("M_DeliveryUsed"), ka, 0, QStringLiteral("F00010"), 2, 5);
    addItem(QStringLiteral("M_DeliveryUsed"), ka, 9, QStringLiteral("F00099"));
    addItem(QStringLiteral("M_LabelRemarks"), ka, 4, QStringLiteral("F00020"));
    addItem(QStringLiteral("M_DeliveryUsed"), ab, 3, QStringLiteral("F00030"));
    // Sequence 3 is written before sequence 1, so the order found after the load comes from the
    // query and not from the order of insertion.
    addSub(ab, 3, QStringLiteral("9"), QStringLiteral("Nine"));
    addSub(ab, 1, QStringLiteral("7"), QStringLiteral("Seven"));

    load();
    ASSERT_EQ(customs->Count(), 2);
    // Code order; keys are the ids as text.
    const nlCustomPtr a = customs->Item(1), k = customs->Item(2);
    EXPECT_EQ(a->CustomCode(), QStringLiteral("AB"));
    EXPECT_EQ(a->Key(), QString::number(ab));
    EXPECT_EQ(customs->Item(QString::number(ka)), k);
    EXPECT_EQ(k->CustomID(), QVariant(ka));

    const PrintOption &ao = *a->PrintOption();
    EXPECT_TRUE(ao.UnityForm());
    EXPECT_EQ(ao.UnityFormNo(), 2);
    EXPECT_EQ(ao.VendorName(), QStringLiteral("Own Co."));
    const Delivery &ad = *ao.Delivery();
    EXPECT_TRUE(ad.FollowOrder() && ad.UnitPrice() && ad.Amount() && ad.Tax() && ad.Sum());
    EXPECT_TRUE(ad.Stamp && ad.NonDelivery && ad.UsedUsed);
    EXPECT_EQ(ad.AmountFraction(), 2);
    EXPECT_EQ(ad.TaxFraction(), 1);
    EXPECT_EQ(ao.Delivery()->GetUsed(3)->FieldName, QStringLiteral("F00030"));
    EXPECT_TRUE(ao.Label()->UsedRemarks && ao.Label()->ReverseSequence);
    EXPECT_TRUE(ao.Original()->CustomUsed());
    EXPECT_EQ(ao.Original()->CustomWord(), QStringLiteral("line1\r\nline2"));
    EXPECT_EQ(ao.Original()->Remarks, QStringLiteral("F00164"));
    EXPECT_EQ(ao.Original()->RemarksStart, 3);
    EXPECT_EQ(ao.Original()->RemarksLength, 25);
    EXPECT_EQ(ao.Original()->DeliveryOptional, 2048);
    EXPECT_EQ(ao.BarCode()->set1(), (std::array<qint16, 7>{3, -1, 0, 0, 0, 0, 27}));
    // AB was given no BarCode2, and the set loads as seven zeros.
    EXPECT_EQ(ao.BarCode()->set2(), (std::array<qint16, 7>{}));
    // Sub codes in the order the query gives (by sequence), keyed by the full code.
    ASSERT_EQ(a->SubGroups()->Count(), 2);
    EXPECT_EQ(a->SubGroups()->Item(1)->SubSequence(), 1);
    // The key is customer code plus sub code, AB + 9. A bare 9 as text would not find it.
    EXPECT_EQ(a->SubGroups()->Item(QStringLiteral("AB9"))->SubName(), QStringLiteral("Nine"));

    const PrintOption &ko = *k->PrintOption();
    EXPECT_TRUE(k->UnUsed());
    EXPECT_EQ(k->CombineName(), 1);
    EXPECT_EQ(ko.UnityFormNo(), 1);   // 0 loads as the standard form
    EXPECT_TRUE(ko.VendorName().isEmpty());
    EXPECT_TRUE(ko.Original()->CustomWord().isEmpty());   // Null replaces the default wording
    EXPECT_EQ(ko.Original()->DeliveryOptional, 0);
    EXPECT_TRUE(ko.BarCode()->Used());
    EXPECT_EQ(ko.BarCode()->set1(), (std::array<qint16, 7>{}));
    EXPECT_EQ(ko.BarCode()->set2(), (std::array<qint16, 7>{-1, 2, 9, 6, 15, 9, 23}));
    // A customer without labels keeps its label flags off.
    EXPECT_TRUE(ko.Label()->NonLabel());
    // The row stores both flags as true; POLNonLabel is what turns them off during the load.
    EXPECT_FALSE(ko.Label()->UsedRemarks || ko.Label()->ReverseSequence);
    // Item rows are loaded whatever the flags say; Index 9 is slot 4.
    EXPECT_FALSE(ko.Delivery()->UsedUsed);
    EXPECT_EQ(ko.Delivery()->GetUsed(0)->FieldName, QStringLiteral("F00010"));
    EXPECT_EQ(ko.Delivery()->GetUsed(0)->Start, 2);
    EXPECT_EQ(ko.Delivery()->GetUsed(0)->Length, 5);
    EXPECT_EQ(ko.Delivery()->GetUsed(4)->FieldName, QStringLiteral("F00099"));
    // Label slots use their own number as Index, so 4 is slot 4 here, while the delivery item in
    // slot 4 came from Index 9.
    EXPECT_EQ(ko.Label()->GetRemarks(4)->FieldName, QStringLiteral("F00020"));
    EXPECT_EQ(k->SubGroups()->Count(), 0);

    // A second load replaces every object under the same keys.
    customs->GetAll();
    // The old object lives on through k but is no longer the collection's. Code that keeps a
    // customer across a load must fetch it again by key.
    EXPECT_NE(customs->Item(QString::number(ka)), k);
    EXPECT_EQ(customs->Item(QString::number(ka))->CustomName(), QStringLiteral("ABC"));
}

TEST_F(CustomerStore, loadStopsAtAValueItCannotTake)
{
    struct Case {
        const char *what;
        std::function<void(qint32 id)> spoil;
        qint32 number;
    };
    // Six entries make five commas, where seven values need six. Label items have slots 0 to 4, so
    // Index 7 is out of range, and for delivery items Index 5 belongs to no slot. Each case
    // expects the number of the error that ends the load.
    const Case cases[] = {
        {"five commas", [&](qint32 id) { db->execute(QStringLiteral("UPDATE M_CompanyGroup SET BarCode1 = '1,2,3,4,5,6' WHERE IDCompanyGroup = ?"), {id}); }, 5},
        {"null name", [&](qint32 id) { db->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = NULL WHERE IDCompanyGroup = ?"), {id}); }, 94},
        {"remarks index 7", [&](qint32 id) { addItem(QStringLiteral("M_LabelRemarks"), id, 7, QStringLiteral("F00001")); }, 9},
        {"orderer-use index 5", [&](qint32 id) { addItem(QStringLiteral("M_DeliveryUsed"), id, 5, QStringLiteral("F00001")); }, 9},
    };
    for (const Case &k : cases) {
        // The bad row of the previous case must go first, or the load of P1 below would already
        // fail on it.
        db->execute(QStringLiteral("DELETE FROM M_CompanyGroup"));
        db->execute(QStringLiteral("DELETE FROM M_LabelRemarks"));
        db->execute(QStringLiteral("DELETE FROM M_DeliveryUsed"));
        addRow(QStringLiteral("P1"), QStringLiteral("Loaded before"));
        load();
        ASSERT_EQ(customs->Count(), 1) << k.what;
        addRow(QStringLiteral("A1"), QStringLiteral("Good"));
        // In code order the load meets A1, then this row, then C1 and P1, so the error comes after
        // one good customer and before the others.
        k.spoil(addRow(QStringLiteral("B1"), QStringLiteral("Bad")));
        addRow(QStringLiteral("C1"), QStringLiteral("Never reached"));
        EXPECT_EQ(errorOf([&] { load(); }).number(), k.number) << k.what;
        // The failed load leaves the list as it was: no half-loaded list.
        ASSERT_EQ(customs->Count(), 1) << k.what;
        // The count alone would prove little: a collection cut off at the bad row would hold one
        // customer as well, A1. The code P1 shows that the earlier list was kept.
        EXPECT_EQ(customs->Item(1)->CustomCode(), QStringLiteral("P1"));
    }
}

TEST_F(CustomerStore, loadWithoutDatabaseSaysSoAndKeepsTheCollection)
{
    addRow(QStringLiteral("A1"), QStringLiteral("One"));
    load();
    // Assigning no database is a load too, so the message appears here already. It raises no error
    // and leaves the customers loaded before in place.
    customs->setDbNalo(nullptr);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません"));
    EXPECT_EQ(dialogs.boxes()[0].style, 16);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先情報 - GetAll"));
    EXPECT_FALSE(customs->GetAll());
    EXPECT_EQ(customs->Count(), 1);

    // The test's own handle still works; only the collection was given nullptr.
    db->execute(QStringLiteral("DELETE FROM M_CompanyGroup"));
    load();
    // True means that the load ran to its end, not that it found customers: the table is empty
    // here.
    EXPECT_TRUE(customs->GetAll());
    EXPECT_EQ(customs->Count(), 0);
}

TEST_F(CustomerStore, searchCodeFindsTheLongestPrefix)
{
    addRow(QStringLiteral("12345"), QStringLiteral("Five"));
    addRow(QStringLiteral("678"), QStringLiteral("Three"));
    // Beside 12345 this code breaks the rule that IsCustomCodeUnique checks. Rows written directly
    // bypass that check, which gives the search two matching prefixes to choose from.
    addRow(QStringLiteral("12"), QStringLiteral("Two"));
    addRow(QStringLiteral("KA1"), QStringLiteral("Unused"), {{"UnUsed", true}});
    load();
    struct Case { const char *code; const char *found; const char *sub; };
    // For 1234599 both 12 and 12345 are prefixes and the longer wins. 1234 is shorter than 12345,
    // so 12 is left, with sub code 34. Letter case counts, as ka17 shows, and a code that is empty
    // after trimming finds nothing even though customers exist.
    const Case cases[] = {
        {"1234599", "12345", "99"}, {"12345", "12345", ""}, {"1234", "12", "34"}, {"  678  ", "678", ""},
        {"6789        ", "678", "9"}, {"KA17", "KA1", "7"}, {"ka17", nullptr, ""}, {"1", nullptr, ""},
        {"", nullptr, ""}, {"     ", nullptr, ""}, {"999", nullptr, ""},
    };
    for (const Case &k : cases) {
        const QString code = QString::fromUtf8(k.code);
        const nlCustomPtr found = customs->SearchCode(code);
        if (!k.found) {
            EXPECT_EQ(found, nullptr) << k.code;
            continue;
        }
        ASSERT_NE(found, nullptr) << k.code;
        EXPECT_EQ(found->CustomCode(), QString::fromUtf8(k.found));
        // The sub code is cut from the trimmed text by the length of the code found: 1234599
        // without its first 5 characters is 99. Untrimmed, the two leading blanks of the 678 case
        // would shift the cut and leave part of the code behind.
        EXPECT_EQ(code.trimmed().mid(found->CustomCode().size()), QString::fromUtf8(k.sub));
    }
}

TEST_F(CustomerStore, noCustomerCodeMayBeAPrefixOfAnother)
{
    addRow(QStringLiteral("AB"), QStringLiteral("Alpha"));
    addRow(QStringLiteral("XY"), QStringLiteral("Xylo"));
    load();
    struct Case { const char *code; const char *loaded; bool ok; };
    // A code is refused when it starts with a stored code (ABCD over AB), when a stored code
    // starts with it (A), or when both are equal. The second text is the code the edited customer
    // was loaded with: its own row is left out, so ABC passes for AB, but the other rows still
    // count, so XYZ fails on XY. Letter case counts, so ab passes.
    const Case cases[] = {
        {"ABCD", "", false}, {"A", "", false}, {"AB", "XY", false}, {"AC", "", true}, {"ab", "", true},
        {"ABCD", "ABCD", true},   // an unchanged code is always accepted
        {"ABC", "AB", true},      // the customer being edited is left out by its loaded code
        {"XYZ", "AB", false},
    };
    for (const Case &k : cases) {
        dialogs.clear();
        EXPECT_EQ(IsCustomCodeUnique(QString::fromUtf8(k.code), QString::fromUtf8(k.loaded)), k.ok) << k.code;
        // The check itself shows the message, so a caller that gets false need not report it
        // again, and a passing code must stay silent.
        EXPECT_EQ(dialogs.boxes().size(), k.ok ? 0u : 1u) << k.code;
    }
    dialogs.clear();
    // The result was checked in the loop; this call is only for its box, which names the customer
    // in the way by code and name.
    IsCustomCodeUnique(QStringLiteral("ABCD"), QString());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("既に重複する統一企業ｺｰﾄﾞが登録されています\r\n\r\nAB : Alpha"));
    EXPECT_EQ(dialogs.boxes()[0].style, 48);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("統一企業ｺｰﾄﾞ - 重複ﾁｪｯｸ"));
}

TEST_F(CustomerStore, copyGetsANewIdAndTheSameOptions)
{
    const qint32 src = addRow(QStringLiteral("AB"), QStringLiteral("ABC"), {
        {"POCombineName", 2}, {"UnUsed", true}, {"POUnityForm", true}, {"POUnityFormNo", 3},
        {"VendorName", QStringLiteral("V")}, {"PODAmount", true}, {"PODAmountFraction", 2}, {"PODFollowOrder", true},
        {"PODStamp", true}, {"PODSum", true}, {"PODTax", true}, {"PODTaxFraction", 1}, {"PODUnitPrice", true},
        {"PODNonDelivery", true}, {"PODUsedUsed", true}, {"POLUsedRemarks", true}, {"POLReverse", true},
        {"POOCustomUsed", true}, {"POOCustUsedWord", QStringLiteral("W")}, {"Optional", 5},
        {"POORemarks", QStringLiteral("F00007")}, {"POORemarksStart", 2}, {"POORemarksLength", 9},
        {"BarCodeUnique", true}, {"BarCode1", QStringLiteral("-1,2,9,6,15,9,23")}, {"BarCode2", QStringLiteral("3,1,0,0,0,0,21")}});
    addSub(src, 1, QStringLiteral("7"), QStringLiteral("East"));
    addSub(src, 4, QStringLiteral("8"), QStringLiteral("West"));
    addItem(QStringLiteral("M_DeliveryUsed"), src, 0, QStringLiteral("F00010"));
    load();
    const nlCustomPtr model = customs->Item(QString::number(src));

    // Cancelled (or no dialog at all): nothing is written or added.
    const QStringList before = dump();
    EXPECT_EQ(customs->AddNew(model), nullptr);
    nlCustom::setShowDialogHandler([](nlCustom &) { return false; });
    EXPECT_EQ(customs->AddNew(model), nullptr);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(customs->Count(), 1);

    // Plays the dialog on a copy that has no row yet. The name arrives with a prefix, the in-use
    // state is reset although the source is marked unused, and the code arrives unchanged. Since
    // AB belongs to the source, the handler gives the copy a code of its own.
    nlCustom::setShowDialogHandler([](nlCustom &c) {
        EXPECT_TRUE(c.ActionCopy());
        EXPECT_EQ(c.CustomName(), QStringLiteral("ｺﾋﾟｰ ～ ABC"));
        EXPECT_EQ(c.CustomCode(), QStringLiteral("AB"));
        EXPECT_FALSE(c.UnUsed());
        EXPECT_TRUE(c.CustomID().isNull());
        c.setCustomCode(QStringLiteral("AC"));
        return true;
    });
    const nlCustomPtr copy = customs->AddNew(model);
    ASSERT_NE(copy, nullptr);
    // The id is assigned only after OK; inside the handler it was still null. The key is that id
    // as text, as for a loaded customer.
    EXPECT_GT(copy->CustomID().toInt(), src);
    EXPECT_EQ(copy->Key(), QString::number(copy->CustomID().toInt()));
    EXPECT_EQ(customs->Count(), 2);
    EXPECT_EQ(customs->Item(copy->Key()), copy);

    // What was stored, read back.
    load();
    // Both are new objects built from the rows, so what follows compares what was written, not
    // what the copy still held in memory.
    const nlCustomPtr m = customs->Item(QString::number(src)), c = customs->Item(copy->Key());
    const PrintOption &mo = *m->PrintOption(), &co = *c->PrintOption();
    EXPECT_EQ(c->CombineName(), 2);
    EXPECT_FALSE(c->UnUsed());
    EXPECT_EQ(co.UnityForm(), mo.UnityForm());
    EXPECT_EQ(co.UnityFormNo(), 3);
    EXPECT_EQ(co.VendorName(), QStringLiteral("V"));
    const Delivery &md = *mo.Delivery(), &cd = *co.Delivery();
    EXPECT_EQ(std::tuple(cd.Amount(), cd.AmountFraction(), cd.FollowOrder(), cd.Stamp, cd.Sum(), cd.Tax(),
                         cd.TaxFraction(), cd.UnitPrice()),
              std::tuple(md.Amount(), md.AmountFraction(), md.FollowOrder(), md.Stamp, md.Sum(), md.Tax(),
                         md.TaxFraction(), md.UnitPrice()));
    // Comparing copy and source would also pass if both had lost a value, so a few are checked
    // against the numbers written at the start.
    EXPECT_TRUE(cd.AmountFraction() == 2 && cd.TaxFraction() == 1 && cd.Stamp);
    EXPECT_EQ(co.Original()->CustomWord(), QStringLiteral("W"));
    EXPECT_TRUE(co.Original()->CustomUsed());
    EXPECT_EQ(co.Original()->DeliveryOptional, 5);
    EXPECT_EQ(co.Original()->Remarks, QStringLiteral("F00007"));
    EXPECT_EQ(co.Original()->RemarksStart, 2);
    EXPECT_EQ(co.Original()->RemarksLength, 9);
    EXPECT_TRUE(co.BarCode()->Used());
    EXPECT_EQ(co.BarCode()->set1(), mo.BarCode()->set1());
    EXPECT_EQ(co.BarCode()->set2(), mo.BarCode()->set2());
    ASSERT_EQ(c->SubGroups()->Count(), 2);
    // Sub codes come along with their sequence, but their keys follow the new customer code: what
    // is AB8 in the source is AC8 here.
    EXPECT_EQ(c->SubGroups()->Item(QStringLiteral("AC8"))->SubSequence(), 4);
    // Not copied: the slip's and label's item choices and the flags that print them.
    EXPECT_FALSE(cd.NonDelivery || cd.UsedUsed || co.Label()->UsedRemarks || co.Label()->ReverseSequence);
    // The source has F00010 in this slot, so an empty field name shows that the item row was not
    // copied.
    EXPECT_TRUE(co.Delivery()->GetUsed(0)->FieldName.isEmpty());
}

TEST_F(CustomerStore, newCustomerFromNothingIsStoredWithTheDefaultsOfANewOne)
{
    addRow(QStringLiteral("AB"), QStringLiteral("Alpha"));
    load();
    // Fills in just the code and the name, the two fields a save refuses when blank; all else
    // stays as a new customer has it.
    nlCustom::setShowDialogHandler([](nlCustom &c) {
        EXPECT_FALSE(c.ActionCopy());
        EXPECT_TRUE(c.CustomID().isNull());
        EXPECT_TRUE(c.CustomName().isEmpty());
        c.setCustomCode(QStringLiteral("NW"));
        c.setCustomName(QStringLiteral("New"));
        return true;
    });
    const nlCustomPtr added = customs->AddNew();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Key(), QString::number(added->CustomID().toInt()));
    EXPECT_EQ(customs->Count(), 2);
    EXPECT_EQ(customs->Item(added->Key()), added);

    // Read back: the default wording is kept, the unset form number loads as the standard form.
    load();
    const nlCustomPtr back = customs->Item(added->Key());
    EXPECT_EQ(back->CustomCode(), QStringLiteral("NW"));
    // The wording is stored as text. A Null in that column would load as an empty wording, as the
    // KA1 row of the load test shows.
    EXPECT_EQ(back->PrintOption()->Original()->CustomWord(), Original::defaultWording());
    EXPECT_EQ(back->PrintOption()->UnityFormNo(), 1);
    EXPECT_EQ(back->SubGroups()->Count(), 0);
    EXPECT_EQ(back->PrintOption()->BarCode()->set1(), (std::array<qint16, 7>{}));
}

TEST_F(CustomerStore, codeAndNameAreCheckedInCharactersWithoutTheirBlanks)
{
    const qint32 id = addRow(QStringLiteral("AB"), QStringLiteral("Alpha"));
    load();
    const nlCustomPtr c = customs->Item(1);
    // The longest code and name that are accepted: 12 and 30 characters, counted after blanks at
    // both ends are taken off. For the name the full-width blank is taken off too.
    const QString twelve = QStringLiteral("ABCDEFGHIJKL"), thirty = QString(30, QChar(u'名'));
    // A character outside the BMP (two UTF-16 units) counts one.
    const auto emoji = [](int n) { return QStringLiteral(u"😀").repeated(n); };
    struct Case { QString code, name; bool ok; };
    // Length is counted in characters, not in QString units: 16 emoji are 32 units, which a test
    // on size() would refuse as over 30, yet they count as 16 and pass. 29 emoji plus two more
    // characters make 31 and are refused.
    const Case cases[] = {
        {twelve, QStringLiteral("n"), true},
        {QStringLiteral("  ") + twelve + QStringLiteral(" "), QStringLiteral("n"), true},
        {twelve + QStringLiteral("M"), QStringLiteral("n"), false},
        {QStringLiteral("    "), QStringLiteral("n"), false},
        {QString(), QStringLiteral("n"), false},
        {QString(12, QChar(u'Ａ')), QStringLiteral("n"), true},
        {QStringLiteral("AB"), thirty, true},
        {QStringLiteral("AB"), QStringLiteral(" ") + thirty + QStringLiteral("　"), true},
        {QStringLiteral("AB"), thirty + QStringLiteral("x"), false},
        {QStringLiteral("AB"), QStringLiteral("  "), false},
        {emoji(12), QStringLiteral("n"), true},
        {emoji(13), QStringLiteral("n"), false},
        {QStringLiteral("AB"), emoji(16), true},
        {QStringLiteral("AB"), emoji(30), true},
        {QStringLiteral("AB"), QStringLiteral(" ") + emoji(30) + QStringLiteral("　"), true},
        {QStringLiteral("AB"), emoji(31), false},
        {QStringLiteral("AB"), emoji(29) + QStringLiteral("名x"), false},
    };
    for (const Case &k : cases) {
        c->setCustomCode(k.code);
        c->setCustomName(k.name);
        // Flips a stored flag as well, so that a refused save which had written part of the row
        // would show up in the dump.
        c->setUnUsed(!c->UnUsed());
        const QStringList before = dump();
        const NlError e = errorOf([&] { customs->Update(c->Key()); });
        if (k.ok) {
            // errorOf yields number 0 when the call raised nothing.
            EXPECT_EQ(e.number(), 0) << k.code.toStdString() << "/" << k.name.toStdString();
            // Stored as held, blanks and all.
            EXPECT_EQ(scalar(QStringLiteral("SELECT CodeCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}), k.code);
            EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}), k.name);
        } else {
            EXPECT_EQ(e.number(), InvalidField) << k.code.toStdString() << "/" << k.name.toStdString();
            EXPECT_EQ(e.source(), QStringLiteral("nlCustom"));
            EXPECT_EQ(e.description(), QStringLiteral("ﾌｨｰﾙﾄﾞの値が不正です"));
            EXPECT_EQ(dump(), before);
        }
    }
    // A column value the row cannot take is refused the same way.
    c->setCustomCode(QStringLiteral("AB"));
    c->setCustomName(QStringLiteral("Alpha"));
    // Code and name are good again, so this 17-character text is all that is left to refuse. The
    // plain field takes it without complaint; the refusal comes with the save.
    c->PrintOption()->Original()->Remarks = QString(17, QChar(u'F'));
    EXPECT_EQ(errorOf([&] { customs->Update(c->Key()); }).number(), InvalidField);
}

TEST_F(CustomerStore, saveWritesChildRowsAndKeepsTheTakeInItem)
{
    const qint32 id = addRow(QStringLiteral("AB"), QStringLiteral("Alpha"), {{"PODUsedUsed", false}, {"POLNonLabel", true}});
    addItem(QStringLiteral("M_DeliveryUsed"), id, 0, QStringLiteral("F00010"));
    addItem(QStringLiteral("M_DeliveryUsed"), id, 2, QStringLiteral("F00012"));
    addItem(QStringLiteral("M_DeliveryUsed"), id, 9, QStringLiteral("F00099"), 4, 6);
    addItem(QStringLiteral("M_LabelRemarks"), id, 1, QStringLiteral("F00021"));
    for (int seq : {1, 3, 4, 6})
        addSub(id, seq, QString::number(seq), QStringLiteral("S%1").arg(seq));
    load();
    const nlCustomPtr c = customs->Item(1);

    // Saved untouched with the print flags off, the item choices stay.
    customs->Update(c->Key());
    auto count = [&](const char *table, const char *where = "1 = 1") {
        return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE IDCompanyGroup = ? AND %2")
                          .arg(QString::fromLatin1(table), QString::fromLatin1(where)), {id}).toInt();
    };
    EXPECT_EQ(count("M_DeliveryUsed"), 3);
    EXPECT_EQ(count("M_LabelRemarks"), 1);

    // Slot 2 emptied, slot 3 chosen, the remarks cleared, sub code 6 removed, bar codes set.
    c->PrintOption()->Delivery()->GetUsed(2)->FieldName.clear();
    // A different object from the one in slot 3, so it replaces that slot's item as a whole,
    // unlike the edits through GetUsed around it, which change the item in place.
    auto item = std::make_shared<LabelRemarks>();
    item->FieldName = QStringLiteral("F00013");
    item->FieldAttr = QStringLiteral("N");
    item->Start = 2;
    item->Length = 8;
    c->PrintOption()->Delivery()->SetUsed(3, item);
    c->PrintOption()->Delivery()->GetUsed(4)->FieldName = QStringLiteral("F00050");   // slot 4 is never written
    // An item with an empty field name means nothing is chosen. Putting one in the slot removes
    // its row on save, just as clearing the name does for delivery slot 2.
    c->PrintOption()->Label()->SetRemarks(1, std::make_shared<LabelRemarks>());
    c->SubGroups()->Remove(QStringLiteral("AB6"));
    const std::array<qint16, 7> bars{3, -1, 0, 0, 0, 0, 27};
    for (qint16 i = 0; i < 7; ++i)
        c->PrintOption()->BarCode()->setValues1(i, bars[std::size_t(i)]);
    customs->Update(c->Key());

    // Still three rows, but not the same ones: Index 2 is gone, Index 3 is new, 0 and 9 remain.
    EXPECT_EQ(count("M_DeliveryUsed"), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT FieldName || '/' || Attribute || '/' || Start || '/' || Length FROM M_DeliveryUsed "
                                    "WHERE IDCompanyGroup = ? AND [Index] = 3"), {id}),
              QStringLiteral("F00013/N/2/8"));
    // Index 9 loads into slot 4, but the save leaves its row alone: F00050 set above is not
    // stored, and the old field, start and length are still there.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FieldName || '/' || Start || '/' || Length FROM M_DeliveryUsed "
                                    "WHERE IDCompanyGroup = ? AND [Index] = 9"), {id}),
              QStringLiteral("F00099/4/6"));
    EXPECT_EQ(count("M_DeliveryUsed", "[Index] = 2"), 0);
    EXPECT_EQ(count("M_LabelRemarks"), 0);
    // Sequence numbers are kept as they are. Removing 6 leaves 1, 3 and 4, and the gap at 2 is not
    // closed. The inner query sorts first so that the joined text has a fixed order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(GroupSequence) FROM (SELECT GroupSequence FROM M_Company "
                                    "WHERE IDCompanyGroup = ? ORDER BY GroupSequence)"), {id}),
              QStringLiteral("1,3,4"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT BarCode1 FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}),
              QStringLiteral("3,-1,0,0,0,0,27"));
    // Nobody set the second group, and it is stored as seven zeros rather than left empty.
    EXPECT_EQ(scalar(QStringLiteral("SELECT BarCode2 FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}),
              QStringLiteral("0,0,0,0,0,0,0"));
}

TEST_F(CustomerStore, failedSaveRollsBackAndLeavesMemoryAndDatabaseAgreeing)
{
    const qint32 id = addRow(QStringLiteral("AB"), QStringLiteral("Alpha"));
    addItem(QStringLiteral("M_DeliveryUsed"), id, 0, QStringLiteral("F00010"));
    addItem(QStringLiteral("M_LabelRemarks"), id, 0, QStringLiteral("F00020"));
    for (int seq : {1, 2, 3})
        addSub(id, seq, QString::number(seq), QStringLiteral("S%1").arg(seq));
    load();
    const nlCustomPtr c = customs->Item(1);
    const QStringList before = dump();

    // The third sub code cannot be stored (its sequence repeats the first one's).
    c->setCustomName(QStringLiteral("Changed"));
    // This change, the new name and the cleared label item are all acceptable by themselves. They
    // must vanish from the database together when the sub code fails.
    c->PrintOption()->Delivery()->GetUsed(0)->FieldName = QStringLiteral("F00011");
    c->PrintOption()->Label()->GetRemarks(0)->FieldName.clear();
    // Position 3 holds sequence 3. Giving it 1 makes two sub codes of one customer share a
    // sequence, which the table refuses with DuplicateKey.
    c->SubGroups()->Item(3)->setSubSequence(1);
    const NlError e = errorOf([&] { customs->Update(c->Key()); });
    EXPECT_EQ(e.number(), dao::err::DuplicateKey);
    EXPECT_EQ(dump(), before);
    // The failed save must close its transaction. One left open would take in every later write on
    // this handle.
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(c->CustomName(), QStringLiteral("Changed"));   // the object keeps what it was given

    // A new customer whose save fails leaves neither a row nor a collection member behind.
    auto fresh = std::make_shared<nlCustom>();
    fresh->setCustomCode(QStringLiteral("NEW"));
    // One character over the limit of 30, so the save is refused. AddNewEx has to undo the new row
    // along with it.
    fresh->setCustomName(QString(31, QChar(u'x')));
    EXPECT_EQ(errorOf([&] { customs->AddNewEx(fresh); }).number(), InvalidField);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(customs->Count(), 1);
    // Id and key are back to unset, so the object counts as new again and the same one can be
    // given to AddNewEx once more below.
    EXPECT_TRUE(fresh->CustomID().isNull());
    EXPECT_TRUE(fresh->Key().isEmpty());
    // A half-filled row left in the table could stop this load, as a Null name does, so a clean
    // load is a second proof that none stayed.
    EXPECT_NO_THROW(customs->GetAll());
    EXPECT_EQ(customs->Count(), 1);

    fresh->setCustomName(QStringLiteral("New one"));
    // The object passed in becomes the collection member itself; no copy is made.
    ASSERT_EQ(customs->AddNewEx(fresh), fresh);
    EXPECT_EQ(customs->Count(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"),
                     {fresh->CustomID()}),
              QStringLiteral("New one"));
}

TEST_F(CustomerStore, deletedCustomerLeavesNoRowsAndItsIdIsNeverGivenAgain)
{
    const qint32 keep = addRow(QStringLiteral("AA"), QStringLiteral("Keep"));
    const qint32 gone = addRow(QStringLiteral("ZZ"), QStringLiteral("Gone"));
    // One row in each of the three child tables. With the customer's own row that makes the 4 that
    // rowsOf counts.
    for (qint32 id : {keep, gone}) {
        addItem(QStringLiteral("M_DeliveryUsed"), id, 9, QStringLiteral("F00010"));
        addItem(QStringLiteral("M_LabelRemarks"), id, 0, QStringLiteral("F00020"));
        addSub(id, 1, QStringLiteral("1"), QStringLiteral("S"));
    }
    // Only the kept customer gets a delivery row. Rows of another customer must not stand in the
    // way of the deletion.
    db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer) VALUES (?)"), {keep});
    load();
    auto rowsOf = [&](qint32 id) {
        int n = 0;
        for (const char *t : {"M_CompanyGroup", "M_DeliveryUsed", "M_LabelRemarks", "M_Company"})
            n += scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE IDCompanyGroup = ?").arg(QString::fromLatin1(t)), {id}).toInt();
        return n;
    };

    // Answers are queued before the call, because the question is asked and answered inside
    // Delete.
    dialogs.answer(vbmsg::vbNo);
    EXPECT_FALSE(customs->Delete(QString::number(gone)));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("[Gone] を削除してもよろしいですか"));
    // 292 is 4 + 32 + 256: Yes and No buttons, the question mark, and the second button, No, as
    // default.
    EXPECT_EQ(dialogs.boxes()[0].style, 292);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先の削除"));
    EXPECT_EQ(rowsOf(gone), 4);
    EXPECT_EQ(customs->Count(), 2);

    dialogs.answer(vbmsg::vbYes);
    EXPECT_TRUE(customs->Delete(QString::number(gone)));
    EXPECT_EQ(rowsOf(gone), 0);
    EXPECT_EQ(rowsOf(keep), 4);
    EXPECT_EQ(customs->Count(), 1);
    EXPECT_EQ(errorOf([&] { customs->Item(QString::number(gone)); }).number(), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = ?"), {keep}).toInt(), 1);

    auto next = std::make_shared<nlCustom>();
    next->setCustomCode(QStringLiteral("YY"));
    next->setCustomName(QStringLiteral("Next"));
    customs->AddNewEx(next);
    // The deleted customer had the highest id, so numbering by highest id plus one would hand it
    // out again. Delivery rows name their customer by id alone, so a reused id could tie old rows
    // to a new customer.
    EXPECT_GT(next->CustomID().toInt(), gone);
}

TEST_F(CustomerStore, aCustomerWithDeliveryRowsAnywhereIsKeptWithTheirCount)
{
    const struct {
        const char *what;
        int listed, inDustBox;
    } rows[] = {
        {"listed rows", 2, 0},
        {"rows in the dust box only", 0, 1},
        {"both", 3, 2},
    };
    for (const auto &r : rows) {
        // The codes come out as D20, D1 and D32: customers of earlier cases stay in the table, so
        // each needs its own, and none is a prefix of another.
        const qint32 id = addRow(QStringLiteral("D%1").arg(r.listed * 10 + r.inDustBox), QStringLiteral("With rows"));
        addSub(id, 1, QStringLiteral("1"), QStringLiteral("S"));
        // The first rows are listed ones, the rest get InDustBox -1. In the last case rows 0 to 2
        // are listed and 3 and 4 are in the dust box, and the message must say 5.
        for (int i = 0; i < r.listed + r.inDustBox; ++i)
            db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, InDustBox) VALUES (?, ?)"),
                        {id, i < r.listed ? 0 : -1});
        load();
        // Taken after the load, since refused customers pile up from case to case and the number
        // differs each time.
        const qint32 count = customs->Count();
        dialogs.clear();

        EXPECT_FALSE(customs->Delete(QString::number(id))) << r.what;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << r.what << ": no question, only the refusal";
        EXPECT_EQ(dialogs.boxes()[0].text,
                  QStringLiteral("[With rows] には 納品ﾃﾞｰﾀ が %1 件 あるため、削除できません\r\n\r\n"
                                 "ごみ箱 の中の ﾃﾞｰﾀ も含めて 納品ﾃﾞｰﾀ をすべて削除してから、得意先を削除してください")
                      .arg(r.listed + r.inDustBox))
            << r.what;
        EXPECT_EQ(dialogs.boxes()[0].style, 48);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先の削除"));
        EXPECT_EQ(customs->Count(), count) << r.what;
        EXPECT_EQ(customs->Item(QString::number(id))->CustomName(), QStringLiteral("With rows"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}).toInt(), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_Company WHERE IDCompanyGroup = ?"), {id}).toInt(), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDCustomer = ?"), {id}).toInt(),
                  r.listed + r.inDustBox);
    }

    // Rows written by another clerk while the question is open keep the customer too.
    const qint32 id = addRow(QStringLiteral("E1"), QStringLiteral("Late"));
    load();
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    // Runs for each box shown, and the box on display is already counted. The size check limits
    // the insert to the question; without it the refusal that follows would add a second row.
    dialogs.onBox = [&](const vbmsg::ShownBox &) {
        if (dialogs.boxes().size() == 1)   // while the question is open
            db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer) VALUES (?)"), {id});
    };
    // There was no delivery row when the question was asked, so Delete has to look again after
    // Yes. A single count up front would let this customer go and orphan the new row.
    EXPECT_FALSE(customs->Delete(QString::number(id)));
    dialogs.onBox = nullptr;
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_TRUE(dialogs.boxes()[1].text.startsWith(QStringLiteral("[Late] には 納品ﾃﾞｰﾀ が 1 件 ")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}).toInt(), 1);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(CustomerStore, editSavesOnlyWhenTheDialogEndsWithOk)
{
    const qint32 id = addRow(QStringLiteral("AB"), QStringLiteral("Alpha"));
    load();
    const QString key = QString::number(id);
    bool ok = false;
    // Changes the name whatever the answer and reads ok by reference, so one handler plays Cancel
    // first and OK afterwards. The database must still say Alpha after the first round.
    nlCustom::setShowDialogHandler([&](nlCustom &c) {
        c.setCustomName(QStringLiteral("Edited"));
        return ok;
    });
    EXPECT_FALSE(customs->Edit(key));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup")), QStringLiteral("Alpha"));
    ok = true;
    EXPECT_TRUE(customs->Edit(key));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup")), QStringLiteral("Edited"));
    EXPECT_EQ(errorOf([&] { customs->Edit(QStringLiteral("999")); }).number(), 5);
    // A number is taken as a position and only one customer is loaded, so 5 is out of range; the
    // text 999 above is a key and gives the other error.
    EXPECT_EQ(errorOf([&] { customs->Update(5); }).number(), 9);
}

// Another program deleted the customer after it was loaded here: the save says so in the program's
// words and writes nothing, whatever the clerk changed (its sub codes, all gone, are no conflict).
TEST_F(CustomerStore, aSaveOfACustomerAnotherProgramDeletedIsToldAndWritesNothing)
{
    // This customer is never touched; its rows are in the dump, so a save that hit the wrong
    // customer would show.
    const qint32 kept = addRow(QStringLiteral("601"), QStringLiteral("Kept"));
    addSub(kept, 1, QStringLiteral("1"), QStringLiteral("K1"));
    // A second connection to the same file plays the other program. Its writes reach the tables
    // without the collection knowing.
    dao::DatabasePtr other = dao::Database::open(file.path());
    // The last case changes nothing at all and must fail just the same: the save checks that the
    // row exists even when the clerk has nothing to write.
    const std::pair<const char *, std::function<void(nlCustom &)>> cases[] = {
        {"renamed", [](nlCustom &c) { c.setCustomName(QStringLiteral("Mine")); }},
        {"sub code renamed", [](nlCustom &c) { c.SubGroups()->Item(1)->setSubName(QStringLiteral("Mine")); }},
        {"sub code added", [](nlCustom &c) { c.SubGroups()->AddSub(c.CustomCode(), 3, QStringLiteral("77"), QStringLiteral("Mine")); }},
        {"unchanged", [](nlCustom &) {}},
    };
    for (const auto &[what, clerk] : cases) {
        SCOPED_TRACE(what);
        const qint32 id = addRow(QStringLiteral("501001"), QStringLiteral("Alpha"));
        addItem(QStringLiteral("M_LabelRemarks"), id, 0, QStringLiteral("F00020"));
        addSub(id, 1, QStringLiteral("1"), QStringLiteral("S1"));
        load();
        const QString key = QString::number(id);
        clerk(*customs->Item(key));
        for (const char *table : {"M_DeliveryUsed", "M_LabelRemarks", "M_Company", "M_CompanyGroup"})
            other->execute(QStringLiteral("DELETE FROM %1 WHERE IDCompanyGroup = ?").arg(QLatin1String(table)), {id});
        // Taken after the other program's deletion, so an unchanged dump also means that the save
        // did not bring the customer back or leave sub codes without one.
        const QStringList before = dump();

        dialogs.clear();
        const NlError e = errorOf([&] { customs->Update(key); });
        EXPECT_EQ(e.number(), 3021);
        EXPECT_EQ(e.description(), QStringLiteral("他のﾕｰｻﾞが この 得意先 を削除したため保存できません"));
        // Unlike a changed customer, a deleted one raises no question: there is nothing left to
        // load, so the error alone reports it.
        EXPECT_TRUE(dialogs.boxes().empty());
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(db->transactionDepth(), 0);
    }
}

// Two programs on one customer: this one loaded it, then another wrote it. A save must not undo the
// other's work: it is refused and writes nothing; the clerk may load the customer as it now stands.
TEST_F(CustomerStore, aSaveOverAnotherProgramsChangeIsRefusedAndWritesNothing)
{
    const qint32 id = addRow(QStringLiteral("501001"), QStringLiteral("Alpha"));
    addItem(QStringLiteral("M_LabelRemarks"), id, 0, QStringLiteral("F00020"));
    for (int seq : {1, 2})
        addSub(id, seq, QString::number(seq), QStringLiteral("S%1").arg(seq));
    dao::DatabasePtr other = dao::Database::open(file.path());
    const QString key = QString::number(id);
    struct Case {
        const char *what;
        QString otherWrites;                    // the other program's statement (?: the id)
        std::function<void(nlCustom &)> clerk;  // what the clerk changed before OK
        // Decides what a second try does. The label items count as the customer's own rows too;
        // sub codes are compared one by one, and only those the clerk touched can conflict.
        bool rowChanged;                        // the other wrote the customer's own rows
    };
    const auto untouched = [](nlCustom &) {};
    const Case cases[] = {
        {"renamed by another, OK untouched", QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'Renamed' WHERE IDCompanyGroup = ?"),
         untouched, true},
        {"marked unused by another, the clerk ticks in use", QStringLiteral("UPDATE M_CompanyGroup SET UnUsed = -1 WHERE IDCompanyGroup = ?"),
         [](nlCustom &c) { c.setUnUsed(!c.UnUsed()); }, true},
        {"a label remark changed by another", QStringLiteral("UPDATE M_LabelRemarks SET Start = 7 WHERE IDCompanyGroup = ?"),
         [](nlCustom &c) { c.setCombineName(2); }, true},
        {"the sub code the clerk renamed was renamed by another",
         QStringLiteral("UPDATE M_Company SET NameCompany = 'Theirs' WHERE IDCompanyGroup = ? AND CodeCompany = '1'"),
         [](nlCustom &c) { c.SubGroups()->Item(1)->setSubName(QStringLiteral("Mine")); }, false},
        {"the sub code the clerk removed was renamed by another",
         QStringLiteral("UPDATE M_Company SET NameCompany = 'Theirs' WHERE IDCompanyGroup = ? AND CodeCompany = '2'"),
         [](nlCustom &c) { c.SubGroups()->Remove(2); }, false},
        {"the sub code the clerk added was added by another",
         QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (?, 5, '77', 'Theirs')"),
         [](nlCustom &c) { c.SubGroups()->AddSub(c.CustomCode(), 3, QStringLiteral("77"), QStringLiteral("Mine")); }, false},
    };
    for (const Case &c : cases) {
        // The cases share one customer, so its rows go back to a common start: sub codes 1 and 2
        // named S1 and S2, name Alpha, in use. The load afterwards must see this state and not
        // what the last case left.
        db->execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ? AND GroupSequence > 2"), {id});
        db->execute(QStringLiteral("UPDATE M_Company SET NameCompany = 'S' || GroupSequence WHERE IDCompanyGroup = ?"), {id});
        db->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'Alpha', UnUsed = 0, POCombineName = 0 WHERE IDCompanyGroup = ?"), {id});
        db->execute(QStringLiteral("UPDATE M_LabelRemarks SET Start = 1 WHERE IDCompanyGroup = ?"), {id});
        load();
        const nlCustomPtr customer = customs->Item(key);
        const QStringList loadedSubs = {customer->SubGroups()->Item(1)->SubName(), customer->SubGroups()->Item(2)->SubName()};
        // The order matters: load, the clerk's change, then the other program's write. Written
        // before the load, it would be part of what was loaded and no conflict at all.
        c.clerk(*customer);
        other->execute(c.otherWrites, {id});
        const QStringList before = dump();

        dialogs.clear();
        dialogs.answer(vbmsg::vbNo);
        EXPECT_FALSE(customs->Update(key)) << c.what;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].text,
                  QStringLiteral("他のﾕｰｻﾞが この 得意先 を変更したため保存できません\r\n\r\n変更後の 得意先 を読み込みますか"))
            << c.what;
        // No is the default button, so a hurried Enter does not load the other program's version.
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbYesNo | vbmsg::vbExclamation | vbmsg::vbDefaultButton2) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("得意先情報")) << c.what;
        EXPECT_EQ(dump(), before) << c.what;   // nothing written
        EXPECT_EQ(db->transactionDepth(), 0) << c.what;
        // No: the customer is as it was loaded, and a second try is refused again.
        EXPECT_EQ(customer->CustomName(), QStringLiteral("Alpha")) << c.what;
        EXPECT_FALSE(customer->UnUsed()) << c.what;
        EXPECT_EQ(customer->SubGroups()->Count(), 2) << c.what;
        EXPECT_EQ(QStringList({customer->SubGroups()->Item(1)->SubName(), customer->SubGroups()->Item(2)->SubName()}), loadedSubs)
            << c.what;
        // Saved again as loaded: refused while the customer's own row differs from what was loaded;
        // a sub code conflict is gone with the clerk's change, and the others' sub codes stay.
        dialogs.clear();
        // A sub code conflict brings no second question, so no answer is queued for it.
        if (c.rowChanged)
            dialogs.answer(vbmsg::vbNo);
        // No put the object back as loaded. With the sub code cases the clerk's change is gone,
        // nothing collides any more and the save passes. With a changed row the object still holds
        // the old state, so it is refused until the customer is loaded anew.
        EXPECT_EQ(customs->Update(key), !c.rowChanged) << c.what;
        EXPECT_EQ(dialogs.boxes().size(), c.rowChanged ? 1u : 0u) << c.what;
        if (c.rowChanged) {
            EXPECT_EQ(dump(), before) << c.what;
        }
        const QString theirs = QStringLiteral("Theirs");
        // Three of the cases write Theirs into one sub code. The save that went through must have
        // left that name in place although the object still held the older sub codes.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_Company WHERE IDCompanyGroup = ? AND NameCompany = ?"), {id, theirs}).toInt(),
                  c.otherWrites.contains(theirs) ? 1 : 0)
            << c.what;
        dialogs.clear();
    }

    // Renamed and sub code 77 added by another, the customer untouched here: Yes loads the customer as
    // it now stands, and that one saves.
    db->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'Alpha' WHERE IDCompanyGroup = ?"), {id});
    db->execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ? AND GroupSequence > 2"), {id});
    load();
    const nlCustomPtr customer = customs->Item(key);
    other->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'Renamed' WHERE IDCompanyGroup = ?"), {id});
    other->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (?, 3, '77', 'New')"), {id});
    const QStringList before = dump();
    dialogs.clear();
    dialogs.answer(vbmsg::vbYes);
    // False even though Yes was chosen: the customer was loaded, not saved, and the caller must
    // not take it for stored.
    EXPECT_FALSE(customs->Update(key));
    EXPECT_EQ(dump(), before);
    // The same object now carries the new values, so pointers held elsewhere stay valid, unlike
    // after a full load of the collection.
    EXPECT_EQ(customer->CustomName(), QStringLiteral("Renamed"));
    ASSERT_EQ(customer->SubGroups()->Count(), 3);
    EXPECT_EQ(customer->SubGroups()->Item(QStringLiteral("50100177"))->SubName(), QStringLiteral("New"));
    customer->setCustomName(QStringLiteral("Mine"));
    // The load also renewed the state that a save is compared with; otherwise this one would be
    // refused again.
    EXPECT_TRUE(customs->Update(key));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}),
              QStringLiteral("Mine"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM M_Company WHERE IDCompanyGroup = ?"), {id}).toInt(), 3);

    // The dialog's OK goes the same way: refused, and Edit says it was not saved.
    other->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'Theirs' WHERE IDCompanyGroup = ?"), {id});
    nlCustom::setShowDialogHandler([](nlCustom &c) {
        c.setCustomName(QStringLiteral("Edited"));
        return true;
    });
    dialogs.clear();
    dialogs.answer(vbmsg::vbNo);
    // The handler returned true, so the dialog ended with OK. The False comes from the refused
    // save, which is how a caller of Edit learns that nothing was stored.
    EXPECT_FALSE(customs->Edit(key));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}),
              QStringLiteral("Theirs"));
    // The object goes back to Mine, not to the Renamed it was loaded with: the successful save in
    // between became the new state to return to.
    EXPECT_EQ(customer->CustomName(), QStringLiteral("Mine"));
}

// Saves that go through beside another program's work: the clerk's changes are written, and what the
// other program wrote that the clerk did not touch stays (its new sub code above all).
TEST_F(CustomerStore, aSaveKeepsWhatAnotherProgramWroteThatTheClerkDidNotTouch)
{
    const qint32 id = addRow(QStringLiteral("501001"), QStringLiteral("Alpha"));
    addItem(QStringLiteral("M_DeliveryUsed"), id, 9, QStringLiteral("F00099"));
    for (int seq : {1, 2, 3})
        addSub(id, seq, QString::number(seq), QStringLiteral("S%1").arg(seq));
    dao::DatabasePtr other = dao::Database::open(file.path());
    const QString key = QString::number(id);
    // Gives the stored sub codes as sequence:code:name in sequence order, such as 1:1:S1,2:2:S2,
    // so that one comparison covers numbering, code and name.
    const auto subs = [&] {
        return scalar(QStringLiteral("SELECT group_concat(s, ',') FROM (SELECT GroupSequence || ':' || CodeCompany || ':' || NameCompany AS s"
                                     " FROM M_Company WHERE IDCompanyGroup = ? ORDER BY GroupSequence)"), {id}).toString();
    };
    const QString addSub77 = QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (?, 4, '77', 'Theirs')");
    struct Case {
        const char *what;
        QString otherWrites;   // empty: nothing
        std::function<void(nlCustom &)> clerk;
        QString name;          // stored afterwards
        QString subs;
    };
    // Neither of these counts as a conflict: a change to the Index 9 item, which the save never
    // writes, and a change to a sub code the clerk left alone. The stored result mixes both sides,
    // such as 1:1:Mine beside 3:3:Theirs, and a sub code removed by the other program is not
    // written back.
    const Case cases[] = {
        {"untouched, nobody else wrote", QString(), [](nlCustom &) {}, QStringLiteral("Alpha"), QStringLiteral("1:1:S1,2:2:S2,3:3:S3")},
        {"the take-in's own item changed", QStringLiteral("UPDATE M_DeliveryUsed SET Start = 5 WHERE IDCompanyGroup = ? AND [Index] = 9"),
         [](nlCustom &c) { c.setCustomName(QStringLiteral("Mine")); }, QStringLiteral("Mine"), QStringLiteral("1:1:S1,2:2:S2,3:3:S3")},
        {"sub code 77 added by another, the clerk renames the customer", addSub77,
         [](nlCustom &c) { c.setCustomName(QStringLiteral("Mine")); }, QStringLiteral("Mine"),
         QStringLiteral("1:1:S1,2:2:S2,3:3:S3,4:77:Theirs")},
        {"sub code 77 added by another, the clerk ticks unused", addSub77, [](nlCustom &c) { c.setUnUsed(true); },
         QStringLiteral("Alpha"), QStringLiteral("1:1:S1,2:2:S2,3:3:S3,4:77:Theirs")},
        {"sub code 77 added by another, the clerk removes sub 1 and adds 88 (the dialog numbers its list anew)", addSub77,
         [](nlCustom &c) {
             c.SubGroups()->Remove(1);
             c.SubGroups()->AddSub(c.CustomCode(), 4, QStringLiteral("88"), QStringLiteral("Mine"));
             int n = 0;
             // The list is now 2, 3 and 88, which become sequences 1, 2 and 3, while 77 keeps the
             // 4 that the other program gave it. Codes 2 and 3 move to numbers that other rows
             // held until now, and two rows of one customer cannot share a sequence, so the save
             // has to get through this without a collision.
             for (const SubGroupPtr &sub : c.SubGroups()->NewEnum())
                 sub->setSubSequence(++n);
         },
         QStringLiteral("Alpha"), QStringLiteral("1:2:S2,2:3:S3,3:88:Mine,4:77:Theirs")},
        {"sub 3 renamed by another, the clerk renames sub 1",
         QStringLiteral("UPDATE M_Company SET NameCompany = 'Theirs' WHERE IDCompanyGroup = ? AND CodeCompany = '3'"),
         [](nlCustom &c) { c.SubGroups()->Item(1)->setSubName(QStringLiteral("Mine")); }, QStringLiteral("Alpha"),
         QStringLiteral("1:1:Mine,2:2:S2,3:3:Theirs")},
        {"sub 2 removed by another, the clerk renames sub 1",
         QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ? AND CodeCompany = '2'"),
         [](nlCustom &c) { c.SubGroups()->Item(1)->setSubName(QStringLiteral("Mine")); }, QStringLiteral("Alpha"),
         QStringLiteral("1:1:Mine,3:3:S3")},
    };
    for (const Case &c : cases) {
        db->execute(QStringLiteral("UPDATE M_CompanyGroup SET NameCompanyGroup = 'Alpha', UnUsed = 0 WHERE IDCompanyGroup = ?"), {id});
        // Cases before this one may have removed or renumbered sub codes, so they are all written
        // anew instead of being renamed in place.
        db->execute(QStringLiteral("DELETE FROM M_Company WHERE IDCompanyGroup = ?"), {id});
        for (int seq : {1, 2, 3})
            addSub(id, seq, QString::number(seq), QStringLiteral("S%1").arg(seq));
        load();
        const nlCustomPtr customer = customs->Item(key);
        c.clerk(*customer);
        if (!c.otherWrites.isEmpty())
            other->execute(c.otherWrites, {id});
        dialogs.clear();
        EXPECT_TRUE(customs->Update(key)) << c.what;
        EXPECT_TRUE(dialogs.boxes().empty()) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"), {id}).toString(), c.name)
            << c.what;
        EXPECT_EQ(subs(), c.subs) << c.what;
        // The customer now holds the sub codes as stored, and saves again over them.
        QStringList held;
        // Read from the object and not from the table: it must have taken in the other program's
        // sub code 77 and dropped the sub code that was removed.
        for (const SubGroupPtr &sub : customer->SubGroups()->NewEnum())
            held << QStringLiteral("%1:%2:%3").arg(sub->SubSequence()).arg(sub->SubCode(), sub->SubName());
        EXPECT_EQ(held.join(u','), c.subs) << c.what;
        // Saving at once again must neither ask nor change anything. If the object still compared
        // itself with the state before its own first save, it would take its own changes for
        // someone else's.
        EXPECT_TRUE(customs->Update(key)) << c.what;
        EXPECT_EQ(subs(), c.subs) << c.what;
    }
}

TEST_F(CustomerStore, instancesShareOneCollectionUntilTheLastGoes)
{
    addRow(QStringLiteral("AB"), QStringLiteral("Alpha"));
    load();
    {
        nlCustoms other;
        // The second instance never received a database, yet it sees the customer: the collection
        // belongs to the process, not to the instance.
        EXPECT_EQ(other.Count(), 1);
        auto c = std::make_shared<nlCustom>();
        c->setCustomCode(QStringLiteral("CD"));
        c->setCustomName(QStringLiteral("Charlie"));
        other.AddNewEx(c);
        EXPECT_EQ(customs->Count(), 2);
        EXPECT_EQ(customs->SearchCode(QStringLiteral("CD1")), c);
        EXPECT_EQ(nlCustoms::instanceCount(), 2);
        EXPECT_NE(nlCustoms::Environment(), nullptr);
    }
    // The end of one instance takes nothing away while another lives, and the customer added
    // through it stays.
    EXPECT_EQ(customs->Count(), 2);
    // Now the last one goes, and the environment goes with it. The checks that follow use static
    // methods, since no instance is left to ask.
    customs.reset();
    EXPECT_EQ(nlCustoms::instanceCount(), 0);
    EXPECT_EQ(nlCustoms::Environment(), nullptr);

    customs = std::make_unique<nlCustoms>();
    // Empty although the handle is still set: creating an instance does not load anything, only
    // assigning the database or GetAll does.
    EXPECT_EQ(customs->Count(), 0);
    EXPECT_EQ(customs->dbNalo(), db);   // the handle outlives the instances
    load();
    // Charlie was added through the other instance and saved to the table, so the reload finds
    // both customers.
    EXPECT_EQ(customs->Count(), 2);
    EXPECT_EQ(customs->GetFileName(), QStringLiteral("JORVCUST"));
    EXPECT_EQ(customs->GetDllVersion(), QStringLiteral("50.0.6"));
}

}  // namespace
