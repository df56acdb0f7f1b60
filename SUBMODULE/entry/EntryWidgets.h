#pragma once
// What the entry library's windows share in placing and showing their controls.
#include "platform/ui/Twips.h"
#include <QLineEdit>
#include <QPalette>

namespace Jorv_Input {

// A control placed as the window's design gives it, in twips.
inline void placeTwips(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(vbform::twipsToPixelsX(left, w), vbform::twipsToPixelsY(top, w), vbform::twipsToPixelsX(width, w),
                   vbform::twipsToPixelsY(height, w));
}

// A box that only shows a value: never edited, on the button face, skipped by Tab.
inline void makeDisplayBox(QLineEdit *b)
{
    b->setReadOnly(true);
    b->setFocusPolicy(Qt::ClickFocus);
    QPalette p = b->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    b->setPalette(p);
}

}  // namespace Jorv_Input
