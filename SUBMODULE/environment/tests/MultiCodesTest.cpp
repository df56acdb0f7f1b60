/*
 * Tests the code list from three sides: searching and keying it in memory, loading it when an
 * environment is given a database, and writing it back to table M_MyCode. The in-memory tests
 * build their own MultiCodes; the others run on EnvOwnCodes, which gives each test a temporary
 * database. nlEnvironment instances share their database and codes, so that fixture takes the
 * database away again after each test. Rows are compared in table order, not just by content.
 */
#include "EnvFixture.h"
#include "platform/ui/MsgBox.h"

using namespace Jorv_Environment;

namespace {

// Returns the rows in the order the table recordset delivers them, unsorted, so comparing two
// results checks row order as well as contents.
QList<QPair<QString, QString>> tableRows(dao::Database &db)
{
    QList<QPair<QString, QString>> rows;
    auto rs = db.openRecordset(QStringLiteral("M_MyCode"), dao::RecordsetType::Table);
    for (; !rs->eof(); rs->moveNext())
        rows.append({rs->field(QStringLiteral("MyCode")).toString(), rs->field(QStringLiteral("MyName")).toString()});
    return rows;
}

void insertCode(dao::Database &db, const QString &code, const QString &name)
{
    db.execute(QStringLiteral("INSERT INTO M_MyCode (MyCode, MyName) VALUES (?, ?)"), {code, name});
}

}  // namespace

TEST(MultiCodesSearch, firstOwnCodeInListOrderThatIsAPrefixWins)
{
    using Codes = std::vector<std::pair<const char *, const char *>>;
    // List order decides, not the length of the match: for 1234 the list 12, 123 gives A, and the
    // reversed list gives B. For 125 the code 123 is no prefix, so the search goes on to 12. No
    // match gives an empty name.
    struct Row { Codes codes; const char *search; const char *expected; };
    const std::vector<Row> rows = {
        {{}, "1234", ""},
        {{{"12", "A"}, {"123", "B"}}, "1234", "A"},
        {{{"123", "B"}, {"12", "A"}}, "1234", "B"},
        {{{"123", "B"}, {"12", "A"}}, "125", "A"},
        {{{"123", " Name B "}}, " 123 ", "Name B"},     // both sides trimmed
        {{{"AB", "X"}}, "ab", ""},                       // letter case counts
        {{{"12  ", "T"}}, "12", "T"},                    // trailing blanks of the stored code
        {{{"1234", "Long"}}, "123", ""},                 // a code longer than the search never matches
        {{{"9", "N"}, {"", "Empty"}}, "12", "Empty"},    // an empty code matches everything
    };
    for (const auto &r : rows) {
        MultiCodes codes;
        for (const auto &[c, n] : r.codes)
            codes.Add(QString::fromUtf8(c), QString::fromUtf8(n), QString::fromUtf8(c));
        EXPECT_EQ(codes.Search(QString::fromUtf8(r.search)), QString::fromUtf8(r.expected)) << r.search;
    }
    // The search for 12 matches a stored code with two trailing blanks, but the trimming must stay
    // inside the comparison: Item(1), the first position, still holds all four characters.
    MultiCodes stored;
    stored.Add(QStringLiteral("12  "), QStringLiteral("T"), QStringLiteral("12  "));
    stored.Search(QStringLiteral("12"));
    EXPECT_EQ(stored.Item(1)->mCode, QStringLiteral("12  ")) << "the stored text is not changed";
}

TEST(MultiCodesCollection, positionsKeysAndTheirErrors)
{
    MultiCodes codes;
    codes.Add(QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("1"));
    codes.Add(QStringLiteral("2"), QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("k2"));
    codes.Add(QStringLiteral("3"), QStringLiteral("three"), QStringLiteral("3"));
    EXPECT_EQ(codes.Count(), 3);
    EXPECT_EQ(codes.Item(2)->mName, QStringLiteral("two"));
    // A key is found whatever its letter case, unlike the codes in Search.
    EXPECT_EQ(codes.Item(QStringLiteral("K2"))->mName, QStringLiteral("two"));
    EXPECT_EQ(codes.Item(QVariant(3))->mName, QStringLiteral("three"));
    EXPECT_EQ(codes.Item(QVariant(QStringLiteral("k2")))->mCode, QStringLiteral("2"));

    EXPECT_EQ(errorOf([&] { codes.Add(QString(), QString(), QString(), QStringLiteral("k2")); }).number(), 457);
    EXPECT_EQ(codes.Count(), 3);
    // 0 and 4 lie just outside the valid positions 1 to 3; an unused key and an empty text fail
    // the same way, for Item and Remove alike.
    for (const auto &bad : {QVariant(0), QVariant(4), QVariant(QStringLiteral("nokey")), QVariant(QString())}) {
        EXPECT_EQ(errorOf([&] { codes.Item(bad); }).number(), 5) << bad.toString().toStdString();
        EXPECT_EQ(errorOf([&] { codes.Remove(bad); }).number(), 5);
    }
    codes.Remove(1);
    EXPECT_EQ(codes.Item(1)->mName, QStringLiteral("two")) << "later items move up";
    codes.Remove(QStringLiteral("k2"));
    QStringList names;
    for (const auto &item : codes)
        names << item->mName;
    EXPECT_EQ(names, QStringList{QStringLiteral("three")});
}

