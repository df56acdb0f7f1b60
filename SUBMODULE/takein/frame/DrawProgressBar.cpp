/*
 * Forwards to the shared vbform painter with its third argument fixed to true.
 */
#include "DrawProgressBar.h"

namespace Jorv_GetData {

void DrawProgressBar(QImage &picture, double fraction, const QFont &font)
{
    vbform::drawProgress(picture, fraction, true, font);
}

}  // namespace Jorv_GetData
