#include "LabelRecord.h"

namespace Jorv_Printing {

namespace {
// Characters that the 32-bit fields before this one save against the byte image, plus the byte
// image's filler before field 31 that the text image keeps as a character.
int shiftOf(int fieldNo)
{
    if (fieldNo <= 31)
        return 0;
    return fieldNo <= 47 ? 2 : 4;
}
}  // namespace

LabelRecord::LabelRecord() : m_text(Size, QChar(u'\0')) {}

LabelRecord::LabelRecord(const QString &image) : m_text(image.left(Size))
{
    if (m_text.size() < Size)
        m_text.append(QString(Size - m_text.size(), QChar(u'\0')));
}

void LabelRecord::clear() { m_text.fill(QChar(u'\0')); }

int LabelRecord::position(Field field)
{
    return jorvdraw::datafieldDef(field).offset - shiftOf(int(field));
}

int LabelRecord::width(Field field)
{
    const jorvdraw::DatafieldDef &def = jorvdraw::datafieldDef(field);
    return def.isNumber ? 2 : def.width;
}

bool LabelRecord::isNumber(Field field) { return jorvdraw::datafieldDef(field).isNumber; }

QString LabelRecord::fieldText(Field field) const
{
    if (isNumber(field))
        return QString();
    const QStringView area = QStringView(m_text).mid(position(field), width(field));
    const qsizetype end = area.indexOf(QChar(u'\0'));
    return (end < 0 ? area : area.left(end)).toString();
}

bool LabelRecord::setFieldText(Field field, const QString &value)
{
    if (isNumber(field))
        return false;
    // A text as wide as the field fills it without a NUL; a shorter one ends with a NUL and blanks.
    const int w = width(field);
    qsizetype kept = qMin<qsizetype>(value.size(), w);
    if (kept < value.size() && kept > 0 && value.at(kept - 1).isHighSurrogate())
        --kept;
    QString area = value.left(kept);
    // A NUL would end the text early: inside the text it is a blank.
    area.replace(QChar(u'\0'), QChar(u' '));
    if (area.size() < w)
        area.append(QChar(u'\0'));
    area.append(QString(w - area.size(), QChar(u' ')));
    m_text.replace(position(field), w, area);
    return kept == value.size();
}

qint32 LabelRecord::fieldNumber(Field field) const
{
    if (!isNumber(field))
        return 0;
    const int p = position(field);
    return qint32(quint32(m_text.at(p).unicode()) | quint32(m_text.at(p + 1).unicode()) << 16);
}

void LabelRecord::setFieldNumber(Field field, qint32 value)
{
    if (!isNumber(field))
        return;
    const int p = position(field);
    const quint32 v = quint32(value);
    m_text[p] = QChar(char16_t(v & 0xFFFF));
    m_text[p + 1] = QChar(char16_t(v >> 16));
}

}  // namespace Jorv_Printing
