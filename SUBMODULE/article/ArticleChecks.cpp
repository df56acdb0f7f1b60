/*
 * Turns the raw text of an input box into a verdict, a replacement text and a ready-made message,
 * without touching a widget. The two width checks trim trailing spaces, fold the rest and share
 * one helper for the length test and the message; the quantity check converts to a decimal and
 * writes it back in plain form. A result can both replace the text and fail.
 */
#include "ArticleChecks.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"

namespace ArticleChecks {

namespace {

QString limitLine(int maxLength)
{
    return QStringLiteral("最大文字数は ") + QString::number(maxLength) + QStringLiteral(" 桁です");
}

// When the folded text fits but holds a character of the wrong width, ok is false while replace is
// true, so the box gets the folded text along with the message.
Result foldedCheck(const QString &folded, int maxLength, bool ok, const QString &kind,
                   const QString &title)
{
    Result r;
    if (folded.length() > maxLength) {
        // The folded form does not fit the field: the box keeps what was typed.
        ok = false;
    } else {
        r.replace = true;
        r.text = folded;
    }
    r.ok = ok;
    if (!ok) {
        r.message = kind + QStringLiteral("\r\n") + limitLine(maxLength);
        r.title = title;
        r.style = vbmsg::vbOKOnly | vbmsg::vbExclamation;
    }
    return r;
}

}  // namespace

QString RTrimBlanks(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

bool IsBlank(const QString &text)
{
    return RTrimBlanks(text).isEmpty();
}

Result CheckHalfWidthText(const QString &text, int maxLength)
{
    const QString s = sjis::toHalfWidth(RTrimBlanks(text));
    return foldedCheck(s, maxLength, sjis::isHalfWidthOnly(RTrimBlanks(s)),
                       QStringLiteral("半角文字のみ入力可能です"), QStringLiteral("入力ﾁｪｯｸ - 半角項目"));
}

Result CheckFullWidthText(const QString &text, int maxLength)
{
    const QString s = sjis::toFullWidth(RTrimBlanks(text));
    return foldedCheck(s, maxLength, sjis::isFullWidthOnly(RTrimBlanks(s)),
                       QStringLiteral("全角文字のみ入力可能です"), QStringLiteral("入力ﾁｪｯｸ - 漢字項目"));
}

Result CheckQuantity(const QString &text)
{
    Result r;
    bool inRange = false;
    try {
        // Half to even: 1.0005 becomes 1 and 1.0015 becomes 1.002.
        const Decimal v = vb::ValDecimal(text).roundedEven(3);
        r.replace = true;
        r.text = QuantityText(v);
        // Mantissa 999999999999 with three decimal places is 999999999.999, the upper bound named
        // in the message.
        inRange = !v.isNegative() && v <= Decimal::fromMantissa(999999999999LL, 3);
    } catch (const NlError &) {
        // Too large to convert: the box keeps its text.
    }
    r.ok = inRange;
    if (!inRange) {
        r.message = QStringLiteral("標準入数は 0 ～ 999999999.999 の範囲で入力してください");
        r.title = QStringLiteral("入力ﾁｪｯｸ - 標準入数");
        r.style = vbmsg::vbOKOnly | vbmsg::vbInformation;
    }
    return r;
}

bool QuantityKeyAllowed(QChar c)
{
    const ushort u = c.unicode();
    // Control characters such as Backspace (8) must pass or editing keys would stop working; what
    // else gets in here is left to CheckQuantity.
    if (u < 32 || u > 126)
        return true;
    return (u >= '0' && u <= '9') || u == '.';
}

QString QuantityText(const Decimal &q)
{
    return q.toString();
}

Decimal QuantityValue(const QString &text)
{
    return vb::ValDecimal(text).roundedEven(4);
}

}  // namespace ArticleChecks
