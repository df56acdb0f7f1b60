#pragma once
// One data item chosen for a free column of the delivery slip or the label. An empty FieldName marks
// an unused slot.
#include <QString>
#include <memory>

namespace Jorv_Customer {

class LabelRemarks {
public:
    QString FieldName;   // T_Delivery column ("F" and five digits)
    QString FieldAttr;   // the item's attribute code (M_ItemDefinition)
    qint32 Start = 0;    // first character printed
    qint32 Length = 0;   // number of characters printed
};

using LabelRemarksPtr = std::shared_ptr<LabelRemarks>;

}  // namespace Jorv_Customer
