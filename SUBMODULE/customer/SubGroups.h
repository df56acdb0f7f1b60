#pragma once
// The sub codes of one customer, in the order of adding, keyed by the full orderer code (customer
// code followed by sub code). Item and Remove take that key or a position counted from 1; a missing
// key raises error 5, a position out of range error 9.
#include "KeyedCollection.h"
#include "SubGroup.h"
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace Jorv_Customer {

class SubGroups {
public:
    // Adds a sub code at the end under CustomerCode & SubCode; nothing (nullptr) when that key is
    // already present, and no error.
    SubGroupPtr AddSub(const QString &CustomerCode, qint32 Sequence, const QString &SubCode, const QString &SubName);
    SubGroupPtr Item(const QVariant &vntIndexKey) const;
    SubGroupPtr operator[](const QVariant &vntIndexKey) const { return Item(vntIndexKey); }
    qint32 Count() const { return m_col.count(); }
    void Remove(const QVariant &vntIndexKey);
    // The sub codes in order (a copy: removing while walking it is safe).
    std::vector<SubGroupPtr> NewEnum() const { return m_col.items(); }
    auto begin() const { return m_col.items().begin(); }
    auto end() const { return m_col.items().end(); }

private:
    KeyedCollection<SubGroup> m_col;
};

using SubGroupsPtr = std::shared_ptr<SubGroups>;

}  // namespace Jorv_Customer
