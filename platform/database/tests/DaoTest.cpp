#include "platform/files/ClerkFile.h"
#include "platform/database/Dao.h"
#include "testing/LoopDisk.h"
#include "testing/NaloTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QScopeGuard>
#include <sqlite3.h>
#include <atomic>
#include <gtest/gtest.h>

#include <functional>

using namespace dao;
using namespace clerkfile;

namespace {

const char *kSchema = R"sql(
CREATE TABLE T_Item(
  IDItem   INTEGER PRIMARY KEY AUTOINCREMENT,
  Code     VARCHAR(10) NOT NULL COLLATE NOCASE CHECK(length(Code) <= 10),
  Name     VARCHAR(20) CHECK(length(Name) <= 20),
  Price    CURRENCY,
  Weight   DECIMAL(9,3),
  Active   YESNO NOT NULL DEFAULT 0,
  Received DATETIME,
  Qty      INTEGER CHECK(Qty >= 0),
  Note     TEXT,
  UNIQUE(Code));
CREATE INDEX ixItemName ON T_Item(Name, Code);
CREATE TABLE T_Line(
  IDLine INTEGER PRIMARY KEY AUTOINCREMENT,
  IDItem INTEGER NOT NULL REFERENCES T_Item(IDItem),
  Qty    INTEGER);
CREATE TABLE MSysQueries(Name VARCHAR(64) PRIMARY KEY COLLATE NOCASE, SQL TEXT NOT NULL);
INSERT INTO MSysQueries VALUES('qItemByCode',
  'SELECT IDItem, Code, Qty FROM T_Item WHERE Code = :pCode AND Qty >= :pMinQty ORDER BY IDItem');
INSERT INTO MSysQueries VALUES('qActiveItems', 'SELECT Code, Name FROM T_Item WHERE Active <> 0 ORDER BY Code');
CREATE VIEW qActiveItems AS SELECT Code, Name FROM T_Item WHERE Active <> 0 ORDER BY Code;
)sql";

class DaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("test.MDB"));
        db = Database::create(path);
        db->executeScript(QString::fromUtf8(kSchema));
    }

    void addItem(const QString &code, const QString &name, qint64 qty = 1, bool active = false)
    {
        db->execute(QStringLiteral("INSERT INTO T_Item(Code, Name, Qty, Active) VALUES (?, ?, ?, ?)"),
                    {code, name, qty, active});
    }

    qint64 count(const QString &where = QStringLiteral("1"))
    {
        auto rs = db->openRecordset(QStringLiteral("SELECT count(*) AS n FROM T_Item WHERE ") + where,
                                    RecordsetType::Snapshot);
        return rs->field(0).toLongLong();
    }

    QStringList codes(DatabasePtr conn)
    {
        QStringList out;
        auto rs = conn->openRecordset(QStringLiteral("SELECT Code FROM T_Item ORDER BY IDItem"), RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            out << rs->field(QStringLiteral("code")).toString();
        return out;
    }

    nalotest::TempDir dir;
    QString path;
    DatabasePtr db;
};

using nalotest::errorNumberOf;

TEST_F(DaoTest, nestedTransactions_innerRollbackKeepsOuterWork)
{
    std::vector<int> rolledBackFrom;
    const int id = db->addRollbackListener([&](int depth) { rolledBackFrom.push_back(depth); });
    int outerCommits = 0;
    const int commitId = db->addCommitListener([&] { ++outerCommits; });

    db->beginTrans();
    addItem(QStringLiteral("A"), QStringLiteral("outer before"));
    db->beginTrans();
    addItem(QStringLiteral("B"), QStringLiteral("inner, rolled back"));
    db->beginTrans();
    addItem(QStringLiteral("C"), QStringLiteral("innermost"));
    db->commitTrans();
    EXPECT_EQ(db->transactionDepth(), 2);
    EXPECT_EQ(outerCommits, 0);   // an inner commit can still be undone
    db->rollback();
    EXPECT_EQ(db->transactionDepth(), 1);
    addItem(QStringLiteral("D"), QStringLiteral("outer after"));
    db->commitTrans();
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(outerCommits, 1);
    db->removeCommitListener(commitId);
    EXPECT_EQ(codes(db), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));

    // An outer rollback takes inner committed work with it.
    db->beginTrans();
    addItem(QStringLiteral("E"), QString());
    db->beginTrans();
    addItem(QStringLiteral("F"), QString());
    db->commitTrans();
    db->rollback();
    EXPECT_EQ(codes(db), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
    EXPECT_EQ(rolledBackFrom, (std::vector<int>{2, 1}));

    // A failing statement inside a transaction leaves the transaction usable for a rollback.
    db->removeRollbackListener(id);
    db->beginTrans();
    addItem(QStringLiteral("G"), QString());
    EXPECT_EQ(errorNumberOf([&] { addItem(QStringLiteral("a"), QString()); }), err::DuplicateKey);
    db->rollback();
    EXPECT_EQ(codes(db), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
    EXPECT_EQ(rolledBackFrom.size(), 2u);
}

TEST_F(DaoTest, autoNumber_readBeforeUpdateIsStored_andNeverReused)
{
    auto rs = db->openRecordset(QStringLiteral("T_Item"), RecordsetType::Dynaset);
    std::vector<qint64> ids;
    for (const char *code : {"K1", "K2", "K3"}) {
        rs->addNew();
        const qint64 id = rs->field(QStringLiteral("IDItem")).toLongLong();
        rs->setField(QStringLiteral("Code"), QString::fromLatin1(code));
        rs->update();
        ids.push_back(id);
        auto check = db->openRecordset(QStringLiteral("SELECT Code FROM T_Item WHERE IDItem = ?"),
                                       RecordsetType::Snapshot, {id});
        ASSERT_FALSE(check->eof());
        EXPECT_EQ(check->field(0).toString(), QString::fromLatin1(code));
        EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QString::fromLatin1(code));   // the added row is current
    }
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3}));

    // The highest row deleted, and an addition cancelled: neither number comes back.
    db->execute(QStringLiteral("DELETE FROM T_Item WHERE IDItem = 3"));
    rs->addNew();
    EXPECT_EQ(rs->field(QStringLiteral("IDItem")).toLongLong(), 4);
    rs->cancelUpdate();
    rs->addNew();
    EXPECT_EQ(rs->field(QStringLiteral("IDItem")).toLongLong(), 5);
    rs->setField(QStringLiteral("Code"), QStringLiteral("K5"));
    rs->update();
    db->execute(QStringLiteral("INSERT INTO T_Item(Code) VALUES ('K6')"));
    EXPECT_EQ(db->lastInsertId(), 6);

    // Another connection adding at the same time gets a number of its own.
    auto other = Database::open(path);
    auto rs2 = other->openRecordset(QStringLiteral("SELECT IDItem, Code FROM T_Item"), RecordsetType::Dynaset);
    rs->addNew();
    rs2->addNew();
    const qint64 mine = rs->field(QStringLiteral("IDItem")).toLongLong();
    const qint64 theirs = rs2->field(QStringLiteral("IDItem")).toLongLong();
    EXPECT_NE(mine, theirs);
    rs2->setField(QStringLiteral("Code"), QStringLiteral("O1"));
    rs2->update();
    rs->setField(QStringLiteral("Code"), QStringLiteral("M1"));
    rs->update();
    EXPECT_EQ(count(QStringLiteral("IDItem = %1 AND Code = 'M1'").arg(mine)), 1);
    EXPECT_EQ(count(QStringLiteral("IDItem = %1 AND Code = 'O1'").arg(theirs)), 1);
}

TEST_F(DaoTest, sqliteFailuresCarryTheNumbersCallersTestFor)
{
    addItem(QStringLiteral("X1"), QStringLiteral("first"));
    struct Case {
        const char *what;
        std::function<void()> run;
        qint32 number;
    };
    const std::vector<Case> cases = {
        {"text too long", [&] { addItem(QStringLiteral("X2"), QString(21, QLatin1Char('n'))); }, err::TooLong},
        {"too long code", [&] { addItem(QStringLiteral("ABCDEFGHIJK"), QString()); }, err::TooLong},
        {"duplicate, other case", [&] { addItem(QStringLiteral("x1"), QString()); }, err::DuplicateKey},
        {"duplicate primary key",
         [&] { db->execute(QStringLiteral("INSERT INTO T_Item(IDItem, Code) VALUES (1, 'Z')")); }, err::DuplicateKey},
        {"required field Null",
         [&] { db->execute(QStringLiteral("INSERT INTO T_Item(Code) VALUES (?)"), {QVariant()}); },
         err::NullNotAllowed},
        {"other validation rule", [&] { addItem(QStringLiteral("X3"), QString(), -1); }, 3317},
        {"related record required",
         [&] { db->execute(QStringLiteral("INSERT INTO T_Line(IDItem, Qty) VALUES (?, 1)"), {999}); },
         err::RelatedRecordRequired},
        {"unknown table", [&] { db->execute(QStringLiteral("DELETE FROM T_Nothing")); }, err::TableNotFound},
        {"unknown recordset source",
         [&] { db->openRecordset(QStringLiteral("T_Nothing"), RecordsetType::Snapshot); }, err::TableNotFound},
        {"syntax error", [&] { db->execute(QStringLiteral("SELEKT * FROM T_Item")); }, err::Syntax},
        {"too few parameters",
         [&] { db->execute(QStringLiteral("UPDATE T_Item SET Name = ? WHERE Code = ?"), {QStringLiteral("n")}); },
         err::TooFewParameters},
        {"named parameter missing",
         [&] { db->execute(QStringLiteral("UPDATE T_Item SET Name = :n WHERE Code = :c"),
                           QVariantMap{{QStringLiteral("n"), 1}}); },
         err::TooFewParameters},
        {"commit without begin", [&] { db->commitTrans(); }, err::NoTransaction},
        {"rollback without begin", [&] { db->rollback(); }, err::NoTransaction},
    };
    for (const auto &c : cases) {
        const NlError e = nalotest::errorOf(c.run);
        EXPECT_EQ(e.number(), c.number) << c.what;
        EXPECT_EQ(e.source(), QStringLiteral("DAO.Database")) << c.what;
    }
    EXPECT_EQ(codes(db), QStringList{QStringLiteral("X1")});

    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Item"), RecordsetType::Dynaset);
    auto snap = db->openRecordset(QStringLiteral("T_Item"), RecordsetType::Snapshot);
    const std::vector<Case> recordsetCases = {
        {"unknown field", [&] { rs->field(QStringLiteral("NoSuchField")); }, err::ItemNotFound},
        {"update without edit", [&] { rs->update(); }, err::UpdateWithoutEdit},
        {"set without edit", [&] { rs->setField(QStringLiteral("Name"), QStringLiteral("x")); }, err::UpdateWithoutEdit},
        {"snapshot is read-only", [&] { snap->edit(); }, 3027},
        {"not a number", [&] { rs->edit(); rs->setField(QStringLiteral("Qty"), QStringLiteral("many")); },
         err::TypeMismatch},
        {"past the end", [&] { rs->cancelUpdate(); rs->moveNext(); rs->field(QStringLiteral("Code")); },
         err::NoCurrentRecord},
    };
    for (const auto &c : recordsetCases) {
        const NlError e = nalotest::errorOf(c.run);
        EXPECT_EQ(e.number(), c.number) << c.what;
        EXPECT_EQ(e.source(), QStringLiteral("DAO.Recordset")) << c.what;
    }
}

