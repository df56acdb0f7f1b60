/*
 * Turns one delivery into the flat field record behind a printed slip or label. The public
 * overloads differ only in the record type and lead to two templates: fillRecord clears and writes
 * the whole record, and fillLabelQuantity runs it and then overwrites the fields that belong to
 * one package. The customer's DeliveryOptional value steers decimals, the bar-code line flag and
 * the extra Tran fields, while the shared PrintingState supplies the seal switch and the
 * wide-remark option. The last functions read the machine's label mode and pass bar-code values to
 * the engine.
 */
#include "modPrint.h"
#include "common/ErrorHandling.h"
#include "LabelRecord.h"
#include "PrintingState.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include <QDate>

namespace Jorv_Printing::modPrint {

namespace {

using F = jorvdraw::Datafield;

// Turns a missing customer into error 91 that a caller can catch, instead of dereferencing a null
// pointer.
const nlCustom &customerOf(const nlDeliveryData &d)
{
    if (!d.Custom)
        NlError::raiseRunTime(91, QStringLiteral("modPrint"));
    return *d.Custom;
}

// With options 1 and 3 a quantity keeps its three places, 12.500; with any other it loses the
// trailing zeros and reads 12.5.
bool keepsDecimals(qint16 option) { return option == 1 || option == 3; }

void clearRecord(jorvdraw::DatafieldRecord &r) { jorvdraw::InitDatafield(&r); }
void clearRecord(LabelRecord &r) { r.clear(); }

// The label's own quantity texts of option 5, from the quantity text just written.
template <class R>
void writeTranQuantity(nlDeliveryData &d, R &r, const QString &quantity)
{
    // This changes the delivery itself: the text is stored there and then read back in two forms.
    // From "1,234.5" the printed field gets "1,234.5" and the bar-code field "1234.5".
    d.setTranOrderQTY(quantity);
    r.setFieldText(F::TranOrderQTYS, d.TranOrderQTYS(true));
    r.setFieldText(F::TranOrderQTYBar, d.TranOrderQTYS(false));
}

template <class R>
void writeTranTexts(const nlDeliveryData &d, R &r)
{
    // The flag of TranDateShipmentS means the bar-code form, so true goes with the Bar field here,
    // whereas true in TranOrderQTYS asks for commas and goes with the printed field.
    r.setFieldText(F::TranBikoS, RTrimBlanks(d.TranBikoS()));
    r.setFieldText(F::TranDateShipmentS, RTrimBlanks(d.TranDateShipmentS(false)));
    r.setFieldText(F::TranDateShipmentBar, RTrimBlanks(d.TranDateShipmentS(true)));
}

// A quantity of zero becomes the empty text unless decimals are kept, because TrimDecimalZeros
// returns nothing for 0.
QString quantityText(const Decimal &v, const QString &pattern, bool vDecimal)
{
    const QString s = vb::FormatNumber(v, pattern);
    return vDecimal ? s : TrimDecimalZeros(s, false);
}

// The one filler of both images of the record: the byte image the engine prints and the text image
// the label printer reads. Each cuts its texts to its own widths.
template <class R>
bool fillRecord(qint32 Kind, nlDeliveryData &vData, R &Record)
{
    // Clearing comes first because some fields below are written only under a condition; without
    // it a reused record would show the previous delivery's values there.
    clearRecord(Record);
    // Fetched after the clearing, so a delivery without a customer leaves an empty record behind
    // the error.
    const nlCustom &custom = customerOf(vData);
    const auto options = custom.PrintOption();
    const qint16 option = options->Original()->DeliveryOptional;
    const bool vDecimal = keepsDecimals(option);
    auto text = [&](F field, const QString &value) { Record.setFieldText(field, value); };

    text(F::CustomerName, RTrimBlanks(vData.CustomerName));
    text(F::PaymentKeyNo, RTrimBlanks(vData.PaymentKeyNo));
    // The delivery's own cut can end a text on a blank inside it, so the right end is trimmed
    // again after cutting.
    text(F::PlaceDeliveryS, RTrimBlanks(vData.PlaceDeliveryS(Kind)));
    text(F::PlaceDeliveryD, RTrimBlanks(vData.PlaceDeliveryD(Kind)));
    text(F::PurchaseChargeS, RTrimBlanks(vData.PurchaseChargeS(Kind)));
    text(F::DeliveryNo, RTrimBlanks(vData.DeliveryNo));
    text(F::ArticleCode, RTrimBlanks(vData.ArticleCode));
    text(F::ArticleNameS, RTrimBlanks(vData.ArticleNameS(Kind)));
    text(F::DateShipment, RTrimBlanks(vData.DateShipment().toString()));
    text(F::CustomerRemarksS, RTrimBlanks(vData.CustomerRemarksS(Kind)));
    text(F::CustomerRemarksD, RTrimBlanks(vData.CustomerRemarksD(Kind)));
    text(F::DateDeliveryAppointed, RTrimBlanks(vData.DateDeliveryAppointed().toString()));
    text(F::DateDeliveryPlan, RTrimBlanks(vData.DateDeliveryPlan().toString()));
    text(F::AmountOrderS, vData.AmountOrderS(vDecimal, true));
    text(F::AmountIndicateS, vData.AmountIndicateS(vDecimal, true));
    text(F::AmountDeliveryS, vData.AmountDeliveryS(vDecimal, true));
    text(F::Unit, RTrimBlanks(vData.Unit));
    text(F::MyRemarksS, RTrimBlanks(vData.MyRemarksS(Kind)));

    // Prices: by the order's price-display item when the customer follows it, else by its options.
    for (F f : {F::UnitPriceS, F::SubTotalS, F::TaxS, F::TotalS})
        text(f, QString());
    const auto delivery = options->Delivery();
    bool showPrice = delivery->UnitPrice(), showAmount = delivery->Amount(), showTax = delivery->Tax(),
         showTotal = delivery->Sum();
    // Following the order replaces all four switches at once. Class 3, for example, prints unit
    // price and amount but neither tax nor total, whatever the customer's own switches say; a
    // class outside 1 to 4 leaves those switches in force.
    if (delivery->FollowOrder()) {
        switch (vData.PriceShowClass) {
        case 1: showPrice = showAmount = showTax = showTotal = false; break;
        case 2: showPrice = showAmount = showTax = showTotal = true; break;
        case 3: showPrice = showAmount = true; showTax = showTotal = false; break;
        case 4: showPrice = true; showAmount = showTax = showTotal = false; break;
        default: break;
        }
    }
    // The four price fields were emptied above, so a switch that is off leaves its field blank.
    if (showPrice)
        text(F::UnitPriceS, vData.UnitPriceS());
    if (showAmount)
        text(F::SubTotalS, vData.SubTotalS());
    if (showTax)
        text(F::TaxS, vData.TaxS());
    if (showTotal)
        text(F::TotalS, vData.TotalS());
    // The currency stands only beside a printed unit price.
    text(F::CurrencyCode, Record.fieldText(F::UnitPriceS).isEmpty() ? QString() : TrimBlanks(vData.CurrencyCode));

    text(F::CustomerUseColumn, vData.CustomerUseColumn);
    text(F::AcceptQTY, LTrimBlanks(vData.AcceptQTY));
    text(F::InspectQTY, LTrimBlanks(vData.InspectQTY));
    text(F::BadQTY, LTrimBlanks(vData.BadQTY));
    text(F::TestClass, RTrimBlanks(vData.TestClass));
    text(F::BadDivision, RTrimBlanks(vData.BadDivision));
    text(F::MyName, RTrimBlanks(vData.MyName));
    // Option 3 both sets this flag and keeps the decimals; option 2 sets the flag only.
    Record.setFieldNumber(F::BarcodeLineOption, option == 2 || option == 3 ? 1 : 0);
    text(F::PaymentKeyNo1, RTrimBlanks(vData.PaymentKeyNo1));
    text(F::PaymentKeyNo2, RTrimBlanks(vData.PaymentKeyNo2));
    // No thousands commas here, unlike AmountDeliveryS above: 1250 is written as "1250", not
    // "1,250".
    text(F::BarcodeQuantity, vData.AmountDeliveryS(vDecimal, false));
    text(F::ArticleCode2, RTrimBlanks(vData.ArticleCode2));
    text(F::CustomBar, RTrimBlanks(vData.CustomBar));
    text(F::MyBar, RTrimBlanks(vData.MyBar));
    text(F::PrintDate, vb::FormatDate(QDateTime(QDate::currentDate(), QTime(0, 0)), QStringLiteral("yy-mm-dd")));

    // This kind is handled as one package, number 1 of 1, holding the whole delivered quantity, so
    // fillLabelQuantity adds nothing to it.
    if (Kind == skDDUnity) {
        text(F::PackageQuantity, vData.AmountDeliveryS(vDecimal, true));
        text(F::BarcodeQuantity2, vData.AmountDeliveryS(vDecimal, false));
        text(F::PackageSerial, QStringLiteral("1"));
        text(F::PackageNumber, QStringLiteral("1"));
        if (option == 5) {
            // The quantity is read back from the record, so the Tran fields start from the text as
            // the record holds it.
            writeTranQuantity(vData, Record, Record.fieldText(F::PackageQuantity));
            writeTranTexts(vData, Record);
        }
    } else if (Kind != skDelivery) {
        // Other label kinds get only the package count here, as setQuantity worked it out.
        // Quantity and serial differ from label to label and are added by fillLabelQuantity.
        text(F::PackageNumber, TrimBlanks(vb::FormatNumber(Decimal(vData.PackageNumber), QStringLiteral("#"))));
        if (option == 5)
            writeTranTexts(vData, Record);
    }

    // Blank text is not written, which leaves the field as clearRecord set it; other text goes in
    // untrimmed.
    if (!TrimBlanks(vData.VendorUsed).isEmpty())
        text(F::VendorUsed, vData.VendorUsed);
    const auto &state = PrintingState::shared();
    // The seal needs all three: an environment, its Stamp switch and the customer's delivery
    // setting. The second and third image paths do not depend on this.
    const bool stamp = state.environment && state.environment->Stamp() && delivery->Stamp;
    text(F::StampFilePath, stamp ? TrimBlanks(vData.StampFilePath) : QString());
    text(F::StampFilePath2, TrimBlanks(vData.StampFilePath2));
    text(F::StampFilePath3, TrimBlanks(vData.StampFilePath3));
    if (state.options.RemarkWide)
        Record.setFieldNumber(F::LabelLayoutOption, 10);
    return true;
}

template <class R>
bool fillLabelQuantity(qint32 Kind, nlDeliveryData &vData, R &Record, qint32 PackageNo,
                       const Decimal &PackageQuantity)
{
    // The full fill must run first, since it clears the record and would wipe the package fields
    // written below. It is repeated for every call, so each label starts from a fresh record.
    const bool filled = fillRecord(Kind, vData, Record);
    if (!filled || Kind == skDelivery || Kind == skDDUnity)
        return filled;
    const qint16 option = customerOf(vData).PrintOption()->Original()->DeliveryOptional;
    const bool vDecimal = keepsDecimals(option);
    // A package of 1250.5 gives "1,250.500" with option 1 and "1,250.5" with option 5; the
    // bar-code field below gets the same number without the comma.
    const QString quantity = quantityText(PackageQuantity, QStringLiteral("#,##0.000"), vDecimal);
    if (option == 5)
        writeTranQuantity(vData, Record, quantity);
    Record.setFieldText(F::PackageQuantity, quantity);
    Record.setFieldText(F::BarcodeQuantity2, quantityText(PackageQuantity, QStringLiteral("#0.000"), vDecimal));
    Record.setFieldText(F::PackageSerial, vb::FormatNumber(Decimal(PackageNo), QStringLiteral("#")));
    return filled;
}

}  // namespace

bool SetDatafieldRecord(qint32 Kind, nlDeliveryData &vData, jorvdraw::DatafieldRecord &Record)
{
    return fillRecord(Kind, vData, Record);
}

bool SetDatafieldRecord(qint32 Kind, nlDeliveryData &vData, LabelRecord &Record)
{
    return fillRecord(Kind, vData, Record);
}

bool SetLabelQuantityFields(qint32 Kind, nlDeliveryData &vData, jorvdraw::DatafieldRecord &Record,
                            qint32 PackageNo, const Decimal &PackageQuantity)
{
    return fillLabelQuantity(Kind, vData, Record, PackageNo, PackageQuantity);
}

bool SetLabelQuantityFields(qint32 Kind, nlDeliveryData &vData, LabelRecord &Record, qint32 PackageNo,
                            const Decimal &PackageQuantity)
{
    return fillLabelQuantity(Kind, vData, Record, PackageNo, PackageQuantity);
}

qint32 GetLabelPrintMode()
{
    // A setting that cannot be read is mode 0, as a missing one.
    qint32 result = 0;
    // An error inside leaves result at the 0 set before it.
    vb::resumeNext([&] {
        const Decimal mode = vb::ValDecimal(modRegistry::GetMachineSetting(QStringLiteral("Company"), QStringLiteral("PJWE"),
                                                                          QStringLiteral("0")));
        // The range is tested before rounding, and rounding goes half to even: 2.5 gives 2 and 5.5
        // gives 6, while 0.6 and 6.2 fail the test and give 0.
        if (mode >= Decimal(1) && mode <= Decimal(6))
            result = qint32(mode.roundedEven(0).toInt64Truncated());
    });
    return result;
}

jorvdraw::BarcodeInfoRecord BarcodeInfo(const std::array<qint16, 7> &values)
{
    // Value and values are matched by index, so the order of the seven numbers is part of the
    // contract with the engine.
    jorvdraw::BarcodeInfoRecord r;
    for (int i = 0; i < 7; ++i)
        r.Value[i] = values[std::size_t(i)];
    return r;
}

qint32 PassBarcodeInfo(const std::array<qint16, 7> &values)
{
    const jorvdraw::BarcodeInfoRecord record = BarcodeInfo(values);
    return jorvdraw::SetBarcodeInfo(&record);
}

}  // namespace Jorv_Printing::modPrint
