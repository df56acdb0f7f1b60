#pragma once
// The rules of the main window's customer tree, apart from the tree widget: the nodes a customer
// collection gives, what the list shows for a chosen node, which pop-up menu a node offers, which
// nodes hold rows that commands may process, and what a drop on the tree means.
#include "SUBMODULE/customer/nlCustom.h"
#include <QString>
#include <QVariant>
#include <vector>

namespace maintree {

inline const QString RootKey = QStringLiteral("_Root");
inline const QString DustBoxKey = QStringLiteral("_DustBox");
inline const QString UnUsedKey = QStringLiteral("_UnUsed");
inline const QString RootText = QStringLiteral("得意先");
inline const QString DustBoxText = QStringLiteral("ごみ箱");
inline const QString UnUsedText = QStringLiteral("未使用得意先");
inline const QString CustomerSuffix = QStringLiteral("_Key");
inline const QString SubCodeSuffix = QStringLiteral("_SubKey");

// Indexes into the tree's image list.
enum Image : int { ImgSubCode = 1, ImgDustBox = 2, ImgCustomer = 3, ImgCustomerOpen = 4 };

struct TreeNode {
    QString key;
    QString text;
    QString parentKey;        // empty for the fixed nodes
    int image = 0;
    int selectedImage = 0;    // 0: the same as image
    int expandedImage = 0;    // 0: none
    bool sortedChildren = false;
};

QString customerNodeKey(const QString &customerKey);
QString subCodeNodeKey(const QString &customCode, const QString &subCode);
// The node key without its suffix: "_SubKey" cuts 7 characters, anything else the last 4 ("_Key").
QString StripNodeSuffix(const QString &nodeKey);
bool isFixedNode(const QString &key);

// Order of the children of a sorted branch, as a Japanese desktop sorts names: letters without regard
// to case, kana before kanji, half-width and full-width kana together, kanji in dictionary (JIS) order.
// Negative, 0 or positive.
int compareNodeText(const QString &a, const QString &b);

// The node of a customer under a branch (images 3 and 4, expanded image 4).
TreeNode customerNode(const nlCustom &customer, const QString &branchKey);
// The unused-customer branch itself.
TreeNode unusedBranchNode();
// Every node of the tree, parents before children: root, dust box, the unused branch when shown,
// then each customer in collection order (in use: under the root with its sub codes in their
// order; unused: under the unused branch, without sub codes, only when that branch is shown).
std::vector<TreeNode> buildNodes(const std::vector<nlCustomPtr> &customers, bool showUnused);

// What the list is asked to show for a node.
struct ListChoice {
    QVariant customID;        // invalid: Null (the dust box)
    QString fullCode;
};
// The chosen node by key and its parent's key; customerID is the CustomID of the node's customer
// (the parent customer for a sub code), unused for the fixed nodes.
ListChoice choiceForNode(const QString &key, const QString &parentKey, bool rootShowsAll,
                         const QVariant &customerID);
// The list is asked again only when the choice differs: two Null ids are equal, one Null is not
// equal to anything, numbers and texts never equal each other.
bool sameChoice(const ListChoice &a, const ListChoice &b);

// The pop-up menu of a node.
enum class Popup {
    None,                 // the unused-customer branch
    RootNewOnly,          // the root: only "新規(&N)"
    DustBox,              // the dust box menu, default "ごみ箱を空にする"
    CustomerInUse,        // a customer in use or one of its sub codes: without "削除(&D)", default "編集(&E)"
    CustomerUnused,       // an unused customer: without "新規(&N)", default "編集(&E)"
};
Popup popupFor(const QString &key, const QString &parentKey, const QString &grandParentKey);

// False for the dust box, the unused branch and the nodes directly under either.
bool isProcessableNode(const QString &key, const QString &parentKey);

// A customer node dropped on a node of the tree.
enum class CustomerMove { None, ToUnused, ToRoot };
CustomerMove customerMoveFor(const QString &dragKey, const QString &dragParentKey, const QString &targetKey);

// Delivery rows dropped on a node of the tree.
enum class RowDrop { NotDustBox, SameNode, Ask };
RowDrop rowDropFor(const QString &targetKey, const QString &chosenKey);
QString rowDropQuestion(int rowCount, const QString &targetText);

}  // namespace maintree
