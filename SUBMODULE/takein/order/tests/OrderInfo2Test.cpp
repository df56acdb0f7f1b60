// The order-information writers of slip types 2E, 2F and 2G: every item of the longer layouts, the
// slots, the overwrite rules and the failure path, over a copy of the delivered database.
#include "SUBMODULE/takein/frame/tests/TakeInFixture.h"
#include "OrderTestSupport.h"
#include "SUBMODULE/takein/order/OrderWriter.h"
#include "common/SjisText.h"
#include <QDate>

using namespace Jorv_GetData;

namespace {

using ordertest::dec;
using ordertest::full;
using ordertest::u;

// A record of slip type 2E, 2F or 2G written out by hand in bytes. `g` is 23 for 2G: its items from
// F00082 on, its keys and codes lie 23 bytes later than in 2E and 2F.
class Record2 {
public:
    // The record starts as blanks at its full length, so an item that is not put below reaches the
    // writer as spaces. F00270 is such an item, and the first test expects it to come back empty.
    explicit Record2(const char *type) : m_type(type), m_bytes(length(type), ' ')
    {
        // The shift is added from position 1229 on. The items before it, among them the slot dates
        // and quantities from 271 to 1076, stand at the same place in the three types.
        const int g = m_type == "2G" ? 23 : 0;
        put(1, "00017").put(6, "0503").put(10, "240301").put(16, "ORD2").put(28, "OWN2").put(48, "N-200");
        put(92, "240215").put(98, "PCS").put(101, "0000001234567").put(115, "000000025000").put(127, "0000000250");
        // Blanks around a text are deliberate, because trimming differs by column: " MY-2 " is
        // expected back as "MY-2", " 1 " as " 1", and "  R55" keeps both leading blanks.
        put(169, "ﾋﾝﾒｲ").put(199, " MY-2 ").put(224, "ART-2").put(249, "07").put(267, " 1 ").put(270, "2");
        put(1077, "  R55").put(1207, "1").put(1209, "0000001000").put(1219, "0000002000");
        if (g)
            put(1229, "UNREAD-UNREAD-UNREAD-UN");   // 23 characters that no column receives
        put(1229 + g, "H").put(1250 + g, "ABCDEFGH").put(1258 + g, "F153").put(1536 + g, "F158");
        put(2269 + g, "PLACE").put(2312 + g, " R162").put(2388 + g, "J");
        // One run of bytes is cut into several columns: "a1b " gives "a1" and "b " with its
        // trailing blank kept, two bytes a column. "AB C  D" below is cut by threes into "AB ", "C
        // " and "D".
        put(2389 + g, "a1b ").put(2395 + g, "F171").put(2427 + g, "F173");
        // Groups of four bytes, each a character, two digits and a character: X 07 Y, Z 12 W, Q 00
        // R, S 10 T. The digits are expected without their leading zero but filled to two places,
        // so "07" becomes "7 ".
        put(2457 + g, "X07YZ12WQ00RS10T").put(2473 + g, "K").put(2474 + g, "AB C  D");
        put(2613 + g, "F180").put(2623 + g, " F183").put(2743 + g, "F184");
        // Twelve digits with three implied decimals, then four whole digits: 000001234500 is
        // expected as "1234.5" and 0042 as "42", both left-aligned and filled with blanks to 12
        // and 4 characters.
        put(2763 + g, "0000012345000042");
        // Ten such 16-byte pairs fill 2763 to 2922, right up to F00187 at 2923. They must all hold
        // digits, since a blank pair makes the whole record fail, as the rollback test shows.
        for (int j = 1; j < 10; ++j)
            put(2763 + g + 16 * j, "0000000010000000");
        put(2923 + g, "JPY").put(2966 + g, "89").put(2968 + g, "0000000000125").put(2994 + g, "F196");
        put(3012 + g, "5");
        // The Kanji items, in bytes: two a character.
        kanji(3013 + g, 14, "山田太郎");          // F00260
        kanji(3027 + g, 40, "項目２６１");        // F00261
        kanji(3067 + g, 60, "品名漢字");          // F00262
        kanji(3127 + g, 60, "\u3000備考");       // F00263, right-trimmed
        kanji(3187 + g, 40, "二六九");            // F00269
        kanji(3527 + g, 40, "受渡場所");          // F00274
        kanji(3987 + g, 80, "最後の項目");        // F00280
        // The foreign-currency items follow F00280, whose last byte is 4066, the end of a 2E
        // record. Putting them into 2E would lengthen it beyond its layout.
        if (m_type != "2E") {
            put(4067 + g, "USD").put(4070 + g, "0000001234567800").put(4086 + g, "000000000012345");
            put(4101 + g, "000000000001000").put(4116 + g, "000000000000001").put(4131 + g, "0000000000100000");
        }
    }
    static int length(const char *type)
    {
        // 2F adds 80 bytes to 2E: 3 + 16 + 15 + 15 + 15 + 16 for the foreign-currency items. 2G
        // has the 23 unread bytes on top, 4146 + 23 = 4169.
        return QByteArray(type) == "2E" ? 4066 : QByteArray(type) == "2F" ? 4146 : 4169;
    }
    // Slot numbers count from 1 and keys are 23 bytes wide. In 2E the key of slot 31 starts at
    // 1556 + 690 = 2246 and ends at 2268, just before F00160.
    int keyAt(int i) const { return (m_type == "2G" ? 1579 : 1556) + 23 * (i - 1); }
    // Codes are 4 bytes wide, so slot 31 in 2E takes 2609 to 2612 and F00180 follows at 2613.
    int codeAt(int i) const { return (m_type == "2G" ? 2512 : 2489) + 4 * (i - 1); }
    // Fills one of the 31 slots, whose parts lie in three separate areas: date, quantity and
    // "THIRD" in a 26-byte block, the key and the code each in a table of their own. An empty text
    // writes no bytes, so the place keeps what it held.
    Record2 &slot(int i, const char *date, const char *qty, const char *key, const char *code)
    {
        put(271 + 26 * (i - 1), date).put(277 + 26 * (i - 1), qty).put(289 + 26 * (i - 1), "THIRD");
        return put(keyAt(i), key).put(codeAt(i), code);
    }
    Record2 &put(int position, const char *text) { return put(position, u(text)); }
    Record2 &put(int position, const QString &text)
    {
        // Positions count from 1 and are byte positions, so the text is encoded before it is laid
        // over the record. No padding is added: a text shorter than the one already there leaves
        // the old tail standing, and callers that replace an item must fill it to its width.
        const QByteArray b = sjis::encode(text);
        m_bytes.replace(position - 1, b.size(), b);
        return *this;
    }
    // A Kanji item: its text filled up to its bytes (ordertest::full).
    Record2 &kanji(int position, int bytes, const char *text) { return put(position, ordertest::full(text, bytes / 2)); }
    QByteArray bytes() const { return m_bytes; }
    QByteArray m_type;

private:
    QByteArray m_bytes;
};

// Sends a Record2 through the writer of its type and reads the stored rows back. Tests give each
// record a customer of its own when it must not meet earlier rows, because the same key K1 under
// the same customer would count as a duplicate.
class OrderInfo2 : public TakeInFixture {
protected:
    nlCustomPtr customerFor(const QString &code)
    {
        auto c = std::make_shared<nlCustom>();
        c->setCustomID(addCustomer(code));
        return c;
    }
    // Passes on the writer's result: the tests expect 1 for a record that was handled, even if
    // some of its rows were skipped as duplicates, and 0 for one that failed.
    qint32 put(const Record2 &r, const nlCustomPtr &c, bool overWrite = false)
    {
        const QByteArray t = r.m_type;
        if (t == "2E")
            return PutOrderInfo2E(r.bytes(), c, overWrite, *ctx);
        if (t == "2F")
            return PutOrderInfo2F(r.bytes(), c, overWrite, *ctx);
        return PutOrderInfo2G(r.bytes(), c, overWrite, *ctx);
    }
    // Gives the first matching row as column name to value, or an empty map when there is none.
    // Where a key may have two rows, as K2 has after the dust-box step, the test counts rows
    // instead.
    QVariantMap rowOf(const QVariant &customerId, const QString &key)
    {
        auto rs = db->openRecordset(u("SELECT * FROM T_Delivery WHERE IDCustomer = ? AND F00159 = ?"),
                                    dao::RecordsetType::Snapshot, {customerId, key});
        QVariantMap row;
        if (rs->eof())
            return row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row.insert(rs->fieldName(i), rs->field(i));
        return row;
    }
};

}  // namespace

