#pragma once
// Carrying one customer into the customer dialog and back, and the showing of the dialog that
// nlCustom::ShowDialog runs: a fresh dialog, filled, shown modally, read back only after OK.
#include "SUBMODULE/customer/nlCustom.h"
#include "SUBMODULE/environment/nlEnvironment.h"

namespace Jorv_Customer {

class frmCustom;

// Sets the controls from the customer; the environment's feature switches decide which label and
// stamp controls exist, its printer settings which bar-code values are offered. A copy asks whether
// its bar-code settings are copied, and stops being a copy here.
void FillCustomDialog(nlCustom &customer, frmCustom &dialog, const nlEnvironment &environment);
// Copies every control back into the customer (after OK); converts and never refuses.
void ReadCustomDialog(nlCustom &customer, frmCustom &dialog);
// The whole showing; true when the dialog ended with OK. Errors reach the caller.
bool ShowCustomDialog(nlCustom &customer);

}  // namespace Jorv_Customer