TEST_F(DaoTest, faultsOfTheDataAndTheFileAreToldInTheSystemsWordsNamingTheColumn)
{
    addItem(QStringLiteral("X1"), QStringLiteral("first"));
    auto holder = Database::open(path);
    const struct {
        const char *what;
        std::function<void()> run;
        const char *description;   // nullptr: SQLite's own message, as it was
    } cases[] = {
        {"text too long", [&] { addItem(QStringLiteral("X2"), QString(21, QLatin1Char('n'))); },
         "ﾌｨｰﾙﾄﾞの値が長すぎます : Name"},
        {"duplicate", [&] { addItem(QStringLiteral("x1"), QString()); },
         "同じ値のﾚｺｰﾄﾞが既にあるため保存できません : T_Item.Code"},
        {"required field Null", [&] { db->execute(QStringLiteral("INSERT INTO T_Item(Code) VALUES (?)"), {QVariant()}); },
         "ﾌｨｰﾙﾄﾞに値が入力されていません : T_Item.Code"},
        {"related record required",
         [&] { db->execute(QStringLiteral("INSERT INTO T_Line(IDItem, Qty) VALUES (?, 1)"), {999}); },
         "関連するﾚｺｰﾄﾞがないため保存できません"},
        {"locked", [&] {
             holder->beginTrans();
             holder->execute(QStringLiteral("UPDATE T_Item SET Name = 'holder'"));
             db->setBusyTimeout(50);
             const auto release = qScopeGuard([&] { holder->rollback(); });
             db->execute(QStringLiteral("UPDATE T_Item SET Name = 'mine'"));
         },
         "ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です"},
        {"syntax error", [&] { db->execute(QStringLiteral("SELEKT * FROM T_Item")); }, nullptr},
    };
    for (const auto &c : cases) {
        const NlError e = nalotest::errorOf(c.run);
        if (c.description)
            EXPECT_EQ(e.description(), QString::fromUtf8(c.description)) << c.what;
        else
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("near \"SELEKT\": syntax error"))) << c.what;
    }
    EXPECT_EQ(codes(db), QStringList{QStringLiteral("X1")});
}

// What a caller sees of the stored dates: ordered and compared by the engine as time runs, read back
// as written (to the second). A year beyond 9999, which the program's own date functions never give,
// is kept as the text it was stored as and comes back as that text, not as a date.
TEST_F(DaoTest, storedDatesSortAsTimeRunsAndReadBackToTheSecond)
{
    const struct {
        const char *code;
        QVariant written;
        QDateTime read;
    } rows[] = {
        {"Y2024b", QDateTime(QDate(2024, 2, 29), QTime(0, 0, 1)), QDateTime(QDate(2024, 2, 29), QTime(0, 0, 1))},
        {"Y9999", QDateTime(QDate(9999, 12, 31), QTime(12, 0)), QDateTime(QDate(9999, 12, 31), QTime(12, 0))},
        {"Y0001", QDateTime(QDate(1, 1, 1), QTime(9, 5, 7)), QDateTime(QDate(1, 1, 1), QTime(9, 5, 7))},
        {"Y2024a", QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"Y1999", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
        {"Y0999", QDateTime(QDate(999, 6, 1), QTime(0, 0)), QDateTime(QDate(999, 6, 1), QTime(0, 0))},
        {"None", QDateTime(), QDateTime()},
    };
    for (const auto &r : rows)
        db->execute(QStringLiteral("INSERT INTO T_Item(Code, Received) VALUES (?, ?)"), {QString::fromLatin1(r.code), r.written});

    const auto ordered = [&](const QString &where, const QVariantList &params) {
        QStringList codes;
        auto rs = db->openRecordset(QStringLiteral("SELECT Code, Received FROM T_Item WHERE ") + where
                                        + QStringLiteral(" ORDER BY Received, Code"),
                                    RecordsetType::Snapshot, params);
        for (; !rs->eof(); rs->moveNext()) {
            const QString code = rs->field(QStringLiteral("Code")).toString();
            for (const auto &r : rows)
                if (code == QLatin1String(r.code)) {
                    EXPECT_EQ(rs->field(QStringLiteral("Received")).toDateTime(), r.read) << r.code;
                    EXPECT_EQ(rs->field(QStringLiteral("Received")).isNull(), r.read.isNull()) << r.code;
                }
            codes << code;
        }
        return codes.join(QLatin1Char(' '));
    };
    EXPECT_EQ(ordered(QStringLiteral("1"), {}), QStringLiteral("None Y0001 Y0999 Y1999 Y2024a Y2024b Y9999"));
    EXPECT_EQ(ordered(QStringLiteral("Received >= ?"), {QDate(2024, 2, 29)}), QStringLiteral("Y2024a Y2024b Y9999"));
    EXPECT_EQ(ordered(QStringLiteral("Received < ?"), {QDateTime(QDate(2000, 1, 1), QTime(0, 0))}),
              QStringLiteral("Y0001 Y0999 Y1999"));

    db->execute(QStringLiteral("INSERT INTO T_Item(Code, Received) VALUES ('Y10000', ?)"),
                {QDateTime(QDate(10000, 1, 2), QTime(1, 2, 3))});
    auto rs = db->openRecordset(QStringLiteral("SELECT Received FROM T_Item WHERE Code = 'Y10000'"), RecordsetType::Snapshot);
    const QVariant far = rs->field(0);
    EXPECT_EQ(far.typeId(), QMetaType::QString);
    EXPECT_EQ(far.toString(), QStringLiteral("10000-01-02 01:02:03"));
}

TEST_F(DaoTest, exactNumbersAndDatesReadBackAsWritten)
{
    const Decimal price = *Decimal::parse(QStringLiteral("1234567.8901"));
    const Decimal weight = *Decimal::parse(QStringLiteral("-2.675"));
    const QDateTime received(QDate(2024, 2, 29), QTime(23, 59, 58));
    db->execute(QStringLiteral("INSERT INTO T_Item(Code, Price, Weight, Received, Active) VALUES ('P1', ?, ?, ?, ?)"),
                {QVariant::fromValue(price), QVariant::fromValue(weight), received, true});

    // Written through a recordset: a date alone, and values with more places than the column keeps.
    auto rs = db->openRecordset(QStringLiteral("T_Item"), RecordsetType::Dynaset);
    rs->addNew();
    rs->setField(QStringLiteral("Code"), QStringLiteral("P2"));
    rs->setField(QStringLiteral("Price"), QVariant::fromValue(*Decimal::parse(QStringLiteral("0.12345"))));
    rs->setField(QStringLiteral("Weight"), QStringLiteral("100.0005"));
    rs->setField(QStringLiteral("Received"), QDate(2019, 5, 1));
    rs->update();

    struct Row {
        const char *code;
        const char *price;
        const char *weight;
        QDateTime received;
        bool active;
    };
    const std::vector<Row> expected = {
        {"P1", "1234567.8901", "-2.675", received, true},
        {"P2", "0.1234", "100.000", QDateTime(QDate(2019, 5, 1), QTime(0, 0)), false},   // half to even
    };
    for (const auto &e : expected) {
        auto r = db->openRecordset(QStringLiteral("SELECT * FROM T_Item WHERE Code = ?"), RecordsetType::Snapshot,
                                   {QString::fromLatin1(e.code)});
        ASSERT_FALSE(r->eof()) << e.code;
        const QVariant p = r->field(QStringLiteral("Price"));
        const QVariant w = r->field(QStringLiteral("Weight"));
        ASSERT_EQ(p.userType(), qMetaTypeId<Decimal>()) << e.code;
        ASSERT_EQ(w.userType(), qMetaTypeId<Decimal>()) << e.code;
        EXPECT_EQ(p.value<Decimal>(), *Decimal::parse(QString::fromLatin1(e.price))) << e.code;
        EXPECT_EQ(w.value<Decimal>(), *Decimal::parse(QString::fromLatin1(e.weight))) << e.code;
        EXPECT_EQ(r->field(QStringLiteral("Received")).toDateTime(), e.received) << e.code;
        EXPECT_EQ(r->field(QStringLiteral("Active")).typeId(), QMetaType::Bool) << e.code;
        EXPECT_EQ(r->field(QStringLiteral("Active")).toBool(), e.active) << e.code;
        EXPECT_EQ(r->fieldType(r->fieldIndex(QStringLiteral("weight"))), QStringLiteral("DECIMAL(9,3)"));
        EXPECT_EQ(r->fieldSize(r->fieldIndex(QStringLiteral("Name"))), 20);
    }
    // Stored forms other programs and SQL rely on: -1 for Yes, the date text, an exact number.
    auto raw = db->openRecordset(QStringLiteral("SELECT Active + 0, Received || '', Price * 2 = 2469135.7802 "
                                                "FROM T_Item WHERE Code = 'P1'"),
                                 RecordsetType::Snapshot);
    EXPECT_EQ(raw->field(0).toLongLong(), -1);
    EXPECT_EQ(raw->field(1).toString(), QStringLiteral("2024-02-29 23:59:58"));
    EXPECT_EQ(raw->field(2).toLongLong(), 1);
    // Rounding on read is half to even at the column's places.
    db->execute(QStringLiteral("UPDATE T_Item SET Price = 1.23455, Weight = 1.0025 WHERE Code = 'P2'"));
    auto r = db->openRecordset(QStringLiteral("SELECT Price, Weight FROM T_Item WHERE Code = 'P2'"), RecordsetType::Snapshot);
    EXPECT_EQ(r->field(0).value<Decimal>(), *Decimal::parse(QStringLiteral("1.2346")));
    EXPECT_EQ(r->field(1).value<Decimal>(), *Decimal::parse(QStringLiteral("1.002")));
}

TEST_F(DaoTest, boundParametersCarryQuotesAndWildcardsUnchanged)
{
    const QStringList names = {QStringLiteral("O'Brien"),  QStringLiteral("100%"),      QStringLiteral("a_b"),
                               QStringLiteral("\"q\""),    QStringLiteral("x'); DROP"), QStringLiteral("[pCode]"),
                               QStringLiteral("ｶﾞｶﾞ漢字"), QStringLiteral("")};
    addItem(QStringLiteral("DECOY1"), QStringLiteral("100x"));
    addItem(QStringLiteral("DECOY2"), QStringLiteral("axb"));
    for (int i = 0; i < names.size(); ++i)
        addItem(QStringLiteral("N%1").arg(i), names[i]);
    for (int i = 0; i < names.size(); ++i) {
        auto rs = db->openRecordset(QStringLiteral("SELECT Code, Name FROM T_Item WHERE Name = :name"),
                                    RecordsetType::Snapshot, QVariantMap{{QStringLiteral("name"), names[i]}});
        ASSERT_EQ(rs->recordCount(), 1) << names[i].toStdString();
        EXPECT_EQ(rs->field(QStringLiteral("Name")).toString(), names[i]);
        EXPECT_EQ(rs->field(QStringLiteral("Name")).isNull(), false);   // empty text is not Null
        EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QStringLiteral("N%1").arg(i));
    }
    EXPECT_EQ(count(), names.size() + 2);
    auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM T_Item WHERE Name LIKE ?"), RecordsetType::Snapshot,
                                {QStringLiteral("O'B%")});
    EXPECT_EQ(rs->field(0).toLongLong(), 1);
}

