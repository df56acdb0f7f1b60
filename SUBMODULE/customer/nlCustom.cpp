/*
 * Lets a customer show itself in the one dialog handler registered for all customers and builds
 * display names from its own name and its sub codes.
 */
#include "nlCustom.h"

namespace Jorv_Customer {

namespace {
nlCustom::DialogHandler &dialogHandler()
{
    static nlCustom::DialogHandler handler;
    return handler;
}
}  // namespace

nlCustom::nlCustom()
    : m_subGroups(std::make_shared<Jorv_Customer::SubGroups>()),
      m_printOption(std::make_shared<Jorv_Customer::PrintOption>())
{
}

void nlCustom::setShowDialogHandler(DialogHandler handler) { dialogHandler() = std::move(handler); }

bool nlCustom::ShowDialog()
{
    const DialogHandler handler = dialogHandler();   // a copy: the handler may be replaced meanwhile
    if (!handler)
        return false;
    return handler(*this);
}

SubGroupsPtr nlCustom::SubGroups() const
{
    // The accessor is const, which is why m_subGroups is mutable; callers can dereference the
    // result unchecked even after setSubGroups(nullptr).
    if (!m_subGroups)
        m_subGroups = std::make_shared<Jorv_Customer::SubGroups>();
    return m_subGroups;
}

QString nlCustom::FindSubName(const QString &subCode) const
{
    for (const SubGroupPtr &sub : *SubGroups())
        if (sub->SubCode() == subCode)
            return sub->SubName();
    return QString();
}

QString nlCustom::GetShowName(const QString &CustomCode) const
{
    // With the customer code "AB", the full code "AB01" leaves "01"; a full code no longer than
    // the customer's leaves an empty sub code.
    const QString subCode = CustomCode.mid(m_customCode.size());
    switch (m_combineName) {
    case 0:
        return m_customName + QLatin1Char(' ') + FindSubName(subCode);
    case 1:
        return FindSubName(subCode);
    case 2:
        return m_customName;
    default:
        return QString();
    }
}

}  // namespace Jorv_Customer
