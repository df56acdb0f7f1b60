/*
 * Measures, trims and converts text by its Shift-JIS width and parses typed numbers. The two width
 * checks trim first, then convert, then test what conversion could not change; they return the new
 * text together with any message and leave showing it to the caller.
 */
#include "CustomTextRules.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include <cmath>
#include <limits>

namespace Jorv_Customer {

int ByteLength(const QString &text) { return sjis::byteLength(text); }

QString CutToByteLength(const QString &text, int n) { return sjis::leftBytes(text, n); }

bool IsHalfWidthOnly(const QString &text, int limit)
{
    return sjis::isHalfWidthOnly(text) && ByteLength(text) <= limit;
}

QString RTrimSpaces(const QString &text)
{
    qsizetype e = text.size();
    while (e > 0 && text.at(e - 1) == QChar(u' '))
        --e;
    return text.left(e);
}

namespace {
QString limitLine(int maxLength)
{
    return QStringLiteral("\r\n最大文字数は ") + QString::number(maxLength) + QStringLiteral(" 桁です");
}
}  // namespace

WidthCheck CheckHalfWidthText(const QString &text, int maxLength)
{
    WidthCheck r;
    r.text = sjis::toHalfWidth(RTrimSpaces(text));
    // maxLength serves the message alone; the length is not tested here.
    if (!sjis::isHalfWidthOnly(r.text)) {
        r.ok = false;
        r.message = QStringLiteral("半角文字のみ入力可能です") + limitLine(maxLength);
        r.title = QStringLiteral("入力ﾁｪｯｸ - 半角項目");
    }
    return r;
}

WidthCheck CheckFullWidthText(const QString &text, int maxLength)
{
    WidthCheck r;
    r.text = sjis::toFullWidth(RTrimSpaces(text));
    // Every UTF-16 unit must take two bytes: three units need 6, and one single-byte character
    // among them gives 5. Empty text passes with 0 on both sides.
    if (ByteLength(r.text) != 2 * int(r.text.size())) {
        r.ok = false;
        r.message = QStringLiteral("全角文字のみ入力可能です") + limitLine(maxLength);
        r.title = QStringLiteral("入力ﾁｪｯｸ - 漢字項目");
    }
    return r;
}

qint32 WholeNumberOf(const QString &text)
{
    const double v = vb::Val(text);
    if (!std::isfinite(v))
        return 0;
    // So 12.5 gives 12 and 13.5 gives 14.
    const double r = std::nearbyint(v);   // the default rounding mode: halves to even
    // Limits before the cast, which is undefined out of range: 3000000000 gives 2147483647.
    if (r >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (r <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(r);
}

}  // namespace Jorv_Customer
