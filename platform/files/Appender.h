#pragma once
// Appending to a file under its lock, with a record of the run that lets the next run repair what a
// killed one left.
#include <QByteArray>
#include <QList>
#include <QString>

namespace safefile {

// Appending to a file under its lock, with a journal. No method throws; the destructor of an
// append not committed cuts the file back to its old length.
class Appender {
public:
    enum class Opened { Done, Failed, Busy };   // Busy: another run held the lock all the wait
    Appender() = default;
    ~Appender();
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    // Opens the file path names (through its links; made with the umask's mode when missing),
    // waits at most waitMs for its lock, repairs what a killed run left and writes the journal.
    Opened open(const QString &path, int waitMs);
    bool write(const QByteArray &bytes);   // errno set on failure
    // Syncs the new bytes and removes the journal; false (the file cut back) when that fails.
    bool commit();
    // Cuts the file back to its old length and removes the journal.
    void rollBack();
    // The files open() cut back to the length a killed run's journal held: this one, and others
    // of its folder whose runs died.
    struct Repair {
        QByteArray file;
        qint64 length;
    };
    QList<Repair> repaired() const { return m_repaired; }
    QByteArray target() const { return m_target; }

private:
    bool flushBuffer();
    bool writeJournal();
    void repair();
    void release();
    QByteArray m_target;
    QByteArray m_journal;
    QByteArray m_buffer;
    int m_fd = -1;
    qint64 m_oldLength = 0;
    QList<Repair> m_repaired;
};

}  // namespace safefile
