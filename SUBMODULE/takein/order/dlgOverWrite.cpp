#include "dlgOverWrite.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/FormBuilder.h"
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace Jorv_GetData {

dlgOverWrite::dlgOverWrite(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("上書き確認"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);
    setModal(true);
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    vbform::FormBuilder b(this);
    setFixedSize(b.px(6450), b.px(3435));

    struct Row {
        const char *caption;
        int value;   // index of the value label
        int top, captionRight, valueLeft;
        bool bold;
    };
    static const Row rows[] = {
        {"発注者：", 0, 120, 1530, 1740, false},      {"注文番号：", 1, 420, 1530, 1740, false},
        {"納品ｷｰ番号：", 2, 720, 1530, 1740, false},  {"注文日：", 3, 1020, 1530, 1740, false},
        {"品名：", 5, 1320, 1530, 1755, false},        {"数量：", 6, 1620, 1530, 1740, false},
        {"前回取込日時：", 4, 2040, 1575, 1800, true},
    };
    const QFont bold = vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9, true);
    for (const Row &r : rows) {
        // A caption of its text's width, right-aligned at `captionRight`; the value from `valueLeft`.
        QLabel *caption = b.label(nullptr, QString::fromUtf8(r.caption), r.captionRight, r.top);
        QLabel *value = b.label("lblData", QString(), r.valueLeft, r.top);
        if (r.bold) {
            caption->setFont(bold);
            caption->adjustSize();
            value->setFont(bold);
        }
        caption->move(caption->x() - caption->width(), caption->y());
        m_data[size_t(r.value)] = value;
    }

    m_message = b.label(nullptr, QStringLiteral("この ﾃﾞｰﾀ は既に存在しますが、上書きで取り込みを行いますか"), 0, 2460);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setGeometry(0, m_message->y(), width(), m_message->sizeHint().height());

    static const struct {
        const char *caption;
        int left, width;
    } buttons[] = {{"はい(&Y)", 240, 1215}, {"すべて上書き(&A)", 1620, 1815}, {"いいえ(&N)", 3600, 1215}, {"ｷｬﾝｾﾙ", 4980, 1215}};
    for (int i = 0; i < 4; ++i) {
        // Built in index order, so the tab order runs from "はい" to "ｷｬﾝｾﾙ".
        QPushButton *button = b.button("OKButton", QString::fromUtf8(buttons[i].caption), buttons[i].left, 2880,
                                       buttons[i].width, 375);
        // No default button: Enter presses the button that has the focus, Escape does nothing.
        button->setAutoDefault(true);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        m_buttons[size_t(i)] = button;
    }
    m_buttons[Cancel]->setEnabled(false);
    m_buttons[Yes]->setFocus();
}

void dlgOverWrite::press(int index)
{
    m_choice = index;
    accept();
}

void dlgOverWrite::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Y, A and N answer with a plain key press as well while a button has the focus, as access keys
    // of a window of buttons do.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        && qobject_cast<QPushButton *>(focusWidget())) {
        const int index = event->key() == Qt::Key_Y ? Yes : event->key() == Qt::Key_A ? All : event->key() == Qt::Key_N ? No : -1;
        if (index >= 0) {
            event->accept();
            m_buttons[size_t(index)]->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace Jorv_GetData

// The dialog lives in an object library, whose generated meta-object code not every generator links:
// compiled here, it is part of this file wherever the file goes.
#include "moc_dlgOverWrite.cpp"
