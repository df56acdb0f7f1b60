// The delivered database as the program receives it: a fresh copy of the template per test.
#include "common/Decimal.h"
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using dao::RecordsetType;

namespace {

// Fixture shared by most tests below. GoogleTest builds a new fixture object for each TEST_F, so
// rows that one test inserts, changes or deletes are not seen by the next. The helpers wrap the
// database calls: scalar, count and column read through snapshots, failureOf turns a thrown error
// into a number that can be compared, and addDelivery supplies the rows that the tests work on.
class DeliveredDatabase : public ::testing::Test {
protected:
    // The copy member is constructed before SetUp runs, so its path can already be used here.
    void SetUp() override { db = dao::Database::open(copy.path()); }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp has thrown, and db is then still null. Closing
        // here ends the connection before the members are destroyed.
        if (db)
            db->close();
    }

    // Returns the first field of the first row, or an invalid QVariant when the query gives no
    // row. Parameters are bound to the question marks in list order.
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        auto rs = db->openRecordset(sql, RecordsetType::Snapshot, params);
        return rs->eof() ? QVariant() : rs->field(0);
    }
    // An invalid or null result converts to 0, so 0 alone cannot tell "no row" from "counted
    // none". The callers select count(*), which gives a row even for an empty table.
    int count(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params).toInt(); }
    // Collects the first field of each row as text, in the order the query delivers them. A null
    // field becomes an empty string. Callers that compare with a list therefore need a fixed
    // order, from ORDER BY or from the view they read.
    QStringList column(const QString &sql, const QVariantList &params = {})
    {
        QStringList out;
        auto rs = db->openRecordset(sql, RecordsetType::Snapshot, params);
        for (; !rs->eof(); rs->moveNext())
            out << rs->field(0).toString();
        return out;
    }
    // The Jet number the statement fails with, 0 when it succeeds.
    static qint32 failureOf(const std::function<void()> &f)
    {
        // Only NlError is turned into a number. Another exception type passes through and fails
        // the test, so it cannot be mistaken for an expected refusal.
        try {
            f();
        } catch (const NlError &e) {
            return e.number();
        }
        return 0;
    }
    // Adds a delivery row and returns its IDData. Without values the row gets nothing but the
    // column defaults. Otherwise exactly five values are needed, in the order customer, F00004,
    // F00007, F00159, InDustBox, for example {1, "C1", "ORDER", "KEY", 0}.
    qint64 addDelivery(const QVariantList &values = {})
    {
        if (values.isEmpty())
            db->execute(QStringLiteral("INSERT INTO T_Delivery DEFAULT VALUES"));
        else
            db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, InDustBox) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        values);
        // This has to be read directly after the insert, because a later insert on the same
        // connection replaces the value.
        return db->lastInsertId();
    }

    // Declared before db and so destroyed after it: the database handle is released before the
    // file copy it refers to.
    nalotest::TempDatabase copy;
    dao::DatabasePtr db;
};

TEST_F(DeliveredDatabase, fileIsSoundAndCarriesTheProgramVersion)
{
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), 0);

    // With the newest row first, the version is taken from the first record, and older rows may
    // remain in the table without affecting the checks.
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM MSysVersion ORDER BY CreateDate DESC"),
                                RecordsetType::Snapshot);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->field(QStringLiteral("Version1")).toInt(), 5);
    EXPECT_EQ(rs->field(QStringLiteral("Version2")).toInt(), 0);
    EXPECT_EQ(rs->field(QStringLiteral("Version3")).toInt(), 211);
    EXPECT_TRUE(rs->field(QStringLiteral("CreateDate")).toDateTime().isValid());
}

TEST_F(DeliveredDatabase, everyTableQueryAndIndexIsThereWithTheColumnsItsReadersUse)
{
    // Lists the columns that must exist, not the complete set: an extra column in a table does not
    // fail this test. Q_Maker and Q_Report are views, so hasTable and fieldNames have to answer
    // for views as well as for tables.
    const QList<QPair<QString, QStringList>> tables = {
        {"T_Delivery", {"IDData", "IDCustomer", "DatetakeIn", "Version", "Selected", "BeDelete", "InDustBox",
                        "QuantityType", "Quantity", "DateDeliveryPrint", "DateLabelPrint", "F00001", "F00004",
                        "F00007", "F00159", "F00170_03", "F00178_05", "F00185_10", "F00186_10", "F00284", "F00301"}},
        {"T_DeliveryQTY", {"IDData", "Sequence", "Quantity"}},
        {"T_PrintedLog", {"PrintDate", "PrintForm", "IDData"}},
        {"M_CompanyGroup", {"IDCompanyGroup", "CodeCompanyGroup", "NameCompanyGroup", "UnUsed", "POCombineName",
                            "POUnityForm", "POUnityFormNo", "VendorName", "PODNonDelivery", "PODFollowOrder",
                            "PODUnitPrice", "PODAmount", "PODAmountFraction", "PODTax", "PODTaxFraction",
                            "PODSum", "PODStamp", "PODUsedUsed", "POLNonLabel", "POLUsedRemarks", "POLReverse",
                            "POOCustomUsed", "POOCustUsedWord", "POORemarks", "POORemarksStart",
                            "POORemarksLength", "Optional", "BarCodeUnique", "BarCode1", "BarCode2"}},
        {"M_DeliveryUsed", {"IDCompanyGroup", "Index", "FieldName", "Attribute", "Start", "Length"}},
        {"M_LabelRemarks", {"IDCompanyGroup", "Index", "FieldName", "Attribute", "Start", "Length"}},
        {"M_Company", {"IDCompanyGroup", "GroupSequence", "CodeCompany", "NameCompany"}},
        {"M_MyCode", {"MyCode", "MyName"}},
        {"M_BarCode", {"Name", "P0", "P1", "P2", "P3", "P4", "P5", "Resolution"}},
        {"M_ItemDefinition", {"ItemNo", "ItemName", "ItemAttribute", "ItemLength", "ItemLengthDecimal"}},
        {"S_Fields", {"SequenceFields", "ItemNo", "SortSeq"}},
        {"M_Article", {"IDArticle", "ArticleCustomerCode", "ArticleMyCode", "ArticleName", "ArticleKanjiName",
                       "Quantity"}},
        {"M_TakeInFile", {"Sequence", "FilePath", "ShowName"}},
        {"T_Report", {"IDReport", "ReportName"}},
        {"M_OriginalPrint", {"ID", "Name"}},
        {"MSysVersion", {"Version1", "Version2", "Version3", "CreateDate"}},
        {"Q_Maker", {"IDCompanyGroup", "GroupSequence", "CodeCompany", "NameCompany"}},
        {"Q_Report", {"IDReport", "ReportName", "Sequence", "Type", "FieldName", "X1", "Y1", "X2", "Y2", "FontName",
                      "FontSize", "FontOption", "String", "FieldStart", "FieldLength", "Shape", "BorderStyle",
                      "BorderWidth", "FillStyle", "BackStyle", "Resolution"}},
    };
    for (const auto &[table, wanted] : tables) {
        // A missing table ends the test here, since checking its columns one by one would only
        // bury the real cause under further failures.
        ASSERT_TRUE(db->hasTable(table)) << table.toStdString();
        const QStringList have = db->fieldNames(table);
        for (const QString &c : wanted)
            EXPECT_TRUE(have.contains(c)) << table.toStdString() << "." << c.toStdString();
    }
    // The take-in window keys its saved rows by the first column: it must fill itself uniquely.
    EXPECT_EQ(db->fieldNames(QStringLiteral("M_TakeInFile")).mid(1, 3),
              (QStringList{"Sequence", "FilePath", "ShowName"}));

    // Saved queries: the parameterless ones are also views, the others take their parameters by name.
    for (const char *name : {"Q_Maker", "Q_PrintedLog", "Q_Report"}) {
        // The type filter matters: a table or an index with the same name would not satisfy this
        // check.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'view' AND name = ?"),
                        {QString::fromLatin1(name)}),
                  1)
            << name;
        // The same names must also be reachable as saved queries through queryDef, not just as
        // views in SQL.
        EXPECT_TRUE(db->queryDef(QString::fromLatin1(name))->parameterNames().isEmpty()) << name;
    }
    // The lists are compared whole, so a renamed, additional or reordered parameter fails here.
    EXPECT_EQ(db->queryDef(QStringLiteral("Q_ReportItems"))->parameterNames(), QStringList{"pIDReport"});
    EXPECT_EQ(db->queryDef(QStringLiteral("Q_DeliveryQTY"))->parameterNames(), QStringList{"pIDData"});
    EXPECT_EQ(db->queryDef(QStringLiteral("Q_DeliveryIdentity"))->parameterNames(),
              (QStringList{"pIDCustomer", "pF00004", "pF00007", "pF00159"}));

    for (const char *index : {"T_Delivery_Identity", "T_Delivery_Shipment", "T_PrintedLog_IDData",
                              "M_CompanyGroup_Code", "M_Article_CustomerCode"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                        {QString::fromLatin1(index)}),
                  1)
            << index;
    // The identity lookups are answered from the index, not by reading the whole table.
    QString plan;
    // EXPLAIN QUERY PLAN does not run the statement. It returns rows whose detail text names the
    // index SQLite would use, so the check works on an empty table too. All five columns of the
    // identity are compared with constants, as a lookup would do.
    auto rs = db->openRecordset(QStringLiteral("EXPLAIN QUERY PLAN SELECT IDData FROM T_Delivery WHERE IDCustomer = 1 "
                                               "AND F00004 = 'A' AND F00007 = 'B' AND F00159 = 'C' AND InDustBox = 0"),
                                RecordsetType::Snapshot);
    for (; !rs->eof(); rs->moveNext())
        plan += rs->field(QStringLiteral("detail")).toString();
    EXPECT_TRUE(plan.contains(QStringLiteral("T_Delivery_Identity"))) << plan.toStdString();
}

