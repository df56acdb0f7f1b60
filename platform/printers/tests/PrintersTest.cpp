#include "platform/printers/CupsPrinters.h"
#include "platform/printers/FakePrinters.h"
#include "platform/printers/Printers.h"
#include "common/NlError.h"
#include "platform/files/SafeFile.h"
#include "platform/registry/modRegistry.h"
#include "testing/CupsScheduler.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

using namespace printers;

namespace {

std::shared_ptr<FakePrinterSystem> twoPrinters()
{
    auto fake = std::make_shared<FakePrinterSystem>();
    fake->printerList.push_back(FakePrinterSystem::standardPrinter(QStringLiteral("Office"), QStringLiteral("ipp://office/")));
    auto laser = FakePrinterSystem::standardPrinter(QStringLiteral("Laser"), QStringLiteral("usb://laser"));
    laser.defaults = DeviceDefaults{paper::B4, bin::Manual, 300};
    fake->printerList.push_back(laser);
    return fake;
}

}  // namespace

using nalotest::errorNumberOf;

TEST(PrintersTable, cupsMediaNamesAndSizesMapToWindowsNumbers)
{
    struct Row { const char *media; qint32 w, h; qint16 expected; };
    const Row rows[] = {
        {"iso_a4_210x297mm", 0, 0, paper::A4},
        {"A4", 0, 0, paper::A4},
        {"iso_a3_297x420mm", 0, 0, paper::A3},
        {"jis_b4_257x364mm", 0, 0, paper::B4},
        {"B5", 0, 0, paper::B5},
        {"na_letter_8.5x11in", 0, 0, paper::Letter},
        {"jpn_hagaki_100x148mm", 0, 0, paper::JapanesePostcard},
        // unknown names fall back to the size, portrait or landscape, within 1 mm
        {"custom_a4ish", 21050, 29650, paper::A4},
        {"whatever", 36400, 25700, paper::B4},
        {"odd", 12345, 23456, 0},
    };
    for (const auto &r : rows) {
        const PaperEntry *p = paperByMediaName(QString::fromLatin1(r.media));
        if (!p && r.w)
            p = paperBySize(r.w, r.h);
        EXPECT_EQ(p ? p->number : 0, r.expected) << r.media;
    }
    // the portrait size kept in the table is in tenths of a millimetre
    ASSERT_NE(paperByNumber(paper::A4), nullptr);
    EXPECT_EQ(paperByNumber(paper::A4)->width, 2100);
    EXPECT_EQ(paperByNumber(paper::A4)->height, 2970);
}