TEST_F(DaoTest, openingWhatIsNotADatabaseFails)
{
    const QString text = dir.file(QStringLiteral("text.MDB"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Standard Jet DB? no, just text that is long enough to be a page header....").repeated(100));
    }
    const QString empty = dir.file(QStringLiteral("empty.MDB"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString file;
        qint32 number;
    };
    for (const auto &c : {Case{text, err::NotADatabase}, Case{empty, err::NotADatabase},
                          Case{dir.file(QStringLiteral("missing.MDB")), err::FileNotFound}}) {
        EXPECT_EQ(errorNumberOf([&] { Database::open(c.file); }), c.number) << c.file.toStdString();
        try {
            Database::open(c.file);
        } catch (const NlError &e) {
            EXPECT_TRUE(e.description().endsWith(QStringLiteral("\r\n\r\n") + c.file)) << e.description().toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("missing.MDB"))));   // open never creates
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_NE(errorNumberOf([&] { Database::create(path); }), 0);                  // create refuses an existing file
}

TEST_F(DaoTest, aFolderThatCannotBeWrittenIsNamedInTheOpenError)
{
    nalotest::TempDir outer;
    const QString folder = outer.file(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Nalo5.MDB");
    ASSERT_TRUE(QFile::copy(path, file));
    ASSERT_EQ(::chmod(QFile::encodeName(outer.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
        try {
            Database::open(file);
            return QStringLiteral("opened");
        } catch (const NlError &e) {
            return QString::number(e.number()) + u'|' + e.description();
        }
    });
    EXPECT_EQ(shown, QStringLiteral("3051|ﾃﾞｰﾀﾍﾞｰｽ ﾌｫﾙﾀﾞ に書き込めないため、ﾃﾞｰﾀﾍﾞｰｽ を開けません\r\n\r\n") + file
                         + QStringLiteral("\r\nﾌｫﾙﾀﾞ : ") + folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST_F(DaoTest, lockedDatabaseFailsWith3260AndKeepsData)
{
    addItem(QStringLiteral("L1"), QStringLiteral("before"));
    auto holder = Database::open(path);
    holder->beginTrans();
    holder->execute(QStringLiteral("UPDATE T_Item SET Name = 'holder' WHERE Code = 'L1'"));

    db->setBusyTimeout(50);
    EXPECT_EQ(errorNumberOf([&] { db->execute(QStringLiteral("UPDATE T_Item SET Name = 'mine' WHERE Code = 'L1'")); }),
              err::Locked);
    EXPECT_EQ(errorNumberOf([&] { db->beginTrans(); }), err::Locked);
    EXPECT_EQ(db->transactionDepth(), 0);
    auto rs = db->openRecordset(QStringLiteral("T_Item"), RecordsetType::Dynaset);
    EXPECT_EQ(errorNumberOf([&] { rs->addNew(); }), err::Locked);   // the new number cannot be reserved either
    // Readers still see the last committed state.
    EXPECT_EQ(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("before"));

    holder->rollback();
    auto after = db->openRecordset(QStringLiteral("SELECT Name FROM T_Item WHERE Code = 'L1'"), RecordsetType::Snapshot);
    EXPECT_EQ(after->field(0).toString(), QStringLiteral("before"));
    EXPECT_EQ(db->execute(QStringLiteral("UPDATE T_Item SET Name = 'mine' WHERE Code = 'L1'")), 1);
}

TEST_F(DaoTest, tableRecordsetSeeksOnIndex)
{
    addItem(QStringLiteral("C3"), QStringLiteral("beta"));
    addItem(QStringLiteral("C1"), QStringLiteral("delta"));
    addItem(QStringLiteral("C2"), QStringLiteral("alpha"));
    addItem(QStringLiteral("C4"), QStringLiteral("beta"));
    auto rs = db->openRecordset(QStringLiteral("T_Item"), RecordsetType::Table);
    EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QStringLiteral("C3"));   // primary key order

    rs->setIndex(QStringLiteral("ixItemName"));
    QStringList order;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        order << rs->field(QStringLiteral("Code")).toString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C4"), QStringLiteral("C1")}));

    struct Case {
        const char *op;
        QVariantList keys;
        const char *code;   // nullptr: no match
    };
    const std::vector<Case> cases = {
        {"=", {QStringLiteral("beta")}, "C3"},                              // the first of equal keys
        {"=", {QStringLiteral("beta"), QStringLiteral("c4")}, "C4"},        // a code key compares without case
        {"=", {QStringLiteral("gamma")}, nullptr},
        {">=", {QStringLiteral("b")}, "C3"},
        {">", {QStringLiteral("beta")}, "C1"},
        {"<", {QStringLiteral("beta")}, "C2"},
        {"<=", {QStringLiteral("beta")}, "C4"},                              // the last of equal keys
        {"<", {QStringLiteral("alpha")}, nullptr},
        {">", {QStringLiteral("delta")}, nullptr},
    };
    for (const auto &c : cases) {
        rs->seek(QString::fromLatin1(c.op), c.keys);
        EXPECT_EQ(rs->noMatch(), c.code == nullptr) << c.op << c.keys.value(0).toString().toStdString();
        if (c.code)
            EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QString::fromLatin1(c.code)) << c.op;
        else
            EXPECT_EQ(errorNumberOf([&] { rs->field(QStringLiteral("Code")); }), err::NoCurrentRecord) << c.op;
    }

    // Finding by value over the rows read: texts without case, numbers across types.
    EXPECT_TRUE(rs->findFirst(QStringLiteral("code"), QStringLiteral("c4")));
    EXPECT_EQ(rs->absolutePosition(), 2);
    EXPECT_TRUE(rs->findFirst(QStringLiteral("IDItem"), QVariant::fromValue(Decimal(3))));
    EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QStringLiteral("C2"));
    EXPECT_FALSE(rs->findFirst(QStringLiteral("Code"), QStringLiteral("C9")));
    EXPECT_TRUE(rs->noMatch());

    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->seek(QStringLiteral("="), {2});
    ASSERT_FALSE(rs->noMatch());
    EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QStringLiteral("C1"));
    // Edit through the table recordset, then delete: the position stands on no row until a move.
    rs->edit();
    rs->setField(QStringLiteral("Name"), QStringLiteral("omega"));
    rs->update();
    EXPECT_EQ(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("omega"));
    rs->del();
    EXPECT_EQ(errorNumberOf([&] { rs->field(QStringLiteral("Code")); }), err::NoCurrentRecord);
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("Code")).toString(), QStringLiteral("C2"));
    EXPECT_EQ(count(QStringLiteral("Code = 'C1'")), 0);
    EXPECT_EQ(errorNumberOf([&] { rs->setIndex(QStringLiteral("ixNone")); }), 3800);
}

TEST_F(DaoTest, savedQueryTakesNamedParameters)
{
    addItem(QStringLiteral("S1"), QStringLiteral("one"), 5, true);
    addItem(QStringLiteral("S2"), QStringLiteral("two"), 1, true);
    addItem(QStringLiteral("S3"), QStringLiteral("three"), 9, false);

    auto q = db->queryDef(QStringLiteral("QITEMBYCODE"));
    EXPECT_EQ(q->parameterNames(), (QStringList{QStringLiteral("pCode"), QStringLiteral("pMinQty")}));
    q->setParameter(QStringLiteral("[pCode]"), QStringLiteral("s1"));
    EXPECT_EQ(errorNumberOf([&] { q->openRecordset(RecordsetType::Snapshot); }), err::TooFewParameters);
    EXPECT_EQ(errorNumberOf([&] { q->setParameter(QStringLiteral("pNope"), 1); }), err::ItemNotFound);

    struct Case {
        const char *name;
        qint64 minQty;
        int rows;
    };
    for (const auto &c : {Case{":pMinQty", 5, 1}, Case{"pMinQty", 6, 0}}) {
        q->setParameter(QString::fromLatin1(c.name), c.minQty);
        auto rs = q->openRecordset(RecordsetType::Snapshot);
        EXPECT_EQ(rs->recordCount(), c.rows) << c.minQty;
    }
    // By name through openRecordset, and updatable as a dynaset over one table.
    auto rs = db->openRecordset(QStringLiteral("qItemByCode"), RecordsetType::Dynaset,
                                QVariantMap{{QStringLiteral("pCode"), QStringLiteral("S3")},
                                            {QStringLiteral("[pMinQty]"), 0}});
    ASSERT_EQ(rs->recordCount(), 1);
    rs->edit();
    rs->setField(QStringLiteral("Qty"), 7);
    rs->update();
    EXPECT_EQ(count(QStringLiteral("Code = 'S3' AND Qty = 7")), 1);

    // A parameterless saved query is also a view other SQL reads from.
    EXPECT_TRUE(db->hasTable(QStringLiteral("qActiveItems")));
    auto v = db->openRecordset(QStringLiteral("SELECT count(*) FROM qActiveItems"), RecordsetType::Snapshot);
    EXPECT_EQ(v->field(0).toLongLong(), 2);
    auto viaName = db->openRecordset(QStringLiteral("qActiveItems"), RecordsetType::Snapshot);
    EXPECT_EQ(viaName->recordCount(), 2);
    EXPECT_EQ(errorNumberOf([&] { db->queryDef(QStringLiteral("qMissing")); }), err::ItemNotFound);
}

