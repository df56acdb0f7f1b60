#include "platform/process/ProcessStart.h"
#include "testing/NaloTest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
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

// A viewer that starts and then fails is told with its reason: the last line of its error output,
// else its exit status; one that ends well or is still running tells nothing; one that cannot start
// at all is refused at once.
TEST(ProcessStart, aViewerThatFailsAfterItsStartIsTold)
{
    nalotest::TempDir dir;
    const auto script = [&](const char *name, const QByteArray &body) {
        const QString path = dir.file(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + '\n');
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const struct {
        const char *what;
        QString viewer;
        bool started;
        QString reason;   // empty: nothing told
    } rows[] = {
        {"no program for the file", script("xdg", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3"),
         true, QStringLiteral("xdg-open: no method available for opening 'Takein.log'")},
        {"a silent failure", script("silent", "exit 4"), true, QStringLiteral("終了ｺｰﾄﾞ 4")},
        {"killed", script("killed", "kill -9 $$"), true, QStringLiteral("異常終了")},
        {"ends well after a warning", script("fine", "echo warning >&2; exit 0"), true, QString()},
        {"still running", script("running", "sleep 5"), true, QString()},
        {"cannot start", dir.file(QStringLiteral("no-such-viewer")), false, QString()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        QStringList told;
        EXPECT_EQ(nlprocess::startViewer(r.viewer, {QStringLiteral("Takein.log")},
                                         [&told](const QString &reason) { told << reason; }),
                  r.started);
        // A failure is told well within this time; the others are given a while to tell nothing.
        const bool toldAny = QTest::qWaitFor([&] { return !told.isEmpty(); }, r.reason.isEmpty() ? 1500 : 20000);
        EXPECT_EQ(toldAny, !r.reason.isEmpty());
        EXPECT_EQ(told, r.reason.isEmpty() ? QStringList() : QStringList{r.reason});
    }
}
