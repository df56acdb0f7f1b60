// Selection protocol, dust box, restore, emptying and deletion: exactly the right rows change.
#include "DeliveryListFixture.h"
#include "SUBMODULE/dataview/RowOperations.h"
#include "platform/ui/LockWait.h"
#include <QSignalSpy>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>

namespace {

// The list's keys of the rows, as itemKey writes them, in any order.
std::set<QString> keysOf(const std::set<qint32> &ids)
{
    std::set<QString> keys;
    for (const qint32 id : ids)
        keys.insert(itemKey(id));
    return keys;
}

std::set<QString> keySet(const QStringList &keys)
{
    return std::set<QString>(keys.begin(), keys.end());
}

}  // namespace

TEST_F(DeliveryList, selectedItemsReturnsKeysInListOrderAndMarksExactlyThoseRows)
{
    setFields({{1, QStringLiteral("F00007"), 1}});
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    const qint32 a1 = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("1")}});
    const qint32 a2 = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("2")}, {QStringLiteral("Selected"), true}});
    const qint32 a3 = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("3")}});
    addRow(b, {{QStringLiteral("Selected"), true}});
    const qint32 dust = addRow(a, {{QStringLiteral("InDustBox"), true}});

    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_EQ(view->SelectedCount(), 1);   // the stored mark comes back as the selection
    selectIds({a3, a1});
    const auto keys = view->SelectedItems();
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, (QStringList{itemKey(a1), itemKey(a3)}));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{a1, a3}));

    selectIds({});
    const auto none = view->SelectedItems();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_TRUE(idsWhere(QStringLiteral("Selected <> 0")).empty());

    view->AllSelect(isLabel);   // only "all" selects
    EXPECT_EQ(view->SelectedCount(), 0);
    view->AllSelect(isAll);
    EXPECT_EQ(keySet(*view->SelectedItems()), keysOf({a1, a2, a3}));

    ASSERT_TRUE(view->ShowData(QVariant(), QString(), false));
    selectIds({dust});
    view->SelectedItems();
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{dust}));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(DeliveryList, dustBoxMovesAndDeleteRemovesExactlyTheSelectedRows)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    const qint32 a1 = addRow(a);
    const qint32 a2 = addRow(a);
    const qint32 a3 = addRow(a);
    const qint32 b1 = addRow(b, {{QStringLiteral("Selected"), true}});

    ASSERT_TRUE(view->ShowData(a, QString(), false));
    selectIds({a1, a3});
    ASSERT_TRUE(view->DustBox());
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), (std::set<qint32>{a1, a3}));
    EXPECT_EQ(shownSet(), (std::set<qint32>{a2}));

    selectIds({a2});
    ASSERT_TRUE(view->Delete());
    EXPECT_EQ(idsWhere(QStringLiteral("1=1")), (std::set<qint32>{a1, a3, b1}));
    EXPECT_TRUE(shownSet().empty());

    // Emptying the dust box deletes its rows of every customer, whatever is shown.
    const qint32 bDust = addRow(b, {{QStringLiteral("InDustBox"), true}});
    ASSERT_TRUE(view->ShowData(b, QString(), false));
    ASSERT_EQ(shownSet(), (std::set<qint32>{b1}));
    ASSERT_TRUE(view->DustClear());
    EXPECT_EQ(idsWhere(QStringLiteral("1=1")), (std::set<qint32>{b1}));
    EXPECT_TRUE(shownSet().empty());
    Q_UNUSED(bDust);
    EXPECT_TRUE(dialogs.boxes().empty());
}

