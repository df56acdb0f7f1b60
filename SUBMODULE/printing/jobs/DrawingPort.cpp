/*
 * Passes drawing calls on to the jorvdraw, codraw and modPrint functions through an object that
 * can be exchanged. Callers fetch the active port from drawingPort(): the built-in one, unless a
 * ScopedDrawingPort has put another in its place. Texts are turned into Shift-JIS bytes on the way
 * in, and error texts back on the way out. The two Co calls fetch jorvdraw's work buffer anew each
 * time.
 */
#include "DrawingPort.h"
#include "modPrint.h"
#include "nlDeliveryData.h"
#include "SUBMODULE/printing/layout/modPrintLayout.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "common/SjisText.h"
#include "platform/codraw/CoDraw.h"

namespace Jorv_Printing {

namespace {
// Returns the pointer by reference so that ScopedDrawingPort can replace it. The local statics are
// created on first use, whatever the start-up order of other files.
DrawingPort *&current()
{
    static DrawingPort engine;
    static DrawingPort *port = &engine;
    return port;
}

QByteArray cText(const QString &text)
{
    return sjis::encode(text);   // QByteArray keeps a NUL after its data
}
}  // namespace

DrawingPort::~DrawingPort() = default;

int DrawingPort::PrintStart(const jorvdraw::PrintStartRecord &record, const QString &title)
{
    // The encoded temporary lives until the call returns, so the pointer must not be kept beyond
    // it.
    return jorvdraw::PrintStart(&record, cText(title).constData());
}
int DrawingPort::NewPage() { return jorvdraw::NewPage(); }
int DrawingPort::PrintEnd() { return jorvdraw::PrintEnd(); }
int DrawingPort::PrintCancel() { return jorvdraw::PrintCancel(); }
int DrawingPort::SetMargin(qint32 x, qint32 y) { return jorvdraw::SetMargin(x, y); }
int DrawingPort::SetPosition(qint32 position) { return jorvdraw::SetPosition(position); }

void DrawingPort::GetError(QString &name, QString &message)
{
    char nameField[51] = {}, messageField[101] = {};
    jorvdraw::GetError(nameField, sizeof nameField, messageField, sizeof messageField);
    // strnlen stops at the field's end, so a message that fills all its bytes without a NUL is
    // still read within bounds.
    name = sjis::decode(QByteArray(nameField, int(strnlen(nameField, sizeof nameField))));
    message = sjis::decode(QByteArray(messageField, int(strnlen(messageField, sizeof messageField))));
}

int DrawingPort::SetBarcodeInfo(const std::array<qint16, 7> &values) { return modPrint::PassBarcodeInfo(values); }

int DrawingPort::SetBarcodeMargin(qint32 x, qint32 y) { return jorvdraw::SetBarcodeMargin(x, y); }
int DrawingPort::PrintData(jorvdraw::DatafieldRecord &record, qint32 flags) { return jorvdraw::PrintData(&record, flags); }
int DrawingPort::PrintRuledLine(qint32 flags) { return jorvdraw::PrintRuledLine(flags); }

int DrawingPort::PrintText(qint32 x, qint32 y, qint32 length, qint32 direction, qint32 alignment, const QString &text,
                           qint32 flags, qint32 style)
{
    return jorvdraw::PrintText(x, y, length, direction, alignment, cText(text).constData(), flags, style);
}

int DrawingPort::CoSetLine(qint32 style, qint32 width) { return codraw::CoSetLine(style, width, jorvdraw::GetWorkbuffer()); }

int DrawingPort::CoPrintLine(qint32 x1, qint32 y1, qint32 x2, qint32 y2)
{
    return codraw::CoPrintLine(x1, y1, x2, y2, jorvdraw::GetWorkbuffer());
}

bool DrawingPort::PrintOriginalLayout(nlDeliveryData &vData, dao::Recordset &rs, qint32 x, qint32 y,
                                      const QString &programFolder)
{
    return modPrint::PrintOriginalLayout(vData, rs, x, y, programFolder);
}

DrawingPort &drawingPort() { return *current(); }

// Saves the old port before replacing it, so nested scopes unwind in reverse order. The port isn't
// owned: it must outlive the scope and not be null, since drawingPort() dereferences it.
ScopedDrawingPort::ScopedDrawingPort(DrawingPort *port) : m_previous(current()) { current() = port; }
ScopedDrawingPort::~ScopedDrawingPort() { current() = m_previous; }

}  // namespace Jorv_Printing
