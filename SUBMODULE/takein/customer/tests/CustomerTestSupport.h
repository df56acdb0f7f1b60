#pragma once
// A copy of the delivered database, a run that records its error blocks, scripted boxes, and
// records built byte by byte from their layouts.
#include "SUBMODULE/takein/customer/CustomerInfoChecks.h"
#include "common/SjisText.h"
#include "platform/ui/MsgBox.h"
#include "testing/CustomerRows.h"
#include "testing/NaloTest.h"
#include "testing/RecordBytes.h"
#include <gtest/gtest.h>
#include <array>
#include <vector>

namespace takeintest {

struct LoggedError {
    QString process, ordererCode, item, content;
};

class CustomerTakeInTest : public ::testing::Test {
protected:
    nalotest::TempDatabase file;
    dao::DatabasePtr db = dao::Database::open(file.path());
    std::array<qint32, 11> counters{};
    std::vector<LoggedError> log;
    vbmsg::ScriptedDialogs boxes;
    Jorv_GetData::CustomerRun run{*db, counters.data(),
                            [this](const QString &p, const QString &c, const QString &i, const QString &t) {
                                log.push_back({p, c, i, t});
                            }};

    std::array<qint32, 11> countersWith(int index, qint32 value) const
    {
        std::array<qint32, 11> c{};
        c[std::size_t(index)] = value;
        return c;
    }
    void addItem(const QString &no, const QString &attribute, int length)
    {
        db->execute(QStringLiteral("INSERT INTO M_ItemDefinition (ItemNo, ItemName, ItemAttribute, ItemLength) "
                                   "VALUES (?, ?, ?, ?)"),
                    {no, QStringLiteral("test ") + no, attribute, length});
    }
};

using nalotest::RecordBytes;

// A customer-information record that passes: kind, code, name, name rule 0, everything else blank.
inline RecordBytes customerRecord(const QString &code = QStringLiteral("A12345"))
{
    RecordBytes r(1000);
    r.at(11, QStringLiteral("999A")).at(15, code).at(21, QStringLiteral("テスト得意先")).at(51, QStringLiteral("0"));
    return r;
}

inline RecordBytes subCodeRecord(const QString &code, const QString &sub, const QString &name)
{
    RecordBytes r(100);
    r.at(11, QStringLiteral("999B")).at(15, code).at(21, sub).at(27, name);
    return r;
}

}  // namespace Jorv_GetDatatest
