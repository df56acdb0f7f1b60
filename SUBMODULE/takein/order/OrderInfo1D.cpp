// The order-information record of slip type 1D (3009 bytes) and its writer.
#include "OrderWriter.h"

namespace Jorv_GetData {

namespace {

using R = ItemReading;

// Places count bytes from 1, and each gap is a run of 31 entries that writeSlotRecord reads
// itself: 271 + 31 * 26 = 1077, where F00055 begins, and 1554 + 31 * 23 = 2267, where F00160
// begins.
std::vector<RecordItem> items1D()
{
    std::vector<RecordItem> items = orderHeaderItems();
    const std::vector<RecordItem> middle = {
        // 271: the 31 slot items
        {1077, 100, "F00055", R::RightTrimmed}, {1177, 30, "F00056", R::RightTrimmed},
        {1207, 1, "F00057", R::Trimmed},     {1208, 1, "F00059", R::Trimmed}, {1209, 10, "F00060", R::Currency},
        {1219, 10, "F00061", R::Currency},   {1229, 1, "F00082", R::Trimmed}, {1230, 20, "F00151", R::Trimmed},
        {1250, 6, "F00152", R::Trimmed},     {1256, 100, "F00153", R::Trimmed}, {1356, 100, "F00154", R::Trimmed},
        {1456, 30, "F00155", R::Trimmed},    {1486, 25, "F00156", R::Trimmed}, {1511, 23, "F00157", R::Trimmed},
        {1534, 20, "F00158", R::Trimmed},
        // 1554: the 31 delivery keys
        {2267, 20, "F00160", R::Trimmed},    {2287, 23, "F00161", R::Trimmed}, {2310, 50, "F00162", R::RightTrimmed},
        {2360, 1, "F00166", R::Trimmed},     {2361, 2, "F00167", R::Trimmed}, {2363, 23, "F00168", R::Trimmed},
        {2386, 1, "F00169", R::Trimmed},
    };
    items.insert(items.end(), middle.begin(), middle.end());
    // F00169 takes byte 2386, so the shared block starts at 2387; its 623 bytes end at 3009, the
    // record's length.
    appendRepeatedItems(items, 2387);
    return items;
}

}  // namespace

const SlotRecordLayout &orderLayout1D()
{
    // One object for the whole run: slotColumns recognises a layout by its address. The last three
    // places must match F00023, F00024 and F00022 of orderHeaderItems.
    static const SlotRecordLayout layout{QStringLiteral("1D"), QStringLiteral("取り込み - 注文情報(1D)の書き込み"),
                                         items1D(), false, 271, 1554, 2487, 199, 224, 169};
    return layout;
}

// Hands back the number of rows, so three new delivery keys give 3.
qint32 PutOrderInfo1D(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx)
{
    return writeSlotRecord(orderLayout1D(), record, customer, OverWrite, ctx);
}

namespace {
// Ties the record kind to its writer, which nothing else here refers to.
const WriterRegistration registration1D(RecordKind::OrderInfo1D, &PutOrderInfo1D);
}

}  // namespace Jorv_GetData
