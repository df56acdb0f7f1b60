#include "modProgress.h"
#include "platform/ui/FontNames.h"
#include <QPainter>
#include <cmath>

namespace modProgress {

int percentShown(float fraction, bool exact)
{
    const int p = int(std::floor(double(fraction) * 100.0 + 0.5));
    if (!exact) {
        if (p == 0)
            return 1;
        if (p == 100)
            return 99;
    }
    return p;
}

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    m_image = QImage(1, 1, QImage::Format_RGB32);
    m_image.fill(BackColour);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void PictureBox::resizeEvent(QResizeEvent *)
{
    QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    grown.fill(BackColour);
    QPainter p(&grown);
    p.drawImage(0, 0, m_image);
    m_image = grown;
}

void ShowProgress(PictureBox *box, float fraction, bool exact)
{
    if (!box)
        return;
    if (box->image().size() != box->size().expandedTo(QSize(1, 1)))
        box->image() = QImage(box->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QImage &img = box->image();
    img.fill(BackColour);
    QPainter p(&img);
    p.setFont(box->font());
    const QString text = QString::number(percentShown(fraction, exact)) + u'%';
    const QFontMetrics fm(p.font());
    const QSize ts(fm.horizontalAdvance(text), fm.height());
    const QRect textRect(img.width() / 2 - ts.width() / 2, img.height() / 2 - ts.height() / 2, ts.width(), ts.height());
    p.fillRect(textRect, QColor(BackColour));
    p.setPen(QColor(ForeColour));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    if (fraction > 0) {
        // NOT (pen XOR picture): white under the bar turns navy, navy text turns white.
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        const int width = int(std::lround(double(img.width()) * std::min(double(fraction), 1.0)));
        p.fillRect(QRect(0, 0, width, img.height()), QColor(ForeColour));
    }
    p.end();
    box->repaint();
}

}  // namespace modProgress
