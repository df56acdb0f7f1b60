#include "platform/process/ProcessStart.h"
#include "testing/NaloTest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Sets PATH to one folder for the life of the object.
struct PathOnly {
    QByteArray old = qgetenv("PATH");
    explicit PathOnly(const QString &dir) { qputenv("PATH", dir.toLocal8Bit()); }
    ~PathOnly() { qputenv("PATH", old); }
};

void makeExecutable(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool waitForFile(const QString &path)
{
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

}  // namespace

TEST(ProcessStart, windowsProgramNamesOfTheSettingsStartTheirStandIns)
{
    nalotest::TempDir bin;
    makeExecutable(bin.file(QStringLiteral("kcalc")));
    PathOnly path(bin.path());
    const struct {
        const char *name;
        const char *program;
        QStringList leading;
    } rows[] = {
        {"NotePad", "xdg-open", {}},
        {"notepad.exe", "xdg-open", {}},
        {"C:\\WINDOWS\\NOTEPAD.EXE", "xdg-open", {}},
        {"Calc", "kcalc", {}},   // the first calculator that is installed
        {"control", "xdg-open", {QStringLiteral("http://localhost:631/printers/")}},
        {"mousepad", "mousepad", {}},
        {" /usr/bin/less ", "/usr/bin/less", {}},
    };
    for (const auto &r : rows) {
        const nlprocess::Command c = nlprocess::resolveProgram(QString::fromUtf8(r.name));
        EXPECT_EQ(c.program, QString::fromUtf8(r.program)) << r.name;
        EXPECT_EQ(c.arguments, r.leading) << r.name;
    }
}

TEST(ProcessStart, argumentsArriveWhole_neverThroughAShell)
{
    nalotest::TempDir dir;
    const QString source = dir.file(QStringLiteral("src.txt"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Blanks, quotes and shell syntax are part of the one argument.
    const QString target = dir.file(QStringLiteral("a b \"c\" $(touch pwned); |x&.log"));
    qint64 pid = 0;
    ASSERT_TRUE(nlprocess::startProgram(QStringLiteral("/bin/cp"), {source, target}, dir.path(), &pid));
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(waitForFile(target));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("pwned"))));

    EXPECT_FALSE(nlprocess::startProgram(dir.file(QStringLiteral("no-such-program")), {}));
    EXPECT_FALSE(nlprocess::startProgram(QString(), {}));
}