TEST(PrintersTable, sourcesMapToWindowsBinNumbers)
{
    struct Row { const char *source; qint16 expected; };
    const Row rows[] = {
        {"auto", bin::Auto}, {"manual", bin::Manual}, {"top", bin::Upper}, {"bottom", bin::Lower},
        {"main", bin::OnlyOne}, {"by-pass-tray", bin::Manual}, {"large-capacity", bin::LargeCapacity},
        {"Lower", bin::Lower},                 // PPD InputSlot name
        {"tray-3", qint16(bin::User + 3)}, {"Tray2", qint16(bin::User + 2)},
        {"no-such-source", 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(binNumberOf(QString::fromLatin1(r.source)), r.expected) << r.source;
    EXPECT_EQ(qualityOfIpp(3), quality::Draft);
    EXPECT_EQ(qualityOfIpp(4), quality::Medium);
    EXPECT_EQ(qualityOfIpp(5), quality::High);
}

TEST(PrintersDefault, noPrinterAtAllFailsWith484)
{
    nalotest::TempRegistry reg;
    ScopedPrinterSystem scope(std::make_shared<FakePrinterSystem>());
    EXPECT_EQ(errorNumberOf([] { defaultPrinterName(); }), PrinterError);
    EXPECT_EQ(errorNumberOf([] { defaultPrinterSettings(); }), PrinterError);
    EXPECT_TRUE(installedPrinters().empty());
}

TEST(PrintersDefault, startsFromThePlatformDefaultThenFollowsTheUsersChoice)
{
    nalotest::TempRegistry reg;
    auto fake = twoPrinters();
    ScopedPrinterSystem scope(fake);

    // nothing chosen and no platform default: the first printer listed
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Office"));
    fake->platformDefault = QStringLiteral("Laser");
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Laser"));
    EXPECT_EQ(defaultPrinterSettings().paperSize, paper::B4);
    EXPECT_EQ(defaultPrinterSettings().paperBin, bin::Manual);
    EXPECT_EQ(defaultPrinterSettings().printQuality, 300);

    // the user's choice, kept as WIN.INI kept it, wins over the platform's default
    ASSERT_TRUE(WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                   QStringLiteral("Office,winspool,ipp://office/")));
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Office"));
    EXPECT_EQ(defaultPrinter().port, QStringLiteral("ipp://office/"));

    // a choice whose printer has gone stays the choice, and no other printer stands in for it:
    // asking the printer itself tells its name and why it cannot be used
    ASSERT_TRUE(WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("Gone,winspool,x")));
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Gone"));
    const auto refusal = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const NlError &e) {
            return QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
        }
        return QString();
    };
    const QString gone = QStringLiteral("プリンタ エラーです。\r\nGone\r\nﾌﾟﾘﾝﾀが登録されていません (482)");
    EXPECT_EQ(refusal([] { defaultPrinter(); }), gone);
    EXPECT_EQ(refusal([] { defaultPrinterSettings(); }), gone);
    EXPECT_EQ(refusal([] { checkPrinter(QStringLiteral("Gone")); }), gone);
    EXPECT_EQ(lastJobFailure(), QStringLiteral("Gone\r\nﾌﾟﾘﾝﾀが登録されていません"));

    // the spooler's way: only an installed printer can be made the default
    EXPECT_FALSE(setDefaultPrinterAttribute(QStringLiteral("Gone")));
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Gone"));
    EXPECT_TRUE(setDefaultPrinterAttribute(QStringLiteral("Office")));
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Office"));

    // a print server that does not answer: the choice stands and is told as out of reach; without
    // a choice its default is unknown, and the first printer listed is not taken for it
    fake->answers = false;
    fake->platformDefault.clear();
    fake->printerList.clear();
    fake->printerList.push_back(FakePrinterSystem::standardPrinter(QStringLiteral("PDF")));
    EXPECT_EQ(defaultPrinterName(), QStringLiteral("Office"));
    EXPECT_EQ(refusal([] { defaultPrinter(); }),
              QStringLiteral("プリンタ エラーです。\r\nOffice\r\nﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません (482)"));
    ASSERT_TRUE(WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QString()));
    EXPECT_EQ(refusal([] { defaultPrinterName(); }), QStringLiteral("プリンタ エラーです。\r\nﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません (482)"));
}