// The 2E row is checked against literal values, then the 2F and 2G rows are compared with the 2E
// row. A wrong offset in one layout therefore shows up as a difference in a named column.
TEST_F(OrderInfo2, theThreeSlipTypesGiveTheSameValuesForTheSameContent)
{
    std::map<QString, QVariantMap> rows;
    for (const char *type : {"2E", "2F", "2G"}) {
        SCOPED_TRACE(type);
        Record2 r(type);
        r.slot(1, "240410", "000000010500", "K1", "C1");
        const auto c = customerFor(u(type));
        ASSERT_EQ(put(r, c), 1);
        EXPECT_TRUE(dialogs.boxes().empty());
        rows[u(type)] = rowOf(c->CustomID(), u("K1"));
        ASSERT_FALSE(rows[u(type)].isEmpty());
    }
    const QVariantMap &e = rows[u("2E")];
    const struct {
        const char *column;
        QVariant expected;
    } columns[] = {
        {"F00001", 17},                 {"F00002", u("0503")},         {"F00004", u("ORD2")},
        {"F00007", u("N-200")},         {"F00022", u("ﾋﾝﾒｲ")},         {"F00023", u("MY-2")},
        {"F00024", u("ART-2")},         {"F00025", 7},                 {"F00029", u(" 1")},
        {"F00055", u("  R55")},         {"F00057", u("1")},            {"F00082", u("H")},
        {"F00152", u("ABCDEFGH")},      {"F00153", u("F153")},         {"F00158", u("F158")},
        {"F00160", u("PLACE")},         {"F00162", u(" R162")},        {"F00169", u("J")},
        {"F00170_01", u("a1")},         {"F00170_02", u("b ")},        {"F00171", u("F171")},
        {"F00173", u("F173")},          {"F00174_01", u("X")},         {"F00175_01", u("7 ")},
        {"F00176_01", u("Y")},          {"F00175_02", u("12")},        {"F00175_04", u("10")},
        {"F00177", u("K")},             {"F00178_01", u("AB ")},       {"F00178_02", u("C  ")},
        {"F00179", u("C1")},            {"F00180", u("F180")},         {"F00183", u(" F183")},
        {"F00184", u("F184")},          {"F00185_01", u("1234.5      ")}, {"F00186_01", u("42  ")},
        {"F00185_02", u("1           ")}, {"F00187", u("JPY")},        {"F00189", u("89")},
        {"F00196", u("F196")},          {"F00257", u("5")},            {"F00260", full("山田太郎", 7)},
        {"F00261", full("項目２６１", 20)},     {"F00262", full("品名漢字", 30)},      {"F00263", full("\u3000備考", 30)},
        {"F00269", full("二六九", 20)},         {"F00270", QString()},         {"F00274", full("受渡場所", 20)},
        {"F00280", full("最後の項目", 40)},     {"F00159", u("K1")},           {"F00034", u("THIRD")},
        {"QuantityType", 1},
    };
    // Compared as text, so that 17 matches whatever integer type the column returns. Null and
    // empty text look alike this way, which is why the foreign columns of 2E are tested with
    // isNull below.
    for (const auto &c : columns) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(e.value(QString::fromLatin1(c.column)).toString(), c.expected.toString());
    }
    // The decimal point is implied in the record: 0000001234567 stands for 1234.567, 0000000000125
    // for 0.125 and the slot quantity 000000010500 for 10.5. Decimals are compared as numbers, not
    // by their text.
    EXPECT_EQ(e.value(u("F00013")).value<Decimal>(), dec("1234.567"));
    EXPECT_EQ(e.value(u("F00016")).value<Decimal>(), dec("250"));
    EXPECT_EQ(e.value(u("F00190")).value<Decimal>(), dec("0.125"));
    EXPECT_EQ(e.value(u("F00032")).value<Decimal>(), dec("10.5"));
    EXPECT_EQ(e.value(u("F00031")).toDateTime().date(), QDate(2024, 4, 10));
    EXPECT_EQ(e.value(u("Version")).toString(), u("2E"));
    for (const char *foreign : {"F00281", "F00282", "F00283", "F00287", "F00288", "F00301"})
        EXPECT_TRUE(e.value(QString::fromLatin1(foreign)).isNull()) << foreign;

    // 2F and 2G: the same values, and the foreign-currency items.
    static const QStringList own{u("IDData"), u("IDCustomer"), u("DatetakeIn"), u("Version"), u("F00281"),
                                 u("F00282"), u("F00283"), u("F00287"), u("F00288"), u("F00301")};
    for (const char *type : {"2F", "2G"}) {
        SCOPED_TRACE(type);
        const QVariantMap &r = rows[u(type)];
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!own.contains(it.key())) {
                EXPECT_EQ(r.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
            }
        EXPECT_EQ(r.value(u("Version")).toString(), u(type));
        EXPECT_EQ(r.value(u("F00281")).toString(), u("USD"));
        // Stored as text with five decimals and eleven digits before the point, leading zeros
        // included: 0000001234567800 becomes 00000012345.67800, 17 characters.
        EXPECT_EQ(r.value(u("F00282")).toString(), u("00000012345.67800"));
        EXPECT_EQ(r.value(u("F00283")).value<Decimal>(), dec("12.345"));
        EXPECT_EQ(r.value(u("F00287")).value<Decimal>(), dec("1"));
        EXPECT_EQ(r.value(u("F00288")).value<Decimal>(), dec("0.001"));
        EXPECT_EQ(r.value(u("F00301")).toString(), u("00000000001.00000"));
    }
}

