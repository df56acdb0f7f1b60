// The label record: the label's data fields as the label printer reads them, at character
// positions and widths written out here from the record's layout, and filled by the same filler
// as the page printer's record.
#include "PrintingFixture.h"
#include "testing/NaloTest.h"
#include "SUBMODULE/printing/jobs/LabelRecord.h"
#include "SUBMODULE/printing/jobs/modPrint.h"

using namespace Jorv_Printing;
using F = jorvdraw::Datafield;

namespace {
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
using nalotest::u;
const QChar Nul(u'\0');

// A written text field: the text, one NUL, blanks up to the width.
QString written(const QString &content, int width)
{
    return content + Nul + QString(width - content.size() - 1, u' ');
}
QString unwritten(int width) { return QString(width, Nul); }
}  // namespace

TEST(LabelRecord, fieldPlacesInCharacters)
{
    struct Case { F field; int position, width; } cases[] = {
        {F::CustomerName, 0, 101},      {F::PaymentKeyNo, 101, 24},     {F::PlaceDeliveryS, 125, 41},
        {F::ArticleCode, 246, 26},      {F::ArticleNameS, 272, 61},     {F::CustomerRemarksS, 342, 101},
        {F::AmountDeliveryS, 624, 31},  {F::Unit, 655, 4},              {F::MyRemarksS, 659, 51},
        {F::UnitPriceS, 710, 31},       {F::TotalS, 803, 31},           {F::CurrencyCode, 834, 6},
        {F::MyName, 1442, 101},         {F::BarcodeLineOption, 1544, 2}, {F::PaymentKeyNo1, 1546, 24},
        {F::BarcodeQuantity, 1594, 31}, {F::BarcodeQuantity2, 1651, 31}, {F::CustomBar, 1682, 24},
        {F::MyBar, 1706, 24},           {F::PackageQuantity, 1730, 31}, {F::PackageSerial, 1761, 31},
        {F::PackageNumber, 1792, 31},   {F::VendorUsed, 1823, 501},     {F::PrintDate, 2324, 11},
        {F::StampFilePath3, 2857, 261}, {F::LabelLayoutOption, 3118, 2}, {F::TranBikoS, 3120, 31},
        {F::TranOrderQTYBar, 3182, 7},  {F::TranDateShipmentBar, 3198, 7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LabelRecord::position(c.field), c.position) << int(c.field);
        EXPECT_EQ(LabelRecord::width(c.field), c.width) << int(c.field);
    }
    // Every field follows the one before it; the only gaps are the fillers at 1543 and 3205.
    int end = 0;
    for (int no = 1; no <= jorvdraw::DatafieldCount; ++no) {
        const F f = F(no);
        EXPECT_EQ(LabelRecord::position(f), end + (no == 31 ? 1 : 0)) << no;
        end = LabelRecord::position(f) + LabelRecord::width(f);
    }
    EXPECT_EQ(end, 3205);
    EXPECT_EQ(LabelRecord().text(), unwritten(3206));
}

