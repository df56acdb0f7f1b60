/*
 * Raises numbered errors as NlError and turns database values into plain types. Each conversion
 * refuses Null before converting; byteOf does so through longOf. Booleans are handled apart from
 * other values, which go to the vb helpers or QVariant's own text.
 */
#include "modErrorHandling.h"
#include "common/VbConv.h"

namespace Jorv_Customer {

void raiseRunTimeError(qint32 number)
{
    NlError::raiseRunTime(number, QStringLiteral("Jorv_Customer"));
}

QString ErrorMessageText(qint32 /*number*/)
{
    return NlError::undefinedErrorText();
}

void RaiseError(qint32 number, const QString &source)
{
    // Added as unsigned because the sum sets the top bit: 1 gives 0x80040001, a negative qint32.
    throw NlError(qint32(quint32(number) + quint32(NlError::ObjectErrorBase)), source, ErrorMessageText(number));
}

QString trimBlanks(const QString &text)
{
    return vb::Trim(text);
}

int characterCount(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n) {
        // Only a complete pair is skipped as one; a lone surrogate still counts as a character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return n;
}

namespace {
void requireValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        raiseRunTimeError(vberr::InvalidUseOfNull);
}
}  // namespace

QString textOf(const QVariant &v)
{
    requireValue(v);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

bool boolOf(const QVariant &v)
{
    requireValue(v);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return vb::CBool(v);
}

qint32 longOf(const QVariant &v)
{
    requireValue(v);
    // True becomes -1, as in Visual Basic, so byteOf raises Overflow for it.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    return vb::CLng(v);
}

qint16 integerOf(const QVariant &v)
{
    requireValue(v);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    return vb::CInt(v);
}

quint8 byteOf(const QVariant &v)
{
    const qint32 n = longOf(v);
    if (n < 0 || n > 255)
        raiseRunTimeError(vberr::Overflow);
    return quint8(n);
}

}  // namespace Jorv_Customer
