#pragma once
// Where the standard forms stand on the sheet: shared by the frames and the data printed into them.
#include <cstdint>

namespace jorvdraw {

struct FormOrigin {
    int32_t x, y;
};

// The frames' slip origin (the copy flag 0x100 puts it on the lower half at any position).
FormOrigin frameSlipOrigin(int32_t flags);
// The receipt part's frame origin.
FormOrigin receiptOrigin();
// One label (or goods tag) at the sheet position.
FormOrigin labelOrigin(bool goodsTag);

// Draws one form's frame: codes 1, 0x101, 0x301, 0x401, 2, 4 and 0x804; others draw nothing.
int DrawFormFrame(int32_t code, int32_t ox, int32_t oy);

}  // namespace jorvdraw