// The status bar shows the count the list tells: after each row operation that takes rows out of
// the list (all of them, some, or none when a twin refuses the restore), the last count told is
// the number of rows the list shows.
TEST_F(DeliveryList, eachRowOperationTellsTheCountTheListShowsAfterIt)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    auto row = [&](const char *key, bool dust) {
        return addRow(a, {{QStringLiteral("F00004"), QStringLiteral("A01")}, {QStringLiteral("F00007"), QStringLiteral("PO1")},
                          {QStringLiteral("F00159"), QString::fromLatin1(key)}, {QStringLiteral("InDustBox"), dust}});
    };
    const qint32 live1 = row("K1", false), live2 = row("K2", false), live3 = row("K3", false);
    const qint32 dust1 = row("K4", true), dust2 = row("K5", true);
    row("K6", false);
    const qint32 dustTwin = row("K6", true);   // a live twin refuses its restore
    QSignalSpy counted(view.get(), &viewDelivery::RecordCount);
    const struct {
        const char *what;
        QVariant shown;              // the node shown before the operation
        std::set<qint32> selected;
        std::function<bool()> run;
        int shownAfter;
    } cases[] = {
        {"two of four live rows into the dust box", a, {live1, live2}, [&] { return view->DustBox(); }, 2},
        {"one of them deleted for good", a, {live3}, [&] { return view->Delete(); }, 1},
        {"two of five dust box rows restored, a twin refused", QVariant(), {dust1, dust2, dustTwin},
         [&] { return view->UnDustBox(); }, 3},
        {"the dust box emptied", QVariant(), {}, [&] { return view->DustClear(); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(view->ShowData(c.shown, QString(), false));
        selectIds(c.selected);
        counted.clear();
        dialogs.clear();
        EXPECT_TRUE(c.run());
        EXPECT_EQ(int(shownIds().size()), c.shownAfter);
        ASSERT_FALSE(counted.isEmpty());
        EXPECT_EQ(counted.last().at(0).toInt(), c.shownAfter);
    }
    // Nothing taken out of the list (a twin refused alone): no count told.
    const qint32 twinAgain = row("K6", true);
    ASSERT_TRUE(view->ShowData(QVariant(), QString(), false));
    selectIds({twinAgain});
    counted.clear();
    view->UnDustBox();
    EXPECT_EQ(shownSet(), std::set<qint32>{twinAgain});
    EXPECT_TRUE(counted.isEmpty());
}

TEST_F(DeliveryList, restoreRefusesARowWhoseTwinIsOutsideTheDustBox)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    auto row = [&](qint64 customer, const QVariant &order, const char *key, bool dust) {
        return addRow(customer, {{QStringLiteral("F00004"), QStringLiteral("A01")},
                                 {QStringLiteral("F00007"), order},
                                 {QStringLiteral("F00159"), QString::fromLatin1(key)},
                                 {QStringLiteral("InDustBox"), dust}});
    };
    row(a, QStringLiteral("PO1"), "K1", false);
    const qint32 twinLive = row(a, QStringLiteral("PO1"), "K1", true);       // refused
    const qint32 otherCustomer = row(b, QStringLiteral("PO1"), "K1", true);  // no twin at B
    row(a, QVariant(), "K3", false);
    const qint32 nullOrder = row(a, QVariant(), "K3", true);                 // Null never equals
    const qint32 pairFirst = row(a, QStringLiteral("PO4"), "K4", true);      // twins of each other:
    const qint32 pairSecond = row(a, QStringLiteral("PO4"), "K4", true);     // the second is refused

    ASSERT_TRUE(view->ShowData(QVariant(), QString(), false));
    // Of the two twins, the one later in the list is refused.
    const auto order = shownIds();
    const qint32 laterTwin = std::find(order.begin(), order.end(), pairFirst) < std::find(order.begin(), order.end(), pairSecond)
                                 ? pairSecond : pairFirst;
    selectIds({twinLive, otherCustomer, nullOrder, pairFirst, pairSecond});
    EXPECT_TRUE(view->UnDustBox());

    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), (std::set<qint32>{twinLive, laterTwin}));
    EXPECT_EQ(shownSet(), (std::set<qint32>{twinLive, laterTwin}));
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    for (const auto &box : dialogs.boxes()) {
        EXPECT_EQ(box.title, QStringLiteral("ごみ箱から元に戻す..."));
        EXPECT_EQ(box.style, vbmsg::vbExclamation);
    }
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("同一の ﾃﾞｰﾀ が存在するため元には戻せません\r\n\r\n納品ｷｰ番号 ： K1"));
    EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("同一の ﾃﾞｰﾀ が存在するため元には戻せません\r\n\r\n納品ｷｰ番号 ： K4"));
    // Restoring changes only InDustBox: the rows keep their selection mark.
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")),
              (std::set<qint32>{twinLive, otherCustomer, nullOrder, pairFirst, pairSecond}));

    // A row already outside the dust box (another program restored it) is said so; nothing changes.
    dialogs.clear();
    ASSERT_TRUE(view->ShowData(b, QString(), false));
    ASSERT_EQ(shownSet(), (std::set<qint32>{otherCustomer}));
    selectIds({otherCustomer});
    ASSERT_TRUE(view->SelectedItems().has_value());   // the marks it writes again are no change
    const QString before = tableState();
    view->UnDustBox();
    EXPECT_EQ(tableState(), before);
    EXPECT_EQ(shownSet(), (std::set<qint32>{otherCustomer}));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を既に元に戻しています\r\n\r\n納品ｷｰ番号 ： K1"));
}

// Rows restored in one run are twins of later rows of the run as the key columns compare codes
// (letter case of A-Z aside), only with the same customer and every code held; the rows are
// decided in the order given, whatever order they are written in.
TEST_F(DeliveryList, aRunsOwnTwinsAreJudgedAsTheKeyColumnsCompareCodes)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    const auto row = [&](qint64 customer, const QVariant &orderer, const char *order, const char *key) {
        return addRow(customer, {{QStringLiteral("F00004"), orderer},
                                 {QStringLiteral("F00007"), QString::fromLatin1(order)},
                                 {QStringLiteral("F00159"), QString::fromUtf8(key)},
                                 {QStringLiteral("InDustBox"), true}});
    };
    const struct {
        const char *what;
        qint32 first, second;
        bool laterRestored;   // first, given after second, is restored too
    } cases[] = {
        {"codes differing in letter case only", row(a, QStringLiteral("a01"), "PO5", "k5"),
         row(a, QStringLiteral("A01"), "po5", "K5"), false},
        {"another orderer code", row(a, QStringLiteral("A01"), "PO6", "K6"), row(a, QStringLiteral("A02"), "PO6", "K6"), true},
        {"a Null code in the first", row(a, QVariant(), "PO7", "K7"), row(a, QVariant(), "PO7", "K7"), true},
        {"another customer", row(a, QStringLiteral("A01"), "PO8", "K8"), row(b, QStringLiteral("A01"), "PO8", "K8"), true},
        {"a full-width letter is no A-Z", row(a, QStringLiteral("A01"), "PO9", "\xef\xbc\xab" "9"),
         row(a, QStringLiteral("A01"), "PO9", "\xef\xbd\x8b" "9"), true},
    };
    // Given second rows first, in reverse: each pair is decided in the order given.
    std::vector<qint32> ids;
    for (const auto &c : cases)
        ids.insert(ids.begin(), {c.second, c.first});
    const RestoreRun run = restoreFromDustBox(*db, ids);
    ASSERT_FALSE(run.failure.has_value());
    const std::set<qint32> restored(run.restored.begin(), run.restored.end());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(restored.count(c.second));
        EXPECT_EQ(restored.count(c.first) > 0, c.laterRestored);
    }
    EXPECT_EQ(run.refusals.size(), 1u);
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), (std::set<qint32>{cases[0].first}));
}

