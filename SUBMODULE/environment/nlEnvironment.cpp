/*
 * Keeps the process's environment in one static object that every nlEnvironment instance reads and
 * writes, so an instance carries no data of its own. The constructor loads the settings when the
 * count is 0, and the destructor saves them when the count returns to 0; between the two, a change
 * made through one instance is seen through the others. Plain accessors touch the state directly,
 * while the trapped ones do their work inside trapProperty. The kernel version at the end is kept
 * apart from that state and is filled only by LoadOSVersion.
 */
#include "nlEnvironment.h"
#include "common/ErrorHandling.h"
#include "EnvironmentErrors.h"
#include "EnvironmentState.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/ui/SettingsWriteBox.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <dlfcn.h>
#include <limits>
#include <sys/utsname.h>

namespace Jorv_Environment {

// Built on the first call and kept until the program ends, so registered dialog handlers outlast
// the last instance. GetFileName also uses this function's address to find the library.
EnvironmentState &environmentState()
{
    static EnvironmentState state;
    return state;
}

namespace {

// GetDllVersion joins these to "50.0.7"; the versionTrio test expects that very text, so change
// both together.
constexpr int VersionMajor = 50, VersionMinor = 0, VersionRevision = 7;

// platformId is 0 until LoadOSVersion has run, then 2 on success or -1 with an empty text on
// failure.
struct OsVersion {
    qint16 platformId = 0;
    QString text;
};
OsVersion &osVersion()
{
    static OsVersion v;
    return v;
}

}  // namespace

// ---- creation and release ----

nlEnvironment::nlEnvironment()
{
    auto &s = environmentState();
    // Checked before anything is loaded or counted: one more step past 2147483647 would overflow
    // the signed count.
    if (s.instanceCount == std::numeric_limits<qint32>::max())
        raiseOverflow();
    if (s.instanceCount == 0) {
        // Both objects must exist before the load, which reaches them only through s.
        s.printing = std::make_shared<Jorv_Environment::Printing>();
        s.multiCodes = std::make_shared<Jorv_Environment::MultiCodes>();
        try {
            LoadEnvironmentSettings(s);
        } catch (...) {
            // Nothing was counted: the shared objects go, and the next creation loads again.
            s.printing.reset();
            s.multiCodes.reset();
            throw;
        }
        // Set only by the first creation: a second instance must not take back a type chosen
        // through the first.
        s.userType = utUsers;
    }
    // Counted last. When a constructor throws, C++ does not run the destructor, so a count raised
    // earlier would never come down again.
    ++s.instanceCount;
}

nlEnvironment::~nlEnvironment()
{
    auto &s = environmentState();
    // With two instances the first release goes from 2 to 1 and does nothing more; the second
    // reaches 0 and saves.
    if (--s.instanceCount == 0) {
        // A release must not throw.
        vb::resumeNext([&] { SaveEnvironmentSettings(s); });
        // A value that could not be written is told (once a file), and kept until the program ends.
        vb::resumeNext([] { vbmsg::tellSettingsWriteFailures(QCoreApplication::applicationName()); });
        // Only after the save, which still needs both objects. This drops the state's own
        // references; a caller holding a pointer keeps its object.
        s.multiCodes.reset();
        s.printing.reset();
    }
}

qint32 nlEnvironment::instanceCount() { return environmentState().instanceCount; }

// ---- plain members ----

ENUM_USER_TYPE nlEnvironment::UserType() const { return environmentState().userType; }
void nlEnvironment::setUserType(ENUM_USER_TYPE v) { environmentState().userType = v; }

bool nlEnvironment::MultiCode() const { return environmentState().multiCode; }
void nlEnvironment::setMultiCode(const bool &v) { environmentState().multiCode = v; }

MultiCodesPtr nlEnvironment::MultiCodes() const { return environmentState().multiCodes; }
void nlEnvironment::setMultiCodes(MultiCodesPtr v) { environmentState().multiCodes = std::move(v); }

bool nlEnvironment::Stamp() const { return environmentState().stamp; }
void nlEnvironment::setStamp(bool v) { environmentState().stamp = v; }

bool nlEnvironment::ReditInstalled() const { return environmentState().reditInstalled; }
void nlEnvironment::setReditInstalled(bool v) { environmentState().reditInstalled = v; }

bool nlEnvironment::QorOption() const { return environmentState().qorOption; }
void nlEnvironment::setQorOption(bool v) { environmentState().qorOption = v; }

dao::DatabasePtr nlEnvironment::dbNalo() const { return environmentState().db; }

void nlEnvironment::setDbNalo(dao::DatabasePtr db)
{
    auto &s = environmentState();
    // Stored first because LoadMultiCodes takes no argument and has to find the database in the
    // shared state.
    s.db = std::move(db);
    if (s.printing)
        s.printing->setDbNalo(s.db);
    LoadMultiCodes();
}

PrintingPtr nlEnvironment::Printing() const { return environmentState().printing; }
// Replaces the object for all instances. The database is handed on only by setDbNalo, so set the
// printing object first.
void nlEnvironment::setPrinting(PrintingPtr v) { environmentState().printing = std::move(v); }

void nlEnvironment::InputCompany()
{
    // Works on a copy, so a handler may replace or clear its own registration while it runs.
    if (auto handler = environmentState().companyDialog)
        handler(*this);
}

void nlEnvironment::InputPrinter()
{
    if (auto handler = environmentState().printerDialog)
        handler(*this);
}

// Process-wide, not per instance; nullptr unregisters. Whatever the handler captures must live
// until it is replaced.
void nlEnvironment::setInputCompanyHandler(DialogHandler handler)
{
    environmentState().companyDialog = std::move(handler);
}

void nlEnvironment::setInputPrinterHandler(DialogHandler handler)
{
    environmentState().printerDialog = std::move(handler);
}

// ---- trapped members ----

float nlEnvironment::TaxRate() const
{
    return trapProperty("nlEnvironment", "TaxRate", "Get", [] { return environmentState().taxRate; });
}
void nlEnvironment::setTaxRate(float v)
{
    trapProperty("nlEnvironment", "TaxRate", "Let", [&] { environmentState().taxRate = v; });
}
void nlEnvironment::setTaxRate(const QVariant &v)
{
    // The conversion runs before the assignment: "abc" raises the trapped error and the former
    // rate stays.
    trapProperty("nlEnvironment", "TaxRate", "Let", [&] { environmentState().taxRate = vb::CSng(v); });
}

bool nlEnvironment::LabelPrint() const
{
    return trapProperty("nlEnvironment", "LabelPrint", "Get", [] { return environmentState().labelPrint; });
}
void nlEnvironment::setLabelPrint(bool v)
{
    trapProperty("nlEnvironment", "LabelPrint", "Let", [&] { environmentState().labelPrint = v; });
}
void nlEnvironment::setLabelPrint(const QVariant &v)
{
    trapProperty("nlEnvironment", "LabelPrint", "Let", [&] { environmentState().labelPrint = vb::CBool(v); });
}

bool nlEnvironment::SATOLabelPrint() const
{
    return trapProperty("nlEnvironment", "SATOLabelPrint", "Get", [] { return environmentState().satoLabelPrint; });
}
void nlEnvironment::setSATOLabelPrint(bool v)
{
    // Stores the flag alone, without looking at labelPrint.
    trapProperty("nlEnvironment", "SATOLabelPrint", "Let", [&] { environmentState().satoLabelPrint = v; });
}
void nlEnvironment::setSATOLabelPrint(const QVariant &v)
{
    trapProperty("nlEnvironment", "SATOLabelPrint", "Let",
                 [&] { environmentState().satoLabelPrint = vb::CBool(v); });
}

QString nlEnvironment::MyCompanyName() const
{
    return trapProperty("nlEnvironment", "MyCompanyName", "Get", [] { return environmentState().myCompanyName; });
}
void nlEnvironment::setMyCompanyName(const QString &v)
{
    trapProperty("nlEnvironment", "MyCompanyName", "Let", [&] { environmentState().myCompanyName = v; });
}
void nlEnvironment::setMyCompanyName(const QVariant &v)
{
    // A null QVariant is an error here, not an empty name; an empty QString given to the other
    // overload is stored.
    trapProperty("nlEnvironment", "MyCompanyName", "Let", [&] { environmentState().myCompanyName = vb::CStr(v); });
}

QString nlEnvironment::MyCompanyCode() const
{
    return trapProperty("nlEnvironment", "MyCompanyCode", "Get", [] { return environmentState().myCompanyCode; });
}
void nlEnvironment::setMyCompanyCode(const QString &v)
{
    trapProperty("nlEnvironment", "MyCompanyCode", "Let", [&] { environmentState().myCompanyCode = v; });
}
void nlEnvironment::setMyCompanyCode(const QVariant &v)
{
    trapProperty("nlEnvironment", "MyCompanyCode", "Let", [&] { environmentState().myCompanyCode = vb::CStr(v); });
}

// ---- version trio ----

QString nlEnvironment::GetDllVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
}

