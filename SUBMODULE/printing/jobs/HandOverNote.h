#pragma once
// A print job whose hand-over to the print server has begun and that is not yet recorded nor told
// as failed is noted in the clerk's own state folder (safefile::clerkStateFolder(), in "printing"):
// its queue, its number and mark on the server, the moment of its hand-over and the rows it prints.
// The note is written whole (a temporary synced and renamed into place) before the job's document
// goes over, locked while its run lives, and removed once the job is recorded or told as failed.
// A note whose lock is free was left by a run that was killed or whose computer went off: the next
// print run of the clerk finds it (stoppedHandOvers), asks the server about its job and tells the
// clerk which rows may have printed without a print log.
// Each note carries a mark of its own (a random identity), which the job's record writes into the
// database (T_PrintedJob) in the same transaction as the job's history: a left note's job was
// recorded exactly when its mark is there. Once recorded, the note is retired (renamed to its
// retired name, synced), its mark deleted, then the retired note removed; a retired note a killed
// run left tells the next run which mark to delete (retiredHandOvers).
#include "platform/printers/Printers.h"
#include <QString>
#include <memory>
#include <vector>

namespace Jorv_Printing {

// One print of a noted job: its form (as T_PrintedLog's PrintForm), its row, and the row's key as
// the clerk knows it.
struct NotedPrint {
    qint32 PrintForm = 0;
    qint32 IDData = 0;
    QString key;
};

class HandOverNote {
public:
    HandOverNote() = default;
    ~HandOverNote();   // lets the note's lock go; the note stays unless removed
    HandOverNote(const HandOverNote &) = delete;
    HandOverNote &operator=(const HandOverNote &) = delete;

    // Notes the job and its prints (each form of a row once) with the moment given
    // ("yyyy-MM-dd HH:mm:ss", as the history writes it) and a new mark; empty when the note is in
    // place and synced, else why not in the clerk's words (the file and the system's reason).
    QString write(const printers::ServerJobMark &job, const std::vector<NotedPrint> &prints, const QString &moment);
    // Removes the note (the job was told as failed, or its mark is deleted).
    void remove();
    // Renames the note to its retired name and syncs its folder, before the job's mark is deleted
    // from the database: false (errno set) where it could not, and the note stays a note.
    bool retire();

    // What the note holds.
    const printers::ServerJobMark &job() const { return m_job; }
    const std::vector<NotedPrint> &prints() const { return m_prints; }
    const QString &moment() const { return m_moment; }
    // The mark the job's record writes (T_PrintedJob.Mark); empty in a note an earlier version of
    // the program wrote, whose record wrote none.
    const QString &mark() const { return m_mark; }

private:
    friend std::vector<std::unique_ptr<HandOverNote>> stoppedHandOvers();
    friend std::vector<std::unique_ptr<HandOverNote>> retiredHandOvers();
    static std::vector<std::unique_ptr<HandOverNote>> leftFiles(const QString &pattern);
    QString m_path;
    int m_lock = -1;
    printers::ServerJobMark m_job;
    std::vector<NotedPrint> m_prints;
    QString m_moment;
    QString m_mark;
};

// The notes that runs of this clerk left and no live run holds, oldest first, each locked by this
// process until removed or dropped. A note that cannot be read is removed; the temporaries of a
// note whose writing was cut off are removed.
std::vector<std::unique_ptr<HandOverNote>> stoppedHandOvers();
// The retired notes (of recorded jobs) that runs of this clerk left and no live run holds, each
// locked by this process until removed or dropped: their marks are to be deleted, then each removed.
std::vector<std::unique_ptr<HandOverNote>> retiredHandOvers();

}  // namespace Jorv_Printing
