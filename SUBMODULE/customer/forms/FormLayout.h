#pragma once
// What the customer windows share in their looks: the font the forms were drawn with, and twips.
#include "platform/ui/Twips.h"

class QWidget;

namespace Jorv_Customer {

// "ＭＳ Ｐゴシック" 9 pt, as installed here.
void applyFormFont(QWidget *form);
// Twips to pixels at the widget's screen.
using vbform::twips;

}  // namespace Jorv_Customer
