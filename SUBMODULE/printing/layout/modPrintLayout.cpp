/*
 * Prints a report layout on the drawing engine's page, taking values from a delivery record and a
 * recordset. PrintOriginalLayout fetches the layout's items by form number and chooses a road by
 * report name: nothing, a standard copy, or a LayoutRun that walks the items and sends each to a
 * drawing method by its Type. Barcodes, images, overlays and data fields that report a nonzero
 * status are noted in a list shared by all runs, and printing goes on. A raised error ends the run
 * with a message box and a false result.
 */
#include "modPrintLayout.h"
#include "modForm.h"
#include "modPrintShapes.h"
#include "modVBScript.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "SUBMODULE/printing/jobs/PrintingState.h"
#include "SUBMODULE/printing/jobs/modPrint.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/codraw/CoDraw.h"
#include "platform/ui/MsgBox.h"
#include <QDir>
#include <limits>
#include <optional>

namespace Jorv_Printing::modPrint {

namespace {

std::function<QDateTime()> g_clock;
// Runs only add to this list, so a caller who wants the failures of one run has to call
// ClearLayoutFailures before it.
std::vector<LayoutFailure> g_failures;

// An empty function tests as false, so the system time is used until SetLayoutClock gives another
// source.
QDateTime now() { return g_clock ? g_clock() : QDateTime::currentDateTime(); }

const QString Source = QStringLiteral("modPrint");

// Brings a 64-bit sum back to 32 bits, raising run-time error 6 (overflow) where a plain cast
// would wrap. Callers must widen one operand before adding, since a sum made in 32 bits would have
// overflowed before this test.
qint32 checked(qint64 v)
{
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        NlError::raiseRunTime(6, Source);
    return qint32(v);
}

// A column as a whole number, halves to the even neighbour; Null cannot be converted.
qint32 whole(const QVariant &v) { return vb::CLng(v); }
// A coordinate column plus an offset, taken as a whole number after the addition.
qint32 wholeSum(const QVariant &v, qint32 offset)
{
    // The order matters for halves: 2.5 with offset 1 becomes 3.5 and rounds to 4, whereas
    // rounding 2.5 first gives 2 and a sum of 3.
    return vb::CLng(QVariant(vb::CDbl(v) + double(offset)));
}

// The road a layout name takes; the three item loops differ only in these settings.
enum class Loop { General, OrderForm8, OrderForm7, Option };

// How the field rules of a layout item turn a column into text.
enum class Rule { Number, Date, DateTime, Cut };
// Matching is exact, so "d" or " 9" ends at Cut, just as Null and unknown attributes do.
Rule ruleOf(const QVariant &attribute)
{
    if (attribute.isNull())
        return Rule::Cut;
    const QString a = vb::CStr(attribute);
    if (a == QLatin1String("9"))
        return Rule::Number;
    if (a == QLatin1String("D"))
        return Rule::Date;
    if (a == QLatin1String("DT"))
        return Rule::DateTime;
    return Rule::Cut;
}

// A value that cannot be read as a number passes through the number format unchanged.
QString numberText(const QVariant &v, const QString &pattern)
{
    if (vb::IsNumeric(v))
        return vb::FormatNumber(vb::CDec(v), pattern);
    return vb::CStr(v);
}

// Likewise a value that cannot be read as a date passes through a date format.
QString dateText(const QVariant &v, const QString &pattern)
{
    // Typed dates are formatted directly; only other values take the way through text below. A
    // plain QDate gets midnight, so a picture with a time in it shows zeros.
    if (v.metaType().id() == QMetaType::QDateTime)
        return vb::FormatDate(v.toDateTime(), pattern);
    if (v.metaType().id() == QMetaType::QDate)
        return vb::FormatDate(QDateTime(v.toDate(), QTime(0, 0)), pattern);
    const QString text = vb::CStr(v);
    if (vb::IsDate(text))
        return vb::FormatDate(vb::CDate(text), pattern);
    return text;
}

// Characters start (from 1) to start + length - 1 of the text, as far as it goes.
QString piece(const QString &text, qint32 start, qint32 length)
{
    // Start 58 with length 7 gives characters 58 to 64, and a start past the end gives an empty
    // text. The length has to be tested because QString::mid takes -1 to mean "up to the end".
    if (start < 1 || length < 0)
        NlError::raiseRunTime(5, Source);
    return text.mid(start - 1, length);
}

// Text that comes ready-made, so the item's attribute and its cut columns are not applied to it.
struct Prepared {
    QString text;
    bool price = false;   // ends at X2 (alignment 2); otherwise begins at X1
};

struct ItemFont {
    QString name;
    qint32 size = 0;
    bool first = false, second = false, spacing = false;
};

// Turns backslashes into slashes and puts relative names under the folder: "forms\a" with folder
// "C:/app" gives "C:/app/forms/a". A blank name must stay blank, because PrintOverlayForm takes
// that as "only move the offsets"; joined to the folder it would be loaded as a form.
QString resolvePath(const QString &path, const QString &folder)
{
    QString p = path;
    p.replace(u'\\', u'/');
    if (folder.isEmpty() || TrimBlanks(p).isEmpty() || QDir::isAbsolutePath(p))
        return p;
    return QDir(folder).filePath(p);
}

// One pass over a layout's items. It holds references to the record and both recordsets, so these
// must outlive it. The methods take no item argument: col reads whichever row items stands on, and
// only run may move that cursor. The data recordset rs is read at its current row and not moved.
class LayoutRun {
public:
    LayoutRun(nlDeliveryData &vData, dao::Recordset &rs, dao::Recordset &items, qint32 Xoffset, qint32 Yoffset,
              QString folder, Loop loop)
        : vData(vData), rs(rs), items(items), Xoffset(Xoffset), Yoffset(Yoffset), folder(std::move(folder)),
          loop(loop)
    {
    }

