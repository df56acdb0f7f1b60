/*
 * Builds the addresses of the local CUPS web pages and hands them to the desktop's opener program.
 * Both public open calls end in one helper, which reaches the system solely through the three
 * function members of the struct it is given. A true result means the opener was started, not that
 * a page appeared.
 */
#include "SystemPrinterSettings.h"
#include "platform/printers/Printers.h"
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace Jorv_Environment {

namespace {

const QString Opener = QStringLiteral("xdg-open");
const QString CupsBase = QStringLiteral("http://localhost:631");

bool localSchedulerRunning()
{
    // The scheduler listens on its domain socket whenever it runs locally.
    for (const char *socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"})
        if (QFileInfo::exists(QString::fromLatin1(socket)))
            return true;
    return false;
}

bool open(const SystemPrinterSettings &s, const QString &url)
{
    // An empty std::function throws when called, so the three members are tested before the first
    // one is used.
    if (!s.findProgram || !s.schedulerRunning || !s.startProgram)
        return false;
    const QString program = s.findProgram(Opener);
    if (program.isEmpty() || !s.schedulerRunning())
        return false;
    return s.startProgram(program, {url});
}

}  // namespace

QString SystemPrinterSettings::printerPageUrl(const QString &printerName)
{
    // Percent encoding keeps the name a single path segment: "A/B 1" becomes "A%2FB%201".
    return CupsBase + QStringLiteral("/printers/") + QString::fromLatin1(QUrl::toPercentEncoding(printerName));
}

QString SystemPrinterSettings::administrationUrl() { return CupsBase + QStringLiteral("/admin"); }

bool SystemPrinterSettings::openPrinterProperties(const QString &printerName) const
{
    if (printerName.isEmpty() || printerName == QLatin1String(printers::PdfPrinterName))
        return false;
    return open(*this, printerPageUrl(printerName));
}

bool SystemPrinterSettings::openAdministration() const { return open(*this, administrationUrl()); }

SystemPrinterSettings &systemPrinterSettings()
{
    // Built on the first call and shared afterwards, so a member replaced through the returned
    // reference stays replaced for later callers.
    static SystemPrinterSettings s{
        [](const QString &program) { return QStandardPaths::findExecutable(program); },
        localSchedulerRunning,
        [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        },
    };
    return s;
}

}  // namespace Jorv_Environment
