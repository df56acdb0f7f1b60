#pragma once
// Writing the take-in's input back once its lines were taken: replaced whole where the new file can
// be all the old one was, rewritten through itself where it cannot.
#include <QByteArray>

#include <sys/stat.h>

namespace Jorv_GetData {

enum class Renamed { Done, Failed, NotKeeping };

// Replacing a file that must keep everything it is: owner, group, mode, ACL and extended
// attributes exactly. NotKeeping (the file untouched) when the new file cannot be all of that, or
// cannot be made or renamed beside it: the caller then rewrites the file in place.
Renamed renameOver(const QByteArray &name, const struct stat &input, const QByteArray &bytes, int *error);
// The file rewritten through itself (following its links): bytes over its start, then cut to their
// length, synced and read back. Needs no room beyond what the file holds when bytes are no longer.
bool rewriteInPlace(const QByteArray &name, const QByteArray &bytes, bool *changed, int *error);

}  // namespace Jorv_GetData
