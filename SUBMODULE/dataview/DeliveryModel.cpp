/*
 * Serves a delivery list to Qt views without holding every cell: each known row keeps an id and an
 * icon number, and cell values are read by id in fixed-size chunks when a cell is asked for. Keys
 * may come in two parts, a first set given to setRows and the rest from a KeyStream worker, whose
 * batches takeStreamed merges in the list's thread until endStream settles the final count. The
 * row total can therefore run ahead of the known keys, and data() shows such rows empty. Sorting
 * and removing wait for the stream first, then replace the keys inside a model reset. Whatever
 * changes keys or columns must also drop the cached chunks it affects, as they are stored by row
 * position.
 */
#include "DeliveryModel.h"
#include "DeliveryQuery.h"
#include "KeyStream.h"
#include "RowOperations.h"
#include "common/ErrorHandling.h"
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Jorv_DataView {

// Gives 1 to 4, the range paintIcon and the icon cache index by: neither printed is 1, delivery
// alone 2, label alone 3, both 4.
int rowIcon(bool deliveryPrinted, bool labelPrinted)
{
    if (deliveryPrinted && labelPrinted)
        return 4;
    if (labelPrinted)
        return 3;
    if (deliveryPrinted)
        return 2;
    return 1;
}

// A negative maxRows reads to the end. Otherwise reading stops after maxRows rows with the
// recordset on the first unread one, so a later call can carry on from there. Ids and icons are
// appended in pairs, because the model indexes both vectors by the same row.
void readKeys(dao::Recordset &rs, DeliveryKeys &keys, int maxRows)
{
    for (int n = 0; (maxRows < 0 || n < maxRows) && !rs.eof(); ++n, rs.moveNext()) {
        const bool printD = rs.field(ListField::PrintD).toLongLong() != 0;
        const bool printL = rs.field(ListField::PrintL).toLongLong() != 0;
        const qint32 id = qint32(rs.field(ListField::IDData).toLongLong());
        keys.ids.push_back(id);
        keys.icons.push_back(quint8(rowIcon(printD, printL)));
    }
}

namespace {

// A million keys read or sorted leave as many pages free in the heap, which the allocator would keep
// for later; give them back, so the list's resident memory follows what it holds.
void giveBackFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// A document sheet with a mark in the colour of its printed state.
QIcon paintIcon(int which)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(Qt::white);
    p.drawRect(2, 1, 11, 13);
    p.setPen(QColor(160, 160, 160));
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(4, y, 11, y);
    static const QColor marks[4] = {QColor(), QColor(30, 110, 220), QColor(40, 160, 60), QColor(220, 120, 20)};
    // Icon 1 stays a plain sheet. The others take their colour at which - 1, so 2 is blue, 3 green
    // and 4 orange.
    if (which > 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(marks[which - 1]);
        p.drawEllipse(QPoint(11, 11), 4, 4);
    }
    return QIcon(pm);
}

}  // namespace

DeliveryModel::DeliveryModel(QObject *parent) : QAbstractTableModel(parent) {}

DeliveryModel::~DeliveryModel()
{
    // The stream's callback captures this, so the worker is stopped while the model's members
    // still exist.
    stopKeys();
}

// New columns make the old rows meaningless, so keys, readers and sort order go too, and the list
// stays empty until setRows is called.
void DeliveryModel::setColumns(std::vector<ListColumn> columns)
{
    stopKeys();
    beginResetModel();
    m_columns = std::move(columns);
    m_keys = DeliveryKeys{};
    m_total = 0;
    m_values = nullptr;
    m_reorder = nullptr;
    m_sort = HeaderSort{};
    dropChunks();
    endResetModel();
}

