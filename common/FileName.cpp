#include "FileName.h"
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
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isRawByte(QChar c) { return c.unicode() >= RawByteBase + 0x80 && c.unicode() <= RawByteBase + 0xFF; }

// The place a name stands for, as bytes: symbolic links followed (also a dangling last one), the
// folder resolved by the kernel, so "lnk/.." means what the file system means by it. Empty when the
// folder does not exist.
QByteArray resolvedPlace(QByteArray name)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), target.size());
        if (n <= 0)
            break;
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = name.lastIndexOf('/');
            target = (slash < 0 ? QByteArray() : name.left(slash + 1)) + target;
        }
        name = target;
    }
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : (slash == 0 ? QByteArrayLiteral("/") : name.left(slash));
    const QByteArray last = name.mid(slash + 1);
    char real[PATH_MAX];
    if (!::realpath(folder.constData(), real))
        return {};
    if (last.isEmpty() || last == "." || last == "..") {
        const QByteArray whole = folder + '/' + last;
        return ::realpath(whole.constData(), real) ? QByteArray(real) : QByteArray();
    }
    QByteArray place(real);
    if (!place.endsWith('/'))
        place += '/';
    return place + last;
}

}  // namespace

QString decodeName(const QByteArray &bytes)
{
    QString name;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype run = 0;   // start of the pending valid run
    qsizetype i = 0;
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

std::optional<qint64> regularFileSize(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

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
    if (mode & QIODevice::ExistingOnly)
        flags &= ~O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    const int fd = ::open(encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);   // the QFile did not take it
    return false;
}

bool isDatabaseFile(const QString &path, const QString &databasePath)
{
    if (path.isEmpty() || databasePath.isEmpty())
        return false;
    const QByteArray name = encodeName(path);
    struct stat target {};
    const bool exists = ::stat(name.constData(), &target) == 0;
    const QByteArray place = resolvedPlace(name);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray companion = encodeName(databasePath) + suffix;
        struct stat st {};
        if (exists && ::stat(companion.constData(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
        if (!place.isEmpty() && place == resolvedPlace(companion))
            return true;
    }
    return false;
}

}  // namespace filenames
