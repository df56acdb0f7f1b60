#pragma once
// What the engine's parts share inside the library: the stored texts and the process-wide state.
#include <QString>
#include <cstdint>

namespace jorvdraw {

// The status text of a drawing-library function's result: "0 : 正常終了", the function's own
// text, or "<code> : 不明なｴﾗｰ".
QString statusText(const char *function, int status);
// Stores the function's name and status text for GetError; returns status.
int libraryCall(const char *function, int status);
// Stores only the status text (the name stays).
void storeMessageOnly(int status);

bool jobOpen();
int32_t formOffsetX();
int32_t formOffsetY();
int32_t sheetPosition();
int32_t barcodeOffsetX();
int32_t barcodeOffsetY();
const int32_t *barcodeInfo();

// "ＭＳ ゴシック" in CP932, the face of every engine text.
const char *gothicFace();
// Solid thin lines: the start of every frame and data drawing.
void startDrawing();

}  // namespace jorvdraw
