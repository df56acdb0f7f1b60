#pragma once
// The customer library's windows are registered with its classes when this library is loaded:
// nlCustom::ShowDialog opens the customer dialog and nlCustoms::ShowEdit the customer list window.
// A program that links the library may also call RegisterCustomerWindows itself (it is idempotent).
namespace Jorv_Customer {

void RegisterCustomerWindows();

}  // namespace Jorv_Customer
