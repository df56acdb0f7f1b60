// Automatic deletion of old delivery data: which rows qualify, moving versus deleting, and failure.
#include "TakeInFixture.h"
#include "SUBMODULE/takein/frame/AutoDelete.h"
#include "testing/CustomerRows.h"

using namespace Jorv_GetData;

namespace {

// Rows: id -> (shipped, slip printed, label printed, in dust box)
struct Row {
    const char *shipped;   // nullptr: no shipment date
    bool slip, label, dust;
};
const Row Rows[] = {
    {"2004-03-01", false, false, false},   // 1 exactly on the cut-off of 30 days before 2004-03-31
    {"2004-03-02", true, true, false},     // 2 one day younger
    {"2004-02-01", true, false, false},    // 3 slip printed only
    {"2004-02-01", true, true, false},     // 4 both printed
    {"2004-02-01", false, true, false},    // 5 label printed only
    {"2004-01-01", true, true, true},      // 6 already in the dust box
    {nullptr, true, true, false},          // 7 no shipment date
};

}  // namespace

class AutoDelete : public TakeInFixture {
protected:
    void SetUp() override
    {
        TakeInFixture::SetUp();
        const qint32 customer = addCustomer(QStringLiteral("KA"));
        for (const Row &r : Rows) {
            const QVariant printed = QDateTime(QDate(2004, 3, 1), QTime(10, 0));
            db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00039, DateDeliveryPrint, DateLabelPrint, InDustBox) VALUES (?, ?, ?, ?, ?)"),
                        {customer, r.shipped ? QVariant(QDate::fromString(QString::fromLatin1(r.shipped), Qt::ISODate)) : QVariant(),
                         r.slip ? printed : QVariant(), r.label ? printed : QVariant(), r.dust});
        }
        db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (1, 1, 5)"));
    }
    QString state() const
    {
        QString s;
        auto rs = db->openRecordset(QStringLiteral("SELECT IDData, InDustBox FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            s += rs->field(0).toString() + (rs->field(1).toBool() ? QStringLiteral("d ") : QStringLiteral(" "));
        return s.trimmed();
    }
};

TEST_F(AutoDelete, rowsShippedUpToTheCutOffByPrintedState)
{
    ctx->establish().AutoDelete = true;
    ctx->establish().adDays = 30;
    const struct {
        int type;
        bool remove;
        const char *after;
    } cases[] = {
        {0, false, "1d 2 3d 4d 5d 6d 7"},
        {1, false, "1 2 3d 4d 5 6d 7"},
        {2, false, "1 2 3 4d 5 6d 7"},
        {3, false, "1 2 3 4d 5d 6d 7"},
        {9, false, "1d 2 3d 4d 5d 6d 7"},   // any other type: no printed state asked
        {0, true, "2 6d 7"},
        {2, true, "1 2 3 5 6d 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        dao::Transaction undo(*db);
        ctx->establish().adType = c.type;
        ctx->establish().NotInDustBox = c.remove;
        EXPECT_TRUE(AutoDeleteDeliveryData(*ctx, QDate(2004, 3, 31)));
        EXPECT_EQ(state(), QString::fromLatin1(c.after));
        if (c.remove && c.type == 0) {   // the quantities of a deleted row go with it
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_DeliveryQTY")), 0);
        }
        // Moving twice moves nothing more.
        EXPECT_TRUE(AutoDeleteDeliveryData(*ctx, QDate(2004, 3, 31)));
        EXPECT_EQ(state(), QString::fromLatin1(c.after));
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(AutoDelete, offDoesNothingAndAFailureIsShown)
{
    ctx->establish().adDays = -999;
    EXPECT_TRUE(AutoDeleteDeliveryData(*ctx, QDate(2004, 3, 31)));
    EXPECT_EQ(state(), QStringLiteral("1 2 3 4 5 6d 7"));

    ctx->establish().AutoDelete = true;
    db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON T_Delivery BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(AutoDeleteDeliveryData(*ctx, QDate(2004, 3, 31)));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("自動削除処理..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral("refused")));
    EXPECT_EQ(state(), QStringLiteral("1 2 3 4 5 6d 7"));
}
