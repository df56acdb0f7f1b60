#pragma once
// The values the list and tree events carry, as their handlers expect them: Qt's buttons, modifiers
// and keys in Windows' numbers.
#include <QtCore/qnamespace.h>

namespace vb {

// The button of a press or release: 1 left, 2 right, 4 middle, 0 any other.
int mouseButton(Qt::MouseButton b);
// The buttons held during a move, as the sum of the same numbers.
int mouseButtons(Qt::MouseButtons b);
// The Shift argument: 1 Shift, 2 Ctrl, 4 Alt, added up.
int shiftState(Qt::KeyboardModifiers m);
// The Windows key code of a key: letters and digits are their upper-case characters, F1 112 on;
// a key without one gives 0.
qint16 keyCode(int key);

}  // namespace vb
