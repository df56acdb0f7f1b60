/*
 * Runs label jobs against a fake printer system and compares the recorded output byte for byte. A
 * typical test writes a settings file, creates a clsSATO that loads it, calls PrintStart and
 * PrintEnd, then looks at the job in rawJobs and the boxes in dialogs. The settings must be
 * written before the object is created. Expected output is spelt as text with named control
 * characters, and stream turns it into the bytes to compare. The failure tests take the printer
 * away or refuse the opening or a write.
 */
#include "SatoFixture.h"
#include "SUBMODULE/labelprinter/clsSATO.h"
#include <QLabel>

using namespace Jorv_Sato;
using satotest::stream;
using SatoJob = satotest::Fixture;

namespace {

// This stops just after opening a second item, so it is not complete alone: the tests append the
// settings commands and the closing ESC Z and ETX.
const QString Start = QStringLiteral("<STX><ESC>A<ESC>*X<ESC>Z<ETX><STX><ESC>A");

// The frame's ten rules and 23 captions as the SATO variant sends them.
const QString Rules = QStringLiteral(
    "<ESC>V0000<ESC>H0050<ESC>FW0404V0580H1155"
    "<ESC>V0065<ESC>H0050<ESC>FW04H0670"
    "<ESC>V0140<ESC>H0050<ESC>FW04H0670"
    "<ESC>V0235<ESC>H0050<ESC>FW04H0670"
    "<ESC>V0335<ESC>H0050<ESC>FW04H1155"
    "<ESC>V0395<ESC>H0050<ESC>FW04H1155"
    "<ESC>V0470<ESC>H0050<ESC>FW04H1155"
    "<ESC>V0000<ESC>H0720<ESC>FW04V0335"
    "<ESC>V0395<ESC>H1010<ESC>FW04V0080"
    "<ESC>V0470<ESC>H0890<ESC>FW04V0110");
// Eleven captions are a Japanese line followed by its English one and the last stands alone, which
// makes 23. Japanese lines carry L0101, English ones L0102; otherCaptions tells them apart by
// that.
const QString SatoCaptions = QStringLiteral(
    "<ESC>V0007<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B発注者"
    "<ESC>V0037<ESC>H0060<ESC>P02<ESC>L0102<ESC>X21,(CUST.)"
    "<ESC>V0075<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B受渡場所名"
    "<ESC>V0105<ESC>H0060<ESC>P02<ESC>L0102<ESC>X21,(DELIVERY POINT)"
    "<ESC>V0150<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B納品キー番号"
    "<ESC>V0150<ESC>H0220<ESC>P02<ESC>L0102<ESC>X21,(TRANS.NO.)"
    "<ESC>V0245<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B品名コード"
    "<ESC>V0245<ESC>H0190<ESC>P02<ESC>L0102<ESC>X21,(PART.NO.)"
    "<ESC>V0355<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B品名"
    "<ESC>V0355<ESC>H0120<ESC>P02<ESC>L0102<ESC>X21,(PART NAME)"
    "<ESC>V0405<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B入数\uFF0F納入数量"
    "<ESC>V0435<ESC>H0060<ESC>P02<ESC>L0102<ESC>X21,(Q'TY/TOTAL Q'TY)"
    "<ESC>V0480<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B発注者用備考"
    "<ESC>V0480<ESC>H0220<ESC>P02<ESC>L0102<ESC>X21,(CUSTOMER'S REMARKS)"
    "<ESC>V0010<ESC>H0730<ESC>P02<ESC>L0101<ESC>K2B受注者"
    "<ESC>V0010<ESC>H0810<ESC>P02<ESC>L0102<ESC>X21,(VENDOR)"
    "<ESC>V0140<ESC>H0730<ESC>P02<ESC>L0101<ESC>K2B受注者用備考"
    "<ESC>V0140<ESC>H0890<ESC>P02<ESC>L0102<ESC>X21,(VDR'S REMARKS)"
    "<ESC>V0405<ESC>H1020<ESC>P02<ESC>L0101<ESC>K2B単位"
    "<ESC>V0435<ESC>H1020<ESC>P02<ESC>L0102<ESC>X21,(UNIT)"
    "<ESC>V0480<ESC>H0900<ESC>P02<ESC>L0101<ESC>K2B包装個数"
    "<ESC>V0480<ESC>H1020<ESC>P02<ESC>L0102<ESC>X21,(PACKAGE COUNT)"
    "<ESC>V1150<ESC>H0080<ESC>P02<ESC>L0102<ESC>X21,[EIAJ D]");

// The other makers' variant: English lines (the enlarged ones) at pitch -7, no PS / PR.
QString otherCaptions()
{
    QString c = SatoCaptions;
    // L0102 is part of the searched text because the Japanese lines have P02 too and must keep it.
    // The twelve English lines are changed, in a copy, so SatoCaptions stays as it is.
    return c.replace(QStringLiteral("<ESC>P02<ESC>L0102"), QStringLiteral("<ESC>P-7<ESC>L0102"));
}

}  // namespace

