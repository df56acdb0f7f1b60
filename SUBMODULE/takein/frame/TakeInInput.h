#pragma once
// The files of a take-in besides the database: the work file that keeps the lines not taken in, the
// checks of a file named for taking in, and the replacement of the input by the work file's lines.
//
// Each run has a work file of its own, "_TakeIn.wrk.", six letters and ".run" in the program
// folder, made new (never an existing file), locked while its run lives, read back through the
// descriptor the run holds and removed by the run that made it: two programs sharing a program
// folder never mix their lines. Before an input is rewritten in place, its work file records the
// input and the copy, so that a later run finds a copy its killed run left unfinished and completes it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Jorv_GetData {

// The text this system shows for a failure of the file system (errno), in its own words.
QString systemErrorText(int error);

// True when the name, or the name of the file its links lead to, is a work file's ("_TakeIn.wrk",
// or that name and a suffix of a run), or the file is one of the work files in programFolder by
// device and inode (another name of it). Opens nothing.
bool isWorkFile(const QString &path, const QString &programFolder);

// Why a file named for taking in is not taken in, empty when it may be: the database's own files
// (only the database engine may open them; compared by device and inode), work files, and what is
// no file of data (a folder, a named pipe, a device, a socket). Opens nothing.
QString refusalOfInput(const QString &path, const QString &programFolder);

// True when something of any kind is at path (its links followed). Opens nothing.
bool inputExists(const QString &path);

// A run's own work file. Nothing is made until create().
class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;

    // Makes a new work file in folder, exclusively, and locks it for this run; false (and errno set)
    // when none can be made.
    bool create(const QString &folder);
    QString path() const { return m_path; }
    // One line and its CR LF, buffered; false when a write failed (error() says why).
    bool writeLine(const QByteArray &line);
    // The buffer written out to the file; false when any write failed (error() says why).
    bool flush();
    // The errno of the first failed write, 0 while none failed.
    int error() const { return m_error; }
    // The bytes of lines written so far.
    qint64 length() const { return m_length; }
    // Closes and removes the file (its lines are no longer needed).
    void remove();
    // Closes the file and leaves its lines for the clerk (they are nowhere else), under a name that
    // no later run takes for a killed run's work file; that name.
    QString keep();
    int handle() const { return m_fd; }

private:
    int m_fd = -1;
    QString m_path;
    QByteArray m_buffer;
    qint64 m_length = 0;
    int m_error = 0;
};

// The work files that runs killed meanwhile left in programFolder (those whose run still lives are
// locked and never touched): a copy over an input that was cut off is completed (the input then
// holds exactly its run's lines not taken in, and what was appended to it since); a work file whose
// input is no longer the file it was is kept for the clerk; every other is removed (its lines are
// still in its input). The texts tell the clerk where lines were kept, one for each such file.
QStringList repairLeftWorkFiles(const QString &programFolder);

// What the run read of its input: the file open since the first read, and how much of it.
struct InputAsRead {
    int fd = -1;
    qint64 length = 0;       // the bytes read
    quint64 device = 0, inode = 0;
    qint64 changeSec = 0, changeNsec = 0;   // its change time after the last read
    // Taken from the open input after its last read.
    static std::optional<InputAsRead> of(int fd, qint64 length);
};

// The outcome of replacing an input by the lines of its work file.
struct Replacement {
    enum class Way { Renamed, InPlace };
    Way way = Way::Renamed;
    QString failure;             // empty: the input holds exactly the work file's lines
    bool inputChanged = false;   // with a failure: the input was cut in the copy; the lines are in the work file
    // Another program changed the input after the run's last read: renamed another file over it or
    // removed it (Replaced), or wrote it shorter or over (Rewritten). It is left as it is.
    enum class Found { AsRead, Replaced, Rewritten };
    Found found = Found::AsRead;
    qint64 appended = 0;   // bytes appended after the last read, kept behind the lines
    bool ok() const { return failure.isEmpty() && found == Found::AsRead; }
};

// Test seams, empty in the program: after the run's last read of its input, before the input is
// compared and replaced; around the copy over an input rewritten in place (before it: done false).
struct TakeInSeams {
    static std::function<void()> &afterLastRead();
    static std::function<void(const QByteArray &name, const QByteArray &lines, bool done)> &inPlaceCopy();
};

// Replaces the file at path (its name as filenames::decodeName holds it) by the `length` bytes of
// the work file open on workFd, for a name of any bytes alike:
// - with read: only while the path still names the file read (device, inode), no shorter than read
//   and unchanged when as long (its change time); bytes appended after the last read are kept behind
//   the lines; otherwise it is left as it is (found);
// - only where the clerk may write the file itself (a read-only input is kept);
// - only when the work file gives back exactly `length` bytes (a short read replaces nothing);
// - keeping what the input is: where a new file renamed over it would keep its owner, group, mode,
//   its single name and the folder allows it, that way (the input is either as it was or whole);
//   otherwise (another owner or group, hard links, a symbolic link, a folder that forbids the
//   rename, a name too long for a file beside it) rewritten in place through the file itself,
//   following its link, from the work file synced first, then synced and read back; should that
//   copy break off, inputChanged tells that the work file alone holds the lines.
Replacement replaceInputFile(const QString &path, int workFd, qint64 length, const InputAsRead *read = nullptr);

}  // namespace Jorv_GetData