    void run()
    {
        // There is no move to the first row, so the cursor must already stand on it, as it does
        // after openRecordset.
        for (; !items.eof(); items.moveNext())
            drawItem();
    }

private:
    QVariant col(const char *name) const { return items.field(QLatin1String(name)); }
    QString text(const char *name) const { return vb::CStr(col(name)); }

    void failed(const char *call, qint32 status)
    {
        // Sequence is read from the current row, so a failure has to be noted before run moves on.
        // A Null Sequence raises an error here and ends the whole run.
        g_failures.push_back({whole(col("Sequence")), QString::fromLatin1(call), status});
    }

    void drawItem()
    {
        const QVariant t = col("Type");
        if (t.isNull())
            return;
        // Compared as a double, so a type of 1.5 matches nothing and the item is skipped; whole
        // would have rounded it to 2 and drawn a figure.
        const double type = vb::CDbl(t);
        // Types 10 and 11 are passed over without a message on the two order forms.
        const bool overlays = loop == Loop::General || loop == Loop::Option;
        if (type == 1 || type == 2 || type == 3)
            drawShape();
        else if (type == 4)
            drawFixedText();
        else if (type == 5)
            drawFieldText();
        else if (type == 6)
            drawBarcode();
        else if (type == 7)
            drawComposite();
        else if (type == 99)
            drawImage();
        else if (type == 10 && overlays)
            drawOverlay();
        else if (type == 11 && overlays)
            drawDataField();
    }

    // The item's font; without its own size the order form's small notes take 8 points.
    ItemFont font(bool ownSize = true) const
    {
        ItemFont f;
        f.name = text("FontName");
        f.size = ownSize ? whole(col("FontSize")) : 8;
        // FontOption is a set of bits: 9 is 8 + 1 and sets first and spacing but not second. Bit 4
        // is not looked at.
        const qint32 option = whole(col("FontOption"));
        f.first = (option & 1) == 1;
        f.second = (option & 2) == 2;
        f.spacing = (option & 8) == 8;
        return f;
    }

    void drawText(const ItemFont &f, qint32 x, qint32 y, const QVariant &value, qint32 alignment)
    {
        DrawTextItem(f.name, f.size, f.first, f.second, f.spacing, x, y, value, alignment);
    }