TEST_F(OrderInfo2, negativeForeignPricesKeepTheirSign)
{
    // The 5-decimal items with a minus sign give 18 characters, which the columns hold.
    const struct {
        // The items are 16 bytes wide and a minus sign takes one of them. The stored text puts the
        // sign before the full eleven digits, so 15 nines give -09999999999.99999. Leading blanks
        // are read as zeros.
        const char *item, *stored;
    } cases[] = {
        {"-000000001234500", "-00000000012.34500"},
        {"-999999999999999", "-09999999999.99999"},
        {"         1234500", "00000000012.34500"},
    };
    int n = 0;
    for (const char *type : {"2F", "2G"}) {
        const int g = QByteArray(type) == "2G" ? 23 : 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(type) + " " + c.item);
            Record2 r(type);
            // The same item goes into F00282 and F00301, the two columns with five decimals, so
            // each case checks both.
            r.put(4070 + g, c.item).put(4131 + g, c.item).slot(1, "240410", "000000010500", "K1", "C1");
            const auto customer = customerFor(u("N%1").arg(++n));
            ASSERT_EQ(put(r, customer), 1);
            EXPECT_TRUE(dialogs.boxes().empty());
            const QVariantMap row = rowOf(customer->CustomID(), u("K1"));
            EXPECT_EQ(row.value(u("F00282")).toString(), u(c.stored));
            EXPECT_EQ(row.value(u("F00301")).toString(), u(c.stored));
        }
    }
    EXPECT_EQ(ctx->TakeInCounters[5], 0);
}