// Another program restored one of the rows and deleted another: the first is said so, the second
// stops the run in the system's words, and the rows before it stay restored.
TEST_F(DeliveryList, restoringRowsAnotherProgramRestoredOrDeletedIsToldInTheSystemsWords)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    std::vector<qint32> rows;
    for (const char *key : {"K1", "K2", "K3", "K4"})
        rows.push_back(addRow(a, {{QStringLiteral("F00159"), QString::fromLatin1(key)}, {QStringLiteral("InDustBox"), true}}));
    ASSERT_TRUE(view->ShowData(QVariant(), QString(), false));
    ASSERT_EQ(shownIds(), rows);
    ASSERT_TRUE(nalotest::inOtherProcess([&] {
        auto other = dao::Database::open(tdb.path());
        other->execute(QStringLiteral("UPDATE T_Delivery SET InDustBox = 0 WHERE IDData = ?"), {rows[1]});
        other->execute(QStringLiteral("DELETE FROM T_Delivery WHERE IDData = ?"), {rows[2]});
    }));
    selectIds({rows.begin(), rows.end()});
    EXPECT_FALSE(view->UnDustBox());
    QStringList shown;
    for (const auto &b : dialogs.boxes())
        shown << b.title + u'|' + b.text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("ごみ箱から元に戻す...|他のﾕｰｻﾞが この ﾃﾞｰﾀ を既に元に戻しています\r\n\r\n納品ｷｰ番号 ： K2"),
                                  QStringLiteral("ごみ箱から元に戻す|他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除しました (3021)")}));
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox = 0")), (std::set<qint32>{rows[0], rows[1]}));
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), (std::set<qint32>{rows[3]}));
    EXPECT_EQ(shownSet(), (std::set<qint32>{rows[1], rows[2], rows[3]}));
}

// A long row operation at a small size: batches of a few hundred rows, and after each batch the work
// waits until the window's timer has fired since the batch before, which only a window whose event
// loop keeps running while the work goes on lets happen (the wait is bounded: a window that does not
// answer fails the test instead of hanging it). Records what the view tells meanwhile.
class SlowedRowWork {
public:
    static constexpr qsizetype BatchRows = 500;

    explicit SlowedRowWork(viewDelivery &view)
    {
        setBatchSeamForTests(BatchRows, [this] {
            for (int waited = 0; !m_ticked.exchange(false); ++waited) {
                if (m_stuck || waited > 20000) {
                    m_stuck = true;
                    return;
                }
                QThread::usleep(1000);
            }
            ++m_batches;
        });
        QObject::connect(&m_tick, &QTimer::timeout, [this] { m_ticked = true; });
        QObject::connect(&view, &viewDelivery::WorkProgress, &m_tick,
                         [this](qint32 done, qint32 total) { m_told.emplace_back(done, total); });
        QObject::connect(&view, &viewDelivery::WorkEnded, &m_tick, [this] { ++m_ended; });
        m_tick.start(0);
    }
    ~SlowedRowWork() { setBatchSeamForTests(0, {}); }

    // The work answered after every batch, told its progress rising up to every row, and ended once.
    void expectAnsweredAndTold(qint32 total, int batches) const
    {
        EXPECT_FALSE(m_stuck) << "the window did not answer while the work went on";
        EXPECT_EQ(m_batches.load(), batches);
        ASSERT_GT(m_told.size(), 1u);
        for (std::size_t i = 1; i < m_told.size(); ++i)
            EXPECT_LT(m_told[i - 1].first, m_told[i].first) << i;
        for (const auto &step : m_told)
            EXPECT_EQ(step.second, total);
        EXPECT_EQ(m_told.back(), std::make_pair(total, total));
        EXPECT_EQ(m_ended, 1);
    }
    const std::vector<std::pair<qint32, qint32>> &told() const { return m_told; }
    int ended() const { return m_ended; }

private:
    QTimer m_tick;
    std::atomic<bool> m_ticked{false};
    std::atomic<bool> m_stuck{false};
    std::atomic<int> m_batches{0};
    std::vector<std::pair<qint32, qint32>> m_told;
    int m_ended = 0;
};

// Restoring many rows goes on a connection of its own: the window's event loop keeps running and the
// progress is told batch by batch (reading, then writing) up to every row. The size that matters for
// speed, 100,000 rows, is DeliveryListBench's.
TEST_F(DeliveryList, restoringManyRowsKeepsTheWindowAnsweringAndTellsItsProgress)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    constexpr int count = 3000;
    db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, InDustBox) "
                               "SELECT ?, 'A01', 'PO', 'K' || i, -1 FROM n"),
                {count, a});
    ASSERT_TRUE(view->ShowData(QVariant(), QString(), false));
    view->AllSelect(isAll);
    SlowedRowWork work(*view);
    EXPECT_TRUE(view->UnDustBox());
    work.expectAnsweredAndTold(count, 2 * count / SlowedRowWork::BatchRows);
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")).size(), 0u);
    EXPECT_TRUE(shownSet().empty());
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Moving many rows to the dust box and emptying it go as the restore does: on a connection of their
// own, in batches, the window answering and the progress told up to every row. Only the rows the
// command acts on change.
TEST_F(DeliveryList, movingToTheDustBoxAndEmptyingItKeepTheWindowAnsweringAndTellTheirProgress)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    constexpr int count = 3000;
    const auto seed = [&](qint64 customer, bool dust) {
        db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO T_Delivery (IDCustomer, F00159, InDustBox) SELECT ?, 'K' || i, ? FROM n"),
                    {count, customer, dust});
    };
    struct Case {
        const char *what;
        QVariant shown;                    // the list the command is given from
        std::function<bool()> run;
        QString before, after;             // the rows before that must be the rows of the table after
    };
    const Case cases[] = {
        {"DustBox", a, [&] { view->AllSelect(isAll); return view->DustBox(); }, QStringLiteral("1=1"),
         QStringLiteral("(IDCustomer = %1 AND InDustBox <> 0) OR IDCustomer = %2").arg(a).arg(b)},
        {"DustClear", a, [&] { return view->DustClear(); }, QStringLiteral("InDustBox = 0"), QStringLiteral("1=1")},
    };
    for (const Case &c : cases) {
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        seed(a, false);
        seed(b, true);   // another customer's rows in the dust box
        const std::set<qint32> left = idsWhere(c.before);
        ASSERT_TRUE(view->ShowData(c.shown, QString(), false)) << c.what;
        ASSERT_EQ(shownSet().size(), size_t(count)) << c.what;
        {
            SlowedRowWork work(*view);
            EXPECT_TRUE(c.run()) << c.what;
            SCOPED_TRACE(c.what);
            work.expectAnsweredAndTold(count, count / SlowedRowWork::BatchRows);
        }
        EXPECT_EQ(idsWhere(c.after), left) << c.what;
        EXPECT_TRUE(shownSet().empty()) << c.what;
        EXPECT_TRUE(dialogs.boxes().empty()) << c.what;
    }
}

