#pragma once
// The one set-up of the font dialog: it opens on the current font whatever the names of the
// installed fonts (they go by the locale), and shows its style names and its sample in Japanese. The
// names only show so: the font the dialog gives back carries the installed style.
#include <QFont>
#include <QString>

class QFontDialog;

namespace vbmsg {

// "Regular" 標準, "Bold" 太字, "Italic" 斜体, "Bold Italic" 太字 斜体 (Oblique as Italic, Normal
// as Regular); any other style as it is named.
QString japaneseStyleName(const QString &style);
// The sample the dialog shows.
QString fontSampleText();

// Sets the dialog up and puts it on initial, found under the name the dialog lists it by.
void setupFontDialog(QFontDialog &dialog, const QFont &initial);

}  // namespace vbmsg
