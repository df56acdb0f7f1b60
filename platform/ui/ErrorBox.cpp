/*
 * Builds the error's text and number into one string, then leaves showing it to MsgBox.
 */
#include "platform/ui/ErrorBox.h"

namespace vbmsg {

int showError(const NlError &e, int style, const QString &title, QWidget *parent, const QString &between)
{
    return MsgBox(numberedDescription(e, between), style, title, parent);
}

}  // namespace vbmsg
