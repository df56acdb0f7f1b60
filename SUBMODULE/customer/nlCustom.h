#pragma once
// One customer (orderer): id, code, name, in use or not, how display names of full orderer codes are
// built, its sub codes and its print options. Objects are shared by reference (std::shared_ptr):
// every holder sees every change. Accessors store and return values unchanged and check nothing; the
// save checks code and name.
#include "PrintOption.h"
#include "SubGroups.h"
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace Jorv_Customer {

class nlCustom : public std::enable_shared_from_this<nlCustom> {
public:
    nlCustom();   // empty customer: CustomID Null, a new empty SubGroups and a new PrintOption

    // Key in the shared customer collection: CustomID as decimal text, set when it is added.
    QString Key() const { return m_key; }
    void setKey(const QString &v) { m_key = v; }
    // True for a customer made as a copy of another, until the dialog fill has used it.
    bool ActionCopy() const { return m_actionCopy; }
    void setActionCopy(bool v) { m_actionCopy = v; }
    // Set by the dialog: the code or the name was changed there.
    bool CustomChanged() const { return m_customChanged; }
    void setCustomChanged(bool v) { m_customChanged = v; }

    // Edits the customer in the customer dialog; True when it ended with OK. Without a registered
    // dialog nothing is shown and the result is False. Errors of the dialog reach the caller.
    bool ShowDialog();

    // 0 customer name, a blank and sub name; 1 sub name only; 2 customer name only.
    qint32 CombineName() const { return m_combineName; }
    void setCombineName(qint32 v) { m_combineName = v; }
    bool UnUsed() const { return m_unUsed; }
    void setUnUsed(bool v) { m_unUsed = v; }
    // Get creates and keeps a new empty SubGroups when the customer holds none.
    SubGroupsPtr SubGroups() const;
    void setSubGroups(SubGroupsPtr v) { m_subGroups = std::move(v); }
    PrintOptionPtr PrintOption() const { return m_printOption; }
    void setPrintOption(PrintOptionPtr v) { m_printOption = std::move(v); }
    // IDCompanyGroup of its row (a 32-bit whole number); Null while it has none. Get returns a copy.
    QVariant CustomID() const { return m_customID; }
    void setCustomID(const QVariant &v) { m_customID = v; }
    QString CustomCode() const { return m_customCode; }   // at most 12 half-width characters
    void setCustomCode(const QString &v) { m_customCode = v; }
    QString CustomName() const { return m_customName; }   // at most 30 characters
    void setCustomName(const QString &v) { m_customName = v; }

    // Display name of a full orderer code by CombineName. The sub code is what follows the first
    // Len(CustomCode) characters (those are not compared); its name is the first exact match.
    QString GetShowName(const QString &CustomCode) const;

    // The customer dialog registers itself here; it fills the dialog from the customer, shows it
    // modally and, on OK, reads it back, returning True.
    using DialogHandler = std::function<bool(nlCustom &)>;
    static void setShowDialogHandler(DialogHandler handler);

private:
    QString FindSubName(const QString &subCode) const;

    QString m_key;
    bool m_actionCopy = false;
    bool m_customChanged = false;
    qint32 m_combineName = 0;
    bool m_unUsed = false;
    mutable SubGroupsPtr m_subGroups;
    PrintOptionPtr m_printOption;
    QVariant m_customID;
    QString m_customCode;
    QString m_customName;
};

using nlCustomPtr = std::shared_ptr<nlCustom>;

}  // namespace Jorv_Customer

using Jorv_Customer::nlCustom;
using Jorv_Customer::nlCustomPtr;
