/*
 * Renders a percentage bar into an image and keeps that image so the widget can show it again.
 * draw() remembers its arguments, renders into m_picture and repaints at once. Painting only
 * copies the stored picture, and a resize goes back through draw() with the remembered values.
 * Inside drawProgress the figure must come before the bar, because the bar inverts what is already
 * there.
 */
#include "ProgressBar.h"
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vbform {

int progressPercent(double fraction, bool showEnds)
{
    // For example 0.125 gives 12.5 + 0.5, cut to 13; 0.996 gives 100, shown as 99 unless showEnds.
    // With showEnds nothing is clamped.
    const int percent = int(std::floor(fraction * 100.0 + 0.5));
    if (!showEnds) {
        if (percent <= 0)
            return 1;
        if (percent >= 100)
            return 99;
    }
    return percent;
}

void drawProgress(QImage &picture, double fraction, bool showEnds, const QFont &font)
{
    if (picture.isNull())
        return;
    picture.fill(ProgressBackColour);
    QPainter p(&picture);
    p.setFont(font);
    const QString text = QString::number(progressPercent(fraction, showEnds)) + u'%';
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text), h = fm.height();
    const QRect textRect(picture.width() / 2 - w / 2, picture.height() / 2 - h / 2, w, h);
    p.setPen(QColor(ProgressForeColour));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    if (fraction > 0) {
        // NOT (pen XOR picture): white under the bar turns navy, the navy figure turns white.
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        // Capped at the full width: 200 pixels at 0.25 give 50, and at 1.2 give 200.
        const int width = int(std::lround(picture.width() * std::min(fraction, 1.0)));
        p.fillRect(QRect(0, 0, width, picture.height()), QColor(ProgressForeColour));
    }
}

ProgressPicture::ProgressPicture(QWidget *parent, bool framed) : QWidget(parent), m_framed(framed)
{
    // Qt no longer erases the background first, so paintEvent has to cover the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressPicture::draw(double fraction, bool showEnds)
{
    m_fraction = fraction;
    m_showEnds = showEnds;
    // An image without width or height would be null and could not be painted on.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    if (m_picture.size() != size)
        m_picture = QImage(size, QImage::Format_RGB32);
    drawProgress(m_picture, fraction, showEnds, font());
    repaint();
}

void ProgressPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_picture.isNull())
        p.fillRect(rect(), QColor(ProgressBackColour));
    else
        p.drawImage(0, 0, m_picture);
    if (m_framed) {
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ProgressPicture::resizeEvent(QResizeEvent *)
{
    draw(m_fraction, m_showEnds);
}

}  // namespace vbform