QString nlEnvironment::GetFileName() const
{
    Dl_info info{};
    // dladdr names the loaded file that contains this address and returns 0 when it finds none.
    // completeBaseName drops the folder and the text after the last dot, so "/usr/lib/JORVENV.so"
    // gives "JORVENV".
    if (dladdr(reinterpret_cast<void *>(&environmentState), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).completeBaseName();
    return QStringLiteral("JORVENV");
}

QString nlEnvironment::GetFileDescription() const { return QStringLiteral("Environment"); }

// ---- library procedures ----

void RaiseError(qint32 number, const QString &source) { NlError::raise(number, source); }

QString ErrorMessageText(qint32) { return NlError::undefinedErrorText(); }

void LoadOSVersion()
{
    auto &v = osVersion();
    utsname u{};
    if (uname(&u) != 0) {
        // Both fields are set on failure too, so that nothing from an earlier call remains.
        v.platformId = -1;
        v.text.clear();
        return;
    }
    // "6.1.0-18-amd64": major 6, minor 1, build 0, and the rest in place of the service-pack text.
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?[-+.~_]?(.*)$"));
    const QString release = QString::fromLocal8Bit(u.release);
    const auto m = re.match(release);
    // At least "<number>.<number>" is needed at the start; a release of just "6" ends here.
    if (!m.hasMatch()) {
        v.platformId = -1;
        v.text.clear();
        return;
    }
    // "6.1-rc2" has no third number and becomes "6.1 (0) rc2". "6.8.12" has nothing after it and
    // becomes "6.8 (12)", its trailing blank trimmed.
    const QString build = m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3);
    v.platformId = 2;   // behaves as the NT family: the default printer lives in WIN.INI's "windows" section
    v.text = (m.captured(1) + QLatin1Char('.') + m.captured(2) + QStringLiteral(" (") + build + QStringLiteral(") ")
              + m.captured(4)).trimmed();
}

qint16 OSPlatformId() { return osVersion().platformId; }
QString OSVersionText() { return osVersion().text; }

}  // namespace Jorv_Environment