// Checks where each setting goes. DTagDx=5 and DTagDy=12 give V12H5: the vertical value comes
// first, a minus sign is kept and nothing is padded. Keys left out take their defaults, hence E1
// and V1 in the first case. Keisen is absent or 0, so no frame follows.
TEST_F(SatoJob, startCommandsCarryTheSettings)
{
    struct Case { const char *label; const char *sent; } cases[] = {
        {"DTagDx=-3\r\n", "<ESC>CS0<ESC>#E1<ESC>A3V1H-3<ESC>Z<ETX>"},   // Speed missing: 0
        {"Speed=4\r\nNoudo=3\r\nDTagDy=12\r\nDTagDx=5\r\n", "<ESC>CS4<ESC>#E3<ESC>A3V12H5<ESC>Z<ETX>"},
        {"Speed=6\r\nNoudo=5\r\nDTagDy=-40\r\nDTagDx=1984\r\nKeisen=0\r\n", "<ESC>CS6<ESC>#E5<ESC>A3V-40H1984<ESC>Z<ETX>"},
    };
    for (const Case &c : cases) {
        // The fixture lasts through the loop, so without this the size check below would count the
        // earlier jobs too.
        printerSet->rawJobs.clear();
        writeSettings(QStringLiteral("SATO-TEST"), QString::fromUtf8(c.label));
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        ASSERT_TRUE(sato.PrintStart()) << c.label;
        EXPECT_TRUE(sato.OnLine());
        EXPECT_TRUE(sato.OnPower());
        EXPECT_TRUE(sato.PrintEnd());
        EXPECT_FALSE(sato.OnLine());
        ASSERT_EQ(printerSet->rawJobs.size(), 1u);
        const auto &job = printerSet->rawJobs[0];
        EXPECT_EQ(job.printer, QStringLiteral("SATO-TEST"));
        EXPECT_EQ(job.docName, QStringLiteral("標準荷札 (Dﾗﾍﾞﾙ)"));
        EXPECT_TRUE(job.ended);
        EXPECT_EQ(job.bytes, stream(Start + QString::fromUtf8(c.sent))) << c.label;
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// The printer's name chooses the frame in two ways, whatever its case. KRV500 gives the form
// opening with *F and YS,1; the others close with an ampersand command before Z. A SATO name gives
// SatoCaptions between PS and PR, an ISHIDA name gives otherCaptions without them. The four cases
// cover each combination.
TEST_F(SatoJob, frameIsStoredInBothRegistrationsAndBothCaptionVariants)
{
    for (const char *name : {"SATO KRV500", "ISHIDA KRV500", "Ishida-1"})
        printerSet->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QString::fromUtf8(name)));
    const QString startSent = Start + QStringLiteral("<ESC>CS0<ESC>#E1<ESC>A3V1H1<ESC>Z<ETX>");
    struct Case { const char *stored; QString frame; } cases[] = {
        {"sato-test", QStringLiteral("<STX><ESC>A") + Rules + QStringLiteral("<ESC>PS") + SatoCaptions +
                          QStringLiteral("<ESC>PR<ESC>&<ESC>Z<ETX>")},
        {"sato krv500", QStringLiteral("<STX><ESC>A<ESC>*F<ESC>YS,1") + Rules + QStringLiteral("<ESC>PS") + SatoCaptions +
                            QStringLiteral("<ESC>PR<ESC>Z<ETX>")},
        {"ISHIDA KRV500", QStringLiteral("<STX><ESC>A<ESC>*F<ESC>YS,1") + Rules + otherCaptions() + QStringLiteral("<ESC>Z<ETX>")},
        {"Ishida-1", QStringLiteral("<STX><ESC>A") + Rules + otherCaptions() + QStringLiteral("<ESC>&<ESC>Z<ETX>")},
    };
    for (const Case &c : cases) {
        printerSet->rawJobs.clear();
        writeSettings(QString::fromUtf8(c.stored), QStringLiteral("Keisen=1\r\n"));
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        ASSERT_TRUE(sato.PrintStart()) << c.stored;
        EXPECT_TRUE(sato.PrintEnd());
        ASSERT_EQ(printerSet->rawJobs.size(), 1u);
        EXPECT_EQ(printerSet->rawJobs[0].printer.toUpper(), QString::fromUtf8(c.stored).toUpper());
        EXPECT_EQ(printerSet->rawJobs[0].bytes, stream(startSent + c.frame)) << c.stored;
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Printers whose names differ only in case (a print server's queue "pdf" listed before the built-in
// "PDF"): the printer the settings name exactly is the one printed on, never the first listed of
// another case; a name no printer has exactly still finds its printer whatever the case.
TEST_F(SatoJob, thePrinterNamedExactlyIsTakenBeforeOneOfAnotherCase)
{
    // Placed in front of the fixture's PDF, so a search that ignored case from the outset would
    // meet pdf first and fail the first case.
    printerSet->printerList.insert(printerSet->printerList.begin(),
                                   printers::FakePrinterSystem::standardPrinter(QStringLiteral("pdf")));
    const struct {
        const char *stored;
        const char *printed;
    } cases[] = {{"PDF", "PDF"}, {"pdf", "pdf"}, {"sato-test", "SATO-TEST"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        printerSet->rawJobs.clear();
        writeSettings(QString::fromUtf8(c.stored), QString());
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        ASSERT_TRUE(sato.PrintStart());
        EXPECT_TRUE(sato.PrintEnd());
        ASSERT_EQ(printerSet->rawJobs.size(), 1u);
        EXPECT_EQ(printerSet->rawJobs[0].printer, QString::fromUtf8(c.printed));
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// A stored name that no printer has and an empty name must fail alike: PrintStart answers False
// with one box and no job, although the progress window is already up.
TEST_F(SatoJob, printerMissingGivesTheCriticalBoxAndNoJob)
{
    for (const char *stored : {"SATO-GONE", ""}) {
        dialogs.clear();
        writeSettings(QString::fromUtf8(stored), QString());
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        EXPECT_FALSE(sato.PrintStart());
        EXPECT_FALSE(sato.OnLine());
        EXPECT_TRUE(printerSet->rawJobs.empty());
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞが見つかりません\r\n\r\nﾄﾞﾗｲﾊﾞ を ｲﾝｽﾄｰﾙ 後、設定を行ってください"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbCritical);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ"));
        // The progress window stays until the end of the job.
        ASSERT_NE(progressWindow(), nullptr);
        EXPECT_TRUE(progressWindow()->isVisible());
        // The answer is False because no job was open, but the call is still needed: it takes the
        // progress window away.
        EXPECT_FALSE(sato.PrintEnd());
        EXPECT_EQ(progressWindow(), nullptr);
    }
}

// The printer is found here and the opening of the job is refused. The caller learns this from the
// return value alone, and PrintEnd then has no job to end.
TEST_F(SatoJob, aJobTheSpoolerRefusesFailsWithoutABox)
{
    writeSettings(QStringLiteral("SATO-TEST"), QString());
    printerSet->refuseOpen = true;
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    EXPECT_FALSE(sato.PrintStart());
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_FALSE(sato.PrintEnd());
}

TEST_F(SatoJob, aRefusedWriteCancelsTheJobAndIsReported)
{
    // The fourth start command, and the first rule of the frame (write 12 + 2 + 1).
    for (int refused : {4, 15}) {
        printerSet->rawJobs.clear();
        dialogs.clear();
        // The number counts writes: 4 falls among the twelve start commands and 15 inside the
        // frame, so both stages of PrintStart are seen to stop.
        printerSet->refuseWrite = refused;
        // The frame must be on: without it the start takes twelve writes and a fifteenth would not
        // come.
        writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Keisen=1\r\n"));
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        EXPECT_FALSE(sato.PrintStart()) << refused;
        EXPECT_FALSE(sato.OnLine());
        // The job was opened before the write failed, so it is recorded, but it must be cancelled
        // rather than ended.
        ASSERT_EQ(printerSet->rawJobs.size(), 1u);
        EXPECT_TRUE(printerSet->rawJobs[0].cancelled);
        EXPECT_FALSE(printerSet->rawJobs[0].ended);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("デバイス I/O エラーです。\r\n\r\nﾌﾟﾘﾝﾀ と 設定 を確認してください"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾗﾍﾞﾙ 開始...(57)"));
        EXPECT_FALSE(sato.PrintEnd());
    }
}

TEST_F(SatoJob, aJobIsNeverLeftOpen)
{
    writeSettings(QStringLiteral("SATO-TEST"), QString());
    {
        // Leaving this block destroys the object while its job is open. The destructor has to
        // cancel the job, since ending it would pass an unfinished run as complete.
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        ASSERT_TRUE(sato.PrintStart());
    }
    ASSERT_EQ(printerSet->rawJobs.size(), 1u);
    EXPECT_TRUE(printerSet->rawJobs[0].cancelled);
    EXPECT_FALSE(printerSet->rawJobs[0].ended);

    // An end without a start answers False and raises nothing; a creation clears the job flag.
    clsSATO idle(clsSATO::Creation::Quiet, iniPath);
    EXPECT_FALSE(idle.PrintEnd());
    // Shows what the objects share. The flag behind OnLine is common, so idle sees the job that
    // running started, and creating another lowers the flag for running as well. The job itself
    // stays with running, whose PrintEnd succeeds even with the flag down.
    clsSATO running(clsSATO::Creation::Quiet, iniPath);
    ASSERT_TRUE(running.PrintStart());
    EXPECT_TRUE(idle.OnLine());   // the flag is the process's
    clsSATO another(clsSATO::Creation::Quiet, iniPath);
    EXPECT_FALSE(running.OnLine());
    EXPECT_TRUE(running.PrintEnd());
}

TEST_F(SatoJob, theLibraryNamesItself)
{
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    EXPECT_EQ(sato.GetFileName(), QStringLiteral("JORVSATO"));
    EXPECT_EQ(sato.GetFileDescription(), QStringLiteral("SATO Label Printer"));
    EXPECT_EQ(sato.GetDllVersion(), QStringLiteral("%1.%2.%3").arg(JORVSATO_VERSION_MAJOR).arg(JORVSATO_VERSION_MINOR)
                                        .arg(JORVSATO_VERSION_PATCH));
}

// The count lives in the progress window, not in the clsSATO. Releasing the object hides the
// window, while PrintEnd removes it. So after three labels and a release the next label is 4, and
// after an end the next is 1.
TEST_F(SatoJob, progressWindowCountsLabelsAndStartsAgainAfterTheEnd)
{
    writeSettings(QStringLiteral("SATO-TEST"), QString());
    {
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        ASSERT_TRUE(sato.PrintStart());
        frmComm *w = progressWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ - 印刷中..."));
        EXPECT_EQ(w->Label1->text(), QStringLiteral("標準荷札の印刷を開始します..."));
        EXPECT_EQ(w->Label2->text(), QStringLiteral("Status : "));
        for (int i = 0; i < 3; ++i)
            w->PageCount();
        EXPECT_EQ(w->Label1->text(), QStringLiteral("標準荷札 3枚目 を 印刷中..."));
        // Released without an end: the window closes and keeps its count.
    }
    ASSERT_NE(progressWindow(), nullptr);
    EXPECT_FALSE(progressWindow()->isVisible());
    clsSATO next(clsSATO::Creation::Quiet, iniPath);
    ASSERT_TRUE(next.PrintStart());
    progressWindow()->PageCount();
    EXPECT_EQ(progressWindow()->Label1->text(), QStringLiteral("標準荷札 4枚目 を 印刷中..."));
    EXPECT_TRUE(next.PrintEnd());
    EXPECT_EQ(progressWindow(), nullptr);
    clsSATO third(clsSATO::Creation::Quiet, iniPath);
    ASSERT_TRUE(third.PrintStart());
    progressWindow()->PageCount();
    EXPECT_EQ(progressWindow()->Label1->text(), QStringLiteral("標準荷札 1枚目 を 印刷中..."));
    EXPECT_TRUE(third.PrintEnd());
}
