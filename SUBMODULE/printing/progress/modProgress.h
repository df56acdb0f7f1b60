#pragma once
// The progress bar of the print runs (and of any other long run): a percentage bar painted into a
// picture box that keeps what was drawn. The text stays readable over the bar: where the bar
// covers it, it is drawn inverted. The runs' shared bar (platform/ui/ProgressBar.h).
#include "platform/ui/ProgressBar.h"

namespace modProgress {

// A picture box whose drawing persists: painting goes into its image, which is shown as it stands.
class PictureBox : public vbform::ProgressPicture {
public:
    explicit PictureBox(QWidget *parent = nullptr) : vbform::ProgressPicture(parent) {}
    const QImage &image() const { return picture(); }
};

inline constexpr QRgb ForeColour = vbform::ProgressForeColour;   // navy
inline constexpr QRgb BackColour = vbform::ProgressBackColour;   // white

// Clears the box to white, writes the percentage centred in navy and inverts the part of the box
// that the bar covers (none for a fraction of 0 or less).
void ShowProgress(PictureBox *box, float fraction, bool exact = false);

}  // namespace modProgress
