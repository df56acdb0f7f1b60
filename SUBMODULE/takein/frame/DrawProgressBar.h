#pragma once
// The progress picture of a take-in: a navy bar growing from the left over the figure in per cent,
// centred; where the bar covers the figure, the figure shows white on navy.
#include <QFont>
#include <QImage>
#include <QWidget>

namespace Jorv_GetData {

// Paints fraction (0 to 1) into picture, erasing what was there.
void DrawProgressBar(QImage &picture, double fraction, const QFont &font);

// A picture box that keeps its image; the driver paints into it through DrawProgressBar.
class ProgressPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget *parent = nullptr);
    void draw(double fraction);
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QImage m_image;
    double m_fraction = 0;
};

}  // namespace Jorv_GetData
