#include "OrderWriter.h"
#include "ArticleLookup.h"
#include "DuplicateCheck.h"
#include "RecordWriting.h"
#include "TakeInValues.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"
#include <QDateTime>
#include <optional>

namespace Jorv_GetData {

QVariant MarkOrdersReplaced(dao::Database &db, qint32 customerId, const QString &ordererCode,
                            const QString &orderNumber)
{
    try {
        // Written "<> 0" so that the partial index of the marked rows serves them.
        db.execute(QStringLiteral("UPDATE T_Delivery SET BeDelete = 0 WHERE BeDelete <> 0"));
        auto rs = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery WHERE IDCustomer = ? AND InDustBox = 0 "
                                                  "AND F00004 = ? AND F00007 = ? ORDER BY F00159, IDData"),
                                   dao::RecordsetType::Snapshot, {customerId, ordererCode, orderNumber});
        if (rs->eof())
            return QVariant();
        const QVariant templateId = rs->field(0);
        rs->close();
        db.execute(QStringLiteral("UPDATE T_Delivery SET BeDelete = -1 WHERE IDCustomer = ? AND InDustBox = 0 "
                                  "AND F00002 = ? AND F00004 = ? AND F00007 = ?"),
                   {customerId, QStringLiteral("0502"), ordererCode, orderNumber});
        return templateId;
    } catch (const NlError &e) {
        vbmsg::MsgBox(e.description() + u'(' + QString::number(e.number()) + u')', vbmsg::vbExclamation,
                      QStringLiteral("取り込み - 重複ﾁｪｯｸ(0703)"));
        throw;
    }
}

namespace {

constexpr int SlotCount = 31;

// A new instruction row takes the template's columns, its slot columns emptied.
void copyTemplate(dao::Recordset &row, const dao::Recordset &source, const QStringList &columns)
{
    for (const QString &column : columns)
        if (column.compare(QLatin1String("IDData"), Qt::CaseInsensitive) != 0)
            row.setField(column, source.field(column));
    for (const char *column : {"F00031", "F00033", "F00039", "F00040"})
        row.setField(QString::fromLatin1(column), QVariant());
    for (const char *column : {"F00032", "F00036", "F00038"})
        row.setField(QString::fromLatin1(column), 0);
    for (const char *column : {"F00034", "F00159", "F00179"})
        row.setField(QString::fromLatin1(column), QStringLiteral(""));
}

}  // namespace

qint32 writeSlotRecord(const SlotRecordLayout &layout, const QByteArray &record, const nlCustomPtr &customer,
                       bool overWrite, TakeInContext &ctx)
{
    qint32 rows = 0;
    try {
        if (!ctx.db() || !customer)
            NlError::raiseRunTime(91, QStringLiteral("JORVGETD"));
        dao::Database &db = *ctx.db();
        const CutRecordItems cut(record, layout.items);
        const qint32 customerId = vb::CLng(customer->CustomID());
        const QString ordererCode = trimmedText(cut.field(16, 12));
        const QString orderNumber = trimmedText(cut.field(48, 23));
        const QString ownCode = trimmedText(cut.field(layout.ownCodeAt, 25));
        const QString customerCode = trimmedText(cut.field(layout.customerCodeAt, 25));
        RecordTransaction transaction(db, ctx.SelectionCleared);
        try {
            dao::RecordsetPtr templateRow;
            QStringList columns;
            if (layout.instruction) {
                const QVariant templateId = MarkOrdersReplaced(db, customerId, ordererCode, orderNumber);
                if (!templateId.isNull()) {
                    templateRow = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"),
                                                   dao::RecordsetType::Snapshot, {templateId});
                    columns = db.fieldNames(QStringLiteral("T_Delivery"));
                }
            }
            // The record's items are the same in every slot: each is read once, when first written.
            std::vector<std::optional<QVariant>> itemValues(layout.items.size());
            // The record's new rows are added through one recordset; a row written over is opened by itself.
            dao::RecordsetPtr newRows, overwritten;
            for (int i = 1; i <= SlotCount; ++i) {
                const QString key = trimmedText(cut.field(layout.keyAt + 23 * (i - 1), 23));
                if (i > 1 && key.isEmpty())
                    break;
                QVariant found;
                if (!FindExistingDelivery(db, overWrite, ctx.establish().OverWriteMsg, ctx.OverwriteChoice, customerId,
                                          ordererCode, orderNumber, key, found)) {
                    ++ctx.TakeInCounters[2];
                    continue;
                }
                transaction.clearSelectionOnce();
                if (!found.isNull())
                    ++ctx.TakeInCounters[1];
                dao::Recordset *row = nullptr;
                if (!found.isNull()) {
                    overwritten = openDeliveryRow(db, found);
                    row = overwritten.get();
                } else {
                    if (newRows)
                        newRows->addNew();
                    else
                        newRows = openDeliveryRow(db, found);
                    row = newRows.get();
                }
                if (found.isNull() && templateRow && !templateRow->eof())
                    copyTemplate(*row, *templateRow, columns);
                row->setField(QStringLiteral("DatetakeIn"), takeInTime());
                row->setField(QStringLiteral("IDCustomer"), customer->CustomID());
                row->setField(QStringLiteral("Version"), layout.version);
                for (size_t n = 0; n < layout.items.size(); ++n) {
                    const RecordItem &item = layout.items[n];
                    if (item.reading == ItemReading::OwnArticleCode)
                        row->setField(item.column, LookupArticle(ctx.articles(), ownCode, customerCode, ctx.CurrentArticle));
                    else {
                        std::optional<QVariant> &value = itemValues[n];
                        if (!value)
                            value = item.reading == ItemReading::Date ? dateTimeOf(readItem(cut.text(n), item))
                                                                      : readItem(cut.text(n), item);
                        row->setField(item.column, *value);
                    }
                }
                // The slot's own items.
                const int slot = layout.slotItemAt + 26 * (i - 1);
                QVariant quantity, dueDate;
                if (layout.instruction) {
                    quantity = QVariant::fromValue(slotQuantity(cut.field(slot, 12)));
                    dueDate = dateTimeOf(ConvertYYMMDD(cut.field(slot + 12, 6)));
                    row->setField(QStringLiteral("F00032"), quantity);
                    row->setField(QStringLiteral("F00033"), dueDate);
                    row->setField(QStringLiteral("F00034"), trimmedText(cut.field(slot + 18, 8)));
                    row->setField(QStringLiteral("F00031"), dueDate);
                } else {
                    dueDate = dateTimeOf(ConvertYYMMDD(cut.field(slot, 6)));
                    quantity = QVariant::fromValue(slotQuantity(cut.field(slot + 6, 12)));
                    row->setField(QStringLiteral("F00031"), dueDate);
                    row->setField(QStringLiteral("F00032"), quantity);
                    row->setField(QStringLiteral("F00034"), trimmedText(cut.field(slot + 18, 8)));
                }
                // The quantity and date options, with the article's standard quantity per package.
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
                if (layout.instruction)
                    row->setField(QStringLiteral("BeDelete"), false);
                row->update();
                ++rows;
                RegisterArticle(ctx.articles(), options.AutoArticle, ctx.CurrentArticle, customerCode, ownCode,
                                trimmedText(cut.field(layout.nameAt, 30)),
                                layout.kanjiNameAt ? trimmedText(cut.field(layout.kanjiNameAt, layout.kanjiNameWidth))
                                                   : QString());
            }
            if (layout.instruction) {
                templateRow.reset();
                // The order rows that no slot took up.
                db.execute(QStringLiteral("DELETE FROM T_Delivery WHERE BeDelete <> 0"));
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
