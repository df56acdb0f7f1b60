// The procedures every record writer shares: item readings, the six-digit dates, the duplicate
// check with its overwrite question, the article lookup and registration, the record transaction.
#include "SUBMODULE/takein/CutRecord.h"
#include "SUBMODULE/takein/order/ArticleLookup.h"
#include "SUBMODULE/takein/order/RecordItems.h"
#include "SUBMODULE/takein/order/DuplicateCheck.h"
#include "SUBMODULE/takein/order/RecordWriting.h"
#include "SUBMODULE/takein/order/TakeInValues.h"
#include "SUBMODULE/takein/order/dlgOverWrite.h"
#include "OrderTestSupport.h"
#include "common/VbConv.h"
#include "common/SjisText.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace Jorv_GetData;

namespace {

using ordertest::dec;
using ordertest::OverwriteAnswers;
using ordertest::u;

using nalotest::errorNumberOf;

}  // namespace

// Month and day carry over as in VB's DateSerial, after the two-digit year has got its century: 51
// gives 2051 and 52 gives 1952. Month 13 of 05 is January 2006, 30 February 2005 is 2 March, day
// 00 is the last day of the month before, and month 00 is December of the year before. "000000"
// has to be picked out as Null first, since carrying it over would give a date in 1999.
TEST(TakeInValues, convertYYMMDDCarriesOverAndHasACenturyWindow)
{
    const struct {
        const char *text;
        QDate expected;   // invalid: Null
    } cases[] = {
        {"000000", QDate()},           {"", QDate()},                 {"      ", QDate()},
        {"AB0101", QDate()},           {"050101", QDate(2005, 1, 1)}, {"511231", QDate(2051, 12, 31)},
        {"520101", QDate(1952, 1, 1)}, {"991231", QDate(1999, 12, 31)}, {"000101", QDate(2000, 1, 1)},
        {"051301", QDate(2006, 1, 1)}, {"050230", QDate(2005, 3, 2)}, {"050100", QDate(2004, 12, 31)},
        {"050001", QDate(2004, 12, 1)}, {"0501AB", QDate()},          {"0501", QDate()},
        {"991301", QDate(2000, 1, 1)}, {" 50101", QDate(2005, 1, 1)},
        {"000001", QDate(1999, 12, 1)}, {"000100", QDate(1999, 12, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant v = ConvertYYMMDD(QString::fromLatin1(c.text));
        if (!c.expected.isValid()) {
            // In Qt 6 a QVariant that holds an invalid QDate is not null, so this accepts a real
            // Null and not just an unusable date.
            EXPECT_TRUE(v.isNull());
        } else {
            ASSERT_FALSE(v.isNull());
            EXPECT_EQ(v.toDate(), c.expected);
        }
    }
}

TEST(TakeInValues, readingsOfNumbers)
{
    EXPECT_EQ(wholeNumber(u("00012")), 12);
    EXPECT_EQ(wholeNumber(u(" 7 ")), 7);
    EXPECT_EQ(currencyNumber(u("0000000250")), dec("250"));
    // The point goes before the last three digits: 0000001234567 is read as 0000001234.567.
    EXPECT_EQ(impliedDecimals(u("0000001234567"), 3), dec("1234.567"));
    EXPECT_EQ(impliedDecimals(u("0000000000125"), 3), dec("0.125"));
    EXPECT_EQ(impliedDecimals(u("000000002500"), 3), dec("2.5"));
    EXPECT_EQ(impliedDecimals(u("0000000001234567"), 5), dec("12.34567"));
    // The last five digits go behind the point and the whole part has at least eleven digits, so a
    // 16-digit item gives 17 characters.
    EXPECT_EQ(fivePlaceText(u("0000001234567800")), u("00000012345.67800"));
    // The sign comes on top of the eleven whole digits: the item has 15 digits after its minus,
    // and the text is filled up with a zero behind the sign.
    EXPECT_EQ(fivePlaceText(u("-000000000100000")), u("-00000000001.00000"));
    EXPECT_EQ(fivePlaceText(u("0000000000000000")), u("00000000000.00000"));
    EXPECT_EQ(fivePlaceText(u("9999999999999999")), u("99999999999.99999"));
    // A short item is filled with zeros on the left, and a longer one is not cut: the 18 digits of
    // the next case keep 13 whole digits.
    EXPECT_EQ(fivePlaceText(u("123456")), u("00000000001.23456"));
    EXPECT_EQ(fivePlaceText(u("999999999999999999")), u("9999999999999.99999"));
    EXPECT_EQ(fivePlaceText(u("  00001234567800")), u("00000012345.67800"));
    // A slot's quantity is the number divided by 1000: 12500 gives 12.5. It is read like VB's Val,
    // so blanks inside the digits are skipped and an all-blank item is 0, where impliedDecimals
    // raises error 13.
    EXPECT_EQ(slotQuantity(u("000000012500")), dec("12.5"));
    EXPECT_EQ(slotQuantity(u("000000001000")), dec("1"));
    EXPECT_EQ(slotQuantity(u("            ")), dec("0"));
    EXPECT_EQ(slotQuantity(u("  12 500    ")), dec("12.5"));

    // What fails the record: blank or non-numeric items, and digits that stop short of the point.
    EXPECT_EQ(errorNumberOf([] { wholeNumber(u("     ")); }), 13);
    // Error 13 is VB's type mismatch and 6 its overflow; 99999999999 in the next case is numeric
    // but too large for a 32-bit Long.
    EXPECT_EQ(errorNumberOf([] { wholeNumber(u("12a")); }), 13);
    EXPECT_EQ(errorNumberOf([] { wholeNumber(u("99999999999")); }), 6);
    EXPECT_EQ(errorNumberOf([] { currencyNumber(u("          ")); }), 13);
    EXPECT_EQ(errorNumberOf([] { impliedDecimals(u("             "), 3); }), 13);
    // The last three characters are blanks, so the point would fall among the blanks behind 1234
    // and the text is no number.
    EXPECT_EQ(errorNumberOf([] { impliedDecimals(u("1234         "), 3); }), 13);
    EXPECT_EQ(errorNumberOf([] { fivePlaceText(u("                ")); }), 13);
}

// The general conversions are the yardstick here, so no results are written out. The fields
// include ones shorter than the places asked for, full-width digits, tabs and line breaks, and the
// pair 9223372036854775 and 9223372036854776, between which the value times 1000 stops fitting a
// signed 64-bit integer.
TEST(TakeInValues, plainDigitFieldsGiveWhatTheGeneralConversionsGive)
{
    // Value and places alike, as both are written to the row; fields of plain digits and others.
    const char *fields[] = {"0000001234567", "0000000000000", "1", "12", "123", "1234", "999999999999999999",
                            "1234567890123456789", "9223372036854775", "9223372036854776", "000000012500", "  12 500    ", "-0001234", "１２３４", "12a4",
                            "00001.2345", "00000012300 ", "            ", " \t1\n2 ", "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9"};
    // The same error, or else the same mantissa and places.
    const auto same = [](const std::function<Decimal()> &fast, const std::function<Decimal()> &general) {
        // The general way runs first and its error number, 0 for none, is what the fast way must
        // give. Values are compared only when neither is expected to fail, as calling again would
        // throw outside errorNumberOf.
        const int error = errorNumberOf([&] { general(); });
        EXPECT_EQ(errorNumberOf([&] { fast(); }), error);
        if (error == 0) {
            // Mantissa and scale are compared one by one because 12.5 and 12.500 are the same
            // number but differ in places.
            EXPECT_EQ(fast().mantissa(), general().mantissa());
            EXPECT_EQ(fast().scale(), general().scale());
        }
    };
    for (const char *f : fields) {
        SCOPED_TRACE(f);
        const QString field = u(f);
        same([&] { return slotQuantity(field); }, [&] { return vb::ValDecimal(field).divide(Decimal(1000), 6); });
        for (const int places : {3, 5}) {
            SCOPED_TRACE(places);
            // QString::left returns the whole string for a negative length, so without the qMax
            // the field "1" at three places would become "1.1" instead of ".1".
            const QString text = field.left(qMax<qsizetype>(0, field.size() - places)) + u'.' + field.right(places);
            // CCur keeps four decimals, so it can serve as yardstick for three places but would
            // round five. Those are parsed as a Decimal from half-width text instead, and only
            // where the text is numeric; other five-place fields are not compared.
            if (places <= 4)
                same([&] { return impliedDecimals(field, places); }, [&] { return vb::CCur(text); });
            else if (vb::IsNumeric(text))
                same([&] { return impliedDecimals(field, places); },
                     [&] { return *Decimal::parse(sjis::toHalfWidth(text)); });
        }
    }
}

TEST(TakeInValues, datesTakeMidnightOfTheirDayAndTheTakeInTimeIsTheCurrentSecond)
{
    // Only a valid date becomes a date and time. Null stays Null, an invalid QDate stays a QDate,
    // and text passes through unchanged even if it looks like a date.
    const struct {
        QVariant in, out;
    } cases[] = {
        {QDate(2024, 3, 1), QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {QDate(1999, 12, 31), QDateTime(QDate(1999, 12, 31), QTime(0, 0))},
        {QVariant(), QVariant()},
        {QDate(), QDate()},
        {u("240301"), u("240301")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        const QVariant out = dateTimeOf(c.in);
        // The type is checked apart from the value, so that a failure tells whether the date was
        // left unconverted or got the wrong time.
        EXPECT_EQ(out.typeId(), c.out.typeId());
        EXPECT_EQ(out, c.out);
        if (out.typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(out.toDateTime().timeSpec(), Qt::LocalTime);
        }
    }

    QDateTime before = QDateTime::currentDateTime();
    // The milliseconds are dropped because takeInTime has none: taken at 10:00:05.700 it gives
    // 10:00:05.000, which would lie before an uncut start time.
    before.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    const QDateTime taken = takeInTime();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(taken.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(taken.time().msec(), 0);
    EXPECT_LE(before, taken);
    EXPECT_LE(taken, after);
}

TEST(TakeInValues, textsLoseHalfAndFullWidthBlanks)
{
    EXPECT_EQ(trimmedText(u("\u3000 AB C \u3000")), u("AB C"));
    EXPECT_EQ(trimmedText(u("    ")), QString());
    // Qt counts a null and an empty QString as equal, so the comparison above cannot tell them
    // apart; a blank item must give an empty text, not a null one.
    EXPECT_FALSE(trimmedText(u("    ")).isNull());
    EXPECT_EQ(rightTrimmedText(u(" 1 ")), u(" 1"));
}

// ---------------------------------------------------------------- over the delivered database

namespace {

// Gives each test its own temporary database, with helpers that add the fewest rows a duplicate
// check needs. Rows are added through the same connection that the code under test uses, so they
// are visible inside its transactions too.
class SharedOverDatabase : public ::testing::Test {
protected:
    void SetUp() override { db = dao::Database::open(tdb.path()); }
    void TearDown() override
    {
        // The article lookup lets go of the database before the handle is reset, so that it does
        // not keep the connection in use after the test.
        articles.setDbNalo(nullptr);
        db.reset();
    }

    qint32 addCustomer(const QString &code)
    {
        // The name is made from the code, so customer C1 is shown as "C1商事" in the overwrite
        // question.
        db->execute(u("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, UnUsed) VALUES (?, ?, 0)"),
                    {code, code + u("商事")});
        return qint32(db->lastInsertId());
    }
    // The four key values are up to the caller; the other columns get fixed values, which
    // overwriteQuestionShowsTheStoredRow expects in the labels. Change them together.
    qint32 addDelivery(qint32 customer, const QString &orderer, const QString &order, const QString &key,
                       bool beDelete = false, bool inDustBox = false)
    {
        db->execute(u("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, BeDelete, InDustBox, F00011, "
                      "F00022, F00024, F00032, F00015, F00012, DatetakeIn) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {customer, orderer, order, key, beDelete, inDustBox, QDate(2024, 5, 6), u("ﾋﾝﾒｲ"), u("ART-1"),
                     QVariant::fromValue(dec("1234.5")), QVariant::fromValue(dec("2000")), u("PCS"),
                     QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3))});
        return qint32(db->lastInsertId());
    }
    qint64 count(const QString &sql) const
    {
        // Reads the first field of the first row, so the query must return a row, as a COUNT
        // without grouping does.
        return db->openRecordset(sql, dao::RecordsetType::Snapshot)->field(0).toLongLong();
    }

    nalotest::TempRegistry reg;
    vbmsg::ScriptedDialogs dialogs;
    nalotest::TempDatabase tdb;
    dao::DatabasePtr db;
    nlArticle articles;
};

}  // namespace

// The three rows differ in key and state only. A true answer means the record may be written, and
// found then tells how: Null for a new row, otherwise the ID of the row to write over. A false
// answer leaves found Null.
TEST_F(SharedOverDatabase, duplicateCheckDecisionTable)
{
    const qint32 cust = addCustomer(u("C1"));
    const qint32 live = addDelivery(cust, u("ORD"), u("N-1"), u("K1"));
    const qint32 marked = addDelivery(cust, u("ORD"), u("N-1"), u("K2"), true);
    addDelivery(cust, u("ORD"), u("N-1"), u("K3"), false, true);   // in the dust box only

    const struct {
        const char *key;
        bool overWrite, overWriteMsg;
        int button;              // -2: not asked
        // The choice is carried from record to record: 1 after All stops further questions, 2 is
        // left by No. A 2 from before does not suppress the question, as the close-box case that
        // starts with 2 shows.
        quint8 choiceBefore;
        bool answer;
        qint32 found;            // 0: Null
        quint8 choiceAfter;
    } cases[] = {
        {"K9", true, true, -2, 0, true, 0, 0},              // no row: new
        {"K3", false, false, -2, 0, true, 0, 0},            // only in the dust box: new
        {"K1", true, false, -2, 0, true, live, 0},          // overwrite without asking
        {"K2", true, false, -2, 0, true, marked, 0},
        {"K1", true, true, dlgOverWrite::Yes, 0, true, live, 0},
        {"K1", true, true, dlgOverWrite::All, 0, true, live, 1},
        {"K1", true, true, -2, 1, true, live, 1},           // all chosen before: not asked
        {"K1", true, true, dlgOverWrite::No, 0, false, 0, 2},
        {"K1", true, true, -1, 0, false, 0, 0},             // close box: No, choice kept
        {"K1", true, true, -1, 2, false, 0, 2},
        {"K1", false, true, -2, 0, false, 0, 0},            // not marked: duplicate
        {"K2", false, true, -2, 0, true, marked, 0},        // marked for replacement: rewritten
        {"k1", false, false, -2, 0, false, 0, 0},           // keys compare as the database does
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key + std::string(" overWrite ") + std::to_string(c.overWrite) + " msg "
                     + std::to_string(c.overWriteMsg) + " button " + std::to_string(c.button));
        // The answers must be armed before the call, since the question blocks it until a button
        // is pressed, and must live until the call returns.
        std::unique_ptr<OverwriteAnswers> answers;
        if (c.button > -2)
            answers = std::make_unique<OverwriteAnswers>(std::vector<int>{c.button});
        quint8 choice = c.choiceBefore;
        // Starts with a value that is no Null, so that a Null afterwards proves the check has set
        // it.
        QVariant found = 123;
        const bool answer = FindExistingDelivery(*db, c.overWrite, c.overWriteMsg, choice, cust, u("ORD"), u("N-1"),
                                                 QString::fromLatin1(c.key), found);
        EXPECT_EQ(answer, c.answer);
        // Checks that the question came up exactly when the case expects it, which the answer
        // alone would not show: a Yes and an overwrite without asking both return true.
        EXPECT_EQ(answers ? answers->asked() : 0, c.button > -2 ? 1 : 0);
        if (c.found == 0)
            EXPECT_TRUE(found.isNull());
        else
            EXPECT_EQ(found.toLongLong(), c.found);
        EXPECT_EQ(choice, c.choiceAfter);
    }
}

TEST_F(SharedOverDatabase, theOldestOfSeveralLiveRowsDecidesAndKeysAreMatchedLiterally)
{
    // Two rows carry the same keys, and the lower ID, the one added first, must be found.
    const qint32 cust = addCustomer(u("C1"));
    const qint32 first = addDelivery(cust, u("O\"*"), u("N?#["), u("K%_"));
    addDelivery(cust, u("O\"*"), u("N?#["), u("K%_"));
    addDelivery(cust, u("Ox"), u("Nx"), u("Kx"));
    quint8 choice = 0;
    QVariant found;
    EXPECT_TRUE(FindExistingDelivery(*db, true, false, choice, cust, u("O\"*"), u("N?#["), u("K%_"), found));
    EXPECT_EQ(found.toLongLong(), first);
    // As LIKE patterns, "O%" and "N_#[" would match the stored "O\"*" and "N?#[". Finding nothing
    // shows that the keys are compared for equality, with no wildcards.
    EXPECT_TRUE(FindExistingDelivery(*db, true, false, choice, cust, u("O%"), u("N_#["), u("K%_"), found));
    EXPECT_TRUE(found.isNull());
    // The same keys under another customer are no duplicate.
    EXPECT_TRUE(FindExistingDelivery(*db, true, false, choice, cust + 1, u("O\"*"), u("N?#["), u("K%_"), found));
    EXPECT_TRUE(found.isNull());
}

TEST_F(SharedOverDatabase, aDatabaseFailureInTheCheckReachesTheWriter)
{
    // With the table renamed the query itself fails. The error must come out of the call, not be
    // taken for "no such row", which would let the record be written as new; and no message box
    // may appear on the way.
    db->execute(u("ALTER TABLE T_Delivery RENAME TO T_Gone"));
    quint8 choice = 0;
    QVariant found;
    EXPECT_NE(errorNumberOf([&] { FindExistingDelivery(*db, true, false, choice, 1, u("A"), u("B"), u("C"), found); }), 0);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(SharedOverDatabase, overwriteQuestionShowsTheStoredRow)
{
    const qint32 cust = addCustomer(u("C1"));
    const qint32 id = addDelivery(cust, u("ORD"), u("N-1"), u("K1"));
    quint8 choice = 0;
    {
        // The block ends the life of these answers before the next ones are armed, so a question
        // is answered by one object only.
        OverwriteAnswers answers({dlgOverWrite::No});
        EXPECT_FALSE(ConfirmOverwrite(*db, choice, id));
        // The labels are built from several columns: customer name with orderer, article name with
        // code, and two numbers with the unit. The hour has no leading zero, and 2000 shows as
        // "2,000." because the point stays when no decimals follow.
        EXPECT_EQ(answers.labels(), (QStringList{u("C1商事 (ORD)"), u("N-1"), u("K1"), u("2024/05/06"),
                                           u("2024/05/07 9:05:03"), u("ﾋﾝﾒｲ (ART-1)"), u("1,234.5 / 2,000. [PCS]")}));
    }

    // A row whose customer has no master row shows no values; Null columns leave their parts out.
    db->execute(u("UPDATE T_Delivery SET IDCustomer = 999 WHERE IDData = ?"), {id});
    {
        OverwriteAnswers answers({dlgOverWrite::Yes});
        EXPECT_TRUE(ConfirmOverwrite(*db, choice, id));
        // The question still comes up and its Yes still counts; just the seven labels are empty.
        EXPECT_EQ(answers.labels(), QStringList(7, QString()));
    }
    db->execute(u("UPDATE T_Delivery SET IDCustomer = ?, F00004 = NULL, F00011 = NULL, F00032 = NULL, "
                  "F00015 = NULL WHERE IDData = ?"), {cust, id});
    OverwriteAnswers answers({dlgOverWrite::Yes});
    EXPECT_TRUE(ConfirmOverwrite(*db, choice, id));
    EXPECT_EQ(answers.labels().at(0), u("C1商事 ()"));
    EXPECT_EQ(answers.labels().at(3), QString());
    // Both numbers are Null, but the slash and the unit are still put in, so the label is not
    // empty.
    EXPECT_EQ(answers.labels().at(6), u(" /  [PCS]"));
}

TEST(RecordCutters, theFieldCutterAndTheItemCutterLiveTogether)
{
    // The delivery and customer records' field layouts and the order records' item layouts cut the
    // same bytes into the same fields.
    const QByteArray bytes = sjis::encode(u("AB漢字XYZ  "));
    // The sample is 11 bytes in Shift-JIS: AB is 2, the two Kanji are 4, and XYZ with two blanks
    // is 5. Cutting by characters would give other fields.
    struct Fields : CutRecord<3> {};
    Fields fields;
    fields.cutBytes(bytes, {2, 4, 5});
    // The first cutter takes lengths alone, this one start and length with starts counted from 1:
    // 1 + 2 = 3 and 3 + 4 = 7, so the items join without a gap.
    const CutRecordItems items(bytes, {{1, 2, u("A"), ItemReading::Untrimmed},
                                       {3, 4, u("B"), ItemReading::Untrimmed},
                                       {7, 5, u("C"), ItemReading::Untrimmed}});
    // Fields count from 1 and items from 0. Both sides are trimmed because the cutters differ in
    // their trailing blanks, as the checks below show.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(items.text(size_t(n - 1)).trimmed(), fields.field(n).trimmed()) << n;
    // The field cutter fills up to as many characters as the item has bytes: two Kanji in 4 bytes
    // come back with two blanks. The item cutter gives the two Kanji alone.
    EXPECT_EQ(fields.field(2), u("漢字  "));
    EXPECT_EQ(items.field(3, 4), u("漢字"));
}

TEST(dlgOverWriteWindow, buttonsFocusAndKeys)
{
    dlgOverWrite dlg;
    EXPECT_EQ(dlg.windowTitle(), u("上書き確認"));
    const QStringList captions{u("はい(&Y)"), u("すべて上書き(&A)"), u("いいえ(&N)"), u("ｷｬﾝｾﾙ")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg.OKButton(i)->text(), captions.at(i));
        // No button is the default one, so Return belongs to the button that has the focus.
        EXPECT_FALSE(dlg.OKButton(i)->isDefault());
    }
    EXPECT_TRUE(dlg.OKButton(0)->isEnabled());
    EXPECT_FALSE(dlg.OKButton(3)->isEnabled());
    EXPECT_EQ(dlg.message()->text(), u("この ﾃﾞｰﾀ は既に存在しますが、上書きで取り込みを行いますか"));

    // exec blocks, so the keys are sent from a timer that fires once its event loop runs.
    // sendEvent delivers at once, so the window's state can be checked on the next line.
    QTimer::singleShot(0, [&dlg] {
        EXPECT_EQ(dlg.focusWidget(), dlg.OKButton(0));
        // A plain QDialog closes on Escape, so the window has to swallow the key itself.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
        EXPECT_TRUE(dlg.isVisible());   // Escape does nothing
        // The focus is moved away from Yes so that the answer No can only come from Return on this
        // button.
        dlg.OKButton(2)->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dlg.OKButton(2), &enter);
    });
    dlg.exec();
    EXPECT_EQ(dlg.choice(), int(dlgOverWrite::No));
}

TEST(dlgOverWriteWindow, plainAccessKeysAnswer)
{
    // A plain key press on the focused button answers, with Shift too; Ctrl does not.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // -1 stands for a key that must leave the window open.
        int choice;
    } cases[] = {
        {Qt::Key_Y, Qt::NoModifier, dlgOverWrite::Yes},   {Qt::Key_A, Qt::NoModifier, dlgOverWrite::All},
        {Qt::Key_N, Qt::NoModifier, dlgOverWrite::No},    {Qt::Key_N, Qt::ShiftModifier, dlgOverWrite::No},
        {Qt::Key_Y, Qt::ControlModifier, -1},             {Qt::Key_X, Qt::NoModifier, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        dlgOverWrite dlg;
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
            // The key goes to the focused button, where a real key press would arrive, and not to
            // the window.
            QApplication::sendEvent(dlg.focusWidget(), &press);
            stillOpen = dlg.isVisible();
            // A key that does not answer leaves exec running, so No is clicked to end it. That is
            // why such cases expect No as the choice, and why stillOpen is kept: it tells this No
            // from one given by the N key.
            if (stillOpen)
                dlg.OKButton(dlgOverWrite::No)->click();
        });
        dlg.exec();
        EXPECT_EQ(stillOpen, c.choice < 0);
        EXPECT_EQ(dlg.choice(), c.choice < 0 ? int(dlgOverWrite::No) : c.choice);
    }
}

