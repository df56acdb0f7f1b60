// Listing delivery rows: which rows, which columns, how they look, how they sort.
#include "DeliveryListFixture.h"
#include <QPushButton>
#include <QTabBar>
#include "SUBMODULE/dataview/fraColumn.h"
#include <QTableView>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QApplication>
#include <algorithm>

namespace {

// Compared whole with the message box text, once alone and once followed by "(91)", so the
// half-width kana must stay exactly as they are.
const QString kNoDatabase = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません");

}  // namespace

// Runs one fixed set of rows through ShowData with different id and code pairs, and compares the
// shown ids as a set, so row order plays no part here.
TEST_F(DeliveryList, showsTheRowsOfOneCustomerAllCustomersOrTheDustBox)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    // The third argument sets this customer apart: its row C01 is expected to be absent from the
    // all-customers case.
    const qint64 unused = addCustomer(QStringLiteral("C"), true);
    const qint32 a1 = addRow(a, {{QStringLiteral("F00004"), QStringLiteral("A01")}});
    const qint32 a2 = addRow(a, {{QStringLiteral("F00004"), QStringLiteral("A02")}});
    // Carries the same code A01 as a1, so the sub code cases also prove that a row in the dust box
    // stays out of its customer's list even when the code matches.
    const qint32 aDust = addRow(a, {{QStringLiteral("F00004"), QStringLiteral("A01")}, {QStringLiteral("InDustBox"), true}});
    const qint32 b1 = addRow(b, {{QStringLiteral("F00004"), QStringLiteral("B01")}});
    addRow(unused, {{QStringLiteral("F00004"), QStringLiteral("C01")}});
    const qint32 bDust = addRow(b, {{QStringLiteral("InDustBox"), true}});

    // The id is a QVariant because its type matters as well as its value: a number, the same
    // number as text, an empty variant and an empty string are separate inputs.
    struct Case {
        const char *what;
        QVariant id;
        QString code;
        std::set<qint32> rows;
    };
    // An empty QVariant selects the dust box across customers, while a QVariant holding an empty
    // string selects nothing. Mixing the two up would turn an empty list into the deleted rows.
    const Case cases[] = {
        {"customer", a, QString(), {a1, a2}},
        {"customer as text", QString::number(a), QString(), {a1, a2}},
        {"sub code", a, QStringLiteral("A01"), {a1}},
        {"sub code in other case", a, QStringLiteral("a01"), {a1}},
        {"all customers in use", AllCustomersID, QString(), {a1, a2, b1}},
        {"dust box", QVariant(), QString(), {aDust, bDust}},
        {"nothing", QString(), QString(), {}},
        {"unused-customer node", QStringLiteral("0"), QStringLiteral("_UnUsed"), {}},
    };
    // Cleared before each case, so the size check below means exactly one RecordCount per ShowData
    // call, sent even when the count is 0.
    QSignalSpy counts(view.get(), &viewDelivery::RecordCount);
    for (const Case &c : cases) {
        counts.clear();
        // An empty result still counts as success: the two cases that expect no rows must return
        // true as well.
        ASSERT_TRUE(view->ShowData(c.id, c.code, false)) << c.what;
        EXPECT_EQ(shownSet(), c.rows) << c.what;
        ASSERT_EQ(counts.size(), 1) << c.what;
        EXPECT_EQ(counts.at(0).at(0).toInt(), int(c.rows.size())) << c.what;
    }
    // Checked once after the loop, so it covers all the cases: a selection without rows must not
    // raise a message either.
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(DeliveryList, showsTheChosenColumnsInOrderFormattedWithIconsAndSelection)
{
    // Each entry is position, item name and sort key. Of the seven, positions 2 and 4 are dropped,
    // leaving five columns that close up behind the fixed first one: F00015 has position 3 but
    // appears in column 2.
    setFields({{1, QStringLiteral("F00007"), QVariant()},
               {2, QStringLiteral("F00038"), QVariant()},        // never listed
               {3, QStringLiteral("F00015"), QVariant()},
               {4, QStringLiteral("NoSuchItem"), QVariant()},    // not in the dictionary
               {5, QStringLiteral("F00001"), QVariant()},
               {6, QStringLiteral("F00031"), QVariant()},
               {7, QStringLiteral("DatetakeIn"), QVariant()}});
    const qint64 a = addCustomer(QStringLiteral("A"));
    // Puts the 1 at the 87th character, behind 86 blanks. Column 0 derives its text from this
    // value, so the padding length is significant: the row that has it shows 項目付加, the row without
    // F00055 shows 基本.
    const QString vantor = QString(86, u' ') + u'1';
    // One value of each display kind: the quantity is stored as the text 1234.5 and comes out as
    // 1,234.500, the number 1234567 gets separators but no decimals, and the date with time loses
    // its seconds.
    const qint32 full = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("PO-1")},
                                   {QStringLiteral("F00015"), QStringLiteral("1234.5")},
                                   {QStringLiteral("F00001"), 1234567},
                                   {QStringLiteral("F00031"), QDate(2003, 4, 1)},
                                   {QStringLiteral("DatetakeIn"), QDateTime(QDate(2003, 4, 2), QTime(13, 5, 9))},
                                   {QStringLiteral("F00055"), vantor},
                                   {QStringLiteral("DateDeliveryPrint"), QDateTime(QDate(2003, 4, 3), QTime(9, 0))},
                                   {QStringLiteral("Selected"), true}});
    // Has no value for any chosen column, only a label print date, which shows up in the icon and
    // not in a cell.
    const qint32 empty = addRow(a, {{QStringLiteral("DateLabelPrint"), QDateTime(QDate(2003, 4, 3), QTime(9, 0))}});
    const qint32 both = addRow(a, {{QStringLiteral("DateDeliveryPrint"), QDateTime(QDate(2003, 4, 3), QTime(9, 0))},
                                   {QStringLiteral("DateLabelPrint"), QDateTime(QDate(2003, 4, 3), QTime(9, 0))},
                                   {QStringLiteral("Selected"), true}});
    const qint32 none = addRow(a, {{QStringLiteral("F00015"), QStringLiteral("9")}});

    ASSERT_TRUE(view->ShowData(a, QString(), true));
    EXPECT_EQ(headers(), (QStringList{VantorHeader, QStringLiteral("注文番号"), QStringLiteral("注文数量"),
                                      QStringLiteral("項目00001"), QStringLiteral("納期"), QStringLiteral("取込日時")}));
    const DeliveryModel *m = view->ListItems();
    // Finds rows by id because no field has a sort key here, so the test must not rely on a row
    // position. An id that is not listed gives -1.
    auto rowOf = [&](qint32 id) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->idAt(r) == id)
                return r;
        return -1;
    };
    const int r = rowOf(full);
    ASSERT_GE(r, 0);
    const QStringList shown = {m->textAt(r, 0), m->textAt(r, 1), m->textAt(r, 2), m->textAt(r, 3), m->textAt(r, 4),
                               m->textAt(r, 5)};
    EXPECT_EQ(shown, (QStringList{QStringLiteral("項目付加"), QStringLiteral("PO-1"), QStringLiteral("1,234.500"),
                                  QStringLiteral("1,234,567"), QStringLiteral("2003-04-01"),
                                  QStringLiteral("2003-04-02 13:05")}));
    const int e = rowOf(empty);
    EXPECT_EQ(m->textAt(e, 0), QStringLiteral("基本"));
    // Missing values must show as blank, not as 0 or a default date. Column 0 is left out because
    // it has a text even without a value.
    for (int c = 1; c < 6; ++c)
        EXPECT_EQ(m->textAt(e, c), QString()) << c;

    // Number columns are right-aligned, the others left.
    EXPECT_TRUE(m->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    // The & looks at the horizontal flag alone, so a vertical alignment flag may be set beside it.
    EXPECT_TRUE(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);

    // The icon depends on which of the two print dates are set: neither gives 1, delivery only
    // gives 2, label only gives 3, both give 4.
    EXPECT_EQ(m->iconAt(r), 2);
    EXPECT_EQ(m->iconAt(e), 3);
    EXPECT_EQ(m->iconAt(rowOf(both)), 4);
    EXPECT_EQ(m->iconAt(rowOf(none)), 1);
    // The selection is restored from the stored Selected field: only full and both were added with
    // it set.
    EXPECT_EQ(selectedIdsInView(), (std::set<qint32>{full, both}));
}

