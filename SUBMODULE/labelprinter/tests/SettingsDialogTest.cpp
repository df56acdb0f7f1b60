/*
 * Drives the settings window as a clerk would and checks what it shows, stores and keeps in
 * memory. ShowSetting hands the window to the function set in frmSetting::presenter, which shows
 * it, works its controls and closes it, with cmdAction[0] for OK and cmdAction[1] for cancel.
 * Stored settings must be written before the clsSATO is created, because creation loads them.
 * Afterwards the tests compare the file's bytes, settings() and the recorded boxes.
 */
#include "SatoFixture.h"
#include "SUBMODULE/labelprinter/clsSATO.h"
#include "SUBMODULE/labelprinter/SettingsForm.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <unistd.h>

using namespace Jorv_Sato;
using SettingsDialog = satotest::Fixture;

namespace {

// Moves the focus into a field and out again, because leaving is what brings its value within
// bounds. Events are processed after each step so the caller reads the text after the change. The
// window must be active first, as Qt gives keyboard focus within the active window.
void leave(QLineEdit *field, QWidget *to)
{
    field->setFocus();
    QApplication::processEvents();
    to->setFocus();
    QApplication::processEvents();
}

}  // namespace

TEST(SettingsFormRules, captionCarriesTheVersion)
{
    EXPECT_EQ(SettingsForm::caption(50, 0, 2), QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定 (ﾄﾞﾗｲﾊﾞ 透過方式)  <Ver. 50.0.2>"));
}

// A value above its bound is lowered to it: 5000 becomes 1984 across and 4800 down. An empty copy
// field becomes 1 just as 0 does, 2.5 becomes the whole number 2, and 1984, on the bound itself,
// stays.
TEST(SettingsFormRules, numericFieldsAreBoundedWhenLeft)
{
    struct Case { const char *typed; SettingsForm::Bounds bounds; const char *left; } cases[] = {
        {"5000", SettingsForm::HorizontalBounds, "1984"}, {"5000", SettingsForm::VerticalBounds, "4800"},
        {"", SettingsForm::CopyBounds, "1"},              {"0", SettingsForm::CopyBounds, "1"},
        {"2.5", SettingsForm::CopyBounds, "2"},            {"999999", SettingsForm::CopyBounds, "999999"},
        {"1984", SettingsForm::HorizontalBounds, "1984"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsForm::boundedField(QString::fromUtf8(c.typed), c.bounds), QString::fromUtf8(c.left)) << c.typed;
}

// A printer is listed when its name holds sato or ishida anywhere, whatever the case, so Tosato is
// in and Office is out. Order and spelling follow the printer list. With no settings file yet, the
// fields show defaults.
TEST_F(SettingsDialog, listsLabelPrintersAsSpeltAndShowsTheFirstUseDefaults)
{
    printerSet->printerList.clear();
    for (const char *name : {"Office", "sato-cl4", "My Ishida 1", "Tosato", "PDF", "ISHIDA"})
        printerSet->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QString::fromUtf8(name)));
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    bool shown = false;
    frmSetting::presenter() = [&](frmSetting &w) {
        shown = true;
        w.show();
        EXPECT_EQ(w.windowTitle(), SettingsForm::caption(JORVSATO_VERSION_MAJOR, JORVSATO_VERSION_MINOR, JORVSATO_VERSION_PATCH));
        QStringList listed;
        for (int i = 0; i < w.cobPrinters->count(); ++i)
            listed << w.cobPrinters->itemText(i);
        EXPECT_EQ(listed, (QStringList{"sato-cl4", "My Ishida 1", "Tosato", "ISHIDA"}));
        EXPECT_EQ(w.cobPrinters->currentIndex(), -1);
        // A missing Speed is loaded as 0, yet the window shows this entry, and OK below therefore
        // stores Speed=2.
        EXPECT_EQ(w.cobSpeed->currentText(), QStringLiteral("2 inch/s ( 50 mm/s)"));
        EXPECT_EQ(w.cobDensity->currentText(), QStringLiteral("1 (薄い)"));
        EXPECT_EQ(w.cobRuledLine->currentText(), QStringLiteral("なし"));
        EXPECT_EQ(w.cobBarCode->currentText(), QStringLiteral("1 : 3"));
        EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("1"));
        EXPECT_EQ(w.txtPosition[1]->text(), QStringLiteral("1"));
        EXPECT_EQ(w.txtCopy->text(), QStringLiteral("1"));

        // Neither button leaves without a printer.
        for (QPushButton *button : w.cmdAction) {
            // Cancel insists on a printer just as OK does while none is chosen. The two clicks
            // give two boxes, the window stays open and no file is made.
            button->click();
            EXPECT_TRUE(w.isVisible());
        }
        ASSERT_EQ(dialogs.boxes().size(), 2u);
        EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾌﾟﾘﾝﾀ 一覧から、使用する ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ を選択してください"));
        EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbInformation);
        EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("選択必須"));
        EXPECT_FALSE(QFile::exists(iniPath));

        w.cobPrinters->setCurrentIndex(1);
        w.cmdAction[0]->click();
        EXPECT_FALSE(w.isVisible());
    };
    sato.ShowSetting();
    EXPECT_TRUE(shown);
    EXPECT_EQ(iniBytes(), sjis::encode(QStringLiteral("[Sato]\r\nPrDriver=My Ishida 1\r\n[Label]\r\nDTagDx=1\r\nDTagDy=1\r\n"
                                                      "CopyS=1\r\nSpeed=2\r\nNoudo=1\r\nKeisen=0\r\n[BarSet]\r\nBarType=B\r\n")));
    EXPECT_EQ(settings().PrDriver, QStringLiteral("My Ishida 1"));
}