TEST_F(SharedOverDatabase, articleLookupAndRegistrationOncePerCode)
{
    // One article has a code of its own and the other an empty one, to tell "in the master without
    // a code" from "not in the master".
    db->execute(u("INSERT INTO M_Article (ArticleCustomerCode, ArticleMyCode, ArticleName, ArticleKanjiName, Quantity) "
                  "VALUES ('KNOWN', 'MY-K', 'name', '', 10), ('EMPTY', '', 'name', '', 0)"));
    articles.setDbNalo(db);
    typeArticleMaster current;
    // Left over from an earlier article; the lookup must replace it.
    current.Code = u("stale");

    EXPECT_EQ(LookupArticle(articles, u("REC-OWN"), u("KNOWN"), current), u("MY-K"));
    EXPECT_EQ(current.Code, u("KNOWN"));
    EXPECT_EQ(current.Quantity, dec("10"));
    // An article in the master decides even with an empty code: the record's own code is not used
    // in its place.
    EXPECT_EQ(LookupArticle(articles, u("REC-OWN"), u("EMPTY"), current), QString());
    // For an unknown article the record's own code is returned and current is emptied.
    // RegisterArticle is then given this emptied current, so the lookup has to come before it for
    // each article.
    EXPECT_EQ(LookupArticle(articles, u("REC-OWN"), u("NEW"), current), u("REC-OWN"));
    EXPECT_EQ(current, typeArticleMaster());

    // Option off, or no customer code: nothing registered.
    RegisterArticle(articles, false, current, u("NEW"), u("REC-OWN"), u("ﾅﾏｴ"), u("名前"));
    LookupArticle(articles, QString(), QString(), current);
    RegisterArticle(articles, true, current, QString(), u("REC-OWN"), u("ﾅﾏｴ"), u("名前"));
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article")), 2);

    // Registered once inside a record that is rolled back: gone from the table and from the cache,
    // so the next record registers it again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Set beforehand because this test has nothing to do with the selection.
        bool cleared = true;
        RecordTransaction record(*db, cleared);
        // Three slots of one record name the same new article. The first registers it, the next
        // two find it through their lookup, so one row is added.
        for (int slot = 0; slot < 3; ++slot) {
            LookupArticle(articles, u("REC-OWN"), u("NEW"), current);
            RegisterArticle(articles, true, current, u("NEW"), u("REC-OWN"), u("ﾅﾏｴ"), u("名前"));
        }
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article WHERE ArticleCustomerCode = 'NEW'")), 1);
        if (round == 0)
            record.rollback();
        else
            record.commit();
        // The round number is also the expected count: 0 after the rollback, 1 after the commit.
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM M_Article WHERE ArticleCustomerCode = 'NEW'")), round);
        // The cache must follow the table. If the article stayed cached after the rollback, the
        // second round would take it as known and never register it.
        EXPECT_EQ(articles.Find(u("NEW")).has_value(), round == 1);
    }
    const auto registered = articles.Find(u("NEW"));
    EXPECT_EQ(registered->MyCode, u("REC-OWN"));
    EXPECT_EQ(registered->Name, u("ﾅﾏｴ"));
    EXPECT_EQ(registered->NameKanji, u("名前"));
    EXPECT_EQ(registered->Quantity, Decimal());
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(SharedOverDatabase, selectionIsClearedOnceARunAndAgainAfterTheClearingRecordRolledBack)
{
    db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1), (-1)"));
    // The flag belongs to the run and outlives the single record; RecordTransaction changes it
    // through a reference.
    bool cleared = false;
    {
        RecordTransaction record(*db, cleared);
        record.clearSelectionOnce();
        EXPECT_TRUE(cleared);
        EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0")), 0);
        record.rollback();
    }
    // The rollback brought both marks back, so the flag must fall back too, or the next record
    // would not clear them.
    EXPECT_FALSE(cleared);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0")), 2);
    {
        RecordTransaction record(*db, cleared);
        record.clearSelectionOnce();
        // Marked after the clear, so this row alone stays selected when the record is committed.
        db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1)"));
        record.commit();
    }
    EXPECT_TRUE(cleared);
    {
        // A later record of the run that fails does not reset the flag it did not set.
        RecordTransaction record(*db, cleared);
        // Does nothing here, as the flag is already set. The block then ends without commit or
        // rollback, which undoes the insert.
        record.clearSelectionOnce();
        db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1)"));
    }
    EXPECT_TRUE(cleared);
    // The one row left is that of the committed record: it was not cleared again, and the failed
    // record's row is gone.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE Selected <> 0")), 1);
}

