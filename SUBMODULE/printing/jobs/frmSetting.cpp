/*
 * Builds a small modal dialog at positions given in twips and keeps its answer in m_result and in
 * the start box's text. The owner sets the form type first, because the typing filter, the shown
 * place and the place read back all depend on m_formType through the StartPosition functions. Each
 * button, and Esc through reject, ends in pressed, which alone decides whether the dialog stays
 * open and what the result is.
 */
#include "frmSetting.h"
#include "PrintingState.h"
#include "StartPosition.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Twips.h"
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace Jorv_Printing {

namespace {
QRect twips(const QWidget *w, int x, int y, int width, int height)
{
    // Position and size are converted by axis, x and width horizontally, y and height vertically,
    // since the two scales may differ.
    return QRect(vbform::twipsToPixelsX(x, w), vbform::twipsToPixelsY(y, w), vbform::twipsToPixelsX(width, w),
                 vbform::twipsToPixelsY(height, w));
}
QLabel *sizedLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->adjustSize();
    l->move(vbform::twipsToPixelsX(x, parent), vbform::twipsToPixelsY(y, parent));
    return l;
}
}  // namespace

frmSetting::frmSetting(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(vbform::twipsToPixelsX(5175, this), vbform::twipsToPixelsY(1995, this));

    m_lblSetting = new QLabel(this);
    m_lblSetting->setGeometry(twips(this, 360, 300, 4395, 240));
    m_lblSetting->setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9.75));
    m_label1 = sizedLabel(this, QStringLiteral("用紙の"), 1680, 840);
    m_txtStart = new QLineEdit(QStringLiteral("1"), this);
    m_txtStart->setGeometry(twips(this, 2280, 780, 435, 315));
    m_txtStart->setAlignment(Qt::AlignCenter);
    m_txtStart->setMaxLength(1);
    // The filter reads m_formType at each typed character, so a form type set after construction
    // still governs the box.
    vbform::installKeyFilter(m_txtStart, [this](QChar c) { return StartPosition::keyAccepted(m_formType, c); });
    vbform::selectAllOnFocus(m_txtStart);
    m_label2 = sizedLabel(this, QStringLiteral("枚目から印刷を開始する"), 2820, 840);
    const char16_t *captions[3] = {u"設定", u"開始", u"ｷｬﾝｾﾙ"};
    const int xs[3] = {420, 1980, 3540};
    for (int i = 0; i < 3; ++i) {
        m_cmdAny[i] = new QPushButton(QString::fromUtf16(captions[i]), this);
        m_cmdAny[i]->setGeometry(twips(this, xs[i], 1320, 1215, 435));
        m_cmdAny[i]->setAutoDefault(false);
        m_cmdAny[i]->setDefault(false);
        // i is captured by value, so each button keeps its own index for pressed.
        connect(m_cmdAny[i], &QPushButton::clicked, this, [this, i] { pressed(i); });
    }
    setTabOrder(m_txtStart, m_cmdAny[0]);
    setTabOrder(m_cmdAny[0], m_cmdAny[1]);
    setTabOrder(m_cmdAny[1], m_cmdAny[2]);
    // The size must be fixed before this point: rect().center() is half the dialog's own size, and
    // taking it from the screen's centre gives the top left corner.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmSetting::setFormType(quint8 v)
{
    m_formType = v;
    // Widgets are only hidden here. A later call with 1 or 2 changes the rules but does not bring
    // them back.
    if (v != 1 && v != 2)
        for (QWidget *w : {static_cast<QWidget *>(m_label1), static_cast<QWidget *>(m_txtStart),
                           static_cast<QWidget *>(m_label2), static_cast<QWidget *>(m_cmdAny[0])})
            w->hide();
}

// Call setFormType first, as the text is bounded by the sheet of the current form type.
void frmSetting::setStartPosition(quint8 v) { m_txtStart->setText(StartPosition::textFor(m_formType, v)); }

quint8 frmSetting::StartPosition() const { return StartPosition::read(m_formType, m_txtStart->text()); }

void frmSetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_txtStart->selectAll();
}

void frmSetting::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Qt sends ActivationChange on losing activation as well, so the second test limits the
    // selection to gaining it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_txtStart->selectAll();
}

// QDialog::reject is not called; Esc takes the cancel branch and so also clears m_result.
void frmSetting::reject() { pressed(2); }

void frmSetting::pressed(int index)
{
    switch (index) {
    // The printer settings leave the dialog open and m_result untouched; without an environment
    // the button does nothing.
    case 0:
        if (const auto env = PrintingState::shared().environment)
            env->InputPrinter();
        break;
    case 1:
        m_result = true;
        hide();
        break;
    default:
        m_result = false;
        hide();
        break;
    }
}

}  // namespace Jorv_Printing
