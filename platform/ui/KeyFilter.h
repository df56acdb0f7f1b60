#pragma once
// Key filters of text boxes, as a KeyPress handler that swallows keys: a typed character that the
// filter refuses never reaches the box and beeps; characters below the space (Backspace, Ctrl+C)
// always pass. Committed input-method text is filtered character by character, and so is text
// pasted (keys, context menu, middle click) or dropped into a line edit: what the filter refuses
// is left out, with a beep.
#include <QChar>
#include <functional>

class QLineEdit;
class QWidget;

namespace vbform {

using CharFilter = std::function<bool(QChar)>;
// Replaces a typed character by another (letters to capitals) before the filter sees it.
using CharMap = std::function<QChar(QChar)>;

// The filter lives as long as the box. A second filter on the same box replaces the first.
void installKeyFilter(QWidget *box, CharFilter accept, bool beepOnRefusal = true, CharMap map = {});
void removeKeyFilter(QWidget *box);

bool isAsciiDigit(QChar c);
// One byte in Shift-JIS: ASCII and half-width katakana (a character without a Shift-JIS code is not).
bool isHalfWidthChar(QChar c);

inline void digitsOnly(QWidget *box) { installKeyFilter(box, isAsciiDigit); }
inline void halfWidthOnly(QWidget *box) { installKeyFilter(box, isHalfWidthChar); }

// Selects the whole text whenever the box gets the focus from within its window.
void selectAllOnFocus(QLineEdit *box);
void selectAllText(QLineEdit *box);
// The first focus a window gives when it opens counts as entering that box: a text box then has its
// whole text selected, as for every later entry. (The window gives it on activation, which
// selectAllOnFocus rightly ignores when the user merely comes back from another window.)
void selectTextOnFirstFocus(QWidget *window);

}  // namespace vbform
