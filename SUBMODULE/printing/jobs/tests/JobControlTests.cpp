// Job control over a recording drawing port: the job record, titles, the start, page and end
// failures with their boxes, and the label printer's job.
#include "RecordingPort.h"

using namespace Jorv_Printing;

namespace {
// Stands in for the label printer and writes down what it is asked. The log lives outside the
// object, so a test can still read it after job control has released the printer.
class FakeLabelPrinter : public LabelPrinterJob {
public:
    struct Log {
        QStringList calls;
        QStringList records;
        // What PrintStart, PrintLabel and PrintEnd answer. They are read at the moment of the
        // call, so a test can switch one to false between two jobs, or before a job ends.
        bool start = true, label = true, end = true;
    };
    explicit FakeLabelPrinter(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    bool PrintStart() override { m_log->calls << QStringLiteral("PrintStart"); return m_log->start; }
    bool PrintLabel(const QString &record) override
    {
        m_log->calls << QStringLiteral("PrintLabel");
        m_log->records << record;
        return m_log->label;
    }
    bool PrintEnd() override { m_log->calls << QStringLiteral("PrintEnd"); return m_log->end; }

private:
    std::shared_ptr<Log> m_log;
};
}  // namespace

class JobControl : public PagesFixture {
protected:
    // The factory is set through a free function and not held by the fixture, so it is emptied
    // here before the base class takes down the rest.
    void TearDown() override
    {
        setLabelPrinterFactory({});
        PagesFixture::TearDown();
    }
    std::shared_ptr<FakeLabelPrinter::Log> installLabelPrinter()
    {
        auto log = std::make_shared<FakeLabelPrinter::Log>();
        // The lambda holds the shared log by value, so the printers made for successive jobs add
        // to one list of calls, and that list outlives each of them.
        setLabelPrinterFactory([log] { return std::make_unique<FakeLabelPrinter>(log); });
        return log;
    }
};

TEST_F(JobControl, jobRecordByKindBinAndResolution)
{
    using R = jorvdraw::PrintStartRecord;
    // A bin of -1 or a resolution of 0 leaves its value 0 and its bit out of the fields. Bin 7
    // adds 0x200 and a resolution adds 0x400, so 0x40000003 with both becomes 0x40000603. Of these
    // kinds only skDLabel expects orientation 1.
    struct Case { qint32 kind; qint32 bin; qint32 resolution; const char *title; int fields; qint16 source, quality, orientation; } cases[] = {
        {skDelivery, -1, 0, "標準納品書 - Nalo", 0x40000003, 0, 0, 2},
        {skDelivery, 7, 600, "標準納品書 - Nalo", 0x40000603, 7, 600, 2},
        {skDLabel, 7, 0, "標準荷札(D) - Nalo", 0x40000203, 7, 0, 1},
        {skDDUnity, -1, 300, "納品書&荷札 - Nalo", 0x40000403, 0, 300, 2},
        {skTest, -1, 0, "ﾌｫﾝﾄﾃｽﾄ - Nalo", 0x40000003, 0, 0, 2},
    };
    env->Printing()->setPaperSize(9);
    for (const Case &c : cases) {
        // Both bins get the same value, so a case need not say which of the two settings its kind
        // reads.
        env->Printing()->Delivery()->setPaperBin(c.bin);
        env->Printing()->Label()->setPaperBin(c.bin);
        env->Printing()->setResolution(c.resolution);
        port.log.clear();
        ASSERT_TRUE(printing->Print_Start(0, c.kind)) << c.title;
        EXPECT_EQ(port.log, QStringList{QStringLiteral("PrintStart(") + QString::fromUtf8(c.title) + u')'});
        const R &r = port.startRecord;
        EXPECT_EQ(r.DevFields, c.fields) << c.title;
        EXPECT_EQ(r.DevValues[R::DevDefaultSource], c.source) << c.title;
        EXPECT_EQ(r.DevValues[R::DevPrintQuality], c.quality) << c.title;
        EXPECT_EQ(r.DevValues[R::DevOrientation], c.orientation) << c.title;
        EXPECT_EQ(r.DevValues[R::DevPaperSize], 9);
        EXPECT_EQ(r.OutputKind, 1);
        EXPECT_EQ(r.ScalePercent, 100);
        EXPECT_EQ(r.formFile(), QStringLiteral("/prog/DUMMY.FED"));
        EXPECT_EQ(r.printerName().trimmed(), QString());   // the default printer
        EXPECT_EQ(printing->PageNo, 1);
        // Drops the job by hand instead of ending it: a PageNo of 0 is the state Print_End leaves,
        // and the next case starts from there.
        printing->PageNo = 0;
    }
    // Kind 9 without the label printer, or an unknown kind: no job, no box, nothing changed.
    port.log.clear();
    // A start that fails in the engine sets the position back to 0, so a 4 that survives shows
    // these kinds were turned away before anything was touched.
    printing->PagePosition = 4;
    EXPECT_FALSE(printing->Print_Start(0, skSATOLabel));
    EXPECT_FALSE(printing->Print_Start(0, 5));
    EXPECT_TRUE(port.log.isEmpty());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(printing->PagePosition, 4);
}

TEST_F(JobControl, startFailuresAreShownAndLeaveNoJob)
{
    port.failAt(QStringLiteral("PrintStart"), 1, -3);
    // Not 0 beforehand, so that the reset checked below can be seen.
    printing->PagePosition = 2;
    EXPECT_FALSE(printing->Print_Start(0, skDelivery));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("「標準納品書」\r\n\r\n印刷の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : -3)"));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 初期化..."));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbCritical);
    EXPECT_EQ(printing->PageNo, 0);
    EXPECT_EQ(printing->PagePosition, 0);
    EXPECT_EQ(nlPrinting::LastPrintStatus(), -3);

