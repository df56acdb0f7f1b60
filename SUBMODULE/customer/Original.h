#pragma once
// The receiver-remarks item, the fixed wording of the orderer-use column and the original slip/label
// option of one customer.
#include <QString>
#include <memory>

namespace Jorv_Customer {

class Original {
public:
    QString Remarks;               // T_Delivery column printed as receiver remarks
    qint16 RemarksStart = 0;       // its first character printed
    qint16 RemarksLength = 0;      // number of characters printed
    qint16 DeliveryOptional = 0;   // ID of M_OriginalPrint; 0 none

    QString CustomWord() const { return m_customWord; }
    void setCustomWord(const QString &v) { m_customWord = v; }
    bool CustomUsed() const { return m_customUsed; }
    void setCustomUsed(bool v) { m_customUsed = v; }

    // The wording a new customer starts with.
    static QString defaultWording();

private:
    QString m_customWord = defaultWording();
    bool m_customUsed = false;
};

using OriginalPtr = std::shared_ptr<Original>;

}  // namespace Jorv_Customer
