// The article store over a copy of the delivered database: the cache and the table agree after
// every write, also when the caller's transaction is rolled back.
#include "SUBMODULE/article/nlArticle.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Leaves ID at its default, because the store assigns it on insert; tests that need a certain ID
// set it afterwards.
typeArticleMaster article(const QString &code, const QString &myCode = QString(), const QString &name = QString(),
                          const QString &kanji = QString(), Decimal qty = Decimal())
{
    typeArticleMaster a;
    a.Code = code;
    a.MyCode = myCode;
    a.Name = name;
    a.NameKanji = kanji;
    a.Quantity = qty;
    return a;
}

// Gives each test its own temporary database, while the store behind nlArticle is shared by the
// whole process. Message boxes are collected in dialogs, so a test can count them and compare
// their text.
class ArticleStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dao::Database::open(tmp.path());
    }
    // The store outlives the fixture, so it must let go of the database here: handing over null
    // removes its listeners and leaves an empty cache. Only then does the reset drop the fixture's
    // own reference, before the temporary database goes.
    void TearDown() override
    {
        store.setDbNalo(nullptr);
        db.reset();
    }

    // Writes to the table past the store, so the cache does not learn of the row until the next
    // hand-over. Passing QVariant() as kanji makes that column Null; qty must be a readable
    // number, since the parse result is used unchecked.
    void insertRow(const QString &code, const QVariant &kanji = QString(), const QString &qty = QStringLiteral("0"))
    {
        db->execute(QStringLiteral("INSERT INTO M_Article (ArticleCustomerCode, ArticleMyCode, ArticleName, "
                                   "ArticleKanjiName, Quantity) VALUES (?, ?, ?, ?, ?)"),
                    {code, code + QStringLiteral("-my"), code + QStringLiteral("-name"), kanji,
                     QVariant::fromValue(*Decimal::parse(qty))});
    }

    // Reads the columns without the store's own row reader, so a mistake there cannot hide on both
    // sides of the comparison. A Null text comes out as an empty string, as it should in the
    // cache.
    std::vector<typeArticleMaster> tableRows()
    {
        std::vector<typeArticleMaster> rows;
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM M_Article ORDER BY IDArticle"),
                                    dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext()) {
            typeArticleMaster a;
            a.ID = qint32(rs->field(QStringLiteral("IDArticle")).toLongLong());
            a.Code = rs->field(QStringLiteral("ArticleCustomerCode")).toString();
            a.MyCode = rs->field(QStringLiteral("ArticleMyCode")).toString();
            a.Name = rs->field(QStringLiteral("ArticleName")).toString();
            a.NameKanji = rs->field(QStringLiteral("ArticleKanjiName")).toString();
            a.Quantity = rs->field(QStringLiteral("Quantity")).value<Decimal>();
            rows.push_back(a);
        }
        return rows;
    }

    // Sorts a copy by ID, because the cache keeps its own order: a saved article moves to the end.
    // The cache itself is left as it was.
    std::vector<typeArticleMaster> cacheById()
    {
        auto items = store.Articles()->Items();
        std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.ID < b.ID; });
        return items;
    }

    // Compares whole records, so a wrong ID, text or quantity fails as much as a missing or
    // surplus article. The order in the cache is not checked here.
    void expectCacheMatchesTable() { EXPECT_EQ(cacheById(), tableRows()); }

    nalotest::TempDatabase tmp;
    dao::DatabasePtr db;
    nlArticle store;
    vbmsg::ScriptedDialogs dialogs;
};

// B-2 goes in before A-1, so a cache sorted by code would fail. The keys must be the IDs as
// decimal text, in the same order as the items.
TEST_F(ArticleStore, loadsEveryRowInTableOrderAndReadsNullAsEmpty)
{
    insertRow(QStringLiteral("B-2"), QVariant(), QStringLiteral("12.5"));
    insertRow(QStringLiteral("A-1"), QStringLiteral("漢字"));
    store.setDbNalo(db);

    const auto items = store.Articles()->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Code, QStringLiteral("B-2"));
    EXPECT_EQ(items[0].NameKanji, QString());
    EXPECT_EQ(items[0].Quantity, *Decimal::parse(QStringLiteral("12.5")));
    EXPECT_EQ(items[1].NameKanji, QStringLiteral("漢字"));
    EXPECT_EQ(store.Articles()->Keys(), (std::vector<QString>{QString::number(items[0].ID), QString::number(items[1].ID)}));
    expectCacheMatchesTable();
}

