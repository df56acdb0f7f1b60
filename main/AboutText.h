#pragma once
// The texts of the about box: the version line and the system text under the library list.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace about {

// "Version : " + major + ".1", then by the revision r: nothing for 0; "  (L" + r + ")" up to 210;
// from 211 "  (L" + the first two digits of r + ") " and the patch note: "  Patch : " + the program
// file's date (yyyy/MM/dd), or without the file "  Patch : 2006/05/12" for 211 and nothing otherwise.
QString versionText(int major, int revision, const std::optional<QDate> &programFileDate);

// Lines of the system text: platform name + " : Version " + version; "(" + service pack + ")" when
// there is one; an empty line; the revision note; the kind of user.
QStringList disclaimerLines(const QString &platformName, const QString &versionText, const QString &servicePack,
                            const QString &revisionNote, bool administrator);

}  // namespace about
