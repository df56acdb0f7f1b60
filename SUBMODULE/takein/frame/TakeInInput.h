#pragma once
// The files of a take-in besides the database: the work file that keeps the lines not taken in, the
// checks of a file named for taking in, and the replacement of the input by the work file's lines.
//
// Each run has a work file of its own, "_TakeIn.wrk." and six letters in the program folder, made
// new (never an existing file), read back through the descriptor the run holds and removed by the
// run that made it: two programs sharing a program folder never mix their lines.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace Jorv_GetData {

// The text this system shows for a failure of the file system (errno), in its own words.
QString systemErrorText(int error);

// True when the name, or the name of the file its links lead to, is a work file's ("_TakeIn.wrk",
// or that name and a suffix of a run), or the file is one of the work files in programFolder by
// device and inode (another name of it). Opens nothing.
bool isWorkFile(const QString &path, const QString &programFolder);

// Why a file named for taking in is not taken in, empty when it may be: the database's own files
// (only the database engine may open them; compared by device and inode) and work files. Opens nothing.
QString refusalOfInput(const QString &path, const QString &programFolder);

// A run's own work file. Nothing is made until create().
class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;

    // Makes a new work file in folder, exclusively; false (and errno set) when none can be made.
    bool create(const QString &folder);
    QString path() const { return m_path; }
    QFile &file() { return m_file; }
    // The buffer written out to the file; false when any write failed (file().errorString() says why).
    bool flush();
    // The bytes written so far (through file()).
    qint64 length() const { return m_file.pos(); }
    // Closes and removes the file (its lines are no longer needed).
    void remove();
    // Closes the file and leaves it for the clerk (it holds lines that are nowhere else).
    void keep();
    int handle() const { return m_file.handle(); }

private:
    QFile m_file;
    QString m_path;
    bool m_made = false;
};

// The outcome of replacing an input by the lines of its work file.
struct Replacement {
    enum class Way { Renamed, InPlace };
    Way way = Way::Renamed;
    QString failure;             // empty: the input holds exactly the work file's lines
    bool inputChanged = false;   // with a failure: the input was cut in the copy; the lines are in the work file
    bool ok() const { return failure.isEmpty(); }
};

// Replaces the file at path (its name as filenames::decodeName holds it) by the `length` bytes of
// the work file open on workFd, for a name of any bytes alike:
// - only where the clerk may write the file itself (a read-only input is kept);
// - only when the work file gives back exactly `length` bytes (a short read replaces nothing);
// - keeping what the input is: where a new file renamed over it would keep its owner, group, mode,
//   its single name and the folder allows it, that way (the input is either as it was or whole);
//   otherwise (another owner or group, hard links, a symbolic link, a folder that forbids the
//   rename, a name too long for a file beside it) rewritten in place through the file itself,
//   following its link, from the work file synced first, then synced and read back; should that
//   copy break off, inputChanged tells that the work file alone holds the lines.
Replacement replaceInputFile(const QString &path, int workFd, qint64 length);

}  // namespace Jorv_GetData
