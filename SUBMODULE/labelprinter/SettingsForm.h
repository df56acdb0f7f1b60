#pragma once
// The rules of the label printer's settings dialog, apart from its widgets: which printers it
// offers, its fixed lists, how the settings show in the controls and go back, and how the three
// numeric fields are read and bounded.
#include "SatoSettings.h"
#include <QChar>
#include <QStringList>

namespace Jorv_Sato::SettingsForm {

// "ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定 (ﾄﾞﾗｲﾊﾞ 透過方式)  <Ver. 5.0.2>"
QString caption(int major, int minor, int revision);

// The installed printers whose name, in capitals, holds "SATO" or "ISHIDA": spelt and ordered as listed.
QStringList labelPrinters(const QStringList &installed);

const QStringList &speedEntries();
const QStringList &densityEntries();
const QStringList &ruledLineEntries();
const QStringList &barCodeEntries();
// The stored codes behind barCodeEntries(): "D", "BD", "B".
const QStringList &barCodes();

struct Bounds {
    qint32 lower;
    qint32 upper;
};
inline constexpr Bounds HorizontalBounds{1, 1984};
inline constexpr Bounds VerticalBounds{1, 4800};
inline constexpr Bounds CopyBounds{1, 999999};
inline constexpr int PositionMaxLength = 4;
inline constexpr int CopyMaxLength = 6;

// What the controls hold; list positions from 0, -1 for no entry chosen.
struct Controls {
    int printer = -1;
    int speed = 0;
    int density = 0;
    int ruledLine = 0;
    int barCode = 0;
    QString dx = QStringLiteral("1");
    QString dy = QStringLiteral("1");
    QString copies = QStringLiteral("1");
};

// The controls showing the settings; a value that a list cannot show leaves that list as it was.
void showSettings(const SatoSettings &s, const QStringList &printers, Controls &c);
// The settings from the controls (OK): printer, speed, density, ruled lines, bar ratio, the three
// numbers read without bounds.
void takeSettings(const Controls &c, const QStringList &printers, SatoSettings &s);

// A numeric field's text as a number: its leading number (0 for none) to the nearest whole number.
qint32 fieldNumber(const QString &text);
// The text of a numeric field when it is left: its number within the bounds.
QString boundedField(const QString &text, Bounds bounds);
// A typed character: printable ASCII only as a digit; anything else passes.
bool keyAccepted(QChar c);

}  // namespace Jorv_Sato::SettingsForm