// Without rest, the given keys are the whole list. With it, they are its beginning: 100 keys and a
// count of 5000 give 5000 rows at once, of which rows 100 onward stay empty until their keys
// arrive.
void DeliveryModel::setRows(DeliveryKeys keys, ValueReader values, KeyReader reorder, std::optional<RestOfKeys> rest)
{
    stopKeys();
    beginResetModel();
    m_keys = std::move(keys);
    m_total = m_keys.rowCount();
    m_values = std::move(values);
    m_reorder = std::move(reorder);
    dropChunks();
    if (rest) {
        m_rest = std::move(*rest);
        // The count may be lower than the number of keys already in hand; the total never starts
        // below those. The corrected figure is kept in m_rest so that endStream can tell whether
        // the announced count held.
        m_total = std::max(m_total, m_rest.total);
        m_rest.total = m_total;
        // The worker delivers from row 0 again, so its first keys overlap the ones given here and
        // takeStreamed compares them instead of appending.
        m_streamed = 0;
        // The count tells how many keys come: room for them at once, not by doubling as they arrive.
        m_keys.ids.reserve(size_t(m_total));
        m_keys.icons.reserve(size_t(m_total));
        // Captured by value: stopKeys raises m_generation, so a notice still queued from an
        // earlier stream no longer matches and is dropped.
        const quint64 generation = m_generation;
        // The worker only posts a notice; the batches are taken here, in the list's thread, unless
        // the list has moved on to other rows since.
        m_stream = std::make_unique<KeyStream>(m_rest.path, m_rest.query, [this, generation] {
            QMetaObject::invokeMethod(this, [this, generation] {
                if (generation == m_generation && m_stream)
                    takeStreamed();
            }, Qt::QueuedConnection);
        });
    }
    endResetModel();
}

void DeliveryModel::stopKeys()
{
    // Raised even when no stream is running, so each change of rows or columns gets a generation
    // of its own.
    ++m_generation;
    if (!m_stream)
        return;
    m_stream->stop();
    m_stream.reset();
    m_rest = RestOfKeys{};
}

// Blocks until the worker is done, then takes its batches directly instead of waiting for the
// queued notice, which later finds no stream and does nothing. While a batch is being taken it
// returns at once, so a slot reacting to this model's signals cannot re-enter takeStreamed.
void DeliveryModel::waitForKeys() const
{
    auto *self = const_cast<DeliveryModel *>(this);
    if (!m_stream || m_taking)
        return;
    m_stream->wait();
    self->takeStreamed();
}

// Announces growth or shrinkage at the end of the list. Qt wants inclusive row numbers: going from
// 100 to 120 inserts rows 100 to 119.
void DeliveryModel::setTotal(int total)
{
    if (total > m_total) {
        beginInsertRows(QModelIndex(), m_total, total - 1);
        m_total = total;
        endInsertRows();
    } else if (total < m_total) {
        beginRemoveRows(QModelIndex(), total, m_total - 1);
        m_total = total;
        endRemoveRows();
    }
}

void DeliveryModel::takeStreamed()
{
    if (!m_stream || m_taking)
        return;
    m_taking = true;
    KeyStream::Taken taken = m_stream->take();
    for (DeliveryKeys &batch : taken.batches) {
        const int first = m_streamed;
        int changedFrom = -1;
        for (int i = 0; i < batch.rowCount(); ++i) {
            // m_streamed is the list position of the worker's next key. With 50 keys read
            // beforehand, its keys 0 to 49 are compared with those rows and key 50 is the first
            // appended.
            const size_t r = size_t(m_streamed++);
            if (r < m_keys.ids.size()) {
                // Rows already read for the first screen: the same rows unless the table changed meanwhile.
                if (m_keys.ids[r] != batch.ids[size_t(i)] || m_keys.icons[r] != batch.icons[size_t(i)]) {
                    m_keys.ids[r] = batch.ids[size_t(i)];
                    m_keys.icons[r] = batch.icons[size_t(i)];
                    if (changedFrom < 0)
                        changedFrom = int(r);
                }
                continue;
            }
            if (changedFrom < 0)
                changedFrom = int(r);
            m_keys.ids.push_back(batch.ids[size_t(i)]);
            m_keys.icons.push_back(batch.icons[size_t(i)]);
        }
        // More keys came than were counted, so the list grows to hold them.
        if (m_keys.rowCount() > m_total)
            setTotal(m_keys.rowCount());
        if (changedFrom >= 0) {
            // A chunk filled before these keys arrived holds empty or outdated cells for them and
            // must be read again.
            dropChunks(changedFrom, m_streamed);
            if (!m_columns.empty())
                emit dataChanged(index(changedFrom, 0), index(m_streamed - 1, int(m_columns.size()) - 1));
        }
        // The range is half open, first up to but not including m_streamed, unlike the inclusive
        // one in dataChanged.
        if (m_streamed > first)
            emit keysArrived(first, m_streamed);
    }
    // Cleared before endStream, which runs outside the batch loop and emits signals of its own.
    m_taking = false;
    if (taken.ended)
        endStream(taken.error);
}

