#pragma once
// viewDelivery: the delivery list the main window shows. A tab strip over three panels: the list
// of delivery rows, the filter panel and the column editor. The host hands it the environment,
// asks it to show a customer, the dust box or all customers, and acts on the rows the user
// selected through SelectedItems, DustBox, UnDustBox, DustClear and Delete.
//
// Operations that change data report their own failures in message boxes and return false
// (SelectedItems: no collection); none of them asks the user anything: questions are the host's.
#include "DeliveryModel.h"
#include "DeliveryQuery.h"
#include "SqlCondition.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include <QFont>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QTabBar;
class QTableView;

namespace Jorv_DataView {

enum ItemSelect : qint32 { isAll = 0, isNonDelivery = 1, isDelivery = 2, isNonLabel = 3, isLabel = 4 };

// How a listing that fails is reported: the box's title and the text between the error's
// description and its number in parentheses.
struct ListingFailureReport {
    QString title = QStringLiteral("ViewData - ShowData");
    QString between = QStringLiteral(" (");
    QString conditionTitle;   // the title of a fault of the free condition (empty: title)
};

class DeliveryModel;
class fraFilter;
class fraColumn;

class viewDelivery : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Label READ Label WRITE setLabel)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(quint32 ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setListEnabled)
    Q_PROPERTY(qint32 BorderStyle READ BorderStyle WRITE setBorderStyle)

public:
    explicit viewDelivery(QWidget *parent = nullptr);
    ~viewDelivery() override;

    // The environment whose database every query uses. Setting it brings the list to the front,
    // fills and resets the filter panel and lets the next column build apply the stored widths.
    void setEnvironment(std::shared_ptr<nlEnvironment> environment);
    std::shared_ptr<nlEnvironment> Environment() const { return m_environment; }

    // Shows the rows of showCustomID: Null (an invalid QVariant) the dust box of every customer,
    // "" nothing, AllCustomersID every customer in use, otherwise the customer with that id (and,
    // when showCustomFullCode is not empty, only its rows whose orderer code equals it). The
    // columns are rebuilt from S_Fields when columnRefresh is true or none were built yet.
    // Raises RecordCount once. Without a database: "ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません" and false;
    // a query error is shown and gives false, the list staying as it was.
    bool ShowData(const QVariant &showCustomID, const QString &showCustomFullCode = QString(),
                  bool columnRefresh = false);
    // Repaints the list.
    void Refresh();
    // The keys (IDData + "Key") of the selected rows in list order; marks exactly those rows
    // Selected in T_Delivery (every other row not Selected), in one transaction. No collection
    // after an error, which has been shown.
    std::optional<QStringList> SelectedItems();
    // The number of selected rows (reads nothing, writes nothing).
    int SelectedCount() const;
    // isAll selects every row shown; the other values change nothing.
    void AllSelect(ItemSelect typeSelect);
    // Each takes the rows it acted on out of the list (those done before a failure too) and then
    // raises RecordCount with the rows the list shows, when that changed.
    bool DustBox();      // the selected rows into the dust box
    bool UnDustBox();    // the selected rows out of the dust box, unless a twin is outside it
    bool DustClear();    // deletes every row of the dust box
    bool Delete();       // deletes the selected rows for good
    // Keeps the column widths (user settings, section "View", "Column" + position) and, when the
    // user moved columns, their order in S_Fields (keeping the sort keys).
    bool PositionSave();

    // Label printing in use: enables the filter panel's label-printed choice.
    void setLabel(bool onOff);
    QFont Font() const;
    // The list's font (the property Font); hides QWidget::setFont on purpose, the panels keep theirs.
    void setFont(const QFont &font);
    // Colours of the list as OLE colours (0x00BBGGRR, or 0x800000nn for a system colour). The
    // foreground has no getter for hosts; foreColor() is for the container that keeps it.
    quint32 BackColor() const { return m_backColor; }
    void setBackColor(quint32 color);
    void setForeColor(quint32 color);
    quint32 foreColor() const { return m_foreColor; }
    // The list's own enabled flag: False while a panel is in front.
    bool Enabled() const;
    void setListEnabled(bool on);
    // 0 no border, 1 a fixed single border.
    qint32 BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint32 style);

    // The customer id last shown, as text; "" for the dust box.
    QString CustomID() const;
    // The list's rows, for hosts that read them directly.
    const DeliveryModel *ListItems() const { return m_model; }

    QString GetDllVersion() const { return QStringLiteral("50.0.0"); }
    QString GetFileName() const { return QStringLiteral("JORVDTVW"); }
    QString GetFileDescription() const { return QStringLiteral("Jorv_DataView"); }

    // The parts, for the host's layout and for tests.
    QTableView *listView() const { return m_list; }
    QTabBar *tabStrip() const { return m_tabs; }
    fraFilter *filterPanel() const { return m_filterPanel; }
    fraColumn *columnPanel() const { return m_columnPanel; }
    // Selects tab 0 (list), 1 (filter panel) or 2 (column editor), as a click on it does.
    void selectTab(int index);

    // The condition of the filter panel in force.
    const SqlCondition &filter() const { return m_filter; }
    // Lists again with a new condition; when that fails (the error has been shown), the previous
    // condition stays in force and false is returned.
    bool tryFilter(const SqlCondition &condition);
    // Lists again the customer last shown, rebuilding the columns when columnRefresh is true (the
    // column editor reports a failure under its own title).
    bool showAgain(bool columnRefresh, const ListingFailureReport &report = ListingFailureReport());
    // Runs a key query of the list (a typed condition under its time limit and Esc) and reads its keys.
    // With readError, an error after the first row ends the read, is kept there and the rows read so
    // far are given; otherwise every error reaches the caller.
    DeliveryKeys readListKeys(const SqlCondition &query, std::optional<NlError> *readError = nullptr);
    // Tells a failed listing: a fault or stop of the free condition in the clerk's words under
    // report.conditionTitle (report.title when empty), anything else under report.title.
    void showListingError(const std::exception &e, const ListingFailureReport &report);
    // Hands the keys to the list with the readers of its values and of other orders; with rest, the
    // keys are the first rows and the others are read in the background.
    void setListRows(DeliveryKeys keys, const ListTarget &target, const SqlCondition &filter,
                     std::optional<RestOfKeys> rest = {});
    // The open database of the environment; none without environment or database.
    dao::DatabasePtr database() const;

