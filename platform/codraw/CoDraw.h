#pragma once
// The drawing library: print jobs, pages, fonts, texts, figures, Code 39, images and form files,
// in 0.01 mm from the paper's corner (x to the right, y down), drawn with QPainter on a page job
// of the printers stand-in.
//
// Every call takes the job's work area last (CoInitName: the title after it) and returns 0 or a
// negative status. A null or unknown work area, or one without an open job, gives -1. Texts are
// CP932, NUL-terminated. One work area runs one job at a time; the drawing engine keeps one for the
// whole process and hands it to the printing library.
//
// While a Recorder exists, jobs draw on no device and every call is logged as one line, so tests
// check what was drawn without a printer or pixels.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace codraw {

struct WorkArea;

// A work area lives as long as the process, as the drawing engine's one does.
WorkArea *createWorkArea();

// Driver field mask bits of CoSetPrinterDriver, and the index of each value.
namespace dm {
constexpr int32_t Orientation = 0x1, PaperSize = 0x2, PaperLength = 0x4, PaperWidth = 0x8, Scale = 0x10,
                  Copies = 0x100, DefaultSource = 0x200, PrintQuality = 0x400, Color = 0x800,
                  Duplex = 0x1000, YResolution = 0x2000, TTOption = 0x4000;
}

// Jobs and pages.
int CoSetPrinterDriver(int32_t fields, const int16_t values[12], WorkArea *wa);
// jobValues: parent window, output handle, output kind (1 print, 2 preview: a temporary PDF that
// the viewer opens at CoTerm), scale, six reserved. A blank printer name prints on the default
// printer.
int CoInitName(const int32_t jobValues[10], const char *formFile, const char *printerName, WorkArea *wa,
               const char *title);
int CoPrintOut(WorkArea *wa);   // ends the page; the next drawing starts a new one
int CoTerm(WorkArea *wa);       // ends the job; a page with nothing drawn is not emitted
int CoAbort(WorkArea *wa);      // discards the job

// Fonts and text. Full-width characters take a width x height cell, half-width ones half the
// width (width 0: as high); pitch 0 fixed cells, 2 proportional. The "James CODE39 1:2", "1:2.5"
// and "1:3" faces draw a "*...*" text as a Code 39 bar code filling the text's box.
int CoCreateFont(int32_t width, int32_t height, int32_t escapement, int32_t bold, int32_t italic, int32_t v6,
                 int32_t pitch, int32_t v8, const char *face, WorkArea *wa);
// direction 1 horizontal, 2 vertical; alignment 1 start, 2 end, 3 centred, 4 spread evenly.
int CoPrintText(int32_t x, int32_t y, int32_t length, int32_t direction, int32_t alignment, const char *text,
                WorkArea *wa);

// Figures. Line style 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, width in 0.1 mm.
int CoSetLine(int32_t style, int32_t width, WorkArea *wa);
// Patterns: 0 solid, 1 outline only, 2-7 hatches (horizontal, vertical, two diagonals, cross,
// diagonal cross), 10 light grey, 11 white.
int CoSetPattern(int32_t pattern, WorkArea *wa);
// Settings: 3 = 0 paints a figure's background white first, 4 = 0 draws no outline, 8 and 9 the
// form offsets, 10 a colour (red in the low byte), 12 = 2 draws in that colour, 3 in black.
int CoSetLong(int32_t setting, int32_t value, WorkArea *wa);
int CoPrintLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, WorkArea *wa);
int CoPrintBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius, WorkArea *wa);
int CoPrintCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, WorkArea *wa);
int CoPrintPolygon(int32_t count, const int32_t *points, WorkArea *wa);   // count (x, y) pairs

// Code 39. Values: bar type (1, 2, 3 ratio 1:2, 1:2.5, 1:3 fitted to the box; -1 absolute widths
// in printer dots), narrow bar, narrow space, wide bar, wide space, gap, most characters.
// v1 = 1 adds the start and stop characters, v2 = 1 a mod 43 check character. The message area
// (of messageSize bytes) is written with an empty text at most.
int CoSetBarInfo(const int32_t values[7], WorkArea *wa);
int CoBarcode39(int32_t v1, int32_t v2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *text,
                char *message, int32_t messageSize, WorkArea *wa);

// An image file (any format read by content) at its natural size: pixels / resolution inches.
int CoPrintImage(int32_t resolution, int32_t x, int32_t y, const char *path, WorkArea *wa);

// Form files (FormFile.h). CoPrintForm draws the loaded form at the form offsets; the field calls
// draw a value into the named field of the loaded form.
int CoChangeForm(const char *path, WorkArea *wa);
int CoPrintForm(const char *name, WorkArea *wa);
int CoPrintDataField(const char *name, const char *value, WorkArea *wa);
int CoPrintBarcodeField(const char *name, const char *value, char *message, int32_t messageSize, WorkArea *wa);

// Logs every call, "Name(arg, arg, "text") = status", texts in UTF-8, for its life.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    void append(const QString &line) { m_lines << line; }
private:
    QStringList m_lines;
    Recorder *m_previous = nullptr;
};

}  // namespace codraw
