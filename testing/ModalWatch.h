#pragma once
// A test names the modal window it expects and what to do with it, then makes the call that shows
// it. The watch acts as soon as the window shows. Its bound only ends the wait for a window that never
// comes, so it is long (a minute: a sanitizer build on a loaded machine may take seconds to show one)
// and no passing test waits it out. When the window does not come within it, the test fails with
// what was awaited, and from then on, while the watch lives, every modal window in front and every
// shown window of the kind awaited (one that came up without modality, say) is closed, so that the
// caller's loops end: a test never waits for the test runner's time-out.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace nalotest {

class ModalWatch {
public:
    using Match = std::function<bool(QWidget *)>;
    using Act = std::function<void(QWidget *)>;

    static constexpr int defaultTimeoutMs = 60000;

    // Watches (from the next turn of the event loop) for the first visible modal window that match
    // accepts, runs act on it once and closes it when act left it open. what names the window in
    // the failure message.
    ModalWatch(QString what, Match match, Act act, int timeoutMs = defaultTimeoutMs);
    // Stops watching; the test fails when the window never came.
    ~ModalWatch();
    ModalWatch(const ModalWatch &) = delete;
    ModalWatch &operator=(const ModalWatch &) = delete;

private:
    void poll();
    void closeAllShown();

    QString m_what;
    Match m_match;
    Act m_act;
    int m_timeoutMs;
    bool m_seen = false;
    bool m_failed = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// Closes a modal window whatever its buttons: a dialog (a message box too) is rejected, so its
// loop ends even when it has no escape button; any other window is closed.
void closeModal(QWidget *window);

// A match for one particular window.
ModalWatch::Match isWindow(const QWidget *window);

// A match for any window of class T.
template <class T>
ModalWatch::Match isWindowOf()
{
    return [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; };
}

}  // namespace nalotest
