#pragma once
// Rules of the start-position dialog: which place of the first sheet a run starts at. Form type 1
// has two places (slips), 2 has six (labels on a page printer); any other asks no place.
#include <QChar>
#include <QString>

namespace Jorv_Printing::StartPosition {

// The box's text for a place written by the run: 0 shows 1, places beyond the sheet its last one.
QString textFor(quint8 formType, quint8 position);
// The place the box's text stands for: the number it begins with (full-width digits read as their
// digits), 1 for none or 0, bounded by the sheet's last place (no bound for other form types).
quint8 read(quint8 formType, const QString &text);
// A typed character: a full-width digit counts as its digit; other characters outside printable
// ASCII pass; a printable one only when it is a place of the sheet.
bool keyAccepted(quint8 formType, QChar c);

}  // namespace Jorv_Printing::StartPosition
