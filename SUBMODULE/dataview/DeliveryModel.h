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
#include <memory>
#include <optional>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Jorv_DataView {

// The small icon of a row: 1 neither printed, 2 delivery slip printed, 3 label printed, 4 both.
int rowIcon(bool deliveryPrinted, bool labelPrinted);

// What the list keeps of every row: its IDData and icon, in list order. The shown
// values are read in chunks as the view asks for them (DeliveryModel).
struct DeliveryKeys {
    std::vector<qint32> ids;
    std::vector<quint8> icons;

    int rowCount() const { return int(ids.size()); }
};

// Reads the rows of an open key query (DeliveryQuery.h: the fixed fields) into keys (appending):
// every row, or at most maxRows when maxRows >= 0. On an error the rows read so far stay in keys
// and the error reaches the caller.
void readKeys(dao::Recordset &rs, DeliveryKeys &keys, int maxRows = -1);

class KeyStream;

// Where the keys after the first rows of a long list come from: the whole key query, read again
// from its start in a worker thread on a connection of its own to the database file. total is the
// row count read beforehand; readHere reads every key on the list's own connection when the
// worker cannot start (an error after the first row stays in its argument).
struct RestOfKeys {
    QString path;
    SqlCondition query;
    int total = 0;
    std::function<DeliveryKeys(std::optional<NlError> *readError)> readHere;
};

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
    // Rows of a list read before it first shows (a few screens); the keys of a longer list follow
    // in the background.
    static constexpr int FirstRows = 4 * ChunkRows;

    // Reads the shown values of the given rows: an open query giving IDData and then one value per
    // column, in any order. ids has ChunkRows entries; unused ones are 0.
    using ValueReader = std::function<dao::RecordsetPtr(const std::vector<qint32> &ids)>;
    // Reads the keys again in the order of a header sort (throws on failure).
    using KeyReader = std::function<DeliveryKeys(const HeaderSort &sort)>;

    explicit DeliveryModel(QObject *parent = nullptr);
    ~DeliveryModel() override;

    void setColumns(std::vector<ListColumn> columns);   // empties the rows
    const std::vector<ListColumn> &columns() const { return m_columns; }

    // Takes the keys, read in the order of the current header sort, and where values and other
    // orders come from. With rest, keys are the first rows only: the list has rest.total rows at
    // once, the others show empty until their keys arrive (keysArrived), and the read ends with
    // keysEnded. A new setRows, setColumns, clearRows or the model's end stops a read in progress.
    void setRows(DeliveryKeys keys, ValueReader values, KeyReader reorder, std::optional<RestOfKeys> rest = {});
    void clearRows();
    // Removes the rows of the given IDData values (after every key has arrived).
    void removeIds(const QSet<qint32> &ids);

    // True when every key of the list is known.
    bool keysComplete() const { return !m_stream; }
    // The rows whose keys are known (from the top); rowCount() when complete.
    int knownRows() const { return m_keys.rowCount(); }
    // Waits for the keys still being read and takes them (without processing events). Everything
    // that needs every row (a key of a row not yet known, the selection, a sort, removing rows)
    // goes through here first.
    void waitForKeys() const;

    qint32 idAt(int row) const { return known(row).ids[size_t(row)]; }
    QString keyAt(int row) const;
    int iconAt(int row) const { return known(row).icons[size_t(row)]; }
    const QVariant &valueAt(int row, int column) const;
    QString textAt(int row, int column) const;
    int rowCountTotal() const { return m_total; }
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

signals:
    // Keys of rows [first, last) arrived; marks of those rows can be shown now.
    void keysArrived(int first, int last);
    // The read of the keys ended; error when it ended early (the rows read so far stay listed).
    void keysEnded(const std::optional<NlError> &error);
    // The number of rows changed after the count given first (rows added or removed meanwhile, or
    // taken out of the list by removeIds or clearRows): what the list shows now.
    void rowsCounted(int count);

private:
    struct Chunk {
        std::vector<QVariant> values;   // ChunkRows rows, one value per column each
        quint64 used = 0;
    };
    const Chunk &chunkOf(int row) const;
    void dropChunks();
    void dropChunks(int firstRow, int lastRow);
    // The keys, after waiting for them when row is not known yet.
    const DeliveryKeys &known(int row) const
    {
        if (row >= m_keys.rowCount() && m_stream)
            waitForKeys();
        return m_keys;
    }
    void stopKeys();
    void takeStreamed();
    void endStream(std::optional<NlError> error);
    void setTotal(int total);

    std::vector<ListColumn> m_columns;
    DeliveryKeys m_keys;
    ValueReader m_values;
    KeyReader m_reorder;
    HeaderSort m_sort;
    int m_total = 0;                        // rows shown; at least the known ones
    std::unique_ptr<KeyStream> m_stream;    // the keys still being read
    RestOfKeys m_rest;
    int m_streamed = 0;                     // rows the stream has handed over
    quint64 m_generation = 0;               // counts setRows: a stale batch notice is ignored
    bool m_taking = false;
    mutable std::unordered_map<int, Chunk> m_chunks;
    mutable quint64 m_useClock = 0;
    QIcon m_icons[4];
};

}  // namespace Jorv_DataView
