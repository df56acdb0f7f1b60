/*
 * Serves a flat table to a view from a vector of rows that is kept sorted. Inserts find their
 * place by binary search and a heading click sorts the whole vector; both compare through
 * before(), so they agree on the order. Row numbers shift with inserts, removals and sorts, so
 * callers hold on to an item by its key and look the row up again.
 */
#include "ArticleListModel.h"
#include "ArticleChecks.h"
#include <algorithm>

ArticleListModel::ArticleListModel(QObject *parent) : QAbstractTableModel(parent) {}

int ArticleListModel::rowCount(const QModelIndex &parent) const
{
    // In a table model the items have no children, so a valid parent reports no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArticleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Both the display and the sort order take their text from here, so a change in the format of a
// column also changes how it sorts.
QString ArticleListModel::textOf(const typeArticleMaster &rec, int column)
{
    switch (column) {
    case ColCode: return rec.Code;
    case ColMyCode: return rec.MyCode;
    case ColName: return rec.Name;
    case ColNameKanji: return rec.NameKanji;
    case ColQuantity: return ArticleChecks::QuantityText(rec.Quantity);
    default: return QString();
    }
}

QString ArticleListModel::Text(int row, int column) const
{
    return textOf(m_rows.at(size_t(row)).rec, column);
}

QVariant ArticleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return index.column() == ColQuantity ? int(Qt::AlignRight | Qt::AlignVCenter)
                                             : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ArticleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColCode: return QStringLiteral("発注者品名ｺｰﾄﾞ");
        case ColMyCode: return QStringLiteral("受注者品名ｺｰﾄﾞ");
        case ColName: return QStringLiteral("品名");
        case ColNameKanji: return QStringLiteral("品名（漢字）");
        case ColQuantity: return QStringLiteral("標準入数");
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return section == ColQuantity ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

qint32 ArticleListModel::IdOfKey(const QString &key)
{
    // Reads up to the first non-digit: 12K and 12 both give 12, and an empty key gives 0.
    qsizetype n = 0;
    while (n < key.size() && key.at(n).isDigit())
        ++n;
    return key.left(n).toInt();
}

bool ArticleListModel::before(const Row &a, const Row &b) const
{
    // Equal texts give false in both directions, as upper_bound and stable_sort require of a
    // comparison.
    const int c = QString::compare(textOf(a.rec, m_sortColumn), textOf(b.rec, m_sortColumn), Qt::CaseInsensitive);
    return m_order == Qt::AscendingOrder ? c < 0 : c > 0;
}

int ArticleListModel::insertPosition(const Row &r) const
{
    // After every item that sorts equal, so equal items keep the order they came in.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), r,
                                     [this](const Row &x, const Row &y) { return before(x, y); });
    return int(it - m_rows.begin());
}

void ArticleListModel::insertRow(Row r)
{
    // The position is found before the view is told of the insert; the vector may change only
    // between the begin and end calls.
    const int pos = insertPosition(r);
    beginInsertRows(QModelIndex(), pos, pos);
    m_rows.insert(m_rows.begin() + pos, std::move(r));
    endInsertRows();
}

QString ArticleListModel::AddOrUpdate(const typeArticleMaster &rec, bool update)
{
    const QString key = KeyOf(rec.ID);
    // An update removes the item and inserts it again, since the new text may belong elsewhere in
    // the order. The view loses the selection of that row on the way. If the key is not listed,
    // the item is simply added.
    if (update) {
        const int row = RowOfKey(key);
        if (row >= 0)
            RemoveRow(row);
    }
    insertRow(Row{key, rec});
    return key;
}

void ArticleListModel::RemoveRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

int ArticleListModel::RowOfKey(const QString &key) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key)
            return int(i);
    }
    return -1;
}

void ArticleListModel::ColumnClick(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == m_sortColumn) {
        m_order = m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_order = Qt::AscendingOrder;
    }
    // A reset clears the view's selection and current item, so the window has to select the shown
    // record again afterwards.
    beginResetModel();
    // Being stable, the sort keeps the previous order among equal items: sorting by name and then
    // by code leaves equal codes in name order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const Row &x, const Row &y) { return before(x, y); });
    endResetModel();
}
