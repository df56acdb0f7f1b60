/*
 * Builds a single SQL statement from the options and runs it with the cut-off date as its one
 * bound value. NotInDustBox picks between DELETE and UPDATE, adType appends conditions on the
 * print dates, and an NlError raised while running it ends in a message box and false.
 */
#include "AutoDelete.h"

#include "TakeInContext.h"
#include "common/NlError.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_GetData {

bool AutoDeleteDeliveryData(TakeInContext &ctx, const QDate &today)
{
    const Establish &e = ctx.establish();
    if (!e.AutoDelete)
        return true;
    // Shipment dates are stored as date text, so the cut-off is the bound day at midnight.
    const QString cutoff = dao::toStoredDate(today.addDays(-qint64(e.adDays)));
    // The cut-off day itself is included: with adDays 30 and today 31 March, rows dated 1 March or
    // earlier match.
    QString sql = e.NotInDustBox ? QStringLiteral("DELETE FROM T_Delivery WHERE (InDustBox = 0) AND (F00039 <= ?)")
                                 : QStringLiteral("UPDATE T_Delivery SET InDustBox = -1 WHERE (InDustBox = 0) AND (F00039 <= ?)");
    switch (e.adType) {
    case 1:
        sql += QStringLiteral(" AND DateDeliveryPrint IS NOT NULL");
        break;
    case 2:
        sql += QStringLiteral(" AND DateDeliveryPrint IS NOT NULL AND DateLabelPrint IS NOT NULL");
        break;
    case 3:
        sql += QStringLiteral(" AND DateLabelPrint IS NOT NULL");
        break;
    default:
        break;
    }
    try {
        // Raised inside the try so that a missing database takes the same path as a failing
        // statement.
        if (!ctx.db())
            NlError::raiseRunTime(91, QStringLiteral("JORVGETD"));
        ctx.db()->execute(sql, {cutoff});
    } catch (const NlError &err) {
        vbmsg::MsgBox(err.description(), vbmsg::vbExclamation, QStringLiteral("自動削除処理..."));
        return false;
    }
    return true;
}

}  // namespace Jorv_GetData
