// Slip and label runs on a page printer of a private CUPS scheduler, as a clerk runs them: what
// reaches the queue and what the database records after a run that completes, is stopped, or whose
// queue refuses the job or is deleted while it prints.
#include "PrintingFixture.h"
#include "SUBMODULE/printing/jobs/HandOverNote.h"
#include "SUBMODULE/printing/jobs/PrintRunUi.h"
#include "SUBMODULE/printing/jobs/PrintingState.h"
#include "platform/files/FileSteps.h"
#include "platform/printers/CupsPrinters.h"
#include "testing/CupsScheduler.h"
#include "testing/KilledChild.h"
#include "testing/PdfCheck.h"
#include "testing/PowerCut.h"
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>
#include <csignal>
#include <cups/cups.h>
#include <functional>

using namespace Jorv_Printing;

namespace {

// The progress window as a script: at one look at its Stop button something happens elsewhere
// (another program changes the queue), and from another look on, Stop is confirmed.
class ScriptedStop : public PrintRunUi {
public:
    int looks = 0;
    int stopAt = 0;                 // 0: never
    int actAt = 0;
    std::function<void()> action;

    void showProgress(const QString &, const QString &) override { m_open = true; }
    void setProgress(float) override {}
    void closeProgress() override { m_open = false; }
    bool stopRequested() override
    {
        if (!m_open)
            return false;
        if (++looks == actAt && action)
            action();
        return stopAt != 0 && looks >= stopAt;
    }
    bool askStart(quint8, const QString &, quint8 &) override { return true; }

private:
    bool m_open = false;
};

}  // namespace

class CupsRuns : public PrintingFixture {
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        NALOTEST_CUPS_SCHEDULER(scheduler);
        cups = scheduler;
        auto owned = std::make_unique<ScriptedStop>();
        ui = owned.get();
        printing->setRunUi(std::move(owned));
        useDeliveredForms();
    }

    // A new page-printer queue, made the default printer.
    QString usePrinter(const QString &name, const QString &ppd = QStringLiteral("page-printer.ppd"))
    {
        const QString queue = cups->addQueue(name, ppd);
        EXPECT_FALSE(queue.isEmpty()) << cups->error().toStdString();
        EXPECT_TRUE(printers::WriteProfileString("windows", "device", queue + QStringLiteral(",winspool,ipp")));
        return queue;
    }
    // A slip (or label) run of the rows of keys on a new page-printer queue, made the clerk's
    // printer: the queue and whether the run told success. The steps are counted from the run's
    // start (step set to 0).
    std::pair<QString, bool> runOnNewQueue(const QString &name, const QStringList &keys, bool labels, int &step)
    {
        const QString queue = usePrinter(name);
        env->Printing()->setPrinterName(queue);
        dialogs.clear();
        step = 0;
        QStringList selection = keys;
        const bool done = labels ? printing->Print_AllDLabel(ManualStart, 0, selection)
                                 : printing->Print_AllDelivery(ManualStart, 0, selection);
        return {queue, done};
    }
    // A slip run of the rows of keys on the clerk's printer, which succeeds: the texts of the boxes
    // it showed (those of notes an earlier run left, before its own).
    QStringList boxesOfARun(const QStringList &keys)
    {
        dialogs.clear();
        QStringList selection = keys;
        EXPECT_TRUE(printing->Print_AllDelivery(NoDisplay, 0, selection));
        QStringList texts;
        for (const auto &box : dialogs.boxes())
            texts << box.text;
        return texts;
    }
    // In a child process: a slip run of the rows of keys on queue, as another copy of the program
    // runs it (its own connections to the database at path, made ready by prepare, and to the print
    // server); whether it told success without a box. Call cupsSetServer before the fork.
    bool runInChild(const QString &path, const QString &queue, const QStringList &keys,
                    const std::function<void(dao::Database &)> &prepare = {})
    {
        auto own = dao::Database::open(path);
        if (prepare)
            prepare(*own);
        env->setDbNalo(own);
        customs->setDbNalo(own);
        env->Printing()->setPrinterName(queue);
        nlPrinting clerk;
        clerk.CurrentFolder = printing->CurrentFolder;
        QStringList selection = keys;
        return clerk.Print_AllDelivery(NoDisplay, 0, selection) && dialogs.boxes().empty();
    }
    // A connection of its own to the database (as another copy of the program has), made the
    // program's: onStep is called at each of its commits and at each history row, printed date and
    // job's mark it writes or deletes.
    dao::DatabasePtr steppedDatabase(const std::function<void()> &onStep)
    {
        auto own = dao::Database::open(file.path());
        own->addCommitListener(onStep);
        own->createFunction(QStringLiteral("nalotest_step"), [onStep](const QVariantList &) {
            onStep();
            return QVariant();
        });
        own->executeScript(QStringLiteral(
            "CREATE TEMP TRIGGER logStep AFTER INSERT ON T_PrintedLog BEGIN SELECT nalotest_step(); END;"
            "CREATE TEMP TRIGGER dateStep AFTER UPDATE ON T_Delivery BEGIN SELECT nalotest_step(); END;"
            "CREATE TEMP TRIGGER markStep AFTER INSERT ON T_PrintedJob BEGIN SELECT nalotest_step(); END;"
            "CREATE TEMP TRIGGER unmarkStep AFTER DELETE ON T_PrintedJob BEGIN SELECT nalotest_step(); END;"));
        env->setDbNalo(own);
        customs->setDbNalo(own);
        return own;
    }
    // After a run on queue that failed: no history row and no print date, and the clerk told once,
    // the queue on a line of its own; what the box says after it (empty where it does not name it).
    QString nothingRecordedAndWhy(const QString &queue)
    {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")), 0);
        EXPECT_TRUE(dated("DateDeliveryPrint").isEmpty());
        EXPECT_TRUE(dated("DateLabelPrint").isEmpty());
        EXPECT_EQ(dialogs.boxes().size(), 1u);
        if (dialogs.boxes().size() != 1)
            return QString();
        const QString text = dialogs.boxes()[0].text;
        const qsizetype named = text.indexOf(QStringLiteral("\r\n") + queue + QStringLiteral("\r\n"));
        EXPECT_GE(named, 0) << text.toStdString();
        return named < 0 ? QString() : text.mid(named + queue.size() + 4);
    }
    // A row of a customer of its own, with one package; its key for the runs.
    QString row(const QString &key)
    {
        const qint32 c = addCustomer(QStringLiteral("C") + key);
        const qint32 id = addDelivery(c, {{"F00159", key}, {"F00024", QStringLiteral("ART-") + key}, {"F00036", 1},
                                          {"QuantityType", 1}, {"F00022", QStringLiteral("部品")}});
        ids << id;
        return QString::number(id) + QStringLiteral("Key");
    }
    qint32 count(const QString &sql, const QVariantList &params = {})
    {
        return nalotest::scalar(*db, sql, params).toInt();
    }
    // The rows (of those made) with a print date in column, and their history rows of the forms given.
    QList<qint32> dated(const char *column)
    {
        QList<qint32> out;
        for (qint32 id : std::as_const(ids))
            if (!nalotest::scalar(*db, QStringLiteral("SELECT %1 FROM T_Delivery WHERE IDData = ?").arg(QLatin1String(column)), {id}).isNull())
                out << id;
        return out;
    }
    QList<qint32> logged(const QString &forms)
    {
        QList<qint32> out;
        for (qint32 id : std::as_const(ids))
            if (count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog WHERE IDData = ? AND PrintForm IN (%1)").arg(forms), {id}) > 0)
                out << id;
        return out;
    }
    // Where the first caption of a label sheet starts on its first page, in points from the paper's corner.
    static QPointF firstCaption(const QString &pdf)
    {
        const QString words = pdfcheck::run(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", "-bbox", pdf, "-"});
        const auto m = QRegularExpression(QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\"[^>]*>発注者</word>")).match(words);
        EXPECT_TRUE(m.hasMatch()) << words.left(2000).toStdString();
        return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-999, -999);
    }
    static int pagesOf(const QString &pdf)
    {
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfcheck::run(QStringLiteral("pdfinfo"), {pdf}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    nalotest::CupsScheduler *cups = nullptr;
    ScriptedStop *ui = nullptr;
    QList<qint32> ids;
    nalotest::TempDir pdfDir;
    printers::ScopedPrinterSystem cupsPrinters{std::make_shared<printers::CupsPrinterSystem>()};
};

// Three rows of four printed: one job of two sheets reaches the queue, and exactly those three rows
// are dated and logged; then a label run of two of them, a job of its own, drawn from the corner of
// the queue's printable area.
TEST_F(CupsRuns, aCompletedRunIsOneJobWithEveryPageAndRecordsExactlyItsRows)
{
    const QString queue = usePrinter(QStringLiteral("Office"));
    QStringList slips{row(QStringLiteral("K1")), row(QStringLiteral("K2")), row(QStringLiteral("K3"))};
    row(QStringLiteral("K4"));   // not selected
    ASSERT_TRUE(printing->Print_AllDelivery(ManualStart, 0, slips));
    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_TRUE(cups->waitUntilPrinted(queue));
    QStringList printed = cups->printedFiles(queue);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(pagesOf(printed[0]), 2) << "two slips a sheet";
    EXPECT_EQ(dated("DateDeliveryPrint"), ids.mid(0, 3));
    EXPECT_EQ(logged(QStringLiteral("1")), ids.mid(0, 3));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")), 3);

    QStringList labels{slips[0], slips[2]};
    ASSERT_TRUE(printing->Print_AllDLabel(ManualStart, 0, labels));
    EXPECT_TRUE(dialogs.boxes().empty());
    ASSERT_TRUE(cups->waitUntilPrinted(queue));
    printed = cups->printedFiles(queue);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(cups->jobCount(queue), 2);
    EXPECT_EQ(dated("DateLabelPrint"), (QList<qint32>{ids[0], ids[2]}));
    EXPECT_EQ(logged(QStringLiteral("2")), (QList<qint32>{ids[0], ids[2]}));

    // The labels' first caption lies where it lies on the "PDF" printer, from the corner of the
    // printable area: the queue's (6.00 mm left, 4.94 mm top) instead of 4.23 mm on each side.
    const QPointF onQueue = firstCaption(printed[1]);
    ASSERT_TRUE(printers::setPdfFolder(pdfDir.path()));
    ASSERT_TRUE(printers::WriteProfileString("windows", "device", "PDF,winspool,PDF"));
    labels = QStringList{slips[0], slips[2]};
    ASSERT_TRUE(printing->Print_AllDLabel(ManualStart, 0, labels));
    const QPointF onPdf = firstCaption(pdfcheck::onlyPdf(pdfDir.path()));
    const double pt = 72 / 25.4;
    EXPECT_NEAR(onQueue.x() - onPdf.x(), (6.00 - 4.23) * pt, 0.2);
    EXPECT_NEAR(onQueue.y() - onPdf.y(), (4.94 - 4.23) * pt, 0.2);
    EXPECT_GE(onQueue.y(), 0.0) << "the top row's caption is on the paper";
}

// A run stopped after its first row, a queue that refuses jobs, and a queue deleted while the run
// prints: the run fails (the refused and the vanished job with the end-of-job message, the queue
// and the scheduler's reason), the queue holds no job, and no row is dated or logged.
TEST_F(CupsRuns, aStoppedRefusedOrVanishedRunLeavesNoJobAndRecordsNothing)
{
    const QString endMessage = QStringLiteral("印刷の終了処理で ｴﾗｰ が発生しました (ｴﾗｰ : -5)");
    enum Change { Stop, Refuse, Delete };
    const struct {
        const char *what;
        Change change;
        bool labels;
    } cases[] = {
        {"stopped slips", Stop, false}, {"stopped labels", Stop, true},
        {"refused slips", Refuse, false}, {"refused labels", Refuse, true},
        {"slips, queue deleted", Delete, false}, {"labels, queue deleted", Delete, true},
    };
    QStringList keys{row(QStringLiteral("K1")), row(QStringLiteral("K2")), row(QStringLiteral("K3"))};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString queue = usePrinter(QStringLiteral("Changed%1").arg(++n));
        // Three looks in the scan; then slips look once before each row, labels before each row and
        // each label: this look comes after the first row was drawn.
        const int afterFirstRow = c.labels ? 6 : 5;
        ui->looks = 0;
        ui->stopAt = c.change == Stop ? afterFirstRow : 0;
        ui->actAt = c.change == Delete ? afterFirstRow : 0;
        ui->action = [&] { EXPECT_TRUE(cups->remove(queue)) << cups->error().toStdString(); };
        if (c.change == Refuse) {
            ASSERT_TRUE(cups->reject(queue)) << cups->error().toStdString();
        }
        dialogs.clear();
        QStringList selection = keys;
        EXPECT_FALSE(c.labels ? printing->Print_AllDLabel(NoDisplay, 0, selection)
                              : printing->Print_AllDelivery(NoDisplay, 0, selection));
        EXPECT_GT(ui->looks, afterFirstRow - 1) << "the run got past its first row";
        if (c.change == Stop) {
            EXPECT_TRUE(dialogs.boxes().empty());
        } else {
            ASSERT_EQ(dialogs.boxes().size(), 1u);
            // The end-of-job message, then the queue and the scheduler's reason.
            const QString text = dialogs.boxes()[0].text, told = endMessage + QStringLiteral("\r\n\r\n") + queue + QStringLiteral("\r\n");
            EXPECT_TRUE(text.startsWith(told)) << text.toStdString();
            EXPECT_FALSE(text.mid(told.size()).trimmed().isEmpty()) << text.toStdString();
            EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 終了..."));
        }
        EXPECT_EQ(cups->jobCount(queue), 0);
        EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")), 0);
        EXPECT_TRUE(dated("DateDeliveryPrint").isEmpty());
        EXPECT_TRUE(dated("DateLabelPrint").isEmpty());
    }
}

