/*
 * Shows a painted start-up window for a set time and holds the wait cursor meanwhile. The timer's
 * end hides the window, and release gives up ownership; the object deletes itself once both have
 * happened, in either order.
 */
#include "frmSplash.h"
#include "StartupRules.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

frmSplash::frmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    resize(vbform::twipsToPixelsX(6000), vbform::twipsToPixelsY(3600));
    // Without a primary screen the window stays where the system puts it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // Loading shows the hourglass until the splash goes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(interval());
    connect(m_timer, &QTimer::timeout, this, &frmSplash::endTime);
    m_timer->start();
}

frmSplash::~frmSplash()
{
    restoreCursor();
}

namespace {
// Read when a splash is constructed, so a later change does not affect a timer already running.
int splashInterval = frmSplash::Interval;
}  // namespace

void frmSplash::setInterval(int ms) { splashInterval = ms; }
int frmSplash::interval() { return splashInterval; }

void frmSplash::endTime()
{
    m_timeUp = true;
    hide();
    restoreCursor();
    // deleteLater is used because this runs inside a signal from the splash's own child timer.
    if (m_released)
        deleteLater();
}

void frmSplash::release()
{
    m_released = true;
    if (m_timeUp)
        deleteLater();
}

void frmSplash::restoreCursor()
{
    // Both endTime and the destructor come here; the flag makes sure the cursor is popped once, as
    // a second pop could remove another owner's cursor.
    if (m_cursorSet) {
        m_cursorSet = false;
        QApplication::restoreOverrideCursor();
    }
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0x1f, 0x3b, 0x73));
    g.setColorAt(1, QColor(0x4a, 0x7d, 0xc9));
    p.fillRect(rect(), g);
    p.setPen(QColor(0xff, 0xff, 0xff, 0x60));
    p.drawRect(rect().adjusted(6, 6, -7, -7));

    p.setPen(Qt::white);
    QFont title = vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 36, true);
    p.setFont(title);
    // The title sits at the bottom of the upper three fifths, and the version starts 8 pixels
    // below that edge: at height 240 these are 144 and 152.
    const QRect upper(0, 0, width(), height() * 3 / 5);
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, startup::FileDescription);

    p.setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 11));
    const QRect lower(0, height() * 3 / 5 + 8, width(), height() / 5);
    p.drawText(lower, Qt::AlignHCenter | Qt::AlignTop,
               // The product version as the about box shows it (the minor number is always 1 there).
               QStringLiteral("EIAJ 納品書・荷札  Version %1.1").arg(startup::VersionMajor));
}
