// A list longer than its first rows: it shows at once with its row count, the other keys arrive
// from a worker thread, and everything that needs every row waits for them.
#include "DeliveryListFixture.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

namespace {

// Lets the list take its keys: true once every key has arrived (bounded, never a fixed sleep).
bool keysArrive(const DeliveryModel *m)
{
    QDeadlineTimer deadline(30000);
    while (!m->keysComplete() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m->keysComplete();
}

}  // namespace

class LongList : public DeliveryList {
protected:
    // n rows of a customer, listed by order number (stored sort key), which runs against the
    // order of entry: list row r has order number "PO" + r and the id ids[r]. Rows at the
    // positions in marked carry the Selected mark.
    std::vector<qint32> addRows(qint64 customer, int n, const std::set<int> &marked = {}, const QString &prefix = QStringLiteral("PO"))
    {
        std::vector<qint32> ids(static_cast<size_t>(n));
        dao::Transaction t(*db);
        for (int i = 0; i < n; ++i) {
            const int position = n - 1 - i;
            ids[size_t(position)] =
                addRow(customer, {{QStringLiteral("F00007"), prefix + QStringLiteral("%1").arg(position, 4, 10, QLatin1Char('0'))},
                                  {QStringLiteral("Selected"), marked.count(position) > 0}});
        }
        t.commit();
        return ids;
    }
    void SetUp() override
    {
        DeliveryList::SetUp();
        setFields({{1, QStringLiteral("F00007"), 1}, {2, QStringLiteral("F00015"), QVariant()}});
        view->resize(800, 400);
        view->show();
    }
    static QStringList keysOf(const std::vector<qint32> &ids)
    {
        QStringList keys;
        for (qint32 id : ids)
            keys << QString::number(id) + QStringLiteral("Key");
        return keys;
    }
};

TEST_F(LongList, showsItsFirstRowsAtOnceAndEveryOtherRowWhenItsKeysArrive)
{
    const int n = 3000;
    ASSERT_GT(n, DeliveryModel::FirstRows);
    const qint64 a = addCustomer(QStringLiteral("A"));
    const std::vector<qint32> ids = addRows(a, n, {1500, n - 1});
    QSignalSpy counted(view.get(), &viewDelivery::RecordCount);
    ASSERT_TRUE(view->ShowData(a, QString(), false));

    // The count and the first rows are there at once; the rest shows empty until it arrives.
    const DeliveryModel *m = view->ListItems();
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0][0].toInt(), n);
    EXPECT_EQ(m->rowCount(), n);
    EXPECT_FALSE(m->keysComplete());
    EXPECT_EQ(m->knownRows(), DeliveryModel::FirstRows);
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), QStringLiteral("PO0000"));
    EXPECT_EQ(m->data(m->index(DeliveryModel::FirstRows - 1, 1)).toString(), QStringLiteral("PO1023"));
    EXPECT_FALSE(m->data(m->index(n - 1, 1)).isValid());

    ASSERT_TRUE(keysArrive(m));
    EXPECT_EQ(counted.size(), 1);   // the count given first was right
    EXPECT_EQ(m->rowCount(), n);
    EXPECT_EQ(shownIds(), ids);
    EXPECT_EQ(m->data(m->index(n - 1, 1)).toString(), QStringLiteral("PO2999"));
    // The marks of rows that arrived later are selected; the first of them is current and in view.
    EXPECT_EQ(selectedIdsInView(), (std::set<qint32>{ids[1500], ids[size_t(n - 1)]}));
    QTableView *list = view->listView();
    EXPECT_EQ(list->currentIndex().row(), 1500);
    QApplication::processEvents();
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(m->index(1500, 1))));
}

TEST_F(LongList, selectionSelectAllSortAndRowsAskedForDuringTheReadTakeEveryRow)
{
    const int n = 2500;
    const qint64 a = addCustomer(QStringLiteral("A"));
    const std::vector<qint32> ids = addRows(a, n, {2000, n - 1});

    // The selection handed on holds the marked rows the read had not reached yet.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_FALSE(view->ListItems()->keysComplete());
    const auto marked = view->SelectedItems();
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(*marked, keysOf({ids[2000], ids[size_t(n - 1)]}));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")), (std::set<qint32>{ids[2000], ids[size_t(n - 1)]}));

    // Select all during the read: every row, in list order, and every row marked.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_FALSE(view->ListItems()->keysComplete());
    view->AllSelect(isAll);
    EXPECT_EQ(view->SelectedCount(), n);
    const auto all = view->SelectedItems();
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, keysOf(ids));
    EXPECT_EQ(idsWhere(QStringLiteral("Selected <> 0")).size(), size_t(n));

    // A row not read yet gives its own key and values when asked for; a header sort takes every row.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    const DeliveryModel *m = view->ListItems();
    ASSERT_FALSE(m->keysComplete());
    EXPECT_EQ(m->idAt(n - 2), ids[size_t(n - 2)]);
    EXPECT_EQ(m->textAt(n - 2, 1), QStringLiteral("PO2498"));
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_FALSE(m->keysComplete());
    emit view->listView()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(m->sortColumn(), 1);
    EXPECT_EQ(shownIds(), ids);
    emit view->listView()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(shownIds(), std::vector<qint32>(ids.rbegin(), ids.rend()));
}

TEST_F(LongList, aRefillOrTheListsEndDuringTheReadNeverShowsTheOldRows)
{
    const qint64 a = addCustomer(QStringLiteral("A"));
    const qint64 b = addCustomer(QStringLiteral("B"));
    const std::vector<qint32> rowsOfA = addRows(a, 3000);
    const std::vector<qint32> rowsOfB = addRows(b, 1100, {}, QStringLiteral("QB"));
    QSignalSpy counted(view.get(), &viewDelivery::RecordCount);

    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_TRUE(view->ShowData(b, QString(), false));
    const DeliveryModel *m = view->ListItems();
    ASSERT_TRUE(keysArrive(m));
    QApplication::processEvents();   // any notice of the first read left in the queue
    EXPECT_EQ(shownIds(), rowsOfB);
    EXPECT_EQ(m->textAt(1099, 1), QStringLiteral("QB1099"));
    ASSERT_EQ(counted.size(), 2);
    EXPECT_EQ(counted[1][0].toInt(), 1100);

    // The empty list replaces a list being read, and stays empty.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_TRUE(view->ShowData(QString(), QString(), false));
    EXPECT_TRUE(m->keysComplete());
    QApplication::processEvents();
    EXPECT_EQ(m->rowCount(), 0);

    // Closing the list while it reads stops the read.
    ASSERT_TRUE(view->ShowData(a, QString(), false));
    ASSERT_FALSE(m->keysComplete());
    view.reset();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.boxes().empty());
}