void DeliveryModel::endStream(std::optional<NlError> error)
{
    // The stream and m_rest are let go before any signal is emitted, so a slot that needs keys
    // finds no stream and does not wait.
    m_stream.reset();
    RestOfKeys rest = std::move(m_rest);
    m_rest = RestOfKeys{};
    if (error && m_streamed == 0 && rest.readHere) {
        // The worker could not read at all: every key is read here, as a short list is.
        std::optional<NlError> readError;
        try {
            // Read into a local first: if this throws, the keys of the first screen are still in
            // place.
            DeliveryKeys keys = rest.readHere(&readError);
            error = readError;
            const int n = keys.rowCount();
            m_keys = std::move(keys);
            m_streamed = n;
            dropChunks();
            setTotal(n);
            if (n > 0 && !m_columns.empty())
                emit dataChanged(index(0, 0), index(n - 1, int(m_columns.size()) - 1));
            if (n > 0)
                emit keysArrived(0, n);
        } catch (const NlError &e) {
            error = e;
        }
    }
    // A read that ended early leaves the rows known so far.
    setTotal(m_keys.rowCount());
    // Reported when the final count differs from the announced one. If 5000 were announced and
    // 4990 arrived, rows 4990 to 4999 have just been removed and 4990 is emitted.
    if (m_total != rest.total)
        emit rowsCounted(m_total);
    giveBackFreeHeap();
    emit keysEnded(error);
}

void DeliveryModel::clearRows()
{
    // Taken before setRows sets the total to zero, so clearing an empty list emits no count.
    const int before = m_total;
    setRows(DeliveryKeys{}, nullptr, nullptr);
    if (before != 0)
        emit rowsCounted(0);
}

void DeliveryModel::removeIds(const QSet<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    // A batch merged after the removal would bring removed ids back and no longer match the row
    // positions, so the stream must be over first.
    waitForKeys();
    beginResetModel();
    DeliveryKeys kept;
    for (int r = 0; r < m_keys.rowCount(); ++r) {
        if (ids.contains(m_keys.ids[size_t(r)]))
            continue;
        kept.ids.push_back(m_keys.ids[size_t(r)]);
        kept.icons.push_back(m_keys.icons[size_t(r)]);
    }
    m_keys = std::move(kept);
    // Read after the wait, since the end of the stream may have changed the total and reported
    // that itself.
    const int before = m_total;
    m_total = m_keys.rowCount();
    dropChunks();   // rows moved between chunks
    endResetModel();
    if (m_total != before)
        emit rowsCounted(m_total);
}

void DeliveryModel::dropChunks()
{
    m_chunks.clear();
}

// Drops the chunks overlapping firstRow up to but not including lastRow. With chunks of 100 rows,
// 250 to 300 drops chunk 2 (rows 200 to 299) and leaves 1 and 3.
void DeliveryModel::dropChunks(int firstRow, int lastRow)
{
    for (auto it = m_chunks.begin(); it != m_chunks.end();) {
        const int start = it->first * ChunkRows;
        if (start < lastRow && start + ChunkRows > firstRow)
            it = m_chunks.erase(it);
        else
            ++it;
    }
}

// Returns the chunk holding the row, reading it if it is not cached. At the limit of HeldChunks
// the least recently used one is evicted, so a returned reference holds only until its chunk is
// evicted or dropped.
const DeliveryModel::Chunk &DeliveryModel::chunkOf(int row) const
{
    const int number = row / ChunkRows;
    if (auto it = m_chunks.find(number); it != m_chunks.end()) {
        it->second.used = ++m_useClock;
        return it->second;
    }
    if (int(m_chunks.size()) >= HeldChunks) {
        auto oldest = m_chunks.begin();
        for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        m_chunks.erase(oldest);
    }
    const int columns = int(m_columns.size());
    Chunk chunk;
    chunk.values.resize(size_t(ChunkRows) * size_t(columns));
    chunk.used = ++m_useClock;
    const int first = number * ChunkRows;
    const int last = std::min(first + ChunkRows, m_keys.rowCount());   // rows not known yet stay empty
    // Always ChunkRows long, with 0 in unused places, so the reader gets the same number of ids
    // for a partly filled chunk.
    std::vector<qint32> ids(size_t(ChunkRows), 0);
    std::unordered_map<qint32, int> place;
    for (int r = first; r < last; ++r) {
        // The reader's rows are matched by id, not by order, so each id's place within the chunk
        // is remembered.
        ids[size_t(r - first)] = m_keys.ids[size_t(r)];
        place.emplace(m_keys.ids[size_t(r)], r - first);
    }
    if (m_values && columns > 0) {
        // A row that cannot be read while it is painted shows empty cells; the next fill reads it again.
        vb::resumeNext([&] {
            dao::RecordsetPtr rs = m_values(ids);
            for (; !rs->eof(); rs->moveNext()) {
                const auto at = place.find(qint32(rs->field(0).toLongLong()));
                if (at == place.end())
                    continue;
                // Field 0 is the id, so column c of the list is field 1 + c.
                for (int c = 0; c < columns; ++c)
                    chunk.values[size_t(at->second) * size_t(columns) + size_t(c)] = rs->field(1 + c);
            }
        });
    }
    // Stored even if the read stopped part way, so painting does not repeat a failed read for each
    // cell; the gaps stay until the chunk is evicted or dropped.
    return m_chunks.emplace(number, std::move(chunk)).first->second;
}

