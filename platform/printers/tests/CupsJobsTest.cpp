// Jobs hand their output over only when they ended well: page and raw jobs on the queues of a
// private CUPS scheduler, and the "PDF" printer's file on a full disk and in a process killed
// half-way through a job.
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/FileJobs.h"
#include "platform/printers/Printers.h"
#include "testing/CupsScheduler.h"
#include "testing/NaloTest.h"
#include "testing/PdfCheck.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cups/cups.h>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace printers;

namespace {

// The CUPS printer set, with "PDF" writing into a temporary folder.
class CupsJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setPdfFolder(dir.file(QStringLiteral("pdf")))); }

    // Three pages with a line of text each, on a page job just started; the painter is ended.
    static void drawThreePages(PageJob &job)
    {
        QPainter painter(job.device());
        for (int page = 1; page <= 3; ++page) {
            if (page > 1) {
                ASSERT_TRUE(job.newPage());
            }
            painter.drawText(QPointF(600, 600), QStringLiteral("納品書 %1").arg(page));
        }
    }
    // A job on queue, drawn and not ended: a raw one with a label's bytes, or a page job of three pages.
    struct DrawnJob {
        std::unique_ptr<PageJob> page;
        std::unique_ptr<RawJob> raw;
        bool end() { return raw ? raw->end() : page->end(); }
    };
    static void startDrawnJob(const QString &queue, bool raw, DrawnJob *job)
    {
        if (raw) {
            job->raw = startRawJob(queue, QStringLiteral("labels"));
            ASSERT_TRUE(job->raw);
            EXPECT_TRUE(job->raw->write("\x02\x1b" "A\x1bZ\x03"));
        } else {
            job->page = startPageJob(queue, QStringLiteral("slips"), PageSetup());
            ASSERT_TRUE(job->page);
            drawThreePages(*job->page);
        }
    }
    static int pagesOf(const QString &pdf)
    {
        const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
        const auto m = pages.match(pdfcheck::run(QStringLiteral("pdfinfo"), {pdf}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    nalotest::TempRegistry registry;
    nalotest::TempDir dir;
    ScopedPrinterSystem system{std::make_shared<CupsPrinterSystem>()};
};

// The process's scheduler, shared by its tests, started again with conf added to its configuration
// (a server set up otherwise), and again as it was at the scope's end: a test that needs such a
// server gets it whichever tests ran before it in the process.
class ServerSetUp {
public:
    ServerSetUp(nalotest::CupsScheduler *cups, const QByteArray &conf) : m_cups(cups)
    {
        qputenv("NALO_CUPSD_CONF", conf);
        m_cups->settle();
        m_cups->halt();
        m_started = m_cups->resume();
    }
    ~ServerSetUp()
    {
        qunsetenv("NALO_CUPSD_CONF");
        m_cups->settle();
        m_cups->halt();
        m_cups->resume();
    }
    ServerSetUp(const ServerSetUp &) = delete;
    ServerSetUp &operator=(const ServerSetUp &) = delete;
    bool started() const { return m_started; }
private:
    nalotest::CupsScheduler *m_cups;
    bool m_started = false;
};

// One attribute of the queue's only job, as the scheduler keeps it ("copies", "media", ...).
QString jobAttribute(const QString &queue, const char *name)
{
    cups_job_t *jobs = nullptr;
    const QByteArray q = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ALL);
    const int id = n == 1 ? jobs[0].id : 0;
    cupsFreeJobs(std::max(n, 0), jobs);
    if (!id)
        return QStringLiteral("<%1 jobs>").arg(n);
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 QByteArray("ipp://localhost/printers/" + q).constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString value;
    if (ipp_attribute_t *a = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr) {
        char text[256];
        ippAttributeString(a, text, sizeof text);
        value = QString::fromUtf8(text);
    }
    ippDelete(response);
    return value;
}

}  // namespace

TEST_F(CupsJobs, aPageJobIsHandedOverAtItsEndAsOneJobWithEveryPageAndItsSetUp)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("Pages"), QStringLiteral("page-printer.ppd"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    PageSetup setup;
    setup.paperSize = paper::B5;
    setup.paperBin = bin::Manual;
    setup.resolution = 300;
    setup.copies = 2;
    auto job = startPageJob(queue, QStringLiteral("標準納品書 - Nalo"), setup);
    ASSERT_TRUE(job);
    drawThreePages(*job);
    EXPECT_EQ(cups->jobCount(queue), 0) << "nothing reaches the queue before the job's end";
    ASSERT_TRUE(job->end());
    EXPECT_FALSE(job->end()) << "a job ends once";
    ASSERT_TRUE(cups->waitUntilPrinted(queue));
    EXPECT_EQ(cups->jobCount(queue), 1);
    const QStringList printed = cups->printedFiles(queue);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(pagesOf(printed[0]), 3);
    EXPECT_TRUE(pdfcheck::run(QStringLiteral("pdfinfo"), {printed[0]}).contains(QStringLiteral("Page size:       516 x 729 pts")))
        << "B5: " << pdfcheck::run(QStringLiteral("pdfinfo"), {printed[0]}).toStdString();
    EXPECT_EQ(jobAttribute(queue, "job-name"), QStringLiteral("標準納品書 - Nalo"));
    EXPECT_EQ(jobAttribute(queue, "copies"), QStringLiteral("2"));
    EXPECT_EQ(jobAttribute(queue, "media-source"), QStringLiteral("manual"));
    EXPECT_EQ(jobAttribute(queue, "printer-resolution"), QStringLiteral("300dpi"));
    EXPECT_TRUE(jobAttribute(queue, "media").contains(QStringLiteral("b5"), Qt::CaseInsensitive))
        << jobAttribute(queue, "media").toStdString();
}

