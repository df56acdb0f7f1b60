#pragma once
// The add-in as the printing library's label printer: each label run creates a clsSATO that asks
// for a printer when none is stored, and drives it through PrintStart, PrintLabel and PrintEnd.
#include <QString>

namespace Jorv_Sato {

// Installs the factory of the printing library's label-printer port. settingsPath: the settings
// file the jobs read; the program folder's when empty.
void installLabelPrinter(const QString &settingsPath = QString());

}  // namespace Jorv_Sato
