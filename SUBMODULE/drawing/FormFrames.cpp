// The pre-printed part of the standard forms, as tables: one row a box, triangle, line, caption,
// circle or row of digit ticks, drawn in table order by one loop. Coordinates are 0.01 mm from the
// form's origin.
#include "DrawEngine.h"
#include "FormLayout.h"
#include "JorvDraw.h"

#include "common/SjisText.h"

namespace jorvdraw {

namespace {

// Which slip variants draw a row of the slip table.
enum SlipForms : uint8_t {
    // One bit per variant, so a row can belong to several slips at once and drawRows can pick its
    // rows with a single AND. These bits are separate from the form codes: SlipRouting is 4 here,
    // while its form code is 0x401.
    Slip = 1, SlipCopy = 2, SlipRouting = 4, SlipNotice = 8,
    AllSlips = Slip | SlipCopy | SlipRouting | SlipNotice,
    // Leaves out SlipNotice, which has no price cells. Its caption for the customer's use column
    // therefore stands at y 5500, where the other slips have the unit price.
    PricedSlips = Slip | SlipCopy | SlipRouting,
};

// The helpers below fill this aggregate by position, so reordering or inserting a member silently
// shifts their values. The defaults at the end let the figure helpers leave out the caption
// members.
struct Row {
    enum Kind : uint8_t { Box, Triangle, Line, Caption, Circle, Ticks } kind;
    uint8_t forms;                 // slip table only
    // Box, Line and Circle use the first four values as two corners or end points, Triangle uses
    // all six, and Caption uses the first two as its position.
    int32_t v[6];                  // coordinates; Ticks: first x, last x, step, top y, x of the triangle
    int32_t value = 0, pattern = 1;
    const char *text = nullptr;    // Caption
    int32_t length = 0, align = 1, size = 8, direction = 1, style = 0;
};

// The value and pattern go to PrintBox unchanged.
constexpr Row box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value, int32_t pattern, uint8_t forms = AllSlips)
{
    return Row{Row::Box, forms, {x1, y1, x2, y2, 0, 0}, value, pattern};
}
// The fill cannot be chosen here: triangle() passes a fixed pattern of 0 and does not read the
// row's.
constexpr Row tri(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, uint8_t forms = AllSlips)
{
    return Row{Row::Triangle, forms, {x1, y1, x2, y2, x3, y3}, 0, 0};
}
constexpr Row line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t forms = AllSlips)
{
    return Row{Row::Line, forms, {x1, y1, x2, y2, 0, 0}};
}
constexpr Row hline(int32_t y, int32_t x1, int32_t x2, uint8_t forms = AllSlips) { return line(x1, y, x2, y, forms); }
constexpr Row vline(int32_t x, int32_t y1, int32_t y2, uint8_t forms = AllSlips) { return line(x, y1, x, y2, forms); }
constexpr Row circle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t forms = AllSlips)
{
    return Row{Row::Circle, forms, {x1, y1, x2, y2, 0, 0}, 0, 1};
}
// The step is fixed at 500. The triangle's x must fall on a tick, that is xFirst plus a multiple
// of 500, because drawRow compares for equality; any other value leaves plain ticks only.
constexpr Row ticks(int32_t xFirst, int32_t xLast, int32_t y, int32_t triangleX, uint8_t forms = AllSlips)
{
    return Row{Row::Ticks, forms, {xFirst, xLast, 500, y, triangleX, 0}};
}
// The parameters are not in the member order of Row: the text comes before the form mask, and
// direction and style come last because few captions change them.
constexpr Row caption(int32_t x, int32_t y, int32_t length, int32_t align, int32_t size, const char *text,
                      uint8_t forms = AllSlips, int32_t direction = 1, int32_t style = 0)
{
    return Row{Row::Caption, forms, {x, y, 0, 0, 0, 0}, 0, 1, text, length, align, size, direction, style};
}

// Alignment codes as PrintText takes them.
constexpr int32_t Start = 1, End = 2, Centre = 3, Spread = 4;

