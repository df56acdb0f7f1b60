#include "dlgOverWrite.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/Twips.h"
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace Jorv_GetData {

namespace {

int tw(const QWidget *w, int twips) { return vbform::twipsToPixelsX(twips, w); }
int th(const QWidget *w, int twips) { return vbform::twipsToPixelsY(twips, w); }

// A one-line label of its text's width: a caption right-aligned at `right`, a value from `left`.
QLabel *captionLabel(QWidget *parent, const QString &text, int top, int right)
{
    auto *label = new QLabel(text, parent);
    label->adjustSize();
    label->move(tw(parent, right) - label->width(), th(parent, top));
    return label;
}

}  // namespace

dlgOverWrite::dlgOverWrite(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("上書き確認"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);
    setModal(true);
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setFixedSize(tw(this, 6450), th(this, 3435));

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
        QLabel *caption = captionLabel(this, QString::fromUtf8(r.caption), r.top, r.captionRight);
        auto *value = new QLabel(this);
        value->move(tw(this, r.valueLeft), th(this, r.top));
        if (r.bold) {
            caption->setFont(bold);
            caption->adjustSize();
            caption->move(tw(this, r.captionRight) - caption->width(), th(this, r.top));
            value->setFont(bold);
        }
        m_data[size_t(r.value)] = value;
    }

    m_message = new QLabel(QStringLiteral("この ﾃﾞｰﾀ は既に存在しますが、上書きで取り込みを行いますか"), this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setGeometry(0, th(this, 2460), width(), m_message->sizeHint().height());

    static const struct {
        const char *caption;
        int left, width;
    } buttons[] = {{"はい(&Y)", 240, 1215}, {"すべて上書き(&A)", 1620, 1815}, {"いいえ(&N)", 3600, 1215}, {"ｷｬﾝｾﾙ", 4980, 1215}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(buttons[i].caption), this);
        b->setGeometry(tw(this, buttons[i].left), th(this, 2880), tw(this, buttons[i].width), th(this, 375));
        // No default button: Enter presses the button that has the focus, Escape does nothing.
        b->setAutoDefault(true);
        b->setDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { press(i); });
        m_buttons[size_t(i)] = b;
        if (i > 0)
            setTabOrder(m_buttons[size_t(i - 1)], b);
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
    QDialog::keyPressEvent(event);
}

}  // namespace Jorv_GetData
