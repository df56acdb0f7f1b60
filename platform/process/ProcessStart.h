#pragma once
// Starting other programs: always with an argument vector, never through a shell, so a path with
// blanks or shell characters arrives as one argument. Program names are settings and may still be
// the Windows names ("NotePad", "Calc", "control"); those start the programs that stand for them here.
#include <QString>
#include <QStringList>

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

}  // namespace nlprocess
