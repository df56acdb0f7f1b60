// One data-field record printed into the standard forms: the slip, its receipt part, the label
// and the goods tag, at the origins of their frames.
#include "DrawEngine.h"
#include "FormLayout.h"
#include "JorvDraw.h"

#include "common/SjisText.h"
#include "platform/codraw/CoDraw.h"

#include <QFileInfo>
#include <QList>

namespace jorvdraw {

namespace {

using F = Datafield;
// The alignment codes of PrintText that the data needs.
constexpr int32_t Start = 1, End = 2, Centre = 3;

// Looks for CP932 lead bytes. Half-width katakana, 0xA1 to 0xDF, take one byte and do not count,
// so a text of 0xB1 alone gives false.
bool hasDoubleByte(const QByteArray &text)
{
    for (char c : text) {
        // Plain char may be signed, and then 0x81 would compare as a negative number and miss both
        // ranges.
        const unsigned char u = c;
        if ((u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC))
            return true;
    }
    return false;
}

// For literals in this source, which are UTF-8, while the engine expects CP932.
QByteArray cp932(const char *utf8) { return sjis::encode(QString::fromUtf8(utf8)); }

// Lines of a column split at CR and LF, empty ones dropped.
QList<QByteArray> columnLines(const QByteArray &text)
{
    // Working on bytes is sound here, because the second byte of a CP932 character is 0x40 or
    // above and cannot be mistaken for CR or LF.
    QList<QByteArray> lines;
    QByteArray current;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // A CR LF pair ends one line, since the text between the two is empty. Blank lines
            // vanish the same way, so they take up no room on the form.
            if (!current.isEmpty())
                lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last line often has no line end after it and has to be added here.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// Draws relative to one form's origin and stops at the first failing call.
class Drawer {
public:
    // Keeps a reference to the record, which must outlive the drawer; the origin is copied.
    Drawer(const DatafieldRecord &rec, FormOrigin o) : m_rec(rec), m_o(o) {}
    int status() const { return m_status; }
    bool failed() const { return m_status != 0; }

    QByteArray field(F f) const { return m_rec.fieldBytes(f); }

    // Once a call has failed, this and the other drawing members do nothing, so the parts can list
    // their calls without checks and return status() at the end. The flags carry the point size in
    // the low byte.
    void text(int32_t x, int32_t y, int32_t length, int32_t align, int32_t flags, const QByteArray &t)
    {
        if (!failed())
            m_status = PrintText(m_o.x + x, m_o.y + y, length, 1, align, t.constData(), flags, 0);
    }
    // A field; "Dbl" fields drop to size 10 for a text with a double-byte character.
    void field(F f, int32_t x, int32_t y, int32_t length, int32_t align, int32_t size)
    {
        // Size 10 replaces whatever size was passed: 14 becomes 10, and a smaller size would be
        // raised to it. Fields not marked dbl keep their size for any text.
        const QByteArray t = field(f);
        text(x, y, length, align, datafieldDef(f).dbl && hasDoubleByte(t) ? 10 : size, t);
    }
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        if (!failed())
            m_status = PrintLine(m_o.x + x1, m_o.y + y1, m_o.x + x2, m_o.y + y2);
    }
    // The data must already be Code 39 text with no start and stop signs added; callers convert it
    // with ToCode39Text or take it from makeBarcode.
    void barcode(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QByteArray &data)
    {
        if (!failed())
            m_status = Barcode39(1, 0, m_o.x + x1, m_o.y + y1, m_o.x + x2, m_o.y + y2, data.constData());
    }
    void image(F f, int32_t x, int32_t y)
    {
        const QByteArray path = field(f);
        // A missing stamp is no error: an empty path or an absent file leaves the status at 0 and
        // printing goes on. The path is held in CP932, so it is decoded for Qt's check but handed
        // to the engine as it is.
        if (failed() || path.isEmpty() || !QFileInfo::exists(sjis::decode(path)))
            return;
        m_status = PrintImage(600, m_o.x + x, m_o.y + y, path.constData());
    }
    void barFaceText(int32_t x, int32_t y, const char *face, const QByteArray &t)
    {
        // 0x810 is the Height flag plus 16 points, so the height of 1000 passed here is used. It
        // equals the height of the bar codes receiptPart draws without a font.
        if (!failed())
            m_status = DrawTextPrimitive(m_o.x + x, m_o.y + y, 8400, 1000, 1, Start, t.constData(), face, 0x810, 0);
    }
    // An inspection quantity ending at right: wider cells for longer texts, widened to fill.
    void quantity(F f, int32_t right, int32_t y, int32_t align)
    {
        // Up to ten bytes get cells of 500, which match the frame's ticks, and longer texts get
        // cells of 250. With right at 14000, four digits start at 12000, and twelve digits start
        // at 11000.
        const QByteArray t = field(f);
        const int32_t n = t.size();
        // An empty field would give a text of zero length, so nothing is drawn.
        if (n == 0)
            return;
        const int32_t cell = n > 10 ? 250 : 500;
        // 0x10E is the Widen flag plus 14 points.
        text(right - cell * n, y, cell * n, align, 0x10E, t);
    }

private:
    const DatafieldRecord &m_rec;
    FormOrigin m_o;
    // Holds the first nonzero status; later calls are skipped, so it is not overwritten.
    int m_status = 0;
};

// One cut mark as a line, relative to the form's origin like everything passed to Drawer.
struct Cut {
    int32_t x1, y1, x2, y2;
};

template <size_t N>
void cutMarks(Drawer &d, const Cut (&cuts)[N])
{
    for (const Cut &c : cuts)
        d.line(c.x1, c.y1, c.x2, c.y2);
}

// Three bar-code lines of a label: "(3N)n" and the human line, then its bar code unless the
// parts could not be fitted.
struct BarcodeLines {
    char human[BarcodeLineArea];
    char bar[BarcodeLineArea];
    // When false, callers must leave bar alone and print just the human lines.
    bool ok;
    // The number after 3N tells the lines apart: k of 0, 1 and 2 gives (3N)3, (3N)4 and (3N)5. The
    // bar line has the same prefix without brackets.
    QByteArray humanLine(int k) const { return "(3N)" + QByteArray::number(3 + k) + QByteArray(human + 100 * k); }
    QByteArray barLine(int k) const { return "3N" + QByteArray::number(3 + k) + QByteArray(bar + 100 * k); }
};

// The receipt leaves the second quantity out and the label includes it, so their bar codes can
// differ for one record.
BarcodeLines makeLines(const DatafieldRecord &rec, bool withQuantity2)
{
    BarcodeLines l;
    // The fields are kept in named arrays because makeBarcode receives raw pointers into them.
    const QByteArray a = rec.fieldBytes(F::PaymentKeyNo2), b = rec.fieldBytes(F::BarcodeQuantity),
                     c = rec.fieldBytes(F::ArticleCode2),
                     d = withQuantity2 ? rec.fieldBytes(F::BarcodeQuantity2) : QByteArray(),
                     e = rec.fieldBytes(F::CustomBar), f = rec.fieldBytes(F::MyBar);
    // The seventh bar-code setting is the number of characters a bar line holds; the record's line
    // option, when 1, ends the third line with a blank.
    l.ok = makeBarcode(a.constData(), b.constData(), c.constData(), d.constData(), e.constData(), f.constData(),
                       l.human, l.bar, barcodeInfo()[6], rec.fieldNumber(F::BarcodeLineOption)) == 0;
    return l;
}

int slipPart(const DatafieldRecord &rec, int32_t flags, FormOrigin o)
{
    Drawer d(rec, o);
    // These offsets shift the start of the bar code and its text line, while the other fields stay
    // fixed in their frame cells.
    const int32_t bx = barcodeOffsetX(), by = barcodeOffsetY();
    // The marks cover both halves of the sheet, from y 0 to 20000 with the middle at 10100, so a
    // slip at position 2 does not draw them again.
    if (sheetPosition() < 2) {
        static const Cut cuts[] = {{0, 10100, 100, 10100},     {17600, 10100, 17800, 10100},
                                   {27400, 10100, 27500, 10100}, {17700, 0, 17700, 100},
                                   {17700, 10000, 17700, 10200}, {17700, 19900, 17700, 20000}};
        cutMarks(d, cuts);
    }
    d.field(F::CustomerName, 1900, 400, 6800, Start, 12);
    // Stamps belong to slips without the copy bit. The shipping notice, 0x301, contains that bit
    // too and gets none.
    if (!(flags & 0x100)) {
        d.image(F::StampFilePath, 6300, 7800);
        d.image(F::StampFilePath2, 14000, 4900);
        d.image(F::StampFilePath3, 14000, 6700);
    }
    struct Text { F field; int32_t x, y, length, align, size; };
    // Coordinates follow the cells of SlipRows. The ordered quantity, for example, is
    // right-aligned from 7100 over 3500 and so ends at 10600, just before the rule at 10800.
    static const Text texts[] = {
        {F::PaymentKeyNo, 9300, 400, 6000, Start, 12},      {F::PlaceDeliveryS, 1300, 1300, 5600, Start, 12},
        {F::PurchaseChargeS, 7100, 1300, 1800, Start, 12},  {F::DeliveryNo, 9300, 1300, 6000, Start, 12},
        {F::ArticleCode, 1400, 2200, 5800, Start, 12},      {F::ArticleNameS, 8100, 2200, 7600, Start, 12},
        {F::CustomerRemarksS, 3400, 3100, 12300, Start, 12}, {F::DateShipment, 1300, 3100, 1800, Centre, 12},
        {F::DateDeliveryAppointed, 1300, 4000, 1800, Centre, 12}, {F::DateDeliveryPlan, 3300, 4000, 1800, Centre, 12},
        {F::AmountOrderS, 7100, 3700, 3500, End, 10},       {F::AmountIndicateS, 7100, 4150, 3500, End, 10},
        {F::AmountDeliveryS, 10900, 4000, 3800, End, 14},   {F::Unit, 14900, 4000, 1000, Start, 14},
        {F::MyRemarksS, 1400, 4900, 6400, Start, 12},
    };
    for (const Text &t : texts)
        d.field(t.field, t.x, t.y, t.length, t.align, t.size);
    // The three quantities end at the rule at x 14000, so their 500 cells fall between the ticks
    // of the frame.
    d.quantity(F::AcceptQTY, 14000, 4700, End);
    d.quantity(F::InspectQTY, 14000, 5600, End);
    d.quantity(F::BadQTY, 14000, 6500, End);
    // One 500 cell for each byte, counted from the left edge of the field: a two-byte class at
    // 9000 ends at 10000, in line with the short rules at 9500 and 10000.
    for (auto [f, x] : {std::pair{F::TestClass, 9000}, std::pair{F::BadDivision, 12500}}) {
        const QByteArray t = d.field(f);
        if (!t.isEmpty())
            d.text(x, 7400, 500 * t.size(), Start, 0x10E, t);
    }
    // The notice's frame has no price cells, so prices are left out and the currency code moves up
    // from 6350 to 5450.
    if (flags != 0x301) {
        d.field(F::UnitPriceS, 2000, 5500, 2500, End, 10);
        d.field(F::SubTotalS, 5400, 5500, 2500, End, 10);
        d.field(F::TaxS, 2000, 5950, 2500, End, 10);
        d.field(F::TotalS, 5400, 5950, 2500, End, 10);
        d.field(F::CurrencyCode, 6500, 6350, 1500, Centre, 10);
    } else {
        d.field(F::CurrencyCode, 6500, 5450, 1500, Centre, 10);
    }
    // Five lines at most; further ones are dropped without an error.
    const QList<QByteArray> lines = columnLines(d.field(F::CustomerUseColumn)).mid(0, 5);
    for (int i = 0; i < lines.size(); ++i) {
        // The notice starts higher, below its raised caption. It and 0x403 fit five lines of size
        // 8 at a pitch of 280. Other slips use size 9 at a pitch of 350, which leaves room for
        // four, so the fifth goes up beside the caption at (3300, 6330).
        if (flags == 0x301)
            d.text(1300, 5850 + 280 * i, 6600, Start, 8, lines[i]);
        else if (flags == 0x403)
            d.text(1300, 6650 + 280 * i, 6600, Start, 8, lines[i]);
        else if (i < 4)
            d.text(1300, 6650 + 350 * i, 6600, Start, 9, lines[i]);
        else
            d.text(3300, 6330, 4600, Start, 9, lines[i]);
    }
    d.field(F::MyName, 1400, 8500, 6400, Start, 12);
    const QByteArray key = d.field(F::PaymentKeyNo1);
    // The readable line shows the key as recorded, whereas the bar code below takes it
    // upper-cased.
    d.text(8500 + bx, 8260 + by, 8000, Start, 11, "(Z)" + key);
    d.barcode(8500 + bx, 8660 + by, 16500, 9460 + by, "Z" + ToCode39Text(key.constData()));
    return d.status();
}

// Gets the slip's origin, so x values from 18700 on lie to the right of the slip.
int receiptPart(const DatafieldRecord &rec, FormOrigin o)
{
    Drawer d(rec, o);
    d.field(F::PrintDate, 25800, 300, 2000, Start, 9);
    d.quantity(F::AcceptQTY, 25900, 8400, End);
    d.field(F::MyName, 20500, 9150, 5500, Centre, 8);
    const BarcodeLines l = makeLines(rec, false);
    static const char *const faces[] = {nullptr, "James CODE39 1:2", "James CODE39 1:2.5", "James CODE39 1:3"};
    // The low four bits choose how bars are made: 1 to 3 pick a bar-code font, and other values
    // let the engine draw them. Entry 0 of the faces is a placeholder that the range test below
    // keeps out of use.
    const int32_t font = rec.fieldNumber(F::LabelLayoutOption) & 0xF;
    for (int k = 0; k < 3; ++k) {
        // Printed before the test of ok, so the readable lines appear even when the parts could
        // not be fitted to bars.
        d.text(18700, 1800 + 2120 * k, 8400, Start, 10, l.humanLine(k));
        if (!l.ok)
            continue;
        // A font draws just the characters it is given, so the asterisks that start and end a Code
        // 39 symbol are added here.
        if (font >= 1 && font <= 3)
            d.barFaceText(18700, 2200 + 2120 * k, faces[font], "*" + l.barLine(k) + "*");
        else
            d.barcode(18700, 2200 + 2120 * k, 27100, 3200 + 2120 * k, l.barLine(k));
    }
    return d.status();
}

int labelPart(const DatafieldRecord &rec, int32_t flags, FormOrigin o)
{
    Drawer d(rec, o);
    // The marks serve the whole sheet of two columns and three rows, so the label at position 1
    // draws them once. Their rows at 9500 and 19200 are 9700 apart, the row pitch of labelOrigin.
    if (sheetPosition() == 1) {
        static const Cut cuts[] = {{0, 9500, 100, 9500},       {9700, 9500, 9900, 9500},   {19500, 9500, 19600, 9500},
                                   {0, 19200, 100, 19200},     {9700, 19200, 9900, 19200}, {19500, 19200, 19600, 19200},
                                   {9800, 0, 9800, 100},       {9800, 9400, 9800, 9600},   {9800, 19100, 9800, 19300},
                                   {9800, 28800, 9800, 28900}};
        cutMarks(d, cuts);
    }
    d.field(F::CustomerName, 900, 150, 4500, Start, 11);
    d.field(F::PlaceDeliveryD, 1800, 700, 3800, Start, 11);
    d.field(F::PaymentKeyNo, 1400, 1350, 4000, Start, 11);
    d.field(F::ArticleCode, 100, 2350, 5200, Start, 12);
    d.field(F::ArticleNameS, 1800, 2850, 7600, Start, 12);
    // Reads as one expression around the slash: this quantity ends at 4600, the slash fills 4600
    // to 5100, and the delivered quantity starts at 5100.
    d.field(F::PackageQuantity, 2000, 3450, 2600, End, 11);
    d.text(4600, 3400, 500, Centre, 12, cp932("／"));
    d.field(F::AmountDeliveryS, 5100, 3450, 2600, Start, 11);
    d.field(F::Unit, 8700, 3400, 900, Start, 12);

    const QByteArray remarks = d.field(F::CustomerRemarksD);
    // Three layouts: one line of size 10 for double-byte text, two lines of size 8 for more than
    // 25 single bytes, and one line of size 12 otherwise. The double-byte test must come first, so
    // that the cut at byte 25 cannot split a character.
    if (hasDoubleByte(remarks)) {
        d.text(100, 4250, 6600, Start, 10, remarks);
    } else if (remarks.size() > 25) {
        // Here the whole option value must equal 10, while receiptPart looks at its low four bits.
        // It adds the Widen flag to size 8.
        const bool wide = rec.fieldNumber(F::LabelLayoutOption) == 10;
        // A remark of 26 bytes leaves one for the second line. In the wide layout that line is
        // padded or cut to 25, so both lines have the same number of characters when widened;
        // otherwise the rest is kept at full length.
        QByteArray second = remarks.mid(25);
        if (wide)
            second = second.left(25).leftJustified(25, ' ');
        d.text(200, 4150, 6500, Start, wide ? 0x108 : 8, remarks.left(25));
        d.text(200, 4400, 6500, Start, wide ? 0x108 : 8, second);
    } else {
        d.text(200, 4250, 6500, Start, 12, remarks);
    }
    // The serial ends at 8000 and the package number starts at 8500, so the slash between them
    // stays in place however many digits they have.
    d.field(F::PackageSerial, 7100, 4200, 900, End, 12);
    d.text(8000, 4200, 500, Centre, 12, cp932("／"));
    d.field(F::PackageNumber, 8500, 4200, 900, Start, 12);
    d.field(F::PrintDate, 7400, 100, 2000, End, 8);
    d.field(F::MyName, 5700, 500, 3800, Start, 8);

    // A filled vendor column takes the place of the supplier remarks; the two share the same area
    // and are not both printed.
    const QByteArray vendor = d.field(F::VendorUsed);
    if (!vendor.isEmpty()) {
        const QList<QByteArray> lines = columnLines(vendor).mid(0, 5);
        for (int i = 0; i < lines.size(); ++i)
            d.text(5700, 1200 + 300 * i, 3800, Start, 9, lines[i]);
    } else {
        // Supplier remarks in lines of 10 characters (with a double-byte one) or 20 bytes.
        const QString mine = sjis::decode(d.field(F::MyRemarksS));
        // Tested on the CP932 bytes, because the decoded text no longer shows which characters
        // took two bytes.
        const bool dbl = hasDoubleByte(d.field(F::MyRemarksS));
        QString rest = mine;
        for (int k = 0; !rest.isEmpty(); ++k) {
            // Splitting the decoded text counts characters and not bytes, so a double-byte
            // character is not cut in half.
            const QString part = dbl ? rest.left(10) : sjis::leftBytes(rest, 20);
            d.text(5700, 1200 + 400 * k, 3800, Start, 10, sjis::encode(part));
            rest = rest.mid(part.size());
            // An empty part would leave the rest unchanged, and the loop would never end.
            if (part.isEmpty())
                break;
        }
    }
    d.field(F::MyName, 2400, 9050, 4800, Centre, 7);

    const BarcodeLines l = makeLines(rec, true);
    // Lines are 1400 apart: text at 4850 with bars from 5250 to 6100, and the third line's bars
    // end at 8900, above the frame's caption at 9100.
    for (int k = 0; k < 3; ++k) {
        d.text(400, 4850 + 1400 * k, 8800, Start, 10, l.humanLine(k));
        // A copy always carries its mark, also where no bar code could be made.
        if (flags & 0x100)
            d.text(400, 5250 + 1400 * k, 8800, Start, 14, cp932("＊控え＊控え＊控え＊控え＊控え＊"));
        else if (l.ok)
            d.barcode(400, 5250 + 1400 * k, 9200, 6100 + 1400 * k, l.barLine(k));
    }
    return d.status();
}

int goodsTagPart(const DatafieldRecord &rec, FormOrigin o)
{
    Drawer d(rec, o);
    const int32_t bx = barcodeOffsetX(), by = barcodeOffsetY();
    // The marks fall on the same paper places as the label's. The tag's origin at position 1 is
    // 100 further left and 200 lower, so its x values are 100 larger and its y values 200 smaller.
    if (sheetPosition() == 1) {
        static const Cut cuts[] = {{100, 9300, 200, 9300},     {9800, 9300, 10000, 9300},  {19600, 9300, 19700, 9300},
                                   {100, 19000, 200, 19000},   {9800, 19000, 10000, 19000}, {19600, 19000, 19700, 19000},
                                   {9900, -200, 9900, -100},   {9900, 9200, 9900, 9400},   {9900, 18900, 9900, 19100},
                                   {9900, 28600, 9900, 28700}};
        cutMarks(d, cuts);
    }
    const QByteArray remark = d.field(F::TranBikoS), qty = d.field(F::TranOrderQTYBar),
                     date = d.field(F::TranDateShipmentBar), key = d.field(F::PaymentKeyNo);
    // One part outside the Code 39 set drops the bar code but not the text line below it. An empty
    // part counts as valid, and the blanks between the parts stay.
    if (IsCode39Text(remark.constData()) && IsCode39Text(qty.constData()) && IsCode39Text(date.constData()))
        d.barcode(650 + bx, 950 + by, 8650 + bx, 1750 + by,
                  ToCode39Text(remark.constData()) + ' ' + ToCode39Text(qty.constData()) + ' ' +
                      ToCode39Text(date.constData()));
    // Shows the three values as recorded, without the upper-casing of the bar code.
    d.text(650 + bx, 1850 + by, 8000, Start, 10, remark + ' ' + qty + ' ' + date);
    d.field(F::TranBikoS, 1200, 2350, 4800, Centre, 15);
    d.field(F::TranOrderQTYS, 7200, 2350, 2100, Centre, 15);
    d.field(F::ArticleNameS, 1200, 3100, 8100, Centre, 12);
    d.field(F::ArticleCode, 1200, 3700, 8100, Centre, 12);
    // Depends on the key and the quantity alone, so it can appear when the upper bar code was left
    // out.
    if (IsCode39Text(key.constData()) && IsCode39Text(qty.constData()))
        d.barcode(650 + bx, 4350 + by, 8650 + bx, 5150 + by,
                  ToCode39Text(key.constData()) + ' ' + ToCode39Text(qty.constData()));
    d.text(650 + bx, 5250 + by, 8000, Start, 10, key + ' ' + qty);
    d.field(F::PaymentKeyNo, 2800, 5900, 6500, Centre, 12);
    d.field(F::TranDateShipmentS, 0, 8150, 4700, Centre, 14);
    d.field(F::PackageSerial, 5850, 8150, 900, End, 14);
    d.text(6750, 8150, 500, Centre, 14, cp932("／"));
    d.field(F::PackageNumber, 7250, 8150, 900, Start, 14);
    return d.status();
}

}  // namespace

// Prints the data of the forms whose frames PrintRuledLine draws. Without an open job or a record
// it returns -1 before drawing anything.
int PrintData(const DatafieldRecord *record, int32_t flags)
{
    if (!jobOpen() || !record)
        return -1;
    if (const int status = codraw::CoSetLine(0, 1, GetWorkbuffer()))
        return status;
    // The data's slip origin: the lower half for the copy or the second position.
    const FormOrigin slip{formOffsetX() + 1200,
                          formOffsetY() + ((flags & 0x100) || sheetPosition() == 2 ? 10400 : -100)};
    // The receipt is handled inside the slip's branch and after it, so flag 2 without flag 1
    // prints no data, and a failed slip stops the receipt.
    if (flags & 1) {
        if (const int status = slipPart(*record, flags, slip))
            return status;
        if (flags & 2)
            if (const int status = receiptPart(*record, slip))
                return status;
    }
    if (flags & 4) {
        const bool tag = flags & 0x800;
        // The origin comes from the same function the frames use, which keeps text and rules
        // together. The label also needs the flags, because a copy prints a mark in place of its
        // bar codes.
        return tag ? goodsTagPart(*record, labelOrigin(true)) : labelPart(*record, flags, labelOrigin(false));
    }
    return 0;
}

}  // namespace jorvdraw
