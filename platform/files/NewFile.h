#pragma once
// Replacing a file: the new contents go to a temporary beside it, which is synced and renamed over
// it, so that a crash leaves the old file or the new one, never half of either.
#include "platform/files/FileAttributes.h"
#include "platform/files/FileSteps.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/stat.h>

namespace safefile {

// A temporary file beside a target, renamed over it by commit(). Dropped (unlinked) by the
// destructor unless committed; no method throws.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Makes the temporary file beside the file target names through its links (those of this
    // account and of root: see filenames::LinkWalk), with what the existing file has (as keeping
    // says) or the umask's mode. judge, when given, is asked about the existing file as it was
    // opened (a descriptor that reads nothing of it, and what fstat says of it); false refuses it
    // (errno as the judge leaves it). False with errno set.
    using Judge = FileJudge;
    bool open(const QString &target, const Keeping &keeping = {}, const Judge &judge = {});
    int handle() const { return m_fd; }
    bool write(const QByteArray &bytes);
    // Syncs, closes and renames the file over the target, then syncs the folder; false with errno
    // set when any step fails: the temporary gone and the target untouched, unless the rename was
    // done and only the folder's sync failed (inPlace() then tells: the new contents are there,
    // but a power cut may undo the rename).
    bool commit();
    bool inPlace() const { return m_inPlace; }
    // The steps of commit() one by one, for a caller that answers each failure its own way. finish()
    // syncs the temporary; putInPlace() renames the finished temporary over the target (the folder
    // is not synced), and only then takes its temporary's mark and lock away. Each is false with
    // errno set, the temporary then left for drop().
    bool finish();
    bool putInPlace();
    // Drops the temporary file.
    void drop();
    QByteArray target() const { return m_target; }

private:
    bool makeIn(int folder, const QByteArray &target, const QByteArray &last);
    QByteArray m_target;
    QByteArray m_last;        // the target's name in its folder
    int m_folder = -1;        // the target's folder, where every step of the temporary is taken
    QByteArray m_temporary;   // its name in the folder; empty once renamed or dropped
    int m_fd = -1;
    bool m_inPlace = false;
    int m_finished = -1;   // the temporary's descriptor between finish() and putInPlace()
};

// A temporary carries a mark of its own (an extended attribute set at its making, removed once it is
// renamed over its target), and is locked while its run lives. Only a file that carries the mark and whose lock is
// free is removed as a temporary of a run that died; a file of a look-alike name never is.
// Removes every such temporary in folder, whatever file it was to replace: for the folder of the
// "PDF" printer, whose files each get a new name.
void removeDeadTemporaries(const QString &folder);
// Removes the temporaries left beside file (the file its links name) by replacements whose runs are
// gone; a live run's is kept.
void removeDeadTemporariesBeside(const QString &file);

// Writes data to a temporary file beside path (through its links), syncs it and renames it over
// the file, keeping its mode, owner and group where allowed, ACL and extended attributes. False
// when any step fails: the old file untouched, unless only the folder's sync after the rename failed
// (*inPlace, when given, then true: the new contents are there, but a power cut may undo them).
bool replaceFile(const QString &path, const QByteArray &data, bool *inPlace = nullptr);

}  // namespace safefile
