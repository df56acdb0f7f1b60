// The data-field record the engine prints a slip or label from, byte for byte at the offsets and
// widths of its layout; the label-print mode; the bar-code values handed to the engine.
#include "PrintingFixture.h"
#include "testing/NaloTest.h"
#include "SUBMODULE/printing/jobs/modPrint.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "platform/codraw/CoDraw.h"
#include <cstring>
#include <vector>

using namespace Jorv_Printing;

namespace {
// The parse result is dereferenced without a check, so the helper takes only text that is a
// well-formed decimal.
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
using nalotest::u;

// Copies the raw bytes out of the record, with no bounds check: offset plus width must stay inside
// r.bytes. Being a copy, the result stays as it was when the record is filled again.
QByteArray bytesAt(const jorvdraw::DatafieldRecord &r, int offset, int width)
{
    return QByteArray(reinterpret_cast<const char *>(r.bytes) + offset, width);
}
// A written text field: the bytes, one NUL, blanks to the width.
QByteArray written(const QByteArray &content, int width)
{
    // The content may be at most width - 1 bytes, because the NUL needs one. "P1" in 41 bytes
    // gives 2 bytes, the NUL and 38 blanks; "(USD)" in 6 bytes leaves no blank at all.
    return content + QByteArray(1, '\0') + QByteArray(width - content.size() - 1, ' ');
}
// A field the engine code never touched is NUL throughout. That differs from a field written
// empty, which is one NUL followed by blanks, and the tests below tell the two apart.
QByteArray unwritten(int width) { return QByteArray(width, '\0'); }
QByteArray sjisOf(const QString &s) { return sjis::encode(s); }

// Both numbers count bytes, not characters, so a double-byte Shift-JIS character takes up two of
// the width.
struct Field {
    int offset, width;
};
// Offsets and widths of the record's layout.
constexpr Field f1{0, 101}, f2{101, 24}, f3{125, 41}, f14{562, 31}, f16{624, 31}, f19{710, 31}, f20{741, 31},
    f21{772, 31}, f22{803, 31}, f23{834, 6}, f24{840, 501}, f25{1341, 31}, f30{1442, 101}, f31{1544, 4},
    f34{1596, 31}, f36{1653, 31}, f39{1732, 31}, f40{1763, 31}, f41{1794, 31}, f42{1825, 501}, f43{2326, 11},
    f44{2337, 261}, f45{2598, 261}, f46{2859, 261}, f47{3120, 4}, f48{3124, 31}, f49{3155, 31}, f50{3186, 7},
    f51{3193, 9}, f52{3202, 7};

QByteArray at(const jorvdraw::DatafieldRecord &r, Field f) { return bytesAt(r, f.offset, f.width); }
}  // namespace

class DataFieldRecord : public PrintingFixture {
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        d.Custom = std::make_shared<nlCustom>();
        // The blanks around this and the following texts are there to be trimmed: the slip test
        // expects "ABC", "P1" and the bare stamp path in the record.
        d.CustomerName = QStringLiteral("ABC  ");
        d.PaymentKeyNo = QStringLiteral("K1");
        d.setPlaceDelivery(QStringLiteral(" P1 "));
        d.setAmountOrder(dec("1234.5"));
        d.setAmountDelivery(dec("1234.5"));
        d.MyName = QStringLiteral("Own");
        // A vendor text of blanks alone counts as none: the slip test expects field 42 to stay
        // unwritten instead of written empty.
        d.VendorUsed = QStringLiteral("   ");
        d.StampFilePath = QStringLiteral(" /prog/IMG600.STP ");
        d.PackageNumber = 4;
        d.setTranBiko(QStringLiteral("TB"));
        d.setTranDateShipment(QDateTime(QDate(2005, 3, 1), QTime(0, 0)));
    }
    void TearDown() override
    {
        // PrintingState::shared() outlives the test, so the wide-remark switch set by the slip
        // test is put back here. Otherwise later tests would find 10 in field 47.
        PrintingState::shared().options.RemarkWide = false;
        PrintingFixture::TearDown();
    }
    // Goes through d.Custom, so it can't be called once a test has reset the customer.
    void setOption(qint16 option) { d.Custom->PrintOption()->Original()->DeliveryOptional = option; }
    QByteArray today() const
    {
        return vb::FormatDate(QDateTime(QDate::currentDate(), QTime(0, 0)), QStringLiteral("yy-mm-dd")).toLatin1();
    }

    nlDeliveryData d;
    jorvdraw::DatafieldRecord r;
};

