#include "platform/registry/RegistryStore.h"
#include "platform/registry/WriteFailures.h"
#include "platform/registry/FileReplace.h"
#include "common/FileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <cctype>
#include <ctime>
#include <dirent.h>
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
    QList<QByteArray> unreadable;  // lines under this key that do not parse, kept as found
};

struct Tree {
    QMap<QString, Key> keys;       // by case-folded path
    QList<QByteArray> loose;       // unreadable lines before the first key
    bool damaged() const
    {
        if (!loose.isEmpty())
            return true;
        for (const Key &k : keys)
            if (!k.unreadable.isEmpty())
                return true;
        return false;
    }
};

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

// Parses a tree line by line. A line that does not parse (bad text encoding, a value before any key,
// a malformed value, a line cut short) is kept as found, so the next write puts it back.
void parseTree(const QByteArray &bytes, Tree &tree)
{
    tree = Tree();
    Key *current = nullptr;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty() && i == lines.size() - 1)
            break;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(raw);
        const bool decoded = !decoder.hasError();
        if (decoded && (line.isEmpty() || line.startsWith(QLatin1Char(';'))))
            continue;
        if (decoded && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = normalizeKey(line.mid(1, line.size() - 2));
            Key &k = tree.keys[fold(path)];
            if (k.path.isEmpty())
                k.path = path;
            current = &k;
            continue;
        }
        Entry entry;
        if (decoded && current && line.startsWith(QLatin1Char('"')) && parseValueLine(line, entry)) {
            current->values.insert(fold(entry.name), entry);
            continue;
        }
        (current ? current->unreadable : tree.loose).append(raw);
    }
}

QByteArray writeTree(const Tree &tree)
{
    QByteArray bytes("; Nalo5 settings tree: [key] then \"name\"=type:data. Written whole by the program.\n");
    for (const QByteArray &line : tree.loose)
        bytes += line + '\n';
    for (const Key &k : tree.keys) {
        if (k.values.isEmpty() && k.unreadable.isEmpty())
            continue;
        QString out;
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
        bytes += out.toUtf8();
        for (const QByteArray &line : k.unreadable)
            bytes += line + '\n';
    }
    return bytes;
}

bool machineReadOnlyMarker()
{
    const QByteArray v = qgetenv("NALO5_MACHINE_REGISTRY_READONLY").trimmed();
    return !v.isEmpty() && v != "0";
}

bool sameValue(const RawValue &a, const RawValue &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case ValueType::Text: return a.text == b.text;
    case ValueType::Dword: return a.dword == b.dword;
    case ValueType::Binary: return a.binary == b.binary;
    }
    return false;
}

QMutex damageMutex;
QSet<QByteArray> damageSeen;            // path + the unreadable lines, once a process
QList<DamageReport> damageReports;      // not yet taken by the program

QList<QByteArray> unreadableLines(const Tree &tree)
{
    QList<QByteArray> lines = tree.loose;
    for (const Key &k : tree.keys)
        lines += k.unreadable;
    return lines;
}

