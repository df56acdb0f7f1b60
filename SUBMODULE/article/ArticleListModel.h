#pragma once
// The article window's list: one item per article, keyed by its ID followed by "K", kept sorted
// by the text of one column. Items are compared as text, so quantities sort as text.
#include "typeArticleMaster.h"
#include <QAbstractTableModel>
#include <vector>

class ArticleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColCode, ColMyCode, ColName, ColNameKanji, ColQuantity, ColumnCount };

    explicit ArticleListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString KeyOf(qint32 id) { return QString::number(id) + QLatin1Char('K'); }
    // The ID at the start of an item key.
    static qint32 IdOfKey(const QString &key);

    // Adds an item for rec, or with update refreshes the item with rec's key; returns the key.
    // The item moves to its place in the sort order.
    QString AddOrUpdate(const typeArticleMaster &rec, bool update);
    void RemoveRow(int row);
    int RowOfKey(const QString &key) const;
    QString Key(int row) const { return m_rows.at(size_t(row)).key; }
    typeArticleMaster Record(int row) const { return m_rows.at(size_t(row)).rec; }
    QString Text(int row, int column) const;

    // A click on a column heading: the sort column again reverses the order, another sorts ascending.
    void ColumnClick(int column);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_order; }

private:
    struct Row {
        QString key;
        typeArticleMaster rec;
    };
    bool before(const Row &a, const Row &b) const;
    int insertPosition(const Row &r) const;
    void insertRow(Row r);
    static QString textOf(const typeArticleMaster &rec, int column);

    std::vector<Row> m_rows;
    int m_sortColumn = ColCode;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};