// Table order is drawing order, so the strip at the left comes before the vertical title set on
// it. The ticks stand on the rules below them: top y 5300 plus 100 gives the rule at 5400. From
// 9500 to 13500 they cut the space between 9000 and 14000 into ten cells of 500, and the triangle
// at 12500 marks three cells from the right. PrintData sets its quantities in the same 500 cells
// ending at 14000, so a moved rule needs the same move there.
const Row SlipRows[] = {
    box(0, 900, 1000, 8900, 150, 10),
    tri(100, 4900, 0, 4850, 0, 4950),
    tri(900, 4900, 1000, 4850, 1000, 4950),
    box(1200, 0, 15800, 8100, 0, 1),
    hline(900, 1200, 15800), hline(1800, 1200, 15800), hline(2700, 1200, 15800), hline(3600, 1200, 15800),
    hline(4500, 1200, 15800), hline(5400, 1200, 14000),
    hline(6300, 1200, 15800, PricedSlips), hline(6300, 8000, 15800, SlipNotice),
    hline(7200, 8000, 14000), hline(4050, 5200, 10800), hline(5850, 1200, 8000, PricedSlips),
    hline(4900, 14000, 15800), hline(6700, 14000, 15800), hline(9000, 1200, 8000),
    vline(9000, 0, 1800), vline(7000, 900, 1800), vline(8000, 1800, 2700), vline(3200, 2700, 4500),
    vline(5200, 3600, 4500), vline(10800, 3600, 4500), vline(14800, 3600, 4500), vline(4600, 5400, 6300, PricedSlips),
    vline(8000, 4500, 8100), vline(9000, 4500, 8100), vline(10500, 7200, 8100), vline(12500, 7200, 8100),
    vline(14000, 4500, 8100),
    ticks(9500, 13500, 5300, 12500), ticks(9500, 13500, 6200, 12500), ticks(9500, 13500, 7100, 12500),
    vline(9500, 8000, 8100), vline(10000, 8000, 8100), vline(13000, 8000, 8100), vline(13500, 8000, 8100),
    caption(200, 1400, 7000, Spread, 18, "納品書兼検査票", Slip | SlipRouting, 2, 1),
    caption(200, 1400, 7000, Spread, 18, "納品書兼検査票 控", SlipCopy, 2, 1),
    caption(200, 1400, 7000, Spread, 18, "出荷案内書兼入庫票", SlipNotice, 2, 1),
    caption(1250, 50, 2000, Start, 8, "発注者"),
    caption(9050, 50, 2000, Start, 8, "納品キー番号"),
    caption(1250, 950, 2000, Start, 8, "受渡場所名"),
    caption(7050, 950, 2000, Start, 8, "購買担当", Slip | SlipCopy),
    caption(7050, 950, 2000, Start, 8, "調達担当", SlipRouting | SlipNotice),
    caption(9050, 950, 2000, Start, 8, "注文番号"),
    caption(1250, 1850, 2000, Start, 8, "品名コード"),
    caption(8050, 1850, 2000, Start, 8, "品　名"),
    caption(1250, 2750, 2000, Start, 8, "出荷日"),
    caption(3250, 2750, 2000, Start, 8, "発注者用備考"),
    caption(1250, 3650, 2000, Start, 8, "納期"),
    caption(3250, 3650, 2000, Start, 8, "納入(予定)日"),
    caption(5250, 3700, 2000, Start, 8, "注文数量"),
    caption(10850, 3650, 2000, Start, 8, "納入数量"),
    caption(14850, 3650, 2000, Start, 8, "単位"),
    caption(5250, 4150, 2000, Start, 8, "納入指示数量"),
    caption(1250, 4550, 2000, Start, 8, "受注者用備考"),
    caption(1250, 5500, 2000, Start, 8, "単価", PricedSlips),
    caption(4650, 5500, 600, Start, 8, "税抜額", PricedSlips),
    caption(1250, 5950, 2000, Start, 8, "税額", PricedSlips),
    caption(4650, 5950, 600, Start, 8, "税込額", PricedSlips),
    caption(1250, 6350, 2000, Start, 8, "発注者使用欄", PricedSlips),
    caption(1250, 5500, 2000, Start, 8, "発注者使用欄", SlipNotice),
    caption(8050, 4800, 900, Spread, 8, "受入数量"),
    caption(8050, 5550, 900, Spread, 8, "検　　査"),
    caption(8050, 5900, 900, Spread, 8, "合格数量"),
    caption(8050, 6600, 900, Spread, 8, "不良数量"),
    caption(8050, 7500, 900, Spread, 8, "検査区分"),
    caption(10550, 7500, 2000, Centre, 8, "不合格区分"),
    caption(14000, 4550, 1800, Centre, 8, "検　　査"),
    caption(14000, 6350, 1800, Centre, 8, "受　　入"),
    caption(1250, 8150, 2000, Start, 8, "受注者"),
    caption(1250, 9050, 2500, Start, 8, "ＥＩＡＪ標準納品書", PricedSlips),
    caption(1550, 9075, 3500, Start, 8, "納　→　直送先", SlipNotice),
    box(2650, 9050, 3550, 9400, 0, 1, SlipNotice),
    circle(1500, 9050, 1850, 9400, SlipNotice),
    caption(1550, 9400, 5445, Start, 8, "納　→（納品場所）→（調達）", SlipRouting),
    circle(1500, 9375, 1850, 9725, SlipRouting),
};

