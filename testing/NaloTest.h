#pragma once
// Test support shared by every subsystem's tests.
#include "common/NlError.h"
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nalotest {

// The tests' texts are written in UTF-8: u("納品書") is that text.
inline QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// A fresh temporary folder under $NALO_TEST_ROOT (or the system temp folder), removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir->path(); }
    QString file(const QString &name) const { return m_dir->filePath(name); }
private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Points the user and machine registry trees at files in a temporary folder for the life of the
// object (and restores the environment afterwards). machineReadOnly makes the machine tree refuse
// writes, as for an ordinary user.
class TempRegistry {
public:
    explicit TempRegistry(bool machineReadOnly = false);
    ~TempRegistry();
    void setMachineReadOnly(bool ro);
    QString userPath() const;
    QString machinePath() const;
private:
    TempDir m_dir;
    QByteArray m_oldUser, m_oldMachine, m_oldRo;
};

// A copy of the delivered database (as the db/ tool writes it) in a temporary folder.
class TempDatabase {
public:
    TempDatabase();
    QString path() const { return m_path; }
private:
    TempDir m_dir;
    QString m_path;
};

// Path of a file in the source tree (fixtures).
QString sourcePath(const QString &relative);

// The NlError that f raises, or NlError(0, "", "") when it raises none:
//   EXPECT_EQ(nalotest::errorOf([&] { c.setCode(QString()); }).number(), 380);
NlError errorOf(const std::function<void()> &f);
// Only its number (0 when f raises nothing): EXPECT_EQ(nalotest::errorNumberOf([] { vb::CLng(1e20); }), 6);
qint32 errorNumberOf(const std::function<void()> &f);

// Runs f in a child process as an ordinary user and returns what f returned (root writes into any
// file and folder, so a child of root gives up root first: its supplementary groups, then becoming
// nobody). A child that cannot give up root, raises or dies fails the calling test, saying which.
QString inProcessOfOrdinaryUser(const std::function<QString()> &f);
// Runs f in a child process after prepare() set up there what f needs (limits, mounts) and returned
// true, and hands back what f returned. Nothing when prepare() fails; a child that raises or dies
// fails the calling test.
std::optional<QString> inChild(const std::function<bool()> &prepare, const std::function<QString()> &f);
// Runs f in a child process with a mount namespace of its own (private: nothing mounted there reaches
// the rest of the system), after mount() set up there what f needs and returned true, and hands back
// what f returned. Nothing when the child cannot have its own namespace or mount() fails (both need
// root); a child that raises or dies fails the calling test. What was mounted goes with the child.
// The child sees no file system on a loop device from outside (see LoopDisk.h).
std::optional<QString> inChildWithOwnMounts(const std::function<bool()> &mount, const std::function<QString()> &f);
// Runs f in a child process on whose view folder (an existing folder) holds a file system of its own
// of size bytes ("16k"): a full disk for the files f writes there. Root mounts it in a mount
// namespace of the child's own; an ordinary user in a user namespace of this account's own (the
// account mapped to itself alone, so files keep their owner), where the kernel allows one. Nothing
// when neither can be had; the caller skips with that reason.
std::optional<QString> inChildWithSmallDisk(const QString &folder, const QByteArray &size, const std::function<QString()> &f);
// Runs f in a child process of the same user, as another program on the same files would run it
// (connections and process-wide state of its own); true when f returned without an exception.
bool inOtherProcess(const std::function<void()> &f);
// In such a child: bounds its address space to what it holds now and extraBytes more, and its
// processor time to seconds, so that work growing past either ends the child (and fails its test).
void boundThisProcess(quint64 extraBytes, quint64 seconds);
// A digest of the bytes of the database file and of its -wal and -shm (a missing one counts as
// missing), read by a child process: the test's own process must never open them (closing any
// descriptor of one drops the locks its connection holds on it). Empty when the child failed.
QByteArray databaseFilesDigest(const QString &databasePath);
// The same, started now and awaited later, so that the test goes on meanwhile or starts several.
// Start it from the test's own thread, never from a second one: a fork copies only the forking
// thread, with any lock another thread holds at that moment locked for ever in the child.
class OtherProcess {
public:
    explicit OtherProcess(const std::function<void()> &f);
    ~OtherProcess();   // waits
    OtherProcess(const OtherProcess &) = delete;
    OtherProcess &operator=(const OtherProcess &) = delete;
    // Waits for the child; true when f returned without an exception.
    bool wait();
private:
    int m_pid = -1;
    int m_ok = -1;
};

// Runs a program (looked up on PATH) with its output thrown away and waits for it; true when it ended
// with status 0 (mkfs, mount, cp -a and the like, whose words would only clutter a test's output).
bool runQuietly(const std::vector<std::string> &args);

}  // namespace nalotest