TEST_F(DataFieldRecord, slipRecordByteForByte)
{
    setOption(3);
    env->setStamp(true);
    d.Custom->PrintOption()->Delivery()->Stamp = true;
    PrintingState::shared().options.RemarkWide = true;
    // The filler shows that the filling clears the record first. Without that, the unwritten
    // fields and the gaps between fields would still hold 0x55 where NUL is expected below.
    std::memset(r.bytes, 0x55, sizeof r.bytes);   // whatever the record held before

    ASSERT_TRUE(modPrint::SetDatafieldRecord(skDelivery, d, r));
    EXPECT_EQ(at(r, f1), QByteArray::fromHex("41424300") + QByteArray(97, ' '));
    EXPECT_EQ(at(r, f2), QByteArray::fromHex("4b3100") + QByteArray(21, ' '));
    EXPECT_EQ(at(r, f3), written("P1", 41));
    // Option 3 keeps three decimals; field 34 has no separators.
    EXPECT_EQ(at(r, f14), written("1,234.500", 31));
    EXPECT_EQ(at(r, f16), written("1,234.500", 31));
    EXPECT_EQ(at(r, f34), written("1234.500", 31));
    // Prices are not shown: written empty, and so is the currency.
    EXPECT_EQ(at(r, f19), written("", 31));
    EXPECT_EQ(at(r, f23), written("", 6));
    EXPECT_EQ(at(r, f25), written("", 31));
    EXPECT_EQ(at(r, f30), written("Own", 101));
    // Field 30 ends at 1442 + 101 = 1543 and the four-byte field 31 starts at 1544, so one padding
    // byte lies between them and has to be NUL.
    EXPECT_EQ(bytesAt(r, 1543, 1), unwritten(1));
    // Fields 31 and 47 are four-byte integers stored low byte first: 01000000 is 1, and the
    // 0a000000 expected further down is 10, the value for wide remarks.
    EXPECT_EQ(at(r, f31), QByteArray::fromHex("01000000"));
    for (Field f : {f36, f39, f40, f41, f42, f48, f49, f50, f51, f52})
        EXPECT_EQ(at(r, f), unwritten(f.width)) << f.offset;
    EXPECT_EQ(at(r, f43), written(today(), 11));
    EXPECT_EQ(at(r, f44), written("/prog/IMG600.STP", 261));
    EXPECT_EQ(at(r, f45), written("", 261));
    EXPECT_EQ(at(r, f46), written("", 261));
    EXPECT_EQ(at(r, f47), QByteArray::fromHex("0a000000"));
    // Field 52 ends at 3202 + 7 = 3209. The three bytes after it fill up to 3212, a multiple of
    // four, and must be cleared as well.
    EXPECT_EQ(bytesAt(r, 3209, 3), unwritten(3));

    // Either seal switch off leaves the seal field empty; option 2 alone sets field 31 only.
    env->setStamp(false);
    PrintingState::shared().options.RemarkWide = false;
    setOption(2);
    // The same record is filled again on purpose: the seal path and the 10 in field 47 from the
    // first filling have to disappear.
    modPrint::SetDatafieldRecord(skDelivery, d, r);
    EXPECT_EQ(at(r, f44), written("", 261));
    EXPECT_EQ(at(r, f31), QByteArray::fromHex("01000000"));
    EXPECT_EQ(at(r, f47), unwritten(4));
    EXPECT_EQ(at(r, f16), written("1,234.5", 31));
    setOption(1);
    modPrint::SetDatafieldRecord(skDelivery, d, r);
    EXPECT_EQ(at(r, f31), unwritten(4));
}