// Values lie row by row: with chunks of 100 rows and 5 columns, row 130, column 2 is at 30 * 5 + 2
// = 152. The reference points into the cache, so copy the value before asking for another row.
const QVariant &DeliveryModel::valueAt(int row, int column) const
{
    known(row);
    const Chunk &chunk = chunkOf(row);
    return chunk.values[size_t(row % ChunkRows) * m_columns.size() + size_t(column)];
}

QString DeliveryModel::keyAt(int row) const
{
    return itemKey(idAt(row));
}

QString DeliveryModel::textAt(int row, int column) const
{
    return formatValue(m_columns[size_t(column)], valueAt(row, column));
}

void DeliveryModel::sortByHeader(int column)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    // m_sort changes only once sort() has its new keys, so a click whose sort threw asks for the
    // same direction again next time.
    if (column == m_sort.column)
        sort(column, m_sort.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        sort(column, Qt::AscendingOrder);
}

void DeliveryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    const HeaderSort wanted{column, order};
    // The old stream's keys are in the old order and must not be merged into the sorted ones.
    waitForKeys();
    DeliveryKeys keys = m_reorder ? m_reorder(wanted) : DeliveryKeys{};   // may throw: nothing changed yet
    beginResetModel();
    m_sort = wanted;
    // Without a reorder reader the wanted order is just recorded and the keys stay as they are.
    if (m_reorder) {
        m_keys = std::move(keys);
        m_total = m_keys.rowCount();
    }
    dropChunks();
    endResetModel();
    giveBackFreeHeap();
}

int DeliveryModel::rowCount(const QModelIndex &parent) const
{
    // Counts rows whose keys are still to come; code that indexes m_keys must check against its
    // own size.
    return parent.isValid() ? 0 : m_total;
}

int DeliveryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DeliveryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_total || index.column() >= int(m_columns.size()))
        return {};
    if (index.row() >= m_keys.rowCount()) {
        // A row whose key has not arrived yet shows empty; painting never waits for it.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter
                                       | (m_columns[size_t(index.column())].rightAligned() ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return textAt(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == 0) {
            const int which = iconAt(index.row());
            // Icons are painted on first use and kept, with numbers 1 to 4 stored at 0 to 3.
            if (m_icons[which - 1].isNull())
                const_cast<DeliveryModel *>(this)->m_icons[which - 1] = paintIcon(which);
            return m_icons[which - 1];
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (m_columns[size_t(index.column())].rightAligned() ? Qt::AlignRight : Qt::AlignLeft));
    case RawValueRole:
        return valueAt(index.row(), index.column());
    case KeyRole:
        return keyAt(index.row());
    default:
        return {};
    }
}

QVariant DeliveryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (m_columns[size_t(section)].rightAligned() ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

Qt::ItemFlags DeliveryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList DeliveryModel::mimeTypes() const
{
    return {DeliveryKeysMimeType};
}

QMimeData *DeliveryModel::mimeData(const QModelIndexList &indexes) const
{
    std::vector<int> rows;
    rows.reserve(size_t(indexes.size()));
    for (const QModelIndex &i : indexes)
        rows.push_back(i.row());
    // A view passes one index per selected cell, so rows repeat: two rows across three columns
    // give six indexes but two keys, in list order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList keys;
    for (int r : rows)
        keys << keyAt(r);
    // The caller takes ownership, as Qt's drag handling expects.
    auto *mime = new QMimeData;
    mime->setData(DeliveryKeysMimeType, keys.join(u'\n').toUtf8());
    return mime;
}

}  // namespace Jorv_DataView