// A queue whose printable area lies within the paper but is far too small for a form (one point
// square on A4, a twentieth of B5's length) is refused at the run's start as one whose area lies off
// the paper: the job cannot start, nothing reaches the queue and no row is dated or logged.
TEST_F(CupsRuns, aPrintableAreaTooSmallForTheFormIsRefusedAtTheStart)
{
    const QString slipsRefused = QStringLiteral("「標準納品書」\r\n\r\n印刷の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : -11)");
    const QString labelsRefused = QStringLiteral("「標準荷札(D)」\r\n\r\n印刷の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : -11)");
    const struct {
        const char *what;
        const char *ppd;
        qint16 paper;
        bool labels;
    } cases[] = {
        {"A4 slips", "tiny-area-printer.ppd", printers::paper::A4, false},
        {"A4 labels", "tiny-area-printer.ppd", printers::paper::A4, true},
        {"B5 slips", "tiny-area-printer.ppd", printers::paper::B5, false},
        {"A4 slips, the area off the paper", "wrong-area-printer.ppd", printers::paper::A4, false},
    };
    QStringList keys{row(QStringLiteral("K1")), row(QStringLiteral("K2"))};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString queue = usePrinter(QStringLiteral("Tiny%1").arg(++n), QString::fromLatin1(c.ppd));
        env->Printing()->setPaperSize(c.paper);
        dialogs.clear();
        QStringList selection = keys;
        EXPECT_FALSE(c.labels ? printing->Print_AllDLabel(NoDisplay, 0, selection)
                              : printing->Print_AllDelivery(NoDisplay, 0, selection));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, c.labels ? labelsRefused : slipsRefused);
        EXPECT_EQ(cups->jobCount(queue), 0);
        EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")), 0);
        EXPECT_TRUE(dated("DateDeliveryPrint").isEmpty());
        EXPECT_TRUE(dated("DateLabelPrint").isEmpty());
    }
    // The same rows on a queue with room on its paper print.
    usePrinter(QStringLiteral("Roomy"));
    env->Printing()->setPaperSize(printers::paper::A4);
    QStringList selection = keys;
    EXPECT_TRUE(printing->Print_AllDelivery(NoDisplay, 0, selection));
    EXPECT_EQ(dated("DateDeliveryPrint").size(), 2);
}

