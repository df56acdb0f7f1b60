// The order-information writer of slip type 1D over a copy of the delivered database: rows per
// delivery slot, conversions, options, duplicates and overwrites, failures and the selection.
#include "SUBMODULE/takein/frame/tests/TakeInFixture.h"
#include "OrderTestSupport.h"
#include "SUBMODULE/takein/order/OrderWriter.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/order/dlgOverWrite.h"
#include "common/SjisText.h"
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QPushButton>
#include <QTimer>

using namespace Jorv_GetData;

namespace {

using ordertest::dec;
using ordertest::u;

// A 1D record written out by hand: positions 1-based, as the layout gives them.
class Record1D {
public:
    // The record is blank at first, and the items put here give nearly every column a value of its
    // own, so that an item read from a wrong position shows up under the wrong column. Tests
    // change single items afterwards with put.
    Record1D() : m_bytes(3009, ' ')
    {
        put(1, "00017");
        put(6, "0502");
        put(10, "240301");
        put(16, "ORD1");
        put(28, "OWN1");
        put(40, "DEPT");
        put(48, "N-100");
        put(71, "ITEM8");
        put(90, "A");
        put(91, "B");
        put(92, "240215");
        put(98, "PCS");
        put(101, "0000001234567");   // F00013: 1234.567
        put(114, "C");
        put(115, "000000025000");    // F00015: 25
        // Ten digits without implied decimals: the number is read as it stands, 250, unlike the
        // item before it, where 000000025000 means 25.
        put(127, "0000000250");      // F00016: 250
        put(137, "D");
        put(138, "TANTO");
        put(145, "F19");
        put(165, "E");
        put(166, "F21");
        put(169, "ﾋﾝﾒｲ ABC");
        // Blanks on both sides tell the trimming rules apart: this item and the next lose them at
        // both ends, while " 1 " at byte 267 and the remark at 1077 lose only the trailing ones.
        put(199, "  MYCODE-1  ");
        put(224, " ART-1 ");
        put(249, "07");
        put(251, "F26");
        put(258, "G");
        put(259, "PLACE");
        put(267, " 1 ");
        put(270, "2");
        put(1077, "  REMARK55");
        put(1177, "F56");
        put(1207, "1");
        put(1208, "2");
        put(1209, "0000001000");
        put(1219, "0000002000");
        put(1229, "H");
        put(1230, "F151");
        put(1250, "F152");
        put(1256, "F153");
        put(1356, "F154");
        put(1456, "F155");
        put(1486, "F156");
        put(1511, "F157");
        put(1534, "F158");
        put(2267, "PLACENAME");
        put(2287, "BAR161");
        put(2310, " REM162");
        put(2360, "I");
        put(2361, "67");
        put(2363, "F168");
        put(2386, "J");
        put(2387, "a1b ");             // F00170_01 "a1", _02 "b ", _03 "  "
        put(2393, "F171");
        put(2413, "F172");
        put(2425, "F173");
        // Each group is four bytes: one character, two digits, one character. X07Y gives "X", "7 "
        // and "Y": the number loses its leading zero and is filled up with a blank to two
        // characters.
        put(2455, "X07YZ12W");         // groups 1 and 2 of F00174_/F00175_/F00176_
        put(2463, "Q00RS10T");        // groups 3 and 4
        put(2471, "K");
        put(2472, "AB C  D");          // F00178_01 "AB ", _02 "C  ", _03 "D  "
        put(2611, "F180");
        put(2621, " F183");
        put(2741, "F184");
        // F00185_/F00186_ groups: 12 digits (9 + 3) and 4 digits each
        put(2761, "0000123456780042");
        // Twelve zeros and 0001 give "0" and "1", filled up with blanks to twelve and four
        // characters.
        put(2777, "0000000000000001");
        // The first twelve digits mean 123456789.123, which is thirteen characters long; the
        // column takes twelve, so the text ends at 123456789.12.
        put(2793, "1234567891231234");
        // Groups 4 to 10 fill the bytes up to 2920, just before JPY at 2921.
        for (int j = 3; j < 10; ++j)
            put(2761 + 16 * j, "0000000010000000");
        put(2921, "JPY");
        put(2924, "F188");
        put(2964, "89");
        put(2966, "0000000000125");   // F00190: 0.125
        put(2979, "F91");
        put(2982, "L");
        put(2983, "M");
        put(2984, "N");
        put(2985, "F195");
        put(2992, "F196");
    }
    // Slot i: due date, quantity (12 digits, 3 decimals implied), third item, key, code.
    Record1D &slot(int i, const char *date, const char *qty, const char *third, const char *key, const char *code)
    {
        // Date (6), quantity (12) and third item (8) make 26 bytes per slot, in another order than
        // in an instruction record. There is room for 31 slots: 271 + 26 * 31 = 1077 and 1554 + 23
        // * 31 = 2267 are where the next items begin. A higher slot number would write over those.
        put(271 + 26 * (i - 1), date);
        put(277 + 26 * (i - 1), qty);
        put(289 + 26 * (i - 1), third);
        put(1554 + 23 * (i - 1), key);
        put(2487 + 4 * (i - 1), code);
        return *this;
    }
    Record1D &put(int position, const char *text) { return put(position, u(text)); }
    // The position counts bytes from 1. The bytes are replaced one for one, so later items stay
    // where they are; what a shorter text does not cover keeps its earlier content.
    Record1D &put(int position, const QString &text)
    {
        const QByteArray b = sjis::encode(text);
        m_bytes.replace(position - 1, b.size(), b);
        return *this;
    }
    // The cut holds the record to its 3009 bytes even when a put ran past the end.
    QByteArray bytes() const { return m_bytes.left(3009); }

private:
    QByteArray m_bytes;
};

class OrderInfo1D : public TakeInFixture {
protected:
    void SetUp() override
    {
        TakeInFixture::SetUp();
        customerId = addCustomer(u("ORD1"));
        customer = std::make_shared<nlCustom>();
        customer->setCustomID(customerId);
    }
    // The result is the number of rows written, counting the ones written over; 0 means that every
    // slot was skipped or the record failed.
    qint32 put(const Record1D &r, bool overWrite = false) { return PutOrderInfo1D(r.bytes(), customer, overWrite, *ctx); }
    // The customer is not part of the condition, so the tests keep their keys distinct. With
    // several rows of one key the oldest id comes first. A missing row is reported with its key,
    // but the test goes on.
    dao::RecordsetPtr row(const QString &key)
    {
        auto rs = db->openRecordset(u("SELECT * FROM T_Delivery WHERE F00159 = ? ORDER BY IDData"),
                                    dao::RecordsetType::Snapshot, {key});
        EXPECT_FALSE(rs->eof()) << key.toStdString();
        return rs;
    }
    // Slot 4 keeps its blank key, so the record ends after K3 and the filled slot 5 must not
    // produce a row. Slots 2 and 3 carry the two ways of leaving a date out, zeros and blanks.
    static Record1D threeSlots()
    {
        Record1D r;
        r.slot(1, "240410", "000000010500", "THIRD1", "K1", "C1")
            .slot(2, "000000", "000000001000", "", "  K2  ", "")
            .slot(3, "      ", "            ", "T3", "K3", "C3")
            .slot(5, "240501", "000000001000", "T5", "K5", "C5");   // after the blank key of slot 4
        return r;
    }

