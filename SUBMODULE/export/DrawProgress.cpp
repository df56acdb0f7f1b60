/*
 * Paints a progress figure into an image and shows that image in a widget. draw makes the image
 * fit the widget, has DrawProgress paint it and repaints at once; paintEvent only copies the
 * stored image, so uncovering the window needs no new calculation.
 */
#include "DrawProgress.h"
#include "ExportRun.h"
#include "platform/ui/FontNames.h"
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace Jorv_Cooperation {

namespace {
const QColor foreColour(0x00, 0x00, 0x80);   // &H800000: dark blue
const QColor backColour(0xff, 0xff, 0xff);
}  // namespace

void DrawProgress(QImage &picture, double fraction, bool showEnds)
{
    if (picture.isNull())
        return;
    const int percent = shownPercent(fraction, showEnds);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), backColour);
    painter.setPen(foreColour);
    QFont font = vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
    if (fraction > 0) {
        // A fraction above 1 fills the box and no more; 0.254 of 200 pixels is 50.8, rounded to
        // 51.
        const int width = int(std::lround(picture.width() * std::min(fraction, 1.0)));
        // White under the bar turns dark blue and dark blue text turns white, because the mode
        // combines the bar with what is already there. Background and text must therefore be
        // painted first.
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.fillRect(QRect(0, 0, width, picture.height()), foreColour);
    }
}

ProgressPicture::ProgressPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picPercent"));
    // Qt clears nothing beforehand, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressPicture::draw(double fraction, bool showEnds)
{
    if (m_picture.size() != size())
        m_picture = QImage(size(), QImage::Format_RGB32);
    DrawProgress(m_picture, fraction, showEnds);
    repaint();
}

void ProgressPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), backColour);
    else
        painter.drawImage(0, 0, m_picture);
    painter.setPen(Qt::gray);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProgressPicture::resizeEvent(QResizeEvent *)
{
    m_picture = QImage(size(), QImage::Format_RGB32);
    m_picture.fill(backColour);
}

}  // namespace Jorv_Cooperation
