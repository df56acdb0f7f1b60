#pragma once
// The shared file module: the steps every way of writing a file is made of (FileSteps.h), replacing
// a file (NewFile.h), appending to one with its repair (Appender.h), what a replacement keeps of the
// file it replaces (FileAttributes.h) and the settings writers' lock (FileLock.h).
//  - A replacement goes to a temporary file "<name>.tmp-XXXXXX" beside the file, which is synced
//    and renamed over it. Its run holds a lock on it, so a later replacement of the same name
//    removes the temporaries of runs that died and never one whose run lives. A symbolic link is
//    followed: the file it names is replaced, the link stays.
//  - An append writes behind the last byte of the file itself (through its links, same inode, so
//    its owner, group, mode, ACL and hard links stay), under an exclusive lock held for the whole
//    append, with a journal (device, inode, old length) synced before the first byte and removed
//    after the last was synced. A failure cuts the file back; a run that finds the journal of one
//    that was killed cuts the file back to its old length before anything else.
#include "platform/files/Appender.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileSteps.h"
#include "platform/files/NewFile.h"
