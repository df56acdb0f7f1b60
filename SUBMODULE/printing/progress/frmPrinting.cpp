#include "frmPrinting.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/LockWait.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
QRect twips(const QWidget *w, int x, int y, int width, int height)
{
    return QRect(vbform::twipsToPixelsX(x, w), vbform::twipsToPixelsY(y, w), vbform::twipsToPixelsX(width, w),
                 vbform::twipsToPixelsY(height, w));
}
}  // namespace

frmPrinting::frmPrinting(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷中..."));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(vbform::twipsToPixelsX(5940, this), vbform::twipsToPixelsY(1485, this));

    m_cmdStop = new QPushButton(QStringLiteral("中止"), this);
    m_cmdStop->setGeometry(twips(this, 2363, 960, 1215, 375));
    m_lblPrinting = new QLabel(this);
    m_lblPrinting->setGeometry(twips(this, 210, 120, 5520, 195));
    m_lblPrinting->setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9.75));
    m_picPercent = new modProgress::PictureBox(this);
    m_picPercent->setGeometry(twips(this, 203, 420, 5535, 315));
    setTabOrder(m_cmdStop, m_lblPrinting);
    m_cmdStop->setFocus();
    connect(m_cmdStop, &QPushButton::clicked, this, &frmPrinting::ConfirmStop);
    // While the run waits for another program's lock, Stop gives that wait up, as Esc does.
    lockwait::setGivesUpWait(m_cmdStop);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmPrinting::ConfirmStop()
{
    m_stopPrinting = vbmsg::MsgBox(QStringLiteral("印刷処理を中止しますか"),
                                   vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                   QStringLiteral("印刷中止"), this)
                     == vbmsg::vbYes;
    m_cmdStop->setEnabled(!m_stopPrinting);
}

void frmPrinting::unload()
{
    m_unloading = true;
    close();
}

void frmPrinting::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    event->ignore();
    ConfirmStop();
}

void frmPrinting::reject()
{
    // Esc does nothing: only the Stop button and the close box ask the stop question.
    if (m_unloading)
        QDialog::reject();
}
