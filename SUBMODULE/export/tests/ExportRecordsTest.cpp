// The three record kinds against records written out here field by field at the byte positions of
// the delivery-information layouts.
#include "SUBMODULE/export/ExportRecords.h"
#include "common/Decimal.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "testing/NaloTest.h"
#include <QDateTime>
#include <gtest/gtest.h>

using namespace Jorv_Cooperation;

namespace {

// The text must be a valid decimal, because the parse result is dereferenced without a test.
QVariant dec(const char *text) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(text))); }
QVariant day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// The map is captured by value, so the returned reader outlives a temporary map. A column that is
// not in the map reads as an invalid QVariant, which stands for Null in these tests.
RowValue rowOf(const QVariantMap &values)
{
    return [values](const QString &column) { return values.value(column); };
}

// A record of blanks with CR LF, to be filled at the given positions (from 1).
struct Expected {
    // The length counts the line end: CR and LF take the last two bytes, so a 2002-byte record has
    // 2000 bytes of fields.
    explicit Expected(int length) : bytes(length, ' ') { bytes[length - 2] = '\r'; bytes[length - 1] = '\n'; }
    Expected &at(int start, const QByteArray &field)
    {
        // Positions count from 1 and the byte array from 0. As many bytes are replaced as are put
        // in, so the record keeps its length while the field ends inside it; a field running past
        // the end would lengthen it.
        bytes.replace(start - 1, field.size(), field);
        return *this;
    }
    // Encoding comes first because positions count Shift_JIS bytes, not characters: a double-byte
    // character takes two positions, a half-width kana one.
    Expected &at(int start, const QString &field) { return at(start, sjis::encode(field)); }
    Expected &at(int start, const char *field) { return at(start, QByteArray(field)); }
    QByteArray bytes;
};

// The numeric and date fields of a row whose number and date columns are all Null.
Expected zeros2G(const char *kind, int length)
{
    // Number and date fields of a Null row hold zeros over their full width, while text fields
    // stay blank. The width of each literal is therefore the width of its field.
    Expected e(length);
    e.at(1, "0000000000").at(11, kind).at(125, "000000000000").at(227, "000000").at(233, "000000000000")
        .at(245, "000000000000").at(257, "000").at(260, "000000000000").at(272, "000000").at(278, "000000")
        .at(448, "0000000000000").at(461, "0000000000").at(739, "0000000000000000").at(755, "000000000000000")
        .at(770, "000000000000000").at(785, "000000000000000");
    // Position 827 would also lie inside the 1002-byte record, but that one carries no fields
    // behind byte 799, so only the long record has this date.
    if (length == 2002)
        e.at(827, "000000");
    return e;
}

}  // namespace

TEST(ExportRecords, recordLengthsWithTheLineEnd)
{
    EXPECT_EQ(recordLength(RecordKind::Kind2G), 2002);
    EXPECT_EQ(recordLength(RecordKind::Kind2F), 1002);
    EXPECT_EQ(recordLength(RecordKind::Kind1D), 452);
    const RowValue empty = rowOf({});
    EXPECT_EQ(BuildRecord2G(empty).size(), 2002);
    EXPECT_EQ(BuildRecord2F(empty).size(), 1002);
    EXPECT_EQ(BuildRecord1D(empty).size(), 452);
}

TEST(ExportRecords, aRowOfNullsGivesBlanksZerosAndNoDates)
{
    const RowValue empty = rowOf({});
    EXPECT_EQ(BuildRecord2G(empty), zeros2G("999G", 2002).bytes);
    EXPECT_EQ(BuildRecord2F(empty), zeros2G("9990", 1002).bytes);
    // 1D has no four-byte kind code, so its early fields start 4 bytes sooner than in 2G (125
    // becomes 121). It also lacks the 25-byte field at 174, so the later ones start 29 sooner (227
    // becomes 198).
    Expected e1D(452);
    e1D.at(1, "0000000000").at(121, "000000000000").at(198, "000000").at(204, "000000000000")
        .at(216, "000000000000").at(228, "000").at(231, "000000000000").at(243, "000000").at(249, "000000")
        .at(419, "0000000000000");
    EXPECT_EQ(BuildRecord1D(empty), e1D.bytes);
}

