#pragma once
// One sub code of a customer. Its three properties are trapped: any error inside them becomes
// 9999 + 0x80040000 with the source "SubGroup:<member> Property Let|Get" and the undefined-error text.
#include <QString>
#include <QVariant>
#include <memory>

namespace Jorv_Customer {

class SubGroup {
public:
    QString SubName() const;
    void setSubName(const QString &v);
    void setSubName(const QVariant &v);
    QString SubCode() const;         // the characters after the customer code in a full orderer code
    void setSubCode(const QString &v);
    void setSubCode(const QVariant &v);
    qint32 SubSequence() const;      // GroupSequence of its row
    void setSubSequence(qint32 v);
    void setSubSequence(const QVariant &v);

private:
    QString m_subName;
    QString m_subCode;
    qint32 m_subSequence = 0;
};

using SubGroupPtr = std::shared_ptr<SubGroup>;

}  // namespace Jorv_Customer
