#pragma once
// Fonts by the names the settings keep: the Windows names ("ＭＳ Ｐゴシック") map to the installed IPA
// fonts for drawing, and a font made from a stored name gives that name back for saving.
#include <QFont>
#include <QString>
#include <QStringList>

namespace vbform {

// The installed family for a stored name; names without a mapping are returned unchanged.
QString installedFontFamily(const QString &storedName);
// The name to store for a font: the Windows name of a mapped family, else the family itself.
QString storedFontName(const QFont &font);
QString storedFontName(const QString &family);
// The name by which a list of the installed families (QFontDatabase::families(), whose names go by
// the locale) lists the font of family or of a stored name: "IPA Pゴシック" for "IPAPGothic" or
// "ＭＳ Ｐゴシック" in a Japanese list. Without a name in the list: the installed family of a stored
// name, any other family as it is.
QString listedFamily(const QString &family, const QStringList &families);
// A font from the stored name, size in points (0 or less keeps the default size), bold and italic.
QFont makeFont(const QString &storedName, double pointSize, bool bold = false, bool italic = false);

}  // namespace vbform
