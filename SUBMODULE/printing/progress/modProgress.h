#pragma once
// The progress bar of the print runs (and of any other long run): a percentage bar painted into a
// picture box that keeps what was drawn. The text stays readable over the bar: where the bar
// covers it, it is drawn inverted.
#include <QImage>
#include <QWidget>

namespace modProgress {

// The percentage shown for a fraction done: rounded half up; unless exact, 0 shows as 1 and 100 as
// 99, so that a run in progress never shows 0 % or 100 %.
int percentShown(float fraction, bool exact);

// A picture box whose drawing persists: painting goes into its image, which is shown as it stands.
class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget *parent = nullptr);
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QImage m_image;
};

inline constexpr QRgb ForeColour = 0xFF000080;   // navy
inline constexpr QRgb BackColour = 0xFFFFFFFF;   // white

// Clears the box to white, writes the percentage centred in navy and inverts the part of the box
// that the bar covers (none for a fraction of 0 or less).
void ShowProgress(PictureBox *box, float fraction, bool exact = false);

}  // namespace modProgress