TEST_F(ArticleStore, findComparesCodesCharacterForCharacter)
{
    // The table's unique index folds A-Z, so "ABC-1" and "abc-1" cannot both be rows; a record code
    // that differs from the master's in case, width or blanks is still not that article.
    insertRow(QStringLiteral("ABC-1"));
    insertRow(QStringLiteral("x y"));
    insertRow(QStringLiteral("ｶﾞ-2"));
    store.setDbNalo(db);

    struct Case {
        const char *search;
        const char *found;   // nullptr: nothing
    } cases[] = {
        {"ABC-1", "ABC-1"},
        {"abc-1", nullptr},        // letter case counts
        {"Abc-1", nullptr},
        {"ＡＢＣ-1", nullptr},      // width counts
        {"ABC－1", nullptr},
        {"ABC-1 ", nullptr},       // blanks count, nothing is trimmed
        {" ABC-1", nullptr},
        {"x y", "x y"},
        {"X Y", nullptr},
        {"x  y", nullptr},
        {"ｶﾞ-2", "ｶﾞ-2"},
        {"ガ-2", nullptr},
        {"", nullptr},
    };
    // The expected code is compared as well, since a search that folded case could return a record
    // whose code is spelled differently.
    for (const Case &c : cases) {
        const auto found = store.Find(QString::fromUtf8(c.search));
        if (c.found) {
            ASSERT_TRUE(found.has_value()) << c.search;
            EXPECT_EQ(found->Code, QString::fromUtf8(c.found)) << c.search;
        } else {
            EXPECT_FALSE(found.has_value()) << c.search;
        }
    }
    // A copy: changing it changes neither cache nor table.
    auto copy = store.Find(QStringLiteral("ABC-1"));
    copy->Code = QStringLiteral("changed");
    EXPECT_TRUE(store.Find(QStringLiteral("ABC-1")).has_value());
    expectCacheMatchesTable();

    // A cache that holds codes differing only in case (an insert rolled back after another program
    // took the other spelling) gives each search its own record.
    auto both = std::make_shared<ArticleCollection>();
    typeArticleMaster upper, lower;
    upper.ID = 1;
    upper.Code = QStringLiteral("ABC-1");
    lower.ID = 2;
    lower.Code = QStringLiteral("abc-1");
    both->Add(upper, ArticleCollection::KeyOf(upper.ID));
    both->Add(lower, ArticleCollection::KeyOf(lower.ID));
    // Replaces the shared cache with records that have no rows behind them, so the comparison with
    // the table has to come before this point.
    store.setArticles(both);
    EXPECT_EQ(store.Find(QStringLiteral("abc-1"))->ID, 2);
    EXPECT_EQ(store.Find(QStringLiteral("ABC-1"))->ID, 1);
    EXPECT_FALSE(store.Find(QStringLiteral("aBC-1")).has_value());
}

TEST_F(ArticleStore, findBeforeAnyDatabaseRaises)
{
    // Earlier tests leave an empty cache behind, not a null one, and an empty cache would merely
    // find nothing. Setting null restores the state before the first hand-over.
    store.setArticles(nullptr);
    try {
        store.Find(QStringLiteral("A"));
        FAIL() << "no error";
    } catch (const NlError &e) {
        EXPECT_EQ(e.number(), 91);
    }
}

TEST_F(ArticleStore, addNewFillsTheIdAndIsFoundWithoutReload)
{
    store.setDbNalo(db);
    typeArticleMaster a = article(QStringLiteral("NEW-1"), QStringLiteral("MY-1"), QStringLiteral("ﾋﾝﾒｲ"));
    // An ID set by the caller must not survive: the store takes the new one from the added row and
    // writes it back on success.
    a.ID = 999;
    ASSERT_TRUE(store.AddNew(a));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_NE(a.ID, 999);

    const auto found = store.Find(QStringLiteral("NEW-1"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, a);

    // Empty texts are stored as empty strings, never as Null.
    auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM M_Article WHERE ArticleKanjiName = '' "
                                               "AND Quantity = 0 AND IDArticle = ?"),
                                dao::RecordsetType::Snapshot, {a.ID});
    EXPECT_EQ(rs->field(0).toLongLong(), 1);
    expectCacheMatchesTable();
}