namespace {

// The CUPS printers with a hook before every step a run takes on them: each question to the
// printer system, and each page and the hand-over of a job it started.
class SteppedPrinters : public printers::PrinterSystem {
public:
    std::function<void()> onStep;
    void step()
    {
        if (onStep)
            onStep();
    }
    std::vector<printers::PrinterInfo> printers() override { step(); return m_cups.printers(); }
    QString systemDefault() override { step(); return m_cups.systemDefault(); }
    printers::DeviceCaps capabilities(const QString &name) override { step(); return m_cups.capabilities(name); }
    std::optional<printers::DeviceDefaults> defaults(const QString &name) override { step(); return m_cups.defaults(name); }
    bool serverAnswers() override { step(); return m_cups.serverAnswers(); }
    bool lastListAnswered() override { return m_cups.lastListAnswered(); }   // the answer of the list just asked
    printers::JobFate jobFate(const printers::ServerJobMark &job) override
    {
        ++fateQuestions;
        return m_cups.jobFate(job);
    }
    int fateQuestions = 0;
    std::unique_ptr<printers::RawJob> startRawJob(const QString &name, const QString &docName) override
    {
        step();
        return m_cups.startRawJob(name, docName);
    }
    std::unique_ptr<printers::PageJob> startPageJob(const QString &name, const QString &docName,
                                                    const printers::PageSetup &setup) override
    {
        step();
        auto job = m_cups.startPageJob(name, docName, setup);
        return job ? std::make_unique<Job>(std::move(job), *this) : nullptr;
    }

private:
    class Job : public printers::PageJob {
    public:
        Job(std::unique_ptr<printers::PageJob> inner, SteppedPrinters &owner) : m_inner(std::move(inner)), m_owner(owner) {}
        QPagedPaintDevice *device() override { return m_inner->device(); }
        bool newPage() override { m_owner.step(); return m_inner->newPage(); }
        bool end() override { m_owner.step(); return m_inner->end(); }
        void cancel() override { m_inner->cancel(); }
    private:
        std::unique_ptr<printers::PageJob> m_inner;
        SteppedPrinters &m_owner;
    };
    printers::CupsPrinterSystem m_cups;
};

// The start dialog and the progress window as steps of the run: 開始 is pressed at once.
class SteppedUi : public PrintRunUi {
public:
    std::function<void()> onStep;
    void showProgress(const QString &, const QString &) override {}
    void setProgress(float) override {}
    void closeProgress() override {}
    bool stopRequested() override
    {
        if (onStep)
            onStep();
        return false;
    }
    bool askStart(quint8, const QString &, quint8 &) override
    {
        if (onStep)
            onStep();
        return true;
    }
};

}  // namespace

// The clerk's printer (a queue chosen as the default and in the settings; the scheduler's own
// default is another queue, and the "PDF" printer writes into a folder of its own) goes at every
// step of a slip or label run: while the start dialog is open, at the open, before each page, at the
// hand-over; its print server stops, or the queue is removed. Whatever the step, nothing is printed
// anywhere (no job on either queue, no PDF file), no history or printed date is recorded, and the
// clerk is told the printer and the reason. Slips and labels are shares of their own, run side by side.
class CupsRunsGone : public CupsRuns, public ::testing::WithParamInterface<bool> {};

TEST_P(CupsRunsGone, aPrinterThatGoesAtAnyStepOfARunPrintsNothingElsewhereRecordsNothingAndIsTold)
{
    const bool labels = GetParam();
    const QString silent = QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません");
    auto stepped = std::make_shared<SteppedPrinters>();
    printers::ScopedPrinterSystem scope(stepped);
    auto ownedUi = std::make_unique<SteppedUi>();
    SteppedUi *stepUi = ownedUi.get();
    printing->setRunUi(std::move(ownedUi));
    ASSERT_TRUE(printers::setPdfFolder(pdfDir.path()));
    const QString other = cups->addQueue(QStringLiteral("SchedulersDefault"), QStringLiteral("page-printer.ppd"));
    ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), other})) << cups->error().toStdString();
    const QStringList keys{row(QStringLiteral("K1")), row(QStringLiteral("K2")), row(QStringLiteral("K3"))};

    int step = 0, at = 0;
    std::function<void()> vanish;
    const auto onStep = [&] {
        if (++step == at && vanish)
            vanish();
    };
    stepped->onStep = onStep;
    stepUi->onStep = onStep;
    int n = 0;
    const auto run = [&](bool labels) { return runOnNewQueue(QStringLiteral("Clerks%1").arg(++n), keys, labels, step); };

    {
        // A run that nothing disturbs prints and counts its steps.
        at = 0;
        const auto [cleanQueue, printed] = run(labels);
        ASSERT_TRUE(printed);
        ASSERT_TRUE(cups->waitUntilPrinted(cleanQueue));
        EXPECT_EQ(cups->printedFiles(cleanQueue).size(), 1);
        const int steps = step;
        ASSERT_GT(steps, 4);
        db->execute(QStringLiteral("DELETE FROM T_PrintedLog"));
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = NULL, DateLabelPrint = NULL"));

        for (bool halt : {true, false}) {
            for (at = 1; at <= steps; ++at) {
                const std::string what = std::string(labels ? "labels" : "slips") + (halt ? ", server stopped" : ", queue removed") +
                                         " at step " + std::to_string(at) + " of " + std::to_string(steps);
                SCOPED_TRACE(what);
                QString queue;
                bool hit = false;
                vanish = [&] {
                    hit = true;
                    if (halt)
                        cups->halt();
                    else
                        EXPECT_TRUE(cups->remove(queue)) << cups->error().toStdString();
                };
                // The queue's name is known once made: the run makes it before its first step.
                const QString next = QStringLiteral("Clerks%1").arg(n + 1);
                queue = next;
                const auto [used, done] = run(labels);
                ASSERT_EQ(used, next);
                if (halt) {
                    ASSERT_TRUE(cups->resume()) << cups->error().toStdString();
                }
                ASSERT_TRUE(hit);
                EXPECT_FALSE(done);
                EXPECT_EQ(cups->jobCount(used), 0);
                EXPECT_EQ(cups->jobCount(other), 0);
                EXPECT_TRUE(QDir(pdfDir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
                const QString why = nothingRecordedAndWhy(used);
                if (halt) {
                    EXPECT_EQ(why, silent);
                } else {
                    EXPECT_FALSE(why.trimmed().isEmpty());
                    EXPECT_FALSE(why.contains(silent)) << why.toStdString();
                }
            }
        }
    }
    vanish = nullptr;
}

INSTANTIATE_TEST_SUITE_P(CupsRuns, CupsRunsGone, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "labels" : "slips"; });