    // The twelve names every item type knows: prices, the clock and the two names.
    std::optional<Prepared> prepared(const QVariant &fieldName) const
    {
        // No value means "not one of these names", and the caller then goes on to the recordset.
        // Callers have to ask here first, or a token such as %NM_CST% would be looked up as a
        // column.
        if (fieldName.isNull())
            return std::nullopt;
        const QString n = vb::CStr(fieldName);
        if (n == QLatin1String("F00013") || n == QLatin1String("F00282"))
            return Prepared{vData.UnitPriceS(), true};
        if (n == QLatin1String("F00038") || n == QLatin1String("F00284"))
            return Prepared{vData.SubTotalS(), true};
        // The picture decides the padding: at seven minutes past two in the afternoon %TM24_1%
        // gives 14:07 and %TM24_2% gives 14時7分.
        static const std::pair<const char16_t *, const char16_t *> clock[] = {
            {u"%DTAD_1%", u"yyyy/m/d"}, {u"%DTAD_2%", u"yyyy年m月d日"}, {u"%DTJP_1%", u"g e/m/d"},
            {u"%DTJP_2%", u"ggge年m月d日"}, {u"%TM24_1%", u"h:nn"}, {u"%TM24_2%", u"h時n分"},
        };
        for (const auto &[token, picture] : clock)
            if (n == QStringView(token))
                return Prepared{vb::FormatDate(now(), QString::fromUtf16(picture)), false};
        if (n == QLatin1String("%NM_CST%"))
            return Prepared{vData.CustomerName, false};
        if (n == QLatin1String("%NM_MYC%"))
            return Prepared{vData.MyName, false};
        return std::nullopt;
    }

    // Types 1, 2, 3: every column must hold a value, also those the figure does not use.
    void drawShape()
    {
        const qint32 type = whole(col("Type")), shape = whole(col("Shape"));
        const qint32 x1 = wholeSum(col("X1"), Xoffset), y1 = wholeSum(col("Y1"), Yoffset);
        const qint32 x2 = wholeSum(col("X2"), Xoffset), y2 = wholeSum(col("Y2"), Yoffset);
        const qint32 borderStyle = whole(col("BorderStyle")), borderWidth = whole(col("BorderWidth"));
        const qint32 fillStyle = whole(col("FillStyle")), backStyle = whole(col("BackStyle"));
        DrawShapeItem(type, shape, x1, y1, x2, y2, borderStyle, borderWidth, fillStyle, backStyle);
    }

    void drawFixedText()
    {
        const ItemFont f = font();
        const qint32 x = wholeSum(col("X1"), Xoffset), y = wholeSum(col("Y1"), Yoffset);
        // The column is handed on as a variant, not through text, so a Null arrives in
        // DrawTextItem as Null.
        drawText(f, x, y, col("String"), 1);
    }

    void drawPrepared(const Prepared &s)
    {
        const qint32 x = wholeSum(col(s.price ? "X2" : "X1"), Xoffset), y = wholeSum(col("Y1"), Yoffset);
        drawText(font(), x, y, s.text, s.price ? 2 : 1);
    }

    // The names that the order forms 8 and 7 print from the loaded record; true when the item was
    // one of them.
    bool drawOrderFormName(const QString &n)
    {
        // The second name for the order total depends on the form: F00283 on form 8, F00288 on
        // form 7. Each form treats the other's name as an ordinary column, and the same goes for
        // the two % names on form 7.
        const bool form8 = loop == Loop::OrderForm8;
        if (n == QLatin1String("F00016") || n == QLatin1String(form8 ? "F00283" : "F00288")) {
            drawPrepared({vData.OrderTotalS(), true});
        } else if (n == QLatin1String("F00160") || n == QLatin1String("F00274")) {
            drawPrepared({vData.PlaceDeliveryS(skDelivery), false});
        } else if (n == QLatin1String("F00281")) {
            // Without a currency code nothing is drawn, but the name still counts as handled, so
            // drawFieldText does not fetch F00281 from the recordset.
            if (!vData.CurrencyCode.isEmpty())
                drawPrepared({vData.CurrencyCode, false});
        } else if (form8 && n == QLatin1String("%00260%")) {
            drawPurchaseCharge();
        } else if (form8 && n == QLatin1String("%00014%")) {
            drawPriceNote();
        } else {
            return false;
        }
        return true;
    }

