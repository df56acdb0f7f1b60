#pragma once
// The first focus a dialog gives when it opens counts as entering that box: the box's whole text is
// selected, as for every later entry. (The window gives it on activation, which the select-on-focus
// helper rightly ignores when the user merely comes back from another window.)
#include "platform/ui/KeyFilter.h"
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QLineEdit>
#include <memory>

namespace Jorv_Environment {

inline void selectTextOnFirstFocus(QWidget *window)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(qApp, &QApplication::focusChanged, window,
                                   [window, connection](QWidget *, QWidget *now) {
                                       if (!now || now->window() != window)
                                           return;
                                       QObject::disconnect(*connection);
                                       if (auto *box = qobject_cast<QLineEdit *>(now))
                                           vbform::selectAllText(box);
                                   });
}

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
    selectTextOnFirstFocus(dialog);
}

}  // namespace Jorv_Environment
