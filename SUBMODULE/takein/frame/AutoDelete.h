#pragma once
// Automatic deletion of old delivery data before a take-in run: rows outside the dust box whose
// shipment date lies adDays or more back (optionally only those already printed) are moved to the
// dust box, or deleted when NotInDustBox is on. One statement on the open database.
#include <QDate>

namespace Jorv_GetData {

class TakeInContext;

// True when nothing had to be done or the statement succeeded; False when it failed (the user has
// then been told). today is the day the age is counted from.
bool AutoDeleteDeliveryData(TakeInContext &ctx, const QDate &today = QDate::currentDate());

}  // namespace Jorv_GetData
