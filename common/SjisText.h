#pragma once
// Shift-JIS (CP932) at the edges, QString inside. Lengths and cuts are in CP932 bytes;
// a character with no CP932 code counts as one byte and is written as "?".
#include <QByteArray>
#include <QList>
#include <QString>

namespace sjis {

QByteArray encode(const QString &text);        // CP932 bytes; unmappable characters become '?'
QString decode(const QByteArray &bytes);       // invalid or cut sequences become U+FFFD (one per bad byte)
qsizetype decodedSize(const QByteArray &bytes); // decode(bytes).size(), without making the text

int byteLength(const QString &text);           // VB LenB over the ANSI text
int charByteLength(QChar c);                   // 1 or 2 (a surrogate pair counts once, 1 byte, as '?')

// The longest prefix of text that fits in maxBytes, never splitting a double-byte character.
QString leftBytes(const QString &text, int maxBytes);

bool isHalfWidthOnly(const QString &text);     // every character takes one CP932 byte
bool isFullWidthOnly(const QString &text);     // every character takes two CP932 bytes

// LCMapString LCMAP_HALFWIDTH / LCMAP_FULLWIDTH: ASCII and katakana, voiced and
// semi-voiced katakana (ガ <-> ｶﾞ, パ <-> ﾊﾟ), the ideographic space, Japanese punctuation.
QString toHalfWidth(const QString &text);
QString toFullWidth(const QString &text);
// The width text comparisons see: letters, digits, signs and the ideographic space half-width,
// katakana full-width (ｶﾞ is ガ); everything else as it is.
QString toComparisonWidth(QStringView text);
// One character of toComparisonWidth that is no half-width katakana (those may take the voiced
// mark after them): a full-width letter, digit or sign and the ideographic space half-width.
char16_t comparisonWidthOf(char16_t u);

// Fixed-length record fields.
// The field of byteLen bytes at byte offset start (0-based, counted from the record's start) of a
// raw record, as bytes. Character boundaries are found from the record's start, so a double-byte
// character cut by either end of the field leaves a blank in its place; a field reaching past the
// record's end holds only what is there.
QByteArray recordFieldBytes(const QByteArray &record, int start, int byteLen);
// The same field decoded (bad Shift-JIS becomes U+FFFD, never an error).
QString recordField(const QByteArray &record, int start, int byteLen);
// Every field of a record laid out by its widths (count fields, one after the other from the record's
// start), each as recordField gives it padded with blanks to its width in characters, found in one
// pass over the record and written into fields[0 .. count-1], each string allocated once. A width of
// 0 or less gives an empty field and takes no bytes.
void recordFieldsPadded(const QByteArray &record, const int *widths, int count, QString *fields);
// Text padded with blanks (or cut by bytes) to exactly byteLen CP932 bytes.
QByteArray padField(const QString &text, int byteLen);

// One raw record whose character starts are found once, for cutting many fields of it in any
// order: each field is what recordFieldBytes gives for the same start and length.
class RecordCutter {
public:
    explicit RecordCutter(const QByteArray &record);
    QByteArray fieldBytes(int start, int byteLen) const;
    const QByteArray &record() const { return m_record; }

private:
    QByteArray m_record;
    QByteArray m_starts;   // 1 where a character starts, over the record and one past its end
};

}  // namespace sjis
