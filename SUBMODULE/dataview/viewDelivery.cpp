#include "viewDelivery.h"
#include "DeliveryModel.h"
#include "ConditionFunctions.h"
#include "JetCondition.h"
#include "RowOperations.h"
#include "OwnConnectionWork.h"
#include "common/ErrorHandling.h"
#include "common/VbConv.h"
#include "common/VbEvent.h"
#include "platform/registry/modRegistry.h"
#include "fraColumn.h"
#include "fraFilter.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/OleColor.h"
#include "platform/ui/Twips.h"
#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelection>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace Jorv_DataView {

namespace {

const QString kSource = QStringLiteral("viewDelivery");
const QString kNoDatabase = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません");

// The list shows selected the rows this program marked Selected itself (its own selection, the rows
// its take-in wrote), never those another program marked in the shared column meanwhile: every
// connection of the program keeps the rows it marks, from the first one opened on.
[[maybe_unused]] const bool kOwnMarksKept = (dao::Database::keepOwnFlags(QStringLiteral("T_Delivery"), QStringLiteral("Selected")), true);

// While a list statement with a typed condition runs: stops it after the time limit (user setting
// View\ConditionTimeLimit, seconds, default 10) or when Esc is pressed, and when one value or the
// statement as a whole would take more memory than a list ever needs (one call can build a value
// of any size, out of reach of the time limit). The window is kept painted meanwhile; every other
// key and click is dropped, so nothing else starts inside the statement.
class StatementWatch : public QObject {
public:
    enum class Stop { None, TimeLimit, Escape };
    static constexpr qint64 ValueBytes = 10'000'000;
    static constexpr qint64 HeapBytes = 200'000'000;

    explicit StatementWatch(dao::Database &db) : m_db(db)
    {
        m_db.setStatementBounds(ValueBytes, HeapBytes);
        const double seconds = vb::Val(modRegistry::GetUserSetting(QStringLiteral("View"),
                                                                   QStringLiteral("ConditionTimeLimit"),
                                                                   QStringLiteral("10")));
        m_limitMs = seconds > 0 ? qint64(seconds * 1000) : 10000;
        m_clock.start();
        qApp->installEventFilter(this);
        m_db.setProgressHandler([this] { return check(); });
    }
    ~StatementWatch() override
    {
        // A database already closed has no handler left to remove.
        vb::resumeNext([&] { m_db.setProgressHandler({}); });
        vb::resumeNext([&] { m_db.clearStatementBounds(); });
        qApp->removeEventFilter(this);
    }
    Stop stopped() const { return m_stop; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_stop == Stop::None)
                m_stop = Stop::Escape;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

private:
    bool check()
    {
        if (m_stop == Stop::None && m_clock.elapsed() >= m_limitMs)
            m_stop = Stop::TimeLimit;
        if (m_stop == Stop::None && (!m_polled || m_poll.elapsed() >= 100)) {
            m_polled = true;
            m_poll.start();
            QCoreApplication::processEvents();
        }
        return m_stop != Stop::None;
    }

    dao::Database &m_db;
    qint64 m_limitMs = 10000;
    QElapsedTimer m_clock, m_poll;
    bool m_polled = false;
    Stop m_stop = Stop::None;
};

// A condition the user typed, stopped by its watch (time limit, Esc, memory): told as its fault is.
class ConditionStopped : public NlError {
public:
    using NlError::NlError;
};

}  // namespace

viewDelivery::viewDelivery(QWidget *parent) : QWidget(parent)
{
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->addTab(QStringLiteral("納品 ﾃﾞｰﾀ"));
    m_tabs->addTab(QStringLiteral("抽出条件(&S)"));
    m_tabs->addTab(QStringLiteral("表示項目(&D)"));
    m_tabs->setTabData(0, QStringLiteral("Delivery"));
    m_tabs->setTabData(1, QStringLiteral("Filter"));
    m_tabs->setTabData(2, QStringLiteral("View"));

    m_model = new DeliveryModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("dgdDelivery"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setAlternatingRowColors(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &viewDelivery::onHeaderClicked);
    connect(m_model, &DeliveryModel::keysArrived, this, &viewDelivery::showMarkedRows);
    connect(m_model, &DeliveryModel::rowsCounted, this, [this](int count) { emit RecordCount(qint32(count)); });
    connect(m_model, &DeliveryModel::keysEnded, this, [this](const std::optional<NlError> &error) {
        if (error)
            vbmsg::showError(*error, vbmsg::vbExclamation, QStringLiteral("ViewSetData"), this);
    });

    m_filterPanel = new fraFilter(this);
    m_columnPanel = new fraColumn(this);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_filterPanel);
    m_stack->addWidget(m_columnPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, &viewDelivery::onTabChanged);
    onTabChanged(0);
}

