#pragma once
// The settings store: every setting of the system under SOFTWARE\Brelt\EDI\Nalo5 in the user and the
// machine tree, one key a section (the empty section is the key itself). Every value is text.
// None of these shows a message or throws.
#include "platform/registry/RegistryStore.h"
#include <QString>

namespace modRegistry {

inline constexpr const char *RootKey = "SOFTWARE\\Brelt\\EDI\\Nalo5";

// User value; else the machine value of the same section and name; else the default.
QString GetUserSetting(const QString &section, const QString &name, const QString &defaultValue = QString());
// Machine value; else the default.
QString GetMachineSetting(const QString &section, const QString &name, const QString &defaultValue = QString());
// Writes; on failure returns false and empties value.
bool SaveUserSetting(const QString &section, const QString &name, QString &value);
bool SaveMachineSetting(const QString &section, const QString &name, QString &value);
// Convenience for a value that is not a variable of the caller.
bool SaveUserSettingValue(const QString &section, const QString &name, const QString &value);
bool SaveMachineSettingValue(const QString &section, const QString &name, const QString &value);

// The raw procedures over a hive and a full subkey.
bool RegQueryString(registry::Hive hive, const QString &subkey, const QString &name, QString &out);
bool RegSetString(registry::Hive hive, const QString &subkey, const QString &name, QString &value);

QString SectionKey(const QString &section);

}  // namespace modRegistry
