// The take-in's strict replacement of an input: the new file is all the old one was (owner, group,
// mode, ACL, extended attributes), or the input stays untouched and the caller is told to rewrite
// it in place.
#include "SUBMODULE/takein/frame/InputRewrite.h"
#include "platform/files/SafeFile.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using Jorv_GetData::Renamed;
using safefile::Step;

namespace {

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(enc(path).constData(), &st);
    return st;
}

// An access ACL as the kernel stores it: owner rw-, user 40002 rw-, owning group r--, mask rw-,
// others r--. The file's group bits then show the mask (rw-), not the group's own.
QByteArray aclWithUserEntry()
{
    QByteArray acl;
    const auto add = [&](quint32 v, int size) { acl.append(reinterpret_cast<const char *>(&v), size); };
    add(2, 4);
    const struct { quint16 tag, perm; quint32 id; } entries[] = {
        {0x01, 6, quint32(-1)}, {0x02, 6, 40002}, {0x04, 4, quint32(-1)}, {0x10, 6, quint32(-1)}, {0x20, 4, quint32(-1)}};
    for (const auto &e : entries) {
        add(e.tag, 2);
        add(e.perm, 2);
        add(e.id, 4);
    }
    return acl;
}

QByteArray attribute(const QString &path, const char *name)
{
    char value[256];
    const ssize_t n = ::getxattr(enc(path).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray("<none>") : QByteArray(value, n);
}

class InputRewrite : public ::testing::Test {
protected:
    void TearDown() override { safefile::setFaultHook({}); }
    nalotest::TempDir dir;
};

}  // namespace

// The strict replacement keeps owner, group, mode, ACL and attributes, or says it cannot (the
// take-in then rewrites in place) and leaves the input as it was.
TEST_F(InputRewrite, theStrictReplacementKeepsAllTheInputIsOrLeavesIt)
{
    const QString file = dir.file(QStringLiteral("input.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OLD");
    }
    ASSERT_EQ(::chown(enc(file).constData(), 40001, 40003), 0);
    ASSERT_EQ(::chmod(enc(file).constData(), 0640), 0);
    const QByteArray acl = aclWithUserEntry();
    ASSERT_EQ(::setxattr(enc(file).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(::setxattr(enc(file).constData(), "user.origin", "edi", 3, 0), 0) << std::strerror(errno);
    const struct stat before = statOf(file);

    int error = 0;
    EXPECT_EQ(Jorv_GetData::renameOver(enc(file), statOf(file), "NEWER", &error), Renamed::Done);
    EXPECT_EQ(contents(file), "NEWER");
    const struct stat after = statOf(file);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 40001u);
    EXPECT_EQ(after.st_gid, 40003u);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclWithUserEntry());
    EXPECT_EQ(attribute(file, "user.origin"), "edi");

    // A file system that takes no ACL: the strict replacement says so and touches nothing.
    safefile::setFaultHook([](Step s) { return s == Step::Attributes ? EOPNOTSUPP : 0; });
    EXPECT_EQ(Jorv_GetData::renameOver(enc(file), statOf(file), "LOST", &error), Renamed::NotKeeping);
    safefile::setFaultHook({});
    EXPECT_EQ(contents(file), "NEWER");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("input.txt")}) << "no temporary left";

    // A rename the folder refuses: NotKeeping, the input untouched; a full disk: Failed.
    safefile::setFaultHook([](Step s) { return s == Step::Rename ? EPERM : 0; });
    EXPECT_EQ(Jorv_GetData::renameOver(enc(file), statOf(file), "LOST", &error), Renamed::NotKeeping);
    EXPECT_EQ(error, EPERM);
    safefile::setFaultHook([](Step s) { return s == Step::Write ? ENOSPC : 0; });
    EXPECT_EQ(Jorv_GetData::renameOver(enc(file), statOf(file), "LOST", &error), Renamed::Failed);
    EXPECT_EQ(error, ENOSPC);
    safefile::setFaultHook({});
    EXPECT_EQ(contents(file), "NEWER");

    // In place: through itself, same inode, cut to the new length.
    bool changed = false;
    EXPECT_TRUE(Jorv_GetData::rewriteInPlace(enc(file), "AB", &changed, &error));
    EXPECT_TRUE(changed);
    EXPECT_EQ(contents(file), "AB");
    EXPECT_EQ(statOf(file).st_ino, after.st_ino);
}
