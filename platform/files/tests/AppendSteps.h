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
#include <sys/stat.h>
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

// The steps a whole run of bytes to file takes, and which of them sets its final length.
struct Steps {
    int count = 0;
    int finalAt = 0;
};

inline Steps stepsOfARun(const QString &file, const QByteArray &bytes)
{
    Steps steps;
    QList<int> journal;
    safefile::setFaultHook([&](safefile::Step s) {
        ++steps.count;
        if (s == safefile::Step::Journal)
            journal.append(steps.count);
        return 0;
    });
    appendsteps::appendTo(file, bytes);
    safefile::setFaultHook({});
    steps.finalAt = journal.size() >= 2 ? journal[journal.size() - 2] : steps.count;
    return steps;
}

// Whether the kernel tells which mount a file is read through, never given twice (the append then
// knows that no power cut came since a run it finds stopped, only a kill).
inline bool kernelTellsMounts()
{
    struct statx sx {};
    return ::statx(AT_FDCWD, "/", 0, 0x00004000U, &sx) == 0 && (sx.stx_mask & 0x00004000U);
}

// Whether what the next append told of a stopped run is true of stopped, the bytes it found behind
// the old end (oldEnd) before anything of its own: every byte of the run there lies in a range told
// as the run's or in doubt, no byte of a range told as the run's is another program's, no byte told
// as another program's is the run's; after a kill alone (powerCut false), no NUL bytes nor old disk
// contents told. finished: the run had set its final length. Empty when true, else what is not.
inline QString toldTrue(const QByteArray &stopped, qint64 oldEnd, const QList<safefile::Appender::Repair> &told, bool finished,
                        bool powerCut)
{
    const qint64 end = oldEnd + stopped.size();
    // Where each byte came from: 'R' the run's, 'O' another program's ("RUN"/"OTH" lines, a part of
    // a line going with the line it began).
    QByteArray whose(stopped.size(), ' ');
    char current = ' ';
    const QByteArrayView bytes(stopped);
    for (qsizetype i = 0; i < stopped.size(); ++i) {
        if (bytes.sliced(i).startsWith("RUN"))
            current = 'R';
        else if (bytes.sliced(i).startsWith("OTH"))
            current = 'O';
        whose[i] = current;
    }
    const auto has = [&](char who, qint64 from, qint64 to) {
        return whose.mid(from - oldEnd, to - from).contains(who);
    };
    if (told.isEmpty())
        return has('R', oldEnd, end) && !finished ? QStringLiteral("the run's bytes left untold") : QString();
    if (told.size() != 1)
        return QStringLiteral("%1 repairs told").arg(told.size());
    const safefile::Appender::Repair &r = told.first();
    if (r.length != oldEnd)
        return QStringLiteral("told from %1, not the old end %2").arg(r.length).arg(oldEnd);
    if (r.cut())
        return stopped.isEmpty() ? QString() : QStringLiteral("cut, but bytes remain");
    if (r.end != end)
        return QStringLiteral("told up to %1, the file ends at %2").arg(r.end).arg(end);
    const qint64 runEnd = qMax(r.runEnd, r.length);
    if (has('O', r.length, runEnd))
        return QStringLiteral("another program's bytes told as the run's");
    if (r.found == safefile::Appender::Found::Left && has('R', runEnd, end))
        return QStringLiteral("the run's bytes told as another program's");
    if (r.found == safefile::Appender::Found::Refused && !powerCut)
        return QStringLiteral("refused: NUL bytes where none were");
    if (r.oldContents && !powerCut && kernelTellsMounts())
        return QStringLiteral("old disk contents told after a kill");
    return QString();
}

}  // namespace appendsteps
