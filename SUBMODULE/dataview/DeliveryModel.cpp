#include "DeliveryModel.h"
#include "DeliveryQuery.h"
#include "RowOperations.h"
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace Jorv_DataView {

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

void readKeys(dao::Recordset &rs, DeliveryKeys &keys)
{
    for (; !rs.eof(); rs.moveNext()) {
        const bool printD = rs.field(ListField::PrintD).toLongLong() != 0;
        const bool printL = rs.field(ListField::PrintL).toLongLong() != 0;
        const qint32 id = qint32(rs.field(ListField::IDData).toLongLong());
        const QVariant sel = rs.field(ListField::Selected);
        keys.ids.push_back(id);
        keys.icons.push_back(quint8(rowIcon(printD, printL)));
        keys.selected.push_back(!sel.isNull() && sel.toLongLong() != 0 ? 1 : 0);
    }
}

namespace {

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
    if (which > 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(marks[which - 1]);
        p.drawEllipse(QPoint(11, 11), 4, 4);
    }
    return QIcon(pm);
}

}  // namespace

DeliveryModel::DeliveryModel(QObject *parent) : QAbstractTableModel(parent) {}

void DeliveryModel::setColumns(std::vector<ListColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_keys = DeliveryKeys{};
    m_values = nullptr;
    m_reorder = nullptr;
    m_sort = HeaderSort{};
    dropChunks();
    endResetModel();
}

void DeliveryModel::setRows(DeliveryKeys keys, ValueReader values, KeyReader reorder)
{
    beginResetModel();
    m_keys = std::move(keys);
    m_values = std::move(values);
    m_reorder = std::move(reorder);
    dropChunks();
    endResetModel();
}

void DeliveryModel::clearRows()
{
    setRows(DeliveryKeys{}, nullptr, nullptr);
}

void DeliveryModel::removeIds(const QSet<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    beginResetModel();
    DeliveryKeys kept;
    for (int r = 0; r < m_keys.rowCount(); ++r) {
        if (ids.contains(m_keys.ids[size_t(r)]))
            continue;
        kept.ids.push_back(m_keys.ids[size_t(r)]);
        kept.icons.push_back(m_keys.icons[size_t(r)]);
        kept.selected.push_back(m_keys.selected[size_t(r)]);
    }
    m_keys = std::move(kept);
    dropChunks();   // rows moved between chunks
    endResetModel();
}

void DeliveryModel::dropChunks()
{
    m_chunks.clear();
}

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
    const int last = std::min(first + ChunkRows, m_keys.rowCount());
    std::vector<qint32> ids(size_t(ChunkRows), 0);
    std::unordered_map<qint32, int> place;
    for (int r = first; r < last; ++r) {
        ids[size_t(r - first)] = m_keys.ids[size_t(r)];
        place.emplace(m_keys.ids[size_t(r)], r - first);
    }
    if (m_values && columns > 0) {
        try {
            dao::RecordsetPtr rs = m_values(ids);
            for (; !rs->eof(); rs->moveNext()) {
                const auto at = place.find(qint32(rs->field(0).toLongLong()));
                if (at == place.end())
                    continue;
                for (int c = 0; c < columns; ++c)
                    chunk.values[size_t(at->second) * size_t(columns) + size_t(c)] = rs->field(1 + c);
            }
        } catch (const std::exception &) {
            // A row that cannot be read while it is painted shows empty cells; the next fill reads it again.
        }
    }
    return m_chunks.emplace(number, std::move(chunk)).first->second;
}

const QVariant &DeliveryModel::valueAt(int row, int column) const
{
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
    DeliveryKeys keys = m_reorder ? m_reorder(wanted) : DeliveryKeys{};   // may throw: nothing changed yet
    beginResetModel();
    m_sort = wanted;
    if (m_reorder)
        m_keys = std::move(keys);
    dropChunks();
    endResetModel();
}

int DeliveryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_keys.rowCount();
}

int DeliveryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DeliveryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.rowCount() || index.column() >= int(m_columns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return textAt(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == 0) {
            const int which = iconAt(index.row());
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
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList keys;
    for (int r : rows)
        keys << keyAt(r);
    auto *mime = new QMimeData;
    mime->setData(DeliveryKeysMimeType, keys.join(u'\n').toUtf8());
    return mime;
}

}  // namespace Jorv_DataView