TEST_F(DeliveredDatabase, itemDictionaryOffersEveryItemColumnOnceUnderAUniqueName)
{
    // Builds the expected item numbers from the table itself, so a new F column without a
    // definition row fails this test. F00284 is the one F column that has no definition, and it is
    // left out by name.
    QSet<QString> itemColumns;
    for (const QString &c : db->fieldNames(QStringLiteral("T_Delivery")))
        if (c.startsWith('F') && c != QStringLiteral("F00284"))
            itemColumns.insert(c);
    const QStringList fRows = column(QStringLiteral("SELECT ItemNo FROM M_ItemDefinition WHERE ItemNo LIKE 'F%'"));
    // Equality of the sets finds a definition without a column as well as a column without a
    // definition. Sets drop duplicates, so the size comparison after it is what catches an item
    // defined twice.
    EXPECT_EQ(QSet<QString>(fRows.begin(), fRows.end()), itemColumns);
    EXPECT_EQ(fRows.size(), itemColumns.size());

    // count(DISTINCT) passes over nulls, so an item without a name makes the two counts differ
    // just as a repeated name does.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM M_ItemDefinition")),
              count(QStringLiteral("SELECT count(DISTINCT ItemName) FROM M_ItemDefinition")));
    // Counts the offending rows, so a failure shows how many definitions have an unknown attribute
    // or no positive length.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM M_ItemDefinition WHERE ItemAttribute NOT IN "
                                   "('9','D','DT','X','K') OR ItemLength IS NULL OR ItemLength <= 0")),
              0);
    // Every item that is not an F column is one the list shows like any column: the row's own dates.
    EXPECT_EQ(column(QStringLiteral("SELECT ItemNo FROM M_ItemDefinition WHERE ItemNo NOT LIKE 'F%' ORDER BY ItemNo")),
              (QStringList{"DateDeliveryPrint", "DateLabelPrint", "DatetakeIn"}));

    struct Item { const char *no, *attr; int length, decimals; };
    // Samples that cover each of the five attribute codes. For '9' items the length includes the
    // decimals: F00013 has 13 with 3 decimals, which leaves the 10 digits before the point that
    // the column test further down stores. The 'K' item F00262 has length 30, while its column
    // takes 60 characters.
    for (const Item &i : {Item{"F00004", "X", 12, 0}, Item{"F00013", "9", 13, 3}, Item{"F00016", "9", 10, 0},
                          Item{"F00031", "D", 6, 0}, Item{"F00262", "K", 30, 0}, Item{"F00283", "9", 15, 3},
                          Item{"F00185_10", "X", 12, 0}, Item{"DatetakeIn", "DT", 19, 0}}) {
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM M_ItemDefinition WHERE ItemNo = ?"),
                                    RecordsetType::Snapshot, {QString::fromLatin1(i.no)});
        // Without a definition row there is no field to read, so the test stops and names the
        // item.
        ASSERT_FALSE(rs->eof()) << i.no;
        EXPECT_EQ(rs->field(QStringLiteral("ItemAttribute")).toString(), QString::fromLatin1(i.attr)) << i.no;
        EXPECT_EQ(rs->field(QStringLiteral("ItemLength")).toInt(), i.length) << i.no;
        EXPECT_EQ(rs->field(QStringLiteral("ItemLengthDecimal")).toInt(), i.decimals) << i.no;
    }

    // The default list columns all name items that the list can show (F00038 never is).
    const QStringList listed = column(QStringLiteral(
        "SELECT S_Fields.ItemNo FROM M_ItemDefinition INNER JOIN S_Fields ON M_ItemDefinition.ItemNo = S_Fields.ItemNo "
        "WHERE M_ItemDefinition.ItemNo <> 'F00038' ORDER BY S_Fields.SequenceFields"));
    // The inner join drops a list column that has no definition. Comparing the whole list, in
    // SequenceFields order, makes such a loss visible.
    EXPECT_EQ(listed, (QStringList{"F00004", "F00007", "F00159", "F00024", "F00023", "F00022", "F00036", "F00040"}));
    // Rows with a positive SortSeq are the sort columns, and the number gives their rank: F00007
    // sorts before F00159.
    EXPECT_EQ(column(QStringLiteral("SELECT ItemNo FROM S_Fields WHERE SortSeq > 0 ORDER BY SortSeq")),
              (QStringList{"F00007", "F00159"}));
}

