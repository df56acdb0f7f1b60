#include "DeliveryModel.h"
#include "DeliveryQuery.h"
#include "RowOperations.h"
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <numeric>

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

void readRows(dao::Recordset &rs, int columnCount, DeliveryRowSet &rows)
{
    rows.columnCount = columnCount;
    for (; !rs.eof(); rs.moveNext()) {
        const bool printD = rs.field(ListField::PrintD).toLongLong() != 0;
        const bool printL = rs.field(ListField::PrintL).toLongLong() != 0;
        const qint32 id = qint32(rs.field(ListField::IDData).toLongLong());
        const QVariant sel = rs.field(ListField::Selected);
        const bool selected = !sel.isNull() && sel.toLongLong() != 0;
        for (int c = 0; c < columnCount; ++c)
            rows.values.push_back(rs.field(ListField::FirstColumn + c));
        rows.ids.push_back(id);
        rows.icons.push_back(quint8(rowIcon(printD, printL)));
        rows.selected.push_back(selected ? 1 : 0);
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

bool isNumberKind(ColumnKind k)
{
    return k == ColumnKind::Number;
}

}  // namespace

DeliveryModel::DeliveryModel(QObject *parent) : QAbstractTableModel(parent) {}

void DeliveryModel::setColumns(std::vector<ListColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_rows = DeliveryRowSet{};
    m_rows.columnCount = int(m_columns.size());
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    endResetModel();
}

void DeliveryModel::setRows(DeliveryRowSet rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rows.columnCount = int(m_columns.size());
    if (m_sortColumn >= 0)
        sortRows();
    endResetModel();
}

void DeliveryModel::clearRows()
{
    DeliveryRowSet empty;
    setRows(std::move(empty));
}

void DeliveryModel::removeIds(const QSet<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    beginResetModel();
    DeliveryRowSet kept;
    kept.columnCount = m_rows.columnCount;
    for (int r = 0; r < m_rows.rowCount(); ++r) {
        if (ids.contains(m_rows.ids[size_t(r)]))
            continue;
        kept.ids.push_back(m_rows.ids[size_t(r)]);
        kept.icons.push_back(m_rows.icons[size_t(r)]);
        kept.selected.push_back(m_rows.selected[size_t(r)]);
        for (int c = 0; c < m_rows.columnCount; ++c)
            kept.values.push_back(m_rows.value(r, c));
    }
    m_rows = std::move(kept);
    endResetModel();
}

QString DeliveryModel::keyAt(int row) const
{
    return itemKey(idAt(row));
}

QString DeliveryModel::textAt(int row, int column) const
{
    return formatValue(m_columns[size_t(column)], m_rows.value(row, column));
}

void DeliveryModel::sortByHeader(int column)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    if (column == m_sortColumn)
        sort(column, m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        sort(column, Qt::AscendingOrder);
}

void DeliveryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    sortRows();
    endResetModel();
}

void DeliveryModel::sortRows()
{
    const int n = m_rows.rowCount();
    const int col = m_sortColumn;
    const ListColumn &column = m_columns[size_t(col)];

    // Keys are worked out once per row: class 0 Null, 1 a number or date, 2 text.
    struct Key {
        int cls = 0;
        Decimal number;
        QDateTime date;
        QString text;
    };
    std::vector<Key> keys(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        const QVariant &v = m_rows.value(r, col);
        Key &k = keys[size_t(r)];
        if (v.isNull())
            continue;
        if (isNumberKind(column.kind)) {
            if (const auto d = numberOf(v)) {
                k.cls = 1;
                k.number = *d;
                continue;
            }
        } else if (column.kind == ColumnKind::Date || column.kind == ColumnKind::DateTime) {
            const QDateTime dt = dateOf(v);
            if (dt.isValid()) {
                k.cls = 1;
                k.date = dt;
                continue;
            }
        }
        k.cls = 2;
        k.text = plainText(v);
    }
    auto less = [&](int a, int b) {
        const Key &x = keys[size_t(a)];
        const Key &y = keys[size_t(b)];
        if (x.cls != y.cls)
            return x.cls < y.cls;
        if (x.cls == 1)
            return isNumberKind(column.kind) ? x.number < y.number : x.date < y.date;
        if (x.cls == 2)
            return QString::compare(x.text, y.text, Qt::CaseInsensitive) < 0;
        return false;
    };
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });

    DeliveryRowSet sorted;
    sorted.columnCount = m_rows.columnCount;
    sorted.ids.reserve(size_t(n));
    sorted.icons.reserve(size_t(n));
    sorted.selected.reserve(size_t(n));
    sorted.values.reserve(m_rows.values.size());
    for (int r : order) {
        sorted.ids.push_back(m_rows.ids[size_t(r)]);
        sorted.icons.push_back(m_rows.icons[size_t(r)]);
        sorted.selected.push_back(m_rows.selected[size_t(r)]);
        for (int c = 0; c < m_rows.columnCount; ++c)
            sorted.values.push_back(std::move(m_rows.values[size_t(r) * size_t(m_rows.columnCount) + size_t(c)]));
    }
    m_rows = std::move(sorted);
}

int DeliveryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int DeliveryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DeliveryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.rowCount() || index.column() >= int(m_columns.size()))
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
        return m_rows.value(index.row(), index.column());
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
