#pragma once
// Keys and first-show placement of the environment dialogs.
#include "platform/ui/KeyFilter.h"
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QLineEdit>
#include <memory>

namespace Jorv_Environment {

// Keys of a dialog that has neither a default nor a cancel button: Escape does nothing and Enter
// presses the button that has the focus. True when the key was taken.
inline bool takeNoDefaultButtonKeys(QWidget *dialog, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(dialog->focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return true;
    }
    return false;
}

// The first time the dialog shows: centred on its screen, and the box it opens in selected.
inline void centreOnFirstShow(QWidget *dialog, bool &centred)
{
    if (centred || !dialog->screen())
        return;
    centred = true;
    dialog->move(dialog->screen()->availableGeometry().center() - dialog->rect().center());
    vbform::selectTextOnFirstFocus(dialog);
}

}  // namespace Jorv_Environment