// In M_BarCode a P0 of -1 marks an absolute preset, and other values mark relative ones. The width
// formula is worked out per row: for the preset looked up first it gives 3*2 + 3*9 + 2*6 + 15 + 9
// = 69, which is positive. In the last preset check, max with several arguments is SQLite's
// per-row function, not the aggregate over the table.
TEST_F(DeliveredDatabase, referenceRowsOfPresetsLayoutsAndOptions)
{
    // The absolute preset the settings offer, and relative presets at both common resolutions.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM M_BarCode WHERE P0 = -1 AND P1 = 2 AND P2 = 9 AND P3 = 6 "
                                   "AND P4 = 15 AND P5 = 9 AND Resolution = 600")),
              1);
    // Only the presence of relative presets is required, not their number, so presets can be added
    // without changing this test.
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM M_BarCode WHERE P0 <> -1 AND Resolution = 600")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM M_BarCode WHERE P0 <> -1 AND Resolution = 300")), 0);
    // Every absolute preset has a positive character width, so the picker can advise its digits.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM M_BarCode WHERE P0 = -1 AND "
                                   "3 * P1 + 3 * P2 + 2 * P3 + P4 + P5 <= 0")),
              0);
    // Preset values fit the two-character boxes they are copied into.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM M_BarCode WHERE max(P0, P1, P2, P3, P4, P5) > 99")), 0);

    // Ordering by IDReport ties each name to its place in the list, which the comparisons below
    // depend on.
    const QStringList reports = column(QStringLiteral("SELECT ReportName FROM T_Report ORDER BY IDReport"));
    // This must stop the test on a wrong count, because first() below may not be called on an
    // empty list.
    ASSERT_EQ(reports.size(), 7);
    // The first layout is checked by its id alone. Its name is not compared, while the six names
    // after it are.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IDReport FROM T_Report WHERE ReportName = ?"), {reports.first()}).toInt(),
              1);
    EXPECT_EQ(reports.mid(1), (QStringList{QStringLiteral("( 空白 )"), QStringLiteral("[DEF01] 納品書 控え"),
                                           QStringLiteral("Dorvek"), QStringLiteral("Vantor 注文書 8"),
                                           QStringLiteral("Vantor 注文書 7"), QStringLiteral("Plessaオプション")}));

    const QStringList ids = column(QStringLiteral("SELECT ID FROM M_OriginalPrint ORDER BY ID"));
    // The listed ids must be present; further ids in the table are accepted. They are compared as
    // text because column returns strings.
    for (int id : {1, 2, 3, 4, 5, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 32767})
        EXPECT_TRUE(ids.contains(QString::number(id))) << id;
    EXPECT_FALSE(ids.contains(QStringLiteral("0")));   // 0 means "no option"
}

TEST_F(DeliveredDatabase, overLongTextIsRefusedAndLongestValueFits)
{
    // The field longest is the limit in characters, and 0 marks a column that is tested with a
    // long text instead of at a limit.
    struct Case { const char *insert; int longest; };
    // Each entry runs as its own insert, so a value accepted in one case leaves a row behind but
    // does not disturb the next. The other columns must have defaults or allow null for these
    // inserts to succeed.
    const Case cases[] = {
        {"INSERT INTO T_Delivery (Version) VALUES (?)", 2},
        {"INSERT INTO T_Delivery (F00007) VALUES (?)", 23},
        {"INSERT INTO T_Delivery (F00183) VALUES (?)", 120},
        {"INSERT INTO T_Delivery (F00185_01) VALUES (?)", 12},
        {"INSERT INTO T_Delivery (F00282) VALUES (?)", 18},
        {"INSERT INTO M_Article (ArticleCustomerCode) VALUES (?)", 25},
        {"INSERT INTO M_CompanyGroup (VendorName) VALUES (?)", 50},
        {"INSERT INTO M_CompanyGroup (POOCustUsedWord) VALUES (?)", 0},
    };
    for (const Case &c : cases) {
        const QString insert = QString::fromLatin1(c.insert);
        if (c.longest == 0) {   // a memo column takes a long text
            EXPECT_EQ(failureOf([&] { db->execute(insert, {QString(1000, 'x')}); }), 0);
            continue;
        }
        // Full-width characters count one each, as the program counts them.
        EXPECT_EQ(failureOf([&] { db->execute(insert, {QString(c.longest, QChar(0x3042))}); }), 0) << c.insert;
        // One character beyond the limit has to fail with this very error. For Version, with limit
        // 2, two full-width characters are stored and "xxx" is refused. The full-width text takes
        // three bytes per character in UTF-8, so a limit counted in bytes would already fail the
        // check before this one.
        EXPECT_EQ(failureOf([&] { db->execute(insert, {QString(c.longest + 1, 'x')}); }), dao::err::TooLong)
            << c.insert;
    }
}