// A slip or label run on the clerk's printer is disturbed at every step it takes on the printers
// (each question, the start dialog, each page, the job's end) and at every request of the job's
// hand-over to the print server (see printers::detail::setHandOverObserver). Whatever happens
// there, history and print dates are written for every row exactly where the run tells success and
// the server holds the job whole; a run that fails records nothing and tells the clerk once, with
// the queue on a line of its own and the reason in the clerk's words, and never calls the installed
// queue unregistered.
class CupsRunPoints : public CupsRuns {
public:
    using Disturbance = nalotest::CupsScheduler::Disturbance;
    using Action = nalotest::CupsScheduler::DisturbanceAt;
    // Every step of a slip (or label) run; of them, those whose number leaves rest slice when
    // divided by slices (one test's share, so that the shares run side by side).
    void actAtEveryStep(const std::vector<Action> &actions, bool labels, int slice = 0, int slices = 1)
    {
        auto stepped = std::make_shared<SteppedPrinters>();
        printers::ScopedPrinterSystem scope(stepped);
        auto ownedUi = std::make_unique<SteppedUi>();
        SteppedUi *stepUi = ownedUi.get();
        printing->setRunUi(std::move(ownedUi));
        ASSERT_TRUE(printers::setPdfFolder(pdfDir.path()));
        const QStringList keys{row(QStringLiteral("K1")), row(QStringLiteral("K2")), row(QStringLiteral("K3"))};
        int step = 0, at = 0, handOverSteps = 0;
        std::function<void()> act;
        const auto onStep = [&] {
            if (++step == at && act)
                act();
        };
        stepped->onStep = onStep;
        stepUi->onStep = onStep;
        printers::detail::setHandOverObserver([&] {
            ++handOverSteps;
            onStep();
        });
        const auto unobserve = qScopeGuard([] { printers::detail::setHandOverObserver({}); });
        static int n = 0;   // queues of their own for every test of the process
        const auto run = [&](bool labels) { return runOnNewQueue(QStringLiteral("Points%1").arg(++n), keys, labels, step); };
        const auto forget = [&] {
            db->execute(QStringLiteral("DELETE FROM T_PrintedLog"));
            db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = NULL, DateLabelPrint = NULL"));
        };
        {
            at = 0;
            handOverSteps = 0;
            const auto [cleanQueue, printed] = run(labels);
            ASSERT_TRUE(printed);
            const int steps = step;
            // The hand-over's requests are the run's last steps: the list, the queue's details, then
            // the job's creation.
            const int creation = steps - handOverSteps + 3;
            ASSERT_GT(steps, 10);
            forget();
            const char *column = labels ? "DateLabelPrint" : "DateDeliveryPrint";
            for (const Action &a : actions) {
                for (at = a.fromJobCreation ? creation : 1; at <= steps; ++at) {
                    if (at % slices != slice)
                        continue;
                    const QString queue = QStringLiteral("Points%1").arg(n + 1);
                    SCOPED_TRACE(std::string(labels ? "labels, " : "slips, ") + a.what + " at step " + std::to_string(at) +
                                 " of " + std::to_string(steps) + " on " + queue.toStdString());
                    bool acted = false;
                    act = [&] {
                        acted = true;
                        if (a.kind == Disturbance::Frozen)   // longer than the hand-over waits
                            printers::detail::setServerWait(std::chrono::seconds(2));
                        EXPECT_TRUE(cups->disturb(a.kind, queue)) << cups->error().toStdString();
                    };
                    const auto [used, done] = run(labels);
                    act = nullptr;
                    if (a.kind == Disturbance::Frozen) {
                        printers::detail::setServerWait(std::chrono::seconds(30));
                        EXPECT_TRUE(cups->thaw());
                    }
                    EXPECT_TRUE(cups->settle());
                    ASSERT_TRUE(cups->resume()) << cups->error().toStdString();
                    ASSERT_EQ(used, queue);
                    ASSERT_TRUE(acted);
                    if (a.kind == Disturbance::QueuePaused) {
                        EXPECT_TRUE(done) << "a paused queue keeps the job";
                    }
                    if (done) {
                        EXPECT_EQ(cups->jobsHeldWhole(used), 1) << "recorded for a job the server does not hold whole";
                        EXPECT_EQ(logged(labels ? QStringLiteral("2") : QStringLiteral("1")), ids);
                        EXPECT_EQ(dated(column), ids);
                        EXPECT_TRUE(dialogs.boxes().empty());
                    } else {
                        const QString why = nothingRecordedAndWhy(used);
                        EXPECT_TRUE(nalotest::inClerksWords(why)) << why.toStdString();
                        EXPECT_NE(why, QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません"));
                    }
                    forget();
                }
            }
        }
    }
};

// One share of the steps of one kind of run for one set of disturbances: the shares of a set run
// side by side, each within a test's time.
struct RunPointsShare {
    const char *name;
    std::vector<CupsRunPoints::Action> actions;
    bool labels;
    int slice;
    int slices;
};

void PrintTo(const RunPointsShare &share, std::ostream *os) { *os << share.name; }

class CupsRunPointsShare : public CupsRunPoints, public ::testing::WithParamInterface<RunPointsShare> {};

TEST_P(CupsRunPointsShare, aRunLeavesARecordOnlyOfWhatTheServerHoldsAndTellsTheQueueAndWhy)
{
    const auto wait = qScopeGuard([] { printers::detail::setServerWait(std::chrono::seconds(30)); });
    const RunPointsShare &p = GetParam();
    actAtEveryStep(p.actions, p.labels, p.slice, p.slices);
}

// Every share of every set, for slips and for labels.
std::vector<RunPointsShare> runPointsShares()
{
    using A = CupsRunPoints::Action;
    using D = CupsRunPoints::Disturbance;
    struct Set {
        const char *name;
        std::vector<A> actions;
        int slices;
    };
    const Set sets[] = {
        {"ServerKilled", {{"server killed", D::Killed}}, 2},
        {"ServerHangsThenRestarts", {{"server hangs, then is killed and started again", D::HangThenRestart}}, 3},
        // A server that hangs longer than the hand-over waits, from the job's creation on (before
        // it, a hang is a server that does not answer, tried above), as one whose clerk then
        // closes the program: the run records nothing of a job the server never confirmed.
        {"ServerHangsLongerThanAHandOverWaits", {{"server hangs longer than the hand-over waits", D::Frozen, true}}, 2},
        // A server that stops answering for six seconds (longer than a question waits at the
        // run's start) and then goes on: told with the queue and why.
        {"ServerPauses", {{"server pauses", D::Pause}}, 4},
        {"QueuePausedRefusingOrJobLost",
         {{"queue paused", D::QueuePaused}, {"queue refuses jobs", D::Refusing}, {"job cancelled on the server", D::JobLost}},
         3},
    };
    std::vector<RunPointsShare> shares;
    for (const Set &set : sets)
        for (bool labels : {false, true})
            for (int slice = 0; slice < set.slices; ++slice)
                shares.push_back({set.name, set.actions, labels, slice, set.slices});
    return shares;
}

INSTANTIATE_TEST_SUITE_P(CupsRunPoints, CupsRunPointsShare, ::testing::ValuesIn(runPointsShares()),
                         [](const ::testing::TestParamInfo<RunPointsShare> &info) {
                             return std::string(info.param.name) + (info.param.labels ? "_labels_" : "_slips_") +
                                    std::to_string(info.param.slice + 1) + "of" + std::to_string(info.param.slices);
                         });

// A slip or label run, as the clerk starts it through its windows, killed (SIGKILL) at every step it
// takes: each question to the printers, the start dialog, each look at its Stop button while it
// draws, each page, the job's end, every request of the job's hand-over to the print server, each
// step of its note's writing and removal, each statement and commit of its history transaction and
// of its mark's deletion. Afterwards the database holds the whole job's history and printed dates or
// none of them, never part; a job the server holds whole (it prints, or has printed) is recorded,
// or named at the clerk's next run with its queue and rows, also when another clerk printed the same
// rows in between; and that run tells nothing else and leaves no mark. Each kind of run is cut into
// shares that run side by side.
class CupsRunKills : public CupsRuns, public ::testing::WithParamInterface<std::tuple<bool, int>> {
public:
    static constexpr int Shares = 3;
};

TEST_P(CupsRunKills, aRunKilledAtAnyStepLeavesItsWholeRecordOrNoneAndNoJobThatPrintsUntold)
{
    const auto [labels, share] = GetParam();
    // A job whose document the killed run did not end is given up by the server within seconds, so
    // the queue settles before it is judged.
    qputenv("NALO_CUPSD_CONF", "MultipleOperationTimeout 2\n");
    const auto restore = qScopeGuard([&] {
        qunsetenv("NALO_CUPSD_CONF");
        cups->settle();
        cups->halt();
        cups->resume();
    });
    cups->settle();
    cups->halt();
    ASSERT_TRUE(cups->resume()) << cups->error().toStdString();

    auto stepped = std::make_shared<SteppedPrinters>();
    printers::ScopedPrinterSystem scope(stepped);
    const QStringList keys{row(QStringLiteral("K1")), row(QStringLiteral("K2")), row(QStringLiteral("K3"))};
    const QString forms = labels ? QStringLiteral("2") : QStringLiteral("1");
    const char *column = labels ? "DateLabelPrint" : "DateDeliveryPrint";
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");

    // The run in a child process over its own connection, killed at step killAt (0: never): the
    // steps it took and whether it told success without a box, or nothing when it was killed.
    const auto run = [&](const QString &queue, int killAt) -> std::optional<QString> {
        // Neither process keeps the library's connection to the server across the fork.
        const QByteArray server = cupsServer();
        cupsSetServer(server.constData());
        const nalotest::ChildEnd end = nalotest::inChildThatMayBeKilled([&] {
            int step = 0;
            const auto onStep = [&] {
                if (++step == killAt)
                    std::raise(SIGKILL);
            };
            stepped->onStep = onStep;
            printers::detail::setHandOverObserver(onStep);
            safefile::setFaultHook([&](safefile::Step) { return onStep(), 0; });
            const auto own = steppedDatabase(onStep);
            env->Printing()->setPrinterName(queue);
            dialogs.clear();
            nlPrinting clerk;
            clerk.CurrentFolder = printing->CurrentFolder;
            auto ui = std::make_unique<SteppedUi>();
            ui->onStep = onStep;
            clerk.setRunUi(std::move(ui));
            QStringList selection = keys;
            const bool done = labels ? clerk.Print_AllDLabel(ManualStart, 0, selection)
                                     : clerk.Print_AllDelivery(ManualStart, 0, selection);
            return QStringLiteral("%1 %2").arg(step).arg(done && dialogs.boxes().empty());
        });
        if (end.killed)
            return std::nullopt;
        return end.out;
    };
    const auto forget = [&] {
        db->execute(QStringLiteral("DELETE FROM T_PrintedLog"));
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = NULL, DateLabelPrint = NULL"));
    };
    static int n = 0;
    const auto newQueue = [&] { return usePrinter(QStringLiteral("Killed%1").arg(++n)); };

    // Undisturbed, the run prints, records every row and counts its steps.
    const QString clean = newQueue();
    const std::optional<QString> counted = run(clean, 0);
    ASSERT_TRUE(counted);
    const QStringList said = counted->split(u' ');
    ASSERT_EQ(said.size(), 2);
    ASSERT_EQ(said[1], QStringLiteral("1")) << "the undisturbed run failed";
    const int steps = said[0].toInt();
    ASSERT_GT(steps, 20);
    EXPECT_EQ(logged(forms), ids);
    EXPECT_EQ(dated(column), ids);
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty()) << "a recorded job's note is left";
    forget();

