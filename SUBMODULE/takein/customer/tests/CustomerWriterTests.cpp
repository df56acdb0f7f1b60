// Customer-information and sub-code records written into the customer master inside a group
// transaction opened around them, as the take-in run does.
#include "CustomerTestSupport.h"
#include "SUBMODULE/takein/customer/CustomerInfoTakeIn.h"

using namespace Jorv_GetData;
using nalotest::RecordBytes;

namespace {

// Runs records through split and write as one step, then reads the tables back as plain text so
// that a whole row or list can be compared at once. The helpers open no transaction themselves; a
// test that needs one begins and ends it around the calls.
class CustomerWriter : public takeintest::CustomerTakeInTest {
protected:
    // The group state is handed to both writers by name and lives as long as the fixture object,
    // so a customer record and the sub-code records after it in one test share it. GoogleTest
    // builds a new fixture for each test, which resets it.
    QString groupCode;
    bool groupFailed = false;

    qint32 takeIn(const RecordBytes &bytes, bool overWrite = true)
    {
        CustomerInfoRecord rec;
        SplitCustomerInfoRecord(bytes.text(), rec);
        // A copy taken before the call, since the loop below needs the original values to show
        // that the writer left the caller's record alone.
        const CustomerInfoRecord before = rec;
        const qint32 result = TakeInCustomerInfo(run, rec, overWrite, groupCode, groupFailed);
        for (int n = 1; n <= CustomerInfoRecord::FieldCount; ++n)
            EXPECT_EQ(rec.field(n), before.field(n)) << "the caller's record is never changed";
        return result;
    }
    // Looks the customer up first, with the blank-padded code as it was cut from the record, and
    // hands the result to the sub-code writer. An unknown customer gives -1, which keeps it apart
    // from the 0 of a refused record and the 1 of a stored one.
    qint32 takeInSub(const QString &code, const QString &sub, const QString &name)
    {
        SubCodeRecord rec;
        SplitSubCodeRecord(takeintest::subCodeRecord(code, sub, name).text(), rec);
        nlCustom customer;
        if (!GetCompanyGroupIDAndUnUsed(run, rec.field(SubCodeRecord::OrdererCode), customer))
            return -1;
        return TakeInSubCode(run, rec, customer, false, groupCode, groupFailed);
    }
    // Gives the customer's row as "column=value" pairs joined by blanks, in table order. A code
    // without a row gives an empty string, which tests use to show that nothing was stored.
    QString row(const QString &code)
    {
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup WHERE CodeCompanyGroup = ?"),
                                    dao::RecordsetType::Snapshot, {code});
        if (rs->eof())
            return QString();
        QStringList parts;
        for (int i = 0; i < rs->fieldCount(); ++i)
            parts << rs->fieldName(i) + QLatin1Char('=') + rs->field(i).toString();
        return parts.join(QLatin1Char(' '));
    }
    QStringList rows(const QString &sql, const QVariant &id)
    {
        auto rs = db->openRecordset(sql, dao::RecordsetType::Snapshot, {id});
        QStringList out;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList parts;
            // Starts at 1 to leave out the first column, so the expected texts need not repeat it:
            // a label item reads "0|F00022|X|1|30".
            for (int i = 1; i < rs->fieldCount(); ++i)
                parts << rs->field(i).toString();
            out << parts.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList itemRows(const QString &table, const QVariant &id)
    {
        // A table name cannot be a bound parameter, so it is put into the text, while the id stays
        // bound. Without ORDER BY the row order is not promised and the list comparisons could
        // fail at random.
        return rows(QStringLiteral("SELECT * FROM %1 WHERE IDCompanyGroup = ? ORDER BY rowid").arg(table), id);
    }
    QStringList subCodes(const QVariant &id)
    {
        return rows(QStringLiteral("SELECT * FROM M_Company WHERE IDCompanyGroup = ? ORDER BY GroupSequence"), id);
    }
    qint64 idOf(const QString &code)
    {
        // A null value converts to 0, so a caller can test for an id above 0 to see that the
        // customer exists.
        return nalotest::scalar(*db, QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE CodeCompanyGroup = ?"), {code}).toLongLong();
    }
};

RecordBytes fullRecord()
{
    RecordBytes r = takeintest::customerRecord();
    // The text at byte 344 is a flag followed by two sets of seven two-character numbers. After
    // the "1" come "-1", " 3", " 2", " 9", " 6", "15", "23", which the row stores as
    // BarCode1=-1,3,2,9,6,15,23; the other 14 characters give BarCode2 the same way. The blanks
    // inside are part of the numbers, so removing one shifts the numbers after it.
    r.at(51, QStringLiteral("1")).at(54, QStringLiteral("1111")).at(58, QStringLiteral("1011")).at(62, QStringLiteral("1"))
        .at(63, QStringLiteral("1")).at(64, QStringLiteral("毎度ありがとうございます"))
        .at(319, QStringLiteral("F00160")).at(339, QStringLiteral("0104"))
        .at(344, QStringLiteral("1-1 3 2 9 61523-1 4 4 8 8 410")).at(373, QStringLiteral("    4"))
        .at(378, QStringLiteral("受注者")).at(478, QStringLiteral("011"))
        .at(482, QStringLiteral("F00022")).at(502, QStringLiteral("001030"))
        .at(563, QStringLiteral("F00024")).at(583, QStringLiteral("  1  5"));
    return r;
}

}  // namespace

TEST_F(CustomerWriter, newCustomerWithTwoSubCodes)
{
    db->beginTrans();
    ASSERT_EQ(takeIn(fullRecord()), 1);
    const qint64 id = idOf(QStringLiteral("A12345"));
    ASSERT_GT(id, 0);
    // The blanks around the sub code and the name are there on purpose: the row is expected to
    // hold "01" and "東工場" without them.
    EXPECT_EQ(takeInSub(QStringLiteral("A12345"), QStringLiteral(" 01 "), QStringLiteral("  東工場 ")), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("A12345"), QStringLiteral("02"), QStringLiteral("西工場")), 1);
    db->commitTrans();