// Every column of the delivery table with what its writers store in it: texts up to their
// longest value (a full-width character counts one) and empty text, numbers with all their
// digits and three decimals kept exactly, dates with their time of day, and Yes/No marks.
TEST_F(DeliveredDatabase, everyDeliveryColumnHoldsTheLongestValueItsWritersStore)
{
    // The kind selects the values stored and the type they are read back as. Whole and SmallWhole
    // share one branch and are read as integers. Amount is read as a Decimal like Fixed3 but is
    // tested without decimals.
    enum Kind { Text, Whole, Fixed3, Amount, Date, DateTime, Mark, SmallWhole };
    // Text: characters; Whole and Amount: digits; Fixed3: digits before the point.
    struct Column { const char *name; Kind kind; int size; };
    // A column added to or removed from T_Delivery must be changed here too, since the names are
    // compared in both directions below. The size excludes the decimals: F00013 with 10 stands for
    // 9999999999.999. Dates and marks have size 0, which is not read.
    const Column columns[] = {
        {"IDCustomer", Whole, 9}, {"DatetakeIn", DateTime, 0}, {"Version", Text, 2}, {"Selected", Mark, 0},
        {"BeDelete", Mark, 0}, {"InDustBox", Mark, 0}, {"QuantityType", SmallWhole, 1}, {"Quantity", Fixed3, 9},
        {"DateDeliveryPrint", DateTime, 0}, {"DateLabelPrint", DateTime, 0},
        {"F00001", Whole, 10}, {"F00002", Text, 4}, {"F00003", Date, 0}, {"F00004", Text, 12}, {"F00005", Text, 12},
        {"F00006", Text, 8}, {"F00007", Text, 23}, {"F00008", Text, 19}, {"F00009", Text, 1}, {"F00010", Text, 1},
        {"F00011", Date, 0}, {"F00012", Text, 3}, {"F00013", Fixed3, 10}, {"F00014", Text, 1}, {"F00015", Fixed3, 9},
        {"F00016", Amount, 10}, {"F00017", Text, 1}, {"F00018", Text, 7}, {"F00019", Text, 20}, {"F00020", Text, 1},
        {"F00021", Text, 3}, {"F00022", Text, 30}, {"F00023", Text, 25}, {"F00024", Text, 25}, {"F00025", Whole, 2},
        {"F00026", Text, 7}, {"F00027", Text, 1}, {"F00028", Text, 8}, {"F00029", Text, 3}, {"F00030", Text, 1},
        {"F00031", Date, 0}, {"F00032", Fixed3, 9}, {"F00033", Date, 0}, {"F00034", Text, 8}, {"F00035", Fixed3, 9},
        {"F00036", Fixed3, 9}, {"F00037", Fixed3, 9}, {"F00038", Whole, 9}, {"F00039", Date, 0}, {"F00040", Date, 0},
        {"F00055", Text, 100}, {"F00056", Text, 30}, {"F00057", Text, 1}, {"F00059", Text, 1}, {"F00060", Amount, 10},
        {"F00061", Amount, 10}, {"F00082", Text, 1}, {"F00151", Text, 20}, {"F00152", Text, 8}, {"F00153", Text, 100},
        {"F00154", Text, 100}, {"F00155", Text, 30}, {"F00156", Text, 25}, {"F00157", Text, 23}, {"F00158", Text, 20},
        {"F00159", Text, 23}, {"F00160", Text, 20}, {"F00161", Text, 23}, {"F00162", Text, 50}, {"F00163", Text, 23},
        {"F00164", Text, 25}, {"F00166", Text, 1}, {"F00167", Text, 2}, {"F00168", Text, 23}, {"F00169", Text, 1},
        {"F00170_01", Text, 2}, {"F00170_02", Text, 2}, {"F00170_03", Text, 2}, {"F00171", Text, 20},
        {"F00172", Text, 12}, {"F00173", Text, 30}, {"F00174_01", Text, 1}, {"F00174_02", Text, 1},
        {"F00174_03", Text, 1}, {"F00174_04", Text, 1}, {"F00175_01", Text, 2}, {"F00175_02", Text, 2},
        {"F00175_03", Text, 2}, {"F00175_04", Text, 2}, {"F00176_01", Text, 1}, {"F00176_02", Text, 1},
        {"F00176_03", Text, 1}, {"F00176_04", Text, 1}, {"F00177", Text, 1}, {"F00178_01", Text, 3},
        {"F00178_02", Text, 3}, {"F00178_03", Text, 3}, {"F00178_04", Text, 3}, {"F00178_05", Text, 3},
        {"F00179", Text, 4}, {"F00180", Text, 10}, {"F00183", Text, 120}, {"F00184", Text, 20},
        {"F00185_01", Text, 12}, {"F00185_02", Text, 12}, {"F00185_03", Text, 12}, {"F00185_04", Text, 12},
        {"F00185_05", Text, 12}, {"F00185_06", Text, 12}, {"F00185_07", Text, 12}, {"F00185_08", Text, 12},
        {"F00185_09", Text, 12}, {"F00185_10", Text, 12}, {"F00186_01", Text, 4}, {"F00186_02", Text, 4},
        {"F00186_03", Text, 4}, {"F00186_04", Text, 4}, {"F00186_05", Text, 4}, {"F00186_06", Text, 4},
        {"F00186_07", Text, 4}, {"F00186_08", Text, 4}, {"F00186_09", Text, 4}, {"F00186_10", Text, 4},
        {"F00187", Text, 3}, {"F00188", Text, 40}, {"F00189", Text, 2}, {"F00190", Fixed3, 10}, {"F00191", Text, 3},
        {"F00192", Text, 1}, {"F00193", Text, 1}, {"F00194", Text, 1}, {"F00195", Text, 7}, {"F00196", Text, 18},
        // The Kanji items hold as many characters as their items have bytes (half-width ones among them).
        {"F00257", Text, 1}, {"F00260", Text, 14}, {"F00261", Text, 40}, {"F00262", Text, 60}, {"F00263", Text, 60},
        {"F00269", Text, 40}, {"F00270", Text, 100}, {"F00271", Text, 100}, {"F00272", Text, 60}, {"F00273", Text, 40},
        {"F00274", Text, 40}, {"F00275", Text, 100}, {"F00276", Text, 50}, {"F00277", Text, 40}, {"F00278", Text, 240},
        {"F00279", Text, 40}, {"F00280", Text, 80}, {"F00281", Text, 3}, {"F00282", Text, 18}, {"F00283", Fixed3, 12},
        {"F00284", Fixed3, 12}, {"F00287", Fixed3, 12}, {"F00288", Fixed3, 12}, {"F00301", Text, 18},
    };

    // No column more or less than the table above; the key comes first, since the take-in's
    // template copy and the split copy every column but the first.
    const QStringList have = db->fieldNames(QStringLiteral("T_Delivery"));
    // first() needs a list that is not empty.
    ASSERT_FALSE(have.isEmpty());
    EXPECT_EQ(have.first(), QStringLiteral("IDData"));
    // The key is added to the names by hand and kept out of the columns table. The loop below
    // overwrites each listed column, and overwriting IDData would lose the row that its WHERE
    // clause looks for.
    QStringList listed{QStringLiteral("IDData")};
    for (const Column &c : columns)
        listed << QString::fromLatin1(c.name);
    // The sets compare the names regardless of order, and the size check then finds a column
    // listed twice above.
    EXPECT_EQ(QSet<QString>(have.begin(), have.end()), QSet<QString>(listed.begin(), listed.end()));
    EXPECT_EQ(have.size(), listed.size());

    // One row serves for all the columns. Each is written and read back by itself, and the key
    // stays the same throughout.
    const qint64 id = addDelivery();
    // Stores a value in one column of the test row and returns 0 or the error number. A column
    // name cannot be bound as a parameter, so it is put into the SQL text, while the value and the
    // id are bound in that order.
    auto store = [&](const QString &col, const QVariant &v) {
        return failureOf([&] { db->execute(QStringLiteral("UPDATE T_Delivery SET %1 = ? WHERE IDData = ?").arg(col), {v, id}); });
    };
    // Reads the column back with a new query, so the comparison sees what the database returns and
    // not the value that was passed in.
    auto read = [&](const QString &col) {
        return scalar(QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(col), {id});
    };
    // The parse result is dereferenced unchecked, so this may only be given text that is a valid
    // number.
    auto decimal = [](const QString &text) { return QVariant::fromValue(*Decimal::parse(text)); };
    // Hours, minutes and seconds are all different from zero, so a column that drops or rounds the
    // time of day shows a difference.
    const QDateTime moment(QDate(2024, 1, 31), QTime(13, 45, 10));

    for (const Column &c : columns) {
        const QString col = QString::fromLatin1(c.name);
        // Adds the column name to each failure message within this pass; the expectations below do
        // not name it themselves.
        SCOPED_TRACE(c.name);
        switch (c.kind) {
        case Text:
            EXPECT_EQ(store(col, QString(c.size, QChar(0x3042))), 0);
            EXPECT_EQ(read(col).toString(), QString(c.size, QChar(0x3042)));
            EXPECT_EQ(store(col, QString(c.size + 1, 'x')), dao::err::TooLong);
            // The literal is an empty string but not a null one. It must come back as empty text
            // and not as null, so the two checks after it are both needed: a null would also
            // convert to an empty string.
            EXPECT_EQ(store(col, QStringLiteral("")), 0);
            EXPECT_FALSE(read(col).isNull());
            EXPECT_TRUE(read(col).toString().isEmpty());
            break;
        case Whole:
        case SmallWhole: {
            // Builds the largest number with that many digits: size 9 gives 999999999 and size 1
            // gives 9. F00001 has size 10, and 9999999999 no longer fits 32 bits, hence the 64-bit
            // type here and in the read.
            const qint64 largest = QString(c.size, '9').toLongLong();
            EXPECT_EQ(store(col, largest), 0);
            EXPECT_EQ(read(col).toLongLong(), largest);
            break;
        }
        case Fixed3:
        case Amount: {
            // Size 9 gives "999999999.999" for Fixed3, and size 10 gives "9999999999" for Amount.
            const QString largest = QString(c.size, '9') + (c.kind == Fixed3 ? QStringLiteral(".999") : QString());
            for (const QString &text : {largest, QStringLiteral("0.001"), QStringLiteral("-12.5")}) {
                // The two smaller samples contain a point, so an Amount column is tested with its
                // largest value alone.
                if (c.kind == Amount && text.contains('.'))
                    continue;
                EXPECT_EQ(store(col, decimal(text)), 0) << text.toStdString();
                // Compared as text, so a lost digit, a rounding step or padded zeros all fail:
                // "-12.5" may not come back as "-12.500".
                EXPECT_EQ(read(col).value<Decimal>().toString(), text);
            }
            break;
        }
        case Date:
        case DateTime: {
            // Date columns are given midnight and must return exactly that. DateTime columns must
            // keep 13:45:10.
            const QDateTime v = c.kind == Date ? QDateTime(moment.date(), QTime(0, 0)) : moment;
            EXPECT_EQ(store(col, v), 0);
            EXPECT_EQ(read(col).toDateTime(), v);
            // Unlike the text branch, a date is cleared by storing null, and it must read back as
            // null and not as some default date.
            EXPECT_EQ(store(col, QVariant()), 0);
            EXPECT_TRUE(read(col).isNull());
            break;
        }
        case Mark:
            EXPECT_EQ(store(col, true), 0);
            // SQLite has no Boolean storage type, so the value must be given its type on the way
            // out. Checking toBool alone would also accept a plain number.
            EXPECT_EQ(read(col).userType(), QMetaType::Bool);
            EXPECT_TRUE(read(col).toBool());
            EXPECT_EQ(store(col, false), 0);
            EXPECT_FALSE(read(col).toBool());
            break;
        }
    }

    // Column names match without regard to letter case: the overwrite question reads DateTakeIn.
    EXPECT_EQ(store(QStringLiteral("DatetakeIn"), moment), 0);
    auto rs = db->openRecordset(QStringLiteral("SELECT DateTakeIn FROM T_Delivery WHERE IDData = ?"),
                                RecordsetType::Snapshot, {id});
    // The name is written differently in the table, in the SELECT and in this lookup, so both the
    // SQL and the field access must ignore case.
    EXPECT_EQ(rs->field(QStringLiteral("datetakein")).toDateTime(), moment);
}