TEST_F(DaoTest, twoConnectionsSeeEachOthersCommits)
{
    auto other = Database::open(path);
    addItem(QStringLiteral("W1"), QStringLiteral("from first"));
    EXPECT_EQ(codes(other), QStringList{QStringLiteral("W1")});

    other->beginTrans();
    other->execute(QStringLiteral("UPDATE T_Item SET Name = 'from second' WHERE Code = 'W1'"));
    auto before = db->openRecordset(QStringLiteral("SELECT Name FROM T_Item"), RecordsetType::Snapshot);
    EXPECT_EQ(before->field(0).toString(), QStringLiteral("from first"));   // not yet committed
    other->commitTrans();
    auto after = db->openRecordset(QStringLiteral("SELECT Name FROM T_Item"), RecordsetType::Snapshot);
    EXPECT_EQ(after->field(0).toString(), QStringLiteral("from second"));

    other->flush();
    other->close();
    db->close();
    auto reopened = Database::open(path, true);
    EXPECT_EQ(codes(reopened), QStringList{QStringLiteral("W1")});
    EXPECT_NE(errorNumberOf([&] { reopened->execute(QStringLiteral("DELETE FROM T_Item")); }), 0);
}

// Rows added and edited one after the other with different columns set, through recordsets of
// different field orders: each write sets exactly its own columns.
TEST_F(DaoTest, writesWithDifferentColumnsSetEachTheirOwn)
{
    auto all = db->openRecordset(QStringLiteral("SELECT * FROM T_Item WHERE IDItem IS NULL"), RecordsetType::Dynaset);
    auto some = db->openRecordset(QStringLiteral("SELECT Qty, Name, Code FROM T_Item WHERE IDItem IS NULL"),
                                  RecordsetType::Dynaset);
    for (int i = 0; i < 3; ++i) {
        all->addNew();
        all->setField(QStringLiteral("Code"), QStringLiteral("A%1").arg(i));
        all->setField(QStringLiteral("Name"), QStringLiteral("all %1").arg(i));
        all->update();
        some->addNew();
        some->setField(QStringLiteral("code"), QStringLiteral("S%1").arg(i));
        some->setField(QStringLiteral("QTY"), 7 + i);
        some->update();
        EXPECT_TRUE(some->field(QStringLiteral("Name")).isNull());
        some->edit();
        some->setField(QStringLiteral("Name"), QStringLiteral("some %1").arg(i));
        some->update();
        all->edit();
        all->setField(QStringLiteral("Qty"), i);
        all->update();
    }
    QStringList rows;
    auto rs = db->openRecordset(QStringLiteral("SELECT Code, Name, Qty FROM T_Item ORDER BY IDItem"), RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext())
        rows << rs->field(0).toString() + u'/' + rs->field(1).toString() + u'/' + rs->field(2).toString();
    EXPECT_EQ(rows.join(u' '), QStringLiteral("A0/all 0/0 S0/some 0/7 A1/all 1/1 S1/some 1/8 A2/all 2/2 S2/some 2/9"));

    // Names that differ only in case find the first such field, whichever way they are written.
    auto twice = db->openRecordset(QStringLiteral("SELECT i.Code AS c, i.Name AS C, i.Qty FROM T_Item i ORDER BY i.IDItem"),
                                   RecordsetType::Snapshot);
    EXPECT_EQ(twice->fieldIndex(QStringLiteral("C")), 0);
    EXPECT_EQ(twice->fieldIndex(QStringLiteral("c")), 0);
    EXPECT_EQ(twice->field(QStringLiteral("C")).toString(), QStringLiteral("A0"));
    EXPECT_EQ(twice->fieldIndex(QStringLiteral("T_Item.Name")), 1);
    EXPECT_EQ(twice->fieldIndex(QStringLiteral("t_item.qty")), 2);
    EXPECT_EQ(twice->fieldIndex(QStringLiteral("Qty")), 2);
}

TEST_F(DaoTest, dynasetIsUpdatableOnlyOverOneTable)
{
    addItem(QStringLiteral("U1"), QStringLiteral("one"));
    db->execute(QStringLiteral("INSERT INTO T_Line(IDItem, Qty) VALUES (1, 3)"));
    struct Case {
        const char *sql;
        bool updatable;
    };
    const std::vector<Case> cases = {
        {"SELECT Code, Name FROM T_Item", true},                      // no key among the fields
        {"SELECT i.Name, i.Code FROM T_Item AS i WHERE i.Qty > 0", true},
        {"SELECT Code, Name || '!' AS Name FROM T_Item", false},      // an expression
        {"SELECT i.Code, l.Qty FROM T_Item i JOIN T_Line l ON l.IDItem = i.IDItem", false},
        {"SELECT DISTINCT Code, Name FROM T_Item", false},
    };
    for (const auto &c : cases) {
        auto rs = db->openRecordset(QString::fromLatin1(c.sql), RecordsetType::Dynaset);
        ASSERT_EQ(rs->recordCount(), 1) << c.sql;
        const qint32 e = errorNumberOf([&] {
            rs->edit();
            rs->setField(QStringLiteral("Name"), QStringLiteral("edited"));
            rs->update();
        });
        EXPECT_EQ(e, c.updatable ? 0 : 3027) << c.sql;
        EXPECT_EQ(count(QStringLiteral("Name = 'edited'")), c.updatable ? 1 : 0) << c.sql;
        db->execute(QStringLiteral("UPDATE T_Item SET Name = 'one'"));
    }
}

TEST_F(DaoTest, forwardOnlyVisitsEveryRowOnce)
{
    db->beginTrans();
    for (int i = 0; i < 1000; ++i)
        addItem(QStringLiteral("F%1").arg(i), QString(), i);
    db->commitTrans();
    auto rs = db->openRecordset(QStringLiteral("SELECT Qty FROM T_Item ORDER BY Qty"), RecordsetType::ForwardOnly);
    qint64 sum = 0, expected = 0;
    for (int i = 0; !rs->eof(); rs->moveNext(), ++i) {
        EXPECT_EQ(rs->field(0).toLongLong(), i);
        sum += rs->field(0).toLongLong();
        expected += i;
    }
    EXPECT_EQ(sum, expected);
    EXPECT_EQ(rs->recordCount(), 1000);
    EXPECT_EQ(errorNumberOf([&] { rs->moveFirst(); }), 3251);
    // The finished read holds nothing up: a full checkpoint completes.
    db->execute(QStringLiteral("DELETE FROM T_Item"));
    EXPECT_NO_THROW(db->flush());
}

}  // namespace

namespace {

// A recordset opened again after its table's columns changed shows the columns as they are now,
// whether this connection or another one changed them.
TEST_F(DaoTest, reopenedRecordsetSeesChangedColumns)
{
    addItem(QStringLiteral("A1"), QStringLiteral("one"));
    db->execute(QStringLiteral("INSERT INTO T_Line(IDItem, Qty) VALUES (1, 5)"));
    const QString sql = QStringLiteral("SELECT * FROM T_Line WHERE IDLine = ?");
    for (int pass = 0; pass < 2; ++pass) {
        auto rs = db->openRecordset(sql, RecordsetType::Dynaset, {1});
        EXPECT_EQ(rs->fieldCount(), 3);
        EXPECT_EQ(rs->fieldIndex(QStringLiteral("Qty")), 2);
    }
    db->execute(QStringLiteral("ALTER TABLE T_Line ADD COLUMN Note VARCHAR(5) CHECK(length(Note) <= 5)"));
    {
        auto rs = db->openRecordset(sql, RecordsetType::Dynaset, {1});
        ASSERT_EQ(rs->fieldCount(), 4);
        EXPECT_EQ(rs->fieldName(3), QStringLiteral("Note"));
        EXPECT_EQ(rs->fieldSize(3), 5);
        rs->edit();
        rs->setField(QStringLiteral("Note"), QStringLiteral("abc"));
        rs->update();
    }
    EXPECT_EQ(db->openRecordset(QStringLiteral("SELECT Note FROM T_Line"), RecordsetType::Snapshot)->field(0).toString(),
              QStringLiteral("abc"));

    auto other = Database::open(path);
    other->execute(QStringLiteral("ALTER TABLE T_Line ADD COLUMN Shelf INTEGER"));
    other->execute(QStringLiteral("UPDATE T_Line SET Shelf = 7"));
    auto rs = db->openRecordset(sql, RecordsetType::Dynaset, {1});
    ASSERT_EQ(rs->fieldCount(), 5);
    EXPECT_EQ(rs->fieldName(4), QStringLiteral("Shelf"));
    EXPECT_EQ(rs->field(QStringLiteral("Shelf")).toInt(), 7);
    EXPECT_EQ(rs->field(QStringLiteral("Note")).toString(), QStringLiteral("abc"));
}

}  // namespace

TEST_F(DaoTest, programFunctionsRunInStatementsAndTheirErrorsKeepTheirNumbers)
{
    addItem(QStringLiteral("A"), QStringLiteral("x"), 2);
    db->createFunction(QStringLiteral("Twice"), [](const QVariantList &a) -> QVariant {
        if (a.size() != 1)
            NlError::raiseRunTime(450, QStringLiteral("test"));
        if (a[0].isNull())
            return {};
        if (a[0].typeId() == QMetaType::QString)
            NlError::raiseRunTime(13, QStringLiteral("test"));
        return a[0].toLongLong() * 2;
    });
    // The first function given under a name stays.
    db->createFunction(QStringLiteral("twice"), [](const QVariantList &) -> QVariant { return 0; });
    auto rs = db->openRecordset(QStringLiteral("SELECT Twice(Qty), Twice(NULL) FROM T_Item"), RecordsetType::Snapshot);
    EXPECT_EQ(rs->field(0).toLongLong(), 4);
    EXPECT_TRUE(rs->field(1).isNull());
    EXPECT_EQ(errorNumberOf([&] { db->openRecordset(QStringLiteral("SELECT Twice(Code) FROM T_Item"), RecordsetType::Snapshot); }),
              err::TypeMismatch);
    EXPECT_EQ(errorNumberOf([&] { db->openRecordset(QStringLiteral("SELECT Twice(1, 2)"), RecordsetType::Snapshot); }),
              err::Syntax);
}

