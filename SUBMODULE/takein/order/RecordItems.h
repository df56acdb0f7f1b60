#pragma once
// Items of a fixed-length record as data: where each lies (byte position and width, positions
// 1-based as the layouts are written), the column of T_Delivery it fills and how it is read.
// Records are cut by bytes, each field decoded by itself, so a double-byte character never shifts
// the fields after it.
#include "common/SjisText.h"
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

namespace Jorv_GetData {

enum class ItemReading {
    Trimmed,        // T: blanks at both ends removed
    RightTrimmed,   // R: trailing blanks removed
    Untrimmed,      // the field as it stands
    Whole,          // W: whole number
    Currency,       // N: number as it stands, currency
    Decimals3,      // P, C3: point before the last three characters
    FivePlaceText,  // P5: point before the last five characters, stored as "00000000000.00000"
    Date,           // Y: ConvertYYMMDD
    SlotQuantity,   // Q, N3: leading number / 1000, never fails
    WholeText,      // W, then written as text left-aligned in textWidth characters
    DecimalText,    // P (3 places), then its shortest text left-aligned in textWidth, cut after it
    OwnArticleCode, // F00023: the article lookup decides (the writer reads it)
    EmptyText,      // no field: the column receives the empty text
};

struct RecordItem {
    int position;   // 1-based byte position
    int width;      // bytes
    QString column;
    ItemReading reading;
    int textWidth = 0;   // WholeText, DecimalText
};

// The field of `width` bytes at `position` (1-based), decoded; a record shorter than the field
// leaves blanks, a double-byte character cut by either end of the field becomes a blank.
QString cutField(const QByteArray &record, int position, int width);

// The value of one item for its column. Readings that fail raise NlError (13, 6).
QVariant readItem(const QString &field, const RecordItem &item);

// The fields of a record cut once, read again for every row the record writes; its character
// starts are found once, so a slot's fields are cut without walking the record again.
class CutRecordItems {
public:
    CutRecordItems(const QByteArray &record, const std::vector<RecordItem> &items);
    const QString &text(size_t item) const { return m_texts.at(item); }
    const QByteArray &bytes() const { return m_cutter.record(); }
    // As cutField(bytes(), position, width).
    QString field(int position, int width) const;
private:
    sjis::RecordCutter m_cutter;
    std::vector<QString> m_texts;
};

}  // namespace Jorv_GetData
