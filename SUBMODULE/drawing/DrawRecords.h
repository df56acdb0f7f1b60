#pragma once
// The three records that cross from the printing library (and the label-printer library) into the
// drawing engine. Their byte layout is fixed: other libraries fill them field by field and the
// engine reads them at these offsets, so every struct here is checked against its size.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace jorvdraw {

// The job record that PrintStart reads: 328 bytes, little-endian.
struct PrintStartRecord {
  // Indexes of DevValues, in the printer driver's own order.
  enum DevValue {
    DevOrientation, DevPaperSize, DevPaperLength, DevPaperWidth, DevScale, DevCopies,
    DevDefaultSource, DevPrintQuality, DevColor, DevDuplex, DevYResolution, DevTTOption,
    DevValueCount
  };
  static constexpr int TextSize = 128;  // FormFile and PrinterName: at most 127 bytes and a NUL

  int32_t ParentWindow = 0;
  int32_t OutputHandle = 0;
  int32_t OutputKind = 1;          // 1 print on the printer, 2 preview
  int32_t ScalePercent = 100;
  int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0, Reserved4 = 0, Reserved5 = 0, Reserved6 = 0;
  int32_t DevFields = 0;           // driver field mask for the DevValues that are set
  int16_t DevValues[DevValueCount] = {};
  int32_t Filler = 0;
  char FormFile[TextSize] = {};    // CP932, NUL-terminated
  char PrinterName[TextSize] = {}; // CP932, NUL-terminated; blank = the default printer

  // CP932 texts of at most 127 bytes. A text that does not fit is refused (false) and the field
  // keeps its value: a cut path or printer name would name another file or printer.
  bool setFormFile(const QString &path);
  bool setPrinterName(const QString &name);
  QString formFile() const;
  QString printerName() const;     // as stored, blanks included
};
static_assert(sizeof(PrintStartRecord) == 328, "PrintStartRecord is 328 bytes");

// The seven bar-code values handed to the engine (and by it to the drawing library).
struct BarcodeInfoRecord {
  enum Index { BarType, NarrowBar, NarrowSpace, WideBar, WideSpace, Gap, Digit, Count };
  int32_t Value[Count] = {3, -1, 0, 0, 0, 0, 28};   // the values every job starts with
};
static_assert(sizeof(BarcodeInfoRecord) == 28, "BarcodeInfoRecord is seven 32-bit values");

// The data-field record: one slip's or label's data, 52 fields at fixed byte offsets.
// Fields 31 and 47 are 32-bit little-endian integers; the others are CP932 texts, each ending
// at its NUL or, without one, at its width.
inline constexpr int DatafieldRecordSize = 3212;

enum class Datafield : int {
  CustomerName = 1, PaymentKeyNo, PlaceDeliveryS, PlaceDeliveryD, PurchaseChargeS, DeliveryNo,
  ArticleCode, ArticleNameS, DateShipment, CustomerRemarksS, CustomerRemarksD,
  DateDeliveryAppointed, DateDeliveryPlan, AmountOrderS, AmountIndicateS, AmountDeliveryS, Unit,
  MyRemarksS, UnitPriceS, SubTotalS, TaxS, TotalS, CurrencyCode, CustomerUseColumn, AcceptQTY,
  InspectQTY, BadQTY, TestClass, BadDivision, MyName, BarcodeLineOption, PaymentKeyNo1,
  PaymentKeyNo2, BarcodeQuantity, ArticleCode2, BarcodeQuantity2, CustomBar, MyBar,
  PackageQuantity, PackageSerial, PackageNumber, VendorUsed, PrintDate, StampFilePath,
  StampFilePath2, StampFilePath3, LabelLayoutOption, TranBikoS, TranOrderQTYS, TranOrderQTYBar,
  TranDateShipmentS, TranDateShipmentBar
};
inline constexpr int DatafieldCount = 52;

struct DatafieldDef {
  int offset;
  int width;
  bool isNumber;    // a 32-bit integer, not a text
  bool dbl;         // printed one size smaller (10) when the text holds a double-byte character
  const char *name;
};
// The field's place in the record; number 1..52.
const DatafieldDef &datafieldDef(Datafield field);

struct DatafieldRecord {
  unsigned char bytes[DatafieldRecordSize] = {};

  // Readers never go past the field's width; a text without a NUL ends at its width.
  QByteArray fieldBytes(Datafield field) const;   // CP932 bytes up to the NUL
  QString fieldText(Datafield field) const;
  int32_t fieldNumber(Datafield field) const;
  // Writes the text's CP932 bytes, one NUL and blanks up to the width, as the filler does.
  // A text that would not fit with its NUL is cut before the character that would not fit
  // (never half a double-byte character); the result says whether it fitted whole.
  bool setFieldText(Datafield field, const QString &text);
  void setFieldNumber(Datafield field, int32_t value);
};
static_assert(sizeof(DatafieldRecord) == DatafieldRecordSize, "DatafieldRecord is 3,212 bytes");

// Sets all 3,212 bytes to 0 (every text empty, both numbers 0); returns 0.
int InitDatafield(DatafieldRecord *record);

}  // namespace jorvdraw
