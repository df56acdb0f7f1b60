#pragma once
// The order-information writers: one procedure over the layouts of slip types 1D, 2E, 2F and 2G.
// A record becomes one T_Delivery row per filled delivery slot, all in one transaction.
#include "RecordItems.h"
#include "SUBMODULE/customer/nlCustom.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include <QByteArray>
#include <vector>

namespace Jorv_GetData {

struct OrderLayout {
    QString version;                 // "1D", "2E", ...
    QString title;                   // title of the failure message
    std::vector<RecordItem> items;   // the record's common items, in the order they are set
    int slotItemAt;                  // first slot item (26 bytes: due date 6, quantity 12, third item 8)
    int keyAt;                       // first delivery key (23 bytes)
    int codeAt;                      // first slot code (4 bytes)
    int ownCodeAt = 199, customerCodeAt = 224, nameAt = 169;
    int kanjiNameAt = 0;             // the Kanji article name for a registration; 0: none
    int kanjiNameWidth = 0;
};

// Writes the record's rows; the number of rows written (inserted and overwritten) once committed,
// 0 when every slot was a duplicate or the record failed (reported, counted in counter 5, rolled back).
qint32 writeOrderRecord(const OrderLayout &layout, const QByteArray &record, const nlCustomPtr &customer,
                        bool overWrite, TakeInContext &ctx);

// Items F00001 to F00030, the same in every order layout.
std::vector<RecordItem> orderHeaderItems();
// F00170_01 to F00196 from `at` (the first F00170_ element): the same run in every order layout.
void appendRepeatedItems(std::vector<RecordItem> &items, int at);

// Slip type 1D, 3009 bytes: the rows written.
const OrderLayout &orderLayout1D();
qint32 PutOrderInfo1D(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx);

}  // namespace Jorv_GetData