viewDelivery::~viewDelivery() = default;

dao::DatabasePtr viewDelivery::database() const
{
    return m_environment ? m_environment->dbNalo() : nullptr;
}

dao::Database &viewDelivery::requireDatabase() const
{
    const dao::DatabasePtr db = database();
    if (!db)
        throw NlError(91, kSource, kNoDatabase);
    return *db;
}

void viewDelivery::setEnvironment(std::shared_ptr<nlEnvironment> environment)
{
    m_environment = std::move(environment);
    if (const dao::DatabasePtr db = database())
        db->keepOwnFlagsHere();
    m_widthsApplied = false;
    selectTab(0);
    m_filterPanel->fillLists(m_environment.get());
    m_filterPanel->reset();
}

void viewDelivery::selectTab(int index)
{
    if (m_tabs->currentIndex() == index)
        onTabChanged(index);
    else
        m_tabs->setCurrentIndex(index);
}

void viewDelivery::onTabChanged(int index)
{
    if (index == 2) {
        // The editor always starts from the tables: unconfirmed moves are dropped.
        if (!m_columnPanel->FillColumnEditor()) {
            m_tabs->setCurrentIndex(0);
            return;
        }
    }
    QWidget *front = index == 1 ? static_cast<QWidget *>(m_filterPanel)
                   : index == 2 ? static_cast<QWidget *>(m_columnPanel)
                                : static_cast<QWidget *>(m_list);
    if (index < 0 || index > 2)
        return;
    m_list->setEnabled(front == m_list);
    m_filterPanel->setEnabled(front == m_filterPanel);
    m_columnPanel->setEnabled(front == m_columnPanel);
    m_stack->setCurrentWidget(front);
}

void viewDelivery::resetHeader()
{
    QHeaderView *h = m_list->horizontalHeader();
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const int v = h->visualIndex(i);
        if (v != i)
            h->moveSection(v, i);
        // Wide enough for its header ("項目付加ﾀｲﾌﾟ (Vantor専用)" among them) until a width is stored.
        h->resizeSection(i, std::max(h->defaultSectionSize(), h->sectionSizeHint(i)));
    }
    h->setSortIndicatorShown(false);
}

void viewDelivery::applyStoredWidths()
{
    // Widths are kept by display position; the columns were just built in the stored order, so
    // position i + 1 is column i. The first position without a width ends the run.
    QHeaderView *h = m_list->horizontalHeader();
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const QString stored = modRegistry::GetUserSetting(QStringLiteral("View"),
                                                           QStringLiteral("Column") + QString::number(i + 1),
                                                           QStringLiteral("-1"));
        const int twips = int(vb::Val(stored));
        if (twips <= -1)
            break;
        h->resizeSection(h->logicalIndex(i), vbform::twipsToPixelsX(twips, this));
    }
    m_widthsApplied = true;
}

bool viewDelivery::ShowData(const QVariant &showCustomID, const QString &showCustomFullCode, bool columnRefresh)
{
    m_customID = showCustomID;
    m_customFullCode = showCustomFullCode;
    if (!database()) {
        vbmsg::MsgBox(kNoDatabase, vbmsg::vbExclamation, QStringLiteral("ViewData - ShowData"), this);
        return false;
    }
    // A fault of the free condition is told under the condition's title from here too.
    ListingFailureReport report;
    report.conditionTitle = FreeConditionTitle;
    return showAgain(columnRefresh, report);
}