TEST_F(DataFieldRecord, pricesFollowTheOrderOrTheCustomer)
{
    const auto delivery = d.Custom->PrintOption()->Delivery();
    delivery->setUnitPrice(true);
    delivery->setAmount(true);
    d.CurrencyCode = QStringLiteral(" (USD) ");
    d.setUnitPrice(QVariant::fromValue(dec("15")));
    // The three amounts are set after the unit price because setUnitPrice computes them itself
    // from the delivered quantity. In the other order, 150, 7.5 and 157.5 would be overwritten.
    d.setSubTotal(dec("150"));
    d.setTax(dec("7.5"));
    d.setTotal(dec("157.5"));

    // Without follow, the customer's switches decide: price and amount on, tax and total off. With
    // follow, class 1 hides everything, 2 shows everything and 4 shows the price alone; 0, 3 and 5
    // give the same picture as the customer's switches.
    struct Case { bool follow; qint32 showClass; bool price, amount, tax, total; } cases[] = {
        {false, 1, true, true, false, false}, {true, 1, false, false, false, false}, {true, 2, true, true, true, true},
        {true, 3, true, true, false, false}, {true, 4, true, false, false, false}, {true, 0, true, true, false, false},
        {true, 5, true, true, false, false},
    };
    for (const Case &c : cases) {
        delivery->setFollowOrder(c.follow);
        d.PriceShowClass = c.showClass;
        modPrint::SetDatafieldRecord(skDelivery, d, r);
        const std::string what = std::to_string(c.follow) + "/" + std::to_string(c.showClass);
        // The trailing blanks belong to the foreign-currency text itself. They stand before the
        // NUL, so a price of 15 is eight characters of content, not two characters followed by
        // field padding.
        EXPECT_EQ(at(r, f19), written(c.price ? "15      " : "", 31)) << what;
        EXPECT_EQ(at(r, f20), written(c.amount ? "150    " : "", 31)) << what;
        EXPECT_EQ(at(r, f21), written(c.tax ? "7.5    " : "", 31)) << what;
        EXPECT_EQ(at(r, f22), written(c.total ? "157.5  " : "", 31)) << what;
        EXPECT_EQ(at(r, f23), written(c.price ? "(USD)" : "", 6)) << what;
    }
    // A shown price that prints as nothing leaves the currency out.
    delivery->setFollowOrder(false);
    d.setUnitPrice(QVariant::fromValue(Decimal()));
    modPrint::SetDatafieldRecord(skDelivery, d, r);
    EXPECT_EQ(at(r, f23), written("", 6));
}

TEST_F(DataFieldRecord, labelRecordWithItsPackage)
{
    // Field 39 carries thousands separators and field 36 does not. Under option 0 a zero quantity
    // prints as nothing, while option 1 forces three decimals and prints 0.000. A package number
    // of 0 is left empty too.
    struct Case { qint16 option; const char *qty; qint32 no; const char *f39, *f36, *f40; } cases[] = {
        {0, "12.5", 2, "12.5", "12.5", "2"}, {0, "1234", 1, "1,234", "1234", "1"}, {0, "0", 0, "", "", ""},
        {1, "12.5", 3, "12.500", "12.500", "3"}, {1, "1234", 1, "1,234.000", "1234.000", "1"}, {1, "0", 1, "0.000", "0.000", "1"},
    };
    for (const Case &c : cases) {
        setOption(c.option);
        ASSERT_TRUE(modPrint::SetLabelQuantityFields(skDLabel, d, r, c.no, dec(c.qty)));
        EXPECT_EQ(at(r, f39), written(c.f39, 31)) << c.option << " " << c.qty;
        EXPECT_EQ(at(r, f36), written(c.f36, 31)) << c.option << " " << c.qty;
        EXPECT_EQ(at(r, f40), written(c.f40, 31)) << c.option << " " << c.qty;
        EXPECT_EQ(at(r, f41), written("4", 31));
        EXPECT_EQ(at(r, f48), unwritten(31));
    }
    d.PackageNumber = 0;
    modPrint::SetLabelQuantityFields(skDLabel, d, r, 1, dec("5"));
    EXPECT_EQ(at(r, f41), written("", 31));

    // Option 5: the label's own quantity and shipment-date texts.
    setOption(5);
    // The call also stores the formatted quantity in d, and the narrow fields are cut from that
    // text: 1,234.567 becomes 234.56, whose six characters and NUL exactly fill the seven bytes of
    // field 50.
    modPrint::SetLabelQuantityFields(skDLabel, d, r, 1, dec("1234.567"));
    EXPECT_EQ(d.TranOrderQTY(), QStringLiteral("1,234.567"));
    EXPECT_EQ(at(r, f48), written("TB", 31));
    EXPECT_EQ(at(r, f49), written("234.56", 31));
    EXPECT_EQ(at(r, f50), written("234.56", 7));
    EXPECT_EQ(at(r, f51), written("05/03/01", 9));
    EXPECT_EQ(at(r, f52), written("050301", 7));

    // The same record filled next for a slip keeps nothing of the label.
    modPrint::SetDatafieldRecord(skDelivery, d, r);
    for (Field f : {f36, f39, f40, f41, f48, f49, f50, f51, f52})
        EXPECT_EQ(at(r, f), unwritten(f.width)) << f.offset;
}