// A job carries one paper, the one its set-up names: a paper the user's options name for the queue
// (here the PPD's "PageSize") never comes with it as a second one.
TEST_F(CupsJobs, aJobCarriesOnlyThePaperItsSetUpNames)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const struct {
        const char *queue;
        qint32 paper;
        const char *media;
    } cases[] = {
        {"User-Letter-Job-Letter", paper::Letter, "na_letter_8.5x11in"},
        {"User-Letter-Job-A4", paper::A4, "iso_a4_210x297mm"},
    };
    QByteArray lpoptions;
    for (const auto &c : cases)
        lpoptions += QByteArray("Dest ") + c.queue + " PageSize=Letter\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = cups->addQueue(QString::fromLatin1(c.queue), QStringLiteral("page-printer-letter.ppd"));
        ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
        ASSERT_TRUE(cups->withUserOptions(lpoptions, [&] {
            PageSetup setup;
            setup.paperSize = c.paper;
            auto job = startPageJob(queue, QStringLiteral("slip"), setup);
            ASSERT_TRUE(job);
            drawThreePages(*job);
            ASSERT_TRUE(job->end());
            ASSERT_TRUE(cups->waitUntilPrinted(queue));
            EXPECT_EQ(jobAttribute(queue, "media"), QString::fromLatin1(c.media));
            EXPECT_EQ(jobAttribute(queue, "PageSize"), QString()) << "no second paper";
        }));
    }
}

// A stop cancels the job after its painter ended; a job dropped unended is cancelled too. Neither
// hands anything over, for page and raw jobs alike.
TEST_F(CupsJobs, aStoppedOrAbandonedJobHandsNothingOver)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("Stopped"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    {
        auto job = startPageJob(queue, QStringLiteral("stopped"), PageSetup());
        ASSERT_TRUE(job);
        drawThreePages(*job);
        job->cancel();
        EXPECT_FALSE(job->end());
    }
    {
        auto job = startPageJob(queue, QStringLiteral("dropped"), PageSetup());
        ASSERT_TRUE(job);
        drawThreePages(*job);
    }
    {
        auto raw = startRawJob(queue, QStringLiteral("labels"));
        ASSERT_TRUE(raw);
        EXPECT_TRUE(raw->write("\x02\x1b" "A\x1bZ\x03"));
        raw->cancel();
        EXPECT_FALSE(raw->end());
    }
    {
        auto raw = startRawJob(queue, QStringLiteral("labels"));
        ASSERT_TRUE(raw);
        EXPECT_TRUE(raw->write("\x02\x1b" "A\x1bZ\x03"));
    }
    EXPECT_EQ(cups->jobCount(queue), 0);
    EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
}

// The queue refuses jobs or is deleted, or the print server stops, while the job is drawn: the end
// fails, the scheduler holds no job of it, and the failure names the queue and the reason. A
// paused (stopped) queue takes the job, as CUPS does, and prints it once it is resumed.
TEST_F(CupsJobs, aQueueThatRefusesOrIsGoneOrAStoppedServerFailsTheJobsEndWithItsReasonAndAPausedOneKeepsIt)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString silent = QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません");
    const struct {
        const char *what;
        std::function<bool(const QString &)> change;
        bool handedOver;
        QString reason;   // empty: the scheduler's own words
    } changes[] = {
        {"refusing", [&](const QString &q) { return cups->reject(q); }, false, {}},
        {"deleted", [&](const QString &q) { return cups->remove(q); }, false, {}},
        {"paused", [&](const QString &q) { return cups->stop(q); }, true, {}},
        // The print server itself stopped: told that it does not answer, not the system's word for
        // the broken connection ("Bad file descriptor"); once it is back, it holds no job of it.
        {"server stopped", [&](const QString &) { cups->halt(); return true; }, false, silent},
    };
    int n = 0;
    for (const auto &c : changes) {
        for (bool raw : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (raw ? " raw" : " page"));
            const QString queue = cups->addQueue(QStringLiteral("Changed%1").arg(++n));
            ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
            DrawnJob job;
            ASSERT_NO_FATAL_FAILURE(startDrawnJob(queue, raw, &job));
            ASSERT_TRUE(c.change(queue)) << cups->error().toStdString();
            EXPECT_EQ(job.end(), c.handedOver);
            ASSERT_TRUE(cups->resume()) << cups->error().toStdString();
            EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
            if (!c.handedOver) {
                EXPECT_EQ(cups->jobCount(queue), 0);
                const QString failure = lastJobFailure();
                EXPECT_TRUE(failure.startsWith(queue + QStringLiteral("\r\n"))) << failure.toStdString();
                const QString reason = failure.mid(queue.size() + 2);
                if (!c.reason.isEmpty()) {
                    EXPECT_EQ(reason, c.reason);
                }
                // The scheduler's own words, in the clerk's language where it has them.
                EXPECT_FALSE(reason.trimmed().isEmpty()) << failure.toStdString();
                EXPECT_FALSE(reason.contains(u'\r') || reason.contains(u'\n')) << failure.toStdString();
                EXPECT_FALSE(reason.contains(QLatin1String("successful"))) << failure.toStdString();
                continue;
            }
            EXPECT_EQ(lastJobFailure(), QString());
            EXPECT_EQ(cups->jobCount(queue), 1);
            ASSERT_TRUE(cups->admin(QStringLiteral("cupsenable"), {queue})) << cups->error().toStdString();
            ASSERT_TRUE(cups->waitUntilPrinted(queue));
            EXPECT_EQ(cups->printedFiles(queue).size(), 1);
        }
    }
}

