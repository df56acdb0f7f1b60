#pragma once
// The progress picture of a take-in: a navy bar growing from the left over the figure in per cent,
// centred; where the bar covers the figure, the figure shows white on navy. The runs' shared bar,
// its figure always as computed (0 to 100 %).
#include "platform/ui/ProgressBar.h"

namespace Jorv_GetData {

// Paints fraction (0 to 1) into picture, erasing what was there.
void DrawProgressBar(QImage &picture, double fraction, const QFont &font);

// The picture box barPass; the driver paints into it once per pass.
class ProgressPicture : public vbform::ProgressPicture {
public:
    explicit ProgressPicture(QWidget *parent = nullptr) : vbform::ProgressPicture(parent) {}
    void draw(double fraction) { vbform::ProgressPicture::draw(fraction, true); }
    const QImage &image() const { return picture(); }
};

}  // namespace Jorv_GetData
