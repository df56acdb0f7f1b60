// Upgrading an older database file: the steps it lacks, all or none.
#include "db/DbUpgrade.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <QFile>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// The schema step of a file that lacks no step: the number of the last one.
int lastStep()
{
    return dbupgrade::steps().empty() ? 0 : dbupgrade::steps().back().number;
}

QVariant scalar(dao::Database &db, const QString &sql)
{
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot);
    return rs->eof() ? QVariant() : rs->field(0);
}

// A script that edits the definition of the delivered file's T_Delivery in place (as step 020 does):
// `sql` is an expression of the old definition `sql`.
QString deliveryTableEdited(const QString &sql)
{
    return QStringLiteral("PRAGMA writable_schema = ON;"
                          "UPDATE sqlite_schema SET sql = %1 WHERE name = 'T_Delivery';"
                          "CREATE TABLE t_cookie (x); DROP TABLE t_cookie;"
                          "PRAGMA writable_schema = RESET;").arg(sql);
}

// The foreign prices 17 wide, as the first delivered files had them.
QString olderForeignPrices()
{
    return deliveryTableEdited(QStringLiteral(
        "replace(replace(sql,"
        " 'F00282 VARCHAR(18) CHECK(length(F00282) <= 18)', 'F00282 VARCHAR(17) CHECK(length(F00282) <= 17)'),"
        " 'F00301 VARCHAR(18) CHECK(length(F00301) <= 18)', 'F00301 VARCHAR(17) CHECK(length(F00301) <= 17)')"));
}

TEST(DbUpgrade, deliveredFileLacksNoStep)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    EXPECT_EQ(dbupgrade::schemaStep(*db), lastStep());
    EXPECT_EQ(dbupgrade::upgrade(*db), 0);
    for (size_t i = 1; i < dbupgrade::steps().size(); ++i)
        EXPECT_GT(dbupgrade::steps()[i].number, dbupgrade::steps()[i - 1].number);
    db->close();
}