    // Comparing the complete row also catches a column that changes by mistake. Numbers lose their
    // padding on the way: "0104" at byte 339 becomes start 1 and length 4, and "    4" at byte 373
    // becomes Optional=4.
    EXPECT_EQ(row(QStringLiteral("A12345")),
              QStringLiteral("IDCompanyGroup=%1 CodeCompanyGroup=A12345 NameCompanyGroup=テスト得意先 UnUsed=false "
                             "POCombineName=1 POUnityForm=false POUnityFormNo=1 VendorName=受注者 PODNonDelivery=false "
                             "PODFollowOrder=true PODUnitPrice=true PODAmount=true PODAmountFraction=1 PODTax=true "
                             "PODTaxFraction=0 PODSum=true PODStamp=true PODUsedUsed=false POLNonLabel=true "
                             "POLUsedRemarks=true POLReverse=true POOCustomUsed=true "
                             "POOCustUsedWord=毎度ありがとうございます POORemarks=F00160 POORemarksStart=1 "
                             "POORemarksLength=4 Optional=4 BarCodeUnique=true BarCode1=-1,3,2,9,6,15,23 "
                             "BarCode2=-1,4,4,8,8,4,10").arg(id));
    // The leading number is the item's place in the record, not a running count. Items lie 27
    // bytes apart, so the one at byte 563 is (563 - 482) / 27 = 3, and the unused places 1 and 2
    // leave a gap. "001030" is start 1 and length 30.
    EXPECT_EQ(itemRows(QStringLiteral("M_LabelRemarks"), id),
              (QStringList{QStringLiteral("0|F00022|X|1|30"), QStringLiteral("3|F00024|X|1|5")}));
    EXPECT_TRUE(itemRows(QStringLiteral("M_DeliveryUsed"), id).isEmpty());
    EXPECT_EQ(subCodes(id), (QStringList{QStringLiteral("1|01|東工場"), QStringLiteral("2|02|西工場")}));
    EXPECT_EQ(counters, (std::array<qint32, 11>{}));
    EXPECT_TRUE(log.empty() && boxes.boxes().empty());
}

