/*
 * Builds a fixed-size dialog with a tab strip over a frame that holds four pages, and switches
 * between them by moving them. The pages live as long as the dialog; showPage puts one inside the
 * frame and the others far to its left. A tab click and Ctrl+Tab both change the tab strip's
 * index, whose signal leads to showPage, while a direct call to showPage brings the strip into
 * line.
 */
#include "frmOptions.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// At 96 dpi and 15 twips to the pixel this is about 1333 pixels to the left, well beyond a page
// some 370 pixels wide, so the frame clips all of it.
constexpr int OutOfSight = -20000;   // twips
}

frmOptions::frmOptions(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("ｵﾌﾟｼｮﾝ"));
    const int width = vbform::twipsToPixelsX(5600, this);
    const int height = vbform::twipsToPixelsY(3400, this);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tbsOptions"));
    for (const QString &caption : {QStringLiteral("動作設定"), QStringLiteral("表示設定"), QStringLiteral("ｸﾞﾙｰﾌﾟ 3"),
                                   QStringLiteral("ｸﾞﾙｰﾌﾟ 4")})
        m_tabs->addTab(caption);
    m_tabs->setGeometry(8, 8, width - 16, m_tabs->sizeHint().height());

    m_frame = new QWidget(this);
    m_frame->setGeometry(8, m_tabs->geometry().bottom(), width - 16, height - m_tabs->geometry().bottom() - 8);
    for (int i = 0; i < 4; ++i) {
        m_pages[i] = new QWidget(m_frame);
        m_pages[i]->setObjectName(QStringLiteral("picOptions_%1").arg(i));
        m_pages[i]->resize(m_frame->width() - vbform::twipsToPixelsX(200, this), m_frame->height() - 8);
    }
    auto *group = new QGroupBox(QStringLiteral("削除について"), m_pages[0]);
    auto *direct = new QCheckBox(QStringLiteral("ごみ箱へ移動せず、直接削除する"), group);
    auto *clear = new QCheckBox(QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝ終了時に、ごみ箱を空にする"), group);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(direct);
    groupLayout->addWidget(clear);
    group->setGeometry(8, 8, m_pages[0]->width() - 16, group->sizeHint().height());

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    auto *apply = new QPushButton(QStringLiteral("更新"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    apply->setObjectName(QStringLiteral("cmdApply"));
    ok->setDefault(true);
    // The height above covers only the tabs and the frame; the button row is added below it.
    const int buttonTop = height + 4;
    int x = width - 8;
    // Placed from the right edge leftwards, so the list runs backwards: OK ends up leftmost and
    // the apply button rightmost.
    for (QPushButton *b : {apply, cancel, ok}) {
        const QSize s = b->sizeHint();
        x -= s.width();
        b->setGeometry(x, buttonTop, s.width(), s.height());
        x -= 6;
    }
    setFixedSize(width, buttonTop + ok->sizeHint().height() + 8);

    connect(ok, &QPushButton::clicked, this, [this] {
        vbmsg::MsgBox(QStringLiteral("ｵﾌﾟｼｮﾝを設定後、ﾀﾞｲｱﾛｸﾞを閉じる処理をここに記述します !"), vbmsg::vbOKOnly,
                      QString(), this);
        accept();
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        vbmsg::MsgBox(QStringLiteral("ﾀﾞｲｱﾛｸﾞを閉じないで、ｵﾌﾟｼｮﾝの設定を適用する処理をここに記述します !"),
                      vbmsg::vbOKOnly, QString(), this);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tabs, &QTabBar::currentChanged, this, &frmOptions::showPage);
    // The strip already stands at tab 0, so no signal would place the pages at the start.
    showPage(0);
}

void frmOptions::showPage(int index)
{
    for (int i = 0; i < 4; ++i) {
        const bool shown = i == index;
        m_pages[i]->move(shown ? vbform::twipsToPixelsX(100, this) : vbform::twipsToPixelsX(OutOfSight, this), 0);
        m_pages[i]->setEnabled(shown);
    }
    // Setting the index raises currentChanged, which calls showPage once more; the indexes are
    // then equal and the recursion ends.
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
}

void frmOptions::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs round.
    if (event->modifiers() & Qt::ControlModifier) {
        const int count = m_tabs->count();
        if (event->key() == Qt::Key_Tab) {
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % count);
            return;
        }
        // Qt reports Shift+Tab as Key_Backtab. Adding the count first keeps the index from going
        // negative: from tab 0 of 4, (0 + 4 - 1) % 4 gives 3.
        if (event->key() == Qt::Key_Backtab) {
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + count - 1) % count);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
