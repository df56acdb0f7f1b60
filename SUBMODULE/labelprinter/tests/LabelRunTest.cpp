// The printing library's label pages printing on the label printer through the installed add-in.
#include "SUBMODULE/printing/jobs/tests/RecordingPort.h"
#include "SUBMODULE/labelprinter/LabelPrinterJob.h"
#include "SUBMODULE/labelprinter/clsSATO.h"
#include "SUBMODULE/labelprinter/frmComm.h"
#include "SUBMODULE/labelprinter/frmSetting.h"
#include "SUBMODULE/printing/jobs/LabelPrinterPort.h"
#include "platform/printers/CupsPrinters.h"
#include "testing/CupsScheduler.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>
#include <functional>

namespace {

class SatoLabelRun : public PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        QFile ini(settingsDir.file(QStringLiteral("SatoBPR.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Sato]\r\nPrDriver=sato-test\r\n[Label]\r\nSpeed=3\r\n");
        ini.close();
        Jorv_Sato::installLabelPrinter(ini.fileName());
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &) { ADD_FAILURE() << "settings dialog shown"; };
        printing->SATOEnabled = true;
    }
    void TearDown() override
    {
        Jorv_Printing::setLabelPrinterFactory({});
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &w) { w.exec(); };
        Jorv_Sato::discardProgressWindow();
        PagesFixture::TearDown();
    }
    // A row whose delivery key number is "KEY-<n>".
    qint32 packedRow(int n, int delivered, int perPackage)
    {
        const qint32 c = addCustomer(QStringLiteral("S%1").arg(n));
        return addDelivery(c, {{"F00036", delivered}, {"QuantityType", 2}, {"Quantity", perPackage},
                               {"F00159", QStringLiteral("KEY-%1").arg(n)}});
    }

    // An office printer (the default) and the label printer, in place of the fixture's one printer.
    static std::shared_ptr<printers::FakePrinterSystem> withLabelPrinter()
    {
        auto sys = onePrinter();
        sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("SATO-TEST")));
        return sys;
    }

    nalotest::TempDir settingsDir;
    std::shared_ptr<printers::FakePrinterSystem> labelPrinters = withLabelPrinter();
    printers::ScopedPrinterSystem labelPrinterSet{labelPrinters};
};

}  // namespace

TEST_F(SatoLabelRun, onePackageOneLabelInOneRawJobWithHistoryOfForm4)
{
    const qint32 first = packedRow(1, 25, 10);
    const qint32 second = packedRow(2, 4, 2);
    Jorv_Printing::nlDeliveryData a, b;
    ASSERT_TRUE(load(first, a));
    ASSERT_TRUE(load(second, b));
    ASSERT_TRUE(printing->Print_DLabel(0, a));
    ASSERT_TRUE(printing->Print_DLabel(0, b));
    printing->Print_End();

    ASSERT_EQ(labelPrinters->rawJobs.size(), 1u);
    const auto &job = labelPrinters->rawJobs[0];
    EXPECT_EQ(job.printer, QStringLiteral("SATO-TEST"));
    EXPECT_EQ(job.docName, QStringLiteral("標準荷札 (Dﾗﾍﾞﾙ)"));
    EXPECT_TRUE(job.ended);
    const QByteArray start("\x02\x1b" "A\x1b*X\x1bZ\x03\x02\x1b" "A\x1b" "CS3\x1b#E1\x1b" "A3V1H1\x1bZ\x03");
    ASSERT_TRUE(job.bytes.startsWith(start));
    // Five labels, each one block from STX ESC A to ESC Z ETX, numbered within its row.
    const QList<QByteArray> blocks = job.bytes.mid(start.size()).split('\x03');
    ASSERT_EQ(blocks.size(), 6);
    EXPECT_TRUE(blocks[5].isEmpty());
    const char *packages[] = {" 1 / 3", " 2 / 3", " 3 / 3", " 1 / 2", " 2 / 2"};
    const char *quantities[] = {"10 / 25", "10 / 25", "5 / 25", "2 / 4", "2 / 4"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(blocks[i].startsWith("\x02\x1b" "A\x1bV0010")) << i;
        EXPECT_TRUE(blocks[i].endsWith("\x1bQ1\x1bZ")) << i;
        EXPECT_TRUE(blocks[i].contains(QByteArray("\x1bV0515\x1bH0950\x1bP00\x1bL0102\x1bX22,") + packages[i])) << i;
        EXPECT_TRUE(blocks[i].contains(QByteArray(quantities[i]) + "\x1bV0515")) << i;
        EXPECT_TRUE(blocks[i].contains(QByteArray("\x1bV0180\x1bH0090\x1bP01\x1bL0102\x1bX22,") + (i < 3 ? "KEY-1" : "KEY-2")))
            << i;
    }
    EXPECT_EQ(historyRows(first, 4), 1);
    EXPECT_EQ(historyRows(second, 4), 1);
    EXPECT_EQ(historyRows(first, 2), 0);
    EXPECT_TRUE(port.log.isEmpty());   // nothing drawn on a page printer
    EXPECT_TRUE(dialogs.boxes().empty());
}

