/*
 * Turns a section and a value name into a lookup or write in one of the two registry trees. Reads
 * go through RegQueryString, whose false return alone moves a lookup on from the user tree to the
 * machine tree and then to the default. Writes go through RegSetString to the one tree named, with
 * no fallback.
 */
#include "platform/registry/modRegistry.h"

namespace modRegistry {

using registry::Hive;

QString SectionKey(const QString &section)
{
    QString key = QString::fromLatin1(RootKey);
    // Section "Settings" gives SOFTWARE\Brelt\EDI\Nalo5\Settings.
    if (!section.isEmpty())
        key += QLatin1Char('\\') + section;
    return key;
}

// Overwrites out even when it returns false, so a caller must keep its default elsewhere.
bool RegQueryString(Hive hive, const QString &subkey, const QString &name, QString &out)
{
    out = QString(QLatin1String(""));
    const std::optional<registry::RawValue> v = registry::queryRaw(hive, subkey, name);
    if (!v)
        return false;
    switch (v->type) {
    case registry::ValueType::Text: {
        // A text value ends at its first NUL, as the stored C string did.
        const qsizetype nul = v->text.indexOf(QChar(0));
        // A text of "ab", NUL, "cd" has nul = 2 and reads as "ab"; a NUL at index 0 reads as empty
        // but still counts as found.
        if (nul >= 0)
            out = v->text.left(nul);
        else if (!v->text.isEmpty())
            out = v->text;
        break;
    }
    case registry::ValueType::Dword:
        out = QString::number(v->dword);
        break;
    case registry::ValueType::Binary:
        // Found, but not text: reads as empty and does not fall back.
        break;
    }
    return true;
}

bool RegSetString(Hive hive, const QString &subkey, const QString &name, QString &value)
{
    if (registry::set(hive, subkey, name, value))
        return true;
    value = QString(QLatin1String(""));
    return false;
}

QString GetMachineSetting(const QString &section, const QString &name, const QString &defaultValue)
{
    QString value;
    if (RegQueryString(Hive::LocalMachine, SectionKey(section), name, value))
        return value;
    return defaultValue;
}

QString GetUserSetting(const QString &section, const QString &name, const QString &defaultValue)
{
    QString value;
    if (RegQueryString(Hive::CurrentUser, SectionKey(section), name, value))
        return value;
    // Reached only when the user value is not found: an empty or binary user value hides the
    // machine's.
    return GetMachineSetting(section, name, defaultValue);
}

bool SaveUserSetting(const QString &section, const QString &name, QString &value)
{
    return RegSetString(Hive::CurrentUser, SectionKey(section), name, value);
}

bool SaveMachineSetting(const QString &section, const QString &name, QString &value)
{
    return RegSetString(Hive::LocalMachine, SectionKey(section), name, value);
}

bool SaveUserSettingValue(const QString &section, const QString &name, const QString &value)
{
    // RegSetString may clear its argument on failure, so the copy takes that and the caller's text
    // survives.
    QString copy = value;
    return SaveUserSetting(section, name, copy);
}

bool SaveMachineSettingValue(const QString &section, const QString &name, const QString &value)
{
    QString copy = value;
    return SaveMachineSetting(section, name, copy);
}

}  // namespace modRegistry