    qint32 customerId = 0;
    nlCustomPtr customer;
};

}  // namespace

TEST_F(OrderInfo1D, aRecordWithSeveralSlotsWritesOneRowPerSlotUpToTheFirstBlankKey)
{
    // The take-in time has no fraction of a second. With a start of 12:00:00.700 a row stamped
    // 12:00:00 would seem older than the test, so the start is cut to the second too.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Four slots are filled, but reading stops at the blank key of slot 4, so three rows result.
    EXPECT_EQ(put(threeSlots()), 3);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery")), 3);
    EXPECT_EQ(ctx->TakeInCounters[0], 3);
    EXPECT_TRUE(dialogs.boxes().empty());

    auto r = row(u("K1"));
    const struct {
        const char *column;
        QVariant expected;
    } columns[] = {
        {"IDCustomer", customerId},       {"Version", u("1D")},            {"F00001", 17},
        {"F00002", u("0502")},            {"F00004", u("ORD1")},           {"F00005", u("OWN1")},
        {"F00006", u("DEPT")},            {"F00007", u("N-100")},          {"F00008", u("ITEM8")},
        {"F00009", u("A")},               {"F00010", u("B")},              {"F00012", u("PCS")},
        {"F00014", u("C")},               {"F00017", u("D")},              {"F00018", u("TANTO")},
        {"F00019", u("F19")},             {"F00020", u("E")},              {"F00021", u("F21")},
        {"F00022", u("ﾋﾝﾒｲ ABC")},        {"F00023", u("MYCODE-1")},       {"F00024", u("ART-1")},
        {"F00025", 7},                    {"F00026", u("F26")},            {"F00027", u("G")},
        {"F00028", u("PLACE")},           {"F00029", u(" 1")},             {"F00030", u("2")},
        {"F00034", u("THIRD1")},          {"F00055", u("  REMARK55")},     {"F00056", u("F56")},
        {"F00057", u("1")},               {"F00059", u("2")},              {"F00082", u("H")},
        {"F00151", u("F151")},            {"F00152", u("F152")},           {"F00153", u("F153")},
        {"F00154", u("F154")},            {"F00155", u("F155")},           {"F00156", u("F156")},
        {"F00157", u("F157")},            {"F00158", u("F158")},           {"F00159", u("K1")},
        {"F00160", u("PLACENAME")},       {"F00161", u("BAR161")},         {"F00162", u(" REM162")},
        {"F00166", u("I")},               {"F00167", u("67")},             {"F00168", u("F168")},
        {"F00169", u("J")},               {"F00170_01", u("a1")},          {"F00170_02", u("b ")},
        {"F00170_03", u("  ")},           {"F00171", u("F171")},           {"F00172", u("F172")},
        {"F00173", u("F173")},            {"F00174_01", u("X")},           {"F00175_01", u("7 ")},
        {"F00176_01", u("Y")},            {"F00174_02", u("Z")},           {"F00175_02", u("12")},
        {"F00176_02", u("W")},            {"F00177", u("K")},              {"F00178_01", u("AB ")},
        {"F00178_02", u("C  ")},          {"F00178_03", u("D  ")},         {"F00178_05", u("   ")},
        {"F00179", u("C1")},              {"F00180", u("F180")},           {"F00183", u(" F183")},
        {"F00184", u("F184")},            {"F00185_01", u("12345.678   ")}, {"F00186_01", u("42  ")},
        {"F00185_02", u("0           ")}, {"F00186_02", u("1   ")},         {"F00185_03", u("123456789.12")},
        {"F00186_03", u("1234")},         {"F00187", u("JPY")},            {"F00188", u("F188")},
        {"F00189", u("89")},              {"F00191", u("F91")},            {"F00192", u("L")},
        {"F00193", u("M")},               {"F00194", u("N")},              {"F00195", u("F195")},
        {"F00196", u("F196")},            {"QuantityType", 1},             {"Selected", true},
        {"BeDelete", false},              {"InDustBox", false},
    };
    // Values are compared as text, which lets one table hold numbers, flags and strings and also
    // checks the blanks kept at the end of a string.
    for (const auto &c : columns) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(r->field(QString::fromLatin1(c.column)).toString(), c.expected.toString());
    }
    // Dates are stored as a day at midnight, so the day is taken out for the comparison.
    EXPECT_EQ(r->field(u("F00003")).toDateTime().date(), QDate(2024, 3, 1));
    EXPECT_EQ(r->field(u("F00011")).toDateTime().date(), QDate(2024, 2, 15));
    // Thirteen digits with three implied decimals: 0000001234567 is read as 1234.567. F00190
    // follows the same rule, 0000000000125 giving 0.125.
    EXPECT_EQ(r->field(u("F00013")).value<Decimal>(), dec("1234.567"));
    EXPECT_EQ(r->field(u("F00015")).value<Decimal>(), dec("25"));
    EXPECT_EQ(r->field(u("F00016")).value<Decimal>(), dec("250"));
    EXPECT_EQ(r->field(u("F00060")).value<Decimal>(), dec("1000"));
    EXPECT_EQ(r->field(u("F00061")).value<Decimal>(), dec("2000"));
    EXPECT_EQ(r->field(u("F00190")).value<Decimal>(), dec("0.125"));
    EXPECT_EQ(r->field(u("F00031")).toDateTime().date(), QDate(2024, 4, 10));
    // The slot quantity is the number divided by 1000: 000000010500 gives 10.5.
    EXPECT_EQ(r->field(u("F00032")).value<Decimal>(), dec("10.5"));
    // Group 3 holds 00: one zero remains as the number, then the filling blank. Group 4 holds 10
    // and needs no filling.
    EXPECT_EQ(r->field(u("F00175_03")).toString(), u("0 "));
    EXPECT_EQ(r->field(u("F00175_04")).toString(), u("10"));
    // With the options off, the record writes no delivered quantity, package quantity or shipment
    // and payment dates, and a new row has not been printed yet.
    for (const char *unset : {"F00036", "Quantity", "F00039", "F00040", "DateDeliveryPrint", "DateLabelPrint"})
        EXPECT_TRUE(r->field(QString::fromLatin1(unset)).isNull()) << unset;
    // The take-in time: the current second, stored in the date form as every date is.
    const QDateTime takenIn = r->field(u("DatetakeIn")).toDateTime();
    // The writer reads the clock between these two bounds, so the stored second cannot lie outside
    // them.
    EXPECT_GE(takenIn, start);
    EXPECT_LE(takenIn, QDateTime::currentDateTime());
    // The stored form itself is checked, since reading a field back as a date would hide a
    // different form. All three rows must hold text of the pattern year-month-day
    // hour:minute:second.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE typeof(DatetakeIn) = 'text' AND DatetakeIn GLOB "
                      "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
                      "AND typeof(F00003) = 'text' AND F00003 = '2024-03-01 00:00:00'")),
              3);

    // Slot 2: zero date, trimmed key, empty code; slot 3: blank date and quantity.
    auto r2 = row(u("K2"));
    // 000000 is no date and gives Null. The row was found under K2 although the record holds
    // blanks around the key.
    EXPECT_TRUE(r2->field(u("F00031")).isNull());
    EXPECT_EQ(r2->field(u("F00032")).value<Decimal>(), dec("1"));
    EXPECT_EQ(r2->field(u("F00034")).toString(), QString());
    EXPECT_EQ(r2->field(u("F00179")).toString(), QString());
    auto r3 = row(u("K3"));
    EXPECT_TRUE(r3->field(u("F00031")).isNull());
    // A blank slot quantity is read as 0 and does not fail the record, whereas a blank item with
    // implied decimals would raise error 13.
    EXPECT_EQ(r3->field(u("F00032")).value<Decimal>(), dec("0"));
}

