#include "PrintOption.h"

namespace Jorv_Customer {

// The types are written with their namespace because inside the class the accessors of the same
// names hide them.
PrintOption::PrintOption()
    : m_delivery(std::make_shared<Jorv_Customer::Delivery>()),
      m_label(std::make_shared<Jorv_Customer::Label>()),
      m_original(std::make_shared<Jorv_Customer::Original>()),
      m_barCode(std::make_shared<Jorv_Customer::BarCode>())
{
}

}  // namespace Jorv_Customer