TEST(LabelRecord, textsStopBeforeTheNextFieldAndNumbersTakeTwoCharacters)
{
    LabelRecord r;
    // A double-byte character is one character here: 60 of them fit the 61-wide field whole.
    EXPECT_TRUE(r.setFieldText(F::ArticleNameS, u("品").repeated(60)));
    EXPECT_EQ(r.text().mid(272, 61), u("品").repeated(60) + Nul);
    // A text of the field's full width keeps every character and has no NUL; the next field
    // stays untouched.
    EXPECT_TRUE(r.setFieldText(F::ArticleNameS, u("品").repeated(61)));
    EXPECT_EQ(r.text().mid(272, 61), u("品").repeated(61));
    EXPECT_EQ(r.fieldText(F::ArticleNameS), u("品").repeated(61));
    EXPECT_EQ(r.text().at(333), Nul);
    EXPECT_TRUE(r.setFieldText(F::Unit, QStringLiteral("PCS1")));
    EXPECT_EQ(r.fieldText(F::Unit), QStringLiteral("PCS1"));
    // One character more is cut to the width; the next field stays untouched.
    EXPECT_FALSE(r.setFieldText(F::Unit, QStringLiteral("PCSXY")));
    EXPECT_EQ(r.text().mid(655, 4), QStringLiteral("PCSX"));
    EXPECT_EQ(r.text().mid(659, 51), unwritten(51));
    EXPECT_EQ(r.fieldText(F::Unit), QStringLiteral("PCSX"));
    EXPECT_TRUE(r.setFieldText(F::Unit, QStringLiteral("K")));
    EXPECT_EQ(r.text().mid(655, 4), QStringLiteral("K") + Nul + QStringLiteral("  "));
    // Never half a surrogate pair at the cut.
    EXPECT_FALSE(r.setFieldText(F::Unit, QStringLiteral("ABC") + u("𠀋")));
    EXPECT_EQ(r.text().mid(655, 4), QStringLiteral("ABC") + Nul);

    r.setFieldNumber(F::BarcodeLineOption, 1);
    r.setFieldNumber(F::LabelLayoutOption, -2);
    EXPECT_EQ(r.text().mid(1543, 3), QString(Nul) + QChar(1) + Nul);
    EXPECT_EQ(r.text().mid(3118, 2), QString(QChar(0xFFFE)) + QChar(0xFFFF));
    EXPECT_EQ(r.fieldNumber(F::LabelLayoutOption), -2);
    r.setFieldNumber(F::BarcodeLineOption, 0x12345);
    EXPECT_EQ(r.text().mid(1544, 2), QString(QChar(0x2345)) + QChar(0x0001));
    EXPECT_FALSE(r.setFieldText(F::BarcodeLineOption, QStringLiteral("x")));
    EXPECT_EQ(r.fieldNumber(F::BarcodeLineOption), 0x12345);
    EXPECT_EQ(r.text().size(), 3206);

    // A text image from elsewhere: cut or padded to 3,206; a field without NUL reads to its width.
    LabelRecord given(QStringLiteral("ABCDEF"));
    EXPECT_EQ(given.text().size(), 3206);
    EXPECT_EQ(given.fieldText(F::CustomerName), QStringLiteral("ABCDEF"));
    LabelRecord full(QString(4000, u'x'));
    EXPECT_EQ(full.text(), QString(3206, u'x'));
    EXPECT_EQ(full.fieldText(F::Unit), QStringLiteral("xxxx"));
    full.clear();
    EXPECT_EQ(full.text(), unwritten(3206));
}

class LabelRecordFilling : public PrintingFixture {};

TEST_F(LabelRecordFilling, theLabelsFieldsAsTheLabelPrinterReadsThem)
{
    nlDeliveryData d;
    d.Custom = std::make_shared<nlCustom>();
    d.Custom->PrintOption()->Original()->DeliveryOptional = 2;
    d.CustomerName = u("漢").repeated(60);   // cut at 50 in the page printer's bytes, whole here
    d.PaymentKeyNo = QStringLiteral("K1  ");
    d.ArticleCode = QStringLiteral("ART-9");
    d.setAmountDelivery(dec("1234.5"));
    d.Unit = QStringLiteral("PC");
    d.MyName = QStringLiteral("Own");
    d.CustomBar = QStringLiteral("CB1");
    d.PackageNumber = 3;

    LabelRecord r(QString(3206, u'#'));   // whatever it held before
    ASSERT_TRUE(modPrint::SetLabelQuantityFields(skDLabel, d, r, 2, dec("12.5")));
    const QString t = r.text();
    ASSERT_EQ(t.size(), 3206);
    EXPECT_EQ(t.mid(0, 101), u("漢").repeated(60) + Nul + QString(40, u' '));
    EXPECT_EQ(t.mid(101, 24), written(QStringLiteral("K1"), 24));
    EXPECT_EQ(t.mid(246, 26), written(QStringLiteral("ART-9"), 26));
    EXPECT_EQ(t.mid(624, 31), written(QStringLiteral("1,234.5"), 31));
    EXPECT_EQ(t.mid(655, 4), written(QStringLiteral("PC"), 4));
    EXPECT_EQ(t.mid(1442, 101), written(QStringLiteral("Own"), 101));
    EXPECT_EQ(t.mid(1543, 3), QString(Nul) + QChar(1) + Nul);
    EXPECT_EQ(t.mid(1594, 31), written(QStringLiteral("1234.5"), 31));
    EXPECT_EQ(t.mid(1651, 31), written(QStringLiteral("12.5"), 31));
    EXPECT_EQ(t.mid(1682, 24), written(QStringLiteral("CB1"), 24));
    EXPECT_EQ(t.mid(1730, 31), written(QStringLiteral("12.5"), 31));
    EXPECT_EQ(t.mid(1761, 31), written(QStringLiteral("2"), 31));
    EXPECT_EQ(t.mid(1792, 31), written(QStringLiteral("3"), 31));
    // Blank vendor remarks are not written; neither are the option-5 fields; the fillers stay NUL.
    EXPECT_EQ(t.mid(1823, 501), unwritten(501));
    EXPECT_EQ(t.mid(3118, 88), unwritten(88));
    EXPECT_EQ(r.fieldText(F::PackageQuantity), QStringLiteral("12.5"));
}
