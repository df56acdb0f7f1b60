#include "platform/process/ProcessStart.h"

#include <QProcess>
#include <memory>
#include <QStandardPaths>

namespace nlprocess {
namespace {

// The Windows program name without folder, extension or case.
QString windowsBaseName(const QString &program)
{
    QString name = program.trimmed();
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    name = name.toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

// The first of the candidates found in PATH, else the first candidate (whose start will then fail).
QString firstInPath(const QStringList &candidates)
{
    for (const QString &c : candidates)
        if (!QStandardPaths::findExecutable(c).isEmpty())
            return c;
    return candidates.front();
}

}  // namespace

Command resolveProgram(const QString &program)
{
    const QString base = windowsBaseName(program);
    if (base == QLatin1String("notepad"))
        return {QStringLiteral("xdg-open"), {}};
    if (base == QLatin1String("calc"))
        return {firstInPath({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                             QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")}),
                {}};
    if (base == QLatin1String("control")) {
        if (!QStandardPaths::findExecutable(QStringLiteral("system-config-printer")).isEmpty())
            return {QStringLiteral("system-config-printer"), {}};
        return {QStringLiteral("xdg-open"), {QStringLiteral("http://localhost:631/printers/")}};
    }
    return {program.trimmed(), {}};
}

bool startViewer(const QString &program, const QStringList &arguments, FailureNotice failed)
{
    const Command cmd = resolveProgram(program);
    if (cmd.program.isEmpty())
        return false;
    // The process object goes with the viewer's end; one still running when this program ends is
    // left to run, as a detached one is.
    auto *viewer = new QProcess;
    viewer->setProgram(cmd.program);
    viewer->setArguments(cmd.arguments + arguments);
    viewer->setStandardOutputFile(QProcess::nullDevice());
    viewer->setStandardInputFile(QProcess::nullDevice());
    // Only the end of its error output is kept: a viewer that runs all day may write much.
    constexpr qsizetype KeptBytes = 4096;
    auto errors = std::make_shared<QByteArray>();
    QObject::connect(viewer, &QProcess::readyReadStandardError, viewer, [viewer, errors] {
        *errors += viewer->readAllStandardError();
        if (errors->size() > KeptBytes)
            *errors = errors->right(KeptBytes);
    });
    QObject::connect(viewer, &QProcess::finished, viewer,
                     [viewer, errors, failed = std::move(failed)](int exitCode, QProcess::ExitStatus status) {
        *errors += viewer->readAllStandardError();
        viewer->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            return;
        QString reason;
        const QList<QByteArray> lines = errors->trimmed().split('\n');
        if (!lines.isEmpty())
            reason = QString::fromLocal8Bit(lines.last().trimmed());
        if (reason.isEmpty())
            reason = status == QProcess::NormalExit ? QStringLiteral("終了ｺｰﾄﾞ %1").arg(exitCode)
                                                    : QStringLiteral("異常終了");
        if (failed)
            failed(reason);
    });
    viewer->start(QIODevice::ReadOnly);
    if (!viewer->waitForStarted()) {
        delete viewer;
        return false;
    }
    return true;
}

bool startProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    const Command cmd = resolveProgram(program);
    if (cmd.program.isEmpty())
        return false;
    return QProcess::startDetached(cmd.program, cmd.arguments + arguments, workingDirectory, pid);
}

}  // namespace nlprocess
