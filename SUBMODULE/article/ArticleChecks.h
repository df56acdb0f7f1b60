#pragma once
// The checks the article window runs when the focus leaves one of its fields, and the text rules
// of its quantity field. Plain functions: the window applies the result to its text box.
#include "common/Decimal.h"
#include <QString>

namespace ArticleChecks {

struct Result {
    bool ok = true;
    bool replace = false;   // the box's text becomes `text`
    QString text;
    // The box shown when the check fails.
    QString message;
    QString title;
    int style = 0;
};

// Folds the text to half-width (trailing blanks removed) and passes when every character then takes
// one Shift-JIS byte. A folded text longer than maxLength is refused, never cut.
Result CheckHalfWidthText(const QString &text, int maxLength);
// The same with folding to full-width and two bytes a character.
Result CheckFullWidthText(const QString &text, int maxLength);
// The leading number of the text, rounded half to even to three places, must lie in 0 .. 999999999.999.
Result CheckQuantity(const QString &text);

// Whether a typed character may enter the quantity box: printable ASCII only as digits and ".".
bool QuantityKeyAllowed(QChar c);

// The quantity as the window and its list show it: no grouping, "." as the point, no trailing zeros.
QString QuantityText(const Decimal &q);
// The number at the start of the text as Currency (four places); 0 when there is none.
Decimal QuantityValue(const QString &text);

// A blank is the half-width space; only it is trimmed.
QString RTrimBlanks(const QString &text);
bool IsBlank(const QString &text);

}  // namespace ArticleChecks
