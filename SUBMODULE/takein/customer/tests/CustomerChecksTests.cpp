// Item checks and the validation of customer-information records: what passes, what it fills in,
// and every refusal with its counter and its log block.
#include "CustomerTestSupport.h"
#include "SUBMODULE/takein/customer/CustomerInfoTakeIn.h"

using namespace Jorv_GetData;
using nalotest::RecordBytes;

namespace {

// The closing sentence of log entries about a refused customer; most tests compare only this end,
// as the text before it comes from the database error.
const QString kNotUpdated = QStringLiteral("該当得意先（発注者）情報は更新されません。");

// The fixture supplies the database, the run and the recorded boxes, log entries and counters that
// the tests read.
class CustomerChecks : public takeintest::CustomerTakeInTest {
protected:
    // Everything one validation fills in, kept together so that a test can look at each result.
    struct Validated {
        bool ok = false;
        nlCustom customer;
        // The start text shows whether validation wrote the bar codes: a passing record must
        // replace it even when the customer has none of its own.
        QString barCode1 = QStringLiteral("untouched"), barCode2 = QStringLiteral("untouched");
        ColumnItemList ordererUse, labelRemarks;
    };
    // Goes through SplitCustomerInfoRecord rather than filling the fields directly, so the byte
    // positions used in the tests are exercised as well.
    std::unique_ptr<Validated> validate(const RecordBytes &bytes)
    {
        auto v = std::make_unique<Validated>();
        CustomerInfoRecord rec;
        SplitCustomerInfoRecord(bytes.text(), rec);
        v->ok = ValidateCustomerInfo(run, rec, v->customer, v->barCode1, v->barCode2, v->ordererUse, v->labelRemarks);
        return v;
    }
};

}  // namespace

