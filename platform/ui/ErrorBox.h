#pragma once
// Showing a caught error: one call at every failure site, so the text and the box are built once.
//   } catch (const std::exception &e) {
//       vbmsg::showError(toNlError(e, kSource), vbmsg::vbExclamation, QStringLiteral("削除 (完全)"), this);
//       return false;
//   }
// Inside catch (...): vbmsg::showError(currentNlError(kSource), ...). A box that shows the description
// alone is an ordinary vbmsg::MsgBox(e.description(), ...).
#include "common/ErrorHandling.h"
#include "platform/ui/MsgBox.h"

namespace vbmsg {

// Shows "description (number)" in a box of the given style and title; `between` as in
// numberedDescription (common/ErrorHandling.h) ("(" for a box that shows "description(number)"). Returns the answer.
int showError(const NlError &e, int style = vbExclamation, const QString &title = QString(), QWidget *parent = nullptr,
              const QString &between = QStringLiteral(" ("));

}  // namespace vbmsg
