#pragma once
// The splash window: a borderless picture centred on the screen, topmost, not in the task bar,
// that unloads itself 2000 ms after it loaded.
#include <QTimer>
#include <QWidget>

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    static constexpr int Interval = 2000;   // ms until it unloads itself
    QTimer *timer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    bool m_cursorSet = false;
};
