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
    // A new file (none to keep from) in a folder its group shares takes that group's rights: see
    // takeFolderGroupRights.
    bool folderGroup = false;
};

// Gives the new file fd what the old file (name, as st found it) has, as keeping says. True when
// all of it held: owner, group, mode, and every ACL entry and extended attribute copied.
// attributesKept, when given, tells whether every ACL entry and extended attribute was copied
// (errno then set to why one was not).
bool keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping);
bool keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping, bool *attributesKept);
// A file just made (fd) in a folder its group shares (folder: set-gid, or one its group may write)
// takes the folder's group and read and write for that group, whatever this account's umask, so
// that every clerk who may write in the folder may append to the file too. A folder with an access
// list is left to it (its default entries gave the file its rights), and so is a group this account
// may not give. False (errno set) when a step fails; the file then keeps the rights it was made with.
bool takeFolderGroupRights(int fd, int folder);
// The extended attributes the module itself keeps on a file (an append's repair record, a
// temporary's mark): never copied to the file that replaces it.
bool isModulesOwnAttribute(const QByteArray &name);

}  // namespace safefile
