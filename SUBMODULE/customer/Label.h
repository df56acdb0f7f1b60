#pragma once
// Label options of one customer. NonLabel is trapped: any error inside it becomes 9999 + 0x80040000
// with the source "Label:NotLabel Property Let|Get" and the undefined-error text.
// Five receiver-remarks slots (0 to 4); an index outside them raises error 9.
#include "LabelRemarks.h"
#include <QVariant>
#include <array>
#include <memory>

namespace Jorv_Customer {

class Label {
public:
    bool UsedRemarks = false;       // print the chosen items; otherwise the slip's receiver remarks
    bool ReverseSequence = false;   // an equal split's remainder goes on the first label

    QVariant SetRemarks(qint32 Index, LabelRemarksPtr var);   // result always Empty
    LabelRemarksPtr GetRemarks(qint32 Index);                 // an empty slot gets a new empty item

    bool NonLabel() const;
    void setNonLabel(bool v);
    void setNonLabel(const QVariant &v);

private:
    std::array<LabelRemarksPtr, 5> m_remarks;
    bool m_nonLabel = false;
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace Jorv_Customer
