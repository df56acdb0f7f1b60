#include "platform/files/FileAttributes.h"
#include "platform/files/FileSteps.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/xattr.h>
#include <unistd.h>

namespace safefile {
namespace {

const char AccessAcl[] = "system.posix_acl_access";
QList<QByteArray> attributeNames(const QByteArray &list)
{
    QList<QByteArray> names;
    for (const QByteArray &n : list.split('\0'))
        if (!n.isEmpty())
            names << n;
    return names;
}

QByteArray listOf(const std::function<ssize_t(char *, size_t)> &list)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size <= 0)
            return QByteArray();
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = list(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.left(got);
        if (errno != ERANGE)
            return QByteArray();
    }
    return QByteArray();
}

std::optional<QByteArray> valueOf(const std::function<ssize_t(void *, size_t)> &get)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = get(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.left(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// The group bits an ACL gives its owning group (its group entry; the mode's group bits are the
// ACL's mask), or -1 when the ACL has none.
int groupBitsOfAcl(const QByteArray &acl)
{
    constexpr quint16 GroupObject = 0x04;
    for (qsizetype at = 4; at + 8 <= acl.size(); at += 8) {
        quint16 tag, perm;
        std::memcpy(&tag, acl.constData() + at, 2);
        std::memcpy(&perm, acl.constData() + at + 2, 2);
        if (tag == GroupObject)
            return perm & 7;
    }
    return -1;
}

// Copies the extended attributes (the ACL among them) of the file name to fd; false when any of
// them could not be set. The new file loses an ACL of its folder's default that the old had not.
// acl: the old file's ACL, when it has one and it could not be given to the new file.
bool copyAttributes(const QByteArray &name, int fd, std::optional<QByteArray> *acl)
{
    bool all = true, hasAcl = false;
    int why = 0;
    const QList<QByteArray> from = attributeNames(
        listOf([&](char *b, size_t n) { return ::listxattr(name.constData(), b, n); }));
    for (const QByteArray &attr : from) {
        if (isModulesOwnAttribute(attr))
            continue;
        const std::optional<QByteArray> value =
            valueOf([&](void *b, size_t n) { return ::getxattr(name.constData(), attr.constData(), b, n); });
        if (!value) {
            all = false;
            continue;
        }
        if (attr == AccessAcl)
            hasAcl = true;
        const std::optional<QByteArray> now =
            valueOf([&](void *b, size_t n) { return ::fgetxattr(fd, attr.constData(), b, n); });
        if (now == value)
            continue;
        if (injectedFault(Step::Attributes) || ::fsetxattr(fd, attr.constData(), value->constData(), size_t(value->size()), 0) != 0) {
            if (all)
                why = errno;
            all = false;
            if (attr == AccessAcl)
                *acl = value;
        }
    }
    if (!hasAcl && ::fremovexattr(fd, AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        if (all)
            why = errno;
        all = false;
    }
    if (!all)
        errno = why ? why : EIO;
    return all;
}

}  // namespace

bool takeFolderGroupRights(int fd, int folder)
{
    struct stat shared {}, made {};
    if (::fstat(folder, &shared) != 0 || ::fstat(fd, &made) != 0)
        return false;
    if (!S_ISDIR(shared.st_mode) || !(shared.st_mode & (S_ISGID | S_IWGRP)))
        return true;   // not a shared folder: the umask's rights
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(folder);
    if (::getxattr(held.constData(), "system.posix_acl_default", nullptr, 0) >= 0 || errno == ERANGE)
        return true;
    if (made.st_gid != shared.st_gid && ::fchown(fd, uid_t(-1), shared.st_gid) != 0)
        return errno == EPERM;   // a group this account is not in: the file stays its own group's
    const mode_t mode = (made.st_mode & 07777) | S_IRGRP | S_IWGRP;
    return mode == (made.st_mode & 07777) || ::fchmod(fd, mode) == 0;
}

bool isModulesOwnAttribute(const QByteArray &name)
{
    return name.startsWith("user.nalo5.");
}

bool keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping)
{
    return keepFrom(name, st, fd, keeping, nullptr);
}

bool keepFrom(const QByteArray &name, const struct stat &st, int fd, const Keeping &keeping, bool *attributesKept)
{
    if (attributesKept)
        *attributesKept = true;
    bool all = true;
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if (keeping.ownerAndGroup && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // As far as the process may: the group alone is often allowed.
        if (::fchown(fd, uid_t(-1), st.st_gid) != 0)
            all = false;
        else if (made.st_uid != st.st_uid)
            all = false;
    }
    mode_t mode = st.st_mode & 07777;
    if (keeping.aclAndAttributes) {
        std::optional<QByteArray> lostAcl;
        if (!copyAttributes(name, fd, &lostAcl)) {
            if (attributesKept)
                keepErrno([&] { *attributesKept = false; });
            all = false;
        }
        // Without its ACL the new file's group bits are the old group's own, not the ACL's mask.
        const int group = lostAcl ? groupBitsOfAcl(*lostAcl) : -1;
        if (group >= 0)
            mode = (mode & ~mode_t(070)) | mode_t(group << 3);
    }
    if (::fchmod(fd, mode) != 0)
        all = false;
    if (::fstat(fd, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid ||
        (made.st_mode & 07777) != (st.st_mode & 07777))
        all = false;
    return all;
}

}  // namespace safefile