// A clerk who may not write the settings file picks another label printer and three copies: the box
// says they stay in force until the program ends, and so they do: the next label run prints with
// them, while the file keeps the administrator's.
TEST_F(SatoLabelRun, aClerksSettingsThatTheFileWouldNotTakeAreTheNextRunsSettings)
{
    labelPrinters->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("SATO-OTHER")));
    // A lock beside the file that is a folder: the file reads, but no account can write it.
    ASSERT_TRUE(QDir(settingsDir.path()).mkdir(QStringLiteral("SatoBPR.ini.lock")));
    const QString path = settingsDir.file(QStringLiteral("SatoBPR.ini"));
    QFile ini(path);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray administrators = ini.readAll();
    ini.close();
    {
        // As the program's settings command does.
        Jorv_Sato::clsSATO sato(Jorv_Sato::clsSATO::Creation::Quiet, path);
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &w) {
            w.show();
            w.cobPrinters->setCurrentIndex(w.cobPrinters->findText(QStringLiteral("SATO-OTHER")));
            w.txtCopy->setText(QStringLiteral("3"));
            w.cmdAction[0]->click();
        };
        sato.ShowSetting();
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &) { ADD_FAILURE() << "settings dialog shown"; };
    }
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes()[0].text.endsWith(QStringLiteral("設定は、このﾌﾟﾛｸﾞﾗﾑ の終了まで有効です")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), administrators);
    ini.close();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Jorv_Printing::nlDeliveryData row;
        ASSERT_TRUE(load(packedRow(run, 4, 4), row));
        ASSERT_TRUE(printing->Print_DLabel(0, row));
        printing->Print_End();
        ASSERT_EQ(labelPrinters->rawJobs.size(), size_t(run));
        const auto &job = labelPrinters->rawJobs.back();
        EXPECT_EQ(job.printer, QStringLiteral("SATO-OTHER"));
        EXPECT_TRUE(job.bytes.contains("\x1bQ3\x1bZ"));
        EXPECT_FALSE(job.bytes.contains("\x1bQ1\x1bZ"));
        EXPECT_TRUE(job.bytes.contains("\x1b" "CS3"));   // the speed the clerk left as shown
    }
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

// The same labels on a raw queue of a private CUPS scheduler reach its device byte for byte as one
// job at the end; a queue that refuses jobs fails the end, and the refused job leaves no history.
TEST_F(SatoLabelRun, onACupsQueueTheLabelsArriveWholeAndARefusingQueueFailsTheEnd)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const QString queue = cups->addQueue(QStringLiteral("SATO-CUPS"));
    ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
    const qint32 first = packedRow(1, 25, 10);
    const qint32 second = packedRow(2, 4, 2);
    auto printBoth = [&] {
        Jorv_Printing::nlDeliveryData a, b;
        EXPECT_TRUE(load(first, a) && load(second, b));
        EXPECT_TRUE(printing->Print_DLabel(0, a));
        EXPECT_TRUE(printing->Print_DLabel(0, b));
        return printing->Print_End();
    };
    // The stream the label printer is given, as the fake printer records it.
    ASSERT_EQ(printBoth(), 0);
    ASSERT_EQ(labelPrinters->rawJobs.size(), 1u);
    const QByteArray expected = labelPrinters->rawJobs[0].bytes;
    const qint32 history = value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt();

    QFile ini(settingsDir.file(QStringLiteral("SatoBPR.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Sato]\r\nPrDriver=SATO-CUPS\r\n[Label]\r\nSpeed=3\r\n");
    ini.close();
    printers::ScopedPrinterSystem onCups(std::make_shared<printers::CupsPrinterSystem>());
    EXPECT_EQ(cups->jobCount(queue), 0);
    ASSERT_EQ(printBoth(), 0);
    ASSERT_TRUE(cups->waitUntilPrinted(queue));
    const QStringList printed = cups->printedFiles(queue);
    ASSERT_EQ(printed.size(), 1);
    QFile out(printed[0]);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), expected);
    const qint32 afterCups = value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt();
    EXPECT_EQ(afterCups, 2 * history);

    ASSERT_TRUE(cups->reject(queue)) << cups->error().toStdString();
    EXPECT_EQ(printBoth(), -1);
    EXPECT_EQ(cups->jobCount(queue), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(), afterCups);
}

