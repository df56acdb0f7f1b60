// The rows of T_Delivery a free condition lists, translated as given and run through the list's own
// statement (its functions, the guard): what the condition tests compare.
#pragma once

#include "SUBMODULE/dataview/ConditionFunctions.h"
#include "SUBMODULE/dataview/DeliveryFilter.h"
#include "platform/database/Dao.h"
#include <set>

namespace nalotest {

inline std::set<int> rowsListed(dao::Database &db, const Jorv_DataView::SqlCondition &c)
{
    Jorv_DataView::SqlCondition query{QStringLiteral("SELECT IDData FROM T_Delivery WHERE ") + c.sql, c.params, true};
    auto rs = Jorv_DataView::openListStatement(db, query);
    std::set<int> ids;
    for (; !rs->eof(); rs->moveNext())
        ids.insert(int(rs->field(0).toLongLong()));
    return ids;
}

}  // namespace nalotest
