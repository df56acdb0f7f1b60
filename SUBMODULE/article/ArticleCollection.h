#pragma once
// The article cache: a keyed collection of article records in the order they were added.
// Keys are the records' IDs as decimal text. Records are filed by their code with the ASCII
// letters folded, as the database's unique index compares codes; a lookup then takes only a code
// that is the same text.
#include "typeArticleMaster.h"
#include <QHash>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

class ArticleCollection {
public:
    int Count() const { return int(m_order.size()); }
    bool Contains(const QString &key) const { return m_seqOfKey.contains(key); }

    // Appends a copy under key. A key already present raises the collection's duplicate-key error (457).
    void Add(const typeArticleMaster &rec, const QString &key);
    // Removes the record under key; a missing key raises the invalid-argument error (5).
    void Remove(const QString &key);
    // The record under key; a missing key raises error 5.
    typeArticleMaster Item(const QString &key) const;

    // The first record, in collection order, whose code is exactly code (case, width and blanks count).
    std::optional<typeArticleMaster> FindByCode(const QString &code) const;

    // All records in collection order.
    std::vector<typeArticleMaster> Items() const;
    std::vector<QString> Keys() const;

    // The key the store files a record under.
    static QString KeyOf(qint32 id) { return QString::number(id); }
    // The code as the unique index compares it (only A-Z fold).
    static QString FoldCode(const QString &code);

private:
    struct Entry {
        QString key;
        typeArticleMaster rec;
    };
    quint64 m_next = 0;
    std::map<quint64, Entry> m_order;
    QHash<QString, quint64> m_seqOfKey;
    QHash<QString, std::set<quint64>> m_seqsOfCode;
};