// The whole-table statements on the marks read only the marked rows.
TEST_F(DeliveredDatabase, statementsOnTheMarksUseTheirIndexes)
{
    struct Case { const char *sql; const char *index; };
    // Each statement is paired with the index its plan must name. The texts matter: SQLite chooses
    // the index from the form of the condition, so a statement written differently elsewhere is
    // not covered by this check.
    const Case cases[] = {
        {"UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0", "T_Delivery_Selected"},
        {"SELECT * FROM T_Delivery WHERE Selected <> 0", "T_Delivery_Selected"},
        {"UPDATE T_Delivery SET BeDelete = 0 WHERE BeDelete <> 0", "T_Delivery_BeDelete"},
        {"DELETE FROM T_Delivery WHERE BeDelete <> 0", "T_Delivery_BeDelete"},
        {"DELETE FROM T_Delivery WHERE InDustBox <> 0", "T_Delivery_InDustBox"},
        // the dust box in the list
        {"SELECT T_Delivery.IDData, UnUsed, F00004, F00022 FROM M_CompanyGroup INNER JOIN T_Delivery ON "
         "M_CompanyGroup.IDCompanyGroup = T_Delivery.IDCustomer WHERE T_Delivery.InDustBox <> 0", "T_Delivery_InDustBox"},
    };
    for (const Case &c : cases) {
        QString plan;
        // Only the plan is asked for, so the UPDATE and DELETE statements in the list change
        // nothing here.
        auto rs = db->openRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(c.sql),
                                    RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            plan += rs->field(QStringLiteral("detail")).toString() + QLatin1Char('\n');
        // The plan may have several rows, two tables being joined in the last case, so the index
        // is searched for in all of them together. The full plan is printed on failure.
        EXPECT_TRUE(plan.contains(QString::fromLatin1(c.index))) << c.sql << "\n" << plan.toStdString();
    }

    // Rows enter and leave the indexes with their marks.
    const qint64 id = addDelivery();
    // Both marks are set on the same row, so that clearing one can be told apart from clearing the
    // other.
    db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = ?, BeDelete = ? WHERE IDData = ?"), {true, true, id});
    EXPECT_EQ(column(QStringLiteral("SELECT IDData FROM T_Delivery WHERE Selected <> 0")),
              QStringList{QString::number(id)});
    // Clears Selected alone. BeDelete stays set, which is why the DELETE below still finds the
    // row.
    db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
    EXPECT_TRUE(column(QStringLiteral("SELECT IDData FROM T_Delivery WHERE Selected <> 0")).isEmpty());
    // execute returns the number of rows affected, here the one row added above.
    EXPECT_EQ(db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE BeDelete <> 0")), 1);
}

TEST_F(DeliveredDatabase, newDeliveryRowHasFalseMarksAndIdsAreNeverReused)
{
    // Data entry adds a row through the table with no column set, reading its id before storing it.
    auto table = db->openRecordset(QStringLiteral("T_Delivery"), RecordsetType::Table);
    table->addNew();
    // The id must already be available between addNew and update. Reading it after the update
    // would not test what data entry relies on.
    const qint64 first = table->field(QStringLiteral("IDData")).toLongLong();
    table->update();
    table->close();
    ASSERT_GT(first, 0);
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"), RecordsetType::Snapshot,
                                {first});
    ASSERT_FALSE(rs->eof());
    // The marks were not set by the insert, so false has to come from the column defaults, and as
    // a Bool rather than as null.
    for (const char *mark : {"Selected", "BeDelete", "InDustBox"}) {
        EXPECT_EQ(rs->field(QString::fromLatin1(mark)).userType(), QMetaType::Bool) << mark;
        EXPECT_FALSE(rs->field(QString::fromLatin1(mark)).toBool()) << mark;
    }
    // Columns without a default stay null, so "never entered" remains different from zero or empty
    // text.
    for (const char *col : {"IDCustomer", "F00004", "F00013", "F00031", "DateDeliveryPrint", "QuantityType"})
        EXPECT_TRUE(rs->field(QString::fromLatin1(col)).isNull()) << col;
    rs->close();

    // Quantities keep their three decimals exactly.
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00013 = ?, F00036 = ? WHERE IDData = ?"),
                {QVariant::fromValue(*Decimal::parse(QStringLiteral("1234567890.125"))),
                 QVariant::fromValue(*Decimal::parse(QStringLiteral("999999999.999"))), first});
    rs = db->openRecordset(QStringLiteral("SELECT F00013, F00036 FROM T_Delivery WHERE IDData = ?"),
                           RecordsetType::Snapshot, {first});
    // Both numbers have twelve or more digits with the decimals included. Comparing the text shows
    // that none was lost between storing and reading.
    EXPECT_EQ(rs->field(0).value<Decimal>().toString(), QStringLiteral("1234567890.125"));
    EXPECT_EQ(rs->field(1).value<Decimal>().toString(), QStringLiteral("999999999.999"));
    rs->close();

    // The newest row is deleted on purpose. A plain SQLite integer key may give the highest id out
    // again once its row is gone, so the next id being strictly greater shows that used ids are
    // remembered.
    const qint64 second = addDelivery();
    db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {second});
    EXPECT_GT(addDelivery(), second);
}