TEST_F(CustomerWriter, existingCustomerKeepsIdFormWordingAndBarCodesUnlessAsked)
{
    // The stored values differ from what a new customer or the incoming record would give, so the
    // checks can tell a kept column from a rewritten one. The switches start as true because the
    // record is expected to turn them off.
    const qint32 id = nalotest::addCustomerRow(*db, QStringLiteral("A12345"), QStringLiteral("old"),
                                               {{"POUnityFormNo", 7}, {"POOCustomUsed", true},
                                                {"POOCustUsedWord", "old wording"}, {"BarCodeUnique", true},
                                                {"BarCode1", "-1,1,1,1,1,1,1"}, {"BarCode2", "-1,2,2,2,2,2,2"},
                                                {"PODUsedUsed", true}});
    nalotest::addCustomerItem(*db, QStringLiteral("M_DeliveryUsed"), id, 9, QStringLiteral("F00022"), QStringLiteral("X"), 1, 5);
    nalotest::addCustomerItem(*db, QStringLiteral("M_LabelRemarks"), id, 2, QStringLiteral("F00024"), QStringLiteral("X"), 1, 5);
    nalotest::addCustomerSub(*db, id, 1, QStringLiteral("01"), QStringLiteral("old sub"));

    db->beginTrans();
    ASSERT_EQ(takeIn(takeintest::customerRecord()), 1);
    db->commitTrans();
    const QString after = row(QStringLiteral("A12345"));
    // The blank after the id matters: without it, id 1 would also match a row whose id is 12.
    EXPECT_TRUE(after.startsWith(QStringLiteral("IDCompanyGroup=%1 ").arg(id))) << after.toStdString();
    for (const char *kept : {"POUnityFormNo=7", "POOCustUsedWord=old wording", "BarCode1=-1,1,1,1,1,1,1",
                             "BarCode2=-1,2,2,2,2,2,2", "NameCompanyGroup=テスト得意先", "POOCustomUsed=false",
                             "BarCodeUnique=false", "PODUsedUsed=false", "POORemarks=F00164"})
        EXPECT_TRUE(after.contains(QString::fromUtf8(kept))) << kept << " in " << after.toStdString();
    // Item lists switched off leave their rows; the sub codes go until the group's sub-code records come.
    EXPECT_EQ(itemRows(QStringLiteral("M_DeliveryUsed"), id), QStringList{QStringLiteral("9|F00022|X|1|5")});
    EXPECT_EQ(itemRows(QStringLiteral("M_LabelRemarks"), id), QStringList{QStringLiteral("2|F00024|X|1|5")});
    EXPECT_TRUE(subCodes(id).isEmpty());

    // Asked for: the wording, the bar codes and the items are replaced; empty item groups add no row.
    RecordBytes r = takeintest::customerRecord();
    // The second bar-code set has 0 as its third number, where fullRecord() has 4. The first set
    // is expected to replace BarCode1, while BarCode2 keeps its stored -1,2,2,2,2,2,2.
    r.at(63, QStringLiteral("1")).at(64, QStringLiteral("new wording"))
        .at(344, QStringLiteral("1-1 3 2 9 61523-1 4 0 8 8 410")).at(480, QStringLiteral("1"))
        .at(616, QStringLiteral("0"));
    db->beginTrans();
    ASSERT_EQ(takeIn(r, false), 1);
    db->commitTrans();
    const QString asked = row(QStringLiteral("A12345"));
    for (const char *now : {"POUnityFormNo=7", "POOCustUsedWord=new wording", "BarCode1=-1,3,2,9,6,15,23",
                            "BarCode2=-1,2,2,2,2,2,2", "BarCodeUnique=true"})
        EXPECT_TRUE(asked.contains(QString::fromUtf8(now))) << now << " in " << asked.toStdString();
    // The label list is replaced by an empty one because no item number was given, so the old row
    // goes. The delivery list was not asked for and keeps its row.
    EXPECT_TRUE(itemRows(QStringLiteral("M_LabelRemarks"), id).isEmpty());
    EXPECT_EQ(itemRows(QStringLiteral("M_DeliveryUsed"), id).size(), 1);
    // Still one customer after two take-ins: the row is updated in place, not added again.
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM M_CompanyGroup")).toInt(), 1);
}

TEST_F(CustomerWriter, refusedRecordTouchesNothingAndShowsNothing)
{
    const QString before = row(QStringLiteral("A12345"));
    db->beginTrans();
    // The "x" at byte 52 is the one difference from a record that passes, so the refusal can come
    // from nothing else.
    EXPECT_EQ(takeIn(takeintest::customerRecord().at(52, QStringLiteral("x"))), 0);
    // Commits instead of rolling back, so that anything written before the refusal would remain
    // and show in the comparison below.
    db->commitTrans();
    EXPECT_EQ(row(QStringLiteral("A12345")), before);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(counters, countersWith(7, 1));
}