bool viewDelivery::showAgain(bool columnRefresh, const ListingFailureReport &report)
{
    const dao::DatabasePtr db = database();
    if (!db) {
        vbmsg::MsgBox(kNoDatabase, vbmsg::vbExclamation, QStringLiteral("ViewData - ShowData"), this);
        return false;
    }
    DeliveryKeys keys;
    std::optional<NlError> readError;
    std::optional<RestOfKeys> rest;
    QSet<qint64> ownMarks = db->ownFlags();
    const bool rebuild = columnRefresh || !m_columnsBuilt;
    ColumnLayout layout;
    QStringList tableColumns = m_tableColumns;
    // A header sort stays on across refills, and across a rebuild of the columns by its position.
    HeaderSort sort = m_model->headerSort();
    ListTarget target;
    try {
        target = listTargetOf(m_customID, m_customFullCode);
        if (rebuild) {
            layout = loadListColumns(*db);
            tableColumns = db->fieldNames(QStringLiteral("T_Delivery"));
            if (sort.column >= int(layout.columns.size()))
                sort = HeaderSort{};
        } else {
            layout.columns = m_model->columns();
            layout.sortKeys = m_sortKeys;
        }
        const SqlCondition keyQuery = buildKeyQuery(layout.columns, layout.sortKeys, tableColumns, target, m_filter, sort);
        // A long list shows its first rows at once: the count, then the first rows in list order; the
        // other keys are read in the background. A condition the user typed runs here, under its
        // watch, and so does a list inside a transaction (another connection would not see its rows).
        qint64 total = 0;
        if (!m_filter.typed && db->transactionDepth() == 0 && QFileInfo::exists(db->path())) {
            const SqlCondition countQuery = buildCountQuery(target, m_filter);
            total = openListStatement(*db, countQuery)->field(0).toLongLong();
        }
        if (total > DeliveryModel::FirstRows) {
            SqlCondition firstRows = keyQuery;
            firstRows.sql += QStringLiteral(" LIMIT %1").arg(DeliveryModel::FirstRows);
            keys = readListKeys(firstRows, &readError);
            if (!readError && keys.rowCount() >= DeliveryModel::FirstRows)
                rest = RestOfKeys{db->path(), keyQuery, int(total), [this, keyQuery](std::optional<NlError> *error) {
                                      return readListKeys(keyQuery, error);
                                  }};
        } else {
            keys = readListKeys(keyQuery, &readError);
        }
    } catch (const std::exception &e) {
        showListingError(e, report);
        return false;
    }

    if (rebuild) {
        m_model->setColumns(std::move(layout.columns));
        m_sortKeys = layout.sortKeys;
        m_tableColumns = tableColumns;
        m_columnsBuilt = true;
        resetHeader();
        m_model->setHeaderSort(sort);
        if (sort.column >= 0)
            m_list->horizontalHeader()->setSortIndicatorShown(true);
        if (!m_widthsApplied)
            applyStoredWidths();
    }
    setListRows(std::move(keys), target, m_filter, std::move(rest));
    emit RecordCount(qint32(m_model->rowCount()));
    if (m_model->sorted())
        m_list->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());

    // The rows this program marked are selected, the first of them current and in view; rows whose
    // keys arrive later get theirs as they come.
    m_ownMarks = std::move(ownMarks);
    m_list->selectionModel()->clearSelection();
    m_marksShownTo = 0;
    m_scrollToMark = true;
    showMarkedRows(0, m_model->knownRows());
    if (readError) {
        // A typed condition that fails after its first rows is told in the clerk's words as well.
        const std::optional<NlError> fault = m_filter.typed ? freeConditionError(*readError) : std::nullopt;
        vbmsg::showError(fault.value_or(*readError), vbmsg::vbExclamation,
                         fault && !report.conditionTitle.isEmpty() ? report.conditionTitle : QStringLiteral("ViewSetData"), this);
        return false;
    }
    return true;
}