// A batch that fails stops the move or the emptying: the batches before it stay done and leave the
// list, the rest stay where they were and in the list, and the failure is told under the command's
// title.
TEST_F(DeliveryList, aFailingBatchLeavesTheBatchesBeforeItDoneAndTellsTheFailure)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    constexpr int count = 1200;
    constexpr int refused = 700;   // in the second batch of 500
    struct Case {
        const char *what;
        bool dust;                      // where the rows start
        QString trigger;
        std::function<bool()> run;
        QString title, between;
        QString stillThere;             // condition met by the rows left as they were
    };
    const Case cases[] = {
        {"DustBox", false, QStringLiteral("BEFORE UPDATE OF InDustBox ON T_Delivery WHEN OLD.F00159 = 'K%1'").arg(refused),
         [&] { view->AllSelect(isAll); return view->DustBox(); }, QStringLiteral("削除 - ごみ箱へ"), QStringLiteral(" ("),
         QStringLiteral("InDustBox = 0")},
        {"DustClear", true, QStringLiteral("BEFORE DELETE ON T_Delivery WHEN OLD.F00159 = 'K%1'").arg(refused),
         [&] { return view->DustClear(); }, QStringLiteral("納品ﾃﾞｰﾀ - 全削除"), QStringLiteral("("),
         QStringLiteral("InDustBox <> 0")},
    };
    for (const Case &c : cases) {
        db->execute(QStringLiteral("DELETE FROM T_Delivery"));
        db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO T_Delivery (IDCustomer, F00159, InDustBox) SELECT ?, 'K' || i, ? FROM n"),
                    {count, a, c.dust});
        const std::vector<qint32> all = [&] { const auto s = idsWhere(QStringLiteral("1=1")); return std::vector<qint32>(s.begin(), s.end()); }();
        const std::set<qint32> firstBatch(all.begin(), all.begin() + 500), rest(all.begin() + 500, all.end());
        ASSERT_TRUE(view->ShowData(c.dust ? QVariant() : QVariant(a), QString(), false)) << c.what;
        db->execute(QStringLiteral("CREATE TRIGGER refuse ") + c.trigger + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        dialogs.clear();
        QSignalSpy counted(view.get(), &viewDelivery::RecordCount);
        {
            SlowedRowWork work(*view);
            EXPECT_FALSE(c.run()) << c.what;
            EXPECT_EQ(work.told(), (std::vector<std::pair<qint32, qint32>>{{500, count}})) << c.what;
            EXPECT_EQ(work.ended(), 1) << c.what;
        }
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].title, c.title) << c.what;
        EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral("refused") + c.between)) << c.what;
        EXPECT_EQ(idsWhere(c.stillThere), rest) << c.what;
        EXPECT_EQ(shownSet(), rest) << c.what;
        // The batches done left the list: the count told is what it shows.
        ASSERT_FALSE(counted.isEmpty()) << c.what;
        EXPECT_EQ(counted.last().at(0).toInt(), int(rest.size())) << c.what;
        db->execute(QStringLiteral("DROP TRIGGER refuse"));
    }
}

// Another instance of the program holds the write lock as its longest hold does (a take-in clearing
// every mark inside its run), and for longer than the wait used to be: a restore that meets it waits
// for it and succeeds, after the hold has ended.
TEST_F(DeliveryList, aRestoreThatMeetsTheProgramsLongestHoldWaitsAndSucceeds)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    std::vector<qint32> dust;
    for (const char *key : {"K1", "K2", "K3"})
        dust.push_back(addRow(a, {{QStringLiteral("F00159"), QString::fromLatin1(key)}, {QStringLiteral("InDustBox"), true}}));
    addRow(a, {{QStringLiteral("Selected"), true}});   // a mark for the other program's take-in to clear
    ASSERT_TRUE(view->ShowData(QVariant(), QString(), false));
    selectIds({dust.begin(), dust.end()});

    nalotest::TempDir gate;
    const QString holding = gate.file(QStringLiteral("holding")), released = gate.file(QStringLiteral("released"));
    const QString path = tdb.path();
    constexpr unsigned long heldMs = 6000;   // longer than the former wait of 5 s
    static_assert(heldMs < unsigned(dao::LockWaitMs) / 2);
    nalotest::OtherProcess other([&] {
        dao::DatabasePtr own = dao::Database::open(path);
        dao::Transaction run(*own);
        own->execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
        QFile(holding).open(QIODevice::WriteOnly);
        QThread::msleep(heldMs);
        QFile(released).open(QIODevice::WriteOnly);
        run.commit();
    });
    for (int waited = 0; !QFile::exists(holding); ++waited) {
        ASSERT_LT(waited, 60000) << "the other program never took the lock";
        QThread::usleep(1000);
    }
    EXPECT_TRUE(view->UnDustBox());
    EXPECT_TRUE(QFile::exists(released));   // it waited for the hold to end
    EXPECT_TRUE(other.wait());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(idsWhere(QStringLiteral("InDustBox <> 0")).empty());
    EXPECT_TRUE(shownSet().empty());
    // The restore's own marks were written after the other program's clearing.
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), std::set<qint32>(dust.begin(), dust.end()));
}

