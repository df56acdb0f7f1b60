#pragma once
// Long database work that must not freeze the window: it runs on a connection of its own in another
// thread while this thread keeps painting and running its timers (lockwait::runOnWorker). Keys and
// clicks are dropped until the work has ended, and a request to close a window meanwhile is refused,
// so nothing the work depends on goes away under it; while the work waits for another program's
// lock, the clerk is told so and Esc gives the wait up.
#include "platform/database/Dao.h"
#include <QString>
#include <functional>

namespace Jorv_DataView {

// Runs work on its own connection to the database file at path and returns when it has ended; an
// exception thrown by the work (or by opening the connection) is thrown again here. The work sees
// what the caller's connection has committed and its own commit is seen by the caller's next read.
void runOnOwnConnectionWhilePainting(const QString &path, const std::function<void(dao::Database &own)> &work);

}  // namespace Jorv_DataView
