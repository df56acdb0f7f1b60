#pragma once
// The customer list window's rules without the window: row keys, the sort text of the first column,
// the sort state of a header click, the keys that run commands, the walk that deletes the selected
// rows and the report of a failed command.
#include "SUBMODULE/customer/CustomerSnapshot.h"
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

}  // namespace Jorv_Customer
