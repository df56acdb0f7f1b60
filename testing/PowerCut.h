#pragma once
// A disk of a test's own that loses its power: an ext4 image (default options) on a loop device,
// mounted where no other process keeps it running (LoopDisk.h), shut down by the file system's
// shutdown request as a power cut leaves it (its journal flushed and its dirty data not, or neither:
// then only what was synced lasts), and mounted again from what its disk holds. Needs root, a loop
// device and mkfs.ext4; unavailable() says which is missing, and the test skips with it.
#include "testing/LoopDisk.h"
#include <QString>
#include <optional>

namespace nalotest {

class PowerCutDisk {
public:
    // The shutdown request's flags: the journal flushed but not the data, or nothing flushed.
    enum class Cut : quint32 { JournalFlushed = 0x1, NothingFlushed = 0x2 };

    // A sparse image of size bytes, "<name>.img" in folder, mounted on "<folder>/<name>".
    PowerCutDisk(const QString &folder, const QString &name, qint64 size);
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk &) = delete;
    PowerCutDisk &operator=(const PowerCutDisk &) = delete;

    // Empty when the disk is mounted; otherwise why there is none here.
    QString unavailable() const { return m_unavailable; }
    QString mountPoint() const { return m_mount; }
    QString image() const { return m_image; }
    LoopDisk &disk() { return *m_disk; }

    // The power cut: the file system shut down as how says; every later call on its files fails
    // (EIO). Called in the process that is cut (it opens nothing but the mount point). False when
    // the file system refused.
    bool cut(Cut how) const;
    // The power back: unmounted, detached, attached and mounted again from what the disk holds.
    bool remount();
    QString error() const { return m_disk ? m_disk->error() : m_unavailable; }

private:
    QString m_image, m_mount, m_unavailable;
    std::optional<LoopDisk> m_disk;
};

}  // namespace nalotest