TEST_F(DeliveryList, ordersBySortKeysAndHeaderClicksSortNumbersAsNumbers)
{
    // Only F00007 has a sort key, so it alone decides the order until a header is clicked.
    setFields({{1, QStringLiteral("F00007"), 1}, {2, QStringLiteral("F00015"), QVariant()}});
    const qint64 a = addCustomer(QStringLiteral("A"));
    // The values separate the possible orders. A case-sensitive compare would put "a" after "E",
    // and comparing quantities as text would put 100 before 9.
    const qint32 r10 = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("C")}, {QStringLiteral("F00015"), 10}});
    const qint32 r9 = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("a")}, {QStringLiteral("F00015"), 9}});
    const qint32 r100 = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("B")}, {QStringLiteral("F00015"), 100}});
    const qint32 rNull = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("D")}});
    const qint32 rNeg = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("E")}, {QStringLiteral("F00015"), QStringLiteral("-2.5")}});

    ASSERT_TRUE(view->ShowData(a, QString(), false));
    // The stored sort key (order number) orders the query; text compares without case.
    EXPECT_EQ(shownIds(), (std::vector<qint32>{r9, r100, r10, rNull, rNeg}));

    view->show();
    QHeaderView *header = view->listView()->horizontalHeader();
    // The position is in viewport coordinates, so the click goes to the header's viewport. Five
    // pixels in from the left edge keeps it inside the section, off the border with its neighbour.
    auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clickHeader(2);
    // Ascending puts the row without a quantity before the negative one; the second click gives
    // the exact reverse, with that row last.
    EXPECT_EQ(shownIds(), (std::vector<qint32>{rNull, rNeg, r9, r10, r100}));
    clickHeader(2);
    EXPECT_EQ(shownIds(), (std::vector<qint32>{r100, r10, r9, rNeg, rNull}));

    // The sort stays on across a refill; another column sorts ascending.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    EXPECT_EQ(shownIds(), (std::vector<qint32>{r100, r10, r9, rNeg, rNull}));
    clickHeader(1);
    EXPECT_EQ(shownIds(), (std::vector<qint32>{r9, r100, r10, rNull, rNeg}));

    // Confirming the column editor rebuilds the columns and keeps the header sort too.
    clickHeader(2);
    ASSERT_EQ(shownIds(), (std::vector<qint32>{rNull, rNeg, r9, r10, r100}));
    // Tab 2 holds the column editor. Its OK button must bring the list, tab 0, back to the front.
    view->tabStrip()->setCurrentIndex(2);
    view->columnPanel()->cmdClmnOK->click();
    EXPECT_EQ(view->tabStrip()->currentIndex(), 0);
    EXPECT_EQ(shownIds(), (std::vector<qint32>{rNull, rNeg, r9, r10, r100}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    // The order of the rows and the arrow in the header are separate states; both must survive the
    // rebuild, or the header would show a sort the rows don't have.
    EXPECT_EQ(header->sortIndicatorSection(), 2);
}

TEST_F(DeliveryList, aListLongerThanOneChunkShowsItsLastRowAndSortsInTheDatabase)
{
    setFields({{1, QStringLiteral("F00007"), 1}, {2, QStringLiteral("F00015"), QVariant()}});
    const qint64 a = addCustomer(QStringLiteral("A"));
    // Two full chunks and ten more rows, so the list can't be held by one or two chunks.
    const int n = 2 * DeliveryModel::ChunkRows + 10;
    std::vector<std::pair<int, qint32>> byQuantity;   // (quantity, id)
    {
        dao::Transaction t(*db);
        for (int i = 0; i < n; ++i) {
            // 37 and 523 share no factor, so quantities repeat only after 523 rows and run from
            // -200 (i = 0) to 322 (i = 212). The expectations below need n above 311, for PO0311,
            // and no more than 523, for distinct values: ChunkRows must stay between 151 and 256.
            const int quantity = (i * 37) % 523 - 200;   // distinct, some below zero
            // Zero padding makes text order equal insertion order (PO0002 before PO0010), so under
            // sort key F00007 row i shows number i. Only the last row is stored as selected.
            const qint32 id = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("PO%1").arg(i, 4, 10, QLatin1Char('0'))},
                                         {QStringLiteral("F00015"), quantity},
                                         {QStringLiteral("Selected"), i == n - 1}});
            byQuantity.emplace_back(quantity, id);
        }
        t.commit();
    }
    // A height of 400 can't show all the rows, so finding the last one in the viewport proves that
    // the list scrolled.
    view->resize(800, 400);
    view->show();
    QSignalSpy counted(view.get(), &viewDelivery::RecordCount);
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_EQ(counted.size(), 1);
    // The count covers the whole list, although the row values are read on demand.
    EXPECT_EQ(counted[0][0].toInt(), n);
    const DeliveryModel *m = view->ListItems();
    ASSERT_EQ(m->rowCount(), n);

    // The selected last row is scrolled into view and shows its values, read on demand.
    QTableView *list = view->listView();
    // Lets pending layout and scroll events run before the position is measured.
    QApplication::processEvents();
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(m->index(n - 1, 1))));
    EXPECT_EQ(m->textAt(n - 1, 1), QStringLiteral("PO%1").arg(n - 1, 4, 10, QLatin1Char('0')));
    // Must be read before byQuantity is sorted below; until then its last entry is the row added
    // last.
    const qint32 lastId = byQuantity.back().second;
    EXPECT_EQ(selectedIdsInView(), (std::set<qint32>{lastId}));
    list->scrollToTop();
    EXPECT_EQ(m->textAt(0, 1), QStringLiteral("PO0000"));
    // n / 2 is ChunkRows + 5, so the reads at the end, the start and here fall into three
    // different stretches of the list.
    EXPECT_EQ(m->textAt(n / 2, 1), QStringLiteral("PO%1").arg(n / 2, 4, 10, QLatin1Char('0')));

    // A header click on the number column orders every row by value, both ways, keeping the selection.
    std::sort(byQuantity.begin(), byQuantity.end());
    std::vector<qint32> ascending;
    for (const auto &[quantity, id] : byQuantity)
        ascending.push_back(id);
    QHeaderView *header = list->horizontalHeader();
    auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clickHeader(2);
    EXPECT_EQ(shownIds(), ascending);
    EXPECT_EQ(m->textAt(1, 1), QStringLiteral("PO0311"));   // 311 * 37 = 22 * 523 + 1: -199
    clickHeader(2);
    // A plain reversal is a valid expectation only because no two quantities are equal; ties could
    // come in either order.
    EXPECT_EQ(shownIds(), std::vector<qint32>(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(m->textAt(0, 1), QStringLiteral("PO0212"));   // 212 * 37 = 14 * 523 + 522: 322
    // The selection belongs to the row id, not to the position, so it follows the row through both
    // sorts.
    EXPECT_EQ(selectedIdsInView(), (std::set<qint32>{lastId}));
    // After reads all over the list, the number of chunks in memory must still be within the
    // limit.
    EXPECT_LE(m->heldChunks(), DeliveryModel::HeldChunks);
}

TEST_F(DeliveryList, raisesTheListsEventsAndCarriesItsProperties)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint32 first = addRow(a, {{QStringLiteral("F00007"), QStringLiteral("A")}});
    addRow(a, {{QStringLiteral("F00007"), QStringLiteral("B")}});
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    view->show();
    QTableView *list = view->listView();

    // All handlers append to this one list, so comparing it checks the order between different
    // signals, not just that each was raised.
    QStringList events;
    QObject::connect(view.get(), &viewDelivery::MouseDown, [&](int b, int, float, float) { events << QStringLiteral("MouseDown %1").arg(b); });
    QObject::connect(view.get(), &viewDelivery::ItemClick, [&](const QString &key) { events << QStringLiteral("ItemClick ") + key; });
    QObject::connect(view.get(), &viewDelivery::MouseUp, [&](int b, int, float, float) { events << QStringLiteral("MouseUp %1").arg(b); });
    QObject::connect(view.get(), &viewDelivery::Click, [&] { events << QStringLiteral("Click"); });
    const QPoint onFirst = list->visualRect(list->model()->index(0, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onFirst);
    // ItemClick comes between press and release, and its key is the row id followed by "Key": id 5
    // would give 5Key.
    EXPECT_EQ(events, (QStringList{QStringLiteral("MouseDown 1"), QStringLiteral("ItemClick %1Key").arg(first),
                                   QStringLiteral("MouseUp 1"), QStringLiteral("Click")}));

    // Keys: Windows key codes; a handler that clears the code keeps the key from the list.
    events.clear();
    bool swallow = false;
    // The code is passed by reference; setting it to 0 is how a handler tells the view to drop the
    // key.
    QObject::connect(view.get(), &viewDelivery::KeyDown, [&](qint16 &code, qint16 shift) {
        events << QStringLiteral("KeyDown %1 %2").arg(code).arg(shift);
        if (swallow)
            code = 0;
    });
    QObject::connect(view.get(), &viewDelivery::KeyPress, [&](qint16 &ascii) { events << QStringLiteral("KeyPress %1").arg(ascii); });
    QObject::connect(view.get(), &viewDelivery::KeyUp, [&](qint16 &code, qint16 shift) { events << QStringLiteral("KeyUp %1 %2").arg(code).arg(shift); });
    list->setFocus();
    QTest::keyClick(list, Qt::Key_B);
    // KeyDown and KeyUp carry the code of the key, 66, whereas KeyPress carries the typed
    // character, 98 for a lower-case b.
    EXPECT_EQ(events, (QStringList{QStringLiteral("KeyDown 66 0"), QStringLiteral("KeyPress 98"), QStringLiteral("KeyUp 66 0")}));
    // Typing b may move the current row through Qt's keyboard search, as the second row holds B,
    // so the arrow key checks start from row 0 again.
    list->setCurrentIndex(list->model()->index(0, 1));
    swallow = true;
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 0);
    swallow = false;
    // The same key without swallowing moves on, which shows that the handler and not the list held
    // it back before.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);

    // Properties of the list itself.
    view->setBackColor(0x0000ffu);
    EXPECT_EQ(view->BackColor(), 0x0000ffu);
    // Red sits in the lowest byte of the number, the reverse of the usual RRGGBB order: 0x0000ff
    // becomes QColor(255, 0, 0).
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(255, 0, 0));
    view->setForeColor(0x80000005u);
    // This value resolves to a palette colour rather than to its bytes. It is compared with the
    // view's palette because the list's own Base has just been set to red.
    EXPECT_EQ(list->palette().color(QPalette::Text), view->palette().color(QPalette::Base));
    EXPECT_EQ(view->BorderStyle(), 1);
    view->setBorderStyle(0);
    EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view->BorderStyle(), 0);
    EXPECT_TRUE(view->Enabled());
    view->selectTab(1);
    EXPECT_FALSE(view->Enabled());   // a panel is in front
    view->selectTab(0);
    // Acts on the list widget itself, unlike Enabled above, which turned false just by bringing
    // another tab to the front.
    view->setListEnabled(false);
    EXPECT_FALSE(list->isEnabled());
}