void viewDelivery::showListingError(const std::exception &e, const ListingFailureReport &report)
{
    // A fault of the condition the user typed, and its stop, are told in the clerk's words under
    // the condition's title.
    const NlError error = toNlError(e, kSource);
    const ConditionStopped *stopped = dynamic_cast<const ConditionStopped *>(&e);
    std::optional<NlError> fault = stopped ? std::optional<NlError>(*stopped) : std::nullopt;
    if (!fault && m_filter.typed)
        fault = freeConditionError(error);
    if (fault)
        vbmsg::showError(*fault, vbmsg::vbExclamation, report.conditionTitle.isEmpty() ? report.title : report.conditionTitle,
                         this, report.between);
    else
        vbmsg::showError(error, vbmsg::vbExclamation, report.title, this, report.between);
}

DeliveryKeys viewDelivery::readListKeys(const SqlCondition &query, std::optional<NlError> *readError)
{
    dao::Database &db = requireDatabase();
    DeliveryKeys keys;
    std::optional<StatementWatch> watch;
    if (query.typed)
        watch.emplace(db);
    try {
        // The user's free condition, if any, runs under the engine's guard.
        dao::RecordsetPtr rs = openListStatement(db, query);
        try {
            readKeys(*rs, keys);
        } catch (const NlError &e) {
            // A typed condition that fails after its first rows lists none of them: the list stays
            // as it was.
            if (!readError || keys.rowCount() == 0 || e.number() == dao::err::Canceled || query.typed)
                throw;
            *readError = e;   // the rows read so far are shown
        }
    } catch (const NlError &e) {
        // A stopped condition lists nothing: the list and its condition stay as they were.
        if (watch && e.number() == dao::err::ResourceExceeded)
            throw ConditionStopped(e.number(), kSource, QStringLiteral("任意条件の処理に必要なﾒﾓﾘが多すぎるため中止しました"));
        if (e.number() != dao::err::Canceled || !watch || watch->stopped() == StatementWatch::Stop::None)
            throw;
        throw ConditionStopped(e.number(), kSource,
                               watch->stopped() == StatementWatch::Stop::Escape
                                   ? QStringLiteral("任意条件の処理を中止しました")
                                   : QStringLiteral("任意条件の処理に時間がかかりすぎたため中止しました"));
    }
    return keys;
}

void viewDelivery::setListRows(DeliveryKeys keys, const ListTarget &target, const SqlCondition &filter,
                               std::optional<RestOfKeys> rest)
{
    // Values are read by IDData alone, through the connection in use when they are shown.
    const QString valuesSql = buildValuesQuery(m_model->columns(), m_tableColumns, DeliveryModel::ChunkRows);
    auto values = [this, valuesSql](const std::vector<qint32> &ids) {
        QVariantList params;
        params.reserve(qsizetype(ids.size()));
        for (qint32 id : ids)
            params << id;
        return requireDatabase().openRecordset(valuesSql, dao::RecordsetType::ForwardOnly, params);
    };
    auto reorder = [this, target, filter](const HeaderSort &sort) {
        return readListKeys(buildKeyQuery(m_model->columns(), m_sortKeys, m_tableColumns, target, filter, sort));
    };
    m_model->setRows(std::move(keys), values, reorder, std::move(rest));
}

void viewDelivery::showMarkedRows(int first, int last)
{
    first = std::max(first, m_marksShownTo);
    if (first >= last)
        return;
    m_marksShownTo = last;
    QItemSelection sel;
    const int lastColumn = qMax(0, m_model->columnCount() - 1);
    int start = -1;
    for (int r = first; r <= last; ++r) {
        const bool on = r < last && !m_ownMarks.isEmpty() && m_ownMarks.contains(m_model->idAt(r));
        if (on && start < 0)
            start = r;
        if (!on && start >= 0) {
            sel.select(m_model->index(start, 0), m_model->index(r - 1, lastColumn));
            start = -1;
        }
    }
    if (sel.isEmpty())
        return;
    m_list->selectionModel()->select(sel, QItemSelectionModel::Select);
    if (m_scrollToMark) {
        m_scrollToMark = false;
        const QModelIndex firstMarked = sel.first().topLeft();
        m_list->selectionModel()->setCurrentIndex(firstMarked, QItemSelectionModel::NoUpdate);
        m_list->scrollTo(firstMarked);
    }
}