    // A form-file path beyond 127 bytes is refused as -2, without reaching the engine.
    dialogs.clear();
    port.log.clear();
    // The folder is 121 characters long and "/DUMMY.FED" adds 10, which makes 131 and passes the
    // limit of 127. The empty log shows that the -2 comes from job control and not from the port.
    printing->CurrentFolder = QStringLiteral("/") + QString(120, u'f');
    EXPECT_FALSE(printing->Print_Start(0, skDLabel));
    EXPECT_TRUE(port.log.isEmpty());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("「標準荷札(D)」\r\n\r\n印刷の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : -2)"));
}

TEST_F(JobControl, pageFailureCancelsTheJobAndSaysSo)
{
    // The page's error is told in both cases. Only when the cancel fails too is a second part with
    // the cancel's status added, still within the one box.
    struct Case { int cancelStatus; const char *text; } cases[] = {
        {0, "ｽﾌﾟｰﾙ 用ﾃﾞｨｽｸ 領域不足 (-5)"},
        {-5, "ｽﾌﾟｰﾙ 用ﾃﾞｨｽｸ 領域不足 (-5)\r\n\r\n(印刷中断も ｴﾗｰ 発生...)\r\n  - 印刷 ｴﾗｰ (-5)"},
    };
    for (const Case &c : cases) {
        // A new port for each case keeps the armed failures and the log apart. It is declared
        // before the scope that installs it, so it is destroyed after that scope has ended.
        RecordingPort local;
        ScopedDrawingPort scoped(&local);
        dialogs.clear();
        local.failAt(QStringLiteral("NewPage"), 1, -5);
        local.failAt(QStringLiteral("PrintCancel"), 1, c.cancelStatus);
        ASSERT_TRUE(printing->Print_Start(0, skDelivery));
        printing->PagePosition = 3;
        EXPECT_FALSE(printing->NewPage());
        EXPECT_EQ(local.log, (QStringList{QStringLiteral("PrintStart(標準納品書 - Nalo)"), QStringLiteral("NewPage"), QStringLiteral("PrintCancel")}));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("印刷処理 - 改頁..."));
        // The job is given up even when the cancel itself failed, as in the second case.
        EXPECT_EQ(printing->PageNo, 0);
        EXPECT_EQ(printing->PagePosition, 0);
    }
}