// The step that reads layouts through their items, on a file written before it: the delivered
// layouts keep a row each (an item that draws nothing), layouts with items of their own keep exactly
// those, an empty layout gives none, and every row is kept.
TEST(DbUpgrade, layoutItemsStepKeepsTheDeliveredLayoutsFound)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    const auto &all = dbupgrade::steps();
    const auto step = std::find_if(all.begin(), all.end(), [](const dbupgrade::Step &s) { return s.number == 10; });
    ASSERT_NE(step, all.end());
    // The file as it was before the step: a view over every layout, no item rows.
    db->execute(QStringLiteral("DELETE FROM T_ReportItem"));
    db->execute(QStringLiteral("DROP VIEW Q_Report"));
    db->execute(QStringLiteral("CREATE VIEW Q_Report AS SELECT T_Report.IDReport AS IDReport, T_Report.ReportName AS ReportName, "
                               "T_ReportItem.Sequence AS Sequence, T_ReportItem.Type AS Type FROM T_Report LEFT JOIN "
                               "T_ReportItem ON T_ReportItem.IDReport = T_Report.IDReport"));
    db->execute(QStringLiteral("INSERT INTO T_ReportItem (IDReport, Sequence, Type, String) VALUES (5, 3, 4, 'own')"));
    db->execute(QStringLiteral("INSERT INTO T_Report (IDReport, ReportName) VALUES (8, 'empty'), (9, 'mine')"));
    db->execute(QStringLiteral("INSERT INTO T_ReportItem (IDReport, Sequence, Type, String) VALUES (9, 1, 4, 'x'), (9, 2, 4, 'y')"));
    db->execute(QStringLiteral("PRAGMA user_version = %1").arg(step->number - 1));

    EXPECT_EQ(dbupgrade::upgrade(*db, {*step}), 1);
    auto rows = [&](int id) {
        QStringList out;
        auto rs = db->openRecordset(QStringLiteral("SELECT Sequence, Type FROM Q_Report WHERE IDReport = ? ORDER BY Sequence"),
                                    dao::RecordsetType::Snapshot, {id});
        for (; !rs->eof(); rs->moveNext())
            out << rs->field(0).toString() + u':' + rs->field(1).toString();
        return out;
    };
    for (int id : {1, 2, 3, 4, 6, 7})
        EXPECT_EQ(rows(id), QStringList{QStringLiteral("0:0")}) << id;
    EXPECT_EQ(rows(5), QStringList{QStringLiteral("3:4")});
    EXPECT_TRUE(rows(8).isEmpty());
    EXPECT_EQ(rows(9), (QStringList{QStringLiteral("1:4"), QStringLiteral("2:4")}));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM T_Report")).toInt(), 9);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM T_ReportItem")).toInt(), 9);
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
    EXPECT_EQ(dbupgrade::schemaStep(*db), lastStep());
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
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません (002_broken.sql)\r\n\r\n")
                                           + copy.path() + QStringLiteral("\r\n\r\n")))
        << e.description().toStdString();
    EXPECT_EQ(dbupgrade::schemaStep(*db), 0);
    EXPECT_EQ(db->fieldNames(QStringLiteral("T_Old")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(db->transactionDepth(), 0);
    db->close();
}

// A step that meets a file unlike the one it was written for (a table it makes already there, a
// sort order the program does not know, a table or field missing) tells the clerk in the system's
// words, naming what it concerns; the engine's own English does not reach the message.
TEST(DbUpgrade, aStepThatMeetsAnUnexpectedFileSaysSoInTheSystemsWords)
{
    const struct {
        const char *what;
        const char *before;   // made in the file first
        const char *step;
        const char *why;
    } cases[] = {
        {"table already there", "CREATE TABLE upgrade_020_cookie (x);", "CREATE TABLE upgrade_020_cookie (x);",
         "更新で作る表または索引が既にあります : upgrade_020_cookie"},
        {"unknown sort order", "CREATE TABLE T_Sorted (x);", "CREATE INDEX T_Sorted_X ON T_Sorted (x COLLATE mycoll);",
         "ﾃﾞｰﾀﾍﾞｰｽ が使う並べ替え順序をこの ﾌﾟﾛｸﾞﾗﾑ は扱えません : mycoll"},
        {"table missing", "", "UPDATE T_Missing SET X = 1;", "更新に必要な表がありません : T_Missing"},
        {"field missing", "CREATE TABLE T_Old (A INTEGER);", "CREATE INDEX T_Old_B ON T_Old (B);",
         "更新に必要なﾌｨｰﾙﾄﾞがありません : B"},
        {"field already there", "CREATE TABLE T_Old (A INTEGER, B INTEGER);", "ALTER TABLE T_Old ADD COLUMN B INTEGER;",
         "更新で作るﾌｨｰﾙﾄﾞが既にあります : B"},
        {"any other fault of the statement", "CREATE TABLE T_Old (A INTEGER);", "ALTER TABLE T_Old DROP COLUMN A;",
         "ﾃﾞｰﾀﾍﾞｰｽ の構造がこの ﾌﾟﾛｸﾞﾗﾑ の想定と異なります"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nalotest::TempDatabase copy;
        dao::DatabasePtr db = dao::Database::open(copy.path());
        db->execute(QStringLiteral("PRAGMA user_version = 0"));
        if (*c.before)
            db->executeScript(QString::fromUtf8(c.before));
        const std::vector<dbupgrade::Step> steps = {{1, QStringLiteral("001_step.sql"), QString::fromUtf8(c.step)}};
        const NlError e = nalotest::errorOf([&] { dbupgrade::upgrade(*db, steps); });
        EXPECT_NE(e.number(), 0);
        EXPECT_EQ(e.description(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません (001_step.sql)\r\n\r\n") + copy.path()
                                       + QStringLiteral("\r\n\r\n") + QString::fromUtf8(c.why));
        EXPECT_EQ(dbupgrade::schemaStep(*db), 0);
        EXPECT_EQ(db->transactionDepth(), 0);
        db->close();
    }
}

// Every step runs, but the commit is refused (here a deferred foreign key that the last step breaks; on a
// clerk's machine a full disk): the message names the file and says the update failed and the file is
// as it was, and it is.
TEST(DbUpgrade, aFailedCommitSaysTheUpdateFailedAndLeavesTheFileAsItWas)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    db->execute(QStringLiteral("PRAGMA user_version = 0"));
    db->execute(QStringLiteral("CREATE TABLE T_Parent (ID INTEGER PRIMARY KEY)"));
    db->execute(QStringLiteral("CREATE TABLE T_Child (IDParent INTEGER REFERENCES T_Parent (ID) DEFERRABLE INITIALLY DEFERRED)"));
    const std::vector<dbupgrade::Step> steps = {
        {1, QStringLiteral("001_add.sql"), QStringLiteral("ALTER TABLE T_Parent ADD COLUMN B INTEGER;")},
        {2, QStringLiteral("002_orphan.sql"), QStringLiteral("INSERT INTO T_Child (IDParent) VALUES (7);")},
    };
    const NlError e = nalotest::errorOf([&] { dbupgrade::upgrade(*db, steps); });
    EXPECT_NE(e.number(), 0);
    const QStringList parts = e.description().split(QStringLiteral("\r\n\r\n"));
    ASSERT_EQ(parts.size(), 4) << e.description().toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません"));
    EXPECT_EQ(parts[1], copy.path());
    EXPECT_FALSE(parts[2].isEmpty());   // the engine's reason
    EXPECT_EQ(parts[3], QStringLiteral("更新は失敗しました。ﾌｧｲﾙ は更新前のままです"));
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(dbupgrade::schemaStep(*db), 0);
    EXPECT_EQ(db->fieldNames(QStringLiteral("T_Parent")), QStringList{QStringLiteral("ID")});
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM T_Child")).toInt(), 0);
    db->close();
}

// A file written before the foreign-currency prices had room for their sign: its T_Delivery, with
// rows (and their package rows), gets the wider columns on open and keeps every row as it was.
TEST(DbUpgrade, foreignPricesGetRoomForTheirSignAndEveryRowStays)
{
    const auto step = std::find_if(dbupgrade::steps().begin(), dbupgrade::steps().end(),
                                   [](const dbupgrade::Step &s) { return s.number == 20; });
    ASSERT_NE(step, dbupgrade::steps().end());

    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    // The older definition, as the first delivered files had it.
    db->executeScript(olderForeignPrices() + QStringLiteral("PRAGMA user_version = 19;"));
    const QString price18 = QStringLiteral("-00000000012.34500");
    EXPECT_EQ(nalotest::errorNumberOf([&] {
                  db->execute(QStringLiteral("INSERT INTO T_Delivery (F00282) VALUES (?)"), {price18});
              }),
              dao::err::TooLong);
    for (int i = 0; i < 300; ++i)
        db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00007, F00282, F00301, QuantityType) "
                                   "VALUES (?, ?, ?, ?, 3)"),
                    {i % 7, QStringLiteral("N-%1").arg(i), QStringLiteral("00000000012.3450%1").arg(i % 10),
                     i % 2 ? QVariant() : QVariant(QStringLiteral("00000000000.00000"))});
    db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) "
                               "SELECT IDData, 1, 5 FROM T_Delivery WHERE IDData % 3 = 0"));
    const auto dump = [&db] {
        QString all;
        auto rs = db->openRecordset(QStringLiteral("SELECT d.*, q.Sequence, q.Quantity FROM T_Delivery d "
                                                   "LEFT JOIN T_DeliveryQTY q ON q.IDData = d.IDData ORDER BY d.IDData"),
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            for (int c = 0; c < rs->fieldCount(); ++c)
                all += rs->field(c).toString() + u'|';
        return all;
    };
    const QString before = dump();

    // Another program already holding the file open sees the new definition as well.
    dao::DatabasePtr other = dao::Database::open(copy.path());
    EXPECT_EQ(dbupgrade::upgrade(*db, {*step}), 1);
    EXPECT_EQ(dbupgrade::schemaStep(*db), 20);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    for (const char *column : {"F00282", "F00301"}) {
        for (dao::Database *conn : {db.get(), other.get()}) {
            const QString insert = QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (?)").arg(QLatin1String(column));
            EXPECT_EQ(nalotest::errorNumberOf([&] { conn->execute(insert, {price18}); }), 0) << column;
            EXPECT_EQ(nalotest::errorNumberOf([&] { conn->execute(insert, {price18 + u'0'}); }), dao::err::TooLong)
                << column;
        }
    }
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(), 304);
    other->close();
    db->close();
}