bool viewDelivery::tryFilter(const SqlCondition &condition)
{
    const SqlCondition previous = m_filter;
    m_filter = condition;
    ListingFailureReport report;
    report.conditionTitle = FreeConditionTitle;
    if (showAgain(false, report))
        return true;
    m_filter = previous;
    return false;
}

void viewDelivery::Refresh()
{
    m_list->viewport()->update();
}

std::vector<int> viewDelivery::selectedRows() const
{
    std::vector<int> rows;
    const QItemSelection sel = m_list->selectionModel()->selection();
    for (const QItemSelectionRange &range : sel)
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void viewDelivery::selectRowsWhere(const std::function<bool(int row)> &selected)
{
    QItemSelection sel;
    const int n = m_model->knownRows();
    const int lastColumn = m_model->columnCount() - 1;
    int start = -1;
    for (int r = 0; r <= n; ++r) {
        const bool on = r < n && selected(r);
        if (on && start < 0)
            start = r;
        if (!on && start >= 0) {
            sel.select(m_model->index(start, 0), m_model->index(r - 1, qMax(0, lastColumn)));
            start = -1;
        }
    }
    m_list->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void viewDelivery::removeRowsKeepingSelection(const QSet<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    QSet<qint32> stillSelected;
    for (int r : selectedRows())
        if (!ids.contains(m_model->idAt(r)))
            stillSelected.insert(m_model->idAt(r));
    m_model->removeIds(ids);
    selectRowsWhere([&](int r) { return stillSelected.contains(m_model->idAt(r)); });
}

int viewDelivery::SelectedCount() const
{
    m_model->waitForKeys();   // the marks of rows still being read belong to the selection
    return int(selectedRows().size());
}

std::optional<std::vector<qint32>> viewDelivery::markSelectedRows()
{
    std::vector<qint32> ids;
    try {
        dao::Database &db = requireDatabase();
        m_model->waitForKeys();
        const std::vector<int> rows = selectedRows();
        ids.reserve(rows.size());
        for (int r : rows)
            ids.push_back(m_model->idAt(r));
        // A long list's marks take seconds: written on a connection of their own, the window keeps
        // painting meanwhile.
        // Inside a transaction of the caller they stay part of it.
        if (db.transactionDepth() > 0)
            markSelection(db, ids);
        else
            runOnOwnConnectionWhilePainting(db.path(), [&ids](dao::Database &own) { markSelection(own, ids); });
        // Marks of this program that another one has cleared meanwhile are not written again, and
        // are no longer this program's either: its marks are now exactly these rows.
        db.setOwnFlags(QSet<qint64>(ids.begin(), ids.end()));
    } catch (const std::exception &e) {
        vbmsg::showError(toNlError(e, kSource), vbmsg::vbExclamation, QString(), this, QStringLiteral("("));
        return std::nullopt;
    }
    return ids;
}

std::optional<QStringList> viewDelivery::SelectedItems()
{
    const std::optional<std::vector<qint32>> ids = markSelectedRows();
    if (!ids)
        return std::nullopt;
    QStringList keys;
    keys.reserve(qsizetype(ids->size()));
    for (qint32 id : *ids)
        keys << itemKey(id);
    return keys;
}

void viewDelivery::AllSelect(ItemSelect typeSelect)
{
    if (typeSelect != isAll)
        return;
    m_model->waitForKeys();
    m_list->selectAll();
}

namespace {

QSet<qint32> idSet(const std::vector<qint32> &ids)
{
    return QSet<qint32>(ids.begin(), ids.end());
}

}  // namespace

void viewDelivery::runRowWork(const std::function<void(dao::Database &, const RowProgress &)> &work)
{
    struct Ended {
        viewDelivery *view;
        ~Ended() { emit view->WorkEnded(); }
    } ended{this};
    dao::Database &db = requireDatabase();
    // Many rows take seconds: worked on a connection of their own while the window paints and shows
    // how far the work is (told from that thread, shown on this one). Inside a transaction of the
    // caller they stay part of it.
    if (db.transactionDepth() > 0) {
        work(db, [this](qsizetype done, qsizetype total) { emit WorkProgress(qint32(done), qint32(total)); });
        return;
    }
    const RowProgress told = [this](qsizetype done, qsizetype total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { emit WorkProgress(qint32(done), qint32(total)); }, Qt::QueuedConnection);
    };
    runOnOwnConnectionWhilePainting(db.path(), [&](dao::Database &own) { work(own, told); });
}

bool viewDelivery::DustBox()
{
    // The keys are taken from the list once and the move acts on them: marks that another program
    // writes meanwhile move nothing.
    const std::optional<std::vector<qint32>> ids = markSelectedRows();
    if (!ids)
        return false;
    // The batches moved before a failure stay in the dust box and leave the list.
    std::vector<qint32> moved;
    std::optional<NlError> failure;
    try {
        runRowWork([&](dao::Database &db, const RowProgress &progress) { moveToDustBox(db, *ids, progress, &moved); });
    } catch (const NlError &e) {
        failure = e;
    }
    removeRowsKeepingSelection(idSet(moved));
    if (failure) {
        vbmsg::showError(*failure, vbmsg::vbExclamation, QStringLiteral("削除 - ごみ箱へ"), this);
        return false;
    }
    return true;
}

bool viewDelivery::UnDustBox()
{
    const std::optional<std::vector<qint32>> ids = markSelectedRows();
    if (!ids)
        return false;
    RestoreRun run;
    try {
        runRowWork([&](dao::Database &db, const RowProgress &progress) { run = restoreFromDustBox(db, *ids, progress); });
    } catch (const NlError &e) {
        run.failure = e;
    }
    // Rows restored before an error stay restored and leave the list.
    removeRowsKeepingSelection(QSet<qint32>(run.restored.begin(), run.restored.end()));
    for (const auto &[why, key] : run.refusals)
        vbmsg::MsgBox(restoreRefusedMessage(why, key), vbmsg::vbExclamation, RestoreRefusedTitle, this);
    if (run.failure) {
        vbmsg::showError(*run.failure, vbmsg::vbExclamation, QStringLiteral("ごみ箱から元に戻す"), this);
        return false;
    }
    return true;
}

bool viewDelivery::DustClear()
{
    // The rows deleted before a failure are gone and leave the list; the others stay in both.
    std::vector<qint32> deleted;
    try {
        runRowWork([&](dao::Database &db, const RowProgress &progress) { emptyDustBox(db, progress, &deleted); });
    } catch (const NlError &e) {
        removeRowsKeepingSelection(idSet(deleted));
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("納品ﾃﾞｰﾀ - 全削除"), this, QStringLiteral("("));
        return false;
    }
    m_model->clearRows();
    return true;
}

