#pragma once
// A copy of every value of a customer that the dialog or the list can change: it puts the object back
// as it was when its save failed or was refused, and it is what a save compares the customer with to
// learn which sub codes the clerk changed.
#include "nlCustom.h"
#include <QString>
#include <array>
#include <vector>

namespace Jorv_Customer {

// Every value of a customer that the dialog or the list can change, kept to be put back.
class CustomerSnapshot {
public:
    explicit CustomerSnapshot(const nlCustom &customer);
    void restoreInto(nlCustom &customer) const;

    struct Sub {
        QString code, name;
        qint32 sequence = 0;
    };
    // The sub codes as taken, in their order.
    const std::vector<Sub> &subs() const { return m_subs; }

private:
    struct Item {
        QString fieldName, fieldAttr;
        qint32 start = 0, length = 0;
    };
    QString m_code, m_name;
    bool m_unUsed = false, m_changed = false, m_actionCopy = false;
    qint32 m_combineName = 0;
    std::vector<Sub> m_subs;
    QString m_vendorName;
    bool m_unityForm = false;
    qint32 m_unityFormNo = 0;
    bool m_stamp = false, m_nonDelivery = false, m_usedUsed = false, m_followOrder = false, m_sum = false,
         m_tax = false, m_unitPrice = false, m_amount = false;
    quint8 m_amountFraction = 0, m_taxFraction = 0;
    std::vector<Item> m_used, m_remarks;
    bool m_usedRemarks = false, m_reverse = false, m_nonLabel = false;
    QString m_remarksItem, m_customWord;
    qint16 m_remarksStart = 0, m_remarksLength = 0, m_optional = 0;
    bool m_customUsed = false;
    bool m_barUsed = false;
    std::array<qint16, 7> m_bar1{}, m_bar2{};
};

}  // namespace Jorv_Customer
