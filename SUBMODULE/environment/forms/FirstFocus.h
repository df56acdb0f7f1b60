#pragma once
// The first focus a dialog gives when it opens counts as entering that box: the box's whole text is
// selected, as for every later entry. (The window gives it on activation, which the select-on-focus
// helper rightly ignores when the user merely comes back from another window.)
#include "platform/ui/KeyFilter.h"
#include <QApplication>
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

}  // namespace Jorv_Environment