// Covers the small text helpers, which need no database and therefore no fixture.
TEST(CustomerItemText, blanksFlagsAndNumbers)
{
    // Null and all-blank values both come out as one space, not as empty text.
    EXPECT_EQ(TrimToBlank(QVariant()), QStringLiteral(" "));
    EXPECT_EQ(TrimToBlank(QStringLiteral("   ")), QStringLiteral(" "));
    EXPECT_EQ(TrimToBlank(QStringLiteral("  ab c ")), QStringLiteral("ab c"));
    // Full-width blanks are text: only half-width ones are trimmed.
    EXPECT_EQ(TrimToBlank(QStringLiteral(" \u3000ab\u3000 ")), QStringLiteral("\u3000ab\u3000"));
    EXPECT_EQ(TrimToBlank(QStringLiteral("\u3000")), QStringLiteral("\u3000"));
    // A value with text comes back untrimmed; the default replaces it only when it is blank.
    EXPECT_EQ(DefaultIfBlank(QStringLiteral(" x "), QStringLiteral(" "), QStringLiteral("0")), QStringLiteral(" x "));
    EXPECT_EQ(DefaultIfBlank(QStringLiteral("   "), QStringLiteral(" "), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(DefaultIfBlank(QStringLiteral(" "), QStringLiteral(""), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_FALSE(IsFlagOn(QStringLiteral(" ")));
    // A flag is on for a trimmed "1" alone, so "2" reads as off here; refusing a "2" is left to
    // the attribute check.
    EXPECT_TRUE(IsFlagOn(QStringLiteral(" 1")));
    EXPECT_FALSE(IsFlagOn(QStringLiteral("2")));
    // Numbers may carry leading zeros, a sign, a fraction and outer blanks, but no inner blank and
    // no exponent. The value column is the normalised text, so "03" gives "3" and "1.0" gives "1".
    const struct { const char *text; bool numeric; const char *value; } numbers[] = {
        {"03", true, "3"}, {"1.0", true, "1"}, {"-1", true, "-1"}, {" 12 ", true, "12"},
        {"1 2", false, ""}, {"1e3", false, ""}, {"ab", false, ""}, {"", false, ""},
    };
    for (const auto &n : numbers) {
        EXPECT_EQ(isNumericItem(QString::fromUtf8(n.text)), n.numeric) << n.text;
        // Rejected texts have no normalised form to compare.
        if (n.numeric) {
            EXPECT_EQ(numericItemText(QString::fromUtf8(n.text)), QString::fromUtf8(n.value)) << n.text;
        }
    }
}

// Calls the bare look-up, which returns a status without reporting, to pin how start and length
// are fitted to the item and to the column.
TEST_F(CustomerChecks, itemLookUpClipsStartAndLength)
{
    // Ten characters wide, the width from which the clipped numbers below follow.
    addItem(QStringLiteral("FT0010"), QStringLiteral("X"), 10);
    // A start below 1 becomes 1 and one past the end becomes the last position, 12 giving 10. The
    // length is then cut to what is left, 10 - 8 + 1 = 3 for a start of 8, and to the column's
    // maximum. Numeric and date items get 0 and 0. An unknown item still returns true and shows
    // itself by "N" alone, so the status must be read and not just the result.
    const struct { const char *item, *start, *length; int max; const char *s0, *s1, *s2, *s3; bool ok; } cases[] = {
        {"FT0010", "0", "0", 25, "X", "1", "1", "FT0010", true},
        {"FT0010", "8", "9", 25, "X", "8", "3", "FT0010", true},
        {"FT0010", "12", "5", 25, "X", "10", "1", "FT0010", true},
        {"FT0010", "1", "40", 25, "X", "1", "10", "FT0010", true},
        {" ft0010 ", "", "", 5, "X", "1", "1", "ft0010", true},
        {"FT0010", "2", "9", 5, "X", "2", "5", "FT0010", true},
        {"F00001", "3", "4", 25, "9", "0", "0", "F00001", true},
        {"F00039", "3", "4", 25, "D", "0", "0", "F00039", true},
        {"DatetakeIn", "3", "4", 25, "DT", "0", "0", "DatetakeIn", true},
        {"", "3", "4", 25, " ", "0", "0", " ", false},
        {"F99999", "1", "1", 25, "N", "", "", "", true},
        {"FT0010", "a", "1", 25, "DES", "", "", "", false},
        {"FT0010", "1", "b", 25, "DEL", "", "", "", false},
    };
    for (const auto &c : cases) {
        ItemResult r;
        const bool ok = CheckItemDefinition(run, QString::fromUtf8(c.item), QString::fromUtf8(c.start),
                                            QString::fromUtf8(c.length), c.max, r);
        // All four slots are compared at once, so a refusal must also leave the other three empty.
        const ItemResult expected{QString::fromUtf8(c.s0), QString::fromUtf8(c.s1), QString::fromUtf8(c.s2),
                                  QString::fromUtf8(c.s3)};
        EXPECT_EQ(r, expected) << c.item << " " << c.start << " " << c.length;
        EXPECT_EQ(ok, c.ok) << c.item;
    }
    // Refusals such as "DES" are among the cases, yet nothing is logged or counted: reporting
    // belongs to CheckFieldDefinition.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(counters, (std::array<qint32, 11>{}));
}

// Provokes a real database error in both look-ups and follows it into the box, the log and the
// counters.
TEST_F(CustomerChecks, lookUpErrorsAreShownLoggedAndCountedOnce)
{
    // With the tables renamed, the queries of the two checks fail when they are opened.
    db->execute(QStringLiteral("ALTER TABLE M_ItemDefinition RENAME TO M_ItemDefinitionGone"));
    db->execute(QStringLiteral("ALTER TABLE M_OriginalPrint RENAME TO M_OriginalPrintGone"));
    ItemResult r;
    EXPECT_FALSE(CheckFieldDefinition(run, QStringLiteral("A1"), QStringLiteral("F00164"), QStringLiteral("1"),
                                      QStringLiteral("1"), 25, r));
    EXPECT_EQ(r[0], QStringLiteral("E"));
    // A start value no case expects, so that the 5 below must have been written by the check.
    qint16 id = -1;
    EXPECT_EQ(CheckOriginalPrintID(run, QStringLiteral("00005"), id), QStringLiteral("E"));
    // The number is parsed before the table is asked, so the id is set although the look-up
    // failed.
    EXPECT_EQ(id, 5);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("取り込み - ﾌｨｰﾙﾄﾞ存在ﾁｪｯｸ"));
    EXPECT_EQ(boxes.boxes()[0].style, vbmsg::vbExclamation);
    // The box ends with the error number in brackets, here the one for a table that cannot be
    // found.
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(QStringLiteral("(3078)")));
    EXPECT_EQ(boxes.boxes()[1].title, QStringLiteral("取り込み - ｵﾌﾟｼｮﾝ存在ﾁｪｯｸ"));
    ASSERT_EQ(log.size(), 2u);
    // The entry carries no customer code even though "A1" was passed in; the value sought is added
    // to the item after a colon instead.
    EXPECT_EQ(log[0].ordererCode, QString());
    EXPECT_EQ(log[0].item, QStringLiteral("取り込み - ﾌｨｰﾙﾄﾞ存在ﾁｪｯｸ:F00164"));
    EXPECT_TRUE(log[0].content.endsWith(kNotUpdated));
    EXPECT_EQ(log[1].item, QStringLiteral("取り込み - ｵﾌﾟｼｮﾝ存在ﾁｪｯｸ:00005"));
    EXPECT_EQ(counters, countersWith(5, 1));   // the item check counts; the option check leaves it to its caller
}

// Pins the status and the id together, as the id is written in some refusals too.
TEST_F(CustomerChecks, originalOptionIds)
{
    // Blank counts as 0, and leading zeros are dropped. An unregistered 7 is refused but still
    // handed back, while "x1" never becomes a number and leaves the id at its start value.
    const struct { const char *value; const char *status; qint16 id; } cases[] = {
        {"", "OK", 0}, {"0", "OK", 0}, {"00005", "OK", 5}, {"7", "VE", 7}, {"x1", "DE", -1},
    };
    for (const auto &c : cases) {
        qint16 id = -1;
        EXPECT_EQ(CheckOriginalPrintID(run, QString::fromUtf8(c.value), id), QString::fromUtf8(c.status)) << c.value;
        EXPECT_EQ(id, c.id) << c.value;
    }
}

// Shows when the record's seven values are used, when the stored text takes their place, and how
// each refusal is coded.
TEST_F(CustomerChecks, barCodeStringsForNewAndStoredCustomers)
{
    // The second text has eight values, one more than a set holds, to show that the surplus is
    // dropped.
    nalotest::addCustomerRow(*db, QStringLiteral("B2"), QStringLiteral("stored"),
                             {{"BarCode1", "-1,4,4,8,8,4,10"}, {"BarCode2", "-1,5,5,9,9,5,12,77"}});
    // Builds the seven values from plain literals; a list longer than seven would write past the
    // array.
    const auto set = [](std::initializer_list<const char *> v) {
        std::array<QString, 7> a;
        int i = 0;
        for (const char *s : v)
            a[std::size_t(i++)] = QString::fromUtf8(s);
        return a;
    };
    // A zero or blank among the values makes a stored customer keep its stored text, while a new
    // customer, having none, is refused with "VEN". The digit in "DE3" and "DE6" is the zero-based
    // position of the bad value. The case with both a blank bar type and an "x" gives "DE3", so
    // the numeric check comes before the one on the bar type.
    const struct { const char *code; std::array<QString, 7> values; const char *column; const char *status; const char *text; } cases[] = {
        {"A1", set({"-1", "03", "2", "9", "6", "15", "23"}), "BarCode1", "", "-1,3,2,9,6,15,23"},
        {"A1", set({"-1", "3", "0", "9", "6", "15", "23"}), "BarCode1", "VEN", ""},
        {"B2", set({"-1", "3", "0", "9", "6", "15", "23"}), "BarCode1", "", "-1,4,4,8,8,4,10"},
        {"B2", set({"-1", "3", " ", "9", "6", "15", "23"}), "BarCode2", "", "-1,5,5,9,9,5,12"},
        {"B2", set({"-1", "3", "2", "9", "6", "15", "23"}), "BarCode2", "", "-1,3,2,9,6,15,23"},
        {"A1", set({" ", "3", "2", "9", "6", "15", "23"}), "BarCode1", "VEB", ""},
        {"A1", set({" ", "3", "2", "x", "6", "15", "23"}), "BarCode1", "DE3", ""},
        {"A1", set({"-1", "3", "2", "9", "6", "15", "2x"}), "BarCode1", "DE6", ""},
    };
    for (const auto &c : cases) {
        BarcodeResult r;
        CheckBarcodeSettings(run, QString::fromUtf8(c.code), c.values, QString::fromUtf8(c.column), r);
        EXPECT_EQ(r[0], QString::fromUtf8(c.status)) << c.code << " " << c.text;
        EXPECT_EQ(r[1], QString::fromUtf8(c.text)) << c.code << " " << c.text;
    }
}

// Runs the reporting form of the check, so that box, log entry and counter can be compared along
// with the status.
TEST_F(CustomerChecks, aStoredBarCodeTextIsCutInEveryMode)
{
    // A stored text that does not hold seven values fails whatever the mode (box, block, counter 5);
    // codes are compared exactly, so "d4" is not the customer "D4".
    nalotest::addCustomerRow(*db, QStringLiteral("C3"), QStringLiteral("short"),
                             {{"BarCode1", "-1,4,4,8,8,4"}, {"BarCode2", QVariant()}});
    nalotest::addCustomerRow(*db, QStringLiteral("C4"), QStringLiteral("good"), {{"BarCode1", "-1,4,4,8,8,4,10"}});
    nalotest::addCustomerRow(*db, QStringLiteral("d4"), QStringLiteral("lower"), {{"BarCode1", "-1,4,4,8,8,4,10"}});
    // A complete set without a zero; for a stored customer it would be used as it stands.
    const std::array<QString, 7> given{QStringLiteral("-1"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("9"),
                                       QStringLiteral("6"), QStringLiteral("15"), QStringLiteral("23")};
    // The same set with one zero, which sends the check to the stored text.
    std::array<QString, 7> zero = given;
    zero[2] = QStringLiteral("0");
    // modeN selects the set with the zero. C3 has six values in one column and null in the other,
    // and both fail even where the given set would have been used; C4 shows the two sound
    // outcomes.
    const struct {
        const char *code, *column;
        bool modeN;
        const char *status, *text;
    } cases[] = {
        {"C3", "BarCode1", false, "E", ""},   {"C3", "BarCode1", true, "E", ""},
        {"C3", "BarCode2", false, "E", ""},   {"C3", "BarCode2", true, "E", ""},
        {"C4", "BarCode1", false, "", "-1,3,2,9,6,15,23"}, {"C4", "BarCode1", true, "", "-1,4,4,8,8,4,10"},
        {"D4", "BarCode1", true, "VEN", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.column + (c.modeN ? " N" : " U"));
        // The fixture is shared by all cases of the loop, so each starts from empty counters, log
        // and boxes.
        counters = {};
        log.clear();
        boxes.clear();
        BarcodeResult r;
        const bool ok = CheckBarcodeBlock(run, QString::fromUtf8(c.code), c.modeN ? zero : given,
                                          QString::fromUtf8(c.column), r);
        // The check returns true exactly when its status is empty.
        EXPECT_EQ(ok, QByteArray(c.status).isEmpty());
        EXPECT_EQ(r[0], QString::fromUtf8(c.status));
        EXPECT_EQ(r[1], QString::fromUtf8(c.text));
        // A failed read is reported in full by the check itself; a refusal such as "VEN" shows no
        // box.
        if (QByteArray(c.status) == "E") {
            EXPECT_EQ(counters, countersWith(5, 1));
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("取り込み - ﾊﾞｰｺｰﾄﾞ設定文字列取得"));
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].ordererCode, QStringLiteral("C3"));
            EXPECT_EQ(log[0].item, QStringLiteral("取り込み - ﾊﾞｰｺｰﾄﾞ設定文字列取得"));
            EXPECT_TRUE(log[0].content.endsWith(kNotUpdated));
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }
    }
}

