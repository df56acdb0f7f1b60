/*
 * Opens the connection inside the worker's own call, so that one thread both opens and uses it.
 */
#include "OwnConnectionWork.h"
#include "platform/ui/LockWait.h"

namespace Jorv_DataView {

void runOnOwnConnectionWhilePainting(const QString &path, const std::function<void(dao::Database &own)> &work)
{
    lockwait::runOnWorker([&] {
        dao::DatabasePtr own = dao::Database::open(path);
        work(*own);
    });
}

}  // namespace Jorv_DataView