TEST_F(DeliveredDatabase, deletingADeliveryRemovesItsPackagesButKeepsItsPrintHistory)
{
    const qint64 id = addDelivery({1, "C1", "ORDER", "KEY", 0});
    // A second delivery with a package of its own shows later that the delete reaches no other
    // delivery's packages.
    const qint64 other = addDelivery({1, "C1", "ORDER", "KEY2", 0});
    // Gives the delivery packages 1, 2 and 3 with the quantities 10, 20 and 30.
    for (int seq = 1; seq <= 3; ++seq)
        db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"),
                    {id, seq, seq * 10});
    db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, 1, 5)"), {other});
    db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, 2, ?)"),
                {QDateTime(QDate(2024, 5, 12), QTime(14, 3)), id});

    // A package of no delivery row, or beyond the hundredth, is refused.
    EXPECT_EQ(failureOf([&] {
                  // No row can have this id: other is the newest delivery, and ids only grow.
                  db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, 1, 1)"),
                              {other + 100});
              }),
              dao::err::RelatedRecordRequired);
    // Any error number is accepted for package 101. The test demands the refusal but does not fix
    // which error reports it.
    EXPECT_NE(failureOf([&] {
                  db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, 101, 1)"),
                              {id});
              }),
              0);
    EXPECT_EQ(failureOf([&] {
                  // Package 2 was stored above, so the pair of delivery and sequence already
                  // exists.
                  db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, 2, 1)"),
                              {id});
              }),
              dao::err::DuplicateKey);

    // This count before the delete proves that the entry was in the list, so the 0 at the end is
    // an effect of the delete.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Q_PrintedLog")), 1);
    db->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {id});
    // The statement names T_Delivery alone. The package rows go with their delivery, while the row
    // in T_PrintedLog must stay.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_DeliveryQTY WHERE IDData = ?"), {id}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_DeliveryQTY WHERE IDData = ?"), {other}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM T_PrintedLog WHERE IDData = ?"), {id}), 1);
    // The history list leaves out entries whose delivery row is gone.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Q_PrintedLog")), 0);
}

TEST_F(DeliveredDatabase, printHistoryQueryGivesItsColumnsByPositionNewestFirst)
{
    const qint64 id = addDelivery({7, "ORD", "PO-1", "K-1", 0});
    db->execute(QStringLiteral("UPDATE T_Delivery SET F00036 = 12.5, F00039 = ? WHERE IDData = ?"),
                {QDate(2006, 5, 12), id});
    // A delivery with no customer set. Its log entry below gets the latest date, so it would come
    // first if the query did not leave it out.
    const qint64 noCustomer = addDelivery();
    db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, 1, ?)"),
                {QDateTime(QDate(2006, 5, 12), QTime(14, 3)), id});
    db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, 3, ?)"),
                {QDateTime(QDate(2006, 5, 13), QTime(9, 0)), id});
    db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, 1, ?)"),
                {QDateTime(QDate(2006, 5, 14), QTime(9, 0)), noCustomer});

    auto rs = db->openRecordset(QStringLiteral("Q_PrintedLog"), RecordsetType::Snapshot);
    // Three entries were logged and two are listed: the one for the delivery without a customer is
    // missing.
    ASSERT_EQ(rs->recordCount(), 2);
    // The positions are the contract here: 0 and 1 are the print date and form, 2 the customer id,
    // 3 to 5 are F00004, F00007 and F00159, 6 is F00036 and 7 is F00039. Moving a column in the
    // view breaks readers that use numbers. The entry of 13 May comes before that of 12 May.
    EXPECT_EQ(rs->field(0).toDateTime(), QDateTime(QDate(2006, 5, 13), QTime(9, 0)));
    EXPECT_EQ(rs->field(1).toInt(), 3);
    EXPECT_EQ(rs->field(2).toInt(), 7);
    EXPECT_EQ(rs->field(3).toString(), QStringLiteral("ORD"));
    EXPECT_EQ(rs->field(4).toString(), QStringLiteral("PO-1"));
    EXPECT_EQ(rs->field(5).toString(), QStringLiteral("K-1"));
    EXPECT_EQ(rs->field(6).value<Decimal>().toString(), QStringLiteral("12.5"));
    EXPECT_EQ(rs->field(7).toDateTime().date(), QDate(2006, 5, 12));
    rs->moveNext();
    EXPECT_EQ(rs->field(1).toInt(), 1);
}

