#pragma once
// The print options of the customer dialog without their widgets: which boxes are checked and
// enabled, and the rules between them (slips and labels on or off, the money-column chain, the
// rounding lists, the one-sheet form, the two exclusive ways of filling the orderer-use column, the
// supplier-remarks range). Every setter is a change of the control's value, by the user or by the
// program; as with a check box's click, a rule runs only when the value really changes.
#include <QChar>
#include <QString>
#include <array>

namespace Jorv_Customer {

class PrintOptionRules {
public:
    struct Toggle {
        bool value = false;
        bool enabled = true;
    };
    enum Amount { UnitPrice = 0, AmountColumn = 1, Tax = 2, Sum = 3 };
    enum Button { ItemsButton = 0, WordingButton = 1 };   // cmdDeliveryUsed (0) and (1)

    // The first state of a new dialog: rounding entries 0, 1, 0 with the lists disabled, the three
    // "設定" buttons and the one-sheet controls disabled, then slips and labels switched on.
    void initialize(int unityEntries);

    // Read only: changed through the setters below.
    Toggle nonDelivery, nonLabel, unity, followOrder, stamp, orgWord, deliveryUsed, labelRemarks, sequence;
    std::array<Toggle, 4> amount;
    bool cobAmountEnabled = true, cobTaxEnabled = true, cobAmount2Enabled = true;
    int amountFraction = -1;   // the entry shown in both amount lists
    int taxFraction = -1;
    bool cobUnityEnabled = true;
    int unityIndex = -1;
    int unityCount = 0;
    std::array<bool, 2> deliveryUsedButtonEnabled{true, true};
    bool labelRemarksButtonEnabled = true;
    int remarksIndex = -1;
    bool byteBoxesEnabled = true;

    void setNonDelivery(bool on);
    void setNonLabel(bool on);
    void setUnity(bool on);
    void setAmount(int index, bool on);
    void setFollowOrder(bool on);
    void setStamp(bool on);
    void setOrgWord(bool on);
    void setDeliveryUsed(bool on);
    void setLabelRemarks(bool on);
    void setSequence(bool on);
    void setAmountFraction(int entry);   // from either amount list
    void setTaxFraction(int entry);
    void setUnityIndex(int entry);
    void setRemarksIndex(int entry);     // entry 0 is the record's own supplier remarks

    // Enabling that is not a change of a value (the dialog's initialization and the fill).
    void enableDeliveryUsedButton(int index, bool on) { deliveryUsedButtonEnabled[std::size_t(index)] = on; }
    void enableLabelRemarksButton(bool on) { labelRemarksButtonEnabled = on; }
    void enableUnity(bool on) { unity.enabled = on; }
    void enableUnityList(bool on) { cobUnityEnabled = on; }

    // The two range boxes of the supplier-remarks item.
    static bool byteKeyAllowed(QChar c);   // printable ASCII other than digits is refused
    static QString clampStart(const QString &text);
    // beep is set when a length of 26 or more was cut to 25.
    static QString clampLength(const QString &text, bool &beep);

private:
    void updatePrintOptionControls();
    void updateRoundingLists();
    void onAmount(int index);
};

}  // namespace Jorv_Customer
