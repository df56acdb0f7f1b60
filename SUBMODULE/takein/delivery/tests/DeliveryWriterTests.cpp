// Delivery-information records written into T_Delivery: every column with its conversion, the
// package rule, the date fills, the columns of the "502002" orderers, duplicates and failures.
#include "SUBMODULE/takein/delivery/DeliveryInfoWriter.h"
#include "SUBMODULE/takein/frame/tests/TakeInFixture.h"
#include "testing/RecordBytes.h"
#include <QDateTime>
#include <memory>
#include <QMap>
#include <optional>
#include <random>
#include <set>
#include <thread>

using namespace Jorv_GetData;
using nalotest::RecordBytes;

namespace {

// Bytes 1-799, the same in 2F and 2G records.
RecordBytes withCommonFields(RecordBytes r, const QString &kind, const QString &orderer)
{
    // The blanks around some values are deliberate: they tell columns trimmed on both sides ("
    // PO-100" becomes "PO-100") from those that lose only trailing blanks ("  F162  " becomes "
    // F162"). The record is taken by value, so the caller's own copy stays as it was.
    r.at(1, QStringLiteral("0000001234")).at(11, kind).at(15, orderer).at(57, QStringLiteral("OWN01"))
        .at(99, QStringLiteral(" PO-100")).at(122, QStringLiteral("PCS")).at(125, QStringLiteral("000000012500"))
        .at(137, QStringLiteral("BUY01")).at(144, QStringLiteral("ﾋﾝﾒｲ A")).at(174, QStringLiteral("MY-ART"))
        .at(199, QStringLiteral("CUST-ART")).at(224, QStringLiteral(" A ")).at(227, QStringLiteral("251231"))
        .at(233, QStringLiteral("000000001000")).at(245, QStringLiteral("000000100000"))
        .at(257, QStringLiteral("009")).at(260, QStringLiteral("000000030000")).at(272, QStringLiteral("000000"))
        .at(278, QStringLiteral("520101")).at(284, QStringLiteral("KEY-1")).at(307, QStringLiteral("F160"))
        .at(327, QStringLiteral("F161")).at(350, QStringLiteral("  F162  ")).at(400, QStringLiteral("F163"))
        .at(423, QStringLiteral(" F164")).at(448, QStringLiteral("0000000001500")).at(461, QStringLiteral("0000012345"))
        .at(471, QStringLiteral("Y")).at(472, QStringLiteral("ｱｲｳ")).at(486, QStringLiteral("ABC 1"))
        .at(546, QStringLiteral("ﾃｽﾄ")).at(586, QStringLiteral("  漢字 x")).at(686, QStringLiteral("name"))
        .at(736, QStringLiteral("USD")).at(739, QStringLiteral("0000000012345678"))
        .at(755, QStringLiteral("000000000012500")).at(770, QStringLiteral("000000000000001"))
        .at(785, QStringLiteral("000000000100000"));
    return r;
}
// The default orderer does not begin with "502002", so the extra columns of those orderers stay
// out of the 2F tests.
RecordBytes record2F(const QString &orderer = QStringLiteral("ORD001")) { return withCommonFields(RecordBytes(1000), QStringLiteral("9990"), orderer); }
RecordBytes record2G(const QString &orderer = QStringLiteral("502002XY"))
{
    // The common part ends at byte 799, and the tail set below begins at byte 800. Byte 69 lies in
    // the common part but is filled here, because the 2G tests read F00034 from it.
    RecordBytes r = withCommonFields(RecordBytes(2000), QStringLiteral("999G"), orderer);
    r.at(69, QStringLiteral("ABCDEFGHIJKL")).at(800, QStringLiteral("F6")).at(808, QStringLiteral("F8"))
        .at(827, QStringLiteral("510102")).at(833, QStringLiteral("1")).at(834, QStringLiteral("F19"))
        .at(854, QStringLiteral("2")).at(855, QStringLiteral(" F55 ")).at(955, QStringLiteral("F56"))
        .at(985, QStringLiteral("F183")).at(1105, QStringLiteral("F184")).at(1125, QStringLiteral("ｶﾅ"))
        .at(1165, QStringLiteral(" ab")).at(1225, QStringLiteral("漢")).at(1465, QStringLiteral("ﾀ"))
        .at(1505, QStringLiteral("F173")).at(1535, QStringLiteral("F28")).at(1543, QStringLiteral("XY"))
        .at(1545, QStringLiteral("長い備考"));
    return r;
}
RecordBytes record1D()
{
    // The 1D layout has positions of its own, so nothing is shared with the common fields: the
    // key, for example, starts at byte 255 here and at byte 284 in 2F and 2G. A test that changes
    // a field must use the position of the right kind.
    RecordBytes r(450);
    r.at(1, QStringLiteral("9999999999")).at(11, QStringLiteral("ORD001")).at(53, QStringLiteral("OWN01"))
        .at(95, QStringLiteral("PO-1D")).at(118, QStringLiteral("KG")).at(121, QStringLiteral("000000012500"))
        .at(133, QStringLiteral("BUY")).at(140, QStringLiteral("品名１")).at(170, QStringLiteral("CUST-1D"))
        .at(195, QStringLiteral(" Z")).at(198, QStringLiteral("250401")).at(204, QStringLiteral("000000002000"))
        .at(216, QStringLiteral("000000008000")).at(231, QStringLiteral("000000010000")).at(243, QStringLiteral("250402"))
        .at(249, QStringLiteral("      ")).at(255, QStringLiteral("KEY-1D")).at(278, QStringLiteral("F160"))
        .at(298, QStringLiteral("F161")).at(321, QStringLiteral(" F162")).at(371, QStringLiteral("F163"))
        .at(394, QStringLiteral("F164 ")).at(419, QStringLiteral("0000000001500")).at(432, QStringLiteral("not read"));
    return r;
}

// Turns a database value into text that can be compared with the tables of expected columns. Null
// gets a mark of its own, so a column holding an empty string and one holding nothing are told
// apart.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    // Decimals are taken out by their own type before the general text conversion at the end, so
    // 12500 thousandths reads "12.5".
    if (v.canConvert<Decimal>() && v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toString();
    // Only the day is shown, so a time of day stored in a date column does not enter the
    // comparison.
    if (v.userType() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// Each put method cuts the text of a record with the splitter of its kind and hands the result to
// the matching writer, so these tests cover both steps together. The result is the number of
// records written: 1, or 0 for a record skipped or failed.
class DeliveryWriter : public TakeInFixture {
protected:
    nlCustom customer;
    void SetUp() override
    {
        // The base set-up has to come first, since adding the customer relies on what the fixture
        // prepares. The writers receive this customer, and its number is expected in IDCustomer.
        TakeInFixture::SetUp();
        customer.setCustomID(addCustomer(QStringLiteral("ORD")));
    }
    qint32 put2F(const RecordBytes &r, bool overWrite = true)
    {
        DeliveryInfoRecord2F rec;
        SplitDeliveryRecord2F(r.text(), rec);
        return PutDeliveryInfo2F(rec, customer, overWrite, *ctx);
    }
    qint32 put2G(const RecordBytes &r, bool overWrite = true)
    {
        DeliveryInfoRecord2G rec;
        SplitDeliveryRecord2G(r.text(), rec);
        return PutDeliveryInfo2G(rec, customer, overWrite, *ctx);
    }
    qint32 put1D(const RecordBytes &r, bool overWrite = true)
    {
        DeliveryInfoRecord1D rec;
        SplitDeliveryRecord1D(r.text(), rec);
        return PutDeliveryInfo1D(rec, customer, overWrite, *ctx);
    }
    QString column(const QString &name, qint64 idData = 0)
    {
        // The number is bound twice: with 0 the second condition holds for the whole table, and
        // the descending order puts the highest IDData first. A row written over keeps its IDData,
        // so after an overwrite the newest row need not be the one last written; pass its number
        // then. The column name goes into the statement as text, because a name cannot be bound.
        auto rs = db->openRecordset(QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ? OR ? = 0 ORDER BY IDData DESC")
                                        .arg(name),
                                    dao::RecordsetType::Snapshot, {idData, idData});
        // A missing row has its own mark, different from the one for null, so a failed write
        // cannot pass for an empty column.
        return rs->eof() ? QStringLiteral("<no row>") : shown(rs->field(0));
    }
    // The columns of the row idData (0: the newest row).
    void expectColumns(const std::vector<std::pair<const char *, QString>> &expected, const char *what, qint64 idData = 0)
    {
        // Each column is read by a query of its own, and a mismatch names the record kind and the
        // column without stopping the rest.
        for (const auto &[name, value] : expected)
            EXPECT_EQ(column(QString::fromLatin1(name), idData), value) << what << " " << name;
    }
    void addArticle(const QString &code, const QString &myCode, const char *quantity)
    {
        db->execute(QStringLiteral("INSERT INTO M_Article (ArticleCustomerCode, ArticleMyCode, Quantity) VALUES (?, ?, ?)"),
                    {code, myCode, QVariant::fromValue(*Decimal::parse(QString::fromLatin1(quantity)))});
        // The article is inserted directly into the table, so the context's articles are given the
        // database again afterwards. Keep this order when adding articles to a test.
        ctx->articles().setDbNalo(db);
    }
};

// The numbers show where the decimal point is implied: "000000012500" is 12.5 and
// "000000000000001" is 0.001, both with three decimals, while F00016 is a plain whole number.
// F00282 stays text with its leading zeros and gets a point before its last five digits. The date
// 520101 falls in 1952, whereas the 2G test expects 2051 for 510102, and "000000" gives null.
// F00260 to F00276 are widened to full-width characters; F00022 keeps its half-width ones. The 2G
// test removes the second entry by index, so F00004 must stay there.
const std::vector<std::pair<const char *, QString>> kCommonColumns{
    {"F00001", "1234"}, {"F00004", "ORD001"}, {"F00005", "OWN01"}, {"F00007", "PO-100"}, {"F00012", "PCS"},
    {"F00015", "12.5"}, {"F00018", "BUY01"}, {"F00022", "ﾋﾝﾒｲ A"}, {"F00023", "MY-ART"}, {"F00024", "CUST-ART"},
    {"F00029", " A"}, {"F00031", "2025-12-31"}, {"F00032", "1"}, {"F00036", "100"}, {"F00039", "<null>"},
    {"F00040", "1952-01-01"}, {"F00159", "KEY-1"}, {"F00160", "F160"}, {"F00161", "F161"}, {"F00162", "  F162"},
    {"F00163", "F163"}, {"F00164", " F164"}, {"F00013", "1.5"}, {"F00016", "12345"}, {"F00257", "Y"},
    {"F00260", "アイウ"}, {"F00262", "ＡＢＣ　１"}, {"F00274", "テスト"}, {"F00275", "　　漢字　ｘ"},
    {"F00276", "ｎａｍｅ"}, {"F00281", "USD"}, {"F00282", "00000000123.45678"}, {"F00283", "12.5"},
    {"F00287", "0.001"}, {"F00288", "100"}, {"Quantity", "30"}, {"QuantityType", "2"}, {"DateDeliveryPrint", "<null>"},
    {"DateLabelPrint", "<null>"}, {"Selected", "true"}, {"BeDelete", "false"}, {"InDustBox", "false"},
};

}  // namespace

TEST_F(DeliveryWriter, twoFWritesEveryColumnWithItsConversion)
{
    ASSERT_EQ(put2F(record2F()), 1);
    expectColumns(kCommonColumns, "2F");
    // F00057 is an empty string here while F00034 and F00006 are null: the writer sets the first
    // and leaves the others unset for this kind.
    expectColumns({{"Version", "2F"}, {"F00002", "9990"}, {"F00057", ""}, {"F00034", "<null>"}, {"F00006", "<null>"},
                   {"IDCustomer", QString::number(customer.CustomID().toInt())}},
                  "2F");
    // The first counter is the records written; the others must still be zero.
    EXPECT_EQ(ctx->TakeInCounters, (TakeInCountersArray{1}));
    EXPECT_EQ(column(QStringLiteral("DatetakeIn")), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(DeliveryWriter, twoGAddsItsTailAndTheColumnsOfItsOrderers)
{
    // The blank before the orderer code is intended. The code is stored without it, and the record
    // must still count as one of a "502002" orderer, which the values of F00034 and F00271 show.
    ASSERT_EQ(put2G(record2G(QStringLiteral(" 502002XY"))), 1);
    auto expected = kCommonColumns;
    expected.erase(expected.begin() + 1);   // the orderer code of this record differs
    expectColumns(expected, "2G");
    // F00034 takes only the first 8 of the 12 letters at byte 69. The pair "XY" at byte 1543 is
    // split between F00057 and F00059.
    expectColumns({{"Version", "2G"}, {"F00002", "999G"}, {"F00004", "502002XY"}, {"F00006", "F6"}, {"F00008", "F8"},
                   {"F00011", "2051-01-02"}, {"F00017", "1"}, {"F00019", "F19"}, {"F00020", "2"}, {"F00055", " F55"},
                   {"F00056", "F56"}, {"F00183", "F183"}, {"F00184", "F184"}, {"F00261", "カナ"}, {"F00263", "　ａｂ"},
                   {"F00278", "漢"}, {"F00279", "タ"}, {"F00173", "F173"}, {"F00028", "F28"}, {"F00057", "X"},
                   {"F00059", "Y"}, {"F00034", "ABCDEFGH"}, {"F00271", "長い備考"}},
                  "2G");
}

TEST_F(DeliveryWriter, otherOrderersLeaveTheirExtraColumnsAlone)
{
    // This code shares only "50200" with the special orderers and differs in the sixth character,
    // so it checks that the whole prefix is compared.
    ASSERT_EQ(put2G(record2G(QStringLiteral("50200XYZ"))), 1);
    const qint64 id = db->lastInsertId();
    EXPECT_EQ(column(QStringLiteral("F00034")), QStringLiteral("<null>"));
    // Values that the record does not carry are planted in the only row. If the writer set these
    // columns to null for other orderers, the second write would wipe them.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00034 = 'KEEP', F00271 = 'KEEP271', F00038 = 77"));
    ASSERT_EQ(put2G(record2G(QStringLiteral("50200XYZ"))), 1);
    // The same record again updates the row found. No insert takes place, so the last inserted
    // number is unchanged.
    EXPECT_EQ(db->lastInsertId(), id);
    expectColumns({{"F00034", "KEEP"}, {"F00271", "KEEP271"}, {"F00038", "77"}}, "overwritten");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery")), 1);
    // An overwrite counts twice: in the first counter with the records written, now 2, and in the
    // second, which holds only overwrites.
    EXPECT_EQ(ctx->TakeInCounters, (TakeInCountersArray{2, 1}));
}

TEST_F(DeliveryWriter, oneDWritesItsFieldsAndZeroForItsNumber)
{
    // Bytes 1 to 10 hold nines, yet F00001 must come out as 0: the number of a 1D record is not
    // taken over. The package rule gives 8 delivered against 10 per package, which fits in one
    // package, so the type is 1 and the quantity 8.
    ASSERT_EQ(put1D(record1D()), 1);
    expectColumns({{"Version", "1D"}, {"F00002", "9999"}, {"F00001", "0"}, {"F00004", "ORD001"}, {"F00005", "OWN01"},
                   {"F00007", "PO-1D"}, {"F00012", "KG"}, {"F00015", "12.5"}, {"F00018", "BUY"}, {"F00022", "品名１"},
                   {"F00023", ""}, {"F00024", "CUST-1D"}, {"F00029", " Z"}, {"F00031", "2025-04-01"}, {"F00032", "2"},
                   {"F00036", "8"}, {"F00039", "2025-04-02"}, {"F00040", "<null>"}, {"F00159", "KEY-1D"},
                   {"F00160", "F160"}, {"F00161", "F161"}, {"F00162", " F162"}, {"F00163", "F163"}, {"F00164", "F164"},
                   {"F00013", "1.5"}, {"F00057", ""}, {"F00016", "<null>"}, {"F00283", "<null>"},
                   {"Quantity", "8"}, {"QuantityType", "1"}},
                  "1D");
    // Both implied-decimal fields of 1D fail the record when blank.
    for (int position : {121, 419}) {
        // Counters and message boxes add up over records, so both are emptied to judge each
        // failure alone.
        ctx->TakeInCounters = {};
        dialogs.clear();
        RecordBytes r = record1D();
        // The key differs from that of the record already written, so the row count after the loop
        // shows that a failed record adds no row.
        r.at(255, QStringLiteral("KEY-%1").arg(position)).at(position, QStringLiteral("            "));
        EXPECT_EQ(put1D(r), 0);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("取り込み - 納品情報(1D)の書き込み"));
        // The sixth counter is the records that failed.
        EXPECT_EQ(ctx->TakeInCounters, (TakeInCountersArray{0, 0, 0, 0, 0, 1}));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery")), 1);
}

TEST_F(DeliveryWriter, packagesFromTheArticleOrTheRecord)
{
    addArticle(QStringLiteral("ART30"), QStringLiteral("MINE30"), "30");
    // Quantities carry three implied decimals. With 100 delivered and 30 per package the delivery
    // needs more than one package: type 2, quantity 30. Exactly 30 still fits in one: type 1. When
    // the delivery fits, the quantity is what was delivered, as with 12.5. The article's quantity
    // serves where the record has zero, and the record's own serves where the article is unknown.
    const struct { const char *article; const char *perPackage; const char *delivered; int type; const char *quantity; } cases[] = {
        {"ART30", "000000000000", "000000100000", 2, "30"},
        {"ART30", "000000000000", "000000030000", 1, "30"},
        {"ART30", "000000050000", "000000012500", 1, "12.5"},
        {"NONE", "000000010000", "000000025000", 2, "10"},
        {"NONE", "            ", "000000005000", 1, "5"},     // no package quantity: one package
        {"NONE", "            ", "            ", 1, "0"},
    };
    int key = 0;
    for (const auto &c : cases) {
        RecordBytes r = record2F();
        // Only the bytes given are replaced, so the code is filled to its full 25 bytes. Without
        // that, "ART30" over "CUST-ART" would read "ART30ART" and match no article.
        r.at(199, QString::fromLatin1(c.article).leftJustified(25)).at(260, QString::fromLatin1(c.perPackage))
            .at(245, QString::fromLatin1(c.delivered)).at(284, QStringLiteral("QKEY%1").arg(++key));
        ASSERT_EQ(put2F(r), 1) << c.article << c.delivered;
        EXPECT_EQ(column(QStringLiteral("QuantityType")), QString::number(c.type)) << c.article << " " << c.delivered;
        EXPECT_EQ(column(QStringLiteral("Quantity")), QString::fromLatin1(c.quantity)) << c.article << " " << c.delivered;
        // A known article also supplies its own code for F00023; otherwise the code in the record
        // is kept.
        EXPECT_EQ(column(QStringLiteral("F00023")), QString::fromLatin1(qstrcmp(c.article, "ART30") == 0 ? "MINE30" : "MY-ART"));
    }
}

TEST_F(DeliveryWriter, emptyDatesTakeTheDueDateWhenAsked)
{
    // SetShipment governs F00039 and SetPayment F00040, independently of each other. A fill needs
    // both an empty date, zeros or blanks, and a due date to copy: a date in the record wins, and
    // with an empty due date the column stays null.
    const struct { bool shipment, payment; const char *f31, *f39, *f40; const char *expect39, *expect40; } cases[] = {
        {true, true, "251231", "000000", "      ", "2025-12-31", "2025-12-31"},
        {true, false, "251231", "000000", "000000", "2025-12-31", "<null>"},
        {false, true, "251231", "000000", "000000", "<null>", "2025-12-31"},
        {true, true, "251231", "250101", "250102", "2025-01-01", "2025-01-02"},
        {true, true, "000000", "000000", "000000", "<null>", "<null>"},
        {false, false, "251231", "000000", "000000", "<null>", "<null>"},
    };
    int key = 0;
    for (const auto &c : cases) {
        ctx->establish().SetShipment = c.shipment;
        ctx->establish().SetPayment = c.payment;
        RecordBytes r = record2F();
        // The new key keeps each case from meeting the row of the case before it as a duplicate,
        // and makes its row the newest, which is the one read below.
        r.at(227, QString::fromLatin1(c.f31)).at(272, QString::fromLatin1(c.f39)).at(278, QString::fromLatin1(c.f40))
            .at(284, QStringLiteral("DKEY%1").arg(++key));
        ASSERT_EQ(put2F(r), 1);
        EXPECT_EQ(column(QStringLiteral("F00039")), QString::fromLatin1(c.expect39)) << key;
        EXPECT_EQ(column(QStringLiteral("F00040")), QString::fromLatin1(c.expect40)) << key;
    }
}

TEST_F(DeliveryWriter, duplicatesAreSkippedOrWrittenOver)
{
    ASSERT_EQ(put2F(record2F()), 1);
    const qint64 id = db->lastInsertId();
    // These values mark the row, so that a skipped duplicate, which must leave them alone, can be
    // told from an overwrite.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00038 = 5, DateDeliveryPrint = '2025-01-01 00:00:00', Selected = 0"));
    EXPECT_EQ(put2F(record2F(), false), 0);
    // The third counter is the duplicates skipped; a skip does not add to the records written.
    EXPECT_EQ(ctx->TakeInCounters, (TakeInCountersArray{1, 0, 1}));
    EXPECT_EQ(column(QStringLiteral("Selected")), QStringLiteral("false"));
    ASSERT_EQ(put1D(record1D()), 1);   // another delivery: a new row
    EXPECT_EQ(put2F(record2F(), true), 1);
    EXPECT_EQ(ctx->TakeInCounters, (TakeInCountersArray{3, 1, 1}));
    // Writing over clears the print date and selects the row again, but F00038, which the record
    // does not supply, survives. The row is named by its number because the 1D row is newer.
    expectColumns({{"F00038", "5"}, {"DateDeliveryPrint", "<null>"}, {"Selected", "true"}}, "overwritten", id);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE IDData = ?"), {id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery")), 2);
}

TEST_F(DeliveryWriter, firstRowOfARunClearsTheOldSelection)
{
    ASSERT_EQ(put1D(record1D()), 1);
    // While this flag is false, the next record written first takes the selection off the older
    // rows and then sets the flag.
    ctx->SelectionCleared = false;   // a new run
    ASSERT_EQ(put2F(record2F()), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE Selected <> 0")), 1);
    // This record has the same key as the 2F record but another kind and orderer, and it gets a
    // row of its own. The selection is not cleared a second time, so both rows of the run stay
    // selected.
    ASSERT_EQ(put2G(record2G()), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE Selected <> 0")), 2);
}

// Inside a run's transaction a record whose one change is its new row writes it by one statement:
// a row the database refuses, before or after it was written, leaves nothing of its record, neither
// a row nor a mark of this program, and the records around it are kept. The first record of a run,
// which also clears the old selection, takes the clearing back with it.
TEST_F(DeliveryWriter, aRefusedRowInsideARunLeavesNothingOfItsRecord)
{
    dao::Database::keepOwnFlags(QStringLiteral("T_Delivery"), QStringLiteral("Selected"));
    // A shared_ptr runs its deleter even when it holds a null pointer, so this undoes the
    // registration when the test ends, also after a failed ASSERT. The registration is a static
    // setting and would otherwise carry over into later tests.
    const std::shared_ptr<void> forget(nullptr, [](void *) { dao::Database::keepOwnFlags(QString(), QString()); });
    db->keepOwnFlagsHere();
    ASSERT_EQ(put1D(record1D()), 1);   // a mark of an earlier run
    const qint64 earlier = db->lastInsertId();
    // ABORT takes back only the statement that raised it and leaves the surrounding transaction
    // open, which is what lets the run go on with the next record.
    db->execute(QStringLiteral("CREATE TRIGGER refuseBefore BEFORE INSERT ON T_Delivery WHEN NEW.F00159 = 'BEFORE' "
                               "BEGIN SELECT RAISE(ABORT, 'refused before'); END"));
    // Here the row is already in the table when the refusal comes, so its removal, and that of its
    // mark, is put to the test as well.
    db->execute(QStringLiteral("CREATE TRIGGER refuseAfter AFTER INSERT ON T_Delivery WHEN NEW.F00159 = 'AFTER' "
                               "BEGIN SELECT RAISE(ABORT, 'refused after'); END"));
    const auto withKey = [](const char *key) {
        RecordBytes r = record2F();
        r.at(284, QString::fromLatin1(key));
        return r;
    };
    db->beginTrans();   // the run
    ctx->SelectionCleared = false;
    EXPECT_EQ(put2F(withKey("BEFORE")), 0);   // the run's first record: the old selection stays
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE Selected <> 0")), 1);
    // The flag has to go back together with the rows. If it stayed true, the next record would not
    // clear the old selection, and the row of the earlier run would remain selected.
    EXPECT_FALSE(ctx->SelectionCleared);
    EXPECT_EQ(put2F(withKey("KEY-A")), 1);
    EXPECT_TRUE(ctx->SelectionCleared);
    EXPECT_EQ(put2F(withKey("AFTER")), 0);
    EXPECT_EQ(put2F(withKey("BEFORE")), 0);
    EXPECT_EQ(put2F(withKey("KEY-B")), 1);
    // Only the transaction of the run is open: neither a written nor a refused record may leave an
    // inner level behind, or the commit below would not end the run.
    EXPECT_EQ(db->transactionDepth(), 1);
    db->commitTrans();

    // Three written are the earlier 1D record, KEY-A and KEY-B; three failed are BEFORE twice and
    // AFTER once.
    EXPECT_EQ(ctx->TakeInCounters[0], 3);
    EXPECT_EQ(ctx->TakeInCounters[5], 3);
    ASSERT_EQ(dialogs.boxes().size(), 3u);
    EXPECT_TRUE(dialogs.boxes()[1].text.contains(QStringLiteral("refused after"))) << dialogs.boxes()[1].text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE F00159 IN ('BEFORE', 'AFTER')")), 0);
    std::set<qint64> written;
    auto rs = db->openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE F00159 IN ('KEY-A', 'KEY-B')"),
                                dao::RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext())
        written.insert(rs->field(0).toLongLong());
    ASSERT_EQ(written.size(), 2u);
    const QSet<qint64> own = db->ownFlags();
    // The marks must be exactly the two new rows: the earlier row lost its mark when the selection
    // was cleared, and no number of a refused row may linger.
    EXPECT_EQ(std::set<qint64>(own.begin(), own.end()), written);
    EXPECT_EQ(column(QStringLiteral("Selected"), earlier), QStringLiteral("false"));
}

TEST_F(DeliveryWriter, numberFieldAndImpliedDecimalsFailTheRecord)
{
    // A blank number field counts as 0 and blanks around digits are ignored, but a letter among
    // them fails the record. The implied-decimal fields from byte 739 on do not accept blanks at
    // all, unlike the package quantities, where blanks pass as zero.
    const struct { int position; const char *text; bool ok; const char *number; } cases[] = {
        {1, "          ", true, "0"},
        {1, "  0000042 ", true, "42"},
        {1, "12A4      ", false, ""},
        {739, "                ", false, ""},
        {755, "               ", false, ""},
        {770, "               ", false, ""},
        {785, "               ", false, ""},
    };
    int key = 0;
    for (const auto &c : cases) {
        ctx->TakeInCounters = {};
        dialogs.clear();
        RecordBytes r = record2F();
        r.at(c.position, QString::fromLatin1(c.text)).at(284, QStringLiteral("NKEY%1").arg(++key));
        EXPECT_EQ(put2F(r), c.ok ? 1 : 0) << c.position << c.text;
        if (c.ok) {
            EXPECT_EQ(column(QStringLiteral("F00001")), QString::fromLatin1(c.number));
            continue;
        }
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        const vbmsg::ShownBox &box = dialogs.boxes()[0];
        EXPECT_EQ(box.title, QStringLiteral("取り込み - 納品情報(2F)の書き込み"));
        EXPECT_EQ(box.style, vbmsg::vbExclamation | vbmsg::vbOKOnly);
        // 13 is the Visual Basic error number for a type mismatch. The text says that this record
        // is given up, and the tests rely on later records still being taken.
        EXPECT_EQ(box.text, QStringLiteral("13 : 型が一致しません。\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。"));
        EXPECT_EQ(ctx->TakeInCounters, (TakeInCountersArray{0, 0, 0, 0, 0, 1}));
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE F00159 = ?"), {QStringLiteral("NKEY%1").arg(key)}), 0);
    }
}

TEST_F(DeliveryWriter, unknownArticlesAreRegisteredOnceWhenAsked)
{
    ctx->establish().AutoArticle = true;
    ASSERT_EQ(put2F(record2F()), 1);
    RecordBytes second = record2F();
    // Another key makes this a new delivery of the same article, so an unknown article must be
    // found the second time instead of being registered again.
    second.at(284, QStringLiteral("KEY-2"));
    ASSERT_EQ(put2F(second), 1);
    RecordBytes blankCode = record2F();
    // Blanks over the full width of the customer's article code leave nothing to register, yet the
    // delivery itself is written.
    blankCode.at(199, QString(25, QLatin1Char(' '))).at(284, QStringLiteral("KEY-3"));
    ASSERT_EQ(put2F(blankCode), 1);
    auto rs = db->openRecordset(QStringLiteral("SELECT ArticleCustomerCode, ArticleMyCode, ArticleName, Quantity FROM M_Article"),
                                dao::RecordsetType::Snapshot);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field(0).toString(), QStringLiteral("CUST-ART"));
    // The new article takes the customer's code and the name from the record, but not the code
    // "MY-ART" that the record also carries; its package quantity starts at zero.
    EXPECT_EQ(rs->field(1).toString(), QString());
    EXPECT_EQ(rs->field(2).toString(), QStringLiteral("ﾋﾝﾒｲ A"));
    EXPECT_TRUE(rs->field(3).value<Decimal>().isZero());
}

// Record after record of every kind, in an order drawn again and again: each record's row is the same
// whatever record was written before it (a column one record sets is never left in the row of the
// next, that leaves it empty; a record that failed part-way leaves nothing in the next), on this
// thread and on another.
TEST_F(DeliveryWriter, eachRowIsItsOwnRecordsWhateverWasWrittenBefore)
{
    // With this on, 2F and 2G records, whose bytes 272 to 277 are zeros, take F00039 from the due
    // date. The variant without a due date must then show null, not a date left from the record
    // before.
    ctx->establish().SetShipment = true;
    // The kinds of record: which writer, and how it differs from the others; false: it fails.
    struct Variant {
        char kind;
        const char *orderer;
        int blankAt;           // a field left blank (0: none)
        int blankLength;
        bool ok;
    };
    const std::vector<Variant> variants{
        {'G', "502002XY", 0, 0, true},     // the two extra columns set
        {'G', "50200XYZ", 0, 0, true},     // left as the row holds them
        {'G', "502002XY", 227, 6, true},   // no due date
        {'F', "ORD001", 0, 0, true},
        {'F', "ORD001", 278, 6, true},     // no shipment date: the due date
        {'F', "ORD001", 739, 16, false},   // fails once its row is part filled
        {'D', "ORD001", 0, 0, true},
        {'D', "ORD001", 243, 6, true},
        {'G', "50200XYZ", 0, 0, true},     // written over the row of OverKey, whose extra columns it leaves
    };
    // The overwriting variant has to stay last in the list: the first loop below stops before it,
    // while the random draws include it.
    const std::size_t writtenOver = variants.size() - 1;
    const QString overKey = QStringLiteral("GKOVER");
    bool overKept = false;   // the row of overKey holds its own extra columns
    // Holds the first row seen of each variant, as text, for later rows to be compared with. It
    // stays empty for the failing variant and for the one written over.
    std::vector<std::optional<QString>> rowOf(variants.size());
    int key = 0;
    const auto write = [&](std::size_t v) {
        const Variant &c = variants[v];
        RecordBytes r = c.kind == 'D' ? record1D() : c.kind == 'F' ? record2F(QString::fromLatin1(c.orderer))
                                                                    : record2G(QString::fromLatin1(c.orderer));
        if (c.blankAt)
            r.at(c.blankAt, QString(c.blankLength, u' '));
        // The fixed key makes this variant hit the same row each time. The others get a fresh
        // number, GK0001, GK0002 and so on, and therefore always insert.
        const QString k = v == writtenOver ? overKey : QStringLiteral("GK%1").arg(++key, 4, 10, QLatin1Char('0'));
        r.at(c.kind == 'D' ? 255 : 284, k);
        dialogs.clear();
        const qint32 n = c.kind == 'D' ? put1D(r) : c.kind == 'F' ? put2F(r) : put2G(r);
        EXPECT_EQ(n, c.ok ? 1 : 0) << v;
        EXPECT_EQ(dialogs.boxes().size(), c.ok ? 0u : 1u) << v;
        QMap<QString, QString> row;
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE F00159 = ?"), dao::RecordsetType::Snapshot, {k});
        if (!rs->eof())
            for (int i = 0; i < rs->fieldCount(); ++i)
                row.insert(rs->fieldName(i), shown(rs->field(i)));
        rs->close();
        if (!c.ok) {
            // A failed record must leave no row under its key, not even one part filled.
            EXPECT_TRUE(row.isEmpty()) << v;
            return;
        }
        ASSERT_FALSE(row.isEmpty()) << v;
        if (v == writtenOver) {
            // The first write of this row happens before the marker values are planted, so there
            // is nothing to compare yet.
            if (!overKept)
                return;
            EXPECT_EQ(row.value(QStringLiteral("F00034")), QStringLiteral("KEEP")) << "key " << key;
            EXPECT_EQ(row.value(QStringLiteral("F00271")), QStringLiteral("KEEP271")) << "key " << key;
            return;
        }
        // These columns differ between equal records by their nature: the row number, the time of
        // taking in and the key. Left in, they would make the comparison fail.
        for (const char *apart : {"IDData", "DatetakeIn", "F00159"})
            row.remove(QString::fromLatin1(apart));
        QString columns;
        // QMap runs through its keys in sorted order, so equal rows always give equal text.
        for (auto at = row.cbegin(); at != row.cend(); ++at)
            columns += at.key() + u'=' + at.value() + u'\n';
        if (!rowOf[v])
            rowOf[v] = columns;
        else
            EXPECT_EQ(columns.toStdString(), rowOf[v]->toStdString()) << "record kind " << v << ", key " << key;
    };
    // Each kind first after none of the others, then in drawn orders.
    std::mt19937 draw(113);
    // Emptying the table after each kind lets its reference row be written without rows of the
    // other kinds present.
    for (std::size_t v = 0; v < writtenOver; ++v) {
        write(v);
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
    }
    // The row written over, its extra columns set apart.
    write(writtenOver);
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00034 = 'KEEP', F00271 = 'KEEP271' WHERE F00159 = ?"), {overKey});
    overKept = true;
    for (int i = 0; i < 200; ++i)
        write(std::size_t(draw() % variants.size()));
    // The second thread uses the same database, context, key counter and generator by reference.
    // The join follows at once, so the two threads do not write at the same time; keep it that
    // way, since nothing here locks them.
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            write(std::size_t(draw() % variants.size()));
    });
    other.join();
}
