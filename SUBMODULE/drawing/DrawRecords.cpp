/*
 * Reads and writes the fixed-layout records that reach the drawing engine, converting between
 * QString and CP932 bytes. One table gives each data field its offset, width and kind, and the
 * field accessors find their bytes through it, so a layout change belongs there. Compile-time
 * checks hold the table to the record's size. Text that is too long is refused in the job record
 * but cut in the data-field record, and using an accessor on a field of the wrong kind changes
 * nothing and yields an empty or zero value.
 */
#include "DrawRecords.h"

#include "common/SjisText.h"

#include <array>
#include <cstring>

namespace jorvdraw {

namespace {

// CP932 text into a NUL-terminated area of TextSize bytes; refused when it does not fit whole.
bool setRecordText(char *area, int size, const QString &text)
{
  const QByteArray bytes = sjis::encode(text);
  // One byte is reserved for the NUL, so with a size of 128 a text of 127 bytes is stored and one
  // of 128 is refused before the area is touched.
  if (bytes.size() > size - 1)
    return false;
  // Clearing the whole area supplies the NUL and removes the rest of a longer earlier text.
  std::memset(area, 0, size);
  std::memcpy(area, bytes.constData(), bytes.size());
  return true;
}

QString recordText(const char *area, int size)
{
  // The bounded length keeps the read inside the area when all its bytes are used and no NUL is
  // present.
  return sjis::decode(QByteArray(area, int(strnlen(area, size))));
}

// Row n - 1 describes field number n, so the rows must follow the order of the Datafield enum; the
// check below compares offsets only and would not notice swapped names. Widths of text fields
// include the NUL.
constexpr std::array<DatafieldDef, DatafieldCount> Fields = {{
  {0, 101, false, false, "CustomerName"},
  {101, 24, false, false, "PaymentKeyNo"},
  {125, 41, false, true, "PlaceDeliveryS"},
  {166, 41, false, true, "PlaceDeliveryD"},
  {207, 15, false, true, "PurchaseChargeS"},
  {222, 24, false, false, "DeliveryNo"},
  {246, 26, false, false, "ArticleCode"},
  {272, 61, false, true, "ArticleNameS"},
  {333, 9, false, false, "DateShipment"},
  {342, 101, false, true, "CustomerRemarksS"},
  {443, 101, false, false, "CustomerRemarksD"},
  {544, 9, false, false, "DateDeliveryAppointed"},
  {553, 9, false, false, "DateDeliveryPlan"},
  {562, 31, false, false, "AmountOrderS"},
  {593, 31, false, false, "AmountIndicateS"},
  {624, 31, false, false, "AmountDeliveryS"},
  {655, 4, false, false, "Unit"},
  {659, 51, false, true, "MyRemarksS"},
  {710, 31, false, false, "UnitPriceS"},
  {741, 31, false, false, "SubTotalS"},
  {772, 31, false, false, "TaxS"},
  {803, 31, false, false, "TotalS"},
  {834, 6, false, false, "CurrencyCode"},
  {840, 501, false, false, "CustomerUseColumn"},
  {1341, 31, false, false, "AcceptQTY"},
  {1372, 31, false, false, "InspectQTY"},
  {1403, 31, false, false, "BadQTY"},
  {1434, 4, false, false, "TestClass"},
  {1438, 4, false, false, "BadDivision"},
  {1442, 101, false, false, "MyName"},
  {1544, 4, true, false, "BarcodeLineOption"},
  {1548, 24, false, false, "PaymentKeyNo1"},
  {1572, 24, false, false, "PaymentKeyNo2"},
  {1596, 31, false, false, "BarcodeQuantity"},
  {1627, 26, false, false, "ArticleCode2"},
  {1653, 31, false, false, "BarcodeQuantity2"},
  {1684, 24, false, false, "CustomBar"},
  {1708, 24, false, false, "MyBar"},
  {1732, 31, false, false, "PackageQuantity"},
  {1763, 31, false, false, "PackageSerial"},
  {1794, 31, false, false, "PackageNumber"},
  {1825, 501, false, false, "VendorUsed"},
  {2326, 11, false, false, "PrintDate"},
  {2337, 261, false, false, "StampFilePath"},
  {2598, 261, false, false, "StampFilePath2"},
  {2859, 261, false, false, "StampFilePath3"},
  {3120, 4, true, false, "LabelLayoutOption"},
  {3124, 31, false, false, "TranBikoS"},
  {3155, 31, false, false, "TranOrderQTYS"},
  {3186, 7, false, false, "TranOrderQTYBar"},
  {3193, 9, false, false, "TranDateShipmentS"},
  {3202, 7, false, false, "TranDateShipmentBar"},
}};

// Each field starts where the one before it ends, except for the filler byte before field 31.
constexpr bool fieldsAreContiguous()
{
  for (int i = 1; i < DatafieldCount; ++i) {
    // Index 30 is field 31: the field before it ends at 1442 + 101 = 1543, and the filler byte
    // brings the integer to 1544, a multiple of 4.
    const int gap = Fields[i].offset - (Fields[i - 1].offset + Fields[i - 1].width);
    if (gap != (i == 30 ? 1 : 0))
      return false;
  }
  // The last field ends at 3202 + 7 = 3209, and three closing bytes bring the record to 3212.
  return Fields[DatafieldCount - 1].offset + Fields[DatafieldCount - 1].width + 3 == DatafieldRecordSize;
}
static_assert(fieldsAreContiguous(), "data-field table overlaps or leaves holes");

}  // namespace

bool PrintStartRecord::setFormFile(const QString &path) { return setRecordText(FormFile, TextSize, path); }
bool PrintStartRecord::setPrinterName(const QString &name) { return setRecordText(PrinterName, TextSize, name); }
QString PrintStartRecord::formFile() const { return recordText(FormFile, TextSize); }
QString PrintStartRecord::printerName() const { return recordText(PrinterName, TextSize); }

const DatafieldDef &datafieldDef(Datafield field)
{
  const int no = int(field);
  // Field numbers start at 1. Q_ASSERT is active in debug builds only, so callers must pass a
  // value of the enum.
  Q_ASSERT(no >= 1 && no <= DatafieldCount);
  return Fields[no - 1];
}

QByteArray DatafieldRecord::fieldBytes(Datafield field) const
{
  const DatafieldDef &def = datafieldDef(field);
  // The bytes of an integer are not text, so a number field reads as empty here.
  if (def.isNumber)
    return {};
  const char *start = reinterpret_cast<const char *>(bytes) + def.offset;
  return QByteArray(start, int(strnlen(start, def.width)));
}

QString DatafieldRecord::fieldText(Datafield field) const
{
  return sjis::decode(fieldBytes(field));
}

int32_t DatafieldRecord::fieldNumber(Datafield field) const
{
  const DatafieldDef &def = datafieldDef(field);
  // A text field gives 0, which cannot be told from a stored 0; check isNumber where that matters.
  if (!def.isNumber)
    return 0;
  const unsigned char *p = bytes + def.offset;
  // Assembling the value byte by byte makes it independent of the machine's byte order and of
  // alignment: 02 01 00 00 gives 258. The unsigned casts keep the top byte from being shifted into
  // a sign bit.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool DatafieldRecord::setFieldText(Datafield field, const QString &text)
{
  const DatafieldDef &def = datafieldDef(field);
  if (def.isNumber)
    return false;
  // Cutting happens before encoding, so the bytes and their NUL fit the width. In Unit, 4 bytes
  // wide, "ケース" needs 6 bytes: "ケ" is kept, followed by a NUL and one blank, and the result is
  // false.
  const QString kept = sjis::leftBytes(text, def.width - 1);
  const QByteArray encoded = sjis::encode(kept);
  unsigned char *p = bytes + def.offset;
  std::memcpy(p, encoded.constData(), encoded.size());
  p[encoded.size()] = 0;
  // The fill length is 0 when the text and its NUL use the full width. The blanks lie behind the
  // NUL, so the readers do not return them.
  std::memset(p + encoded.size() + 1, ' ', def.width - encoded.size() - 1);
  return kept.size() == text.size();
}

void DatafieldRecord::setFieldNumber(Datafield field, int32_t value)
{
  const DatafieldDef &def = datafieldDef(field);
  if (!def.isNumber)
    return;
  // Negative values keep their bit pattern: -1 is stored as FF FF FF FF, and fieldNumber reads it
  // back as -1.
  const uint32_t v = uint32_t(value);
  unsigned char *p = bytes + def.offset;
  for (int i = 0; i < 4; ++i)
    p[i] = (v >> (8 * i)) & 0xFF;
}

int InitDatafield(DatafieldRecord *record)
{
  // A null record is accepted and ignored, and the result is 0 in that case too.
  if (record)
    std::memset(record->bytes, 0, sizeof record->bytes);
  return 0;
}

}  // namespace jorvdraw
