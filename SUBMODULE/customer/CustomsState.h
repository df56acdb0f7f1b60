#pragma once
// The state every nlCustoms of the process shares (library level, not per instance).
#include "KeyedCollection.h"
#include "nlCustom.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include <memory>

namespace Jorv_Customer {

using CustomerCollection = KeyedCollection<nlCustom>;

struct CustomsState {
    std::shared_ptr<CustomerCollection> customs;   // null while no nlCustoms lives
    dao::DatabasePtr db;                           // kept after the last instance, until replaced
    std::shared_ptr<nlEnvironment> environment;
    qint32 instances = 0;
};

CustomsState &customsState();

// The shared collection; error 91 while no nlCustoms lives.
CustomerCollection &sharedCustoms();
// The shared database; error 91 while none was assigned.
dao::Database &sharedDb();

}  // namespace Jorv_Customer