// Stored values must come up as their entries, BD as 2 : 5 for example, and OK must turn them back
// into the same values. DTagDx=3000 is above 1984 but goes back unchanged because its field is not
// entered. The printer is stored in the list's spelling.
TEST_F(SettingsDialog, showsTheStoredSettingsAndOkWritesThemBack)
{
    writeSettings(QStringLiteral("sato-test"), QStringLiteral("DTagDx=3000\r\nDTagDy=-5\r\nCopyS=2\r\nSpeed=6\r\nNoudo=5\r\nKeisen=1\r\n"),
                  QStringLiteral("BD"));
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    frmSetting::presenter() = [&](frmSetting &w) {
        w.show();
        EXPECT_EQ(w.cobPrinters->currentIndex(), -1);   // stored in another case: not chosen
        w.cobPrinters->setCurrentIndex(0);
        EXPECT_EQ(w.cobSpeed->currentText(), QStringLiteral("6 inch/s (150 mm/s)"));
        EXPECT_EQ(w.cobDensity->currentText(), QStringLiteral("5 (濃い)"));
        EXPECT_EQ(w.cobRuledLine->currentText(), QStringLiteral("あり"));
        EXPECT_EQ(w.cobBarCode->currentText(), QStringLiteral("2 : 5"));
        EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("3000"));   // above its bound, untouched
        EXPECT_EQ(w.txtPosition[1]->text(), QStringLiteral("-5"));
        w.cmdAction[0]->click();
    };
    sato.ShowSetting();
    EXPECT_EQ(iniBytes(), sjis::encode(QStringLiteral("[Sato]\r\nPrDriver=SATO-TEST\r\n[Label]\r\nDTagDx=3000\r\nDTagDy=-5\r\n"
                                                      "CopyS=2\r\nSpeed=6\r\nNoudo=5\r\nKeisen=1\r\n[BarSet]\r\nBarType=BD\r\n")));
}

// The stored values exceed their fields: 1234567 has seven digits where typing allows six, and
// 12345 is above 1984. Opening the window and pressing OK must leave the file unchanged; the
// second half then edits and leaves fields.
TEST_F(SettingsDialog, valuesLongerThanTheirFieldsShowWholeAndGoBackUnlessTheUserEditsThem)
{
    const QString stored = QStringLiteral("DTagDx=12345\r\nDTagDy=-1000\r\nCopyS=1234567\r\nSpeed=3\r\nNoudo=1\r\nKeisen=0\r\n");
    writeSettings(QStringLiteral("SATO-TEST"), stored);
    const QByteArray before = iniBytes();
    {
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        frmSetting::presenter() = [&](frmSetting &w) {
            w.show();
            EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("12345"));
            EXPECT_EQ(w.txtPosition[1]->text(), QStringLiteral("-1000"));
            EXPECT_EQ(w.txtCopy->text(), QStringLiteral("1234567"));
            w.cmdAction[0]->click();
        };
        sato.ShowSetting();
    }
    EXPECT_EQ(iniBytes(), before);

    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    frmSetting::presenter() = [&](frmSetting &w) {
        w.show();
        // Focus and key events depend on the active window, so the typing and the leave calls
        // below need this first.
        QApplication::setActiveWindow(&w);
        // Typing cannot lengthen a value beyond its field; taking a digit away can shorten it.
        w.txtCopy->setFocus();
        QTest::keyClick(w.txtCopy, Qt::Key_End);
        QTest::keyClicks(w.txtCopy, QStringLiteral("8"));
        EXPECT_EQ(w.txtCopy->text(), QStringLiteral("1234567"));
        // Two digits go, leaving 12345. The first 9 makes six characters and the second is
        // refused, which gives 123459.
        QTest::keyClick(w.txtCopy, Qt::Key_Backspace);
        QTest::keyClick(w.txtCopy, Qt::Key_Backspace);
        QTest::keyClicks(w.txtCopy, QStringLiteral("99"));
        EXPECT_EQ(w.txtCopy->text(), QStringLiteral("123459"));
        leave(w.txtCopy, w.cobSpeed);
        // A field only entered and left is bounded as it is left.
        leave(w.txtPosition[0], w.cobSpeed);
        EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("1984"));
        w.cmdAction[0]->click();
    };
    sato.ShowSetting();
    EXPECT_EQ(settings().DTagDx, 1984);
    EXPECT_EQ(settings().DTagDy, -1000);   // never entered: as stored
    EXPECT_EQ(settings().CopyS, 123459);
    EXPECT_TRUE(iniBytes().contains("DTagDx=1984\r\nDTagDy=-1000\r\nCopyS=123459\r\n"));
}

