// The delivery-instruction records (kind "0703") of slip types 1D (2381 bytes) and 2E (2937 bytes,
// the 1D record with F00152 two characters wider and nine Kanji items appended) and their writers.
#include "OrderWriter.h"

namespace Jorv_GetData {

namespace {

using R = ItemReading;

// w: the extra width of F00152 in 2E, which puts every later item two bytes further.
std::vector<RecordItem> instructionItems(int w, bool kanji)
{
    std::vector<RecordItem> items = {
        {1, 5, "F00001", R::Whole},          {6, 4, "F00002", R::Trimmed},     {10, 6, "F00003", R::Date},
        {16, 12, "F00004", R::Trimmed},      {28, 12, "F00005", R::Trimmed},   {40, 8, "F00006", R::Trimmed},
        {48, 23, "F00007", R::Trimmed},      {71, 19, "F00008", R::Trimmed},   {90, 1, "F00009", R::Trimmed},
        {91, 1, "F00010", R::Trimmed},       {92, 6, "F00011", R::Date},       {98, 3, "F00012", R::Trimmed},
        {101, 7, "F00018", R::Trimmed},      {108, 30, "F00022", R::Trimmed},
        {138, 25, "F00023", R::OwnArticleCode}, {163, 25, "F00024", R::Trimmed}, {188, 8, "F00028", R::Trimmed},
        // 196: the 31 slot items
        {1002, 12, "F00035", R::Decimals3},
        // 1014: twelve characters that no column receives
        {1026, 12, "F00037", R::Decimals3},  {1038, 100, "F00055", R::RightTrimmed},
        {1138, 30, "F00056", R::RightTrimmed}, {0, 0, "F00057", R::EmptyText},
        {1168, 6 + w, "F00152", R::Trimmed}, {1174 + w, 100, "F00153", R::Trimmed},
        {1274 + w, 100, "F00154", R::Trimmed},
        // 1374: the 31 delivery keys
        {2087 + w, 20, "F00160", R::Trimmed}, {2107 + w, 23, "F00161", R::Trimmed},
        {2130 + w, 50, "F00162", R::RightTrimmed}, {2180 + w, 1, "F00166", R::Trimmed},
        {2181 + w, 20, "F00171", R::Trimmed}, {2201 + w, 12, "F00172", R::Trimmed},
        // 2213: the 31 slot codes
        {2337 + w, 20, "F00184", R::Trimmed}, {2357 + w, 7, "F00195", R::Trimmed},
        {2364 + w, 18, "F00196", R::Trimmed},
    };
    if (kanji) {
        // The Kanji items, cut by their bytes: two a character.
        const std::vector<RecordItem> k = {
            {2384, 14, "F00260", R::Trimmed},  {2398, 60, "F00262", R::Trimmed},
            {2458, 60, "F00263", R::RightTrimmed}, {2518, 100, "F00270", R::Trimmed},
            {2618, 100, "F00271", R::Trimmed}, {2718, 40, "F00274", R::Trimmed},
            {2758, 100, "F00275", R::RightTrimmed}, {2858, 40, "F00277", R::Trimmed},
            {2898, 40, "F00279", R::Trimmed},
        };
        items.insert(items.end(), k.begin(), k.end());
    }
    return items;
}

}  // namespace

const SlotRecordLayout &instructionLayout1D()
{
    static const SlotRecordLayout layout{QStringLiteral("1D"), QStringLiteral("取り込み - 納入指示情報(1D)の書き込み"),
                                         instructionItems(0, false), true, 196, 1374, 2213, 138, 163, 108};
    return layout;
}

const SlotRecordLayout &instructionLayout2E()
{
    static const SlotRecordLayout layout{QStringLiteral("2E"), QStringLiteral("取り込み - 納入指示情報(2E)の書き込み"),
                                         instructionItems(2, true), true, 196, 1376, 2215, 138, 163, 108, 2398, 60};
    return layout;
}

qint32 PutInstructionInfo1D(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx)
{
    return writeSlotRecord(instructionLayout1D(), record, customer, OverWrite, ctx);
}

qint32 PutInstructionInfo2E(const QByteArray &record, const nlCustomPtr &customer, bool OverWrite, TakeInContext &ctx)
{
    return writeSlotRecord(instructionLayout2E(), record, customer, OverWrite, ctx) > 0 ? 1 : 0;
}

namespace {
const WriterRegistration registrationInstruction1D(RecordKind::InstructionInfo1D, &PutInstructionInfo1D);
const WriterRegistration registrationInstruction2E(RecordKind::InstructionInfo2E, &PutInstructionInfo2E);
}

}  // namespace Jorv_GetData