// While a job is drawn, its queue is deleted and one of the same name made again that prints
// elsewhere (another device), or the queue itself is pointed at another device: the job's end
// hands nothing to the queue now under that name, neither device prints it, and the failure names
// the queue and says that it now prints elsewhere. A queue made again on the same device is the
// same printer: it takes the job.
TEST_F(CupsJobs, aQueueMadeAgainUnderTheSameNameToPrintElsewhereNeverTakesTheJob)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const struct {
        const char *what;
        bool recreated;   // deleted and made again, else only pointed elsewhere
        bool elsewhere;
    } changes[] = {{"made again elsewhere", true, true}, {"pointed elsewhere", false, true}, {"made again in place", true, false}};
    int n = 0;
    for (const auto &c : changes) {
        for (bool raw : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (raw ? " raw" : " page"));
            const QString queue = cups->addQueue(QStringLiteral("Moved%1").arg(++n));
            ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
            const QString other = dir.file(QStringLiteral("other%1").arg(n));
            ASSERT_TRUE(QDir().mkpath(other));
            ASSERT_TRUE(QFile::setPermissions(other, QFileDevice::Permissions(0x7777)));
            DrawnJob job;
            ASSERT_NO_FATAL_FAILURE(startDrawnJob(queue, raw, &job));
            if (c.recreated) {
                ASSERT_TRUE(cups->remove(queue)) << cups->error().toStdString();
            }
            const QString device = c.elsewhere ? other : cups->outputFolder(queue);
            ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"),
                                    {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("testfile:") + device}))
                << cups->error().toStdString();
            EXPECT_EQ(job.end(), !c.elsewhere);
            ASSERT_TRUE(cups->waitUntilPrinted(queue));
            EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty()) << "printed on the other device";
            if (!c.elsewhere) {
                EXPECT_EQ(cups->printedFiles(queue).size(), 1);
                EXPECT_EQ(lastJobFailure(), QString());
                continue;
            }
            EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
            EXPECT_EQ(cups->jobCount(queue), 0);
            EXPECT_EQ(lastJobFailure(), queue + QStringLiteral("\r\nﾌﾟﾘﾝﾀの出力先が変更されています"));
        }
    }
}

// A print server that hangs: it takes connections (the kernel queues them) and never answers. The
// printer check says that the server does not answer, no default is taken for it, and a job drawn
// before it hung fails its end with that reason, nothing handed over. The library's own connection
// waits minutes for each question, then takes the silence for a server without printers ("not
// installed"). Each question runs in a child on a thread of its own (a connection of its own),
// which an alarm ends where it still waits after two minutes: the test then fails.
TEST_F(CupsJobs, aPrintServerThatTakesConnectionsButNeverAnswersIsToldAsSilent)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("Hung"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    const QString silent = QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません");
    DrawnJob job;
    ASSERT_NO_FATAL_FAILURE(startDrawnJob(queue, true, &job));
    ASSERT_TRUE(cups->freeze());
    const auto thaw = qScopeGuard([&] { cups->thaw(); });
    const auto asked = [](const std::function<QString()> &question) {
        return nalotest::inChild([] { ::alarm(120); return true; },
                                 [&] {
                                     QString answer;
                                     std::thread([&] {
                                         try {
                                             answer = question();
                                         } catch (const NlError &e) {
                                             answer = e.description();
                                         }
                                     }).join();
                                     return answer;
                                 })
            .value_or(QStringLiteral("<no child>"));
    };
    EXPECT_EQ(asked([&] { return unavailableReason(queue); }), silent);
    EXPECT_EQ(asked([&] { return defaultPrinterName(); }), QStringLiteral("プリンタ エラーです。\r\n") + silent);
    EXPECT_EQ(asked([&] {
                  const bool ended = job.end();
                  return (ended ? QStringLiteral("handed over|") : QStringLiteral("failed|")) + lastJobFailure();
              }),
              QStringLiteral("failed|") + queue + QStringLiteral("\r\n") + silent);
}