TEST_F(ArticleStore, quantityIsKeptToFourPlacesInRecordCacheAndTable)
{
    store.setDbNalo(db);
    const struct {
        const char *given;
        const char *kept;
    } cases[] = {
        {"1.23456", "1.2346"},
        {"0.00005", "0"},         // halves go to the even neighbour, as Currency does
        {"0.00015", "0.0002"},
        {"12.5", "12.5"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const Decimal kept = *Decimal::parse(QString::fromLatin1(c.kept));
        // The counter gives each case its own code, as the table's unique index would refuse a
        // repeated one.
        typeArticleMaster a = article(QStringLiteral("Q%1").arg(n++));
        a.Quantity = *Decimal::parse(QString::fromLatin1(c.given));
        ASSERT_TRUE(store.AddNew(a));
        EXPECT_EQ(a.Quantity, kept);
        EXPECT_EQ(store.Find(a.Code)->Quantity, kept);

        typeArticleMaster changed = a;
        // Puts the unrounded value back, since AddNew has already rounded the one in a. Save takes
        // its record as const, so the rounding shows in the cache and the table, not in changed.
        changed.Quantity = *Decimal::parse(QString::fromLatin1(c.given));
        changed.Name = QStringLiteral("CHANGED");
        ASSERT_TRUE(store.Save(changed));
        EXPECT_EQ(store.Find(a.Code)->Quantity, kept);
    }
    EXPECT_TRUE(dialogs.boxes().empty());
    expectCacheMatchesTable();
}

TEST_F(ArticleStore, addNewRefusalsLeaveRecordCacheAndTableAsTheyWere)
{
    store.setDbNalo(db);
    typeArticleMaster first = article(QStringLiteral("DUP"));
    ASSERT_TRUE(store.AddNew(first));

    // An empty text means that only the end of the message is compared. "dup" collides with "DUP"
    // because the index folds letter case; the 26-character code fails with an error other than a
    // duplicate key and so gets the general [AddNew] box.
    struct Case {
        QString code;
        QString text;
        QString title;
    } cases[] = {
        {QStringLiteral("DUP"), QStringLiteral("発注者品名ｺｰﾄﾞが重複しています"), QStringLiteral("品名ﾏｽﾀ 保存...")},
        {QStringLiteral("dup"), QStringLiteral("発注者品名ｺｰﾄﾞが重複しています"), QStringLiteral("品名ﾏｽﾀ 保存...")},
        {QString(26, QLatin1Char('L')), QString(), QStringLiteral("品名ﾏｽﾀ - [AddNew]")},
    };
    for (const Case &c : cases) {
        // Each case must count its own box alone.
        dialogs.clear();
        typeArticleMaster a = article(c.code);
        // The insert works on a copy and hands it back on success only, so a refusal must leave
        // this ID in place.
        a.ID = 77;
        EXPECT_FALSE(store.AddNew(a)) << c.code.toStdString();
        EXPECT_EQ(a.ID, 77);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        const auto &box = dialogs.boxes().front();
        if (c.text.isEmpty())
            EXPECT_TRUE(box.text.endsWith(QStringLiteral("(3163)"))) << box.text.toStdString();
        else
            EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    }
    EXPECT_EQ(store.Articles()->Count(), 1);
    expectCacheMatchesTable();
}

// The store replaces a cached article by removing it and adding it again, so the order A, B
// becomes B, A. The table's row order does not matter to the last comparison, which sorts by ID.
TEST_F(ArticleStore, saveChangesRowAndMovesTheArticleToTheEndOfTheCache)
{
    insertRow(QStringLiteral("A"));
    insertRow(QStringLiteral("B"));
    store.setDbNalo(db);
    typeArticleMaster a = *store.Find(QStringLiteral("A"));
    a.Name = QStringLiteral("ﾆｭｰ");
    a.Quantity = *Decimal::parse(QStringLiteral("3.25"));
    ASSERT_TRUE(store.Save(a));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(store.Articles()->Items().back(), a);
    expectCacheMatchesTable();
}

// Three ways to change no row: an update of an unknown ID, an update to a code that another
// article holds, and a delete of an unknown ID. Both updates end in the same box, because the
// store treats the duplicate key as zero rows changed.
TEST_F(ArticleStore, saveOrDeleteThatChangesNoRowReportsFalse)
{
    insertRow(QStringLiteral("A"));
    insertRow(QStringLiteral("B"));
    store.setDbNalo(db);
    const QString notSaved = QStringLiteral("更新されませんでした\r\n発注者品名ｺｰﾄﾞが重複している可能性があります\r\n"
                                            "入力した値を確認してください");
    typeArticleMaster missing = article(QStringLiteral("Z"));
    missing.ID = 4711;
    typeArticleMaster takesB = *store.Find(QStringLiteral("A"));
    // Lower case on purpose: the index folds it onto "B", so the update hits a duplicate key
    // although the two codes differ as text.
    takesB.Code = QStringLiteral("b");

    EXPECT_FALSE(store.Save(missing));
    EXPECT_FALSE(store.Save(takesB));
    EXPECT_FALSE(store.Delete(4711));
    ASSERT_EQ(dialogs.boxes().size(), 3u);
    EXPECT_EQ(dialogs.boxes()[0].text, notSaved);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("品名ﾏｽﾀ 保存..."));
    EXPECT_EQ(dialogs.boxes()[1].text, notSaved);
    EXPECT_EQ(dialogs.boxes()[2].text, QStringLiteral("削除できませんでした"));
    EXPECT_EQ(dialogs.boxes()[2].title, QStringLiteral("品名ﾏｽﾀ 削除..."));
    for (const auto &box : dialogs.boxes())
        EXPECT_EQ(box.style, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    // The cache is changed only after the table was, so the refused code must not show up here.
    EXPECT_EQ(store.Find(QStringLiteral("A"))->Code, QStringLiteral("A"));
    expectCacheMatchesTable();
}

TEST_F(ArticleStore, deleteRemovesRowAndCacheEntry)
{
    insertRow(QStringLiteral("A"));
    insertRow(QStringLiteral("B"));
    store.setDbNalo(db);
    // The ID is looked up before the delete runs, while the article is still cached.
    ASSERT_TRUE(store.Delete(store.Find(QStringLiteral("A"))->ID));
    EXPECT_FALSE(store.Find(QStringLiteral("A")).has_value());
    EXPECT_EQ(store.Articles()->Count(), 1);
    expectCacheMatchesTable();
}

// The store looks for the key before removing it, so an article missing from the cache is no
// error. Saving LATE-1 adds it, and deleting LATE-2 finds nothing to drop, which leaves cache and
// table equal.
TEST_F(ArticleStore, writesReportTrueWhenTheCacheLackedTheArticle)
{
    store.setDbNalo(db);
    // Rows written by someone else after the cache was loaded.
    insertRow(QStringLiteral("LATE-1"));
    insertRow(QStringLiteral("LATE-2"));
    const auto rows = tableRows();
    typeArticleMaster changed = rows[0];
    changed.MyCode = QStringLiteral("NEW");
    EXPECT_TRUE(store.Save(changed));
    EXPECT_TRUE(store.Delete(rows[1].ID));
    EXPECT_TRUE(dialogs.boxes().empty());
    expectCacheMatchesTable();
}

// Covers an insert, an update and a delete in one transaction. The store notes the three IDs and
// re-reads their rows after the rollback: ADDED has no row and leaves the cache, KEEP gets its old
// name back, and GONE returns.
TEST_F(ArticleStore, rolledBackWritesLeaveTheCacheAsTheTable)
{
    insertRow(QStringLiteral("KEEP"));
    insertRow(QStringLiteral("GONE"));
    store.setDbNalo(db);
    const typeArticleMaster keep = *store.Find(QStringLiteral("KEEP"));

    db->beginTrans();
    typeArticleMaster added = article(QStringLiteral("ADDED"));
    ASSERT_TRUE(store.AddNew(added));
    typeArticleMaster edited = keep;
    edited.Name = QStringLiteral("EDITED");
    ASSERT_TRUE(store.Save(edited));
    ASSERT_TRUE(store.Delete(store.Find(QStringLiteral("GONE"))->ID));
    // The transaction is still open: the table is read through the same database handle, so it
    // shows the uncommitted writes that the cache already holds.
    expectCacheMatchesTable();
    db->rollback();

    EXPECT_FALSE(store.Find(QStringLiteral("ADDED")).has_value());
    EXPECT_EQ(*store.Find(QStringLiteral("KEEP")), keep);
    EXPECT_TRUE(store.Find(QStringLiteral("GONE")).has_value());
    expectCacheMatchesTable();

    // The id the rollback freed is handed out again: the cache takes it without complaint.
    typeArticleMaster again = article(QStringLiteral("AGAIN"));
    ASSERT_TRUE(store.AddNew(again));
    EXPECT_TRUE(dialogs.boxes().empty());
    expectCacheMatchesTable();
}

TEST_F(ArticleStore, nestedTransactionsKeepWhatTheOuterOneStillHolds)
{
    store.setDbNalo(db);
    db->beginTrans();
    db->beginTrans();
    typeArticleMaster inner = article(QStringLiteral("INNER"));
    ASSERT_TRUE(store.AddNew(inner));
    // INNER can still be undone by the outer transaction, so the store has to keep its ID noted.
    db->commitTrans();               // into the outer transaction
    db->beginTrans();
    typeArticleMaster dropped = article(QStringLiteral("DROPPED"));
    ASSERT_TRUE(store.AddNew(dropped));
    // The store re-reads both noted rows: INNER is still in the table and stays cached, DROPPED is
    // gone and is removed. As the outer transaction is open, the noted IDs are kept.
    db->rollback();                  // the inner one only
    EXPECT_TRUE(store.Find(QStringLiteral("INNER")).has_value());
    EXPECT_FALSE(store.Find(QStringLiteral("DROPPED")).has_value());
    expectCacheMatchesTable();

    {
        // Opened inside the outer transaction, so its commit does not make COMMITTED final yet;
        // the commit after the block does.
        dao::Transaction outer(*db);
        typeArticleMaster committed = article(QStringLiteral("COMMITTED"));
        ASSERT_TRUE(store.AddNew(committed));
        outer.commit();
    }
    // Ends the outermost transaction. From here nothing written in it can be rolled back, and the
    // store forgets the noted IDs.
    db->commitTrans();
    EXPECT_TRUE(store.Find(QStringLiteral("INNER")).has_value());
    EXPECT_TRUE(store.Find(QStringLiteral("COMMITTED")).has_value());

    // A later rolled-back transaction takes only its own rows with it.
    {
        // Left without a commit, so the end of the block rolls it back and takes TEMP out of the
        // table.
        dao::Transaction later(*db);
        typeArticleMaster temp = article(QStringLiteral("TEMP"));
        ASSERT_TRUE(store.AddNew(temp));
    }
    EXPECT_FALSE(store.Find(QStringLiteral("TEMP")).has_value());
    EXPECT_TRUE(store.Find(QStringLiteral("COMMITTED")).has_value());
    expectCacheMatchesTable();
}

TEST_F(ArticleStore, everyObjectSharesOneCacheAndSetReloadsIt)
{
    store.setDbNalo(db);
    // Never given a database itself; the insert works because the handle set through store serves
    // this object too.
    nlArticle other;
    typeArticleMaster a = article(QStringLiteral("SHARED"));
    ASSERT_TRUE(other.AddNew(a));
    EXPECT_TRUE(store.Find(QStringLiteral("SHARED")).has_value());
    // Compares the pointers: both objects must return the very same collection, not two equal
    // ones.
    EXPECT_EQ(other.Articles(), store.Articles());
    EXPECT_EQ(other.dbNalo(), db);

    insertRow(QStringLiteral("OUTSIDE"));
    EXPECT_FALSE(store.Find(QStringLiteral("OUTSIDE")).has_value());
    // Handing over the same database again is enough to reload: the store builds a new collection
    // from the table, so a pointer taken from Articles() earlier would still show the old one.
    other.setDbNalo(db);
    EXPECT_TRUE(store.Find(QStringLiteral("OUTSIDE")).has_value());
    expectCacheMatchesTable();
}

}  // namespace
