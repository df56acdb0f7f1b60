#pragma once
// The percentage bar of the long runs (printing, take-in, export): the whole per cent centred in the
// picture in navy on white, and a navy bar from the left over the share done drawn in the not-xor
// pen mode, so that the figure reads white where the bar covers it.
#include <QFont>
#include <QImage>
#include <QWidget>

namespace vbform {

inline constexpr QRgb ProgressForeColour = 0xFF000080;   // &H800000: navy
inline constexpr QRgb ProgressBackColour = 0xFFFFFFFF;   // white

// The whole per cent shown for a fraction done: fraction x 100 + 0.5 cut down (half up). Unless
// showEnds, 0 shows as 1 and 100 as 99, so that a run under way never shows 0 % or 100 %.
int progressPercent(double fraction, bool showEnds);

// Erases picture to white, writes the figure in font centred in navy and, for a fraction above 0,
// inverts the share of the picture from its left edge that the fraction covers.
void drawProgress(QImage &picture, double fraction, bool showEnds, const QFont &font);

// A picture box showing the bar, drawn at once (the runs do not return to the event loop while they
// work) and kept over repaints; a resize draws the last fraction again at the new size.
class ProgressPicture : public QWidget {
public:
    explicit ProgressPicture(QWidget *parent = nullptr, bool framed = false);
    void draw(double fraction, bool showEnds);
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QImage m_picture;
    double m_fraction = 0;
    bool m_showEnds = true;
    bool m_framed;
};

}  // namespace vbform
