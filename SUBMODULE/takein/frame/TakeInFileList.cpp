/*
 * Reads and replaces the whole saved list, its order held by Sequence alone; saving does not apply
 * the name check, which is left to callers.
 */
#include "TakeInFileList.h"

#include "common/VbConv.h"

namespace Jorv_GetData {

std::vector<SavedTakeInFile> LoadTakeInFiles(dao::Database &db)
{
    std::vector<SavedTakeInFile> rows;
    auto rs = db.openRecordset(QStringLiteral("SELECT * FROM M_TakeInFile ORDER BY Sequence"), dao::RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext())
        rows.push_back({vb::Text(rs->field(QStringLiteral("FilePath"))), vb::Trim(vb::Text(rs->field(QStringLiteral("ShowName"))))});
    return rows;
}

void SaveTakeInFiles(dao::Database &db, const std::vector<SavedTakeInFile> &rows)
{
    dao::Transaction t(db);
    db.execute(QStringLiteral("DELETE FROM M_TakeInFile"));
    // Numbers count down but loading sorts upward: rows saved as A, B, C get 3, 2, 1 and load as
    // C, B, A.
    qint32 n = qint32(rows.size());
    for (const SavedTakeInFile &r : rows) {
        db.execute(QStringLiteral("INSERT INTO M_TakeInFile (Sequence, FilePath, ShowName) VALUES (?, ?, ?)"),
                   {n, r.filePath, r.showName});
        --n;
    }
    t.commit();
}

std::optional<QString> refuseShowName(const QString &name)
{
    if (vb::Trim(name).isEmpty())
        return QStringLiteral("空白の名称は指定できません");
    // Counts UTF-16 units of the untrimmed name, so outer blanks count too: 128 passes, 129 is
    // refused.
    if (name.size() >= 129)
        return QStringLiteral("名称が長すぎます\r\n128 文字以内で入力してください");
    return std::nullopt;
}

}  // namespace Jorv_GetData
