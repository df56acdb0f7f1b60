/*
 * Keeps a start position within its form type's range, whether it comes from a number, typed text
 * or single keys.
 */
#include "StartPosition.h"
#include "common/SjisText.h"
#include "common/VbConv.h"

namespace Jorv_Printing::StartPosition {

namespace {
quint8 bounded(quint8 formType, quint32 n)
{
    if (n == 0)
        return 1;
    if (formType == 1 && n >= 3)
        return 2;
    if (formType == 2 && n >= 7)
        return 6;
    return quint8(std::min<quint32>(n, 255));
}
}  // namespace

QString textFor(quint8 formType, quint8 position) { return QString::number(bounded(formType, position)); }

quint8 read(quint8 formType, const QString &text)
{
    // A digit typed through the input method arrives full-width: it stands for its digit.
    const double n = vb::Val(sjis::toHalfWidth(text));
    // The range is tested before the cast, so 300 counts as 0 and gives position 1, not the last
    // one.
    return bounded(formType, n > 0 && n < 256 ? quint32(n) : 0);
}

bool keyAccepted(quint8 formType, QChar c)
{
    if (c >= u'０' && c <= u'９')
        c = QChar(u'0' + (c.unicode() - u'０'));
    const ushort code = c.unicode();
    // Control characters such as Backspace must pass for editing; those beyond ASCII pass too, and
    // read() bounds the outcome.
    if (code < 32 || code > 126)
        return true;
    if (formType == 1)
        return c == u'1' || c == u'2';
    if (formType == 2)
        return c >= u'1' && c <= u'6';
    return false;
}

}  // namespace Jorv_Printing::StartPosition
