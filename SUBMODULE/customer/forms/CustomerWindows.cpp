#include "CustomerWindows.h"
#include "CustomDialogMapping.h"
#include "frmCustomers.h"

namespace Jorv_Customer {

void RegisterCustomerWindows()
{
    nlCustom::setShowDialogHandler([](nlCustom &customer) { return ShowCustomDialog(customer); });
    nlCustoms::setShowEditHandler([](nlCustoms &customs) { ShowCustomerList(customs); });
}

namespace {
// Loading the library is enough: the customer library cannot link its windows itself.
const bool registered = (RegisterCustomerWindows(), true);
}  // namespace

}  // namespace Jorv_Customer
