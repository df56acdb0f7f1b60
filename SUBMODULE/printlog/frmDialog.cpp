/*
 * Builds the small modal question asked before the history is printed and records the answer in
 * Result. The constructor lays out the text and three buttons; a button stores its own index and
 * closes the dialog, while Esc or a window close goes through reject() and stores 2. The caller
 * runs the dialog through presenter() and reads Result once that returns.
 */
#include "frmDialog.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace Jorv_PrintLog {

frmDialog::frmDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDialog"));
    setWindowTitle(QStringLiteral("印刷履歴の印刷"));
    // A fixed dialog frame without close, minimise or maximise boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    const auto x = [this](int tw) { return vbform::twipsToPixelsX(tw, this); };
    const auto y = [this](int tw) { return vbform::twipsToPixelsY(tw, this); };
    setFixedSize(x(5595), y(1845));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    picture->setGeometry(x(240), y(240), 32, 32);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(x(900), y(180), x(4500), y(900));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QStringLiteral("印刷履歴の印刷を開始します\n\nすべて ： 表示されているすべてのﾘｽﾄ\n"
                                   "選択 ： 選択されているﾘｽﾄのみ"));

    static const char *const captions[] = {"すべて", "選択", "ｷｬﾝｾﾙ"};
    static const int lefts[] = {780, 2280, 3720};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(QString::fromUtf8(captions[i]), this);
        button->setObjectName(QStringLiteral("cmdAction%1").arg(i));
        button->setGeometry(x(lefts[i]), y(1200), x(1095), y(375));
        // QDialog hands Enter to a default button, so both flags are cleared and Enter alone finds
        // no button to start a printout with.
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // The index is captured by value because the loop variable is gone by the time of the
            // click. done() does not pass through reject(), which would overwrite Result with 2.
            Result = qint16(i);
            hide();
            done(QDialog::Accepted);
        });
        cmdAction[i] = button;
    }
    setTabOrder(cmdAction[0], cmdAction[1]);
    setTabOrder(cmdAction[1], cmdAction[2]);

    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmDialog::reject()
{
    // Esc is the cancel button; a close by the window manager counts as cancel too.
    Result = 2;
    QDialog::reject();
}

std::function<void(frmDialog &)> &frmDialog::presenter()
{
    // One function object serves the whole process: a replacement stays in force for later dialogs
    // until the default is assigned again.
    static std::function<void(frmDialog &)> present = [](frmDialog &dialog) { dialog.exec(); };
    return present;
}

}  // namespace Jorv_PrintLog