    void drawPurchaseCharge()
    {
        const QString t = vData.PurchaseChargeS(skDLabel);
        const qint32 x = wholeSum(col("X1"), Xoffset), y = wholeSum(col("Y1"), Yoffset);
        // Double-byte text is set in 8 points in place of the item's own size. Any other text,
        // including an empty one, is dropped in favour of characters 58 to 64 of F00055 in the
        // item's size.
        if (HasDoubleByte(t)) {
            drawText(font(false), x, y, t, 1);
            return;
        }
        const QVariant note = rs.field(QStringLiteral("F00055"));
        drawText(font(), x, y, note.isNull() ? QVariant() : QVariant(piece(vb::CStr(note), 58, 7)), 1);
    }

    void drawPriceNote()
    {
        const QVariant raw = rs.field(QStringLiteral("F00263"));
        if (raw.isNull())
            return;
        // Seven characters is the full length of each entry in kinds below, so a longer column
        // still matches by its beginning.
        const QString v = vb::Trim(vb::CStr(raw).left(7));
        const bool yen = vData.CurrencyCode.isEmpty();
        // With no note, a zero stands in for the unit price and the order total, each only where
        // its own text is empty. The positions are fixed on the page and moved by the offsets
        // alone; the item's columns are not used.
        if (v.isEmpty()) {
            const ItemFont mincho{QStringLiteral("ＭＳ Ｐ明朝"), 10, false, false, false};
            if (vData.UnitPriceS().isEmpty())
                drawText(mincho, checked(qint64(Xoffset) + 13097), checked(qint64(Yoffset) + 5001),
                         yen ? QStringLiteral("         0    ") : QStringLiteral("          0      "), 2);
            if (vData.OrderTotalS().isEmpty())
                drawText(mincho, checked(qint64(Xoffset) + 18300), checked(qint64(Yoffset) + 5000),
                         yen ? QStringLiteral("         0") : QStringLiteral("           0    "), 2);
            return;
        }
        // These two short notes go to the item's own X1 and Y1, unlike the other cases here.
        if (v == QStringLiteral("未定") || v == QStringLiteral("概算")) {
            drawPrepared({v, false});
            return;
        }
        // A matching kind is printed in brackets at 10400 and a plain (概算) at 15000 on the same
        // line, both in 8 points. A note that matches nothing draws nothing, though the item still
        // counts as handled.
        static const char16_t *const kinds[] = {u"概算：算定方式", u"概算：試作品等", u"概算：修理委託", u"概算：仕様未定"};
        for (const char16_t *kind : kinds) {
            if (v != QStringView(kind))
                continue;
            const ItemFont f = font(false);
            const qint32 y = checked(qint64(Yoffset) + 4712);
            drawText(f, checked(qint64(Xoffset) + 10400), y, u'(' + v + u')', 1);
            drawText(f, checked(qint64(Xoffset) + 15000), y, QStringLiteral("(概算)"), 1);
            return;
        }
    }

    // The text of an ordinary column by the item's rule; x column and alignment follow the rule.
    QString ruleText(const QVariant &value, Rule rule, const QString &numberPattern, bool trimZeros,
                     const QString &datePattern)
    {
        switch (rule) {
        case Rule::Number: {
            // With "#,##0.00000" the value 1234.5 becomes 1,234.50000 before any trimming. Data
            // fields ask for "###0.00000" without trimming and so keep 1234.50000.
            const QString t = numberText(value, numberPattern);
            return trimZeros ? TrimDecimalZeros(t, false) : t;
        }
        case Rule::Date: return dateText(value, datePattern);
        case Rule::DateTime: return dateText(value, QStringLiteral("yy/mm/dd hh:nn:ss"));
        case Rule::Cut: break;
        }
        // FieldStart and FieldLength are read for this rule alone, so number and date items may
        // leave them Null.
        return piece(vb::CStr(value), whole(col("FieldStart")), whole(col("FieldLength")));
    }