// The temporary folder, where a queue's job gathers until its hand-over, fills up: the write or
// the end fails, nothing reaches the queue, and the failure names the job's file there and the
// run time's "disk full".
TEST_F(CupsJobs, aFullTemporaryFolderFailsTheJobAndSaysWhereAndWhy)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("Full-Temp"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    const QString temp = dir.file(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const auto runBoth = [&] {
        qputenv("TMPDIR", QFile::encodeName(temp));
        QString out;
        // A raw job of 64 KB, in pieces as the label runs write them.
        auto raw = startRawJob(queue, QStringLiteral("labels"));
        bool written = raw != nullptr;
        for (int i = 0; written && i < 64; ++i)
            written = raw->write(QByteArray(1024, 'L'));
        out += (written && raw && raw->end() ? QStringLiteral("raw handed over") : QStringLiteral("raw failed")) + u'|'
               + lastJobFailure() + u'\0';
        // A page job of many pages of text.
        auto page = startPageJob(queue, QStringLiteral("slips"), PageSetup());
        bool drawn = page != nullptr;
        if (page) {
            QPainter painter(page->device());
            for (int p = 0; drawn && p < 40; ++p) {
                for (int line = 0; line < 60; ++line)
                    painter.drawText(QPointF(300, 300 + line * 100), QStringLiteral("納品書 %1 行 %2 ").arg(p).arg(line).repeated(4));
                drawn = page->newPage();
            }
        }
        out += (drawn && page->end() ? QStringLiteral("page handed over") : QStringLiteral("page failed")) + u'|'
               + lastJobFailure() + u'\0';
        return out;
    };
    const std::optional<QString> out = nalotest::inChildWithSmallDisk(temp, "16k", runBoth);
    if (!out)
        GTEST_SKIP() << "a small file system needs root or a user namespace of this account's own, and the "
                        "kernel allows neither here";
    const QRegularExpression told(QStringLiteral("^(raw|page) failed\\|") + QRegularExpression::escape(temp)
                                  + QStringLiteral("/nalo5-job-\\w+\\.(prn|pdf)\r\nディスクがいっぱいです。 \\(61\\)$"));
    const QStringList lines = out->split(u'\0', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << out->toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(told.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(cups->jobCount(queue), 0);
}

TEST_F(CupsJobs, aRawJobReachesTheQueueByteForByte)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("SATO-Raw"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    bytes = bytes.repeated(300);   // more than one piece of the hand-over
    auto raw = startRawJob(queue, QStringLiteral("標準荷札(D) - ﾗﾍﾞﾙﾌﾟﾘﾝﾀ"));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->startPage());
    EXPECT_TRUE(raw->write(bytes.left(1000)));
    EXPECT_TRUE(raw->write(bytes.mid(1000)));
    EXPECT_TRUE(raw->endPage());
    ASSERT_TRUE(raw->end());
    ASSERT_TRUE(cups->waitUntilPrinted(queue));
    const QStringList printed = cups->printedFiles(queue);
    ASSERT_EQ(printed.size(), 1);
    QFile f(printed[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

// Drawing starts at the corner of the printable area: that of the queue's medium (6.00 mm left,
// 4.94 mm top in its PPD), or an office printer's 4.23 mm where the queue tells none, as on "PDF".
TEST_F(CupsJobs, pagesAreDrawnFromTheCornerOfThePrintableArea)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const struct {
        const char *ppd;
        double leftMm, topMm;
    } queues[] = {{"page-printer.ppd", 6.00, 4.94}, {"", 4.23, 4.23}};
    int n = 0;
    for (const auto &q : queues) {
        const QString queue = cups->addQueue(QStringLiteral("Corner%1").arg(++n), QString::fromLatin1(q.ppd));
        ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
        auto job = startPageJob(queue, QStringLiteral("corner"), PageSetup());
        ASSERT_TRUE(job);
        const QMarginsF margins = job->device()->pageLayout().margins(QPageLayout::Millimeter);
        EXPECT_NEAR(margins.left(), q.leftMm, 0.01) << q.ppd;
        EXPECT_NEAR(margins.top(), q.topMm, 0.01) << q.ppd;
        {
            // A word at the origin, its box found again in the printed PDF.
            QPainter painter(job->device());
            painter.setFont(QFont(QStringLiteral("IPAGothic"), 10));
            painter.drawText(QRectF(0, 0, 3000, 600), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("ORIGIN"));
        }
        ASSERT_TRUE(job->end());
        ASSERT_TRUE(cups->waitUntilPrinted(queue));
        const QStringList printed = cups->printedFiles(queue);
        ASSERT_EQ(printed.size(), 1);
        const QString words = pdfcheck::run(QStringLiteral("pdftotext"), {"-bbox", printed[0], "-"});
        const QRegularExpression word(QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\"[^>]*>ORIGIN</word>"));
        const auto m = word.match(words);
        ASSERT_TRUE(m.hasMatch()) << words.toStdString();
        const double mm = 25.4 / 72;
        EXPECT_NEAR(m.captured(1).toDouble() * mm, q.leftMm, 0.4) << q.ppd;
        EXPECT_NEAR(m.captured(2).toDouble() * mm, q.topMm, 0.6) << q.ppd;
    }
}

// A queue whose PPD puts the printable area beyond the paper, or makes its margins wider than the
// paper, or leaves an area within the paper too small for a form (under a tenth of the paper either
// way), takes no page job: the printout fails as on a printer that cannot take it, and nothing
// reaches the queue. The same papers on a queue with a sound PPD print.
TEST_F(CupsJobs, aPrintableAreaNotWithinThePaperIsRefused)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString wrong = cups->addQueue(QStringLiteral("WrongArea"), QStringLiteral("wrong-area-printer.ppd"));
    const QString tiny = cups->addQueue(QStringLiteral("TinyArea"), QStringLiteral("tiny-area-printer.ppd"));
    const QString sound = cups->addQueue(QStringLiteral("SoundArea"), QStringLiteral("page-printer.ppd"));
    ASSERT_FALSE(wrong.isEmpty()) << cups->error().toStdString();
    ASSERT_FALSE(tiny.isEmpty()) << cups->error().toStdString();
    ASSERT_FALSE(sound.isEmpty()) << cups->error().toStdString();
    const struct {
        const char *what;
        QString queue;
        qint32 paper;
    } papers[] = {
        {"A4, the area beyond the paper", wrong, paper::A4},
        {"B5, margins wider than the paper", wrong, paper::B5},
        {"A4, an area of one point", tiny, paper::A4},
        {"B5, an area a twentieth of the paper long", tiny, paper::B5},
    };
    for (const auto &p : papers) {
        SCOPED_TRACE(p.what);
        PageSetup setup;
        setup.paperSize = p.paper;
        EXPECT_FALSE(startPageJob(p.queue, QStringLiteral("slips"), setup));
        const qint32 error = nalotest::errorNumberOf([&] {
            printDocument(p.queue, QStringLiteral("slips"), setup, [](QPainter &painter, const std::function<void()> &) {
                painter.drawText(QPointF(600, 600), QStringLiteral("納品書"));
            });
        });
        EXPECT_EQ(error, PrinterFault);
        EXPECT_EQ(cups->jobCount(p.queue), 0);

        auto job = startPageJob(sound, QStringLiteral("slips"), setup);
        ASSERT_TRUE(job);
        job->cancel();
    }
    EXPECT_TRUE(cups->printedFiles(wrong).isEmpty());
    EXPECT_TRUE(cups->printedFiles(tiny).isEmpty());
}

namespace {
// The job child (a "PDF" job of its own process) with its arguments; its exit code.
int runJobChild(const QStringList &args)
{
    QProcess child;
    child.start(QStringLiteral(PRINTERS_JOB_CHILD), args);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}
}  // namespace

// A disk that fills during the job: the end fails and no file, whole or half, is left in the folder.
TEST_F(CupsJobs, aPdfJobOnAFullDiskFailsAndLeavesNoFile)
{
    // With room enough the job ends well, with all its pages under the job's name.
    const QString room = dir.file(QStringLiteral("room"));
    EXPECT_EQ(runJobChild({room, QStringLiteral("6")}), 0);
    const QStringList files = QDir(room).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("slip_")) && files[0].endsWith(QStringLiteral(".pdf")));
    const QString pdf = QDir(room).filePath(files[0]);
    EXPECT_EQ(pagesOf(pdf), 6);
    // The same job on a disk that is full when half of it is written.
    const QString full = dir.file(QStringLiteral("full"));
    EXPECT_EQ(runJobChild({full, QStringLiteral("6"), QString::number(QFileInfo(pdf).size() / 2)}), 1);
    EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Full only at its last bytes, which wait in the write buffer until the end.
    const QString last = dir.file(QStringLiteral("last"));
    EXPECT_EQ(runJobChild({last, QStringLiteral("6"), QString::number(QFileInfo(pdf).size() - 1)}), 1);
    EXPECT_EQ(QDir(last).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The process dies half-way through its job: what it wrote never carries a job's name.
TEST_F(CupsJobs, aPdfJobWhoseProcessIsKilledLeavesNoFileUnderTheJobsName)
{
    const QString folder = dir.file(QStringLiteral("killed"));
    QProcess child;
    child.start(QStringLiteral(PRINTERS_JOB_CHILD), {folder, QStringLiteral("0")});
    auto end = qScopeGuard([&] {
        child.kill();
        child.waitForFinished();
    });
    ASSERT_TRUE(child.waitForStarted());
    while (!child.canReadLine() && child.state() == QProcess::Running)
        child.waitForReadyRead(1000);
    ASSERT_EQ(child.readLine(), QByteArray("drawing\n"));
    // Its pages are in a file of the folder already (one without a name, or a temporary name).
    qint64 written = 0;
    QStringList seen;
    const QString place = QFileInfo(folder).canonicalFilePath() + u'/';
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(child.processId()));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        seen << fd.absoluteFilePath() + QStringLiteral(" -> ") + fd.symLinkTarget();
        if (fd.symLinkTarget().startsWith(place) && ::stat(QFile::encodeName(fd.absoluteFilePath()).constData(), &st) == 0)
            written = std::max<qint64>(written, st.st_size);
    }
    EXPECT_GT(written, 0) << place.toStdString() << seen.join(u'\n').toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden), QStringList());
    // The next job in the folder takes away what the killed one left, and leaves its own file only.
    auto next = printers::detail::makePdfPageJob(printers::detail::newJobFile(folder, QStringLiteral("next"), QStringLiteral("pdf")),
                                                 QStringLiteral("next"), printers::PageSetup());
    ASSERT_TRUE(next);
    {
        QPainter painter(next->device());
        painter.drawText(100, 100, QStringLiteral("納品書"));
    }
    EXPECT_TRUE(next->end());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(next->outputFile()).fileName()});
}

