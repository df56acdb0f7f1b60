#pragma once
// Starting other programs: always with an argument vector, never through a shell, so a path with
// blanks or shell characters arrives as one argument. Program names are settings and may still be
// the Windows names ("NotePad", "Calc", "control"); those start the programs that stand for them here.
#include <QString>
#include <QStringList>
#include <functional>

namespace nlprocess {

struct Command {
    QString program;
    QStringList arguments;   // placed before the caller's arguments
};

// What starts for a program name: a Windows name (any case, with or without a folder or ".exe")
// maps to its stand-in; any other name is used as it is (looked up in PATH).
//   notepad -> xdg-open (the desktop's viewer for the file)
//   calc    -> the first calculator found in PATH
//   control -> the printer settings tool, else the print server's printer page
Command resolveProgram(const QString &program);

// Starts the program detached from this process. False when it cannot be started.
bool startProgram(const QString &program, const QStringList &arguments = QStringList(),
                  const QString &workingDirectory = QString(), qint64 *pid = nullptr);

// Starts a program that shows a file (the text viewer), as startProgram does, and keeps watching it:
// a viewer that starts but then fails (xdg-open that finds no program for the file, a viewer that
// cannot open it) calls failed, on the calling thread's event loop, with the reason: the last line
// the program wrote to its error output, else its exit status ("終了ｺｰﾄﾞ 4"). A viewer that ends
// well, or still runs when this program ends, tells nothing. False when it cannot be started.
using FailureNotice = std::function<void(const QString &reason)>;
bool startViewer(const QString &program, const QStringList &arguments, FailureNotice failed);

}  // namespace nlprocess