TEST_F(CustomerWriter, writeErrorIsShownLoggedAndCounted)
{
    // An item number longer than the customer row's remarks column holds.
    addItem(QStringLiteral("F0000000000000000001"), QStringLiteral("X"), 10);
    db->beginTrans();
    // The item number was added to the item definitions first, so the record fails in the write
    // and not because the number is unknown. The short code "A1" also shows that the log gets the
    // code padded to six characters.
    EXPECT_EQ(takeIn(takeintest::customerRecord(QStringLiteral("A1")).at(319, QStringLiteral("F0000000000000000001"))), 0);
    // The writer reports the failure by returning 0; ending the transaction is left to the caller,
    // here the test.
    db->rollback();
    // ASSERT stops the test here, as reading the first box of an empty list would be undefined
    // behaviour.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const vbmsg::ShownBox &box = boxes.boxes()[0];
    EXPECT_EQ(box.title, QStringLiteral("取り込み - 得意先マスタRECの書き込み"));
    EXPECT_EQ(box.style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    // The error number at the start and the notice at the end are fixed; the database's own
    // message between them is not compared.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("3163 : "))) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ordererCode, QStringLiteral("A1    "));
    EXPECT_EQ(log[0].item, QStringLiteral("取り込み - 得意先マスタRECの書き込み"));
    EXPECT_TRUE(log[0].content.endsWith(QStringLiteral("該当得意先（発注者）情報は更新されません。")));
    // A failed write counts at index 5, apart from the refusals, which count at 7 or 8.
    EXPECT_EQ(counters, countersWith(5, 1));
    EXPECT_TRUE(row(QStringLiteral("A1")).isEmpty());
}

TEST_F(CustomerWriter, subCodesOfAShortCodeAreFoundRenumberedAndReplaced)
{
    const qint32 id = nalotest::addCustomerRow(*db, QStringLiteral("AB12"), QStringLiteral("short"), {{"UnUsed", true}});
    nlCustom customer;
    // The table holds "AB12" but the record delivers "AB12  ", so the lookup must match without
    // the padding.
    ASSERT_TRUE(GetCompanyGroupIDAndUnUsed(run, QStringLiteral("AB12  "), customer));
    EXPECT_EQ(customer.CustomID().toLongLong(), id);
    EXPECT_TRUE(customer.UnUsed());   // a customer not in use still gets its sub codes
    nlCustom none;
    EXPECT_FALSE(GetCompanyGroupIDAndUnUsed(run, QStringLiteral("ZZ99  "), none));

    EXPECT_EQ(takeInSub(QStringLiteral("AB12"), QStringLiteral("01"), QStringLiteral("一")), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("AB12"), QStringLiteral("02"), QStringLiteral("二")), 1);
    // The second "01" renames the existing row and keeps its sequence 1. No number is used up by
    // it, so "03" then gets 3 and not 4.
    EXPECT_EQ(takeInSub(QStringLiteral("AB12"), QStringLiteral("01"), QStringLiteral("改名")), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("AB12"), QStringLiteral("03"), QStringLiteral("三")), 1);
    EXPECT_EQ(subCodes(id), (QStringList{QStringLiteral("1|01|改名"), QStringLiteral("2|02|二"), QStringLiteral("3|03|三")}));
    EXPECT_TRUE(log.empty());
}

TEST_F(CustomerWriter, subCodeRefusals)
{
    nalotest::addCustomerRow(*db, QStringLiteral("AB12"), QStringLiteral("short"));
    // A blank sub code and an empty name count at index 8, while full-width digits count at 7. The
    // last column is the item name expected in the log, which tells the two blank cases apart.
    const struct { const char *sub, *name; int counter; const char *item; } cases[] = {
        {"  ", "名前", 8, "サブコード"},
        {"０１", "名前", 7, "サブコード"},
        {"01", "", 8, "サブ名称"},
    };
    for (const auto &c : cases) {
        // Counts and log entries would otherwise add up over the cases. The run holds a pointer to
        // the counters, so they are cleared in place.
        counters = {};
        log.clear();
        EXPECT_EQ(takeInSub(QStringLiteral("AB12"), QString::fromUtf8(c.sub), QString::fromUtf8(c.name)), 0) << c.sub;
        EXPECT_EQ(counters, countersWith(c.counter, 1)) << c.sub;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].item, QString::fromUtf8(c.item));
        // The log names customer and sub code together, both padded to six characters: full-width
        // "０１" gives "AB12  -" and then those two characters with four blanks.
        EXPECT_EQ(log[0].ordererCode,
                  QStringLiteral("AB12  -") + QString::fromUtf8(c.sub).leftJustified(6));
    }
    EXPECT_TRUE(subCodes(idOf(QStringLiteral("AB12"))).isEmpty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CustomerWriter, rolledBackGroupBringsBackTheOldSettingsAndSubCodes)
{
    // Bar-code texts as the customer master stores them (a missing one is refused, see the checks).
    const qint32 id = nalotest::addCustomerRow(*db, QStringLiteral("A12345"), QStringLiteral("old"),
                                               {{"BarCode1", "-1,0,0,0,0,0,0"}, {"BarCode2", "-1,0,0,0,0,0,0"}});
    // Taking in the customer deletes this row, so finding it again at the end shows that the
    // rollback covers deletions as well as new rows.
    nalotest::addCustomerSub(*db, id, 1, QStringLiteral("01"), QStringLiteral("old sub"));
    const QString before = row(QStringLiteral("A12345"));

    db->beginTrans();
    EXPECT_EQ(takeIn(fullRecord()), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("A12345"), QStringLiteral("02"), QStringLiteral("新")), 1);
    // Full-width digits are refused, but by now the settings, the label items and sub code "02"
    // have been written. The return value alone undoes none of that; the rollback does.
    EXPECT_EQ(takeInSub(QStringLiteral("A12345"), QStringLiteral("０３"), QStringLiteral("bad")), 0);
    db->rollback();

    EXPECT_EQ(row(QStringLiteral("A12345")), before);
    EXPECT_EQ(subCodes(id), QStringList{QStringLiteral("1|01|old sub")});
    EXPECT_TRUE(itemRows(QStringLiteral("M_LabelRemarks"), id).isEmpty());
}

