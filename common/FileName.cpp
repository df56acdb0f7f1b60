/*
 * Converts file names between bytes and QString without losing bytes that are not UTF-8, opens and
 * measures files by such names, and tells whether a path leads to a database file. A byte that is
 * not valid UTF-8 travels as a lone low surrogate, which encodeName turns back into the byte
 * before a system call. LinkWalk resolves a name part by part through a held folder descriptor,
 * and place() then joins the folder reached and the last part. isDatabaseFile compares such places
 * as well as file identities.
 */
#include "FileName.h"
#include <QList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filenames {

namespace {

constexpr char16_t RawByteBase = 0xDC00;   // U+DC80 .. U+DCFF: the bytes 0x80 .. 0xFF

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none.
int utf8Length(const unsigned char *p, qsizetype n)
{
    const unsigned char b = p[0];
    int len = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 AF gives 0x2F, below the
    // 0x800 minimum for three bytes. ED B2 80 would give U+DC80, the unit that stands for raw byte
    // 0x80, so its three bytes are kept raw instead and the two can't be confused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isRawByte(QChar c) { return c.unicode() >= RawByteBase + 0x80 && c.unicode() <= RawByteBase + 0xFF; }

}  // namespace

QString decodeName(const QByteArray &bytes)
{
    QString name;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype run = 0;   // start of the pending valid run
    qsizetype i = 0;
    // Valid sequences only extend the pending run; a bad byte flushes the run and is added alone.
    // Bytes 61 FF 62 become "a", U+DCFF, "b", which encodeName turns back into the same three
    // bytes.
    while (i < n) {
        const int len = utf8Length(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + run, i - run);
        name += QChar(char16_t(RawByteBase + p[i]));
        run = ++i;
    }
    name += QString::fromUtf8(bytes.constData() + run, n - run);
    return name;
}

QByteArray encodeName(const QString &name)
{
    if (!hasRawBytes(name))
        return QFile::encodeName(name);
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A unit in the raw range after a high surrogate is the second half of an ordinary
        // character: U+1F480 is the pair D83D DC80, and its DC80 is no raw byte. hasRawBytes makes
        // the same exception, and the two must agree.
        if (!isRawByte(name[i]) || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        bytes += QStringView(name).mid(run, i - run).toUtf8();
        bytes += char(name[i].unicode() - RawByteBase);
        run = i + 1;
    }
    bytes += QStringView(name).mid(run).toUtf8();
    return bytes;
}

bool hasRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isRawByte(name[i]) && !(i > 0 && name[i - 1].isHighSurrogate()))
            return true;
    return false;
}

// Links are followed, so the size is that of the file at their end. An empty path, a failed stat,
// a folder or a device gives nullopt, while an empty file gives 0.
std::optional<qint64> regularFileSize(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

// A name without raw bytes goes straight to QFile. Otherwise the file is opened here by its exact
// bytes and the descriptor handed over, with the Qt mode translated into open flags.
bool openFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    file.setFileName(path);
    if (!hasRawBytes(path))
        return file.open(mode);
    int flags = O_CLOEXEC;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags |= O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly)
        flags |= O_WRONLY | O_CREAT;
    else
        flags |= O_RDONLY;
    // As QFile: writing alone empties the file unless it appends, reads too or makes a new file only.
    if ((mode & QIODevice::Truncate)
        || ((mode & QIODevice::WriteOnly) && !(mode & (QIODevice::ReadOnly | QIODevice::Append | QIODevice::NewOnly))))
        flags |= O_TRUNC;
    if (mode & QIODevice::NewOnly)
        flags |= O_CREAT | O_EXCL;
    // Has to come after the steps that add O_CREAT, since it takes that flag away again.
    if (mode & QIODevice::ExistingOnly)
        flags &= ~O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    const int fd = ::open(encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return false;
    // AutoCloseHandle makes the QFile own the descriptor, so closing the QFile closes it; only a
    // refused descriptor is closed here.
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);   // the QFile did not take it
    return false;
}

bool isTrustedLinkOwner(uint uid)
{
    return uid == 0 || uid == uint(::geteuid());
}

LinkWalk::~LinkWalk()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

QByteArray LinkWalk::place() const
{
    if (m_last == ".")
        return m_folderPath;
    return m_folderPath == "/" ? "/" + m_last : m_folderPath + '/' + m_last;
}