// A clerk's printout goes to the default printer the clerk chose, or before any choice to the
// scheduler's default, and to no other printer: a chosen printer that is gone is refused with its
// name and the reason, and so is a machine whose scheduler cannot be reached.
TEST(PrintersDefault, aPrintoutGoesToTheClerksDefaultPrinterOrIsRefused)
{
    const QString changed = QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています");
    const QString fault = QStringLiteral("プリンタ エラーです。");
    const QString gone = QStringLiteral("プリンタ エラーです。\r\nGone\r\nﾌﾟﾘﾝﾀが登録されていません");
    const struct {
        const char *what;
        bool printers;
        const char *platformDefault;
        const char *device;   // "windows"/"device"; empty: never chosen
        QString printer;      // the printer taken, or empty when refused
        qint32 error;
        QString text;
        const char *startedWith = "";   // "Printing"/"DefPrinter": the default when the program started
        const char *slips = "";         // "Printing"/"Printer": chosen in the program's printer settings
    } cases[] = {
        {"the clerk's choice", true, "Laser", "Office,winspool,ipp://office/", QStringLiteral("Office"), 0, {}},
        {"no choice: the scheduler's default", true, "Laser", "", QStringLiteral("Laser"), 0, {}},
        {"the chosen printer is gone", true, "Laser", "Gone,winspool,x", {}, PrinterFault, gone},
        {"no choice and no default", true, "", "", {}, PrinterFault, fault},
        {"no printer at all", false, "", "Office,winspool,ipp://office/", {}, PrinterError, printerErrorText()},
        {"the default the program started with", true, "Laser", "", QStringLiteral("Laser"), 0, {}, "Laser"},
        {"the scheduler's default changed since the start", true, "Office", "", {}, PrinterFault, changed, "Laser"},
        {"the slips' printer is the default", true, "Laser", "Office,winspool,ipp://office/", QStringLiteral("Office"), 0,
         {}, "Laser", "Office"},
        {"the slips' printer is not the default", true, "Laser", "Office,winspool,ipp://office/", {}, PrinterFault,
         changed, "Office", "Laser"},
        // No default anywhere: the printer the settings name stands for it, and only one that is there.
        {"no default: the slips' printer", true, "", "", QStringLiteral("Office"), 0, {}, "Laser", "Office"},
        {"no default: the printer the program started with", true, "", "", QStringLiteral("Laser"), 0, {}, "Laser"},
        {"no default: the slips' printer is gone", true, "", "", {}, PrinterFault, gone, "", "Gone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nalotest::TempRegistry reg;
        auto fake = c.printers ? twoPrinters() : std::make_shared<FakePrinterSystem>();
        fake->platformDefault = QString::fromLatin1(c.platformDefault);
        ScopedPrinterSystem scope(fake);
        if (*c.device) {
            ASSERT_TRUE(WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QString::fromLatin1(c.device)));
        }
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"),
                                                      QString::fromLatin1(c.startedWith)));
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("Printer"),
                                                      QString::fromLatin1(c.slips)));
        try {
            EXPECT_EQ(printoutPrinterName(), c.printer);
            EXPECT_EQ(c.error, 0);
        } catch (const NlError &e) {
            EXPECT_EQ(e.number(), c.error);
            EXPECT_EQ(e.description(), c.text);
            EXPECT_EQ(e.source(), QStringLiteral("Printer"));
        }
    }

    // A scheduler that cannot be reached lists only the built-in "PDF": the chosen queue is gone,
    // and without a choice there is no default but the one the program started with. The "PDF"
    // printer itself, when chosen, stays.
    EXPECT_TRUE(nalotest::inOtherProcess([] {
        nalotest::TempRegistry reg;
        nalotest::TempDir dir;
        cupsSetServer(dir.file(QStringLiteral("no-scheduler.sock")).toLocal8Bit().constData());
        ScopedPrinterSystem scope(std::make_shared<CupsPrinterSystem>());
        const auto refusal = [] {
            try {
                printoutPrinterName();
            } catch (const NlError &e) {
                return QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
            }
            return QString();
        };
        if (refusal() != QStringLiteral("プリンタ エラーです。\r\nﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません (482)"))
            throw std::runtime_error("no choice");
        // The program started with "PDF" as its default: with no other default, that is the one.
        modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"), QStringLiteral("PDF"));
        if (refusal() != QString() || printoutPrinterName() != QStringLiteral("PDF"))
            throw std::runtime_error("the printer the program started with");
        WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("Office,winspool,ipp://office/"));
        if (refusal() != QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています (482)"))
            throw std::runtime_error("a gone choice");
        WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("PDF,winspool,PDF"));
        if (printoutPrinterName() != QStringLiteral("PDF"))
            throw std::runtime_error("the PDF printer");
        // The queue of the settings, chosen as the default: its server's silence is told.
        modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("Printer"), QStringLiteral("Office"));
        WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("Office,winspool,ipp://office/"));
        if (refusal() != QStringLiteral("プリンタ エラーです。\r\nOffice\r\nﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません (482)"))
            throw std::runtime_error("a silent server");
    }));
}

