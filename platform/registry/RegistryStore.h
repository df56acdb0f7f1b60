#pragma once
// Two trees of keys holding named text values, the stand-in for the registry's user and machine hives.
// Each tree is one file, replaced whole (temporary file + rename) under a file lock, so two
// processes writing at once lose neither write and a crash leaves the old file intact.
//   user tree:    $NALO5_USER_REGISTRY, else $XDG_CONFIG_HOME/Nalo5/registry.ini (or ~/.config/...)
//   machine tree: $NALO5_MACHINE_REGISTRY, else <program folder>/machine-registry.ini
// A write that the file system refuses fails (that is the administrator test). A tree can also be made
// read-only by a marker: $NALO5_MACHINE_REGISTRY_READONLY=1 refuses machine writes even for root.
// A tree file that is there but cannot be read whole (no permission, an I/O error, not a regular
// file) reads as holding nothing, and every write to it is refused: the file stays as it is.
// A tree is read from its file once per change of the file; lookups in between use what was read.
// Another program's write is seen at the next lookup on every file system, also where file times are
// kept in whole seconds (see RegistryStore.cpp). A write removes the temporary files that runs which
// died while writing the tree left beside it ("<tree>.tmp-XXXXXX"), under the tree's lock.
// A damaged file keeps every line that parses; the lines that do not are written back as found. The
// first read in a process leaves a report for the program, and copies the file aside whole
// ("<tree>.bad-<date>") unless an earlier copy already holds the lines it cannot read.
// A write that changes nothing leaves the file untouched.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace registry {

enum class Hive { CurrentUser, LocalMachine };

// A value read back as found (possibly empty), or nullopt when the key or value is missing or unreadable.
std::optional<QString> query(Hive hive, const QString &subkey, const QString &name);
// Writes one value, creating the key when missing. False when the tree cannot be written.
bool set(Hive hive, const QString &subkey, const QString &name, const QString &value);

// A value with its stored type, for readers that need more than the text (the settings store). The
// program writes texts only; a file an administrator wrote may hold other types: through query a
// DWORD reads as its decimal text, any other type as empty text that still counts as found.
enum class ValueType { Text, Dword, Binary };
struct RawValue {
    ValueType type = ValueType::Text;
    QString text;        // ValueType::Text
    qint32 dword = 0;    // ValueType::Dword
    QByteArray binary;   // ValueType::Binary
};
std::optional<RawValue> queryRaw(Hive hive, const QString &subkey, const QString &name);
// Removes one value; true when it is gone afterwards (also when it never existed).
bool remove(Hive hive, const QString &subkey, const QString &name);

// A tree file found damaged, and the copy of it as it was found (empty when it could not be made).
struct DamageReport {
    QString file;
    QString copy;
};
// The damage met since the last call, each file once a process (so at every start while the lines
// are kept), for the program to tell the user; copy names the copy that holds the lines.
QList<DamageReport> takeDamageReports();

// Whether the tree's file can be used: true when it was read or is missing (it holds nothing yet);
// false when it is there but cannot be read whole (no permission, an I/O error, not a regular file).
bool treeReadable(Hive hive);

// How many times this process has parsed a tree from its file (for tests and diagnostics). A file
// read again and found holding the bytes already parsed is not counted.
quint64 treeFileReads();

QString treePath(Hive hive);
// The program folder: the folder of the running executable.
QString programFolder();

}  // namespace registry