// Another program holds the write lock for longer than the test: the list's row work waits on its own
// connection, the clerk is told that it waits for another program, and Esc gives the wait up with
// the lock message; nothing changed.
TEST_F(DeliveryList, rowWorkThatMeetsAnotherProgramsHoldSaysSoAndEscGivesItUp)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint32 one = addRow(a), two = addRow(a);
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    view->show();
    const std::pair<const char *, std::function<bool()>> commands[] = {
        {"move to the dust box", [&] { return view->DustBox(); }},
        {"the selection handed on", [&] { return view->SelectedItems().has_value(); }},
    };
    for (const auto &[what, command] : commands) {
        SCOPED_TRACE(what);
        selectIds({one, two});
        nalotest::TempDir gate;
        const QString holding = gate.file(QStringLiteral("holding")), release = gate.file(QStringLiteral("release"));
        const QString path = tdb.path();
        nalotest::OtherProcess other([&] {
            dao::DatabasePtr own = dao::Database::open(path);
            dao::Transaction hold(*own);
            own->execute(QStringLiteral("UPDATE T_Delivery SET F00159 = 'held' WHERE IDData = ?"), {one});
            QFile(holding).open(QIODevice::WriteOnly);
            while (!QFile::exists(release))
                QThread::msleep(5);
            hold.rollback();
        });
        for (int waited = 0; !QFile::exists(holding); ++waited) {
            ASSERT_LT(waited, 60000) << "the other program never took the lock";
            QThread::usleep(1000);
        }
        QString notice;
        int ticks = 0;
        bool pressed = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Esc once the notice shows (and, should it never show, after 20 s).
            const QWidget *shown = lockwait::shownNotice();
            if (shown && notice.isEmpty())
                notice = shown->property("text").toString();
            if ((shown || ++ticks == 1000) && !pressed) {
                pressed = true;
                QTest::keyClick(view.get(), Qt::Key_Escape);
            }
        });
        tick.start(20);
        EXPECT_FALSE(command());
        tick.stop();
        QFile(release).open(QIODevice::WriteOnly);
        EXPECT_TRUE(other.wait());
        EXPECT_FALSE(notice.isEmpty());
        EXPECT_EQ(lockwait::shownNotice(), nullptr);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_TRUE(dialogs.boxes()[0].text.contains(dao::failureText(dao::err::Locked)))
            << dialogs.boxes()[0].text.toStdString();
        dialogs.clear();
        EXPECT_TRUE(idsWhere(QStringLiteral("InDustBox <> 0 OR Selected <> 0")).empty());
        EXPECT_EQ(shownSet(), (std::set<qint32>{one, two}));
    }
}

// Another program's marks, more than a batch of them: handing the selection on clears them a batch
// per transaction (another connection writes between the batches without waiting), then marks
// exactly the selection.
TEST_F(DeliveryList, manyMarksOfAnotherProgramAreClearedABatchAtATimeBeforeTheSelectionIsMarked)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    const qint32 mine1 = addRow(a), mine2 = addRow(a);
    db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                               "INSERT INTO T_Delivery (IDCustomer, Selected) SELECT ?, -1 FROM n"),
                {b});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    selectIds({mine1, mine2});
    const QString path = tdb.path();
    int batches = 0, writtenBetween = 0;
    setBatchSeamForTests(500, [&] {
        ++batches;
        dao::DatabasePtr other = dao::Database::open(path);
        other->setBusyTimeout(0);
        try {
            dao::Transaction t(*other);   // takes the write lock at once, or fails
            t.commit();
            ++writtenBetween;
        } catch (const NlError &) {
        }
    });
    const auto keys = view->SelectedItems();
    setBatchSeamForTests(0, {});
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, (QStringList{itemKey(mine1), itemKey(mine2)}));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{mine1, mine2}));
    EXPECT_EQ(batches, 2);          // 1,200 marks: two batches of 500, the last 200 with the selection
    EXPECT_EQ(writtenBetween, 2);
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Two programs restoring the two rows of each twin pair at the same moment: exactly one row of
// each identity comes out of the dust box, whichever program restores it.
TEST_F(DeliveryList, twoProgramsRestoringTwinsAtOnceLeaveOneLiveRowPerIdentity)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    constexpr int pairs = 100;   // a hundred collisions, each in transactions of its own
    std::vector<qint32> firsts, seconds;
    {
        dao::Transaction t(*db);
        for (int i = 0; i < pairs; ++i) {
            const std::vector<std::pair<QString, QVariant>> identity = {
                {QStringLiteral("F00004"), QStringLiteral("A01")}, {QStringLiteral("F00007"), QStringLiteral("PO%1").arg(i)},
                {QStringLiteral("F00159"), QStringLiteral("K%1").arg(i)}, {QStringLiteral("InDustBox"), true}};
            firsts.push_back(addRow(a, identity));
            seconds.push_back(addRow(a, identity));
        }
        t.commit();
    }
    // Each program restores one row of every pair, in the same order, from the moment both are ready.
    nalotest::TempDir gate;
    const QString path = tdb.path();
    const auto restorer = [&](const std::vector<qint32> &ids, const QString &ready, const QString &other) {
        return [&ids, ready, other, path] {
            dao::DatabasePtr own = dao::Database::open(path);
            own->setBusyTimeout(60000);
            QFile(ready).open(QIODevice::WriteOnly);
            for (int wait = 0; !QFile::exists(other); ++wait) {
                if (wait > 60000)
                    throw std::runtime_error("never started");
                QThread::usleep(1000);
            }
            for (qint32 id : ids)
                if (const RestoreRun run = restoreFromDustBox(*own, {id}); run.failure)
                    throw *run.failure;
        };
    };
    const QString one = gate.file(QStringLiteral("1")), two = gate.file(QStringLiteral("2"));
    nalotest::OtherProcess first(restorer(firsts, one, two)), second(restorer(seconds, two, one));
    EXPECT_TRUE(first.wait());
    EXPECT_TRUE(second.wait());

    auto rs = db->openRecordset(QStringLiteral("SELECT F00007, sum(InDustBox = 0) FROM T_Delivery "
                                               "WHERE IDCustomer = ? GROUP BY F00007 HAVING sum(InDustBox = 0) <> 1"),
                                dao::RecordsetType::Snapshot, {a});
    QStringList wrong;
    for (; !rs->eof(); rs->moveNext())
        wrong << rs->field(0).toString() + QLatin1Char('=') + rs->field(1).toString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox = 0")).size(), size_t(pairs));
}