    for (int at = 1 + share; at <= steps; at += Shares) {
        const QString queue = newQueue();
        SCOPED_TRACE(std::string(labels ? "labels" : "slips") + " killed at step " + std::to_string(at) + " of " +
                     std::to_string(steps) + " on " + queue.toStdString());
        ASSERT_FALSE(run(queue, at)) << "the run was not killed";
        ASSERT_TRUE(cups->waitUntilPrinted(queue)) << "a job is left in the queue";
        // The whole job's history and dates, or none.
        const bool recorded = logged(forms) == ids && dated(column) == ids;
        EXPECT_TRUE(recorded || (count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")) == 0 && dated(column).isEmpty()))
            << "part of the job's record";
        EXPECT_TRUE(dated(labels ? "DateDeliveryPrint" : "DateLabelPrint").isEmpty());
        const int held = cups->jobsHeldWhole(queue);
        ASSERT_GE(held, 0);
        EXPECT_LE(held, 1);
        if (recorded) {
            EXPECT_EQ(held, 1) << "recorded for a job the server does not hold whole";
        }
        // Another clerk (a state folder of its own) prints the same rows.
        {
            nalotest::TempDir other;
            const QByteArray state = qgetenv("XDG_STATE_HOME");
            qputenv("XDG_STATE_HOME", QFile::encodeName(other.path()));
            const auto back = qScopeGuard([&] { qputenv("XDG_STATE_HOME", state); });
            dialogs.clear();
            QStringList same = keys;
            EXPECT_TRUE(labels ? printing->Print_AllDLabel(ManualStart, 0, same) : printing->Print_AllDelivery(ManualStart, 0, same));
            EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.boxes()[0].text.toStdString();
            EXPECT_EQ(logged(forms), ids);
        }
        // The clerk's next run on the queue tells a job the server holds whole that was not
        // recorded, with the queue and the rows, and nothing else.
        dialogs.clear();
        QStringList again = keys;
        EXPECT_TRUE(labels ? printing->Print_AllDLabel(ManualStart, 0, again) : printing->Print_AllDelivery(ManualStart, 0, again));
        const bool untold = held == 1 && !recorded;
        ASSERT_EQ(dialogs.boxes().size(), untold ? 1u : 0u)
            << (dialogs.boxes().empty() ? std::string() : dialogs.boxes()[0].text.toStdString());
        if (untold) {
            const QString text = dialogs.boxes()[0].text;
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n") + queue + QStringLiteral("\r\n"))) << text.toStdString();
            for (const char *k : {"K1", "K2", "K3"})
                EXPECT_TRUE(text.contains(QStringLiteral("納品ｷｰ番号 ： ") + QLatin1String(k))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("次の 3 件の納品ﾃﾞｰﾀは印刷されましたが、印刷ﾛｸﾞ と印刷日は記録されていません")) ||
                        text.contains(QStringLiteral("次の 3 件の納品ﾃﾞｰﾀは印刷されますが、印刷ﾛｸﾞ と印刷日は記録されていません")))
                << text.toStdString();
        }
        EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty()) << "a note is left after the next run";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")), 0) << "a mark is left after the next run";
        forget();
    }
}

INSTANTIATE_TEST_SUITE_P(CupsRuns, CupsRunKills,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, CupsRunKills::Shares)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>> &info) {
                             return std::string(std::get<0>(info.param) ? "labels_" : "slips_") +
                                    std::to_string(std::get<1>(info.param) + 1) + "of" + std::to_string(CupsRunKills::Shares);
                         });