// The list shows selected what this program marked itself. A run's clear of the old selection
// reaches rows whose mark another program took away too, and a record rolled back gives them back.
TEST_F(SharedOverDatabase, aRunsClearAlsoDropsThisProgramsMarksThatAnotherProgramCleared)
{
    // The table and column are named first, then this connection starts keeping its own marks;
    // both come before the inserts, whose IDs are to be recorded.
    dao::Database::keepOwnFlags(u("T_Delivery"), u("Selected"));
    db->keepOwnFlagsHere();
    db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1)"));
    const qint64 first = db->lastInsertId();
    db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1)"));
    const qint64 second = db->lastInsertId();
    ASSERT_EQ(db->ownFlags(), (QSet<qint64>{first, second}));
    const QString path = tdb.path();
    // The change comes from a separate process with its own connection, as it would from another
    // program.
    ASSERT_TRUE(nalotest::inOtherProcess([&] {
        dao::DatabasePtr other = dao::Database::open(path);
        other->execute(u("UPDATE T_Delivery SET Selected = 0 WHERE IDData = ?"), {first});
    }));
    // The first row is now 0 in the table but still counts as marked here. A clear that looked
    // only for rows with Selected other than 0 would miss it.
    ASSERT_EQ(db->ownFlags(), (QSet<qint64>{first, second}));

    bool cleared = false;
    {
        RecordTransaction record(*db, cleared);
        record.clearSelectionOnce();
        db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1)"));
        record.rollback();
    }
    // Both old marks are back, including the one whose row is 0 in the table, and the row inserted
    // by the undone record is not among them.
    EXPECT_EQ(db->ownFlags(), (QSet<qint64>{first, second}));
    {
        RecordTransaction record(*db, cleared);
        record.clearSelectionOnce();
        db->execute(u("INSERT INTO T_Delivery (Selected) VALUES (-1)"));
        const qint64 taken = db->lastInsertId();
        record.commit();
        EXPECT_EQ(db->ownFlags(), (QSet<qint64>{taken}));
    }
}

