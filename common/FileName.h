#pragma once
// File names as the system gives them: bytes. A name that is not UTF-8 (a Shift-JIS name copied from
// a Windows share) has no QString that Qt's file classes turn back into its bytes, so such a name is
// held with each byte that is not part of valid UTF-8 as one lone low surrogate (U+DC80 + the byte),
// which no real name contains; encodeName gives the very bytes back. The helpers below reach the file
// through those bytes; for a UTF-8 name they do what Qt's own classes do.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace filenames {

// The name of the bytes given, losing none of them.
QString decodeName(const QByteArray &bytes);
// The bytes of a name made by decodeName (any other name: its UTF-8, as QFile::encodeName).
QByteArray encodeName(const QString &name);
// True when the name holds bytes that Qt's file classes cannot reach.
bool hasRawBytes(const QString &name);

// The size of the regular file at path; nothing when there is none (missing, a folder, ...).
std::optional<qint64> regularFileSize(const QString &path);
// Opens file on path (its name is set to path). False when it cannot be opened.
bool openFile(QFile &file, const QString &path, QIODevice::OpenMode mode);

// Where a name leads, walked one part at a time from a folder descriptor: a symbolic link is
// followed only when it belongs to this account or to root (a link another account placed, as in
// a shared folder, is never followed: a folder on the way that is such a link ends the walk with
// ELOOP; a last part that is one is where the walk stops). The one walk every file the program
// writes by a name of its own or a clerk's goes through: opening at folder() the last() part with
// O_NOFOLLOW reaches the file without looking its name up a second time.
class LinkWalk {
public:
    LinkWalk() = default;
    ~LinkWalk();
    LinkWalk(const LinkWalk &) = delete;
    LinkWalk &operator=(const LinkWalk &) = delete;
    // False with errno set: a folder on the way missing (ENOENT) or no folder (ENOTDIR), a loop or
    // a folder that is another account's link (ELOOP).
    bool walk(const QByteArray &name);
    // A descriptor (O_PATH) of the folder the name ends in, its absolute path as the walk found it
    // (every link followed), and the last part there: missing, a file or folder, or a link the
    // walk did not follow (foreignLink()); "." when the name ends in a folder.
    int folder() const { return m_folder; }
    QByteArray folderPath() const { return m_folderPath; }
    QByteArray last() const { return m_last; }
    bool foreignLink() const { return m_foreignLink; }
    // The absolute place: the folder's path and the last part.
    QByteArray place() const;
private:
    int m_folder = -1;
    QByteArray m_folderPath;
    QByteArray m_last;
    bool m_foreignLink = false;
};
// Whether a link owned by uid is followed: this account's and root's are.
bool isTrustedLinkOwner(uint uid);

// True when path names the database file databasePath or one of its companion files (-wal, -shm,
// -journal): the same file by device and inode once every link is followed, or, for a name with no
// file behind it yet, the same place once links and ".." are resolved (as LinkWalk does). Opens neither file: on Linux,
// closing any descriptor of the database's files drops the locks the database engine holds on them.
bool isDatabaseFile(const QString &path, const QString &databasePath);

}  // namespace filenames
