/*
 * Checks that Qt's mouse buttons, modifiers and keys are turned into the numbers VB event handlers
 * expect. Buttons and modifiers are bit values that add up, keys are Windows virtual-key codes,
 * and input without a counterpart gives 0.
 */
#include "common/VbEvent.h"

#include <gtest/gtest.h>

namespace {

TEST(VbEvent, buttonsModifiersAndKeysInWindowsNumbers)
{
    const struct {
        Qt::MouseButton button;
        int expected;
    } buttons[] = {
        {Qt::LeftButton, 1}, {Qt::RightButton, 2}, {Qt::MiddleButton, 4}, {Qt::BackButton, 0}, {Qt::NoButton, 0},
    };
    for (const auto &c : buttons) {
        SCOPED_TRACE(int(c.button));
        EXPECT_EQ(vb::mouseButton(c.button), c.expected);
        // A single button must give the same number whether passed alone or as a set.
        EXPECT_EQ(vb::mouseButtons(c.button), c.expected);
    }
    // 1 + 2 + 4 = 7; the forward button adds nothing.
    EXPECT_EQ(vb::mouseButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton | Qt::ForwardButton), 7);

    // Shift, Ctrl and Alt are the bits 1, 2 and 4; other modifiers must leave the sum alone.
    const struct {
        Qt::KeyboardModifiers modifiers;
        int expected;
    } shifts[] = {
        {Qt::NoModifier, 0},
        {Qt::ShiftModifier, 1},
        {Qt::ControlModifier, 2},
        {Qt::AltModifier, 4},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 7},
        {Qt::MetaModifier | Qt::KeypadModifier, 0},
    };
    for (const auto &c : shifts) {
        SCOPED_TRACE(int(c.modifiers));
        EXPECT_EQ(vb::shiftState(c.modifiers), c.expected);
    }

    // Several Qt keys can share one code: Return and Enter both give 13, Tab and Backtab both 9.
    const struct {
        int key;
        int expected;
    } keys[] = {
        {Qt::Key_A, 65},      {Qt::Key_Z, 90},         {Qt::Key_0, 48},         {Qt::Key_9, 57},
        {Qt::Key_F1, 112},    {Qt::Key_F12, 123},      {Qt::Key_Return, 13},    {Qt::Key_Enter, 13},
        {Qt::Key_Tab, 9},     {Qt::Key_Backtab, 9},    {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},
        {Qt::Key_Left, 37},   {Qt::Key_Down, 40},      {Qt::Key_Delete, 46},    {Qt::Key_Shift, 16},
        {Qt::Key_Plus, 0},    {Qt::Key_Kanji, 0},
    };
    for (const auto &c : keys) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(vb::keyCode(c.key), c.expected);
    }
}

}  // namespace
