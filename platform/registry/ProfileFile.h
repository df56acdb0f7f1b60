#pragma once
// Private profile files ("name.ini"): sections in square brackets and lines of key=value, in the ANSI
// code page (CP932) with CR LF line ends, as the Windows private-profile calls read and wrote them.
// Sections and keys are found without regard to case, values are read with the blanks around them
// removed. A write keeps every other line as it was and replaces the file whole under its lock
// (FileReplace.h).
#include <QString>

namespace profile {

// The value of key in section, or defaultValue when the file, the section or the key is missing (a
// file that cannot be read counts as missing).
// As with the system call's buffer of bufferBytes bytes, the value is cut to bufferBytes - 1 bytes
// of CP932 (never half a double-byte character).
QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &defaultValue, int bufferBytes);
// Writes key=value into section, creating the file and the section when missing. False when the
// file cannot be written (a read-only folder or file, a folder that is missing and cannot be made),
// and when it is there but cannot be read whole (the file is then left as it is).
bool writeString(const QString &path, const QString &section, const QString &key, const QString &value);

}  // namespace profile
