#include "platform/process/ProcessStart.h"

#include <QProcess>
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

bool startProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    const Command cmd = resolveProgram(program);
    if (cmd.program.isEmpty())
        return false;
    return QProcess::startDetached(cmd.program, cmd.arguments + arguments, workingDirectory, pid);
}

}  // namespace nlprocess
