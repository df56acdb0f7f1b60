// Export and take-in are each other's inverse: a delivery-information record taken in, exported and
// taken in again gives the same delivery row, and exporting that row again gives the same bytes.
// Every field of each layout carries a value of its kind (texts with leading blanks and kanji,
// numbers with decimals, dates), generated from the take-in's own layout tables.
#include "SUBMODULE/entry/modDataInput.h"
#include "SUBMODULE/export/ExportRun.h"
#include "SUBMODULE/takein/delivery/DeliveryInfoRecord.h"
#include "SUBMODULE/takein/delivery/DeliveryInfoWriter.h"
#include "SUBMODULE/takein/frame/tests/TakeInFixture.h"
#include "testing/CustomerRows.h"
#include "testing/RecordBytes.h"
#include <QFile>

using namespace Jorv_GetData;
using nalotest::RecordBytes;

namespace {

// A value for field n of width w converted by conv, as a customer's file would carry it.
QString sample(int n, int width, Conv conv)
{
    // Pads with zeros to the field's width and keeps only the rightmost digits, so a narrow field
    // loses its high digits: 12346 in a width of 3 becomes "346".
    const auto digits = [&](qint64 v) { return QString::number(v).rightJustified(width, u'0').right(width); };
    switch (conv) {
    // The width limits leave room for a three-digit n, as in "T123"; a narrower field is filled
    // with Y instead, so it still carries a value.
    case Conv::T: return width >= 4 ? QStringLiteral("T%1").arg(n) : QStringLiteral("Y").repeated(width);
    case Conv::R: return width >= 5 ? QStringLiteral(" R%1").arg(n) : QStringLiteral("Z");
    case Conv::TW: return width >= 8 ? QStringLiteral("ｶﾅ%1 ab").arg(n) : QStringLiteral("ｱ");
    // Counted in CP932, the leading blank takes 1 byte, the two kanji 4 and a three-digit n 3,
    // which makes the 8 bytes asked for here.
    case Conv::RW: return width >= 8 ? QStringLiteral(" 漢字%1").arg(n) : QStringLiteral("ｲ");
    case Conv::N3: return digits(qint64(n) * 1000 + 500);    // n.5
    case Conv::N0: return digits(12345 + n);
    // The month stays within 1 to 12 and the day within 1 to 28, so any n gives a real date: n =
    // 17 gives "250618".
    case Conv::D: return QStringLiteral("25%1%2").arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(1 + n % 28, 2, 10, QLatin1Char('0'));
    case Conv::P5: return digits(12345678 + n);              // 123.4567n
    case Conv::C3: return digits(qint64(n) * 1000 + 125);    // n.125
    case Conv::None: break;
    }
    return QString();
}

// Builds a record by walking the layout table of the type and placing a sample in each named
// field. A null kindCode leaves the generated bytes as they are.
template <typename Record>
RecordBytes recordOf(int size, const char *kindCode)
{
    RecordBytes r(size);
    // Positions count from 1, as RecordBytes::at takes them.
    int at = 1;
    const auto &layout = Record::layout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // n is the entry's place in the layout, counting entries without a column too, so a
        // field's sample can be worked out from its place alone.
        const int n = int(i) + 1;
        // qstrcmp accepts a null column and reports it as different, so an unnamed entry falls
        // through to the test below.
        if (qstrcmp(layout[i].column, "F00001") == 0)     // the slip number: digits
            r.at(at, QStringLiteral("0000001234"));
        else if (layout[i].column)
            r.at(at, sample(n, layout[i].width, layout[i].conv));
        // Unnamed entries advance the position as well; otherwise every later field would be
        // shifted.
        at += layout[i].width;
    }
    // Written after the loop, so that the kind code replaces whatever sample was put at position
    // 11.
    if (kindCode)
        r.at(11, QString::fromLatin1(kindCode));
    return r;
}

class RoundTrip : public TakeInFixture {
protected:
    // One customer serves both take-ins of a test, so the customer cannot be what makes the two
    // rows differ.
    nlCustom customer;
    void SetUp() override
    {
        TakeInFixture::SetUp();
        customer.setCustomID(addCustomer(QStringLiteral("ORD")));
    }

