// The delivery-instruction writers over a small database of order rows: the replacement of an
// order's rows, the template row, overwriting, slip type 2E and the failure paths.
#include "SUBMODULE/takein/frame/tests/TakeInFixture.h"
#include "OrderTestSupport.h"
#include "SUBMODULE/takein/order/OrderWriter.h"
#include "SUBMODULE/takein/order/dlgOverWrite.h"
#include "common/SjisText.h"
#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QTimer>

using namespace Jorv_GetData;

namespace {

using ordertest::dec;
using ordertest::full;
using ordertest::u;

// An instruction record written out by hand in bytes; 2E has F00152 two characters wider, every
// later item two bytes further, and nine Kanji items after byte 2383.
class Instruction {
public:
    // A record starts as blanks, so an item that no put touches reads as blank. The 2E length
    // follows from the layout: 2381 bytes, two more for the wider F00152, then nine Kanji items of
    // 14 + 60 + 60 + 100 + 100 + 40 + 100 + 40 + 40 = 554 bytes, which makes 2937.
    explicit Instruction(bool twoE = false) : m_2e(twoE), m_bytes(twoE ? 2937 : 2381, ' ')
    {
        // F00152 starts at byte 1168 and is six bytes wide in 1D, so F00153 follows at 1174; in 2E
        // it is eight wide and F00153 moves to 1176. Positions up to 1168 therefore stay without
        // w, and the later ones need it.
        const int w = twoE ? 2 : 0;
        put(1, "00001").put(6, "0703").put(10, "240301").put(16, "ORD").put(28, "OWN").put(48, "N-1");
        put(92, "240215").put(98, "PCS").put(101, "TANTO").put(108, "ﾋﾝﾒｲ").put(138, "MY-1").put(163, "ART-1");
        put(188, "PLACE").put(1002, "000001234567").put(1014, "ANYTHING!!!!").put(1026, "000000000500");
        put(1038, " R55").put(1168, twoE ? "ABCDEFGH" : "ABCDEF").put(1174 + w, "F153");
        put(2087 + w, "PLACENAME").put(2130 + w, " R162").put(2364 + w, "F196");
        if (twoE) {
            kanji(2384, 14, "山田");
            kanji(2398, 60, "品名漢字");
            kanji(2458, 60, "\u3000備考");
            kanji(2518, 100, "二七〇");
            kanji(2618, 100, "二七一");
            kanji(2718, 40, "受渡場所");
            kanji(2758, 100, "\u3000発注者備考");
            kanji(2858, 40, "二七七");
            kanji(2898, 40, "最後");
        }
    }
    // Slot i: quantity (3 decimals implied), date, code of 8; delivery key; slot code.
    Instruction &slot(int i, const char *qty, const char *date, const char *code8, const char *key, const char *code)
    {
        // Quantity (12 bytes), date (6) and code (8) fill 26 bytes per slot from byte 196 and lie
        // before F00152, so they take no shift. The keys, 23 bytes apart, and the slot codes, 4
        // bytes apart, lie after it. The key of slot 2 is thus at 1374 + 23 = 1397 in 1D and at
        // 1399 in 2E.
        const int w = m_2e ? 2 : 0;
        put(196 + 26 * (i - 1), qty).put(208 + 26 * (i - 1), date).put(214 + 26 * (i - 1), code8);
        return put(1374 + w + 23 * (i - 1), key).put(2213 + w + 4 * (i - 1), code);
    }
    Instruction &put(int position, const char *text) { return put(position, u(text)); }
    // Positions count from 1 and in Shift-JIS bytes, so a Kanji takes two and a half-width kana
    // one. As many bytes are replaced as are put in, which keeps the record's length while the
    // item ends inside it. A shorter text leaves the tail of a longer earlier one standing, so an
    // item is blanked with blanks over its full width.
    Instruction &put(int position, const QString &text)
    {
        const QByteArray b = sjis::encode(text);
        m_bytes.replace(position - 1, b.size(), b);
        return *this;
    }
    // A Kanji item: its text filled up to its bytes (ordertest::full).
    Instruction &kanji(int position, int bytes, const char *text) { return put(position, ordertest::full(text, bytes / 2)); }
    QByteArray bytes() const { return m_bytes; }
    // The fixture's put reads it to call the writer that fits the layout of the bytes.
    bool m_2e;

private:
    QByteArray m_bytes;
};

class InstructionInfo : public TakeInFixture {
protected:
    // The records carry ORD, and orderRow writes 'ORD' to F00004 for either customer, so the rows
    // of the two differ by IDCustomer alone.
    void SetUp() override
    {
        TakeInFixture::SetUp();
        customerId = addCustomer(u("ORD"));
        otherId = addCustomer(u("OTHER"));
        customer = std::make_shared<nlCustom>();
        customer->setCustomID(customerId);
    }
    // The fixed values are chosen to be told apart from what an instruction writes: 99, ORDERCOL,
    // 5, 7 and 3 show whether a column was kept, copied or reset, while OLD34, OLDC and the
    // January dates must give way to the slot's values. Selected starts at 0, so a set flag proves
    // that the writer touched the row.
    qint64 orderRow(qint32 cust, const char *kind, const char *key, bool dustBox = false, const char *order = "N-1")
    {
        db->execute(u("INSERT INTO T_Delivery (IDCustomer, F00002, F00004, F00007, F00159, InDustBox, F00015, F00163, "
                      "F00036, F00038, F00039, F00031, F00033, F00034, F00179, Quantity, Version, Selected) "
                      "VALUES (?, ?, 'ORD', ?, ?, ?, 99, 'ORDERCOL', 5, 7, '2024-01-01 00:00:00', "
                      "'2024-01-02 00:00:00', '2024-01-03 00:00:00', 'OLD34', 'OLDC', 3, '1D', 0)"),
                    {cust, u(kind), u(order), u(key), dustBox});
        return db->lastInsertId();
    }
    // The result is the number of rows written, new and written over together; a record that fails
    // gives 0.
    qint32 put(const Instruction &r, bool overWrite = false)
    {
        return r.m_2e ? PutInstructionInfo2E(r.bytes(), customer, overWrite, *ctx)
                      : PutInstructionInfo1D(r.bytes(), customer, overWrite, *ctx);
    }
    // A customer of 0 stands for customerId. No match gives an empty map, which the tests use to
    // show that a row is gone; of several matches the first is returned, so uniqueness needs a
    // count of its own.
    QVariantMap rowOf(const QString &key, qint32 cust = 0, bool dustBox = false)
    {
        auto rs = db->openRecordset(u("SELECT * FROM T_Delivery WHERE IDCustomer = ? AND F00159 = ? AND InDustBox = ?"),
                                    dao::RecordsetType::Snapshot, {cust ? cust : customerId, key, dustBox});
        QVariantMap row;
        if (!rs->eof())
            for (int i = 0; i < rs->fieldCount(); ++i)
                row.insert(rs->fieldName(i), rs->field(i));
        return row;
    }
    // The order by IDData makes two readings comparable as plain strings: a difference means a row
    // added, lost or changed in the text of a column.
    QString rowsOfTheTable()
    {
        auto rs = db->openRecordset(u("SELECT * FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::Snapshot);
        QStringList rows;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList values;
            for (int i = 0; i < rs->fieldCount(); ++i)
                values << rs->field(i).toString();
            rows << values.join(u'|');
        }
        return rows.join(u'\n');
    }

    qint32 customerId = 0, otherId = 0;
    nlCustomPtr customer;
};

// Slot 1 has key B, quantity 000000012345 (12.345) and date 240410; slot 2 has key D, quantity
// 000000002000 (2), a zero date and a blank code. Tests store a row B or D beforehand, or neither,
// to steer a slot into writing over or inserting.
Instruction forBAndD(bool twoE = false)
{
    Instruction r(twoE);
    r.slot(1, "000000012345", "240410", "CODE8", "B", "SB").slot(2, "000000002000", "000000", "", "D", "SD");
    return r;
}

}  // namespace

TEST_F(InstructionInfo, anInstructionReplacesTheRowsOfItsOrder)
{
    // A, B and C are order rows of N-1. The record claims B, so A and C are left over and must go,
    // while D has no row yet and must be inserted.
    const qint64 a = orderRow(customerId, "0502", "A");
    const qint64 b = orderRow(customerId, "0502", "B");
    orderRow(customerId, "0502", "C");
    const qint64 e = orderRow(customerId, "0503", "E");           // another kind: never marked
    const qint64 dust = orderRow(customerId, "0502", "B", true);  // in the dust box
    const qint64 other = orderRow(otherId, "0502", "A");          // another customer's order
    const qint64 otherOrder = orderRow(customerId, "0502", "A", false, "N-2");
    Q_UNUSED(a)

    EXPECT_EQ(put(forBAndD()), 2);
    // Counter 0 counts the rows written, B and D; counter 1 counts those among them that were
    // written over, here B.
    EXPECT_EQ(ctx->TakeInCounters[0], 2);
    EXPECT_EQ(ctx->TakeInCounters[1], 1);
    EXPECT_TRUE(dialogs.boxes().empty());
    // Customer, order number and dust box are all in the condition because other rows with key A
    // or B are expected to survive.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE IDCustomer = ? AND F00007 = 'N-1' AND InDustBox = 0 "
                      "AND F00159 IN ('A', 'C')"), {customerId}), 0);
    for (qint64 kept : {e, dust, other, otherOrder})
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE IDData = ? AND BeDelete = 0"), {kept}), 1) << kept;
    // The delete mark is a working state within one record: once the record is through, no row may
    // still carry it.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE BeDelete <> 0")), 0);

    // B rewritten in place: the columns the instruction carries are new, the others stay.
    const QVariantMap rb = rowOf(u("B"));
    // The same IDData shows an update of the stored row; deleting it and inserting another would
    // give a new id.
    EXPECT_EQ(rb.value(u("IDData")).toLongLong(), b);
    EXPECT_EQ(rb.value(u("F00002")).toString(), u("0703"));
    EXPECT_EQ(rb.value(u("Version")).toString(), u("1D"));
    EXPECT_EQ(rb.value(u("F00032")).value<Decimal>(), dec("12.345"));
    EXPECT_EQ(rb.value(u("F00033")).toDateTime().date(), QDate(2024, 4, 10));
    // The slot has a single date, 240410, and it replaces both the stored F00031 (2 January) and
    // F00033 (3 January).
    EXPECT_EQ(rb.value(u("F00031")).toDateTime().date(), QDate(2024, 4, 10));
    EXPECT_EQ(rb.value(u("F00034")).toString(), u("CODE8"));
    EXPECT_EQ(rb.value(u("F00179")).toString(), u("SB"));
    EXPECT_EQ(rb.value(u("F00163")).toString(), u("ORDERCOL"));
    EXPECT_EQ(rb.value(u("F00036")).value<Decimal>(), dec("5"));
    EXPECT_EQ(rb.value(u("F00038")).toInt(), 7);
    EXPECT_TRUE(rb.value(u("Selected")).toBool());

    // D built from the template (the order's row A), its slot columns reset, then the record's.
    const QVariantMap rd = rowOf(u("D"));
    ASSERT_FALSE(rd.isEmpty());
    EXPECT_EQ(rd.value(u("F00163")).toString(), u("ORDERCOL"));
    EXPECT_EQ(rd.value(u("F00015")).value<Decimal>(), dec("99"));
    EXPECT_EQ(rd.value(u("Quantity")).value<Decimal>(), dec("3"));
    // The template holds 5, 7 and 2024-01-01 in F00036, F00038 and F00039. These belong to its own
    // delivery, so the copy starts from 0, 0 and Null.
    EXPECT_EQ(rd.value(u("F00036")).value<Decimal>(), dec("0"));
    EXPECT_EQ(rd.value(u("F00038")).toInt(), 0);
    EXPECT_TRUE(rd.value(u("F00039")).isNull());
    EXPECT_TRUE(rd.value(u("F00040")).isNull());
    // The zero date of slot 2 converts to Null, and that Null has to replace the dates copied from
    // the template.
    EXPECT_TRUE(rd.value(u("F00031")).isNull());
    EXPECT_TRUE(rd.value(u("F00033")).isNull());
    EXPECT_EQ(rd.value(u("F00032")).value<Decimal>(), dec("2"));
    EXPECT_EQ(rd.value(u("F00034")).toString(), QString());
    EXPECT_EQ(rd.value(u("F00179")).toString(), u("SD"));
    EXPECT_EQ(rd.value(u("F00002")).toString(), u("0703"));
    EXPECT_EQ(rd.value(u("F00035")).value<Decimal>(), dec("1234.567"));
    EXPECT_EQ(rd.value(u("F00037")).value<Decimal>(), dec("0.5"));
    // An empty text and Null both read as an empty string through toString, so the second check is
    // needed to show that the column holds a text.
    EXPECT_EQ(rd.value(u("F00057")).toString(), QString());
    EXPECT_FALSE(rd.value(u("F00057")).isNull());
    EXPECT_EQ(rd.value(u("F00152")).toString(), u("ABCDEF"));
    EXPECT_EQ(rd.value(u("F00153")).toString(), u("F153"));
    EXPECT_EQ(rd.value(u("F00162")).toString(), u(" R162"));
    EXPECT_EQ(rd.value(u("F00196")).toString(), u("F196"));
    EXPECT_EQ(rd.value(u("F00023")).toString(), u("MY-1"));
    // The template is itself one of the rows being replaced, so its delete mark must not travel
    // into the copy.
    EXPECT_FALSE(rd.value(u("BeDelete")).toBool());

    // Taken in again with overwrite off: every slot meets the instruction's own row, unmarked.
    const QString before = rowsOfTheTable();
    // After the first run B and D carry kind 0703. Rows of that kind are not marked for
    // replacement, so with overwrite off both slots count as duplicates (counter 2) and the table
    // stays the same.
    ctx->TakeInCounters = {};
    EXPECT_EQ(put(forBAndD()), 0);
    EXPECT_EQ(ctx->TakeInCounters[2], 2);
    EXPECT_EQ(ctx->TakeInCounters[0], 0);
    EXPECT_EQ(rowsOfTheTable(), before);
}

