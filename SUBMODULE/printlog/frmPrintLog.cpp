/*
 * Lists the print history in a tree and sends it, whole or in part, to the printer. The
 * constructor builds the toolbar and the empty list; setDbLog() then has to fill it before the
 * window is presented, because the caller decides by rowCount() whether to show it at all. A
 * header click reorders the tree items themselves, and shownRows() reads the cells back from them,
 * so a printout follows the order on screen. Load and print errors both end in a message box over
 * this window.
 */
#include "frmPrintLog.h"
#include "platform/printers/Printers.h"
#include "PrintLogPrinter.h"
#include "frmDialog.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace Jorv_PrintLog {

namespace {

// The toolbar's pictures: a coloured plate with the command's first character.
QIcon plate(const QColor &colour, const QString &glyph)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(130));
    // The half-pixel inset centres the one-pixel outline on whole pixels: it runs from 0.5 to 15.5
    // and so stays inside the 16-pixel picture.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // A size in pixels keeps the character inside the 16-pixel plate whatever the screen's
    // resolution; a point size would grow with it.
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

}  // namespace

frmPrintLog::frmPrintLog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrintLog"));
    setWindowTitle(QStringLiteral("印刷履歴"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(vbform::twipsToPixelsX(7815, this), vbform::twipsToPixelsY(4920, this));

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setFixedHeight(vbform::twipsToPixelsY(360, this));
    buttonDelete = Toolbar1->addAction(plate(QColor(0xc6, 0x28, 0x28), QStringLiteral("削")), QStringLiteral("削除"));
    buttonDelete->setObjectName(QStringLiteral("削除"));
    buttonFind = Toolbar1->addAction(plate(QColor(0x2e, 0x7d, 0x32), QStringLiteral("検")), QStringLiteral("検索"));
    buttonFind->setObjectName(QStringLiteral("抽出"));
    buttonSeparator = Toolbar1->addSeparator();
    buttonPrint = Toolbar1->addAction(plate(QColor(0x15, 0x65, 0xc0), QStringLiteral("印")), QStringLiteral("印刷"));
    buttonPrint->setObjectName(QStringLiteral("印刷"));
    connect(buttonPrint, &QAction::triggered, this, &frmPrintLog::PrintLogList);

    lvwLog = new QTreeWidget(this);
    lvwLog->setObjectName(QStringLiteral("lvwLog"));
    lvwLog->setRootIsDecorated(false);
    lvwLog->setUniformRowHeights(true);
    lvwLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Qt's own sorting on, rows would be sorted as soon as they are added. Off, they keep the
    // query's order until a header click reaches sortByColumn().
    lvwLog->setSortingEnabled(false);
    lvwLog->setHeaderLabels(logColumnCaptions());
    lvwLog->header()->setSectionsClickable(true);
    lvwLog->header()->setSortIndicatorShown(false);
    lvwLog->header()->setStretchLastSection(false);
    for (int c = 0; c < 7; ++c) {
        lvwLog->setColumnWidth(c, vbform::twipsToPixelsX(1440, this));
        if (isRightAligned(c))
            lvwLog->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The selection stays visible while the list has no focus.
    QPalette pal = lvwLog->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    lvwLog->setPalette(pal);
    connect(lvwLog->header(), &QHeaderView::sectionClicked, this, &frmPrintLog::sortByColumn);

    // The list fills the client area below the toolbar, without margins; it never gets a negative size.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(lvwLog, 1);
    hideUnusedButtons();

    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

std::function<void(frmPrintLog &)> &frmPrintLog::presenter()
{
    static std::function<void(frmPrintLog &)> present = [](frmPrintLog &window) { window.exec(); };
    return present;
}

// Runs from the constructor and again at each resize and show, so the delete and find actions and
// their separator are hidden again before the base class handles the event.
void frmPrintLog::hideUnusedButtons()
{
    buttonDelete->setVisible(false);
    buttonFind->setVisible(false);
    buttonSeparator->setVisible(false);
}

void frmPrintLog::resizeEvent(QResizeEvent *event)
{
    hideUnusedButtons();
    QDialog::resizeEvent(event);
}

void frmPrintLog::showEvent(QShowEvent *event)
{
    hideUnusedButtons();
    QDialog::showEvent(event);
}

// Rows are added to those already in the list, not put in their place. A failed load still lists
// what was read before the error, and returns normally, so the caller has to look at rowCount().
void frmPrintLog::setDbLog(const dao::DatabasePtr &db)
{
    m_db = db;
    const LogLoad load = loadPrintLog(db);
    QList<QTreeWidgetItem *> items;
    items.reserve(int(load.rows.size()));
    for (const QStringList &cells : load.rows) {
        // The item has no parent yet; addTopLevelItems() below hands it over to the tree, which
        // then deletes it.
        auto *item = new QTreeWidgetItem(cells);
        for (int c = 0; c < 7; ++c)
            if (isRightAligned(c))
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    lvwLog->addTopLevelItems(items);
    // The printing date, the form name ("荷札 (ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ)"), the order and delivery key numbers draw
    // wider than an inch in the program's font: their columns widen to show them whole, never narrower.
    for (int c : {0, 1, 3, 4}) {
        // 1440 twips are one inch, the width set in the constructor. Fitting to the contents can
        // also shrink a column, hence the maximum: with an inch of 96 pixels, contents of 70 leave
        // 96 and contents of 150 give 150.
        const int inch = lvwLog->columnWidth(c);
        lvwLog->resizeColumnToContents(c);
        lvwLog->setColumnWidth(c, std::max(inch, lvwLog->columnWidth(c)));
    }
    // The message waits until the rows are in the list, so a partial load is complete on screen
    // before the box stops the program.
    if (load.failure)
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(load.failure->number()).arg(load.failure->description()),
                      vbmsg::vbExclamation, QStringLiteral("印刷履歴の表示...ｴﾗｰ発生"), this);
}

int frmPrintLog::rowCount() const { return lvwLog->topLevelItemCount(); }

// The click is recorded first, since it settles both column and direction. Cells hold plain text
// and are compared as such, quantities included: "100" comes before "20", and "20" before "3".
void frmPrintLog::sortByColumn(int column)
{
    m_sort.click(column);
    lvwLog->sortItems(m_sort.column(), m_sort.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Walks the items from top to bottom, so selected rows come out in display order, not in the order
// they were selected.
std::vector<QStringList> frmPrintLog::shownRows(bool selectedOnly) const
{
    std::vector<QStringList> rows;
    for (int i = 0; i < lvwLog->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvwLog->topLevelItem(i);
        if (selectedOnly && !item->isSelected())
            continue;
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << item->text(c);
        rows.push_back(cells);
    }
    return rows;
}

void frmPrintLog::PrintLogList()
{
    frmDialog dialog(this);
    frmDialog::presenter()(dialog);
    // Cancel and Esc both leave 2 here, and any value other than 0 or 1 ends the call without
    // printing.
    if (dialog.Result != 0 && dialog.Result != 1)
        return;
    // Result 0 asks for every row and 1 for the selected ones. With 1 and nothing selected the
    // call goes on with no rows, and the layout then holds only its heading part.
    const bool all = dialog.Result == 0;
    try {
        printLogDocument(shownRows(!all), all, QDateTime::currentDateTime());
    } catch (const NlError &raised) {
        // The error is turned into the printout's form before it is shown: its source ends the box
        // title and its number closes the text in brackets. Only NlError is caught; other
        // exceptions pass on to the caller.
        const NlError e = printers::printoutError(raised, QStringLiteral("JORVPLOG"));
        vbmsg::MsgBox(QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number()), vbmsg::vbExclamation,
                      QStringLiteral("印刷履歴の印刷 - ") + e.source(), this);
    }
}

}  // namespace Jorv_PrintLog