TEST(PrintersProfile, devicesSectionListsInstalledPrintersAndIsNotWritable)
{
    nalotest::TempRegistry reg;
    ScopedPrinterSystem scope(twoPrinters());
    EXPECT_EQ(GetProfileString(QStringLiteral("devices"), QStringLiteral("Laser"), QStringLiteral(",,,")),
              QStringLiteral("winspool,usb://laser"));
    EXPECT_EQ(GetProfileString(QStringLiteral("devices"), QStringLiteral("laser"), QStringLiteral(",,,")),
              QStringLiteral(",,,"));
    EXPECT_FALSE(WriteProfileString(QStringLiteral("devices"), QStringLiteral("X"), QStringLiteral("winspool,y")));
    EXPECT_EQ(GetProfileString(QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST(PrintersCups, theQueuesAreListedWithPdfLastAndTheirCapabilitiesInWindowsNumbers)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    ASSERT_TRUE(setPdfFolder(dir.path()));
    NALOTEST_CUPS_SCHEDULER(cups);
    ASSERT_FALSE(cups->addQueue(QStringLiteral("Office-Raw")).isEmpty()) << cups->error().toStdString();
    ASSERT_FALSE(cups->addQueue(QStringLiteral("Office-Page"), QStringLiteral("page-printer.ppd")).isEmpty())
        << cups->error().toStdString();
    ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Office-Page")}));

    CupsPrinterSystem cupsSystem;
    const auto list = cupsSystem.printers();
    QStringList listed;
    for (const auto &p : list)
        listed << p.name;
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Office-Page"), QStringLiteral("Office-Raw"), QStringLiteral("PDF")}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].port, QStringLiteral("testfile:") + cups->outputFolder(QStringLiteral("Office-Raw")));
    EXPECT_EQ(list.back().port, dir.path());
    EXPECT_EQ(cupsSystem.systemDefault(), QStringLiteral("Office-Page"));
    EXPECT_FALSE(cupsSystem.capabilities(QStringLiteral("PDF")).papers.empty());

    const DeviceCaps caps = cupsSystem.capabilities(QStringLiteral("Office-Page"));
    std::vector<qint16> papers = caps.papers;   // in the queue's order
    std::sort(papers.begin(), papers.end());
    EXPECT_EQ(papers, (std::vector<qint16>{paper::A4, paper::B5}));
    EXPECT_EQ(caps.bins, (std::vector<qint16>{bin::Auto, bin::Manual}));
    EXPECT_EQ(caps.resolutions, (std::vector<std::pair<qint32, qint32>>{{600, 600}, {300, 300}}));
    const auto defaults = cupsSystem.defaults(QStringLiteral("Office-Page"));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->paperBin, bin::Auto);
    EXPECT_EQ(defaults->printQuality, 600);
    EXPECT_FALSE(cupsSystem.defaults(QStringLiteral("No-Such-Queue")));
}

// A queue's current paper is the one it names as its default (from its PPD's default page size),
// whatever paper the library would guess, unless the user's own options name another (as "media",
// else as the PPD's "PageSize", the order CUPS reads them in; "media" by CUPS's name or the PPD's);
// a paper the table lacks is numbered
// by its place in the queue's list. The default printer's settings show it with the queue's bin and
// quality.
TEST(PrintersCups, aQueuesCurrentPaperIsTheDefaultItNames)
{
    nalotest::TempRegistry reg;
    NALOTEST_CUPS_SCHEDULER(cups);
    const struct {
        const char *queue;
        const char *ppd;
        const char *queueDefault;   // lpadmin -o: the queue's own default set by its administrator
        const char *userOptions;    // the user's lpoptions for the queue
        qint32 paper;
        qint32 quality = 600;
    } cases[] = {
        {"Paper-A4", "page-printer.ppd", "", "", paper::A4},
        {"Paper-B5", "page-printer-b5.ppd", "", "", paper::B5},
        {"Paper-Letter", "page-printer-letter.ppd", "", "", paper::Letter},
        {"Paper-Set-A4", "page-printer-letter.ppd", "PageSize=A4", "", paper::A4},
        {"Paper-User-Letter", "page-printer-letter.ppd", "PageSize=A4", "PageSize=Letter", paper::Letter},
        {"Paper-User-Media", "page-printer-letter.ppd", "PageSize=A4", "PageSize=Letter media=jis_b5_182x257mm", paper::B5},
        // 50x30 and 60x40 mm labels, neither in the table: the default is the second of the list.
        {"Label-60x40", "label-printer.ppd", "", "", paper::User + 2, 300},
        {"Label-User-50x30", "label-printer.ppd", "", "PageSize=w142h85", paper::User + 1, 300},
        // "media" in the PPD's own names, as CUPS takes it: the queue's and the user's.
        {"Label-Media-50x30", "label-printer.ppd", "media=w142h85", "", paper::User + 1, 300},
        {"Label-User-Media-50x30", "label-printer.ppd", "", "media=w142h85", paper::User + 1, 300},
        {"Label-User-Media-60x40", "label-printer.ppd", "media=w142h85", "media=w170h113", paper::User + 2, 300},
    };
    ScopedPrinterSystem scope(std::make_shared<CupsPrinterSystem>());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = cups->addQueue(QString::fromLatin1(c.queue), QString::fromLatin1(c.ppd));
        ASSERT_FALSE(queue.isEmpty()) << cups->error().toStdString();
        if (*c.queueDefault) {
            ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"),
                                    {QStringLiteral("-p"), queue, QStringLiteral("-o"), QString::fromLatin1(c.queueDefault)}))
                << cups->error().toStdString();
        }
        ASSERT_TRUE(cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue}));
        // As lpoptions writes the options of the default printer.
        const QByteArray lpoptions = *c.userOptions ? QByteArray("Default ") + c.queue + ' ' + c.userOptions + '\n' : QByteArray();
        ASSERT_TRUE(cups->withUserOptions(lpoptions, [&] {
            const auto defaults = system().defaults(queue);
            ASSERT_TRUE(defaults);
            EXPECT_EQ(defaults->paperSize, c.paper) << c.queue;   // (the trace stays on the test's thread)
            EXPECT_EQ(defaultPrinterName(), queue);
            const DeviceDefaults current = defaultPrinterSettings();
            EXPECT_EQ(current.paperSize, c.paper);
            EXPECT_EQ(current.paperBin, bin::Auto);
            EXPECT_EQ(current.printQuality, c.quality);
        }));
    }
    // The label queue's papers under the driver's own names, in its order.
    const DeviceCaps label = system().capabilities(QStringLiteral("Label-60x40"));
    EXPECT_EQ(label.papers, (std::vector<qint16>{paper::User + 1, paper::User + 2}));
    EXPECT_EQ(label.paperNames, (std::vector<QString>{QStringLiteral("50x30mm Label"), QStringLiteral("60x40mm Label")}));
    EXPECT_EQ(label.paperSizes, (std::vector<std::pair<qint32, qint32>>{{500, 299}, {599, 398}}));
}