TEST_F(DeliveredDatabase, layoutQueryGivesEveryReportItsNameAndItemsInDrawingOrder)
{
    // The layout's id replaces %1 through arg. The left join keeps an item whose FieldName has no
    // definition row.
    const QString items = QStringLiteral(
        "SELECT Q_Report.*, M_ItemDefinition.* FROM Q_Report LEFT JOIN M_ItemDefinition ON Q_Report.FieldName = "
        "M_ItemDefinition.ItemNo Where IDReport=%1 Order By Sequence");

    // Every delivered layout yields a first row with its name: one item that draws nothing.
    const int reports = count(QStringLiteral("SELECT count(*) FROM T_Report"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT IDReport) FROM Q_Report")), reports);
    // Relies on the delivered ids running from 1 to the number of layouts without a gap.
    for (int id = 1; id <= reports; ++id) {
        auto rs = db->openRecordset(items.arg(id), RecordsetType::Snapshot);
        ASSERT_FALSE(rs->eof()) << id;
        EXPECT_EQ(rs->field(QStringLiteral("ReportName")).toString(),
                  scalar(QStringLiteral("SELECT ReportName FROM T_Report WHERE IDReport = ?"), {id}).toString());
        // Type 0 is the item that draws nothing. Together with the record count of 1 it shows that
        // a delivered layout holds no other item.
        EXPECT_EQ(rs->field(QStringLiteral("Type")).toInt(), 0);
        EXPECT_EQ(rs->recordCount(), 1);
    }
    // A layout without items gives no row at all.
    db->execute(QStringLiteral("INSERT INTO T_Report (IDReport, ReportName) VALUES (8, '自社 レイアウト')"));
    // The name alone is not enough for a row in Q_Report, which is why each delivered layout needs
    // its one empty item.
    EXPECT_TRUE(db->openRecordset(items.arg(8), RecordsetType::Snapshot)->eof());

    // Items are drawn by Sequence whatever order they were stored in; an item without a
    // definition row stays, with empty definition columns.
    const QString add = QStringLiteral("INSERT INTO T_ReportItem (IDReport, Sequence, Type, FieldName, X1, Y1) "
                                       "VALUES (8, ?, ?, ?, 100, 200)");
    // Stored in the order 30, 10, 20 and expected back as 10, 20, 30, so the order of insertion
    // cannot pass for the drawing order. The item at 20 has a null FieldName, which matches no
    // definition and must not drop the row either.
    db->execute(add, {30, 5, "%NM_CST%"});
    db->execute(add, {10, 5, "F00013"});
    db->execute(add, {20, 4, QVariant()});
    auto rs = db->openRecordset(items.arg(8), RecordsetType::Snapshot);
    ASSERT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->field(QStringLiteral("ReportName")).toString(), QStringLiteral("自社 レイアウト"));
    EXPECT_EQ(rs->field(QStringLiteral("FieldName")).toString(), QStringLiteral("F00013"));
    // Comes from the joined definition of F00013, not from the layout item.
    EXPECT_EQ(rs->field(QStringLiteral("ItemAttribute")).toString(), QStringLiteral("9"));
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("Type")).toInt(), 4);
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("FieldName")).toString(), QStringLiteral("%NM_CST%"));
    // The row is still there although no item is called %NM_CST%; its definition columns are null.
    EXPECT_TRUE(rs->field(QStringLiteral("ItemAttribute")).isNull());
    rs->close();

    // The saved parameter query gives the same rows.
    auto q = db->queryDef(QStringLiteral("Q_ReportItems"));
    // The parameter is set by its bare name, as parameterNames returns it.
    q->setParameter(QStringLiteral("pIDReport"), 8);
    auto viaQuery = q->openRecordset(RecordsetType::Snapshot);
    ASSERT_EQ(viaQuery->recordCount(), 3);
    // The smallest Sequence comes first here too, so the saved query must sort by itself.
    EXPECT_EQ(viaQuery->field(QStringLiteral("Sequence")).toInt(), 10);
}

TEST_F(DeliveredDatabase, parameterQueriesFindDeliveriesAndPackagesOutsideTheDustBox)
{
    // Stored in small letters and looked up in capitals below, so the match depends on a
    // comparison that ignores case.
    const qint64 live = addDelivery({3, "ab12", "PO", "K1", 0});
    addDelivery({3, "AB12", "PO", "K1", -1});   // the same delivery, in the dust box
    addDelivery({4, "AB12", "PO", "K1", 0});    // another customer
    // Package 2 is stored first with quantity 3, then package 1 with quantity 7. Reading 7 before
    // 3 shows that the query sorts by Sequence.
    for (int seq : {2, 1})
        db->execute(QStringLiteral("INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, ?, ?)"),
                    {live, seq, seq == 1 ? 7 : 3});

    // Codes compare without regard to letter case, as the old engine compared text.
    auto identity = db->queryDef(QStringLiteral("Q_DeliveryIdentity"));
    identity->setParameter(QStringLiteral("pIDCustomer"), 3);
    identity->setParameter(QStringLiteral("pF00004"), QStringLiteral("AB12"));
    identity->setParameter(QStringLiteral("pF00007"), QStringLiteral("PO"));
    identity->setParameter(QStringLiteral("pF00159"), QStringLiteral("K1"));
    auto rs = identity->openRecordset(RecordsetType::Snapshot);
    // Of the three similar rows one may remain. The second is excluded by its mark, where -1
    // counts as set, and the third by its customer.
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field(QStringLiteral("IDData")).toLongLong(), live);

    auto packages = db->queryDef(QStringLiteral("Q_DeliveryQTY"));
    packages->setParameter(QStringLiteral("pIDData"), live);
    rs = packages->openRecordset(RecordsetType::Snapshot);
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->field(QStringLiteral("Quantity")).value<Decimal>().toString(), QStringLiteral("7"));
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("Quantity")).value<Decimal>().toString(), QStringLiteral("3"));

    // A saved query run without its parameter fails as too few parameters.
    EXPECT_EQ(failureOf([&] { db->queryDef(QStringLiteral("Q_DeliveryQTY"))->openRecordset(RecordsetType::Snapshot); }),
              dao::err::TooFewParameters);
}

