/*
 * Holds the label printer's settings for the process and moves them between memory and the
 * settings file. A clsSATO loads them into the shared object when it is created, and stores them
 * after the dialog is confirmed. If that store fails, the path is remembered, and later creations
 * skip loading from it so that the confirmed values survive. A later successful store to the same
 * path ends this.
 */
#include "SatoSettings.h"
#include "IniFile.h"
#include "common/VbConv.h"
#include "platform/registry/FileReplace.h"
#include "platform/registry/RegistryStore.h"
#include <QDir>
#include <QFileInfo>

namespace Jorv_Sato {

namespace {
const QString SectionSato = QStringLiteral("Sato");
const QString SectionLabel = QStringLiteral("Label");
const QString SectionBarSet = QStringLiteral("BarSet");

// The leading number of the text, rounded half to even; beyond 32 bits: NlError 6.
qint32 readNumber(const QString &path, const QString &key, const char *defaultValue)
{
    // "2.5" gives 2 and "3.5" gives 4; text without a leading number gives 0.
    return vb::CLng(vb::Val(IniFile::ReadIniString(path, SectionLabel, key, QString::fromLatin1(defaultValue))));
}
}  // namespace

SatoSettings &settings()
{
    // One object for the whole process: loading assigns to it, so references held by callers stay
    // valid and see the new values.
    static SatoSettings current;
    return current;
}

bool &jobFlag()
{
    static bool open = false;
    return open;
}

QString defaultSettingsPath()
{
    return QDir(registry::programFolder()).filePath(QStringLiteral("SatoBPR.ini"));
}

SatoSettings loadSettings(const QString &path)
{
    // Filled as a separate object, so a number that raises an error leaves the shared settings as
    // they were.
    SatoSettings s;
    // Remembered because a confirmed dialog stores to this path.
    s.FilePath = path;
    s.PrDriver = IniFile::ReadIniString(path, SectionSato, QStringLiteral("PrDriver"), QString());
    s.DTagDx = readNumber(path, QStringLiteral("DTagDx"), "1");
    s.DTagDy = readNumber(path, QStringLiteral("DTagDy"), "1");
    s.CopyS = readNumber(path, QStringLiteral("CopyS"), "1");
    s.Speed = readNumber(path, QStringLiteral("Speed"), "0");
    s.Noudo = readNumber(path, QStringLiteral("Noudo"), "1");
    // Only the exact text "1" turns the frame on.
    s.Keisen = IniFile::ReadIniString(path, SectionLabel, QStringLiteral("Keisen"), QStringLiteral("0")) == u"1";
    s.BarType = IniFile::ReadIniString(path, SectionBarSet, QStringLiteral("BarType"), QStringLiteral("B"));
    return s;
}

bool storeSettings(const SatoSettings &v, const QString &path)
{
    const auto number = [](qint32 n) { return QString::number(n); };
    const std::pair<const QString *, std::pair<const char *, QString>> values[] = {
        {&SectionSato, {"PrDriver", v.PrDriver}},
        {&SectionLabel, {"DTagDx", number(v.DTagDx)}},
        {&SectionLabel, {"DTagDy", number(v.DTagDy)}},
        {&SectionLabel, {"CopyS", number(v.CopyS)}},
        {&SectionLabel, {"Speed", number(v.Speed)}},
        {&SectionLabel, {"Noudo", number(v.Noudo)}},
        {&SectionLabel, {"Keisen", v.Keisen ? QStringLiteral("1") : QStringLiteral("0")}},
        {&SectionBarSet, {"BarType", v.BarType}},
    };
    bool all = true;
    // The write stands left of && so that it runs even after an earlier one has failed; the other
    // way round, the first failure would skip the rest.
    for (const auto &[section, entry] : values)
        all = IniFile::WriteIniString(path, *section, QString::fromLatin1(entry.first), entry.second) && all;
    return all;
}

// Judged for the name storing writes to (without the blanks around it).
bool mayStore(const QString &path) { return safefile::canReplace(vb::Trim(path)); }

namespace {
QString &keptPath()
{
    // Holds a single path, and empty means none: keeping a second file replaces the first.
    static QString path;
    return path;
}
}  // namespace

void setKeptInMemory(const QString &path, bool kept)
{
    if (kept)
        keptPath() = path;
    else if (keptPath() == path)
        keptPath().clear();
}

bool keptInMemory(const QString &path) { return !path.isEmpty() && keptPath() == path; }

qint32 barLineLength(const QString &barType)
{
    if (barType == u"BD")
        return 16;
    if (barType == u"B")
        return 27;
    if (barType == u"D")
        return 38;
    return 23;
}

}  // namespace Jorv_Sato
