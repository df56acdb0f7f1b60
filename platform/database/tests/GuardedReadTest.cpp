// A guarded read (text from outside): it reads only the tables and calls only the functions it is
// given, whatever the text, and the connection writes nothing while it runs; the file is left byte
// for byte as it was.
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dao;

namespace {

const char *kSchema = R"sql(
CREATE TABLE T_Item(IDItem INTEGER PRIMARY KEY AUTOINCREMENT, Code TEXT, Qty INTEGER);
CREATE TABLE T_Secret(IDSecret INTEGER PRIMARY KEY, Word TEXT);
CREATE VIEW qItems AS SELECT Code, Qty FROM T_Item;
INSERT INTO T_Item(Code, Qty) VALUES ('A', 1), ('B', 2), ('C', 3);
INSERT INTO T_Secret VALUES (1, 'hidden');
)sql";

class GuardedRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("guard.MDB"));
        db = Database::create(path);
        db->executeScript(QString::fromUtf8(kSchema));
        db->close();
        db = Database::open(path);
        rights.tables = {QStringLiteral("T_Item"), QStringLiteral("qItems")};
        rights.functions = {QStringLiteral("count"), QStringLiteral("length"), QStringLiteral("upper")};
    }

    QStringList codes(const QString &sql)
    {
        QStringList out;
        for (auto rs = db->openGuarded(sql, {}, rights); !rs->eof(); rs->moveNext())
            out << rs->field(0).toString();
        return out;
    }

    // The file as another connection sees it: its schema, and its bytes (and its log's).
    QString schemaSeenByAnother()
    {
        DatabasePtr other = Database::open(path, true);
        QString text;
        for (auto rs = other->openRecordset(QStringLiteral("SELECT type, name, sql FROM sqlite_schema ORDER BY name"),
                                            RecordsetType::ForwardOnly);
             !rs->eof(); rs->moveNext())
            text += rs->field(0).toString() + u' ' + rs->field(1).toString() + u' ' + rs->field(2).toString() + u'\n';
        return text;
    }
    QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    nalotest::TempDir dir;
    QString path;
    DatabasePtr db;
    ReadingRights rights;
};

