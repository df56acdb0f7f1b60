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
#include <string>
#include <sys/wait.h>
#include <vector>

namespace appendsteps {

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
