#pragma once
// "印刷履歴": every print of a slip or a label with its delivery, sortable by any column, printable.
#include "PrintLogRows.h"
#include "platform/database/Dao.h"
#include <QDialog>
#include <functional>

class QToolBar;
class QTreeWidget;
class QAction;

namespace Jorv_PrintLog {

class frmPrintLog : public QDialog {
    Q_OBJECT
public:
    explicit frmPrintLog(QWidget *parent = nullptr);

    // Takes the database and fills the list from the history (a failure is shown and ends the load).
    void setDbLog(const dao::DatabasePtr &db);
    int rowCount() const;

    // The header click: sorts by that column's displayed text (column from 0).
    void sortByColumn(int column);
    // The toolbar's "印刷": asks what to print, then prints it on the default printer.
    void PrintLogList();

    // The rows as shown, in display order; only the selected ones when selectedOnly.
    std::vector<QStringList> shownRows(bool selectedOnly) const;

    QToolBar *Toolbar1 = nullptr;
    QTreeWidget *lvwLog = nullptr;
    QAction *buttonDelete = nullptr;
    QAction *buttonFind = nullptr;
    QAction *buttonSeparator = nullptr;
    QAction *buttonPrint = nullptr;

    // Shows the window modally (tests replace it to look at the window without waiting).
    static std::function<void(frmPrintLog &)> &presenter();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void hideUnusedButtons();
    dao::DatabasePtr m_db;
    LogSortState m_sort;
};

}  // namespace Jorv_PrintLog
