#pragma once
// Splitting a stored delivery row in two: the split dialog's checks, the package rule and the
// save of both rows in one transaction.
#include "common/Decimal.h"
#include <QString>
#include <QVariant>

namespace Jorv_Input {

class EntryForm;

// A check of the split dialog: refused with its message (title given), or passed with the text
// the box then shows.
struct DivideCheck {
    bool ok = true;
    QString text;
    QString title;
    QString message;
    Decimal value;
};
// The new delivery key: not the old one (compared exactly), then half-width only (at most 23).
DivideCheck checkDivideKey(const QString &oldKey, const QString &newKey);
// The split-off quantity: its leading number rounded to three places (half to even); at least
// 0.001, at most 999,999,999.999, and leaving at least 0.001 of the old quantity.
DivideCheck checkDivideQuantity(const QString &oldQuantity, const QString &newQuantity);
QString divideRemainderMessage();

// QuantityType and Quantity of a row that holds q after a split, from the kind and the quantity
// per package of the row before it.
struct PackageAfterSplit {
    QVariant kind;
    QVariant quantity;
};
PackageAfterSplit packageAfterSplit(const QVariant &kind, const QVariant &perPackage, const Decimal &q);

// Splits the stored row `oldId`: a copy of it holding `newQuantity` under `newKey`, and the row
// itself reduced by that quantity, both without print dates, in one transaction. The stored
// customer, order number and quantity are the ones used. A key already used by another row of the
// order outside the dust box, or a stored quantity that no longer allows the split, is refused
// with its message; an error is rolled back and reported ("数量分割...保存"). After the commit the
// new row's key joins the run's list and the drop-down.
bool SaveDividedRecord(EntryForm &form, qint32 oldId, const QString &newKey, const Decimal &newQuantity);

}  // namespace Jorv_Input