// Slot 1 is written even with a blank key; from slot 2 on, a blank key ends the record. Slot 4 is
// left blank here, so K5 in slot 5 must not be stored although it is complete.
TEST_F(OrderInfo2, slotsRunToTheFirstBlankKeyAfterTheFirst)
{
    for (const char *type : {"2E", "2G"}) {
        SCOPED_TRACE(type);
        Record2 r(type);
        r.slot(1, "240410", "000000001000", "", "C1")
            .slot(2, "240411", "000000002000", "K2", "C2")
            .slot(3, "240412", "000000003000", " K3 ", "C3")
            .slot(5, "240413", "000000004000", "K5", "C5");
        const auto c = customerFor(u(type));
        // The counters add up across records, so without this reset the 2G pass would still see
        // the rows of the 2E pass.
        ctx->TakeInCounters = {};
        EXPECT_EQ(put(r, c), 1);
        EXPECT_EQ(ctx->TakeInCounters[0], 3);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE IDCustomer = ?"), {c->CustomID()}), 3);
        EXPECT_EQ(rowOf(c->CustomID(), QString()).value(u("F00179")).toString(), u("C1"));
        EXPECT_EQ(rowOf(c->CustomID(), u("K3")).value(u("F00179")).toString(), u("C3"));
        EXPECT_TRUE(rowOf(c->CustomID(), u("K5")).isEmpty());

        // All 31 keys: 31 rows, slot 31 at its last positions.
        Record2 full(type);
        // Keys F1 to F31 are distinct, so no slot is a duplicate of another. The temporary
        // QByteArray lives until the slot call ends, long enough because the text is copied into
        // the record there.
        for (int i = 1; i <= 31; ++i)
            full.slot(i, "240410", "000000001000", QByteArray("F").append(QByteArray::number(i)).constData(), "");
        full.put(full.codeAt(31), "LAST");
        const auto c2 = customerFor(u(type) + u("-31"));
        EXPECT_EQ(put(full, c2), 1);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE IDCustomer = ?"), {c2->CustomID()}), 31);
        EXPECT_EQ(rowOf(c2->CustomID(), u("F31")).value(u("F00179")).toString(), u("LAST"));
    }
}