// A note an earlier run of the clerk left of a job in hand-over is told at the next run as the
// print server now says of the job: one the server no longer knows (its number unknown, or given
// to another job since) is told so with the queue and the rows; a note of a job recorded after all
// (its mark in the database) goes untold, whatever the moments of the rows' history, and one not
// recorded is told though its rows were printed since (a note of the previous version, which has no
// mark, goes by those moments); a note a live run holds is left to it; and while the server does
// not answer, the note waits and is told at a later run. Every note told or untold is removed, and
// the marks with them.
TEST_F(CupsRuns, aNoteOfAStoppedHandOverIsToldAsItsServerNowSaysOfItsJob)
{
    const QString queue = usePrinter(QStringLiteral("Noted"));
    const QStringList keys{row(QStringLiteral("N1")), row(QStringLiteral("N2"))};
    QStringList selection = keys;
    ASSERT_TRUE(printing->Print_AllDelivery(NoDisplay, 0, selection));   // job 1 of the queue, recorded
    ASSERT_TRUE(cups->waitUntilPrinted(queue));
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");
    const QString moment = QStringLiteral("2030-01-01 00:00:00");
    const std::vector<NotedPrint> prints{{1, ids[0], QStringLiteral("N1")}, {1, ids[1], QStringLiteral("N2")}};
    // A note left of job number job handed over at the moment given: its mark, recorded with the
    // job's history where recorded says so; a note of the previous version of the program (old)
    // has none.
    const auto plant = [&](int job, const QString &at, bool old = false, bool recorded = false) {
        HandOverNote note;
        EXPECT_TRUE(note.write({queue, job, "urn:uuid:" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()}, prints, at)
                        .isEmpty());
        if (recorded)
            db->execute(QStringLiteral("INSERT INTO T_PrintedJob (Mark) VALUES (?)"), {note.mark()});
        if (old) {
            const QString path = QDir(notes).entryInfoList({QStringLiteral("*.note")}).value(0).filePath();
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            EXPECT_TRUE(o.contains(QStringLiteral("mark")));
            o.remove(QStringLiteral("mark"));
            EXPECT_TRUE(f.resize(0));
            EXPECT_GT(f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)), 0);
        }
        return note.mark();
    };
    const QString unknown = QStringLiteral("印刷ｼﾞｮﾌﾞが ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に残っていません");
    const QString rows = QStringLiteral("次の 2 件の納品ﾃﾞｰﾀは印刷されたかどうかわかりません。印刷ﾛｸﾞ と印刷日は記録されていません");
    const auto nextRun = [&] { return boxesOfARun(keys); };
    // The rows' history (job 1's, and each run's since) is of now: after a note of 2000, before one of 2030.
    const QString before = QStringLiteral("2000-01-01 00:00:00");
    const struct {
        const char *what;
        int job;          // the job's number on the server
        QString at;       // when it was handed over
        bool old, recorded;
        bool told;
    } cases[] = {
        {"a number the server never gave", 9999, moment, false, false, true},
        {"a number the server gave to another job (its job-uuid differs)", 1, moment, false, false, true},
        {"a job not recorded whose rows another run printed since", 1, before, false, false, true},
        {"a job recorded whose history is older than its note (the clock set back)", 1, moment, false, true, false},
        {"a job recorded, its history of its note's moment or later", 9999, before, false, true, false},
        {"a note of the previous version, its rows printed since", 1, before, true, false, false},
        {"a note of the previous version, its rows not printed since", 9999, moment, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.job, c.at, c.old, c.recorded);
        const QStringList boxes = nextRun();
        ASSERT_EQ(boxes.size(), c.told ? 1 : 0) << boxes.join(u'|').toStdString();
        if (c.told) {
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("前回の印刷 (") + c.at +
                                            QStringLiteral(") は ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に印刷ﾃﾞｰﾀを渡している間に終了しました\r\n\r\n") +
                                            queue + QStringLiteral("\r\n") + unknown + QStringLiteral("\r\n\r\n") + rows))
                << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("納品ｷｰ番号 ： N2"))) << boxes[0].toStdString();
        }
        EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")), 0) << "a mark is left";
    }

    // A live run's note is its own: not told, not removed.
    {
        HandOverNote live;
        ASSERT_TRUE(live.write({queue, 9999, "urn:uuid:live"}, prints, moment).isEmpty());
        EXPECT_TRUE(nextRun().isEmpty());
        EXPECT_EQ(QDir(notes).entryList(QDir::Files).size(), 1);
        live.remove();
    }

    // A server that does not answer: the note waits (the run itself is refused), and is told once it answers.
    plant(9999, moment);
    cups->halt();
    dialogs.clear();
    QStringList refused = keys;
    EXPECT_FALSE(printing->Print_AllDelivery(NoDisplay, 0, refused));
    EXPECT_EQ(QDir(notes).entryList(QDir::Files).size(), 1);
    for (const auto &box : dialogs.boxes())
        EXPECT_FALSE(box.text.contains(rows)) << box.text.toStdString();
    ASSERT_TRUE(cups->resume()) << cups->error().toStdString();
    const QStringList later = nextRun();
    ASSERT_EQ(later.size(), 1);
    EXPECT_TRUE(later[0].contains(rows)) << later[0].toStdString();
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
}

// A job that cannot be noted in the clerk's state folder (here no folder can be made there) is not
// handed over: it is cancelled on the server, nothing is recorded, and the clerk is told the queue
// and why.
TEST_F(CupsRuns, aJobThatCannotBeNotedInHandOverIsNotHandedOverAndIsTold)
{
    const QString queue = usePrinter(QStringLiteral("Unnoted"));
    const QString notAFolder = pdfDir.file(QStringLiteral("state"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(notAFolder));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", oldState); });
    for (bool labels : {false, true}) {
        SCOPED_TRACE(labels ? "labels" : "slips");
        dialogs.clear();
        QStringList selection{row(labels ? QStringLiteral("U2") : QStringLiteral("U1"))};
        EXPECT_FALSE(labels ? printing->Print_AllDLabel(NoDisplay, 0, selection) : printing->Print_AllDelivery(NoDisplay, 0, selection));
        const QString why = nothingRecordedAndWhy(queue);
        EXPECT_TRUE(why.startsWith(QStringLiteral("印刷中の印刷ｼﾞｮﾌﾞを記録できないため、印刷しません\r\n") + notAFolder + QStringLiteral("/Nalo5/printing\r\n")))
            << why.toStdString();
        ASSERT_TRUE(cups->waitUntilPrinted(queue));
        EXPECT_EQ(cups->jobsHeldWhole(queue), 0);
        EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
    }
}

namespace {

// A job given to queue straight through the print server (options: its own, such as
// "job-hold-until"), its document sent whole unless bare: its number and mark, or id 0.
printers::ServerJobMark serverJob(const QString &queue, const char *option = nullptr, const char *value = nullptr, bool bare = false)
{
    const QByteArray name = queue.toUtf8();
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (!http)
        return {};
    const auto close = qScopeGuard([&] { httpClose(http); });
    cups_option_t *options = nullptr;
    const int count = option ? cupsAddOption(option, value, 0, &options) : 0;
    const int id = cupsCreateJob(http, name.constData(), "planted", count, options);
    cupsFreeOptions(count, options);
    if (id <= 0)
        return {};
    if (!bare) {
        static const char text[] = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                   "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
        if (cupsStartDocument(http, name.constData(), id, "planted", CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE ||
            cupsWriteRequestData(http, text, sizeof text - 1) != HTTP_STATUS_CONTINUE ||
            cupsFinishDocument(http, name.constData()) != IPP_STATUS_OK)
            return {};
    }
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t *answer = cupsDoRequest(http, request, "/");
    ipp_attribute_t *mark = ippFindAttribute(answer, "job-uuid", IPP_TAG_ZERO);
    const QByteArray uuid = mark ? QByteArray(ippGetString(mark, 0, nullptr)) : QByteArray();
    ippDelete(answer);
    return {queue, id, uuid};
}

}  // namespace

// A note left of a job the print server still knows is told as the server says of the job now:
// printed, waiting to print (its queue stopped), held until someone releases it; a job that never
// prints (cancelled, or its document never sent) goes untold. Each note is removed.
TEST_F(CupsRuns, aLeftNoteOfAJobTheServerKnowsIsToldAsTheServerHoldsIt)
{
    const QString planted = usePrinter(QStringLiteral("Fates"));
    const QString stopped = usePrinter(QStringLiteral("FatesStopped"));
    ASSERT_TRUE(cups->stop(stopped)) << cups->error().toStdString();
    usePrinter(QStringLiteral("FatesRun"));
    const QStringList keys{row(QStringLiteral("F1")), row(QStringLiteral("F2"))};
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");
    const QString moment = QStringLiteral("2030-01-01 00:00:00");
    const std::vector<NotedPrint> prints{{1, ids[0], QStringLiteral("F1")}, {1, ids[1], QStringLiteral("F2")}};
    const struct {
        const char *what;
        std::function<printers::ServerJobMark()> make;
        QString server, rows;   // told, or nothing
    } cases[] = {
        {"printed", [&] {
             const auto job = serverJob(planted);
             EXPECT_TRUE(cups->waitUntilPrinted(planted));
             return job;
         },
         QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ はこの印刷ｼﾞｮﾌﾞを印刷しました"),
         QStringLiteral("次の 2 件の納品ﾃﾞｰﾀは印刷されましたが、印刷ﾛｸﾞ と印刷日は記録されていません")},
        {"waiting on a stopped queue", [&] { return serverJob(stopped); },
         QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ はこの印刷ｼﾞｮﾌﾞを印刷します"),
         QStringLiteral("次の 2 件の納品ﾃﾞｰﾀは印刷されますが、印刷ﾛｸﾞ と印刷日は記録されていません")},
        {"held until released", [&] { return serverJob(planted, "job-hold-until", "indefinite"); },
         QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ｼﾞｮﾌﾞを保留しています"),
         QStringLiteral("次の 2 件の納品ﾃﾞｰﾀは保留が解除されると印刷されますが、印刷ﾛｸﾞ と印刷日は記録されていません")},
        {"cancelled", [&] {
             const auto job = serverJob(planted, "job-hold-until", "indefinite");
             EXPECT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, planted.toUtf8().constData(), job.id, 0), IPP_STATUS_OK);
             return job;
         },
         QString(), QString()},
        {"its document never sent", [&] { return serverJob(planted, nullptr, nullptr, true); }, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cupsSetServer(cupsServer());   // a connection of this thread of its own, not one a case broke
        const printers::ServerJobMark job = c.make();
        ASSERT_GT(job.id, 0) << cupsLastErrorString();
        ASSERT_FALSE(job.uuid.isEmpty());
        {
            HandOverNote note;
            ASSERT_TRUE(note.write(job, prints, moment).isEmpty());
        }
        const QStringList boxes = boxesOfARun(keys);
        if (c.server.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(
                QStringLiteral("前回の印刷 (") + moment + QStringLiteral(") は ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に印刷ﾃﾞｰﾀを渡している間に終了しました\r\n\r\n") +
                job.queue + QStringLiteral("\r\n") + c.server + QStringLiteral("\r\n\r\n") + c.rows))
                << boxes[0].toStdString();
        }
        EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, job.queue.toUtf8().constData(), job.id, 1);
    }
}

