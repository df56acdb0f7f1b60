#pragma once
// The splash window: a borderless picture centred on the screen, topmost, not in the task bar,
// that goes 2000 ms after it loaded. The start-up owns it from its load to the start-up's end: the
// timer only hides it, so no box of the start-up can meet a splash that is closing or gone; the
// start-up deletes it (a refused start) or lets it go once its time is up (the main window shown).
#include <QTimer>
#include <QWidget>

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    static constexpr int Interval = 2000;   // ms until it goes
    // The time a splash loaded from now on stays (tests: 0, its time is up at the first events).
    static void setInterval(int ms);
    static int interval();

    QTimer *timer() const { return m_timer; }
    // Its time is up: it is hidden and never shown again.
    bool timeUp() const { return m_timeUp; }
    // The start-up is done with it: it deletes itself once its time is up (at once when it is).
    void release();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void endTime();
    void restoreCursor();

    QTimer *m_timer = nullptr;
    bool m_cursorSet = false;
    bool m_timeUp = false;
    bool m_released = false;
};