// One customer is used throughout, as the later records must meet the rows of the first. The 2F
// records carry other quantities and another version, which tells a rewritten row from an
// untouched one.
TEST_F(OrderInfo2, overwriteRulesOfTheOrderWriters)
{
    const auto c = customerFor(u("C"));
    Record2 r("2E");
    r.slot(1, "240410", "000000001000", "K1", "").slot(2, "240410", "000000002000", "K2", "");
    ASSERT_EQ(put(r, c), 1);
    const qint64 k1 = rowOf(c->CustomID(), u("K1")).value(u("IDData")).toLongLong();
    db->execute(u("UPDATE T_Delivery SET BeDelete = -1 WHERE F00159 = 'K2'"));
    ctx->TakeInCounters = {};

    // Switch off: the plain duplicate is skipped, the marked one rewritten and left marked.
    Record2 f("2F");
    f.slot(1, "240420", "000000005000", "K1", "").slot(2, "240420", "000000006000", "K2", "");
    EXPECT_EQ(put(f, c, false), 1);
    EXPECT_EQ(ctx->TakeInCounters[2], 1);
    EXPECT_EQ(ctx->TakeInCounters[1], 1);
    EXPECT_EQ(rowOf(c->CustomID(), u("K1")).value(u("Version")).toString(), u("2E"));
    const QVariantMap k2 = rowOf(c->CustomID(), u("K2"));
    EXPECT_EQ(k2.value(u("Version")).toString(), u("2F"));
    EXPECT_EQ(k2.value(u("F00032")).value<Decimal>(), dec("6"));
    EXPECT_TRUE(k2.value(u("BeDelete")).toBool());

    // Switch on: written over in place, keeping its id; a row in the dust box is no duplicate.
    db->execute(u("UPDATE T_Delivery SET InDustBox = -1 WHERE F00159 = 'K2'"));
    ctx->TakeInCounters = {};
    EXPECT_EQ(put(f, c, true), 1);
    EXPECT_EQ(ctx->TakeInCounters[1], 1);
    EXPECT_EQ(rowOf(c->CustomID(), u("K1")).value(u("IDData")).toLongLong(), k1);
    EXPECT_EQ(rowOf(c->CustomID(), u("K1")).value(u("Version")).toString(), u("2F"));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K2'")), 2);
}