// A print server that hangs while left notes are asked about is asked once, not once a note (each
// question would wait for it again); the notes wait and are told once it answers.
TEST_F(CupsRuns, aHungServerIsAskedAboutOneLeftNoteOnlyAndTheNotesWait)
{
    usePrinter(QStringLiteral("HungNotes"));
    auto stepped = std::make_shared<SteppedPrinters>();
    printers::ScopedPrinterSystem scope(stepped);
    const QStringList keys{row(QStringLiteral("H1"))};
    const std::vector<NotedPrint> prints{{1, ids[0], QStringLiteral("H1")}};
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");
    for (int job : {9997, 9998, 9999}) {
        HandOverNote note;
        ASSERT_TRUE(note.write({QStringLiteral("HungNotes"), job, "urn:uuid:" + QByteArray::number(job)}, prints,
                               QStringLiteral("2030-01-01 00:00:00"))
                        .isEmpty());
    }
    ASSERT_TRUE(cups->freeze()) << cups->error().toStdString();
    {
        const auto thaw = qScopeGuard([&] { cups->thaw(); });
        dialogs.clear();
        QStringList refused = keys;
        EXPECT_FALSE(printing->Print_AllDelivery(NoDisplay, 0, refused));
        EXPECT_EQ(stepped->fateQuestions, 1);
        EXPECT_EQ(QDir(notes).entryList(QDir::Files).size(), 3);
    }
    EXPECT_EQ(boxesOfARun(keys).size(), 3);
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
}

// The computer switched off right after a run recorded its job and removed the job's note (the
// database and the clerk's state on a disk that loses its power; the file system's journal
// written, what was not synced lost): the rows' history and printed dates are there, or the note
// is, which the next run tells. Never neither: the record is on the disk before the note goes.
TEST_F(CupsRuns, aPowerCutAfterTheRecordLeavesTheRecordOrTheNote)
{
    const QString queue = usePrinter(QStringLiteral("PowerCut"));
    const QStringList keys{row(QStringLiteral("P1")), row(QStringLiteral("P2"))};
    nalotest::PowerCutDisk power(pdfDir.path(), QStringLiteral("disk"), 256LL << 20);
    if (!power.unavailable().isEmpty())
        GTEST_SKIP() << power.unavailable().toStdString();
    db->flush();
    const QString onDisk = power.mountPoint() + QStringLiteral("/Nalo5.MDB");
    ASSERT_TRUE(QFile::copy(file.path(), onDisk));
    const QString state = power.mountPoint() + QStringLiteral("/state");
    const QString notes = state + QStringLiteral("/Nalo5/printing");
    const QByteArray server = cupsServer();
    cupsSetServer(server.constData());
    const nalotest::ChildEnd end = nalotest::inChildThatMayBeKilled([&] {
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        if (!runInChild(onDisk, queue, keys))
            return QStringLiteral("the run failed");
        power.cut(nalotest::PowerCutDisk::Cut::JournalFlushed);
        std::raise(SIGKILL);
        return QStringLiteral("not cut");
    });
    ASSERT_TRUE(end.killed) << end.out.toStdString();
    ASSERT_TRUE(power.remount()) << power.error().toStdString();
    const bool noted = !QDir(notes).entryList(QDir::Files).isEmpty();
    int logged = -1;
    {
        auto after = dao::Database::open(onDisk);
        logged = after->firstRow(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog"))->value(0).toInt();
    }
    EXPECT_TRUE(logged == 2 || (logged == 0 && noted)) << logged << " history rows, note " << (noted ? "left" : "gone");
}

// A run killed right after its record's commit, before it removed the job's note, leaves the
// whole record, and its note goes untold at the next run (also where the clock was set back, so
// that the history is older than the note), its mark deleted; a run killed while it tells a left note
// leaves the note, which the run after tells once; and a run killed at any step of its finishing what
// a killed run left of recorded jobs (a retired note, a note) tells neither, and the run after leaves
// neither nor their marks.
TEST_F(CupsRuns, aRunKilledAfterItsRecordOrWhileItTellsANoteLeavesNothingUntoldNorToldTwice)
{
    const QString queue = usePrinter(QStringLiteral("KilledLate"));
    const QStringList keys{row(QStringLiteral("L1")), row(QStringLiteral("L2"))};
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");
    const QString told = QStringLiteral("前回の印刷 (");
    // A run of the rows in a child, on a connection of its own, killed where kill says.
    const auto killedRun = [&](const std::function<void(dao::Database &)> &kill) {
        const QByteArray server = cupsServer();
        cupsSetServer(server.constData());
        return nalotest::inChildThatMayBeKilled(
            [&] { return QStringLiteral("not killed: %1").arg(runInChild(file.path(), queue, keys, kill)); });
    };
    const auto nextRun = [&] { return boxesOfARun(keys); };

    // Killed as the record's commit returns.
    nalotest::ChildEnd end = killedRun([](dao::Database &own) {
        auto recording = std::make_shared<bool>(false);
        own.createFunction(QStringLiteral("nalotest_recording"), [recording](const QVariantList &) {
            *recording = true;
            return QVariant();
        });
        own.executeScript(QStringLiteral(
            "CREATE TEMP TRIGGER recording AFTER INSERT ON T_PrintedLog BEGIN SELECT nalotest_recording(); END;"));
        own.addCommitListener([recording] {
            if (*recording)
                std::raise(SIGKILL);
        });
    });
    ASSERT_TRUE(end.killed) << end.out.toStdString();
    EXPECT_EQ(logged(QStringLiteral("1")), ids);
    EXPECT_EQ(dated("DateDeliveryPrint"), ids);
    EXPECT_EQ(QDir(notes).entryList(QDir::Files).size(), 1) << "the killed run left no note";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")), 1);
    // The clock was set back between the note and the record: the history is older than the note.
    db->execute(QStringLiteral("UPDATE T_PrintedLog SET PrintDate = '2000-01-01 00:00:00'"));
    EXPECT_EQ(nextRun(), QStringList{});
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")), 0);

    // Killed while it tells a note a run before left.
    {
        HandOverNote left;
        ASSERT_TRUE(left.write({queue, 9999, "urn:uuid:left"}, {{1, ids[0], QStringLiteral("L1")}}, QStringLiteral("2030-01-01 00:00:00"))
                        .isEmpty());
    }
    end = killedRun([&](dao::Database &) {
        dialogs.onBox = [&](const auto &box) {
            if (box.text.startsWith(told))
                std::raise(SIGKILL);
        };
    });
    ASSERT_TRUE(end.killed) << end.out.toStdString();
    EXPECT_EQ(QDir(notes).entryList(QDir::Files).size(), 1) << "the note was removed untold";
    const QStringList boxes = nextRun();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(told)) << boxes[0].toStdString();
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(nextRun(), QStringList{});

    // Left of two recorded jobs: a retired note and a note, each with its mark in the database.
    const auto leaveRecorded = [&] {
        for (bool retire : {false, true}) {
            HandOverNote n;
            ASSERT_TRUE(n.write({queue, 9999, "urn:uuid:" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()},
                                {{1, ids[0], QStringLiteral("L1")}}, QStringLiteral("2030-01-01 00:00:00"))
                            .isEmpty());
            db->execute(QStringLiteral("INSERT INTO T_PrintedJob (Mark) VALUES (?)"), {n.mark()});
            if (retire) {
                ASSERT_TRUE(n.retire());
            }
        }
    };
    // The start of a run in a child, over a connection of its own, killed at step killAt (0: never)
    // of each file step, commit and mark deletion: the steps it took, whether it started and the
    // boxes it showed.
    const auto startKilled = [&](int killAt) {
        const QByteArray server = cupsServer();
        cupsSetServer(server.constData());
        return nalotest::inChildThatMayBeKilled([&] {
            int step = 0;
            const auto onStep = [&] {
                if (++step == killAt)
                    std::raise(SIGKILL);
            };
            safefile::setFaultHook([&](safefile::Step) { return onStep(), 0; });
            const auto own = steppedDatabase(onStep);
            env->Printing()->setPrinterName(queue);
            nlPrinting clerk;
            clerk.CurrentFolder = printing->CurrentFolder;
            dialogs.clear();
            const bool started = clerk.Print_Start(0, skDelivery);
            clerk.Print_Stop();
            return QStringLiteral("%1 %2 %3").arg(step).arg(started).arg(dialogs.boxes().size());
        });
    };
    const qint32 history = count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog"));
    leaveRecorded();
    end = startKilled(0);
    ASSERT_FALSE(end.killed);
    const QStringList said = end.out.split(u' ');
    ASSERT_EQ(said.size(), 3) << end.out.toStdString();
    EXPECT_EQ(said[1], QStringLiteral("1")) << "the run did not start";
    EXPECT_EQ(said[2], QStringLiteral("0")) << "a recorded job was told";
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")), 0);
    const int steps = said[0].toInt();
    ASSERT_GE(steps, 6);   // each note's removal, the retirement of the note, each mark's deletion
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("the next run killed at step " + std::to_string(at) + " of " + std::to_string(steps));
        leaveRecorded();
        ASSERT_TRUE(startKilled(at).killed);
        EXPECT_EQ(nextRun(), QStringList{});
        EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty()) << QDir(notes).entryList(QDir::Files).join(u' ').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")), 0) << "a mark is left";
        db->execute(QStringLiteral("DELETE FROM T_PrintedLog WHERE rowid NOT IN (SELECT rowid FROM T_PrintedLog LIMIT ?)"), {history});
    }
}

