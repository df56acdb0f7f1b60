#include "ModalOwner.h"
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace vbform {

namespace {

bool isOwnWindow(const QWidget *candidate, const QWidget *window)
{
    return candidate && candidate->isWindow() && candidate != window && !window->isAncestorOf(candidate)
        && candidate->isVisible();
}

// Sees every window that is about to be shown; a modal one is tied to its owner before the window
// manager maps it.
class ModalOwnerFilter : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !window->isModal())
            return false;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            return false;
        QWindow *handle = window->windowHandle();
        QWidget *owner = modalOwnerOf(window);
        if (handle && owner && owner->windowHandle())
            handle->setTransientParent(owner->windowHandle());
        return false;
    }
};

void installModalOwnerFilter()
{
    static ModalOwnerFilter *filter = nullptr;
    if (!filter) {
        filter = new ModalOwnerFilter;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

// Installed with the application object of every program and test that loads this library.
Q_COREAPP_STARTUP_FUNCTION(installModalOwnerFilter)

}  // namespace

QWidget *modalOwnerOf(const QWidget *window)
{
    // A parent that is no longer shown (a dialog that has just closed) cannot hold a window.
    if (QWidget *parent = window->parentWidget(); parent && parent->window()->isVisible())
        return parent->window();
    // While a window is being shown it is not yet the modal window in front: that one is its owner.
    if (QWidget *modal = QApplication::activeModalWidget(); isOwnWindow(modal, window))
        return modal;
    if (QWidget *active = QApplication::activeWindow(); isOwnWindow(active, window))
        return active;
    // Nothing active (the program is behind another one): a shown plain window (not a dialog, tool
    // window or splash) that is not modal. In the program that is only the main window: the print
    // history is a plain window too, but is only ever shown modally. Were there several, the one
    // taken would be whichever topLevelWidgets() lists first, an order Qt does not define.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isOwnWindow(w, window) && w->windowType() == Qt::Window && !w->isModal())
            return w;
    return nullptr;
}

}  // namespace vbform