    void drawFieldText()
    {
        const QVariant fieldName = col("FieldName");
        if (const auto s = prepared(fieldName)) {
            drawPrepared(*s);
            return;
        }
        const QString name = vb::CStr(fieldName);
        // The order form names come before the column lookup because several of them are computed
        // from the loaded record, not read from a column of that name.
        if ((loop == Loop::OrderForm8 || loop == Loop::OrderForm7) && drawOrderFormName(name))
            return;
        const QVariant value = rs.field(name);
        // A Null column leaves the place empty here, whereas drawComposite still makes its text
        // call with an empty value.
        if (value.isNull())
            return;
        const Rule rule = ruleOf(col("ItemAttribute"));
        // Only the Date rule follows this pattern; DateTime keeps its slashes in the option layout
        // too.
        const QString datePattern = loop == Loop::Option ? QStringLiteral("yy-mm-dd") : QStringLiteral("yy/mm/dd");
        const QString t = ruleText(value, rule, QStringLiteral("#,##0.00000"), true, datePattern);
        const bool number = rule == Rule::Number;
        // Numbers hang from X2 and end there, so figures of different lengths line up on the
        // right.
        const qint32 x = wholeSum(col(number ? "X2" : "X1"), Xoffset), y = wholeSum(col("Y1"), Yoffset);
        drawText(font(), x, y, t, number ? 2 : 1);
    }

    void drawBarcode()
    {
        // Barcodes are always cut by FieldStart and FieldLength, whatever ItemAttribute says, so
        // both columns must be filled.
        const QString value = piece(vb::CStr(rs.field(text("FieldName"))), whole(col("FieldStart")),
                                    whole(col("FieldLength")));
        const qint32 x1 = wholeSum(col("X1"), Xoffset), y1 = wholeSum(col("Y1"), Yoffset);
        const qint32 x2 = wholeSum(col("X2"), Xoffset), y2 = wholeSum(col("Y2"), Yoffset);
        // The encoded bytes are a temporary that lasts until the call returns, so the pointer must
        // not be stored beforehand. The message buffer is passed with its size; only the status is
        // looked at afterwards.
        const qint32 status = codraw::CoBarcode39(1, 0, x1, y1, x2, y2, sjis::encode(value).constData(), message,
                                                  sizeof message, WorkBuffer());
        if (status != 0)
            failed("CoBarcode39", status);
    }

    void drawComposite()
    {
        const QVariant fieldName = col("FieldName");
        const QString name = vb::CStr(fieldName);
        const QString list = text("String");
        // The coordinate is rounded here and the offset added at the end, so 2.5 with offset 1
        // lands on 3, where wholeSum in the other items gives 4.
        qint32 x = whole(col("X1"));
        const qint32 y = whole(col("Y1"));
        qint32 alignment = 1;
        QString value;
        if (const auto s = prepared(fieldName)) {
            value = s->text;
            if (s->price) {
                x = whole(col("X2"));
                alignment = 2;
            }
        } else {
            const QVariant v = rs.field(name);
            if (!v.isNull()) {
                const Rule rule = ruleOf(col("ItemAttribute"));
                value = ruleText(v, rule, QStringLiteral("#,##0.00000"), true, QStringLiteral("yy/mm/dd"));
                if (rule == Rule::Number) {
                    x = whole(col("X2"));
                    alignment = 2;
                }
                // The lookup gets the text after formatting, so a date has to stand in the list as
                // yy/mm/dd. Prepared names and Null columns do not go through the list.
                if (!TrimBlanks(list).isEmpty())
                    value = modVBScript::LookupColonList(value, list);
            }
        }
        drawText(font(), checked(qint64(x) + Xoffset), checked(qint64(y) + Yoffset), value, alignment);
    }

