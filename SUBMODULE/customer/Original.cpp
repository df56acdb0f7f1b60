/*
 * Supplies the three-line wording, separated by CR LF, that initialises m_customWord.
 */
#include "Original.h"

namespace Jorv_Customer {

QString Original::defaultWording()
{
    return QStringLiteral("上記金額は税抜き価格です\r\nお支払いの際は現行の消費税等を\r\n付加してお支払いください");
}

}  // namespace Jorv_Customer
