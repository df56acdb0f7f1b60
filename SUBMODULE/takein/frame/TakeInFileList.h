#pragma once
// The take-in window's list of data files as the table M_TakeInFile keeps it, and the rule for a
// row's new name.
#include "platform/database/Dao.h"
#include <QString>
#include <optional>
#include <vector>

namespace Jorv_GetData {

struct SavedTakeInFile {
    QString filePath;
    QString showName;
};

// The saved rows in ascending Sequence.
std::vector<SavedTakeInFile> LoadTakeInFiles(dao::Database &db);
// Replaces the saved list in one transaction; the first row gets Sequence = the number of rows, the
// last 1. An error is rolled back and raised.
void SaveTakeInFiles(dao::Database &db, const std::vector<SavedTakeInFile> &rows);
// The refusal of a new show name (text of the message), or nothing when it is taken as typed.
std::optional<QString> refuseShowName(const QString &name);

}  // namespace Jorv_GetData