// A queue that holds every job back until someone releases it (job-hold-until-default) takes the
// job whole but does not print it: the job's end fails with the queue and why, and the job is
// cancelled, so that it never prints unrecorded.
TEST_F(CupsJobs, aJobTheServerHoldsBackIsNotPrintedAndIsCancelled)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    int n = 0;
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "page");
        const QString queue = cups->addQueue(QStringLiteral("Holding%1").arg(++n));
        ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
        ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-o"),
                                                          QStringLiteral("job-hold-until-default=indefinite")}))
            << cups->error().toStdString();
        DrawnJob job;
        ASSERT_NO_FATAL_FAILURE(startDrawnJob(queue, raw, &job));
        EXPECT_FALSE(job.end());
        EXPECT_EQ(lastJobFailure(), queue + QStringLiteral("\r\nﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ｼﾞｮﾌﾞを保留しています"));
        EXPECT_EQ(cups->jobCount(queue), 1);
        EXPECT_EQ(cups->jobsHeldWhole(queue), 0);
        EXPECT_TRUE(cups->waitUntilPrinted(queue)) << "the held job was cancelled";
        EXPECT_TRUE(cups->printedFiles(queue).isEmpty());
    }
}

// A print server that keeps no job history (PreserveJobHistory No) forgets a job as soon as it
// ended, so the question whether it holds the job may find none. What it told at the job's end
// decides: a job that printed whole before it was asked is printed (asked at once, or once the
// queue printed it), one cancelled or aborted meanwhile is not, with a reason. A queue that
// refuses the program's watch on its jobs' ends tells nothing: a job it forgot is not confirmed
// (told as lost, nothing recorded; the limit of such a server).
TEST_F(CupsJobs, aJobPrintedOnAServerThatKeepsNoHistoryIsPrinted)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const ServerSetUp forgetting(cups, "PreserveJobHistory No\n"
                                       "<Policy unwatched>\n"
                                       "  JobPrivateAccess all\n"
                                       "  JobPrivateValues none\n"
                                       "  <Limit Create-Printer-Subscription Create-Job-Subscription>\n"
                                       "    AuthType Default\n"
                                       "    Require user nalo-no-such-user\n"
                                       "    Order deny,allow\n"
                                       "  </Limit>\n"
                                       "  <Limit All>\n"
                                       "    Order deny,allow\n"
                                       "  </Limit>\n"
                                       "</Policy>\n");
    ASSERT_TRUE(forgetting.started()) << cups->error().toStdString();
    const auto observe = qScopeGuard([] { detail::setHandOverObserver({}); });
    enum Queue { Printing, Paused, Failing };
    enum AtQuestion { Nothing, Printed, Cancelled };
    const QString lost = QStringLiteral("印刷ｼﾞｮﾌﾞが ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ に残っていません");
    const struct {
        const char *what;
        bool watchRefused;
        Queue queue;
        AtQuestion atQuestion;   // before the question whether the server holds the job
        QString reason;          // empty: printed
    } cases[] = {
        {"asked at once", false, Printing, Nothing, {}},
        {"asked once the queue printed it", false, Printing, Printed, {}},
        // The server tells a queue's watch nothing of a job cancelled before it was printed.
        {"cancelled before it was asked", false, Paused, Cancelled, lost},
        {"aborted by its device before it was asked", false, Failing, Printed,
         QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が印刷ｼﾞｮﾌﾞを中止しました")},
        {"asked once printed on a queue that refuses the watch", true, Printing, Printed, lost},
    };
    int step = 0, last = 0, n = 0;
    std::function<void()> atLast;
    detail::setHandOverObserver([&] {
        if (++step == last && atLast)
            atLast();
    });
    for (const auto &c : cases) {
        for (bool raw : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (raw ? ", raw" : ", page"));
            const QString queue = cups->addQueue(QStringLiteral("Forgetting%1").arg(++n));
            ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
            const auto set = [&](const char *option) {
                return cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-o"), QLatin1String(option)});
            };
            if (c.watchRefused) {
                ASSERT_TRUE(set("printer-op-policy=unwatched")) << cups->error().toStdString();
            }
            if (c.queue == Paused) {
                ASSERT_TRUE(cups->stop(queue)) << cups->error().toStdString();
            }
            if (c.queue == Failing) {
                ASSERT_TRUE(set("printer-error-policy=abort-job")) << cups->error().toStdString();
                ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-v"),
                                                                   QStringLiteral("testfile:/nonexistent-folder/job")}))
                    << cups->error().toStdString();
            }
            atLast = [&] {
                if (c.atQuestion == Printed) {
                    EXPECT_TRUE(cups->waitUntilPrinted(queue));
                } else if (c.atQuestion == Cancelled) {
                    EXPECT_TRUE(cups->admin(QStringLiteral("cancel"), {queue})) << cups->error().toStdString();
                }
            };
            DrawnJob job;
            ASSERT_NO_FATAL_FAILURE(startDrawnJob(queue, raw, &job));
            step = 0;
            const bool ended = job.end();
            // The question whether the server holds the job is the hand-over's last request; the
            // first case counts them.
            if (!last) {
                last = step;
                ASSERT_EQ(c.atQuestion, Nothing);
            }
            ASSERT_EQ(step, last);
            const QString failure = lastJobFailure();
            if (c.queue == Paused) {
                ASSERT_TRUE(cups->admin(QStringLiteral("cupsenable"), {queue})) << cups->error().toStdString();
            }
            ASSERT_TRUE(cups->waitUntilPrinted(queue));
            EXPECT_EQ(ended, c.reason.isEmpty()) << failure.toStdString();
            EXPECT_EQ(failure, c.reason.isEmpty() ? QString() : queue + QStringLiteral("\r\n") + c.reason) << failure.toStdString();
            EXPECT_EQ(cups->printedFiles(queue).size(), c.reason.isEmpty() || c.queue == Printing ? 1 : 0);
            // Every watch on the queue was ended once the job's end was known: none piles up
            // against the server's limit of subscriptions.
            EXPECT_EQ(cups->subscriptionCount(queue), 0);
        }
    }
}