// An aggregate of the program's: each group's rows through step in their order, its value from
// finish; a group without rows finishes with no state; an error in a row ends the statement with
// its number; the first aggregate given under a name stays.
TEST_F(DaoTest, programAggregatesSumUpEachGroupAndTheirErrorsKeepTheirNumbers)
{
    addItem(QStringLiteral("A"), QStringLiteral("x"), 2);
    addItem(QStringLiteral("B"), QStringLiteral("x"), 5);
    addItem(QStringLiteral("C"), QStringLiteral("y"), 3);
    Database::Aggregate joined;
    joined.step = [](QVariantList &state, const QVariantList &a) {
        if (a[0].typeId() == QMetaType::QString)
            NlError::raiseRunTime(13, QStringLiteral("test"));
        state << a[0];
    };
    joined.finish = [](const QVariantList &state) -> QVariant {
        if (state.isEmpty())
            return QStringLiteral("none");
        QStringList parts;
        for (const QVariant &v : state)
            parts << v.toString();
        return parts.join(u'+');
    };
    db->createAggregate(QStringLiteral("Joined"), joined);
    db->createAggregate(QStringLiteral("joined"), {[](QVariantList &, const QVariantList &) {},
                                                   [](const QVariantList &) -> QVariant { return 0; }});
    auto rs = db->openRecordset(QStringLiteral("SELECT Name, Joined(Qty) FROM T_Item GROUP BY Name ORDER BY Name"),
                                RecordsetType::Snapshot);
    QStringList groups;
    for (; !rs->eof(); rs->moveNext())
        groups << rs->field(0).toString() + u'=' + rs->field(1).toString();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("x=2+5"), QStringLiteral("y=3")}));
    EXPECT_EQ(db->openRecordset(QStringLiteral("SELECT Joined(Qty) FROM T_Item WHERE 0"), RecordsetType::Snapshot)->field(0),
              QVariant(QStringLiteral("none")));
    EXPECT_EQ(errorNumberOf([&] { db->openRecordset(QStringLiteral("SELECT Joined(Code) FROM T_Item"), RecordsetType::Snapshot); }),
              err::TypeMismatch);
    // A statement stopped among a group's rows gives the group's state back; the connection goes on.
    EXPECT_EQ(errorNumberOf([&] {
                  db->openRecordset(QStringLiteral("SELECT Joined(CASE WHEN IDItem = 2 THEN Code ELSE Qty END) FROM T_Item"),
                                    RecordsetType::Snapshot);
              }),
              err::TypeMismatch);
    EXPECT_EQ(count(), 3);
}

TEST_F(DaoTest, statementBoundsStopHugeValuesAndAreGivenBack)
{
    const auto length = [&](const char *sql) {
        return db->openRecordset(QString::fromLatin1(sql), RecordsetType::Snapshot)->field(0).toLongLong();
    };
    db->setStatementBounds(1000000, 100000000);
    EXPECT_EQ(length("SELECT length(zeroblob(1000000))"), 1000000);
    EXPECT_EQ(errorNumberOf([&] { length("SELECT length(zeroblob(1000001))"); }), err::ResourceExceeded);
    // The number is the one of a full disk; the text says what ran out.
    EXPECT_EQ(nalotest::errorOf([&] { length("SELECT length(zeroblob(1000001))"); }).description(),
              QStringLiteral("処理に必要なﾒﾓﾘが不足しています"));
    EXPECT_EQ(errorNumberOf([&] { length("SELECT length(replace(zeroblob(1000) || 'x', 'x', hex(zeroblob(600000))))"); }),
              err::ResourceExceeded);
    // A value within the length bound that needs more memory than the statement may take.
    db->setStatementBounds(200000000, 20000000);
    EXPECT_EQ(errorNumberOf([&] { length("SELECT length(hex(zeroblob(30000000)))"); }), err::ResourceExceeded);
    db->clearStatementBounds();
    EXPECT_EQ(length("SELECT length(hex(zeroblob(30000000)))"), 60000000);
    // The connection goes on working.
    EXPECT_EQ(count(), 0);
}

// A watched flag is told once its change is committed, never what a rollback (whole or of a
// savepoint) undoes, and never what another connection writes.
TEST_F(DaoTest, watchedFlagIsToldOnlyCommittedChangesOfThisConnection)
{
    addItem(QStringLiteral("A"), QStringLiteral("a"));
    addItem(QStringLiteral("B"), QStringLiteral("b"));
    QSet<qint64> set;
    std::vector<std::pair<qint64, bool>> told;
    db->watchFlag(QStringLiteral("T_Item"), QStringLiteral("[Active]"), [&](qint64 id, bool on) {
        told.emplace_back(id, on);
        if (on)
            set.insert(id);
        else
            set.remove(id);
    });
    db->execute(QStringLiteral("UPDATE T_Item SET Active = -1 WHERE Code = 'A'"));
    EXPECT_EQ(set, (QSet<qint64>{1}));

    db->beginTrans();
    db->execute(QStringLiteral("UPDATE T_Item SET Active = 0 WHERE Active <> 0"));
    db->beginTrans();   // a record kept
    addItem(QStringLiteral("C"), QStringLiteral("c"), 1, true);
    db->commitTrans();
    db->beginTrans();   // a record undone
    addItem(QStringLiteral("D"), QStringLiteral("d"), 1, true);
    db->execute(QStringLiteral("UPDATE T_Item SET Active = -1 WHERE Code = 'B'"));
    db->rollback();
    db->beginTrans();   // a savepoint at the same depth as the kept one, undone: the kept one stays
    db->rollback();
    EXPECT_EQ(set, (QSet<qint64>{1})) << "nothing is told before the commit";
    db->commitTrans();
    EXPECT_EQ(set, (QSet<qint64>{3}));

    db->beginTrans();
    db->execute(QStringLiteral("DELETE FROM T_Item WHERE Code = 'C'"));
    db->rollback();
    EXPECT_EQ(set, (QSet<qint64>{3}));

    DatabasePtr other = Database::open(path);
    other->execute(QStringLiteral("UPDATE T_Item SET Active = -1"));
    other->execute(QStringLiteral("UPDATE T_Item SET Active = 0 WHERE Code = 'C'"));
    EXPECT_EQ(set, (QSet<qint64>{3})) << "another connection's writes are not this one's";

    db->execute(QStringLiteral("DELETE FROM T_Line"));
    db->execute(QStringLiteral("DELETE FROM T_Item WHERE Code = 'C'"));
    EXPECT_TRUE(set.isEmpty());
    db->watchFlag(QStringLiteral("T_Item"), QStringLiteral("Active"), {});
    const size_t before = told.size();
    db->execute(QStringLiteral("UPDATE T_Item SET Active = -1"));
    EXPECT_EQ(told.size(), before) << "a removed watch tells nothing";
}

// Rows inserted inside a transaction are told with the flag they hold when it commits: a flag
// cleared, set or renumbered later in the same transaction, or a row deleted again, counts as it
// stands at the commit.
TEST_F(DaoTest, watchedFlagOfRowsInsertedInATransactionIsTheOneTheyHoldAtTheCommit)
{
    QSet<qint64> set;
    db->watchFlag(QStringLiteral("T_Item"), QStringLiteral("Active"), [&](qint64 id, bool on) {
        if (on)
            set.insert(id);
        else
            set.remove(id);
    });
    db->beginTrans();
    addItem(QStringLiteral("A"), QStringLiteral("kept"), 1, true);            // 1: set
    addItem(QStringLiteral("B"), QStringLiteral("cleared"), 1, true);         // 2: cleared again
    addItem(QStringLiteral("C"), QStringLiteral("set later"), 1, false);      // 3: set by an update
    addItem(QStringLiteral("D"), QStringLiteral("deleted"), 1, true);         // 4: gone again
    addItem(QStringLiteral("E"), QStringLiteral("renumbered"), 1, true);      // 5: becomes 50
    db->execute(QStringLiteral("UPDATE T_Item SET Active = 0 WHERE Code = 'B'"));
    db->execute(QStringLiteral("UPDATE T_Item SET Active = -1 WHERE Code = 'C'"));
    db->execute(QStringLiteral("DELETE FROM T_Item WHERE Code = 'D'"));
    db->execute(QStringLiteral("UPDATE T_Item SET IDItem = 50 WHERE Code = 'E'"));
    db->beginTrans();
    addItem(QStringLiteral("F"), QStringLiteral("undone"), 1, true);          // 51: its savepoint undone
    db->rollback();
    EXPECT_TRUE(set.isEmpty()) << "nothing is told before the commit";
    db->commitTrans();
    EXPECT_EQ(set, (QSet<qint64>{1, 3, 50}));
}