TEST_F(JobControl, endEjectsAPageInUseAndEndsNothingWithoutAJob)
{
    // Position 1 is a page with nothing on it yet, so PrintEnd alone is enough. At 2 the page is
    // in use and NewPage has to come first, or its content would not be ejected before the end.
    struct Case { qint32 position; QStringList calls; } cases[] = {
        {1, {QStringLiteral("PrintEnd")}},
        {2, {QStringLiteral("NewPage"), QStringLiteral("PrintEnd")}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(printing->Print_Start(0, skDelivery));
        port.log.clear();
        printing->PagePosition = c.position;
        EXPECT_EQ(printing->Print_End(), 0);
        EXPECT_EQ(port.log, c.calls);
        EXPECT_EQ(printing->PageNo, 0);
        EXPECT_EQ(printing->PagePosition, 0);
    }
    port.log.clear();
    EXPECT_EQ(printing->Print_End(), 0);
    EXPECT_TRUE(port.log.isEmpty());
    // Unlike Print_End, Print_Stop passes its cancel on to the engine even when no job is open.
    EXPECT_EQ(printing->Print_Stop(), 0);
    EXPECT_EQ(port.log, QStringList{QStringLiteral("PrintCancel")});
}

// Print_Stop answers the cancel's own status: the engine's, or its "other error" when the cancel
// raised, never the status an earlier call left behind.
TEST_F(JobControl, stopAnswersTheCancelsOwnStatus)
{
    struct RaisingCancel : RecordingPort {
        int PrintCancel() override
        {
            // The base call comes first so that the cancel is logged before the throw, and the
            // count of one below holds for this port too.
            RecordingPort::PrintCancel();
            throw NlError(5, QStringLiteral("JORVDRAW"), QStringLiteral("cancel failed"));
        }
    };
    const struct {
        const char *what;
        bool raises;
        int cancelStatus, expected;
    } cases[] = {
        {"cancelled", false, 0, 0},
        {"the engine refuses", false, -5, -5},
        {"the cancel raises", true, 0, -7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RaisingCancel raising;
        RecordingPort plain;
        RecordingPort &used = c.raises ? raising : plain;
        ScopedDrawingPort scoped(&used);
        used.failAt(QStringLiteral("PrintCancel"), 1, c.cancelStatus);
        ASSERT_TRUE(printing->Print_Start(0, skDelivery));
        // The start leaves 0 behind, so a -5 or -7 read after the stop can only come from the
        // cancel.
        ASSERT_EQ(nlPrinting::LastPrintStatus(), 0);
        EXPECT_EQ(printing->Print_Stop(), c.expected);
        EXPECT_EQ(nlPrinting::LastPrintStatus(), c.expected);
        EXPECT_EQ(used.calls(QStringLiteral("PrintCancel")).size(), 1);
        EXPECT_EQ(printing->PageNo, 0);
    }
}

TEST_F(JobControl, labelPrinterJobEndsTrueAsZero)
{
    auto log = installLabelPrinter();
    // With this set, skDLabel goes to the label printer as well, while skDelivery stays with the
    // drawing port.
    printing->SATOEnabled = true;
    // Slips still go to the page printer.
    ASSERT_TRUE(printing->Print_Start(0, skDelivery));
    EXPECT_TRUE(log->calls.isEmpty());
    EXPECT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(port.calls(QStringLiteral("PrintStart")).size(), 1);

    ASSERT_TRUE(printing->Print_Start(0, skDLabel));
    EXPECT_EQ(printing->PageNo, 1);
    EXPECT_EQ(printing->Print_End(), 0);
    // A stopped job is not handed over: released without its end, the label printer cancels it.
    ASSERT_TRUE(printing->Print_Start(0, skSATOLabel));
    EXPECT_EQ(printing->Print_Stop(), 0);
    // The first job gives a start and an end, the stopped one only a start.
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("PrintStart"), QStringLiteral("PrintEnd"), QStringLiteral("PrintStart")}));
    // A job the label printer does not take ends with -1.
    log->end = false;
    ASSERT_TRUE(printing->Print_Start(0, skSATOLabel));
    EXPECT_EQ(printing->Print_End(), -1);
    // Three calls so far, plus the start and the refused end of this job.
    EXPECT_EQ(log->calls.size(), 5);
    // Still the one start of the slip job: none of the label jobs reached the page printer.
    EXPECT_EQ(port.calls(QStringLiteral("PrintStart")).size(), 1);
    // Once the job is over, ending again does nothing.
    EXPECT_EQ(printing->Print_End(), 0);
    EXPECT_EQ(log->calls.size(), 5);

    // A label printer that does not start: the box names the label printer's job.
    log->start = false;
    EXPECT_FALSE(printing->Print_Start(0, skDLabel));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("「標準荷札(D) - ﾗﾍﾞﾙﾌﾟﾘﾝﾀ」\r\n\r\n印刷の開始処理で ｴﾗｰ が発生しました (ｴﾗｰ : -1)"));
    // None installed at all: the same.
    setLabelPrinterFactory({});
    EXPECT_FALSE(printing->Print_Start(0, skDLabel));
    // The boxes were not cleared in between, so this is the earlier one plus one more.
    EXPECT_EQ(dialogs.boxes().size(), 2u);
}

TEST_F(JobControl, testPageDrawsFourteenSizesOnTheOpenJob)
{
    ASSERT_TRUE(printing->Print_Start(0, skDelivery));
    port.log.clear();
    EXPECT_TRUE(printing->Print_Test(0, QStringLiteral("あA")));
    // Fourteen texts and the closing NewPage. Entries 0 and 13 are the first and last size, 8 at
    // 700 and 36 at 13700.
    ASSERT_EQ(port.log.size(), 15);
    EXPECT_EQ(port.log[0], QStringLiteral("PrintText(100, 700, 2000, 1, 1, 8 あA, 8, 0)"));
    EXPECT_EQ(port.log[13], QStringLiteral("PrintText(100, 13700, 2000, 1, 1, 36 あA, 36, 0)"));
    EXPECT_EQ(port.log[14], QStringLiteral("NewPage"));
    // Print_Start set the number to 1, and the NewPage at the end of the test page moved it on.
    // The job stays open.
    EXPECT_EQ(printing->PageNo, 2);
}