// A print server as shipped writes its state to disk only now and then (DirtyCleanInterval 30 s).
// Killed (a crash) once the job's document went over, and started again before the program asks
// about the job, it may have lost the job and give its number again, to another clerk's job that
// comes in first. The program asks about its own job, not about the number: another clerk's job
// is never taken for the lost one (which never prints), nor cancelled in its place. Both with and
// without job history.
TEST_F(CupsJobs, aJobNumberTheServerGivesAgainAfterACrashIsNotTakenForTheLostJob)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const auto observe = qScopeGuard([] { detail::setHandOverObserver({}); });
    const QByteArray ours("\x02\x1b" "A\x1bZ\x03");
    const QString otherFile = dir.file(QStringLiteral("other-clerk.prn"));
    {
        QFile f(otherFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("another clerk's labels") > 0);
    }
    int step = 0, last = 0, n = 0;
    std::function<void()> atLast;
    detail::setHandOverObserver([&] {
        if (++step == last && atLast)
            atLast();
    });
    for (bool forgetting : {false, true}) {
        SCOPED_TRACE(forgetting ? "server keeping no history" : "server keeping history");
        // The queues were written to disk long before (the server started again with its state),
        // paused: the job waits, so what the server wrote of it decides. One undisturbed job, then
        // crashes: whether the server gives the number again depends on what it wrote in time.
        const int crashes = 6;
        QStringList queues;
        for (int round = 0; round <= crashes; ++round) {
            queues << cups->addQueue(QStringLiteral("Renumbered%1").arg(++n));
            ASSERT_FALSE(queues.last().isEmpty()) << cups->error().toStdString();
            ASSERT_TRUE(cups->stop(queues.last())) << cups->error().toStdString();
        }
        const ServerSetUp asShipped(cups, forgetting ? "DirtyCleanInterval 30\nPreserveJobHistory No\n" : "DirtyCleanInterval 30\n");
        ASSERT_TRUE(asShipped.started()) << cups->error().toStdString();
        for (int round = 0; round <= crashes; ++round) {
            const bool crash = round > 0;
            SCOPED_TRACE(crash ? "crashed before the question, round " + std::to_string(round) : std::string("undisturbed"));
            const QString queue = queues[round];
            atLast = [&] {
                if (!crash)
                    return;
                EXPECT_TRUE(cups->hangFor(10, nalotest::CupsScheduler::HangEnd::Restart));
                EXPECT_TRUE(cups->settle());
                EXPECT_TRUE(cups->admin(QStringLiteral("lp"), {QStringLiteral("-d"), queue, otherFile})) << cups->error().toStdString();
            };
            auto job = startRawJob(queue, QStringLiteral("labels"));
            ASSERT_TRUE(job);
            ASSERT_TRUE(job->write(ours));
            step = 0;
            const bool ended = job->end();
            const QString failure = lastJobFailure();
            if (!last) {   // the undisturbed job counts the requests; the question is the last
                last = step;
                ASSERT_FALSE(crash);
            }
            ASSERT_TRUE(cups->admin(QStringLiteral("cupsenable"), {queue})) << cups->error().toStdString();
            ASSERT_TRUE(cups->waitUntilPrinted(queue));
            QStringList printed;
            for (const QString &file : cups->printedFiles(queue)) {
                QFile f(file);
                printed << (f.open(QIODevice::ReadOnly) && f.readAll() == ours ? QStringLiteral("ours") : QStringLiteral("other"));
            }
            if (crash) {
                EXPECT_TRUE(printed.contains(QStringLiteral("other"))) << "another clerk's job was cancelled: " << printed.join(u' ').toStdString();
            }
            // A job that printed before the crash may be told as failed (the server forgot it): the
            // limit. Never the other way round.
            if (ended) {
                EXPECT_TRUE(printed.contains(QStringLiteral("ours"))) << "success told for a job lost in the crash: "
                                                                      << printed.join(u' ').toStdString();
            }
            if (!crash) {
                EXPECT_TRUE(ended) << failure.toStdString();
            }
            if (!ended) {
                ASSERT_TRUE(failure.startsWith(queue + QStringLiteral("\r\n"))) << failure.toStdString();
                EXPECT_TRUE(nalotest::inClerksWords(failure.mid(queue.size() + 2))) << failure.toStdString();
            }
        }
    }
}