// The step that gives the foreign prices room for their sign, on files whose delivery table is
// defined in other ways: it is judged by what the columns accept, not by how their definition reads.
// A file the step widens takes 18 characters and no more; a file that already takes them is left
// exactly as it was; a definition the step cannot widen fails it with the file's path, and the file
// stays as it was, rows and step number included.
TEST(DbUpgrade, foreignPriceStepIsJudgedByWhatTheColumnsAccept)
{
    const auto step = std::find_if(dbupgrade::steps().begin(), dbupgrade::steps().end(),
                                   [](const dbupgrade::Step &s) { return s.number == 20; });
    ASSERT_NE(step, dbupgrade::steps().end());
    enum Outcome { Widened, Untouched, Refused };
    const struct {
        const char *name;
        const char *table;
        Outcome outcome;
    } files[] = {
        {"lower-case table name", "CREATE TABLE t_delivery (IDData INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "F00282 VARCHAR(17) CHECK(length(F00282) <= 17), "
                                  "F00301 VARCHAR(17) CHECK(length(F00301) <= 17))", Widened},
        {"table-level checks", "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "F00282 VARCHAR(17), F00301 VARCHAR(17), "
                               "CHECK(length(F00282) <= 17), CHECK(length(F00301) <= 17))", Widened},
        {"one column at the table, one at its own", "CREATE TABLE T_DELIVERY (IDData INTEGER PRIMARY KEY, "
                               "F00282 VARCHAR(17), F00301 VARCHAR(17) CHECK(length(F00301) <= 17), "
                               "CHECK(length(F00282) <= 17))", Widened},
        {"already wider", "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "F00282 VARCHAR(20) CHECK(length(F00282) <= 20), "
                          "F00301 VARCHAR(24) CHECK(length(F00301) <= 24))", Untouched},
        {"no length check", "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "F00282 TEXT, F00301 VARCHAR(17))", Untouched},
        {"already 18", "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "F00282 VARCHAR(18) CHECK(length(F00282) <= 18), "
                       "F00301 VARCHAR(18) CHECK(length(F00301) <= 18))", Untouched},
        {"a limit written otherwise", "CREATE TABLE T_Delivery (IDData INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "F00282 VARCHAR(17) CHECK(length(F00282) < 18), F00301 VARCHAR(17))",
         Refused},
    };
    const QString price18 = QStringLiteral("-00000000012.34500");
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        nalotest::TempDir dir;
        const QString path = dir.file(QStringLiteral("Nalo5.MDB"));
        dao::DatabasePtr db = dao::Database::create(path);
        db->execute(QString::fromLatin1(f.table));
        db->execute(QStringLiteral("INSERT INTO T_Delivery (F00282, F00301) VALUES ('00000000001.00000', NULL), "
                                   "('00000000002.50000', '00000000003.00000')"));
        db->execute(QStringLiteral("PRAGMA user_version = 19"));
        const auto definition = [&] {
            return scalar(*db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'T_Delivery' COLLATE NOCASE"))
                .toString();
        };
        const auto rows = [&] {
            return scalar(*db, QStringLiteral("SELECT group_concat(IDData || ':' || F00282 || ':' || ifnull(F00301, '-'), ' ') "
                                              "FROM T_Delivery")).toString();
        };
        const QString before = definition(), rowsBefore = rows();

        const NlError e = nalotest::errorOf([&] { EXPECT_EQ(dbupgrade::upgrade(*db, {*step}), 1); });
        if (f.outcome == Refused) {
            EXPECT_EQ(e.number(), dao::err::TooLong);
            EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
            EXPECT_EQ(e.description(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません (") + step->name
                                           + QStringLiteral(")\r\n\r\n") + path
                                           + QStringLiteral("\r\n\r\nﾌｨｰﾙﾄﾞの値が長すぎます : F00282"));
            EXPECT_EQ(dbupgrade::schemaStep(*db), 19);
        } else {
            EXPECT_EQ(e.number(), 0) << e.description().toStdString();
            EXPECT_EQ(dbupgrade::schemaStep(*db), 20);
        }
        if (f.outcome == Widened)
            EXPECT_NE(definition(), before);
        else
            EXPECT_EQ(definition(), before);
        EXPECT_EQ(rows(), rowsBefore);
        EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(db->transactionDepth(), 0);

        // What the columns take now, through another connection as well.
        dao::DatabasePtr other = dao::Database::open(path);
        for (const char *column : {"F00282", "F00301"}) {
            const QString insert = QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (?)").arg(QLatin1String(column));
            for (dao::Database *conn : {db.get(), other.get()}) {
                const qint32 at18 = nalotest::errorNumberOf([&] { conn->execute(insert, {price18}); });
                if (f.outcome == Refused && qstrcmp(column, "F00282") == 0) {
                    EXPECT_EQ(at18, dao::err::TooLong) << column;
                } else if (f.outcome != Refused) {
                    EXPECT_EQ(at18, 0) << column;
                }
                if (f.outcome == Widened) {
                    EXPECT_EQ(nalotest::errorNumberOf([&] { conn->execute(insert, {price18 + u'0'}); }), dao::err::TooLong)
                        << column;
                }
            }
        }
        other->close();
        db->close();
    }
}

// Older files whose delivery table ties its rows to the customers by a foreign key, or ties a price to
// another column by one check, are upgraded by every step and keep every row: the trial of the wider
// prices runs where the customers' table is found and on rows that fit such a check. A limit the step
// cannot widen is still refused, in the system's words.
TEST(DbUpgrade, filesWithAForeignKeyOrATwoColumnCheckAreUpgradedAndKeepTheirRows)
{
    const QString foreignKey = deliveryTableEdited(QStringLiteral(
        "replace(sql, 'IDCustomer        INTEGER,', 'IDCustomer INTEGER REFERENCES M_CompanyGroup(IDCompanyGroup),')"));
    const QString priceWithAmount = deliveryTableEdited(QStringLiteral(
        "replace(sql, 'CHECK(length(F00282) <= 17)', 'CHECK(length(F00282) <= 17 AND (F00282 IS NULL OR F00283 IS NOT NULL))')"));
    const QString unwidenable = deliveryTableEdited(QStringLiteral(
        "replace(sql, 'CHECK(length(F00282) <= 17)', 'CHECK(length(F00282) < 18)')"));
    const struct {
        const char *name;
        QString script;
        bool pricedRows;   // rows holding both prices (with their amount), or none
        bool upgraded;
    } files[] = {
        {"a foreign key to the customers", foreignKey, true, true},
        {"a foreign key, no row with a price", foreignKey, false, true},
        {"a check of the price with its amount", priceWithAmount, true, true},
        {"a check of the price with its amount, no row with a price", priceWithAmount, false, true},
        {"both", foreignKey + priceWithAmount, true, true},
        // The made-up row that fits the check names no customer: the trial's copy breaks the key, and
        // that goes with the trial.
        {"both, no row with a price", foreignKey + priceWithAmount, false, true},
        {"a foreign key and a limit not widened", foreignKey + unwidenable, true, false},
    };
    const QString price18 = QStringLiteral("-00000000012.34500");
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        nalotest::TempDatabase copy;
        dao::DatabasePtr db = dao::Database::open(copy.path());
        db->executeScript(olderForeignPrices() + f.script);
        db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('C1', 'One'), ('C2', 'Two')"));
        for (int i = 0; i < 40; ++i)
            db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00007, F00282, F00283, F00301) VALUES (?, ?, ?, ?, ?)"),
                        {1 + i % 2, QStringLiteral("N-%1").arg(i),
                         f.pricedRows ? QVariant(QStringLiteral("00000000012.3450%1").arg(i % 10)) : QVariant(),
                         f.pricedRows ? QVariant(12.345) : QVariant(),
                         f.pricedRows && i % 2 ? QVariant(QStringLiteral("00000000001.00000")) : QVariant()});
        db->execute(QStringLiteral("PRAGMA user_version = 0"));
        ASSERT_TRUE(scalar(*db, QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")).toInt() == 0);
        const auto rows = [&] {
            return scalar(*db, QStringLiteral("SELECT group_concat(IDData || ':' || IDCustomer || ':' || F00007 || ':' "
                                              "|| ifnull(F00282, '-') || ':' || ifnull(F00301, '-'), ' ') FROM T_Delivery"))
                .toString();
        };
        const QString before = rows();

        const NlError e = nalotest::errorOf([&] { dbupgrade::upgrade(*db); });
        EXPECT_EQ(db->transactionDepth(), 0);
        EXPECT_EQ(rows(), before);
        if (!f.upgraded) {
            EXPECT_EQ(e.description(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を新しい形式に更新できません (020_foreign_price_sign.sql)\r\n\r\n")
                                           + copy.path() + QStringLiteral("\r\n\r\nﾌｨｰﾙﾄﾞの値が長すぎます : F00282"));
            EXPECT_EQ(dbupgrade::schemaStep(*db), 0);
            db->close();
            continue;
        }
        ASSERT_EQ(e.number(), 0) << e.description().toStdString();
        EXPECT_EQ(dbupgrade::schemaStep(*db), lastStep());
        EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")).toInt(), 0);
        // The file's own rules stay: a row of a customer that does not exist, a price without its amount.
        if (f.script.contains(QLatin1String("REFERENCES"))) {
            EXPECT_NE(nalotest::errorNumberOf([&] { db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer) VALUES (99)")); }), 0);
        }
        if (f.script.contains(QLatin1String("F00283 IS NOT NULL"))) {
            EXPECT_NE(nalotest::errorNumberOf([&] { db->execute(QStringLiteral("INSERT INTO T_Delivery (F00282) VALUES ('1')")); }), 0);
        }
        for (const char *column : {"F00282", "F00301"}) {
            const QString insert = QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00283, %1) VALUES (1, 1, ?)")
                                       .arg(QLatin1String(column));
            EXPECT_EQ(nalotest::errorNumberOf([&] { db->execute(insert, {price18}); }), 0) << column;
            EXPECT_EQ(nalotest::errorNumberOf([&] { db->execute(insert, {price18 + u'0'}); }), dao::err::TooLong) << column;
        }
        db->close();
    }
}

// A hand-altered file's own triggers and columns neither break nor fool the foreign-price step: it is
// upgraded correctly by every step, or, where it cannot be, refused with the step's message and left
// byte for byte as it was.
TEST(DbUpgrade, aFilesOwnTriggersAndColumnsNeitherBreakNorFoolTheForeignPriceStep)
{
    const QString older = olderForeignPrices();
    // A limit the step does not know how to widen.
    const QString unwidenable = deliveryTableEdited(QStringLiteral(
        "replace(sql, 'F00282 VARCHAR(18) CHECK(length(F00282) <= 18)', 'F00282 VARCHAR(17) CHECK(length(F00282) < 18)')"));
    const QString rollbackTrigger = QStringLiteral(
        "CREATE TRIGGER t_no BEFORE INSERT ON T_Delivery BEGIN SELECT RAISE(ROLLBACK, 'no rows here'); END;");
    const QString ignoreTrigger = QStringLiteral(
        "CREATE TRIGGER t_quiet BEFORE INSERT ON T_Delivery BEGIN SELECT RAISE(IGNORE); END;");
    const QString extraColumn = QStringLiteral("ALTER TABLE T_Delivery ADD COLUMN Own INTEGER NOT NULL DEFAULT 1 CHECK(Own > 0);"
                                               "UPDATE T_Delivery SET Own = 1;");
    const QString extraNotNull =
        deliveryTableEdited(QStringLiteral("replace(sql, 'Own INTEGER NOT NULL DEFAULT 1', 'Own INTEGER NOT NULL')"));
    // Layouts without items: the layout step inserts their rows, which a trigger may stop.
    const QString layoutsWithoutItems = QStringLiteral(
        "DELETE FROM T_ReportItem; DROP VIEW Q_Report; CREATE VIEW Q_Report AS SELECT T_Report.IDReport AS IDReport, "
        "T_Report.ReportName AS ReportName, T_ReportItem.Sequence AS Sequence FROM T_Report LEFT JOIN T_ReportItem "
        "ON T_ReportItem.IDReport = T_Report.IDReport;"
        "CREATE TRIGGER t_items BEFORE INSERT ON T_ReportItem BEGIN SELECT RAISE(ROLLBACK, 'no items'); END;");
    const struct {
        const char *name;
        QString script;
        bool upgraded;
    } files[] = {
        {"17 wide, a trigger that rolls back every insert", older + rollbackTrigger, true},
        {"17 wide, a trigger that ignores every insert", older + ignoreTrigger, true},
        {"18 wide, a trigger that ignores every insert", ignoreTrigger, true},
        {"18 wide, an extra column that may not be Null", extraColumn + extraNotNull, true},
        {"17 wide, an extra column that may not be Null", older + extraColumn + extraNotNull, true},
        {"17 wide, both triggers and the extra column", older + rollbackTrigger + ignoreTrigger + extraColumn + extraNotNull, true},
        {"a limit not widened, a trigger that ignores every insert", unwidenable + ignoreTrigger, false},
        {"a limit not widened, a trigger that rolls back every insert", unwidenable + rollbackTrigger, false},
        {"the layout step stopped by a trigger that rolls back", older + layoutsWithoutItems, false},
    };
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString price18 = QStringLiteral("-00000000012.34500");
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        nalotest::TempDatabase copy;
        {
            dao::DatabasePtr db = dao::Database::open(copy.path());
            db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00282) VALUES (1, '00000000001.00000')"));
            db->executeScript(f.script);
            db->execute(QStringLiteral("PRAGMA user_version = 0"));
            db->close();
        }
        const QByteArray before = bytesOf(copy.path());

        dao::DatabasePtr db = dao::Database::open(copy.path());
        const NlError e = nalotest::errorOf([&] { dbupgrade::upgrade(*db); });
        EXPECT_EQ(db->transactionDepth(), 0);
        if (!f.upgraded) {
            EXPECT_NE(e.number(), 0);
            EXPECT_TRUE(e.description().contains(copy.path())) << e.description().toStdString();
            EXPECT_EQ(dbupgrade::schemaStep(*db), 0);
            db->close();
            EXPECT_EQ(bytesOf(copy.path()), before);
            continue;
        }
        ASSERT_EQ(e.number(), 0) << e.description().toStdString();
        EXPECT_EQ(dbupgrade::schemaStep(*db), lastStep());
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM T_Delivery")).toInt(), 1);
        EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The file's triggers stay; without them, both prices take 18 characters and no more.
        db->executeScript(QStringLiteral("DROP TRIGGER IF EXISTS t_no; DROP TRIGGER IF EXISTS t_quiet;"));
        const QString own = f.script.contains(QLatin1String("Own INTEGER")) ? QStringLiteral(", Own") : QString();
        const QVariantList extra = own.isEmpty() ? QVariantList() : QVariantList{1};
        for (const char *column : {"F00282", "F00301"}) {
            const QString insert = QStringLiteral("INSERT INTO T_Delivery (%1%2) VALUES (?%3)")
                                       .arg(QLatin1String(column), own, own.isEmpty() ? QString() : QStringLiteral(", ?"));
            EXPECT_EQ(nalotest::errorNumberOf([&] { db->execute(insert, QVariantList{price18} + extra); }), 0) << column;
            EXPECT_EQ(nalotest::errorNumberOf([&] { db->execute(insert, QVariantList{price18 + u'0'} + extra); }),
                      dao::err::TooLong) << column;
        }
        db->close();
    }
}

