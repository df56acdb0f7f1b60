/*
 * Holds one customer's delivery-slip switches, rounding codes and five item slots. The switches
 * and codes behind accessors are read and written inside trapProperty, which is given the class,
 * member and direction that name the source of an error. The item slots use a plain index check
 * instead, so their error 9 reaches the caller untranslated.
 */
#include "Delivery.h"
#include "modErrorHandling.h"

namespace Jorv_Customer {

namespace {
constexpr const char *Cls = "Delivery";

// Turns a slot number into an array index; a negative number is refused before the cast could make
// it a huge unsigned one.
std::size_t slot(qint32 index)
{
    if (index < 0 || index > 4)
        raiseRunTimeError(vberr::SubscriptOutOfRange);
    return std::size_t(index);
}
}  // namespace

bool Delivery::FollowOrder() const { return trapProperty(Cls, "FollowOrder", "Get", [&] { return m_followOrder; }); }
void Delivery::setFollowOrder(bool v) { trapProperty(Cls, "FollowOrder", "Let", [&] { m_followOrder = v; }); }
void Delivery::setFollowOrder(const QVariant &v)
{
    // The conversion sits inside the lambda so that its error is trapped too. When boolOf raises,
    // the assignment is not reached and the old value stays; the other QVariant setters work the
    // same way.
    trapProperty(Cls, "FollowOrder", "Let", [&] { m_followOrder = boolOf(v); });
}

bool Delivery::Sum() const { return trapProperty(Cls, "Sum", "Get", [&] { return m_sum; }); }
void Delivery::setSum(bool v) { trapProperty(Cls, "Sum", "Let", [&] { m_sum = v; }); }
void Delivery::setSum(const QVariant &v) { trapProperty(Cls, "Sum", "Let", [&] { m_sum = boolOf(v); }); }

quint8 Delivery::AmountFraction() const
{
    return trapProperty(Cls, "AmountFraction", "Get", [&] { return m_amountFraction; });
}
void Delivery::setAmountFraction(quint8 v) { trapProperty(Cls, "AmountFraction", "Let", [&] { m_amountFraction = v; }); }
void Delivery::setAmountFraction(const QVariant &v)
{
    trapProperty(Cls, "AmountFraction", "Let", [&] { m_amountFraction = byteOf(v); });
}

quint8 Delivery::TaxFraction() const { return trapProperty(Cls, "TaxFraction", "Get", [&] { return m_taxFraction; }); }
void Delivery::setTaxFraction(quint8 v) { trapProperty(Cls, "TaxFraction", "Let", [&] { m_taxFraction = v; }); }
void Delivery::setTaxFraction(const QVariant &v)
{
    trapProperty(Cls, "TaxFraction", "Let", [&] { m_taxFraction = byteOf(v); });
}

bool Delivery::Tax() const { return trapProperty(Cls, "Tax", "Get", [&] { return m_tax; }); }
void Delivery::setTax(bool v) { trapProperty(Cls, "Tax", "Let", [&] { m_tax = v; }); }
void Delivery::setTax(const QVariant &v) { trapProperty(Cls, "Tax", "Let", [&] { m_tax = boolOf(v); }); }

bool Delivery::UnitPrice() const { return trapProperty(Cls, "UnitPrice", "Get", [&] { return m_unitPrice; }); }
void Delivery::setUnitPrice(bool v) { trapProperty(Cls, "UnitPrice", "Let", [&] { m_unitPrice = v; }); }
void Delivery::setUnitPrice(const QVariant &v)
{
    trapProperty(Cls, "UnitPrice", "Let", [&] { m_unitPrice = boolOf(v); });
}

bool Delivery::Amount() const { return trapProperty(Cls, "Amount", "Get", [&] { return m_amount; }); }
void Delivery::setAmount(bool v) { trapProperty(Cls, "Amount", "Let", [&] { m_amount = v; }); }
void Delivery::setAmount(const QVariant &v) { trapProperty(Cls, "Amount", "Let", [&] { m_amount = boolOf(v); }); }

QVariant Delivery::SetUsed(qint32 Index, LabelRemarksPtr var)
{
    // The index is checked before the slot is assigned, so a bad one leaves the held items as they
    // were. A null var empties the slot, and the next GetUsed fills it again.
    m_used[slot(Index)] = std::move(var);
    return QVariant();
}

LabelRemarksPtr Delivery::GetUsed(qint32 Index)
{
    // A reference to the slot, not a copy of its pointer: the item made below must stay in the
    // array, so that later calls return the same object and edits to it are kept.
    LabelRemarksPtr &held = m_used[slot(Index)];
    if (!held)
        held = std::make_shared<LabelRemarks>();
    return held;
}

}  // namespace Jorv_Customer
