#include "LoopDisk.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace nalotest {
namespace {

constexpr unsigned LoopMajor = 7;
// How long a detached device may stay with the kernel (its file system ending) before the detach
// counts as failed.
constexpr int DetachWaitMs = 20000;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

void pauseMs(int ms) { ::usleep(useconds_t(ms) * 1000); }

// A field of /proc/self/mountinfo as it names a path (space, tab, newline, backslash escaped in octal).
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The file a loop device is attached to now, as the kernel names it; empty when it is attached to
// none. Read from sysfs, so that asking never opens the device (an open would hold it).
QByteArray backingFileOf(const QString &device)
{
    QFile f(QStringLiteral("/sys/block/%1/loop/backing_file").arg(QFileInfo(device).fileName()));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Whether device is attached to the very file image (its file system and inode).
bool mapsImage(const QString &device, const QString &image)
{
    struct stat file {};
    if (::stat(enc(image).constData(), &file) != 0)
        return false;
    const int fd = ::open(enc(device).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    loop_info64 info {};
    const bool got = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    ::close(fd);
    return got && dev_t(info.lo_device) == file.st_dev && ino_t(info.lo_inode) == file.st_ino;
}

}  // namespace

bool ownMountNamespace()
{
    static bool own = false;
    if (own)
        return true;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    own = true;
    dropLoopMounts();
    return true;
}

void dropLoopMounts()
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return;
    // Kept: one that holds a folder this process works in (a machine whose system or temporary
    // folder sits on a loop device).
    QString root = qEnvironmentVariable("NALO_TEST_ROOT");
    if (root.isEmpty())
        root = QDir::tempPath();
    const QList<QByteArray> used{enc(QDir(root).absolutePath()), enc(QDir::currentPath())};
    const auto holdsUsed = [&](const QByteArray &point) {
        for (const QByteArray &path : used)
            if (point == "/" || path == point || path.startsWith(point + '/'))
                return true;
        return false;
    };
    QList<QByteArray> points;
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[2].split(':').value(0).toUInt() == LoopMajor && !holdsUsed(unescaped(fields[4])))
            points.prepend(unescaped(fields[4]));
    }
    for (const QByteArray &point : points)   // the latest first: one mounted inside another goes before it
        ::umount2(point.constData(), MNT_DETACH);
}

LoopDisk::LoopDisk(const QString &image, const QString &mountPoint)
    : m_image(image), m_mountPoint(mountPoint)
{
}

LoopDisk::~LoopDisk()
{
    if (m_mounted && ::umount(enc(m_mountPoint).constData()) != 0)
        ::umount2(enc(m_mountPoint).constData(), MNT_DETACH);
    detachAll();
}

bool LoopDisk::fail(const QString &why)
{
    m_error = why;
    return false;
}

QString LoopDisk::attach()
{
    // Another program may take the free device losetup found before losetup attaches it: it finds
    // another (losetup tries again itself a few times; then this does).
    for (int attempt = 0; attempt < 10; ++attempt) {
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), m_image});
        if (!losetup.waitForFinished(60000) || losetup.exitStatus() != QProcess::NormalExit) {
            fail(QStringLiteral("losetup did not end"));
            break;
        }
        const QString device = QString::fromLocal8Bit(losetup.readAllStandardOutput().trimmed());
        if (losetup.exitCode() == 0 && device.startsWith(QLatin1String("/dev/loop"))) {
            if (mapsImage(device, m_image)) {
                m_devices << device;
                m_error.clear();
                return device;
            }
            fail(QStringLiteral("%1 was found attached to another file").arg(device));
        } else {
            fail(QStringLiteral("losetup: %1").arg(QString::fromLocal8Bit(losetup.readAllStandardError().trimmed())));
        }
        pauseMs(200);
    }
    return QString();
}

bool LoopDisk::mount(const QString &device, const QStringList &options)
{
    const QString on = device.isEmpty() ? m_devices.value(m_devices.size() - 1) : device;
    if (!m_devices.contains(on))
        return fail(QStringLiteral("no device of this disk to mount"));
    if (!ownMountNamespace())
        return fail(QStringLiteral("no mount namespace of the test's own: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QStringList args;
    if (!options.isEmpty())
        args << QStringLiteral("-o") << options.join(QLatin1Char(','));
    args << on << m_mountPoint;
    QProcess mount;
    mount.start(QStringLiteral("mount"), args);
    if (!mount.waitForFinished(60000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        return fail(QStringLiteral("mount %1: %2").arg(on, QString::fromLocal8Bit(mount.readAllStandardError().trimmed())));
    m_mounted = true;
    struct stat point {}, disk {};
    if (::stat(enc(m_mountPoint).constData(), &point) != 0 || ::stat(enc(on).constData(), &disk) != 0 ||
        point.st_dev != disk.st_rdev)
        return fail(QStringLiteral("%1 does not show %2 after mounting it").arg(m_mountPoint, on));
    return true;
}

bool LoopDisk::unmount()
{
    // A child of the test that has just ended may still hold a file there for a moment.
    for (int waited = 0; m_mounted; waited += 100) {
        if (::umount(enc(m_mountPoint).constData()) == 0 || errno == EINVAL)
            m_mounted = false;
        else if (errno != EBUSY || waited >= 5000)
            return fail(QStringLiteral("umount %1: %2").arg(m_mountPoint, QString::fromLocal8Bit(std::strerror(errno))));
        else
            pauseMs(100);
    }
    return true;
}

bool LoopDisk::detach(const QString &device)
{
    if (!m_devices.contains(device))
        return fail(QStringLiteral("%1 is no device of this disk").arg(device));
    const QByteArray attachedTo = backingFileOf(device);
    if (!attachedTo.isEmpty()) {
        const int fd = ::open(enc(device).constData(), O_RDONLY | O_CLOEXEC);
        // Still open elsewhere, the device is only marked: the kernel detaches it when the last
        // holder lets it go.
        if (fd < 0 || (::ioctl(fd, LOOP_CLR_FD, 0) != 0 && errno != ENXIO)) {
            const int why = errno;
            if (fd >= 0)
                ::close(fd);
            return fail(QStringLiteral("detaching %1: %2").arg(device, QString::fromLocal8Bit(std::strerror(why))));
        }
        ::close(fd);
        // Gone, or since attached to another program's image: this disk's is let go either way.
        for (int waited = 0; backingFileOf(device) == attachedTo; waited += 50) {
            if (waited >= DetachWaitMs)
                return fail(QStringLiteral("%1 is still attached to %2: a file system on it lives on in another "
                                           "process (a copy of its mount)")
                                .arg(device, QString::fromLocal8Bit(attachedTo)));
            pauseMs(50);
        }
    }
    m_devices.removeAll(device);
    return true;
}

bool LoopDisk::detachAll()
{
    bool all = true;
    for (const QString &device : QStringList(m_devices))
        all = detach(device) && all;
    return all;
}

bool LoopDisk::remount()
{
    return unmount() && detachAll() && attachAndMount();
}

}  // namespace nalotest
