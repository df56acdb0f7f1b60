#pragma once
// Writes of a settings tree that failed, for the program to tell (RegistryStore.cpp keeps them).
// A write fails for another reason than a refusal of the machine tree for want of permission (the
// administrator test): a full disk, an I/O error, a user tree that cannot be written. Its value is
// kept for this process: the tree's lookups give what was written, and the next write of that tree
// that succeeds writes it too.
#include "platform/registry/RegistryStore.h"
#include <QList>
#include <QString>

namespace registry {

struct WriteFailure {
    Hive hive = Hive::CurrentUser;
    QString file;
    int systemError = 0;   // errno of the step that failed
    // The file holds the values (renamed in place), but its folder could not be synced, so a power
    // cut may bring the old file back. Such a write is not kept as failed.
    bool inPlace = false;
};
// The failures met since the last call, each tree file once a process.
QList<WriteFailure> takeWriteFailures();

}  // namespace registry
