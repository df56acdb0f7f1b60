#pragma once
// The rows of the delivery list as a table model: the keys of every row, the shown values read in
// chunks when the view shows them and formatted only then, so a long list costs one read of its keys,
// a bounded number of held values and no widget per cell.
#include "DeliveryColumns.h"
#include "DeliveryQuery.h"
#include "platform/database/Dao.h"
#include <QAbstractTableModel>
#include <QIcon>
#include <QSet>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Jorv_DataView {

// The small icon of a row: 1 neither printed, 2 delivery slip printed, 3 label printed, 4 both.
int rowIcon(bool deliveryPrinted, bool labelPrinted);

// What the list keeps of every row: its IDData, icon and Selected mark, in list order. The shown
// values are read in chunks as the view asks for them (DeliveryModel).
struct DeliveryKeys {
    std::vector<qint32> ids;
    std::vector<quint8> icons;
    std::vector<char> selected;      // the row's Selected mark as read

    int rowCount() const { return int(ids.size()); }
};

// Reads every row of an open key query (DeliveryQuery.h: the fixed fields) into keys (appending).
// On an error the rows read so far stay in keys and the error reaches the caller.
void readKeys(dao::Recordset &rs, DeliveryKeys &keys);

// Drag data of list rows: their keys, one a line.
inline const QString DeliveryKeysMimeType = QStringLiteral("application/x-nalo-delivery-keys");

class DeliveryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { RawValueRole = Qt::UserRole + 1, KeyRole };
    // Rows read at once when a cell of a row not held is shown, and how many such chunks are held
    // (the most recently used); the list's memory does not grow with its length beyond the keys.
    static constexpr int ChunkRows = 256;
    static constexpr int HeldChunks = 48;

    // Reads the shown values of the given rows: an open query giving IDData and then one value per
    // column, in any order. ids has ChunkRows entries; unused ones are 0.
    using ValueReader = std::function<dao::RecordsetPtr(const std::vector<qint32> &ids)>;
    // Reads the keys again in the order of a header sort (throws on failure).
    using KeyReader = std::function<DeliveryKeys(const HeaderSort &sort)>;

    explicit DeliveryModel(QObject *parent = nullptr);

    void setColumns(std::vector<ListColumn> columns);   // empties the rows
    const std::vector<ListColumn> &columns() const { return m_columns; }

    // Takes the keys, read in the order of the current header sort, and where values and other
    // orders come from.
    void setRows(DeliveryKeys keys, ValueReader values, KeyReader reorder);
    void clearRows();
    // Removes the rows of the given IDData values.
    void removeIds(const QSet<qint32> &ids);

    qint32 idAt(int row) const { return m_keys.ids[size_t(row)]; }
    QString keyAt(int row) const;
    bool markedSelected(int row) const { return m_keys.selected[size_t(row)] != 0; }
    int iconAt(int row) const { return m_keys.icons[size_t(row)]; }
    const QVariant &valueAt(int row, int column) const;
    QString textAt(int row, int column) const;
    int rowCountTotal() const { return m_keys.rowCount(); }
    int heldChunks() const { return int(m_chunks.size()); }

    // Sorting by a header click: the same column again reverses the order, another column sorts
    // ascending. Number columns sort by value, date columns by date, others by text; Null first.
    // The keys are read again in that order; a failed read leaves the list and its sort as they were
    // and reaches the caller.
    void sortByHeader(int column);
    bool sorted() const { return m_sort.column >= 0; }
    int sortColumn() const { return m_sort.column; }
    Qt::SortOrder sortOrder() const { return m_sort.order; }
    const HeaderSort &headerSort() const { return m_sort; }
    // Takes a header sort without reading (the next setRows brings rows in that order).
    void setHeaderSort(const HeaderSort &sort) { m_sort = sort; }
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
    struct Chunk {
        std::vector<QVariant> values;   // ChunkRows rows, one value per column each
        quint64 used = 0;
    };
    const Chunk &chunkOf(int row) const;
    void dropChunks();

    std::vector<ListColumn> m_columns;
    DeliveryKeys m_keys;
    ValueReader m_values;
    KeyReader m_reorder;
    HeaderSort m_sort;
    mutable std::unordered_map<int, Chunk> m_chunks;
    mutable quint64 m_useClock = 0;
    QIcon m_icons[4];
};

}  // namespace Jorv_DataView