// The program is killed (SIGKILL) just before each request of a job's hand-over, and just after the
// job's end answered, for a raw job and a page job (in a process of its own). The server never
// prints a job whose document it did not receive whole, nor keeps one held for ever: a job left
// waiting for its document is ended by the server once its wait for the next document is over
// (MultipleOperationTimeout, short here). Where the document was whole before the kill (killed
// before the question whether the server holds it, or after its answer), the server prints it
// whole: the one limit, since the program recorded nothing.
class HandOverKills : public CupsJobs, public ::testing::WithParamInterface<bool> {};

TEST_P(HandOverKills, aProgramKilledAtAnyRequestOfAHandOverLeavesNoJobToPrintButOneWhoseDocumentWasWhole)
{
    const bool raw = GetParam();
    NALOTEST_CUPS_SCHEDULER(cups);
    const ServerSetUp briefWait(cups, "MultipleOperationTimeout 2\n");
    ASSERT_TRUE(briefWait.started()) << cups->error().toStdString();
    // The child's exit: its code, or -1 when it was killed; its output.
    const auto child = [](const QString &queue, bool raw, int killAt) {
        QProcess p;
        p.start(QStringLiteral(PRINTERS_JOB_CHILD),
                {QStringLiteral("cups"), queue, raw ? QStringLiteral("raw") : QStringLiteral("page"), QString::number(killAt)});
        EXPECT_TRUE(p.waitForFinished(120000));
        const int code = p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
        return std::make_pair(code, QString::fromLocal8Bit(p.readAllStandardOutput()));
    };
    int n = 0;
    {
        const QString ppd = raw ? QString() : QStringLiteral("page-printer.ppd");
        const QString clean = cups->addQueue(QStringLiteral("Undisturbed%1").arg(++n), ppd);
        ASSERT_FALSE(clean.isEmpty()) << cups->error().toStdString();
        const auto [code, out] = child(clean, raw, 0);
        ASSERT_EQ(code, 0) << out.toStdString();
        const auto m = QRegularExpression(QStringLiteral("requests (\\d+)")).match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        const int requests = m.captured(1).toInt();
        ASSERT_GE(requests, 7);
        // The last two requests: the document's end, then the question whether the server holds it.
        const int documentEnd = requests - 1;
        for (int at = 1; at <= requests + 1; ++at) {
            SCOPED_TRACE(std::string(raw ? "raw" : "page") + " job killed " +
                         (at > requests ? "after its end answered" : "before request " + std::to_string(at)) + " of " +
                         std::to_string(requests));
            const QString queue = cups->addQueue(QStringLiteral("Killed%1").arg(++n), ppd);
            ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
            const auto [killed, said] = child(queue, raw, at);
            ASSERT_EQ(killed, -1) << said.toStdString();
            EXPECT_TRUE(cups->waitUntilPrinted(queue)) << "a job is left held in the queue";
            const QStringList printed = cups->printedFiles(queue);
            const bool whole = at > documentEnd;
            EXPECT_EQ(cups->jobsHeldWhole(queue), whole ? 1 : 0);
            ASSERT_EQ(printed.size(), whole ? 1 : 0);
            if (whole) {
                QFile f(printed[0]);
                EXPECT_TRUE(raw ? f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray("\x02\x1b" "A\x1bZ\x03")
                                : pagesOf(printed[0]) == 3);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CupsJobs, HandOverKills, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "raw" : "page"; });

// The print server is disturbed before each request of a job's hand-over (the queue's list and
// details, the job's creation, its document's start, each piece of it, its end, the question
// whether the server holds it): it is killed; it hangs and is killed and started again; the queue refuses jobs, is paused, deleted or pointed at
// another device; or the job is cancelled on the server (lost). At every point, a job's end
// answers success only where the server holds the job whole (and then prints all of it), and a
// failure names the queue and the reason in the clerk's words. A paused queue keeps the job.
class HandOverPoints : public CupsJobs {
public:
    using Disturbance = nalotest::CupsScheduler::Disturbance;
    using Action = nalotest::CupsScheduler::DisturbanceAt;
    // Every request of a raw job (labels on a raw queue) or of a page job (on a page printer);
    // forgetting: on a server that keeps no history of finished jobs.
    void actAtEveryRequest(nalotest::CupsScheduler *cups, const std::vector<Action> &actions, bool raw, bool forgetting);
};

void HandOverPoints::actAtEveryRequest(nalotest::CupsScheduler *cups, const std::vector<Action> &actions, bool raw, bool forgetting)
{
    std::optional<ServerSetUp> setUp;
    if (forgetting) {
        setUp.emplace(cups, "PreserveJobHistory No\n");
        ASSERT_TRUE(setUp->started()) << cups->error().toStdString();
    }
    const auto observe = qScopeGuard([] { detail::setHandOverObserver({}); });
    const QByteArray labels = QByteArray("\x02\x1b" "A\x1bZ\x03") + QByteArray(200 * 1024, 'L');   // four pieces
    int step = 0, at = 0;
    std::function<void()> act;
    detail::setHandOverObserver([&] {
        if (++step == at && act)
            act();
    });
    const auto drawn = [&](const QString &queue, bool raw, DrawnJob *job) {
        if (raw) {
            job->raw = startRawJob(queue, QStringLiteral("labels"));
            ASSERT_TRUE(job->raw);
            ASSERT_TRUE(job->raw->write(labels));
        } else {
            ASSERT_NO_FATAL_FAILURE(startDrawnJob(queue, false, job));
        }
    };
    // The one file the device wrote into folder holds the whole job.
    const auto printedWhole = [&](const QString &folder, bool raw) {
        const QStringList printed = QDir(folder).entryList({QStringLiteral("job-*")}, QDir::Files);
        if (printed.size() != 1)
            return false;
        QFile f(QDir(folder).filePath(printed[0]));
        return raw ? f.open(QIODevice::ReadOnly) && f.readAll() == labels : pagesOf(f.fileName()) == 3;
    };
    static int n = 0;
    {
        // An undisturbed hand-over counts its requests.
        at = 0;
        step = 0;
        // Page jobs on a page printer, labels on a raw queue.
        const QString ppd = raw ? QString() : QStringLiteral("page-printer.ppd");
        const QString clean = cups->addQueue(QStringLiteral("Whole%1").arg(++n), ppd);
        ASSERT_FALSE(clean.isEmpty()) << cups->error().toStdString();
        DrawnJob cleanJob;
        ASSERT_NO_FATAL_FAILURE(drawn(clean, raw, &cleanJob));
        ASSERT_TRUE(cleanJob.end()) << lastJobFailure().toStdString();
        const int steps = step;
        ASSERT_GE(steps, raw ? 10 : 7);
        ASSERT_TRUE(cups->waitUntilPrinted(clean));
        EXPECT_TRUE(printedWhole(cups->outputFolder(clean), raw))
            << QDir(cups->outputFolder(clean)).entryList(QDir::Files).join(u' ').toStdString();

        for (const auto &a : actions) {
            for (at = 1; at <= steps; ++at) {
                SCOPED_TRACE(std::string(raw ? "raw job, " : "page job, ") + a.what + " at request " + std::to_string(at) +
                             " of " + std::to_string(steps));
                const QString queue = cups->addQueue(QStringLiteral("Whole%1").arg(++n), ppd);
                ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
                const QString other = dir.file(QStringLiteral("other%1").arg(n));
                ASSERT_TRUE(QDir().mkpath(other));
                ASSERT_TRUE(QFile::setPermissions(other, QFileDevice::Permissions(0x7777)));
                DrawnJob job;
                ASSERT_NO_FATAL_FAILURE(drawn(queue, raw, &job));
                step = 0;
                bool acted = false;
                act = [&] {
                    acted = true;
                    EXPECT_TRUE(cups->disturb(a.kind, queue, other)) << cups->error().toStdString();
                };
                const bool ended = job.end();
                const QString failure = lastJobFailure();
                act = nullptr;
                // The server as it is afterwards: answering, its queue printing again.
                EXPECT_TRUE(cups->settle());
                ASSERT_TRUE(cups->resume()) << cups->error().toStdString();
                ASSERT_TRUE(acted);
                if (a.kind == Disturbance::QueuePaused) {
                    EXPECT_TRUE(ended) << "a paused queue keeps the job: " << failure.toStdString();
                    ASSERT_TRUE(cups->admin(QStringLiteral("cupsenable"), {queue})) << cups->error().toStdString();
                }
                if (ended) {
                    EXPECT_EQ(failure, QString());
                    // A server that keeps no history lists the job only until it printed.
                    if (!forgetting) {
                        EXPECT_EQ(cups->jobsHeldWhole(queue), 1) << "success told for a job the server does not hold";
                    }
                    EXPECT_TRUE(cups->waitUntilPrinted(queue));
                    // A queue pointed elsewhere once the job's queue was checked prints there, or
                    // where it printed when the job printed first: the scheduler prints a job on
                    // the device its queue has at that moment.
                    EXPECT_TRUE(printedWhole(cups->outputFolder(queue), raw) != (a.kind == Disturbance::Repointed && printedWhole(other, raw)));
                } else {
                    ASSERT_TRUE(failure.startsWith(queue + QStringLiteral("\r\n"))) << failure.toStdString();
                    EXPECT_TRUE(nalotest::inClerksWords(failure.mid(queue.size() + 2))) << failure.toStdString();
                }
                if (a.kind == Disturbance::Repointed && at == 1) {
                    EXPECT_FALSE(ended);
                    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty()) << "printed on another device";
                }
            }
        }
    }
}

// One set of disturbances on one kind of job: the sets run side by side, each within a test's time.
struct HandOverSet {
    const char *name;
    std::vector<HandOverPoints::Action> actions;
    bool raw;
    bool forgetting = false;
};

void PrintTo(const HandOverSet &set, std::ostream *os) { *os << set.name; }

class HandOverPointsSet : public HandOverPoints, public ::testing::WithParamInterface<HandOverSet> {};

TEST_P(HandOverPointsSet, aJobEndsWellOnlyWhereTheServerHoldsItWholeAndElseTellsTheQueueAndWhy)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    actAtEveryRequest(cups, GetParam().actions, GetParam().raw, GetParam().forgetting);
}

