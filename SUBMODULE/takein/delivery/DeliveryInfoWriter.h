#pragma once
// The delivery-information writers: each record becomes one T_Delivery row, new or written over an
// existing row of the same delivery, in a transaction of its own (nested in the customer group's
// when one is open). The result is the number of rows written, 1 or 0; a failed record shows its
// message, counts in TakeInCounters(5) and leaves nothing behind.
#include "DeliveryInfoRecord.h"
#include "SUBMODULE/customer/nlCustom.h"

namespace Jorv_GetData {

class TakeInContext;

// Orderers whose 2G records carry F00034 (in field 6) and F00271 (in field 59).
inline constexpr char kOrdererCodeWithExtraItems[] = "502002";

qint32 PutDeliveryInfo1D(const DeliveryInfoRecord1D &record, const nlCustom &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutDeliveryInfo2F(const DeliveryInfoRecord2F &record, const nlCustom &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutDeliveryInfo2G(const DeliveryInfoRecord2G &record, const nlCustom &customer, bool OverWrite, TakeInContext &ctx);

}  // namespace Jorv_GetData
