#include "OrderWriter.h"
#include "ArticleLookup.h"
#include "DuplicateCheck.h"
#include "RecordWriting.h"
#include "TakeInValues.h"
#include "common/VbConv.h"
#include <QDateTime>

namespace Jorv_GetData {

namespace {

constexpr int SlotCount = 31;

dao::Database &databaseOf(TakeInContext &ctx)
{
    if (!ctx.db())
        NlError::raiseRunTime(91, QStringLiteral("JORVGETD"));
    return *ctx.db();
}

}  // namespace

qint32 writeOrderRecord(const OrderLayout &layout, const QByteArray &record, const nlCustomPtr &customer,
                        bool overWrite, TakeInContext &ctx)
{
    qint32 rows = 0;
    try {
        dao::Database &db = databaseOf(ctx);
        if (!customer)
            NlError::raiseRunTime(91, QStringLiteral("JORVGETD"));
        const CutRecord cut(record, layout.items);
        const QString ordererCode = trimmedText(cut.field(16, 12));
        const QString orderNumber = trimmedText(cut.field(48, 23));
        const QString ownCode = trimmedText(cut.field(layout.ownCodeAt, 25));
        const QString customerCode = trimmedText(cut.field(layout.customerCodeAt, 25));
        RecordTransaction transaction(db, ctx.SelectionCleared);
        try {
            for (int i = 1; i <= SlotCount; ++i) {
                const QString key = trimmedText(cut.field(layout.keyAt + 23 * (i - 1), 23));
                if (i > 1 && key.isEmpty())
                    break;
                QVariant found;
                if (!FindExistingDelivery(db, overWrite, ctx.establish().OverWriteMsg, ctx.OverwriteChoice,
                                          vb::CLng(customer->CustomID()), ordererCode, orderNumber, key, found)) {
                    ++ctx.TakeInCounters[2];
                    continue;
                }
                transaction.clearSelectionOnce();
                if (!found.isNull())
                    ++ctx.TakeInCounters[1];
                auto row = openDeliveryRow(db, found);
                row->setField(QStringLiteral("DatetakeIn"), QDateTime::currentDateTime());
                row->setField(QStringLiteral("IDCustomer"), customer->CustomID());
                row->setField(QStringLiteral("Version"), layout.version);
                for (size_t n = 0; n < layout.items.size(); ++n) {
                    const RecordItem &item = layout.items[n];
                    if (item.reading == ItemReading::OwnArticleCode)
                        row->setField(item.column, LookupArticle(ctx.articles(), ownCode, customerCode, ctx.CurrentArticle));
                    else
                        row->setField(item.column, readItem(cut.text(n), item));
                }
                // The slot's own items, the quantity and date options, the state columns.
                const int slot = layout.slotItemAt + 26 * (i - 1);
                const QVariant dueDate = ConvertYYMMDD(cut.field(slot, 6));
                const QVariant quantity = QVariant::fromValue(slotQuantity(cut.field(slot + 6, 12)));
                row->setField(QStringLiteral("F00031"), dueDate);
                row->setField(QStringLiteral("F00032"), quantity);
                row->setField(QStringLiteral("F00034"), trimmedText(cut.field(slot + 18, 8)));
                row->setField(QStringLiteral("QuantityType"), 1);
                const Establish &options = ctx.establish();
                if (options.SetAmount) {
                    row->setField(QStringLiteral("F00036"), quantity);
                    row->setField(QStringLiteral("Quantity"), quantity);
                }
                const Decimal standard = ctx.CurrentArticle.Quantity;
                const QVariant delivered = row->field(QStringLiteral("F00036"));
                if (standard > Decimal() && !delivered.isNull() && vb::CCur(delivered) > standard) {
                    row->setField(QStringLiteral("QuantityType"), 2);
                    row->setField(QStringLiteral("Quantity"), QVariant::fromValue(standard));
                }
                if (options.SetShipment)
                    row->setField(QStringLiteral("F00039"), dueDate);
                if (options.SetPayment)
                    row->setField(QStringLiteral("F00040"), dueDate);
                row->setField(QStringLiteral("F00159"), key);
                row->setField(QStringLiteral("F00179"), trimmedText(cut.field(layout.codeAt + 4 * (i - 1), 4)));
                row->setField(QStringLiteral("DateDeliveryPrint"), QVariant());
                row->setField(QStringLiteral("DateLabelPrint"), QVariant());
                row->setField(QStringLiteral("Selected"), true);
                row->update();
                ++rows;
                RegisterArticle(ctx.articles(), options.AutoArticle, ctx.CurrentArticle, customerCode, ownCode,
                                trimmedText(cut.field(layout.nameAt, 30)),
                                layout.kanjiNameAt ? trimmedText(cut.field(layout.kanjiNameAt, layout.kanjiNameWidth))
                                                   : QString());
            }
            transaction.commit();
        } catch (...) {
            transaction.rollback();
            throw;
        }
        ctx.TakeInCounters[0] += rows;
        return rows;
    } catch (const NlError &e) {
        showRecordFailure(e, layout.title);
    } catch (const std::exception &e) {
        showRecordFailure(NlError(5, QStringLiteral("JORVGETD"), QString::fromLocal8Bit(e.what())), layout.title);
    }
    ++ctx.TakeInCounters[5];
    return 0;
}

}  // namespace Jorv_GetData
