#include "LockWait.h"
#include "platform/database/Dao.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace lockwait {

namespace {

const char *const GivesUpProperty = "naloGivesUpWait";
// Two steps closer than this belong to one wait.
constexpr qint64 OneWaitGapMs = 250;
// The notice goes this long after the last step, unless another one comes.
constexpr int NoticeLingersMs = 300;

qint64 nowMs() { return QDeadlineTimer::current().deadline(); }

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication *>(app) && QThread::currentThread() == app->thread();
}

// The notice over the active window, and the busy cursor while it shows. Window thread only.
class Notice {
public:
    static Notice &instance()
    {
        static Notice notice;
        return notice;
    }

    // A wait has lasted waitedMs: the notice shows once it has lasted long enough.
    void waiting(qint64 waitedMs)
    {
        if (m_hide)
            m_hide->stop();
        if (waitedMs < NoticeAfterMs || shown())
            return;
        if (!m_window)
            m_window = makeWindow();
        placeOver(m_window);
        m_window->show();
        if (!m_cursor) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            m_cursor = true;
        }
    }
    // The wait may be over: the notice goes unless another step comes soon.
    void stepEnded()
    {
        if (!shown())
            return;
        if (!m_hide) {
            m_hide = new QTimer(qApp);
            m_hide->setSingleShot(true);
            QObject::connect(m_hide, &QTimer::timeout, [this] { hide(); });
        }
        if (!m_hide->isActive())
            m_hide->start(NoticeLingersMs);
    }
    void hide()
    {
        if (m_hide)
            m_hide->stop();
        if (m_window)
            m_window->hide();
        if (m_cursor) {
            QApplication::restoreOverrideCursor();
            m_cursor = false;
        }
    }
    QWidget *shown() const { return m_window && m_window->isVisible() ? m_window.data() : nullptr; }

private:
    static QLabel *makeWindow()
    {
        auto *label = new QLabel(QString(noticeText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        label->setObjectName(QStringLiteral("lockWaitNotice"));
        label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setFrameShape(QFrame::Box);
        label->setMargin(12);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->adjustSize();
        return label;
    }
    // Just below the active window, or just above it where the screen ends below, so that it hides
    // nothing of that window, a run's Stop included; over the window's middle when neither side has
    // room (a window that fills the screen); centred on the screen when no window is active. Always
    // whole within the screen's available area.
    static void placeOver(QWidget *notice)
    {
        QWidget *over = QApplication::activeWindow();
        if (over == notice)
            over = nullptr;
        const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        notice->move(noticePlace(over ? over->frameGeometry() : QRect(), notice->frameGeometry().size(), available));
    }

    QPointer<QLabel> m_window;
    QTimer *m_hide = nullptr;
    bool m_cursor = false;
};

// A press on a button that gives a wait up: seen at the window (where it arrives first, and is
// held) or at the widget itself.
bool givesUp(QObject *target, const QMouseEvent *press)
{
    auto *w = qobject_cast<QWidget *>(target);
    if (!w && qobject_cast<QWindow *>(target))
        w = QApplication::widgetAt(press->globalPosition().toPoint());
    for (; w; w = w->parentWidget())
        if (w->property(GivesUpProperty).toBool())
            return true;
    return false;
}

// Watches every event of the program while a wait runs: Esc (or a click on a button that gives a
// wait up) calls giveUp, other input is dropped, close requests are refused.
class InputHold : public QObject {
public:
    explicit InputHold(std::function<void()> giveUp) : m_giveUp(std::move(giveUp))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            // Esc comes as a shortcut override first; held, it never becomes a key press.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                m_giveUp();
            return true;
        case QEvent::MouseButtonPress:
            if (givesUp(target, static_cast<QMouseEvent *>(event)))
                m_giveUp();
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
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
    std::function<void()> m_giveUp;
};

// The window thread's waits: one runs at a time (a statement run from within a step only sleeps).
bool stepping = false;
qint64 windowWaitBegan = 0, windowStepEnded = 0;

// What a worker of runOnWorker shares with the window thread about its waits.
struct WorkerWaits {
    std::atomic<qint64> began{0};       // when the present wait began
    std::atomic<qint64> lastLook{0};    // when the worker last looked at the give-up (0: not waiting)
    std::atomic<bool> giveUp{false};

    bool waiting() const
    {
        const qint64 last = lastLook.load();
        return last != 0 && nowMs() - last <= OneWaitGapMs;
    }
};
thread_local WorkerWaits *workerWaits = nullptr;

bool workerStep(WorkerWaits &w, int ms)
{
    qint64 now = nowMs();
    if (now - w.lastLook.load() > OneWaitGapMs)
        w.began = now;
    const qint64 end = now + ms;
    for (;;) {
        w.lastLook = now;
        if (w.giveUp.exchange(false)) {
            w.lastLook = 0;
            return false;
        }
        if (now >= end)
            return true;
        QThread::msleep(ulong(std::min<qint64>(5, end - now)));
        now = nowMs();
    }
}

}  // namespace

