#pragma once
// Qt's own texts (file dialogs, the text boxes' context menus, standard buttons) in Japanese, as the
// rest of the program speaks.
#include <QString>

namespace vbform {

// Makes Japanese the program's locale (what Qt's widgets format: sizes, dates, file types), loads
// Qt's Japanese translation from dir (empty: Qt's translations folder) and installs it for the
// whole process, once; every window of the program and of its libraries then shows it. A missing
// translation file is no error: Qt's texts then stay as they are. True when the translation is in use.
bool installQtTranslation(const QString &dir = QString());

}  // namespace vbform
