/*
 * Builds an ext4 image file, mounts it through LoopDisk and shuts its file system down on request.
 * The constructor stops at the first thing lacking and keeps the reason as text instead of
 * throwing, so a caller asks unavailable() before using the disk.
 */
#include "PowerCut.h"
#include "NaloTest.h"
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nalotest {
namespace {

// The file system's shutdown request (ext4, xfs and others).
constexpr unsigned long ShutdownRequest = _IOR('X', 125, quint32);

}  // namespace

PowerCutDisk::PowerCutDisk(const QString &folder, const QString &name, qint64 size)
    : m_image(QDir(folder).filePath(name + QStringLiteral(".img"))), m_mount(QDir(folder).filePath(name))
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("needs root: a loop device, mkfs.ext4 and a mount");
        return;
    }
    if (::access("/dev/loop-control", F_OK) != 0) {
        m_unavailable = QStringLiteral("no loop device in this machine");
        return;
    }
    QFile image(m_image);
    if (!QDir().mkpath(m_mount) || !image.open(QIODevice::WriteOnly) || !image.resize(size)) {
        m_unavailable = QStringLiteral("no room for a sparse image of %1 bytes").arg(size);
        return;
    }
    // Closed before mkfs.ext4, another process, writes to the same image.
    image.close();
    if (!runQuietly({"mkfs.ext4", "-q", "-F", QFile::encodeName(m_image).toStdString()})) {
        m_unavailable = QStringLiteral("mkfs.ext4 (e2fsprogs) missing or failed");
        return;
    }
    m_disk.emplace(m_image, m_mount);
    // m_disk stays set when mounting fails.
    if (!m_disk->attachAndMount())
        m_unavailable = QStringLiteral("the image cannot be mounted on a loop device here: ") + m_disk->error();
}

PowerCutDisk::~PowerCutDisk() = default;

bool PowerCutDisk::cut(Cut how) const
{
    // The request goes to the file system through an open descriptor; the mount point's folder
    // serves for that.
    const int root = ::open(QFile::encodeName(m_mount).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    quint32 flags = quint32(how);
    const bool done = root >= 0 && ::ioctl(root, ShutdownRequest, &flags) == 0;
    if (root >= 0)
        ::close(root);
    return done;
}

bool PowerCutDisk::remount()
{
    // Without a disk, because the constructor stopped early, this is false.
    return m_disk && m_disk->remount();
}

}  // namespace nalotest