signals:
    void Click();
    void DblClick();
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in pixels of the list.
    void MouseDown(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);
    // A click on a row: the row's key (IDData + "Key").
    void ItemClick(const QString &key);
    // Keys of the list. KeyCode is the Windows key code, Shift as for the mouse; a handler that sets
    // keyCode or keyAscii to 0 keeps the key from the list.
    void KeyDown(qint16 &keyCode, qint16 shift);
    void KeyPress(qint16 &keyAscii);
    void KeyUp(qint16 &keyCode, qint16 shift);
    // The rows the list shows: once per fill, and again whenever that number changes after it
    // (rows that arrive or go while the keys are read, rows a row operation took out of the list).
    void RecordCount(qint32 count);
    // A long row operation (moving rows to the dust box, restoring them, emptying it) under way: rows
    // done of total, told while the window keeps painting; WorkEnded when it is over, however it ended.
    void WorkProgress(qint32 done, qint32 total);
    void WorkEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Label() const { return m_label; }
    void onTabChanged(int index);
    void onHeaderClicked(int section);
    void applyStoredWidths();
    void resetHeader();
    std::vector<int> selectedRows() const;
    // The selected rows' IDData in list order, taken once, with their marks written as SelectedItems
    // writes them; no list after an error, which has been shown.
    std::optional<std::vector<qint32>> markSelectedRows();
    void selectRowsWhere(const std::function<bool(int row)> &selected);
    // Selects the rows in [first, last) marked Selected that were not looked at yet; the first
    // marked row of the list becomes current and is scrolled into view.
    void showMarkedRows(int first, int last);
    void removeRowsKeepingSelection(const QSet<qint32> &ids);
    // Runs a long row operation: on a connection of its own while the window paints, its progress
    // told from that thread and shown here as WorkProgress; inside a transaction of the caller, on the
    // caller's connection. WorkEnded follows however it ended; an NlError of the work is thrown again.
    void runRowWork(const std::function<void(dao::Database &db, const std::function<void(qsizetype, qsizetype)> &progress)> &work);
    dao::Database &requireDatabase() const;

    std::shared_ptr<nlEnvironment> m_environment;
    QVariant m_customID;
    QString m_customFullCode;
    SqlCondition m_filter;
    QStringList m_sortKeys;
    QStringList m_tableColumns;
    bool m_columnsBuilt = false;
    bool m_widthsApplied = false;
    bool m_label = false;
    QSet<qint64> m_ownMarks;   // the rows this program marked Selected, as of the last fill
    int m_marksShownTo = 0;
    bool m_scrollToMark = false;
    quint32 m_backColor = 0x80000005u;
    quint32 m_foreColor = 0x80000008u;
    qint32 m_borderStyle = 1;

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTableView *m_list = nullptr;
    DeliveryModel *m_model = nullptr;
    fraFilter *m_filterPanel = nullptr;
    fraColumn *m_columnPanel = nullptr;
};

}  // namespace Jorv_DataView

using Jorv_DataView::viewDelivery;
