/*
 * Pure text and number helpers without shared state, used by the delivery's getters and by the
 * record filler. Trimming and cutting work on QChar positions, while HasDoubleByte only reports
 * whether a text needs the narrower width.
 */
#include "modPrintText.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include <QStringList>

namespace Jorv_Printing::modPrint {

QString RTrimBlanks(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}

QString LTrimBlanks(const QString &text)
{
    qsizetype b = 0;
    while (b < text.size() && text[b] == u' ')
        ++b;
    return text.mid(b);
}

QString TrimBlanks(const QString &text) { return RTrimBlanks(LTrimBlanks(text)); }

bool HasDoubleByte(const QString &text)
{
    // Surrogate halves are skipped, so a character outside the basic plane does not make a text
    // count as double-byte.
    for (const QChar c : text)
        if (!c.isSurrogate() && sjis::charByteLength(c) == 2)
            return true;
    return false;
}

QString TrimDecimalZeros(const QString &text, bool pad)
{
    // Zero returns before the padding, so it gives an empty text even with pad.
    if (vb::ValDecimal(text).isZero())
        return QString();
    QString out = text;
    const qsizetype point = out.lastIndexOf(u'.');
    if (point >= 0) {
        qsizetype end = out.size();
        while (end > point + 1 && out[end - 1] == u'0')
            --end;
        // No decimals are left, so the point goes too: "12.000" becomes "12", while "12.500"
        // becomes "12.5", or "12.5" and two blanks with pad.
        if (end == point + 1)
            end = point;
        out.truncate(end);
    }
    if (pad)
        out += QString(text.size() - out.size(), u' ');
    return out;
}

QString SplitLines(const QString &text, int width, int maxLines, bool padLines)
{
    // The list starts with one empty line, so an empty text still yields one line end.
    QStringList lines{QString()};
    QString rest = text;
    int count = 0;
    while (count != maxLines && !rest.isEmpty()) {
        const qsizetype p = rest.indexOf(CrLf);
        QString line;
        // A break exactly at width still ends the line: with width 5, "ABCDE", CR LF, "F" gives
        // two lines and no blank one between them.
        if (p < 0 || p > width) {
            line = rest.left(width);
            rest = rest.mid(line.size());
        } else {
            line = rest.left(p);
            rest = rest.mid(p + 2);
        }
        if (line.isEmpty())
            line = QStringLiteral(" ");
        if (count < lines.size())
            lines[count] = line;
        else
            lines.append(line);
        ++count;
    }
    QString out;
    if (padLines)
        for (qsizetype i = lines.size(); i < maxLines; ++i)
            out += QStringLiteral(" ") + CrLf;
    for (const QString &line : lines)
        out += line + CrLf;
    return out;
}

void DecimalDigits(QVariant &value, qint16 digits)
{
    // Null is refused before digits is looked at, so it raises even when nothing would be cut.
    if (value.isNull())
        NlError::raiseRunTime(94, QStringLiteral("modPrint"));
    if (digits != 1 && digits != 2)
        return;
    const Decimal number = vb::IsNumeric(value) ? vb::CDec(value) : vb::ValDecimal(vb::CStr(value));
    // A number equal to its whole part is left untouched, keeping its original type and text, such
    // as "5.00".
    if (number.scale() == 0 || number.truncated(0) == number)
        return;
    value = QVariant::fromValue(number.truncated(digits));
}

}  // namespace Jorv_Printing::modPrint
