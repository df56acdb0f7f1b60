#pragma once
// Reading and writing one value of the label printer's settings file.
#include <QString>

namespace Jorv_Sato::IniFile {

// The value stored under section/key (at most 127 bytes of CP932), or defaultValue when the file or
// the key is missing. Section and key are taken without surrounding blanks.
QString ReadIniString(const QString &filePath, const QString &section, const QString &key,
                      const QString &defaultValue = QString());
// Writes one value; file path, section, key and value are taken without surrounding blanks. False
// when the file could not be written.
bool WriteIniString(const QString &filePath, const QString &section, const QString &key, const QString &value);

}  // namespace Jorv_Sato::IniFile