TEST_F(InstructionInfo, anOrderWithoutRowsGivesRowsFromTheRecordAlone)
{
    // A row in the dust box must neither serve as the template nor be replaced.
    orderRow(customerId, "0502", "A", true);   // only in the dust box
    EXPECT_EQ(put(forBAndD()), 2);
    const QVariantMap rd = rowOf(u("D"));
    // Without a template these columns stay Null. F00038 shows the difference: a copied row has it
    // reset to 0, a row made from the record alone never gets a value.
    EXPECT_TRUE(rd.value(u("F00163")).isNull());
    EXPECT_TRUE(rd.value(u("F00038")).isNull());
    EXPECT_TRUE(rd.value(u("Quantity")).isNull());
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery")), 3);
}

// The package quantity of each slot against the article's standard quantity (1): the delivered
// quantity of a row written over is the one it holds, that of a row built from the template 0,
// unless SetAmount puts the slot's quantity in both.
TEST_F(InstructionInfo, packagesOfARowWrittenOverAndOfARowFromTheTemplate)
{
    // A delivered quantity above the standard quantity gives type 2 with the standard quantity as
    // package quantity; otherwise the type is 1. With SetAmount off, B holds 5, which is above 1,
    // so it gets type 2 and package 1. D starts from 0, so it gets type 1 and keeps the template's
    // 3.
    db->execute(u("INSERT INTO M_Article (ArticleCustomerCode, ArticleMyCode, ArticleName, ArticleKanjiName, Quantity) "
                  "VALUES ('ART-1', 'MASTER-1', 'n', '', 1)"));
    ctx->articles().setDbNalo(db);
    const struct {
        bool setAmount;
        int typeB;
        const char *quantityB, *deliveredB;
        int typeD;
        const char *quantityD, *deliveredD;
    } cases[] = {
        {false, 2, "1", "5", 1, "3", "0"},
        {true, 2, "1", "12.345", 2, "1", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setAmount);
        // Rows left by the first case would be of kind 0703 and make D a duplicate, so each case
        // starts with an empty table.
        db->execute(u("DELETE FROM T_Delivery"));
        orderRow(customerId, "0502", "A");   // the template: delivered 5, package quantity 3
        orderRow(customerId, "0502", "B");
        ctx->establish().SetAmount = c.setAmount;
        ASSERT_EQ(put(forBAndD()), 2);
        const QVariantMap b = rowOf(u("B")), d = rowOf(u("D"));
        EXPECT_EQ(b.value(u("QuantityType")).toInt(), c.typeB);
        EXPECT_EQ(b.value(u("Quantity")).value<Decimal>(), dec(c.quantityB));
        EXPECT_EQ(b.value(u("F00036")).value<Decimal>(), dec(c.deliveredB));
        EXPECT_EQ(d.value(u("QuantityType")).toInt(), c.typeD);
        EXPECT_EQ(d.value(u("Quantity")).value<Decimal>(), dec(c.quantityD));
        EXPECT_EQ(d.value(u("F00036")).value<Decimal>(), dec(c.deliveredD));
        // The code comes from the article master and replaces the MY-1 that the record carries.
        EXPECT_EQ(d.value(u("F00023")).toString(), u("MASTER-1"));
    }
}