TEST(PrintersPdf, rawAndPageJobsEndAsFilesInTheFolderAndCancelledOnesLeaveNothing)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(setPdfFolder(folder));
    ScopedPrinterSystem scope(std::make_shared<CupsPrinterSystem>());

    auto raw = startRawJob(QStringLiteral("PDF"), QStringLiteral("label/1"));
    ASSERT_TRUE(raw);
    const QByteArray bytes("\x1b" "A\x1bZ", 4);
    EXPECT_TRUE(raw->startPage());
    EXPECT_TRUE(raw->write(bytes));
    EXPECT_TRUE(raw->endPage());
    EXPECT_TRUE(raw->end());
    raw.reset();
    QStringList files = QDir(folder).entryList({QStringLiteral("*.prn")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("label_1_")));
    QFile f(QDir(folder).filePath(files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    auto cancelled = startRawJob(QStringLiteral("PDF"), QStringLiteral("gone"));
    ASSERT_TRUE(cancelled);
    cancelled->write("xyz");
    cancelled.reset();   // neither ended nor cancelled: cancelled
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("gone*")}, QDir::Files).size(), 0);

    PageSetup setup;
    setup.paperSize = paper::B5;
    auto page = startPageJob(QStringLiteral("PDF"), QStringLiteral("slip"), setup);
    ASSERT_TRUE(page);
    {
        QPainter painter(page->device());
        painter.drawText(100, 100, QStringLiteral("納品書"));
        EXPECT_TRUE(page->newPage());
        painter.drawLine(0, 0, 100, 100);
    }
    const QString out = page->outputFile();
    EXPECT_TRUE(page->end());
    QFile pdf(out);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    EXPECT_TRUE(content.startsWith("%PDF"));
    EXPECT_EQ(content.count("/Type /Page\n") + content.count("/Type /Page\r") + content.count("/Type /Page "), 2)
        << "two pages";

    EXPECT_FALSE(startRawJob(QStringLiteral("NoSuchPrinter"), QStringLiteral("x")));
}