    // Splits the bytes into the record type of the kind and stores it, handing back the store's
    // result; the tests expect 1 for a stored record.
    qint32 takeIn(Jorv_Cooperation::RecordKind kind, const QByteArray &bytes)
    {
        switch (kind) {
        case Jorv_Cooperation::RecordKind::Kind2G: {
            DeliveryInfoRecord2G rec;
            SplitDeliveryRecord2G(bytes, rec);
            return PutDeliveryInfo2G(rec, customer, true, *ctx);
        }
        case Jorv_Cooperation::RecordKind::Kind2F: {
            DeliveryInfoRecord2F rec;
            SplitDeliveryRecord2F(bytes, rec);
            return PutDeliveryInfo2F(rec, customer, true, *ctx);
        }
        case Jorv_Cooperation::RecordKind::Kind1D: {
            DeliveryInfoRecord1D rec;
            SplitDeliveryRecord1D(bytes, rec);
            return PutDeliveryInfo1D(rec, customer, true, *ctx);
        }
        }
        // A kind without a case gives -1, which fails the callers' check for 1.
        return -1;
    }

    // Every call uses the same file name, so the content is returned as bytes; an earlier export
    // stays available for comparison after a later call.
    QByteArray exported(Jorv_Cooperation::RecordKind kind)
    {
        const QString path = folder.file(QStringLiteral("export.dat"));
        Jorv_Cooperation::ExportRequest request;
        request.kind = kind;
        request.databasePath = tdb.path();
        request.fileName = path;
        // EXPECT is used because GoogleTest's ASSERT macros can only return from void functions.
        EXPECT_TRUE(Jorv_Cooperation::SaveDelivery(request));
        return readFile(path);
    }

    // Every column of the one delivery row but its id and the time it was taken in.
    QMap<QString, QString> theRow()
    {
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery"), dao::RecordsetType::Snapshot);
        EXPECT_FALSE(rs->eof());
        QMap<QString, QString> row;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const QString name = rs->fieldName(i);
            if (name == QLatin1String("IDData") || name == QLatin1String("DatetakeIn"))
                continue;
            const QVariant v = rs->field(i);
            // Null gets a text of its own, so a column that changes from null to empty text shows
            // up as a difference.
            row.insert(name, v.isNull() ? QStringLiteral("<null>")
                                        : v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString()
                                                                                  : v.toString());
        }
        rs->moveNext();
        EXPECT_TRUE(rs->eof()) << "one row expected";
        return row;
    }

    // lineLength is the record size plus the two bytes of the line end, for example 2000 + 2 =
    // 2002.
    void roundTrip(Jorv_Cooperation::RecordKind kind, const RecordBytes &source, int lineLength, const QString &delivered)
    {
        ASSERT_EQ(takeIn(kind, source.bytes()), 1);
        const QMap<QString, QString> first = theRow();
        int filled = 0;                  // the generated record really fills the row
        for (const QString &v : first)
            filled += v != QLatin1String("<null>") && !v.isEmpty();
        EXPECT_GT(filled, 20);
        // Checks one value against a known figure, since a comparison of the two rows alone would
        // pass if both take-ins misread it alike.
        EXPECT_EQ(first.value(QStringLiteral("F00036")), delivered);
        const QByteArray file = exported(kind);
        ASSERT_EQ(file.size(), lineLength);
        ASSERT_TRUE(file.endsWith("\r\n"));

        // The first row has to go, because theRow and the export that follows work on a single
        // row.
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        // The line end is cut off, as the take-in is given the bare record.
        ASSERT_EQ(takeIn(kind, file.left(lineLength - 2)), 1);
        const QMap<QString, QString> second = theRow();
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            EXPECT_EQ(second.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(exported(kind), file) << "the second export differs from the first";
    }
};

}  // namespace

TEST_F(RoundTrip, deliveryInformation2G)
{
    // F00036 is the 17th layout entry here, so its sample is 17 * 1000 + 500 = 17500, read with
    // three decimals as 17.5.
    roundTrip(Jorv_Cooperation::RecordKind::Kind2G, recordOf<DeliveryInfoRecord2G>(2000, "999G"), 2002, QStringLiteral("17.5"));
}

TEST_F(RoundTrip, deliveryInformation2F)
{
    roundTrip(Jorv_Cooperation::RecordKind::Kind2F, recordOf<DeliveryInfoRecord2F>(1000, "9990"), 1002, QStringLiteral("17.5"));
}

TEST_F(RoundTrip, deliveryInformation1D)
{
    // This layout has F00036 in 15th place, hence 15.5, and no kind code is written into the
    // record.
    roundTrip(Jorv_Cooperation::RecordKind::Kind1D, recordOf<DeliveryInfoRecord1D>(450, nullptr), 452, QStringLiteral("15.5"));
}

