#include "modProgress.h"

namespace modProgress {

int percentShown(float fraction, bool exact)
{
    return vbform::progressPercent(double(fraction), exact);
}

void ShowProgress(PictureBox *box, float fraction, bool exact)
{
    if (box)
        box->draw(double(fraction), exact);
}

}  // namespace modProgress
