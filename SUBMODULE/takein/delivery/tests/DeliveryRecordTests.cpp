// Cutting the three delivery-information records by the byte positions of their layouts.
#include "testing/RecordBytes.h"
#include <gtest/gtest.h>
#include "SUBMODULE/takein/delivery/DeliveryInfoRecord.h"

using namespace Jorv_GetData;
using nalotest::RecordBytes;

namespace {
// The cutters give a field back with as many characters as its layout has bytes, so expected
// values are filled by characters. Text already longer than the width is not cut here.
QString padded(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }
}  // namespace

TEST(DeliveryInfoRecord, oneDCutsByItsOwnPositions)
{
    RecordBytes r(450);
    // Positions count from 1, and the starts of neighbouring fields give the widths: field 1 runs
    // from byte 1 to byte 10, field 2 from byte 11.
    r.at(1, QStringLiteral("0000000123")).at(11, QStringLiteral("9990ORDERER1")).at(53, QStringLiteral("OWN001"))
        .at(95, QStringLiteral("PO-1")).at(121, QStringLiteral("000000012500")).at(140, QStringLiteral("品名ﾃｽﾄ"))
        .at(170, QStringLiteral("CUST-ART")).at(255, QStringLiteral("KEY-1")).at(419, QStringLiteral("0000000001500"))
        .at(432, QStringLiteral("TAIL"));
    DeliveryInfoRecord1D rec;
    // The line end and the text behind it must not reach the last field, which stops at 432 + 19 -
    // 1 = 450, the end of the record.
    SplitDeliveryRecord1D(r.text() + QStringLiteral("\r\nnext record"), rec);
    EXPECT_EQ(rec.field(1), QStringLiteral("0000000123"));
    EXPECT_EQ(rec.field(2), QStringLiteral("9990ORDERER1"));
    EXPECT_EQ(rec.field(4), padded(QStringLiteral("OWN001"), 12));
    EXPECT_EQ(rec.field(6), padded(QStringLiteral("PO-1"), 23));
    EXPECT_EQ(rec.field(8), QStringLiteral("000000012500"));
    EXPECT_EQ(rec.field(10), padded(QStringLiteral("品名ﾃｽﾄ"), 30));   // 7 bytes of 30: 5 characters and 25 blanks
    EXPECT_EQ(rec.field(11), padded(QStringLiteral("CUST-ART"), 25));
    EXPECT_EQ(rec.field(20), padded(QStringLiteral("KEY-1"), 23));
    EXPECT_EQ(rec.field(26), QStringLiteral("0000000001500"));
    EXPECT_EQ(rec.field(27), padded(QStringLiteral("TAIL"), 19));
}

TEST(DeliveryInfoRecord, twoFAndTwoGShareTheirFirstFortyFields)
{
    RecordBytes r(2000);
    r.at(1, QStringLiteral("      0042")).at(11, QStringLiteral("999G")).at(15, QStringLiteral("502002ABC")).at(57, QStringLiteral("OWN"))
        .at(69, QStringLiteral("FIELD6")).at(99, QStringLiteral("PO-2")).at(284, QStringLiteral("KEY-2"))
        .at(472, QStringLiteral("ｱｲｳ")).at(785, QStringLiteral("000000000001000")).at(800, QStringLiteral("F6"))
        .at(1543, QStringLiteral("12")).at(1545, QStringLiteral("最後")).at(2000, QStringLiteral("Z"));
    DeliveryInfoRecord2G g;
    SplitDeliveryRecord2G(r.text(), g);
    DeliveryInfoRecord2F f;
    SplitDeliveryRecord2F(r.text(), f);
    // One text goes through both cutters. Field 40 covers bytes 785 to 799, so the comparison ends
    // just before field 41 of the 2G record starts at byte 800.
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(f.field(n), g.field(n)) << n;
    EXPECT_EQ(g.field(2), QStringLiteral("999G"));
    EXPECT_EQ(g.field(3), padded(QStringLiteral("502002ABC"), 12));
    EXPECT_EQ(g.field(6), padded(QStringLiteral("FIELD6"), 30));
    EXPECT_EQ(g.field(22), padded(QStringLiteral("KEY-2"), 23));
    EXPECT_EQ(g.field(31), padded(QStringLiteral("ｱｲｳ"), 14));
    EXPECT_EQ(g.field(40), QStringLiteral("000000000001000"));
    EXPECT_EQ(g.field(41), padded(QStringLiteral("F6"), 8));
    // The pair "12" at byte 1543 is two fields of one byte each, 1543 and 1544.
    EXPECT_EQ(g.field(57), QStringLiteral("1"));
    EXPECT_EQ(g.field(58), QStringLiteral("2"));
    EXPECT_EQ(g.field(59).size(), 456);
    // Field 59 is bytes 1545 to 2000. The two kanji take 4 bytes, 451 blanks follow up to byte
    // 1999, then Z: 454 characters, filled with two more blanks to reach 456.
    EXPECT_EQ(g.field(59), QStringLiteral("最後") + QString(451, QLatin1Char(' ')) + QStringLiteral("Z  "));
}

TEST(DeliveryInfoRecord, boundaryInsideADoubleByteCharacterLeavesBlanks)
{
    // Field 31 is bytes 472-485; "ア" takes bytes 485-486, across its end and field 32's start.
    RecordBytes r(1000);
    r.at(11, QStringLiteral("9990")).at(472, QStringLiteral("ABCDEFGHIJKLMア東"));
    DeliveryInfoRecord2F rec;
    SplitDeliveryRecord2F(r.text(), rec);
    EXPECT_EQ(rec.field(31), QStringLiteral("ABCDEFGHIJKLM "));
    // The second half of the split character turns into one blank at byte 486, and the kanji in
    // bytes 487 and 488 stays whole. The damage does not spread beyond the character that was cut.
    EXPECT_EQ(rec.field(32), padded(QStringLiteral(" 東"), 60));
    EXPECT_EQ(rec.field(33), QString(40, QLatin1Char(' ')));
}
