#pragma once
// The progress figure of an export run: the whole per cent centred in the box, and a bar filled from
// the left over the share done in the not-xor pen mode, so the figure reads white where the bar
// covers it.
#include <QImage>
#include <QWidget>

namespace Jorv_Cooperation {

// Paints the figure and bar for the fraction (0 to 1) over the whole picture. showEnds lets 0 and
// 100 per cent show as themselves; otherwise they show as 1 and 99.
void DrawProgress(QImage &picture, double fraction, bool showEnds = false);

// The box the window shows the figure in (picPercent).
class ProgressPicture : public QWidget {
public:
    explicit ProgressPicture(QWidget *parent = nullptr);
    // Draws and shows at once: the run does not return to the event loop while it writes.
    void draw(double fraction, bool showEnds);
    const QImage &picture() const { return m_picture; }
protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
private:
    QImage m_picture;
};

}  // namespace Jorv_Cooperation
