#pragma once
// The rules of the data-item pickers and the item lists of the customer dialog, without windows:
// which dictionary items are offered and how their entries read, the range boxes an item proposes,
// the corrections of the range when a box is left, and the limit of the fixed wording.
#include <QString>

namespace Jorv_Customer {

class ItemPickerRules {
public:
    static constexpr int LengthCap = 98;
    static constexpr int WordMaxLength = 160;

    // A picker offers every item whose number begins with "F" (case counts).
    static bool offered(const QString &itemNo);
    // "00004 name" for F00004.
    static QString entryText(const QString &itemNo, const QString &itemName);

    // The supplier-remarks list of the customer dialog: text items ("X", "K") other than F00164.
    static bool remarksItem(const QString &itemNo, const QString &attribute);
    // "00012 name", 100 blanks, ":" and "F00012".
    static QString remarksEntryText(const QString &itemNo, const QString &itemName);
    // Whether an entry of that list stands for the stored item: "F" and the entry's first n - 1
    // characters, n the length of the item number, equal it.
    static bool remarksEntryMatches(const QString &entry, const QString &remarks);
    // The item an entry stands for: "F" and its text up to the first blank.
    static QString remarksItemOf(const QString &entry);

    // The range boxes an item proposes by its attribute: texts and whether the boxes are enabled.
    struct Range {
        QString start;
        QString length;
        bool enabled = false;
    };
    static Range proposedRange(const QString &attribute, const QString &itemLength);

    // Corrections when a range box is left; itemLength is the row's item length as text.
    struct Texts {
        QString start;
        QString length;
    };
    static Texts leaveStart(const QString &itemLength, const QString &start, const QString &length);
    static Texts leaveLength(const QString &itemLength, const QString &start, const QString &length);

    // The fixed wording as the dialog keeps it (line breaks CR LF, counted toward the limit as kept),
    // and as an editor shows it (LF).
    static QString wordingOf(const QString &plainText);
    static QString plainTextOf(const QString &wording);
};

}  // namespace Jorv_Customer
