#pragma once
// One label as SATO commands: the twelve text items of the standard EIAJ label with their fonts
// chosen by their text, the remarks, three printed lines with their Code 39 bar codes, the copies.
// Each entry of the list is one write to the printer, from STX ESC A to ESC Z ETX.
#include "SatoSettings.h"
#include "SUBMODULE/printing/jobs/LabelRecord.h"
#include <QByteArray>
#include <QStringList>

namespace Jorv_Sato::LabelContent {

using Field = Jorv_Printing::LabelRecord::Field;

// Label data as the printer may be given it: every control character (below the blank, and DEL)
// becomes a blank, so that nothing a delivery row holds acts as a printer command.
QString PrintableData(QString text);
// The printable text of a text field: up to its NUL, control characters as blanks, without trailing
// blanks when it has no NUL; wholly full-width when it holds a double-byte character that has no
// half-width form.
QString LabelFieldText(const Jorv_Printing::LabelRecord &record, Field field);
// True when the text's CP932 form has more bytes than the text has characters.
bool HasDoubleByte(const QString &text);
// The single-byte font command and the text, or the double-byte one when the text needs it.
QString SelectLabelFont(const QString &doubleByteFont, const QString &singleByteFont, const QString &text);
// The text preceded by half of what it lacks of width in blanks (rounded down).
QString CentreText(const QString &text, int width);
// count slots of width bytes of buffer, each up to its first NUL, as text.
QStringList SplitFixedParts(const QByteArray &buffer, int count, int width);

// Every command of the label, in the order it is sent.
QStringList labelCommands(const Jorv_Printing::LabelRecord &record, const SatoSettings &s);

}  // namespace Jorv_Sato::LabelContent
