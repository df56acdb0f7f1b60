#pragma once
// Figures and texts of customer layouts, drawn straight through the drawing library on the
// drawing engine's work area (the job the print run opened).
#include <QString>
#include <QVariant>

namespace codraw { struct WorkArea; }

namespace Jorv_Printing::modPrint {

// The work area every layout item draws on: the drawing engine's own.
codraw::WorkArea *WorkBuffer();

// A line (type 1), a box, oval or rounded box (type 2 by shape 0, 2, 4) or an oval (type 3), in
// 0.01 mm; other types and shapes draw nothing but still send their settings. Returns the status
// of the last call (the fill pattern put back).
qint32 DrawShapeItem(qint32 type, qint32 shape, qint32 x1, qint32 y1, qint32 x2, qint32 y2, qint32 borderStyle,
                     qint32 borderWidth, qint32 fillStyle, qint32 backStyle);

// One text in its own font at (x, y); alignment 2 ends the text's box at x. A Null, empty or blank
// text draws one blank. A failing font or text call raises its status under the source
// "PrintText"; a size or width beyond 32 bits raises the overflow error.
qint32 DrawTextItem(const QString &fontName, qint32 fontSize, bool fontFlag1, bool fontFlag2, bool textMode2, qint32 x,
                    qint32 y, const QVariant &text, qint32 alignment);

// The description of a refused font call (afterFont) or text call.
QString PrintTextErrorText(qint32 status, bool afterFont);

// Bytes of the text in Shift-JIS.
qint32 AnsiByteLength(const QString &text);

}  // namespace Jorv_Printing::modPrint
