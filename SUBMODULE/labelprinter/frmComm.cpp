#include "frmComm.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace Jorv_Sato {

namespace {
// A guarded pointer, not an owner: a window left at process exit belongs to the application's
// clean-up, never to a static destructor that runs after the application has gone.
QPointer<frmComm> &windowSlot()
{
    static QPointer<frmComm> window;
    return window;
}
}  // namespace

frmComm::frmComm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmComm"));
    setWindowTitle(QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ - 印刷中..."));
    // A tool window: no taskbar entry, no minimise, maximise or close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const auto x = [this](int tw) { return vbform::twipsToPixelsX(tw, this); };
    const auto y = [this](int tw) { return vbform::twipsToPixelsY(tw, this); };
    setFixedSize(x(4800), y(1200));

    Label1 = new QLabel(QStringLiteral("標準荷札の印刷を開始します..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(x(240), y(240), x(4320), y(300));
    Label2 = new QLabel(QStringLiteral("Status : "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(x(240), y(780), x(4320), y(255));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
    Timer1->start();
}

void frmComm::PageCount()
{
    ++m_count;
    Label1->setText(QStringLiteral("標準荷札 %1枚目 を 印刷中...").arg(m_count));
    repaint();
    QCoreApplication::processEvents();
}

void frmComm::closeEvent(QCloseEvent *event)
{
    // Only the program closes the window (hide()); the user's close is refused.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

frmComm *progressWindow() { return windowSlot().data(); }

frmComm &progressCounter()
{
    QPointer<frmComm> &w = windowSlot();
    if (!w)
        w = new frmComm;
    return *w;
}

frmComm &showProgressWindow()
{
    frmComm *w = &progressCounter();
    w->show();
    QCoreApplication::processEvents();
    return *w;
}

void closeProgressWindow()
{
    if (frmComm *w = windowSlot().data())
        w->hide();
}

void discardProgressWindow()
{
    delete windowSlot().data();
    windowSlot() = nullptr;
}

}  // namespace Jorv_Sato
