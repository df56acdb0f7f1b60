#pragma once
// The Shift-JIS text procedures the customer dialogs share, and the read-back of numbers typed into
// their boxes. Lengths are counted in CP932 bytes (a double-byte character counts two).
#include <QString>

namespace Jorv_Customer {

int ByteLength(const QString &text);
// The first n bytes of the text's Shift-JIS form, never half a character.
QString CutToByteLength(const QString &text, int n);
// Every character single-byte and at most limit bytes.
bool IsHalfWidthOnly(const QString &text, int limit);

// Trailing half-width blanks removed (U+0020 only).
QString RTrimSpaces(const QString &text);

// What a half-width or full-width check of a text box does: the box's new text and, when the check
// fails, the message it shows (OK only, exclamation, no beep).
struct WidthCheck {
    QString text;
    bool ok = true;
    QString message;
    QString title;
};
// Right-trimmed and turned to half-width forms; fails when a double-byte character is left.
WidthCheck CheckHalfWidthText(const QString &text, int maxLength);
// Right-trimmed and turned to full-width forms; fails when a single-byte character is left.
WidthCheck CheckFullWidthText(const QString &text, int maxLength);

// A number read back from a box: the leading number of the text (0 when it starts with none), rounded
// to a whole number with halves to the even neighbour, kept within the 32-bit range.
qint32 WholeNumberOf(const QString &text);

}  // namespace Jorv_Customer
