#include "OwnConnectionWork.h"
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <thread>

namespace Jorv_DataView {

namespace {

// Refuses every close request (a window manager's close button) while the work runs.
class CloseHold : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

}  // namespace

void runOnOwnConnectionWhilePainting(const QString &path, const std::function<void(dao::Database &own)> &work)
{
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            dao::DatabasePtr own = dao::Database::open(path);
            work(*own);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: the loop may not have started yet, and it ends only once it has seen this.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        CloseHold hold;
        QCoreApplication::instance()->installEventFilter(&hold);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::instance()->removeEventFilter(&hold);
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace Jorv_DataView