TEST_F(DataFieldRecord, oneSheetRecord)
{
    // Under option 5, 1234.5 prints as it is, without the three decimals of option 1. The option
    // is therefore a value of its own here, not option 1 combined with 4.
    setOption(5);
    d.VendorUsed = QStringLiteral("V1 \r\nV2 \r\n");
    // SetDatafieldRecord has to replace this text with the formatted quantity. If it did not,
    // field 49 would be built from "stale".
    d.setTranOrderQTY(QStringLiteral("stale"));
    ASSERT_TRUE(modPrint::SetDatafieldRecord(skDDUnity, d, r));
    EXPECT_EQ(at(r, f39), written("1,234.5", 31));
    EXPECT_EQ(at(r, f36), written("1234.5", 31));
    // The one-sheet form counts as package 1 of 1, although d.PackageNumber is 4.
    EXPECT_EQ(at(r, f40), written("1", 31));
    EXPECT_EQ(at(r, f41), written("1", 31));
    EXPECT_EQ(d.TranOrderQTY(), QStringLiteral("1,234.5"));
    EXPECT_EQ(at(r, f49), written("1,234.5", 31));
    EXPECT_EQ(at(r, f50), written("1234.5", 7));
    EXPECT_EQ(at(r, f48), written("TB", 31));
    EXPECT_EQ(at(r, f42), written("V1 \r\nV2 \r\n", 501));
    // SetLabelQuantityFields adds nothing for the one-sheet form.
    modPrint::SetLabelQuantityFields(skDDUnity, d, r, 7, dec("99"));
    EXPECT_EQ(at(r, f40), written("1", 31));
}

TEST_F(DataFieldRecord, longTextsAreCutAtACharacterBoundary)
{
    d.CustomerName = u("漢").repeated(60);
    modPrint::SetDatafieldRecord(skDelivery, d, r);
    // The character takes two bytes in Shift-JIS. 101 bytes less the NUL leave 100, which is
    // exactly 50 characters, so no blank follows.
    EXPECT_EQ(at(r, f1), sjisOf(u("漢").repeated(50)) + QByteArray(1, '\0'));
    d.CustomerName = QStringLiteral("A") + u("漢").repeated(60);
    modPrint::SetDatafieldRecord(skDelivery, d, r);
    // The leading A takes one byte, so 49 characters bring the text to 99 bytes. A fiftieth would
    // need 101 and be split in half; it is dropped, leaving room for the NUL and one blank.
    EXPECT_EQ(at(r, f1), written(sjisOf(QStringLiteral("A") + u("漢").repeated(49)), 101));
}

