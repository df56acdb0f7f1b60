/*
 * Turns one slip record into T_Delivery rows, one for each delivery key that the duplicate check
 * lets through, with the byte places taken from the layout. Overwrite questions come first;
 * marking, checking, writing and the removal of replaced orders then share one transaction. Column
 * places are kept per thread and item values per record, so that later slots reuse them. The
 * context carries the current article from lookup to registration and collects the counters. A
 * failure undoes the record, is shown and counted, and gives 0.
 */
#include "OrderWriter.h"
#include "ArticleLookup.h"
#include "DuplicateCheck.h"
#include "RecordWriting.h"
#include "TakeInValues.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"
#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

namespace Jorv_GetData {

// Answers the IDData of the order's first live row by F00159, or Null when it has none. That row
// serves as template whatever its F00002 holds, while the mark goes to the "0502" rows alone; an
// order can therefore have a template and no marked row.
QVariant MarkOrdersReplaced(dao::Database &db, qint32 customerId, const QString &ordererCode,
                            const QString &orderNumber)
{
    // Old marks are cleared for every customer, because the DELETE that ends writeSlotRecord has
    // no customer condition either: a mark left over from elsewhere would take an unrelated row
    // with it.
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
        // Readers of the mark test for "<> 0" or true, so -1 counts as set.
        db.execute(QStringLiteral("UPDATE T_Delivery SET BeDelete = -1 WHERE IDCustomer = ? AND InDustBox = 0 "
                                  "AND F00002 = ? AND F00004 = ? AND F00007 = ?"),
                   {customerId, QStringLiteral("0502"), ordererCode, orderNumber});
        return templateId;
    } catch (const NlError &e) {
        tellClerk(e.description() + u'(' + QString::number(e.number()) + u')', vbmsg::vbExclamation,
                  QStringLiteral("取り込み - 重複ﾁｪｯｸ(0703)"));
        // Passed on after the message, so that writeSlotRecord rolls back and counts the record as
        // failed.
        throw;
    }
}

namespace {

// Slot items, delivery keys and slot codes are three separate runs of this many entries, 26, 23
// and 4 bytes wide.
constexpr int SlotCount = 31;

// The places of the columns a slot's row sets.
struct SlotColumns {
    // Names are resolved once here, and the slot loop then works with numbers. `items` runs
    // parallel to layout.items: entry n of one belongs to entry n of the other, so neither may be
    // reordered alone.
    SlotColumns(const DeliveryColumns &columns, const SlotRecordLayout &layout)
    {
        const auto at = [&](const char *name) { return columns.indexOf(QString::fromLatin1(name)); };
        datetakeIn = at("DatetakeIn");
        idCustomer = at("IDCustomer");
        version = at("Version");
        dueDate = at("F00031");
        ordered = at("F00032");
        instructedDate = at("F00033");
        slotCode8 = at("F00034");
        delivered = at("F00036");
        packages = at("F00038");
        shipmentDate = at("F00039");
        paymentDate = at("F00040");
        quantityType = at("QuantityType");
        quantity = at("Quantity");
        deliveryKey = at("F00159");
        slotCode = at("F00179");
        dateDeliveryPrint = at("DateDeliveryPrint");
        dateLabelPrint = at("DateLabelPrint");
        selected = at("Selected");
        beDelete = at("BeDelete");
        items.reserve(layout.items.size());
        for (const RecordItem &item : layout.items)
            items.push_back(columns.indexOf(item.column));
    }
    int datetakeIn, idCustomer, version, dueDate, ordered, instructedDate, slotCode8, delivered, packages,
        shipmentDate, paymentDate, quantityType, quantity, deliveryKey, slotCode, dateDeliveryPrint, dateLabelPrint,
        selected, beDelete;
    std::vector<int> items;   // the place of each item's column
};

// The places for a layout over a connection's columns, found at its first record.
const SlotColumns &slotColumns(const std::shared_ptr<const DeliveryColumns> &columns, const SlotRecordLayout &layout)
{
    struct Known {
        std::shared_ptr<const DeliveryColumns> columns;   // kept, so that its address names no other
        const SlotRecordLayout *layout;
        SlotColumns places;
    };
    // Per thread, so no lock is needed. The entries sit behind pointers because references to
    // their places are handed out, and these must survive the growth of the vector.
    thread_local std::vector<std::unique_ptr<Known>> known;
    for (const auto &k : known)
        if (k->columns == columns && k->layout == &layout)
            return k->places;
    // All entries belong to the same columns object; another one empties the cache. A reference
    // from an earlier call is then dead, so it must not be kept beyond the record.
    if (!known.empty() && known.front()->columns != columns)
        known.clear();
    known.push_back(std::make_unique<Known>(Known{columns, &layout, SlotColumns(*columns, layout)}));
    return known.back()->places;
}

// The template row's columns but IDData, each with its place, in their stored form.
std::vector<std::pair<int, QVariant>> templateValues(dao::Database &db, const DeliveryColumns &columns,
                                                     const QVariant &templateId)
{
    std::vector<std::pair<int, QVariant>> values;
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"), dao::RecordsetType::Snapshot,
                               {templateId});
    // An empty result makes the caller skip copyTemplate, as if the order had no rows.
    if (rs->eof())
        return values;
    for (int i = 0; i < rs->fieldCount(); ++i) {
        const QString name = rs->fieldName(i);
        // The new row must not carry the template's own key.
        if (name.compare(QLatin1String("IDData"), Qt::CaseInsensitive) == 0)
            continue;
        const int at = columns.indexOf(name);
        values.emplace_back(at, at >= 0 ? columns.stored(at, rs->field(i)) : rs->field(i));
    }
    return values;
}

