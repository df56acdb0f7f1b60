#pragma once
// The drawing engine: the one door through which the printing library, the customer layouts and
// the label-printer library reach the drawing library. It opens and ends jobs, keeps the sheet
// position and margins, turns point sizes and byte lengths into text cells, draws figures and
// Code 39, composes the three bar-code lines of a label, draws the standard slip and label forms
// with their data, and keeps the last drawing-library function called and its status text for
// the caller's message. It never shows a message itself.
//
// Coordinates are 0.01 mm from the paper's corner, x to the right, y down; texts are CP932,
// NUL-terminated; every function returns 0 or a negative status. State is one set per process,
// used from the user-interface thread.
#include "DrawRecords.h"

namespace codraw {
struct WorkArea;
}

namespace jorvdraw {

// ---- Jobs, pages, position, errors --------------------------------------------------------------
int PrintStart(const PrintStartRecord *record, const char *title);
int NewPage();
int PrintEnd();      // the job is closed whatever the status
int PrintCancel();   // likewise
int SetMargin(int32_t x, int32_t y);   // form offsets; always 0
int SetPosition(int32_t position);     // 0..6, else -1 and the position is kept
// The last library function's name and its status text, each cut to its area's capacity (never
// half a double-byte character) and NUL-terminated. Always 0.
int GetError(char *name, int32_t nameSize, char *message, int32_t messageSize);
// The engine's work area: the same for the life of the process.
codraw::WorkArea *GetWorkbuffer();

// ---- Text and figures -----------------------------------------------------------------------------
// Text flags: the low byte is the size in points.
namespace textflag {
constexpr int32_t SizeMask = 0xFF, Widen = 0x100, Keep = 0x200, Height = 0x800;
}
// Text in "ＭＳ ゴシック": direction 1 horizontal, 2 vertical; alignment 1 start, 2 end, 3 centred,
// 4 spread; style 1 for titles, else 0.
int PrintText(int32_t x, int32_t y, int32_t length, int32_t direction, int32_t alignment, const char *text,
              int32_t flags, int32_t style);
// The text core under PrintText and the forms: any face, and a caller's height with flag 0x800.
int DrawTextPrimitive(int32_t x, int32_t y, int32_t length, int32_t height, int32_t direction, int32_t alignment,
                      const char *text, const char *face, int32_t flags, int32_t style);
int PrintLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int PrintBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t boxValue, int32_t pattern);
int PrintCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pattern);
int PrintPolygon(int32_t count, const int32_t *points, int32_t pattern);
int PrintImage(int32_t resolution, int32_t x, int32_t y, const char *path);
int SetPrintColor(int32_t colour);   // a Windows RGB value, or -1 for black

// ---- Code 39 ------------------------------------------------------------------------------------
int Barcode39(int32_t v1, int32_t v2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *data);
int SetBarcodeInfo(const BarcodeInfoRecord *record);
int SetBarcodeMargin(int32_t x, int32_t y);
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-+.$/% " after upper-casing; the empty text is valid.
bool IsCode39Text(const char *text);
QByteArray ToCode39Text(const char *text);   // upper-cased when valid, else empty
// The three bar-code lines of a label from six parts: human and bar each receive 400 bytes, the
// lines at 0, 100 and 200 (NUL-terminated), an empty fourth at 300. g is the characters a bar line
// holds, t = 1 ends the third line with a blank. 0, or -1 when the parts cannot be fitted.
inline constexpr int BarcodeLineArea = 400;
int makeBarcode(const char *a, const char *b, const char *c, const char *d, const char *e, const char *f,
                char *human, char *bar, int32_t g, int32_t t);

// ---- Standard forms -----------------------------------------------------------------------------
// Form flags: 0x001 slip, 0x002 receipt part, 0x004 label, 0x100 lower half (copy), 0x301 (exact)
// the shipping-notice slip, 0x400 the routing-note slip, 0x800 the goods tag.
int PrintRuledLine(int32_t flags);
int PrintData(const DatafieldRecord *record, int32_t flags);

// ---- What the engine keeps (for tests and diagnostics) -----------------------------------------------
struct EngineState {
    bool jobOpen;
    int32_t formOffsetX, formOffsetY;
    int32_t sheetPosition;
    int32_t barcodeOffsetX, barcodeOffsetY;
    int32_t barcodeInfo[7];
};
EngineState engineState();

namespace detail {
// What the engine does when the process ends: an open job is cancelled.
void shutdown();
}

}  // namespace jorvdraw
