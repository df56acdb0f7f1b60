#pragma once
// Form files laid over a layout's page, on the drawing engine's work area.
#include <QString>
#include <functional>

namespace Jorv_Printing::modForm {

// Loads the form file (name as given, blanks kept) and prints it at (X, Y); a blank name only
// moves the form offsets. Always 0; a form that could not be loaded or printed is told to
// failed (the call's name and status), if given.
using DrawFailed = std::function<void(const char *call, qint32 status)>;
qint32 PrintOverlayForm(const QString &path, qint32 X, qint32 Y, const DrawFailed &failed = {});
// Sets the form offsets back to (X, Y), whether or not a form was laid over. Always 0.
qint32 ResetFormOffset(qint32 X, qint32 Y);

}  // namespace Jorv_Printing::modForm
