#include "platform/registry/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringDecoder>

#include <cerrno>
#include <limits>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// File format, one tree a file, UTF-8:
//   ; comment
//   [SOFTWARE\Brelt\EDI\Nalo5\Settings]
//   "MainLeft"=sz:"1000"
//   "Count"=dword:300
//   "Blob"=hex:01ff
// Names and texts are quoted with \\ \" \n \r \t and \uXXXX for other control characters.
// Key paths and value names keep the case they were first written with and are looked up
// case-insensitively, as the registry does.

namespace registry {
namespace {

struct Entry {
    QString name;
    RawValue value;
};

struct Key {
    QString path;
    QMap<QString, Entry> values;   // by case-folded name
};

using Tree = QMap<QString, Key>;   // by case-folded path

QString fold(const QString &s) { return s.toCaseFolded(); }

// Splits at backslashes and drops empty parts, so "A\\B\" and "A\B" name the same key.
QString normalizeKey(const QString &subkey)
{
    const QStringList parts = subkey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool hasControlChar(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString quote(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted string at line[pos]; pos ends after the closing quote. False on any malformation.
bool unquote(const QString &line, qsizetype &pos, QString &out)
{
    out.clear();
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == QLatin1Char('"'))
            return true;
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u': {
            if (pos + 4 > line.size())
                return false;
            bool ok = false;
            const uint code = line.mid(pos, 4).toUInt(&ok, 16);
            if (!ok)
                return false;
            out += QChar(char16_t(code));
            pos += 4;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

QString typeTag(ValueType t)
{
    switch (t) {
    case ValueType::Text: return QStringLiteral("sz");
    case ValueType::Dword: return QStringLiteral("dword");
    case ValueType::Binary: return QStringLiteral("hex");
    }
    return QString();
}

bool parseValueLine(const QString &line, Entry &entry)
{
    qsizetype pos = 0;
    if (!unquote(line, pos, entry.name))
        return false;
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    ++pos;
    const qsizetype colon = line.indexOf(QLatin1Char(':'), pos);
    if (colon < 0)
        return false;
    const QString tag = line.mid(pos, colon - pos);
    pos = colon + 1;
    RawValue &v = entry.value;
    if (tag == QLatin1String("sz")) {
        v.type = ValueType::Text;
        return unquote(line, pos, v.text) && pos == line.size();
    }
    if (tag == QLatin1String("dword")) {
        bool ok = false;
        const qlonglong n = line.mid(pos).toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return false;
        v.type = ValueType::Dword;
        v.dword = qint32(n);
        return true;
    }
    if (tag == QLatin1String("hex")) {
        const QString digits = line.mid(pos);
        if (digits.size() % 2 != 0)
            return false;
        for (QChar c : digits)
            if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
                return false;
        v.type = ValueType::Binary;
        v.binary = QByteArray::fromHex(digits.toLatin1());
        return true;
    }
    return false;
}

// Parses a whole tree. False when the text is not a tree this code wrote (or could have written).
bool parseTree(const QByteArray &bytes, Tree &tree)
{
    tree.clear();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    Key *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = normalizeKey(line.mid(1, line.size() - 2));
            Key &k = tree[fold(path)];
            if (k.path.isEmpty())
                k.path = path;
            current = &k;
            continue;
        }
        Entry entry;
        if (!current || !line.startsWith(QLatin1Char('"')) || !parseValueLine(line, entry))
            return false;
        current->values.insert(fold(entry.name), entry);
    }
    return true;
}

QByteArray writeTree(const Tree &tree)
{
    QString out = QStringLiteral("; Nalo5 settings tree: [key] then \"name\"=type:data. Written whole by the program.\n");
    for (const Key &k : tree) {
        if (k.values.isEmpty())
            continue;
        out += QLatin1Char('[') + k.path + QLatin1String("]\n");
        for (const Entry &e : k.values) {
            out += quote(e.name) + QLatin1Char('=') + typeTag(e.value.type) + QLatin1Char(':');
            switch (e.value.type) {
            case ValueType::Text: out += quote(e.value.text); break;
            case ValueType::Dword: out += QString::number(e.value.dword); break;
            case ValueType::Binary: out += QString::fromLatin1(e.value.binary.toHex()); break;
            }
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

// A missing, unreadable or corrupt file is an empty tree.
Tree readTree(const QString &path)
{
    Tree tree;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return tree;
    if (!parseTree(f.readAll(), tree))
        tree.clear();
    return tree;
}

bool machineReadOnlyMarker()
{
    const QByteArray v = qgetenv("NALO5_MACHINE_REGISTRY_READONLY").trimmed();
    return !v.isEmpty() && v != "0";
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Holds an exclusive lock on the side file "<tree>.lock" for its lifetime.
class TreeLock {
public:
    explicit TreeLock(const QString &treeFile)
    {
        const QByteArray lockPath = QFile::encodeName(treeFile + QStringLiteral(".lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            m_fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TreeLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);   // closing releases the lock
    }
    bool held() const { return m_fd >= 0; }
private:
    int m_fd = -1;
};

// Replaces the file by writing a temporary file beside it, syncing it and renaming it over the old one.
bool replaceFile(const QString &path, const QByteArray &data)
{
    const QFileInfo info(path);
    const QByteArray tmpl = QFile::encodeName(info.absoluteFilePath() + QStringLiteral(".tmp-XXXXXX"));
    std::string name(tmpl.constData(), size_t(tmpl.size()));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Keep the old file's permissions (a machine tree stays readable by every user).
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(name.c_str(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(name.c_str());
        return false;
    }
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Re-reads the tree under the lock, applies the change and writes it back whole.
template <typename Change>
bool modifyTree(Hive hive, Change change)
{
    if (hive == Hive::LocalMachine && machineReadOnlyMarker())
        return false;
    const QString path = treePath(hive);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // A tree file that the file system marks read-only is not replaced behind its back.
    if (info.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return false;
    TreeLock lock(path);
    if (!lock.held())
        return false;
    Tree tree = readTree(path);
    if (!change(tree))
        return false;
    return replaceFile(path, writeTree(tree));
}

bool setRaw(Hive hive, const QString &subkey, const QString &name, const RawValue &value)
{
    const QString path = normalizeKey(subkey);
    if (hasControlChar(path))
        return false;
    return modifyTree(hive, [&](Tree &tree) {
        Key &k = tree[fold(path)];
        if (k.path.isEmpty())
            k.path = path;
        Entry &e = k.values[fold(name)];
        if (e.name.isEmpty())
            e.name = name;
        e.value = value;
        return true;
    });
}

}  // namespace

std::optional<RawValue> queryRaw(Hive hive, const QString &subkey, const QString &name)
{
    const Tree tree = readTree(treePath(hive));
    const auto k = tree.constFind(fold(normalizeKey(subkey)));
    if (k == tree.constEnd())
        return std::nullopt;
    const auto v = k->values.constFind(fold(name));
    if (v == k->values.constEnd())
        return std::nullopt;
    return v->value;
}

std::optional<QString> query(Hive hive, const QString &subkey, const QString &name)
{
    const std::optional<RawValue> v = queryRaw(hive, subkey, name);
    if (!v)
        return std::nullopt;
    switch (v->type) {
    case ValueType::Text: return v->text;
    case ValueType::Dword: return QString::number(v->dword);
    case ValueType::Binary: return QString(QLatin1String(""));
    }
    return std::nullopt;
}

bool set(Hive hive, const QString &subkey, const QString &name, const QString &value)
{
    RawValue v;
    v.type = ValueType::Text;
    v.text = value.isNull() ? QString(QLatin1String("")) : value;
    return setRaw(hive, subkey, name, v);
}

bool setDword(Hive hive, const QString &subkey, const QString &name, qint32 value)
{
    RawValue v;
    v.type = ValueType::Dword;
    v.dword = value;
    return setRaw(hive, subkey, name, v);
}

bool setBinary(Hive hive, const QString &subkey, const QString &name, const QByteArray &value)
{
    RawValue v;
    v.type = ValueType::Binary;
    v.binary = value;
    return setRaw(hive, subkey, name, v);
}

bool remove(Hive hive, const QString &subkey, const QString &name)
{
    const QString path = fold(normalizeKey(subkey));
    const QString folded = fold(name);
    {
        const Tree tree = readTree(treePath(hive));
        const auto k = tree.constFind(path);
        if (k == tree.constEnd() || !k->values.contains(folded))
            return true;
    }
    return modifyTree(hive, [&](Tree &tree) {
        auto k = tree.find(path);
        if (k != tree.end())
            k->values.remove(folded);
        return true;
    });
}

QString treePath(Hive hive)
{
    if (hive == Hive::CurrentUser) {
        const QString env = qEnvironmentVariable("NALO5_USER_REGISTRY");
        if (!env.isEmpty())
            return env;
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        return config + QStringLiteral("/Nalo5/registry.ini");
    }
    const QString env = qEnvironmentVariable("NALO5_MACHINE_REGISTRY");
    if (!env.isEmpty())
        return env;
    return programFolder() + QStringLiteral("/machine-registry.ini");
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe).absolutePath();
}

}  // namespace registry
