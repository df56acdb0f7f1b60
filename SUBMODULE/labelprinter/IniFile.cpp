/*
 * Reads and writes single settings through the platform's profile functions. Both trim section and
 * key, so padded names reach the same entry; writing also trims path and value, while reading
 * passes its path unchanged.
 */
#include "IniFile.h"
#include "common/VbConv.h"
#include "platform/registry/ProfileFile.h"

namespace Jorv_Sato::IniFile {

namespace {
constexpr int BufferBytes = 128;
}

QString ReadIniString(const QString &filePath, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    return profile::readString(filePath, vb::Trim(section), vb::Trim(key), defaultValue, BufferBytes);
}

bool WriteIniString(const QString &filePath, const QString &section, const QString &key, const QString &value)
{
    return profile::writeString(vb::Trim(filePath), vb::Trim(section), vb::Trim(key), vb::Trim(value));
}

}  // namespace Jorv_Sato::IniFile
