#pragma once
// nlDeliveryData: one delivery row of T_Delivery as it is printed. The members keep what they are
// given; the getters trim, cut (by characters) and format them for the printed field. Setting the
// unit price recomputes the amounts, setting the quantity the package count, so the loader sets the
// members in a fixed order. The loader and the rules behind the remark columns live in
// nlDeliveryDataLoad.cpp; the shared printing state (PrintingState) supplies the database, the
// environment and the customer collection.
#include "common/Decimal.h"
#include "platform/database/Dao.h"
#include "SUBMODULE/customer/nlCustom.h"
#include "modPrintText.h"
#include <QList>
#include <QString>
#include <QVariant>

namespace Jorv_Printing {

enum SlipKind : qint32 { skTest = -1, skDelivery = 1, skDLabel = 2, skDDUnity = 3, skSATOLabel = 9 };
enum QTYTYPE : qint32 { qtNon = 0, qtOne = 1, qtPlural = 2, qtEqually = 3 };

// A list of package quantities: entries 1 to n hold the n quantities, entry 0 holds 0.
using PackageList = QList<Decimal>;

class nlDeliveryData {
public:
    nlDeliveryData();

    // ---- plain members
    qint32 ID = 0;
    nlCustomPtr Custom;
    QString CustomerName;
    QString PaymentKeyNo;
    QString DeliveryNo;
    QString ArticleCode;
    QString Unit;
    QString CustomerUseColumn;
    QString AcceptQTY;
    QString InspectQTY;
    QString BadQTY;
    QString TestClass;
    QString BadDivision;
    QString MyCode;
    QString MyName;
    QString PaymentKeyNo1;
    QString PaymentKeyNo2;
    QString ArticleCode2;
    QString CustomBar;
    QString MyBar;
    qint32 PackageNumber = 0;
    QTYTYPE QuantityType = qtNon;
    qint32 PriceShowClass = 0;
    QString CurrencyCode;       // empty for yen, else "(USD)"
    qint32 TaxClass = 1;        // 1 the amount includes the tax
    qint32 TaxationClass = 0;
    QString StampFilePath;
    QString StampFilePath2;
    QString StampFilePath3;
    QString PrintedDelivery;
    QString PrintedDLabel;
    QString VendorUsed;
    QString mRimboBiko;
    QString QOR006;
    QString QOR028;
    QString QOR053;
    QString QOR055;

    // ---- texts cut for print (Kind is a SlipKind)
    void setPlaceDelivery(const QString &v) { m_placeDelivery = v; }
    QString PlaceDeliveryS(qint32 Kind) const;
    QString PlaceDeliveryD(qint32 Kind) const;
    void setPurchaseCharge(const QString &v) { m_purchaseCharge = v; }
    QString PurchaseChargeS(qint32 Kind) const;
    void setArticleName(const QString &v) { m_articleName = v; }
    QString ArticleNameS(qint32 Kind) const;
    // The two remarks getters read the customer's options: without a customer, NlError 91.
    void setCustomerRemarks(const QString &v) { m_customerRemarks = v; }
    QString CustomerRemarksS(qint32 Kind) const;
    QString CustomerRemarksD(qint32 Kind) const;
    void setMyRemarks(const QString &v) { m_myRemarks = v; }
    QString MyRemarksS(qint32 Kind) const;
    void setRimboBiko(const QString &v) { mRimboBiko = v; }
    QString RimboBikoS() const;
    void setTranBiko(const QString &v) { m_tranBiko = v; }
    QString TranBikoS() const;

    // ---- dates: Null keeps the empty text; a date is kept as "yy-mm-dd"
    void setDateDeliveryPlan(const QVariant &v) { m_dateDeliveryPlan = dateText(v); }
    QVariant DateDeliveryPlan() const { return m_dateDeliveryPlan; }
    void setDateDeliveryAppointed(const QVariant &v) { m_dateDeliveryAppointed = dateText(v); }
    QVariant DateDeliveryAppointed() const { return m_dateDeliveryAppointed; }
    void setDateShipment(const QVariant &v) { m_dateShipment = dateText(v); }
    QVariant DateShipment() const { return m_dateShipment; }
    // The label's shipment date is kept as the value's own text; its getter gives "yymmdd" for the
    // bar code, "yy/mm/dd" for text, and the empty text for none.
    void setTranDateShipment(const QVariant &v);
    QVariant TranDateShipment() const { return m_tranDateShipment; }
    QString TranDateShipmentS(bool Barcd) const;