// Returns true with m_folder open on the folder reached and m_last naming the part inside it, or
// "." for the folder itself. On failure no folder stays open and errno tells why. An object can
// walk again, as the state of the walk before is dropped first.
bool LinkWalk::walk(const QByteArray &name)
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    m_foreignLink = false;
    m_last.clear();
    const auto fail = [&](int error) {
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = -1;
        // Set after the close, which may change errno itself.
        errno = error;
        return false;
    };
    if (name.isEmpty())
        return fail(ENOENT);
    const auto startAt = [&](bool root) {
        if (m_folder >= 0)
            ::close(m_folder);
        if (root) {
            m_folderPath = "/";
        } else {
            char here[PATH_MAX];
            if (!::getcwd(here, sizeof here))
                return false;
            m_folderPath = here;
        }
        m_folder = ::open(m_folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return m_folder >= 0;
    };
    if (!startAt(name.startsWith('/')))
        return fail(errno);
    // The parts still to walk, the next first.
    QList<QByteArray> parts;
    // Puts the parts of a path before those still waiting. "a/b/" gives a, b, an empty part and
    // ".", so b is not the last part and has to be a folder.
    const auto push = [&](const QByteArray &path) {
        QList<QByteArray> more = path.split('/');
        if (path.endsWith('/'))
            more.append(".");   // a name that ends in a folder
        parts = more + parts;
    };
    push(name);
    int links = 0;
    while (!parts.isEmpty()) {
        const QByteArray part = parts.takeFirst();
        const bool last = parts.isEmpty();
        if (part.isEmpty() || (part == "." && !last))
            continue;
        if (part == "." || part == "..") {
            if (part == "..") {
                const int up = ::openat(m_folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (up < 0)
                    return fail(errno);
                ::close(m_folder);
                m_folder = up;
                // The text follows the descriptor upwards: "/a/b" becomes "/a", and "/a" or "/"
                // becomes "/". Cutting the text works because links are replaced by their targets
                // and never stand in m_folderPath.
                const qsizetype slash = m_folderPath.lastIndexOf('/');
                m_folderPath = slash <= 0 ? QByteArray("/") : m_folderPath.left(slash);
            }
            if (last)
                m_last = ".";
            continue;
        }
        struct stat st {};
        if (::fstatat(m_folder, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last part may be missing, so a file about to be created has a place too; a
            // missing folder before it fails.
            if (errno == ENOENT && last) {   // a name not there yet
                m_last = part;
                return true;
            }
            return fail(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            // The link itself is held while its owner is looked at and its target read, so that a
            // link put in its place between the two is never the one followed.
            const int link = ::openat(m_folder, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (link < 0)
                return fail(errno);
            QByteArray target(PATH_MAX, '\0');
            const bool held = ::fstat(link, &st) == 0;
            // The empty name makes readlinkat read the link that the descriptor itself holds.
            const ssize_t n = held && S_ISLNK(st.st_mode) ? ::readlinkat(link, "", target.data(), size_t(target.size())) : -1;
            const int why = errno;
            ::close(link);
            if (!held)
                return fail(why);
            if (!S_ISLNK(st.st_mode)) {   // no link any more since the look above: looked at again
                // Counted like a followed link, so an entry that keeps changing can't hold the
                // loop forever.
                if (++links > 40)
                    return fail(ELOOP);
                parts.prepend(part);
                continue;
            }
            // A link owned by neither root nor the effective user is not followed. Within the path
            // it ends the walk with ELOOP; as the last part it becomes the place itself, and
            // m_foreignLink reports it.
            if (!isTrustedLinkOwner(st.st_uid)) {
                if (!last)
                    return fail(ELOOP);
                m_last = part;
                m_foreignLink = true;
                return true;
            }
            if (++links > 40)
                return fail(ELOOP);
            // A target that fills the whole buffer may have been cut short, so it counts as too
            // long.
            if (n <= 0 || n >= target.size())
                return fail(n < 0 ? errno : ENAMETOOLONG);
            target.truncate(n);
            // A relative target goes on from m_folder, still the folder that holds the link; an
            // absolute one starts again at the root. With "x" left to walk, a link to "v2/data"
            // leaves v2, data, x.
            if (target.startsWith('/') && !startAt(true))
                return fail(errno);
            push(target);
            if (!last)
                continue;
            // The link was the last part: what it names is now the last part (or its folders).
            continue;
        }
        if (last) {
            m_last = part;
            return true;
        }
        if (!S_ISDIR(st.st_mode))
            return fail(ENOTDIR);
        // O_NOFOLLOW makes the open fail if a link has replaced the folder since fstatat looked at
        // it.
        const int down = ::openat(m_folder, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (down < 0)
            return fail(errno);
        ::close(m_folder);
        m_folder = down;
        m_folderPath = (m_folderPath == "/" ? QByteArray() : m_folderPath) + '/' + part;
    }
    m_last = ".";
    return true;
}

namespace {

// The place a name stands for, as bytes: walked as LinkWalk walks it. Empty when the folder
// does not exist (or the name cannot be walked).
QByteArray resolvedPlace(const QByteArray &name)
{
    LinkWalk walk;
    return walk.walk(name) ? walk.place() : QByteArray();
}

}  // namespace

bool isDatabaseFile(const QString &path, const QString &databasePath)
{
    if (path.isEmpty() || databasePath.isEmpty())
        return false;
    const QByteArray name = encodeName(path);
    struct stat target {};
    const bool exists = ::stat(name.constData(), &target) == 0;
    const QByteArray place = resolvedPlace(name);
    // The database itself and the companion files SQLite keeps beside it under these suffixes.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray companion = encodeName(databasePath) + suffix;
        struct stat st {};
        // Device and inode match the same file under another name, such as a hard link, but need
        // both files to exist.
        if (exists && ::stat(companion.constData(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
        // Comparing places also catches a file not there yet, such as a "-wal" still to be
        // created. An empty place means the walk failed; without the check, two failed walks would
        // count as equal.
        if (!place.isEmpty() && place == resolvedPlace(companion))
            return true;
    }
    return false;
}

}  // namespace filenames