class EnvOwnCodes : public EnvFixture {
protected:
    void TearDown() override
    {
        // The database handle outlives the instances: leave none behind for the next test.
        nlEnvironment env;
        // Assigning a null database may raise an NlError; it is swallowed so that cleaning up
        // cannot fail a test that has already passed.
        try {
            env.setDbNalo(nullptr);
        } catch (const NlError &) {
        }
    }
    // The order matters: members are built top down and destroyed bottom up, so the file object
    // exists before db opens its path and outlives this handle.
    nalotest::TempDatabase file;
    dao::DatabasePtr db = dao::Database::open(file.path());
};

TEST_F(EnvOwnCodes, assigningTheDatabaseHandsItOnAndLoadsTheCodesOnce)
{
    insertCode(*db, QStringLiteral("12"), QStringLiteral("A"));
    insertCode(*db, QStringLiteral("123"), QStringLiteral("B"));
    nlEnvironment env;
    env.setDbNalo(db);
    // Assigned a second time on purpose: were the codes loaded again on top of the first two, the
    // count below would be 4.
    env.setDbNalo(db);
    EXPECT_EQ(env.dbNalo(), db);
    EXPECT_EQ(env.Printing()->dbNalo(), db);
    ASSERT_EQ(env.MultiCodes()->Count(), 2);
    EXPECT_EQ(env.MultiCodes()->Item(1)->Key, QStringLiteral("12"));
    EXPECT_EQ(env.MultiCodes()->Item(1)->mCode, QStringLiteral("12"));
    EXPECT_EQ(env.MultiCodes()->Item(2)->mName, QStringLiteral("B"));
    EXPECT_EQ(env.MultiCodes()->Search(QStringLiteral("1239")), QStringLiteral("A"));

    nlEnvironment other;
    EXPECT_EQ(other.dbNalo(), db);
    EXPECT_EQ(other.MultiCodes()->Count(), 2);
}

TEST_F(EnvOwnCodes, aFailedLoadKeepsTheCodesAndStillStoresTheDatabase)
{
    insertCode(*db, QStringLiteral("77"), QStringLiteral("Kept"));
    nalotest::TempDatabase brokenFile;
    auto broken = dao::Database::open(brokenFile.path());
    broken->execute(QStringLiteral("DROP TABLE M_MyCode"));

    nlEnvironment env;
    env.setDbNalo(db);
    // Taken before the failing assignment, so the last checks look at the collection that the
    // first load filled.
    const auto codes = env.MultiCodes();
    const NlError e = errorOf([&] { env.setDbNalo(broken); });
    EXPECT_NE(e.number(), 0) << "the load error reaches the caller";
    EXPECT_EQ(env.dbNalo(), broken);
    EXPECT_EQ(env.Printing()->dbNalo(), broken);
    ASSERT_EQ(codes->Count(), 1) << "no partial list replaces the loaded one";
    EXPECT_EQ(codes->Item(1)->mName, QStringLiteral("Kept"));
}

// SaveMultiCodes has no parameters: it writes the collection and database the environment holds. B
// is added before A so that a table sorted by code would fail the comparison.
TEST_F(EnvOwnCodes, saveRewritesTheTableInListOrderAndRollsBackOnError)
{
    insertCode(*db, QStringLiteral("OLD1"), QStringLiteral("old one"));
    insertCode(*db, QStringLiteral("OLD2"), QStringLiteral("old two"));
    nlEnvironment env;
    env.setDbNalo(db);
    vbmsg::ScriptedDialogs dialogs;
    auto codes = env.MultiCodes();

    codes->Clear();
    codes->Add(QStringLiteral("B"), QStringLiteral("second"), QStringLiteral("B"));
    codes->Add(QStringLiteral("A"), QStringLiteral("first"), QStringLiteral("A"));
    SaveMultiCodes();
    EXPECT_EQ(tableRows(*db), (QList<QPair<QString, QString>>{{QStringLiteral("B"), QStringLiteral("second")},
                                                               {QStringLiteral("A"), QStringLiteral("first")}}));
    EXPECT_TRUE(dialogs.boxes().empty());

    // The third row is too long for its column: the message, and the table as before the save.
    codes->Add(QStringLiteral("C"), QString(61, QLatin1Char('x')), QStringLiteral("C"));
    SaveMultiCodes();
    EXPECT_EQ(tableRows(*db).size(), 2);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].style, 48);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("受注者情報 - PutAll"));
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral("(3163)"))) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(codes->Count(), 3) << "the collection keeps its contents";
    // Depth 0 means the failed save closed its transaction; the next save would otherwise run
    // inside it.
    EXPECT_EQ(db->transactionDepth(), 0);

    codes->Clear();
    SaveMultiCodes();
    EXPECT_TRUE(tableRows(*db).isEmpty());
}