    // ---- quantities and amounts
    void setAmountOrder(const Decimal &v) { m_amountOrder = v; }
    Decimal AmountOrder() const { return m_amountOrder; }
    QString AmountOrderS(bool vDecimal, bool Comma) const;
    void setAmountIndicate(const Decimal &v) { m_amountIndicate = v; }
    Decimal AmountIndicate() const { return m_amountIndicate; }
    QString AmountIndicateS(bool vDecimal, bool Comma) const;
    void setAmountDelivery(const Decimal &v) { m_amountDelivery = v; }
    Decimal AmountDelivery() const { return m_amountDelivery; }
    QString AmountDeliveryS(bool vDecimal, bool Comma) const;

    // Stores the price (cut to two places when report 1 is the "Dorvek" layout) and recomputes the
    // amounts from the customer, the delivered quantity, the currency and the tax classes set before.
    // An error of the report lookup reaches the caller; the price and amounts then stay as they were.
    void setUnitPrice(const QVariant &v);
    QVariant UnitPrice() const { return m_unitPrice; }
    QString UnitPriceS() const;
    void setSubTotal(const Decimal &v) { m_subTotal = v; }
    Decimal SubTotal() const { return m_subTotal; }
    QString SubTotalS() const;
    void setTax(const Decimal &v) { m_tax = v; }
    Decimal Tax() const { return m_tax; }
    QString TaxS() const;
    void setTotal(const Decimal &v) { m_total = v; }
    Decimal Total() const { return m_total; }
    QString TotalS() const;
    void setOrderTotal(const Decimal &v) { m_orderTotal = v; }
    Decimal OrderTotal() const { return m_orderTotal; }
    QString OrderTotalS() const;

    // Null, a number (the quantity of each package) or a PackageList; derives PackageNumber and
    // QuantityType from it and from AmountDelivery. A count beyond 32 bits raises NlError 6, a
    // list without entries NlError 9; the value is stored first either way.
    void setQuantity(const QVariant &v);
    QVariant Quantity() const { return m_quantity; }

    // The label's quantity text: at most five digits and two decimals.
    void setTranOrderQTY(const QString &v) { m_tranOrderQTY = v; }
    QString TranOrderQTY() const { return m_tranOrderQTY; }
    QString TranOrderQTYS(bool Comma) const;

    // ---- loading (nlDeliveryDataLoad.cpp)
    // Resets the record, keeps the stamp path, then loads the row; false after a reported failure.
    bool LoadFromRecordset(dao::Recordset &rs, const QString &stampPath);
    // Loads the row over what the record holds; a Null column skips its step. Any other failure is
    // shown under "ﾌｨｰﾙﾄﾞ ｾｯﾄ - 印刷前処理" and gives false.
    bool AllFieldsSet(dao::Recordset &pData);
    // The customer, delivered quantity and package count of a row for a label run.
    bool QTYFieldsSetEx(dao::Recordset &pDAT, bool PrioritySATO);
    bool QTYFieldsSet(dao::Recordset &pDAT) { return QTYFieldsSetEx(pDAT, false); }

    // Back to an empty record; every step is tried, an error skips that step only.
    bool ClearAllFields();

    // The label's quantity text rule (trimmed; five digits, two decimals).
    static QString FormatQuantityText(const QString &text);
    // The name of a layout of the one-sheet form; a number without a layout gives the empty text.
    static QString LayoutName(dao::Database &db, qint32 idReport);

private:
    static QString dateText(const QVariant &v);
    void calculateAmounts();
    qint16 deliveryOptional() const;   // NlError 91 without a customer
    bool isYen() const { return modPrint::TrimBlanks(CurrencyCode).isEmpty(); }
    QString priceText(const Decimal &v, const QString &pattern) const;

    QString m_placeDelivery;
    QString m_purchaseCharge;
    QString m_articleName;
    QString m_customerRemarks;
    QString m_myRemarks;
    QString m_tranBiko;
    QString m_dateDeliveryPlan;
    QString m_dateDeliveryAppointed;
    QString m_dateShipment;
    QString m_tranDateShipment;
    Decimal m_amountOrder;
    Decimal m_amountIndicate;
    Decimal m_amountDelivery;
    QVariant m_unitPrice = QVariant::fromValue(Decimal());
    Decimal m_subTotal;
    Decimal m_tax;
    Decimal m_total;
    Decimal m_orderTotal;
    QVariant m_quantity = QVariant::fromValue(Decimal());
    QString m_tranOrderQTY;
};

}  // namespace Jorv_Printing