TEST(ExportRecords, everyField2GAnd2FAnd1D)
{
    // One row feeds all three builders, so the same column can be compared at its different
    // positions. F00282 is text although it holds a price; the other prices and quantities are
    // decimals.
    const QVariantMap row = {
        {"F00001", 1234},          {"F00004", "C0101"},         {"F00005", "MY01"},
        {"F00007", "ORD-1"},       {"F00012", "PCS"},           {"F00015", dec("12.345")},
        {"F00018", "A1"},          {"F00022", "品名ｶﾅ"},         {"F00023", "ART-1"},
        {"F00024", "品名"},         {"F00029", "X"},             {"F00031", day(2006, 5, 12)},
        {"F00032", dec("100")},    {"F00036", dec("1000")},     {"QuantityType", 2},
        {"Quantity", dec("300")},  {"F00039", day(2006, 5, 13)}, {"F00040", day(2006, 5, 14)},
        {"F00159", "KEY-1"},       {"F00160", "P160"},          {"F00161", "P161"},
        {"F00162", "P162"},        {"F00163", "P163"},          {"F00164", "P164"},
        {"F00013", dec("105.5")},  {"F00016", dec("77")},       {"F00257", "1"},
        {"F00260", "P260"},        {"F00262", "納入先"},         {"F00274", "P274"},
        {"F00275", "P275"},        {"F00276", "P276"},          {"F00281", "USD"},
        {"F00282", "00000000012.50000"}, {"F00283", dec("1.5")}, {"F00287", dec("2")},
        {"F00288", dec("0.001")},  {"F00006", "P006"},          {"F00008", "P008"},
        {"F00011", day(2006, 4, 1)}, {"F00017", "7"},           {"F00019", "P019"},
        {"F00020", "2"},           {"F00055", "P055"},          {"F00056", "P056"},
        {"F00183", "P183"},        {"F00184", "P184"},          {"F00261", "P261"},
        {"F00263", "P263"},        {"F00278", "P278"},          {"F00279", "P279"},
        {"F00173", "P173"},        {"F00028", "P028"},          {"F00057", "N"},
        {"F00059", "Y"},           {"F00002", "0502"},          {"Version", "2E"},
    };
    Expected head(2002);
    // Most decimals are written in thousandths: 12.345 becomes 12345, padded to 12 digits. F00016
    // is written unscaled (77), and F00282 in hundred-thousandths (12.5 becomes 1250000). The 004
    // at 257 is 1000 delivered in packages of 300, rounded up.
    head.at(1, "0000001234").at(11, "999G").at(15, "C0101").at(57, "MY01").at(99, "ORD-1").at(122, "PCS")
        .at(125, "000000012345").at(137, "A1").at(144, QStringLiteral("品名ｶﾅ")).at(174, "ART-1")
        .at(199, QStringLiteral("品名")).at(224, "X").at(227, "060512").at(233, "000000100000")
        .at(245, "000001000000").at(257, "004").at(260, "000000300000").at(272, "060513").at(278, "060514")
        .at(284, "KEY-1").at(307, "P160").at(327, "P161").at(350, "P162").at(400, "P163").at(423, "P164")
        .at(448, "0000000105500").at(461, "0000000077").at(471, "1").at(472, "P260")
        .at(486, QStringLiteral("納入先")).at(546, "P274").at(586, "P275").at(686, "P276").at(736, "USD")
        .at(739, "0000000001250000").at(755, "000000000001500").at(770, "000000000002000")
        .at(785, "000000000000001");
    // A copy, because head must stay without the fields from 800 on: the 2F expectation below is
    // cut from it.
    Expected full = head;
    full.at(800, "P006").at(808, "P008").at(827, "060401").at(833, "7").at(834, "P019").at(854, "2")
        .at(855, "P055").at(955, "P056").at(985, "P183").at(1105, "P184").at(1125, "P261").at(1165, "P263")
        .at(1225, "P278").at(1465, "P279").at(1505, "P173").at(1535, "P028").at(1543, "N").at(1544, "Y");
    EXPECT_EQ(BuildRecord2G(rowOf(row)), full.bytes);

    // 2F: the same first 799 bytes but for the kind code, then blanks and the line end.
    QByteArray expected2F = head.bytes.left(799);
    // Index 10 is position 11. The new code has the same four bytes, so nothing behind it moves.
    expected2F.replace(10, 4, "9990");
    // 799 + 201 + 2 gives the 1002 bytes of a 2F record.
    expected2F += QByteArray(201, ' ') + "\r\n";
    EXPECT_EQ(BuildRecord2F(rowOf(row)), expected2F);

    Expected e1D(452);
    // ART-1 (F00023) does not appear here, and the fields end with F00013 at 419.
    e1D.at(1, "0000001234").at(11, "C0101").at(53, "MY01").at(95, "ORD-1").at(118, "PCS").at(121, "000000012345")
        .at(133, "A1").at(140, QStringLiteral("品名ｶﾅ")).at(170, QStringLiteral("品名")).at(195, "X")
        .at(198, "060512").at(204, "000000100000").at(216, "000001000000").at(228, "004").at(231, "000000300000")
        .at(243, "060513").at(249, "060514").at(255, "KEY-1").at(278, "P160").at(298, "P161").at(321, "P162")
        .at(371, "P163").at(394, "P164").at(419, "0000000105500");
    EXPECT_EQ(BuildRecord1D(rowOf(row)), e1D.bytes);
}

