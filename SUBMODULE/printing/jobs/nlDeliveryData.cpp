/*
 * Holds one delivery row and hands out its values as texts ready for printing: cut to width,
 * dated, or formatted as quantities and prices. The setters do the derived work: setQuantity works
 * out the package count and type, and setUnitPrice recalculates subtotal, tax and total. Both use
 * the delivered amount, so that has to be set before them, and the price also needs the customer
 * and the tax classes in place. ClearAllFields resets the object between rows and goes through the
 * same setters. The customer's print options decide some widths and the rounding of amounts.
 */
#include "nlDeliveryData.h"
#include "common/ErrorHandling.h"
#include "DeliveryAmounts.h"
#include "PrintingState.h"
#include "modPrintText.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include <limits>

namespace Jorv_Printing {

namespace {

const QString kSource = QStringLiteral("nlDeliveryData");
const QString kDorvek = QStringLiteral("Dorvek");

using modPrint::RTrimBlanks;
using modPrint::TrimBlanks;

// Width counts characters, so callers pass a smaller one for double-byte text.
QString cut(const QString &text, int width) { return text.left(width); }

Decimal decimalOf(const QVariant &v) { return vb::CDec(v); }

using Wide = __int128;

// The whole packages of quantity in packages of size each: the integer part of the quotient,
// plus one when something is left over.
qint32 packageCount(const Decimal &quantity, const Decimal &size)
{
    // Both mantissas are brought to the larger scale so that the division is exact in integers.
    // For 10.5 in packages of 3 they are 105 and 30: the quotient is 3, 15 is left over, and the
    // result is 4. The size must not be zero, which setQuantity checks before calling.
    const int scale = std::max(quantity.scale(), size.scale());
    auto at = [scale](const Decimal &d) {
        Wide m = d.mantissa();
        for (int i = d.scale(); i < scale; ++i)
            m *= 10;
        return m;
    };
    const Wide a = at(quantity), b = at(size);
    Wide whole = a / b;
    if (a - whole * b > 0)
        whole += 1;
    // Checked before narrowing to 32 bits, so a huge quotient raises error 6 instead of wrapping.
    if (whole > std::numeric_limits<qint32>::max() || whole < std::numeric_limits<qint32>::min())
        NlError::raiseRunTime(6, kSource);
    return qint32(whole);
}

}  // namespace

nlDeliveryData::nlDeliveryData() = default;

// ---------------------------------------------------------------- texts

QString nlDeliveryData::PlaceDeliveryS(qint32 Kind) const
{
    const QString t = TrimBlanks(m_placeDelivery);
    // Only the label kind narrows double-byte text to 10; PlaceDeliveryD below does so for every
    // kind.
    return cut(t, modPrint::HasDoubleByte(t) && Kind == skDLabel ? 10 : 20);
}

QString nlDeliveryData::PlaceDeliveryD(qint32) const
{
    const QString t = TrimBlanks(m_placeDelivery);
    return cut(t, modPrint::HasDoubleByte(t) ? 10 : 20);
}

QString nlDeliveryData::PurchaseChargeS(qint32 Kind) const
{
    const QString t = TrimBlanks(m_purchaseCharge);
    // Seven characters at most, and five for double-byte text on the label kind.
    return cut(t, modPrint::HasDoubleByte(t) && Kind == skDLabel ? 5 : 7);
}

QString nlDeliveryData::ArticleNameS(qint32) const { return cut(TrimBlanks(m_articleName), 30); }

qint16 nlDeliveryData::deliveryOptional() const
{
    // The whole chain is tested, so the remark getters raise error 91 when the customer or its
    // options are missing.
    if (!Custom || !Custom->PrintOption() || !Custom->PrintOption()->Original())
        NlError::raiseRunTime(91, kSource);
    return Custom->PrintOption()->Original()->DeliveryOptional;
}

QString nlDeliveryData::CustomerRemarksS(qint32 Kind) const
{
    // Only the right end is trimmed, so leading blanks in a remark are kept and count toward the
    // width.
    const QString t = RTrimBlanks(m_customerRemarks);
    const bool wide = modPrint::HasDoubleByte(t);
    // Under option 1024 the narrow width moves from the label to the delivery slip: double-byte
    // text is cut to 34 there and to 50 on other kinds.
    if (deliveryOptional() == 1024)
        return cut(t, wide && Kind == skDelivery ? 34 : 50);
    return cut(t, wide && Kind == skDLabel ? 18 : 50);
}

QString nlDeliveryData::CustomerRemarksD(qint32 Kind) const
{
    const QString t = RTrimBlanks(m_customerRemarks);
    const bool wide = modPrint::HasDoubleByte(t);
    const qint16 option = deliveryOptional();
    if (option == 1024)
        return cut(t, wide && Kind == skDelivery ? 34 : 50);
    if (option == 4096)
        return cut(t, 50);
    // Differs from CustomerRemarksS in that double-byte text is cut to 18 on every kind but the
    // delivery slip, not just on skDLabel. Option 4096 above lifts this to 50 throughout.
    return cut(t, !wide || Kind == skDelivery ? 50 : 18);
}

QString nlDeliveryData::MyRemarksS(qint32) const { return cut(RTrimBlanks(m_myRemarks), 25); }
QString nlDeliveryData::RimboBikoS() const { return cut(TrimBlanks(mRimboBiko), 25); }
QString nlDeliveryData::TranBikoS() const { return cut(TrimBlanks(m_tranBiko), 12); }

// ---------------------------------------------------------------- dates

QString nlDeliveryData::dateText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    const QString pattern = QStringLiteral("yy-mm-dd");
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return vb::FormatDate(v.toDateTime(), pattern);
    case QMetaType::QDate:
        return vb::FormatDate(QDateTime(v.toDate(), QTime(0, 0)), pattern);
    // Any other type goes through its text: one that reads as a date is reformatted, and one that
    // does not is printed as it stands.
    default: {
        const QString text = vb::CStr(v);
        return vb::IsDate(text) ? vb::FormatDate(vb::CDate(text), pattern) : text;
    }
    }
}