TEST_F(GuardedRead, readsItsTablesAndViewsAndNothingElseAndLeavesTheFileAsItWas)
{
    db->flush();
    const QString schema = schemaSeenByAnother();
    const QByteArray file = bytes(path), log = bytes(path + QStringLiteral("-wal"));

    // What the rights allow reads, through a table, a view and a subquery over them.
    EXPECT_EQ(codes(QStringLiteral("SELECT Code FROM T_Item WHERE (SELECT count(*) FROM qItems) = 3 ORDER BY Code")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    struct Case {
        QString sql;
        qint32 number;   // 0: refused with any number
        QString named;   // in the description
    };
    const QString select = QStringLiteral("SELECT Code FROM T_Item WHERE ");
    std::vector<Case> cases = {
        {select + QStringLiteral("(SELECT count(*) FROM pragma_optimize) >= 0"), err::NoReadPermission, QStringLiteral("'pragma_optimize'")},
        {select + QStringLiteral("IDItem IN pragma_optimize"), err::NoReadPermission, QStringLiteral("'pragma_optimize'")},
        {select + QStringLiteral("Code IN (SELECT name FROM pragma_table_info('T_Secret'))"), err::NoReadPermission,
         QStringLiteral("'pragma_table_info'")},
        {select + QStringLiteral("(SELECT count(*) FROM sqlite_master) > 0"), err::NoReadPermission, QStringLiteral("'sqlite_master'")},
        {select + QStringLiteral("(SELECT count(*) FROM sqlite_schema) > 0"), err::NoReadPermission, QStringLiteral("'sqlite_schema'")},
        {select + QStringLiteral("(SELECT count(*) FROM T_Secret) > 0"), err::NoReadPermission, QStringLiteral("'T_Secret'")},
        {select + QStringLiteral("Code IN (SELECT Word FROM T_Secret)"), err::NoReadPermission, QStringLiteral("'T_Secret'")},
        {select + QStringLiteral("load_extension('evil') IS NULL"), err::NoPermission, QStringLiteral("'load_extension' function")},
        {select + QStringLiteral("'{}' -> '$' IS NULL"), err::NoPermission, QStringLiteral("'->' function")},
        {select + QStringLiteral("length(randomblob(10)) > 0"), err::NoPermission, QStringLiteral("'randomblob' function")},
        {select + QStringLiteral("IDItem IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r LIMIT 3) SELECT x FROM r)"),
         err::NoPermission, QStringLiteral("'WITH RECURSIVE' statement")},
        // Anything but a SELECT is no guarded read at all.
        {QStringLiteral("PRAGMA optimize"), err::Syntax, QString()},
        {QStringLiteral("DELETE FROM T_Item"), err::Syntax, QString()},
        {QStringLiteral("UPDATE sqlite_master SET sql = ''"), err::Syntax, QString()},
        {QStringLiteral("WITH x AS (SELECT 1) DELETE FROM T_Item"), err::Syntax, QString()},
        {QStringLiteral("SELECT Code FROM T_Item WHERE Code IN (SELECT Word FROM T_Secret) UNION SELECT 1"), err::NoReadPermission,
         QStringLiteral("'T_Secret'")},
        {QStringLiteral("SELECT Code FROM T_Item; DELETE FROM T_Item"), 0, QString()},
        {QStringLiteral("ATTACH DATABASE 'other.db' AS other"), err::Syntax, QString()},
        {QStringLiteral("T_Secret"), err::Syntax, QString()},   // a name would open the table unguarded
    };
    // Every pragma the engine has, as a table-valued function: refused (or unknown as a table).
    {
        auto names = db->openRecordset(QStringLiteral("SELECT name FROM pragma_pragma_list ORDER BY name"), RecordsetType::Snapshot);
        ASSERT_GT(names->recordCount(), 50);
        for (; !names->eof(); names->moveNext())
            cases.push_back({select + QStringLiteral("(SELECT count(*) FROM pragma_%1) >= 0").arg(names->field(0).toString()), 0,
                             QString()});
    }
    for (const Case &c : cases) {
        const std::string what = c.sql.toStdString();
        try {
            auto rs = db->openGuarded(c.sql, {}, rights);
            ADD_FAILURE() << what << " was not refused";
        } catch (const NlError &e) {
            if (c.number != 0)
                EXPECT_EQ(e.number(), c.number) << what << ": " << e.description().toStdString();
            else
                EXPECT_TRUE(e.number() == err::NoReadPermission || e.number() == err::NoPermission
                            || e.number() == err::TableNotFound || e.number() == err::Syntax || e.number() == 3142)
                    << what << ": " << e.number() << " " << e.description().toStdString();
            EXPECT_TRUE(c.named.isEmpty() || e.description().contains(c.named)) << what << ": " << e.description().toStdString();
        }
    }

    // Nothing reached the file: the same schema, no statistics, the same bytes in the file and its log.
    EXPECT_EQ(schemaSeenByAnother(), schema);
    EXPECT_FALSE(db->hasTable(QStringLiteral("sqlite_stat1")));
    EXPECT_EQ(bytes(path), file);
    EXPECT_EQ(bytes(path + QStringLiteral("-wal")), log);
    // And the connection writes again.
    EXPECT_EQ(db->execute(QStringLiteral("UPDATE T_Item SET Qty = Qty + 1")), 3);
}

TEST_F(GuardedRead, theConnectionWritesNothingWhileTheReadRunsAndAgainAfterIt)
{
    // Work run from the statement's progress check (as the list's window keeps itself painted) is
    // not held to the rights, but cannot write either, inside a transaction or not.
    for (const bool inTransaction : {false, true}) {
        if (inTransaction)
            db->beginTrans();
        std::optional<qint32> writeError;
        db->setProgressHandler([&] {
            if (!writeError) {
                try {
                    db->execute(QStringLiteral("INSERT INTO T_Item(Code, Qty) VALUES ('X', 9)"));
                    writeError = 0;
                } catch (const NlError &e) {
                    writeError = e.number();
                }
            }
            return false;
        });
        const QString slow = QStringLiteral(
            "SELECT count(*) FROM T_Item a, T_Item b, T_Item c, T_Item d, T_Item e, T_Item f, T_Item g, T_Item h");
        const qint64 items = db->firstRow(QStringLiteral("SELECT count(*) FROM T_Item"))->at(0).toLongLong();
        auto rs = db->openGuarded(slow, {}, rights);
        EXPECT_EQ(rs->field(0).toLongLong(), items * items * items * items * items * items * items * items) << inTransaction;
        rs->moveNext();
        EXPECT_TRUE(rs->eof());
        db->setProgressHandler({});
        ASSERT_TRUE(writeError.has_value()) << inTransaction;
        EXPECT_EQ(*writeError, err::ReadOnly) << inTransaction;
        EXPECT_EQ(db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Item WHERE Code = 'X'"), RecordsetType::Snapshot)
                      ->field(0).toLongLong(), 0) << inTransaction;

        // The read has ended: the connection writes again, also when a read is closed before its end
        // or fails.
        db->openGuarded(QStringLiteral("SELECT Code FROM T_Item"), {}, rights)->close();
        EXPECT_THROW(db->openGuarded(QStringLiteral("SELECT Word FROM T_Secret"), {}, rights), NlError);
        EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO T_Item(Code, Qty) VALUES ('Y', 1)")), 1) << inTransaction;
        if (inTransaction)
            db->commitTrans();
    }
    EXPECT_EQ(db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Item WHERE Code = 'Y'"), RecordsetType::Snapshot)
                  ->field(0).toLongLong(), 2);
}

}  // namespace