// Measured from the same kind of origin as the slip, which is why x begins near 17900: the part
// lies to the right of the slip. The triangle at 24450 is again three 500 cells before the box's
// right edge at 25950.
const Row ReceiptRows[] = {
    box(20000, 0, 25700, 900, 150, 10),
    caption(20700, 150, 4300, Spread, 18, "納品受付票", AllSlips, 1, 1),
    box(18450, 8200, 25950, 9100, 0, 1),
    caption(18500, 8250, 2000, Start, 8, "受入数量"),
    ticks(20950, 25450, 9000, 24450),
    caption(26400, 7850, 2000, Start, 8, "[受入]"),
    caption(17900, 9250, 2500, Start, 8, "ＥＩＡＪ標準納品書"),
};

// The ruled box ends at 4700. The space from there down to the last caption at 9100 is left for
// the three bar-code lines that labelPart prints.
const Row LabelRows[] = {
    box(0, 0, 9600, 4700, 0, 1),
    hline(600, 0, 5600), hline(1200, 0, 5600), hline(1800, 0, 5600),
    hline(2800, 0, 9600), hline(3300, 0, 9600), hline(3900, 0, 9600),
    vline(5600, 0, 2800), vline(7900, 3300, 3900), vline(6900, 3900, 4700),
    caption(50, 50, 3500, Start, 6, "発注者"),
    caption(50, 300, 3500, Start, 6, "(CUST.)"),
    caption(50, 650, 3500, Start, 6, "受渡場所名"),
    caption(50, 900, 3500, Start, 6, "(DELIVERY POINT)"),
    caption(50, 1250, 3500, Start, 6, "納品キー番号"),
    caption(50, 1500, 3500, Start, 6, "(TRANS.NO.)"),
    caption(50, 1850, 3500, Start, 6, "品名コード"),
    caption(50, 2100, 3500, Start, 6, "(PART NO.)"),
    caption(50, 2950, 3500, Start, 6, "品名(PART NAME)"),
    caption(50, 3350, 3500, Start, 6, "入数/納入数量"),
    caption(50, 3600, 3500, Start, 6, "(QTY/TOTAL QTY)"),
    caption(50, 3950, 3500, Start, 6, "発注者用備考(CUSTOMER'S REMARKS)"),
    caption(7950, 3350, 3500, Start, 6, "単位"),
    caption(7950, 3600, 3500, Start, 6, "(UNIT)"),
    caption(6950, 3950, 3500, Start, 6, "包装個数(PACKAGE COUNT)"),
    caption(5650, 50, 3500, Start, 6, "受注者(VENDOR)"),
    caption(5650, 950, 3500, Start, 6, "受注者用備考(VDR'S REMARKS)"),
    caption(50, 9100, 3500, Start, 6, "[EIAJ D]"),
};

