/*
 * Turns one layout item, a figure or a text, into calls on the drawing engine's work area. An item
 * first sends its own settings, line and fill for a figure or a new font for a text, and then the
 * call that draws it. Figures return the library's last status, while a refused text raises an
 * error. Sums and products are worked out in 64 bits and narrowed through a range check, so an
 * oversized value raises instead of wrapping.
 */
#include "modPrintShapes.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/codraw/CoDraw.h"
#include <limits>

namespace Jorv_Printing::modPrint {

namespace {

qint32 checked(qint64 v)
{
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        NlError::raiseRunTime(6, QStringLiteral("modPrint"));
    return qint32(v);
}

// Whole number of a ratio, halves to the even neighbour.
qint64 roundedEven(qint64 num, qint64 den)
{
    // Division truncates towards zero, so a negative remainder is lifted and the quotient lowered:
    // -30 over 20 gives -1 and -10, then -2 and 10, an exact half that stays at the even -2.
    qint64 q = num / den, r = num % den;
    if (r < 0) {
        r += den;
        q -= 1;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0))
        q += 1;
    return q;
}

[[noreturn]] void textFailure(qint32 status, bool afterFont)
{
    throw NlError(status, QStringLiteral("PrintText"), PrintTextErrorText(status, afterFont));
}

}  // namespace

codraw::WorkArea *WorkBuffer() { return jorvdraw::GetWorkbuffer(); }

QString PrintTextErrorText(qint32 status, bool afterFont)
{
    switch (status) {
    case -1: return QStringLiteral("初期化処理未実行");
    case -2: return QStringLiteral("ﾊﾟﾗﾒｰﾀ ｴﾗｰ");
    case -3: return afterFont ? QStringLiteral("設定 ｴﾗｰ") : QStringLiteral("不明な ｴﾗｰ");
    default: return QStringLiteral("不明な ｴﾗｰ");
    }
}

qint32 DrawShapeItem(qint32 type, qint32 shape, qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 borderStyle,
                     qint32 borderWidth, qint32 fillStyle, qint32 backStyle)
{
    codraw::WorkArea *wa = WorkBuffer();
    // Border styles 2 to 5 become line styles 1 to 4; any other value gives 0.
    const qint32 lineStyle = borderStyle >= 2 && borderStyle <= 5 ? borderStyle - 1 : 0;
    codraw::CoSetLong(4, borderStyle != 0 ? 1 : 0, wa);
    qint32 pattern = fillStyle;
    if (backStyle == 0) {
        codraw::CoSetLong(3, 1, wa);
    } else {
        codraw::CoSetLong(3, 0, wa);
        if (fillStyle == 1)
            pattern = 11;
    }
    codraw::CoSetLine(lineStyle, checked(qint64(borderWidth) * borderWidth), wa);
    codraw::CoSetPattern(pattern, wa);
    if (type == 1) {
        codraw::CoPrintLine(x1, y1, x2, y2, wa);
    } else if (type == 3 || (type == 2 && shape == 2)) {
        codraw::CoPrintCircle(x1, y1, x2, y2, wa);
    } else if (type == 2 && shape == 0) {
        codraw::CoPrintBox(x1, y1, x2, y2, 0, wa);
    } else if (type == 2 && shape == 4) {
        // A twentieth of the smaller side, raised to 50 or 100 when small and held at 200: 800
        // gives 40, so 50; 1200 gives 60, so 100; 5000 gives 250, so 200.
        const qint64 d = std::min(checked(qint64(x2) - x1), checked(qint64(y2) - y1));
        qint64 r = roundedEven(d, 20);
        if (r < 50)
            r = 50;
        else if (r < 100)
            r = 100;
        else if (r > 200)
            r = 200;
        codraw::CoPrintBox(x1, y1, x2, y2, qint32(r), wa);
    }
    // An opaque fill 1 was sent as 11, so the item's own value is sent again at the end.
    return codraw::CoSetPattern(fillStyle, wa);
}

qint32 DrawTextItem(const QString &fontName, qint32 fontSize, bool fontFlag1, bool fontFlag2, bool textMode2, qint32 x,
                    qint32 y, const QVariant &text, qint32 alignment)
{
    codraw::WorkArea *wa = WorkBuffer();
    QString drawn = text.isNull() ? QString() : vb::CStr(text);
    // The blanks are skipped only to find an all-blank text; other texts keep theirs.
    qsizetype b = 0, e = drawn.size();
    while (b < e && drawn[b] == u' ')
        ++b;
    while (e > b && drawn[e - 1] == u' ')
        --e;
    if (b == e)
        drawn = QStringLiteral(" ");
    // Points become 0.01 mm: size 10 gives 25400 / 72 = 352.8, so 353.
    const qint32 h = checked(roundedEven(checked(qint64(fontSize) * 2540), 72));
    qint32 status = codraw::CoCreateFont(0, h, 0, fontFlag1 ? 1 : 0, fontFlag2 ? 1 : 0, 1, 2, 0,
                                         sjis::encode(fontName).constData(), wa);
    if (status != 0)
        textFailure(status, true);
    // Each Shift-JIS byte counts one font height: "ABC" at 353 is 1059 wide.
    const qint32 w = checked(qint64(AnsiByteLength(drawn)) * h);
    const QByteArray bytes = sjis::encode(drawn);
    if (textMode2)
        status = codraw::CoPrintText(x, y, w, 2, alignment, bytes.constData(), wa);
    else if (alignment == 2)
        status = codraw::CoPrintText(checked(qint64(x) - w), y, w, 1, 2, bytes.constData(), wa);
    else
        status = codraw::CoPrintText(x, y, w, 1, alignment, bytes.constData(), wa);
    if (status != 0)
        textFailure(status, false);
    return 0;
}

qint32 AnsiByteLength(const QString &text) { return sjis::byteLength(text); }

}  // namespace Jorv_Printing::modPrint
