#pragma once
// The customer list window's rules without the window: row keys, the sort text of the first column,
// the sort state of a header click, the keys that run commands, the walk that deletes the selected
// rows, the report of a failed command, and the copy of a customer's values that puts the object back
// as it was when its save failed.
#include "SUBMODULE/customer/nlCustom.h"
#include "common/NlError.h"
#include <Qt>
#include <QString>
#include <functional>
#include <vector>

namespace Jorv_Customer {

class CustomerListRules {
public:
    static QString rowKey(const QString &customerKey);        // key and "_P"
    static QString customerKey(const QString &rowKey);        // the row key without its last two characters
    static QString sortText(bool unUsed);                     // "" in use, " " unused: in-use rows first

    struct SortState {
        int column = 0;
        bool descending = false;
        void headerClicked(int clicked);
    };

    enum class Command { None, New, Delete, Edit, Refresh };
    static Command commandForKey(int key, Qt::KeyboardModifiers modifiers);

    // Walks rows 0 .. rowCount() - 1: a selected row is offered to remove(row), which returns true when
    // the row went away (the walk then stays at the same position, where the next row moved up).
    static void deleteSelectedRows(const std::function<int()> &rowCount, const std::function<bool(int)> &isSelected,
                                   const std::function<bool(int)> &remove);

    // The message of an error that a command of the window could not complete.
    static QString errorText(const NlError &e);
};

// Every value of a customer that the dialog or the list can change, kept to be put back.
class CustomerSnapshot {
public:
    explicit CustomerSnapshot(const nlCustom &customer);
    void restoreInto(nlCustom &customer) const;

private:
    struct Item {
        QString fieldName, fieldAttr;
        qint32 start = 0, length = 0;
    };
    struct Sub {
        QString code, name;
        qint32 sequence = 0;
    };
    QString m_code, m_name;
    bool m_unUsed = false, m_changed = false, m_actionCopy = false;
    qint32 m_combineName = 0;
    std::vector<Sub> m_subs;
    QString m_vendorName;
    bool m_unityForm = false;
    qint32 m_unityFormNo = 0;
    bool m_stamp = false, m_nonDelivery = false, m_usedUsed = false, m_followOrder = false, m_sum = false,
         m_tax = false, m_unitPrice = false, m_amount = false;
    quint8 m_amountFraction = 0, m_taxFraction = 0;
    std::vector<Item> m_used, m_remarks;
    bool m_usedRemarks = false, m_reverse = false, m_nonLabel = false;
    QString m_remarksItem, m_customWord;
    qint16 m_remarksStart = 0, m_remarksLength = 0, m_optional = 0;
    bool m_customUsed = false;
    bool m_barUsed = false;
    std::array<qint16, 7> m_bar1{}, m_bar2{};
};

}  // namespace Jorv_Customer
