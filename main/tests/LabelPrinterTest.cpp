/*
 * Runs the start-up with label printing switched on and checks what the add-in does to the window,
 * the about box and the settings file. The fixture puts a printer, two registry switches, an
 * adapter factory and a dialog presenter in place before start(), so that the start-up meets them.
 * The ini file lies in a temporary folder, where a test can read it or fill it beforehand.
 */
#include "MainFixture.h"
#include "main/SatoAdapter.h"
#include "main/frmAbout.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "SUBMODULE/labelprinter/frmSetting.h"
#include "platform/registry/modRegistry.h"
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class LabelPrinter : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("SATO CL4")));
        for (const char *name : {"LabelPrint", "SATOLabelPrint"})
            ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QStringLiteral("Company"), QString::fromUtf8(name),
                                                             QStringLiteral("True")));
        const QString path = settingsDir.file(QStringLiteral("SatoBPR.ini"));
        mainlib::libraries().createSato = [path] { return std::make_unique<mainlib::SatoAdapter>(path); };
        // Clicks through the dialog at once, where exec() would wait for a user. The lambda holds
        // this fixture's address, so TearDown() has to replace it.
        Jorv_Sato::frmSetting::presenter() = [this](Jorv_Sato::frmSetting &w) {
            ++shown;
            w.show();
            // Index 0 has to be SATO CL4, the name found in the ini file later, although the base
            // fixture registered Fake first.
            w.cobPrinters->setCurrentIndex(0);
            w.cmdAction[0]->click();
        };
    }
    void TearDown() override
    {
        Jorv_Sato::frmSetting::presenter() = [](Jorv_Sato::frmSetting &w) { w.exec(); };
        MainFixture::TearDown();
    }
    nalotest::TempDir settingsDir;
    int shown = 0;
};

}  // namespace

TEST_F(LabelPrinter, startingAsksNothingAndTheSettingsCommandOpensTheDialogOnce)
{
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(shown, 0);   // the presence test creates the add-in quietly
    EXPECT_TRUE(mdlMain::state().environment->SATOLabelPrint());
    QAction *set = window->action(QStringLiteral("mnuSATOSet"));
    ASSERT_TRUE(set->isEnabled());
    set->trigger();
    EXPECT_EQ(shown, 1);
    QFile file(settingsDir.file(QStringLiteral("SatoBPR.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("[Sato]\r\nPrDriver=SATO CL4\r\n"));
}

TEST_F(LabelPrinter, aboutBoxListsTheAddIn)
{
    ASSERT_NE(start(), nullptr);
    frmAbout box(window);
    box.fillLibraries();
    QTreeWidget *list = box.libraryList();
    ASSERT_GT(list->topLevelItemCount(), 0);
    // The add-in's row is expected last; the count check above keeps the index from becoming -1.
    QTreeWidgetItem *last = list->topLevelItem(list->topLevelItemCount() - 1);
    EXPECT_EQ(last->text(0), QStringLiteral("JORVSATO"));
    EXPECT_EQ(last->text(2), QStringLiteral("SATO Label Printer"));
    EXPECT_EQ(shown, 0);
}

TEST_F(LabelPrinter, aSettingsFileThatCannotBeReadSwitchesLabelPrintingOff)
{
    QFile file(settingsDir.file(QStringLiteral("SatoBPR.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The speed exceeds the 32-bit maximum of 2147483647, and the file has to exist before
    // start().
    file.write("[Label]\r\nSpeed=99999999999\r\n");
    file.close();
    ASSERT_NE(start(), nullptr);
    EXPECT_FALSE(mdlMain::state().environment->SATOLabelPrint());
    EXPECT_FALSE(window->action(QStringLiteral("mnuSATO"))->isVisible());
}