bool viewDelivery::Delete()
{
    const std::optional<std::vector<qint32>> ids = markSelectedRows();
    if (!ids)
        return false;
    try {
        deleteRows(requireDatabase(), *ids);
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("削除 (完全)"), this);
        return false;
    }
    removeRowsKeepingSelection(idSet(*ids));
    return true;
}

bool viewDelivery::PositionSave()
{
    QHeaderView *h = m_list->horizontalHeader();
    const std::vector<ListColumn> &columns = m_model->columns();
    const int n = int(columns.size());
    bool moved = false;
    std::vector<FieldRow> rows;
    for (int i = 0; i < n; ++i) {
        const int position = h->visualIndex(i) + 1;
        if (position != i + 1)
            moved = true;
        modRegistry::SaveUserSettingValue(QStringLiteral("View"), QStringLiteral("Column") + QString::number(position),
                                          QString::number(vbform::pixelsToTwipsX(h->sectionSize(i), this)));
        const ListColumn &c = columns[size_t(i)];
        rows.push_back(FieldRow{position, c.sqlColumn, c.sqlColumn == VantorColumn ? QVariant() : c.sortSeq});
    }
    if (!moved)
        return true;
    std::sort(rows.begin(), rows.end(), [](const FieldRow &a, const FieldRow &b) { return a.sequence < b.sequence; });
    try {
        writeFields(requireDatabase(), rows);
    } catch (const NlError &e) {
        vbmsg::MsgBox(e.description(), vbmsg::vbOKOnly, QString(), this);
        return false;
    }
    return true;
}

