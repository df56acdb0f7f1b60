/*
 * Lets the user accept one row from a list of bar-code presets. The constructor builds an empty
 * fixed-size window, and fill then supplies the rows and column widths, so it has to run before
 * there is anything to accept. OK and a double click share one acceptance check. After closing,
 * the result code has to be read along with the selected row, because the row stays selected after
 * a cancel too.
 */
#include "frmBarCode.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/Twips.h"
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace Jorv_Environment;

namespace {
constexpr int ClientWidth = 9720, ClientHeight = 5160, NameWidth = 2400;
}

frmBarCode::frmBarCode(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmBarCode"));
    setWindowTitle(QStringLiteral("バーコードマスタ"));
    setModal(true);
    setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setFixedSize(vbform::twips(this, ClientWidth), vbform::twips(this, ClientHeight));

    lvwBarCode = new QTreeWidget(this);
    lvwBarCode->setObjectName(QStringLiteral("lvwBarCode"));
    lvwBarCode->setGeometry(vbform::FormBuilder(this).rect(120, 120, 8100, 2880));
    lvwBarCode->setRootIsDecorated(false);
    lvwBarCode->setUniformRowHeights(true);
    lvwBarCode->setAllColumnsShowFocus(true);
    lvwBarCode->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwBarCode->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwBarCode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto headers = BarCodePresets::headers();
    lvwBarCode->setColumnCount(BarCodePresets::Columns);
    auto *headerItem = new QTreeWidgetItem;
    for (int c = 0; c < BarCodePresets::Columns; ++c) {
        headerItem->setText(c, headers[size_t(c)]);
        headerItem->setTextAlignment(c, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    lvwBarCode->setHeaderItem(headerItem);
    lvwBarCode->header()->setSectionsMovable(false);
    // A stretched last column would take up the spare width and override the width that fill sets
    // for it.
    lvwBarCode->header()->setStretchLastSection(false);
    // Without this the style's own minimum could widen a narrow column beyond the width asked for.
    lvwBarCode->header()->setMinimumSectionSize(0);
    lvwBarCode->header()->resizeSection(0, vbform::twips(this, NameWidth));
    // The first press of the double click has already selected the row, so onOk finds it.
    connect(lvwBarCode, &QTreeWidget::itemDoubleClicked, this, [this] { onOk(); });

    cmdAny[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdAny[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    for (int i = 0; i < 2; ++i) {
        cmdAny[i]->setObjectName(QStringLiteral("cmdAny_%1").arg(i));
        cmdAny[i]->setGeometry(vbform::FormBuilder(this).rect(8340, 120 + 480 * i, 1260, 360));
    }
    cmdAny[0]->setDefault(true);
    connect(cmdAny[0], &QPushButton::clicked, this, &frmBarCode::onOk);
    connect(cmdAny[1], &QPushButton::clicked, this, &frmBarCode::reject);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(vbform::FormBuilder(this).rect(120, 3120, ClientWidth - 240, 1920));
    const QString lines[5] = {
        QStringLiteral("解像度(印刷品質)：600dpi以上の場合も「600dpi」のどれかを選択してください。"),
        QStringLiteral("プリンタにより解像度(印刷品質)の表記が異なります。(\"***dpi\"という表記ではない。)"),
        QStringLiteral("\"はやい\"・\"クイック\"・\"速度優先\"などは、｢300dpi｣のどれかを選択してください。"),
        QStringLiteral("\"きれい\"・\"ファイン\"・\"普通\"・\"標準\"などや、\"よりきれい\"・\"スーパーファイン\"・"),
        QStringLiteral("\"高画質\"・\"画質優先\"などは、｢600dpi｣のどれかを選択してください。"),
    };
    for (int i = 0; i < 5; ++i) {
        guidance[i] = new QLabel(lines[i], Frame1);
        guidance[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        // The five lines start at 180, 510, 840, 1170 and 1500 twips, inside the frame's height of
        // 1920; a sixth would need a taller frame.
        guidance[i]->move(vbform::twips(this, 180), vbform::twips(this, 180 + 330 * i));
        guidance[i]->adjustSize();
    }
}

void frmBarCode::fill(const std::vector<BarCodePreset> &presets, int form)
{
    // A column's width has three cases: no value leaves the column as it is, 0 hides it, and a
    // positive number shows it and sets its width in twips. Hiding is decided anew for each column
    // with a value, so a column hidden for one form can come back for another.
    const auto widths = BarCodePresets::columnWidths(form);
    for (int c = 0; c < BarCodePresets::Columns; ++c) {
        const auto w = widths[size_t(c)];
        if (!w)
            continue;
        lvwBarCode->setColumnHidden(c, *w == 0);
        if (*w > 0)
            lvwBarCode->header()->resizeSection(c, vbform::twips(this, *w));
    }
    // Rows are replaced, not appended, and keep the order of presets. The index from selectedRow
    // is therefore also the index into the vector passed here.
    lvwBarCode->clear();
    for (const auto &p : presets) {
        auto *item = new QTreeWidgetItem;
        for (int c = 0; c < BarCodePresets::Columns; ++c) {
            item->setText(c, p.cells[size_t(c)]);
            item->setTextAlignment(c, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
        lvwBarCode->addTopLevelItem(item);
    }
    // Selecting the first row makes OK usable at once. An empty list leaves nothing selected, and
    // OK then just beeps.
    if (lvwBarCode->topLevelItemCount() > 0)
        lvwBarCode->setCurrentItem(lvwBarCode->topLevelItem(0));
}

std::optional<int> frmBarCode::selectedRow() const
{
    const auto items = lvwBarCode->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return lvwBarCode->indexOfTopLevelItem(items.first());
}

void frmBarCode::onOk()
{
    if (!selectedRow()) {
        vbmsg::Beep();
        return;
    }
    // Set before done, which ends the modal loop and lets the caller read the result.
    m_result = 1;
    done(QDialog::Accepted);
}

void frmBarCode::reject()
{
    // ｷｬﾝｾﾙ and Escape give 2; the close box leaves the result at 0.
    if (!m_closing)
        m_result = 2;
    QDialog::reject();
}

void frmBarCode::closeEvent(QCloseEvent *event)
{
    // QDialog::closeEvent calls the virtual reject, so the close box arrives there just like the
    // cancel button. The flag is up for the length of that call to tell the two apart, and is
    // lowered again in case the window is shown another time.
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}
