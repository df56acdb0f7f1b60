#include "modProgress.h"

namespace modProgress {

void ShowProgress(PictureBox *box, float fraction, bool exact)
{
    if (box)
        box->draw(double(fraction), exact);
}

}  // namespace modProgress