// The bands from 800 to 2200 and from 4200 to 5600 carry no caption, because goodsTagPart puts its
// two bar codes and their text there.
const Row GoodsTagRows[] = {
    box(0, 0, 9300, 9000, 0, 1),
    hline(800, 0, 9300), hline(2200, 0, 9300), hline(3000, 0, 9300), hline(3600, 0, 9300), hline(4200, 0, 9300),
    hline(5600, 0, 9300), hline(6600, 0, 9300), hline(7800, 0, 9300), hline(9000, 0, 9300),
    vline(1200, 2200, 3000), vline(1200, 3000, 3600), vline(1200, 3600, 4200),
    vline(6000, 2200, 3000), vline(7200, 2200, 3000), vline(2800, 5600, 6600),
    vline(4700, 6600, 7800), vline(4700, 7800, 9000),
    caption(0, 100, 9300, Centre, 16, "現　品　票", AllSlips, 1, 1),
    caption(0, 2250, 1200, Centre, 9, "顧客"),
    caption(6000, 2450, 1200, Centre, 9, "数量"),
    caption(0, 2650, 1200, Centre, 9, "品番"),
    caption(0, 3150, 1200, Centre, 9, "品名"),
    caption(0, 3750, 1200, Centre, 9, "仕様"),
    caption(0, 5950, 2800, Centre, 9, "納品キー番号"),
    caption(0, 7000, 4700, Centre, 14, "出荷日"),
    caption(4700, 7000, 4600, Centre, 14, "箱数"),
};

// Adds the origin itself, so callers must pass six coordinates still relative to the form.
int triangle(int32_t ox, int32_t oy, const int32_t *v)
{
    const int32_t points[6] = {ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]};
    return PrintPolygon(3, points, 0);
}

// Turns one row into an engine call and hands back its status, where 0 means drawn.
int drawRow(const Row &r, int32_t ox, int32_t oy)
{
    switch (r.kind) {
    case Row::Box: return PrintBox(ox + r.v[0], oy + r.v[1], ox + r.v[2], oy + r.v[3], r.value, r.pattern);
    case Row::Triangle: return triangle(ox, oy, r.v);
    case Row::Line: return PrintLine(ox + r.v[0], oy + r.v[1], ox + r.v[2], oy + r.v[3]);
    case Row::Circle: return PrintCircle(ox + r.v[0], oy + r.v[1], ox + r.v[2], oy + r.v[3], r.pattern);
    case Row::Caption:
        // The table holds UTF-8 text while the engine takes CP932. The encoded temporary lives
        // until the end of this full expression, so its pointer stays valid during the call.
        return PrintText(ox + r.v[0], oy + r.v[1], r.length, r.direction, r.align,
                         sjis::encode(QString::fromUtf8(r.text)).constData(), r.size, r.style);
    case Row::Ticks:
        // Both ends are included: 9500 to 13500 by 500 gives nine marks. The step must be above
        // zero or the loop would not end.
        for (int32_t x = r.v[0]; x <= r.v[1]; x += r.v[2]) {
            const int32_t y0 = r.v[3];
            // Apex at the top on the tick's x, with a base 100 wide lying 100 lower, so it is as
            // high as a plain tick.
            const int32_t mark[6] = {x, y0, x - 50, y0 + 100, x + 50, y0 + 100};
            // The triangle branch passes relative points because triangle() adds the origin; the
            // line branch has to add it here.
            const int status = x == r.v[4] ? triangle(ox, oy, mark) : PrintLine(ox + x, oy + y0, ox + x, oy + y0 + 100);
            if (status != 0)
                return status;
        }
        return 0;
    }
    return 0;
}

// Taking the table by reference keeps its length in the type, so a row can be added without
// updating a count.
template <size_t N>
int drawRows(const Row (&rows)[N], uint8_t forms, int32_t ox, int32_t oy)
{
    for (const Row &r : rows) {
        // Rows of other variants are passed over. The receipt, label and goods tag tables leave
        // the mask at AllSlips and are drawn with AllSlips, so none of their rows is dropped.
        if (!(r.forms & forms))
            continue;
        // The first failing row ends the form; rows drawn before it are not taken back.
        if (const int status = drawRow(r, ox, oy))
            return status;
    }
    return 0;
}

}  // namespace