TEST_F(CustomerWriter, codesAndSubCodesThatDifferInCaseStayApart)
{
    // As in the customer master, "c00232" and "C00232" are two customers and "A1" and "a1" two sub codes.
    const qint32 lower = nalotest::addCustomerRow(*db, QStringLiteral("c00232"), QStringLiteral("lower"));
    nalotest::addCustomerSub(*db, lower, 1, QStringLiteral("A1"), QStringLiteral("lower sub"));
    // Looks the name up by id because the two codes differ in case alone and the test must not
    // depend on how the column compares them.
    const auto nameOf = [this](const QVariant &id) {
        return nalotest::scalar(*db, QStringLiteral("SELECT NameCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"),
                                {id}).toString();
    };

    db->beginTrans();
    ASSERT_EQ(takeIn(takeintest::customerRecord(QStringLiteral("C00232"))), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("C00232"), QStringLiteral("A1"), QStringLiteral("大")), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("C00232"), QStringLiteral("a1"), QStringLiteral("小")), 1);
    db->commitTrans();
    // COLLATE BINARY forces an exact comparison whatever the column's own rule is, so this cannot
    // pick up the "c00232" row.
    const QVariant upper = nalotest::scalar(
        *db, QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE CodeCompanyGroup = 'C00232' COLLATE BINARY"));
    ASSERT_FALSE(upper.isNull());
    EXPECT_NE(upper.toInt(), lower);
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT count(*) FROM M_CompanyGroup")).toInt(), 2);
    EXPECT_EQ(nameOf(lower), QStringLiteral("lower"));
    // Taking in "C00232" clears the sub codes of that customer before new ones come; the row of
    // "c00232" must survive it.
    EXPECT_EQ(subCodes(lower), QStringList{QStringLiteral("1|A1|lower sub")});
    EXPECT_EQ(nameOf(upper), QStringLiteral("テスト得意先"));
    // Unlike a repeated "01", which renames its row, "a1" after "A1" is a new sub code and gets
    // sequence 2.
    EXPECT_EQ(subCodes(upper), (QStringList{QStringLiteral("1|A1|大"), QStringLiteral("2|a1|小")}));

    // The lower-case customer's own record and sub code touch only that customer.
    db->beginTrans();
    ASSERT_EQ(takeIn(takeintest::customerRecord(QStringLiteral("c00232"))), 1);
    EXPECT_EQ(takeInSub(QStringLiteral("c00232"), QStringLiteral("a1"), QStringLiteral("下")), 1);
    db->commitTrans();
    // The customer record cleared the old "A1" first, so "a1" starts again at sequence 1.
    EXPECT_EQ(subCodes(lower), QStringList{QStringLiteral("1|a1|下")});
    EXPECT_EQ(subCodes(upper), (QStringList{QStringLiteral("1|A1|大"), QStringLiteral("2|a1|小")}));
    EXPECT_EQ(nameOf(upper), QStringLiteral("テスト得意先"));
    // The counters were not reset between the two transactions, so zeros here cover both.
    EXPECT_EQ(counters, (std::array<qint32, 11>{}));
    EXPECT_TRUE(log.empty() && boxes.boxes().empty());
}
