#pragma once
// Text rules shared by the printing code: the double-byte test that chooses cut widths, trailing
// decimal zeros of formatted numbers, splitting a text into a fixed number of lines, and cutting a
// number to one or two decimals. Widths and positions count characters, a double-byte one as one.
#include "common/Decimal.h"
#include <QString>
#include <QVariant>

namespace Jorv_Printing::modPrint {

inline const QString CrLf = QStringLiteral("\r\n");

// Half-width blanks removed at both ends, at the end, or at the start; full-width blanks stay.
QString TrimBlanks(const QString &text);
QString RTrimBlanks(const QString &text);
QString LTrimBlanks(const QString &text);

// True when the text holds a character that takes two bytes in Shift-JIS (half-width katakana and
// characters without a Shift-JIS code count as one byte).
bool HasDoubleByte(const QString &text);

// The empty text when the number the text begins with is 0 ("0.000", "", "abc"); otherwise the text
// without the zeros that follow its decimal point at the end, and without a "." left last. A text
// without a "." comes back whole. With pad, one blank is appended for every character dropped.
QString TrimDecimalZeros(const QString &text, bool pad);

// At most maxLines lines of at most width characters, each ended by CR LF; a line also ends at a
// CR LF of the text, an empty line becomes one blank. With padLines, lines of one blank are put in
// front until there are maxLines, so the text sits at the bottom of its box.
QString SplitLines(const QString &text, int width, int maxLines, bool padLines);

// With digits 1 or 2, a value with decimals becomes its exact decimal cut toward zero to that many
// places (12.345 -> 12.3); any other digits, or a value without decimals, stays as it is.
// Null raises NlError 94; text that is no number is read from its start, as Val reads it.
void DecimalDigits(QVariant &value, qint16 digits);

}  // namespace Jorv_Printing::modPrint
