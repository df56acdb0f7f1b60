/*
 * Supplies the customer list's key conversions, sorting state, keyboard commands and deletion walk
 * as code that needs no window. Row access during deletion goes through callbacks, so the walk
 * sees the list as it stands after each removal.
 */
#include "CustomerListRules.h"
#include "common/ErrorHandling.h"

namespace Jorv_Customer {

QString CustomerListRules::rowKey(const QString &customerKey) { return customerKey + QStringLiteral("_P"); }

// Undoes rowKey by length, without checking the ending: "12_P" gives "12".
QString CustomerListRules::customerKey(const QString &rowKey) { return rowKey.left(rowKey.size() - 2); }

QString CustomerListRules::sortText(bool unUsed) { return unUsed ? QStringLiteral(" ") : QString(); }

void CustomerListRules::SortState::headerClicked(int clicked)
{
    // Column 0 ascending is the starting state, so a first click on column 0 already turns it to
    // descending.
    if (clicked == column) {
        descending = !descending;
    } else {
        column = clicked;
        descending = false;
    }
}

CustomerListRules::Command CustomerListRules::commandForKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_N: return modifiers.testFlag(Qt::ControlModifier) ? Command::New : Command::None;
    case Qt::Key_Delete: return Command::Delete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Command::Edit;
    case Qt::Key_F5: return Command::Refresh;
    default: return Command::None;
    }
}

void CustomerListRules::deleteSelectedRows(const std::function<int()> &rowCount,
                                           const std::function<bool(int)> &isSelected,
                                           const std::function<bool(int)> &remove)
{
    // rowCount is asked again on each pass because removals shrink the list. With A and B selected
    // of A, B, C, row 0 is removed twice, then C is passed over. A refused removal advances, so
    // the walk ends.
    for (int row = 0; row < rowCount();) {
        if (isSelected(row) && remove(row))
            continue;
        ++row;
    }
}

QString CustomerListRules::errorText(const NlError &e)
{
    return numberedDescription(e);
}

}  // namespace Jorv_Customer