void viewDelivery::setLabel(bool onOff)
{
    m_label = onOff;
    m_filterPanel->setLabelEnabled(onOff);
}

QFont viewDelivery::Font() const
{
    return m_list->font();
}

void viewDelivery::setFont(const QFont &font)
{
    m_list->setFont(font);
    m_list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
}

QString viewDelivery::CustomID() const
{
    if (!m_customID.isValid() || m_customID.isNull())
        return {};
    return vb::Text(m_customID);
}

void viewDelivery::onHeaderClicked(int section)
{
    m_model->waitForKeys();
    QSet<qint32> selected;
    for (int r : selectedRows())
        selected.insert(m_model->idAt(r));
    try {
        m_model->sortByHeader(section);
    } catch (const std::exception &e) {
        ListingFailureReport report;
        report.conditionTitle = FreeConditionTitle;
        showListingError(e, report);
        return;
    }
    m_list->horizontalHeader()->setSortIndicatorShown(true);
    m_list->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    selectRowsWhere([&](int r) { return selected.contains(m_model->idAt(r)); });
}

bool viewDelivery::eventFilter(QObject *watched, QEvent *event)
{
    // A click or key on the list may change the selection: the marks of every row come first.
    if ((watched == m_list->viewport() && (event->type() == QEvent::MouseButtonPress
                                            || event->type() == QEvent::MouseButtonDblClick))
        || (watched == m_list && event->type() == QEvent::KeyPress))
        m_model->waitForKeys();
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            emit MouseDown(vb::mouseButton(me->button()), vb::shiftState(me->modifiers()),
                           float(me->position().x()), float(me->position().y()));
            const QModelIndex hit = m_list->indexAt(me->position().toPoint());
            if (hit.isValid() && me->button() == Qt::LeftButton)
                emit ItemClick(m_model->keyAt(hit.row()));
            break;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            emit MouseMove(vb::mouseButtons(me->buttons()), vb::shiftState(me->modifiers()),
                           float(me->position().x()), float(me->position().y()));
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            emit MouseUp(vb::mouseButton(me->button()), vb::shiftState(me->modifiers()),
                         float(me->position().x()), float(me->position().y()));
            emit Click();
            break;
        }
        case QEvent::MouseButtonDblClick:
            emit DblClick();
            break;
        default:
            break;
        }
    } else if (watched == m_list && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto *ke = static_cast<QKeyEvent *>(event);
        qint16 code = vb::keyCode(ke->key());
        const qint16 shift = qint16(vb::shiftState(ke->modifiers()));
        if (event->type() == QEvent::KeyRelease) {
            emit KeyUp(code, shift);
            return code == 0 && vb::keyCode(ke->key()) != 0;
        }
        emit KeyDown(code, shift);
        if (code == 0 && vb::keyCode(ke->key()) != 0)
            return true;
        const QString text = ke->text();
        if (!text.isEmpty()) {
            qint16 ascii = qint16(text.at(0).unicode());
            emit KeyPress(ascii);
            if (ascii == 0)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void viewDelivery::setBackColor(quint32 color)
{
    m_backColor = color;
    QPalette p = m_list->palette();
    p.setColor(QPalette::Base, vbform::oleColor(color, palette()));
    m_list->setPalette(p);
}

void viewDelivery::setForeColor(quint32 color)
{
    m_foreColor = color;
    QPalette p = m_list->palette();
    p.setColor(QPalette::Text, vbform::oleColor(color, palette()));
    m_list->setPalette(p);
}

bool viewDelivery::Enabled() const { return m_list->isEnabled(); }

void viewDelivery::setListEnabled(bool on) { m_list->setEnabled(on); }

void viewDelivery::setBorderStyle(qint32 style)
{
    m_borderStyle = style;
    m_list->setFrameShape(style == 0 ? QFrame::NoFrame : QFrame::StyledPanel);
}

}  // namespace Jorv_DataView