    void drawDataField()
    {
        const QVariant fieldName = col("FieldName");
        QString value;
        if (const auto s = prepared(fieldName)) {
            value = s->text;
        } else {
            const QVariant v = rs.field(vb::CStr(fieldName));
            if (!v.isNull())
                value = ruleText(v, ruleOf(col("ItemAttribute")), QStringLiteral("###0.00000"), false,
                                 QStringLiteral("yy/mm/dd"));
        }
        // An empty value sends nothing, so the form's field is left as it is.
        if (value.isEmpty())
            return;
        const QVariant field = col("String");
        if (field.isNull())
            return;
        const QString name = vb::CStr(field);
        const QByteArray nameBytes = sjis::encode(name);
        // The first letter of the field name picks the call, D for data and B for barcode, in
        // capitals only; other names are passed over. Only barcode values lose their outer blanks.
        // No coordinates or offsets are passed in either case.
        if (name.startsWith(u'D')) {
            const qint32 status =
                codraw::CoPrintDataField(nameBytes.constData(), sjis::encode(value).constData(), WorkBuffer());
            if (status != 0)
                failed("CoPrintDataField", status);
        } else if (name.startsWith(u'B')) {
            const qint32 status = codraw::CoPrintBarcodeField(
                nameBytes.constData(), sjis::encode(vb::Trim(value)).constData(), message, sizeof message, WorkBuffer());
            if (status != 0)
                failed("CoPrintBarcodeField", status);
        }
    }

    void drawImage()
    {
        // Val reads the leading number of the text, so "300dpi" gives 300 and text without a
        // number gives 0.
        const qint32 resolution = vb::CLng(QVariant(vb::Val(text("Resolution"))));
        const qint32 x = wholeSum(col("X1"), Xoffset), y = wholeSum(col("Y1"), Yoffset);
        const QString path = resolvePath(text("String"), folder);
        const qint32 status = jorvdraw::PrintImage(resolution, x, y, sjis::encode(path).constData());
        if (status != 0)
            failed("PrintImage", status);
    }

    // The overlay ignores the layout's offsets: its form sits 100 mm down from the item's corner.
    void drawOverlay()
    {
        const QString name = text("String");
        // Tested before resolvePath, which would otherwise turn the marker into a file name inside
        // the folder.
        if (name == QLatin1String("<END>")) {
            modForm::ResetFormOffset(0, 0);
            return;
        }
        // An item with Y1 = 500 puts its form at 10500. X1 is taken as it stands.
        const qint32 x = whole(col("X1")), y = wholeSum(col("Y1"), 10000);
        // The callback runs before PrintOverlayForm returns, while the cursor is still on this
        // item, so failed reads the right Sequence. Loading and printing are checked separately,
        // so one item can add two entries.
        modForm::PrintOverlayForm(resolvePath(name, folder), x, y,
                                  [this](const char *call, qint32 status) { failed(call, status); });
    }

