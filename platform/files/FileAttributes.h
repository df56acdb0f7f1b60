#pragma once
// Copying what a file is (owner, group, mode, ACL and extended attributes) to the new file that
// replaces it.
#include <QByteArray>

#include <sys/stat.h>

namespace safefile {

// What a replacement keeps of the file it replaces. A new file gets the mode the umask gives.
struct Keeping {
    bool ownerAndGroup = true;   // as far as the process may set them
    bool aclAndAttributes = true;
};

// Gives the new file fd what the old file (name, as st found it) has, as keeping says. True when
// all of it held: owner, group, mode, and every ACL entry and extended attribute copied.
// attributesKept, when given, tells whether every ACL entry and extended attribute was copied
// (errno then set to why one was not).
bool keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping);
bool keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping, bool *attributesKept);
// The extended attributes the module itself keeps on a file (an append's repair record, a
// temporary's mark): never copied to the file that replaces it.
bool isModulesOwnAttribute(const QByteArray &name);

}  // namespace safefile