TEST_F(DeliveryList, aFailingOperationReportsItsErrorAndReturnsFalse)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint32 a1 = addRow(a);
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    selectIds({a1});
    // A trigger makes every delete of a delivery row fail, as a locked or damaged table would.
    db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON T_Delivery BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(view->Delete());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("削除 (完全)"));
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(u')'));
    EXPECT_EQ(shownSet(), (std::set<qint32>{a1}));
    EXPECT_EQ(idsWhere(QStringLiteral("1=1")), (std::set<qint32>{a1}));
}

TEST_F(DeliveryList, eachOperationReportsItsFailureUnderItsOwnTitleAndChangesNothing)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint32 live = addRow(a);
    const qint32 marked = addRow(a, {{QStringLiteral("Selected"), true}});
    const qint32 dust = addRow(a, {{QStringLiteral("InDustBox"), true}});
    const QString refuse = QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'refused'); END");

    struct Case {
        const char *what;
        QString trigger;      // makes the operation's write fail, as a locked or damaged table would
        QString probe;        // a statement that fires the trigger, for the expected description
        QVariant shown;
        std::set<qint32> select;
        std::function<bool()> run;
        QString between;
        QString title;
        std::set<qint32> marksAfter;   // SelectedItems commits before the failing write
    };
    const QString markLive = QStringLiteral(" WHEN NEW.Selected <> 0 AND OLD.IDData = %1").arg(live);
    const Case cases[] = {
        // The first statement (clearing every mark) succeeds, the second fails: all rolled back.
        {"SelectedItems", QStringLiteral("BEFORE UPDATE OF Selected ON T_Delivery") + markLive,
         QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE IDData = %1").arg(live), a, {live},
         [&] { return view->SelectedItems().has_value(); }, QStringLiteral("("), QString(), {marked}},
        {"DustBox", QStringLiteral("BEFORE UPDATE OF InDustBox ON T_Delivery"),
         QStringLiteral("UPDATE T_Delivery SET InDustBox = -1 WHERE IDData = %1").arg(live), a, {live},
         [&] { return view->DustBox(); }, QStringLiteral(" ("), QStringLiteral("削除 - ごみ箱へ"), {live}},
        {"UnDustBox", QStringLiteral("BEFORE UPDATE OF InDustBox ON T_Delivery"),
         QStringLiteral("UPDATE T_Delivery SET InDustBox = 0 WHERE IDData = %1").arg(dust), QVariant(), {dust},
         [&] { return view->UnDustBox(); }, QStringLiteral(" ("), QStringLiteral("ごみ箱から元に戻す"), {dust}},
        {"DustClear", QStringLiteral("BEFORE DELETE ON T_Delivery"),
         QStringLiteral("DELETE FROM T_Delivery WHERE IDData = %1").arg(dust), a, {},
         [&] { return view->DustClear(); }, QStringLiteral("("), QStringLiteral("納品ﾃﾞｰﾀ - 全削除"), {marked}},
        {"Delete", QStringLiteral("BEFORE DELETE ON T_Delivery"),
         QStringLiteral("DELETE FROM T_Delivery WHERE IDData = %1").arg(live), a, {live},
         [&] { return view->Delete(); }, QStringLiteral(" ("), QStringLiteral("削除 (完全)"), {live}},
    };
    for (const Case &c : cases) {
        db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = (IDData = ?) * -1"), {marked});
        ASSERT_TRUE(view->ShowData(c.shown, QString(), false)) << c.what;
        selectIds(c.select);
        const std::set<qint32> shownBefore = shownSet();
        const std::set<qint32> rowsBefore = idsWhere(QStringLiteral("1=1"));
        const std::set<qint32> dustBefore = idsWhere(QStringLiteral("InDustBox <> 0"));
        db->execute(QStringLiteral("CREATE TRIGGER refuse ") + c.trigger + refuse);
        QString expected;
        try {
            db->execute(c.probe);
            ADD_FAILURE() << c.what << ": the probe did not fail";
        } catch (const NlError &e) {
            ASSERT_TRUE(e.description().contains(QStringLiteral("refused"))) << c.what;
            expected = e.description() + c.between + QString::number(e.number()) + u')';
        }
        dialogs.clear();
        EXPECT_FALSE(c.run()) << c.what;
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].text, expected) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].title, c.title) << c.what;
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation) << c.what;
        EXPECT_EQ(idsWhere(QStringLiteral("1=1")), rowsBefore) << c.what;
        EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), dustBefore) << c.what;
        EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), c.marksAfter) << c.what;
        EXPECT_EQ(shownSet(), shownBefore) << c.what;
        db->execute(QStringLiteral("DROP TRIGGER refuse"));
    }
}