TEST_F(InstructionInfo, overwriteOnTakesUpAnyMatchAndARefusedOrderRowStaysAsItWas)
{
    orderRow(customerId, "0502", "B");
    orderRow(customerId, "0703", "D");   // an earlier instruction's row: not marked
    // Overwrite off: D is a duplicate, B is taken up.
    EXPECT_EQ(put(forBAndD(), false), 1);
    EXPECT_EQ(ctx->TakeInCounters[2], 1);

    // Overwrite on, with the question: B refused (by "いいえ", then by the close box), D written
    // over. The refused order row keeps every value and is not deleted with the unclaimed rows.
    ctx->establish().OverWriteMsg = true;
    for (const int refusal : {int(dlgOverWrite::No), -1}) {
        SCOPED_TRACE(refusal);
        // The first run turned B into an instruction's row. Setting the kind back to 0502 makes it
        // an order row that gets marked again, and 99 is a value the record would change if the
        // refusal were ignored.
        db->execute(u("UPDATE T_Delivery SET F00002 = '0502', F00032 = 99 WHERE F00159 = 'B'"));
        orderRow(customerId, "0502", "C");   // unclaimed: replaced
        ctx->TakeInCounters = {};
        // The choice is kept in the context between questions, so it is put back to 0 before the
        // next pass.
        ctx->OverwriteChoice = 0;
        const QVariantMap b = rowOf(u("B"));
        auto answers = std::make_unique<ordertest::OverwriteAnswers>(std::vector<int>{refusal, dlgOverWrite::Yes});
        // D alone is written. The refused B counts as a duplicate, not as a failure, and C goes
        // although nobody was asked about it.
        EXPECT_EQ(put(forBAndD(), true), 1);
        EXPECT_EQ(answers->asked(), 2);
        EXPECT_EQ(ctx->TakeInCounters[2], 1);
        EXPECT_EQ(ctx->TakeInCounters[1], 1);
        // The whole row is compared, so a delete mark left on B would show here as well as a
        // changed value.
        EXPECT_EQ(rowOf(u("B")), b);
        EXPECT_TRUE(rowOf(u("C")).isEmpty());
        EXPECT_EQ(rowOf(u("D")).value(u("F00032")).value<Decimal>(), dec("2"));
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE BeDelete <> 0")), 0);
    }
}

