#pragma once
// The shared file module, one file per policy: the steps every way of writing a file is made of
// (FileSteps.h), replacing a file (NewFile.h), appending to one with its repair (Appender.h), what
// a replacement keeps of the file it replaces (FileAttributes.h) and the settings writers' lock
// (FileLock.h). Files the program writes at a clerk's choice go through ClerkFile.h, which uses
// these.
//  - A name is walked one part at a time (filenames::LinkWalk): a symbolic link of this account or
//    of root is followed, one another account placed never is (nothing is written through it, nor
//    in its place).
//  - A replacement goes to a temporary file "<name>.tmp-XXXXXX" beside the file, which is synced
//    and renamed over it, so a crash leaves the old file or the new one. The temporary is made,
//    renamed and removed in the folder the walk ended in (held open), never by its path again. A symbolic link is
//    followed: the file it names is replaced, the link stays. The temporary carries its mark until
//    it is renamed, so whatever a killed run leaves is found and removed by the next run.
//  - An append writes behind the last byte of the file itself (through its links, same inode, so
//    its owner, group, mode, ACL and hard links stay), under an exclusive lock held for the whole
//    append, with a repair record in an extended attribute of the file itself: set and synced
//    before the first byte, given the final length once the bytes are synced, removed after. A
//    failure cuts the file back; the next run that takes the file's lock cuts back what a killed
//    run left, and only that. A record is never looked for by a name or an inode number, and one
//    a copy carries is not the copy's (see Appender.h).
#include "platform/files/Appender.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileSteps.h"
#include "platform/files/NewFile.h"