// The code is matched as a whole value and not as a set of flags, so PrintRuledLine has to reduce
// its flags to one of these codes first.
int DrawFormFrame(int32_t code, int32_t ox, int32_t oy)
{
    startDrawing();
    switch (code) {
    case 0x001: return drawRows(SlipRows, Slip, ox, oy);
    case 0x101: return drawRows(SlipRows, SlipCopy, ox, oy);
    case 0x401: return drawRows(SlipRows, SlipRouting, ox, oy);
    case 0x301: return drawRows(SlipRows, SlipNotice, ox, oy);
    case 0x002: return drawRows(ReceiptRows, AllSlips, ox, oy);
    case 0x004: return drawRows(LabelRows, AllSlips, ox, oy);
    case 0x804: return drawRows(GoodsTagRows, AllSlips, ox, oy);
    default: return 0;
    }
}

// With zero offsets the upper slip stands at (1200, -100), and position 2 or the copy flag gives y
// 10400. PrintData works out the same two places for its text, so the two must change together.
FormOrigin frameSlipOrigin(int32_t flags)
{
    const int32_t p = sheetPosition();
    const int32_t x = formOffsetX() + 1200;
    // Tested before the position, so a copy goes to the lower half even at position 1. Flags 0x301
    // contain this bit as well.
    if (flags & 0x100)
        return {x, formOffsetY() - 100 + 10500};
    return {x, formOffsetY() - 100 + (p > 0 ? (p - 1) * 10500 : 0)};
}

// Shares the slip's x, since the receipt table already carries its distance to the right. Only
// position 2 moves it down.
FormOrigin receiptOrigin()
{
    return {formOffsetX() + 1200, formOffsetY() - 100 + (sheetPosition() == 2 ? 10500 : 0)};
}

FormOrigin labelOrigin(bool goodsTag)
{
    const int32_t p = sheetPosition();
    // Without a position the label takes a fixed place in the right part of the sheet, beside the
    // slip.
    if (p <= 0)
        return goodsTag ? FormOrigin{formOffsetX() + 19500, formOffsetY() + 10400}
                        : FormOrigin{formOffsetX() + 19100, formOffsetY() + 10200};
    // Positions run left to right, then down, in two columns. Position 4 gives column 1, row 1 and
    // so, with zero offsets, the origin (10150, 9500).
    const int32_t c = (p - 1) % 2, r = (p - 1) / 2;
    FormOrigin o{formOffsetX() + 150 + c * 10000, formOffsetY() - 200 + r * 9700};
    if (goodsTag) {
        // The goods tag is 9300 wide against the label's 9600, so it has its own shift in each
        // column. At position 4 its origin becomes (10550, 9700).
        o.x += c == 1 ? 400 : -100;
        o.y += 200;
    }
    return o;
}

// Draws the requested parts in the order slip, receipt, label, and returns at the first failure.
// Flags that name no part give 0.
int PrintRuledLine(int32_t flags)
{
    int status = 0;
    if (flags & 1) {
        // The exact 0x301 has to be tested first because it also contains 0x100 and would
        // otherwise be taken for the copy. Flags 0x403 come down to 0x401.
        const int32_t code = flags == 0x301 ? 0x301 : (flags & 0x100) ? 0x101 : (flags & 0x400) ? 0x401 : 0x001;
        const FormOrigin o = frameSlipOrigin(flags);
        if ((status = DrawFormFrame(code, o.x, o.y)) != 0)
            return status;
    }
    if (flags & 2) {
        const FormOrigin o = receiptOrigin();
        if ((status = DrawFormFrame(0x002, o.x, o.y)) != 0)
            return status;
    }
    if (flags & 4) {
        // The goods tag bit counts only together with flag 4; it replaces the label and is not
        // drawn in addition to it.
        const bool tag = flags & 0x800;
        const FormOrigin o = labelOrigin(tag);
        status = DrawFormFrame(tag ? 0x804 : 0x004, o.x, o.y);
    }
    return status;
}

}  // namespace jorvdraw
