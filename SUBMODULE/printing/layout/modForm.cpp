#include "modForm.h"
#include "SUBMODULE/drawing/JorvDraw.h"
#include "SUBMODULE/printing/jobs/modPrintText.h"
#include "common/SjisText.h"
#include "platform/codraw/CoDraw.h"

namespace Jorv_Printing::modForm {

qint32 PrintOverlayForm(const QString &path, qint32 X, qint32 Y, const DrawFailed &failed)
{
    codraw::WorkArea *wa = jorvdraw::GetWorkbuffer();
    const bool blank = modPrint::TrimBlanks(path).isEmpty();
    auto check = [&](const char *call, qint32 status) {
        if (status != 0 && failed)
            failed(call, status);
    };
    if (!blank)
        check("CoChangeForm", codraw::CoChangeForm(sjis::encode(path).constData(), wa));
    codraw::CoSetLong(8, X, wa);
    codraw::CoSetLong(9, Y, wa);
    if (!blank)
        check("CoPrintForm", codraw::CoPrintForm("", wa));
    return 0;
}

// The engine's work area is the one every overlay was laid on, so an "<END>" before any overlay
// resets the offsets as well and no empty handle reaches the library.
qint32 ResetFormOffset(qint32 X, qint32 Y)
{
    codraw::WorkArea *wa = jorvdraw::GetWorkbuffer();
    codraw::CoSetLong(8, X, wa);
    codraw::CoSetLong(9, Y, wa);
    return 0;
}

}  // namespace Jorv_Printing::modForm