void nlDeliveryData::setTranDateShipment(const QVariant &v)
{
    // Kept as text, with Null stored as empty, which TranDateShipmentS takes as no date.
    m_tranDateShipment = v.isNull() ? QString() : vb::CStr(v);
}

QString nlDeliveryData::TranDateShipmentS(bool Barcd) const
{
    if (m_tranDateShipment.isEmpty())
        return QString();
    // The stored text is parsed at each call. 5 March 2024 gives "24/03/05" for print and "240305"
    // for the bar code.
    const QDateTime d = vb::CDate(m_tranDateShipment);
    return vb::FormatDate(d, Barcd ? QStringLiteral("yymmdd") : QStringLiteral("yy/mm/dd"));
}

// ---------------------------------------------------------------- quantities

namespace {
QString quantityText(const Decimal &v, bool vDecimal, bool Comma, bool pad)
{
    // Only the order and indicated amounts pass pad, so their texts keep the formatted length:
    // 12.5 comes out as "12.5" followed by two blanks. The delivered amount is not padded. When
    // decimals are trimmed, zero is empty in either case.
    const QString s = vb::FormatNumber(v, Comma ? QStringLiteral("#,##0.000") : QStringLiteral("#0.000"));
    return vDecimal ? s : modPrint::TrimDecimalZeros(s, pad);
}
}  // namespace

QString nlDeliveryData::AmountDeliveryS(bool vDecimal, bool Comma) const
{
    return quantityText(m_amountDelivery, vDecimal, Comma, false);
}

QString nlDeliveryData::AmountIndicateS(bool vDecimal, bool Comma) const
{
    return quantityText(m_amountIndicate, vDecimal, Comma, true);
}

QString nlDeliveryData::AmountOrderS(bool vDecimal, bool Comma) const
{
    return quantityText(m_amountOrder, vDecimal, Comma, true);
}

