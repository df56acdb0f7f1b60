/*
 * Holds the byte layouts of the two record kinds as tables of field widths and cuts records by
 * them. The split functions, width and offset read the same tables, so a changed width moves every
 * later field for all of them at once. The tables' order has to agree with the Field numbers in
 * the header.
 */
#include "CustomerInfoRecord.h"
#include <numeric>

namespace Jorv_GetData {

namespace {

// An entry left out would silently become a width of 0 at the end. The sum below catches that, but
// not two widths that are swapped.
constexpr std::array<int, CustomerInfoRecord::FieldCount> kInfoWidths{
    10, 4, 6, 30,                                   // 1-4: leading field, kind, orderer code, name
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,          // 5-17: one-byte items
    255, 20, 2, 2, 1, 1,                            // 18-23: wording, remarks item, in use, own bar codes
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,       // 24-37: two bar-code sets
    5, 100, 1, 1, 1, 1,                             // 38-43
    20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3,   // 44-62: label remarks items
    1, 1,                                           // 63-64
    20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3,   // 65-83: orderer-use items
    1, 1, 20, 3, 3, 1, 20, 3, 3, 1, 20, 3, 3,       // 84-96: not read
    167,                                            // 97
};
static_assert(std::accumulate(kInfoWidths.begin(), kInfoWidths.end(), 0) == 1000);

constexpr std::array<int, SubCodeRecord::FieldCount> kSubWidths{10, 4, 6, 6, 30, 44};
static_assert(std::accumulate(kSubWidths.begin(), kSubWidths.end(), 0) == 100);

}  // namespace

int CustomerInfoRecord::width(int field) { return kInfoWidths[std::size_t(field - 1)]; }
// Adds up the widths before the field: sub-code field 4 starts at 10 + 4 + 6 = 20. The number is
// not range-checked.
int CustomerInfoRecord::offset(int field) { return offsetOf(kInfoWidths, field); }
int SubCodeRecord::width(int field) { return kSubWidths[std::size_t(field - 1)]; }
int SubCodeRecord::offset(int field) { return offsetOf(kSubWidths, field); }

void SplitCustomerInfoRecord(const QString &text, CustomerInfoRecord &record) { record.cut(text, kInfoWidths); }
void SplitSubCodeRecord(const QString &text, SubCodeRecord &record) { record.cut(text, kSubWidths); }
void SplitCustomerInfoRecord(const QByteArray &bytes, CustomerInfoRecord &record) { record.cutBytes(bytes, kInfoWidths); }
void SplitSubCodeRecord(const QByteArray &bytes, SubCodeRecord &record) { record.cutBytes(bytes, kSubWidths); }

}  // namespace Jorv_GetData
