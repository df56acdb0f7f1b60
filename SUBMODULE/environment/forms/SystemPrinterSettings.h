#pragma once
// The system's own printer settings, where one is installed: the CUPS web administration opened in
// the desktop's browser through xdg-open (program and argument vector, never a shell). The printer
// dialog's properties button opens a printer's page there; without any printer the administration
// page stands in for the Control Panel.
#include <QString>
#include <QStringList>
#include <functional>

namespace Jorv_Environment {

struct SystemPrinterSettings {
    // Full path of a program, empty when it is not installed.
    std::function<QString(const QString &program)> findProgram;
    // Whether the local CUPS scheduler runs (its web administration answers on port 631).
    std::function<bool()> schedulerRunning;
    // Starts a program detached; false when it could not be started.
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;

    // The page of one printer; false when no such page can be shown (no scheduler, no opener, or
    // the built-in "PDF" printer, which is not a CUPS printer).
    bool openPrinterProperties(const QString &printerName) const;
    // The administration page (printers added and removed there); false when it cannot be shown.
    bool openAdministration() const;

    static QString printerPageUrl(const QString &printerName);
    static QString administrationUrl();
};

// The process's way to the system's printer settings; tests replace its members.
SystemPrinterSettings &systemPrinterSettings();

}  // namespace Jorv_Environment
