// Items that the order-information layouts of every slip type share.
#include "OrderWriter.h"

namespace Jorv_GetData {

namespace {
using R = ItemReading;

// A column of a repeated item: the family, "_" included, and the repetition in two digits.
QString name(const char *family, int index)
{
    // Index 1 of "F00170_" gives F00170_01 and index 10 of "F00185_" gives F00185_10, which has to
    // equal the column name.
    return QString::fromLatin1(family) + QString::number(index).rightJustified(2, u'0');
}
}  // namespace

// Covers bytes 1 to 270 without a gap, which is why the slot items of the order layouts begin at
// 271. The vector is a new one at each call, so the caller may append to it.
std::vector<RecordItem> orderHeaderItems()
{
    return {
        {1, 5, "F00001", R::Whole},          {6, 4, "F00002", R::Trimmed},     {10, 6, "F00003", R::Date},
        {16, 12, "F00004", R::Trimmed},      {28, 12, "F00005", R::Trimmed},   {40, 8, "F00006", R::Trimmed},
        {48, 23, "F00007", R::Trimmed},      {71, 19, "F00008", R::Trimmed},   {90, 1, "F00009", R::Trimmed},
        {91, 1, "F00010", R::Trimmed},       {92, 6, "F00011", R::Date},       {98, 3, "F00012", R::Trimmed},
        {101, 13, "F00013", R::Decimals3},   {114, 1, "F00014", R::Trimmed},  {115, 12, "F00015", R::Decimals3},
        {127, 10, "F00016", R::Currency},    {137, 1, "F00017", R::Trimmed},  {138, 7, "F00018", R::Trimmed},
        {145, 20, "F00019", R::Trimmed},     {165, 1, "F00020", R::Trimmed},  {166, 3, "F00021", R::Trimmed},
        {169, 30, "F00022", R::Trimmed},     {199, 25, "F00023", R::OwnArticleCode},
        {224, 25, "F00024", R::Trimmed},     {249, 2, "F00025", R::Whole},    {251, 7, "F00026", R::Trimmed},
        {258, 1, "F00027", R::Trimmed},      {259, 8, "F00028", R::Trimmed},  {267, 3, "F00029", R::RightTrimmed},
        {270, 1, "F00030", R::Trimmed},
    };
}

// `at` is the byte, counted from 1, where F00170_01 begins; every place below is relative to it.
// The block is 623 bytes long, and what follows it in a layout starts at at + 623.
void appendRepeatedItems(std::vector<RecordItem> &items, int at)
{
    for (int j = 0; j < 3; ++j)
        items.push_back({at + 2 * j, 2, name("F00170_", j + 1), R::Untrimmed});
    items.push_back({at + 6, 20, "F00171", R::Trimmed});
    items.push_back({at + 26, 12, "F00172", R::Trimmed});
    items.push_back({at + 38, 30, "F00173", R::Trimmed});
    // Four groups of four bytes, the three families interleaved: with at = 2387 the third group
    // starts at 2463 and holds F00174_03, F00175_03 and F00176_03.
    for (int j = 0; j < 4; ++j) {
        const int group = at + 68 + 4 * j;
        items.push_back({group, 1, name("F00174_", j + 1), R::Untrimmed});
        items.push_back({group + 1, 2, name("F00175_", j + 1), R::WholeText, 2});
        items.push_back({group + 3, 1, name("F00176_", j + 1), R::Untrimmed});
    }
    items.push_back({at + 84, 1, "F00177", R::Trimmed});
    // Five items of three bytes end at at + 99. The slot codes then take 31 * 4 = 124 bytes, so
    // F00180 follows at at + 224.
    for (int j = 0; j < 5; ++j)
        items.push_back({at + 85 + 3 * j, 3, name("F00178_", j + 1), R::Untrimmed});
    // at + 100: the 31 slot codes
    items.push_back({at + 224, 10, "F00180", R::Trimmed});
    items.push_back({at + 234, 120, "F00183", R::RightTrimmed});
    items.push_back({at + 354, 20, "F00184", R::Trimmed});
    // Ten pairs of 12 and 4 bytes: 374 + 10 * 16 = 534, the place of F00187.
    for (int j = 0; j < 10; ++j) {
        const int group = at + 374 + 16 * j;
        items.push_back({group, 12, name("F00185_", j + 1), R::DecimalText, 12});
        items.push_back({group + 12, 4, name("F00186_", j + 1), R::WholeText, 4});
    }
    const std::vector<RecordItem> tail = {
        {at + 534, 3, "F00187", R::Trimmed},    {at + 537, 40, "F00188", R::Trimmed},
        {at + 577, 2, "F00189", R::Trimmed},    {at + 579, 13, "F00190", R::Decimals3},
        {at + 592, 3, "F00191", R::Trimmed},    {at + 595, 1, "F00192", R::Trimmed},
        {at + 596, 1, "F00193", R::Trimmed},    {at + 597, 1, "F00194", R::Trimmed},
        {at + 598, 7, "F00195", R::Trimmed},    {at + 605, 18, "F00196", R::Trimmed},
    };
    items.insert(items.end(), tail.begin(), tail.end());
}

}  // namespace Jorv_GetData
