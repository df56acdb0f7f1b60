#pragma once
// The rows of the delivery list as a table model: values are kept as read and formatted only when
// a cell is shown, so a long list costs one read of the query and no widget per cell.
#include "DeliveryColumns.h"
#include "platform/database/Dao.h"
#include <QAbstractTableModel>
#include <QIcon>
#include <QSet>
#include <vector>

namespace Jorv_DataView {

// The small icon of a row: 1 neither printed, 2 delivery slip printed, 3 label printed, 4 both.
int rowIcon(bool deliveryPrinted, bool labelPrinted);

// Rows read from a list query (DeliveryQuery.h: fixed fields first, then one value per column).
struct DeliveryRowSet {
    int columnCount = 0;
    std::vector<qint32> ids;
    std::vector<quint8> icons;
    std::vector<char> selected;      // the row's Selected mark as read
    std::vector<QVariant> values;    // row by row, columnCount values each

    int rowCount() const { return int(ids.size()); }
    const QVariant &value(int row, int column) const { return values[size_t(row) * size_t(columnCount) + size_t(column)]; }
};

// Reads every row of an open list query into rows (appending). On an error the rows read so far
// stay in rows and the error reaches the caller.
void readRows(dao::Recordset &rs, int columnCount, DeliveryRowSet &rows);

// Drag data of list rows: their keys, one a line.
inline const QString DeliveryKeysMimeType = QStringLiteral("application/x-nalo-delivery-keys");

class DeliveryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { RawValueRole = Qt::UserRole + 1, KeyRole };

    explicit DeliveryModel(QObject *parent = nullptr);

    void setColumns(std::vector<ListColumn> columns);   // empties the rows
    const std::vector<ListColumn> &columns() const { return m_columns; }

    // Takes the rows; when a header sort is on, they are sorted by it again.
    void setRows(DeliveryRowSet rows);
    void clearRows();
    // Removes the rows of the given IDData values.
    void removeIds(const QSet<qint32> &ids);

    qint32 idAt(int row) const { return m_rows.ids[size_t(row)]; }
    QString keyAt(int row) const;
    bool markedSelected(int row) const { return m_rows.selected[size_t(row)] != 0; }
    int iconAt(int row) const { return m_rows.icons[size_t(row)]; }
    QString textAt(int row, int column) const;
    int rowCountTotal() const { return m_rows.rowCount(); }

    // Sorting by a header click: the same column again reverses the order, another column sorts
    // ascending. Number columns sort by value, date columns by date, others by text; Null first.
    void sortByHeader(int column);
    bool sorted() const { return m_sortColumn >= 0; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    void sortRows();

    std::vector<ListColumn> m_columns;
    DeliveryRowSet m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QIcon m_icons[4];
};

}  // namespace Jorv_DataView