TEST_F(RoundTrip, everyDateTheEntryAcceptsComesBackUnchanged)
{
    // The export writes six-digit dates and the take-in reads them back; the entry's range is the
    // one those six digits keep, at both its ends.
    const struct { const char *typed; const char *column; } dates[] = {
        {"520101", "F00031"}, {"20511231", "F00039"}, {"511231", "F00040"}};
    for (const auto kind : {Jorv_Cooperation::RecordKind::Kind2F, Jorv_Cooperation::RecordKind::Kind1D}) {
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        const bool is2F = kind == Jorv_Cooperation::RecordKind::Kind2F;
        const RecordBytes source = is2F ? recordOf<DeliveryInfoRecord2F>(1000, "9990") : recordOf<DeliveryInfoRecord1D>(450, nullptr);
        ASSERT_EQ(takeIn(kind, source.bytes()), 1);
        QMap<QString, QDate> typed;
        for (const auto &d : dates) {
            // The date the entry makes of the typed text is the expected value, so entry, export
            // and take-in must agree on the century: 52 stands for 1952 and 51 for 2051.
            const Jorv_Input::DateResult entered = Jorv_Input::checkDate(QString::fromLatin1(d.typed));
            ASSERT_TRUE(entered.ok) << d.typed;
            typed.insert(QString::fromLatin1(d.column), entered.date);
            // A placeholder cannot stand for a column name, so the name goes into the statement's
            // text and only the date is bound.
            db->execute(QStringLiteral("UPDATE T_Delivery SET %1 = ?").arg(QString::fromLatin1(d.column)),
                        {QDateTime(entered.date, QTime(0, 0))});
        }
        const QByteArray file = exported(kind);
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        ASSERT_EQ(takeIn(kind, file.left(file.size() - 2)), 1);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT %1 FROM T_Delivery").arg(it.key())).toDateTime(),
                      QDateTime(it.value(), QTime(0, 0)))
                << it.key().toStdString() << (is2F ? " 2F" : " 1D");
    }
    // The days just outside come back as other centuries: the entry refuses them.
    EXPECT_FALSE(Jorv_Input::checkDate(QStringLiteral("19511231")).ok);
    EXPECT_FALSE(Jorv_Input::checkDate(QStringLiteral("20520101")).ok);
}

TEST_F(RoundTrip, aNegativeForeignPriceComesBackUnchanged)
{
    // The take-in reads a minus sign in the price field and stores the price signed; the export
    // writes it back the same way, in both record kinds that carry it.
    const struct { const char *field; const char *stored; } prices[] = {
        {"-000000001234500", "-00000000012.34500"},
        {"-999999999999999", "-09999999999.99999"},
        {"-000000000000001", "-00000000000.00001"},
    };
    for (const auto kind : {Jorv_Cooperation::RecordKind::Kind2G, Jorv_Cooperation::RecordKind::Kind2F}) {
        const bool is2G = kind == Jorv_Cooperation::RecordKind::Kind2G;
        for (const auto &p : prices) {
            SCOPED_TRACE(std::string(is2G ? "2G " : "2F ") + p.field);
            db->execute(QStringLiteral("DELETE FROM T_Delivery"));
            RecordBytes source = is2G ? recordOf<DeliveryInfoRecord2G>(2000, "999G") : recordOf<DeliveryInfoRecord2F>(1000, "9990");
            // Replaces the generated price with a sign and 15 digits, the last five being
            // decimals; the position is the same in both layouts.
            source.at(739, QString::fromLatin1(p.field));
            ASSERT_EQ(takeIn(kind, source.bytes()), 1);
            const QString price = QStringLiteral("SELECT F00282 FROM T_Delivery");
            // The stored text has eleven digits before the point, one more than the field holds
            // after its sign, hence the extra leading zero.
            ASSERT_EQ(nalotest::scalar(*db, price).toString(), QString::fromLatin1(p.stored));
            const QByteArray file = exported(kind);
            ASSERT_EQ(file.size(), is2G ? 2002 : 1002);
            // Offset 738 counted from zero is position 739 of the record.
            EXPECT_EQ(file.mid(738, 16), QByteArray(p.field));
            db->execute(QStringLiteral("DELETE FROM T_Delivery"));
            ASSERT_EQ(takeIn(kind, file.left(file.size() - 2)), 1);
            EXPECT_EQ(nalotest::scalar(*db, price).toString(), QString::fromLatin1(p.stored));
        }
    }
}