TEST_F(InstructionInfo, slipType2EReadsItsWiderItemAndItsKanjiItems)
{
    orderRow(customerId, "0502", "B");
    // With this option the record also registers its article, which is checked at the end through
    // the Kanji name that 2E adds.
    ctx->establish().AutoArticle = true;
    EXPECT_EQ(put(forBAndD(true)), 1);
    const QVariantMap rd = rowOf(u("D"));
    const struct {
        const char *column;
        QString expected;
    } columns[] = {
        {"Version", u("2E")},         {"F00152", u("ABCDEFGH")},       {"F00153", u("F153")},
        {"F00160", u("PLACENAME")},   {"F00162", u(" R162")},          {"F00196", u("F196")},
        {"F00179", u("SD")},          {"F00260", full("山田", 7)},      {"F00262", full("品名漢字", 30)},
        {"F00263", full("\u3000備考", 30)}, {"F00270", full("二七〇", 50)}, {"F00271", full("二七一", 50)},
        {"F00274", full("受渡場所", 20)}, {"F00275", full("\u3000発注者備考", 50)}, {"F00277", full("二七七", 20)},
        {"F00279", full("最後", 20)},
    };
    // The expected Kanji texts keep the filling of their items, so a reading that trimmed them
    // would fail here.
    for (const auto &c : columns)
        EXPECT_EQ(rd.value(QString::fromLatin1(c.column)).toString(), c.expected) << c.column;
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article WHERE ArticleCustomerCode = 'ART-1' AND ArticleMyCode = 'MY-1' "
                      "AND ArticleName = 'ﾋﾝﾒｲ' AND ArticleKanjiName = ?"), {full("品名漢字", 30)}), 1);
}