// A copy beside the tree that already holds every unreadable line: the damage was met by an earlier
// run, and the lines were written back as found. Empty when there is none.
QString copiedBefore(const QString &path, const QList<QByteArray> &lines)
{
    const QFileInfo info(path);
    const QFileInfoList copies = info.absoluteDir().entryInfoList(
        QStringList{info.fileName() + QStringLiteral(".bad-*")}, QDir::Files);
    for (const QFileInfo &copy : copies) {
        QFile f(copy.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> held = f.readAll().split('\n');
        for (QByteArray &l : held)
            if (l.endsWith('\r'))
                l.chop(1);
        if (std::all_of(lines.cbegin(), lines.cend(), [&](const QByteArray &l) { return held.contains(l); }))
            return copy.absoluteFilePath();
    }
    return QString();
}

// The first read of a damaged tree in a process leaves a report for the program to show, so every
// start tells of the lines it cannot read for as long as they are kept. The file is copied aside
// whole, before any write can replace it, unless an earlier run's copy already holds those lines.
void noteDamage(const QString &path, const QByteArray &bytes, const Tree &tree)
{
    const QList<QByteArray> lines = unreadableLines(tree);
    QByteArray seenKey = QFile::encodeName(path);
    for (const QByteArray &l : lines)
        seenKey += '\n' + l;
    QMutexLocker locker(&damageMutex);
    if (damageSeen.contains(seenKey))
        return;
    damageSeen.insert(seenKey);
    if (const QString earlier = copiedBefore(path, lines); !earlier.isEmpty()) {
        damageReports.append(DamageReport{path, earlier});
        return;
    }
    const QString base = path + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    if (!safefile::replaceFile(copy, bytes))
        copy.clear();
    damageReports.append(DamageReport{path, copy});
}

// A tree is read from its file once per change of the file, not once per lookup: the parsed tree is
// kept with the file's identity (device, inode, size, modification and change times) and the bytes it
// was parsed from, and a lookup only asks the file system whether that identity still holds. Every
// write replaces the file by a rename, so another process's write gives a new identity, except where
// the file system cannot tell: an inode freed by one rename is taken again by the next, and times kept
// in whole seconds (ext2, ext4 with small inodes, network shares; FAT in steps of two) let two writes
// within one step look alike. So an identity is trusted only once the file's last change lies a whole
// step of its file system's clock before the moment the file was read: after that, any later change
// carries a later time. Until then a lookup reads the file again, and parses it only when its bytes
// differ from the ones kept.
constexpr qint64 FineStepMs = 20;      // times with parts of a second: the kernel's clock tick
constexpr qint64 CoarseStepMs = 2000;  // times in whole seconds, or in steps of two

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};
    explicit FileIdentity(const struct stat &st = {})
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim)
    {
    }
    bool operator==(const FileIdentity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};

qint64 msOf(const timespec &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

struct CachedTree {
    FileIdentity identity;
    qint64 readAtMs = 0;   // wall clock just before the file was read (or written by this process)
    QByteArray bytes;      // what the file held then
    std::shared_ptr<const Tree> tree;
    bool trusted() const
    {
        // The change time is set by the kernel alone (never by a program), so a file system that keeps
        // parts of a second shows them there.
        const qint64 step = identity.changed.tv_nsec == 0 ? CoarseStepMs : FineStepMs;
        return readAtMs - std::max(msOf(identity.modified), msOf(identity.changed)) >= step;
    }
};

QMutex cacheMutex;
QHash<QString, CachedTree> treeCache;   // by tree file path
std::atomic<quint64> fileReadCount{0};

qint64 nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return msOf(now);
}

void remember(const QString &path, const struct stat &info, qint64 readAtMs, const QByteArray &bytes,
              std::shared_ptr<const Tree> tree)
{
    QMutexLocker locker(&cacheMutex);
    treeCache.insert(path, CachedTree{FileIdentity(info), readAtMs, bytes, std::move(tree)});
}

void forget(const QString &path)
{
    QMutexLocker locker(&cacheMutex);
    treeCache.remove(path);
}

// The kept tree when it was parsed from exactly these bytes, now known to be the file as it was at
// readAtMs; nothing when they differ.
std::shared_ptr<const Tree> keptForBytes(const QString &path, const safefile::WholeFile &file, qint64 readAtMs)
{
    QMutexLocker locker(&cacheMutex);
    const auto kept = treeCache.find(path);
    if (kept == treeCache.end() || kept->bytes != file.bytes)
        return nullptr;
    kept->identity = FileIdentity(file.info);
    kept->readAtMs = readAtMs;
    return kept->tree;
}

// Reads the tree from its file, past any kept copy. Missing is the only file that counts as an empty
// tree; one that is there but cannot be read whole gives nothing, and must not be written over.
std::shared_ptr<const Tree> readTreeFile(const QString &path)
{
    const qint64 readAt = nowMs();
    safefile::WholeFile file = safefile::readWhole(path);
    if (file.status != safefile::ReadStatus::Read) {
        forget(path);
        if (file.status == safefile::ReadStatus::Missing)
            return std::make_shared<const Tree>();
        return nullptr;
    }
    if (std::shared_ptr<const Tree> kept = keptForBytes(path, file, readAt))
        return kept;
    ++fileReadCount;
    auto tree = std::make_shared<Tree>();
    parseTree(file.bytes, *tree);
    if (tree->damaged())
        noteDamage(path, file.bytes, *tree);
    remember(path, file.info, readAt, file.bytes, tree);
    return tree;
}