TEST_F(DataFieldRecord, withoutACustomerTheFillingFails)
{
    d.Custom.reset();
    // The form switches and the option are read through the customer, so a record without one
    // raises error 91 instead of being filled with defaults.
    EXPECT_EQ(nalotest::errorNumberOf([&] { modPrint::SetDatafieldRecord(skDelivery, d, r); }), 91);
}

TEST(LabelPrintMode, machineSettingOneToSixElseZero)
{
    nalotest::TempRegistry registry;
    EXPECT_EQ(modPrint::GetLabelPrintMode(), 0);
    // The range is checked before rounding: 6.4 exceeds 6 and gives 0, though it would round to 6.
    // Halves round to the even number, so 5.5 gives 6 and 2.5 gives 2. Leading blanks and trailing
    // text are ignored, as " 3x" shows.
    struct Case { const char *text; qint32 mode; } cases[] = {
        {"", 0}, {"0", 0}, {"7", 0}, {"-1", 0}, {"abc", 0}, {"1", 1}, {"6", 6}, {"6.4", 0}, {"5.5", 6}, {"2.5", 2}, {" 3x", 3},
    };
    for (const Case &c : cases) {
        modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QStringLiteral("PJWE"), QString::fromLatin1(c.text));
        EXPECT_EQ(modPrint::GetLabelPrintMode(), c.mode) << c.text;
    }
    // A user's value of the same name is not read.
    modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QStringLiteral("PJWE"), QStringLiteral("0"));
    modRegistry::SaveUserSettingValue(QStringLiteral("Company"), QStringLiteral("PJWE"), QStringLiteral("4"));
    EXPECT_EQ(modPrint::GetLabelPrintMode(), 0);
}

TEST(BarcodeInfo, sevenValuesWidenedWithTheirSign)
{
    // The seven values become four-byte integers, low byte first: -1 fills its four bytes with ff
    // and 28 is 1c. Comparing the whole struct, 28 bytes, also shows that there is no padding
    // between them.
    const jorvdraw::BarcodeInfoRecord r = modPrint::BarcodeInfo({3, -1, 0, 0, 0, 0, 28});
    const QByteArray bytes(reinterpret_cast<const char *>(&r), sizeof r);
    EXPECT_EQ(bytes, QByteArray::fromHex("03000000ffffffff00000000000000000000000000000000" "1c000000"));
}

// The values reach the engine and, through it, the drawing library with the next bar code.
TEST(BarcodeInfo, passedValuesAreTheEnginesForTheNextBarcode)
{
    auto printerSystem = std::make_shared<printers::FakePrinterSystem>();
    printerSystem->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    printerSystem->platformDefault = QStringLiteral("Office");
    // Replaces the printer system for the scope of this test, and has to be in place before
    // PrintStart looks for a printer.
    printers::ScopedPrinterSystem printerSet{printerSystem};
    codraw::Recorder recorder;
    jorvdraw::PrintStartRecord job;
    job.setFormFile(nalotest::sourcePath(QStringLiteral("platform/codraw/DUMMY.FED")));
    ASSERT_EQ(jorvdraw::PrintStart(&job, "bar"), 0);
    EXPECT_EQ(modPrint::PassBarcodeInfo({-1, 4, 4, 10, 10, 4, 20}), 0);
    const jorvdraw::EngineState state = jorvdraw::engineState();
    EXPECT_EQ(std::vector<int32_t>(state.barcodeInfo, state.barcodeInfo + 7),
              (std::vector<int32_t>{-1, 4, 4, 10, 10, 4, 20}));
    // Drops whatever starting the job and passing the values recorded, so that the first line left
    // comes from Barcode39.
    recorder.clear();
    jorvdraw::Barcode39(1, 0, 1000, 1000, 9000, 2000, "A1");
    // The job is closed before the checks. A failing ASSERT leaves the function at once and would
    // otherwise leave the job open for the next test.
    jorvdraw::PrintCancel();
    ASSERT_FALSE(recorder.lines().isEmpty());
    EXPECT_TRUE(recorder.lines().first().startsWith(QStringLiteral("CoSetBarInfo(-1, 4, 4, 10, 10, 4, 20)")))
        << recorder.lines().first().toStdString();
}