// A row stored with control characters in its texts (as another program or an earlier take-in may
// have stored it) gives a job of exactly the commands the label makes: the job, read command by
// command, is that of the same row with blanks in their places, with one copy command per label.
TEST_F(SatoLabelRun, controlCharactersOfARowNeverBecomeCommands)
{
    const auto esc = [](const char *notation) {
        QString t = QString::fromLatin1(notation);
        t.replace(QStringLiteral("<ESC>"), QString(QChar(27)));
        t.replace(QStringLiteral("<STX>"), QString(QChar(2)));
        t.replace(QStringLiteral("<ETX>"), QString(QChar(3)));
        t.replace(QStringLiteral("<NUL>"), QString(QChar(0)));
        t.replace(QStringLiteral("<DEL>"), QString(QChar(0x7F)));
        return t;
    };
    const std::pair<const char *, const char *> texts[] = {
        {"F00022", "NAME<ESC>Q999<ESC>Z<ETX>"},
        {"F00159", "KEY1<ESC>&<ESC>Z<ETX>"},
        {"F00024", "ART<STX><ESC>A<ESC>*"},
        {"F00164", "MY<NUL><ESC>Q5<NUL>"},
        {"F00012", "P<DEL><NUL>"},
        {"F00161", "C<ETX>9"},
    };
    QVariantMap hostile{{"F00036", 5}, {"QuantityType", 1}}, blanks = hostile;
    for (const auto &[column, notation] : texts) {
        const QString text = esc(notation);
        hostile.insert(QString::fromLatin1(column), text);
        QString plain = text;
        for (QChar &c : plain)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
        blanks.insert(QString::fromLatin1(column), plain);
    }
    const qint32 c = addCustomer(QStringLiteral("S1"));
    const qint32 bad = addDelivery(c, hostile), plain = addDelivery(c, blanks);
    ASSERT_EQ(value(QStringLiteral("SELECT F00164 FROM T_Delivery WHERE IDData = ?"), {bad}).toString(), esc("MY<NUL><ESC>Q5<NUL>"));
    for (qint32 id : {bad, plain}) {
        QStringList selection{QString::number(id) + QStringLiteral("Key")};
        ASSERT_TRUE(printing->Print_AllDLabel(0, 0, selection)) << id;
    }
    ASSERT_EQ(labelPrinters->rawJobs.size(), 2u);

    // The job's commands: each begins at STX, ETX or ESC and runs to the next of them.
    const auto commands = [](const QByteArray &bytes) {
        QList<QByteArray> out;
        for (char b : bytes) {
            if (b == '\x02' || b == '\x03' || b == '\x1b' || out.isEmpty())
                out.append(QByteArray());
            out.last().append(b);
        }
        return out;
    };
    const QList<QByteArray> job = commands(labelPrinters->rawJobs[0].bytes);
    // Command for command the same, carrying the same words: where a control character ended a
    // text, its blank stays, where the blanks row's own trailing blank was trimmed before the label
    // was made; so runs of blanks count as one and blanks at a command's end as none.
    const auto words = [](QList<QByteArray> list) {
        for (QByteArray &command : list) {
            while (command.contains("  "))
                command.replace("  ", " ");
            while (command.endsWith(' '))
                command.chop(1);
        }
        return list;
    };
    EXPECT_EQ(words(job), words(commands(labelPrinters->rawJobs[1].bytes)));
    // No command carries a control byte in its data.
    for (const QByteArray &command : job)
        for (qsizetype i = 1; i < command.size(); ++i)
            EXPECT_FALSE(quint8(command[i]) < 0x20 || quint8(command[i]) == 0x7F) << command.toHex(' ').toStdString();
    // Two start blocks and one label: three STX, three ETX, and the label's one copy command.
    EXPECT_EQ(std::count_if(job.begin(), job.end(), [](const QByteArray &x) { return x.startsWith('\x02'); }), 3);
    EXPECT_EQ(std::count_if(job.begin(), job.end(), [](const QByteArray &x) { return x.startsWith('\x03'); }), 3);
    EXPECT_EQ(std::count_if(job.begin(), job.end(), [](const QByteArray &x) { return x.startsWith("\x1bQ"); }), 1);
    EXPECT_TRUE(job.contains(QByteArray("\x1bQ1")));
    // The texts are on the label, their control characters as blanks.
    const auto printed = [&job](const char *text) {
        return std::any_of(job.begin(), job.end(), [&](const QByteArray &x) { return x.startsWith(QByteArray("\x1bX22,") + text); });
    };
    EXPECT_TRUE(printed("NAME Q999 Z"));
    EXPECT_TRUE(printed("KEY1 & Z"));
    EXPECT_TRUE(printed("MY  Q5"));
    EXPECT_EQ(historyRows(bad, 4), 1);
}