TEST_F(InstructionInfo, aFailureLeavesTheOrderAsItWas)
{
    orderRow(customerId, "0502", "A");
    orderRow(customerId, "0502", "B");
    orderRow(customerId, "0502", "C");
    const QString before = rowsOfTheTable();

    // A later slot that the database refuses.
    db->execute(u("CREATE TRIGGER refuseD BEFORE INSERT ON T_Delivery WHEN NEW.F00159 = 'D' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Slot 1 has already written over B, and A and C are already up for replacement, when the
    // insert of D is refused. All of that has to be undone together.
    EXPECT_EQ(put(forBAndD()), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes().front().title, u("取り込み - 納入指示情報(1D)の書き込み"));
    EXPECT_TRUE(dialogs.boxes().front().text.endsWith(u("\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。")));
    EXPECT_EQ(ctx->TakeInCounters[5], 1);
    EXPECT_EQ(rowsOfTheTable(), before);
    // The trigger has to go, or the next part could not tell a refused marking from a refused
    // insert.
    db->execute(u("DROP TRIGGER refuseD"));

    // The marking refused: its own box, then the writer's; nothing of the record stays.
    db->execute(u("CREATE TRIGGER refuseMark BEFORE UPDATE OF BeDelete ON T_Delivery WHEN NEW.BeDelete <> 0 "
                  "BEGIN SELECT RAISE(ABORT, 'mark refused'); END"));
    dialogs.clear();
    EXPECT_EQ(put(forBAndD(true)), 0);
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes().at(0).title, u("取り込み - 重複ﾁｪｯｸ(0703)"));
    EXPECT_TRUE(dialogs.boxes().at(0).text.startsWith(u("mark refused(")));
    EXPECT_EQ(dialogs.boxes().at(0).style, vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes().at(1).title, u("取り込み - 納入指示情報(2E)の書き込み"));
    // Two boxes were shown, but the record counts once as failed: the counter goes from 1 to 2.
    EXPECT_EQ(ctx->TakeInCounters[5], 2);
    EXPECT_EQ(rowsOfTheTable(), before);

    // A blank C3 item fails the record too.
    db->execute(u("DROP TRIGGER refuseMark"));
    dialogs.clear();
    Instruction blank = forBAndD();
    // Twelve blanks cover the whole item that held 000001234567. With the point put in, the text
    // is still no number, so the reading raises error 13 and the record is given up.
    blank.put(1002, "            ");
    EXPECT_EQ(put(blank), 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes().front().text.startsWith(u("13 : ")));
    EXPECT_EQ(rowsOfTheTable(), before);
}
