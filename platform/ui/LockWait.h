#pragma once
// A window that meets another program's lock keeps painting while the statement waits, and Esc gives
// the wait up (the statement then fails with 3260, as when the wait runs out). Once a wait has lasted
// a moment, a notice tells the clerk that the program waits for another program and that Esc gives
// up. Keys and clicks other than Esc (and a click on a button that gives a wait up) are dropped
// meanwhile, and a request to close a window is refused, so nothing the waiting statement depends on
// goes away under it. The same holds for work that runOnWorker runs on a thread of its own: its
// waits answer to Esc on the window thread. Any other thread sleeps through its waits.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace lockwait {

// Makes every wait of the program's statements (and of its file locks) one that answers: done where
// the program and the test programs start.
void install();

// One step of a wait (the database layer's dao::LockWaitStep): lets the program's windows run for
// about ms milliseconds; false when the wait is to be given up (Esc was pressed meanwhile).
bool waitStep(int ms);

// Runs work on a thread of its own and returns when it has ended; what the work throws is thrown
// again here. Meanwhile this thread keeps the windows painting and running their timers, as a wait
// does; while the work waits for another program's lock, the notice shows and Esc gives that wait
// up (the work's statement fails with 3260).
void runOnWorker(const std::function<void()> &work);

// A button whose click gives a wait up as Esc does (a run's Stop): during a wait its click reaches
// nothing else.
void setGivesUpWait(QWidget *button);

// Where the notice of the size notice goes for a window with the frame window (invalid: no window
// is active) on a screen whose free area is available: below the window, else above it, else over
// its middle; always whole within available.
QPoint noticePlace(const QRect &window, const QSize &notice, const QRect &available);

// How long a wait goes on before the notice shows.
inline constexpr int NoticeAfterMs = 300;
// The notice's text.
QString noticeText();
// The notice while it is shown, else nullptr.
QWidget *shownNotice();

}  // namespace lockwait
