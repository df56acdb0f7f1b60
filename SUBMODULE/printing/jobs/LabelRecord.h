#pragma once
// The label record: one label's data fields as the text image that the label printer reads, 3,206
// characters (UTF-16 code units) in the order of the data-field record. Each text field takes its
// width in characters: its text, one NUL and blanks up to the width (a text of the full width has no
// NUL); a field nobody filled is all
// NUL. Each 32-bit field takes two characters, the low 16 bits first. Characters 1543 and 3205 are
// filler. A field starts at its byte offset in the data-field record for fields 1 to 31, two
// characters earlier for fields 32 to 47 and four earlier for 48 to 52 (a 32-bit field is four
// bytes but two characters).
#include "SUBMODULE/drawing/DrawRecords.h"
#include <QString>

namespace Jorv_Printing {

class LabelRecord {
public:
    static constexpr int Size = 3206;
    using Field = jorvdraw::Datafield;

    LabelRecord();   // all NUL
    // A record from a text image: its first Size characters, a shorter text padded with NUL.
    explicit LabelRecord(const QString &image);

    // Every character back to NUL: every text empty, both numbers 0.
    void clear();
    // The whole image, always Size characters.
    const QString &text() const { return m_text; }

    // The field's first character and its width in characters (2 for the two numbers).
    static int position(Field field);
    static int width(Field field);
    static bool isNumber(Field field);

    // The text up to its NUL, or the whole width when it has none; empty for a number field.
    QString fieldText(Field field) const;
    // At most width characters (never half a surrogate pair); a shorter text is followed by one
    // NUL and blanks up to the width; a NUL inside the text is written as a blank. True when the
    // text fitted whole. A number field is left alone (false).
    bool setFieldText(Field field, const QString &value);
    qint32 fieldNumber(Field field) const;   // 0 for a text field
    void setFieldNumber(Field field, qint32 value);

private:
    QString m_text;
};

}  // namespace Jorv_Printing