TEST_F(DaoTest, theFilesOfEveryDatabaseThisProcessOpenedAreKnownByInode)
{
    db->execute(QStringLiteral("INSERT INTO T_Item(Code) VALUES ('A')"));
    const QString link = dir.file(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(path + QStringLiteral("-wal")).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(Database::isDatabaseFile(path));
    EXPECT_TRUE(Database::isDatabaseFile(link));
    EXPECT_TRUE(Database::isDatabaseFile(path + QStringLiteral("-shm")));
    EXPECT_FALSE(Database::isDatabaseFile(dir.file(QStringLiteral("other.txt"))));
}

// The one door for files a clerk names: every name of the database's files is refused before it is
// opened, in either mode, and the database stays as it was and open; any other file is written.
TEST_F(DaoTest, aClerkNamedFileIsRefusedByEveryNameOfTheDatabasesFiles)
{
    addItem(QStringLiteral("A"), QStringLiteral("kept"));
    const QString sub = dir.file(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const auto link = [&](const QString &name, const QString &to) {
        const QString at = dir.file(name);
        EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0) << name.toStdString();
        return at;
    };
    const QString hard = dir.file(QStringLiteral("hard.log"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    const QString names[] = {
        path,
        path + QStringLiteral("-wal"),
        path + QStringLiteral("-shm"),
        path + QStringLiteral("-journal"),   // not there: the place is the database's
        link(QStringLiteral("link.log"), path),
        link(QStringLiteral("shm.log"), path + QStringLiteral("-shm")),
        hard,
        sub + QStringLiteral("/../test.MDB"),
    };
    const QByteArray before = nalotest::databaseFilesDigest(path);
    ASSERT_FALSE(before.isEmpty());
    for (const QString &name : names) {
        for (const ClerkWrite how : {ClerkWrite::Replace, ClerkWrite::Append}) {
            SCOPED_TRACE(name.toStdString() + (how == ClerkWrite::Append ? " append" : " replace"));
            const NlError e = nalotest::errorOf([&] { writeClerkFile(name, "result text\r\n", how, QStringLiteral("Test")); });
            EXPECT_EQ(e.number(), 70);
            EXPECT_EQ(e.description(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。"));
            EXPECT_EQ(e.source(), QStringLiteral("Test"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    EXPECT_EQ(nalotest::databaseFilesDigest(path), before);
    addItem(QStringLiteral("B"), QStringLiteral("after"));
    EXPECT_EQ(count(), 2);

    // A database not open here is named by the caller; any other file is written, replaced or added to.
    const QString other = dir.file(QStringLiteral("other.MDB"));
    EXPECT_EQ(nalotest::errorNumberOf([&] { refuseClerkTarget(other + QStringLiteral("-wal"), QStringLiteral("Test"), other); }), 70);
    const QString log = dir.file(QStringLiteral("Takein.log"));
    writeClerkFile(log, "one\r\n", ClerkWrite::Append, QStringLiteral("Test"));
    writeClerkFile(log, "two\r\n", ClerkWrite::Append, QStringLiteral("Test"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one\r\ntwo\r\n"));
    f.close();
    writeClerkFile(log, "three", ClerkWrite::Replace, QStringLiteral("Test"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("three"));
    // A folder that is not there: the run time's error of the file operation.
    EXPECT_EQ(nalotest::errorNumberOf([&] {
        writeClerkFile(dir.file(QStringLiteral("no/such.log")), "x", ClerkWrite::Replace, QStringLiteral("Test"));
    }), 76);
}

namespace {

// A file system under SQLite that fails every read or write once told to, as a failing disk does:
// the default one wrapped and made the default, so the layer's own open uses it.
std::atomic<bool> ioFails{false};
sqlite3_vfs *realVfs = nullptr;
sqlite3_io_methods shimMethods;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *f) { return reinterpret_cast<ShimFile *>(f)->real; }

int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
    const int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
    if (rc != SQLITE_OK || !shim->real->pMethods) {
        file->pMethods = nullptr;
        return rc;
    }
    if (!shimMethods.xClose) {
        shimMethods = *shim->real->pMethods;
        shimMethods.xClose = [](sqlite3_file *f) { return realOf(f)->pMethods->xClose(realOf(f)); };
        shimMethods.xRead = [](sqlite3_file *f, void *p, int n, sqlite3_int64 at) {
            return ioFails ? SQLITE_IOERR_READ : realOf(f)->pMethods->xRead(realOf(f), p, n, at);
        };
        shimMethods.xWrite = [](sqlite3_file *f, const void *p, int n, sqlite3_int64 at) {
            return ioFails ? SQLITE_IOERR_WRITE : realOf(f)->pMethods->xWrite(realOf(f), p, n, at);
        };
        shimMethods.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return realOf(f)->pMethods->xTruncate(realOf(f), n); };
        shimMethods.xSync = [](sqlite3_file *f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); };
        shimMethods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return realOf(f)->pMethods->xFileSize(realOf(f), n); };
        shimMethods.xLock = [](sqlite3_file *f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); };
        shimMethods.xUnlock = [](sqlite3_file *f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); };
        shimMethods.xCheckReservedLock = [](sqlite3_file *f, int *r) {
            return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r);
        };
        shimMethods.xFileControl = [](sqlite3_file *f, int op, void *a) {
            return realOf(f)->pMethods->xFileControl(realOf(f), op, a);
        };
        shimMethods.xSectorSize = [](sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); };
        shimMethods.xDeviceCharacteristics = [](sqlite3_file *f) {
            return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
        };
        shimMethods.xShmMap = [](sqlite3_file *f, int i, int sz, int ext, void volatile **p) {
            return realOf(f)->pMethods->xShmMap(realOf(f), i, sz, ext, p);
        };
        shimMethods.xShmLock = [](sqlite3_file *f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); };
        shimMethods.xShmBarrier = [](sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); };
        shimMethods.xShmUnmap = [](sqlite3_file *f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); };
        shimMethods.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **p) {
            *p = nullptr;   // no memory map: every read goes through xRead
            (void)f, (void)at, (void)n;
            return SQLITE_OK;
        };
        shimMethods.xUnfetch = [](sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; };
    }
    file->pMethods = &shimMethods;
    return SQLITE_OK;
}

void installFailingDisk()
{
    static sqlite3_vfs shim;
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    shim = *realVfs;
    shim.zName = "failing-disk";
    shim.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    shim.xOpen = shimOpen;
    sqlite3_vfs_register(&shim, 1);
}

bool hasLatinWord(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    return text.contains(word);
}

}  // namespace

