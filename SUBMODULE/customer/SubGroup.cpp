/*
 * Implements a sub code and the collection that holds a customer's sub codes. The properties run
 * inside trapProperty, and the QVariant setters convert there as well, so a failed conversion
 * keeps the old value.
 */
#include "SubGroup.h"
#include "SubGroups.h"
#include "modErrorHandling.h"

namespace Jorv_Customer {

namespace {
constexpr const char *Cls = "SubGroup";
}

QString SubGroup::SubName() const { return trapProperty(Cls, "SubName", "Get", [&] { return m_subName; }); }
void SubGroup::setSubName(const QString &v) { trapProperty(Cls, "SubName", "Let", [&] { m_subName = v; }); }
void SubGroup::setSubName(const QVariant &v) { trapProperty(Cls, "SubName", "Let", [&] { m_subName = textOf(v); }); }

QString SubGroup::SubCode() const { return trapProperty(Cls, "SubCode", "Get", [&] { return m_subCode; }); }
void SubGroup::setSubCode(const QString &v) { trapProperty(Cls, "SubCode", "Let", [&] { m_subCode = v; }); }
void SubGroup::setSubCode(const QVariant &v) { trapProperty(Cls, "SubCode", "Let", [&] { m_subCode = textOf(v); }); }

qint32 SubGroup::SubSequence() const { return trapProperty(Cls, "SubSequence", "Get", [&] { return m_subSequence; }); }
void SubGroup::setSubSequence(qint32 v) { trapProperty(Cls, "SubSequence", "Let", [&] { m_subSequence = v; }); }
void SubGroup::setSubSequence(const QVariant &v)
{
    trapProperty(Cls, "SubSequence", "Let", [&] { m_subSequence = longOf(v); });
}

SubGroupPtr SubGroups::AddSub(const QString &CustomerCode, qint32 Sequence, const QString &SubCode,
                              const QString &SubName)
{
    // Customer code "100" with sub code "01" is held under "10001". The key is formed once, here:
    // a later setSubCode changes the object but not the key it is found by.
    const QString key = CustomerCode + SubCode;
    if (m_col.containsKey(key))
        return nullptr;
    // The object is filled before it is added, so an error in a setter leaves the collection
    // unchanged.
    auto sub = std::make_shared<SubGroup>();
    sub->setSubSequence(Sequence);
    sub->setSubCode(SubCode);
    sub->setSubName(SubName);
    m_col.add(sub, key);
    return sub;
}

// The type of the index decides: the text "1" is looked up as a key, the number 1 is the first
// member.
SubGroupPtr SubGroups::Item(const QVariant &vntIndexKey) const { return m_col.item(vntIndexKey); }

void SubGroups::Remove(const QVariant &vntIndexKey) { m_col.remove(vntIndexKey); }

}  // namespace Jorv_Customer
