#pragma once
// The command texts of a label job: the start commands, the ruled-line frame and its registration
// block. Each entry of a list is one write to the printer.
#include "SatoSettings.h"
#include <QStringList>

namespace Jorv_Sato::SatoCommands {

inline const QChar ESC(27);
inline const QChar STX(2);
inline const QChar ETX(3);

// The twelve start commands: reset, then speed, density and the base-point corrections.
QStringList startCommands(const SatoSettings &s);
// The frame's ruled lines and captions; the caption variant follows the printer's name (SATO or other).
QStringList ruledLineForm(const QString &prDriver);
// The block that stores the frame in the printer: STX, ESC A, [ESC *F, ESC YS,1 on a KRV500], the frame
// commands as frame stands for them, [ESC & on others], ESC Z, ETX.
QStringList frameBlockHead(const QString &prDriver);
QStringList frameBlockTail(const QString &prDriver);
// What each label sends to recall the stored frame: ESC YR,1 on a KRV500, ESC / on others.
QString frameRecall(const QString &prDriver);

bool isKrv500(const QString &prDriver);

}  // namespace Jorv_Sato::SatoCommands
