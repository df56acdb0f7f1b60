// The order-information records of slip types 2E (4066 bytes), 2F (4146) and 2G (4169) and their
// writers. 2F is 2E with the foreign-currency items appended; 2G holds 23 unread characters after
// F00061, which puts every later item 23 bytes further. The Kanji items F00260 to F00280 are cut
// by their bytes, two a character.
#include "OrderWriter.h"

namespace Jorv_GetData {

namespace {

using R = ItemReading;

// The places are written for shift 0. With shift 23, F00082 moves from 1229 to 1252, while the
// items up to F00061 stay where they are. F00152 is eight bytes wide here against six in 1D, so
// even without a shift everything from F00153 on lies two bytes further than in 1D.
std::vector<RecordItem> itemsOrder2(int shift, bool foreignCurrency)
{
    const int s = shift;
    std::vector<RecordItem> items = orderHeaderItems();
    const std::vector<RecordItem> middle = {
        {1077, 100, "F00055", R::RightTrimmed}, {1177, 30, "F00056", R::RightTrimmed},
        {1207, 1, "F00057", R::Trimmed},        {1208, 1, "F00059", R::Trimmed},
        {1209, 10, "F00060", R::Currency},      {1219, 10, "F00061", R::Currency},
        // 1229: 23 characters of slip type 2G that no column receives
        {1229 + s, 1, "F00082", R::Trimmed},    {1230 + s, 20, "F00151", R::Trimmed},
        {1250 + s, 8, "F00152", R::Trimmed},    {1258 + s, 100, "F00153", R::Trimmed},
        {1358 + s, 100, "F00154", R::Trimmed},  {1458 + s, 30, "F00155", R::Trimmed},
        {1488 + s, 25, "F00156", R::Trimmed},   {1513 + s, 23, "F00157", R::Trimmed},
        {1536 + s, 20, "F00158", R::Trimmed},
        // 1556: the 31 delivery keys
        {2269 + s, 20, "F00160", R::Trimmed},   {2289 + s, 23, "F00161", R::Trimmed},
        {2312 + s, 50, "F00162", R::RightTrimmed}, {2362 + s, 1, "F00166", R::Trimmed},
        {2363 + s, 2, "F00167", R::Trimmed},    {2365 + s, 23, "F00168", R::Trimmed},
        {2388 + s, 1, "F00169", R::Trimmed},
    };
    items.insert(items.end(), middle.begin(), middle.end());
    // The shared block covers 623 bytes, 2389 to 3011 without a shift, so the tail has to begin at
    // 3012.
    appendRepeatedItems(items, 2389 + s);
    const std::vector<RecordItem> tail = {
        {3012 + s, 1, "F00257", R::Trimmed},
        {3013 + s, 14, "F00260", R::Trimmed},      {3027 + s, 40, "F00261", R::Trimmed},
        {3067 + s, 60, "F00262", R::Trimmed},      {3127 + s, 60, "F00263", R::RightTrimmed},
        {3187 + s, 40, "F00269", R::Trimmed},      {3227 + s, 100, "F00270", R::Trimmed},
        {3327 + s, 100, "F00271", R::Trimmed},     {3427 + s, 60, "F00272", R::Trimmed},
        {3487 + s, 40, "F00273", R::Trimmed},      {3527 + s, 40, "F00274", R::Trimmed},
        {3567 + s, 100, "F00275", R::RightTrimmed}, {3667 + s, 40, "F00277", R::Trimmed},
        {3707 + s, 240, "F00278", R::RightTrimmed}, {3947 + s, 40, "F00279", R::Trimmed},
        {3987 + s, 80, "F00280", R::Trimmed},
    };
    items.insert(items.end(), tail.begin(), tail.end());
    // F00280 ends at byte 4066, the end of a 2E record. These items take the 80 bytes after it, up
    // to 4146, or 4169 with shift 23.
    if (foreignCurrency) {
        const std::vector<RecordItem> foreign = {
            {4067 + s, 3, "F00281", R::Trimmed},    {4070 + s, 16, "F00282", R::FivePlaceText},
            {4086 + s, 15, "F00283", R::Decimals3}, {4101 + s, 15, "F00287", R::Decimals3},
            {4116 + s, 15, "F00288", R::Decimals3}, {4131 + s, 16, "F00301", R::FivePlaceText},
        };
        items.insert(items.end(), foreign.begin(), foreign.end());
    }
    return items;
}

// The shift goes to the delivery keys and the slot codes, giving 1579 and 2512 for 2G. The slot
// items at 271 and the article places 199, 224 and 169 lie before the inserted characters and must
// not move. The keys end where F00160 begins: 1556 + 31 * 23 = 2269.
SlotRecordLayout layout2(const char *version, int shift, bool foreignCurrency)
{
    SlotRecordLayout layout{QString::fromLatin1(version),
                            QStringLiteral("取り込み - 注文情報(%1)の書き込み").arg(QString::fromLatin1(version)),
                            itemsOrder2(shift, foreignCurrency), false, 271, 1556 + shift, 2489 + shift, 199, 224, 169};
    // The place and width of F00262, which writeSlotRecord passes on as the Kanji name when it
    // registers an article. A change to that item in the tail has to be made here too.
    layout.kanjiNameAt = 3067 + shift;
    layout.kanjiNameWidth = 60;
    return layout;
}

}  // namespace

const SlotRecordLayout &orderLayout2E()
{
    // Built at the first call and then kept, because slotColumns compares layouts by address; a
    // fresh copy per call would miss its cache each time.
    static const SlotRecordLayout layout = layout2("2E", 0, false);
    return layout;
}

const SlotRecordLayout &orderLayout2F()
{
    static const SlotRecordLayout layout = layout2("2F", 0, true);
    return layout;
}

const SlotRecordLayout &orderLayout2G()
{
    // The only layout with both the shift and the foreign-currency items.
    static const SlotRecordLayout layout = layout2("2G", 23, true);
    return layout;
}

// The row count is reduced to 1 or 0, so a record that fills five slots gives 1. A 0 stands for a
// failed record as well as for one whose slots were all skipped as duplicates.
qint32 PutOrderInfo2E(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx)
{
    return writeSlotRecord(orderLayout2E(), record, customer, OverWrite, ctx) > 0 ? 1 : 0;
}

qint32 PutOrderInfo2F(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx)
{
    return writeSlotRecord(orderLayout2F(), record, customer, OverWrite, ctx) > 0 ? 1 : 0;
}

qint32 PutOrderInfo2G(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx)
{
    return writeSlotRecord(orderLayout2G(), record, customer, OverWrite, ctx) > 0 ? 1 : 0;
}

namespace {
// Each kind must be paired with the writer of its own length and shift; a mix-up would cut the
// record at the wrong bytes.
const WriterRegistration registration2E(RecordKind::OrderInfo2E, &PutOrderInfo2E);
const WriterRegistration registration2F(RecordKind::OrderInfo2F, &PutOrderInfo2F);
const WriterRegistration registration2G(RecordKind::OrderInfo2G, &PutOrderInfo2G);
}

}  // namespace Jorv_GetData
