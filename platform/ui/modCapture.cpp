/*
 * Captures a window as an image and prints an image on one page. A capture reads the screen where
 * the platform allows it and otherwise lets the window draw itself. whenMenusClosed delays a
 * capture until no popup covers the form, and printing picks the orientation from the picture
 * before the job starts, then scales the picture to the page.
 */
#include "platform/ui/modCapture.h"
#include "common/NlError.h"
#include "platform/printers/Printers.h"
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace modCapture {

namespace {

bool screenIsReadable()
{
    // Off-screen and other virtual platforms have no screen contents to copy.
    const QString platform = QGuiApplication::platformName();
    // Under another platform name, such as "offscreen", the capture falls back to the window's own
    // drawing.
    return platform == QLatin1String("xcb") || platform == QLatin1String("wayland");
}

}  // namespace

QImage CopyWindowImage(QWidget *window, bool clientOnly, int left, int top, int width, int height)
{
    if (!window || width <= 0 || height <= 0)
        return QImage();
    // A child widget may be passed in; left and top count from its top-level window.
    QWidget *top_ = window->window();
    if (!clientOnly && screenIsReadable() && top_->isVisible()) {
        if (QScreen *screen = top_->screen()) {
            const QRect frame = top_->frameGeometry();
            const QRect screenRect = screen->geometry();
            // The frame position is global while grabWindow counts from the screen's corner: a
            // frame at x 2000 on a screen starting at 1920, with left 10, is read from 90.
            const QPixmap shot = screen->grabWindow(0, frame.x() - screenRect.x() + left,
                                                    frame.y() - screenRect.y() + top, width, height);
            if (!shot.isNull())
                return shot.toImage();
        }
    }
    // The window's own drawing: the client area, without the frame that the window manager draws.
    return top_->grab(QRect(left, top, width, height)).toImage();
}

QImage CopyFormImage(QWidget *form)
{
    if (!form)
        return QImage();
    QWidget *w = form->window();
    const QRect frame = w->frameGeometry();
    // The two paths need different sizes: the screen copy includes the frame, the window's own
    // drawing does not.
    if (screenIsReadable() && w->isVisible())
        return CopyWindowImage(w, false, 0, 0, frame.width(), frame.height());
    return CopyWindowImage(w, true, 0, 0, w->width(), w->height());
}

void whenMenusClosed(QWidget *form, std::function<void()> f)
{
    // A menu that is closing is still on the screen while its command runs: look again on a later
    // round of the event loop until none is open.
    constexpr int LookAgainMs = 20;
    // The pointer turns null when the form is destroyed, so the timer can fire after the form is
    // gone.
    QPointer<QWidget> guard(form);
    // Even a delay of 0 waits for the event loop, so f does not run inside the caller.
    QTimer::singleShot(QApplication::activePopupWidget() ? LookAgainMs : 0, [guard, f = std::move(f)]() mutable {
        if (!guard)
            return;
        if (QApplication::activePopupWidget()) {
            whenMenusClosed(guard, std::move(f));
            return;
        }
        // What the menu covered is painted now, and the window system is given its turn to show it.
        guard->window()->repaint();
        // Handling events can destroy the form, hence the second test of guard. User input stays
        // queued, so no click or key changes the form before f runs.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (guard)
            f();
    });
}

bool landscapeFor(const QSizeF &picture) { return picture.width() > picture.height(); }

QRectF fitPictureToPage(const QSizeF &picture, const QSizeF &printable)
{
    // An empty side gives a null rectangle and keeps the ratios below from dividing by zero.
    if (picture.width() <= 0 || picture.height() <= 0 || printable.width() <= 0 || printable.height() <= 0)
        return QRectF();
    const double pictureRatio = picture.width() / picture.height();
    const double printerRatio = printable.width() / printable.height();
    // A 400 x 200 picture on 1000 x 800 has ratio 2 against 1.25, so the width limits it and the
    // result is 1000 x 500.
    if (pictureRatio >= printerRatio)
        return QRectF(0, 0, printable.width(), printable.width() / pictureRatio);
    return QRectF(0, 0, printable.height() * pictureRatio, printable.height());
}

void PrintPictureScaledToPage(const QImage &picture, const QString &docName)
{
    const QString printerName = printers::printoutPrinterName();
    printers::PageSetup setup;
    setup.landscape = landscapeFor(picture.size());
    // Without a known paper size the default in PageSetup stays.
    if (const auto settings = printers::printerSettings(printerName); settings.paperSize > 0)
        setup.paperSize = settings.paperSize;
    std::unique_ptr<printers::PageJob> job = printers::startPageJob(printerName, docName, setup);
    if (!job || !job->device())
        printers::raiseJobFault();
    QPagedPaintDevice *device = job->device();
    {
        QPainter painter;
        if (!painter.begin(device)) {
            job->cancel();
            printers::raiseJobFault();
        }
        const QRectF target = fitPictureToPage(picture.size(), QSizeF(device->width(), device->height()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
        // The painter has to finish with the device before the job is ended below.
        painter.end();
    }
    if (!job->end())
        printers::raiseJobFault();
}

}  // namespace modCapture
