#pragma once
// Key filters of text boxes, as a KeyPress handler that swallows keys: a typed character that the
// filter refuses never reaches the box and beeps; characters below the space (Backspace, Ctrl+C)
// always pass. Committed input-method text is filtered character by character.
#include <QChar>
#include <functional>

class QLineEdit;
class QWidget;

namespace vbform {

using CharFilter = std::function<bool(QChar)>;

// The filter lives as long as the box. A second filter on the same box replaces the first.
void installKeyFilter(QWidget *box, CharFilter accept, bool beepOnRefusal = true);
void removeKeyFilter(QWidget *box);

bool isAsciiDigit(QChar c);
// One byte in Shift-JIS: ASCII and half-width katakana (a character without a Shift-JIS code is not).
bool isHalfWidthChar(QChar c);

inline void digitsOnly(QWidget *box) { installKeyFilter(box, isAsciiDigit); }
inline void halfWidthOnly(QWidget *box) { installKeyFilter(box, isHalfWidthChar); }

// Selects the whole text whenever the box gets the focus from within its window.
void selectAllOnFocus(QLineEdit *box);
void selectAllText(QLineEdit *box);

}  // namespace vbform