// The step that gives the printed jobs' marks a table, on a file of the step before with print
// history, while other programs have the file open: one reading the history (a statement of its own
// kept open), one of the version before (whose steps end before it), one holding the write lock. The
// upgrade waits for that lock, then fails with the file as it was, and runs once it is free: the
// table is there and empty, every row kept; the reader reads on and sees the table; the program of
// the version before leaves the upgraded file as it is; and a file that has the table already keeps it.
TEST(DbUpgrade, thePrintedJobsStepMeetsOtherProgramsOnTheFileAndKeepsEveryRow)
{
    nalotest::TempDatabase copy;
    dao::DatabasePtr db = dao::Database::open(copy.path());
    const auto &all = dbupgrade::steps();
    const auto step = std::find_if(all.begin(), all.end(), [](const dbupgrade::Step &s) { return s.number == 100; });
    ASSERT_NE(step, all.end());
    const std::vector<dbupgrade::Step> before(all.begin(), step);
    const auto hasTable = [](dao::Database &d) {
        return scalar(d, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'T_PrintedJob'")).toInt() == 1;
    };
    db->execute(QStringLiteral("DROP TABLE T_PrintedJob"));
    db->execute(QStringLiteral("PRAGMA user_version = %1").arg(before.back().number));
    db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('C1', 'One')"));
    db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00159) VALUES (1, 'K1'), (1, 'K2')"));
    db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) SELECT '2026-12-18 09:00:00', 1, IDData "
                               "FROM T_Delivery"));
    const QString rows = QStringLiteral("SELECT group_concat(PrintDate || PrintForm || IDData) FROM T_PrintedLog");
    const QString history = scalar(*db, rows).toString();

    dao::DatabasePtr reader = dao::Database::open(copy.path());
    dao::RecordsetPtr reading = reader->openRecordset(QStringLiteral("SELECT IDData FROM T_PrintedLog ORDER BY IDData"),
                                                      dao::RecordsetType::ForwardOnly);
    ASSERT_FALSE(reading->eof());
    dao::DatabasePtr writer = dao::Database::open(copy.path());
    writer->beginTrans();
    db->setBusyTimeout(50);
    const NlError locked = nalotest::errorOf([&] { dbupgrade::upgrade(*db); });
    EXPECT_EQ(locked.number(), dao::err::Locked) << locked.description().toStdString();
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(dbupgrade::schemaStep(*db), before.back().number);
    EXPECT_FALSE(hasTable(*db));
    writer->rollback();

    EXPECT_GE(dbupgrade::upgrade(*db), 1);
    EXPECT_EQ(dbupgrade::schemaStep(*db), lastStep());
    EXPECT_TRUE(hasTable(*db));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM T_PrintedJob")).toInt(), 0);
    EXPECT_EQ(scalar(*db, rows).toString(), history);
    // The reader reads on, and sees the new table.
    int read = 0;
    for (; !reading->eof(); reading->moveNext())
        ++read;
    reading->close();
    EXPECT_EQ(read, 2);
    EXPECT_TRUE(hasTable(*reader));
    reader->execute(QStringLiteral("INSERT INTO T_PrintedJob (Mark) VALUES ('0f0e0d0c-0b0a-4908-8706-050403020100')"));
    // The version before finds nothing to do; the step again (a file that has the table) keeps it.
    EXPECT_EQ(dbupgrade::upgrade(*writer, before), 0);
    writer->execute(QStringLiteral("PRAGMA user_version = %1").arg(before.back().number));
    EXPECT_EQ(dbupgrade::upgrade(*db, {*step}), 1);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Mark FROM T_PrintedJob")).toString(),
              QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100"));
    EXPECT_EQ(scalar(*db, rows).toString(), history);
    reader->close();
    writer->close();
    db->close();
}

}  // namespace
