#pragma once
// The print options of one customer: the own company name printed for it, the one-piece form, and the
// Delivery, Label, Original and BarCode objects it creates (in that order) when it is created. The Set
// accessors replace a held object by the one given; holders of the old one keep it.
#include "BarCode.h"
#include "Delivery.h"
#include "Label.h"
#include "Original.h"
#include <QString>
#include <memory>

namespace Jorv_Customer {

class PrintOption {
public:
    PrintOption();

    QString VendorName() const { return m_vendorName; }
    void setVendorName(const QString &v) { m_vendorName = v; }
    BarCodePtr BarCode() const { return m_barCode; }
    void setBarCode(BarCodePtr v) { m_barCode = std::move(v); }
    bool UnityForm() const { return m_unityForm; }
    void setUnityForm(bool v) { m_unityForm = v; }
    qint32 UnityFormNo() const { return m_unityFormNo; }   // IDReport of the one-piece form; 1 standard
    void setUnityFormNo(qint32 v) { m_unityFormNo = v; }
    DeliveryPtr Delivery() const { return m_delivery; }
    void setDelivery(DeliveryPtr v) { m_delivery = std::move(v); }
    LabelPtr Label() const { return m_label; }
    void setLabel(LabelPtr v) { m_label = std::move(v); }
    OriginalPtr Original() const { return m_original; }
    void setOriginal(OriginalPtr v) { m_original = std::move(v); }

private:
    QString m_vendorName;
    bool m_unityForm = false;
    qint32 m_unityFormNo = 0;
    DeliveryPtr m_delivery;
    LabelPtr m_label;
    OriginalPtr m_original;
    BarCodePtr m_barCode;
};

using PrintOptionPtr = std::shared_ptr<PrintOption>;

}  // namespace Jorv_Customer
