#include "DeliveryInfoWriter.h"
#include "SUBMODULE/takein/customer/CustomerTakeInErrors.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "SUBMODULE/takein/order/ArticleLookup.h"
#include "SUBMODULE/takein/order/DuplicateCheck.h"
#include "SUBMODULE/takein/order/RecordWriting.h"
#include "SUBMODULE/takein/order/TakeInValues.h"
#include "common/ErrorHandling.h"
#include "common/VbConv.h"
#include <QDateTime>
#include <QHash>
#include <optional>
#include <utility>
#include <vector>

namespace Jorv_GetData {

namespace {

const QString kSource = QStringLiteral("JORVGETD");

// What sets the three writers apart.
struct Kind {
    const char *version;
    const char *kindCode;
    const char *title;
    bool numberInField1;     // F00001 from field 1 (2F, 2G); 0 otherwise (1D)
    bool ownArticleInRecord; // the own article code sent in the record (2F, 2G); empty otherwise (1D)
    bool extraItems;         // the columns of the "502002" orderers (2G)
};
constexpr Kind k1D{"1D", "9999", "取り込み - 納品情報(1D)の書き込み", false, false, false};
constexpr Kind k2F{"2F", "9990", "取り込み - 納品情報(2F)の書き込み", true, true, false};
constexpr Kind k2G{"2G", "999G", "取り込み - 納品情報(2G)の書き込み", true, true, true};

QVariant decimalValue(const Decimal &d) { return QVariant::fromValue(d); }

QVariant converted(const QString &field, Conv conv)
{
    switch (conv) {
    case Conv::T: return trimmedText(field);
    case Conv::R: return rightTrimmedText(field);
    case Conv::TW: return sjis::toFullWidth(trimmedText(field));
    case Conv::RW: return sjis::toFullWidth(rightTrimmedText(field));
    case Conv::N3: return decimalValue(slotQuantity(field));
    case Conv::N0: return decimalValue(vb::ValDecimal(field));
    case Conv::D: return ConvertYYMMDD(field);
    case Conv::P5: return fivePlaceText(field);
    case Conv::C3: return decimalValue(impliedDecimals(field, 3));
    case Conv::None: break;
    }
    return QVariant();
}

// F00001 is a whole number: the trimmed digits of field 1; a blank field is 0, anything but digits
// fails the record.
qint64 numberOf(const QString &field)
{
    const QString t = trimmedText(field);
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            NlError::raiseRunTime(13, kSource);
    return t.isEmpty() ? 0 : t.toLongLong();
}

// The columns a layout's rows set, each with its place in the row: found once per layout.
struct RowShape {
    QStringList names;
    QHash<QString, int> index;
    std::vector<int> ofField;   // layout field n-1: its column's place, -1 when the field sets none
    int add(const QString &name)
    {
        const auto at = index.constFind(name);
        if (at != index.cend())
            return *at;
        index.insert(name, int(names.size()));
        names << name;
        return int(names.size()) - 1;
    }
    int at(const char *name) const { return index.value(QString::fromLatin1(name), -1); }
    // The places of the columns putDeliveryInfo sets or reads by name (-1: not among the columns).
    struct Places {
        int datetakeIn, idCustomer, version, f00001, f00002, f00057, f00023, f00031, f00036, f00039, f00040,
            quantity, quantityType, dateDeliveryPrint, dateLabelPrint, selected, f00034, f00271;
    } place{};
};

// The columns a row sets, a later value of the same column replacing the earlier; only the columns
// set are written, so the others keep their defaults. One row is filled record after record: its
// room is kept, and each record starts from no column set.
class Row {
public:
    explicit Row(const RowShape &shape)
        : m_shape(shape), m_values(std::size_t(shape.names.size())), m_set(std::size_t(shape.names.size()), 0)
    {
    }
    // No column set.
    void clear()
    {
        for (std::size_t i = 0; i < m_set.size(); ++i)
            if (m_set[i]) {
                m_values[i] = QVariant();
                m_set[i] = 0;
            }
    }
    void setAt(int at, const QVariant &value)
    {
        m_values[std::size_t(at)] = value;
        m_set[std::size_t(at)] = 1;
    }
    // The value a column was set to, null while it is not set (or not among the row's columns: at < 0).
    QVariant valueAt(int at) const
    {
        return at >= 0 && m_set[std::size_t(at)] ? m_values[std::size_t(at)] : QVariant();
    }
    // A new row, or the row idData written over (which must still be there).
    void write(dao::Database &db, const QVariant &idData)
    {
        // The values bound, in the order of their columns: their list keeps its room from row to row.
        thread_local QVariantList values;
        values.clear();
        values.reserve(qsizetype(m_values.size()) + 1);
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (m_set[i])
                values << std::move(m_values[i]);
        const auto namesSet = [this] {
            QStringList names;
            for (std::size_t i = 0; i < m_set.size(); ++i)
                if (m_set[i])
                    names << m_shape.names[qsizetype(i)];
            return names;
        };
        if (idData.isNull()) {
            // Record after record sets the same columns: the statement of the last one is used again.
            static const RowShape *lastShape = nullptr;
            static std::vector<char> lastSet;
            static QString lastInsert;
            if (lastShape != &m_shape || lastSet != m_set) {
                const QStringList names = namesSet();
                const QStringList marks(names.size(), QStringLiteral("?"));
                lastInsert = QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (%2)")
                                 .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
                lastShape = &m_shape;
                lastSet = m_set;
            }
            db.execute(lastInsert, values);
            values.clear();
            return;
        }
        values << idData;
        const int changed = db.execute(QStringLiteral("UPDATE T_Delivery SET %1 = ? WHERE IDData = ?")
                                           .arg(namesSet().join(QStringLiteral(" = ?, "))),
                                       values);
        values.clear();
        if (changed == 0)
            throw NlError(dao::err::NoCurrentRecord, QStringLiteral("DAO.Recordset"), dao::failureText(dao::err::NoCurrentRecord));
    }

private:
    const RowShape &m_shape;
    std::vector<QVariant> m_values;
    std::vector<char> m_set;
};

// Whether the layout loop below sets the field's column (the others are set apart or not at all).
bool setByLayout(const DeliveryField &f)
{
    return !(f.conv == Conv::None || qstrcmp(f.column, "F00001") == 0 || qstrcmp(f.column, "F00023") == 0
             || qstrcmp(f.column, "Quantity") == 0);
}

// The shape of a layout's rows: the columns in the order putDeliveryInfo sets them.
template <typename Record>
const RowShape &rowShape()
{
    static const RowShape shape = [] {
        RowShape s;
        for (const char *c : {"DatetakeIn", "IDCustomer", "Version", "F00001", "F00002", "F00057"})
            s.add(QString::fromLatin1(c));
        const auto &layout = Record::layout();
        for (const DeliveryField &f : layout)
            s.ofField.push_back(setByLayout(f) ? s.add(QString::fromLatin1(f.column)) : -1);
        for (const char *c : {"F00023", "F00039", "F00040", "Quantity", "QuantityType", "DateDeliveryPrint",
                              "DateLabelPrint", "Selected", "F00034", "F00271"})
            s.add(QString::fromLatin1(c));
        s.place = {s.at("DatetakeIn"), s.at("IDCustomer"), s.at("Version"), s.at("F00001"), s.at("F00002"),
                   s.at("F00057"), s.at("F00023"), s.at("F00031"), s.at("F00036"), s.at("F00039"), s.at("F00040"),
                   s.at("Quantity"), s.at("QuantityType"), s.at("DateDeliveryPrint"), s.at("DateLabelPrint"),
                   s.at("Selected"), s.at("F00034"), s.at("F00271")};
        return s;
    }();
    return shape;
}

template <typename Record>
qint32 putDeliveryInfo(const Kind &kind, const Record &source, const nlCustom &customer, bool overWrite, TakeInContext &ctx)
{
    using F = typename Record::Field;
    const Record &record = source;
    dao::Database &db = *ctx.db();
    TakeInCountersArray &counters = ctx.TakeInCounters;
    // The record's transaction. Inside a run, a record whose one change is its new row needs none of
    // its own: that one statement is all or nothing (and a savepoint per record cost the take-in a
    // seventh of its time). It is opened before the first change of a record that clears the old
    // selection, writes over a row or registers its article, and always outside a run.
    std::optional<RecordTransaction> tx;
    const auto recordTransaction = [&]() -> RecordTransaction & {
        if (!tx)
            tx.emplace(db, ctx.SelectionCleared);
        return *tx;
    };
    try {
        const qint32 customerId = vb::CLng(customer.CustomID());
        const QString ordererCode = trimmedText(record.field(F::OrdererCode));
        const QString orderNumber = trimmedText(record.field(F::OrderNumber));
        const QString deliveryKey = trimmedText(record.field(F::DeliveryKey));
        const AskedOverwrites answers = askOverwriteFirst(db, overWrite, ctx.establish().OverWriteMsg, ctx.OverwriteChoice,
                                                           customerId, ordererCode, orderNumber, {deliveryKey},
                                                           ctx.outsideTransactions);
        if (db.transactionDepth() == 0)
            recordTransaction();
        QVariant found;
        if (!FindExistingDelivery(db, overWrite, ctx.establish().OverWriteMsg, ctx.OverwriteChoice, customerId,
                                  ordererCode, orderNumber, deliveryKey, found, &answers)) {
            ++counters[2];
            if (tx)
                tx->commit();
            return 0;
        }
        if (!ctx.SelectionCleared)
            recordTransaction().clearSelectionOnce();
        if (!found.isNull()) {
            ++counters[1];
            recordTransaction();
        }

        const RowShape &shape = rowShape<Record>();
        const RowShape::Places &at = shape.place;
        // Each record fills the same row, kept from the last record (as its fields are).
        thread_local Row row(shape);
        row.clear();
        row.setAt(at.datetakeIn, takeInTime());
        row.setAt(at.idCustomer, customer.CustomID());
        row.setAt(at.version, QString::fromLatin1(kind.version));
        if constexpr (requires { F::Number; })
            row.setAt(at.f00001, numberOf(record.field(F::Number)));
        else
            row.setAt(at.f00001, 0);
        row.setAt(at.f00002, QString::fromLatin1(kind.kindCode));
        row.setAt(at.f00057, QString(""));
        const auto &layout = Record::layout();
        for (int n = 1; n <= Record::FieldCount; ++n) {
            const int column = shape.ofField[std::size_t(n - 1)];
            if (column >= 0)
                row.setAt(column, converted(record.field(n), layout[std::size_t(n - 1)].conv));
        }

        // The own article code from the article master, else as sent.
        QString ownArticle;
        if constexpr (requires { F::OwnArticle; })
            ownArticle = trimmedText(record.field(F::OwnArticle));
        const QString customerArticle = trimmedText(record.field(F::CustomerArticle));
        typeArticleMaster &article = ctx.CurrentArticle;
        row.setAt(at.f00023, LookupArticle(ctx.articles(), ownArticle, customerArticle, article));

        // A date the record leaves empty may be the due date.
        const QVariant due = row.valueAt(at.f00031);
        if (ctx.establish().SetShipment && row.valueAt(at.f00039).isNull())
            row.setAt(at.f00039, due);
        if (ctx.establish().SetPayment && row.valueAt(at.f00040).isNull())
            row.setAt(at.f00040, due);

        // Packages: the article's standard quantity, else the record's; more delivered than one
        // package holds makes packages of that quantity, anything else (a package quantity of 0
        // among them) one package of the whole delivery.
        const Decimal delivered = row.valueAt(at.f00036).value<Decimal>();
        Decimal perPackage = article.Quantity > Decimal(0) ? article.Quantity
                                                          : slotQuantity(record.field(F::PackageQuantity));
        int quantityType = 2;
        if (!(delivered > perPackage && perPackage > Decimal(0))) {
            quantityType = 1;
            perPackage = delivered;
        }
        row.setAt(at.quantity, decimalValue(perPackage));
        row.setAt(at.quantityType, quantityType);
        row.setAt(at.dateDeliveryPrint, QVariant());
        row.setAt(at.dateLabelPrint, QVariant());
        row.setAt(at.selected, true);

        if constexpr (requires { F::Field59; }) {
            // Only these orderers send the two items; the others leave what the row holds.
            if (ordererCode.left(6) == QLatin1String(kOrdererCodeWithExtraItems)) {
                row.setAt(at.f00034, sjis::leftBytes(rightTrimmedText(record.field(F::Field6)), 8));
                row.setAt(at.f00271, sjis::leftBytes(rightTrimmedText(record.field(F::Field59)), 68));
            }
        }
        if (RegistersArticle(ctx.establish().AutoArticle, article, customerArticle))
            recordTransaction();
        row.write(db, found);
        const qint32 rows = 1;

        RegisterArticle(ctx.articles(), ctx.establish().AutoArticle, article, customerArticle, QString(""),
                        trimmedText(record.field(F::ArticleName)), QString(""));
        if (tx)
            tx->commit();
        counters[0] += rows;
        return rows;
    } catch (...) {
        const ErrorInfo e = errorInfo(std::current_exception());
        showRecordFailure(NlError(e.number, kSource, e.description), QString::fromUtf8(kind.title));
        ++counters[5];
        if (tx)     // the record's failure is the one reported; a failing rollback adds nothing to it
            vb::resumeNext([&] { tx->rollback(); });
        return 0;
    }
}

}  // namespace

qint32 PutDeliveryInfo1D(const DeliveryInfoRecord1D &record, const nlCustom &customer, bool OverWrite, TakeInContext &ctx)
{
    return putDeliveryInfo(k1D, record, customer, OverWrite, ctx);
}

qint32 PutDeliveryInfo2F(const DeliveryInfoRecord2F &record, const nlCustom &customer, bool OverWrite, TakeInContext &ctx)
{
    return putDeliveryInfo(k2F, record, customer, OverWrite, ctx);
}

qint32 PutDeliveryInfo2G(const DeliveryInfoRecord2G &record, const nlCustom &customer, bool OverWrite, TakeInContext &ctx)
{
    return putDeliveryInfo(k2G, record, customer, OverWrite, ctx);
}

namespace {

template <typename Record>
RecordWriter writerOf(void (*split)(const QByteArray &, Record &),
                      qint32 (*put)(const Record &, const nlCustom &, bool, TakeInContext &))
{
    return [split, put](const QByteArray &bytes, const nlCustomPtr &customer, bool overWrite, TakeInContext &ctx) {
        // One record cut after another into the same fields: their strings keep their room.
        thread_local Record record;
        split(bytes, record);
        return put(record, *customer, overWrite, ctx);
    };
}

const WriterRegistration reg1D(RecordKind::DeliveryInfo1D, writerOf<DeliveryInfoRecord1D>(&SplitDeliveryRecord1D, &PutDeliveryInfo1D));
const WriterRegistration reg2F(RecordKind::DeliveryInfo2F, writerOf<DeliveryInfoRecord2F>(&SplitDeliveryRecord2F, &PutDeliveryInfo2F));
const WriterRegistration reg2G(RecordKind::DeliveryInfo2G, writerOf<DeliveryInfoRecord2G>(&SplitDeliveryRecord2G, &PutDeliveryInfo2G));

}  // namespace

}  // namespace Jorv_GetData