TEST_F(SharedOverDatabase, theRowToWriteIsNewOrTheOneFoundAndNeverAnother)
{
    const qint32 id = addDelivery(addCustomer(u("C1")), u("O"), u("N"), u("K"));
    const auto columns = DeliveryColumns::of(*db);
    // 3021 is DAO's "no current record": an ID without a row is an error, not an empty value.
    EXPECT_EQ(errorNumberOf([&] { storedDeliveryValue(*db, id + 1, u("F00159")); }), 3021);
    EXPECT_EQ(storedDeliveryValue(*db, id, u("F00159")).toString(), u("K"));

    DeliveryRow row(*columns);
    row.set(u("f00159"), u("K2"));   // names as the table's, without regard to case
    // A missing row must not turn into an insert; the count below stays 1. The failed write also
    // leaves the row's values in place, so the next line can write them.
    EXPECT_EQ(errorNumberOf([&] { row.write(*db, id + 1); }), 3021);
    row.write(*db, id);
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery")), 1);
    // Written over: the columns set change, the others keep what the row held.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K2' AND F00022 = 'ﾋﾝﾒｲ'")), 1);

    // Empties the row for the next record, so that no value of the one before is carried into it.
    row.clear();
    row.set(u("F00159"), u("K3"));
    // A Null ID, as FindExistingDelivery gives for a new record, means insert.
    row.write(*db, QVariant());
    EXPECT_GT(db->lastInsertId(), id);
    // A new row: the columns not set take their defaults.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE F00159 = 'K3' AND F00022 IS NULL AND Selected = 0 "
                      "AND BeDelete = 0 AND InDustBox = 0")), 1);
    // 3265 is DAO's "item not found": a wrong column name fails when it is set, before anything is
    // written.
    EXPECT_EQ(errorNumberOf([&] { row.set(u("F99999"), 1); }), 3265);
}

