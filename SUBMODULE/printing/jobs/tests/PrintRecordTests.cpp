// What a print run records, and when: the history rows and printed dates of a job are written once the
// job has been handed over, for exactly the rows it printed. A stop, a failed end, a row discarded
// meanwhile, another program's run of the same rows and a program killed mid-run leave nothing of a
// job that never ended.
#include "RecordingPort.h"
#include "platform/files/SafeFile.h"
#include "platform/printers/CupsPrinters.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Jorv_Printing;
using F = jorvdraw::Datafield;

namespace {

QString key(qint32 id) { return QString::number(id) + QStringLiteral("Key"); }

// A date column's value as text, so that a failure shows it.
QString stamp(const QVariant &v) { return v.toDateTime().toString(Qt::ISODate); }

// Starts f in a child process (a copy of this one), which ends with f's result as its exit status.
pid_t startChild(const std::function<int()> &f)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 3;
        try {
            status = f();
        } catch (...) {
        }
        _exit(status);
    }
    return pid;
}

// Waits for a child: its exit status, -1 when it died by SIGKILL, -2 for any other end.
int waitChild(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -2;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? -1 : -2;
}

int inChild(const std::function<int()> &f) { return waitChild(startChild(f)); }

// One byte through a pipe, to hold one process until the other has come to a given point.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(pipe(fds), 0); }
    ~Signal()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void give() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    // This process will not give: a take then fails instead of waiting when the other one dies.
    void neverGive()
    {
        close(fds[1]);
        fds[1] = -1;
    }
    bool take()
    {
        char c;
        return read(fds[0], &c, 1) == 1;
    }
};

// The run's windows of a child: nothing shown, and at the given look at the stop flag the process
// dies as a crash or a kill would end it.
class KilledRunUi : public PrintRunUi {
public:
    explicit KilledRunUi(int killAt) : m_killAt(killAt) {}
    void showProgress(const QString &, const QString &) override {}
    void setProgress(float) override {}
    void closeProgress() override {}
    bool stopRequested() override
    {
        if (++m_looks == m_killAt)
            std::raise(SIGKILL);
        return false;
    }
    bool askStart(quint8, const QString &, quint8 &) override { return true; }

private:
    int m_killAt, m_looks = 0;
};

}  // namespace

// Runs over the recording drawing port.
class PrintRecord : public PagesFixture {
protected:
    void TearDown() override
    {
        options().PrintOrder = true;
        PagesFixture::TearDown();
    }
    // A row of a customer of its own, keyed k in F00159 (what slip and label print as its key), one
    // package. Print options go last: adding a customer loads the collection anew.
    qint32 keyedRow(const QString &k)
    {
        m_lastCustomer = addCustomer(QStringLiteral("R%1").arg(++m_customers));
        return addDelivery(m_lastCustomer, {{"F00159", k}, {"F00036", 1}, {"QuantityType", 1}});
    }
    QVariant printed(qint32 id, const char *column)
    {
        return value(QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(QLatin1String(column)), {id});
    }
    qint32 historyCount() { return value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(); }
    QStringList printedKeys() const
    {
        QStringList out;
        for (const auto &r : port.records)
            out << r.fieldText(F::PaymentKeyNo);
        return out;
    }
    qint32 m_lastCustomer = 0;
};

