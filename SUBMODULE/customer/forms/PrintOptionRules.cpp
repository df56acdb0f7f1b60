/*
 * Keeps the checked and enabled states of the print options consistent while one setter calls
 * others. A setter that switches other options returns when its value is unchanged and otherwise
 * stores it before running the rule; this ends the chains in which options switch each other.
 * Slips and labels go through updatePrintOptionControls, the money columns through onAmount, and
 * both can end in updateRoundingLists. The setters do not look at the enabled flags, so the
 * program can also change a disabled option.
 */
#include "PrintOptionRules.h"
#include "CustomTextRules.h"

namespace Jorv_Customer {

void PrintOptionRules::initialize(int unityEntries)
{
    cobAmountEnabled = false;
    setAmountFraction(0);
    cobTaxEnabled = false;
    setTaxFraction(1);
    cobAmount2Enabled = false;
    unityCount = unityEntries;
    deliveryUsedButtonEnabled = {false, false};
    unity.enabled = false;
    cobUnityEnabled = false;
    // On a fresh object both values are false, so this call and setNonLabel below really run the
    // rules. After this one labels are still off and their options disabled; the second call
    // enables them together with the one-sheet form.
    setNonDelivery(true);
    labelRemarksButtonEnabled = false;
    setNonLabel(true);
}

void PrintOptionRules::setNonDelivery(bool on)
{
    if (nonDelivery.value == on)
        return;
    nonDelivery.value = on;
    updatePrintOptionControls();
}

void PrintOptionRules::setNonLabel(bool on)
{
    if (nonLabel.value == on)
        return;
    nonLabel.value = on;
    updatePrintOptionControls();
}

void PrintOptionRules::updatePrintOptionControls()
{
    if (nonDelivery.value) {
        followOrder.enabled = true;
        for (Toggle &t : amount)
            t.enabled = true;
        stamp.enabled = true;
        orgWord.enabled = true;
        deliveryUsed.enabled = true;
    } else {
        // The values are changed through the setters so that dependent buttons and lists follow.
        // Nothing is restored when slips are switched on again: the options are enabled, but the
        // columns stay cleared and follow-order stays checked.
        setFollowOrder(true);
        for (int i = 0; i < 4; ++i)
            setAmount(i, false);
        followOrder.enabled = false;
        for (Toggle &t : amount)
            t.enabled = false;
        setStamp(false);
        stamp.enabled = false;
        setOrgWord(false);
        orgWord.enabled = false;
        setDeliveryUsed(false);
        deliveryUsed.enabled = false;
    }
    if (nonLabel.value) {
        labelRemarks.enabled = true;
        sequence.enabled = true;
    } else {
        setLabelRemarks(false);
        labelRemarks.enabled = false;
        setSequence(false);
        sequence.enabled = false;
    }
    // Losing either slips or labels also unchecks the one-sheet form, which disables its list and
    // returns it to the first entry.
    if (nonDelivery.value && nonLabel.value) {
        unity.enabled = true;
    } else {
        setUnity(false);
        unity.enabled = false;
    }
}

void PrintOptionRules::setAmount(int index, bool on)
{
    Toggle &t = amount[std::size_t(index)];
    if (t.value == on)
        return;
    // Must be stored before onAmount, which calls back into setAmount: the unchanged check above
    // is what stops the recursion.
    t.value = on;
    onAmount(index);
}

// The chain of the money columns: total and tax go together, either needs the amount, the amount
// needs the unit price.
void PrintOptionRules::onAmount(int index)
{
    // Checking the tax with all columns off sets the unit price, the amount and then the sum; the
    // sum asks for the other three again, finds them set and stops. Unchecking the amount clears
    // tax and sum but leaves the unit price.
    const bool on = amount[std::size_t(index)].value;
    switch (index) {
    case UnitPrice:
        if (!on) {
            setAmount(AmountColumn, false);
            setAmount(Tax, false);
            setAmount(Sum, false);
        }
        break;
    case AmountColumn:
        if (on) {
            setAmount(UnitPrice, true);
        } else {
            setAmount(Tax, false);
            setAmount(Sum, false);
        }
        break;
    case Tax:
        if (on) {
            setAmount(UnitPrice, true);
            setAmount(AmountColumn, true);
            setAmount(Sum, true);
        } else {
            setAmount(Sum, false);
        }
        break;
    case Sum:
        if (on) {
            setAmount(UnitPrice, true);
            setAmount(AmountColumn, true);
            setAmount(Tax, true);
        } else {
            setAmount(Tax, false);
        }
        break;
    default:
        break;
    }
    updateRoundingLists();
}

void PrintOptionRules::updateRoundingLists()
{
    // Follow-order enables all three rounding lists whatever columns are checked, so they stay
    // usable when slips are off and the columns are cleared.
    cobAmountEnabled = amount[AmountColumn].value || followOrder.value;
    cobTaxEnabled = amount[Tax].value || followOrder.value;
    cobAmount2Enabled = amount[Sum].value || followOrder.value;
}

void PrintOptionRules::setFollowOrder(bool on)
{
    if (followOrder.value == on)
        return;
    followOrder.value = on;
    updateRoundingLists();
}

void PrintOptionRules::setStamp(bool on) { stamp.value = on; }

void PrintOptionRules::setOrgWord(bool on)
{
    if (orgWord.value == on)
        return;
    orgWord.value = on;
    deliveryUsedButtonEnabled[WordingButton] = on;
    // The other option is switched off only when this one goes on, so the two never call each
    // other in a circle and both may be off.
    if (on)
        setDeliveryUsed(false);
}

void PrintOptionRules::setDeliveryUsed(bool on)
{
    if (deliveryUsed.value == on)
        return;
    deliveryUsed.value = on;
    deliveryUsedButtonEnabled[ItemsButton] = on;
    if (on)
        setOrgWord(false);
}

void PrintOptionRules::setLabelRemarks(bool on)
{
    if (labelRemarks.value == on)
        return;
    labelRemarks.value = on;
    labelRemarksButtonEnabled = on;
}

void PrintOptionRules::setSequence(bool on) { sequence.value = on; }

void PrintOptionRules::setUnity(bool on)
{
    if (unity.value == on)
        return;
    unity.value = on;
    cobUnityEnabled = on;
    // With an empty list the index stays as it was, since entry 0 would not exist.
    if (!on && unityCount > 0)
        setUnityIndex(0);
}

void PrintOptionRules::setAmountFraction(int entry) { amountFraction = entry; }
void PrintOptionRules::setTaxFraction(int entry) { taxFraction = entry; }
void PrintOptionRules::setUnityIndex(int entry) { unityIndex = entry; }

void PrintOptionRules::setRemarksIndex(int entry)
{
    remarksIndex = entry;
    byteBoxesEnabled = entry != 0;
}

bool PrintOptionRules::byteKeyAllowed(QChar c)
{
    const char16_t u = c.unicode();
    // Control characters such as backspace pass, and so does anything above 0x7E. The box can
    // therefore hold more than digits, and the clamps read its text through WholeNumberOf.
    if (u >= 0x20 && u <= 0x7E)
        return u >= u'0' && u <= u'9';
    return true;
}

QString PrintOptionRules::clampStart(const QString &text)
{
    qint32 n = WholeNumberOf(text);
    // A start before the first character means the first one.
    if (n < 1)
        n = 1;
    return QString::number(n);
}

QString PrintOptionRules::clampLength(const QString &text, bool &beep)
{
    beep = false;
    qint32 n = WholeNumberOf(text);
    // A length of 0 becomes 1 without a beep, 25 stays, and 26 becomes 25 with a beep.
    if (n < 1) {
        n = 1;
    } else if (n >= 26) {
        n = 25;
        beep = true;
    }
    return QString::number(n);
}

}  // namespace Jorv_Customer
