// Loading a delivery row into the printed record: one fixed sequence of steps, each filling one
// member from one column or choosing between columns by a customer option, and the two multi-line
// remark columns. A step that meets a Null column is skipped and the load goes on; any other failure
// ends the load with its message.
#include "nlDeliveryData.h"
#include "PrintingState.h"
#include "modPrintText.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"

namespace Jorv_Printing {

namespace {

const QString kSource = QStringLiteral("nlDeliveryData");
const QString kTitle = QStringLiteral("ﾌｨｰﾙﾄﾞ ｾｯﾄ - 印刷前処理");
const QString kDorvek = QStringLiteral("Dorvek");
const QString kFullBlank = QStringLiteral("　");

using modPrint::CrLf;
using modPrint::RTrimBlanks;
using modPrint::TrimBlanks;

// Runs one step; a Null met while converting a column skips the rest of it.
template <typename F>
void step(F &&f)
{
    // Error 94 ends only this step: what the step assigned before the Null stays, the statements
    // after it do not run, and the member keeps its former value. Every other number goes on to
    // the caller's catch and ends the load.
    try {
        f();
    } catch (const NlError &e) {
        if (e.number() != 94)
            throw;
    }
}

QString failureText(const NlError &e) { return e.description() + QStringLiteral(" (") + QString::number(e.number()) + u')'; }

// The row being loaded, read by column name (a missing column: 3265).
class Row {
public:
    explicit Row(dao::Recordset &rs) : m_rs(rs) {}
    QVariant value(const QString &name) const { return m_rs.field(name); }
    QString text(const QString &name) const { return vb::CStr(value(name)); }   // Null: 94
    // Neither Null nor the empty text.
    bool isSet(const QString &name) const
    {
        // Only Null and the empty text count as unset; a column holding nothing but blanks is set
        // and wins over its fallback column.
        const QVariant v = value(name);
        return !v.isNull() && !vb::CStr(v).isEmpty();
    }
    // The number the text begins with, rounded half to even.
    qint32 whole(const QString &name) const { return vb::CLng(QVariant::fromValue(vb::ValDecimal(text(name)))); }
    // Characters from..to (1-based) of a column; a Null column gives no content.
    QString slice(const QString &name, int from, int to) const
    {
        // Positions past the end of the text give a shorter or empty piece, not an error: 17 to 32
        // becomes mid(16, 16), which for a text of 20 characters gives the last four.
        const QVariant v = value(name);
        return v.isNull() ? QString() : vb::CStr(v).mid(from - 1, to - from + 1);
    }

private:
    // Borrowed, not owned: the recordset must outlive the Row, and moving it changes the record
    // that is read.
    dao::Recordset &m_rs;
};

// The blank and the line break are added even to empty content, so an item without a value still
// takes up its line and those below keep their place.
QString line(const QString &content) { return content + QStringLiteral(" ") + CrLf; }

QString padRight(const QString &text, int width, const QString &blank)
{
    // Counts characters, not bytes or printed width. A longer text comes back uncut, so the
    // callers take their pieces from it with mid.
    return text.size() >= width ? text : text + blank.repeated(width - text.size());
}

// The package quantities of a row, entry k (from 1) the k-th package in order; entry 0 is 0.
// No package rows give an empty list.
PackageList packageList(dao::Database &db, const QVariant &idData)
{
    PackageList list;
    auto rs = db.openRecordset(QStringLiteral("SELECT Quantity FROM T_DeliveryQTY WHERE IDData = ? ORDER BY Sequence"),
                               dao::RecordsetType::Snapshot, {idData});
    for (; !rs->eof(); rs->moveNext()) {
        // Entry 0 is added together with the first row, so that a result without rows stays truly
        // empty and setQuantity can answer it with error 9.
        if (list.isEmpty())
            list.append(Decimal());
        const QVariant q = rs->field(0);
        // A Null counts as zero instead of being dropped, which keeps the later packages at their
        // own index: rows 5, Null, 3 give the list 0, 5, 0, 3.
        list.append(q.isNull() ? Decimal() : vb::CCur(q));
    }
    rs->close();
    return list;
}

dao::Database &sharedDatabase()
{
    const auto &db = PrintingState::shared().database;
    if (!db)
        NlError::raiseRunTime(91, kSource);
    return *db;
}

nlCustomPtr customerOfRow(const Row &row)
{
    const auto &customs = PrintingState::shared().customs;
    if (!customs)
        NlError::raiseRunTime(91, kSource);
    // A Null id raises 94 here. The full load skips that as a step, while the label run, which
    // calls this outside a step, reports it.
    const QString id = TrimBlanks(vb::CStr(row.value(QStringLiteral("IDCustomer"))));
    // A customer another program registered meanwhile is loaded; a row without a customer fails alone.
    if (nlCustomPtr c = customs->Lookup(id))
        return c;
    throw NlError(5, kSource, QStringLiteral("この 納品ﾃﾞｰﾀ の得意先が登録されていません (得意先 ID : %1)").arg(id));
}

const nlCustom &customer(const nlCustomPtr &c)
{
    // 91 is not the number step() swallows, so the first step that needs a missing customer ends
    // the whole load.
    if (!c)
        NlError::raiseRunTime(91, kSource);
    return *c;
}

// One line of a chosen item: the column cut, formatted or, for the price and amount items, the
// record's own formatted value; an unset slot or a Null column gives a line without content.
QString slotLine(const Jorv_Customer::LabelRemarksPtr &slot, const Row &row, const nlDeliveryData &d)
{
    // The column is read before its name is compared, so a Null in the chosen column gives an
    // empty line even for the price and amount items.
    if (!slot || slot->FieldName.isEmpty())
        return line(QString());
    const QVariant v = row.value(slot->FieldName);
    if (v.isNull())
        return line(QString());
    const QString &name = slot->FieldName;
    const QString &attr = slot->FieldAttr;
    // Prints the price the record holds, already set for its currency, so either column name gives
    // the same text. setUnitPrice must therefore have run before this.
    if (name == QStringLiteral("F00013") || name == QStringLiteral("F00282"))
        return line(d.UnitPriceS());
    if (name == QStringLiteral("F00038") || name == QStringLiteral("F00284"))
        return line(d.SubTotalS());
    if (attr == QStringLiteral("X") || attr == QStringLiteral("K")) {
        // Start counts from 1: Start 3 with Length 4 becomes mid(2, 4), the characters 3 to 6. The
        // check keeps a negative position or length away from mid, where a negative length would
        // mean the whole rest.
        if (slot->Start < 1 || slot->Length < 0)
            NlError::raiseRunTime(5, kSource);
        return line(vb::CStr(v).mid(slot->Start - 1, slot->Length));
    }
    // A numeric value of 1234 prints as 1,234; a text that is no number is printed as it stands.
    if (attr == QStringLiteral("9"))
        return line(vb::IsNumeric(v) ? vb::FormatNumber(vb::CDec(v), QStringLiteral("#,##0")) : vb::CStr(v));
    if (attr == QStringLiteral("D")) {
        // The date stays invalid when the value is neither a date nor a text that reads as one,
        // and the column's own text is printed instead.
        QDateTime date;
        if (v.metaType().id() == QMetaType::QDateTime)
            date = v.toDateTime();
        else if (vb::IsDate(vb::CStr(v)))
            date = vb::CDate(vb::CStr(v));
        return line(date.isValid() ? vb::FormatDate(date, QStringLiteral("yyyy-mm-dd")) : vb::CStr(v));
    }
    return line(vb::CStr(v));
}

// The orderer-use column: the first rule that applies, by the customer's options.
QString customerUseColumn(const Row &row, const nlDeliveryData &d, const QString &layout, QString &working)
{
    const nlCustom &c = customer(d.Custom);
    // The order of the rules decides: options 64 and 4 come before the customer's own word, then
    // option 2048, the "Dorvek" layout and last the chosen items. Moving a rule changes the print
    // for customers to whom two of them apply.
    const auto orig = c.PrintOption()->Original();
    const qint16 option = orig->DeliveryOptional;
    if (option == 64) {
        const QVariant v = row.value(QStringLiteral("F00278"));
        // working arrives with what the remarks step left in it, and a Null column does not
        // overwrite it.
        if (!v.isNull())
            working = vb::CStr(v);
        return modPrint::SplitLines(working, 18, 3, true);
    }
    if (option == 4) {
        const QVariant v = row.value(QStringLiteral("F00278"));
        // Unlike isSet, this test trims, so a column of blanks alone also falls back to F00183,
        // which is widened to full-width characters.
        if (!v.isNull() && !TrimBlanks(vb::CStr(v)).isEmpty()) {
            working = vb::CStr(v);
        } else {
            const QVariant alt = row.value(QStringLiteral("F00183"));
            if (!alt.isNull())
                working = sjis::toFullWidth(vb::CStr(alt));
        }
        return modPrint::SplitLines(working, 20, 4, true);
    }
    if (orig->CustomUsed()) {
        working = orig->CustomWord();
        return modPrint::SplitLines(working, 20, 4, true);
    }
    const QString f00275 = QStringLiteral("F00275");
    // Always three lines of up to 16 characters; a Null or short column gives lines without
    // content.
    if (option == 2048)
        return line(row.slice(f00275, 1, 16)) + line(row.slice(f00275, 17, 32)) + line(row.slice(f00275, 33, 48));
    if (layout == kDorvek) {
        const QString f00271 = QStringLiteral("F00271"), f00055 = QStringLiteral("F00055");
        // Five lines from three columns: characters 1 to 19 and 20 to 34 of the first, 1 to 25 and
        // 26 to 50 of the second, and the first eight of the third.
        return line(row.slice(f00271, 1, 19)) + line(row.slice(f00271, 20, 34)) + line(row.slice(f00055, 1, 25))
               + line(row.slice(f00055, 26, 50)) + line(row.slice(QStringLiteral("F00034"), 1, 8));
    }
    const auto delivery = c.PrintOption()->Delivery();
    if (delivery->UsedUsed) {
        QString out;
        // Five slots give five lines, since slotLine answers an unset slot with an empty line.
        for (int i = 0; i < 5; ++i)
            out += slotLine(delivery->GetUsed(i), row, d);
        return out;
    }
    return QString();
}

// The vendor-use column: the middle remarks of option 2048, replaced by the chosen label remarks.
QString vendorUsed(const Row &row, const nlDeliveryData &d)
{
    const nlCustom &c = customer(d.Custom);
    // Starts from what the record already holds, so a customer with neither option keeps that
    // text.
    QString result = d.VendorUsed;
    if (c.PrintOption()->Original()->DeliveryOptional == 2048) {
        const QVariant own = row.value(QStringLiteral("F00276"));
        // Only a Null falls back to F00164; an empty F00276 is still used and filled up with
        // blanks. The two sources differ in their fill, full-width for F00276 and half-width for
        // F00164.
        const bool fromOwn = !own.isNull();
        const QVariant source = fromOwn ? own : row.value(QStringLiteral("F00164"));
        QString text;
        if (source.isNull()) {
            text = line(QString()) + line(QString());
        } else {
            const QString padded = padRight(vb::CStr(source), 32, fromOwn ? kFullBlank : QStringLiteral(" "));
            text = line(padded.mid(0, 16)) + line(padded.mid(16, 16));
        }
        const QVariant remarks = row.value(QStringLiteral("F00275"));
        // Three empty lines stand in for the remarks, so that the block has five lines whatever is
        // Null.
        if (remarks.isNull()) {
            text += line(QString()) + line(QString()) + line(QString());
        } else {
            const QString padded = padRight(vb::CStr(remarks), 48, kFullBlank);
            text += line(padded.mid(0, 16)) + line(padded.mid(16, 16)) + line(padded.mid(32, 16));
        }
        result = text;
    }
    const auto label = c.PrintOption()->Label();
    if (label->UsedRemarks) {
        // Drops the text built above as well: the chosen label remarks replace it and are not
        // appended.
        result.clear();
        for (int i = 0; i < 5; ++i)
            result += slotLine(label->GetRemarks(i), row, d);
    }
    return result;
}

}  // namespace

bool nlDeliveryData::LoadFromRecordset(dao::Recordset &rs, const QString &stampPath)
{
    // A skipped step leaves its member alone, so without this reset a Null column would print the
    // value of the row loaded before. The stamp path follows the reset because it comes from the
    // caller, not from the row.
    ClearAllFields();
    StampFilePath = stampPath;
    return AllFieldsSet(rs);
}

// The steps depend on each other. The customer comes first because its options choose the columns;
// the layout precedes the quantities and the orderer-use column; delivered quantity, tax classes
// and currency precede the price; the price precedes the two multi-line columns that may print it.
// A failure gives false, and the members filled up to then keep their new values.
bool nlDeliveryData::AllFieldsSet(dao::Recordset &pData)
{
    try {
        const Row row(pData);
        // Looked up at each call rather than once before the steps, since Custom is only set by
        // the second step.
        auto option = [this] { return deliveryOptional(); };
        auto original = [this] { return customer(Custom).PrintOption()->Original(); };
        QString working;
        QString layout;

        step([&] { ID = vb::CLng(row.value(QStringLiteral("IDData"))); });
        step([&] { Custom = customerOfRow(row); });
        step([&] { CustomerName = customer(Custom).GetShowName(row.text(QStringLiteral("F00004"))); });
        step([&] { PaymentKeyNo = row.text(option() == 64 ? QStringLiteral("F00008") : QStringLiteral("F00159")); });
        // The first set column of F00274, F00160 and F00028 wins. The last is read without a test,
        // so its Null skips the step.
        step([&] {
            if (row.isSet(QStringLiteral("F00274")))
                setPlaceDelivery(row.text(QStringLiteral("F00274")));
            else if (row.isSet(QStringLiteral("F00160")))
                setPlaceDelivery(row.text(QStringLiteral("F00160")));
            else
                setPlaceDelivery(row.text(QStringLiteral("F00028")));
        });
        step([&] {
            setPurchaseCharge(row.text(row.isSet(QStringLiteral("F00260")) ? QStringLiteral("F00260") : QStringLiteral("F00018")));
        });
        step([&] { DeliveryNo = row.text(QStringLiteral("F00007")); });
        step([&] { ArticleCode = row.text(QStringLiteral("F00024")); });
        step([&] { setArticleName(row.text(row.isSet(QStringLiteral("F00262")) ? QStringLiteral("F00262") : QStringLiteral("F00022"))); });
        step([&] { setDateShipment(row.value(QStringLiteral("F00039"))); });
        step([&] {
            // Option 2048 prints F00275 in the orderer-use and vendor-use columns, so here it
            // takes F00162 even when F00275 is set.
            if (option() == 2048 || !row.isSet(QStringLiteral("F00275")))
                setCustomerRemarks(row.text(QStringLiteral("F00162")));
            else
                setCustomerRemarks(row.text(QStringLiteral("F00275")));
        });
        step([&] {
            if (option() == 2048)
                setRimboBiko(row.text(QStringLiteral("F00056")));
        });
        step([&] {
            if (option() == 5) {
                // Text and shipment date share a step: a Null F00056 also leaves the label's
                // shipment date unset.
                setTranBiko(row.text(QStringLiteral("F00056")));
                setTranDateShipment(row.value(QStringLiteral("F00039")));
            }
        });
        step([&] { setDateDeliveryAppointed(row.value(QStringLiteral("F00031"))); });
        step([&] { setDateDeliveryPlan(row.value(QStringLiteral("F00040"))); });
        step([&] {
            // A form number that names no layout ends the load (no current record).
            auto report = sharedDatabase().openRecordset(
                QStringLiteral("SELECT ReportName FROM Q_Report WHERE IDReport = ? ORDER BY Sequence LIMIT 1"),
                dao::RecordsetType::Snapshot, {customer(Custom).PrintOption()->UnityFormNo()});
            layout = vb::Text(report->field(0));
        });
        // Each quantity on its own, so that a Null ordered quantity does not drop the delivered one.
        auto quantity = [&](const char *column) {
            // Works on a copy of the column, which the "Dorvek" layout brings to one decimal place
            // before the conversion.
            QVariant v = row.value(QString::fromLatin1(column));
            if (layout == kDorvek)
                modPrint::DecimalDigits(v, 1);
            return vb::CCur(v);
        };
        step([&] { setAmountOrder(quantity("F00015")); });
        step([&] { setAmountIndicate(quantity("F00032")); });
        // Must stay ahead of the price and the package quantity, whose setters both calculate with
        // the delivered quantity.
        step([&] { setAmountDelivery(quantity("F00036")); });
        step([&] { Unit = row.text(QStringLiteral("F00012")); });
        step([&] {
            const auto orig = original();
            // No column chosen and F00164 chosen mean the same: F00276 if it has text, otherwise
            // F00164. The cut by start and length applies only to another chosen column.
            if (orig->Remarks.isEmpty() || orig->Remarks == QStringLiteral("F00164")) {
                const QVariant own = row.value(QStringLiteral("F00276"));
                if (!own.isNull() && !vb::CStr(own).isEmpty())
                    setMyRemarks(vb::CStr(own));
                else
                    setMyRemarks(row.text(QStringLiteral("F00164")));
            } else {
                working = row.text(orig->Remarks);
                // A start below 1 or a negative length is a fault of the customer's options: the
                // load ends with its message.
                if (orig->RemarksStart < 1 || orig->RemarksLength < 0)
                    NlError::raiseRunTime(5, kSource);
                // A start of 3 and a length of 10 keep the characters 3 to 12. The cut text also
                // stays in working, which the orderer-use step receives.
                working = working.mid(orig->RemarksStart - 1, orig->RemarksLength);
                setMyRemarks(working);
            }
        });
        // Reads the number the text begins with, and a Null keeps the value held. Both tax classes
        // have to be in place before setUnitPrice recomputes the amounts.
        step([&] { TaxClass = row.whole(QStringLiteral("F00057")); });
        step([&] { TaxationClass = row.whole(QStringLiteral("F00059")); });
        step([&] {
            const QVariant currency = row.value(QStringLiteral("F00281"));
            // The currency is stored before the price because setUnitPrice reads it for the
            // amounts. A column of blanks counts as yen; "USD" is kept as "(USD)" and switches to
            // the columns F00282 and F00283.
            if (currency.isNull() || TrimBlanks(vb::CStr(currency)).isEmpty()) {
                CurrencyCode.clear();
                setUnitPrice(row.value(QStringLiteral("F00013")));
                setOrderTotal(vb::CCur(row.value(QStringLiteral("F00016"))));
            } else {
                CurrencyCode = u'(' + TrimBlanks(vb::CStr(currency)) + u')';
                setUnitPrice(QVariant::fromValue(vb::CDec(row.value(QStringLiteral("F00282")))));
                setOrderTotal(vb::CCur(row.value(QStringLiteral("F00283"))));
            }
        });
        step([&] { PriceShowClass = row.whole(QStringLiteral("F00257")); });
        // Runs after the price step because a chosen item may print the unit price or the subtotal
        // of this record.
        step([&] { CustomerUseColumn = customerUseColumn(row, *this, layout, working); });
        step([&] {
            TestClass = row.text(QStringLiteral("F00029"));
            // Keeps the first and third characters with a blank between them: "ABC" becomes "A C".
            if (option() == 16)
                TestClass = RTrimBlanks(TestClass.left(1)) + u' ' + TestClass.mid(2, 1);
        });
        step([&] {
            const auto &state = PrintingState::shared();
            const auto env = state.environment;
            QString name;
            // The name is searched by the row's code only when several codes are in use, the
            // company code is "*" and the table has entries. A Null F00005 then skips the step,
            // fallbacks included.
            if (env && env->MultiCode() && env->MyCompanyCode() == QStringLiteral("*") && env->MultiCodes()
                && env->MultiCodes()->Count() > 0)
                name = env->MultiCodes()->Search(row.text(QStringLiteral("F00005")));
            if (name.isEmpty()) {
                // An empty search result falls back to the vendor name in the customer's options,
                // then to the company name; without an environment the name stays empty.
                name = TrimBlanks(customer(Custom).PrintOption()->VendorName());
                if (name.isEmpty() && env)
                    name = env->MyCompanyName();
            }
            MyName = name;
        });
        step([&] { MyCode = TrimBlanks(row.text(QStringLiteral("F00005"))); });
        step([&] {
            // Needs MyCode and MyName from the steps above. The code from its seventh character on
            // goes before the name: "123456AB" and "X" give "AB X". The outer trim removes the
            // leading blank when the code has no more than six characters.
            if (option() == 32)
                MyName = TrimBlanks(RTrimBlanks(MyCode.mid(6)) + u' ' + RTrimBlanks(MyName));
            else
                MyName = RTrimBlanks(MyName);
        });
        step([&] {
            // Option 64 takes F00007 here but F00008 for PaymentKeyNo; with other options all
            // three keys come from F00159.
            PaymentKeyNo1 = row.text(option() == 64 ? QStringLiteral("F00007") : QStringLiteral("F00159"));
            PaymentKeyNo2 = PaymentKeyNo1;
        });
        step([&] { ArticleCode2 = row.text(QStringLiteral("F00024")); });
        step([&] { CustomBar = row.text(QStringLiteral("F00161")); });
        step([&] { MyBar = row.text(QStringLiteral("F00163")); });
        step([&] {
            const auto options = customer(Custom).PrintOption();
            // The unity form is tested before the label options and wins over them. Otherwise
            // QuantityType decides: 1 passes Null, 2 the quantity per package, 3 the list of
            // packages. Any other value, or Null, leaves the quantity as it was.
            if (options->UnityForm()) {
                setQuantity(QVariant());
            } else if (options->Label()->NonLabel()) {
                setQuantity(QVariant::fromValue(Decimal()));
            } else {
                const QVariant kind = row.value(QStringLiteral("QuantityType"));
                const qint32 k = kind.isNull() ? 0 : vb::CLng(kind);
                if (k == 1)
                    setQuantity(QVariant());
                else if (k == 2)
                    setQuantity(row.value(QStringLiteral("Quantity")));
                else if (k == 3)
                    setQuantity(QVariant::fromValue(packageList(sharedDatabase(), row.value(QStringLiteral("IDData")))));
            }
        });
        step([&] {
            // One step for both marks: a Null delivery print date skips the label's as well.
            PrintedDelivery = row.text(QStringLiteral("DateDeliveryPrint"));
            PrintedDLabel = row.text(QStringLiteral("DateLabelPrint"));
        });
        step([&] {
            if (option() != 8192)
                return;
            auto bracketed = [&](const QString &column) {
                // The fill is counted from the trimmed text but added to the stored one: "AB12"
                // gives "(AB12    )", eight places between the brackets.
                const QString stored = row.text(column);
                // A code longer than its box keeps its length, without fill.
                return u'(' + stored + QString(std::max<qsizetype>(0, 8 - TrimBlanks(stored).size()), u' ') + u')';
            };
            QOR006 = bracketed(QStringLiteral("F00006"));
            // A Null here still prints an empty box, whereas a Null F00006 has already skipped the
            // whole step with all four texts.
            QOR028 = row.value(QStringLiteral("F00028")).isNull() ? QStringLiteral("(        )") : bracketed(QStringLiteral("F00028"));
            const QString slip = row.text(QStringLiteral("F00001"));
            // Zeros go in front up to ten places: "12345" gives "0000012345". A longer number is
            // printed whole.
            QOR053 = QStringLiteral("(伝票No.:") + QString(std::max<qsizetype>(0, 10 - TrimBlanks(slip).size()), u'0') + slip + u')';
            QOR055 = u'(' + row.slice(QStringLiteral("F00055"), 9, 11) + u')';
        });
        step([&] { VendorUsed = vendorUsed(row, *this); });
        return true;
    } catch (const NlError &e) {
        vbmsg::MsgBox(failureText(e), vbmsg::vbExclamation, kTitle);
    } catch (const std::exception &e) {
        vbmsg::MsgBox(QString::fromUtf8(e.what()), vbmsg::vbExclamation, kTitle);
    }
    return false;
}

bool nlDeliveryData::QTYFieldsSetEx(dao::Recordset &pDAT, bool PrioritySATO)
{
    // Built outside the try so that the catch below can still read the key of the failing row.
    const Row row(pDAT);
    try {
        // Outside a step on purpose of the result: without a customer there are no options to
        // count by, so this failure is reported and gives false.
        Custom = customerOfRow(row);
        // A row taken in from order information has no delivered quantity yet: its Null is skipped
        // like every Null of the load, and the count starts from none, never from the row before.
        setAmountDelivery(Decimal());
        step([&] { setAmountDelivery(vb::CCur(row.value(QStringLiteral("F00036")))); });
        const auto options = customer(Custom).PrintOption();
        if (options->UnityForm()) {
            const auto env = PrintingState::shared().environment;
            const bool sato = env && env->Printing() && env->Printing()->Label()->SATOEnabled();
            // The unity form needs no package labels of its own here; one is counted only when the
            // caller gives SATO priority and the SATO label is enabled.
            PackageNumber = sato && PrioritySATO ? 1 : 0;
            return true;
        }
        if (options->Label()->NonLabel()) {
            PackageNumber = 0;
            return true;
        }
        const QVariant kind = row.value(QStringLiteral("QuantityType"));
        const qint32 k = kind.isNull() ? 0 : vb::CLng(kind);
        // Kinds 1 and 0 set only the count, while 2 and 3 go through setQuantity, which derives it
        // from the delivered quantity set above.
        if (k == 1)
            PackageNumber = 1;
        else if (k == 2)
            setQuantity(row.value(QStringLiteral("Quantity")));
        else if (k == 3)
            setQuantity(QVariant::fromValue(packageList(sharedDatabase(), row.value(QStringLiteral("IDData")))));
        else
            PackageNumber = 0;      // no packages: never the count of the row loaded before
        return true;
    } catch (const NlError &e) {
        QString key;
        // Reading the key may fail too; its own try keeps that from replacing the first error, and
        // the message then shows an empty key.
        try {
            key = TrimBlanks(vb::Text(row.value(QStringLiteral("F00159"))));
        } catch (const NlError &) {
        }
        QString text = failureText(e) + CrLf + CrLf + QStringLiteral("納品ｷｰ番号 ： ") + key;
        // Error 6 is what setQuantity raises for a count beyond 32 bits: 3,000,000,000 pieces
        // delivered at one per package exceed 2,147,483,647, so the message adds which values to
        // check.
        if (e.number() == 6)
            text += CrLf + CrLf + QStringLiteral("納入数量、入数、梱包数の値を確認してください") + CrLf
                    + QStringLiteral("梱包数の最大値は 2,147,483,647 です") + CrLf
                    + QStringLiteral("印刷を続行すると、再度同じ ｴﾗｰ が発生します");
        vbmsg::MsgBox(text, vbmsg::vbExclamation, kTitle);
    }
    return false;
}

}  // namespace Jorv_Printing