TEST_F(OrderInfo1D, quantityAndDateOptionsWithTheArticlesStandardQuantity)
{
    // ART-1 has a standard quantity of 10 and an own code; ART-0 has 0 and an empty code. ART-9,
    // used below, is left out on purpose to show an article unknown to the master.
    db->execute(u("INSERT INTO M_Article (ArticleCustomerCode, ArticleMyCode, ArticleName, ArticleKanjiName, Quantity) "
                  "VALUES ('ART-1', 'MASTER-1', 'n', '', 10), ('ART-0', '', 'n', '', 0)"));
    ctx->articles().setDbNalo(db);
    // With SetAmount the slot's quantity becomes the delivered one. 25 is above the standard 10,
    // so the type is 2 and the package quantity 10; exactly 10 is not above it and stays type 1. A
    // standard quantity of 0, or an unknown article, also gives type 1 with the full 25. Without
    // SetAmount a new row has no delivered quantity to compare, so its type is 1 and both
    // quantities stay Null.
    const struct {
        bool setAmount;
        const char *article;   // customer article code of the record
        const char *qty;       // slot quantity, 3 decimals implied
        int type;
        const char *quantity;  // nullptr: not written
        const char *delivered;
        const char *f00023;
        const char *stored = nullptr;   // a row written over, holding this delivered quantity and package
                                        // quantity (type 3); nullptr: a new row
    } cases[] = {
        {true, "ART-1", "000000025000", 2, "10", "25", "MASTER-1"},
        {true, "ART-0", "000000025000", 1, "25", "25", ""},
        {true, "ART-1", "000000010000", 1, "10", "10", "MASTER-1"},
        {true, "ART-9", "000000025000", 1, "25", "25", "MYCODE-1"},
        {false, "ART-1", "000000025000", 1, nullptr, nullptr, "MASTER-1"},
        // Without SetAmount the delivered quantity the row already holds meets the standard quantity.
        {false, "ART-1", "000000025000", 2, "10", "25", "MASTER-1", "25"},
        {false, "ART-1", "000000025000", 1, "7", "7", "MASTER-1", "7"},
        {true, "ART-1", "000000005000", 1, "5", "5", "MASTER-1", "25"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        // SetPayment is set opposite to the other two, so each case shows that F00039 and F00040
        // follow their own option.
        ctx->establish().SetAmount = c.setAmount;
        ctx->establish().SetShipment = c.setAmount;
        ctx->establish().SetPayment = !c.setAmount;
        // A key of its own for each case keeps the rows of earlier cases from counting as
        // duplicates.
        const QString key = u("Q") + QString::number(n++);
        // The row starts with type 3, which no case expects, so a type of 1 or 2 proves that it
        // was worked out anew.
        if (c.stored)
            db->execute(u("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, F00036, Quantity, QuantityType) "
                          "VALUES (?, 'ORD1', 'N-100', ?, ?, ?, 3)"),
                        {customerId, key, QVariant::fromValue(dec(c.stored)), QVariant::fromValue(dec(c.stored))});
        Record1D r;
        // The code is filled up to the 25 bytes of its item, or the end of the default " ART-1 "
        // could remain behind a shorter text. The temporary byte array of the key lives until the
        // end of the whole statement, long enough for slot to copy it.
        r.slot(1, "240410", c.qty, "", key.toLatin1().constData(), "").put(224, u(c.article).leftJustified(25));
        // Overwriting is allowed just for the cases with a stored row; the count that follows
        // shows that it was reused and not doubled.
        ASSERT_EQ(put(r, c.stored != nullptr), 1);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = ?"), {key}), 1);
        auto rs = row(key);
        EXPECT_EQ(rs->field(u("QuantityType")).toInt(), c.type);
        if (c.quantity) {
            EXPECT_EQ(rs->field(u("Quantity")).value<Decimal>(), dec(c.quantity));
            EXPECT_EQ(rs->field(u("F00036")).value<Decimal>(), dec(c.delivered));
        } else {
            EXPECT_TRUE(rs->field(u("Quantity")).isNull());
            EXPECT_TRUE(rs->field(u("F00036")).isNull());
        }
        // An article found in the master decides the code even when the master's own code is
        // empty, as for ART-0. The record's MYCODE-1 remains for the unknown ART-9.
        EXPECT_EQ(rs->field(u("F00023")).toString(), u(c.f00023));
        EXPECT_EQ(rs->field(u("F00039")).isNull(), !c.setAmount);
        EXPECT_EQ(rs->field(u("F00040")).isNull(), c.setAmount);
    }
}

TEST_F(OrderInfo1D, duplicatesAreSkippedOrOverwrittenAndAnOverwrittenRowKeepsWhatTheRecordDoesNotCarry)
{
    Record1D r;
    r.slot(1, "240410", "000000001000", "", "K1", "").slot(2, "240411", "000000002000", "", "K2", "");
    ASSERT_EQ(put(r), 2);
    const qint64 k1 = row(u("K1"))->field(u("IDData")).toLongLong();
    // The columns get values the record does not supply or would change, so that what an overwrite
    // keeps, renews and clears can be told apart below.
    db->execute(u("UPDATE T_Delivery SET F00036 = 100, Quantity = 100, F00039 = '2020-01-01 00:00:00', "
                  "DateDeliveryPrint = '2024-01-01 00:00:00', F00163 = 'KEEP', Selected = 0, QuantityType = 3"));
    ctx->TakeInCounters = {};

    // Overwrite off: every slot a duplicate, nothing written, result 0, the record committed.
    EXPECT_EQ(put(r, false), 0);
    EXPECT_EQ(ctx->TakeInCounters[2], 2);
    EXPECT_EQ(ctx->TakeInCounters[0], 0);
    // The update above cleared Selected on both rows; skipped slots must not select their rows
    // again.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0")), 0);
    // The writer has closed its own transaction even though there was nothing to store.
    EXPECT_EQ(db->transactionDepth(), 0);

    // Overwrite on: the rows keep their ids and the columns the record does not carry.
    ctx->TakeInCounters = {};
    // The changed slot 1 has quantity 000000003000, so a stored 3 shows that K1 was really written
    // over. Slot 2 is the same as before and still counts as written over.
    r.slot(1, "240420", "000000003000", "", "K1", "");
    EXPECT_EQ(put(r, true), 2);
    // A row written over is counted twice, as such in counter 1 and as a row written in counter 0.
    EXPECT_EQ(ctx->TakeInCounters[1], 2);
    EXPECT_EQ(ctx->TakeInCounters[0], 2);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery")), 2);
    auto rs = row(u("K1"));
    EXPECT_EQ(rs->field(u("IDData")).toLongLong(), k1);
    EXPECT_EQ(rs->field(u("F00032")).value<Decimal>(), dec("3"));
    EXPECT_EQ(rs->field(u("F00036")).value<Decimal>(), dec("100"));
    EXPECT_EQ(rs->field(u("Quantity")).value<Decimal>(), dec("100"));
    // The type is worked out on each write and replaces the 3, while both quantities of 100 stay
    // because SetAmount is off.
    EXPECT_EQ(rs->field(u("QuantityType")).toInt(), 1);
    EXPECT_EQ(rs->field(u("F00039")).toDateTime().date(), QDate(2020, 1, 1));
    EXPECT_EQ(rs->field(u("F00163")).toString(), u("KEEP"));
    // The print date is cleared, so the changed delivery counts as not yet printed.
    EXPECT_TRUE(rs->field(u("DateDeliveryPrint")).isNull());
    EXPECT_TRUE(rs->field(u("Selected")).toBool());

    // Two slots of one record with the same key: the second finds the row the first wrote.
    Record1D same;
    same.slot(1, "240410", "000000001000", "", "S1", "").slot(2, "240410", "000000002000", "", "S1", "");
    ctx->TakeInCounters = {};
    // The first slot inserts S1. The second then meets that row within the same record and is
    // skipped, which leaves one written and one duplicate.
    EXPECT_EQ(put(same, false), 1);
    EXPECT_EQ(ctx->TakeInCounters[2], 1);
    same.slot(1, "240410", "000000001000", "", "S2", "").slot(2, "240410", "000000002000", "", "S2", "");
    ctx->TakeInCounters = {};
    // With overwrite on, the second slot writes over the row of the first. Both count as written,
    // but one row remains, and it holds the later quantity of 2.
    EXPECT_EQ(put(same, true), 2);
    EXPECT_EQ(ctx->TakeInCounters[1], 1);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'S2'")), 1);
    EXPECT_EQ(row(u("S2"))->field(u("F00032")).value<Decimal>(), dec("2"));
}

TEST_F(OrderInfo1D, theOverwriteQuestionDecidesPerSlot)
{
    Record1D r;
    r.slot(1, "240410", "000000001000", "", "K1", "").slot(2, "240411", "000000002000", "", "K2", "");
    ASSERT_EQ(put(r), 2);
    // With this option an allowed overwrite still asks for each row, so the result depends on the
    // answers handed in.
    ctx->establish().OverWriteMsg = true;
    ctx->TakeInCounters = {};
    // No for the first slot, the close box for the second: nothing written, two duplicates.
    auto answers = std::make_unique<ordertest::OverwriteAnswers>(std::vector<int>{dlgOverWrite::No, -1});
    // Both slots were refused, so nothing is written although overwriting was allowed for the
    // call.
    EXPECT_EQ(put(r, true), 0);
    EXPECT_EQ(answers->asked(), 2);
    EXPECT_EQ(ctx->TakeInCounters[2], 2);
    // Closing the window gives -1, which is not kept as a choice: the No of the first question is
    // still there, whereas -1 in a quint8 would read 255. The kept No does not settle later
    // questions either, as the second slot was asked about all the same.
    EXPECT_EQ(ctx->OverwriteChoice, quint8(dlgOverWrite::No));

    // "すべて上書き" once: the second slot is written over without a question.
    answers = std::make_unique<ordertest::OverwriteAnswers>(std::vector<int>{dlgOverWrite::All});
    // One answer is supplied for two stored rows. The kept choice All has to cover the second
    // slot.
    EXPECT_EQ(put(r, true), 2);
    EXPECT_EQ(answers->asked(), 1);
    // The refused run wrote nothing over, so the counter still stood at 0 and the 2 comes from
    // this run alone.
    EXPECT_EQ(ctx->TakeInCounters[1], 2);
    EXPECT_EQ(ctx->OverwriteChoice, quint8(dlgOverWrite::All));
}

// The overwrite question waits for the clerk while this program holds no write lock: another
// program writes at once meanwhile, and sees what the take-in wrote before the question, but
// nothing yet of the record that asks. Alone or inside a file's take-in.
TEST_F(OrderInfo1D, theOverwriteQuestionWaitsWithoutHoldingTheWriteLock)
{
    Record1D stored;
    stored.slot(1, "240410", "000000001000", "", "K1", "");
    ASSERT_EQ(put(stored), 1);
    ctx->establish().OverWriteMsg = true;
    Record1D before;   // another order, taken in before the question within the same file
    before.put(48, "N-200").slot(1, "240410", "000000001000", "", "K9", "");
    // The new K2 stands before the stored K1, so by the time the question comes up the record
    // already has a row that another program must not see yet.
    Record1D asking;   // a new row, then the stored one
    asking.slot(1, "240411", "000000003000", "", "K2", "").slot(2, "240411", "000000003000", "", "K1", "");
    const QString path = tdb.path();
    // What another program finds while the question is shown: whether it may write at once, and
    // the rows of the first order and of the asking record's new slot it sees.
    const auto otherProgram = [path] {
        // The check runs in a child with a database connection of its own, so it meets the locks
        // as another program would. If no child gives a result, the text "no child" fails the
        // comparison.
        return nalotest::inChild([] { return true; }, [path] {
            dao::DatabasePtr other = dao::Database::open(path);
            // Without a waiting time a held lock is reported at once. Waiting would be pointless,
            // as the question stays open until this check returns.
            other->setBusyTimeout(0);
            QString seen;
            try {
                // An empty transaction that starts and commits stands for a write by the other
                // program. If it is refused, the error number takes the place of "writes" in the
                // result.
                dao::Transaction t(*other);
                t.commit();
                seen = QStringLiteral("writes");
            } catch (const NlError &e) {
                seen = QString::number(e.number());
            }
            // K9 belongs to the record taken in earlier from the same file and K2 to the record
            // that is asking.
            for (const char *key : {"K9", "K2"}) {
                auto rs = other->openRecordset(QStringLiteral("SELECT count(*) FROM T_Delivery WHERE F00159 = ?"),
                                               dao::RecordsetType::Snapshot, {QString::fromLatin1(key)});
                seen += u'|' + QString::fromLatin1(key) + u'=' + rs->field(0).toString();
            }
            return seen;
        }).value_or(QStringLiteral("no child"));
    };
    // The writer alone never takes in the order with K9, hence 0. Through a file, K9 must already
    // be visible, which means that the work before the question has been committed. K2 must stay
    // hidden in both cases.
    const struct {
        const char *what;
        bool throughFile;
        QString seen;
    } cases[] = {
        {"the writer alone", false, QStringLiteral("writes|K9=0|K2=0")},
        {"a file's take-in", true, QStringLiteral("writes|K9=1|K2=0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // K1 stays, since it is the row that brings up the question. K9 and K2 of the previous
        // case must go, or their counts would be wrong.
        db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE F00159 <> 'K1'"));
        ctx->OverwriteChoice = 0;
        ctx->TakeInCounters = {};
        QString seen;
        // The callback runs while the question is being shown, which is the moment whose locks and
        // visible rows matter.
        auto answers = std::make_unique<ordertest::OverwriteAnswers>(std::vector<int>{dlgOverWrite::Yes},
                                                                      [&] { seen = otherProgram(); });
        if (c.throughFile) {
            const QString input = folder.file(QStringLiteral("in.dat"));
            QFile f(input);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before.bytes() + "\r\n" + asking.bytes() + "\r\n");
            // The file is closed before the take-in so that its content has been written out when
            // it is read.
            f.close();
            // Three rows: K9 from the first record, K2 and K1 from the second.
            EXPECT_EQ(TakeInFile(*ctx, input, true, u("s")), 3);
        } else {
            EXPECT_EQ(put(asking, true), 2);
        }
        EXPECT_EQ(answers->asked(), 1);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(ctx->TakeInCounters[1], 1);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K1'")), 1);
        EXPECT_EQ(row(u("K1"))->field(u("F00032")).value<Decimal>(), dec("3"));
        // The new slot comes before the question. However the record is carried on after the
        // answer, its row must exist once and not twice.
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K2'")), 1);
        EXPECT_TRUE(dialogs.boxes().empty());
    }
}

// A row of the record's keys that another program writes while the clerk answers (the stored row
// gone to the dust box, a new one with the same keys) is asked about the same way, with no write
// lock held, before the record goes on; the record writes over the row the clerk agreed to.
TEST_F(OrderInfo1D, aRowWrittenWhileTheClerkAnswersIsAskedAboutWithoutTheWriteLockToo)
{
    Record1D stored;
    stored.slot(1, "240410", "000000001000", "", "K1", "");
    ASSERT_EQ(put(stored), 1);
    ctx->establish().OverWriteMsg = true;
    Record1D asking;
    asking.slot(1, "240411", "000000003000", "", "K1", "");
    // A second connection to the same file plays the other program. It works within this process,
    // and with no waiting time it fails at once if the lock is held.
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    other->setBusyTimeout(0);
    QStringList seen;   // at each question: whether the other program could write
    const auto otherProgram = [&] {
        try {
            dao::Transaction t(*other);
            // The rows are changed during the first question only. At the second one the list is
            // no longer empty, and the transaction just tests whether writing is possible.
            if (seen.isEmpty()) {
                // The stored row leaves the live rows first; the insert then copies its four key
                // columns into a new row. The clerk's first answer thus concerns a row that no
                // longer counts.
                other->execute(u("UPDATE T_Delivery SET InDustBox = -1 WHERE F00159 = 'K1'"));
                other->execute(u("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159) "
                                 "SELECT IDCustomer, F00004, F00007, F00159 FROM T_Delivery WHERE F00159 = 'K1'"));
            }
            // The entry is added after the commit, so "writes" stands for a write that went all
            // the way through.
            t.commit();
            seen << u("writes");
        } catch (const NlError &e) {
            seen << QString::number(e.number());
        }
    };
    // Two answers are needed: one for the row found first and one for the row that took its place
    // in the meantime.
    const auto answers = std::make_unique<ordertest::OverwriteAnswers>(std::vector<int>{dlgOverWrite::Yes, dlgOverWrite::Yes},
                                                                        otherProgram);
    const QString input = folder.file(QStringLiteral("in.dat"));
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(asking.bytes() + "\r\n");
    f.close();
    EXPECT_EQ(TakeInFile(*ctx, input, true, u("s")), 1);
    EXPECT_EQ(answers->asked(), 2);
    EXPECT_EQ(seen, (QStringList{u("writes"), u("writes")})) << seen.join(u(", ")).toStdString();
    // One row lies in the dust box and one is live. A third would mean that the record had been
    // inserted beside the new row.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K1'")), 2);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K1' AND InDustBox = 0")), 1);
    auto live = db->openRecordset(u("SELECT F00032 FROM T_Delivery WHERE F00159 = 'K1' AND InDustBox = 0"), dao::RecordsetType::Snapshot);
    // The quantity of 3 is on the live row, the one the second answer was about.
    EXPECT_EQ(live->field(0).value<Decimal>(), dec("3"));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(OrderInfo1D, aRecordFailingInALaterSlotLeavesNothingBehind)
{
    ctx->establish().AutoArticle = true;
    Record1D r;
    // The three slots take three paths: K1 is inserted, K2 is written over, and K3 is refused by
    // the trigger. The failure thus comes when both kinds of change are already pending.
    r.slot(1, "240410", "000000001000", "", "K1", "").slot(2, "240411", "000000002000", "", "K2", "")
        .slot(3, "240412", "000000003000", "", "K3", "");
    // The stored 99 differs from the 2 that slot 2 brings, so an overwrite that was not undone
    // would show.
    db->execute(u("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, F00032, Selected) "
                  "VALUES (?, 'ORD1', 'N-100', 'K2', 99, 0)"), {customerId});
    db->execute(u("CREATE TRIGGER refuseK3 BEFORE INSERT ON T_Delivery WHEN NEW.F00159 = 'K3' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_EQ(put(r, true), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const vbmsg::ShownBox &box = dialogs.boxes().front();
    EXPECT_EQ(box.title, u("取り込み - 注文情報(1D)の書き込み"));
    EXPECT_EQ(box.style, vbmsg::vbExclamation);
    EXPECT_TRUE(box.text.contains(u(" : ")));
    EXPECT_TRUE(box.text.contains(u("refused")));
    EXPECT_TRUE(box.text.endsWith(u("\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。")));
    EXPECT_EQ(ctx->TakeInCounters[5], 1);
    EXPECT_EQ(ctx->TakeInCounters[1], 1);   // kept, although the overwrite was undone
    // Rows count as written only when the whole record succeeds, so the two slots that went
    // through before the failure add nothing.
    EXPECT_EQ(ctx->TakeInCounters[0], 0);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery")), 1);
    EXPECT_EQ(row(u("K2"))->field(u("F00032")).value<Decimal>(), dec("99"));
    // The article is registered within the record's transaction and has to vanish with it.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article")), 0);
    EXPECT_EQ(db->transactionDepth(), 0);

    // The article registered by the failed record is registered again by the next one, once.
    db->execute(u("DROP TRIGGER refuseK3"));
    // With the trigger gone the same record succeeds, K2 being written over again. Nothing
    // remembered from the failed attempt may keep the article from being registered.
    EXPECT_EQ(put(r, true), 3);
    // Three slots share the article, yet one entry results, with 0 as its standard quantity.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article WHERE ArticleCustomerCode = 'ART-1' AND ArticleMyCode = 'MYCODE-1' "
                      "AND ArticleName = 'ﾋﾝﾒｲ ABC' AND Quantity = 0")), 1);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article")), 1);
}

TEST_F(OrderInfo1D, aFirstRecordThatFailsLeavesTheNextToClearTheOldSelection)
{
    // The two rows stand for the selection left by an earlier take-in, which the first record
    // stored in a new one has to clear.
    db->execute(u("INSERT INTO T_Delivery (IDCustomer, F00159, Selected) VALUES (?, 'OLD1', -1), (?, 'OLD2', -1)"),
                {customerId, customerId});
    Record1D bad;
    bad.slot(1, "240410", "000000001000", "", "B1", "").put(1, "     ");   // F00001 blank: not a number
    EXPECT_EQ(put(bad), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes().front().text.startsWith(u("13 : ")));
    // The clearing was undone with the record, so the flag must go back as well. If it stayed set,
    // the next record would leave the old rows selected beside its own.
    EXPECT_FALSE(ctx->SelectionCleared);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0")), 2);

    Record1D good;
    good.slot(1, "240410", "000000001000", "", "G1", "");
    EXPECT_EQ(put(good), 1);
    EXPECT_TRUE(ctx->SelectionCleared);
    // The old selection is gone and the new row is the one selected.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0")), 1);
    EXPECT_TRUE(row(u("G1"))->field(u("Selected")).toBool());

    // A record whose every slot is a duplicate converts nothing, so a bad number does not fail it.
    Record1D dup = good;
    dup.put(1, "     ");
    dialogs.clear();
    // The key G1 is stored and overwrite is off, so the slot is skipped before F00001 is read. The
    // same blank number made the first record fail with error 13.
    EXPECT_EQ(put(dup), 0);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(OrderInfo1D, doubleByteCharactersShiftNoLaterField)
{
    Record1D r;
    r.slot(1, "240410", "000000001000", "", "K1", "")
        .put(169, u("品名ﾃｽﾄ").leftJustified(26))   // 7 bytes in 6 characters, then blanks
        .put(138, u("担当X"));                      // 7 bytes: 2 + 2 + 1, then 2 blanks
    EXPECT_EQ(sjis::byteLength(u("品名ﾃｽﾄ")), 7);
    ASSERT_EQ(put(r), 1);
    auto rs = row(u("K1"));
    EXPECT_EQ(rs->field(u("F00022")).toString(), u("品名ﾃｽﾄ"));
    EXPECT_EQ(rs->field(u("F00018")).toString(), u("担当X"));
    // F00019 begins right after the seven bytes of F00018. 担当X is three characters in five bytes,
    // so a reading that counted characters would start two places late.
    EXPECT_EQ(rs->field(u("F00019")).toString(), u("F19"));
    EXPECT_EQ(rs->field(u("F00023")).toString(), u("MYCODE-1"));
    // F00196 is the last item filled in the record, so a shift from either of the double-byte
    // texts before it would still show here.
    EXPECT_EQ(rs->field(u("F00196")).toString(), u("F196"));
}
