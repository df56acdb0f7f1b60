/*
 * Watches for a modal window from a timer, so the checks run inside the very event loop that the
 * window blocks its caller with. A matching window is handed to the act once and then closed; if
 * none comes in time, the test fails and windows are closed so that the blocked code can return.
 */
#include "ModalWatch.h"
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

namespace nalotest {

ModalWatch::ModalWatch(QString what, Match match, Act act, int timeoutMs)
    : m_what(std::move(what)), m_match(std::move(match)), m_act(std::move(act)), m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_clock.start();
    m_timer.start();
}

ModalWatch::~ModalWatch()
{
    m_timer.stop();
    // Catches a watch that ends before its time-out; a time-out already reported is not reported
    // twice.
    if (!m_seen && !m_failed)
        ADD_FAILURE() << "never shown: " << m_what.toStdString();
}

void ModalWatch::poll()
{
    QWidget *front = QApplication::activeModalWidget();
    // The timer keeps running after a time-out, so a further modal window opened later is closed
    // too and cannot block the test.
    if (m_failed) {
        closeAllShown();
        return;
    }
    if (front && front->isVisible() && m_match(front)) {
        // Stopped first: act may open windows of its own and run their loops.
        m_timer.stop();
        m_seen = true;
        // The act may close or delete the window itself; QPointer turns null then.
        QPointer<QWidget> window(front);
        m_act(front);
        if (window && window->isVisible())
            closeModal(window);
        return;
    }
    if (m_clock.elapsed() < m_timeoutMs)
        return;
    m_failed = true;
    const std::string inFront = front ? std::string(front->metaObject()->className()) + " \""
                                            + front->windowTitle().toStdString() + "\""
                                      : std::string("none");
    ADD_FAILURE() << "not shown within " << m_timeoutMs << " ms: " << m_what.toStdString()
                  << " (modal window in front: " << inFront << ")";
    closeAllShown();
}

void ModalWatch::closeAllShown()
{
    if (QWidget *front = QApplication::activeModalWidget())
        closeModal(front);
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->isVisible() && m_match(w))
            closeModal(w);
}

void closeModal(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
}

ModalWatch::Match isWindow(const QWidget *window)
{
    // Compares addresses only, so window is never dereferenced.
    return [window](QWidget *w) { return w == window; };
}

}  // namespace nalotest
