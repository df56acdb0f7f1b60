#pragma once
// The append steps the file module's tests drive: a run killed part way, and one whole append.
#include "platform/files/SafeFile.h"
#include "testing/NaloTest.h"
#include <QList>
#include <QString>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace appendsteps {

// Runs a program (looked up on PATH) with its output thrown away; true when it ended with 0.
inline bool run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a process about to be killed: SIGKILL at the nth time the module reaches step.
inline void killAt(safefile::Step step, int nth = 1)
{
    auto seen = std::make_shared<int>(0);
    safefile::setFaultHook([step, nth, seen](safefile::Step s) {
        if (s == step && ++*seen == nth)
            ::raise(SIGKILL);
        return 0;
    });
}

// Export-like records: fixed length (101 bytes), ending in CR LF.
inline QByteArray records(const char *tag, int from, int count)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += QByteArray(tag) + QByteArray::number(i).rightJustified(8, '0') + QByteArray(88, ' ') + "\r\n";
    return out;
}

// An append killed part way (SIGKILL after its second block of 2002-byte records went to the file);
// false when the run was not killed.
inline bool killAppend(const QString &file)
{
    return !nalotest::inOtherProcess([&] {
        killAt(safefile::Step::Write, 3);
        safefile::Appender a;
        bool ok = a.open(file, 1000) == safefile::Appender::Opened::Done;
        for (int i = 0; ok && i < 100; ++i)
            ok = a.write(QByteArray(2000, 'k') + "\r\n");
    });
}

// One whole append of bytes: "appended" ("appended unrecorded" where no repair record could be set),
// "failed", or what open() said (its Opened value and errno's text).
inline QString appendTo(const QString &file, const QByteArray &bytes, QList<safefile::Appender::Repair> *repaired = nullptr)
{
    safefile::Appender a;
    const safefile::Appender::Opened opened = a.open(file, 1000);
    if (repaired)
        *repaired = a.repaired();
    if (opened != safefile::Appender::Opened::Done)
        return QStringLiteral("refused %1: %2").arg(int(opened)).arg(QString::fromLocal8Bit(std::strerror(errno)));
    const bool recorded = a.recorded();
    return a.write(bytes) && a.commit() ? (recorded ? QStringLiteral("appended") : QStringLiteral("appended unrecorded"))
                                        : QStringLiteral("failed");
}

}  // namespace appendsteps
