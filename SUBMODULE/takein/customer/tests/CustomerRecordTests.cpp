// Cutting customer-information and sub-code records into their fields.
#include "CustomerTestSupport.h"
#include "SUBMODULE/takein/customer/CustomerInfoRecord.h"

using namespace Jorv_GetData;
using nalotest::RecordBytes;

TEST(CustomerInfoRecord, fieldsAreTheirOwnBytesPaddedToTheirWidth)
{
    RecordBytes r(1000);
    // at() counts bytes from 1 while offset() counts from 0, so the last field, written at byte
    // 834, is expected at offset 833. T, 165 dashes and Z make up its 167 bytes and end exactly at
    // byte 1000, so a start or width that is off by one loses a marker letter.
    r.at(1, QStringLiteral("HEAD000001")).at(11, QStringLiteral("999A")).at(15, QStringLiteral("AB12"))
        .at(21, QStringLiteral("日本電子"))
        .at(834, QStringLiteral("T") + QString(165, QLatin1Char('-')) + QStringLiteral("Z"));
    CustomerInfoRecord rec;
    SplitCustomerInfoRecord(r.text(), rec);
    EXPECT_EQ(rec.field(1), QStringLiteral("HEAD000001"));
    EXPECT_EQ(rec.field(2), QStringLiteral("999A"));
    EXPECT_EQ(rec.field(3), QStringLiteral("AB12  "));
    // Four double-byte characters fill 8 of 30 bytes: 4 characters and 26 blanks.
    EXPECT_EQ(rec.field(4), QStringLiteral("日本電子") + QString(26, QLatin1Char(' ')));
    EXPECT_EQ(rec.field(97).size(), 167);
    EXPECT_TRUE(rec.field(97).startsWith(QLatin1Char('T')) && rec.field(97).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(CustomerInfoRecord::offset(65), 617);
    EXPECT_EQ(CustomerInfoRecord::offset(97), 833);
    // No text was placed in these fields, so they must come back as blanks of their full width,
    // not as empty strings.
    for (int n = 5; n <= 96; ++n)
        EXPECT_EQ(rec.field(n), QString(CustomerInfoRecord::width(n), QLatin1Char(' '))) << n;
}

TEST(CustomerInfoRecord, characterAcrossTwoFieldsIsLostInBoth)
{
    // Bytes 15-20 hold "ABCDE" and the first byte of "ア"; its second byte is byte 21.
    RecordBytes r(1000);
    r.at(11, QStringLiteral("999A")).at(15, QStringLiteral("ABCDEア名前"));
    CustomerInfoRecord rec;
    SplitCustomerInfoRecord(r.text(), rec);
    EXPECT_EQ(rec.field(3), QStringLiteral("ABCDE "));
    // The orphaned byte 21 reads as one blank. Padding counts characters, not bytes: 1 + 2 + 27 =
    // 30.
    EXPECT_EQ(rec.field(4), QStringLiteral(" 名前") + QString(27, QLatin1Char(' ')));
}

TEST(CustomerInfoRecord, shortTextLeavesTheRestBlankAndEverySplitOverwrites)
{
    CustomerInfoRecord rec;
    SplitCustomerInfoRecord(takeintest::customerRecord().text(), rec);
    // The record still holds a whole customer here, so blanks in fields 3 and 4 prove that old
    // values are cleared. The 14 characters end with byte 14, the last of field 2.
    SplitCustomerInfoRecord(QStringLiteral("0123456789999A"), rec);
    EXPECT_EQ(rec.field(2), QStringLiteral("999A"));
    EXPECT_EQ(rec.field(3), QStringLiteral("      "));
    EXPECT_EQ(rec.field(4), QString(30, QLatin1Char(' ')));
}

TEST(SubCodeRecord, splitsCodeSubCodeAndName)
{
    SubCodeRecord rec;
    SplitSubCodeRecord(takeintest::subCodeRecord(QStringLiteral("A12345"), QStringLiteral("01"), QStringLiteral("東工場")).text(),
                       rec);
    EXPECT_EQ(rec.field(2), QStringLiteral("999B"));
    EXPECT_EQ(rec.field(3), QStringLiteral("A12345"));
    EXPECT_EQ(rec.field(4), QStringLiteral("01    "));
    EXPECT_EQ(rec.field(5), QStringLiteral("東工場") + QString(27, QLatin1Char(' ')));
    // The name takes bytes 27 to 56, which leaves 44 of the 100 bytes.
    EXPECT_EQ(rec.field(6), QString(44, QLatin1Char(' ')));
}
