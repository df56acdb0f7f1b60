#include "LockWait.h"
#include "platform/database/Dao.h"
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

namespace lockwait {

namespace {

// Watches every event of the program while a step runs: Esc ends the wait, other input is dropped.
class InputHold : public QObject {
public:
    explicit InputHold(QEventLoop &loop) : m_loop(loop) {}
    bool gaveUp() const { return m_gaveUp; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_gaveUp) {
                m_gaveUp = true;
                m_loop.quit();
            }
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

private:
    QEventLoop &m_loop;
    bool m_gaveUp = false;
};

bool stepping = false;   // a step runs on the window thread (a statement run from within it only sleeps)

}  // namespace

bool waitStep(int ms)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication *>(app) || QThread::currentThread() != app->thread() || stepping) {
        QThread::msleep(ulong(ms));
        return true;
    }
    stepping = true;
    QEventLoop loop;
    InputHold hold(loop);
    app->installEventFilter(&hold);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    app->removeEventFilter(&hold);
    stepping = false;
    return !hold.gaveUp();
}

namespace {
// Loading the window library makes every wait of the program's statements one that answers.
[[maybe_unused]] const bool installed = (dao::setLockWaitStep(&waitStep), true);
}  // namespace

}  // namespace lockwait
