#pragma once
// The order-information writers (slip types 1D, 2E, 2F, 2G) and the delivery-instruction writers
// (1D, 2E): one procedure over their layouts. A record becomes one T_Delivery row per filled delivery
// slot, all in one transaction. An instruction also replaces the rows of the order it names: slots
// whose delivery key an order row carries rewrite that row, the other slots become rows built from
// the order's template row, and the order rows no slot took up are deleted.
#include "RecordItems.h"
#include "SUBMODULE/customer/nlCustom.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "platform/database/Dao.h"
#include <QByteArray>
#include <vector>

namespace Jorv_GetData {

struct SlotRecordLayout {
    QString version;                 // "1D", "2E", ...
    QString title;                   // title of the failure message
    std::vector<RecordItem> items;   // the record's common items, in the order they are set
    bool instruction = false;        // a delivery instruction: slot item quantity 12, date 6, code 8
                                     // (an order: due date 6, quantity 12, third item 8)
    int slotItemAt = 0;              // first slot item (26 bytes)
    int keyAt = 0;                   // first delivery key (23 bytes)
    int codeAt = 0;                  // first slot code (4 bytes)
    int ownCodeAt = 0, customerCodeAt = 0, nameAt = 0;   // article codes and name (25, 25, 30 bytes)
    int kanjiNameAt = 0;             // the Kanji article name for a registration; 0: none
    int kanjiNameWidth = 0;
};

// Writes the record's rows; the number of rows written (inserted and overwritten) once committed,
// 0 when every slot was a duplicate or the record failed (reported, counted in counter 5, rolled back).
qint32 writeSlotRecord(const SlotRecordLayout &layout, const QByteArray &record, const nlCustomPtr &customer,
                       bool overWrite, TakeInContext &ctx);

// Clears every replacement mark, marks the customer's "0502" rows of the order outside the dust box
// (BeDelete) and returns the IDData of the order's template row: its row with the lowest delivery
// key (ties by IDData), of any kind; Null when the order has no row outside the dust box.
// A failure is shown ("取り込み - 重複ﾁｪｯｸ(0703)") and raised again, so the instruction fails whole.
QVariant MarkOrdersReplaced(dao::Database &db, qint32 customerId, const QString &ordererCode,
                            const QString &orderNumber);

// Items F00001 to F00030, the same in every order layout.
std::vector<RecordItem> orderHeaderItems();
// F00170_01 to F00196 from `at` (the first F00170_ element): the same run in every order layout.
void appendRepeatedItems(std::vector<RecordItem> &items, int at);

// The writers the driver calls. Order 1D (3009 bytes) and instruction 1D (2381 bytes) answer the rows
// written; the others 1 when a row was written, else 0.
const SlotRecordLayout &orderLayout1D();
const SlotRecordLayout &orderLayout2E();
const SlotRecordLayout &orderLayout2F();
const SlotRecordLayout &orderLayout2G();
const SlotRecordLayout &instructionLayout1D();
const SlotRecordLayout &instructionLayout2E();
qint32 PutOrderInfo1D(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutOrderInfo2E(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutOrderInfo2F(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutOrderInfo2G(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutInstructionInfo1D(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);
qint32 PutInstructionInfo2E(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);

}  // namespace Jorv_GetData
