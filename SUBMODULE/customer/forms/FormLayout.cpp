/*
 * Sets one shared font on a form; child widgets without a font of their own inherit it.
 */
#include "FormLayout.h"
#include "platform/ui/FontNames.h"
#include "platform/ui/Twips.h"
#include <QWidget>

namespace Jorv_Customer {

void applyFormFont(QWidget *form) { form->setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9)); }

}  // namespace Jorv_Customer
