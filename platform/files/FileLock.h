#pragma once
// The lock writers of a settings file hold while they read, change and replace it.
#include <QString>

namespace safefile {

// Holds the exclusive lock on "<file>.lock" (beside the file its links name) for its lifetime.
class FileLock {
public:
    explicit FileLock(const QString &file);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // False with errno set to why (ELOOP: the name is a link another account placed).
    bool held() const { return m_fd >= 0; }
private:
    int m_fd = -1;
};

}  // namespace safefile
