/*
 * Keeps one process-wide set of references to the environment, database and customers, which the
 * entry code reads through the getters. Each setter replaces what later getter calls return;
 * before the first set they return an empty reference.
 */
#include "EntryLibrary.h"

#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"

namespace Jorv_Input {
namespace {
struct Refs {
    std::shared_ptr<Jorv_Environment::nlEnvironment> environment;
    dao::DatabasePtr database;
    std::shared_ptr<Jorv_Customer::nlCustoms> customs;
};
// Built on the first call, so no caller can meet it before it is constructed.
Refs &refs()
{
    static Refs r;
    return r;
}
}  // namespace

std::shared_ptr<Jorv_Environment::nlEnvironment> EntryEnvironment() { return refs().environment; }
dao::DatabasePtr EntryDatabase() { return refs().database; }
std::shared_ptr<Jorv_Customer::nlCustoms> EntryCustoms() { return refs().customs; }

void setEntryEnvironment(std::shared_ptr<Jorv_Environment::nlEnvironment> env) { refs().environment = std::move(env); }
void setEntryDatabase(dao::DatabasePtr db) { refs().database = std::move(db); }
void setEntryCustoms(std::shared_ptr<Jorv_Customer::nlCustoms> customs) { refs().customs = std::move(customs); }

}  // namespace Jorv_Input
