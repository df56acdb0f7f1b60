#pragma once
// The label printer's settings, kept once per process in memory and in the settings file
// "SatoBPR.ini" in the program folder: loaded at every creation of a clsSATO, stored when the user
// confirms the settings dialog.
#include <QString>

namespace Jorv_Sato {

struct SatoSettings {
    QString PrDriver;          // [Sato] the printer that is the label printer
    qint32 DTagDx = 1;         // [Label] base-point corrections, printer dots
    qint32 DTagDy = 1;
    qint32 CopyS = 1;          // copies of each label
    qint32 Speed = 0;          // inches a second
    qint32 Noudo = 1;          // density level
    bool Keisen = false;       // print the ruled-line frame
    QString BarType = QStringLiteral("B");   // [BarSet] bar ratio code
    QString FilePath;          // the settings file these were loaded from
};

// The settings of the process, shared by every clsSATO.
SatoSettings &settings();
// The job flag of the process: true after a successful PrintStart, until PrintEnd or the next creation.
bool &jobFlag();

// "SatoBPR.ini" in the program folder.
QString defaultSettingsPath();

// Reads the file at path into a new set of settings. A number out of the 32-bit range raises
// NlError 6, and nothing is returned.
SatoSettings loadSettings(const QString &path);
// Writes the eight values in the order PrDriver, DTagDx, DTagDy, CopyS, Speed, Noudo, Keisen,
// BarType; every one is tried. False when any of them could not be written.
bool storeSettings(const SatoSettings &values, const QString &path);

// Whether this account may store the settings file at path as storing does (the file is replaced
// through a temporary in its folder: the file, when there, and the folder must take the writes):
// whoever may is the administrator of the label printer's settings, as whoever may write
// the machine's settings is the program's.
bool mayStore(const QString &path);
// Settings confirmed in the dialog that the file at path would not take stay in force for the rest
// of the process: every later creation of a clsSATO keeps them in place of the file's, until a
// store to that file succeeds (kept false).
void setKeptInMemory(const QString &path, bool kept);
bool keptInMemory(const QString &path);

// The bar-code line length of a bar ratio code: "BD" 16, "B" 27, "D" 38, any other 23.
qint32 barLineLength(const QString &barType);

}  // namespace Jorv_Sato
