/*
 * Holds the field tables of three fixed-width delivery records and cuts raw records by them. The
 * tables are built and checked at compile time: the two longer layouts share their first 40
 * fields, the shortest stands alone. On first use each table's widths are copied into a plain
 * array, which the Split functions pass to the record's own cutting method. The writer later reads
 * column and conversion from the same table through layout(), so widths and meanings stay in step.
 */
#include "DeliveryInfoRecord.h"

namespace Jorv_GetData {

namespace {

using C = Conv;

// Bytes 1-799 of the 1000- and 2000-byte records.
constexpr DeliveryField kCommon[40] = {
    {10, "F00001", C::T}, {4, nullptr, C::None}, {12, "F00004", C::T}, {30, nullptr, C::None},
    {12, "F00005", C::T}, {30, nullptr, C::None}, {23, "F00007", C::T}, {3, "F00012", C::T},
    {12, "F00015", C::N3}, {7, "F00018", C::T}, {30, "F00022", C::T}, {25, "F00023", C::T},
    {25, "F00024", C::T}, {3, "F00029", C::R}, {6, "F00031", C::D}, {12, "F00032", C::N3},
    {12, "F00036", C::N3}, {3, nullptr, C::None}, {12, "Quantity", C::N3}, {6, "F00039", C::D},
    {6, "F00040", C::D}, {23, "F00159", C::T}, {20, "F00160", C::T}, {23, "F00161", C::T},
    {50, "F00162", C::R}, {23, "F00163", C::T}, {25, "F00164", C::R}, {13, "F00013", C::N3},
    {10, "F00016", C::N0}, {1, "F00257", C::T}, {14, "F00260", C::TW}, {60, "F00262", C::TW},
    {40, "F00274", C::TW}, {100, "F00275", C::RW}, {50, "F00276", C::RW}, {3, "F00281", C::T},
    {16, "F00282", C::P5}, {15, "F00283", C::C3}, {15, "F00287", C::C3}, {15, "F00288", C::C3},
};

// Bytes 800-2000 of the 2000-byte record.
constexpr DeliveryField kTail2G[19] = {
    {8, "F00006", C::T}, {19, "F00008", C::T}, {6, "F00011", C::D}, {1, "F00017", C::T},
    {20, "F00019", C::T}, {1, "F00020", C::T}, {100, "F00055", C::R}, {30, "F00056", C::R},
    {120, "F00183", C::R}, {20, "F00184", C::T}, {40, "F00261", C::TW}, {60, "F00263", C::RW},
    {240, "F00278", C::RW}, {40, "F00279", C::TW}, {30, "F00173", C::R}, {8, "F00028", C::T},
    {1, "F00057", C::T}, {1, "F00059", C::T}, {456, "F00271", C::None},
};

// Order is significant: the record's Field numbers count from 1, so PackageQuantity = 17 is
// k1D[16], bytes 231-242. Inserting or removing a row means renumbering that enum. F00015 and
// F00013 use C3 here but N3 in kCommon, so a blank one fails a 1D record yet passes in the longer
// ones.
constexpr std::array<DeliveryField, 27> k1D{{
    {10, nullptr, C::None}, {12, "F00004", C::T}, {30, nullptr, C::None}, {12, "F00005", C::T},
    {30, nullptr, C::None}, {23, "F00007", C::T}, {3, "F00012", C::T}, {12, "F00015", C::C3},
    {7, "F00018", C::T}, {30, "F00022", C::T}, {25, "F00024", C::T}, {3, "F00029", C::R},
    {6, "F00031", C::D}, {12, "F00032", C::N3}, {12, "F00036", C::N3}, {3, nullptr, C::None},
    {12, "Quantity", C::N3}, {6, "F00039", C::D}, {6, "F00040", C::D}, {23, "F00159", C::T},
    {20, "F00160", C::T}, {23, "F00161", C::T}, {50, "F00162", C::R}, {23, "F00163", C::T},
    {25, "F00164", C::R}, {13, "F00013", C::C3}, {19, nullptr, C::None},
}};

// N must be 40 to 59: the first loop always fills 40 entries, and the tail has only 19 to give.
template <std::size_t N>
constexpr std::array<DeliveryField, N> joined()
{
    std::array<DeliveryField, N> out{};
    for (std::size_t i = 0; i < 40; ++i)
        out[i] = kCommon[i];
    for (std::size_t i = 40; i < N; ++i)
        out[i] = kTail2G[i - 40];
    return out;
}
constexpr std::array<DeliveryField, 40> k2F = joined<40>();
// The change is made on a copy, so field 6 of 2F still feeds no column. Its conversion stays None,
// which keeps the writer's layout loop from setting F00034 for other orderers.
constexpr std::array<DeliveryField, 59> k2G = [] {
    auto a = joined<59>();
    a[5].column = "F00034";   // read only for the orderers of the "502002" case
    a[58].column = "F00271";
    return a;
}();

template <std::size_t N>
constexpr int totalWidth(const std::array<DeliveryField, N> &layout)
{
    int sum = 0;
    for (const DeliveryField &f : layout)
        sum += f.width;
    return sum;
}
// A wrong width would shift every field after it; these sums stop the build unless errors cancel
// out. A forgotten row counts as width 0 and shows up too.
static_assert(totalWidth(k1D) == 450);
static_assert(totalWidth(k2F) == 799);
static_assert(totalWidth(k2G) == 2000);

template <std::size_t N>
std::array<int, N> widthsOf(const std::array<DeliveryField, N> &layout)
{
    std::array<int, N> widths{};
    for (std::size_t i = 0; i < N; ++i)
        widths[i] = layout[i].width;
    return widths;
}

// Built once on the first call, then shared by every later cut; the returned reference stays valid
// until program exit.
const std::array<int, 27> &widths1D()
{
    static const auto widths = widthsOf(k1D);
    return widths;
}
const std::array<int, 40> &widths2F()
{
    static const auto widths = widthsOf(k2F);
    return widths;
}
const std::array<int, 59> &widths2G()
{
    static const auto widths = widthsOf(k2G);
    return widths;
}

}  // namespace

// Field n of a record is described by entry n - 1 of the table.
const std::array<DeliveryField, 27> &DeliveryInfoRecord1D::layout() { return k1D; }
const std::array<DeliveryField, 40> &DeliveryInfoRecord2F::layout() { return k2F; }
const std::array<DeliveryField, 59> &DeliveryInfoRecord2G::layout() { return k2G; }

void SplitDeliveryRecord1D(const QString &text, DeliveryInfoRecord1D &record) { record.cut(text, widths1D()); }
void SplitDeliveryRecord2F(const QString &text, DeliveryInfoRecord2F &record) { record.cut(text, widths2F()); }
void SplitDeliveryRecord2G(const QString &text, DeliveryInfoRecord2G &record) { record.cut(text, widths2G()); }
// The byte overloads use the same widths as the text ones, so a layout change reaches both.
void SplitDeliveryRecord1D(const QByteArray &bytes, DeliveryInfoRecord1D &record) { record.cutBytes(bytes, widths1D()); }
void SplitDeliveryRecord2F(const QByteArray &bytes, DeliveryInfoRecord2F &record) { record.cutBytes(bytes, widths2F()); }
void SplitDeliveryRecord2G(const QByteArray &bytes, DeliveryInfoRecord2G &record) { record.cutBytes(bytes, widths2G()); }

}  // namespace Jorv_GetData