std::vector<HandOverSet> handOverSets()
{
    using D = HandOverPoints::Disturbance;
    const std::pair<const char *, std::vector<HandOverPoints::Action>> sets[] = {
        {"ServerKilled", {{"server killed", D::Killed}}},
        {"ServerHangsThenRestarts", {{"server hangs, then is killed and started again", D::HangThenRestart}}},
        {"QueueRefusingOrPaused", {{"queue refuses jobs", D::Refusing}, {"queue paused", D::QueuePaused}}},
        {"QueueDeletedOrRepointed", {{"queue deleted", D::Deleted}, {"queue pointed at another device", D::Repointed}}},
        {"JobLost", {{"job cancelled on the server", D::JobLost}}},
    };
    // A server that keeps no history of finished jobs, told a job's end only through the program's
    // watch on the queue: killed or restarted, its watch is gone with the job.
    const std::pair<const char *, std::vector<HandOverPoints::Action>> forgetting[] = {
        {"ForgettingServerKilled", {{"server keeping no history killed", D::Killed}}},
        {"ForgettingServerHangsThenRestarts",
         {{"server keeping no history hangs, then is killed and started again", D::HangThenRestart}}},
        {"ForgettingServerLosesTheJob", {{"job cancelled on a server keeping no history", D::JobLost}}},
    };
    std::vector<HandOverSet> all;
    for (const auto &[name, actions] : sets)
        for (bool raw : {false, true})
            all.push_back({name, actions, raw});
    for (const auto &[name, actions] : forgetting)
        for (bool raw : {false, true})
            all.push_back({name, actions, raw, true});
    return all;
}

INSTANTIATE_TEST_SUITE_P(HandOverPoints, HandOverPointsSet, ::testing::ValuesIn(handOverSets()),
                         [](const ::testing::TestParamInfo<HandOverSet> &info) {
                             return std::string(info.param.name) + (info.param.raw ? "_raw" : "_page");
                         });
