/*
 * Lets the user pick one bar code preset from a sorted list and hands its values to the caller.
 * The constructor builds the controls; the rows are read at the first show, so BarMode and
 * BarTarget have to be set before that. FillList takes the query and column widths for BarMode
 * from BarCodePresets, which also turns each record into cell texts. On OK the texts of the
 * selected row go back through BarCodePresets into PickedValues, and Accepted tells the caller
 * that they count.
 */
#include "frmBarCode.h"
#include "BarCodePresets.h"
#include "FormLayout.h"
#include "SUBMODULE/customer/modErrorHandling.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "common/VbConv.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Jorv_Customer {

namespace {
qint32 numberOf(const QVariant &v)
{
    // A null or invalid field counts as 0, so a preset with gaps still gives a row.
    return v.isNull() || !v.isValid() ? 0 : qint32(v.toLongLong());
}
}  // namespace

frmBarCode::frmBarCode(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("バーコードマスタ"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    applyFormFont(this);

    lvwBarCode = new QTreeWidget(this);
    lvwBarCode->setRootIsDecorated(false);
    lvwBarCode->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwBarCode->setAllColumnsShowFocus(true);
    lvwBarCode->setColumnCount(BarCodePresets::Columns);
    lvwBarCode->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("ｽﾍﾟｰｽ幅"), QStringLiteral("細ﾊﾞｰ"),
                                 QStringLiteral("狭ｽﾍﾟｰｽ"), QStringLiteral("太ﾊﾞｰ"), QStringLiteral("広ｽﾍﾟｰｽ"),
                                 QStringLiteral("ｷﾞｬｯﾌﾟ"), QStringLiteral("最大桁数")});
    for (int c = 1; c < BarCodePresets::Columns; ++c)
        lvwBarCode->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // The design widths are in twips and are converted for this widget's screen; FillList may
    // later replace or hide single columns.
    const auto design = BarCodePresets::designWidths();
    for (int c = 0; c < BarCodePresets::Columns; ++c)
        lvwBarCode->setColumnWidth(c, twips(this, design[std::size_t(c)]));
    lvwBarCode->setSortingEnabled(true);
    lvwBarCode->sortByColumn(0, Qt::AscendingOrder);
    lvwBarCode->setFixedSize(twips(this, 5900), twips(this, 2100));

    cmdAny[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdAny[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdAny[0]->setDefault(true);

    Frame1 = new QGroupBox(this);
    auto *advice = new QVBoxLayout(Frame1);
    advice->setSpacing(0);
    const QString lines[] = {
        QStringLiteral("解像度(印刷品質)：600dpi以上の場合も「600dpi」のどれかを選択してください。"),
        QStringLiteral("プリンタにより解像度(印刷品質)の表記が異なります。(\"***dpi\"という表記ではない。)"),
        QStringLiteral("\"はやい\"・\"クイック\"・\"速度優先\"などは、｢300dpi｣のどれかを選択してください。"),
        QStringLiteral("\"きれい\"・\"ファイン\"・\"普通\"・\"標準\"などや、\"よりきれい\"・\"スーパーファイン\"・"),
        QStringLiteral("\"高画質\"・\"画質優先\"などは、｢600dpi以上｣のどれかを選択してください。"),
    };
    // The object names do not follow the order on screen: the top line is Label5, then Label1 to
    // Label4.
    const char *names[] = {"Label5", "Label1", "Label2", "Label3", "Label4"};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(lines[i], Frame1);
        label->setObjectName(QString::fromLatin1(names[i]));
        advice->addWidget(label);
    }

    auto *grid = new QGridLayout(this);
    grid->addWidget(lvwBarCode, 0, 0, 3, 1);
    grid->addWidget(cmdAny[0], 0, 1);
    grid->addWidget(cmdAny[1], 1, 1);
    grid->setRowStretch(2, 1);
    grid->addWidget(Frame1, 3, 0, 1, 2);
    // The dialog takes its size from its contents, with the list at a fixed size, and cannot be
    // resized by hand.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdAny[0], &QPushButton::clicked, this, &frmBarCode::ok);
    connect(cmdAny[1], &QPushButton::clicked, this, [this] {
        // Accepted is a flag of this dialog that hides QDialog::Accepted; it is set apart from the
        // result code that reject() leaves.
        Accepted = false;
        reject();
    });
}