void nlDeliveryData::setQuantity(const QVariant &v)
{
    // The value is stored before it is examined, so the branches below that do not reassign
    // m_quantity keep exactly what was passed. The count is not updated if the delivered amount
    // changes later; call this again after such a change.
    m_quantity = v;
    if (v.isNull()) {
        QuantityType = qtOne;
        // Null means no division into packages: the whole delivered amount is one package, or
        // there is none when that amount is zero.
        if (m_amountDelivery.isZero()) {
            PackageNumber = 0;
            m_quantity = QVariant::fromValue(Decimal());
        } else {
            PackageNumber = 1;
            m_quantity = QVariant::fromValue(m_amountDelivery);
        }
        return;
    }
    if (v.metaType() == QMetaType::fromType<PackageList>()) {
        const PackageList list = v.value<PackageList>();
        if (list.isEmpty())
            NlError::raiseRunTime(9, kSource);
        // The count is one less than the list's size, so a list of four entries stands for three
        // packages. An empty list has already raised error 9.
        PackageNumber = qint32(list.size() - 1);
        QuantityType = qtPlural;
        return;
    }
    if (vb::IsNumeric(v)) {
        const Decimal size = decimalOf(v);
        // A delivery of 100 in packages of 30 gives 4, the last one partly filled. A zero size or
        // a zero delivery skips the division and ends in the qtNon case below.
        if (!size.isZero() && !m_amountDelivery.isZero()) {
            PackageNumber = packageCount(m_amountDelivery, size);
            QuantityType = qtEqually;
            return;
        }
    }
    PackageNumber = 0;
    QuantityType = qtNon;
}

QString nlDeliveryData::FormatQuantityText(const QString &text)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty())
        return QStringLiteral("0");
    // Text that is no number, and any form of zero such as "0.00", is returned trimmed but
    // otherwise unchanged.
    if (!vb::IsNumeric(t) || vb::CDec(t).isZero())
        return t;
    QString digits = t;
    digits.remove(u',');
    const qsizetype point = digits.indexOf(u'.');
    if (point >= 0) {
        QString whole = digits.left(point);
        QString places = digits.mid(point + 1);
        // At most five digits are kept, counted from the right of the whole part: with more than
        // two places, two are kept and three whole digits, so "123456.789" gives "456.78". With
        // fewer places the whole part may use the rest, so "1234.5" gives "1,234.5".
        if (places.size() > 2) {
            places = places.left(2);
            whole = whole.right(3);
        } else {
            whole = whole.right(5 - places.size());
        }
        return vb::FormatNumber(vb::CDec(whole + u'.' + places), QStringLiteral("##,##0.##"));
    }
    // Without a point the last five digits remain: "1234567" gives "34,567".
    return vb::FormatNumber(vb::CDec(digits.right(5)), QStringLiteral("##,###"));
}

QString nlDeliveryData::TranOrderQTYS(bool Comma) const
{
    QString s = FormatQuantityText(m_tranOrderQTY);
    if (!Comma)
        s.remove(u',');
    return s;
}

// ---------------------------------------------------------------- prices and amounts

QString nlDeliveryData::LayoutName(dao::Database &db, qint32 idReport)
{
    // A report with several rows takes its name from the lowest Sequence; one without rows yields
    // an empty name.
    auto rs = db.openRecordset(QStringLiteral("SELECT ReportName FROM Q_Report WHERE IDReport = ? ORDER BY Sequence LIMIT 1"),
                               dao::RecordsetType::Snapshot, {idReport});
    return rs->eof() ? QString() : vb::Text(rs->field(0));
}

void nlDeliveryData::setUnitPrice(const QVariant &v)
{
    const dao::DatabasePtr db = PrintingState::shared().database;
    if (!db)
        NlError::raiseRunTime(91, kSource);
    // Works on a copy, so when the cutting raises an error the earlier price stays in m_unitPrice.
    QVariant price = v;
    // For this layout the price is cut, not rounded, to two places before it is stored, so 12.345
    // is both printed and multiplied as 12.34. The name is queried again at each call.
    if (LayoutName(*db, 1) == kDorvek)
        modPrint::DecimalDigits(price, 2);
    m_unitPrice = price;
    // In this class's code here the amounts are worked out only at this point; changing quantity,
    // customer or tax classes afterwards leaves them stale until the price is set again.
    calculateAmounts();
}

void nlDeliveryData::calculateAmounts()
{
    // The three members are filled only after CalculateAmounts has returned, so an error on the
    // way leaves all of them at 0 and never a mixture of old and new.
    m_subTotal = m_tax = m_total = Decimal();
    // A row that cannot be priced prints no amounts: they stay the 0 set above.
    vb::resumeNext([&] {
        if (!Custom)
            return;
        const auto delivery = Custom->PrintOption()->Delivery();
        AmountInputs in;
        in.unitPrice = decimalOf(m_unitPrice);
        in.quantity = m_amountDelivery;
        in.yen = isYen();
        in.taxClass = TaxClass;
        in.taxationClass = TaxationClass;
        in.amountFraction = delivery->AmountFraction();
        in.taxFraction = delivery->TaxFraction();
        if (const auto env = PrintingState::shared().environment)
            in.taxRate = Decimal::fromDouble(double(env->TaxRate()), 4);
        const Amounts a = CalculateAmounts(in);
        m_subTotal = a.subTotal;
        m_tax = a.tax;
        m_total = a.total;
    });
}

