/*
 * Building an nlPrinting fills the shared PrintingState that the delivery records read, and
 * destroying it releases the customers and the environment again. The other methods report
 * version, name and stamp path, the last from the folder found at construction.
 */
#include "nlPrinting.h"
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace Jorv_Printing {

namespace {
constexpr int VersionMajor = 50, VersionMinor = 0, VersionRevision = 21;

QString libraryFile()
{
    Dl_info info{};
    // Asks for the module that holds this very function, which gives the library's own file and
    // not the host program's.
    if (dladdr(reinterpret_cast<void *>(&libraryFile), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return QString();
}
}  // namespace

nlPrinting::nlPrinting()
{
    PrintingState &state = PrintingState::shared();
    state.environment = std::make_shared<nlEnvironment>();
    // The database comes from the environment, so that has to be created first.
    state.database = state.environment->dbNalo();
    state.customs = std::make_shared<nlCustoms>();
    const PrintingOptions options = PrintingOptions::read();
    state.options = options;
    m_priority = options.Priority;
    const QString file = libraryFile();
    CurrentFolder = file.isEmpty() ? QDir::currentPath() : QFileInfo(file).absolutePath();
}

nlPrinting::~nlPrinting()
{
    PrintingState &state = PrintingState::shared();
    state.customs.reset();
    state.environment.reset();
}

QString nlPrinting::stampPath() const { return QDir(CurrentFolder).filePath(QStringLiteral("IMG600.STP")); }

QString nlPrinting::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
}

QString nlPrinting::GetFileName() const
{
    const QString file = libraryFile();
    return file.isEmpty() ? QStringLiteral("JORVPRT") : QFileInfo(file).completeBaseName();
}

QString nlPrinting::GetFileDescription() const { return QStringLiteral("Printing"); }

}  // namespace Jorv_Printing