// A new instruction row takes the template's columns, its slot columns emptied.
void copyTemplate(DeliveryRow &row, const std::vector<std::pair<int, QVariant>> &values, const SlotColumns &c)
{
    // Runs before the record's items are set, so that these replace the template's values and
    // columns the instruction does not carry keep them.
    for (const auto &[at, value] : values)
        row.setStored(at, value);
    // What belongs to the template's slot must not pass to another one. The shipment and payment
    // dates in particular are set later only if their options are on.
    for (int at : {c.dueDate, c.instructedDate, c.shipmentDate, c.paymentDate})
        row.set(at, QVariant());
    for (int at : {c.ordered, c.delivered, c.packages})
        row.set(at, 0);
    for (int at : {c.slotCode8, c.deliveryKey, c.slotCode})
        row.set(at, QStringLiteral(""));
}

}  // namespace

// Gives the number of rows written. NlError and std::exception do not leave this function: they
// end in a message, a count in TakeInCounters[5] and the result 0, which also comes back when
// every slot was a duplicate.
qint32 writeSlotRecord(const SlotRecordLayout &layout, const QByteArray &record, const nlCustomPtr &customer,
                       bool overWrite, TakeInContext &ctx)
{
    qint32 rows = 0;
    try {
        // Raised as an ordinary error, so that a missing database or customer ends as a failed
        // record like the rest.
        if (!ctx.db() || !customer)
            NlError::raiseRunTime(91, QStringLiteral("JORVGETD"));
        dao::Database &db = *ctx.db();
        const CutRecordItems cut(record, layout.items);
        const qint32 customerId = vb::CLng(customer->CustomID());
        // Places 16 and 48 are literals because F00004 and F00007 lie there in every layout. The
        // texts are trimmed since the duplicate check compares them as given.
        const QString ordererCode = trimmedText(cut.field(16, 12));
        const QString orderNumber = trimmedText(cut.field(48, 23));
        const QString ownCode = trimmedText(cut.field(layout.ownCodeAt, 25));
        const QString customerCode = trimmedText(cut.field(layout.customerCodeAt, 25));
        const QString articleName = trimmedText(cut.field(layout.nameAt, 30));
        const QString kanjiName = layout.kanjiNameAt ? trimmedText(cut.field(layout.kanjiNameAt, layout.kanjiNameWidth))
                                                     : QString();
        QStringList keys;
        // Slot 1 counts even with a blank key, so each record has at least one slot. After it the
        // first blank key ends the list: A, blank, C gives just A. Slot 3 of order layout 1D has
        // its key at 1554 + 46 = 1600.
        for (int i = 1; i <= SlotCount; ++i) {
            const QString key = trimmedText(cut.field(layout.keyAt + 23 * (i - 1), 23));
            if (i > 1 && key.isEmpty())
                break;
            keys << key;
        }
        const AskedOverwrites answers = askOverwriteFirst(db, overWrite, ctx.establish().OverWriteMsg, ctx.OverwriteChoice,
                                                           customerId, ordererCode, orderNumber, keys,
                                                           ctx.outsideTransactions);
        // Opened after the questions, so no answer is awaited while it holds the database.
        RecordTransaction transaction(db, ctx.SelectionCleared);
        try {
            // The table's columns are looked at once the record is about to write rows, after the
            // statements that come first (marks, duplicate check), so that a failure shows where it did.
            struct Writing {
                std::shared_ptr<const DeliveryColumns> columns;
                const SlotColumns *places;
                DeliveryRow row;
            };
            std::optional<Writing> writing;
            const auto startWriting = [&]() -> Writing & {
                if (!writing) {
                    std::shared_ptr<const DeliveryColumns> columns = DeliveryColumns::of(db);
                    writing.emplace(Writing{columns, &slotColumns(columns, layout), DeliveryRow(*columns)});
                }
                return *writing;
            };
            // Must come before the slots. The marks let FindExistingDelivery hand back an order
            // row for rewriting even without overWrite, and the template has to be read before a
            // slot may write over that very row.
            std::vector<std::pair<int, QVariant>> templateRow;
            if (layout.instruction) {
                const QVariant templateId = MarkOrdersReplaced(db, customerId, ordererCode, orderNumber);
                if (!templateId.isNull())
                    templateRow = templateValues(db, *startWriting().columns, templateId);
            }
            // The record's items are the same in every slot: each is read and put in its column's
            // stored form once, when first written.
            std::vector<std::optional<QVariant>> itemValues(layout.items.size());
            // Uses `writing`, so it may be called only after startWriting. A negative place means
            // there is no column to take the form from, and the value stays as it is.
            const auto inForm = [&](int at, const QVariant &value) {
                return at >= 0 ? writing->columns->stored(at, value) : value;
            };
            QDateTime takenAt;
            QVariant takenAtText;
            for (int i = 1; i <= keys.size(); ++i) {
                const QString &key = keys[i - 1];
                QVariant found;
                // A skipped slot does not end the record; the later keys are still checked and
                // written.
                if (!FindExistingDelivery(db, overWrite, ctx.establish().OverWriteMsg, ctx.OverwriteChoice, customerId,
                                          ordererCode, orderNumber, key, found, &answers)) {
                    ++ctx.TakeInCounters[2];
                    continue;
                }
                transaction.clearSelectionOnce();
                Writing &w = startWriting();
                const SlotColumns &c = *w.places;
                DeliveryRow &row = w.row;
                // What the row holds before it is written: a row written over its stored delivered
                // quantity (the row must still be there), a new row the column's Null.
                QVariant storedDelivered;
                // The delivered quantity is read from the stored row because the record itself may
                // not set it, yet the package comparison below needs it.
                if (!found.isNull()) {
                    ++ctx.TakeInCounters[1];
                    storedDelivered = storedDeliveryValue(db, found, QStringLiteral("F00036"));
                }
                // The same row object serves all slots; without this, a value set for one slot,
                // such as a quantity of 50 per package, could reach the next.
                row.clear();
                // A row written over keeps its own values in the columns the record does not set,
                // so only a new one takes the template.
                if (found.isNull() && !templateRow.empty())
                    copyTemplate(row, templateRow, c);
                // The take-in time changes once a second: its stored text is made once for it.
                const QDateTime now = takeInTime();
                if (now != takenAt) {
                    takenAt = now;
                    takenAtText = inForm(c.datetakeIn, now);
                }
                row.setStored(c.datetakeIn, takenAtText);
                row.set(c.idCustomer, customer->CustomID());
                row.set(c.version, layout.version);
                // The own article code is looked up anew for each slot and not kept like the other
                // items: the registration after slot 1 may have added the code, and the lookup
                // also renews CurrentArticle for the quantity and registration steps below.
                for (size_t n = 0; n < layout.items.size(); ++n) {
                    const RecordItem &item = layout.items[n];
                    if (item.reading == ItemReading::OwnArticleCode)
                        row.set(c.items[n], LookupArticle(ctx.articles(), ownCode, customerCode, ctx.CurrentArticle));
                    else {
                        std::optional<QVariant> &value = itemValues[n];
                        if (!value)
                            value = inForm(c.items[n], item.reading == ItemReading::Date
                                                           ? dateTimeOf(readItem(cut.text(n), item))
                                                           : readItem(cut.text(n), item));
                        row.setStored(c.items[n], *value);
                    }
                }
                // The slot's own items; the due date goes to up to four date columns.
                const int slot = layout.slotItemAt + 26 * (i - 1);
                QVariant quantity, dueDate;
                // A slot's 26 bytes are ordered differently: an instruction has quantity (12),
                // date (6), code (8), an order has date, quantity, code. Slot 3 of an order starts
                // at 271 + 52 = 323, with its date at 323, quantity at 329 and code at 341.
                if (layout.instruction) {
                    quantity = QVariant::fromValue(slotQuantity(cut.field(slot, 12)));
                    dueDate = inForm(c.dueDate, dateTimeOf(ConvertYYMMDD(cut.field(slot + 12, 6))));
                    row.set(c.ordered, quantity);
                    row.set(c.instructedDate, dueDate);
                    row.set(c.slotCode8, trimmedText(cut.field(slot + 18, 8)));
                    row.set(c.dueDate, dueDate);
                } else {
                    dueDate = inForm(c.dueDate, dateTimeOf(ConvertYYMMDD(cut.field(slot, 6))));
                    quantity = QVariant::fromValue(slotQuantity(cut.field(slot + 6, 12)));
                    row.set(c.dueDate, dueDate);
                    row.set(c.ordered, quantity);
                    row.set(c.slotCode8, trimmedText(cut.field(slot + 18, 8)));
                }
                // The quantity and date options, with the article's standard quantity per package.
                row.set(c.quantityType, 1);
                const Establish &options = ctx.establish();
                // With the option off, neither column is set here: a row written over keeps its
                // delivered quantity.
                if (options.SetAmount) {
                    row.set(c.delivered, quantity);
                    row.set(c.quantity, quantity);
                }
                const Decimal standard = ctx.CurrentArticle.Quantity;
                // The value this row is about to store goes before the one already in the table; a
                // new order row without SetAmount has neither and stays at type 1.
                const QVariant delivered = c.delivered >= 0 && row.isSet(c.delivered) ? row.value(c.delivered)
                                                                                       : storedDelivered;
                // With a standard of 50, a delivered quantity of 120 gives type 2 and Quantity 50,
                // replacing the 120 that SetAmount put there. Exactly 50 stays at type 1, as does
                // any quantity when the standard is 0.
                if (standard > Decimal() && !delivered.isNull() && vb::CCur(delivered) > standard) {
                    row.set(c.quantityType, 2);
                    row.set(c.quantity, QVariant::fromValue(standard));
                }
                if (options.SetShipment)
                    row.set(c.shipmentDate, dueDate);
                if (options.SetPayment)
                    row.set(c.paymentDate, dueDate);
                row.set(c.deliveryKey, key);
                row.set(c.slotCode, trimmedText(cut.field(layout.codeAt + 4 * (i - 1), 4)));
                // Emptied also on a row written over, whose earlier print dates do not apply to
                // the new contents.
                row.set(c.dateDeliveryPrint, QVariant());
                row.set(c.dateLabelPrint, QVariant());
                row.set(c.selected, true);
                // Needed for both kinds of row: one taken over from an order still has its mark,
                // and a new one may have copied it from the template, which was read after the
                // marking. Either would fall to the DELETE below.
                if (layout.instruction)
                    row.set(c.beDelete, false);
                row.write(db, found);
                ++rows;
                // Follows the write, and does nothing if this slot's lookup found the article.
                RegisterArticle(ctx.articles(), options.AutoArticle, ctx.CurrentArticle, customerCode, ownCode,
                                articleName, kanjiName);
            }
            // Needs no condition on the order, since MarkOrdersReplaced cleared all other marks
            // within this transaction.
            if (layout.instruction) {
                // The order rows that no slot took up.
                db.execute(QStringLiteral("DELETE FROM T_Delivery WHERE BeDelete <> 0"));
            }
            transaction.commit();
        } catch (...) {
            // Takes back the marks along with the rows, so that a failed instruction leaves the
            // stored orders as they were.
            transaction.rollback();
            throw;
        }
        // Added after the commit, so rows that were rolled back do not enter this counter.
        ctx.TakeInCounters[0] += rows;
        return rows;
    } catch (const NlError &e) {
        showRecordFailure(e, layout.title);
    } catch (const std::exception &e) {
        // Wrapped as an NlError so that both kinds of failure are shown the same way, under the
        // layout's title.
        showRecordFailure(NlError(5, QStringLiteral("JORVGETD"), QString::fromLocal8Bit(e.what())), layout.title);
    }
    // Reached from the handlers alone, as success has already returned; the rows counted before
    // the failure are dropped.
    ++ctx.TakeInCounters[5];
    return 0;
}

}  // namespace Jorv_GetData