QString nlDeliveryData::priceText(const Decimal &v, const QString &pattern) const
{
    // Dropped zeros are replaced by blanks for currencies other than yen; yen texts simply get
    // shorter. An amount of zero prints as empty text.
    return modPrint::TrimDecimalZeros(vb::FormatNumber(v, pattern), !isYen());
}

QString nlDeliveryData::UnitPriceS() const
{
    // A price that is no number gives an empty text, and fillRecord then leaves out the currency
    // as well.
    if (m_unitPrice.isNull() || !vb::IsNumeric(m_unitPrice))
        return QString();
    return priceText(decimalOf(m_unitPrice), QStringLiteral("#,##0.00000"));
}

QString nlDeliveryData::SubTotalS() const { return priceText(m_subTotal, QStringLiteral("#,##0.000")); }
QString nlDeliveryData::TotalS() const { return priceText(m_total, QStringLiteral("#,##0.000")); }
QString nlDeliveryData::OrderTotalS() const { return priceText(m_orderTotal, QStringLiteral("#,##0.000")); }

QString nlDeliveryData::TaxS() const
{
    // Foreign tax is formatted with five places against three for yen, before trailing zeros are
    // dropped.
    return priceText(m_tax, isYen() ? QStringLiteral("#,##0.000") : QStringLiteral("#,##0.00000"));
}

// ---------------------------------------------------------------- reset

bool nlDeliveryData::ClearAllFields()
{
    auto step = [](auto &&f) { vb::resumeNext(f); };   // each field reset by itself, whatever the others do
    // The customer goes first: when setUnitPrice runs further down, calculateAmounts then finds
    // none and leaves the amounts at 0.
    step([&] { ID = 0; Custom.reset(); });
    step([&] {
        CustomerName.clear(); PaymentKeyNo.clear(); m_placeDelivery.clear(); m_purchaseCharge.clear();
        DeliveryNo.clear(); ArticleCode.clear(); m_articleName.clear();
    });
    step([&] {
        setDateShipment(QString()); m_customerRemarks.clear();
        setDateDeliveryAppointed(QString()); setDateDeliveryPlan(QString());
    });
    // Zeroed ahead of setUnitPrice and setQuantity, which both read the delivered amount.
    step([&] { m_amountOrder = m_amountIndicate = m_amountDelivery = Decimal(); });
    step([&] { Unit.clear(); m_myRemarks.clear(); });
    // The reset value is 1 here, unlike the other class fields, which go back to 0.
    step([&] { TaxClass = 1; });
    step([&] { CurrencyCode.clear(); });
    // Cleared too, so that a Null column of the next row never prints this row's value.
    step([&] { TaxationClass = 0; m_orderTotal = Decimal(); mRimboBiko.clear(); });
    step([&] { QOR006.clear(); QOR028.clear(); QOR053.clear(); QOR055.clear(); });
    step([&] { setUnitPrice(QVariant::fromValue(Decimal())); });
    step([&] { PriceShowClass = 0; });
    step([&] {
        for (QString *s : {&CustomerUseColumn, &AcceptQTY, &InspectQTY, &BadQTY, &TestClass, &BadDivision, &MyCode,
                           &MyName, &PaymentKeyNo1, &PaymentKeyNo2, &ArticleCode2, &CustomBar, &MyBar})
            s->clear();
    });
    // A zero that is not Null takes the last branch of the setter, giving no packages and type
    // qtNon.
    step([&] { setQuantity(QVariant::fromValue(Decimal())); });
    step([&] {
        StampFilePath.clear(); StampFilePath2.clear(); StampFilePath3.clear(); PrintedDelivery.clear();
        PrintedDLabel.clear(); VendorUsed.clear(); m_tranBiko.clear(); setTranDateShipment(QString());
        m_tranOrderQTY.clear();
    });
    return true;
}

}  // namespace Jorv_Printing