TEST_F(DeliveredDatabase, customerTablesKeepSubCodeOrderAndKeysAsTheirReadersNeed)
{
    db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('ab', 'x')"));
    // Must be read before the next insert, which replaces the last id.
    const qint64 lower = db->lastInsertId();
    // Codes that differ in letter case only are two customers; the customer save decides about codes.
    db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('AB', 'y')"));

    // A customer added with code and name only loads with every option off and form 1.
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM M_CompanyGroup WHERE IDCompanyGroup = ?"),
                                RecordsetType::Snapshot, {lower});
    // Neither insert names these columns, so the values checked here come from the column
    // defaults.
    EXPECT_FALSE(rs->field(QStringLiteral("UnUsed")).toBool());
    EXPECT_FALSE(rs->field(QStringLiteral("POUnityForm")).toBool());
    EXPECT_EQ(rs->field(QStringLiteral("POUnityFormNo")).toInt(), 1);
    EXPECT_EQ(rs->field(QStringLiteral("POCombineName")).toInt(), 0);
    // The memo text has to be present, not null, for a customer added without it.
    EXPECT_FALSE(rs->field(QStringLiteral("POORemarks")).isNull());
    rs->close();

    // Stored as 3, 1, 2 so that the sorted result below cannot come from the order of insertion.
    for (int seq : {3, 1, 2})
        db->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) "
                                   "VALUES (?, ?, ?, '')"),
                    {lower, seq, QStringLiteral("S%1").arg(seq)});
    // lower + 1 is taken as the id of the second customer. With sequence 0 its row would be sorted
    // to the front if the customer filter did not work.
    db->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany) VALUES (?, 0, 'Z')"),
                {lower + 1});
    // column returns the first field, so three equal ids show two things: IDCompanyGroup is the
    // first column of Q_Maker, and the other customer's row is left out.
    EXPECT_EQ(column(QStringLiteral("Select * From Q_Maker Where IDCompanyGroup=%1").arg(lower)),
              (QStringList{QString::number(lower), QString::number(lower), QString::number(lower)}));
    // This query has no ORDER BY of its own. The order S1, S2, S3 must come from the view.
    EXPECT_EQ(column(QStringLiteral("SELECT CodeCompany FROM Q_Maker WHERE IDCompanyGroup = ?"), {lower}),
              (QStringList{"S1", "S2", "S3"}));
    EXPECT_EQ(failureOf([&] {
                  // Sequence 2 is already taken for this customer, and the same number may not
                  // occur twice within one customer.
                  db->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence) VALUES (?, 2)"),
                              {lower});
              }),
              dao::err::DuplicateKey);

    // Item rows: slot 9 beside slots 0 to 3, one row per slot.
    const QString used = QStringLiteral("INSERT INTO M_DeliveryUsed (IDCompanyGroup, [Index], FieldName, Attribute, "
                                        "Start, Length) VALUES (?, ?, 'F00164', 'X', 1, 25)");
    // The slots need not be consecutive, and they are stored out of order. Index is a keyword in
    // SQL, hence the brackets around the column name.
    for (int slot : {9, 0, 3})
        db->execute(used, {lower, slot});
    EXPECT_EQ(column(QStringLiteral("SELECT [Index] FROM M_DeliveryUsed WHERE IDCompanyGroup = ? ORDER BY [Index]"),
                     {lower}),
              (QStringList{"0", "3", "9"}));
    // Slot 3 exists for this customer, so a second row for it collides even though its other
    // values are the same.
    EXPECT_EQ(failureOf([&] { db->execute(used, {lower, 3}); }), dao::err::DuplicateKey);

    // Article codes are unique as the old engine compared them: without regard to letter case.
    db->execute(QStringLiteral("INSERT INTO M_Article (ArticleCustomerCode) VALUES ('abc-1')"));
    // Differs from the code above in letter case alone. This is the opposite of the customer
    // codes, where 'ab' and 'AB' are both accepted.
    EXPECT_EQ(failureOf([&] { db->execute(QStringLiteral("INSERT INTO M_Article (ArticleCustomerCode) VALUES ('ABC-1')")); }),
              dao::err::DuplicateKey);
}

// A plain TEST without the fixture, so no connection of the program is open while the other
// process reads the file.
TEST(DeliveredDatabaseFile, theCommandLineSqliteProgramReadsIt)
{
    const QString sqlite = QStringLiteral("/usr/bin/sqlite3");
    // The program is optional on the machine running the tests, so its absence skips the test
    // rather than failing it.
    if (!QFile::exists(sqlite))
        GTEST_SKIP() << "no sqlite3 program";
    nalotest::TempDatabase copy;
    QProcess p;
    p.start(sqlite, {copy.path(), QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM T_Report;")});
    // Also returns false when the program could not be started, so the exit code below is read
    // only after a real run.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Two statements print one line each: the result of the integrity check and the seven layouts
    // expected by the reference row test above.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"ok", "7"}));
}

TEST(DeliveredDatabaseTool, aFailingScriptLeavesNoDatabaseBehind)
{
    nalotest::TempDir dir;
    const QString good = dir.file(QStringLiteral("10_good.sql")), bad = dir.file(QStringLiteral("20_bad.sql"));
    const QString out = dir.file(QStringLiteral("out.MDB"));
    // The ASSERT macros need a function returning void, as this lambda does. A failed one leaves
    // the lambda but not the test.
    auto write = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(good, "CREATE TABLE A (X INTEGER);\n");
    // No table of this name is created, so the tool fails in the second script, after the first
    // has already done work that must not survive.
    write(bad, "INSERT INTO Missing VALUES (1);\n");

    QProcess p;
    // The first argument is the database to write, and the scripts follow in the order they are to
    // run.
    p.start(QStringLiteral(NALO_DB_TOOL), {out, good, bad});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    // The message must name the script that failed, so that it can be found among many.
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("20_bad.sql")));
    // The whole directory is compared, hidden files included. A half-written output, a temporary
    // file or a journal left by the tool would each appear as an extra entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"10_good.sql", "20_bad.sql"}));

    // The same run without the failing script succeeds. The tool applies the upgrade steps to what
    // the scripts wrote, and the steps change the delivered schema: so the scripts start from it.
    QStringList scripts{out};
    const QDir schema(QStringLiteral(NALO_DB_SCHEMA_DIR));
    // Sorted by name, because the scripts run in the order given and later ones may need the
    // tables of earlier ones.
    for (const QString &name : schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        scripts << schema.filePath(name);
    // Placed after the schema, so table A is created in a database that already has the delivered
    // structure.
    scripts << good;
    // The process object can be used again because the first run has finished.
    p.start(QStringLiteral(NALO_DB_TOOL), scripts);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The result is opened through the program's own database layer, and finding table A shows
    // that the extra script took effect.
    auto db = dao::Database::open(out);
    EXPECT_TRUE(db->hasTable(QStringLiteral("A")));
}

}  // namespace