// Two programs on one database: between the marks of a command and its act, the other program
// clears the marks and marks rows of its own (as its take-in does). The dust box and the deletion act
// on the keys the command took, not on whatever is marked.
TEST_F(DeliveryList, dustBoxAndDeleteActOnTheirOwnKeysWhileAnotherProgramMarksRows)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    std::vector<qint32> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(addRow(a));
    dao::DatabasePtr other = dao::Database::open(tdb.path());
    const auto takeInElsewhere = [&] {
        other->execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
        other->execute(QStringLiteral("UPDATE T_Delivery SET Selected = -1 WHERE IDData IN (?, ?, ?)"),
                       {rows[4], rows[5], rows[6]});
    };
    struct Case {
        const char *what;
        std::vector<qint32> mine;   // the keys the command took from its list
        bool deletes;
    };
    const Case cases[] = {
        {"dust box", {rows[0], rows[2]}, false},
        {"delete", {rows[1], rows[3]}, true},
    };
    std::set<qint32> left(rows.begin(), rows.end());
    std::set<qint32> dust;
    for (const Case &c : cases) {
        markSelection(*db, c.mine);
        takeInElsewhere();
        if (c.deletes) {
            deleteRows(*db, c.mine);
            for (qint32 id : c.mine)
                left.erase(id);
        } else {
            moveToDustBox(*db, c.mine);
            dust.insert(c.mine.begin(), c.mine.end());
        }
        EXPECT_EQ(idsWhere(QStringLiteral("1=1")), left) << c.what;
        EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), dust) << c.what;
        // The other program's marks stay as it wrote them.
        EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{rows[4], rows[5], rows[6]})) << c.what;
    }

    // Through the list: the rows selected there move, and the marks end as the list's selection.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    takeInElsewhere();
    selectIds({rows[5], rows[7]});
    ASSERT_TRUE(view->DustBox());
    EXPECT_EQ(idsWhere(QStringLiteral("InDustBox <> 0")), (std::set<qint32>{rows[0], rows[2], rows[5], rows[7]}));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{rows[5], rows[7]}));
    EXPECT_EQ(shownSet(), (std::set<qint32>{rows[4], rows[6]}));
}

TEST_F(DeliveryList, markingALongListKeepsTheWindowRunning)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint32 first = addRow(a);
    // Six thousand rows keep the marking busy for many turns of the window's loop; the speed of a
    // hundred thousand is the benchmark's.
    db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5999) "
                               "INSERT INTO T_Delivery (IDCustomer) SELECT ? FROM n"),
                {a});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    view->AllSelect(isAll);

    // While the marks are written the window's timers keep firing (and it paints).
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(0);
    const auto keys = view->SelectedItems();
    tick.stop();
    ASSERT_TRUE(keys.has_value());
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(keys->size(), 6000);
    EXPECT_EQ(keys->front(), itemKey(first));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")).size(), 6000u);
    EXPECT_TRUE(idsWhere(QStringLiteral("Selected = 0 AND IDCustomer = ") + QString::number(a)).empty());
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Two programs on one database, each with its own selection: the shared Selected column is written
// by both, but after a fill each list shows selected only what its own program selected or took in.
TEST_F(DeliveryList, aFillShowsThisProgramsOwnSelectionNotAnotherProgramsMarks)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    std::vector<qint32> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(addRow(a));
    const QString path = tdb.path();
    // The other program selects rows and hands them to a command, as its list does.
    const auto otherMarks = [&](const std::vector<qint32> &ids) {
        ASSERT_TRUE(nalotest::inOtherProcess([&] {
            dao::DatabasePtr other = dao::Database::open(path);
            markSelection(*other, ids);
        }));
    };
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_TRUE(selectedIdsInView().empty());

    selectIds({rows[0], rows[1]});
    ASSERT_EQ(view->SelectedItems(), (QStringList{itemKey(rows[0]), itemKey(rows[1])}));
    otherMarks({rows[3], rows[4], rows[5]});
    ASSERT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{rows[3], rows[4], rows[5]}));
    for (int fill = 0; fill < 2; ++fill) {
        ASSERT_TRUE(view->ShowData(a, QString(), false));
        EXPECT_EQ(selectedIdsInView(), (std::set<qint32>{rows[0], rows[1]})) << fill;
        EXPECT_EQ(view->SelectedCount(), 2) << fill;
    }
    // A command of this program takes its own rows, and the marks follow them.
    EXPECT_EQ(view->SelectedItems(), (QStringList{itemKey(rows[0]), itemKey(rows[1])}));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{rows[0], rows[1]}));

    // A take-in of this program marks the rows it writes and clears the older marks; a record it
    // rolls back leaves no mark of its own. Then the other program marks rows again.
    std::set<qint32> takenIn;
    {
        dao::Transaction run(*db);
        db->execute(QStringLiteral("UPDATE T_Delivery SET Selected = 0 WHERE Selected <> 0"));
        for (int i = 0; i < 3; ++i) {
            dao::Transaction record(*db);
            const qint32 id = addRow(a, {{QStringLiteral("Selected"), true}});
            if (i == 1) {
                record.rollback();
                continue;
            }
            record.commit();
            takenIn.insert(id);
        }
        run.commit();
    }
    otherMarks({rows[2], rows[3]});
    ASSERT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{rows[2], rows[3]}));
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_EQ(selectedIdsInView(), takenIn);
    EXPECT_EQ(keySet(view->SelectedItems().value_or(QStringList())), keysOf(takenIn));
}

namespace {

// What a restore decides for each row given, worked out by the database itself one row at a time:
// codes compared as the key columns compare them (a Null in the later row as ""), a row restored
// before it a twin only with every code held. "R" restored, "T" a twin, "A" already out; the list
// ends where a row is gone.
QString decidedByTheDatabase(dao::Database &db, const std::vector<qint32> &ids)
{
    db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TakenHere (id INTEGER PRIMARY KEY)"));
    db.execute(QStringLiteral("DELETE FROM TakenHere"));
    const QString codesMatch = QStringLiteral(
        "o.IDCustomer = d.IDCustomer AND o.F00004 = coalesce(d.F00004, '') AND o.F00007 = coalesce(d.F00007, '')"
        " AND o.F00159 = coalesce(d.F00159, '')");
    QString decided;
    for (const qint32 id : ids) {
        const auto row = db.firstRow(
            QStringLiteral("SELECT d.InDustBox <> 0 AND d.IDData NOT IN (SELECT id FROM TakenHere),"
                           " EXISTS (SELECT 1 FROM T_Delivery o WHERE o.InDustBox = 0 AND %1),"
                           " EXISTS (SELECT 1 FROM TakenHere t JOIN T_Delivery o ON o.IDData = t.id WHERE"
                           " o.F00004 IS NOT NULL AND o.F00007 IS NOT NULL AND o.F00159 IS NOT NULL AND %1)"
                           " FROM T_Delivery d WHERE d.IDData = ?")
                .arg(codesMatch),
            {id});
        if (!row)
            break;
        if (!row->at(0).toBool()) {
            decided += u'A';
        } else if (row->at(1).toBool() || row->at(2).toBool()) {
            decided += u'T';
        } else {
            decided += u'R';
            db.execute(QStringLiteral("INSERT INTO TakenHere VALUES (?)"), {id});
        }
    }
    return decided;
}

QString decidedByTheRun(const RestoreRun &run, const std::vector<qint32> &ids)
{
    QString decided;
    std::size_t restored = 0, refused = 0;
    for (const qint32 id : ids) {
        if (restored < run.restored.size() && run.restored[restored] == id) {
            decided += u'R';
            ++restored;
        } else if (refused < run.refusals.size()) {
            decided += run.refusals[refused++].first == RestoreRefusal::Twin ? u'T' : u'A';
        } else {
            break;
        }
    }
    return decided;
}

qint64 cacheSize(dao::Database &db)
{
    return db.firstRow(QStringLiteral("PRAGMA cache_size"))->at(0).toLongLong();
}

}  // namespace

