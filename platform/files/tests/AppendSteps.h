#pragma once
// The append steps the file module's tests drive: a run killed part way, and one whole append.
#include "platform/files/SafeFile.h"
#include "testing/NaloTest.h"
#include <QList>
#include <QString>
#include <csignal>
#include <cstring>

namespace appendsteps {

// An append killed part way (SIGKILL after its second block of 2002-byte records went to the file);
// false when the run was not killed.
inline bool killAppend(const QString &file)
{
    return !nalotest::inOtherProcess([&] {
        int writes = 0;
        safefile::setFaultHook([&](safefile::Step s) {
            if (s == safefile::Step::Write && ++writes == 3)
                ::raise(SIGKILL);
            return 0;
        });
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