void frmBarCode::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list is filled once per dialog object; showing it again keeps the rows and the
    // selection.
    if (m_filled)
        return;
    // Qt does not support exceptions thrown out of an event handler, so a failed read has to be
    // caught here.
    try {
        FillList();
    } catch (const NlError &) {
        // Presets that cannot be read leave the list empty: the caller then gets nothing chosen.
        lvwBarCode->clear();
    }
}

void frmBarCode::FillList()
{
    // Set before anything can fail, so a failed read is not tried again at the next show.
    m_filled = true;
    Accepted = false;
    lvwBarCode->clear();
    const auto widths = BarCodePresets::columnWidths(BarMode);
    for (int c = 0; c < BarCodePresets::Columns; ++c) {
        // A column without a value keeps its present width, 0 hides it, and a positive width in
        // twips shows and sizes it.
        if (!widths[std::size_t(c)])
            continue;
        const int w = *widths[std::size_t(c)];
        lvwBarCode->setColumnHidden(c, w == 0);
        if (w > 0)
            lvwBarCode->setColumnWidth(c, twips(this, w));
    }

    const dao::DatabasePtr db = nlCustoms::sharedDatabase();
    if (!db)
        raiseRunTimeError(vberr::ObjectNotSet);
    auto rs = db->openRecordset(BarCodePresets::source(BarMode), dao::RecordsetType::Snapshot);
    // Sorting is off while rows are added; otherwise the tree could move a row as soon as its name
    // is set.
    lvwBarCode->setSortingEnabled(false);
    for (; !rs->eof(); rs->moveNext()) {
        std::array<qint32, 5> widthsOfRow{};
        // Fields P1 to P5 fill places 0 to 4; P0 is passed on separately.
        for (int i = 0; i < 5; ++i)
            widthsOfRow[std::size_t(i)] = numberOf(rs->field(QStringLiteral("P%1").arg(i + 1)));
        const auto cells = BarCodePresets::rowCells(vb::Text(rs->field(QStringLiteral("Name"))),
                                                    numberOf(rs->field(QStringLiteral("P0"))), widthsOfRow,
                                                    rs->field(QStringLiteral("Resolution")), BarTarget);
        auto *item = new QTreeWidgetItem(lvwBarCode);
        for (int c = 0; c < BarCodePresets::Columns; ++c) {
            item->setText(c, cells[std::size_t(c)]);
            if (c > 0)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    rs->close();
    // The names are the only way to tell presets of one form apart: never cut them short.
    const int nameWidth = lvwBarCode->columnWidth(0);
    // Fitting to the contents may also narrow the column, so the earlier width acts as a minimum:
    // 120 pixels stay 120 for names needing 90 and grow to 150 for names needing 150.
    lvwBarCode->resizeColumnToContents(0);
    if (lvwBarCode->columnWidth(0) < nameWidth)
        lvwBarCode->setColumnWidth(0, nameWidth);
    lvwBarCode->setSortingEnabled(true);
    // Must come before the first row is picked below, so that the preselected row is the first by
    // name.
    lvwBarCode->sortByColumn(0, Qt::AscendingOrder);
    if (QTreeWidgetItem *first = lvwBarCode->topLevelItem(0)) {
        lvwBarCode->setCurrentItem(first);
        first->setSelected(true);
    }
}

void frmBarCode::ok()
{
    QTreeWidgetItem *current = lvwBarCode->currentItem();
    // An item can be current without being selected, for example after Ctrl+click on it. OK then
    // does nothing and the dialog stays open, as it does with an empty list.
    if (!current || !current->isSelected())
        return;
    std::array<QString, BarCodePresets::Columns> cells;
    // Hidden columns are read too, so pickedValues receives the full row whatever BarMode shows.
    for (int c = 0; c < BarCodePresets::Columns; ++c)
        cells[std::size_t(c)] = current->text(c);
    PickedValues = BarCodePresets::pickedValues(cells);
    Accepted = true;
    accept();
}

}  // namespace Jorv_Customer