TEST_F(SettingsDialog, fieldsTakeDigitsAndAreBoundedWhenLeftOrOnOk)
{
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Speed=3\r\n"));
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    frmSetting::presenter() = [&](frmSetting &w) {
        w.show();
        QApplication::setActiveWindow(&w);
        w.txtCopy->setFocus();
        w.txtCopy->clear();
        QTest::keyClicks(w.txtCopy, QStringLiteral("1a-2b3"));
        EXPECT_EQ(w.txtCopy->text(), QStringLiteral("123"));
        EXPECT_EQ(dialogs.beeps(), 3);
        QTest::keyClicks(w.txtCopy, QStringLiteral("4567"));
        EXPECT_EQ(w.txtCopy->text(), QStringLiteral("123456"));   // six characters at most

        w.txtPosition[0]->setText(QStringLiteral("5000"));
        leave(w.txtPosition[0], w.cobSpeed);
        EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("1984"));
        w.txtPosition[1]->setText(QStringLiteral("5000"));
        leave(w.txtPosition[1], w.cobSpeed);
        EXPECT_EQ(w.txtPosition[1]->text(), QStringLiteral("4800"));
        w.txtCopy->setText(QString());
        leave(w.txtCopy, w.cobSpeed);
        EXPECT_EQ(w.txtCopy->text(), QStringLiteral("1"));

        // The spin buttons step within the bounds.
        w.udPos[0][0]->click();
        // The first index is the field and the second the direction: 0 steps up and is held at
        // 1984, 1 steps down to 1983.
        EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("1984"));
        w.udPos[0][1]->click();
        EXPECT_EQ(w.txtPosition[0]->text(), QStringLiteral("1983"));

        // OK checks the field that has the focus first.
        w.txtCopy->setFocus();
        QApplication::processEvents();
        w.txtCopy->setText(QStringLiteral("0"));
        // A click made in code does not move the focus, so the field is not left. OK has to turn
        // the 0 into 1 itself before it stores.
        w.cmdAction[0]->click();
    };
    sato.ShowSetting();
    EXPECT_EQ(settings().DTagDx, 1983);
    EXPECT_EQ(settings().DTagDy, 4800);
    EXPECT_EQ(settings().CopyS, 1);
    EXPECT_EQ(settings().Speed, 3);
}

// The cancel button, Escape and closing the window must act alike. Each pass picks another speed
// so there is a change to drop, and both memory and file are checked because either could keep it.
TEST_F(SettingsDialog, cancelAndTheCloseBoxChangeNothing)
{
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Speed=3\r\n"));
    const QByteArray before = iniBytes();
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    for (int how = 0; how < 3; ++how) {
        frmSetting::presenter() = [&](frmSetting &w) {
            w.show();
            w.cobSpeed->setCurrentIndex(4);
            if (how == 0)
                w.cmdAction[1]->click();
            else if (how == 1)
                QTest::keyClick(&w, Qt::Key_Escape);
            else
                w.close();
            EXPECT_FALSE(w.isVisible()) << how;
            EXPECT_FALSE(w.Result);
        };
        sato.ShowSetting();
        EXPECT_EQ(settings().Speed, 3) << how;
        EXPECT_EQ(iniBytes(), before) << how;
    }
    EXPECT_TRUE(dialogs.boxes().empty());
}

