// Upgrading an older database file: the steps it lacks, all or none.
#include "db/DbUpgrade.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>

namespace {

QVariant scalar(dao::Database &db, const QString &sql)
{
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot);
    return rs->eof() ? QVariant() : rs->field(0);
}

TEST(DbUpgrade, deliveredFileLacksNoStep)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    EXPECT_EQ(dbupgrade::schemaStep(*db), dbupgrade::latestStep());
    EXPECT_EQ(dbupgrade::upgrade(*db), 0);
    for (size_t i = 1; i < dbupgrade::steps().size(); ++i)
        EXPECT_GT(dbupgrade::steps()[i].number, dbupgrade::steps()[i - 1].number);
    db->close();
}

TEST(DbUpgrade, appliesOnlyTheMissingStepsAndKeepsRows)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    db->execute(QStringLiteral("PRAGMA user_version = 1"));
    db->execute(QStringLiteral("CREATE TABLE T_Old (A INTEGER)"));
    db->execute(QStringLiteral("INSERT INTO T_Old VALUES (7)"));
    const std::vector<dbupgrade::Step> steps = {
        {1, QStringLiteral("001_never.sql"), QStringLiteral("DROP TABLE T_Old;")},
        {2, QStringLiteral("002_add.sql"), QStringLiteral("ALTER TABLE T_Old ADD COLUMN B INTEGER DEFAULT 3;")},
        {3, QStringLiteral("003_fill.sql"), QStringLiteral("UPDATE T_Old SET B = A * 2;")},
    };
    EXPECT_EQ(dbupgrade::upgrade(*db, steps), 2);
    EXPECT_EQ(dbupgrade::schemaStep(*db), 3);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT B FROM T_Old")).toInt(), 14);
    EXPECT_EQ(dbupgrade::upgrade(*db, steps), 0);
    db->close();
}

// A file delivered before the list-order index: opening it adds the index and keeps every row.
TEST(DbUpgrade, aFileWithoutTheListOrderIndexGetsItAndKeepsItsRows)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    db->execute(QStringLiteral("DROP INDEX T_Delivery_ListOrder"));
    db->execute(QStringLiteral("PRAGMA user_version = 59"));
    db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('C1', 'One')"));
    db->execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 500)"
        " INSERT INTO T_Delivery (IDCustomer, F00007, F00159, InDustBox) SELECT 1, printf('PO%03d', i % 7),"
        " printf('K%04d', i), -(i % 5 = 0) FROM n"));
    const QVariant before = scalar(*db, QStringLiteral("SELECT group_concat(r) FROM (SELECT IDData || F00007 || F00159 || InDustBox AS r FROM T_Delivery ORDER BY IDData)"));
    EXPECT_GE(dbupgrade::upgrade(*db), 1);
    EXPECT_EQ(dbupgrade::schemaStep(*db), dbupgrade::latestStep());
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT group_concat(r) FROM (SELECT IDData || F00007 || F00159 || InDustBox AS r FROM T_Delivery ORDER BY IDData)")).toString(),
              before.toString());
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'"
                                         " AND name = 'T_Delivery_ListOrder'")).toInt(), 1);
    db->close();
}

TEST(DbUpgrade, aFailingStepLeavesTheFileAsItWas)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    db->execute(QStringLiteral("PRAGMA user_version = 0"));
    db->execute(QStringLiteral("CREATE TABLE T_Old (A INTEGER)"));
    const std::vector<dbupgrade::Step> steps = {
        {1, QStringLiteral("001_add.sql"), QStringLiteral("ALTER TABLE T_Old ADD COLUMN B INTEGER;")},
        {2, QStringLiteral("002_broken.sql"), QStringLiteral("UPDATE T_Missing SET X = 1;")},
    };
    const NlError e = nalotest::errorOf([&] { dbupgrade::upgrade(*db, steps); });
    EXPECT_NE(e.number(), 0);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("002_broken.sql: "))) << e.description().toStdString();
    EXPECT_EQ(dbupgrade::schemaStep(*db), 0);
    EXPECT_EQ(db->fieldNames(QStringLiteral("T_Old")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(db->transactionDepth(), 0);
    db->close();
}

}  // namespace
