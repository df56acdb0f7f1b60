/*
 * Lends a new row the order-level items of a row already stored. FindOrderNumber queries
 * T_Delivery for the chosen customer and the typed pattern, then hands the open recordset,
 * standing on its first match, to CopyOrderFields, which writes the form field by field and sets
 * up the package frame. The two share the form's changed flags: the copy ends by clearing them, so
 * a caller that wants the result to count as an edit must set bChanged afterwards.
 */
#include "OrderSearch.h"

#include "DeliveryLoad.h"
#include "EntryForm.h"
#include "EntryLibrary.h"
#include "modDataInput.h"

#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "common/ErrorHandling.h"
#include "common/LikePattern.h"
#include "platform/ui/MsgBox.h"

#include <QDate>

namespace Jorv_Input {

namespace {
// Trailing half-width blanks only, as the typed pattern ends.
QString withoutTrailingBlanks(QString s)
{
    // A blank left at the end would be part of the pattern and have to match; inner blanks stay,
    // so "A 1  " becomes "A 1".
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}
}  // namespace

void FindOrderNumber(EntryForm &form)
{
    if (!form.isNewRow())
        return;
    ChangeScope scope(form);
    // With several matches, the ordering by F00159 decides the template: the row with the lowest
    // delivery key.
    const dao::DatabasePtr db = EntryDatabase();
    // Rows in the dust box count as templates too.
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDCustomer = ? AND F00007 GLOB ? "
                                               "ORDER BY F00159"),
                                dao::RecordsetType::Snapshot,
                                {form.chosenData(Lst::Customer), likePatternToGlob(withoutTrailingBlanks(form.text(Fld::OrderNo)))});
    if (!rs->eof()) {
        CopyOrderFields(form, *rs);
        // Must follow the copy, which resets the flag; SaveDeliveryRecord creates and fills a new
        // row only while bChanged is set.
        form.bChanged = true;
        emit form.focusRequested(QStringLiteral("txtPaymentKeyNo"));
    } else {
        vbmsg::Beep();
        vbmsg::MsgBox(QStringLiteral("同一の注文番号はありません"), vbmsg::vbOKOnly | vbmsg::vbInformation,
                      QStringLiteral("注文番号 検索..."), form.owner());
        emit form.focusRequested(QStringLiteral("txtOrderNo"));
    }
    vb::resumeNext([&] { rs->close(); });   // the rows were read; closing cannot lose anything
}

void CopyOrderFields(EntryForm &form, const dao::Recordset &rows)
{
    ChangeScope scope(form);
    if (!rows.eof()) {
        const auto col = [&rows](const char *name) { return rows.field(QString::fromLatin1(name)); };
        const auto write = [&form](Fld f, const QVariant &v) {
            if (!v.isNull())
                form.setText(f, storedText(v));
        };
        if (!col("F00004").isNull())
            SelectComboByCode(form, Lst::Customer, storedText(col("F00004")));
        write(Fld::CustomCode, col("F00004"));
        write(Fld::MyCode, col("F00005"));
        write(Fld::OrderNo, col("F00007"));
        write(Fld::PaymentKeyNo, col("F00007"));   // the order number starts the delivery key
        write(Fld::TantoA, col("F00018"));
        write(Fld::TantoK, col("F00260"));
        write(Fld::PlaceA, col("F00160"));
        write(Fld::PlaceK, col("F00274"));
        write(Fld::HCode, col("F00024"));
        write(Fld::MyHCode, col("F00023"));
        write(Fld::HinmeiA, col("F00022"));
        write(Fld::HinmeiK, col("F00262"));
        const QString due = storedDate(col("F00031"));
        // Unlike the fields set through write, the due date is replaced even when the column is
        // empty, by today in the eight-digit form the save reads back.
        form.setText(Fld::Date0, due.isEmpty() ? QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) : due);
        write(Fld::AmountOrder, col("F00015"));
        write(Fld::AmountIndicate, col("F00032"));
        write(Fld::Unit, col("F00012"));
        write(Fld::UnitPrice, col("F00013"));
        // The save stores 1 or 2 here; whatever is not 1 counts as tax not included.
        form.setTaxIncluded(storedText(col("F00057")).trimmed() == QLatin1String("1"));
        write(Fld::Kensa, col("F00029"));
        write(Fld::CustomRemarksA, col("F00162"));
        write(Fld::CustomRemarksK, col("F00275"));
        write(Fld::MyRemarksA, col("F00164"));
        write(Fld::MyRemarksK, col("F00276"));
        write(Fld::CustomBar, col("F00161"));
        write(Fld::MyBar, col("F00163"));

        const auto env = EntryEnvironment();
        const auto customs = EntryCustoms();
        if (env && env->LabelPrint() && customs) {
            // A failed look-up gives a null pointer, and the package frame then stays as it was.
            const nlCustomPtr c = vb::valueOr(
                [&] { return customs->Item(storedText(col("IDCustomer")).trimmed()); }, nlCustomPtr());
            if (c && c->PrintOption()->UnityForm()) {
                // A row without an id still gets its package data saved while the frame is hidden.
                form.setQuantityFrameVisible(false);
            } else if (c) {
                form.setQuantityFrameVisible(true);
                form.choosePackageOption(OnePackage);
                // The delivered quantity is not copied from the template, so the single package
                // takes what the form holds now.
                form.setText(Fld::Quantity, form.text(Fld::AmountDelivery));
            }
        }
    }
    form.bChanged = false;
    form.bChangedQTY = false;
}

}  // namespace Jorv_Input
