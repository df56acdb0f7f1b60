#pragma once
// Delivery-slip options of one customer. FollowOrder, Sum, AmountFraction, TaxFraction, Tax, UnitPrice
// and Amount are trapped: any error inside them becomes 9999 + 0x80040000 with the source
// "Delivery:<member> Property Let|Get" and the undefined-error text; their QVariant overloads convert
// the value inside the trap, as a late-bound caller's value was converted.
// The orderer-use column has five item slots (0 to 4): 0 to 3 edited in the customer dialog, 4 the
// item the customer-information take-in writes. An index outside 0 to 4 raises error 9.
#include "LabelRemarks.h"
#include <QVariant>
#include <array>
#include <memory>

namespace Jorv_Customer {

class Delivery {
public:
    bool Stamp = false;         // print the seal imprint
    bool NonDelivery = false;   // print no delivery slip for this customer
    bool UsedUsed = false;      // print the chosen items in the orderer-use column

    bool FollowOrder() const;
    void setFollowOrder(bool v);
    void setFollowOrder(const QVariant &v);
    bool Sum() const;
    void setSum(bool v);
    void setSum(const QVariant &v);
    quint8 AmountFraction() const;   // 0 round up, 1 cut off, 2 round half up
    void setAmountFraction(quint8 v);
    void setAmountFraction(const QVariant &v);
    quint8 TaxFraction() const;
    void setTaxFraction(quint8 v);
    void setTaxFraction(const QVariant &v);
    bool Tax() const;
    void setTax(bool v);
    void setTax(const QVariant &v);
    bool UnitPrice() const;
    void setUnitPrice(bool v);
    void setUnitPrice(const QVariant &v);
    bool Amount() const;
    void setAmount(bool v);
    void setAmount(const QVariant &v);

    // Stores the item itself (not a copy) in slot Index; the result is always Empty.
    QVariant SetUsed(qint32 Index, LabelRemarksPtr var);
    // The item of slot Index; an empty slot first gets a new empty item, which stays there.
    LabelRemarksPtr GetUsed(qint32 Index);

private:
    bool m_followOrder = false;
    bool m_sum = false;
    quint8 m_amountFraction = 0;
    quint8 m_taxFraction = 0;
    bool m_tax = false;
    bool m_unitPrice = false;
    bool m_amount = false;
    std::array<LabelRemarksPtr, 5> m_used;
};

using DeliveryPtr = std::shared_ptr<Delivery>;

}  // namespace Jorv_Customer