    nlDeliveryData &vData;
    dao::Recordset &rs;
    dao::Recordset &items;
    const qint32 Xoffset, Yoffset;
    const QString folder;
    const Loop loop;
    char message[50] = {};
};

// A copy of the standard slip on the one-piece sheet, from the record's data-field record.
void printStandardCopy(nlDeliveryData &vData, qint32 flags, bool remarks)
{
    // The value must be exactly 2048; 2048 combined with another bit does not print the remarks.
    if (remarks && vData.Custom->PrintOption()->Original()->DeliveryOptional == 2048) {
        const auto &state = PrintingState::shared();
        if (!state.environment)
            NlError::raiseRunTime(91, Source);
        const auto delivery = state.environment->Printing()->Delivery();
        // Held in 64 bits so that the sums below are complete before checked tests them.
        const qint64 xm = delivery->Xmargin(), ym = delivery->Ymargin();
        // The first 25 characters of the remarks, encoded once and kept in t because all three
        // calls below use its bytes. The text is repeated at three places on the sheet, moved by
        // the delivery margins.
        const QByteArray t = sjis::encode(vData.RimboBikoS().left(25));
        jorvdraw::PrintText(checked(xm + 4000), checked(ym + 1750), 5000, 1, 1, t.constData(), 12, 0);
        jorvdraw::PrintText(checked(xm + 4000), checked(ym + 12250), 5000, 1, 1, t.constData(), 12, 0);
        jorvdraw::PrintText(checked(xm + 20500), checked(ym + 12050), 4000, 1, 1, t.constData(), 12, 0);
    }
    // The record has to be filled before PrintData reads it. The ruled lines take the same flags
    // as the data.
    jorvdraw::DatafieldRecord record;
    SetDatafieldRecord(skDDUnity, vData, record);
    jorvdraw::PrintData(&record, flags);
    jorvdraw::PrintRuledLine(flags);
}

}  // namespace

// True means that no error was raised, not that everything was printed: an unknown form number, a
// blank layout and items with a bad status all return true. Callers should look at LayoutFailures
// as well. After false, items drawn before the error are not taken back.
bool PrintOriginalLayout(nlDeliveryData &vData, dao::Recordset &rs, qint32 Xoffset, qint32 Yoffset,
                         const QString &ProgramFolder)
{
    dao::RecordsetPtr items;
    try {
        if (!vData.Custom)
            NlError::raiseRunTime(91, Source);
        const qint32 N = vData.Custom->PrintOption()->UnityFormNo();
        const auto &db = PrintingState::shared().database;
        if (!db)
            NlError::raiseRunTime(91, Source);
        auto query = db->queryDef(QStringLiteral("Q_ReportItems"));
        query->setParameter(QStringLiteral("pIDReport"), N);
        items = query->openRecordset(dao::RecordsetType::Snapshot);
        if (items->eof())
            return true;
        // The name is read from the first item row and decides for the whole layout.
        const QString name = vb::Text(items->field(QStringLiteral("ReportName")));
        if (name == QStringLiteral("( 空白 )"))
            return true;
        // For the two standard copies the item rows serve only to give the name; their columns are
        // not drawn, and rs and the offsets are not used.
        if (name == QStringLiteral("[DEF01] 納品書 控え")) {
            printStandardCopy(vData, 0x101, true);
            return true;
        }
        if (name == QStringLiteral("Dorvek")) {
            printStandardCopy(vData, 0x301, false);
            return true;
        }
        // Names not listed here run as General. Matching is exact, so renaming a report in the
        // database changes its road without any message.
        Loop loop = Loop::General;
        if (name == QStringLiteral("Vantor 注文書 8"))
            loop = Loop::OrderForm8;
        else if (name == QStringLiteral("Vantor 注文書 7"))
            loop = Loop::OrderForm7;
        else if (name == QStringLiteral("Plessaオプション"))
            loop = Loop::Option;
        LayoutRun(vData, rs, *items, Xoffset, Yoffset, ProgramFolder, loop).run();
        return true;
    } catch (const NlError &e) {
        // The number follows the description in brackets, so an overflow from checked ends in
        // "(6)".
        vbmsg::MsgBox(e.description() + u'(' + QString::number(e.number()) + u')', vbmsg::vbExclamation, LayoutTitle);
    } catch (const std::exception &) {
        vbmsg::MsgBox(NlError::undefinedErrorText() + QStringLiteral("(9999)"), vbmsg::vbExclamation, LayoutTitle);
    }
    return false;
}

// This is the live list, not a copy: a later run or ClearLayoutFailures changes what the caller
// sees.
const std::vector<LayoutFailure> &LayoutFailures() { return g_failures; }

void ClearLayoutFailures() { g_failures.clear(); }

QString LayoutFailureText()
{
    // An empty text means that nothing failed, so callers can test the result before showing it.
    if (g_failures.empty())
        return QString();
    QStringList lines{QStringLiteral("次のﾚｲｱｳﾄ項目は印刷できませんでした。")};
    for (const LayoutFailure &f : g_failures)
        lines << QStringLiteral("Sequence %1 : %2 (%3)").arg(f.Sequence).arg(f.Call).arg(f.Status);
    return lines.join(QStringLiteral("\r\n"));
}

// The clock stays in place for all later runs; passing an empty function brings back the system
// time.
void SetLayoutClock(std::function<QDateTime()> clock) { g_clock = std::move(clock); }

}  // namespace Jorv_Printing::modPrint