// A record with a code, a name and otherwise blank items must pass, and this lists the default
// each blank turns into.
TEST_F(CustomerChecks, recordWithEveryFlagBlankPassesWithDefaults)
{
    // A code shorter than its field, so the comparison below also shows that the padding is
    // trimmed off again.
    auto v = validate(takeintest::customerRecord(QStringLiteral("A12")));
    ASSERT_TRUE(v->ok);
    const auto po = v->customer.PrintOption();
    EXPECT_EQ(v->customer.CustomCode(), QStringLiteral("A12"));
    EXPECT_EQ(v->customer.CustomName(), QStringLiteral("テスト得意先"));
    EXPECT_FALSE(po->UnityForm() || po->Delivery()->FollowOrder() || po->Delivery()->UnitPrice()
                 || po->Delivery()->Amount() || po->Delivery()->Tax() || po->Delivery()->Sum() || po->Delivery()->Stamp
                 || po->Label()->NonLabel() || po->Original()->CustomUsed() || v->customer.UnUsed()
                 || po->BarCode()->Used() || po->Delivery()->NonDelivery || po->Label()->ReverseSequence
                 || po->Label()->UsedRemarks || po->Delivery()->UsedUsed);
    // The form number is set to 1 whether or not the one-piece form is chosen.
    EXPECT_EQ(po->UnityFormNo(), 1);
    EXPECT_EQ(po->Original()->CustomWord(), QString());
    // The default remarks column: 25 characters of item F00164 from the first.
    EXPECT_EQ(po->Original()->Remarks, QStringLiteral("F00164"));
    EXPECT_EQ(po->Original()->RemarksStart, 1);
    EXPECT_EQ(po->Original()->RemarksLength, 25);
    // The start text is gone, so the default was written although the customer has no bar codes of
    // its own.
    EXPECT_EQ(v->barCode1, QStringLiteral("-1,0,0,0,0,0,0"));
    EXPECT_EQ(v->barCode2, QStringLiteral("-1,0,0,0,0,0,0"));
    EXPECT_EQ(po->Original()->DeliveryOptional, 0);
    EXPECT_EQ(po->VendorName(), QString());
    // With both flags off the lists must stay untouched. A group that was read and found blank
    // would hold a one-space name and not a null one.
    for (const ColumnItemList *list : {&v->ordererUse, &v->labelRemarks})
        for (const ColumnItemRecord &e : *list)
            EXPECT_TRUE(e.FieldName.isNull());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

// Sets nearly every item at once, so that a value read from the wrong position shows up in some
// field.
TEST_F(CustomerChecks, recordWithEverythingSetFillsCustomerAndLists)
{
    // Sixty characters, chosen to lie between the limits of 50 and 98 so that the two kinds of
    // group give different lengths.
    addItem(QStringLiteral("FT0060"), QStringLiteral("X"), 60);
    RecordBytes r = takeintest::customerRecord();
    // The figures are byte positions, and one text may run over several fields. "11111" at 54
    // covers five one-byte items up to the tax flag, and "0305" at 339 is start 03 and length 05.
    // The 28 characters at 345 are two bar code sets of seven values, two characters each. Item
    // groups repeat every 27 bytes: 20 for the name, 3 for the start, 3 for the length and one
    // more.
    r.at(51, QStringLiteral("2")).at(52, QStringLiteral("1")).at(54, QStringLiteral("11111"))
        .at(59, QStringLiteral("2111")).at(62, QStringLiteral("9"))   // one-piece form: byte 62 is not read
        .at(319, QStringLiteral("F00160")).at(339, QStringLiteral("0305"))
        .at(343, QStringLiteral("11")).at(345, QStringLiteral("-1 3 2 9 61523-1 4 4 8 8 410"))
        .at(373, QStringLiteral("00005")).at(378, QStringLiteral("  受注者株式会社  "))
        .at(478, QStringLiteral("x11"))                                 // byte 478 is not read either
        .at(482, QStringLiteral("F00022")).at(502, QStringLiteral("002010"))
        .at(536, QStringLiteral("F00039")).at(556, QStringLiteral("001002"))
        .at(616, QStringLiteral("1"))
        .at(618, QStringLiteral("FT0060")).at(638, QStringLiteral("001060"))
        .at(645, QStringLiteral("FT0060")).at(665, QStringLiteral("001060"))
        .at(726, QStringLiteral("F00164")).at(746, QStringLiteral("020010"));
    auto v = validate(r);
    // On failure the message shows the first log entry, which names the item that was refused.
    ASSERT_TRUE(v->ok) << (log.empty() ? QString() : log[0].item + log[0].content).toStdString();
    const auto po = v->customer.PrintOption();
    EXPECT_EQ(v->customer.CombineName(), 2);
    EXPECT_TRUE(po->UnityForm());
    // Byte 62 holds a 9, which the flag check would refuse; passing with false proves that it was
    // skipped.
    EXPECT_FALSE(po->Label()->NonLabel());
    EXPECT_FALSE(po->Delivery()->NonDelivery);
    EXPECT_EQ(po->Delivery()->AmountFraction(), 1);
    EXPECT_EQ(po->Delivery()->TaxFraction(), 2);
    EXPECT_TRUE(po->Delivery()->Sum() && po->Delivery()->Stamp && v->customer.UnUsed() && po->BarCode()->Used());
    EXPECT_EQ(po->Original()->Remarks, QStringLiteral("F00160"));
    EXPECT_EQ(po->Original()->RemarksStart, 3);
    EXPECT_EQ(po->Original()->RemarksLength, 5);
    // The blank-padded pairs come out as plain numbers joined by commas.
    EXPECT_EQ(v->barCode1, QStringLiteral("-1,3,2,9,6,15,23"));
    EXPECT_EQ(v->barCode2, QStringLiteral("-1,4,4,8,8,4,10"));
    EXPECT_EQ(po->Original()->DeliveryOptional, 5);
    EXPECT_EQ(po->VendorName(), QStringLiteral("受注者株式会社"));
    EXPECT_TRUE(po->Label()->ReverseSequence && po->Label()->UsedRemarks && po->Delivery()->UsedUsed);
    // Puts an entry into one line as index, name, attribute, start and length, so a mismatch shows
    // the whole entry.
    const auto item = [](const ColumnItemRecord &e) {
        return QStringLiteral("%1|%2|%3|%4|%5").arg(e.Index).arg(e.FieldName, e.FieldAttr).arg(e.Start).arg(e.Length);
    };
    EXPECT_EQ(item(v->labelRemarks[0]), QStringLiteral("0|F00022|X|2|10"));
    // The second group was left blank. It is still filled in, with its index and one-space texts,
    // and replaceItemRows later skips it by its name.
    EXPECT_EQ(item(v->labelRemarks[1]), QStringLiteral("1| | |0|0"));
    EXPECT_EQ(item(v->labelRemarks[2]), QStringLiteral("2|F00039|D|0|0"));   // a date item passes here
    EXPECT_EQ(item(v->ordererUse[4]), QStringLiteral("9|FT0060|X|1|50"));   // the first orderer-use item is cut to 50
    // The same item with the same start and length as the first group, but under the limit of 98,
    // keeps its 60.
    EXPECT_EQ(item(v->ordererUse[0]), QStringLiteral("0|FT0060|X|1|60"));
    // The fifth group lands in slot 3. It asks for 10 from position 20, but the item is 25 wide,
    // so 25 - 20 + 1 = 6 remain.
    EXPECT_EQ(item(v->ordererUse[3]), QStringLiteral("3|F00164|X|20|6"));
}

// Pins the upper edge of the wording; the refusal of 81 is among the cases of the next test.
TEST_F(CustomerChecks, fixedWordingUpToEightyCharacters)
{
    // Half-width and full-width text get the same limit, so it counts characters and not bytes.
    for (const QString &wording : {QString(80, QLatin1Char('w')), QString(80, QChar(0x6587))}) {
        auto v = validate(takeintest::customerRecord().at(63, QStringLiteral("1")).at(64, wording));
        ASSERT_TRUE(v->ok);
        EXPECT_EQ(v->customer.PrintOption()->Original()->CustomWord(), wording);
    }
}

// Each refusal: the first failing item ends the validation with one block and one counter.
TEST_F(CustomerChecks, everyRefusalWithItsCounterAndBlock)
{
    // The text of the overflow error is fetched at run time, which is why the last case leaves its
    // message empty.
    const QString overflow = NlError::runTimeErrorText(6);
    // Each case changes a good record at the given positions and names the counter, 7 for a wrong
    // attribute, 8 for a missing or invalid value and 5 for an error, with the log entry expected.
    // The cases follow the order of the checks. A missing code is logged as six blanks because no
    // trimmed code exists yet. In "tax without amount", the text "1 01" from byte 55 sets unit
    // price 1, amount blank, rounding 0 and tax 1.
    const struct {
        const char *what;
        std::vector<std::pair<int, QString>> set;
        int counter;
        const char *code, *item, *message;
    } cases[] = {
        {"code missing", {{15, QStringLiteral("      ")}}, 8, "      ", "発注者コード", "不正値エラー  ：必須項目が未入力です。"},
        {"code not half-width", {{15, QStringLiteral("ABCア ")}}, 7, "ABCア", "発注者コード",
         "項目属性エラー：半角文字以外の文字が設定されています。"},
        {"name missing", {{21, QString(30, QLatin1Char(' '))}}, 8, "A12345", "得意先名称", "不正値エラー  ：必須項目が未入力です。"},
        {"name rule not numeric", {{51, QStringLiteral("a")}}, 7, "A12345", "得意先名称出力方法",
         "項目属性エラー：設定値のデータ型が数値型と合致しません。"},
        {"name rule 3", {{51, QStringLiteral("3")}}, 8, "A12345", "得意先名称出力方法", "不正値エラー  ：0か1か2以外の値は不正です。"},
        {"flag 2", {{52, QStringLiteral("2")}}, 7, "A12345", "一体型納品書区分", "項目属性エラー：0と1以外の値は指定できません。"},
        {"amount without unit price", {{56, QStringLiteral("1")}}, 8, "A12345", "金額出力区分",
         "不正値エラー  ：単価出力区分の値が0の場合は1を設定できません。"},
        {"rounding class 5", {{55, QStringLiteral("115")}}, 8, "A12345", "金額丸め区分", "不正値エラー  ：0か1か2以外の値は不正です。"},
        {"tax without amount", {{55, QStringLiteral("1 01")}}, 8, "A12345", "税額出力区分",
         "不正値エラー  ：単価出力区分および金額出力区分の値が0の場合は1を設定できません。"},
        {"total without tax", {{55, QStringLiteral("11 0 1")}}, 8, "A12345", "合計額出力区分",
         "不正値エラー  ：単価出力区分、金額出力区分、税額出力区分の値が0の場合は1を設定できません。"},
        {"tax without total", {{55, QStringLiteral("11 1 0")}}, 8, "A12345", "合計額出力区分",
         "不正値エラー  ：税額出力区分の値が1の場合は0を設定できません。"},
        {"label flag 2", {{62, QStringLiteral("2")}}, 7, "A12345", "荷札部出力区分", "項目属性エラー：0と1以外の値は指定できません。"},
        {"wording with orderer-use items", {{63, QStringLiteral("1")}, {616, QStringLiteral("1")}}, 8, "A12345",
         "発注者使用欄固定文言使用有無", "不正値エラー  ：発注者使用欄出力項目使用有無の値が1の場合は1を設定できません。"},
        {"wording of 81", {{63, QStringLiteral("1")}, {64, QString(81, QLatin1Char('w'))}}, 8, "A12345", "固定文言出力内容",
         "不正値エラー  ：設定値が全半角80文字を超えています。"},
        {"remarks item unknown", {{319, QStringLiteral("F99999")}}, 8, "A12345", "フィールド名称",
         "不正値エラー  ：フィールド名称が項目定義マスタに未登録です。"},
        {"remarks item numeric", {{319, QStringLiteral("F00001")}}, 8, "A12345", "フィールド名称",
         "不正値エラー  ：数値、日付属性のフィールドは設定できません。"},
        {"remarks start", {{319, QStringLiteral("F00164")}, {339, QStringLiteral("x1")}}, 7, "A12345", "フィールド開始桁位置",
         "項目属性エラー：設定値のデータ型が数値型と合致しません。"},
        {"remarks length", {{319, QStringLiteral("F00164")}, {341, QStringLiteral("1x")}}, 7, "A12345", "フィールド使用桁数",
         "項目属性エラー：設定値のデータ型が数値型と合致しません。"},
        {"in-use flag", {{343, QStringLiteral("x")}}, 7, "A12345", "当該得意先情報使用有無", "項目属性エラー：0と1以外の値は指定できません。"},
        {"bar width", {{344, QStringLiteral("1-1 3 x")}}, 7, "A12345", "得意先ごとバーコード納品書部設定 narrow space",
         "項目属性エラー：設定値のデータ型が数値型と合致しません。"},
        {"bar type", {{344, QStringLiteral("1 1 1 1 1 1 1 1")}}, 8, "A12345", "得意先ごとバーコード納品書部設定 bar type",
         "不正値エラー  ：-1以外の設定値は不正です。"},
        {"zero for a new customer", {{344, QStringLiteral("1-1 1 1 1 1 1 1-1 1 1 1 1 1 0")}}, 8, "A12345",
         "得意先ごとバーコード納品書部設定", "不正値エラー  ：設定値0は設定できません。"},
        {"option not numeric", {{373, QStringLiteral("1x")}}, 7, "A12345", "オリジナルオプション設定値",
         "項目属性エラー：設定値のデータ型が数値型と合致しません。"},
        {"option unknown", {{373, QStringLiteral("00099")}}, 8, "A12345", "オリジナルオプション設定値",
         "不正値エラー  ：設定値がオリジナルオプションマスタに未登録です。"},
        {"vendor of 51", {{378, QString(51, QLatin1Char('v'))}}, 8, "A12345", "受注者名称(印刷時のみ）",
         "不正値エラー  ：設定値が全半角50文字を超えています。"},
        {"slip flag", {{478, QStringLiteral("2")}}, 7, "A12345", "納品書部出力区分", "項目属性エラー：0と1以外の値は指定できません。"},
        {"label remarks item unknown", {{480, QStringLiteral("1")}, {509, QStringLiteral("G1")}}, 8, "A12345", "フィールド名称",
         "不正値エラー  ：フィールド名称が項目定義マスタに未登録です。"},
        {"orderer-use flag", {{616, QStringLiteral("y")}}, 7, "A12345", "発注者使用欄出力項目使用有無",
         "項目属性エラー：0と1以外の値は指定できません。"},
        {"orderer-use length", {{616, QStringLiteral("1")}, {726, QStringLiteral("F00164")}, {749, QStringLiteral("-x")}}, 7,
         "A12345", "フィールド使用桁数", "項目属性エラー：設定値のデータ型が数値型と合致しません。"},
        {"option beyond 16 bits", {{373, QStringLiteral("40000")}}, 5, "A12345", "取り込み - ﾃﾞｰﾀﾁｪｯｸ(999A)", ""},
    };
    for (const auto &c : cases) {
        // Reset for each case, since the expectations below ask for exactly one entry and one
        // count.
        counters = {};
        log.clear();
        boxes.clear();
        // A fresh good record each time, so the changes of one case cannot reach the next.
        RecordBytes r = takeintest::customerRecord();
        for (const auto &[position, text] : c.set)
            r.at(position, text);
        auto v = validate(r);
        EXPECT_FALSE(v->ok) << c.what;
        // Compares the whole set of counters, so a second count anywhere fails as well.
        EXPECT_EQ(counters, countersWith(c.counter, 1)) << c.what;
        // One entry shows both that the refusal was logged and that no later item was checked
        // after it.
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(log[0].process, QStringLiteral("得意先（発注者）情報取込")) << c.what;
        EXPECT_EQ(log[0].ordererCode, QString::fromUtf8(c.code)) << c.what;
        EXPECT_EQ(log[0].item, QString::fromUtf8(c.item)) << c.what;
        // Counter 5 occurs for the overflow case alone, so it also selects the message fetched
        // above.
        const QString message = c.counter == 5 ? overflow : QString::fromUtf8(c.message);
        EXPECT_EQ(log[0].content, message + kNotUpdated) << c.what;
        if (c.counter == 5) {
            // Only an error interrupts the clerk with a box; plain refusals are left to the log.
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, overflow + QStringLiteral("(6)"));
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("取り込み - ﾃﾞｰﾀﾁｪｯｸ(999A)"));
        } else {
            EXPECT_TRUE(boxes.boxes().empty()) << c.what;
        }
    }
}
