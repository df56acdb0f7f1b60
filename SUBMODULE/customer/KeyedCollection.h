#pragma once
// A collection kept in the order of adding, whose members are reached by a position counted from 1
// or by a text key, with the errors the callers expect: a missing key 5, a position out of range 9,
// a key added twice 457, an index that is neither number nor text 13. Keys compare exactly.
#include "modErrorHandling.h"
#include <QHash>
#include <QString>
#include <QVariant>
#include <cmath>
#include <memory>
#include <vector>

namespace Jorv_Customer {

template <typename T>
class KeyedCollection {
public:
    using Ptr = std::shared_ptr<T>;
    using Items = std::vector<Ptr>;

    qint32 count() const { return qint32(m_items.size()); }

    void add(const Ptr &item, const QString &key)
    {
        if (m_keys.contains(key))
            raiseRunTimeError(vberr::DuplicateKey);
        m_items.push_back(item);
        m_itemKeys.push_back(key);
        m_keys.insert(key, item);
    }

    bool containsKey(const QString &key) const { return m_keys.contains(key); }

    Ptr item(const QVariant &indexKey) const
    {
        if (indexKey.typeId() == QMetaType::QString) {
            const auto it = m_keys.constFind(indexKey.toString());
            if (it == m_keys.constEnd())
                raiseRunTimeError(vberr::InvalidArgument);
            return it.value();
        }
        return m_items[position(indexKey)];
    }

    void remove(const QVariant &indexKey)
    {
        const std::size_t at = position(indexKey);
        m_keys.remove(m_itemKeys[at]);
        m_items.erase(m_items.begin() + qsizetype(at));
        m_itemKeys.erase(m_itemKeys.begin() + qsizetype(at));
    }

    void clear()
    {
        m_items.clear();
        m_itemKeys.clear();
        m_keys.clear();
    }

    const Items &items() const { return m_items; }

private:
    // 0-based place of the member named by a position (from 1) or a key.
    std::size_t position(const QVariant &indexKey) const
    {
        if (!indexKey.isValid() || indexKey.isNull())
            raiseRunTimeError(vberr::TypeMismatch);
        if (indexKey.typeId() == QMetaType::QString) {
            const QString key = indexKey.toString();
            for (std::size_t i = 0; i < m_items.size(); ++i)
                if (m_itemKeys[i] == key)
                    return i;
            raiseRunTimeError(vberr::InvalidArgument);
        }
        if (indexKey.typeId() == QMetaType::Bool)   // True is -1, False 0: never a position
            raiseRunTimeError(vberr::SubscriptOutOfRange);
        bool ok = false;
        const double d = indexKey.toDouble(&ok);
        if (!ok)
            raiseRunTimeError(vberr::TypeMismatch);
        const double n = std::nearbyint(d);   // whole positions, halves to even as the run time rounds
        if (n < 1 || n > double(m_items.size()))
            raiseRunTimeError(vberr::SubscriptOutOfRange);
        return std::size_t(n) - 1;
    }

    Items m_items;
    std::vector<QString> m_itemKeys;
    QHash<QString, Ptr> m_keys;
};

}  // namespace Jorv_Customer