// Each case blanks one numeric item, including one of the foreign items, the first 16-byte pair of
// 2G and the number at the very start. Two slots are filled, yet one dialog and one failure are
// expected, since the record fails as a whole.
TEST_F(OrderInfo2, aNumberThatDoesNotConvertRollsTheWholeRecordBack)
{
    const struct {
        const char *type;
        int position;   // a numeric item made blank
        int width;
    } cases[] = {{"2E", 2968, 13}, {"2F", 4086, 15}, {"2G", 2786, 16}, {"2G", 1, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.position));
        dialogs.clear();
        Record2 r(c.type);
        r.slot(1, "240410", "000000001000", "K1", "").slot(2, "240410", "000000001000", "K2", "");
        // Blanks over the full width are needed to remove the digits put by the constructor.
        r.put(c.position, QString(c.width, u' '));
        const auto cust = customerFor(u(c.type) + QString::number(c.position));
        ctx->TakeInCounters = {};
        EXPECT_EQ(put(r, cust), 0);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes().front().title, u("取り込み - 注文情報(%1)の書き込み").arg(u(c.type)));
        EXPECT_TRUE(dialogs.boxes().front().text.startsWith(u("13 : ")));
        EXPECT_EQ(ctx->TakeInCounters[5], 1);
        EXPECT_EQ(ctx->TakeInCounters[0], 0);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE IDCustomer = ?"), {cust->CustomID()}), 0);
    }
}

// The three characters of the name take 5 bytes, and nine blanks complete the 14. Cutting by
// characters, at two bytes each, would misplace F00261 and what follows, so items down to the last
// one, F00301, are checked.
TEST_F(OrderInfo2, aHalfWidthCharacterInAKanjiItemLeavesTheLaterItemsInPlace)
{
    Record2 r("2G");
    r.slot(1, "240410", "000000001000", "K1", "");
    r.put(3036, u("山田A") + QString(9, u' '));   // F00260, 14 bytes in 12 characters
    const auto c = customerFor(u("HW"));
    ASSERT_EQ(put(r, c), 1);
    const QVariantMap row = rowOf(c->CustomID(), u("K1"));
    EXPECT_EQ(row.value(u("F00260")).toString(), u("山田A"));
    EXPECT_EQ(row.value(u("F00261")).toString(), full("項目２６１", 20));
    EXPECT_EQ(row.value(u("F00280")).toString(), full("最後の項目", 40));
    EXPECT_EQ(row.value(u("F00301")).toString(), u("00000000001.00000"));
}

// Both slots of a record name the same unknown article, which must be registered once: two types,
// two articles in total. The Kanji name lies 23 bytes later in 2G, so a wrong offset would show in
// ArticleKanjiName.
TEST_F(OrderInfo2, automaticRegistrationTakesTheKanjiNameOfItsLayout)
{
    ctx->establish().AutoArticle = true;
    for (const char *type : {"2E", "2G"}) {
        SCOPED_TRACE(type);
        Record2 r(type);
        // A code of its own for each type, filled to the 25 bytes of the item, so that the second
        // type does not find the article registered by the first.
        r.put(224, QString::fromLatin1("NEW-%1").arg(u(type)).leftJustified(25));
        r.slot(1, "240410", "000000001000", "K1", "").slot(2, "240410", "000000001000", "K2", "");
        ASSERT_EQ(put(r, customerFor(u(type))), 1);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article WHERE ArticleCustomerCode = ? AND ArticleMyCode = 'MY-2' "
                          "AND ArticleName = 'ﾋﾝﾒｲ' AND ArticleKanjiName = ? AND Quantity = 0"),
                        {u("NEW-") + u(type), full("品名漢字", 30)}),
                  1);
    }
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article")), 2);
}
