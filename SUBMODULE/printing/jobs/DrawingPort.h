#pragma once
// The drawing calls of the page routines, in one place: the drawing engine's jobs, pages, data
// fields, frames and texts, the two direct drawing-library calls for cut lines, and the customer
// layout of the one-sheet form. The page routines reach them only through drawingPort(), so a test
// can put a recording port in place and make any call fail; by default every call goes to the
// engine.
#include "SUBMODULE/drawing/DrawRecords.h"
#include "platform/database/Dao.h"
#include <QString>
#include <array>

namespace Jorv_Printing {

class nlDeliveryData;

class DrawingPort {
public:
    virtual ~DrawingPort();

    virtual int PrintStart(const jorvdraw::PrintStartRecord &record, const QString &title);
    virtual int NewPage();
    virtual int PrintEnd();
    virtual int PrintCancel();
    virtual int SetMargin(qint32 x, qint32 y);
    virtual int SetPosition(qint32 position);
    // The last drawing-library function's name and its status text, each up to its first NUL.
    virtual void GetError(QString &name, QString &message);
    virtual int SetBarcodeInfo(const std::array<qint16, 7> &values);
    virtual int SetBarcodeMargin(qint32 x, qint32 y);
    virtual int PrintData(jorvdraw::DatafieldRecord &record, qint32 flags);
    virtual int PrintRuledLine(qint32 flags);
    virtual int PrintText(qint32 x, qint32 y, qint32 length, qint32 direction, qint32 alignment, const QString &text,
                          qint32 flags, qint32 style);
    // Line style and width of the drawing library, on the engine's work area.
    virtual int CoSetLine(qint32 style, qint32 width);
    virtual int CoPrintLine(qint32 x1, qint32 y1, qint32 x2, qint32 y2);
    // The customer's own layout of the record, origin (x, y); true when it was drawn to its end.
    virtual bool PrintOriginalLayout(nlDeliveryData &vData, dao::Recordset &rs, qint32 x, qint32 y,
                                     const QString &programFolder);
};

// The port in use.
DrawingPort &drawingPort();
// Puts a port in place for the scope of the object (tests); the previous one comes back after it.
class ScopedDrawingPort {
public:
    explicit ScopedDrawingPort(DrawingPort *port);
    ~ScopedDrawingPort();
    ScopedDrawingPort(const ScopedDrawingPort &) = delete;
    ScopedDrawingPort &operator=(const ScopedDrawingPort &) = delete;

private:
    DrawingPort *m_previous;
};

}  // namespace Jorv_Printing