// A row written through DeliveryRow holds what the same values set on a recordset's new row hold,
// and a value the table refuses fails with the same error.
TEST_F(SharedOverDatabase, aDeliveryRowStoresWhatTheRecordsetStores)
{
    struct Case {
        const char *column;
        QVariant value;
    };
    // Each value goes into a fresh row by both ways. 12.3455 lies halfway between 12.345 and
    // 12.346, so it shows whether both round a tie alike; other cases give a column a value of
    // another type, such as a number or a truth value for a text column.
    const std::vector<Case> cases = {
        {"Quantity", QVariant::fromValue(dec("12.3456"))},   // a currency value at the column's three places
        {"Quantity", QVariant::fromValue(dec("12.3455"))},
        {"F00016", QVariant::fromValue(dec("1.23456"))},
        {"F00032", 0},
        {"F00036", QVariant::fromValue(dec("-7"))},
        {"F00038", QVariant::fromValue(dec("2.5"))},
        {"F00001", qint32(12345)},
        {"QuantityType", 2},
        {"Selected", true},
        {"Selected", false},
        {"BeDelete", 1},
        {"F00031", QDate(2024, 2, 29)},
        {"F00031", QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"F00039", QVariant()},
        {"F00034", u("")},
        {"F00034", u("ABCDEFGH")},
        {"F00034", u("ABCDEFGHI")},   // longer than the column: 3163
        {"F00034", 123},
        {"F00034", true},
        {"F00179", QVariant::fromValue(dec("1.5"))},
        {"Selected", QVariant()},     // a required column: 3314
    };
    const auto columns = DeliveryColumns::of(*db);
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        const auto stored = [&](qint64 id) {
            // typeof and quote show how SQLite stores the value, so integer 1 and text '1' differ
            // here, while read back as plain strings they would look the same.
            return db->openRecordset(u("SELECT typeof(%1) || ':' || quote(%1) FROM T_Delivery WHERE IDData = ?").arg(column),
                                     dao::RecordsetType::Snapshot, {id})
                ->field(0)
                .toString()
                .toStdString();
        };
        qint64 byRecordset = 0, byRow = 0;
        const int recordsetError = errorNumberOf([&] {
            // The condition matches no row: the recordset is opened just to add one.
            auto rs = db->openRecordset(u("SELECT * FROM T_Delivery WHERE IDData IS NULL"), dao::RecordsetType::Dynaset);
            rs->addNew();
            rs->setField(column, c.value);
            rs->update();
            byRecordset = rs->field(u("IDData")).toLongLong();
        });
        const int rowError = errorNumberOf([&] {
            DeliveryRow row(*columns);
            row.set(column, c.value);
            row.write(*db, QVariant());
            byRow = db->lastInsertId();
        });
        SCOPED_TRACE((column + u' ' + c.value.toString()).toStdString());
        // The error numbers must match, with 0 for success, so a value that one way takes and the
        // other refuses fails here.
        EXPECT_EQ(rowError, recordsetError);
        if (recordsetError == 0) {
            EXPECT_EQ(stored(byRow), stored(byRecordset));
        }
    }
    // Covers both ways at once: the refused values have left no row behind.
    EXPECT_EQ(count(u("SELECT COUNT(*) FROM T_Delivery WHERE length(F00034) > 8 OR Selected IS NULL")), 0);
}

TEST(RecordFailure, messageText)
{
    // The text uses the number and the third argument of the error; the second, "x", does not
    // appear in it.
    EXPECT_EQ(recordFailureText(NlError(13, u("x"), u("型が一致しません。"))),
              u("13 : 型が一致しません。\r\n\r\nこの ﾚｺｰﾄﾞ の取り込みを中止します。"));
}
