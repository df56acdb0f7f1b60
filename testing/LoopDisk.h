#pragma once
// A disk image of a test's own on loop devices, for tests that unmount a file system and mount it
// again (a power cut, a disk that comes back under another device).
//
// A file system lives as long as any mount of it, in any mount namespace. A process that makes a
// mount namespace of its own (a test's child with a small disk of its own, a service started
// meanwhile) copies every mount there is at that moment; while it lives, unmounting the original
// leaves the file system running, its loop device attached, and "mount -o loop" of the image hands
// back that same running file system (shut down, or with everything it held in memory) instead of
// reading the disk. So the disk is mounted only in a mount namespace of the test process's own,
// which no other process sees, each mount goes on a loop device attached for it (never one found
// attached), and a device is taken for detached only once the kernel has let it go.
#include <QString>
#include <QStringList>

namespace nalotest {

// Puts this process in a mount namespace of its own (private both ways), once; copies of file
// systems on loop devices it brought along (other programs' test disks) are let go there at once.
// False (errno set) without root, or with a second thread running (the kernel refuses then).
bool ownMountNamespace();
// Lets go of the mounts on loop devices in this process's mount namespace (but one holding "/", the
// tests' temporary folder or the working folder): right after it made one of its own, those are
// copies of other programs' disks, which it would keep running.
void dropLoopMounts();

class LoopDisk {
public:
    // image: a file holding a file system; mountPoint: an existing folder.
    LoopDisk(const QString &image, const QString &mountPoint);
    // Unmounts (lazily when busy) and detaches every device it attached.
    ~LoopDisk();
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    // Attaches the image to a free loop device (again when another program took it first) and
    // checks that the device maps this very image; the device, or empty (error() says why).
    QString attach();
    // Mounts device (the last attached when empty) on the mount point in the process's own mount
    // namespace, and checks that the mount point now shows that device.
    bool mount(const QString &device = QString(), const QStringList &options = {});
    bool attachAndMount() { return !attach().isEmpty() && mount(); }
    bool unmount();
    // Detaches device and waits until the kernel has let it go; false when a file system on it
    // lives on elsewhere (error() says so).
    bool detach(const QString &device);
    bool detachAll();
    // Unmounted, every device detached, attached anew and mounted: the file system as its disk
    // holds it, nothing of it kept in memory.
    bool remount();
    QStringList devices() const { return m_devices; }
    QString error() const { return m_error; }

private:
    bool fail(const QString &why);
    QString m_image;
    QString m_mountPoint;
    QStringList m_devices;
    bool m_mounted = false;
    QString m_error;
};

}  // namespace nalotest