TEST(DaoEngineTexts, everyEngineCodeReachesTheClerkInJapaneseWithItsJetNumber)
{
    const struct {
        int code;
        const char *message;
        qint32 number;
        const char *text;   // nullptr: any Japanese text
    } cases[] = {
        {SQLITE_IOERR, "disk I/O error", err::DiskError,
         "ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ の読み書きに失敗しました (ﾃﾞｨｽｸ またはﾈｯﾄﾜｰｸ のｴﾗｰ)"},
        {SQLITE_IOERR_WRITE, "disk I/O error", err::DiskError, nullptr},
        {SQLITE_IOERR_FSYNC, "disk I/O error", err::DiskError, nullptr},
        {SQLITE_IOERR_SHORT_READ, "disk I/O error", err::DiskError, nullptr},
        {SQLITE_IOERR_NOMEM, "out of memory", err::ResourceExceeded, "処理に必要なﾒﾓﾘが不足しています"},
        {SQLITE_FULL, "database or disk is full", 3035, "ﾃﾞｨｽｸ に空きがないため ﾃﾞｰﾀﾍﾞｰｽ に書き込めません"},
        {SQLITE_NOMEM, "out of memory", err::ResourceExceeded, "処理に必要なﾒﾓﾘが不足しています"},
        {SQLITE_TOOBIG, "string or blob too big", err::ResourceExceeded, nullptr},
        {SQLITE_BUSY, "database is locked", err::Locked, "ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です"},
        {SQLITE_BUSY_SNAPSHOT, "database is locked", err::Locked, "ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です"},
        {SQLITE_LOCKED, "database table is locked", err::Locked, "ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です"},
        {SQLITE_PROTOCOL, "locking protocol", err::Locked, "ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です"},
        {SQLITE_READONLY, "attempt to write a readonly database", 3027, nullptr},
        {SQLITE_READONLY_DBMOVED, "attempt to write a readonly database", 3027, nullptr},
        {SQLITE_CORRUPT, "database disk image is malformed", err::NotADatabase, nullptr},
        {SQLITE_NOTADB, "file is not a database", err::NotADatabase, nullptr},
        {SQLITE_CANTOPEN, "unable to open database file", 3051, nullptr},
        {SQLITE_PERM, "access permission denied", 3051, nullptr},
        {SQLITE_AUTH, "not authorized", 3000, "この操作は許可されていません"},
        {SQLITE_INTERRUPT, "interrupted", err::Canceled, "処理が中断されました"},
        {SQLITE_ABORT, "query aborted", 3000, nullptr},
        {SQLITE_SCHEMA, "database schema has changed", 3000, nullptr},
        {SQLITE_MISMATCH, "datatype mismatch", err::TypeMismatch, "ﾃﾞｰﾀ型が一致しません"},
        {SQLITE_INTERNAL, "internal error", 3000, nullptr},
        {SQLITE_MISUSE, "bad parameter or other API misuse", 3000, nullptr},
        {SQLITE_NOLFS, "large file support is disabled", 3000, nullptr},
        {SQLITE_NOTFOUND, "unknown operation", 3000, nullptr},
        {SQLITE_FORMAT, "unknown error", 3000, nullptr},
        {SQLITE_EMPTY, "unknown error", 3000, nullptr},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: T_Delivery.F00007", err::DuplicateKey,
         "同じ値のﾚｺｰﾄﾞが既にあるため保存できません : T_Delivery.F00007"},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: length(F00159) <= 20", err::TooLong,
         "ﾌｨｰﾙﾄﾞの値が長すぎます : F00159"},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: Qty >= 0", 3317, "ﾌｨｰﾙﾄﾞの値が入力規則に合いません : Qty >= 0"},
        {SQLITE_CONSTRAINT, "constraint failed", 3317, "ﾌｨｰﾙﾄﾞの値が入力規則に合いません"},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: T_Item.Code", err::NullNotAllowed, nullptr},
        {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", err::RelatedRecordRequired, nullptr},
        {0x7f, "a code of a later engine", 3000, "ﾃﾞｰﾀﾍﾞｰｽ のｴﾗｰが発生しました (ｺｰﾄﾞ 127)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(c.code);
        const EngineFailure f = engineFailure(c.code, QString::fromUtf8(c.message));
        EXPECT_EQ(f.number, c.number);
        if (c.text) {
            EXPECT_EQ(f.text, QString::fromUtf8(c.text));
        }
        EXPECT_FALSE(f.text.isEmpty());
        EXPECT_FALSE(hasLatinWord(f.text.section(QStringLiteral(" : "), 0, 0))) << f.text.toStdString();
    }
    // A trigger's own words stay, and a statement's fault is told by the engine, naming what is wrong.
    EXPECT_EQ(engineFailure(SQLITE_CONSTRAINT_TRIGGER, QStringLiteral("品名ｺｰﾄﾞは必須です")).text,
              QStringLiteral("品名ｺｰﾄﾞは必須です"));
    EXPECT_EQ(engineFailure(SQLITE_ERROR, QStringLiteral("near \"SELEKT\": syntax error")).number, err::Syntax);
    // The layer's own number for a row that is gone.
    EXPECT_EQ(failureText(err::NoCurrentRecord), QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除しました"));
}

TEST_F(DaoTest, aFailingDiskIsToldInJapaneseAtTheCommitAndAtTheOpen)
{
    addItem(QStringLiteral("X1"), QStringLiteral("first"));
    db->close();
    installFailingDisk();
    const auto healed = qScopeGuard([] { ioFails = false; });
    DatabasePtr conn = Database::open(path);
    conn->beginTrans();
    conn->execute(QStringLiteral("UPDATE T_Item SET Name = 'second'"));
    ioFails = true;
    const NlError commit = nalotest::errorOf([&] { conn->commitTrans(); });
    EXPECT_EQ(commit.number(), err::DiskError);
    EXPECT_EQ(commit.description(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ の読み書きに失敗しました (ﾃﾞｨｽｸ またはﾈｯﾄﾜｰｸ のｴﾗｰ)"));
    vb::resumeNext([&] { conn->rollback(); });
    conn->close();

    const NlError open = nalotest::errorOf([&] { Database::open(path); });
    EXPECT_TRUE(open.description().startsWith(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を開けません\r\n\r\n") + path)) << open.description().toStdString();
    EXPECT_FALSE(hasLatinWord(QString(open.description()).remove(path))) << open.description().toStdString();
    ioFails = false;
    EXPECT_EQ(codes(Database::open(path)), QStringList{QStringLiteral("X1")});
}

namespace {

// The unix file system layer's own calls refusing one of the database's files (the file, its -wal
// or its -shm) with a reason, as a failing or a full disk refuses them: SQLite meets the refusal
// where it meets a disk's, and reports it in its own way. Put in the layer's place through SQLite's
// own way of replacing its calls; the database layer's watch goes over them at its next open.
struct DiskRefusal {
    const char *call;     // "open", "pread64" (a page beyond the first), "fcntl" (a lock)
    const char *suffix;   // of the file refused: ".MDB", "-wal", "-shm"
    int error;
};
std::atomic<const DiskRefusal *> refusing{nullptr};
std::atomic<int> refusalsLeft{-1};   // how many calls are still refused; -1: every one
std::atomic<int> callsRefused{0};    // how many calls were refused so far

bool refusedFile(int fd, const char *call)
{
    const DiskRefusal *r = refusing.load();
    if (!r || qstrcmp(r->call, call) != 0)
        return false;
    const QString file = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    if (!file.endsWith(QLatin1String(r->suffix)))
        return false;
    int left = refusalsLeft.load();
    while (left != -1) {
        if (left == 0)
            return false;
        if (refusalsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    ++callsRefused;
    return true;
}

int refusingOpen(const char *file, int flags, int mode)
{
    const DiskRefusal *r = refusing.load();
    if (r && qstrcmp(r->call, "open") == 0 && QByteArray(file).endsWith(r->suffix)) {
        ++callsRefused;
        errno = r->error;
        return -1;
    }
    return ::open(file, flags, mode);
}

ssize_t refusingPwrite(int fd, const void *buffer, size_t bytes, off_t at)
{
    if (refusedFile(fd, "pwrite64")) {
        errno = refusing.load()->error;
        return -1;
    }
    return ::pwrite64(fd, buffer, bytes, at);
}

ssize_t refusingPread(int fd, void *buffer, size_t bytes, off_t at)
{
    if (at > 0 && refusedFile(fd, "pread64")) {
        errno = refusing.load()->error;
        return -1;
    }
    return ::pread64(fd, buffer, bytes, at);
}

int refusingFcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void *argument = va_arg(args, void *);
    va_end(args);
    if ((command == F_SETLK || command == F_SETLKW) && refusedFile(fd, "fcntl")) {
        errno = refusing.load()->error;
        return -1;
    }
    return ::fcntl(fd, command, argument);
}

// While it lives, the unix layer's calls refuse what refusing names.
class RefusingDisk {
public:
    RefusingDisk()
    {
        m_layer->xSetSystemCall(m_layer, "open", reinterpret_cast<sqlite3_syscall_ptr>(&refusingOpen));
        m_layer->xSetSystemCall(m_layer, "pread64", reinterpret_cast<sqlite3_syscall_ptr>(&refusingPread));
        m_layer->xSetSystemCall(m_layer, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&refusingFcntl));
        m_layer->xSetSystemCall(m_layer, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&refusingPwrite));
        callsRefused = 0;
    }
    ~RefusingDisk()
    {
        refusing = nullptr;
        refusalsLeft = -1;
        for (const char *call : {"open", "pread64", "fcntl", "pwrite64"})
            m_layer->xSetSystemCall(m_layer, call, nullptr);   // the system's own again
    }
private:
    sqlite3_vfs *m_layer = sqlite3_vfs_find("unix");
};

}  // namespace

// A read, a write, a lock or the making of the -wal or -shm that the disk refuses is told at once
// as the disk's failure, by what was refused and why: a full disk only where room was needed, a
// disk that became read-only as such, any other refusal as a disk (or network) error; never as a
// broken file, another program's lock or missing access rights. At once: the refused call is not
// tried again and again (SQLite's own loop for a lock of the -shm made about a hundred tries over
// some ten seconds). Nothing is changed by the failed statement.
TEST_F(DaoTest, whatTheDiskRefusesIsToldAtOnceByWhatWasRefusedAndWhy)
{
    for (int i = 0; i < 40; ++i)
        addItem(QStringLiteral("R%1").arg(i), QStringLiteral("name %1").arg(i));
    db->close();   // the last connection: the rows go into the file, the -wal and -shm go
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    const QString diskFull = failureText(3035);
    const QString readOnlyDisk = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のあるﾃﾞｨｽｸ が読み取り専用になっているため書き込めません");
    const auto diskError = [](const char *what) {
        return QString::fromUtf8(what) + QStringLiteral(" (ﾃﾞｨｽｸ またはﾈｯﾄﾜｰｸ のｴﾗｰ)");
    };
    const struct {
        const char *what;
        DiskRefusal refusal;
        bool atOpen;   // refused from the open on (else only the statement's)
        qint32 number;
        QString text;
    } cases[] = {
        {"a page read the disk fails (EIO)", {"pread64", ".MDB", EIO}, false, err::DiskError, diskError("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ を読み込めません")},
        {"a page read the disk answers with no room (ENOSPC)", {"pread64", ".MDB", ENOSPC}, false, err::DiskError,
         QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ を読み込めません (ﾃﾞｨｽｸ が空き不足を返しました)")},
        {"a write of the -wal on a full disk (ENOSPC)", {"pwrite64", "-wal", ENOSPC}, false, 3035, diskFull},
        {"a write of the -wal the disk fails (EIO)", {"pwrite64", "-wal", EIO}, false, err::DiskError, diskError("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ に書き込めません")},
        {"a write of the -wal on a disk made read-only (EROFS)", {"pwrite64", "-wal", EROFS}, false, 3027, readOnlyDisk},
        {"a lock of the -shm the disk refuses (ENOLCK)", {"fcntl", "-shm", ENOLCK}, false, err::DiskError, diskError("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ をﾛｯｸできません")},
        {"a lock of the -shm the disk fails (EIO)", {"fcntl", "-shm", EIO}, false, err::DiskError, diskError("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ をﾛｯｸできません")},
        {"the -wal cannot be made at the start (EIO)", {"open", "-wal", EIO}, true, err::DiskError, diskError("ﾃﾞｰﾀﾍﾞｰｽ のﾌｧｲﾙ を開けません")},
        {"the -wal cannot be made at the start (ENOSPC)", {"open", "-wal", ENOSPC}, true, 3035, diskFull},
        {"the -shm cannot be made at the start (EIO)", {"open", "-shm", EIO}, true, err::DiskError, diskError("ﾃﾞｰﾀﾍﾞｰｽ のﾌｧｲﾙ を開けません")},
        {"the -shm cannot be made at the start (ENOSPC)", {"open", "-shm", ENOSPC}, true, 3035, diskFull},
        {"the -wal cannot be made on a disk made read-only (EROFS)", {"open", "-wal", EROFS}, true, 3027, readOnlyDisk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RefusingDisk disk;
        NlError failure(0, QString(), QString());
        if (c.atOpen) {
            refusing = &c.refusal;
            failure = nalotest::errorOf([&] { Database::open(path); });
            // A read-only disk is named with the folder on it; any other failure with the engine's words.
            EXPECT_EQ(failure.description(),
                      c.number == 3027 ? QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のあるﾃﾞｨｽｸ が読み取り専用になっているため、ﾃﾞｰﾀﾍﾞｰｽ を開けません\r\n\r\n")
                                             + path + QStringLiteral("\r\nﾌｫﾙﾀﾞ : ") + QFileInfo(path).absolutePath()
                                       : QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ を開けません\r\n\r\n") + path + QStringLiteral("\r\n") + c.text);
        } else {
            DatabasePtr conn = Database::open(path);
            conn->setBusyTimeout(120000);   // a refused lock must not be waited for as another program's
            refusing = &c.refusal;
            failure = nalotest::errorOf([&] {
                conn->execute(QStringLiteral("UPDATE T_Item SET Qty = Qty + 1 WHERE Code = 'R39'"));
            });
            EXPECT_EQ(failure.description(), c.text);
        }
        EXPECT_EQ(failure.number(), c.number) << failure.description().toStdString();
        // Told at once: the refused call was made a few times at most, not in a loop of retries.
        EXPECT_GE(callsRefused.load(), 1);
        EXPECT_LE(callsRefused.load(), 6);
        refusing = nullptr;
    }
    // Whole again: nothing was changed.
    EXPECT_EQ(Database::open(path)->firstRow(QStringLiteral("SELECT Qty FROM T_Item WHERE Code = 'R39'"))->value(0).toInt(), 1);
}

// A read that fails on a full disk inside transactions of a caller (a record's within a run's):
// SQLite rolls the whole of it back itself. The failure says so, each level still ends with its
// own rollback or commit, and the run's commit tells that its changes were undone, in Japanese,
// not that no transaction was begun.
TEST_F(DaoTest, aTransactionTheEngineEndedAfterARefusedReadEndsLevelByLevelAndSaysWhy)
{
    addItem(QStringLiteral("A1"), QStringLiteral("first"));
    for (int i = 0; i < 300; ++i)   // rows over several pages: the run's own writes read only the last
        addItem(QStringLiteral("R%1").arg(i), QStringLiteral("name of row %1").arg(i));
    db->close();
    RefusingDisk disk;
    DatabasePtr conn = Database::open(path);
    conn->beginTrans();   // the run's
    conn->execute(QStringLiteral("INSERT INTO T_Item(Code, Name, Qty) VALUES ('A2', 'run', 1)"));
    conn->beginTrans();   // the record's
    const DiskRefusal full{"pread64", ".MDB", ENOSPC};
    refusing = &full;
    const NlError read = nalotest::errorOf([&] {
        conn->execute(QStringLiteral("UPDATE T_Item SET Qty = 5 WHERE Code = 'R150'"));
    });
    refusing = nullptr;
    // Only a read was refused: told as a read the disk refused, not as a disk too full to write.
    EXPECT_EQ(read.number(), err::DiskError);
    EXPECT_EQ(read.description(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ を読み込めません (ﾃﾞｨｽｸ が空き不足を返しました)"));
    EXPECT_EQ(errorNumberOf([&] { conn->beginTrans(); }), 3000);   // no new transaction within the lost one
    EXPECT_EQ(conn->transactionDepth(), 2);
    conn->rollback();   // the record's
    EXPECT_EQ(conn->transactionDepth(), 1);
    const NlError commit = nalotest::errorOf([&] { conn->commitTrans(); });   // the run's
    EXPECT_EQ(commit.number(), 3000);
    EXPECT_EQ(commit.description(),
              QStringLiteral("ｴﾗｰのため ﾃﾞｰﾀﾍﾞｰｽ への変更は取り消されました (ﾃﾞｨｽｸ の空き または読み書きのｴﾗｰ)"));
    EXPECT_EQ(conn->transactionDepth(), 0);
    EXPECT_EQ(codes(conn).size(), 301);   // the run's row went with it
    EXPECT_FALSE(codes(conn).contains(QStringLiteral("A2")));
    // Committing or rolling back with no transaction at all is told in Japanese too.
    const NlError none = nalotest::errorOf([&] { conn->rollback(); });
    EXPECT_EQ(none.number(), err::NoTransaction);
    EXPECT_FALSE(hasLatinWord(none.description())) << none.description().toStdString();
}

// A refusal SQLite works around by itself (a lock of the -shm refused once, taken at the next try)
// leaves the statement done: it must not colour the next failure of this thread, on this or on
// another connection, nor cut short the wait for a lock another connection really holds.
TEST_F(DaoTest, aRefusalTheEngineGotOverIsNotToldForALaterFailure)
{
    addItem(QStringLiteral("L1"), QStringLiteral("before"));
    RefusingDisk disk;
    DatabasePtr conn = Database::open(path);
    auto holder = Database::open(path);
    EXPECT_EQ(conn->firstRow(QStringLiteral("SELECT Name FROM T_Item WHERE Code = 'L1'"))->value(0).toString(),
              QStringLiteral("before"));
    const DiskRefusal once{"fcntl", "-shm", EIO};
    refusalsLeft = 1;
    refusing = &once;
    EXPECT_EQ(conn->firstRow(QStringLiteral("SELECT Name FROM T_Item WHERE Code = 'L1'"))->value(0).toString(),
              QStringLiteral("before"));
    ASSERT_EQ(refusalsLeft.load(), 0);   // the disk did refuse once, and the read was done all the same
    refusing = nullptr;

    holder->beginTrans();
    holder->execute(QStringLiteral("UPDATE T_Item SET Name = 'holder' WHERE Code = 'L1'"));
    for (const DatabasePtr &writer : {conn, db}) {
        writer->setBusyTimeout(50);
        const NlError locked = nalotest::errorOf([&] {
            writer->execute(QStringLiteral("UPDATE T_Item SET Name = 'mine' WHERE Code = 'L1'"));
        });
        EXPECT_EQ(locked.number(), err::Locked) << locked.description().toStdString();
    }
    holder->rollback();
    // A constraint's failure after a refusal is the constraint's too.
    refusalsLeft = 1;
    refusing = &once;
    EXPECT_EQ(conn->firstRow(QStringLiteral("SELECT COUNT(*) FROM T_Item"))->value(0).toInt(), 1);
    refusing = nullptr;
    EXPECT_EQ(errorNumberOf([&] { addItem(QStringLiteral("L1"), QStringLiteral("again")); }), 3022);
}

// The disk of the database folder made read-only by the kernel after an error (ext4 mounted with
// errors=remount-ro, the error raised through its own switch for that): told at once as a
// read-only disk at every step where a clerk meets it, never as missing access rights nor as a
// database opened read-only without a word: a write of a connection at work, a start while its
// -wal and -shm remain, a start after a clean close; and a disk mounted read-only as well. What
// was committed before stays readable. Needs root, loop devices and mkfs.ext4.
TEST_F(DaoTest, aDiskTheKernelMadeReadOnlyIsToldAsSuchAtOnceAtEveryStep)
{
    if (::geteuid() != 0 || ::access("/dev/loop-control", F_OK) != 0)
        GTEST_SKIP() << "needs root and loop devices";
    addItem(QStringLiteral("K1"), QStringLiteral("kept"));
    db->close();
    const QString image = dir.file(QStringLiteral("disk.img")), mnt = dir.file(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    const QString file = mnt + QStringLiteral("/Nalo5.MDB");
    const QString openText = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のあるﾃﾞｨｽｸ が読み取り専用になっているため、ﾃﾞｰﾀﾍﾞｰｽ を開けません\r\n\r\n")
                             + file + QStringLiteral("\r\nﾌｫﾙﾀﾞ : ") + mnt;
    const QString writeText = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のあるﾃﾞｨｽｸ が読み取り専用になっているため書き込めません");
    nalotest::LoopDisk disk(image, mnt);
    // A fresh disk holding a copy of the database, and the switch that raises an error of its file system.
    const auto freshDisk = [&]() -> QString {
        if (!disk.unmount() || !disk.detachAll())
            return QString();
        QFile::remove(image);
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(32LL << 20))
            return QString();
        f.close();
        if (QProcess::execute(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) != 0
            || disk.attach().isEmpty() || !disk.mount(QString(), {QStringLiteral("errors=remount-ro")})
            || !QFile::copy(path, file))
            return QString();
        return QStringLiteral("/sys/fs/ext4/%1/trigger_fs_error").arg(QFileInfo(disk.devices().constLast()).fileName());
    };
    const auto raiseError = [](const QString &trigger) {
        QFile t(trigger);
        return t.open(QIODevice::WriteOnly) && t.write("1") == 1 && t.flush();
    };
    const auto openFailure = [&](bool unchanged) {
        return nalotest::errorOf([&] {
            if (unchanged)
                Database::openUnchanged(file);
            else
                Database::open(file);
        });
    };
    const auto shown = [](const NlError &e) { return QString::number(e.number()) + u'|' + e.description(); };

    QString trigger = freshDisk();
    if (trigger.isEmpty() || !QFile::exists(trigger))
        GTEST_SKIP() << "no ext4 disk with an error switch on a loop device here: " << disk.error().toStdString();

    // A connection at work: its next write fails at once as a read-only disk; what was committed stays.
    {
        DatabasePtr conn = Database::open(file);
        conn->execute(QStringLiteral("INSERT INTO T_Item(Code, Name, Qty) VALUES ('K2', 'committed', 1)"));
        conn->flush();
        ASSERT_TRUE(raiseError(trigger));
        for (const char *sql : {"INSERT INTO T_Item(Code, Name, Qty) VALUES ('K3', 'lost', 1)",
                                "UPDATE T_Item SET Qty = 2 WHERE Code = 'K1'"}) {
            SCOPED_TRACE(sql);
            const NlError write = nalotest::errorOf([&] { conn->execute(QString::fromLatin1(sql)); });
            EXPECT_EQ(shown(write), QStringLiteral("3027|") + writeText);
        }
        EXPECT_EQ(codes(conn), (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));
    }
    // The program started again while the -wal and -shm remain: refused at the open, not opened
    // read-only to fail at every write later.
    ASSERT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
    for (const bool unchanged : {false, true})
        EXPECT_EQ(shown(openFailure(unchanged)), QStringLiteral("3027|") + openText) << unchanged;
    // Mounted again as its disk holds it: what was committed is there, nothing of what failed.
    ASSERT_TRUE(disk.remount()) << disk.error().toStdString();
    {
        DatabasePtr again = Database::open(file);
        EXPECT_EQ(codes(again), (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));
        EXPECT_EQ(again->firstRow(QStringLiteral("SELECT Qty FROM T_Item WHERE Code = 'K1'"))->value(0).toInt(), 1);
    }

    // A database closed cleanly on a disk that then fails: the start says so, not missing rights.
    trigger = freshDisk();
    ASSERT_FALSE(trigger.isEmpty()) << disk.error().toStdString();
    ASSERT_TRUE(raiseError(trigger));
    ASSERT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    for (const bool unchanged : {false, true})
        EXPECT_EQ(shown(openFailure(unchanged)), QStringLiteral("3027|") + openText) << unchanged;

    // A disk mounted read-only (the folder itself says it cannot be written): the same words.
    ASSERT_FALSE(freshDisk().isEmpty()) << disk.error().toStdString();
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), mnt}), 0);
    EXPECT_EQ(shown(openFailure(false)), QStringLiteral("3027|") + openText);
}

// A file beside the database (its log, its shared memory, its journal) that another account placed as
// a symbolic link, in a folder with the sticky bit and without: never followed, and the open tells the
// link by its name rather than as missing access rights. The file it leads to is never touched.
TEST_F(DaoTest, aSideFileAnotherAccountPlacedAsALinkIsToldAsTheLinkItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the link must be another account's";
    addItem(QStringLiteral("A"), QStringLiteral("kept"));
    db.reset();
    const QString target = dir.file(QStringLiteral("target"));
    for (const mode_t folderMode : {mode_t(01777), mode_t(0777)}) {
        for (const char *suffix : {"-wal", "-shm"}) {
            SCOPED_TRACE(std::string(suffix) + (folderMode & 01000 ? " in a sticky folder" : " in a folder without the sticky bit"));
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), folderMode), 0);
            for (const char *s : {"-wal", "-shm"})
                QFile::remove(path + QLatin1String(s));
            QFile::remove(target);
            const QString side = path + QLatin1String(suffix);
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(side).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(side).constData(), 65534, 65534), 0);
            const NlError e = nalotest::errorOf([&] {
                DatabasePtr again = Database::open(path);
                again->execute(QStringLiteral("INSERT INTO T_Item(Code) VALUES ('B')"));
            });
            EXPECT_TRUE(e.description().contains(QStringLiteral("他の利用者が置いたｼﾝﾎﾞﾘｯｸ ﾘﾝｸ"))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(side)) << e.description().toStdString();
            EXPECT_FALSE(QFileInfo::exists(target));
            ASSERT_TRUE(QFile::remove(side));
        }
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
}