// A table of awkward rows (codes differing in A-Z's case, full-width letters, Null and empty codes,
// the same codes under two customers, rows already out, rows given twice), given in a shuffled
// order in small batches: each row is decided as the database compares the codes, the rows
// restored come back to the list in the very order they stood in before the move, and the cache
// the connection had is kept.
TEST_F(DeliveryList, awkwardRowsAreRestoredAsTheDatabaseComparesThemAndTakeTheirPlacesAgain)
{
    const qint64 customers[] = {addCustomer(QStringLiteral("A")), addCustomer(QStringLiteral("B"))};
    const QVariant codes[] = {QStringLiteral("ab"), QStringLiteral("AB"), QStringLiteral("Ab"),
                              QStringLiteral("\xef\xbc\xa1" "B"), QStringLiteral("\xef\xbd\x81" "b"), QString(""),
                              QVariant(), QStringLiteral("z")};
    const qsizetype n = qsizetype(std::size(codes));
    std::vector<qint32> all;
    quint32 seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 32768u; };
    for (int i = 0; i < 240; ++i) {
        const qint64 customer = customers[next() % 2];
        all.push_back(addRow(customer, {{QStringLiteral("F00004"), codes[next() % n]},
                                        {QStringLiteral("F00007"), codes[next() % n]},
                                        {QStringLiteral("F00159"), codes[next() % n]}}));
    }
    std::map<qint64, std::vector<qint32>> before;
    for (const qint64 c : customers) {
        ASSERT_TRUE(view->ShowData(c, QString(), false));
        before[c] = shownIds();
    }
    // Most rows go to the dust box; a few stay out (twins outside, rows already restored).
    std::vector<qint32> moving, given;
    for (const qint32 id : all)
        (next() % 8 ? moving : given).push_back(id);
    moveToDustBox(*db, moving);
    given.insert(given.end(), moving.begin(), moving.end());
    given.push_back(moving[3]);   // given twice
    for (std::size_t i = given.size() - 1; i > 0; --i)
        std::swap(given[i], given[next() % (i + 1)]);

    const qint64 cacheBefore = cacheSize(*db);
    const QString expected = decidedByTheDatabase(*db, given);
    ASSERT_EQ(expected.size(), qsizetype(given.size()));
    ASSERT_TRUE(expected.contains(u'T') && expected.contains(u'R') && expected.contains(u'A'));
    setBatchSeamForTests(7, {});
    const RestoreRun run = restoreFromDustBox(*db, given);
    setBatchSeamForTests(0, {});
    ASSERT_FALSE(run.failure.has_value()) << run.failure->description().toStdString();
    EXPECT_EQ(decidedByTheRun(run, given), expected);
    EXPECT_EQ(cacheSize(*db), cacheBefore);

    const std::set<qint32> inDustBox = idsWhere(QStringLiteral("InDustBox <> 0"));
    for (const qint64 c : customers) {
        std::vector<qint32> back;
        for (const qint32 id : before[c])
            if (!inDustBox.count(id))
                back.push_back(id);
        ASSERT_TRUE(view->ShowData(c, QString(), false));
        EXPECT_EQ(shownIds(), back);
    }
}

// A restore that fails part way (the disk refuses a write, the program stops it between batches)
// leaves every row in the dust box and the connection's cache as it was.
TEST_F(DeliveryList, aRestoreStoppedPartWayRestoresNothingAndKeepsTheCache)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    std::vector<qint32> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(addRow(a, {{QStringLiteral("F00159"), QStringLiteral("K%1").arg(i)}, {QStringLiteral("InDustBox"), true}}));
    const QString state = tableState();
    const qint64 cacheBefore = cacheSize(*db);
    for (const bool byTrigger : {true, false}) {
        SCOPED_TRACE(byTrigger ? "a write refused" : "stopped between batches");
        if (byTrigger)
            db->execute(QStringLiteral("CREATE TEMP TRIGGER Refuse BEFORE UPDATE OF InDustBox ON T_Delivery"
                                       " WHEN new.F00159 = 'K30' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        int batches = 0;
        setBatchSeamForTests(5, [&] {
            if (!byTrigger && ++batches == 10)
                throw NlError(3260, QStringLiteral("test"), QStringLiteral("stopped"));
        });
        const RestoreRun run = restoreFromDustBox(*db, ids);
        setBatchSeamForTests(0, {});
        if (byTrigger)
            db->execute(QStringLiteral("DROP TRIGGER Refuse"));
        EXPECT_TRUE(run.failure.has_value());
        EXPECT_TRUE(run.restored.empty());
        EXPECT_EQ(tableState(), state);
        EXPECT_EQ(cacheSize(*db), cacheBefore);
    }
}