// The "PDF" printer's file whose sync (or close, or rename) fails was not handed over: the document
// raises the printer error, so nothing is recorded as printed, and no file is left in the folder.
TEST(PrintersPdf, aFileThatCannotBeSyncedIsNotHandedOver)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(setPdfFolder(folder));
    ScopedPrinterSystem scope(std::make_shared<CupsPrinterSystem>());
    // Each failure names the job's file and the reason in the run time's words.
    const struct {
        safefile::Step step;
        int systemError;
        const char *reason;
    } faults[] = {
        {safefile::Step::Sync, EIO, "デバイス I/O エラーです。 (57)"},
        {safefile::Step::Close, ENOSPC, "ディスクがいっぱいです。 (61)"},
        {safefile::Step::Rename, EACCES, "書き込みできません。 (70)"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(int(f.step));
        safefile::setFaultHook([&](safefile::Step s) { return s == f.step ? f.systemError : 0; });
        const NlError error = nalotest::errorOf([] {
            printDocument(QStringLiteral("PDF"), QStringLiteral("slip"), PageSetup(),
                          [](QPainter &painter, const std::function<void()> &) { painter.drawText(100, 100, QStringLiteral("納品書")); });
        });
        auto raw = startRawJob(QStringLiteral("PDF"), QStringLiteral("label"));
        ASSERT_TRUE(raw);
        EXPECT_TRUE(raw->write("\x1b" "A"));
        const bool rawEnded = raw->end();
        const QString rawFailure = lastJobFailure();
        safefile::setFaultHook({});
        EXPECT_EQ(error.number(), PrinterFault);
        const QString reason = QString::fromUtf8(f.reason);
        static const QRegularExpression slipFile(QStringLiteral("^プリンタ エラーです。\r\n(.*/slip_[0-9-]+\\.pdf)\r\n(.*)$"));
        const auto m = slipFile.match(error.description());
        ASSERT_TRUE(m.hasMatch()) << error.description().toStdString();
        EXPECT_EQ(QFileInfo(m.captured(1)).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(m.captured(2), reason);
        EXPECT_FALSE(rawEnded);
        EXPECT_TRUE(rawFailure.startsWith(QDir(folder).filePath(QStringLiteral("label_")))) << rawFailure.toStdString();
        EXPECT_TRUE(rawFailure.endsWith(QStringLiteral(".prn\r\n") + reason)) << rawFailure.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // Without the fault the same document reaches its file.
    printDocument(QStringLiteral("PDF"), QStringLiteral("slip"), PageSetup(),
                  [](QPainter &painter, const std::function<void()> &) { painter.drawText(100, 100, QStringLiteral("納品書")); });
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(lastJobFailure(), QString()) << "a new job forgets the last one's failure";
}

// A "PDF" job whose folder cannot take its file names the job's file and the system's reason, the
// page job in the box's text as the raw job in lastJobFailure(), whether it fails at its start (no
// folder, a read-only one) or while it writes (a full one); no job file is left behind.
TEST(PrintersPdf, aFolderThatCannotTakeTheJobIsToldWithTheFileAndTheReason)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    ScopedPrinterSystem scope(std::make_shared<CupsPrinterSystem>());
    const bool root = ::geteuid() == 0;
    const auto mountTmpfs = [](const QString &folder, unsigned long flags, const char *options) {
        return QDir().mkpath(folder)
            && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", flags, options) == 0;
    };
    // Writes into folder until its file system has no room left.
    const auto fillUp = [](const QString &folder) {
        QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        return true;
    };
    const struct {
        const char *kind;
        const char *reason;
        bool ownMounts;   // set up in a mount namespace of the child's own (root only)
        std::function<bool(const QString &)> prepare;
    } cases[] = {
        {"a full folder", "ディスクがいっぱいです。 (61)", true,
         [&](const QString &f) { return mountTmpfs(f, 0, "size=64k") && fillUp(f); }},
        {"a folder that is a file", "パスが見つかりません。 (76)", false,
         [](const QString &f) {
             QFile file(f);
             return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
         }},
        // Root writes into any folder: for root the folder is a read-only file system.
        {"a read-only folder", "書き込みできません。 (70)", root,
         [&](const QString &f) {
             if (root)
                 return mountTmpfs(f, MS_RDONLY, nullptr);
             return QDir().mkpath(f) && QFile::setPermissions(f, QFile::ReadOwner | QFile::ExeOwner);
         }},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString folder = dir.file(QString::fromUtf8(c.kind).replace(u' ', u'-'));
        ASSERT_TRUE(setPdfFolder(folder));
        const auto jobs = [&]() -> QString {
            const NlError page = nalotest::errorOf([] {
                printDocument(QStringLiteral("PDF"), QStringLiteral("slip"), PageSetup(),
                              [](QPainter &painter, const std::function<void()> &) {
                                  painter.drawText(100, 100, QStringLiteral("納品書"));
                              });
            });
            auto raw = startRawJob(QStringLiteral("PDF"), QStringLiteral("label"));
            const bool rawEnded = raw && raw->write("\x1b" "A") && raw->end();
            QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QStringLiteral("filler"));
            return page.description() + u'\x1f' + (rawEnded ? QStringLiteral("handed over") : lastJobFailure()) + u'\x1f' +
                   left.join(u',');
        };
        const std::function<bool()> prepare = [&] { return c.prepare(folder); };
        const std::optional<QString> out = c.ownMounts ? nalotest::inChildWithOwnMounts(prepare, jobs)
                                                       : nalotest::inChild(prepare, jobs);
        if (!out && c.ownMounts && !root) {
            skipped << QString::fromUtf8(c.kind);
            continue;
        }
        ASSERT_TRUE(out) << "the folder could not be prepared";
        const QStringList parts = out->split(u'\x1f');
        ASSERT_EQ(parts.size(), 3) << out->toStdString();
        const QString reason = QString::fromUtf8(c.reason);
        static const QRegularExpression pageText(QStringLiteral("^プリンタ エラーです。\r\n(.*/slip_[0-9-]+\\.pdf)\r\n(.*)$"));
        const auto m = pageText.match(parts[0]);
        ASSERT_TRUE(m.hasMatch()) << parts[0].toStdString();
        EXPECT_EQ(QFileInfo(m.captured(1)).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(m.captured(2), reason);
        static const QRegularExpression rawText(QStringLiteral("^(.*/label_[0-9-]+\\.prn)\r\n(.*)$"));
        const auto r = rawText.match(parts[1]);
        ASSERT_TRUE(r.hasMatch()) << parts[1].toStdString();
        EXPECT_EQ(QFileInfo(r.captured(1)).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(r.captured(2), reason);
        EXPECT_EQ(parts[2], QString()) << "left in the folder";
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "needs root to mount a small file system: " << skipped.join(QStringLiteral(", ")).toStdString();
}

// A folder that fills up while the pages are drawn: the job stops at the page the file did not take
// (before its end; never a cut file under the job's name, though the writer goes on past a refused
// write), and the printer error names the file and the run time's "disk full", as at the end.
TEST(PrintersPdf, aFolderThatFillsUpAtANewPageNamesTheFileAndTheReason)
{
    nalotest::TempRegistry reg;
    nalotest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(setPdfFolder(folder));
    constexpr int Pages = 400;
    const auto print = [&] {
        ScopedPrinterSystem scope(std::make_shared<CupsPrinterSystem>());
        int pages = 1;
        const NlError error = nalotest::errorOf([&] {
            printDocument(QStringLiteral("PDF"), QStringLiteral("slip"), PageSetup(),
                          [&](QPainter &painter, const std::function<void()> &newPage) {
                              for (; pages <= Pages; ++pages) {
                                  if (pages > 1)
                                      newPage();
                                  // Lines of their own on every page: content that packs little.
                                  for (int i = 0; i < 300; ++i)
                                      painter.drawLine((i * 37 + pages * 11) % 4000, (i * 53) % 6000,
                                                       (i * 71 + pages) % 4000, (i * 29 + pages * 7) % 6000);
                              }
                          });
        });
        return (pages <= Pages ? QStringLiteral("stopped at a new page|") : QStringLiteral("drawn whole|"))
               + error.description() + u'|' + QDir(folder).entryList(QDir::Files | QDir::Hidden).join(u',');
    };

    const std::optional<QString> out = nalotest::inChildWithSmallDisk(folder, "64k", print);
    if (!out)
        GTEST_SKIP() << "a small file system needs root or a user namespace of this account's own, and the "
                        "kernel allows neither here";
    const QRegularExpression told(QStringLiteral("^stopped at a new page\\|プリンタ エラーです。\r\n")
                                  + QRegularExpression::escape(folder)
                                  + QStringLiteral("/slip_[0-9-]+\\.pdf\r\nディスクがいっぱいです。 \\(61\\)\\|$"));
    EXPECT_TRUE(told.match(*out).hasMatch()) << out->toStdString();
}

TEST(PrintersFake, rawJobsAreRecordedWithTheirBytesAndEnd)
{
    auto fake = twoPrinters();
    ScopedPrinterSystem scope(fake);
    {
        auto job = startRawJob(QStringLiteral("Laser"), QStringLiteral("labels"));
        ASSERT_TRUE(job);
        job->startPage();
        job->write("AB");
        job->write("CD");
        job->endPage();
        job->end();
        EXPECT_FALSE(job->write("late"));
    }
    {
        auto job = startRawJob(QStringLiteral("Office"), QStringLiteral("dropped"));
        job->write("x");
    }
    ASSERT_EQ(fake->rawJobs.size(), 2u);
    EXPECT_EQ(fake->rawJobs[0].printer, QStringLiteral("Laser"));
    EXPECT_EQ(fake->rawJobs[0].bytes, QByteArray("ABCD"));
    EXPECT_EQ(fake->rawJobs[0].pages, 1);
    EXPECT_TRUE(fake->rawJobs[0].ended);
    EXPECT_TRUE(fake->rawJobs[1].cancelled);
    EXPECT_FALSE(startRawJob(QStringLiteral("Nobody"), QStringLiteral("x")));
}