// Office is a printer but not a label printer, so there would be nothing to choose. The message
// replaces the window and no settings file is made.
TEST_F(SettingsDialog, noLabelPrinterGivesOnlyItsMessage)
{
    printerSet->printerList.clear();
    printerSet->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    sato.ShowSetting();   // the fixture's presenter fails the test if the window is shown
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞ が見つかりません\r\nﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞ の ｲﾝｽﾄｰﾙ を行ってください"));
    EXPECT_EQ(dialogs.boxes()[0].style, vbmsg::vbExclamation);
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定..."));
    EXPECT_FALSE(QFile::exists(iniPath));
}

// The list is empty here too, but because the server gave no answer. The clerk is told that the
// stored printer cannot be used, not to install a driver, and the stored settings must survive.
TEST_F(SettingsDialog, aServerThatDoesNotAnswerIsToldAsSuchAndTheStoredPrinterStays)
{
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Speed=3\r\n"));
    const QByteArray before = iniBytes();
    printerSet->answers = false;
    printerSet->printerList.clear();
    clsSATO sato(clsSATO::Creation::Quiet, iniPath);
    sato.ShowSetting();   // the fixture's presenter fails the test if the window is shown
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(dialogs.boxes()[0].text.startsWith(QStringLiteral("ﾌﾟﾘﾝﾀを使用できません\r\n\r\nSATO-TEST\r\n")))
        << dialogs.boxes()[0].text.toStdString();
    // The reason is the box's last line: the text after the last line break, with 2 added to pass
    // its CR and LF.
    EXPECT_EQ(dialogs.boxes()[0].text.mid(dialogs.boxes()[0].text.lastIndexOf(QStringLiteral("\r\n")) + 2),
              printers::unavailableReason(QStringLiteral("SATO-TEST")));
    EXPECT_EQ(dialogs.boxes()[0].title, QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定..."));
    EXPECT_EQ(iniBytes(), before);
    EXPECT_EQ(settings().PrDriver, QStringLiteral("SATO-TEST"));
}

// Quiet leaves the window closed even with no printer stored. AskWhenNoPrinter opens it, and the
// printer picked there is written to the file, so the third creation finds it and the count stays
// at 1.
TEST_F(SettingsDialog, opensOnCreationOnlyForALabelRunWithoutAPrinter)
{
    int shown = 0;
    frmSetting::presenter() = [&](frmSetting &w) {
        ++shown;
        w.show();
        w.cobPrinters->setCurrentIndex(0);
        w.cmdAction[0]->click();
    };
    { clsSATO quiet(clsSATO::Creation::Quiet, iniPath); }
    EXPECT_EQ(shown, 0);
    { clsSATO run(clsSATO::Creation::AskWhenNoPrinter, iniPath); }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(settings().PrDriver, QStringLiteral("SATO-TEST"));
    { clsSATO again(clsSATO::Creation::AskWhenNoPrinter, iniPath); }   // a printer is stored now
    EXPECT_EQ(shown, 1);
}

// Whoever may write the settings file sees the window as it is; a clerk who may not is told that
// these are the administrator's settings and that a change lasts until the program ends.
TEST_F(SettingsDialog, aClerkWhoMayNotWriteTheFileIsToldTheseAreTheAdministratorsSettings)
{
    writeSettings(QStringLiteral("SATO-TEST"), QStringLiteral("Speed=3\r\n"));
    // Opens the window once and returns the notice it showed, or nullopt if the label was hidden.
    // The window is shown first because a child of a hidden window counts as hidden. Cancel closes
    // it without touching the file.
    const auto noticeShown = [&] {
        clsSATO sato(clsSATO::Creation::Quiet, iniPath);
        std::optional<QString> notice;
        frmSetting::presenter() = [&](frmSetting &w) {
            w.show();
            if (w.lblAdministrator->isVisible())
                notice = w.lblAdministrator->text();
            w.cmdAction[1]->click();
        };
        sato.ShowSetting();
        return notice;
    };
    EXPECT_EQ(noticeShown(), std::nullopt);
    // This comes after the first check so that a run as root still tests the writable case.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file: a clerk's window needs an ordinary account";
    ASSERT_TRUE(QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(noticeShown(), QStringLiteral("管理者の設定です。変更は、このﾌﾟﾛｸﾞﾗﾑ の終了まで有効です"));
    EXPECT_TRUE(dialogs.boxes().empty());
}
