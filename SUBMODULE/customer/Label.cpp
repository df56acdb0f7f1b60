/*
 * Holds one customer's label options: five remarks slots, filled on first reading, and a trapped
 * switch. The slots raise error 9 directly, while errors of the switch pass through trapProperty.
 */
#include "Label.h"
#include "modErrorHandling.h"

namespace Jorv_Customer {

namespace {
std::size_t slot(qint32 index)
{
    if (index < 0 || index > 4)
        raiseRunTimeError(vberr::SubscriptOutOfRange);
    return std::size_t(index);
}
}  // namespace

QVariant Label::SetRemarks(qint32 Index, LabelRemarksPtr var)
{
    m_remarks[slot(Index)] = std::move(var);
    return QVariant();
}

LabelRemarksPtr Label::GetRemarks(qint32 Index)
{
    // Bound by reference so that a newly made item is stored in the slot and the next call returns
    // it.
    LabelRemarksPtr &held = m_remarks[slot(Index)];
    if (!held)
        held = std::make_shared<LabelRemarks>();
    return held;
}

// Its errors name the property NotLabel.
bool Label::NonLabel() const { return trapProperty("Label", "NotLabel", "Get", [&] { return m_nonLabel; }); }
void Label::setNonLabel(bool v) { trapProperty("Label", "NotLabel", "Let", [&] { m_nonLabel = v; }); }
void Label::setNonLabel(const QVariant &v)
{
    trapProperty("Label", "NotLabel", "Let", [&] { m_nonLabel = boolOf(v); });
}

}  // namespace Jorv_Customer