// The tree for a lookup: the kept one while its file is unchanged, else read anew. Nothing when the
// file is there but cannot be read (every lookup then falls back, as for a missing value).
std::shared_ptr<const Tree> readTree(const QString &path)
{
    struct stat st {};
    if (::stat(filenames::encodeName(path).constData(), &st) == 0) {
        QMutexLocker locker(&cacheMutex);
        const auto kept = treeCache.constFind(path);
        if (kept != treeCache.constEnd() && kept->identity == FileIdentity(st) && kept->trusted())
            return kept->tree;
    }
    return readTreeFile(path);
}

enum class Outcome { Changed, Unchanged };

// One value written (value set) or removed (value empty), as a write asks for it.
struct ValueChange {
    QString key;    // normalized key path
    QString name;
    std::optional<RawValue> value;
    QString keyFold() const { return fold(key); }
    QString nameFold() const { return fold(name); }
};

Outcome applyChange(Tree &tree, const ValueChange &c)
{
    if (!c.value) {
        auto k = tree.keys.find(c.keyFold());
        if (k == tree.keys.end() || k->values.remove(c.nameFold()) == 0)
            return Outcome::Unchanged;
        return Outcome::Changed;
    }
    Key &k = tree.keys[c.keyFold()];
    if (k.path.isEmpty())
        k.path = c.key;
    const auto found = k.values.constFind(c.nameFold());
    if (found != k.values.constEnd() && sameValue(found->value, *c.value))
        return Outcome::Unchanged;
    Entry &e = k.values[c.nameFold()];
    if (e.name.isEmpty())
        e.name = c.name;
    e.value = *c.value;
    return Outcome::Changed;
}

// Writes that failed, kept for this process: its lookups see them, and the next write of the tree
// that succeeds writes them too. By tree file, in the order asked.
QMutex pendingMutex;
QHash<QString, QList<ValueChange>> pendingChanges;
// Failures not yet taken by the program, and the files already reported (once a process each).
QList<WriteFailure> writeFailures;
QSet<QString> writeFailureSeen;

void keepPending(const QString &path, const ValueChange &c)
{
    QMutexLocker locker(&pendingMutex);
    QList<ValueChange> &list = pendingChanges[path];
    list.removeIf([&](const ValueChange &p) { return p.keyFold() == c.keyFold() && p.nameFold() == c.nameFold(); });
    list.append(c);
}

std::optional<std::optional<RawValue>> pendingValue(const QString &path, const QString &keyFold, const QString &nameFold)
{
    QMutexLocker locker(&pendingMutex);
    const auto list = pendingChanges.constFind(path);
    if (list == pendingChanges.constEnd())
        return std::nullopt;
    for (const ValueChange &c : *list)
        if (c.keyFold() == keyFold && c.nameFold() == nameFold)
            return c.value;
    return std::nullopt;
}

// A refusal of the machine tree for want of permission is the administrator test's answer, and the
// read-only marker's: nothing is kept and nothing reported. Every other failed write is a failure.
bool isDenial(Hive hive, int systemError)
{
    return hive == Hive::LocalMachine && (systemError == EACCES || systemError == EPERM || systemError == EROFS);
}

void noteWriteFailure(Hive hive, const QString &path, const ValueChange &change, int systemError)
{
    if (systemError == 0)
        systemError = EIO;
    if (isDenial(hive, systemError))
        return;
    keepPending(path, change);
    QMutexLocker locker(&pendingMutex);
    if (writeFailureSeen.contains(path))
        return;
    writeFailureSeen.insert(path);
    writeFailures.append(WriteFailure{hive, path, systemError});
}

void noteUnsyncedWrite(Hive hive, const QString &path, int systemError)
{
    QMutexLocker locker(&pendingMutex);
    if (writeFailureSeen.contains(path))
        return;
    writeFailureSeen.insert(path);
    writeFailures.append(WriteFailure{hive, path, systemError ? systemError : EIO, true});
}