// With type 2 the count is delivered divided by quantity, rounded up and held at 999: 25 / 10
// gives 3, 5000 / 1 gives 999. Type 1 is one package of everything delivered, whatever Quantity
// says. Any other type tried here, Null included, gives zeros in both fields.
TEST(ExportRecords, packagesByQuantityType)
{
    struct Case {
        QVariant type;
        const char *delivered, *quantity;
        const char *count, *perPackage;
    };
    const Case cases[] = {
        {2, "1000", "300", "004", "000000300000"},
        {2, "900", "300", "003", "000000300000"},
        {2, "25", "10", "003", "000000010000"},
        {2, "20", "10", "002", "000000010000"},
        {2, "5000", "1", "999", "000000001000"},
        {2, "0.005", "0.002", "003", "000000000002"},
        {1, "50", "7", "001", "000000050000"},
        {1, "12.5", nullptr, "001", "000000012500"},
        {3, "50", "7", "000", "000000000000"},
        {QVariant(), "50", "7", "000", "000000000000"},
        {0, "50", "7", "000", "000000000000"},
    };
    for (const Case &c : cases) {
        QVariantMap row = {{"QuantityType", c.type}, {"F00036", dec(c.delivered)}};
        // A case without a quantity leaves the column out, so the builder reads it as Null.
        if (c.quantity)
            row.insert("Quantity", dec(c.quantity));
        const QByteArray g = BuildRecord2G(rowOf(row)), d = BuildRecord1D(rowOf(row));
        // The offsets are one less than the layout positions: 256 is position 257 in 2G, and 227
        // below is position 228 in 1D.
        EXPECT_EQ(g.mid(256, 3), c.count) << c.delivered << "/" << (c.quantity ? c.quantity : "-");
        EXPECT_EQ(g.mid(259, 12), c.perPackage) << c.delivered;
        EXPECT_EQ(d.mid(227, 3), c.count) << c.delivered;
        EXPECT_EQ(d.mid(230, 12), c.perPackage) << c.delivered;
    }
}

// The leading number is taken, blanks before it and words after it are ignored, and the value is
// scaled by 100000: "  7.25 USD" gives 725000. Text without a number counts as zero. A negative
// value that rounds to zero loses its sign.
TEST(ExportRecords, foreignUnitPriceFromTheNumberItsTextBeginsWith)
{
    struct Case {
        QVariant text;
        const char *field;
    };
    const Case cases[] = {
        {"00000000012.50000", "0000000001250000"},
        {QVariant(), "0000000000000000"},
        {"", "0000000000000000"},
        {"  7.25 USD", "0000000000725000"},
        {"abc", "0000000000000000"},
        // Exactly halfway after five places: away from zero.
        {"0.000005", "0000000000000001"},
        {"1.234564", "0000000000123456"},
        // A negative price: the minus sign first, as the take-in reads it back.
        {"-00000000012.34500", "-000000001234500"},
        {"-0.000005", "-000000000000001"},
        {"-0.000004", "0000000000000000"},
    };
    // Offset 738 is position 739, where the 16-byte price field starts.
    for (const Case &c : cases)
        EXPECT_EQ(BuildRecord2G(rowOf({{"F00282", c.text}})).mid(738, 16), c.field) << c.text.toString().toStdString();
}