TEST_F(PrintRecord, aCompletedRunRecordsItsRowsOnceHandedOverWithTheReissueMarkOfASecondCopy)
{
    env->Printing()->Delivery()->setCopies(2);
    const qint32 a = keyedRow(QStringLiteral("A"));
    const qint32 reissuing = m_lastCustomer;
    const qint32 b = keyedRow(QStringLiteral("B")), other = keyedRow(QStringLiteral("O"));
    customer(reissuing)->PrintOption()->Original()->DeliveryOptional = 32767;
    QStringList selection{key(a), key(b)};
    // Nothing is recorded while the job is open, not even after the last slip was drawn.
    std::vector<int> whileOpen;
    ui->onLook = [&](int) { whileOpen.push_back(historyCount()); };
    port.onCall = [&](const QString &line) {
        if (line == u"PrintEnd")
            whileOpen.push_back(historyCount());
    };
    EXPECT_TRUE(printing->Print_AllDelivery(3, 0, selection));
    EXPECT_EQ(whileOpen, std::vector<int>(2 + 4 + 1, 0));
    EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));

    // One history row per copy, of this job's rows only, at one moment that is also the printed date.
    EXPECT_EQ(historyRows(a, 1), 2);
    EXPECT_EQ(historyRows(b, 1), 2);
    EXPECT_EQ(historyCount(), 4);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT PrintDate) FROM T_PrintedLog")).toInt(), 1);
    const QString moment = stamp(value(QStringLiteral("SELECT PrintDate FROM T_PrintedLog")));
    EXPECT_FALSE(moment.isEmpty());
    EXPECT_EQ(stamp(printed(a, "DateDeliveryPrint")), moment);
    EXPECT_EQ(stamp(printed(b, "DateDeliveryPrint")), moment);
    EXPECT_TRUE(printed(a, "DateLabelPrint").isNull());
    EXPECT_TRUE(printed(other, "DateDeliveryPrint").isNull());

    // A was never printed before: its first copy has no re-issue mark, its second one has.
    QStringList drawn;
    for (const QString &line : port.calls(QStringLiteral("PrintData|PrintText")))
        drawn << (line.startsWith(QStringLiteral("PrintData")) ? QStringLiteral("slip") : line.section(u',', 5, 5).trimmed());
    EXPECT_EQ(drawn, (QStringList{QStringLiteral("slip"), QStringLiteral("slip"), QStringLiteral("slip"), QStringLiteral("再"),
                                  QStringLiteral("○"), QStringLiteral("slip")}));

    // A label run the same way: one row and date per row whose labels were all printed.
    port.onCall = nullptr;
    ui->onLook = nullptr;
    EXPECT_TRUE(printing->Print_AllDLabel(3, 0, selection));
    EXPECT_EQ(historyRows(a, 2), 1);
    EXPECT_EQ(historyRows(b, 2), 1);
    EXPECT_FALSE(printed(b, "DateLabelPrint").isNull());
    EXPECT_TRUE(printed(other, "DateLabelPrint").isNull());
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Another program discards a row while this one's start dialog is open: the row is read again when
// it is printed, and neither printed nor marked; the others are.
TEST_F(PrintRecord, aRowDiscardedBetweenTheScanAndThePrintIsNeitherPrintedNorMarked)
{
    dao::DatabasePtr other = dao::Database::open(file.path());
    const struct {
        const char *what;
        bool labels;
        const char *discard;
    } cases[] = {
        {"slips, dust box", false, "UPDATE T_Delivery SET InDustBox = -1 WHERE IDData = ?"},
        {"slips, deleted", false, "DELETE FROM T_Delivery WHERE IDData = ?"},
        {"labels, dust box", true, "UPDATE T_Delivery SET InDustBox = -1 WHERE IDData = ?"},
        {"labels, deleted", true, "DELETE FROM T_Delivery WHERE IDData = ?"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString keptKey = QStringLiteral("K%1").arg(++n);
        const qint32 before = keyedRow(QStringLiteral("B%1").arg(n)), gone = keyedRow(QStringLiteral("G%1").arg(n));
        const qint32 after = keyedRow(keptKey);
        QStringList selection{key(before), key(gone), key(after)};
        ui->onStart = [&] { other->execute(QString::fromLatin1(c.discard), {gone}); };
        port.records.clear();
        dialogs.clear();
        EXPECT_TRUE(c.labels ? printing->Print_AllDLabel(ManualStart, 0, selection)
                             : printing->Print_AllDelivery(ManualStart, 0, selection));
        EXPECT_EQ(printedKeys(), (QStringList{QStringLiteral("B%1").arg(n), keptKey}));
        EXPECT_TRUE(dialogs.boxes().empty());
        const char *column = c.labels ? "DateLabelPrint" : "DateDeliveryPrint";
        EXPECT_FALSE(printed(before, column).isNull());
        EXPECT_FALSE(printed(after, column).isNull());
        EXPECT_TRUE(printed(gone, column).isNull());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE IDData = ?"), {gone}).toInt(), 0);
    }
}

// Two clerks print the same rows at the same time, each in a program of its own: the other program
// starts its run while this one's is half-way, and is still printing when this one's run ends. Only
// a run that ended counts, and a stopped run touches no date, whoever set it.
TEST_F(PrintRecord, twoRunsOfTheSameRowsKeepTheFinishedRunsRecordAndNothingOfAStoppedOne)
{
    const QString earlier = QStringLiteral("2020-01-02T03:04:05");
    const struct {
        const char *what;
        bool thisStops, otherStops;
        int expectedHistory;   // this run prints two copies of each row, the other one
    } cases[] = {
        {"this one is stopped, then the other finishes", true, false, 2},
        {"this one finishes, then the other is stopped", false, true, 4},
        {"this one is stopped, then the other is stopped", true, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db->execute(QStringLiteral("DELETE FROM T_PrintedLog"));
        const qint32 x = keyedRow(QStringLiteral("X")), y = keyedRow(QStringLiteral("Y"));
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = '2020-01-02 03:04:05' WHERE IDData IN (?, ?)"), {x, y});
        env->Printing()->Delivery()->setCopies(2);
        QStringList selection{key(x), key(y)};
        Signal otherDrewX, thisEnded;
        pid_t other = 0;
        // Looks: two in the scan, then one before each key of each copy. After this run drew X, the
        // other program starts and draws its X; this run goes on once it has.
        ui->looks = 0;
        ui->stopAtLook = c.thisStops ? 5 : 0;
        ui->onLook = [&](int look) {
            if (look != 4)
                return;
            other = startChild([&] {
                // Its prints come at a later second than this run's X, as they would by hand.
                const qint64 second = QDateTime::currentSecsSinceEpoch();
                while (QDateTime::currentSecsSinceEpoch() == second)
                    usleep(10000);
                auto own = dao::Database::open(file.path());
                env->setDbNalo(own);
                customs->setDbNalo(own);
                env->Printing()->Delivery()->setCopies(1);
                auto otherUi = std::make_shared<ScriptedRunUi::State>();
                otherUi->stopAtLook = c.otherStops ? 4 : 0;
                otherUi->onLook = [&](int otherLook) {
                    if (otherLook == 4) {   // before its Y
                        otherDrewX.give();
                        thisEnded.take();
                    }
                };
                nlPrinting clerk;
                clerk.setRunUi(std::make_unique<ScriptedRunUi>(otherUi));
                QStringList keys = selection;
                const bool ended = clerk.Print_AllDelivery(3, 0, keys);
                return ended == !c.otherStops ? 0 : 1;
            });
            otherDrewX.neverGive();
            EXPECT_TRUE(otherDrewX.take());
        };
        EXPECT_EQ(printing->Print_AllDelivery(3, 0, selection), !c.thisStops);
        ui->onLook = nullptr;
        thisEnded.give();
        EXPECT_EQ(waitChild(other), 0);
        EXPECT_EQ(historyCount(), c.expectedHistory);
        EXPECT_EQ(historyRows(x, 1), c.expectedHistory / 2);
        EXPECT_EQ(historyRows(y, 1), c.expectedHistory / 2);
        const QString last = c.expectedHistory == 0
                                 ? earlier
                                 : stamp(value(QStringLiteral("SELECT PrintDate FROM T_PrintedLog ORDER BY PrintDate DESC")));
        EXPECT_EQ(stamp(printed(x, "DateDeliveryPrint")), last);
        EXPECT_EQ(stamp(printed(y, "DateDeliveryPrint")), last);
    }
}

// Runs through the drawing engine onto a printer set of fake printers whose page jobs are PDF files.
class PrintRecordOnPrinters : public PrintingFixture {
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        printing->setRunUi(std::make_unique<ScriptedRunUi>(std::make_shared<ScriptedRunUi::State>()));
        printing->CurrentFolder = QFileInfo(nalotest::sourcePath(QStringLiteral("platform/codraw/DUMMY.FED"))).absolutePath();
        env->Printing()->setPaperSize(9);
    }
    void TearDown() override
    {
        setLabelPrinterFactory({});
        PrintingFixture::TearDown();
    }
    std::vector<qint32> rows(int n)
    {
        std::vector<qint32> ids;
        const qint32 c = addCustomer(QStringLiteral("E"));
        for (int i = 0; i < n; ++i)
            ids.push_back(addDelivery(c, {{"F00159", QStringLiteral("E%1").arg(i)}, {"F00036", 3}, {"QuantityType", 1}}));
        return ids;
    }
    static QStringList keys(const std::vector<qint32> &ids)
    {
        QStringList out;
        for (qint32 id : ids)
            out << key(id);
        return out;
    }
    qint32 historyCount() { return nalotest::scalar(*db, QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(); }
    qint32 datedRows()
    {
        return nalotest::scalar(*db, QStringLiteral("SELECT COUNT(*) FROM T_Delivery WHERE DateDeliveryPrint IS NOT NULL "
                                                    "OR DateLabelPrint IS NOT NULL")).toInt();
    }

    // The fixture's one printer, "Office", the default; its page jobs go into the test's folder.
    std::shared_ptr<printers::FakePrinterSystem> officePrinter()
    {
        auto sys = std::make_shared<printers::FakePrinterSystem>();
        sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        sys->platformDefault = QStringLiteral("Office");
        sys->pageJobFolder = dir.file(QStringLiteral("jobs"));
        return sys;
    }

    nalotest::TempDir dir;
    std::shared_ptr<printers::FakePrinterSystem> printerSystem = officePrinter();
    printers::ScopedPrinterSystem scoped{printerSystem};
};

TEST_F(PrintRecordOnPrinters, aJobWhoseEndFailsRecordsNothing)
{
    const auto ids = rows(3);
    struct LabelPrinter : LabelPrinterJob {
        bool PrintStart() override { return true; }
        bool PrintLabel(const QString &) override { return true; }
        bool PrintEnd() override { return false; }
    };
    const struct {
        const char *what;
        bool labels, labelPrinter;
        const char *text;
    } cases[] = {
        {"slips", false, false, "印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : -5)"},
        {"labels", true, false, "印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : -5)"},
        {"label printer", true, true, "印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : -1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        printerSystem->pageJobEndFails = true;
        printing->SATOEnabled = c.labelPrinter;
        setLabelPrinterFactory([] { return std::make_unique<LabelPrinter>(); });
        dialogs.clear();
        QStringList selection = keys(ids);
        EXPECT_FALSE(c.labels ? printing->Print_AllDLabel(NoDisplay, 0, selection) : printing->Print_AllDelivery(NoDisplay, 0, selection));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 終了..."));
        EXPECT_EQ(historyCount(), 0);
        EXPECT_EQ(datedRows(), 0);
    }
    // The same runs handed over: every row recorded.
    printerSystem->pageJobEndFails = false;
    printing->SATOEnabled = false;
    QStringList selection = keys(ids);
    dialogs.clear();
    EXPECT_TRUE(printing->Print_AllDelivery(NoDisplay, 0, selection));
    EXPECT_TRUE(printing->Print_AllDLabel(NoDisplay, 0, selection));
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(historyCount(), 6);
    EXPECT_EQ(datedRows(), 3);
}

// A slip run on the "PDF" printer whose file cannot be synced: the end-of-job message names the
// job's file and the reason in the run time's words, and nothing is recorded or left in the folder.
TEST_F(PrintRecordOnPrinters, aPdfFileThatCannotBeSyncedIsNamedWithTheReason)
{
    const auto ids = rows(2);
    const QString folder = dir.file(QStringLiteral("pdf"));
    ASSERT_TRUE(printers::setPdfFolder(folder));
    printers::ScopedPrinterSystem pdfOnly(std::make_shared<printers::CupsPrinterSystem>());
    ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                             QStringLiteral("PDF,winspool,PDF")));
    safefile::setFaultHook([](safefile::Step s) { return s == safefile::Step::Sync ? EIO : 0; });
    QStringList selection = keys(ids);
    const bool printed = printing->Print_AllDelivery(NoDisplay, 0, selection);
    safefile::setFaultHook({});
    EXPECT_FALSE(printed);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    static const QRegularExpression message(QStringLiteral(
        "^印刷の終了処理で ｴﾗｰ が発生しました \\(ｴﾗｰ : -5\\)\r\n\r\n(.+\\.pdf)\r\nデバイス I/O エラーです。 \\(57\\)$"));
    const auto m = message.match(dialogs.boxes()[0].text);
    ASSERT_TRUE(m.hasMatch()) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(QFileInfo(m.captured(1)).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 終了..."));
    EXPECT_EQ(historyCount(), 0);
    EXPECT_EQ(datedRows(), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A program killed while its run prints (its job never ends) leaves no history row and no printed
// date, whenever it dies; a row printed before keeps its date.
TEST_F(PrintRecordOnPrinters, aRunKilledMidwayRecordsNothing)
{
    constexpr int kRows = 8;
    const auto ids = rows(kRows);
    const QString earlier = QStringLiteral("2020-01-02 03:04:05");
    db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?, DateLabelPrint = ? WHERE IDData = ?"),
                {earlier, earlier, ids.back()});
    db->execute(QStringLiteral("INSERT INTO T_PrintedLog (PrintDate, PrintForm, IDData) VALUES (?, 3, ?)"), {earlier, ids.back()});
    db->flush();
    // A run in a child process over its own connection, killed at the given look at its stop flag
    // (0: never); the exit status of the child.
    auto run = [&](bool labels, int killAt) {
        return inChild([&] {
            auto own = dao::Database::open(file.path());
            env->setDbNalo(own);
            customs->setDbNalo(own);
            dialogs.clear();
            nlPrinting clerk;
            clerk.CurrentFolder = printing->CurrentFolder;
            clerk.setRunUi(std::make_unique<KilledRunUi>(killAt));
            QStringList selection = keys(ids);
            const bool ended = labels ? clerk.Print_AllDLabel(NoDisplay, 0, selection) : clerk.Print_AllDelivery(NoDisplay, 0, selection);
            return ended && dialogs.boxes().empty() ? 0 : 1;
        });
    };
    // Looks: kRows in the scan, then one before each row (and, for labels, one before each label).
    const struct {
        bool labels;
        int killAt;
    } cases[] = {{false, kRows + 2}, {false, kRows + kRows / 2}, {false, 2 * kRows}, {true, kRows + 3}, {true, 3 * kRows}};
    for (const auto &c : cases) {
        SCOPED_TRACE((c.labels ? "labels, killed at look " : "slips, killed at look ") + std::to_string(c.killAt));
        EXPECT_EQ(run(c.labels, c.killAt), -1);
        auto check = db->openRecordset(QStringLiteral("PRAGMA integrity_check"), dao::RecordsetType::Snapshot);
        EXPECT_EQ(check->field(0).toString(), QStringLiteral("ok"));
        EXPECT_EQ(historyCount(), 1);
        EXPECT_EQ(datedRows(), 1);
        EXPECT_EQ(stamp(nalotest::scalar(*db, QStringLiteral("SELECT DateLabelPrint FROM T_Delivery WHERE IDData = ?"), {ids.back()})),
                  QStringLiteral("2020-01-02T03:04:05"));
    }
    // Not killed, the same runs record every row.
    EXPECT_EQ(run(false, 0), 0);
    EXPECT_EQ(run(true, 0), 0);
    EXPECT_EQ(historyCount(), 1 + 2 * kRows);
    EXPECT_EQ(nalotest::scalar(*db, QStringLiteral("SELECT COUNT(*) FROM T_Delivery WHERE DateDeliveryPrint > ? AND DateLabelPrint > ?"),
                               {earlier, earlier}).toInt(), kRows);
}

// The record of a handed-over job meets another program's write lock (a take-in with its question
// open, or any program holding BEGIN IMMEDIATE): it asks, in the clerk's words, until the record is
// written or the clerk gives up, and giving up names the rows printed without a record.
TEST_F(PrintRecord, aRecordThatMeetsAHeldWriteLockAsksUntilWrittenOrGivenUp)
{
    db->setBusyTimeout(50);
    struct LabelPrinter : LabelPrinterJob {
        bool PrintStart() override { return true; }
        bool PrintLabel(const QString &) override { return true; }
        bool PrintEnd() override { return true; }
    };
    setLabelPrinterFactory([] { return std::make_unique<LabelPrinter>(); });
    const struct {
        const char *what;
        bool labels, labelPrinter;
        int lockedRetries;   // 再試行 answered while the lock is still held
        bool givesUp;        // ｷｬﾝｾﾙ at the last question; otherwise 再試行 once the lock is gone
        const char *printed;
        int form;
    } cases[] = {
        {"slips, tried again once the lock is gone", false, false, 0, false, "2 枚の納品書", 1},
        {"slips, tried again twice while locked, then once it is gone", false, false, 2, false, "2 枚の納品書", 1},
        {"slips, given up after one more try", false, false, 1, true, "2 枚の納品書", 1},
        {"labels, tried again", true, false, 0, false, "2 件分の荷札", 2},
        {"labels, given up", true, false, 0, true, "2 件分の荷札", 2},
        {"label printer, tried again", true, true, 0, false, "2 件分の荷札", 4},
        {"label printer, given up", true, true, 0, true, "2 件分の荷札", 4},
    };
    const QString question = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です\r\n\r\n%1 は印刷されましたが、まだ記録されていません\r\n\r\n"
                                            "再試行 : もう一度記録します\r\nｷｬﾝｾﾙ : 記録せずに終了します");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        printing->SATOEnabled = c.labelPrinter;
        const QString ka = QStringLiteral("W%1A").arg(++n), kb = QStringLiteral("W%1B").arg(n);
        const qint32 a = keyedRow(ka), b = keyedRow(kb);
        QStringList selection{key(a), key(b)};

        Signal locked, release;
        const pid_t holder = startChild([&] {
            release.neverGive();
            auto own = dao::Database::open(file.path());
            own->beginTrans();   // BEGIN IMMEDIATE: the write lock, until released
            locked.give();
            release.take();
            own->rollback();
            return 0;
        });
        locked.neverGive();
        ASSERT_TRUE(locked.take());

        dialogs.clear();
        for (int i = 0; i < c.lockedRetries; ++i)
            dialogs.answer(vbmsg::vbRetry);
        dialogs.answer(c.givesUp ? vbmsg::vbCancel : vbmsg::vbRetry);
        int questions = 0;
        bool released = false;
        const qint32 historyBefore = historyCount();
        dialogs.onBox = [&](const vbmsg::ShownBox &box) {
            if ((box.style & 7) != vbmsg::vbRetryCancel)
                return;
            // Nothing of the job is written while the clerk is asked.
            EXPECT_EQ(historyCount(), historyBefore);
            if (++questions == c.lockedRetries + 1 && !c.givesUp) {
                release.give();
                released = waitChild(holder) == 0;
            }
        };
        EXPECT_TRUE(c.labels ? printing->Print_AllDLabel(NoDisplay, 0, selection) : printing->Print_AllDelivery(NoDisplay, 0, selection));
        dialogs.onBox = nullptr;
        if (!released) {
            release.give();
            EXPECT_EQ(waitChild(holder), 0);
        }

        const auto &boxes = dialogs.boxes();
        ASSERT_EQ(boxes.size(), size_t(c.lockedRetries + 1 + (c.givesUp ? 1 : 0)));
        for (int i = 0; i <= c.lockedRetries; ++i) {
            EXPECT_EQ(boxes[size_t(i)].text, question.arg(QString::fromUtf8(c.printed)));
            EXPECT_EQ(boxes[size_t(i)].style, vbmsg::vbRetryCancel | vbmsg::vbExclamation);
            EXPECT_EQ(boxes[size_t(i)].title, QStringLiteral("印刷ﾛｸﾞ - 書き込み"));
        }
        const char *column = c.labels ? "DateLabelPrint" : "DateDeliveryPrint";
        if (c.givesUp) {
            EXPECT_EQ(boxes.back().text, QStringLiteral("次の 2 件の納品ﾃﾞｰﾀは印刷されましたが、印刷ﾛｸﾞ と印刷日は記録されていません\r\n"
                                                        "\r\n納品ｷｰ番号 ： %1\r\n納品ｷｰ番号 ： %2").arg(ka, kb));
            EXPECT_EQ(boxes.back().style, vbmsg::vbExclamation);
            EXPECT_EQ(historyRows(a, c.form) + historyRows(b, c.form), 0);
            EXPECT_TRUE(printed(a, column).isNull());
            EXPECT_TRUE(printed(b, column).isNull());
        } else {
            EXPECT_TRUE(released);
            EXPECT_EQ(historyRows(a, c.form), 1);
            EXPECT_EQ(historyRows(b, c.form), 1);
            EXPECT_FALSE(printed(a, column).isNull());
            EXPECT_FALSE(printed(b, column).isNull());
        }
    }
    setLabelPrinterFactory({});
}

// A row changed by another clerk or program after it was read for its slip or label, before the
// job's end: the paper shows the older row, so the row gets no printed date from this job (its
// history row stays: it tells what was printed) and the clerk is told. Prints of the row by another
// program or a new list selection change nothing that was printed.
TEST_F(PrintRecord, aRowChangedSinceItWasReadGetsNoPrintedDateFromThatJob)
{
    dao::DatabasePtr other = dao::Database::open(file.path());
    const QString earlier = QStringLiteral("2020-01-02 03:04:05");
    const struct {
        const char *what;
        bool labels;
        const char *change;
        bool counts;
    } cases[] = {
        {"slip, another clerk saved a new remark", false, "UPDATE T_Delivery SET F00164 = 'NEW', DateDeliveryPrint = NULL WHERE IDData = ?", true},
        {"slip, a save that cleared only the printed date", false, "UPDATE T_Delivery SET DateDeliveryPrint = NULL WHERE IDData = ?", true},
        {"slip, a take-in overwrite", false, "UPDATE T_Delivery SET F00036 = 7, DatetakeIn = '2026-01-01 00:00:00' WHERE IDData = ?", true},
        {"label, a split", true,
         "UPDATE T_Delivery SET F00036 = 0.5, Quantity = 0.5, DateDeliveryPrint = NULL, DateLabelPrint = NULL WHERE IDData = ?", true},
        {"label, new packages", true, "INSERT INTO T_DeliveryQTY (IDData, Sequence, Quantity) VALUES (?, 1, 1)", true},
        {"slip, printed by another program meanwhile", false,
         "UPDATE T_Delivery SET DateDeliveryPrint = '2021-05-06 07:08:09', Selected = -1 WHERE IDData = ?", false},
        {"label, selected in another list", true, "UPDATE T_Delivery SET Selected = -1 WHERE IDData = ?", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString changedKey = QStringLiteral("C%1").arg(++n);
        const qint32 changed = keyedRow(changedKey), kept = keyedRow(QStringLiteral("K%1").arg(n));
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = ?, DateLabelPrint = ? WHERE IDData IN (?, ?)"),
                    {earlier, earlier, changed, kept});
        const char *column = c.labels ? "DateLabelPrint" : "DateDeliveryPrint";
        QVariant afterChange;
        port.onCall = [&](const QString &line) {
            if (line != u"PrintEnd")
                return;
            other->execute(QString::fromLatin1(c.change), {changed});
            afterChange = nalotest::scalar(*other, QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(QLatin1String(column)),
                                           {changed});
        };
        dialogs.clear();
        QStringList selection{key(changed), key(kept)};
        EXPECT_TRUE(c.labels ? printing->Print_AllDLabel(NoDisplay, 0, selection) : printing->Print_AllDelivery(NoDisplay, 0, selection));
        port.onCall = nullptr;

        const QString moment = stamp(value(QStringLiteral("SELECT MAX(PrintDate) FROM T_PrintedLog")));
        EXPECT_EQ(stamp(printed(kept, column)), moment);
        EXPECT_EQ(historyRows(changed, c.labels ? 2 : 1), 1);
        if (c.counts) {
            EXPECT_EQ(stamp(printed(changed, column)), stamp(afterChange));
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_EQ(dialogs.boxes()[0].text,
                      QStringLiteral("次の 1 件の納品ﾃﾞｰﾀは 読み込んだ後に変更されたため、印刷日を記録していません\r\n"
                                     "(印刷されたのは変更前の内容です)\r\n\r\n納品ｷｰ番号 ： ") + changedKey);
            EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷ﾛｸﾞ - 書き込み"));
        } else {
            EXPECT_EQ(stamp(printed(changed, column)), moment);
            EXPECT_TRUE(dialogs.boxes().empty());
        }
    }
}

// Another program commits a change of a row after the run kept the row's state and before it read
// what it draws, and reverts it before the job's end (or not): the paper and the printed date tell
// of the same row, slips and labels alike.
TEST_F(PrintRecord, theRowsPrintedDateAlwaysMatchesItsPaper)
{
    dao::DatabasePtr other = dao::Database::open(file.path());
    const struct {
        const char *what;
        bool labels;
        bool reverted;   // the change is undone before the job's end
    } cases[] = {
        {"slip, changed and reverted", false, true},
        {"slip, changed", false, false},
        {"label, changed and reverted", true, true},
        {"label, changed", true, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString k = QStringLiteral("P%1").arg(++n);
        const qint32 id = keyedRow(k);
        const char *column = c.labels ? "DateLabelPrint" : "DateDeliveryPrint";
        printing->onRowStateRead = [&](qint32 read) {
            if (read == id)
                other->execute(QStringLiteral("UPDATE T_Delivery SET F00159 = 'OTHER' WHERE IDData = ?"), {id});
        };
        port.onCall = [&](const QString &line) {
            if (line == u"PrintEnd" && c.reverted)
                other->execute(QStringLiteral("UPDATE T_Delivery SET F00159 = ? WHERE IDData = ?"), {k, id});
        };
        port.records.clear();
        dialogs.clear();
        QStringList selection{key(id)};
        EXPECT_TRUE(c.labels ? printing->Print_AllDLabel(NoDisplay, 0, selection)
                             : printing->Print_AllDelivery(NoDisplay, 0, selection));
        printing->onRowStateRead = nullptr;
        port.onCall = nullptr;

        // The paper shows the row as it stood when its state was kept.
        ASSERT_FALSE(printedKeys().isEmpty());
        for (const QString &drawn : printedKeys())
            EXPECT_EQ(drawn, k);
        if (c.reverted) {
            // The row stands as printed: it is dated, and nobody is told otherwise.
            EXPECT_FALSE(printed(id, column).isNull());
            EXPECT_TRUE(dialogs.boxes().empty());
        } else {
            // Changed since: no date, and the notice that the older content was printed is true.
            EXPECT_TRUE(printed(id, column).isNull());
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            EXPECT_TRUE(dialogs.boxes()[0].text.contains(QStringLiteral("(印刷されたのは変更前の内容です)")));
        }
    }
}

// A slip printed while its row was changed gets no printed date, but went out: the next slip of the
// row carries the re-issue mark all the same.
TEST_F(PrintRecord, aSlipPrintedWithoutItsDateIsReissuedWithTheMark)
{
    dao::DatabasePtr other = dao::Database::open(file.path());
    const qint32 id = keyedRow(QStringLiteral("R"));
    customer(m_lastCustomer)->PrintOption()->Original()->DeliveryOptional = 32767;
    const auto marks = [&] {
        QStringList drawn;
        for (const QString &line : port.calls(QStringLiteral("PrintText")))
            drawn << line.section(u',', 5, 5).trimmed();
        return drawn;
    };

    port.onCall = [&](const QString &line) {
        if (line == u"PrintEnd")
            other->execute(QStringLiteral("UPDATE T_Delivery SET F00164 = 'NEW' WHERE IDData = ?"), {id});
    };
    QStringList selection{key(id)};
    EXPECT_TRUE(printing->Print_AllDelivery(NoDisplay, 0, selection));
    port.onCall = nullptr;
    ASSERT_TRUE(printed(id, "DateDeliveryPrint").isNull());
    ASSERT_EQ(historyRows(id, 1), 1);
    EXPECT_TRUE(marks().isEmpty());

    port.log.clear();
    EXPECT_TRUE(printing->Print_AllDelivery(NoDisplay, 0, selection));
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("再"), QStringLiteral("○")}));
}