// A note copied into another clerk's state folder (a home folder copied to another account or
// computer, or restored from a copy, while a killed run's note of a recorded job was in it), as a
// note or as a retired note: each copy's run judges the job by the same mark, and the first deletes
// it. The promise would be that the original is not told. DISABLED: the mark alone cannot tell a
// copy from its original, and the original is told as a job not recorded (see the limits in
// docs/printing.md).
TEST_F(CupsRuns, DISABLED_aNoteCopiedIntoAnotherClerksFolderIsToldNowhereWhenItsJobWasRecorded)
{
    usePrinter(QStringLiteral("Copied"));
    const QStringList keys{row(QStringLiteral("C1"))};
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");
    for (const char *copiedAs : {"job-c0c0.note", "job-c0c0.done"}) {
        SCOPED_TRACE(copiedAs);
        {
            HandOverNote recorded;
            ASSERT_TRUE(recorded.write({QStringLiteral("Copied"), 9999, "urn:uuid:c0c0"}, {{1, ids[0], QStringLiteral("C1")}},
                                       QStringLiteral("2030-01-01 00:00:00"))
                            .isEmpty());
            db->execute(QStringLiteral("INSERT INTO T_PrintedJob (Mark) VALUES (?)"), {recorded.mark()});
        }
        nalotest::TempDir other;
        ASSERT_TRUE(QDir().mkpath(other.file("Nalo5/printing")));
        ASSERT_TRUE(QFile::copy(notes + QStringLiteral("/job-c0c0.note"), other.file("Nalo5/printing/") + QLatin1String(copiedAs)));
        {
            const QByteArray state = qgetenv("XDG_STATE_HOME");
            qputenv("XDG_STATE_HOME", QFile::encodeName(other.path()));
            const auto back = qScopeGuard([&] { qputenv("XDG_STATE_HOME", state); });
            EXPECT_EQ(boxesOfARun(keys), QStringList{}) << "the copy was told";
        }
        EXPECT_EQ(boxesOfARun(keys), QStringList{}) << "the original was told";
        EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
    }
}

// The database refuses the job's mark as the record writes it (the record's transaction fails):
// nothing of the job is recorded, the clerk is told its rows, and neither note nor mark is left. It
// refuses the mark's deletion (another program's trigger, a failing disk), or another program holds
// its write lock then: the job's whole record stands, nothing is told, and the retired note left
// makes the next run delete the mark without a word.
TEST_F(CupsRuns, aDatabaseThatRefusesTheJobsMarkKeepsTheWholeRecordOrNoneAndLeavesNoMarkForGood)
{
    usePrinter(QStringLiteral("Refusing"));
    const QStringList keys{row(QStringLiteral("R1")), row(QStringLiteral("R2"))};
    const QString notes = safefile::clerkStateFolder() + QStringLiteral("/printing");
    db->setBusyTimeout(50);
    const auto files = [&] { return QDir(notes).entryList(QDir::Files); };
    const auto marks = [&] { return count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")); };
    const auto forget = [&] {
        db->execute(QStringLiteral("DELETE FROM T_PrintedLog"));
        db->execute(QStringLiteral("UPDATE T_Delivery SET DateDeliveryPrint = NULL, DateLabelPrint = NULL"));
    };
    const auto runWith = [&] {
        dialogs.clear();
        QStringList selection = keys;
        (void)printing->Print_AllDelivery(NoDisplay, 0, selection);
        QStringList texts;
        for (const auto &box : dialogs.boxes())
            texts << box.text;
        return texts;
    };

    db->execute(QStringLiteral("CREATE TEMP TRIGGER refuseMark BEFORE INSERT ON T_PrintedJob BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QStringList boxes = runWith();
    db->execute(QStringLiteral("DROP TRIGGER refuseMark"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")), 0);
    EXPECT_TRUE(dated("DateDeliveryPrint").isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("次の 2 件の納品ﾃﾞｰﾀは印刷されましたが、印刷ﾛｸﾞ と印刷日は記録されていません")))
        << boxes[0].toStdString();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(marks(), 0);

    auto other = dao::Database::open(file.path());
    other->setBusyTimeout(50);
    int listening = -1;
    const struct {
        const char *what;
        std::function<void()> refuse, allow;
    } cases[] = {
        {"the deletion refused",
         [&] {
             db->execute(QStringLiteral(
                 "CREATE TEMP TRIGGER refuseUnmark BEFORE DELETE ON T_PrintedJob BEGIN SELECT RAISE(ABORT, 'refused'); END"));
         },
         [&] { db->execute(QStringLiteral("DROP TRIGGER refuseUnmark")); }},
        {"another program holds the write lock from the record's commit on",
         [&] {
             listening = db->addCommitListener([&] {
                 if (other->transactionDepth() == 0 && count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedJob")) > 0)
                     other->beginTrans();
             });
         },
         [&] {
             db->removeCommitListener(listening);
             other->rollback();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.refuse();
        boxes = runWith();
        EXPECT_EQ(boxes, QStringList{});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")), 2);
        EXPECT_EQ(dated("DateDeliveryPrint"), ids);
        EXPECT_EQ(files().size(), 1) << files().join(u' ').toStdString();
        EXPECT_EQ(marks(), 1);
        c.allow();
        forget();
        EXPECT_EQ(runWith(), QStringList{});
        EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
        EXPECT_EQ(marks(), 0) << "a mark is left";
        forget();
    }
}