TEST(ExportRecords, textsAreCutByBytesAndNeverSplitACharacter)
{
    const QString forty = QStringLiteral("1234567890123456789012345678901234567890");
    const QString thirtyWide(30, QChar(0x3042));   // あ x 30 = 60 bytes
    const QByteArray r = BuildRecord2G(rowOf({{"F00022", forty}, {"F00262", thirtyWide},
                                              {"F00004", QStringLiteral("ABCDEFGHIJKあ")}}));
    // Single-byte text is cut plainly at the 30 bytes of its field.
    EXPECT_EQ(r.mid(143, 30), forty.left(30).toLatin1());
    // 30 double-byte characters fill the 60 bytes exactly, so nothing is cut.
    EXPECT_EQ(r.mid(485, 60), sjis::encode(thirtyWide));
    // The double-byte character would cross the end of the 12-byte field: a blank takes its place.
    EXPECT_EQ(r.mid(14, 12), QByteArray("ABCDEFGHIJK "));
    // The byte behind the field stays blank, so no half of the character spills over.
    EXPECT_EQ(r.mid(26, 1), QByteArray(" "));
}

// Error 6 is an overflow, 13 a type mismatch and 11 a division by zero. A row must fail rather
// than be written with a shortened number.
TEST(ExportRecords, aNumberThatDoesNotFitFailsTheRow)
{
    struct Case {
        const char *column;
        QVariant value;
        qint32 number;
    };
    // F00001 has 11 digits for a field of 10, and F00013 takes no minus sign. The last price
    // scales to 10 to the 15th, 16 digits where the sign leaves room for 15.
    const Case cases[] = {
        {"F00036", dec("1000000000"), 6},        // 13 digits after x 1000
        {"F00013", dec("-1"), 6},
        {"F00001", 12345678901LL, 6},
        {"F00015", "twelve", 13},
        {"F00282", "-10000000000.00000", 6},     // 15 digits after the sign
    };
    for (const Case &c : cases) {
        const NlError e = nalotest::errorOf([&] { BuildRecord2G(rowOf({{c.column, c.value}})); });
        EXPECT_EQ(e.number(), c.number) << c.column;
    }
    // The largest value that fits: times 1000 it is 999999999999, exactly 12 digits. Number 0
    // means that no error was thrown.
    EXPECT_EQ(nalotest::errorOf([] { BuildRecord1D(rowOf({{"F00036", dec("999999999.999")}})); }).number(), 0);
    // Packages of nothing cannot be counted.
    EXPECT_EQ(nalotest::errorOf([] { BuildRecord1D(rowOf({{"QuantityType", 2}, {"F00036", dec("5")}, {"Quantity", dec("0")}})); })
                  .number(),
              11);
    // A missing Quantity fails in the same way as a zero one when the type asks for packages.
    EXPECT_EQ(nalotest::errorOf([] { BuildRecord2F(rowOf({{"QuantityType", 2}, {"F00036", dec("5")}})); }).number(), 11);
}

TEST(ExportRecords, datesAsTwoDigitYearMonthDay)
{
    // The century is dropped, so 1999 is written as 99 and 2001 as 01. F00040 is left out to show
    // that a missing date becomes six zeros, even beside dates that are set.
    const QByteArray d = BuildRecord1D(rowOf({{"F00031", day(2001, 6, 15)}, {"F00039", day(1999, 12, 31)}}));
    EXPECT_EQ(d.mid(197, 6), "010615");
    EXPECT_EQ(d.mid(242, 6), "991231");
    EXPECT_EQ(d.mid(248, 6), "000000");
}