// Three states meet here: the rows as opened, the rows as edited, and the table at the moment of
// saving. An opened position missing from the edited rows is a deletion, origin 0 an addition.
TEST_F(EnvOwnCodes, savingTheEditorsChangesTouchesOnlyTheRowsItChanged)
{
    using Rows = std::vector<CodesRow>;
    using Table = QList<QPair<QString, QString>>;
    const auto pair = [](const char *code, const char *name) {
        return QPair<QString, QString>(QString::fromLatin1(code), QString::fromLatin1(name));
    };
    // With another program's code in the table, position 1 is missing from the edited rows, so 1/X
    // is deleted; 2/Y is unchanged; 9/Other was never opened here and stays; 3/Z has origin 0 and
    // goes last, which gives 2, 9, 3. With two equal 1/X rows and the second removed, deleting the
    // first instead would show as the order 2, 1.
    const struct {
        const char *what;
        Table stored;                  // the table when the editor opened
        Rows edited;                   // origin: position in the opened list, 0 for an added row
        std::function<void()> meanwhile;
        Table expected;
    } cases[] = {
        {"two codes swapped keep their places", {pair("12", "A"), pair("123", "B")},
         {{"123", "B", 1}, {"12", "A", 2}}, nullptr, {pair("123", "B"), pair("12", "A")}},
        {"the second of two equal rows removed", {pair("1", "X"), pair("2", "Y"), pair("1", "X")},
         {{"1", "X", 1}, {"2", "Y", 2}}, nullptr, {pair("1", "X"), pair("2", "Y")}},
        {"a code of another program added meanwhile stays", {pair("1", "X"), pair("2", "Y")},
         {{"2", "Y", 2}, {"3", "Z", 0}}, [&] { insertCode(*db, QStringLiteral("9"), QStringLiteral("Other")); },
         {pair("2", "Y"), pair("9", "Other"), pair("3", "Z")}},
        {"a row removed here and elsewhere is simply gone", {pair("1", "X"), pair("2", "Y")},
         {{"2", "Y", 2}}, [&] { db->execute(QStringLiteral("DELETE FROM M_MyCode WHERE MyCode = '1'")); },
         {pair("2", "Y")}},
        {"a row changed here but removed elsewhere comes back as changed", {pair("1", "X"), pair("2", "Y")},
         {{"1", "X", 1}, {"2", "Y2", 2}}, [&] { db->execute(QStringLiteral("DELETE FROM M_MyCode WHERE MyCode = '2'")); },
         {pair("1", "X"), pair("2", "Y2")}},
        {"codes differing only in case are different rows", {pair("ab", "lower"), pair("AB", "upper")},
         {{"ab", "lower", 1}}, nullptr, {pair("ab", "lower")}},
    };
    vbmsg::ScriptedDialogs dialogs;
    for (const auto &c : cases) {
        db->execute(QStringLiteral("DELETE FROM M_MyCode"));
        Rows opened;
        for (const auto &[code, name] : c.stored) {
            insertCode(*db, code, name);
            // The size is read before the push, so the first row gets position 1, matching the
            // origins in the edited lists.
            opened.push_back({code, name, int(opened.size()) + 1});
        }
        if (c.meanwhile)
            c.meanwhile();
        EXPECT_TRUE(SaveMultiCodesChanges(opened, c.edited, *db)) << c.what;
        EXPECT_EQ(tableRows(*db), c.expected) << c.what;
    }
    EXPECT_TRUE(dialogs.boxes().empty());

    // A refused row: the message, and the table as it was.
    const Table before = tableRows(*db);
    // Relies on the last case having left ab/lower as the only row. The name of 61 characters is
    // refused, which must return false and leave that row as it was.
    EXPECT_FALSE(SaveMultiCodesChanges({{"ab", "lower", 1}}, {{"ab", QString(61, QLatin1Char('x')), 1}}, *db));
    EXPECT_EQ(tableRows(*db), before);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("受注者情報 - PutAll"));
    EXPECT_EQ(db->transactionDepth(), 0);
}
