#pragma once
// Amount, tax and total of one delivery row, in exact decimals: the product of unit price and
// delivered quantity keeps every place, and the tax is taken from the exact ratio of the amount and
// the rate (5, 8, 10 percent as written) before its rounding class applies.
#include "common/Decimal.h"

namespace Jorv_Printing {

// Rounding classes of amounts and tax: 0 up, 1 cut, 2 half up, any other leaves the value.
// Negative values never have a positive remainder, so the three classes all cut toward zero.
Decimal RoundByClass(const Decimal &value, int roundingClass);

struct AmountInputs {
    Decimal unitPrice;
    Decimal quantity;          // delivered quantity
    bool yen = true;           // no currency code
    qint32 taxClass = 1;       // 1 the amount includes the tax
    qint32 taxationClass = 0;
    int amountFraction = 0;    // the customer's rounding classes
    int taxFraction = 0;
    Decimal taxRate;           // percent
};

struct Amounts {
    Decimal subTotal;
    Decimal tax;
    Decimal total;
};

// Amounts at or beyond the caps (10^10 yen, 10^12 in a foreign currency) stay 0. A foreign currency
// rounds at its third decimal. Results are currency (four places).
Amounts CalculateAmounts(const AmountInputs &in);

}  // namespace Jorv_Printing
