#pragma once
// What the print pages and runs call of the print module: the data-field record that the drawing
// engine prints a slip or label from, the label-print mode, and the bar-code values handed to the
// engine. The text rules are in modPrintText.h.
#include "LabelRecord.h"
#include "modPrintText.h"
#include "nlDeliveryData.h"
#include "SUBMODULE/drawing/DrawRecords.h"
#include <array>

namespace Jorv_Printing::modPrint {

// Clears the record and fills it from the delivery for the kind (skDelivery, skDLabel, skDDUnity):
// texts cut to their widths, quantities, the prices the customer shows, the bar-code items, the
// print date, the seal image and the engine's two switches. Always true; an error reading the
// record or its customer (none set: NlError 91) reaches the caller with the record partly filled.
bool SetDatafieldRecord(qint32 Kind, nlDeliveryData &vData, jorvdraw::DatafieldRecord &Record);
// The same filling into the label printer's text image: texts cut to their widths in characters.
bool SetDatafieldRecord(qint32 Kind, nlDeliveryData &vData, LabelRecord &Record);

// SetDatafieldRecord, then, for a label, the quantity of its package and its number (counted
// from 1). With the customer's option 5 the label's quantity texts are filled as well.
bool SetLabelQuantityFields(qint32 Kind, nlDeliveryData &vData, jorvdraw::DatafieldRecord &Record,
                            qint32 PackageNo, const Decimal &PackageQuantity);
bool SetLabelQuantityFields(qint32 Kind, nlDeliveryData &vData, LabelRecord &Record, qint32 PackageNo,
                            const Decimal &PackageQuantity);

// The machine-wide label-print mode (value "PJWE" of section "Company"): 1 to 6, else 0.
qint32 GetLabelPrintMode();

// The seven bar-code values as the engine takes them, each widened with its sign.
jorvdraw::BarcodeInfoRecord BarcodeInfo(const std::array<qint16, 7> &values);

// Hands the seven values to the drawing engine, where they hold for every bar code it draws until
// the next hand-over or job start; returns the engine's result (always 0).
qint32 PassBarcodeInfo(const std::array<qint16, 7> &values);

}  // namespace Jorv_Printing::modPrint