// A label run on a CUPS queue whose print server is killed, hangs and is killed and started
// again, or loses the job, at every request of the raw job's hand-over: the labels' history is
// written exactly where the end succeeds, and only for a job the server holds whole; a failed end
// records nothing. Each disturbance, and each share of its requests, is a test of its own (the
// shares run side by side).
struct LabelRunPointsShare {
    const char *name;
    nalotest::CupsScheduler::DisturbanceAt action;
    int slice;
    int slices;
};

void PrintTo(const LabelRunPointsShare &share, std::ostream *os) { *os << share.name; }

class SatoLabelRunPoints : public SatoLabelRun, public ::testing::WithParamInterface<LabelRunPointsShare> {};

TEST_P(SatoLabelRunPoints, aLabelRunOnACupsQueueIsRecordedOnlyWhereTheServerHoldsTheJobWhole)
{
    NALOTEST_CUPS_SCHEDULER(cups);
    const LabelRunPointsShare &share = GetParam();
    const qint32 first = packedRow(1, 25, 10);
    const qint32 second = packedRow(2, 4, 2);
    printers::ScopedPrinterSystem onCups(std::make_shared<printers::CupsPrinterSystem>());
    int step = 0, at = 0, n = 0;
    std::function<void()> act;
    printers::detail::setHandOverObserver([&] {
        if (++step == at && act)
            act();
    });
    const auto unobserve = qScopeGuard([] { printers::detail::setHandOverObserver({}); });
    const auto history = [&] { return value(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog")).toInt(); };
    // Both rows' labels on a queue of its own; the end's status and the queue.
    const auto printBoth = [&] {
        const QString queue = cups->addQueue(QStringLiteral("SATO-POINT-%1").arg(++n));
        EXPECT_FALSE(queue.isEmpty()) << cups->error().toStdString();
        QFile ini(settingsDir.file(QStringLiteral("SatoBPR.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Sato]\r\nPrDriver=" + queue.toUtf8() + "\r\n[Label]\r\nSpeed=3\r\n");
        ini.close();
        Jorv_Printing::nlDeliveryData a, b;
        EXPECT_TRUE(load(first, a) && load(second, b));
        EXPECT_TRUE(printing->Print_DLabel(0, a));
        EXPECT_TRUE(printing->Print_DLabel(0, b));
        step = 0;
        return std::make_pair(queue, printing->Print_End());
    };
    at = 0;
    const auto [cleanQueue, cleanStatus] = printBoth();
    ASSERT_EQ(cleanStatus, 0);
    const int steps = step;
    ASSERT_GE(steps, 7);
    const int perRun = history();
    ASSERT_GT(perRun, 0);
    for (at = 1; at <= steps; ++at) {
        if (at % share.slices != share.slice)
            continue;
        SCOPED_TRACE(std::string(share.action.what) + " at request " + std::to_string(at) + " of " + std::to_string(steps));
        const QString next = QStringLiteral("SATO-POINT-%1").arg(n + 1);
        act = [&] { EXPECT_TRUE(cups->disturb(share.action.kind, next)) << cups->error().toStdString(); };
        const int before = history();
        const auto [queue, status] = printBoth();
        act = nullptr;
        EXPECT_TRUE(cups->settle());
        ASSERT_TRUE(cups->resume()) << cups->error().toStdString();
        ASSERT_EQ(queue, next);
        if (status == 0) {
            EXPECT_EQ(cups->jobsHeldWhole(queue), 1) << "recorded for a job the server does not hold whole";
            EXPECT_EQ(history(), before + perRun);
        } else {
            EXPECT_EQ(history(), before);
            const QString failure = printers::lastJobFailure();
            ASSERT_TRUE(failure.startsWith(queue + QStringLiteral("\r\n"))) << failure.toStdString();
            EXPECT_TRUE(nalotest::inClerksWords(failure.mid(queue.size() + 2))) << failure.toStdString();
        }
    }
}

std::vector<LabelRunPointsShare> labelRunPointsShares()
{
    using D = nalotest::CupsScheduler::Disturbance;
    const LabelRunPointsShare sets[] = {
        {"ServerKilled", {"server killed", D::Killed}, 0, 1},
        {"ServerHangsThenRestarts", {"server hangs, then is killed and started again", D::HangThenRestart}, 0, 2},
        {"JobLost", {"job lost", D::JobLost}, 0, 1},
    };
    std::vector<LabelRunPointsShare> shares;
    for (const LabelRunPointsShare &set : sets)
        for (int slice = 0; slice < set.slices; ++slice)
            shares.push_back({set.name, set.action, slice, set.slices});
    return shares;
}

INSTANTIATE_TEST_SUITE_P(SatoLabelRun, SatoLabelRunPoints, ::testing::ValuesIn(labelRunPointsShares()),
                         [](const ::testing::TestParamInfo<LabelRunPointsShare> &info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.param.slice + 1) + "of" +
                                    std::to_string(info.param.slices);
                         });
