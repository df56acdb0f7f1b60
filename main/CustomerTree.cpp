/*
 * Turns customers into a flat list of tree nodes and reads the meaning of a choice, a menu request
 * or a drop back out of the node keys. The key's suffix tells a sub code from a customer, and the
 * parent keys passed in tell which branch a node is in. The functions keep no state, so the caller
 * must supply the keys as they currently stand in the tree.
 */
#include "CustomerTree.h"
#include "SUBMODULE/customer/SubGroups.h"
#include "SUBMODULE/dataview/DeliveryQuery.h"
#include "common/TextOrder.h"

namespace maintree {

QString customerNodeKey(const QString &customerKey) { return customerKey + CustomerSuffix; }

QString subCodeNodeKey(const QString &customCode, const QString &subCode)
{
    // Built from the customer code, not from Key() as the customer's own node is, because
    // choiceForNode cuts the suffix off again to get the full code: "0012" and "03" give
    // "001203_SubKey", then "001203".
    return customCode + subCode + SubCodeSuffix;
}

QString StripNodeSuffix(const QString &nodeKey)
{
    if (nodeKey.contains(SubCodeSuffix))
        return nodeKey.left(qMax(0, nodeKey.size() - 7));
    // The lower bound makes a key shorter than four characters come out empty; left() with a
    // negative count would return it whole.
    return nodeKey.left(qMax(0, nodeKey.size() - 4));
}

int compareNodeText(const QString &a, const QString &b) { return textorder::compareJapanese(a, b); }

bool isFixedNode(const QString &key) { return key == RootKey || key == DustBoxKey || key == UnUsedKey; }

TreeNode customerNode(const nlCustom &customer, const QString &branchKey)
{
    return {customerNodeKey(customer.Key()), customer.CustomName(), branchKey, ImgCustomer, ImgCustomerOpen,
            ImgCustomerOpen, false};
}

TreeNode unusedBranchNode()
{
    return {UnUsedKey, UnUsedText, QString(), ImgCustomer, ImgCustomerOpen, ImgCustomerOpen, true};
}

std::vector<TreeNode> buildNodes(const std::vector<nlCustomPtr> &customers, bool showUnused)
{
    std::vector<TreeNode> nodes;
    nodes.push_back({RootKey, RootText, QString(), ImgCustomer, ImgCustomerOpen, ImgCustomerOpen, true});
    nodes.push_back({DustBoxKey, DustBoxText, QString(), ImgDustBox, 0, 0, false});
    if (showUnused)
        nodes.push_back(unusedBranchNode());
    for (const nlCustomPtr &customer : customers) {
        if (!customer->UnUsed()) {
            // The node is kept because its key becomes the parent key of the sub code nodes below,
            // which must match it exactly.
            const TreeNode node = customerNode(*customer, RootKey);
            nodes.push_back(node);
            for (const Jorv_Customer::SubGroupPtr &sub : customer->SubGroups()->NewEnum())
                nodes.push_back({subCodeNodeKey(customer->CustomCode(), sub->SubCode()), sub->SubName(), node.key,
                                 ImgSubCode, 0, 0, false});
        } else if (showUnused) {
            // With the branch hidden an unused customer gets no node at all, since its parent key
            // would name a node that is not in the list.
            nodes.push_back(customerNode(*customer, UnUsedKey));
        }
    }
    return nodes;
}

ListChoice choiceForNode(const QString &key, const QString &parentKey, bool rootShowsAll,
                         const QVariant &customerID)
{
    if (key == RootKey)
        return {rootShowsAll ? QVariant(Jorv_DataView::AllCustomersID) : QVariant(QString()), QString()};
    if (key == DustBoxKey)
        return {QVariant(), QString()};
    // The id is the text "0", which sameChoice keeps apart from a numeric id 0.
    if (key == UnUsedKey)
        return {QVariant(QStringLiteral("0")), QStringLiteral("_UnUsed")};
    if (key.contains(SubCodeSuffix))
        return {customerID, StripNodeSuffix(key)};
    Q_UNUSED(parentKey);
    return {customerID, QString()};
}

namespace {

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }

}  // namespace

bool sameChoice(const ListChoice &a, const ListChoice &b)
{
    // A variant holding a QString, even a null one, is not null itself, so the root's text choice
    // stays different from the dust box's.
    const bool aNull = !a.customID.isValid() || a.customID.isNull();
    const bool bNull = !b.customID.isValid() || b.customID.isNull();
    if (aNull || bNull) {
        if (!(aNull && bNull))
            return false;
    } else {
        // Without this test the text "0" and the number 0 would both convert to 0 and pass as the
        // same choice.
        if (isText(a.customID) != isText(b.customID))
            return false;
        if (isText(a.customID) ? a.customID.toString() != b.customID.toString()
                               : a.customID.toLongLong() != b.customID.toLongLong())
            return false;
    }
    return a.fullCode == b.fullCode;
}

Popup popupFor(const QString &key, const QString &parentKey, const QString &grandParentKey)
{
    if (key == RootKey)
        return Popup::RootNewOnly;
    if (key == DustBoxKey)
        return Popup::DustBox;
    if (key == UnUsedKey)
        return Popup::None;
    // A customer has the branch as its parent, a sub code only as its grandparent, so each needs
    // its own test.
    if (parentKey == UnUsedKey || (key.contains(SubCodeSuffix) && grandParentKey == UnUsedKey))
        return Popup::CustomerUnused;
    return Popup::CustomerInUse;
}

bool isProcessableNode(const QString &key, const QString &parentKey)
{
    if (key == DustBoxKey || key == UnUsedKey)
        return false;
    if (key != RootKey && (parentKey == DustBoxKey || parentKey == UnUsedKey))
        return false;
    return true;
}

CustomerMove customerMoveFor(const QString &dragKey, const QString &dragParentKey, const QString &targetKey)
{
    if (dragKey.isEmpty() || isFixedNode(dragKey) || dragKey.contains(SubCodeSuffix))
        return CustomerMove::None;
    // The current parent is checked too, so dropping a customer on the branch it is already in
    // moves nothing.
    if (targetKey == UnUsedKey && dragParentKey == RootKey)
        return CustomerMove::ToUnused;
    if (targetKey == RootKey && dragParentKey == UnUsedKey)
        return CustomerMove::ToRoot;
    return CustomerMove::None;
}

RowDrop rowDropFor(const QString &targetKey, const QString &chosenKey)
{
    if (targetKey != DustBoxKey)
        return RowDrop::NotDustBox;
    if (chosenKey == DustBoxKey)
        return RowDrop::SameNode;
    return RowDrop::Ask;
}

QString rowDropQuestion(int rowCount, const QString &targetText)
{
    return QString::number(rowCount) + QStringLiteral(" 件の納品ﾃﾞｰﾀを 「") + targetText
           + QStringLiteral("」 へ移動してよろしいですか");
}

}  // namespace maintree
