#include "EnvironmentDialogs.h"
#include "PrinterSettingsEditor.h"
#include "SystemPrinterSettings.h"
#include "frmMyCompany.h"
#include "frmPrinter.h"
#include "SUBMODULE/environment/EnvironmentState.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/printers/Printers.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/SettingsWriteBox.h"
#include <QApplication>

namespace Jorv_Environment {

namespace {

const QString PrinterSettingsTitle = QStringLiteral("ﾌﾟﾘﾝﾀの設定");

// Where the system's printer administration cannot be opened, the user is told so.
void openPrinterAdministration()
{
    if (!systemPrinterSettings().openAdministration())
        vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀの設定を行うﾌﾟﾛｸﾞﾗﾑが見つかりません"), vbmsg::vbCritical,
                      PrinterSettingsTitle, QApplication::activeWindow());
}

}  // namespace

void InputCompanyDialog(nlEnvironment &env)
{
    frmMyCompany dialog(QApplication::activeWindow());
    dialog.fill(env);
    dialog.exec();
    if (dialog.dialogResult() == 1) {
        dialog.apply(env);
        // Confirmed values reach the tree now, not only when the program ends.
        SaveEnvironmentSettings(environmentState(), SettingsSection::Company);
        vbmsg::tellSettingsWriteFailures(dialog.windowTitle(), QApplication::activeWindow());
    }
}

void InputPrinterDialog(nlEnvironment &env)
{
    const auto installed = printers::installedPrinters();
    if (installed.empty()) {
        vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません"), vbmsg::vbCritical, PrinterSettingsTitle,
                      QApplication::activeWindow());
        openPrinterAdministration();
        return;
    }
    // The only printer listed is the default one (a silent print server lists none of its own).
    if (installed.size() == 1 && installed.front().name == PrinterSettingsEditor::RenderingSubsystem) {
        vbmsg::MsgBox(QStringLiteral("印刷可能なﾌﾟﾘﾝﾀが登録されていません"), vbmsg::vbCritical, PrinterSettingsTitle,
                      QApplication::activeWindow());
        openPrinterAdministration();
        return;
    }
    const PrintingPtr printing = env.Printing();
    PrinterSettingsEditor::fillWorkCopy(*printing);
    frmPrinter dialog(QApplication::activeWindow());
    dialog.load(env.LabelPrint(), printing->dbNalo());
    dialog.exec();
    if (dialog.outcome() == 1) {
        PrinterSettingsEditor::writeBack(*printing);
        SaveEnvironmentSettings(environmentState(), SettingsSection::Printing);
        vbmsg::tellSettingsWriteFailures(PrinterSettingsTitle, QApplication::activeWindow());
    }
}

void registerEnvironmentDialogs()
{
    nlEnvironment::setInputCompanyHandler(InputCompanyDialog);
    nlEnvironment::setInputPrinterHandler(InputPrinterDialog);
}

namespace {
// Registered when the library is loaded.
const bool registered = (registerEnvironmentDialogs(), true);
}  // namespace

}  // namespace Jorv_Environment
