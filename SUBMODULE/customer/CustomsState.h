#pragma once
// The state every nlCustoms of the process shares (library level, not per instance).
#include "CustomerSnapshot.h"
#include "KeyedCollection.h"
#include "nlCustom.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/database/Dao.h"
#include <map>
#include <memory>

namespace Jorv_Customer {

using CustomerCollection = KeyedCollection<nlCustom>;

// A customer as this process loaded it or last saved it: the exact text of its stored rows (its
// M_CompanyGroup row and its item rows; see StoredCustomerText) and its values. A save is made only
// over these: when the stored rows changed since, another program wrote the customer.
struct LoadedCustomer {
    QString stored;
    CustomerSnapshot values;
};

struct CustomsState {
    std::shared_ptr<CustomerCollection> customs;   // null while no nlCustoms lives
    dao::DatabasePtr db;                           // kept after the last instance, until replaced
    std::shared_ptr<nlEnvironment> environment;
    qint32 instances = 0;
    std::map<QString, LoadedCustomer> loaded;      // by the customer's key
};

CustomsState &customsState();

// The shared collection; error 91 while no nlCustoms lives.
CustomerCollection &sharedCustoms();
// The shared database; error 91 while none was assigned.
dao::Database &sharedDb();

}  // namespace Jorv_Customer