// Re-reads the tree under the lock, applies the writes that failed earlier and this change, and
// writes it back whole.
bool modifyTree(Hive hive, const ValueChange &change)
{
    if (hive == Hive::LocalMachine && machineReadOnlyMarker())
        return false;
    const QString path = treePath(hive);
    if (path.isEmpty())
        return false;
    const auto fail = [&](int systemError) {
        noteWriteFailure(hive, path, change, systemError);
        return false;
    };
    const QFileInfo info(path);
    errno = 0;
    if (!safefile::mayReplace(path))
        return fail(errno);
    safefile::FileLock lock(path);
    if (!lock.held())
        return fail(errno);
    // Temporaries of writes whose run died between making one and renaming it: every write holds
    // the tree's lock from before its temporary is made until it is renamed, and its own temporary's.
    safefile::removeDeadTemporariesBeside(path);
    // Under the lock the file itself is read, never a kept copy: a write must start from every value
    // the file holds now.
    errno = 0;
    const std::shared_ptr<const Tree> current = readTreeFile(path);
    if (!current)
        return fail(errno);
    Tree tree = *current;
    QList<ValueChange> pending;
    {
        QMutexLocker locker(&pendingMutex);
        pending = pendingChanges.value(path);
    }
    bool changed = false;
    for (const ValueChange &earlier : pending)
        changed = applyChange(tree, earlier) == Outcome::Changed || changed;
    switch (applyChange(tree, change)) {
    case Outcome::Unchanged:
        if (changed)
            break;
        // Nothing is rewritten, but the answer stays the one a write would give (the administrator
        // test): the folder must take a new file.
        return ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) == 0;
    case Outcome::Changed:
        break;
    }
    const qint64 writtenAt = nowMs();
    const QByteArray bytes = writeTree(tree);
    bool inPlace = false;
    if (!safefile::replaceFile(path, bytes, &inPlace)) {
        const int error = errno;
        forget(path);
        if (!inPlace)
            return fail(error);
        // The values are in the file, but a power cut may undo the rename: told, not kept as failed.
        noteUnsyncedWrite(hive, path, error);
    }
    {
        QMutexLocker locker(&pendingMutex);
        QList<ValueChange> &list = pendingChanges[path];
        list.erase(list.begin(), list.begin() + std::min(list.size(), pending.size()));
        if (list.isEmpty())
            pendingChanges.remove(path);
    }
    struct stat st {};
    if (::stat(filenames::encodeName(path).constData(), &st) == 0)
        remember(path, st, writtenAt, bytes, std::make_shared<const Tree>(std::move(tree)));
    else
        forget(path);
    return true;
}

bool setRaw(Hive hive, const QString &subkey, const QString &name, const RawValue &value)
{
    const QString path = normalizeKey(subkey);
    if (hasControlChar(path))
        return false;
    return modifyTree(hive, ValueChange{path, name, value});
}

}  // namespace

std::optional<RawValue> queryRaw(Hive hive, const QString &subkey, const QString &name)
{
    // A write that failed in this process is what the process goes on seeing.
    if (const auto pending = pendingValue(treePath(hive), fold(normalizeKey(subkey)), fold(name)))
        return *pending;
    const std::shared_ptr<const Tree> tree = readTree(treePath(hive));
    if (!tree)
        return std::nullopt;
    const auto k = tree->keys.constFind(fold(normalizeKey(subkey)));
    if (k == tree->keys.constEnd())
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

bool remove(Hive hive, const QString &subkey, const QString &name)
{
    const QString key = normalizeKey(subkey);
    const QString path = fold(key);
    const QString folded = fold(name);
    if (!pendingValue(treePath(hive), path, folded)) {
        const std::shared_ptr<const Tree> tree = readTree(treePath(hive));
        if (tree) {
            const auto k = tree->keys.constFind(path);
            if (k == tree->keys.constEnd() || !k->values.contains(folded))
                return true;
        }
    }
    return modifyTree(hive, ValueChange{key, name, std::nullopt});
}

bool treeReadable(Hive hive)
{
    return readTree(treePath(hive)) != nullptr;
}

quint64 treeFileReads()
{
    return fileReadCount.load();
}

QList<WriteFailure> takeWriteFailures()
{
    QMutexLocker locker(&pendingMutex);
    return std::exchange(writeFailures, {});
}

QList<DamageReport> takeDamageReports()
{
    QMutexLocker locker(&damageMutex);
    return std::exchange(damageReports, {});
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