void install() { dao::setLockWaitStep(&waitStep); }

QPoint noticePlace(const QRect &window, const QSize &notice, const QRect &available)
{
    if (!available.isValid())
        return window.isValid() ? QPoint(window.center().x() - notice.width() / 2, window.bottom() + 8) : QPoint();
    // Where the screen's free area ends (its panels excluded): the notice stays whole inside.
    const int left = available.left(), top = available.top();
    const int right = std::max(left, available.left() + available.width() - notice.width());
    const int bottom = std::max(top, available.top() + available.height() - notice.height());
    if (!window.isValid())
        return {std::clamp(available.center().x() - notice.width() / 2, left, right),
                std::clamp(available.center().y() - notice.height() / 2, top, bottom)};
    const int x = std::clamp(window.center().x() - notice.width() / 2, left, right);
    if (const int below = window.bottom() + 1 + 8; below <= bottom)
        return {x, below};
    if (const int above = window.top() - 8 - notice.height(); above >= top)
        return {x, above};
    return {x, std::clamp(window.center().y() - notice.height() / 2, top, bottom)};
}

QString noticeText()
{
    return QStringLiteral("他のﾌﾟﾛｸﾞﾗﾑ の処理が終わるのを待っています...\r\n"
                          "待つのをやめるときは Esc ｷｰ を押してください");
}

QWidget *shownNotice() { return onWindowThread() ? Notice::instance().shown() : nullptr; }

void setGivesUpWait(QWidget *button) { button->setProperty(GivesUpProperty, true); }

bool waitStep(int ms)
{
    if (!onWindowThread()) {
        if (WorkerWaits *w = workerWaits)
            return workerStep(*w, ms);
        QThread::msleep(ulong(ms));
        return true;
    }
    if (stepping) {
        QThread::msleep(ulong(ms));
        return true;
    }
    stepping = true;
    const qint64 now = nowMs();
    if (now - windowStepEnded > OneWaitGapMs)
        windowWaitBegan = now;
    Notice::instance().waiting(now - windowWaitBegan);
    QEventLoop loop;
    bool gaveUp = false;
    {
        InputHold hold([&] {
            if (!gaveUp) {
                gaveUp = true;
                loop.quit();
            }
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    stepping = false;
    windowStepEnded = gaveUp ? 0 : nowMs();
    if (gaveUp)
        Notice::instance().hide();
    else
        Notice::instance().stepEnded();
    return !gaveUp;
}

void runOnWorker(const std::function<void()> &work)
{
    if (!onWindowThread()) {
        work();
        return;
    }
    WorkerWaits waits;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        workerWaits = &waits;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        workerWaits = nullptr;
        // Queued: the loop may not have started yet, and it ends only once it has seen this.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        InputHold hold([&] {
            if (waits.waiting())
                waits.giveUp = true;
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (waits.waiting())
                Notice::instance().waiting(nowMs() - waits.began.load());
            else
                Notice::instance().stepEnded();
        });
        watch.start(50);
        loop.exec();
    }
    Notice::instance().hide();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace lockwait
