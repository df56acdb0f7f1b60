#include "DrawProgressBar.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace Jorv_GetData {

void DrawProgressBar(QImage &picture, double fraction, const QFont &font)
{
    const QColor navy(0, 0, 128), white(255, 255, 255);
    picture.fill(white);
    QPainter p(&picture);
    p.setFont(font);
    const int percent = int(std::floor(fraction * 100 + 0.5));
    const QString text = QString::number(percent) + QStringLiteral("%");
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    const int x = picture.width() / 2 - w / 2, y = picture.height() / 2 - h / 2;
    p.fillRect(x, y, w, h, white);
    p.setPen(navy);
    p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    // Not-xor: white under navy turns navy, the navy figure under navy turns white.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    if (fraction > 0)
        p.fillRect(QRectF(0, 0, picture.width() * fraction, picture.height()), navy);
    else
        p.fillRect(picture.rect(), white);
}

ProgressPicture::ProgressPicture(QWidget *parent) : QWidget(parent) {}

void ProgressPicture::draw(double fraction)
{
    m_fraction = fraction;
    if (m_image.size() != size())
        m_image = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    DrawProgressBar(m_image, fraction, font());
    repaint();
}

void ProgressPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void ProgressPicture::resizeEvent(QResizeEvent *)
{
    draw(m_fraction);
}

}  // namespace Jorv_GetData