TEST_F(DeliveryList, withoutDatabaseShowDataSaysSoAndReturnsFalse)
{
    // A view of its own that never gets a database, in place of the fixture's view.
    viewDelivery bare;
    EXPECT_FALSE(bare.ShowData(12, QString(), false));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, kNoDatabase);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ViewData - ShowData"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    // The id is kept, as text, even though the call failed.
    EXPECT_EQ(bare.CustomID(), QStringLiteral("12"));
    bare.ShowData(QVariant(), QString(), false);
    EXPECT_EQ(bare.CustomID(), QString());   // the dust box has no customer id

    // A caller that gets no selection stops after the one message.
    dialogs.clear();
    // Expects one box after the clear above: DustBox reports the failure itself, with "(91)" added
    // and no title, and no second message follows.
    EXPECT_FALSE(bare.DustBox());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, kNoDatabase + QStringLiteral("(91)"));
    EXPECT_EQ(dialogs.boxes()[0].title, QString());
}

// The first screen of a customer's long list is read in the list's stored order straight from an
// index: the statement sorts nothing, with or without the orderer code; its count reads the index alone.
TEST_F(DeliveryList, theFirstScreenInListOrderIsReadFromAnIndexWithoutASort)
{
    const ColumnLayout layout = loadListColumns(*db);
    // With no sort keys there would be nothing to order by, and the check for a missing sort step
    // would pass without proving anything.
    ASSERT_FALSE(layout.sortKeys.isEmpty());
    const QStringList table = db->fieldNames(QStringLiteral("T_Delivery"));
    // Customer 7 need not exist: EXPLAIN QUERY PLAN describes how SQLite would run the statement
    // without running it.
    const struct { const char *what; ListTarget target; } cases[] = {
        {"one customer", listTargetOf(7, QString())},
        {"one orderer code", listTargetOf(7, QStringLiteral("A01"))},
    };
    for (const auto &c : cases) {
        // The empty condition and the default HeaderSort stand for a list with no extra filter and
        // no header clicked, so the stored sort keys set the order.
        SqlCondition q = buildKeyQuery(layout.columns, layout.sortKeys, table, c.target, SqlCondition{}, HeaderSort{});
        q.sql = QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql + QStringLiteral(" LIMIT %1").arg(DeliveryModel::FirstRows);
        QString plan;
        for (auto rs = db->openRecordset(q.sql, dao::RecordsetType::Snapshot, q.params); !rs->eof(); rs->moveNext())
            plan += rs->field(QStringLiteral("detail")).toString() + u'\n';
        EXPECT_TRUE(plan.contains(QStringLiteral("T_Delivery_ListOrder"))) << c.what << "\n" << plan.toStdString();
        // SQLite names a temporary B-tree in the plan when it has to sort rows itself. That would
        // mean reading all matching rows before the first screen, whatever the LIMIT.
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << c.what << "\n" << plan.toStdString();
    }
    SqlCondition count = buildCountQuery(listTargetOf(7, QString()), SqlCondition{});
    QString plan;
    for (auto rs = db->openRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + count.sql, dao::RecordsetType::Snapshot,
                                     count.params); !rs->eof(); rs->moveNext())
        plan += rs->field(QStringLiteral("detail")).toString() + u'\n';
    // SQLite reports a covering index when the index holds every column the statement needs, so
    // the table rows are not touched.
    EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX"))) << plan.toStdString();
}
