// The sample files of docs/samples, taken in as docs/first-steps.md tells a new clerk to: the
// company's code (会社情報, 統一企業ｺｰﾄﾞ) set to the code the samples carry, the customers' file
// taken in first, then the orders, the instruction and the deliveries, each through the entry the
// take-in window uses for each file of its list. Each file takes every one of its records in, so the samples
// stay valid records as the take-in reads them.
#include "TakeInFixture.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "platform/registry/modRegistry.h"
#include <QDir>
#include <QFile>

using namespace Jorv_GetData;
using nalotest::u;

namespace {

class SampleFiles : public TakeInFixture {
protected:
    // A copy of the sample in the take-in's folder: the samples themselves are never written.
    QString sample(const QString &name)
    {
        const QString copy = folder.file(name);
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(QStringLiteral(NALO_SAMPLES_DIR) + u'/' + name, copy)) << qPrintable(name);
        return copy;
    }
    // A take-in as the window starts one, after the program read its customers again (as it does
    // when the take-in window closes): a context of its own over the program's objects.
    qint32 takeIn(const QString &name)
    {
        customs->setDbNalo(db);
        ctx = std::make_unique<TakeInContext>(folder.path());
        return TakeInFile(*ctx, sample(name), false, name);
    }
};

// Every line of every sample is a whole record of a kind the take-in reads: its length in bytes,
// its CR LF.
TEST_F(SampleFiles, everyLineIsAWholeRecordOfItsKind)
{
    const struct {
        const char *name;
        int length;
        int records;
    } files[] = {{"customers.txt", 1000, 2}, {"orders.txt", 3009, 3}, {"instructions.txt", 2381, 1}, {"deliveries.txt", 450, 3}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QByteArray bytes = readFile(QStringLiteral(NALO_SAMPLES_DIR) + u'/' + QString::fromLatin1(f.name));
        QList<QByteArray> records;
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype end = bytes.indexOf("\r\n", at);
            ASSERT_GE(end, 0) << "a record without its CR LF at byte " << at;
            records << bytes.mid(at, end - at);
            at = end + 2;
        }
        ASSERT_EQ(records.size(), f.records);
        for (const QByteArray &r : records)
            EXPECT_EQ(r.size(), f.length);
    }
}

TEST_F(SampleFiles, aFirstTakeInOfEachSampleTakesRowsIn)
{
    // 会社情報の登録: the company's code, as its window keeps it (in the machine settings, which
    // every take-in reads when it starts).
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(u("Company"), u("Code"), u("MY0001")));
    env->setMyCompanyCode(u("MY0001"));
    // The customers first: two customers.
    EXPECT_EQ(takeIn(u("customers.txt")), 2);
    EXPECT_EQ(count(u("SELECT count(*) FROM M_CompanyGroup WHERE CodeCompanyGroup IN ('T00001', 'T00002')")), 2);
    // Three orders of four delivery slots in all.
    EXPECT_EQ(takeIn(u("orders.txt")), 4);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_Delivery WHERE F00007 IN ('N-1001', 'N-1002', 'N-2001')")), 4);
    // An instruction for the first order replaces its rows: one slot written over, one new, the
    // order's other slot gone.
    EXPECT_EQ(takeIn(u("instructions.txt")), 2);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_Delivery WHERE F00007 = 'N-1001' AND F00159 IN ('K1001-02', 'K1001-03')")), 2);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_Delivery WHERE F00007 = 'N-1001'")), 2);
    // Three deliveries of two customers.
    EXPECT_EQ(takeIn(u("deliveries.txt")), 3);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_Delivery WHERE F00159 LIKE 'D300%'")), 3);
    EXPECT_EQ(count(u("SELECT count(*) FROM T_Delivery")), 7);
    EXPECT_TRUE(dialogs.boxes().empty());
}

}  // namespace
