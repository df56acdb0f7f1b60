/*
 * Pins down the binary layout of the drawing records and the rules of their accessors. Values go
 * in through the setters and come back through the getters, and key cases are also compared as raw
 * bytes at fixed offsets, so a setter and getter sharing one mistake still fail. The records are
 * used on their own here, with no job or printer.
 */
#include "SUBMODULE/drawing/DrawRecords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace jorvdraw;

TEST(PrintStartRecord, fieldsSitAtTheirOffsets)
{
  EXPECT_EQ(offsetof(PrintStartRecord, OutputKind), 8u);
  EXPECT_EQ(offsetof(PrintStartRecord, DevFields), 40u);
  EXPECT_EQ(offsetof(PrintStartRecord, DevValues), 44u);
  EXPECT_EQ(offsetof(PrintStartRecord, FormFile), 72u);
  // FormFile starts at 72, which leaves it 128 bytes: 127 bytes of text and the closing NUL.
  EXPECT_EQ(offsetof(PrintStartRecord, PrinterName), 200u);
}

TEST(PrintStartRecord, textsUpTo127BytesAreKeptLongerOnesRefused)
{
  PrintStartRecord rec;
  EXPECT_TRUE(rec.setFormFile(QStringLiteral("/opt/nalo/帳票.FED")));
  EXPECT_EQ(rec.formFile(), QStringLiteral("/opt/nalo/帳票.FED"));
  // The raw bytes show the stored encoding: each of the two kanji takes two Shift-JIS bytes.
  EXPECT_EQ(QByteArray(rec.FormFile), QByteArray("/opt/nalo/\x92\xa0\x95\x5b.FED"));

  const QString full = QString(63, QChar(0x3042)) + "a";      // 127 bytes
  EXPECT_TRUE(rec.setPrinterName(full));
  EXPECT_EQ(rec.printerName(), full);
  EXPECT_FALSE(rec.setPrinterName(QString(64, QChar(0x3042))));  // 128 bytes: refused, kept
  EXPECT_EQ(rec.printerName(), full);
  EXPECT_EQ(rec.PrinterName[127], '\0');
}

TEST(BarcodeInfoRecord, startsWithTheJobDefaults)
{
  BarcodeInfoRecord info;
  const int32_t expected[] = {3, -1, 0, 0, 0, 0, 28};
  EXPECT_EQ(std::memcmp(info.Value, expected, sizeof expected), 0);
  // With the values at the start of the record, byte 24 is index 6, the value that starts at 28.
  EXPECT_EQ(offsetof(BarcodeInfoRecord, Value) + 4 * BarcodeInfoRecord::Digit, 24u);
}

TEST(DatafieldRecord, tableMatchesTheRecordLayout)
{
  // One row per sampled field. Numbers sit on multiples of 4: MyName ends at 1442 + 101 = 1543,
  // and BarcodeLineOption starts at 1544.
  struct Row { Datafield field; int offset; int width; bool number; bool dbl; };
  const Row rows[] = {
    {Datafield::CustomerName, 0, 101, false, false},
    {Datafield::PlaceDeliveryS, 125, 41, false, true},
    {Datafield::Unit, 655, 4, false, false},
    {Datafield::CustomerUseColumn, 840, 501, false, false},
    {Datafield::MyName, 1442, 101, false, false},
    {Datafield::BarcodeLineOption, 1544, 4, true, false},
    {Datafield::PaymentKeyNo1, 1548, 24, false, false},
    {Datafield::VendorUsed, 1825, 501, false, false},
    {Datafield::StampFilePath3, 2859, 261, false, false},
    {Datafield::LabelLayoutOption, 3120, 4, true, false},
    {Datafield::TranDateShipmentBar, 3202, 7, false, false},
  };
  for (const Row &r : rows) {
    const DatafieldDef &s = datafieldDef(r.field);
    EXPECT_EQ(s.offset, r.offset) << s.name;
    EXPECT_EQ(s.width, r.width) << s.name;
    EXPECT_EQ(s.isNumber, r.number) << s.name;
    EXPECT_EQ(s.dbl, r.dbl) << s.name;
  }
}

TEST(DatafieldRecord, textIsWrittenWithNulAndBlanksAndCutAtACharacter)
{
  DatafieldRecord rec;
  // Unit is 4 bytes wide: room for 3 bytes of text and the NUL.
  EXPECT_TRUE(rec.setFieldText(Datafield::Unit, QStringLiteral("PC")));
  // The explicit length 4 keeps the bytes after the NUL in the comparison; the rest of the field
  // is filled with blanks.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(rec.bytes) + 655, 4), QByteArray("PC\0 ", 4));
  EXPECT_EQ(rec.fieldText(Datafield::Unit), QStringLiteral("PC"));

  // False reports the cut, yet the part that fits is still stored.
  EXPECT_FALSE(rec.setFieldText(Datafield::Unit, QStringLiteral("個数")));   // 4 bytes: one fits
  EXPECT_EQ(rec.fieldText(Datafield::Unit), QStringLiteral("個"));
  EXPECT_FALSE(rec.setFieldText(Datafield::Unit, QStringLiteral("a個数")));  // never half a character
  EXPECT_EQ(rec.fieldText(Datafield::Unit), QStringLiteral("a個"));
  // Neighbours untouched.
  EXPECT_EQ(rec.bytes[654], 0);
  EXPECT_EQ(rec.bytes[659], 0);
}

TEST(DatafieldRecord, aTextWithoutNulEndsAtItsWidth)
{
  DatafieldRecord rec;
  // With no NUL anywhere, only the width from the field table can stop the reader.
  std::memset(rec.bytes, 'X', sizeof rec.bytes);
  EXPECT_EQ(rec.fieldBytes(Datafield::Unit), QByteArray("XXXX"));
  EXPECT_EQ(rec.fieldBytes(Datafield::TranDateShipmentBar), QByteArray(7, 'X'));
  EXPECT_EQ(rec.fieldBytes(Datafield::CustomerName).size(), 101);
  // A field of zero bytes is empty.
  InitDatafield(&rec);
  EXPECT_TRUE(rec.fieldText(Datafield::CustomerUseColumn).isEmpty());
}

TEST(DatafieldRecord, numbersAreLittleEndianAndTextWritersLeaveThemAlone)
{
  DatafieldRecord rec;
  rec.setFieldNumber(Datafield::LabelLayoutOption, 10);
  rec.setFieldNumber(Datafield::BarcodeLineOption, -2);
  EXPECT_EQ(rec.bytes[3120], 10);
  EXPECT_EQ(rec.bytes[3121], 0);
  // -2 is 0xFFFFFFFE, so the lowest byte, 0xFE, comes first.
  EXPECT_EQ(rec.bytes[1544], 0xFE);
  EXPECT_EQ(rec.bytes[1547], 0xFF);
  EXPECT_EQ(rec.fieldNumber(Datafield::LabelLayoutOption), 10);
  EXPECT_EQ(rec.fieldNumber(Datafield::BarcodeLineOption), -2);
  EXPECT_FALSE(rec.setFieldText(Datafield::LabelLayoutOption, "1"));
  EXPECT_EQ(rec.fieldNumber(Datafield::LabelLayoutOption), 10);
}

TEST(DatafieldRecord, initClearsEveryByte)
{
  DatafieldRecord rec;
  // A non-zero fill makes any byte that the clearing skips visible.
  std::memset(rec.bytes, 0x55, sizeof rec.bytes);
  EXPECT_EQ(InitDatafield(&rec), 0);
  for (unsigned char b : rec.bytes)
    ASSERT_EQ(b, 0);
}
