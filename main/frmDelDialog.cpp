/*
 * Asks how to delete a number of rows and gives the answer as 0, 1 or 2. ask sets the count and
 * runs the dialog; each button, and Escape through reject, ends in choose, which stores the number
 * and closes.
 */
#include "frmDelDialog.h"
#include "platform/ui/Twips.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

frmDelDialog::frmDelDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmDelDialog"));
    setWindowTitle(QStringLiteral("ﾃﾞｰﾀ の削除..."));
    setModal(true);

    m_label = new QLabel(QStringLiteral("選択された ﾃﾞｰﾀ を削除します"), this);
    m_label->setObjectName(QStringLiteral("lblMessage"));
    m_label->setMinimumWidth(vbform::twipsToPixelsX(3600, this));

    // The index names the button and is also the result it stores.
    const auto button = [this](int index, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("cmdAction_%1").arg(index));
        connect(b, &QPushButton::clicked, this, [this, index] { choose(qint16(index)); });
        return b;
    };
    QPushButton *toDustBox = button(1, QStringLiteral("ごみ箱へ移動"));
    QPushButton *direct = button(2, QStringLiteral("直接削除"));
    QPushButton *cancel = button(0, QStringLiteral("ｷｬﾝｾﾙ"));
    toDustBox->setDefault(true);
    toDustBox->setAutoDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(toDustBox);
    buttons->addWidget(direct);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Lets the dialog's size follow the label, whose text changes in showEvent.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmDelDialog::showEvent(QShowEvent *event)
{
    // The count arrives after construction, so the text is written when the dialog is shown.
    m_label->setText(QString::number(m_dataCount) + QStringLiteral(" 件の ﾃﾞｰﾀ を削除します"));
    QDialog::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmDelDialog::choose(qint16 index)
{
    // Stored before done, because ask reads Result and not exec's return value. done does not come
    // back through reject, so the override there cannot loop.
    m_result = index;
    done(index == 0 ? Rejected : Accepted);
}

void frmDelDialog::reject()
{
    // Escape is the cancel button.
    choose(0);
}

int frmDelDialog::ask(QWidget *parent, qint32 count)
{
    frmDelDialog dialog(parent);
    dialog.setDataCount(count);
    dialog.exec();
    return dialog.Result();
}
