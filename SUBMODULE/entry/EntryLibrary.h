#pragma once
// The entry library's references to the process's environment, database and customers, set by
// each nlInput when it is created; every part of the entry form reaches them through here.
#include "platform/database/Dao.h"
#include <memory>

namespace Jorv_Environment { class nlEnvironment; }
namespace Jorv_Customer { class nlCustoms; }

namespace Jorv_Input {

std::shared_ptr<Jorv_Environment::nlEnvironment> EntryEnvironment();
dao::DatabasePtr EntryDatabase();
std::shared_ptr<Jorv_Customer::nlCustoms> EntryCustoms();

void setEntryEnvironment(std::shared_ptr<Jorv_Environment::nlEnvironment> env);
void setEntryDatabase(dao::DatabasePtr db);
void setEntryCustoms(std::shared_ptr<Jorv_Customer::nlCustoms> customs);

}  // namespace Jorv_Input
