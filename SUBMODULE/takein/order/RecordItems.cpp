/*
 * Cuts fixed-length records into decoded texts and turns each text into the value for its column.
 * The two steps are separate: a text is cut by cutField or while CutRecordItems is built, and
 * readItem can then interpret the same text again for each row. Both ways of cutting end in
 * padded, so a short record is treated alike in both.
 */
#include "RecordItems.h"
#include "TakeInValues.h"
#include "common/SjisText.h"
#include "common/VbConv.h"

namespace Jorv_GetData {

namespace {

// A field that the record's end cut short is filled up with blanks.
QString padded(QByteArray bytes, int width)
{
    // Filled before decoding because width counts bytes, not characters: 3 bytes left of an 8-byte
    // field get 5 blanks.
    if (bytes.size() < width)
        bytes.append(QByteArray(width - bytes.size(), ' '));
    return sjis::decode(bytes);
}

}  // namespace

QString cutField(const QByteArray &record, int position, int width)
{
    return padded(sjis::recordFieldBytes(record, position - 1, width), width);
}

QVariant readItem(const QString &field, const RecordItem &item)
{
    switch (item.reading) {
    case ItemReading::Trimmed:
    case ItemReading::OwnArticleCode:
        return trimmedText(field);
    case ItemReading::RightTrimmed:
        return rightTrimmedText(field);
    case ItemReading::Untrimmed:
        return field;
    case ItemReading::Whole:
        return wholeNumber(field);
    case ItemReading::Currency:
        return QVariant::fromValue(currencyNumber(field));
    case ItemReading::Decimals3:
        return QVariant::fromValue(impliedDecimals(field, 3));
    case ItemReading::FivePlaceText:
        return fivePlaceText(field);
    case ItemReading::Date:
        return ConvertYYMMDD(field);
    case ItemReading::SlotQuantity:
        return QVariant::fromValue(slotQuantity(field));
    case ItemReading::WholeText:
        // The last argument also cuts: with textWidth 5, "12" gains three blanks, while a text of
        // seven characters loses its last two.
        return QString::number(wholeNumber(field)).leftJustified(item.textWidth, u' ', true);
    case ItemReading::EmptyText:
        return QStringLiteral("");
    case ItemReading::DecimalText:
        return impliedDecimals(field, 3).toString().leftJustified(item.textWidth, u' ', true);
    }
    return QVariant();
}

CutRecordItems::CutRecordItems(const QByteArray &record, const std::vector<RecordItem> &items) : m_cutter(record)
{
    m_texts.reserve(items.size());
    // Cut in the order of items, so text(i) belongs to items[i].
    for (const RecordItem &item : items)
        m_texts.push_back(field(item.position, item.width));
}

QString CutRecordItems::field(int position, int width) const
{
    return padded(m_cutter.fieldBytes(position - 1, width), width);
}

}  // namespace Jorv_GetData
